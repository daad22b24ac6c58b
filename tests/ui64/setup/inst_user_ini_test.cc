// The per-user display entry of the preferences INI: locale defaults, a
// prepared entry loaded once, the user-code keys and the caller's own
// "MRUUserCode".
#include "ui64/setup/inst_user_ini.h"

#include <gtest/gtest.h>

#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/user_code.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/ui_language.h"

namespace {

using ui_testing::UiPrinterTest;

// Drives the functions that read, write and apply a printer's display entry in the preferences
// INI. SetUp builds a UI context on the fixture's printer, resolves the shared preferences file
// and the per-user one, and takes the printer's name as the section. The tests then stage INI
// keys, system facts or context settings, call one Inst function, and read the effect back from
// the keys, the settings or the display_defaults in the context's state block. All helpers share
// that one context, so a test that loops over cases has to reset whatever the previous case left.
class InstUserIni : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    ASSERT_NE(EnvGetDataFilePath(ini_, kStgPathChars, EnvPreferencesIni, ctx_), nullptr);
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini_)));
    ASSERT_TRUE(EnvGetUserPreferencesIniPath(ctx_, user_ini_, kStgPathChars));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(user_ini_)));
    section_ = EnvGetPrinterName(ctx_);
  }
  void TearDown() override {
    // gtest runs TearDown even when an assertion in SetUp failed, so the context may still be null
    // here. It goes before the base fixture's tear-down because it was created on that fixture's
    // printer.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // A key of the printer's section; "-" when missing.
  std::string Key(LPCWSTR key, LPCWSTR file = nullptr, LPCWSTR section = nullptr) {
    // The default "-" keeps a missing key apart from one that is present but empty, which reads as
    // "".
    WCHAR value[64] = {};
    GetPrivateProfileStringW(section != nullptr ? section : section_.c_str(), key, u"-", value, 64,
                             file != nullptr ? file : ini_);
    return Utf16ToUtf8(value);
  }
  void Put(LPCWSTR key, LPCWSTR value) {
    // A null value deletes the key, which is how the case tables below express a missing one.
    ASSERT_TRUE(WritePrivateProfileStringW(section_.c_str(), key, value, ini_));
  }
  void SetCode(uint64_t use, const char16_t* code) {
    // The use flag and the code are set separately, so a test can hold a code that is not in use,
    // such as use 0 with "4711".
    StgSetValue(ctx_, kStgIdLogCodeUse, use);
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdLogCode), code), nullptr);
  }
  std::string LogCode() {
    WCHAR buffer[32] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdLogCode), buffer, 32);
    return Utf16ToUtf8(buffer);
  }
  uint64_t Value(uint32_t id) { return StgGetValue(ctx_, id); }

  StgContext* ctx_ = nullptr;
  WCHAR ini_[kStgPathChars] = {};
  WCHAR user_ini_[kStgPathChars] = {};
  std::u16string section_;
};

// Only the first character of the country code counts.
TEST_F(InstUserIni, LocaleRuleTakesTheCountrysFirstDigit) {
  struct Case {
    const char16_t* country = u"";
    uint16_t paper = 0;
    uint16_t unit = 0;
    uint16_t locale = 0;
  };
  // Countries starting with 4 or 8 give paper 9 (A4), unit 0 and locale 0. Those starting with 1,
  // 2 or 5 give paper 1 (Letter), unit 1 and the digit itself as locale, so "52" yields 5.
  const Case cases[] = {
      {u"44", 9, 0, 0}, {u"1", 1, 1, 1}, {u"52", 1, 1, 5}, {u"20", 1, 1, 2}, {u"81", 9, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.country));
    SetFact("Country", c.country);
    // The same context serves every row, so each call has to overwrite the earlier result: "81"
    // must bring back 9, 0, 0 after "20" left 1, 1, 2.
    ASSERT_TRUE(InstComputeLocaleDefaults(section_.c_str(), ctx_));
    const UiDisplayDefaults& d = UiGetStateBlock(ctx_)->display_defaults;
    EXPECT_EQ(d.paper, c.paper);
    EXPECT_EQ(d.unit, c.unit);
    EXPECT_EQ(d.locale, c.locale);
  }
  // The display language is the user's, else (a language the table does
  // not match: its rows carry no sublanguage) the sheet's.
  struct Language {
    const char16_t* lcid = u"";
    bool known = false;
  };
  // 17 is 0x11, a primary language alone. 1041 is 0x411, the same primary language with a
  // sublanguage, and so finds no row.
  for (const Language& l : {Language{u"17", true}, Language{u"1041", false}}) {
    SCOPED_TRACE(Utf16ToUtf8(l.lcid));
    SetFact("Lcid", l.lcid);
    const uint16_t user = UiGetUserDefaultLanguage();
    // Confirms that the fact really leads to the intended branch before the result of that branch
    // is compared.
    EXPECT_EQ(user != kUiNoLanguage, l.known);
    ASSERT_TRUE(InstComputeLocaleDefaults(section_.c_str(), ctx_));
    EXPECT_EQ(UiGetStateBlock(ctx_)->display_defaults.language,
              l.known ? user : UiGetDisplayLanguage(ctx_));
  }
}

TEST_F(InstUserIni, OnlyAWaitingEntryWithALanguageIsLoaded) {
  struct Case {
    const char* name = "";
    const char16_t* done = nullptr;  // null: missing
    const char16_t* language = nullptr;
    BOOL loaded = FALSE;
  };
  const Case cases[] = {
      {.name = "waiting", .done = u"0", .language = u"1", .loaded = TRUE},
      {.name = "waiting without DispLang", .done = u"0"},
      {.name = "loaded already", .done = u"1", .language = u"1"},
      {.name = "no TavoInstDone", .language = u"1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null key removes the whole section, so no key of the previous case, such as a marker
    // already turned to "1", can leak into this one.
    WritePrivateProfileStringW(section_.c_str(), nullptr, nullptr, ini_);
    Put(u"TavoInstDone", c.done);
    Put(u"DispLang", c.language);
    Put(u"UserCodeString", u"123456789");
    EXPECT_EQ(InstReadUserIni(section_.c_str(), ctx_), c.loaded);
    // Loading turns the marker from "0" to "1"; a refused entry keeps its marker as it was, or
    // stays without one.
    EXPECT_EQ(Key(u"TavoInstDone"), c.loaded            ? std::string("1")
                                    : c.done != nullptr ? Utf16ToUtf8(c.done)
                                                        : std::string("-"));
    if (c.loaded) {
      // The code is cut to its 8 characters.
      EXPECT_EQ(Utf16ToUtf8(UiGetStateBlock(ctx_)->display_defaults.user_code), "12345678");
    }
  }
  // No file at all.
  ASSERT_TRUE(DeleteFileW(ini_));
  EXPECT_FALSE(InstReadUserIni(section_.c_str(), ctx_));
}

// Setup without an entry writes the locale's display keys; a prepared entry
// (what an administrator leaves) sets the user code and is loaded once.
TEST_F(InstUserIni, ApplyTakesThePreparedEntryOrTheLocale) {
  // Country "1" stands for paper 1, which makes the 9 expected for DefPaper below a visible
  // override by the driver type.
  SetFact("Country", u"1");
  InstApplyUserIniDefaults(section_.c_str(), ctx_);
  const uint16_t sheet = UiGetDisplayLanguage(ctx_);
  EXPECT_EQ(Key(u"DispLang"), std::to_string(sheet));
  EXPECT_EQ(Key(u"DefUnit"), "1");
  EXPECT_EQ(Key(u"TavoInstDone"), "-");
  EXPECT_EQ(Value(kStgIdLocaleID), 1u);
  EXPECT_EQ(Value(kStgIdTdmDspUnit), 1u);
  EXPECT_EQ(Value(kStgIdLanguageID), sheet);
  EXPECT_EQ(Value(kStgIdDspLanguageID), sheet);
  // The demo model is of driver type 0: the paper is always A4.
  ASSERT_EQ(ctx_->model->driver_type, 0u);
  EXPECT_EQ(Key(u"DefPaper"), "9");
  EXPECT_EQ(Value(kStgIdPaperSize), 9u);

  // DispLang is still in the section from the first call. The entry needs it, since a waiting
  // entry without a language is not loaded.
  Put(u"TavoInstDone", u"0");
  // Differs from the locale's unit 1, so a 0 in the setting afterwards can only come from this
  // entry.
  Put(u"DefUnit", u"0");
  Put(u"UserCode", u"1");
  Put(u"UserCodeFIX", u"1");
  Put(u"UserCodeString", u"4711");
  SetCode(0, u"");
  InstApplyUserIniDefaults(section_.c_str(), ctx_);
  EXPECT_EQ(Key(u"TavoInstDone"), "1");
  EXPECT_EQ(Value(kStgIdLogCodeUse), 1u);
  EXPECT_EQ(LogCode(), "4711");
  EXPECT_EQ(StgGetStateByte(ctx_, kStgIdUserCodeFIX), 1);
  EXPECT_EQ(Value(kStgIdTdmDspUnit), 0u);
  EXPECT_EQ(Value(kStgIdLocaleID), 1u) << "the locale code still follows the locale";

  // Loaded: the next application takes the locale again, the code stays.
  SetCode(0, u"");
  InstApplyUserIniDefaults(section_.c_str(), ctx_);
  EXPECT_EQ(LogCode(), "");
  EXPECT_EQ(Value(kStgIdTdmDspUnit), 1u);
}

TEST_F(InstUserIni, UserCodeWriterModes) {
  struct Case {
    const char* name = "";
    int mode = 0;
    uint64_t use = 0;
    const char16_t* code = u"";
    BOOL result = FALSE;
    // Expected in both UserCode and UserCodeFIX, which the writer sets alike.
    const char* use_key = "";
    const char* string_key = "";
    const char* mru = "-";
  };
  // Mode 0 stores the use flag and the code, with an empty string when no code is in use. Mode 1
  // also records the code in the per-user file, but with an empty code it returns FALSE and
  // touches nothing. Mode 2 sets both flags to 0 and keeps the stored string.
  const Case cases[] = {
      {.name = "mode 0, no code in use",
       .mode = 0,
       .use = 0,
       .code = u"4711",
       .use_key = "0",
       .string_key = ""},
      {.name = "mode 0 with a code",
       .mode = 0,
       .use = 1,
       .code = u"4711",
       .result = TRUE,
       .use_key = "1",
       .string_key = "4711"},
      {.name = "mode 1 with a code: the caller's last code",
       .mode = 1,
       .use = 1,
       .code = u"4711",
       .result = TRUE,
       .use_key = "1",
       .string_key = "4711",
       .mru = "4711"},
      {.name = "mode 1, empty code", .mode = 1, .use = 1, .use_key = "x", .string_key = "old"},
      {.name = "mode 2",
       .mode = 2,
       .use = 1,
       .code = u"4711",
       .result = TRUE,
       .use_key = "0",
       .string_key = "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "x" is a value the writer is not expected to produce, so a key left alone can be told from
    // one written as "0" or "1".
    Put(u"UserCode", u"x");
    Put(u"UserCodeFIX", u"x");
    Put(u"UserCodeString", u"old");
    // Otherwise the code recorded by the mode 1 case would still be found by the cases after it.
    WritePrivateProfileStringW(kEnvUserCodeSection, nullptr, nullptr, user_ini_);
    SetCode(c.use, c.code);
    EXPECT_EQ(InstWriteUserCodeIni(section_.c_str(), c.mode, ctx_), c.result);
    EXPECT_EQ(Key(u"UserCode"), c.use_key);
    EXPECT_EQ(Key(u"UserCodeFIX"), c.use_key);
    EXPECT_EQ(Key(u"UserCodeString"), c.string_key);
    EXPECT_EQ(Key(kEnvMruUserCodeKey, user_ini_, kEnvUserCodeSection), c.mru);
    // Never in the file every user shares.
    EXPECT_EQ(Key(kEnvMruUserCodeKey, ini_, kEnvUserCodeSection), "-");
  }
}

TEST_F(InstUserIni, SavedEntryIsLoadedBack) {
  StgSetValue(ctx_, kStgIdLanguageID, 2);
  StgSetValue(ctx_, kStgIdLocaleID, 5);
  StgSetValue(ctx_, kStgIdTdmDspUnit, 1);
  SetCode(1, u"99");
  ASSERT_TRUE(InstSaveUserIniDefaults(section_.c_str(), ctx_));
  EXPECT_EQ(Key(u"DispLang"), "2");
  // The test sets no paper itself; 1 is also the paper that goes with locale 5 in the locale test.
  EXPECT_EQ(Key(u"DefPaper"), "1");
  EXPECT_EQ(Key(u"DefUnit"), "1");
  EXPECT_EQ(Key(u"UserCodeString"), "99");
  // A saved entry counts as loaded already, so InstReadUserIni does not take it for a waiting one.
  EXPECT_EQ(Key(u"TavoInstDone"), "1");
  // The state block holds the saved values straight after the save, with no separate read of the
  // INI in between.
  const UiDisplayDefaults& d = UiGetStateBlock(ctx_)->display_defaults;
  EXPECT_EQ(d.language, 2);
  EXPECT_EQ(d.paper, 1);
  EXPECT_EQ(Utf16ToUtf8(d.user_code), "99");
}

}  // namespace
