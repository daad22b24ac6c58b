// Known folders and the task allocator: the built-in modules "shell32.dll"
// (SHGetKnownFolderPath) and "ole32.dll" (CoTaskMemAlloc, CoTaskMemFree),
// and the common controls' version: "comctl32.dll" (DllGetVersion, 6.0),
// reached by name through LoadLibraryW and GetProcAddress as the system's
// are, and callable directly.
//
// Thread safety: any thread.
#ifndef PLATFORM_SYSTEM_SHELL_H_
#define PLATFORM_SYSTEM_SHELL_H_

#include "platform/base/win_types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
using KNOWNFOLDERID = GUID;
using REFKNOWNFOLDERID = const KNOWNFOLDERID&;

// {A520A1A4-1780-4FF6-BD18-167343C5AF16}
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
// {FDD39AD0-238F-46AF-ADB4-6C85480369C7}
inline constexpr KNOWNFOLDERID FOLDERID_Documents = {
    0xFDD39AD0, 0x238F, 0x46AF, {0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7}};

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): a known folder that is not
// there.
inline constexpr HRESULT kHresultFileNotFound = static_cast<HRESULT>(0x80070002u);

// The path of a known folder, in memory from CoTaskMemAlloc that the caller
// frees with CoTaskMemFree (also on failure, when *path is null). Two
// folders are known: FOLDERID_LocalAppDataLow, the fact "LocalAppDataLow"
// (by default "<UserProfile>\AppData\LocalLow"), given whole however long,
// and FOLDERID_Documents, "<UserProfile>\Documents"; other folders fail
// with E_INVALIDARG. flags and token are accepted and not used. The
// fact "KnownFolderFails" not 0 makes it fail with kHresultFileNotFound.
HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID rfid, DWORD flags, HANDLE token, LPWSTR* path);

// Memory of the task allocator; CoTaskMemFree(null) does nothing.
LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID p);

// The version block of DllGetVersion.
struct DLLVERSIONINFO {
  DWORD cbSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformID;
};
static_assert(sizeof(DLLVERSIONINFO) == 20);
using DllGetVersionFn = HRESULT (*)(DLLVERSIONINFO*);

// The common controls' version, 6.0: E_INVALIDARG for a null block or one
// whose cbSize is not its own.
HRESULT CommonControlsGetVersion(DLLVERSIONINFO* info);

namespace platform {
// Registers "shell32.dll", "ole32.dll" and "comctl32.dll". Called once from the built-in
// module table.
void RegisterShellModules();
}  // namespace platform

#endif  // PLATFORM_SYSTEM_SHELL_H_
