// The logged user code from the print server's printer data or the
// preferences INI.
#include "ui64/setup/inst_user_code.h"

#include <gtest/gtest.h>

#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

using ui_testing::UiPrinterTest;

// A code can come from two places, the printer data through PutBinary or the preferences INI at
// ini_, and ends up in the context's settings, where LogCode reads it back.
class InstUserCode : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(EnvGetDataFilePath(ini_, kStgPathChars, EnvPreferencesIni, ctx_), nullptr);
    // Only the folders are made here; a test that writes a key creates the INI itself.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini_)));
  }
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  std::string LogCode() {
    WCHAR buffer[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdLogCode), buffer, 64);
    return Utf16ToUtf8(buffer);
  }
  // The byte count is taken from the string, so zero bytes and a missing terminator reach the
  // printer data as given.
  void PutBinary(LPCWSTR name, const std::string& bytes) {
    ASSERT_EQ(
        SetPrinterDataW(printer_, name, REG_BINARY, reinterpret_cast<const BYTE*>(bytes.data()),
                        static_cast<DWORD>(bytes.size())),
        ERROR_SUCCESS);
  }
  StgContext* ctx_ = nullptr;
  WCHAR ini_[kStgPathChars] = {};
};

// The server's values count only when ServerUse is a single byte other than 0; otherwise the INI
// decides. The INI names 4711 in all cases, so that code in the result shows which source was
// used.
TEST_F(InstUserCode, ServerValuesOrThePreferencesIni) {
  const std::u16string section = EnvGetPrinterName(ctx_);
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"UserCode", u"1", ini_));
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"UserCodeString", u"4711", ini_));
  struct Case {
    const char* name = "";
    // Written as raw bytes: std::string(1, '\0') is one zero byte and not an empty string, which
    // would mean that the value is left out.
    std::string server_use{};  // empty: none
    std::string code_use{};
    std::string code{};
    bool code_as_text = false;
    // The expected use, which is read separately from the code: a code that is too long leaves the
    // use at 1 with an empty code. In "another type" UserCodeUse is missing, which gives 0.
    uint64_t use = 0;
    std::string expected{};
  };
  // At most nine bytes are taken, and the last is given to the terminator: "1234" with its zero is
  // five bytes and fits, "123456789" comes back as "12345678", and the ten bytes of "1234567890"
  // give no code at all.
  const Case cases[] = {
      {.name = "no ServerUse: the INI", .use = 1, .expected = "4711"},
      {.name = "ServerUse 0: the INI",
       .server_use = std::string(1, '\0'),
       .use = 1,
       .expected = "4711"},
      {.name = "ServerUse 1",
       .server_use = "\1",
       .code_use = "\1",
       .code = std::string("1234", 5),
       .use = 1,
       .expected = "1234"},
      {.name = "nine bytes without terminator",
       .server_use = "\1",
       .code_use = "\1",
       .code = "123456789",
       .use = 1,
       .expected = "12345678"},
      {.name = "too long",
       .server_use = "\1",
       .code_use = "\1",
       .code = "1234567890",
       .use = 1,
       .expected = ""},
      {.name = "another type",
       .server_use = "\1",
       .code = "55",
       .code_as_text = true,
       .expected = ""},
      {.name = "ServerUse of another size",
       .server_use = std::string("\1\0", 2),
       .use = 1,
       .expected = "4711"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The values stay with the printer from case to case, so what a case leaves out has to be
    // deleted, not just skipped.
    for (LPCWSTR name : {u"ServerUse", u"UserCodeUse", u"UserCode"})
      DeletePrinterDataW(printer_, name);
    if (!c.server_use.empty()) PutBinary(u"ServerUse", c.server_use);
    if (!c.code_use.empty()) PutBinary(u"UserCodeUse", c.code_use);
    if (c.code_as_text) {
      const std::u16string text = Utf8ToUtf16(c.code);
      // The same value as text instead of bytes. The type alone has to rule it out, although "55"
      // would be short enough.
      ASSERT_EQ(SetPrinterDataW(printer_, u"UserCode", REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * 2)),
                ERROR_SUCCESS);
    } else if (!c.code.empty()) {
      PutBinary(u"UserCode", c.code);
    }
    // 9 is not an expected result, so the use must really have been written. The code is not
    // reset: the case "too long" finds "12345678" from the case before and has to clear it.
    StgSetValue(ctx_, kStgIdLogCodeUse, 9);
    // TRUE for both sources, and also when the server's code is unusable.
    EXPECT_TRUE(InstReadServerUserCode(ctx_));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdLogCodeUse), c.use);
    EXPECT_EQ(LogCode(), c.expected);
  }
}

// The server values are valid and would give 1234 on a local printer, so only the connection flag
// can be the reason that the setting stays "kept".
TEST_F(InstUserCode, AConnectionReadsNothing) {
  PutBinary(u"ServerUse", "\1");
  PutBinary(u"UserCode", std::string("1234", 5));
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdLogCode), u"kept"), nullptr);
  ctx_->ws->server_connection = 1;  // the printer as a server's, seen through a connection
  EXPECT_FALSE(InstReadServerUserCode(ctx_));
  EXPECT_EQ(LogCode(), "kept");
}

// The provider source and the INI reconciliation are switched off: with a
// provider registered and the preferences INI naming a code, both entries
// answer 0 and neither the settings, printer data nor the INI change.
TEST_F(InstUserCode, TheProviderSourceIsSwitchedOff) {
  HKEY key = nullptr;
  // Registers a provider so that the answer 0 does not simply come from having none. The DLL named
  // below is not created by the test.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HALVO\\hlvucode\\Providers", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::u16string dll = u"C:\\drivers\\provider.dll";
  ASSERT_EQ(RegSetValueExW(key, u"ProviderDLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                           static_cast<DWORD>((dll.size() + 1) * 2)),
            ERROR_SUCCESS);
  RegCloseKey(key);
  const std::u16string section = EnvGetPrinterName(ctx_);
  // The INI says 4711 and the setting 1234, so a copy in either direction would change one of the
  // values compared below.
  ASSERT_TRUE(WritePrivateProfileStringW(section.c_str(), u"UserCodeString", u"4711", ini_));
  ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdLogCode), u"1234"), nullptr);
  StgSetValue(ctx_, kStgIdLogCodeUse, 1);
  StgSetValue(ctx_, kStgIdUserCodeFIX, 1);
  // Read after the key above is written, so the comparison at the end sees only what the two calls
  // change.
  const std::string before = tavo_test::ReadWholeFile(*platform::MapPath(ini_));

  EXPECT_FALSE(InstApplyUserCodeSource(ctx_));
  EXPECT_FALSE(InstSaveUserCodeIni(ctx_));
  EXPECT_EQ(LogCode(), "1234");
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLogCodeUse), 1u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdUserCodeFIX), 1u);
  DWORD type = 0, needed = 0;
  BYTE value[4] = {};
  // The value must be absent from the printer data; success here would mean that one of the calls
  // had stored it.
  EXPECT_NE(GetPrinterDataW(printer_, u"DllUserCodeUse", &type, value, sizeof value, &needed),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(tavo_test::ReadWholeFile(*platform::MapPath(ini_)), before);
  // A null context is answered with 0 as well, not treated as a precondition.
  EXPECT_FALSE(InstApplyUserCodeSource(nullptr));
}

}  // namespace
