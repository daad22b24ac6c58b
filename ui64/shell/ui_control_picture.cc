/*
 * Composes a control's picture from layers, one for each option of its description node that
 * passes the checks, between UiBeginPicture and UiEndPicture, and tells portrait page pictures
 * from landscape ones. The state block is shared: the colour adjustment, background and target DC
 * are set in it before the layers are placed, and reset at the end so the next picture starts
 * clear. Group events raised on the way let handlers adjust a layer and draw previews over the
 * page.
 */
#include "ui64/shell/ui_control_picture.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "common/devmode/color_matching_list.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/typed_access.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_picture_positions.h"
#include "ui64/shell/ui_preview.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

constexpr uint16_t kPortraitPictures[] = {6001, 6004, 6005, 6008, 6009, 6011, 6013, 6016,
                                          6017, 6019, 6021, 6023, 6025, 6027, 6029, 6031,
                                          6033, 6037, 6040, 6043, 6046, 7379};
constexpr uint16_t kLandscapePictures[] = {6002, 6003, 6006, 6007, 6010, 6012, 6014, 6015, 6018,
                                           6020, 6022, 6024, 6026, 6028, 6030, 6032, 6034, 6035,
                                           6036, 6038, 6039, 6041, 6042, 6044, 6045, 7380};
constexpr uint16_t kColourTag = 1;
constexpr uint16_t kWatermarkTag = 8;
constexpr uint32_t kFlagsOver = 1;
constexpr uint32_t kFlagsAdjust = 2;
// Event value before the broadcast; a handler that leaves it has not answered, so 0 is a real
// answer.
constexpr uint32_t kNoAnswer = 0xFFFF;

template <size_t N>
bool Holds(const uint16_t (&list)[N], uint32_t id) {
  return std::find(std::begin(list), std::end(list), id) != std::end(list);
}

}  // namespace

bool UiIsPortraitPicture(uint32_t id) { return Holds(kPortraitPictures, id); }
bool UiIsLandscapePicture(uint32_t id) { return Holds(kLandscapePictures, id); }

void UiDrawControlPicture(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                          HDC dc, const RECT* rect) {
  if (ctx == nullptr || control == nullptr) return;
  const std::optional<DscNode> node = UiLoadRecord<DscNode>(ctx, control->bound_node);
  if (!node) return;
  const void* first = DscRefAddress(node->options);
  if (!UiInImage(ctx, first, sizeof(DscOption))) return;
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  if (block == nullptr) return;
  const bool single = (node->kind & 0xff) == kDscKindPickOne;
  std::optional<uint32_t> selected;
  // With a linked control nothing is selected, and a single choice then draws its first option
  // that is not disabled.
  if (single && control->linked_id == 0 && control->bound_item != nullptr)
    selected = static_cast<uint32_t>(StgReadOptionCode(ctx, control->bound_item));

  uint32_t flags = 0;
  if (const uint16_t* record = UiGetControlExtra(control, kColourTag)) {
    // Entries 3 to 8 of the record hold six option ids; a code of 0 lands exactly on the neutral
    // value.
    for (size_t i = 0; i < 6; ++i)
      block->adjust[i] =
          static_cast<DWORD>(StgGetOptionCode(ctx, record[3 + i]) + kUiAdjustNeutral);
    flags |= kFlagsAdjust;
  }
  // Saved before either is replaced below, since both live in the block beyond this call.
  const COLORREF background = block->background;
  const HDC target = block->paint_dc;
  if (dc != nullptr) {
    block->paint_dc = dc;
  } else if (UiGetControlExtra(control, kWatermarkTag) != nullptr) {
    block->background = RGB(255, 255, 255);
  }
  HWND window = dc == nullptr ? control->window : nullptr;
  const RECT* area = dc != nullptr ? rect : nullptr;
  // The picture rectangle the previews centre their frame in.
  RECT picture{};
  if (dc != nullptr && rect != nullptr) {
    // Moved to the origin: a rect of 10, 20, 60, 89 becomes 0, 0, 50, 69.
    picture = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
  } else if (window != nullptr) {
    GetClientRect(window, &picture);
  }

  UiBeginPicture(ctx);
  bool preview_raised = false;
  // Returning true ends the walk, false goes on to the next option. An id of 0 ends the list.
  UiWalkList<DscOption>(ctx, first, "picture options", [&](const DscOption&, const void* at) {
    const uint32_t id = UiGetNodeOptionId(ctx, control->bound_node, at, nullptr);
    if (id == 0) return true;
    if (selected && id != *selected) return false;
    StgControlPictureEvent event{control, id, kNoAnswer};
    StgBroadcastGroupEvent(ctx, kStgEventControlPicture, &event);
    if (event.value != kNoAnswer) {
      // The answer fills the first value and the other five go neutral, replacing what the sample
      // record gave.
      block->adjust[0] = event.value + kUiAdjustNeutral;
      std::fill(block->adjust + 1, block->adjust + 6, kUiAdjustNeutral);
      flags |= kFlagsAdjust;
      block->alternative_layer = 1;
    }
    if (DscIsOptionDisabled(control->bound_node, id, ctx) != 0) return false;
    UiPlacePictureLayer(ctx, page, control, window, area, id, flags, dc != nullptr ? TRUE : FALSE);
    const bool portrait = UiIsPortraitPicture(id);
    // Raised once per picture, after its page layer is placed, so that a preview lands on top of
    // the page.
    if (!preview_raised && (portrait || UiIsLandscapePicture(id))) {
      preview_raised = true;
      const UiPicturePosition* row = UiFindPicturePosition(id);
      UiPagePictureEvent preview;
      preview.control = control;
      preview.frame_width = portrait ? kUiPortraitFrameWidth : kUiLandscapeFrameWidth;
      preview.frame_height = portrait ? kUiPortraitFrameHeight : kUiLandscapeFrameHeight;
      preview.dc = dc;
      preview.rect = &picture;
      preview.position_index =
          row != nullptr ? static_cast<uint32_t>(row - kUiPicturePositions) : 0;
      StgBroadcastGroupEvent(ctx, kUiEventPagePicture, &preview);
    }
    // Later layers go over the first and drop the adjustment, unless an event answers for them
    // again.
    flags = kFlagsOver;
    return single;
  });
  // Raised before UiEndPicture, while the picture is still being composed.
  if (control->control_id == 0) {
    UiPictureDoneEvent done{control, &picture};
    StgBroadcastGroupEvent(ctx, kUiEventPictureDone, &done);
  }
  UiEndPicture(ctx, window, area);
  block->paint_dc = target;
  // An answer for a layer that was not drawn must not adjust another
  // picture's.
  block->alternative_layer = 0;
  std::fill(std::begin(block->adjust), std::end(block->adjust), kUiAdjustNeutral);
  block->background = background;
}
