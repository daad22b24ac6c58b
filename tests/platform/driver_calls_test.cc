// The spooler's calls into a driver's configuration module, seen through
// the recording module: which exports it calls, in which order, and who the
// module finds itself to be on entry, after reverting and on return.
#include "platform/spool/driver_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "platform/system/security.h"
#include "platform/system/sysinfo.h"
#include "tests/support/test_root.h"

namespace {

constexpr char16_t kRecording[] = u"Recording Driver";
constexpr char16_t kNoEvents[] = u"Recording Driver Without Events";
constexpr char16_t kOther[] = u"Other Driver";
// The same folder as kDriverDirWin, written as a path below the test root. The two must change
// together, because Setting writes through the Windows path while files are copied and read
// through this one.
constexpr char kDriverDir[] = "c/Windows/System32/spool/drivers/x64/3";
constexpr char kRecordLog[] = "c/Windows/System32/spool/drivers/x64/3/recordui.log";
constexpr char16_t kDriverDirWin[] = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";

// The printing structures take writable strings. The cast only drops const from literals, so
// nothing may write through the result.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

// The newline that ends the text gives no extra empty entry, and empty text gives an empty list,
// which is what cases expecting no log compare with.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// Builds a devmode with `extra` private bytes behind the public part. DEVMODEW takes 220 bytes, so
// 16 extra bytes give 236 and 1016 give 1236, the size the recording module reports for its own.
// The driver version stays 0, which lets a test see whether a driver has rewritten the devmode.
std::vector<uint8_t> MakeDevmode(WORD extra) {
  DEVMODEW dm{};
  dm.dmSpecVersion = DM_SPECVERSION;
  dm.dmSize = sizeof(DEVMODEW);
  dm.dmDriverExtra = extra;
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = 2;
  std::vector<uint8_t> out(sizeof dm + extra, 0x5A);
  std::memcpy(out.data(), &dm, sizeof dm);
  return out;
}

class DriverCalls : public ::testing::Test {
 protected:
  // Prepares a whole machine: caller, module files, then the three drivers. Installing drivers
  // needs an administrator, so the identity comes first. The observer is set last, so `calls_`
  // holds nothing from the installs. EachOperationMakesItsCallsAsTheCaller also runs this by hand,
  // once for each case.
  void SetUp() override {
    platform::test::OverrideFact("UserName", u"alice");
    platform::test::OverrideFact("IsAdmin", u"1");
    std::filesystem::create_directories(root_->Host(kDriverDir));
    CopyModule(TAVO_HOST_RECORDUI, "RECORDUI.DLL");
    CopyModule(TAVO_HOST_RECORDUI_NOEVENT, "RECORDNE.DLL");
    root_->WriteHostFile(std::string(kDriverDir) + "/RECORD.DSC", "data\n");
    ASSERT_TRUE(Install(kRecording, u"RECORDUI.DLL"));
    ASSERT_TRUE(Install(kNoEvents, u"RECORDNE.DLL"));
    // The install succeeds although no such module was copied. The gap shows only when a call is
    // due, as a skip with error 126.
    ASSERT_TRUE(Install(kOther, u"NOTHERE.DLL"));
    platform::test::OverrideFact("SpoolerCallsDriver", u"1");
    platform::SetDriverCallObserver(
        [this](const platform::DriverCall& c) { calls_.push_back(platform::FormatDriverCall(c)); });
  }
  // The observer captures this fixture and must be gone before the fixture is. The caller override
  // is also kept outside the fixture, so it is cleared here for the next test. Running this twice
  // does no harm, which the case loop relies on.
  void TearDown() override {
    platform::SetDriverCallObserver(nullptr);
    platform::SetCallerOverride(std::nullopt, std::nullopt);
  }

  void CopyModule(const char* from, const std::string& name) {
    std::filesystem::copy_file(from, root_->Host(std::string(kDriverDir) + "/" + name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // Names one module as both driver and configuration file. Bare file names are enough because
  // SetUp has already put the files in the driver folder.
  static BOOL Install(const char16_t* name, const char16_t* module) {
    DRIVER_INFO_3W d{};
    d.cVersion = 3;
    d.pName = Mut(name);
    d.pDriverPath = Mut(module);
    d.pDataFile = Mut(u"RECORD.DSC");
    d.pConfigFile = Mut(module);
    return AddPrinterDriverW(nullptr, 3, reinterpret_cast<LPBYTE>(&d));
  }
  // Steers the recording module through an ini file beside it. The full path matters: a bare name
  // would be looked for in the Windows directory. The file belongs to the current machine, so a
  // setting has to be written after `root_` is replaced.
  static void Setting(const char16_t* key, const char16_t* value) {
    const std::u16string ini = std::u16string(kDriverDirWin) + u"\\recordui.ini";
    ASSERT_TRUE(WritePrivateProfileStringW(u"recordui", key, value, ini.c_str()));
  }
  // Adds a printer (quietly unless asked) and closes it; true when added.
  static bool AddPrinter(const char16_t* name, const char16_t* driver,
                         std::vector<uint8_t>* devmode = nullptr, const char16_t* share = nullptr) {
    PRINTER_INFO_2W p{};
    p.pPrinterName = Mut(name);
    p.pDriverName = Mut(driver);
    p.pPortName = Mut(u"FILE:");
    if (share != nullptr) {
      p.pShareName = Mut(share);
      p.Attributes = PRINTER_ATTRIBUTE_SHARED;
    }
    // Without this the devmode pointer stays null, and that makes the spooler ask the driver for a
    // default one.
    if (devmode != nullptr) p.pDevMode = reinterpret_cast<DEVMODEW*>(devmode->data());
    HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&p));
    // Returns at once, so the error is still there for callers that read GetLastError.
    if (h == nullptr) return false;
    ClosePrinter(h);
    return true;
  }
  static bool Exists(const char16_t* name) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(Mut(name), &h, nullptr)) return false;
    ClosePrinter(h);
    return true;
  }
  // The stored devmode's size, 0 when there is none.
  static LONG StoredDevmode(const char16_t* name, std::vector<uint8_t>* out = nullptr) {
    HANDLE h = nullptr;
    // A printer that cannot be opened gives -1, so it is not mistaken for one that has no devmode.
    if (!OpenPrinterW(Mut(name), &h, nullptr)) return -1;
    // Mode 0 asks only for the size. The second call then fills a buffer of exactly that size.
    LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
    if (size > 0 && out != nullptr) {
      out->assign(static_cast<size_t>(size), 0);
      DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(out->data()), nullptr,
                          DM_OUT_BUFFER);
    }
    ClosePrinter(h);
    return size < 0 ? 0 : size;
  }
  std::vector<std::string> Log() const {
    return SplitLines(root_->ReadHostFile(kRecordLog));
  }
  std::string DebugLog() const { return root_->ReadHostFile("debug.log"); }
  // Drops both records, the spooler's side in `calls_` and the module's own log, so that later
  // checks see only what follows. Removing a log that was never written is not an error.
  void Forget() {
    calls_.clear();
    std::filesystem::remove(root_->Host(kRecordLog));
  }

  // Optional so that a test can replace the machine midway with emplace. It is built in place
  // because SetUp uses it at once.
  std::optional<tavo_test::TestRoot> root_{std::in_place};
  std::vector<std::string> calls_;
};

// At namespace scope so that the case lambdas can use it without a capture. It is 220 + 16 = 236
// bytes, a size unlike the module's 1236, so a stored devmode shows where it came from.
std::vector<uint8_t> g_devmode = MakeDevmode(16);

TEST_F(DriverCalls, EachOperationMakesItsCallsAsTheCaller) {
  // The usual identity trail: the module is entered as the caller, becomes SYSTEM after reverting
  // and is the caller again when it returns.
  const std::string as_caller = " entry=alice reverted=SYSTEM left=alice";
  // One operation with what both sides should record: `calls` as the spooler reports them, `log`
  // as the module writes them. The cases use designated initializers, so fields must be named in
  // the order declared here.
  struct Case {
    const char* name;
    std::vector<std::pair<const char16_t*, const char16_t*>> settings{};
    bool calls_driver = true;
    // Done quietly first: a shared printer "Office" of the recording driver.
    bool office_first = false;
    bool connection_first = false;
    std::function<bool()> op;
    std::vector<std::string> calls;
    std::vector<std::string> log;
    std::function<void()> after{};
  };
  // A default devmode takes two calls: a probe that answers 0 and gives the size, then one that
  // fills the buffer and answers 1. Three sizes must agree before it is stored: the probe's, the
  // answer's and the devmode's own. AnswerSize 1200 breaks the second against a probe of 1236;
  // with DevmodeExtra 1000 both calls say 1236 and the devmode itself disagrees. In either case
  // INITIALIZE still follows and the printer is kept without a devmode. A FALSE from
  // DrvPrinterEvent does not undo the operation either.
  const Case cases[] = {
      {.name = "add without a devmode: default devmode, then INITIALIZE",
       .op = [] { return AddPrinter(u"Office", kRecording); },
       .calls = {"call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236",
                 "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1236",
                 "call DrvPrinterEvent INITIALIZE result 1"},
       .log = {"DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office'" + as_caller + " result=0",
               "DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office'" + as_caller + " result=1",
               "DrvPrinterEvent INITIALIZE NO_UI" + as_caller + " result=1"},
       .after = [] { EXPECT_EQ(StoredDevmode(u"Office"), 1236); }},
      {.name = "add with a devmode: INITIALIZE only, the devmode kept",
       .op = [] { return AddPrinter(u"Office", kRecording, &g_devmode); },
       .calls = {"call DrvPrinterEvent INITIALIZE result 1"},
       .log = {"DrvPrinterEvent INITIALIZE NO_UI" + as_caller + " result=1"},
       .after = [] { EXPECT_EQ(StoredDevmode(u"Office"), static_cast<LONG>(g_devmode.size())); }},
      {.name = "INITIALIZE answered FALSE keeps the printer",
       .settings = {{u"Result.DrvPrinterEvent.INITIALIZE", u"0"}},
       .op = [] { return AddPrinter(u"Office", kRecording, &g_devmode); },
       .calls = {"call DrvPrinterEvent INITIALIZE result 0"},
       .log = {"DrvPrinterEvent INITIALIZE NO_UI" + as_caller + " result=0"},
       .after = [] { EXPECT_TRUE(Exists(u"Office")); }},
      {.name = "connect",
       .office_first = true,
       .op = [] { return AddPrinterConnectionW(u"\\\\srv\\OfficeShare") != FALSE; },
       .calls = {"call DrvPrinterEvent ADD_CONNECTION result 1"},
       .log = {"DrvPrinterEvent ADD_CONNECTION" + as_caller + " result=1"}},
      {.name = "connect answered FALSE keeps the connection",
       .settings = {{u"Result.DrvPrinterEvent.ADD_CONNECTION", u"0"}},
       .office_first = true,
       .op = [] { return AddPrinterConnectionW(u"\\\\srv\\OfficeShare") != FALSE; },
       .calls = {"call DrvPrinterEvent ADD_CONNECTION result 0"},
       .log = {"DrvPrinterEvent ADD_CONNECTION" + as_caller + " result=0"},
       .after = [] { EXPECT_TRUE(Exists(u"\\\\srv\\OfficeShare")); }},
      {.name = "disconnect tells the driver before the connection goes",
       .office_first = true,
       .connection_first = true,
       .op = [] { return DeletePrinterConnectionW(u"\\\\srv\\OfficeShare") != FALSE; },
       .calls = {"call DrvPrinterEvent DELETE_CONNECTION result 1"},
       .log = {"DrvPrinterEvent DELETE_CONNECTION" + as_caller + " result=1"},
       .after = [] { EXPECT_FALSE(Exists(u"\\\\srv\\OfficeShare")); }},
      {.name = "remove tells the driver before the printer goes",
       .office_first = true,
       .op =
           [] {
             HANDLE h = nullptr;
             if (!OpenPrinterW(Mut(u"Office"), &h, nullptr)) return false;
             // Deleting does not close the handle, so it is closed separately, after the result
             // has been saved.
             BOOL ok = DeletePrinter(h);
             ClosePrinter(h);
             return ok != FALSE;
           },
       .calls = {"call DrvPrinterEvent DELETE result 1"},
       .log = {"DrvPrinterEvent DELETE" + as_caller + " result=1"},
       .after = [] { EXPECT_FALSE(Exists(u"Office")); }},
      {.name = "rename calls nothing",
       .office_first = true,
       .op =
           [] {
             HANDLE h = nullptr;
             if (!OpenPrinterW(Mut(u"Office"), &h, nullptr)) return false;
             PRINTER_INFO_2W p{};
             // Only the name is filled in; the other fields stay null. The new name is what makes
             // this a rename.
             p.pPrinterName = Mut(u"Office 2");
             BOOL ok = SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 0);
             ClosePrinter(h);
             return ok != FALSE;
           },
       .calls = {},
       .log = {},
       .after = [] { EXPECT_TRUE(Exists(u"Office 2")); }},
      {.name = "SpoolerCallsDriver 0 calls nothing",
       .calls_driver = false,
       .op = [] { return AddPrinter(u"Office", kRecording); },
       .calls = {},
       .log = {},
       .after = [] { EXPECT_EQ(StoredDevmode(u"Office"), 0); }},
      {.name = "a module without DrvPrinterEvent is skipped there",
       .op = [] { return AddPrinter(u"Quiet", kNoEvents); },
       .calls = {"call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236",
                 "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1236",
                 "skip DrvPrinterEvent not exported"},
       .log = {"DrvConvertDevMode CDM_DRIVER_DEFAULT 'Quiet'" + as_caller + " result=0",
               "DrvConvertDevMode CDM_DRIVER_DEFAULT 'Quiet'" + as_caller + " result=1"}},
      {.name = "a module that cannot be loaded is skipped",
       .op = [] { return AddPrinter(u"Lost", kOther, &g_devmode); },
       .calls = {"skip DrvPrinterEvent not loaded (error 126)"},
       .log = {}},
      {.name = "a devmode whose sizes disagree is not stored",
       .settings = {{u"AnswerSize", u"1200"}},
       .op = [] { return AddPrinter(u"Office", kRecording); },
       .calls = {"call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236",
                 "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1200",
                 "call DrvPrinterEvent INITIALIZE result 1"},
       .log = {"DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office'" + as_caller + " result=0",
               "DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office'" + as_caller + " result=1",
               "DrvPrinterEvent INITIALIZE NO_UI" + as_caller + " result=1"},
       .after = [] { EXPECT_EQ(StoredDevmode(u"Office"), 0); }},
      {.name = "a devmode whose own size disagrees is not stored",
       .settings = {{u"DevmodeExtra", u"1000"}},
       .op = [] { return AddPrinter(u"Office", kRecording); },
       .calls = {"call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236",
                 "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1236",
                 "call DrvPrinterEvent INITIALIZE result 1"},
       .log = {"DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office'" + as_caller + " result=0",
               "DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office'" + as_caller + " result=1",
               "DrvPrinterEvent INITIALIZE NO_UI" + as_caller + " result=1"},
       .after = [] { EXPECT_EQ(StoredDevmode(u"Office"), 0); }},
      {.name = "a module that does not revert stays the caller",
       .settings = {{u"Revert", u"0"}},
       .op = [] { return AddPrinter(u"Office", kRecording, &g_devmode); },
       .calls = {"call DrvPrinterEvent INITIALIZE result 1"},
       .log = {"DrvPrinterEvent INITIALIZE NO_UI entry=alice reverted=alice left=alice result=1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old machine goes with its files, drivers and settings, so SetUp has to run again before
    // anything is installed or set. The first case repeats the SetUp that gtest has already made.
    root_.emplace();  // each case on a machine of its own
    SetUp();
    for (const auto& [key, value] : c.settings) Setting(key, value);
    platform::test::OverrideFact("SpoolerCallsDriver", c.calls_driver ? u"1" : u"0");
    if (c.office_first) {
      // The preparation runs with driver calls off, so the operation under test is the only one
      // that reaches the module. The case's own choice is put back afterwards.
      platform::test::OverrideFact("SpoolerCallsDriver", u"0");
      ASSERT_TRUE(AddPrinter(u"Office", kRecording, &g_devmode, u"OfficeShare"));
      if (c.connection_first) {
        ASSERT_TRUE(AddPrinterConnectionW(u"\\\\srv\\OfficeShare"));
      }
      platform::test::OverrideFact("SpoolerCallsDriver", c.calls_driver ? u"1" : u"0");
    }
    // Must come after the preparation and right before the operation, or the exact comparisons
    // below would include earlier calls.
    Forget();
    EXPECT_TRUE(c.op()) << GetLastError();
    EXPECT_EQ(calls_, c.calls);
    EXPECT_EQ(Log(), c.log);
    if (c.after) c.after();
    // Every call leaves the thread as the caller.
    WCHAR user[64];
    // GetUserNameW overwrites the count with the length it wrote, so it is set afresh for each
    // case.
    DWORD cch = 64;
    ASSERT_TRUE(GetUserNameW(user, &cch));
    EXPECT_EQ(std::u16string(user), u"alice");
    // Clears the observer and the caller before the next case builds its machine. gtest calls this
    // once more after the last case.
    TearDown();
  }
}

TEST_F(DriverCalls, SizesThatDisagreeAreNamedInTheDebugLog) {
  // Only the filling call's answer changes. The probe and the devmode's own size both stay 1236,
  // and the message must name all three so that the odd one can be told.
  Setting(u"AnswerSize", u"1200");
  ASSERT_TRUE(AddPrinter(u"Office", kRecording));
  const std::string debug = DebugLog();
  EXPECT_NE(debug.find("DrvConvertDevMode CDM_DRIVER_DEFAULT for 'Office': sizes disagree (probe "
                       "1236, answer 1200, devmode 1236); nothing is kept"),
            std::string::npos)
      << debug;
}

TEST_F(DriverCalls, AModuleThatForgetsToImpersonateIsPutBack) {
  // A setting of the recording module, not the fixture's Forget. The module reverts and returns
  // without impersonating the caller again, hence `left=SYSTEM` in its log.
  Setting(u"Forget", u"1");
  ASSERT_TRUE(AddPrinter(u"Office", kRecording, &g_devmode));
  EXPECT_EQ(Log(), std::vector<std::string>{"DrvPrinterEvent INITIALIZE NO_UI entry=alice "
                                            "reverted=SYSTEM left=SYSTEM result=1"});
  WCHAR user[64];
  DWORD cch = 64;
  ASSERT_TRUE(GetUserNameW(user, &cch));
  EXPECT_EQ(std::u16string(user), u"alice");
  // The spooler has restored the caller after the call: both the user name and the thread's
  // reverted state must be back, and the debug log must mention it.
  EXPECT_FALSE(platform::ThreadReverted());
  EXPECT_NE(DebugLog().find("DrvPrinterEvent left the thread as the spooler's account"),
            std::string::npos);
}

TEST_F(DriverCalls, RevertOutsideACallGivesNothing) {
  SetLastError(0);
  // Reverting has a meaning only while a spooler call is under way. Outside one there is no token
  // to hand out, and the thread stays as it was.
  EXPECT_EQ(RevertToPrinterSelf(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NO_TOKEN);
  EXPECT_FALSE(platform::ThreadReverted());
  // A token that is not the spooler's is refused.
  HANDLE process = nullptr;
  // A real, open process token, so the refusal below is about which token it is and not about a
  // dead handle.
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &process));
  EXPECT_FALSE(ImpersonatePrinterClient(process));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(process);
  // Inside a call the revert is SYSTEM, an administrator, and the token
  // brings the caller back.
  platform::SetCallerOverride(u"bob", false);
  {
    // Marks the thread as inside a spooler call until the block ends. The override is set before
    // it, so the caller to come back to is bob, who is not an administrator.
    platform::ClientCallScope scope;
    HANDLE token = RevertToPrinterSelf();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(platform::ThreadIdentity().user, u"SYSTEM");
    EXPECT_TRUE(platform::ThreadIdentity().admin);
    // A second revert gives null and leaves the first token valid; the next line still uses it to
    // bring bob back.
    EXPECT_EQ(RevertToPrinterSelf(), nullptr);  // already reverted
    EXPECT_TRUE(ImpersonatePrinterClient(token));
    EXPECT_EQ(platform::ThreadIdentity().user, u"bob");
    EXPECT_FALSE(platform::ThreadIdentity().admin);
  }
}

TEST_F(DriverCalls, UpgradeKeepsOldFilesAndCallsEveryPrinterOfTheDriver) {
  // With driver calls off, Alpha is stored without a devmode while Beta and Gamma keep the one
  // passed in. That difference decides which calls the upgrade makes for each of them.
  platform::test::OverrideFact("SpoolerCallsDriver", u"0");
  ASSERT_TRUE(AddPrinter(u"Alpha", kRecording));
  std::vector<uint8_t> dm = MakeDevmode(1016);
  ASSERT_TRUE(AddPrinter(u"Beta", kRecording, &dm));
  // Gamma belongs to another driver, so the upgrade must not call anything for it, devmode or not.
  ASSERT_TRUE(AddPrinter(u"Gamma", kNoEvents, &dm));
  platform::test::OverrideFact("SpoolerCallsDriver", u"1");
  // The new package, staged outside the driver folder.
  std::filesystem::create_directories(root_->Host("c/pkg"));
  std::filesystem::copy_file(TAVO_HOST_RECORDUI, root_->Host("c/pkg/RECORDUI.DLL"));
  root_->WriteHostFile("c/pkg/RECORD.DSC", "new data\n");
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = Mut(kRecording);
  // Full paths name the package's files, unlike the bare names in Install, and the copy into the
  // driver folder is part of what is tested.
  d.pDriverPath = Mut(u"C:\\pkg\\RECORDUI.DLL");
  d.pDataFile = Mut(u"C:\\pkg\\RECORD.DSC");
  d.pConfigFile = Mut(u"C:\\pkg\\RECORDUI.DLL");
  const std::string old1 = std::string(kDriverDir) + "/Old/1";
  // Two rounds show that each upgrade gets a numbered folder of its own, Old\1 and then Old\2,
  // with the replaced files in it.
  for (int n : {1, 2}) {
    SCOPED_TRACE(n);
    Forget();
    ASSERT_TRUE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&d), APD_COPY_NEW_FILES))
        << GetLastError();
    // Six calls: one for the driver, one for Alpha, and four for Beta. Only Beta has a devmode to
    // convert, and the conversion is preceded by the probe and the fill of a default one.
    EXPECT_EQ(calls_, (std::vector<std::string>{
                          "call DrvDriverEvent INITIALIZE result 1",
                          "call DrvUpgradePrinter 'Alpha' result 1",
                          "call DrvUpgradePrinter 'Beta' result 1",
                          "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 0 size 1236",
                          "call DrvConvertDevMode CDM_DRIVER_DEFAULT result 1 size 1236",
                          "call DrvConvertDevMode CDM_CONVERT result 1 size 1236",
                      }));
    const std::string old =
        "'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\Old\\" + std::to_string(n) + "'";
    const std::vector<std::string> log = Log();
    // An assert, because the lines below index the log up to entry 5.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0],
              "DrvDriverEvent INITIALIZE 'Recording Driver' entry=alice reverted=SYSTEM "
              "left=alice result=1");
    EXPECT_EQ(log[1], "DrvUpgradePrinter 'Alpha' old " + old +
                          " entry=alice reverted=SYSTEM left=alice result=1");
    EXPECT_EQ(log[5],
              "DrvConvertDevMode CDM_CONVERT 'Beta' entry=alice reverted=SYSTEM "
              "left=alice result=1");
    EXPECT_TRUE(
        root_->HostExists(std::string(kDriverDir) + "/Old/" + std::to_string(n) + "/RECORDUI.DLL"));
  }
  // The first upgrade kept the first data file; the driver folder has the
  // new one.
  EXPECT_EQ(root_->ReadHostFile(old1 + "/RECORD.DSC"), "data\n");
  EXPECT_EQ(root_->ReadHostFile(std::string(kDriverDir) + "/RECORD.DSC"), "new data\n");
  // Beta's devmode went through the driver; Alpha still has none.
  std::vector<uint8_t> stored;
  ASSERT_EQ(StoredDevmode(u"Beta", &stored), 1236);
  // MakeDevmode left the version at 0, so this value can only have come through the driver. The
  // orientation of 2 was in the devmode passed in and has to survive the conversion.
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(stored.data())->dmDriverVersion, 0x0105);
  EXPECT_EQ(reinterpret_cast<DEVMODEW*>(stored.data())->dmOrientation, 2);
  EXPECT_EQ(StoredDevmode(u"Alpha"), 0);
}

TEST_F(DriverCalls, AFailedCopyPutsTheOldFilesBack) {
  std::filesystem::create_directories(root_->Host("c/pkg"));
  root_->WriteHostFile("c/pkg/RECORD.DSC", "new data\n");
  DRIVER_INFO_3W d{};
  d.cVersion = 3;
  d.pName = Mut(kRecording);
  // The driver and data paths both name a file that exists, so the missing configuration file is
  // the only reason for the failure.
  d.pDriverPath = Mut(u"C:\\pkg\\RECORD.DSC");
  d.pDataFile = Mut(u"C:\\pkg\\RECORD.DSC");
  d.pConfigFile = Mut(u"C:\\pkg\\MISSING.DLL");
  SetLastError(0);
  EXPECT_FALSE(AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&d), APD_COPY_NEW_FILES));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  // The old content must be in place again and no Old folder may remain, as if the upgrade had not
  // been tried. The module is not called after a failed copy.
  EXPECT_EQ(root_->ReadHostFile(std::string(kDriverDir) + "/RECORD.DSC"), "data\n");
  EXPECT_FALSE(root_->HostExists(std::string(kDriverDir) + "/Old"));
  EXPECT_TRUE(calls_.empty());
}

TEST_F(DriverCalls, ApplicationCallsRunAsTheCaller) {
  ASSERT_TRUE(AddPrinter(u"Office", kRecording, &g_devmode));
  // Drops the INITIALIZE call made by adding the printer, so that the log indexes below start at
  // 0.
  Forget();
  std::vector<uint8_t> out;
  ASSERT_TRUE(platform::ConvertDevModeWithDriver(u"Office", {}, CDM_DRIVER_DEFAULT, &out));
  EXPECT_EQ(out.size(), 1236u);
  std::vector<uint8_t> converted;
  ASSERT_TRUE(platform::ConvertDevModeWithDriver(u"Office", g_devmode, CDM_CONVERT, &converted));
  EXPECT_EQ(converted.size(), 1236u);
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(Mut(u"Office"), &h, nullptr));
  EXPECT_EQ(platform::DocumentPropertiesWithDriver(h, nullptr, nullptr, 0), 1236);
  // Written only now, after the devmode calls, and read by the DevQueryPrintEx call that follows.
  Setting(u"Reason", u"no such tray");
  Setting(u"Result.DevQueryPrintEx", u"0");
  // Starts as TRUE so that the FALSE checked below must have been written by the call.
  BOOL answer = TRUE;
  std::u16string reason;
  // True here means the driver was asked. Its refusal comes back separately, in `answer` and
  // `reason`.
  ASSERT_TRUE(
      platform::QueryJobWithDriver(h, reinterpret_cast<DEVMODEW*>(out.data()), &answer, &reason));
  ClosePrinter(h);
  EXPECT_FALSE(answer);
  EXPECT_EQ(reason, u"no such tray");
  const std::vector<std::string> log = Log();
  // Seven entries: two for the default devmode, three for the conversion, which fetches a default
  // first, one for the document properties and one for the job query.
  ASSERT_EQ(log.size(), 7u);
  // Application-side calls are not inside a spooler call: no revert.
  EXPECT_EQ(log[0],
            "DrvConvertDevMode CDM_DRIVER_DEFAULT 'Office' entry=alice reverted=alice "
            "left=alice result=0");
  EXPECT_EQ(log[4],
            "DrvConvertDevMode CDM_CONVERT 'Office' entry=alice reverted=alice "
            "left=alice result=1");
  EXPECT_EQ(log[5],
            "DrvDocumentProperties 0 'Office' entry=alice reverted=alice left=alice "
            "result=1236");
  // DevQueryPrintEx is the spooler's.
  EXPECT_EQ(log[6], "DevQueryPrintEx level 1 entry=alice reverted=SYSTEM left=alice result=0");
}

// --- Identity -----------------------------------------------------------------

TEST_F(DriverCalls, APlainUserIsRefusedEveryAdministration) {
  // Done while the caller is still alice, an administrator. The switch to bob comes after, so
  // there is a printer for him to be refused on.
  ASSERT_TRUE(AddPrinter(u"Office", kRecording, &g_devmode, u"OfficeShare"));
  platform::SetCallerOverride(u"bob", false);
  Forget();
  struct Case {
    const char* name;
    std::function<DWORD()> op;  // the error, 0 when it worked
  };
  // Reads the error directly after the operation. The lambdas need it before ClosePrinter, which
  // could change it.
  auto last = [](BOOL ok) { return ok ? DWORD{0} : GetLastError(); };
  const Case refused[] = {
      {"AddPrinterW", [] { return AddPrinter(u"New", kRecording) ? 0 : GetLastError(); }},
      {"DeletePrinter",
       [&] {
         HANDLE h = nullptr;
         if (!OpenPrinterW(Mut(u"Office"), &h, nullptr)) return GetLastError();
         DWORD e = last(DeletePrinter(h));
         ClosePrinter(h);
         return e;
       }},
      {"SetPrinterW",
       [&] {
         HANDLE h = nullptr;
         if (!OpenPrinterW(Mut(u"Office"), &h, nullptr)) return GetLastError();
         PRINTER_INFO_2W p{};
         p.pComment = Mut(u"mine");
         DWORD e = last(SetPrinterW(h, 2, reinterpret_cast<LPBYTE>(&p), 0));
         ClosePrinter(h);
         return e;
       }},
      {"AddPrinterDriverW", [&] { return last(Install(u"Bob's Driver", u"RECORDUI.DLL")); }},
      {"SetPrinterDataW",
       [] {
         HANDLE h = nullptr;
         if (!OpenPrinterW(Mut(u"Office"), &h, nullptr)) return GetLastError();
         DWORD v = 1;
         // Returns its error directly, as the registry functions do, so GetLastError is not
         // consulted.
         DWORD e = SetPrinterDataW(h, u"Value", REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
         ClosePrinter(h);
         return e;
       }},
      {"HKLM write",
       [] {
         HKEY key = nullptr;
         LONG e = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Bob", 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr);
         if (e == ERROR_SUCCESS) RegCloseKey(key);
         return static_cast<DWORD>(e);
       }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.op(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  // Exists runs as bob, so it also shows that he may open the printer: the refusals above belong
  // to the operations and not to the opening.
  EXPECT_TRUE(Exists(u"Office"));
  EXPECT_TRUE(calls_.empty());
  // Anyone may connect, and write their own hive.
  EXPECT_TRUE(AddPrinterConnectionW(u"\\\\srv\\OfficeShare")) << GetLastError();
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Bob", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The caller is bob for the system's answers; the facts stay.
  WCHAR user[64];
  DWORD cch = 64;
  ASSERT_TRUE(GetUserNameW(user, &cch));
  EXPECT_EQ(std::u16string(user), u"bob");
  // The override changes who the caller is, not the recorded UserName fact. UserProfile does
  // follow the caller, as the next line shows.
  EXPECT_EQ(platform::MachineFact("UserName"), u"alice");
  EXPECT_EQ(platform::MachineFact("UserProfile"), u"C:\\Users\\bob");
  PSID admins = nullptr;
  ASSERT_TRUE(AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                       DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &admins));
  // Starts as TRUE so that only a real answer can clear it. The null token below asks about the
  // calling thread's own identity.
  BOOL member = TRUE;
  ASSERT_TRUE(CheckTokenMembership(nullptr, admins, &member));
  EXPECT_FALSE(member);
  FreeSid(admins);
}

}  // namespace
