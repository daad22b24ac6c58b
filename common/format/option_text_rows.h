// The option-text table the user-interface module hands the graphics module
// through escape 122 at the start of a document: a run of fixed rows closed
// by an end row whose option code is 0. One layout for both sides, since
// neither module links the other.
//
// Header-only, constants and one plain struct, no includes of this tree.
//
// Row layout (526 bytes, little-endian, no padding):
//   offset 0  u16   option code
//   offset 2  u16   string ID of the text
//   offset 4  261 UTF-16 units: the text, at most 260 and a terminator
#ifndef COMMON_FORMAT_OPTION_TEXT_ROWS_H_
#define COMMON_FORMAT_OPTION_TEXT_ROWS_H_

#include <cstddef>
#include <cstdint>

// The printer escape that carries the table.
inline constexpr uint32_t kOptionTextsEscape = 122;

inline constexpr size_t kOptionTextChars = 260;

struct OptionTextRow {
  uint16_t option_code;
  uint16_t string_id;
  char16_t text[kOptionTextChars + 1];
};
static_assert(sizeof(OptionTextRow) == 526);
static_assert(offsetof(OptionTextRow, string_id) == 2);
static_assert(offsetof(OptionTextRow, text) == 4);

#endif  // COMMON_FORMAT_OPTION_TEXT_ROWS_H_
