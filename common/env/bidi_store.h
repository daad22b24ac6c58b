// Where a bidirectional configuration result is kept, and the server-sync
// gate.
//
// A result is recorded in printer data ("BidiFlag", "BidiFunc"). A caller
// that may not write printer data keeps the configured printer-wide
// settings in the printer's section of the bidi INI "KV00C171.ini" of the
// data directory instead; the next context load of a caller that may write
// printer data applies the section and deletes it (printer_store.h).
//
// Everything read back is outside input: printer-data values must have
// their exact size, INI text is read through the settings-file engine
// (settings_file.h), which checks it before anything changes, and a value
// copied from a server is refused unless it has the size the caller expects
// (checked before anything is allocated).
//
// Server synchronisation is off in the shipped modules (build features 0
// and 7 are clear): the state is then always 0.
//
// Thread safety: a context belongs to one thread. The settings-file save and
// restore take the global mutex; the single-key INI writes and the
// printer-data writes here do not.
#ifndef COMMON_ENV_BIDI_STORE_H_
#define COMMON_ENV_BIDI_STORE_H_

#include <cstdint>

#include "common/env/setup_services.h"
#include "platform/base/win_types.h"

struct StgContext;

// Printer-data value names.
inline constexpr WCHAR kEnvBidiFlagValue[] = u"BidiFlag";
inline constexpr WCHAR kEnvBidiFuncValue[] = u"BidiFunc";
inline constexpr WCHAR kEnvPresetRefreshValue[] = u"PresetRefresh";
inline constexpr WCHAR kEnvServerConnectionValue[] = u"VoskerConnection";
// Keys of the bidi INI section; "PresetRefresh" also in the private INI.
inline constexpr WCHAR kEnvBidiExFlagKey[] = u"BidiExFlag";
// "BidiFlag" read with this default means the section has none.
inline constexpr INT kEnvBidiFlagAbsent = 7;

// --- Printer data -------------------------------------------------------------

// "BidiFlag" (4 bytes) into *value; FALSE when missing or of another size.
BOOL EnvGetBidiFlag(HANDLE printer, uint32_t* value);
// Readable and bit 0 set.
BOOL EnvIsBidiFlagSet(HANDLE printer, StgContext* ctx);
BOOL EnvSetBidiFlag(HANDLE printer, uint32_t value, StgContext* ctx);
// "BidiFunc" (1 byte).
BOOL EnvGetBidiFunc(HANDLE printer, BYTE* value);
BOOL EnvSetBidiFunc(HANDLE printer, BYTE value, StgContext* ctx);
// Reads "BidiFlag" and writes the same value back: TRUE only when both
// succeed. Tells whether this caller may write printer data.
BOOL EnvRewriteBidiFlag(StgContext* ctx);
// "VoskerConnection" (4 bytes, read only).
BOOL EnvGetServerConnectionFlag(HANDLE printer, uint32_t* value, StgContext* ctx);

// --- Bidi INI -------------------------------------------------------------------

// The bidi INI's path in the data directory into `buffer` (kEnvPathChars);
// FALSE, buffer empty, when there is none.
BOOL EnvGetBidiIniPath(LPWSTR buffer, StgContext* ctx);
// Saves the printer-wide settings into the printer's section, then
// "BidiFlag" = 1, "BidiFunc" = the function bits, "BidiExFlag" = 1. 1, or
// 0 at the first write that fails (no key follows a failed save).
int EnvSaveBidiIni(StgContext* ctx);
// Restores the printer-wide settings from the printer's section, then the
// function bits := "BidiFunc" (default 0). The restore's result.
int EnvApplyBidiIni(StgContext* ctx);
// The same from `path`.
int EnvApplyBidiIniFile(LPCWSTR path, StgContext* ctx);
// Deletes the printer's section; 1, or 0 when the file cannot be written
// (the last error tells).
int EnvClearBidiIni(StgContext* ctx);
// The same for callers that have no way to answer a failure: it is logged
// once (EnvLogUnwritten).
void EnvClearBidiIniOrLog(StgContext* ctx);
// "BidiFlag" is present (read with default 7, not 7).
BOOL EnvHasBidiIniFlag(StgContext* ctx);
// "BidiFlag" is non-zero (read with default 0).
BOOL EnvGetBidiIniFlag(StgContext* ctx);
// "BidiFunc" as stored, -1 when absent (for display).
int EnvGetBidiIniFunc(StgContext* ctx);
// The single-key writers of the save, and the "BidiFunc" reader into the
// function bits (from `path`, the printer's section).
BOOL EnvWriteBidiIniFlag(StgContext* ctx, BOOL on);
BOOL EnvWriteBidiIniFunc(StgContext* ctx, BYTE bits);
BOOL EnvWriteBidiIniExFlag(StgContext* ctx, BOOL on);
void EnvReadBidiIniFunc(LPCWSTR path, StgContext* ctx);

// --- Refresh and server sync -----------------------------------------------------

// Applies a bidi INI received from the server (`path`; section: the sync
// record's name for the printer). Without a "BidiFlag" there the local
// section is deleted; otherwise the settings and function bits are taken,
// saved into the local bidi INI, and "PresetRefresh" = 1 is written to
// printer data and the private INI. Returns 1, or 0 at the first write
// that fails (the last error tells; nothing after it is written).
int EnvOnPresetRefresh(LPCWSTR path, InstServerSyncRecord* record, StgContext* ctx);
// The marks of a preset list refresh that ran: printer data
// "PresetRefresh" = 1 (4 bytes, binary), then "PresetRefresh" = "1" in the
// printer's section of the private INI. FALSE at the first write that fails.
BOOL EnvWritePresetRefreshMarkers(StgContext* ctx);

// 0 no server sync, 1 a live server connection (the device query is
// skipped), 2 server sync without one.
int EnvGetServerSyncState(StgContext* ctx);
// Build feature 7 ("KMBIDI_FLG", "DOVEZODO.dll") or 0 ("VOSKER_FLG",
// "DOVEZADO.dll"): the registry value under HKLM "Software\HALVO\Vantu
// Printer Driver" is 1 and the component is in the System directory.
BOOL EnvIsServerSyncEnabled(StgContext* ctx);
// The component's path into `path` (`capacity` characters); FALSE, path
// empty, with neither feature or when it does not fit.
BOOL EnvGetServerSyncDllPath(LPWSTR path, size_t capacity, StgContext* ctx);

// Reads one printer-data value of the server through the provider into
// `data` (expected_size bytes), storing nothing here. The size the provider
// reports must equal `expected_size` (checked before anything is
// allocated); names that do not fit the provider's buffers are refused.
// TRUE when the value was read; `size_out` is filled when given.
BOOL EnvReadServerPrinterData(LPCWSTR value_name, void* data, DWORD expected_size, DWORD* size_out,
                              InstServerSyncApi* provider);
// Copies one printer-data value from the server through the provider and
// stores it locally as `type`. The size the provider reports must equal
// `expected_size` (checked before anything is allocated); names that do not
// fit the provider's buffers are refused. TRUE when the value was read;
// `type_out`, `data` (expected_size bytes) and `size_out` are filled when
// given. FALSE leaves local printer data untouched.
BOOL EnvCopyServerPrinterData(HANDLE printer, LPCWSTR value_name, DWORD* type_out, void* data,
                              DWORD expected_size, DWORD* size_out, DWORD type,
                              InstServerSyncApi* provider);

// The sync descriptor of the bidi INI for the server-sync code.
extern const InstSyncDescriptor kEnvBidiIniSyncDescriptor;

#endif  // COMMON_ENV_BIDI_STORE_H_
