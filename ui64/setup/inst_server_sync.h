// The configuration sync with a print server: on a terminal server whose
// printer a print server serves, one of the maker's server-sync libraries
// (common/env/server_sync_api.h) copies the server printer's bidi INI,
// printer-wide settings, preset and quality lists and devmode to this
// printer.
//
// Enabling: build feature 7 (extended sync, refresh at sheet open, devmode
// pull, save-information clear; "DOVEZODO.dll", "KMBIDI_FLG") or 0 (basic
// sync; "DOVEZADO.dll", "VOSKER_FLG"), the registry value and the library
// file (EnvIsServerSyncEnabled), and the terminal-server test. The modules
// ship with both features clear: every flow ends at its first test and no
// library is loaded.
//
// Everything the library says is outside input: its texts are terminated
// inside their buffers, each size it reports is bounded before anything is
// allocated or transferred, a list path whose last component is empty, "."
// or ".." is refused, and downloads go only into folders of the printer's
// data directory. A failed export ends the flow with 0; the printer's
// "Vosker" values and marks are written only after success, and the
// connection, once made, is always closed.
//
// Each flow loads and frees the library itself; no handle outlives it.
// Thread safety: a context belongs to one thread.
#ifndef UI64_SETUP_INST_SERVER_SYNC_H_
#define UI64_SETUP_INST_SERVER_SYNC_H_

#include <cstddef>
#include <cstdint>

#include "common/env/server_sync_api.h"
#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "platform/system/sysinfo.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr size_t kInstSyncPathChars = 260;

// Indexes of the block's entry points (kEnvSyncExportNames order).
enum InstSyncExport : size_t {
  kSyncRegFileGetSize,
  kSyncRegFileGetData,
  kSyncGetPrinterData,
  kSyncGetPrinterDataSize,
  kSyncDevmode,
  kSyncDevmodeSize,
  kSyncSetDevmode,
  kSyncSaveDevmodeClear,
  kSyncGetDataFile,
  kSyncDisConnect,
  kSyncConnect,
  kSyncConnectEx,
  kSyncSaveInformationClear,
  kSyncClientOSType,
  kSyncGetServerType,
};

// One conversation with the library (zero-filled, one per flow).
struct InstSyncBlock {
  FARPROC entries[kEnvSyncExportCount];
  HMODULE module;
  uint8_t server_type;
  WCHAR server_name[kEnvSyncServerNameBytes / 2];
  char server_name_ansi[260];
  char second_text[kEnvSyncSecondTextBytes];
  char connection[kEnvSyncConnectionBytes];
  uint64_t handle;
  OSVERSIONINFOW server_version;
  char server_path[kInstSyncPathChars];
  char local_path[kInstSyncPathChars];
  WCHAR wide_path[2][kInstSyncPathChars];
};

// Zero the block, load the library of the feature in force, resolve every
// export (Basic: all but KMSetDevmode, KMSaveDevmodeClear and
// KMPrintConfigConnectEx). 1 only when every one resolved; the library is
// freed again otherwise.
BOOL InstLoadSyncLibrary(InstSyncBlock* block, StgContext* ctx);
BOOL InstLoadSyncLibraryNoContext(InstSyncBlock* block);
BOOL InstLoadSyncLibraryBasic(InstSyncBlock* block, StgContext* ctx);
void InstFreeSyncLibrary(InstSyncBlock* block);

// The terminal-server test and sync enabled.
BOOL InstCanSyncWithServer(StgContext* ctx);
BOOL InstCanSyncWithServerNoContext(HANDLE printer);

// The basic (feature 0) and extended (feature 7) sync: 1 when done or
// nothing to do, 0 otherwise (inst_services.h declares them).
// The refresh at sheet open and the devmode pull: inst_services.h.
// Copies the server printer's lists from the downloaded private INI into
// this printer's and stores its presets and quality sets (inside a change
// that is rolled back). 1; also 1 when both INIs are the same file.
BOOL InstApplyServerListsOnOpen(InstSyncBlock* block, StgContext* ctx);
// The devmode pull fills the buffer for server type 18 only, when the
// server's devmode size is the module's.

// What InstQueryServerType answers.
struct InstServerTypeRecord {
  uint8_t server_type;
};
// 1 when sync is possible and the library told the printer's server type.
BOOL InstQueryServerType(HANDLE printer, LPCWSTR printer_name, InstServerTypeRecord* record);

// The printer-data values of the sync (4 bytes, binary).
inline constexpr WCHAR kInstVoskerIniValue[] = u"VoskerIni";
BOOL InstWriteVoskerConnection(HANDLE printer, uint32_t value);
BOOL InstReadVoskerIni(HANDLE printer, uint32_t* value);
BOOL InstWriteVoskerIni(HANDLE printer, uint32_t value);
// "VoskerFlg" of section "vosker" in the downloaded private INI.
inline constexpr WCHAR kInstVoskerSection[] = u"vosker";
inline constexpr WCHAR kInstVoskerFlagKey[] = u"VoskerFlg";

// Removes '"', '*', '/', ':', '<', '>', '?', '\\' and '|' from `text` in
// place (':' too: a drive letter in a folder name would name a drive).
// Text that reaches `limit` characters without its terminator is left as
// it was: 0. 1 otherwise.
BOOL InstStripFileNameChars(LPWSTR text, size_t limit);

// The download folder of the extended sync: the data directory, the
// stripped printer name and "\" into `folder` (kInstSyncPathChars).
BOOL InstGetSyncDownloadFolder(StgContext* ctx, LPWSTR folder);

#endif  // UI64_SETUP_INST_SERVER_SYNC_H_
