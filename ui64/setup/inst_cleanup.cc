/*
 * Removes what printers named with the "\\CSR|" prefix left in INI files and in the job-code
 * registry keys, and can also remove the job-code values named after one printer. The public
 * clean-up calls lead to RunCleanup, which gets the printer's level-2 record and picks the steps
 * by type. File steps build a path, read the file whole, cut the text in memory and replace the
 * file only if something was cut; registry steps walk fixed lists of keys. A marker in the private
 * INI carries state between runs: the cut sets or removes it and InstCheckCsrIniCorrection reads
 * it.
 */
#include "ui64/setup/inst_cleanup.h"

#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/sys_locks.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/temporary_file.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_log.h"

namespace {

constexpr char kCsrHeader[] = "[\\\\CSR|";
// Counted after unescaping and without the final zero: "[", two backslashes, "CSR" and "|" make 7.
// The count is kept by hand and must follow the text.
constexpr size_t kCsrHeaderBytes = 7;
constexpr WCHAR kCsrPrefix[] = u"\\\\CSR|";
constexpr size_t kCsrPrefixChars = 6;
constexpr WCHAR kBundleIniName[] = u"TAVO.ini";
constexpr size_t kRestorePrefixChars = 4;

// The Shift-JIS lead-byte ranges; the half-width katakana between them (0xA1-0xDF) are single
// bytes.
bool IsLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// A walk over the bytes that knows whether it stands at the start of a line
// (only blanks before it on the line) and steps over lead-byte pairs.
struct ByteWalk {
  std::string_view text;
  size_t pos = 0;
  bool line_start = true;
  // Offset just after the last line break. While line_start holds, the bytes from here to pos are
  // all blanks, which lets the cut measure a header's indentation.
  size_t line_begin = 0;

  bool done() const { return pos >= text.size(); }
  bool AtHeader(std::string_view header) const {
    return line_start && text.substr(pos, header.size()) == header;
  }
  // Reads text[pos] unchecked, so done() must be tested first.
  bool AtAnyHeader() const { return line_start && text[pos] == '['; }
  // Steps over one character; returns its bytes.
  std::string_view Step() {
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    // A lead byte that ends the text has no partner and counts as one byte, which keeps pos within
    // the text.
    const size_t n = IsLeadByte(c) && pos + 1 < text.size() ? 2 : 1;
    const std::string_view bytes = text.substr(pos, n);
    pos += n;
    // CR and LF each start a line, so CR LF moves line_begin twice and ends up right after the LF.
    if (c == '\n' || c == '\r') {
      line_start = true;
      line_begin = pos;
    } else if (n == 2 || (c != ' ' && c != '\t')) {
      line_start = false;
    }
    return bytes;
  }
};

// The INI files the clean-up reads are held to the primitives' bound: one
// grown past it is refused as damaged, not read into memory.
bool ReadAll(HANDLE file, std::string* bytes) {
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // The high part must be tested too: a file of 4 GB plus 10 bytes reports a low part of 10 and
  // would pass as tiny.
  if (size == INVALID_FILE_SIZE || high != 0 || size > kEnvMaxIniFileBytes) return false;
  bytes->assign(size, '\0');
  DWORD read = 0;
  // A short read counts as a failure, since a rewrite from part of the bytes would lose the rest
  // of the file.
  if (size != 0 && (!ReadFile(file, bytes->data(), size, &read, nullptr) || read != size))
    return false;
  return true;
}

// Opens and never creates; nullptr covers a missing key as well as an account without full access
// to it. The caller closes the key.
HKEY OpenJobCodeKey(HKEY hive, LPCWSTR item) {
  const std::u16string path = std::u16string(kInstJobCodeKeyPrefix) + item;
  HKEY key = nullptr;
  if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
  return key;
}

// Deletes the "\\CSR|" values of one key, enumerating again from 0 after
// each deletion (the indices move).
void DeleteCsrValues(HKEY key) {
  DWORD longest = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return;
  // The reported longest name leaves out the final zero, so a longest name of 20 needs 21 units.
  std::vector<WCHAR> name(longest + 1);
  for (;;) {
    bool found = false;
    for (DWORD index = 0;; ++index) {
      // Set again for each value, because the call overwrites it with the length of the name it
      // returned.
      DWORD chars = static_cast<DWORD>(name.size());
      if (RegEnumValueW(key, index, name.data(), &chars, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS)
        break;
      // The prefix is ASCII: its code-page bytes match exactly when the
      // UTF-16 units do.
      if (WStrNCmp(name.data(), kCsrPrefix, kCsrPrefixChars) == 0) {
        found = true;
        break;
      }
    }
    // A failed deletion must end the walk: the next pass from 0 would find the same value again
    // and never finish.
    if (!found || RegDeleteValueW(key, name.data()) != ERROR_SUCCESS) return;
  }
}

void DeleteCsrValuesOfHive(HKEY hive, const WCHAR* const* items, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    HKEY key = OpenJobCodeKey(hive, items[i]);
    if (key == nullptr) continue;  // only this key's walk ends
    DeleteCsrValues(key);
    RegCloseKey(key);
  }
}

void DeletePrinterValuesOfHive(HKEY hive, const WCHAR* const* items, size_t count,
                               LPCWSTR printer_name) {
  // An empty name would make RegDeleteValueW delete the key's default value, so it is stopped
  // here.
  if (printer_name == nullptr || printer_name[0] == 0) return;
  for (size_t i = 0; i < count; ++i) {
    HKEY key = OpenJobCodeKey(hive, items[i]);
    if (key == nullptr) continue;
    RegDeleteValueW(key, printer_name);
    RegCloseKey(key);
  }
}

}  // namespace

// Only records fetched here go into the owned pointers, so the destructor never frees the
// caller's. What info2() and info3() return may die with the holder. Without a printer nothing is
// fetched and the caller's pointers, null or not, are handed back.
InstPrinterRecords::InstPrinterRecords(HANDLE printer, const PRINTER_INFO_2W* info2,
                                       const DRIVER_INFO_3W* info3, bool with_driver)
    : info2_(info2), info3_(info3) {
  if (printer == nullptr) return;
  if (info2_ == nullptr) {
    owned2_ = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer, 2));
    info2_ = owned2_;
  }
  if (with_driver && info3_ == nullptr) {
    owned3_ = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(printer, 3));
    info3_ = owned3_;
  }
}

InstPrinterRecords::~InstPrinterRecords() {
  StgFreeMem(owned2_);
  StgFreeMem(owned3_);
}

BOOL InstGetSectionFor(HANDLE printer, const PRINTER_INFO_2W* info2, LPWSTR name, size_t chars) {
  if (name == nullptr || chars == 0) return FALSE;
  name[0] = 0;
  if (info2 != nullptr)
    InstGetPrinterSectionName(printer, name, chars, info2);
  else
    InstGetPrinterNameForSection(printer, name, chars);
  // Success is judged by the text left in the buffer, not by what the helpers return.
  return name[0] != 0 ? TRUE : FALSE;
}

BOOL InstGetPrinterPrivateIniPath(HANDLE printer, const PRINTER_INFO_2W* info2, int variant,
                                  LPWSTR path, LPWSTR folder) {
  if (path == nullptr) return FALSE;
  path[0] = 0;
  if (folder != nullptr) folder[0] = 0;
  WCHAR dir[kEnvPathChars] = {};
  const DWORD n = variant == kInstIniPerUser
                      ? EnvGetUserDataDirByPrinterEx(dir, kEnvPathChars, printer, info2)
                      : EnvGetDataDirectoryByPrinterEx(dir, kEnvPathChars, printer, info2);
  LPCWSTR name = StgGetBuiltinModelInfo().private_ini_name;
  if (n == 0 || name == nullptr || !WStrCat(dir, kEnvPathChars, u"\\") ||
      !WStrCopy(path, kEnvPathChars, dir) || !WStrCat(path, kEnvPathChars, name)) {
    // A failed append may leave a half-built path, so it is emptied. The folder is filled only
    // after this point and is therefore still empty.
    path[0] = 0;
    return FALSE;
  }
  if (folder != nullptr) WStrCopy(folder, kEnvPathChars, dir);
  return TRUE;
}

// Copies character by character until a matching header, then skips to the next header of any
// kind. For example "[A]", "x=1", "  [\\CSR|p]", "y=2", "[B]" on separate lines becomes "[A]",
// "x=1", "[B]". `text` must not view `kept`, which is cleared first.
bool InstCutCsrSections(std::string_view text, std::string* kept) {
  kept->clear();
  if (text.find('\0') != std::string_view::npos) {
    kept->assign(text);
    return false;
  }
  kept->reserve(text.size());
  const std::string_view header(kCsrHeader, kCsrHeaderBytes);
  ByteWalk walk{text};
  bool cut = false;
  while (!walk.done()) {
    if (!walk.AtHeader(header)) {
      kept->append(walk.Step());
      continue;
    }
    // The blanks before the header go with it.
    kept->resize(kept->size() - (walk.pos - walk.line_begin));
    cut = true;
    // Stepping over the "[" clears line_start; otherwise the skip loop would stop at once on the
    // header being cut and the outer loop would never advance.
    walk.Step();
    while (!walk.done() && !walk.AtAnyHeader()) walk.Step();
    // The next header's indentation was skipped with the section, so it is put back. If that
    // header is cut as well, the resize above takes these blanks off again.
    if (!walk.done()) kept->append(text.substr(walk.line_begin, walk.pos - walk.line_begin));
  }
  if (!cut) kept->assign(text);
  return cut;
}

BOOL InstDropCsrSectionsFromFile(LPCWSTR path) {
  if (path == nullptr || path[0] == 0 || EnvIniRefusedAsDamaged(path)) return FALSE;
  // Share mode 0 makes the open fail while another handle has the file open for access. It also
  // means this handle must be closed before the file can be replaced.
  HANDLE file =
      CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return FALSE;
  std::string bytes;
  const bool read = ReadAll(file, &bytes);
  CloseHandle(file);
  if (!read) {
    InstLogLine("cannot read %s", Utf16ToUtf8(path).c_str());
    return FALSE;
  }
  std::string kept;
  if (!InstCutCsrSections(bytes, &kept)) return TRUE;
  if (!platform::ReplaceFileBytes(path, kept.data(), static_cast<DWORD>(kept.size()))) {
    InstLogLine("cannot rewrite %s (error %u)", Utf16ToUtf8(path).c_str(),
                static_cast<unsigned>(GetLastError()));
    return FALSE;
  }
  return TRUE;
}

BOOL InstDropCsrSectionsFromPrinterFiles(HANDLE printer, const PRINTER_INFO_2W* info2, int variant,
                                         BOOL marker) {
  WCHAR ini[kEnvPathChars] = {};
  WCHAR folder[kEnvPathChars] = {};
  if (!InstGetPrinterPrivateIniPath(printer, info2, variant, ini, folder)) return TRUE;
  if (!InstDropCsrSectionsFromFile(ini)) return FALSE;
  // The name cannot be null here, as the path helper fails without one. The folder already ends in
  // "\", so "C:\data\" and "ABCD.ini" give "C:\data\ABCD*.ksr".
  const std::u16string name = StgGetBuiltinModelInfo().private_ini_name;
  const std::u16string pattern =
      std::u16string(folder) + name.substr(0, kRestorePrefixChars) + u"*.ksr";
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return FALSE;
  bool all = true;
  do {
    // In a do-while, continue goes to the FindNextFileW test, so a directory is passed over
    // without ending the search.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    const std::u16string restore = std::u16string(folder) + found.cFileName;
    if (!InstDropCsrSectionsFromFile(restore.c_str())) {
      all = false;
      break;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  if (!all) return FALSE;
  // Reached only after the private INI and each restore file found went through; a failure before
  // this leaves the marker as it was.
  if (!EnvIniWriteString(kInstCommonSection, kInstCsrDoneKey, marker ? u"1" : nullptr, ini))
    EnvLogUnwritten(kInstCsrDoneKey, ini);
  return FALSE;
}

BOOL InstDropCsrSectionsFromSharedIni(HANDLE printer, const PRINTER_INFO_2W* info2, int which) {
  WCHAR path[kEnvPathChars] = {};
  if (which == 0) {
    const DWORD n = EnvGetDataDirectoryByPrinterEx(path, kEnvPathChars, printer, info2);
    if (n == 0 || !WStrCat(path, kEnvPathChars, u"\\") ||
        !WStrCat(path, kEnvPathChars, EnvPreferencesIni))
      return TRUE;
  } else if (EnvGetSystemFilePath(path, kEnvPathChars, kBundleIniName)[0] == 0) {
    return TRUE;
  }
  // The outcome of the cut is not passed on: the return value tells only whether the path could be
  // built.
  InstDropCsrSectionsFromFile(path);
  return FALSE;
}

int InstCheckCsrIniCorrection(HANDLE printer, const PRINTER_INFO_2W* info2, int variant) {
  if (info2 == nullptr) return 0;
  WCHAR ini[kEnvPathChars] = {};
  if (!InstGetPrinterPrivateIniPath(printer, info2, variant, ini, nullptr)) return 1;
  if (!EnvFileExists(ini)) return 0;
  // Only emptiness matters, so a short buffer is enough for the "1" the cut writes.
  WCHAR value[8] = {};
  EnvIniReadString(kInstCommonSection, kInstCsrDoneKey, u"", value, 8, ini);
  return value[0] == 0 ? 2 : 0;
}

void InstDeleteUserCsrJobCodeValues() {
  DeleteCsrValuesOfHive(HKEY_CURRENT_USER, kInstUserJobCodeItems, std::size(kInstUserJobCodeItems));
}

void InstDeleteMachineCsrJobCodeValues() {
  DeleteCsrValuesOfHive(HKEY_LOCAL_MACHINE, kInstMachineJobCodeItems,
                        std::size(kInstMachineJobCodeItems));
}

void InstDeleteUserJobCodeValues(LPCWSTR printer_name) {
  DeletePrinterValuesOfHive(HKEY_CURRENT_USER, kInstUserJobCodeItems,
                            std::size(kInstUserJobCodeItems), printer_name);
}

void InstDeleteMachineJobCodeValues(LPCWSTR printer_name) {
  DeletePrinterValuesOfHive(HKEY_LOCAL_MACHINE, kInstMachineJobCodeItems,
                            std::size(kInstMachineJobCodeItems), printer_name);
}

namespace {

// TRUE means that nothing was tried, for want of a printer or its record. Results of the single
// steps are dropped, so one failing does not stop the next, and an unknown type does nothing and
// returns FALSE.
BOOL RunCleanup(HANDLE printer, const PRINTER_INFO_2W* info2, BOOL marker, DWORD type) {
  if (printer == nullptr) return TRUE;
  // Must live until the switch is done, since i2 may point into memory it frees.
  const InstPrinterRecords records(printer, info2, nullptr, false);
  const PRINTER_INFO_2W* i2 = records.info2();
  if (i2 == nullptr) return TRUE;
  switch (type) {
    case kInstCleanupInitialize:
      InstDropCsrSectionsFromPrinterFiles(printer, i2, kInstIniCommon, marker);
      InstDropCsrSectionsFromSharedIni(printer, i2, 0);
      InstDropCsrSectionsFromSharedIni(printer, i2, 1);
      InstDeleteMachineCsrJobCodeValues();
      break;
    // Unlike the upgrade group, a connection leaves the two shared INI files alone.
    case kInstCleanupConnection:
      InstDropCsrSectionsFromPrinterFiles(printer, i2, kInstIniCommon, marker);
      InstDropCsrSectionsFromPrinterFiles(printer, i2, kInstIniPerUser, marker);
      InstDeleteMachineCsrJobCodeValues();
      InstDeleteUserCsrJobCodeValues();
      break;
    case kInstCleanupUpgrade:
    case kInstCleanupConvert:
    case kInstCleanupDelete:
      InstDropCsrSectionsFromPrinterFiles(printer, i2, kInstIniCommon, marker);
      InstDropCsrSectionsFromPrinterFiles(printer, i2, kInstIniPerUser, marker);
      InstDropCsrSectionsFromSharedIni(printer, i2, 0);
      InstDropCsrSectionsFromSharedIni(printer, i2, 1);
      InstDeleteMachineCsrJobCodeValues();
      InstDeleteUserCsrJobCodeValues();
      break;
    // Matches the printer's whole name instead of the prefix, touches no INI file and ignores the
    // marker.
    case kInstCleanupJobCodes:
      InstDeleteMachineJobCodeValues(i2->pPrinterName);
      InstDeleteUserJobCodeValues(i2->pPrinterName);
      break;
    default:
      break;
  }
  return FALSE;
}

}  // namespace

// Takes no lock itself, unlike InstCleanupOnDelete.
BOOL InstCleanupPrinterData(HANDLE printer, const PRINTER_INFO_2W* info2, BOOL marker, DWORD type) {
  UiNoteCall("InstCleanupPrinterData marker=%d type=%u", marker, type);
  return RunCleanup(printer, info2, marker, type);
}

BOOL InstCleanupOnDelete(HANDLE printer, const PRINTER_INFO_2W* info2) {
  UiNoteCall("InstCleanupOnDelete");
  // Held until return, so fetching the record and all file and registry steps run under one hold
  // of the mutex.
  const EnvGlobalMutexHold hold(nullptr);
  return RunCleanup(printer, info2, FALSE, kInstCleanupDelete);
}

BOOL InstCleanupJobCodeValues(HANDLE printer, const PRINTER_INFO_2W* info2) {
  UiNoteCall("InstCleanupJobCodeValues");
  return RunCleanup(printer, info2, FALSE, kInstCleanupJobCodes);
}
