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
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

struct BrushRecord {
  BRUSHOBJ bo{};
  BrushSpec spec;
  bool realize_tried = false;
  std::vector<void*> blocks;

  ~BrushRecord();
};

std::atomic<size_t> g_live_brushes{0};
std::atomic<size_t> g_live_blocks{0};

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
  size_t blocks_before = record->blocks.size();
  BOOL ok = realize(&record->bo, target.get(), pattern.get(), mask.get(), record->spec.xlate,
                    record->spec.hatch);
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
  AddAddress(ObjectKind::kBrush, bo, record.release());
  ++g_live_brushes;
  return bo;
}

bool DeleteBrush(BRUSHOBJ* pbo) {
  BrushRecord* record = FindBrush(pbo);
  if (record == nullptr) return false;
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
    HeapFree(GetProcessHeap(), 0, block);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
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
  record->realize_tried = true;
  platform::gdi::Realize(record);
  return record->bo.pvRbrush;
}
