#include "platform/store/registry.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"
#include "platform/store/registry_text.h"

// An open key: the hive and the path of stored names from its root. The key
// itself is looked up again on every call, so that changes written by other
// processes are seen.
struct RegKeyRecord {
  int hive;
  std::vector<std::u16string> path;
  REGSAM access;
};

namespace {

using platform::MakeStateDirs;
using platform::ReadStateFile;
using platform::StateFileLock;
using platform::StateRead;
using platform::WriteStateFile;
using platform::reg::EnsureKey;
using platform::reg::Fold;
using platform::reg::Key;
using platform::reg::kMaxDepth;
using platform::reg::kMaxKeyName;
using platform::reg::kMaxValueName;
using platform::reg::ParseHive;
using platform::reg::SerializeHive;
using platform::reg::Value;
using platform::reg::Walk;

// ---- Hives -------------------------------------------------------------------

enum Hive { kHkcr = 0, kHkcu = 1, kHklm = 2, kHku = 3, kHiveCount = 4 };
constexpr const char* kHiveNames[kHiveCount] = {"HKCR", "HKCU", "HKLM", "HKU"};

// A hive as last read. The file is read again on every call and parsed again
// only when its bytes differ: file times are too coarse to tell two quick
// writes apart.
struct HiveState {
  std::string path;  // host path of the file this state was read from
  bool exists = false;
  std::string bytes;  // the file as read (or as last written)
  std::unique_ptr<Key> root = std::make_unique<Key>();
  std::vector<std::string> problems;
  bool unusable = false;  // too large or unreadable: never written over
  // The stamp scope (file_stamp.h) in which the file was last read: read
  // once a scope, never when about to be written.
  uint64_t read_in_scope = 0;
};

struct Registry {
  std::mutex mu;
  HiveState hives[kHiveCount];
  std::set<RegKeyRecord*> open;
  bool write_denied = false;
  int writing = 0;  // hive file locks held: every read reads the file
};

Registry& R() {
  static Registry* r = new Registry();  // never destroyed: used from detach paths
  return *r;
}

std::string RegistryDir() {
  std::string root = platform::MachineRoot();
  return root.empty() ? std::string() : root + "/registry";
}

// ---- Hive files ----------------------------------------------------------------

// The hive as its file holds it now. Called with the registry lock held.
HiveState& LoadHive(int hive) {
  HiveState& st = R().hives[hive];
  std::string dir = RegistryDir();
  std::string path = dir.empty() ? std::string() : dir + "/" + kHiveNames[hive] + ".reg";
  // Problems name the host file, so that whoever reads them can open it.
  const std::string& file_name = path;
  const uint64_t scope = platform::ScopeGeneration();
  if (scope != 0 && st.read_in_scope == scope && R().writing == 0 && path == st.path) return st;
  std::string bytes;
  DWORD error = ERROR_SUCCESS;
  if (!path.empty()) platform::NoteRead(path);
  StateRead read = path.empty() ? StateRead::kMissing
                                : ReadStateFile(path, platform::kMaxHiveBytes, &bytes, &error);
  bool exists = read != StateRead::kMissing;
  if (read == StateRead::kOk && !st.unusable && path == st.path && exists == st.exists &&
      bytes == st.bytes) {
    st.read_in_scope = scope;
    return st;
  }
  if (read == StateRead::kMissing && path == st.path && !st.exists && !st.unusable) {
    st.read_in_scope = scope;
    return st;
  }
  st = HiveState();
  st.path = path;
  st.exists = exists;
  st.read_in_scope = scope;
  switch (read) {
    case StateRead::kMissing:
      break;
    case StateRead::kTooLarge:
      st.unusable = true;
      st.problems.push_back(file_name + ": file too large, not read");
      break;
    case StateRead::kFailed:
      st.unusable = true;
      st.problems.push_back(file_name + ": cannot be read: " + platform::ErrorText(error));
      break;
    case StateRead::kOk:
      ParseHive(bytes, file_name, st.root.get(), &st.problems);
      st.bytes = std::move(bytes);
      break;
  }
  return st;
}

// Writes the hive back; the caller holds the hive's file lock.
DWORD SaveHive(int hive) {
  HiveState& st = R().hives[hive];
  if (st.path.empty()) return ERROR_CANTWRITE;
  if (st.unusable) return ERROR_REGISTRY_CORRUPT;
  MakeStateDirs(st.path.substr(0, st.path.rfind('/')));
  if (!st.problems.empty()) {
    // Keep the file with the refused lines before they disappear from it.
    if (!WriteStateFile(st.path + ".corrupt", st.bytes)) return ERROR_CANTWRITE;
  }
  std::string text = SerializeHive(*st.root, kHiveNames[hive]);
  // Like the INI files, a hive written ends what stamp scopes took as
  // checked (platform/files/file_stamp.h), before and after the write.
  platform::NoteStoreWrite();
  const bool written = WriteStateFile(st.path, text);
  platform::NoteStoreWrite();
  if (!written) return ERROR_CANTWRITE;
  st.problems.clear();
  st.exists = true;
  st.bytes = std::move(text);
  return ERROR_SUCCESS;
}

// Holds an exclusive lock on <root>/registry/<hive>.lock for a read-modify-
// write, so writers in other processes wait. Without a root (or when the
// lock file cannot be had) the change goes ahead unlocked.
class HiveFileLock {
 public:
  explicit HiveFileLock(int hive) {
    ++R().writing;
    std::string dir = RegistryDir();
    if (!dir.empty())
      lock_.emplace(dir + "/" + kHiveNames[hive] + ".lock", StateFileLock::Mode::kExclusive);
  }
  ~HiveFileLock() { --R().writing; }
  HiveFileLock(const HiveFileLock&) = delete;
  HiveFileLock& operator=(const HiveFileLock&) = delete;

 private:
  std::optional<StateFileLock> lock_;
};

// ---- Handles and access ----------------------------------------------------------

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | 0x00040000 | 0x00080000;

struct Target {
  int hive;
  std::vector<std::u16string> path;
  REGSAM access;
  bool predefined;
};

std::optional<Target> Resolve(HKEY h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v >= 0x80000000u && v <= 0x80000003u)
    return Target{static_cast<int>(v - 0x80000000u), {}, KEY_ALL_ACCESS, true};
  if (R().open.count(h) == 0) return std::nullopt;
  return Target{h->hive, h->path, h->access, false};
}

// The machine's hives take writes from administrators only; HKCU is the
// one user hive and takes everyone's.
bool WritesDenied(int hive) {
  return (hive == kHklm || hive == kHkcr) &&
         (R().write_denied || !platform::ThreadIdentity().admin);
}

REGSAM MapSam(REGSAM sam) {
  REGSAM out = sam & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
  if (out & (GENERIC_ALL | MAXIMUM_ALLOWED)) out |= KEY_ALL_ACCESS;
  if (out & GENERIC_READ) out |= KEY_READ;
  if (out & GENERIC_WRITE) out |= KEY_WRITE;
  if (out & GENERIC_EXECUTE) out |= KEY_EXECUTE;
  return out & ~(GENERIC_ALL | GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | MAXIMUM_ALLOWED);
}

// Splits a subkey path; a trailing "\" is allowed, a leading one or an empty
// name inside is not.
DWORD ParseSubkey(LPCWSTR subkey, std::vector<std::u16string>* out) {
  out->clear();
  if (subkey == nullptr || *subkey == 0) return ERROR_SUCCESS;
  std::u16string_view s(subkey);
  if (s.front() == u'\\') return ERROR_BAD_PATHNAME;
  if (s.back() == u'\\') s.remove_suffix(1);
  size_t start = 0;
  for (;;) {
    size_t end = s.find(u'\\', start);
    if (end == std::u16string_view::npos) end = s.size();
    std::u16string_view part = s.substr(start, end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
    out->emplace_back(part);
    if (end == s.size()) return ERROR_SUCCESS;
    start = end + 1;
  }
}

LONG Err(DWORD e) { return static_cast<LONG>(e); }

// The stored names of the key at path (so handles keep the stored case).
std::vector<std::u16string> StoredPath(Key* root, const std::vector<std::u16string>& path) {
  std::vector<std::u16string> out;
  Key* k = root;
  for (const auto& part : path) {
    k = k->Sub(part);
    out.push_back(k->name);
  }
  return out;
}

LONG NewHandle(int hive, std::vector<std::u16string> path, REGSAM access, PHKEY result) {
  auto* rec = new RegKeyRecord{hive, std::move(path), access};
  R().open.insert(rec);
  *result = rec;
  return Err(ERROR_SUCCESS);
}

// The key a handle names, or the error for a handle whose key is gone.
Key* HandleKey(const Target& t, DWORD* error) {
  Key* k = Walk(LoadHive(t.hive).root.get(), t.path);
  if (k == nullptr) *error = ERROR_KEY_DELETED;
  return k;
}

enum class OpenMode { kOpen, kCreate };

// Opens (or creates) subkey of hkey. With max_allowed the rights are the
// most the caller may have instead of sam.
LONG OpenOrCreate(HKEY hkey, LPCWSTR subkey, REGSAM sam, bool max_allowed, OpenMode mode,
                  PHKEY result, LPDWORD disposition) {
  if (result == nullptr) return Err(ERROR_INVALID_PARAMETER);
  *result = nullptr;
  std::lock_guard<std::mutex> lock(R().mu);
  auto t = Resolve(hkey);
  if (!t) return Err(ERROR_INVALID_HANDLE);
  std::vector<std::u16string> sub;
  if (DWORD e = ParseSubkey(subkey, &sub); e != ERROR_SUCCESS) return Err(e);
  std::vector<std::u16string> path = t->path;
  path.insert(path.end(), sub.begin(), sub.end());
  if (path.size() > kMaxDepth) return Err(ERROR_INVALID_PARAMETER);
  bool denied = WritesDenied(t->hive);
  REGSAM access = max_allowed ? (denied ? KEY_READ : KEY_ALL_ACCESS) : MapSam(sam);
  if (denied && (access & kWriteRights)) return Err(ERROR_ACCESS_DENIED);

  DWORD error = ERROR_SUCCESS;
  Key* base = HandleKey(*t, &error);
  if (base == nullptr) return Err(error);
  if (Walk(base, sub) != nullptr) {
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return NewHandle(t->hive, StoredPath(LoadHive(t->hive).root.get(), path), access, result);
  }
  if (mode == OpenMode::kOpen) return Err(ERROR_FILE_NOT_FOUND);
  if (denied || !(t->access & KEY_CREATE_SUB_KEY)) return Err(ERROR_ACCESS_DENIED);

  HiveFileLock file_lock(t->hive);
  HiveState& st = LoadHive(t->hive);  // again, under the file lock
  base = Walk(st.root.get(), t->path);
  if (base == nullptr) return Err(ERROR_KEY_DELETED);
  bool existed = Walk(base, sub) != nullptr;
  if (!existed) {
    EnsureKey(base, sub);
    if (DWORD e = SaveHive(t->hive); e != ERROR_SUCCESS) {
      st = HiveState();  // drop the unsaved change; the next call re-reads
      return Err(e);
    }
  }
  if (disposition != nullptr)
    *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return NewHandle(t->hive, StoredPath(st.root.get(), path), access, result);
}

// Runs change(key, hive root, target) on the key of hkey under the hive's
// file lock and saves the hive when change returns ERROR_SUCCESS. The handle
// needs one of the rights in need.
template <typename Change>
LONG Modify(HKEY hkey, REGSAM need, Change change) {
  std::lock_guard<std::mutex> lock(R().mu);
  auto t = Resolve(hkey);
  if (!t) return Err(ERROR_INVALID_HANDLE);
  if (WritesDenied(t->hive) || !(t->access & need)) return Err(ERROR_ACCESS_DENIED);
  HiveFileLock file_lock(t->hive);
  DWORD error = ERROR_SUCCESS;
  Key* k = HandleKey(*t, &error);
  if (k == nullptr) return Err(error);
  error = change(k, R().hives[t->hive].root.get(), *t);
  if (error != ERROR_SUCCESS) return Err(error);
  error = SaveHive(t->hive);
  if (error != ERROR_SUCCESS) R().hives[t->hive] = HiveState();  // drop the unsaved change
  return Err(error);
}

// Copies a name for the enumerations: ERROR_MORE_DATA unless it fits with
// its NUL.
DWORD CopyName(std::u16string_view n, LPWSTR buf, LPDWORD cch) {
  if (n.size() + 1 > *cch) return ERROR_MORE_DATA;
  n.copy(buf, n.size());
  buf[n.size()] = 0;
  *cch = static_cast<DWORD>(n.size());
  return ERROR_SUCCESS;
}

// Copies value data as RegQueryValueExW does.
DWORD CopyData(const Value& v, LPDWORD type, LPBYTE data, LPDWORD cb) {
  if (type != nullptr) *type = v.type;
  DWORD size = static_cast<DWORD>(v.data.size());
  if (data == nullptr) {
    if (cb != nullptr) *cb = size;
    return ERROR_SUCCESS;
  }
  if (*cb < size) {
    *cb = size;
    return ERROR_MORE_DATA;
  }
  std::copy(v.data.begin(), v.data.end(), data);
  *cb = size;
  return ERROR_SUCCESS;
}

// Looks up the key of hkey for a read needing the right need.
Key* ReadKey(HKEY hkey, REGSAM need, DWORD* error) {
  auto t = Resolve(hkey);
  if (!t) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (!(t->access & need)) {
    *error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return HandleKey(*t, error);
}

std::u16string_view ValueName(LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

}  // namespace

namespace platform {

std::vector<std::string> RegistryDiagnostics() {
  std::lock_guard<std::mutex> lock(R().mu);
  std::vector<std::string> out;
  for (int h = 0; h < kHiveCount; ++h) {
    const HiveState& st = LoadHive(h);
    out.insert(out.end(), st.problems.begin(), st.problems.end());
  }
  return out;
}

namespace test {
void SetRegistryWriteDenied(bool denied) {
  std::lock_guard<std::mutex> lock(R().mu);
  R().write_denied = denied;
}
}  // namespace test
}  // namespace platform

LONG RegOpenKeyExW(HKEY hkey, LPCWSTR subkey, DWORD /*options*/, REGSAM sam, PHKEY result) {
  return OpenOrCreate(hkey, subkey, sam, false, OpenMode::kOpen, result, nullptr);
}

LONG RegOpenKeyW(HKEY hkey, LPCWSTR subkey, PHKEY result) {
  return OpenOrCreate(hkey, subkey, 0, true, OpenMode::kOpen, result, nullptr);
}

LONG RegCreateKeyExW(HKEY hkey, LPCWSTR subkey, DWORD /*reserved*/, LPWSTR /*cls*/,
                     DWORD /*options*/, REGSAM sam, LPSECURITY_ATTRIBUTES /*security*/,
                     PHKEY result, LPDWORD disposition) {
  if (subkey == nullptr) return Err(ERROR_INVALID_PARAMETER);
  return OpenOrCreate(hkey, subkey, sam, false, OpenMode::kCreate, result, disposition);
}

LONG RegCreateKeyW(HKEY hkey, LPCWSTR subkey, PHKEY result) {
  return OpenOrCreate(hkey, subkey, 0, true, OpenMode::kCreate, result, nullptr);
}

LONG RegCloseKey(HKEY hkey) {
  std::lock_guard<std::mutex> lock(R().mu);
  auto v = reinterpret_cast<uintptr_t>(hkey);
  if (v >= 0x80000000u && v <= 0x80000003u) return Err(ERROR_SUCCESS);
  if (R().open.erase(hkey) == 0) return Err(ERROR_INVALID_HANDLE);
  delete hkey;
  return Err(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY hkey, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                      LPDWORD cb_data) {
  if (reserved != nullptr || (data != nullptr && cb_data == nullptr))
    return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(R().mu);
  DWORD error = ERROR_SUCCESS;
  Key* k = ReadKey(hkey, KEY_QUERY_VALUE, &error);
  if (k == nullptr) return Err(error);
  Value* v = k->Find(ValueName(name));
  if (v == nullptr) return Err(ERROR_FILE_NOT_FOUND);
  return Err(CopyData(*v, type, data, cb_data));
}

LONG RegSetValueExW(HKEY hkey, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cb_data) {
  std::u16string_view n = ValueName(name);
  if (reserved != 0 || (data == nullptr && cb_data != 0) || cb_data > platform::kMaxRegValueBytes ||
      n.size() > kMaxValueName)
    return Err(ERROR_INVALID_PARAMETER);
  return Modify(hkey, KEY_SET_VALUE, [&](Key* k, Key*, const Target&) -> DWORD {
    std::vector<BYTE> bytes(data, data + cb_data);
    if (Value* v = k->Find(n)) {
      v->type = type;
      v->data = std::move(bytes);
    } else {
      k->values.push_back(Value{std::u16string(n), type, std::move(bytes)});
    }
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteValueW(HKEY hkey, LPCWSTR name) {
  std::u16string_view n = ValueName(name);
  return Modify(hkey, KEY_SET_VALUE, [&](Key* k, Key*, const Target&) -> DWORD {
    auto it = std::find_if(k->values.begin(), k->values.end(),
                           [&](const Value& v) { return WStrIEqual(v.name, n); });
    if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
    k->values.erase(it);
    return ERROR_SUCCESS;
  });
}

LONG RegDeleteKeyW(HKEY hkey, LPCWSTR subkey) {
  if (subkey == nullptr) return Err(ERROR_INVALID_PARAMETER);
  std::vector<std::u16string> sub;
  if (DWORD e = ParseSubkey(subkey, &sub); e != ERROR_SUCCESS) return Err(e);
  return Modify(
      hkey, KEY_CREATE_SUB_KEY | kDelete, [&](Key* k, Key* root, const Target& t) -> DWORD {
        std::vector<std::u16string> path = t.path;
        path.insert(path.end(), sub.begin(), sub.end());
        if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive root
        Key* target = Walk(k, sub);
        if (target == nullptr) return ERROR_FILE_NOT_FOUND;
        if (!target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        Key* parent = Walk(root, std::vector<std::u16string>(path.begin(), path.end() - 1));
        parent->subkeys.erase(Fold(path.back()));
        return ERROR_SUCCESS;
      });
}

LONG RegEnumKeyExW(HKEY hkey, DWORD index, LPWSTR name, LPDWORD cch_name, LPDWORD reserved,
                   LPWSTR cls, LPDWORD cch_class, FILETIME* last_write_time) {
  if (name == nullptr || cch_name == nullptr || reserved != nullptr)
    return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(R().mu);
  DWORD error = ERROR_SUCCESS;
  Key* k = ReadKey(hkey, KEY_ENUMERATE_SUB_KEYS, &error);
  if (k == nullptr) return Err(error);
  if (index >= k->subkeys.size()) return Err(ERROR_NO_MORE_ITEMS);
  auto it = std::next(k->subkeys.begin(), static_cast<std::ptrdiff_t>(index));
  if (DWORD e = CopyName(it->second->name, name, cch_name); e != ERROR_SUCCESS) return Err(e);
  if (cch_class != nullptr) {
    if (cls != nullptr && *cch_class > 0) cls[0] = 0;
    *cch_class = 0;
  }
  if (last_write_time != nullptr) *last_write_time = FILETIME{0, 0};
  return Err(ERROR_SUCCESS);
}

LONG RegEnumValueW(HKEY hkey, DWORD index, LPWSTR name, LPDWORD cch_name, LPDWORD reserved,
                   LPDWORD type, LPBYTE data, LPDWORD cb_data) {
  if (name == nullptr || cch_name == nullptr || reserved != nullptr ||
      (data != nullptr && cb_data == nullptr))
    return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(R().mu);
  DWORD error = ERROR_SUCCESS;
  Key* k = ReadKey(hkey, KEY_QUERY_VALUE, &error);
  if (k == nullptr) return Err(error);
  if (index >= k->values.size()) return Err(ERROR_NO_MORE_ITEMS);
  const Value& v = k->values[index];
  if (DWORD e = CopyName(v.name, name, cch_name); e != ERROR_SUCCESS) return Err(e);
  return Err(CopyData(v, type, data, cb_data));
}

LONG RegQueryInfoKeyW(HKEY hkey, LPWSTR cls, LPDWORD cch_class, LPDWORD reserved, LPDWORD sub_keys,
                      LPDWORD max_sub_key_len, LPDWORD max_class_len, LPDWORD values,
                      LPDWORD max_value_name_len, LPDWORD max_value_len,
                      LPDWORD cb_security_descriptor, FILETIME* last_write_time) {
  if (reserved != nullptr) return Err(ERROR_INVALID_PARAMETER);
  std::lock_guard<std::mutex> lock(R().mu);
  DWORD error = ERROR_SUCCESS;
  Key* k = ReadKey(hkey, KEY_QUERY_VALUE, &error);
  if (k == nullptr) return Err(error);
  size_t max_sub = 0, max_name = 0, max_data = 0;
  for (const auto& [folded, sub] : k->subkeys) max_sub = std::max(max_sub, sub->name.size());
  for (const Value& v : k->values) {
    max_name = std::max(max_name, v.name.size());
    max_data = std::max(max_data, v.data.size());
  }
  if (cch_class != nullptr) {
    if (cls != nullptr && *cch_class > 0) cls[0] = 0;
    *cch_class = 0;
  }
  if (sub_keys != nullptr) *sub_keys = static_cast<DWORD>(k->subkeys.size());
  if (max_sub_key_len != nullptr) *max_sub_key_len = static_cast<DWORD>(max_sub);
  if (max_class_len != nullptr) *max_class_len = 0;
  if (values != nullptr) *values = static_cast<DWORD>(k->values.size());
  if (max_value_name_len != nullptr) *max_value_name_len = static_cast<DWORD>(max_name);
  if (max_value_len != nullptr) *max_value_len = static_cast<DWORD>(max_data);
  if (cb_security_descriptor != nullptr) *cb_security_descriptor = 0;
  if (last_write_time != nullptr) *last_write_time = FILETIME{0, 0};
  return Err(ERROR_SUCCESS);
}
