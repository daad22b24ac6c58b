#include "platform/gdi/xlate.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/object_table.h"

namespace platform::gdi {
namespace {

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
    return iColor < record->table.size() ? record->table[iColor] : record->table[0];
  }
  return record->dst.Pixel(record->src.Color(iColor));
}
