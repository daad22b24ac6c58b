#include "gr64/text/gr_text_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>

#include "gr64/text/gr_angle_tables.h"
#include "platform/system/sysinfo.h"

int32_t GrScaleFloat(FLOATL e, int32_t v) {
  const double p = std::trunc(static_cast<double>(e) * v);
  // A transform from outside may hold anything; NaN counts as 0.
  if (!(p == p)) return 0;
  if (p >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (p <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(p);
}

int32_t GrVectorLength(int32_t a, int32_t b) {
  const uint64_t ua = a < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(a)) : uint64_t(a);
  const uint64_t ub = b < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(b)) : uint64_t(b);
  uint64_t r;
  if (ua == 0) {
    r = ub;
  } else if (ub == 0) {
    r = ua;
  } else {
    // The ceiling of the square root, found from a floating estimate and
    // corrected, rather than by counting up from the longer side one step
    // at a time (that loop runs for billions of steps on long vectors).
    const uint64_t n = ua * ua + ub * ub;
    r = static_cast<uint64_t>(std::sqrt(static_cast<long double>(n)));
    while (r * r < n) ++r;
    while (r > 0 && (r - 1) * (r - 1) >= n) --r;
  }
  return r > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(r);
}

int32_t GrAtanSearch(int32_t low, int32_t high, int32_t r) {
  // Four ways at each step: the quarter of [low, high] that holds r.
  while (std::abs(low - high) >= 2) {
    const int32_t q3 = (low + 3 * high) >> 2;
    const int32_t mid = (low + high) >> 1;
    const int32_t q1 = (3 * low + high) >> 2;
    if (r > kGrTanTable[q3]) {
      low = q3;
    } else if (r > kGrTanTable[mid]) {
      low = mid;
      high = q3;
    } else if (r > kGrTanTable[q1]) {
      low = q1;
      high = mid;
    } else {
      high = q1;
    }
  }
  return low;
}

int16_t GrAngleDegrees(int16_t x16, int16_t y16) {
  int32_t x = x16;
  int32_t y = y16;
  if (y == 0) return x < 0 ? 180 : 0;
  if (x == 0) return y < 0 ? -90 : 90;
  int32_t base;
  if (y > 0 && x > 0) {
    base = 0;
  } else if (y > 0) {
    base = 90;
    const int32_t t = x;
    x = y;
    y = -t;
  } else if (x > 0) {
    base = -90;
    const int32_t t = x;
    x = -y;
    y = t;
  } else {
    base = -180;
    x = -x;
    y = -y;
  }
  if (x == y) return static_cast<int16_t>(base + 45);
  // Spread both to the full 15 bits for the ratio's precision. -32768
  // reduces to 32768, for which the factor would be 0 and the angle lost;
  // the factor is at least 1.
  int32_t k = std::min(32767 / x, 32767 / y);
  if (k < 1) k = 1;
  x *= k;
  y *= k;
  const bool exchanged = y > x;
  if (exchanged) std::swap(x, y);
  int32_t t = GrAtanSearch(0, static_cast<int32_t>(kGrTanCount), MulDiv(y, 32767, x));
  if (exchanged) t = 900 - t;
  return static_cast<int16_t>(base + (t + 5) / 10);
}

namespace {

int32_t SinFromQuadrant(int32_t degrees, int32_t q) {
  int32_t m = degrees % 360;
  if (m < 0) m += 360;
  while (m > 89) {
    m -= 90;
    ++q;
  }
  const int32_t s = (q & 1) ? kGrSinTable[90 - m] : kGrSinTable[m];
  return (q & 2) ? -s : s;
}

}  // namespace

int32_t GrSin14(int32_t degrees) { return SinFromQuadrant(degrees, 0); }

int32_t GrCos14(int32_t degrees) { return SinFromQuadrant(degrees, 1); }

int16_t GrEscapement(FLOATL m11, FLOATL m12) {
  int32_t a = GrScaleFloat(m11, 5000);
  int32_t b = GrScaleFloat(m12, 5000);
  while (a > INT16_MAX || a < INT16_MIN || b > INT16_MAX || b < INT16_MIN) {
    a /= 2;
    b /= 2;
  }
  const int16_t angle = GrAngleDegrees(static_cast<int16_t>(a), static_cast<int16_t>(b));
  return static_cast<int16_t>(angle > 0 ? 360 - angle : -angle);
}

bool GrIsMirrored(FLOATL m11, FLOATL m22) {
  const int32_t a = GrScaleFloat(m11, 5000);
  const int32_t d = GrScaleFloat(m22, 5000);
  return (a > 0 && d < 0) || (a < 0 && d > 0);
}

int32_t GrScaleUnits(FLOATL e, int32_t v) {
  const int64_t p = static_cast<int64_t>(GrScaleFloat(e, 10 * v)) + 5;
  return static_cast<int32_t>(p / 10);
}
