/*
 * Runs settings between a context, the printer data and the private INI, and checks the exact
 * bytes and texts stored. A row of the context's item table gives each setting its type, key and
 * store; tests set members, move one setting or a whole class, then look into the store through
 * the fixture's helpers. Stored values outlive a context, while the item table and the baseline
 * belong to it, so several tests create a second context to see what a fresh load finds. Facts and
 * feature bits overridden by a test are cleared in TearDown.
 */
#include "common/env/printer_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/env/ini_paths.h"
#include "common/env/user_info.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/system/sysinfo.h"
#include "tests/support/demo_context.h"

namespace {

using Bytes = std::vector<BYTE>;

class PrinterStoreTest : public stg_testing::DemoContextTest {
 protected:
  // The common data folder (where the private INI lives) exists on an
  // installed machine.
  void SetUp() override {
    // EnsureParentDirs makes the folders above the last name only, so the x is just a placeholder
    // for a file. This comes before the base SetUp so that the folders are there when the context
    // is made.
    for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Info\\x"})
      ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
    DemoContextTest::SetUp();
  }
  void TearDown() override {
    // Cleared before the base teardown, so that it does not run with a test's OsMajor, IsAdmin or
    // feature bits.
    platform::test::ClearOverrides();
    stg_test::ClearFeatureOverrides();
    DemoContextTest::TearDown();
  }

  // Looks in this context's own table, so changes a pass makes to a row are seen here. The table
  // as built is reached through StgGetStaticContext.
  const StgItemRow* Row(uint32_t id) { return StgFindEntry(&ctx_->tables, id); }

  Bytes Stored(const char16_t* name, DWORD* type = nullptr) {
    DWORD t = 0, needed = 0;
    // Asked without a buffer, a value that exists answers ERROR_MORE_DATA and gives its size. Any
    // other answer returns an empty vector and leaves the caller's type untouched.
    if (GetPrinterDataW(printer_, name, &t, nullptr, 0, &needed) != ERROR_MORE_DATA) return {};
    Bytes bytes(needed);
    if (GetPrinterDataW(printer_, name, &t, bytes.data(), needed, &needed) != ERROR_SUCCESS)
      return {};
    if (type != nullptr) *type = t;
    return bytes;
  }
  bool Has(const char16_t* name) {
    DWORD t = 0, needed = 0;
    return GetPrinterDataW(printer_, name, &t, nullptr, 0, &needed) == ERROR_MORE_DATA;
  }
  void Put(const char16_t* name, const Bytes& bytes, DWORD type = REG_BINARY) {
    ASSERT_EQ(SetPrinterDataW(printer_, name, type, bytes.data(), static_cast<DWORD>(bytes.size())),
              static_cast<DWORD>(ERROR_SUCCESS));
  }

  std::u16string IniPath() { return EnvGetPrivateIniPath(ctx_); }
  std::u16string Ini(const char16_t* key, const char16_t* def = u"<none>") {
    WCHAR buffer[300] = {};
    EnvIniReadString(EnvGetPrinterSectionName(ctx_), key, def, buffer, 300, IniPath().c_str());
    return buffer;
  }
  void PutIni(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), key, value, IniPath().c_str()));
  }

  // Creating a context loads the stored settings, so this shows what a later session would see.
  // The caller destroys it with StgDestroyContext.
  StgContext* NewContext() {
    StgContext* ctx = StgCreateContext(printer_, printer_, nullptr, 0);
    EXPECT_NE(ctx, nullptr);
    return ctx;
  }
};

// A row of the context retyped for one case; offsets and keys stay its own.
StgItemRow Retyped(const StgItemRow* row, uint32_t code, uint32_t size,
                   const WCHAR* key = nullptr) {
  // A copy, so the context's table keeps its own type and later lookups by id are not affected.
  StgItemRow copy = *row;
  copy.type = StgMakeType(code, size, StgTypeArea(row->type));
  if (key != nullptr) copy.ini_key = key;
  return copy;
}

// The keys are the names under which values already sit on printers and in INI files, so renaming
// one would cut a setting off from what was stored before. Printer data rows have store 1 and area
// 2, and INI rows have store 2.
TEST_F(PrinterStoreTest, ItemTableCarriesTheStoredKeys) {
  struct Keyed {
    uint32_t id;
    const char16_t* key;
  };
  const Keyed printer_data[] = {
      {1453, u"Tray1"},
      {1454, u"Tray2"},
      {1455, u"Tray3"},
      {1456, u"Tray4"},
      {1457, u"Tray5"},
      {1458, u"Tray6"},
      {1459, u"Tray7"},
      {1460, u"Tray8"},
      {1461, u"Tray9"},
      {10001, u"ServerUse"},
      {10002, u"UserCodeUse"},
      {10012, u"RAM"},
      {10013, u"RAMType"},
      {10014, u"Duplex"},
      {10018, u"LCT1"},
      {10022, u"MultiTray"},
      {10023, u"1Step"},
      {10056, u"UpperBin"},
      {10057, u"MailBox2"},
      {10070, u"HDD"},
      {10107, u"40Bin"},
      {10108, u"2Step"},
      {10109, u"LCOT"},
      {10110, u"1StepNum"},
      {10111, u"Tray1Field"},
      {10112, u"Tray2Field"},
      {10113, u"Tray3Field"},
      {10124, u"PFTrayField"},
      {10136, u"LCT1Field"},
      {10139, u"MultiTrayField"},
      {10143, u"Tray1Orient"},
      {10144, u"Tray2Orient"},
      {10145, u"Tray3Orient"},
      {10156, u"PFTrayOrient"},
      {10168, u"LCT1Orient"},
      {10171, u"MultiTrayOrient"},
      {10175, u"Tray1Paper"},
      {10176, u"Tray2Paper"},
      {10177, u"Tray3Paper"},
      {10188, u"PFTrayPaper"},
      {10200, u"LCT1Paper"},
      {10203, u"MultiTrayPaper"},
      {10207, u"Tray1Media"},
      {10208, u"Tray2Media"},
      {10209, u"Tray3Media"},
      {10220, u"PFTrayMedia"},
      {10232, u"LCT1Media"},
      {10235, u"MultiTrayMedia"},
      {10239, u"Tray1Lock"},
      {10240, u"Tray2Lock"},
      {10241, u"Tray3Lock"},
      {10252, u"PFTrayLock"},
      {10267, u"MultiTrayLock"},
      {10273, u"DllUserCode"},
      {10274, u"Other"},
      {10275, u"Logging"},
      {10276, u"CoverTray"},
      {10277, u"MarkTray"},
      {10354, u"AuthenticationMode"},
      {10355, u"AuthenticationSecureMode"},
      {10356, u"TakeOver"},
  };
  const Keyed ini[] = {
      {209, u"PrnMethod"},        {243, u"APIUseFlag"},      {348, u"FrontFunc"},
      {601, u"PreviewPrint"},     {953, u"OverlayDataPath"}, {1159, u"ImageFormJob"},
      {1160, u"ImageFormNumber"}, {1161, u"ImageFormName"},  {1162, u"ImageFormOrient"},
  };
  ASSERT_EQ(std::size(printer_data), 61u);
  // The check in the other direction: every keyed area 2 row of the table is counted, so a row
  // added there without an entry in the list above fails the comparison.
  size_t keyed_area2 = 0;
  for (size_t i = 0; i < kStgItemCount; ++i) {
    const StgItemRow& r = ctx_->tables.items.rows[i];
    if (StgTypeArea(r.type) == 2 && r.ini_key != nullptr && r.ini_key[0] != 0) ++keyed_area2;
  }
  EXPECT_EQ(keyed_area2, std::size(printer_data));
  for (const Keyed& k : printer_data) {
    SCOPED_TRACE(k.id);
    const StgItemRow* r = Row(k.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u16string(r->ini_key), k.key);
    EXPECT_EQ(r->store, 1u);
    EXPECT_EQ(StgTypeArea(r->type), 2u);
  }
  for (const Keyed& k : ini) {
    SCOPED_TRACE(k.id);
    const StgItemRow* r = Row(k.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::u16string(r->ini_key), k.key);
    EXPECT_EQ(r->store, 2u);
  }
  // The action word travels whole: its first bit is kept in the INI.
  EXPECT_EQ(Row(kStgIdActionSecurity)->store, 2u);
  EXPECT_EQ(StgTypeSize(Row(kStgIdActionSecurity)->type), 2u);
  // tdmLogging is a 32-bit member, so the stored double word is the member.
  EXPECT_EQ(StgTypeCode(Row(kStgIdLogging)->type), 6u);
  EXPECT_EQ(StgTypeSize(Row(kStgIdLogging)->type), 4u);
}

// Each value is stored in the width of its type, low byte first: -300 is 0xfffffed4 as a member
// value and d4 fe as a signed 16-bit setting. A single bit is the exception and takes four bytes,
// even though its type size is 2.
TEST_F(PrinterStoreTest, PrinterDataValueFormats) {
  struct Case {
    const char* name;
    uint32_t id;
    uint32_t code;
    uint32_t size;
    // Signed values are extended to 32 bits and not to 64, so -2 reads back as 0xfffffffe.
    uint64_t value;
    DWORD type;
    Bytes bytes;
  };
  const Case cases[] = {
      {"signed 8-bit", 10276, 1, 1, 0xfffffffe, REG_BINARY, {0xfe}},
      {"unsigned 8-bit", 10276, 4, 1, 200, REG_BINARY, {200}},
      {"signed 16-bit", 10276, 2, 2, 0xfffffed4, REG_BINARY, {0xd4, 0xfe}},
      {"unsigned 16-bit", 10276, 5, 2, 0x1234, REG_BINARY, {0x34, 0x12}},
      {"32-bit", 10276, 3, 4, 0x01020304, REG_BINARY, {4, 3, 2, 1}},
      {"unsigned 32-bit", 10276, 6, 4, 0xfedcba98, REG_BINARY, {0x98, 0xba, 0xdc, 0xfe}},
      {"tdmLogging a double word", kStgIdLogging, 6, 4, 0x80000001, REG_DWORD, {1, 0, 0, 0x80}},
      {"one bit set", 10276, 19, 2, 1, REG_BINARY, {1, 0, 0, 0}},
      {"one bit clear", 10276, 19, 2, 0, REG_BINARY, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One row serves most formats by being retyped, so all of them pass through the same key and
    // only the type makes the difference.
    StgItemRow row = Retyped(Row(c.id), c.code, c.size);
    ASSERT_TRUE(StgWriteMember(ctx_, &row, c.value));
    ASSERT_TRUE(EnvWriteSettingToPrinterData(printer_, ctx_, &row));
    DWORD type = 0;
    EXPECT_EQ(Stored(row.ini_key, &type), c.bytes);
    EXPECT_EQ(type, c.type);
    // And back: the member is cleared, then read from the stored value.
    ASSERT_TRUE(StgWriteMember(ctx_, &row, c.value == 0 ? 1 : 0));
    ASSERT_TRUE(EnvReadSettingFromPrinterData(printer_, ctx_, &row, 0, nullptr));
    EXPECT_EQ(StgReadMember(ctx_, &row), c.value);
  }
}

TEST_F(PrinterStoreTest, PrinterDataOfAnotherShapeCountsAsMissing) {
  const StgItemRow* tray_paper = Row(10175);  // unsigned 16-bit
  // The 9 differs from what the values below would give, so a read that took one of them would be
  // seen.
  ASSERT_TRUE(StgWriteMember(ctx_, tray_paper, 9));
  struct Case {
    const char* name;
    Bytes bytes;
    DWORD type;
  };
  const Case cases[] = {
      {"too long", {1, 0, 0, 0}, REG_BINARY},
      {"too short", {1}, REG_BINARY},
      {"another type", {1, 0}, REG_SZ},
      {"empty", {}, REG_BINARY},
  };
  // Both the length and the registry type have to match. {1, 0} has the right two bytes for this
  // setting and is still refused when stored as REG_SZ.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(u"Tray1Paper", c.bytes, c.type);
    EXPECT_FALSE(EnvReadSettingFromPrinterData(printer_, ctx_, tray_paper, 0, nullptr));
    EXPECT_EQ(StgReadMember(ctx_, tray_paper), 9u);
  }
  // tdmLogging wants its double word; a binary value of four bytes is not it.
  const StgItemRow* logging = Row(kStgIdLogging);
  ASSERT_TRUE(StgWriteMember(ctx_, logging, 3));
  Put(u"Logging", {7, 0, 0, 0}, REG_BINARY);
  EXPECT_FALSE(EnvReadSettingFromPrinterData(printer_, ctx_, logging, 0, nullptr));
  EXPECT_EQ(StgReadMember(ctx_, logging), 3u);

  // A text without its terminator ends inside its field.
  const StgItemRow* other = Row(10274);
  // Fills the whole field with letters and leaves no room for a terminator. The read gives up the
  // last byte for it, so a field of N bytes comes back as N - 1 letters.
  Put(u"Other", Bytes(StgTypeSize(other->type), 'A'));
  ASSERT_TRUE(EnvReadSettingFromPrinterData(printer_, ctx_, other, 0, nullptr));
  WCHAR text[64] = {};
  ASSERT_NE(StgGetStringValue(ctx_, other, text, 64), nullptr);
  EXPECT_EQ(std::u16string(text), std::u16string(StgTypeSize(other->type) - 1, u'A'));
  EXPECT_EQ(StgMemberAddress(ctx_, other)[StgTypeSize(other->type) - 1], 0);
}

// Numbers are kept in the INI as decimal text, and the type code decides the sign: 0xfffffffb is
// written as "-5" for a signed 8-bit setting, while 4294967295 stays positive for an unsigned
// 32-bit one.
TEST_F(PrinterStoreTest, IniValueFormats) {
  struct Case {
    const char* name;
    uint32_t code;
    uint32_t size;
    uint64_t value;
    const char16_t* text;
  };
  const Case cases[] = {
      {"signed 8-bit", 1, 1, 0xfffffffb, u"-5"},
      {"signed 16-bit", 2, 2, 0xfffffed4, u"-300"},
      {"32-bit", 3, 4, static_cast<uint32_t>(-70000), u"-70000"},
      {"unsigned 8-bit", 4, 1, 200, u"200"},
      {"unsigned 16-bit", 5, 2, 65535, u"65535"},
      {"unsigned 32-bit", 6, 4, 4294967295u, u"4294967295"},
      {"one bit", 18, 4, 1, u"1"},
  };
  const StgItemRow* host = Row(348);  // FrontFunc, four bytes in the INI
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgItemRow row = Retyped(host, c.code, c.size);
    ASSERT_TRUE(StgWriteMember(ctx_, &row, c.value));
    ASSERT_TRUE(EnvWriteSettingToIni(printer_, ctx_, &row, IniPath().c_str(), nullptr));
    EXPECT_EQ(Ini(u"FrontFunc"), c.text);
    // Cleared first, so the value compared below can only have come from the INI.
    ASSERT_TRUE(StgWriteMember(ctx_, &row, 0));
    ASSERT_TRUE(EnvReadSettingFromIni(ctx_, &row, IniPath().c_str(), nullptr));
    EXPECT_EQ(StgReadMember(ctx_, &row), c.value);
  }
  // Only drive paths are taken: nothing is read or written otherwise.
  StgItemRow row = Retyped(host, 6, 4);
  ASSERT_TRUE(StgWriteMember(ctx_, &row, 77));
  // A path that is refused still counts as success, so the caller cannot tell from the result that
  // nothing was written.
  EXPECT_TRUE(EnvWriteSettingToIni(printer_, ctx_, &row, u"relative.ini", nullptr));
  // The "1" is what the last case, the single bit, left in the file; a write of the 77 would have
  // replaced it.
  EXPECT_EQ(Ini(u"FrontFunc"), u"1");
}

// An empty text and a missing key are not the same thing for every setting. For 524 and 1112 a
// stored empty text clears the member, while for an ordinary text such as 953 it changes nothing;
// a missing key leaves all three alone.
TEST_F(PrinterStoreTest, IniTextsAndTheAsteriskDefault) {
  const StgItemRow* path = Row(953);
  // This row and the next are copied and given a key and the INI store, so the reader can be tried
  // on them without changing the context's table.
  StgItemRow copy_protect = *Row(kStgIdCopyProtectChar);
  copy_protect.ini_key = u"tdmCopyProtectChar";
  copy_protect.store = 2;
  StgItemRow user = *Row(kStgIdAuthenticationUserName);
  user.ini_key = u"wdmAuthenticationUserName";
  user.store = 2;
  struct Case {
    const char* name;
    const StgItemRow* row;
    const char16_t* stored;  // null: key missing
    const char16_t* expected;
  };
  const Case cases[] = {
      {"text read", path, u"C:\\Overlay", u"C:\\Overlay"},
      {"empty text unchanged", path, u"", u"before"},
      {"missing text unchanged", path, nullptr, u"before"},
      {"524 empty clears", &copy_protect, u"", u""},
      {"524 missing unchanged", &copy_protect, nullptr, u"before"},
      {"524 read", &copy_protect, u"X", u"X"},
      {"1112 empty clears", &user, u"", u""},
      {"1112 missing unchanged", &user, nullptr, u"before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each row, so that "before" at the end means that the read left the member
    // alone.
    ASSERT_NE(StgSetStringValue(ctx_, c.row, u"before"), nullptr);
    if (c.stored != nullptr) {
      PutIni(c.row->ini_key, c.stored);
    } else {
      // A null value removes the key; the text from the row before would otherwise still be in the
      // file.
      ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), c.row->ini_key, nullptr,
                                    IniPath().c_str()));
    }
    // The result is not checked, since the rows state only what the member holds afterwards.
    EnvReadSettingFromIni(ctx_, c.row, IniPath().c_str(), nullptr);
    WCHAR text[300] = {};
    ASSERT_NE(StgGetStringValue(ctx_, c.row, text, 300), nullptr);
    EXPECT_EQ(std::u16string(text), c.expected);
  }
}

TEST_F(PrinterStoreTest, InMemorySectionText) {
  const StgItemRow* method = Row(kStgIdPrnMethod);
  ASSERT_TRUE(StgWriteMember(ctx_, method, 3));
  char text[256] = {};
  DWORD cursor = 0;
  // With a section given, the text goes to and comes from this buffer, although the file path is
  // still passed. The lines are 8-bit text, each ended by CR LF.
  EnvIniSectionText section{text, sizeof text, &cursor};
  ASSERT_TRUE(EnvWriteSettingToIni(printer_, ctx_, method, IniPath().c_str(), &section));
  EXPECT_STREQ(text, "PrnMethod=3\r\n");
  ASSERT_TRUE(StgWriteMember(ctx_, method, 0));
  // Reading has a cursor of its own that starts at 0, since the one used for writing belongs to
  // the end of the text.
  DWORD read_cursor = 0;
  EnvIniSectionText reader{text, sizeof text, &read_cursor};
  ASSERT_TRUE(EnvReadSettingFromIni(ctx_, method, IniPath().c_str(), &reader));
  EXPECT_EQ(StgReadMember(ctx_, method), 3u);
  EXPECT_EQ(Ini(u"PrnMethod"), u"<none>");  // the file was not touched
}

// Many one-bit settings share one stored value here. The test follows such a block from its
// creation through a fresh load to a write of one changed bit.
TEST_F(PrinterStoreTest, LockBlocksAreCreatedOnFirstReadAndReadAsBlocks) {
  // The context's first load found no blocks and wrote them.
  DWORD type = 0;
  EXPECT_EQ(Stored(u"tdmLockInfo", &type).size(), 4u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(Stored(u"tdmLock000InfoBit").size(), 1u);
  EXPECT_EQ(Stored(u"tdmLock001InfoBit").size(), 1u);

  // Low byte first this is 0x80000005: bits 0 and 2 are set, and so is the top bit, which is the
  // small paper tray lock checked below.
  Put(u"tdmLockInfo", {0x05, 0, 0, 0x80});
  Put(u"tdmLock001InfoBit", {0x02});
  // ctx_ was loaded before these values were stored, so a new context has to do the reading.
  StgContext* ctx = NewContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLockInfoLockInfo), 1u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLockInfoLockInfo + 1), 0u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLockInfoLockInfo + 2), 1u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLockInfoLockSmallPaperTray), 1u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLock001InfoBitColor), 0u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLock001InfoBitColor + 1), 1u);
  // The rows are their own again after the block passed through them.
  EXPECT_EQ(ctx->tables.items.rows[StgItemIndex(kStgIdLockInfoLockInfo)].ini_key,
            Row(kStgIdLockInfoLockInfo)->ini_key);
  EXPECT_EQ(StgTypeCode(ctx->tables.items.rows[StgItemIndex(kStgIdLockInfoLockInfo)].type), 16u);

  // A change is written back as the block.
  ASSERT_TRUE(StgSetValue(ctx, kStgIdLock001InfoBitColor, 1));
  EnvWriteSettingsClass(printer_, ctx, 2, kEnvWriteForce);
  EXPECT_EQ(Stored(u"tdmLock001InfoBit"), Bytes({0x03}));
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(PrinterStoreTest, ActionWordTravelsWholeUnderItsOwnKey) {
  // Bits 0 and 2 add up to 5; together with the 8 from the default fill, the word is 13.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdActionSecurity, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdActionSecurity + 2, 1));
  EnvWriteSettingsClass(printer_, ctx_, 1, 0);
  // 13: bit 3 is tdmActionStoredPrn, which the default fill sets (its repair
  // row writes 8 into the action word).
  EXPECT_EQ(Ini(u"tdmAction"), u"13");
  EXPECT_EQ(Ini(u"ACT_SECUREPRINT"), u"<none>");
  // The row is its own again.
  EXPECT_EQ(std::u16string(Row(kStgIdActionSecurity)->ini_key), u"ACT_SECUREPRINT");

  PutIni(u"tdmAction", u"2");
  // A leftover under the first bit's own key. If it were read, that bit would be 1 in the new
  // context; the 0 shows that only the whole word counts, where 2 means bit 1 alone.
  PutIni(u"ACT_SECUREPRINT", u"1");
  StgContext* ctx = NewContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(StgGetValue(ctx, kStgIdActionSecurity), 0u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdActionSecurity + 1), 1u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdActionSecurity + 2), 0u);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

// A read with this flag has a lasting effect: it changes the chapter row in this context's table
// to the INI store and the member's name. Later writes follow the changed row even though they
// pass no such flag.
TEST_F(PrinterStoreTest, GroupClaimedReadMovesChapterSettingsForTheContextsLife) {
  EnvReadSettingsClass(printer_, ctx_, 3, kEnvReadGroupClaimed);
  const StgItemRow* chapter = Row(kStgIdChapterNum);
  EXPECT_EQ(chapter->store, 2u);
  EXPECT_EQ(std::u16string(chapter->ini_key), u"wdmChapterNum");
  // Rows the chapter row claims stay where they are kept.
  EXPECT_EQ(std::u16string(Row(953)->ini_key), u"OverlayDataPath");
  // Compared with the static table, because this row has to keep the store it was built with.
  EXPECT_EQ(Row(kStgIdChapterNum + 14)->store,
            StgFindEntry(StgGetStaticContext(), kStgIdChapterNum + 14)->store);

  // Every later write of this context keeps them under their member names.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdChapterNum, 4));
  EnvWriteSettingsClass(printer_, ctx_, 3, 0);
  EXPECT_EQ(Ini(u"wdmChapterNum"), u"4");
  // A new context has the table as built.
  StgContext* ctx = NewContext();
  ASSERT_NE(ctx, nullptr);
  // The pointers are compared and not the texts: the new context's row has to refer to the very
  // key of the static table.
  EXPECT_EQ(ctx->tables.items.rows[StgItemIndex(kStgIdChapterNum)].ini_key,
            StgFindEntry(StgGetStaticContext(), kStgIdChapterNum)->ini_key);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(PrinterStoreTest, ChangeTestKeepsUnchangedSettingsFromBeingWritten) {
  ASSERT_EQ(ctx_->ws->kind, 0u);
  // Forced, so that both values exist and the deletes below can succeed.
  EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce);
  ASSERT_EQ(DeletePrinterDataW(printer_, u"Tray2Paper"), static_cast<DWORD>(ERROR_SUCCESS));
  ASSERT_EQ(DeletePrinterDataW(printer_, u"Tray1Paper"), static_cast<DWORD>(ERROR_SUCCESS));
  // One more than the baseline, so the setting counts as changed whatever the baseline holds.
  ASSERT_TRUE(StgSetValue(ctx_, 10175, StgGetBaselineValue(ctx_, 10175) + 1));
  EnvWriteSettingsClass(printer_, ctx_, 2, 0);
  EXPECT_TRUE(Has(u"Tray1Paper"));   // changed
  EXPECT_FALSE(Has(u"Tray2Paper"));  // equal to the baseline
  // Force skips the comparison, so the unchanged setting is written again as well.
  EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce);
  EXPECT_TRUE(Has(u"Tray2Paper"));
}

// A write in the middle of a context (a device fetch) that takes what it
// stored into the baseline: a later commit that puts the old value back
// writes it, where comparing with the settings from before the write would
// skip it and leave the fetched value stored.
TEST_F(PrinterStoreTest, AWriteIntoTheBaselineLetsTheCommitPutTheOldValueBack) {
  // The sequence is: old value v stored, v + 1 written with the baseline taking it over, then v
  // set again. The last write goes through because v now differs from the baseline of v + 1.
  ASSERT_EQ(ctx_->ws->kind, 0u);
  EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce);
  const uint64_t old_value = StgGetValue(ctx_, 10175);
  // The stored bytes are kept for comparison, so the test does not depend on what the demo
  // printer's value is.
  const Bytes old_bytes = Stored(u"Tray1Paper");
  ASSERT_FALSE(old_bytes.empty());
  ASSERT_TRUE(StgSetValue(ctx_, 10175, old_value + 1));
  ASSERT_TRUE(
      EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWritePrinterWideOnly | kEnvWriteIntoBaseline));
  EXPECT_NE(Stored(u"Tray1Paper"), old_bytes);
  EXPECT_EQ(StgGetBaselineValue(ctx_, 10175), old_value + 1);
  ASSERT_TRUE(StgSetValue(ctx_, 10175, old_value));
  // Without flags, so the change test alone decides whether the old value is written.
  ASSERT_TRUE(EnvWriteSettingsClass(printer_, ctx_, 2, 0));
  EXPECT_EQ(Stored(u"Tray1Paper"), old_bytes);
}

TEST_F(PrinterStoreTest, WriteFilters) {
  struct Case {
    const char* name;
    // Force is in every row, so a value that is missing afterwards was held back by the filter and
    // not by the change test.
    uint32_t flags;
    bool custom_func;
    bool tray_paper;
    bool server_use;
  };
  const Case cases[] = {
      {"printer-wide only", kEnvWriteForce | kEnvWritePrinterWideOnly, false, true, false},
      {"custom functions only", kEnvWriteForce | kEnvWriteCustomFuncOnly, true, false, false},
      {"everything", kEnvWriteForce, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleted before each pass, so that a value found afterwards was written by this pass. The
    // result does not matter, as the filter may have kept the value from being written last time.
    for (const char16_t* name : {u"Tray1Paper", u"ServerUse"}) DeletePrinterDataW(printer_, name);
    EnvWriteSettingsClass(printer_, ctx_, 2, c.flags);
    EXPECT_EQ(Has(u"Tray1Paper"), c.tray_paper);
    EXPECT_EQ(Has(u"ServerUse"), c.server_use);
  }
}

TEST_F(PrinterStoreTest, ProviderAnswersInsteadOfPrinterData) {
  struct Asked {
    std::vector<std::u16string> names;
    std::vector<DWORD> types;
  } asked;
  // The function captures nothing and reaches its records through the user pointer, so `asked` has
  // to live as long as the provider is used.
  EnvValueProvider provider{
      [](void* user, LPCWSTR name, DWORD type, BYTE* data, DWORD size, DWORD* read) -> BOOL {
        auto* a = static_cast<Asked*>(user);
        a->names.emplace_back(name);
        a->types.push_back(type);
        // Declines every setting but one. The size test also makes sure that the caller's buffer
        // holds the four bytes copied below.
        if (std::u16string(name) != u"Logging" || size != 4) return FALSE;
        const BYTE v[4] = {42, 0, 0, 0};
        std::memcpy(data, v, 4);
        *read = 4;
        return TRUE;
      },
      &asked};
  // A competing value in the printer data: 42 afterwards means that the provider answered, and 9
  // means that the printer data did.
  Put(u"Logging", {9, 0, 0, 0}, REG_DWORD);
  EnvReadSettingsFromStore(printer_, ctx_, 2, kEnvReadFromProvider, &provider);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLogging), 42u);
  ASSERT_FALSE(asked.names.empty());
  for (size_t i = 0; i < asked.names.size(); ++i) {
    SCOPED_TRACE(std::string(asked.names[i].begin(), asked.names[i].end()));
    // The provider is asked for the same registry types that printer data uses, a double word for
    // Logging and binary for the rest.
    EXPECT_EQ(asked.types[i], asked.names[i] == u"Logging" ? static_cast<DWORD>(REG_DWORD)
                                                           : static_cast<DWORD>(REG_BINARY));
  }
  // Without the bit the printer data answers.
  EnvReadSettingsFromStore(printer_, ctx_, 2, 0, &provider);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLogging), 9u);
}

TEST_F(PrinterStoreTest, StoredSettingsReachANewContext) {
  ASSERT_TRUE(StgSetValue(ctx_, 10175, 9));
  // Larger than 65535, so a value cut to 16 bits on its way through the store would be noticed.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLogging, 70000));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, 2));
  // The first two settings live in printer data and PrnMethod in the INI, so the new context has
  // to load from both stores.
  EnvWriteSettingsClass(printer_, ctx_, 2, 0);
  EnvWriteSettingsAll(printer_, ctx_);
  StgContext* ctx = NewContext();
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(StgGetValue(ctx, 10175), 9u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdLogging), 70000u);
  EXPECT_EQ(StgGetValue(ctx, kStgIdPrnMethod), 2u);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(PrinterStoreTest, APlainUserCannotWritePrinterData) {
  // Written while still allowed, so that there is a value for the read test further down.
  EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce);
  ASSERT_TRUE(Has(u"Tray1Paper"));
  platform::test::OverrideFact("IsAdmin", u"0");
  const BYTE one = 1;
  EXPECT_EQ(SetPrinterDataW(printer_, u"ServerUse", REG_BINARY, &one, 1),
            static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(DeletePrinterDataW(printer_, u"ServerUse"), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(EnvWriteSettingToPrinterData(printer_, ctx_, Row(10175)));
  // Reading still works; a pass still ends, and says it could not write,
  // with the spooler's reason, whether a setting or a lock block failed.
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(EnvReadSettingFromPrinterData(printer_, ctx_, Row(10175), 0, nullptr));
  platform::test::OverrideFact("IsAdmin", u"1");
  // Rights are back and just one write is made to fail, once the first and once the fifth. A
  // single failure anywhere has to turn the result of the whole pass to false.
  for (size_t n : {size_t{1}, size_t{5}}) {
    SCOPED_TRACE(n);
    platform::test::FailPrinterDataWriteAt(n);
    EXPECT_FALSE(EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce));
    // Zero disarms the fault before the next round and before the final pass, which has to
    // succeed.
    platform::test::FailPrinterDataWriteAt(0);
  }
  EXPECT_TRUE(EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce));
}

// Puts a marker into every row flagged as secret, writes everything with force and then searches
// both stores for it.
TEST_F(PrinterStoreTest, NoSecretReachesPrinterDataOrTheIni) {
  const char16_t kMarker[] = u"Zq7";
  size_t secrets = 0;
  for (size_t i = 0; i < kStgItemCount; ++i) {
    // The table is const to its users. The cast changes rows of this context only, and they stay
    // changed until it is destroyed.
    StgItemRow* row = const_cast<StgItemRow*>(&ctx_->tables.items.rows[i]);
    if ((row->state & kStgCategorySecret) == 0) continue;
    ++secrets;
    ASSERT_NE(StgSetStringValue(ctx_, row, kMarker), nullptr);
    // Even a secret row that had a key stays out of both stores.
    row->ini_key = row->side != nullptr ? row->side->member : nullptr;
  }
  // Without this the test would pass with nothing checked if no row carried the flag.
  ASSERT_GT(secrets, 0u);
  EnvWriteSettingsClass(printer_, ctx_, -1, kEnvWriteForce);
  EnvWriteSettingsAll(printer_, ctx_);
  for (DWORD index = 0;; ++index) {
    WCHAR name[256] = {};
    BYTE data[16384] = {};
    DWORD name_needed = 0, type = 0, data_needed = 0;
    // The size of the name buffer is given in bytes, as this call expects, and not in characters.
    if (EnumPrinterDataW(printer_, index, name, sizeof name, &name_needed, &type, data, sizeof data,
                         &data_needed) != ERROR_SUCCESS)
      break;
    const std::string bytes(reinterpret_cast<const char*>(data), data_needed);
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    EXPECT_EQ(bytes.find("Zq7"), std::string::npos);
  }
  WCHAR all[32768] = {};
  GetPrivateProfileSectionW(EnvGetPrinterSectionName(ctx_), all, 32768, IniPath().c_str());
  // The section comes back as entries separated by zeros. Giving the length keeps them all in the
  // string, where a construction from the pointer alone would stop after the first entry.
  std::u16string section(all, 32768);
  EXPECT_EQ(section.find(kMarker), std::u16string::npos);
}

// The test thread holds the mutex while a second thread runs a pass, which must not finish until
// the mutex is released.
TEST_F(PrinterStoreTest, PassesHoldTheGlobalMutex) {
  EnvLockGlobalMutex(nullptr);
  std::atomic<bool> done{false};
  std::thread other([&] {
    EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce);
    done = true;
  });
  // The wait can only err in one direction: on a slow machine the pass may not have started yet,
  // and the check below still holds.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(done.load());
  // Has to come before the join; otherwise this thread would wait for a pass that is itself
  // waiting for the mutex.
  EnvUnlockGlobalMutex(nullptr);
  other.join();
  EXPECT_TRUE(done.load());
}

// The model INI names an information file, whose SectionName picks the section to read. Feature
// bits 0 to 3 each let one value through, Function1 to Function4, into the matching wdmSpecial
// setting.
TEST_F(PrinterStoreTest, UserInformationFollowsTheFeatureBitsAndTheModelIni) {
  const std::u16string model_ini = EnvGetModelIniPath(ctx_);
  const std::u16string info = u"C:\\Info\\user.ini";
  LPCWSTR printer = EnvGetPrinterSectionName(ctx_);
  struct Case {
    const char* name;
    std::vector<int> bits;
    const char16_t* reference;  // null: none
    const char16_t* section_kind;
    std::vector<uint32_t> expected;  // wdmSpecial1..4
  };
  const Case cases[] = {
      {"no bit on", {}, info.c_str(), u"Printer", {0, 0, 0, 0}},
      {"printer section", {0, 2}, info.c_str(), u"Printer", {11, 0, 33, 0}},
      {"user section", {1}, info.c_str(), u"User", {0, 202, 0, 0}},
      {"no reference", {0, 1}, nullptr, u"Printer", {0, 0, 0, 0}},
      {"unknown section kind", {0}, info.c_str(), u"Other", {0, 0, 0, 0}},
      {"reference climbs out", {0}, u"C:\\Info\\..\\..\\user.ini", u"Printer", {0, 0, 0, 0}},
      {"macro reference", {3}, u"%SYSTEMDRIVE%\\Info\\user.ini", u"Printer", {0, 0, 0, 44}},
  };
  ASSERT_TRUE(EnvIniWriteString(printer, u"Function1", u"11", info.c_str()));
  // Function2 is left out of the printer's section and is the only one in the user's, so the
  // numbers show which section was read.
  ASSERT_TRUE(EnvIniWriteString(printer, u"Function3", u"33", info.c_str()));
  ASSERT_TRUE(EnvIniWriteString(printer, u"Function4", u"44", info.c_str()));
  // The user section is named after the current user, so the name is asked for and not written
  // down here.
  WCHAR user[64] = {};
  DWORD cch = 64;
  ASSERT_TRUE(GetUserNameW(user, &cch));
  ASSERT_TRUE(EnvIniWriteString(user, u"Function2", u"202", info.c_str()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::ClearFeatureOverrides();
    // All 16 bits are forced off first, so the outcome does not depend on bits that the demo model
    // has on.
    for (int bit = 0; bit < 16; ++bit) stg_test::OverrideFeatureBit(bit, false);
    for (int bit : c.bits) stg_test::OverrideFeatureBit(bit, true);
    // The spelling of the key is the one the loader looks up. A null reference deletes the key,
    // which removes the path left by the row before.
    ASSERT_TRUE(EnvIniWriteString(printer, u"UserInfomationFile", c.reference, model_ini.c_str()));
    ASSERT_TRUE(EnvIniWriteString(u"Common", u"SectionName", c.section_kind, info.c_str()));
    // The 99 shows that the loader writes zeros itself: a value that is switched off or cannot be
    // found ends as 0 and does not keep its old content.
    for (uint32_t i = 0; i < 16; ++i) ASSERT_TRUE(StgSetValue(ctx_, kStgIdSpecial1 + i, 99));
    EnvLoadUserInformation(ctx_);
    for (uint32_t i = 0; i < 4; ++i)
      EXPECT_EQ(StgGetValue(ctx_, kStgIdSpecial1 + i), c.expected[i]);
  }
}

}  // namespace
