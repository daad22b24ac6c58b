// Integer geometry of the text output: text sizes from a font transform,
// the direction of a vector in whole degrees, sine and cosine from the
// angle tables. No trigonometric library call; all functions are pure.
#ifndef GR64_TEXT_GR_TEXT_MATH_H_
#define GR64_TEXT_GR_TEXT_MATH_H_

#include <cstdint>

#include "platform/gdi/engine_types.h"

// e x v truncated toward zero, saturated to the 32-bit range.
int32_t GrScaleFloat(FLOATL e, int32_t v);

// The length of (a, b) rounded up: the smallest r with r x r >= a^2 + b^2.
// Saturates at INT32_MAX.
int32_t GrVectorLength(int32_t a, int32_t b);

// The index into the tangent table whose entry brackets r from below,
// searched between low and high (0 <= low <= high <= 450).
int32_t GrAtanSearch(int32_t low, int32_t high, int32_t r);

// The direction of (x, y) in whole degrees, -180 to 180.
int16_t GrAngleDegrees(int16_t x, int16_t y);

// sin and cos of whole degrees, times 16384. Any angle is taken modulo 360.
int32_t GrSin14(int32_t degrees);
int32_t GrCos14(int32_t degrees);

// The escapement of a font transform: its baseline's direction in whole
// degrees counterclockwise, 0-359. eM11 x 5000 and eM12 x 5000 are halved
// together until both fit 16 bits, so large scales keep their angle.
int16_t GrEscapement(FLOATL m11, FLOATL m12);

// True when eM11 x 5000 and eM22 x 5000 have opposite signs.
bool GrIsMirrored(FLOATL m11, FLOATL m22);

// (GrScaleFloat(e, 10 x v) + 5) / 10: a font unit count through one
// transform entry, in device pixels.
int32_t GrScaleUnits(FLOATL e, int32_t v);

#endif  // GR64_TEXT_GR_TEXT_MATH_H_
