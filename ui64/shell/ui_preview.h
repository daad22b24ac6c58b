// The previews drawn over a page picture from the settings themselves:
// the watermark (a text with its font, size, angle, colour, density, frame
// and position or tiling, or an image stamp), the overlay (its name drawn
// as the watermark draws a text) and the copy guard's printed and copied
// looks. Both draw inside the page frame, a picture where the
// paper's short edge spans 50 pixels, so every length from the settings is
// brought to that scale; divisions drop their fraction.
//
// A preview draws into the picture under composition (ui_picture.h) and
// leaves its working picture as the state block's preview bitmap, which
// the next layer of picture id 0 takes. Without a composition nothing is
// drawn.
//
// Thread safety: on the thread of the context's sheet.
#ifndef UI64_SHELL_UI_PREVIEW_H_
#define UI64_SHELL_UI_PREVIEW_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;

// The copy guard's printed and copied looks.
inline constexpr uint16_t kUiCopyGuardPrintedControl = 2931;
inline constexpr uint16_t kUiCopyGuardCopiedControl = 2943;

// Page frames of the portrait and landscape pictures.
inline constexpr LONG kUiPortraitFrameWidth = 50;
inline constexpr LONG kUiPortraitFrameHeight = 69;
inline constexpr LONG kUiLandscapeFrameWidth = 68;
inline constexpr LONG kUiLandscapeFrameHeight = 50;

enum class UiPreviewKind { kWatermark, kCopyGuard };

// The top-left corner of the w x h frame (w, h = frame size - 2) centred in
// `rect`, as each preview places it.
POINT UiPreviewFrameCorner(UiPreviewKind kind, LONG frame_width, LONG frame_height,
                           const RECT& rect);

// Grey levels: MulDiv(255, 100 - density, 100) and MulDiv(255, 5 -
// density, 5).
int UiWatermarkGrey(int density);
int UiCopyGuardGrey(int density);
// Grey (g, g, g) with the colour code's channels raised to 255: 1 red, 2
// green, 3 blue, 4 green and blue, 5 red and blue, 6 red and green.
COLORREF UiPreviewColour(int grey, uint32_t code);

// The font height of `point` on a paper whose short edge is `short_edge`
// dots at `resolution` dots an inch: MulDiv(point, 50, 72) / (short edge
// in whole inches), then at least 3 for a turned text and at least 2
// otherwise. 0 when there is no scale: a resolution at or below 0, or a
// short edge below one inch.
LONG UiPreviewFontHeight(LONG point, LONG short_edge, LONG resolution, int angle);

// The points turned by (360 - angle) degrees through the sin and cos
// tables about `centre` ((x cos - y sin) / 100, (x sin + y cos) / 100).
// Any angle is taken modulo 360.
void UiTurnPreviewPoints(POINT* points, size_t count, int angle, POINT centre);
// Moves the points so that the smallest x and y become 0; answers the
// largest x and y afterwards (the box the points span).
SIZE UiMovePreviewPointsToOrigin(POINT* points, size_t count);

// Where a box goes in a w x h frame by position code: 0 centre, 2 top
// centre, 4 top right, 8 bottom left, 16 bottom centre, 32 bottom right,
// anything else top left.
POINT UiPlacePreviewBox(uint32_t code, LONG w, LONG h, LONG box_w, LONG box_h);

// What a preview drew, for the command line and the tests.
struct UiPreviewResult {
  bool drawn = false;  // the working picture reached the composed picture
  POINT frame{};       // the frame's corner in the composed picture
  LONG width = 0;      // the frame: w x h
  LONG height = 0;
  COLORREF colour = 0;
  bool palette = false;  // drawn in black and coloured at the end
  // Text: the box (turned, frame coordinates) of its first placement and
  // the angle in degrees; the font height; how many times it was drawn.
  RECT text_box{};
  int angle = 0;
  LONG font_height = 0;
  int placements = 0;
  // Image stamp: the scaled size, the first placement, the tiles drawn.
  SIZE image{};
  POINT image_at{};
  int tiles = 0;
  // Why a watermark image was not drawn ("" when there was none to draw or
  // it was drawn).
  std::string image_error;
};

// Draw over the composed picture inside the frame of the given size
// centred in `rect`; `dc` is not used.
void UiDrawWatermarkPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                            LONG frame_height, HDC dc, const RECT* rect);
void UiDrawCopyGuardPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                            LONG frame_height, HDC dc, const RECT* rect);
// The second text-overlay preview, drawn after the watermark's: only while
// stamps are on and the current stamp is an overlay (tdmWmKind 3), whose
// text (UiOverlayPreviewText) goes through the watermark's text road: its
// font, size, angle, colour, density, frame effect, opacity and position
// or tiling. Nothing for an overlay without a name or a file.
void UiDrawOverlayPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                          LONG frame_height, HDC dc, const RECT* rect);
// The same, telling what was drawn.
void UiRunOverlayPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                         LONG frame_height, const RECT* rect, UiPreviewResult* result);
// What an overlay's preview shows: its name (wdmWmImageName), else the
// name of its option file (the record's image setting) without folder and
// extension.
std::u16string UiOverlayPreviewText(const StgContext* ctx, const StgControlDef* control);
// The same, telling what was drawn.
void UiRunWatermarkPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                           LONG frame_height, const RECT* rect, UiPreviewResult* result);
void UiRunCopyGuardPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                           LONG frame_height, const RECT* rect, UiPreviewResult* result);

// The setting the watermark preview record's slot `slot` (0 text ... 13
// page) names for `control`: the record's word, or the slot's own setting
// where the record holds 0. 0 without a record.
uint32_t UiWatermarkSetting(const StgControlDef* control, size_t slot);

#endif  // UI64_SHELL_UI_PREVIEW_H_
