#include "exclude/status/api_text_checks.h"

#include <cstring>
#include <string_view>

#include "common/stg/context.h"
#include "common/stg/text_convert.h"
#include "platform/base/handle.h"
#include "platform/files/file.h"
#include "platform/system/codepage.h"

namespace {

constexpr std::string_view kForbidden = "\\/:;,*?\"<>|";
constexpr char kOptionFileExtension[] = "kpo";

bool IsLead(char c) { return IsDBCSLeadByte(static_cast<BYTE>(c)) != FALSE; }

// The next character: two bytes after a lead byte with a trail, else one.
const char* Next(const char* p) { return IsLead(*p) && p[1] != '\0' ? p + 2 : p + 1; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The last single-byte `c` in the text, double-byte aware; null if none.
const char* FindLast(const char* text, char c) {
  const char* found = nullptr;
  for (const char* p = text; *p != '\0'; p = Next(p))
    if (!IsLead(*p) && *p == c) found = p;
  return found;
}

// Creates the file new and deletes it again. The file is deleted only when
// this call created it; an existing one is left as it is.
enum class Probe { kMade, kExists, kNoFolder, kFailed };
Probe CreateAndDelete(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return Probe::kExists;
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_FILE_NOT_FOUND) return Probe::kNoFolder;
    return Probe::kFailed;
  }
  CloseHandle(file);
  DeleteFileW(path);
  return Probe::kMade;
}

// The probe with the file's last folder created for it and removed again.
bool ProbeInNewFolder(const WCHAR* path) {
  const WCHAR* slash = nullptr;
  for (const WCHAR* p = path; *p != 0; ++p)
    if (*p == u'\\' || *p == u'/') slash = p;
  if (slash == nullptr || slash == path) return false;
  std::u16string folder(path, static_cast<size_t>(slash - path));
  if (folder.size() == 2 && folder[1] == u':') return false;  // a drive root is never missing
  if (CreateDirectoryW(folder.c_str(), nullptr) == FALSE) return false;
  const Probe probe = CreateAndDelete(path);
  // Empty unless a file appeared in it meanwhile; then it stays with it.
  RemoveDirectoryW(folder.c_str());
  return probe == Probe::kMade || probe == Probe::kExists;
}

}  // namespace

bool ApiIsAlnumText(const char* text) {
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; ++p)
    if (!(IsAsciiLetter(*p) || (*p >= '0' && *p <= '9'))) return false;
  return true;
}

int ApiAnsiHasChar(const char* text, char c) {
  if (text == nullptr) return 0;
  for (const char* p = text; *p != '\0'; p = Next(p))
    if (!IsLead(*p) && *p == c) return 1;
  return 0;
}

bool ApiHasNoForbiddenChars(const char* text, bool allow_backslash) {
  if (text == nullptr) return false;
  for (const char* p = text; *p != '\0'; p = Next(p)) {
    if (IsLead(*p) || (allow_backslash && *p == '\\')) continue;
    if (kForbidden.find(*p) != std::string_view::npos) return false;
  }
  return true;
}

bool ApiIsValidFileName(const char* text) { return ApiHasNoForbiddenChars(text, false); }

const char* ApiGetFileNamePart(const char* text) {
  const char* slash = FindLast(text, '\\');
  return slash != nullptr ? slash + 1 : text;
}

const char* ApiGetExtensionPart(const char* name) {
  const char* dot = FindLast(name, '.');
  return dot != nullptr ? dot + 1 : name + std::strlen(name);
}

bool ApiIsOptionFilePath(const char* text) {
  if (text == nullptr) return false;
  const char* path = IsAsciiLetter(text[0]) && text[1] == ':' ? text + 2 : text;
  if (!ApiHasNoForbiddenChars(path, true)) return false;
  const char* name = ApiGetFileNamePart(path);
  if (!ApiIsValidFileName(name) || FindLast(name, '.') == nullptr) return false;
  const char* extension = ApiGetExtensionPart(name);
  if (std::strlen(extension) != std::strlen(kOptionFileExtension)) return false;
  for (size_t i = 0; kOptionFileExtension[i] != '\0'; ++i)
    if (Lower(extension[i]) != kOptionFileExtension[i]) return false;
  return true;
}

int ApiProbeWritablePath(const char* path, char* full_path, size_t capacity) {
  if (path == nullptr || path[0] == '\0') return 0;
  WCHAR wide[kStgPathChars + 1] = {};
  if (std::memchr(path, 0, kStgPathChars + 1) == nullptr ||
      EnvAnsiToWide(wide, path, static_cast<int>(kStgPathChars + 1)) == nullptr)
    return 0;
  switch (CreateAndDelete(wide)) {
    case Probe::kMade:
    case Probe::kExists:
      break;
    case Probe::kNoFolder:
      if (!ProbeInNewFolder(wide)) return 0;
      break;
    case Probe::kFailed:
      return 0;
  }
  if (full_path == nullptr) return 1;
  WCHAR full[kStgPathChars + 1] = {};
  const DWORD n = GetFullPathNameW(wide, static_cast<DWORD>(kStgPathChars + 1), full, nullptr);
  if (n == 0 || n > kStgPathChars || capacity == 0) return 0;
  // The full path must fit whole: a cut path would name another file.
  char narrow[kStgPathChars * 2 + 1] = {};
  EnvWideToAnsi(narrow, full, static_cast<int>(sizeof narrow));
  const size_t len = std::strlen(narrow);
  if (len + 1 > capacity) return 0;
  std::memcpy(full_path, narrow, len + 1);
  return 1;
}
