/*
 * Keeps the engine's brushes and makes them drawable in two ways. Each BRUSHOBJ handed out sits
 * inside a record registered by its address, and calls that need the record look the pointer up
 * first. For a driver, the first request for a realization locks the surfaces and calls the
 * device's function, which takes its memory from the same brush while it runs. For the engine's
 * own blits, the brush is expanded into a small grid of target pixel values instead.
 */
#include "platform/gdi/brush.h"

#include <atomic>
#include <memory>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/rop.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

// The address of bo is what callers hold, so a record must stay where it was allocated until it is
// deleted.
struct BrushRecord {
  BRUSHOBJ bo{};
  BrushSpec spec;
  bool realize_tried = false;
  // In the order they were taken; Realize relies on the newest being last.
  std::vector<void*> blocks;

  ~BrushRecord();
};

std::atomic<size_t> g_live_brushes{0};
std::atomic<size_t> g_live_blocks{0};

// The only place where blocks held by a brush are freed, so pvRbrush stays valid as long as the
// brush does.
BrushRecord::~BrushRecord() {
  for (void* b : blocks) {
    HeapFree(GetProcessHeap(), 0, b);
    --g_live_blocks;
  }
}

BrushRecord* FindBrush(const BRUSHOBJ* pbo) {
  auto* record = static_cast<BrushRecord*>(FindAddress(ObjectKind::kBrush, pbo));
  if (record == nullptr) SetLastError(ERROR_INVALID_PARAMETER);
  return record;
}

// Locks a surface for the length of a driver call.
class SurfaceLock {
 public:
  // A null handle gives a null surface without a lock, so callers must compare with the handle to
  // tell an absent surface from a failed lock.
  explicit SurfaceLock(HSURF h) : so_(h ? EngLockSurface(h) : nullptr) {}
  ~SurfaceLock() {
    if (so_) EngUnlockSurface(so_);
  }
  SurfaceLock(const SurfaceLock&) = delete;
  SurfaceLock& operator=(const SurfaceLock&) = delete;
  SURFOBJ* get() const { return so_; }

 private:
  SURFOBJ* so_;
};

// The outcome shows only in bo.pvRbrush, which every early return leaves as it was.
void Realize(BrushRecord* record) {
  SurfaceLock target(record->spec.target);
  if (target.get() == nullptr) return;
  DeviceRecord* device = FindDevice(target.get()->hdev);
  if (device == nullptr) return;
  auto realize = reinterpret_cast<PFN_DrvRealizeBrush>(device->Function(INDEX_DrvRealizeBrush));
  if (realize == nullptr) return;
  SurfaceLock pattern(record->spec.pattern);
  SurfaceLock mask(record->spec.mask);
  if ((record->spec.pattern && !pattern.get()) || (record->spec.mask && !mask.get())) return;
  // A hatch brush's colours reach the driver as a translation of the hatch
  // cell's indices: 0 between the lines, 1 the lines.
  XLATEOBJ* xlate = record->spec.xlate;
  XLATEOBJ* hatch_xlate = nullptr;
  if (xlate == nullptr && record->spec.hatch < HS_DDI_MAX) {
    SurfaceState state;
    PaletteInfo dst;
    if (QuerySurface(record->spec.target, &state) && QueryPalette(state.palette, &dst)) {
      PaletteInfo src;
      src.mode = PAL_INDEXED;
      // The hatch colours are target pixel values, so they are looked up in the target's palette
      // to serve as the two entries of the cell's own palette.
      src.colors = {dst.Color(record->spec.hatch_back), dst.Color(record->spec.hatch_fore)};
      hatch_xlate = CreateXlateFromInfo(src, dst);
      xlate = hatch_xlate;
    }
  }
  // Blocks taken before this call must not pass for its result. With 1 block before and 2 taken by
  // the driver, the third becomes pvRbrush; if the driver takes none, pvRbrush is unchanged.
  size_t blocks_before = record->blocks.size();
  BOOL ok =
      realize(&record->bo, target.get(), pattern.get(), mask.get(), xlate, record->spec.hatch);
  // This translation lives only for the driver call, so the driver cannot keep the pointer.
  if (hatch_xlate != nullptr) DeleteXlate(hatch_xlate);
  if (ok && record->blocks.size() > blocks_before) record->bo.pvRbrush = record->blocks.back();
}

}  // namespace

BRUSHOBJ* CreateBrush(const BrushSpec& spec) {
  auto record = std::unique_ptr<BrushRecord>(new (std::nothrow) BrushRecord);
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->spec = spec;
  record->bo.iSolidColor = spec.solid_color;
  record->bo.flColorType = spec.color_type;
  BRUSHOBJ* bo = &record->bo;
  // From here the address table holds the only pointer to the record, and DeleteBrush frees it.
  AddAddress(ObjectKind::kBrush, bo, record.release());
  ++g_live_brushes;
  return bo;
}

bool DeleteBrush(BRUSHOBJ* pbo) {
  BrushRecord* record = FindBrush(pbo);
  if (record == nullptr) return false;
  // Unregistered before it is freed, so no later lookup can find a deleted record.
  RemoveAddress(ObjectKind::kBrush, pbo);
  delete record;
  --g_live_brushes;
  return true;
}

bool QueryBrush(const BRUSHOBJ* pbo, BrushSpec* spec) {
  BrushRecord* record = FindBrush(pbo);
  if (record == nullptr) return false;
  *spec = record->spec;
  return true;
}

void HatchCell(ULONG style, BYTE rows[8]) {
  for (int y = 0; y < 8; ++y) {
    BYTE row = 0;
    for (int x = 0; x < 8; ++x) {
      // Bit 7 is column 0. In row 2 the forward diagonal sets 0x20 (x = 2), the backward one 0x04
      // (x = 5), and the diagonal cross both, 0x24.
      bool h = y == 0, v = x == 0, f = x == y, b = x + y == 7;
      bool on = false;
      switch (style) {
        case HS_HORIZONTAL:
          on = h;
          break;
        case HS_VERTICAL:
          on = v;
          break;
        case HS_FDIAGONAL:
          on = f;
          break;
        case HS_BDIAGONAL:
          on = b;
          break;
        case HS_CROSS:
          on = h || v;
          break;
        case HS_DIAGCROSS:
          on = f || b;
          break;
      }
      if (on) row |= static_cast<BYTE>(0x80 >> x);
    }
    rows[y] = row;
  }
}

bool RealizeForRop(const BRUSHOBJ* pbo, DWORD rop4, EnginePattern* out) {
  // The low byte is the foreground code and the next one the background code; either may need the
  // brush.
  if (!RopUsesPattern(static_cast<BYTE>(rop4)) && !RopUsesPattern(static_cast<BYTE>(rop4 >> 8)))
    return true;
  if (pbo == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return RealizeForEngine(pbo, out);
}

bool RealizeForEngine(const BRUSHOBJ* pbo, EnginePattern* out) {
  // A solid colour is read from the BRUSHOBJ itself without a lookup, so the engine need not have
  // made it. A null pointer falls through to FindBrush.
  if (pbo != nullptr && pbo->iSolidColor != kBrushNotSolid) {
    // One pixel is enough, because the blits repeat the pattern in both directions.
    out->width = out->height = 1;
    out->values.assign(1, pbo->iSolidColor);
    return true;
  }
  BrushRecord* record = FindBrush(pbo);
  if (record == nullptr) return false;
  const BrushSpec& spec = record->spec;
  try {
    if (spec.pattern == nullptr) {
      if (spec.hatch >= HS_DDI_MAX) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      BYTE rows[8];
      HatchCell(spec.hatch, rows);
      out->width = out->height = 8;
      out->values.resize(64);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
          out->values[y * 8 + x] = (rows[y] & (0x80 >> x)) ? spec.hatch_fore : spec.hatch_back;
        }
      }
      return true;
    }
    SurfaceLock pattern(spec.pattern);
    const SURFOBJ* so = pattern.get();
    if (so == nullptr || so->pvScan0 == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    out->width = so->sizlBitmap.cx;
    out->height = so->sizlBitmap.cy;
    out->values.resize(static_cast<size_t>(out->width) * out->height);
    for (LONG y = 0; y < out->height; ++y) {
      for (LONG x = 0; x < out->width; ++x) {
        ULONG v = 0;
        ReadPixel(so, x, y, &v);
        // Translating once here lets the blits use the stored values directly as target pixels.
        out->values[static_cast<size_t>(y) * out->width + x] = XLATEOBJ_iXlate(spec.xlate, v);
      }
    }
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  return true;
}

namespace test {
size_t LiveBrushCount() { return g_live_brushes.load(); }
size_t LiveRbrushBlockCount() { return g_live_blocks.load(); }
}  // namespace test

}  // namespace platform::gdi

PVOID BRUSHOBJ_pvAllocRbrush(BRUSHOBJ* pbo, ULONG cj) {
  platform::gdi::BrushRecord* record = platform::gdi::FindBrush(pbo);
  if (record == nullptr) return nullptr;
  if (cj == 0 || cj > platform::gdi::kMaxRbrushBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* block = HeapAlloc(GetProcessHeap(), 0, cj);
  if (block == nullptr) return nullptr;  // the heap set the error
  try {
    record->blocks.push_back(block);
  } catch (const std::bad_alloc&) {
    // The brush does not own the block yet, so nothing else would free it.
    HeapFree(GetProcessHeap(), 0, block);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Counted only once the brush owns the block, to match the decrement in the record's destructor.
  ++platform::gdi::g_live_blocks;
  return block;
}

PVOID BRUSHOBJ_pvGetRbrush(BRUSHOBJ* pbo) {
  platform::gdi::BrushRecord* record = platform::gdi::FindBrush(pbo);
  if (record == nullptr) return nullptr;
  if (record->bo.pvRbrush != nullptr || record->bo.iSolidColor != kBrushNotSolid ||
      record->realize_tried) {
    return record->bo.pvRbrush;
  }
  // Set before the driver is called, so a nested request from inside the realization returns the
  // current pointer instead of recursing, and a failed attempt is not repeated.
  record->realize_tried = true;
  platform::gdi::Realize(record);
  return record->bo.pvRbrush;
}
