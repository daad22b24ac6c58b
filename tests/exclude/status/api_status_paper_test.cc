// The paper-size and output-size status codes through the dispatcher: the
// custom size with its swap and its over-size path, the geometry recompute
// and its failure, the custom-size range by level, and the versions of the
// output size. Every record sits in a guarded buffer of its documented size.
#include "exclude/status/api_status_paper.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "tests/exclude/status/api_status_fixture.h"

namespace api_testing {
namespace {

constexpr uint32_t kPaper = 7;
constexpr uint32_t kOutputSize = 8;
constexpr uint32_t kUserSize = 256;
constexpr uint32_t kCustomOutputSize = 448;
constexpr uint32_t kSameAsPaper = 1024;
constexpr uint32_t kA4 = 9;
constexpr size_t kDevmodePartBytes = 1236;
constexpr DWORD kSizeBits = DM_PAPERLENGTH | DM_PAPERWIDTH;

class PaperStatusTest : public StatusTest {
 protected:
  void TearDown() override {
    api_test::SetPaperGeometryProblem(false);
    StatusTest::TearDown();
  }
  // A set of `code` with fields at 4, 8, 12 and 16; the record afterwards.
  Record Set(uint32_t code, uint32_t version, const std::vector<uint32_t>& fields,
             int32_t expected = 0) {
    Record record(code, version);
    for (size_t i = 0; i < fields.size(); ++i) record.U32(4 + 4 * i, fields[i]);
    EXPECT_EQ(ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(), nullptr, 1),
              expected)
        << "last error " << LastError();
    EXPECT_TRUE(record.GuardsIntact());
    return record;
  }
  Record Get(uint32_t code, uint32_t version, int32_t expected = 32) {
    Record record(code, version);
    EXPECT_EQ(ApiGetStatus(handle_, static_cast<int32_t>(code), record.data(), version), expected);
    EXPECT_TRUE(record.GuardsIntact());
    return record;
  }
  DWORD Fields() const { return reinterpret_cast<const DEVMODEW*>(ctx_->block->bytes)->dmFields; }
  std::vector<uint8_t> DevmodePart() const {
    return std::vector<uint8_t>(ctx_->block->bytes, ctx_->block->bytes + kDevmodePartBytes);
  }
  // Lets the model take custom sizes up to `tenths` 0.1 mm each way.
  void AllowCustomSizesUpTo(uint32_t tenths) {
    const uint32_t dots = StgUnitsToDots(kStgUnitMm10, tenths, kStgBaseDpi);
    ctx_->model->custom_max_width = dots;
    ctx_->model->custom_max_length = dots;
  }
  uint32_t DisplayToDots(uint32_t length) {
    return static_cast<uint32_t>(
        StgSetLengthFromDisplayUnits(ctx_, 0, static_cast<int32_t>(length)));
  }
};

// A custom size whose length is below its width is kept upright: the
// caller's record is changed to match, the devmode holds the 16-bit sizes
// with both size bits and without DM_PAPERSIZE, and a get gives it back.
TEST_F(PaperStatusTest, CustomSizeIsSwappedInTheCallersRecord) {
  Record set = Set(kPaper, 1, {kUserSize, 2970, 2100});
  EXPECT_EQ(set.U32(8), 2100u);
  EXPECT_EQ(set.U32(12), 2970u);
  EXPECT_EQ(Value(kStgIdPaperSize), kUserSize);
  EXPECT_EQ(Value(kStgIdPaperWidth), 2100u);
  EXPECT_EQ(Value(kStgIdPaperLength), 2970u);
  EXPECT_EQ(Value(kStgIdFuncSelectFreeShortOver), 0u);
  EXPECT_EQ(Value(kStgIdPaperFreeSizeWidth), DisplayToDots(2100));
  EXPECT_EQ(Value(kStgIdPaperFreeSizeLength), DisplayToDots(2970));
  EXPECT_EQ(Fields() & (kSizeBits | DM_PAPERSIZE), kSizeBits);
  Record get = Get(kPaper, 1);
  EXPECT_EQ(get.U32(4), kUserSize);
  EXPECT_EQ(get.U32(8), 2100u);
  EXPECT_EQ(get.U32(12), 2970u);
  EXPECT_EQ(get.U32(16), 0u);

  // A standard size afterwards: the paper code alone.
  Set(kPaper, 1, {kA4});
  EXPECT_EQ(Value(kStgIdPaperSize), kA4);
  EXPECT_EQ(Fields() & (kSizeBits | DM_PAPERSIZE), DM_PAPERSIZE);
  EXPECT_EQ(Get(kPaper, 1).U32(4), kA4);
}

// Beyond 32760 the devmode cannot hold the size: the over-size switch comes
// on, the devmode's size fields stay zero with DM_PAPERSIZE set, and the get
// takes the size from the dot settings.
TEST_F(PaperStatusTest, OverSizeKeepsTheSizeInDotsOnly) {
  AllowCustomSizesUpTo(50000);
  Set(kPaper, 1, {kUserSize, 2100, 40000});
  EXPECT_EQ(Value(kStgIdFuncSelectFreeShortOver), 1u);
  EXPECT_EQ(Value(kStgIdPaperWidth), 0u);
  EXPECT_EQ(Value(kStgIdPaperLength), 0u);
  EXPECT_EQ(Fields() & (kSizeBits | DM_PAPERSIZE), DM_PAPERSIZE);
  EXPECT_EQ(Value(kStgIdPaperFreeSizeLength), DisplayToDots(40000));
  Record get = Get(kPaper, 1);
  EXPECT_EQ(get.U32(8), 2100u);
  EXPECT_EQ(get.U32(12), 40000u);
  // The same size once more within 32760 turns the switch off again.
  Set(kPaper, 1, {kUserSize, 2100, 2970});
  EXPECT_EQ(Value(kStgIdFuncSelectFreeShortOver), 0u);
  EXPECT_EQ(Value(kStgIdPaperLength), 2970u);
}

// Under an inch display the custom size stays in the devmode's 0.1 mm: the
// set is taken (it was refused, the dot settings disagreeing with what the
// geometry made of dmPaperWidth), and a get gives the same numbers back,
// also past 32760 where only the dot settings hold the size.
TEST_F(PaperStatusTest, CustomSizeUnderAnInchDisplay) {
  StgSetValue(ctx_, kStgIdTdmDspUnit, 1);
  ASSERT_EQ(StgIsMetricDisplay(ctx_), 0);
  Set(kPaper, 1, {kUserSize, 2970, 2100});
  EXPECT_EQ(Value(kStgIdPaperWidth), 2100u);
  EXPECT_EQ(Value(kStgIdPaperLength), 2970u);
  EXPECT_EQ(Value(kStgIdPaperFreeSizeWidth), StgUnitsToDots(kStgUnitMm10, 2100, kStgBaseDpi));
  EXPECT_EQ(Value(kStgIdPaperFreeSizeLength), StgUnitsToDots(kStgUnitMm10, 2970, kStgBaseDpi));
  Record get = Get(kPaper, 1);
  EXPECT_EQ(get.U32(8), 2100u);
  EXPECT_EQ(get.U32(12), 2970u);

  AllowCustomSizesUpTo(50000);
  Set(kPaper, 1, {kUserSize, 2100, 40000});
  EXPECT_EQ(Value(kStgIdFuncSelectFreeShortOver), 1u);
  EXPECT_EQ(Get(kPaper, 1).U32(12), 40000u);
  Set(kOutputSize, 1, {kSameAsPaper});
  Record output = Get(kOutputSize, 2);
  EXPECT_EQ(output.U32(4), kSameAsPaper);
  EXPECT_EQ(output.U32(12), 40000u);
}

// The range: 16-bit pairs below level 16, 32-bit pairs from it on.
TEST_F(PaperStatusTest, CustomSizeRangeByLevel) {
  AllowCustomSizesUpTo(50000);
  struct Case {
    const char* name;
    int32_t level;
    uint32_t width, length;
    int answer;
  };
  const Case cases[] = {
      {"a zero width", 16, 0, 2970, 0},
      {"a zero length", 16, 2100, 0, 0},
      {"inside", 16, 2100, 2970, 1},
      {"beyond 16 bits at level 16", 16, 2100, 40000, 1},
      {"beyond 16 bits at level 14", 14, 2100, 40000, 0},
      {"inside at level 14", 14, 2100, 2970, 1},
      {"above the maximum", 16, 2100, 50001, 0},
      {"below the minimum", 16, 1, 2970, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InitLevel(c.level);
    EXPECT_EQ(ApiIsCustomSizeInRange(ctx_, c.width, c.length), c.answer);
  }
  InitLevel(14);
  const std::vector<uint8_t> before = DevmodePart();
  Set(kPaper, 1, {kUserSize, 2100, 40000}, -1);
  EXPECT_EQ(DevmodePart(), before);
}

// A geometry the description refuses: last error 15 and the devmode part
// as it was, byte for byte, with the free sizes.
TEST_F(PaperStatusTest, FailedGeometryPutsEverythingBack) {
  const std::vector<uint8_t> before = DevmodePart();
  const uint64_t width = Value(kStgIdPaperFreeSizeWidth);
  const uint64_t length = Value(kStgIdPaperFreeSizeLength);
  api_test::SetPaperGeometryProblem(true);
  Set(kPaper, 1, {kUserSize, 2100, 2970}, -1);
  EXPECT_EQ(LastError(), 15);
  EXPECT_EQ(DevmodePart(), before);
  EXPECT_EQ(Value(kStgIdPaperFreeSizeWidth), width);
  EXPECT_EQ(Value(kStgIdPaperFreeSizeLength), length);
  // A standard size needs no geometry.
  Set(kPaper, 1, {kA4});
}

// Version 2 carries the custom size's orientation, which must be allowed:
// with no node to describe tdmPaperFreeSizeOrient it never is, so only a
// standard size passes at version 2. A version the level does not know is
// refused.
TEST_F(PaperStatusTest, PaperVersions) {
  const std::vector<uint8_t> before = DevmodePart();
  Set(kPaper, 2, {kUserSize, 2100, 2970, 0}, -1);
  EXPECT_EQ(DevmodePart(), before);
  Set(kPaper, 2, {kA4, 0, 0, 1});
  EXPECT_EQ(Value(kStgIdPaperSize), kA4);
  EXPECT_EQ(Get(kPaper, 2).U32(16), 0u);
  InitLevel(11);
  Set(kPaper, 2, {kA4}, -1);
  Get(kPaper, 2, -1);
  EXPECT_EQ(LastError(), 6);
}

// The caller's version decides what a get of the paper fills and answers:
// version 1 its 32 bytes; version 0 the version-1 fields with size 0 (the
// record's version then reads the driver's 2), at any level; a version past
// the driver's is refused.
TEST_F(PaperStatusTest, PaperGetByCallerVersion) {
  Set(kPaper, 1, {kUserSize, 2100, 2970});
  struct Case {
    uint32_t version;
    int level;
    int32_t result;
    uint32_t version_field;
  };
  const Case cases[] = {
      {.version = 1, .level = 16, .result = 32, .version_field = 1},
      {.version = 0, .level = 16, .result = 0, .version_field = 2},
      {.version = 0, .level = 11, .result = 0, .version_field = 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + " at level " + std::to_string(c.level));
    InitLevel(c.level);
    Record get(kPaper, c.version);
    get.U32(16, 0xEEEE);
    EXPECT_EQ(ApiGetStatus(handle_, kPaper, get.data(), c.version), c.result);
    EXPECT_TRUE(get.GuardsIntact());
    EXPECT_EQ(get.U32(0), c.version_field);
    EXPECT_EQ(get.U32(4), kUserSize);
    EXPECT_EQ(get.U32(8), 2100u);
    EXPECT_EQ(get.U32(12), 2970u);
    EXPECT_EQ(get.U32(16), 0u);
  }
  EXPECT_EQ(ApiGetStatus(handle_, kPaper, nullptr, 0), 0);
  InitLevel(16);
  Record newer(kPaper, 2);
  newer.U32(0, 3);
  EXPECT_EQ(ApiGetStatus(handle_, kPaper, newer.data(), 3), -1);
  EXPECT_EQ(LastError(), 6);
}

// Output sizes: a version-1 get while the custom output size is chosen is
// refused; the custom output size needs version 2 and comes back in
// display units; "same as the paper" gives the paper's size, a standard
// size the description's dimensions.
TEST_F(PaperStatusTest, OutputSizes) {
  Set(kOutputSize, 1, {kCustomOutputSize, 2100, 2970}, -1);
  // Version 2: orientation 0, which a version 3 would set, is none of the
  // demo's print-size orientations (1 upright, 2 lying).
  Set(kOutputSize, 3, {kCustomOutputSize, 2100, 2970, 0}, -1);
  Set(kOutputSize, 2, {kCustomOutputSize, 2100, 2970});
  EXPECT_EQ(Value(kStgIdOutPaperSize), kCustomOutputSize);
  Get(kOutputSize, 1, -1);
  EXPECT_EQ(LastError(), 6);
  Record custom = Get(kOutputSize, 3);
  EXPECT_EQ(custom.U32(4), kCustomOutputSize);
  EXPECT_EQ(custom.U32(8), 2100u);
  EXPECT_EQ(custom.U32(12), 2970u);
  EXPECT_EQ(custom.U32(16), 1u) << "the description's default: upright";

  Set(kPaper, 1, {kUserSize, 2100, 2970});
  Set(kOutputSize, 1, {kSameAsPaper});
  Record same = Get(kOutputSize, 2);
  EXPECT_EQ(same.U32(4), kSameAsPaper);
  EXPECT_EQ(same.U32(8), 2100u);
  EXPECT_EQ(same.U32(12), 2970u);
  EXPECT_EQ(Get(kOutputSize, 1).U32(4), kSameAsPaper);

  // A standard output size: its dimensions from the description.
  Set(kOutputSize, 1, {kA4});
  Record a4 = Get(kOutputSize, 2);
  EXPECT_EQ(a4.U32(8), 2100u);
  EXPECT_EQ(a4.U32(12), 2970u);
}

// A failed custom output geometry puts the three values back.
TEST_F(PaperStatusTest, FailedOutputGeometryPutsEverythingBack) {
  const std::vector<uint8_t> before = DevmodePart();
  const uint64_t width = Value(kStgIdPrintFreeSizeWidth);
  api_test::SetPaperGeometryProblem(true);
  Set(kOutputSize, 2, {kCustomOutputSize, 2100, 2970}, -1);
  EXPECT_EQ(LastError(), 15);
  EXPECT_EQ(DevmodePart(), before);
  EXPECT_EQ(Value(kStgIdPrintFreeSizeWidth), width);
}

}  // namespace
}  // namespace api_testing
