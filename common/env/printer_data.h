// Printer data and registry values of the settings library: the printer-data
// primitives, the registry readers, the administrator's locked defaults
// ("LockDefaultData") and lock values, custom paper types, the help-file
// name, the companion-tool tests and the per-user "Enabled" switch.
//
// Printer data and registry values are outside input: every value is read
// into a buffer of the exact size the caller expects; a missing value, a
// value of another type than expected or one larger than the buffer counts
// as missing and leaves the caller's buffer as it was.
//
// Stored blocks never carry addresses or secrets: the locked-defaults image
// is written with the four pointer slots and every secret setting zeroed,
// and after a read the defaults copy keeps the pointer slots it had.
//
// Registry keys are opened with KEY_READ; nothing here writes the registry.
//
// Results are BOOL (or the small codes given); nothing here reports a
// message or sets an error of its own. Thread safety: a context belongs to
// one thread; the primitives take no lock (callers that write printer data
// inside the store bracket hold the global mutex).
#ifndef COMMON_ENV_PRINTER_DATA_H_
#define COMMON_ENV_PRINTER_DATA_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"

// --- Printer-data primitives -------------------------------------------------

// Reads printer data `value_name` into `buffer` (`size` bytes). TRUE only
// when GetPrinterDataW succeeds; FALSE for a null buffer, zero size, null
// name, a missing value or one larger than `size` (buffer untouched then).
// `type_out` (optional) receives the stored type and `read_out` (optional)
// the byte count read.
BOOL EnvGetPrinterData(HANDLE printer, void* buffer, DWORD size, LPCWSTR value_name,
                       DWORD* type_out = nullptr, DWORD* read_out = nullptr);
// Reads a value that must be exactly `size` bytes of REG_BINARY (a 4-byte
// value may also be REG_DWORD, the same bytes); any other value leaves the
// buffer untouched and gives FALSE.
BOOL EnvGetPrinterDataExact(HANDLE printer, void* buffer, DWORD size, LPCWSTR value_name);
// SetPrinterDataW with REG_BINARY, or with `type`. TRUE on ERROR_SUCCESS;
// otherwise FALSE with the spooler's status as the last error.
BOOL EnvSetPrinterDataBinary(HANDLE printer, const void* data, DWORD size, LPCWSTR value_name);
BOOL EnvSetPrinterDataTyped(HANDLE printer, const void* data, DWORD size, DWORD type,
                            LPCWSTR value_name);

// --- Registry readers --------------------------------------------------------

// Opens HKLM `subkey` for reading and reads `value_name` into `buffer`
// (`size` bytes). 1 on success, 0 for a missing key or value, a value
// larger than the buffer (buffer untouched), or null arguments. `type_out`
// and `read_out` (optional) receive the value's type and byte count.
int EnvReadMachineRegistry(LPCWSTR subkey, LPCWSTR value_name, void* buffer, DWORD size,
                           DWORD* type_out = nullptr, DWORD* read_out = nullptr);
// As EnvReadMachineRegistry under HKLM "SOFTWARE\HALVO\TavoDrv".
int EnvReadDriverRegistry(LPCWSTR value_name, void* buffer, DWORD size, DWORD* type_out = nullptr,
                          DWORD* read_out = nullptr);

// Companion tools: kind 2 the job-binding tool (HKLM
// "Software\HALVO\Omnivel\Folvane" "INSTALL_COUNT"), kind 8 the preview tool
// (HKLM "Software\HALVO\Omnivel\Preview" "VERSION"). Installed when the
// value is a 4-byte REG_DWORD or REG_BINARY word that is non-zero; other
// kinds give FALSE. `ctx` is not used.
inline constexpr int kEnvCompanionJobBinding = 2;
inline constexpr int kEnvCompanionPreview = 8;
BOOL EnvIsCompanionToolInstalled(int kind, StgContext* ctx);

// When feature bit 1 is on: HKCU "SOFTWARE\HALVO\DRIVER\SETTINGS" "Enabled"
// gives wdmSpecial2 (setting 1170) = 2 for 1, 1 for 0, 0 for any other
// value or none. With the bit off nothing changes.
void EnvLoadSettingsEnabledFlag(StgContext* ctx);

// Printer data "HelpFileName" (a UTF-16 text) into `buffer` of `size_bytes`
// bytes, always terminated. 1 when read, 0 otherwise (buffer then holds "").
int EnvGetHelpFileName(LPWSTR buffer, DWORD size_bytes, StgContext* ctx);
// The same for a printer handle, without a context.
int EnvGetHelpFileNameByPrinter(LPWSTR buffer, DWORD size_bytes, HANDLE printer);

// --- Locked defaults ---------------------------------------------------------

// The printer data value holding the defaults image: a whole settings block.
inline constexpr size_t kEnvLockDefaultsSize = kStgSettingsBlockSize;
using EnvLockDefaultsImage = StgSettingsBlock;

// Reads "LockDefaultData" (REG_BINARY, exactly 10076 bytes) into the
// context's defaults copy (ws->defaults). The stored pointer slots are
// ignored: the defaults copy keeps its own. FALSE, with the copy unchanged,
// when the context has no defaults copy or the value is missing or of
// another size or type.
BOOL EnvReadLockDefaults(HANDLE printer, StgContext* ctx);
// Writes the defaults copy as "LockDefaultData" with the pointer slots and
// the secret settings zeroed. FALSE when there is no defaults copy or the
// write fails (for instance a user who may not write printer data).
BOOL EnvWriteLockDefaults(HANDLE printer, StgContext* ctx);
// Builds the image that EnvWriteLockDefaults stores from `block`: a copy
// with the pointer slots and secret members zeroed.
void EnvMakeLockDefaultsImage(const StgContext* ctx, const StgSettingsBlock* block,
                              EnvLockDefaultsImage* image);

// --- Administrator locks -----------------------------------------------------

// Applies the administrator's locks, in this order, for each lock bit set:
// tray ("LockTrayData" -> dmDefaultSource), media ("LockMediaData" ->
// tdmMediaType), print type ("LockPrnMethodData" -> tdmPrnMethod and
// tdmLockPrnMethod), colour ("LockColorData" -> dmColor), N-up
// (tdmFuncSelectNup = 1, then "LockNUPPOSTKindData" -> tdmNUPPOSTKind,
// "LockNUPTypeData" -> tdmNUPType), duplex (tdmFuncSelectDuplex = 1, then
// "LockDuplexTypeData" -> tdmDuplexType), resolution (from
// tdmLockDstResolutionBoth, see EnvGetResolutionLockMode). Each value is a
// REG_BINARY little-endian u32. Returns 0 at the first value that is missing
// (locks applied before stay), else notifies the group handlers with command
// 312 and returns 1.
int EnvApplyAdminLocks(HANDLE printer, StgContext* ctx);
// How the resolution is locked, from the description node of
// tdmDstResolutionW (38): -1 no usable node, 0 a list node with options,
// 1 a numeric-range node whose current value has non-zero low 16 bits.
int EnvGetResolutionLockMode(StgContext* ctx);

// --- Custom media ------------------------------------------------------------

inline constexpr size_t kEnvCustomMediaSlots = 16;
inline constexpr size_t kEnvCustomMediaNameBytes = 260;
inline constexpr size_t kEnvCustomMediaRecordSize = 268;
// One stored custom paper type, little-endian: u32 kind at 0, u32 character
// set at 4, an 8-bit name of at most 259 characters and a zero at 8, the
// rest of the field zero.
struct EnvCustomMediaRecord {
  uint32_t kind;
  uint32_t charset;
  char name[kEnvCustomMediaNameBytes];
};
static_assert(sizeof(EnvCustomMediaRecord) == kEnvCustomMediaRecordSize);

// wdmCustomMediaDataNum = the option code of wdmCustomMediaMaxNum; each of
// the 16 slots: kind option code 1, empty name, character-set option code 0.
void EnvResetCustomMedia(StgContext* ctx);
// Writes "CustomMediaDataNum" (u16) and "CustomMediaData" (max records,
// max = wdmCustomMediaMaxNum bounded to 16). Both writes are attempted;
// FALSE when either fails.
BOOL EnvWriteCustomMedia(HANDLE printer, StgContext* ctx);
// Resets the slots, then reads the count (exactly 2 bytes) and the records
// (whole records, at most max). The count is bounded to max and to the
// records present; names are bounded to their field and terminated. 0 when
// the count is missing or 0 or the records are missing or malformed (the
// slots stay reset); 1 when the slots were loaded.
BOOL EnvReadCustomMedia(HANDLE printer, StgContext* ctx);

#endif  // COMMON_ENV_PRINTER_DATA_H_
