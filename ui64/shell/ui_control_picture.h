// The picture of a picture control, or of a favourites-list item: the
// options of the control's description node drawn as layers (the selected
// one only for a single choice without a linked control), with the colour
// adjustment of the colour-balance sample, and the preview event that lets
// the stamp module draw the watermark and copy-guard previews over the
// page frame.
//
// Thread safety: on the thread of the context's sheet.
#ifndef UI64_SHELL_UI_CONTROL_PICTURE_H_
#define UI64_SHELL_UI_CONTROL_PICTURE_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

struct StgContext;

// Group event 7: the page picture is composed up to its page frame; the
// previews may draw over it.
inline constexpr uint32_t kUiEventPagePicture = 7;
struct UiPagePictureEvent {
  const StgControlDef* control = nullptr;
  LONG frame_width = 0;
  LONG frame_height = 0;
  HDC dc = nullptr;  // the list item's DC, or null for the control's window
  const RECT* rect = nullptr;
  uint32_t position_index = 0;  // the picture's row in the position table
};
// Group event 29: a picture of a control with id 0 was composed.
inline constexpr uint32_t kUiEventPictureDone = 29;
struct UiPictureDoneEvent {
  const StgControlDef* control = nullptr;
  const RECT* rect = nullptr;
};

// Whether a picture id is a page of the portrait (50 x 69) or landscape
// (68 x 50) pictures.
bool UiIsPortraitPicture(uint32_t id);
bool UiIsLandscapePicture(uint32_t id);

// Draws the control's picture into its window (dc null) or into `dc` at
// `rect` (a list item). Nothing without a control or options. The
// adjustment values, the background colour and the target DC are as
// before afterwards.
void UiDrawControlPicture(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                          HDC dc, const RECT* rect);

#endif  // UI64_SHELL_UI_CONTROL_PICTURE_H_
