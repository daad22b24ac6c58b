/*
 * Checks the integer angle, length and scaling arithmetic of the text code against floating-point
 * results or a plain count. The sine and tangent tables are proved entry by entry first, since the
 * angle tests allow for the tangent table's tenth-degree steps. Where the inputs are few the tests
 * run through all of them; elsewhere they sample the range and add its extremes.
 */
#include "gr64/text/gr_text_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "gr64/text/gr_angle_tables.h"

namespace {

constexpr double kRadPerDeg = std::numbers::pi / 180.0;

// Table entry sin 21 is kept at 5871 where rounding gives 5872.
long ExpectedSin14(int degrees) {
  const long v = std::lround(std::sin(degrees * kRadPerDeg) * 16384);
  // Folds the angle into 0 to 179, negatives included, to find each angle whose sine is that of 21
  // degrees but for the sign: 201 gives 21 and -21 gives 159. The sign is then taken from the
  // rounded value.
  const int m = ((degrees % 180) + 180) % 180;
  if (m == 21 || m == 159) return v > 0 ? 5871 : -5871;
  return v;
}

TEST(AngleTables, EntriesAreTheRoundedFunctionsExceptSin21) {
  EXPECT_EQ(kGrTanTable[0], 0);
  // Index i stands for i tenths of a degree and 32767 for a tangent of 1: tan 44.9 is 0.99651,
  // which gives 32653.
  EXPECT_EQ(kGrTanTable[449], 32653);
  EXPECT_EQ(kGrSinTable[21], 5871);
  EXPECT_EQ(kGrSinTable[90], 16384);
  for (size_t i = 0; i < kGrTanCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kGrTanTable[i], std::lround(std::tan(i / 10.0 * kRadPerDeg) * 32767));
    if (i > 0) {
      // The search needs entries that strictly rise; two equal ones would make its answer
      // ambiguous.
      EXPECT_GT(kGrTanTable[i], kGrTanTable[i - 1]);
    }
  }
  for (size_t n = 0; n < kGrSinCount; ++n) {
    SCOPED_TRACE(n);
    // This entry is the exception, checked by its literal value above.
    if (n == 21) continue;
    EXPECT_EQ(kGrSinTable[n], std::lround(std::sin(n * kRadPerDeg) * 16384));
  }
}

TEST(TextMath, SinAndCosOverEveryDegree) {
  for (int d = 0; d < 360; ++d) {
    SCOPED_TRACE(d);
    EXPECT_EQ(GrSin14(d), ExpectedSin14(d));
    EXPECT_EQ(GrCos14(d), ExpectedSin14(d + 90));
  }
  // Out-of-range angles are taken modulo 360 instead of reading outside the
  // table.
  EXPECT_EQ(GrSin14(-90), -16384);
  EXPECT_EQ(GrCos14(720), 16384);
}

TEST(TextMath, AngleAtEveryWholeDegree) {
  // Starts at -179 because the direction opposite the x axis is answered as 180, not -180. A
  // radius of 30000 fits 16 bits and keeps the rounding of x and y far below a degree.
  for (int d = -179; d <= 180; ++d) {
    SCOPED_TRACE(d);
    const auto x = static_cast<int16_t>(std::lround(30000 * std::cos(d * kRadPerDeg)));
    const auto y = static_cast<int16_t>(std::lround(30000 * std::sin(d * kRadPerDeg)));
    EXPECT_EQ(GrAngleDegrees(x, y), d);
  }
}

TEST(TextMath, AngleWithinADegreeOverTheWholePlane) {
  // Every 61st value of both coordinates, the ends included: the answer is
  // atan2 rounded, give or take the table's tenth-degree step.
  std::vector<int> values;
  for (int v = -32768; v < 32767; v += 61) values.push_back(v);
  // Steps of 61 from -32768 do not land on 32767, so the upper end is added by hand.
  values.push_back(32767);
  int worst = 0;
  for (int x : values) {
    for (int y : values) {
      if (x == 0 && y == 0) continue;
      double want = std::atan2(y, x) / kRadPerDeg;
      const int got = GrAngleDegrees(static_cast<int16_t>(x), static_cast<int16_t>(y));
      // Just below the negative x axis atan2 gives, say, -179.8 where the answer is 180. Adding
      // 360 makes that 180.2, a difference of 0 instead of 360.
      if (want <= -179.5 && got == 180) want += 360;
      const int diff = static_cast<int>(std::abs(std::lround(want) - got));
      // Only a difference larger than any before is reported, so a fault shows once for each new
      // worst value and not at thousands of points.
      if (diff > worst) {
        worst = diff;
        SCOPED_TRACE(testing::Message() << x << "," << y);
        EXPECT_LE(diff, 1);
      }
    }
  }
}

TEST(TextMath, AngleEdges) {
  struct Case {
    const char* name;
    int16_t x, y;
    int16_t expected;
  } cases[] = {
      {"positive x axis", 5, 0, 0},
      {"negative x axis", -5, 0, 180},
      {"positive y axis", 0, 5, 90},
      {"negative y axis", 0, -5, -90},
      {"diagonal first quadrant", 7, 7, 45},
      {"diagonal third quadrant", -7, -7, -135},
      // -32768 reduces to 32768, past 15 bits: the angle stays right.
      {"most negative x near the axis", -32768, 1, 180},
      {"most negative y near the axis", 1, -32768, -90},
      {"both most negative", -32768, -32768, -135},
      {"most negative x, small y", -32768, 100, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GrAngleDegrees(c.x, c.y), c.expected);
  }
}

TEST(TextMath, AtanSearchStaysInsideTheTable) {
  // The entry found must lie strictly below r: 32653 equals entry 449, so an earlier one must be
  // given. For -1 and 0 no entry is smaller, so only the index range is checked.
  for (int32_t r = -1; r <= 32767; ++r) {
    const int32_t t = GrAtanSearch(0, static_cast<int32_t>(kGrTanCount), r);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, static_cast<int32_t>(kGrTanCount));
    if (r > 0) {
      ASSERT_GT(r, kGrTanTable[t]) << r;
    }
  }
}

// The length as defined: count up from the longer side until the square
// reaches a^2 + b^2.
int64_t CountedLength(int64_t a, int64_t b) {
  if (a == 0) return std::llabs(b);
  if (b == 0) return std::llabs(a);
  const int64_t big = std::max(std::llabs(a), std::llabs(b));
  const int64_t small = std::min(std::llabs(a), std::llabs(b));
  int64_t r = big;
  // Going from r squared to (r + 1) squared adds 2 * r + 1. For 3 and 5 the count starts at 5 and
  // needs 9; one step adds 11, so the length is 6, the true 5.83 rounded up.
  for (int64_t sum = 0; sum < small * small; ++r) sum += 2 * r + 1;
  return r;
}

TEST(TextMath, VectorLength) {
  EXPECT_EQ(GrVectorLength(3, 4), 5);
  EXPECT_EQ(GrVectorLength(3, 5), 6);
  EXPECT_EQ(GrVectorLength(0, -7), 7);
  EXPECT_EQ(GrVectorLength(-7, 0), 7);
  EXPECT_EQ(GrVectorLength(-3, -4), 5);
  for (int a = -300; a <= 300; a += 7) {
    for (int b = -300; b <= 300; b += 3) {
      ASSERT_EQ(GrVectorLength(a, b), CountedLength(a, b)) << a << "," << b;
    }
  }
  // Long vectors: answered at once, exact, saturating past 32 bits.
  EXPECT_EQ(GrVectorLength(2000000000, 1), 2000000001);
  EXPECT_EQ(GrVectorLength(30000000, 40000000), 50000000);
  // The magnitude of the smallest 32-bit integer is 2147483648, already one too many for the
  // result type.
  EXPECT_EQ(GrVectorLength(std::numeric_limits<int32_t>::min(), -1),
            std::numeric_limits<int32_t>::max());
}

TEST(TextMath, ScaleFloatTruncatesAndSaturates) {
  // Truncation is toward zero for both signs: 4.5 gives 4 and -4.5 gives -4. Not-a-number gives 0,
  // and products out of range stop at the integer limits.
  EXPECT_EQ(GrScaleFloat(1.5f, 3), 4);
  EXPECT_EQ(GrScaleFloat(-1.5f, 3), -4);
  EXPECT_EQ(GrScaleFloat(0.25f, 2048), 512);
  EXPECT_EQ(GrScaleFloat(std::numeric_limits<float>::quiet_NaN(), 5), 0);
  EXPECT_EQ(GrScaleFloat(1e30f, 5000), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(GrScaleFloat(-1e30f, 5000), std::numeric_limits<int32_t>::min());
  // Font units to pixels, rounded: 0.0146 x 2048 = 29.9 -> 30.
  EXPECT_EQ(GrScaleUnits(0.0146f, 2048), 30);
}

TEST(TextMath, Escapement) {
  // A negative m12 turns the angle counterclockwise, and a positive one gives 270 where
  // GrAngleDegrees would say -90.
  struct Case {
    const char* name;
    float m11, m12;
    int16_t expected;
  } cases[] = {
      {"upright", 1.0f, 0.0f, 0},
      {"equal size, eM12 negative", 1.0f, -1.0f, 45},
      {"upside down", -1.0f, 0.0f, 180},
      {"baseline pointing down the page", 0.0f, 1.0f, 270},
      {"baseline pointing up the page", 0.0f, -1.0f, 90},
      // Products past 16 bits (scales above 6.5) are halved together: the
      // same angles as at scale 1.
      {"scale 10, 45 degrees", 10.0f, -10.0f, 45},
      {"scale 7, upright", 7.0f, 0.0f, 0},
      // atan(1/2) = 26.57 degrees; the tenth-degree table search lands at
      // 26.4 here, so 26 at either scale.
      {"scale 20, 2:1", 40.0f, -20.0f, 26},
      {"scale 1, 2:1", 2.0f, -1.0f, 26},
      {"scale 100, upside down", -100.0f, 0.0f, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GrEscapement(c.m11, c.m12), c.expected);
  }
}

TEST(TextMath, Mirrored) {
  EXPECT_TRUE(GrIsMirrored(1.0f, -1.0f));
  EXPECT_TRUE(GrIsMirrored(-1.0f, 1.0f));
  EXPECT_FALSE(GrIsMirrored(1.0f, 1.0f));
  EXPECT_FALSE(GrIsMirrored(-1.0f, -1.0f));
  EXPECT_FALSE(GrIsMirrored(0.0f, -1.0f));  // a zero is neither sign
}

}  // namespace
