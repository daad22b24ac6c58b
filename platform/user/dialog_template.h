// Dialog templates: the payload of an RT_DIALOG (type 5) resource, a layout
// of our own (not the system's template format). Every integer little-
// endian, texts UTF-16LE without terminator:
//
//   offset  size  field
//   0       4     magic 'T' 'D' 'L' 'G'
//   4       2     version, 1
//   6       2     control count (at most kMaxControls)
//   8       4     style (WS_ and DS_ bits)
//   12      4     extended style
//   16      2     width in dialog units (1-4096)
//   18      2     height in dialog units (1-4096)
//   20      2     font point size (0: no font)
//   22      2     caption length in UTF-16 units (at most kMaxText)
//   24      2     font face length in UTF-16 units (0 exactly when no font)
//   26      2     reserved, 0
//   28            caption, then font face, then zero bytes to a multiple of 4
//   then each control, at a multiple of 4:
//     0     4     style (WS_CHILD always set)
//     4     4     extended style
//     8     2     id (0xFFFF for the "no id" of labels)
//     10    2     x, signed, dialog units
//     12    2     y, signed
//     14    2     width (0-4096)
//     16    2     height (0-4096)
//     18    2     class name length (1-kMaxClass)
//     20    2     text length (at most kMaxText)
//     22    2     fixture size in bytes (0: none; at most kMaxFixtureBytes)
//     24          class name, then text, then the fixture, then zero bytes
//                 to a multiple of 4
//   A fixture fills a test's list, combo, tab or tree control or sets a
//   scroll bar's or trackbar's range as the dialog is made; it is a run of
//   records, each kind at most once and in this order:
//     items (kFixtureItems): 2 tag, 2 count (1 to kMaxItems), then per
//                            item 2 length (at most kMaxText) and its text
//     range (kFixtureRange): 2 tag, 2 zero, 4 minimum, 4 maximum (signed)
//   and nothing after the last control.
//
// Dialog units become pixels with fixed base units (kBaseUnitX, kBaseUnitY)
// whatever the font, so every rectangle is the same on every machine:
// x * 6 / 4 and y * 13 / 8, rounded to nearest.
#ifndef PLATFORM_USER_DIALOG_TEMPLATE_H_
#define PLATFORM_USER_DIALOG_TEMPLATE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/user/user_types.h"

namespace platform::user {

inline constexpr uint8_t kDialogMagic[4] = {'T', 'D', 'L', 'G'};
inline constexpr uint16_t kDialogVersion = 1;
inline constexpr size_t kDialogHeaderSize = 28;
inline constexpr size_t kControlHeaderSize = 24;
inline constexpr uint16_t kMaxControls = 1024;
inline constexpr uint16_t kMaxText = 4096;
inline constexpr uint16_t kMaxClass = 64;
inline constexpr uint16_t kMaxDialogUnits = 4096;
inline constexpr uint16_t kFixtureItems = 1;
inline constexpr uint16_t kFixtureRange = 2;
inline constexpr uint16_t kMaxItems = 4096;
inline constexpr size_t kMaxFixtureBytes = 65534;
inline constexpr int kBaseUnitX = 6;
inline constexpr int kBaseUnitY = 13;

struct ControlTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  uint16_t id = 0;
  int16_t x = 0, y = 0;
  uint16_t cx = 0, cy = 0;
  std::u16string class_name;
  std::u16string text;
  std::vector<std::u16string> items;                 // fixture ITEMS
  std::optional<std::pair<int32_t, int32_t>> range;  // fixture RANGE
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD ex_style = 0;
  uint16_t cx = 0, cy = 0;
  uint16_t font_size = 0;
  std::u16string caption;
  std::u16string font_face;
  std::vector<ControlTemplate> controls;
};

// Checks every field against the payload; nullopt and a short reason ("text
// outside the payload", ...) for anything out of place.
std::optional<DialogTemplate> ReadDialogTemplate(std::span<const uint8_t> payload,
                                                 std::string* why);
// The payload of a template; nullopt when a field is out of the ranges above
// (`why` says which).
std::optional<std::vector<uint8_t>> WriteDialogTemplate(const DialogTemplate& dialog,
                                                        std::string* why);

// Dialog units to pixels with the fixed base units.
inline int DluToPixelsX(int x) { return (x * kBaseUnitX * 2 + (x >= 0 ? 4 : -4)) / 8; }
inline int DluToPixelsY(int y) { return (y * kBaseUnitY * 2 + (y >= 0 ? 8 : -8)) / 16; }

}  // namespace platform::user

BOOL MapDialogRect(HWND dialog, RECT* rect);
// The base units as MAKELONG(x, y).
LONG GetDialogBaseUnits();

#endif  // PLATFORM_USER_DIALOG_TEMPLATE_H_
