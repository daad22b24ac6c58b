// Row 1 of the feature module table, stamps: the edit page's stamp list
// built inside a rolled-back change, the stamp switch, new, edit and
// delete through the three stamp dialogs (driven by scripts as a user
// would), a store the list refuses, availability, the margin page's
// collapse, and the font choices with their defaults.
#include "ui64/dialogs/dlg_stamp_module.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/devmode/group_answers.h"
#include "common/env/resource_strings.h"
#include "common/env/stamps.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/dialog.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/dialogs/dlg_page_fixture.h"
#include "tests/ui64/ui_box_answers.h"
#include "ui64/dialogs/dlg_font_subst.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_preview.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

using dlg_testing::N;
using dlg_testing::U;
using ui_testing::BoxLine;

// The stamp list is kept by the environment store (EnvStoreStamp, EnvGetStampCount), while the
// page's combo only shows it and the settings in ctx_ hold the one stamp now being worked on. The
// tests set these three apart from each other and then check each of them. They reach the module
// either by commands to the page window or by calling its entry points directly.
class DlgStampModule : public dlg_testing::DlgPageTest {
 protected:
  // The margin page test ends with feature bit 6 overridden to off, so the overrides are dropped
  // here before the base class takes its own state down. This runs even when an ASSERT has ended a
  // test early.
  void TearDown() override {
    stg_test::ClearFeatureOverrides();
    DlgPageTest::TearDown();
  }
  // The image and overlay dialogs close only on a readable file; an image
  // stamp's is a bitmap.
  static void MakeFiles() {
    // The 54 bytes are the 14 of a bitmap file header and the 40 of an info header. Offset 14 is
    // the first byte of the info header, its size in little-endian order, hence the 40. Everything
    // but the BM mark and that size stays zero.
    std::string bitmap(54, '\0');
    bitmap[0] = 'B';
    bitmap[1] = 'M';
    bitmap[14] = 40;
    for (const auto& [path, bytes] :
         {std::pair{kBitmap, bitmap}, std::pair{kForm, std::string("form")}}) {
      // The dialogs are given the C: path, but the file has to be written where that path leads on
      // the host. The stream is a temporary, so each file is closed and complete at the end of its
      // statement.
      const std::string host = *platform::MapPath(path);
      ASSERT_TRUE(platform::EnsureParentDirs(host));
      std::ofstream(host, std::ios::binary) << bytes;
    }
  }
  static constexpr char16_t kBitmap[] = u"C:\\stamp.bmp";
  static constexpr char16_t kForm[] = u"C:\\form.kpo";
  // Stamps of the given kinds: stamp n's text name "Text n", its image
  // name "Image n", an image's or overlay's file one that exists.
  void MakeStamps(const std::vector<uint64_t>& kinds) {
    // A stamp is made by filling the live settings and then storing them under index n, so on
    // return the settings still hold the last stamp made. Both names are set whatever the kind, so
    // that a reader taking the wrong one gets "Text 2" where "Image 2" belongs.
    MakeFiles();
    // Emptying the list first lets a test call this once per case in a loop. Storing at index n
    // then appends, because the list holds exactly n stamps at that moment.
    ASSERT_TRUE(EnvSetStampCount(ctx_, 0));
    for (uint32_t n = 0; n < kinds.size(); ++n) {
      ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, kinds[n]));
      SetText(kStgIdWmImage, kinds[n] == 2 ? kBitmap : kinds[n] == 3 ? kForm : u"");
      SetText(kStgIdWmCharName, U("Text " + std::to_string(n)));
      SetText(kStgIdWmImageName, U("Image " + std::to_string(n)));
      ASSERT_TRUE(EnvStoreStamp(ctx_, n));
    }
    // Each store at the end of the list must have raised the count by one; a stamp that was not
    // added would shift the indexes every test relies on.
    ASSERT_EQ(EnvGetStampCount(ctx_), kinds.size());
  }
  std::u16string String(uint32_t id) {
    // The buffer starts zeroed, so a load that writes nothing comes back as an empty string
    // instead of stray characters.
    WCHAR text[512] = {};
    EnvLoadString(ctx_, id, text, 512, TRUE);
    return text;
  }
  // The handle is looked up on each call, never kept, because several tests destroy the page and
  // open it again. The edit page has to be open.
  HWND Combo() { return GetDlgItem(Page(kDlgEditPage)->window, kDlgStampCombo); }
  // Builds the stamp combo again from the list, as a new page window does.
  void Rebuild() {
    // The combo must be emptied first: WM_INITDIALOG leaves one that already holds items as it is,
    // so without the reset the old items would stay.
    SendMessageW(Combo(), CB_RESETCONTENT, 0, 0);
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgEditPage), Control(kDlgEditPage, kDlgStampCombo),
                                   WM_INITDIALOG, 0, 0),
              1);
  }
  // An item's data is its stamp's index in the list, which has to follow every insertion and
  // removal. After item 5 of 8 is deleted, the old item 6 stands at 5 and its data must have
  // become 5 too. An empty combo passes, so callers check the items as well.
  void ExpectDataIsIndex() {
    const auto n = SendMessageW(Combo(), CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i)
      EXPECT_EQ(SendMessageW(Combo(), CB_GETITEMDATA, static_cast<WPARAM>(i), 0), i);
  }
  // With nothing chosen this is CB_ERR, that is -1.
  int Selection() { return static_cast<int>(SendMessageW(Combo(), CB_GETCURSEL, 0, 0)); }
  // CB_SETCURSEL sends no CBN_SELCHANGE, so this moves the choice without loading the stamp. A
  // test that wants the choice handled sends the command itself. An index of -1 clears the choice.
  void Select(int i) { SendMessageW(Combo(), CB_SETCURSEL, static_cast<WPARAM>(i), 0); }
};

// --- The rows ---------------------------------------------------------------------

TEST(DlgStampModuleRow, RowsOneAndSixPutTheirEntriesBeforeTheLibrarys) {
  // The rows are compared by function pointer, both where the module's table has its own entry and
  // where it keeps the library's. The stamp row has its own control_event and notify but the
  // library's command; the TrueType row has only its own control_event and must keep the library's
  // notify.
  const StgGroupHandler* rows = DlgGetModuleTable();
  EXPECT_EQ(rows[kStgGroupStamps].control_event, DlgStampModuleControl);
  EXPECT_EQ(rows[kStgGroupStamps].notify, DlgStampModuleNotify);
  EXPECT_EQ(rows[kStgGroupStamps].command, StgGetGroupAnswerRows()[kStgGroupStamps].command);
  EXPECT_EQ(rows[kStgGroupTrueType].control_event, DlgFontSubstModuleControl);
  EXPECT_EQ(rows[kStgGroupTrueType].notify, StgGetGroupAnswerRows()[kStgGroupTrueType].notify);
}

// The table pairs each page with the controls whose events or states the module relies on. An id
// missing from its page would otherwise go unnoticed, since no event would ever come for it.
TEST_F(DlgStampModule, EveryControlTheRowsNameIsOnItsPage) {
  struct Case {
    uint16_t page = 0;
    int row = -1;  // the row that owns the whole page; -1 when shared
    std::vector<uint16_t> controls{};
  };
  std::vector<uint16_t> margin = {kDlgMarginFaceEdit,
                                  kDlgMarginBackEdit,
                                  kDlgMarginEdit,
                                  kDlgMarginTopBottomEdit,
                                  kDlgMarginDefaultButton,
                                  kDlgHeaderFooterFontChoice,
                                  kDlgMarginCreepPicture,
                                  kDlgMarginEdgeCornerChoice,
                                  kDlgMarginPoint,
                                  kDlgMarginUnitButton,
                                  kDlgMarginUnitAnchor,
                                  IDOK,
                                  IDCANCEL,
                                  IDHELP};
  // The edge group is a closed run of ids, both ends included. The collapse test below walks the
  // same run, so a control added to the group has to keep the ids unbroken.
  for (uint16_t id = kDlgMarginFirstGroupControl; id <= kDlgMarginLastGroupControl; ++id)
    margin.push_back(id);
  const Case cases[] = {
      {.page = kDlgEditPage,
       .controls = {kDlgStampCheck, kDlgStampCombo, kDlgStampEditButton, kDlgNewTextStampButton,
                    kDlgNewImageStampButton, kDlgNewOverlayButton, kDlgStampDeleteButton,
                    kDlgEditDefaultButton}},
      {.page = kDlgStampCharPage,
       .row = kStgGroupStamps,
       .controls = {kDlgCharNameEdit, kDlgCharTextEdit, kDlgCharFontChoice, kDlgCharDefaultButton,
                    IDOK, IDCANCEL}},
      {.page = kDlgStampImagePage,
       .row = kStgGroupStamps,
       .controls = {kDlgImageNameEdit, kDlgImageFileEdit, kDlgImageDefaultButton, IDOK}},
      {.page = kDlgOverlayPage,
       .row = kStgGroupStamps,
       .controls = {kDlgOverlayNameEdit, kDlgOverlayFileEdit, kDlgOverlayDefaultButton, IDOK}},
      {.page = kDlgMarginPage, .row = kStgGroupStamps, .controls = margin},
      {.page = kDlgCopyProtectPage,
       .row = kStgGroupStamps,
       .controls = {kDlgCopyProtectFontChoice, kDlgCopyProtectDefaultButton}},
      {.page = kDlgTtfPage,
       .row = kStgGroupTrueType,
       .controls = {kDlgSubstList, kDlgPrinterFontList, kDlgTtfFaceText, kDlgTtfDefaultButton}},
      {.page = kDlgUserTtfPage,
       .row = kStgGroupTrueType,
       .controls = {kDlgSubstList, kDlgPrinterFontList, kDlgUserTtfFaceText}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    // The edit page expects -1 because no single row owns it; its stamp controls are found by
    // control and not by page.
    EXPECT_EQ(DlgFindPageModule(c.page), c.row);
    ExpectControlsOnPage(c.page, c.controls);
  }
}

// Each control whose events the row takes answers through the page
// engine's walk (a row that answers nothing fails every case).
TEST_F(DlgStampModule, TheRowsControlsAnswerThroughTheWalk) {
  MakeStamps({1, 1, 1, 1, 1, 1});
  ASSERT_NE(OpenPage(kDlgEditPage), nullptr);
  ui_testing::ScopedBoxAnswers boxes;
  boxes.answers = {IDOK};
  StgSetValue(ctx_, kStgIdWmKind, 9);  // an edit that opens nothing
  Select(2);                           // a built-in stamp: its delete is refused
  // The box is checked while the setting is 0, so the click on the switch below meets a real
  // difference between the two.
  SendDlgItemMessageW(Page(kDlgEditPage)->window, kDlgStampCheck, BM_SETCHECK, BST_CHECKED, 0);
  StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 0);
  // The defaults describe a plain button click that the row answers, so a case names only what
  // differs from that. The two cases with answer 0 are a control that is not the row's and a
  // notification the row does not take.
  struct Case {
    uint16_t page = 0;
    uint16_t control = 0;
    UINT message = WM_COMMAND;
    WORD code = BN_CLICKED;
    int answer = 1;
  };
  const Case cases[] = {
      {.page = kDlgEditPage, .control = kDlgStampCombo, .message = WM_INITDIALOG},
      {.page = kDlgEditPage, .control = kDlgStampCombo, .code = CBN_SELCHANGE},
      {.page = kDlgEditPage, .control = kDlgStampCheck},
      {.page = kDlgEditPage, .control = kDlgStampEditButton},
      {.page = kDlgEditPage, .control = kDlgStampDeleteButton},
      {.page = kDlgEditPage, .control = kDlgEditDefaultButton},
      {.page = kDlgEditPage, .control = 2086, .answer = 0},
      {.page = kDlgStampCharPage, .control = kDlgCharDefaultButton},
      {.page = kDlgMarginPage, .control = kDlgMarginFaceEdit, .code = EN_CHANGE},
      {.page = kDlgMarginPage, .control = kDlgMarginTopBottomEdit, .code = EN_KILLFOCUS},
      {.page = kDlgMarginPage, .control = kDlgMarginEdit, .code = EN_SETFOCUS, .answer = 0},
      {.page = kDlgMarginPage, .control = kDlgMarginDefaultButton},
      {.page = kDlgCopyProtectPage, .control = kDlgCopyProtectDefaultButton},
      {.page = kDlgTtfPage, .control = kDlgTtfDefaultButton},
  };
  // This test opens only the edit page. The cases for the other pages hand over their description
  // and control without opening them, so those handlers must answer on that alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + "/" + std::to_string(c.control));
    StgControlDef* control = Control(c.page, c.control);
    ASSERT_NE(control, nullptr);
    // A command carries the control's id in the low word and the notification code in the high
    // word. CBN_SELCHANGE is 1 and so adds 0x10000 to the id, while BN_CLICKED is 0 and leaves the
    // bare id, which is why the direct calls in this test pass just the id. WM_INITDIALOG is sent
    // with 0.
    const WPARAM wparam = c.message == WM_COMMAND ? c.control | (c.code << 16) : 0;
    EXPECT_EQ(UiModuleControlEvent(ctx_, Page(c.page), control, c.message, wparam, 0), c.answer);
  }
  // The whole list is compared, so of all the cases above only the delete button may have brought
  // up a box, and just once.
  EXPECT_EQ(boxes.lines(), std::vector<std::string>{
                               BoxLine("warning,ok", N(String(kDlgStringBuiltInStamp)), "ok")});
  // Another page's command of the same id, and a command that is not the
  // control's own, are not the row's.
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(1002), Control(kDlgEditPage, kDlgStampEditButton),
                                 WM_COMMAND, kDlgStampEditButton, 0),
            0);
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgCopyProtectPage),
                                 Control(kDlgCopyProtectPage, kDlgCopyProtectDefaultButton),
                                 WM_COMMAND, IDOK, 0),
            0);
}

// --- The stamp list ----------------------------------------------------------------

TEST_F(DlgStampModule, TheListNamesEachStampByItsKindAndLeavesTheSettingsAsTheyWere) {
  // Kinds 1, 2 and 3 are text, image and overlay; 7 is none the list knows. The first takes its
  // item from the text name and the next two from the image name, while the unknown kind still
  // gets an item of its own, so that later items keep their indexes.
  MakeStamps({1, 2, 3, 7, 1});
  ASSERT_NE(OpenPage(kDlgEditPage), nullptr);
  // The rebuilt combo has to choose the current stamp from this id. The settings themselves still
  // hold stamp 4, the last one made, so a choice of 2 can only come from the id.
  StgSetOptionCode(ctx_, kStgIdWmID, 2);
  Rebuild();
  EXPECT_EQ(Items(Combo(), false),
            (std::vector<std::u16string>{u"Text 0", u"Image 1", u"Image 2",
                                         String(kDlgStringStampReadError), u"Text 4"}));
  EXPECT_EQ(N(String(kDlgStringStampReadError)), "read error");
  EXPECT_EQ(Selection(), 2);
  ExpectDataIsIndex();
  // Built again with other live settings: the list's reading leaves them.
  StgSetOptionCode(ctx_, kStgIdWmID, 4);
  // No stored stamp has this name. If the list put the settings back by loading stamp 4 again, the
  // name would read "Text 4" and the byte comparison below would fail.
  SetText(kStgIdWmCharName, u"live");
  const std::vector<BYTE> live = Settings();
  // The list reads every stamp through the live settings inside a change. A change left open would
  // show as a greater depth even if the bytes came out equal.
  const uint32_t depth = StgGetChangeDepth(ctx_);
  Rebuild();
  EXPECT_EQ(Settings(), live);
  EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
  EXPECT_EQ(Selection(), 4);
  // A combo that holds items is not built twice.
  EXPECT_EQ(UiModuleControlEvent(ctx_, Page(kDlgEditPage), Control(kDlgEditPage, kDlgStampCombo),
                                 WM_INITDIALOG, 0, 0),
            1);
  EXPECT_EQ(Items(Combo(), false).size(), 5u);
}

TEST_F(DlgStampModule, ChoosingAStampLoadsItAndTheSwitchLoadsTheChosenOne) {
  MakeStamps({1, 1, 1, 1, 1, 1});
  // The settings hold stamp 5 and the id says 0, so the id 3 and the name "Text 3" below can only
  // come from handling the choice.
  StgSetOptionCode(ctx_, kStgIdWmID, 0);
  HWND page = OpenPage(kDlgEditPage);
  ASSERT_NE(page, nullptr);
  Select(3);
  Command(page, kDlgStampCombo, CBN_SELCHANGE);
  EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), 3u);
  EXPECT_EQ(Text(kStgIdWmCharName), u"Text 3");
  // The switch: only a real change counts; switching on loads the stamp
  // chosen in the list.
  struct Case {
    const char* name = "";
    uint64_t before = 0;
    bool checked = false;
    uint64_t after = 0;
    bool loaded = false;
  };
  const Case cases[] = {
      {.name = "on", .before = 0, .checked = true, .after = 1, .loaded = true},
      {.name = "still on", .before = 1, .checked = true, .after = 1},
      {.name = "off", .before = 1, .checked = false, .after = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgSetValue(ctx_, kStgIdFuncSelectWaterMark, c.before);
    // The choice in the list (4), the current id (1) and the live name all disagree, so the
    // outcome is plain: a load gives "Text 4" and id 4, and no load leaves "live" and id 1.
    Select(4);
    SetText(kStgIdWmCharName, u"live");
    StgSetOptionCode(ctx_, kStgIdWmID, 1);
    // BM_SETCHECK changes the box without sending a click. The command that follows makes the
    // handler compare the box with the setting, as it would after a user's click.
    SendDlgItemMessageW(page, kDlgStampCheck, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED,
                        0);
    Command(page, kDlgStampCheck, BN_CLICKED);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), c.after);
    EXPECT_EQ(Text(kStgIdWmCharName), c.loaded ? u"Text 4" : u"live");
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), c.loaded ? 4u : 1u);
  }
}

TEST_F(DlgStampModule, DeleteRefusesBuiltInStampsAsksAndMovesTheListDown) {
  struct Case {
    const char* name = "";
    int select = 0;
    uint64_t current = 0;
    bool overlay_hidden = false;
    int answer = IDOK;
    std::string box{};
    std::vector<std::u16string> items{};
    uint64_t id = 0;
  };
  // The question has two wordings, and which one is asked depends on whether the page shows the
  // new-overlay button.
  const std::u16string ask = String(kDlgStringDeleteStamp);
  const std::u16string ask_hidden = String(kDlgStringDeleteStampNoOverlay);
  std::vector<std::u16string> all;
  for (int n = 0; n < 8; ++n) all.push_back(U("Text " + std::to_string(n)));
  // Takes a copy, so the full list stays whole for the other cases. without(5) gives Text 0 to
  // Text 4, then Text 6 and Text 7.
  auto without = [&all](int n) {
    std::vector<std::u16string> v = all;
    v.erase(v.begin() + n);
    return v;
  };
  // Stamps 0 to 4 are built in, so 5 is the first that can go. The expected id is an index into
  // the shortened list. Deleting 5 while 6 is current leaves seven items and the id at 6, which is
  // now "Text 7". Deleting 7 while it is current leaves 0 to 6, so the id falls outside and goes
  // back to 0.
  const Case cases[] = {
      {.name = "built in",
       .select = 4,
       .current = 4,
       .box = BoxLine("warning,ok", N(String(kDlgStringBuiltInStamp)), "ok"),
       .items = all,
       .id = 4},
      {.name = "cancelled",
       .select = 6,
       .current = 6,
       .answer = IDCANCEL,
       .box = BoxLine("warning,okcancel", N(ask), "cancel"),
       .items = all,
       .id = 6},
      {.name = "a middle one",
       .select = 5,
       .current = 6,
       .box = BoxLine("warning,okcancel", N(ask), "ok"),
       .items = without(5),
       .id = 6},
      {.name = "the last",
       .select = 7,
       .current = 7,
       .box = BoxLine("warning,okcancel", N(ask), "ok"),
       .items = without(7),
       .id = 0},
      {.name = "overlay button hidden",
       .select = 5,
       .current = 5,
       .overlay_hidden = true,
       .box = BoxLine("warning,okcancel", N(ask_hidden), "ok"),
       .items = without(5),
       .id = 5},
  };
  // If the two texts were the same, the case with the hidden button could not show which of them
  // was asked.
  EXPECT_NE(ask, ask_hidden);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parentheses matter: this is eight stamps of kind 1, whereas braces would give two stamps
    // of kinds 8 and 1.
    MakeStamps(std::vector<uint64_t>(8, 1));
    HWND page = OpenPage(kDlgEditPage);
    ASSERT_NE(page, nullptr);
    Rebuild();
    Select(c.select);
    StgSetOptionCode(ctx_, kStgIdWmID, c.current);
    StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1);
    // The button's description belongs to the page and outlives the window, so the shown bits are
    // set for every case and cleared again at the end of the pass. Only the bits in
    // kStgControlShownMask are touched.
    StgControlDef* overlay = Control(kDlgEditPage, kDlgNewOverlayButton);
    overlay->state = static_cast<uint16_t>((overlay->state & ~kStgControlShownMask) |
                                           (c.overlay_hidden ? kStgControlHidden : 0));
    // A shorter expected list is what marks a case as one that deletes; the refused and cancelled
    // cases expect all eight items.
    const bool deleted = c.items.size() < all.size();
    {
      ui_testing::ScopedBoxAnswers boxes;
      boxes.answers = {c.answer};
      // The module's function is called directly, so the refusal is reached for stamp 4 whatever
      // the button's availability says about it.
      EXPECT_EQ(DlgStampEditControl(ctx_, Page(kDlgEditPage),
                                    Control(kDlgEditPage, kDlgStampDeleteButton), WM_COMMAND,
                                    kDlgStampDeleteButton, 0),
                1);
      EXPECT_EQ(boxes.lines(), std::vector<std::string>{c.box});
    }
    EXPECT_EQ(Items(Combo(), false), c.items);
    ExpectDataIsIndex();
    EXPECT_EQ(EnvGetStampCount(ctx_), c.items.size());
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), c.id);
    // A deletion has three further effects: the combo chooses the item at the new id, that stamp
    // is loaded, and the stamp switch goes off. With 5 deleted and 6 current, the name loaded is
    // items[6], "Text 7". A refusal or a cancel must leave the switch on.
    if (deleted) {
      EXPECT_EQ(Selection(), static_cast<int>(c.id));
      EXPECT_EQ(Text(kStgIdWmCharName), c.items[c.id]) << "the stamp now chosen is loaded";
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), 0u);
    } else {
      EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), 1u);
    }
    overlay->state &= static_cast<uint16_t>(~kStgControlShownMask);
    // The page's window handle is cleared along with the window, since Combo() and the next
    // OpenPage go by it and would otherwise meet a dead handle.
    DestroyWindow(page);
    Page(kDlgEditPage)->window = nullptr;
  }
}

// A new stamp of each kind through its dialog as a user makes it: the
// combo, the list and the current stamp; a cancelled dialog leaves the
// settings byte for byte as they were.
TEST_F(DlgStampModule, NewStampsOfEachKindAreAddedOnlyWhenConfirmed) {
  struct Case {
    uint16_t button = 0;
    uint64_t kind = 0;
    std::string steps{};  // the dialog's input before OK
    const char* name = "";
    bool confirmed = true;
    // The dialog that opens first: the demo gives the text stamp's default
    // button a dependent dialog (the display unit), which comes before the
    // stamp's own.
    int first = 0;
  };
  // The scripts name controls by number, and the four backslashes in the source are two in the
  // script's quoted text. The image and overlay cases type the very files MakeStamps has written,
  // because OK closes those dialogs only on a readable file.
  const Case cases[] = {
      {.button = kDlgNewTextStampButton,
       .kind = 1,
       .steps = "type 2310 \"Draft\"\n",
       .name = "Draft",
       .first = 1013},
      {.button = kDlgNewImageStampButton,
       .kind = 2,
       .steps = "type 2339 \"Logo\"\ntype 2341 \"C:\\\\stamp.bmp\"\n",
       .name = "Logo",
       .first = kDlgStampImagePage},
      {.button = kDlgNewOverlayButton,
       .kind = 3,
       .steps = "type 2584 \"Form\"\ntype 2586 \"C:\\\\form.kpo\"\n",
       .name = "Form",
       .first = kDlgOverlayPage},
      {.button = kDlgNewTextStampButton, .kind = 1, .confirmed = false, .first = 1013},
      {.button = kDlgNewImageStampButton,
       .kind = 2,
       .confirmed = false,
       .first = kDlgStampImagePage},
      {.button = kDlgNewOverlayButton, .kind = 3, .confirmed = false, .first = kDlgOverlayPage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.button) + (c.confirmed ? " confirmed" : " cancelled"));
    // Stamp 5 is an image stamp and is the one loaded, so the settings are full of another stamp's
    // values when the dialog opens. If they were carried over, the typed text would be added to
    // them and the item would read "Image 5Logo" instead of "Logo".
    MakeStamps({1, 1, 1, 1, 1, 2});
    EnvLoadStamp(ctx_, 5);
    HWND page = OpenPage(kDlgEditPage);
    ASSERT_NE(page, nullptr);
    Rebuild();
    Select(5);
    const std::vector<BYTE> before = Settings();
    // The dependent dialog is closed as the stamp is: OK or Cancel.
    std::string script = c.first == 1013 ? (c.confirmed ? "press ok\n" : "press cancel\n") : "";
    script += c.confirmed ? c.steps + "press ok\n" : "press cancel\n";
    int first = 0;
    // The last callable reads the active window's template while a dialog is up, which shows which
    // dialog came first. After Run returns the dialogs are gone and could not be asked.
    Run(
        script, [&] { Command(page, c.button, BN_CLICKED); },
        [&] { first = platform::user::DialogTemplateId(GetActiveWindow()); });
    EXPECT_EQ(first, c.first);
    // This holds for both outcomes. A new-stamp flag that stayed set would still mark the next
    // edit as a new stamp.
    EXPECT_EQ(StgGetPendingFlags(ctx_) & (kDlgPendingNewStamp | 0xFFFF), 0u);
    if (c.confirmed) {
      const std::vector<std::u16string> items = Items(Combo(), false);
      ASSERT_EQ(items.size(), 7u);
      // The typed name stands alone: the dialog started empty.
      EXPECT_EQ(items.back(), U(c.name));
      EXPECT_EQ(Selection(), 6);
      ExpectDataIsIndex();
      EXPECT_EQ(EnvGetStampCount(ctx_), 7u);
      // The list held stamps 0 to 5, so the new one is number 6, and it is also the current one.
      EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), 6u);
      EXPECT_EQ(StgGetValue(ctx_, kStgIdWmKind), c.kind);
      // The list holds it: loading another stamp and then it gives it back.
      EnvLoadStamp(ctx_, 0);
      EnvLoadStamp(ctx_, 6);
      EXPECT_EQ(Text(c.kind == 1 ? kStgIdWmCharName : kStgIdWmImageName), U(c.name));
      EXPECT_EQ(StgGetValue(ctx_, kStgIdWmKind), c.kind);
    } else {
      EXPECT_EQ(Items(Combo(), false).size(), 6u);
      EXPECT_EQ(EnvGetStampCount(ctx_), 6u);
      EXPECT_EQ(Settings(), before);
    }
    DestroyWindow(page);
    Page(kDlgEditPage)->window = nullptr;
  }
}

// Editing the chosen stamp: the kind's dialog with the kind's title, the
// item's text replaced in place and the stamp stored under its index.
TEST_F(DlgStampModule, EditOpensTheKindsDialogAndReplacesTheItemInPlace) {
  struct Case {
    uint64_t kind = 0;
    uint16_t name_edit = 0;
    uint16_t title = 0;
    std::u16string title_text{};  // the English library's text
    bool confirmed = true;
    std::u16string item{};
  };
  const Case cases[] = {
      {.kind = 1,
       .name_edit = kDlgCharNameEdit,
       .title = kDlgStringEditTextStamp,
       .title_text = u"Edit text stamp",
       .item = u"Text 5 v2"},
      {.kind = 2,
       .name_edit = kDlgImageNameEdit,
       .title = kDlgStringEditImageStamp,
       .title_text = u"Edit image stamp",
       .item = u"Image 5 v2"},
      {.kind = 3,
       .name_edit = kDlgOverlayNameEdit,
       .title = kDlgStringEditOverlay,
       .title_text = u"Edit overlay",
       .item = u"Image 5 v2"},
      {.kind = 1,
       .name_edit = kDlgCharNameEdit,
       .title = kDlgStringEditTextStamp,
       .title_text = u"Edit text stamp",
       .confirmed = false},
      {.kind = 3,
       .name_edit = kDlgOverlayNameEdit,
       .title = kDlgStringEditOverlay,
       .title_text = u"Edit overlay",
       .confirmed = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + (c.confirmed ? " confirmed" : " cancelled"));
    // Another stamp follows the edited one, so an item that was removed and added again at the end
    // would show as a changed order. The stamp after it must stay number 6.
    MakeStamps({1, 1, 1, 1, 1, c.kind, 1});
    EnvLoadStamp(ctx_, 5);
    HWND page = OpenPage(kDlgEditPage);
    ASSERT_NE(page, nullptr);
    Rebuild();
    Select(5);
    // List choice, loaded settings and current id all point at stamp 5, the state a page is in
    // once a user has chosen it.
    StgSetOptionCode(ctx_, kStgIdWmID, 5);
    const std::vector<std::u16string> before = Items(Combo(), false);
    std::u16string title;
    // Unlike a new stamp, an edit starts from the stored name and the typing is added to it: "Text
    // 5" and " v2" give "Text 5 v2".
    const std::string script = c.confirmed
                                   ? "type " + std::to_string(c.name_edit) + " \" v2\"\npress ok\n"
                                   : "press cancel\n";
    Run(
        script, [&] { Command(page, kDlgStampEditButton, BN_CLICKED); },
        [&] {
          WCHAR text[256] = {};
          GetWindowTextW(GetActiveWindow(), text, 256);
          title = text;
        });
    // The title is the kind's own string, not a paper source's name.
    EXPECT_EQ(title, String(c.title));
    EXPECT_EQ(title, c.title_text);
    // Only item 5 may differ from the list before, and only when the dialog was confirmed.
    std::vector<std::u16string> after = before;
    if (c.confirmed) after[5] = c.item;
    EXPECT_EQ(Items(Combo(), false), after);
    EXPECT_EQ(Selection(), 5);
    ExpectDataIsIndex();
    EXPECT_EQ(EnvGetStampCount(ctx_), 7u);
    // Stamp 0 is loaded in between so that the name read next comes from the store, not from what
    // the dialog left in the settings. After a cancel it must still be the old name.
    EnvLoadStamp(ctx_, 0);
    EnvLoadStamp(ctx_, 5);
    EXPECT_EQ(Text(c.kind == 1 ? kStgIdWmCharName : kStgIdWmImageName),
              c.confirmed ? c.item : before[5]);
    DestroyWindow(page);
    Page(kDlgEditPage)->window = nullptr;
  }
  // A stamp of an unknown kind opens nothing.
  MakeStamps({1, 1, 1, 1, 1, 7});
  EnvLoadStamp(ctx_, 5);
  // The combo is filled here by opening the page itself, with no Rebuild, since the page window is
  // new.
  HWND page = OpenPage(kDlgEditPage);
  Select(5);
  const std::vector<std::u16string> before = Items(Combo(), false);
  // The script is empty, so it has no step that could close a dialog; the command has to return by
  // itself.
  Run("", [&] { Command(page, kDlgStampEditButton, BN_CLICKED); });
  EXPECT_EQ(Items(Combo(), false), before);
}

// A store the list refuses: nothing of the new or edited stamp is left in
// the combo, the stamp that was current comes back and a message says so.
TEST_F(DlgStampModule, ARefusedStoreLeavesNothingBehindAndSaysSo) {
  MakeStamps({1, 1, 1, 1, 1, 1});
  EnvLoadStamp(ctx_, 5);
  HWND page = OpenPage(kDlgEditPage);
  ASSERT_NE(page, nullptr);
  Rebuild();
  Select(5);
  StgSetOptionCode(ctx_, kStgIdWmID, 5);
  // The private INI behind a link: read as before, never replaced.
  const std::string host = *platform::MapPath(ini_);
  // The file has to be moved away first, as a link cannot be created under a name that is still
  // taken.
  std::filesystem::rename(host, host + ".real");
  std::filesystem::create_symlink(host + ".real", host);
  const std::vector<std::u16string> before = Items(Combo(), false);
  const std::string refused = BoxLine("warning,ok", N(String(kDlgStringStampNotStored)), "ok");
  struct Case {
    const char* name = "";
    uint16_t button = 0;
    std::string script{};
  };
  // The answer to the message stands before the press that brings it up, because that press does
  // not finish until the box is closed. The new text stamp also needs the extra press at the start
  // for its dependent dialog.
  const Case cases[] = {
      {"new", kDlgNewTextStampButton, "press ok\ntype 2310 \"Draft\"\nanswer ok\npress ok\n"},
      {"edited", kDlgStampEditButton, "type 2310 \" v2\"\nanswer ok\npress ok\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines =
        Run(c.script, [&] { Command(page, c.button, BN_CLICKED); });
    // The message is looked for among all the recorded lines, so other lines that Run returns do
    // not matter.
    EXPECT_NE(std::find(lines.begin(), lines.end(), refused), lines.end());
    EXPECT_EQ(Items(Combo(), false), before);
    ExpectDataIsIndex();
    EXPECT_EQ(Selection(), 5);
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), 5u);
    // The settings must be those of stamp 5 again, neither "Draft" from the new stamp nor "Text 5
    // v2" from the edit.
    EXPECT_EQ(Text(kStgIdWmCharName), u"Text 5");
    EXPECT_EQ(EnvGetStampCount(ctx_), 6u);
  }
}

// --- Availability -------------------------------------------------------------------

TEST_F(DlgStampModule, NewButtonsGreyAtAFullListAndDeleteOnBuiltInStamps) {
  HWND page = OpenPage(kDlgEditPage);
  ASSERT_NE(page, nullptr);
  struct Case {
    int items = 0;
    int select = -1;
    uint16_t control = 0;
    bool greyed = false;
  };
  // The new buttons depend on the number of items alone: 31 leaves room for one more, and 32 or
  // above greys them. Delete depends on the choice alone: 5 is the first index that may go, and no
  // choice at all counts as greyed.
  const Case cases[] = {
      {.items = 31, .select = 10, .control = kDlgNewTextStampButton, .greyed = false},
      {.items = 32, .select = 10, .control = kDlgNewTextStampButton, .greyed = true},
      {.items = 32, .select = 10, .control = kDlgNewImageStampButton, .greyed = true},
      {.items = 40, .select = 10, .control = kDlgNewOverlayButton, .greyed = true},
      {.items = 31, .select = 10, .control = kDlgNewOverlayButton, .greyed = false},
      {.items = 8, .select = 4, .control = kDlgStampDeleteButton, .greyed = true},
      {.items = 8, .select = 0, .control = kDlgStampDeleteButton, .greyed = true},
      {.items = 8, .select = -1, .control = kDlgStampDeleteButton, .greyed = true},
      {.items = 8, .select = 5, .control = kDlgStampDeleteButton, .greyed = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.control) + " with " + std::to_string(c.items) + " items, " +
                 std::to_string(c.select) + " chosen");
    // Only the combo is filled, with dummy items, and the stored list is left alone. The answers
    // therefore come from what the combo holds.
    SendMessageW(Combo(), CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < c.items; ++i)
      SendMessageW(Combo(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"s"));
    Select(c.select);
    StgControlDef* control = Control(kDlgEditPage, c.control);
    // The answer is written into the control's description, which outlasts the query. The old
    // state is kept so that it can be compared and put back.
    const uint16_t state = control->state;
    StgControlAvailabilityEvent query{control, &Page(kDlgEditPage)->id, 0};
    EXPECT_EQ(DlgStampModuleNotify(ctx_, kStgEventControlAvailability, &query, nullptr), 1);
    // Greyed: answered with the bits set; else the broadcast ends and the
    // description decides.
    EXPECT_EQ(query.answered, c.greyed ? 1u : 0u);
    // Where the module does not grey the control, the bits must still be what the description had
    // before, which may itself be greyed.
    EXPECT_EQ((control->state & kStgControlAvailabilityMask) == kStgControlGreyed,
              c.greyed || (state & kStgControlAvailabilityMask) == kStgControlGreyed);
    // The state goes back before the page engine is asked, so the grey it reports has to come from
    // asking the module again and not from bits left by the direct call.
    control->state = state;
    if (c.greyed) {
      EXPECT_EQ(UiQueryControlGrey(ctx_, Page(kDlgEditPage), control), 1);
    }
  }
  // Another control of the page is not the row's; nor is anything without
  // the combo's page.
  StgControlAvailabilityEvent other{Control(kDlgEditPage, 2086), nullptr, 0};
  EXPECT_EQ(DlgStampModuleNotify(ctx_, kStgEventControlAvailability, &other, nullptr), 0);
  // The id is the delete button's, but there is no page window whose combo could be read, so the
  // module must pass the query on instead of answering it.
  StgControlDef loose{.control_id = kDlgStampDeleteButton};
  StgControlAvailabilityEvent windowless{&loose, nullptr, 0};
  EXPECT_EQ(DlgStampModuleNotify(ctx_, kStgEventControlAvailability, &windowless, nullptr), 0);
}

// The page picture: the stamp preview drawn with the record's frame and
// rectangle (the text, its place by wdmWmPosi and its angle by wdmWmAngle),
// then the overlay preview (the overlay's name, only for an overlay), and
// the broadcast ends at row 1.
TEST_F(DlgStampModule, ThePagePictureDrawsTheStampAndThenTheOverlayPreview) {
  ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
  // A4 at 600 dots an inch: 144 points are 12 pixels on the picture.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdDstPaperWidthDot, 4960));
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdDstPaperLengthDot, 7014));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdDstResolutionW, 600));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, 1));
  SetText(kStgIdWmChar, u"DRAFT");
  SetText(kStgIdWmFontName, u"DejaVu Sans");
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmFontPoint, 144));
  // The page picture of the preset page carries the preview's record.
  StgControlDef picture = *Control(1001, 2001);
  ASSERT_NE(UiGetControlExtra(&picture, 8), nullptr);
  UiStateBlock* block = UiEnsureStateBlock(ctx_);
  ASSERT_NE(block, nullptr);
  struct Case {
    uint64_t position = 0;
    uint64_t angle = 0;
    long x = -1;  // where the text goes in the frame; -1: past the top left
    long y = -1;
    uint64_t kind = 1;
    const char* text = "DRAFT";
  };
  // The stamp's text and the image name differ, so the recorded text tells which of the two
  // previews drew it.
  SetText(kStgIdWmImageName, u"FORM");
  const Case cases[] = {
      {.position = 1, .x = 1, .y = 5},  // top left, one pixel in, 5 down
      {.position = 32},                 // bottom right
      {.position = 1, .angle = 90},
      // An overlay: the stamp preview draws nothing, the overlay its name.
      {.position = 1, .x = 1, .y = 5, .kind = 3, .text = "FORM"},
      {.position = 32, .kind = 3, .text = "FORM"},
  };
  const RECT rect{10, 20, 110, 120};
  const POINT corner = UiPreviewFrameCorner(UiPreviewKind::kWatermark, 50, 69, rect);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.position) + " at " +
                 std::to_string(c.angle));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, c.kind));
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmPosi, c.position));
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmAngle, c.angle));
    HDC dc = CreateCompatibleDC(nullptr);
    // A new memory DC holds only a one by one monochrome bitmap, so it needs a real one to draw
    // on. 200 by 200 covers the rectangle, whose far corner is at 110, 120.
    HBITMAP bitmap = CreateBitmap(200, 200, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // The module is not handed a DC in the event; it draws to the one in the state block.
    block->composed_dc = dc;
    ASSERT_TRUE(platform::gdi::RecordDrawing(dc, true));
    ui_testing::ScopedCallRecorder calls;
    UiPagePictureEvent event;
    event.control = &picture;
    event.frame_width = 50;
    event.frame_height = 69;
    event.rect = &rect;
    EXPECT_EQ(DlgStampModuleNotify(ctx_, kUiEventPagePicture, &event, nullptr), 1);
    // Cleared as soon as the event returns, ahead of the checks that can end the test, so the
    // block does not go on pointing at this pass's DC.
    block->composed_dc = nullptr;
    const std::vector<std::string> drawn = calls.Only({"UiPreviewText"});
    // One text is expected in every case. For an overlay this also shows that the stamp preview
    // wrote nothing, although it still puts its frame on the picture.
    ASSERT_EQ(drawn.size(), 1u);
    long x = 0, y = 0, height = 0;
    int angle = -1;
    char text[16] = {};
    // The five conversions must all succeed, so a line of another shape fails here with its text
    // shown. The limit of 15 characters leaves room for the terminator in the 16-character buffer.
    ASSERT_EQ(std::sscanf(drawn[0].c_str(), "UiPreviewText %ld %ld angle=%d height=%ld \"%15[^\"]",
                          &x, &y, &angle, &height, text),
              5)
        << drawn[0];
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(angle, static_cast<int>(c.angle));
    // 144 points are two inches, or 1200 dots at 600 to the inch. A page 4960 dots wide on a frame
    // of 50 pixels brings that to about 12.
    EXPECT_EQ(height, 12);
    if (c.x >= 0) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    } else {
      // For the other positions and for turned text only the direction is checked: the text must
      // lie right of and below the top left place, which is 1, 5.
      EXPECT_GT(x, 1);
      EXPECT_GT(y, 5);
    }
    // The frame reaches the picture centred in the record's rectangle: the
    // stamp's, then for an overlay the overlay's.
    const std::vector<std::string> blits = platform::gdi::RecordedDrawing(dc);
    // The copied area is two pixels less than the frame each way, 50 by 69 becoming 48 by 67. The
    // string is used as a prefix, so whatever the recorder writes after the size is ignored.
    const std::string frame =
        "BitBlt " + std::to_string(corner.x) + " " + std::to_string(corner.y) + " 48 67";
    EXPECT_EQ(std::count_if(blits.begin(), blits.end(),
                            [&](const std::string& b) { return b.rfind(frame, 0) == 0; }),
              c.kind == 3 ? 2 : 1);
    ASSERT_FALSE(blits.empty());
    // The last thing drawn must be a frame copy, so nothing may be painted over the finished
    // preview.
    EXPECT_EQ(blits.back().rfind(frame, 0), 0u) << blits.back();
    // The old bitmap goes back first, because a bitmap should not be deleted while it is selected
    // into a DC.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Without a record nothing is drawn and the library's row decides.
  ui_testing::ScopedCallRecorder calls;
  EXPECT_EQ(DlgStampModuleNotify(ctx_, kUiEventPagePicture, nullptr, nullptr), 0);
  EXPECT_TRUE(calls.Only({"UiPreviewText"}).empty());
}

// --- The margin page -------------------------------------------------------------------

TEST_F(DlgStampModule, TheMarginPageCollapsesItsEdgeGroupOnlyWithoutFeatureBitSix) {
  // A control's place in the page's client coordinates.
  auto rect_of = [](HWND dialog, int id) {
    RECT r{};
    // The result holds left, top, right and bottom in that order, so in the checks below index 1
    // is a top edge and index 3 a bottom edge.
    GetWindowRect(GetDlgItem(dialog, id), &r);
    POINT a{r.left, r.top}, b{r.right, r.bottom};
    ScreenToClient(dialog, &a);
    ScreenToClient(dialog, &b);
    return std::vector<LONG>{a.x, a.y, b.x, b.y};
  };
  std::vector<int> group;
  for (int id = kDlgMarginFirstGroupControl; id <= kDlgMarginLastGroupControl; ++id)
    group.push_back(id);
  group.push_back(kDlgMarginCreepPicture);
  group.push_back(kDlgMarginEdgeCornerChoice);
  const std::vector<int> buttons = {IDOK, IDCANCEL, static_cast<int>(IDHELP),
                                    static_cast<int>(kDlgMarginDefaultButton)};
  std::map<int, std::vector<LONG>> full;  // with the bit on: as laid out
  RECT full_frame{};
  RECT sheet{};
  GetWindowRect(sheet_, &sheet);
  // The pass with the bit on has to come first: it records the full layout that the collapsed one
  // is measured against.
  for (bool bit : {true, false}) {
    SCOPED_TRACE(bit ? "bit 6 on" : "bit 6 off");
    stg_test::OverrideFeatureBit(kDlgFeatureBitEdgeGroup, bit);
    HWND page = OpenPage(kDlgMarginPage);
    ASSERT_NE(page, nullptr);
    RECT frame{};
    GetWindowRect(page, &frame);
    if (bit) {
      for (int id : group) full[id] = rect_of(page, id);
      for (int id : buttons) full[id] = rect_of(page, id);
      for (int id : {kDlgMarginPoint, kDlgMarginUnitButton, kDlgMarginUnitAnchor})
        full[id] = rect_of(page, id);
      full_frame = frame;
      // The collapse takes out the space between the bottom of the point control and the top of
      // OK. Without such a space the comparisons below would show nothing.
      ASSERT_GT(full[IDOK][1], full[kDlgMarginPoint][3]) << "the template has room to collapse";
      // Every group control must be wider than one pixel here, or its shrinking in the second pass
      // could not be seen.
      for (int id : group) EXPECT_GT(full[id][2] - full[id][0], 1) << id;
    } else {
      const std::vector<LONG> point = rect_of(page, kDlgMarginPoint);
      for (int id : group) {
        SCOPED_TRACE(id);
        // The group's controls are not checked as hidden but as shrunk to a single pixel at the
        // point control's top left corner.
        EXPECT_EQ(rect_of(page, id),
                  (std::vector<LONG>{point[0], point[1], point[0] + 1, point[1] + 1}));
      }
      for (int id : buttons) {
        SCOPED_TRACE(id);
        // The buttons move up to the top of the point control and keep their left edges, so their
        // row looks the same, only higher.
        EXPECT_EQ(rect_of(page, id)[1], point[1]);
        EXPECT_EQ(rect_of(page, id)[0], full[id][0]);
      }
      EXPECT_EQ(rect_of(page, kDlgMarginUnitButton)[1], rect_of(page, kDlgMarginUnitAnchor)[1]);
      const LONG ok_height = full[IDOK][3] - full[IDOK][1];
      // The page loses just the removed space in height. With the point control ending at 180 and
      // OK starting at 300, say, it would be 120 pixels shorter.
      EXPECT_EQ(frame.bottom - frame.top,
                (full_frame.bottom - full_frame.top) - (full[IDOK][1] - full[kDlgMarginPoint][3]));
      EXPECT_EQ(frame.left, sheet.left);
      // The shortened page is also placed anew, at the sheet's left edge and one OK button's
      // height below its top.
      EXPECT_EQ(frame.top, sheet.top + ok_height);
    }
    DestroyWindow(page);
    Page(kDlgMarginPage)->window = nullptr;
  }
}

// --- Font choices ------------------------------------------------------------------------

// Only TrueType faces that are not vertical; the setting's face, else the
// user's default, else the first face, which is then stored.
TEST_F(DlgStampModule, FontChoicesListTrueTypeFacesAndFallBack) {
  // The four faces cover the filter: two that must be offered, a vertical one marked by its @, and
  // one added as not TrueType.
  AddFont(u"Alpha Sans");
  AddFont(u"@Alpha Sans");
  AddFont(u"Raster Face", false);
  AddFont(u"Beta Serif");
  struct Case {
    const char* name = "";
    bool arial = false;
    std::u16string setting{};
    std::u16string selected{};
  };
  // Arial, the user's default, is installed by the last case only.
  const Case cases[] = {
      {.name = "missing, the default missing", .setting = u"Gone Face", .selected = u""},
      {.name = "installed", .setting = u"Beta Serif", .selected = u"Beta Serif"},
      {.name = "missing, the default installed",
       .arial = true,
       .setting = u"Gone Face",
       .selected = u"Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The face stays installed from here on, which is why only the last case may ask for it.
    if (c.arial) AddFont(u"Arial");
    SetText(kStgIdCopyProtectFontName, c.setting);
    HWND page = OpenPage(kDlgCopyProtectPage);
    ASSERT_NE(page, nullptr);
    HWND combo = GetDlgItem(page, kDlgCopyProtectFontChoice);
    const std::vector<std::u16string> items = Items(combo, false);
    ASSERT_FALSE(items.empty());
    for (const std::u16string& face : items) {
      EXPECT_NE(face[0], u'@') << N(face);
      EXPECT_NE(face, u"Raster Face");
    }
    EXPECT_NE(std::find(items.begin(), items.end(), u"Alpha Sans"), items.end());
    // An empty expectation stands for the first face in the list, whichever that is, since the
    // test does not fix the order.
    const std::u16string want = c.selected.empty() ? items[0] : c.selected;
    const auto i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(i, 0);
    EXPECT_EQ(items[static_cast<size_t>(i)], want);
    // Opening the page is enough to change the setting: a face that is not installed is replaced
    // by the one shown, so "Gone Face" does not remain.
    EXPECT_EQ(Text(kStgIdCopyProtectFontName), want);
    // The user's choice is taken into the setting.
    const auto beta = std::find(items.begin(), items.end(), u"Beta Serif") - items.begin();
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(beta), 0);
    Command(page, kDlgCopyProtectFontChoice, CBN_SELCHANGE);
    EXPECT_EQ(Text(kStgIdCopyProtectFontName), u"Beta Serif");
    DestroyWindow(page);
    Page(kDlgCopyProtectPage)->window = nullptr;
  }
}

// The default buttons: the user's default face, except under the master
// lock on the header/footer and copy-protection pages, where the locked
// face holds.
TEST_F(DlgStampModule, DefaultFacesFollowTheMasterLockOnTheMarginAndCopyProtectionPages) {
  AddFont(u"Alpha Sans");
  AddFont(u"Beta Serif");
  AddFont(u"Arial");
  struct Case {
    const char* name = "";
    uint16_t page = 0;
    uint16_t choice = 0;
    uint16_t button = 0;
    uint32_t setting = 0;
    uint64_t lock = 0;
    std::u16string want{};
    uint32_t locked = kStgIdCopyProtectFontName;  // the setting the lock reads
  };
  // The text stamp case has the lock on as well, yet expects the user's default: the lock governs
  // the other two pages only. Its locked member keeps the copy-protection setting, which then
  // holds "Beta Serif" and must not be taken.
  const Case cases[] = {
      {.name = "header/footer",
       .page = kDlgMarginPage,
       .choice = kDlgHeaderFooterFontChoice,
       .button = kDlgMarginDefaultButton,
       .setting = kStgIdHFFontName,
       .want = u"Arial",
       .locked = kStgIdHFFontName},
      {.name = "header/footer, locked",
       .page = kDlgMarginPage,
       .choice = kDlgHeaderFooterFontChoice,
       .button = kDlgMarginDefaultButton,
       .setting = kStgIdHFFontName,
       .lock = 1,
       .want = u"Beta Serif",
       .locked = kStgIdHFFontName},
      {.name = "copy protection",
       .page = kDlgCopyProtectPage,
       .choice = kDlgCopyProtectFontChoice,
       .button = kDlgCopyProtectDefaultButton,
       .setting = kStgIdCopyProtectFontName,
       .want = u"Arial"},
      {.name = "copy protection, locked",
       .page = kDlgCopyProtectPage,
       .choice = kDlgCopyProtectFontChoice,
       .button = kDlgCopyProtectDefaultButton,
       .setting = kStgIdCopyProtectFontName,
       .lock = 1,
       .want = u"Beta Serif"},
      {.name = "text stamp, locked",
       .page = kDlgStampCharPage,
       .choice = kDlgCharFontChoice,
       .button = kDlgCharDefaultButton,
       .setting = kStgIdWmFontName,
       .lock = 1,
       .want = u"Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written in every pass, also when it is 0, so that the lock of the case before does not carry
    // over.
    StgSetValue(ctx_, kStgIdLock000InfoBitDefault, c.lock);
    // Three faces keep the outcomes apart: "Alpha Sans" would mean the button did nothing, "Arial"
    // is the user's default and "Beta Serif" is the locked face.
    SetText(c.setting, u"Alpha Sans");
    HWND page = OpenPage(c.page);
    ASSERT_NE(page, nullptr);
    HWND combo = GetDlgItem(page, c.choice);
    EXPECT_EQ(Text(c.setting), u"Alpha Sans") << "the page shows the stored face";
    // The locked face is the page's font setting as it stands now.
    SetText(c.locked, u"Beta Serif");
    Command(page, c.button, BN_CLICKED);
    const auto i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    ASSERT_GE(i, 0);
    // The button has to change both the combo's choice and the setting behind it; either one alone
    // would leave the page and the settings apart.
    EXPECT_EQ(Items(combo, false)[static_cast<size_t>(i)], c.want);
    EXPECT_EQ(Text(c.setting), c.want);
    DestroyWindow(page);
    Page(c.page)->window = nullptr;
  }
}

// The header/footer face is a text of its own: the user's choice on the
// margin page is kept by OK and shown again when the page reopens; Cancel
// keeps the face that was stored.
TEST_F(DlgStampModule, TheHeaderFooterFaceSurvivesOkAndAReopen) {
  AddFont(u"Alpha Sans");
  AddFont(u"Beta Serif");
  struct Case {
    const char* close = "";
    std::u16string want{};
  };
  const Case cases[] = {{.close = "ok", .want = u"Beta Serif"},
                        {.close = "cancel", .want = u"Alpha Sans"}};
  auto open = [this] { UiOpenSubUi(ctx_, kUiOpenModal, kDlgMarginPage, sheet_); };
  // Gives back a callable that writes the shown face through the pointer while the page is open,
  // so the string has to outlive the Run it is used in. With nothing chosen the face comes back
  // empty.
  auto shown = [](std::u16string* face) {
    return [face] {
      HWND combo = GetDlgItem(GetActiveWindow(), kDlgHeaderFooterFontChoice);
      const auto i = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      WCHAR text[64] = {};
      if (i >= 0)
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      *face = text;
    };
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.close);
    // Set again in each pass, because the pass closed with OK has left "Beta Serif" stored.
    SetText(kStgIdHFFontName, u"Alpha Sans");
    std::u16string first;
    // The script chooses the other face and then closes the page as the case says. The two cases
    // differ only in that last press, so the face kept depends on it alone.
    Run(std::string("select 2647 \"Beta Serif\"\npress ") + c.close + "\n", open, shown(&first));
    EXPECT_EQ(first, u"Alpha Sans") << "the page opens on the stored face";
    EXPECT_EQ(Text(kStgIdHFFontName), c.want);
    std::u16string again;
    // The second opening is always cancelled, so it only looks at the stored face and changes
    // nothing.
    Run("press cancel\n", open, shown(&again));
    EXPECT_EQ(again, c.want);
  }
  // Faces up to 31 characters fit the member whole.
  const std::u16string longest(31, u'W');
  SetText(kStgIdHFFontName, longest);
  EXPECT_EQ(Text(kStgIdHFFontName), longest);
}

}  // namespace
