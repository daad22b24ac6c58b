// Rows made ahead on a helper thread: the reader gets the inner maker's rows
// in order, finished as asked, its failures at the row that failed, a
// fresh start after a rewind, and the same with no helper thread at all;
// the helper never runs further ahead than its blocks, and makers taking
// turns decode one after another.
#include "platform/gdi/read_ahead_rows.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::gdi::kReadAheadBlockBytes;
using platform::gdi::kReadAheadBlocks;
using platform::gdi::MakeRowsAhead;
using platform::gdi::RowMaker;
using platform::gdi::RowsAheadTurn;

constexpr BYTE kPad = 0xA5;

// Byte i of row y before it is finished.
BYTE Made(size_t y, size_t i) { return static_cast<BYTE>(y * 7 + i * 3 + 1); }

// Row y of a bitmap `width` bytes wide (one byte a pixel here), padded with
// kPad to `stride`; row `fail_at` fails with "disk on fire", a rewind
// fails with "the file changed" when asked to. Called on the helper: the
// counts are atomic.
struct Counts {
  std::atomic<size_t> made{0};
  std::atomic<int> rewinds{0};
};

class NumberedRows : public RowMaker {
 public:
  NumberedRows(size_t rows, LONG width, Counts* counts, size_t fail_at = SIZE_MAX)
      : rows_(rows), width_(static_cast<size_t>(width)), counts_(counts), fail_at_(fail_at) {}
  bool Rewind(std::string* error) override {
    ++counts_->rewinds;
    if (rewind_fails) {
      *error = "the file changed";
      return false;
    }
    next_ = 0;
    return true;
  }
  bool Next(BYTE* row, size_t stride, std::string* error) override {
    if (next_ == fail_at_) {
      *error = "disk on fire";
      return false;
    }
    if (next_ >= rows_) {
      *error = "no more rows";
      return false;
    }
    for (size_t i = 0; i < stride; ++i) row[i] = i < width_ ? Made(next_, i) : kPad;
    ++next_;
    ++counts_->made;
    return true;
  }
  bool rewind_fails = false;

 private:
  size_t rows_, width_;
  Counts* counts_;
  size_t fail_at_;
  size_t next_ = 0;
};

// A finish that shows it ran: the pixels inverted, the padding as it is.
void Invert(BYTE* to, const BYTE* from, size_t stride, LONG width) {
  for (size_t i = 0; i < stride; ++i)
    to[i] = i < static_cast<size_t>(width) ? static_cast<BYTE>(~from[i]) : from[i];
}

// Row y as the reader should get it.
std::vector<BYTE> Expected(size_t y, size_t width, size_t stride, bool inverted) {
  std::vector<BYTE> row(stride, kPad);
  for (size_t i = 0; i < width; ++i)
    row[i] = inverted ? static_cast<BYTE>(~Made(y, i)) : Made(y, i);
  return row;
}

// Runs each test with the helper and again without one.
class RowsAhead : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { platform::gdi::test::RefuseRowsAheadThreads(!GetParam()); }
  void TearDown() override { platform::gdi::test::RefuseRowsAheadThreads(false); }
};

INSTANTIATE_TEST_SUITE_P(HelperOrNot, RowsAhead, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "helper" : "no_helper"; });

TEST_P(RowsAhead, HandsOutTheInnerRowsInOrderThenItsAnswerPastTheEnd) {
  // 64 KiB rows make blocks of four; a row past the block size is a block
  // of its own.
  constexpr size_t kRow = 64u << 10;
  constexpr size_t kBlockRows = kReadAheadBlockBytes / kRow;
  static_assert(kBlockRows == 4);
  struct Case {
    const char* name;
    size_t rows;
    size_t stride;
    LONG width;
    bool finish;
  };
  const Case cases[] = {
      {"one row", 1, kRow, kRow - 3, true},
      {"a block but one", kBlockRows - 1, kRow, kRow, true},
      {"a block", kBlockRows, kRow, kRow - 1, false},
      {"a block and one", kBlockRows + 1, kRow, kRow - 2, true},
      {"more than the blocks ahead", kBlockRows * kReadAheadBlocks * 2 + 3, kRow, 7, true},
      {"rows larger than a block", 9, kReadAheadBlockBytes + 8, 5, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Counts counts;
    auto ahead = MakeRowsAhead(std::make_unique<NumberedRows>(c.rows, c.width, &counts),
                               SIZEL{c.width, static_cast<LONG>(c.rows)}, c.stride,
                               c.finish ? Invert : nullptr);
    ASSERT_NE(ahead, nullptr);
    std::vector<BYTE> row(c.stride);
    std::string error;
    for (size_t y = 0; y < c.rows; ++y) {
      ASSERT_TRUE(ahead->Next(row.data(), c.stride, &error)) << y << ": " << error;
      ASSERT_EQ(row, Expected(y, static_cast<size_t>(c.width), c.stride, c.finish)) << y;
    }
    EXPECT_FALSE(ahead->Next(row.data(), c.stride, &error));
    EXPECT_EQ(error, "no more rows");
    EXPECT_EQ(counts.made, c.rows);
  }
}

TEST_P(RowsAhead, AFailedRowFailsWhenItsTurnComesAndAfter) {
  constexpr size_t kRow = 64u << 10, kRows = 40;
  for (size_t fail_at : {size_t{0}, size_t{3}, size_t{4}, size_t{17}, kRows - 1}) {
    SCOPED_TRACE(fail_at);
    Counts counts;
    auto ahead = MakeRowsAhead(std::make_unique<NumberedRows>(kRows, 10, &counts, fail_at),
                               SIZEL{10, kRows}, kRow, Invert);
    std::vector<BYTE> row(kRow);
    std::string error;
    for (size_t y = 0; y < fail_at; ++y) {
      ASSERT_TRUE(ahead->Next(row.data(), kRow, &error)) << y << ": " << error;
      ASSERT_EQ(row, Expected(y, 10, kRow, true)) << y;
    }
    EXPECT_FALSE(ahead->Next(row.data(), kRow, &error));
    EXPECT_EQ(error, "disk on fire");
    error.clear();
    EXPECT_FALSE(ahead->Next(row.data(), kRow, &error));
    EXPECT_EQ(error, "disk on fire");
  }
}

TEST_P(RowsAhead, ARewindStartsAgainFromTheFirstRowOrFailsWithTheInnerReason) {
  constexpr size_t kRow = 64u << 10, kRows = 30;
  Counts counts;
  auto rows = std::make_unique<NumberedRows>(kRows, 12, &counts);
  NumberedRows* inner = rows.get();
  auto ahead = MakeRowsAhead(std::move(rows), SIZEL{12, kRows}, kRow);
  std::vector<BYTE> row(kRow);
  std::string error;
  for (size_t y = 0; y < 6; ++y) ASSERT_TRUE(ahead->Next(row.data(), kRow, &error)) << error;
  ASSERT_TRUE(ahead->Rewind(&error)) << error;
  EXPECT_EQ(counts.rewinds, 1);
  for (size_t y = 0; y < kRows; ++y) {
    ASSERT_TRUE(ahead->Next(row.data(), kRow, &error)) << y << ": " << error;
    ASSERT_EQ(row, Expected(y, 12, kRow, false)) << y;
  }
  inner->rewind_fails = true;
  EXPECT_FALSE(ahead->Rewind(&error));
  EXPECT_EQ(error, "the file changed");
}

TEST_P(RowsAhead, TheHelperStaysWithinItsBlocksAndStopsWhenDropped) {
  constexpr size_t kRow = 64u << 10;
  constexpr size_t kBlockRows = kReadAheadBlockBytes / kRow;
  constexpr size_t kRows = 1000;
  Counts counts;
  auto ahead =
      MakeRowsAhead(std::make_unique<NumberedRows>(kRows, 4, &counts), SIZEL{4, kRows}, kRow);
  std::vector<BYTE> row(kRow);
  std::string error;
  for (size_t read = 1; read <= 3 * kBlockRows; ++read) {
    ASSERT_TRUE(ahead->Next(row.data(), kRow, &error)) << error;
    // The block being read and the ones ready after it, no more.
    const size_t block_of_read = (read + kBlockRows - 1) / kBlockRows;
    const size_t bound = GetParam() ? (block_of_read - 1 + kReadAheadBlocks) * kBlockRows : read;
    EXPECT_LE(counts.made, bound) << read;
  }
  // Dropped with the helper waiting for room: it stops.
  ahead.reset();
  EXPECT_LT(counts.made, kRows);
}

// Until the helper has made `rows` rows (it makes them without the reader
// when they fit its blocks).
void AwaitMade(const Counts& counts, size_t rows) {
  while (counts.made < rows) std::this_thread::yield();
}

// A maker opened after another with that one's turn makes no row until
// the reader of the first takes its last block, then its first few blocks
// on its own and the rest once its reader asks; with no helper each turn
// is passed at once, the rows the same.
TEST_P(RowsAhead, MakersTakingTurnsDecodeOneAfterAnother) {
  constexpr size_t kRow = 64u << 10;
  constexpr size_t kBlockRows = kReadAheadBlockBytes / kRow;
  constexpr size_t kRowsA = 2 * kBlockRows + 1, kRowsB = kReadAheadBlocks * kBlockRows;
  constexpr size_t kHeadStart = (platform::gdi::kReadAheadTurnBlocks - 1) * kBlockRows;
  static_assert(kRowsA <= kBlockRows * (kReadAheadBlocks - 1));
  auto turn_a = std::make_shared<RowsAheadTurn>(), turn_b = std::make_shared<RowsAheadTurn>();
  Counts a_counts, b_counts;
  auto a = MakeRowsAhead(std::make_unique<NumberedRows>(kRowsA, 8, &a_counts), SIZEL{8, kRowsA},
                         kRow, nullptr, {nullptr, turn_a});
  auto b = MakeRowsAhead(std::make_unique<NumberedRows>(kRowsB, 8, &b_counts), SIZEL{8, kRowsB},
                         kRow, nullptr, {turn_a, turn_b});
  std::vector<BYTE> row(kRow);
  std::string error;
  if (!GetParam()) {
    EXPECT_TRUE(turn_a->passed());
    EXPECT_TRUE(turn_b->passed());
  } else {
    AwaitMade(a_counts, kRowsA);
    // Every row of the first is made, but its reader has not taken them.
    EXPECT_FALSE(turn_a->passed());
    EXPECT_EQ(b_counts.made, 0u);
    for (size_t y = 0; y < kRowsA - 1; ++y) ASSERT_TRUE(a->Next(row.data(), kRow, &error));
    EXPECT_FALSE(turn_a->passed());
    EXPECT_EQ(b_counts.made, 0u);
    ASSERT_TRUE(a->Next(row.data(), kRow, &error));  // the last block
    EXPECT_TRUE(turn_a->passed());
    AwaitMade(b_counts, kHeadStart);
    EXPECT_EQ(b_counts.made, kHeadStart);
    EXPECT_FALSE(turn_b->passed());
  }
  for (size_t y = 0; y < kRowsB; ++y) {
    ASSERT_TRUE(b->Next(row.data(), kRow, &error)) << y << ": " << error;
    ASSERT_EQ(row, Expected(y, 8, kRow, false)) << y;
  }
  EXPECT_TRUE(turn_b->passed());
}

// A turn that is never passed holds nobody up for good: a maker waiting for
// it makes its rows once they are asked for, or stops when dropped; a maker
// dropped before its reader took its last rows passes its own turn.
TEST_P(RowsAhead, AWaitingMakerGoesOnWhenAskedOrDropped) {
  constexpr size_t kRow = 64u << 10, kRows = 9;
  auto never = std::make_shared<RowsAheadTurn>();
  auto own = std::make_shared<RowsAheadTurn>();
  Counts counts;
  auto asked = MakeRowsAhead(std::make_unique<NumberedRows>(kRows, 8, &counts), SIZEL{8, kRows},
                             kRow, nullptr, {never, nullptr});
  std::vector<BYTE> row(kRow);
  std::string error;
  for (size_t y = 0; y < kRows; ++y) {
    ASSERT_TRUE(asked->Next(row.data(), kRow, &error)) << y << ": " << error;
    ASSERT_EQ(row, Expected(y, 8, kRow, false)) << y;
  }
  Counts dropped_counts;
  auto dropped = MakeRowsAhead(std::make_unique<NumberedRows>(kRows, 8, &dropped_counts),
                               SIZEL{8, kRows}, kRow, nullptr, {never, own});
  dropped.reset();
  EXPECT_EQ(dropped_counts.made, 0u);
  EXPECT_TRUE(own->passed());
  EXPECT_FALSE(never->passed());
}

}  // namespace
