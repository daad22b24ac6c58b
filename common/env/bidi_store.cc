/*
 * Stores and recalls the outcome of a device configuration, both as printer-data values and as
 * keys beside the saved settings in an INI section. The INI functions get their path from
 * EnvGetBidiIniPath and their section from the context's printer name, so the name the context
 * holds at the call decides what is read or written. A refresh from a server runs through the same
 * apply and save steps under a temporarily exchanged name and ends with the markers. The
 * server-sync part picks one component by build feature, tests its registry value and library, and
 * copies single values through the caller's provider functions.
 */
#include "common/env/bidi_store.h"

#include <cstring>
#include <new>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/module_ops.h"
#include "platform/base/wstr.h"

namespace {

constexpr WCHAR kBidiFlagKey[] = u"BidiFlag";
constexpr WCHAR kBidiFuncKey[] = u"BidiFunc";
constexpr WCHAR kPresetRefreshKey[] = u"PresetRefresh";
constexpr WCHAR kPrinterDriverDataKey[] = u"PrinterDriverData";

// Server synchronisation: the build feature, its registry value and its
// component in the System directory. Feature 7 is asked first.
constexpr WCHAR kServerSyncKey[] = u"Software\\HALVO\\Vantu Printer Driver";
// One row ties a build feature bit to the registry value that switches it on and to the library
// that must be present for it.
struct ServerSyncComponent {
  int feature;
  LPCWSTR registry_value;
  LPCWSTR library;
};
constexpr ServerSyncComponent kServerSyncComponents[] = {
    {7, u"KMBIDI_FLG", u"DOVEZODO.dll"},
    {0, u"VOSKER_FLG", u"DOVEZADO.dll"},
};

const ServerSyncComponent* ServerSyncComponentInForce() {
  // The first set bit wins: with features 7 and 0 both on, the row of feature 0 is not reached.
  // The pointer leads to constant data and needs no release.
  for (const ServerSyncComponent& c : kServerSyncComponents)
    if (StgTestFeatureBit(c.feature)) return &c;
  return nullptr;
}

LPCWSTR Section(StgContext* ctx) { return EnvGetPrinterSectionName(ctx); }

}  // namespace

// --- Printer data -------------------------------------------------------------

BOOL EnvGetBidiFlag(HANDLE printer, uint32_t* value) {
  if (value == nullptr) return FALSE;
  return EnvGetPrinterDataExact(printer, value, sizeof(*value), kEnvBidiFlagValue);
}

BOOL EnvIsBidiFlagSet(HANDLE printer, StgContext*) {
  uint32_t flag = 0;
  // An unreadable value counts as not set. Only bit 0 is tested, so a stored 2 gives FALSE and a
  // stored 3 gives TRUE.
  return EnvGetBidiFlag(printer, &flag) && (flag & 1) != 0 ? TRUE : FALSE;
}

BOOL EnvSetBidiFlag(HANDLE printer, uint32_t value, StgContext*) {
  return EnvSetPrinterDataBinary(printer, &value, sizeof(value), kEnvBidiFlagValue);
}

BOOL EnvGetBidiFunc(HANDLE printer, BYTE* value) {
  if (value == nullptr) return FALSE;
  return EnvGetPrinterDataExact(printer, value, sizeof(*value), kEnvBidiFuncValue);
}

BOOL EnvSetBidiFunc(HANDLE printer, BYTE value, StgContext*) {
  return EnvSetPrinterDataBinary(printer, &value, sizeof(value), kEnvBidiFuncValue);
}

BOOL EnvRewriteBidiFlag(StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  uint32_t flag = 0;
  // The value must exist first: where none can be read the answer is FALSE and no write is tried.
  // Writing back what was just read keeps the stored content the same.
  if (!EnvGetBidiFlag(ctx->printer, &flag)) return FALSE;
  return EnvSetBidiFlag(ctx->printer, flag, ctx);
}

BOOL EnvGetServerConnectionFlag(HANDLE printer, uint32_t* value, StgContext*) {
  if (value == nullptr) return FALSE;
  return EnvGetPrinterDataExact(printer, value, sizeof(*value), kEnvServerConnectionValue);
}

// --- Bidi INI -------------------------------------------------------------------

BOOL EnvGetBidiIniPath(LPWSTR buffer, StgContext* ctx) {
  // The buffer must hold kEnvPathChars characters, since no capacity is passed in.
  // EnvGetDataFilePath answers with the buffer itself, so success shows only in a non-empty text.
  if (buffer == nullptr) return FALSE;
  buffer[0] = 0;
  EnvGetDataFilePath(buffer, kEnvPathChars, EnvBidiIni, ctx);
  return buffer[0] != 0 ? TRUE : FALSE;
}

BOOL EnvWriteBidiIniFlag(StgContext* ctx, BOOL on) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return FALSE;
  return EnvIniWriteString(Section(ctx), kBidiFlagKey, on ? u"1" : u"0", path);
}

BOOL EnvWriteBidiIniFunc(StgContext* ctx, BYTE bits) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return FALSE;
  // The bits are written as a decimal number, not as a character: 0x41 becomes "65", which
  // EnvReadBidiIniFunc reads back as an integer.
  const std::u16string text = Utf8ToUtf16(std::to_string(bits));
  return EnvIniWriteString(Section(ctx), kBidiFuncKey, text.c_str(), path);
}

BOOL EnvWriteBidiIniExFlag(StgContext* ctx, BOOL on) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return FALSE;
  return EnvIniWriteString(Section(ctx), kEnvBidiExFlagKey, on ? u"1" : u"0", path);
}

void EnvReadBidiIniFunc(LPCWSTR path, StgContext* ctx) {
  // A missing key reads as 0 and so clears the function bits. A number above 255 is reduced: 321
  // (0x141) becomes 65 (0x41).
  if (path == nullptr || ctx == nullptr) return;
  // Only the low byte is kept, as it was written.
  const INT bits = EnvIniReadInt(Section(ctx), kBidiFuncKey, 0, path);
  StgSetBidiConfiguredFlag(ctx, static_cast<BYTE>(bits & 0xff));
}

int EnvSaveBidiIni(StgContext* ctx) {
  WCHAR path[kEnvPathChars];
  if (ctx == nullptr || !EnvGetBidiIniPath(path, ctx)) return 0;
  // The flag marks a stored result: it is written only over settings that
  // were saved, and a key that cannot be written fails the save.
  if (!EnvSaveSettingsFile(ctx->printer, path, kEnvFileAllEntries, ctx)) return 0;
  // The chain ends at the first write that fails. "BidiFunc" comes from the context as it is now,
  // so the function bits must be set before the save is called.
  if (!EnvWriteBidiIniFlag(ctx, TRUE) || !EnvWriteBidiIniFunc(ctx, StgGetBidiConfiguredFlag(ctx)) ||
      !EnvWriteBidiIniExFlag(ctx, TRUE))
    return 0;
  return 1;
}

int EnvApplyBidiIniFile(LPCWSTR path, StgContext* ctx) {
  if (path == nullptr || path[0] == 0 || ctx == nullptr) return 0;
  // The function bits are taken from the file whatever the restore answers; the return value
  // speaks for the restore alone.
  const int restored = EnvRestoreSettingsFromFile(ctx->printer, path, kEnvFileAllEntries, ctx);
  EnvReadBidiIniFunc(path, ctx);
  return restored;
}

int EnvApplyBidiIni(StgContext* ctx) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return 0;
  return EnvApplyBidiIniFile(path, ctx);
}

int EnvClearBidiIni(StgContext* ctx) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return 0;
  // A null key stands for the section as a whole, as in the Windows profile functions, so settings
  // and flags go together.
  return EnvIniWriteString(Section(ctx), nullptr, nullptr, path) ? 1 : 0;
}

void EnvClearBidiIniOrLog(StgContext* ctx) {
  if (EnvClearBidiIni(ctx)) return;
  WCHAR path[kEnvPathChars];
  // The path is built again only for the message; null is passed when there is none.
  EnvLogUnwritten(u"the cleared bidi INI section", EnvGetBidiIniPath(path, ctx) ? path : nullptr);
}

BOOL EnvHasBidiIniFlag(StgContext* ctx) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return FALSE;
  // Presence counts here, not the value: a stored 0 gives TRUE, while EnvGetBidiIniFlag gives
  // FALSE for it. The default has to stay a number that EnvWriteBidiIniFlag does not store; it
  // writes 0 or 1.
  return EnvIniReadInt(Section(ctx), kBidiFlagKey, kEnvBidiFlagAbsent, path) != kEnvBidiFlagAbsent
             ? TRUE
             : FALSE;
}

BOOL EnvGetBidiIniFlag(StgContext* ctx) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return FALSE;
  return EnvIniReadInt(Section(ctx), kBidiFlagKey, 0, path) != 0 ? TRUE : FALSE;
}

int EnvGetBidiIniFunc(StgContext* ctx) {
  WCHAR path[kEnvPathChars];
  if (!EnvGetBidiIniPath(path, ctx)) return -1;
  WCHAR text[16] = {};
  // The key is read as text first because the integer read alone cannot tell a missing key from a
  // stored "0". An empty text also counts as absent.
  if (EnvIniReadString(Section(ctx), kBidiFuncKey, u"", text, 16, path) == 0) return -1;
  return EnvIniReadInt(Section(ctx), kBidiFuncKey, 0, path);
}

// --- Refresh and server sync -----------------------------------------------------

int EnvOnPresetRefresh(LPCWSTR path, InstServerSyncRecord* record, StgContext* ctx) {
  // With an argument or the workspace missing nothing is touched, and the answer 1 does not stop
  // the sync code.
  if (path == nullptr || record == nullptr || ctx == nullptr || ctx->ws == nullptr) return 1;
  const INT flag = EnvIniReadInt(record->section_name, kBidiFlagKey, kEnvBidiFlagAbsent, path);
  // Every write below is the answer: the sync code stops at a refresh that
  // answers 0, and nothing is marked refreshed that was not stored.
  if (flag == kEnvBidiFlagAbsent) return EnvClearBidiIni(ctx);
  // The server names the printer's section its own way: read under that
  // name, then put the printer's own name back for the local save.
  StgWorkspace* ws = ctx->ws;
  // spare_name carries the printer's own name across the exchange, so nothing called before the
  // copy back may overwrite it.
  WStrCopy(ws->spare_name, kStgNameChars, EnvGetPrinterName(ctx));
  WStrCopy(ws->printer_name, kStgNameChars, record->section_name);
  EnvApplyBidiIniFile(path, ctx);
  WStrCopy(ws->printer_name, kStgNameChars, ws->spare_name);
  if (!EnvSaveBidiIni(ctx)) return 0;
  return EnvWritePresetRefreshMarkers(ctx);
}

BOOL EnvWritePresetRefreshMarkers(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  const uint32_t one = 1;
  if (!EnvSetPrinterDataBinary(ctx->printer, &one, sizeof(one), kEnvPresetRefreshValue))
    return FALSE;
  LPCWSTR private_ini = EnvGetPrivateIniPath(ctx);
  // The private INI is optional: without a path for it the mark in printer data is enough for
  // TRUE.
  if (private_ini != nullptr && private_ini[0] != 0 &&
      !EnvIniWriteString(Section(ctx), kPresetRefreshKey, u"1", private_ini))
    return FALSE;
  return TRUE;
}

BOOL EnvGetServerSyncDllPath(LPWSTR path, size_t capacity, StgContext*) {
  if (path == nullptr || capacity == 0) return FALSE;
  path[0] = 0;
  const ServerSyncComponent* c = ServerSyncComponentInForce();
  if (c == nullptr) return FALSE;
  EnvGetSystemFilePath(path, capacity, c->library);
  return path[0] != 0 ? TRUE : FALSE;
}

BOOL EnvIsServerSyncEnabled(StgContext* ctx) {
  const ServerSyncComponent* c = ServerSyncComponentInForce();
  if (c == nullptr) return FALSE;
  uint32_t value = 0;
  DWORD read = 0;
  // The value must fill exactly four bytes and be exactly 1; another non-zero number does not
  // switch the sync on. The library is looked for only after that.
  if (EnvReadMachineRegistry(kServerSyncKey, c->registry_value, &value, sizeof(value), nullptr,
                             &read) != 1 ||
      read != sizeof(value) || value != 1)
    return FALSE;
  WCHAR library[kEnvPathChars];
  return EnvGetServerSyncDllPath(library, kEnvPathChars, ctx) && EnvFileExists(library) ? TRUE
                                                                                        : FALSE;
}

int EnvGetServerSyncState(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  if (!EnvIsTerminalServer(ctx->printer) || !EnvIsServerSyncEnabled(ctx)) return 0;
  uint32_t connection = 0;
  // A connection value that is missing, of another size or not 1 leads to state 2, not to 0,
  // because the sync itself is enabled by this point.
  if (EnvGetServerConnectionFlag(ctx->printer, &connection, ctx) && connection == 1) return 1;
  return 2;
}

BOOL EnvReadServerPrinterData(LPCWSTR value_name, void* data, DWORD expected_size, DWORD* size_out,
                              InstServerSyncApi* provider) {
  if (provider == nullptr || provider->size == nullptr || provider->read == nullptr ||
      value_name == nullptr || data == nullptr)
    return FALSE;
  // The callbacks below are handed the provider's own name buffers, so both names must be in place
  // before the size is asked. The provider is changed by this even when the read fails later.
  if (!InstSetSyncName(provider->key, kPrinterDriverDataKey) ||
      !InstSetSyncName(provider->value_name, value_name))
    return FALSE;
  uint32_t size = 0;
  if (provider->size(provider->connection, provider->server_kind, provider->printer, provider->key,
                     provider->value_name, &size) != 0)
    return FALSE;
  // The server's answer is believed only at the size this value has here,
  // so nothing larger is ever allocated for it.
  if (size != expected_size || size == 0) return FALSE;
  BYTE* buffer = new (std::nothrow) BYTE[size]();
  if (buffer == nullptr) return FALSE;
  // The provider functions answer 0 for success. Reading into a buffer of its own keeps `data` and
  // `size_out` unchanged when the read fails halfway.
  const bool read = provider->read(provider->connection, provider->server_kind, provider->printer,
                                   provider->key, provider->value_name, size, buffer) == 0;
  if (read) {
    std::memcpy(data, buffer, size);
    if (size_out != nullptr) *size_out = size;
  }
  delete[] buffer;
  return read ? TRUE : FALSE;
}

BOOL EnvCopyServerPrinterData(HANDLE printer, LPCWSTR value_name, DWORD* type_out, void* data,
                              DWORD expected_size, DWORD* size_out, DWORD type,
                              InstServerSyncApi* provider) {
  if (expected_size == 0) return FALSE;
  // A local buffer is needed because `data` may be null here, while EnvReadServerPrinterData
  // refuses a null target. That function also does the checks of the provider and the name.
  BYTE* buffer = new (std::nothrow) BYTE[expected_size]();
  if (buffer == nullptr) return FALSE;
  // The copy is done only once it is stored here: a local write that fails
  // is the answer (the spooler's last error stays), and nothing is handed
  // out as if it had been copied.
  const bool stored =
      EnvReadServerPrinterData(value_name, buffer, expected_size, nullptr, provider) &&
      EnvSetPrinterDataTyped(printer, buffer, expected_size, type, value_name);
  if (stored) {
    if (type_out != nullptr) *type_out = type;
    if (data != nullptr) std::memcpy(data, buffer, expected_size);
    if (size_out != nullptr) *size_out = expected_size;
  }
  delete[] buffer;
  return stored ? TRUE : FALSE;
}

// Read as printf formats, the doubled percent signs become single ones: the first gives
// "%SystemDrive%\_tavo\" and the file name, a form EnvExpandRootMacros can expand.
const InstSyncDescriptor kEnvBidiIniSyncDescriptor = {
    EnvBidiIni,
    {u"%%SystemDrive%%\\_tavo\\%ws", u"%%SystemRoot%%\\%ws", u"%%SystemRoot%%\\%ws"},
    EnvOnPresetRefresh,
};
