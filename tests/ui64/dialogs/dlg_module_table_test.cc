// The feature module table: its rows against the library's, the three
// walks through the module's own rows (spies wrap each row and pass every
// call on to it), row 4's private block over a context's life, the page
// ownership data and the availability and refocus protocols.
#include "ui64/dialogs/dlg_module_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/chapter_row.h"
#include "common/devmode/color_matching_list.h"
#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/group_answers.h"
#include "common/devmode/group_rows.h"
#include "common/env/printer_store.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/gdi/dc.h"
#include "tests/ui64/ui_box_answers.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/dialogs/dlg_cover_module.h"
#include "ui64/dialogs/dlg_font_subst.h"
#include "ui64/dialogs/dlg_free_size_module.h"
#include "ui64/dialogs/dlg_lock_module.h"
#include "ui64/dialogs/dlg_option_module.h"
#include "ui64/dialogs/dlg_preset_module.h"
#include "ui64/dialogs/dlg_print_type_module.h"
#include "ui64/dialogs/dlg_quality_module.h"
#include "ui64/dialogs/dlg_stamp_module.h"
#include "ui64/dialogs/dlg_summary.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_control_picture.h"

namespace {

using Rows = std::array<StgGroupHandler, kStgGroupHandlerCount>;

// What the spies saw, in order: row and answer.
struct Offer {
  size_t row = 0;
  int answer = 0;
  bool operator==(const Offer&) const = default;
};
void PrintTo(const Offer& o, std::ostream* os) { *os << o.row << ":" << o.answer; }
std::vector<Offer>* g_offers = nullptr;
// A control-event answer the spy of row 9 gives instead of its row's.
int g_row9_control_answer = 0;

template <size_t R>
int SpyCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  EXPECT_EQ(row, R) << "a command handler is told its own row";
  const int answer = DlgGetModuleTable()[R].command(ctx, code, data, row);
  if (g_offers != nullptr) g_offers->push_back({R, answer});
  return answer;
}
template <size_t R>
int SpyNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  const int answer = DlgGetModuleTable()[R].notify(ctx, event, arg, data);
  if (g_offers != nullptr) g_offers->push_back({R, answer});
  return answer;
}
template <size_t R>
int SpyControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
               WPARAM wparam, LPARAM lparam, void* data) {
  int answer =
      DlgGetModuleTable()[R].control_event(ctx, page, control, message, wparam, lparam, data);
  if (R == kStgGroupPrintType && answer == 0) answer = g_row9_control_answer;
  if (g_offers != nullptr) g_offers->push_back({R, answer});
  return answer;
}

template <size_t... R>
Rows SpyRows(std::index_sequence<R...>) {
  Rows rows = {DlgGetModuleTable()[R]...};
  ((rows[R].command = SpyCommand<R>), ...);
  ((rows[R].notify = SpyNotify<R>), ...);
  ((rows[R].control_event = SpyControl<R>), ...);
  return rows;
}
const Rows& Spies() {
  static const Rows rows = SpyRows(std::make_index_sequence<kStgGroupHandlerCount>());
  return rows;
}

// The offers a walk makes when row `answering` is the first to answer (none:
// -1): rows 0 to it in order, only the last answering.
std::vector<Offer> WalkTo(int answering, int answer = 1) {
  std::vector<Offer> offers;
  const size_t last = answering < 0 ? kStgGroupHandlerCount - 1 : static_cast<size_t>(answering);
  for (size_t r = 0; r <= last; ++r)
    offers.push_back({r, answering >= 0 && r == last ? answer : 0});
  return offers;
}

class DlgModuleTable : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    stg_test::SetGroupHandlerTable(Spies().data(), kStgGroupHandlerCount);
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    stg_test::SetGroupHandlerTable(nullptr, 0);
    ASSERT_NE(ctx_, nullptr);
    g_offers = &offers_;
    offers_.clear();
  }
  void TearDown() override {
    g_offers = nullptr;
    g_row9_control_answer = 0;
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }

  std::vector<Offer> offers_;
  StgContext* ctx_ = nullptr;
};

TEST(DlgModuleTableRows, TheLibrarysRowsWithTheModulesEntriesInFront) {
  const StgGroupHandler* rows = DlgGetModuleTable();
  const StgGroupHandler* library = StgGetGroupAnswerRows();
  // The module's entries per row; null: the library's entry stays (for
  // control events: no answer).
  struct Module {
    StgGroupCommandFn command;
    StgGroupControlFn control;
    StgGroupNotifyFn notify;
  };
  std::array<Module, kStgGroupHandlerCount> modules{};
  modules[kStgGroupPresets] = {nullptr, DlgPresetModuleControl, DlgPresetModuleNotify};
  modules[kStgGroupStamps] = {nullptr, DlgStampModuleControl, DlgStampModuleNotify};
  modules[kStgGroupTrueType] = {nullptr, DlgFontSubstModuleControl, nullptr};
  modules[kStgGroupColorMatching] = {DlgQualityModuleCommand, DlgQualityModuleControl, nullptr};
  modules[kStgGroupCustomSize] = {DlgFreeSizeModuleCommand, DlgFreeSizeModuleControl,
                                  DlgFreeSizeModuleNotify};
  modules[kStgGroupChapters] = {DlgCoverModuleCommand, DlgCoverModuleControl, DlgCoverModuleNotify};
  modules[kStgGroupOptions] = {nullptr, DlgOptionModuleControl, nullptr};
  modules[kStgGroupSummary] = {nullptr, DlgSummaryModuleControl, nullptr};
  modules[kStgGroupLocks] = {DlgLockModuleCommand, DlgLockModuleControl, DlgLockModuleNotify};
  modules[kStgGroupPrintType] = {DlgPrintTypeModuleCommand, DlgPrintTypeModuleControl,
                                 DlgPrintTypeModuleNotify};
  for (size_t i = 0; i < kStgGroupHandlerCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].data, nullptr);
    EXPECT_EQ(rows[i].data_size, i == kStgGroupChapters ? sizeof(DlgCoverBlock) : 0u);
    const Module& m = modules[i];
    EXPECT_EQ(rows[i].command, m.command != nullptr ? m.command : library[i].command);
    EXPECT_EQ(rows[i].control_event, m.control != nullptr ? m.control : StgAnswerNoControlEvent);
    EXPECT_EQ(rows[i].notify, m.notify != nullptr ? m.notify : library[i].notify);
  }
  // The summary row answers no command and no notification.
  EXPECT_EQ(rows[kStgGroupSummary].command(nullptr, 327, nullptr, kStgGroupSummary), 0);
  EXPECT_EQ(rows[kStgGroupSummary].notify(nullptr, 3, nullptr, nullptr), 0);
}

TEST(DlgModuleTableRows, TheModuleInstallsItsRowsAtAttach) {
  EXPECT_EQ(UiModuleOps().group_rows, DlgGetModuleTable());
  EXPECT_EQ(kStgUiModuleOps.group_rows, nullptr) << "the library's own table keeps its rows";
  StgInstallModuleOps(&UiModuleOps());
  EXPECT_EQ(StgGetGroupHandlerTable(nullptr), DlgGetModuleTable());
  StgInstallModuleOps(nullptr);
  EXPECT_NE(StgGetGroupHandlerTable(nullptr), DlgGetModuleTable());
}

// Each command of the modules' code table goes to the row that names it:
// no row before it answers, and once it answers no later row hears it.
// Codes whose page module is not built yet reach their row and pass on.
TEST_F(DlgModuleTable, CommandsReachTheRowThatNamesThem) {
  struct Case {
    uint16_t code = 0;
    int row = -1;           // the row the code belongs to; -1 none
    bool answered = false;  // answered by what is built
  };
  const Case cases[] = {
      // 101-110 rebind and run further commands through the rows: the
      // row's tests follow them.
      {.code = 100, .row = 2, .answered = true},
      {.code = 111, .row = 2, .answered = true},
      {.code = 124, .row = 2, .answered = true},
      {.code = 308, .row = 2, .answered = true},
      {.code = 310, .row = 2, .answered = true},
      {.code = 311, .row = 2, .answered = true},
      {.code = 325, .row = 2, .answered = true},
      {.code = 200, .row = 3, .answered = true},
      {.code = 205, .row = 3, .answered = true},
      // Add, Delete and Delete all (their confirmations unanswered).
      {.code = 300, .row = 4, .answered = true},
      {.code = 301, .row = 4, .answered = true},
      {.code = 302, .row = 4, .answered = true},
      {.code = 303, .row = 4, .answered = true},
      {.code = 307, .row = 4, .answered = true},
      {.code = 312, .row = 8, .answered = true},
      // Locked stamps load under the master lock only.
      {.code = 318, .row = 8},
      {.code = 322, .row = 8},
      // 323 (the printer defaults reloaded) runs the module's merge, whose
      // own commands walk the rows too: the row's tests follow it.
      {.code = 326, .row = 8, .answered = true},
      // Per-setting resets answer while the defaults are locked only.
      {.code = 10000, .row = 8},
      {.code = 11976, .row = 8},
      {.code = 250, .row = 9, .answered = true},
      {.code = 324, .row = 9, .answered = true},
      {.code = 901, .row = 9, .answered = true},
      {.code = 327, .row = 1, .answered = true},
      {.code = 309},
      {.code = 313},
      {.code = 314},
      {.code = 315},
      {.code = 316},
      {.code = 317},
  };
  ui_testing::ScopedBoxAnswers boxes;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    offers_.clear();
    EXPECT_EQ(StgNotifySettingChanged(ctx_, c.code), kStgGroupHandlerCount);
    EXPECT_EQ(offers_, WalkTo(c.answered ? c.row : -1));
    // The named row heard it.
    if (c.row >= 0) {
      ASSERT_GT(offers_.size(), static_cast<size_t>(c.row));
    }
  }
}

TEST_F(DlgModuleTable, NotificationsReachTheRowsThatAnswerThemInOrder) {
  StgControlDef device_fonts{.control_id = kStgControlDeviceFontList};
  StgControlDef other{.control_id = 2086};
  const uint16_t user_ttf = kStgDialogUserTtf;  // where the device font list is greyed
  StgControlAvailabilityEvent fonts_query{&device_fonts, &user_ttf, 0};
  StgControlAvailabilityEvent other_query{&other, nullptr, 0};
  EnvStoreEntryEvent store_plain{
      .mode = 2, .entry = StgFindEntry(&ctx_->tables, kStgIdCopies), .answer = 0};
  EnvStoreEntryEvent store_read = store_plain;
  DWORD tray_result = 0;
  DWORD all_resolutions = 7;
  StgControlDef size_edit{.control_id = 2220};
  StgSizeFieldEvent size_field{&size_edit, 0, 0, 0};
  StgDialogDef page{.id = 1003};
  StgControlDef changed{.control_id = 2013};
  StgPageEvent refreshed{&page, &changed};
  struct Case {
    uint32_t event = 0;
    void* arg = nullptr;
    int row = -1;  // the first row that answers; -1 none
  };
  const Case cases[] = {
      {.event = 3, .arg = &fonts_query, .row = 6},
      {.event = 3, .arg = &other_query},
      {.event = 4, .arg = &store_plain, .row = 4},
      {.event = 5, .arg = &store_read, .row = 4},
      {.event = 6},
      {.event = 21, .arg = &tray_result, .row = 9},
      {.event = 30, .arg = &all_resolutions, .row = 9},
      {.event = 51, .arg = &size_field, .row = 3},
      {.event = 59, .row = 8},
      {.event = 60, .row = 8},
      {.event = 61, .row = 8},
      {.event = 62, .row = 8},
      // A package path that is none is passed over, still answered.
      {.event = 63, .row = 8},
      {.event = 64, .row = 8},
      {.event = 67, .arg = &refreshed, .row = 9},
      // Broadcast by other steps; no row of this module answers them.
      {.event = 22},
      {.event = 28},
      {.event = 29},
      {.event = 33},
      {.event = 48},
      {.event = 49},
      {.event = 52},
      {.event = 53},
      {.event = 57},
      {.event = 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    offers_.clear();
    EXPECT_EQ(StgBroadcastGroupEvent(ctx_, c.event, c.arg), kStgGroupHandlerCount);
    EXPECT_EQ(offers_, WalkTo(c.row));
  }
  // What the answering rows did with their records.
  EXPECT_EQ(fonts_query.answered, 1u);
  EXPECT_EQ(device_fonts.state & kStgControlAvailabilityMask, kStgControlGreyed);
  EXPECT_EQ(other_query.answered, 0u);
  EXPECT_EQ(store_plain.answer, 1u) << "the stores' class-2 pass skips a non-chapter setting";
  EXPECT_EQ(tray_result, 1u);
  EXPECT_EQ(all_resolutions, 0u);
  EXPECT_EQ(size_field.value, 1);
  EXPECT_NE(changed.flag_word & kStgControlInitAgainFlag, 0);
}

// The dialogs' notifications through the real rows, each with the record
// its sender builds: the first row that answers, and what it did.
TEST_F(DlgModuleTable, TheDialogsNotificationsReachTheirRows) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 64);
  ReleaseDC(nullptr, screen);
  SelectObject(dc, bitmap);
  const RECT frame{0, 0, 64, 64};
  StgControlDef picture_control{.control_id = 2039};
  UiPagePictureEvent picture{.control = &picture_control, .frame_width = 64,
                             .frame_height = 64, .dc = dc, .rect = &frame};
  StgChapterTrayTestEvent tray_test{.flags = 0, .kind = 0, .answer = 0};
  uint8_t bidi_mask[4] = {};
  StgChapterTraySetEvent tray_set{.flags = 0, .value = 0, .mask = bidi_mask};
  StgDialogDef options_page{.id = 1003};
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCallSrc, 0));  // an application's call: no dialog opens
  UiPageControlEvent hidden{.page = &options_page};
  const std::u16string source = u"C:\\none-source.ini";
  const std::u16string destination = u"C:\\none-destination.ini";
  StgCmmCopyEvent copy{source.c_str(), destination.c_str(), 1};
  WCHAR text[64] = u"unchanged";
  StgListTextEvent value_text{.string_id = 565, .buffer = text, .capacity = 64};
  StgBidiDeviceQueryEvent device{.state = nullptr, .value = 0};
  StgDialogDef chapter_page{.id = kDlgChapterPage};
  UiPageControlEvent closing{.page = &chapter_page, .command = IDCANCEL};
  // A sub-dialog's outcome: the page's flags, as the sub-dialog opener sends them.
  StgCmmChangeRecord outcome{0};
  StgCmmChangeHolder accepted{&outcome};
  StgControlDef width{.control_id = 2689};
  StgSizeFieldEvent size{&width, 0, 0, 0};
  StgDialogDef input{.id = 1041};
  StgSizeDialogEvent size_dialog{&input, &width};
  DEVMODEW devmode{};
  StgMergePaperRecord merge{&devmode, 0};
  StgCustomPaperDimsEvent dims{&devmode, 0};
  StgControlDef density_sample{.control_id = 3039};
  StgControlPictureEvent sample{&density_sample, 6990, 0};
  StgControlDef slider{.control_id = 3032};
  StgControlFlagEvent reversed{&slider, 0};
  StgDialogDef edit_page{.id = 1003};
  StgControlDef guard{.control_id = 2928};
  StgPageEvent page_controls{&edit_page, &guard};
  struct Case {
    uint32_t event = 0;
    void* arg = nullptr;
    int row = -1;         // the first row that answers; -1 none
    bool nested = false;  // the answering row broadcasts on its own
  };
  const Case cases[] = {
      {.event = 7, .arg = &picture, .row = 1},
      {.event = 8, .arg = &tray_test, .row = 4},
      {.event = 9, .arg = &tray_set, .row = 4},
      {.event = 10, .arg = &tray_set, .row = 4},
      {.event = 11, .row = 4},
      // The one-time load reads the store, which asks the rows of each item.
      {.event = 12, .row = 4, .nested = true},
      {.event = 13, .row = 4},
      {.event = 14, .arg = &hidden, .row = 9},
      {.event = 15, .arg = &copy, .row = 2},
      {.event = 16, .arg = &value_text, .row = 2},
      {.event = 17, .arg = &device, .row = 9},
      {.event = 25, .arg = &closing},
      {.event = 26},
      {.event = 27},
      // A cancelled sub-dialog has the colour-matching values repaired.
      {.event = 34, .arg = &outcome, .row = 9, .nested = true},
      {.event = 35, .arg = &accepted, .row = 9},
      {.event = 36, .row = 2},
      {.event = 38, .arg = &size, .row = 3},
      {.event = 39, .arg = &size, .row = 3},
      {.event = 40, .arg = &size, .row = 3},
      {.event = 41, .arg = &size, .row = 3},
      {.event = 42, .row = 3},
      {.event = 43, .arg = &size, .row = 3},
      {.event = 44, .arg = &merge, .row = 3},
      {.event = 45, .arg = &dims, .row = 3},
      {.event = 46, .arg = &size, .row = 3},
      {.event = 47, .arg = &size_dialog, .row = 3},
      {.event = 55, .arg = &size, .row = 3},
      {.event = 56, .arg = &sample, .row = 2},
      {.event = 58, .arg = &reversed, .row = 2},
      {.event = 66, .arg = &page_controls, .row = 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.event);
    offers_.clear();
    EXPECT_EQ(StgBroadcastGroupEvent(ctx_, c.event, c.arg), kStgGroupHandlerCount);
    if (!c.nested) {
      EXPECT_EQ(offers_, WalkTo(c.row));
      continue;
    }
    // The walk's own offers are the first of each row and its last one.
    ASSERT_FALSE(offers_.empty());
    EXPECT_EQ(offers_.back(), (Offer{static_cast<size_t>(c.row), 1}));
    std::vector<Offer> outer;
    for (size_t r = 0; r < static_cast<size_t>(c.row); ++r) {
      const auto first = std::find_if(offers_.begin(), offers_.end(),
                                      [&](const Offer& o) { return o.row == r; });
      ASSERT_NE(first, offers_.end()) << r;
      outer.push_back(*first);
    }
    outer.push_back(offers_.back());
    EXPECT_EQ(outer, WalkTo(c.row));
  }
  // What the answering rows did with their records.
  EXPECT_NE(reversed.flag, 0u) << "58: the density sliders run reversed";
  DeleteDC(dc);
  DeleteObject(bitmap);
}

// The library's chapter row still answers the stores through row 4 once the
// module's rows are in place: a chapter setting is kept in the pass.
TEST_F(DlgModuleTable, TheChapterRowStillAnswersTheStores) {
  for (uint32_t event : {kStgEventStoreWrite, kStgEventStoreRead}) {
    SCOPED_TRACE(event);
    EnvStoreEntryEvent chapter{
        .mode = 2, .entry = StgFindEntry(&ctx_->tables, kStgIdChapterNum), .answer = 0};
    ASSERT_NE(chapter.entry, nullptr);
    offers_.clear();
    StgBroadcastGroupEvent(ctx_, event, &chapter);
    EXPECT_EQ(chapter.answer, 0u);
    EXPECT_EQ(offers_, WalkTo(-1));
  }
}

TEST_F(DlgModuleTable, ControlEventAnswersPassThroughTheWalk) {
  StgDialogDef status{.id = kDlgStatusPage};
  StgControlDef list{.control_id = kDlgStatusListControl};
  for (int answer : {0, 1, 2}) {
    SCOPED_TRACE(answer);
    g_row9_control_answer = answer;
    offers_.clear();
    // The summary row paints nothing without a window and lets the walk go on.
    EXPECT_EQ(UiModuleControlEvent(ctx_, &status, &list, WM_PAINT, 0, 0), answer);
    EXPECT_EQ(offers_, WalkTo(answer == 0 ? -1 : static_cast<int>(kStgGroupPrintType), answer));
  }
  // The refocus message carries the key of the message just shown.
  g_row9_control_answer = 1;
  offers_.clear();
  EXPECT_EQ(DlgSendRefocus(ctx_, &status, &list, 12041), 1);
  EXPECT_EQ(offers_.size(), kStgGroupHandlerCount);
}

TEST_F(DlgModuleTable, CoverBlockIsClearedAtCreationAndItsCopyFreedAtRelease) {
  // The block of the fixture's context: zero-filled, the pointer cleared.
  auto* block = static_cast<DlgCoverBlock*>(ctx_->ws->handler_rows[kStgGroupChapters].data);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->saved_chapters, nullptr);
  // A copy the module left is freed with the context.
  UiDestroyContext(ctx_, kStgReleaseFreeNow);
  ctx_ = nullptr;
  StgContext* warm = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  UiDestroyContext(warm, kStgReleaseFreeNow);
  const size_t live = platform::test::LiveAllocationCount();
  StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  block = static_cast<DlgCoverBlock*>(ctx->ws->handler_rows[kStgGroupChapters].data);
  block->saved_chapters = StgAllocZero(4 * sizeof(StgChapterEntry));
  UiDestroyContext(ctx, kStgReleaseFreeNow);
  EXPECT_EQ(platform::test::LiveAllocationCount(), live);
  // Event 1 clears without freeing (the block is new); a row without its
  // block (its allocation failed) is left alone.
  DlgCoverBlock stale{reinterpret_cast<void*>(0x1234)};
  EXPECT_EQ(DlgCoverModuleNotify(nullptr, kStgEventCreate, nullptr, &stale), 0);
  EXPECT_EQ(stale.saved_chapters, nullptr);
  EXPECT_EQ(DlgCoverModuleNotify(nullptr, kStgEventCreate, nullptr, nullptr), 0);
  EXPECT_EQ(DlgCoverModuleNotify(nullptr, kStgEventRelease, nullptr, nullptr), 0);
}

TEST(DlgPageOwners, EachPageIsInThePageTableUnderItsName) {
  size_t count = 0;
  const DlgPageOwner* owners = DlgGetPageOwners(&count);
  ASSERT_GT(count, 0u);
  std::array<int, kStgGroupHandlerCount> pages_per_row{};
  std::vector<uint16_t> whole;
  for (size_t i = 0; i < count; ++i) {
    const DlgPageOwner& o = owners[i];
    SCOPED_TRACE(o.page);
    const StgDialogDef* page = StgFindDialog(StgGetStaticContext(), o.page);
    ASSERT_NE(page, nullptr);
    EXPECT_STREQ(page->name, o.name);
    ASSERT_LT(o.row, kStgGroupHandlerCount);
    ++pages_per_row[o.row];
    if (i > 0) {
      EXPECT_LE(owners[i - 1].row, o.row) << "rows by module row";
    }
    if (o.whole_page) {
      for (uint16_t seen : whole) EXPECT_NE(seen, o.page) << "a page has one owning module";
      whole.push_back(o.page);
    }
  }
  for (size_t r = 0; r < kStgGroupHandlerCount; ++r) EXPECT_GT(pages_per_row[r], 0) << r;
  struct Case {
    uint32_t page = 0;
    int row = -1;
  };
  const Case cases[] = {{.page = 1020, .row = 7},  {.page = 1042, .row = 4},
                        {.page = 1003, .row = -1}, {.page = 4024, .row = 2},
                        {.page = 4029, .row = 9},  {.page = 9999, .row = -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    EXPECT_EQ(DlgFindPageModule(c.page), c.row);
  }
}

// The availability protocol: a module that owns the control decides; the
// engine's query puts the control's bits back and gives the decision.
int GreyOwnControl(StgContext*, uint32_t event, void* arg, void*) {
  auto* query = static_cast<StgControlAvailabilityEvent*>(arg);
  if (event != kStgEventControlAvailability || query->control->control_id != 2086) return 0;
  return DlgAnswerAvailability(query, 1);
}

TEST_F(DlgModuleTable, AvailabilityAnswersSetTheBitsAndAnswered) {
  StgControlDef control{.control_id = 2086, .state = kStgControlHidden | kStgControlGreyed};
  StgControlAvailabilityEvent query{&control, nullptr, 0};
  EXPECT_EQ(DlgAnswerAvailability(&query, 0), 1);
  EXPECT_EQ(control.state, kStgControlHidden) << "available, the shown bits kept";
  EXPECT_EQ(query.answered, 1u);
  EXPECT_EQ(DlgAnswerAvailability(&query, 1), 1);
  EXPECT_EQ(control.state, kStgControlHidden | kStgControlGreyed);
  StgControlAvailabilityEvent nothing{nullptr, nullptr, 0};
  EXPECT_EQ(DlgAnswerAvailability(&nothing, 1), 0);
  EXPECT_EQ(nothing.answered, 0u);

  static const StgGroupHandler kRows[] = {StgMakeGroupRow(0, GreyOwnControl)};
  stg_test::SetGroupHandlerTable(kRows, 1);
  StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  stg_test::SetGroupHandlerTable(nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  StgDialogDef page{.id = 1003};
  StgControlDef owned{.control_id = 2086};
  StgControlDef unowned{.control_id = 2087};
  EXPECT_EQ(UiQueryControlGrey(ctx, &page, &owned), 1);
  EXPECT_EQ(owned.state, 0) << "the engine puts the bits back";
  // Not owned and without a node: the control keeps what it shows.
  EXPECT_EQ(UiQueryControlGrey(ctx, &page, &unowned), 0);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

}  // namespace
