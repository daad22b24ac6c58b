/*
 * Tests the accessors that reach fixed places in a settings block or a devmode, and the glue that
 * reads an INI file, group handlers and a description image. The block starts with the 1236-byte
 * devmode, followed by two further areas, so one byte can be reached through a context, through a
 * bare devmode or as a numbered setting; several tests write one way and read another. The forms
 * for a bare devmode go by its declared sizes and refuse a layout that does not fit. Two fixtures
 * prepare what the glue needs: an INI file under a test root, and an evaluation stack with an
 * image.
 */
#include "common/devmode/devmode_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/dsc/evaluator.h"
#include "common/env/ini_paths.h"
#include "common/env/sys_services.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/test_root.h"

namespace {

using stg_testing::HandContext;

// A devmode of this driver's layout in a buffer of exactly its declared size.
struct Devmode {
  // The vector zero-fills its bytes, so a 0 read back means nothing was written. Both size members
  // must be set, because the accessors refuse a devmode that declares another layout.
  explicit Devmode(WORD driver_extra = kStgPrivateDevmodeSize)
      : bytes(kStgPublicDevmodeSize + driver_extra) {
    dm()->dmSize = kStgPublicDevmodeSize;
    dm()->dmDriverExtra = driver_extra;
  }
  DEVMODEW* dm() { return reinterpret_cast<DEVMODEW*>(bytes.data()); }
  std::vector<BYTE> bytes;
};

// The areas lie end to end: 220 + 1016 = 1236, 1236 + 5264 = 6500, and 6500 + 3576 = 10076, the
// size of the whole block.
TEST(DevmodeState, SizesAndAreas) {
  EXPECT_EQ(StgGetPublicDevmodeSize(), 220u);
  EXPECT_EQ(StgGetPrivateDevmodeSize(), 1016u);
  EXPECT_EQ(StgGetDevmodeSize(), 1236u);
  EXPECT_EQ(StgGetArea2Size(), 5264u);
  EXPECT_EQ(StgGetArea3Size(), 3576u);
  EXPECT_EQ(StgGetSettingsBlockSize(), 10076u);
  HandContext h;
  // The block header's area offsets are not trusted.
  std::memset(h.at(361), 0xff, 6);
  EXPECT_EQ(StgGetPrivateArea(h.ctx()), h.at(220));
  EXPECT_EQ(StgGetArea2(h.ctx()), h.at(1236));
  EXPECT_EQ(StgGetArea3(h.ctx()), h.at(6500));
  h.ctx()->block = nullptr;
  EXPECT_EQ(StgGetArea2(h.ctx()), nullptr);
  EXPECT_EQ(StgGetPrivateArea(nullptr), nullptr);
}

TEST(DevmodeState, StateBytesAreTheirSettings) {
  // Every state byte is the item row of its ID, one byte each.
  for (uint32_t id = 705; id <= 722; ++id) {
    SCOPED_TRACE(id);
    HandContext h;
    const size_t offset = StgStateByteOffset(id);
    ASSERT_EQ(offset, 1218u + (id - 705));
    StgSetStateByte(h.ctx(), id, 0xA5);
    EXPECT_EQ(*h.at(offset), 0xA5);
    EXPECT_EQ(StgGetValue(h.ctx(), id), 0xA5u);
    EXPECT_EQ(StgGetStateByte(h.ctx(), id), 0xA5);
    EXPECT_EQ(*h.at(offset - 1), 0);  // neighbours untouched
    EXPECT_EQ(*h.at(offset + 1), 0);
    // State bytes are bookkeeping, not user changes.
    EXPECT_FALSE(h.ctx()->ws->modified);

    Devmode d;
    StgDmSetStateByte(d.dm(), id, 0x3C);
    EXPECT_EQ(d.bytes[offset], 0x3C);
    EXPECT_EQ(StgDmGetStateByte(d.dm(), id), 0x3C);
  }
  HandContext h;
  // One ID below the range and one above it: the writes are dropped, a read gives 0, and offset 0
  // stands for "no state byte".
  StgSetStateByte(h.ctx(), 704, 1);
  StgSetStateByte(h.ctx(), 723, 1);
  EXPECT_EQ(StgStateByteOffset(704), 0u);
  EXPECT_EQ(StgGetStateByte(h.ctx(), 723), 0);
  for (size_t i = 1200; i < 1250; ++i) EXPECT_EQ(*h.at(i), 0) << i;
}

TEST(DevmodeState, NamedAccessorsHitTheirBytes) {
  HandContext h;
  Devmode d;
  StgSetCallerMode(h.ctx(), 2);
  StgSetRemotePrinterFlag(h.ctx(), 1);
  StgSetTerminalServerFlag(h.ctx(), 1);
  StgSetAdminFlag(h.ctx(), 1);
  // 0x41 must come back whole; this byte is kept as given and not reduced to 0 or 1.
  StgSetBidiConfiguredFlag(h.ctx(), 0x41);
  StgSetUiModeChangeFlag(h.ctx(), 1);
  EXPECT_EQ(*h.at(1220), 2);
  EXPECT_EQ(StgGetCallerMode(h.ctx()), 2);
  EXPECT_EQ(StgGetRemotePrinterFlag(h.ctx()), 1);
  EXPECT_EQ(*h.at(1227), 1);
  EXPECT_EQ(StgGetTerminalServerFlag(h.ctx()), 1);
  EXPECT_EQ(*h.at(1233), 1);
  EXPECT_EQ(StgGetAdminFlag(h.ctx()), 1);
  EXPECT_EQ(StgGetBidiConfiguredFlag(h.ctx()), 0x41);
  EXPECT_EQ(*h.at(1235), 0x41);
  EXPECT_EQ(*h.at(1225), 1);

  StgDmSetBidiActive(d.dm(), 1);
  StgDmSetStateFlag718(d.dm(), 1);
  StgDmSetAdminFlag(d.dm(), 1);
  EXPECT_EQ(d.bytes[1223], 1);
  EXPECT_EQ(StgDmGetBidiActive(d.dm()), 1);
  EXPECT_EQ(d.bytes[1231], 1);
  EXPECT_EQ(StgDmGetStateFlag718(d.dm()), 1);
  EXPECT_EQ(StgDmGetAdminFlag(d.dm()), 1);
  // Mode 2 went to the context, not to this devmode, which still holds 0.
  EXPECT_EQ(StgDmGetCallerMode(d.dm()), 0);
}

TEST(DevmodeState, DevmodeFormsRefuseForeignLayouts) {
  struct Case {
    const char* name;
    WORD size;
    WORD extra;
  };
  // With 1000 private bytes the devmode ends at 220 + 1000 = 1220, inside the state bytes at 1218
  // to 1235, while the function words read below still fit. The other two have no private part, or
  // one that would start at 156 instead of 220.
  const Case cases[] = {
      {"private part too short for the state bytes", 220, 1000},
      {"no private part", 220, 0},
      {"another public size", 156, 1016},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> bytes(
        size_t{c.size} + c.extra < sizeof(DEVMODEW) ? sizeof(DEVMODEW) : size_t{c.size} + c.extra,
        0x11);
    DEVMODEW* dm = reinterpret_cast<DEVMODEW*>(bytes.data());
    dm->dmSize = c.size;
    dm->dmDriverExtra = c.extra;
    // The buffer is filled with 0x11, so a refused read has to return 0 of its own accord and
    // cannot pick it up from empty memory.
    const std::vector<BYTE> before = bytes;
    StgDmSetAdminFlag(dm, 1);
    StgDmSetHidden2FuncBits(dm, 0xffffffff);
    StgDmSetJobCompleteNotify(dm, TRUE);
    EXPECT_EQ(StgDmGetAdminFlag(dm), 0);
    if (c.size == 220 && c.extra == 1000) {
      // The words inside the declared part still work.
      EXPECT_EQ(StgDmGetHidden2FuncBits(dm), 0xffffffffu);
      // The notify setter turns on bit 0 of this word, which 0x11111111 already has set, so the
      // value stays the same.
      EXPECT_EQ(StgDmGetSupportFunc2Bits(dm), 0x11111111u);
    } else {
      EXPECT_EQ(bytes, before);
      EXPECT_EQ(StgDmGetHidden2FuncBits(dm), 0u);
      EXPECT_EQ(StgDmGetModelId(dm), 0u);
    }
  }
  // On a null devmode a read gives 0 and a write does nothing.
  EXPECT_EQ(StgDmGetFrontFunc(nullptr), 0u);
  StgDmSetFrontFunc(nullptr, 1);
}

TEST(DevmodeState, RawMembers) {
  Devmode d;
  StgDmSetFrontFunc(d.dm(), 0x11223344);
  StgDmSetQualityFuncBits(d.dm(), 0x2001);
  StgDmSetHidden2FuncBits(d.dm(), 0xA0000005);  // bits 16-31 are 463-478
  StgDmSetLockPrnMethod(d.dm(), 7);
  // Words are stored low byte first: 0x2001 at 576 puts 0x20 at 577, and 0xA0000005 at 896 puts
  // 0xA0 at 899.
  const BYTE front[4] = {0x44, 0x33, 0x22, 0x11};
  EXPECT_EQ(std::memcmp(&d.bytes[852], front, 4), 0);
  EXPECT_EQ(StgDmGetFrontFunc(d.dm()), 0x11223344u);
  EXPECT_EQ(StgDmGetQualityFuncBits(d.dm()), 0x2001);
  EXPECT_EQ(d.bytes[577], 0x20);
  EXPECT_EQ(StgDmGetHidden2FuncBits(d.dm()), 0xA0000005u);
  EXPECT_EQ(d.bytes[899], 0xA0);
  EXPECT_EQ(StgDmGetLockPrnMethod(d.dm()), 7);
  EXPECT_EQ(d.bytes[1178], 7);

  // The setters agree with the bit settings of the item table.
  HandContext h;
  // The block begins with the devmode, so copying it there lets the item table read what the
  // setters wrote.
  std::memcpy(h.at(0), d.bytes.data(), d.bytes.size());
  EXPECT_EQ(StgGetValue(h.ctx(), 166), 1u);  // bit 13 of the quality word
  EXPECT_EQ(StgGetValue(h.ctx(), 153), 1u);
  // Bit 31 of 0xA0000005 is set, so setting 463 + 15 = 478 reads 1; bit 16 is clear, so 463 reads
  // 0.
  EXPECT_EQ(StgGetValue(h.ctx(), 478), 1u);
  EXPECT_EQ(StgGetValue(h.ctx(), 463), 0u);
  EXPECT_EQ(StgGetValue(h.ctx(), 348), 0x11223344u);
}

TEST(DevmodeState, NotificationBitsSetAndClearOneBit) {
  struct Case {
    uint32_t word;
    bool complete;  // else the error bit
    BOOL on;
    uint32_t expected;
  };
  // Job complete is bit 0 and job error is bit 1. Turning complete on makes 0x6 into 0x7, and
  // turning error off makes 0xffffffff into 0xfffffffd. Clearing a bit that is already clear
  // leaves 0x6 alone.
  const Case cases[] = {{0x6, true, TRUE, 0x7},
                        {0x7, true, FALSE, 0x6},
                        {0x1, false, TRUE, 0x3},
                        {0xffffffff, false, FALSE, 0xfffffffd},
                        {0x6, true, FALSE, 0x6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    Devmode d;
    std::memcpy(&d.bytes[1020], &c.word, 4);
    if (c.complete) {
      StgDmSetJobCompleteNotify(d.dm(), c.on);
    } else {
      StgDmSetJobErrorNotify(d.dm(), c.on);
    }
    EXPECT_EQ(StgDmGetSupportFunc2Bits(d.dm()), c.expected);
  }
  // Bits 0 and 1 are the settings 562 and 563.
  Devmode d;
  StgDmSetJobErrorNotify(d.dm(), TRUE);
  HandContext h;
  std::memcpy(h.at(0), d.bytes.data(), d.bytes.size());
  EXPECT_EQ(StgGetValue(h.ctx(), 562), 0u);
  EXPECT_EQ(StgGetValue(h.ctx(), 563), 1u);
}

TEST(DevmodeState, HeaderGetters) {
  Devmode d;
  const uint32_t model = 0x0102A0B0, size = 1016, version = 312;
  // These members sit at odd offsets, so they are copied in bytewise; a store through a uint32_t
  // pointer could be misaligned.
  std::memcpy(&d.bytes[349], &model, 4);
  std::memcpy(&d.bytes[353], &size, 4);
  std::memcpy(&d.bytes[357], &version, 4);
  d.bytes[368] = 42;
  d.bytes[811] = 1;
  EXPECT_EQ(StgDmGetModelId(d.dm()), model);
  EXPECT_EQ(StgDmGetPrivateSize(d.dm()), size);
  EXPECT_EQ(StgDmGetDriverVersion(d.dm()), version);
  EXPECT_EQ(StgDmGetMachineId(d.dm()), 42);
  EXPECT_EQ(StgDmGetDriverType(d.dm()), 1);
}

TEST(DevmodeState, PointerSlotsAtFixedOffset) {
  // The slots do not move with the block's alignment: an odd address gives
  // the same offsets.
  std::vector<BYTE> storage(sizeof(StgSettingsBlock) + 1);
  // The spare byte in the storage makes room for the shift by 1. The test compares addresses and
  // reads nothing through the shifted pointer.
  for (size_t shift : {0, 1}) {
    SCOPED_TRACE(shift);
    auto* block = reinterpret_cast<StgSettingsBlock*>(storage.data() + shift);
    struct Case {
      uint32_t id;
      size_t offset;
    };
    // The slots lie 8 bytes apart from 1584, which is 1236 + 348. IDs 10004 and 7 give the first
    // slot and not null, so the result does not tell a caller that an ID has no slot of its own.
    const Case cases[] = {{10005, 1584}, {10007, 1592}, {10009, 1600},
                          {10011, 1608}, {10004, 1584}, {7, 1584}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.id);
      EXPECT_EQ(StgGetPointerSettingSlot(block, c.id), block->bytes + c.offset);
    }
  }
  EXPECT_EQ(StgGetPointerSettingSlot(nullptr, 10005), nullptr);
  // Area 2 offsets 348-379: behind every area-2 member of the table.
  for (size_t i = 0; i < kStgItemCount; ++i) {
    const StgItemDef& def = kStgItemDefs[i];
    if (StgTypeArea(def.type) != 2 || StgIsPointerSetting(static_cast<uint32_t>(def.id))) continue;
    // Both ranges are half-open: a member may end exactly where the slots begin, or begin where
    // they end. With an overlap, storing a pointer would overwrite a setting.
    const size_t begin = 1236 + def.offset, end = begin + StgTypeSize(def.type);
    EXPECT_TRUE(end <= kStgPointerSlotOffset || begin >= kStgPointerSlotsEnd) << def.id;
  }
}

TEST(DevmodeState, BalanceMacroFollowsResolution) {
  struct Case {
    uint64_t use_user_macro;
    uint32_t resolution;
    uint64_t expected;
  };
  // 17 goes with the resolutions 200, 300, 400 and 600 and not with everything below 1200, since
  // 150 gets 18 as well. With the user macro on, the planted 99 must survive.
  const Case cases[] = {{0, 200, 17},  {0, 300, 17}, {0, 400, 17}, {0, 600, 17},
                        {0, 1200, 18}, {0, 150, 18}, {1, 600, 99}, {1, 1200, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.use_user_macro << " " << c.resolution);
    HandContext h;
    StgSetValue(h.ctx(), 176, c.use_user_macro);
    StgSetValue(h.ctx(), 178, 99);
    StgUpdateBalanceMacro(c.resolution, h.ctx());
    EXPECT_EQ(StgGetValue(h.ctx(), 178), c.expected);
  }
}

TEST(DevmodeState, CustomFuncValueOnlyForItsRange) {
  HandContext h;
  // These IDs, and the tray name below, get nonzero values, so a 0 from the getter shows its range
  // check at work. 1461 lies one before the first ID of the range and 1494 one past the last.
  for (uint32_t id : {1462u, 1477u, 1493u, 1494u}) StgSetValue(h.ctx(), id, 1);
  const StgItemRow* tray9 = nullptr;
  StgGetValue(h.ctx(), 1461, &tray9);  // a tray name: reads as its address
  ASSERT_NE(StgSetStringValue(h.ctx(), tray9, u"Tray 9"), nullptr);
  ASSERT_NE(StgGetValue(h.ctx(), 1461), 0u);
  EXPECT_EQ(StgGetCustomFuncValue(h.ctx(), 1461), 0u);
  EXPECT_EQ(StgGetCustomFuncValue(h.ctx(), 1462), 1u);
  EXPECT_EQ(StgGetCustomFuncValue(h.ctx(), 1493), 1u);
  EXPECT_EQ(StgGetCustomFuncValue(h.ctx(), 1494), 0u);
  EXPECT_EQ(StgReturnZero(), 0);
  EXPECT_EQ(StgReturnOne(), 1);
}

TEST(DevmodeState, OtherTextTakesTheModelTextOfTheDriverType) {
  HandContext h;
  // 10274 must be a text member for the model text to fit; where the table
  // gives it another type the call refuses and writes nothing.
  const StgItemRow saved = h.row(10274);
  if (StgTypeCode(saved.type) != 10) {
    EXPECT_FALSE(StgSetOtherText(h.ctx()));
    EXPECT_FALSE(h.ctx()->ws->modified);
    h.row(10274).type = StgMakeType(10, 15, 2);  // as a 15-byte text member
  }
  for (uint64_t type : {0u, 1u, 5u}) {
    SCOPED_TRACE(type);
    StgSetValue(h.ctx(), 242, type);
    ASSERT_TRUE(StgSetOtherText(h.ctx()));
    const char* stored = reinterpret_cast<const char*>(StgMemberAddress(h.ctx(), &h.row(10274)));
    EXPECT_STREQ(stored, StgGetModelText(static_cast<uint32_t>(type)));
  }
  // If the two texts were equal, the loop could not show that the driver type chooses between
  // them.
  EXPECT_STRNE(StgGetModelText(0), StgGetModelText(1));
}

// --- Glue that reads the INI, the group handlers and the description -------

class ChapterLimits : public ::testing::Test {
 protected:
  // Paths cached under another test root would lead to the wrong files, so the caches are reset
  // first. The context holds the model by address, which lets a test change the INI name later
  // through model_.
  void SetUp() override {
    env_test::ResetSystemCaches();
    model_.private_ini_name = kIni;
    h_.ctx()->model = &model_;
    // Brackets in the printer name: the section is found through the same
    // mapping the INI writers use.
    std::memcpy(h_.ctx()->ws->printer_name, u"Office [2]", sizeof(u"Office [2]"));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(kIni)));
  }
  // The overrides go before the cache reset, so that no value taken from an override stays cached.
  void TearDown() override {
    platform::test::ClearOverrides();
    env_test::ResetSystemCaches();
  }
  // A null value removes the key; the missing-keys case relies on this, because the case before it
  // has written both. The section must be the printer name given in SetUp.
  void Put(LPCWSTR key, LPCWSTR value) {
    ASSERT_TRUE(EnvIniWriteString(u"Office [2]", key, value, kIni));
  }

  static constexpr WCHAR kIni[] = u"C:\\_tavo\\ZO3VE170.ini";
  tavo_test::TestRoot root_;
  HandContext h_;
  StgModelInfo model_{};
};

TEST_F(ChapterLimits, ReadFromThePrintersSectionUnderTheMemberNames) {
  struct Case {
    const char* name;
    LPCWSTR max;  // null: no key
    LPCWSTR tray_max;
    uint64_t expected_max, expected_tray_max;
  };
  const Case cases[] = {
      {"both set", u"12", u"3", 12, 3},
      {"missing keys read 0", nullptr, nullptr, 0, 0},
      {"negative reads 0", u"-5", u"-1", 0, 0},
      {"not a number reads 0", u"many", u"2", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(u"wdmChapterMax", c.max);
    Put(u"wdmChapterTrayMax", c.tray_max);
    // 77 is a planted old value: a missing or unusable key has to replace it with 0, and the call
    // still returns true.
    StgSetValue(h_.ctx(), 994, 77);
    StgSetValue(h_.ctx(), 995, 77);
    EXPECT_TRUE(StgLoadChapterLimits(h_.ctx()));
    EXPECT_EQ(StgGetValue(h_.ctx(), 994), c.expected_max);
    EXPECT_EQ(StgGetValue(h_.ctx(), 995), c.expected_tray_max);
  }
}

TEST_F(ChapterLimits, RunTimeKeyOfTheRowWins) {
  Put(u"wdmChapterMax", u"4");
  Put(u"ChapterMaxKey", u"9");
  // The key name in the row takes the place of the member name, so 9 is read and the 4 is ignored.
  h_.row(994).ini_key = u"ChapterMaxKey";
  EXPECT_TRUE(StgLoadChapterLimits(h_.ctx()));
  EXPECT_EQ(StgGetValue(h_.ctx(), 994), 9u);
}

TEST_F(ChapterLimits, NoDrivePathGivesZeroAndFalse) {
  Put(u"wdmChapterMax", u"4");
  StgSetValue(h_.ctx(), 994, 77);
  // A relative name and no data directory: no path at all.
  model_.private_ini_name = EnvPrivateIni;
  platform::test::OverrideFact("SystemDirectory", u"C:");
  // Makes sure there really is no path. The loader must then clear the old 77 and return false,
  // whereas a missing key gives 0 and true.
  ASSERT_EQ(EnvGetPrivateIniPath(h_.ctx())[0], 0);
  EXPECT_FALSE(StgLoadChapterLimits(h_.ctx()));
  EXPECT_EQ(StgGetValue(h_.ctx(), 994), 0u);
  h_.ctx()->block = nullptr;
  EXPECT_FALSE(StgLoadChapterLimits(h_.ctx()));
  EXPECT_FALSE(StgLoadChapterLimits(nullptr));
}

TEST(DevmodeState, LoadGroupDataOnceReturnsTheAnswerRecord) {
  struct Seen {
    uint32_t event = 0;
    DWORD in = 0;
  };
  // Static, because the handlers are plain function pointers: a lambda converts to one only
  // without captures, and can still use a static local.
  static Seen seen;
  // Row 0 lets every event pass; row 1 answers event 12 with 7.
  auto pass = [](StgContext*, uint32_t, void*, void*) { return 0; };
  // A handler returns 0 to let the event pass and 1 when it has answered; the answer is written
  // over the record that arg points to.
  auto answer = [](StgContext*, uint32_t event, void* arg, void*) {
    if (event != kStgEventLoadOnce) return 0;
    seen.event = event;
    seen.in = *static_cast<DWORD*>(arg);
    *static_cast<DWORD*>(arg) = 7;
    return 1;
  };
  StgGroupHandler rows[2] = {{0, nullptr, nullptr, nullptr, pass},
                             {0, nullptr, nullptr, nullptr, answer}};
  HandContext h;
  // The record goes out holding 1 and comes back as the handlers leave it, so 1 is also the result
  // when nobody answers. A null context gives 0.
  EXPECT_EQ(StgLoadGroupDataOnce(h.ctx()), 1u);  // no handlers: the record as sent
  h.ctx()->ws->handler_rows = rows;
  h.ctx()->ws->handler_count = 2;
  EXPECT_EQ(StgLoadGroupDataOnce(h.ctx()), 7u);
  EXPECT_EQ(seen.event, kStgEventLoadOnce);
  EXPECT_EQ(seen.in, 1u);
  h.ctx()->ws->handler_count = 1;  // nobody answers
  EXPECT_EQ(StgLoadGroupDataOnce(h.ctx()), 1u);
  EXPECT_EQ(StgLoadGroupDataOnce(nullptr), 0u);
}

class NodeGlue : public ::testing::Test {
 protected:
  void SetUp() override {
    // Rules run on the evaluation stack, so it must exist before a node is checked. TearDown frees
    // it while the context is still there.
    ASSERT_EQ(DscAllocEvalStack(h_.ctx()), 0);
    h_.ctx()->image = image_.image();
  }
  void TearDown() override { DscFreeEvalStack(h_.ctx()); }

  HandContext h_;
  stg_testing::HandImage image_;
};

TEST_F(NodeGlue, DisabledByKey) {
  // Disabled while copies is 1.
  const uint64_t copies_is_1 = image_.Program({{kDscOpPushSetting, kStgIdCopies},
                                               {kDscOpPushConstant, 1},
                                               {kDscOpOperator, 1},
                                               {kDscOpOperator, kDscOperatorReturn}});
  // The program pushes the copies setting and the constant 1, combines them and returns the
  // outcome, which the rule uses as its disable condition.
  const uint64_t rule = image_.AddRule({.number = 40, .disable = copies_is_1});
  image_.AddNode({.setting_id = 30, .key = 40, .kind = kDscKindPickOne, .rule = rule});
  image_.AddNode({.setting_id = 31, .key = 41, .kind = kDscKindPickOne});
  // A second node with key 40 is never the one asked.
  image_.AddNode({.setting_id = 32, .key = 40, .kind = kDscKindPickOne});

  struct Case {
    uint32_t key;
    uint64_t copies;
    int expected;
  };
  // The rule is run anew on each call, so key 40 goes from 1 to 0 once copies is 2. A node without
  // a rule (41), an unknown key (42) and key 0 all read as not disabled.
  const Case cases[] = {{40, 1, 1}, {40, 2, 0}, {41, 1, 0}, {42, 1, 0}, {0, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.key << " " << c.copies);
    ASSERT_TRUE(StgSetValue(h_.ctx(), kStgIdCopies, c.copies));
    EXPECT_EQ(StgIsNodeDisabled(h_.ctx(), c.key), c.expected);
  }
  const DscNode* first = StgFindNodeByItemKey(h_.ctx(), 40);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(DscLoad<DscNode>(first).setting_id, 30);
  EXPECT_EQ(StgFindNodeByItemKey(h_.ctx(), 0), nullptr);
  h_.ctx()->image = nullptr;
  EXPECT_EQ(StgIsNodeDisabled(h_.ctx(), 40), 0);
}

TEST_F(NodeGlue, NextListOptionWalksListKindsOnly) {
  const uint64_t options = image_.Options({5, 6, 7});
  struct Case {
    uint16_t kind;
    bool walks;
  };
  // kDscKindIdentity added to a list kind must not stop the walk, so the kind cannot be compared
  // as a whole.
  const Case cases[] = {{kDscKindPickOne, true},  {kDscKindPickMany, true},
                        {kDscKindPickPage, true}, {kDscKindPickSlot, true},
                        {kDscKindFontTbl, true},  {kDscKindPickOne | kDscKindIdentity, true},
                        {kDscKindBoolean, false}, {kDscKindNumeric, false},
                        {kDscKindString, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto* node = stg_testing::HandImage::As<DscNode>(
        image_.AddNode({.setting_id = 1600, .key = 50, .kind = c.kind, .options = options}));
    std::vector<uint64_t> values;
    for (const auto* o = stg_testing::HandImage::As<DscOption>(options); o != nullptr;
         o = StgNextListOption(node, o)) {
      values.push_back(DscLoad<DscOption>(o).value);
      // Stops the loop if the walk runs past the three options or goes round in a circle.
      ASSERT_LE(values.size(), 3u);
    }
    // The loop starts at the first option by itself, so a kind that is not a list still collects
    // 5; it is the step on to 6 that is refused.
    EXPECT_EQ(values, c.walks ? std::vector<uint64_t>({5, 6, 7}) : std::vector<uint64_t>({5}));
    EXPECT_EQ(StgNextListOption(node, nullptr), nullptr);
  }
  EXPECT_EQ(StgNextListOption(nullptr, stg_testing::HandImage::As<DscOption>(options)), nullptr);
}

}  // namespace
