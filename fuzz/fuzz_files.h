// Files a fuzz target of the user-interface module writes into its demo
// machine before a reader takes them: each replaced whole (a new file, so
// no reader's cache can serve the old one), and put back between inputs.
#ifndef FUZZ_FUZZ_FILES_H_
#define FUZZ_FUZZ_FILES_H_

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/ui_demo.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"

namespace fuzz_ui {

// The host path of a Windows path of the demo machine; aborts without one.
inline std::string HostPath(const std::u16string& win_path) {
  const std::optional<std::string> host = platform::MapPath(win_path);
  if (!host) Abort("a path outside the machine");
  return *host;
}

// Replaces the file at the Windows path with `bytes`, folders made first.
inline void Put(const std::u16string& win_path, std::string_view bytes) {
  const std::string host = HostPath(win_path);
  if (!platform::EnsureParentDirs(host)) Abort("no folder for a file");
  std::ofstream(host + ".new", std::ios::binary | std::ios::trunc)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (std::rename((host + ".new").c_str(), host.c_str()) != 0) Abort("no rename");
}

// The bytes of the file at the Windows path, empty when there is none.
inline std::string Get(const std::u16string& win_path) {
  std::ifstream in(HostPath(win_path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The printer's private INI copies with their bytes as they stand now:
// what an input that replaces one copy puts back in the others.
struct PrivateIniCopiesAsFound : PrivateIniCopies {
  std::string common_bytes, user_bytes;
};

inline PrivateIniCopiesAsFound TakePrivateIniCopies(HANDLE printer) {
  PrivateIniCopiesAsFound c;
  static_cast<PrivateIniCopies&>(c) = ThePrivateIniCopies(printer);
  c.common_bytes = Get(c.common);
  c.user_bytes = Get(c.user);
  return c;
}

}  // namespace fuzz_ui

#endif  // FUZZ_FUZZ_FILES_H_
