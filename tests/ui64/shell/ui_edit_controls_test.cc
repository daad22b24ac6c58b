// Text and numeric edits: the fixed-point parser, text limits and the
// password character, trimming, the multi-line round trip and the ANSI
// cut, numeric typing with its refusals (the last text back, one beep),
// the size events and the free-size clamp on focus loss.
#include "ui64/shell/ui_edit_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devmode/group_rows.h"
#include "common/dsc/queries.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "platform/user/window_report.h"
#include "tests/ui64/shell/ui_bound_control_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/shell/ui_item_attributes.h"

namespace {

// A length in dots with a unit (" mm", string 153) and a 6-character limit,
// a signed 16-bit number with one decimal, and text nodes: a 31-character
// name, a password and a 500-character path.
constexpr char kEditNodes[] = R"(
*OpenUI *TVX_SrcPaperLength: Numeric
*NumericValue: 153 "6 2970 1000 60000 10"
*CloseUI: *TVX_SrcPaperLength
*OpenUI *TVX_SrcXOffset: Numeric
*NumericValue: 0 "5 0 -100 100 10"
*CloseUI: *TVX_SrcXOffset
*OpenUI *TVX_LogFileName: String
*StringValue: 500 MultiByte
*CloseUI: *TVX_LogFileName
)";
constexpr uint32_t kLength = 40;            // TVX_SrcPaperLength, unsigned 32-bit
constexpr uint32_t kOffset = 44;            // TVX_SrcXOffset, signed 16-bit
constexpr uint32_t kName = 20;              // TVX_IDC_BASIC_CONTROL8, 31 characters
constexpr uint32_t kPassword = 132;         // TVX_IDC_PRINTTYPE_EDIT_PASSWORD
constexpr uint16_t kPasswordNodeKey = 834;  // the stored-password field's node
constexpr uint32_t kLogFile = 992;          // TVX_LogFileName, ANSI 261 bytes
constexpr uint32_t kIniName = 697;          // TVX_IniFileName, ANSI 16 bytes, no node
constexpr uint32_t kDeviceName = 1;         // TVX_DeviceName, wide 64 bytes, no node
constexpr uint32_t kLanguage = 169;         // tdmLanguageID
constexpr uint64_t kCommaLanguage = 2;

std::u16string Text(HWND window) {
  WCHAR text[1100] = {};
  GetWindowTextW(window, text, 1100);
  return text;
}

std::u16string Stored(StgContext* ctx, uint32_t id) {
  WCHAR text[1100] = {};
  StgGetStringValue(ctx, StgFindEntry(&ctx->tables, id), text, 1100);
  return text;
}

class UiEditControls : public ui_testing::UiBoundControlTest {
 protected:
  std::string Additions() const override { return kEditNodes; }
  int Notify(int (*handler)(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM),
             WORD code) {
    return handler(ctx_, &page_, &control_,
                   static_cast<WPARAM>(MAKELPARAM(control_.control_id, code)),
                   reinterpret_cast<LPARAM>(control_.window));
  }
  LRESULT Limit() { return SendMessageW(control_.window, EM_GETLIMITTEXT, 0, 0); }
  void Metric(bool metric) { ASSERT_TRUE(StgSetValue(ctx_, kStgIdTdmDspUnit, metric ? 0 : 1)); }
};

TEST_F(UiEditControls, ParseFixedPoint) {
  struct Case {
    const char* text = "";
    uint32_t scale = 0;
    bool comma = false;
    int32_t value = 0;
  };
  const Case cases[] = {
      {.text = "12,5", .scale = 10, .comma = true, .value = 125},
      {.text = "12.5", .scale = 10, .comma = true, .value = 120},  // not the mark
      {.text = "12.57", .scale = 10, .value = 125},                // extra decimals ignored
      {.text = "12.5", .scale = 100, .value = 1250},               // missing ones are 0
      {.text = "-3", .scale = 10, .value = -30},
      {.text = "-3", .scale = 0, .value = -3},
      {.text = "-3", .scale = 1, .value = -3},
      {.text = "x-7 mm", .scale = 0, .value = -7},  // skipped up to the digits
      {.text = "42mm", .scale = 10, .value = 420},
      {.text = "mm", .scale = 10, .value = 0},
      {.text = "", .scale = 10, .value = 0},
      {.text = "2147483647", .scale = 0, .value = 2147483647},
      {.text = "2147483648", .scale = 0, .value = 0},
      {.text = "214748364.7", .scale = 10, .value = 2147483647},
      {.text = "214748364.8", .scale = 10, .value = 0},
      {.text = "-2147483648", .scale = 0, .value = 0},
      {.text = "99999999999999999999999", .scale = 0, .value = 0},  // no wrap to a small number
      {.text = "4294967297", .scale = 0, .value = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " scale " + std::to_string(c.scale));
    ASSERT_TRUE(StgSetValue(ctx_, kLanguage, c.comma ? kCommaLanguage : 1));
    const std::u16string text(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(UiParseFixedPoint(text.c_str(), c.scale, ctx_), c.value);
  }
  EXPECT_EQ(UiParseFixedPoint(nullptr, 10, ctx_), 0);
}

TEST_F(UiEditControls, TextLimitsAndThePasswordCharacter) {
  struct Case {
    const char* what = "";
    uint32_t setting = 0;
    uint32_t attributes = 0;
    LRESULT limit = 0;
    WCHAR password = 0;
  };
  const Case cases[] = {
      {.what = "node limit", .setting = kName, .limit = 31},
      {.what = "node limit 500", .setting = kLogFile, .limit = 500},
      {.what = "500 under the 260 attribute",
       .setting = kLogFile,
       .attributes = kUiControlLimit260,
       .limit = 260},
      {.what = "31 under the 260 attribute",
       .setting = kName,
       .attributes = kUiControlLimit260,
       .limit = 31},
      {.what = "password", .setting = kPassword, .limit = 8, .password = u'*'},
      {.what = "ANSI member without node", .setting = kIniName, .limit = 15},
      {.what = "wide member without node", .setting = kDeviceName, .limit = 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bind(c.setting, 0x3D, u"EDIT", ES_AUTOHSCROLL);
    if (c.setting == kPassword) control_.bound_node = DscFindNodeByKey(kPasswordNodeKey, ctx_);
    control_.attributes = c.attributes;
    EXPECT_EQ(UiInitEdit(ctx_, &page_, &control_), 0);
    EXPECT_EQ(Limit(), c.limit);
    EXPECT_EQ(SendMessageW(control_.window, EM_GETPASSWORDCHAR, 0, 0), c.password);
  }
  // A password edit's text never shows in a run's report.
  Bind(kPassword, 0x3D, u"EDIT", ES_AUTOHSCROLL);
  control_.bound_node = DscFindNodeByKey(kPasswordNodeKey, ctx_);
  UiInitEdit(ctx_, &page_, &control_);
  SetWindowTextW(control_.window, u"1234");
  const std::string report = platform::user::ControlLine(control_.window, nullptr);
  EXPECT_EQ(report.find("1234"), std::string::npos) << report;
  EXPECT_NE(report.find("<secret>"), std::string::npos) << report;
  // Its setting is a secret from now on: no store takes it.
  EXPECT_NE(StgFindEntry(&ctx_->tables, kPassword)->state & kStgCategorySecret, 0u);
  // No item: nothing.
  control_.bound_item = nullptr;
  SendMessageW(control_.window, EM_LIMITTEXT, 77, 0);
  EXPECT_EQ(UiInitEdit(ctx_, &page_, &control_), 0);
  EXPECT_EQ(Limit(), 77);
}

TEST_F(UiEditControls, FocusLossTrimsBlanksUnlessKept) {
  struct Case {
    const char* what = "";
    const char16_t* typed = u"";
    uint32_t attributes = 0;
    const char16_t* stored = u"";
    const char16_t* shown = u"";
  };
  const Case cases[] = {
      {.what = "both ends", .typed = u"  Sales  ", .stored = u"Sales", .shown = u"Sales"},
      {.what = "blanks only", .typed = u"   ", .stored = u"", .shown = u""},
      {.what = "kept",
       .typed = u"  Sales ",
       .attributes = kUiControlKeepBlanks,
       .stored = u"before",
       .shown = u"  Sales "},
      {.what = "nothing to trim", .typed = u"Sales", .stored = u"before", .shown = u"Sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bind(kName, 0x3D, u"EDIT", ES_AUTOHSCROLL);
    control_.attributes = c.attributes;
    ASSERT_NE(StgSetStringValue(ctx_, control_.bound_item, u"before"), nullptr);
    SetWindowTextW(control_.window, c.typed);
    EXPECT_EQ(Notify(UiOnEditCommand, EN_KILLFOCUS), 0);
    EXPECT_EQ(Stored(ctx_, kName), c.stored);
    EXPECT_EQ(Text(control_.window), c.shown);
  }
}

TEST_F(UiEditControls, MultiLineTextsRoundTripThroughBackslashN) {
  Bind(kName, 0x3D, u"EDIT", ES_MULTILINE | ES_AUTOVSCROLL);
  ASSERT_NE(StgSetStringValue(ctx_, control_.bound_item, u"first\\nsecond"), nullptr);
  EXPECT_EQ(UiRefreshEdit(ctx_, &page_, &control_), 0);
  EXPECT_EQ(Text(control_.window), u"first\r\nsecond");
  SetWindowTextW(control_.window, u"one\r\ntwo\r\nthree");
  EXPECT_EQ(Notify(UiOnEditCommand, EN_CHANGE), 1);
  EXPECT_EQ(Stored(ctx_, kName), u"one\\ntwo\\nthree");
  // A single-line edit shows the pair as it is.
  Bind(kName, 0x3D, u"EDIT", ES_AUTOHSCROLL);
  UiRefreshEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Text(control_.window), u"one\\ntwo\\nthree");
  // Extra data of tag 4 keeps the control from being refreshed.
  const uint16_t tagged[] = {4, 0};
  control_.extra = tagged;
  SetWindowTextW(control_.window, u"typed");
  UiRefreshEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Text(control_.window), u"typed");
  // Over a setting that holds no text (a page's value text), the refresh
  // leaves what the page wrote rather than showing "wrong".
  control_.extra = nullptr;
  Bind(kStgIdFuncSelectBack, 0x3D, u"EDIT", ES_READONLY);
  SetWindowTextW(control_.window, u"Plain paper");
  UiRefreshEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Text(control_.window), u"Plain paper");
}

TEST_F(UiEditControls, TypedTextsAreCutToWhatTheMemberHoldsInAnsi) {
  Bind(kIniName, 0x3D, u"EDIT", ES_AUTOHSCROLL);
  SetWindowTextW(control_.window, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(Notify(UiOnEditCommand, EN_UPDATE), 1);
  EXPECT_EQ(Stored(ctx_, kIniName), u"ABCDEFGHIJKLMNO");
  // The window keeps what was typed; a later short text replaces the cut.
  EXPECT_EQ(Text(control_.window), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  SetWindowTextW(control_.window, u"AB");
  EXPECT_EQ(Notify(UiOnEditCommand, EN_CHANGE), 1);
  EXPECT_EQ(Stored(ctx_, kIniName), u"AB");
  // Other notifications are not taken.
  EXPECT_EQ(Notify(UiOnEditCommand, EN_SETFOCUS), 0);
}

TEST_F(UiEditControls, NumericTypingWritesOrRefuses) {
  Metric(true);
  struct Case {
    const char* what = "";
    uint32_t setting = kLength;
    bool display = true;
    bool comma = false;
    const char16_t* typed = u"";
    int answer = 0;
    int64_t value = 0;  // stored afterwards (for lengths: in display units)
    const char16_t* shown = u"";
    bool beep = false;
  };
  const Case cases[] = {
      {.what = "length", .typed = u"210", .answer = 1, .value = 2100, .shown = u"210"},
      {.what = "length with a comma",
       .comma = true,
       .typed = u"148,5",
       .answer = 1,
       .value = 1485,
       .shown = u"148,5"},
      {.what = "same value", .typed = u"148.50", .answer = 0, .value = 1485, .shown = u"148.50"},
      // Refused: the last accepted text back, one beep, the value kept.
      {.what = "negative", .typed = u"-5", .value = 1485, .shown = u"148.50", .beep = true},
      {.what = "past the length limit",
       .typed = u"45455071",
       .value = 1485,
       .shown = u"148.50",
       .beep = true},
      {.what = "the limit's digits without the decimal",
       .typed = u"45455070",
       .value = 1485,
       .shown = u"148.50",
       .beep = true},
      {.what = "at the length limit",
       .typed = u"4545507",
       .answer = 1,
       .value = 45455070,
       .shown = u"4545507"},
      {.what = "offset",
       .setting = kOffset,
       .display = false,
       .typed = u"4.5",
       .answer = 1,
       .value = 45,
       .shown = u"4.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StgSetValue(ctx_, kLanguage, c.comma ? kCommaLanguage : 1));
    if (control_.bound_item == nullptr || control_.bound_item->id != c.setting) {
      Bind(c.setting, 0x3F, u"EDIT", ES_AUTOHSCROLL);
      control_.attributes = c.display ? kStgControlDisplayUnits : 0;
      UiInitNumericEdit(ctx_, &page_, &control_);
      UiRefreshNumericEdit(ctx_, &page_, &control_);
    }
    ui_testing::ScopedBoxAnswers events;
    SetWindowTextW(control_.window, c.typed);
    EXPECT_EQ(Notify(UiOnNumericEditCommand, EN_CHANGE), c.answer);
    const auto stored =
        static_cast<int64_t>(static_cast<int32_t>(StgGetOptionCode(ctx_, c.setting)));
    EXPECT_EQ(
        c.display ? StgGetLengthInDisplayUnits(ctx_, 0, static_cast<int32_t>(stored)) : stored,
        c.value);
    EXPECT_EQ(Text(control_.window), c.shown);
    EXPECT_EQ(events.lines(),
              c.beep ? std::vector<std::string>{"beep"} : std::vector<std::string>{});
  }
  // A hidden control takes nothing.
  control_.state = kStgControlHidden;
  SetWindowTextW(control_.window, u"7");
  EXPECT_EQ(Notify(UiOnNumericEditCommand, EN_CHANGE), 0);
}

TEST_F(UiEditControls, NumericRefreshShowsUnitsAndKeepsAMatchingText) {
  Metric(true);
  Bind(kLength, 0x3F, u"EDIT", ES_AUTOHSCROLL);
  control_.attributes = kStgControlDisplayUnits;
  UiInitNumericEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Limit(), 9);  // 6 characters and " mm"
  ASSERT_TRUE(StgSetOptionCode(ctx_, kLength, StgSetLengthFromDisplayUnits(ctx_, 0, 2970)));
  UiRefreshNumericEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Text(control_.window), u"297.0 mm");
  // A typed text that stands for the value stays as typed.
  SetWindowTextW(control_.window, u"297");
  ClearMarks();
  UiRefreshNumericEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Text(control_.window), u"297");
  // A change of the display unit rewrites it, in inches.
  Metric(false);
  UiRefreshNumericEdit(ctx_, &page_, &control_);
  EXPECT_EQ(Text(control_.window), u"11.70 mm");
  // An empty text with a value past the block's maximum is clamped.
  ClearMarks();
  Metric(true);
  ClearMarks();
  ASSERT_TRUE(StgSetOptionCode(ctx_, kLength, 70000));
  SetWindowTextW(control_.window, u"");
  UiRefreshNumericEdit(ctx_, &page_, &control_);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLength), 60000u);
  // The unit lengthens the limit only while the text ends with it.
  SetWindowTextW(control_.window, u"12");
  Notify(UiOnNumericEditCommand, EN_UPDATE);
  EXPECT_EQ(Limit(), 6);
  SetWindowTextW(control_.window, u"12 mm");
  Notify(UiOnNumericEditCommand, EN_UPDATE);
  EXPECT_EQ(Limit(), 9);
}

TEST_F(UiEditControls, FocusLossTakesTheTextAndMarksTheSetting) {
  Metric(true);
  Bind(kLength, 0x3F, u"EDIT", ES_AUTOHSCROLL);
  control_.attributes = kStgControlDisplayUnits;
  ASSERT_TRUE(StgSetOptionCode(ctx_, kLength, StgSetLengthFromDisplayUnits(ctx_, 0, 2970)));
  UiRefreshNumericEdit(ctx_, &page_, &control_);
  ClearMarks();
  record_ = {};
  // The unchanged text keeps the value exactly.
  const uint64_t before = StgGetOptionCode(ctx_, kLength);
  EXPECT_EQ(UiOnNumericEditMessage(ctx_, &page_, &control_, WM_KILLFOCUS, 0, 0), 0);
  EXPECT_EQ(StgGetOptionCode(ctx_, kLength), before);
  EXPECT_EQ(StgFindEntry(&ctx_->tables, kLength)->state & kStgChangeStateMask, 1u);
  EXPECT_EQ(Events(kStgEventSizeFieldShow), 1);
  EXPECT_EQ(Events(kStgEventSizeFieldDots), 0);
  // A new text is taken.
  SetWindowTextW(control_.window, u"100");
  UiOnNumericEditMessage(ctx_, &page_, &control_, WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, kLength, 0), 1000);
  // Other messages are not handled.
  SetWindowTextW(control_.window, u"120");
  EXPECT_EQ(UiOnNumericEditMessage(ctx_, &page_, &control_, WM_SETFOCUS, 0, 0), 0);
  EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, kLength, 0), 1000);
}

TEST_F(UiEditControls, FreeSizeFieldsAreClampedToTheirLimitsOnFocusLoss) {
  Metric(true);
  struct Case {
    uint16_t page = 0;
    const char16_t* typed = u"";
    int32_t shown = 0;  // display units afterwards
  };
  const Case cases[] = {
      // The node's 1000-60000 dots, rounded inwards to 0.1 mm.
      {.page = kUiFreeSizePage, .typed = u"9999", .shown = 12700},
      {.page = kUiFreeSizePage, .typed = u"10", .shown = 212},
      {.page = kUiFreeSizePage, .typed = u"50", .shown = 500},
      {.page = kUiFreeSizeInputPage, .typed = u"9999", .shown = 12700},
      {.page = 1001, .typed = u"9999", .shown = 99990},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " " + std::to_string(c.shown));
    Bind(kLength, 0x3F, u"EDIT", ES_AUTOHSCROLL);
    control_.attributes = kStgControlDisplayUnits;
    page_.id = c.page;
    ctx_->dialog_id = c.page;
    SetWindowTextW(control_.window, c.typed);
    record_ = {};
    UiOnNumericEditMessage(ctx_, &page_, &control_, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(StgGetLengthInDisplayUnits(ctx_, kLength, 0), c.shown);
    EXPECT_EQ(Events(kStgEventSizeFieldDots), c.shown == 12700 || c.shown == 212 ? 1 : 0);
  }
}

}  // namespace
