// Document properties without a sheet and the devmode conversion of the
// spooler: the merge of DrvDocumentProperties without DM_PROMPT (sizes,
// merges and write-outs; the sheet road is ui64/entry/ui_document_properties.h),
// and DrvConvertDevMode (the driver's
// default devmode, a version conversion that refreshes the printer's
// stored settings, and the conversion to the 3.51 layout).
//
// The caller's devmodes are outside input: pdmOut is written only within
// the size this module announced (kStgDevmodeSize) or the caller's *size,
// and a devmode of the wrong sizes is refused with ERROR_INVALID_PARAMETER
// before anything is written.
//
// Thread safety: the caller's thread; the per-printer setup runs under the
// machine-wide mutex.
#ifndef UI64_ENTRY_UI_DOCPROPS_H_
#define UI64_ENTRY_UI_DOCPROPS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct StgContext;

// The header the document calls build for the sheet and for the merge
// without one.
struct DOCUMENTPROPERTYHEADER {
  WORD cbSize = 0;
  WORD Reserved = 0;
  HANDLE hPrinter = nullptr;
  LPWSTR pszPrinterName = nullptr;
  DEVMODEW* pdmIn = nullptr;
  DEVMODEW* pdmOut = nullptr;
  DWORD cbOut = 0;
  DWORD fMode = 0;
};
static_assert(sizeof(DOCUMENTPROPERTYHEADER) == 48);

inline constexpr DWORD kUiDmAdvanced = 0x10;  // DM_ADVANCED
inline constexpr LONG kUiIdOk = 1;
inline constexpr LONG kUiIdCancel = 2;
// The 3.51 layout: a 188-byte public part.
inline constexpr size_t kUiPublicDevmode351Size = 188;
inline constexpr WORD kUiDriverVersion351 = 0x350;

// The merge without a sheet through the printer bracket: the devmode size
// when fMode is 0 or pdmOut is null (cbOut set to it in every case); 1 on
// success; -1 on failure.
LONG UiMergeDevmodeNoUi(DOCUMENTPROPERTYHEADER* header, BOOL follow_rename);
// The context's devmode as a sheet or the merge finds it: one of another
// size, model or an incompatible version gets the built-in defaults and
// the printer-wide settings again; an older one of this model is upgraded.
void UiCheckStoredDevmode(StgContext* ctx);
// The server-sync refresh a document sheet and the merge run at their
// opening, over the printer and driver records the context was made with;
// only while the extended server sync is built in.
void UiSyncServerListsAtOpen(StgContext* ctx);

// 1 converted, 2 for the caller to fill, 0 on error (last error
// ERROR_INVALID_PARAMETER or ERROR_INSUFFICIENT_BUFFER with the needed size
// in *size).
int UiConvertDevmodeByMode(LPCWSTR printer_name, const DEVMODEW* in, DEVMODEW* out, LONG* size,
                           DWORD mode);
// DrvConvertDevMode: TRUE or FALSE with the last error set.
BOOL UiConvertDevMode(LPCWSTR printer_name, const DEVMODEW* in, DEVMODEW* out, LONG* size,
                      DWORD mode);
// 1 when the printer, opened by name for reading, is a connection to a
// print server; 0 when it cannot be opened or is local.
BOOL UiIsServerConnectionByName(LPCWSTR printer_name);

#endif  // UI64_ENTRY_UI_DOCPROPS_H_
