/*
 * Keeps the pens, brushes, fonts, palettes, bitmaps and regions behind GDI handles, and answers
 * the calls that create, read, combine and delete them. A handle is the address of a GdiObject,
 * and it counts as valid only while that address is in one shared set under one mutex. Creators
 * check their arguments, register a record through NewObject and then fill it; later calls go
 * through LookupObject, which checks the address and the type. Stock objects are built together on
 * first use and outlive DeleteObject. The mutex covers the set, not the fields of the records in
 * it.
 */
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// Guards Live(). It is not recursive, so no caller may hold it while calling LookupObject,
// NewObject, MakeStock or DeleteObject, which take it themselves.
std::mutex g_mutex;
// The set is allocated once and never freed, so it still exists when static destructors run at
// exit. Hold g_mutex while using the reference.
std::unordered_set<GdiObject*>& Live() {
  static auto* live = new std::unordered_set<GdiObject*>;
  return *live;
}

struct Stock {
  // An index that Stocks() does not fill stays null, and GetStockObject returns that null.
  GdiObject* objects[kStockObjectCount] = {};
  // Has no stock index: it is handed out by StockBitmap(), not by GetStockObject.
  GdiObject* bitmap = nullptr;
};

// The stock mark is set before the record enters the set. It makes DeleteObject succeed without
// freeing the object and keeps it out of LiveObjectCount.
GdiObject* MakeStock(DWORD type) {
  auto* o = new GdiObject;
  o->type = type;
  o->stock = true;
  std::lock_guard<std::mutex> lock(g_mutex);
  Live().insert(o);
  return o;
}

// The static initializer runs once, even when several threads arrive together. It takes g_mutex
// through MakeStock and NewBitmap, so callers must not hold the lock, and nothing it calls may
// come back into Stocks().
const Stock& Stocks() {
  static const Stock* stock = [] {
    auto* s = new Stock;
    auto brush = [&](int index, UINT style, COLORREF c) {
      s->objects[index] = MakeStock(OBJ_BRUSH);
      s->objects[index]->brush = {style, c, 0};
    };
    brush(WHITE_BRUSH, BS_SOLID, RGB(255, 255, 255));
    brush(LTGRAY_BRUSH, BS_SOLID, RGB(192, 192, 192));
    brush(GRAY_BRUSH, BS_SOLID, RGB(128, 128, 128));
    brush(DKGRAY_BRUSH, BS_SOLID, RGB(64, 64, 64));
    brush(BLACK_BRUSH, BS_SOLID, RGB(0, 0, 0));
    brush(NULL_BRUSH, BS_NULL, 0);
    brush(DC_BRUSH, BS_SOLID, RGB(255, 255, 255));
    auto pen = [&](int index, UINT style, COLORREF c) {
      s->objects[index] = MakeStock(OBJ_PEN);
      s->objects[index]->pen = {style, {1, 0}, c};
    };
    pen(WHITE_PEN, PS_SOLID, RGB(255, 255, 255));
    pen(BLACK_PEN, PS_SOLID, RGB(0, 0, 0));
    pen(NULL_PEN, PS_NULL, 0);
    pen(DC_PEN, PS_SOLID, RGB(0, 0, 0));
    auto font = [&](int index, LONG height, LONG weight) {
      s->objects[index] = MakeStock(OBJ_FONT);
      LOGFONTW& lf = s->objects[index]->font;
      lf.lfHeight = height;
      lf.lfWeight = weight;
      // The size of the literal includes its terminator: 13 units, 26 bytes.
      std::memcpy(lf.lfFaceName, u"MS Shell Dlg", sizeof(u"MS Shell Dlg"));
    };
    // A positive height asks for a character cell of 16 units, the negative one below for an em of
    // 11, so the two numbers are not on the same scale.
    font(SYSTEM_FONT, 16, 700);
    font(DEFAULT_GUI_FONT, -11, 400);
    s->objects[DEFAULT_PALETTE] = MakeStock(OBJ_PAL);
    // The twenty colours every palette display reserves.
    static constexpr COLORREF kStatic[20] = {
        RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),
        RGB(0, 0, 128),     RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192),
        RGB(192, 220, 192), RGB(166, 202, 240), RGB(255, 251, 240), RGB(160, 160, 164),
        RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0),     RGB(255, 255, 0),
        RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255)};
    // The order of the table becomes the palette index, and GetPaletteEntries reports 20 entries
    // for this palette.
    for (COLORREF c : kStatic)
      s->objects[DEFAULT_PALETTE]->entries.push_back({GetRValue(c), GetGValue(c), GetBValue(c), 0});
    // Index 0 is black and 1 is white. NewBitmap registers an ordinary object, so the stock mark
    // is added afterwards. If it fails, StockBitmap() answers null for the rest of the process,
    // since this initializer does not run again.
    GdiObject* bm = NewBitmap(1, 1, 1, {0x000000, 0xFFFFFF});
    if (bm != nullptr) {
      bm->stock = true;
      std::lock_guard<std::mutex> lock(g_mutex);
      s->bitmap = bm;
    }
    return s;
  }();
  return *stock;
}

// A null buffer asks for the full size, whatever size was passed. Otherwise the copy is cut to the
// smaller of the two: for a 16-byte LOGPEN, asking for 8 copies 8 and asking for 100 copies 16.
int CopyOut(const void* what, size_t size, int asked, LPVOID out) {
  if (out == nullptr) return static_cast<int>(size);
  // Must come before the cast below, which would turn a negative size into a huge one.
  if (asked <= 0) return 0;
  const size_t n = std::min(size, static_cast<size_t>(asked));
  std::memcpy(out, what, n);
  return static_cast<int>(n);
}

// Releases what the record owns, skipping null handles, so a caller can keep a surface or palette
// by clearing its member first. A registered record must leave Live() before it comes here.
void FreeObject(GdiObject* o) {
  if (o->pattern != nullptr) EngDeleteSurface(o->pattern);
  if (o->pattern_palette != nullptr) EngDeletePalette(o->pattern_palette);
  if (o->surface != nullptr) EngDeleteSurface(o->surface);
  if (o->palette != nullptr) EngDeletePalette(o->palette);
  delete o;
}

}  // namespace

// Type 0 accepts an object of any type. A miss returns null with ERROR_INVALID_HANDLE. The lock is
// released on return, so the pointer is good only until the object is deleted.
GdiObject* LookupObject(HGDIOBJ handle, DWORD type) {
  auto* o = static_cast<GdiObject*>(handle);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Membership is tested before the type is read: an address that is not in the set may not
    // point to memory that can be read.
    if (o != nullptr && Live().count(o) != 0 && (type == 0 || o->type == type)) return o;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// The record is already in the set when it is returned, so whoever gives up on it must use
// DeleteObject, not plain delete. Out of memory gives null, which the creators pass on as a null
// handle.
GdiObject* NewObject(DWORD type) {
  auto* o = new (std::nothrow) GdiObject;
  if (o == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->type = type;
  std::lock_guard<std::mutex> lock(g_mutex);
  Live().insert(o);
  return o;
}

// Builds the palette, then the surface, then the record, and on failure releases what was built
// before. Depths other than 1, 4, 8, 16, 24 and 32 are refused with ERROR_INVALID_PARAMETER.
GdiObject* NewBitmap(LONG width, LONG height, ULONG bpp, const std::vector<ULONG>& colors) {
  ULONG format = 0;
  switch (bpp) {
    case 1:
      format = BMF_1BPP;
      break;
    case 4:
      format = BMF_4BPP;
      break;
    case 8:
      format = BMF_8BPP;
      break;
    case 16:
      format = BMF_16BPP;
      break;
    case 24:
      format = BMF_24BPP;
      break;
    case 32:
      format = BMF_32BPP;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  HPALETTE pal = nullptr;
  if (bpp <= 8) {
    std::vector<ULONG> table = colors;
    // Keeps the table between one entry and what the depth can index: at 4 bits, no colors become
    // a single 0 and 20 colors are cut to 16.
    table.resize(std::min<size_t>(std::max<size_t>(table.size(), 1), 1u << bpp), 0);
    pal = EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(table.size()), table.data(), 0, 0, 0);
  } else if (bpp == 16) {
    // Five bits each: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4, with the top bit
    // unused.
    pal = EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  } else {
    pal = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  if (pal == nullptr) return nullptr;
  HBITMAP bits = EngCreateBitmap(SIZEL{width, height}, 0, format, BMF_TOPDOWN, nullptr);
  if (bits == nullptr) {
    EngDeletePalette(pal);
    return nullptr;
  }
  GdiObject* o = NewObject(OBJ_BITMAP);
  if (o == nullptr) {
    EngDeleteSurface(reinterpret_cast<HSURF>(bits));
    EngDeletePalette(pal);
    return nullptr;
  }
  // From here the record owns both handles, and FreeObject releases them.
  o->surface = reinterpret_cast<HSURF>(bits);
  o->palette = pal;
  o->bpp = bpp;
  o->width = width;
  o->height = height;
  return o;
}

GdiObject* StockBitmap() { return Stocks().bitmap; }

namespace test {
// Builds the stock objects before locking, because building them takes the same mutex. Unlike in
// LookupObject, type 0 is no wildcard here.
size_t LiveObjectCount(DWORD type) {
  Stocks();
  std::lock_guard<std::mutex> lock(g_mutex);
  return static_cast<size_t>(std::count_if(
      Live().begin(), Live().end(), [&](GdiObject* o) { return o->type == type && !o->stock; }));
}
}  // namespace test

}  // namespace platform::gdi

using platform::gdi::CopyOut;
using platform::gdi::GdiObject;
using platform::gdi::LookupObject;
using platform::gdi::NewObject;

// A negative width is stored as 0.
HPEN CreatePen(int style, int width, COLORREF color) {
  const LOGPEN lp{static_cast<UINT>(style), {std::max(width, 0), 0}, color};
  return CreatePenIndirect(&lp);
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  // Only the style bits under the mask are checked; the other bits of lopnStyle are stored as
  // given.
  if (pen == nullptr || (pen->lopnStyle & PS_STYLE_MASK) > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* o = NewObject(OBJ_PEN);
  if (o != nullptr) o->pen = *pen;
  return reinterpret_cast<HPEN>(o);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  const LOGBRUSH lb{BS_SOLID, color, 0};
  return CreateBrushIndirect(&lb);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // A negative hatch becomes a huge unsigned value here, so the range check in CreateBrushIndirect
  // refuses it.
  const LOGBRUSH lb{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
  return CreateBrushIndirect(&lb);
}

// The brush gets its own copy of the pixels and colors, so the caller may change or delete the
// bitmap afterwards.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObject* b = LookupObject(bitmap, OBJ_BITMAP);
  if (b == nullptr) return nullptr;
  // With no colors given, an indexed copy starts with a one-entry palette, which is replaced below
  // by the source's colors.
  GdiObject* copy = platform::gdi::NewBitmap(b->width, b->height, b->bpp, {});
  if (copy == nullptr) return nullptr;
  platform::gdi::PaletteInfo info;
  if (b->palette != nullptr && platform::gdi::QueryPalette(b->palette, &info) &&
      info.mode == PAL_INDEXED) {
    EngDeletePalette(copy->palette);
    copy->palette = EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(info.colors.size()),
                                     info.colors.data(), 0, 0, 0);
  }
  SURFOBJ* dst = EngLockSurface(copy->surface);
  SURFOBJ* src = EngLockSurface(b->surface);
  RECTL all{0, 0, b->width, b->height};
  POINTL at{0, 0};
  // No color translation is passed: both surfaces have the same depth, and for indexed bitmaps the
  // index values keep their meaning under the copied palette.
  const bool copied =
      dst != nullptr && src != nullptr && EngCopyBits(dst, src, nullptr, nullptr, &all, &at);
  // Both locks are dropped before the failure path can delete the copy's surface.
  if (src) EngUnlockSurface(src);
  if (dst) EngUnlockSurface(dst);
  // A failed copy and a failed allocation both leave o null, so one cleanup path serves both.
  GdiObject* o = copied ? NewObject(OBJ_BRUSH) : nullptr;
  if (o == nullptr) {
    DeleteObject(copy);
    return nullptr;
  }
  o->brush = {BS_PATTERN, 0, 0};
  // The brush takes the copy's engine objects; the copy's record goes.
  o->pattern = copy->surface;
  o->pattern_palette = copy->palette;
  // Without clearing these, deleting the copy would free the surface and palette the brush now
  // uses.
  copy->surface = nullptr;
  copy->palette = nullptr;
  DeleteObject(copy);
  return reinterpret_cast<HBRUSH>(o);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  // Pattern brushes need a surface, which a LOGBRUSH alone does not supply here, so they come from
  // CreatePatternBrush. The hatch is checked only for BS_HATCHED.
  if (brush == nullptr || brush->lbStyle == BS_PATTERN || brush->lbStyle > BS_PATTERN ||
      (brush->lbStyle == BS_HATCHED && brush->lbHatch > HS_DIAGCROSS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* o = NewObject(OBJ_BRUSH);
  if (o != nullptr) o->brush = *brush;
  return reinterpret_cast<HBRUSH>(o);
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* o = NewObject(OBJ_FONT);
  if (o != nullptr) {
    o->font = *font;
    // A name that fills the array without a terminator is cut by its last unit, so later readers
    // find an end.
    o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  }
  return reinterpret_cast<HFONT>(o);
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
  // The caller's block must really hold palNumEntries entries, because that many are read from it;
  // the count must be from 1 to 256.
  if (palette == nullptr || palette->palVersion != 0x300 || palette->palNumEntries == 0 ||
      palette->palNumEntries > 256) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* o = NewObject(OBJ_PAL);
  if (o != nullptr)
    o->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
  return reinterpret_cast<HPALETTE>(o);
}

// A null buffer returns the palette's size and ignores start and count.
UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* out) {
  GdiObject* o = LookupObject(palette, OBJ_PAL);
  if (o == nullptr) return 0;
  const UINT size = static_cast<UINT>(o->entries.size());
  if (out == nullptr) return size;
  if (start >= size) return 0;
  // The check above keeps size - start from wrapping. With 20 entries, start 15 and count 10 yield
  // 5.
  const UINT n = std::min(count, size - start);
  std::copy_n(o->entries.begin() + start, n, out);
  return n;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  GdiObject* o = NewObject(OBJ_REGION);
  if (o != nullptr) {
    // Corners may come in either order: (10, 10, 0, 0) gives the same region as (0, 0, 10, 10).
    o->region =
        platform::gdi::Region::FromRect(RECTL{std::min(left, right), std::min(top, bottom),
                                              std::max(left, right), std::max(top, bottom)});
  }
  return reinterpret_cast<HRGN>(o);
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (rect == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

namespace {

// An empty region answers NULLREGION, which differs from ERROR, so callers can tell an empty
// result from a failure.
int Complexity(const platform::gdi::Region& r) {
  if (r.IsEmpty()) return NULLREGION;
  return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// A \ B over banded rectangles: A with every rectangle of B cut out.
platform::gdi::Region Subtract(const platform::gdi::Region& a, const platform::gdi::Region& b) {
  std::vector<RECTL> pieces = a.Rects();
  // The pieces never overlap each other. Cutting (3, 4, 6, 8) out of (0, 0, 10, 10) leaves (0, 0,
  // 10, 4), (0, 8, 10, 10), (0, 4, 3, 8) and (6, 4, 10, 8), an area of 88, which is 100 less 12.
  for (const RECTL& cut : b.Rects()) {
    std::vector<RECTL> next;
    for (const RECTL& p : pieces) {
      // Right and bottom edges are exclusive, so rectangles that only touch do not overlap.
      if (cut.right <= p.left || cut.left >= p.right || cut.bottom <= p.top ||
          cut.top >= p.bottom) {
        next.push_back(p);
        continue;
      }
      if (cut.top > p.top) next.push_back({p.left, p.top, p.right, cut.top});
      if (cut.bottom < p.bottom) next.push_back({p.left, cut.bottom, p.right, p.bottom});
      // The strips above and below take the full width, so the side strips are limited to the
      // shared rows; otherwise the corners would be covered twice.
      const LONG top = std::max(p.top, cut.top), bottom = std::min(p.bottom, cut.bottom);
      if (cut.left > p.left) next.push_back({p.left, top, cut.left, bottom});
      if (cut.right < p.right) next.push_back({cut.right, top, p.right, bottom});
    }
    pieces = std::move(next);
  }
  return platform::gdi::Region::FromRects(pieces.data(), pieces.size());
}

}  // namespace

namespace platform::gdi {
// Gives other files access to Subtract, which is local to this one.
Region SubtractRegion(const Region& a, const Region& b) { return Subtract(a, b); }
}  // namespace platform::gdi

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  GdiObject* d = LookupObject(dest, OBJ_REGION);
  GdiObject* x = LookupObject(a, OBJ_REGION);
  // RGN_COPY never looks at b, so b may be null in that mode.
  GdiObject* y = mode == RGN_COPY ? x : LookupObject(b, OBJ_REGION);
  if (d == nullptr || x == nullptr || y == nullptr) return ERROR;
  switch (mode) {
    case RGN_AND:
      d->region = x->region.Intersect(y->region);
      break;
    case RGN_OR:
      d->region = x->region.Union(y->region);
      break;
    case RGN_XOR:
      // What is in exactly one of the two: spans 0 to 10 and 5 to 15 on the same rows leave 0 to 5
      // and 10 to 15. Both differences are complete before the assignment, so dest may also be a
      // or b.
      d->region = Subtract(x->region, y->region).Union(Subtract(y->region, x->region));
      break;
    case RGN_DIFF:
      d->region = Subtract(x->region, y->region);
      break;
    case RGN_COPY:
      d->region = x->region;
      break;
    default:
      // An unknown mode leaves dest as it was.
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
  }
  return Complexity(d->region);
}

int GetRgnBox(HRGN region, RECT* out) {
  GdiObject* o = LookupObject(region, OBJ_REGION);
  if (o == nullptr || out == nullptr) return ERROR;
  const RECTL b = o->region.Bounds();
  *out = {b.left, b.top, b.right, b.bottom};
  return Complexity(o->region);
}

// FALSE also stands for a bad handle; only the last error tells that from a point outside.
BOOL PtInRegion(HRGN region, int x, int y) {
  GdiObject* o = LookupObject(region, OBJ_REGION);
  return o != nullptr && o->region.Contains(x, y) ? TRUE : FALSE;
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  GdiObject* o = LookupObject(region, OBJ_REGION);
  if (o == nullptr) return FALSE;
  o->region = platform::gdi::Region::FromRect(RECTL{std::min(left, right), std::min(top, bottom),
                                                    std::max(left, right), std::max(top, bottom)});
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  GdiObject* o = LookupObject(region, OBJ_REGION);
  if (o == nullptr) return ERROR;
  // Moves a copy of the rectangles and rebuilds the region from them.
  std::vector<RECTL> rects = o->region.Rects();
  for (RECTL& r : rects) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  o->region = platform::gdi::Region::FromRects(rects.data(), rects.size());
  return Complexity(o->region);
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiObject* x = LookupObject(a, OBJ_REGION);
  GdiObject* y = LookupObject(b, OBJ_REGION);
  return x != nullptr && y != nullptr && x->region == y->region ? TRUE : FALSE;
}

HGDIOBJ GetStockObject(int index) {
  // Answers null without setting a last error.
  if (index < 0 || index >= kStockObjectCount) return nullptr;
  return platform::gdi::Stocks().objects[index];
}

int GetObjectW(HGDIOBJ object, int size, LPVOID out) {
  GdiObject* o = LookupObject(object, 0);
  if (o == nullptr) return 0;
  switch (o->type) {
    case OBJ_PEN:
      return CopyOut(&o->pen, sizeof(LOGPEN), size, out);
    case OBJ_BRUSH:
      return CopyOut(&o->brush, sizeof(LOGBRUSH), size, out);
    case OBJ_FONT:
      return CopyOut(&o->font, sizeof(LOGFONTW), size, out);
    case OBJ_PAL: {
      // A palette reports only its entry count, as a two-byte WORD; the colors come from
      // GetPaletteEntries.
      const WORD n = static_cast<WORD>(o->entries.size());
      return CopyOut(&n, sizeof n, size, out);
    }
    case OBJ_BITMAP: {
      DIBSECTION ds{};
      ds.dsBm.bmWidth = o->width;
      ds.dsBm.bmHeight = o->height;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = static_cast<WORD>(o->bpp);
      // Without a DIB, a row 17 pixels wide at 1 bit takes (17 + 15) / 16 * 2 = 4 bytes. The
      // 64-bit product keeps a wide bitmap from overflowing.
      ds.dsBm.bmWidthBytes =
          o->dib ? static_cast<LONG>(platform::gdi::AlignedStride(o->bpp == 1    ? BMF_1BPP
                                                                  : o->bpp == 4  ? BMF_4BPP
                                                                  : o->bpp == 8  ? BMF_8BPP
                                                                  : o->bpp == 16 ? BMF_16BPP
                                                                  : o->bpp == 24 ? BMF_24BPP
                                                                                 : BMF_32BPP,
                                                                  o->width))
                 // A device-dependent bitmap's rows are word-aligned.
                 : static_cast<LONG>((static_cast<int64_t>(o->width) * o->bpp + 15) / 16 * 2);
      // Without a DIB only the BITMAP part is answered, and bmBits stays null from the zeroed
      // record.
      if (!o->dib) return CopyOut(&ds.dsBm, sizeof(BITMAP), size, out);
      // Points at the object's own pixels, not at a copy, so it is no longer valid once the bitmap
      // is deleted.
      ds.dsBm.bmBits = o->bits.data();
      ds.dsBmih = o->dib_header;
      std::copy(o->masks, o->masks + 3, ds.dsBitfields);
      // A DIB fills the whole DIBSECTION only when the buffer can hold it; a smaller size gets at
      // most the leading BITMAP. A null buffer is told the size of the full DIBSECTION.
      if (out != nullptr && size >= static_cast<int>(sizeof(DIBSECTION)))
        return CopyOut(&ds, sizeof(DIBSECTION), size, out);
      return CopyOut(&ds.dsBm, out == nullptr ? sizeof(DIBSECTION) : sizeof(BITMAP), size, out);
    }
    case OBJ_REGION:
      return 0;
  }
  return 0;
}

DWORD GetObjectType(HGDIOBJ object) {
  GdiObject* o = LookupObject(object, 0);
  return o == nullptr ? 0 : o->type;
}

// Stock objects answer TRUE and stay. An object still selected is refused with FALSE, and no last
// error is set for it.
BOOL DeleteObject(HGDIOBJ object) {
  GdiObject* o = LookupObject(object, 0);
  if (o == nullptr) return FALSE;
  if (o->stock) return TRUE;
  if (o->selections > 0 || o->selected_in != nullptr) return FALSE;
  {
    std::lock_guard<std::mutex> lock(platform::gdi::g_mutex);
    // Leaves the set before the memory is freed, so LookupObject cannot match a freed record. The
    // freeing itself runs outside the lock.
    platform::gdi::Live().erase(o);
  }
  platform::gdi::FreeObject(o);
  return TRUE;
}
