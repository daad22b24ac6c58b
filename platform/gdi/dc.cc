// Device contexts: their table, state, selection, clipping, palettes,
// capabilities, escapes and the helpers the drawing calls share.
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/base/last_error.h"
#include "platform/files/machine.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"
#include "platform/user/window.h"

namespace platform::gdi {
namespace {

constexpr uint32_t kDcMagic = 0x44435243;  // "DCRC"
constexpr int kDisplayDpi = 96;
constexpr int kMaxSavedStates = 1024;

// Guards the set of live contexts, not the fields of the contexts in it.
std::mutex g_mutex;
std::unordered_set<DcRecord*>& Live() {
  // Allocated once and not freed, so the set can still be used while static objects are destroyed
  // at exit.
  static auto* live = new std::unordered_set<DcRecord*>;
  return *live;
}

// Counts the contexts an object is selected into. Stock objects are shared and stay uncounted,
// here and in Release, so the two must be called in pairs.
void Hold(GdiObject* o) {
  if (o != nullptr && !o->stock) ++o->selections;
}
void Release(GdiObject* o) {
  if (o != nullptr && !o->stock && o->selections > 0) --o->selections;
}

// An object a saved state names that was deleted since is replaced by the
// stock one: restoring never hands a dead object back to the context.
GdiObject* StillLive(GdiObject* o, DWORD type, int stock_index) {
  if (o != nullptr && LookupObject(o, type) != nullptr) return o;
  return static_cast<GdiObject*>(GetStockObject(stock_index));
}

}  // namespace

DcRecord* LookupDc(HDC dc) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Membership is tested before magic is read, so a stale or foreign pointer is not
    // dereferenced. The lock ends with the lookup; the caller must see to it that the context is
    // not freed while in use.
    if (dc != nullptr && Live().count(dc) != 0 && dc->magic == kDcMagic) return dc;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

// The same membership test as LookupDc, but it leaves the last error alone.
bool IsLiveDc(HDC dc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  return dc != nullptr && Live().count(dc) != 0;
}

// Returns a registered context with stock objects selected, which need no Hold. It has no surface
// yet: the creator must call SetTarget, and must call FreeDc if a later step fails.
DcRecord* NewDc(DcRecord::Kind kind) {
  auto* dc = new (std::nothrow) DcRecord;
  if (dc == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->magic = kDcMagic;
  dc->kind = kind;
  dc->st.pen = static_cast<GdiObject*>(GetStockObject(BLACK_PEN));
  dc->st.brush = static_cast<GdiObject*>(GetStockObject(WHITE_BRUSH));
  dc->st.font = static_cast<GdiObject*>(GetStockObject(SYSTEM_FONT));
  dc->st.palette = static_cast<GdiObject*>(GetStockObject(DEFAULT_PALETTE));
  // Registered last, so no other thread can look up a half-filled context.
  std::lock_guard<std::mutex> lock(g_mutex);
  Live().insert(dc);
  return dc;
}

// Takes the context out of the table first, then undoes its selections, then frees what it owns.
// States still on the save stack need no release, because SaveDC takes no hold on their objects.
void FreeDc(DcRecord* dc) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Live().erase(dc);
  }
  Release(dc->st.pen);
  Release(dc->st.brush);
  Release(dc->st.font);
  Release(dc->st.palette);
  if (dc->st.bitmap != nullptr) {
    Release(dc->st.bitmap);
    // Without this the bitmap would keep naming a freed context, and SelectObject would refuse it
    // everywhere else.
    if (dc->st.bitmap->selected_in == dc) dc->st.bitmap->selected_in = nullptr;
  }
  DropContextFont(dc);
  if (dc->path != nullptr) EngDeletePath(dc->path);
  // Only the own_ handles are freed. The surface and palette drawn on may be borrowed, as a memory
  // context borrows them from its bitmap.
  if (dc->own_surface != nullptr) EngDeleteSurface(dc->own_surface);
  if (dc->own_palette != nullptr) EngDeletePalette(dc->own_palette);
  dc->magic = 0;
  delete dc;
}

// Points the context at a surface it does not take over. Both origin and visible are in surface
// coordinates.
void SetTarget(DcRecord* dc, HSURF surface, HPALETTE palette, POINT origin, const Region& visible) {
  dc->surface = surface;
  dc->palette = palette;
  dc->origin = origin;
  dc->visible = visible;
  // Reset first, so that a target without a palette does not keep the previous one's colours. What
  // follows is a snapshot, and RealizePalette changes the snapshot rather than the palette object.
  dc->palette_info = PaletteInfo();
  if (palette != nullptr) QueryPalette(palette, &dc->palette_info);
}

ULONG PixelOf(const DcRecord* dc, COLORREF color) {
  if (dc->palette == nullptr) return EngineColor(color);
  return dc->palette_info.Pixel(EngineColor(color));
}

COLORREF ColorOf(const DcRecord* dc, ULONG pixel) {
  if (dc->palette == nullptr) return ColorRef(pixel);
  return ColorRef(dc->palette_info.Color(pixel));
}

// The area drawing may touch, in surface coordinates: the visible region, cut by the paint region
// and by the application's clip where these are set. An unset clip limits nothing, while an empty
// one blocks everything.
Region DrawRegion(const DcRecord* dc) {
  Region r = dc->visible;
  if (dc->paint) r = r.Intersect(*dc->paint);
  if (dc->st.clip) {
    std::vector<RECTL> rects = dc->st.clip->Rects();
    // The clip is stored relative to the context's origin. With the origin at (100,50), a clip of
    // {0,0,10,10} covers {100,50,110,60} on the surface.
    for (RECTL& c : rects) c = ToSurface(dc, c.left, c.top, c.right, c.bottom);
    r = r.Intersect(Region::FromRects(rects.data(), rects.size()));
  }
  return r;
}

EngineBrush::~EngineBrush() {
  // The brush goes first because a pattern brush was created with this translation.
  if (brush != nullptr) DeleteBrush(brush);
  if (xlate != nullptr) DeleteXlate(xlate);
}

bool SolidBrush(const DcRecord* dc, COLORREF color, EngineBrush* out) {
  BrushSpec spec;
  spec.solid_color = PixelOf(dc, color);
  spec.target = dc->surface;
  out->brush = CreateBrush(spec);
  return out->brush != nullptr;
}

// A false answer has two meanings, told apart by none: true means a null brush, so there is
// nothing to paint, and false means the brush could not be made.
bool MakeBrush(const DcRecord* dc, const GdiObject* brush, EngineBrush* out, bool* none) {
  *none = brush == nullptr || brush->brush.lbStyle == BS_NULL;
  if (*none) return false;
  const LOGBRUSH& lb = brush->brush;
  if (lb.lbStyle == BS_SOLID) {
    // DC_BRUSH takes its colour from the context at drawing time, so SetDCBrushColor works without
    // selecting the brush again.
    const bool dc_brush = brush == GetStockObject(DC_BRUSH);
    return SolidBrush(dc, dc_brush ? dc->st.dc_brush : lb.lbColor, out);
  }
  BrushSpec spec;
  spec.target = dc->surface;
  if (lb.lbStyle == BS_HATCHED) {
    spec.hatch = static_cast<ULONG>(lb.lbHatch);
    spec.hatch_fore = PixelOf(dc, lb.lbColor);
    spec.hatch_back = PixelOf(dc, dc->st.bk);
  } else {
    spec.pattern = brush->pattern;
    // A monochrome pattern takes the context's text and background colours.
    PaletteInfo pattern_info;
    QueryPalette(brush->pattern_palette, &pattern_info);
    if (pattern_info.mode == PAL_INDEXED && pattern_info.colors.size() == 2) {
      // Changes the local copy only, so the same brush can appear in different colours on
      // different contexts. Index 0 becomes the text colour and index 1 the background colour.
      pattern_info.colors = {EngineColor(dc->st.text), EngineColor(dc->st.bk)};
    }
    // Stored in out at once, so the destructor frees the translation even when creating the brush
    // fails.
    out->xlate = CreateXlateFromInfo(pattern_info, dc->palette_info);
    if (out->xlate == nullptr) return false;
    spec.xlate = out->xlate;
  }
  out->brush = CreateBrush(spec);
  return out->brush != nullptr;
}

// Works on a copy, so the colour set for DC_PEN does not change the shared stock pen.
void CurrentPen(const DcRecord* dc, LOGPEN* effective) {
  const GdiObject* p = dc->st.pen;
  *effective = p->pen;
  if (p == GetStockObject(DC_PEN)) effective->lopnColor = dc->st.dc_pen;
}

void Record(DcRecord* dc, const std::string& line) {
  if (dc->recording) dc->record.push_back(line);
}

// The surface stays locked for the lifetime of this object. The pointer is null when there is no
// surface or the lock fails, so callers test get() before drawing.
LockedTarget::LockedTarget(const DcRecord* dc)
    : so_(dc->surface != nullptr ? EngLockSurface(dc->surface) : nullptr) {}
LockedTarget::~LockedTarget() {
  if (so_ != nullptr) EngUnlockSurface(so_);
}

bool PatternBlit(DcRecord* dc, const RECT& rect, const GdiObject* brush, BYTE rop3) {
  // In a rop3 the high four bits are the results where the pattern bit is 1 and the low four where
  // it is 0; if they agree, the pattern does not matter. 0xF0 (copy the pattern) needs a brush,
  // while 0x55 (invert the target) and 0x00 (black) do not.
  const bool reads_pattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
  EngineBrush eb;
  bool none = false;
  // Returning none makes a null brush a success that paints nothing, and a failed brush a failure.
  if (reads_pattern && !MakeBrush(dc, brush, &eb, &none)) return none;
  // The corners may be given in either order; they are sorted here so that the target has left <=
  // right and top <= bottom.
  RECTL target = ToSurface(dc, std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
                           std::max(rect.left, rect.right), std::max(rect.top, rect.bottom));
  if (target.left == target.right || target.top == target.bottom) return true;
  LockedTarget so(dc);
  ScopedClip clip(DrawRegion(dc));
  if (so.get() == nullptr || clip.get() == nullptr) return false;
  // The brush origin is relative to the context's origin, so a pattern moves along with the
  // context.
  POINTL org{dc->origin.x + dc->st.brush_org.x, dc->origin.y + dc->st.brush_org.y};
  // A rop4 holds one rop3 for each state of a mask. There is no mask, so both bytes get the same
  // one: 0xF0 becomes 0xF0F0.
  const ROP4 rop4 = static_cast<ROP4>(rop3) | (static_cast<ROP4>(rop3) << 8);
  return EngBitBlt(so.get(), nullptr, nullptr, clip.get(), nullptr, &target, nullptr, nullptr,
                   eb.brush, &org, rop4) != FALSE;
}

bool PaletteDisplay() { return MachineFactInt("DisplayBpp") == 8; }

// Also reports the depth that goes with the palette, so the caller can create a matching surface.
// The caller owns the result.
HPALETTE NewDisplayPalette(ULONG* bpp) {
  if (!PaletteDisplay()) {
    *bpp = 32;
    return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  }
  *bpp = 8;
  // The system palette: the twenty static colours, the rest black until an
  // application realizes its own.
  std::vector<ULONG> colors(256, 0);
  auto* stock = static_cast<GdiObject*>(GetStockObject(DEFAULT_PALETTE));
  for (size_t i = 0; i < stock->entries.size(); ++i) {
    const PALETTEENTRY& e = stock->entries[i];
    // The first ten static colours take slots 0 to 9 and the rest the top end: entry 10 goes to
    // 246 and entry 19 to 255. Slots 10 to 245 between them are the ones RealizePalette fills.
    const size_t at = i < 10 ? i : 246 + (i - 10);
    colors[at] = EngineColor(RGB(e.peRed, e.peGreen, e.peBlue));
  }
  return EngCreatePalette(PAL_INDEXED, 256, colors.data(), 0, 0, 0);
}

bool SetEscapeHandler(HDC hdc, EscapeHandler handler) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return false;
  // Replaces any earlier handler. An empty one turns escapes off, since ExtEscape then answers 0.
  dc->escape = std::move(handler);
  return true;
}

bool RecordDrawing(HDC hdc, bool on) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return false;
  dc->recording = on;
  // Starting clears the earlier lines, stopping keeps them, so a record can be read after it has
  // been switched off.
  if (on) dc->record.clear();
  return true;
}

std::vector<std::string> RecordedDrawing(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? std::vector<std::string>() : dc->record;
}

HSURF ContextSurface(HDC hdc, HPALETTE* palette) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return nullptr;
  if (palette != nullptr) *palette = dc->palette;
  // Surface and palette stay the context's or its bitmap's; the caller must not delete them.
  return dc->surface;
}

namespace test {
size_t LiveContextCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return Live().size();
}
}  // namespace test

}  // namespace platform::gdi

using platform::gdi::GdiObject;
using platform::gdi::LookupDc;
using platform::gdi::LookupObject;
using platform::gdi::Region;

HDC CreateCompatibleDC(HDC hdc) {
  // A null hdc is accepted. A given one is only checked for being live, and nothing is taken over
  // from it.
  if (hdc != nullptr && LookupDc(hdc) == nullptr) return nullptr;
  DcRecord* dc = platform::gdi::NewDc(DcRecord::Kind::kMemory);
  if (dc == nullptr) return nullptr;
  // A new memory context starts on the shared stock bitmap with one visible pixel, so real drawing
  // needs a bitmap selected first. Being stock, it is neither held nor marked as selected here.
  GdiObject* bm = platform::gdi::StockBitmap();
  dc->st.bitmap = bm;
  platform::gdi::SetTarget(dc, bm->surface, bm->palette, POINT{0, 0},
                           Region::FromRect(RECTL{0, 0, 1, 1}));
  return dc;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR /*device*/, LPCWSTR /*port*/, const void* /*devmode*/) {
  // The name is compared exactly, case included; device, port and devmode are ignored.
  if (driver == nullptr || std::u16string_view(driver) != u"DISPLAY") {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  DcRecord* dc = platform::gdi::NewDc(DcRecord::Kind::kDisplay);
  if (dc == nullptr) return nullptr;
  ULONG bpp = 32;
  // Palette and surface go into the context as soon as they are made, so one FreeDc cleans up
  // whichever of them exists when the other fails.
  dc->own_palette = platform::gdi::NewDisplayPalette(&bpp);
  const LONG w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  // The context draws on a screen-sized bitmap of its own, top row first, with the pixel format
  // that matches the palette.
  HBITMAP bits =
      EngCreateBitmap(SIZEL{w, h}, 0, bpp == 8 ? BMF_8BPP : BMF_32BPP, BMF_TOPDOWN, nullptr);
  dc->own_surface = reinterpret_cast<HSURF>(bits);
  if (dc->own_palette == nullptr || bits == nullptr) {
    platform::gdi::FreeDc(dc);
    return nullptr;
  }
  platform::gdi::SetTarget(dc, dc->own_surface, dc->own_palette, POINT{0, 0},
                           Region::FromRect(RECTL{0, 0, w, h}));
  return dc;
}

BOOL DeleteDC(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  // Window contexts go back with ReleaseDC or EndPaint.
  if (dc->kind == DcRecord::Kind::kWindow) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  platform::gdi::FreeDc(dc);
  return TRUE;
}

int SaveDC(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  if (dc->saved.size() >= platform::gdi::kMaxSavedStates) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Copies the whole state without holding its objects, so they may be deleted before the restore.
  // The number returned is the new depth, 1 for the first save.
  dc->saved.push_back(dc->st);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int saved) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  // A negative number counts back from the latest state.
  const int level = saved < 0 ? depth + saved + 1 : saved;
  // With three states saved, -1 means level 3 and -3 means level 1, while 0, 4 and -4 are refused.
  if (level < 1 || level > depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Copied out before the resize destroys the entry. The restored level is dropped with all later
  // ones: restoring level 2 of 3 leaves one saved state.
  DcRecord::State state = dc->saved[static_cast<size_t>(level - 1)];
  dc->saved.resize(static_cast<size_t>(level - 1));
  state.pen = platform::gdi::StillLive(state.pen, OBJ_PEN, BLACK_PEN);
  state.brush = platform::gdi::StillLive(state.brush, OBJ_BRUSH, WHITE_BRUSH);
  state.font = platform::gdi::StillLive(state.font, OBJ_FONT, SYSTEM_FONT);
  state.palette = platform::gdi::StillLive(state.palette, OBJ_PAL, DEFAULT_PALETTE);
  // Selecting, rather than just assigning the old state, keeps the selection counts right for the
  // objects going out and coming in.
  SelectObject(hdc, state.pen);
  SelectObject(hdc, state.brush);
  SelectObject(hdc, state.font);
  SelectPalette(hdc, reinterpret_cast<HPALETTE>(state.palette), FALSE);
  // A bitmap deleted since the save is passed over, and the context keeps the one it has.
  if (dc->kind == DcRecord::Kind::kMemory && state.bitmap != nullptr &&
      LookupObject(state.bitmap, OBJ_BITMAP) != nullptr)
    SelectObject(hdc, state.bitmap);
  // Reads back what is really selected now, since a selection may have been refused. The
  // assignment below then restores colours, modes, position and clip without disturbing the
  // counted objects.
  state.pen = dc->st.pen;
  state.brush = dc->st.brush;
  state.font = dc->st.font;
  state.palette = dc->st.palette;
  state.bitmap = dc->st.bitmap;
  dc->st = state;
  // The mapping may differ: the font is realized again at its scale.
  platform::gdi::DropContextFont(dc);
  return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object) {
  DcRecord* dc = LookupDc(hdc);
  // Type 0 accepts an object of any type; the switch then sorts out which slot it belongs to.
  GdiObject* o = LookupObject(object, 0);
  if (dc == nullptr || o == nullptr) return nullptr;
  GdiObject** slot = nullptr;
  switch (o->type) {
    case OBJ_PEN:
      slot = &dc->st.pen;
      break;
    case OBJ_BRUSH:
      slot = &dc->st.brush;
      break;
    case OBJ_FONT:
      slot = &dc->st.font;
      // The realized font belongs to the outgoing selection, so it is dropped and has to be made
      // again for the new one.
      platform::gdi::DropContextFont(dc);
      break;
    case OBJ_REGION: {
      // The region is copied into the clip, and the answer is a region kind cast to a handle. It
      // is not a previous object and must not be selected back.
      const int kind = SelectClipRgn(hdc, reinterpret_cast<HRGN>(o));
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    case OBJ_BITMAP: {
      if (dc->kind != DcRecord::Kind::kMemory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      // A bitmap is in one memory context at a time.
      if (o->selected_in != nullptr && o->selected_in != dc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      GdiObject* old = dc->st.bitmap;
      // Cleared before the new owner is set below, so selecting the same bitmap again ends with
      // this context as its owner and an unchanged count.
      if (old != nullptr && old->selected_in == dc) old->selected_in = nullptr;
      platform::gdi::Release(old);
      platform::gdi::Hold(o);
      // A stock bitmap gets no owner, which lets any number of memory contexts have it selected.
      if (!o->stock) o->selected_in = dc;
      dc->st.bitmap = o;
      // The target follows the bitmap: drawing now goes to its surface, with its whole area
      // visible and the origin at its corner. The application's clip stays in force.
      platform::gdi::SetTarget(dc, o->surface, o->palette, POINT{0, 0},
                               Region::FromRect(RECTL{0, 0, o->width, o->height}));
      return old;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  GdiObject* old = *slot;
  // Reselecting the current object releases and then holds it, so its count comes out the same.
  platform::gdi::Release(old);
  platform::gdi::Hold(o);
  *slot = o;
  return old;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return dc->st.pen;
    case OBJ_BRUSH:
      return dc->st.brush;
    case OBJ_FONT:
      return dc->st.font;
    case OBJ_PAL:
      return dc->st.palette;
    case OBJ_BITMAP:
      return dc->st.bitmap;
  }
  return nullptr;
}

HWND WindowFromDC(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? nullptr : dc->window;
}

int GetDeviceCaps(HDC hdc, int index) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  platform::gdi::SurfaceState state;
  platform::gdi::QuerySurface(dc->surface, &state);
  // Display and window contexts answer from the screen's metrics and depth, memory contexts from
  // the bitmap selected into them.
  const bool display = dc->kind != DcRecord::Kind::kMemory;
  const ULONG bpp = display ? (platform::gdi::PaletteDisplay() ? 8 : 32)
                            : platform::gdi::FormatBitsPerPixel(state.format);
  const bool palette = display && platform::gdi::PaletteDisplay();
  switch (index) {
    case HORZRES:
      return display ? GetSystemMetrics(SM_CXSCREEN) : state.size.cx;
    case VERTRES:
      return display ? GetSystemMetrics(SM_CYSCREEN) : state.size.cy;
    case BITSPIXEL:
      return static_cast<int>(bpp);
    case PLANES:
      return 1;
    case NUMCOLORS:
      // Devices of up to 8 bits report the twenty static colours, deeper ones -1.
      return bpp <= 8 ? 20 : -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB | (palette ? RC_PALETTE : 0);
    case LOGPIXELSX:
    case LOGPIXELSY:
      return platform::gdi::kDisplayDpi;
    case SIZEPALETTE:
      return palette ? 256 : 0;
  }
  return 0;
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  // The top byte is masked off, so 0x02112233 is kept as 0x112233. No stored colour can therefore
  // equal CLR_INVALID, the failure answer.
  return std::exchange(dc->st.text, color & 0xFFFFFF);
}
COLORREF GetTextColor(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? CLR_INVALID : dc->st.text;
}
COLORREF SetBkColor(HDC hdc, COLORREF color) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  return std::exchange(dc->st.bk, color & 0xFFFFFF);
}
COLORREF GetBkColor(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? CLR_INVALID : dc->st.bk;
}
int SetBkMode(HDC hdc, int mode) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  // Both modes are non-zero, so an answer of 0 can only mean failure.
  if (mode != TRANSPARENT && mode != OPAQUE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->st.bk_mode, mode);
}
int GetBkMode(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? 0 : dc->st.bk_mode;
}
int SetROP2(HDC hdc, int rop2) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  // The valid codes start at 1, which leaves 0 free as the failure answer. A refused code is not
  // recorded.
  if (rop2 < static_cast<int>(R2_BLACK) || rop2 > static_cast<int>(R2_WHITE)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  platform::gdi::Record(dc, "SetROP2 " + std::to_string(rop2));
  return std::exchange(dc->st.rop2, rop2);
}
int GetROP2(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? 0 : dc->st.rop2;
}
UINT SetTextAlign(HDC hdc, UINT align) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return GDI_ERROR;
  return std::exchange(dc->st.align, align);
}
UINT GetTextAlign(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  return dc == nullptr ? GDI_ERROR : dc->st.align;
}
int SetStretchBltMode(HDC hdc, int mode) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  if (mode < 1 || mode > 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return std::exchange(dc->st.stretch_mode, mode);
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF color) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  // Takes effect while the DC_BRUSH stock object is the selected brush; otherwise the colour is
  // just kept.
  return std::exchange(dc->st.dc_brush, color & 0xFFFFFF);
}
COLORREF SetDCPenColor(HDC hdc, COLORREF color) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  return std::exchange(dc->st.dc_pen, color & 0xFFFFFF);
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  if (old != nullptr) *old = dc->st.brush_org;
  dc->st.brush_org = POINT{x, y};
  return TRUE;
}
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::Record(dc, "MoveToEx " + std::to_string(x) + " " + std::to_string(y));
  if (old != nullptr) *old = dc->st.pos;
  // Kept as given, without conversion to device units.
  dc->st.pos = POINT{x, y};
  return TRUE;
}
BOOL GetCurrentPositionEx(HDC hdc, POINT* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr) return FALSE;
  *out = dc->st.pos;
  return TRUE;
}

namespace {
// Classifies what can actually be drawn on, visible and paint regions included, and not the
// application's clip alone.
int ClipKind(const DcRecord* dc) {
  const Region r = platform::gdi::DrawRegion(dc);
  if (r.IsEmpty()) return NULLREGION;
  return r.Rects().size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int SelectClipRgn(HDC hdc, HRGN region) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return ERROR;
  if (region == nullptr) {
    // Removes the limit altogether, which differs from selecting an empty region: that would block
    // all drawing.
    dc->st.clip.reset();
    return ClipKind(dc);
  }
  GdiObject* o = LookupObject(region, OBJ_REGION);
  if (o == nullptr) return ERROR;
  dc->st.clip = o->region;  // a copy: the region stays the caller's
  return ClipKind(dc);
}

int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return ERROR;
  // Converted with the mapping in force now, so a later change of mapping does not move the clip.
  const RECT d = platform::gdi::ToDeviceRect(dc, RECT{left, top, right, bottom});
  const Region r = Region::FromRect(RECTL{d.left, d.top, d.right, d.bottom});
  if (dc->st.clip) {
    dc->st.clip = dc->st.clip->Intersect(r);
  } else {
    // Without a clip region the whole context is in it.
    dc->st.clip = r;
  }
  return ClipKind(dc);
}

int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return ERROR;
  // There must be something to subtract from, so an unset clip starts as the bounds of the visible
  // region, moved to be relative to the origin: {100,50,300,250} with the origin at (100,50)
  // becomes {0,0,200,200}. Where the bounds are wider than the visible region nothing is gained,
  // as DrawRegion intersects with it again.
  if (!dc->st.clip) {
    const RECTL v = dc->visible.Bounds();
    dc->st.clip = Region::FromRect(RECTL{v.left - dc->origin.x, v.top - dc->origin.y,
                                         v.right - dc->origin.x, v.bottom - dc->origin.y});
  }
  const RECT d = platform::gdi::ToDeviceRect(dc, RECT{left, top, right, bottom});
  dc->st.clip = platform::gdi::SubtractRegion(
      *dc->st.clip, Region::FromRect(RECTL{d.left, d.top, d.right, d.bottom}));
  return ClipKind(dc);
}

int GetClipBox(HDC hdc, RECT* out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr || out == nullptr) return ERROR;
  // The bounds are in surface coordinates, so the origin is taken off before they are turned into
  // logical units.
  const RECTL b = platform::gdi::DrawRegion(dc).Bounds();
  const int kind = ClipKind(dc);
  *out = kind == NULLREGION ? RECT{0, 0, 0, 0}
                            : platform::gdi::ToLogicalRect(
                                  dc, RECT{b.left - dc->origin.x, b.top - dc->origin.y,
                                           b.right - dc->origin.x, b.bottom - dc->origin.y});
  return kind;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE palette, BOOL /*background*/) {
  DcRecord* dc = LookupDc(hdc);
  GdiObject* o = LookupObject(palette, OBJ_PAL);
  if (dc == nullptr || o == nullptr) return nullptr;
  GdiObject* old = dc->st.palette;
  platform::gdi::Release(old);
  platform::gdi::Hold(o);
  dc->st.palette = o;
  // The new palette does not count for GetNearestColor until RealizePalette is called.
  dc->realized = false;
  return reinterpret_cast<HPALETTE>(old);
}

UINT RealizePalette(HDC hdc) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return GDI_ERROR;
  dc->realized = true;
  // Only a palette display maps logical entries onto its system palette.
  if (!platform::gdi::PaletteDisplay() || dc->kind == DcRecord::Kind::kMemory) return 0;
  std::vector<ULONG> colors = dc->palette_info.colors;
  // Without a full 256-entry table the slots written below would not exist.
  if (colors.size() != 256) return 0;
  // Entries 10-245 are the application's; the static colours stay.
  UINT mapped = 0;
  for (const PALETTEENTRY& e : dc->st.palette->entries) {
    // There are 236 slots from 10 to 245; further entries are ignored. The third entry, for
    // example, lands in slot 12, and the answer is the number of entries placed.
    if (mapped >= 236) break;
    colors[10 + mapped++] = platform::gdi::EngineColor(RGB(e.peRed, e.peGreen, e.peBlue));
  }
  dc->palette_info.colors = colors;
  return mapped;
}

COLORREF GetNearestColor(HDC hdc, COLORREF color) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  // Elsewhere the colour is turned into a pixel of the target and back, which gives what that
  // format can really hold.
  if (!platform::gdi::PaletteDisplay() || dc->kind == DcRecord::Kind::kMemory)
    return platform::gdi::ColorOf(dc, platform::gdi::PixelOf(dc, color));
  // On a palette display: the nearest colour of the realized palette, or of
  // the static colours when none is realized.
  std::vector<ULONG> colors;
  if (dc->realized) {
    for (const PALETTEENTRY& e : dc->st.palette->entries)
      colors.push_back(platform::gdi::EngineColor(RGB(e.peRed, e.peGreen, e.peBlue)));
  }
  // Added in both cases, so the list has candidates even when no palette is realized.
  for (const PALETTEENTRY& e : static_cast<GdiObject*>(GetStockObject(DEFAULT_PALETTE))->entries)
    colors.push_back(platform::gdi::EngineColor(RGB(e.peRed, e.peGreen, e.peBlue)));
  return platform::gdi::ColorRef(
      colors[platform::gdi::NearestColorIndex(colors, platform::gdi::EngineColor(color))]);
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  const POINT d = platform::gdi::ToDevice(dc, x, y);
  const LONG sx = d.x + dc->origin.x, sy = d.y + dc->origin.y;
  // A point outside the drawable area is refused before the surface is locked, with the same
  // answer as a failed read.
  if (!platform::gdi::DrawRegion(dc).Contains(sx, sy)) return CLR_INVALID;
  platform::gdi::LockedTarget so(dc);
  ULONG value = 0;
  if (so.get() == nullptr || !platform::gdi::ReadPixel(so.get(), sx, sy, &value))
    return CLR_INVALID;
  return platform::gdi::ColorOf(dc, value);
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return CLR_INVALID;
  platform::gdi::Record(dc, "SetPixel " + std::to_string(x) + " " + std::to_string(y));
  const POINT d = platform::gdi::ToDevice(dc, x, y);
  // A pixel is drawn as a one-by-one rectangle filled with a solid brush, so it obeys the clip
  // like other drawing. The rop 0xF0F0 used below copies the brush.
  const RECT r{d.x, d.y, d.x + 1, d.y + 1};
  platform::gdi::EngineBrush eb;
  if (!platform::gdi::SolidBrush(dc, color, &eb)) return CLR_INVALID;
  platform::gdi::LockedTarget so(dc);
  platform::gdi::ScopedClip clip(platform::gdi::DrawRegion(dc));
  RECTL target = platform::gdi::ToSurface(dc, r.left, r.top, r.right, r.bottom);
  if (so.get() == nullptr || clip.get() == nullptr ||
      !EngBitBlt(so.get(), nullptr, nullptr, clip.get(), nullptr, &target, nullptr, nullptr,
                 eb.brush, nullptr, 0xF0F0))
    return CLR_INVALID;
  // Worked out from the requested colour, not read back from the surface.
  return GetNearestColor(hdc, color);
}

int ExtEscape(HDC hdc, int escape, int in_size, LPCSTR in, int out_size, LPSTR out) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  // A null buffer is accepted only with size 0, so the copies below do not read or write through
  // null.
  if (in_size < 0 || out_size < 0 || (in_size > 0 && in == nullptr) ||
      (out_size > 0 && out == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  platform::gdi::Record(dc, "ExtEscape " + std::to_string(escape));
  if (!dc->escape) return 0;
  // Built from the given length, so zero bytes inside the input reach the handler.
  std::string input(in != nullptr ? in : "", static_cast<size_t>(in_size));
  std::string output(static_cast<size_t>(out_size), '\0');
  // The handler receives a zero-filled string of out_size bytes and may resize it. If it makes the
  // string shorter, the rest of the caller's buffer is left as it was.
  const int result = dc->escape(escape, input, &output);
  // The handler's answer never runs past the caller's buffer.
  if (out_size > 0) std::copy_n(output.begin(), std::min(output.size(), size_t(out_size)), out);
  return result;
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  // The product of two 32-bit values fits in 64 bits, so only the final quotient can be out of
  // range.
  const int64_t product = static_cast<int64_t>(a) * b;
  // Rounded half away from zero.
  int64_t q = product / c;
  const int64_t r = product % c;
  // The remainder is doubled to compare it with half the divisor: 7*1/2 has quotient 3 and
  // remainder 1, and rounds to 4. The direction comes from the signs of the operands because the
  // quotient may be 0: -1*1/2 rounds to -1.
  if (2 * std::llabs(r) >= std::llabs(static_cast<int64_t>(c)))
    q += ((product < 0) != (c < 0)) ? -1 : 1;
  // An overflow answers -1, as a zero divisor does, and -1 is also a possible result, so callers
  // cannot tell these apart.
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int>(q);
}
