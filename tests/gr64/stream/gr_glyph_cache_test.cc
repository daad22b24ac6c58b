/*
 * Checks the run-length code for glyph bitmaps and the device's hash of glyph keys. The encoder is
 * compared with worked codes, given too little room, and run on random bitmaps that the job
 * reader's decoder must turn back into their source. In the hash tests an index is computed from
 * the key first and then handed to insert and find along with that key. Clearing the hash empties
 * its buckets and moves the download generation on by one.
 */
#include "gr64/stream/gr_glyph_cache.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/gr64/gr_stream_fixture.h"
#include "tools/core/job_reader.h"

namespace {

using Bytes = std::vector<BYTE>;

// Returns the marker DE AD when the encoder gives up, which matches no code expected here. The
// byte just behind the capacity must keep its 0xEE.
Bytes Encode(const Bytes& in, size_t capacity) {
  Bytes out(capacity + 8, 0xEE);
  const int64_t n = GrRunLengthEncode(in.data(), in.size(), out.data(), capacity);
  if (n < 0) return {0xDE, 0xAD};
  EXPECT_EQ(out[capacity], 0xEE) << "nothing past the capacity";
  out.resize(static_cast<size_t>(n));
  return out;
}

Bytes Repeat(size_t n, BYTE b) { return Bytes(n, b); }
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// In the control byte, bit 7 marks a repeat, bits 3 to 6 count the zeros in front and bits 0 to 2
// hold the length. A repeat stores its length less 2, a literal its length less 1. So 0x92 is two
// zeros and a run of four, and 0x02 is a literal of three.
TEST(RunLengthCode, KnownAnswers) {
  // A full field, 15 zeros or length 7, is followed by extension bytes that are added up until one
  // is below 255. The run of 300 is 2 + 7 + 255 + 36, written as FF 24 after the zero count's own
  // extension 0x19 (15 + 25 = 40).
  struct Case {
    const char* name;
    Bytes in;
    Bytes code;
  } cases[] = {
      {"zeros, a run of four, a literal, a dropped zero",
       {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x00},
       {0x92, 0xFF, 0x01, 0x01, 0x02}},
      {"extension bytes of both fields",
       Cat({Repeat(40, 0), Repeat(300, 0x07), {0x01, 0x02, 0x03}}),
       {0xFF, 0x19, 0xFF, 0x24, 0x07, 0x02, 0x01, 0x02, 0x03}},
      {"all zero codes to nothing", Repeat(64, 0), {}},
      {"run of three is a repeat", {0x05, 0x05, 0x05}, {0x81, 0x05}},
      {"pair is a literal", {0x05, 0x05, 0x06}, {0x02, 0x05, 0x05, 0x06}},
      // A literal stops before four equal bytes ...
      {"literal ends before a run of four",
       {0x01, 0x02, 0x03, 0x03, 0x03, 0x03},
       {0x01, 0x01, 0x02, 0x82, 0x03}},
      // ... and before three equal bytes that a zero follows ...
      {"literal ends before three equal bytes and a zero",
       {0x01, 0x02, 0x03, 0x03, 0x03, 0x00, 0x09},
       {0x01, 0x01, 0x02, 0x81, 0x03, 0x08, 0x09}},
      // ... but keeps three equal bytes that something else follows.
      {"literal keeps three equal bytes before a non-zero",
       {0x01, 0x03, 0x03, 0x03, 0x04},
       {0x04, 0x01, 0x03, 0x03, 0x03, 0x04}},
      {"literal keeps three equal bytes at the end",
       {0x01, 0x03, 0x03, 0x03},
       {0x03, 0x01, 0x03, 0x03, 0x03}},
      {"zero field exactly 15 takes an extension 0",
       Cat({Repeat(15, 0), {0x09}}),
       {0x78, 0x00, 0x09}},
      {"zero count 15 + 255 + 1 takes 255 then 1",
       Cat({Repeat(271, 0), {0x09}}),
       {0x78, 0xFF, 0x01, 0x09}},
      {"literal of 8 takes a length extension 0",
       {1, 2, 3, 4, 5, 6, 7, 8},
       {0x07, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Encode(c.in, 1024), c.code);
  }
}

TEST(RunLengthCode, GivesUpWhenTheCodeOutgrowsItsRoom) {
  // 1 2 1 2 ...: one literal of 8 bytes codes to 10.
  const Bytes in = {1, 2, 1, 2, 1, 2, 1, 2};
  EXPECT_EQ(Encode(in, 10).size(), 10u);
  for (size_t capacity : {0u, 1u, 2u, 9u}) {
    SCOPED_TRACE(capacity);
    Bytes out(16, 0xEE);
    EXPECT_EQ(GrRunLengthEncode(in.data(), in.size(), out.data(), capacity), -1);
    // A code that is given up may leave bytes inside its room, so the check starts at the
    // capacity.
    for (size_t i = capacity; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << i;
  }
  // The glyph helper answers 0 (go raw) for a code that does not fit and
  // for an all-zero glyph alike.
  BYTE room[8];
  EXPECT_EQ(GrCompressGlyph(nullptr, in.data(), room, sizeof(room), 2, 4), 0u);
  const Bytes blank(8, 0);
  EXPECT_EQ(GrCompressGlyph(nullptr, blank.data(), room, sizeof(room), 2, 4), 0u);
  // One zero, four times FF and trailing zeros that are dropped: control byte 0x8A and the value
  // FF, 2 bytes.
  const Bytes bar = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0};
  EXPECT_EQ(GrCompressGlyph(nullptr, bar.data(), room, sizeof(room), 2, 4), 2u);
}

TEST(RunLengthCode, RandomBitmapsDecodeToTheirSource) {
  // The fixed seed makes a failing round come back with the same bitmap on the next run.
  std::mt19937 rng(42);
  for (int round = 0; round < 500; ++round) {
    SCOPED_TRACE(round);
    const size_t size = 1 + rng() % 600;
    // Sparse bitmaps with runs, like glyphs: mostly zeros, some repeats.
    Bytes in(size, 0);
    for (size_t i = 0; i < size;) {
      const size_t len = 1 + rng() % 12;
      const int kind = static_cast<int>(rng() % 4);
      const BYTE b = kind == 0 ? 0 : static_cast<BYTE>(rng());
      for (size_t k = 0; k < len && i < size; ++k, ++i)
        in[i] = kind == 3 ? static_cast<BYTE>(rng()) : b;
    }
    Bytes out(size * 2 + 16);
    const int64_t n = GrRunLengthEncode(in.data(), in.size(), out.data(), out.size());
    ASSERT_GE(n, 0);
    size_t bad = 0;
    // The decoder needs the source size because trailing zeros are not in the code; it fills them
    // in up to that size.
    const auto back = job_reader::DecodeRunLength(out.data(), static_cast<size_t>(n), size, &bad);
    ASSERT_TRUE(back.has_value()) << "bad at " << bad;
    EXPECT_EQ(*back, in);
  }
}

class GlyphCacheTest : public gr_test::StreamTest {};

TEST_F(GlyphCacheTest, KeysSharingABucketAreBothFound) {
  // 0x3FF + 1 and 1 + 0x3FF... keys whose sums agree below bit 10.
  const uint32_t a = GrGlyphHashIndex(pdev_, 7, 1, 0x41);
  // The index is the sum of the three key parts cut to 10 bits. Adding 0x400 changes nothing below
  // bit 10, and 8 + 1 + 0x40 is the same 0x49 as 7 + 1 + 0x41.
  const uint32_t b = GrGlyphHashIndex(pdev_, 7 + 0x400, 1, 0x41);
  const uint32_t c = GrGlyphHashIndex(pdev_, 8, 1, 0x40);
  ASSERT_EQ(a, b);
  ASSERT_EQ(a, c);
  EXPECT_EQ(a, (7u + 1 + 0x41) & 0x3FF);
  ASSERT_NE(GrGlyphHashInsert(pdev_, a, 7, 1, 0x41, 2), nullptr);
  ASSERT_NE(GrGlyphHashInsert(pdev_, b, 7 + 0x400, 1, 0x41, 2), nullptr);
  EXPECT_TRUE(GrGlyphHashFind(pdev_, a, 7, 1, 0x41, 2));
  EXPECT_TRUE(GrGlyphHashFind(pdev_, b, 7 + 0x400, 1, 0x41, 2));
  EXPECT_FALSE(GrGlyphHashFind(pdev_, c, 8, 1, 0x40, 2)) << "same bucket, other key";
  EXPECT_FALSE(GrGlyphHashFind(pdev_, a, 7, 1, 0x41, 3)) << "other glyph-index mode";
  // 1024 is the first index past the mask 0x3FF; find and insert must refuse it instead of
  // reaching beyond the buckets.
  EXPECT_FALSE(GrGlyphHashFind(pdev_, 1024, 7, 1, 0x41, 2));
  EXPECT_EQ(GrGlyphHashInsert(pdev_, 1024, 7, 1, 0x41, 2), nullptr);
}

TEST_F(GlyphCacheTest, ClearingForgetsEverythingAndCountsTheGeneration) {
  const int16_t before = pdev_->download_generation;
  const uint32_t i = GrGlyphHashIndex(pdev_, 3, before, 0x30);
  ASSERT_NE(GrGlyphHashInsert(pdev_, i, 3, before, 0x30, 2), nullptr);
  EXPECT_TRUE(GrClearGlyphHash(pdev_));
  EXPECT_EQ(pdev_->download_generation, static_cast<int16_t>(before + 1));
  EXPECT_FALSE(GrGlyphHashFind(pdev_, i, 3, before, 0x30, 2));
  for (GrGlyphNode* bucket : pdev_->glyph_hash) ASSERT_EQ(bucket, nullptr);
  // The generation wraps at 16 bits.
  pdev_->download_generation = -1;
  GrClearGlyphHash(pdev_);
  EXPECT_EQ(pdev_->download_generation, 0);
}

TEST_F(GlyphCacheTest, NoNodeWithoutMemory) {
  platform::test::FailAllAllocations(true);
  // The key 1 + 1 + 3 belongs to bucket 5, which a failed insert must leave empty.
  EXPECT_EQ(GrGlyphHashInsert(pdev_, 5, 1, 1, 3, 2), nullptr);
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(pdev_->glyph_hash[5], nullptr);
}

}  // namespace
