// The list-shaped controls: filling from a node's options (disabled ones
// left out), the selection kept in step with the setting, a selection
// turned into a change (greyed options refused under the switch, event 67
// once), the check list's toggles, the favourites list and its drawing,
// which must leave the settings as they were.
#include "ui64/shell/ui_list_controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/printer_names.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/store/ini.h"
#include "platform/user/control_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "tests/ui64/shell/ui_bound_control_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_picture.h"

namespace {

using ui_testing::kHdd;
using ui_testing::kLct1;

// Print quality (its own rule taken out of the description): 300 dpi
// disabled and 1200 dpi greyed while the hard disk is off; choosing 300 dpi
// asks first.
constexpr char kQualityRules[] = R"(
*Item 950=QualityRules: {{TDMPRINTQUALITY_300 NoHardDisk NULL NULL} {TDMPRINTQUALITY_1200 NULL NoHardDisk NULL}}
*Judge 952=Quality300: TVX_PrintQuality == TDMPRINTQUALITY_300
*Alert 952=QualityAlert: {
  {Quality300 TVX_DeviceNotExistMessage MB_ICONEXCLAMATION MB_OKCANCEL AlertProperty NULL}
}
*Exclusive: {
  {TVX_PrintQuality NULL NULL QualityRules QualityAlert NULL NULL NULL}
}
)";
// The preset list (setting 37) refuses more than three copies: the
// warning's Cancel refuses the choice.
constexpr char kPresetRules[] = R"(
*Judge 951=OverThreeCopies: TVX_IDC_PRESET_SPIN_COPIES > 3
*Alert 951=PresetAlert: {
  {OverThreeCopies TVX_DeviceNotExistMessage MB_ICONEXCLAMATION MB_OKCANCEL AlertProperty NULL}
}
*Exclusive: {
  {TVX_IDC_PRESET_ICONLIST NULL NULL NULL PresetAlert NULL NULL NULL}
}
)";
constexpr uint32_t kQuality = kStgIdPrintQuality;
// Option code 118 stands for no preset and 119 + n for preset n, so 119 is the first preset and
// 120 the second.
constexpr uint32_t kPresetNo = 37;
constexpr uint32_t kCopies = kStgIdCopies;
constexpr uint16_t kInfoString = 5505;  // any string of the library

// The two messages carry no buffer length, so an entry must fit in 256 units. The buffer starts
// zeroed, so an entry that yields no text comes back as an empty string.
std::u16string ItemText(HWND list, bool combo, int i) {
  WCHAR text[256] = {};
  SendMessageW(list, combo ? CB_GETLBTEXT : LB_GETTEXT, static_cast<WPARAM>(i),
               reinterpret_cast<LPARAM>(text));
  return text;
}

// Gives the item data of the entries in list order, which the tests compare with option codes. An
// error count of -1 skips the loop and gives an empty vector.
std::vector<LRESULT> ItemData(HWND list, bool combo) {
  std::vector<LRESULT> data;
  const LRESULT count = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    data.push_back(
        SendMessageW(list, combo ? CB_GETITEMDATA : LB_GETITEMDATA, static_cast<WPARAM>(i), 0));
  return data;
}

// Shared fixture for the list-shaped controls. A test rebinds control_ to the type it needs, fills
// it, picks an entry with Choose and then hands the notification to a handler with Command; the
// helpers pick combo or list box messages from the type bound last.
class UiListControls : public ui_testing::UiBoundControlTest {
 protected:
  // Both rule blocks go in together, so the preset rule is present in the print quality tests and
  // the quality rules in the favourites tests.
  std::string Additions() const override { return std::string(kQualityRules) + kPresetRules; }
  // The demo's own rule of the print quality gives way to the test's.
  std::string Description() const override {
    std::string text = UiBoundControlTest::Description();
    // The search text has to match the description exactly, leading blanks and newline included.
    // If the demo's line changes, the search fails and the expectation below reports it.
    const std::string own =
        "  {TVX_PrintQuality NULL NULL QualityItems NULL NupQuality NULL NULL}\n";
    const size_t at = text.find(own);
    EXPECT_NE(at, std::string::npos);
    // Erasing at npos would throw, so the guard stays even though the failure is already reported.
    // ASSERT_NE can't be used here because the function returns a value.
    if (at != std::string::npos) text.erase(at, own.size());
    return text;
  }
  void SetUp() override {
    UiBoundControlTest::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check Bind
    // would run on a half-built page.
    if (HasFatalFailure()) return;
    Bind(kQuality, 0x2B, u"COMBOBOX", CBS_DROPDOWNLIST);
  }
  // Types 0x2B and 0x30 are combo boxes, and the other types bound here are list boxes. The two
  // window classes use different message numbers, so a new combo type has to be added here for the
  // helpers to work.
  bool Combo() const { return control_.type == 0x2B || control_.type == 0x30; }
  // Gives -1 when no entry is selected, since CB_ERR and LB_ERR are both -1.
  LRESULT Selection() {
    return SendMessageW(control_.window, Combo() ? CB_GETCURSEL : LB_GETCURSEL, 0, 0);
  }
  // Setting the selection by message raises no selection-change notification, so a test follows
  // this with Command. An index of -1 clears the selection.
  void Choose(int index) {
    SendMessageW(control_.window, Combo() ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index),
                 0);
  }
  // Calls the handler directly with what WM_COMMAND would carry: the control id 2501 in the low
  // word, the notification code in the high word and the control's window in lParam.
  int Command(int (*handler)(StgContext*, StgDialogDef*, StgControlDef*, WPARAM, LPARAM)) {
    const WORD code = Combo() ? CBN_SELCHANGE : LBN_SELCHANGE;
    return handler(ctx_, &page_, &control_, static_cast<WPARAM>(MAKELPARAM(2501, code)),
                   reinterpret_cast<LPARAM>(control_.window));
  }
};

// Runs each fill function with the disk on and off. With it on, the entries are 300, 600 and 1200
// dpi; with it off, 300 is left out and 1200 moves from index 2 to index 1. Being greyed does not
// remove 1200.
TEST_F(UiListControls, FillLeavesOutDisabledOptionsAndSelectsBySetting) {
  struct Case {
    const char* what = "";
    uint16_t type = 0;
    bool combo = false;
    bool texts = true;
    bool selects = true;
  };
  // The plain list box is the one type whose fill leaves no selection; its refresh function makes
  // it. The owner-drawn list selects but gives no entry texts.
  const Case cases[] = {
      {.what = "combo", .type = 0x2B, .combo = true},
      {.what = "list", .type = 0x2A, .selects = false},
      {.what = "owner-drawn list", .type = 0x2F, .texts = false},
  };
  const auto q300 = Code("TDMPRINTQUALITY_300");
  const auto q600 = Code("TDMPRINTQUALITY_600");
  const auto q1200 = Code("TDMPRINTQUALITY_1200");
  for (const char* hdd : {"TDMOUTPUTOPTIONTYPEHDD_ON", "TDMOUTPUTOPTIONTYPEHDD_OFF"}) {
    Set(kHdd, hdd);
    const bool hdd_off = std::strstr(hdd, "OFF") != nullptr;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + " " + hdd);
      Bind(kQuality, c.type, c.combo ? u"COMBOBOX" : u"LISTBOX", c.combo ? CBS_DROPDOWNLIST : 0);
      // 1200 dpi is offered in both disk states, so the fill can find the current value each time
      // and just the expected index changes.
      Set(kQuality, "TDMPRINTQUALITY_1200");
      // Stale entries go first.
      SendMessageW(control_.window, c.combo ? CB_ADDSTRING : LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(u"stale"));
      // The owner-drawn fill is the default and stays for type 0x2F; the next two lines replace it
      // for the combo and the plain list.
      int (*fill)(StgContext*, StgDialogDef*, StgControlDef*) = UiFillOwnerDrawList;
      if (c.type == 0x2B) fill = UiFillComboBox;
      if (c.type == 0x2A) fill = UiFillListBox;
      EXPECT_EQ(fill(ctx_, &page_, &control_), 0);
      const std::vector<LRESULT> all = {q300, q600, q1200};
      const std::vector<LRESULT> allowed = {q600, q1200};
      EXPECT_EQ(ItemData(control_.window, c.combo), hdd_off ? allowed : all);
      const int last = hdd_off ? 1 : 2;
      EXPECT_EQ(ItemText(control_.window, c.combo, last), c.texts ? u"1200 dpi" : u"");
      EXPECT_EQ(Selection(), c.selects ? last : -1);
    }
  }
}

// A setting without a value list whose first option has the value 0 (an
// installable option, "Not installed"): the combo offers it and the rest.
TEST_F(UiListControls, AComboOffersTheValueZero) {
  Bind(kStgIdSourceOptionTypeDuplex, 0x2B, u"COMBOBOX", CBS_DROPDOWNLIST);
  Set(kStgIdSourceOptionTypeDuplex, "TDMSOURCEOPTIONTYPEDUPLEX_OFF");
  EXPECT_EQ(UiFillComboBox(ctx_, &page_, &control_), 0);
  // The item data is the option code itself, so 0 here is a real choice. A fill that took 0 for
  // the end of the options or for an empty slot would give a shorter list.
  EXPECT_EQ(ItemData(control_.window, true), (std::vector<LRESULT>{0, 1}));
  EXPECT_EQ(Selection(), 0);
}

// With 300 dpi left out, entry 0 is 600 dpi and entry 1 is 1200 dpi. The setting is then moved to
// the missing 300: the plain combo and the list drop their selection, while the owner-drawn combo
// stays on entry 0.
TEST_F(UiListControls, RefreshSelectsOrClearsAndOwnerDrawnCombosKeepTheirEntry) {
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_OFF");  // 300 dpi is left out
  const auto q300 = Code("TDMPRINTQUALITY_300");
  for (const uint16_t type : {uint16_t{0x2B}, uint16_t{0x30}}) {
    SCOPED_TRACE(type);
    Bind(kQuality, type, u"COMBOBOX", CBS_DROPDOWNLIST);
    Set(kQuality, "TDMPRINTQUALITY_600");
    UiFillComboBox(ctx_, &page_, &control_);
    ASSERT_EQ(Selection(), 0);
    // The value moves to an option the list lacks.
    ASSERT_TRUE(StgSetOptionCode(ctx_, kQuality, q300));
    if (type == 0x2B) {
      UiSelectComboBySetting(ctx_, &page_, &control_);
      EXPECT_EQ(Selection(), -1);
      continue;
    }
    UiSelectOwnerDrawCombo(ctx_, &page_, &control_);
    EXPECT_EQ(Selection(), 0);
    // Without a change mark the owner-drawn combo does not even follow a
    // value it has.
    Set(kQuality, "TDMPRINTQUALITY_1200");
    // The marks are cleared after the value is set, so the next refresh sees a changed value with
    // no mark on it.
    ClearMarks();
    UiSelectOwnerDrawCombo(ctx_, &page_, &control_);
    EXPECT_EQ(Selection(), 0);
    // Nothing but the mark differs from the call before, so the move from entry 0 to entry 1 has
    // to come from the mark.
    Mark(kQuality, 1);
    UiSelectOwnerDrawCombo(ctx_, &page_, &control_);
    EXPECT_EQ(Selection(), 1);
  }
  // Lists clear too.
  Bind(kQuality, 0x2A, u"LISTBOX", 0);
  Set(kQuality, "TDMPRINTQUALITY_600");
  UiFillListBox(ctx_, &page_, &control_);
  // Filling the plain list selects nothing, so this separate call is what makes entry 0 current
  // before the value moves away.
  UiSelectListBoxItem(ctx_, &page_, &control_);
  EXPECT_EQ(Selection(), 0);
  ASSERT_TRUE(StgSetOptionCode(ctx_, kQuality, q300));
  UiSelectListBoxItem(ctx_, &page_, &control_);
  EXPECT_EQ(Selection(), -1);
}

// A greyed choice is refused when the extra data's switch word is 1 and the control has an info
// string. With either missing, the choice goes through although the option is greyed.
TEST_F(UiListControls, GreyedChoicesAreRefusedOnlyUnderTheSwitch) {
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_OFF");  // 1200 dpi greyed
  const auto q600 = Code("TDMPRINTQUALITY_600");
  const auto q1200 = Code("TDMPRINTQUALITY_1200");
  // The first word is the tag of this kind of extra data and the second is the switch, 1 for on
  // and 0 for off.
  const uint16_t switch_on[] = {kUiExtraGreyMessage, 1, 0, 0};
  const uint16_t switch_off[] = {kUiExtraGreyMessage, 0, 0, 0};
  // The refusal is told in a plain information box whose text names the refused option, so the
  // expected line holds "1200 dpi".
  const std::string box = ui_testing::BoxLine("information,ok", "1200 dpi", "ok", "Information");
  struct Case {
    const char* what = "";
    uint16_t type = 0x2B;
    const uint16_t* extra = nullptr;
    uint16_t info = 0;
    bool refused = false;
  };
  const Case cases[] = {
      {.what = "combo, switch and info", .extra = switch_on, .info = kInfoString, .refused = true},
      {.what = "list, switch and info",
       .type = 0x2A,
       .extra = switch_on,
       .info = kInfoString,
       .refused = true},
      {.what = "combo, switch off", .extra = switch_off, .info = kInfoString},
      {.what = "combo, no info string", .extra = switch_on},
      {.what = "list, no extra data", .type = 0x2A, .info = kInfoString},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bind(kQuality, c.type, c.type == 0x2B ? u"COMBOBOX" : u"LISTBOX",
         c.type == 0x2B ? CBS_DROPDOWNLIST : 0);
    control_.extra = c.extra;
    control_.info_id = c.info;
    Set(kQuality, "TDMPRINTQUALITY_600");
    if (c.type == 0x2B)
      UiFillComboBox(ctx_, &page_, &control_);
    else
      UiFillListBox(ctx_, &page_, &control_);
    // Drops what binding and filling recorded, so the event count below covers the command alone.
    record_ = {};
    ui_testing::ScopedBoxAnswers boxes;
    // Entry 1 is the greyed 1200 dpi, because 300 dpi is out of the list and 600 holds entry 0.
    Choose(1);
    EXPECT_EQ(Command(c.type == 0x2B ? UiOnComboCommand : UiOnListBoxCommand), 1);
    EXPECT_EQ(boxes.lines(),
              c.refused ? std::vector<std::string>{box} : std::vector<std::string>{});
    EXPECT_EQ(StgGetOptionCode(ctx_, kQuality), c.refused ? q600 : q1200);
    // A refusal also puts the list back on entry 0, so the control and the unchanged 600 dpi
    // setting agree again.
    EXPECT_EQ(Selection(), c.refused ? 0 : 1);
    // The changed event is a combo's, so the list cases check just the value, the selection and
    // the boxes.
    if (c.type == 0x2B) {
      EXPECT_EQ(Events(kUiEventComboChanged), c.refused ? 0 : 1);
    }
  }
}

TEST_F(UiListControls, ComboCommandsChecksAgainAndSendsTheEventOnce) {
  // 300 dpi asks first (OK keeps it, Cancel refuses); entry 0 of the combo.
  const auto q300 = Code("TDMPRINTQUALITY_300");
  const auto q600 = Code("TDMPRINTQUALITY_600");
  // With the disk on, 300 dpi is neither disabled nor left out, which makes it entry 0 for the
  // choices below.
  Set(kHdd, "TDMOUTPUTOPTIONTYPEHDD_ON");
  // The answer is left empty and the line is compared as a prefix, so one expected text serves
  // both the OK and the Cancel cases.
  const std::string ask =
      ui_testing::BoxLine("warning,okcancel", "The finisher is not installed.", "", "Controls");
  struct Case {
    const char* what = "";
    uint64_t before = 0;
    int answer = 0;
    uint64_t after = 0;
    long events = 0;
  };
  // The three cases choose the same entry and differ in the value held before and in the answer.
  // Going from 600 to 300 with OK writes the value and sends one event; with Cancel 600 stays and
  // no event is sent.
  const Case cases[] = {
      // The entry the value already holds still runs the rule; nothing is
      // written, no event.
      {.what = "already the value", .before = q300, .answer = IDOK, .after = q300},
      {.what = "refused", .before = q600, .answer = IDCANCEL, .after = q600},
      {.what = "accepted", .before = q600, .answer = IDOK, .after = q300, .events = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(StgSetOptionCode(ctx_, kQuality, c.before));
    UiFillComboBox(ctx_, &page_, &control_);
    record_ = {};
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {c.answer};
    Choose(0);
    // The handler answers 1 even when the choice is refused or changes nothing: the notification
    // was taken, whatever became of the value.
    EXPECT_EQ(Command(UiOnComboCommand), 1);
    ASSERT_EQ(boxes.lines().size(), 1u);
    EXPECT_EQ(boxes.lines()[0].rfind(ask, 0), 0u) << boxes.lines()[0];
    EXPECT_EQ(StgGetOptionCode(ctx_, kQuality), c.after);
    EXPECT_EQ(Events(kUiEventComboChanged), c.events);
  }
  // Not handled: another notification, no selection, another page.
  EXPECT_EQ(UiOnComboCommand(ctx_, &page_, &control_,
                             static_cast<WPARAM>(MAKELPARAM(2501, CBN_DROPDOWN)), 0),
            0);
  Choose(-1);
  EXPECT_EQ(Command(UiOnComboCommand), 0);
  Choose(0);
  // The page passed in stays the same and just the context's current page changes, which is enough
  // for the handler to decline. Entry 0 is selected again first, so the missing selection can't be
  // the cause. Nothing sets the page back, so this stays last.
  ctx_->dialog_id = 1002;
  EXPECT_EQ(Command(UiOnComboCommand), 0);
}

// The picture is looked up by control id, option and greyed state together. Option 13137 gives
// 7447 on control 2937, 7451 when greyed and 0 on control 2938. An unknown option such as 13141
// also gives 0, which means no picture.
TEST_F(UiListControls, ComboImageTable) {
  StgControlDef combo{.control_id = 2937};
  struct Case {
    uint16_t control = 2937;
    uint32_t option = 0;
    uint16_t state = 0;
    uint16_t bitmap = 0;
  };
  const Case cases[] = {
      {.option = 13137, .bitmap = 7447},
      {.option = 13138, .bitmap = 7446},
      {.option = 13139, .bitmap = 7445},
      {.option = 13140, .bitmap = 7448},
      {.option = 13137, .state = kStgControlGreyed, .bitmap = 7451},
      {.option = 13140, .state = kStgControlGreyed, .bitmap = 7452},
      {.option = 13141},
      {.control = 2938, .option = 13137},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.control) + "/" + std::to_string(c.option));
    combo.control_id = c.control;
    combo.state = c.state;
    EXPECT_EQ(UiGetComboItemBitmap(&combo, c.option), c.bitmap);
    // No option in the table has a tip on these controls, so 0 is expected for the pictured ones
    // too.
    EXPECT_EQ(UiGetComboItemTipId(&combo, c.option), 0);
  }
  // A null control is a permitted argument and gives no picture.
  EXPECT_EQ(UiGetComboItemBitmap(nullptr, 13137), 0);
}

// The list shows the three print quality options, but what a row toggles comes from the extra
// data, so the third row is listed and has nothing to toggle.
TEST_F(UiListControls, CheckListTogglesOnlyRowsItHasSettingsFor) {
  Bind(kQuality, 0x31, u"LISTBOX", 0);
  // Two rows with settings; the list has three.
  const uint16_t settings[] = {2, static_cast<uint16_t>(kLct1), static_cast<uint16_t>(kCopies)};
  control_.extra = settings;
  UiFillOwnerDrawList(ctx_, &page_, &control_);
  ASSERT_EQ(SendMessageW(control_.window, LB_GETCOUNT, 0, 0), 3);
  StgSetOptionCode(ctx_, kLct1, 0);
  StgSetOptionCode(ctx_, kCopies, 7);
  struct Case {
    const char* what = "";
    int row = 0;
    UINT message = WM_CHAR;
    WPARAM key = u' ';
    uint16_t state = 0;
    uint64_t lct = 0;
    uint64_t copies = 0;
  };
  // The cases run in order on the same settings and each starts from the last one's result. Copies
  // goes from 7 to 0 and then to 1, so a toggle turns a non-zero value into 0 and 0 into 1. The
  // last three cases leave both settings alone.
  const Case cases[] = {
      {.what = "blank on row 0", .row = 0, .lct = 1, .copies = 7},
      {.what = "button up on row 1",
       .row = 1,
       .message = WM_LBUTTONUP,
       .key = 0,
       .lct = 1,
       .copies = 0},
      {.what = "blank on row 1 again", .row = 1, .lct = 1, .copies = 1},
      {.what = "row past the count", .row = 2, .lct = 1, .copies = 1},
      {.what = "no selection", .row = -1, .lct = 1, .copies = 1},
      {.what = "greyed", .row = 0, .state = kStgControlGreyed, .lct = 1, .copies = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Choose(c.row);
    control_.state = c.state;
    platform::user::ResetThreadQueue();
    // The message counts as handled even when the row has no setting, nothing is selected or the
    // control is greyed.
    EXPECT_EQ(UiDrawIconListItem(ctx_, &page_, &control_, c.message, c.key, 0), 1);
    EXPECT_EQ(StgGetOptionCode(ctx_, kLct1), c.lct);
    EXPECT_EQ(StgGetOptionCode(ctx_, kCopies), c.copies);
  }
  // Another key is not a toggle.
  EXPECT_EQ(UiDrawIconListItem(ctx_, &page_, &control_, WM_CHAR, u'x', 0), 0);
}

TEST_F(UiListControls, OwnerDrawnListsAnswerTheirBrush) {
  Bind(kQuality, 0x2F, u"LISTBOX", 0);
  struct Case {
    uint16_t state = 0;
    bool white = true;
  };
  for (const Case& c : {Case{}, Case{.state = kStgControlGreyed, .white = false}}) {
    SCOPED_TRACE(c.state);
    control_.state = c.state;
    // Cleared for each case, so a brush left by the case before can't pass for this one's answer.
    SetWindowLongPtrW(page_window_, DWLP_MSGRESULT, 0);
    EXPECT_EQ(UiDrawListItem(ctx_, &page_, &control_, WM_CTLCOLORLISTBOX, 0,
                             reinterpret_cast<LPARAM>(control_.window)),
              1);
    const auto brush = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrW(page_window_, DWLP_MSGRESULT));
    EXPECT_NE(brush, nullptr);
    // The enabled list has to answer the stock white brush, and the greyed one some other brush
    // that is not null.
    EXPECT_EQ(brush == GetStockObject(WHITE_BRUSH), c.white);
  }
  // Another list's colour message is not this control's.
  EXPECT_EQ(UiDrawListItem(ctx_, &page_, &control_, WM_CTLCOLORLISTBOX, 0,
                           reinterpret_cast<LPARAM>(page_window_)),
            0);
}

// An entry's picture sits in the square at the entry's left, whichever
// row of the list the entry is drawn in.
TEST_F(UiListControls, AnEntrysPictureIsDrawnInItsOwnRow) {
  // The control id matters here: the picture table knows 2937, so a control with the fixture's
  // usual id would draw no picture.
  Bind(kQuality, 0x30, u"COMBOBOX", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 2937);
  // The demo's image library holds the combo's pictures.
  std::filesystem::copy_file(TAVO_IMAGE_LIB, root_.Host("c/drivers/TAVCRXX.DLL"));
  ctx_->second_module =
      LoadLibraryExW(u"C:\\drivers\\TAVCRXX.DLL", nullptr, LOAD_LIBRARY_AS_DATAFILE);
  // Loads the picture once on its own and throws it away, so a library that lacks it fails here
  // and is not mistaken for a drawing fault.
  HBITMAP glyph = UiLoadPictureBitmap(ctx_, 7447);
  ASSERT_NE(glyph, nullptr);
  DeleteObject(glyph);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is 100 high so that the last row, from 80 to 100, still fits on it.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 100);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  // A drawing that ignored the row's top would still pass at 0; the rows at 40 and 80 are what
  // show the offset being used.
  for (const LONG top : {0L, 40L, 80L}) {
    SCOPED_TRACE(top);
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_COMBOBOX;
    draw.CtlID = 2937;
    // The index names no entry, so the picture has to be found through the item data alone.
    draw.itemID = static_cast<UINT>(-1);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.hwndItem = control_.window;
    draw.hDC = dc;
    draw.rcItem = {0, top, 200, top + 20};
    draw.itemData = 13137;  // pictured by 7447
    // Recording has to be on before the draw call, because the checks read the recorded calls and
    // not the pixels.
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
    EXPECT_EQ(UiDrawComboItem(ctx_, &page_, &control_, WM_DRAWITEM, 2937,
                              reinterpret_cast<LPARAM>(&draw)),
              1);
    int pictures = 0;
    for (const std::string& line : platform::gdi::RecordedDrawing(dc)) {
      // Of the recorded calls just the three that copy a bitmap are checked; text and background
      // may cover the rest of the row.
      if (line.rfind("BitBlt ", 0) != 0 && line.rfind("StretchBlt ", 0) != 0 &&
          line.rfind("StretchDIBits ", 0) != 0)
        continue;
      ++pictures;
      // "NAME x y width height ...": inside the 20 x 20 square.
      std::istringstream fields(line);
      std::string name;
      // The starting values make a line with missing fields fail: x and y stay at -1 and miss
      // their lower bounds.
      long x = -1, y = -1, width = 0, height = 0;
      fields >> name >> x >> y >> width >> height;
      SCOPED_TRACE(line);
      EXPECT_GE(x, 0);
      EXPECT_LE(x + width, 20);
      EXPECT_GE(y, top);
      EXPECT_LE(y + height, top + 20);
    }
    // Without this, a row that drew no picture at all would pass, since the checks above run once
    // per picture.
    EXPECT_GT(pictures, 0);
    platform::gdi::RecordDrawing(dc, false);
  }
  // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
  // into a device context.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

// Adds stored presets to the list fixture: files in the common data directory and their entries in
// the private ini file. Preset 0 has two copies and keeps the preset rule, preset 1 has five and
// breaks it.
class UiFavourites : public UiListControls {
 protected:
  void SetUp() override {
    UiListControls::SetUp();
    if (HasFatalFailure()) return;
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetCommonDataDir(data, kEnvPathChars, ctx_), 0u);
    data_dir_ = data;
    Preset(0, 2);
    Preset(1, 5);
    // The count is 3 although two presets are written, so the third entry is listed with no file
    // or path behind it.
    SetCount(3);
    Bind(kPresetNo, 0x32, u"LISTBOX", 0);
  }
  // Preset n's file, with its number of copies, named by its list entry.
  void Preset(int n, int copies) {
    const std::u16string file = data_dir_ + u"\\p" + Utf8ToUtf16(std::to_string(n)) + u".kst";
    const std::string host = *platform::MapPath(file);
    // Opening a stream for writing does not create missing directories, so they are made first.
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    // The header takes the printer name, version, machine and language from the context, so the
    // file matches the printer it is applied to. The stream is a temporary and closes at the end
    // of this statement, so the file is complete before it is used.
    std::ofstream(host, std::ios::binary | std::ios::trunc)
        << "[" << Utf16ToUtf8(EnvGetPrinterName(ctx_)) << "]\r\nKstVersion=" << ctx_->model->version
        << "\r\nKstMachine=" << ctx_->model->machine_id
        << "\r\nKstLanguage=" << StgGetValue(ctx_, kStgIdLanguageID)
        << "\r\nKstOSKind=2\r\ndmCopies=" << copies << "\r\n";
    // The list section holds two keys per preset: PresetList0 for the file's path and
    // PresetList0Name for its display name.
    const std::u16string key = u"PresetList" + Utf8ToUtf16(std::to_string(n));
    ASSERT_TRUE(WritePrivateProfileStringW(EnvGetListSectionName(ctx_), key.c_str(), file.c_str(),
                                           EnvGetPrivateIniPath(ctx_)));
    WritePrivateProfileStringW(EnvGetListSectionName(ctx_), (key + u"Name").c_str(),
                               (u"Name " + Utf8ToUtf16(std::to_string(n))).c_str(),
                               EnvGetPrivateIniPath(ctx_));
  }
  // Changes just the stored count. Files and their entries stay, so a test can make the list
  // longer or shorter than the presets behind it.
  void SetCount(int count) {
    ASSERT_TRUE(WritePrivateProfileStringW(EnvGetListSectionName(ctx_), u"Count",
                                           Utf8ToUtf16(std::to_string(count)).c_str(),
                                           EnvGetPrivateIniPath(ctx_)));
  }
  std::vector<std::u16string> Texts() {
    std::vector<std::u16string> texts;
    const LRESULT count = SendMessageW(control_.window, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
      texts.push_back(ItemText(control_.window, false, static_cast<int>(i)));
    return texts;
  }

  // Holds the directory without a closing backslash; Preset adds the separator itself.
  std::u16string data_dir_;
};

TEST_F(UiFavourites, NeverMoreEntriesThanStoredPresets) {
  // The expected texts are the ini keys, such as PresetList0, and not the display names stored
  // next to them.
  auto Keys = [](int n) {
    std::vector<std::u16string> texts;
    for (int i = 0; i < n; ++i) texts.push_back(u"PresetList" + Utf8ToUtf16(std::to_string(i)));
    return texts;
  };
  // The node's options: none (118, whose string is another text), then
  // presets 0-15. Entry n is preset n: "none" is no entry (as the first
  // it would push the last stored preset out); the list stops at the
  // stored count.
  for (int count : {0, 2, 3, 16}) {
    SCOPED_TRACE(count);
    SetCount(count);
    // Code 120 is preset 1 and so entry 1. It can be selected from a count of 2 upwards; with a
    // count of 0 the entry does not exist and the selection is -1.
    ASSERT_TRUE(StgSetOptionCode(ctx_, kPresetNo, 120));
    EXPECT_EQ(UiFillFavouritesList(ctx_, &page_, &control_), 0);
    EXPECT_EQ(Texts(), Keys(count));
    EXPECT_EQ(Selection(), count >= 2 ? 1 : -1);
  }
  // No preset current: no entry selected.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kPresetNo, 118));
  UiFillFavouritesList(ctx_, &page_, &control_);
  EXPECT_EQ(Selection(), -1);
}

TEST_F(UiFavourites, AChoiceAppliesItsPresetOrFallsBackToEntryZeroWithOneBeep) {
  UiFillFavouritesList(ctx_, &page_, &control_);
  ASSERT_EQ(SendMessageW(control_.window, LB_GETCOUNT, 0, 0), 3);
  // One copy matches neither preset, so the 2 expected below can only come from applying preset 0.
  StgSetValue(ctx_, kCopies, 1);
  {
    ui_testing::ScopedBoxAnswers boxes;
    Choose(0);
    EXPECT_EQ(Command(UiOnFavouritesCommand), 1);
    EXPECT_EQ(StgGetValue(ctx_, kCopies), 2u);
    EXPECT_EQ(StgGetOptionCode(ctx_, kPresetNo), 119u);
    EXPECT_TRUE(boxes.lines().empty());
    // A depth of 0 shows that each change opened while the preset was applied was closed again,
    // here and on the refused path below.
    EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
  }
  {
    // Five copies break the rule; Cancel refuses: entry 0, the first
    // preset, instead.
    ui_testing::ScopedBoxAnswers boxes;
    boxes.answers = {IDCANCEL};
    // Entry 1 is preset 1, whose five copies are over the rule's limit of three, so the warning
    // comes up and gets the Cancel set above.
    Choose(1);
    EXPECT_EQ(Command(UiOnFavouritesCommand), 1);
    EXPECT_EQ(StgGetValue(ctx_, kCopies), 2u);
    EXPECT_EQ(StgGetOptionCode(ctx_, kPresetNo), 119u);
    EXPECT_EQ(Selection(), 0);
    // The recorded lines hold the warning box as well, so the beeps are counted on their own.
    EXPECT_EQ(std::count(boxes.lines().begin(), boxes.lines().end(), "beep"), 1);
    EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
  }
  // Only a selection change is taken.
  EXPECT_EQ(UiOnFavouritesCommand(ctx_, &page_, &control_,
                                  static_cast<WPARAM>(MAKELPARAM(2501, LBN_DBLCLK)), 0),
            0);
}

TEST_F(UiFavourites, DrawingChangesNothingButPixels) {
  UiFillFavouritesList(ctx_, &page_, &control_);
  // One copy and 300 dpi are set before the snapshots. Neither preset holds one copy, so a preset
  // applied for drawing and not taken back would show in the block.
  StgSetValue(ctx_, kCopies, 1);
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPrintQuality, Code("TDMPRINTQUALITY_300")));
  const std::string ini_before = ui_testing::FileBytes(EnvGetPrivateIniPath(ctx_)).value_or("");
  // The whole settings block is copied byte by byte, so a change to a setting this test does not
  // name is caught too.
  const std::vector<BYTE> block_before(ctx_->block->bytes,
                                       ctx_->block->bytes + kStgSettingsBlockSize);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 120, 90);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (const UINT action : {ODA_DRAWENTIRE, ODA_SELECT}) {
    for (UINT item = 0; item < 3; ++item) {
      SCOPED_TRACE(std::to_string(action) + " " + std::to_string(item));
      DRAWITEMSTRUCT draw{};
      draw.CtlID = 2501;
      draw.itemID = item;
      draw.itemAction = action;
      // The last entry is drawn as selected, so both looks are covered under each of the two
      // actions.
      draw.itemState = item == 2 ? ODS_SELECTED : 0;
      draw.hwndItem = control_.window;
      draw.hDC = dc;
      draw.rcItem = {0, 0, 120, 90};
      draw.itemData = 118 + item;
      record_ = {};
      EXPECT_EQ(UiDrawFavouritesItem(ctx_, &page_, &control_, WM_DRAWITEM, 2501,
                                     reinterpret_cast<LPARAM>(&draw)),
                1);
      // Compared after each single draw, so a failure names the action and entry that caused it;
      // the ini file is compared once at the end.
      EXPECT_EQ(std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize),
                block_before);
      EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
      // No dependent-dialog event, so no page module acts on it.
      EXPECT_EQ(Events(kUiEventDependentDialog), 0);
    }
  }
  EXPECT_EQ(ui_testing::FileBytes(EnvGetPrivateIniPath(ctx_)).value_or(""), ini_before);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

// The rows of the list types, as the control-type table holds them.
const UiControlType kListRows[] = {
    {.type = 0x2A,
     .init = UiFillListBox,
     .refresh = UiSelectListBoxItem,
     .command = UiOnListBoxCommand},
    {.type = 0x2B,
     .init = UiFillComboBox,
     .refresh = UiSelectComboBySetting,
     .command = UiOnComboCommand},
    {.type = 0x30,
     .init = UiFillComboBox,
     .refresh = UiSelectOwnerDrawCombo,
     .command = UiOnComboCommand,
     .message = UiDrawComboItem},
    {.type = 0x32,
     .init = UiFillFavouritesList,
     .command = UiOnFavouritesCommand,
     .message = UiDrawFavouritesItem},
};

// Runs the list handlers through the page engine on a real dialog, not by direct calls. The engine
// finds them in the control-type rows above, so this also checks that the init, refresh and
// command entries work together.
class UiListControlsOnAPage : public ui_testing::UiBoundControlTest {
 protected:
  std::string Additions() const override { return {}; }
  void SetUp() override {
    UiBoundControlTest::SetUp();
    if (HasFatalFailure()) return;
    // The rows have to be in place before the dialog is created, because its controls are bound
    // and filled through them.
    ui_test::SetControlTypeRows(kListRows, std::size(kListRows));
    ctx_->dialog_id = 1001;
    // The context travels in the creation parameter, which is how the page's dialog procedure
    // receives it with WM_INITDIALOG.
    dialog_ = CreateDialogParamW(ctx_->resource_library, MAKEINTRESOURCEW(1001), page_window_,
                                 UiPageDialogProc, reinterpret_cast<LPARAM>(ctx_));
    ASSERT_NE(dialog_, nullptr);
    MSG msg{};
    // Handles the messages that creation left in the queue. PeekMessageW does not wait, and the
    // limit of 1000 keeps a page that goes on posting to itself from hanging the test.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i)
      DispatchMessageW(&msg);
  }
  void TearDown() override {
    // The rows are set outside the fixture and would outlive it, so they are taken back before the
    // base class tears down.
    ui_test::SetControlTypeRows(nullptr, 0);
    UiBoundControlTest::TearDown();
  }
  HWND dialog_ = nullptr;
};

TEST_F(UiListControlsOnAPage, ThePaperComboFillsAndChoosesA3ThroughTheEngine) {
  StgDialogDef* page = const_cast<StgDialogDef*>(StgFindDialog(&ctx_->tables, 1001));
  ASSERT_NE(page, nullptr);
  HWND paper = GetDlgItem(dialog_, 2013);
  ASSERT_NE(paper, nullptr);
  // Bound and filled: one entry per paper the node offers, A4 selected.
  const std::vector<LRESULT> data = ItemData(paper, true);
  ASSERT_FALSE(data.empty());
  const LRESULT a3 = Code("TDMPAPERSIZE_A3");
  EXPECT_NE(std::find(data.begin(), data.end(), a3), data.end());
  EXPECT_EQ(ItemText(paper, true, 0), u"A3");
  // Asserted first so that the step to A3 is a real change; choosing the value already held would
  // send no event.
  ASSERT_EQ(StgGetValue(ctx_, kStgIdPaperSize), uint64_t{kStgPaperA4});
  // Creating and filling the page may have recorded events, and the count below is for the one
  // choice.
  record_ = {};
  ui_testing::ScopedBoxAnswers boxes;
  // The entry is found by its option code, not its index, and the choice then has to reach the
  // setting and send the changed event once.
  EXPECT_EQ(UiSelectComboItemByData(ctx_, page, 2013, a3), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPaperSize), uint64_t{kStgPaperA3});
  EXPECT_EQ(Events(kUiEventComboChanged), 1);
}

}  // namespace
