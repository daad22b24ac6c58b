// `tavo desc compile FILE [-o CACHE]`: compiles a driver data file into its
// image, writes the image's offset form as a cache file (by default next to
// FILE with the extension BCS) and prints what the image holds.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/dsc/desc_parser.h"
#include "common/dsc/image.h"
#include "platform/files/file.h"
#include "platform/base/memory.h"
#include "tools/commands.h"

namespace tavo_cli {

namespace {

// FILE with the extension of its final component replaced by "BCS".
std::string DefaultCacheName(const std::string& path) {
  size_t name = path.find_last_of('/');
  name = name == std::string::npos ? 0 : name + 1;
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || dot < name) return path + ".BCS";
  return path.substr(0, dot + 1) + "BCS";
}

}  // namespace

int CmdDescCompile(const Args& args) {
  if (args.positional.size() != 1) return Fail("usage: tavo desc compile FILE [-o CACHE]");
  const std::string& path = args.positional[0];
  std::string cache = args.Get("o").value_or(args.Get("output").value_or(DefaultCacheName(path)));
  if (cache.empty()) return Fail("-o needs a file name");
  // Never write the image over the data file itself.
  std::error_code e1, e2;
  if (std::filesystem::weakly_canonical(cache, e1) == std::filesystem::weakly_canonical(path, e2) &&
      !e1 && !e2)
    return Fail("the cache file would replace " + path + "; name another with -o");
  std::optional<std::string> text = platform::ReadWholeFile(path);
  if (!text) return Fail("cannot read " + path);
  // The driver maps the file, and an empty file cannot be mapped.
  if (text->empty()) return Fail(path + " is empty");
  std::unique_ptr<DscParseTree, void (*)(DscParseTree*)> tree(
      DscParseText(reinterpret_cast<const BYTE*>(text->data()), text->size()), DscFreeParseTree);
  if (tree == nullptr) return Fail("cannot parse " + path + ": out of memory");
  size_t size = 0;
  std::unique_ptr<BYTE, HGLOBAL (*)(HGLOBAL)> image(DscBuildImage(*tree, &size), GlobalFree);
  if (image == nullptr) return Fail("cannot lay out the image of " + path);
  if (!platform::WriteFileAtomic(
          cache, std::string_view(reinterpret_cast<const char*>(image.get()), size)))
    return Fail("cannot write " + cache);
  std::printf("nodes %zu\n", tree->node_count);
  std::printf("options %zu\n", tree->option_count);
  std::printf("rules %zu\n", tree->exclusives.count);
  std::printf("programs %zu\n", tree->judges.count);
  std::printf("bytes %zu\n", size);
  for (const DscDrop& drop : tree->drops)
    std::fprintf(stderr, "dropped %u %s\n", drop.line, drop.reason.c_str());
  return 0;
}

}  // namespace tavo_cli
