// The driver entry points the engine calls, as the function types it looks
// up: DrvEnableDriver and DrvQueryDriverInfo by export name, the others by
// engine function index in the driver's table (device_info.h).
#ifndef PLATFORM_GDI_DRIVER_ENTRY_H_
#define PLATFORM_GDI_DRIVER_ENTRY_H_

#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/path_types.h"
#include "platform/gdi/surface_types.h"

using PFN_DrvEnableDriver = BOOL (*)(ULONG engine_version, ULONG cj, DRVENABLEDATA* ded);
using PFN_DrvQueryDriverInfo = BOOL (*)(DWORD mode, PVOID buffer, DWORD cb, DWORD* needed);
using PFN_DrvDisableDriver = void (*)();
using PFN_DrvEnablePDEV = DHPDEV (*)(DEVMODEW* devmode, LPWSTR logical_address, ULONG patterns,
                                     HSURF* pattern_handles, ULONG cj_caps, ULONG* gdiinfo,
                                     ULONG cj_devinfo, DEVINFO* devinfo, HDEV hdev,
                                     LPWSTR device_name, HANDLE printer);
using PFN_DrvCompletePDEV = void (*)(DHPDEV dhpdev, HDEV hdev);
using PFN_DrvDisablePDEV = void (*)(DHPDEV dhpdev);
using PFN_DrvEnableSurface = HSURF (*)(DHPDEV dhpdev);
using PFN_DrvDisableSurface = void (*)(DHPDEV dhpdev);
using PFN_DrvRealizeBrush = BOOL (*)(BRUSHOBJ* brush, SURFOBJ* target, SURFOBJ* pattern,
                                     SURFOBJ* mask, XLATEOBJ* xlate, ULONG hatch);
using PFN_DrvCopyBits = BOOL (*)(SURFOBJ* dest, SURFOBJ* src, CLIPOBJ* clip, XLATEOBJ* xlate,
                                 RECTL* dest_rect, POINTL* src_point);

#endif  // PLATFORM_GDI_DRIVER_ENTRY_H_
