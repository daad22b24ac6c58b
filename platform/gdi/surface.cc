#include "platform/gdi/surface.h"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/streamed_bitmap.h"

namespace platform::gdi {
namespace {

// Streamed bitmaps not yet made whole: while there are none, the blits
// look none up.
std::atomic<size_t> g_streamed{0};

struct SurfaceRecord {
  SURFOBJ so{};
  uintptr_t handle = 0;
  void* own_bits = nullptr;  // engine-allocated bits, freed with the surface
  FLONG hooks = 0;
  bool banding = false;
  HPALETTE palette = nullptr;
  int locks = 0;
  bool deleted = false;  // handle ended while locked
  // A streamed bitmap: its rows, and the address space its bits read as
  // until it is made whole.
  std::unique_ptr<StreamedRows> stream;
  void* reserved = nullptr;
  size_t reserved_bytes = 0;

  ~SurfaceRecord();
};

// --- Streamed bits made whole where they are touched -----------------------
//
// A streamed bitmap's bits are address space without access until the
// bitmap is made whole. A touch from outside the engine faults; the fault
// handler makes the bitmap whole in place and the touch goes on. Touches
// come from the thread drawing with the bitmap, which holds none of the
// locks taken here.

struct Watched {
  SurfaceRecord* record;
  bool claimed;  // being made whole by one thread; others wait
};
std::mutex g_watch_mu;
std::vector<Watched> g_watched;
struct sigaction g_previous_segv{};

void Watch(SurfaceRecord* record) {
  std::lock_guard<std::mutex> guard(g_watch_mu);
  g_watched.push_back({record, false});
}

void Unwatch(SurfaceRecord* record) {
  std::lock_guard<std::mutex> guard(g_watch_mu);
  g_watched.erase(std::remove_if(g_watched.begin(), g_watched.end(),
                                 [&](const Watched& w) { return w.record == record; }),
                  g_watched.end());
}

// Takes the record's making whole for this thread: false when it is not
// watched (made whole already, or failed) once another thread is done.
bool Claim(SurfaceRecord* record) {
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(g_watch_mu);
      auto it = std::find_if(g_watched.begin(), g_watched.end(),
                             [&](const Watched& w) { return w.record == record; });
      if (it == g_watched.end()) return false;
      if (!it->claimed) {
        it->claimed = true;
        return true;
      }
    }
    sched_yield();
  }
}

// The watched record whose bits hold `at`, claimed; null when none.
SurfaceRecord* ClaimTouched(const void* at) {
  for (;;) {
    bool wait = false;
    {
      std::lock_guard<std::mutex> guard(g_watch_mu);
      for (Watched& w : g_watched) {
        const auto* begin = static_cast<const BYTE*>(w.record->reserved);
        if (at < begin || at >= begin + w.record->reserved_bytes) continue;
        if (!w.claimed) {
          w.claimed = true;
          return w.record;
        }
        wait = true;
      }
    }
    if (!wait) return nullptr;
    sched_yield();
  }
}

// Makes a claimed record's bitmap whole in its own address space. A maker
// that fails leaves the rest zeros and its reason with the rows.
bool MakeWhole(SurfaceRecord* record) {
  bool ok = mprotect(record->reserved, record->reserved_bytes, PROT_READ | PROT_WRITE) == 0;
  if (ok) ok = record->stream->FillAll(static_cast<BYTE*>(record->reserved));
  Unwatch(record);
  if (!ok) {
    SetLastError(ERROR_READ_FAULT);
    return false;
  }
  record->stream.reset();
  --g_streamed;
  return true;
}

void OnTouch(int signal, siginfo_t* info, void* context) {
  if (SurfaceRecord* record = ClaimTouched(info->si_addr)) {
    const DWORD error = GetLastError();
    // Readable now, whole or not: a failure is the rows' to report.
    MakeWhole(record);
    SetLastError(error);
    return;
  }
  // Not a streamed bitmap's: the fault is the previous handler's.
  if ((g_previous_segv.sa_flags & SA_SIGINFO) != 0 && g_previous_segv.sa_sigaction != nullptr) {
    g_previous_segv.sa_sigaction(signal, info, context);
  } else if (g_previous_segv.sa_handler != SIG_DFL && g_previous_segv.sa_handler != SIG_IGN) {
    g_previous_segv.sa_handler(signal);
  } else {
    sigaction(SIGSEGV, &g_previous_segv, nullptr);  // the fault comes again, as it would have
  }
}

bool WatchTouches() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_sigaction = OnTouch;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    return sigaction(SIGSEGV, &action, &g_previous_segv) == 0;
  }();
  return installed;
}

SurfaceRecord::~SurfaceRecord() {
  if (reserved != nullptr) Unwatch(this);
  if (own_bits != nullptr) HeapFree(GetProcessHeap(), 0, own_bits);
  if (reserved != nullptr) munmap(reserved, reserved_bytes);
  if (stream != nullptr) --g_streamed;
}

std::atomic<size_t> g_live_surfaces{0};
std::atomic<size_t> g_live_locks{0};
std::atomic<ULONG> g_next_uniq{1};
std::atomic<uint64_t> g_bits_limit{0};  // test switch: 0 = no limit

// The driver entry each hook hands the drawing call to.
struct HookEntry {
  FLONG hook;
  ULONG index;
};
constexpr HookEntry kHookEntries[] = {
    {HOOK_BITBLT, INDEX_DrvBitBlt},     {HOOK_STRETCHBLT, INDEX_DrvStretchBlt},
    {HOOK_TEXTOUT, INDEX_DrvTextOut},   {HOOK_STROKEPATH, INDEX_DrvStrokePath},
    {HOOK_FILLPATH, INDEX_DrvFillPath}, {HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath},
    {HOOK_COPYBITS, INDEX_DrvCopyBits}, {HOOK_STRETCHBLTROP, INDEX_DrvStretchBltROP},
};

SurfaceRecord* FindSurface(HSURF hsurf) {
  auto* record = static_cast<SurfaceRecord*>(
      FindHandle(reinterpret_cast<uintptr_t>(hsurf), ObjectKind::kSurface));
  if (record == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return record;
}

void Destroy(SurfaceRecord* record) {
  RemoveAddress(ObjectKind::kSurface, &record->so);
  delete record;
  --g_live_surfaces;
}

// Registers a new surface record; null (and the record freed) when the
// table is full.
uintptr_t Register(std::unique_ptr<SurfaceRecord> record) {
  uintptr_t handle = AddHandle(ObjectKind::kSurface, record.get());
  if (handle == 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  record->handle = handle;
  record->so.hsurf = reinterpret_cast<HSURF>(handle);
  record->so.iUniq = g_next_uniq++;
  AddAddress(ObjectKind::kSurface, &record->so, record.get());
  record.release();
  ++g_live_surfaces;
  return handle;
}

// The byte and bit position of pixel (x, y), or null outside the bitmap.
BYTE* RowOf(const SURFOBJ* so, LONG x, LONG y) {
  if (so == nullptr || so->pvScan0 == nullptr || x < 0 || y < 0 || x >= so->sizlBitmap.cx ||
      y >= so->sizlBitmap.cy) {
    return nullptr;
  }
  return static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
}

}  // namespace

ULONG FormatBitsPerPixel(ULONG format) {
  switch (format) {
    case BMF_1BPP:
      return 1;
    case BMF_4BPP:
      return 4;
    case BMF_8BPP:
      return 8;
    case BMF_16BPP:
      return 16;
    case BMF_24BPP:
      return 24;
    case BMF_32BPP:
      return 32;
  }
  return 0;
}

uint64_t AlignedStride(ULONG format, LONG width) {
  ULONG bpp = FormatBitsPerPixel(format);
  if (bpp == 0 || width < 1) return 0;
  return (static_cast<uint64_t>(width) * bpp + 31) / 32 * 4;
}

bool ReadPixel(const SURFOBJ* so, LONG x, LONG y, ULONG* value) {
  const BYTE* row = RowOf(so, x, y);
  if (row == nullptr || value == nullptr) return false;
  switch (so->iBitmapFormat) {
    case BMF_1BPP:
      *value = (row[x / 8] >> (7 - x % 8)) & 1;
      return true;
    case BMF_4BPP:
      *value = (x % 2 == 0) ? row[x / 2] >> 4 : row[x / 2] & 0xF;
      return true;
    case BMF_8BPP:
      *value = row[x];
      return true;
    case BMF_16BPP:
      *value = row[2 * x] | (row[2 * x + 1] << 8);
      return true;
    case BMF_24BPP: {
      const BYTE* p = row + 3 * static_cast<ptrdiff_t>(x);
      *value = p[0] | (p[1] << 8) | (p[2] << 16);
      return true;
    }
    case BMF_32BPP: {
      const BYTE* p = row + 4 * static_cast<ptrdiff_t>(x);
      *value = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<ULONG>(p[3]) << 24);
      return true;
    }
  }
  return false;
}

bool WritePixel(SURFOBJ* so, LONG x, LONG y, ULONG value) {
  BYTE* row = RowOf(so, x, y);
  if (row == nullptr) return false;
  switch (so->iBitmapFormat) {
    case BMF_1BPP: {
      BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      row[x / 8] = (value & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit);
      return true;
    }
    case BMF_4BPP: {
      BYTE& b = row[x / 2];
      b = (x % 2 == 0) ? static_cast<BYTE>((b & 0x0F) | ((value & 0xF) << 4))
                       : static_cast<BYTE>((b & 0xF0) | (value & 0xF));
      return true;
    }
    case BMF_8BPP:
      row[x] = static_cast<BYTE>(value);
      return true;
    case BMF_16BPP:
      row[2 * x] = static_cast<BYTE>(value);
      row[2 * x + 1] = static_cast<BYTE>(value >> 8);
      return true;
    case BMF_24BPP:
    case BMF_32BPP: {
      int bytes = so->iBitmapFormat == BMF_24BPP ? 3 : 4;
      BYTE* p = row + bytes * static_cast<ptrdiff_t>(x);
      for (int i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(value >> (8 * i));
      return true;
    }
  }
  return false;
}

bool QuerySurface(HSURF hsurf, SurfaceState* state) {
  SurfaceRecord* record = FindSurface(hsurf);
  if (record == nullptr || state == nullptr) return false;
  state->hdev = record->so.hdev;
  state->dhpdev = record->so.dhpdev;
  state->hooks = record->hooks;
  state->banding = record->banding;
  state->palette = record->palette;
  state->type = record->so.iType;
  state->format = record->so.iBitmapFormat;
  state->size = record->so.sizlBitmap;
  state->locks = record->locks;
  return true;
}

HBITMAP CreateStreamedBitmap(SIZEL size, ULONG format, std::unique_ptr<RowMaker> maker) {
  const uint64_t stride = AlignedStride(format, size.cx);
  if (stride == 0 || size.cy < 1 || maker == nullptr ||
      stride * static_cast<uint64_t>(size.cy) > kMaxBitmapBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(stride * static_cast<uint64_t>(size.cy));
  auto record = std::unique_ptr<SurfaceRecord>(new (std::nothrow) SurfaceRecord);
  if (record) {
    try {
      record->stream = std::make_unique<StreamedRows>(size, stride, std::move(maker));
      ++g_streamed;
    } catch (const std::bad_alloc&) {
      record.reset();
    }
  }
  // Address space where the bits will be, no memory taken: a reader outside
  // the engine (a driver sending the picture as it is) that touches it has
  // the bitmap made whole there first, as if it had always been.
  void* reserved = record ? mmap(nullptr, bytes, PROT_NONE,
                                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0)
                          : MAP_FAILED;
  if (reserved == MAP_FAILED || !WatchTouches()) {
    if (reserved != MAP_FAILED) munmap(reserved, bytes);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->reserved = reserved;
  record->reserved_bytes = bytes;
  Watch(record.get());
  SURFOBJ& so = record->so;
  so.sizlBitmap = size;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = reserved;
  so.pvScan0 = reserved;
  so.lDelta = static_cast<LONG>(stride);
  so.fjBitmap = BMF_TOPDOWN;
  so.iBitmapFormat = format;
  so.iType = STYPE_BITMAP;
  return reinterpret_cast<HBITMAP>(Register(std::move(record)));
}

bool FillStreamedBitmap(const SURFOBJ* so) {
  if (g_streamed.load(std::memory_order_relaxed) == 0 || so == nullptr) return true;
  auto* record = static_cast<SurfaceRecord*>(FindAddress(ObjectKind::kSurface, so));
  if (record == nullptr || record->stream == nullptr) return true;
  if (const uint64_t limit = g_bits_limit.load(); limit != 0 && record->reserved_bytes > limit) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  if (!Claim(record)) return record->stream == nullptr || record->stream->failure().empty();
  return MakeWhole(record);
}

bool FinishStreamedBitmap(const SURFOBJ* so) {
  StreamedRows* stream = StreamedRowsOf(so);
  return stream == nullptr || stream->Hold(so->sizlBitmap.cy, so->sizlBitmap.cy);
}

bool StreamedBitmapFailure(HSURF hsurf, std::string* reason) {
  SurfaceRecord* record = FindSurface(hsurf);
  if (record == nullptr || record->stream == nullptr || record->stream->failure().empty())
    return false;
  if (reason != nullptr) *reason = record->stream->failure();
  return true;
}

StreamedRows* StreamedRowsOf(const SURFOBJ* so) {
  if (g_streamed.load(std::memory_order_relaxed) == 0 || so == nullptr || so->iType != STYPE_BITMAP)
    return nullptr;
  auto* record = static_cast<SurfaceRecord*>(FindAddress(ObjectKind::kSurface, so));
  return record == nullptr ? nullptr : record->stream.get();
}

namespace test {
size_t LiveSurfaceCount() { return g_live_surfaces.load(); }
size_t LiveSurfaceLockCount() { return g_live_locks.load(); }
void LimitBitmapBits(uint64_t bytes) { g_bits_limit = bytes; }
bool IsStreamed(const SURFOBJ* so) { return StreamedRowsOf(so) != nullptr; }
}  // namespace test

}  // namespace platform::gdi

namespace gdi = platform::gdi;
using gdi::ObjectKind;
using gdi::SurfaceRecord;

HBITMAP EngCreateBitmap(SIZEL sizl, LONG lWidth, ULONG iFormat, FLONG fl, PVOID pvBits) {
  ULONG bpp = gdi::FormatBitsPerPixel(iFormat);
  if (bpp == 0 || sizl.cx < 1 || sizl.cy < 1 || lWidth < 0 ||
      (fl & ~(BMF_TOPDOWN | BMF_NOZEROINIT | gdi::kWrittenWhole)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uint64_t packed = (static_cast<uint64_t>(sizl.cx) * bpp + 7) / 8;
  uint64_t stride = lWidth == 0 ? gdi::AlignedStride(iFormat, sizl.cx) : lWidth;
  uint64_t bytes = stride * static_cast<uint64_t>(sizl.cy);
  if (stride < packed || bytes > gdi::kMaxBitmapBytes) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto record = std::unique_ptr<SurfaceRecord>(new (std::nothrow) SurfaceRecord);
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  BYTE* bits = static_cast<BYTE*>(pvBits);
  if (bits == nullptr) {
    if (const uint64_t limit = gdi::g_bits_limit.load(); limit != 0 && bytes > limit) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // One pass over the bits: zeroed, or the heap's fill of a block not
    // asked zeroed, which is the marker; bits the caller writes whole
    // (gdi::kWrittenWhole, the engine's own) get neither.
    static_assert(gdi::kUnwrittenMarker == 0xA5, "the heap's fill of blocks not zeroed");
    if (fl & gdi::kWrittenWhole)
      record->own_bits = platform::HeapAllocUnfilled(bytes);
    else
      record->own_bits =
          HeapAlloc(GetProcessHeap(), (fl & BMF_NOZEROINIT) != 0 ? 0 : HEAP_ZERO_MEMORY, bytes);
    if (record->own_bits == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    bits = static_cast<BYTE*>(record->own_bits);
  }
  SURFOBJ& so = record->so;
  so.sizlBitmap = sizl;
  so.cjBits = static_cast<ULONG>(bytes);
  so.pvBits = bits;
  so.iBitmapFormat = iFormat;
  so.iType = STYPE_BITMAP;
  if (fl & BMF_TOPDOWN) {
    so.pvScan0 = bits;
    so.lDelta = static_cast<LONG>(stride);
    so.fjBitmap = BMF_TOPDOWN;
  } else {
    so.pvScan0 = bits + stride * static_cast<uint64_t>(sizl.cy - 1);
    so.lDelta = -static_cast<LONG>(stride);
  }
  return reinterpret_cast<HBITMAP>(gdi::Register(std::move(record)));
}

HSURF EngCreateDeviceSurface(DHSURF dhsurf, SIZEL sizl, ULONG iFormatCompat) {
  if (gdi::FormatBitsPerPixel(iFormatCompat) == 0 || sizl.cx < 1 || sizl.cy < 1) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto record = std::unique_ptr<SurfaceRecord>(new (std::nothrow) SurfaceRecord);
  if (!record) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  record->so.dhsurf = dhsurf;
  record->so.sizlBitmap = sizl;
  record->so.iBitmapFormat = iFormatCompat;
  record->so.iType = STYPE_DEVICE;
  return reinterpret_cast<HSURF>(gdi::Register(std::move(record)));
}

BOOL EngAssociateSurface(HSURF hsurf, HDEV hdev, FLONG flHooks) {
  SurfaceRecord* record = gdi::FindSurface(hsurf);
  if (record == nullptr) return FALSE;
  gdi::DeviceRecord* device = gdi::FindDevice(hdev);
  if (device == nullptr) return FALSE;
  if ((flHooks & ~gdi::kKnownHooks) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A hooked call goes to the driver: it must have the entry.
  for (const gdi::HookEntry& e : gdi::kHookEntries) {
    if ((flHooks & e.hook) && device->Function(e.index) == nullptr) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
  }
  record->so.hdev = hdev;
  record->so.dhpdev = device->dhpdev;
  record->hooks = flHooks;
  record->palette = device->palette;
  return TRUE;
}

BOOL EngMarkBandingSurface(HSURF hsurf) {
  SurfaceRecord* record = gdi::FindSurface(hsurf);
  if (record == nullptr) return FALSE;
  // The engine renders bands itself: only a bitmap can be one.
  if (record->so.iType != STYPE_BITMAP) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  record->banding = true;
  return TRUE;
}

SURFOBJ* EngLockSurface(HSURF hsurf) {
  SurfaceRecord* record = gdi::FindSurface(hsurf);
  if (record == nullptr) return nullptr;
  ++record->locks;
  ++gdi::g_live_locks;
  return &record->so;
}

void EngUnlockSurface(SURFOBJ* pso) {
  auto* record = static_cast<SurfaceRecord*>(gdi::FindAddress(ObjectKind::kSurface, pso));
  if (record == nullptr || record->locks == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  --record->locks;
  --gdi::g_live_locks;
  if (record->deleted && record->locks == 0) gdi::Destroy(record);
}

BOOL EngDeleteSurface(HSURF hsurf) {
  auto* record = static_cast<SurfaceRecord*>(
      gdi::TakeHandle(reinterpret_cast<uintptr_t>(hsurf), ObjectKind::kSurface));
  if (record == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (record->locks > 0) {
    record->deleted = true;
  } else {
    gdi::Destroy(record);
  }
  return TRUE;
}
