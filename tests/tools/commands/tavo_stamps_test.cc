#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

std::string Add(const std::string& words) { return std::string("stamps add ") + kDemo + words; }

TEST_F(TavoDemoMachine, StampsAddListAndRemove) {
  // The demo machine starts with its text stamp and its image stamp.
  ToolRun demo = OnRoot(std::string("stamps list ") + kDemo);
  ASSERT_EQ(demo.code, 0) << demo.err;
  EXPECT_EQ(Lines(demo.out), (std::vector<std::string>{"count 2", "0\t1\tCONFIDENTIAL", "1\t2\t"}));
  for (const char* n : {"1", "0"})
    ASSERT_EQ(OnRoot(std::string("stamps remove ") + kDemo + n).code, 0) << n;
  ToolRun empty = OnRoot(std::string("stamps list ") + kDemo);
  ASSERT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(Lines(empty.out), (std::vector<std::string>{"count 0"}));

  struct Step {
    std::string words;
    std::vector<std::string> out;
  };
  const Step steps[] = {
      {"tdmWmKind=1 wdmWmChar=DRAFT", {"stamp 0", "count 1"}},
      {"tdmWmKind=2 wdmWmChar=COPY", {"stamp 1", "count 2"}},
      {"--number 2 tdmWmKind=3 wdmWmChar=SECRET", {"stamp 2", "count 3"}},
      // Stored apart, never counted.
      {"--number 256 tdmWmKind=1 wdmWmChar=TEMP", {"stamp 256", "count 3"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.words);
    ToolRun add = OnRoot(Add(s.words));
    ASSERT_EQ(add.code, 0) << add.err;
    EXPECT_EQ(Lines(add.out), s.out);
  }
  // A stamp is a text, image or overlay stamp: any other kind, or none
  // given (0), is refused and nothing is stored.
  for (const char* words : {"tdmWmKind=0 wdmWmChar=X", "tdmWmKind=4 wdmWmChar=X",
                            "tdmWmKind=128 wdmWmChar=X", "wdmWmChar=X"}) {
    SCOPED_TRACE(words);
    ToolRun add = OnRoot(Add(words));
    EXPECT_EQ(add.code, 1) << add.err;
    EXPECT_EQ(add.out.rfind("refused tdmWmKind=", 0), 0u) << add.out;
  }
  ToolRun list = OnRoot(std::string("stamps list ") + kDemo);
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(Lines(list.out),
            (std::vector<std::string>{"count 3", "0\t1\tDRAFT", "1\t2\tCOPY", "2\t3\tSECRET"}));

  ToolRun remove = OnRoot(std::string("stamps remove ") + kDemo + "0");
  ASSERT_EQ(remove.code, 0) << remove.err;
  EXPECT_EQ(Lines(remove.out), (std::vector<std::string>{"count 2"}));
  list = OnRoot(std::string("stamps list ") + kDemo);
  EXPECT_EQ(Lines(list.out), (std::vector<std::string>{"count 2", "0\t2\tCOPY", "1\t3\tSECRET"}));
  // Gone past the end.
  ToolRun again = OnRoot(std::string("stamps remove ") + kDemo + "2");
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("no stamp 2 (count 2)"), std::string::npos) << again.err;
}

// A stamp's size, angle and density stay inside the ranges the printer's
// description gives them (as `tavo values` prints them and the text stamp
// dialog holds them to), and no number is cut to fit its member: a value
// outside is refused with the range and nothing of the stamp is stored (a
// density of 500, an angle of 7777, a size of 99999, which its member would
// cut to 34463).
TEST_F(TavoDemoMachine, StampValuesStayInsideTheirRanges) {
  struct Case {
    const char* name = "";
    std::string words;
    std::vector<std::string> out;
    int code = 1;
  };
  const Case cases[] = {
      {.name = "each above its range",
       .words = "wdmWmDensity=500 wdmWmAngle=7777 wdmWmFontPoint=99999",
       .out = {"refused wdmWmDensity=500 0 outside the range 0 to 100 of wdmWmDensity",
               "refused wdmWmAngle=7777 0 outside the range 0 to 359 of wdmWmAngle",
               "refused wdmWmFontPoint=99999 0 outside the range 6 to 999 of wdmWmFontPoint"}},
      {.name = "below",
       .words = "wdmWmDensity=-1 wdmWmFontPoint=5",
       .out = {"refused wdmWmDensity=-1 0 outside the range 0 to 100 of wdmWmDensity",
               "refused wdmWmFontPoint=5 0 outside the range 6 to 999 of wdmWmFontPoint"}},
      // No range is described for the position: its 16 bits bound it.
      {.name = "wider than its member",
       .words = "wdmWmPosi=70000",
       .out = {"refused wdmWmPosi=70000 0 the value does not fit wdmWmPosi"}},
      {.name = "text longer than its member",
       .words = "wdmWmChar=" + std::string(80, 'x'),
       .out = {"refused wdmWmChar=" + std::string(80, 'x') +
               " 0 the value does not fit wdmWmChar"}},
      {.name = "the limits themselves",
       .words = "wdmWmDensity=100 wdmWmAngle=359 wdmWmFontPoint=6 wdmWmChar=EDGE",
       .out = {"stamp 2", "count 3"},
       .code = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun add = OnRootInProcess(Add("tdmWmKind=1 " + c.words));
    EXPECT_EQ(add.code, c.code) << add.err;
    EXPECT_EQ(Lines(add.out), c.out);
  }
  const ToolRun list = OnRootInProcess(std::string("stamps list ") + kDemo);
  EXPECT_EQ(Lines(list.out),
            (std::vector<std::string>{"count 3", "0\t1\tCONFIDENTIAL", "1\t2\t", "2\t1\tEDGE"}));
  const std::string ini = tavo_test::ReadWholeFile(root_ + "/c/_tavo/ZO3VE170.ini");
  const std::string stamp = ini.substr(ini.find("[Stamp2us]"));
  for (const char* line : {"wdmWmDensity=100\r\n", "wdmWmAngle=359\r\n", "wdmWmFontPoint=6\r\n"})
    EXPECT_NE(stamp.find(line), std::string::npos) << line << stamp;
}

// settings set writes a devmode: a stamp's setting is refused with the
// command that sets it (a stamp's density, whose range `values` prints, is
// not refused as one the description does not describe, and a stamp's
// colour is not taken and lost); a setting the driver checks against no
// node says so, and where it lives.
TEST_F(TavoDemoMachine, SettingsSetNamesTheCommandOfASettingOutsideTheDevmode) {
  struct Case {
    const char* word = "";
    const char* line = "";
  };
  const Case cases[] = {
      {"wdmWmDensity=50",
       "refused wdmWmDensity=50 0 wdmWmDensity belongs to the printer's stamps, not to a job's "
       "devmode: tavo stamps add sets it"},
      {"wdmWmColorR=5",
       "refused wdmWmColorR=5 0 wdmWmColorR belongs to the printer's stamps, not to a job's "
       "devmode: tavo stamps add sets it"},
      {"tdmPrinterMemory=1",
       "refused tdmPrinterMemory=1 2 tdmPrinterMemory is kept by the printer, not in a job's "
       "devmode: tavo printer set sets it"},
      {"wdmNUPType=1",
       "refused wdmNUPType=1 2 wdmNUPType is a working setting of the driver, kept in no job's "
       "devmode"},
      {"tdmIntPrint=1",
       "refused tdmIntPrint=1 2 the driver checks no value of tdmIntPrint against the printer's "
       "description, so this command takes none"},
  };
  const std::string out = Scratch("out.dm");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const ToolRun r =
        OnRootInProcess(std::string("settings set ") + kDemo + "-o '" + out + "' " + c.word);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{c.line});
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace
}  // namespace tavo_cli_test
