// `tavo desc parse FILE`: parses a driver data file and prints what the
// parse tree holds; every statement that was dropped is reported on
// standard error (desc_diagnostics.h), and then the exit status is 1.
#include <cstdio>
#include <string>

#include "tools/core/commands.h"
#include "tools/core/desc_diagnostics.h"

namespace tavo_cli {

int CmdDescParse(const Args& args) {
  const std::string& path = args.positional[0];
  std::string text, error;
  ParseTreePtr tree = ParseDataFile(path, &text, &error);
  if (tree == nullptr) return Fail(error);
  const DscImageHeader& h = tree->header;
  std::printf("members %zu\n", tree->node_count);
  std::printf("options %zu\n", tree->option_count);
  std::printf("command-groups %zu\n", tree->CommandGroupCount());
  std::printf("fonts %u\n", h.device_font_count + h.font_cartridge_count);
  std::printf("rules %zu\n", tree->exclusives.count);
  std::printf("programs %zu\n", tree->judges.count);
  const size_t dropped = ReportDrops(path, text, *tree);
  if (!HasContent(*tree)) return Fail(path + ": nothing to compile");
  return dropped == 0 ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
