// The settings summary: the three row lists in the page table and the show
// conditions against the summaries they drive, each condition kind, the
// value rule, empty and last lines, the "etc" ending at the margin, the
// finishing step on a real edit (dialog 1020 made from its template) and a
// secret setting's row.
#include "ui64/dialogs/dlg_summary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

struct ListPlace {
  uint16_t page = 0;
  uint16_t control = 0;
  size_t rows = 0;
};
constexpr ListPlace kPreset = {.page = 1007, .control = 2148, .rows = 65};
constexpr ListPlace kQuality = {.page = 1020, .control = 2248, .rows = 24};
constexpr ListPlace kVersion = {.page = 4027, .control = 3086, .rows = 10};

const StgControlDef* ListControl(const StgTableSet* tables, const ListPlace& at) {
  const StgDialogDef* page = StgFindDialog(tables, at.page);
  return page != nullptr ? StgFindControlById(tables, page, at.control) : nullptr;
}

std::vector<DlgSummaryRow> List(const ListPlace& at) {
  return DlgReadSummaryList(ListControl(StgGetStaticContext(), at));
}

TEST(DlgSummaryLists, ThePageTableCarriesTheThreeLists) {
  for (const ListPlace& at : {kPreset, kQuality, kVersion}) {
    SCOPED_TRACE(at.page);
    const StgControlDef* control = ListControl(StgGetStaticContext(), at);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->type, 0x3D) << "a text edit, which the page refresh leaves alone";
    const std::vector<DlgSummaryRow> rows = DlgReadSummaryList(control);
    ASSERT_EQ(rows.size(), at.rows);
    for (const DlgSummaryRow& row : rows) {
      SCOPED_TRACE(row.label);
      EXPECT_NE(row.label, 0);
      for (uint16_t id : {row.setting, row.detail}) {
        if (id != 0) {
          EXPECT_NE(StgFindEntry(StgGetStaticContext(), id), nullptr) << id;
        }
      }
    }
  }
  // Rows that tell the layout: index, label, switch, detail.
  struct Telling {
    const ListPlace* at = nullptr;
    size_t index = 0;
    DlgSummaryRow row{};
  };
  const Telling telling[] = {
      {&kPreset, 0, {1001, 0, 13}},     {&kPreset, 3, {253, 55, 87}},
      {&kPreset, 9, {1201, 0, 954}},    {&kPreset, 33, {1033, 941, 0}},
      {&kPreset, 57, {13126, 76, 445}}, {&kPreset, 64, {1057, 193, 0}},
      {&kQuality, 0, {240, 0, 38}},     {&kQuality, 23, {1115, 0, 975}},
      {&kVersion, 1, {13332, 0, 1250}}, {&kVersion, 9, {13335, 0, 203}},
  };
  for (const Telling& t : telling) {
    SCOPED_TRACE(std::to_string(t.at->page) + " row " + std::to_string(t.index));
    const DlgSummaryRow row = List(*t.at)[t.index];
    EXPECT_EQ(row.label, t.row.label);
    EXPECT_EQ(row.setting, t.row.setting);
    EXPECT_EQ(row.detail, t.row.detail);
  }
  // Controls without a list have none.
  StgControlDef plain{.control_id = 3164};
  EXPECT_TRUE(DlgReadSummaryList(&plain).empty());
  EXPECT_TRUE(DlgReadSummaryList(nullptr).empty());
}

// Every condition names a label of some list and settings that exist; the
// occurrence rows of a label run 0, 1, ... and never outnumber its
// appearances in a list.
TEST(DlgSummaryLists, ConditionsFitTheLists) {
  std::map<uint16_t, size_t> appearances;  // most appearances in one list
  for (const ListPlace& at : {kPreset, kQuality, kVersion}) {
    std::map<uint16_t, size_t> here;
    for (const DlgSummaryRow& row : List(at)) ++here[row.label];
    for (const auto& [label, n] : here) appearances[label] = std::max(appearances[label], n);
  }
  const DlgShowConditions& c = DlgGetShowConditions();
  const StgTableSet* tables = StgGetStaticContext();
  auto check = [&](uint16_t label, std::initializer_list<uint16_t> settings) {
    SCOPED_TRACE(label);
    EXPECT_GT(appearances[label], 0u) << "a condition for a label no list shows";
    for (uint16_t id : settings) EXPECT_NE(StgFindEntry(tables, id), nullptr) << id;
  };
  for (const auto& r : c.equal) check(r.label, {r.setting});
  for (const auto& r : c.both) check(r.label, {r.setting_a, r.setting_b});
  for (const auto& r : c.either) check(r.label, {r.setting_a, r.setting_b, r.setting_c});
  for (const auto& r : c.one_of) check(r.label, {r.setting});
  for (const auto& r : c.text) {
    check(r.label, {r.setting});
    const StgItemRow* row = StgFindEntry(tables, r.setting);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(StgIsTextCode(StgTypeCode(row->type))) << r.setting;
  }
  for (const auto& table : c.occurrence) {
    std::map<uint16_t, std::set<uint16_t>> seen;
    for (const auto& r : table) {
      check(r.label, {r.setting_a});
      if (r.setting_b != 0) check(r.label, {r.setting_b});
      seen[r.label].insert(r.occurrence);
    }
    for (const auto& [label, numbers] : seen) {
      SCOPED_TRACE(label);
      EXPECT_EQ(*numbers.rbegin() + 1u, numbers.size()) << "occurrences run from 0 without gaps";
      EXPECT_LE(numbers.size(), appearances[label]);
    }
  }
}

class DlgSummary : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    strings_ = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(strings_, nullptr);
    ctx_->resource_library = strings_;
  }
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  std::u16string Label(uint16_t id) {
    WCHAR text[256] = {};
    EnvLoadString(ctx_, id, text, std::size(text), TRUE);
    EXPECT_NE(text[0], 0) << "string " << id;
    return text;
  }
  std::u16string Shown(uint32_t id) {
    WCHAR text[256] = {};
    UiValueToDisplayText(ctx_, id, text, std::size(text));
    return text;
  }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }
  // The expected text of a list whose rows are shown at `shown`, labels
  // alone: a line break after each but the list's last row.
  std::u16string LabelsAt(const std::vector<DlgSummaryRow>& rows, const std::set<size_t>& shown) {
    std::u16string text;
    for (size_t i : shown) {
      text += Label(rows[i].label);
      if (i + 1 < rows.size()) text += u"\r\n";
    }
    return text;
  }
  static std::vector<DlgSummaryRow> LabelsOnly(std::vector<DlgSummaryRow> rows) {
    for (DlgSummaryRow& r : rows) r.setting = r.detail = 0;
    return rows;
  }

  StgContext* ctx_ = nullptr;
  HMODULE strings_ = nullptr;
};

// The preset summary's rows under the shipped conditions, labels alone (the
// conditions go by label): the stamp blocks by watermark switch and kind,
// the header and footer positions by their own switches, in order.
TEST_F(DlgSummary, PresetRowsFollowTheirConditions) {
  const std::vector<DlgSummaryRow> rows = LabelsOnly(List(kPreset));
  // Rows shown whatever the conditions below.
  const std::set<size_t> always = {0, 1, 2, 3, 7, 11, 34, 53, 60, 61, 62, 63};
  struct Case {
    const char* name = "";
    uint64_t watermark = 0, kind = 0, margin = 0, date = 0, page = 0, text = 0, shift = 0;
    std::set<size_t> more{};
  };
  const Case cases[] = {
      {.name = "watermark off", .watermark = 0, .kind = 2},
      {.name = "text stamp",
       .watermark = 1,
       .kind = 1,
       .more = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
      {.name = "image stamp", .watermark = 1, .kind = 2, .more = {25, 26, 27, 28, 29, 30}},
      {.name = "overlay", .watermark = 1, .kind = 3, .more = {31, 32, 33}},
      // Header and footer: the three position/format pairs follow the date,
      // page and string switches in that order.
      {.name = "page number only",
       .margin = 1,
       .page = 1,
       .more = {35, 36, 37, 38, 41, 42, 43, 44, 47, 48}},
      {.name = "date and string",
       .margin = 1,
       .date = 1,
       .text = 1,
       .more = {35, 36, 37, 38, 39, 40, 41, 44, 45, 46, 47, 48}},
      {.name = "shift right",
       .margin = 1,
       .shift = 2,
       .more = {35, 36, 37, 38, 41, 44, 47, 48, 50, 51}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdScaleType, 0);
    Set(kStgIdFuncSelectNup, 0);
    Set(kStgIdFuncSelectWaterMark, c.watermark);
    Set(kStgIdWmKind, c.kind);
    Set(kStgIdFuncSelectMargin, c.margin);
    Set(kStgIdHFFuncSelectDate, c.date);
    Set(kStgIdHFFuncSelectPage, c.page);
    Set(kStgIdHFFuncSelectString, c.text);
    Set(kStgIdShiftDir, c.shift);
    Set(kStgIdFuncSelectPanelPriority, 1);
    Set(kStgIdOSKind, 2);  // the caller mode: NT 5 and later
    std::set<size_t> shown = always;
    shown.insert(c.more.begin(), c.more.end());
    EXPECT_EQ(DlgBuildSummaryText(ctx_, rows, DlgGetShowConditions(), kDlgSummaryCapacity),
              LabelsAt(rows, shown));
  }
}

// A text-kind row with an empty text writes an empty line in its place,
// also as the list's last row.
TEST_F(DlgSummary, VersionListWritesEmptyLinesForEmptyTexts) {
  const std::vector<DlgSummaryRow> rows = LabelsOnly(List(kVersion));
  const StgItemRow* user_code = StgFindEntry(&ctx_->tables, kStgIdUserCode);
  ASSERT_NE(user_code, nullptr);
  ASSERT_NE(StgSetStringValue(ctx_, user_code, u""), nullptr);
  const std::u16string head = LabelsAt(rows, {0, 1, 2, 3, 4, 5, 6});
  const std::u16string empty = DlgBuildSummaryText(ctx_, rows, DlgGetShowConditions(), 10240);
  EXPECT_EQ(empty, head + u"\r\n\r\n\r\n");
  ASSERT_NE(StgSetStringValue(ctx_, user_code, u"4711"), nullptr);
  const std::u16string with_code = DlgBuildSummaryText(ctx_, rows, DlgGetShowConditions(), 10240);
  EXPECT_EQ(with_code, head + u"\r\n\r\n" + Label(13335)) << "the last line has no break";
}

// The value rule: the detail while the switch reads option 1 (or there is
// no switch), else the switch's own text; neither: the label alone.
TEST_F(DlgSummary, ValueRule) {
  const DlgSummaryRow scale = List(kPreset)[3];  // 253: switch 55, detail 87
  const DlgShowConditions none{};
  Set(kStgIdFuncSelectScale, 1);
  const std::u16string on = DlgBuildSummaryText(ctx_, {scale}, none, 10240);
  EXPECT_EQ(on, Label(253) + Shown(kStgIdScaleType));
  Set(kStgIdFuncSelectScale, 0);
  const std::u16string off = DlgBuildSummaryText(ctx_, {scale}, none, 10240);
  EXPECT_EQ(off, Label(253) + Shown(kStgIdFuncSelectScale));
  EXPECT_NE(on, off);
  const std::u16string detail_only =
      DlgBuildSummaryText(ctx_, {{.label = 1001, .detail = kStgIdPaperSize}}, none, 10240);
  EXPECT_EQ(detail_only, Label(1001) + Shown(kStgIdPaperSize));
  EXPECT_EQ(DlgBuildSummaryText(ctx_, {{.label = 1202}}, none, 10240), Label(1202));
  EXPECT_EQ(DlgBuildSummaryText(nullptr, {{.label = 1202}}, none, 10240), u"");
}

// A row whose setting the description does not describe, and which holds
// no text, has nothing to show: it is left out as a hidden row is (the
// demo's print speed read "Print speed: " and nothing). Its neighbours keep
// their lines.
TEST_F(DlgSummary, ARowOverAnUndescribedSettingIsLeftOut) {
  const DlgShowConditions none{};
  WCHAR probe[16] = {};
  ASSERT_EQ(UiValueToDisplayText(ctx_, kStgIdPrintSpeed, probe, std::size(probe)), 0)
      << "the demo describes no print speed";
  const std::vector<DlgSummaryRow> rows = {{.label = 1001, .detail = kStgIdPaperSize},
                                           {.label = 13128, .detail = kStgIdPrintSpeed},
                                           {.label = 1202}};
  EXPECT_EQ(DlgBuildSummaryText(ctx_, rows, none, 10240),
            Label(1001) + Shown(kStgIdPaperSize) + u"\r\n" + Label(1202));
  EXPECT_EQ(DlgBuildSummaryText(ctx_, {rows[1]}, none, 10240), u"");
}

// The stamp number reads as the stamp's name, the name edit's setting of
// the stamp's kind, though the demo describes the number as a number (the
// watermark summary read "Name: 0"); a stamp of no kind, or without a
// name, reads as none.
TEST_F(DlgSummary, TheStampNumberReadsAsTheStampsName) {
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmCharName), u"Draft"),
            nullptr);
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmImageName), u"Logo"),
            nullptr);
  Set(kStgIdWmID, 2);
  struct Case {
    uint64_t kind = 0;
    std::u16string name;
  };
  const Case cases[] = {{.kind = 1, .name = u"Draft"},
                        {.kind = 2, .name = u"Logo"},
                        {.kind = 0, .name = Label(96)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Set(kStgIdWmKind, c.kind);
    EXPECT_EQ(Shown(kStgIdWmID), c.name);
  }
  Set(kStgIdWmKind, 1);
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmCharName), u""), nullptr);
  EXPECT_EQ(Shown(kStgIdWmID), Label(96));
}

// A password's row shows its label and never the password.
TEST_F(DlgSummary, SecretSettingShowsNoValue) {
  const StgItemRow* password = StgFindEntry(&ctx_->tables, kStgIdJOBPassword);
  ASSERT_NE(password, nullptr);
  ASSERT_NE(password->state & kStgCategorySecret, 0u);
  ASSERT_NE(StgSetStringValue(ctx_, password, u"1234"), nullptr);
  const DlgShowConditions none{};
  const std::u16string text =
      DlgBuildSummaryText(ctx_, {{.label = 1004, .detail = kStgIdJOBPassword}}, none, 10240);
  EXPECT_EQ(text, Label(1004));
  EXPECT_EQ(text.find(u"1234"), std::u16string::npos);
}

// Each kind: a row it holds for, one it does not, and a label it does not
// name. Labels alone; the conditions read watermark 60 = 1, kind 117 = 2,
// shift 95 = 3 and an empty user code.
TEST_F(DlgSummary, EachConditionKindShowsHidesOrPasses) {
  Set(kStgIdFuncSelectWaterMark, 1);
  Set(kStgIdWmKind, 2);
  Set(kStgIdShiftDir, 3);
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserCode), u""), nullptr);
  const DlgShowEqual equal[] = {{1001, 60, 1}, {1003, 117, 1}};
  const DlgShowBoth both[] = {{1001, 60, 1, 117, 2}, {1003, 60, 1, 117, 1}};
  // 1001 three times: occurrence 0 holds, 1 does not, 2 has no row.
  const DlgShowOccurrence occurrence[] = {
      {1001, 0, 60, 1, 0, 0}, {1001, 1, 60, 0, 0, 0}, {1003, 0, 60, 1, 117, 1}};
  const DlgShowEither either[] = {{1001, 60, 1, 95, 1, 95, 3}, {1003, 60, 1, 95, 1, 95, 2}};
  const DlgShowOneOf one_of[] = {{1001, 117, {kDlgNoValue, 2, kDlgNoValue, kDlgNoValue}},
                                 {1003, 117, {1, 3, kDlgNoValue, kDlgNoValue}}};
  const DlgShowText text[] = {{1003, kStgIdUserCode}};
  struct Case {
    const char* kind = "";
    DlgShowConditions conditions{};
    std::vector<uint16_t> labels{};
    std::u16string expected{};
  };
  const std::u16string a = Label(1001), b = Label(1003), c = Label(1004);
  const Case cases[] = {
      {"equal", {.equal = equal}, {1001, 1003, 1004}, a + u"\r\n" + c},
      {"both", {.both = both}, {1001, 1003, 1004}, a + u"\r\n" + c},
      {"occurrence",
       {.occurrence = {occurrence, {}}},
       {1001, 1001, 1001, 1004},
       a + u"\r\n" + a + u"\r\n" + c},
      {"occurrence, second table", {.occurrence = {{}, occurrence}}, {1003, 1004}, c},
      {"either", {.either = either}, {1001, 1003, 1004}, a + u"\r\n" + c},
      {"one of", {.one_of = one_of}, {1001, 1003, 1004}, a + u"\r\n" + c},
      {"text, empty", {.text = text}, {1001, 1003, 1004}, a + u"\r\n\r\n" + c},
      // The first false kind hides the row whatever the later kinds say.
      {"equal before text", {.equal = equal, .text = text}, {1003, 1004}, c},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    std::vector<DlgSummaryRow> rows;
    for (uint16_t label : k.labels) rows.push_back({.label = label});
    EXPECT_EQ(DlgBuildSummaryText(ctx_, rows, k.conditions, 10240), k.expected);
  }
}

// Once a line break leaves fewer than 256 characters, "etc" ends the text;
// exactly 256 left goes on.
TEST_F(DlgSummary, EtcEndsTheTextAtTheMargin) {
  const std::u16string line = Label(1202);
  const std::vector<DlgSummaryRow> rows(3, DlgSummaryRow{.label = 1202});
  const DlgShowConditions none{};
  const size_t margin_after_first = line.size() + 2 + kDlgSummaryReserve;
  EXPECT_EQ(DlgBuildSummaryText(ctx_, rows, none, kDlgSummaryCapacity),
            line + u"\r\n" + line + u"\r\n" + line);
  EXPECT_EQ(DlgBuildSummaryText(ctx_, rows, none, margin_after_first),
            line + u"\r\n" + line + u"\r\n" + kDlgSummaryEtc)
      << "256 left after the first line: the second still comes";
  EXPECT_EQ(DlgBuildSummaryText(ctx_, rows, none, margin_after_first - 1),
            line + u"\r\n" + kDlgSummaryEtc);
  EXPECT_EQ(std::u16string(kDlgSummaryEtc), u"\u30fb\u30fb\u30fb\u30fb\u30fbetc");
}

// Dialog 1020 from its template: the summary module fills its edit on
// WM_PAINT, sets it again only when it changed, and the other pages and
// messages are left alone.
class DlgStatusDialog : public DlgSummary {
 protected:
  void SetUp() override {
    DlgSummary::SetUp();
    dialog_ = CreateDialogParamW(
        strings_, MAKEINTRESOURCEW(kDlgStatusPage), nullptr,
        [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(dialog_, nullptr);
    const StgDialogDef* page = StgFindDialog(&ctx_->tables, kDlgStatusPage);
    ASSERT_NE(page, nullptr);
    page_ = *page;
    page_.window = dialog_;
    const StgControlDef* control = StgFindControlById(&ctx_->tables, page, kDlgStatusListControl);
    ASSERT_NE(control, nullptr);
    control_ = *control;
    control_.window = GetDlgItem(dialog_, kDlgStatusListControl);
    ASSERT_NE(control_.window, nullptr);
    // Counts the texts set on the edit.
    g_set_texts = 0;
    g_edit_proc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
        control_.window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc)));
  }
  void TearDown() override {
    if (dialog_ != nullptr) DestroyWindow(dialog_);
    DlgSummary::TearDown();
  }
  static LRESULT CountingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SETTEXT) ++g_set_texts;
    return CallWindowProcW(g_edit_proc, window, message, wparam, lparam);
  }
  std::u16string Text() {
    WCHAR text[kDlgSummaryCapacity] = {};
    GetWindowTextW(control_.window, text, static_cast<int>(std::size(text)));
    return text;
  }
  int Paint(StgDialogDef* page, StgControlDef* control, UINT message = WM_PAINT) {
    return DlgSummaryModuleControl(ctx_, page, control, message, 0, 0, nullptr);
  }

  static inline int g_set_texts = 0;
  static inline WNDPROC g_edit_proc = nullptr;
  HWND dialog_ = nullptr;
  StgDialogDef page_{};
  StgControlDef control_{};
};

TEST_F(DlgStatusDialog, PaintFillsTheStatusListOnce) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(control_.window, GWL_STYLE));
  EXPECT_NE(style & ES_MULTILINE, 0u);
  EXPECT_NE(style & ES_READONLY, 0u);
  EXPECT_EQ(Paint(&page_, &control_), 0) << "the engine's own painting goes on";
  EXPECT_EQ(g_set_texts, 1);
  const std::u16string text = Text();
  // 24 lines, each opening with its row's label, the last without a break.
  const std::vector<DlgSummaryRow> rows = DlgReadSummaryList(&control_);
  size_t start = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const std::u16string label = Label(rows[i].label);
    EXPECT_EQ(text.compare(start, label.size(), label), 0);
    const size_t end = text.find(u"\r\n", start);
    if (i + 1 < rows.size()) {
      ASSERT_NE(end, std::u16string::npos);
      start = end + 2;
    } else {
      EXPECT_EQ(end, std::u16string::npos);
    }
  }
  EXPECT_EQ(Paint(&page_, &control_), 0);
  EXPECT_EQ(g_set_texts, 1) << "an unchanged summary is not set again";
  Set(kStgIdBrightness, StgGetValue(ctx_, kStgIdBrightness) + 1);
  Paint(&page_, &control_);
  EXPECT_EQ(g_set_texts, 2);
  EXPECT_NE(Text(), text);

  // Other messages, controls and pages: nothing.
  SetWindowTextW(control_.window, u"kept");
  g_set_texts = 0;
  StgDialogDef other_page = page_;
  other_page.id = 1007;
  StgControlDef ok = control_;
  ok.control_id = IDOK;
  EXPECT_EQ(Paint(&page_, &control_, WM_COMMAND), 0);
  EXPECT_EQ(Paint(&page_, &ok), 0);
  EXPECT_EQ(Paint(&other_page, &control_), 0);
  EXPECT_EQ(Paint(nullptr, &control_), 0);
  EXPECT_EQ(Paint(&page_, nullptr), 0);
  EXPECT_EQ(g_set_texts, 0);
  EXPECT_EQ(Text(), u"kept");
}

// Without a list the edit shows its window text (at most 1024 characters),
// a backslash-n turned into a line break in a multi-line edit; a list that
// would overrun 10240 characters ends with "etc" inside it.
TEST_F(DlgStatusDialog, TextsWithoutAListAndTheLongestSummary) {
  StgControlDef plain = control_;
  plain.extra = nullptr;
  plain.bound_item = nullptr;
  SetWindowTextW(plain.window, u"first\\nsecond");
  DlgBuildSettingsSummary(ctx_, &page_, &plain);
  EXPECT_EQ(Text(), u"first\r\nsecond");
  SetWindowTextW(plain.window, std::u16string(2000, u'x').c_str());
  DlgBuildSettingsSummary(ctx_, &page_, &plain);
  EXPECT_EQ(Text(), std::u16string(kDlgPlainTextCapacity - 1, u'x'));

  // Bound to a text setting: the setting's text.
  StgControlDef bound = plain;
  bound.bound_item = StgFindEntry(&ctx_->tables, kStgIdUserCode);
  ASSERT_NE(StgSetStringValue(ctx_, bound.bound_item, u"code\\n7"), nullptr);
  DlgBuildSettingsSummary(ctx_, &page_, &bound);
  EXPECT_EQ(Text(), u"code\r\n7");

  // 700 lines of 16 characters do not fit into 10240.
  std::vector<uint16_t> words = {kDlgSummaryListTag, 700};
  for (int i = 0; i < 700; ++i) words.insert(words.end(), {1202, 0, 0});
  StgControlDef longest = control_;
  longest.extra = words.data();
  DlgBuildSettingsSummary(ctx_, &page_, &longest);
  const std::u16string text = Text();
  EXPECT_LT(text.size(), kDlgSummaryCapacity);
  ASSERT_GT(text.size(), kDlgSummaryCapacity - kDlgSummaryReserve);
  EXPECT_EQ(text.substr(text.size() - std::u16string(kDlgSummaryEtc).size()), kDlgSummaryEtc);
}

}  // namespace
