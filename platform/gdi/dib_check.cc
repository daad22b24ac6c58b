/*
 * Checks bitmaps held in memory and works out where their masks, colour table and pixel bits lie.
 * CheckDibHeader tests the fields and fills a DibLayout; ParsePackedDib adds the test that the
 * pixel bits fit, and ParsePackedIcon goes through ParsePackedDib for the colour image before it
 * places the mask. Each subtraction from the buffer size relies on an earlier check that the
 * offset lies within it, so the order of the checks matters. The layout is handed out only on
 * success; a refusal leaves its reason in the string, if one was given.
 */
#include "platform/gdi/dib_check.h"

#include <bit>
#include <cstring>

namespace platform::gdi {
namespace {

bool Fail(std::string* why, const std::string& reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Shifts the mask down to bit 0 and tests for the form 2^n - 1. 0x07E0 becomes 0x3F, and 0x3F &
// 0x40 is 0, so it passes; 0x50 becomes 5, and 5 & 6 is 4, so it fails. A full 32-bit mask wraps
// to 0 on the addition and passes.
bool Contiguous(DWORD mask) {
  // A zero mask would make the shift count 32, which is undefined for a 32-bit value.
  if (mask == 0) return false;
  const DWORD shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

}  // namespace

bool CheckDibHeader(const BITMAPINFO* info, uint64_t available, UINT usage, DibLayout* out,
                    std::string* why) {
  if (info == nullptr || available < sizeof(BITMAPINFOHEADER))
    return Fail(why, "bitmap header missing or cut short");
  BITMAPINFOHEADER h;
  std::memcpy(&h, info, sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > available)
    return Fail(why, "bitmap header size " + std::to_string(h.biSize) + " is not usable");
  if (h.biPlanes != 1) return Fail(why, "bitmap has " + std::to_string(h.biPlanes) + " planes");
  const ULONG bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return Fail(why, "bitmap has " + std::to_string(bpp) + " bits a pixel");
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && (bpp == 16 || bpp == 32)))
    return Fail(why, "bitmap compression " + std::to_string(h.biCompression) + " is not read");
  // INT32_MIN has no positive counterpart, so negating it below would overflow.
  if (h.biWidth < 1 || h.biHeight == 0 || h.biHeight == INT32_MIN)
    return Fail(why, "bitmap size " + std::to_string(h.biWidth) + " x " +
                         std::to_string(h.biHeight) + " is not usable");
  if (usage != DIB_RGB_COLORS && usage != DIB_PAL_COLORS)
    return Fail(why, "colour usage " + std::to_string(usage) + " is not known");
  DibLayout d;
  d.width = h.biWidth;
  d.top_down = h.biHeight < 0;
  d.height = d.top_down ? -h.biHeight : h.biHeight;
  d.bpp = bpp;
  // Rounds a row up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 is 4,
  // so the row takes 16 bytes.
  d.stride = (static_cast<uint64_t>(d.width) * bpp + 31) / 32 * 4;
  // Width and height are at most 2^31 - 1, so even at 32 bits the product is 4 x (2^31 - 1)^2,
  // just under 2^64, and cannot wrap before the limit is tested.
  d.image_bytes = d.stride * static_cast<uint64_t>(d.height);
  if (d.image_bytes > kMaxDibBytes) return Fail(why, "bitmap too large");
  uint64_t at = h.biSize;
  const auto* bytes = reinterpret_cast<const uint8_t*>(info);
  if (h.biCompression == BI_BITFIELDS) {
    d.bitfields = true;
    if (h.biSize == sizeof(BITMAPINFOHEADER)) {
      if (available - at < 12) return Fail(why, "bitmap colour masks cut short");
      std::memcpy(d.masks, bytes + at, 12);
      at += 12;
    } else {
      // A longer header holds the masks itself, right after the 40 bytes.
      if (h.biSize < sizeof(BITMAPINFOHEADER) + 12) return Fail(why, "bitmap masks missing");
      std::memcpy(d.masks, bytes + sizeof(BITMAPINFOHEADER), 12);
    }
    for (DWORD m : d.masks)
      if (!Contiguous(m)) return Fail(why, "bitmap colour mask is not one run of bits");
    if ((d.masks[0] & d.masks[1]) || (d.masks[0] & d.masks[2]) || (d.masks[1] & d.masks[2]))
      return Fail(why, "bitmap colour masks overlap");
    if (bpp == 16 && ((d.masks[0] | d.masks[1] | d.masks[2]) >> 16) != 0)
      return Fail(why, "bitmap colour mask past 16 bits");
  }
  uint64_t table = h.biClrUsed;
  if (table == 0 && bpp <= 8) table = 1ull << bpp;
  if (table > 256) return Fail(why, "bitmap colour table of " + std::to_string(table) + " entries");
  if (bpp <= 8 && table == 0) return Fail(why, "bitmap colour table empty");
  // Palette indices take 2 bytes and RGBQUADs 4, so an 8-bit bitmap with biClrUsed 0 needs 512 or
  // 1024 bytes of table.
  const uint64_t entry = usage == DIB_PAL_COLORS ? 2 : 4;
  // Above 8 bits a table is optional, but a declared one still sits before the pixels and has to
  // be counted in the offset.
  if (bpp <= 8 || h.biClrUsed != 0) {
    if (available - at < table * entry) return Fail(why, "bitmap colour table cut short");
    if (usage == DIB_PAL_COLORS) {
      d.indices.resize(table);
      std::memcpy(d.indices.data(), bytes + at, table * 2);
    } else {
      d.colors.resize(table);
      std::memcpy(d.colors.data(), bytes + at, table * 4);
    }
    at += table * entry;
  }
  d.header_bytes = at;
  *out = std::move(d);
  return true;
}

bool ParsePackedDib(const void* data, size_t size, DibLayout* out, uint64_t* bits_offset,
                    std::string* why) {
  if (data == nullptr) return Fail(why, "no bitmap");
  // The header is read from an aligned copy: the payload may sit anywhere.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                            static_cast<const uint8_t*>(data) + size);
  DibLayout d;
  if (!CheckDibHeader(reinterpret_cast<const BITMAPINFO*>(copy.data()), size, DIB_RGB_COLORS, &d,
                      why))
    return false;
  // header_bytes is already known to be within size, so this cannot wrap. Surplus bytes after the
  // pixels are accepted.
  if (size - d.header_bytes < d.image_bytes) return Fail(why, "bitmap bits cut short");
  *bits_offset = d.header_bytes;
  *out = std::move(d);
  return true;
}

bool ParsePackedIcon(const void* data, size_t size, IconLayout* out, std::string* why) {
  if (data == nullptr) return Fail(why, "no icon");
  if (size < sizeof(BITMAPINFOHEADER)) return Fail(why, "icon header cut short");
  // The header counts the rows of the image and of the mask together.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(data),
                            static_cast<const uint8_t*>(data) + size);
  BITMAPINFOHEADER h;
  std::memcpy(&h, copy.data(), sizeof h);
  const int64_t rows = h.biHeight;
  if (rows == 0 || rows % 2 != 0) return Fail(why, "icon height not an even number of rows");
  // Halving keeps the sign and so the row order: -64 becomes -32. Only the private copy is
  // patched, which lets ParsePackedDib check the colour image as a plain bitmap.
  h.biHeight = static_cast<LONG>(rows / 2);
  std::memcpy(copy.data(), &h, sizeof h);
  IconLayout icon;
  if (!ParsePackedDib(copy.data(), size, &icon.image, &icon.image_offset, why)) return false;
  DibLayout& m = icon.mask;
  m.width = icon.image.width;
  m.height = icon.image.height;
  m.top_down = icon.image.top_down;
  m.bpp = 1;
  m.colors = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
  m.stride = (static_cast<uint64_t>(m.width) + 31) / 32 * 4;
  m.image_bytes = m.stride * static_cast<uint64_t>(m.height);
  // A 32-bit icon 32 wide with biHeight 64, a 40-byte header and no table has 32 rows of 128
  // bytes, so its mask starts at 40 + 4096 = 4136 and takes 32 x 4 = 128 bytes.
  icon.mask_offset = icon.image_offset + icon.image.image_bytes;
  if (size - icon.mask_offset < m.image_bytes) return Fail(why, "icon mask cut short");
  *out = std::move(icon);
  return true;
}

}  // namespace platform::gdi
