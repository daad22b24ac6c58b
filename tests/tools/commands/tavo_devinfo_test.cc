// `tavo devinfo`: a device enabled on the demo printer's TAVOGR.DLL as the
// graphics engine enables one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDevinfo[] = "devinfo --printer 'TAVO Demo'";
const std::string kDriverDir = "/c/Windows/System32/spool/drivers/x64/3/";

// Each line's first word and the rest.
std::map<std::string, std::string> ByName(const std::string& out) {
  std::map<std::string, std::string> values;
  for (const std::string& line : Lines(out)) {
    const size_t space = line.find(' ');
    EXPECT_NE(space, std::string::npos) << line;
    EXPECT_TRUE(values.emplace(line.substr(0, space), line.substr(space + 1)).second)
        << "one line per name: " << line;
  }
  return values;
}

// Cuts the data file `dsc` ten bytes into the statement that starts with
// `statement`; the line every reader names the cut with, empty when the
// statement is not there.
std::string CutInside(const std::string& dsc, const std::string& statement) {
  const std::string whole = tavo_test::ReadWholeFile(dsc);
  const size_t at = whole.find(statement);
  if (at == std::string::npos) return "";
  WriteFile(dsc, whole.substr(0, at + 10));
  const auto number = 1 + std::count(whole.begin(), whole.begin() + at, '\n');
  return "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVODEMO.DSC:" +
         std::to_string(number) + ": dropped: cut off by the end of the file\n";
}

TEST_F(TavoDemoMachine, DevinfoOfTheDemoPrinter) {
  ToolRun r = OnRoot(kDevinfo);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "driver-version 0x30101");
  EXPECT_EQ(lines[1],
            "functions 0 2 1 7 3 4 33 32 35 34 57 58 18 20 14 15 16 12 24 37 13 19 26 28 27 64 65 "
            "69 53 23");
  EXPECT_EQ(lines[2], "ulVersion 0x500");
  std::map<std::string, std::string> v = ByName(r.out);
  // The demo printer: A4 at 600 dpi, vector mode, 24-bit colour.
  EXPECT_EQ(v["ulLogPixelsX"], "600");
  EXPECT_EQ(v["ulHTPatternSize"], "7");
  EXPECT_EQ(v["denStyleStep"], "24");
  EXPECT_EQ(v["flTextCaps"], "0x581F");
  EXPECT_EQ(v["ciDevice.Red"], "6380 3350 0");
  EXPECT_EQ(v["ciDevice.Dyes"], "585 120 0 0 0 10000");
  EXPECT_EQ(v["flGraphicsCaps"], "0x1F") << "journal kept: the merge turns on EMF spooling";
  EXPECT_EQ(v["cFonts"], "0");
  EXPECT_EQ(v["lfDefaultFont.face"], "-");
  EXPECT_EQ(v["palette"], "bgr");
  EXPECT_EQ(v["surface"], "device 24 " + v["ulHorzRes"] + " " + v["ulVertRes"] + " 0x24EB");
  EXPECT_EQ(lines.back().rfind("surface ", 0), 0u) << "the surface comes last";
}

TEST_F(TavoDemoMachine, DevinfoWithTheJobsDevmode) {
  const std::string dm = Scratch("q.dm");
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o " + dm + " dmPrintQuality=1200");
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun base = OnRoot(kDevinfo);
  ToolRun r = OnRoot(std::string(kDevinfo) + " --devmode " + dm);
  ASSERT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> v = ByName(r.out);
  std::map<std::string, std::string> b = ByName(base.out);
  EXPECT_EQ(v["ulLogPixelsX"], "1200");
  EXPECT_EQ(v["ulHTPatternSize"], "11");
  EXPECT_EQ(v["denStyleStep"], "48");
  EXPECT_NE(v["ulHorzRes"], b["ulHorzRes"]);
  EXPECT_EQ(v["surface"], "device 24 " + v["ulHorzRes"] + " " + v["ulVertRes"] + " 0x24EB");
}

TEST_F(TavoDemoMachine, DevinfoNamesTheStepThatFailed) {
  // Without its description the printer's settings cannot be had.
  ASSERT_TRUE(std::filesystem::remove(root_ + kDriverDir + "TAVODEMO.DSC"));
  // The reason in words, naming the file at fault.
  ExpectRefused(OnRoot(kDevinfo),
                "tavo: DrvEnablePDEV failed: C:\\Windows\\System32\\spool\\drivers\\x64\\3\\"
                "TAVODEMO.DSC: file not found",
                1);
}

// A data file cut short is read as far as it goes; the statements the cut
// drops are named once, as `desc parse` names them, before the output.
TEST_F(TavoDemoMachine, ACutDataFileIsNamedWithItsDroppedStatements) {
  // Cut inside a statement; the line it starts on is the one named.
  const std::string line =
      CutInside(root_ + kDriverDir + "TAVODEMO.DSC", "*OpenUI *TVX_IDC_PRESET_CHOICE_OUTPUTSIZE");
  ASSERT_FALSE(line.empty());
  for (const std::string& command :
       {std::string(kDevinfo), std::string("settings show --printer 'TAVO Demo' dmCopies")}) {
    SCOPED_TRACE(command);
    ToolRun r = OnRoot(command);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, line);
  }
}

// A data file cut inside a comment is cut all the same: named as any cut.
TEST_F(TavoDemoMachine, ADataFileCutInsideACommentIsNamed) {
  const std::string dsc = root_ + kDriverDir + "TAVODEMO.DSC";
  const std::string whole = tavo_test::ReadWholeFile(dsc);
  // The last line, a comment, cut after its first few bytes.
  const size_t comment = whole.rfind("\n*%");
  ASSERT_NE(comment, std::string::npos);
  WriteFile(dsc, whole.substr(0, comment + 5));
  const auto number = 2 + std::count(whole.begin(), whole.begin() + comment, '\n');
  ToolRun r = OnRoot("settings show --printer 'TAVO Demo' dmCopies");
  EXPECT_EQ(r.err, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVODEMO.DSC:" +
                       std::to_string(number) + ": dropped: cut off by the end of the file\n");
}

// Every command that reads the printer's data file names a cut inside a
// line once, the same way, before it answers from what is left: the
// settings library's readers, the modules an application or a companion
// tool loads (TAVOUI.DLL, TAVOEXC.DLL, TAVOGR.DLL) and the spooler's calls
// into the driver alike.
TEST_F(TavoDemoMachine, EveryReaderNamesADataFileCutInsideALine) {
  const std::string good = Scratch("good.dm");
  ASSERT_EQ(OnRoot("devmode new --printer 'TAVO Demo' -o '" + good + "'").code, 0);
  const std::string page = std::string(TAVO_TEST_DATA_DIR) + "/pages/small.tpd";
  const std::string job = Scratch("job.tavo");
  ASSERT_EQ(OnRoot("print --printer 'TAVO Demo' -o '" + job + "' '" + page + "'").code, 0);
  const std::string line = CutInside(root_ + kDriverDir + "TAVODEMO.DSC", "*Judge 57=");
  ASSERT_FALSE(line.empty());
  const std::string demo = "--printer 'TAVO Demo' ";
  const auto out = [&](const char* name) { return " -o '" + Scratch(name) + "'"; };
  struct Reader {
    std::string command;
    int code;  // 1: the command's own refusal (an empty item, a job without settings)
  };
  const Reader readers[] = {
      // The settings library in the tool.
      {"setup show " + demo, 0},
      {"printer show " + demo + "tdmPrnMethod", 0},
      {"printer set " + demo + "tdmPrnMethod=1", 0},
      {"printer data " + demo, 0},
      {"printer fonts " + demo, 0},
      {"stamps list " + demo, 0},
      {"presets list " + demo, 0},
      {"presets install " + demo, 0},
      {"presets apply " + demo + "1" + out("preset.dm"), 0},
      {"presets locks " + demo, 0},
      {"quality list " + demo, 0},
      {"quality apply " + demo + "1" + out("quality.dm"), 0},
      {"desc check " + demo + "dmCopies", 0},
      {"finish sources " + demo, 0},
      {"finish rules " + demo + "723", 0},
      {"finish positions " + demo, 0},
      {"options " + demo + "dmCopies", 0},
      {"values dmCopies " + demo, 0},
      {"paths " + demo, 0},
      {"jobcontrol load " + demo, 0},
      {"jobcontrol read " + demo + "2", 1},
      {"bidi show " + demo, 0},
      {"bidi trays " + demo + out("trays.dm"), 0},
      {"plugins check " + demo, 0},
      {"sizes list " + demo, 0},
      {"sizes range " + demo + "--tray 4 --orientation 1", 0},
      {"cmm list " + demo, 0},
      {"chapters list " + demo, 0},
      {"caps " + demo + "--library bins", 0},
      {"devmode new " + demo + out("new.dm"), 0},
      {"settings show " + demo + "dmCopies", 0},
      {"settings set " + demo + "dmCopies=2" + out("set.dm"), 0},
      {"settings command " + demo + "1", 0},
      {"settings merge " + demo + "--devmode '" + good + "'" + out("merged.dm"), 0},
      {"dump '" + job + "' --settings " + demo, 1},
      // The user-interface module, as an application loads it.
      {"caps " + demo + "bins", 0},
      {"caps " + demo + "papers", 0},
      {"printer docprops " + demo, 0},
      {"ui flags " + demo, 0},
      {"ui merge " + demo + "--devmode '" + good + "'", 0},
      {"ui fonts " + demo, 0},
      {"ui page 1001 " + demo, 0},
      {"ui help " + demo + "1001 2001", 0},
      {"ui change " + demo + "dmCopies=2", 0},
      {"ui dialog " + demo + "1022", 0},
      {"ui sheet " + demo, 0},
      {"ui picture " + demo + "--preview watermark" + out("picture.png"), 0},
      // The settings module, as a companion tool loads it.
      {"api level " + demo, 0},
      {"api caps " + demo + "1", 0},
      {"api devmode " + demo + out("api.dm"), 0},
      {"api status " + demo + "get 47.1", 0},
      {"pjl ini " + demo, 0},
      {"pjl devmode " + demo + out("ansi.dm"), 0},
      // The graphics module.
      {"devinfo " + demo, 0},
      {"print " + demo + out("again.tavo") + " '" + page + "'", 0},
      {"jobtext " + demo, 0},
      // The spooler's calls into the driver (a connection's too); the
      // removal last.
      {"printer default-devmode " + demo + out("default.dm"), 0},
      {"printer convert " + demo + "--devmode '" + good + "'" + out("converted.dm"), 0},
      {"printer query-job " + demo, 0},
      {"printer docevent " + demo + "startdoc", 0},
      {"printer event " + demo + "initialize", 0},
      {"driver upgrade " + demo, 0},
      {"printer connect '\\\\HOST\\TAVO Demo'", 0},
      {"printer remove " + demo, 0},
  };
  for (const Reader& reader : readers) {
    SCOPED_TRACE(reader.command);
    const ToolRun r = OnRoot(reader.command);
    EXPECT_EQ(r.code, reader.code) << r.err;
    EXPECT_EQ(r.err.find(line), 0u) << r.err;
    EXPECT_EQ(r.err.find(line, 1), std::string::npos) << "named once: " << r.err;
  }
}

// A data file cut at a line end has no cut line; the member it leaves open
// names it, in every command that reads it: the companion interface, a
// printer added or a driver installed with it. A capability the cut took
// away names the file, not a missing one.
TEST_F(TavoDemoMachine, ADataFileCutAtALineEndIsNamedByEveryReader) {
  const std::string dsc = root_ + kDriverDir + "TAVODEMO.DSC";
  const std::string whole = tavo_test::ReadWholeFile(dsc);
  const size_t member = whole.find("*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE");
  ASSERT_NE(member, std::string::npos);
  const size_t cut = whole.find('\n', member) + 1;
  const auto number = 1 + std::count(whole.begin(), whole.begin() + member, '\n');
  const std::string shown = "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVODEMO.DSC";
  const std::string line = ":" + std::to_string(number) +
                           ": cut short: the end of the file came before the CloseUI of "
                           "TVX_IDC_PRESET_CHOICE_PAPERSIZE\n";
  WriteFile(dsc, whole.substr(0, cut));
  for (const std::string command : {"api level --printer 'TAVO Demo'", "printer add Office"}) {
    SCOPED_TRACE(command);
    const ToolRun r = OnRoot(command);
    EXPECT_NE(r.err.find(shown + line), std::string::npos) << r.err;
  }
  // The papers were past the cut.
  const ToolRun papers = OnRoot("caps --printer 'TAVO Demo' papers");
  EXPECT_EQ(papers.code, 1);
  EXPECT_EQ(papers.err, shown + line + "tavo: the driver gave no papers for 'TAVO Demo': " + shown +
                            ": the description gives none (is it cut short?)\n");
  // A package holding such a file says so as it is installed.
  const std::string package = Scratch("package");
  std::filesystem::copy(TAVO_DRIVER_PACKAGE_DIR, package);
  WriteFile(package + "/TAVODEMO.DSC", whole.substr(0, cut));
  const ToolRun add = OnRoot("driver add --package '" + package + "'");
  EXPECT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.err, package + "/TAVODEMO.DSC" + line);
}

// A configuration module cut short is named by what could not load it.
TEST_F(TavoDemoMachine, ACutConfigurationModuleIsNamed) {
  const std::string module = root_ + kDriverDir + "TAVOUI.DLL";
  WriteFile(module, tavo_test::ReadWholeFile(module).substr(0, 100000));
  for (const std::string command :
       {"printer docprops --printer 'TAVO Demo'", "ui sheet --printer 'TAVO Demo'"}) {
    SCOPED_TRACE(command);
    const ToolRun r = OnRoot(command);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("the driver gave no devmode size for 'TAVO Demo': cannot load "
                         "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVOUI.DLL: "
                         "not a program or module this machine can load\n"),
              std::string::npos)
        << r.err;
  }
}

// A printer whose configuration module cannot load is not added: the add
// names the module and leaves the machine root as it was.
TEST_F(TavoDemoMachine, AnAddWhoseConfigurationModuleCannotLoadMakesNothing) {
  const std::string module = root_ + kDriverDir + "TAVOUI.DLL";
  WriteFile(module, tavo_test::ReadWholeFile(module).substr(0, 100000));
  const auto before = Snapshot(root_);
  ExpectRefused(OnRoot("printer add Office"),
                "tavo: cannot add printer 'Office': cannot load "
                "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVOUI.DLL: not a program or "
                "module this machine can load",
                1);
  EXPECT_EQ(Snapshot(root_), before);
  EXPECT_EQ(OnRoot("printer list").out, "TAVO Demo\n");
}

// Without the data file a capability names it, as the other commands do.
TEST_F(TavoDemoMachine, CapsNamesTheMissingDataFile) {
  ASSERT_TRUE(std::filesystem::remove(root_ + kDriverDir + "TAVODEMO.DSC"));
  const ToolRun r = OnRoot("caps --printer 'TAVO Demo' bins");
  ExpectRefused(r, "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVODEMO.DSC: file not found",
                1);
}

TEST_F(TavoDemoMachine, DevinfoWithoutTheDriverFile) {
  ASSERT_TRUE(std::filesystem::remove(root_ + kDriverDir + "TAVOGR.DLL"));
  ExpectRefused(OnRoot(kDevinfo), "cannot load driver", 1);
}

}  // namespace
}  // namespace tavo_cli_test
