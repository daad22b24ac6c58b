// The per-printer keys of the private INI: the defaults written in five
// modes, the lists and model keys carried over from the model INI, the
// repair of incomplete list entries, the default folders of a per-user
// copy, the rewrite of the list files, and the follow-up of a printer whose
// name changed.
//
// Outside input: the model INI and the bundles are read through the INI
// readers; sections are copied whole.
//
// Thread safety: the carry-over and the rename follow-up take the
// machine-wide mutex; the others run under their callers' locks.
#ifndef UI64_SETUP_INST_PRINTER_INI_H_
#define UI64_SETUP_INST_PRINTER_INI_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

// The modes of InstWritePrinterIniDefaults.
inline constexpr int kInstIniModelKeys = 0;     // model keys and "PresetRefresh" from printer data
inline constexpr int kInstIniDefaultKst = 1;    // "DefaultKst" = the file
inline constexpr int kInstIniFolderKeys = 2;    // keys the model leaves empty, "PresetRefresh" 1
inline constexpr int kInstIniBatchBundle = 3;   // "DefaultKst" and "BatchInstKst"
inline constexpr int kInstIniBatchKstOnly = 4;  // "BatchInstKst"

// The carry-over target: 0 the common private INI of the data directory, 1
// the context's private INI.
inline constexpr int kInstCarryToCommon = 0;
inline constexpr int kInstCarryToContext = 1;

// The marker the carry-over leaves in the model INI.
inline constexpr WCHAR kInstCarryOverSection[] = u"BatchInstallDone";

BOOL InstWriteDefaultFolderKeys(StgContext* ctx);
BOOL InstCarryOverPrinterIniLocked(HANDLE printer, DWORD reserved, BOOL version_only,
                                   StgContext* ctx, int target, const PRINTER_INFO_2W* info2,
                                   const DRIVER_INFO_3W* info3);
// "DrvDefJobMergePath" and "DrvDefPreviewPath" of the printer's per-user
// copy: its folder + "\KMP" and + "\PREVIEW". 1 when the copy was located.
BOOL InstWriteDefaultFolders(HANDLE printer);
// Printer data "ClientName" reads (520 bytes) as a non-empty text.
BOOL InstHasClientName(StgContext* ctx);

#endif  // UI64_SETUP_INST_PRINTER_INI_H_
