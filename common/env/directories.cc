/*
 * Finds the driver, System, Windows, shared data and per-user folders and builds, expands and
 * synchronises file paths in them. A resolver usually puts its folder into a local buffer, the
 * name behind it is checked for colons and up-level parts, and Join assembles the result within
 * the capacity. The shared data directory is chosen from three sources, and the per-user folder
 * can fall back to it. Failures mostly come out as an empty text, 0 or FALSE, so callers test the
 * result before using it. The driver directory lives in a workspace field that later calls
 * overwrite, with a separate copy kept for the current scope.
 */
#include "common/env/directories.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "common/dsc/paper_geometry.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"

namespace {

// What a field-returning call gives without a context: an empty text the
// caller may write to.
LPWSTR EmptyField() {
  // One array per thread, so threads do not share it. The terminator is set again at each call
  // because a caller may have written over it; there is room for nothing more.
  static thread_local WCHAR empty[1];
  empty[0] = 0;
  return empty;
}

using View = std::u16string_view;

// The data-folder reserves: room the callers need behind the folder for
// "\_tavo" and their file names.
constexpr size_t kLiteralReserve = 47;
// The two reserves are measured at different points: this one after "\_tavo" has been appended,
// kLiteralReserve before. They differ by the six characters of that suffix, 47 - 41, and have to
// change together.
constexpr size_t kUserProfileReserve = 41;

constexpr WCHAR kSystemRootMacro[] = u"%SYSTEMROOT%";
constexpr WCHAR kSystemDriveMacro[] = u"%SYSTEMDRIVE%";
constexpr WCHAR kUserProfileMacro[] = u"%USERPROFILE%";
constexpr WCHAR kWindirMacro[] = u"%windir%";
constexpr WCHAR kSysdirMacro[] = u"%sysdir%";

// Empties a buffer that may be null or have no room at all.
void Clear(LPWSTR buffer, size_t capacity) {
  if (buffer != nullptr && capacity > 0) buffer[0] = 0;
}

// buffer = a + b + c when it fits in capacity characters; otherwise the
// buffer is emptied. The parts may not overlap the buffer.
bool Join(LPWSTR buffer, size_t capacity, View a, View b = {}, View c = {}) {
  if (buffer == nullptr || capacity == 0) return false;
  size_t n = a.size() + b.size() + c.size();
  // The extra 1 is the terminator: with a capacity of 260, 259 characters fit and 260 do not.
  if (n + 1 > capacity) {
    buffer[0] = 0;
    return false;
  }
  LPWSTR p = buffer;
  for (View v : {a, b, c}) {
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!v.empty()) std::memcpy(p, v.data(), v.size() * sizeof(WCHAR));
    p += v.size();
  }
  *p = 0;
  return true;
}

bool StartsWithI(View text, View prefix) {
  return text.size() >= prefix.size() && WStrIEqual(text.substr(0, prefix.size()), prefix);
}

// A loose test: "C:x" passes as well as "C:\x". It tells a path that already names a drive from a
// reference still to be resolved; IsAbsoluteDrivePath is the strict form.
bool IsDrivePath(LPCWSTR p) { return p != nullptr && p[0] != 0 && p[1] == u':'; }

// The third character must be a separator, so "C:x", which depends on the drive's current folder,
// is refused.
bool IsAbsoluteDrivePath(View p) {
  return p.size() >= 3 && p[1] == u':' && (p[2] == u'\\' || p[2] == u'/') &&
         ((p[0] >= u'A' && p[0] <= u'Z') || (p[0] >= u'a' && p[0] <= u'z'));
}

// A component of two or more dots (blanks aside) climbs a folder: Windows
// drops trailing dots and blanks from names.
bool HasUpLevelComponent(View text) {
  // Components are split at both kinds of slash and judged one by one. In "a\.. \b" the middle one
  // has two dots and a blank and is found; "a..b" has other characters and a single "." has too
  // few dots, so both pass.
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find_first_of(u"\\/", start);
    if (end == View::npos) end = text.size();
    size_t dots = 0;
    bool only_dots = end > start;
    for (size_t i = start; i < end; ++i) {
      if (text[i] == u'.') {
        ++dots;
      } else if (text[i] != u' ') {
        only_dots = false;
        break;
      }
    }
    if (only_dots && dots >= 2) return true;
    // For the last component end equals the text size, so start goes one past it and the loop
    // ends.
    start = end + 1;
  }
  return false;
}

// For texts that are put behind a folder: a colon could name a drive or a file stream, and an
// up-level part could leave the folder. An empty text passes.
bool SafeRest(View text) { return text.find(u':') == View::npos && !HasUpLevelComponent(text); }

// Follows GetSystemDirectoryW: the length without terminator on success, the needed size with it
// when the buffer is too small, 0 when the folder is unknown. For "C:\Windows", capacity 11
// returns 10 and capacity 10 returns 11 with the buffer unwritten. Callers must therefore treat a
// result not below their capacity as a failure.
UINT MachineFolder(const char* fact, LPWSTR buffer, UINT capacity) {
  std::u16string dir = platform::MachineFact(fact);
  while (dir.size() > 3 && dir.back() == u'\\') dir.pop_back();
  if (dir.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || dir.size() + 1 > capacity) return static_cast<UINT>(dir.size() + 1);
  Join(buffer, capacity, dir);
  return static_cast<UINT>(dir.size());
}

// The folder of a driver file path, with its "\".
bool DriverFolderOf(LPCWSTR driver_path, LPWSTR buffer) {
  if (driver_path == nullptr) return false;
  View path(driver_path, WStrNLen(driver_path, 32768));
  size_t slash = path.find_last_of(u'\\');
  // Only a drive path or a "\\" path has a usable folder; a bare file name is refused. The cut
  // keeps the last "\", so "C:\a\b.dll" gives "C:\a\" and names are appended without a separator.
  if (slash == View::npos || (!IsAbsoluteDrivePath(path) && !StartsWithI(path, u"\\\\")))
    return false;
  return Join(buffer, kEnvPathChars, path.substr(0, slash + 1));
}

// "<DriverDirectory>\3\": where this platform's version-3 drivers live.
void FallbackDriverDirectory(LPWSTR buffer) {
  // Trailing "\" are removed first so that the version folder is joined with a single one.
  std::u16string dir = platform::MachineFact("DriverDirectory");
  while (!dir.empty() && dir.back() == u'\\') dir.pop_back();
  if (dir.empty()) {
    buffer[0] = 0;
    return;
  }
  Join(buffer, kEnvPathChars, dir, u"\\3\\");
}

// The driver directory when driver information exists; false otherwise.
bool DriverDirectoryFromInfo(HANDLE printer, const DRIVER_INFO_3W* info3, LPWSTR buffer) {
  // A supplied record with a driver path decides alone: if its path is unusable the spooler is not
  // asked. Without one, the record is fetched here.
  if (info3 != nullptr && info3->pDriverPath != nullptr)
    return DriverFolderOf(info3->pDriverPath, buffer);
  auto* own = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(printer, 3));
  if (own == nullptr) return false;
  bool ok = DriverFolderOf(own->pDriverPath, buffer);
  // The record fetched above belongs to this function; the supplied one stays the caller's and is
  // not released.
  StgFreeMem(own);
  return ok;
}

HANDLE ContextPrinter(const StgContext* ctx) { return ctx != nullptr ? ctx->printer : nullptr; }
const DRIVER_INFO_3W* SuppliedDriver(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->supplied_driver : nullptr;
}
const PRINTER_INFO_2W* SuppliedPrinter(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->supplied_printer : nullptr;
}

bool FolderExists(LPCWSTR path) {
  // An existing file with this name does not count, only a directory.
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The HKLM folder value, used as it stands (an administrator sets it).
bool RegistryDataFolder(LPWSTR buffer, size_t capacity) {
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey, &key) != ERROR_SUCCESS) return false;
  WCHAR text[kEnvPathChars + 1] = {};
  DWORD type = 0;
  // The size offered leaves out the last unit of the zeroed array, so the text is terminated
  // whatever the registry returns.
  DWORD cb = kEnvPathChars * sizeof(WCHAR);
  LONG rc = RegQueryValueExW(key, kEnvDataFolderValue, nullptr, &type,
                             reinterpret_cast<LPBYTE>(text), &cb);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A text stored without its terminator gets one; a full buffer without
  // one was cut and is refused.
  size_t n = WStrNLen(text, cb / sizeof(WCHAR));
  if (n == kEnvPathChars || n == 0) return false;
  return Join(buffer, capacity, View(text, n));
}

// The three sources of the data directory, in order.
DWORD DataDirectory(LPWSTR buffer, size_t capacity, HANDLE printer, bool connection,
                    const PRINTER_INFO_2W* info2) {
  // A server connection's own folder comes first, then the registry folder, then a folder on the
  // System drive. The buffer and the returned length describe the same text.
  if (buffer == nullptr || capacity == 0) return 0;
  WCHAR folder[kEnvPathChars];
  if (connection && EnvResolveDataFolderEx(printer, kEnvDataFolderClientValue, folder,
                                           kEnvPathChars, info2) == 1) {
    // A resolved connection folder that does not fit ends the search with 0, so a small buffer
    // does not silently lead to a different directory.
    if (Join(buffer, capacity, folder)) return static_cast<DWORD>(WStrLen(buffer));
    return 0;
  }
  if (RegistryDataFolder(buffer, capacity)) return static_cast<DWORD>(WStrLen(buffer));
  UINT n = EnvGetSystemDirectory(folder, kEnvPathChars);
  // At least three characters are needed because the next step takes the drive root from the
  // front, "C:\" from "C:\Windows\System32".
  if (n < 3 || n >= kEnvPathChars) {
    buffer[0] = 0;
    return 0;
  }
  if (!Join(buffer, capacity, View(folder, 3), kEnvTavoFolder)) return 0;
  return static_cast<DWORD>(WStrLen(buffer));
}

DWORD UserDataDir(LPWSTR buffer, size_t capacity, HANDLE printer, const PRINTER_INFO_2W* info2) {
  WCHAR profile[kEnvPathChars];
  // The fallback is allowed here: where the profile cannot be had, the data directory takes its
  // place and the per-user folder goes below that.
  if (!EnvGetUserProfileDirEx(profile, kEnvPathChars, printer, FALSE, info2)) {
    Clear(buffer, capacity);
    return 0;
  }
  if (!Join(buffer, capacity, profile, u"\\", kEnvTavoFolder)) return 0;
  return static_cast<DWORD>(WStrLen(buffer));
}

// Folder + "\" + name, the name checked.
LPWSTR FolderFile(UINT (*folder_fn)(LPWSTR, UINT), LPWSTR buffer, size_t capacity, LPCWSTR name) {
  if (buffer == nullptr || capacity == 0) return buffer;
  WCHAR folder[kEnvPathChars];
  // A result of kEnvPathChars or more is the needed size and not a length; the folder buffer was
  // not filled then and must not be read.
  UINT n = folder_fn(folder, kEnvPathChars);
  if (name == nullptr || n == 0 || n >= kEnvPathChars || !EnvIsSafeRelativeName(name)) {
    buffer[0] = 0;
    return buffer;
  }
  Join(buffer, capacity, View(folder, n), u"\\", name);
  return buffer;
}

// The context's driver directory into a local buffer; false without driver
// information (no fallback folder: the reference then stays unexpanded).
bool ContextDriverDirectory(StgContext* ctx, LPWSTR out) {
  out[0] = 0;
  return DriverDirectoryFromInfo(ContextPrinter(ctx), SuppliedDriver(ctx), out) && out[0] != 0;
}

}  // namespace

// --- Driver directory ------------------------------------------------------

LPWSTR EnvGetDriverDirectoryEx(HANDLE printer, LPWSTR buffer, const DRIVER_INFO_3W* info3) {
  if (buffer == nullptr) return buffer;
  // The buffer must hold kEnvPathChars characters. When neither the supplied nor the spooler's
  // record yields a folder, the platform's driver folder is used, so the text is empty only if
  // that fails too.
  if (!DriverDirectoryFromInfo(printer, info3, buffer)) FallbackDriverDirectory(buffer);
  return buffer;
}

LPWSTR EnvGetDriverDirectoryByPrinter(HANDLE printer, LPWSTR buffer) {
  return EnvGetDriverDirectoryEx(printer, buffer, nullptr);
}

LPWSTR EnvGetDriverDirectory(StgContext* ctx) {
  // The result points into the workspace and holds until the next call that uses the field.
  // Callers that need it longer must copy it.
  if (ctx == nullptr || ctx->ws == nullptr) return EmptyField();
  StgWorkspace* ws = ctx->ws;
  // A supplied record bypasses the kept copy in both directions: it is not answered from it and
  // does not replace it.
  if (ws->supplied_driver != nullptr)
    return EnvGetDriverDirectoryEx(ctx->printer, ws->driver_directory, ws->supplied_driver);
  // The spooler's driver record is read once a scope; the field itself is
  // reused by the callers that join a name to it.
  const uint64_t scope = platform::ScopeGeneration();
  // Scope and printer must both match, so another printer handle in the same scope is read anew.
  // Scope 0 means that nothing is kept.
  if (scope != 0 && ws->kept_directory_scope == scope &&
      ws->kept_directory_printer == ctx->printer) {
    WStrCopy(ws->driver_directory, kEnvPathChars, ws->kept_directory);
    return ws->driver_directory;
  }
  EnvGetDriverDirectoryEx(ctx->printer, ws->driver_directory, nullptr);
  // The mark is cleared before the copy, so a copy that does not fit cannot leave the older text
  // marked as current.
  ws->kept_directory_scope = 0;
  if (scope != 0 && WStrCopy(ws->kept_directory, kEnvPathChars, ws->driver_directory)) {
    ws->kept_directory_scope = scope;
    ws->kept_directory_printer = ctx->printer;
  }
  return ws->driver_directory;
}

LPWSTR EnvGetDriverDirectoryFile(StgContext* ctx, LPCWSTR name) {
  LPWSTR field = EnvGetDriverDirectory(ctx);
  // An empty text may be the one-character field given without a context, so it must be returned
  // here before anything longer is written to it.
  if (field[0] == 0) return field;
  WCHAR folder[kEnvPathChars];
  // The folder moves to a local buffer because the result goes into the same field and the parts
  // of Join may not overlap the target.
  Join(folder, kEnvPathChars, field);
  if (name == nullptr || !EnvIsSafeRelativeName(name)) {
    field[0] = 0;
    return field;
  }
  Join(field, kEnvPathChars, folder, name);
  return field;
}

LPWSTR EnvGetDriverFilePathEx(LPWSTR buffer, size_t capacity, LPCWSTR name, HANDLE printer,
                              const DRIVER_INFO_3W* info3) {
  // A refused name or missing driver information leaves the buffer as it was, so callers must
  // initialise it. Unlike EnvGetDriverDirectoryEx, there is no fallback folder; only a result that
  // is too long empties the buffer.
  if (buffer == nullptr || capacity == 0 || name == nullptr || !EnvIsSafeRelativeName(name))
    return buffer;
  WCHAR folder[kEnvPathChars];
  if (DriverDirectoryFromInfo(printer, info3, folder)) Join(buffer, capacity, folder, name);
  return buffer;
}

LPWSTR EnvGetDriverFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name, HANDLE printer) {
  return EnvGetDriverFilePathEx(buffer, capacity, name, printer, nullptr);
}

LPWSTR EnvGetLanguageResourcePath(StgContext* ctx) {
  LPWSTR field = EnvGetDriverDirectory(ctx);
  if (field[0] == 0) return field;
  // The resource library the description names, else the model's.
  LPCWSTR name = DscGetUiResDllName(ctx);
  if (name == nullptr && ctx->model != nullptr) name = ctx->model->resource_library_name;
  WCHAR folder[kEnvPathChars];
  Join(folder, kEnvPathChars, field);
  View base = name != nullptr ? View(name, WStrNLen(name, kEnvPathChars)) : View();
  size_t dot = base.find_last_of(u'.');
  // The two characters before the last dot are exchanged for the language code, so the base name
  // needs a dot with at least two characters in front of it.
  if (base.empty() || dot == View::npos || dot < 2 || !EnvIsSafeRelativeName(name) ||
      !Join(field, kEnvPathChars, folder, base)) {
    field[0] = 0;
    return field;
  }
  LPCWSTR code = EnvLookupLanguageCode(ctx);
  // With folder "C:\d\" (5) and "abcEN.dll" (dot at 5) the position is 5 + 5 - 2 = 8, the "E" in
  // "C:\d\abcEN.dll". The length does not change, so the capacity checked above still holds.
  size_t at = WStrLen(folder) + dot - 2;
  field[at] = code[0];
  field[at + 1] = code[1];
  return field;
}

BOOL EnvIsJapaneseResource(StgContext* ctx) {
  LPCWSTR path = EnvGetLanguageResourcePath(ctx);
  size_t n = WStrLen(path);
  // Counts from the end and so relies on a three-letter extension: in "abcJP.dll" the characters
  // at n - 6 and n - 5 are "J" and "P". The call also rewrites the workspace's driver directory
  // field.
  if (n < 6) return FALSE;
  return WCharUpper(path[n - 6]) == u'J' && WCharUpper(path[n - 5]) == u'P';
}

// --- System and Windows directories -----------------------------------------

UINT EnvGetSystemDirectory(LPWSTR buffer, UINT capacity) {
  return MachineFolder("SystemDirectory", buffer, capacity);
}

UINT EnvGetWindowsDirectory(LPWSTR buffer, UINT capacity) {
  return MachineFolder("WindowsDirectory", buffer, capacity);
}

LPWSTR EnvGetWindowsFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name) {
  return FolderFile(EnvGetWindowsDirectory, buffer, capacity, name);
}

LPWSTR EnvGetSystemFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name) {
  return FolderFile(EnvGetSystemDirectory, buffer, capacity, name);
}

// --- Data directory ---------------------------------------------------------

DWORD EnvGetDataDirectoryEx(LPWSTR buffer, size_t capacity, StgContext* ctx,
                            const PRINTER_INFO_2W* info2) {
  // A supplied printer record decides the connection question by itself; otherwise the context is
  // asked, and only when it has a workspace.
  bool connection = info2 != nullptr ? EnvIsServerConnectionInfo(info2) != FALSE
                                     : ctx != nullptr && ctx->ws != nullptr &&
                                           EnvIsServerConnection(ctx) != FALSE;
  return DataDirectory(buffer, capacity, ContextPrinter(ctx), connection, info2);
}

DWORD EnvGetDataDirectory(LPWSTR buffer, size_t capacity, StgContext* ctx) {
  return EnvGetDataDirectoryEx(buffer, capacity, ctx, nullptr);
}

DWORD EnvGetDataDirectoryByPrinterEx(LPWSTR buffer, size_t capacity, HANDLE printer,
                                     const PRINTER_INFO_2W* info2) {
  // The form without a context: a null printer handle counts as no connection, so the search
  // starts at the registry folder.
  bool connection = info2 != nullptr
                        ? EnvIsServerConnectionInfo(info2) != FALSE
                        : printer != nullptr && EnvIsServerConnectionByPrinter(printer) != FALSE;
  return DataDirectory(buffer, capacity, printer, connection, info2);
}

DWORD EnvGetDataDirectoryByPrinter(LPWSTR buffer, size_t capacity, HANDLE printer) {
  return EnvGetDataDirectoryByPrinterEx(buffer, capacity, printer, nullptr);
}

DWORD EnvGetCommonDataDir(LPWSTR buffer, size_t capacity, StgContext* ctx) {
  return EnvGetDataDirectory(buffer, capacity, ctx);
}

DWORD EnvGetCommonDataDirEx(LPWSTR buffer, size_t capacity, StgContext* ctx,
                            const PRINTER_INFO_2W* info2) {
  return EnvGetDataDirectoryEx(buffer, capacity, ctx, info2);
}

DWORD EnvGetCommonDataDirByPrinter(LPWSTR buffer, size_t capacity, HANDLE printer) {
  return EnvGetDataDirectoryByPrinter(buffer, capacity, printer);
}

LPWSTR EnvGetDataFilePathEx(LPWSTR buffer, size_t capacity, LPCWSTR name, StgContext* ctx,
                            const PRINTER_INFO_2W* info2) {
  if (buffer == nullptr || capacity == 0) return buffer;
  WCHAR folder[kEnvPathChars];
  DWORD n = EnvGetCommonDataDirEx(folder, kEnvPathChars, ctx, info2);
  // The length must be below the caller's capacity and not just below the local one; the join then
  // checks the room for the separator and the name.
  if (name == nullptr || n == 0 || n >= capacity || !EnvIsSafeRelativeName(name)) {
    buffer[0] = 0;
    return buffer;
  }
  Join(buffer, capacity, View(folder, n), u"\\", name);
  return buffer;
}

LPWSTR EnvGetDataFilePath(LPWSTR buffer, size_t capacity, LPCWSTR name, StgContext* ctx) {
  return EnvGetDataFilePathEx(buffer, capacity, name, ctx, nullptr);
}

int EnvResolveDataFolderEx(HANDLE printer, LPCWSTR value_name, LPWSTR buffer, size_t capacity,
                           const PRINTER_INFO_2W* info2) {
  // The value may start with the user-profile or system-root macro, in any case, or be a plain
  // drive path. The answer is 1 only when the finished folder is in the buffer; "D:\Data" becomes
  // "D:\Data\_tavo" if "D:\Data" exists.
  if (buffer == nullptr || capacity == 0 || value_name == nullptr) return 0;
  // 520 bytes as the spooler gives them; the extra unit terminates a text
  // stored without its NUL.
  WCHAR text[kEnvPathChars + 1] = {};
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, value_name, &type, reinterpret_cast<LPBYTE>(text),
                      kEnvPathChars * sizeof(WCHAR), &needed) != ERROR_SUCCESS)
    return 0;
  View value(text, WStrNLen(text, kEnvPathChars));
  if (value.empty()) return 0;

  WCHAR folder[kEnvPathChars];
  if (StartsWithI(value, kUserProfileMacro)) {
    // The per-user folder; the rest is ignored. The profile is asked without
    // its fallback, which is the data directory this value is part of.
    WCHAR profile[kEnvPathChars];
    if (!EnvGetUserProfileDirEx(profile, kEnvPathChars, printer, TRUE, info2) ||
        !Join(folder, kEnvPathChars, profile, u"\\", kEnvTavoFolder))
      return 0;
    // The folder already includes "\_tavo" here, so with 260 characters at most 218 are accepted.
    if (WStrLen(folder) + kUserProfileReserve >= kEnvPathChars) return 0;
  } else {
    if (StartsWithI(value, kSystemRootMacro)) {
      // std::size counts the terminator of the macro, hence the 1 less.
      View rest = value.substr(std::size(kSystemRootMacro) - 1);
      WCHAR windows[kEnvPathChars];
      UINT n = EnvGetWindowsDirectory(windows, kEnvPathChars);
      if (n == 0 || n >= kEnvPathChars || !SafeRest(rest) ||
          !Join(folder, kEnvPathChars, View(windows, n), rest))
        return 0;
    } else {
      // A print server controls this value: only a drive path is taken.
      if (!IsAbsoluteDrivePath(value) || HasUpLevelComponent(value)) return 0;
      Join(folder, kEnvPathChars, value);
    }
    size_t n = WStrLen(folder);
    // Checked before "\_tavo" is added: with 260 characters a folder of 212 passes and one of 213
    // is refused.
    if (n + kLiteralReserve >= kEnvPathChars) return 0;
    WCHAR probe[kEnvPathChars];
    Join(probe, kEnvPathChars, folder);
    // The probe is asked without its trailing "\", but a root such as "D:\" keeps it, as "D:"
    // alone would mean the drive's current folder.
    if (n > 3 && probe[n - 1] == u'\\') probe[n - 1] = 0;
    // Only the parent folder has to exist; whether "_tavo" is there below it is not asked.
    if (!FolderExists(probe)) return 0;
    // A folder that already ends in "\" gets no second one: "D:\" leads to "D:\_tavo".
    View sep = folder[n - 1] == u'\\' ? View() : View(u"\\");
    WCHAR joined[kEnvPathChars];
    if (!Join(joined, kEnvPathChars, folder, sep, kEnvTavoFolder)) return 0;
    // Join could not extend the folder in place, since its parts may not overlap the target; the
    // result is built aside and copied back.
    Join(folder, kEnvPathChars, joined);
  }
  // A caller buffer too small for the folder gets nothing, and no success.
  return Join(buffer, capacity, folder) ? 1 : 0;
}

int EnvResolveDataFolder(HANDLE printer, LPCWSTR value_name, LPWSTR buffer, size_t capacity) {
  return EnvResolveDataFolderEx(printer, value_name, buffer, capacity, nullptr);
}

// --- Per-user folder ---------------------------------------------------------

BOOL EnvGetUserProfileDirEx(LPWSTR buffer, size_t capacity, HANDLE printer, BOOL no_fallback,
                            const PRINTER_INFO_2W* info2) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  buffer[0] = 0;
  BOOL ok = FALSE;
  HMODULE userenv = LoadLibraryW(u"UserEnv.dll");
  HANDLE token = nullptr;
  if (userenv != nullptr) {
    // The thread's token comes first so that an impersonated user gets their own profile. The
    // process token is used only when the thread has none; after another error no token is taken,
    // so the process account's profile is not handed out instead.
    if (!OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) {
      token = nullptr;
      if (GetLastError() == ERROR_NO_TOKEN &&
          !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        token = nullptr;
    }
  }
  if (token != nullptr) {
    using ProfileFn = BOOL (*)(HANDLE, LPWSTR, LPDWORD);
    auto fn = reinterpret_cast<ProfileFn>(GetProcAddress(userenv, "GetUserProfileDirectoryW"));
    if (fn != nullptr) {
      // The function takes its capacity as a DWORD, so a larger size_t is limited instead of being
      // cut to its low bits.
      DWORD cch = static_cast<DWORD>(capacity > 0xffffffffu ? 0xffffffffu : capacity);
      ok = fn(token, buffer, &cch);
      // The answer is used only when it is a terminated text in the buffer.
      if (ok && WStrNLen(buffer, capacity) >= capacity) ok = FALSE;
    }
  }
  if (!ok) buffer[0] = 0;
  // The data directory may itself depend on the user profile. EnvResolveDataFolderEx then asks
  // with no_fallback set, which ends the recursion after one round.
  if (!ok && !no_fallback)
    ok = EnvGetDataDirectoryByPrinterEx(buffer, capacity, printer, info2) != 0;
  if (token != nullptr) CloseHandle(token);
  if (userenv != nullptr) FreeLibrary(userenv);
  return ok;
}

BOOL EnvGetUserProfileDir(LPWSTR buffer, size_t capacity, HANDLE printer, BOOL no_fallback) {
  return EnvGetUserProfileDirEx(buffer, capacity, printer, no_fallback, nullptr);
}

DWORD EnvGetUserDataDirEx(LPWSTR buffer, size_t capacity, StgContext* ctx,
                          const PRINTER_INFO_2W* info2) {
  if (buffer == nullptr || capacity == 0) return 0;
  if (ctx != nullptr && ctx->ws != nullptr && IsDrivePath(ctx->ws->private_ini_path)) {
    // The folder the private INI was already placed in.
    View path(ctx->ws->private_ini_path, WStrNLen(ctx->ws->private_ini_path, kEnvPathChars));
    size_t slash = path.find_last_of(u'\\');
    if (slash != View::npos && slash < kEnvPathChars - 1 &&
        Join(buffer, capacity, path.substr(0, slash)))
      return static_cast<DWORD>(slash);
    buffer[0] = 0;
    return 0;
  }
  // The caller's printer record goes before the one supplied to the context.
  return UserDataDir(buffer, capacity, ContextPrinter(ctx),
                     info2 != nullptr ? info2 : SuppliedPrinter(ctx));
}

DWORD EnvGetUserDataDir(LPWSTR buffer, size_t capacity, StgContext* ctx) {
  return EnvGetUserDataDirEx(buffer, capacity, ctx, nullptr);
}

DWORD EnvGetUserDataDirByPrinterEx(LPWSTR buffer, size_t capacity, HANDLE printer,
                                   const PRINTER_INFO_2W* info2) {
  if (buffer == nullptr || capacity == 0) return 0;
  return UserDataDir(buffer, capacity, printer, info2);
}

DWORD EnvGetUserDataDirByPrinter(LPWSTR buffer, size_t capacity, HANDLE printer) {
  return EnvGetUserDataDirByPrinterEx(buffer, capacity, printer, nullptr);
}

// --- File references ----------------------------------------------------------

LPWSTR EnvResolveUpLevelPath(LPWSTR buffer, size_t capacity, LPCWSTR name) {
  if (buffer == nullptr || capacity == 0) return buffer;
  View text = name != nullptr ? View(name, WStrNLen(name, kEnvPathChars)) : View();
  size_t groups = 0;
  // Each leading "..\" is counted and removed; it later stands for one folder up from the System
  // directory.
  while (text.substr(0, 3) == u"..\\") {
    text.remove_prefix(3);
    ++groups;
  }
  WCHAR rest[kEnvPathChars];
  WCHAR system[kEnvPathChars];
  UINT n = EnvGetSystemDirectory(system, kEnvPathChars);
  // Only leading up-level parts are allowed. In "..\a\..\b" the second one remains in the rest and
  // the reference is refused.
  if (!Join(rest, kEnvPathChars, text) || n == 0 || n >= kEnvPathChars || !SafeRest(rest)) {
    buffer[0] = 0;
    return buffer;
  }
  // Walk back to the groups-th "\" of the System directory.
  size_t cut = n;
  for (size_t k = 0; k < groups; ++k) {
    while (cut > 0 && system[cut - 1] != u'\\') --cut;
    if (cut == 0) break;
    // With "C:\Windows\System32" one group stops at index 10 and "..\x" gives "C:\Windows\x"; two
    // groups stop at index 2 and give "C:\x"; a third runs out of folders and the result is empty.
    --cut;  // on the "\"
  }
  // Without groups cut is still the full length, where the terminator stands and not a "\", so
  // this test must be skipped then.
  if (groups > 0 && (cut == 0 || system[cut] != u'\\')) {
    buffer[0] = 0;
    return buffer;
  }
  Join(buffer, capacity, View(system, cut), u"\\", rest);
  return buffer;
}

BOOL EnvExpandPathMacros(LPWSTR buffer, size_t capacity, int mode, StgContext* ctx) {
  // The buffer is input and output at once. Mode 1 looks in the driver folder, or in the data
  // directory for %sysdir%; other modes use the Windows and System directories. A path that
  // already names a drive is left alone.
  if (buffer == nullptr || capacity == 0) return FALSE;
  size_t length = WStrNLen(buffer, capacity);
  if (length >= kEnvPathChars || length >= capacity) {
    buffer[0] = 0;
    return FALSE;
  }
  WCHAR ref[kEnvPathChars];
  // The views below point into this copy, so the buffer can be emptied or rewritten while they are
  // in use.
  Join(ref, kEnvPathChars, View(buffer, length));
  View text(ref, length);
  if (IsDrivePath(ref)) return TRUE;

  WCHAR folder[kEnvPathChars];
  // Mode 1 resolves inside the driver package; without a driver directory
  // the reference stays as it is.
  auto in_driver_dir = [&](View rest) -> BOOL {
    // The check comes before the search for the driver directory, so a bad reference fails even
    // where no driver information exists.
    if (!SafeRest(rest)) {
      buffer[0] = 0;
      return FALSE;
    }
    if (!ContextDriverDirectory(ctx, folder)) return TRUE;
    Join(buffer, capacity, folder, rest);
    return buffer[0] != 0;
  };
  auto in_folder = [&](UINT (*folder_fn)(LPWSTR, UINT), View rest) -> BOOL {
    WCHAR tail[kEnvPathChars];
    // FolderFile needs a terminated text and a view need not be one. The tail fits because the
    // whole reference is shorter than kEnvPathChars.
    Join(tail, kEnvPathChars, rest);
    FolderFile(folder_fn, buffer, capacity, tail);
    return buffer[0] != 0;
  };

  // The text behind a macro usually starts with its own "\" ("%sysdir%\X"),
  // and every folder form below already ends in or adds one.
  const auto behind = [&](View macro) {
    View rest = text.substr(macro.size());
    // Just one "\" is removed: behind %sysdir% the text "\X" becomes "X".
    if (!rest.empty() && rest.front() == u'\\') rest.remove_prefix(1);
    return rest;
  };
  if (StartsWithI(text, kWindirMacro)) {
    View rest = behind(kWindirMacro);
    // With driver folder "C:\d\3\" the reference "%windir%\a.ini" becomes "C:\d\3\a.ini" in mode 1
    // and "C:\Windows\a.ini" otherwise.
    return mode == 1 ? in_driver_dir(rest) : in_folder(EnvGetWindowsDirectory, rest);
  }
  if (StartsWithI(text, kSysdirMacro)) {
    View rest = behind(kSysdirMacro);
    if (mode != 1) return in_folder(EnvGetSystemDirectory, rest);
    WCHAR tail[kEnvPathChars];
    Join(tail, kEnvPathChars, rest);
    EnvGetDataFilePathEx(buffer, capacity, tail, ctx, SuppliedPrinter(ctx));
    return buffer[0] != 0;
  }
  // Up-level references are resolved from the System directory in both modes.
  if (text.substr(0, 3) == u"..\\") {
    EnvResolveUpLevelPath(buffer, capacity, ref);
    return buffer[0] != 0;
  }
  if (text.substr(0, 2) == u".\\") {
    View rest = text.substr(2);
    return mode == 1 ? in_driver_dir(rest) : in_folder(EnvGetSystemDirectory, rest);
  }
  // A reference without macro or prefix is treated like one that starts with ".\".
  return mode == 1 ? in_driver_dir(text) : in_folder(EnvGetSystemDirectory, text);
}

BOOL EnvExpandFileReference(LPWSTR buffer, size_t capacity, StgContext* ctx) {
  // The expanded path must end in a file name with an extension of one to three characters. If
  // only this test fails, the buffer still holds the expanded text.
  return EnvExpandPathMacros(buffer, capacity, 1, ctx) && EnvHasShortExtension(buffer);
}

BOOL EnvIsFileReferenceAllowed(LPCWSTR, StgContext*) { return TRUE; }

BOOL EnvExpandRootMacros(LPWSTR buffer, size_t capacity, StgContext*) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  size_t length = WStrNLen(buffer, capacity);
  if (length >= capacity) return FALSE;
  if (IsDrivePath(buffer)) return TRUE;
  View text(buffer, length);
  bool drive = StartsWithI(text, kSystemDriveMacro);
  // A text with neither macro gives FALSE but stays unchanged, whereas a macro that cannot be
  // expanded empties the buffer.
  if (!drive && !StartsWithI(text, kSystemRootMacro)) return FALSE;
  WCHAR rest[kEnvPathChars];
  View tail =
      text.substr(drive ? std::size(kSystemDriveMacro) - 1 : std::size(kSystemRootMacro) - 1);
  if (length >= kEnvPathChars || !SafeRest(tail)) {
    buffer[0] = 0;
    return FALSE;
  }
  // The tail still points into the buffer about to be overwritten, so it is copied first; the
  // length test above makes sure that it fits.
  Join(rest, kEnvPathChars, tail);
  if (drive) {
    WCHAR system[kEnvPathChars];
    UINT n = EnvGetSystemDirectory(system, kEnvPathChars);
    // The 4 stands for the three characters of the drive root and the terminator.
    if (n < 3 || n >= kEnvPathChars || capacity < tail.size() + 4) {
      buffer[0] = 0;
      return FALSE;
    }
    Join(buffer, capacity, View(system, 3), rest);
  } else {
    EnvGetWindowsFilePath(buffer, capacity, rest);
  }
  return buffer[0] != 0;
}

// --- File helpers ------------------------------------------------------------

BOOL EnvIsAbsolutePath(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return FALSE;
  // Each further character is read only after the one before it matched, so a text of one or two
  // characters is not read past its terminator.
  if (path[0] == u'\\' && path[1] == u'\\') return TRUE;
  return path[1] == u':' && path[2] == u'\\';
}

BOOL EnvFileExists(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return FALSE;
  // The test is a real open for reading: a file that exists but cannot be opened this way counts
  // as missing, and so does a folder.
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  CloseHandle(h);
  return TRUE;
}

BOOL EnvDeleteFile(LPCWSTR path) {
  // DeleteFileW refuses read-only files, so the attributes are reset first.
  if (path == nullptr || !SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) return FALSE;
  return DeleteFileW(path);
}

BOOL EnvCopyFile(LPCWSTR source, LPCWSTR target, BOOL fail_if_exists) {
  if (source == nullptr || target == nullptr) return FALSE;
  if (!CopyFileW(source, target, fail_if_exists)) return FALSE;
  // CopyFileW carries the source's attributes over. Resetting them keeps a read-only source from
  // leaving a target that cannot be replaced later.
  if (!SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL)) return FALSE;
  return SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE);
}

BOOL EnvCompareFileTimes(LPCWSTR first, LPCWSTR second, int mode) {
  if (first == nullptr || second == nullptr) return FALSE;
  // Access 0 is enough to query the file times without opening the content for reading.
  HANDLE a = CreateFileW(first, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (a == INVALID_HANDLE_VALUE) return FALSE;
  HANDLE b = CreateFileW(second, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (b == INVALID_HANDLE_VALUE) {
    CloseHandle(a);
    return FALSE;
  }
  BY_HANDLE_FILE_INFORMATION ia{};
  BY_HANDLE_FILE_INFORMATION ib{};
  BOOL ok = GetFileInformationByHandle(a, &ia) && GetFileInformationByHandle(b, &ib);
  CloseHandle(a);
  CloseHandle(b);
  if (!ok) return FALSE;
  // Last write times are compared: mode 0 is TRUE when they are equal, mode 1 when the first file
  // is not newer than the second. Other modes, and files that cannot be opened, give FALSE.
  LONG order = CompareFileTime(&ia.ftLastWriteTime, &ib.ftLastWriteTime);
  if (mode == 0) return order == 0;
  if (mode == 1) return order <= 0;
  return FALSE;
}

int EnvReadFileBytes(HANDLE file, LPVOID buffer, DWORD count) {
  DWORD read = 0;
  if (!ReadFile(file, buffer, count, &read, nullptr)) return -1;
  return static_cast<int>(count);
}

namespace {

// The copy rules shared by both sync forms; source and target are built.
BOOL SyncPaths(LPCWSTR source, LPCWSTR target, int type, int compare_mode) {
  if (source[0] == 0 || target[0] == 0) return FALSE;
  // A file is not synchronised with itself; going on could delete the target, which is also the
  // source, before the copy.
  if (WStrICmp(source, target) == 0) return TRUE;
  if (!EnvFileExists(source)) return FALSE;
  // Type 1 only fills a gap: an existing target is kept whatever its time and counts as success.
  if (type == 1) return EnvFileExists(target) ? TRUE : EnvCopyFile(source, target, FALSE);
  // With a missing target the comparison is FALSE and the copy goes ahead. Mode 0 replaces a
  // target whose time differs at all, mode 1 only one older than the source. FALSE is thus
  // returned both for a current target and for a failure.
  if (EnvCompareFileTimes(source, target, compare_mode)) return FALSE;  // up to date
  if (EnvFileExists(target)) EnvDeleteFile(target);
  return EnvCopyFile(source, target, FALSE);
}

bool DriverSource(StgContext* ctx, LPCWSTR name, LPWSTR out) {
  WCHAR folder[kEnvPathChars];
  out[0] = 0;
  if (name == nullptr || !EnvIsSafeRelativeName(name)) return false;
  // This form includes the platform's fallback folder. The callers below do not test the result
  // but rely on SyncPaths refusing the empty text left by a failure.
  EnvGetDriverDirectoryEx(ContextPrinter(ctx), folder, SuppliedDriver(ctx));
  if (folder[0] == 0) return false;
  return Join(out, kEnvPathChars, folder, name);
}

}  // namespace

BOOL EnvSyncSystemFileFromDriverDir(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx) {
  if (target == nullptr) return FALSE;
  WCHAR from[kEnvPathChars];
  WCHAR to[kEnvPathChars];
  DriverSource(ctx, source != nullptr ? source : target, from);
  EnvGetSystemFilePath(to, kEnvPathChars, target);
  // Mode 1 is fixed here, so a newer file in the System directory is not replaced by an older one
  // from the driver folder.
  return SyncPaths(from, to, type, 1);
}

BOOL EnvSyncFileFromDriverDirEx(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx,
                                int compare_mode) {
  if (target == nullptr) return FALSE;
  // A target without a drive is taken as a name in the System directory; compare_mode has no
  // effect on that way.
  if (!IsDrivePath(target)) return EnvSyncSystemFileFromDriverDir(target, source, type, ctx);
  WCHAR from[kEnvPathChars];
  WCHAR to[kEnvPathChars];
  // Without a source name the driver folder is searched for the target's own file name.
  DriverSource(ctx, source != nullptr ? source : EnvGetBaseName(target), from);
  if (!Join(to, kEnvPathChars, View(target, WStrNLen(target, kEnvPathChars)))) return FALSE;
  return SyncPaths(from, to, type, compare_mode);
}

BOOL EnvSyncFileFromDriverDir(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx) {
  return EnvSyncFileFromDriverDirEx(target, source, type, ctx, 0);
}

BOOL EnvSyncFileFromFolder(LPCWSTR target, LPCWSTR folder, int type, int compare_mode) {
  if (target == nullptr || folder == nullptr || folder[0] == 0 || !IsDrivePath(target))
    return FALSE;
  LPCWSTR name = EnvGetBaseName(target);
  // The target is known to have a drive, so for "C:x.dll" the base name still contains the colon
  // and is refused here.
  if (!EnvIsSafeRelativeName(name)) return FALSE;
  const View dir(folder, WStrNLen(folder, kEnvPathChars));
  WCHAR from[kEnvPathChars];
  WCHAR to[kEnvPathChars];
  // The folder was checked to be non-empty above, which back() requires.
  if (!Join(from, kEnvPathChars, dir, dir.back() == u'\\' ? View() : View(u"\\"), name) ||
      !Join(to, kEnvPathChars, View(target, WStrNLen(target, kEnvPathChars))))
    return FALSE;
  return SyncPaths(from, to, type, compare_mode);
}

// --- Name helpers -------------------------------------------------------------

LPCWSTR EnvGetBaseName(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  LPCWSTR base = path;
  // Only "\" separates folders here, not "/". A path ending in "\" gives an empty name; the result
  // points into the argument.
  for (LPCWSTR p = path; *p != 0; ++p)
    if (*p == u'\\') base = p + 1;
  return base;
}

LPCWSTR EnvGetExtension(LPCWSTR path, size_t* length) {
  if (length != nullptr) *length = 0;
  if (path == nullptr) return nullptr;
  LPCWSTR base = EnvGetBaseName(path);
  // The length, not the pointer, tells whether there is an extension: it is 0 for a path ending in
  // "\" and for a name without a dot, though both return a usable text.
  if (*base == 0) return path;
  LPCWSTR dot = nullptr;
  for (LPCWSTR p = base; *p != 0; ++p)
    if (*p == u'.') dot = p;
  if (dot == nullptr) return base;
  if (length != nullptr) *length = WStrLen(dot + 1);
  return dot + 1;
}

LPCWSTR EnvGetNamePartLength(LPCWSTR path, size_t* length) {
  if (length != nullptr) *length = 0;
  if (path == nullptr) return nullptr;
  LPCWSTR base = EnvGetBaseName(path);
  // The name part ends at the first dot, while EnvGetExtension starts at the last: "a.tar.gz" has
  // the name length 1 and the extension "gz".
  size_t n = 0;
  while (base[n] != 0 && base[n] != u'.') ++n;
  if (length != nullptr) *length = n;
  return base;
}

BOOL EnvHasShortExtension(LPCWSTR path) {
  size_t name_length = 0;
  size_t extension_length = 0;
  EnvGetNamePartLength(path, &name_length);
  EnvGetExtension(path, &extension_length);
  // ".ini" fails for its empty name and "x.html" for its four-letter extension. A null path leaves
  // both lengths 0 and fails too.
  return name_length > 0 && extension_length >= 1 && extension_length <= 3;
}

BOOL EnvReplaceExtension(LPWSTR target, size_t target_capacity, LPCWSTR source, LPCWSTR extension) {
  if (target == nullptr || source == nullptr || extension == nullptr || source[0] == 0 ||
      target_capacity == 0)
    return FALSE;
  size_t n = WStrNLen(source, target_capacity);
  if (n >= target_capacity) {
    target[0] = 0;
    return FALSE;
  }
  size_t ext_length = 0;
  LPCWSTR ext = EnvGetExtension(source, &ext_length);
  // The part kept includes the dot: for "C:\a.txt" it is 5 characters, "C:\a.", and "ini" makes
  // "C:\a.ini". The source therefore needs an extension and the new one is given without a dot.
  size_t keep = static_cast<size_t>(ext - source);
  WCHAR head[kEnvPathChars];
  if (keep >= kEnvPathChars) {
    target[0] = 0;
    return FALSE;
  }
  // The head is copied aside, so source and target may be the same buffer.
  Join(head, kEnvPathChars, View(source, keep));
  return Join(target, target_capacity, head, View(extension, WStrLen(extension))) ? TRUE : FALSE;
}

BOOL EnvIsSafeRelativeName(LPCWSTR name) {
  if (name == nullptr) return FALSE;
  // An empty name passes, so callers that need a file name must test for that themselves.
  return SafeRest(View(name, WStrLen(name))) ? TRUE : FALSE;
}
