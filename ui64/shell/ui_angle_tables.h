// The pictures' whole-circle angle tables: entry d is sin and cos of d
// degrees times 100, rounded. Generated from the graphics module's sine
// quadrant (gr64/data/angle_tables.txt) by tavo_gen_angle_tables
// --percent, so both modules turn text from one set of data. Read-only.
#ifndef UI64_SHELL_UI_ANGLE_TABLES_H_
#define UI64_SHELL_UI_ANGLE_TABLES_H_

#include <cstddef>
#include <cstdint>

inline constexpr size_t kUiAngleCount = 360;

extern const int16_t kUiSinTable[kUiAngleCount];
extern const int16_t kUiCosTable[kUiAngleCount];

#endif  // UI64_SHELL_UI_ANGLE_TABLES_H_
