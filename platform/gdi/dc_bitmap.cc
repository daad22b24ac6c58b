// Bitmaps of the application side: device-dependent bitmaps, DIB sections,
// and DIBs drawn onto a context or read back, each an engine bitmap (over
// the caller's or the section's bits where the layout allows) and one
// engine blit.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_set>

#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_record.h"
#include "platform/gdi/dib_check.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

// What a caller's BITMAPINFO may hold at most: header, masks, 256 entries.
constexpr uint64_t kInfoBytes = sizeof(BITMAPINFOHEADER) + 12 + 256 * 4;

// Maps a bit depth to the engine's format constant. Any depth without a case, 32 among them, falls
// to BMF_32BPP, so the depth must have been checked before it gets here.
ULONG FormatOf(ULONG bpp) {
  switch (bpp) {
    case 1:
      return BMF_1BPP;
    case 4:
      return BMF_4BPP;
    case 8:
      return BMF_8BPP;
    case 16:
      return BMF_16BPP;
    case 24:
      return BMF_24BPP;
    default:
      return BMF_32BPP;
  }
}

// The engine palette of a DIB's values: its table (or, with DIB_PAL_COLORS,
// the context's palette entries it names), its masks, or plain BGR.
HPALETTE DibPalette(const DibLayout& d, const DcRecord* dc) {
  // Up to 8 bits a pixel holds a table index, so the palette is a list of 0xRRGGBB values: red
  // 0x12, green 0x34, blue 0x56 becomes 0x123456. Deeper formats carry the colour itself and need
  // only masks or a byte order.
  if (d.bpp <= 8) {
    std::vector<ULONG> colors;
    for (const RGBQUAD& q : d.colors)
      colors.push_back((ULONG{q.rgbRed} << 16) | (ULONG{q.rgbGreen} << 8) | q.rgbBlue);
    if (!d.indices.empty()) {
      // The conditional yields a temporary vector (a copy when there is a context), and binding it
      // to the reference keeps it alive to the end of the block.
      const auto& entries = dc != nullptr ? dc->st.palette->entries : std::vector<PALETTEENTRY>{};
      for (WORD i : d.indices) {
        // An index past the end of the context's palette becomes black instead of reading out of
        // range. Without a context the list is empty, so that happens to each index.
        const PALETTEENTRY e = i < entries.size() ? entries[i] : PALETTEENTRY{0, 0, 0, 0};
        colors.push_back(EngineColor(RGB(e.peRed, e.peGreen, e.peBlue)));
      }
    }
    // A DIB with no table still gets one black entry, so the palette is never created with a count
    // of zero.
    if (colors.empty()) colors.push_back(0);
    return EngCreatePalette(PAL_INDEXED, static_cast<ULONG>(colors.size()), colors.data(), 0, 0, 0);
  }
  if (d.bitfields)
    return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, d.masks[0], d.masks[1], d.masks[2]);
  // Without masks a 16-bit pixel is 5-5-5: red in bits 10 to 14, green in 5 to 9, blue in 0 to 4,
  // the top bit unused. White is 0x7FFF.
  if (d.bpp == 16) return EngCreatePalette(PAL_BITFIELDS, 0, nullptr, 0x7C00, 0x03E0, 0x001F);
  return EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
}

// An engine bitmap over DIB rows (not copied; the caller keeps them alive)
// and its palette, deleted together.
struct DibSurface {
  // Both handles stay null until Make sets them, which lets the destructor clean up after a Make
  // that stopped halfway. The struct owns them, so pass it by reference: a copy would delete them
  // a second time.
  HSURF surface = nullptr;
  HPALETTE palette = nullptr;
  ~DibSurface() {
    if (surface != nullptr) EngDeleteSurface(surface);
    if (palette != nullptr) EngDeletePalette(palette);
  }
  // Wraps the rows in place. The row count is separate from the DIB's height because a caller may
  // hold only a band of it. The const_cast serves both directions: drawing only reads the bits,
  // while GetDIBits uses the same struct as a target and has the engine write into them. Call it
  // once per object, since a second call would overwrite handles still owned.
  bool Make(const DibLayout& d, LONG rows, const void* bits, const DcRecord* dc) {
    palette = DibPalette(d, dc);
    // A row count below 1 fails after the palette exists; the destructor still frees it.
    if (palette == nullptr || rows < 1) return false;
    HBITMAP b = EngCreateBitmap(SIZEL{d.width, rows}, static_cast<LONG>(d.stride), FormatOf(d.bpp),
                                d.top_down ? BMF_TOPDOWN : 0, const_cast<void*>(bits));
    surface = reinterpret_cast<HSURF>(b);
    return surface != nullptr;
  }
};

// Blits a DIB surface onto a context: source rectangle in the DIB's
// top-down rows.
bool DrawDib(DcRecord* dc, const DibSurface& dib, const RECTL& dest, const RECTL& src, BYTE rop3,
             bool stretch) {
  PaletteInfo from;
  if (!QueryPalette(dib.palette, &from)) return false;
  // Translates from the DIB's palette to the context's. The pointer carries DeleteXlate as its
  // deleter, so the translation is released however the function ends.
  std::unique_ptr<XLATEOBJ, bool (*)(XLATEOBJ*)> xlate(CreateXlateFromInfo(from, dc->palette_info),
                                                       DeleteXlate);
  SURFOBJ* so_src = EngLockSurface(dib.surface);
  LockedTarget so(dc);
  ScopedClip clip(DrawRegion(dc));
  EngineBrush eb;
  bool none = false;
  // The high half of the rop byte holds the results for a pattern bit of 1, the low half those for
  // 0. If they match, the pattern has no effect: 0xCC has C and C and needs no brush, 0x5A has 5
  // and A and does.
  const bool pattern = ((rop3 >> 4) & 0x0F) != (rop3 & 0x0F);
  // Failures are gathered in one flag instead of returned early, so that control reaches the
  // unlock of the source below. The brush is built last, and only for a rop that reads it.
  bool ok = so_src != nullptr && so.get() != nullptr && clip.get() != nullptr && xlate &&
            (!pattern || MakeBrush(dc, dc->st.brush, &eb, &none) || none);
  // A ROP4 holds one rop for the mask's set bits and one for its clear bits. No mask is passed, so
  // both are the same: 0xCC becomes 0xCCCC.
  const ROP4 rop4 = static_cast<ROP4>(rop3) | (static_cast<ROP4>(rop3) << 8);
  if (ok) {
    RECTL d = dest, s = src;
    POINTL at{src.left, src.top};
    // The stretching call takes a whole source rectangle and the context's stretch mode. The plain
    // blit takes just the source's top-left corner and gets its size from the destination.
    ok = stretch ? EngStretchBltROP(so.get(), so_src, nullptr, clip.get(), xlate.get(), nullptr,
                                    nullptr, &d, &s, nullptr,
                                    static_cast<ULONG>(dc->st.stretch_mode), eb.brush, rop4)
                 : EngBitBlt(so.get(), so_src, nullptr, clip.get(), xlate.get(), &d, &at, nullptr,
                             eb.brush, nullptr, rop4);
  }
  if (so_src != nullptr) EngUnlockSurface(so_src);
  return ok;
}

// The palette colours of a new device-dependent bitmap.
std::vector<ULONG> DefaultColors(ULONG bpp) {
  // Black is index 0 and white index 1. Depths of 4 and 8 get a grey ramp of 16 or 256 entries,
  // and the deeper ones an empty list because their pixels need no table.
  if (bpp == 1) return {0x000000, 0xFFFFFF};
  if (bpp == 4 || bpp == 8) return GreyRamp(1u << bpp);
  return {};
}

}  // namespace

// A new bitmap with a DIB's format and colours over bits of its own.
GdiObject* NewDibObject(const DibLayout& d, const DcRecord* dc) {
  GdiObject* o = NewObject(OBJ_BITMAP);
  if (o == nullptr) return nullptr;
  o->dib = true;
  o->bpp = d.bpp;
  o->width = d.width;
  o->height = d.height;
  try {
    // The bits must have their final size before the engine bitmap is made, because that bitmap
    // points into this vector. Resizing it later would leave the surface on freed memory.
    o->bits.assign(d.image_bytes, 0);
  } catch (const std::bad_alloc&) {
    DeleteObject(o);
    // Set after DeleteObject, so that nothing the deletion does can replace this error code.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  o->palette = DibPalette(d, dc);
  HBITMAP b = EngCreateBitmap(SIZEL{d.width, d.height}, static_cast<LONG>(d.stride),
                              FormatOf(d.bpp), d.top_down ? BMF_TOPDOWN : 0, o->bits.data());
  o->surface = reinterpret_cast<HSURF>(b);
  // A missing surface and a missing palette are handled together: the half-built object is deleted
  // as a whole and the caller sees only null.
  if (o->surface == nullptr || o->palette == nullptr) {
    DeleteObject(o);
    return nullptr;
  }
  BITMAPINFOHEADER& h = o->dib_header;
  h.biSize = sizeof h;
  h.biWidth = d.width;
  // In a DIB header a negative height means top-down rows. Ten rows stored top-down are recorded
  // as -10 here, while the object's own height stays 10.
  h.biHeight = d.top_down ? -d.height : d.height;
  h.biPlanes = 1;
  h.biBitCount = static_cast<WORD>(d.bpp);
  h.biCompression = d.bitfields ? BI_BITFIELDS : BI_RGB;
  h.biSizeImage = static_cast<DWORD>(d.image_bytes);
  // Counts table entries in whichever form they came, as colours or as palette indices.
  h.biClrUsed = static_cast<DWORD>(d.colors.size() + d.indices.size());
  std::copy(d.masks, d.masks + 3, o->masks);
  return o;
}

namespace {

constexpr uint32_t kIconMagic = 0x4E4F4349;  // "ICON"

// What an HICON points to. The layout's offsets are positions within the stored payload, so the
// two must stay together.
struct IconRecord {
  uint32_t magic = kIconMagic;
  IconLayout layout;
  std::vector<uint8_t> bytes;  // the checked payload
  // A shared icon survives DestroyIcon, which reports success but leaves the record in the table.
  bool shared = false;
};

// The records whose handles are currently valid. The mutex guards the set, not the contents of the
// records.
struct IconTable {
  std::mutex lock;
  std::unordered_set<IconRecord*> live;
};

// The table is allocated once and deliberately not deleted, so it is still there for code that
// runs while other statics are being destroyed at exit.
IconTable& Icons() {
  static IconTable* table = new IconTable;
  return *table;
}

// Turns a handle into its record. The cast reads nothing; membership in the set is tested before
// anything touches the memory, so a stale or invented handle ends in an error code. The lock is
// released on return, so the icon must not be destroyed while the caller still uses the record.
IconRecord* LookupIcon(HICON icon) {
  auto* r = reinterpret_cast<IconRecord*>(icon);
  IconTable& t = Icons();
  std::lock_guard<std::mutex> hold(t.lock);
  if (r == nullptr || t.live.count(r) == 0) {
    SetLastError(ERROR_INVALID_CURSOR_HANDLE);
    return nullptr;
  }
  return r;
}

}  // namespace

// Parses before it allocates, so a bad payload leaves nothing behind but the error and the reason
// in why. On success the caller may free its data, because the record has a copy.
HICON IconFromPackedDib(const void* data, size_t size, std::string* why, bool shared) {
  IconLayout layout;
  if (!ParsePackedIcon(data, size, &layout, why)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* r = new (std::nothrow) IconRecord;
  if (r == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  r->layout = std::move(layout);
  r->shared = shared;
  const auto* p = static_cast<const uint8_t*>(data);
  // The copy starts at the same first byte that the parser saw, which keeps the image and mask
  // offsets in the layout correct.
  r->bytes.assign(p, p + size);
  IconTable& t = Icons();
  std::lock_guard<std::mutex> hold(t.lock);
  // Inserted last: from here on another thread can look the handle up, so the record has to be
  // complete.
  t.live.insert(r);
  return reinterpret_cast<HICON>(r);
}

namespace test {
// Counts shared icons too, and those stay in the set after DestroyIcon.
size_t LiveIconCount() {
  IconTable& t = Icons();
  std::lock_guard<std::mutex> hold(t.lock);
  return t.live.size();
}
}  // namespace test

// Makes an independent bitmap out of a packed DIB. It relies on ParsePackedDib for an offset and
// image size that lie within the data, since the copy below checks neither.
HBITMAP BitmapFromPackedDib(const void* data, size_t size, std::string* why) {
  DibLayout d;
  uint64_t offset = 0;
  if (!ParsePackedDib(data, size, &d, &offset, why)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* o = NewDibObject(d, nullptr);
  if (o == nullptr) return nullptr;
  // One straight copy is enough because the new object has the DIB's own stride, row order and
  // format.
  std::memcpy(o->bits.data(), static_cast<const uint8_t*>(data) + offset, d.image_bytes);
  return reinterpret_cast<HBITMAP>(o);
}

}  // namespace platform::gdi

using platform::gdi::DibLayout;
using platform::gdi::GdiObject;
using platform::gdi::IconLayout;
using platform::gdi::LookupDc;
using platform::gdi::LookupObject;

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bpp, const void* bits) {
  // The size is computed in 64 bits: a 65536 by 65536 bitmap has 2^32 pixels, which would wrap to
  // 0 in 32 bits and slip under the limit.
  if (width < 1 || height < 1 || planes != 1 ||
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bpp / 8 >
          platform::gdi::kMaxDibBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiObject* o = platform::gdi::NewBitmap(width, height, bpp, platform::gdi::DefaultColors(bpp));
  // With no initial bits the new bitmap is returned as it is. The same line passes a failed
  // creation on as a null handle.
  if (o == nullptr || bits == nullptr) return reinterpret_cast<HBITMAP>(o);
  // The caller's rows are padded to 16 bits; the engine's to 32.
  SURFOBJ* so = EngLockSurface(o->surface);
  if (so == nullptr) {
    DeleteObject(o);
    return nullptr;
  }
  // The step between the caller's rows and the bytes worth copying differ. At 1 bit and 17 pixels
  // the step is (17 + 15) / 16 * 2 = 4 bytes, but (17 + 7) / 8 = 3 bytes hold pixels.
  const size_t row = (static_cast<size_t>(width) * bpp + 15) / 16 * 2;
  const size_t packed = (static_cast<size_t>(width) * bpp + 7) / 8;
  for (int y = 0; y < height; ++y) {
    // The engine's row step is signed, since a surface may store its rows upwards. The row number
    // is therefore widened to a signed type before the multiplication.
    std::memcpy(static_cast<uint8_t*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta,
                static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * row, packed);
  }
  EngUnlockSurface(so);
  return reinterpret_cast<HBITMAP>(o);
}

HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return nullptr;
  // An empty or negative size does not fail; it gives a 1 by 1 monochrome bitmap.
  if (width <= 0 || height <= 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  // The default for a context that neither matches the memory case nor sits on a palette display:
  // 32 bits and no colour table.
  ULONG bpp = 32;
  std::vector<ULONG> colors;
  if (dc->kind == DcRecord::Kind::kMemory && dc->st.bitmap != nullptr) {
    // A memory context makes bitmaps like the one it holds (at first, a
    // monochrome one).
    bpp = dc->st.bitmap->bpp;
    colors = dc->palette_info.colors;
  } else if (platform::gdi::PaletteDisplay()) {
    bpp = 8;
    colors = dc->palette_info.colors;
  }
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bpp / 8 >
      platform::gdi::kMaxDibBytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return reinterpret_cast<HBITMAP>(platform::gdi::NewBitmap(width, height, bpp, colors));
}

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD /*offset*/) {
  // The context is optional and matters only for colours given as palette indices. A null handle
  // is accepted, but a handle that does not resolve is an error.
  DcRecord* dc = hdc != nullptr ? LookupDc(hdc) : nullptr;
  if (hdc != nullptr && dc == nullptr) return nullptr;
  DibLayout d;
  std::string why;
  // Sections over file mappings are not made by the stand-in.
  if (section != nullptr ||
      !platform::gdi::CheckDibHeader(info, platform::gdi::kInfoBytes, usage, &d, &why)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (bits != nullptr) *bits = nullptr;
    return nullptr;
  }
  GdiObject* o = platform::gdi::NewDibObject(d, dc);
  // The caller gets the address of the object's own pixels, the same memory the engine draws into.
  // It is valid only as long as the bitmap exists.
  if (bits != nullptr) *bits = o != nullptr ? o->bits.data() : nullptr;
  return reinterpret_cast<HBITMAP>(o);
}

// The header supplies only the size, and the context decides the bitmap's format. The format of
// the initial bits comes from info, and the drawing call converts between the two.
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                       const BITMAPINFO* info, UINT usage) {
  if (header == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const LONG height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  HBITMAP bm = CreateCompatibleBitmap(hdc, header->biWidth, height);
  // Without CBM_INIT the bits and info are not looked at.
  if (bm == nullptr || !(init & CBM_INIT)) return bm;
  // The bits are drawn through a temporary memory context holding the new bitmap, which reuses the
  // checks and colour translation of SetDIBitsToDevice.
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = mem != nullptr ? SelectObject(mem, bm) : nullptr;
  const int lines = old != nullptr
                        ? SetDIBitsToDevice(mem, 0, 0, static_cast<DWORD>(header->biWidth),
                                            static_cast<DWORD>(height), 0, 0, 0,
                                            static_cast<UINT>(height), bits, info, usage)
                        : 0;
  // The previous bitmap goes back in before the context is deleted, so that the new one is no
  // longer selected anywhere when it is returned or deleted.
  if (old != nullptr) SelectObject(mem, old);
  if (mem != nullptr) DeleteDC(mem);
  // Zero lines stands for a failure at any step above. The caller gets either a filled bitmap or
  // null, not an empty one.
  if (lines == 0) {
    DeleteObject(bm);
    return nullptr;
  }
  return bm;
}

int SetDIBitsToDevice(HDC hdc, int x, int y, DWORD width, DWORD height, int src_x, int src_y,
                      UINT start_scan, UINT scan_lines, const void* bits, const BITMAPINFO* info,
                      UINT usage) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  DibLayout d;
  std::string why;
  // Width and height must fit in a signed LONG for the rectangle arithmetic below. The first scan
  // must lie inside the DIB, or the subtraction that limits the line count would wrap.
  if (!platform::gdi::CheckDibHeader(info, platform::gdi::kInfoBytes, usage, &d, &why) ||
      bits == nullptr || width > INT32_MAX || height > INT32_MAX ||
      start_scan >= static_cast<UINT>(d.height) || scan_lines == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The bits hold scan lines start_scan.. of the DIB (counted from its first
  // row in memory), at most to its last; a header that names its image size
  // must cover them.
  const UINT lines = std::min<UINT>(scan_lines, static_cast<UINT>(d.height) - start_scan);
  // An image size of 0 means the header does not state one, so there is nothing to compare.
  if (info->bmiHeader.biSizeImage != 0 &&
      info->bmiHeader.biSizeImage < d.stride * static_cast<uint64_t>(lines)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  platform::gdi::Record(dc, "SetDIBitsToDevice " + std::to_string(x) + " " + std::to_string(y) +
                                " " + std::to_string(width) + " " + std::to_string(height));
  platform::gdi::DibSurface band;
  if (!band.Make(d, static_cast<LONG>(lines), bits, dc)) return 0;
  // Source rows in the band, top-down: a bottom-up DIB counts src_y from
  // its bottom row.
  LONG top;
  if (d.top_down) {
    // The band starts at scan start_scan, so with a start of 3, source row 5 is row 2 of the band.
    top = src_y - static_cast<LONG>(start_scan);
  } else {
    // Take a height of 100, a start of 20 and 30 lines: the band's top is row 100 - 20 - 30 = 50
    // of the whole image. A request for src_y 20 and height 30 also begins at row 50, which makes
    // it row 0 of the band.
    const LONG band_top = d.height - static_cast<LONG>(start_scan) - static_cast<LONG>(lines);
    top = (d.height - src_y - static_cast<LONG>(height)) - band_top;
  }
  // Only the destination point is logical: the bits land pixel for pixel.
  const POINT at = platform::gdi::ToDevice(dc, x, y);
  const RECTL dest = platform::gdi::ToSurface(dc, at.x, at.y, at.x + static_cast<LONG>(width),
                                              at.y + static_cast<LONG>(height));
  const RECTL src{src_x, top, src_x + static_cast<LONG>(width), top + static_cast<LONG>(height)};
  // 0xCC copies the source. The result is the number of scan lines used from the buffer, which can
  // differ from the height drawn.
  return platform::gdi::DrawDib(dc, band, dest, src, 0xCC, false) ? static_cast<int>(lines) : 0;
}

int StretchDIBits(HDC hdc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                  int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return 0;
  DibLayout d;
  std::string why;
  // The whole image is used here, not a band, so a stated image size has to cover all of its rows.
  if (!platform::gdi::CheckDibHeader(info, platform::gdi::kInfoBytes, usage, &d, &why) ||
      bits == nullptr ||
      (info->bmiHeader.biSizeImage != 0 && info->bmiHeader.biSizeImage < d.image_bytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  platform::gdi::Record(dc, "StretchDIBits " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(width) + " " + std::to_string(height));
  platform::gdi::DibSurface dib;
  if (!dib.Make(d, d.height, bits, dc)) return 0;
  // A bottom-up DIB counts src_y from its bottom row: with height 100, src_y 10 and src_height 20
  // the top row is 70. A negative src_height puts the rectangle's top below its bottom, which
  // makes its sides reversed.
  const LONG top = d.top_down ? src_y : d.height - src_y - src_height;
  const POINT d0 = platform::gdi::ToDevice(dc, x, y);
  const POINT d1 = platform::gdi::ToDevice(dc, x + width, y + height);
  const RECTL dest = platform::gdi::ToSurface(dc, d0.x, d0.y, d1.x, d1.y);
  const RECTL src{src_x, top, src_x + src_width, top + src_height};
  // The rop byte sits in bits 16 to 23, so SRCCOPY, 0x00CC0020, gives 0xCC. The result counts
  // source rows, without the sign that marks mirroring.
  return platform::gdi::DrawDib(dc, dib, dest, src, static_cast<BYTE>(rop >> 16), true)
             ? std::abs(src_height)
             : 0;
}

int GetDIBits(HDC hdc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info,
              UINT usage) {
  DcRecord* dc = LookupDc(hdc);
  GdiObject* o = LookupObject(bitmap, OBJ_BITMAP);
  if (dc == nullptr || o == nullptr) return 0;
  // Colour tables are written as RGB values only, so a request for palette indices is refused.
  if (info == nullptr || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      usage != DIB_RGB_COLORS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biBitCount == 0) {
    // Only the bitmap's description is asked for.
    h.biWidth = o->width;
    h.biHeight = o->height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(o->bpp);
    h.biCompression = BI_RGB;
    // Rows are padded to 32 bits: 5 pixels at 24 bits are 120 bits, and (120 + 31) / 32 * 4 = 16
    // bytes a row.
    h.biSizeImage = static_cast<DWORD>((static_cast<uint64_t>(o->width) * o->bpp + 31) / 32 * 4 *
                                       static_cast<uint64_t>(o->height));
    return 1;
  }
  // The caller's header names the format; its table is written from the
  // bitmap's colours (same depth) or a grey ramp.
  BITMAPINFOHEADER want = h;
  // A count of 0 means a full table, which matches the 2^depth entries written below.
  want.biClrUsed = 0;
  want.biCompression = BI_RGB;
  if (want.biBitCount <= 8) {
    std::vector<ULONG> colors;
    platform::gdi::PaletteInfo own;
    if (want.biBitCount == o->bpp && platform::gdi::QueryPalette(o->palette, &own))
      colors = own.colors;
    if (colors.empty()) colors = platform::gdi::DefaultColors(want.biBitCount);
    // Pads with black or cuts so that exactly 2^depth entries are written. The caller's structure
    // must have room for them after the header: 1024 bytes at 8 bits.
    colors.resize(1u << want.biBitCount, 0);
    for (size_t i = 0; i < colors.size(); ++i) {
      info->bmiColors[i] = RGBQUAD{static_cast<BYTE>(colors[i]), static_cast<BYTE>(colors[i] >> 8),
                                   static_cast<BYTE>(colors[i] >> 16), 0};
    }
  }
  // Written back before the check, because CheckDibHeader reads the header from the caller's
  // structure.
  h = want;
  DibLayout d;
  std::string why;
  if (!platform::gdi::CheckDibHeader(info, platform::gdi::kInfoBytes, DIB_RGB_COLORS, &d, &why) ||
      d.width != o->width || d.height != o->height) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  h.biSizeImage = static_cast<DWORD>(d.image_bytes);
  // A call without a buffer is answered with the header and colour table filled in, and the full
  // row count as the result.
  if (bits == nullptr) return static_cast<int>(d.height);
  if (start >= static_cast<UINT>(d.height) || lines == 0) return 0;
  const UINT count = std::min<UINT>(lines, static_cast<UINT>(d.height) - start);
  // The surface lies directly over the caller's buffer, so the copy below needs no second pass.
  // The buffer must hold count rows of the DIB's stride.
  platform::gdi::DibSurface out;
  if (!out.Make(d, static_cast<LONG>(count), bits, dc)) return 0;
  platform::gdi::PaletteInfo from, to;
  platform::gdi::QueryPalette(o->palette, &from);
  platform::gdi::QueryPalette(out.palette, &to);
  std::unique_ptr<XLATEOBJ, bool (*)(XLATEOBJ*)> xlate(platform::gdi::CreateXlateFromInfo(from, to),
                                                       platform::gdi::DeleteXlate);
  SURFOBJ* dst = EngLockSurface(out.surface);
  SURFOBJ* src = EngLockSurface(o->surface);
  // Scan line `start` is the DIB's first row in memory: the bitmap's bottom
  // row for a bottom-up DIB.
  const LONG src_top =
      d.top_down ? static_cast<LONG>(start) : d.height - static_cast<LONG>(start + count);
  // For a bottom-up DIB of height 100, start 0 and 10 lines give a source top of 90: bitmap rows
  // 90 to 99 land in the buffer.
  RECTL all{0, 0, d.width, static_cast<LONG>(count)};
  POINTL at{0, src_top};
  const bool ok = dst != nullptr && src != nullptr && xlate &&
                  EngCopyBits(dst, src, nullptr, xlate.get(), &all, &at);
  // Both surfaces are unlocked before out goes out of scope and deletes the one over the caller's
  // buffer.
  if (src != nullptr) EngUnlockSurface(src);
  if (dst != nullptr) EngUnlockSurface(dst);
  return ok ? static_cast<int>(count) : 0;
}

BOOL DestroyIcon(HICON icon) {
  platform::gdi::IconRecord* r = platform::gdi::LookupIcon(icon);
  if (r == nullptr) return FALSE;
  if (r->shared) return TRUE;
  {
    // LookupIcon has already released the mutex, which is not recursive, so it can be taken again
    // here. Once the record is out of the set no lookup can return it, and it is deleted after the
    // lock is dropped.
    platform::gdi::IconTable& t = platform::gdi::Icons();
    std::lock_guard<std::mutex> hold(t.lock);
    t.live.erase(r);
  }
  delete r;
  return TRUE;
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT /*step*/,
                HBRUSH /*flicker*/, UINT flags) {
  DcRecord* dc = LookupDc(hdc);
  if (dc == nullptr) return FALSE;
  platform::gdi::IconRecord* r = platform::gdi::LookupIcon(icon);
  if (r == nullptr) return FALSE;
  const IconLayout& icon_layout = r->layout;
  // Only a size of zero is replaced: by 32 with DI_DEFAULTSIZE, otherwise by the icon's own size.
  // Width and height are decided separately.
  if (width == 0) width = (flags & DI_DEFAULTSIZE) ? 32 : icon_layout.image.width;
  if (height == 0) height = (flags & DI_DEFAULTSIZE) ? 32 : icon_layout.image.height;
  // Flags that name neither part mean both.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  platform::gdi::Record(dc, "DrawIconEx " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(width) + " " + std::to_string(height) +
                                " flags=" + std::to_string(flags));
  const POINT d0 = platform::gdi::ToDevice(dc, x, y);
  const POINT d1 = platform::gdi::ToDevice(dc, x + width, y + height);
  const RECTL dest = platform::gdi::ToSurface(dc, d0.x, d0.y, d1.x, d1.y);
  bool ok = true;
  // The mask's 0 bits clear the target, its 1 bits keep it; the image then
  // inverts where its bits are set.
  const struct {
    UINT flag;
    const DibLayout* layout;
    uint64_t offset;
    BYTE rop3;
  } kParts[2] = {{DI_MASK, &icon_layout.mask, icon_layout.mask_offset, 0x88},
                 {DI_IMAGE, &icon_layout.image, icon_layout.image_offset, 0x66}};
  // The mask has to come first. Where its bit is 0 the target becomes 0, and the image's XOR then
  // leaves exactly the image colour; XOR over an uncleared target would mix the two.
  for (const auto& part : kParts) {
    if ((flags & part.flag) == 0) continue;
    // Drawn alone, each part is copied.
    const BYTE rop3 = (flags & DI_NORMAL) == DI_NORMAL ? part.rop3 : 0xCC;
    platform::gdi::DibSurface dib;
    const DibLayout& l = *part.layout;
    // The part's rows are read in place from the record's payload. No context is passed, because
    // icon colours do not refer to its palette.
    if (!dib.Make(l, l.height, r->bytes.data() + part.offset, nullptr)) return FALSE;
    const RECTL src{0, 0, l.width, l.height};
    // The draw stands before ok in the expression, so a failed mask does not keep the image from
    // being drawn.
    ok = platform::gdi::DrawDib(dc, dib, dest, src, rop3, true) && ok;
  }
  return ok ? TRUE : FALSE;
}

// Zero sizes together with DI_DEFAULTSIZE make DrawIconEx choose 32 by 32 logical units, whatever
// size the image has.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE);
}
