// The display language: help file names, locales and primary languages
// over the library's language table.
#include "ui64/setup/ui_language.h"

#include <gtest/gtest.h>

#include <string>

#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

using ui_testing::UiPrinterTest;

// The rows a lookup is expected to find are taken from the table itself.
const StgLanguageRow* RowOfKey(uint16_t key) {
  for (const StgLanguageRow* row = StgGetLanguageTable(); row->key != kStgLanguageEnd; ++row)
    if (row->key == key) return row;
  return nullptr;
}

TEST(UiLanguage, LocalesFindOnlyRowsWithTheirSubLanguage) {
  struct Case {
    const char* name;
    LCID lcid;
    uint16_t expected;
  };
  const Case cases[] = {
      {"Chinese, simplified", 0x0804, 16},
      {"Chinese, traditional", 0x0404, 17},
      // English (United States) carries sub-language 1; the English row
      // has none, so no row matches and the caller falls back.
      {"English, United States", 0x0409, kUiNoLanguage},
      {"Japanese", 0x0411, kUiNoLanguage},
      {"neutral Japanese", 0x0011, 0},
      {"neutral Russian: the last row", 0x0019, 15},
      {"a sort order in the high word is ignored", 0x50804, 16},
      {"unknown primary language", 0x047f, kUiNoLanguage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UiGetLanguageForLcid(c.lcid), c.expected);
  }
  // The first matching row in table order: a request without a
  // sub-language takes the first Chinese row.
  EXPECT_EQ(UiFindLanguageByLangId(0x04, 0), 16);
  EXPECT_EQ(UiFindLanguageByLangId(0x04, 3), kUiNoLanguage);
}

TEST(UiLanguage, EntryGivesThePrimaryLanguageOfTheKeysLowByte) {
  for (const StgLanguageRow* row = StgGetLanguageTable(); row->key != kStgLanguageEnd; ++row) {
    SCOPED_TRACE(row->key);
    EXPECT_EQ(UiFindLanguageEntry(row->key), row->primary_language & 0xff);
    EXPECT_EQ(UiFindLanguageEntry(row->key | 0x100), row->primary_language & 0xff);
  }
  EXPECT_EQ(UiFindLanguageEntry(18), 0x12);
  EXPECT_EQ(UiFindLanguageEntry(19), 0);
  EXPECT_EQ(UiFindLanguageEntry(0xffff), 0);
}

using UiDisplayLanguage = UiPrinterTest;

// The driver's help file tells the display language; the printer data
// "HelpFileName" tells the printer's.
TEST_F(UiDisplayLanguage, HelpFileNamesGiveKeyAndCode) {
  struct Case {
    const char* name;
    const char16_t* help_file;  // null: the driver has none
    uint16_t key;
  };
  const Case cases[] = {
      {"English", u"C:\\drivers\\TAVOHLUS.CHM", 1},
      {"upper-case simplified Chinese", u"C:\\drivers\\TAVOHLCS.HLP", 16},
      {"Russian", u"C:\\drivers\\x\\helpru.chm", 15},
      {"no extension", u"C:\\drivers\\TAVOHLCS", 1},
      {"letters not in the table", u"C:\\drivers\\TAVOHLZZ.CHM", 1},
      {"no backslash", u"TAVOHLCS.CHM", 1},
      {"no help file", nullptr, 1},
  };
  DRIVER_INFO_3W info3 = {};
  info3.cVersion = 3;
  info3.pName = const_cast<LPWSTR>(u"TAVO Demo");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info3.pHelpFile = const_cast<LPWSTR>(c.help_file);
    StgContext* ctx = UiCreateSettingsContext(printer_, printer_, 0, kStgModeUi, nullptr, &info3);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(UiGetDisplayLanguage(ctx), c.key);
    EXPECT_EQ(std::u16string(UiGetDisplayLanguageCode(ctx)), RowOfKey(c.key)->code);
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
}

TEST_F(UiDisplayLanguage, PrinterDataGivesThePrinterCode) {
  struct Case {
    const char* name;
    std::u16string value;
    DWORD type;
    const char16_t* code;
  };
  const Case cases[] = {
      {"Japanese, stored without its terminator", u"TAVOHLJP.CHM", REG_SZ, u"jp"},
      {"lower-case Korean", u"tavohlkr.chm", REG_SZ, u"kr"},
      {"not a text", u"TAVOHLJP.CHM", REG_DWORD, u"us"},
      {"no dot", u"TAVOHLJP", REG_SZ, u"us"},
      {"binary text", u"TAVOHLDT.CHM", REG_BINARY, u"dt"},
      {"too long for the buffer", std::u16string(1100, u'j') + u"JP.CHM", REG_SZ, u"us"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto bytes = static_cast<DWORD>(c.value.size() * sizeof(char16_t));
    ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", c.type,
                              reinterpret_cast<const BYTE*>(c.value.data()), bytes),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(UiGetPrinterLanguageCode(printer_)), c.code);
  }
  ASSERT_EQ(DeletePrinterDataW(printer_, u"HelpFileName"), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(UiGetPrinterLanguageCode(printer_)), u"us");
  EXPECT_EQ(std::u16string(UiGetPrinterLanguageCode(nullptr)), u"us");
}

// The user's locale (machine fact Lcid) through the same lookups; "us"
// when the locale finds no row.
TEST_F(UiDisplayLanguage, UserLocaleGivesItsCode) {
  struct Case {
    const char16_t* lcid;
    uint16_t key;
    const char16_t* code;
  };
  const Case cases[] = {
      {u"2052", 16, u"cs"}, {u"1028", 17, u"ct"}, {u"1033", kUiNoLanguage, u"us"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.lcid));
    SetFact("Lcid", c.lcid);
    EXPECT_EQ(UiGetUserDefaultLanguage(), c.key);
    EXPECT_EQ(std::u16string(UiGetLanguageCodeForLocale(printer_)), c.code);
  }
}

// A kind-1 context keeps the code of its driver's help file; the other
// kinds that of the printer's "HelpFileName".
TEST_F(UiDisplayLanguage, ContextKeepsTheCodeItsKindAsksFor) {
  const std::u16string printer_help = u"TAVOHLJP.CHM";
  ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_SZ,
                            reinterpret_cast<const BYTE*>(printer_help.c_str()),
                            static_cast<DWORD>((printer_help.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  DRIVER_INFO_3W info3 = {};
  info3.cVersion = 3;
  info3.pHelpFile = const_cast<LPWSTR>(u"C:\\drivers\\TAVOHLSW.CHM");
  for (uint32_t kind : {0u, 1u, 3u}) {
    SCOPED_TRACE(kind);
    StgContext* ctx =
        UiCreateContextWithDriverInfo(printer_, printer_, 0, kind, kStgModeUi, nullptr, &info3);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::u16string(ctx->ws->language), kind == 1 ? u"sw" : u"jp");
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
}

}  // namespace
