// The user's colour profiles in row 2: the header check, the file dialog's
// hook (path assembly, wildcards, refusals), the host window procedures,
// the list commands through the row walk (add to a full list, delete in the
// middle, the last and a built-in entry), the list conditions in the
// module's build, and the profile dialogs from their templates through the
// page engine, adding a profile end to end.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/devmode/color_matching_list.h"
#include "common/dsc/evaluator.h"
#include "common/stg/group_handlers.h"
#include "common/stg/snapshots.h"
#include "platform/user/file_dialog.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/dialogs/dlg_quality_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/dialogs/dlg_quality_module.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

using dlg_testing::N;
using dlg_testing::Profile;
using dlg_testing::U;
using ui_testing::BoxLine;

// A header the module takes: 128 bytes, its twenty bytes in place.
std::string ValidHeader() {
  // All bytes not set below stay zero. The literals with zero bytes need their explicit length:
  // built from a plain pointer, "\0\0\0\x80" would end at its first byte and give an empty string.
  // The size is stored high byte first, so 0x80 is 128, the length of this header.
  std::string header(128, '\0');
  header.replace(0, 4, std::string("\0\0\0\x80", 4));  // the profile's size
  header.replace(4, 4, "KVMS");
  header.replace(8, 4, std::string("\x02\x10\0\0", 4));
  header.replace(12, 4, "prtr");
  header.replace(16, 4, "RGB ");  // the data's colour space is not asked
  header.replace(20, 4, "RGB ");
  header.replace(24, 4, "Lab ");
  header.replace(36, 4, "acsp");
  header.replace(40, 4, "MSFT");
  header.replace(48, 4, "HLVO");
  return header;
}

// The twenty offsets the check reads.
std::vector<size_t> CheckedOffsets() {
  // Five fields of four bytes each: 4 to 7, 12 to 15, 20 to 23, 36 to 39 and 48 to 51. The highest
  // offset is 51, which is why a file of 52 bytes is long enough.
  std::vector<size_t> out;
  for (size_t field : {4u, 12u, 20u, 36u, 48u})
    for (size_t i = 0; i < 4; ++i) out.push_back(field + i);
  return out;
}

class DlgColorProfiles : public dlg_testing::QualityRowTest {
 protected:
  void SetUp() override {
    QualityRowTest::SetUp();
    // An ASSERT that fails in the base SetUp leaves only that function, so this one has to stop by
    // itself before it uses the context.
    if (HasFatalFailure()) return;
    // Binding gives the page controls their nodes. Tests that set a bound_node to null call this
    // again afterwards to restore it.
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
    proof_ = data_ + u"\\proof.icc";
    Put(proof_, ValidHeader());
  }
  // A box as shown, without its answer.
  std::string Box(uint32_t id) { return BoxLine("warning,ok", N(String(id)), ""); }
  // Keeps the message box lines and cuts each one right behind its last "-> ", so that the
  // recorded answer drops out and the line can equal what Box builds.
  static std::vector<std::string> Shown(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& line : lines)
      if (line.starts_with("msgbox")) out.push_back(line.substr(0, line.rfind("-> ") + 3));
    return out;
  }

  std::u16string proof_;
};

// --- The header check --------------------------------------------------------------

TEST_F(DlgColorProfiles, TheHeaderCheckReadsTwentyBytes) {
  struct Case {
    std::string name;
    std::optional<std::string> bytes;  // nothing: no file
    std::u16string path = u"C:\\_tavo\\p.icc";
    int valid = 0;
  };
  // The length cases stand around the end of the last field: 52 bytes hold it whole, 51 lose its
  // last byte and 40 lack it altogether. The second case alters bytes 16 to 19 and 40 to 43, which
  // lie outside the checked fields.
  std::vector<Case> cases = {
      {.name = "valid", .bytes = ValidHeader(), .valid = 1},
      {.name = "only the twenty bytes matter",
       .bytes = ValidHeader().replace(40, 4, "APPL").replace(16, 4, "GRAY"),
       .valid = 1},
      {.name = "40 bytes", .bytes = ValidHeader().substr(0, 40), .valid = 0},
      {.name = "52 bytes, the last field whole", .bytes = ValidHeader().substr(0, 52), .valid = 1},
      {.name = "51 bytes", .bytes = ValidHeader().substr(0, 51), .valid = 0},
      {.name = "empty", .bytes = std::string(), .valid = 0},
      {.name = "missing", .bytes = std::nullopt, .valid = 0},
      {.name = "a path outside the ANSI code page",
       .bytes = ValidHeader(),
       .path = u"C:\\_tavo\\\u30d7\u30ed\u30d5\u30a1\u30a4\u30eb\\\u03c0.icc",
       .valid = 1},
  };
  // One more case for each checked byte. Flipping bit 0x20 turns a letter into its other case,
  // "prtr" into "Prtr" for example, so the comparison must be exact and must respect case.
  for (size_t at : CheckedOffsets()) {
    std::string corrupt = ValidHeader();
    corrupt[at] = static_cast<char>(corrupt[at] ^ 0x20);
    cases.push_back({.name = "byte " + std::to_string(at), .bytes = corrupt, .valid = 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Most cases share one path. Without the delete, the "missing" case would find the file
    // written by the case before it.
    DeleteFileW(c.path.c_str());
    if (c.bytes) Put(c.path, *c.bytes);
    EXPECT_EQ(DlgIsValidColorProfile(c.path.c_str()), c.valid);
  }
  EXPECT_EQ(DlgIsValidColorProfile(nullptr), 0);
  EXPECT_EQ(DlgIsValidColorProfile(u""), 0);
  // A folder is no profile.
  EXPECT_EQ(DlgIsValidColorProfile(data_.c_str()), 0);
}

// --- The hook ------------------------------------------------------------------------

TEST(DlgProfilePath, TheHookJoinsTheFolderListAndTheName) {
  // The list holds one path part per entry, from the drive down. The parts from the first to the
  // selected one make the folder: with 2 selected it is C:\_tavo\icc, and "spare" below the
  // selection is not used.
  const std::vector<std::u16string> folders = {u"C:\\", u"_tavo", u"icc", u"spare"};
  struct Case {
    const char* name = "";
    std::u16string typed;
    int selected = 0;
    std::vector<std::u16string> folders{};
    // The limit includes the closing zero. C:\_tavo\icc\p.icc has 18 characters, so it fits a
    // limit of 19 and is refused at 18.
    size_t limit = 1025;
    // Left without a value where no path can be built: an empty folder list or a result that is
    // too long.
    std::optional<std::u16string> path{};
  };
  const std::u16string long_name(1020, u'a');
  const Case cases[] = {
      {.name = "drive path as typed",
       .typed = u"D:\\x\\p.icc",
       .selected = 2,
       .folders = folders,
       .path = u"D:\\x\\p.icc"},
      {.name = "bare name in the selected folder",
       .typed = u"p.icc",
       .selected = 2,
       .folders = folders,
       .path = u"C:\\_tavo\\icc\\p.icc"},
      {.name = "bare name at the root",
       .typed = u"p.icc",
       .selected = 0,
       .folders = folders,
       .path = u"C:\\p.icc"},
      {.name = "leading backslash behind the drive",
       .typed = u"\\other\\p.icc",
       .selected = 2,
       .folders = folders,
       .path = u"C:\\other\\p.icc"},
      {.name = "relative folder",
       .typed = u"sub\\p.icc",
       .selected = 1,
       .folders = folders,
       .path = u"C:\\_tavo\\sub\\p.icc"},
      {.name = "no folder list", .typed = u"p.icc", .selected = 0, .folders = {}},
      {.name = "too long", .typed = long_name, .selected = 2, .folders = folders},
      {.name = "fits exactly below the limit",
       .typed = u"p.icc",
       .selected = 2,
       .folders = folders,
       .limit = 19,
       .path = u"C:\\_tavo\\icc\\p.icc"},
      {.name = "one over", .typed = u"p.icc", .selected = 2, .folders = folders, .limit = 18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DlgJoinProfilePath(c.typed, c.folders, c.selected, c.limit), c.path);
  }
}

// The hook on the file dialog's template: what IDOK does with each name.
TEST_F(DlgColorProfiles, TheHookClosesOnlyOnAProfile) {
  // As long as a good header but with wrong contents, so the refusal comes from the bytes and not
  // from the length.
  Put(data_ + u"\\bad.icc", std::string(128, 'x'));
  HWND dialog = OpenTemplate(kDlgFileReferPage);
  ASSERT_NE(dialog, nullptr);
  // The hook finds its context in the dialog's user slot. WM_INITDIALOG normally puts it there,
  // but this test does not send that message and fills the slot itself.
  SetWindowLongPtrW(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(ctx_));
  HWND folders = GetDlgItem(dialog, kDlgFolderList);
  for (const WCHAR* item : {u"C:\\", u"_tavo", u"spare"})
    SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
  // Entry 1 selects C:\_tavo, where proof.icc lies, so the bare name in the cases below resolves
  // to it.
  SendMessageW(folders, LB_SETCURSEL, 1, 0);
  UiStateBlock* block = UiGetStateBlock(ctx_);
  struct Case {
    std::u16string typed;
    UINT_PTR answer = 0;
    DWORD accepted = 0;
    bool refused = false;
  };
  // Answer 0 lets the file dialog go on with the command, and 1 holds it back, so the dialog stays
  // open. A name with a wildcard passes without being accepted, because it is a filter and not a
  // file. A refused name shows the box and leaves the accepted mark untouched.
  const Case cases[] = {
      {.typed = u"*.kcm", .answer = 0, .accepted = 7},
      {.typed = u"pro?f.icc", .answer = 0, .accepted = 7},
      {.typed = u"proof.icc", .answer = 0, .accepted = 1},
      {.typed = u"C:\\_tavo\\proof.icc", .answer = 0, .accepted = 1},
      {.typed = u"\\_tavo\\proof.icc", .answer = 0, .accepted = 1},
      {.typed = u"bad.icc", .answer = 1, .accepted = 7, .refused = true},
      {.typed = u"missing.icc", .answer = 1, .accepted = 7, .refused = true},
      {.typed = std::u16string(1010, u'p'), .answer = 1, .accepted = 7, .refused = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.typed.substr(0, 40)));
    SetDlgItemTextW(dialog, kDlgFileNameField, c.typed.c_str());
    // 7 is neither of the values the hook writes (1 for OK, 0 for cancel), so a mark that is still
    // 7 was not touched.
    block->accepted = 7;
    ui_testing::ScopedBoxAnswers boxes;
    EXPECT_EQ(DlgProfileOpenHookProc(dialog, WM_COMMAND, IDOK, 0), c.answer);
    EXPECT_EQ(block->accepted, c.accepted);
    EXPECT_EQ(Shown(boxes.lines()), c.refused ? std::vector<std::string>{Box(kDlgStringNotAProfile)}
                                              : std::vector<std::string>{});
  }
  // Cancel: not confirmed; help is swallowed.
  block->accepted = 1;
  EXPECT_EQ(DlgProfileOpenHookProc(dialog, WM_COMMAND, IDCANCEL, 0), 0u);
  EXPECT_EQ(block->accepted, 0u);
  EXPECT_EQ(DlgProfileOpenHookProc(dialog, WM_HELP, 0, 0), 1u);
  EXPECT_EQ(DlgProfileOpenHookProc(dialog, WM_CONTEXTMENU, 0, 0), 1u);
  // A new file type puts the page's pattern into the name field.
  ctx_->dialog_id = kDlgFileReferPage;
  // The page's flags decide which pattern the hook writes. The test puts them back to the
  // reference kind at its end.
  Page(kDlgFileReferPage)->flags = kDlgFileKindProfile;
  SetDlgItemTextW(dialog, kDlgFileNameField, u"typed");
  EXPECT_EQ(
      DlgProfileOpenHookProc(dialog, WM_COMMAND, MAKELONG(kDlgFileTypeChoice, CBN_SELCHANGE), 0),
      0u);
  WCHAR name[64] = {};
  GetDlgItemTextW(dialog, kDlgFileNameField, name, 64);
  EXPECT_EQ(std::u16string(name), u"*.kcm");
  Page(kDlgFileReferPage)->flags = kDlgFileKindReference;
}

// WM_INITDIALOG takes the context from lCustData and stores it in the user slot for the later
// messages. The help button in the caption stays for system version 5 and goes for 10.
TEST_F(DlgColorProfiles, TheHookKeepsItsContextAndDropsContextHelpFromVista) {
  for (const char16_t* major : {u"5", u"10"}) {
    SCOPED_TRACE(N(major));
    SetFact("OsMajor", major);
    HWND dialog = OpenTemplate(kDlgFileReferPage);
    ASSERT_NE(dialog, nullptr);
    // Set by hand, so that there is a style bit to lose.
    SetWindowLongPtrW(dialog, GWL_EXSTYLE, WS_EX_CONTEXTHELP);
    OPENFILENAMEW ofn{};
    ofn.lCustData = reinterpret_cast<LPARAM>(ctx_);
    EXPECT_EQ(DlgProfileOpenHookProc(dialog, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&ofn)), 1u);
    EXPECT_EQ(GetWindowLongPtrW(dialog, DWLP_USER), reinterpret_cast<LONG_PTR>(ctx_));
    const bool help = (GetWindowLongPtrW(dialog, GWL_EXSTYLE) & WS_EX_CONTEXTHELP) != 0;
    EXPECT_EQ(help, std::u16string(major) == u"5");
    DestroyWindow(dialog);
  }
}

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}
// Stands for a procedure that a host has put on a control. It only passes messages on, and the
// test looks at its address alone.
LRESULT CALLBACK ReplacedProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}

// Only while a known drawing host runs are the children's procedures put
// back to their classes'.
TEST_F(DlgColorProfiles, HostWindowProceduresComeBackOnlyUnderAKnownHost) {
  // The class names are compared as a whole: 8.0 and 9.0 count as known, 10.0 does not, although
  // it starts with the same word.
  struct Case {
    const char16_t* host = nullptr;  // class of a top-level window, or none
    bool restored = false;
  };
  const Case cases[] = {
      {.host = nullptr, .restored = false},
      {.host = u"CorelDRAW 8.0", .restored = true},
      {.host = u"CorelDRAW 9.0", .restored = true},
      {.host = u"CorelDRAW 10.0", .restored = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host != nullptr ? N(c.host) : "no host");
    HWND host = nullptr;
    if (c.host != nullptr) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = HostProc;
      wc.lpszClassName = c.host;
      RegisterClassW(&wc);
      host = CreateWindowExW(0, c.host, u"Host", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
      ASSERT_NE(host, nullptr);
    }
    HWND dialog = OpenTemplate(kDlgFileReferPage);
    ASSERT_NE(dialog, nullptr);
    HWND edit = GetDlgItem(dialog, kDlgFileNameField);
    // Read before the replacement, since this is the value that the restore has to bring back.
    const LONG_PTR own = GetWindowLongPtrW(edit, GWLP_WNDPROC);
    SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReplacedProc));
    InstRestoreHostWindowProcs(ctx_, dialog);
    EXPECT_EQ(GetWindowLongPtrW(edit, GWLP_WNDPROC),
              c.restored ? own : reinterpret_cast<LONG_PTR>(ReplacedProc));
    DestroyWindow(dialog);
    if (host != nullptr) {
      // The window goes before its class, because a class with a living window cannot be
      // unregistered. The host must also be gone before the next case, or the 10.0 case would
      // still find the window of 9.0.
      DestroyWindow(host);
      UnregisterClassW(c.host, nullptr);
    }
  }
}

// --- The list ------------------------------------------------------------------------

TEST_F(DlgColorProfiles, AddingToAFullListShowsTheMessageAndChangesNothing) {
  // With a limit of 5 and four entries there is exactly one free place. The first command 111
  // takes it without a box, and the later ones meet a full list.
  PutList(u"CmmMax", u"5");
  PutEntries({{u"A", u"a"}, {u"B", u"b"}, {u"C", u"c"}, {u"D", u"d"}});
  SetText(kStgIdUserSetName, u"Office proof");
  SetText(kStgIdColorProfilePath, proof_);
  {
    ui_testing::ScopedBoxAnswers boxes;
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 111));
    EXPECT_TRUE(Shown(boxes.lines()).empty());
  }
  ASSERT_EQ(Entries().size(), 5u);
  EXPECT_EQ(Entries().back(), (Profile{u"Office proof", proof_}));
  // The whole file is compared, so a changed count or a half-written entry would be noticed as
  // well as a new name.
  const std::string before = ui_testing::FileBytes(ini_).value_or("");
  // Both commands that add an entry are tried. They return true even though nothing is stored: the
  // command was handled, and the box tells the user why the list did not grow.
  for (uint16_t code : {111, 123}) {
    SCOPED_TRACE(code);
    ui_testing::ScopedBoxAnswers boxes;
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, code));
    EXPECT_EQ(Shown(boxes.lines()), std::vector<std::string>{Box(kDlgStringListFull)});
    EXPECT_EQ(ui_testing::FileBytes(ini_).value_or(""), before);
  }
}

TEST_F(DlgColorProfiles, DeleteTakesUserEntriesOnlyAndMovesTheSelection) {
  // The choice's first item is a built-in option.
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 80, 60,
                               OpenTemplate(kDlgColorMatchingPage), nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"Automatic"));
  // The data of this first item, 2, is the selection that the list falls back to when the last
  // entry is deleted.
  SendMessageW(combo, CB_SETITEMDATA, 0, 2);
  Control(kDlgColorMatchingPage, kDlgColorMatchingChoice)->window = combo;
  // A selection is 200 plus the index into this list. With CmmDefault at 4 the entries 0 to 3,
  // selections 200 to 203, are built in, and A, B and C at 204 to 206 belong to the user.
  const std::vector<Profile> seven = {{u"0", u"p0"}, {u"1", u"p1"}, {u"2", u"p2"}, {u"3", u"p3"},
                                      {u"A", u"pa"}, {u"B", u"pb"}, {u"C", u"pc"}};
  struct Case {
    const char* name = "";
    uint64_t selection = 0;
    std::vector<Profile> after{};
    uint64_t selection_after = 0;
  };
  // Deleting 205 removes B, and C moves up into index 5, so the selection can stay at 205.
  // Deleting 206 leaves nothing at index 6, so the selection falls back to 2. 203 is the last
  // built-in entry and marks the border: it and its list stay as they are.
  const Case cases[] = {
      {.name = "in the middle",
       .selection = 205,
       .after = {seven[0], seven[1], seven[2], seven[3], seven[4], seven[6]},
       .selection_after = 205},
      {.name = "the last",
       .selection = 206,
       .after = {seven[0], seven[1], seven[2], seven[3], seven[4], seven[5]},
       .selection_after = 2},
      {.name = "a built-in entry", .selection = 202, .after = seven, .selection_after = 202},
      {.name = "the last built-in entry", .selection = 203, .after = seven, .selection_after = 203},
      {.name = "nothing selected", .selection = 2, .after = seven, .selection_after = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The list and the selection are written anew for every case, because a deletion in the case
    // before has changed them.
    PutList(u"CmmDefault", u"4");
    PutEntries(seven);
    StgSetValue(ctx_, kStgIdColorMatchingMode, c.selection);
    // True here means that the row took the command, not that an entry was deleted: the cases that
    // delete nothing expect it too.
    EXPECT_TRUE(StgOfferGroupCommand(ctx_, 112));
    EXPECT_EQ(Entries(), c.after);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdColorMatchingMode), c.selection_after);
  }
}

TEST_F(DlgColorProfiles, AddAndSelectTakesTheNewLastEntry) {
  PutEntries({{u"A", u"a"}, {u"B", u"b"}});
  StgSetValue(ctx_, kStgIdColorMatchingMode, 200);
  SetText(kStgIdUserSetName, u"Proof");
  SetText(kStgIdColorProfilePath, proof_);
  // Command 123 appends and then selects. The list had indexes 0 and 1, so the new entry gets
  // index 2 and the selection becomes 202.
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, 123));
  EXPECT_EQ(Entries(), (std::vector<Profile>{{u"A", u"a"}, {u"B", u"b"}, {u"Proof", proof_}}));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdColorMatchingMode), 202u);
  // The library's commands still answer through the row.
  StgSetValue(ctx_, kStgIdColorMatchingMode, 201);
  // Command 114 loads the selected entry into the dialog's texts: 201 is index 1, the entry named
  // B.
  EXPECT_TRUE(StgOfferGroupCommand(ctx_, 114));
  EXPECT_EQ(Text(kStgIdUserSetName), u"B");
}

// In the module's build condition 1294 checks the dialog's file.
TEST_F(DlgColorProfiles, ListConditionsOfTheModule) {
  Put(data_ + u"\\bad.icc", std::string(128, 'x'));
  struct Case {
    const char* name = "";
    std::u16string count{}, def{}, max{};
    uint64_t selection = 0;
    std::u16string path{};
    int32_t c1292 = 0, c1293 = 0, c1294 = 0;
  };
  // 1292 is 1 while the selection is not on a user entry: with four built in, 203 is index 3 and
  // gives 1, and 204 is index 4 and gives 0. A selection of 1 is no entry and gives 1 as well.
  // 1293 is 1 where the count has reached the maximum, 3 of 3. 1294 is 1 only for the path of a
  // file that passes the header check.
  const Case cases[] = {
      {.name = "four built in, any entry",
       .count = u"4",
       .def = u"4",
       .max = u"",
       .selection = 203,
       .path = proof_,
       .c1292 = 1,
       .c1293 = 0,
       .c1294 = 1},
      {.name = "a user entry",
       .count = u"6",
       .def = u"4",
       .max = u"",
       .selection = 204,
       .path = data_ + u"\\bad.icc",
       .c1292 = 0,
       .c1293 = 0,
       .c1294 = 0},
      {.name = "nothing selected, full",
       .count = u"3",
       .def = u"4",
       .max = u"3",
       .selection = 1,
       .path = data_ + u"\\missing.icc",
       .c1292 = 1,
       .c1293 = 1,
       .c1294 = 0},
      {.name = "no path",
       .count = u"5",
       .def = u"4",
       .max = u"",
       .selection = 204,
       .path = u"",
       .c1292 = 0,
       .c1293 = 0,
       .c1294 = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutList(u"CmmCount", c.count);
    PutList(u"CmmDefault", c.def);
    PutList(u"CmmMax", c.max);
    StgSetValue(ctx_, kStgIdColorMatchingMode, c.selection);
    SetText(kStgIdColorProfilePath, c.path);
    EXPECT_EQ(StgEvalListCondition(ctx_, kStgIdJudgeHookUcf20), c.c1292);
    EXPECT_EQ(StgEvalListCondition(ctx_, kStgIdJudgeHookUcf21), c.c1293);
    EXPECT_EQ(StgEvalListCondition(ctx_, kStgIdJudgeHookUcf22), c.c1294);
  }
}

// --- The dialogs -----------------------------------------------------------------------

TEST_F(DlgColorProfiles, TheRowAnswersItsProfileControlsInTheWalk) {
  PutEntries({{u"A", u"pa"}, {u"B", u"pb"}});
  // 4010's choice: the engine's command, then the selected entry loaded.
  StgDialogDef* matching = Page(kDlgColorMatchingPage);
  StgControlDef* choice = Control(kDlgColorMatchingPage, kDlgColorMatchingChoice);
  ASSERT_NE(choice, nullptr);
  StgSetValue(ctx_, kStgIdColorMatchingMode, 201);
  // Answer 1 says that the event was dealt with. Selection 201 is index 1, so the texts become
  // those of B. A message that is not meant for the choice answers 0 and is left to the walk.
  EXPECT_EQ(UiModuleControlEvent(ctx_, matching, choice, WM_COMMAND, kDlgColorMatchingChoice, 0),
            1);
  EXPECT_EQ(Text(kStgIdUserSetName), u"B");
  EXPECT_EQ(Text(kStgIdColorProfilePath), u"pb");
  EXPECT_EQ(UiModuleControlEvent(ctx_, matching, choice, WM_PAINT, 0, 0), 0);

  // 4011 and 4012: a page message while the pending word carries the flag
  // empties the texts and clears the flag; the walk goes on.
  for (uint16_t id : {kDlgAddProfilePage, kDlgModifyProfilePage}) {
    SCOPED_TRACE(id);
    // Both texts start filled. The first event comes without the flag and must leave them, so it
    // is the flag and not the message that empties them.
    SetText(kStgIdUserSetName, u"kept");
    SetText(kStgIdColorProfilePath, u"kept");
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(id), nullptr, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(Text(kStgIdUserSetName), u"kept");
    // The flag works once: the event that empties the texts also clears it. If it stayed set, the
    // next page message would wipe what the user had typed in the meantime.
    StgAddPendingFlags(ctx_, kDlgPendingEmptyProfile);
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(id), nullptr, WM_PAINT, 0, 0), 0);
    EXPECT_EQ(Text(kStgIdUserSetName), u"");
    EXPECT_EQ(Text(kStgIdColorProfilePath), u"");
    EXPECT_EQ(StgGetPendingFlags(ctx_) & kDlgPendingEmptyProfile, 0u);
  }
}

// The choice's initialisation: only while bound; the combo is filled
// again from the description (the demo's "None", then its user-profile
// options as far as the list has entries, each by the entry's name) and
// the choice's setting is marked for the refresh.
TEST_F(DlgColorProfiles, TheChoiceIsFilledAgainWhenItIsBound) {
  PutEntries({{u"Vivid", u"pa"}, {u"Soft", u"pb"}});
  StgDialogDef* matching = Page(kDlgColorMatchingPage);
  StgControlDef* choice = Control(kDlgColorMatchingPage, kDlgColorMatchingChoice);
  ASSERT_NE(choice, nullptr);
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_POPUP | CBS_DROPDOWNLIST, 0, 0, 80, 60,
                               nullptr, nullptr, nullptr, nullptr);
  // The control is pointed at a combo box made here, so the module fills a window that the test
  // can read back without opening the page.
  choice->window = combo;
  for (bool bound : {false, true}) {
    SCOPED_TRACE(bound);
    // The unbound pass leaves its "stale" item in the box and the bound pass adds another. Both
    // must be gone after the bound event, which shows that the box is emptied before it is filled.
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"stale"));
    // Old marks are cleared, so that the state checked at the end can only come from the event
    // below.
    UiClearChangeMarks(ctx_);
    const StgItemRow* row = StgFindEntry(&ctx_->tables, kStgIdColorMatchingMode);
    choice->bound_item = bound ? row : nullptr;
    EXPECT_EQ(UiModuleControlEvent(ctx_, matching, choice, WM_INITDIALOG, 0, 0), bound ? 1 : 0);
    std::vector<std::u16string> texts;
    std::vector<LRESULT> data;
    for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
      WCHAR text[64] = {};
      SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      texts.emplace_back(text);
      data.push_back(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
    }
    if (bound) {
      EXPECT_EQ(texts, (std::vector<std::u16string>{u"None", u"Vivid", u"Soft"}));
      // Each item carries its option's number as data. The list has two entries, so two user
      // options follow "None", in list order and under the entries' own names.
      EXPECT_EQ(data, (std::vector<LRESULT>{96, 565, 566}));
    } else {
      EXPECT_EQ(texts, std::vector<std::u16string>(1, u"stale"));
    }
    EXPECT_EQ((row->state & kStgChangeStateMask) == 1, bound);
  }
}

// A control has to be known on two sides: in the description, where Control finds it, and in the
// dialog template, where GetDlgItem does. An id missing on either side would leave a control
// without a handler or a handler without a control.
TEST_F(DlgColorProfiles, EveryControlOfTheProfileDialogsIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
  };
  const Case cases[] = {
      {.page = kDlgColorMatchingPage,
       .controls = {kDlgColorMatchingChoice, kDlgIntentChoice, IDOK, IDCANCEL}},
      {.page = kDlgAddProfilePage,
       .controls = {kDlgProfileNameEdit, kDlgProfileFileEdit, kDlgProfileBrowse, IDOK, IDCANCEL}},
      {.page = kDlgModifyProfilePage,
       .controls = {kDlgProfileNameEdit, kDlgProfileFileEdit, kDlgProfileBrowse, IDOK, IDCANCEL}},
      {.page = kDlgFileReferPage,
       .controls = {kDlgFileNameField, kDlgFolderList, kDlgFileTypeChoice, IDOK, IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The file page is left out of this check and of the one on the description's controls, so
    // only its template is tested.
    if (c.page != kDlgFileReferPage) {
      EXPECT_EQ(DlgFindPageModule(c.page), static_cast<int>(kStgGroupColorMatching));
    }
    HWND page = OpenTemplate(c.page);
    ASSERT_NE(page, nullptr);
    for (uint16_t id : c.controls) {
      SCOPED_TRACE(id);
      if (c.page != kDlgFileReferPage) {
        EXPECT_NE(Control(c.page, id), nullptr);
      }
      EXPECT_NE(GetDlgItem(page, id), nullptr);
    }
    DestroyWindow(page);
  }
  // The name and file edits are the list's controls.
  EXPECT_EQ(StgFindCmmNameControl(ctx_), Control(kDlgAddProfilePage, kDlgProfileNameEdit));
  // The add and the modify page both have controls with these ids. The list works with those of
  // the add page.
  EXPECT_EQ(StgFindCmmFileControl(ctx_), Control(kDlgAddProfilePage, kDlgProfileFileEdit));
}

// The add dialog as a user runs it: the name typed, the file chosen through
// the browse button (page 4003 in its profile variant), OK.
class DlgProfileDialogRun : public DlgColorProfiles {
 protected:
  // Plays a script against a modal page and returns the page's result. Returns -2 if the script
  // cannot be read, which matches neither IDOK nor IDCANCEL. The recorded lines are cleared first,
  // so Boxes speaks of the latest run alone.
  int Run(uint16_t page, const std::string& script) {
    lines_.clear();
    std::string error;
    auto s = platform::user::ReadScript(script, "s.txt", &error);
    EXPECT_TRUE(s.has_value()) << error;
    if (!s) return -2;
    platform::user::StepEngine::Options o;
    o.out = [this](const std::string& line) { lines_.push_back(line); };
    o.resolve = [](int, const std::string&) -> std::optional<int> { return std::nullopt; };
    o.name_of = [](int) { return std::string("-"); };
    // The engine must exist before the page opens: UiOpenSubUi returns only when the dialog has
    // closed, so the steps have to run during that call.
    platform::user::StepEngine engine(std::move(*s), o);
    ctx_->dialog_id = 1006;
    const int result = UiOpenSubUi(ctx_, kUiOpenModal, page, nullptr);
    // Asked after the dialog has closed, so that a script that went wrong fails the test even if
    // the result happens to be the expected one.
    EXPECT_TRUE(engine.Finish()) << engine.error();
    return result;
  }
  std::vector<std::string> Boxes() const { return Shown(lines_); }
  // The dialog's name and file empty, as a fresh run finds them.
  void EmptyTexts() {
    SetText(kStgIdUserSetName, u"");
    SetText(kStgIdColorProfilePath, u"");
  }
  std::vector<std::string> lines_;
};

// The demo description gives the browse button and OK their nodes: the
// file dialog opens through the button's action and OK's command runs
// through its node. A description without them takes the row's own road,
// to the same end.
struct ProfileRoad {
  const char* name = "";
  bool nodes = true;
};
constexpr ProfileRoad kProfileRoads[] = {{.name = "description nodes", .nodes = true},
                                         {.name = "no nodes", .nodes = false}};

// Runs the add dialog from typing to the stored entry, once for each road. The end state must be
// the same for both.
TEST_F(DlgProfileDialogRun, AProfileChosenThroughBrowseIsAdded) {
  for (const ProfileRoad& road : kProfileRoads) {
    SCOPED_TRACE(road.name);
    // Both roads use one context, so the name and path of the first run would otherwise still be
    // there in the second.
    EmptyTexts();
    PutEntries({{u"A", u"a"}, {u"B", u"b"}, {u"C", u"c"}, {u"D", u"d"}});
    StgControlDef* ok = Control(kDlgAddProfilePage, IDOK);
    StgControlDef* browse = Control(kDlgAddProfilePage, kDlgProfileBrowse);
    // The nodes have to be there at first. Without them the two roads would be the same and the
    // first would prove nothing.
    ASSERT_NE(ok->bound_node, nullptr);
    ASSERT_NE(browse->bound_node, nullptr);
    if (!road.nodes) ok->bound_node = browse->bound_node = nullptr;
    // The name is typed, then 2826 opens the file dialog, the file step answers it, and OK is
    // pressed back in the add dialog. Four backslashes in the source are two in the script and one
    // in the path, as the stored entry shows.
    const std::string script =
        "type 2823 \"Office proof\"\npress 2826\nfile \"C:\\\\_tavo\\\\proof.icc\"\npress ok\n";
    EXPECT_EQ(Run(kDlgAddProfilePage, script), IDOK);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(lines_);
    // Added once, whichever road ran the command.
    ASSERT_EQ(Entries().size(), 5u);
    EXPECT_EQ(Entries().back(), (Profile{u"Office proof", u"C:\\_tavo\\proof.icc"}));
    // Browsing switches the shared file page to its profile variant. It has to be back at the
    // reference kind afterwards, or the next user of the page would get the profile patterns.
    EXPECT_EQ(Page(kDlgFileReferPage)->flags, kDlgFileKindReference);
    // Binds the pages again, which restores the nodes that the second road set to null.
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
  }
}

TEST_F(DlgProfileDialogRun, TheModifyDialogStoresTheSelectedEntry) {
  for (const ProfileRoad& road : kProfileRoads) {
    SCOPED_TRACE(road.name);
    EmptyTexts();
    PutEntries({{u"A", u"a"}, {u"B", u"b"}, {u"C", u"c"}, {u"D", u"d"}, {u"E", u"e"}});
    // 204 is index 4, the entry E. The dialog must replace that entry in place and keep the four
    // before it in their order.
    StgSetValue(ctx_, kStgIdColorMatchingMode, 204);
    StgControlDef* ok = Control(kDlgModifyProfilePage, IDOK);
    ASSERT_NE(ok->bound_node, nullptr);
    if (!road.nodes) ok->bound_node = nullptr;
    // The path is typed straight into the file field, without the browse button, so the file is
    // first checked when OK is pressed.
    EXPECT_EQ(Run(kDlgModifyProfilePage,
                  "type 2823 \"Proof\"\ntype 2825 \"C:\\\\_tavo\\\\proof.icc\"\npress ok\n"),
              IDOK);
    EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(lines_);
    const std::vector<Profile> want = {
        {u"A", u"a"}, {u"B", u"b"}, {u"C", u"c"}, {u"D", u"d"}, {u"Proof", proof_}};
    EXPECT_EQ(Entries(), want);
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
  }
}

TEST_F(DlgProfileDialogRun, AFileThatIsNoProfileIsRefusedAndTheListKept) {
  Put(data_ + u"\\bad.icc", std::string(128, 'x'));
  for (const ProfileRoad& road : kProfileRoads) {
    SCOPED_TRACE(road.name);
    EmptyTexts();
    PutEntries({{u"A", u"a"}});
    if (!road.nodes) Control(kDlgAddProfilePage, IDOK)->bound_node = nullptr;
    // Taken after the entry is written and before the dialog runs, so any write by the refused OK
    // would show.
    const std::string before = ui_testing::FileBytes(ini_).value_or("");
    // A typed path is checked at OK: the dialog stays open.
    const std::string script =
        "type 2823 \"Bad\"\ntype 2825 \"C:\\\\_tavo\\\\bad.icc\"\nanswer ok\npress ok\n"
        "press cancel\n";
    // The answer for the box stands before "press ok", because the box opens within that step. The
    // result IDCANCEL proves that the dialog survived the refused OK: had it closed there, the
    // result would be IDOK.
    EXPECT_EQ(Run(kDlgAddProfilePage, script), IDCANCEL);
    EXPECT_EQ(Boxes(), std::vector<std::string>{Box(kDlgStringNotAProfile)});
    EXPECT_EQ(ui_testing::FileBytes(ini_).value_or(""), before);
    ASSERT_GE(UiBindPageTable(ctx_, nullptr), 0);
  }
}

}  // namespace
