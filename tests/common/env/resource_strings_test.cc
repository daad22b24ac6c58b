#include "common/env/resource_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/sys_services.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/system/module.h"
#include "platform/system/resource_file.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"
#include "tests/support/whole_file.h"

namespace {

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

TEST(TextTable, RowsCoverTheCompletedStringsOnce) {
  std::set<uint32_t> ids;
  size_t n = 0;
  size_t per_kind[7] = {};
  for (const EnvTextRow* row = EnvGetTextTable(); row->string_id != 0; ++row, ++n) {
    SCOPED_TRACE(row->string_id);
    EXPECT_TRUE(ids.insert(row->string_id).second);
    ASSERT_GE(row->kind, 1u);
    ASSERT_LE(row->kind, 6u);
    ++per_kind[row->kind];
    EXPECT_EQ(EnvFindTextRow(row->string_id), row);
  }
  EXPECT_EQ(n, kEnvTextRowCount);
  EXPECT_EQ(per_kind[1], 27u);
  EXPECT_EQ(per_kind[2], 14u);
  EXPECT_EQ(per_kind[3], 2u);
  EXPECT_EQ(per_kind[4], 16u);
  EXPECT_EQ(per_kind[5], 4u);
  EXPECT_EQ(per_kind[6], 16u);
  // The n-th ID of each tray run names tray n; custom media run with slot.
  for (uint32_t first : {29u, 813u, 50017u})
    for (uint32_t n = 0; n < 9; ++n) EXPECT_EQ(EnvFindTextRow(first + n)->setting, 1453 + n);
  EXPECT_EQ(EnvFindTextRow(118)->setting, 9);
  EXPECT_EQ(EnvFindTextRow(13723)->setting, 1527);
  EXPECT_EQ(EnvFindTextRow(0), nullptr);
  EXPECT_EQ(EnvFindTextRow(3008), nullptr);
}

TEST(FixedPoint, DecimalsFollowTheScale) {
  const struct {
    uint32_t scale;
    int32_t value;
    const char* text;
  } cases[] = {
      {10000, 12345, "1.2345"},
      {1000, 5, "0.005"},
      {100, 850, "8.50"},
      {100, 5, "0.05"},
      {10, 2100, "210.0"},
      {1, 7, "7"},
      {0, 7, "7"},
      {100000, 123456, "123456"},
      {10, -30, "0.0"},
      {0, -15, "-15"},
      {1, INT32_MIN, "-2147483648"},
      {10, INT32_MAX, "214748364.7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " " << c.value);
    WCHAR buf[32];
    EnvFormatFixedPoint(buf, std::size(buf), c.scale, c.value, nullptr);
    EXPECT_EQ(U8(buf), c.text);
  }
  // A short buffer is filled up to its end and stays terminated.
  WCHAR small[5] = {u'x', u'x', u'x', u'x', u'x'};
  EnvFormatFixedPoint(small, 4, 10000, 12345, nullptr);
  EXPECT_EQ(U8(small), "1.2");
  EXPECT_EQ(small[4], u'x');
}

TEST(FixedPoint, DecimalCommaStopsAtTheLastParenthesis) {
  const struct {
    const char16_t* in;
    const char* out;
  } cases[] = {
      {u"1.5 (2.5", "1.5 (2,5"},       {u"3.25", "3,25"},   {u"", ""},
      {u"a.b(c.d(e.f", "a.b(c.d(e,f"}, {u"(1.5)", "(1,5)"}, {u"1.5(", "1.5("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    std::u16string text = c.in;
    EnvUseDecimalComma(text.data());
    EXPECT_EQ(U8(text), c.out);
  }
  EnvUseDecimalComma(nullptr);
}

// A machine with the demo printer whose driver directory holds the resource
// libraries, and a hand-built context on it.
class ResourceStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    env_test::ResetSystemCaches();
    printer_ = stg_testing::InstallPrinter();
    ASSERT_NE(printer_, nullptr);
    model_ = StgGetBuiltinModelInfo();
    model_.resource_library_name = u"TAVORES.DLL";
    ctx()->model = &model_;
    ctx()->printer = ctx()->printer2 = printer_;
    InstallLibrary(u"TAVORUS.DLL", tavo_test::ReadWholeFile(TAVO_RES_US));
    InstallLibrary(u"TAVORJP.DLL", tavo_test::ReadWholeFile(TAVO_RES_JP));
    Set(169, 1);  // English
    Set(171, 0);  // millimetres
  }
  void TearDown() override {
    EnvFreeResourceModules(ctx());
    stg_test::ClearFeatureOverrides();
    env_test::ResetSystemCaches();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  StgContext* ctx() { return hand_.ctx(); }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx(), id, v)) << id; }
  void SetText(uint32_t id, const std::u16string& text) {
    ASSERT_NE(StgSetStringValue(ctx(), StgFindEntry(&ctx()->tables, id), text.c_str()), nullptr);
  }
  std::u16string DriverFile(const std::u16string& name) {
    WCHAR dir[kEnvPathChars];
    EnvGetDriverDirectoryByPrinter(printer_, dir);
    return std::u16string(dir) + name;
  }
  void InstallLibrary(const std::u16string& name, const std::string& bytes) {
    ASSERT_FALSE(bytes.empty());
    auto host = platform::MapPath(DriverFile(name));
    ASSERT_TRUE(host);
    ASSERT_TRUE(platform::EnsureParentDirs(*host));
    ASSERT_TRUE(platform::WriteFileAtomic(*host, bytes));
  }
  // Replaces the English library by one holding just these strings.
  void InstallEnglish(const std::vector<std::pair<uint32_t, std::u16string>>& strings) {
    EnvFreeResourceModules(ctx());
    platform::res::ResourceWriter writer;
    for (const auto& [id, text] : strings) ASSERT_TRUE(writer.AddString(id, 0, text));
    auto bytes = writer.Build();
    ASSERT_TRUE(bytes);
    InstallLibrary(u"TAVORUS.DLL", std::string(bytes->begin(), bytes->end()));
  }
  std::string Load(uint32_t id, size_t capacity = 256, BOOL complete = TRUE) {
    std::vector<WCHAR> buf(capacity + 1, u'#');
    EnvLoadString(ctx(), id, buf.data(), capacity, complete);
    EXPECT_EQ(buf[capacity], u'#') << "written past the capacity";
    EXPECT_LT(WStrNLen(buf.data(), capacity), capacity) << "not terminated";
    return U8(buf.data());
  }

  tavo_test::TestRoot root_;
  stg_testing::HandContext hand_;
  StgModelInfo model_{};
  HANDLE printer_ = nullptr;
};

TEST_F(ResourceStrings, LibraryOfTheDisplayLanguageIsLoadedOncePerContext) {
  HMODULE english = EnvLoadResourceModule(ctx());
  ASSERT_NE(english, nullptr);
  EXPECT_EQ(EnvLoadResourceModule(ctx()), english);
  EXPECT_EQ(platform::test::ModuleLoadCount(english), 1);
  EXPECT_EQ(Load(3008), "A4");
  EXPECT_EQ(Load(5035), "Bypass tray");
  EXPECT_EQ(Load(10023, 256, FALSE).substr(0, 18), "The settings file ");

  // The library stays the context's until it is freed; then the language's
  // library is found anew.
  Set(169, 0);
  EXPECT_EQ(Load(5035), "Bypass tray");
  EXPECT_EQ(EnvFreeResourceModules(ctx()), ctx());
  EXPECT_EQ(ctx()->resource_library, nullptr);
  EXPECT_EQ(platform::test::ModuleLoadCount(english), 0);
  EXPECT_EQ(Load(5035), "手差しトレイ");
  EXPECT_EQ(Load(3000), "レター");
}

TEST_F(ResourceStrings, TextSettingsFromAStringNumberLoadTheLibraryFirst) {
  // A text default named by string number: the library is not loaded yet.
  ASSERT_EQ(ctx()->resource_library, nullptr);
  ASSERT_TRUE(StgSetSettingFromStringId(ctx(), 915, 3008));  // wdmFreeSizeName
  WCHAR text[40] = {};
  StgGetStringValue(ctx(), StgFindEntry(&ctx()->tables, 915), text, 40);
  EXPECT_EQ(std::u16string(text), u"A4");
  EXPECT_NE(ctx()->resource_library, nullptr);
}

TEST_F(ResourceStrings, BothLanguagesNameEveryBinAndPaperOfTheDescription) {
  // Option codes of the demo description's sources and papers.
  const uint32_t codes[] = {5000, 5033, 5034, 5035, 5032, 5041, 5013, 3000, 3002, 3004,
                            3005, 3006, 3007, 3008, 3010, 3011, 3012, 3013, 3118};
  const uint32_t roles[] = {29,    37,    109,   118,   153,   154,   565,   580,
                            752,   753,   813,   821,   7001,  10023, 12041, 13273,
                            13276, 13379, 13383, 13708, 13723, 50017, 50025};
  for (uint64_t language : {1, 0}) {
    SCOPED_TRACE(language);
    EnvFreeResourceModules(ctx());
    Set(169, language);
    for (uint32_t id : codes) EXPECT_NE(Load(id, 64, FALSE), "") << id;
    for (uint32_t id : roles) EXPECT_NE(Load(id, 256, FALSE), "") << id;
    // The settings-file lock refusal names the refused file.
    EXPECT_NE(Load(12041, 256, FALSE).find("%s"), std::string::npos);
  }
}

TEST_F(ResourceStrings, MissingLibraryOrStringLeavesAnEmptyTextAndIsRetried) {
  EXPECT_EQ(Load(987), "");  // no such string
  EnvFreeResourceModules(ctx());
  ASSERT_TRUE(DeleteFileW(DriverFile(u"TAVORUS.DLL").c_str()));
  EXPECT_EQ(Load(3008), "");
  EXPECT_EQ(ctx()->resource_library, nullptr);
  // The trays still get their completion on the empty text.
  SetText(1453, u"Top");
  EXPECT_EQ(Load(29), ":Top");
  // A corrupt library is refused as a whole.
  InstallLibrary(u"TAVORUS.DLL", std::string("TVRES\x1a\r\n", 8) + std::string(40, '\xff'));
  EXPECT_EQ(Load(3008), "");
  InstallLibrary(u"TAVORUS.DLL", tavo_test::ReadWholeFile(TAVO_RES_US));
  EXPECT_EQ(Load(3008), "A4");
}

// A context build asks for texts of a missing library dozens of times: it
// is looked for once a scope and language, and again in the next scope.
TEST_F(ResourceStrings, AMissingLibraryIsLookedForOnceAScopeAndLanguage) {
  ASSERT_TRUE(DeleteFileW(DriverFile(u"TAVORUS.DLL").c_str()));
  {
    const platform::StampScope scope;
    EXPECT_EQ(Load(3008), "");
    InstallLibrary(u"TAVORUS.DLL", tavo_test::ReadWholeFile(TAVO_RES_US));
    EXPECT_EQ(Load(3008), "") << "looked for once in the scope";
    EXPECT_EQ(ctx()->resource_library, nullptr);
    Set(169, 0);
    EXPECT_EQ(Load(3000), "レター") << "another language's library is looked for";
    EnvFreeResourceModules(ctx());
    Set(169, 1);
    EXPECT_EQ(Load(3008), "");
  }
  EXPECT_EQ(Load(3008), "A4") << "the next scope looks again";
}

TEST_F(ResourceStrings, TrayNamesGetTheUsersNameAppendedWithinTheCapacity) {
  SetText(1453, u"Finisher");
  SetText(1461, u"Mailbox top");
  EXPECT_EQ(Load(29), "Output tray 1:Finisher");
  EXPECT_EQ(Load(821), "Tray 9:Mailbox top");
  EXPECT_EQ(Load(50017), "Mailbox 1:Finisher");
  EXPECT_EQ(Load(29, 16), "Output tray 1:F");
  EXPECT_EQ(Load(29, 1), "");
  EXPECT_EQ(Load(29, 256, FALSE), "Output tray 1");
}

TEST_F(ResourceStrings, UnitNamesFollowTheDisplayUnitWhicheverIdIsAsked) {
  // The demo's names carry their own leading blank.
  EXPECT_EQ(Load(154), " mm");
  EXPECT_EQ(Load(153), " mm");
  Set(171, 1);
  EXPECT_EQ(Load(153), " inch");
  // At most 16 characters of a unit name are used.
  InstallEnglish({{153, u"millimetres-of-paper"}, {154, u"in"}});
  Set(171, 0);
  EXPECT_EQ(Load(154), "millimetres-of-p");
}

TEST_F(ResourceStrings, CustomSizesShowTheirDimensionsInTheDisplayUnit) {
  // Slot 0: 210.0 x 297.0 mm, named by the user.
  EnvFreeSizeSlot& slot = ctx()->ws->free_sizes[0];
  std::strcpy(slot.user_name, "Invoice");
  slot.width = StgUnitsToDots(kStgUnitMm10, 2100, 1200);
  slot.length = StgUnitsToDots(kStgUnitMm10, 2970, 1200);
  // German writes a decimal comma (the English library stands in for it).
  ASSERT_NE(EnvLoadResourceModule(ctx()), nullptr);
  Set(169, 4);
  EXPECT_EQ(Load(109), "Invoice(210,0 x 297,0 mm)");
  Set(169, 1);
  EXPECT_EQ(Load(109), "Invoice(210.0 x 297.0 mm)");
  // Without room for the dimensions the user's own name keeps its points.
  std::strcpy(slot.user_name, "v1.2 A");
  Set(169, 4);
  EXPECT_EQ(Load(109, 7), "v1.2 A");
  EXPECT_EQ(Load(109, 8), "v1.2 A(");
  std::strcpy(slot.user_name, "Invoice");
  Set(169, 1);

  // String 752 with an inch display: 8.50 x 11.00 inch.
  Set(171, 1);
  ASSERT_TRUE(StgSetOptionCode(ctx(), 340, StgUnitsToDots(kStgUnitInch100, 850, 1200)));
  ASSERT_TRUE(StgSetOptionCode(ctx(), 341, StgUnitsToDots(kStgUnitInch100, 1100, 1200)));
  EXPECT_EQ(Load(752), "Custom paper size(8.50 x 11.00 inch)");
  EXPECT_EQ(Load(13379), "Paper size(8.50 x 11.00 inch)");
  ASSERT_TRUE(StgSetOptionCode(ctx(), 344, StgUnitsToDots(kStgUnitInch100, 100, 1200)));
  ASSERT_TRUE(StgSetOptionCode(ctx(), 345, StgUnitsToDots(kStgUnitInch100, 5, 1200)));
  EXPECT_EQ(Load(753), "Custom print size(1.00 x 0.05 inch)");
  // Cut at the capacity, never beyond.
  EXPECT_EQ(Load(752, 24), "Custom paper size(8.50 ");
}

// Each completed text exactly as its kind composes it, over a library of
// known strings: the unit name follows the numbers with nothing between
// (a blank there is the library's own), a tray's user name follows ":",
// the range hint's limits fill its placeholders.
TEST_F(ResourceStrings, CompletedTextsAreComposedAsTheirKindsSay) {
  EnvFreeSizeSlot& slot = ctx()->ws->free_sizes[0];
  std::strcpy(slot.user_name, "Mine");
  slot.width = StgUnitsToDots(kStgUnitMm10, 2100, 1200);
  slot.length = StgUnitsToDots(kStgUnitMm10, 2970, 1200);
  ASSERT_TRUE(StgSetOptionCode(ctx(), 340, StgUnitsToDots(kStgUnitInch100, 850, 1200)));
  ASSERT_TRUE(StgSetOptionCode(ctx(), 341, StgUnitsToDots(kStgUnitInch100, 1100, 1200)));
  SetText(1453, u"Top");
  Set(918, 4);  // tray 4 upright: 3306-14032 dots wide (metric), 3312-14028 (inch)
  Set(919, 1);
  const std::vector<std::pair<uint32_t, std::u16string>> plain = {
      {153, u"MM"}, {154, u"IN"}, {752, u"TTT"}, {29, u"Out 1"}, {13275, u"W %s-%s"}};
  const std::vector<std::pair<uint32_t, std::u16string>> blank = {
      {153, u" mm"}, {154, u" in"}, {752, u"TTT"}};
  struct Case {
    const char* name = "";
    const std::vector<std::pair<uint32_t, std::u16string>>* library = nullptr;
    uint64_t language = 1;  // 1 English, 4 German (decimal comma)
    uint64_t unit = 0;      // 0 millimetres, 1 inches
    uint64_t dialog = 0;
    uint32_t id = 0;
    const char* text = "";
  };
  const Case cases[] = {
      {.name = "slot, decimal comma",
       .library = &plain,
       .language = 4,
       .id = 109,
       .text = "Mine(210,0 x 297,0MM)"},
      {.name = "slot, point", .library = &plain, .id = 109, .text = "Mine(210.0 x 297.0MM)"},
      {.name = "free size in inches",
       .library = &plain,
       .unit = 1,
       .id = 752,
       .text = "TTT(8.50 x 11.00IN)"},
      {.name = "a unit name's own blank",
       .library = &blank,
       .unit = 1,
       .id = 752,
       .text = "TTT(8.50 x 11.00 in)"},
      {.name = "slot, own blank", .library = &blank, .id = 109, .text = "Mine(210.0 x 297.0 mm)"},
      {.name = "unit name of the other id", .library = &plain, .unit = 1, .id = 153, .text = "IN"},
      {.name = "tray label", .library = &plain, .id = 29, .text = "Out 1:Top"},
      {.name = "range hint, whole millimetres",
       .library = &plain,
       .dialog = 1017,
       .id = 13275,
       .text = "W 70-297"},
      {.name = "range hint, inches",
       .library = &plain,
       .unit = 1,
       .dialog = 1017,
       .id = 13275,
       .text = "W 2.76-11.69"},
      {.name = "range hint, comma",
       .library = &plain,
       .language = 4,
       .unit = 1,
       .dialog = 1017,
       .id = 13275,
       .text = "W 2,76-11,69"},
      {.name = "range hint elsewhere",
       .library = &plain,
       .unit = 1,
       .dialog = 1002,
       .id = 13275,
       .text = "W 0.00-0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InstallEnglish(*c.library);
    // German writes a decimal comma; the English library, loaded first,
    // stands in for its own.
    Set(169, 1);
    ASSERT_NE(EnvLoadResourceModule(ctx()), nullptr);
    Set(169, c.language);
    Set(171, c.unit);
    ctx()->dialog_id = c.dialog;
    EXPECT_EQ(Load(c.id), c.text);
  }
}

TEST_F(ResourceStrings, CustomSizeSlotIsClampedIntoItsTraysRange) {
  // Tray 4 lying (orientation 2) takes 6992-14032 dots both ways: 148.0 to
  // 297.0 mm in whole 0.1 mm.
  Set(171, 0);
  EnvFreeSizeSlot& slot = ctx()->ws->free_sizes[3];
  std::memset(slot.user_name, 'N', sizeof(slot.user_name));  // no terminator
  slot.width = StgUnitsToDots(kStgUnitMm10, 500, 1200);
  slot.length = StgUnitsToDots(kStgUnitMm10, 9000, 1200);
  slot.tray = 4;
  slot.orientation = 2;
  // Appended in place: gcc 12 at -O1 takes a temporary chain for an
  // overflow of the short-string buffer (a false -Wstringop-overflow).
  const auto named = [](const char* sides) { return std::string(63, 'N').append(sides); };
  EXPECT_EQ(Load(112), named("(148.0 x 297.0 mm)"));
  // A tray without a range row leaves the sides as they are.
  slot.tray = 7;
  EXPECT_EQ(Load(112), named("(50.0 x 900.0 mm)"));
}

TEST_F(ResourceStrings, RangeHintsPutTheLimitsIntoTwoPlaceholders) {
  // The default range table: tray 4 upright (orientation 1) is 3306-14032
  // dots wide (metric) or 3312-14028 (inch); tray 11 lying is 8598-14032
  // long (metric).
  Set(918, 4);
  Set(919, 1);
  Set(346, 11);
  Set(347, 2);
  const struct {
    const char* name;
    uint64_t dialog, unit, input_type;
    uint32_t id;
    const char* text;
  } cases[] = {
      {"free-size dialog, mm", 1017, 0, 0, 13275, "Width (70 - 297)"},
      {"free-size dialog, inch", 1017, 1, 0, 13276, "Width: 2.76 to 11.69"},
      {"input dialog, print size", 1041, 0, 0, 13273, "Length (182 - 297)"},
      {"other dialog, mm", 1002, 0, 0, 13274, "Length: 0 to 0"},
      {"other dialog, inch", 1002, 1, 0, 13274, "Length: 0.00 to 0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ctx()->dialog_id = c.dialog;
    Set(171, c.unit);
    Set(1019, c.input_type);
    EXPECT_EQ(Load(c.id), c.text);
  }
}

TEST_F(ResourceStrings, RangeHintTextIsDataNotAFormat) {
  Set(918, 4);
  Set(919, 1);
  ctx()->dialog_id = 1017;
  InstallEnglish({{13273, u"%n%x%d %s..%s%% %s %ls"},
                  {13274, u"only one: %s"},
                  {13275, u"%s-%s"},
                  {153, u"mm"}});
  EXPECT_EQ(Load(13273), "%n%x%d 148..432% %s %ls");
  EXPECT_EQ(Load(13274), "only one: 148");
  // The text is cut to the buffer before the placeholders are filled; the
  // lone "%" left at the cut is copied as it is.
  EXPECT_EQ(Load(13275, 5), "70-%");
  EXPECT_EQ(Load(13275, 4), "70-");
  Set(169, 4);
  Set(171, 1);
  EXPECT_EQ(Load(13275), "2,76-11,69");
}

StgContext* g_event_ctx = nullptr;
int RenameEntry(StgContext* ctx, uint32_t event, void* arg, void*) {
  if (event != kEnvEventSettingText) return 0;
  auto* e = static_cast<EnvSettingTextEvent*>(arg);
  g_event_ctx = ctx;
  if (e->string_id != 567) return 0;
  WStrCopy(e->text, e->capacity, u"Vivid photo profile");
  return 1;
}

TEST_F(ResourceStrings, GroupHandlersMayRewriteColourEntries) {
  StgGroupHandler rows[1] = {{0, nullptr, nullptr, nullptr, RenameEntry}};
  ctx()->ws->handler_rows = rows;
  ctx()->ws->handler_count = 1;
  EXPECT_EQ(Load(567), "Vivid photo profile");
  EXPECT_EQ(Load(567, 6), "Vivid");
  EXPECT_EQ(Load(568), "User profile 4");
  EXPECT_EQ(g_event_ctx, ctx());
  ctx()->ws->handler_rows = nullptr;
  ctx()->ws->handler_count = 0;
}

TEST_F(ResourceStrings, CustomPaperTypeNamesOnlyInCustomMediaMode) {
  platform::test::OverrideFact("AnsiCodePage", u"932");
  env_test::ResetSystemCaches();
  const std::u16string sixteen(16, u'紙');                      // 32 bytes in code page 932
  const std::u16string odd = u"a" + std::u16string(15, u'紙');  // 31 bytes
  SetText(1512, sixteen);
  SetText(1513, odd);
  SetText(1514, u"Glossy");
  // Off as this driver is built.
  EXPECT_EQ(Load(13708), "Custom paper type 1");

  stg_test::OverrideFeatureBit(12, true);
  ctx()->ws->model_flags = 1;
  const struct {
    uint32_t id;
    size_t capacity;
    std::u16string text;
  } cases[] = {
      {13708, 256, sixteen},
      {13708, 21, std::u16string(10, u'紙')},        // 20 bytes
      {13709, 21, u"a" + std::u16string(9, u'紙')},  // 19: byte 20 would lead
      {13710, 256, u"Glossy"},
      {13710, 4, u"Glo"},
      {13711, 256, u"Custom paper type 4"},  // empty name: text stays
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " " << c.capacity);
    EXPECT_EQ(Load(c.id, c.capacity), U8(c.text));
  }
  ctx()->ws->model_flags = 0;
  EXPECT_EQ(Load(13708), "Custom paper type 1");
}

class BitmapFile : public ResourceStrings {
 protected:
  void Write(const std::u16string& path, const std::string& bytes) {
    auto host = platform::MapPath(path);
    ASSERT_TRUE(host);
    ASSERT_TRUE(platform::EnsureParentDirs(*host));
    ASSERT_TRUE(platform::WriteFileAtomic(*host, bytes));
  }
  static std::string Header(uint32_t info_size) {
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    for (int i = 0; i < 4; ++i) b[14 + i] = static_cast<char>(info_size >> (8 * i));
    return b;
  }
};

TEST_F(BitmapFile, OnlyAWindowsBitmapStaysOpen) {
  const struct {
    const char* name;
    std::u16string path;
    std::string bytes;
    BOOL ok;
  } cases[] = {
      {"bitmap", u"C:\\Logos\\logo.bmp", Header(40), TRUE},
      // Not representable in the ANSI code page: opened by its wide name.
      {"name outside the code page", u"C:\\Логотипы\\ロゴ.bmp", Header(40), TRUE},
      {"old core header", u"C:\\Logos\\core.bmp", Header(12), FALSE},
      {"big-endian size", u"C:\\Logos\\be.bmp",
       std::string(14, '\0') + std::string("\0\0\0\x28", 4), FALSE},
      {"too short", u"C:\\Logos\\short.bmp", Header(40).substr(0, 16), FALSE},
      {"empty", u"C:\\Logos\\empty.bmp", "", FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.path, c.bytes);
    HANDLE h = nullptr;
    EXPECT_EQ(EnvOpenBitmapFile(c.path.c_str(), &h), c.ok);
    if (c.ok) {
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      // Left open and readable from where the check stopped.
      BYTE rest[4];
      DWORD read = 0;
      EXPECT_TRUE(ReadFile(h, rest, sizeof(rest), &read, nullptr));
      EXPECT_TRUE(CloseHandle(h));
    } else {
      EXPECT_EQ(h, INVALID_HANDLE_VALUE);
    }
  }
  HANDLE h = nullptr;
  EXPECT_FALSE(EnvOpenBitmapFile(u"C:\\Logos\\missing.bmp", &h));
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(EnvOpenBitmapFile(nullptr, &h));
  EXPECT_FALSE(EnvOpenBitmapFile(u"C:\\Logos\\logo.bmp", nullptr));
}

}  // namespace
