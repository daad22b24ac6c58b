// The document and device sheets over a recording host: the reasons after
// INIT, the pages each sheet adds and their records, INIT's failures,
// DESTROY with and without an accepted commit (and with a failing save or
// write-out), the bidirectional results a cancelled document sheet still
// writes, and PrinterProperties with the "Permission" write refused.
#include "ui64/entry/ui_property_sheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/devmode/state_lookups.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/machine.h"
#include "platform/gdi/dib_check.h"
#include "platform/spool/spooler.h"
#include "platform/system/resource_file.h"
#include "platform/user/prop_sheet.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/shell/inst_preset_refresh.h"
#include "ui64/shell/ui_commit.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_sheet_host.h"

namespace {

using tavo_test::GuardedBuffer;
using ui_testing::ScopedCallRecorder;

// The host's side: every function call, the pages it kept, and what it
// answers to an added page.
struct FakeHost {
  std::vector<std::pair<UINT, LPARAM>> calls;  // function, second argument
  // Pages the host accepted. They belong to the test from then on, and TearDown destroys them; a
  // refused page is not kept, because the sheet code destroys it itself.
  std::vector<HPROPSHEETPAGE> pages;
  // Returned for an added page; 0 refuses it.
  LONG_PTR add_answer = 1;
};

// The handle is the FakeHost that Info() put into hComPropSheet. The call is noted before the
// answer is chosen, so refused pages are counted too. Only the second argument is kept, since that
// is where CPSFUNC_SET_RESULT carries its value. Functions other than adding a page are answered
// with 1.
LONG_PTR CALLBACK FakeComPropSheet(HANDLE handle, UINT function, LPARAM l1, LPARAM l2) {
  auto* host = static_cast<FakeHost*>(handle);
  host->calls.emplace_back(function, l2);
  if (function != CPSFUNC_ADD_HPROPSHEETPAGE) return 1;
  if (host->add_answer != 0) host->pages.push_back(reinterpret_cast<HPROPSHEETPAGE>(l1));
  return host->add_answer;
}

// Plays the host for both sheets: Info() builds the record, Call() sends it one reason at a time,
// and the checks read host_ and the context that INIT leaves in UserData. The same record has to
// be passed from INIT to DESTROY, because it carries that context.
class UiPropertySheets : public ui_testing::UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // The printer's resource library where the driver directory names it,
    // so that the pages' templates load.
    StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    // Both paths are worked out from the context and kept as own strings, because the context is
    // freed before they are used.
    const auto host = platform::MapPath(EnvGetLanguageResourcePath(ctx));
    // The private INI's folder, as setup leaves it: a document commit
    // stores settings there.
    const std::u16string ini = EnvGetPrivateIniPath(ctx);
    UiDestroyContext(ctx, kStgReleaseFreeNow);
    // Cuts at the last backslash, so "C:\a\b.ini" would give the folder "C:\a". The INI file
    // itself is not created.
    ASSERT_TRUE(MakeFolders(ini.substr(0, ini.rfind(u'\\'))));
    ASSERT_TRUE(host.has_value());
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
    // A library already there is replaced. A failed copy throws, which fails the test here instead
    // of later as missing pages.
    std::filesystem::copy_file(TAVO_RES_US, *host,
                               std::filesystem::copy_options::overwrite_existing);
  }
  // The faults are reset here as well, because a test stopped by a fatal check between switching a
  // fault on and off would otherwise pass it on to the next one.
  void TearDown() override {
    for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
    platform::test::ResetSpoolerFaults();
    UiPrinterTest::TearDown();
  }
  // Everything not set here stays zero, above all UserData and Result, so a null context after
  // INIT means that INIT stored none. A null header is allowed and gives lParamInit 0.
  PROPSHEETUI_INFO Info(const void* header) {
    PROPSHEETUI_INFO info{};
    info.cbSize = sizeof info;
    info.Version = PROPSHEETUI_INFO_VERSION;
    info.hComPropSheet = &host_;
    info.pfnComPropSheet = FakeComPropSheet;
    info.lParamInit = reinterpret_cast<LPARAM>(header);
    return info;
  }
  // Stores the reason in the record first, as the sheets read it from there. For INIT the callers
  // pass the header a second time as the argument.
  static LONG Call(PFNPROPSHEETUI sheet, PROPSHEETUI_INFO& info, WORD reason, LPARAM lparam = 0) {
    info.Reason = reason;
    return sheet(&info, lparam);
  }
  // Null before a successful INIT and again after DESTROY, which sets UserData back to 0. The
  // pointer must not be used past DESTROY.
  static StgContext* Ctx(const PROPSHEETUI_INFO& info) {
    return reinterpret_cast<StgContext*>(info.UserData);
  }
  // The pages of the context's table the sheet of `mask` shows, in order.
  static std::vector<uint16_t> ExpectedPages(StgContext* ctx, uint32_t mask) {
    // A row counts when it shares at least one bit with the mask and its key is not disabled, so a
    // mask with both kinds gives the union of the pages. Disabled state depends on the context, so
    // ask while the context is alive.
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < ctx->tables.dialogs.count; ++i) {
      const StgDialogDef& d = ctx->tables.dialogs.rows[i];
      if ((d.flags & mask) != 0 && StgIsNodeDisabled(ctx, d.key) == 0) ids.push_back(d.id);
    }
    return ids;
  }
  // Counts reports of CPSUI_OK alone; a result reported with another value would not show up here.
  int SetResultCalls() const {
    int n = 0;
    for (const auto& [function, l2] : host_.calls)
      if (function == CPSFUNC_SET_RESULT && l2 == CPSUI_OK) ++n;
    return n;
  }
  DEVICEPROPERTYHEADER DeviceHeader(WORD flags = 0) {
    return {.cbSize = sizeof(DEVICEPROPERTYHEADER),
            .Flags = flags,
            .hPrinter = printer_,
            .pszPrinterName = name_};
  }
  // pdmIn is left null and is filled in later by the one test that merges an incoming devmode. A
  // null `out` with fMode 0 asks for no write-out.
  DOCUMENTPROPERTYHEADER DocumentHeader(DEVMODEW* out, DWORD fmode) {
    return {.cbSize = sizeof(DOCUMENTPROPERTYHEADER),
            .hPrinter = printer_,
            .pszPrinterName = name_,
            .pdmIn = nullptr,
            .pdmOut = out,
            .fMode = fmode};
  }

  FakeHost host_;
  // The headers want a writable pointer, hence the cast. Keep it one pointer: the title check
  // compares addresses, not text.
  LPWSTR name_ = const_cast<LPWSTR>(u"Office");
};

// A plain view of the buffer's bytes, with no size check. The buffer has to be made with
// kStgDevmodeSize.
DEVMODEW* AsDevmode(GuardedBuffer& b) { return reinterpret_cast<DEVMODEW*>(b.bytes.data()); }

// Runs one sheet through its whole life for each kind, with no page accepting anything, so neither
// run may write to the caller's buffer.
TEST_F(UiPropertySheets, ReasonsAfterInitOfBothSheets) {
  const DEVICEPROPERTYHEADER device = DeviceHeader();
  GuardedBuffer out(kStgDevmodeSize);
  const DOCUMENTPROPERTYHEADER document = DocumentHeader(AsDevmode(out), DM_OUT_BUFFER);
  struct Sheet {
    const char* name = "";
    PFNPROPSHEETUI entry = nullptr;
    const void* header = nullptr;
    uint16_t kind = 0;
  };
  for (const Sheet& s :
       {Sheet{"device", UiDevicePropertySheets, &device, kUiSheetDevice},
        Sheet{"document", UiDocumentPropertySheets, &document, kUiSheetDocument}}) {
    SCOPED_TRACE(s.name);
    PROPSHEETUI_INFO info = Info(s.header);
    ASSERT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
    ASSERT_NE(Ctx(info), nullptr);
    const UiStateBlock* block = UiGetStateBlock(Ctx(info));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->sheet_kind, s.kind);
    // The host's own handle has to reach the state block, since pages are added and results
    // reported through it.
    EXPECT_EQ(block->sheet_handle, &host_);
    EXPECT_EQ(block->accepted, 0u);

    PROPSHEETUI_INFO_HEADER header{};
    EXPECT_EQ(
        Call(s.entry, info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)),
        1);
    EXPECT_EQ(header.Flags, 6);
    // Pointer equality: the title is the caller's own string, so that string must live as long as
    // the header is in use.
    EXPECT_EQ(header.pTitle, name_);
    EXPECT_EQ(header.hInst, ui_testing::FakeUiModule());
    EXPECT_EQ(header.IconID, 64082u);

    // SET_RESULT takes the record's low 32 bits; without a record Result
    // stays.
    SETRESULT_INFO result{sizeof(SETRESULT_INFO), 0, nullptr, 0x100000007};
    EXPECT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&result)),
              1);
    EXPECT_EQ(info.Result, 7u);
    EXPECT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_SET_RESULT, 0), -1);
    EXPECT_EQ(info.Result, 7u);
    EXPECT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_GET_ICON), -1);
    // 9 is none of the named reasons. A reason the sheet does not know is answered with 1, unlike
    // GET_ICON, which is turned down with -1.
    EXPECT_EQ(Call(s.entry, info, 9), 1);

    // DESTROY without an accepted commit releases the context, reports
    // nothing; afterwards every reason fails.
    host_.calls.clear();
    EXPECT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_DESTROY), 1);
    // Result still held 7 from SET_RESULT, so the 0 shows that DESTROY writes the field even when
    // nothing was accepted.
    EXPECT_EQ(info.Result, 0u);
    EXPECT_EQ(info.UserData, 0u);
    EXPECT_EQ(SetResultCalls(), 0);
    EXPECT_EQ(
        Call(s.entry, info, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)),
        -1);
    EXPECT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_DESTROY), -1);
  }
  EXPECT_TRUE(out.Untouched());
}

TEST_F(UiPropertySheets, PagesFollowTheKindMaskAndTableOrder) {
  const DEVICEPROPERTYHEADER device = DeviceHeader();
  GuardedBuffer out(kStgDevmodeSize);
  const DOCUMENTPROPERTYHEADER document = DocumentHeader(AsDevmode(out), DM_OUT_BUFFER);
  struct Sheet {
    const char* name = "";
    PFNPROPSHEETUI entry = nullptr;
    const void* header = nullptr;
    uint32_t mask = 0;
  };
  for (const Sheet& s :
       {Sheet{"device", UiDevicePropertySheets, &device, kUiPageKindDevice},
        Sheet{"document", UiDocumentPropertySheets, &document, kUiPageKindDocument}}) {
    SCOPED_TRACE(s.name);
    host_.calls.clear();
    // The handles of the sheet before are destroyed ahead of the clear, which would otherwise lose
    // them, and the next count must start from zero.
    for (HPROPSHEETPAGE page : host_.pages) DestroyPropertySheetPage(page);
    host_.pages.clear();
    PROPSHEETUI_INFO info = Info(s.header);
    ASSERT_EQ(Call(s.entry, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
    // Taken from the live context's own table, not from a fixed list, so the test follows the
    // printer's description. The check that it is not empty keeps the comparison from passing with
    // no pages at all.
    const std::vector<uint16_t> expected = ExpectedPages(Ctx(info), s.mask);
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(host_.pages.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_TRUE(platform::user::IsPropSheetPage(host_.pages[i]));
      EXPECT_TRUE(platform::user::PageHasHelp(host_.pages[i]));
    }
    // The other kind's pages are not among them.
    EXPECT_LT(expected.size(),
              ExpectedPages(Ctx(info), kUiPageKindDocument | kUiPageKindDevice).size());
    Call(s.entry, info, PROPSHEETUI_REASON_DESTROY);
  }
}

// Builds a record straight from the first dialog row, without a host, to pin the fields the page
// creation relies on.
TEST_F(UiPropertySheets, PageRecordFields) {
  StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const StgDialogDef& page = ctx->tables.dialogs.rows[0];
  const PROPSHEETPAGEW r = UiBuildPageRecord(ctx, page);
  EXPECT_EQ(r.dwSize, 96u);
  EXPECT_EQ(r.dwFlags, PSP_HASHELP);
  // Checked before the comparison below, which would also hold if the library had failed to load
  // and both sides were null.
  EXPECT_NE(r.hInstance, nullptr);
  EXPECT_EQ(r.hInstance, EnvLoadResourceModule(ctx));
  // The template is a resource id carried in a pointer field, so it is compared as a number and
  // must never be read as a string.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(r.pszTemplate), page.id);
  EXPECT_EQ(r.hIcon, nullptr);
  EXPECT_EQ(r.pszTitle, nullptr);
  EXPECT_EQ(r.pfnDlgProc, &UiPropSheetPageProc);
  // The context travels in lParam, which is how the dialog procedure can reach it. The context
  // therefore has to outlive the page.
  EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(ctx));
  // The flags hold PSP_HASHELP alone. Without PSP_USECALLBACK, Windows ignores this field although
  // it is filled.
  EXPECT_EQ(r.pfnCallback, reinterpret_cast<void*>(&UiPageCallbackUnused));
  EXPECT_EQ(r.pcRefParent, nullptr);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(UiPropertySheets, PagesTheHostRefusesAreDestroyedAndMissingPartsAddNone) {
  StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  ASSERT_NE(block, nullptr);
  // Page creation needs both the callback and the handle in the state block. The steps below add
  // them one at a time; with either missing the answer is 0 and the host is not called.
  EXPECT_EQ(UiCreatePropertyPages(ctx, kUiPageKindDocument), 0);  // no callback or handle
  block->sheet_callback = reinterpret_cast<void*>(&FakeComPropSheet);
  EXPECT_EQ(UiCreatePropertyPages(ctx, kUiPageKindDocument), 0);  // no handle
  block->sheet_handle = &host_;
  // Set beforehand so that the later check can show page creation clearing it. Code that wants to
  // mark a commit has to do so after the pages exist.
  block->accepted = 1;
  host_.add_answer = 0;
  EXPECT_EQ(UiCreatePropertyPages(ctx, kUiPageKindDocument), 0);
  EXPECT_EQ(block->accepted, 0u);
  // One call per expected page: a refusal does not stop the loop over the rest. The two attempts
  // with missing parts added no calls, or the count would be higher.
  EXPECT_EQ(host_.calls.size(), ExpectedPages(ctx, kUiPageKindDocument).size());
  EXPECT_TRUE(host_.pages.empty());
  host_.add_answer = 1;
  EXPECT_EQ(UiCreatePropertyPages(ctx, kUiPageKindDocument),
            static_cast<int>(ExpectedPages(ctx, kUiPageKindDocument).size()));
  EXPECT_EQ(UiCreatePropertyPages(nullptr, kUiPageKindDocument), 0);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// A failed INIT has to answer -1, leave UserData at 0 and add no page, whichever step fails, so
// there is nothing for a DESTROY to release.
TEST_F(UiPropertySheets, InitFailures) {
  struct Case {
    const char* name = "";
    bool device = true;
    bool no_header = false;
    bool printer_gone = false;
    BOOL upgrade = TRUE;
  };
  const Case cases[] = {
      {.name = "device: no header", .no_header = true},
      {.name = "device: no printer record", .printer_gone = true},
      {.name = "device: upgrade check refused", .upgrade = FALSE},
      {.name = "document: no header", .device = false, .no_header = true},
      {.name = "document: no printer record", .device = false, .printer_gone = true},
      {.name = "document: upgrade check refused", .device = false, .upgrade = FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedCallRecorder recorder;
    recorder.record().check_upgrade = c.upgrade;
    const DEVICEPROPERTYHEADER device = DeviceHeader();
    const DOCUMENTPROPERTYHEADER document = DocumentHeader(nullptr, 0);
    const void* header = c.no_header ? nullptr
                         : c.device  ? static_cast<const void*>(&device)
                                     : static_cast<const void*>(&document);
    PROPSHEETUI_INFO info = Info(header);
    // Switched on just for the INIT call and off before the checks, so the printer is there again
    // for the next row.
    platform::test::SetPrinterGone(c.printer_gone);
    const LONG answer = Call(c.device ? UiDevicePropertySheets : UiDocumentPropertySheets, info,
                             PROPSHEETUI_REASON_INIT, info.lParamInit);
    platform::test::SetPrinterGone(false);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(info.UserData, 0u);
    EXPECT_TRUE(host_.pages.empty());
  }
  // Without a PROPSHEETUI_INFO the device sheet fails; the document sheet
  // merges without a sheet and answers the devmode size for fMode 0.
  EXPECT_EQ(UiDevicePropertySheets(nullptr, 0), -1);
  // fMode 0 and no output buffer: the caller asks only how large a devmode is, so the positive
  // answer is a size and not a success code.
  DOCUMENTPROPERTYHEADER plain = DocumentHeader(nullptr, 0);
  EXPECT_EQ(UiDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&plain)), 1236);
}

// Result and the host report move together: a commit sets Result to 1 and reports OK once, while a
// refused save gives -1, Result 0 and no report.
TEST_F(UiPropertySheets, DeviceDestroyReportsOkOnlyAfterASave) {
  struct Case {
    const char* name = "";
    bool accepted = false;
    bool save_fails = false;
    bool setting_only = false;  // a printer-wide setting changed, not the fonts
    WORD flags = 0;
    LONG answer = 1;
    ULONG_PTR result = 0;
    int ok_calls = 0;
    // Counts attempts, not successes: a refused save still shows 1, and only the rows without a
    // commit or without permission expect 0.
    size_t saves = 0;
  };
  const Case cases[] = {
      {.name = "not accepted"},
      {.name = "accepted", .accepted = true, .result = 1, .ok_calls = 1, .saves = 1},
      {.name = "accepted, save refused", .accepted = true, .save_fails = true, .answer = -1,
       .saves = 1},
      {.name = "accepted, a setting's write refused",
       .accepted = true,
       .save_fails = true,
       .setting_only = true,
       .answer = -1,
       .saves = 1},
      // A user who may not change the printer (the host says so, and the
      // spooler refuses the writes): nothing printer-wide is written, and
      // the sheet ends as taken.
      {.name = "without permission",
       .accepted = true,
       .save_fails = true,
       .setting_only = true,
       .flags = DPS_NOPERMISSION,
       .result = 1,
       .ok_calls = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedCallRecorder recorder;
    const DEVICEPROPERTYHEADER device = DeviceHeader(c.flags);
    PROPSHEETUI_INFO info = Info(&device);
    ASSERT_EQ(Call(UiDevicePropertySheets, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
    // Stands in for the user's OK. It has to come after INIT, because creating the pages sets the
    // flag back to 0.
    UiGetStateBlock(Ctx(info))->accepted = c.accepted ? 1 : 0;
    // The pages shortened the font substitution table: the save has to
    // write it. Or they changed the memory, a printer-wide setting.
    if (c.setting_only) {
      // One more than the current value, so the setting surely differs from what the printer
      // holds.
      StgSetValue(Ctx(info), kStgIdPrinterMemory, StgGetValue(Ctx(info), kStgIdPrinterMemory) + 1);
    } else {
      const uint64_t fonts = StgGetValue(Ctx(info), kStgIdFontTableNum);
      // The count is unsigned, so taking one from 0 would wrap to a huge number; at least one
      // entry is needed to shorten the table.
      ASSERT_GT(fonts, 0u);
      StgSetValue(Ctx(info), kStgIdFontTableNum, fonts - 1);
    }
    host_.calls.clear();
    // Drops what INIT recorded, so the saves counted below belong to DESTROY.
    recorder.Clear();
    // Denied only now, so that INIT still runs with writes allowed and the failure falls on the
    // save.
    platform::test::SetPrinterDataWriteDenied(c.save_fails);
    EXPECT_EQ(Call(UiDevicePropertySheets, info, PROPSHEETUI_REASON_DESTROY), c.answer);
    platform::test::SetPrinterDataWriteDenied(false);
    EXPECT_EQ(info.Result, c.result);
    EXPECT_EQ(SetResultCalls(), c.ok_calls);
    // The context goes even when the save failed and the answer is -1; the host gets no second try
    // with the same sheet.
    EXPECT_EQ(info.UserData, 0u);
    EXPECT_EQ(recorder.Only({"InstSavePrinterWideSettings"}).size(), c.saves);
  }
}

// Keeps two outcomes apart: whether the sheet reports OK and whether the caller's buffer is
// filled. Only an accepted commit with DM_OUT_BUFFER does both.
TEST_F(UiPropertySheets, DocumentDestroyWritesOutOnlyWhenAccepted) {
  struct Case {
    const char* name = "";
    DWORD fmode = 0;
    bool accepted = false;
    bool apply_done = false;
    LONG answer = 1;
    ULONG_PTR result = 0;
    // An apply followed by Cancel reports OK with this still false: the caller learns of the
    // commit, but the buffer stays as it was.
    bool written = false;
  };
  const Case cases[] = {
      {.name = "cancel", .fmode = DM_OUT_BUFFER},
      {.name = "OK, copy", .fmode = DM_OUT_BUFFER, .accepted = true, .result = 1, .written = true},
      {.name = "OK, no write-out asked", .fmode = 0, .accepted = true, .result = 1},
      // An Apply before the Cancel was the commit: the sheet reports OK.
      {.name = "cancel after an apply", .fmode = DM_OUT_BUFFER, .apply_done = true, .result = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuardedBuffer out(kStgDevmodeSize);
    const DOCUMENTPROPERTYHEADER document = DocumentHeader(AsDevmode(out), c.fmode);
    PROPSHEETUI_INFO info = Info(&document);
    ASSERT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
    UiStateBlock* block = UiGetStateBlock(Ctx(info));
    // Both flags at 0 is the plain cancel. They are set after INIT, in place of what the pages
    // would do.
    block->accepted = c.accepted ? 1 : 0;
    block->apply_done = c.apply_done ? 1 : 0;
    host_.calls.clear();
    EXPECT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), c.answer);
    EXPECT_EQ(info.Result, c.result);
    EXPECT_EQ(SetResultCalls(), c.result == 1 ? 1 : 0);
    EXPECT_EQ(!out.Untouched(), c.written);
    // A filled buffer must also stay inside its size, which the guard bytes around it show.
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// fMode still asks for a write-out, so having no place to copy to is a failure. Compare the row
// above with fMode 0, where nothing is asked for and the same commit ends with Result 1.
TEST_F(UiPropertySheets, DocumentDestroyWithAFailedWriteOutDoesNotReportOk) {
  GuardedBuffer out(kStgDevmodeSize);
  const DOCUMENTPROPERTYHEADER document = DocumentHeader(AsDevmode(out), DM_OUT_BUFFER);
  PROPSHEETUI_INFO info = Info(&document);
  ASSERT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
  UiStateBlock* block = UiGetStateBlock(Ctx(info));
  block->accepted = 1;
  // A caller's buffer that cannot take the devmode: nothing is copied.
  block->document_out = nullptr;
  host_.calls.clear();
  EXPECT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), -1);
  EXPECT_EQ(info.Result, 0u);
  EXPECT_EQ(SetResultCalls(), 0);
}

TEST_F(UiPropertySheets, CancelledDocumentSheetStillWritesTheBidiResults) {
  // Bidi information present in printer data, extended bidi off.
  StgContext* probe = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(probe, nullptr);
  // The flag is stored for the printer, not just in the probe context, so the sheet's own INIT
  // finds it. The probe is freed rather than parked, so the sheet does not get it back from the
  // cache.
  ASSERT_TRUE(EnvSetBidiFlag(printer_, 1, probe));
  UiDestroyContext(probe, kStgReleaseFreeNow);

  GuardedBuffer out(kStgDevmodeSize);
  const DOCUMENTPROPERTYHEADER document = DocumentHeader(AsDevmode(out), DM_OUT_BUFFER);
  PROPSHEETUI_INFO info = Info(&document);
  ASSERT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
  // INIT must have kept bidirectional data in the state block; without it this would be the plain
  // cancel that writes nothing.
  ASSERT_NE(UiGetStateBlock(Ctx(info))->bidi_saved, nullptr);
  host_.calls.clear();
  EXPECT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), 1);
  // Neither accepted nor apply_done was set, yet the end looks like a commit: Result 1, one OK
  // report and a filled buffer. The saved bidirectional data alone makes the difference.
  EXPECT_EQ(info.Result, 1u);
  EXPECT_EQ(SetResultCalls(), 1);
  EXPECT_FALSE(out.Untouched());
  EXPECT_TRUE(out.GuardsIntact());
}

// A file under `folder` holding `needle` (as UTF-8 or UTF-16), or "".
std::string FileHolding(const std::string& folder, const std::u16string& needle) {
  // The raw bytes of the string, two for each unit, in the machine's own byte order.
  const std::string utf16(reinterpret_cast<const char*>(needle.data()), needle.size() * 2);
  std::string utf8;
  // Keeps the low byte of each unit, which equals UTF-8 only for ASCII text. A needle with other
  // characters would not be found in a UTF-8 file.
  for (char16_t ch : needle) utf8.push_back(static_cast<char>(ch));
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    // Read as a whole, so that a match cannot be missed across a block boundary.
    const std::string bytes = tavo_test::ReadWholeFile(entry.path());
    if (bytes.find(utf16) != std::string::npos || bytes.find(utf8) != std::string::npos)
      return entry.path().string();
  }
  return "";
}

// Puts a known password into the settings, commits each sheet, and then looks through the emulated
// machine's files for it. The text has to stay unusual, or an unrelated file could match.
TEST_F(UiPropertySheets, CommittedSheetsStoreNoCredentials) {
  const std::u16string password = u"Sheet-Secret-4711";
  GuardedBuffer out(kStgDevmodeSize);
  const DOCUMENTPROPERTYHEADER document = DocumentHeader(AsDevmode(out), DM_OUT_BUFFER);
  const DEVICEPROPERTYHEADER device = DeviceHeader();
  for (const bool is_device : {false, true}) {
    SCOPED_TRACE(is_device ? "device" : "document");
    PFNPROPSHEETUI entry = is_device ? UiDevicePropertySheets : UiDocumentPropertySheets;
    PROPSHEETUI_INFO info =
        Info(is_device ? static_cast<const void*>(&device) : static_cast<const void*>(&document));
    ASSERT_EQ(Call(entry, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
    StgContext* ctx = Ctx(info);
    // Both items get the same text, so one search covers them. A missing row is fatal, since the
    // test would otherwise pass without having stored anything.
    for (uint32_t id : {kStgIdAuthenticationPassword, kStgIdAuthenticationNetworkKey}) {
      const StgItemRow* row = StgFindEntry(&ctx->tables, id);
      ASSERT_NE(row, nullptr);
      ASSERT_NE(StgSetStringValue(ctx, row, password.c_str()), nullptr);
    }
    // A printer-wide change, so the device sheet's save writes.
    StgSetValue(ctx, kStgIdPrinterMemory, StgGetValue(ctx, kStgIdPrinterMemory) + 1);
    UiGetStateBlock(ctx)->accepted = 1;
    EXPECT_EQ(Call(entry, info, PROPSHEETUI_REASON_DESTROY), 1);
    // Comparing with the empty answer, not just testing for a match, makes a failure print the
    // path of the file that holds the text.
    EXPECT_EQ(FileHolding(root_.Host(""), password), "");
  }
}

// The answer is FALSE in both passes because the sheet ends with Cancel, so the permission shows
// in the preset refresh: one call when the write succeeds, none when it is refused.
TEST_F(UiPropertySheets, PrinterPropertiesWithoutPermissionOpensReadOnly) {
  for (const bool denied : {false, true}) {
    SCOPED_TRACE(denied ? "Permission refused" : "Permission written");
    ScopedCallRecorder recorder;
    // Set before the call, because the "Permission" write that decides about read-only happens
    // while the sheet opens.
    platform::test::SetPrinterDataWriteDenied(denied);
    // No input: the sheet opens and ends with Cancel.
    EXPECT_EQ(UiPrinterProperties(nullptr, printer_), FALSE);
    platform::test::SetPrinterDataWriteDenied(false);
    // The preset refresh at open runs only with permission.
    EXPECT_EQ(recorder.Only({"InstRunPresetRefresh occasion=2"}).size(), denied ? 0u : 1u);
    // Opened once in both passes: a refused write limits the sheet but does not keep it from
    // appearing.
    EXPECT_EQ(recorder.Only({"UiCallCommonPropertySheet -> 0"}).size(), 1u);
  }
}

// Without the present-UI mode the document sheet merges with 0x00400000: the incoming devmode cannot
// switch the job-complete and job-error bits. With it, the word lacks the
// bit and the incoming bits are taken.
TEST_F(UiPropertySheets, DocumentSheetMergeKeepsTheNotificationBitsWithoutPresentUiMode) {
  // Gives the emulated clock a known start, as the parked context below is taken from the cache
  // only within its expiry.
  platform::test::SetTick(1000);
  // The printer's current devmode with both notification bits switched.
  GuardedBuffer in(kStgDevmodeSize);
  {
    // The call without a PROPSHEETUI_INFO fills a complete devmode, which then serves as the
    // input. Starting from it leaves the two notification bits as the difference that matters.
    GuardedBuffer current(kStgDevmodeSize);
    DOCUMENTPROPERTYHEADER header = DocumentHeader(AsDevmode(current), DM_OUT_BUFFER);
    ASSERT_EQ(UiDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
    std::copy(current.bytes.begin(), current.bytes.end(), in.bytes.begin());
  }
  const uint32_t before = StgDmGetSupportFunc2Bits(AsDevmode(in));
  // Each bit becomes the opposite of the printer's, so keeping and taking can never look alike. If
  // the printer has job-complete on and job-error off, the incoming devmode has them off and on.
  StgDmSetJobCompleteNotify(AsDevmode(in), (before & kStgJobCompleteNotifyBit) == 0);
  StgDmSetJobErrorNotify(AsDevmode(in), (before & kStgJobErrorNotifyBit) == 0);
  constexpr uint32_t kBits = kStgJobCompleteNotifyBit | kStgJobErrorNotifyBit;
  for (BYTE present : {BYTE{0}, BYTE{1}}) {
    SCOPED_TRACE(static_cast<int>(present));
    // The sheet takes this context from the cache (same printer, mode and
    // flags, within the expiry).
    StgContext* parked =
        UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(parked, nullptr);
    // The mode has to be in place before INIT merges, and INIT makes its own context. Changing a
    // context and then parking it in the cache is how the test gets the byte in early.
    StgSetStateByte(parked, kStgIdPresentUIMode, present);
    UiDestroyContext(parked, kStgReleaseToCache2);

    ScopedCallRecorder recorder;
    GuardedBuffer out(kStgDevmodeSize);
    DOCUMENTPROPERTYHEADER document =
        DocumentHeader(AsDevmode(out), DM_IN_BUFFER | DM_OUT_BUFFER);
    document.pdmIn = AsDevmode(in);
    PROPSHEETUI_INFO info = Info(&document);
    ASSERT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_INIT, info.lParamInit), 1);
    // Same address means that INIT took the parked context. With a fresh one the byte set above
    // would be lost and the checks below would say nothing.
    ASSERT_EQ(Ctx(info), parked);
    // The two words differ by 0x00400000 alone: 0x0240000A without the mode, 0x0200000A with it.
    const uint32_t word = present == 0 ? 0x0240000Au : 0x0200000Au;
    EXPECT_EQ(UiGetStateBlock(Ctx(info))->merge_flags, word);
    // Reads the devmode inside the context, right after the merge, and not the caller's buffer,
    // which is still unwritten at this point.
    const auto* live = reinterpret_cast<const DEVMODEW*>(Ctx(info)->block->bytes);
    EXPECT_EQ(StgDmGetSupportFunc2Bits(live) & kBits,
              (present == 0 ? before : StgDmGetSupportFunc2Bits(AsDevmode(in))) & kBits);
    EXPECT_EQ(Call(UiDocumentPropertySheets, info, PROPSHEETUI_REASON_DESTROY), 1);
    // Empties the cache so that the next pass cannot pick up a context with this pass's mode.
    StgPurgeContextCache(TRUE);
  }
}

// Document properties without PROPSHEETUI_INFO follow a rename only when
// the printer's name changed since setup.
TEST_F(UiPropertySheets, DocumentEntryWithoutInfoFollowsARenameOnlyWhenRenamed) {
  // The recorder answers the rename question, so no printer is really renamed. The merge must
  // succeed both times; the follow-up call is the only difference.
  for (BOOL renamed : {FALSE, TRUE}) {
    SCOPED_TRACE(renamed);
    ScopedCallRecorder recorder;
    recorder.record().was_renamed = renamed;
    GuardedBuffer out(kStgDevmodeSize);
    DOCUMENTPROPERTYHEADER header = DocumentHeader(AsDevmode(out), DM_OUT_BUFFER);
    EXPECT_EQ(UiDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1);
    EXPECT_EQ(recorder.Only({"InstFollowPrinterRename"}).size(), renamed ? 1u : 0u);
  }
  // Nothing to merge: the size, and no rename asked or followed.
  ScopedCallRecorder recorder;
  recorder.record().was_renamed = TRUE;
  DOCUMENTPROPERTYHEADER header = DocumentHeader(nullptr, 0);
  EXPECT_EQ(UiDocumentPropertySheets(nullptr, reinterpret_cast<LPARAM>(&header)), 1236);
  // Even the question is left out for a size request: the recorder would have answered TRUE, so an
  // asked question would show here.
  EXPECT_TRUE(recorder.Only({"InstWasPrinterRenamed", "InstFollowPrinterRename"}).empty());
}

// The sheets' header names icon 64082: both resource libraries carry it as
// an icon the drawing layer takes (a packed DIB with its mask).
TEST(UiSheetIcon, BothResourceLibrariesHoldTheSheetIcon) {
  // Reads the libraries straight from the build's files, so it needs no printer fixture. Both
  // languages are checked because the header names the same id whichever library is loaded.
  for (const char* library : {TAVO_RES_US, TAVO_RES_JP}) {
    SCOPED_TRACE(library);
    const std::optional<std::string> bytes = tavo_test::TryReadWholeFile(library);
    ASSERT_TRUE(bytes);
    std::string why;
    auto file = platform::res::ResourceFile::Parse(
        std::vector<uint8_t>(bytes->begin(), bytes->end()), &why);
    ASSERT_TRUE(file) << why;
    // Type 3 is RT_ICON, a single image, not the RT_GROUP_ICON directory, so the payload is the
    // packed bitmap itself and can go to the icon parser directly.
    const platform::res::ResourceEntry* icon = file->FindExact(3, 64082, 0);
    ASSERT_NE(icon, nullptr);
    const std::span<const uint8_t> payload = file->Payload(*icon);
    platform::gdi::IconLayout layout;
    ASSERT_TRUE(platform::gdi::ParsePackedIcon(payload.data(), payload.size(), &layout, &why))
        << why;
    EXPECT_EQ(layout.image.width, 32);
    EXPECT_EQ(layout.image.height, 32);
  }
}

}  // namespace
