// The device sheet's plug-in page: which plug-ins give a page, what they
// are told, and what is released when.
#include "ui64/setup/inst_ui_plugin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "platform/user/compstui.h"
#include "platform/user/prop_sheet.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/ui_state_flags.h"

namespace {

using ui_testing::UiPrinterTest;

// The pages the sheet took; `refuse` makes it refuse them.
struct FakeSheet {
  // Static because Add is a plain callback with no object behind it, so the list outlives a test
  // and SetUp has to empty it. The handles belong to the tests: whoever clears the list first
  // destroys the pages in it.
  static inline std::vector<LPARAM> pages;
  static inline bool refuse = false;
  static LONG_PTR CALLBACK Add(HANDLE, UINT function, LPARAM page, LPARAM) {
    // Zero is the sheet's answer for a failure. A call with any other function code gets it too,
    // so a page offered in another way would show up as refused.
    if (function != CPSFUNC_ADD_HPROPSHEETPAGE || refuse) return 0;
    pages.push_back(page);
    return 1;
  }
};

// A page needs three things, and a helper sets up each: the library in the driver folder
// (Install), its entry in the plug-in INI (Register) and its id in the printer data (Assign). The
// state block points at FakeSheet, so the tests see what would reach a real property sheet.
class InstUiPlugin : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // The sheet callback, the sheet handle and the loaded plug-in are kept in this block, so it
    // has to exist before the lines below can fill it.
    block_ = UiEnsureStateBlock(ctx_);
    ASSERT_NE(block_, nullptr);
    block_->sheet_callback = reinterpret_cast<void*>(&FakeSheet::Add);
    // Only a recognisable value: FakeSheet::Add ignores its handle argument and does not use it.
    block_->sheet_handle = reinterpret_cast<HANDLE>(0x5e);
    FakeSheet::pages.clear();
    FakeSheet::refuse = false;
    // The driver name decides whether a model entry is found. With this name a page is given; the
    // table below shows that "Another Driver" gets none.
    WStrCopy(ctx_->ws->driver_name, kStgNameChars, u"TAVO Office 6506 KX");
    const std::u16string dir = EnvGetDriverDirectory(ctx_);
    // The driver directory is a Windows path; the host's file functions need the mapped one.
    driver_dir_ = *platform::MapPath(dir);
    std::filesystem::create_directories(driver_dir_);
  }
  void TearDown() override {
    for (const LPARAM page : FakeSheet::pages)
      DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(page));
    FakeSheet::pages.clear();
    // TearDown also runs when an assertion in SetUp has failed, so the context may be null here.
    // The plug-in is released first, because its module and handle are recorded in the block that
    // was obtained from this context.
    if (ctx_ != nullptr) {
      InstReleaseUiPlugin(ctx_);
      UiDestroyContext(ctx_, kStgReleaseFreeNow);
    }
    UiPrinterTest::TearDown();
  }

  // The plug-in `source` as `name` in the driver folder with its page's
  // resources beside it (a new name per build: a loaded file stays mapped).
  void Install(const std::string& source, const std::string& name) {
    // copy_file throws when the target exists, so a name can be installed only once per driver
    // folder.
    std::filesystem::copy_file(source, driver_dir_ / name);
    // "NERIM4.DLL" gets "NERIM4.RES": the resources share the library's base name.
    const std::string res = name.substr(0, name.rfind('.')) + ".RES";
    std::filesystem::copy_file(kResources, driver_dir_ / res);
  }
  void Register(const std::string& install_path) {
    // Truncated on each call, so one registration replaces the last. The [NerimUI] list gives the
    // id, and the section named after the id gives the library's file name, here without a folder.
    std::ofstream(driver_dir_ / kEnvPluginIniName, std::ios::trunc)
        << "[NerimUI]\nCount=1\nPluginID0=" << kEnvNerimUiPluginId << "\n[" << kEnvNerimUiPluginId
        << "]\nInstallPath=" << install_path << "\n";
  }
  void Assign(bool on) {
    // Printer data outlasts a table case, so the old values go first; otherwise an unassigned case
    // would still see the assignment of the case before it.
    DeletePrinterDataW(printer_, u"PluginIDCount");
    DeletePrinterDataW(printer_, u"PluginID0");
    if (!on) return;
    const DWORD count = 1;
    ASSERT_EQ(SetPrinterDataW(printer_, u"PluginIDCount", REG_DWORD,
                              reinterpret_cast<const BYTE*>(&count), sizeof(count)),
              ERROR_SUCCESS);
    const std::u16string id = Utf8ToUtf16(kEnvNerimUiPluginId);
    // The size is in bytes and includes the terminator: two bytes for each UTF-16 unit, plus two.
    ASSERT_EQ(
        SetPrinterDataW(printer_, u"PluginID0", REG_SZ, reinterpret_cast<const BYTE*>(id.c_str()),
                        static_cast<DWORD>((id.size() + 1) * 2)),
        ERROR_SUCCESS);
  }
  std::string Log() { return tavo_test::ReadWholeFile(driver_dir_ / "nerimui.log"); }
  void ClearLog() { std::filesystem::remove(driver_dir_ / "nerimui.log"); }
  std::string Debug() { return root_.ReadHostFile("debug.log"); }

  static constexpr const char* kResources = TAVO_HOST_NERIMUI_RES;
  StgContext* ctx_ = nullptr;
  UiStateBlock* block_ = nullptr;
  std::filesystem::path driver_dir_;
};

// The cases stop at successive points on the way to a page, from a missing assignment to a refusal
// by the sheet. The later the stop, the more has to be undone: a null handle needs only dispose, a
// failed page needs destroy and then dispose.
TEST_F(InstUiPlugin, PageOnlyFromAPluginThatGivesOne) {
  struct Case {
    const char* name = "";
    const char* build = nullptr;  // null: nothing installed
    bool registered = true;
    bool assigned = true;
    const char16_t* driver = u"TAVO Office 6506 KX";
    bool sheet_refuses = false;
    BOOL added = FALSE;
    const char* log = "";    // the plug-in's calls, in order
    const char* debug = "";  // the debug line that says why
  };
  const Case cases[] = {
      {.name = "not assigned", .build = TAVO_HOST_NERIMUI, .assigned = false},
      {.name = "assigned, not registered",
       .build = TAVO_HOST_NERIMUI,
       .registered = false,
       .debug = "not registered"},
      {.name = "library missing", .debug = "cannot be loaded"},
      {.name = "no model entry for the driver",
       .build = TAVO_HOST_NERIMUI,
       .driver = u"Another Driver",
       .debug = "no model entry"},
      {.name = "export missing",
       .build = TAVO_HOST_NERIMUI_NO_DISPOSE,
       .debug = "lacks TBUIDisposeInterface"},
      {.name = "interface refused",
       .build = TAVO_HOST_NERIMUI_REFUSE,
       .log = "get-interface\n",
       .debug = "refuses interface 256"},
      {.name = "null handle: released at once",
       .build = TAVO_HOST_NERIMUI_NULL_HANDLE,
       .log = "get-interface\ncreate\ndispose\n",
       .debug = "gives no handle"},
      {.name = "page failing",
       .build = TAVO_HOST_NERIMUI_FAIL_PAGE,
       .log = "get-interface\ncreate\nrecord\ndestroy\ndispose\n",
       .debug = "fails its page (code 5)"},
      {.name = "sheet refusing the page",
       .build = TAVO_HOST_NERIMUI,
       .sheet_refuses = true,
       .log = "get-interface\ncreate\nrecord\ndestroy\ndispose\n",
       .debug = "sheet refuses"},
      {.name = "page added",
       .build = TAVO_HOST_NERIMUI,
       .added = TRUE,
       .log = "get-interface\ncreate\nrecord\n"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number goes up even when nothing is copied. The third case therefore registers
    // NERIM2.DLL, which does not exist, and that makes it the missing library.
    const std::string file = "NERIM" + std::to_string(n++) + ".DLL";
    if (c.build != nullptr) Install(c.build, file);
    // Without this the unregistered case would find the INI of the case before it.
    std::filesystem::remove(driver_dir_ / kEnvPluginIniName);
    if (c.registered) Register(file);
    Assign(c.assigned);
    WStrCopy(ctx_->ws->driver_name, kStgNameChars, c.driver);
    FakeSheet::refuse = c.sheet_refuses;
    ClearLog();
    // The debug log grows over the cases; its length now marks where this case's text starts.
    const size_t debug_before = Debug().size();

    EXPECT_EQ(InstAddUiPluginPage(ctx_), c.added);
    EXPECT_EQ(FakeSheet::pages.size(), c.added ? 1u : 0u);
    // The first word of each line: the record has a test of its own.
    std::istringstream lines(Log());
    std::string calls;
    // "record size 40 ..." becomes "record". A line without a space is kept whole, since find then
    // returns npos.
    for (std::string line; std::getline(lines, line);)
      calls += line.substr(0, line.find(' ')) + "\n";
    EXPECT_EQ(calls, c.log);
    const std::string debug = Debug().substr(debug_before);
    if (c.debug[0] == 0) {
      // A plug-in that is not assigned is no error, so that case has to be as silent as the page
      // that is added.
      EXPECT_EQ(debug, "");
    } else {
      EXPECT_NE(debug.find(c.debug), std::string::npos) << debug;
      // One reason, one line: a failure must not be reported again further up.
      EXPECT_EQ(std::count(debug.begin(), debug.end(), '\n'), 1) << debug;
    }
    // A failed plug-in is never left loaded.
    const std::u16string path = std::u16string(EnvGetDriverDirectory(ctx_)) + Utf8ToUtf16(file);
    EXPECT_EQ(GetModuleHandleW(path.c_str()) != nullptr, c.added == TRUE);
    EXPECT_EQ(block_->plugin.module != nullptr, c.added == TRUE);
    // Also called after failed cases, where nothing is loaded. After the added page it unloads the
    // library, so the next case starts with an empty plug-in record.
    InstReleaseUiPlugin(ctx_);
    for (const LPARAM page : FakeSheet::pages)
      DestroyPropertySheetPage(reinterpret_cast<HPROPSHEETPAGE>(page));
    // Emptied after the handles are destroyed, or TearDown would destroy them a second time.
    FakeSheet::pages.clear();
  }
}

// The release has a fixed order: the handle is destroyed while its interface is still there, then
// the interface is disposed of, then the library is unloaded.
TEST_F(InstUiPlugin, ReleaseDestroysDisposesFreesOnce) {
  Install(TAVO_HOST_NERIMUI, "NERIMUI.DLL");
  Register("NERIMUI.DLL");
  Assign(true);
  ASSERT_TRUE(InstAddUiPluginPage(ctx_));
  const std::u16string path = std::u16string(EnvGetDriverDirectory(ctx_)) + u"NERIMUI.DLL";
  ASSERT_NE(GetModuleHandleW(path.c_str()), nullptr);
  // Drops the calls made while the page was added, so the log holds only those of the release.
  ClearLog();
  InstReleaseUiPlugin(ctx_);
  EXPECT_EQ(Log(), "destroy\ndispose\n");
  EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
  // The cleared fields are what a later release can go by to see that nothing is left.
  EXPECT_EQ(block_->plugin.module, nullptr);
  EXPECT_EQ(block_->plugin.api, nullptr);
  EXPECT_EQ(block_->plugin.handle, nullptr);
  // A second release finds nothing to do (and the plug-in, unloaded, is
  // not called).
  InstReleaseUiPlugin(ctx_);
  EXPECT_EQ(Log(), "destroy\ndispose\n");
}

TEST_F(InstUiPlugin, RecordOfAColourModelWithAuthentication) {
  StgSetValue(ctx_, kStgIdMachineTypeColor, 1);
  StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, 1);
  // The flag works the other way round from the record: 0 here gives may_change 1, and the 1 set
  // further down gives 0.
  StgSetStateFlag711(ctx_, 0);
  const EnvUiPluginRecord record = InstBuildUiPluginRecord(ctx_);
  // size 40, padding, the name pointer, may change 1, colour 1, auth 1,
  // the model entry's zeros, 17, 1, padding (little-endian).
  const uint8_t expected_head[8] = {40, 0, 0, 0, 0, 0, 0, 0};
  // Starts at offset 16 of the record. The 17 at index 18 is therefore at offset 34, and the last
  // 1 at offset 36.
  const uint8_t expected_tail[24] = {1, 0, 0, 0, 1, 0, 0,  0, 1, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 17, 0, 1, 0, 0, 0};
  uint8_t bytes[sizeof(record)];
  std::memcpy(bytes, &record, sizeof(record));
  // Bytes 8 to 15 hold the name pointer, which differs from run to run, so they are left out: 8
  // bytes of head, 8 of pointer and 24 of tail make up the 40.
  EXPECT_EQ(std::memcmp(bytes, expected_head, 8), 0);
  EXPECT_EQ(std::memcmp(bytes + 16, expected_tail, 24), 0);
  // Compares addresses, not text: the record borrows the name from the context and is valid only
  // as long as the context is.
  EXPECT_EQ(record.printer_name, ctx_->ws->printer_name);
  EXPECT_EQ(Utf16ToUtf8(record.printer_name), "Office");

  // What the plug-in reads of it, through the stand-in's log; then a sheet
  // without permission to change and a monochrome model.
  Install(TAVO_HOST_NERIMUI, "NERIMUI.DLL");
  Register("NERIMUI.DLL");
  Assign(true);
  ClearLog();
  ASSERT_TRUE(InstAddUiPluginPage(ctx_));
  EXPECT_NE(Log().find("get-interface 256\n"), std::string::npos);
  EXPECT_NE(Log().find("record size 40 printer Office may-change 1 colour 1 auth 1 models 0 0 0\n"),
            std::string::npos)
      << Log();
  StgSetValue(ctx_, kStgIdMachineTypeColor, 0);
  StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, 0);
  StgSetStateFlag711(ctx_, 1);
  // Built directly, without adding a second page. The record is made afresh from the settings on
  // each call, so the three changes above show at once.
  const EnvUiPluginRecord other = InstBuildUiPluginRecord(ctx_);
  EXPECT_EQ(other.may_change, 0u);
  EXPECT_EQ(other.colour_model, 0u);
  EXPECT_EQ(other.auth_mode, 0u);
}

}  // namespace
