// Files the driver refuses, told to the user: an INI file past its bound
// and a damaged settings file are named on standard error by every command
// that reads them (a reader still answers the driver's defaults and exits
// 0; a writer exits 1), and a write that would grow the private INI past
// its bound is refused with the file named, the file left as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kPrivateIni[] = "/c/_tavo/ZO3VE170.ini";
constexpr char kModelIni[] = "/c/Windows/System32/spool/drivers/x64/3/KV3FE172.ini";
constexpr char kPreset[] = "/c/_tavo/DEFAULT1.ksr";
constexpr char kQuality[] = "/c/_tavo/QUALITY1.ksr";
// The bound of every INI and settings file the driver reads.
constexpr size_t kBound = size_t{1} << 20;

// Junk lines appended until the file is past the bound.
std::string PastTheBound(const std::string& bytes) {
  std::string out = bytes;
  for (int n = 0; out.size() <= kBound; ++n)
    out += "junk line " + std::to_string(n) + " xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\r\n";
  return out;
}

// Comment lines appended up to `size` bytes.
std::string FilledTo(const std::string& bytes, size_t size) {
  std::string out = bytes;
  while (out.size() + 100 <= size) out += ";" + std::string(97, 'x') + "\r\n";
  return out + ";" + std::string(size - out.size() - 3, 'x') + "\r\n";
}

class TavoRefusedFiles : public TavoDemoMachine {
 protected:
  void SetUp() override {
    TavoDemoMachine::SetUp();
    // The printer's own value of a setting its private INI keeps.
    ToolRun set = OnRoot("printer set --printer 'TAVO Demo' tdmPrnMethod=1");
    ASSERT_EQ(set.code, 0) << set.err;
  }
};

// Each row damages one file, runs one command and puts the file back. The
// refusal is one line naming the file and why (or the reason of the error
// line of a command that fails for it); a reader answers what the driver
// answers (the defaults of a file read as empty) with exit 0, as a cut
// description's readers do; a command whose work needs the file fails.
TEST_F(TavoRefusedFiles, EveryReaderOfARefusedFileNamesIt) {
  const std::string big_ini =
      "C:\\_tavo\\ZO3VE170.ini: larger than 1048576 bytes: refused as damaged";
  const std::string big_model =
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KV3FE172.ini: larger than 1048576 bytes: "
      "refused as damaged";
  const std::string P = "--printer 'TAVO Demo' ";
  const std::string job = "'" + Scratch("out.job") + "'";
  const std::string page =
      "'" + (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "demo.tpd").string() +
      "'";
  struct Case {
    std::string name;
    std::string file;                           // under the root
    std::string (*damage)(const std::string&);  // the file's new bytes
    std::string args;
    int code;
    std::string refusal;  // the line on standard error; "@" for the damaged line's number
    std::string out{};    // a line of standard output, "" none asked for
    bool module = false;  // a driver module reads the file
  };
  const auto line_junk = [](const std::string& b) { return b + "garbage line\r\n"; };
  const auto nul_byte = [](const std::string& b) { return b + std::string("x\0y\r\n", 5); };
  const Case cases[] = {
      {"printer show", kPrivateIni, PastTheBound, "printer show " + P + "tdmPrnMethod", 0, big_ini,
       "tdmPrnMethod=0"},
      {"presets list", kPrivateIni, PastTheBound, "presets list " + P, 0, big_ini, "count 0"},
      {"quality list", kPrivateIni, PastTheBound, "quality list " + P, 0, big_ini, "count 0"},
      {"stamps list", kPrivateIni, PastTheBound, "stamps list " + P, 0, big_ini, "count 0"},
      {"sizes list", kPrivateIni, PastTheBound, "sizes list " + P, 0, big_ini},
      {"chapters list", kPrivateIni, PastTheBound, "chapters list " + P, 0, big_ini},
      {"cmm list", kPrivateIni, PastTheBound, "cmm list " + P, 0, big_ini},
      {"setup show", kPrivateIni, PastTheBound, "setup show " + P, 0, big_ini},
      {"settings show", kPrivateIni, PastTheBound, "settings show " + P + "dmCopies", 0, big_ini,
       "dmCopies=1"},
      {"print, in the graphics module", kPrivateIni, PastTheBound,
       "print " + P + "-o " + job + " " + page, 0, big_ini, "pages 1", true},
      {"ui flags, in the interface module", kPrivateIni, PastTheBound, "ui flags " + P, 0, big_ini,
       "", true},
      {"sizes add", kPrivateIni, PastTheBound,
       "sizes add " + P + "3 --name B --width 2000 --length 3000", 1,
       "tavo: cannot write the private INI: " + big_ini},
      {"printer add, its setup step naming why", kPrivateIni, PastTheBound, "printer add Office", 1,
       big_ini, "setup-failed 'printer INI defaults' failed: " + big_ini + " (error 13)", true},
      {"caps, the model INI", kModelIni, PastTheBound, "caps " + P + "bins", 0, big_model, "7"},
      {"presets apply, a damaged preset file", kPreset, line_junk,
       "presets apply " + P + "-o " + job + " 0", 1,
       "C:\\_tavo\\DEFAULT1.ksr:@: line is neither a section header nor key=value: refused "
       "as damaged"},
      {"presets apply, a preset file past the bound", kPreset, PastTheBound,
       "presets apply " + P + "-o " + job + " 0", 1,
       "C:\\_tavo\\DEFAULT1.ksr: larger than 1048576 bytes: refused as damaged"},
      {"presets install, a damaged preset file", kPreset, line_junk, "presets install " + P, 0,
       "C:\\_tavo\\DEFAULT1.ksr:@: line is neither a section header nor key=value: refused "
       "as damaged"},
      {"quality apply, a damaged quality file", kQuality, nul_byte,
       "quality apply " + P + "-o " + job + " 0", 1,
       "C:\\_tavo\\QUALITY1.ksr:@: NUL byte: refused as damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root_ + c.file;
    const std::string kept = tavo_test::ReadWholeFile(path);
    WriteFile(path, c.damage(kept));
    // A module names a file once a process: its rows run in their own.
    const ToolRun r = c.module ? OnRoot(c.args) : OnRootInProcess(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    // The damage is the line after the file's last one.
    std::string refusal = c.refusal;
    if (const size_t at = refusal.find('@'); at != std::string::npos)
      refusal.replace(at, 1, std::to_string(std::count(kept.begin(), kept.end(), '\n') + 1));
    // Said once: on its own line, or as the reason of the error line.
    const std::vector<std::string> err = Lines(r.err);
    EXPECT_EQ(std::count_if(err.begin(), err.end(),
                            [&](const std::string& line) {
                              return line == refusal || line.ends_with(": " + refusal);
                            }),
              1)
        << r.err;
    if (!c.out.empty()) {
      const std::vector<std::string> out = Lines(r.out);
      EXPECT_NE(std::find(out.begin(), out.end(), c.out), out.end()) << r.out;
    }
    WriteFile(path, kept);
  }
  // Whole again, the files are read as ever and nothing is named.
  const ToolRun show = OnRoot("printer show " + P + "tdmPrnMethod");
  EXPECT_EQ(show.out, "tdmPrnMethod=1\n");
  EXPECT_EQ(show.err, "");
}

// With the private INI a few bytes under its bound, a write that would
// grow it past is refused before anything is written: exit 1, one line
// naming the file and why, the file byte for byte as it was and every
// reader still answering from it.
TEST_F(TavoRefusedFiles, AWriteThatWouldGrowThePrivateIniPastItsBoundIsRefused) {
  const std::string P = "--printer 'TAVO Demo' ";
  const std::string grows = ": C:\\_tavo\\ZO3VE170.ini: would grow past 1048576 bytes: not written";
  const std::string path = root_ + kPrivateIni;
  const std::string full = FilledTo(tavo_test::ReadWholeFile(path), kBound - 6);
  struct Case {
    std::string args;
    std::string what;
  };
  const Case cases[] = {
      {"sizes add " + P + "3 --name BigNameXYZ --width 2000 --length 3000", "the private INI"},
      {"presets save " + P + "--name X 'C:\\_tavo\\X.ksr'", "the preset list"},
      {"quality save " + P + "--name Q 'C:\\_tavo\\Q.ksq'", "the quality list"},
      {"stamps add " + P + "tdmWmKind=1 wdmWmChar=Hello", "stamp 2"},
      {"chapters add " + P + "1,3-5", "the chapter list"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    WriteFile(path, full);
    const ToolRun r = OnRoot(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.err), std::vector<std::string>{"tavo: cannot write " + c.what + grows});
    EXPECT_TRUE(tavo_test::ReadWholeFile(path) == full) << "the file is left as it was";
  }
  const ToolRun presets = OnRoot("presets list " + P);
  EXPECT_EQ(presets.code, 0);
  EXPECT_EQ(Lines(presets.out).front(), "count 2");
  EXPECT_EQ(presets.err, "");
  const ToolRun chapters = OnRoot("chapters list " + P);
  EXPECT_EQ(Lines(chapters.out).front(), "count 0 max 16 tray-max 3")
      << "no count without its entries";
}

}  // namespace
}  // namespace tavo_cli_test
