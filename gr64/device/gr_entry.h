// The graphics module's entry: its attach and detach, the answers of its
// three exports and the table of its 30 device entry points.
//
// Thread safety: attach and detach run under the loader's lock; the engine
// enables the driver once after loading, before any device exists.
#ifndef GR64_DEVICE_GR_ENTRY_H_
#define GR64_DEVICE_GR_ENTRY_H_

#include <cstddef>

#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"

// Driver version the module answers DrvEnableDriver with.
inline constexpr ULONG kGrDriverVersion = DDI_DRIVER_VERSION_NT5_01_SP1;
// Lowest engine version the module works with.
inline constexpr ULONG kGrLowestEngineVersion = DDI_DRIVER_VERSION_NT5;
inline constexpr size_t kGrDriverFunctionCount = 30;

// The rows {engine function index, entry}, in the order the module hands
// them over (not sorted by index: the engine looks them up by index).
extern const DRVFN GrDriverFunctionTable[kGrDriverFunctionCount];

// Process attach: remembers the module handle and sets up the settings
// library for this module. Detach: frees the cached contexts and
// descriptions and the cache locks, and forgets the handle.
BOOL GrAttach(HMODULE module);
void GrDetach();
// The handle remembered at attach; null before (no device can be enabled).
HMODULE GrModuleHandle();

// DrvQueryDriverInfo: only DRVQUERY_USERMODE is answered (needed size 4
// stored first; 1 in a buffer of at least 4 bytes, else
// ERROR_INSUFFICIENT_BUFFER); any other query ERROR_INVALID_PARAMETER with
// the needed size untouched.
BOOL GrQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, DWORD* needed);
// DrvEnableDriver: an engine below kGrLowestEngineVersion gets
// ERROR_BAD_DRIVER_LEVEL, a record below 16 bytes ERROR_INVALID_PARAMETER;
// otherwise the record gets the version, the row count and the table, and
// the cache locks are set up where they are not (live locks and cached
// contexts stay).
BOOL GrFillDriverTable(ULONG engine_version, ULONG size, DRVENABLEDATA* data);

#endif  // GR64_DEVICE_GR_ENTRY_H_
