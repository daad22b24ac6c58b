// `tavo ui sheet` and `tavo printer docprops --prompt`: the driver's
// document and device sheets opened through the exports of the demo
// printer's TAVOUI.DLL and the built-in host, under a script.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/refused_folder.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

const std::string kSampleScript = std::string(TAVO_SOURCE_DIR) + "/samples/ui/a3-ok.script";
const std::string kSampleDevmode = std::string(TAVO_SOURCE_DIR) + "/samples/ui/a3.dm";

// "shown" or "hidden" as a control's first line in a `tavo ui` output
// gives it, or "absent".
std::string ControlState(const std::string& out, int id) {
  const std::vector<std::string> lines =
      LinesStartingWith(out, "control " + std::to_string(id) + " ");
  if (lines.empty()) return "absent";
  return lines.front().find(" shown,") != std::string::npos ? "shown" : "hidden";
}

class TavoUiSheet : public TavoDemoMachine {
 protected:
  std::string Script(const std::string& name, const std::string& text) const {
    const std::string path = Scratch(name);
    WriteFile(path, text);
    return path;
  }
  // The public members an application reads back, as devmode dump prints
  // them.
  std::vector<std::string> Requested(const std::string& devmode) const {
    const std::string dump = TavoInProcess("devmode dump '" + devmode + "'").out;
    std::vector<std::string> out;
    for (const char* member : {"dmPaperSize", "dmOrientation", "dmCopies", "dmDuplex"})
      out.push_back(std::string(member) + "=" + ValueOf(dump, member));
    return out;
  }
};

TEST_F(TavoUiSheet, OkHandsBackTheRequestAsDocumentPropertiesDoes) {
  const std::string out = Scratch("sheet.dm"), plain = Scratch("plain.dm"),
                    pictures = Scratch("png");
  std::filesystem::create_directories(pictures);
  ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --devmode '" + kSampleDevmode +
                              "' --script '" + kSampleScript + "' --png '" + pictures + "' -o '" +
                              out + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "sheet document \"TAVO Demo Properties\"");
  EXPECT_EQ(lines.back(), "result ok");
  // The script visits two pages: each printed once, each pictured.
  const std::vector<std::string> pages = LinesStartingWith(r.out, "page ");
  ASSERT_EQ(pages.size(), 2u) << r.out;
  for (const std::string& page : pages) {
    const std::string id = page.substr(5, page.find(' ', 5) - 5);
    EXPECT_EQ(tavo_test::ReadWholeFile(pictures + "/page-" + id + ".png").substr(1, 3), "PNG")
        << id;
  }
  // The written devmode holds the request's paper (A3), orientation,
  // copies and duplex, as document properties without a sheet give them.
  ASSERT_EQ(OnRootInProcess("printer docprops --printer 'TAVO Demo' --devmode '" + kSampleDevmode +
                            "' -o '" + plain + "'")
                .code,
            0);
  const std::vector<std::string> fields = Requested(out);
  EXPECT_EQ(fields.front(), "dmPaperSize=8");
  EXPECT_EQ(fields, Requested(kSampleDevmode));
  EXPECT_EQ(fields, Requested(plain));
}

// OK on a sheet the user did not touch hands back the job as it came, the
// first time (when the sheet asks the device) and after. The sheet copies
// the device's default trays into the job; the demo's device names the
// trays the description's defaults name (so OK leaves the cover trays at
// tray 1, not the bypass tray).
TEST_F(TavoUiSheet, OkOnAnUntouchedSheetChangesNoJobSetting) {
  const std::string ok = std::string(TAVO_SOURCE_DIR) + "/samples/ui/sheet-ok.script";
  for (const char* run : {"first", "second"}) {
    SCOPED_TRACE(run);
    ToolRun r = OnRootInProcess("ui sheet --raw --printer 'TAVO Demo' --script '" + ok + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* member : {"tdmCoverInputTray ", "tdmBackCoverInputTray ", "tdmMPInputTray ",
                               "tdmReverseCoverInputTray ", "wdmChapterTray "})
      EXPECT_EQ(LinesStartingWith(r.out, member), std::vector<std::string>{}) << r.out;
  }
  // Once the device was asked nothing at all changes.
  ToolRun again = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + ok + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(Lines(again.out).back(), "result ok");
  std::vector<std::string> changes;
  for (const std::string& line : Lines(again.out))
    if (line.rfind("control ", 0) != 0 && line.rfind("page ", 0) != 0 &&
        line.rfind("sheet ", 0) != 0 && line.rfind("tab ", 0) != 0 && line != "result ok")
      changes.push_back(line);
  EXPECT_EQ(changes, std::vector<std::string>{});
}

// The Basic page's cover box asks its rule's question once for one click:
// OK keeps the box on, Cancel leaves it off (the demo's question has OK and
// Cancel: with Yes and No the change would never stand, and the box would
// be clicked again and again).
TEST_F(TavoUiSheet, TheCoverBoxAsksItsQuestionOnce) {
  const std::string sample =
      tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + "/samples/ui/cover.script");
  ToolRun ok = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" +
                               Script("cover.script", sample) + "'");
  ASSERT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(LinesStartingWith(ok.out, "msgbox ").size(), 1u) << ok.out;
  EXPECT_EQ(
      LinesStartingWith(ok.out, "tdmFuncSelectCover "),
      std::vector<std::string>{"tdmFuncSelectCover TDMFUNCSELECTCOVER_OFF TDMFUNCSELECTCOVER_ON"});
  std::string refused = sample;
  refused.replace(refused.find("answer ok"), 9, "answer cancel");
  ToolRun no = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" +
                               Script("refused.script", refused) + "'");
  EXPECT_EQ(no.code, 1);
  EXPECT_NE(no.err.find("does not turn on"), std::string::npos) << no.err;
  EXPECT_EQ(LinesStartingWith(no.out, "msgbox ").size(), 1u) << no.out;
}

// A paper chosen in the combo and then a box clicked: the combo's change
// event names its control, and the next refresh of the page reads that
// control as it was, without a crash. Two-sided printing is the
// Edit page's duplex function, from which dmDuplex is derived when the
// devmode is handed out.
TEST_F(TavoUiSheet, TheA3DuplexSampleTakesThePaperAndTwoSidedPrinting) {
  const std::string out = Scratch("a3.dm"), pictures = Scratch("png");
  std::filesystem::create_directories(pictures);
  const ToolRun r =
      OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + std::string(TAVO_SOURCE_DIR) +
                      "/samples/ui/a3-duplex.script' --png '" + pictures + "' -o '" + out + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).back(), "result ok");
  EXPECT_EQ(LinesStartingWith(r.out, "dmPaperSize "),
            std::vector<std::string>{"dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3"})
      << r.out;
  EXPECT_EQ(LinesStartingWith(r.out, "dmDuplex "),
            std::vector<std::string>{"dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"});
  for (const char* page : {"1001", "1003"})
    EXPECT_EQ(tavo_test::ReadWholeFile(pictures + "/page-" + page + ".png").substr(1, 3), "PNG")
        << page;
  // The pictures show the pages as the script left them: the Preset page
  // with A3 chosen is not the page as it was first shown.
  const std::string untouched = Scratch("untouched");
  ASSERT_EQ(OnRootInProcess("ui sheet --printer 'TAVO Demo' --png '" + untouched + "'").code, 0);
  EXPECT_NE(tavo_test::ReadWholeFile(pictures + "/page-1001.png"),
            tavo_test::ReadWholeFile(untouched + "/page-1001.png"));
  const std::vector<std::string> fields = Requested(out);
  EXPECT_EQ(fields[0], "dmPaperSize=8");
  EXPECT_EQ(fields[3], "dmDuplex=3");
}

// The Preset page's duplex buttons have the duplex option codes for ids,
// so the one of the request's dmDuplex is the one checked.
TEST_F(TavoUiSheet, TheDuplexButtonsShowTheRequestsDuplex) {
  const std::string script = Script("show.script", "show 5701 5702 5703\npress cancel\n");
  struct Case {
    const char* name = "";
    bool request = false;      // the sample's A3 request (dmDuplex 2), else the printer's
    const char* checked = "";  // the one button checked
  };
  const Case cases[] = {
      {.name = "the printer's one-sided devmode", .checked = "5701"},
      {.name = "the request's two-sided, vertical", .request = true, .checked = "5702"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string request = c.request ? " --devmode '" + kSampleDevmode + "'" : "";
    const ToolRun r =
        OnRootInProcess("ui sheet --printer 'TAVO Demo'" + request + " --script '" + script + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> checked;
    for (const std::vector<std::string>& w : Words(r.out)) {
      if (w.size() > 5 && w[0] == "control" && w[2] == "radio" && w[5] == "checked")
        checked.push_back(w[1]);
    }
    // Each button is printed twice: as the page opens and at `show`.
    EXPECT_EQ(checked, (std::vector<std::string>{c.checked, c.checked})) << r.out;
  }
}

// An administrator reaches the limitation dialog from the device sheet's
// Advanced page; the lock is stored only when the confirmation is
// answered OK and the sheet applied.
TEST_F(TavoUiSheet, TheLimitationDialogOpensFromTheDeviceSheetAndStoresItsLocks) {
  struct Case {
    const char* name = "";
    std::string script = "";
    std::string closed = "";  // how 4031 ended
    std::string lock = "";    // tdmLock000InfoBitResolution afterwards
  };
  const std::string sample =
      tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) + "/samples/ui/lock-resolution.script");
  const Case cases[] = {
      {.name = "confirmation cancelled: the dialog stays, then Cancel",
       .script = "page 4019\npress 2542\ncheck 3147 on\nanswer cancel\npress ok\n"
                 "press cancel\npress ok\n",
       .closed = "closed 4031 TVX_IDD_DIALOG_LIMITATION cancel",
       .lock = "0"},
      {.name = "the sample: confirmed",
       .script = sample,
       .closed = "closed 4031 TVX_IDD_DIALOG_LIMITATION ok",
       .lock = "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pictures = Scratch(std::string("png-") + c.lock);
    std::filesystem::create_directories(pictures);
    const ToolRun r =
        OnRootInProcess("ui sheet --printer 'TAVO Demo' --device --script '" +
                        Script("lock.script", c.script) + "' --png '" + pictures + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "opened 4031"),
              std::vector<std::string>{"opened 4031 TVX_IDD_DIALOG_LIMITATION"})
        << r.out;
    EXPECT_EQ(LinesStartingWith(r.out, "msgbox ").size(), 1u);
    EXPECT_EQ(LinesStartingWith(r.out, "closed 4031"), std::vector<std::string>{c.closed});
    EXPECT_EQ(Lines(r.out).back(), "result ok");
    EXPECT_EQ(tavo_test::ReadWholeFile(pictures + "/dialog-4031.png").substr(1, 3), "PNG");
    const std::string shown = OnRootInProcess("printer show --printer 'TAVO Demo'").out;
    EXPECT_EQ(ValueOf(shown, "tdmLock000InfoBitResolution"), c.lock);
  }
}

// Each value an administrator can lock is named in the limitation dialog:
// the media too, which the demo describes only on dmMediaType (the locked
// copy is of tdmMediaType, not left at 0, which names no media).
TEST_F(TavoUiSheet, TheLimitationDialogNamesTheValuesItLocks) {
  const ToolRun r = OnRootInProcess(
      "ui sheet --printer 'TAVO Demo' --device --script '" +
      Script("open.script", "page 4019\npress 2542\nshow\npress cancel\npress ok\n") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const struct {
    const char* edit;
    const char* text;
  } cases[] = {
      {"TVX_IDC_LIMITATION_EDIT_SOURCETRAY", "\"Auto select\""},
      {"TVX_IDC_LIMITATION_EDIT_MEDIATYPE", "\"Plain\""},
      {"TVX_IDC_LIMITATION_EDIT_PRINT_TYPE", "\"Normal print\""},
      {"TVX_IDC_LIMITATION_EDIT_COLOR", "\"Colour\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.edit);
    // The edit's line as the dialog opens: its text after the states.
    std::string text;
    for (const std::string& line : Lines(r.out))
      if (line.rfind("control ", 0) == 0 &&
          line.find(std::string(" ") + c.edit + " ") != std::string::npos) {
        text = line.substr(line.find('"'));
        break;
      }
    EXPECT_EQ(text, c.text) << r.out;
  }
}

// The device sheet's change lines name the values that have names (numbers
// with --raw); a setting without value names shows its number either way.
TEST_F(TavoUiSheet, DeviceSheetChangeLinesNameTheValues) {
  const std::string lock = std::string(TAVO_SOURCE_DIR) + "/samples/ui/lock-resolution.script";
  const std::string reset = "printer set --printer 'TAVO Demo' tdmLock000InfoBitResolution=0";
  struct Case {
    const char* options = "";
    std::string line;
  };
  const Case cases[] = {
      {"",
       "tdmLock000InfoBitResolution TDMLOCK000INFOBITRESOLUTION_OFF "
       "TDMLOCK000INFOBITRESOLUTION_ON"},
      {" --raw", "tdmLock000InfoBitResolution 0 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(OnRootInProcess(reset).code, 0);
    const ToolRun r = OnRootInProcess(std::string("ui sheet --printer 'TAVO Demo' --device") +
                                      c.options + " --script '" + lock + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "tdmLock000InfoBitResolution "),
              std::vector<std::string>{c.line})
        << r.out;
  }
  const ToolRun tray =
      OnRootInProcess("ui sheet --printer 'TAVO Demo' --device --script '" +
                      std::string(TAVO_SOURCE_DIR) + "/samples/ui/tray-paper.script'");
  ASSERT_EQ(tray.code, 0) << tray.err;
  EXPECT_EQ(LinesStartingWith(tray.out, "tdmTray2Paper "),
            std::vector<std::string>{"tdmTray2Paper 8 13"})
      << tray.out;
}

// A lock the quality files cannot take (a full data folder): OK on the
// device sheet shows why and keeps the sheet open, and the quality files
// and the lock bit the sheet's commit stored before the keys failed stay
// as they were. Once the folder takes
// writes, OK carries the lock.
TEST_F(TavoUiSheet, ALockTheQualityFilesCannotTakeKeepsTheSheetOpen) {
  const std::string data = root_ + "/c/_tavo";
  const std::string quality = tavo_test::ReadWholeFile(data + "/QUALITY1.ksr");
  ASSERT_NE(quality.find("tdmDstResolution"), std::string::npos) << quality;
  const std::string show = "printer show --printer 'TAVO Demo'";
  ASSERT_EQ(ValueOf(OnRoot(show).out, "tdmLock000InfoBitResolution"), "0");
  // The limitation dialog confirmed, then OK on the sheet: refused, so
  // the sheet is still there for Cancel.
  const std::string script = Script("lock.script",
                                    "page 4019\npress 2542\ncheck 3147 on\nanswer ok\npress ok\n"
                                    "answer ok\npress ok\npress cancel\n");
  platform::test::RefuseWritesUnder(data, ERROR_DISK_FULL);
  const ToolRun refused =
      OnRootInProcess("ui sheet --printer 'TAVO Demo' --device --script '" + script + "'");
  platform::test::RefuseWritesUnder("", 0);
  ASSERT_EQ(refused.code, 0) << refused.err;
  const std::vector<std::string> boxes = LinesStartingWith(refused.out, "msgbox ");
  ASSERT_EQ(boxes.size(), 2u) << refused.out;
  EXPECT_NE(boxes[1].find("The disk is full."), std::string::npos) << boxes[1];
  EXPECT_EQ(Lines(refused.out).back(), "result cancel");
  EXPECT_EQ(tavo_test::ReadWholeFile(data + "/QUALITY1.ksr"), quality);
  EXPECT_EQ(ValueOf(OnRoot(show).out, "tdmLock000InfoBitResolution"), "0");
  EXPECT_NE(tavo_test::ReadWholeFile(root_ + "/debug.log")
                .find("the lock keys not written to C:\\_tavo\\"),
            std::string::npos);

  const ToolRun carried = OnRootInProcess(
      "ui sheet --printer 'TAVO Demo' --device --script '" +
      Script("ok.script", "page 4019\npress 2542\ncheck 3147 on\nanswer ok\npress ok\npress ok\n") +
      "'");
  ASSERT_EQ(carried.code, 0) << carried.err;
  EXPECT_EQ(Lines(carried.out).back(), "result ok");
  EXPECT_NE(tavo_test::ReadWholeFile(data + "/QUALITY1.ksr").find("Lock="), std::string::npos);
  EXPECT_EQ(ValueOf(OnRoot(show).out, "tdmLock000InfoBitResolution"), "1");
}

// The Preset page's change button opens the Edit page as a nested sheet
// whose frame carries the preset save buttons; the script presses them
// there. With the read-only "Standard" current only save-as-new is
// offered, through the save dialog, and the new entry is then offered by
// the Basic page's choice; with a writable entry current, Save writes it
// again without the dialog. The nested sheet's events name it by the page
// it opens on, as `ui dialog 1003` does (they named it "0 -").
TEST_F(TavoUiSheet, TheNestedSheetsSaveButtonsSaveAPreset) {
  const std::string standard = "0\tStandard\tOne-sided A4, one copy\tC:\\_tavo\\DEFAULT1.ksr";
  const std::string two_sided = "1\tTwo-sided colour\tLong-edge duplex,\\ntwo copies\t";
  struct Case {
    const char* name = "";
    std::string script{};
    std::vector<std::string> opened{};
    std::vector<std::string> list{};  // `presets list` afterwards, without its count
    std::string chosen{};             // how the Basic page's choice shows it, if it is shown
  };
  const Case cases[] = {
      // The entry gets a file of the user's own; the bundle's copy stays.
      {.name = "the current entry saved again",
       .script = Script("again.script",
                        "page 1002\nselect 2036 \"Two-sided colour\"\npage 1001\npress 2003\n"
                        "press 22222\npress ok\n"),
       .opened = {"opened 1003 TVX_IDD_EDIT", "closed 1003 TVX_IDD_EDIT ok"},
       .list = {standard, two_sided + "C:\\_tavo\\user0000.kst"}},
      {.name = "a new preset",
       .script = std::string(TAVO_SOURCE_DIR) + "/samples/ui/save-preset.script",
       .opened = {"opened 1003 TVX_IDD_EDIT", "opened 1032 TVX_IDD_DIALOG_SAVE_PRESET",
                  "closed 1032 TVX_IDD_DIALOG_SAVE_PRESET ok", "closed 1003 TVX_IDD_EDIT ok"},
       .list = {standard, two_sided + "C:\\_tavo\\user0000.kst",
                "2\tMonday report\tOne-sided A4, one copy\tC:\\_tavo\\user0001.kst"},
       .chosen = "sel=2 of=3 \"Monday report\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" + c.script + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out).back(), "result ok");
    std::vector<std::string> opened;
    for (const std::string& line : Lines(r.out))
      if (line.rfind("opened ", 0) == 0 || line.rfind("closed ", 0) == 0) opened.push_back(line);
    EXPECT_EQ(opened, c.opened);
    EXPECT_EQ(LinesStartingWith(r.out, "msgbox "), std::vector<std::string>{}) << r.out;
    if (!c.chosen.empty()) {
      const std::vector<std::string> choice = LinesStartingWith(r.out, "control 2036 combobox ");
      ASSERT_FALSE(choice.empty()) << r.out;
      EXPECT_NE(choice.back().find(c.chosen), std::string::npos) << choice.back();
    }
    std::vector<std::string> list =
        Lines(OnRootInProcess("presets list --printer 'TAVO Demo'").out);
    ASSERT_FALSE(list.empty());
    list.erase(list.begin());
    EXPECT_EQ(list, c.list);
  }
}

TEST_F(TavoUiSheet, CancelAndScriptsThatEndWrong) {
  const std::string out = Scratch("out.dm");
  struct Case {
    const char* name = "";
    std::string script = "";  // empty: no --script
    int code = 0;
    std::string last = "";  // last line of standard output, or the error's end
  };
  const Case cases[] = {
      {.name = "no script: Cancel", .code = 0, .last = "result cancel"},
      {.name = "cancel pressed", .script = "press cancel\n", .code = 0, .last = "result cancel"},
      {.name = "left open",
       .script = "# looks only\nshow\n",
       .code = 1,
       .last = ":2: the sheet was still open"},
      {.name = "no such page",
       .script = "page 9\n",
       .code = 1,
       .last = "page: the sheet has no page 9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(out);
    const std::string script =
        c.script.empty() ? "" : " --script '" + Script("case.script", c.script) + "'";
    ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo'" + script + " -o '" + out + "'");
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.code == 0) {
      EXPECT_EQ(Lines(r.out).back(), c.last);
    } else {
      EXPECT_NE(r.err.find(c.last), std::string::npos) << r.err;
    }
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(TavoUiSheet, BadInputIsOneLine) {
  const std::string shortfile = Scratch("short.dm");
  WriteFile(shortfile, std::string(40, '\0'));
  ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --devmode '" + shortfile + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(shortfile), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty()) << r.out;
  EXPECT_EQ(OnRootInProcess("ui sheet --printer 'TAVO Demo' --device -o x.dm").code, 2);
  EXPECT_EQ(OnRootInProcess("ui sheet --printer Nobody").code, 1);
}

TEST_F(TavoUiSheet, DeviceSheetOkLeavesTheStoresAsThePagesLeftThem) {
  const std::string ok = Script("ok.script", "press ok\n");
  const std::string run = "ui sheet --printer 'TAVO Demo' --device --script '" + ok + "'";
  // The first OK stores what the sheet opened with (the device's
  // configuration fetched at open); the pages change nothing, so a second
  // OK finds nothing to change and leaves the printer's data as it was.
  ToolRun first = OnRootInProcess(run);
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_EQ(Lines(first.out).front(), "sheet device \"TAVO Demo Properties\"");
  EXPECT_EQ(Lines(first.out).back(), "result ok");
  const std::string stored = OnRootInProcess("printer data --printer 'TAVO Demo'").out;
  ToolRun second = OnRootInProcess(run);
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(Lines(second.out).back(), "result ok");
  EXPECT_EQ(OnRootInProcess("printer data --printer 'TAVO Demo'").out, stored);
}

// The sheet's open fetches the device's configuration and stores it, the
// device's own identification text among it; OK then refills tdmOther from
// the driver type and stores that. A second and a third OK find the store
// as the first left it: no change line, the driver type's text each time,
// not the two texts in turn from one OK to the next.
// The demo device's text is the driver type's, so neither road changes it.
TEST_F(TavoUiSheet, RepeatedDeviceSheetOksChangeNothing) {
  const std::string run = "ui sheet --printer 'TAVO Demo' --device --script '" +
                          Script("ok.script", "press ok\n") + "'";
  const auto changes = [](const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
      if (line.rfind("sheet ", 0) != 0 && line.rfind("tab ", 0) != 0 &&
          line.rfind("page ", 0) != 0 && line.rfind("control ", 0) != 0 && line != "result ok")
        lines.push_back(line);
    return lines;
  };
  ToolRun first = OnRootInProcess(run);
  ASSERT_EQ(first.code, 0) << first.err;
  for (const std::string& line : changes(first.out))
    EXPECT_NE(line.rfind("tdmOther ", 0), 0u) << line;
  for (int i = 2; i <= 4; ++i) {
    SCOPED_TRACE("OK number " + std::to_string(i));
    const ToolRun again = OnRootInProcess(run);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(changes(again.out), std::vector<std::string>{});
  }
  EXPECT_EQ(ValueOf(OnRootInProcess("settings show --printer 'TAVO Demo'").out, "tdmOther"),
            "TAVO-DRV-TYPE0");
}

// The device sheet asks the printer at every opening and stores its report
// whether the sheet ends with OK or Cancel; the run prints that report as
// bidi lines apart from the user's changes. A tray's paper chosen on the
// options page lasts until the printer reports another paper in the tray;
// a paper the printer reports too stays. (Once the report and the user's
// choice came as one list, and a Cancel printed nothing of what the
// opening had stored.)
TEST_F(TavoUiSheet, TheOpeningStoresThePrintersReportApartFromTheUsersChanges) {
  const std::string device = root_ + "/c/Windows/System32/spool/drivers/x64/3/bidi-device.ini";
  const std::string tray_paper = "ui sheet --printer 'TAVO Demo' --device --script '" +
                                 std::string(TAVO_SOURCE_DIR) + "/samples/ui/tray-paper.script'";
  const std::string cancel = "ui sheet --printer 'TAVO Demo' --device";
  // The changes a run printed: bidi lines, then the user's after the pages.
  const auto changes = [](const std::string& out) {
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
      if (line.rfind("bidi ", 0) == 0 || line.rfind("tdm", 0) == 0) lines.push_back(line);
    return lines;
  };
  struct Step {
    const char* name;
    std::string run;
    // The device's paper in tray 2 (code 4), as its size code (5 A3, 11 B5).
    const char* tray2 = "5";
    std::vector<std::string> changes;
    const char* last = "result ok";
    const char* stored = "";  // tdmTray2Paper afterwards
  };
  const Step steps[] = {
      {.name = "B5 chosen for tray 2, which holds A3",
       .run = tray_paper,
       .changes = {"tdmTray2Paper 8 13"},
       .stored = "13"},
      {.name = "the next opening, cancelled: the printer's A3 wins",
       .run = cancel,
       .changes = {"bidi tdmTray2Paper 13 8"},
       .last = "result cancel",
       .stored = "8"},
      {.name = "B5 loaded into tray 2: the report gives B5, the user's choice changes nothing",
       .run = tray_paper,
       .tray2 = "11",
       .changes = {"bidi tdmTray2Paper 8 13"},
       .stored = "13"},
      {.name = "the next opening keeps it",
       .run = cancel,
       .tray2 = "11",
       .changes = {},
       .last = "result cancel",
       .stored = "13"},
  };
  // A first opening stores the report of a fresh root.
  ASSERT_EQ(OnRootInProcess(cancel).code, 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    std::string text = tavo_test::ReadWholeFile(device);
    const size_t at = text.find("TrayPaper=");
    ASSERT_NE(at, std::string::npos) << text;
    const size_t end = text.find('\n', at);
    text.replace(at, end - at, std::string("TrayPaper=9,") + step.tray2 + ",23,9,9");
    WriteFile(device, text);
    const ToolRun r = OnRootInProcess(step.run);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(changes(r.out), step.changes) << r.out;
    EXPECT_EQ(Lines(r.out).back(), step.last);
    // What the opening stored comes before the first page.
    const std::vector<std::string> lines = Lines(r.out);
    const auto page = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("page ", 0) == 0; });
    for (auto it = page; it != lines.end(); ++it) EXPECT_NE(it->rfind("bidi ", 0), 0u) << *it;
    EXPECT_EQ(ValueOf(OnRootInProcess("printer show --printer 'TAVO Demo'").out, "tdmTray2Paper"),
              step.stored);
  }
  // The device reports the driver type's identification text: neither the
  // openings nor the OKs moved tdmOther.
  EXPECT_EQ(ValueOf(OnRootInProcess("printer show --printer 'TAVO Demo'").out, "tdmOther"),
            "TAVO-DRV-TYPE0");
}

// A fresh root's first device sheet stores the printer's whole report at
// its opening (the trays, their paper and media, memory, default trays):
// the OK that follows lists the user's one change alone, not the report's
// stores with it.
TEST_F(TavoUiSheet, AFreshRootsFirstOkListsTheUsersChangeAlone) {
  const ToolRun r =
      OnRootInProcess("ui sheet --printer 'TAVO Demo' --device --script '" +
                      std::string(TAVO_SOURCE_DIR) + "/samples/ui/tray-paper.script'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> bidi, user;
  for (const std::string& line : Lines(r.out)) {
    if (line.rfind("bidi ", 0) == 0) bidi.push_back(line);
    if (line.rfind("tdm", 0) == 0) user.push_back(line);
  }
  EXPECT_EQ(user, std::vector<std::string>{"tdmTray2Paper 8 13"}) << r.out;
  for (const char* line :
       {"bidi tdmTray2Paper 0 8", "bidi tdmTrayField1 TDMTRAYFIELD1_OFF TDMTRAYFIELD1_ON",
        "bidi tdmPrinterMemory 0 262144", "bidi tdmCoverDefTray 0 1"})
    EXPECT_NE(std::find(bidi.begin(), bidi.end(), line), bidi.end()) << line << "\n" << r.out;
}

// The document sheet's opening stores the printer's report as the device
// sheet's does, OK or Cancel: on a fresh root each run prints it as bidi
// lines before the first page, and after OK only the user's changes (an
// untouched OK lists none of the report's stores as the user's).
TEST_F(TavoUiSheet, TheDocumentSheetTellsWhatItsOpeningStored) {
  const std::string a3 = std::string(TAVO_SOURCE_DIR) + "/samples/ui/a3-duplex.script";
  struct Case {
    const char* name = "";
    std::string run;
    std::vector<std::string> user = {};  // the change lines after the pages
    const char* last = "";
  };
  const Case cases[] = {
      {.name = "Cancel",
       .run = "ui sheet --printer 'TAVO Demo'",
       .user = {},
       .last = "result cancel"},
      {.name = "OK untouched",
       .run = "ui sheet --printer 'TAVO Demo' --script '" + Script("ok.script", "press ok\n") + "'",
       .user = {},
       .last = "result ok"},
      {.name = "OK with A3, two-sided",
       .run = "ui sheet --printer 'TAVO Demo' --script '" + a3 + "'",
       .user = {"dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3",
                "dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_HORIZONTAL"},
       .last = "result ok"},
      // The sheet that stored a report writes it out at Cancel too: the
      // driver answers OK, with nothing of the user's.
      {.name = "document properties, Cancel",
       .run = "printer docprops --printer 'TAVO Demo' --prompt",
       .user = {},
       .last = "result 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(root_);
    CopyDemoMachine();
    const ToolRun r = OnRootInProcess(c.run);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    const auto page = std::find_if(lines.begin(), lines.end(),
                                   [](const std::string& l) { return l.rfind("page ", 0) == 0; });
    std::vector<std::string> bidi, user;
    for (auto it = lines.begin(); it != lines.end(); ++it) {
      if (it->rfind("bidi ", 0) == 0) {
        EXPECT_LT(it, page) << "after the first page: " << *it;
        bidi.push_back(*it);
      } else if (it->rfind("tdm", 0) == 0 || it->rfind("dm", 0) == 0 || it->rfind("wdm", 0) == 0) {
        user.push_back(*it);
      }
    }
    EXPECT_EQ(bidi.size(), 15u) << r.out;
    for (const char* line : {"bidi tdmTray1Paper 0 9", "bidi tdmTray2Paper 0 8",
                             "bidi tdmPrinterMemory 0 262144", "bidi tdmMPDefTray 0 1"})
      EXPECT_NE(std::find(bidi.begin(), bidi.end(), line), bidi.end()) << line << "\n" << r.out;
    // The user's lines are those asked for (and what they bring along),
    // never a store of the report.
    for (const std::string& line : c.user)
      EXPECT_NE(std::find(user.begin(), user.end(), line), user.end()) << line << "\n" << r.out;
    if (c.user.empty()) {
      EXPECT_EQ(user, std::vector<std::string>{}) << r.out;
    }
    for (const std::string& line : user)
      for (const char* member : {"tdmTray", "tdmPrinterMemory", "tdmCoverDefTray", "tdmMPDefTray"})
        EXPECT_NE(line.rfind(member, 0), 0u) << line;
    EXPECT_EQ(lines.back(), c.last);
    // A second opening finds the report stored and tells nothing.
    EXPECT_EQ(LinesStartingWith(OnRootInProcess(c.run).out, "bidi "), std::vector<std::string>{});
  }
}

// The device sheet of a printer whose preset list was never brought in line
// with its bundle tells the user once (message 7004) and refreshes the list;
// the next open finds the refresh done.
TEST_F(TavoUiSheet, DeviceSheetRefreshesThePresetListOnce) {
  ASSERT_EQ(OnRootInProcess("printer add Office").code, 0);
  const std::string before = OnRootInProcess("presets list --printer Office").out;
  const std::string notice =
      "msgbox \"Office\" information,ok \"The preset list is brought in line with the "
      "printer's installed settings.\" -> ok";
  struct Case {
    const char* name = "";
    std::string script;
    size_t notices = 0;
  };
  const Case cases[] = {
      {.name = "first open", .script = "answer ok\npress ok\n", .notices = 1},
      {.name = "already refreshed", .script = "press ok\n", .notices = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRootInProcess("ui sheet --printer Office --device --script '" +
                                Script("refresh.script", c.script) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(LinesStartingWith(r.out, "msgbox ").size(), c.notices) << r.out;
    if (c.notices != 0) {
      EXPECT_EQ(lines.front(), notice);
    }
    EXPECT_EQ(lines.back(), "result ok");
    const std::vector<std::string> shown =
        Lines(OnRootInProcess("setup show --printer Office").out);
    for (const char* line : {"printer-data PresetRefresh 1", "private-ini PresetRefresh 1"})
      EXPECT_EQ(std::count(shown.begin(), shown.end(), line), 1) << line;
    // The bundle's defaults fit the printer: the list keeps each once.
    EXPECT_EQ(OnRootInProcess("presets list --printer Office").out, before);
  }
}

TEST_F(TavoUiSheet, DocumentPropertiesWithPromptRunTheSheet) {
  struct Case {
    const char* name = "";
    std::string script = "";
    std::string result = "";
  };
  // The demo printer holds bidirectional results: a cancelled sheet still
  // writes them out and the driver answers IDOK, as it does for OK.
  const Case cases[] = {
      {.name = "default Cancel", .result = "result 1"},
      {.name = "OK", .script = "press ok\n", .result = "result 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string script =
        c.script.empty() ? "" : " --script '" + Script("prompt.script", c.script) + "'";
    ToolRun r = OnRootInProcess("printer docprops --printer 'TAVO Demo' --prompt" + script);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "sheet document ").size(), 1u) << r.out;
    EXPECT_EQ(LinesStartingWith(r.out, "result ").back(), c.result) << r.out;
  }
  EXPECT_EQ(OnRootInProcess("printer docprops --printer 'TAVO Demo' --script x").code, 2);
}

TEST_F(TavoUiSheet, DeviceSheetShowsTheAssignedPluginsPage) {
  const std::string dir = root_ + "/c/Windows/System32/spool/drivers/x64/3/";
  std::ofstream(dir + "TAVOPLUG.ini") << "[NerimUI]\nCount=1\nPluginID0=org.tavo-project.nerimui\n"
                                         "[org.tavo-project.nerimui]\nInstallPath=NERIMUI.DLL\n";
  const std::string script = std::string(TAVO_SOURCE_DIR) + "/samples/ui/plugin-page.script";
  const std::string sheet = "ui sheet --printer 'TAVO Demo' --device --script '" + script + "'";
  // Registered, not assigned: no page of the plug-in.
  ToolRun before = OnRootInProcess(sheet);
  EXPECT_NE(before.code, 0);
  EXPECT_EQ(before.out.find("Plug-in stand-in"), std::string::npos) << before.out;

  ToolRun assign = OnRootInProcess("plugins assign --printer 'TAVO Demo' org.tavo-project.nerimui");
  ASSERT_EQ(assign.code, 0) << assign.err;
  EXPECT_EQ(assign.out.substr(0, assign.out.find("copy-guard")),
            "nerimui-assigned 1\nnerimui-path " +
                std::string("C:\\Windows\\System32\\spool\\drivers\\x64\\3\\NERIMUI.DLL\n"));
  // Twice is once; another id beside it.
  ASSERT_EQ(OnRootInProcess("plugins assign --printer 'TAVO Demo' org.tavo-project.nerimui").code,
            0);
  ASSERT_EQ(OnRootInProcess("plugins assign --printer 'TAVO Demo' com.example.other").code, 0);

  const std::string pictures = Scratch("plugin-png");
  std::filesystem::create_directories(pictures);
  ToolRun r = OnRootInProcess(sheet + " --png '" + pictures + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("page 7100 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"Plug-in stand-in\""), std::string::npos) << r.out;
  EXPECT_TRUE(std::filesystem::exists(pictures + "/page-7100.png"));
  const std::string log = tavo_test::ReadWholeFile(dir + "nerimui.log");
  EXPECT_NE(log.find("record size 40 printer TAVO Demo may-change 1 colour "), std::string::npos)
      << log;
  // The sheet gone, the plug-in was released.
  EXPECT_NE(log.find("destroy\ndispose\n"), std::string::npos) << log;

  ToolRun unassign =
      OnRootInProcess("plugins unassign --printer 'TAVO Demo' org.tavo-project.nerimui");
  ASSERT_EQ(unassign.code, 0) << unassign.err;
  EXPECT_EQ(unassign.out.substr(0, unassign.out.find('\n')), "nerimui-assigned 0");
  EXPECT_EQ(OnRootInProcess(sheet).out.find("Plug-in stand-in"), std::string::npos);
}

// The chapter dialog reached from the document sheet: the Basic page's
// "Covers..." opens the overview, its "Chapters..." the chapter dialog,
// whose Add merges the typed pages with the chosen kind and print choice
// through the description's command; the sheet's OK saves the list. Cancel
// of the chapter dialog takes its Add back; a refused list shows its
// message and adds nothing. The sample also chooses the cover's tray in the
// cover dialog and the chapters' tray (tray 2, value 3) in the chapter
// dialog's tray combo.
// The settings summary dialog builds its list through the summary row when
// it paints.
TEST_F(TavoUiSheet, TheStatusDialogShowsTheSummary) {
  const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' 1020 --script '" +
                                    Script("cancel.script", "press cancel\n") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> list = LinesStartingWith(r.out, "control 2248 ");
  ASSERT_EQ(list.size(), 1u) << r.out;
  EXPECT_NE(list[0].find("\"Resolution: 600 dpi\\x0D\\n"), std::string::npos) << list[0];
  EXPECT_EQ(LinesStartingWith(r.out, "closed "),
            std::vector<std::string>{"closed 1020 TVX_IDD_DIALOG_STATUS cancel"});
}

// Every line of the preset maintenance summary (1007) and of the quality
// status (1020) reads "Label: value" with a value a user can read: a word,
// or a number with its unit, never nothing and never a bare code, on the
// defaults and with the switches on whose rows show their details. Rows
// still unread are listed with why; a row mended must leave its list.
TEST_F(TavoUiSheet, TheSummariesGiveEveryValueAsWords) {
  struct Case {
    const char* name;
    int dialog;
    std::string settings;  // set before the dialog opens, or none
    std::vector<std::string> unread;
    std::vector<std::string> shown = {};  // lines the summary must hold
  };
  // Print speed has no values described. The switches of functions this
  // printer lacks read as the switches they are ("Sorting: Off", not their
  // numbers: "Sorting: 0").
  const std::vector<std::string> lacking = {"Print speed: "};
  const std::vector<Case> cases = {
      {"defaults", 1007, "", lacking, {"Sorting: Off", "Master cut: Off"}},
      {"switches on",
       1007,
       "tdmFuncSelectScale=1 tdmScaleType=TDMSCALETYPE_2 tdmFuncSelectNup=1 "
       "tdmFuncSelectMargin=1 tdmHFFuncSelectDate=1 tdmHFFuncSelectPage=1 "
       "tdmHFFuncSelectString=1 tdmFuncSelectPanelPriority=1",
       {},
       {"Master cut: Off"}},
      // A scale reads in percent, not as a bare 150.
      {"scale by percentage",
       1007,
       "tdmFuncSelectScale=1 tdmScaleType=TDMSCALETYPE_1 tdmScaleH=150",
       lacking,
       {"Scaling: Percentage", "  Ratio: 150 %"}},
      // The binding margin's edges follow the direction, and its lengths
      // name the display unit (inches on the demo's US settings).
      {"shift and places",
       1007,
       "tdmFuncSelectNup=1 tdmNUPType=TDMNUPTYPE_33 tdmNUPPOSTKind=TDMNUPPOSTKIND_2 tdmNUPLine=1 "
       "tdmFuncSelectMargin=1 tdmShiftDir=TDMSHIFTDIR_RIGHTBOTTOM tdmHFFuncSelectPage=1 "
       "tdmHFPagePosi=TDMHFPAGEPOSI_5 tdmHFPageForm=TDMHFPAGEFORM_4",
       lacking,
       {"N-up: 4 pages per sheet", "  Borders: On", "    Position: Bottom right",
        "    Format: Page 1 of N", "  Direction: Right and bottom", "  Right margin: 0.00 inch",
        "  Bottom margin: 0.00 inch"}},
      // The text stamp's name is a number node's value; its size, angle
      // and density read with their units, while its font style, effect,
      // colour, position, tiling, opacity and page have no nodes on the demo.
      {"watermark on",
       1007,
       "tdmFuncSelectWaterMark=1",
       {"  Name: 0", "  Style: ", "  Effect: ", "  Colour: ", "  Position: ", "  Tiled: ",
        "  Opaque: ", "  First page only: ", "Print speed: "},
       {"Watermark: On", "  Text: CONFIDENTIAL", "  Font: Arial", "  Size: 72 pt", "  Angle: 45°",
        "  Density: 50 %"}},
      // Pure black text is the print type's, which this printer lacks.
      {"quality defaults",
       1020,
       "",
       {},
       {"Pure black text: Off", "Edge smoothing: Off", "Image printing: Off",
        "Colour processing: Standard", "Text as bitmap: Off", "  Dithering: Automatic"}},
      {"quality changed",
       1020,
       "tdmResBorder=1 tdmImagePrint=1 tdmColorProcess=TDMCOLORPROCESS_HALFTONE "
       "tdmDitherType=TDMDITHERTYPE_PHOTO tdmBrightness=12",
       {},
       {"Edge smoothing: On", "Image printing: On", "Colour processing: Halftone",
        "  Dithering: Photo", "  Brightness: 12"}},
  };
  // Brightness and contrast are levels of -50 to 50, numbers with no unit.
  const std::vector<std::string> levels = {"  Brightness", "  Contrast"};
  const std::string line_break = "\\x0D\\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string devmode;
    if (!c.settings.empty()) {
      const std::string file = Scratch(std::string("summary-") + c.name + ".dm");
      const ToolRun set =
          OnRootInProcess("settings set --printer 'TAVO Demo' -o '" + file + "' " + c.settings);
      ASSERT_EQ(set.code, 0) << set.err;
      devmode = " --devmode '" + file + "'";
    }
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo'" + devmode + " " +
                                      std::to_string(c.dialog) + " --script '" +
                                      Script("cancel.script", "press cancel\n") + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string control = c.dialog == 1007 ? "control 2148 " : "control 2248 ";
    const std::vector<std::string> list = LinesStartingWith(r.out, control);
    ASSERT_EQ(list.size(), 1u) << r.out;
    const size_t open = list[0].find('"');
    ASSERT_NE(open, std::string::npos) << list[0];
    std::string text = list[0].substr(open + 1);
    ASSERT_FALSE(text.empty());
    ASSERT_EQ(text.back(), '"');
    text.pop_back();
    size_t lines = 0;
    std::vector<std::string> left;
    std::vector<std::string> missing = c.shown;
    for (size_t at = 0; at <= text.size();) {
      size_t end = text.find(line_break, at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      at = end + line_break.size();
      if (line.empty()) continue;
      ++lines;
      SCOPED_TRACE(line);
      std::erase(missing, line);
      if (left.size() < c.unread.size() && line == c.unread[left.size()]) {
        left.push_back(line);
        continue;
      }
      EXPECT_EQ(line.find("is not string-ID"), std::string::npos);
      const size_t colon = line.find(": ");
      if (colon == std::string::npos) {
        // A heading of its block ("Stamps in the margins", "By object").
        EXPECT_NE(line.find_first_not_of(' '), std::string::npos);
        continue;
      }
      const std::string value = line.substr(colon + 2);
      EXPECT_FALSE(value.empty());
      if (std::find(levels.begin(), levels.end(), line.substr(0, colon)) != levels.end()) continue;
      EXPECT_NE(value.find_first_not_of("0123456789-.,"), std::string::npos) << "a bare number";
    }
    EXPECT_GE(lines, 15u) << text;
    EXPECT_EQ(left, c.unread) << "a listed row now reads well: drop it from the list";
    EXPECT_TRUE(missing.empty()) << testing::PrintToString(missing) << "\n" << text;
  }
}

// The version dialog's list names the driver's version (the description's
// FileVersion, under its own name), which the description does not
// describe; the device's versions, unknown here, leave blank lines.
TEST_F(TavoUiSheet, TheVersionDialogShowsTheDriversVersion) {
  const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' 4027 --script '" +
                                    Script("cancel.script", "key escape\n") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  const auto list = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("control 3086 ", 0) == 0;
  });
  ASSERT_NE(list, lines.end()) << r.out;
  EXPECT_NE(list->find("\\x0D\\nDescription version: 7.70\\x0D\\n"), std::string::npos) << *list;
  EXPECT_NE(list->find("----------------\\x0D\\n\\x0D\\n\\x0D\\n\\x0D\\n\""), std::string::npos)
      << *list;
}

TEST_F(TavoUiSheet, TheChapterDialogAddsPagesFromTheSheet) {
  const std::string open = "page 1002\npress 2072\npress 2895\n";
  const std::vector<std::string> opened = {"opened 1042 TVX_IDD_CVRMARK",
                                           "opened 1044 TVX_IDD_DIALOG_CHAPTER"};
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = opened;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  struct Case {
    const char* name = "";
    std::string script = "";
    std::vector<std::string> lines = {};     // opened, closed, msgbox
    std::vector<std::string> chapters = {};  // chapters list without the tray column
    std::vector<std::string> trays = {};     // the tray column, when the script chose it
    std::vector<std::string> changed = {};   // setting lines the sheet prints
  };
  const Case cases[] = {
      {.name = "the sample",
       .script = tavo_test::ReadWholeFile(std::string(TAVO_SOURCE_DIR) +
                                          "/samples/ui/chapters-sheet.script"),
       .lines = {"opened 1042 TVX_IDD_CVRMARK", "opened 1030 TVX_IDD_DIALOG_COVER",
                 "closed 1030 TVX_IDD_DIALOG_COVER ok", "opened 1044 TVX_IDD_DIALOG_CHAPTER",
                 "closed 1044 TVX_IDD_DIALOG_CHAPTER ok", "closed 1042 TVX_IDD_CVRMARK ok"},
       .chapters = {"count 4 max 16 tray-max 3", "0\t1\t0\t1\t-", "1\t3\t0\t1\t-", "2\t4\t0\t1\t-",
                    "3\t5\t0\t1\t-"},
       .trays = {"3", "3", "3", "3"},
       .changed = {"tdmCoverInputTray 1 2"}},
      {.name = "a page range, then Cancel",
       .script = open + "select 2998 \"Page range\"\ntype 2776 \"7-9\"\npress 2989\n"
                        "press cancel\npress ok\npress ok\n",
       .lines =
           with({"closed 1044 TVX_IDD_DIALOG_CHAPTER cancel", "closed 1042 TVX_IDD_CVRMARK ok"}),
       .chapters = {"count 0 max 16 tray-max 3"}},
      {.name = "a page range",
       .script = open + "select 2998 \"Page range\"\nselect 3011 \"Do not print\"\n"
                        "type 2776 \"7-9\"\npress 2989\npress ok\npress ok\npress ok\n",
       .lines = with({"closed 1044 TVX_IDD_DIALOG_CHAPTER ok", "closed 1042 TVX_IDD_CVRMARK ok"}),
       .chapters = {"count 1 max 16 tray-max 3", "0\t7\t3\t0\t7-9"}},
      {.name = "a bad character: the message, nothing added",
       .script = open + "type 2776 \"3;4\"\npress 2989\nanswer ok\npress ok\npress ok\npress ok\n",
       .lines = with({"msgbox \"TAVO Demo\" warning,ok \"The page list may hold only digits, ',' "
                      "and '-'.\" -> ok",
                      "closed 1044 TVX_IDD_DIALOG_CHAPTER ok", "closed 1042 TVX_IDD_CVRMARK ok"}),
       .chapters = {"count 0 max 16 tray-max 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(OnRootInProcess("chapters clear --printer 'TAVO Demo'").code, 0);
    const ToolRun r = OnRootInProcess("ui sheet --raw --printer 'TAVO Demo' --script '" +
                                      Script("chapters.script", c.script) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    for (const std::string& line : Lines(r.out)) {
      for (const char* start : {"opened ", "closed ", "msgbox "})
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    }
    EXPECT_EQ(lines, c.lines) << r.out;
    EXPECT_EQ(Lines(r.out).back(), "result ok");
    // The entries without their tray: the working tray the dialog takes
    // is the one the printer's earlier runs left.
    for (const std::string& line : c.changed) {
      const std::vector<std::string> all = Lines(r.out);
      EXPECT_NE(std::find(all.begin(), all.end(), line), all.end()) << line;
    }
    std::vector<std::string> chapters, trays;
    for (const std::string& line :
         Lines(OnRootInProcess("chapters list --printer 'TAVO Demo'").out)) {
      std::vector<std::string> fields;
      for (size_t at = 0, tab = 0; tab != std::string::npos; at = tab + 1) {
        tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
      }
      if (fields.size() == 6) {
        trays.push_back(fields[3]);
        fields.erase(fields.begin() + 3);
      }
      std::string joined;
      for (const std::string& f : fields) joined += (joined.empty() ? "" : "\t") + f;
      chapters.push_back(joined);
    }
    EXPECT_EQ(chapters, c.chapters);
    if (!c.trays.empty()) {
      EXPECT_EQ(trays, c.trays);
    }
  }
}

}  // namespace
}  // namespace tavo_cli_test

namespace tavo_cli_test {
namespace {

// The options page's tray list view lists the demo's trays by their tray
// option codes (the large-capacity tray, whose unit is not installed, left
// out); the sample chooses tray 2 and B5 (paper code 13), which the printer
// keeps; a tray left alone keeps its paper.
TEST_F(TavoUiSheet, TheTraySampleGivesTheChosenTrayItsPaper) {
  const ToolRun r =
      OnRootInProcess("ui sheet --printer 'TAVO Demo' --device --script '" +
                      std::string(TAVO_SOURCE_DIR) + "/samples/ui/tray-paper.script'");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> list = LinesStartingWith(r.out, "control 2166 ");
  ASSERT_FALSE(list.empty()) << r.out;
  EXPECT_NE(list.front().find("listview"), std::string::npos) << list.front();
  EXPECT_NE(list.front().find("of=5 \"Tray 1\""), std::string::npos) << list.front();
  EXPECT_EQ(Lines(r.out).back(), "result ok");
  const std::string shown = OnRootInProcess("printer show --printer 'TAVO Demo'").out;
  EXPECT_EQ(ValueOf(shown, "tdmTray2Paper"), "13");
  EXPECT_EQ(ValueOf(shown, "tdmTray1Paper"), "9");
  EXPECT_EQ(ValueOf(shown, "tdmTrayField25"), "0") << "the large-capacity tray is not installed";
}

// The entry dialog's "Unit..." button opens the unit dialog, whose OK
// applies the display unit the printer shows (inches) as the unit last
// applied.
TEST_F(TavoUiSheet, TheEntryDialogsUnitButtonOpensTheUnitDialog) {
  const ToolRun r =
      OnRootInProcess("ui dialog --printer 'TAVO Demo' 1041 --script '" +
                      Script("unit.script", "press 2696\npress ok\npress ok\n") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "closed 1013"),
            std::vector<std::string>{"closed 1013 TVX_IDD_DIALOG_UNIT ok"})
      << r.out;
  EXPECT_EQ(LinesStartingWith(r.out, "wdmDspUnit"), std::vector<std::string>{"wdmDspUnit 0 1"});
}

// Each side of a saved custom size shows in the field of the display unit:
// the demo shows inches, so the inch fields show and the millimetre and
// third fields hide (spins with their fields); a devmode in millimetres
// shows the millimetre fields. A size typed in inches reads back in the
// inch fields.
TEST_F(TavoUiSheet, TheSavedSizeFieldsOfTheDisplayUnitShow) {
  const std::string metric = Scratch("metric.dm");
  ASSERT_EQ(
      OnRootInProcess("ui change --printer 'TAVO Demo' -o '" + metric + "' tdmDspUnit=0").code, 0);
  struct Case {
    const char* name = "";
    std::string devmode{};
    int page = 0;
    std::string script{};
    std::vector<int> shown{}, hidden{};
    std::vector<std::string> values{};
  };
  const Case cases[] = {
      {.name = "saved sizes, inches",
       .page = 1017,
       .script = "select 2364 #3\ntype 2394 \"\\b\\b\\b\\b8.27\"\n"
                 "type 2392 \"\\b\\b\\b\\b\\b11.69\"\nshow 2394 2392\npress cancel\n",
       .shown = {2392, 2393, 2394, 2395},
       .hidden = {2220, 2221, 2224, 2225, 2398, 2399, 2400, 2401},
       .values = {"8.27", "11.69"}},
      {.name = "saved sizes, millimetres",
       .devmode = metric,
       .page = 1017,
       .script = "press cancel\n",
       .shown = {2220, 2221, 2224, 2225},
       .hidden = {2392, 2393, 2394, 2395, 2398, 2399, 2400, 2401}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string devmode = c.devmode.empty() ? "" : " --devmode '" + c.devmode + "'";
    const ToolRun r =
        OnRootInProcess("ui dialog --printer 'TAVO Demo'" + devmode + " " + std::to_string(c.page) +
                        " --script '" + Script("size.script", c.script) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    for (int id : c.shown) EXPECT_EQ(ControlState(r.out, id), "shown") << id;
    for (int id : c.hidden) EXPECT_EQ(ControlState(r.out, id), "hidden") << id;
    if (!c.values.empty()) {
      const std::vector<std::string> width = LinesStartingWith(r.out, "control 2394 ");
      const std::vector<std::string> length = LinesStartingWith(r.out, "control 2392 ");
      ASSERT_EQ(width.size(), 2u);
      ASSERT_EQ(length.size(), 2u);
      EXPECT_NE(width.back().find(" \"" + c.values[0] + "\""), std::string::npos) << width.back();
      EXPECT_NE(length.back().find(" \"" + c.values[1] + "\""), std::string::npos) << length.back();
    }
  }
}

// A side typed outside the range of its slot's tray is brought to the
// nearest limit as the field is left, and the dialog says so before it may
// close: an OK pressed from that field shows the message and the side as it
// will be stored, and only the next OK closes. (The OK once closed at once,
// storing a side the dialog never showed.) Sides inside the range close at
// the first OK.
TEST_F(TavoUiSheet, AClampedSideIsShownBeforeTheSizeDialogCloses) {
  const std::string message =
      "msgbox \"TAVO Demo\" warning,ok \"The side is outside the range the printer can take "
      "for this tray: it is set to the nearest size the printer takes.\" -> ok";
  struct Case {
    const char* name = "";
    std::string script;
    std::vector<std::string> lines;  // message box, length field and closing lines, in order
    const char* length = "";         // wdmFreeSizeLength stored, dots
  };
  const Case cases[] = {
      {.name = "length above tray 4's range, OK from the field",
       .script = "select 2364 #3\ntype 2392 \"\\b\\b\\b\\b\\b99.00\"\npress ok\nanswer ok\n"
                 "show 2392\npress ok\n",
       .lines = {message,
                 "control 2392 edit TVX_IDC_FREESIZE_EDIT_LENGTH_INCH shown,enabled,focus "
                 "\"17.00\"",
                 "closed 1017 TVX_IDD_DIALOG_FREESIZE ok"},
       .length = "20400"},
      {.name = "length below, left for the width field",
       .script = "select 2364 #3\ntype 2392 \"\\b\\b\\b\\b\\b1.00\"\nclick 2394\n"
                 "answer ok\nshow 2392\npress ok\n",
       .lines = {message,
                 "control 2392 edit TVX_IDC_FREESIZE_EDIT_LENGTH_INCH shown,enabled,focus "
                 "\"5.83\"",
                 "closed 1017 TVX_IDD_DIALOG_FREESIZE ok"},
       .length = "6996"},
      {.name = "inside the range",
       .script = "select 2364 #3\ntype 2392 \"\\b\\b\\b\\b\\b11.00\"\npress ok\n",
       .lines = {"closed 1017 TVX_IDD_DIALOG_FREESIZE ok"},
       .length = "13200"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo' 1017 --script '" +
                                      Script("side.script", c.script) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines;
    for (const std::string& line : Lines(r.out))
      if (line.rfind("msgbox ", 0) == 0 || line.rfind("closed ", 0) == 0 ||
          line.rfind("control 2392 ", 0) == 0)
        lines.push_back(line);
    // The first length line is the dialog's as it opened.
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());
    EXPECT_EQ(lines, c.lines) << r.out;
    const std::vector<std::string> stored = LinesStartingWith(r.out, "wdmFreeSizeLength ");
    ASSERT_EQ(stored.size(), 1u) << r.out;
    EXPECT_EQ(stored[0].substr(stored[0].rfind(' ') + 1), c.length);
  }
}

// A scale typed outside 25-400 % is illegal: leaving the field shows the
// printer's message for it and brings the scale to the nearest limit, which
// the field and the written devmode then hold: a scale of 999 and OK write
// no 999 into the devmode without a word.
TEST_F(TavoUiSheet, AnIllegalScaleIsToldAndBroughtIntoRange) {
  const std::string message =
      "msgbox \"TAVO Demo\" warning,ok \"The scale must be from 25 % to 400 %.\" -> ok";
  struct Case {
    const char* typed = "";
    std::string script_end;          // after the typing
    std::vector<std::string> boxes;  // message boxes
    const char* shown = "";          // the field after it was left
    const char* change = "";         // the written devmode's tdmScaleH line
  };
  const Case cases[] = {
      {"999",
       "click 2029\nanswer ok\nshow 2015\npress ok\n",
       {message},
       "400 %",
       "tdmScaleH 100 400"},
      {"10", "click 2029\nanswer ok\nshow 2015\npress ok\n", {message}, "25 %", "tdmScaleH 100 25"},
      {"-5", "click 2029\nanswer ok\nshow 2015\npress ok\n", {message}, "25 %", "tdmScaleH 100 25"},
      // OK pressed from the field: the message comes before the sheet ends.
      {"999", "press ok\nanswer ok\n", {message}, "", "tdmScaleH 100 400"},
      {"150", "click 2029\nshow 2015\npress ok\n", {}, "150", "tdmScaleH 100 150"},
  };
  const std::string out = Scratch("scale.dm");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + ": " + c.script_end);
    const std::string script =
        std::string("type 2015 \"\\b\\b\\b\\b\\b\\b") + c.typed + "\"\n" + c.script_end;
    const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' -o '" + out + "' --script '" +
                                      Script("scale.script", script) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.out, "msgbox "), c.boxes);
    const std::vector<std::string> field = LinesStartingWith(r.out, "control 2015 ");
    ASSERT_FALSE(field.empty());
    EXPECT_NE(field.front().find("\"100 %\""), std::string::npos) << "in percent as it opens";
    if (*c.shown != 0) {
      EXPECT_NE(field.back().find(std::string(" \"") + c.shown + "\""), std::string::npos)
          << field.back();
    }
    EXPECT_EQ(LinesStartingWith(r.out, "tdmScaleH "), std::vector<std::string>{c.change});
    EXPECT_EQ(Lines(r.out).back(), "result ok");
  }
}

// OK on the text stamp dialog with a size, angle or density outside the
// range the description gives it names that range, puts the focus on the
// field and keeps the dialog open; nothing is stored until the value is in
// range (a density of 500 is not stored).
TEST_F(TavoUiSheet, TheStampDialogRefusesAValueOutsideItsRange) {
  const auto box = [](const char* range) {
    return std::string("msgbox \"TAVO Demo\" warning,ok \"Enter a number from ") + range +
           ".\" -> ok";
  };
  const std::string script =
      "page 1003\npress 2091\npress ok\ntype 2310 \"Big\"\ntype 2312 \"BIG\"\n"
      "type 2577 \"\\b\\b\\b\\b\\b\\b500\"\npress ok\nanswer ok\nshow 2577\n"
      "type 2577 \"\\b\\b\\b\\b\\b\\b50\"\ntype 2583 \"\\b\\b\\b\\b\\b\\b777\"\n"
      "press ok\nanswer ok\ntype 2580 \"\\b\\b\\b\\b\\b\\b5\"\n"
      "type 2583 \"\\b\\b\\b\\b\\b\\b45\"\npress ok\nanswer ok\n"
      "type 2580 \"\\b\\b\\b\\b\\b\\b999\"\npress ok\npress ok\n";
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script '" +
                                    Script("stamp.script", script) + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "msgbox "),
            (std::vector<std::string>{box("0 to 100"), box("0 to 359"), box("6 to 999")}));
  const std::vector<std::string> density = LinesStartingWith(r.out, "control 2577 ");
  ASSERT_FALSE(density.empty());
  EXPECT_NE(density.back().find("shown,enabled,focus \"500\""), std::string::npos)
      << density.back();
  EXPECT_EQ(LinesStartingWith(r.out, "closed 1022 "),
            std::vector<std::string>{"closed 1022 TVX_IDD_DIALOG_STAMP_CHAR ok"});
  const std::string ini = tavo_test::ReadWholeFile(root_ + "/c/_tavo/ZO3VE170.ini");
  const size_t at = ini.find("[Stamp2us]");
  ASSERT_NE(at, std::string::npos);
  const std::string stamp = ini.substr(at);
  for (const char* line : {"wdmWmDensity=50\r\n", "wdmWmAngle=45\r\n", "wdmWmFontPoint=999\r\n"})
    EXPECT_NE(stamp.find(line), std::string::npos) << line << stamp;
}

// The entry dialog shows each side in its own field too: the first length
// and width edits in millimetres, the second in inches, the third never
// (spins with their edits). A tray chosen from the description's trays and
// a side typed in the shown unit reach the devmode in 1200-dpi dots.
TEST_F(TavoUiSheet, TheEntryDialogsFieldsOfTheDisplayUnitShow) {
  const std::string metric = Scratch("metric.dm");
  ASSERT_EQ(
      OnRootInProcess("ui change --printer 'TAVO Demo' -o '" + metric + "' tdmDspUnit=0").code, 0);
  struct Case {
    const char* name = "";
    std::string devmode{};
    int width = 0, length = 0;
    std::string typed_width{}, typed_length{};
    std::vector<int> shown{}, hidden{};
    std::vector<std::pair<std::string, std::string>> stored{};  // setting, its new value
  };
  const Case cases[] = {
      {.name = "inches",
       .width = 2690,
       .length = 2683,
       .typed_width = "8.27",
       .typed_length = "11.69",
       .shown = {2683, 2686, 2690, 2693},
       .hidden = {2682, 2685, 2684, 2687, 2689, 2692, 2691, 2694},
       .stored = {{"tdmPrintFreeSizeWidth", "9924"},
                  {"tdmPrintFreeSizeLength", "14028"},
                  {"tdmPrintFreeSizeTray", "TDMPRINTFREESIZETRAY_TRAY1"}}},
      {.name = "millimetres",
       .devmode = metric,
       .width = 2689,
       .length = 2682,
       .typed_width = "210.0",
       .typed_length = "297.0",
       .shown = {2682, 2685, 2689, 2692},
       .hidden = {2683, 2686, 2684, 2687, 2690, 2693, 2691, 2694},
       .stored = {{"tdmPrintFreeSizeWidth", "9920"},
                  {"tdmPrintFreeSizeLength", "14030"},
                  {"tdmPrintFreeSizeTray", "TDMPRINTFREESIZETRAY_TRAY1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string devmode = c.devmode.empty() ? "" : " --devmode '" + c.devmode + "'";
    const std::string w = std::to_string(c.width), l = std::to_string(c.length);
    const std::string script = "select 2697 #0\ntype " + w + " \"\\b\\b\\b\\b\\b" + c.typed_width +
                               "\"\ntype " + l + " \"\\b\\b\\b\\b\\b" + c.typed_length +
                               "\"\nshow " + w + " " + l + "\npress ok\n";
    const ToolRun r = OnRootInProcess("ui dialog --printer 'TAVO Demo'" + devmode +
                                      " 1041 --script '" + Script("entry.script", script) + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    for (int id : c.shown) EXPECT_EQ(ControlState(r.out, id), "shown") << id;
    for (int id : c.hidden) EXPECT_EQ(ControlState(r.out, id), "hidden") << id;
    const std::vector<std::string> tray = LinesStartingWith(r.out, "control 2697 ");
    ASSERT_FALSE(tray.empty());
    EXPECT_NE(tray.front().find("of=5 \"Bypass tray\""), std::string::npos) << tray.front();
    const std::vector<std::string> width = LinesStartingWith(r.out, "control " + w + " ");
    const std::vector<std::string> length = LinesStartingWith(r.out, "control " + l + " ");
    ASSERT_EQ(width.size(), 2u);
    ASSERT_EQ(length.size(), 2u);
    EXPECT_NE(width.back().find(" \"" + c.typed_width + "\""), std::string::npos) << width.back();
    EXPECT_NE(length.back().find(" \"" + c.typed_length + "\""), std::string::npos)
        << length.back();
    for (const auto& [setting, value] : c.stored) {
      const std::vector<std::string> lines = LinesStartingWith(r.out, setting + " ");
      ASSERT_EQ(lines.size(), 1u) << setting << "\n" << r.out;
      EXPECT_EQ(lines.front().substr(lines.front().rfind(' ') + 1), value) << lines.front();
    }
  }
}

}  // namespace
}  // namespace tavo_cli_test
