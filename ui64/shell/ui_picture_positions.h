// Where each picture layer sits inside its picture control. The layer
// placement adds a row's flags and offset to the layer's anchor; the
// picture control's hit-test takes (x, y, width, height) as the clickable
// rectangle of an option's layer.
//
// Generated from samples/res/pictures.txt; read-only and safe to share
// between threads.
#ifndef UI64_SHELL_UI_PICTURE_POSITIONS_H_
#define UI64_SHELL_UI_PICTURE_POSITIONS_H_

#include <cstddef>
#include <cstdint>

inline constexpr uint32_t kUiLayerCentred = 0x50;  // centred both ways
inline constexpr uint32_t kUiLayerBase = 0x2;      // the base picture marks sit on

struct UiPicturePosition {
  uint16_t picture_id;  // 0 ends the table; no id occurs twice
  uint16_t further_id;  // 0 in every row
  int16_t x;
  int16_t y;
  uint32_t flags;
  int16_t width;
  int16_t height;
  uint16_t kind;  // 0 in every row
  uint16_t reserved;
  uint32_t value;  // 0 in every row
};
static_assert(sizeof(UiPicturePosition) == 24);

// Rows before the end row.
extern const size_t kUiPicturePositionCount;
extern const UiPicturePosition kUiPicturePositions[];

// The row of a picture id, by a linear search; null for 0 or an id the
// table does not hold.
const UiPicturePosition* UiFindPicturePosition(uint32_t picture_id);

#endif  // UI64_SHELL_UI_PICTURE_POSITIONS_H_
