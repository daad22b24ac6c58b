// The text output's angle tables, generated from gr64/data/angle_tables.txt
// by tavo_gen_angle_tables. Read-only.
#ifndef GR64_TEXT_GR_ANGLE_TABLES_H_
#define GR64_TEXT_GR_ANGLE_TABLES_H_

#include <cstddef>
#include <cstdint>

// tan(i / 10 degrees) x 32767, rounded, for i = 0 .. 449.
inline constexpr size_t kGrTanCount = 450;
// sin(n degrees) x 16384, rounded, for n = 0 .. 90 (entry 21 is 5871).
inline constexpr size_t kGrSinCount = 91;

extern const uint16_t kGrTanTable[kGrTanCount];
extern const uint16_t kGrSinTable[kGrSinCount];

#endif  // GR64_TEXT_GR_ANGLE_TABLES_H_
