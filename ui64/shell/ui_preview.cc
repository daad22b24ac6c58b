/*
 * Draws small previews of a watermark, an overlay's name and the copy-guard pattern from the
 * current settings into the picture being composed. Each UiRun entry resets its result, checks
 * that its feature is on, works out the colour and hands a drawing lambda to RunPreview.
 * RunPreview lets the lambda draw on a working picture through a Canvas, blits that picture into
 * the state block's composed_dc and leaves its bitmap in the block as preview_bitmap. Without a
 * composed_dc nothing is drawn. Text is measured, turned as five points, moved to the origin and
 * then placed by a position code or tiled.
 */
#include "ui64/shell/ui_preview.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_angle_tables.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_picture.h"

namespace {

constexpr uint16_t kWatermarkTag = 8;
// The settings of the watermark record's slots, in record order.
constexpr uint32_t kWatermarkSlots[] = {
    kStgIdWmChar,    kStgIdWmFontName, kStgIdWmFontStyle, kStgIdWmEffect, kStgIdWmColor,
    kStgIdWmDensity, kStgIdWmAngle,    kStgIdWmFontPoint, kStgIdWmImage,  kStgIdWmFontScale,
    kStgIdWmPosi,    kStgIdWmPosiTile, kStgIdWmOpaque,    kStgIdWmPage,
};
// Indexes into kWatermarkSlots and into the control's record, so the order here has to stay that
// of the table; a value moved or inserted would read another slot's setting.
enum Slot : size_t {
  kText,
  kFontName,
  kStyle,
  kEffect,
  kColour,
  kDensity,
  kAngle,
  kPoint,
  kImage,
  // Scales the image, as a percentage; the text road sizes its font from kPoint instead.
  kScale,
  kPosition,
  // 1 repeats the text or image over the whole picture, and kPosition is then not read.
  kTiling,
  kOpaque,
};

// Values of the effect setting. Frame and circle add a shape around the text, outline changes how
// the glyphs themselves are drawn, and other values give plain text.
constexpr int kEffectFrame = 1;
constexpr int kEffectCircle = 2;
constexpr int kEffectOutline = 3;
// Values of the watermark kind setting: UiRunWatermarkPreview draws the first two,
// UiRunOverlayPreview the third.
constexpr uint64_t kKindText = 1;
constexpr uint64_t kKindImage = 2;
constexpr uint64_t kKindOverlay = 3;
// The palette road's raster operations: dest AND brush, dest OR brush.
constexpr DWORD kRopDestAndBrush = 0xA000C9;
constexpr DWORD kRopDestOrBrush = 0xFA0089;
// Scaled images stay within what a blit takes.
constexpr int64_t kMaxImageSide = 0x7fff;
// Size of the buffer for a string setting, terminator included.
constexpr size_t kTextChars = 300;

// Id 0 counts as a setting with the value 0, which lets callers pass on what UiWatermarkSetting
// answers for a control without a record.
int64_t Value(const StgContext* ctx, uint32_t id) {
  return id != 0 ? static_cast<int64_t>(StgGetOptionCode(ctx, id)) : 0;
}

std::u16string Text(const StgContext* ctx, uint32_t id) {
  const StgItemRow* row = nullptr;
  if (id == 0) return {};
  // Called for the row it hands back; the value itself is not used, since the string is read
  // through the row.
  StgGetValue(ctx, id, &row);
  WCHAR buffer[kTextChars] = {};
  if (row == nullptr || StgGetStringValue(ctx, row, buffer, std::size(buffer)) == nullptr)
    return {};
  return std::u16string(buffer);
}

// Brings an angle into 0..359, the range Turn needs for its table index. The remainder keeps the
// sign of the angle, so -90 stays -90 and becomes 270, while 450 becomes 90.
int NormalAngle(int64_t angle) {
  const int64_t a = angle % 360;
  return static_cast<int>(a < 0 ? a + 360 : a);
}

// Turns a point about (0, 0). The tables hold sine and cosine times 100, hence the division, which
// cuts toward zero and can lose part of a pixel. The products are 64-bit so that large coordinates
// cannot overflow.
POINT Turn(POINT p, int theta) {
  const int64_t s = kUiSinTable[theta];
  const int64_t c = kUiCosTable[theta];
  return {static_cast<LONG>((p.x * c - p.y * s) / 100),
          static_cast<LONG>((p.x * s + p.y * c) / 100)};
}

// A memory picture of w x h compatible with `like`, and its DC.
struct Picture {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  Picture(HDC like, LONG w, LONG h) {
    dc = CreateCompatibleDC(like);
    if (dc == nullptr) return;
    // A side of 0 is raised to 1, as a bitmap without area would not give a usable picture.
    bitmap = CreateCompatibleBitmap(like, std::max<LONG>(w, 1), std::max<LONG>(h, 1));
    if (bitmap != nullptr) previous = SelectObject(dc, bitmap);
  }
  ~Picture() {
    if (dc != nullptr) {
      // GDI does not delete a bitmap that is selected in a DC, so the old one goes back first.
      // After Release both members are null and just the DC is deleted.
      if (previous != nullptr) SelectObject(dc, previous);
      DeleteDC(dc);
    }
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
  // `previous` is set only once the bitmap exists and has been selected, so this one test covers
  // every step of the constructor.
  bool ok() const { return dc != nullptr && previous != nullptr; }
  // Hands the bitmap over (deselected).
  HBITMAP Release() {
    // The bitmap has to leave this DC, because a bitmap can be selected into one DC at a time and
    // the new owner will want to select it.
    SelectObject(dc, previous);
    previous = nullptr;
    HBITMAP b = bitmap;
    bitmap = nullptr;
    return b;
  }
  // A copy would delete the same DC and bitmap twice.
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
};

// Everything one preview draws with.
struct Canvas {
  StgContext* ctx = nullptr;
  UiStateBlock* block = nullptr;
  UiPreviewResult* result = nullptr;
  LONG w = 0;
  LONG h = 0;
  // Images are blitted straight into this picture, even on a palette device, and so keep their own
  // colours.
  HDC work = nullptr;    // the working picture
  HDC ink_dc = nullptr;  // where shapes go: the working picture or the black drawing
  COLORREF ink = 0;      // the colour, or black on a palette device
  LONG short_edge = 0;   // S
  // Dots an inch. RunPreview calls the drawing code only when this is positive and the short edge
  // is at least one inch, so both can be used as divisors.
  LONG resolution = 0;
};

// The logical font of the control's parent window (the GUI font without
// one).
LOGFONTW ParentFont(const StgControlDef* control) {
  LOGFONTW lf{};
  HWND parent =
      control != nullptr && control->window != nullptr ? GetParent(control->window) : nullptr;
  HGDIOBJ font = parent != nullptr
                     ? reinterpret_cast<HGDIOBJ>(SendMessageW(parent, WM_GETFONT, 0, 0))
                     : nullptr;
  // WM_GETFONT answers null for a window that uses the system font, so this also covers a parent
  // that was never given a font.
  if (font == nullptr) font = GetStockObject(DEFAULT_GUI_FONT);
  if (font == nullptr || GetObjectW(font, sizeof(lf), &lf) == 0) lf = LOGFONTW{};
  return lf;
}

struct FontSpec {
  std::u16string face;
  int64_t style = 0;
  int64_t point = 0;
  // MakeFont takes the turn from its escapement argument and does not read this field.
  int angle = 0;  // degrees as set (escapement / 10)
};

// Builds the preview font from the parent window's font, replacing face, height and turn.
// `escapement` is in tenths of a degree. `height` is set even when the font cannot be made, and
// the caller deletes the font.
HFONT MakeFont(const Canvas& c, const StgControlDef* control, const FontSpec& spec, int escapement,
               LONG* height) {
  LOGFONTW lf = ParentFont(control);
  // DEFAULT_CHARSET and no pitch or family, so that the parent font's values do not steer the font
  // mapper away from the face asked for.
  lf.lfCharSet = 1;
  lf.lfPitchAndFamily = 0;
  std::memset(lf.lfFaceName, 0, sizeof(lf.lfFaceName));
  // One character fewer than the array holds: the cleared last element stays as the terminator,
  // and a longer face name is cut.
  const size_t n = std::min(spec.face.size(), std::size(lf.lfFaceName) - 1);
  std::copy_n(spec.face.begin(), n, lf.lfFaceName);
  *height = UiPreviewFontHeight(static_cast<LONG>(std::clamp<int64_t>(spec.point, 0, 0xffff)),
                                c.short_edge, c.resolution, escapement / 10);
  lf.lfHeight = *height;
  lf.lfEscapement = escapement;
  // Style 1 is bold, 2 italic and 3 both; with any other value the parent font's weight and slant
  // remain.
  if (spec.style == 1 || spec.style == 3) lf.lfWeight = 700;
  if (spec.style == 2 || spec.style == 3) lf.lfItalic = 1;
  return CreateFontIndirectW(&lf);
}

// The text box: the extent, widened to the ABC widths of all characters.
SIZE TextBox(HDC dc, const std::u16string& text) {
  SIZE extent{};
  if (!GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent))
    return {0, 0};
  if (extent.cx <= 0 || extent.cy <= 0 || text.empty()) return extent;
  int64_t sum = 0;
  ABC first{};
  ABC last{};
  for (size_t i = 0; i < text.size(); ++i) {
    ABC abc{};
    // The call fails for fonts that are not TrueType. Such characters add nothing, and the plain
    // extent then wins in the maximum below.
    if (!GetCharABCWidthsW(dc, text[i], text[i], &abc)) continue;
    sum += static_cast<int64_t>(abc.abcA) + abc.abcB + abc.abcC;
    if (i == 0) first = abc;
    if (i + 1 == text.size()) last = abc;
  }
  // A negative A or C width means that the glyph sticks out of its cell. The sum already holds the
  // negative value, so subtracting it once restores the advance and the maximum can widen the box:
  // a sum of 15 with a first A of -2 and a last C of -3 becomes 20.
  if (first.abcA < 0) sum -= first.abcA;
  if (last.abcC < 0) sum -= last.abcC;
  extent.cx = static_cast<LONG>(std::max<int64_t>(extent.cx, std::min<int64_t>(sum, INT32_MAX)));
  return extent;
}

// Text drawn on the canvas in the ink, its outline stroked with `outline`.
void DrawText(const Canvas& c, int x, int y, const std::u16string& text, bool outline) {
  // Between BeginPath and EndPath the text is recorded as glyph outlines instead of being drawn;
  // StrokePath then draws them with the selected pen, the one-pixel ink pen of RunPreview.
  if (outline) BeginPath(c.ink_dc);
  TextOutW(c.ink_dc, x, y, text.c_str(), static_cast<int>(text.size()));
  if (outline) {
    EndPath(c.ink_dc);
    StrokePath(c.ink_dc);
  }
}

void NoteBlt(const char* what, DWORD rop) {
  UiNoteCall("UiPreviewBlt %s rop=0x%x", what, static_cast<unsigned>(rop));
}

// The black drawing coloured into the working picture.
void ApplyPaletteColour(const Canvas& c, HDC drawing, COLORREF colour, bool cover) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old = SelectObject(drawing, brush);
  // With `cover` the colour replaces what lies under the shapes. The AND blackens the shapes in
  // the working picture, the inversion and the brush turn the drawing into coloured shapes on
  // black, and the OR puts them into the black holes. Where nothing was drawn the steps AND with
  // white and OR with black, so an image already in the working picture survives.
  if (cover) {
    BitBlt(c.work, 0, 0, c.w, c.h, drawing, 0, 0, SRCAND);
    NoteBlt("work", SRCAND);
    PatBlt(drawing, 0, 0, c.w, c.h, DSTINVERT);
    NoteBlt("drawing", DSTINVERT);
    PatBlt(drawing, 0, 0, c.w, c.h, kRopDestAndBrush);
    NoteBlt("drawing", kRopDestAndBrush);
    BitBlt(c.work, 0, 0, c.w, c.h, drawing, 0, 0, SRCPAINT);
    NoteBlt("work", SRCPAINT);
  } else {
    // Without `cover` the colour is mixed in. The OR turns the black shapes into the colour and
    // leaves white as white, and the AND then tints the working picture under the shapes and keeps
    // the rest.
    PatBlt(drawing, 0, 0, c.w, c.h, kRopDestOrBrush);
    NoteBlt("drawing", kRopDestOrBrush);
    BitBlt(c.work, 0, 0, c.w, c.h, drawing, 0, 0, SRCAND);
    NoteBlt("work", SRCAND);
  }
  SelectObject(drawing, old);
  DeleteObject(brush);
}

// S: the smaller paper edge in dots (the length when they are equal).
LONG ShortEdge(const StgContext* ctx) {
  const int64_t width = Value(ctx, kStgIdDstPaperWidthDot);
  const int64_t length = Value(ctx, kStgIdDstPaperLengthDot);
  // Negative or oversized settings are clamped here; a result of 0 makes RunPreview stop before it
  // divides by it.
  return static_cast<LONG>(std::clamp<int64_t>(width < length ? width : length, 0, INT32_MAX));
}

// The shared start of both previews: the scale, the frame, the working
// picture (a copy of the frame area, or white), the colour and, on a
// palette device, the black-on-white drawing. `draw` does the rest; the
// working picture then reaches the frame with `out_rop` and is left as
// the preview bitmap.
template <typename Draw>
void RunPreview(StgContext* ctx, UiPreviewKind kind, LONG frame_width, LONG frame_height,
                const RECT* rect, bool copy_frame, COLORREF colour, bool cover, DWORD out_rop,
                UiPreviewResult* result, Draw draw) {
  // Until the working picture exists each early return leaves the composition and the previous
  // preview bitmap as they were.
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || rect == nullptr || block->composed_dc == nullptr) return;
  // One pixel on each side is kept for the frame's border, so a frame of 2 pixels or less has
  // nothing to draw in.
  const LONG w = frame_width - 2;
  const LONG h = frame_height - 2;
  if (w <= 0 || h <= 0) return;
  Canvas c;
  c.ctx = ctx;
  c.block = block;
  c.result = result;
  c.w = w;
  c.h = h;
  c.short_edge = ShortEdge(ctx);
  // The resolution in dots an inch: its stored value (its option code is
  // the description's name for it).
  const int64_t resolution = static_cast<int64_t>(StgGetValue(ctx, kStgIdDstResolutionW));
  c.resolution = static_cast<LONG>(std::clamp<int64_t>(resolution, INT32_MIN, INT32_MAX));
  // No scale, no preview: the short edge in inches divides every length.
  if (c.resolution <= 0 || c.short_edge / c.resolution == 0) return;
  const POINT corner = UiPreviewFrameCorner(kind, frame_width, frame_height, *rect);
  // Filled in before anything can fail to allocate, so a caller may find the geometry set while
  // `drawn` is still false.
  result->frame = corner;
  result->width = w;
  result->height = h;
  result->colour = colour;
  HDC composed = block->composed_dc;
  // Made compatible with the composed DC, not with `work.dc`: a fresh memory DC holds a monochrome
  // bitmap and would give a monochrome picture.
  Picture work(composed, w, h);
  if (!work.ok()) return;
  c.work = work.dc;
  if (copy_frame) {
    BitBlt(work.dc, 0, 0, w, h, composed, corner.x, corner.y, SRCCOPY);
  } else {
    // White is neutral for the SRCAND that carries this picture into the frame, so places without
    // a shape leave the page as it is.
    PatBlt(work.dc, 0, 0, w, h, WHITENESS);
  }
  // A DC that cannot show the colour exactly answers another one here. Shapes are then drawn in
  // black, and ApplyPaletteColour brings in the colour afterwards.
  const bool palette = GetNearestColor(composed, colour) != colour;
  result->palette = palette;
  // On other devices the second picture is a 1 x 1 dummy that is never drawn on.
  Picture drawing(composed, palette ? w : 1, palette ? h : 1);
  if (palette) {
    if (!drawing.ok()) return;
    PatBlt(drawing.dc, 0, 0, w, h, WHITENESS);
    c.ink_dc = drawing.dc;
    c.ink = RGB(0, 0, 0);
  } else {
    c.ink_dc = work.dc;
    c.ink = colour;
  }
  // Text colour, pen and empty brush are set once on the DC that receives the shapes. The drawing
  // code relies on them, and on the transparent background mode that keeps text from painting a
  // box behind itself.
  SetTextColor(c.ink_dc, c.ink);
  SetBkMode(c.ink_dc, TRANSPARENT);
  HPEN pen = CreatePen(PS_SOLID, 1, c.ink);
  HGDIOBJ old_pen = SelectObject(c.ink_dc, pen);
  HGDIOBJ old_brush = SelectObject(c.ink_dc, GetStockObject(NULL_BRUSH));
  draw(c);
  // The pen must be out of the DC before it is deleted, and these objects before the DC goes with
  // its Picture.
  SelectObject(c.ink_dc, old_brush);
  SelectObject(c.ink_dc, old_pen);
  DeleteObject(pen);
  if (palette) ApplyPaletteColour(c, drawing.dc, colour, cover);
  // Has to come before Release, which takes the bitmap out of `work.dc`.
  BitBlt(composed, corner.x, corner.y, w, h, work.dc, 0, 0, out_rop);
  result->drawn = true;
  // The state block owns a single preview bitmap, so the earlier one is freed before the new one
  // takes its place.
  if (block->preview_bitmap != nullptr) DeleteObject(block->preview_bitmap);
  block->preview_bitmap = work.Release();
}

void Fill(const Canvas& c) {
  HBRUSH brush = CreateSolidBrush(c.ink);
  const RECT all{0, 0, c.w, c.h};
  FillRect(c.ink_dc, &all, brush);
  DeleteObject(brush);
}

// One turned text: its five points (P0-P3 corners, P4 the origin) and box.
struct TurnedBox {
  POINT p[5]{};
  SIZE box{};
};

// Turns a text box and its drawing origin and shifts them so that the smallest x and y are 0. A 40
// x 20 box with origin (1, 5) at 90 degrees becomes 20 x 40 with the origin at (5, 39): the text
// starts near the bottom and runs upward.
TurnedBox TurnAndMove(SIZE box, POINT origin, int angle) {
  TurnedBox t;
  t.p[0] = {0, 0};
  t.p[1] = {0, box.cy};
  t.p[2] = {box.cx, box.cy};
  t.p[3] = {box.cx, 0};
  t.p[4] = origin;
  // P0 is left out because it is the centre of the turn and would not move; the shift below
  // includes it.
  UiTurnPreviewPoints(t.p + 1, 4, angle, {0, 0});
  t.box = UiMovePreviewPointsToOrigin(t.p, 5);
  return t;
}

// Keeps the box of the first placement and counts them all, so a tiled preview reports its top
// left tile.
void NoteText(UiPreviewResult* r, int x, int y, SIZE box) {
  if (r->placements++ == 0) r->text_box = {x, y, x + box.cx, y + box.cy};
}

// The watermark's text road, for the stamp's text or an overlay's name.
void DrawWatermarkText(const Canvas& c, const StgControlDef* control, const std::u16string& text) {
  const StgContext* ctx = c.ctx;
  const auto setting = [&](size_t slot) { return UiWatermarkSetting(control, slot); };
  FontSpec spec;
  spec.face = Text(ctx, setting(kFontName));
  spec.style = Value(ctx, setting(kStyle));
  spec.point = Value(ctx, setting(kPoint));
  spec.angle = NormalAngle(Value(ctx, setting(kAngle)));
  const int64_t effect = Value(ctx, setting(kEffect));
  LONG height = 0;
  HFONT font = MakeFont(c, control, spec, spec.angle * 10, &height);
  if (font == nullptr) return;
  HGDIOBJ old_font = SelectObject(c.ink_dc, font);
  c.result->angle = spec.angle;
  c.result->font_height = height;
  SIZE box = TextBox(c.ink_dc, text);
  // Room around the text, split evenly by the origin (1, 5): one pixel left and right, five above
  // and below.
  box.cx += 2;
  box.cy += 10;
  TurnedBox t;
  if (effect == kEffectCircle) {
    // The circle's box is a square whatever the angle, with the text centred in it and turned
    // about its middle. A 60 x 30 box gives a side of 72, P0 at (6, 21) and the text origin at (7,
    // 26) before the turn.
    const LONG a = std::max(box.cx, box.cy) + 12;
    const POINT p0{a / 2 - box.cx / 2, a / 2 - box.cy / 2};
    t.p[0] = p0;
    t.p[1] = {p0.x, p0.y + box.cy};
    t.p[2] = {p0.x + box.cx, p0.y + box.cy};
    t.p[3] = {p0.x + box.cx, p0.y};
    t.p[4] = {p0.x + 1, p0.y + 5};
    UiTurnPreviewPoints(t.p, 5, spec.angle, {a / 2, a / 2});
    t.box = {a, a};
  } else {
    t = TurnAndMove(box, {1, 5}, spec.angle);
  }
  // (x, y) is the top left of the turned box. TextOut needs the turned text's own origin instead,
  // which is P4 added to it.
  const auto place = [&](LONG x, LONG y) {
    NoteText(c.result, x, y, t.box);
    DrawText(c, x + t.p[4].x, y + t.p[4].y, text, effect == kEffectOutline);
    // The working picture is the preview's own: what went into it is told.
    if (UiGetCallRecord() != nullptr)
      UiNoteCall("UiPreviewText %ld %ld angle=%d height=%ld \"%s\"",
                 static_cast<long>(x + t.p[4].x), static_cast<long>(y + t.p[4].y), spec.angle,
                 static_cast<long>(height), Utf16ToUtf8(text).c_str());
    if (effect == kEffectFrame) {
      const POINT line[5] = {{x + t.p[0].x, y + t.p[0].y},
                             {x + t.p[1].x, y + t.p[1].y},
                             {x + t.p[2].x, y + t.p[2].y},
                             {x + t.p[3].x, y + t.p[3].y},
                             {x + t.p[0].x, y + t.p[0].y}};
      // The first corner is repeated as the fifth point because Polyline does not close a figure
      // by itself.
      Polyline(c.ink_dc, line, 5);
    } else if (effect == kEffectCircle) {
      // An arc whose start and end are the same point is drawn as a full ellipse.
      const int end_x = x + t.box.cx;
      const int end_y = y + t.box.cy / 2;
      Arc(c.ink_dc, x, y, x + t.box.cx, y + t.box.cy, end_x, end_y, end_x, end_y);
    }
  };
  if (Value(ctx, setting(kTiling)) == 1) {
    // The extra pixel separates the tiles and keeps the step above 0. Tiles at the right and
    // bottom edges are cut by the picture.
    for (LONG y = 0; y < c.h; y += t.box.cy + 1)
      for (LONG x = 0; x < c.w; x += t.box.cx + 1) place(x, y);
  } else {
    const POINT at = UiPlacePreviewBox(static_cast<uint32_t>(Value(ctx, setting(kPosition))), c.w,
                                       c.h, t.box.cx, t.box.cy);
    place(at.x, at.y);
  }
  SelectObject(c.ink_dc, old_font);
  DeleteObject(font);
}

// Converts a bitmap side to preview pixels. With a side of 600, scale 100, 600 dots an inch and a
// short edge of 4960 this is 600 * 6 * 50 / 4960 = 36. A positive side never comes out below 1,
// which the tiling loops need to advance.
LONG ScaleImageSide(LONG side, int64_t scale, const Canvas& c) {
  if (side <= 0) return 0;
  // Each step kept far inside 64 bits, whatever the settings say.
  const int64_t percent = std::clamp<int64_t>(scale, 0, 0xffff);
  int64_t v = std::min<int64_t>(static_cast<int64_t>(side) * percent / 100, INT32_MAX);
  v = v * (c.resolution / 100) * 50 / c.short_edge;
  return static_cast<LONG>(std::clamp<int64_t>(v, 1, kMaxImageSide));
}

// The watermark's image road: the bitmap file through the checked reader.
void DrawWatermarkImage(const Canvas& c, const StgControlDef* control) {
  const StgContext* ctx = c.ctx;
  const uint32_t image_setting = UiWatermarkSetting(control, kImage);
  if (image_setting == 0) return;
  const std::u16string path = Text(ctx, image_setting);
  const int64_t scale = Value(ctx, UiWatermarkSetting(control, kScale));
  LONG bw = 0;
  LONG bh = 0;
  // On failure the reason goes to the result and no image is drawn, yet RunPreview still finishes
  // and the frame counts as drawn.
  HBITMAP bitmap = UiLoadBitmapFile(path.c_str(), &bw, &bh, &c.result->image_error);
  if (bitmap == nullptr) return;
  const LONG iw = ScaleImageSide(bw, scale, c);
  const LONG ih = ScaleImageSide(bh, scale, c);
  c.result->image = {iw, ih};
  HDC source = CreateCompatibleDC(c.work);
  HGDIOBJ old = source != nullptr ? SelectObject(source, bitmap) : nullptr;
  if (old != nullptr && iw > 0 && ih > 0) {
    if (Value(ctx, UiWatermarkSetting(control, kTiling)) == 1) {
      // The image is stretched once into a tile and then copied, which spares a stretch for each
      // repetition.
      Picture tile(c.work, iw, ih);
      if (tile.ok()) {
        StretchBlt(tile.dc, 0, 0, iw, ih, source, 0, 0, bw, bh, SRCCOPY);
        for (LONG y = 0; y < c.h; y += ih) {
          for (LONG x = 0; x < c.w; x += iw) {
            BitBlt(c.work, x, y, iw, ih, tile.dc, 0, 0, SRCCOPY);
            ++c.result->tiles;
          }
        }
      }
    } else {
      const POINT at = UiPlacePreviewBox(
          static_cast<uint32_t>(Value(ctx, UiWatermarkSetting(control, kPosition))), c.w, c.h, iw,
          ih);
      c.result->image_at = at;
      StretchBlt(c.work, at.x, at.y, iw, ih, source, 0, 0, bw, bh, SRCCOPY);
      c.result->tiles = 1;
    }
  }
  if (old != nullptr) SelectObject(source, old);
  if (source != nullptr) DeleteDC(source);
  DeleteObject(bitmap);
}

// The watermark's colour, density, opacity and frame around `draw`.
template <typename Draw>
void RunWatermarkRoad(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                      LONG frame_height, const RECT* rect, UiPreviewResult* r, Draw draw) {
  // The opaque setting decides three things together: the working picture starts from the frame
  // instead of white, shapes cover instead of tint, and the result is copied back instead of
  // ANDed. Changing one alone would break the others.
  const bool opaque = Value(ctx, UiWatermarkSetting(control, kOpaque)) != 0;
  // Clamped so that the later `100 - density` stays within an int.
  const int density = static_cast<int>(
      std::clamp<int64_t>(Value(ctx, UiWatermarkSetting(control, kDensity)), -0xffff, 0xffff));
  const COLORREF colour =
      UiPreviewColour(UiWatermarkGrey(density),
                      static_cast<uint32_t>(Value(ctx, UiWatermarkSetting(control, kColour))));
  RunPreview(ctx, UiPreviewKind::kWatermark, frame_width, frame_height, rect, opaque, colour,
             opaque, opaque ? SRCCOPY : SRCAND, r, draw);
}

// Neither preview draws without the control's record or with stamps off.
bool WatermarkShown(const StgContext* ctx, const StgControlDef* control) {
  return ctx != nullptr && UiGetControlExtra(control, kWatermarkTag) != nullptr &&
         Value(ctx, kStgIdFuncSelectWaterMark) != 0;
}

}  // namespace

// Answers the setting a slot stands for: the id in the control's record, or the default of the
// table where the record holds 0. The slots start at the record's second word, so kColour, slot 4,
// is read from record[5]. 0 means no record or no such slot.
uint32_t UiWatermarkSetting(const StgControlDef* control, size_t slot) {
  const uint16_t* record = UiGetControlExtra(control, kWatermarkTag);
  if (record == nullptr || slot >= std::size(kWatermarkSlots)) return 0;
  return record[1 + slot] != 0 ? record[1 + slot] : kWatermarkSlots[slot];
}

// Centres the picture without its border in `rect`, with small offsets that depend on the kind and
// on portrait or landscape. For a 102 x 142 frame in a 200 x 200 rectangle at (0, 0) the watermark
// corner is (49, 28) and the copy guard's (48, 28).
POINT UiPreviewFrameCorner(UiPreviewKind kind, LONG frame_width, LONG frame_height,
                           const RECT& rect) {
  const LONG w = frame_width - 2;
  const LONG h = frame_height - 2;
  const LONG cx = (rect.left + rect.right) / 2;
  const LONG cy = (rect.top + rect.bottom) / 2;
  if (kind == UiPreviewKind::kWatermark) return {cx - w / 2 - 1, cy - h / 2 - (w < h ? 2 : 3)};
  return {cx - w / 2 - 2, cy - h / 2 - (w < h ? 2 : 1)};
}

// Density 0 gives white and 100 black; 20 gives 255 * 80 / 100 = 204. Values outside that range
// leave 0..255 and are clamped in UiPreviewColour.
int UiWatermarkGrey(int density) { return MulDiv(255, 100 - density, 100); }
// The same on a scale of 0 to 5: density 2 gives 255 * 3 / 5 = 153.
int UiCopyGuardGrey(int density) { return MulDiv(255, 5 - density, 5); }

// Sets the channels of the chosen colour to full and leaves the others at the grey level, so a
// lighter density gives a paler tint. Code 1 with grey 204 is RGB(255, 204, 204), and with grey 0
// pure red. Codes other than 1 to 6 give the grey itself.
COLORREF UiPreviewColour(int grey, uint32_t code) {
  const BYTE g = static_cast<BYTE>(std::clamp(grey, 0, 255));
  BYTE r = g;
  BYTE gr = g;
  BYTE b = g;
  switch (code) {
    case 1:
      r = 255;
      break;
    case 2:
      gr = 255;
      break;
    case 3:
      b = 255;
      break;
    case 4:
      gr = b = 255;
      break;
    case 5:
      r = b = 255;
      break;
    case 6:
      r = gr = 255;
      break;
    default:
      break;
  }
  return RGB(r, gr, b);
}

// Scales a point size by the short edge in whole inches. 48 points on 4960 dots at 600 an inch: 8
// inches, MulDiv gives 33, and 33 / 8 = 4 pixels.
LONG UiPreviewFontHeight(LONG point, LONG short_edge, LONG resolution, int angle) {
  if (resolution <= 0) return 0;
  const LONG inches = short_edge / resolution;
  if (inches <= 0) return 0;
  LONG height = MulDiv(point, 50, 72) / inches;
  // Small sizes are raised to 2 pixels, or to 3 when the text is turned. 12 points in the example
  // above would give 1.
  if (height <= 2 && angle != 0) {
    height = 3;
  } else if (height <= 1) {
    height = 2;
  }
  return height;
}

void UiTurnPreviewPoints(POINT* points, size_t count, int angle, POINT centre) {
  // GDI turns text counterclockwise, while Turn goes clockwise on a screen whose y axis points
  // down, so the angle is taken from 360. The outer remainder maps 360 back to 0 and keeps the
  // table index valid.
  const int theta = (360 - NormalAngle(angle)) % 360;
  for (size_t i = 0; i < count; ++i) {
    const POINT turned = Turn({points[i].x - centre.x, points[i].y - centre.y}, theta);
    points[i] = {turned.x + centre.x, turned.y + centre.y};
  }
}

SIZE UiMovePreviewPointsToOrigin(POINT* points, size_t count) {
  // Starting value for the minimum, so the points are expected to lie below it. With no points the
  // box stays 0 x 0.
  LONG min_x = 65535;
  LONG min_y = 65535;
  for (size_t i = 0; i < count; ++i) {
    min_x = std::min(min_x, points[i].x);
    min_y = std::min(min_y, points[i].y);
  }
  SIZE box{0, 0};
  for (size_t i = 0; i < count; ++i) {
    points[i].x -= min_x;
    points[i].y -= min_y;
    box.cx = std::max(box.cx, points[i].x);
    box.cy = std::max(box.cy, points[i].y);
  }
  return box;
}

// Places a box by position code; codes without a case go to the top left. In a 100 x 140 picture a
// 40 x 20 box lands at (30, 60) for code 0 and at (60, 120) for 32. A box larger than the picture
// can get negative coordinates and is then cut at both sides or at the top and left.
POINT UiPlacePreviewBox(uint32_t code, LONG w, LONG h, LONG box_w, LONG box_h) {
  switch (code) {
    case 0:
      return {w / 2 - box_w / 2, h / 2 - box_h / 2};
    case 2:
      return {w / 2 - box_w / 2, 0};
    case 4:
      return {w - box_w, 0};
    case 8:
      return {0, h - box_h};
    case 16:
      return {w / 2 - box_w / 2, h - box_h};
    case 32:
      return {w - box_w, h - box_h};
    default:
      return {0, 0};
  }
}

void UiRunWatermarkPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                           LONG frame_height, const RECT* rect, UiPreviewResult* result) {
  UiPreviewResult local;
  // Lets callers pass null for the result while the drawing code below can write to it without a
  // test.
  UiPreviewResult* r = result != nullptr ? result : &local;
  *r = UiPreviewResult{};
  if (!WatermarkShown(ctx, control)) return;
  const uint64_t kind = static_cast<uint64_t>(Value(ctx, kStgIdWmKind));
  // A kind other than text or image draws no mark but still runs the preview, so the preview
  // bitmap is replaced by an unmarked one.
  RunWatermarkRoad(ctx, control, frame_width, frame_height, rect, r, [&](const Canvas& c) {
    if (kind == kKindText) {
      DrawWatermarkText(c, control, Text(ctx, UiWatermarkSetting(control, kText)));
    } else if (kind == kKindImage) {
      DrawWatermarkImage(c, control);
    }
  });
}

// The stored image name wins; without one the name is taken from the path of the image setting, so
// "forms\draft.v2.bmp" gives "draft.v2".
std::u16string UiOverlayPreviewText(const StgContext* ctx, const StgControlDef* control) {
  if (ctx == nullptr) return {};
  std::u16string name = Text(ctx, kStgIdWmImageName);
  if (!name.empty()) return name;
  // The option file's own name: no folder, no extension.
  name = Text(ctx, UiWatermarkSetting(control, kImage));
  if (const size_t cut = name.find_last_of(u"\\/"); cut != std::u16string::npos)
    name.erase(0, cut + 1);
  // The last dot ends the name, but a leading dot is kept, as cutting there would leave nothing.
  if (const size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0)
    name.erase(dot);
  return name;
}

void UiRunOverlayPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                         LONG frame_height, const RECT* rect, UiPreviewResult* result) {
  UiPreviewResult local;
  UiPreviewResult* r = result != nullptr ? result : &local;
  *r = UiPreviewResult{};
  if (!WatermarkShown(ctx, control) ||
      static_cast<uint64_t>(Value(ctx, kStgIdWmKind)) != kKindOverlay)
    return;
  const std::u16string text = UiOverlayPreviewText(ctx, control);
  // Stops before RunPreview, so without a name the composition and the earlier preview bitmap stay
  // untouched.
  if (text.empty()) return;
  RunWatermarkRoad(ctx, control, frame_width, frame_height, rect, r,
                   [&](const Canvas& c) { DrawWatermarkText(c, control, text); });
}

void UiRunCopyGuardPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                           LONG frame_height, const RECT* rect, UiPreviewResult* result) {
  UiPreviewResult local;
  UiPreviewResult* r = result != nullptr ? result : &local;
  *r = UiPreviewResult{};
  if (ctx == nullptr || control == nullptr) return;
  const uint16_t id = control->control_id;
  if (id != kUiCopyGuardPrintedControl && id != kUiCopyGuardCopiedControl) return;
  if (Value(ctx, kStgIdFuncSelectCopyProtect) == 0) return;
  const bool guard = Value(ctx, kStgIdCopyProtectFuncSelectCopyGuard) != 0;
  const int64_t density_value = id == kUiCopyGuardCopiedControl && guard
                                    ? DscGetNodeCurrentValue(kStgIdCopyProtectDensity, ctx)
                                    : Value(ctx, kStgIdCopyProtectDensity);
  // Takes the low byte, 0 to 255; a density above 5 makes the grey negative, which UiPreviewColour
  // turns into 0.
  const int density = static_cast<int>(density_value & 0xff);
  const COLORREF colour = UiPreviewColour(
      UiCopyGuardGrey(density), static_cast<uint32_t>(Value(ctx, kStgIdCopyProtectColor)));
  // Copy, cover and SRCCOPY are fixed here, so the pattern always replaces the frame's content
  // where it is drawn.
  RunPreview(
      ctx, UiPreviewKind::kCopyGuard, frame_width, frame_height, rect, true, colour, true, SRCCOPY,
      r, [&](const Canvas& c) {
        if (id == kUiCopyGuardPrintedControl) {
          Fill(c);
          return;
        }
        // The text below uses the same ink, so over this fill it does not stand out and the area
        // stays one even colour.
        if (guard) Fill(c);
        FontSpec spec;
        spec.face = Text(ctx, kStgIdCopyProtectFontName);
        spec.style = Value(ctx, kStgIdCopyProtectFontStyle);
        spec.point = Value(ctx, kStgIdCopyProtectFontPoint);
        // Tenths of a degree, limited to 100 turns of 36 degrees each way so that the int
        // conversion cannot overflow.
        const int escapement = static_cast<int>(
            std::clamp<int64_t>(Value(ctx, kStgIdCopyProtectAngle) * 10, -36000, 36000));
        const bool outline = Value(ctx, kStgIdCopyProtectFuncSelectOutline) != 0;
        const bool reverse = Value(ctx, kStgIdCopyProtectFuncSelectReverse) == 1;
        const std::u16string text = Text(ctx, kStgIdCopyProtectChar);
        LONG height = 0;
        HFONT font = MakeFont(c, control, spec, escapement, &height);
        if (font == nullptr) return;
        HGDIOBJ old_font = SelectObject(c.ink_dc, font);
        r->angle = NormalAngle(escapement / 10);
        r->font_height = height;
        // The origin is the box's own corner: unlike the watermark, this text has no margin.
        const TurnedBox first = TurnAndMove(TextBox(c.ink_dc, text), {0, 0}, escapement / 10);
        HFONT second_font = nullptr;
        TurnedBox second;
        if (reverse) {
          // Half a turn away, kept small by adding or subtracting: 450 becomes 2250 and 2700
          // becomes 900.
          const int e2 = escapement < 1800 ? escapement + 1800 : escapement - 1800;
          second_font = MakeFont(c, control, spec, e2, &height);
          SelectObject(c.ink_dc, second_font != nullptr ? second_font : font);
          second = TurnAndMove(TextBox(c.ink_dc, text), {0, 0}, e2 / 10);
          // Back to the first font, which the odd rows and the single placement draw with.
          SelectObject(c.ink_dc, font);
        }
        if (Value(ctx, kStgIdCopyProtectFuncSelectRepeat) == 1) {
          const LONG pitch = static_cast<LONG>(Value(ctx, kStgIdCopyProtectLinePitch) / 70);
          // Rows advance at least a pixel: an empty text ends too.
          const LONG row_step = std::max<LONG>(1, pitch + first.box.cy);
          // Rows count from 1, so the top row uses the first font. Even rows take the turned one
          // when reversing is on, and fall back to the first if the second font could not be made.
          int row = 1;
          for (LONG y = 0; y < c.h; y += row_step, ++row) {
            if (reverse && second_font != nullptr && row % 2 == 0) {
              SelectObject(c.ink_dc, second_font);
              for (LONG x = c.w; x > 0; x -= second.box.cx + 1) {
                NoteText(r, x, y, second.box);
                DrawText(c, x - first.p[4].x, y + second.p[4].y, text, outline);
              }
              SelectObject(c.ink_dc, font);
            } else {
              for (LONG x = 0; x < c.w; x += first.box.cx + 1) {
                NoteText(r, x, y, first.box);
                DrawText(c, x + first.p[4].x, y + first.p[4].y, text, outline);
              }
            }
          }
        } else {
          const POINT at =
              UiPlacePreviewBox(static_cast<uint32_t>(Value(ctx, kStgIdCopyProtectPosi)), c.w, c.h,
                                first.box.cx, first.box.cy);
          NoteText(r, at.x, at.y, first.box);
          DrawText(c, at.x + first.p[4].x, at.y + first.p[4].y, text, outline);
        }
        // Both fonts must be out of the DC before they are deleted.
        SelectObject(c.ink_dc, old_font);
        if (second_font != nullptr) DeleteObject(second_font);
        DeleteObject(font);
      });
}

// The unnamed DC argument is not drawn on: the preview goes through the state block's composed_dc.
// The result is dropped, and the same holds for the two functions below.
void UiDrawWatermarkPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                            LONG frame_height, HDC, const RECT* rect) {
  UiRunWatermarkPreview(ctx, control, frame_width, frame_height, rect, nullptr);
}

void UiDrawOverlayPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                          LONG frame_height, HDC, const RECT* rect) {
  UiRunOverlayPreview(ctx, control, frame_width, frame_height, rect, nullptr);
}

void UiDrawCopyGuardPreview(StgContext* ctx, const StgControlDef* control, LONG frame_width,
                            LONG frame_height, HDC, const RECT* rect) {
  UiRunCopyGuardPreview(ctx, control, frame_width, frame_height, rect, nullptr);
}
