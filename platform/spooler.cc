/*
 * Implements the Win32 print spooler calls on plain files, so that printers, drivers, forms and
 * jobs live in a folder tree that several processes share. A typical handle call passes
 * EnterHandle, checks its arguments, takes a SpoolLock (shared to read, exclusive to change),
 * finds its printer with Locate and then loads or atomically replaces small files. Queries pack
 * their records into the caller's buffer in two passes, one to measure and one to write. A
 * document runs from StartDocPrinterW through WritePrinter and the page calls to EndDocPrinter,
 * with its state split between the PrinterHandle and the job's files. Records are read afresh in
 * each call, so changes made by other processes show up.
 */
#include "platform/spooler.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handle.h"
#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/wstr.h"

namespace platform {
namespace {

// ---------------------------------------------------------------------------
// Limits. Everything read back from disk or taken from a caller is held to
// these before it is used.

constexpr size_t kMaxPrinterNameChars = 220;
constexpr size_t kMaxNameChars = 255;   // data keys, value names, drivers
constexpr size_t kMaxTextChars = 4096;  // comments, locations, parameters
// 1 MiB of raw bytes. In data.txt each byte takes two hex digits, so a value of this size fills 2
// MiB there.
constexpr size_t kMaxValueBytes = size_t{1} << 20;
constexpr size_t kMaxDataFileBytes = size_t{64} << 20;
// Applies to the printer, driver and job records and to forms.txt.
constexpr size_t kMaxRecordFileBytes = size_t{64} << 10;
// dmSize and dmDriverExtra are WORDs, so no devmode can be longer than twice 65535 bytes.
constexpr size_t kMaxDevmodeFileBytes = 2 * 0xFFFF;
// Leaves room below the usual 255-byte limit for a file name: WriteHostFileAtomic appends ".tmp",
// the process id and a counter to a driver's "<key>.ini".
constexpr size_t kMaxKeyBytes = 200;
// The cut part plus "~" and 16 hash digits makes 177 bytes, which stays under kMaxKeyBytes.
constexpr size_t kKeyCutBytes = 160;
// CCHFORMNAME includes the terminator, so one character less is left for the text.
constexpr size_t kMaxFormNameChars = CCHFORMNAME - 1;
constexpr size_t kMaxMultiSzChars = 32768;
// A devmode must at least reach dmFields to say which fields it carries.
constexpr size_t kMinDevmodeSize = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);

constexpr std::u16string_view kDriverDataKey = u"PrinterDriverData";
constexpr std::u16string_view kDsSpoolerKey = u"DsSpooler";
constexpr std::u16string_view kEnvironment = u"Windows x64";
// The "\3" folder in DriverFolder repeats this number; the two belong together.
constexpr DWORD kDriverVersion = 3;

// ---------------------------------------------------------------------------
// Fault switches for tests.

struct Faults {
  // Guards all the fields below.
  std::mutex mu;
  bool gone = false;
  bool write_denied = false;
  size_t fail_count = 0;
  DWORD fail_error = 0;
};

Faults& F() {
  static Faults* f = new Faults();  // used from detach paths: never destroyed
  return *f;
}

// Uses up one armed failure per call. The entry points ask this before they look at their
// arguments, so a test can make even a wrong call fail with the chosen error.
std::optional<DWORD> TakeInjectedFailure() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  if (f.fail_count == 0) return std::nullopt;
  --f.fail_count;
  return f.fail_error;
}

// A lasting switch, not a counter. EnterHandle reports it as ERROR_INVALID_HANDLE and OpenPrinterW
// as ERROR_INVALID_PRINTER_NAME.
bool PrinterGone() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.gone;
}

// Asked by SetDataCore and DeleteDataCore only; changes to printers, forms and jobs do not look at
// it.
bool WriteDenied() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.write_denied;
}

// Lets a call set its error and return in one statement. In StartDocPrinterW the FALSE turns into
// job id 0.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// ---------------------------------------------------------------------------
// Text.

// UTF-16 that survives the trip through UTF-8: no NUL, no lone surrogate.
bool IsStorableText(std::u16string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c == 0) return false;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A valid pair is stepped over as a whole, so its low half is not seen alone by the branch
      // below.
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
  // Reading up to max + 1 characters is enough to tell a text that just fits from one that is too
  // long: with max 255 a result of 256 means no terminator was met.
  size_t n = WStrNLen(s, max + 1);
  if (n > max) return std::nullopt;
  std::u16string out(s, n);
  if (!IsStorableText(out)) return std::nullopt;
  return out;
}

const char kHexDigits[] = "0123456789ABCDEF";

void AppendHexByte(std::string* out, unsigned char b) {
  out->push_back(kHexDigits[b >> 4]);
  out->push_back(kHexDigits[b & 15]);
}

// Also serves decimal numbers: ParseUnsigned takes the value and refuses it when it reaches the
// base, so 'A' fails in base 10.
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
  // Bytes are handled as unsigned, so those from 0x80 up pass through instead of looking like
  // negative control characters. A tab becomes "%09" and cannot be mistaken for a column separator
  // in data.txt or forms.txt.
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
    // Two more characters must follow the '%'. "%4" has size 2 and 0 + 2 reaches it, so it is
    // refused.
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = HexValue(s[i + 1]);
    int lo = HexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    bytes.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  std::u16string out = Utf8ToUtf16(bytes);
  // Bytes that are not valid UTF-8 do not come back unchanged from the round trip, and this
  // comparison finds them.
  if (Utf16ToUtf8(out) != bytes) return std::nullopt;
  return out;
}

std::optional<uint64_t> ParseUnsigned(std::string_view s, uint64_t max, int base = 10) {
  // 20 characters are enough for the largest 64-bit number in decimal, and for the 16 hex digits
  // of an id.
  if (s.empty() || s.size() > 20) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d = HexValue(c);
    if (d < 0 || d >= base) return std::nullopt;
    // Asks whether v * base + d would exceed max without computing it. For max 4294967295, v
    // 429496729 and d 6 the limit is 429496728, so 4294967296 is refused.
    if (v > (max - d) / base) return std::nullopt;
    v = v * base + d;
  }
  return v;
}

std::optional<int64_t> ParseSigned(std::string_view s, int64_t min, int64_t max) {
  bool neg = !s.empty() && s[0] == '-';
  // With the magnitude held to 2^62 the negation below cannot overflow. "-0" gives 0, and "-"
  // alone is refused as an empty number.
  auto mag = ParseUnsigned(neg ? s.substr(1) : s, uint64_t{1} << 62);
  if (!mag) return std::nullopt;
  int64_t v = neg ? -static_cast<int64_t>(*mag) : static_cast<int64_t>(*mag);
  if (v < min || v > max) return std::nullopt;
  return v;
}

std::string Hex64(uint64_t v) {
  std::string out;
  // Starts at the top four bits and keeps leading zeros, so ids have a fixed width: 255 gives
  // "00000000000000FF".
  for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHexDigits[(v >> shift) & 15]);
  return out;
}

// FNV-1a, with the XOR before the multiplication. FolderKey puts the result into names on disk, so
// it must stay the same from one build to the next.
uint64_t Fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The folder (file) key of a printer or driver name; see the header.
std::string FolderKey(std::u16string_view name) {
  std::u16string folded;
  for (char16_t c : name) folded.push_back(WCharLower(c));  // as WStrIEqual folds
  std::string utf8 = Utf16ToUtf8(folded);
  std::string out;
  for (unsigned char c : utf8) {
    // Whatever is not listed here is escaped, so a key contains no '/' and does not begin with
    // '.', which ListFolder would hide. '~' is escaped too and therefore appears raw only in a
    // shortened key.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      AppendHexByte(&out, c);
    }
  }
  if (out.size() > kMaxKeyBytes) {
    // The readable beginning is kept and a hash of the full folded name is added, so two long
    // names that differ only near the end still get different folders, barring a hash collision.
    size_t cut = kKeyCutBytes;
    // Never split a %XX triplet.
    if (out[cut - 1] == '%') {
      // A '%' at index 159 has lost both digits, and one at index 158 has lost its second. Either
      // way the cut moves back to just before the '%'.
      cut -= 1;
    } else if (out[cut - 2] == '%') {
      cut -= 2;
    }
    out = out.substr(0, cut) + "~" + Hex64(Fnv1a64(utf8));
  }
  return out;
}

std::vector<uint8_t> TextBytes(std::u16string_view s) {
  // The extra character stays zero and is the terminator: "ab" gives 6 bytes, an empty text 2.
  std::vector<uint8_t> out((s.size() + 1) * sizeof(char16_t), 0);
  std::memcpy(out.data(), s.data(), s.size() * sizeof(char16_t));
  return out;
}

// ---------------------------------------------------------------------------
// Host files.

enum class ReadStatus { kOk, kMissing, kError };

// Missing is kept apart from failing, because LoadData treats a missing file as empty but must not
// treat an unreadable one so.
ReadStatus ReadHostFile(const std::string& path, size_t max, std::string* out) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return (errno == ENOENT || errno == ENOTDIR) ? ReadStatus::kMissing : ReadStatus::kError;
  struct stat st;
  // Folders, pipes and devices are refused, and the size is held to max before memory is set aside
  // for the content.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > max) {
    close(fd);
    return ReadStatus::kError;
  }
  out->resize(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // A read may return less than asked or be interrupted by a signal, so it continues from got
  // until the size seen by fstat is reached.
  while (got < out->size()) {
    ssize_t n = read(fd, out->data() + got, out->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(got);
  return ReadStatus::kOk;
}

// write may accept only part of the data, so the pointer and the remaining size move on by what
// was taken. A size of 0 succeeds without a write.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A rename changes an entry of the folder, so the folder itself has to be synced for the new name
// to survive a crash. This is best effort: an error does not undo the change.
void SyncFolder(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

std::string ParentOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

// Replaces a file as a whole: a crash leaves the old or the new content.
bool WriteHostFileAtomic(const std::string& path, std::string_view bytes) {
  static std::atomic<uint64_t> counter{0};
  // The process id keeps processes apart and the counter keeps threads and later calls apart. The
  // temporary file sits beside the target because rename cannot cross file systems.
  std::string tmp = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // O_EXCL makes the call fail rather than write into a file that is already there.
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // The data must reach the disk before the rename. Otherwise a crash could leave the final name
  // on a file with missing content.
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
  // The descriptor is closed in either case, and an error reported by close counts as a failed
  // write.
  ok = (close(fd) == 0) && ok;
  if (ok) ok = rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  SyncFolder(ParentOf(path));
  return true;
}

bool MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    // For "/a/b" this creates "/a" and then "/a/b". The result of mkdir is ignored because
    // existing folders are normal, also when another process has just made them; the stat at the
    // end decides.
    if ((i == path.size() || path[i] == '/') && !cur.empty()) mkdir(cur.c_str(), 0755);
    if (i < path.size()) cur.push_back(path[i]);
  }
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
  struct stat st;
  // lstat looks at the entry itself, so a link whose target is gone still counts as present.
  return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> out;
  DIR* d = opendir(path.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Skipping dot names also hides the ".new-" and ".del-" folders of installs and removals, so a
    // printer that is half written or half deleted is not listed.
    if (!name.empty() && name[0] != '.') out.push_back(name);
  }
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

void RemoveTree(const std::string& path) {
  // With an error code the call reports file system errors there instead of throwing. They are
  // ignored, so parts of the tree may remain.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

uint64_t NewId() {
  // The generator is shared by all threads and changes with each draw, so it needs the mutex.
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::lock_guard<std::mutex> lock(mu);
  // LoadPrinter takes an id of 0 as damage, so 0 is drawn again.
  uint64_t v = 0;
  while (v == 0) v = rng();
  return v;
}

// The machine-wide spooler lock; all calls of every process take it around
// the files they read or change. Not re-entrant: public calls take it once.
class SpoolLock {
 public:
  // Any failure leaves fd_ at -1 and ok() false; callers must check it. An flock belongs to the
  // open file, so two SpoolLocks in one process exclude each other like those of two processes,
  // and a second exclusive one on the same thread would wait forever.
  SpoolLock(const std::string& spool_dir, bool exclusive) {
    if (!MakeDirs(spool_dir)) return;
    fd_ = open((spool_dir + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    while (flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      // A signal may interrupt the wait, in which case it starts again. Other errors give up the
      // descriptor, so that ok() does not report a lock that was not taken.
      if (errno != EINTR) {
        close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~SpoolLock() {
    // Closing the descriptor releases the lock. The .lock file stays, since removing it could let
    // two processes lock different files under the same path.
    if (fd_ >= 0) close(fd_);
  }
  SpoolLock(const SpoolLock&) = delete;
  SpoolLock& operator=(const SpoolLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

std::string SpoolDir() {
  std::string root = MachineRoot();
  // Without a machine root the empty result is passed on, rather than a "/spooler" at the top of
  // the host's file system. Each caller checks for it before locking.
  return root.empty() ? std::string() : root + "/spooler";
}

std::string PrintersDir(const std::string& spool) { return spool + "/printers"; }
std::string PrinterDir(const std::string& spool, const std::string& key) {
  return PrintersDir(spool) + "/" + key;
}
// The key is folded, so driver names that differ only in letter case share one file.
std::string DriverFile(const std::string& spool, std::u16string_view name) {
  return spool + "/drivers/" + FolderKey(name) + ".ini";
}
std::string JobsDir(const std::string& spool) { return spool + "/jobs"; }
// A job has up to three files under its number: ".job" for the record, ".spl" for the data and
// ".devmode" if it has one.
std::string JobFile(const std::string& spool, DWORD id, const char* ext) {
  return JobsDir(spool) + "/" + std::to_string(id) + ext;
}

// ---------------------------------------------------------------------------
// "Name=Value" records.

using Fields = std::map<std::string, std::string>;

Fields ParseFields(std::string_view text) {
  Fields out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line counts even without a line break. pos then moves past the end and the loop
    // stops.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Accepts files that were edited with CRLF line ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    // Split at the first '=', so the value may contain more of them. Lines without one are passed
    // over, and a repeated name keeps its last value.
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    out[std::string(line.substr(0, eq))] = std::string(line.substr(eq + 1));
  }
  return out;
}

// A missing field and one with a damaged escape both read as empty, so one bad text does not make
// the whole record unreadable.
std::u16string FieldText(const Fields& f, const char* name) {
  auto it = f.find(name);
  if (it == f.end()) return {};
  return Unescape(it->second).value_or(std::u16string());
}

DWORD FieldNumber(const Fields& f, const char* name, DWORD fallback = 0) {
  auto it = f.find(name);
  if (it == f.end()) return fallback;
  // Text that is not a number, or a number above 32 bits, gives the fallback just as a missing
  // field does.
  return static_cast<DWORD>(ParseUnsigned(it->second, UINT32_MAX).value_or(fallback));
}

// Escape turns line breaks in the value into %0A and %0D, so a field stays on one line. The name
// is written as it is and must contain no '='.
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

// ---------------------------------------------------------------------------
// Devmodes.

// Copies a caller's devmode: dmSize + dmDriverExtra bytes.
bool CopyCallerDevmode(const DEVMODEW* dm, std::vector<uint8_t>* out) {
  // The fields are copied out bytewise, so dm need not be aligned. It must not be null; the
  // callers test that first.
  WORD size = 0, extra = 0;
  std::memcpy(&size, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE*>(dm) + offsetof(DEVMODEW, dmDriverExtra),
              sizeof extra);
  // The caller vouches for size + extra readable bytes behind dm. Too small a dmSize leaves out
  // untouched.
  if (size < kMinDevmodeSize) return false;
  const auto* p = reinterpret_cast<const uint8_t*>(dm);
  out->assign(p, p + size + extra);
  return true;
}

// A stored devmode as it may be handed out: its own sizes must fit the
// bytes that were stored; empty when they do not.
std::vector<uint8_t> CheckedStoredDevmode(std::string_view bytes) {
  // The stored bytes must cover both size fields before these can be read.
  if (bytes.size() < kMinDevmodeSize) return {};
  WORD size = 0, extra = 0;
  std::memcpy(&size, bytes.data() + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, bytes.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  // Added as size_t, because the sum of two WORDs does not fit in one. Bytes stored beyond the
  // total are cut off.
  size_t total = size_t{size} + extra;
  if (size < kMinDevmodeSize || total > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin(), bytes.begin() + total);
}

// Missing, unreadable and damaged files all give an empty vector, which the rest of the code reads
// as "no devmode".
std::vector<uint8_t> LoadDevmodeFile(const std::string& path) {
  std::string bytes;
  if (ReadHostFile(path, kMaxDevmodeFileBytes, &bytes) != ReadStatus::kOk) return {};
  return CheckedStoredDevmode(bytes);
}

bool SaveDevmodeFile(const std::string& path, const std::vector<uint8_t>& dm) {
  return WriteHostFileAtomic(path,
                             std::string_view(reinterpret_cast<const char*>(dm.data()), dm.size()));
}

// ---------------------------------------------------------------------------
// Printer names.

struct ConnectionParts {
  // Without the leading backslashes: "\\srv\lab" gives "srv" here and "lab" below.
  std::u16string server;
  std::u16string printer;
};

std::optional<ConnectionParts> SplitConnectionName(std::u16string_view n) {
  if (n.size() < 2 || n[0] != u'\\' || n[1] != u'\\') return std::nullopt;
  size_t sep = n.find(u'\\', 2);
  // sep == 2 means an empty server name, as in "\\\lab", and a separator at the very end means an
  // empty printer name.
  if (sep == std::u16string_view::npos || sep == 2 || sep + 1 >= n.size()) return std::nullopt;
  // A further backslash would leave it open where the printer name begins, so it is refused.
  if (n.find(u'\\', sep + 1) != std::u16string_view::npos) return std::nullopt;
  return ConnectionParts{std::u16string(n.substr(2, sep - 2)), std::u16string(n.substr(sep + 1))};
}

// kLocal is a name without a backslash, kConnection one of the form "\\server\printer".
// AddPrinterW accepts the first kind, AddPrinterConnectionW the second.
enum class NameKind { kInvalid, kLocal, kConnection };

NameKind ClassifyPrinterName(std::u16string_view n) {
  if (n.empty() || n.size() > kMaxPrinterNameChars || !IsStorableText(n)) return NameKind::kInvalid;
  // FillPrinter1 joins name, driver and location with commas, so a comma inside a name would blur
  // that text.
  for (char16_t c : n)
    if (c < 0x20 || c == 0x7F || c == u',') return NameKind::kInvalid;
  if (n.size() >= 2 && n[0] == u'\\' && n[1] == u'\\')
    return SplitConnectionName(n) ? NameKind::kConnection : NameKind::kInvalid;
  // Backslashes occur only in the connection form, which was handled above.
  if (n.find(u'\\') != std::u16string_view::npos) return NameKind::kInvalid;
  return NameKind::kLocal;
}

// ---------------------------------------------------------------------------
// Printer records.

struct PrinterRecord {
  // Jobs and open handles refer to the printer by this number, so it must survive a rename. The
  // folder key does not.
  uint64_t id = 0;
  std::u16string name, share, port, driver, comment, location, sep_file, print_processor, datatype,
      parameters;
  DWORD attributes = 0, priority = 1, default_priority = 0, start_time = 0, until_time = 0,
        status = 0;
  std::vector<uint8_t> devmode;  // empty: none
};

// The field names must match those LoadPrinter asks for. The devmode is not part of this text; it
// has its own file, devmode.bin.
std::string SerializePrinter(const PrinterRecord& r) {
  std::string out = "# printer\n";
  // Written in hex and read back with base 16, unlike the decimal numbers below.
  out += "Id=" + Hex64(r.id) + "\n";
  PutText(&out, "Name", r.name);
  PutText(&out, "Share", r.share);
  PutText(&out, "Port", r.port);
  PutText(&out, "Driver", r.driver);
  PutText(&out, "Comment", r.comment);
  PutText(&out, "Location", r.location);
  PutText(&out, "SepFile", r.sep_file);
  PutText(&out, "PrintProcessor", r.print_processor);
  PutText(&out, "Datatype", r.datatype);
  PutText(&out, "Parameters", r.parameters);
  PutNumber(&out, "Attributes", r.attributes);
  PutNumber(&out, "Priority", r.priority);
  PutNumber(&out, "DefaultPriority", r.default_priority);
  PutNumber(&out, "StartTime", r.start_time);
  PutNumber(&out, "UntilTime", r.until_time);
  PutNumber(&out, "Status", r.status);
  return out;
}

// The printer of a folder; nullopt when its description is missing or has
// no valid id and name.
std::optional<PrinterRecord> LoadPrinter(const std::string& dir) {
  std::string text;
  if (ReadHostFile(dir + "/printer.ini", kMaxRecordFileBytes, &text) != ReadStatus::kOk)
    return std::nullopt;
  Fields f = ParseFields(text);
  PrinterRecord r;
  // operator[] would add a missing field as an empty one, so count asks first.
  auto id = f.count("Id") ? ParseUnsigned(f["Id"], UINT64_MAX, 16) : std::nullopt;
  if (!id || *id == 0) return std::nullopt;
  r.id = *id;
  r.name = FieldText(f, "Name");
  // A damaged or hand-edited name is held to the same rules as one from a caller, so later code
  // can rely on its form.
  if (ClassifyPrinterName(r.name) == NameKind::kInvalid) return std::nullopt;
  r.share = FieldText(f, "Share");
  r.port = FieldText(f, "Port");
  r.driver = FieldText(f, "Driver");
  r.comment = FieldText(f, "Comment");
  r.location = FieldText(f, "Location");
  r.sep_file = FieldText(f, "SepFile");
  r.print_processor = FieldText(f, "PrintProcessor");
  r.datatype = FieldText(f, "Datatype");
  r.parameters = FieldText(f, "Parameters");
  r.attributes = FieldNumber(f, "Attributes");
  // Without a usable line the priority is 1, the same value that AddPrinterW and SetPrinterW put
  // in place of 0.
  r.priority = FieldNumber(f, "Priority", 1);
  r.default_priority = FieldNumber(f, "DefaultPriority");
  r.start_time = FieldNumber(f, "StartTime");
  r.until_time = FieldNumber(f, "UntilTime");
  r.status = FieldNumber(f, "Status");
  // A bad devmode file does not invalidate the printer; it then simply has none.
  r.devmode = LoadDevmodeFile(dir + "/devmode.bin");
  return r;
}

// The printer installed under name, if any (its record must carry the name).
std::optional<PrinterRecord> FindPrinter(const std::string& spool, std::u16string_view name,
                                         std::string* key_out = nullptr) {
  std::string key = FolderKey(name);
  auto rec = LoadPrinter(PrinterDir(spool, key));
  // The comparison ignores case, as the key does. It also covers two long names whose shortened
  // keys happen to be equal.
  if (!rec || !WStrIEqual(rec->name, name)) return std::nullopt;
  if (key_out) *key_out = key;
  return rec;
}

struct KeyedPrinter {
  std::string key;
  PrinterRecord rec;
};

// Folders without a valid record are left out. The list is built from keys but ordered by name,
// since escaping changes the order of characters.
std::vector<KeyedPrinter> AllPrinters(const std::string& spool) {
  std::vector<KeyedPrinter> out;
  for (const std::string& key : ListFolder(PrintersDir(spool))) {
    if (auto rec = LoadPrinter(PrinterDir(spool, key))) out.push_back({key, std::move(*rec)});
  }
  std::sort(out.begin(), out.end(), [](const KeyedPrinter& a, const KeyedPrinter& b) {
    return WStrICmp(a.rec.name.c_str(), b.rec.name.c_str()) < 0;
  });
  return out;
}

// ---------------------------------------------------------------------------
// Printer data.

struct DataLine {
  // True for a line whose four columns were understood. Otherwise only raw is filled, and SaveData
  // writes it back as it was, so a change to one value does not destroy lines this code cannot
  // read.
  bool parsed = false;
  std::string raw;  // the line as found, when it did not parse
  std::u16string key, name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> bytes;
};

struct DataStore {
  // Kept in file order. EnumPrinterDataW counts its index along this order.
  std::vector<DataLine> lines;
};

std::optional<DataLine> ParseDataLine(std::string_view line) {
  std::string_view parts[4];
  size_t pos = 0;
  for (int i = 0; i < 4; ++i) {
    // The first three columns must end at a tab, while the fourth runs to the end of the line.
    // "DsSpooler", "printerName", "1" and "41004200" give type 1 and the bytes 41 00 42 00.
    size_t tab = i < 3 ? line.find('\t', pos) : line.size();
    if (tab == std::string_view::npos) return std::nullopt;
    parts[i] = line.substr(pos, tab - pos);
    pos = tab + 1;
  }
  // A fifth column makes the line unparsed, so SaveData keeps it whole instead of losing the extra
  // part.
  if (parts[3].find('\t') != std::string_view::npos) return std::nullopt;
  DataLine d;
  d.parsed = true;
  auto key = Unescape(parts[0]);
  auto name = Unescape(parts[1]);
  auto type = ParseUnsigned(parts[2], UINT32_MAX);
  // Empty keys and names are refused here as they are in ValidDataName.
  if (!key || !name || !type || key->empty() || name->empty()) return std::nullopt;
  // Two digits make one byte, so an odd count is damage. The size is tested before the bytes are
  // decoded.
  if (parts[3].size() % 2 != 0 || parts[3].size() / 2 > kMaxValueBytes) return std::nullopt;
  d.key = *key;
  d.name = *name;
  d.type = static_cast<DWORD>(*type);
  for (size_t i = 0; i < parts[3].size(); i += 2) {
    int hi = HexValue(parts[3][i]);
    int lo = HexValue(parts[3][i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    d.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return d;
}

// A missing file is an empty store; a file that cannot be read is an error.
ReadStatus LoadData(const std::string& dir, DataStore* store) {
  store->lines.clear();
  std::string text;
  ReadStatus st = ReadHostFile(dir + "/data.txt", kMaxDataFileBytes, &text);
  if (st == ReadStatus::kMissing) return ReadStatus::kOk;
  // Passed on rather than read as an empty store: the change calls would save that empty store
  // over the data they could not read.
  if (st != ReadStatus::kOk) return st;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    // Comments are not kept. SaveData writes its own heading line, and other comment lines vanish
    // with the next change.
    if (line.empty() || line[0] == '#') continue;
    if (auto d = ParseDataLine(line)) {
      store->lines.push_back(std::move(*d));
    } else {
      DataLine raw;
      raw.raw = std::string(line);
      store->lines.push_back(std::move(raw));
    }
  }
  return ReadStatus::kOk;
}

// Writes the whole store on each change. Parsed lines are built anew from their fields, unparsed
// ones copied.
bool SaveData(const std::string& dir, const DataStore& store) {
  std::string out = "# key\tname\ttype\tbytes\n";
  for (const DataLine& d : store.lines) {
    if (!d.parsed) {
      out += d.raw;
    } else {
      out += Escape(d.key) + "\t" + Escape(d.name) + "\t" + std::to_string(d.type) + "\t";
      for (uint8_t b : d.bytes) AppendHexByte(&out, b);
    }
    out += '\n';
  }
  return WriteHostFileAtomic(dir + "/data.txt", out);
}

// Unparsed lines do not match, and of duplicates the first one is found. The pointer leads into
// store.lines and is good only until lines are added or removed.
DataLine* FindValue(DataStore& store, std::u16string_view key, std::u16string_view name) {
  for (DataLine& d : store.lines)
    if (d.parsed && WStrIEqual(d.key, key) && WStrIEqual(d.name, name)) return &d;
  return nullptr;
}

void PutValue(DataStore& store, std::u16string_view key, std::u16string_view name, DWORD type,
              std::vector<uint8_t> bytes) {
  // An existing value keeps its place and the spelling of its key and name. Only type and bytes
  // are replaced.
  if (DataLine* d = FindValue(store, key, name)) {
    d->type = type;
    d->bytes = std::move(bytes);
    return;
  }
  DataLine d;
  d.parsed = true;
  d.key = std::u16string(key);
  d.name = std::u16string(name);
  d.type = type;
  d.bytes = std::move(bytes);
  // New values go to the end, so the indexes EnumPrinterDataW gives to earlier ones do not move.
  store.lines.push_back(std::move(d));
}

// ---------------------------------------------------------------------------
// Drivers.

struct DriverRecord {
  DWORD version = kDriverVersion;
  std::u16string name, environment, driver_path, data_file, config_file, help_file, monitor,
      default_datatype;
  // Full paths in the driver folder, in the order the caller listed them.
  std::vector<std::u16string> dependent;
};

std::string SerializeDriver(const DriverRecord& d) {
  std::string out = "# printer driver\n";
  PutText(&out, "Name", d.name);
  PutNumber(&out, "Version", d.version);
  PutText(&out, "Environment", d.environment);
  PutText(&out, "DriverPath", d.driver_path);
  PutText(&out, "DataFile", d.data_file);
  PutText(&out, "ConfigFile", d.config_file);
  PutText(&out, "HelpFile", d.help_file);
  std::u16string deps;
  // The paths are joined into one field. '|' cannot occur in a Windows file name, so it can
  // separate them: two files give "a|b", and none gives an empty text.
  for (size_t i = 0; i < d.dependent.size(); ++i) deps += (i ? u"|" : u"") + d.dependent[i];
  PutText(&out, "DependentFiles", deps);
  PutText(&out, "MonitorName", d.monitor);
  PutText(&out, "DefaultDataType", d.default_datatype);
  return out;
}

std::optional<DriverRecord> LoadDriver(const std::string& spool, std::u16string_view name) {
  std::string text;
  if (ReadHostFile(DriverFile(spool, name), kMaxRecordFileBytes, &text) != ReadStatus::kOk)
    return std::nullopt;
  Fields f = ParseFields(text);
  DriverRecord d;
  d.name = FieldText(f, "Name");
  // As in FindPrinter, the record must carry the name it was looked up by, ignoring case.
  if (d.name.empty() || !WStrIEqual(d.name, name)) return std::nullopt;
  d.version = FieldNumber(f, "Version", kDriverVersion);
  d.environment = FieldText(f, "Environment");
  d.driver_path = FieldText(f, "DriverPath");
  d.data_file = FieldText(f, "DataFile");
  d.config_file = FieldText(f, "ConfigFile");
  d.help_file = FieldText(f, "HelpFile");
  d.monitor = FieldText(f, "MonitorName");
  d.default_datatype = FieldText(f, "DefaultDataType");
  std::u16string deps = FieldText(f, "DependentFiles");
  size_t pos = 0;
  while (pos < deps.size()) {
    size_t bar = deps.find(u'|', pos);
    if (bar == std::u16string::npos) bar = deps.size();
    // Empty pieces between two bars are dropped.
    if (bar > pos) d.dependent.push_back(deps.substr(pos, bar - pos));
    pos = bar + 1;
  }
  return d;
}

std::optional<std::u16string> DriverFolder() {
  return NormalizeWinPath(MachineFact("DriverDirectory") + u"\\3");
}

// The full path of a driver file in the driver folder; any folder part
// given is dropped. nullopt for a name a file cannot have.
std::optional<std::u16string> DriverFilePath(const std::u16string& folder,
                                             std::u16string_view given) {
  // Both kinds of slash end a folder part, so "x\y/pcl.dll" is reduced to "pcl.dll" before the
  // driver folder is put in front.
  size_t cut = given.find_last_of(u"\\/");
  std::u16string_view base = cut == std::u16string_view::npos ? given : given.substr(cut + 1);
  // A text that ends in a slash leaves nothing, and "." and ".." would name the folder itself or
  // its parent.
  if (base.empty() || base == u"." || base == u"..") return std::nullopt;
  std::u16string full = folder + u"\\" + std::u16string(base);
  auto norm = NormalizeWinPath(full);
  // Normalising must not change the name (no trailing dots, no bad characters).
  if (!norm || *norm != full) return std::nullopt;
  return full;
}

// Null and empty stand for the default environment, which is the only one supported.
bool IsOurEnvironment(LPCWSTR env) {
  return env == nullptr || *env == 0 || WStrIEqual(std::u16string_view(env), kEnvironment);
}

// ---------------------------------------------------------------------------
// Forms.

struct Form {
  std::u16string name;
  // Stays FORM_USER for forms read from forms.txt; the flag is not stored in the file. AllForms
  // sets FORM_BUILTIN for the table entries.
  DWORD flags = FORM_USER;
  LONG cx = 0, cy = 0;
  RECTL area{};
};

struct BuiltinForm {
  const char16_t* name;
  LONG cx, cy;  // thousandths of a millimetre
};

// In paper-code order: entry i is the paper of code i + 1, as the devmode's
// dmPaperSize counts them.
constexpr BuiltinForm kBuiltinForms[] = {
    {u"Letter", 215900, 279400},       {u"Letter Small", 215900, 279400},
    {u"Tabloid", 279400, 431800},      {u"Ledger", 431800, 279400},
    {u"Legal", 215900, 355600},        {u"Statement", 139700, 215900},
    {u"Executive", 184150, 266700},    {u"A3", 297000, 420000},
    {u"A4", 210000, 297000},           {u"A4 Small", 210000, 297000},
    {u"A5", 148000, 210000},           {u"B4 (JIS)", 257000, 364000},
    {u"B5 (JIS)", 182000, 257000},     {u"Folio", 215900, 330200},
    {u"Quarto", 215000, 275000},       {u"10x14", 254000, 355600},
    {u"11x17", 279400, 431800},        {u"Note", 215900, 279400},
    {u"Envelope #9", 98425, 225425},   {u"Envelope #10", 104775, 241300},
    {u"Envelope #11", 114300, 263525}, {u"Envelope #12", 120650, 279400},
    {u"Envelope #14", 127000, 292100}, {u"C size sheet", 431800, 558800},
    {u"D size sheet", 558800, 863600}, {u"E size sheet", 863600, 1117600},
    {u"Envelope DL", 110000, 220000},
};
// Paper codes follow from the position, so an entry added or lost in the middle shifts all later
// ones. A4 is entry 8 and has code 9.
static_assert(std::size(kBuiltinForms) == 27);

std::optional<Form> ParseFormLine(std::string_view line) {
  std::vector<std::string_view> parts;
  size_t pos = 0;
  // Collects one part per tab and a last one to the end of the line, so empty columns are kept and
  // count below.
  while (true) {
    size_t tab = line.find('\t', pos);
    parts.push_back(
        line.substr(pos, tab == std::string_view::npos ? std::string_view::npos : tab - pos));
    if (tab == std::string_view::npos) break;
    pos = tab + 1;
  }
  // The name and six numbers: cx, cy, left, top, right, bottom. AddFormW writes them in this
  // order.
  if (parts.size() != 7) return std::nullopt;
  Form f;
  auto name = Unescape(parts[0]);
  if (!name || name->empty() || name->size() > kMaxFormNameChars) return std::nullopt;
  f.name = *name;
  LONG v[6];
  for (int i = 0; i < 6; ++i) {
    // The range is that of LONG, so the cast below loses nothing.
    auto n = ParseSigned(parts[i + 1], INT32_MIN, INT32_MAX);
    if (!n) return std::nullopt;
    v[i] = static_cast<LONG>(*n);
  }
  f.cx = v[0];
  f.cy = v[1];
  f.area = RECTL{v[2], v[3], v[4], v[5]};
  return f;
}

bool FormSizeValid(const Form& f) {
  // The printable area must have a width and height and lie within the sheet. Right and bottom may
  // touch the edge: a 100 x 200 form with area 0, 0, 100, 200 is valid, one with right 101 is not.
  return f.cx > 0 && f.cy > 0 && f.area.left >= 0 && f.area.top >= 0 &&
         f.area.left < f.area.right && f.area.top < f.area.bottom && f.area.right <= f.cx &&
         f.area.bottom <= f.cy;
}

// The built-in forms come first, followed by the user's in file order.
std::vector<Form> AllForms(const std::string& spool, std::string* user_file = nullptr) {
  std::vector<Form> out;
  for (const BuiltinForm& b : kBuiltinForms) {
    Form f;
    f.name = b.name;
    f.flags = FORM_BUILTIN;
    f.cx = b.cx;
    f.cy = b.cy;
    // A built-in form can be printed on over its whole sheet.
    f.area = RECTL{0, 0, b.cx, b.cy};
    out.push_back(f);
  }
  std::string text;
  // A missing or unreadable forms.txt leaves only the built-in forms.
  if (ReadHostFile(spool + "/forms.txt", kMaxRecordFileBytes, &text) == ReadStatus::kOk) {
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find('\n', pos);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + pos, end - pos);
      pos = end + 1;
      if (line.empty() || line[0] == '#') continue;
      // A damaged line is passed over (and kept in the file).
      if (auto f = ParseFormLine(line); f && FormSizeValid(*f)) out.push_back(std::move(*f));
    }
  }
  // Hands over the raw text with comments and damaged lines, so that AddFormW can append to it
  // without dropping them.
  if (user_file) *user_file = std::move(text);
  return out;
}

// ---------------------------------------------------------------------------
// Jobs.

struct JobRecord {
  DWORD id = 0;
  // Ties the job to its printer by id, so renaming the printer does not lose its jobs.
  uint64_t printer_id = 0;
  std::u16string document, user, machine, datatype;
  DWORD status = 0, pages = 0, priority = 1;
  int64_t submitted_ms = 0;
};

// Field names and number bases must match LoadJob; the printer's id is the one number in hex.
std::string SerializeJob(const JobRecord& j) {
  std::string out = "# job\n";
  PutNumber(&out, "Id", j.id);
  out += "PrinterId=" + Hex64(j.printer_id) + "\n";
  PutText(&out, "Document", j.document);
  PutText(&out, "User", j.user);
  PutText(&out, "Machine", j.machine);
  PutText(&out, "Datatype", j.datatype);
  PutNumber(&out, "Status", j.status);
  PutNumber(&out, "Pages", j.pages);
  PutNumber(&out, "Priority", j.priority);
  PutNumber(&out, "SubmittedMs", static_cast<uint64_t>(j.submitted_ms));
  return out;
}

std::optional<JobRecord> LoadJob(const std::string& spool, DWORD id) {
  std::string text;
  if (ReadHostFile(JobFile(spool, id, ".job"), kMaxRecordFileBytes, &text) != ReadStatus::kOk)
    return std::nullopt;
  Fields f = ParseFields(text);
  JobRecord j;
  j.id = FieldNumber(f, "Id");
  auto pid = f.count("PrinterId") ? ParseUnsigned(f["PrinterId"], UINT64_MAX, 16) : std::nullopt;
  // The id in the record must be that of the file name, so a job file copied under another number
  // is not taken for a second job.
  if (j.id != id || !pid) return std::nullopt;
  j.printer_id = *pid;
  j.document = FieldText(f, "Document");
  j.user = FieldText(f, "User");
  j.machine = FieldText(f, "Machine");
  j.datatype = FieldText(f, "Datatype");
  j.status = FieldNumber(f, "Status");
  j.pages = FieldNumber(f, "Pages");
  j.priority = FieldNumber(f, "Priority", 1);
  // Held to INT64_MAX, so the cast to a signed time cannot turn negative. A missing time becomes
  // 0.
  auto ms = f.count("SubmittedMs") ? ParseUnsigned(f["SubmittedMs"], INT64_MAX) : std::nullopt;
  j.submitted_ms = static_cast<int64_t>(ms.value_or(0));
  return j;
}

// Ids of the jobs on disk, ascending.
std::vector<DWORD> JobIds(const std::string& spool) {
  std::vector<DWORD> out;
  for (const std::string& name : ListFolder(JobsDir(spool))) {
    // Leaves out the job's other files and the next_id counter in the same folder.
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".job") != 0) continue;
    if (auto id = ParseUnsigned(std::string_view(name).substr(0, name.size() - 4), UINT32_MAX);
        id && *id != 0)
      out.push_back(static_cast<DWORD>(*id));
  }
  // ListFolder sorts names as text, where "10.job" comes before "9.job", so the numbers are sorted
  // again.
  std::sort(out.begin(), out.end());
  return out;
}

// Opens each job record in the spooler and keeps those of one printer. The ascending order by id
// is what GetJobW turns into a queue position.
std::vector<JobRecord> JobsOfPrinter(const std::string& spool, uint64_t printer_id) {
  std::vector<JobRecord> out;
  for (DWORD id : JobIds(spool))
    if (auto j = LoadJob(spool, id); j && j->printer_id == printer_id) out.push_back(*j);
  return out;
}

// Counts for all printers in a single pass, so that EnumPrintersW need not read the jobs once per
// printer.
std::map<uint64_t, DWORD> JobCounts(const std::string& spool) {
  std::map<uint64_t, DWORD> out;
  for (DWORD id : JobIds(spool))
    if (auto j = LoadJob(spool, id)) ++out[j->printer_id];
  return out;
}

void RemoveJobFiles(const std::string& spool, DWORD id) {
  // Files that do not exist are no problem. The record goes first, and from then on the job is no
  // longer listed.
  for (const char* ext : {".job", ".devmode", ".spl"}) unlink(JobFile(spool, id, ext).c_str());
}

// The next free job id (caller holds the lock exclusively).
std::optional<DWORD> TakeJobId(const std::string& spool) {
  if (!MakeDirs(JobsDir(spool))) return std::nullopt;
  std::string text;
  // The status is not needed: if the file is missing or cannot be opened, the text is empty and
  // the counter is rebuilt below.
  ReadHostFile(JobsDir(spool) + "/next_id", 32, &text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  uint64_t id = ParseUnsigned(text, UINT32_MAX).value_or(0);
  if (id == 0) {
    // Lost or damaged counter: continue behind the highest job on disk.
    std::vector<DWORD> ids = JobIds(spool);
    // Widened before adding 1, so that UINT32_MAX does not wrap to 0 here. The loop below turns
    // the value into 1.
    id = ids.empty() ? 1 : uint64_t{ids.back()} + 1;
  }
  // Steps over numbers whose job still exists, as happens once the counter has started again at 1.
  // 0 is skipped because in a handle it means that no document is open.
  for (int tries = 0; tries < 1000; ++tries, ++id) {
    if (id == 0 || id > UINT32_MAX) id = 1;
    if (!PathExists(JobFile(spool, static_cast<DWORD>(id), ".job"))) break;
  }
  uint64_t next = id >= UINT32_MAX ? 1 : id + 1;
  // The counter is advanced before the id is used. A crash after this loses a number instead of
  // giving it out twice.
  if (!WriteHostFileAtomic(JobsDir(spool) + "/next_id", std::to_string(next) + "\n"))
    return std::nullopt;
  return static_cast<DWORD>(id);
}

SYSTEMTIME ToSystemTime(int64_t unix_ms) {
  // Stays all zero if the time cannot be converted.
  SYSTEMTIME st{};
  time_t secs = static_cast<time_t>(unix_ms / 1000);
  struct tm tm {};
  if (gmtime_r(&secs, &tm) == nullptr) return st;
  // struct tm counts years from 1900 and months from 0. The result is in UTC, since gmtime_r is
  // used.
  st.wYear = static_cast<WORD>(tm.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tm.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tm.tm_wday);
  st.wDay = static_cast<WORD>(tm.tm_mday);
  st.wHour = static_cast<WORD>(tm.tm_hour);
  st.wMinute = static_cast<WORD>(tm.tm_min);
  st.wSecond = static_cast<WORD>(tm.tm_sec);
  // The part that the division to seconds dropped: 1500 ms gives second 1 and 500 ms.
  st.wMilliseconds = static_cast<WORD>(unix_ms % 1000);
  return st;
}

// ---------------------------------------------------------------------------
// Printer handles.

class PrinterHandle : public KernelObject {
 public:
  // Remembered from the opening call, so later calls on the handle do not ask SpoolDir again.
  std::string spool;
  std::string key;  // folder key; follows renames
  uint64_t id = 0;  // the printer's id, stable across renames
  DWORD access = 0;
  std::vector<uint8_t> devmode;  // from the defaults; empty: the printer's
  std::u16string datatype;       // from the defaults
  DWORD job_id = 0;              // open document, 0 when none
  // Set by StartPagePrinter and cleared by EndPagePrinter, which counts a page only while this is
  // set.
  bool in_page = false;
  // Pages ended in the open document. The job record gets a copy after each page and at the end.
  DWORD pages = 0;
};

// Common entry of every call on a printer handle: injected failures, the
// printer-gone switch, then the handle itself.
DWORD EnterHandle(HANDLE h, PrinterHandle** out) {
  // Takes one injected failure even if the handle is bad. *out is not written on this or the next
  // return, so callers start with a null pointer.
  if (auto e = TakeInjectedFailure()) return *e;
  if (PrinterGone()) return ERROR_INVALID_HANDLE;
  *out = LookupHandleAs<PrinterHandle>(h);
  return *out ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

struct Located {
  std::string dir;
  PrinterRecord rec;
};

// The handle's printer, following a rename made through another handle;
// nullopt when it has been deleted. The caller holds the lock.
std::optional<Located> Locate(PrinterHandle* h) {
  std::string dir = PrinterDir(h->spool, h->key);
  // The key alone does not suffice: after a deletion a new printer of the same name may live in
  // that folder, and the id tells them apart.
  if (auto rec = LoadPrinter(dir); rec && rec->id == h->id) return Located{dir, std::move(*rec)};
  // Another handle may have renamed the printer, so each folder is searched for the id.
  for (const std::string& key : ListFolder(PrintersDir(h->spool))) {
    std::string other = PrinterDir(h->spool, key);
    if (auto rec = LoadPrinter(other); rec && rec->id == h->id) {
      // Remembered, so the next call finds the folder at the first try.
      h->key = key;
      return Located{other, std::move(*rec)};
    }
  }
  return std::nullopt;
}

HANDLE NewHandle(const std::string& spool, const std::string& key, uint64_t id, DWORD access) {
  auto* h = new PrinterHandle();
  h->spool = spool;
  h->key = key;
  h->id = id;
  h->access = access;
  return RegisterHandle(h);
}

// Writes a new printer's folder under a staging name and renames it into
// place, so a printer is installed whole or not at all.
bool InstallPrinterFolder(const std::string& spool, const std::string& key,
                          const PrinterRecord& rec, const DataStore& data) {
  // The leading dot hides the folder from ListFolder until it is complete, and lying in the same
  // parent lets the rename work as a single step.
  std::string staging = PrintersDir(spool) + "/.new-" + Hex64(rec.id);
  RemoveTree(staging);
  // The rename must stay last in this chain: it is the moment the printer becomes visible, and it
  // happens only when all files have been written.
  bool ok = MakeDirs(staging) &&
            WriteHostFileAtomic(staging + "/printer.ini", SerializePrinter(rec)) &&
            (rec.devmode.empty() || SaveDevmodeFile(staging + "/devmode.bin", rec.devmode)) &&
            SaveData(staging, data) && rename(staging.c_str(), PrinterDir(spool, key).c_str()) == 0;
  if (!ok) {
    RemoveTree(staging);
    return false;
  }
  SyncFolder(PrintersDir(spool));
  return true;
}

// Removes a printer's folder and its jobs. The folder is first renamed out
// of the way, so it disappears at once even if removing its files fails.
void RemovePrinter(const std::string& spool, const std::string& key, uint64_t id) {
  // Jobs are found by the printer's id, so those of other printers stay.
  for (const JobRecord& j : JobsOfPrinter(spool, id)) RemoveJobFiles(spool, j.id);
  // A random suffix keeps this apart from remains of an earlier removal, and the dot hides it from
  // listings.
  std::string doomed = PrintersDir(spool) + "/.del-" + Hex64(NewId());
  if (rename(PrinterDir(spool, key).c_str(), doomed.c_str()) == 0) {
    RemoveTree(doomed);
  } else {
    // If the folder could not be renamed, its files are deleted in place.
    RemoveTree(PrinterDir(spool, key));
  }
}

// ---------------------------------------------------------------------------
// Packing records into the caller's buffer.

// Lays out texts and devmodes behind a fixed area of records. With no base
// it only measures; the same sequence of calls gives the same offsets.
class Packer {
 public:
  // Variable data starts behind the fixed area, so the records at the front are not overwritten by
  // texts.
  Packer(BYTE* base, size_t fixed) : base_(base), used_(fixed) {}

  LPWSTR Text(std::u16string_view s) {
    // Rounds up to an even offset, because a devmode of odd length may come before: 41 becomes 42.
    used_ = (used_ + 1) & ~size_t{1};
    size_t off = used_;
    used_ += (s.size() + 1) * sizeof(WCHAR);
    // used_ has already moved on, so the measuring pass counts the space although it writes
    // nothing and returns null.
    if (base_ == nullptr) return nullptr;
    std::memcpy(base_ + off, s.data(), s.size() * sizeof(WCHAR));
    std::memset(base_ + off + s.size() * sizeof(WCHAR), 0, sizeof(WCHAR));
    return reinterpret_cast<LPWSTR>(base_ + off);
  }
  // Null for an empty text.
  LPWSTR OptText(std::u16string_view s) { return s.empty() ? nullptr : Text(s); }
  // Texts one after another and an empty one; null for none.
  LPWSTR MultiText(const std::vector<std::u16string>& list) {
    // "a" and "bc" become a, NUL, bc, NUL, and Text adds the closing NUL that ends the list.
    if (list.empty()) return nullptr;
    std::u16string all;
    for (const auto& s : list) {
      all += s;
      all.push_back(0);
    }
    return Text(all);
  }
  LPDEVMODEW Devmode(const std::vector<uint8_t>& dm) {
    if (dm.empty()) return nullptr;
    // Rounds up to a multiple of 8, so that a devmode placed after texts starts aligned: 42
    // becomes 48.
    used_ = (used_ + 7) & ~size_t{7};
    size_t off = used_;
    used_ += dm.size();
    if (base_ == nullptr) return nullptr;
    std::memcpy(base_ + off, dm.data(), dm.size());
    return reinterpret_cast<LPDEVMODEW>(base_ + off);
  }
  size_t used() const { return used_; }

 private:
  BYTE* base_;
  size_t used_;
};

// Packs one record per item with the size probe. fill(Packer&, item)
// returns the record.
template <typename Rec, typename Item, typename FillFn>
DWORD PackAll(const std::vector<Item>& items, FillFn fill, LPBYTE buffer, DWORD cb,
              LPDWORD needed) {
  size_t fixed = items.size() * sizeof(Rec);
  Packer measure(nullptr, fixed);
  // The records returned here hold null pointers and are dropped; only used() matters. fill must
  // ask for the same items in the same order in both passes.
  for (const Item& it : items) fill(measure, it);
  if (measure.used() > UINT32_MAX) return ERROR_NOT_ENOUGH_MEMORY;
  *needed = static_cast<DWORD>(measure.used());
  // A null buffer counts as size 0. *needed has been set by now, so the caller can allocate and
  // call again. With no items nothing is needed, and the call succeeds even without a buffer.
  if (measure.used() > (buffer ? cb : 0)) return ERROR_INSUFFICIENT_BUFFER;
  Packer write(buffer, fixed);
  for (size_t i = 0; i < items.size(); ++i) {
    Rec r = fill(write, items[i]);
    // Copied bytewise, so the caller's buffer need not be aligned for Rec. The pointers inside
    // lead to the texts further back in the same buffer.
    std::memcpy(buffer + i * sizeof(Rec), &r, sizeof(Rec));
  }
  return ERROR_SUCCESS;
}

struct PrinterView {
  PrinterRecord rec;
  // Filled in by the callers; the printer's own record does not contain it.
  DWORD jobs = 0;
};

PRINTER_INFO_1W FillPrinter1(Packer& p, const PrinterView& v) {
  PRINTER_INFO_1W r{};
  r.Flags = PRINTER_ENUM_ICON8;
  // One text of the form "name,driver,location"; an empty location leaves a trailing comma.
  r.pDescription = p.Text(v.rec.name + u"," + v.rec.driver + u"," + v.rec.location);
  r.pName = p.Text(v.rec.name);
  r.pComment = p.Text(v.rec.comment);
  return r;
}

LPWSTR ServerNameOf(Packer& p, const PrinterRecord& rec) {
  // "\\srv\lab" gives "\\srv". A local name does not split and gives null.
  auto conn = SplitConnectionName(rec.name);
  return conn ? p.Text(u"\\\\" + conn->server) : nullptr;
}

// Empty texts are packed as empty strings, not as null. Only the server name of a local printer
// and a missing devmode come out null.
PRINTER_INFO_2W FillPrinter2(Packer& p, const PrinterView& v) {
  const PrinterRecord& rec = v.rec;
  PRINTER_INFO_2W r{};
  r.pServerName = ServerNameOf(p, rec);
  r.pPrinterName = p.Text(rec.name);
  r.pShareName = p.Text(rec.share);
  r.pPortName = p.Text(rec.port);
  r.pDriverName = p.Text(rec.driver);
  r.pComment = p.Text(rec.comment);
  r.pLocation = p.Text(rec.location);
  r.pDevMode = p.Devmode(rec.devmode);
  r.pSepFile = p.Text(rec.sep_file);
  r.pPrintProcessor = p.Text(rec.print_processor);
  r.pDatatype = p.Text(rec.datatype);
  r.pParameters = p.Text(rec.parameters);
  r.pSecurityDescriptor = nullptr;
  r.Attributes = rec.attributes;
  r.Priority = rec.priority;
  r.DefaultPriority = rec.default_priority;
  r.StartTime = rec.start_time;
  r.UntilTime = rec.until_time;
  r.Status = rec.status;
  r.cJobs = v.jobs;
  r.AveragePPM = 0;
  return r;
}

PRINTER_INFO_4W FillPrinter4(Packer& p, const PrinterView& v) {
  PRINTER_INFO_4W r{};
  r.pPrinterName = p.Text(v.rec.name);
  r.pServerName = ServerNameOf(p, v.rec);
  r.Attributes = v.rec.attributes;
  return r;
}

// The level chooses the record type. The calls have tested it beforehand; the error at the end
// covers a level without a case.
DWORD PackPrinters(const std::vector<PrinterView>& views, DWORD level, LPBYTE buffer, DWORD cb,
                   LPDWORD needed) {
  switch (level) {
    case 1:
      return PackAll<PRINTER_INFO_1W>(views, FillPrinter1, buffer, cb, needed);
    case 2:
      return PackAll<PRINTER_INFO_2W>(views, FillPrinter2, buffer, cb, needed);
    case 4:
      return PackAll<PRINTER_INFO_4W>(views, FillPrinter4, buffer, cb, needed);
  }
  return ERROR_INVALID_LEVEL;
}

DWORD PackDriver(const DriverRecord& d, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  // A list of one, so that a single driver goes through the same measuring and writing as the
  // lists.
  std::vector<DriverRecord> one{d};
  switch (level) {
    case 1:
      return PackAll<DRIVER_INFO_1W>(
          one, [](Packer& p, const DriverRecord& x) { return DRIVER_INFO_1W{p.Text(x.name)}; },
          buffer, cb, needed);
    case 2:
      return PackAll<DRIVER_INFO_2W>(
          one,
          [](Packer& p, const DriverRecord& x) {
            DRIVER_INFO_2W r{};
            r.cVersion = x.version;
            r.pName = p.Text(x.name);
            r.pEnvironment = p.Text(x.environment);
            r.pDriverPath = p.Text(x.driver_path);
            r.pDataFile = p.Text(x.data_file);
            r.pConfigFile = p.Text(x.config_file);
            return r;
          },
          buffer, cb, needed);
    case 3:
      return PackAll<DRIVER_INFO_3W>(
          one,
          [](Packer& p, const DriverRecord& x) {
            DRIVER_INFO_3W r{};
            r.cVersion = x.version;
            r.pName = p.Text(x.name);
            r.pEnvironment = p.Text(x.environment);
            r.pDriverPath = p.Text(x.driver_path);
            r.pDataFile = p.Text(x.data_file);
            r.pConfigFile = p.Text(x.config_file);
            // In level 3 the optional texts become null when empty, while the required paths above
            // are packed as they are.
            r.pHelpFile = p.OptText(x.help_file);
            r.pDependentFiles = p.MultiText(x.dependent);
            r.pMonitorName = p.OptText(x.monitor);
            r.pDefaultDataType = p.OptText(x.default_datatype);
            return r;
          },
          buffer, cb, needed);
  }
  return ERROR_INVALID_LEVEL;
}

FORM_INFO_1W FillForm1(Packer& p, const Form& f) {
  FORM_INFO_1W r{};
  r.Flags = f.flags;
  r.pName = p.Text(f.name);
  r.Size = SIZEL{f.cx, f.cy};
  r.ImageableArea = f.area;
  return r;
}

// Gathers what GetJobW takes from the job record, the printer and the job's files, so that the
// fill functions need no file access. position counts from 1.
struct JobView {
  JobRecord job;
  std::u16string printer_name, driver, print_processor;
  std::vector<uint8_t> devmode;
  DWORD position = 0;
  DWORD size = 0;
};

JOB_INFO_1W FillJob1(Packer& p, const JobView& v) {
  JOB_INFO_1W r{};
  r.JobId = v.job.id;
  r.pPrinterName = p.Text(v.printer_name);
  r.pMachineName = p.Text(v.job.machine);
  r.pUserName = p.Text(v.job.user);
  r.pDocument = p.Text(v.job.document);
  r.pDatatype = p.Text(v.job.datatype);
  // No status text is kept; the state is given by the Status bits alone.
  r.pStatus = nullptr;
  r.Status = v.job.status;
  r.Priority = v.job.priority;
  r.Position = v.position;
  r.TotalPages = v.job.pages;
  r.PagesPrinted = 0;
  r.Submitted = ToSystemTime(v.job.submitted_ms);
  return r;
}

JOB_INFO_2W FillJob2(Packer& p, const JobView& v) {
  JOB_INFO_2W r{};
  r.JobId = v.job.id;
  r.pPrinterName = p.Text(v.printer_name);
  r.pMachineName = p.Text(v.job.machine);
  r.pUserName = p.Text(v.job.user);
  r.pDocument = p.Text(v.job.document);
  // No separate name is stored for this, so the job's user is used.
  r.pNotifyName = p.Text(v.job.user);
  r.pDatatype = p.Text(v.job.datatype);
  r.pPrintProcessor = p.Text(v.print_processor);
  r.pParameters = p.Text(u"");
  r.pDriverName = p.Text(v.driver);
  r.pDevMode = p.Devmode(v.devmode);
  r.pStatus = nullptr;
  r.pSecurityDescriptor = nullptr;
  r.Status = v.job.status;
  r.Priority = v.job.priority;
  r.Position = v.position;
  r.TotalPages = v.job.pages;
  r.Size = v.size;
  r.Submitted = ToSystemTime(v.job.submitted_ms);
  return r;
}

// ---------------------------------------------------------------------------
// Shared steps of the calls.

// Takes the texts of a PRINTER_INFO_2W into a record; null texts are left
// as they are. False when one is too long or cannot be stored.
bool TakePrinterTexts(const PRINTER_INFO_2W& in, PrinterRecord* rec) {
  // One row per text, with its source, its target and its own length limit.
  struct Field {
    LPCWSTR src;
    std::u16string* dst;
    size_t max;
  };
  const Field fields[] = {
      {in.pShareName, &rec->share, kMaxPrinterNameChars},
      {in.pPortName, &rec->port, kMaxNameChars},
      {in.pComment, &rec->comment, kMaxTextChars},
      {in.pLocation, &rec->location, kMaxTextChars},
      {in.pSepFile, &rec->sep_file, MAX_PATH},
      {in.pPrintProcessor, &rec->print_processor, kMaxNameChars},
      {in.pDatatype, &rec->datatype, kMaxNameChars},
      {in.pParameters, &rec->parameters, kMaxTextChars},
  };
  for (const Field& f : fields) {
    // Null keeps the present value, while an empty string clears it.
    if (f.src == nullptr) continue;
    auto text = BoundedText(f.src, f.max);
    // Texts taken before this one have already changed rec. The callers therefore pass a working
    // copy and drop it on failure.
    if (!text) return false;
    *f.dst = std::move(*text);
  }
  return true;
}

// The values a new printer or connection starts with. For a connection, server is the one in its
// name.
DataStore InitialData(std::u16string_view server, std::u16string_view printer) {
  DataStore ds;
  PutValue(ds, kDsSpoolerKey, u"shortServerName", REG_SZ, TextBytes(server));
  PutValue(ds, kDsSpoolerKey, u"printerName", REG_SZ, TextBytes(printer));
  return ds;
}

// Checks a key or value name handed in for a change.
bool ValidDataName(LPCWSTR s, std::u16string* out) {
  auto text = BoundedText(s, kMaxNameChars);
  // BoundedText turns null into an empty text, and neither may name a key or value.
  if (s == nullptr || !text || text->empty()) return false;
  *out = std::move(*text);
  return true;
}

DWORD GetDataCore(HANDLE printer, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                  LPDWORD needed) {
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  if (key == nullptr || value == nullptr || needed == nullptr) return ERROR_INVALID_PARAMETER;
  // Without a buffer the size counts as 0, so a value with content gives ERROR_MORE_DATA together
  // with its length in *needed. An empty value succeeds.
  if (data == nullptr) size = 0;
  auto key_text = BoundedText(key, kMaxNameChars);
  auto value_text = BoundedText(value, kMaxNameChars);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return ERROR_CANTREAD;
  auto loc = Locate(h);
  // Looked up before the names are judged, so a deleted printer is reported as a bad handle rather
  // than as a missing value.
  if (!loc) return ERROR_INVALID_HANDLE;
  if (!key_text || !value_text) return ERROR_FILE_NOT_FOUND;  // could never be stored
  DataStore store;
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  const DataLine* d = FindValue(store, *key_text, *value_text);
  if (d == nullptr) return ERROR_FILE_NOT_FOUND;
  *needed = static_cast<DWORD>(d->bytes.size());
  if (type) *type = d->type;
  // Length and type have been handed out by now, so the caller can come back with a larger buffer.
  // No partial data is copied.
  if (size < d->bytes.size()) return ERROR_MORE_DATA;
  if (!d->bytes.empty()) std::memcpy(data, d->bytes.data(), d->bytes.size());
  return ERROR_SUCCESS;
}

DWORD SetDataCore(HANDLE printer, LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data,
                  DWORD size) {
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  // Tested before the arguments, so the switch has its effect even on a call that would be refused
  // anyway.
  if (WriteDenied()) return ERROR_ACCESS_DENIED;
  std::u16string key_text, value_text;
  if (!ValidDataName(key, &key_text) || !ValidDataName(value, &value_text))
    return ERROR_INVALID_PARAMETER;
  // Null data is allowed for a size of 0, which stores an empty value.
  if ((data == nullptr && size != 0) || size > kMaxValueBytes) return ERROR_INVALID_PARAMETER;
  // Held from loading to saving. The whole file is rewritten, so two writers without it could each
  // save a copy that lacks the other's change.
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return ERROR_WRITE_FAULT;
  auto loc = Locate(h);
  if (!loc) return ERROR_INVALID_HANDLE;
  DataStore store;
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  PutValue(store, key_text, value_text, type,
           size ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
  return SaveData(loc->dir, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

DWORD DeleteDataCore(HANDLE printer, LPCWSTR key, LPCWSTR value) {
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  if (WriteDenied()) return ERROR_ACCESS_DENIED;
  if (key == nullptr || value == nullptr) return ERROR_INVALID_PARAMETER;
  auto key_text = BoundedText(key, kMaxNameChars);
  auto value_text = BoundedText(value, kMaxNameChars);
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return ERROR_WRITE_FAULT;
  auto loc = Locate(h);
  if (!loc) return ERROR_INVALID_HANDLE;
  // Unlike SetDataCore, a name that could not be stored is reported as not found, since no value
  // can carry it.
  if (!key_text || !value_text) return ERROR_FILE_NOT_FOUND;
  DataStore store;
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  // Only parsed lines are compared, so a line that could not be read is not deleted by accident.
  auto it = std::find_if(store.lines.begin(), store.lines.end(), [&](const DataLine& d) {
    return d.parsed && WStrIEqual(d.key, *key_text) && WStrIEqual(d.name, *value_text);
  });
  if (it == store.lines.end()) return ERROR_FILE_NOT_FOUND;
  store.lines.erase(it);
  return SaveData(loc->dir, store) ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

// Ends the handle's open document: the job record loses its spooling
// state and keeps its page count. The caller holds the lock.
DWORD FinishJob(PrinterHandle* h) {
  DWORD id = h->job_id;
  // Cleared before any file is touched, so the document counts as ended for the handle even when a
  // later step fails.
  h->job_id = 0;
  h->in_page = false;
  auto job = LoadJob(h->spool, id);
  if (!job) return ERROR_INVALID_HANDLE;  // removed with its printer
  // Opened only to sync: fsync covers the file's data, whichever descriptor wrote it. Without
  // O_CREAT a missing file is not made anew.
  int fd = open(JobFile(h->spool, id, ".spl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
  // Only the spooling bit goes; other status bits stay as they are in the record.
  job->status &= ~JOB_STATUS_SPOOLING;
  job->pages = h->pages;
  return WriteHostFileAtomic(JobFile(h->spool, id, ".job"), SerializeJob(*job)) ? ERROR_SUCCESS
                                                                                : ERROR_WRITE_FAULT;
}

}  // namespace

namespace test {

void SetPrinterGone(bool on) {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.gone = on;
}

// Affects the calls that set or delete printer data; reading goes on as before.
void SetPrinterDataWriteDenied(bool on) {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.write_denied = on;
}

void FailNextSpoolerCalls(size_t count, DWORD error) {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  // A "failure" with ERROR_SUCCESS would report success without doing
  // anything; it cancels instead.
  f.fail_count = error == ERROR_SUCCESS ? 0 : count;
  f.fail_error = error;
}

// Switches off everything the setters above can turn on.
void ResetSpoolerFaults() {
  Faults& f = F();
  std::lock_guard<std::mutex> lock(f.mu);
  f.gone = false;
  f.write_denied = false;
  f.fail_count = 0;
  f.fail_error = 0;
}

}  // namespace test
}  // namespace platform

// --- Administration ----------------------------------------------------------

BOOL AddPrinterDriverW(LPCWSTR server, DWORD level, LPBYTE info) {
  using namespace platform;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  // Only the local machine is served, so any server name is refused.
  if (server != nullptr && *server != 0) return Fail(ERROR_INVALID_NAME);
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DRIVER_INFO_3W in{};
  // DRIVER_INFO_2W is the beginning of DRIVER_INFO_3W, so both levels fit in one variable. For
  // level 2 the remaining fields keep the zeros from in{} and count as not given.
  std::memcpy(&in, info, level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
  if (in.cVersion != kDriverVersion) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsOurEnvironment(in.pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  auto folder = DriverFolder();
  if (!folder) return Fail(ERROR_PATH_NOT_FOUND);

  DriverRecord d;
  // Stored in the fixed spelling, since the caller may have passed null or other letter case.
  d.environment = std::u16string(kEnvironment);
  auto name = BoundedText(in.pName, kMaxNameChars);
  if (!name || name->empty()) return Fail(ERROR_INVALID_PARAMETER);
  for (char16_t c : *name)
    if (c < 0x20 || c == u',') return Fail(ERROR_INVALID_PARAMETER);
  d.name = *name;

  // Turns a given path into one in the driver folder. A missing text is accepted only for an
  // optional file, and out then stays empty. Only the path is recorded; no file is copied.
  auto file = [&](LPCWSTR given, bool required, std::u16string* out) {
    auto text = BoundedText(given, MAX_PATH);
    if (!text) return false;
    if (text->empty()) return !required;
    auto full = DriverFilePath(*folder, *text);
    if (!full) return false;
    *out = *full;
    return true;
  };
  if (!file(in.pDriverPath, true, &d.driver_path) || !file(in.pDataFile, true, &d.data_file) ||
      !file(in.pConfigFile, true, &d.config_file) || !file(in.pHelpFile, false, &d.help_file))
    return Fail(ERROR_INVALID_PARAMETER);
  if (in.pDependentFiles != nullptr) {
    // Bounded walk: the list must end within kMaxMultiSzChars characters.
    size_t total = 0;
    LPCWSTR q = in.pDependentFiles;
    while (*q != 0) {
      // Looks only at what is left of the limit. If no terminator is found there, total + len
      // reaches the limit and the list is refused.
      size_t len = WStrNLen(q, kMaxMultiSzChars - total);
      if (total + len >= kMaxMultiSzChars) return Fail(ERROR_INVALID_PARAMETER);
      std::u16string dep;
      if (!file(q, true, &dep)) return Fail(ERROR_INVALID_PARAMETER);
      d.dependent.push_back(dep);
      // The + 1 steps over the terminator: after "a.dll" total is 6 and q points at the next name,
      // or at the NUL that ends the list.
      total += len + 1;
      q += len + 1;
    }
  }
  auto monitor = BoundedText(in.pMonitorName, kMaxNameChars);
  auto datatype = BoundedText(in.pDefaultDataType, kMaxNameChars);
  if (!monitor || !datatype) return Fail(ERROR_INVALID_PARAMETER);
  d.monitor = *monitor;
  d.default_datatype = *datatype;

  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  SpoolLock lock(spool, true);
  if (!lock.ok() || !MakeDirs(spool + "/drivers")) return Fail(ERROR_WRITE_FAULT);
  // A driver of the same name is replaced, so adding it again updates its record.
  if (!WriteHostFileAtomic(DriverFile(spool, d.name), SerializeDriver(d)))
    return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, LPBYTE buffer,
                                DWORD cb, LPDWORD needed) {
  using namespace platform;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (server != nullptr && *server != 0) return Fail(ERROR_INVALID_NAME);
  if (!IsOurEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // The base folder, without the "\3" that DriverFolder adds for the files themselves.
  auto dir = NormalizeWinPath(MachineFact("DriverDirectory"));
  if (!dir) return Fail(ERROR_PATH_NOT_FOUND);
  // In bytes and with the terminator: a path of 10 characters needs 22.
  size_t bytes = (dir->size() + 1) * sizeof(WCHAR);
  *needed = static_cast<DWORD>(bytes);
  if (buffer == nullptr || cb < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, dir->c_str(), bytes);
  return TRUE;
}

HANDLE AddPrinterW(LPCWSTR server, DWORD level, LPBYTE info) {
  using namespace platform;
  // This call returns a HANDLE, so it needs a null pointer where the others use Fail.
  auto fail = [](DWORD e) -> HANDLE {
    SetLastError(e);
    return nullptr;
  };
  if (auto e = TakeInjectedFailure()) return fail(*e);
  if (server != nullptr && *server != 0) return fail(ERROR_INVALID_NAME);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
  PRINTER_INFO_2W in{};
  std::memcpy(&in, info, sizeof in);

  auto name = BoundedText(in.pPrinterName, kMaxPrinterNameChars);
  // Only local names are accepted; connections are made by AddPrinterConnectionW.
  if (!name || ClassifyPrinterName(*name) != NameKind::kLocal)
    return fail(ERROR_INVALID_PRINTER_NAME);
  PrinterRecord rec;
  rec.name = *name;
  if (!TakePrinterTexts(in, &rec)) return fail(ERROR_INVALID_PARAMETER);
  auto driver = BoundedText(in.pDriverName, kMaxNameChars);
  if (!driver || driver->empty()) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  rec.driver = *driver;
  if (in.pDevMode != nullptr && !CopyCallerDevmode(in.pDevMode, &rec.devmode))
    return fail(ERROR_INVALID_PARAMETER);
  // These defaults also apply when the caller passes an empty text, not only for null.
  if (rec.datatype.empty()) rec.datatype = u"RAW";
  if (rec.print_processor.empty()) rec.print_processor = u"winprint";
  // Whatever the caller asks for, the printer is marked local and not network, in line with its
  // kind of name.
  rec.attributes = (in.Attributes | PRINTER_ATTRIBUTE_LOCAL) & ~PRINTER_ATTRIBUTE_NETWORK;
  rec.priority = in.Priority == 0 ? 1 : in.Priority;
  rec.default_priority = in.DefaultPriority;
  rec.start_time = in.StartTime;
  rec.until_time = in.UntilTime;
  rec.status = 0;
  rec.id = NewId();

  std::string spool = SpoolDir();
  if (spool.empty()) return fail(ERROR_PATH_NOT_FOUND);
  SpoolLock lock(spool, true);
  if (!lock.ok() || !MakeDirs(PrintersDir(spool))) return fail(ERROR_WRITE_FAULT);
  // Checked under the lock that also covers the installation, so the driver record cannot be
  // changed in between. The printer takes over the spelling of the driver's own record.
  if (auto d = LoadDriver(spool, rec.driver); !d)
    return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  else
    rec.driver = d->name;
  std::string key = FolderKey(rec.name);
  // Any folder under the key (even a damaged one) keeps the name taken.
  if (PathExists(PrinterDir(spool, key))) return fail(ERROR_PRINTER_ALREADY_EXISTS);
  // The record, the devmode and the first data values are put in place together.
  if (!InstallPrinterFolder(spool, key, rec, InitialData(MachineFact("ComputerName"), rec.name)))
    return fail(ERROR_WRITE_FAULT);
  return NewHandle(spool, key, rec.id, PRINTER_ALL_ACCESS);
}

BOOL DeletePrinter(HANDLE printer) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  // Also brings h->key up to date if the printer was renamed, and the removal below relies on
  // that.
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  RemovePrinter(h->spool, h->key, h->id);
  // The files of an open document went with the printer, so ClosePrinter must not try to finish
  // it.
  h->job_id = 0;
  return TRUE;
}

BOOL AddPrinterConnectionW(LPCWSTR name) {
  using namespace platform;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  auto text = BoundedText(name, kMaxPrinterNameChars);
  if (!text || ClassifyPrinterName(*text) != NameKind::kConnection)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  // The split must succeed, because ClassifyPrinterName returns kConnection only for names that
  // split.
  ConnectionParts parts = *SplitConnectionName(*text);
  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  SpoolLock lock(spool, true);
  if (!lock.ok() || !MakeDirs(PrintersDir(spool))) return Fail(ERROR_WRITE_FAULT);
  // Adding an existing connection again succeeds and changes nothing.
  if (FindPrinter(spool, *text)) return TRUE;
  std::string key = FolderKey(*text);
  if (PathExists(PrinterDir(spool, key))) return Fail(ERROR_PRINTER_ALREADY_EXISTS);

  // The served printer: shared under that name, else named so.
  std::optional<PrinterRecord> served;
  // The served printer is looked up in this same spooler; the server part only goes into the
  // connection's name and data.
  std::vector<KeyedPrinter> all = AllPrinters(spool);
  for (const KeyedPrinter& p : all) {
    // Connections are skipped, so a connection cannot be made to another connection through a
    // share name.
    if (ClassifyPrinterName(p.rec.name) == NameKind::kLocal &&
        (p.rec.attributes & PRINTER_ATTRIBUTE_SHARED) && WStrIEqual(p.rec.share, parts.printer)) {
      served = p.rec;
      break;
    }
  }
  // No share matched, so the printer's own name is tried. Here the shared attribute is not
  // required.
  if (!served) served = FindPrinter(spool, parts.printer);
  if (!served || ClassifyPrinterName(served->name) != NameKind::kLocal)
    return Fail(ERROR_INVALID_PRINTER_NAME);

  // A copy taken at this moment. Later changes to the served printer do not reach the connection.
  PrinterRecord rec = *served;
  // An id of its own keeps the connection's jobs apart from those of the served printer.
  rec.id = NewId();
  rec.name = *text;
  rec.share = parts.printer;
  rec.attributes = (served->attributes | PRINTER_ATTRIBUTE_NETWORK) &
                   ~(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED);
  // The data names the served printer by its real name, which may differ from the share name used
  // in the connection.
  if (!InstallPrinterFolder(spool, key, rec, InitialData(parts.server, served->name)))
    return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL DeletePrinterConnectionW(LPCWSTR name) {
  using namespace platform;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  auto text = BoundedText(name, kMaxPrinterNameChars);
  if (!text || ClassifyPrinterName(*text) != NameKind::kConnection)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  SpoolLock lock(spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  std::string key;
  auto rec = FindPrinter(spool, *text, &key);
  if (!rec) return Fail(ERROR_INVALID_PRINTER_NAME);
  // Removes only the connection's own folder and jobs. The served printer has another id and key
  // and is not touched.
  RemovePrinter(spool, key, rec->id);
  return TRUE;
}

BOOL EnumPrintersW(DWORD flags, LPCWSTR name, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed,
                   LPDWORD returned) {
  using namespace platform;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (needed == nullptr || returned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (name != nullptr && *name != 0) return Fail(ERROR_INVALID_NAME);
  if (level != 1 && level != 2 && level != 4) return Fail(ERROR_INVALID_LEVEL);
  // PRINTER_ENUM_NAME is treated like PRINTER_ENUM_LOCAL, as only the local machine can be named.
  bool want_local = (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) != 0;
  bool want_connections = (flags & PRINTER_ENUM_CONNECTIONS) != 0;
  std::vector<PrinterView> views;
  std::string spool = SpoolDir();
  // Without a machine root there are no printers, and the call succeeds with an empty list.
  if (!spool.empty()) {
    SpoolLock lock(spool, false);
    if (!lock.ok()) return Fail(ERROR_CANTREAD);
    std::map<uint64_t, DWORD> jobs = JobCounts(spool);
    for (KeyedPrinter& p : AllPrinters(spool)) {
      bool connection = ClassifyPrinterName(p.rec.name) == NameKind::kConnection;
      // Each kind is tested against its own flag. With only PRINTER_ENUM_LOCAL set, connections
      // are skipped and local printers stay.
      if (connection ? !want_connections : !want_local) continue;
      DWORD count = jobs.count(p.rec.id) ? jobs[p.rec.id] : 0;
      views.push_back(PrinterView{std::move(p.rec), count});
    }
  }
  // The lock has been released by now; packing works on the copies in views.
  if (DWORD e = PackPrinters(views, level, buffer, cb, needed)) return Fail(e);
  *returned = static_cast<DWORD>(views.size());
  return TRUE;
}

// --- Printer handles ----------------------------------------------------------

BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  using namespace platform;
  // Cleared before anything can fail, so the caller does not keep an old handle value.
  if (printer != nullptr) *printer = nullptr;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (printer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (PrinterGone()) return Fail(ERROR_INVALID_PRINTER_NAME);
  auto text = BoundedText(name, kMaxPrinterNameChars);
  if (name == nullptr || !text || ClassifyPrinterName(*text) == NameKind::kInvalid)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  std::vector<uint8_t> devmode;
  std::u16string datatype;
  // Used unless the defaults ask for a particular access.
  DWORD access = PRINTER_ACCESS_USE;
  if (defaults != nullptr) {
    if (defaults->pDevMode != nullptr && !CopyCallerDevmode(defaults->pDevMode, &devmode))
      return Fail(ERROR_INVALID_PARAMETER);
    // A null datatype gives an empty text, and StartDocPrinterW then falls back to the printer's
    // own.
    auto dt = BoundedText(defaults->pDatatype, kMaxNameChars);
    if (!dt) return Fail(ERROR_INVALID_PARAMETER);
    datatype = *dt;
    if (defaults->DesiredAccess != 0) access = defaults->DesiredAccess;
  }
  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  SpoolLock lock(spool, false);
  if (!lock.ok()) return Fail(ERROR_CANTREAD);
  std::string key;
  auto rec = FindPrinter(spool, *text, &key);
  if (!rec) return Fail(ERROR_INVALID_PRINTER_NAME);
  HANDLE h = NewHandle(spool, key, rec->id, access);
  // NewHandle sets only what every handle has, so the object is fetched again to add the defaults.
  auto* ph = LookupHandleAs<PrinterHandle>(h);
  ph->devmode = std::move(devmode);
  ph->datatype = std::move(datatype);
  *printer = h;
  return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
  using namespace platform;
  // Does not go through EnterHandle, so neither an injected failure nor the printer-gone switch
  // keeps a handle from being closed.
  auto* h = LookupHandleAs<PrinterHandle>(printer);
  if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
  // A document left open is finished as EndDocPrinter would do it. The inner scope releases the
  // lock before the handle is closed.
  if (h->job_id != 0) {
    SpoolLock lock(h->spool, true);
    FinishJob(h);
  }
  return CloseHandle(printer);
}

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2 && level != 4) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(ERROR_CANTREAD);
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  // Counted under the same lock as the record, so both describe the same moment.
  DWORD jobs = static_cast<DWORD>(JobsOfPrinter(h->spool, h->id).size());
  std::vector<PrinterView> one{PrinterView{std::move(loc->rec), jobs}};
  if (DWORD e = PackPrinters(one, level, buffer, cb, needed)) return Fail(e);
  return TRUE;
}

BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (level != 2 && level != 7) return Fail(ERROR_INVALID_LEVEL);
  if (command != 0 || info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // Level 7 changes nothing; it only checks that the handle's printer still exists.
  if (level == 7) {
    SpoolLock lock(h->spool, false);
    if (!lock.ok()) return Fail(ERROR_CANTREAD);
    return Locate(h) ? TRUE : Fail(ERROR_INVALID_HANDLE);
  }
  PRINTER_INFO_2W in{};
  std::memcpy(&in, info, sizeof in);

  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  // Kept whole, so the earlier record can be written back if a later step fails.
  const PrinterRecord old = loc->rec;
  PrinterRecord rec = old;
  NameKind kind = ClassifyPrinterName(old.name);

  if (in.pPrinterName != nullptr) {
    auto name = BoundedText(in.pPrinterName, kMaxPrinterNameChars);
    // The new name must be of the same kind, so a local printer cannot become a connection or the
    // reverse. For a connection only the letter case may change.
    if (!name || ClassifyPrinterName(*name) != kind) return Fail(ERROR_INVALID_PRINTER_NAME);
    // A connection is named by its server; it cannot be renamed here.
    if (kind == NameKind::kConnection && !WStrIEqual(*name, old.name))
      return Fail(ERROR_INVALID_PRINTER_NAME);
    rec.name = *name;
  }
  if (!TakePrinterTexts(in, &rec)) return Fail(ERROR_INVALID_PARAMETER);
  if (in.pDriverName != nullptr) {
    auto driver = BoundedText(in.pDriverName, kMaxNameChars);
    if (!driver || driver->empty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    auto d = LoadDriver(h->spool, *driver);
    if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    // Takes the spelling of the driver's record, not the caller's.
    rec.driver = d->name;
  }
  bool new_devmode = in.pDevMode != nullptr;
  if (new_devmode && !CopyCallerDevmode(in.pDevMode, &rec.devmode))
    return Fail(ERROR_INVALID_PARAMETER);
  // These two bits tell what kind of printer it is. They are kept from the old record, while the
  // other attributes come from the caller.
  constexpr DWORD kKindBits = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK;
  rec.attributes = (in.Attributes & ~kKindBits) | (old.attributes & kKindBits);
  // The numbers have no "not given" value, so unlike null texts they replace the old ones.
  rec.priority = in.Priority == 0 ? 1 : in.Priority;
  rec.default_priority = in.DefaultPriority;
  rec.start_time = in.StartTime;
  rec.until_time = in.UntilTime;
  rec.status = in.Status;

  std::string new_key = FolderKey(rec.name);
  // A change of letter case only gives the same key. The new name is then written, but the folder
  // stays.
  bool move = new_key != h->key;
  if (move && PathExists(PrinterDir(h->spool, new_key))) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
  // Written into the old folder first and moved below, so the folder carries its new name inside
  // before it appears under the new key.
  if (!WriteHostFileAtomic(loc->dir + "/printer.ini", SerializePrinter(rec)))
    return Fail(ERROR_WRITE_FAULT);
  if (new_devmode && !SaveDevmodeFile(loc->dir + "/devmode.bin", rec.devmode)) {
    // Puts the old record back, so that a call reported as failed does not leave the new settings
    // behind.
    WriteHostFileAtomic(loc->dir + "/printer.ini", SerializePrinter(old));
    return Fail(ERROR_WRITE_FAULT);
  }
  if (kind == NameKind::kLocal && rec.name != old.name) {
    // The directory name follows the printer; a damaged data file is left
    // alone rather than rewritten.
    DataStore store;
    if (LoadData(loc->dir, &store) == ReadStatus::kOk) {
      PutValue(store, kDsSpoolerKey, u"printerName", REG_SZ, TextBytes(rec.name));
      SaveData(loc->dir, store);
    }
  }
  if (move) {
    // The record already has the new name while the folder still has the old key, and FindPrinter
    // would find it under neither. So the old record is restored.
    if (rename(loc->dir.c_str(), PrinterDir(h->spool, new_key).c_str()) != 0) {
      WriteHostFileAtomic(loc->dir + "/printer.ini", SerializePrinter(old));
      return Fail(ERROR_WRITE_FAULT);
    }
    SyncFolder(PrintersDir(h->spool));
    // This handle follows at once; others find the folder by id in Locate.
    h->key = new_key;
  }
  return TRUE;
}

BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD cb,
                       LPDWORD needed) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsOurEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level < 1 || level > 3) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(ERROR_CANTREAD);
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  // Read by name each time, so a driver added again shows its new files.
  auto driver = LoadDriver(h->spool, loc->rec.driver);
  if (!driver) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (DWORD e = PackDriver(*driver, level, buffer, cb, needed)) return Fail(e);
  return TRUE;
}

// --- Printer data ------------------------------------------------------------

DWORD GetPrinterDataW(HANDLE printer, LPCWSTR value, LPDWORD type, LPBYTE data, DWORD size,
                      LPDWORD needed) {
  // The calls without a key work on the same key that EnumPrinterDataW lists.
  return platform::GetDataCore(printer, u"PrinterDriverData", value, type, data, size, needed);
}

DWORD GetPrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value, LPDWORD type, LPBYTE data,
                        DWORD size, LPDWORD needed) {
  return platform::GetDataCore(printer, key, value, type, data, size, needed);
}

DWORD SetPrinterDataW(HANDLE printer, LPCWSTR value, DWORD type, const BYTE* data, DWORD size) {
  return platform::SetDataCore(printer, u"PrinterDriverData", value, type, data, size);
}

DWORD SetPrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data,
                        DWORD size) {
  return platform::SetDataCore(printer, key, value, type, data, size);
}

DWORD DeletePrinterDataW(HANDLE printer, LPCWSTR value) {
  return platform::DeleteDataCore(printer, u"PrinterDriverData", value);
}

DWORD DeletePrinterDataExW(HANDLE printer, LPCWSTR key, LPCWSTR value) {
  return platform::DeleteDataCore(printer, key, value);
}

DWORD EnumPrinterDataW(HANDLE printer, DWORD index, LPWSTR value, DWORD value_cb,
                       LPDWORD value_needed, LPDWORD type, LPBYTE data, DWORD data_cb,
                       LPDWORD data_needed) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return e;
  if (value_needed == nullptr || data_needed == nullptr) return ERROR_INVALID_PARAMETER;
  // A missing buffer counts as size 0, whatever size was passed with it.
  if (value == nullptr) value_cb = 0;
  if (data == nullptr) data_cb = 0;
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return ERROR_CANTREAD;
  auto loc = Locate(h);
  if (!loc) return ERROR_INVALID_HANDLE;
  DataStore store;
  if (LoadData(loc->dir, &store) != ReadStatus::kOk) return ERROR_INVALID_DATA;
  std::vector<const DataLine*> values;
  // The pointers lead into store, which must stay unchanged while values is used.
  for (const DataLine& d : store.lines)
    if (d.parsed && WStrIEqual(d.key, kDriverDataKey)) values.push_back(&d);
  // With both sizes 0 the index is ignored and the largest sizes are returned, so one pair of
  // buffers fits each value. Names "a" and "abc" need 4 and 8 bytes and give 8; the largest data
  // may belong to another value.
  if (value_cb == 0 && data_cb == 0) {
    if (values.empty()) return ERROR_NO_MORE_ITEMS;
    size_t name_max = 0, data_max = 0;
    for (const DataLine* d : values) {
      name_max = std::max(name_max, (d->name.size() + 1) * sizeof(WCHAR));
      data_max = std::max(data_max, d->bytes.size());
    }
    *value_needed = static_cast<DWORD>(name_max);
    *data_needed = static_cast<DWORD>(data_max);
    return ERROR_SUCCESS;
  }
  // The index counts only values of this key, in file order. If a value is deleted between two
  // calls, the later ones move up by one.
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const DataLine& d = *values[index];
  size_t name_bytes = (d.name.size() + 1) * sizeof(WCHAR);
  *value_needed = static_cast<DWORD>(name_bytes);
  *data_needed = static_cast<DWORD>(d.bytes.size());
  if (type) *type = d.type;
  // Both needed sizes are set before this, and nothing is copied unless name and data both fit.
  if (value_cb < name_bytes || data_cb < d.bytes.size()) return ERROR_MORE_DATA;
  std::memcpy(value, d.name.c_str(), name_bytes);
  if (!d.bytes.empty()) std::memcpy(data, d.bytes.data(), d.bytes.size());
  return ERROR_SUCCESS;
}

// --- Forms -------------------------------------------------------------------

BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed,
                LPDWORD returned) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr || returned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(ERROR_CANTREAD);
  // Forms belong to the spooler and not to one printer, but the handle's printer must still exist.
  if (!Locate(h)) return Fail(ERROR_INVALID_HANDLE);
  std::vector<Form> forms = AllForms(h->spool);
  if (DWORD e = PackAll<FORM_INFO_1W>(forms, FillForm1, buffer, cb, needed)) return Fail(e);
  *returned = static_cast<DWORD>(forms.size());
  return TRUE;
}

BOOL GetFormW(HANDLE printer, LPCWSTR form, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr || form == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  auto name = BoundedText(form, kMaxFormNameChars);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(ERROR_CANTREAD);
  if (!Locate(h)) return Fail(ERROR_INVALID_HANDLE);
  // A name that is too long cannot match a form. This is reported only after the handle has been
  // checked.
  if (!name) return Fail(ERROR_INVALID_FORM_NAME);
  // The first match wins, so a built-in form comes before a line of the same name in forms.txt.
  for (const Form& f : AllForms(h->spool)) {
    if (!WStrIEqual(f.name, *name)) continue;
    std::vector<Form> one{f};
    if (DWORD e = PackAll<FORM_INFO_1W>(one, FillForm1, buffer, cb, needed)) return Fail(e);
    return TRUE;
  }
  return Fail(ERROR_INVALID_FORM_NAME);
}

BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE info) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  FORM_INFO_1W in{};
  std::memcpy(&in, info, sizeof in);
  auto name = BoundedText(in.pName, kMaxFormNameChars);
  if (in.pName == nullptr || !name || name->empty()) return Fail(ERROR_INVALID_FORM_NAME);
  // Control characters are refused for new forms.
  for (char16_t c : *name)
    if (c < 0x20) return Fail(ERROR_INVALID_FORM_NAME);
  Form f;
  f.name = *name;
  f.cx = in.Size.cx;
  f.cy = in.Size.cy;
  f.area = in.ImageableArea;
  // The same test that AllForms applies on reading, so a form accepted here is also listed later.
  if (!FormSizeValid(f)) return Fail(ERROR_INVALID_FORM_SIZE);

  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  if (!Locate(h)) return Fail(ERROR_INVALID_HANDLE);
  std::string file;
  // One pass does two jobs: it looks for a form of the same name, built-in or added, and fetches
  // the raw text of the file.
  for (const Form& existing : AllForms(h->spool, &file))
    if (WStrIEqual(existing.name, f.name)) return Fail(ERROR_FILE_EXISTS);
  // Without this a new line would be joined to an unfinished last one, and both would be damaged.
  if (!file.empty() && file.back() != '\n') file += '\n';
  if (file.empty()) file = "# name\tcx\tcy\tleft\ttop\tright\tbottom\n";
  file += Escape(f.name);
  // The order is the one ParseFormLine expects. A full-sheet card gives "Card", 90000, 50000, 0,
  // 0, 90000, 50000, with tabs between them.
  for (LONG v : {f.cx, f.cy, f.area.left, f.area.top, f.area.right, f.area.bottom})
    file += "\t" + std::to_string(v);
  file += '\n';
  if (!WriteHostFileAtomic(h->spool + "/forms.txt", file)) return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

// --- Jobs ----------------------------------------------------------------------

DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE doc_info) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (doc_info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  // A handle has room for one document; the open one must be ended first.
  if (h->job_id != 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  DOC_INFO_1W in{};
  std::memcpy(&in, doc_info, sizeof in);
  auto document = BoundedText(in.pDocName, kMaxTextChars);
  auto datatype = BoundedText(in.pDatatype, kMaxNameChars);
  if (!document || !datatype) return Fail(ERROR_INVALID_PARAMETER);

  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  JobRecord job;
  job.printer_id = h->id;
  job.document = *document;
  job.user = MachineFact("UserName");
  job.machine = u"\\\\" + MachineFact("ComputerName");
  // The first non-empty choice wins: the document's, the handle's default, the printer's, then
  // RAW.
  job.datatype = !datatype->empty()           ? *datatype
                 : !h->datatype.empty()       ? h->datatype
                 : !loc->rec.datatype.empty() ? loc->rec.datatype
                                              : u"RAW";
  job.status = JOB_STATUS_SPOOLING;
  // Comes from the printer's default priority, not its own priority, and 0 becomes 1.
  job.priority = loc->rec.default_priority == 0 ? 1 : loc->rec.default_priority;
  job.submitted_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  auto id = TakeJobId(h->spool);
  if (!id) return Fail(ERROR_WRITE_FAULT);
  job.id = *id;
  // The devmode given when the handle was opened takes precedence over the printer's.
  const std::vector<uint8_t>& dm = h->devmode.empty() ? loc->rec.devmode : h->devmode;
  // Creates the empty data file that WritePrinter later appends to; that call does not create it.
  int fd = open(JobFile(h->spool, job.id, ".spl").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                0644);
  bool ok = fd >= 0;
  if (fd >= 0) close(fd);
  // The record is written last. JobIds looks for ".job" files only, so the job becomes visible
  // once its other files are there.
  ok = ok && (dm.empty() || SaveDevmodeFile(JobFile(h->spool, job.id, ".devmode"), dm)) &&
       WriteHostFileAtomic(JobFile(h->spool, job.id, ".job"), SerializeJob(job));
  if (!ok) {
    // Removes whatever part was written. The number is not reused at once, because the counter has
    // already moved on.
    RemoveJobFiles(h->spool, job.id);
    return Fail(ERROR_WRITE_FAULT);
  }
  // Set only now that all files exist, so a failed start leaves the handle without a document.
  h->job_id = job.id;
  h->in_page = false;
  h->pages = 0;
  return job.id;
}

BOOL StartPagePrinter(HANDLE printer) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  // Noted in the handle only; no file changes until the page ends.
  h->in_page = true;
  return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  // Ending a page that was not started succeeds and is not counted.
  if (!h->in_page) return TRUE;
  h->in_page = false;
  ++h->pages;
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  auto job = LoadJob(h->spool, h->job_id);
  if (!job) return Fail(ERROR_INVALID_HANDLE);
  // The handle's count replaces the stored one, so a page whose write failed earlier is made up
  // for by the next.
  job->pages = h->pages;
  if (!WriteHostFileAtomic(JobFile(h->spool, job->id, ".job"), SerializeJob(*job)))
    return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written) {
  using namespace platform;
  // Cleared before any check, so a failed call reports nothing written.
  if (written != nullptr) *written = 0;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (written == nullptr || (data == nullptr && size != 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  // Appended, not replaced: the spool file is a stream. No O_CREAT, so a
  // job removed with its printer is not brought back.
  int fd = open(JobFile(h->spool, h->job_id, ".spl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  // ENOENT means the job's file is gone, most likely with its printer, so the handle is reported
  // as no longer good. No SpoolLock is taken in this call.
  if (fd < 0) return Fail(errno == ENOENT ? ERROR_INVALID_HANDLE : ERROR_WRITE_FAULT);
  bool ok = WriteAll(fd, static_cast<const char*>(data), size);
  close(fd);
  if (!ok) return Fail(ERROR_WRITE_FAULT);
  *written = size;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(ERROR_WRITE_FAULT);
  // FinishJob releases the document from the handle even if it returns an error, so a second
  // EndDocPrinter gets ERROR_SPL_NO_STARTDOC.
  if (DWORD e = FinishJob(h)) return Fail(e);
  return TRUE;
}

BOOL GetJobW(HANDLE printer, DWORD job_id, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  using namespace platform;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(ERROR_CANTREAD);
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  // Restricted to this printer's jobs, so the id of another printer's job is refused as an invalid
  // parameter.
  std::vector<JobRecord> jobs = JobsOfPrinter(h->spool, h->id);
  auto it =
      std::find_if(jobs.begin(), jobs.end(), [&](const JobRecord& j) { return j.id == job_id; });
  if (it == jobs.end()) return Fail(ERROR_INVALID_PARAMETER);
  JobView v;
  v.job = *it;
  // Jobs come in ascending id order, and the position counts from 1: the first one found has
  // distance 0 and position 1.
  v.position = static_cast<DWORD>(it - jobs.begin() + 1);
  v.printer_name = loc->rec.name;
  v.driver = loc->rec.driver;
  v.print_processor = loc->rec.print_processor;
  // The job's own copy from the time it was started, so a later change to the printer's devmode
  // does not show here.
  v.devmode = LoadDevmodeFile(JobFile(h->spool, job_id, ".devmode"));
  struct stat st;
  // If the data file cannot be examined, the size stays 0. A larger file is reported as UINT32_MAX
  // instead of wrapping.
  if (stat(JobFile(h->spool, job_id, ".spl").c_str(), &st) == 0)
    v.size = static_cast<DWORD>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
  std::vector<JobView> one{std::move(v)};
  DWORD e = level == 1 ? PackAll<JOB_INFO_1W>(one, FillJob1, buffer, cb, needed)
                       : PackAll<JOB_INFO_2W>(one, FillJob2, buffer, cb, needed);
  if (e) return Fail(e);
  return TRUE;
}
