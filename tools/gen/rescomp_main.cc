// tavo_rescomp: compiles a resource source into a resource file
// (platform/system/resource_file.h).
//
//   tavo_rescomp INPUT.txt... OUTPUT.res
//
// Several inputs make one file, as if they were one source (an ID given
// twice is an error). An input that is itself a resource file (a
// generator's bitmaps) adds its resources as they are.
//
// The language (STRING, DIALOG, CONTROL, MENU, END) is described in
// platform/user/resource_source.h, which `tavo ui template` shares.
//
// Any error is reported as "INPUT:line: message" on stderr and ends with exit
// status 1 without writing the output. The output is written to a temporary
// name and renamed, so a reader never sees half a file.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/resource_file.h"
#include "platform/user/resource_source.h"

namespace {

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string tmp = path + ".tmp." + std::to_string(getpid());
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) std::remove(tmp.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tavo_rescomp INPUT.txt... OUTPUT.res\n");
    return 1;
  }
  const std::string input = argv[1];
  const std::string output = argv[argc - 1];
  platform::res::ResourceWriter writer;
  for (int i = 1; i < argc - 1; ++i) {
    const std::string path = argv[i];
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      std::fprintf(stderr, "%s: not a regular file\n", path.c_str());
      return 1;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "%s: cannot open: %s\n", path.c_str(), std::strerror(errno));
      return 1;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
      std::fprintf(stderr, "%s: cannot read\n", path.c_str());
      return 1;
    }
    std::string error;
    const std::string text = ss.str();
    const auto* head = reinterpret_cast<const uint8_t*>(text.data());
    if (platform::res::HasResourceMagic(std::span<const uint8_t>(head, text.size()))) {
      auto file = platform::res::ResourceFile::Parse(std::vector<uint8_t>(head, head + text.size()),
                                                     &error);
      if (!file) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
        return 1;
      }
      for (const platform::res::ResourceEntry& e : file->entries()) {
        if (!writer.Add(e.type, e.id, e.language, file->Payload(e))) {
          std::fprintf(stderr, "%s: resource %u of type %u given twice\n", path.c_str(), e.id,
                       e.type);
          return 1;
        }
      }
      continue;
    }
    if (!platform::user::CompileResourceSource(text, path, &writer, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  auto bytes = writer.Build();
  if (!bytes) {
    std::fprintf(stderr, "%s: resources too large for one file\n", input.c_str());
    return 1;
  }
  if (!WriteAtomically(output, *bytes)) {
    std::fprintf(stderr, "%s: cannot write: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
