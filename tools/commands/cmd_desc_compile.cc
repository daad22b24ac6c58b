// `tavo desc compile FILE [-o CACHE] [--force]`: compiles a driver data file
// into its image and writes the image's offset form as a cache file (by
// default the library's cache-file name of FILE: the extension BCS), then
// prints what the image holds. Dropped statements are reported as by `desc
// parse`; a description that dropped any gets no cache file unless --force,
// and the exit status is 1 either way.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "common/dsc/image.h"
#include "common/dsc/image_cache.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "tools/core/commands.h"
#include "tools/core/desc_diagnostics.h"
#include "tools/core/file_io.h"

namespace tavo_cli {
namespace {

// The library's cache-file name of a data file; empty when it refuses the
// name (no file name, too long, or the data file is a cache file itself).
std::string CacheName(const std::string& path) {
  WCHAR name[kDscCacheNameChars] = {};
  if (!DscGetBinaryCacheName(name, kDscCacheNameChars, Utf8ToUtf16(path).c_str())) return "";
  return Utf16ToUtf8(name);
}

}  // namespace

int CmdDescCompile(const Args& args) {
  const std::string& path = args.positional[0];
  std::string cache;
  if (std::optional<std::string> given = args.Get("output")) {
    cache = *given;
  } else if (cache = CacheName(path); cache.empty()) {
    return Fail("no cache-file name for " + path + "; name one with -o");
  }
  // Never write the image over the data file itself.
  std::error_code e1, e2;
  if (std::filesystem::weakly_canonical(cache, e1) == std::filesystem::weakly_canonical(path, e2) &&
      !e1 && !e2)
    return Fail("the cache file would replace " + path + "; name another with -o");
  std::string text, error;
  ParseTreePtr tree = ParseDataFile(path, &text, &error);
  if (tree == nullptr) return Fail(error);
  const size_t dropped = ReportDrops(path, text, *tree);
  if (!HasContent(*tree)) return Fail(path + ": nothing to compile");
  size_t size = 0;
  std::unique_ptr<BYTE, HGLOBAL (*)(HGLOBAL)> image(DscBuildImage(*tree, &size), GlobalFree);
  if (image == nullptr) return Fail("cannot lay out the image of " + path);
  if (dropped != 0 && !args.Has("force"))
    return Fail("no cache file written: " + std::to_string(dropped) +
                " statement(s) dropped (--force writes it)");
  if (std::string error = WriteOutputFile(
          cache, std::string_view(reinterpret_cast<const char*>(image.get()), size));
      !error.empty())
    return Fail(error);
  std::printf("nodes %zu\n", tree->node_count);
  std::printf("options %zu\n", tree->option_count);
  std::printf("rules %zu\n", tree->exclusives.count);
  std::printf("programs %zu\n", tree->judges.count);
  std::printf("bytes %zu\n", size);
  return dropped == 0 ? kExitOk : kExitFailure;
}

}  // namespace tavo_cli
