// The helpers of the companion interface: quality decoding, rollback
// copies, record versions, the model INI's flag word and stamp 0.
#include "exclude/driver/api_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/installed_fonts.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/hand_context.h"

namespace api_testing {
namespace {

// Each case builds one member row at offset 100, where the three areas hold the same four bytes,
// so the type decides the answer. Codes from 16 up pick a single bit: code minus 16, divided by 8,
// gives the byte, and the remainder the bit. Code 27 is bit 11, so byte 1 (0x81), bit 3, which is
// 0; code 38 is bit 22, so byte 2 (0x42), bit 6, which is 1.
TEST(QualityDecoding, EveryTypeCodeAndBitCode) {
  // A saved block with known bytes at offset 100 of each area.
  StgSettingsBlock block = {};
  // The top bit is set in bytes 0, 1 and 3, so signed and unsigned readings differ at each width:
  // 0xF6 is -10 or 246, 0x81F6 is -32266 or 33270.
  const BYTE bytes[4] = {0xF6, 0x81, 0x42, 0x80};  // -10 | 0x8081 ...
  for (size_t base : {kStgArea1Base, kStgArea2Base, kStgArea3Base})
    std::memcpy(block.bytes + base + 100, bytes, sizeof bytes);
  struct Case {
    const char* name;
    uint32_t code, size, area;
    int64_t value;
  };
  // Derivation: the bytes F6 81 42 80 read little-endian.
  const Case cases[] = {
      {"signed 8", 1, 1, 1, -10},
      {"signed 16", 2, 2, 2, static_cast<int16_t>(0x81F6)},
      {"32-bit (3)", 3, 4, 3, static_cast<int32_t>(0x804281F6)},
      {"unsigned 8", 4, 1, 1, 0xF6},
      {"unsigned 16", 5, 2, 2, 0x81F6},
      {"32-bit (6)", 6, 4, 3, 0x804281F6},
      {"bit 0 of the first byte", 16, 1, 1, 0},
      {"bit 1 of the first byte", 17, 1, 1, 1},
      {"bit 3 of the second byte", 27, 2, 2, 0},
      {"bit 0 of the second byte", 24, 2, 2, 1},
      {"bit 7 of the second byte", 31, 2, 3, 1},
      {"bit 6 of the third byte", 38, 4, 1, 1},
      {"bit 7 of the fourth byte", 47, 4, 1, 1},
      {"bit 0 of the fourth byte", 40, 4, 3, 0},
      {"a text code", 10, 4, 1, 0},
      {"area 0", 4, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgItemRow row = {};
    row.type = StgMakeType(c.code, c.size, c.area);
    row.offset = 100;
    // These types decode without a context. A text code and area 0 answer 0, which a caller can't
    // tell from a stored 0.
    EXPECT_EQ(ApiDecodeQualityField(nullptr, &row, &block), c.value);
  }
  // A member past its area is not read.
  StgItemRow row = {};
  row.type = StgMakeType(6, 4, 3);
  // Four bytes from here would end two bytes past area 3. With size minus 4, below, the member's
  // last byte is the last of the area, and its address is given.
  row.offset = kStgArea3Size - 2;
  EXPECT_EQ(ApiLocateQualityMember(&row, &block), nullptr);
  row.offset = kStgArea3Size - 4;
  EXPECT_EQ(ApiLocateQualityMember(&row, &block), block.bytes + kStgArea3Base + row.offset);
  EXPECT_EQ(ApiLocateQualityMember(nullptr, &block), nullptr);
}

// The live block is filled with one value, copied, then filled with another, so each byte shows
// whether a restore wrote it. A restore uses up its copy with or without the flag, so a fresh copy
// is taken for the second half.
TEST(RollbackCopies, DevmodePartAndArea3) {
  stg_testing::HandContext hand;
  StgContext* ctx = hand.ctx();
  std::memset(hand.live().bytes, 0x11, kStgSettingsBlockSize);
  BYTE* devmode = ApiCopyDevmodePart(ctx);
  BYTE* area3 = ApiCopyArea3(ctx);
  ASSERT_NE(devmode, nullptr);
  ASSERT_NE(area3, nullptr);
  std::memset(hand.live().bytes, 0x22, kStgSettingsBlockSize);
  // Restore with the flag: copied back, exactly their parts.
  ApiRestoreDevmodePart(ctx, devmode, 1);
  ApiRestoreArea3(ctx, area3, 1);
  EXPECT_EQ(hand.live().bytes[0], 0x11);
  EXPECT_EQ(hand.live().bytes[kStgDevmodeSize - 1], 0x11);
  EXPECT_EQ(hand.live().bytes[kStgDevmodeSize], 0x22);  // area 2 untouched
  EXPECT_EQ(hand.live().bytes[kStgArea3Base - 1], 0x22);
  EXPECT_EQ(hand.live().bytes[kStgArea3Base], 0x11);
  EXPECT_EQ(hand.live().bytes[kStgSettingsBlockSize - 1], 0x11);
  // Without the flag the copy is only freed.
  BYTE* again = ApiCopyDevmodePart(ctx);
  // The new copy holds 0x11, put back by the restore above, so a 0x33 that stays shows that flag 0
  // wrote nothing.
  std::memset(hand.live().bytes, 0x33, kStgDevmodeSize);
  ApiRestoreDevmodePart(ctx, again, 0);
  EXPECT_EQ(hand.live().bytes[0], 0x33);
  // No copy: nothing to do.
  ApiRestoreArea3(ctx, nullptr, 1);
  EXPECT_EQ(ApiCopyArea3(nullptr), nullptr);
}

// A copy is wiped of its passwords and keys before it is freed: the
// network key and the authentication password in area 3, the job password
// in the devmode part; the bytes around them stay.
TEST(RollbackCopies, SecretsAreWipedFromACopy) {
  stg_testing::HandContext hand;
  StgContext* ctx = hand.ctx();
  std::vector<BYTE> area3(kStgArea3Size, 0x5A);
  ApiWipeAreaSecrets(ctx, 3, area3.data(), area3.size());
  std::vector<BYTE> devmode(kStgDevmodeSize, 0x5A);
  ApiWipeAreaSecrets(ctx, 1, devmode.data(), devmode.size());
  const struct {
    uint32_t id;
    std::vector<BYTE>* copy;
  } kSecrets[] = {{kStgIdAuthenticationPassword, &area3},
                  {kStgIdAuthenticationNetworkKey, &area3},
                  {kStgIdJOBPassword, &devmode}};
  for (const auto& s : kSecrets) {
    SCOPED_TRACE(s.id);
    const StgItemRow* row = StgFindEntry(&ctx->tables, s.id);
    ASSERT_NE(row, nullptr);
    // A row's offset counts from the start of its area's copy. The member must be zero over its
    // whole width, not just up to a terminator.
    for (size_t i = 0; i < StgTypeSize(row->type); ++i) EXPECT_EQ((*s.copy)[row->offset + i], 0);
  }
  const StgItemRow* name = StgFindEntry(&ctx->tables, kStgIdAuthenticationUserName);
  EXPECT_EQ(area3[name->offset], 0x5A);
  // A copy shorter than the members is left alone past its end.
  std::vector<BYTE> short_copy(16, 0x5A);
  ApiWipeAreaSecrets(ctx, 3, short_copy.data(), short_copy.size());
  EXPECT_EQ(short_copy, std::vector<BYTE>(16, 0x5A));
}

// A missing record gives 2 even in mode 0. A record newer than the table gives the mode back:
// version 2 against table 1 gives 2 in mode 2 and 1 in mode 1. The same version or an older record
// gives 0.
TEST(RecordVersions, TableVersionAgainstTheRecords) {
  const uint32_t v2 = 2;
  struct Case {
    const char* name;
    const void* record;
    uint32_t table;
    int mode, expected;
  };
  const Case cases[] = {
      {"no record", nullptr, 3, 0, 2},        {"record newer, mode 2", &v2, 1, 2, 2},
      {"record newer, mode 1", &v2, 1, 1, 1}, {"same version", &v2, 2, 2, 0},
      {"table newer", &v2, 3, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiCompareRecordVersion(1, c.record, c.table, c.mode), c.expected);
  }
}

using PrinterHelpers = ApiPrinterTest;

// One context lives through all four INI writes, so a flag word cached in it would show up as a
// stale answer.
TEST_F(PrinterHelpers, FlagWordIsReadAfreshOnEveryCall) {
  StgContext* ctx = StgCreateContext(printer_, printer_, u"Office", 0);
  ASSERT_NE(ctx, nullptr);
  // 519 is 512 + 4 + 2 + 1, so the three single-flag helpers and the test for 512 must all say
  // yes. They answer 1, not the masked bit: flag 4 gives 1 and not 4.
  WriteModelIni("16", "519");
  EXPECT_EQ(ApiReadFuncFlags(printer_), 519);
  EXPECT_EQ(ApiFuncFlag1(ctx), 1);
  EXPECT_EQ(ApiFuncFlag2(ctx), 1);
  EXPECT_EQ(ApiFuncFlag4(ctx), 1);
  EXPECT_EQ(ApiTestFuncFlags(ctx, 512), 1);
  WriteModelIni("16", "2");
  EXPECT_EQ(ApiFuncFlag1(ctx), 0);
  EXPECT_EQ(ApiFuncFlag2(ctx), 1);
  EXPECT_EQ(ApiTestFuncFlags(ctx, 512), 0);
  WriteModelIni("16");
  // A missing flag word reads as no flags set, not as an error.
  EXPECT_EQ(ApiReadFuncFlags(printer_), 0);
  WriteModelIni(std::nullopt);
  EXPECT_EQ(ApiFuncFlag2(ctx), 0);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(PrinterHelpers, StampZeroStored) {
  StgContext* ctx = StgCreateContext(printer_, printer_, u"Office", 0);
  ASSERT_NE(ctx, nullptr);
  // Asked before anything is saved, so that the 1 further down comes from this test's own save and
  // not from a stamp that was there already.
  EXPECT_EQ(ApiIsStampZeroStored(ctx), 0);
  ASSERT_TRUE(StgSetValue(ctx, kStgIdWmKind, 1));
  EnvSaveStamp(ctx, 0);
  EXPECT_EQ(ApiIsStampZeroStored(ctx), 1);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(PrinterHelpers, ModelIniPathFromTheDriverFolder) {
  WCHAR path[kStgPathChars] = {};
  ASSERT_TRUE(ApiModelIniPath(printer_, path, kStgPathChars));
  EXPECT_EQ(std::u16string(path), u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KV3FE172.ini");
  // Without the driver's information: the bare name.
  ASSERT_TRUE(ApiModelIniPath(nullptr, path, kStgPathChars));
  EXPECT_EQ(std::u16string(path), u"KV3FE172.ini");
  // The full path has 52 characters. A buffer of 10 makes the call fail, so a cut path is not
  // reported as a success.
  EXPECT_FALSE(ApiModelIniPath(printer_, path, 10));
}

// Mode 0 ignores the value passed and judges the settings as they stand. Mode 1 first stores the
// value, then looks for the message, and puts the old value back only when that message fires.
// With 2 stored the alert names 12012: asked about 12012 the answer is 1 and the setting returns
// to 1; asked about 10020 the answer is 0 and the 2 stays.
TEST_F(PrinterHelpers, MessageTestOfTheRules) {
  // The demo's N-up alert names the message with string 12012 whenever
  // tdmNUPType is not 1.
  constexpr uint32_t kNupMessage = 12012;
  constexpr uint32_t kDuplexMessage = 10020;
  StgContext* ctx = StgCreateContext(printer_, printer_, u"Office", 0);
  ASSERT_NE(ctx, nullptr);
  ASSERT_EQ(StgGetValue(ctx, kStgIdTdmNUPType), 1u);
  struct Case {
    const char* name;
    uint32_t string_id;
    uint64_t value;
    int mode;
    int answer;
    uint64_t value_after;
  };
  const Case cases[] = {
      {"the settings as they are: no alert", kNupMessage, 2, 0, 0, 1},
      {"mode 1, the message matches: value put back", kNupMessage, 2, 1, 1, 1},
      {"mode 1, no alert: the tested value stays", kNupMessage, 1, 1, 0, 1},
      {"mode 1, another message: the tested value stays", kDuplexMessage, 2, 1, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Mode 1 can leave the tested value behind, so each case starts again from 1, where the alert
    // is quiet.
    ASSERT_TRUE(StgSetValue(ctx, kStgIdTdmNUPType, 1));
    EXPECT_EQ(ApiWouldShowMessage(ctx, kStgIdTdmNUPType, c.string_id, c.value, c.mode), c.answer);
    EXPECT_EQ(StgGetValue(ctx, kStgIdTdmNUPType), c.value_after);
  }
  // Mode 0 while the alert fires.
  ASSERT_TRUE(StgSetValue(ctx, kStgIdTdmNUPType, 2));
  EXPECT_EQ(ApiWouldShowMessage(ctx, kStgIdTdmNUPType, kNupMessage, 0, 0), 1);
  EXPECT_EQ(ApiWouldShowMessage(nullptr, kStgIdTdmNUPType, kNupMessage, 2, 1), 0);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(PrinterHelpers, TrueTypeFaceTest) {
  const std::u16string longest(LF_FACESIZE - 1, u'F');  // a face as long as a font holds
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Sans", u"DejaVuSans.ttf"));
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"@Vertical", u"DejaVuSans.ttf"));
  ASSERT_TRUE(platform::RegisterTrueTypeFont(longest, u"DejaVuSans.ttf"));
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, platform::kFontsRegistryKey, 0, KEY_WRITE, &key));
  const std::u16string raster = u"modern.fon";
  // Written straight to the registry, since the helper used above registers TrueType faces. The
  // size is in bytes and includes the terminator: 11 characters, 22 bytes.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, u"Modern (Plotter)", 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(raster.c_str()),
                                          static_cast<DWORD>((raster.size() + 1) * 2)));
  RegCloseKey(key);
  StgContext* ctx = StgCreateContext(printer_, printer_, u"Office", 0);
  ASSERT_NE(ctx, nullptr);
  const std::string longest_ansi(LF_FACESIZE - 1, 'F');
  // Cut to what a font holds, this name would equal the longest face registered above. A lookup
  // that shortened the name before comparing would wrongly answer 1.
  const std::string too_long = longest_ansi + "FF";
  struct Case {
    const char* name;
    const char* face;
    int answer;
  };
  const Case cases[] = {
      {"a TrueType face", "DejaVu Sans", 1},
      {"case counts", "dejavu sans", 0},
      {"a vertical face is skipped", "@Vertical", 0},
      {"its horizontal name is not installed", "Vertical", 0},
      {"not TrueType", "Modern", 0},
      {"a prefix", "DejaVu", 0},
      {"empty", "", 0},
      {"no name", nullptr, 0},
      {"as long as a font holds", longest_ansi.c_str(), 1},
      {"longer than a font holds", too_long.c_str(), 0},
  };
  // The count must be the same after all cases, so the refused names and the ones not found must
  // not leave a device context open either.
  const size_t live = platform::test::LiveDcCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiIsTrueTypeFaceInstalled(ctx, c.face), c.answer);
  }
  EXPECT_EQ(platform::test::LiveDcCount(), live);
  platform::test::OverrideFact("DesktopDcFails", u"1");
  EXPECT_EQ(ApiIsTrueTypeFaceInstalled(ctx, "DejaVu Sans"), 0);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

}  // namespace
}  // namespace api_testing
