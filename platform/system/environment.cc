/*
 * Serves two kinds of reads through one copy-out rule: directories, looked up in the machine facts
 * on each call, and variables, held in a single block behind a mutex. The block fills itself on
 * first use, so each variable call takes the lock, loads and then searches, in that order.
 */
#include "platform/system/environment.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"

namespace {

// The longest value Windows keeps, without its terminator.
constexpr size_t kMaxValueChars = 32766;

struct Variable {
  std::u16string name;
  std::u16string value;
};

struct Block {
  std::mutex mu;
  bool loaded = false;
  std::vector<Variable> vars;
};

Block& B() {
  static Block* b = new Block();  // used from detach paths: never destroyed
  return *b;
}

std::u16string Folder(std::string_view fact) {
  std::u16string dir = platform::MachineFact(fact);
  // "C:\" keeps its backslash, as on Windows.
  while (dir.size() > 3 && dir.back() == u'\\') dir.pop_back();
  return dir;
}

// The caller holds b.mu. Once loaded, the block ignores a changed "Path" fact until
// ResetEnvironment clears the flag.
void LoadLocked(Block& b) {
  if (b.loaded) return;
  b.loaded = true;
  b.vars.clear();
  std::u16string path = platform::MachineFact("Path");
  if (path.empty()) path = Folder("SystemDirectory") + u";" + Folder("WindowsDirectory");
  if (path.size() > kMaxValueChars) path.resize(kMaxValueChars);
  b.vars.push_back({u"PATH", path});
}

// The result points into b.vars, so it is good only while the lock is held and no variable is
// added or erased.
Variable* FindLocked(Block& b, std::u16string_view name) {
  for (Variable& v : b.vars)
    if (WStrIEqual(v.name, name)) return &v;
  return nullptr;
}

// The copy-out rule shared by the directory and variable reads.
DWORD CopyOut(std::u16string_view text, LPWSTR buffer, DWORD size) {
  // A text of 10 characters needs size 11: with 11 it is copied and 10 is returned; with 10, or a
  // null buffer, nothing is written and 11 is returned.
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

UINT Directory(std::string_view fact, LPWSTR buffer, UINT size) {
  std::u16string dir = Folder(fact);
  if (dir.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return CopyOut(dir, buffer, size);
}

}  // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return Directory("WindowsDirectory", buffer, size);
}

UINT GetSystemWindowsDirectoryW(LPWSTR buffer, UINT size) {
  return Directory("WindowsDirectory", buffer, size);
}

UINT GetSystemDirectoryW(LPWSTR buffer, UINT size) {
  return Directory("SystemDirectory", buffer, size);
}

DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
  if (name == nullptr) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  std::u16string value;
  {
    Block& b = B();
    std::lock_guard<std::mutex> lock(b.mu);
    LoadLocked(b);
    Variable* v = FindLocked(b, name);
    if (v == nullptr) {
      SetLastError(ERROR_ENVVAR_NOT_FOUND);
      return 0;
    }
    // Copied under the lock, because another thread may change or erase the variable as soon as it
    // is released.
    value = v->value;
  }
  return CopyOut(value, buffer, size);
}

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || name[0] == 0 ||
      std::u16string_view(name).find(u'=') != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The length scan stops one past the cap, which is enough to tell 32766 characters (accepted)
  // from 32767 (refused).
  if (value != nullptr && WStrNLen(value, kMaxValueChars + 1) > kMaxValueChars) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return FALSE;
  }
  Block& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  LoadLocked(b);
  Variable* v = FindLocked(b, name);
  if (value == nullptr) {
    // v points into the vector's contiguous storage, so subtracting data() gives its index for the
    // iterator.
    if (v != nullptr) b.vars.erase(b.vars.begin() + (v - b.vars.data()));
    return TRUE;
  }
  if (v != nullptr)
    v->value = value;
  else
    b.vars.push_back({name, value});
  return TRUE;
}

namespace platform::test {

void ResetEnvironment() {
  Block& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  b.loaded = false;
  b.vars.clear();
}

}  // namespace platform::test
