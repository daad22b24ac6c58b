// Row 6 of the feature module table, TrueType substitution: the rows of
// list 2385 (face padded to 31, the printer font from character 34), the
// table stored from them without printer font 0, a table that cannot be
// allocated, the two lists on page 1009 through the page engine, the
// default button, and the printer-font list's availability on 1009 and
// 4004.
#include "ui64/dialogs/dlg_font_subst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/env/font_tables.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_rows.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "platform/base/memory.h"
#include "tests/ui64/dialogs/dlg_page_fixture.h"
#include "ui64/setup/ui_fonts.h"
#include "ui64/setup/inst_printer_data.h"

namespace {

using dlg_testing::N;

// Gives each test a printer with four device fonts and an empty substitution table, set through
// the same context the dialog code reads. Tests then change the table through UiSetFontSubstTable
// or the dialog code, and check it two ways: Stored reads the raw pairs from the devmode block,
// while Substitute asks for the font a face ends up with. Courier, the first font, is printer font
// 0, which stands for no substitution.
class DlgFontSubst : public dlg_testing::DlgPageTest {
 protected:
  void SetUp() override {
    DlgPageTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lines below could run with no context.
    if (HasFatalFailure()) return;
    SetFonts({u"Courier", u"Gothic", u"@Mincho", u"Elite"});
    // Starts from a count of zero, so a face has no pair until a test gives it one.
    ASSERT_TRUE(UiSetFontSubstTable(ctx_, 0, Table({})));
  }
  // The printer's device fonts.
  void SetFonts(const std::vector<std::u16string>& names) {
    // The zeroed memory ends each shorter name, since the copy below writes no terminator.
    auto* list =
        static_cast<EnvDeviceFontRecord*>(StgAllocZero(sizeof(EnvDeviceFontRecord) * names.size()));
    ASSERT_NE(list, nullptr);
    for (size_t i = 0; i < names.size(); ++i) {
      // Ids start at 1 while printer font numbers start at 0: Courier has id 1 but is printer font
      // 0.
      list[i].font_id = static_cast<int32_t>(i + 1);
      std::memcpy(list[i].name, names[i].data(),
                  std::min<size_t>(names[i].size(), kEnvFontNameChars) * 2);
    }
    // The old list is freed before its slot is overwritten, because the slot's pointer is read
    // here to find it.
    StgFreeMem(StgGetBlockPointer(ctx_->block, kStgSlotDeviceFont));
    StgSetBlockPointer(ctx_->block, kStgSlotDeviceFont, list);
    // The count has to match the list just stored. With the option fonts at 0, the device fonts
    // are the only ones counted.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdDeviceFontNum, names.size()));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdOptionFontNum, 0));
  }
  // Builds a zeroed pair array. The names are copied without a length check, so a caller keeps
  // each to 31 characters, which leaves a zero within the 32 that Stored reads. An empty list
  // still allocates one blank pair, so the request is never for zero bytes.
  static EnvFontSubstPair* Table(const std::vector<std::pair<std::u16string, std::u16string>>& p) {
    auto* t = static_cast<EnvFontSubstPair*>(
        StgAllocZero(sizeof(EnvFontSubstPair) * std::max<size_t>(p.size(), 1)));
    for (size_t i = 0; i < p.size(); ++i) {
      std::memcpy(t[i].truetype, p[i].first.data(), p[i].first.size() * 2);
      std::memcpy(t[i].device, p[i].second.data(), p[i].second.size() * 2);
    }
    return t;
  }
  // Returns the font in effect for a face, which is the printer font 0 name, here Courier, when
  // the table has no pair for it.
  std::u16string Substitute(const std::u16string& face) const {
    WCHAR buffer[kEnvFontNameChars + 1] = {};
    UiGetFontSubstitute(ctx_, face.c_str(), buffer, std::size(buffer));
    return buffer;
  }
  // The devmode's table as (face, printer font) pairs.
  std::vector<std::pair<std::u16string, std::u16string>> Stored() const {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    const auto* pairs =
        static_cast<const EnvFontSubstPair*>(StgGetBlockPointer(ctx_->block, kStgSlotFontTable));
    // The count is read as a signed 16-bit number, so zero or a negative value gives an empty
    // result, as does a missing table.
    const auto n = static_cast<int16_t>(StgGetValue(ctx_, kStgIdFontTableNum));
    for (int i = 0; pairs != nullptr && i < n; ++i)
      out.emplace_back(
          std::u16string(pairs[i].truetype,
                         std::find(pairs[i].truetype, pairs[i].truetype + 32, 0)),
          std::u16string(pairs[i].device, std::find(pairs[i].device, pairs[i].device + 32, 0)));
    return out;
  }
  // The list has no LBS_SORT style, so rows stay in the order they are added and a test can delete
  // one by its index. The caller destroys the window.
  HWND MakeList() {
    return CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD | LBS_HASSTRINGS, 0, 0, 100, 100, sheet_,
                           nullptr, nullptr, nullptr);
  }
};

TEST_F(DlgFontSubst, RowsKeepThePrinterFontAtCharacter34) {
  ASSERT_TRUE(UiSetFontSubstTable(ctx_, 1, Table({{u"Beta Sans", u"Gothic"}})));
  // Exactly fills the face column, the edge between a face that is padded and one that is cut.
  const std::u16string face31(31, u'F');
  struct Case {
    const char* name = "";
    std::u16string face{};
    std::u16string shown{};
    std::u16string font{};
  };
  const Case cases[] = {
      {.name = "short, substituted",
       .face = u"Beta Sans",
       .shown = u"Beta Sans",
       .font = u"Gothic"},
      {.name = "short, default", .face = u"Alpha", .shown = u"Alpha", .font = u"Courier"},
      {.name = "31 characters", .face = face31, .shown = face31, .font = u"Courier"},
      {.name = "longer", .face = face31 + u"XYZ", .shown = face31, .font = u"Courier"},
  };
  // Each row is checked by column and then through the two parsing helpers. Characters 0 to 30
  // hold the face, 31 to 33 the separator and 34 onwards the font.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string row = DlgFormatSubstRow(ctx_, c.face);
    // Stops before the substr calls below, which throw when the start lies past the end of the
    // row.
    ASSERT_GE(row.size(), kDlgSubstFontColumn);
    EXPECT_EQ(row.substr(31, 3), u" > ");
    // The last character that is not a space gives the face's length without padding: for "Beta
    // Sans" it is at index 8, so the length is 9.
    EXPECT_EQ(row.substr(0, 31).find_last_not_of(u' ') + 1, c.shown.size());
    EXPECT_EQ(row.substr(kDlgSubstFontColumn), c.font);
    EXPECT_EQ(DlgSubstRowFace(row), c.shown);
    EXPECT_EQ(DlgSubstRowFont(row), c.font);
  }
}

// Three rows go in and two pairs come out: Alpha Sans has no substitute, so its row names Courier,
// printer font 0. The Beta Sans row is built by hand, with 9 characters and 22 spaces making the
// 31 of the face column.
TEST_F(DlgFontSubst, TheStoredTableLeavesOutPrinterFontZero) {
  HWND list = MakeList();
  const std::u16string face31(31, u'F');
  for (const std::u16string& row :
       {DlgFormatSubstRow(ctx_, u"Alpha Sans"),
        std::u16string(u"Beta Sans") + std::u16string(22, u' ') + u" > Gothic",
        face31 + u" > Elite"})
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.c_str()));
  EXPECT_TRUE(DlgStoreFontSubstTable(ctx_, list));
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(Stored(), (Pairs{{u"Beta Sans", u"Gothic"}, {face31, u"Elite"}}));
  EXPECT_EQ(Substitute(u"Beta Sans"), u"Gothic");
  // The table cannot be had: the devmode keeps the one it has, and says so.
  SendMessageW(list, LB_DELETESTRING, 1, 0);
  // Remembers where the log ends, so the search below finds only a message written by the failing
  // call.
  const size_t log_size = DebugLog().size();
  // Makes the next allocation fail, which is the one for the new table. The fault is reset
  // straight after the call so that the later store can succeed.
  platform::test::FailNthAllocation(1);
  EXPECT_FALSE(DlgStoreFontSubstTable(ctx_, list));
  platform::test::ResetMemoryFaults();
  // The Beta Sans row, index 1, is already gone from the list, yet its pair is still stored: a
  // failed store leaves the old table whole.
  EXPECT_EQ(Stored(), (Pairs{{u"Beta Sans", u"Gothic"}, {face31, u"Elite"}}));
  EXPECT_NE(DebugLog().find("substitution table", log_size), std::string::npos);
  // With memory, the row taken out is gone from the table.
  EXPECT_TRUE(DlgStoreFontSubstTable(ctx_, list));
  EXPECT_EQ(Stored(), (Pairs{{face31, u"Elite"}}));
  DestroyWindow(list);
}

// The page as a user works it: a face chosen, a printer font chosen for
// it, printer font 0 taking it out of the table, a choice without a face,
// and the default button.
TEST_F(DlgFontSubst, ThePageEditsTheDevmodesTable) {
  AddFont(u"Alpha Sans");
  AddFont(u"@Alpha Sans");
  AddFont(u"Raster Face", false);
  AddFont(u"Beta Sans");
  // With call source 0 the printer-font list on this page is greyed, so the caller is set to 1
  // before the page opens.
  StgSetStateByte(ctx_, kStgIdCallSrc, 1);
  ASSERT_TRUE(UiSetFontSubstTable(ctx_, 1, Table({{u"Alpha Sans", u"Gothic"}})));
  HWND page = OpenPage(kDlgTtfPage);
  ASSERT_NE(page, nullptr);
  HWND subst = GetDlgItem(page, kDlgSubstList);
  HWND fonts = GetDlgItem(page, kDlgPrinterFontList);
  const std::vector<std::u16string> rows = Items(subst, true);
  std::vector<std::u16string> faces;
  for (const std::u16string& row : rows) faces.push_back(DlgSubstRowFace(row));
  EXPECT_NE(std::find(faces.begin(), faces.end(), u"Alpha Sans"), faces.end());
  EXPECT_NE(std::find(faces.begin(), faces.end(), u"Beta Sans"), faces.end());
  // Vertical faces, whose names start with @, and the face added with false are not offered for
  // substitution.
  for (const std::u16string& face : faces) {
    EXPECT_NE(face[0], u'@');
    EXPECT_NE(face, u"Raster Face");
  }
  // @Mincho is left out here too, so list positions differ from font numbers: Elite is the fourth
  // device font but row 2 of this list.
  EXPECT_EQ(Items(fonts, true), (std::vector<std::u16string>{u"Courier", u"Gothic", u"Elite"}));
  EXPECT_EQ(SendMessageW(subst, LB_GETCURSEL, 0, 0), 0);
  auto face_text = [page] {
    WCHAR text[64] = {};
    GetDlgItemTextW(page, kDlgTtfFaceText, text, 64);
    return std::u16string(text);
  };
  EXPECT_EQ(face_text(), faces[0]);
  EXPECT_EQ(SendMessageW(fonts, LB_GETCURSEL, 0, 0), LB_ERR);

  // Rows are found by face, so the steps don't depend on the order of the list.
  const auto alpha = std::find(faces.begin(), faces.end(), u"Alpha Sans") - faces.begin();
  const auto beta = std::find(faces.begin(), faces.end(), u"Beta Sans") - faces.begin();
  EXPECT_EQ(DlgSubstRowFont(rows[static_cast<size_t>(alpha)]), u"Gothic");
  // The steps run in order on one open page, so the expected fonts and the change count include
  // what earlier steps did.
  struct Step {
    const char* name = "";
    LRESULT face = 0;  // the row chosen; -1 none
    LRESULT font = 0;  // the printer font chosen
    std::u16string alpha_font{};
    std::u16string beta_font{};
    int changed = 0;  // PSM_CHANGED so far
  };
  const Step steps[] = {
      {.name = "Beta to Elite",
       .face = beta,
       .font = 2,
       .alpha_font = u"Gothic",
       .beta_font = u"Elite",
       .changed = 1},
      {.name = "Alpha to Courier",
       .face = alpha,
       .font = 0,
       .alpha_font = u"Courier",
       .beta_font = u"Elite",
       .changed = 2},
      {.name = "no face chosen",
       .face = -1,
       .font = 1,
       .alpha_font = u"Courier",
       .beta_font = u"Elite",
       .changed = 2},
  };
  // Cleared after the page is open, so only the edits below are counted.
  dlg_testing::g_sheet_changed = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    // LB_SETCURSEL sends no notification to the parent, so the test sends LBN_SELCHANGE itself. An
    // index of -1 clears the selection.
    SendMessageW(subst, LB_SETCURSEL, static_cast<WPARAM>(s.face), 0);
    if (s.face >= 0) {
      Command(page, kDlgSubstList, LBN_SELCHANGE);
      EXPECT_EQ(face_text(), faces[static_cast<size_t>(s.face)]);
    }
    SendMessageW(fonts, LB_SETCURSEL, static_cast<WPARAM>(s.font), 0);
    Command(page, kDlgPrinterFontList, LBN_SELCHANGE);
    EXPECT_EQ(Substitute(u"Alpha Sans"), s.alpha_font);
    EXPECT_EQ(Substitute(u"Beta Sans"), s.beta_font);
    // The third step leaves the count at 2: a printer font chosen with no face selected changes
    // nothing and reports nothing.
    EXPECT_EQ(dlg_testing::g_sheet_changed, s.changed);
    const std::vector<std::u16string> now = Items(subst, true);
    EXPECT_EQ(DlgSubstRowFont(now[static_cast<size_t>(alpha)]), s.alpha_font);
    EXPECT_EQ(DlgSubstRowFont(now[static_cast<size_t>(beta)]), s.beta_font);
    // An edit replaces the face's row, so the list neither grows nor shrinks.
    EXPECT_EQ(now.size(), rows.size());
  }
  using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(Stored(), (Pairs{{u"Beta Sans", u"Elite"}})) << "Courier is printer font 0";
  // Choosing a row shows its printer font in the other list.
  SendMessageW(subst, LB_SETCURSEL, static_cast<WPARAM>(beta), 0);
  Command(page, kDlgSubstList, LBN_SELCHANGE);
  EXPECT_EQ(SendMessageW(fonts, LB_GETCURSEL, 0, 0), 2);
  // The default button: the printer's stored table, the rows built again.
  ASSERT_TRUE(InstWriteFontDefaultsOnce(ctx_->printer, ctx_));
  Command(page, kDlgTtfDefaultButton, BN_CLICKED);
  // The button adds one report to the two from the steps.
  EXPECT_EQ(dlg_testing::g_sheet_changed, 3);
  for (const std::u16string& row : Items(subst, true)) {
    SCOPED_TRACE(N(row));
    EXPECT_EQ(DlgSubstRowFont(row), Substitute(DlgSubstRowFace(row)));
  }
  // The Elite choice made on the page is gone, which shows the defaults replaced the edited table.
  EXPECT_NE(Substitute(u"Beta Sans"), u"Elite");
}

// The printer-font list is greyed for an application's call and always on
// page 4004, where it follows the chosen face by scrolling.
TEST_F(DlgFontSubst, ThePrinterFontListIsGreyedByCallerAndPage) {
  struct Case {
    uint16_t page = 0;
    BYTE call_source = 0;
    bool greyed = false;
  };
  const Case cases[] = {
      {.page = kDlgTtfPage, .call_source = 0, .greyed = true},
      {.page = kDlgTtfPage, .call_source = 1, .greyed = false},
      {.page = kDlgUserTtfPage, .call_source = 1, .greyed = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.page) + " call source " + std::to_string(c.call_source));
    StgSetStateByte(ctx_, kStgIdCallSrc, c.call_source);
    StgControlDef* fonts = Control(c.page, kDlgPrinterFontList);
    ASSERT_NE(fonts, nullptr);
    const uint16_t page_id = c.page;
    StgControlAvailabilityEvent query{fonts, &page_id, 0};
    StgBroadcastGroupEvent(ctx_, kStgEventControlAvailability, &query);
    // The query counts as answered only when the list is to be greyed; an available control leaves
    // it at 0.
    EXPECT_EQ(query.answered, c.greyed ? 1u : 0u);
    // The first two cases share one control definition, so its availability bits are cleared to
    // keep one case out of the next, and out of the page opened below.
    fonts->state &= static_cast<uint16_t>(~kStgControlAvailabilityMask);
  }
  AddFont(u"Alpha Sans");
  AddFont(u"Beta Sans");
  ASSERT_TRUE(UiSetFontSubstTable(ctx_, 1, Table({{u"Beta Sans", u"Elite"}})));
  // The last case left the call source at 1, so the greying seen here comes from the page and not
  // from the caller.
  HWND page = OpenPage(kDlgUserTtfPage);
  ASSERT_NE(page, nullptr);
  HWND fonts = GetDlgItem(page, kDlgPrinterFontList);
  EXPECT_FALSE(IsWindowEnabled(fonts));
  HWND subst = GetDlgItem(page, kDlgSubstList);
  const std::vector<std::u16string> rows = Items(subst, true);
  const auto beta =
      std::find_if(rows.begin(), rows.end(),
                   [](const std::u16string& r) { return DlgSubstRowFace(r) == u"Beta Sans"; }) -
      rows.begin();
  // When the face isn't found, the distance equals the row count, and the test stops here.
  ASSERT_LT(static_cast<size_t>(beta), rows.size());
  SendMessageW(subst, LB_SETCURSEL, static_cast<WPARAM>(beta), 0);
  Command(page, kDlgSubstList, LBN_SELCHANGE);
  EXPECT_EQ(SendMessageW(fonts, LB_GETCURSEL, 0, 0), 2);
  // Elite is row 2, and as the top index it shows the list scrolled to bring the font to its first
  // visible line.
  EXPECT_EQ(SendMessageW(fonts, LB_GETTOPINDEX, 0, 0), 2);
  WCHAR face[64] = {};
  GetDlgItemTextW(page, kDlgUserTtfFaceText, face, 64);
  EXPECT_EQ(std::u16string(face), u"Beta Sans");
}

}  // namespace
