// The print-quality samples as a user runs them through `tavo`: a user
// quality set put in use on the print-quality page and the colour balance
// moved in the dialogs of its user button, a colour profile added through
// its dialog while a display profile is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

const std::string kSamples = std::string(TAVO_SOURCE_DIR) + "/samples/";

class TavoUiQuality : public TavoDemoMachine {
 protected:
  // Word `word` of the last line that starts with `prefix`, or "".
  static std::string Field(const std::string& out, const std::string& prefix, size_t word) {
    const std::vector<std::string> lines = LinesStartingWith(out, prefix);
    if (lines.empty()) return "";
    const std::vector<std::vector<std::string>> words = Words(lines.back());
    return words.empty() || words[0].size() <= word ? "" : words[0][word];
  }
};

// The user set picked, then the user button's dialogs: the colour
// balance's brightness bar moves the general member.
TEST_F(TavoUiQuality, TheQualitySamplePicksAUserSetAndMovesTheBrightness) {
  const std::string pictures = Scratch("png");
  std::filesystem::create_directories(pictures);
  const ToolRun r = OnRoot("ui sheet --raw --printer 'TAVO Demo' --script '" + kSamples +
                           "ui/quality.script' --png '" + pictures + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "result ok");
  EXPECT_EQ(LinesStartingWith(r.out, "tdmUseUserMacro "),
            std::vector<std::string>{"tdmUseUserMacro 0 1"});
  // The second set of the list: stored value 32 + 1.
  EXPECT_EQ(LinesStartingWith(r.out, "tdmUserPrintMacro "),
            std::vector<std::string>{"tdmUserPrintMacro 0 33"});
  // The bar, its edit and the setting agree.
  const std::string position = Field(r.out, "control 2264 scrollbar ", 5);
  ASSERT_EQ(position.rfind("pos=", 0), 0u) << r.out;
  const std::string value = position.substr(4);
  // Where the script dragged it (a drag once landed a pixel short: 39 for
  // 40).
  EXPECT_EQ(value, "50");
  EXPECT_EQ(Field(r.out, "control 2263 edit ", 5), "\"" + value + "\"");
  EXPECT_EQ(LinesStartingWith(r.out, "tdmBrightness"),
            std::vector<std::string>{"tdmBrightness 0 " + value});
  for (const char* page : {"1006", "1038"})
    EXPECT_EQ(tavo_test::ReadWholeFile(pictures + "/page-" + page + ".png").substr(1, 3), "PNG")
        << page;
  // The nested sheet is named by the page it opens on, and its `show` line
  // says it is nested, as the outer sheet's says it is the document's (they
  // read "opened 0 -" and "sheet - ...").
  EXPECT_EQ(LinesStartingWith(r.out, "opened "),
            std::vector<std::string>{"opened 1021 TVX_IDD_DIALOG_USER_PQC"});
  EXPECT_EQ(LinesStartingWith(r.out, "closed "),
            std::vector<std::string>{"closed 1021 TVX_IDD_DIALOG_USER_PQC ok"});
  EXPECT_EQ(LinesStartingWith(r.out, "sheet "),
            (std::vector<std::string>{"sheet document \"TAVO Demo Properties\"",
                                      "sheet nested \"User quality settings\"",
                                      "sheet document \"TAVO Demo Properties\""}));
}

// The toner-save density dialog: a density type chosen, or a bar moved
// after it, then OK, stores the densities in the devmode, and the dialog
// opened again on that devmode shows them (the bars run reversed: darker on
// the left). The densities go through the dialog's own end and another
// merge, whose passes over every description node must keep a density set
// by hand: a bar moved makes the type custom, or the type's row would take
// the density back.
TEST_F(TavoUiQuality, TheDensityDialogStoresTheDensitiesOfItsBarsAndType) {
  struct Case {
    const char* script;
    const char* type;                    // the type's selection and text after the change
    std::vector<std::string> changes;    // change lines of the run
    std::vector<std::string> densities;  // text, line, image stored after
    std::vector<std::string> positions;  // bars 3032, 3035, 3038 opened again
  };
  const Case cases[] = {
      {.script = "density.script",
       .type = "sel=3 of=4 \"Custom\"",
       .changes = {"tdmTonerSaveDensityText 1 2", "tdmTonerSaveDensityLine 1 0",
                   "tdmTonerSaveDensityImage 1 0"},
       .densities = {"2", "0", "0"},
       .positions = {"pos=0", "pos=2", "pos=2"}},
      {.script = "density-type.script",
       .type = "sel=1 of=4 \"Clear text and lines\"",
       .changes = {"tdmTonerSaveDensityText 1 2", "tdmTonerSaveDensityLine 1 2",
                   "tdmTonerSaveDensityImage 1 0"},
       .densities = {"2", "2", "0"},
       .positions = {"pos=0", "pos=0", "pos=2"}},
  };
  const char* const members[] = {"tdmTonerSaveDensityText", "tdmTonerSaveDensityLine",
                                 "tdmTonerSaveDensityImage"};
  const std::string cancel = Scratch("cancel.script");
  WriteFile(cancel, "press cancel\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const std::string dm = Scratch("density.dm"), merged = Scratch("merged.dm");
    const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' 4024 --script '" + kSamples + "ui/" +
                             c.script + "' -o '" + dm + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "closed 4024 "),
              std::vector<std::string>{"closed 4024 TVX_IDD_DIALOG_DENSITY ok"});
    for (const std::string& change : c.changes)
      EXPECT_EQ(LinesStartingWith(r.out, change).size(), 1u) << change << "\n" << r.out;
    // Opened, the type has its four choices and none chosen, which its
    // field says in grey; a bar moved makes it custom, since the densities
    // no longer follow a type.
    const std::vector<std::string> type = LinesStartingWith(r.out, "control 3029 ");
    ASSERT_GE(type.size(), 2u) << r.out;
    EXPECT_NE(type.front().find(" sel=-1 of=4 cue \"None chosen\""), std::string::npos)
        << type.front();
    EXPECT_EQ(type.back().substr(type.back().find(" sel=") + 1), c.type);
    const ToolRun set = OnRoot("settings set --printer 'TAVO Demo' --devmode '" + dm + "' -o '" +
                               merged + "' dmCopies=2");
    ASSERT_EQ(set.code, 0) << set.err;
    const ToolRun shown = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + merged + "'");
    ASSERT_EQ(shown.code, 0) << shown.err;
    for (size_t i = 0; i < std::size(members); ++i)
      EXPECT_EQ(ValueOf(shown.out, members[i]), c.densities[i]) << members[i];
    const ToolRun again = OnRoot("ui dialog --printer 'TAVO Demo' 4024 --devmode '" + merged +
                                 "' --script '" + cancel + "'");
    ASSERT_EQ(again.code, 0) << again.err;
    const char* const bars[] = {"control 3032 ", "control 3035 ", "control 3038 "};
    for (size_t i = 0; i < std::size(bars); ++i)
      EXPECT_EQ(Field(again.out, bars[i], 5), c.positions[i]) << bars[i];
    EXPECT_TRUE(LinesStartingWith(again.out, "tdmTonerSaveDensity").empty()) << again.out;
  }
}

// The density dialog's sample draws each object as light as its density
// prints it: the dialog opened on a lighter text density looks different.
TEST_F(TavoUiQuality, TheDensitySampleFollowsTheDensities) {
  const std::string cancel = Scratch("cancel.script");
  WriteFile(cancel, "press cancel\n");
  std::vector<std::string> pictures;
  for (const char* density : {"0", "2"}) {
    const std::string dm = Scratch(std::string("d") + density + ".dm");
    const std::string dir = Scratch(std::string("png") + density);
    std::filesystem::create_directories(dir);
    ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + dm +
                     "' tdmTonerSaveDensityText=" + density)
                  .code,
              0);
    const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' 4024 --devmode '" + dm +
                             "' --script '" + cancel + "' --png '" + dir + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    pictures.push_back(tavo_test::ReadWholeFile(dir + "/dialog-4024.png"));
    EXPECT_EQ(pictures.back().substr(1, 3), "PNG") << density;
  }
  EXPECT_NE(pictures[0], pictures[1]);
}

// The add dialog's browse: a display profile is refused in the file
// dialog and changes nothing; the printer profile is added.
TEST_F(TavoUiQuality, TheProfileSampleRefusesADisplayProfileAndAddsAPrinterProfile) {
  const std::string data = root_ + "/c/_tavo/";
  std::filesystem::create_directories(data);
  std::filesystem::copy_file(kSamples + "pages/display.icc", data + "display.icc");
  std::filesystem::copy_file(kSamples + "ui/proof.icc", data + "proof.icc");
  const std::string refused = Scratch("refused.script");
  WriteFile(refused,
            "type 2823 \"Display\"\npress 2826\nanswer ok\nfile \"C:\\\\_tavo\\\\display.icc\"\n"
            "press cancel\npress cancel\n");
  struct Case {
    const char* name = "";
    std::string script;
    const char* closed = "";
    std::vector<std::string> list;
  };
  const Case cases[] = {
      {.name = "display profile only",
       .script = refused,
       .closed = "cancel",
       .list = {"count 0 max 16 default 0"}},
      {.name = "the sample",
       .script = kSamples + "ui/add-profile.script",
       .closed = "ok",
       .list = {"count 1 max 16 default 0", "0\tOffice proof\tC:\\_tavo\\proof.icc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = OnRoot("ui dialog --printer 'TAVO Demo' 4011 --script '" + c.script + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> boxes = LinesStartingWith(r.out, "msgbox ");
    ASSERT_EQ(boxes.size(), 1u) << r.out;
    EXPECT_NE(boxes[0].find("is not a colour profile"), std::string::npos) << boxes[0];
    EXPECT_EQ(
        LinesStartingWith(r.out, "closed 4011 "),
        std::vector<std::string>{std::string("closed 4011 TVX_IDD_CMMADDPROFILE ") + c.closed});
    const ToolRun list = OnRoot("cmm list --printer 'TAVO Demo'");
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_EQ(Lines(list.out), c.list);
  }
}

// The colour-matching dialog's choice offers "None" and the user's
// profiles by their names; a profile chosen is the mode 200 + its index,
// and a dialog opened on that devmode shows it chosen.
TEST_F(TavoUiQuality, TheColourMatchingChoiceOffersTheUsersProfiles) {
  AddColourProfiles({"Vivid", "Soft"});
  if (HasFatalFailure()) return;
  const std::string choose = Scratch("choose.script"), cancel = Scratch("cancel.script");
  WriteFile(choose, "select 2256 #2\npress ok\n");
  WriteFile(cancel, "press cancel\n");
  const std::string dm = Scratch("matching.dm");
  const ToolRun r = OnRoot("ui dialog --raw --printer 'TAVO Demo' 4010 --script '" + choose +
                           "' -o '" + dm + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Field(r.out, "control 2256 combobox ", 5), "sel=0") << r.out;
  EXPECT_EQ(Field(r.out, "control 2256 combobox ", 6), "of=3") << r.out;
  EXPECT_EQ(LinesStartingWith(r.out, "tdmColorMatchingMode "),
            std::vector<std::string>{"tdmColorMatchingMode 0 201"});
  const ToolRun again = OnRoot("ui dialog --printer 'TAVO Demo' 4010 --devmode '" + dm +
                               "' --script '" + cancel + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  const std::vector<std::string> shown = LinesStartingWith(again.out, "control 2256 ");
  ASSERT_EQ(shown.size(), 1u) << again.out;
  EXPECT_NE(shown[0].find("sel=2 of=3 \"Soft\""), std::string::npos) << shown[0];
}

}  // namespace
}  // namespace tavo_cli_test
