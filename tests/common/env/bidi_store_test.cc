/*
 * Checks how the outcome of a bidi update is stored and brought back: in the printer's section of
 * the bidi INI, in the spooler's printer data, and from a server's copy of the section. It also
 * covers the gate that says whether server sync is on, and the copying of one printer data value
 * through a provider's size and read calls. The tests set up storage directly, make the call, then
 * read the storage back, often with write failures switched on in between. Storage carries over
 * between the cases of a test, so the loops restore their starting state first.
 */
#include "common/env/bidi_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "tests/common/env/bidi_fixture.h"

namespace {

using bidi_testing::BidiTest;

// Adds helpers that set or read INI keys, registry values and debug output from outside the
// functions under test.
class BidiStore : public BidiTest {
 protected:
  // Uses EXPECT_TRUE because ASSERT_TRUE cannot be used in a function that returns a value.
  std::u16string IniPath() {
    WCHAR path[kEnvPathChars];
    EXPECT_TRUE(EnvGetBidiIniPath(path, ctx_));
    return path;
  }
  std::string Key(const char16_t* section, const char16_t* key, const char16_t* file) {
    WCHAR text[64] = {};
    EnvIniReadString(section, key, u"<none>", text, 64, file);
    return Utf16ToUtf8(text);
  }
  // Lines of debug output that name `text`.
  size_t DebugLines(const std::string& text) {
    std::istringstream in(root_.ReadHostFile("debug.log"));
    size_t n = 0;
    // The comparison adds 0 or 1, so a line that names the text twice still counts once.
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  }
  // RegCreateKeyExW opens the key if it already exists, so a repeated call just replaces the
  // value.
  void SetRegistry(const char16_t* value, uint32_t v) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HALVO\\Vantu Printer Driver", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  // Makes the server sync library present or absent; a one-byte file will do. It needs a feature
  // override in force, because without one there is no library path to ask for.
  void PutComponent(bool present) {
    WCHAR library[kEnvPathChars];
    ASSERT_TRUE(EnvGetServerSyncDllPath(library, kEnvPathChars, ctx_));
    auto host = platform::MapPath(library);
    ASSERT_TRUE(host);
    if (present) {
      ASSERT_TRUE(platform::EnsureParentDirs(*host));
      std::ofstream(*host) << "x";
    } else {
      // Removing a file that is not there is no error, so the absent state can be asked for at any
      // time.
      std::filesystem::remove(*host);
    }
  }
};

// The two functions read the same key by different rules: with 7, EnvHasBidiIniFlag sees no valid
// flag while EnvGetBidiIniFlag takes it as set. Callers therefore cannot swap one for the other.
TEST_F(BidiStore, IniFlagTests) {
  const std::u16string ini = IniPath();
  const struct {
    const char* name;
    const char16_t* flag;  // null: no section at all
    BOOL has;
    BOOL set;
  } cases[] = {
      {"no section", nullptr, FALSE, FALSE},
      {"flag 0", u"0", TRUE, FALSE},
      {"flag 1", u"1", TRUE, TRUE},
      {"flag 7 reads as absent", u"7", FALSE, TRUE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing must also answer 1 when there is no section to clear, as in the first pass.
    EXPECT_EQ(EnvClearBidiIni(ctx_), 1);
    if (c.flag != nullptr) {
      ASSERT_TRUE(EnvIniWriteString(u"Office", u"BidiFlag", c.flag, ini.c_str()));
    }
    EXPECT_EQ(EnvHasBidiIniFlag(ctx_), c.has);
    EXPECT_EQ(EnvGetBidiIniFlag(ctx_), c.set);
  }
}

// Saves the settings, changes them, and expects applying the INI to bring them back. BidiFunc is
// written in decimal: 0x45 is 4 * 16 + 5 = 69.
TEST_F(BidiStore, SaveAndApplyRoundTrip) {
  StgSetValue(ctx_, kStgIdPrinterMemory, 2048);
  StgSetBidiConfiguredFlag(ctx_, 0x45);
  ASSERT_EQ(EnvSaveBidiIni(ctx_), 1);
  const std::u16string ini = IniPath();
  EXPECT_EQ(Key(u"Office", u"BidiFlag", ini.c_str()), "1");
  EXPECT_EQ(Key(u"Office", u"BidiFunc", ini.c_str()), "69");
  EXPECT_EQ(Key(u"Office", u"BidiExFlag", ini.c_str()), "1");
  EXPECT_EQ(Key(u"Office", u"tdmPrinterMemory", ini.c_str()), "2048");
  // Only printer-wide members travel; secrets never do.
  EXPECT_EQ(Key(u"Office", u"dmCopies", ini.c_str()), "<none>");

  // Both values are changed, so the ones expected below can come from nowhere but the INI.
  StgSetValue(ctx_, kStgIdPrinterMemory, 1);
  StgSetBidiConfiguredFlag(ctx_, 0);
  EXPECT_EQ(EnvApplyBidiIni(ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrinterMemory), 2048u);
  EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), 0x45);
  EXPECT_EQ(EnvGetBidiIniFunc(ctx_), 69);

  // A damaged section changes nothing.
  ASSERT_TRUE(EnvIniWriteString(u"Office", u"KstVersion", u"9999", ini.c_str()));
  // The section still holds 2048; the memory has to stay at 1, which shows that the odd version
  // kept the whole section out.
  StgSetValue(ctx_, kStgIdPrinterMemory, 1);
  EnvApplyBidiIni(ctx_);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrinterMemory), 1u);

  EXPECT_EQ(EnvClearBidiIni(ctx_), 1);
  // The answer for a missing value is -1, because 0 can be a real set of bits.
  EXPECT_EQ(EnvGetBidiIniFunc(ctx_), -1);
  EXPECT_EQ(Key(u"Office", u"tdmPrinterMemory", ini.c_str()), "<none>");
}

// The flag and the function bits as kept in printer data. Rewriting the flag needs a value to read
// and then a write that succeeds, so it fails both before the first store and while writes are
// denied.
TEST_F(BidiStore, PrinterDataValues) {
  uint32_t flag = 0;
  BYTE func = 0;
  EXPECT_FALSE(EnvGetBidiFlag(printer_, &flag));
  EXPECT_FALSE(EnvRewriteBidiFlag(ctx_)) << "nothing to read back";
  ASSERT_TRUE(EnvSetBidiFlag(printer_, 1, ctx_));
  ASSERT_TRUE(EnvSetBidiFunc(printer_, 0x41, ctx_));
  EXPECT_TRUE(EnvIsBidiFlagSet(printer_, ctx_));
  EXPECT_TRUE(EnvGetBidiFunc(printer_, &func));
  EXPECT_EQ(func, 0x41);
  EXPECT_TRUE(EnvRewriteBidiFlag(ctx_));
  platform::test::SetPrinterDataWriteDenied(true);
  EXPECT_FALSE(EnvRewriteBidiFlag(ctx_));
  platform::test::SetPrinterDataWriteDenied(false);
  // A value of another size counts as missing.
  const uint16_t two = 1;
  // Two bytes are stored where the flag is read as four, so the 1 in them does not count.
  ASSERT_EQ(
      SetPrinterDataW(printer_, u"BidiFlag", REG_BINARY, reinterpret_cast<const BYTE*>(&two), 2),
      ERROR_SUCCESS);
  EXPECT_FALSE(EnvIsBidiFlagSet(printer_, ctx_));
  ASSERT_TRUE(EnvSetBidiFlag(printer_, 2, ctx_));
  EXPECT_FALSE(EnvIsBidiFlagSet(printer_, ctx_)) << "bit 0 clear";
}

// Refreshes twice: first from a server section without a flag, which drops the local section and
// leaves the settings alone, then from a complete one, which is applied, saved under the local
// name and marked with "PresetRefresh".
TEST_F(BidiStore, PresetRefresh) {
  auto server = platform::MapPath(u"C:\\_tavo\\server.ini");
  ASSERT_TRUE(server);
  const std::u16string server_path = u"C:\\_tavo\\server.ini";
  InstServerSyncRecord record = {};
  // The name differs from the local "Office", so the refresh has to read under one name and save
  // under the other.
  WStrCopy(record.section_name, kStgNameChars, u"OFFICE-ON-SERVER");

  // No "BidiFlag" in the server's section: the local section goes.
  ASSERT_EQ(EnvSaveBidiIni(ctx_), 1);
  std::ofstream(*server, std::ios::trunc) << "[OFFICE-ON-SERVER]\nBidiFunc=3\n";
  const uint32_t memory = static_cast<uint32_t>(StgGetValue(ctx_, kStgIdPrinterMemory));
  EXPECT_EQ(EnvOnPresetRefresh(server_path.c_str(), &record, ctx_), 1);
  EXPECT_FALSE(EnvHasBidiIniFlag(ctx_));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrinterMemory), memory);
  DWORD type = 0, needed = 0;
  // Asked with a null buffer, a value that exists would answer ERROR_MORE_DATA; any other answer
  // means that no mark was left.
  EXPECT_NE(GetPrinterDataW(printer_, u"PresetRefresh", &type, nullptr, 0, &needed),
            ERROR_MORE_DATA);

  // A section from a server copy saved under the server's name.
  StgSetValue(ctx_, kStgIdPrinterMemory, 8192);
  StgSetBidiConfiguredFlag(ctx_, 0x05);
  {
    // Saved as the server would, under its section name.
    WCHAR saved[kStgNameChars];
    // The settings file takes its section name from the context's printer name, so that name is
    // swapped for the save and put back afterwards.
    WStrCopy(saved, kStgNameChars, ctx_->ws->printer_name);
    WStrCopy(ctx_->ws->printer_name, kStgNameChars, u"OFFICE-ON-SERVER");
    ASSERT_EQ(EnvSaveSettingsFile(printer_, server_path.c_str(), kEnvFileAllEntries, ctx_), 1);
    WStrCopy(ctx_->ws->printer_name, kStgNameChars, saved);
  }
  ASSERT_TRUE(EnvIniWriteString(u"OFFICE-ON-SERVER", u"BidiFlag", u"1", server_path.c_str()));
  // 9 differs from the 0x05 set in the context above, so the bits found after the refresh must
  // come from this key.
  ASSERT_TRUE(EnvIniWriteString(u"OFFICE-ON-SERVER", u"BidiFunc", u"9", server_path.c_str()));
  // Overwrites the 8192 that was just saved, so the refresh has something to bring back.
  StgSetValue(ctx_, kStgIdPrinterMemory, 1);
  EXPECT_EQ(EnvOnPresetRefresh(server_path.c_str(), &record, ctx_), 1);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrinterMemory), 8192u);
  EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), 9);
  EXPECT_EQ(Utf16ToUtf8(EnvGetPrinterName(ctx_)), "Office") << "the name is put back";
  EXPECT_TRUE(EnvGetBidiIniFlag(ctx_)) << "saved locally";
  EXPECT_EQ(EnvGetBidiIniFunc(ctx_), 9);
  uint32_t refresh = 0;
  EXPECT_TRUE(EnvGetPrinterDataExact(printer_, &refresh, 4, u"PresetRefresh"));
  EXPECT_EQ(refresh, 1u);
  EXPECT_EQ(Key(u"Office", u"PresetRefresh", EnvGetPrivateIniPath(ctx_)), "1");
}

// A write that fails is the answer and nothing after it is written: no
// "BidiFlag" over settings that were not saved, no "PresetRefresh" for a
// refresh that was not stored, no section dropped that is still there.
TEST_F(BidiStore, FailedWritesAreTheAnswer) {
  // One loop runs clear, save and refresh against the same kinds of failure and compares both the
  // answer and what is left in storage.
  const std::u16string server_path = u"C:\\_tavo\\server.ini";
  auto server = platform::MapPath(server_path.c_str());
  ASSERT_TRUE(server);
  InstServerSyncRecord record = {};
  WStrCopy(record.section_name, kStgNameChars, u"OFFICE-ON-SERVER");
  enum class Call { kClear, kSave, kRefresh };
  struct Case {
    const char* name;
    Call call;
    bool local_section;  // the local bidi INI has the printer's section before
    bool server_flag;    // the server's section has a "BidiFlag"
    int failed_writes;   // file writes that fail (-1: all)
    bool printer_data_denied;
    int answer;
    DWORD error;  // the last error after a failure
    // Whether the local section has its flag after the call: a failed clear keeps the old one, a
    // failed save must not add one.
    bool local_flag_after;
    bool refresh_marked;  // "PresetRefresh" in printer data and the private INI
  };
  // With failed_writes at 1 just the first write fails and later ones could succeed, so a missing
  // flag shows that the save stops at the first failure. When printer data is denied, the local
  // save has already gone through, so the flag is there but the refresh is not marked.
  const Case cases[] = {
      {"clear on a full disk", Call::kClear, true, false, -1, false, 0, ERROR_DISK_FULL, true,
       false},
      {"clear", Call::kClear, true, false, 0, false, 1, 0, false, false},
      {"save on a full disk", Call::kSave, false, false, -1, false, 0, ERROR_DISK_FULL, false,
       false},
      {"save whose settings write fails", Call::kSave, false, false, 1, false, 0, ERROR_WRITE_FAULT,
       false, false},
      {"refresh without a server flag on a full disk", Call::kRefresh, true, false, -1, false, 0,
       ERROR_DISK_FULL, true, false},
      {"refresh whose local save fails", Call::kRefresh, false, true, -1, false, 0, ERROR_DISK_FULL,
       false, false},
      {"refresh whose printer data is denied", Call::kRefresh, false, true, 0, true, 0,
       ERROR_ACCESS_DENIED, true, false},
      {"refresh", Call::kRefresh, false, true, 0, false, 1, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Brings the local section to the state the case starts from. This writes too, so it has to
    // come before the failures are switched on.
    ASSERT_EQ(c.local_section ? EnvSaveBidiIni(ctx_) : EnvClearBidiIni(ctx_), 1);
    DeletePrinterDataW(printer_, u"PresetRefresh");
    // A null value removes the key, so a mark left by an earlier case cannot be taken for a new
    // one.
    ASSERT_TRUE(
        EnvIniWriteString(u"Office", u"PresetRefresh", nullptr, EnvGetPrivateIniPath(ctx_)));
    std::ofstream(*server, std::ios::trunc)
        << "[OFFICE-ON-SERVER]\n"
        << (c.server_flag ? "BidiFlag=1\n" : "") << "BidiFunc=3\n";

    // The two kinds of failure carry different errors, which lets a case check that the cause
    // itself reaches the caller.
    if (c.failed_writes != 0)
      platform::test::FailNextWrites(c.failed_writes,
                                     c.failed_writes < 0 ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    platform::test::SetPrinterDataWriteDenied(c.printer_data_denied);
    SetLastError(0);
    // -1 is neither success nor failure, so it would show up if no call had been made.
    int answer = -1;
    switch (c.call) {
      case Call::kClear:
        answer = EnvClearBidiIni(ctx_);
        break;
      case Call::kSave:
        answer = EnvSaveBidiIni(ctx_);
        break;
      case Call::kRefresh:
        answer = EnvOnPresetRefresh(server_path.c_str(), &record, ctx_);
        break;
    }
    // Taken at once, since the calls after it may change the last error. The failures are switched
    // off before the checks read the storage back.
    const DWORD error = GetLastError();
    platform::test::ClearFileFaults();
    platform::test::SetPrinterDataWriteDenied(false);

    EXPECT_EQ(answer, c.answer);
    // The last error says something only after a failure.
    if (c.answer == 0) {
      EXPECT_EQ(error, c.error);
    }
    EXPECT_EQ(EnvHasBidiIniFlag(ctx_), c.local_flag_after ? TRUE : FALSE);
    uint32_t refresh = 0;
    EXPECT_EQ(EnvGetPrinterDataExact(printer_, &refresh, 4, u"PresetRefresh") != FALSE,
              c.refresh_marked);
    EXPECT_EQ(Key(u"Office", u"PresetRefresh", EnvGetPrivateIniPath(ctx_)),
              c.refresh_marked ? "1" : "<none>");
  }
}

// Where no answer can carry the failure, it is one line of debug output
// naming the file, and the section stays for the next try.
TEST_F(BidiStore, AClearThatCannotAnswerIsLoggedOnce) {
  const std::u16string ini = IniPath();
  const std::string file = Utf16ToUtf8(ini);
  struct Case {
    const char* name;
    int failed_writes;
    size_t lines;
  };
  const Case cases[] = {{"written", 0, 0}, {"full disk", -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(EnvSaveBidiIni(ctx_), 1);
    // Earlier output stays in the log, so the case compares the number of lines before and after
    // the call.
    const size_t before = DebugLines(file);
    if (c.failed_writes != 0) platform::test::FailNextWrites(c.failed_writes, ERROR_DISK_FULL);
    EnvClearBidiIniOrLog(ctx_);
    platform::test::ClearFileFaults();
    EXPECT_EQ(DebugLines(file) - before, c.lines);
    EXPECT_EQ(EnvHasBidiIniFlag(ctx_), c.lines != 0 ? TRUE : FALSE);
  }
}

// Being enabled takes a feature, its registry switch and the library file. The state also needs a
// terminal server: without one it is 0 although sync is enabled. With one, connection 1 gives
// state 1, while connection 2 or none gives state 2.
TEST_F(BidiStore, ServerSyncGate) {
  // Shipped: neither feature, so never enabled and state 0.
  SetRegistry(u"VOSKER_FLG", 1);
  SetRegistry(u"KMBIDI_FLG", 1);
  WCHAR path[kEnvPathChars];
  EXPECT_FALSE(EnvGetServerSyncDllPath(path, kEnvPathChars, ctx_));
  EXPECT_FALSE(EnvIsServerSyncEnabled(ctx_));
  EXPECT_EQ(EnvGetServerSyncState(ctx_), 0);

  std::filesystem::copy_file(TAVO_HOST_KV00C150, folder_ / "KV00C150.dll");
  ASSERT_TRUE(platform::SetMachineFact("TerminalServer", u"1"));
  const struct {
    const char* name;
    // Picks the library and the registry switch: 0 goes with DOVEZADO.dll and VOSKER_FLG, 7 with
    // DOVEZODO.dll and KMBIDI_FLG.
    int feature;
    const char* library;
    const char16_t* value;
    uint32_t flag;
    bool component;
    int connection;  // "VoskerConnection", -1 none
    bool terminal;
    BOOL enabled;
    int state;
  } cases[] = {
      {"feature 0 live", 0, "DOVEZADO.dll", u"VOSKER_FLG", 1, true, 1, true, TRUE, 1},
      {"feature 0 no connection", 0, "DOVEZADO.dll", u"VOSKER_FLG", 1, true, -1, true, TRUE, 2},
      {"feature 0 connection 2", 0, "DOVEZADO.dll", u"VOSKER_FLG", 1, true, 2, true, TRUE, 2},
      {"component missing", 0, "DOVEZADO.dll", u"VOSKER_FLG", 1, false, 1, true, FALSE, 0},
      {"switch off", 0, "DOVEZADO.dll", u"VOSKER_FLG", 0, true, 1, true, FALSE, 0},
      {"no terminal server", 0, "DOVEZADO.dll", u"VOSKER_FLG", 1, true, 1, false, TRUE, 0},
      {"feature 7 live", 7, "DOVEZODO.dll", u"KMBIDI_FLG", 1, true, 1, true, TRUE, 1},
      {"feature 7 switch off", 7, "DOVEZODO.dll", u"KMBIDI_FLG", 0, true, 1, true, FALSE, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::ClearFeatureOverrides();
    stg_test::OverrideFeatureBit(c.feature, true);
    ASSERT_TRUE(platform::SetMachineFact("TerminalServer", c.terminal ? u"1" : u"0"));
    // Reset after the machine fact has changed, so that an answer remembered from the previous
    // case is not used again.
    env_test::ResetSystemCaches();
    // Both switches are turned off before the case sets its own, so a case cannot pass on the
    // other feature's switch.
    SetRegistry(u"VOSKER_FLG", 0);
    SetRegistry(u"KMBIDI_FLG", 0);
    SetRegistry(c.value, c.flag);
    // The path is given even in the case where the component is missing; whether the file exists
    // matters later, for the enabled check.
    ASSERT_TRUE(EnvGetServerSyncDllPath(path, kEnvPathChars, ctx_));
    EXPECT_NE(Utf16ToUtf8(path).find(c.library), std::string::npos);
    PutComponent(c.component);
    DeletePrinterDataW(printer_, u"VoskerConnection");
    // With -1 the value stays deleted, which is a different case from a stored number.
    if (c.connection >= 0) {
      const uint32_t v = static_cast<uint32_t>(c.connection);
      ASSERT_EQ(SetPrinterDataW(printer_, u"VoskerConnection", REG_BINARY,
                                reinterpret_cast<const BYTE*>(&v), 4),
                ERROR_SUCCESS);
    }
    EXPECT_EQ(EnvIsServerSyncEnabled(ctx_), c.enabled);
    EXPECT_EQ(EnvGetServerSyncState(ctx_), c.state);
  }
}

// A provider that answers from a table and counts its calls.
struct FakeProvider {
  // Static because the provider table points to plain functions. The values last from one case to
  // the next, so the loop sets them again each time.
  static inline uint32_t reported_size = 4;
  static inline uint32_t size_result = 0;
  static inline uint32_t read_result = 0;
  static inline int reads = 0;
  static inline std::string last_key;
  static inline std::string last_value;
  // Keeps the key and value name it was asked for, so the test can check them after the copy. A
  // return of 0 means success.
  static uint32_t Size(void*, const char*, const char*, const char* key, const char* value,
                       uint32_t* size) {
    last_key = key;
    last_value = value;
    *size = reported_size;
    return size_result;
  }
  // Fills the buffer even when it goes on to report failure, so the failed-read case shows that
  // such bytes are not handed out.
  static uint32_t Read(void*, const char*, const char*, const char*, const char*, uint32_t size,
                       void* buffer) {
    ++reads;
    std::memset(buffer, 0x5a, size);
    return read_result;
  }
};

// The copy asks for the size, reads the value and stores it locally, and hands it out only if all
// of that worked. The caller has room for 4 bytes, so a reported 8 or 0xffffffff ends the copy
// with no read. A 259-character name is read but then refused by the spooler; one of 260 is
// refused before the read.
TEST_F(BidiStore, CopyServerPrinterData) {
  InstServerSyncApi provider = {};
  provider.size = FakeProvider::Size;
  provider.read = FakeProvider::Read;
  provider.server_kind = "kind";
  provider.printer = "Office";
  const struct {
    const char* name;
    uint32_t reported;
    uint32_t size_result;
    uint32_t read_result;
    size_t name_chars;  // value name length
    BOOL ok;
    int reads;
    bool stored;                // the spooler refuses value names this long
    bool write_denied = false;  // the local write fails
  } cases[] = {
      {"copied", 4, 0, 0, 8, TRUE, 1, true},
      {"local write denied", 4, 0, 0, 8, FALSE, 1, false, true},
      {"server reports 8 for 4", 8, 0, 0, 8, FALSE, 0, false},
      {"server reports a huge size", 0xffffffffu, 0, 0, 8, FALSE, 0, false},
      {"size call fails", 4, 5, 0, 8, FALSE, 0, false},
      {"read fails", 4, 0, 5, 8, FALSE, 1, false},
      // Read from the server, but the spooler refuses the name: not copied.
      {"259-byte name", 4, 0, 0, 259, FALSE, 1, false},
      {"260-byte name refused", 4, 0, 0, 260, FALSE, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeProvider::reported_size = c.reported;
    FakeProvider::size_result = c.size_result;
    FakeProvider::read_result = c.read_result;
    FakeProvider::reads = 0;
    const std::u16string name(c.name_chars, u'v');
    DeletePrinterDataW(printer_, name.c_str());
    // Filled with non-zero bytes, so the NUL looked for at the end of the loop has to be written
    // by the call, including in the cases that fail.
    std::memset(provider.key, 'k', sizeof(provider.key));
    std::memset(provider.value_name, 'k', sizeof(provider.value_name));
    uint32_t data = 0;
    DWORD type = 0, size = 0;
    // Switched on right before the copy, so that the failure falls on the copy's own write.
    if (c.write_denied) platform::test::FailPrinterDataWriteAt(1);
    SetLastError(0);
    EXPECT_EQ(EnvCopyServerPrinterData(printer_, name.c_str(), &type, &data, 4, &size, REG_BINARY,
                                       &provider),
              c.ok);
    if (c.write_denied) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
    // 0 switches the failure off again, before the next case writes its value.
    platform::test::FailPrinterDataWriteAt(0);
    if (!c.ok) {
      EXPECT_EQ(data, 0u) << "nothing handed out";
    }
    EXPECT_EQ(FakeProvider::reads, c.reads);
    uint32_t local = 0;
    EXPECT_EQ(EnvGetPrinterDataExact(printer_, &local, 4, name.c_str()) != FALSE, c.stored);
    if (c.stored) {
      // Four bytes of 0x5a from the provider's read, seen as one 32-bit number.
      EXPECT_EQ(local, 0x5a5a5a5au);
    }
    if (c.ok) {
      EXPECT_EQ(data, 0x5a5a5a5au);
      EXPECT_EQ(size, 4u);
      EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
      EXPECT_EQ(FakeProvider::last_key, "PrinterDriverData");
      EXPECT_EQ(FakeProvider::last_value.size(), c.name_chars);
    }
    // The buffers always end inside themselves.
    EXPECT_NE(std::memchr(provider.key, 0, sizeof(provider.key)), nullptr);
    EXPECT_NE(std::memchr(provider.value_name, 0, sizeof(provider.value_name)), nullptr);
  }
}

// Checks the entry that ties the bidi INI to the sync step: its file name, its callback and two
// places for the file. The first template gives a full path, while the second keeps %SystemRoot%
// as it stands, so formatting does not expand variables.
TEST_F(BidiStore, SyncDescriptorOfTheBidiIni) {
  EXPECT_EQ(Utf16ToUtf8(kEnvBidiIniSyncDescriptor.file_name), "KV00C171.ini");
  // The same function that PresetRefresh calls directly.
  EXPECT_EQ(kEnvBidiIniSyncDescriptor.callback, &EnvOnPresetRefresh);
  WCHAR path[kEnvPathChars];
  ASSERT_TRUE(InstFormatSyncPath(kEnvBidiIniSyncDescriptor.path_templates[0],
                                 kEnvBidiIniSyncDescriptor.file_name, path, kEnvPathChars));
  EXPECT_EQ(Utf16ToUtf8(path), "C:\\_tavo\\KV00C171.ini");
  ASSERT_TRUE(InstFormatSyncPath(kEnvBidiIniSyncDescriptor.path_templates[1],
                                 kEnvBidiIniSyncDescriptor.file_name, path, kEnvPathChars));
  EXPECT_EQ(Utf16ToUtf8(path), "%SystemRoot%\\KV00C171.ini");
}

}  // namespace
