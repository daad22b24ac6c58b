/*
 * Serves two known folders, the task allocator and a fixed common-controls version. Folder paths
 * are built from machine facts and handed out in memory from CoTaskMemAlloc, which is plain malloc
 * here, so CoTaskMemFree must release them. RegisterShellModules publishes the same functions by
 * name.
 */
#include "platform/system/shell.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/machine.h"
#include "platform/system/module.h"

HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD, HANDLE, LPWSTR* path) {
  if (path == nullptr) return E_INVALIDARG;
  *path = nullptr;
  const bool documents = std::memcmp(&rfid, &FOLDERID_Documents, sizeof(GUID)) == 0;
  if (!documents && std::memcmp(&rfid, &FOLDERID_LocalAppDataLow, sizeof(GUID)) != 0)
    return E_INVALIDARG;
  // Tested after the folder ID, so an unknown folder still reports E_INVALIDARG while this fact is
  // set.
  if (platform::MachineFactInt("KnownFolderFails") != 0) return kHresultFileNotFound;
  const std::u16string folder = documents ? platform::MachineFact("UserProfile") + u"\\Documents"
                                          : platform::MachineFact("LocalAppDataLow");
  // The extra WCHAR holds the terminator, which the copy below takes along from c_str().
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((folder.size() + 1) * sizeof(WCHAR)));
  if (out == nullptr) return E_OUTOFMEMORY;
  std::memcpy(out, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
  *path = out;
  return S_OK;
}

// malloc(0) may return null; asking for one byte instead keeps null as the sign of failure alone.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }

void CoTaskMemFree(LPVOID p) { std::free(p); }

HRESULT CommonControlsGetVersion(DLLVERSIONINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(DLLVERSIONINFO)) return E_INVALIDARG;
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 0;
  info->dwBuildNumber = 0;
  info->dwPlatformID = 2;  // DLLVER_PLATFORM_NT
  return S_OK;
}

namespace platform {

void RegisterShellModules() {
  RegisterBuiltinModule(
      u"shell32.dll", {{"SHGetKnownFolderPath", reinterpret_cast<FARPROC>(&SHGetKnownFolderPath)}});
  RegisterBuiltinModule(u"ole32.dll",
                        {{"CoTaskMemAlloc", reinterpret_cast<FARPROC>(&CoTaskMemAlloc)},
                         {"CoTaskMemFree", reinterpret_cast<FARPROC>(&CoTaskMemFree)}});
  RegisterBuiltinModule(u"comctl32.dll",
                        {{"DllGetVersion", reinterpret_cast<FARPROC>(&CommonControlsGetVersion)}});
}

}  // namespace platform
