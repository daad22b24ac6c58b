// The configuration sync with a print server, with the sync features
// forced on, against the sync-library stand-in serving this machine's own
// printers; and, with the features as the modules carry them, that no flow
// loads a library.
#include "ui64/setup/inst_server_sync.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/entry/ui_document_properties.h"
#include "ui64/setup/inst_cleanup.h"
#include "ui64/setup/inst_upgrade.h"

namespace {

using ui_testing::UiPrinterTest;

constexpr int kBasic = 0;     // feature bit of the basic sync
constexpr int kExtended = 7;  // feature bit of the extended sync

// The export names a log holds, one per call, in order.
std::vector<std::string> Calls(const std::string& log) {
  // Keeps the text before the first space of each line: "KMGetPrinterDataSize Office
  // PrinterDriverData ..." becomes "KMGetPrinterDataSize". A line without a space is kept whole,
  // since find() then returns npos. An empty log gives an empty vector.
  std::vector<std::string> calls;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) calls.push_back(line.substr(0, line.find(' ')));
  return calls;
}

class InstServerSync : public UiPrinterTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it provides printer_, which the context below is created from.
    UiPrinterTest::SetUp();
    SetFact("OsMajor", u"5");
    SetFact("OsMinor", u"1");
    SetFact("TerminalServer", u"1");
    SetFact("LocalTime", u"20270101120000");
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    WCHAR system[kEnvPathChars] = {};
    ASSERT_GT(GetSystemDirectoryW(system, kEnvPathChars), 0u);
    system_ = *platform::MapPath(system);
    std::filesystem::create_directories(system_);
    for (const char* name : {"DOVEZODO.dll", "DOVEZADO.dll"})
      std::filesystem::copy_file(TAVO_HOST_DOVEZODO, system_ / name,
                                 std::filesystem::copy_options::overwrite_existing);
    // Both machine switches are on for every test of the fixture. What differs between tests is
    // the feature bit, so a flow that stays idle here does so in spite of the switches.
    SetSwitch(u"KMBIDI_FLG", 1);
    SetSwitch(u"VOSKER_FLG", 1);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_GT(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_ = data;
    // The tests append "Office\\" and file names straight to data_, so it must end in exactly one
    // separator.
    if (data_.back() != u'\\') data_ += u'\\';
    data_host_ = *platform::MapPath(data_);
    std::filesystem::create_directories(data_host_);
    // The folder of this printer's private INI (a user's on a terminal
    // server).
    std::u16string private_ini = EnvGetPrivateIniPath(ctx_);
    // Everything before the last backslash is the folder; it must exist before settings or stamps
    // can be written to the INI.
    ASSERT_TRUE(MakeFolders(private_ini.substr(0, private_ini.rfind(u'\\'))));
  }
  void TearDown() override {
    // The overrides are not part of the fixture object and would carry over into the next test if
    // they were left set.
    stg_test::ClearFeatureOverrides();
    // ctx_ is still null when an assertion ended SetUp early. The context goes before the base
    // tear-down because it was made from the base's printer_.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // A server-sync switch of the machine.
  static void SetSwitch(const char16_t* value, uint32_t v) {
    // Writes a 4-byte REG_DWORD under the machine hive, creating the key when it is not there. A
    // failed ASSERT ends this helper alone; the caller carries on with the failure recorded.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HALVO\\Vantu Printer Driver", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void Feature(int bit) {
    // Clearing first leaves exactly one bit forced, so a loop that moves from a basic to an
    // extended case never runs with both on.
    stg_test::ClearFeatureOverrides();
    stg_test::OverrideFeatureBit(bit, true);
  }
  // The stand-in's answers; the server's bidi INI (this machine's data
  // folder, which a refresh rewrites) as it was; the printer's sync values
  // and the log cleared.
  void Program(const std::string& ini) {
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a flow opens the file. The same holds for the other one-statement writes in this
    // fixture.
    std::ofstream(data_host_ / "KV00C171.ini", std::ios::trunc)
        << "[Office]\nBidiFlag=1\nBidiFunc=3\n";
    std::ofstream(system_ / "sync-server.ini", std::ios::trunc) << ini;
    // Removing a log that does not exist is not an error. Afterwards the log holds only calls made
    // since this point.
    std::filesystem::remove(system_ / "sync-server.log");
    // A recorded connection makes the next sync skip its work, as the second sync in
    // BasicSyncByServerType shows, so the values must go before each case. Results are ignored
    // because a value may already be missing.
    for (const char16_t* v : {kEnvServerConnectionValue, kInstVoskerIniValue, u"PresetRefresh"})
      DeletePrinterDataW(printer_, v);
  }
  std::vector<std::string> Log() {
    return Calls(tavo_test::ReadWholeFile(system_ / "sync-server.log"));
  }
  std::string LogText() { return tavo_test::ReadWholeFile(system_ / "sync-server.log"); }
  // A 4-byte printer-data value, -1 when missing.
  int64_t Value(const char16_t* name) {
    // The wide return type keeps "missing" apart from every stored value: a stored 0xFFFFFFFF
    // comes back as 4294967295, not as -1.
    uint32_t v = 0;
    return EnvGetPrinterDataExact(printer_, &v, 4, name) ? static_cast<int64_t>(v) : -1;
  }
  std::filesystem::path Folder() { return data_host_ / "Office"; }
  std::u16string PrivateIniName() { return ctx_->model->private_ini_name; }
  // The server printer's private INI (this machine's data folder) with
  // its lists.
  void ServerLists(const std::string& entries) {
    // Same file name as the downloaded copy but one folder up: this one plays the server's
    // original, while the one in Folder() is what a sync brought over. Truncating drops the lists
    // of the previous case.
    std::ofstream(data_host_ / Utf16ToUtf8(PrivateIniName()), std::ios::trunc) << "[Office]\n"
                                                                               << entries;
  }

  // Install stamps that say the printer's setup is current.
  void CurrentStamps() {
    // The asserts leave only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test as well. Both INI variants get their folder before the two stamps are written.
    WCHAR path[kEnvPathChars] = {};
    WCHAR folder[kEnvPathChars] = {};
    for (int variant : {kInstIniCommon, kInstIniPerUser}) {
      ASSERT_TRUE(InstGetPrinterPrivateIniPath(printer_, nullptr, variant, path, folder));
      ASSERT_TRUE(MakeFolders(folder));
    }
    ASSERT_TRUE(InstWriteInstallStamp(printer_, 1, kInstStampFirst, nullptr, nullptr));
    ASSERT_TRUE(InstWriteInstallStamp(printer_, 1, kInstStampPerUser, nullptr, nullptr));
  }
  // The sync's download folder as the extended sync leaves it, with the
  // downloaded private INI's "VoskerFlg" at `flag`.
  void Downloaded(int flag) {
    // Starts from an empty folder so that no list file or flag of an earlier case survives. The
    // files are written through the host path and read back by DownloadedFlag() through the
    // Windows path of the same folder.
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::ofstream(Folder() / Utf16ToUtf8(PrivateIniName()))
        << "[Office]\nCount=1\nPresetList0=C:\\server\\user0001.kst\nPresetList0Name=One\n"
        << "[vosker]\nVoskerFlg=" << flag << "\n";
    std::ofstream(Folder() / "KV00C171.ini") << "[Office]\nBidiFlag=1\nBidiFunc=3\n";
  }
  int DownloadedFlag() {
    const std::u16string ini = data_ + u"Office\\" + PrivateIniName();
    // The default is 0, so a missing file, section or key cannot be told from a stored flag of 0.
    return EnvIniReadInt(kInstVoskerSection, kInstVoskerFlagKey, 0, ini.c_str());
  }
  // The printer's stored devmode (the one the stand-in serves) with
  // `copies` copies.
  void StoreDevmodeWithCopies(SHORT copies) {
    // Works on a copy of the context's devmode, which leaves the context's own copy count alone.
    // The vector is declared before info2 and so outlives it, and pDevMode points into it during
    // SetPrinterW.
    std::vector<BYTE> served(ctx_->block->bytes, ctx_->block->bytes + StgGetDevmodeSize());
    reinterpret_cast<DEVMODEW*>(served.data())->dmCopies = copies;
    std::unique_ptr<PRINTER_INFO_2W, void (*)(void*)> info2(
        static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer_, 2)), StgFreeMem);
    ASSERT_NE(info2, nullptr);
    info2->pDevMode = reinterpret_cast<DEVMODEW*>(served.data());
    ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info2.get()), 0));
  }

  // Owned by the fixture: created in SetUp, destroyed in TearDown, null in between only if SetUp
  // stopped early.
  StgContext* ctx_ = nullptr;
  std::filesystem::path system_;
  // The data folder in Windows form, ending in a backslash, for the INI functions and for
  // comparing stored paths.
  std::u16string data_;
  // The same folder as data_ in host form, for std::filesystem and streams.
  std::filesystem::path data_host_;
};

// The server is programmed as type 18, which both syncs accept when their feature is on. The
// refusals below therefore come from the feature bits and not from the server's answer.
TEST_F(InstServerSync, AsShippedNoFlowLoadsALibrary) {
  stg_test::ClearFeatureOverrides();
  Program("[Types]\nOffice=18\n");
  EXPECT_EQ(InstSyncServerConfig(ctx_), 0);
  EXPECT_EQ(InstSyncServerConfigEx(ctx_), 0);
  EXPECT_FALSE(InstSyncServerConfigOnOpen(ctx_, nullptr, nullptr));
  std::vector<BYTE> dm(StgGetDevmodeSize());
  // A value no case here uses as a server type: finding 9 again after the call shows that the
  // refused pull did not write its output.
  uint8_t type = 9;
  EXPECT_FALSE(InstSyncPullServerDevmode(ctx_, reinterpret_cast<DEVMODEW*>(dm.data()), &type));
  EXPECT_EQ(type, 9);
  EXPECT_FALSE(InstClearServerSaveInformation(ctx_));
  InstServerTypeRecord record{};
  EXPECT_FALSE(InstQueryServerType(printer_, u"Office", &record));
  EXPECT_FALSE(InstIsServedPrinter(printer_, u"Office"));
  EXPECT_FALSE(std::filesystem::exists(system_ / "sync-server.log"));
  // The missing log shows that no export ran; this also rules out a library that was loaded and
  // never called.
  EXPECT_EQ(GetModuleHandleW(u"DOVEZODO.dll"), nullptr);
  EXPECT_EQ(Value(kEnvServerConnectionValue), -1);
}

TEST_F(InstServerSync, BasicSyncByServerType) {
  Feature(kBasic);
  struct Case {
    const char* name = "";
    int type = 0;
    int result = 0;
    std::vector<std::string> calls{};
  };
  // The complete order of a basic sync: type, clear, connect, client version, then size and
  // content of the bidi INI, and the disconnect last.
  const std::vector<std::string> full = {
      "KMGetServerType",  "KMSaveInformationClear", "KMPrintConfigConnect",   "KMClientOSType",
      "KMRegFileGetSize", "KMGetDataFile",          "KMPrintConfigDisConnect"};
  const Case cases[] = {
      {.name = "type 17", .type = 17, .result = 1, .calls = full},
      {.name = "type 18", .type = 18, .result = 1, .calls = full},
      {.name = "type 19 stops after the clear",
       .type = 19,
       .calls = {"KMGetServerType", "KMSaveInformationClear"}},
      {.name = "another type", .type = 5, .calls = {"KMGetServerType"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program("[Types]\nOffice=" + std::to_string(c.type) + "\n");
    // Without this the file made for type 17 would still be there for types 19 and 5, and the
    // existence check below would fail for them.
    std::filesystem::remove_all(data_host_ / "tavo");
    EXPECT_EQ(InstSyncServerConfig(ctx_), c.result);
    // The printer-wide settings come through the printer-data exports
    // (checked apart): here only the order of the others.
    std::vector<std::string> calls;
    // rfind with position 0 matches only at the start, so this is a prefix test. It drops both
    // KMGetPrinterData and KMGetPrinterDataSize.
    for (const std::string& call : Log())
      if (call.rfind("KMGetPrinterData", 0) != 0) calls.push_back(call);
    EXPECT_EQ(calls, c.calls);
    // Success records the connection as 1 and asks for a preset refresh; a sync that stopped
    // leaves both values missing (-1).
    EXPECT_EQ(Value(kEnvServerConnectionValue), c.result == 1 ? 1 : -1);
    EXPECT_EQ(Value(u"PresetRefresh"), c.result == 1 ? 1 : -1);
    EXPECT_EQ(std::filesystem::exists(data_host_ / "tavo" / "KV00C171.ini"), c.result == 1);
  }
  // The printer-wide settings are read from the served printer; synced
  // once, the next sync has nothing to do and loads nothing.
  Program("[Types]\nOffice=18\n");
  ASSERT_EQ(InstSyncServerConfig(ctx_), 1);
  EXPECT_NE(LogText().find("KMGetPrinterDataSize Office PrinterDriverData "), std::string::npos);
  // Only the log is removed here. Calling Program() instead would delete the recorded connection
  // and make the second sync run in full.
  std::filesystem::remove(system_ / "sync-server.log");
  // The result is still 1 although nothing is called: an existing connection counts as success.
  EXPECT_EQ(InstSyncServerConfig(ctx_), 1);
  EXPECT_TRUE(Log().empty());
}

TEST_F(InstServerSync, ExtendedSyncByServerType) {
  Feature(kExtended);
  // An INI with an empty [Office] section: the server has no list files, so the cases differ by
  // server type alone.
  ServerLists("");
  struct Case {
    int type = 0;
    int result = 0;
    // Checking the last call is enough to tell how far the flow came: KMSetDevmode means it ran to
    // its end, KMSaveInformationClear that type 19 stopped before connecting, KMGetServerType that
    // type 3 was turned away at once.
    const char* last = "";  // the last export called
  };
  const Case cases[] = {
      {.type = 17, .result = 1, .last = "KMSetDevmode"},
      {.type = 18, .result = 1, .last = "KMSetDevmode"},
      {.type = 19, .last = "KMSaveInformationClear"},
      {.type = 3, .last = "KMGetServerType"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Program("[Types]\nOffice=" + std::to_string(c.type) + "\n");
    std::filesystem::remove_all(Folder());
    EXPECT_EQ(InstSyncServerConfigEx(ctx_), c.result) << LogText();
    const std::vector<std::string> calls = Log();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), c.last);
    // The extended sync records two values on success, the connection and the "VoskerIni" value,
    // both 1. Neither may appear when it stops early.
    EXPECT_EQ(Value(kEnvServerConnectionValue), c.result == 1 ? 1 : -1);
    EXPECT_EQ(Value(kInstVoskerIniValue), c.result == 1 ? 1 : -1);
  }
}

TEST_F(InstServerSync, EachExportFailingLeavesThePrinterAsItWas) {
  // One real list entry with its file, so that the extended size and transfer steps have a preset
  // to work on besides the INI files.
  ServerLists("Count=1\nPresetList0=%SystemDrive%\\_tavo\\user0001.kst\n");
  std::ofstream(data_host_ / "user0001.kst") << "preset";
  struct Case {
    const char* name = "";
    int bit = kBasic;
    const char* fail = "";
    // False for the steps up to and including the connect, when there is nothing to close yet. It
    // stays true for a failing KMPrintConfigDisConnect, because that call is made and logged all
    // the same, and for KMSetDevmode, which follows the disconnect.
    bool disconnect = true;  // a connection was made and is closed
  };
  const Case cases[] = {
      {.name = "basic: clear", .fail = "KMSaveInformationClear", .disconnect = false},
      {.name = "basic: connect", .fail = "KMPrintConfigConnect", .disconnect = false},
      {.name = "basic: version", .fail = "KMClientOSType"},
      {.name = "basic: size", .fail = "KMRegFileGetSize"},
      {.name = "basic: transfer", .fail = "KMGetDataFile"},
      {.name = "extended: clear",
       .bit = kExtended,
       .fail = "KMSaveInformationClear",
       .disconnect = false},
      {.name = "extended: connect",
       .bit = kExtended,
       .fail = "KMPrintConfigConnectEx",
       .disconnect = false},
      {.name = "extended: version", .bit = kExtended, .fail = "KMClientOSType"},
      {.name = "extended: size", .bit = kExtended, .fail = "KMRegFileGetSize"},
      {.name = "extended: transfer", .bit = kExtended, .fail = "KMGetDataFile"},
      {.name = "extended: disconnect", .bit = kExtended, .fail = "KMPrintConfigDisConnect"},
      {.name = "extended: devmode", .bit = kExtended, .fail = "KMSetDevmode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feature(c.bit);
    // For the case "basic: version" this gives "[Types] Office=18, [Fail] KMClientOSType=5", one
    // entry per line: the type is acceptable, so the named export is the one thing that goes
    // wrong.
    Program(std::string("[Types]\nOffice=18\n[Fail]\n") + c.fail + "=5\n");
    std::filesystem::remove_all(Folder());
    const int result = c.bit == kBasic ? InstSyncServerConfig(ctx_) : InstSyncServerConfigEx(ctx_);
    EXPECT_EQ(result, 0);
    const std::vector<std::string> calls = Log();
    // The failing export must really have been reached; otherwise a 0 caused by some earlier step
    // would pass as this case.
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.fail), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "KMPrintConfigDisConnect") != calls.end(),
              c.disconnect);
    EXPECT_EQ(Value(kEnvServerConnectionValue), -1);
    EXPECT_EQ(Value(kInstVoskerIniValue), -1);
    // A failed extended sync must not leave a flag of 1 behind, since the refresh at open would
    // take that as a finished download and apply it.
    EXPECT_EQ(EnvIniReadInt(kInstVoskerSection, kInstVoskerFlagKey, 0,
                            (data_ + u"Office\\" + PrivateIniName()).c_str()),
              0);
  }
}

TEST_F(InstServerSync, ExtendedSyncDownloadsTheListsItsServerNames) {
  Feature(kExtended);
  // The two files stand in the data folder, which the list entries name as %SystemDrive%\_tavo.
  std::ofstream(data_host_ / "user0001.kst") << "preset one";
  std::ofstream(data_host_ / "quality.ksq") << "quality";
  struct Case {
    const char* name = "";
    std::string lists{};
    int result = 0;
    // Filled in for the successful case only. The refused cases are judged by the result, the flag
    // and the printer values instead.
    std::vector<std::string> files{};  // in the download folder afterwards
  };
  const Case cases[] = {
      {.name = "lists",
       .lists = "Count=1\nPresetList0=%SystemDrive%\\_tavo\\user0001.kst\nQualityCount=1\n"
                "QualityList0=%SystemDrive%\\_tavo\\quality.ksq\n",
       .result = 1,
       .files = {"KV00C171.ini", "user0001.kst", "quality.ksq"}},
      {.name = "a count past what is there ends at the missing entry",
       .lists = "Count=2\nPresetList0=%SystemDrive%\\_tavo\\user0001.kst\n"},
      {.name = "a path ending in a separator is refused",
       .lists = "Count=1\nPresetList0=%SystemDrive%\\_tavo\\\n"},
      {.name = "a path ending in .. is refused", .lists = "Count=1\nPresetList0=C:\\_tavo\\..\n"},
      {.name = "a path ending in . is refused", .lists = "Count=1\nPresetList0=C:\\_tavo\\.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerLists(c.lists);
    Program("[Types]\nOffice=17\n");
    // The download folder is emptied so that files of the successful case cannot vouch for a later
    // one.
    std::filesystem::remove_all(Folder());
    EXPECT_EQ(InstSyncServerConfigEx(ctx_), c.result) << LogText();
    // The devmode step names this module's file and its conversion export.
    EXPECT_EQ(LogText().find(" DrvConvertDevMode -> 0") != std::string::npos, c.result == 1);
    for (const std::string& f : c.files) EXPECT_TRUE(std::filesystem::exists(Folder() / f)) << f;
    const std::u16string ini = data_ + u"Office\\" + PrivateIniName();
    // The expected result doubles as the expected flag: a completed download is marked 1, ready
    // for the refresh at open, and a refused one reads as 0.
    EXPECT_EQ(EnvIniReadInt(kInstVoskerSection, kInstVoskerFlagKey, 0, ini.c_str()), c.result);
    EXPECT_EQ(Value(kEnvServerConnectionValue), c.result == 1 ? 1 : -1);
    EXPECT_EQ(Value(kInstVoskerIniValue), c.result == 1 ? 1 : -1);
    // Nothing is ever written outside the download folder.
    EXPECT_FALSE(std::filesystem::exists(data_host_ / ".." / "user0001.kst"));
  }
}

TEST_F(InstServerSync, DownloadSizesAreBounded) {
  Feature(kBasic);
  struct Case {
    const char* name = "";
    const char* size = "";
    int result = 0;
    // Whether KMGetDataFile is expected. A size of 0 succeeds without it: there is nothing to
    // fetch, and the local file is simply made empty.
    bool transfer = false;
    bool empty_file = false;
  };
  const Case cases[] = {
      {.name = "zero-size bidi INI: an empty local file",
       .size = "0",
       .result = 1,
       .empty_file = true},
      {.name = "a size past any INI is refused", .size = "4294967295"},
      {.name = "as the file is", .size = "", .result = 1, .transfer = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = "[Types]\nOffice=18\n";
    // The section is left out altogether for "", so the last case runs against the file as it is.
    if (c.size[0] != 0) ini += std::string("[Sizes]\nKMRegFileGetSize=") + c.size + "\n";
    Program(ini);
    const std::filesystem::path local = data_host_ / "tavo" / "KV00C171.ini";
    std::filesystem::create_directories(local.parent_path());
    // Old content makes the outcomes distinct: the zero-size case must cut these three bytes down
    // to 0, and the refused size 4294967295, the largest 32-bit value, must leave "old" standing.
    std::ofstream(local) << "old";
    EXPECT_EQ(InstSyncServerConfig(ctx_), c.result) << LogText();
    const std::vector<std::string> calls = Log();
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "KMGetDataFile") != calls.end(), c.transfer)
        << LogText();
    if (c.empty_file) {
      EXPECT_TRUE(std::filesystem::exists(local));
      EXPECT_EQ(std::filesystem::file_size(local), 0u);
    }
    if (c.result == 0) {
      EXPECT_EQ(tavo_test::ReadWholeFile(local), "old");
    }
  }
}

TEST_F(InstServerSync, DevmodePullTakesOnlyADevmodeOfTheModulesSize) {
  Feature(kExtended);
  const size_t size = StgGetDevmodeSize();
  // The served printer's devmode: this context's, marked.
  std::vector<BYTE> served(ctx_->block->bytes, ctx_->block->bytes + size);
  // The mark is the first byte of the devmode. It tells the served devmode from the 0xEE filling
  // that each case starts with.
  served[0] = u'S';
  std::unique_ptr<PRINTER_INFO_2W, void (*)(void*)> info2(
      static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer_, 2)), StgFreeMem);
  ASSERT_NE(info2, nullptr);
  info2->pDevMode = reinterpret_cast<DEVMODEW*>(served.data());
  ASSERT_TRUE(SetPrinterW(printer_, 2, reinterpret_cast<LPBYTE>(info2.get()), 0));
  struct Case {
    const char* name = "";
    // Defaults to 18, the type that is pulled, so a case only has to name what departs from the
    // good path.
    int type = 18;
    const char* reported = "";  // the size the library reports ("": the real one)
    BOOL result = FALSE;
  };
  const Case cases[] = {
      {.name = "type 18, same size", .result = TRUE},
      {.name = "type 18, another size", .reported = "100"},
      {.name = "type 17 is not pulled", .type = 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini = "[Types]\nOffice=" + std::to_string(c.type) + "\n";
    if (c.reported[0] != 0) ini += std::string("[Sizes]\nKMDevmodeSize=") + c.reported + "\n";
    Program(ini);
    // The buffer is filled with 0xEE so that dm[0] can become 'S' only through a pull.
    std::vector<BYTE> dm(size, 0xEE);
    uint8_t type = 0;
    EXPECT_EQ(InstSyncPullServerDevmode(ctx_, reinterpret_cast<DEVMODEW*>(dm.data()), &type),
              c.result)
        << LogText();
    // The type is reported even when the pull is refused, unlike the call with the feature off,
    // which leaves it untouched.
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(dm[0] == u'S', c.result == TRUE);
    const std::vector<std::string> calls = Log();
    // With a reported size of 100 the flow connects, sees the mismatch and disconnects without
    // ever asking for the devmode, so nothing is written into a buffer of the wrong size.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "KMDevmode") != calls.end(), c.result == TRUE);
    // A connection made is closed.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "KMPrintConfigDisConnect") != calls.end(),
              c.type == 18);
  }
}

TEST_F(InstServerSync, ServerTypeQueryAndSaveInformationClear) {
  Feature(kExtended);
  struct Case {
    int type = 0;
    // Served and cleared are separate answers: type 17 gives both, type 18 allows the clear
    // without counting as a served printer, and types 19 and 0 give neither.
    BOOL served = FALSE;
    BOOL cleared = FALSE;
  };
  const Case cases[] = {
      {.type = 17, .served = TRUE, .cleared = TRUE},
      {.type = 18, .cleared = TRUE},
      {.type = 19},
      {.type = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Program("[Types]\nOffice=" + std::to_string(c.type) + "\n");
    InstServerTypeRecord record{};
    // TRUE says that the query worked, not that the type is usable: type 0 also returns TRUE. The
    // caller has to look at server_type.
    EXPECT_TRUE(InstQueryServerType(printer_, u"Office", &record));
    EXPECT_EQ(record.server_type, c.type);
    EXPECT_EQ(InstIsServedPrinter(printer_, u"Office"), c.served);
    EXPECT_EQ(InstClearServerSaveInformation(ctx_), c.cleared);
    const std::vector<std::string> calls = Log();
    // Only the type and the clear: no connection.
    for (const std::string& call : calls)
      EXPECT_TRUE(call == "KMGetServerType" || call == "KMSaveInformationClear") << call;
  }
}

TEST_F(InstServerSync, RefreshAtOpenFollowsTheDownloadedFlag) {
  Feature(kExtended);
  // The stamps come first so that the refresh meets a printer whose setup counts as current.
  ASSERT_NO_FATAL_FAILURE(CurrentStamps());
  std::unique_ptr<PRINTER_INFO_2W, void (*)(void*)> info2(
      static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer_, 2)), StgFreeMem);
  struct Case {
    const char* name = "";
    int flag = 0;        // "VoskerFlg" of the downloaded INI, -1 none
    int connection = 1;  // "VoskerConnection", -1 missing
    BOOL applied = FALSE;
    int64_t connection_after = 0;
    int64_t mirrored = 0;  // "VoskerIni" afterwards
    int flag_after = 0;
  };
  // The flag drives the outcome. 1 means downloaded and not yet applied: the lists are taken over
  // and both the flag and "VoskerIni" become 2. 2 means applied before: "VoskerIni" is set to 2
  // but nothing is applied again. 0 applies nothing and records nothing. A missing connection is
  // recorded as 1 when the flag is 1 or 2.
  const Case cases[] = {
      {.name = "flag 0", .flag = 0, .connection_after = 1, .mirrored = -1},
      {.name = "flag 1: applied",
       .flag = 1,
       .applied = TRUE,
       .connection_after = 1,
       .mirrored = 2,
       .flag_after = 2},
      {.name = "flag 2: applied before",
       .flag = 2,
       .connection_after = 1,
       .mirrored = 2,
       .flag_after = 2},
      {.name = "flag 1, no connection yet: taken and applied",
       .flag = 1,
       .connection = -1,
       .applied = TRUE,
       .connection_after = 1,
       .mirrored = 2,
       .flag_after = 2},
      {.name = "flag 2, no connection yet: recorded only",
       .flag = 2,
       .connection = -1,
       .connection_after = 1,
       .mirrored = 2,
       .flag_after = 2},
      {.name = "no download, no connection",
       .flag = -1,
       .connection = -1,
       .connection_after = -1,
       .mirrored = -1},
  };
  ServerLists("Count=1\nPresetList0=%SystemDrive%\\_tavo\\user0001.kst\nPresetList0Name=One\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program("[Types]\nOffice=18\n");
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    const std::u16string ini = data_ + u"Office\\" + PrivateIniName();
    std::ofstream(Folder() / Utf16ToUtf8(PrivateIniName()))
        << "[Office]\nCount=1\nPresetList0=C:\\server\\user0001.kst\nPresetList0Name=One\n";
    std::ofstream(Folder() / "KV00C171.ini") << "[Office]\nBidiFlag=1\nBidiFunc=3\n";
    // For -1 no flag is written, although the downloaded INI itself exists; it then reads as 0.
    // With no connection either, the refresh must leave every value missing.
    if (c.flag >= 0) {
      EnvIniWriteString(kInstVoskerSection, kInstVoskerFlagKey,
                        Utf8ToUtf16(std::to_string(c.flag)).c_str(), ini.c_str());
    }
    // Program() has just deleted the connection value, so skipping this write is what produces the
    // "no connection yet" cases.
    if (c.connection >= 0) {
      ASSERT_TRUE(InstWriteVoskerConnection(printer_, 1));
    }
    EXPECT_EQ(InstSyncServerConfigOnOpen(ctx_, info2.get(), nullptr), c.applied);
    EXPECT_EQ(Value(kEnvServerConnectionValue), c.connection_after);
    EXPECT_EQ(Value(kInstVoskerIniValue), c.mirrored);
    EXPECT_EQ(EnvIniReadInt(kInstVoskerSection, kInstVoskerFlagKey, 0, ini.c_str()), c.flag_after);
    // Only the type is asked: no connection is made at open.
    for (const std::string& call : Log()) EXPECT_EQ(call, "KMGetServerType");
    if (c.applied) {
      // The server's list is this printer's now, its file in the data folder.
      WCHAR value[kEnvPathChars] = {};
      EnvIniReadString(EnvGetListSectionName(ctx_), u"PresetList0", u"", value, kEnvPathChars,
                       EnvGetPrivateIniPath(ctx_));
      EXPECT_EQ(std::u16string(value), data_ + u"user0001.kst");
      // The display name is carried over unchanged along with the path.
      EnvIniReadString(EnvGetListSectionName(ctx_), u"PresetList0Name", u"", value, kEnvPathChars,
                       EnvGetPrivateIniPath(ctx_));
      EXPECT_EQ(std::u16string(value), u"One");
    }
  }
}

// The module's entries run the refresh at open (the merge without a sheet)
// and the devmode pull (the driver-default conversion) only while the
// extended sync is built in.
TEST_F(InstServerSync, TheMergeAndTheDefaultConversionRunTheirFlowsUnderTheFeature) {
  ASSERT_NO_FATAL_FAILURE(CurrentStamps());
  ServerLists("");
  DWORD done = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, u"BatchInstallDone", REG_DWORD,
                            reinterpret_cast<BYTE*>(&done), sizeof(done)),
            static_cast<DWORD>(ERROR_SUCCESS));
  // 42 differs from the single copy of the driver's own default, so the copy count alone tells
  // which devmode the conversion returned.
  ASSERT_NO_FATAL_FAILURE(StoreDevmodeWithCopies(42));
  struct Case {
    const char* name = "";
    bool feature = false;
    const char* ini = "";
    // The download starts at 1 in each case: 2 means that the merge ran the refresh, 1 that it
    // left the download alone.
    int flag_after = 0;  // the downloaded "VoskerFlg" after the merge
    SHORT copies = 0;    // of the driver's default devmode
  };
  const Case cases[] = {
      {.name = "as shipped", .ini = "[Types]\nOffice=18\n", .flag_after = 1, .copies = 1},
      {.name = "type 18: refreshed, the server's devmode",
       .feature = true,
       .ini = "[Types]\nOffice=18\n",
       .flag_after = 2,
       .copies = 42},
      {.name = "type 17: refreshed, no devmode pulled",
       .feature = true,
       .ini = "[Types]\nOffice=17\n",
       .flag_after = 2,
       .copies = 1},
      {.name = "a devmode of another size is not taken",
       .feature = true,
       .ini = "[Types]\nOffice=18\n[Sizes]\nKMDevmodeSize=100\n",
       .flag_after = 2,
       .copies = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::ClearFeatureOverrides();
    if (c.feature) Feature(kExtended);
    Program(c.ini);
    // Must follow Program(), which deletes this value.
    ASSERT_TRUE(InstWriteVoskerConnection(printer_, 1));
    Downloaded(1);
    std::vector<BYTE> merged(StgGetDevmodeSize());
    // DM_OUT_BUFFER without DM_IN_PROMPT merges without showing a sheet; a result of 1 is IDOK.
    ASSERT_EQ(
        UiDocumentProperties(nullptr, printer_, const_cast<LPWSTR>(u"Office"),
                             reinterpret_cast<DEVMODEW*>(merged.data()), nullptr, DM_OUT_BUFFER),
        1);
    EXPECT_EQ(DownloadedFlag(), c.flag_after);
    EXPECT_EQ(Value(kInstVoskerIniValue), c.feature ? 2 : -1);
    std::vector<BYTE> dm(StgGetDevmodeSize());
    LONG size = static_cast<LONG>(dm.size());
    // Runs against the same log as the merge, so the checks below see the calls of both entries
    // together.
    ASSERT_TRUE(UiConvertDevMode(u"Office", nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &size,
                                 CDM_DRIVER_DEFAULT));
    EXPECT_EQ(reinterpret_cast<DEVMODEW*>(dm.data())->dmCopies, c.copies);
    const std::vector<std::string> calls = Log();
    // KMDevmode is called just where its devmode ends up being used: neither type 17 nor the size
    // of 100 gets that far.
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "KMDevmode") != calls.end(), c.copies == 42);
    // With the feature off, neither entry calls into the library at all.
    EXPECT_EQ(calls.empty(), !c.feature);
  }
}

// A failed extended sync writes none of the server printer's printer-wide
// values, and the context keeps its own; a sync that succeeds takes them. The
// server printer ("Server") is another local printer.
TEST_F(InstServerSync, AFailedSyncLeavesThePrintersValuesAsTheyWere) {
  HANDLE server = stg_testing::InstallPrinter(
      {.name = u"Server", .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(server, nullptr);
  // A printer-wide setting of the class the sync reads, stored in the
  // server printer's data with another value than this printer's.
  StgContext* sctx = UiCreateContext(server, server, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(sctx, nullptr);
  const StgItemRow* row = nullptr;
  // Fetches this printer's value and, through row, the setting's description. The row is used
  // later to write the server's value and to find the key of the stored one.
  const uint64_t here = StgGetValue(ctx_, kStgIdSourceOptionTypeDuplex, &row);
  ASSERT_NE(row, nullptr);
  // Any value that differs will do: 0 becomes 1, anything else becomes 0. With equal values a
  // wrongly copied setting could not be noticed.
  ASSERT_TRUE(StgSetValue(sctx, kStgIdSourceOptionTypeDuplex, here == 0 ? 1 : 0));
  ASSERT_TRUE(EnvWriteSettingToPrinterData(server, sctx, row));
  UiDestroyContext(sctx, kStgReleaseFreeNow);
  ServerLists("");
  // Appends, because ServerLists() has just truncated the file; in the other order this section
  // would be lost. It gives the served printer, "Server", an empty list section of its own.
  std::ofstream(data_host_ / Utf16ToUtf8(PrivateIniName()), std::ios::app) << "[Server]\nCount=0\n";
  // Reads the raw bytes of this printer's stored setting for a before and after comparison. A
  // missing value, or one that does not fit in 64 bytes, gives an empty vector.
  const auto stored = [&]() {
    DWORD type = 0, needed = 0;
    std::vector<BYTE> bytes(64);
    const DWORD rc = GetPrinterDataW(printer_, row->ini_key, &type, bytes.data(), 64, &needed);
    bytes.resize(rc == ERROR_SUCCESS ? needed : 0);
    return bytes;
  };
  struct Case {
    const char* name = "";
    const char* fail = "";  // "" : the sync succeeds
  };
  // The successful case has to stay last. It stores the server's value in this printer's data, and
  // after that a failing case could no longer tell a wrong write from what was already there.
  const Case cases[] = {
      {.name = "extended: disconnect fails", .fail = "KMPrintConfigDisConnect"},
      {.name = "extended: devmode fails", .fail = "KMSetDevmode"},
      {.name = "extended: done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feature(kExtended);
    std::string ini = "[Types]\nOffice=18\n[Server]\nName=Server\n";
    if (c.fail[0] != 0) ini += std::string("[Fail]\n") + c.fail + "=5\n";
    Program(ini);
    std::filesystem::remove_all(Folder());
    const std::vector<BYTE> before = stored();
    // Puts the context back to this printer's own value, so that each case starts from the same
    // state.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdSourceOptionTypeDuplex, here));
    const int result = InstSyncServerConfigEx(ctx_);
    const bool done = c.fail[0] == 0;
    EXPECT_EQ(result, done ? 1 : 0) << LogText();
    // Checked for the failing cases too: the server's value had been read by then, so an unchanged
    // printer shows that it was held back, not that the flow never reached it.
    EXPECT_NE(LogText().find("KMGetPrinterData Server PrinterDriverData"), std::string::npos);
    if (done) {
      EXPECT_NE(stored(), before);
      // The running context takes the new value as well as the printer data, so it needs no reload
      // to see it.
      EXPECT_NE(StgGetValue(ctx_, kStgIdSourceOptionTypeDuplex), here);
    } else {
      EXPECT_EQ(stored(), before);
      EXPECT_EQ(StgGetValue(ctx_, kStgIdSourceOptionTypeDuplex), here);
      // A failed sync must not ask for a preset refresh either.
      EXPECT_EQ(Value(u"PresetRefresh"), -1);
    }
  }
  ClosePrinter(server);
}

TEST(InstStripFileNameChars, RemovesEveryCharacterAFileNameCannotHold) {
  struct Case {
    const char16_t* text = u"";
    const char16_t* expected = u"";
  };
  // The fourth case loses its three backslashes and joins "server" to "Office 2"; the space stays,
  // being allowed in a file name. The third consists of nothing but forbidden characters and ends
  // up empty, which still counts as success.
  const Case cases[] = {
      {u"Office", u"Office"},
      // ':' goes too: "C:" inside a folder name would name a drive.
      {u"a/b:c", u"abc"},
      {u"\"*/:<>?\\|", u""},
      {u"\\\\server\\Office 2", u"serverOffice 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    WCHAR text[kInstSyncPathChars] = {};
    WStrCopy(text, kInstSyncPathChars, std::u16string_view(c.text));
    EXPECT_TRUE(InstStripFileNameChars(text, kInstSyncPathChars));
    EXPECT_EQ(std::u16string(text), c.expected);
  }
  // Text reaching the limit without its terminator is left as it was.
  WCHAR full[kInstSyncPathChars];
  // Every element is a character that would normally be stripped and no terminator is written, so
  // any processing would show.
  for (WCHAR& ch : full) ch = u'/';
  EXPECT_FALSE(InstStripFileNameChars(full, kInstSyncPathChars));
  // Looking at both ends shows that the text was neither shortened nor given a terminator in its
  // last place.
  EXPECT_EQ(full[0], u'/');
  EXPECT_EQ(full[kInstSyncPathChars - 1], u'/');
}

}  // namespace
