/*
 * Turns Windows error numbers into short English words from one constant table, kRows. ErrorText
 * scans the table directly and falls back to a numbered phrase, so it has words for any code.
 * FormatMessageW walks the same rows through ErrorTextRows, but fails for a code without a row;
 * otherwise it shapes the words into a sentence and stores it as UTF-16 in the caller's buffer or
 * in a new block. The table is never written, so lookups need no lock.
 */
#include "platform/base/error_text.h"

#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"

namespace platform {
namespace {

// One row for every error number of win_types.h, in its order.
constexpr ErrorTextRow kRows[] = {
    {ERROR_SUCCESS, "no error"},
    {ERROR_INVALID_FUNCTION, "invalid function"},
    {ERROR_FILE_NOT_FOUND, "file not found"},
    {ERROR_PATH_NOT_FOUND, "folder not found"},
    {ERROR_TOO_MANY_OPEN_FILES, "too many open files"},
    {ERROR_ACCESS_DENIED, "access denied"},
    {ERROR_INVALID_HANDLE, "invalid handle"},
    {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
    {ERROR_BAD_FORMAT, "bad format"},
    {ERROR_INVALID_DATA, "invalid data"},
    {ERROR_OUTOFMEMORY, "not enough memory"},
    {ERROR_NO_MORE_FILES, "no more files"},
    {ERROR_WRITE_PROTECT, "the folder is write protected"},
    {ERROR_WRITE_FAULT, "write fault"},
    {ERROR_READ_FAULT, "read fault"},
    {ERROR_SHARING_VIOLATION, "the file is in use"},
    {ERROR_HANDLE_EOF, "end of file"},
    {ERROR_NOT_SUPPORTED, "not supported"},
    {ERROR_FILE_EXISTS, "the file exists"},
    {ERROR_INVALID_PARAMETER, "invalid parameter"},
    {ERROR_BUFFER_OVERFLOW, "the name is too long"},
    {ERROR_DISK_FULL, "the disk is full"},
    {ERROR_BAD_DRIVER_LEVEL, "the driver does not support this engine level"},
    {ERROR_INSUFFICIENT_BUFFER, "the buffer is too small"},
    {ERROR_INVALID_NAME, "invalid name"},
    {ERROR_INVALID_LEVEL, "invalid level"},
    {ERROR_MOD_NOT_FOUND, "module not found"},
    {ERROR_PROC_NOT_FOUND, "entry point not found"},
    {ERROR_NEGATIVE_SEEK, "seek before the start of the file"},
    {ERROR_DIR_NOT_EMPTY, "the folder is not empty"},
    {ERROR_BAD_PATHNAME, "bad path"},
    {ERROR_ENVVAR_NOT_FOUND, "no such environment variable"},
    {ERROR_ALREADY_EXISTS, "it exists already"},
    {ERROR_BAD_EXE_FORMAT, "not a program or module this machine can load"},
    {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
    {ERROR_FILE_TOO_LARGE, "the file would grow past its size limit"},
    {ERROR_MORE_DATA, "more data than the buffer holds"},
    {ERROR_NO_MORE_ITEMS, "no more items"},
    {ERROR_DIRECTORY, "not a folder"},
    {ERROR_NOT_OWNER, "not the owner"},
    {ERROR_INVALID_ADDRESS, "invalid address"},
    {ERROR_INVALID_FLAGS, "invalid flags"},
    {ERROR_FILE_INVALID, "the file is no longer valid"},
    {ERROR_NO_TOKEN, "no token"},
    {ERROR_BADKEY, "bad registry key"},
    {ERROR_CANTREAD, "the registry cannot be read"},
    {ERROR_CANTWRITE, "the registry cannot be written"},
    {ERROR_REGISTRY_CORRUPT, "the registry is damaged"},
    {ERROR_KEY_DELETED, "the registry key was deleted"},
    {ERROR_NO_UNICODE_TRANSLATION, "no Unicode translation"},
    {ERROR_DLL_INIT_FAILED, "a library failed to start"},
    {ERROR_MAPPED_ALIGNMENT, "misaligned mapping"},
    {ERROR_OLD_WIN_VERSION, "the system is too old"},
    {ERROR_USER_MAPPED_FILE, "the file is mapped"},
    {ERROR_UNKNOWN_REVISION, "unknown revision"},
    {ERROR_INVALID_OWNER, "invalid owner"},
    {ERROR_NO_IMPERSONATION_TOKEN, "no impersonation token"},
    {ERROR_INVALID_ACL, "invalid access list"},
    {ERROR_INVALID_SID, "invalid security identifier"},
    {ERROR_INVALID_SECURITY_DESCR, "invalid security descriptor"},
    {ERROR_ALLOTTED_SPACE_EXCEEDED, "allotted space exceeded"},
    {ERROR_GENERIC_NOT_MAPPED, "generic rights not mapped"},
    {ERROR_UNKNOWN_PRINTER_DRIVER, "unknown printer driver"},
    {ERROR_INVALID_PRINTER_NAME, "no such printer"},
    {ERROR_PRINTER_ALREADY_EXISTS, "the printer exists already"},
    {ERROR_INVALID_ENVIRONMENT, "invalid environment"},
    {ERROR_RESOURCE_DATA_NOT_FOUND, "resource data not found"},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, "resource type not found"},
    {ERROR_RESOURCE_NAME_NOT_FOUND, "resource name not found"},
    {ERROR_INVALID_FORM_NAME, "invalid form name"},
    {ERROR_INVALID_FORM_SIZE, "invalid form size"},
    {ERROR_INVALID_PRINTER_STATE, "invalid printer state"},
    {ERROR_SPL_NO_STARTDOC, "no document started"},
};

}  // namespace

std::string ErrorText(DWORD error) {
  // Codes are matched by equality, so row order does not affect the answer unless two rows share a
  // code; then the first one wins.
  for (const ErrorTextRow& row : kRows)
    if (row.code == error) return row.text;
  return "system error " + std::to_string(error);
}

// `count` is written unconditionally and must not be null. The rows have static storage, so the
// pointer stays valid and is not the caller's to free.
const ErrorTextRow* ErrorTextRows(size_t* count) {
  *count = sizeof(kRows) / sizeof(kRows[0]);
  return kRows;
}

}  // namespace platform

DWORD FormatMessageW(DWORD flags, LPCVOID /*source*/, DWORD message_id, DWORD /*language*/,
                     LPWSTR buffer, DWORD size, void* /*arguments*/) {
  // A string or module source is refused even when combined with the system flag: 0x1100 (system,
  // allocate) passes, 0x1800 (system, module) does not. FORMAT_MESSAGE_IGNORE_INSERTS is accepted
  // and changes nothing.
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 ||
      (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE)) != 0 ||
      buffer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char* words = nullptr;
  size_t count = 0;
  // The call in the initializer sets `count` before the condition first reads it. After a full
  // pass without a match `count` has wrapped around, so only `words` tells the outcome.
  for (const platform::ErrorTextRow* row = platform::ErrorTextRows(&count); count-- > 0; ++row)
    if (row->code == message_id) {
      words = row->text;
      break;
    }
  if (words == nullptr) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  std::u16string text;
  // Widening byte by byte is right only for ASCII, so the words in kRows must stay ASCII.
  for (const char* p = words; *p != 0; ++p) text.push_back(static_cast<char16_t>(*p));
  if (!text.empty() && text[0] >= u'a' && text[0] <= u'z') text[0] = text[0] - u'a' + u'A';
  text += u".\r\n";
  // Excludes the terminator: "access denied" has 13 characters, becomes "Access denied.\r\n" with
  // 16, and so needs a `size` of at least 17.
  const DWORD chars = static_cast<DWORD>(text.size());
  LPWSTR out = buffer;
  if ((flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) {
    // Here `size` is a minimum, not a limit: with 16 characters of text, a `size` of 0 gives room
    // for 17 and a `size` of 100 gives 100.
    const DWORD room = chars + 1 > size ? chars + 1 : size;
    out = static_cast<LPWSTR>(LocalAlloc(LPTR, room * sizeof(WCHAR)));
    // The caller's pointer is stored only after this check, so a failed allocation leaves it
    // unchanged.
    if (out == nullptr) return 0;
    *reinterpret_cast<LPWSTR*>(buffer) = out;
  } else if (size < chars + 1) {
    // A short buffer is left untouched; the text is never truncated to fit.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.data(), chars * sizeof(WCHAR));
  // Both branches above have made sure of room for chars + 1.
  out[chars] = 0;
  return chars;
}
