// `tavo sizes`: the user custom paper sizes of the demo printer, and the
// capability answers that list them once saved.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// The tab-separated fields of a slot line up to ORIENTATION.
std::string Head(const std::string& line) {
  size_t at = 0;
  for (int i = 0; i < 6 && at != std::string::npos; ++i) at = line.find('\t', at + 1);
  return line.substr(0, at);
}

class TavoSizes : public TavoDemoMachine {
 protected:
  std::vector<std::string> List() {
    ToolRun r = OnRoot("sizes list --printer 'TAVO Demo'");
    EXPECT_EQ(r.code, 0) << r.err;
    return Lines(r.out);
  }
  std::string PaperSizeOf(const std::string& code) {
    ToolRun papers = OnRoot("caps --printer 'TAVO Demo' papers");
    ToolRun sizes = OnRoot("caps --printer 'TAVO Demo' papersizes");
    EXPECT_EQ(papers.code, 0) << papers.err;
    EXPECT_EQ(sizes.code, 0) << sizes.err;
    const std::vector<std::string> p = Lines(papers.out), s = Lines(sizes.out);
    EXPECT_EQ(p.size(), s.size());
    auto at = std::find(p.begin(), p.end(), code);
    if (at == p.end() || p.size() != s.size()) return "<not listed>";
    return s[static_cast<size_t>(at - p.begin())];
  }
};

TEST_F(TavoSizes, AddListRemoveAndTheCapabilityAnswers) {
  std::vector<std::string> before = List();
  ASSERT_EQ(before.size(), 10u);
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    // The default size, A4 standing (2100 x 2970 in 0.1 mm, orientation 1),
    // fed from the bypass tray (4), a custom size's default.
    EXPECT_EQ(Head(before[n]),
              std::to_string(n) + "\t" + std::to_string(384 + n) + "\t2100\t2970\t4\t1");
    EXPECT_GT(before[n].size(), Head(before[n]).size() + 1) << "a default name";
  }
  EXPECT_EQ(PaperSizeOf("388"), "2100 2970") << "offered with its default size";

  ToolRun add = OnRoot(
      "sizes add --printer 'TAVO Demo' 4 --name Poster --width 2100 --length 2970 --tray 3 "
      "--orientation 1");
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, "4\t388\t2100\t2970\t3\t1\tPoster\n");
  std::vector<std::string> after = List();
  ASSERT_EQ(after.size(), 10u);
  EXPECT_EQ(after[4], "4\t388\t2100\t2970\t3\t1\tPoster");
  for (int n : {0, 3, 5, 9}) EXPECT_EQ(after[n], before[n]) << n;
  EXPECT_EQ(PaperSizeOf("388"), "2100 2970");

  // A side outside the model's range is refused and nothing is written.
  ExpectRefused(OnRoot("sizes add --printer 'TAVO Demo' 4 --name Big --width 2100 --length 99999"),
                "length 99999 is outside the printer's custom range", 1);
  EXPECT_EQ(List(), after);

  ToolRun remove = OnRoot("sizes remove --printer 'TAVO Demo' 4");
  ASSERT_EQ(remove.code, 0) << remove.err;
  EXPECT_EQ(remove.out, before[4] + "\n");
  EXPECT_EQ(List(), before);
  EXPECT_EQ(PaperSizeOf("388"), "2100 2970");

  // Without --tray a size is fed from the tray an empty slot holds, one the
  // custom-size page's tray choice offers.
  ToolRun untrayed = OnRoot(
      "sizes add --printer 'TAVO Demo' 5 --name Card --width 1000 --length 1480 --orientation 1");
  ASSERT_EQ(untrayed.code, 0) << untrayed.err;
  EXPECT_EQ(untrayed.out, "5\t389\t1000\t1480\t4\t1\tCard\n");
}

// The custom-size page shows the tray of the slot it shows and lists the
// trays a custom size is fed from; a choice goes into that slot alone. The
// tray choice once listed nothing: the demo described no tray for it, and
// its slots held tray 0, which no source is.
TEST_F(TavoSizes, TheCustomSizePageShowsAndStoresTheSlotsTray) {
  const std::string script = Scratch("tray.script");
  WriteFile(script, "select 2217 \"Tray 1\"\npress ok\n");
  const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + script + "' 1017");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("control 2217 combobox TVX_IDC_FREESIZE_CHOICE_SOURCETRAY "
                       "shown,enabled sel=4 of=5 \"Bypass tray\"\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("wdmFreeSizeTray TDMFREESIZETRAY_BYPASS TDMFREESIZETRAY_TRAY1\n"),
            std::string::npos)
      << r.out;
  const std::vector<std::string> slots = List();
  ASSERT_EQ(slots.size(), 10u);
  EXPECT_EQ(Head(slots[0]), "0\t384\t2100\t2970\t1\t1");
  for (int n = 1; n < 10; ++n)
    EXPECT_EQ(Head(slots[n]),
              std::to_string(n) + "\t" + std::to_string(384 + n) + "\t2100\t2970\t4\t1");
}

// The saved-sizes page keeps the sides as typed: a length below the width
// stays so on OK (the module swaps such a pair only on its command 202,
// which the demo's description never asks for), as the window-system
// document says.
TEST_F(TavoSizes, TheCustomSizePageKeepsAWidthAboveTheLength) {
  const std::string script = Scratch("wide.script");
  WriteFile(script,
            "select 2364 #3\ntype 2394 \"\\b\\b\\b\\b11.00\"\n"
            "type 2392 \"\\b\\b\\b\\b\\b8.50\"\npress ok\n");
  const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' --script '" + script + "' 1017");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> slots = List();
  ASSERT_EQ(slots.size(), 10u);
  EXPECT_EQ(Head(slots[3]), "3\t387\t2794\t2159\t4\t1");
}

// The range rows of the custom-size dialogs, in the demo printer's display
// unit (0.01 inch: the driver's default devmode takes the unit of the
// machine's US locale): the dots of each row brought inwards to whole units.
TEST_F(TavoSizes, RangeOfATrayAndOrientation) {
  const struct {
    const char* args;
    const char* out;
  } cases[] = {
      {"--tray 4 --orientation 1", "unit in100\nlength 583 1700\nwidth 276 1169\n"},
      {"--tray 4 --orientation 2", "unit in100\nlength 583 1169\nwidth 583 1169\n"},
      {"--tray 11 --orientation 1", "unit in100\nlength 717 1700\nwidth 504 1169\n"},
      {"--tray 11 --orientation 2", "unit in100\nlength 717 1169\nwidth 717 1169\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = OnRoot(std::string("sizes range --printer 'TAVO Demo' ") + c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  ToolRun none = OnRoot("sizes range --printer 'TAVO Demo' --tray 4 --orientation 0");
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, "tavo: no custom-size range for tray 4 orientation 0\n");
}

// A side outside the custom range the dialogs hold it to (its tray and
// orientation's, else the model's) is refused naming that range as `sizes
// range` prints it, in the display unit (not only "outside the printer's
// custom range"); nothing is written.
TEST_F(TavoSizes, ASideOutsideItsRangeIsRefusedWithTheRange) {
  const struct {
    const char* args;
    const char* error;
  } cases[] = {
      {"--width 100000 --length 2970",
       "tavo: width 100000 is outside the printer's custom range: unit in100, width 276 1169\n"},
      {"--width 2100 --length 99999 --tray 4 --orientation 2",
       "tavo: length 99999 is outside the custom range of tray 4 orientation 2: unit in100, "
       "length 583 1169\n"},
      // 180.0 mm is 7.09 inches: inside the model's limits, below tray
      // 11's upright range, to which the slot's text and the dialog would
      // bring it.
      {"--width 2100 --length 1800 --tray 11 --orientation 1",
       "tavo: length 1800 is outside the custom range of tray 11 orientation 1: unit in100, "
       "length 717 1700\n"},
  };
  const std::vector<std::string> before = List();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r =
        OnRootInProcess(std::string("sizes add --printer 'TAVO Demo' 4 --name Big ") + c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.error);
  }
  EXPECT_EQ(List(), before);
  // The range named is the one sizes range prints.
  const ToolRun range =
      OnRootInProcess("sizes range --printer 'TAVO Demo' --tray 11 --orientation 1");
  EXPECT_EQ(range.out, "unit in100\nlength 717 1700\nwidth 504 1169\n");
  // A length inside tray 11's range is taken.
  EXPECT_EQ(OnRootInProcess("sizes add --printer 'TAVO Demo' 4 --name Tall --width 2100 "
                            "--length 1830 --tray 11 --orientation 1")
                .code,
            0);
}

}  // namespace
}  // namespace tavo_cli_test
