// Per-printer setup in its modes: which steps run, what each leaves in
// printer data, the private INI and HKLM, the context it builds and what a
// failing step does.
#include "ui64/setup/inst_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/stg/devmode_state.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/setup/inst_bidi.h"
#include "ui64/setup/inst_environment.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_upgrade.h"

namespace {

using ui_testing::ScopedCallRecorder;
using ui_testing::UiPrinterTest;

// Gives nothing when the value is missing or larger than the 1024 bytes offered. The type is not
// looked at, which lets HasValue use this for numbers and binary data as well as for texts.
std::optional<std::u16string> TextValue(HANDLE printer, const char16_t* name) {
  std::vector<BYTE> data(1024);
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, name, &type, data.data(), 1024, &needed) != ERROR_SUCCESS)
    return std::nullopt;
  std::u16string text(needed / 2, u'\0');
  // An odd byte count loses its last byte, so the copy always fits the text: 5 bytes make 2
  // characters and 4 copied bytes.
  std::copy_n(data.data(), needed & ~1u, reinterpret_cast<BYTE*>(text.data()));
  // Takes off one stored terminator, so the result compares equal to a plain literal.
  if (!text.empty() && text.back() == 0) text.pop_back();
  return text;
}

// An empty value counts as present; only a failed read counts as absent.
bool HasValue(HANDLE printer, const char16_t* name) { return TextValue(printer, name).has_value(); }

std::optional<std::u16string> PrivateIniKey(HANDLE printer, const char16_t* section,
                                            const char16_t* key) {
  WCHAR path[kEnvPathChars] = {};
  if (!EnvGetPrivateIniPathForPrinter(path, FALSE, printer)) return std::nullopt;
  WCHAR value[64] = {};
  // The odd default tells a missing key from one that is there but empty, which a default of an
  // empty text could not do.
  GetPrivateProfileStringW(section, key, u"?missing", value, 64, path);
  if (std::u16string(value) == u"?missing") return std::nullopt;
  return std::u16string(value);
}

// Looks only for the key itself, not for values in it. The key is machine-wide, so a caller that
// expects it absent has to delete it before the setup it checks.
bool HasLogRegistry() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInstLogKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

// The printer's model is given a model key and a loadable library, and
// the model database is removed: true once setup registered the model.
void PrepareModelDatabase(HANDLE printer) {
  WCHAR dir[kEnvPathChars] = {};
  WCHAR driver[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer, dir);
  InstGetDriverNameByPrinter(printer, driver, kEnvPathChars);
  const std::u16string folder = dir;
  // Two files form the chain that setup follows: the first gives the driver name its model key
  // SETUPMODEL, the second gives that key its library. The folder is joined to the file names as
  // it is, so it has to end in a backslash.
  WritePrivateProfileStringW(u"Models", driver, u"SETUPMODEL", (folder + u"KV3FE172.ini").c_str());
  WritePrivateProfileStringW(u"SETUPMODEL", u"LoadDll32", u"SETUP.DLL",
                             (folder + u"KVINSTPR.INI").c_str());
  WCHAR db[kEnvPathChars] = {};
  EnvGetSystemFilePath(db, kEnvPathChars, u"hlvdb.ini");
  // The database is shared by all printers, so an entry left by an earlier case would look like
  // the work of the setup under test.
  DeleteFileW(db);
}
// The printer does not matter, as the database is system-wide. Setup is seen to have registered
// the model when the library that the bundle lists under LoadDll32 stands here under LoadDll.
bool ModelDatabaseWritten(HANDLE) {
  WCHAR db[kEnvPathChars] = {};
  EnvGetSystemFilePath(db, kEnvPathChars, u"hlvdb.ini");
  WCHAR value[32] = {};
  GetPrivateProfileStringW(u"SETUPMODEL", u"LoadDll", u"", value, 32, db);
  return std::u16string(value) == u"SETUP.DLL";
}

class InstSetup : public UiPrinterTest {
 protected:
  // A fresh printer for one case.
  HANDLE Printer(const char16_t* name) {
    HANDLE h = stg_testing::InstallPrinter(
        {.name = name, .data_text = stg_testing::DemoDescriptionText()});
    // Kept even when the install failed, so callers can assert on the handle freely; TearDown
    // skips the null ones.
    opened_.push_back(h);
    return h;
  }
  // Fetches the printer and driver blocks that setup expects from its caller and frees them
  // afterwards, whatever the answer. Without a devmode argument setup gets null and has no buffer
  // to fill.
  BOOL Run(HANDLE printer, uint16_t mode, DEVMODEW* devmode = nullptr) {
    void* info2 = EnvGetPrinterInfo(printer, 2);
    void* info3 = EnvGetPrinterDriverInfo(printer, 3);
    const BOOL ok =
        InstSetupPrinter(printer, devmode, mode, static_cast<const PRINTER_INFO_2W*>(info2),
                         static_cast<const DRIVER_INFO_3W*>(info3));
    StgFreeMem(info2);
    StgFreeMem(info3);
    return ok;
  }
  void TearDown() override {
    for (HANDLE h : opened_)
      if (h != nullptr) ClosePrinter(h);
    // The overrides and faults outlive a single call, and a failed assertion can leave a test
    // before it resets them. They are cleared here so that the next test starts without them.
    stg_test::ClearFeatureOverrides();
    platform::test::SetPrinterDataWriteDenied(false);
    platform::test::ClearFileFaults();
    UiPrinterTest::TearDown();
  }
  std::vector<HANDLE> opened_;
};

TEST_F(InstSetup, EachModeRunsItsStepsAndWritesItsValues) {
  struct Case {
    const char16_t* printer = u"";
    uint16_t mode = 0;
    const char* creation = "";
    bool own_values = false;        // names, help, driver files, log file
    bool fresh_connection = false;  // "DrvInstVersion"
    bool log_registry = false;
    bool devmode = false;
    bool model_database = false;
  };
  // A connection and the per-user and upgrade re-setups load the printer's
  // stored printer-wide settings (0x400), as the bundle setup does.
  const Case cases[] = {
      {u"M0", 0, "flags=0x301", true, false, true, true, true},
      {u"M1", 1, "flags=0x303", true, false, true, false, true},
      {u"M2", 2, "flags=0x701", false, true, true, false, false},
      {u"M5", 5, "flags=0x701", true, false, true, true, true},
      {u"M6", 6, "flags=0x701", false, false, false, false, false},
      {u"M7", 7, "flags=0x701", false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.printer));
    // Deleted in every round, because the key written for one printer would still be there for the
    // next and hide a mode that writes none, such as 6.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kInstLogKey);
    HANDLE printer = Printer(c.printer);
    ASSERT_NE(printer, nullptr);
    // The filler shows whether setup wrote to the buffer: in modes 1, 2, 6 and 7 the first byte
    // must still be 0xcc, in modes 0 and 5 it must have changed.
    std::vector<BYTE> devmode(StgGetDevmodeSize(), 0xcc);
    PrepareModelDatabase(printer);
    // Started only after the printer and the model files are prepared, so the first recorded call
    // is the setup itself.
    ScopedCallRecorder recorder;
    ASSERT_TRUE(Run(printer, c.mode, reinterpret_cast<DEVMODEW*>(devmode.data())));
    const auto& calls = recorder.calls();
    EXPECT_EQ(calls.front(), "InstSetupPrinter mode=" + std::to_string(c.mode) + " " + c.creation);
    // A mode that writes its own values must store this printer's name, not just any text; the
    // other modes must leave the value absent altogether.
    EXPECT_EQ(TextValue(printer, kInstPrinterNameValue),
              c.own_values ? std::optional<std::u16string>(c.printer) : std::nullopt);
    EXPECT_EQ(HasValue(printer, kInstDriverNameValue), c.own_values);
    EXPECT_EQ(HasValue(printer, kInstOutputLibraryValue), c.own_values);
    EXPECT_EQ(HasValue(printer, kInstLogFileValue), c.own_values);
    EXPECT_EQ(HasValue(printer, u"BidiFlag"), c.own_values);
    EXPECT_EQ(HasValue(printer, u"DefFontTableNum"), c.own_values);
    EXPECT_EQ(PrivateIniKey(printer, c.printer, u"DrvInstVersion").has_value(), c.fresh_connection);
    EXPECT_EQ(HasLogRegistry(), c.log_registry);
    EXPECT_EQ(devmode[0] != 0xcc, c.devmode);
    if (c.devmode) {
      // A whole devmode: the public part and the driver's own.
      const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode.data());
      EXPECT_EQ(dm->dmSize, kStgPublicDevmodeSize);
      EXPECT_EQ(dm->dmDriverExtra, kStgPrivateDevmodeSize);
    }
    EXPECT_EQ(ModelDatabaseWritten(printer), c.model_database);
    // Every mode: the bundle, the carry-over and the list repair, in order.
    EXPECT_EQ(recorder.Only({"InstCarryOverPrinterIni", "InstApplyModelDefaultBundle",
                             "InstRepairListEntries"}),
              (std::vector<std::string>{"InstCarryOverPrinterIni version-only=0",
                                        "InstApplyModelDefaultBundle flags=0x0 mode=" +
                                            std::to_string(c.mode == 5   ? 0
                                                           : c.mode >= 6 ? 2
                                                                         : c.mode),
                                        "InstRepairListEntries"}));
    // Without a pack, "PackInstallDone" is never written.
    EXPECT_FALSE(PrivateIniKey(printer, c.printer, u"PackInstallDone").has_value());
  }
}

TEST_F(InstSetup, UnusedModesAndARefusedContextWriteNothing) {
  // Another driver, whose description file is not there.
  HANDLE missing = stg_testing::InstallPrinter(
      {.name = u"NoDescription", .driver = u"Other", .data_file = u"NONE.DSC"});
  // Stored before the assertion, so that TearDown closes the handle even if the test stops here.
  opened_.push_back(missing);
  ASSERT_NE(missing, nullptr);
  struct Case {
    const char* name = "";
    HANDLE printer = nullptr;
    uint16_t mode = 0;
  };
  const Case cases[] = {
      {"mode 3", printer_, 3},
      {"mode 4", printer_, 4},
      {"no description", missing, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedCallRecorder recorder;
    // Modes 3 and 4 are refused on a printer that is otherwise usable, while the last case uses
    // the valid mode 1 and fails for want of its description file. All three must stop before the
    // folder and carry-over steps.
    EXPECT_FALSE(Run(c.printer, c.mode));
    EXPECT_FALSE(HasValue(c.printer, kInstPrinterNameValue));
    EXPECT_FALSE(HasValue(c.printer, kInstHelpFileValue));
    EXPECT_TRUE(
        recorder.Only({"InstApplyModelFolderDirectives", "InstCarryOverPrinterIni"}).empty());
  }
}

TEST_F(InstSetup, AFailingStepIsLoggedAndTheRoadGoesOn) {
  // Only writes to printer data are refused. The debug log and the HKLM key can still be written,
  // and the checks below rely on both.
  platform::test::SetPrinterDataWriteDenied(true);
  ScopedCallRecorder recorder;
  EXPECT_TRUE(Run(printer_, 1));
  // Writes are allowed again before the checks, so these look at what setup left and not at the
  // fault.
  platform::test::SetPrinterDataWriteDenied(false);
  EXPECT_FALSE(HasValue(printer_, kInstPrinterNameValue));
  const std::string log = root_.ReadHostFile("debug.log");
  EXPECT_NE(log.find("TAVO setup: step 'TAVOPrinterName' failed"), std::string::npos) << log;
  // The test driver names no help file: no name to keep, no failed step.
  EXPECT_EQ(log.find("HelpFileName"), std::string::npos) << log;
  // The steps after the failures still ran.
  EXPECT_EQ(recorder.Only({"InstRepairListEntries"}).size(), 1u);
  EXPECT_TRUE(HasLogRegistry());
}

// A setup whose data folder refuses its writes still answers 1 (its
// callers go on), names its failed steps in the debug log and stays
// pending: the printer's next use (the upgrade check at every entry) does
// it again, and then the printer has its lists.
TEST_F(InstSetup, ASetupLeftUndoneIsDoneAtTheNextUse) {
  HANDLE printer = stg_testing::InstallPrinter({.name = u"Undone",
                                                .driver = u"TAVO Demo Driver",
                                                .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(printer, nullptr);
  opened_.push_back(printer);
  {
    // The demo model's bundle and its default files in the driver directory.
    WCHAR dir[kEnvPathChars] = {};
    EnvGetDriverDirectoryByPrinter(printer, dir);
    const std::filesystem::path samples = TAVO_SAMPLES_DIR;
    for (const char* name : {"KV3FE172.ini", "KVINSTPR.INI", "presets/TAVODEF.KSB",
                             "presets/TAVOSECT.INI", "presets/DEFAULT1.KSD", "presets/DEFAULT2.KSD",
                             "presets/DEFAULT3.KSD", "presets/QUALITY1.KSQ",
                             "presets/QUALITY2.KSQ"}) {
      const std::filesystem::path from = samples / name;
      std::filesystem::copy_file(
          from, *platform::MapPath(std::u16string(dir) + Utf8ToUtf16(from.filename().string())),
          std::filesystem::copy_options::overwrite_existing);
    }
  }
  const auto pending = [&] {
    DWORD runs = 0;
    // The pending value is a count of runs, and a missing value reads as 0, the same as nothing
    // pending.
    return EnvGetPrinterDataExact(printer, &runs, sizeof runs, kInstSetupPendingValue) ? runs : 0u;
  };
  const auto presets = [&] { return PrivateIniKey(printer, u"Undone", u"Count"); };
  WCHAR ini[kEnvPathChars] = {};
  ASSERT_TRUE(EnvGetPrivateIniPathForPrinter(ini, FALSE, printer));
  // Cuts the path of the private INI at its last backslash. What is left is the data folder whose
  // writes are refused next.
  const std::u16string folder = std::u16string(ini).substr(0, std::u16string(ini).rfind(u'\\'));
  platform::test::RefuseWritesUnder(*platform::MapPath(folder), ERROR_DISK_FULL);
  // The answer does not reveal the failure. That shows only in the pending count, the missing
  // preset count and the debug log.
  EXPECT_TRUE(Run(printer, 1));
  // The fault has to be gone before the upgrade check below, as the repeated setup writes to the
  // same folder.
  platform::test::ClearFileFaults();
  // One unfinished run counts as 1. The repeat at the next use succeeds and brings the count back
  // to 0.
  EXPECT_EQ(pending(), 1u);
  EXPECT_FALSE(presets().has_value());
  const std::string log = root_.ReadHostFile("debug.log");
  EXPECT_NE(log.find("step 'model bundle lists' failed"), std::string::npos) << log;

  EXPECT_TRUE(InstCheckUpgrade(printer, 1, nullptr, nullptr));
  EXPECT_EQ(pending(), 0u);
  ASSERT_TRUE(presets().has_value());
  // A list that was written but holds no entries would also have a count, so the presence of the
  // key is not enough.
  EXPECT_NE(*presets(), u"0");
  // A whole setup leaves nothing pending, and the next use runs nothing.
  ScopedCallRecorder recorder;
  EXPECT_TRUE(InstCheckUpgrade(printer, 1, nullptr, nullptr));
  EXPECT_TRUE(recorder.Only({"InstSetupPrinter"}).empty());

  // A setup that keeps failing is tried a bounded number of times.
  ASSERT_TRUE(EnvSetPrinterDataTyped(printer, &kInstMostSetupRuns, sizeof(DWORD), REG_DWORD,
                                     kInstSetupPendingValue));
  // With the count already at the limit, the check still answers TRUE but starts no further setup.
  // The recorder has been running since the check before, so the empty list below covers both
  // calls.
  EXPECT_TRUE(InstCheckUpgrade(printer, 1, nullptr, nullptr));
  EXPECT_TRUE(recorder.Only({"InstSetupPrinter"}).empty());
}

TEST_F(InstSetup, FeatureBitsSwitchTheirSteps) {
  struct Case {
    const char* name = "";
    // With -1 no bit is overridden and the case runs with the features as they are.
    int bit = -1;
    uint16_t mode = 0;
    bool capability = false;
    // The whole recorded line is compared, so the case also fixes which of the two sync calls is
    // made and what it answers.
    const char* sync = nullptr;  // the server-sync call expected, if any
  };
  const Case cases[] = {
      {"as shipped, initialise", -1, 1, false, nullptr},
      {"bit 8: capability value", 8, 1, true, nullptr},
      {"bit 7: sync on initialise", 7, 1, false, "InstSyncServerConfigEx -> 0"},
      {"bit 0: sync of a connection", 0, 2, false, "InstSyncServerConfig -> 0"},
      {"bit 0: no sync on initialise", 0, 1, false, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the bit of the previous case, which would otherwise stay on and add its step to this
    // one.
    stg_test::ClearFeatureOverrides();
    if (c.bit >= 0) stg_test::OverrideFeatureBit(c.bit, true);
    // Every case gets a new printer, F0, F1 and so on, since a capability value written for one
    // case would stay on a shared printer. The name has room for one digit, so this works for up
    // to ten cases.
    HANDLE printer = Printer((u"F" + std::u16string(1, char16_t(u'0' + n++))).c_str());
    ScopedCallRecorder recorder;
    ASSERT_TRUE(Run(printer, c.mode));
    EXPECT_EQ(HasValue(printer, kInstCapabilityValue), c.capability);
    // The filter also lets through InstSyncServerConfigEx, as the case for bit 7 shows, so an
    // empty result means that neither call was made.
    const auto sync = recorder.Only({"InstSyncServerConfig"});
    if (c.sync != nullptr) {
      EXPECT_EQ(sync, std::vector<std::string>{c.sync});
    } else {
      EXPECT_TRUE(sync.empty());
    }
  }
}

TEST_F(InstSetup, BatchInstallMarkerReadsAsFourNonZeroBytes) {
  struct Case {
    const char* name = "";
    DWORD type = REG_BINARY;
    // The marker needs exactly four bytes of a binary or number type, not all zero. Two or eight
    // bytes fail although the first is 1, and the text fails by its type although it also has four
    // bytes.
    std::vector<BYTE> data;
    BOOL done = FALSE;
  };
  const Case cases[] = {
      {"missing", REG_BINARY, {}, FALSE},
      {"zero", REG_BINARY, {0, 0, 0, 0}, FALSE},
      {"one", REG_BINARY, {1, 0, 0, 0}, TRUE},
      {"a dword", REG_DWORD, {2, 0, 0, 0}, TRUE},
      {"two bytes", REG_BINARY, {1, 0}, FALSE},
      {"eight bytes", REG_BINARY, {1, 0, 0, 0, 0, 0, 0, 0}, FALSE},
      {"a text", REG_SZ, {u'1', 0, 0, 0}, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The printer is shared by all cases, and the missing case writes nothing, so the value of the
    // previous round has to go first.
    DeletePrinterDataW(printer_, kInstBatchInstallDoneValue);
    if (!c.data.empty()) {
      ASSERT_EQ(SetPrinterDataW(printer_, kInstBatchInstallDoneValue, c.type, c.data.data(),
                                static_cast<DWORD>(c.data.size())),
                ERROR_SUCCESS);
    }
    EXPECT_EQ(InstIsBatchInstallDone(printer_), c.done);
  }
}

// The default data folder goes when another folder is configured, never
// when the configured folder is the default itself.
TEST_F(InstSetup, DefaultFolderIsRemovedOnlyForAnotherConfiguredFolder) {
  struct Case {
    const char* name = "";
    uint16_t mode = 0;
    const char16_t* registry = nullptr;  // HKLM "_TAVODirectory"
    const char16_t* client = nullptr;    // printer data "_TAVODirectoryClient"
    bool removed = false;
  };
  // The two spellings of the default differ from it as texts but name the same folder: one in case
  // and final backslash, the other by going through C:\Windows and back. A plain text comparison
  // would remove the folder in use.
  const Case cases[] = {
      {"nothing configured", 0, nullptr, nullptr, false},
      {"another folder", 0, u"D:\\Data", nullptr, true},
      {"the default, spelled otherwise", 0, u"c:\\_TAVO\\", nullptr, false},
      {"the default through a detour", 0, u"C:\\Windows\\..\\_tavo", nullptr, false},
      {"initialise never removes", 1, u"D:\\Data", nullptr, false},
      {"a connection's client folder", 2, nullptr, u"D:\\", true},
      {"a refresh keeps it", 6, nullptr, u"D:\\", false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Creating fails when the folder is still there from a round that kept it; the second test
    // accepts that.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\_tavo", nullptr) ||
                GetFileAttributesW(u"C:\\_tavo") != INVALID_FILE_ATTRIBUTES);
    // The file gives the folder some content and serves as the sign of removal, so the case also
    // covers a folder that is not empty.
    HANDLE h = CreateFileW(u"C:\\_tavo\\old.ini", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    HKEY key = nullptr;
    // Rounds without a registry folder must not see the one configured by an earlier round.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey);
    if (c.registry != nullptr) {
      ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey, &key), ERROR_SUCCESS);
      // The size is in bytes and includes the terminator: D:\Data has 7 characters and is stored
      // as 16 bytes.
      ASSERT_EQ(RegSetValueExW(key, kEnvDataFolderValue, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(c.registry),
                               static_cast<DWORD>((std::u16string(c.registry).size() + 1) * 2)),
                ERROR_SUCCESS);
      RegCloseKey(key);
    }
    HANDLE printer = Printer((u"D" + std::u16string(1, char16_t(u'0' + n++))).c_str());
    // The client folder belongs to the printer, so it can be set only once the printer exists, and
    // must be there before setup runs.
    if (c.client != nullptr) {
      ASSERT_EQ(SetPrinterDataW(printer, kEnvDataFolderClientValue, REG_SZ,
                                reinterpret_cast<const BYTE*>(c.client),
                                static_cast<DWORD>((std::u16string(c.client).size() + 1) * 2)),
                ERROR_SUCCESS);
    }
    ASSERT_TRUE(Run(printer, c.mode));
    EXPECT_EQ(GetFileAttributesW(u"C:\\_tavo\\old.ini") == INVALID_FILE_ATTRIBUTES, c.removed);
  }
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey);
}

// The later steps are called in their places, with their arguments.
TEST_F(InstSetup, LaterStepsAreCalledInTheirPlaces) {
  using Calls = std::vector<std::string>;
  struct Case {
    uint16_t mode = 0;
    Calls calls;
    BOOL bidi_ex_written = FALSE;
  };
  const Calls head = {"InstApplyModelFolderDirectives", "InstApplySystemFolderDirectives",
                      "InstSystemBundleHasDirectives -> 0",
                      "InstCarryOverPrinterIni version-only=0"};
  // The context is built with the creation word and the caller mode, and
  // freed at once at the end.
  auto join = [&](uint16_t mode, const char* flags, Calls tail) {
    // Builds the full list for one mode: setup and the context creation with the same flags, then
    // the shared head, the steps of the mode and the release of the context as the last call.
    Calls all = {"InstSetupPrinter mode=" + std::to_string(mode) + " flags=" + flags,
                 std::string("UiCreateContext flags=") + flags + " mode=0x80000000 key=0x0"};
    all.insert(all.end(), head.begin(), head.end());
    all.insert(all.end(), tail.begin(), tail.end());
    all.push_back("UiDestroyContext mode=5");
    return all;
  };
  const Case cases[] = {
      {1,
       join(1, "0x303",
            {"InstBundleHasDirectivesForContext -> 0", "InstApplyBundleDirectives -> 0",
             "InstApplyModelDefaultBundle flags=0x0 mode=1", "InstWritePrinterIniDefaults mode=4",
             "InstWritePrinterIniDefaults mode=0", "InstRepairListEntries"}),
       true},
      {2,
       join(2, "0x701",
            {"InstBundleHasDirectivesForContext -> 0", "InstApplyBundleDirectives -> 0",
             "InstApplyModelDefaultBundle flags=0x0 mode=2", "InstWritePrinterIniDefaults mode=4",
             "InstWritePrinterIniDefaults mode=0", "InstRepairListEntries"}),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Both rounds use the same printer. Mode 1 writes this value, and without the delete mode 2
    // would seem to have written it too.
    DeletePrinterDataW(printer_, kInstBidiExFlagValue);
    ScopedCallRecorder recorder;
    ASSERT_TRUE(Run(printer_, c.mode));
    // The filter keeps all recorded Inst and Ui calls and the whole list is compared, so an extra,
    // missing or moved step fails the case, and a new step in setup has to be added here.
    EXPECT_EQ(recorder.Only({"Inst", "Ui"}), c.calls);
    // A new printer starts without extended bidi; a connection writes none.
    DWORD ex = 7;
    EXPECT_EQ(InstReadBidiExFlagData(printer_, &ex), c.bidi_ex_written);
    // The variable starts at 7, so 0 shows that the reader sets it even when it answers that no
    // value is there.
    EXPECT_EQ(ex, 0u);
  }
}

}  // namespace
