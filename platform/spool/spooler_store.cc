/*
 * Turns the spooler's values into files and back, and guards those files with a lock file in the
 * spooler folder. Names become folder keys, texts are percent-escaped into "Name=Value" lines, and
 * devmodes are stored as raw bytes whose own size fields are checked again on reading. A
 * thread-local pointer ties the two lock classes together: a SpoolReadLock registers itself there
 * without locking, HoldSpoolForRead locks it once a file has to be read, and a SpoolLock hides it
 * for as long as it lives. One process-wide Faults object carries the test switches, set by the
 * functions in platform::test and consumed by the small query functions here.
 */
#include "platform/spool/spooler_store.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"

namespace platform {
namespace spool {

namespace {
// The read lock of the call this thread is in, while none is held around it.
thread_local SpoolReadLock* t_pending_read = nullptr;
}  // namespace

// Members are built in declaration order, so lock_ comes first and the thread's waiting read lock
// is remembered after it. With the pointer cleared, HoldSpoolForRead does nothing inside this
// scope and no second lock on the same file is requested.
SpoolLock::SpoolLock(const std::string& spool_dir, bool exclusive)
    : lock_(spool_dir + "/.lock",
            exclusive ? StateFileLock::Mode::kExclusive : StateFileLock::Mode::kShared,
            LockWaitHook()),
      pending_(t_pending_read),
      exclusive_(exclusive) {
  // Files read inside this lock are read under it.
  t_pending_read = nullptr;
  // Made here and again in the destructor, so the two notes bracket everything a writer changes.
  // It does not depend on ok().
  if (exclusive_) NoteStoreWrite();
}

// The body runs before lock_ is destroyed, so the writer's second note is made while the lock
// object still exists.
SpoolLock::~SpoolLock() {
  t_pending_read = pending_;
  if (exclusive_) NoteStoreWrite();
}

// Nothing is locked yet. outer_ keeps the previous pointer so that nested scopes of a thread
// unwind like a stack; they must end in reverse order.
SpoolReadLock::SpoolReadLock(const std::string& spool_dir)
    : path_(spool_dir + "/.lock"), outer_(t_pending_read) {
  t_pending_read = this;
}

SpoolReadLock::~SpoolReadLock() { t_pending_read = outer_; }

void SpoolReadLock::Hold() {
  // After a failed attempt lock_ is filled too, with ok() false, so the lock is not tried again
  // within the same call.
  if (lock_) return;
  lock_.emplace(path_, StateFileLock::Mode::kShared, LockWaitHook());
  just_taken_ = true;
}

// just_taken_ is set only after lock_ is filled, so the dereference is covered. Clearing the flag
// each time makes the answer true at most once.
bool SpoolReadLock::JustTaken() {
  const bool taken = just_taken_ && lock_->ok();
  just_taken_ = false;
  return taken;
}

void HoldSpoolForRead() {
  if (t_pending_read != nullptr) t_pending_read->Hold();
}

namespace {

// The plain fields are guarded by mu. The counters rest at 0, which means off.
struct Faults {
  std::mutex mu;
  bool gone = false;
  bool write_denied = false;
  size_t fail_count = 0;
  DWORD fail_error = 0;
  size_t data_write_countdown = 0;      // 0: off; n: the n-th data write fails
  size_t removal_rename_countdown = 0;  // the same for a removal's renames
  // Not under mu: every spooler call reads lock_wait.
  std::atomic<void (*)()> lock_wait{nullptr};
  std::atomic<void (*)()> removal_moved{nullptr};
};

Faults& F() {
  static Faults* f = new Faults();  // used from detach paths: never destroyed
  return *f;
}

// 64-bit FNV-1a with its standard offset basis and prime. The result becomes part of folder names
// on disk, so another constant would make long names miss their existing folders.
uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// A stored devmode as it may be handed out: its own sizes must fit the
// bytes that were stored; empty when they do not.
std::vector<uint8_t> CheckedStoredDevmode(std::string_view bytes) {
  // Ensures that both size fields lie inside the buffer before they are read.
  if (bytes.size() < kMinDevmodeSize) return {};
  WORD size = 0, extra = 0;
  std::memcpy(&size, bytes.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // Widened before adding, since two WORDs can sum to 131070. With 300 bytes stored, dmSize 220
  // and dmDriverExtra 40, the first 260 bytes are returned and the rest is dropped.
  size_t total = size_t{size} + extra;
  if (size < kMinDevmodeSize || total > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + total);
}

}  // namespace

// Each call uses up one armed failure: after FailNextSpoolerCalls(2, e) two calls get e and the
// third gets nullopt.
std::optional<DWORD> TakeInjectedFailure() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  if (f.fail_count == 0) return std::nullopt;
  --f.fail_count;
  return f.fail_error;
}

bool PrinterGone() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.gone;
}

bool WriteDenied() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.write_denied;
}

bool TakeDataWriteFailure() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  if (f.data_write_countdown == 0) return false;
  // Armed with 3, successive calls leave 2, 1 and 0 and return false, false, true. After that the
  // counter stays at 0 and the switch is off.
  return --f.data_write_countdown == 0;
}

void (*LockWaitHook())() { return F().lock_wait.load(std::memory_order_acquire); }

// The hook runs without mu held, so it may itself call the test setters.
void RunRemovalMovedHook() {
  if (void (*hook)() = F().removal_moved.load(std::memory_order_acquire)) hook();
}

bool TakeRemovalRenameFailure() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  if (f.removal_rename_countdown == 0) return false;
  return --f.removal_rename_countdown == 0;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// UTF-16 that survives the trip through UTF-8: no NUL, no lone surrogate.
bool IsStorableText(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == 0) return false;
    // A high surrogate needs a low one right behind it, and both are consumed: D83D DE00 passes,
    // while D83D at the end or DE00 alone is refused.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= s.size() || s[i + 1] < 0xDC00 || s[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

// A caller's terminated text of at most max characters; nullopt when it is
// longer (it is never read past max + 1 characters) or cannot be stored.
// A null pointer gives an empty text.
std::optional<std::u16string> BoundedText(LPCWSTR s, size_t max) {
  if (s == nullptr) return std::u16string();
  // Looking one character past the limit tells a text of exactly max characters from a longer one.
  size_t n = WStrNLen(s, max + 1);
  if (n > max) return std::nullopt;
  std::u16string out(s, n);
  if (!IsStorableText(out)) return std::nullopt;
  return out;
}

void AppendHexByte(std::string* out, unsigned char b) {
  out->push_back(kHexDigits[b >> 4]);
  out->push_back(kHexDigits[b & 15]);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Texts in the files: UTF-8 with '%', control characters and DEL as %XX,
// so a value can hold tabs and line breaks.
std::string Escape(std::u16string_view s) {
  std::string out;
  // The unsigned type matters: as signed values, UTF-8 bytes from 0x80 up would compare below 0x20
  // and be escaped. "a%b" is written as "a%25b".
  for (unsigned char c : Utf16ToUtf8(s)) {
    if (c == '%' || c < 0x20 || c == 0x7F) {
      out.push_back('%');
      AppendHexByte(&out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// Inverse of Escape; nullopt for a bad escape or bytes that are not UTF-8.
std::optional<std::u16string> Unescape(std::string_view s) {
  std::string bytes;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      bytes.push_back(s[i]);
      continue;
    }
    // Both digits must be present: in "a%4" the '%' is at 1, and 1 + 2 reaches the size 3.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = HexValue(s[i + 1]);
    int lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  std::u16string out = Utf8ToUtf16(bytes);
  // Converting back must reproduce the input, which exposes byte sequences that the conversion had
  // to alter.
  if (Utf16ToUtf8(out) != bytes) return std::nullopt;
  return out;
}

std::optional<uint64_t> ParseUnsigned(std::string_view s, uint64_t max, int base) {
  // The largest 64-bit number has 20 decimal digits. Leading zeros count towards that length.
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d = HexValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    // Tested before multiplying, so nothing wraps. With max 255, v 25 and d 6, (255 - 6) / 10 is
    // 24, and 256 is refused.
    if (v > (max - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

std::optional<int64_t> ParseSigned(std::string_view s, int64_t min, int64_t max) {
  bool neg = !s.empty() && s[0] == '-';
  // A magnitude of at most 2^62 can be negated without overflow. A lone "-" leaves an empty text,
  // which is refused.
  auto mag = ParseUnsigned(neg ? s.substr(1) : s, uint64_t{1} << 62);
  if (!mag) return std::nullopt;
  int64_t v = neg ? -static_cast<int64_t>(*mag) : static_cast<int64_t>(*mag);
  if (v < min || v > max) return std::nullopt;
  return v;
}

std::string Hex64(uint64_t v) {
  std::string out;
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHexDigits[(v >> shift) & 15]);
  return out;
}

// The folder (file) key of a printer or driver name; see the header.
std::string FolderKey(std::u16string_view name) {
  std::u16string folded;
  for (char16_t c : name) folded.push_back(WCharLower(c));  // as WStrIEqual folds
  std::string utf8 = Utf16ToUtf8(folded);
  std::string out;
  for (unsigned char c : utf8) {
    // All other bytes are escaped, '/', '.' and '~' among them, so a key holds no path separator
    // and cannot start with a dot. "Lab 1" becomes "lab%201".
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      AppendHexByte(&out, c);
    }
  }
  if (out.size() > kMaxKeyBytes) {
    // A shortened key has at most 160 + 1 + 16 = 177 bytes. The hash covers the whole folded name,
    // which keeps names with a common beginning apart.
    size_t cut = kKeyCutBytes;
    // Never split a %XX triplet.
    if (out[cut - 1] == '%') {
      cut -= 1;
    } else if (out[cut - 2] == '%') {
      cut -= 2;
    }
    out = out.substr(0, cut) + "~" + Hex64(Fnv1a64(utf8));
  }
  return out;
}

std::vector<uint8_t> TextBytes(std::u16string_view s) {
  std::vector<uint8_t> out((s.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(out.data(), s.data(), s.size() * sizeof(char16_t));
  return out;
}

ReadStatus ReadHostFile(const std::string& path, size_t max, std::string* out) {
  switch (ReadStateFile(path, max, out)) {
    case StateRead::kOk:
      return ReadStatus::kOk;
    case StateRead::kMissing:
      return ReadStatus::kMissing;
    default:
      return ReadStatus::kError;
  }
}

bool PathExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// A folder that cannot be opened gives the same empty list as an empty one. Sorting makes the
// result independent of the order readdir happens to use.
std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> out;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (!name.empty() && name[0] != '.') out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

uint64_t NewId() {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu);
  uint64_t v = 0;
  while (v == 0) v = rng();
  return v;
}

std::string SpoolDir() {
  std::string root = MachineRoot();
  return root.empty() ? std::string() : root + "/spooler";
}

DWORD SpoolFolderRefusal() {
  const std::string spool = SpoolDir();
  if (spool.empty() || access(spool.c_str(), W_OK) == 0) return 0;
  // Only a read-only file system or missing permission is a refusal. A folder that does not exist
  // yet gives ENOENT and so 0.
  return errno == EROFS || errno == EACCES ? ERROR_WRITE_PROTECT : 0;
}

std::string PrintersDir(const std::string& spool) { return spool + "/printers"; }

std::string PrinterDir(const std::string& spool, const std::string& key) {
  return PrintersDir(spool) + "/" + key;
}

std::string DriverFile(const std::string& spool, std::u16string_view name) {
  return spool + "/drivers/" + FolderKey(name) + ".ini";
}

std::string JobsDir(const std::string& spool) { return spool + "/jobs"; }

std::string JobFile(const std::string& spool, DWORD id, const char* ext) {
  return JobsDir(spool) + "/" + std::to_string(id) + ext;
}

Fields ParseFields(std::string_view text) {
  Fields out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    // The line is split at its first '=', so "A=1=2" stores "1=2" under A. Of two lines with the
    // same name the later one wins.
    out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return out;
}

std::u16string FieldText(const Fields& f, const char* name) {
  auto it = f.find(name);
  if (it == f.end()) return {};
  return Unescape(it->second).value_or(std::u16string());
}

DWORD FieldNumber(const Fields& f, const char* name, DWORD fallback) {
  auto it = f.find(name);
  if (it == f.end()) return fallback;
  return static_cast<DWORD>(ParseUnsigned(it->second, UINT32_MAX).value_or(fallback));
}

void PutText(std::string* out, const char* name, std::u16string_view v) {
  *out += name;
  *out += '=';
  *out += Escape(v);
  *out += '\n';
}

void PutNumber(std::string* out, const char* name, uint64_t v) {
  *out += name;
  *out += '=';
  *out += std::to_string(v);
  *out += '\n';
}

// Copies a caller's devmode: dmSize + dmDriverExtra bytes.
bool CopyCallerDevmode(const DEVMODEW* dm, std::vector<uint8_t>* out) {
  WORD size = 0, extra = 0;
  std::memcpy(&size, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmDriverExtra),
              sizeof extra);
  // dm must be non-null and have as many readable bytes as its two size fields add up to. On
  // refusal out is left as it was.
  if (size < kMinDevmodeSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(dm);
  out->assign(p, p + size + extra);
  return true;
}

std::vector<uint8_t> LoadDevmodeFile(const std::string& path) {
  std::string bytes;
  if (ReadHostFile(path, kMaxDevmodeFileBytes, &bytes) != ReadStatus::kOk) return {};
  return CheckedStoredDevmode(bytes);
}

bool SaveDevmodeFile(const std::string& path, const std::vector<uint8_t>& dm, DWORD* error) {
  return WriteStateFile(path, std::string_view(reinterpret_cast<const char*>(dm.data()), dm.size()),
                        error);
}

}  // namespace spool

namespace test {

void SetPrinterGone(bool on) {
  spool::Faults& f = spool::F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.gone = on;
}

void SetPrinterDataWriteDenied(bool on) {
  spool::Faults& f = spool::F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.write_denied = on;
}

void FailNextSpoolerCalls(size_t count, DWORD error) {
  spool::Faults& f = spool::F();
  std::lock_guard<std::mutex> lock(f.mu);
  // A "failure" with ERROR_SUCCESS would report success without doing
  // anything; it cancels instead.
  f.fail_count = error == ERROR_SUCCESS ? 0 : count;
  f.fail_error = error;
}

// Counts from 1; 0 switches the fault off.
void FailPrinterDataWriteAt(size_t n) {
  spool::Faults& f = spool::F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.data_write_countdown = n;
}

void FailPrinterRemovalRenameAt(size_t n) {
  spool::Faults& f = spool::F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.removal_rename_countdown = n;
}

void OnSpoolerLockWait(void (*hook)()) {
  spool::F().lock_wait.store(hook, std::memory_order_release);
}

void OnPrinterRemovalMoved(void (*hook)()) {
  spool::F().removal_moved.store(hook, std::memory_order_release);
}

void ResetSpoolerFaults() {
  // The hooks are atomics outside mu, so they are cleared before the lock is taken.
  OnSpoolerLockWait(nullptr);
  OnPrinterRemovalMoved(nullptr);
  spool::Faults& f = spool::F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.gone = false;
  f.write_denied = false;
  f.data_write_countdown = 0;
  f.removal_rename_countdown = 0;
  f.fail_count = 0;
  f.fail_error = 0;
}

}  // namespace test
}  // namespace platform
