/*
 * Creates, secures, copies and deletes the driver's folders and files, and builds the paths that
 * setup works with. For access rights, a path goes to ApplyDescriptor, which builds a
 * FolderDescriptor for either the owner or the access list, sets it on the path and, unless the
 * flags stop it there, hands it to the directory walk. Both recursive walks skip the dot entries
 * and do not descend into folders that are reparse points. Many path builders signal failure by an
 * empty string, so callers must test the text and not just the pointer. InstGetModelIniPathEx
 * returns a field of the context's workspace, which its next call overwrites.
 */
#include "ui64/setup/inst_folders.h"

#include <iterator>
#include <string>

#include "common/dsc/paper_geometry.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "platform/system/security.h"
#include "platform/system/shell.h"
#include "ui64/setup/inst_bidi.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr WCHAR kAllEntries[] = u"\\*.*";
constexpr WCHAR kHelpExtension[] = u"hlp";
constexpr INT kIniMissing = 32767;

// Matches exactly "." and "..", so names such as ".a" or "..." are still processed. Without this
// test a recursive walk would enter the same folder again through "." or climb to its parent
// through "..".
bool IsDots(LPCWSTR name) {
  return name[0] == u'.' && (name[1] == 0 || (name[1] == u'.' && name[2] == 0));
}

// Looks only for a colon in second place: "C:\dir" and also "C:name" pass, "\\server\share" does
// not. The test of the first character keeps an empty string from being read past its end.
bool IsDriveAbsolute(LPCWSTR path) { return path != nullptr && path[0] != 0 && path[1] == u':'; }

std::u16string Join(LPCWSTR folder, LPCWSTR name) {
  std::u16string path(folder);
  path += u'\\';
  path += name;
  return path;
}

// A SID of one or two sub-authorities, freed with the holder.
class Sid {
 public:
  Sid(const SID_IDENTIFIER_AUTHORITY& authority, BYTE count, DWORD a, DWORD b) {
    // A failed allocation leaves a null SID, which the destructor skips and FolderDescriptor
    // checks for.
    if (!AllocateAndInitializeSid(&authority, count, a, b, 0, 0, 0, 0, 0, 0, &sid_)) sid_ = nullptr;
  }
  ~Sid() {
    if (sid_ != nullptr) FreeSid(sid_);
  }
  Sid(const Sid&) = delete;
  Sid& operator=(const Sid&) = delete;
  PSID get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

// The data folder's descriptor: the open access list or the owner, built
// for one use.
class FolderDescriptor {
 public:
  explicit FolderDescriptor(SECURITY_INFORMATION info)
      : everyone_(SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0),
        users_(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS),
        admins_(SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS),
        system_(SECURITY_NT_AUTHORITY, 1, SECURITY_LOCAL_SYSTEM_RID, 0) {
    // An early return leaves ok_ false, so get() gives null and ApplyDescriptor changes nothing on
    // disk.
    if (everyone_.get() == nullptr || users_.get() == nullptr || admins_.get() == nullptr ||
        system_.get() == nullptr ||
        !InitializeSecurityDescriptor(&sd_, SECURITY_DESCRIPTOR_REVISION))
      return;
    // Compared for equality, not as a bit mask: the owner alone takes this branch, and every other
    // value builds the access list. One descriptor never carries both, which is why callers apply
    // owner and access list in two calls.
    if (info == OWNER_SECURITY_INFORMATION) {
      ok_ = SetSecurityDescriptorOwner(&sd_, admins_.get(), FALSE) != FALSE;
      return;
    }
    // Both flags are needed for new files and new subfolders to inherit the entries. Everyone and
    // Users receive kInstModifyAccess, Administrators and Local System full access.
    constexpr DWORD kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;
    ok_ = InitializeAcl(reinterpret_cast<PACL>(acl_), sizeof acl_, ACL_REVISION) &&
          AddAccessAllowedAceEx(reinterpret_cast<PACL>(acl_), ACL_REVISION, kInherit,
                                kInstModifyAccess, everyone_.get()) &&
          AddAccessAllowedAceEx(reinterpret_cast<PACL>(acl_), ACL_REVISION, kInherit,
                                kInstModifyAccess, users_.get()) &&
          AddAccessAllowedAceEx(reinterpret_cast<PACL>(acl_), ACL_REVISION, kInherit,
                                FILE_ALL_ACCESS, admins_.get()) &&
          AddAccessAllowedAceEx(reinterpret_cast<PACL>(acl_), ACL_REVISION, kInherit,
                                FILE_ALL_ACCESS, system_.get()) &&
          SetSecurityDescriptorDacl(&sd_, TRUE, reinterpret_cast<PACL>(acl_), FALSE);
  }
  // The descriptor stores pointers to acl_ and to the SID of admins_, so a copy would point into
  // the original object. For the same reason the result of get() must not outlive this object.
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  PSECURITY_DESCRIPTOR get() { return ok_ ? &sd_ : nullptr; }

 private:
  // Space needed in acl_: an entry takes 8 bytes plus its SID, 12 bytes with one sub-authority or
  // 16 with two. That is 8 + 20 + 24 + 24 + 20 = 96 bytes of the 136 reserved; a further entry or
  // longer SID means counting again.
  Sid everyone_, users_, admins_, system_;
  SECURITY_DESCRIPTOR sd_ = {};
  // Header and four entries with SIDs of up to two sub-authorities.
  alignas(DWORD) BYTE acl_[8 + 4 * 32] = {};
  bool ok_ = false;
};

// TRUE means that the descriptor could be built and was tried; the results of SetFileSecurityW,
// here and in the walk, are not passed on.
BOOL ApplyDescriptor(LPCWSTR path, DWORD walk_flags, SECURITY_INFORMATION info) {
  if (path == nullptr || path[0] == 0) return FALSE;
  FolderDescriptor descriptor(info);
  PSECURITY_DESCRIPTOR sd = descriptor.get();
  if (sd == nullptr) return FALSE;
  SetFileSecurityW(path, info, sd);
  // SetFileSecurityW does not spread inheritable entries to what is already in the folder, so
  // existing entries are reached by this walk.
  if ((walk_flags & kInstWalkFolderAlone) == 0)
    InstApplySecurityToEntries(path, sd, walk_flags, info);
  return TRUE;
}

// The printer's data folder into buffer; FALSE when there is none.
bool DataFolderOf(HANDLE printer, LPWSTR buffer, size_t chars) {
  return EnvGetDataDirectoryByPrinter(buffer, chars, printer) != 0;
}

}  // namespace

// --- Data folder and access rights --------------------------------------------------

BOOL InstEnsureDataFolders(HANDLE printer) {
  WCHAR folder[kEnvPathChars] = {};
  if (!DataFolderOf(printer, folder, std::size(folder))) return FALSE;
  const BOOL made = InstCreateDirectory(folder);
  // This replaces the whole attribute set rather than adding the hidden bit.
  SetFileAttributesW(folder, FILE_ATTRIBUTE_HIDDEN);
  InstApplyAdminOwner(folder, kInstWalkFolderAlone);
  InstApplyOpenDacl(folder, kInstWalkFolderAlone);
  return made;
}

BOOL InstEnsureContextDataFolders(StgContext* ctx) {
  return ctx != nullptr ? InstEnsureDataFolders(ctx->printer) : FALSE;
}

BOOL InstSecureDataFolderByPrinter(HANDLE printer) {
  WCHAR folder[kEnvPathChars] = {};
  if (!DataFolderOf(printer, folder, std::size(folder))) return FALSE;
  // With no flags set, the folder and the files directly in it are changed, while its subfolders
  // are neither changed nor entered.
  InstApplyAdminOwner(folder, 0);
  return InstApplyOpenDacl(folder, 0);
}

void InstSecureDataDirectory(StgContext* ctx) {
  if (ctx == nullptr) return;
  // Before NT 5 no access rights are touched; that branch only calls InstEnsureBidiIni.
  if (EnvIsNt5OrLater()) {
    InstSecureDataFolderByPrinter(ctx->printer);
  } else {
    InstEnsureBidiIni(ctx);
  }
}

BOOL InstApplyOpenDacl(LPCWSTR path, DWORD walk_flags) {
  return ApplyDescriptor(path, walk_flags, DACL_SECURITY_INFORMATION);
}

BOOL InstApplyAdminOwner(LPCWSTR path, DWORD walk_flags) {
  return ApplyDescriptor(path, walk_flags, OWNER_SECURITY_INFORMATION);
}

// Applies `sd` to the entries of `folder`, not to the folder itself. Files are always included;
// kInstWalkSubFolders adds the subfolders themselves and kInstWalkDescend enters them. With
// kInstWalkDescend alone, files at every level are changed but no subfolder is.
void InstApplySecurityToEntries(LPCWSTR folder, PSECURITY_DESCRIPTOR sd, DWORD walk_flags,
                                SECURITY_INFORMATION info) {
  if (folder == nullptr || sd == nullptr) return;
  const std::u16string pattern = std::u16string(folder) + kAllEntries;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if (IsDots(found.cFileName)) continue;
    const std::u16string path = Join(folder, found.cFileName);
    const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // A link is never followed out of the tree.
    const bool is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (!is_folder || (walk_flags & kInstWalkSubFolders) != 0)
      SetFileSecurityW(path.c_str(), info, sd);
    if (is_folder && !is_link && (walk_flags & kInstWalkDescend) != 0)
      InstApplySecurityToEntries(path.c_str(), sd, walk_flags, info);
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

BOOL InstGetDefaultDataFolder(LPWSTR buffer, size_t chars) {
  if (buffer == nullptr || chars == 0) return FALSE;
  buffer[0] = 0;
  WCHAR system[kEnvPathChars] = {};
  const UINT n = GetSystemDirectoryW(system, kEnvPathChars);
  // Three characters are needed for the cut below, and a count of kEnvPathChars or more means that
  // the path did not fit.
  if (n < 3 || n >= kEnvPathChars) return FALSE;
  // Keeps only the drive root: "C:\Windows\system32" becomes "C:\", to which kEnvTavoFolder is
  // appended.
  system[3] = 0;
  if (!WStrCopy(buffer, chars, system) || !WStrCat(buffer, chars, kEnvTavoFolder)) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// InstDeleteTree empties the folder but leaves it in place, so it is removed here.
// RemoveDirectoryW fails on a folder that is not empty, so an entry that could not be deleted
// shows up as FALSE.
BOOL InstRemoveDefaultDataFolder() {
  WCHAR folder[kEnvPathChars] = {};
  if (!InstGetDefaultDataFolder(folder, std::size(folder))) return FALSE;
  if (!InstDeleteTree(folder)) return FALSE;
  return RemoveDirectoryW(folder);
}

// Deletes what is inside `folder`. Failures on single entries do not stop the loop or change the
// result; TRUE means only that the listing could be opened or found nothing. A folder that does
// not exist gives FALSE, because the search then reports a missing path and not a missing file.
BOOL InstDeleteTree(LPCWSTR folder) {
  if (folder == nullptr || folder[0] == 0) return FALSE;
  const std::u16string pattern = std::u16string(folder) + kAllEntries;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND ? TRUE : FALSE;
  do {
    if (IsDots(found.cFileName)) continue;
    const std::u16string path = Join(folder, found.cFileName);
    const bool is_folder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool is_link = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (is_folder && !is_link) {
      // The contents must go first, since RemoveDirectoryW takes only empty folders.
      InstDeleteTree(path.c_str());
      RemoveDirectoryW(path.c_str());
    } else if (is_folder) {
      RemoveDirectoryW(path.c_str());  // the link alone
    } else {
      DeleteFileW(path.c_str());
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return TRUE;
}

// --- Files -------------------------------------------------------------------------

BOOL InstCreateDirectory(LPCWSTR path) {
  if (path == nullptr || path[0] == 0) return FALSE;
  if (CreateDirectoryW(path, nullptr)) return TRUE;
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
             ? TRUE
             : FALSE;
}

BOOL InstDeleteMatchingFiles(LPCWSTR pattern) {
  if (pattern == nullptr || pattern[0] == 0) return FALSE;
  // The search returns bare names, so the pattern's folder is kept to rebuild full paths:
  // "C:\a\*.tmp" gives "C:\a". A pattern without a backslash leaves it empty and the names are
  // used as they are.
  std::u16string folder(pattern);
  const size_t slash = folder.rfind(u'\\');
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  BOOL any = FALSE;
  do {
    if (IsDots(found.cFileName)) continue;
    const std::u16string path =
        folder.empty() ? std::u16string(found.cFileName) : Join(folder.c_str(), found.cFileName);
    // DeleteFileW refuses read-only files, so the attributes are reset first. The function's
    // result records this reset, not the deletion.
    if (SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL)) any = TRUE;
    DeleteFileW(path.c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return any;
}

// Clears the read-only bit and writes the other attributes back unchanged. A missing file is left
// at that and still gives TRUE.
BOOL InstClearReadOnly(LPCWSTR path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(path, attributes & ~FILE_ATTRIBUTE_READONLY);
  return TRUE;
}

// Mode 1 copies only when the target is missing; other modes replace the target unless the time
// comparison ends the call. Both paths need a drive letter, so network paths are refused.
BOOL InstCopyFileIfNeeded(LPCWSTR target, LPCWSTR source, int mode) {
  if (!IsDriveAbsolute(target) || !IsDriveAbsolute(source)) return FALSE;
  // Must come before the delete further down: with the same path on both sides, that would remove
  // the source before it is copied.
  if (WStrICmp(target, source) == 0) return TRUE;
  if (!EnvFileExists(source)) return FALSE;
  if (mode == 1) {
    if (EnvFileExists(target)) return TRUE;
    return EnvCopyFile(source, target, FALSE);
  }
  // A nonzero comparison leaves the target alone and returns FALSE, so FALSE does not always mean
  // that a copy failed.
  if (EnvCompareFileTimes(source, target, 0)) return FALSE;
  if (EnvFileExists(target)) EnvDeleteFile(target);
  return EnvCopyFile(source, target, FALSE);
}

BOOL InstSyncFileFromDriverDirEx(LPCWSTR target, LPCWSTR source, int type, StgContext* ctx,
                                 int compare_mode) {
  return EnvSyncFileFromDriverDirEx(target, source, type, ctx, compare_mode);
}

// Writes one INI value and then puts the file's earlier last-write time back. The time has to be
// read before the write, which would otherwise change it. The result is that of the write alone;
// failing to restore the time is not reported.
BOOL InstWriteIniKeepTime(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file, int mode) {
  if (file == nullptr) return FALSE;
  FILETIME kept = {};
  bool have_time = false;
  HANDLE h = CreateFileW(file, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  // Mode 1 gives up when the file cannot be opened; other modes still write, but then have no time
  // to restore.
  if (h == INVALID_HANDLE_VALUE) {
    if (mode == 1) return FALSE;
  } else {
    have_time = GetFileTime(h, nullptr, nullptr, &kept) != FALSE;
    // Closed before the write: the INI write replaces the file whole.
    CloseHandle(h);
  }
  if (mode == 1 && !have_time) return FALSE;
  const BOOL written = EnvIniWriteString(section, key, value, file);
  if (have_time) {
    HANDLE again = CreateFileW(file, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (again != INVALID_HANDLE_VALUE) {
      // The null arguments leave the creation and last-access times as they are.
      SetFileTime(again, nullptr, nullptr, &kept);
      CloseHandle(again);
    }
  }
  return written;
}

BOOL InstIniKeyIsSet(LPCWSTR file, LPCWSTR section, LPCWSTR key) {
  if (section == nullptr) return FALSE;
  const INT value = EnvIniReadInt(section, key, kIniMissing, file);
  // A missing key comes back as kIniMissing and counts as not set, like a stored 0. A stored 32767
  // cannot be told from a missing key; any other number, even -1, counts as set.
  return value != 0 && value != kIniMissing ? TRUE : FALSE;
}

// Rewrites `path` in place, so it must have room for kEnvPathChars characters. Empty paths and
// those with a drive letter stay as they are, as does a path for which the lookup gives nothing.
void InstExpandToDriverDirEx(LPWSTR path, int, StgContext* ctx, const DRIVER_INFO_3W* info3) {
  if (path == nullptr || path[0] == 0 || path[1] == u':') return;
  WCHAR expanded[kEnvPathChars] = {};
  const HANDLE printer = ctx != nullptr ? ctx->printer : nullptr;
  if (info3 != nullptr)
    EnvGetDriverFilePathEx(expanded, kEnvPathChars, path, printer, info3);
  else
    EnvGetDriverFilePath(expanded, kEnvPathChars, path, printer);
  if (expanded[0] != 0) WStrCopy(path, kEnvPathChars, expanded);
}

void InstExpandToDriverDir(LPWSTR path, int ignored, StgContext* ctx) {
  InstExpandToDriverDirEx(path, ignored, ctx, nullptr);
}

BOOL InstExpandPathMacrosPlain(LPWSTR path, size_t chars, StgContext* ctx) {
  return EnvExpandPathMacros(path, chars, 0, ctx);
}

// The first parameter is ignored, and TRUE is returned whatever the read and the write gave.
BOOL InstCopyPrinterInformationKey(LPCWSTR, LPCWSTR target, LPCWSTR source) {
  // Through the primitives: a profile past their bound is not parsed.
  WCHAR value[kEnvPathChars] = {};
  EnvIniReadString(kInstPrinterInformationSection, kInstPrinterInformationKey, u"", value,
                   kEnvPathChars, source);
  EnvIniWriteString(kInstPrinterInformationSection, kInstPrinterInformationKey, value, target);
  return TRUE;
}

// --- Names and paths --------------------------------------------------------------------

void InstGetPrinterSectionName(HANDLE printer, LPWSTR name, size_t chars,
                               const PRINTER_INFO_2W* info2) {
  if (name == nullptr || info2 == nullptr || info2->pPrinterName == nullptr) return;
  // Leaves room for the terminator: with `chars` 260 a name of 259 characters is taken and one of
  // 260 is not. On refusal `name` is not touched, so the caller must have initialized it.
  if (WStrLen(info2->pPrinterName) >= chars) return;
  WStrCopy(name, chars, info2->pPrinterName);
  EnvNormalizeConnectionName(printer, name, chars);
}

void InstGetPrinterNameForSection(HANDLE printer, LPWSTR name, size_t chars) {
  void* info = EnvGetPrinterInfo(printer, 2);
  InstGetPrinterSectionName(printer, name, chars, static_cast<const PRINTER_INFO_2W*>(info));
  // The information block belongs to this function and is freed only after the name has been
  // copied out of it.
  StgFreeMem(info);
}

void InstGetDriverNameByPrinter(HANDLE printer, LPWSTR name, size_t chars) {
  if (name == nullptr || chars == 0) return;
  void* fetched = EnvGetPrinterInfo(printer, 2);
  const auto* info2 = static_cast<const PRINTER_INFO_2W*>(fetched);
  // The driver name comes from the printer, or from the built-in model when the printer has none.
  // A name that does not fit gives an empty string, not a shortened one.
  LPCWSTR driver = info2 != nullptr && info2->pDriverName != nullptr && info2->pDriverName[0] != 0
                       ? info2->pDriverName
                       : StgGetBuiltinModelInfo().default_driver_name;
  if (driver == nullptr || !WStrCopy(name, chars, driver)) name[0] = 0;
  // `driver` may point into this block, so it can be freed only after the copy.
  StgFreeMem(fetched);
}

void InstGetPrinterDriverName(HANDLE printer, LPWSTR name, size_t chars) {
  InstGetDriverNameByPrinter(printer, name, chars);
}

LPCWSTR InstGetDriverDirectoryEx(StgContext* ctx, const DRIVER_INFO_3W* info3) {
  if (ctx == nullptr || ctx->ws == nullptr) return u"";
  return EnvGetDriverDirectoryEx(ctx->printer, ctx->ws->driver_directory, info3);
}

// Without a context or workspace the result is an empty string, never null. A model INI name that
// already has a drive letter is used unchanged; otherwise it is put behind the driver directory.
LPCWSTR InstGetModelIniPathEx(StgContext* ctx, const DRIVER_INFO_3W* info3) {
  if (ctx == nullptr || ctx->ws == nullptr) return u"";
  LPWSTR field = ctx->ws->model_ini_path;
  const LPCWSTR name = EnvModelIni;
  field[0] = 0;
  if (IsDriveAbsolute(name)) {
    WStrCopy(field, kStgPathChars, name);
    return field;
  }
  // The caller's driver information wins; without it the context's supplied driver is used, which
  // may itself be null.
  if (info3 == nullptr) info3 = ctx->ws->supplied_driver;
  WCHAR folder[kEnvPathChars] = {};
  EnvGetDriverDirectoryEx(ctx->printer, folder, info3);
  // No separator is added, so the backslash has to come from one of the two parts. If either part
  // does not fit, the field is emptied so that no partial path is returned.
  if (folder[0] == 0 || !WStrCopy(field, kStgPathChars, folder) ||
      !WStrCat(field, kStgPathChars, name))
    field[0] = 0;
  return field;
}

// Needs only a printer handle. Unlike InstGetModelIniPathEx it always puts the driver directory in
// front, even if EnvModelIni has a drive letter.
void InstGetSetupIniPath(HANDLE printer, LPWSTR path, size_t chars) {
  if (path == nullptr || chars == 0) return;
  path[0] = 0;
  WCHAR folder[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer, folder);
  if (folder[0] == 0 || !WStrCopy(path, chars, folder) || !WStrCat(path, chars, EnvModelIni))
    path[0] = 0;
}

// `path` must hold kEnvPathChars characters, since no size is passed in. A null name, or one that
// EnvIsSafeRelativeName rejects, leaves it empty.
void InstGetDriverFilePathByPrinter(HANDLE printer, LPWSTR path, LPCWSTR name) {
  if (path == nullptr) return;
  path[0] = 0;
  WCHAR folder[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(printer, folder);
  if (folder[0] == 0 || name == nullptr || !EnvIsSafeRelativeName(name) ||
      !WStrCopy(path, kEnvPathChars, folder) || !WStrCat(path, kEnvPathChars, name))
    path[0] = 0;
}

LPCWSTR InstGetHelpFilePath(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return u"";
  WCHAR help[kEnvPathChars] = {};
  // A help file name found for the context wins; otherwise the path is derived from the language
  // resource file.
  if (EnvGetHelpFileName(help, sizeof help, ctx) && help[0] != 0)
    return EnvGetDriverDirectoryFile(ctx, help);
  LPWSTR path = EnvGetLanguageResourcePath(ctx);
  const size_t n = WStrLen(path);
  if (n < 3) {
    path[0] = 0;
    return path;
  }
  // Overwrites the last three characters in place, so "x.dll" becomes "x.hlp". This relies on a
  // three-letter extension.
  for (size_t i = 0; i < 3; ++i) path[n - 3 + i] = kHelpExtension[i];
  return path;
}

LPCWSTR InstGetImageDllPath(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  const WCHAR* name = DscGetUiResDllName(ctx);
  // Positions 8, 6 and 5 from the end must fall inside the name itself.
  if (name == nullptr || WStrLen(EnvGetBaseName(name)) < 8) return nullptr;
  LPWSTR path = EnvGetDriverDirectoryFile(ctx, name);
  const size_t n = WStrLen(path);
  if (n < 8) return nullptr;
  // Turns the UI resource DLL's name into that of the image DLL by fixed positions from the end:
  // "abcd.dll" becomes "CbXX.dll". The earlier check for eight characters in the base name keeps
  // these writes out of the folder part. Failure gives null here, not an empty string.
  path[n - 8] = u'C';
  path[n - 6] = u'X';
  path[n - 5] = u'X';
  return path;
}

BOOL InstGetLocalLowFolder(LPWSTR path, size_t chars) {
  using KnownFolderFn = HRESULT (*)(REFKNOWNFOLDERID, DWORD, HANDLE, LPWSTR*);
  using FreeFn = void (*)(LPVOID);
  if (path == nullptr || chars == 0) return FALSE;
  // SHGetKnownFolderPath is looked up at run time because Windows versions before Vista do not
  // have it; there the function returns FALSE.
  HMODULE shell = LoadLibraryW(u"shell32.dll");
  HMODULE ole = LoadLibraryW(u"ole32.dll");
  BOOL ok = FALSE;
  auto known = shell != nullptr
                   ? reinterpret_cast<KnownFolderFn>(GetProcAddress(shell, "SHGetKnownFolderPath"))
                   : nullptr;
  auto release =
      ole != nullptr ? reinterpret_cast<FreeFn>(GetProcAddress(ole, "CoTaskMemFree")) : nullptr;
  // Both functions are required, since the string returned by the first has to be freed with the
  // second.
  if (known != nullptr && release != nullptr) {
    LPWSTR found = nullptr;
    if (known(FOLDERID_LocalAppDataLow, 0, nullptr, &found) == S_OK && found != nullptr &&
        WStrLen(found) < chars)
      ok = WStrCopy(path, chars, found) ? TRUE : FALSE;
    // Called after a failed lookup too, where `found` may be null, which CoTaskMemFree accepts. It
    // must run before the libraries are released below.
    release(found);
  }
  if (ole != nullptr) FreeLibrary(ole);
  if (shell != nullptr) FreeLibrary(shell);
  return ok;
}

BOOL InstGetUserProfileDirNoFallback(LPWSTR path, size_t chars, HANDLE printer,
                                     const PRINTER_INFO_2W* info2) {
  return EnvGetUserProfileDirEx(path, chars, printer, TRUE, info2);
}

BOOL InstGetWindowsDir(LPWSTR path, UINT chars) {
  // Gives the shared Windows directory even in a terminal server session, where
  // GetWindowsDirectoryW may return a per-user one. The result is TRUE in any case, so a caller
  // that must notice failure has to inspect `path`.
  GetSystemWindowsDirectoryW(path, chars);
  return TRUE;
}

LPCWSTR InstStoreLanguageCode(StgContext* ctx) { return InstGetHelpLanguageCode(ctx); }

LPCWSTR InstGetBatchInstallDoneKey() { return kInstBatchInstallDoneValue; }
