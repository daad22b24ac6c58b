// `tavo ui template`: a dialog template run under an input script, with the
// lines of the run, its events and its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/user/resource_source.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// Dialog 1001 is the preset page of the dialog table: its controls 2001 and
// 2003 have identifier names there.
constexpr char kSource[] = R"(DIALOG 1001 200 100 "Presets" WS_POPUP|WS_CAPTION FONT "Tahoma" 8
CONTROL 2001 STATIC "Icons" 5 5 60 8
CONTROL 2003 BUTTON "Change" 5 20 60 14 WS_TABSTOP
CONTROL 50 BUTTON "Keep" 5 40 60 10 BS_AUTOCHECKBOX|WS_TABSTOP
CONTROL 1 BUTTON "OK" 10 80 50 14 BS_DEFPUSHBUTTON|WS_TABSTOP
CONTROL 2 BUTTON "Cancel" 70 80 50 14 WS_TABSTOP
END
)";

class TavoUi : public TavoCli {
 protected:
  void SetUp() override {
    TavoCli::SetUp();
    source_ = Scratch("dialogs.txt");
    WriteFile(source_, kSource);
  }
  ToolRun Ui(const std::string& script, const std::string& extra = "") {
    const std::string path = Scratch("script.txt");
    WriteFile(path, script);
    return Tavo("ui template " + source_ + " 1001 --script " + path + extra);
  }
  std::string source_;
};

TEST_F(TavoUi, PrintsTheDialogItsChangesAndTheResult) {
  const ToolRun r = Ui("check 50 on\nshow TVX_IDC_PRESET_BUTTON_CHANGE 50\npress ok\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "dialog 1001 TVX_IDD_PRESET \"Presets\"\n"
            "control 2001 static TVX_IDC_PRESET_ICONLIST shown,enabled \"Icons\"\n"
            "control 2003 button TVX_IDC_PRESET_BUTTON_CHANGE shown,enabled,focus \"Change\"\n"
            "control 50 checkbox - shown,enabled unchecked \"Keep\"\n"
            "control 1 button IDOKBUTTON shown,enabled \"OK\"\n"
            "control 2 button IDCANCELBUTTON shown,enabled \"Cancel\"\n"
            "dialog 1001 TVX_IDD_PRESET \"Presets\"\n"
            "control 2003 button TVX_IDC_PRESET_BUTTON_CHANGE shown,enabled \"Change\"\n"
            "control 50 checkbox - shown,enabled,focus checked \"Keep\"\n"
            "result ok\n");
}

// A compiled resource file runs as its source does, and a run repeats
// exactly, timers and all.
TEST_F(TavoUi, ACompiledFileRunsAsItsSourceAndRunsRepeat) {
  platform::res::ResourceWriter writer;
  std::string error;
  ASSERT_TRUE(platform::user::CompileResourceSource(kSource, "src", &writer, &error)) << error;
  const auto bytes = writer.Build();
  ASSERT_TRUE(bytes);
  const std::string res = Scratch("dialogs.res");
  WriteFile(res, std::string(bytes->begin(), bytes->end()));
  const std::string script = Scratch("script.txt");
  WriteFile(script, "wait 1500\nclick 50\nshow 50\nkey tab shift\nkey space\nkey escape\n");
  const ToolRun from_source = Tavo("ui template " + source_ + " 1001 --trace --script " + script);
  const ToolRun from_file = Tavo("ui template " + res + " 1001 --trace --script " + script);
  const ToolRun again = Tavo("ui template " + res + " 1001 --trace --script " + script);
  ASSERT_EQ(from_source.code, 0) << from_source.err;
  EXPECT_EQ(from_file.out, from_source.out);
  EXPECT_EQ(again.out, from_file.out);
  EXPECT_NE(again.out.find("msg 1001 WM_COMMAND id=2003 code=BN_CLICKED\n"), std::string::npos)
      << "Space pressed the focused Change button";
  EXPECT_EQ(Lines(again.out).back(), "result cancel");
}

TEST_F(TavoUi, WithoutAScriptTheDialogIsShownAndEscaped) {
  const ToolRun r = Tavo("ui template " + source_ + " 1001");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).size(), 7u);
  EXPECT_EQ(Lines(r.out).back(), "result cancel");
}

TEST_F(TavoUi, TraceShowsTheDialogsMessages) {
  const ToolRun r = Ui("key tab\nkey enter\n", " --trace");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  auto has = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(has("msg 1001 WM_INITDIALOG wparam=0x10014 lparam=0x0")) << r.out;
  EXPECT_TRUE(has("msg 50 WM_KEYDOWN wparam=0xd lparam=0x1")) << r.out;
  EXPECT_TRUE(has("msg 1001 WM_COMMAND id=1 code=BN_CLICKED")) << r.out;
  EXPECT_EQ(lines.back(), "result ok");
  // The command's own reading of the windows is not the dialog's.
  EXPECT_FALSE(has("msg 1001 WM_GETTEXTLENGTH wparam=0x0 lparam=0x0")) << r.out;
}

TEST_F(TavoUi, BadInputIsOneLineAndNothingRuns) {
  WriteFile(Scratch("bad.txt"),
            "DIALOG 5 10 10 \"x\"\nCONTROL 1 BUTTON \"a\" 0 0 1 1 WS_NOPE\nEND\n");
  ExpectRefused(Tavo("ui template " + Scratch("bad.txt") + " 5"),
                Scratch("bad.txt") + ":2: unknown style 'WS_NOPE'", 1);
  WriteFile(Scratch("damaged.res"), "TVRES\x1A\r\n but no more");
  ExpectRefused(Tavo("ui template " + Scratch("damaged.res") + " 5"), "not a resource file", 1);
  ExpectRefused(Tavo("ui template " + Scratch("none.txt") + " 5"), "none.txt", 1);
  ExpectRefused(Tavo("ui template " + source_ + " 77"), "no dialog template 77", 1);
  WriteFile(Scratch("s.txt"), "show\nfly 3\n");
  ExpectRefused(Tavo("ui template " + source_ + " 1001 --script " + Scratch("s.txt")),
                Scratch("s.txt") + ":2: unknown step 'fly'", 1);
  // Usage: an id that is no number, an option not known.
  ExpectRefused(Tavo("ui template " + source_ + " abc"), "ID must be a dialog id", 2);
  ExpectRefused(Tavo("ui template " + source_ + " 1001 --jpeg x.jpg"), "unknown option --jpeg", 2);
}

TEST_F(TavoUi, AStepTheDialogCannotTakeNamesItsLine) {
  struct Case {
    const char* script;
    const char* error;
  };
  const Case cases[] = {
      {"click 9\n", "script.txt:1: no control 9 in dialog 1001"},
      {"click TVX_IDC_NOT_THERE\n", "script.txt:1: no control is named TVX_IDC_NOT_THERE"},
      {"show\n", "script.txt:1: the script ends while dialog 1001 waits for input"},
      {"answer yes\npress cancel\n", "script.txt:1: answer yes was never asked for"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const ToolRun r = Ui(c.script);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tavo: " + Scratch(c.error) + "\n");
    EXPECT_EQ(r.out.find("result "), std::string::npos);
  }
}

TEST_F(TavoUi, TheGroupListsItself) {
  ToolRun r = Tavo("ui");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("ui template RES ID"), std::string::npos) << r.out;
  r = Tavo("help ui template");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.out.find("result ok|cancel|N"), std::string::npos) << r.out;
  EXPECT_EQ(Tavo("ui nothing").code, 2);
}

// A dialog of every value form; 9001 is in no table, so names are "-".
constexpr char kControls[] = R"(DIALOG 9001 260 160 "Forms"
CONTROL 10 EDIT "text" 5 5 80 12 WS_TABSTOP
CONTROL 11 EDIT "hidden" 5 20 80 12 ES_PASSWORD
CONTROL 20 LISTBOX "" 5 40 80 40 LBS_NOTIFY
ITEMS "one" "two"
CONTROL 21 COMBOBOX "" 5 85 80 60 CBS_DROPDOWNLIST
ITEMS "red" "blue"
CONTROL 30 SCROLLBAR "" 100 5 10 80 SBS_VERT
RANGE 0 9
CONTROL 31 msctls_trackbar32 "" 120 5 100 15
RANGE -5 5
CONTROL 40 SysTabControl32 "" 120 30 120 40
ITEMS "General" "Paper"
CONTROL 41 SysTreeView32 "" 120 80 120 40
ITEMS "A" "B" "C"
CONTROL 1 BUTTON "OK" 200 140 40 14 BS_DEFPUSHBUTTON
END
)";

class TavoUiControls : public TavoCli {
 protected:
  ToolRun Ui(const std::string& script, const std::string& extra = "") {
    const std::string source = Scratch("forms.txt");
    WriteFile(source, kControls);
    const std::string path = Scratch("script.txt");
    WriteFile(path, script);
    return Tavo("ui template " + source + " 9001 --script " + path + extra);
  }
};

TEST_F(TavoUiControls, PrintsEachControlsValueForm) {
  const ToolRun r =
      Ui("select 20 \"two\"\nselect 21 #1\nscroll 31 bottom\ntab 40 1\nshow\npress ok\n");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // The first listing, then the one `show` asked for, then the result.
  ASSERT_EQ(lines.size(), 2 * 10u + 1);
  const std::vector<std::string> shown(lines.begin() + 10, lines.end() - 1);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "dialog 9001 - \"Forms\"",
                       "control 10 edit - shown,enabled \"text\"",
                       "control 11 edit - shown,enabled <secret>",
                       "control 20 listbox - shown,enabled sel=1 of=2 top=0 rows=2 \"two\"",
                       "control 21 combobox - shown,enabled sel=1 of=2 \"blue\"",
                       "control 30 scrollbar - shown,enabled pos=0 range=0..9",
                       "control 31 trackbar - shown,enabled pos=5 range=-5..5",
                       "control 40 tab - shown,enabled,focus sel=1 of=2 \"Paper\"",
                       "control 41 tree - shown,enabled items=3",
                       "control 1 button IDOKBUTTON shown,enabled \"OK\"",
                   }));
  EXPECT_EQ(r.out.find("hidden"), std::string::npos) << "the password never shows";
  EXPECT_EQ(lines.back(), "result ok");
}

TEST_F(TavoUiControls, TraceDecodesTheControlsNotes) {
  const ToolRun r =
      Ui("select 21 \"blue\"\nscroll 30 linedown\ntab 40 1\ntype 10 \"x\"\npress ok\n", " --trace");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  auto at = [&](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto n = static_cast<long>(lines.size());
  for (const char* line :
       {"msg 9001 WM_COMMAND id=21 code=CBN_DROPDOWN",
        "msg 9001 WM_COMMAND id=21 code=CBN_SELCHANGE",
        "msg 9001 WM_COMMAND id=21 code=CBN_CLOSEUP", "msg 9001 WM_COMMAND id=21 code=CBN_SELENDOK",
        "msg 9001 WM_VSCROLL code=SB_LINEDOWN pos=0", "msg 9001 WM_VSCROLL code=SB_ENDSCROLL pos=0",
        "msg 9001 WM_NOTIFY id=40 code=TCN_SELCHANGING",
        "msg 9001 WM_NOTIFY id=40 code=TCN_SELCHANGE", "msg 9001 WM_COMMAND id=10 code=EN_UPDATE",
        "msg 9001 WM_COMMAND id=10 code=EN_CHANGE"})
    EXPECT_LT(at(line), n) << line << "\n" << r.out;
  EXPECT_LT(at("msg 9001 WM_COMMAND id=21 code=CBN_DROPDOWN"),
            at("msg 9001 WM_COMMAND id=21 code=CBN_SELCHANGE"));
  EXPECT_LT(at("msg 9001 WM_COMMAND id=21 code=CBN_CLOSEUP"),
            at("msg 9001 WM_COMMAND id=21 code=CBN_SELENDOK"));
}

TEST_F(TavoUiControls, AMisAimedStepOrFixtureFailsWithItsLine) {
  ToolRun r = Ui("scroll 10 lineup\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err, "tavo: " + Scratch("script.txt") +
                       ":1: scroll: control 10 is no scroll bar, trackbar or list\n");
  r = Ui("select 20 \"three\"\n");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.err,
            "tavo: " + Scratch("script.txt") + ":1: select: control 20 has no item \"three\"\n");
  WriteFile(Scratch("bad.txt"),
            "DIALOG 5 10 10 \"x\"\nCONTROL 1 EDIT \"\" 0 0 1 1\nRANGE 0 1\nEND\n");
  ExpectRefused(Tavo("ui template " + Scratch("bad.txt") + " 5"),
                Scratch("bad.txt") + ":3: RANGE after a control of class EDIT, which takes none",
                1);
}

}  // namespace
}  // namespace tavo_cli_test

namespace tavo_cli_test {
namespace {

// The width and height a PNG file's header gives.
std::pair<uint32_t, uint32_t> PngSize(const std::string& bytes) {
  auto be = [&](size_t at) {
    return (uint32_t{static_cast<uint8_t>(bytes[at])} << 24) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 1])} << 16) |
           (uint32_t{static_cast<uint8_t>(bytes[at + 2])} << 8) |
           static_cast<uint8_t>(bytes[at + 3]);
  };
  if (bytes.size() < 24 || bytes.substr(1, 3) != "PNG") return {0, 0};
  return {be(16), be(20)};
}

class TavoUiPictures : public TavoUi {
 protected:
  void SetUp() override {
    TavoUi::SetUp();
    CopyDemoMachine();
  }
  ToolRun UiOnRoot(const std::string& script, const std::string& extra) {
    const std::string path = Scratch("script.txt");
    WriteFile(path, script);
    return OnRootInProcess("ui template " + source_ + " 1001 --script " + path + extra);
  }
};

TEST_F(TavoUiPictures, PngOptionAndStepWriteTheDialogWithItsFrame) {
  const std::string at_end = Scratch("end.png"), mid = Scratch("mid.png");
  const ToolRun r = UiOnRoot("png " + mid + "\ncheck 50 on\npress ok\n", " --png " + at_end);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string first = tavo_test::ReadWholeFile(mid), last = tavo_test::ReadWholeFile(at_end);
  // 200 dialog units are 300 pixels, with a 3-pixel frame on each side; the
  // caption and frame add 29 rows.
  EXPECT_EQ(306u, PngSize(first).first);
  EXPECT_EQ(PngSize(first), PngSize(last));
  EXPECT_GT(PngSize(last).second, 29u);
  // The check box was checked in between: the pictures differ.
  EXPECT_NE(first, last);
}

TEST_F(TavoUiPictures, PngOutputThatIsNoFileIsRefusedBeforeTheRun) {
  ExpectRefused(UiOnRoot("press ok\n", " --png " + root_), "not a regular file", 1);
}

TEST_F(TavoUi, PicturesNeedFonts) {
  ExpectRefused(Ui("press ok\n", " --png " + Scratch("x.png")),
                "no fonts in the machine root; run tavo machine init", 1);
  EXPECT_FALSE(std::filesystem::exists(Scratch("x.png")));
}

}  // namespace
}  // namespace tavo_cli_test

namespace tavo_cli_test {
namespace {

// The page table as `tavo ui pages` and `tavo ui page` print it.
TEST(TavoUiPages, ListsThePagesInTableOrder) {
  const ToolRun r = Tavo("ui pages");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 79u);
  EXPECT_EQ(lines[0], "page 1001 TVX_IDD_PRESET 0x1 308 20101 42");
  EXPECT_EQ(lines[4], "page 4031 TVX_IDD_DIALOG_LIMITATION 0x4 312 - 21");
  EXPECT_EQ(lines[25], "page 4019 TVX_IDD_ADVANCED 0xa 333 26101 12");
  EXPECT_EQ(lines[37], "page 4015 TVX_IDD_DIALOG_CREATE_MIDFILES 0x8000 345 - 10");
  EXPECT_EQ(lines.back(), "page 4017 TVX_IDD_DIALOG_ILLEGALCOPY_PROTECT 0x4 386 - 45");
}

TEST(TavoUiPages, ShowsAPageWithItsControls) {
  struct Case {
    const char* arg = "";
    size_t controls = 0;
    std::vector<std::string> expect;
  };
  const Case kCases[] = {
      {.arg = "1001",
       .controls = 42,
       .expect = {"page 1001 TVX_IDD_PRESET 0x1 308 20101 42",
                  "control 2001 TVX_IDC_PRESET_ICONLIST 0x32 10101 - - 2039 1 tdmPresetNo tag=8 -",
                  "control 2003 TVX_IDC_PRESET_BUTTON_CHANGE 0x15 10108 2503 - - - - - -"}},
      {.arg = "TVX_IDD_DIALOG_FREESIZE",
       .controls = 40,
       .expect = {"page 1017 TVX_IDD_DIALOG_FREESIZE 0x4 325 20901 40"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.arg);
    const ToolRun r = Tavo(std::string("ui page ") + c.arg);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), c.controls + 1);
    for (size_t i = 0; i < c.expect.size(); ++i) EXPECT_EQ(lines[i], c.expect[i]);
  }
  // The custom-size spin button shows its display-unit bit and its item.
  const ToolRun r = Tavo("ui page 1017");
  EXPECT_EQ(LinesStartingWith(r.out, "control 2225 ").at(0),
            "control 2225 TVX_IDC_FREESIZE_SPIN_WIDTH_MM 0x17 10905 - - 2224 - "
            "wdmFreeSizeWidth - 0x80000000");
}

// Where the page table only numbered a control nobody named
// (TVX_IDC_PRESET_CONTROL8), the lines name it by the setting it is bound
// to, or that its identifier names; other identifiers stay as they are.
bool PlaceholderName(const std::string& name) {
  static const std::regex placeholder(R"(_CONTROL[0-9]+$)");
  return std::regex_search(name, placeholder);
}

TEST(TavoUiPages, ControlsTheTableOnlyNumberedAreNamedByTheirSettings) {
  struct Case {
    const char* page = "";
    const char* control = "";
    const char* name = "";
  };
  const Case kCases[] = {
      // TVX_IDC_PRESET_CONTROL8, which the page keeps hidden: it names no
      // setting.
      {.page = "1001", .control = "2016", .name = "-"},
      // TVX_IDC_OTHERS_CONTROL7, the Others page's printer-side box.
      {.page = "1005", .control = "2403", .name = "tdmExtOutputprinterSide"},
      // TVX_IDC_ORIENTATION_CONTROL6, which the dialog keeps hidden: its
      // identifier names no setting.
      {.page = "4013", .control = "3075", .name = "-"},
      // TVX_IDC_PRESET_CONTROL23: a spin button of no setting.
      {.page = "1001", .control = "2004", .name = "-"},
      {.page = "1001", .control = "2013", .name = "TVX_IDC_PRESET_CHOICE_PAPERSIZE"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.control);
    const ToolRun r = Tavo(std::string("ui page ") + c.page);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines =
        LinesStartingWith(r.out, std::string("control ") + c.control + " ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(Words(lines[0]).at(0).at(2), c.name);
  }
  // No page of the table prints a placeholder.
  size_t pages = 0;
  for (const std::vector<std::string>& w : Words(Tavo("ui pages").out)) {
    if (w.size() < 2 || w[0] != "page") continue;
    ++pages;
    for (const std::vector<std::string>& c : Words(Tavo("ui page " + w[1]).out)) {
      if (c.size() > 2 && c[0] == "control") {
        EXPECT_FALSE(PlaceholderName(c[2])) << "page " << w[1] << ": " << c[1] << " " << c[2];
      }
    }
  }
  EXPECT_GE(pages, 40u);
}

TEST(TavoUiPages, AnUnknownPageIsRefused) {
  for (const char* arg : {"1000", "TVX_IDD_NOSUCH", "99999", "1001x"}) {
    SCOPED_TRACE(arg);
    ExpectRefused(Tavo(std::string("ui page ") + arg), std::string("tavo: no page ") + arg, 1);
  }
}

// A page's template from the printer's resource library, run as any
// template: the basic page shows its table's controls by name.
class TavoUiPrinterTemplate : public TavoDemoMachine {};

TEST_F(TavoUiPrinterTemplate, RunsThePagesTemplateFromTheLibrary) {
  const std::string png = Scratch("basic.png");
  const ToolRun r = OnRootInProcess("ui template --printer 'TAVO Demo' 1002 --png " + png);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "dialog 1002 TVX_IDD_BASIC \"Basic\"");
  EXPECT_EQ(LinesStartingWith(r.out, "control 2071 ").at(0),
            "control 2071 checkbox TVX_IDC_BASIC_CHOICE_COVER shown,enabled,focus unchecked "
            "\"Cover\"");
  EXPECT_EQ(lines.back(), "result cancel");
  EXPECT_EQ(tavo_test::ReadWholeFile(png).substr(1, 3), "PNG");
  // By name, the same page.
  const ToolRun by_name = OnRootInProcess("ui template --printer 'TAVO Demo' TVX_IDD_BASIC");
  ASSERT_EQ(by_name.code, 0) << by_name.err;
  EXPECT_EQ(by_name.out, r.out);
}

// The preset page's label buttons are owner-drawn faces the run paints; its
// Help button (a dialog command), its check boxes and its colour choice
// stay the platform's.
TEST_F(TavoUiPrinterTemplate, LabelButtonsOfThePageAreOwnerDrawnFaces) {
  const std::string png = Scratch("preset.png");
  const ToolRun r = OnRootInProcess("ui template --printer 'TAVO Demo' 1001 --trace --png " + png);
  ASSERT_EQ(r.code, 0) << r.err;
  struct Case {
    unsigned control = 0;
    bool drawn = false;
  };
  const Case cases[] = {
      {.control = 2003, .drawn = true},  {.control = 2002, .drawn = true},
      {.control = 2034, .drawn = true},  {.control = 9, .drawn = false},
      {.control = 2014, .drawn = false}, {.control = 2035, .drawn = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x ", c.control);
    EXPECT_EQ(LinesStartingWith(r.out, std::string("msg 1001 WM_DRAWITEM wparam=") + hex).empty(),
              !c.drawn);
  }
  // They still report as the buttons they are, with their texts.
  EXPECT_EQ(LinesStartingWith(r.out, "control 2003 ").at(0),
            "control 2003 button TVX_IDC_PRESET_BUTTON_CHANGE shown,enabled \"Change\"");
  EXPECT_EQ(tavo_test::ReadWholeFile(png).substr(1, 3), "PNG");
}

// The sheets' lines name no control by a placeholder, and a script or
// `ui help` takes the name a line gives.
TEST_F(TavoUiPrinterTemplate, SheetLinesNameControlsAsScriptsTakeThem) {
  const std::string visit = Scratch("visit.script");
  WriteFile(visit, "page 1002\npage 1003\npage 1005\npress cancel\n");
  const ToolRun pages = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script " + visit);
  ASSERT_EQ(pages.code, 0) << pages.err;
  size_t controls = 0;
  for (const std::vector<std::string>& w : Words(pages.out)) {
    if (w.size() < 4 || w[0] != "control") continue;
    ++controls;
    EXPECT_FALSE(PlaceholderName(w[3])) << w[1] << " " << w[3];
  }
  EXPECT_GE(controls, 100u);
  // The Others page's box 2403 (TVX_IDC_OTHERS_CONTROL7) by the name its
  // line gives it.
  const std::string script = Scratch("others.script");
  WriteFile(script, "page 1005\ncheck tdmExtOutputprinterSide on\npress ok\n");
  const ToolRun r = OnRootInProcess("ui sheet --printer 'TAVO Demo' --script " + script);
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> box = LinesStartingWith(r.out, "control 2403 ");
  ASSERT_FALSE(box.empty());
  EXPECT_EQ(Words(box[0]).at(0).at(3), "tdmExtOutputprinterSide");
  EXPECT_FALSE(LinesStartingWith(r.out, "tdmExtOutputprinterSide ").empty()) << r.out;
  const ToolRun by_name =
      OnRootInProcess("ui help --printer 'TAVO Demo' 1005 tdmExtOutputprinterSide");
  const ToolRun by_id = OnRootInProcess("ui help --printer 'TAVO Demo' 1005 2403");
  ASSERT_EQ(by_id.code, 0) << by_id.err;
  EXPECT_EQ(by_name.code, 0) << by_name.err;
  EXPECT_EQ(by_name.out, by_id.out);
}

TEST_F(TavoUiPrinterTemplate, ATemplateTheLibraryLacksIsRefused) {
  ExpectRefused(OnRootInProcess("ui template --printer 'TAVO Demo' 77"),
                "tavo: TAVORUS.DLL has no dialog 77", 1);
  ExpectRefused(OnRootInProcess("ui template --printer 'No Such' 1002"), "No Such", 1);
  ExpectRefused(OnRootInProcess("ui template --printer 'TAVO Demo' TVX_IDD_NOSUCH"),
                "TVX_IDD_NOSUCH", 2);
}

}  // namespace
}  // namespace tavo_cli_test

namespace tavo_cli_test {
namespace {

// `tavo ui page --printer`: the controls' live columns in the printer's
// settings, and the page's picture with them.
class TavoUiLivePage : public TavoDemoMachine {
 protected:
  // The line of one control, or "" when the run has none.
  static std::string Control(const ToolRun& r, const std::string& id) {
    const std::vector<std::string> lines = LinesStartingWith(r.out, "control " + id + " ");
    return lines.empty() ? "" : lines[0];
  }
  static std::string Live(const std::string& line) {
    const size_t at = line.find(" item ");
    return at == std::string::npos ? "" : line.substr(at + 1);
  }
};

TEST_F(TavoUiLivePage, TheDuplexChoiceGreysWithoutTheDuplexUnit) {
  const std::string with_png = Scratch("edit.png");
  const std::string without_png = Scratch("edit-no-unit.png");
  const ToolRun with = OnRootInProcess("ui page 1003 --printer 'TAVO Demo' --png " + with_png);
  const ToolRun without = OnRootInProcess(
      "ui page 1003 --printer 'TAVO Demo' --set "
      "tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_OFF --png " +
      without_png);
  ASSERT_EQ(with.code, 0) << with.err;
  ASSERT_EQ(without.code, 0) << without.err;
  // The template's columns come first, as without --printer.
  const ToolRun plain = TavoInProcess("ui page 1003");
  EXPECT_EQ(Control(with, "2086").rfind(Control(plain, "2086"), 0), 0u);
  EXPECT_EQ(Lines(with.out).size(), Lines(plain.out).size());
  // No string carries the choice's option code 0: the value is the check
  // box's, as the page shows it (not "0 is not string-ID"); the
  // unit's absence greys the choice.
  EXPECT_EQ(Live(Control(with, "2086")),
            "item tdmFuncSelectDuplex state shown,enabled value unchecked \"Duplex\" attr 0x0");
  EXPECT_EQ(Live(Control(without, "2086")),
            "item tdmFuncSelectDuplex state shown,grey value unchecked \"Duplex\" attr 0x0");
  // Controls without a setting show none.
  EXPECT_EQ(Live(Control(with, "2091")), "item - state shown,enabled value - attr 0x0");
  // A setting the description does not describe has no value to show.
  EXPECT_EQ(Live(Control(with, "2093")), "item dmDitherType state shown,enabled value - attr 0x0");
  EXPECT_EQ(tavo_test::ReadWholeFile(with_png).substr(1, 3), "PNG");
  EXPECT_EQ(tavo_test::ReadWholeFile(without_png).substr(1, 3), "PNG");
  EXPECT_NE(tavo_test::ReadWholeFile(with_png), tavo_test::ReadWholeFile(without_png))
      << "the greyed choice looks different";
}

// The page's picture comes from the page engine, as the sheets show their
// pages: the options page's tray list is filled by its own procedure, so a
// tray's paper stored with the printer shows in it (the page's template
// with the bound values applied had an empty list either way).
TEST_F(TavoUiLivePage, ThePictureIsThePageEnginesOwn) {
  const std::string before = Scratch("before.png");
  const std::string after = Scratch("after.png");
  const ToolRun empty = OnRootInProcess("ui page 1011 --printer 'TAVO Demo' --png " + before);
  ASSERT_EQ(empty.code, 0) << empty.err;
  ASSERT_EQ(OnRootInProcess("printer set --printer 'TAVO Demo' tdmTray1Paper=9").code, 0);
  const ToolRun a4 = OnRootInProcess("ui page 1011 --printer 'TAVO Demo' --png " + after);
  ASSERT_EQ(a4.code, 0) << a4.err;
  EXPECT_EQ(empty.out, a4.out) << "the page's lines do not show the tray list";
  EXPECT_EQ(tavo_test::ReadWholeFile(before).substr(1, 3), "PNG");
  EXPECT_NE(tavo_test::ReadWholeFile(before), tavo_test::ReadWholeFile(after));
  // A page of the document sheet and a sub-dialog's page picture too.
  for (const char* page : {"1001", "1020"}) {
    SCOPED_TRACE(page);
    const std::string png = Scratch(std::string("page-") + page + ".png");
    const ToolRun r =
        OnRootInProcess(std::string("ui page ") + page + " --printer 'TAVO Demo' --png " + png);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(tavo_test::ReadWholeFile(png).substr(1, 3), "PNG");
  }
}

TEST_F(TavoUiLivePage, BadSettingsAndOptions) {
  // A refused value: its line first, the page still shown, exit 1.
  const ToolRun refused =
      OnRootInProcess("ui page 1003 --printer 'TAVO Demo' --set dmCopies=100000");
  EXPECT_EQ(refused.code, 1);
  ASSERT_FALSE(Lines(refused.out).empty());
  EXPECT_EQ(Lines(refused.out)[0].rfind("refused dmCopies=100000", 0), 0u) << refused.out;
  EXPECT_FALSE(Control(refused, "2086").empty());
  ExpectRefused(OnRootInProcess("ui page 1003 --printer 'TAVO Demo' --set tdmNoSuchThing=1"),
                "tdmNoSuchThing", 1);
  ExpectRefused(OnRootInProcess("ui page 1000 --printer 'TAVO Demo'"), "tavo: no page 1000", 1);
  ExpectRefused(OnRootInProcess("ui page 1003 --png " + Scratch("x.png")), "--png needs --printer",
                2);
  ExpectRefused(OnRootInProcess("ui page 1003 dmCopies=2"), "need --printer", 2);
}

}  // namespace
}  // namespace tavo_cli_test
