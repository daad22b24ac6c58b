// Row 4 of the feature module table, covers, slip sheets and chapters: the
// row's entries in the walks, the chapter dialog's commands (Add through
// the shared merge, Delete and Delete all with Cancel) from its template,
// the Delete button's availability, the saved copy across a limit change,
// the tray markers, the tray combos, the tray-label layout and the chapter
// rows from the drawing recorder.
#include "ui64/dialogs/dlg_cover_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/devmode/chapter_row.h"
#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/ui64/dialogs/dlg_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

using ui_testing::BoxLine;

std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }
// UTF-16 units of a UTF-8 text: what a drawing call counts.
size_t Units(const std::string& s) { return Utf8ToUtf16(s).size(); }

struct Entry {
  int16_t page = 0;
  uint8_t kind = 0;
  int16_t tray = 0;
  uint8_t print = 0;
  std::u16string range = u"";
  bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.page << " k" << int(e.kind) << " t" << e.tray << " p" << int(e.print) << " "
      << N(e.range) << "}";
}

constexpr WCHAR kSheetClass[] = u"TavoCoverSheet";

class DlgCoverModule : public dlg_testing::DlgRowTest {
 protected:
  void SetUp() override {
    DlgRowTest::SetUp();
    if (HasFatalFailure()) return;
    platform::gdi::InstallPaintProvider();
    MakeSheet(kSheetClass, DefWindowProcW, 900, 700);
    // The limits the pages load once (none in this printer's INI), then
    // the ones the tests use.
    StgLoadChapterLimitsOnce(ctx_);
    StgSetValue(ctx_, kStgIdChapterMax, 8);
    StgSetValue(ctx_, kStgIdChapterTrayMax, 3);
  }
  std::string String(uint32_t id) {
    WCHAR text[512] = {};
    EnvLoadString(ctx_, id, text, 512, TRUE);
    return N(text);
  }
  // Puts `list` into the array and the count.
  void Fill(const std::vector<Entry>& list) {
    uint32_t capacity = 0;
    StgChapterEntry* a = StgGetChapterArray(ctx_, &capacity);
    ASSERT_NE(a, nullptr);
    std::fill(a, a + capacity + 1, StgChapterEntry{});
    for (size_t i = 0; i < list.size(); ++i) {
      a[i].page = list[i].page;
      a[i].kind = list[i].kind;
      a[i].tray = list[i].tray;
      a[i].print = list[i].print;
      for (size_t c = 0; c < list[i].range.size(); ++c) a[i].range[c] = list[i].range[c];
    }
    StgSetValue(ctx_, kStgIdChapterNum, list.size());
  }
  std::vector<Entry> List() {
    std::vector<Entry> out;
    for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx_, i); ++i) {
      WCHAR range[kStgChapterRangeChars];
      StgCopyChapterRange(e->range, range, std::size(range));
      out.push_back({e->page, e->kind, e->tray, e->print, range});
    }
    return out;
  }
  std::vector<uint64_t> TraySettings() {
    std::vector<uint64_t> v{StgGetValue(ctx_, kStgIdChapterTrayNum)};
    for (uint32_t id : {kStgIdChapterUseTray1, kStgIdChapterUseTray2, kStgIdChapterUseTray3})
      v.push_back(StgGetValue(ctx_, id));
    return v;
  }
  DlgCoverBlock* Block() {
    return static_cast<DlgCoverBlock*>(ctx_->ws->handler_rows[kStgGroupChapters].data);
  }
};

TEST(DlgCoverModuleRow, RowFourPutsItsEntriesBeforeTheLibrarys) {
  const StgGroupHandler& row = DlgGetModuleTable()[kStgGroupChapters];
  EXPECT_EQ(row.command, DlgCoverModuleCommand);
  EXPECT_EQ(row.control_event, DlgCoverModuleControl);
  EXPECT_EQ(row.notify, DlgCoverModuleNotify);
  EXPECT_EQ(row.data_size, sizeof(DlgCoverBlock));
}

TEST_F(DlgCoverModule, EveryControlTheRowNamesIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    std::vector<uint16_t> controls{};
  };
  const Case cases[] = {
      {.page = kDlgCoverPage, .controls = {kDlgCoverTrayCombo, 2458, 2462, 2459, 2463}},
      {.page = kDlgSlipSheetPage, .controls = {kDlgSlipSheetTrayCombo, 2518, 2519}},
      {.page = kDlgBackCoverPage, .controls = {kDlgBackCoverTrayCombo, 2754, 2760}},
      {.page = kDlgReverseCoverPage, .controls = {kDlgReverseCoverTrayCombo, 2847, 2848}},
      {.page = kDlgCoverOverviewPage,
       .controls = {kDlgOverviewChapterBox, kDlgOverviewChapterList, 2462, 2463}},
      {.page = kDlgChapterPage,
       .controls = {kDlgChapterPageEdit, kDlgChapterList, kDlgChapterDeleteButton,
                    kDlgChapterTrayCombo, 2772, 2782, IDOK, IDCANCEL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DlgFindPageModule(c.page), static_cast<int>(kStgGroupChapters));
    ExpectControlsOnPage(c.page, c.controls);
  }
}

// The row's answers through the page engine's walk (rows 0-3 answer
// nothing for these controls).
TEST_F(DlgCoverModule, TheRowAnswersItsControlsInTheWalk) {
  struct Case {
    uint16_t page = 0;
    uint16_t control = 0;
    UINT message = 0;
    WPARAM wparam = 0;
    int answer = 0;
  };
  const Case cases[] = {
      {kDlgCoverPage, kDlgCoverTrayCombo, WM_INITDIALOG, 0, 1},
      {kDlgCoverPage, kDlgCoverTrayCombo, WM_COMMAND, 2458, 0},
      {kDlgCoverPage, kDlgCoverTrayCombo, WM_COMMAND, kDlgCoverTrayCombo, 0},
      {kDlgCoverPage, 2458, WM_ERASEBKGND, 0, 1},
      {kDlgCoverPage, 2459, WM_PAINT, 0, 1},
      {kDlgCoverPage, 2463, WM_PAINT, 0, 1},
      {kDlgCoverPage, 2463, WM_LBUTTONDOWN, 0, 0},
      {kDlgSlipSheetPage, kDlgSlipSheetTrayCombo, WM_INITDIALOG, 0, 1},
      {kDlgSlipSheetPage, 2519, WM_PAINT, 0, 1},
      {kDlgBackCoverPage, kDlgBackCoverTrayCombo, WM_INITDIALOG, 0, 1},
      {kDlgBackCoverPage, 2754, WM_PAINT, 0, 1},
      {kDlgReverseCoverPage, kDlgReverseCoverTrayCombo, WM_INITDIALOG, 0, 1},
      {kDlgReverseCoverPage, 2848, WM_ERASEBKGND, 0, 1},
      {kDlgCoverOverviewPage, kDlgOverviewChapterList, WM_INITDIALOG, 0, 1},
      {kDlgCoverOverviewPage, kDlgOverviewChapterBox, WM_COMMAND, kDlgOverviewChapterBox, 0},
      {kDlgCoverOverviewPage, 2462, WM_PAINT, 0, 1},
      {kDlgChapterPage, kDlgChapterTrayCombo, WM_INITDIALOG, 0, 1},
      {kDlgChapterPage, kDlgChapterPageEdit, WM_INITDIALOG, 0, 0},
      {kDlgChapterPage, kDlgChapterList, WM_INITDIALOG, 0, 1},
      {kDlgChapterPage, 2772, WM_PAINT, 0, 1},
      {kDlgChapterPage, 2782, WM_ERASEBKGND, 0, 1},
      {kDlgChapterPage, kDlgChapterDeleteButton, WM_COMMAND, kDlgChapterDeleteButton, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.control) + " message " +
                 std::to_string(c.message));
    StgControlDef* control = Control(c.page, c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(c.page), control, c.message, c.wparam, 0), c.answer);
  }
  // Another page's control of the same id is not the row's.
  StgDialogDef other{.id = 1003};
  EXPECT_EQ(UiModuleControlEvent(ctx_, &other, Control(kDlgCoverPage, kDlgCoverTrayCombo),
                                 WM_INITDIALOG, 0, 0),
            0);
}

// Media commands stay the library's; codes nobody knows pass on.
TEST_F(DlgCoverModule, TheLibrarysCommandsStillAnswerThroughTheRow) {
  StgSetValue(ctx_, kStgIdCoverMediaType, 3);
  EXPECT_EQ(DlgCoverModuleCommand(ctx_, 303, nullptr, kStgGroupChapters), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterMediaType), 3u);
  EXPECT_EQ(DlgCoverModuleCommand(ctx_, 299, nullptr, kStgGroupChapters), 0);
}

// --- The chapter dialog ---------------------------------------------------------------

class DlgChapterDialog : public DlgCoverModule {
 protected:
  void SetUp() override {
    DlgCoverModule::SetUp();
    if (HasFatalFailure()) return;
    page_ = OpenPage(kDlgChapterPage);
    ASSERT_NE(page_, nullptr);
    list_ = GetDlgItem(page_, kDlgChapterList);
    ASSERT_NE(list_, nullptr);
  }
  void Type(const std::u16string& text) {
    SetDlgItemTextW(page_, kDlgChapterPageEdit, text.c_str());
  }
  LRESULT Selected() { return SendMessageW(list_, LB_GETCURSEL, 0, 0); }
  void Select(int row) { SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(row), 0); }
  void Closing(WORD button) {
    UiPageControlEvent event{.page = Page(kDlgChapterPage), .control = nullptr, .command = button};
    StgBroadcastGroupEvent(ctx_, kUiEventDialogClosing, &event);
  }

  HWND page_ = nullptr;
  HWND list_ = nullptr;
};

// The chapter lists of the chapter dialog and of the covers overview are
// wide enough that each column holds its longest text in the list's own
// font: the row number, a page number or a short range (the page column
// is the narrowest, a longer range ends in an ellipsis), every kind, every
// tray of the tray combo and every print text.
TEST_F(DlgChapterDialog, ChapterColumnsHoldTheirTexts) {
  // The dialogs made again once the machine has fonts to measure with.
  ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
  DestroyWindow(page_);
  page_ = OpenPage(kDlgChapterPage);
  ASSERT_NE(page_, nullptr);
  list_ = GetDlgItem(page_, kDlgChapterList);
  std::vector<std::u16string> trays;
  HWND combo = GetDlgItem(page_, kDlgChapterTrayCombo);
  for (LRESULT i = 0; i < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++i) {
    WCHAR text[128] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    trays.push_back(text);
  }
  ASSERT_FALSE(trays.empty());
  auto texts = [&](std::initializer_list<uint32_t> ids) {
    std::vector<std::u16string> out;
    for (uint32_t id : ids) out.push_back(Utf8ToUtf16(String(id)));
    return out;
  };
  const std::vector<std::u16string> columns[] = {
      {u"16"}, {u"999", u"1-9"}, texts({906, 907, 908, 13535}), trays, texts({915, 909, 910})};
  HWND overview = OpenPage(kDlgCoverOverviewPage);
  ASSERT_NE(overview, nullptr);
  for (HWND list : {list_, GetDlgItem(overview, kDlgOverviewChapterList)}) {
    SCOPED_TRACE(GetDlgCtrlID(list));
    ASSERT_NE(list, nullptr);
    RECT row{};
    GetClientRect(list, &row);
    HDC dc = GetDC(list);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(list, WM_GETFONT, 0, 0)));
    const int stops[] = {24, 50, 142, 246, 320};
    LONG left = row.left;
    for (size_t c = 0; c < std::size(columns); ++c) {
      const LONG right = DlgChapterColumn(row, stops[c]);
      for (const std::u16string& text : columns[c]) {
        SCOPED_TRACE(Utf16ToUtf8(text));
        SIZE extent{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
        EXPECT_GT(extent.cx, 0);
        // A cell's text starts 2 pixels in and ends before the next line.
        EXPECT_LE(left + 2 + extent.cx, right - 1) << "column " << c;
      }
      left = right;
    }
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
}

TEST_F(DlgChapterDialog, OpeningEmptiesTheEditAndFillsPlaceholderRows) {
  EXPECT_EQ(SendMessageW(list_, LB_GETCOUNT, 0, 0), 8);
  EXPECT_EQ(Selected(), 0);
  WCHAR text[16] = {};
  SendMessageW(list_, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(text));
  EXPECT_EQ(N(text), "ABCDEFG");
}

// Add (command 300) takes the edit's page list through the check, the
// parser, the sort and the one merge; each refusal shows its message with
// the printer name as caption, keeps the list and the tray settings and
// puts the focus on the edit.
TEST_F(DlgChapterDialog, AddTakesThePageListThroughTheSharedMerge) {
  struct Step {
    std::u16string text;
    uint8_t kind = 0;
    int16_t tray = 2;
    uint8_t print = 1;
    uint32_t message = 0;
    std::vector<Entry> after = {};  // when accepted
  };
  const Step steps[] = {
      {.text = u"5-3,1", .after = {{1, 0, 2, 1}, {3, 0, 2, 1}, {4, 0, 2, 1}, {5, 0, 2, 1}}},
      {.text = u"10-12",
       .kind = 3,
       .after = {{1, 0, 2, 1}, {3, 0, 2, 1}, {4, 0, 2, 1}, {5, 0, 2, 1}, {10, 3, 2, 1, u"10-12"}}},
      // 11 lies in 10-12, which is not the entry where 2 goes.
      {.text = u"2,11", .message = 12045},
      {.text = u"4",
       .tray = 3,
       .print = 0,
       .after = {{1, 0, 2, 1}, {3, 0, 2, 1}, {4, 0, 3, 0}, {5, 0, 2, 1}, {10, 3, 2, 1, u"10-12"}}},
      {.text = u"3;4", .message = 12049},
      {.text = u"3-5-7", .message = 10073},
      {.text = u"20,21,22,23", .message = 10065},
      {.text = u"1-3", .kind = 3, .message = 12045},
      // Tray values 2 and 3 are the third and second trays, 1 the first:
      // three trays fill the limit, the bypass tray (4) is one too many.
      {.text = u"30", .tray = 1, .print = 0, .message = 0},
      {.text = u"31", .tray = 4, .print = 0, .message = 10066},
      {.text = u"32", .tray = 2, .print = 2, .message = 10068},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(N(s.text));
    StgSetValue(ctx_, kStgIdChapterKind, s.kind);
    StgSetValue(ctx_, kStgIdChapterTray, static_cast<uint16_t>(s.tray));
    StgSetValue(ctx_, kStgIdChapterPrint, s.print);
    Type(s.text);
    const std::vector<Entry> before = List();
    const std::vector<uint64_t> trays = TraySettings();
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDOK};
    SetFocus(page_);
    StgNotifySettingChanged(ctx_, kDlgCommandAddChapters);
    if (s.message != 0) {
      EXPECT_EQ(boxes.lines(),
                std::vector<std::string>{BoxLine("warning,ok", String(s.message), "ok")});
      EXPECT_EQ(List(), before);
      EXPECT_EQ(TraySettings(), trays);
      EXPECT_EQ(GetFocus(), GetDlgItem(page_, kDlgChapterPageEdit));
    } else {
      EXPECT_TRUE(boxes.lines().empty());
      if (!s.after.empty()) {
        EXPECT_EQ(List(), s.after);
      }
      EXPECT_EQ(Selected(), static_cast<LRESULT>(List().size()) - 1);
    }
  }
  // An empty list adds nothing and says nothing.
  Type(u"");
  const std::vector<Entry> before = List();
  ui_testing::ScopedBoxAnswers boxes;
  StgNotifySettingChanged(ctx_, kDlgCommandAddChapters);
  EXPECT_TRUE(boxes.lines().empty());
  EXPECT_EQ(List(), before);
}

// The other wording of the character check while feature bit 9 is on.
TEST_F(DlgChapterDialog, CharacterMessageFollowsFeatureBitNine) {
  stg_test::OverrideFeatureBit(9, true);
  Type(u"1 2");
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  StgNotifySettingChanged(ctx_, kDlgCommandAddChapters);
  stg_test::ClearFeatureOverrides();
  EXPECT_EQ(boxes.lines(), std::vector<std::string>{BoxLine("warning,ok", String(12047), "ok")});
}

// Delete and Delete all ask first; Cancel of the dialog restores the count
// only after a Delete made in it.
TEST_F(DlgChapterDialog, DeleteAndDeleteAllWithCancel) {
  Fill({{2}, {4}, {6}});
  struct Step {
    const char* name = "";
    uint16_t command = 0;
    int select = 0;
    int answer = IDOK;
    std::vector<int16_t> pages;
    LRESULT selected = 0;
  };
  const Step steps[] = {
      {"cancelled", kDlgCommandDeleteChapter, 1, IDCANCEL, {2, 4, 6}, 1},
      {"a middle row", kDlgCommandDeleteChapter, 1, IDOK, {2, 6}, 1},
      {"the last row selects the one before", kDlgCommandDeleteChapter, 1, IDOK, {2}, 0},
      {"row 0 of one row", kDlgCommandDeleteChapter, 0, IDOK, {}, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Select(s.select);
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {s.answer};
    StgNotifySettingChanged(ctx_, s.command);
    EXPECT_EQ(boxes.lines(),
              std::vector<std::string>{BoxLine("none,okcancel", String(kDlgStringConfirmDelete),
                                               s.answer == IDOK ? "ok" : "cancel")});
    std::vector<int16_t> pages;
    for (const Entry& e : List()) pages.push_back(e.page);
    EXPECT_EQ(pages, s.pages);
    EXPECT_EQ(Selected(), s.selected);
  }
  // The count the first Delete saved comes back with Cancel.
  Closing(IDCANCEL);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterNum), 1u);

  Fill({{2}, {4}, {6}});
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDCANCEL, IDOK};
  StgNotifySettingChanged(ctx_, kDlgCommandClearChapters);
  EXPECT_EQ(List().size(), 3u);
  StgNotifySettingChanged(ctx_, kDlgCommandClearChapters);
  EXPECT_TRUE(List().empty());
  EXPECT_EQ(Selected(), 0);
  Closing(IDCANCEL);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterNum), 3u);
}

TEST_F(DlgChapterDialog, CancelWithoutADeleteKeepsTheCount) {
  // A count left by a Delete of an earlier dialog.
  Fill({{2}, {4}});
  Select(0);
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  StgNotifySettingChanged(ctx_, kDlgCommandDeleteChapter);
  Closing(IDOK);
  DestroyWindow(page_);
  page_ = OpenPage(kDlgChapterPage);
  ASSERT_NE(page_, nullptr);
  Fill({{2}, {4}, {8}});
  Closing(IDCANCEL);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdChapterNum), 3u);
}

// OK counts the kind-0 entries' distinct trays again, in order of use.
TEST_F(DlgChapterDialog, OkRecountsTheTraysInUse) {
  Fill({{1, 0, 3}, {2, 1, 9}, {3, 0, 2}, {4, 0, 3}});
  StgSetValue(ctx_, kStgIdChapterTrayNum, 7);
  Closing(IDOK);
  EXPECT_EQ(TraySettings(),
            (std::vector<uint64_t>{2, 3, 2, StgGetValue(ctx_, kStgIdChapterUseTray3)}));
}

TEST_F(DlgChapterDialog, DeleteButtonIsGreyedWithoutAUsedRow) {
  Fill({{2}, {4}});
  StgControlDef* button = Control(kDlgChapterPage, kDlgChapterDeleteButton);
  ASSERT_NE(button, nullptr);
  struct Case {
    int select = 0;
    bool greyed = false;
  };
  for (const Case& c : {Case{-1, true}, Case{5, true}, Case{1, false}}) {
    SCOPED_TRACE(c.select);
    Select(c.select);
    button->state = 0;
    StgControlAvailabilityEvent event{button, nullptr, 0};
    StgBroadcastGroupEvent(ctx_, kStgEventControlAvailability, &event);
    EXPECT_EQ(event.answered != 0, c.greyed);
    EXPECT_EQ((button->state & kStgControlAvailabilityMask) == kStgControlGreyed, c.greyed);
  }
}

// --- Saved copy -------------------------------------------------------------------------

// A change rolled back gives the list back with its count; the copy is
// made again when the limit grew, so no entry past the old limit is lost.
TEST_F(DlgCoverModule, SavedCopyFollowsTheLimit) {
  StgSetValue(ctx_, kStgIdChapterMax, 4);
  Fill({{1}, {2}, {3}, {4}});
  ASSERT_GE(StgBeginChange(ctx_), 0);
  ASSERT_NE(Block()->saved_chapters, nullptr);
  Fill({{9}});
  ASSERT_TRUE(StgEndChange(ctx_, 1));
  EXPECT_EQ(List(), (std::vector<Entry>{{1}, {2}, {3}, {4}}));

  StgSetValue(ctx_, kStgIdChapterMax, 8);
  Fill({{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}});
  ASSERT_GE(StgBeginChange(ctx_), 0);
  EXPECT_EQ(static_cast<DlgSavedChapters*>(Block()->saved_chapters)->capacity, 8u);
  Fill({{9}});
  ASSERT_TRUE(StgEndChange(ctx_, 1));
  EXPECT_EQ(List(), (std::vector<Entry>{{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}}));
}

// --- Markers, combos, labels, rows --------------------------------------------------------

TEST_F(DlgCoverModule, CoverTrayMarkers) {
  struct Case {
    uint8_t flags = 0;
    uint64_t value = 0;
    uint16_t marker = 0;
  };
  StgSetValue(ctx_, kStgIdCoverDefTray, 3);
  for (const Case& c : {Case{1, 3, 916}, Case{0, 3, 0}, Case{1, 4, 0}, Case{0xFE, 3, 0}}) {
    SCOPED_TRACE(std::to_string(c.flags) + " " + std::to_string(c.value));
    StgSetBidiConfiguredFlag(ctx_, c.flags);
    EXPECT_EQ(DlgCoverTrayMarker(ctx_, kStgIdCoverDefTray, 1, 916, c.value), c.marker);
  }
}

TEST_F(DlgCoverModule, ChapterTrayMarkers) {
  // Option code 2 is tray index 0, 3 index 1; 5000 is no tray.
  struct Case {
    const char* name = "";
    uint8_t flags = 0;
    uint64_t tray_max = 3;
    uint32_t sep[3] = {0, 0, 0};
    uint64_t value = 0;
    uint32_t code = 0;
    uint16_t marker = 0;
  };
  const Case cases[] = {
      {.name = "default tray 1", .flags = 4, .value = 11, .code = 3, .marker = 912},
      {.name = "default tray 1 without its bit", .flags = 8, .value = 11, .code = 3},
      {.name = "default tray 2", .flags = 8, .value = 12, .code = 3, .marker = 913},
      {.name = "default tray 3", .flags = 16, .value = 13, .code = 3, .marker = 914},
      {.name = "tray 3 over a limit of two", .flags = 16, .tray_max = 2, .value = 13, .code = 3},
      {.name = "separator 2 by index", .sep = {0, 2, 0}, .value = 99, .code = 3, .marker = 913},
      {.name = "separator 1 wins", .sep = {1, 1, 0}, .value = 99, .code = 2, .marker = 912},
      {.name = "an unknown tray has no separator bit", .sep = {1, 1, 1}, .value = 99, .code = 5000},
      {.name = "16-bit compare", .flags = 4, .value = 0x1000B, .code = 3, .marker = 912},
  };
  StgSetValue(ctx_, kStgIdChapterDefTray1, 11);
  StgSetValue(ctx_, kStgIdChapterDefTray2, 12);
  StgSetValue(ctx_, kStgIdChapterDefTray3, 13);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetBidiConfiguredFlag(ctx_, c.flags);
    StgSetValue(ctx_, kStgIdChapterTrayMax, c.tray_max);
    StgSetValue(ctx_, kStgIdTrayChapterSep1, c.sep[0]);
    StgSetValue(ctx_, kStgIdTrayChapterSep2, c.sep[1]);
    StgSetValue(ctx_, kStgIdTrayChapterSep3, c.sep[2]);
    EXPECT_EQ(DlgChapterTrayMarker(ctx_, c.value, c.code), c.marker);
  }
}

// A combo bound to the paper source (a node with options): the entry of
// the default tray carries the marker, the selection follows the setting.
// A combo box's entries, in order.
std::vector<std::string> ComboTexts(HWND combo) {
  std::vector<std::string> out;
  const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < n; ++i) {
    WCHAR text[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    out.push_back(N(text));
  }
  return out;
}

class DlgTrayCombo : public DlgCoverModule {
 protected:
  StgControlDef SourceControl(HWND window) {
    StgControlDef control{.key = 417, .control_id = kDlgCoverTrayCombo, .type = 0x2B};
    control.bound_node = DscFindNodeByKey(417, ctx_);
    control.bound_item = StgFindEntry(&ctx_->tables, kStgIdDefaultSource);
    control.window = window;
    return control;
  }

  // The label of `tray` drawn in `mode` into a recording DC: the characters
  // of each DrawTextW and whether a picture was drawn.
  struct DrawnLabel {
    std::vector<size_t> texts;
    bool icon = false;
  };
  DrawnLabel DrawLabel(StgControlDef* control, uint32_t tray, uint32_t mode) {
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 20);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    DrawnLabel out;
    EXPECT_TRUE(platform::gdi::RecordDrawing(dc, true));
    DlgDrawTrayLabel(ctx_, nullptr, control, dc, RECT{10, 0, 300, 20}, tray, mode);
    for (const std::string& line : platform::gdi::RecordedDrawing(dc)) {
      if (line.rfind("DrawTextW ", 0) == 0) out.texts.push_back(std::stoul(line.substr(10)));
      if (line.rfind("StretchBlt", 0) == 0 || line.rfind("BitBlt", 0) == 0 ||
          line.rfind("StretchDIBits", 0) == 0)
        out.icon = true;
    }
    DeleteDC(dc);
    DeleteObject(bitmap);
    return out;
  }
};

TEST_F(DlgTrayCombo, FillMarksTheDefaultTray) {
  HWND combo = CreateWindowExW(0, u"COMBOBOX", u"", WS_CHILD | CBS_DROPDOWNLIST, 0, 0, 100, 100,
                               sheet_, nullptr, nullptr, nullptr);
  ASSERT_NE(combo, nullptr);
  StgControlDef control = SourceControl(combo);
  ASSERT_NE(control.bound_node, nullptr);
  StgSetValue(ctx_, kStgIdDefaultSource, 3);
  StgSetValue(ctx_, kStgIdCoverDefTray, 1);
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    StgSetBidiConfiguredFlag(ctx_, flag ? 1 : 0);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"stale"));
    DlgFillTrayCombo(ctx_, nullptr, &control, [&](uint64_t value, uint32_t) {
      return DlgCoverTrayMarker(ctx_, kStgIdCoverDefTray, 1, 916, value);
    });
    const std::vector<std::string> entries = ComboTexts(combo);
    ASSERT_FALSE(entries.empty());
    const std::string marked = String(5000) + "   " + String(916);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), marked), flag ? 1 : 0);
    EXPECT_EQ(std::count(entries.begin(), entries.end(), "stale"), 0);
    const LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(selected, 0);
    EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0), 5034);
  }
}

// The tray label's drawing calls: the name (with its separator in the full
// and size modes), the paper size, the orientation icon and, in full mode,
// "/" with the paper type; tray 29 and an unknown tray draw no icon, and a
// tray without paper (none reported yet) draws its name alone.
TEST_F(DlgTrayCombo, LabelLayoutFromTheDrawingRecorder) {
  StgControlDef control = SourceControl(nullptr);
  // The options page's paper-size and paper-type combos name the trays'
  // paper (the demo binds neither); another page's controls of the same
  // ids are not asked.
  for (auto [id, setting] : {std::pair{kDlgOptionPaperSizeCombo, kStgIdPaperSize},
                             std::pair{kDlgOptionPaperMediaCombo, kStgIdTdmMediaType}}) {
    auto* combo =
        const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(kDlgOptionPageId), id));
    ASSERT_NE(combo, nullptr);
    combo->bound_item = StgFindEntry(&ctx_->tables, setting);
    auto* first = const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, nullptr, id));
    ASSERT_NE(first, combo) << "a control of the same id comes first";
    first->bound_item = StgFindEntry(&ctx_->tables, kStgIdCopies);
  }
  StgSetValue(ctx_, kStgIdDefaultSource, 1);  // "Tray 1"
  StgSetValue(ctx_, kStgIdTray1Paper, 9);
  StgSetValue(ctx_, kStgIdTray1Paper + 29, 9);
  StgSetValue(ctx_, kStgIdTray1Paper + 1, 0);  // tray 2 empty, as before the printer reports
  const size_t name = Units(String(5000));
  const size_t name_colon = name + Units(String(854));
  struct Case {
    const char* name = "";
    uint32_t tray = 0;
    int mode = 0;
    std::vector<size_t> texts;  // characters of each DrawTextW
    bool icon = false;
  };
  const Case cases[] = {
      {.name = "full", .tray = 0, .mode = 0, .texts = {name_colon, 0, 0}, .icon = true},
      {.name = "size", .tray = 0, .mode = 1, .texts = {name_colon, 0}, .icon = true},
      {.name = "name", .tray = 0, .mode = 2, .texts = {name}},
      {.name = "tray 29", .tray = 29, .mode = 0, .texts = {name_colon, 0}},
      // A value with no tray of its own (automatic selection) has no paper
      // to name: no separator leading to nothing.
      {.name = "no tray", .tray = kDlgNoTray, .mode = 0, .texts = {name}},
      // Nor has a tray without paper: no icon and "/" over nothing.
      {.name = "empty tray", .tray = 1, .mode = 0, .texts = {name}},
      {.name = "empty tray, size", .tray = 1, .mode = 1, .texts = {name}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [texts, icon] = DrawLabel(&control, c.tray, c.mode);
    ASSERT_EQ(texts.size(), c.texts.size());
    EXPECT_EQ(texts[0], c.texts[0]);
    // The paper size (A4), then in full mode "/" and the paper type.
    if (texts.size() > 1) {
      EXPECT_EQ(texts[1], Units(String(3008)));
    }
    if (texts.size() > 2) {
      EXPECT_GT(texts[2], 0u);
    }
    EXPECT_EQ(icon, c.icon);
  }
}

// While the options page's paper-size and paper-type combos bind no
// setting (the table binds them; a combo left without its item still
// paints), a tray's paper has no display text: the stored value is no
// string id (A3, 8, is not string 8, "Bypass tray").
TEST_F(DlgTrayCombo, UnboundPaperCombosGiveTheLabelNoPaperText) {
  for (uint16_t id : {kDlgOptionPaperSizeCombo, kDlgOptionPaperMediaCombo}) {
    auto* combo =
        const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(kDlgOptionPageId), id));
    ASSERT_NE(combo, nullptr);
    combo->bound_item = nullptr;
    ASSERT_EQ(UiGetControlItem(ctx_, combo), nullptr);
  }
  ASSERT_FALSE(String(8).empty());
  StgControlDef control = SourceControl(nullptr);
  StgSetValue(ctx_, kStgIdDefaultSource, 1);
  StgSetValue(ctx_, kStgIdTray1Paper, 8);
  StgSetValue(ctx_, kStgIdTray1Media, 8);
  const std::vector<size_t> texts = DrawLabel(&control, 0, 0).texts;
  // The name, the paper size, then "/" and the paper type.
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[0], Units(String(5000)) + Units(String(854)));
  for (size_t i = 1; i < texts.size(); ++i) EXPECT_LE(texts[i], 1u) << i;
}

// Bound as the page engine binds them, by their keys (the options page's
// paper-size and media settings, which hold a tray's values), the combos
// name a tray's paper and media: A3 and "Recycled", not string 8 ("Bypass
// tray") and an empty string 2.
TEST_F(DlgTrayCombo, BoundPaperCombosNameTheTraysPaperAndMedia) {
  for (uint16_t id : {kDlgOptionPaperSizeCombo, kDlgOptionPaperMediaCombo}) {
    auto* combo =
        const_cast<StgControlDef*>(StgFindControlById(&ctx_->tables, Page(kDlgOptionPageId), id));
    ASSERT_NE(combo, nullptr);
    combo->bound_item = StgFindEntryByNodeKey(&ctx_->tables, combo->key);
    ASSERT_NE(combo->bound_item, nullptr) << id;
  }
  StgControlDef control = SourceControl(nullptr);
  StgSetValue(ctx_, kStgIdDefaultSource, 1);
  StgSetValue(ctx_, kStgIdTray1Paper, 8);  // DMPAPER_A3
  StgSetValue(ctx_, kStgIdTray1Media, 2);
  const std::vector<size_t> texts = DrawLabel(&control, 0, 0).texts;
  // The name, the paper size, then "/" and the paper type.
  ASSERT_EQ(texts.size(), 3u);
  ASSERT_FALSE(String(3007).empty());
  ASSERT_FALSE(String(4001).empty());
  EXPECT_EQ(texts[1], Units(String(3007)));
  EXPECT_EQ(texts[2], 1 + Units(String(4001)));
}

// Columns lie at left + (right - left) * k / 320 of a row whose left is
// not 0: the vertical lines stand one pixel before them.
TEST_F(DlgCoverModule, ChapterRowColumnsStartAtTheRowsLeft) {
  StgSetValue(ctx_, kStgIdChapterMax, 4);
  Fill({{3, 3, 2, 1, u"3-5"}});
  const RECT row{40, 16, 360, 32};
  EXPECT_EQ(DlgChapterColumn(row, 24), 64);
  EXPECT_EQ(DlgChapterColumn(row, 246), 286);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 40);
  ReleaseDC(nullptr, screen);
  SelectObject(dc, bitmap);
  ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
  DRAWITEMSTRUCT item{};
  item.CtlID = kDlgChapterList;
  item.itemID = 0;
  item.itemAction = ODA_DRAWENTIRE;
  item.hDC = dc;
  item.rcItem = row;
  DlgDrawChapterRow(ctx_, Page(kDlgChapterPage), item);
  std::vector<std::string> lines;
  std::vector<size_t> texts;
  for (const std::string& line : platform::gdi::RecordedDrawing(dc)) {
    if (line.rfind("MoveToEx ", 0) == 0) lines.push_back(line);
    if (line.rfind("DrawTextW ", 0) == 0) texts.push_back(std::stoul(line.substr(10)));
  }
  ASSERT_EQ(lines.size(), 5u) << ::testing::PrintToString(platform::gdi::RecordedDrawing(dc));
  const int columns[] = {24, 50, 142, 246};
  for (size_t i = 0; i < 4; ++i) {
    const LONG x = DlgChapterColumn(row, columns[i]) - 1;
    EXPECT_EQ(lines[i], "MoveToEx " + std::to_string(x) + " 16");
  }
  EXPECT_EQ(lines[4], "MoveToEx 40 31");  // the bottom line
  // Row number, the range text, the kind, the tray and the print texts.
  ASSERT_EQ(texts.size(), 5u);
  EXPECT_EQ(texts[0], 1u);
  EXPECT_EQ(texts[1], 3u);
  EXPECT_EQ(texts[2], Units(String(13535)));
  EXPECT_EQ(texts[4], Units(String(909)));
  // Selected: highlight; on the overview page: button face.
  for (auto [page, state, colour] : {std::tuple{kDlgChapterPage, ODS_SELECTED, COLOR_HIGHLIGHT},
                                     std::tuple{kDlgCoverOverviewPage, 0u, COLOR_BTNFACE}}) {
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, false));
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
    item.itemState = state;
    DlgDrawChapterRow(ctx_, Page(page), item);
    EXPECT_EQ(GetPixel(dc, 250, 18) & 0xFFFFFF, GetSysColor(colour) & 0xFFFFFF);
  }
  DeleteDC(dc);
  DeleteObject(bitmap);
}

// --- The demo's dialogs through the page engine --------------------------------------------

// The demo description's nodes on the chapter dialog the engine opens: the
// kind and print combos filled by the engine, and the Add, Delete and
// Delete all buttons sending the row's commands through the description's
// actions, with the working tray and the chosen kind and print choice.
class DlgCoverDemo : public DlgCoverModule {
 protected:
  // A choice as a user makes it: the selection, then the combo's change.
  void Choose(HWND page, uint16_t id, const std::string& text) {
    HWND combo = GetDlgItem(page, id);
    const std::vector<std::string> texts = ComboTexts(combo);
    const auto at = std::find(texts.begin(), texts.end(), text);
    ASSERT_NE(at, texts.end()) << text;
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at - texts.begin()), 0);
    SendMessageW(page, WM_COMMAND, Command(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    Pump();
  }
  void Click(HWND page, uint16_t id) {
    SendMessageW(page, WM_COMMAND, Command(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
    Pump();
  }
};

// The demo's tray combos as the engine opens their dialogs: the trays the
// description offers (the large-capacity tray only once its unit is
// installed; tray 4 only for chapters), the marker behind the default tray
// the device named while the flag byte has the row's bit, and the
// selection on the setting's tray. Tray values: 1 tray 1, 3 tray 2, 2 tray
// 3, 256 tray 4, 11 the large-capacity and 4 the bypass tray.
class DlgDemoTrayCombos : public DlgCoverDemo {
 protected:
  // The selected entry's item data (its option code), or -1.
  static LRESULT SelectedCode(HWND combo) {
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    return at < 0 ? -1 : SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  }
  std::string Marked(uint32_t tray_string, uint32_t marker) {
    return String(tray_string) + "   " + String(marker);
  }
};

TEST_F(DlgDemoTrayCombos, CoverCombosMarkTheDefaultTrayByTheirFlagBit) {
  struct Case {
    const char* name;
    uint16_t page;
    uint16_t combo;
    uint32_t tray_setting;
    uint32_t default_setting;
    uint8_t bit;
    uint16_t marker;
  };
  const Case cases[] = {
      {"cover", kDlgCoverPage, kDlgCoverTrayCombo, kStgIdCoverInputTray, kStgIdCoverDefTray, 1,
       916},
      {"back cover", kDlgBackCoverPage, kDlgBackCoverTrayCombo, kStgIdBackCoverInputTray,
       kStgIdCoverDefTray, 1, 916},
      {"slip sheet", kDlgSlipSheetPage, kDlgSlipSheetTrayCombo, kStgIdMPInputTray, kStgIdMPDefTray,
       2, 911},
      {"reverse cover", kDlgReverseCoverPage, kDlgReverseCoverTrayCombo,
       kStgIdReverseCoverInputTray, kStgIdReverseCoverDefTray, 64, 919},
  };
  // Tray 2 is the default, tray 3 the chosen tray.
  for (const Case& c : cases) {
    for (const bool flagged : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (flagged ? ", bit set" : ", every other bit"));
      ASSERT_TRUE(StgSetValue(ctx_, c.default_setting, 3));
      ASSERT_TRUE(StgSetValue(ctx_, c.tray_setting, 2));
      StgSetBidiConfiguredFlag(ctx_, static_cast<uint8_t>(flagged ? c.bit : 0xFF & ~c.bit));
      HWND page = OpenPage(c.page);
      ASSERT_NE(page, nullptr);
      HWND combo = GetDlgItem(page, c.combo);
      EXPECT_EQ(ComboTexts(combo),
                (std::vector<std::string>{String(2), flagged ? Marked(3, c.marker) : String(3),
                                          String(5), String(8)}));
      EXPECT_EQ(SelectedCode(combo), 5);
      DestroyWindow(page);
    }
  }
  // With its unit installed the large-capacity tray is offered too.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdSourceOptionTypeLCT1, 1));
  StgSetBidiConfiguredFlag(ctx_, 0);
  HWND page = OpenPage(kDlgCoverPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ComboTexts(GetDlgItem(page, kDlgCoverTrayCombo)),
            (std::vector<std::string>{String(2), String(3), String(5), String(7), String(8)}));
  DestroyWindow(page);
}

// Chapter trays 1-3 are marked 912-914, each by its default tray while
// its flag bit is set and the tray limit reaches it, or by the tray's bit
// in its separator mask.
TEST_F(DlgDemoTrayCombos, ChapterComboMarksTheChapterTrays) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint64_t tray_max;
    uint32_t separator2;  // by tray index
    std::vector<std::string> entries;
  };
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterDefTray1, 1));    // tray 1
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterDefTray2, 256));  // tray 4
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterDefTray3, 4));    // the bypass tray
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterTray, 256));
  const Case cases[] = {
      {"three default trays",
       4 | 8 | 16,
       3,
       0,
       {Marked(2, 912), String(3), String(5), Marked(6, 913), Marked(8, 914)}},
      {"no flag bits", 0, 3, 0, {String(2), String(3), String(5), String(6), String(8)}},
      {"a limit of one tray",
       4 | 8 | 16,
       1,
       0,
       {Marked(2, 912), String(3), String(5), String(6), String(8)}},
      {"tray 3 (index 2) in the second separator mask",
       4,
       3,
       1u << 2,
       {Marked(2, 912), String(3), Marked(5, 913), String(6), String(8)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetBidiConfiguredFlag(ctx_, c.flags);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterTrayMax, c.tray_max));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdTrayChapterSep2, c.separator2));
    HWND page = OpenPage(kDlgChapterPage);
    ASSERT_NE(page, nullptr);
    HWND combo = GetDlgItem(page, kDlgChapterTrayCombo);
    EXPECT_EQ(ComboTexts(combo), c.entries);
    EXPECT_EQ(SelectedCode(combo), 6);
    DestroyWindow(page);
  }
}

// Every tray's row names its own tray: the chapter dialog's tray combo
// answers, not another page's control of the same id (page 4014 holds a
// picture 2771 bound elsewhere, and comes first).
TEST_F(DlgDemoTrayCombos, ChapterRowsNameEveryTray) {
  ASSERT_NE(StgFindControlById(&ctx_->tables, nullptr, kDlgChapterTrayCombo),
            StgFindControlById(&ctx_->tables, Page(kDlgChapterPage), kDlgChapterTrayCombo));
  // Both pages bound, as after the user opened each.
  HWND reverse = OpenPage(4014);
  ASSERT_NE(reverse, nullptr);
  HWND page = OpenPage(kDlgChapterPage);
  ASSERT_NE(page, nullptr);
  for (auto [tray, text] :
       {std::pair<int16_t, uint32_t>{1, 2}, {3, 3}, {2, 5}, {256, 6}, {11, 7}, {4, 8}}) {
    SCOPED_TRACE(tray);
    EXPECT_EQ(N(DlgChapterTrayText(ctx_, tray)), String(text));
  }
  DestroyWindow(page);
  DestroyWindow(reverse);
}

// The labels beside the tray combos name the combo's tray, then its paper.
TEST_F(DlgDemoTrayCombos, TrayLabelsNameTheirCombosTray) {
  struct Case {
    uint16_t page, label;
    uint32_t setting;
    uint64_t tray;
    uint32_t text;
  };
  const Case cases[] = {
      {kDlgChapterPage, 2772, kStgIdChapterTray, 11, 7},
      {kDlgChapterPage, 2782, kStgIdChapterTray, 4, 8},
      {1030, 2458, kStgIdCoverInputTray, 2, 5},
      {1031, 2518, kStgIdMPInputTray, 3, 3},
  };
  // The drawn tray (index 0) holds A4, as after the printer reported it.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdTray1Paper, 9));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_TRUE(StgSetValue(ctx_, c.setting, c.tray));
    HWND page = OpenPage(c.page);
    ASSERT_NE(page, nullptr);
    const StgControlDef* label = Control(c.page, c.label);
    ASSERT_NE(label, nullptr);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 300, 20);
    ReleaseDC(nullptr, screen);
    SelectObject(dc, bitmap);
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
    DlgDrawTrayLabel(ctx_, Page(c.page), label, dc, RECT{0, 0, 300, 20}, 0, 1);
    std::vector<size_t> texts;
    for (const std::string& line : platform::gdi::RecordedDrawing(dc))
      if (line.rfind("DrawTextW ", 0) == 0) texts.push_back(std::stoul(line.substr(10)));
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], Units(String(c.text)) + Units(String(854)));
    DeleteDC(dc);
    DeleteObject(bitmap);
    DestroyWindow(page);
  }
}

TEST_F(DlgCoverDemo, ChapterButtonsRunTheCommandsWithTheChosenKindAndPrint) {
  StgSetValue(ctx_, kStgIdChapterTray, 3);
  HWND page = OpenPage(kDlgChapterPage);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(ComboTexts(GetDlgItem(page, 2998)),
            (std::vector<std::string>{String(906), String(907), String(908), String(13535)}));
  EXPECT_EQ(ComboTexts(GetDlgItem(page, 3011)),
            (std::vector<std::string>{String(915), String(909), String(910)}));
  // The delete button takes its label from the button label table.
  WCHAR label[64] = {};
  GetWindowTextW(GetDlgItem(page, kDlgChapterDeleteButton), label, 64);
  EXPECT_EQ(N(label), "Delete");

  struct Step {
    const char* name = "";
    uint32_t kind = 906;
    uint32_t print = 909;
    std::u16string text = u"";
    uint16_t button = 0;
    int answer = 0;  // the box's answer, 0 for none
    std::vector<Entry> after = {};
  };
  const std::vector<Entry> pages = {{1, 0, 3, 1}, {3, 0, 3, 1}, {4, 0, 3, 1}, {5, 0, 3, 1}};
  std::vector<Entry> with_range = pages;
  with_range.push_back({8, 3, 3, 0, u"8-12"});
  const Step steps[] = {
      {.name = "pages printed on the front", .text = u"1,3-5", .button = 2989, .after = pages},
      {.name = "a page range",
       .kind = 13535,
       .print = 915,
       .text = u"8-12",
       .button = 2989,
       .after = with_range},
      {.name = "10 lies in the range: refused",
       .text = u"2,10",
       .button = 2989,
       .answer = IDOK,
       .after = with_range},
      {.name = "Delete all, cancelled", .button = 2997, .answer = IDCANCEL, .after = with_range},
      {.name = "Delete of the selected row (the range)",
       .button = kDlgChapterDeleteButton,
       .answer = IDOK,
       .after = pages},
      {.name = "Delete all", .button = 2997, .answer = IDOK, .after = {}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    Choose(page, 2998, String(s.kind));
    Choose(page, 3011, String(s.print));
    SetDlgItemTextW(page, kDlgChapterPageEdit, s.text.c_str());
    ui_testing::ScopedBoxAnswers boxes;
    if (s.answer != 0) boxes.answers = {s.answer};
    Click(page, s.button);
    EXPECT_EQ(boxes.lines().size(), s.answer != 0 ? 1u : 0u)
        << ::testing::PrintToString(boxes.lines());
    EXPECT_EQ(List(), s.after);
  }
  DestroyWindow(page);
}

}  // namespace
