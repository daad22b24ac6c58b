#include "platform/files/temporary_file.h"

#include <optional>
#include <random>
#include <string>
#include <utility>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/interrupt_cleanup.h"

namespace platform {
namespace {

// Names tried before giving up: six of 62 characters clash only in a
// folder full of our temporaries.
constexpr int kNameTries = 64;

// The template's six X's as mkstemp fills them.
std::string FillTemplate(std::string name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 engine{std::random_device{}()};
  for (size_t i = name.size() - 6; i < name.size(); ++i)
    name[i] = kChars[engine() % (sizeof(kChars) - 1)];
  return name;
}

}  // namespace

TemporaryFile::TemporaryFile(LPCWSTR file) {
  if (file == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return;
  }
  file_ = file;
  const size_t slash = file_.find_last_of(u"\\/");
  if (slash == std::u16string::npos || slash + 1 == file_.size()) {
    SetLastError(ERROR_INVALID_NAME);
    return;
  }
  const std::optional<std::string> host = Resolve(file);
  if (!host) return;
  // What a killed writer of the file left goes first.
  RemoveLeftTemporaries(*host);
  // The host's own name of the file, so the clean-ups match it.
  const std::string pattern = HostBaseName(TemporaryTemplate(*host));
  for (int i = 0; i < kNameTries; ++i) {
    std::u16string name = file_.substr(0, slash + 1) + Utf8ToUtf16(FillTemplate(pattern));
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return;
    }
    CloseHandle(h);
    temporary_ = std::move(name);
    if (const std::optional<std::string> made = Resolve(temporary_.c_str())) {
      host_ = *made;
      RegisterInterruptCleanup(host_);
    }
    SetLastError(ERROR_SUCCESS);
    return;
  }
  SetLastError(ERROR_FILE_EXISTS);
}

TemporaryFile::~TemporaryFile() { Remove(); }

BOOL TemporaryFile::Replace() {
  if (temporary_.empty()) return Fail(ERROR_INVALID_HANDLE, FALSE);
  if (!MoveFileExW(temporary_.c_str(), file_.c_str(), MOVEFILE_REPLACE_EXISTING)) return FALSE;
  Forget();
  return TRUE;
}

void TemporaryFile::Remove() {
  if (temporary_.empty()) return;
  const DWORD error = GetLastError();
  DeleteFileW(temporary_.c_str());
  Forget();
  SetLastError(error);
}

void TemporaryFile::Forget() {
  if (!host_.empty()) UnregisterInterruptCleanup(host_);
  host_.clear();
  temporary_.clear();
}

BOOL ReplaceFileBytes(LPCWSTR file, const void* bytes, DWORD size) {
  TemporaryFile temporary(file);
  if (temporary.path() == nullptr) return FALSE;
  HANDLE h = CreateFileW(temporary.path(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return FALSE;
  DWORD written = 0;
  bool ok = size == 0 || (WriteFile(h, bytes, size, &written, nullptr) && written == size);
  ok = CloseHandle(h) && ok;
  const DWORD attributes = GetFileAttributesW(file);
  if (!ok || !temporary.Replace()) return FALSE;
  if (attributes != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(file, attributes);
  return TRUE;
}

}  // namespace platform
