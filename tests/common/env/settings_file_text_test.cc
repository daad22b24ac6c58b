/*
 * Checks the two tests a settings file's text has to pass: EnvCheckSettingsText judges the whole
 * file and names the line at fault, and EnvCheckSettingValue judges one value against the type of
 * its table row. Neither needs a printer or a context, so each case is plain data.
 */
#include "common/env/settings_file_text.h"

#include <gtest/gtest.h>

#include <string>

#include "common/env/ini_edit.h"
#include "common/stg/item_table.h"

namespace {

TEST(SettingsFileText, RefusesDamagedFilesWithTheLine) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    uint32_t line;
  };
  // Lines count from 1, and an oversize file reports 0 because no single line is to blame. The
  // cases with NUL bytes give their length, since a string built from a bare literal would end at
  // the first NUL. The section line puts the oversize text 5 bytes past the limit.
  const Case cases[] = {
      {"empty file", "", true, 0},
      {"sections, keys, comments, blank lines", "; saved\r\n[Office]\r\n  KstVersion = 322\r\n\r\n",
       true, 0},
      {"no final line end", "[a]\nk=v", true, 0},
      {"a NUL byte", "[a]\nk=v\n" + std::string("x=\0", 3) + "\n", false, 3},
      {"UTF-16 text", std::string("\xff\xfe[\0a\0]\0", 8), false, 1},
      {"header without ]", "[Office]\r\nk=1\r\n[Office\r\n", false, 3},
      {"header without a name", "[ ]\r\n", false, 1},
      {"line without =", "[a]\r\njunk\r\n", false, 2},
      {"key line without a key", "[a]\r\n =5\r\n", false, 2},
      {"oversize", "[a]\r\n" + std::string(kEnvMaxIniFileBytes, ';'), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvSettingsFileFault fault;
    EXPECT_EQ(EnvCheckSettingsText(c.bytes, &fault), c.ok);
    if (!c.ok) {
      EXPECT_EQ(fault.line, c.line);
      EXPECT_FALSE(fault.reason.empty());
    }
  }
}

TEST(SettingsFileText, TakesOnlyValuesInsideTheMembersType) {
  // Only the type is filled in; the rest of the row stays zero.
  auto row_of = [](uint32_t code, uint32_t size) {
    StgItemRow row{};
    row.type = StgMakeType(code, size, 1);
    return row;
  };
  struct Case {
    const char* name;
    StgItemRow row;
    const char16_t* value;
    bool taken;
  };
  // Code and size together set the range: one byte takes 255 with code 4, while code 1 goes down
  // to -128 and refuses -129. Numbers are plain decimal, so 0x10 is refused even where 16 would
  // fit.
  const Case cases[] = {
      {"u8 255", row_of(4, 1), u"255", true},
      {"u8 256", row_of(4, 1), u"256", false},
      {"u8 negative", row_of(4, 1), u"-1", false},
      {"s8 -128", row_of(1, 1), u"-128", true},
      {"s8 -129", row_of(1, 1), u"-129", false},
      {"s16 32767", row_of(2, 2), u"32767", true},
      {"u16 65536", row_of(5, 2), u"65536", false},
      {"u32 4294967295", row_of(6, 4), u"4294967295", true},
      {"u32 4294967296", row_of(6, 4), u"4294967296", false},
      {"32-bit -2147483648", row_of(3, 4), u"-2147483648", true},
      {"bit 1", row_of(16, 1), u"1", true},
      {"bit 2", row_of(16, 1), u"2", false},
      {"hex", row_of(6, 4), u"0x10", false},
      {"blank inside", row_of(6, 4), u"1 2", false},
      {"sign alone", row_of(6, 4), u"-", false},
      {"huge", row_of(6, 4), u"99999999999999999999999", false},
      {"text", row_of(10, 32), u"Office A4", true},
      {"text with a tab", row_of(10, 32), u"a\tb", false},
      {"text with DEL", row_of(11, 32), u"a\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null answer means that the value is taken.
    EXPECT_EQ(EnvCheckSettingValue(&c.row, c.value) == nullptr, c.taken);
  }
}

}  // namespace
