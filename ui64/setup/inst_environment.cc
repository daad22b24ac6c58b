/*
 * Reads and writes machine-wide registry values and answers small yes-or-no questions about
 * printers and settings. Writes go through InstWriteMachineRegValue and reads through
 * EnvReadMachineRegistry; InstEnsureLogRegistry combines the two and writes a log value only where
 * the read gave nothing usable. The remaining functions are thin wrappers that turn another
 * module's answer into TRUE or FALSE, or pass it on. No state is kept here between calls.
 */
#include "ui64/setup/inst_environment.h"

#include <iterator>

#include "common/devmode/model_values.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "platform/base/wstr.h"
#include "platform/store/registry.h"
#include "platform/system/environment.h"

// `size` counts bytes, so for REG_SZ it must include the terminating null. A null `name` sets the
// key's default value; null `data` is refused before the key is created.
BOOL InstWriteMachineRegValue(LPCWSTR key, LPCWSTR name, const void* data, DWORD size, DWORD type) {
  if (key == nullptr || data == nullptr) return FALSE;
  HKEY handle = nullptr;
  // The registry's status becomes the last error: a caller shows it.
  LONG rc = RegCreateKeyW(HKEY_LOCAL_MACHINE, key, &handle);
  if (rc == ERROR_SUCCESS) {
    rc = RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(handle);
  }
  if (rc != ERROR_SUCCESS) SetLastError(static_cast<DWORD>(rc));
  return rc == ERROR_SUCCESS ? TRUE : FALSE;
}

BOOL InstWriteDriverRegValue(LPCWSTR name, const void* data, DWORD size) {
  return InstWriteMachineRegValue(kEnvTavoDrvKey, name, data, size, REG_SZ);
}

BOOL InstIsSaveDeviceSetupOn(StgContext*) {
  WCHAR value[kInstRegTextBytes / sizeof(WCHAR)] = {};
  if (!EnvReadMachineRegistry(kInstCustomSetupKey, kInstSaveDeviceSetupValue, value,
                              kInstRegTextBytes))
    return FALSE;
  // Compared with the number 1, not the character: a buffer starting with the text "1" holds 0x31
  // and gives FALSE.
  return value[0] == 1 ? TRUE : FALSE;
}

BOOL InstEnsureLogRegistry(StgContext*) {
  // One character beyond the 520 bytes read keeps the text terminated.
  WCHAR folder[kInstRegTextBytes / sizeof(WCHAR) + 1] = {};
  const bool readable =
      EnvReadMachineRegistry(kInstLogKey, kInstLogDirectoryValue, folder, kInstRegTextBytes) != 0;
  if (!readable || folder[0] == 0) {
    WCHAR windows[kEnvPathChars] = {};
    const UINT n = GetWindowsDirectoryW(windows, kEnvPathChars);
    // Written only if the whole path fits. With "C:\Windows" it has 10 + 1 + 12 = 23 characters,
    // stored as 24 * 2 = 48 bytes with the terminator.
    if (n != 0 && n < kEnvPathChars && WStrCopy(folder, std::size(folder), windows) &&
        WStrCat(folder, std::size(folder), u"\\") &&
        WStrCat(folder, std::size(folder), kInstLogFolderName))
      InstWriteMachineRegValue(kInstLogKey, kInstLogDirectoryValue, folder,
                               static_cast<DWORD>((WStrLen(folder) + 1) * sizeof(WCHAR)), REG_SZ);
  }
  DWORD size = 0;
  if (!EnvReadMachineRegistry(kInstLogKey, kInstMaxLogSizeValue, &size, sizeof size)) {
    const DWORD max_size = kInstDefaultMaxLogSize;
    InstWriteMachineRegValue(kInstLogKey, kInstMaxLogSizeValue, &max_size, sizeof max_size,
                             REG_DWORD);
  }
  return TRUE;
}

BOOL InstIsLocalPrinter(HANDLE printer) {
  return EnvIsServerConnectionByPrinter(printer) ? FALSE : TRUE;
}

BOOL InstIsLocalPrinterInfo(const PRINTER_INFO_2W* info2) {
  return EnvIsServerConnectionInfo(info2) ? FALSE : TRUE;
}

LPWSTR InstBracketsToCommas(LPWSTR text) { return EnvMapSectionName(text); }

BOOL InstHasOfferedValues(StgContext* ctx, uint32_t setting_id) {
  DWORD count = 0;
  // Asked with no buffer and a count of 0, the list can only be "too small" when there is at least
  // one value to return.
  return StgListSettingValues(ctx, setting_id, 0, nullptr, &count) == kStgListTooSmall ? TRUE
                                                                                       : FALSE;
}
