// Pictures of the pages: bitmaps of the resource module, the image module
// and bitmap files, composed layer by layer in memory before they reach
// the screen, with a transparent key colour, the page's theme or colour
// behind a layer, and a colour adjustment for the sample.
//
// A layer's bitmap comes from the module its picture id's range names (the
// range table below), from a bitmap file (a Windows path, its second
// character ':'), from a named bitmap of the image module, or, for id 0,
// from the preview bitmap a preview left in the state block. Both modules
// are loaded as data files: their code never runs.
//
// Thread safety: a context's pictures are drawn on its sheet's thread. The
// palette-device test and the logical palette are made once per process.
#ifndef UI64_SHELL_UI_PICTURE_H_
#define UI64_SHELL_UI_PICTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgDialogDef;
struct StgControlDef;

// Which module holds a picture id: the first row whose range holds it,
// and when that row's module cannot be loaded, the next rows that do.
struct UiPictureRange {
  int32_t first_id = 0;  // 0 ends the table
  int32_t last_id = 0;
  int32_t image_module = 0;  // 1 image module, 0 resource module
};
extern const UiPictureRange kUiPictureRanges[];

// Layer flags.
inline constexpr uint32_t kUiLayerOver = 0x1;    // over what is there, no theme
inline constexpr uint32_t kUiLayerOpaque = 0x4;  // copied without transparency
inline constexpr uint32_t kUiLayerHCentre = 0x10;
inline constexpr uint32_t kUiLayerRight = 0x20;
inline constexpr uint32_t kUiLayerVCentre = 0x40;
inline constexpr uint32_t kUiLayerBottom = 0x80;

// An anchor moved by a w x h rectangle (sign 1) or back by a bitmap's size
// (sign -1) as the flags' edge and centre bits say.
POINT UiMoveLayerAnchor(POINT anchor, uint32_t flags, LONG w, LONG h, int sign);

// The key colour of 8-bit layers.
inline constexpr COLORREF kUiPictureKey = 0x3300CC;

// The module that holds `id` (loading it on first use), or null; `image`
// tells which of the two it is.
HMODULE UiFindPictureModule(StgContext* ctx, uint32_t id, bool* image = nullptr);

// The image module of the context: loaded as a data file from the driver
// directory on first use, kept until the context goes. Null without one.
HMODULE UiLoadImageModule(StgContext* ctx);

// A picture id's bitmap, or null.
HBITMAP UiLoadPictureBitmap(StgContext* ctx, uint32_t id);
// A picture id's bitmap resource (header, colour table, bits) and its
// size in bytes, checked; null when missing or refused. The bytes live as
// long as the module.
const BITMAPINFOHEADER* UiLoadPictureResource(StgContext* ctx, uint32_t id, size_t* size);
// A named bitmap of the image module ("#N" names number N), or null.
HBITMAP UiLoadImageModuleBitmap(StgContext* ctx, LPCWSTR name);

// Icon `icon_id` (its low 16 bits) of the resource module drawn at (x, y);
// the second at (0, 0) of the window's DC. Nothing without a DC or window.
void UiDrawResourceIcon(StgContext* ctx, HDC dc, int x, int y, uint32_t icon_id);
void UiDrawResourceIconInWindow(StgContext* ctx, HWND window, uint32_t icon_id);

// A bitmap file (BITMAPFILEHEADER, a 40-byte BITMAPINFOHEADER, masks or
// colour table, bits) as a bitmap of the display, with its size. Every
// field is checked against the file before a byte of bits is read: bit
// counts 1, 4, 8, 16, 24, 32, BI_RGB (BI_BITFIELDS for 16 and 32), a
// positive width, a bounded height (negative: top-down), biClrUsed
// entries; null with 0 x 0 and a one-line reason otherwise. `bit_count`
// gets the file's bits a pixel.
HBITMAP UiLoadBitmapFile(LPCWSTR path, LONG* width, LONG* height, std::string* why = nullptr,
                         WORD* bit_count = nullptr);
// Reads `bytes` bytes of an open file into a movable memory block, 16384
// bytes at a time. FALSE when the file ends first or the block is short.
BOOL UiReadFileIntoMemory(HANDLE file, HGLOBAL memory, DWORD bytes);

// The composition: layers drawn between the two calls go into one picture
// in memory that reaches the window (or rectangle) at the end.
void UiBeginPicture(StgContext* ctx);
// Places layer `id` in the window's client rectangle (or in `rect`,
// centred), after the picture position table's flags and offset, through
// the window's paint DC.
void UiPlacePictureLayer(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                         HWND window, const RECT* rect, uint32_t id, uint32_t flags, BOOL in_list);
// Draws one layer into `rect` of `dc` at anchor (x, y) inside the
// rectangle. `source`: a picture id (below 0x10000), a bitmap file's path,
// or a named bitmap of the image module.
void UiDrawPictureLayer(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                        HDC dc, const RECT* rect, int x, int y, LPCWSTR source, uint32_t flags,
                        BOOL in_list);
// The owner-draw form: picture `id` in `rect` anchored at the corner or
// edge its flags name. Answers 0.
int UiDrawPictureLayer(StgContext* ctx, HDC dc, const RECT* rect, uint32_t id, uint32_t flags);
// An owner-drawn item's glyph: picture `id` in `rect`, anchored at the
// corner or edge its flags name, its transparent parts showing the page's
// themed tab pane where the theme applies, else `fill`, the colour the
// item was filled with. Nothing for a picture no module has.
void UiDrawThemedItem(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      HDC dc, const RECT* rect, COLORREF fill, uint32_t id, uint32_t flags);
// A layer drawn once with the colour adjustment over the destination (the
// brightness sample).
void UiDrawAdjustedLayer(StgContext* ctx, HDC dc, const RECT* rect, int x, int y, uint32_t id,
                         uint32_t flags);
// Copies the composed picture to the window's client rectangle (or to
// `rect`), stretched from the base picture's size when one was drawn, and
// frees it. Nothing without both, or outside a composition.
void UiEndPicture(StgContext* ctx, HWND window, const RECT* rect);

// A colour through the six adjustment values of the state block.
COLORREF UiAdjustPictureColour(StgContext* ctx, COLORREF colour, BOOL monochrome);
// The same over explicit values (brightness, contrast, saturation, red,
// green, blue; 50 neutral).
COLORREF UiAdjustColour(const DWORD (&adjust)[6], COLORREF colour, bool monochrome);

// With no DC: 1 when the display is a palette device. On a palette
// device, index >= 0 sets that entry of the process's palette (answers
// null); index < 0 selects and realizes the palette in `dc` and answers
// the previous one. Null otherwise.
HPALETTE UiPreviewPalette(HDC dc, int index, COLORREF colour);
// Whether the display is a palette device, tested once per process.
BOOL UiIsPaletteDisplay();

// major x 100 + minor of the built-in common controls, 0 without them.
int UiGetCommonControlsVersion();

#endif  // UI64_SHELL_UI_PICTURE_H_
