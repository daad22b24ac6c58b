// The all-capabilities record: its layout data, its fields against the
// single queries, the levels, the failures that discard it and the frees
// it ignores.
#include "exclude/caps/api_cap_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/dsc/image_cache.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "exclude/caps/api_caps.h"
#include "exclude/caps/api_record_table.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_tables.h"
#include "platform/base/low_memory.h"
#include "platform/base/memory.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"

namespace api_testing {
namespace {

// ApiGetLastError gives this value after the record query has answered 0, for each failure the
// tests below arrange.
constexpr int32_t kLastErrorRecord = 100;

// --- Layout data -------------------------------------------------------------

TEST(RecordTable, FieldsAndHolesCoverTheRecordOnce) {
  // One entry per byte of the record: 0 is free, -1 the bitmap pointer, otherwise the number of
  // the capability that took it. A field for capability 0 would therefore look unclaimed.
  std::vector<int> owner(kApiRecordBytes, 0);
  // ASSERT_LE returns from the lambda only. That is enough to keep an oversized claim from writing
  // past `owner`, while the test goes on with the next field.
  auto claim = [&](size_t at, size_t bytes, int who) {
    ASSERT_LE(at + bytes, kApiRecordBytes) << "offset " << at;
    for (size_t b = at; b < at + bytes; ++b) {
      EXPECT_EQ(owner[b], 0) << "byte " << b << " claimed twice";
      owner[b] = who;
    }
  };
  claim(0, 8, -1);  // the bitmap pointer
  std::set<uint16_t> capabilities;
  for (const ApiRecordField& f : kApiRecordFields) {
    SCOPED_TRACE(f.capability);
    EXPECT_TRUE(capabilities.insert(f.capability).second);
    // Every field names a capability the tables answer.
    EXPECT_NE(ApiCapabilityRowOf(f.capability), nullptr);
    switch (f.kind) {
      case ApiRecordFieldKind::kValue:
        claim(f.offset, 4, f.capability);
        break;
      // A list takes two separate places, a 4-byte count at `offset` and an 8-byte pointer at
      // `second`. Capability 3 has its count at 24 and its pointer at 32, so bytes 28 to 31 must
      // be a hole or belong to another field.
      case ApiRecordFieldKind::kList:
        EXPECT_EQ(f.second % 8, 0) << "pointer not 8-byte aligned";
        EXPECT_GT(f.entry_bytes, 0);
        claim(f.offset, 4, f.capability);
        claim(f.second, 8, f.capability);
        break;
      // The halves of a pair adjoin, so one claim from `offset` covers both: 160 and 162 make 4
      // bytes for capability 13, 1112 and 1116 make 8 for capability 124.
      case ApiRecordFieldKind::kPair16:
        claim(f.offset, 4, f.capability);
        break;
      case ApiRecordFieldKind::kPair32:
        claim(f.offset, 8, f.capability);
        break;
    }
  }
  // The holes are exactly the bytes no field takes.
  const std::vector<uint16_t> holes(std::begin(kApiRecordHoles), std::end(kApiRecordHoles));
  std::vector<uint16_t> unclaimed;
  // Holes are listed by 4-byte word, so only the first byte of each word is looked at here.
  for (size_t b = 0; b < kApiRecordBytes; b += 4)
    if (owner[b] == 0) unclaimed.push_back(static_cast<uint16_t>(b));
  EXPECT_EQ(unclaimed, holes);
  // The second pass finds a free byte inside a word whose first byte is taken, which the step of 4
  // passes over. The mask rounds down to the word: byte 30 is looked up as 28.
  for (size_t b = 0; b < kApiRecordBytes; ++b) {
    if (owner[b] == 0) {
      EXPECT_NE(std::find(holes.begin(), holes.end(), b & ~size_t{3}), holes.end());
    }
  }
  EXPECT_EQ(kApiRecordHoleCount, 32u);
  EXPECT_EQ(kApiRecordBytes, 1144u);
}

// The order is a list of indices into the field table, not of capability numbers. It has to be a
// permutation of the table in which a field comes after the one it depends on.
TEST(RecordTable, OrderAsksEveryFieldOnceAndConditionsFirst) {
  std::set<uint16_t> seen, asked_caps;
  for (uint16_t index : kApiRecordOrder) {
    ASSERT_LT(index, kApiRecordFieldCount);
    EXPECT_TRUE(seen.insert(index).second);
    const ApiRecordField& f = kApiRecordFields[index];
    // `after` names the capability whose answer decides whether this one is asked at all, so that
    // answer must already be known: 34 before 35 to 38, 112 before 113 to 116.
    if (f.after != 0) {
      EXPECT_TRUE(asked_caps.count(f.after)) << f.capability;
    }
    asked_caps.insert(f.capability);
  }
  // The indices are in range and distinct, so an equal count means that no field is left out.
  EXPECT_EQ(seen.size(), kApiRecordFieldCount);
  // The first queries, and where the level-6 part starts.
  auto cap_at = [](size_t i) { return kApiRecordFields[kApiRecordOrder[i]].capability; };
  EXPECT_EQ((std::vector<uint16_t>{cap_at(0), cap_at(1), cap_at(2), cap_at(3), cap_at(4)}),
            (std::vector<uint16_t>{1, 2, 3, 4, 5}));
  // The order does not follow the offsets: 127 is asked sixth, yet its count and pointer at 1132
  // and 1136 are the last 12 bytes of the 1144.
  EXPECT_EQ(cap_at(5), 127);
}

TEST(RecordTable, RowsAsGiven) {
  // `status` is the number looked up in the capability bitmap and need not match the capability:
  // 56 goes by 13 and 282 by 269. `second` and `entry` are 0 where the kind has no use for them.
  struct Row {
    uint16_t capability;
    ApiRecordFieldKind kind;
    uint16_t offset, second, entry, status;
    uint8_t level;
  };
  // A few rows of each kind, with their conditions.
  const Row rows[] = {
      {1, ApiRecordFieldKind::kValue, 8, 0, 0, 1, 0},
      {3, ApiRecordFieldKind::kList, 24, 32, 24, 2, 0},
      {12, ApiRecordFieldKind::kList, 144, 152, 8, 7, 0},
      {13, ApiRecordFieldKind::kPair16, 160, 162, 0, 7, 0},
      {56, ApiRecordFieldKind::kList, 452, 456, 4, 13, 0},
      {66, ApiRecordFieldKind::kList, 468, 472, 4, 20, 6},
      {101, ApiRecordFieldKind::kValue, 956, 0, 0, 28, 14},
      {124, ApiRecordFieldKind::kPair32, 1112, 1116, 0, 7, 16},
      {126, ApiRecordFieldKind::kValue, 1128, 0, 0, 79, 6},
      {127, ApiRecordFieldKind::kList, 1132, 1136, 260, 3, 16},
      {282, ApiRecordFieldKind::kList, 824, 832, 64, 269, 6},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.capability);
    const ApiRecordField* f = nullptr;
    for (const ApiRecordField& g : kApiRecordFields)
      if (g.capability == r.capability) f = &g;
    // A capability missing from the table leaves the pointer null, and the test stops here before
    // reading through it.
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, r.kind);
    EXPECT_EQ(f->offset, r.offset);
    EXPECT_EQ(f->second, r.second);
    EXPECT_EQ(f->entry_bytes, r.entry);
    EXPECT_EQ(f->status, r.status);
    EXPECT_EQ(f->level, r.level);
  }
  // Only two groups are conditional. A new dependent field has to be added to this expression as
  // well, since the others are required to have 0.
  for (const ApiRecordField& f : kApiRecordFields) {
    const bool shift = f.capability >= 35 && f.capability <= 38;
    const bool creep = f.capability >= 113 && f.capability <= 116;
    EXPECT_EQ(f.after, shift ? 34 : creep ? 112 : 0) << f.capability;
  }
}

// --- The record of a handle --------------------------------------------------

class Record : public ApiPrinterTest {
 protected:
  // The base is set up before the skip because googletest still calls TearDown for a skipped test,
  // and that ends in the base's TearDown.
  void SetUp() override {
    ApiPrinterTest::SetUp();
    if (!Low32Supported()) GTEST_SKIP() << "no memory below 4 GiB on this system";
  }
  // The faults go off before the base tears down, so that neither its cleanup nor the next test
  // runs with one still armed.
  void TearDown() override {
    platform::test::PretendNoLow32(false);
    platform::test::FailLow32Allocations(false);
    platform::test::ResetMemoryFaults();
    ApiPrinterTest::TearDown();
  }
  // Returns the handle unchecked, so callers test it for 0. ApiInit is given the level but no
  // handle: the level is shared state, which a test running through several levels has to reset in
  // between.
  uint32_t EnableAt(int32_t level) {
    WriteModelIni("16", "519");
    const uint32_t h = Enable();
    const ApiInitInfo info{0, level};
    EXPECT_EQ(ApiInit(1, &info), 1);
    return h;
  }
  // A record is known by a 32-bit address, which is why it has to lie below 4 GiB. Going through
  // uintptr_t widens it without sign extension.
  static const uint8_t* Bytes(uint32_t record) {
    return reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record));
  }
  static int32_t I32(uint32_t record, size_t at) {
    int32_t v;
    std::memcpy(&v, Bytes(record) + at, 4);
    return v;
  }
  // Pointers inside the record are stored at full width, unlike the record's own address.
  static const uint8_t* Pointer(uint32_t record, size_t at) {
    const uint8_t* p;
    std::memcpy(&p, Bytes(record) + at, sizeof p);
    return p;
  }
};

// Every field against its single query, asked after the record was built
// (queries leave no trace, so they answer the same).
void ExpectFieldsEqualSingleQueries(uint32_t h, uint32_t record, int32_t level) {
  // 64 bytes is the larger of the two bitmap sizes; the answer tells how many the current level
  // uses, 32 or 64.
  std::vector<uint8_t> bitmap(64, 0);
  const int32_t size = ApiQueryCapability(h, 0, bitmap.data());
  // Answers of the single-value fields by capability, for the `after` test below. The walk must
  // follow kApiRecordOrder, since a condition not yet stored reads as 0 and its dependents would
  // be taken as not asked.
  std::map<uint16_t, int32_t> values;
  for (uint16_t index : kApiRecordOrder) {
    const ApiRecordField& f = kApiRecordFields[index];
    SCOPED_TRACE("capability " + std::to_string(f.capability));
    // The size is tested first so that the bitmap is not read past its end: 32 bytes reach status
    // 256, so 269 of capability 282 counts as unsupported without a lookup. A supported status is
    // not enough either: at level 5 capability 66, a level-6 field, is still not asked.
    const bool asked = f.status <= static_cast<uint32_t>(size) * 8 &&
                       ApiMaskHas(bitmap.data(), f.status) && level >= f.level &&
                       (f.after == 0 || values[f.after] != 0);
    const uint8_t* at = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(record));
    switch (f.kind) {
      case ApiRecordFieldKind::kValue: {
        int32_t got;
        std::memcpy(&got, at + f.offset, 4);
        const int32_t single = asked ? ApiQueryCapability(h, f.capability, nullptr) : 0;
        values[f.capability] = single;
        EXPECT_EQ(got, single);
        break;
      }
      case ApiRecordFieldKind::kPair16:
      case ApiRecordFieldKind::kPair32: {
        const size_t bytes = f.kind == ApiRecordFieldKind::kPair16 ? 4 : 8;
        // Starts as zeros, so a pair that was not asked is expected to be 0 in the record.
        std::vector<uint8_t> single(8, 0);
        if (asked) ApiQueryCapability(h, f.capability, single.data());
        EXPECT_EQ(std::memcmp(at + f.offset, single.data(), bytes), 0);
        break;
      }
      case ApiRecordFieldKind::kList: {
        int32_t count;
        const uint8_t* entries;
        std::memcpy(&count, at + f.offset, 4);
        std::memcpy(&entries, at + f.second, sizeof entries);
        const int32_t single = asked ? ApiQueryCapability(h, f.capability, nullptr) : 0;
        // A negative single answer would be expected as a count of 0, whereas a plain value is
        // compared with its sign.
        EXPECT_EQ(count, std::max(single, 0));
        EXPECT_EQ(entries == nullptr, count == 0);
        if (count > 0) {
          // The whole block is compared, including bytes the query leaves alone. Those are 0 here,
          // so they must be 0 in the record's entries too. Three entries of capability 3, at 24
          // bytes each, compare 72 bytes.
          std::vector<uint8_t> expected(static_cast<size_t>(count) * f.entry_bytes, 0);
          EXPECT_EQ(ApiQueryCapability(h, f.capability, expected.data()), count);
          EXPECT_EQ(std::memcmp(entries, expected.data(), expected.size()), 0);
        }
        break;
      }
    }
  }
}

TEST_F(Record, FieldsEqualTheirSingleQueriesAndHolesStayZero) {
  const uint32_t h = EnableAt(16);
  ASSERT_NE(h, 0u);
  // An arbitrary count put in beforehand, so that the comparison with capability 268 further down
  // cannot pass merely because the field still had its initial value.
  ApiHandleContext(h)->ws->capability_count = 77;
  // Counted after the handle is enabled, so that the handle's own allocations belong to the
  // baseline and only the record's have to disappear.
  const size_t heap_before = platform::test::LiveAllocationCount();
  // The answer is the address itself in a signed type. One above 2 GiB would come out negative, so
  // failure is told by 0 and not by the sign.
  const uint32_t record =
      static_cast<uint32_t>(ApiQueryCapability(h, kApiCapabilityAllRecord, nullptr));
  ASSERT_NE(record, 0u);
  ExpectFieldsEqualSingleQueries(h, record, 16);
  for (uint16_t hole : kApiRecordHoles) EXPECT_EQ(I32(record, hole), 0) << "hole " << hole;
  // The bitmap copy is the full one at this level.
  std::vector<uint8_t> bitmap(64);
  ASSERT_EQ(ApiQueryCapability(h, 0, bitmap.data()), 64);
  EXPECT_EQ(std::memcmp(Pointer(record, 0), bitmap.data(), 64), 0);
  // Capability 268's count is left in the workspace for the custom-size
  // handler.
  EXPECT_EQ(ApiHandleContext(h)->ws->capability_count,
            static_cast<uint32_t>(std::max(ApiQueryCapability(h, 268, nullptr), 0)));
  // Some lists of the demo printer are there.
  EXPECT_GT(I32(record, 12), 0);  // sources
  // The free query takes the record's address where other queries take a buffer. Both counters
  // must then be back at their start, which shows that the bitmap copy and the lists went with the
  // record.
  EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityFreeRecord,
                               reinterpret_cast<void*>(static_cast<uintptr_t>(record))),
            1);
  EXPECT_EQ(platform::test::LiveAllocationCount(), heap_before);
  EXPECT_EQ(platform::test::LiveLow32Count(), 0u);
}

TEST_F(Record, LevelsLeaveLaterFieldsZero) {
  struct Case {
    const char* name;
    int32_t level;
    size_t bitmap_bytes;
    size_t zero_from;  // every field byte from here on is 0
  };
  // 468 is the count of capability 66, a level-6 field. At level 6 the start equals the record's
  // size, so the byte loop has nothing to check and the loop over the fields does the work.
  const Case cases[] = {
      {"level 5", 5, 32, 468},
      {"level 6", 6, 64, kApiRecordBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the level the previous case set before the next one is given to ApiInit.
    ApiResetLevelState();
    const uint32_t h = EnableAt(c.level);
    ASSERT_NE(h, 0u);
    const uint32_t record =
        static_cast<uint32_t>(ApiQueryCapability(h, kApiCapabilityAllRecord, nullptr));
    ASSERT_NE(record, 0u);
    ExpectFieldsEqualSingleQueries(h, record, c.level);
    for (size_t b = c.zero_from; b < kApiRecordBytes; ++b) EXPECT_EQ(Bytes(record)[b], 0) << b;
    // The fields of levels 14 and 16 stay 0 below them.
    for (const ApiRecordField& f : kApiRecordFields) {
      if (f.level <= c.level) continue;
      EXPECT_EQ(I32(record, f.offset), 0) << f.capability;
      // A plain value has 0 here. Reading at offset 0 would hit the bitmap pointer, which is set
      // at these levels too.
      if (f.second != 0) {
        EXPECT_EQ(I32(record, f.second), 0) << f.capability;
      }
    }
    // The bitmap copy has the level's size: its tail is another block.
    std::vector<uint8_t> bitmap(c.bitmap_bytes);
    EXPECT_EQ(ApiQueryCapability(h, 0, bitmap.data()), static_cast<int32_t>(c.bitmap_bytes));
    EXPECT_EQ(std::memcmp(Pointer(record, 0), bitmap.data(), bitmap.size()), 0);
    ApiFreeAllCapabilities(record);
    // The handles are disabled and forgotten in each round, so the next level starts with a new
    // one and the list keeps none that is already disabled.
    for (uint32_t handle : handles_) ApiDisable(handle);
    handles_.clear();
  }
}

TEST_F(Record, ShiftRangesStayZeroWithoutTheirNode) {
  // The demo has both shift nodes: 34 answers 1 and 35-38 hold the ranges.
  // Without the vertical shift's node 34 answers 0, and 35-38 are not asked
  // although their status code is supported and 35/36 would answer.
  struct Case {
    const char* name;
    const char16_t* printer;
    bool drop;
  };
  for (const Case& c : {Case{"demo", u"Office", false}, Case{"no vertical shift", u"Bare", true}}) {
    SCOPED_TRACE(c.name);
    if (c.drop) {
      HANDLE bare = stg_testing::InstallPrinter(
          {.name = c.printer,
           .data_text = stg_testing::DropBlock(stg_testing::DemoDescriptionText(),
                                               "TVX_IDC_INIT_CONTROL27")});
      ASSERT_NE(bare, nullptr);
      ClosePrinter(bare);
      // The printers share the driver's data file: the compiled one goes.
      DscPurgeImageCache();
      StgResetContextCache();
    }
    // The same steps as EnableAt, spelled out because the printer has to be named.
    WriteModelIni("16", "519");
    const uint32_t h = Enable(c.drop ? "Bare" : "Office");
    ASSERT_NE(h, 0u);
    const ApiInitInfo info{0, 16};
    ASSERT_EQ(ApiInit(1, &info), 1);
    const uint32_t record = ApiFillAllCapabilities(h);
    ASSERT_NE(record, 0u);
    EXPECT_EQ(I32(record, 304), c.drop ? 0 : 1);
    if (c.drop) {
      // Asked singly, 35 does answer, so the zeros checked next come from the answer 0 of
      // capability 34 and not from a missing range.
      EXPECT_NE(ApiQueryCapability(h, 35, nullptr), 0) << "the horizontal range is there";
      for (size_t at : {308, 312, 316, 320}) EXPECT_EQ(I32(record, at), 0) << at;
    } else {
      EXPECT_NE(I32(record, 308), 0);
      EXPECT_NE(I32(record, 316), 0);
    }
    ApiFreeAllCapabilities(record);
  }
}

TEST_F(Record, FailuresDiscardEverything) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  // Each case breaks a different step. The allocation count starts when the fault is armed, so 1
  // means the first allocation the record query makes.
  const Case cases[] = {
      {"no memory below 4 GiB", [] { platform::test::PretendNoLow32(true); }},
      {"the record cannot be placed", [] { platform::test::FailLow32Allocations(true); }},
      {"the bitmap copy cannot be allocated", [] { platform::test::FailNthAllocation(1); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t h = EnableAt(16);
    ASSERT_NE(h, 0u);
    const size_t heap_before = platform::test::LiveAllocationCount();
    // Armed only after the handle is enabled and the baseline taken, so that the fault meets the
    // record query and not the setup.
    c.arrange();
    EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityAllRecord, nullptr), 0);
    EXPECT_EQ(ApiGetLastError(h), kLastErrorRecord);
    // All three are switched off whichever was armed, because the next round enables another
    // handle and needs working memory.
    platform::test::PretendNoLow32(false);
    platform::test::FailLow32Allocations(false);
    platform::test::ResetMemoryFaults();
    EXPECT_EQ(platform::test::LiveAllocationCount(), heap_before);
    EXPECT_EQ(platform::test::LiveLow32Count(), 0u);
    EXPECT_EQ(api_test::LiveRecordCount(), 0u);
  }
  // Handle 0 builds nothing.
  EXPECT_EQ(ApiFillAllCapabilities(0), 0u);
}

TEST_F(Record, AFailingListFailsTheRecord) {
  // Without paper sizes the paper-size list cannot be made (-1). (Without
  // paper sources the source names still answer: every offered source is
  // named "Unknown".)
  HANDLE bare = stg_testing::InstallPrinter(
      {.name = u"Bare",
       .data_text = stg_testing::DropBlock(stg_testing::DemoDescriptionText(),
                                           "TVX_IDC_PRESET_CHOICE_PAPERSIZE")});
  ASSERT_NE(bare, nullptr);
  ClosePrinter(bare);
  WriteModelIni("16", "519");
  const uint32_t h = Enable("Bare");
  ASSERT_NE(h, 0u);
  const ApiInitInfo info{0, 16};
  ASSERT_EQ(ApiInit(1, &info), 1);
  // Makes sure the list really fails when asked singly; otherwise the failed record below would
  // prove nothing about lists.
  ASSERT_EQ(ApiQueryCapability(h, 10, nullptr), -1);
  const size_t heap_before = platform::test::LiveAllocationCount();
  EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityAllRecord, nullptr), 0);
  EXPECT_EQ(ApiGetLastError(h), kLastErrorRecord);
  // Capabilities 1 to 5 come before 10 in the order, so entries of capability 3 may already have
  // been allocated when the failure occurs. They must be gone as well.
  EXPECT_EQ(platform::test::LiveAllocationCount(), heap_before);
  EXPECT_EQ(platform::test::LiveLow32Count(), 0u);
  EXPECT_EQ(api_test::LiveRecordCount(), 0u);
}

TEST_F(Record, ForeignAndRepeatedFreesAreIgnored) {
  const uint32_t h = EnableAt(16);
  ASSERT_NE(h, 0u);
  const uint32_t record = ApiFillAllCapabilities(h);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(api_test::LiveRecordCount(), 1u);
  int32_t local = 0;
  struct Case {
    const char* name;
    void* address;
  };
  // Only the exact start address counts as a record; 8 bytes further in is as foreign as the stack
  // address.
  const Case cases[] = {
      {"null", nullptr},
      {"a stack address", &local},
      {"inside the record", reinterpret_cast<void*>(static_cast<uintptr_t>(record) + 8)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An ignored free also answers 1, so the answer cannot show whether something was freed. The
    // live count does.
    EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityFreeRecord, c.address), 1);
    EXPECT_EQ(api_test::LiveRecordCount(), 1u);
  }
  void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(record));
  EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityFreeRecord, address), 1);
  EXPECT_EQ(api_test::LiveRecordCount(), 0u);
  EXPECT_EQ(platform::test::LiveLow32Count(), 0u);
  // The second free of the same record does nothing.
  EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityFreeRecord, address), 1);
}

// A record handed back after its handle was disabled is freed all the same
// (it leaked); handle 0 is still refused.
TEST_F(Record, ARecordIsFreedAfterItsHandleIsDisabled) {
  const uint32_t h = EnableAt(16);
  ASSERT_NE(h, 0u);
  const uint32_t record = ApiFillAllCapabilities(h);
  ASSERT_NE(record, 0u);
  void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(record));
  ApiDisable(h);
  // The refusal must leave the record alive, since the next call frees it through the disabled but
  // non-zero handle.
  EXPECT_EQ(ApiQueryCapability(0, kApiCapabilityFreeRecord, address), -1);
  EXPECT_EQ(api_test::LiveRecordCount(), 1u);
  EXPECT_EQ(ApiQueryCapability(h, kApiCapabilityFreeRecord, address), 1);
  EXPECT_EQ(api_test::LiveRecordCount(), 0u);
  EXPECT_EQ(platform::test::LiveLow32Count(), 0u);
  EXPECT_EQ(ApiQueryCapability(h, 10, nullptr), -1) << "other IDs still need a live handle";
}

}  // namespace
}  // namespace api_testing
