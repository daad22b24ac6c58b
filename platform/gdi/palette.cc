/*
 * Converts pixel values to 0x00RRGGBB colours and back in four modes, and keeps palette
 * definitions behind handles in the object table. EngCreatePalette checks the arguments its mode
 * uses, fills a record and registers it; QueryPalette finds the record and copies its definition
 * out, so the copy outlives EngDeletePalette. Color and Pixel work on such a definition alone,
 * without the table. A live count rises on creation and falls on deletion.
 */
#include "platform/gdi/palette.h"

#include <atomic>
#include <bit>
#include <memory>
#include <new>

#include "platform/base/last_error.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {
namespace {

struct PaletteRecord {
  PaletteInfo info;
  uintptr_t handle = 0;
};

std::atomic<size_t> g_live_palettes{0};

PaletteRecord* FindPalette(HPALETTE hpal) {
  auto* record = static_cast<PaletteRecord*>(
      FindHandle(reinterpret_cast<uintptr_t>(hpal), ObjectKind::kPalette));
  if (record == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return record;
}

// Shifting out the low zeros leaves 2^n - 1 for an unbroken run, which shares no bit with its
// successor: 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0. 0x0500 becomes 5, and 5 & 6 is 4, so it is
// refused. Zero is turned away first, since its 32 trailing zeros would make the shift undefined.
bool MaskIsContiguous(FLONG mask) {
  if (mask == 0) return false;
  FLONG shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

bool MasksAreValid(FLONG r, FLONG g, FLONG b) {
  return MaskIsContiguous(r) && MaskIsContiguous(g) && MaskIsContiguous(b) && (r & g) == 0 &&
         (r & b) == 0 && (g & b) == 0;
}

// A channel of a bitfield pixel scaled to 8 bits.
ULONG ChannelTo8(ULONG pixel, FLONG mask) {
  int shift = std::countr_zero(mask);
  int width = std::popcount(mask);
  ULONG v = (pixel & mask) >> shift;
  // Wider channels keep their top 8 bits, without rounding.
  if (width >= 8) return v >> (width - 8);
  ULONG max = (1u << width) - 1;
  // Adding max / 2 rounds to nearest: the 5-bit value 16 gives (4080 + 15) / 31 = 132, and
  // ChannelFrom8 turns 132 back into (4092 + 127) / 255 = 16.
  return (v * 255 + max / 2) / max;
}

// An 8-bit channel scaled into a bitfield.
ULONG ChannelFrom8(ULONG c, FLONG mask) {
  int shift = std::countr_zero(mask);
  int width = std::popcount(mask);
  ULONG v;
  if (width >= 8) {
    v = c << (width - 8);
  } else {
    ULONG max = (1u << width) - 1;
    v = (c * max + 127) / 255;
  }
  return (v << shift) & mask;
}

// Its own inverse on 24-bit values, so Color and Pixel share it: 0x112233 becomes 0x332211 and
// back.
ULONG SwapRedBlue(ULONG c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

}  // namespace

ULONG PaletteInfo::Color(ULONG pixel) const {
  switch (mode) {
    case PAL_INDEXED:
      // Without this check the fallback below would read colors[0] of an empty list.
      if (colors.empty()) return 0;
      return pixel < colors.size() ? colors[pixel] : colors[0];
    case PAL_BITFIELDS:
      return (ChannelTo8(pixel, red_mask) << 16) | (ChannelTo8(pixel, green_mask) << 8) |
             ChannelTo8(pixel, blue_mask);
    case PAL_RGB:
      return SwapRedBlue(pixel & 0xFFFFFF);
    case PAL_BGR:
      return pixel & 0xFFFFFF;
  }
  return 0;
}

ULONG PaletteInfo::Pixel(ULONG color) const {
  // The top byte is dropped first, so PAL_BGR cannot return stray high bits.
  color &= 0xFFFFFF;
  switch (mode) {
    case PAL_INDEXED:
      return NearestColorIndex(colors, color);
    case PAL_BITFIELDS:
      return ChannelFrom8((color >> 16) & 0xFF, red_mask) |
             ChannelFrom8((color >> 8) & 0xFF, green_mask) | ChannelFrom8(color & 0xFF, blue_mask);
    case PAL_RGB:
      return SwapRedBlue(color);
    case PAL_BGR:
      return color;
  }
  return 0;
}

bool QueryPalette(HPALETTE hpal, PaletteInfo* info) {
  PaletteRecord* record = FindPalette(hpal);
  if (record == nullptr || info == nullptr) return false;
  try {
    *info = record->info;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

ULONG NearestColorIndex(const std::vector<ULONG>& colors, ULONG color) {
  ULONG best = 0;
  // -1 marks that no entry has been measured yet, so the first one is taken whatever its distance;
  // the strict comparison below then keeps the lowest index on a tie.
  int64_t best_distance = -1;
  for (size_t i = 0; i < colors.size(); ++i) {
    int64_t d = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
      int64_t a = (colors[i] >> shift) & 0xFF;
      int64_t b = (color >> shift) & 0xFF;
      d += (a - b) * (a - b);
    }
    if (best_distance < 0 || d < best_distance) {
      best_distance = d;
      best = static_cast<ULONG>(i);
    }
  }
  return best;
}

std::vector<ULONG> GreyRamp(ULONG count) {
  std::vector<ULONG> ramp(count);
  for (ULONG i = 0; i < count; ++i) {
    // Integer division truncates: 4 entries give 0, 85, 170, 255, while 3 give 0, 127, 255. A
    // single entry is black, which avoids dividing by zero.
    ULONG v = count > 1 ? i * 255 / (count - 1) : 0;
    ramp[i] = v * 0x010101;
  }
  return ramp;
}

namespace test {
size_t LivePaletteCount() { return g_live_palettes.load(); }
}  // namespace test

}  // namespace platform::gdi

using platform::gdi::ObjectKind;
using platform::gdi::PaletteRecord;

// The record stays owned by the unique_ptr until its handle exists, so each early return frees it.
// Arguments the mode does not use are ignored, so PAL_RGB and PAL_BGR accept any colours and
// masks.
HPALETTE EngCreatePalette(ULONG iMode, ULONG cColors, ULONG* pulColors, FLONG flRed, FLONG flGreen,
                          FLONG flBlue) {
  auto record = std::unique_ptr<PaletteRecord>(new (std::nothrow) PaletteRecord);
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->info.mode = iMode;
  switch (iMode) {
    case PAL_INDEXED:
      if (pulColors == nullptr || cColors == 0 || cColors > platform::gdi::kMaxIndexedColors) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      try {
        record->info.colors.resize(cColors);
      } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
      }
      for (ULONG i = 0; i < cColors; ++i) record->info.colors[i] = pulColors[i] & 0xFFFFFF;
      break;
    case PAL_BITFIELDS:
      if (!platform::gdi::MasksAreValid(flRed, flGreen, flBlue)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      record->info.red_mask = flRed;
      record->info.green_mask = flGreen;
      record->info.blue_mask = flBlue;
      break;
    case PAL_RGB:
    case PAL_BGR:
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
  uintptr_t handle = platform::gdi::AddHandle(ObjectKind::kPalette, record.get());
  if (handle == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->handle = handle;
  // From here the object table's entry refers to the record, and EngDeletePalette frees it.
  record.release();
  ++platform::gdi::g_live_palettes;
  return reinterpret_cast<HPALETTE>(handle);
}

BOOL EngDeletePalette(HPALETTE hpal) {
  // Taking the record by kind as well as by handle means a handle of another kind is not deleted
  // as a palette.
  auto* record = static_cast<PaletteRecord*>(
      platform::gdi::TakeHandle(reinterpret_cast<uintptr_t>(hpal), ObjectKind::kPalette));
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete record;
  --platform::gdi::g_live_palettes;
  return TRUE;
}
