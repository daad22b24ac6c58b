// The colour-data file name of a colour printer's job text: the file of the
// driver directory that fits the printer model, the media type and the
// colour-matching choice, or the profile of the user's own colour-matching
// entry. It is the value of an option command whose setting carries the
// special command kind 101 (by colour-matching mode) or 102 (by matching
// table).
//
// File names are "KV", the model's two characters, a cell "C15x" and
// ".kcm"; the model and matching tables are generated from
// gr64/data/color_data_files.txt.
//
// Runs on the drawing thread of one device. Kind 102 with a user entry tells
// the context's colour-matching list to select it.
#ifndef GR64_STREAM_GR_COLOR_DATA_H_
#define GR64_STREAM_GR_COLOR_DATA_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/dsc/desc_records.h"
#include "gr64/stream/gr_text_writer.h"

struct StgContext;
struct StgItemRow;

// How a model's file follows the colour-matching value by mode (kind 101).
enum class GrColorGroup : uint8_t {
  kOther,   // models without a row: the value itself
  kPair,    // media 2 picks C153/C154, other media C151/C152
  kObject,  // as kPair, the value taken per object type first
  kSingle,  // per object type; only a colour value names C151
};

struct GrColorModel {
  uint16_t code;  // the model information's machine ID
  char chars[3];  // two characters and a terminator
  GrColorGroup group;
};
inline constexpr size_t kGrColorModelCount = 16;
extern const GrColorModel kGrColorModels[kGrColorModelCount];

// The cell of each colour-matching value (kind 102), in the order of
// kGrColorMatchingValues and then any other value; or one whole file.
inline constexpr size_t kGrColorMatchingCells = 6;
inline constexpr uint32_t kGrColorMatchingValues[kGrColorMatchingCells - 1] = {2, 6, 32, 36, 37};
struct GrColorMatching {
  uint16_t code;  // 0: the row of every model without its own
  const char* cells[kGrColorMatchingCells];
  const char* file;  // when set, the file whatever the value
};
inline constexpr size_t kGrColorMatchingCount = 13;
extern const GrColorMatching kGrColorMatchings[kGrColorMatchingCount];

// The model's row; null for a model without one (characters 99).
const GrColorModel* GrFindColorModel(uint32_t code);
// The model's two characters ("99" without a row).
const char* GrColorModelChars(uint32_t code);
// The file the matching table names for model `code` and value `c`.
std::string GrColorMatchingFile(uint32_t code, uint32_t c);

// 1 for kinds 101 and 102 (handled, whatever was written), else 0 so the
// node's value formatter runs; 0 without a context or entry.
int GrEmitColorDataFileName(StgContext* ctx, const StgItemRow* row, uint64_t value,
                            const DscNode* node, GrTextWriter& out);
// Kind 101 and kind 102; 1.
int GrColorDataNameByMode(uint64_t value, const DscNode* node, GrTextWriter& out, StgContext* ctx);
int GrColorDataNameByMatching(uint64_t value, const DscNode* node, GrTextWriter& out,
                              StgContext* ctx);

#endif  // GR64_STREAM_GR_COLOR_DATA_H_
