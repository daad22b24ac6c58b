/*
 * Translates pixel values from one palette to another. CreateXlateFromInfo builds a registered
 * record that holds both palettes and, for an indexed source, a ready table; XLATEOBJ_iXlate looks
 * the record up for each single value. XlateRun is for runs of pixels: Init copies what it needs
 * from the record and picks a way of remembering results by source depth, and Apply then
 * translates in place. Init has to succeed before Apply is called.
 */
#include "platform/gdi/xlate.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// The public object comes with the data it points into: pulXlate is the address of table's
// storage, so table must not be resized once that is set.
struct XlateRecord {
  XLATEOBJ xo{};
  PaletteInfo src;
  PaletteInfo dst;
  std::vector<ULONG> table;
};

std::atomic<size_t> g_live_xlates{0};
std::atomic<ULONG> g_next_uniq{1};

XlateRecord* FindXlate(const XLATEOBJ* pxlo) {
  auto* record = static_cast<XlateRecord*>(FindAddress(ObjectKind::kXlate, pxlo));
  if (record == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return record;
}

bool IsTwoColorIndexed(const PaletteInfo& p) {
  return p.mode == PAL_INDEXED && p.colors.size() == 2;
}

}  // namespace

XLATEOBJ* CreateXlateFromInfo(const PaletteInfo& src, const PaletteInfo& dst) {
  std::unique_ptr<XlateRecord> record;
  try {
    record = std::make_unique<XlateRecord>();
    record->src = src;
    record->dst = dst;
    XLATEOBJ& xo = record->xo;
    xo.iUniq = g_next_uniq++;
    xo.iSrcType = static_cast<USHORT>(src.mode);
    xo.iDstType = static_cast<USHORT>(dst.mode);
    // Equal palettes need no table, and XO_TRIVIAL makes later calls return the value unchanged.
    if (src == dst) {
      xo.flXlate = XO_TRIVIAL;
    } else {
      if (IsTwoColorIndexed(dst)) xo.flXlate |= XO_TO_MONO;
      if (src.mode == PAL_INDEXED) {
        record->table.resize(src.colors.size());
        for (size_t i = 0; i < src.colors.size(); ++i) {
          record->table[i] = dst.Pixel(src.colors[i]);
        }
        xo.flXlate |= XO_TABLE;
        xo.cEntries = static_cast<ULONG>(record->table.size());
        xo.pulXlate = record->table.data();
      }
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  XLATEOBJ* xo = &record->xo;
  // The table of addresses takes the bare pointer; from here on DeleteXlate is what frees the
  // record.
  AddAddress(ObjectKind::kXlate, xo, record.release());
  ++g_live_xlates;
  return xo;
}

XLATEOBJ* CreateXlate(HPALETTE src, HPALETTE dst) {
  PaletteInfo s, d;
  if (!QueryPalette(src, &s) || !QueryPalette(dst, &d)) return nullptr;
  return CreateXlateFromInfo(s, d);
}

bool DeleteXlate(XLATEOBJ* pxlo) {
  XlateRecord* record = FindXlate(pxlo);
  if (record == nullptr) return false;
  RemoveAddress(ObjectKind::kXlate, pxlo);
  delete record;
  --g_live_xlates;
  return true;
}

bool SetXlateHostIcm(XLATEOBJ* pxlo, bool on) {
  XlateRecord* record = FindXlate(pxlo);
  if (record == nullptr) return false;
  if (on) {
    record->xo.flXlate |= XO_HOST_ICM;
  } else {
    record->xo.flXlate &= ~XO_HOST_ICM;
  }
  return true;
}

namespace test {
size_t LiveXlateCount() { return g_live_xlates.load(); }
}  // namespace test

}  // namespace platform::gdi

ULONG XLATEOBJ_iXlate(XLATEOBJ* pxlo, ULONG iColor) {
  if (pxlo == nullptr) return iColor;
  platform::gdi::XlateRecord* record = platform::gdi::FindXlate(pxlo);
  if (record == nullptr) return 0;
  if (record->xo.flXlate & XO_TRIVIAL) return iColor;
  if (!record->table.empty()) {
    // An index past the end takes the first entry, as Compute does too.
    return iColor < record->table.size() ? record->table[iColor] : record->table[0];
  }
  return record->dst.Pixel(record->src.Color(iColor));
}

namespace platform::gdi {

namespace {

// Squared distance of two colours over their three channels, as the nearest
// colour of an indexed palette is chosen.
inline ULONG Distance(ULONG a, ULONG b) {
  int dr = static_cast<int>((a >> 16) & 0xFF) - static_cast<int>((b >> 16) & 0xFF);
  int dg = static_cast<int>((a >> 8) & 0xFF) - static_cast<int>((b >> 8) & 0xFF);
  int db = static_cast<int>(a & 0xFF) - static_cast<int>(b & 0xFF);
  return static_cast<ULONG>(dr * dr + dg * dg + db * db);
}

}  // namespace

bool XlateRun::Init(XLATEOBJ* pxlo, ULONG src_format) {
  src_bpp_ = FormatBitsPerPixel(src_format);
  xo_ = pxlo;
  identity_ = true;
  if (pxlo == nullptr) return true;
  XlateRecord* record = FindXlate(pxlo);
  if (record == nullptr) return false;
  src_ = record->src;
  // The palettes are copied even for a trivial translation, because SourceColor and MonoPixel read
  // them as well.
  dst_ = record->dst;
  if (record->xo.flXlate & XO_TRIVIAL) return true;
  identity_ = false;
  try {
    table_ = record->table;
    if (src_bpp_ <= 8) {
      // Few enough values to translate them all now.
      memo_.resize(size_t{1} << src_bpp_);
      for (size_t v = 0; v < memo_.size(); ++v) memo_[v] = Compute(static_cast<ULONG>(v));
      known_.assign(memo_.size(), 1);
    } else if (src_bpp_ <= 16) {
      // 65536 entries would be costly to fill in advance, so known_ marks those that Apply has
      // worked out so far.
      memo_.assign(size_t{1} << src_bpp_, 0);
      known_.assign(size_t{1} << src_bpp_, 0);
    } else if (table_.empty() && dst_.mode == PAL_INDEXED && dst_.colors.size() == 2) {
      // To monochrome: the nearer of two colours is cheaper than a cache.
      mono_ = true;
    } else {
      // A slot stores the value plus one, so the zeros put here mean empty.
      cache_.assign(kCacheSize, {0, 0});
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

ULONG XlateRun::Compute(ULONG value) const {
  if (!table_.empty()) return value < table_.size() ? table_[value] : table_[0];
  return dst_.Pixel(src_.Color(value));
}

void XlateRun::Apply(ULONG* values, size_t n) {
  if (identity_) return;
  // The slow path looks the object up for every pixel.
  if (!test::BlitFastPaths()) {
    for (size_t i = 0; i < n; ++i) values[i] = XLATEOBJ_iXlate(xo_, values[i]);
    return;
  }
  if (mono_) {
    for (size_t i = 0; i < n; ++i) {
      // A PAL_BGR value already is the colour once its top byte is masked off. On a tie the pixel
      // becomes 0.
      ULONG c = src_.mode == PAL_BGR ? values[i] & 0xFFFFFF : src_.Color(values[i]);
      values[i] = Distance(c, dst_.colors[1]) < Distance(c, dst_.colors[0]) ? 1 : 0;
    }
    return;
  }
  if (!memo_.empty()) {
    size_t limit = memo_.size() - 1;
    for (size_t i = 0; i < n; ++i) {
      // The size is a power of two, so size - 1 works as a mask: for 8 bits it is 255, and higher
      // bits are dropped.
      size_t v = values[i] & limit;
      if (!known_[v]) {
        memo_[v] = Compute(static_cast<ULONG>(v));
        known_[v] = 1;
      }
      values[i] = memo_[v];
    }
    return;
  }
  for (size_t i = 0; i < n; ++i) {
    ULONG v = values[i];
    std::pair<ULONG, ULONG>& slot = cache_[(v ^ (v >> 12) ^ (v >> 20)) % kCacheSize];
    // 0xFFFFFFFF plus one wraps to 0, the mark of an empty slot, so that value is computed each
    // time.
    if (slot.first != v + 1 || v == 0xFFFFFFFF) slot = {v + 1, Compute(v)};
    values[i] = slot.second;
  }
}

ULONG XlateRun::SourceColor(ULONG value) const {
  // Without a translation the depth alone decides: 4-bit 0xA becomes 0xAAAAAA, 8-bit 0x80 becomes
  // 0x808080, and 16-bit values are read as five bits a channel.
  if (xo_ != nullptr) return src_.Color(value);
  switch (src_bpp_) {
    case 1:
      return value & 1 ? 0xFFFFFF : 0;
    case 4:
      return (value & 0xF) * 0x111111;
    case 8:
      return (value & 0xFF) * 0x010101;
    case 16: {
      PaletteInfo p;
      p.mode = PAL_BITFIELDS;
      p.red_mask = 0x7C00;
      p.green_mask = 0x03E0;
      p.blue_mask = 0x001F;
      return p.Color(value & 0xFFFF);
    }
  }
  return value & 0xFFFFFF;
}

ULONG XlateRun::MonoPixel(bool white) const {
  // Without a translation, white is 1 and black 0; otherwise the target palette picks the pixel.
  if (xo_ == nullptr) return white ? 1 : 0;
  return dst_.Pixel(white ? 0xFFFFFF : 0);
}

}  // namespace platform::gdi
