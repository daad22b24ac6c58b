// The graphics module's settings context: its operations table, context
// construction and release, default settings, the printer-wide load at
// set-up, the bidirectional state of a job and its devmode merge.
//
// Thread safety: a context belongs to one device (one thread) at a time;
// the context caches behind creation and release take the library's locks.
#ifndef GR64_BASE_GR_SETTINGS_H_
#define GR64_BASE_GR_SETTINGS_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "platform/base/win_types.h"

// The graphics module's table: the library's graphics flags with this
// module's own steps filled in. Installed by the module's attach.
const StgModuleOps& GrModuleOps();

// The rendering context of a printer: creation flags 0, kind 0x10000
// (stored as 0x20000000), through the context cache. Null, last error set,
// when the description cannot be had. Expects GrModuleOps() installed.
StgContext* GrCreateContext(HANDLE printer, LPCWSTR printer_name);
// Release: mode 0 or 4 offers it to the cache, 5 frees it at once.
void GrDestroyContext(StgContext* ctx, uint32_t mode);

// A new zeroed block with the context's defaults, owned by the caller
// (StgFreeMem); the context's own block is unchanged. A stored default
// devmode of this model keeps its own area-3 values and driver-version
// text. Null when memory is short.
StgSettingsBlock* GrCreateDefaultSettings(StgContext* ctx, uint32_t kind);

// Printer-wide settings from printer data, then a pending bidirectional
// result of the bidi INI (local printers): applied, neither written back
// nor removed. Always 1.
BOOL GrLoadPrinterSettings(StgContext* ctx);

// State byte 1223 (bidirectional communication active) for a job: the bidi
// INI's "BidiFlag" when it has one (local printers), else bit 0 of the
// printer data "BidiFlag".
void GrSetBidiActiveState(StgContext* ctx);

// Row 4 (chapters) of the group table: the library's handler, except that
// event 10 leaves the default chapter trays alone (0) and event 11
// revalidates each entry's tray and print mode but not its kind.
int GrChapterListEvent(StgContext* ctx, uint32_t event, void* arg, void* data);

// Merge flag bits.
inline constexpr uint32_t kGrMergeAny = 0x2000008;
inline constexpr uint32_t kGrMergeNoStore = 0x10000000;
inline constexpr uint32_t kGrMergePrompt = 0x4;
inline constexpr uint32_t kGrMergeKeepNotify = 0x400000;
inline constexpr uint32_t kGrMergeKeepLockOff = 0x10000;
inline constexpr uint32_t kGrMergeImageForm = 0x20000;
inline constexpr uint32_t kGrMergeSettingsChange = 0xC220004;
inline constexpr uint32_t kGrMergeNodeActions = 0x1D220004;
inline constexpr uint32_t kGrMergeRefresh = 0x40000000;
// What the end of a full settings-file restore merges with.
inline constexpr uint32_t kGrRestoreMergeFlags = 0x10000008;
// What the device's enable step merges with.
inline constexpr uint32_t kGrEnableMergeFlags = 0x10008;

// Merges `incoming` (null: none; `size` bytes readable at it) into the
// context's live block. FALSE when memory is short: the live block is then
// unchanged. A devmode whose sizes do not hold together inside `size`, or
// of another model, gives its public fields only.
BOOL GrMergeDevmode(StgContext* ctx, const DEVMODEW* incoming, size_t size, uint32_t flags);

#endif  // GR64_BASE_GR_SETTINGS_H_
