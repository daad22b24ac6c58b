// The hatch brushes' cells, generated from gr64/data/hatch_table.txt by
// tavo_gen_hatch_table: row r of a cell is one byte, bit 7 its leftmost
// pixel, a set bit part of the hatch. Read-only.
#ifndef GR64_DRAW_GR_HATCH_TABLE_H_
#define GR64_DRAW_GR_HATCH_TABLE_H_

#include <cstddef>
#include <cstdint>

inline constexpr size_t kGrHatchCount = 6;
inline constexpr size_t kGrHatchRows = 8;

struct GrHatchRow {
  uint32_t index;  // the engine's hatch index
  const char* name;
  uint8_t rows[kGrHatchRows];
};

// Indexed by hatch index.
extern const GrHatchRow kGrHatchTable[kGrHatchCount];

#endif  // GR64_DRAW_GR_HATCH_TABLE_H_
