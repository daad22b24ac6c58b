// Interface levels: what the model INI asks for, what init puts in force,
// and which status codes and capabilities each level offers.
#include "exclude/driver/api_levels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_driver.h"
#include "tests/exclude/api_fixture.h"

namespace api_testing {
namespace {

// The numbers whose bits a bitmap of `bytes` bytes sets.
std::vector<uint32_t> Numbers(const uint8_t* bitmap, size_t bytes) {
  std::vector<uint32_t> out;
  for (uint32_t n = 1; n <= bytes * 8; ++n)
    if (ApiMaskHas(bitmap, n)) out.push_back(n);
  return out;
}

std::vector<uint32_t> Span(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges) {
  std::vector<uint32_t> out;
  for (auto [first, last] : ranges)
    for (uint32_t n = first; n <= last; ++n) out.push_back(n);
  return out;
}

using LevelTest = ApiPrinterTest;

TEST_F(LevelTest, ModelIniAndToolLevelGiveTheLevelAndTheStatusBitmap) {
  struct Case {
    const char* name;
    std::optional<std::string> ini_level;
    int32_t tool_level;
    int32_t requested;
    int32_t active_before_init;  // after enable, before init
    int32_t bitmap_size;
    std::vector<uint32_t> status;
  };
  const std::vector<Case> cases = {
      // Past the tables: held to 16.
      {"20", "20", 16, 16, 3, 64, Span({{1, 36}, {38, 43}, {45, 79}, {257, 262}, {264, 269}})},
      // No key: level 3, in force at once.
      {"absent", std::nullopt, 16, 3, 3, 32, Span({{1, 35}})},
      // 10 waits for init; the tool's 12 is higher, so 10 holds.
      {"10", "10", 12, 10, 3, 64, Span({{1, 36}, {38, 43}, {45, 54}, {257, 262}, {264, 269}})},
      {"3", "3", 16, 3, 3, 32, Span({{1, 35}})},
      // Below -1 names no level: nothing is offered.
      {"below -1", "-7", 16, 0, 0, 32, {}},
      {"tool 5", "16", 5, 16, 3, 32, Span({{1, 36}})},
      {"tool 6", "16", 6, 16, 3, 64, Span({{1, 36}, {38, 43}, {45, 45}, {257, 262}, {264, 264}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiResetLevelState();
    WriteModelIni(c.ini_level);
    const uint32_t h = Enable();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ApiGetRequestedLevel(), c.requested);
    EXPECT_EQ(ApiGetActiveLevel(), c.active_before_init);
    const ApiInitInfo info{0, c.tool_level};
    EXPECT_EQ(ApiInit(1, &info), 1);
    EXPECT_EQ(ApiQueryCapability(h, 0, nullptr), c.bitmap_size);
    // Exactly the bitmap's bytes are written: the guard after it stays.
    uint8_t buffer[64 + 16];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_EQ(ApiQueryCapability(h, 0, buffer), c.bitmap_size);
    for (size_t i = static_cast<size_t>(c.bitmap_size); i < sizeof buffer; ++i)
      ASSERT_EQ(buffer[i], 0xA5) << "byte " << i;
    EXPECT_EQ(Numbers(buffer, static_cast<size_t>(c.bitmap_size)), c.status);
  }
}

TEST_F(LevelTest, InitWithoutFlagOrRecordChangesNothing) {
  WriteModelIni("10");
  EXPECT_EQ(ApiCheckApiVer("Office"), 10);
  const ApiInitInfo five{0, 5};
  EXPECT_EQ(ApiInit(0, &five), 0);
  EXPECT_EQ(ApiGetActiveLevel(), 3);
  EXPECT_EQ(ApiInit(1, nullptr), 0);
  EXPECT_EQ(ApiGetActiveLevel(), 3);
  EXPECT_EQ(ApiInit(1, &five), 1);
  EXPECT_EQ(ApiGetActiveLevel(), 5);
  // Null and empty names ask nothing of the printer and change nothing.
  EXPECT_EQ(ApiCheckApiVer(nullptr), 0);
  EXPECT_EQ(ApiCheckApiVer(""), 0);
  EXPECT_EQ(ApiGetRequestedLevel(), 10);
  EXPECT_EQ(ApiEnable(""), 0u);
}

TEST_F(LevelTest, NeverOfferedCodesAndIdsStayOutAtEveryLevel) {
  for (int32_t level = 0; level <= 17; ++level) {
    SCOPED_TRACE(level);
    ApiSetRequestedLevel(level);
    ApiBuildSupportedMasksForRequestedLevel();
    for (uint32_t code : {37u, 44u, 263u}) EXPECT_FALSE(ApiIsCodeSupported(kApiKindStatus, code));
    for (uint32_t id : {58u, 59u, 68u, 273u})
      EXPECT_FALSE(ApiIsCodeSupported(kApiKindCapability, id));
    // The special capability needs no bit.
    EXPECT_TRUE(ApiIsCodeSupported(kApiKindCapability, kApiSpecialCapability));
    EXPECT_FALSE(ApiIsCodeSupported(kApiKindStatus, 0));
    EXPECT_FALSE(ApiIsCodeSupported(kApiKindStatus, 513));
  }
  // Capabilities by level: 56 from level 2, 257 from level 6.
  struct Visible {
    int32_t level;
    uint32_t id;
    bool supported;
  };
  for (const Visible& v :
       {Visible{1, 56, false}, Visible{2, 56, true}, Visible{5, 257, false}, Visible{6, 257, true},
        Visible{16, 127, true}, Visible{16, 283, false}}) {
    SCOPED_TRACE(std::to_string(v.level) + " " + std::to_string(v.id));
    ApiSetRequestedLevel(v.level);
    ApiBuildSupportedMasksForRequestedLevel();
    EXPECT_EQ(ApiIsCodeSupported(kApiKindCapability, v.id), v.supported);
  }
}

TEST_F(LevelTest, StatusRowsStopAtTheTablesWhateverTheCounts) {
  // Level 16's low count is 126, past the 79 rows of the low table.
  ASSERT_EQ(ApiCountsOfLevel(16).status_low, 126);
  for (uint32_t code = 80; code <= 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(ApiFindStatusRow(code, 126, 269), nullptr);
  }
  ApiInitActiveLevel(16);
  ASSERT_NE(ApiFindStatusEntry(79), nullptr);
  EXPECT_EQ(ApiFindStatusEntry(79)->code, 79u);
  EXPECT_EQ(ApiFindStatusEntry(257)->code, 257u);
  EXPECT_EQ(ApiFindStatusEntry(269)->code, 269u);
  EXPECT_EQ(ApiFindStatusEntry(270), nullptr);
  EXPECT_EQ(ApiFindCapabilityEntry(128), nullptr);
  EXPECT_EQ(ApiFindCapabilityEntry(kApiSpecialCapability)->id, kApiSpecialCapability);
  EXPECT_EQ(ApiGetCapabilityCount(2), 1);
  // Level 5 has no high range.
  ApiResetLevelState();
  ApiSetRequestedLevel(5);
  ApiInitActiveLevel(5);
  EXPECT_EQ(ApiFindStatusEntry(257), nullptr);
  EXPECT_EQ(ApiFindStatusEntry(36)->code, 36u);
  EXPECT_EQ(ApiFindStatusEntry(37), nullptr);
}

TEST_F(LevelTest, LastErrorIsKeptFromLevelNine) {
  WriteModelIni("16");
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  struct Case {
    int32_t level;
    int stored;
    int32_t read;
  };
  for (const Case& c : {Case{8, 0, -1}, Case{9, 1, 7}, Case{16, 1, 7}}) {
    SCOPED_TRACE(c.level);
    const ApiInitInfo info{0, c.level};
    ApiInit(1, &info);
    if (c.level == 9) {
      EXPECT_EQ(ApiGetLastError(h), 0);  // 0 right after enable
    }
    EXPECT_EQ(ApiSetLastError(h, 7), c.stored);
    EXPECT_EQ(ApiGetLastError(h), c.read);
  }
  // Errors 12-14 are codes like any other.
  EXPECT_EQ(ApiSetLastError(h, kApiErrorAdminRequired), 1);
  EXPECT_EQ(ApiGetLastError(h), 14);
}

TEST_F(LevelTest, TwoHandlesShareOneActiveLevel) {
  WriteModelIni("16");
  const uint32_t a = Enable();
  const uint32_t b = Enable();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  const ApiInitInfo nine{0, 9};
  ApiInit(1, &nine);
  EXPECT_EQ(ApiQueryCapability(a, 0, nullptr), 64);
  EXPECT_EQ(ApiQueryCapability(b, 0, nullptr), 64);
  const ApiInitInfo five{0, 5};
  ApiInit(1, &five);
  EXPECT_EQ(ApiQueryCapability(a, 0, nullptr), 32);
  EXPECT_EQ(ApiQueryCapability(b, 0, nullptr), 32);
}

}  // namespace
}  // namespace api_testing
