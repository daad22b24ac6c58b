// The option-resource table: three options whose job text is a string of the
// model's resource library instead of the option's own command text.
//
//   option code 731 -> string 15000
//   option code 733 -> string 15001
//   option code 735 -> string 15002
//
// Each row keeps the text it last loaded. The table is process-wide and every
// access holds its lock, so devices rendering on different threads never see
// a half-written row.
#ifndef GR64_STREAM_GR_OPTION_RESOURCES_H_
#define GR64_STREAM_GR_OPTION_RESOURCES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/format/option_text_rows.h"

struct StgContext;

// Whether option `code` has a row.
bool GrHasOptionResource(uint16_t code);
// Empties the row of option `code`, loads its string from the context's
// resource library (empty without one) and hands back the text. False, and
// nothing changes, when the option has no row.
bool GrReloadOptionResource(StgContext* ctx, uint16_t code, std::u16string* text);
// The text the row of option `code` holds now; empty without a row.
std::u16string GrOptionResourceText(uint16_t code);

// Takes a caller's table of OptionTextRow rows (`bytes` bytes at
// `table`, any alignment): each row of this table before its end row gets
// the text of the caller's row with the same index, at most
// kOptionTextChars characters and always terminated; the caller's
// codes and string IDs are not read. False, and no row changes, when the
// caller's bytes do not hold that many rows.
bool GrSetOptionTexts(const void* table, size_t bytes);

namespace gr_testing {
// Empties every row's text (tests only).
void ResetOptionResourceTable();
}  // namespace gr_testing

#endif  // GR64_STREAM_GR_OPTION_RESOURCES_H_
