#include "gr64/device/gr_device.h"

#include <cstring>

#include "common/env/ini_paths.h"
#include "common/env/plugins.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_fonts.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/base/gr_settings.h"
#include "gr64/device/gr_entry.h"
#include "gr64/draw/gr_color_transform.h"
#include "gr64/stream/gr_output_library.h"
#include "platform/base/last_error.h"
#include "platform/gdi/palette.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"

namespace {

// The devmode the engine hands in holds its public and private parts.
size_t DevmodeBytes(const DEVMODEW* devmode) {
  return static_cast<size_t>(devmode->dmSize) + devmode->dmDriverExtra;
}

// Steps of the enable after the state exists; false leaves the release to
// the caller.
bool EnableSteps(GrPdev* pdev, DEVMODEW* devmode, ULONG patterns, HSURF* pattern_handles,
                 ULONG gdiinfo_size, ULONG* gdiinfo, ULONG devinfo_size, DEVINFO* devinfo) {
  if (pdev->module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  pdev->ctx = GrCreateContext(pdev->printer, nullptr);
  if (pdev->ctx == nullptr) return false;
  size_t devmode_bytes = devmode != nullptr ? DevmodeBytes(devmode) : 0;
  if (!GrMergeDevmode(pdev->ctx, devmode, devmode_bytes, kGrEnableMergeFlags)) return false;
  if (devmode != nullptr) {
    pdev->devmode = static_cast<DEVMODEW*>(GrPoolAlloc(pdev->pool, devmode_bytes));
    if (pdev->devmode == nullptr) return false;
    std::memcpy(pdev->devmode, devmode, devmode_bytes);
  }
  GrInitPdevFromSettings(pdev);
  GrFillGdiInfo(pdev, gdiinfo_size, gdiinfo);
  ULONG pattern_size = GrHalftonePatternSize(pdev->resolution, pdev->resolution);
  if (!GrFillDevInfo(pdev, devinfo_size, devinfo, pattern_size)) return false;
  pdev->font_tables = nullptr;
  if (devinfo != nullptr && devinfo_size >= offsetof(DEVINFO, cFonts) + sizeof(ULONG))
    devinfo->cFonts = 0;
  if (pattern_handles != nullptr && patterns > 0)
    std::memset(pattern_handles, 0, patterns * sizeof(HSURF));
  pdev->clip_cache = GrCreateClipCache(pdev);
  if (pdev->clip_cache == nullptr) return false;
  pdev->os_version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOW);
  GetVersionExW(&pdev->os_version);
  return true;
}

}  // namespace

DHPDEV DrvEnablePDEV(DEVMODEW* devmode, LPWSTR /*logical_address*/, ULONG patterns,
                     HSURF* pattern_handles, ULONG gdiinfo_size, ULONG* gdiinfo, ULONG devinfo_size,
                     DEVINFO* devinfo, HDEV /*hdev*/, LPWSTR /*device_name*/, HANDLE printer) {
  GrPdev* pdev = GrNewPdev(printer, GrModuleHandle());
  if (pdev == nullptr) return nullptr;
  if (!EnableSteps(pdev, devmode, patterns, pattern_handles, gdiinfo_size, gdiinfo, devinfo_size,
                   devinfo)) {
    DWORD error = GetLastError();
    if (pdev->palette != nullptr) EngDeletePalette(pdev->palette);
    EnvFreePluginList(pdev->plugins);
    GrReleasePdevParts(pdev);
    SetLastError(error);
    return nullptr;
  }
  return reinterpret_cast<DHPDEV>(pdev);
}

void DrvCompletePDEV(DHPDEV dhpdev, HDEV hdev) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  pdev->hdev = hdev;
}

void DrvDisablePDEV(DHPDEV dhpdev) {
  GrPdev* pdev = GrPdevOf(dhpdev);
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  GrAbandonOpenDocument(pdev);
  // A reset that took the transform over has cleared these handles here.
  GrReleaseColorTransform(pdev);
  GrFreeClipCache(pdev, pdev->clip_cache);
  pdev->clip_cache = nullptr;
  if (pdev->palette != nullptr) {
    EngDeletePalette(pdev->palette);
    pdev->palette = nullptr;
  }
  GrFreeFontTables(pdev, pdev->font_tables);
  EnvFreePluginList(pdev->plugins);
  pdev->plugins = nullptr;
  GrFreeFilterLibraries(pdev->filter_libraries);
  pdev->filter_libraries = nullptr;
  GrReleasePdevParts(pdev);
}

void GrReleasePdevParts(GrPdev* pdev) {
  if (pdev == nullptr) return;
  GrPoolFree(pdev->pool, pdev->devmode);
  pdev->devmode = nullptr;
  pdev->module = nullptr;
  if (pdev->ctx != nullptr) {
    // A path a caller set belongs to this device, not to the next device
    // the cached context serves.
    EnvSetPrivateIniPath(pdev->ctx, nullptr);
    GrDestroyContext(pdev->ctx, 0);
  }
  pdev->ctx = nullptr;
  GrFreePdev(pdev);
}

GrClipCache* GrCreateClipCache(GrPdev* pdev) {
  auto* cache = static_cast<GrClipCache*>(GrPoolAlloc(pdev->pool, sizeof(GrClipCache)));
  if (cache == nullptr) return nullptr;
  std::memset(cache, 0, sizeof(GrClipCache));
  return cache;
}

void GrResetClipCache(GrClipCache* cache) {
  if (cache != nullptr) cache->valid = 0;
}

void GrFreeClipCache(GrPdev* pdev, GrClipCache* cache) { GrPoolFree(pdev->pool, cache); }

void GrAbandonOpenDocument(GrPdev* pdev) {
  if ((pdev->flags & kGrFlagDocumentOpen) == 0) return;
  // The library's job would otherwise stay open and the library loaded for
  // the life of the process: the document is ended and closed on the output
  // side as DrvEndDoc would. A state whose document a reset handed on holds
  // no library any more, so only the state that continues it closes it.
  GrCloseOutputSide(pdev);
  pdev->flags &= ~kGrFlagDocumentOpen;
}
