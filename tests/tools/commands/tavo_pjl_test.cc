// `tavo pjl`: the PJL-command interface of the demo machine's TAVOEXC.DLL,
// loaded as a companion tool loads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = " --printer 'TAVO Demo'";

// The demo printer's installed options, as its device reports them on the
// first handle's refresh: a duplex unit, no large-capacity tray, the
// finisher with its two output bins, A4 in the bypass tray. (Names the
// command table lacks are refused: see PjlNamesTheTableLacksAreRefused.)
TEST_F(TavoDemoMachine, PjlPrinterOptionsAndValues) {
  ToolRun r = OnRoot(std::string("pjl") + kDemo +
                     " option TRAY option DUPLEX option OUTBIN value TRAYPAPERORIENT1"
                     " value MULTIPAPER");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.err, "bidi "), Lines(r.err)) << "the refresh's changes only";
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"option TRAY ALL", "option TRAY TRAY1", "option TRAY TRAY2",
                                      "option TRAY MULTI", "option DUPLEX ON", "option DUPLEX OFF",
                                      "option OUTBIN OPTIONALOUTPUTBIN1",
                                      "option OUTBIN OPTIONALOUTPUTBIN2",
                                      "value TRAYPAPERORIENT1 PORTRAIT", "value MULTIPAPER A4"}));
  // The hidden custom sizes of PAPER are never offered.
  ToolRun paper = OnRoot(std::string("pjl") + kDemo + " option PAPER");
  ASSERT_EQ(paper.code, 0) << paper.err;
  const std::vector<std::string> lines = Lines(paper.out);
  EXPECT_EQ(lines.size(), 16u);
  EXPECT_EQ(lines.front(), "option PAPER SAME");
  EXPECT_EQ(lines.back(), "option PAPER CUSTOM");
}

TEST_F(TavoDemoMachine, PjlIniAndDevmode) {
  ToolRun ini = OnRoot(std::string("pjl ini") + kDemo);
  ASSERT_EQ(ini.code, 0) << ini.err;
  EXPECT_EQ(Lines(ini.out), (std::vector<std::string>{"ini C:\\_tavo\\ZO3VE170.ini"}));

  const std::string out = Scratch("ansi.dm");
  ToolRun dm = OnRoot(std::string("pjl devmode") + kDemo + " -o '" + out + "'");
  ASSERT_EQ(dm.code, 0) << dm.err;
  EXPECT_EQ(Lines(dm.out), (std::vector<std::string>{"result 0", "size 1172"}));
  const std::string bytes = tavo_test::ReadWholeFile(out);
  ASSERT_EQ(bytes.size(), 1172u);
  EXPECT_EQ(std::string(bytes.c_str()), "TAVO Demo");
  EXPECT_EQ(static_cast<uint8_t>(bytes[36]) | static_cast<uint8_t>(bytes[37]) << 8, 156);  // dmSize

  ExpectRefused(
      OnRoot(std::string("pjl devmode") + kDemo + " --mode 2 -o '" + Scratch("two.dm") + "'"),
      "the module answered -1 for mode 2", 1);
  EXPECT_FALSE(std::filesystem::exists(Scratch("two.dm")));
}

TEST_F(TavoDemoMachine, PjlWithoutTheModuleIsOneErrorLine) {
  const std::string module = root_ + "/c/Windows/System32/spool/drivers/x64/3/TAVOEXC.DLL";
  ASSERT_TRUE(std::filesystem::remove(module));
  ExpectRefused(OnRoot(std::string("pjl") + kDemo + " option TRAY"), "cannot load", 1);
  ExpectRefused(OnRoot(std::string("pjl ini") + kDemo), "cannot load", 1);
}

// The base text operations run in order on one handle: the base, an update,
// the change text (given once) and the merged base text.
TEST_F(TavoDemoMachine, PjlBaseUpdateChangeAndText) {
  const std::string base = Scratch("base.txt");
  {
    std::ofstream f(base, std::ios::binary);
    f << "@PJL SET APLPAGESIZE = A4 \r\n@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"
         "@PJL SET PAPER = SAME \r\n@PJL SET TRAY = TRAY1 \r\n@PJL SET NUP = OFF \r\n";
  }
  ToolRun r = OnRoot(std::string("pjl") + kDemo + " base '" + base +
                     "' text update NUP=4IN1P2 change change text");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{
                "base result 0", "base change-size 0", "text @PJL SET APLPAGESIZE = A4 ",
                "text @PJL SET APLPAGELAYOUT = PORTRAIT ", "text @PJL SET PAPER = SAME ",
                "text @PJL SET TRAY = TRAY1 ", "text @PJL SET NUP = OFF ", "update result 0",
                "update change-size 0", "text @PJL SET APLPAGESIZE = A4 ",
                "text @PJL SET APLPAGELAYOUT = PORTRAIT ", "text @PJL SET PAPER = SAME ",
                "text @PJL SET TRAY = TRAY1 ", "text @PJL SET NUP = 4IN1P2 "}));

  ToolRun values = OnRoot(std::string("pjl") + kDemo +
                          " base-set APLPAGESIZE=A4 APLPAGELAYOUT=PORTRAIT PAPER=SAME TRAY=TRAY1"
                          " COPIES=1 values DUPLEX values COPIES selectable COPIES selectable NUP");
  ASSERT_EQ(values.code, 0) << values.err;
  const std::vector<std::string> lines = Lines(values.out);
  ASSERT_EQ(lines.size(), 9u) << values.out;
  EXPECT_EQ(lines[2], "values DUPLEX OFF");
  EXPECT_EQ(lines[3].rfind("values COPIES ", 0), 0u);
  EXPECT_EQ(lines[6].rfind("selectable COPIES ", 0), 0u);

  // base-set builds the lines; a missing required command is refused.
  ToolRun set = OnRoot(std::string("pjl") + kDemo + " base-set APLPAGESIZE=A4 TRAY=TRAY1 text");
  EXPECT_EQ(set.code, 1);
  EXPECT_EQ(Lines(set.out), (std::vector<std::string>{"base result -2", "base change-size 0"}));
  EXPECT_NE(set.err.find("refused"), std::string::npos) << set.err;
}

TEST_F(TavoDemoMachine, PjlBaseOperationWords) {
  // The first handle of a fresh root refreshes the configuration and reports
  // it on stderr; the refusals below are then one line each.
  ASSERT_EQ(OnRoot(std::string("pjl") + kDemo + " text").code, 0);
  ExpectRefused(OnRoot(std::string("pjl") + kDemo + " base-set text"),
                "base-set needs NAME=VALUE words", 2);
  ExpectRefused(OnRoot(std::string("pjl") + kDemo + " update NUP"), "update needs NAME=VALUE", 2);
  ExpectRefused(OnRoot(std::string("pjl") + kDemo + " base '" + Scratch("none.txt") + "'"),
                "none.txt", 1);
}

// The demo machine's two stamps: the text stamp on every page, the image
// stamp on page 1 only.
TEST_F(TavoDemoMachine, PjlStamps) {
  ToolRun r = OnRoot(std::string("pjl") + kDemo + " stamps text stamps image");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(
      Lines(r.out),
      (std::vector<std::string>{
          "stamp @PJL SET WMKORDER = PAPER ", "stamp @PJL SET WMKFONTNAME = \"Arial\" ",
          "stamp @PJL SET WMKCOLORR = 128 ", "stamp @PJL SET WMKCOLORG = 128 ",
          "stamp @PJL SET WMKCOLORB = 128 ", "stamp-end", "stamp @PJL SET WMKSTARTPAGE = 1 ",
          "stamp @PJL SET WMKENDPAGE = 1 ", "stamp @PJL SET WMKORDER = PAPER ", "stamp-end"}));
  ExpectRefused(OnRoot(std::string("pjl") + kDemo + " stamps both"), "stamps takes text or image",
                2);
}

}  // namespace
}  // namespace tavo_cli_test
