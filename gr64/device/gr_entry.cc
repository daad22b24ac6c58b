#include "gr64/device/gr_entry.h"

#include "common/devmode/library_attach.h"
#include "common/stg/sys_locks.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/base/gr_settings.h"
#include "platform/base/last_error.h"

namespace {

HMODULE g_module = nullptr;

template <typename F>
PFN Entry(F* f) {
  return reinterpret_cast<PFN>(f);
}

}  // namespace

const DRVFN GrDriverFunctionTable[kGrDriverFunctionCount] = {
    {INDEX_DrvEnablePDEV, Entry(DrvEnablePDEV)},
    {INDEX_DrvDisablePDEV, Entry(DrvDisablePDEV)},
    {INDEX_DrvCompletePDEV, Entry(DrvCompletePDEV)},
    {INDEX_DrvResetPDEV, Entry(DrvResetPDEV)},
    {INDEX_DrvEnableSurface, Entry(DrvEnableSurface)},
    {INDEX_DrvDisableSurface, Entry(DrvDisableSurface)},
    {INDEX_DrvStartPage, Entry(DrvStartPage)},
    {INDEX_DrvSendPage, Entry(DrvSendPage)},
    {INDEX_DrvStartDoc, Entry(DrvStartDoc)},
    {INDEX_DrvEndDoc, Entry(DrvEndDoc)},
    {INDEX_DrvStartBanding, Entry(DrvStartBanding)},
    {INDEX_DrvNextBand, Entry(DrvNextBand)},
    {INDEX_DrvBitBlt, Entry(DrvBitBlt)},
    {INDEX_DrvStretchBlt, Entry(DrvStretchBlt)},
    {INDEX_DrvStrokePath, Entry(DrvStrokePath)},
    {INDEX_DrvFillPath, Entry(DrvFillPath)},
    {INDEX_DrvStrokeAndFillPath, Entry(DrvStrokeAndFillPath)},
    {INDEX_DrvRealizeBrush, Entry(DrvRealizeBrush)},
    {INDEX_DrvEscape, Entry(DrvEscape)},
    {INDEX_DrvGetGlyphMode, Entry(DrvGetGlyphMode)},
    {INDEX_DrvDitherColor, Entry(DrvDitherColor)},
    {INDEX_DrvCopyBits, Entry(DrvCopyBits)},
    {INDEX_DrvQueryFont, Entry(DrvQueryFont)},
    {INDEX_DrvQueryFontData, Entry(DrvQueryFontData)},
    {INDEX_DrvQueryFontTree, Entry(DrvQueryFontTree)},
    {INDEX_DrvIcmCreateColorTransform, Entry(DrvIcmCreateColorTransform)},
    {INDEX_DrvIcmDeleteColorTransform, Entry(DrvIcmDeleteColorTransform)},
    {INDEX_DrvStretchBltROP, Entry(DrvStretchBltROP)},
    {INDEX_DrvQueryAdvanceWidths, Entry(DrvQueryAdvanceWidths)},
    {INDEX_DrvTextOut, Entry(DrvTextOut)},
};

BOOL GrAttach(HMODULE module) {
  g_module = module;
  return StgLibraryAttach(module, &GrModuleOps());
}

void GrDetach() {
  StgLibraryDetach();
  g_module = nullptr;
}

HMODULE GrModuleHandle() { return g_module; }

BOOL GrQueryDriverInfo(DWORD query, PVOID buffer, DWORD size, DWORD* needed) {
  if (query != DRVQUERY_USERMODE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (needed != nullptr) *needed = sizeof(DWORD);
  if (buffer == nullptr || size < sizeof(DWORD)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  *static_cast<DWORD*>(buffer) = 1;  // a user-mode driver
  return TRUE;
}

BOOL GrFillDriverTable(ULONG engine_version, ULONG size, DRVENABLEDATA* data) {
  if (engine_version < kGrLowestEngineVersion) {
    SetLastError(ERROR_BAD_DRIVER_LEVEL);
    return FALSE;
  }
  if (size < sizeof(DRVENABLEDATA) || data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  data->iDriverVersion = kGrDriverVersion;
  data->c = kGrDriverFunctionCount;
  data->pdrvfn = const_cast<DRVFN*>(GrDriverFunctionTable);
  // The attach already set the locks up; a second full set-up would lose
  // live sections and cached contexts, so only what is missing is made.
  EnvEnsureCacheLocks();
  return TRUE;
}
