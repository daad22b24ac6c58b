// Row 9 of the feature module table, print type and authentication: the
// typed and pasted text filters (whole texts, code page 932 pairs), the
// print-type page's OK checks run through the opener under a script (the
// password re-entry, the job-merge name and folder, the character set),
// the advanced page's apply with the network-key re-entry, the
// authentication dialog's store of items 9 and 10 into the stand-in
// job-control library, the service dialogs and controls, the row's
// commands and events through the walks, and no secret in any store after
// a run that typed them.
#include "ui64/dialogs/dlg_print_type_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/devmode/group_answers.h"
#include "common/devmode/group_rows.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/job_control.h"
#include "common/env/printer_data.h"
#include "common/env/printer_store.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "platform/user/window.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_summary.h"
#include "ui64/setup/inst_bidi.h"
#include "ui64/setup/inst_job_control.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

using ui_testing::BoxLine;

// Settings and window text are UTF-16, while scripts and expected values are UTF-8, so U carries a
// value in and N brings it back for comparison. N takes a view, which lets a WCHAR array pass
// directly and ends it at its first null character; the copy inside gives the converter a whole
// string.
std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }

// --- Filters ------------------------------------------------------------------------------

struct PasteCase {
  // Shown through SCOPED_TRACE, so a failing row of the table is found by its words and not by its
  // index.
  const char* what = "";
  uint16_t page = 0;
  uint16_t control = 0;
  // Raw bytes in the ANSI code page under test, not UTF-8: the lead-byte cases put the two bytes
  // 82 A0 here, and what they mean depends on the AnsiCodePage fact set before the loop.
  std::string text{};
  // False by default, so the rows of refused texts leave it out and the accepted ones state it.
  bool allowed = false;
};

// The two filter functions take just ids and text here and no settings context, so the test runs
// without the dialog fixture. Each row sits at an edge of its rule: for the network key, blank
// (32) and tilde (126) pass while 0x1F and 0x7F, the values just outside, are refused.
TEST(DlgPrintTypeFilters, TypedCharacters) {
  struct Case {
    uint16_t page = 0;
    uint16_t control = 0;
    char16_t ch = 0;
    bool allowed = false;
  };
  const Case cases[] = {
      // Names refuse only the quote.
      {1019, 2423, u'"', false},
      {1019, 2532, u'"', false},
      {1019, 2243, u'"', false},
      {1019, 3058, u'"', false},
      {1019, 3059, u'"', false},
      {1019, 3107, u'"', false},
      {1019, 2243, u':', true},
      {1019, 2423, u'\b', true},
      {1019, 2423, 0x3042, true},
      // The network key and its re-entry: 32-126 and backspace.
      {4019, 2988, u' ', true},
      {4019, 2988, u'~', true},
      {4019, 2988, u'\b', true},
      {4019, 2988, 0x1F, false},
      {4019, 2988, 0x7F, false},
      {4019, 2988, u'\t', false},
      {4019, 2988, 0xE9, false},
      {4021, 2999, 0x7F, false},
      {4021, 2999, u'"', true},
      // Kind 2: printable ASCII and backspace.
      {4020, 2996, u'"', true},
      {4020, 2996, u'\r', false},
      {4022, 3006, u'\b', true},
      {4022, 3006, 0x7F, false},
      // Kind 1: as kind 2 but the quote and the colon.
      {4022, 3003, u'"', false},
      {4022, 3003, u':', false},
      {4022, 3003, u'\b', true},
      {4022, 3003, u'a', true},
      {4022, 3003, 0x1B, false},
      // Fields without a character filter.
      {1019, 2245, u'"', true},
      {1019, 2241, u'-', true},
  };
  // The filter answers an int, and the comparison is with exactly 1 or 0, so another non-zero
  // answer would fail as well.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.control) + " " +
                 std::to_string(static_cast<int>(c.ch)));
    EXPECT_EQ(DlgIsCharAllowed(c.page, c.control, c.ch), c.allowed ? 1 : 0);
  }
  // The check of a whole value: the typed rule on every character, no
  // control character (backspace included).
  EXPECT_EQ(DlgIsTextAllowed(4019, 2988, "key 1~", 0), 1);
  // Backspace passes the filter as a keystroke, since it edits the field, but is refused as part
  // of a finished value: 2988 accepts '\b' in the table above and refuses "key\b" here.
  EXPECT_EQ(DlgIsTextAllowed(4019, 2988, "key\b", 0), 0);
  EXPECT_EQ(DlgIsTextAllowed(4022, 3003, "a:b", 0), 0);
  EXPECT_EQ(DlgIsTextAllowed(1019, 2423, "a\"b", 0), 0);
  // The last argument chooses the rule: 0 applies the typed rule, 1 the paste rule. The user ID
  // edit shows the difference, as "12-34" passes with 0 here and is refused with 1 in
  // PastesAreCheckedWhole.
  EXPECT_EQ(DlgIsTextAllowed(1019, 2241, "12-34", 0), 1) << "no typed rule";
}

// A name is refused for a character that cannot stand in a file name or for a reserved device
// name. The device is matched without regard to case on the part before the first dot, with a
// trailing blank ignored: "lpt9.tar.gz" is read as "lpt9" and refused. Only the digits 1 to 9 make
// a port, so COM0 and LPT10 pass, and CONSOLE passes because the whole part has to match.
TEST(DlgPrintTypeFilters, JobMergeNames) {
  struct Case {
    const char16_t* name = u"";
    bool allowed = false;
  };
  const Case cases[] = {
      {u"report", true},       {u"report.v2", true}, {u"CONSOLE", true}, {u"COM0", true},
      {u"LPT10", true},        {u"a/b", false},      {u"a\\b", false},   {u"c:x", false},
      {u"a;b", false},         {u"a,b", false},      {u"a*", false},     {u"a?", false},
      {u"\"a\"", false},       {u"<a", false},       {u"a>", false},     {u"a|b", false},
      {u"CON", false},         {u"con", false},      {u"Nul", false},    {u"AUX", false},
      {u"PRN.kmp", false},     {u"com1", false},     {u"COM9.x", false}, {u"LPT1", false},
      {u"lpt9.tar.gz", false}, {u"CON ", false},     {u"NUL.", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.name));
    EXPECT_EQ(DlgIsJobMergeNameAllowed(c.name), c.allowed ? 1 : 0);
  }
}

// --- The row's dialogs --------------------------------------------------------------------

constexpr WCHAR kSheetClass[] = u"TavoPrintTypeSheet";
HWND g_current_page = nullptr;
int g_changed = 0;
// Meaningful only after g_changed has gone up, since SetUp clears the count and leaves this handle
// as it was.
WPARAM g_changed_page = 0;
// Plays the property sheet for pages opened without a real one. It answers the question for the
// current page and counts the changed marks, whose WPARAM is the window of the page that sent
// them; other messages get the default handling, so a further sheet message would need its own
// branch here.
LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == PSM_GETCURRENTPAGEHWND) return reinterpret_cast<LRESULT>(g_current_page);
  if (message == PSM_CHANGED) {
    ++g_changed;
    g_changed_page = wparam;
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

class DlgPrintType : public dlg_testing::DlgRowTest {
 protected:
  void SetUp() override {
    DlgRowTest::SetUp();
    // A fatal assertion in the base SetUp leaves just that function, so the check here is what
    // stops the lines below from using a context that was not built.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(MakeFolders(u"C:\\Windows\\Temp"));
    ini_ = EnvGetPrivateIniPath(ctx_);
    // Makes the folder that holds the private INI file: the path is cut before its last backslash,
    // so C:\A\b.ini gives C:\A. JobMergeNameAndFolderAtOk writes into that file later.
    ASSERT_TRUE(MakeFolders(ini_.substr(0, ini_.rfind(u'\\'))));
    ASSERT_NE(UiEnsureStateBlock(ctx_), nullptr);
    // The result is a count or status in which a negative number means failure, hence the
    // comparison with 0 and not with a fixed value.
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
    // The basic page is the dialog at hand until OpenPage puts another id here.
    ctx_->dialog_id = 1002;
    g_current_page = nullptr;
    g_changed = 0;
    MakeSheet(kSheetClass, SheetProc, 600, 500);
  }
  void TearDown() override {
    // Clears the clipboard before the base class takes the fixture down, so text one test has put
    // there cannot be pasted by the next.
    platform::user::ResetClipboard();
    DlgRowTest::TearDown();
  }

  // The tests hand the control to UiModuleControlEvent and sometimes write its state or flag word,
  // which is why the constness of the table lookup is cast away. The pointer is the table's own
  // row, so such a write is seen by the code under test.
  StgControlDef* Control(uint16_t page, uint16_t id) {
    return const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(page), id));
  }
  // Reads a setting from the context and not the text of a window, so it shows what a page has
  // stored. The buffer starts zeroed and reads as empty if nothing is written into it.
  std::string Text(uint32_t id) {
    WCHAR text[256] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text, 256);
    return N(text);
  }
  // A failed assertion in here returns from this helper alone; the calling test runs on with the
  // old value.
  void SetText(uint32_t id, const std::string& text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), U(text).c_str()), nullptr);
  }
  // Loads the message text from the resources, so expected boxes follow the strings of the library
  // and are not copied into the tests.
  std::string String(uint32_t id) {
    WCHAR text[512] = {};
    EnvLoadString(ctx_, id, text, 512, TRUE);
    return N(text);
  }
  // The line the step engine reports for a warning box with an OK button that the script answered
  // with ok. Comparing it with boxes_ therefore checks icon, buttons, text and answer at once.
  std::string Warning(uint32_t id) { return BoxLine("warning,ok", String(id), "ok"); }
  // Opens `page` through the opener under `script`, as a page of the
  // sheet opens it: message boxes in boxes_, other event lines in lines_;
  // `inside` runs once the first dialog is up.
  int Run(uint16_t page, const std::string& script, const std::function<void()>& inside = {}) {
    return RunWith(
        script, [&] { return UiOpenSubUi(ctx_, kUiOpenModal, page, sheet_); }, inside);
  }
  // Runs `open` while a parsed script presses, types and answers boxes for the user. The opener is
  // a parameter because some tests reach their dialog through an event or an apply notification
  // and not through UiOpenSubUi. An empty script suits a call that should open nothing.
  int RunWith(const std::string& script, const std::function<int()>& open,
              const std::function<void()>& inside = {}) {
    // Cleared at the start and not at the end, so that after the run a test can still read both
    // lists, and they hold the lines of that run alone.
    boxes_.clear();
    lines_.clear();
    std::string error;
    auto s = platform::user::ReadScript(script, "s.txt", &error);
    EXPECT_TRUE(s.has_value()) << error;
    // A script that cannot be read gives -2, which is neither IDOK nor IDCANCEL, so the caller's
    // own comparison fails too and does not pass by accident.
    if (!s) return -2;
    platform::user::StepEngine::Options o;
    o.out = [this](const std::string& line) {
      (line.starts_with("msgbox") ? boxes_ : lines_).push_back(line);
    };
    // No symbolic name is resolved, so scripts give controls by number; words such as ok and
    // cancel work without this hook.
    o.resolve = [](int, const std::string&) -> std::optional<int> { return std::nullopt; };
    o.name_of = [](int) { return std::string("-"); };
    o.start = inside;
    // The engine has to exist before open() is called, because a modal dialog does not return
    // until the script has closed it. The script is moved in, so `s` must not be used after this
    // line.
    platform::user::StepEngine engine(std::move(*s), o);
    const int result = open();
    // Asked once the dialog is gone, with the engine's own error text in the failure, so a script
    // that went wrong is told apart from a wrong dialog result.
    EXPECT_TRUE(engine.Finish()) << engine.error();
    return result;
  }
  // Looks for a line of the last run that starts with "opened" and the id. A prefix is enough
  // because the page ids have four digits, and none of them can be the start of another.
  bool Opened(uint16_t page) const {
    for (const std::string& line : lines_)
      if (line.starts_with("opened " + std::to_string(page))) return true;
    return false;
  }
  // A refused text at OK beeps and a refused paste does not, so tests use this to tell the two
  // apart.
  bool Beeped() const {
    for (const std::string& line : lines_)
      if (line == "beep") return true;
    return false;
  }
  // The page made from its template in the stand-in sheet, run by the page
  // engine, as the sheet makes it.
  HWND OpenPage(uint16_t id) {
    // Set before the window is made, because creation sends the first messages to UiPageDialogProc
    // straight away, before CreateDialogParamW returns. The context goes along as the creation
    // parameter.
    ctx_->dialog_id = id;
    HWND page = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(id), sheet_,
                                   UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
    // Lets messages posted during creation run, so the test starts with a settled page.
    Pump();
    return page;
  }
  // Empties the queue without waiting: PeekMessageW returns at once when nothing is left. The
  // limit of 1000 keeps a window that goes on posting messages from holding the test for ever.
  static void Pump() {
    MSG msg{};
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&msg);
  }
  // Packs the WPARAM of WM_COMMAND, control id in the low word and notification code in the high
  // word. Id 2195 (0x0893) with EN_CHANGE (0x0300) gives 0x03000893. The id must fit in 16 bits,
  // or it would run into the code.
  static WPARAM Command(int id, int code) {
    return static_cast<WPARAM>(static_cast<uint32_t>(id) | (static_cast<uint32_t>(code) << 16));
  }
  // Every byte of the machine root's files, as one text.
  std::string AllFiles() {
    std::string all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Host(""))) {
      // Folders come up in the walk too and have no contents to read.
      if (!entry.is_regular_file()) continue;
      all += tavo_test::ReadWholeFile(entry.path());
    }
    return all;
  }
  // Looks for the secret both as plain bytes and as UTF-16 with the low byte first, since settings
  // are held wide and files may use either form: "pw" is also sought as p, 0, w, 0. Putting a zero
  // after each char is right for ASCII, so the secrets in the tests stay ASCII.
  static bool Holds(const std::string& all, const std::string& secret) {
    std::string wide;
    for (char c : secret) {
      wide.push_back(c);
      wide.push_back('\0');
    }
    return all.find(secret) != std::string::npos || all.find(wide) != std::string::npos;
  }
  // A fresh stand-in job-control library in the driver directory.
  void InstallJobControl() {
    // The driver directory is a path of the simulated machine; MapPath turns it into the host path
    // that the std::filesystem calls need.
    auto host = platform::MapPath(EnvGetDriverDirectory(ctx_));
    ASSERT_TRUE(host);
    jc_folder_ = *host;
    std::filesystem::create_directories(jc_folder_);
    // The copy gets a name not used before in this test, because copy_file throws when its target
    // exists. The rename then puts it in the place of a library left there by an earlier call.
    const std::filesystem::path fresh = jc_folder_ / ("z" + std::to_string(copies_++));
    std::filesystem::copy_file(TAVO_HOST_ZIVOD64, fresh);
    std::filesystem::rename(fresh, jc_folder_ / "ZIVOD64.DLL");
    // The state file starts over with one line and an older trace is removed next, so what
    // JobControlTrace returns later comes from calls made after the installation.
    std::ofstream(jc_folder_ / "ZIVOD64.state", std::ios::trunc) << "trace\n";
    std::filesystem::remove(jc_folder_ / "ZIVOD64.trace");
  }
  // Returns the calls the library has logged and deletes the log, so each reading covers the time
  // since the one before; calling it and dropping the result is how a test clears old lines. A
  // missing log gives an empty list. InstallJobControl must have run first, as it sets the folder.
  std::vector<std::string> JobControlTrace() {
    std::vector<std::string> lines;
    std::ifstream in(jc_folder_ / "ZIVOD64.trace");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::filesystem::remove(jc_folder_ / "ZIVOD64.trace");
    return lines;
  }

  // The printer driver's private INI path, worked out once in SetUp.
  std::u16string ini_;
  // Message boxes of the last RunWith, in the order they came up.
  std::vector<std::string> boxes_;
  // The other events of the last RunWith, such as "opened 4005" or "beep"; Opened and Beeped
  // search it.
  std::vector<std::string> lines_;
  // Host path of the driver directory, empty until InstallJobControl has run.
  std::filesystem::path jc_folder_;
  // Numbers the library copies, so each gets its own temporary name.
  int copies_ = 0;
};

// Each paste filter looks at the whole text: what stands at its end counts
// as much as what stands at its start.
TEST_F(DlgPrintType, PastesAreCheckedWhole) {
  // Forty letters pass as a user ID: the filter judges which characters a text holds, and its
  // length is no ground for refusal.
  const std::string long_id(40, 'A');
  const std::string lead = "\x82\xA0";  // a code page 932 pair
  // The "past" rows hide the refused character well behind the start. In "ABCDEFGHIJ-K" the hyphen
  // stands at index 10, so a filter that looked at eight characters would let it through. The same
  // double-byte pair is accepted for the owner, where just the quote is barred, and refused for
  // the user ID and the authentication user, which take ASCII alone.
  const PasteCase cases[] = {
      {.what = "user ID letters and digits",
       .page = 1019,
       .control = 2241,
       .text = "Ab12",
       .allowed = true},
      {.what = "user ID longer than eight",
       .page = 1019,
       .control = 2241,
       .text = long_id,
       .allowed = true},
      {.what = "user ID blank", .page = 1019, .control = 2241, .text = "12 34"},
      {.what = "user ID hyphen", .page = 1019, .control = 2241, .text = "12-34"},
      {.what = "user ID hyphen past eight", .page = 1019, .control = 2241, .text = "ABCDEFGHIJ-K"},
      {.what = "user ID lead byte", .page = 1019, .control = 2241, .text = "A" + lead},
      {.what = "user ID lead byte past eight",
       .page = 1019,
       .control = 2241,
       .text = "ABCDEFGHI" + lead},
      {.what = "config page user ID blank", .page = 1010, .control = 2241, .text = "AB CD"},
      {.what = "config page user ID",
       .page = 1010,
       .control = 2241,
       .text = "ABCD",
       .allowed = true},
      {.what = "owner", .page = 1019, .control = 2423, .text = "Ann Lee-Smith", .allowed = true},
      {.what = "owner double-byte",
       .page = 1019,
       .control = 2423,
       .text = lead + lead,
       .allowed = true},
      {.what = "owner quote", .page = 1019, .control = 2423, .text = "A\"B"},
      {.what = "owner quote past sixteen",
       .page = 1019,
       .control = 2423,
       .text = std::string(20, 'x') + "\""},
      {.what = "document quote past seventeen",
       .page = 1019,
       .control = 2532,
       .text = std::string(30, 'x') + "\""},
      {.what = "merge name quote past sixty-five",
       .page = 1019,
       .control = 2243,
       .text = std::string(70, 'x') + "\""},
      {.what = "hold name", .page = 1019, .control = 3058, .text = "draft 2", .allowed = true},
      {.what = "saved name quote", .page = 1019, .control = 3059, .text = "\"q\""},
      {.what = "print-and-save name quote", .page = 1019, .control = 3107, .text = "a\""},
      {.what = "auth user", .page = 4022, .control = 3003, .text = "alice.b", .allowed = true},
      {.what = "auth user colon", .page = 4022, .control = 3003, .text = "dom:alice"},
      {.what = "auth user colon past 128",
       .page = 4022,
       .control = 3003,
       .text = std::string(130, 'a') + ":"},
      {.what = "auth user lead byte", .page = 4022, .control = 3003, .text = "al" + lead},
      {.what = "auth user control character", .page = 4022, .control = 3003, .text = "a\tb"},
      {.what = "a field without a filter",
       .page = 1019,
       .control = 2447,
       .text = "\"-\"",
       .allowed = true},
  };
  // The filter reads the code page while it runs, so the fact has to be in place before the loop:
  // in 932 the byte 82 opens a pair, in 1252 it is a character by itself.
  SetFact("AnsiCodePage", u"932");
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DlgIsTextAllowed(c.page, c.control, c.text, 1), c.allowed ? 1 : 0);
  }
  // No paste goes into a password or key field, whatever it holds.
  const uint16_t secret_fields[][2] = {{1019, 2245}, {1019, 2533}, {1019, 3060}, {1019, 3108},
                                       {4005, 2527}, {4019, 2988}, {4020, 2996}, {4021, 2999},
                                       {4022, 3006}, {4029, 3110}};
  // These edits refuse by field and not by content, which is why plain "abc" and even the empty
  // text are turned away. The last pair, 4029/3110, is the disk-limit number: its setting is not a
  // secret, yet it takes no pastes either.
  for (const auto& f : secret_fields) {
    SCOPED_TRACE(std::to_string(f[0]) + "/" + std::to_string(f[1]));
    EXPECT_EQ(DlgIsTextAllowed(f[0], f[1], "abc", 1), 0);
    EXPECT_EQ(DlgIsTextAllowed(f[0], f[1], "", 1), 0);
  }
  SetFact("AnsiCodePage", u"1252");
  // In 1252 the same bytes are two characters, neither a lead byte.
  EXPECT_EQ(DlgIsTextAllowed(1019, 2423, "\x82\"", 1), 0);
  EXPECT_EQ(DlgIsTextAllowed(4022, 3003, "\x82\xA0", 1), 0) << "not printable ASCII";
}

// The module table is indexed by group number, so the row is compared entry by entry at
// kStgGroupPrintType. The walks in the later tests reach this module through these three pointers.
TEST(DlgPrintTypeRow, RowNinePutsItsEntriesBeforeTheLibrarys) {
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupPrintType];
  EXPECT_EQ(row.command, DlgPrintTypeModuleCommand);
  EXPECT_EQ(row.control_event, DlgPrintTypeModuleControl);
  EXPECT_EQ(row.notify, DlgPrintTypeModuleNotify);
  EXPECT_EQ(row.data_size, 0u);
}

// Ties the numbers written in the code to the templates and tables. An id that is missing from its
// page, or bound to another setting, would otherwise show up as an event that quietly does
// nothing.
TEST_F(DlgPrintType, EveryNamedControlIsOnItsPage) {
  // The single controls of other modules' pages reach this row through the
  // walk all the same.
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
    // The module expected to own the page, print type by default. For 1004 and 1002 the value is
    // taken from the lookup itself, so in those two rows it is the list of controls that is
    // tested.
    int row = static_cast<int>(kStgGroupPrintType);
  };
  const Case cases[] = {
      {.page = 1019,
       .controls = {2241, 2245, 2533, 3060, 3108, 2423, 2532, 2243, 3058, 3059, 3107, IDOK,
                    IDCANCEL}},
      {.page = 4005, .controls = {2527, IDOK, IDCANCEL}},
      {.page = 4019, .controls = {2985, 2986, 2988}},
      {.page = 4020, .controls = {2996, IDOK, IDCANCEL}},
      {.page = 4021, .controls = {2999, IDOK, IDCANCEL}},
      {.page = 4022, .controls = {3000, 3003, 3006, IDOK, IDCANCEL}},
      {.page = 1065, .controls = {2779, 2780, 2781}},
      {.page = 4029, .controls = {3110, IDOK, IDCANCEL}},
      {.page = 4027, .controls = {3086, IDOK, 3085}},
      {.page = 1025, .controls = {IDOK, IDCANCEL}},
      {.page = 1027, .controls = {IDOK, IDCANCEL}},
      {.page = 1028, .controls = {IDOK, IDCANCEL}},
      {.page = 1010,
       .controls = {2159, 2112, 2160, 2152, 2570, 2877, 2241, 2410, 2411, 2412, 2413, 2538, 2566,
                    2770, 2539, 2540}},
      {.page = 1015,
       .controls = {2193, 2194, 2195, 2197, 2199, 2201, 2203, 2205, 2207, 2208, 2209}},
      {.page = 1004, .controls = {2107, 2100, 2102}, .row = DlgFindPageModule(1004)},
      {.page = 1002, .controls = {2007, 2017, 2053, 2070}, .row = DlgFindPageModule(1002)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DlgFindPageModule(c.page), c.row);
    ExpectControlsOnPage(c.page, c.controls);
  }
  // The edits know their settings; the secret ones are secrets.
  struct Bound {
    uint16_t page = 0;
    uint16_t control = 0;
    uint32_t setting = 0;
    // Left out in the rows of ordinary settings, so a row has to say true for EnvIsSecretSetting
    // to be expected to answer yes.
    bool secret = false;
  };
  const Bound bound[] = {
      {1019, 2241, kStgIdUserID},
      {1019, 2245, kStgIdJOBPassword, true},
      {1019, 2533, kStgIdStoredPassword, true},
      {1019, 3060, kStgIdSavePrintPassword, true},
      {1019, 3108, kStgIdPrintAndSavePassword, true},
      {1019, 2243, kStgIdMergeFileName},
      {4005, 2527, kStgIdChkPassword, true},
      {4019, 2988, kStgIdAuthenticationNetworkKey, true},
      {4020, 2996, kStgIdChkAuthenticationPassword, true},
      {4021, 2999, kStgIdChkAuthenticationNetworkKey, true},
      {4022, 3003, kStgIdAuthenticationUserName},
      {4022, 3006, kStgIdAuthenticationPassword, true},
      {4029, 3110, kStgIdDiskSpace},
      {1065, 2779, kStgIdHidden2Func3},
      {1065, 2780, kStgIdHidden2Func4},
      {1065, 2781, kStgIdHidden2Func5},
  };
  for (const Bound& b : bound) {
    SCOPED_TRACE(std::to_string(b.page) + "/" + std::to_string(b.control));
    const StgControlDef* control = Control(b.page, b.control);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->bound_item, nullptr);
    // Compares addresses: the control must point at the settings table's own entry, the same one
    // that Text and SetText use.
    EXPECT_EQ(control->bound_item, StgFindEntry(&ctx_->tables, b.setting));
    // Being secret and refusing pastes are separate properties. The disk-limit edit 3110 refuses
    // pastes while its disk-space setting is not secret, so a new field needs a decision on both.
    EXPECT_EQ(EnvIsSecretSetting(control->bound_item), b.secret);
  }
}

// --- The print-type page ----------------------------------------------------------------

struct ReentryCase {
  const char* what = "";
  // The value of kStgIdPrnMethod, which decides whose password OK asks about: 1 the job password,
  // 3 the stored one, 9 the saved one, and 8 falls to print-and-save.
  uint64_t method = 1;
  uint16_t edit = 0;
  uint32_t setting = 0;
  std::string script{};
  // IDOK in each row, even after a mismatch, because those scripts press OK a second time once the
  // password has been emptied.
  int result = IDOK;
  std::string password{};  // after the run
  bool reentry = true;     // dialog 4005 opened
  bool mismatch = false;
};

// Follows OK from the page into the re-entry dialog and back. In "matching", 2245 takes pw1, OK
// opens 4005, 2527 takes pw1 again, and the second OK closes both dialogs with the password kept.
// A cancelled re-entry empties the password as a mismatch does, but shows no warning, so the next
// OK finds nothing to ask about.
TEST_F(DlgPrintType, PasswordReentryAtOk) {
  const ReentryCase cases[] = {
      {.what = "empty password: no re-entry",
       .edit = 2245,
       .setting = kStgIdJOBPassword,
       .script = "press ok\n",
       .reentry = false},
      {.what = "matching",
       .edit = 2245,
       .setting = kStgIdJOBPassword,
       .script = "type 2245 \"pw1\"\npress ok\ntype 2527 \"pw1\"\npress ok\n",
       .password = "pw1"},
      {.what = "stored print type matching",
       .method = 3,
       .edit = 2533,
       .setting = kStgIdStoredPassword,
       .script = "type 2533 \"St0r\"\npress ok\ntype 2527 \"St0r\"\npress ok\n",
       .password = "St0r"},
      {.what = "saved print type matching",
       .method = 9,
       .edit = 3060,
       .setting = kStgIdSavePrintPassword,
       .script = "type 3060 \"s4ve\"\npress ok\ntype 2527 \"s4ve\"\npress ok\n",
       .password = "s4ve"},
      {.what = "another print type uses the print-and-save password",
       .method = 8,
       .edit = 3108,
       .setting = kStgIdPrintAndSavePassword,
       .script = "type 3108 \"ps\"\npress ok\ntype 2527 \"ps\"\npress ok\n",
       .password = "ps"},
      // After a mismatch the page stays with the password emptied: a second
      // OK closes it without asking again.
      {.what = "mismatch",
       .edit = 2245,
       .setting = kStgIdJOBPassword,
       .script = "type 2245 \"pw1\"\npress ok\ntype 2527 \"pw2\"\npress ok\nanswer ok\npress ok\n",
       .mismatch = true},
      {.what = "empty re-entry",
       .edit = 2245,
       .setting = kStgIdJOBPassword,
       .script = "type 2245 \"pw1\"\npress ok\npress ok\nanswer ok\npress ok\n",
       .mismatch = true},
      {.what = "re-entry cancelled",
       .edit = 2245,
       .setting = kStgIdJOBPassword,
       .script = "type 2245 \"pw1\"\npress ok\npress cancel\npress ok\n"},
  };
  for (const ReentryCase& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, kStgIdPrnMethod, c.method);
    // The context keeps its settings from case to case; without this an earlier password would
    // make the "empty password" kind of run ask for a re-entry.
    SetText(c.setting, "");
    const int result = Run(kDlgPrintTypePage, c.script);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(Opened(kDlgPasswordInputPage), c.reentry);
    EXPECT_EQ(boxes_,
              c.mismatch ? std::vector<std::string>{Warning(10034)} : std::vector<std::string>{});
    EXPECT_EQ(Text(c.setting), c.password);
    EXPECT_EQ(Text(kStgIdChkPassword), "") << "the re-entry copy is wiped";
    // The flag that notes an edited password must be down after each outcome, cancel and mismatch
    // included, or a later OK would start from a stale mark.
    EXPECT_EQ(StgGetPendingFlags(ctx_) & kDlgPendingPasswordEdited, 0u);
  }
}

// Pastes reach the page's filters through the edit's own window: a refused
// one leaves the text as it was, without a beep or a message.
// Each print-type password edit takes as many characters as the re-entry
// that is compared with it, the eight the OK check reads.
TEST_F(DlgPrintType, PasswordEditsTakeWhatTheReentryTakes) {
  HWND again = OpenPage(kDlgPasswordInputPage);
  ASSERT_NE(again, nullptr);
  // Asks the live edit for its limit, so the number compared below is the one in force after the
  // page engine has set the dialog up.
  const LRESULT reentry =
      SendMessageW(GetDlgItem(again, kDlgPasswordAgainEdit), EM_GETLIMITTEXT, 0, 0);
  EXPECT_EQ(reentry, 8);
  // The re-entry dialog is taken away and its window forgotten before the next page is made, so no
  // table row still points at a destroyed window.
  DestroyWindow(again);
  ForgetPageWindows();
  HWND window = OpenPage(kDlgPrintTypePage);
  ASSERT_NE(window, nullptr);
  for (uint16_t id : {kDlgJobPasswordEdit, kDlgStoredPasswordEdit, kDlgSavePasswordEdit,
                      kDlgPrintAndSavePasswordEdit}) {
    SCOPED_TRACE(id);
    // Compared with the re-entry's limit and not with 8 again: a page edit that took ten
    // characters would accept a password the user could not repeat in full in the re-entry.
    EXPECT_EQ(SendMessageW(GetDlgItem(window, id), EM_GETLIMITTEXT, 0, 0), reentry);
  }
}

// Drives the paste as a user would: click into the edit, Ctrl+V, then OK, and look at what the
// setting holds. A refused paste must leave the setting empty and still let OK close the page.
TEST_F(DlgPrintType, PastesIntoThePageAreFiltered) {
  struct Case {
    const char* what = "";
    uint16_t edit = 0;
    uint32_t setting = 0;
    // Written into the script between quotes, so it carries the script's escapes: A\"n here is
    // pasted as A"n.
    const char* clip = "";
    std::string text{};
  };
  const Case cases[] = {
      {.what = "user ID", .edit = 2241, .setting = kStgIdUserID, .clip = "AB12", .text = "AB12"},
      {.what = "user ID with a blank",
       .edit = 2241,
       .setting = kStgIdUserID,
       .clip = "12 34",
       .text = ""},
      {.what = "owner", .edit = 2423, .setting = kStgIdOwnerName, .clip = "Ann", .text = "Ann"},
      {.what = "owner with a quote",
       .edit = 2423,
       .setting = kStgIdOwnerName,
       .clip = "A\\\"n",
       .text = ""},
      {.what = "password", .edit = 2245, .setting = kStgIdJOBPassword, .clip = "pw", .text = ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // With method 3 the OK check looks at the stored password, which no case fills, so the
    // re-entry stays away and Opened has to answer no at the end.
    StgSetValue(ctx_, kStgIdPrnMethod, 3);
    SetText(c.setting, "");
    const std::string script = "clipboard \"" + std::string(c.clip) + "\"\nclick " +
                               std::to_string(c.edit) + "\nkey v ctrl\npress ok\n";
    EXPECT_EQ(Run(kDlgPrintTypePage, script), IDOK);
    EXPECT_FALSE(Beeped());
    EXPECT_EQ(boxes_, std::vector<std::string>{});
    EXPECT_EQ(Text(c.setting), c.text);
    EXPECT_FALSE(Opened(kDlgPasswordInputPage));
  }
}

// Checks the merge name on the way out of the page: forbidden names bring message 10051, a file
// already in the folder message 10050, and both leave the page open. The folder comes from the
// printer's INI section, here with a placeholder, so the run also passes through the folder
// expansion.
TEST_F(DlgPrintType, JobMergeNameAndFolderAtOk) {
  ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"DrvDefJobMergePath",
                                u"<OSDRIVE>\\Merge", ini_.c_str()));
  // The Windows directory is on C: here, so <OSDRIVE>\Merge expands to this folder.
  ASSERT_TRUE(MakeFolders(u"C:\\Merge"));
  // The file that makes "taken" a clash. The check adds .kmp to the typed name: "taken" meets
  // taken.kmp, in either case of letters, while "taken.kmp" does not meet it and passes.
  HANDLE f = CreateFileW(u"C:\\Merge\\taken.kmp", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  CloseHandle(f);
  struct Case {
    const char* name = "";
    int warning = 0;
  };
  const Case cases[] = {
      {"fresh", 0},     {"", 0},          {"a/b", 10051},      {"c:d", 10051},
      {"why?", 10051},  {"CON", 10051},   {"lpt1.doc", 10051}, {"taken", 10050},
      {"TAKEN", 10050}, {"taken.kmp", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdPrnMethod, 5);
    // Back to 0 before each run, so a character set found afterwards was set by this OK and not by
    // the case before.
    StgSetValue(ctx_, kStgIdCharSet, 0);
    SetText(kStgIdMergeFileName, c.name);
    // A warning leaves the page open, so those scripts answer the box and then cancel, which is
    // why IDCANCEL is the expected result below.
    const std::string script =
        c.warning == 0 ? "press ok\n" : "press ok\nanswer ok\npress cancel\n";
    const int result = Run(kDlgPrintTypePage, script);
    EXPECT_EQ(result, c.warning == 0 ? IDOK : IDCANCEL);
    EXPECT_EQ(boxes_, c.warning == 0 ? std::vector<std::string>{}
                                     : std::vector<std::string>{Warning(c.warning)});
    // A name sets the job's character set from the ANSI code page.
    if (c.warning == 0) {
      // An empty name leaves the character set at the 0 stored above; "fresh" sets it to the code
      // of the ANSI code page.
      EXPECT_EQ(StgGetValue(ctx_, kStgIdCharSet), c.name[0] != 0 ? StgGetAnsiCharsetCode() : 0u);
    }
  }
  // A quote that came another way is caught at OK too.
  StgSetValue(ctx_, kStgIdPrnMethod, 3);
  // Writes the setting directly, past the typed and the paste filter. OK then refuses with a beep
  // and keeps the page open, so the script has to cancel it.
  SetText(kStgIdOwnerName, "A\"B");
  EXPECT_EQ(Run(kDlgPrintTypePage, "press ok\npress cancel\n"), IDCANCEL);
  EXPECT_TRUE(Beeped());
}

// A placeholder counts only at the start of the folder. With the Windows directory D:\WinNT,
// <OSDRIVE>\Kmp becomes D:\Kmp and <OS>\Temp\Kmp becomes D:\WinNT\Temp\Kmp, while x<OS> comes back
// unchanged.
TEST_F(DlgPrintType, MergeFolderExpansion) {
  SetFact("WindowsDirectory", u"D:\\WinNT");
  WCHAR windows[260] = {};
  // The expected results are built from what the system call reports, so they agree with the
  // expansion even if the path comes back in another form than the fact was written.
  GetWindowsDirectoryW(windows, 260);
  const std::u16string win = windows;
  // The drive is the first two characters, so a shorter answer would make the substrings below
  // meaningless.
  ASSERT_GE(win.size(), 2u);
  EXPECT_EQ(DlgExpandJobMergeFolder(u"<OSDRIVE>\\Kmp"), win.substr(0, 2) + u"\\Kmp");
  EXPECT_EQ(DlgExpandJobMergeFolder(u"<OS>\\Temp\\Kmp"), win + u"\\Temp\\Kmp");
  EXPECT_EQ(DlgExpandJobMergeFolder(u"E:\\Jobs"), u"E:\\Jobs");
  EXPECT_EQ(DlgExpandJobMergeFolder(u"x<OS>"), u"x<OS>");
}

// A compare buffer that cannot be had keeps the dialog open; the copy is
// wiped all the same.
TEST_F(DlgPrintType, ReentryCompareWithoutMemory) {
  SetText(kStgIdJOBPassword, "pw");
  SetText(kStgIdChkPassword, "pw");
  // Three answers: 1 for equal, 0 for different, -1 when the compare buffer could not be had. The
  // caller must tell -1 from 0, as neither may close the dialog as a match.
  EXPECT_EQ(DlgCompareReentry(ctx_, kStgIdJOBPassword, kStgIdChkPassword), 1);
  EXPECT_EQ(Text(kStgIdChkPassword), "");
  SetText(kStgIdChkPassword, "px");
  EXPECT_EQ(DlgCompareReentry(ctx_, kStgIdJOBPassword, kStgIdChkPassword), 0);
  EXPECT_EQ(Text(kStgIdChkPassword), "");
  SetText(kStgIdChkPassword, "pw");
  // Armed after the settings are written and reset before they are read again, so that the failing
  // allocation is the one inside the comparison and not one in a helper of the test.
  platform::test::FailNthAllocation(1);
  EXPECT_EQ(DlgCompareReentry(ctx_, kStgIdJOBPassword, kStgIdChkPassword), -1);
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(Text(kStgIdChkPassword), "");
  // The comparison wipes the re-entry copy and leaves the password itself alone in all three
  // outcomes. Emptying it after a mismatch is done by the dialog code, as PasswordReentryAtOk
  // shows.
  EXPECT_EQ(Text(kStgIdJOBPassword), "pw");
}

// --- The advanced page ------------------------------------------------------------------

TEST_F(DlgPrintType, AdvancedApplyAsksForTheNetworkKeyAgain) {
  // One row per condition for the question: authentication on, secure mode on, the key edit
  // visited since the last apply, and a key present. The first three rows meet all of them and
  // differ in the user's reply; each of the last four drops one condition and must pass without
  // dialog 4021.
  struct Case {
    const char* what = "";
    uint64_t mode = 1;
    uint64_t secure = 1;
    bool focused = true;
    std::string key = "k3y";
    std::string script{};
    bool reentry = true;
    // The page's reply to the sheet, kept in DWLP_MSGRESULT. PSNRET_INVALID_NOCHANGEPAGE tells the
    // sheet to stay open on this page.
    LONG_PTR result = PSNRET_NOERROR;
    // What the walk returns: 1 means the apply was stopped here, 0 that the normal handling goes
    // on.
    int answer = 0;
    std::string key_after = "k3y";
    bool mismatch = false;
  };
  const Case cases[] = {
      {.what = "matching", .script = "type 2999 \"k3y\"\npress ok\n"},
      {.what = "different",
       .script = "type 2999 \"k3z\"\npress ok\nanswer ok\n",
       .result = PSNRET_INVALID_NOCHANGEPAGE,
       .answer = 1,
       .key_after = "",
       .mismatch = true},
      {.what = "cancelled",
       .script = "press cancel\n",
       .result = PSNRET_INVALID_NOCHANGEPAGE,
       .answer = 1,
       .key_after = ""},
      {.what = "secure mode off", .secure = 0, .reentry = false},
      {.what = "authentication off", .mode = 0, .reentry = false},
      {.what = "never focused", .focused = false, .reentry = false},
      {.what = "no key", .key = "", .reentry = false, .key_after = ""},
  };
  HWND page = OpenPage(kDlgAdvancedPage);
  ASSERT_NE(page, nullptr);
  g_current_page = page;
  StgDialogDef* advanced = Page(kDlgAdvancedPage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, c.mode);
    StgSetValue(ctx_, kStgIdPrnFuncAuthenticationSecureMode, c.secure);
    SetText(kStgIdAuthenticationNetworkKey, c.key);
    // Lowered before the focus moves, so the flag read a few lines on was raised by this case.
    StgClearPendingFlags(ctx_, kDlgPendingNetworkKeyFocus);
    // The focus entering the key edit raises the flag.
    SetFocus(GetDlgItem(page, kDlgAuthenticationBox));
    // The authentication box takes the focus first because setting the focus to a window that
    // already has it sends no message; from the second case on, the key edit would otherwise raise
    // nothing.
    if (c.focused) SetFocus(GetDlgItem(page, kDlgNetworkKeyEdit));
    EXPECT_EQ((StgGetPendingFlags(ctx_) & kDlgPendingNetworkKeyFocus) != 0, c.focused);
    // A value that neither expected reply uses, so an apply that forgets to write its reply is
    // seen as 77.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, 77);
    NMHDR apply{sheet_, 0, static_cast<UINT>(PSN_APPLY)};
    bool asked = false;
    // The apply is sent as a notification for the whole page, with no control. It opens the
    // re-entry from inside the walk, so the walk itself is what the script runs under, and `asked`
    // turns true only if a dialog came up.
    const int answer = RunWith(
        c.reentry ? c.script : "",
        [&] {
          return UiModuleControlEvent(ctx_, advanced, nullptr, WM_NOTIFY, 0,
                                      reinterpret_cast<LPARAM>(&apply));
        },
        [&] { asked = true; });
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(asked, c.reentry) << "dialog 4021";
    if (c.reentry) {
      EXPECT_EQ(GetWindowLongPtrW(page, DWLP_MSGRESULT), c.result);
    }
    EXPECT_EQ(boxes_,
              c.mismatch ? std::vector<std::string>{Warning(12014)} : std::vector<std::string>{});
    EXPECT_EQ(Text(kStgIdAuthenticationNetworkKey), c.key_after);
    EXPECT_EQ(Text(kStgIdChkAuthenticationNetworkKey), "");
    // The flag stays raised after a refused apply, so the key is asked for again next time. An
    // apply that goes through lowers it, also in the rows where a switch was off or the key was
    // empty.
    EXPECT_EQ((StgGetPendingFlags(ctx_) & kDlgPendingNetworkKeyFocus) != 0, c.answer == 1);
  }
  // A reset forgets the focus.
  SetFocus(GetDlgItem(page, kDlgNetworkKeyEdit));
  // Built by hand as the sheet would send it when the user cancels; the walk finds the message by
  // the code in NMHDR.
  NMHDR reset{sheet_, 0, static_cast<UINT>(PSN_RESET)};
  UiModuleControlEvent(ctx_, advanced, nullptr, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&reset));
  EXPECT_EQ(StgGetPendingFlags(ctx_) & kDlgPendingNetworkKeyFocus, 0u);
}

// The two switches run their command only when the box's check differs
// from the setting; the key edit's own commands are the row's.
TEST_F(DlgPrintType, AdvancedSwitchesAndKeyEditThroughTheWalk) {
  HWND page = OpenPage(kDlgAdvancedPage);
  ASSERT_NE(page, nullptr);
  StgDialogDef* advanced = Page(kDlgAdvancedPage);
  StgControlDef* box = Control(kDlgAdvancedPage, kDlgAuthenticationBox);
  ASSERT_NE(box, nullptr);
  struct Case {
    bool checked = false;
    uint64_t setting = 0;
    int answer = 0;
  };
  // All four pairs of check and setting. With box on and setting 0 the command runs, answers 1 and
  // the setting becomes 1; with box on and setting 1 the answer is 0 and the setting stays, so a
  // repeated click message does not turn the switch round.
  for (const Case& c : {Case{true, 0, 1}, Case{false, 1, 1}, Case{true, 1, 0}, Case{false, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.checked) + " " + std::to_string(c.setting));
    StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, c.setting);
    // BM_SETCHECK changes the picture and sends no click notification, so the click is handed to
    // the walk separately and box and setting can be made to disagree first.
    SendMessageW(box->window, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
    EXPECT_EQ(UiModuleControlEvent(ctx_, advanced, box, WM_COMMAND,
                                   Command(kDlgAuthenticationBox, BN_CLICKED), 0),
              c.answer);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode), c.checked ? 1u : 0u);
  }
  StgControlDef* key = Control(kDlgAdvancedPage, kDlgNetworkKeyEdit);
  ASSERT_NE(key, nullptr);
  // Answer 1 means the character is swallowed here, 0 that the edit gets it, as for the k in the
  // next check.
  EXPECT_EQ(UiModuleControlEvent(ctx_, advanced, key, WM_CHAR, 0x7F, 0), 1);
  EXPECT_EQ(UiModuleControlEvent(ctx_, advanced, key, WM_CHAR, u'k', 0), 0);
  ASSERT_TRUE(platform::user::PutClipboardText(u"k3y"));
  // Each character of "k3y" could be typed into this edit; the paste is refused because the field
  // is a key.
  EXPECT_EQ(UiModuleControlEvent(ctx_, advanced, key, WM_PASTE, 0, 0), 1);
  SetWindowTextW(key->window, u"new");
  EXPECT_EQ(UiModuleControlEvent(ctx_, advanced, key, WM_COMMAND,
                                 Command(kDlgNetworkKeyEdit, EN_CHANGE), 0),
            1);
  // The change notification copies the window's text into the setting, so typing takes effect
  // before any apply.
  EXPECT_EQ(Text(kStgIdAuthenticationNetworkKey), "new");
}

// --- The authentication dialog ------------------------------------------------------------

TEST_F(DlgPrintType, AuthenticationStoresItemsNineAndTen) {
  // Installed before the first run, so that the dialog finds a library to store into and its calls
  // are logged.
  InstallJobControl();
  struct Case {
    const char* what = "";
    uint64_t mode = 1;
    std::string script{};
    int result = IDOK;
    // In the order the library received them, since the whole lists are compared: item 9 comes
    // before item 10.
    std::vector<std::string> sets{};  // "set N" lines of the library
    // Whether the library was given command 9, which is expected when OK is pressed with
    // authentication switched off.
    bool drop_user = false;
    std::string user_after{};
    std::string password_after{};
    bool mismatch = false;
  };
  // With a user name alone the password is empty, so no re-entry comes up, but item 10 is still
  // stored. With authentication off, item 9 is dropped by a command, item 10 is stored, and both
  // settings end empty although the script typed them. A re-entry that differs stores nothing.
  const Case cases[] = {
      {.what = "both",
       .script = "type 3003 \"alice\"\ntype 3006 \"S3cr3tPw\"\npress ok\ntype 2996 "
                 "\"S3cr3tPw\"\npress ok\n",
       .sets = {"set 9", "set 10"},
       .user_after = "alice",
       .password_after = "S3cr3tPw"},
      {.what = "user name only",
       .script = "type 3003 \"bob\"\npress ok\n",
       .sets = {"set 9", "set 10"},
       .user_after = "bob"},
      {.what = "re-entry differs",
       .script = "type 3003 \"carol\"\ntype 3006 \"one\"\npress ok\ntype 2996 \"two\"\npress "
                 "ok\nanswer ok\npress cancel\n",
       .result = IDCANCEL,
       .mismatch = true},
      {.what = "authentication off",
       .mode = 0,
       .script = "type 3003 \"dave\"\ntype 3006 \"pw\"\npress ok\n",
       .sets = {"set 10"},
       .drop_user = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, c.mode);
    // Both character sets go back to 0, so the last checks can tell whether this run set them.
    StgSetValue(ctx_, kStgIdAuthUserNameCharSet, 0);
    StgSetValue(ctx_, kStgIdAuthPasswordCharSet, 0);
    SetText(kStgIdAuthenticationUserName, "");
    SetText(kStgIdAuthenticationPassword, "");
    // Drops what earlier cases logged; the result is not needed.
    JobControlTrace();
    EXPECT_EQ(Run(kDlgAuthenticationPage, c.script), c.result);
    EXPECT_EQ(boxes_,
              c.mismatch ? std::vector<std::string>{Warning(12013)} : std::vector<std::string>{});
    std::vector<std::string> sets;
    bool dropped = false;
    for (const std::string& line : JobControlTrace()) {
      // Cuts the line before " type", so "set 9" is compared and the details of the stored value
      // are not. A line without that word is kept whole.
      if (line.starts_with("set ")) sets.push_back(line.substr(0, line.find(" type")));
      if (line == "command 9") dropped = true;
    }
    EXPECT_EQ(sets, c.sets);
    EXPECT_EQ(dropped, c.drop_user);
    EXPECT_EQ(Text(kStgIdAuthenticationUserName), c.user_after);
    EXPECT_EQ(Text(kStgIdAuthenticationPassword), c.password_after);
    EXPECT_EQ(Text(kStgIdChkAuthenticationPassword), "");
    // The library's file holds the user name, never the password.
    const std::string state = tavo_test::ReadWholeFile(jc_folder_ / "ZIVOD64.state");
    // An empty user name would be found in any text, so the search is made only when one is
    // expected.
    if (!c.user_after.empty()) {
      EXPECT_NE(state.find(c.user_after), std::string::npos);
    }
    // Checked in each case and not just in the one that typed this password, so a copy left in the
    // file from the first run would fail a later one too.
    EXPECT_EQ(state.find("S3cr3tPw"), std::string::npos);
    const uint64_t charset = StgGetAnsiCharsetCode();
    // A character set is recorded only along with a stored value: after the user-name-only run the
    // name has the ANSI code and the password still has 0.
    EXPECT_EQ(StgGetValue(ctx_, kStgIdAuthUserNameCharSet), c.user_after.empty() ? 0u : charset);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdAuthPasswordCharSet),
              c.password_after.empty() ? 0u : charset);
  }
}

// --- Service dialogs -----------------------------------------------------------------------

TEST_F(DlgPrintType, HiddenFunctionAndDiskLimitWritePrinterData) {
  // Answers nullopt when the value cannot be read, which lets the checks below tell a deleted
  // value from one that is stored as 0.
  auto read = [&](LPCWSTR name) -> std::optional<DWORD> {
    DWORD type = 0, value = 0, needed = 0;
    if (GetPrinterDataW(printer_, name, &type, reinterpret_cast<BYTE*>(&value), sizeof(value),
                        &needed) != ERROR_SUCCESS)
      return std::nullopt;
    EXPECT_EQ(type, REG_DWORD);
    return value;
  };
  const DWORD old = 1;
  // Put there beforehand, so its absence after OK shows that it was deleted and not merely never
  // written.
  ASSERT_EQ(SetPrinterDataW(printer_, kDlgKdfSaveValue, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&old), sizeof(old)),
            ERROR_SUCCESS);
  // The dialog's three switch boxes set the three switches its OK reads.
  StgSetValue(ctx_, kStgIdHidden2Func3, 0);
  // Starts on, opposite to what the script sets, as the switch for 2779 starts off; both changes
  // must therefore come from the boxes.
  StgSetValue(ctx_, kStgIdHidden2Func4, 1);
  StgSetValue(ctx_, kStgIdHidden2Func5, 0);
  EXPECT_EQ(Run(kDlgHiddenFunctionPage, "check 2779 on\ncheck 2780 off\npress ok\n"), IDOK);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdHidden2Func3), 1u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdHidden2Func4), 0u);
  // Box 2779 on writes its value as 1, while box 2780 off takes its value out of the printer data.
  EXPECT_EQ(read(kDlgKmfSaveValue), std::optional<DWORD>(1));
  EXPECT_EQ(read(kDlgKdfSaveValue), std::nullopt) << "0 deletes the value";
  EXPECT_FALSE(Opened(kDlgDiskLimitPage));

  // With the disk limit switched on, its dialog decides: cancelled keeps the
  // hidden-function dialog open.
  StgSetValue(ctx_, kStgIdDiskSpace, 500);
  // The first OK opens the limit dialog, the first cancel closes that, and the second cancel
  // closes the hidden-function dialog that stayed behind. Were it closed already, the last step
  // would have nothing to press.
  EXPECT_EQ(Run(kDlgHiddenFunctionPage, "check 2781 on\npress ok\npress cancel\npress cancel\n"),
            IDCANCEL);
  EXPECT_TRUE(Opened(kDlgDiskLimitPage));
  EXPECT_EQ(read(kDlgDiskLimitValue), std::nullopt);
  // Here the second OK belongs to the limit dialog, and accepting it closes both, with the limit
  // of 500 written as it stands.
  EXPECT_EQ(Run(kDlgHiddenFunctionPage, "check 2781 on\npress ok\npress ok\n"), IDOK);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdHidden2Func5), 1u);
  EXPECT_EQ(read(kDlgDiskLimitValue), std::optional<DWORD>(500));

  // A plain user may not write printer data: the message, the dialog stays.
  SetFact("IsAdmin", u"0");
  StgSetValue(ctx_, kStgIdHidden2Func5, 0);
  // Off would delete the value written in the first run, as seen above. That it can still be read
  // as 1 afterwards shows that the refused OK changed nothing.
  StgSetValue(ctx_, kStgIdHidden2Func3, 0);
  EXPECT_EQ(Run(kDlgHiddenFunctionPage, "press ok\nanswer ok\npress cancel\n"), IDCANCEL);
  // One message for the whole OK, not one for each of the values that could not be written. The
  // count is asserted before anything relies on it.
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(read(kDlgKmfSaveValue), std::optional<DWORD>(1)) << "nothing changed";
  SetFact("IsAdmin", u"1");
}

// A limit of -1 keeps the limit dialog open with the focus in its edit;
// pastes into the edit are refused.
TEST_F(DlgPrintType, DiskLimitRefusesMinusOneAndPastes) {
  HWND page = OpenPage(kDlgDiskLimitPage);
  ASSERT_NE(page, nullptr);
  StgDialogDef* limit = Page(kDlgDiskLimitPage);
  StgControlDef* edit = Control(kDlgDiskLimitPage, kDlgDiskLimitEdit);
  ASSERT_NE(edit, nullptr);
  ASSERT_TRUE(platform::user::PutClipboardText(u"12"));
  // Digits would suit this number field, so the refusal comes from the field and not from the
  // text.
  EXPECT_EQ(UiModuleControlEvent(ctx_, limit, edit, WM_PASTE, 0, 0), 1);
  DWORD type = 0, value = 0, needed = 0;
  // Minus one as an unsigned 32-bit number.
  StgSetValue(ctx_, kStgIdDiskSpace, 0xFFFFFFFFu);
  // Answer 1 holds the dialog open, because the default closing does not follow. The OK is sent as
  // a command without a control, as for the page as a whole.
  EXPECT_EQ(UiModuleControlEvent(ctx_, limit, nullptr, WM_COMMAND, IDOK, 0), 1);
  EXPECT_EQ(GetFocus(), edit->window);
  EXPECT_NE(GetPrinterDataW(printer_, kDlgDiskLimitValue, &type, reinterpret_cast<BYTE*>(&value),
                            sizeof(value), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  StgSetValue(ctx_, kStgIdDiskSpace, 0);
  // Zero is a valid limit: answer 0 lets the engine close the dialog. Unlike the switches of the
  // hidden-function dialog, where 0 deletes the value, a limit of 0 is stored.
  EXPECT_EQ(UiModuleControlEvent(ctx_, limit, nullptr, WM_COMMAND, IDOK, 0), 0);
  ASSERT_EQ(GetPrinterDataW(printer_, kDlgDiskLimitValue, &type, reinterpret_cast<BYTE*>(&value),
                            sizeof(value), &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(value, 0u) << "0 is written unchanged";
}

// While a version dialog is open, the version setting holds the DummyVersion entry of the model
// INI; when it closes, by OK or by cancel, the real one is back. Each case is run for both version
// dialogs.
TEST_F(DlgPrintType, VersionDialogShowsTheDummyVersionWhileOpen) {
  SetText(kStgIdWdmDriverVersion, "3.10");
  const std::u16string model_ini = EnvGetModelIniPath(ctx_);
  ASSERT_FALSE(model_ini.empty());
  ASSERT_TRUE(MakeFolders(model_ini.substr(0, model_ini.rfind(u'\\'))));
  struct Case {
    const char* what = "";
    // Null stands for no entry at all, which differs from the empty entry in the last case; both
    // must leave the real version showing.
    const char16_t* dummy = nullptr;
    const char* close = "press ok\n";
    std::string inside{};
  };
  const Case cases[] = {
      {.what = "no entry", .inside = "3.10"},
      {.what = "dummy, OK", .dummy = u"9.99", .inside = "9.99"},
      {.what = "dummy, Cancel", .dummy = u"9.99", .close = "press cancel\n", .inside = "9.99"},
      {.what = "empty entry", .dummy = u"", .inside = "3.10"},
  };
  for (uint16_t dialog : {kDlgVersionPage, kDlgVersion2Page}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(dialog) + " " + c.what);
      ASSERT_TRUE(EnvIniWriteString(u"common", u"DummyVersion", c.dummy, model_ini.c_str()));
      // A mark no version uses, so a dialog that never came up is seen as "-" and not taken for an
      // empty version.
      std::string inside = "-";
      // The second version dialog has no Cancel button: Escape cancels it.
      const std::string close = dialog == kDlgVersion2Page && std::string(c.close) == "press cancel\n"
                                    ? "key escape\n"
                                    : c.close;
      // The lambda reads the setting while the dialog is up, the one moment at which the
      // replacement can be seen. The dialog's result plays no part in this test.
      Run(dialog, close, [&] { inside = Text(kStgIdWdmDriverVersion); });
      EXPECT_EQ(inside, c.inside);
      EXPECT_EQ(Text(kStgIdWdmDriverVersion), "3.10");
      // The state block's copy must be empty again after closing, or the next dialog would start
      // with a version left over from this one.
      EXPECT_EQ(UiGetStateBlock(ctx_)->driver_version_copy[0], 0);
    }
  }
}

// OK in the input dialog opens the confirmation first. Pressing 7 there goes back to the input,
// which the script then cancels; pressing OK there closes both dialogs, and the result is IDOK.
TEST_F(DlgPrintType, UserCodeIsConfirmedBeforeTheInputCloses) {
  EXPECT_EQ(Run(kDlgUserCodeInputPage, "press ok\npress 7\npress cancel\n"), IDCANCEL);
  EXPECT_TRUE(Opened(kDlgUserCodeConfirmPage));
  EXPECT_EQ(Run(kDlgUserCodeInputPage, "press ok\npress ok\n"), IDOK);
}

// --- The printer configuration page and the output-tray names ------------------------------

int g_sync_boxes = 0;
// Takes the place of the message box and answers as if OK had been pressed, so no window blocks
// the test. It is a plain function, so its count is kept in a global.
int SyncSink(LPCWSTR, LPCWSTR, UINT) {
  ++g_sync_boxes;
  return IDOK;
}

TEST_F(DlgPrintType, ConfigurationPageControls) {
  HWND window = OpenPage(kDlgPrinterInitPage);
  ASSERT_NE(window, nullptr);
  StgDialogDef* page = Page(kDlgPrinterInitPage);
  // Sends one event for one control as the page engine's walk does. Answer 1 means that this
  // module has dealt with it, 0 that the engine goes on with its own handling.
  auto walk = [&](uint16_t id, UINT message, WPARAM wparam) {
    StgControlDef* control = Control(kDlgPrinterInitPage, id);
    EXPECT_NE(control, nullptr) << id;
    return UiModuleControlEvent(ctx_, page, control, message, wparam, 0);
  };
  // The option button's device query fails here (no bidirectional
  // library): the state is set all the same and message 7002 shown.
  g_sync_boxes = 0;
  // Set before the click, since the message comes up within the walk, and taken out again
  // afterwards so later tests do not use this sink.
  inst_test::SetSyncMessageSink(SyncSink);
  StgSetValue(ctx_, kStgIdBiDirect, 0);
  EXPECT_EQ(walk(kDlgInitOptionButton, WM_COMMAND, Command(kDlgInitOptionButton, BN_CLICKED)), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdBiDirect), 1u);
  EXPECT_EQ(g_sync_boxes, 1);
  inst_test::SetSyncMessageSink(nullptr);
  // The version button fetches and lets the engine go on.
  EXPECT_EQ(walk(kDlgInitVersionButton, WM_COMMAND, Command(kDlgInitVersionButton, BN_CLICKED)), 0);
  // The fit box names the regional paper.
  StgControlDef* fit = Control(kDlgPrinterInitPage, kDlgInitA4FitBox);
  ShowWindow(fit->window, SW_SHOW);
  EXPECT_EQ(walk(kDlgInitA4FitBox, WM_PAINT, 0), 0);
  WCHAR text[128] = {};
  GetWindowTextW(fit->window, text, 128);
  // The expected text depends on the region of the context: Letter where paper is measured in
  // inches, A4 elsewhere.
  EXPECT_EQ(N(text), String(StgIsInchRegion(ctx_) ? kDlgStringFitLetter : kDlgStringFitA4));
  // The user ID takes only letters and digits from the clipboard.
  ASSERT_TRUE(platform::user::PutClipboardText(u"12 34"));
  // The blank makes the whole paste fail; it is not trimmed out to leave 1234. The next paste,
  // digits alone, gets answer 0 and is left to the edit.
  EXPECT_EQ(walk(kDlgUserIdEdit, WM_PASTE, 0), 1);
  ASSERT_TRUE(platform::user::PutClipboardText(u"1234"));
  EXPECT_EQ(walk(kDlgUserIdEdit, WM_PASTE, 0), 0);
  // The user-code button hands the language to the job-control library.
  InstallJobControl();
  EXPECT_EQ(walk(kDlgInitUserCodeButton, WM_COMMAND, Command(kDlgInitUserCodeButton, BN_CLICKED)),
            0);
  bool language = false;
  // Reading the trace empties it, so one pass looks at all lines and keeps a hit from any of them.
  for (const std::string& line : JobControlTrace()) language |= line.starts_with("language ");
  EXPECT_TRUE(language);
}

// A different print area warns once and keeps the choice; the same one,
// picked again, says nothing. The combo names the standard area first, then
// edge to edge, each by its own code, not by the standard area's stored 0,
// which has no string and would read blank.
TEST_F(DlgPrintType, PrintAreaChoiceWarnsAndKeepsTheChoice) {
  HWND window = OpenPage(kDlgPrinterInitPage);
  ASSERT_NE(window, nullptr);
  StgControlDef* area = Control(kDlgPrinterInitPage, kDlgInitPrintAreaCombo);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(area->bound_item, StgFindEntry(&ctx_->tables, kStgIdExtPrintArea));
  ASSERT_EQ(SendMessageW(area->window, CB_GETCOUNT, 0, 0), 2);
  // Stored 0 is the standard area, 1 edge to edge.
  for (LRESULT i = 0; i < 2; ++i) {
    // The item data holds the option code and not the stored value. Mapping the code back must
    // give the entry's position: the first entry has a non-zero code and still maps to the stored
    // 0.
    const auto code = static_cast<uint64_t>(SendMessageW(area->window, CB_GETITEMDATA, i, 0));
    EXPECT_NE(code, 0u);
    EXPECT_EQ(StgMapFromOptionCode(ctx_, area->bound_item, code), static_cast<uint64_t>(i));
    WCHAR text[64] = {};
    SendMessageW(area->window, CB_GETLBTEXT, static_cast<WPARAM>(i),
                 reinterpret_cast<LPARAM>(text));
    EXPECT_NE(text[0], u'\0') << "entry " << i;
  }
  const std::string warning = Warning(kDlgStringPrintAreaChanged);
  constexpr uint64_t kStandard = 0, kEdge = 1;
  struct Case {
    const char* what = "";
    uint64_t before = 0;
    size_t boxes = 0;
  };
  const Case cases[] = {
      {.what = "standard to edge", .before = kStandard, .boxes = 1},
      {.what = "edge again", .before = kEdge, .boxes = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the setting differs between the cases, since both pick the second entry: from stored 0
    // that is a change and warns, from stored 1 it is the same choice and stays silent.
    StgSetValue(ctx_, kStgIdExtPrintArea, c.before);
    ui_testing::ScopedBoxAnswers answers;
    answers.answers = {IDOK};
    // Selecting by message sends no notification, so the change is reported to the page by hand in
    // the next statement, as the combo would when a user picks an entry.
    SendMessageW(area->window, CB_SETCURSEL, 1, 0);
    SendMessageW(window, WM_COMMAND, Command(kDlgInitPrintAreaCombo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(area->window));
    Pump();
    std::vector<std::string> boxes;
    for (const std::string& line : answers.lines())
      if (line.starts_with("msgbox")) boxes.push_back(line);
    // Fatal, because the next check reads the first element.
    ASSERT_EQ(boxes.size(), c.boxes);
    if (c.boxes == 1) {
      EXPECT_EQ(boxes[0], warning);
    }
    EXPECT_EQ(StgGetValue(ctx_, kStgIdExtPrintArea), kEdge) << "the choice stays";
  }
}

// The finishing page's default button runs the staple and punch lists'
// description actions only under the master lock, each only with its
// switch on: the demo moves a first-edge position off a landscape sheet.
TEST_F(DlgPrintType, FinishingDefaultButtonUnderTheMasterLock) {
  HWND window = OpenPage(kDlgFinishPage);
  ASSERT_NE(window, nullptr);
  StgDialogDef* page = Page(kDlgFinishPage);
  StgControlDef* button = Control(kDlgFinishPage, kDlgFinishDefaultButton);
  ASSERT_NE(button, nullptr);
  for (uint16_t list : {kDlgStapleTypeList, kDlgPunchTypeList}) {
    // The button's work goes through the lists' bound nodes; a list that is missing or not bound
    // would make the cases below pass or fail for the wrong reason.
    ASSERT_NE(Control(kDlgFinishPage, list), nullptr) << list;
    ASSERT_NE(Control(kDlgFinishPage, list)->bound_node, nullptr) << list;
  }
  // A landscape sheet: landscape, neither N-up nor two-sided.
  StgSetValue(ctx_, kStgIdOrientation, 2);
  StgSetValue(ctx_, kStgIdFuncSelectNup, 0);
  StgSetValue(ctx_, kStgIdFuncSelectDuplex, 0);
  // Staple positions are stored as character codes, 65 for A and 34 for the quote, while the punch
  // positions are the small numbers 1 and 2.
  constexpr uint64_t kStapleA = 65, kStapleQuote = 34;  // first and second edge
  constexpr uint64_t kPunch1 = 1, kPunch2 = 2;
  struct Case {
    const char* what = "";
    uint64_t lock = 0;
    uint64_t staple_on = 0;
    uint64_t punch_on = 0;
    uint64_t staple = 0;
    uint64_t punch = 0;
  };
  const Case cases[] = {
      {.what = "no lock",
       .lock = 0,
       .staple_on = 1,
       .punch_on = 1,
       .staple = kStapleA,
       .punch = kPunch1},
      {.what = "lock",
       .lock = 1,
       .staple_on = 1,
       .punch_on = 1,
       .staple = kStapleQuote,
       .punch = kPunch2},
      {.what = "lock, no staple",
       .lock = 1,
       .staple_on = 0,
       .punch_on = 1,
       .staple = kStapleA,
       .punch = kPunch2},
      {.what = "lock, no punch",
       .lock = 1,
       .staple_on = 1,
       .punch_on = 0,
       .staple = kStapleQuote,
       .punch = kPunch1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StgSetValue(ctx_, kStgIdLock000InfoBitDefault, c.lock);
    StgSetValue(ctx_, kStgIdFuncSelectStaple, c.staple_on);
    StgSetValue(ctx_, kStgIdFuncSelectPunch, c.punch_on);
    // Both positions go back to the first edge for each case, so a move shows as a changed value.
    // With the lock on, staple off and punch on, the staple stays at 65 and the punch goes from 1
    // to 2.
    StgSetValue(ctx_, kStgIdTdmStapleType, kStapleA);
    StgSetValue(ctx_, kStgIdTdmPunchType, kPunch1);
    // The button counts as handled in each case, with the lock or without it; the lock decides
    // only whether the positions move.
    EXPECT_EQ(UiModuleControlEvent(ctx_, page, button, WM_COMMAND,
                                   Command(kDlgFinishDefaultButton, BN_CLICKED), 0),
              1);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdTdmStapleType), c.staple);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdTdmPunchType), c.punch);
  }
}

TEST_F(DlgPrintType, OneTrayModelMovesTheMultiTrayLabel) {
  // The model is changed before the page is made, because the label is placed while the page is
  // being set up. The cast is needed as the context holds its model as read-only.
  const_cast<StgModelInfo*>(ctx_->model)->machine_id = kDlgOneTrayModel;
  HWND window = OpenPage(kDlgPrinterInitPage);
  ASSERT_NE(window, nullptr);
  RECT multi{}, manual{};
  GetWindowRect(GetDlgItem(window, kDlgInitMultiTrayLabel), &multi);
  GetWindowRect(GetDlgItem(window, kDlgInitManualTrayLabel), &manual);
  // All four edges are compared, so the label must have taken over the size of the manual-tray
  // label as well as its place.
  EXPECT_EQ(multi.left, manual.left);
  EXPECT_EQ(multi.top, manual.top);
  EXPECT_EQ(multi.right, manual.right);
  EXPECT_EQ(multi.bottom, manual.bottom);
}

// The name edits have the odd ids from 2193 on, and the tray number follows from the id: (2197 -
// 2193) / 2 + 1 = 3, and 2209 gives 9. The focus on another control gives 0, and those rows stand
// after numbered ones, so a number that stuck would be noticed.
TEST_F(DlgPrintType, TrayNameFocusSetsTheTrayNumber) {
  HWND window = OpenPage(kDlgPrintPostPage);
  ASSERT_NE(window, nullptr);
  struct Case {
    uint16_t focus = 0;
    uint64_t tray = 0;
  };
  const Case cases[] = {{2197, 3}, {2193, 1}, {2209, 9}, {2194, 0}, {2201, 5}, {IDOK, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    SetFocus(GetDlgItem(window, c.focus));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdPrintPostTrayNo), c.tray);
  }
  // A changed name refills the output-tray combos.
  ui_testing::ScopedCallRecorder recorder;
  StgControlDef* edit = Control(kDlgPrintPostPage, 2195);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgPrintPostPage), edit, WM_COMMAND,
                                 Command(2195, EN_CHANGE), 0),
            1);
  // Exactly one refill for one change. The recorder starts after the focus loop, so calls made
  // there are not counted.
  EXPECT_EQ(recorder.Only({"DlgRefreshOutputTrayCombos"}).size(), 1u);
  // An even id between two name edits: its change is not this module's business, so the answer is
  // 0.
  StgControlDef* other = Control(kDlgPrintPostPage, 2196);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgPrintPostPage), other, WM_COMMAND,
                                 Command(2196, EN_CHANGE), 0),
            0);
}

// A new paper choice on the basic page runs the default handling, marks
// the sheet changed and draws the whole page again: a box the change did
// not touch shows its setting again too. The preset page's combos stay
// with the page engine (it applies the preset again, keeping the tray).
int g_paper_commands = 0;
// Stands in for the combos' default command in the control-type table. Answering 1 reports the
// choice as handled, and the count shows whether the module called the default handling at all.
int CountPaperCommand(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM) {
  ++g_paper_commands;
  return 1;
}

TEST_F(DlgPrintType, PaperCombosMarkTheSheetAndRefreshThePage) {
  struct Case {
    uint16_t page = 0;
    uint16_t combo = 0;
    // A selection by default; the one row with CBN_DROPDOWN shows that opening the list is not a
    // choice.
    uint16_t code = CBN_SELCHANGE;
    // One number for four expectations: the walk's answer, the calls of the default handling, the
    // changed marks on the sheet, and whether the page was drawn again.
    int answer = 0;
  };
  const Case cases[] = {
      {.page = 1002, .combo = kDlgSourceTrayCombo, .answer = 1},
      {.page = 1002, .combo = kDlgPaperSizeCombo, .answer = 1},
      {.page = 1002, .combo = kDlgBasicPrintSizeCombo, .answer = 1},
      {.page = 1002, .combo = kDlgPaperSizeCombo, .code = CBN_DROPDOWN},
      {.page = 1002, .combo = 2066},
      {.page = 1001, .combo = kDlgSourceTrayCombo},
      {.page = 1001, .combo = kDlgPaperSizeCombo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.combo) + " " +
                 std::to_string(c.code));
    HWND window = OpenPage(c.page);
    ASSERT_NE(window, nullptr);
    StgDialogDef* page = Page(c.page);
    StgControlDef* combo = Control(c.page, c.combo);
    ASSERT_NE(combo, nullptr);
    // A bound button of the page (one-sided, cover) shown wrong.
    StgControlDef* other = Control(c.page, c.page == 1001 ? 5701 : 2071);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->bound_item, nullptr);
    // The box is turned to the opposite of its setting behind the page's back. Drawing the page
    // again puts it right, so its state afterwards tells whether the whole page was refreshed or
    // just the combo.
    const LRESULT shown = SendMessageW(other->window, BM_GETCHECK, 0, 0);
    SendMessageW(other->window, BM_SETCHECK, shown == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED, 0);
    g_changed = 0;
    g_changed_page = 0;
    g_paper_commands = 0;
    // Combos count their default handling; check boxes stay as they are.
    const UiControlType* box = UiFindControlType(0x16);
    ASSERT_NE(box, nullptr);
    // A table of two rows for the length of one walk: type 0x30 counts, and the real row for 0x16
    // is copied in so that the refresh can still draw check boxes. The copy is made before the
    // table is exchanged, and the array has to live until the normal table is put back.
    const UiControlType rows[] = {{.type = 0x30, .command = CountPaperCommand}, *box};
    ui_test::SetControlTypeRows(rows, std::size(rows));
    const int answer = UiModuleControlEvent(ctx_, page, combo, WM_COMMAND, Command(c.combo, c.code),
                                            reinterpret_cast<LPARAM>(combo->window));
    ui_test::SetControlTypeRows(nullptr, 0);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(g_paper_commands, c.answer) << "the default handling";
    EXPECT_EQ(g_changed, c.answer);
    // Compares two truths: the box shows its setting again exactly when the answer was 1. In the
    // other rows it must still be wrong, which shows that no refresh took place.
    EXPECT_EQ(SendMessageW(other->window, BM_GETCHECK, 0, 0) == shown, c.answer == 1)
        << "the page drawn again shows the untouched box's setting";
    if (c.answer == 1) {
      EXPECT_EQ(g_changed_page, reinterpret_cast<WPARAM>(window));
    }
    // The next case opens a page anew, maybe the same one, so the old window goes and the tables
    // must not keep its handle.
    DestroyWindow(window);
    ForgetPageWindows();
  }
}

// --- The row's commands and events ----------------------------------------------------------

TEST_F(DlgPrintType, CommandsOfTheRow) {
  // 901 stays the library's, answered through the row.
  StgSetValue(ctx_, kStgIdCopies, 4);
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, 901));
  // The command carries the number of copies, 4, into the cycle of separation sheets, which shows
  // that it was carried out and not just accepted.
  EXPECT_EQ(StgGetValue(ctx_, kStgIdSeparationSheetCycle), 4u);
  // 250 fetches and loads the user code; 324 checks the last command's
  // control. Both answer.
  InstallJobControl();
  // The trace is read afterwards for a "get 1" line, the proof that the library was asked and the
  // command did not merely answer yes.
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandFetchDevice));
  bool loaded = false;
  for (const std::string& line : JobControlTrace()) loaded |= line.starts_with("get 1");
  EXPECT_TRUE(loaded);
  UiEnsureStateBlock(ctx_)->last_command_id = 2017;
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, kDlgCommandLastControlConflict));
  // A number no module claims, next to the known 250: the offer must come back refused.
  EXPECT_FALSE(StgOfferGroupCommand(ctx_, 251));
}

// Sends the events through the broadcast that all modules share and looks at what comes back in
// the event's data. Each value starts out different from the expected one, such as 5 where 0 is
// due, so an event nobody answers fails.
TEST_F(DlgPrintType, EventsOfTheRow) {
  DWORD flag = 0;
  // The broadcast returns the number of handlers, so here it has gone through the whole table and
  // was not stopped by the first that answered.
  EXPECT_EQ(StgBroadcastGroupEvent(ctx_, kStgEventBidiTrayRead, &flag), kStgGroupHandlerCount);
  EXPECT_EQ(flag, 1u);
  flag = 0;
  StgBroadcastGroupEvent(ctx_, kStgEventRegionalPaper, &flag);
  EXPECT_EQ(flag, 1u);
  DWORD all = 5;
  StgBroadcastGroupEvent(ctx_, kStgEventAllResolutionsFlag, &all);
  EXPECT_EQ(all, 0u);
  StgBidiDeviceQueryEvent query{nullptr, 9};
  StgBroadcastGroupEvent(ctx_, kStgEventBidiDeviceQuery, &query);
  EXPECT_EQ(query.value, 0) << "no device answers here";
  // 66: sent by the page refresh for each control with feature bit 10.
  stg_test::OverrideFeatureBit(10, true);
  StgSetValue(ctx_, kStgIdFunc2SelectUICtrlCopyGuard, 1);
  StgDialogDef* edit = Page(kStgDialogEdit);
  ASSERT_NE(edit, nullptr);
  StgControlDef* guard = Control(kStgDialogEdit, 2928);
  ASSERT_NE(guard, nullptr);
  // Cleared first, so the hidden state found after the event was set by the event.
  guard->state = 0;
  StgPageEvent refreshed{edit, guard};
  StgBroadcastGroupEvent(ctx_, kStgEventPageControls, &refreshed);
  EXPECT_EQ(guard->state & kStgControlShownMask, kStgControlHidden);
  // The override takes no context, so it is not tied to this fixture and has to be put back before
  // other tests run.
  stg_test::OverrideFeatureBit(10, false);
  // 67 marks the control for the next refresh.
  guard->flag_word = 0;
  // Uses the same page and control pair as the event before; what differs is the mark, left in the
  // flag word and not in the state.
  StgBroadcastGroupEvent(ctx_, kStgEventControlChanged, &refreshed);
  EXPECT_NE(guard->flag_word & kStgControlInitAgainFlag, 0);
}

// Event 14 opens the hidden-function dialog only for the companion
// interface's sheet; an applied sheet is marked changed afterwards.
TEST_F(DlgPrintType, HiddenFunctionEvent) {
  HWND page_window = CreateWindowExW(0, u"STATIC", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, sheet_,
                                     nullptr, nullptr, nullptr);
  StgDialogDef* basic = Page(1002);
  // The event finds its page window through the dialog's table row, so a plain child window is
  // enough and the page itself need not be made.
  basic->window = page_window;
  g_current_page = page_window;
  UiPageControlEvent event{basic, nullptr, 0};
  for (uint64_t source : {0u, 1u}) {
    SCOPED_TRACE(source);
    StgSetValue(ctx_, kStgIdCallSrc, source);
    // Set again for each source, as it stands for a sheet that has already been applied, the
    // condition for marking it changed.
    UiEnsureStateBlock(ctx_)->apply_done = 1;
    g_changed = 0;
    bool up = false;
    // For source 0 the script is empty, since no dialog should come up; for source 1 the dialog is
    // cancelled, and the sheet is marked changed even so.
    RunWith(
        source == 1 ? "press cancel\n" : "",
        [&] {
          return static_cast<int>(StgBroadcastGroupEvent(ctx_, kDlgEventHiddenFunction, &event));
        },
        [&] { up = true; });
    EXPECT_EQ(up, source == 1);
    EXPECT_EQ(g_changed, source == 1 ? 1 : 0);
    if (source == 1) {
      EXPECT_EQ(g_changed_page, reinterpret_cast<WPARAM>(page_window));
    }
  }
  // The row outlives this test's window, so the handle is taken out again.
  basic->window = nullptr;
}

TEST_F(DlgPrintType, RefocusAfterAMessage) {
  HWND window = OpenPage(kDlgPrintTypePage);
  ASSERT_NE(window, nullptr);
  StgDialogDef* page = Page(kDlgPrintTypePage);
  // Finds a message's key from its string id by going through the message table. It answers 0 when
  // the string is not there, which is why the callers assert a non-zero key before they use it.
  auto key_of = [&](uint16_t string_id) -> uint32_t {
    for (size_t i = 0; i < ctx_->tables.messages.count; ++i)
      if (ctx_->tables.messages.rows[i].string_id == string_id)
        return ctx_->tables.messages.rows[i].key;
    return 0;
  };
  StgSetValue(ctx_, kStgIdPrnMethod, 1);
  SetText(kStgIdJOBPassword, "pw");
  const uint32_t user_id_key = key_of(10004);
  ASSERT_NE(user_id_key, 0u);
  // A message about the user ID puts the focus into that edit and leaves the password alone. The
  // second message belongs to the password of print type 1, so its edit gets the focus and the
  // setting is emptied.
  EXPECT_EQ(DlgSendRefocus(ctx_, page, nullptr, user_id_key), 1);
  EXPECT_EQ(GetFocus(), GetDlgItem(window, kDlgUserIdEdit));
  EXPECT_EQ(Text(kStgIdJOBPassword), "pw");
  const uint32_t other_key = key_of(10048);
  ASSERT_NE(other_key, 0u);
  EXPECT_EQ(DlgSendRefocus(ctx_, page, nullptr, other_key), 1);
  EXPECT_EQ(GetFocus(), GetDlgItem(window, kDlgJobPasswordEdit));
  EXPECT_EQ(Text(kStgIdJOBPassword), "") << "the password is typed again";
}

// --- Secrets -------------------------------------------------------------------------------

// After a run that typed every secret, no store, settings file, preset,
// mirror or summary holds one.
TEST_F(DlgPrintType, NoSecretReachesAStoreOrASummary) {
  InstallJobControl();
  // The print type decides which password OK handles, so the job password is typed under type 1
  // and the stored one under type 3, each confirmed in the re-entry dialog.
  StgSetValue(ctx_, kStgIdPrnMethod, 1);
  ASSERT_EQ(Run(kDlgPrintTypePage,
                "type 2241 \"U1\"\ntype 2245 \"Jq7Pw\"\npress ok\ntype 2527 \"Jq7Pw\"\npress ok\n"),
            IDOK);
  StgSetValue(ctx_, kStgIdPrnMethod, 3);
  ASSERT_EQ(Run(kDlgPrintTypePage, "type 2533 \"Sx8P\"\npress ok\ntype 2527 \"Sx8P\"\npress ok\n"),
            IDOK);
  StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, 1);
  ASSERT_EQ(Run(kDlgAuthenticationPage,
                "type 3003 \"alice\"\ntype 3006 \"Au9Pw\"\npress ok\ntype 2996 \"Au9Pw\"\npress "
                "ok\n"),
            IDOK);
  // These three are put into the settings directly; what is tested here is where settings are
  // written, not how they were entered.
  SetText(kStgIdAuthenticationNetworkKey, "Nk4Key");
  SetText(kStgIdSavePrintPassword, "Sv5Pw");
  SetText(kStgIdPrintAndSavePassword, "Ps6Pw");
  // Six different strings, so a hit names the setting that got out, and each is unusual enough not
  // to turn up in a file by chance.
  const std::vector<std::string> secrets = {"Jq7Pw", "Sx8P", "Au9Pw", "Nk4Key", "Sv5Pw", "Ps6Pw"};
  // Without this the searches below would also succeed on settings that had been emptied on the
  // way.
  ASSERT_EQ(Text(kStgIdJOBPassword), "Jq7Pw") << "the run kept them in the settings";

  WCHAR data[kEnvPathChars] = {};
  ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
  ASSERT_TRUE(MakeFolders(data));
  const std::u16string file = std::u16string(data) + u"\\secrets.kst";
  EXPECT_TRUE(EnvSaveSettingsFile(printer_, file.c_str(), 0, ctx_));
  EXPECT_TRUE(EnvSaveSettingsFile(printer_, file.c_str(), kEnvFilePreset, ctx_));
  EnvWriteSettingsAll(printer_, ctx_);
  InstJobControlSaveMirror(printer_, ctx_, kEnvJcAllFields);
  // Read after the last of the writes, as a single snapshot of the files under the machine root,
  // so all the secrets are sought in the same bytes.
  const std::string all = AllFiles();
  // Also shows that the search works: the name went through the same writes and has to be found,
  // so files that were never written would fail here.
  EXPECT_TRUE(Holds(all, "alice")) << "the user name is no secret";
  for (const std::string& s : secrets) {
    SCOPED_TRACE(s);
    EXPECT_FALSE(Holds(all, s));
  }
  // The summary of the status page shows labels, never the values.
  HWND status = CreateDialogParamW(
      ctx_->resource_library, MAKEINTRESOURCEW(kDlgStatusPage), nullptr,
      [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
  ASSERT_NE(status, nullptr);
  // Copies of the table rows, so that the window handles set below stay in this test and the
  // shared tables keep theirs.
  StgDialogDef page = *Page(kDlgStatusPage);
  page.window = status;
  StgControlDef list = *Control(kDlgStatusPage, kDlgStatusListControl);
  list.window = GetDlgItem(status, kDlgStatusListControl);
  ASSERT_NE(list.window, nullptr);
  // The list control is handed over along with its page, and the summary is then read back from
  // the window, so the check covers the text a user would see.
  DlgBuildSettingsSummary(ctx_, &page, &list);
  WCHAR summary[10240] = {};
  GetWindowTextW(list.window, summary, 10240);
  for (const std::string& s : secrets) {
    SCOPED_TRACE(s);
    EXPECT_EQ(N(summary).find(s), std::string::npos);
  }
  DestroyWindow(status);
}

}  // namespace
