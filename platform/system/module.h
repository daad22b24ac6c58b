// Module loading and resources: LoadLibraryW, GetProcAddress, LoadStringW...
//
// Three kinds of module stand behind an HMODULE:
//  - images: shared objects, loaded with dlopen(RTLD_NOW | RTLD_LOCAL). When
//    one exports "DllMain" (BOOL(HINSTANCE, DWORD, LPVOID)) it is called with
//    DLL_PROCESS_ATTACH after loading (FALSE fails the load with
//    ERROR_DLL_INIT_FAILED) and with DLL_PROCESS_DETACH before unloading.
//    An image binds to the platform library the process already has, by its
//    soname, from whatever folder it is loaded;
//  - resource libraries: files in the format of platform/resource_file.h,
//    and any file loaded with LOAD_LIBRARY_AS_DATAFILE; they have no exports;
//  - built-in system modules, found by bare name: those of the platform
//    layer ("UserEnv.dll", platform/sysinfo.h) are registered on first use
//    of the loader ("shell32.dll" and "ole32.dll", platform/shell.h, too);
//    tests and other parts add theirs with
//    RegisterBuiltinModule.
//
// Paths are Windows paths mapped into the machine root (platform/machine.h).
// A bare name (no '\', '/' or ':') is looked up among the built-in modules
// (case-insensitively), then in the System directory. Loading the same file
// again (by any spelling of its path) returns the same HMODULE and raises its
// load count; FreeLibrary lowers it and unloads at 0. Built-in modules are
// never unloaded.
//
// The module table is the process's: an HMODULE is valid in every module
// loaded into it. A stale HMODULE is refused with ERROR_MOD_NOT_FOUND; it
// becomes valid again if the same file is loaded again.
//
// Thread safety: all functions may be called from any thread. Loading,
// unloading and DllMain run under one recursive loader lock, so DllMain may
// itself load libraries. Strings and resource data handed out as pointers
// stay valid until the module is unloaded.
#ifndef PLATFORM_SYSTEM_MODULE_H_
#define PLATFORM_SYSTEM_MODULE_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

struct ResourceInfoRecord;  // module.cc
using HRSRC = ResourceInfoRecord*;

inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE = 0x00000002;
inline constexpr DWORD LOAD_WITH_ALTERED_SEARCH_PATH = 0x00000008;  // accepted, no effect
inline constexpr DWORD LOAD_LIBRARY_AS_IMAGE_RESOURCE = 0x00000020;
inline constexpr DWORD LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE = 0x00000040;

inline constexpr WORD LANG_NEUTRAL = 0;

// Resource names and types are either texts or 16-bit numbers carried in
// the pointer ("#123" texts also name number 123).
inline LPWSTR MAKEINTRESOURCEW(WORD id) {
  return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id));
}
inline bool IS_INTRESOURCE(LPCWSTR p) { return (reinterpret_cast<ULONG_PTR>(p) >> 16) == 0; }

inline LPCWSTR const RT_BITMAP = MAKEINTRESOURCEW(2);
inline LPCWSTR const RT_MENU = MAKEINTRESOURCEW(4);
inline LPCWSTR const RT_DIALOG = MAKEINTRESOURCEW(5);
inline LPCWSTR const RT_STRING = MAKEINTRESOURCEW(6);
inline LPCWSTR const RT_RCDATA = MAKEINTRESOURCEW(10);

// Null with ERROR_MOD_NOT_FOUND (missing file or bad path), ERROR_BAD_FORMAT
// (neither a shared object nor a valid resource file, or dlopen refused it),
// ERROR_BAD_EXE_FORMAT (a shared object whose headers or segments lie past
// the file's end: cut short; checked before anything is mapped),
// ERROR_DLL_INIT_FAILED or ERROR_INVALID_PARAMETER.
HMODULE LoadLibraryW(LPCWSTR file_name);
// file must be null. flags: 0 or a combination of the LOAD_ values above;
// the data-file flags load any file as a resource library without running
// its code.
HMODULE LoadLibraryExW(LPCWSTR file_name, HANDLE file, DWORD flags);
// Exports of the module itself (not of the libraries it uses, this platform
// layer among them, though dlsym would find theirs). Ordinals are
// not supported. Null with ERROR_PROC_NOT_FOUND or ERROR_MOD_NOT_FOUND.
FARPROC GetProcAddress(HMODULE module, LPCSTR proc_name);
BOOL FreeLibrary(HMODULE module);
// The Windows path the module was first loaded by (built-ins: the System
// directory and their name). module null: the running program's Windows
// path, the machine fact "ProgramPath".
// Returns the length without terminator; when cch is too small the text is
// cut to cch - 1 characters, terminated, and the result is cch with
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD cch);
// An already loaded module by bare name or path, without raising its count;
// null name gives the running program's module.
HMODULE GetModuleHandleW(LPCWSTR module_name);

// Copies string resource id into buffer (at most cch - 1 characters, never
// splitting a surrogate pair, always terminated) and returns its length.
// cch 0: stores a read-only pointer to the (unterminated) text in
// *(const WCHAR**)buffer and returns its length. A missing string, library
// or resource returns 0 with buffer[0] = 0 (when cch > 0).
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int cch);

// Binary resources of a numeric type and id. The language is the machine's
// (fact "Lcid"), else neutral, else the lowest one (FindResourceW) or exactly
// the one given (FindResourceExW).
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

namespace platform {

using BuiltinExports = std::map<std::string, FARPROC>;

// Registers (or extends) a built-in system module reached by bare name.
// Exports already registered under the same name are replaced; one given
// as null is withdrawn, and a module whose exports are all withdrawn is
// found by no lookup, as if never registered (a test takes back what it
// registered so the next test meets the process as it was).
void RegisterBuiltinModule(std::u16string_view name, const BuiltinExports& exports);

// A built-in module by bare name, never a file: the System directory is
// not searched, so a file dropped there cannot stand in for it. Null with
// ERROR_MOD_NOT_FOUND when none is registered under the name.
HMODULE LoadBuiltinModule(std::u16string_view name);

// A resource library made from a resource file's bytes held in memory (a
// tool running the templates of a file outside the machine root). It is
// known by no name: only the handle reaches it; FreeLibrary unloads it.
// Null with ERROR_BAD_FORMAT for bytes that are no valid resource file.
HMODULE LoadResourceLibraryFromBytes(std::vector<uint8_t> bytes);

namespace test {
// The load count of a module; 0 when the handle is unknown or unloaded.
int ModuleLoadCount(HMODULE module);
}  // namespace test

}  // namespace platform

#endif  // PLATFORM_SYSTEM_MODULE_H_
