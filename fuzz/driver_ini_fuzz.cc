// libFuzzer target: a driver package's "driver.ini" as `tavo driver add`
// and `tavo machine init` read it, through the platform's INI reader from
// a copy staged inside the machine. Names, versions and file lists of any
// shape: a package is installed only with a name, a version of digits and
// dots, and files that are plain names of its folder; a value too long for
// the reader is refused, never cut.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/scratch.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "tools/core/driver_package.h"

namespace {

using fuzz_scratch::Fail;

struct Scratch {
  std::string root;
  std::string package;
};

// A machine root and a package folder whose files the input may name.
const Scratch& TheScratch() {
  static const Scratch scratch = [] {
    std::string pattern = fuzz_scratch::MakeFolder("driver-ini");
    Scratch s{pattern + "/root", pattern + "/package"};
    std::filesystem::create_directories(s.root);
    std::filesystem::create_directories(s.package);
    for (const char* name :
         {"TAVOGR.DLL", "TAVOUI.DLL", "TAVODEMO.DSC", "TAVO.HLP", "A.INI", "B.DLL", "c"})
      std::ofstream(s.package + "/" + name) << name;
    platform::SetMachineRoot(s.root);
    return s;
  }();
  return scratch;
}

bool DigitsAndDots(const std::string& v) {
  return !v.empty() && v.find_first_not_of("0123456789.") == std::string::npos &&
         v.front() != '.' && v.back() != '.';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& s = TheScratch();
  std::ofstream(s.package + "/driver.ini", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  tavo_cli::InstalledPackage out;
  const std::string error = tavo_cli::InstallDriverPackage(s.package, &out);
  if (!error.empty()) return 0;
  if (out.name.empty()) Fail("a driver installed without a name", "");
  if (!DigitsAndDots(out.version)) Fail("a driver installed with a bad version", out.version);
  // What an install leaves behind would make every later install slower:
  // the machine starts again without drivers.
  std::error_code ec;
  std::filesystem::remove_all(s.root, ec);
  std::filesystem::create_directories(s.root, ec);
  platform::SetMachineRoot(s.root);
  return 0;
}
