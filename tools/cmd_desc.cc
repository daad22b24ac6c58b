// `tavo desc parse FILE`: parses a driver data file and prints what the
// parse tree holds, then every statement that was dropped.
#include <cstdio>
#include <memory>
#include <string>

#include "common/dsc/desc_parser.h"
#include "platform/files/file.h"
#include "tools/commands.h"

namespace tavo_cli {

int CmdDescParse(const Args& args) {
  if (args.positional.size() != 1) return Fail("usage: tavo desc parse FILE");
  const std::string& path = args.positional[0];
  std::optional<std::string> text = platform::ReadWholeFile(path);
  if (!text) return Fail("cannot read " + path);
  // The driver maps the file, and an empty file cannot be mapped.
  if (text->empty()) return Fail(path + " is empty");
  std::unique_ptr<DscParseTree, void (*)(DscParseTree*)> tree(
      DscParseText(reinterpret_cast<const BYTE*>(text->data()), text->size()), DscFreeParseTree);
  if (tree == nullptr) return Fail("cannot parse " + path + ": out of memory");
  const DscImageHeader& h = tree->header;
  std::printf("members %zu\n", tree->node_count);
  std::printf("options %zu\n", tree->option_count);
  std::printf("command-groups %zu\n", tree->CommandGroupCount());
  std::printf("fonts %u\n", h.device_font_count + h.font_cartridge_count);
  std::printf("rules %zu\n", tree->exclusives.count);
  std::printf("programs %zu\n", tree->judges.count);
  for (const DscDrop& drop : tree->drops)
    std::printf("dropped %u %s\n", drop.line, drop.reason.c_str());
  return 0;
}

}  // namespace tavo_cli
