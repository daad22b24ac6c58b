// Load share (code 61): the record's mode value against the marked
// load-share modes, the option kind kept in tdmLoadShare, and the paper
// geometry recompute that may refuse the change. The demo description
// cannot describe tdmLoadShare (it has no description key), so no mode is
// ever marked at enable; each case marks its modes by hand.
#include <gtest/gtest.h>

#include <initializer_list>

#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_levels.h"
#include "exclude/status/api_status_output.h"
#include "exclude/status/api_status_paper.h"
#include "tests/exclude/status/api_status_fixture.h"

namespace api_testing {
namespace {

constexpr uint32_t kLoadShare = 61;
// Byte 4 before a get, to see whether the get wrote it.
constexpr uint32_t kUntouched = 0xDEADu;

class LoadShareStatusTest : public StatusTest {
 protected:
  void TearDown() override {
    api_test::SetPaperGeometryProblem(false);
    StatusTest::TearDown();
    // Marks outlive every handle; the next test starts without them.
    ApiResetLevelState();
  }
  // A fresh handle with exactly the marks of the table entries in `marked`
  // and tdmLoadShare holding `kind`.
  void Start(std::initializer_list<size_t> marked, uint32_t kind) {
    ApiDisable(handle_);
    ApiResetLevelState();
    UseHandle("Office");
    for (size_t i : marked) ApiSetLoadShareMark(i);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLoadShare, kind));
  }
  int32_t Set(uint32_t mode) {
    Record record(kLoadShare, 1);
    record.U32(4, mode);
    const int32_t result = ApiSetStatus(handle_, kLoadShare, record.data(), nullptr, 1);
    EXPECT_TRUE(record.GuardsIntact());
    return result;
  }
  uint32_t Get() {
    Record record(kLoadShare, 1);
    record.U32(4, kUntouched);
    EXPECT_EQ(ApiGetStatus(handle_, kLoadShare, record.data(), 1), 32);
    EXPECT_TRUE(record.GuardsIntact());
    EXPECT_EQ(record.U32(0), 1u);
    return record.U32(4);
  }
};

// Table entries (mode value, option kind): 0 (0, 0), 1 (0, 16), 2 (1, 1),
// 3 (1, 17), 4 (2, 2), 5 (3, 18). The set takes the first marked entry of
// the mode; an unmarked mode or an unknown value is refused with the
// dispatcher's last error 7 and tdmLoadShare as it was.
TEST_F(LoadShareStatusTest, SetTakesTheFirstMarkedModeOfTheValue) {
  struct Case {
    const char* name;
    std::initializer_list<size_t> marked;
    uint32_t mode;
    int32_t result;
    uint32_t kind;  // tdmLoadShare afterwards (before: 2)
  };
  const Case cases[] = {
      {"nothing marked", {}, 0, -1, 2},
      {"mode 1, first kind", {2}, 1, 0, 1},
      {"mode 1, only the second kind marked", {3}, 1, 0, 17},
      {"mode 3", {5}, 3, 0, 18},
      {"mode 0 with both kinds marked", {0, 1}, 0, 0, 0},
      {"mode 1 with both kinds marked", {3, 2}, 1, 0, 1},
      {"mode 2 not marked", {0, 2, 5}, 2, -1, 2},
      {"no such mode", {0, 1, 2, 3, 4, 5}, 4, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.marked, 2);
    EXPECT_EQ(Set(c.mode), c.result) << "last error " << LastError();
    EXPECT_EQ(LastError(), c.result == 0 ? 0 : 7);
    EXPECT_EQ(Value(kStgIdLoadShare), c.kind);
    if (c.result == 0) {
      EXPECT_EQ(Get(), c.mode);
    }
  }
}

// A geometry the description refuses: the handler puts tdmLoadShare back
// itself (not only the dispatcher's rollback) and leaves last error 15.
TEST_F(LoadShareStatusTest, RefusedGeometryPutsTheKindBack) {
  Start({2, 5}, 18);
  api_test::SetPaperGeometryProblem(true);
  EXPECT_EQ(Set(1), -1);
  EXPECT_EQ(LastError(), 15);
  EXPECT_EQ(Value(kStgIdLoadShare), 18u);

  Record record(kLoadShare, 1);
  record.U32(4, 1);
  EXPECT_EQ(ApiSetLoadShare(ctx_, kLoadShare, record.data(), nullptr, 1), -1);
  EXPECT_EQ(Value(kStgIdLoadShare), 18u);
  EXPECT_EQ(LastError(), 15);

  api_test::SetPaperGeometryProblem(false);
  EXPECT_EQ(Set(1), 0) << "last error " << LastError();
  EXPECT_EQ(Value(kStgIdLoadShare), 1u);
}

// The get names the mode of the marked entry whose kind is kept; a kind of
// no marked entry leaves byte 4 alone.
TEST_F(LoadShareStatusTest, GetNamesTheModeOfTheKeptKind) {
  struct Case {
    const char* name;
    uint32_t kind;
    uint32_t mode;
  };
  const Case cases[] = {
      {"kind 0", 0, 0},
      {"kind 16", 16, 0},
      {"kind 1", 1, 1},
      {"kind 18", 18, 3},
      {"kind 17 unmarked", 17, kUntouched},
      {"kind 2 unmarked", 2, kUntouched},
      {"kind of no entry", 7, kUntouched},
  };
  Start({0, 1, 2, 5}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLoadShare, c.kind));
    EXPECT_EQ(Get(), c.mode);
  }
}

// The check after a set: the kept kind must be that of a marked entry of
// the record's mode. Both kinds of mode 0 are marked here; requiring every
// marked kind of the mode at once could never pass.
TEST_F(LoadShareStatusTest, CheckAcceptsAnyMarkedKindOfTheMode) {
  struct Case {
    const char* name;
    uint32_t kind, mode;
    int result;
  };
  const Case cases[] = {
      {"first kind of mode 0", 0, 0, 1}, {"second kind of mode 0", 16, 0, 1},
      {"kind of mode 1", 1, 0, -1},      {"mode 1's unmarked second kind", 17, 1, -1},
      {"mode 3 not marked", 18, 3, -1},
  };
  Start({0, 1, 2}, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLoadShare, c.kind));
    Record record(kLoadShare, 1);
    record.U32(4, c.mode);
    EXPECT_EQ(ApiCheckLoadShare(ctx_, kLoadShare, record.data(), nullptr, 1), c.result);
  }
}

}  // namespace
}  // namespace api_testing
