/*
 * Reads and edits INI files on the host file system for the private-profile calls. Nothing is
 * cached between calls: under one process-wide lock the file name is mapped to a host path, the
 * bytes are parsed into UTF-16 lines, and those lines are classified on demand as headers, keys,
 * comments or blanks. Writers pass an edit to Modify, which changes the line list, turns it back
 * into bytes in the encoding it came in and replaces the file by a rename, so comments and layout
 * outside the edit survive. The 8-bit calls widen their arguments and go through the UTF-16 ones.
 */
#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/last_error.h"
#include "platform/machine.h"
#include "platform/wstr.h"

namespace {

// The one lock for all profile files. It is not recursive, so code that holds it must not call a
// public profile function that takes it again.
std::mutex& IniMutex() {
  static std::mutex* mu = new std::mutex();  // never destroyed: used from detach paths
  return *mu;
}

// ---- Code page 1252 ----------------------------------------------------------
// Bytes 0x80-0x9F; the five bytes the code page leaves undefined map to the
// control characters of the same value so that they survive a round trip.
constexpr char16_t k1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F a byte and its character have the same value: 0xE9 becomes U+00E9, while 0x80
// goes through the table and becomes U+20AC.
std::u16string AnsiToWide(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    out.push_back(b >= 0x80 && b < 0xA0 ? k1252High[b - 0x80] : static_cast<char16_t>(b));
  }
  return out;
}

// One byte per UTF-16 unit (a unit the code page lacks, surrogates included,
// becomes '?'), so lengths carry over between the two forms.
std::string WideToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    char b = '?';
    // Searches the table backwards, from character to byte: U+20AC sits at index 0 and gives 0x80,
    // U+0178 at index 31 gives 0x9F.
    for (int i = 0; i < 32; ++i) {
      if (k1252High[i] == c) {
        b = static_cast<char>(0x80 + i);
        break;
      }
    }
    out.push_back(b);
  }
  return out;
}

// ---- Host files ----------------------------------------------------------------

DWORD ErrnoToError(int e) {
  // For the write path, where the file itself need not exist: ENOENT there points at a missing
  // directory, hence the path error. ReadHostFile sorts out a missing file before it comes here.
  switch (e) {
    case ENOENT:
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    default:
      return ERROR_WRITE_FAULT;
  }
}

// Missing and failed are kept apart because a missing file may be created by a write, while an
// unreadable one must stop the write, or its contents would be replaced by an almost empty file.
enum class ReadResult { kOk, kMissing, kFailed };

// Sets *error on every result but kOk. After kFailed, *bytes may hold part of the file and is not
// to be used.
ReadResult ReadHostFile(const std::string& path, std::string* bytes, DWORD* error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      *error = ERROR_FILE_NOT_FOUND;
      return ReadResult::kMissing;
    }
    *error = ErrnoToError(errno);
    return ReadResult::kFailed;
  }
  struct stat st;
  // Opening a directory for reading succeeds on POSIX, so anything that is not a regular file has
  // to be turned away here.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    *error = ERROR_ACCESS_DENIED;
    return ReadResult::kFailed;
  }
  // Refuses an oversized file before reading any of it. The size is only a snapshot, so the loop
  // below checks the limit again.
  if (static_cast<uint64_t>(st.st_size) > platform::kMaxIniFileBytes) {
    close(fd);
    *error = ERROR_INVALID_DATA;
    return ReadResult::kFailed;
  }
  bytes->clear();
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      *error = ERROR_READ_FAULT;
      return ReadResult::kFailed;
    }
    if (n == 0) break;
    bytes->append(chunk, static_cast<size_t>(n));
    if (bytes->size() > platform::kMaxIniFileBytes) {  // grew while we read
      close(fd);
      *error = ERROR_INVALID_DATA;
      return ReadResult::kFailed;
    }
  }
  close(fd);
  return ReadResult::kOk;
}

// Creates each directory along the path, outermost first: "/a/b" makes "/a" and then "/a/b".
// Starting at 1 skips the leading slash. Results are ignored because existing directories are the
// normal case; a real failure shows when the temporary file is opened.
void MakeDirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
  }
}

// Writes bytes to a temporary file beside path, flushes it to disk and
// renames it over path. On failure nothing is left behind and path is as it
// was.
bool WriteHostFileAtomic(const std::string& path, const std::string& bytes, DWORD* error) {
  // Together with the process id this keeps temporary names apart between threads and processes;
  // O_EXCL below makes a leftover file of the same name an error instead of overwriting it.
  static std::atomic<unsigned> counter{0};
  size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary file must be in the target's own directory, since rename cannot cross file
  // systems. "/w/win.ini" gives a name such as "/w/.win.ini.tmp-120-0".
  std::string tmp = dir + "/." + base + ".tmp-" + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
  mode_t mode = 0644;
  struct stat st;
  // The rename puts a new file in the old one's place, so the old permission bits are asked for
  // again; the umask still applies to them.
  if (stat(path.c_str(), &st) == 0) mode = st.st_mode & 07777;
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    *error = ErrnoToError(errno);
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the data, and the loop goes on from there. A return of 0
    // counts as failure, as retrying it could loop forever.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on an incomplete file.
  if (ok && fsync(fd) != 0) ok = false;
  // Runs even after a failed write so the descriptor is released, and its result counts because
  // close can report a delayed write error.
  if (close(fd) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    *error = ERROR_WRITE_FAULT;
    return false;
  }
  if (rename(tmp.c_str(), path.c_str()) != 0) {
    *error = ErrnoToError(errno);
    unlink(tmp.c_str());
    return false;
  }
  int dfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    fsync(dfd);  // best effort: the rename itself is what readers rely on
    close(dfd);
  }
  return true;
}

// in_windows_dir marks a bare file name that was placed in the Windows directory; only for those
// does Modify create missing directories.
struct IniPath {
  std::string host;
  bool in_windows_dir = false;
};

// The host path of a profile file name; nullopt (last error set) when the
// name cannot be mapped.
std::optional<IniPath> ResolveIniPath(LPCWSTR file) {
  // A null name means win.ini, whereas an empty one is an error.
  std::u16string name = file != nullptr ? std::u16string(file) : u"win.ini";
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  IniPath out;
  // A name with no separator and no drive colon goes to the Windows directory; any other is passed
  // to MapPath as given.
  if (name.find_first_of(u"\\/:") == std::u16string::npos) {
    name = platform::MachineFact("WindowsDirectory") + u"\\" + name;
    out.in_windows_dir = true;
  }
  auto host = platform::MapPath(std::u16string_view(name));
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  out.host = *host;
  return out;
}

// ---- The file as lines ---------------------------------------------------------

enum class Encoding { kAnsi, kAnsiUtf8Bom, kUtf16Le };
// The line end is stored per line so that a file with mixed ends is written back as it was. kNone
// belongs to a last line without a terminator.
enum class Eol { kNone, kLf, kCrLf };

struct Line {
  std::u16string text;  // without the line end
  Eol eol = Eol::kCrLf;
};

// The encoding is remembered from parsing so that SerializeIni can write the same form, byte order
// mark included. A file that does not exist yet starts as kAnsi.
struct IniFile {
  Encoding encoding = Encoding::kAnsi;
  std::vector<Line> lines;
};

// Picks the encoding from the byte order mark and splits the text at '\n'. "a\r\nb" gives "a" with
// kCrLf and "b" with kNone; empty input gives no lines, and a final line end does not add an empty
// line.
IniFile ParseIniBytes(std::string_view bytes) {
  IniFile f;
  std::u16string text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    f.encoding = Encoding::kUtf16Le;
    text.reserve(bytes.size() / 2 + 1);
    // An odd last byte is kept as a unit of its own rather than dropped.
    for (size_t i = 2; i < bytes.size(); i += 2) {
      unsigned lo = static_cast<unsigned char>(bytes[i]);
      unsigned hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
      text.push_back(static_cast<char16_t>(lo | (hi << 8)));
    }
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    f.encoding = Encoding::kAnsiUtf8Bom;
    text = AnsiToWide(bytes.substr(3));
  } else {
    text = AnsiToWide(bytes);
  }
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find(u'\n', start);
    Line line;
    if (nl == std::u16string::npos) {
      line.text = text.substr(start);
      line.eol = Eol::kNone;
      start = text.size();
    } else {
      line.text = text.substr(start, nl - start);
      line.eol = Eol::kLf;
      // Only the one '\r' directly before the '\n' belongs to the line end; any other stays in the
      // text, where Classify stops at it.
      if (!line.text.empty() && line.text.back() == u'\r') {
        line.text.pop_back();
        line.eol = Eol::kCrLf;
      }
      start = nl + 1;
    }
    f.lines.push_back(std::move(line));
  }
  return f;
}

// The reverse of ParseIniBytes. In the two 8-bit encodings a character outside the code page is
// written as '?', also when it came from a new value.
std::string SerializeIni(const IniFile& f) {
  std::u16string text;
  for (const Line& line : f.lines) {
    text += line.text;
    if (line.eol == Eol::kCrLf) text += u"\r\n";
    if (line.eol == Eol::kLf) text += u"\n";
  }
  std::string out;
  switch (f.encoding) {
    case Encoding::kUtf16Le:
      out.reserve(2 + text.size() * 2);
      out += "\xFF\xFE";
      for (char16_t c : text) {
        out.push_back(static_cast<char>(c & 0xFF));
        out.push_back(static_cast<char>(c >> 8));
      }
      break;
    case Encoding::kAnsiUtf8Bom:
      out = "\xEF\xBB\xBF" + WideToAnsi(text);
      break;
    case Encoding::kAnsi:
      out = WideToAnsi(text);
      break;
  }
  return out;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string_view Trim(std::u16string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

enum class Kind { kBlank, kComment, kSection, kKey, kOther };

// name and value are views into the classified text, so they are valid only until that line is
// changed or removed.
struct LineInfo {
  Kind kind = Kind::kOther;
  bool named = false;         // a section header with its "]"
  std::u16string_view name;   // section or key name, trimmed
  std::u16string_view value;  // key value, trimmed, quotes kept
};

// Tells what a line is after leading blanks are skipped. " Name = a=b " is a key "Name" with value
// "a=b", since the first '=' splits. The order of tests matters: ";a=b" is a comment and "[x=y]" a
// header, not keys.
LineInfo Classify(std::u16string_view text) {
  // The explicit length 2 is needed to search for the NUL as well as the '\r'. Whatever follows
  // either one is ignored.
  size_t cut = text.find_first_of(std::u16string_view(u"\r\0", 2));
  if (cut != std::u16string_view::npos) text = text.substr(0, cut);
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  LineInfo info;
  if (Trim(text).empty()) {
    info.kind = Kind::kBlank;
  } else if (text.front() == u';') {
    info.kind = Kind::kComment;
  } else if (text.front() == u'[') {
    info.kind = Kind::kSection;
    // A header without "]" has no name: it still ends the section before it but is never matched
    // or listed. Text after the "]" is ignored, so "[ab] x" is named "ab".
    size_t close = text.find(u']');
    if (close != std::u16string_view::npos) {
      info.named = true;
      info.name = Trim(text.substr(1, close - 1));
    }
  } else if (size_t eq = text.find(u'='); eq != std::u16string_view::npos) {
    info.name = Trim(text.substr(0, eq));
    info.value = Trim(text.substr(eq + 1));
    info.kind = info.name.empty() ? Kind::kOther : Kind::kKey;
  }
  return info;
}

// Strips one surrounding pair of double quotes. The size test keeps a value that is a lone quote
// mark from being treated as a pair.
std::u16string_view Unquote(std::u16string_view v) {
  if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') return v.substr(1, v.size() - 2);
  return v;
}

// A section: its header line and the end of its body (the next header or the
// end of the file).
struct Span {
  size_t header;
  size_t end;
};

// Returns the matching sections in file order, or every named one when name is nullopt. For the
// lines [a], x=1, [b], y=2 the latter gives {0,2} and {2,4}: end is one past the body.
std::vector<Span> SectionsNamed(const IniFile& f, std::optional<std::u16string_view> name,
                                bool first_only) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  std::vector<Span> out;
  size_t open = kNone;
  // One step past the last line closes a section that runs to the end.
  for (size_t i = 0; i <= f.lines.size(); ++i) {
    LineInfo info;
    if (i < f.lines.size()) {
      info = Classify(f.lines[i].text);
      if (info.kind != Kind::kSection) continue;
    }
    if (open != kNone) {
      out.push_back(Span{open, i});
      open = kNone;
      if (first_only) break;
    }
    // The header that closed one section may itself open the next match. On the extra step past
    // the end info is still the default, so nothing opens.
    if (info.kind == Kind::kSection && info.named && (!name || WStrIEqual(info.name, *name)))
      open = i;
  }
  return out;
}

// When a section name occurs more than once only the first counts here; keys in later ones are not
// seen through it.
std::optional<Span> FirstSection(const IniFile& f, std::u16string_view name) {
  auto spans = SectionsNamed(f, Trim(name), true);
  if (spans.empty()) return std::nullopt;
  return spans.front();
}

// Index of the first line of the span's body that is the key, if any.
std::optional<size_t> FindKey(const IniFile& f, const Span& s, std::u16string_view key) {
  // The first of several equal keys wins, both for reading and for replacing a value.
  key = Trim(key);
  for (size_t i = s.header + 1; i < s.end; ++i) {
    LineInfo info = Classify(f.lines[i].text);
    if (info.kind == Kind::kKey && WStrIEqual(info.name, key)) return i;
  }
  return std::nullopt;
}

// Where new lines of a section go: after its last non-blank line, so blank
// lines that separate it from the next section stay behind it.
size_t AppendPoint(const IniFile& f, const Span& s) {
  // With the header at 0, a key at 1, a blank line at 2 and the next header at 3, this starts at 3
  // and returns 2. It stops at the line after the header, so an all-blank body gets new lines
  // directly below the header.
  size_t at = s.end;
  while (at > s.header + 1 && Classify(f.lines[at - 1].text).kind == Kind::kBlank) --at;
  return at;
}

void InsertLines(IniFile& f, size_t at, const std::vector<std::u16string>& texts) {
  // Without this a last line lacking a terminator would run together with the first new line.
  if (at == f.lines.size() && !f.lines.empty() && f.lines.back().eol == Eol::kNone)
    f.lines.back().eol = Eol::kCrLf;
  std::vector<Line> add;
  add.reserve(texts.size());
  for (const auto& t : texts) add.push_back({t, Eol::kCrLf});
  f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
}

// ---- Loading and saving under the lock -----------------------------------------

struct Loaded {
  IniPath path;
  IniFile file;
  // False when the file was missing; path is filled in all the same, so Modify knows where to
  // create it.
  bool exists = false;
};

// Reads the file; a missing file loads as empty. nullopt (last error set) when
// the name is bad or the file cannot be read.
std::optional<Loaded> Load(LPCWSTR file) {
  // Callers hold IniMutex.
  auto path = ResolveIniPath(file);
  if (!path) return std::nullopt;
  Loaded out;
  out.path = *path;
  std::string bytes;
  DWORD error = ERROR_SUCCESS;
  switch (ReadHostFile(path->host, &bytes, &error)) {
    case ReadResult::kOk:
      out.exists = true;
      out.file = ParseIniBytes(bytes);
      return out;
    case ReadResult::kMissing:
      return out;
    case ReadResult::kFailed:
      SetLastError(error);
      return std::nullopt;
  }
  return std::nullopt;
}

// Loads the file, lets edit change it (edit returns false to refuse, with the
// last error set; it sets *changed when there is something to write) and
// writes it back atomically.
BOOL Modify(LPCWSTR file, const std::function<bool(IniFile&, bool*)>& edit) {
  // Held across load, edit and write, so two threads changing different keys cannot lose each
  // other's update. It does not cover other processes. The edit runs with the lock held.
  std::lock_guard<std::mutex> lock(IniMutex());
  auto loaded = Load(file);
  if (!loaded) return FALSE;
  bool changed = false;
  if (!edit(loaded->file, &changed)) return FALSE;
  // An edit that changed nothing leaves the file untouched and does not create a missing one.
  if (!changed) return TRUE;
  // Only the Windows directory is created on demand. For a path the caller spelled out, a missing
  // directory fails the write with ERROR_PATH_NOT_FOUND.
  if (!loaded->exists && loaded->path.in_windows_dir) {
    size_t slash = loaded->path.host.rfind('/');
    if (slash != std::string::npos) MakeDirs(loaded->path.host.substr(0, slash));
  }
  DWORD error = ERROR_SUCCESS;
  if (!WriteHostFileAtomic(loaded->path.host, SerializeIni(loaded->file), &error)) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// ---- Copying results out -------------------------------------------------------

DWORD CopyText(LPWSTR buf, DWORD cch, std::u16string_view text) {
  // cch must be at least 1, or cch - 1 would wrap. "hello" into 4 characters stores "hel" and a
  // NUL, returns 3 and sets ERROR_MORE_DATA.
  size_t n = text.size();
  if (n > cch - 1) {
    n = cch - 1;
    SetLastError(ERROR_MORE_DATA);
  }
  text.copy(buf, n);
  buf[n] = 0;
  return static_cast<DWORD>(n);
}

// Names each ending in NUL, one more NUL at the end; a list that does not fit
// is cut and ends in two NULs, and cch-2 is returned.
DWORD CopyList(LPWSTR buf, DWORD cch, const std::vector<std::u16string_view>& items) {
  std::u16string all;
  for (auto item : items) {
    all += item;
    all.push_back(0);
  }
  // "a" and "bc" make 5 characters with their NULs, so a buffer of 6 holds the list and 5 is
  // returned. With 5, three characters are kept, two NULs follow and 3 is returned.
  if (all.size() + 1 <= cch) {
    all.copy(buf, all.size());
    buf[all.size()] = 0;
    // An empty list has no name to supply the first of the two closing NULs, so it is written here
    // when there is room.
    if (all.empty() && cch > 1) buf[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
  // One or two characters cannot hold any text before the double NUL, so the buffer is only
  // cleared; going on would also wrap cch - 2 for a size of 1.
  if (cch < 3) {
    for (DWORD i = 0; i < cch; ++i) buf[i] = 0;
    return 0;
  }
  all.copy(buf, cch - 2);
  buf[cch - 2] = 0;
  buf[cch - 1] = 0;
  return cch - 2;
}

bool HasLineBreak(std::u16string_view s) { return s.find_first_of(u"\r\n") != s.npos; }

bool Refuse() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

// A key, value or section text that would change the file's structure.
bool ValidSection(std::u16string_view s) { return !HasLineBreak(s) && s.find(u']') == s.npos; }

// Refuses keys that would not read back as themselves: "a=b" would come back as key "a", and a
// leading '[' or ';' would turn the line into a header or comment.
bool ValidKey(std::u16string_view k) {
  std::u16string_view t = Trim(k);
  return !t.empty() && !HasLineBreak(k) && k.find(u'=') == k.npos && t.front() != u'[' &&
         t.front() != u';';
}

// Null must stay distinct from an empty string, since the UTF-16 calls give null arguments
// meanings of their own.
std::optional<std::u16string> Widen(LPCSTR s) {
  if (s == nullptr) return std::nullopt;
  return AnsiToWide(s);
}

// The pointer is good only while the optional it came from lives unchanged, so callers keep that
// in a local.
LPCWSTR Ptr(const std::optional<std::u16string>& s) { return s ? s->c_str() : nullptr; }

// Copies what a UTF-16 call put into wide (n characters plus up to two NULs)
// into the 8-bit buffer; the code page is one byte per unit.
void NarrowInto(LPSTR buf, DWORD cch, const std::u16string& wide, DWORD n) {
  // For n = 3 and cch = 10 this copies 5 units, the text and two NULs; with cch = 4 it stops at 4.
  // n is widened before the addition so the sum cannot wrap.
  size_t count = std::min<size_t>(cch, static_cast<size_t>(n) + 2);
  std::string bytes = WideToAnsi(std::u16string_view(wide).substr(0, count));
  bytes.copy(buf, bytes.size());
}

}  // namespace

// ---- The profile functions -----------------------------------------------------

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buf, DWORD cch,
                               LPCWSTR file) {
  if (buf == nullptr || cch == 0) return 0;
  std::lock_guard<std::mutex> lock(IniMutex());
  auto loaded = Load(file);
  // A file that could not be read keeps its own error for the default.
  DWORD missing = loaded ? ERROR_FILE_NOT_FOUND : GetLastError();
  IniFile empty;
  const IniFile& f = loaded ? loaded->file : empty;
  // A null section lists the section names, with a repeated name listed as often as it occurs. The
  // views point into the loaded file, which lives until the return.
  if (section == nullptr) {
    std::vector<std::u16string_view> names;
    for (const Span& s : SectionsNamed(f, std::nullopt, false))
      names.push_back(Classify(f.lines[s.header].text).name);
    return CopyList(buf, cch, names);
  }
  auto span = FirstSection(f, section);
  if (key == nullptr) {
    std::vector<std::u16string_view> keys;
    if (span) {
      for (size_t i = span->header + 1; i < span->end; ++i) {
        LineInfo info = Classify(f.lines[i].text);
        if (info.kind == Kind::kKey) keys.push_back(info.name);
      }
    } else {
      SetLastError(missing);
    }
    return CopyList(buf, cch, keys);
  }
  // A key that is present with an empty value yields an empty string, not the default.
  if (span) {
    if (auto at = FindKey(f, *span, key))
      return CopyText(buf, cch, Unquote(Classify(f.lines[*at].text).value));
  }
  std::u16string_view d = def != nullptr ? std::u16string_view(def) : std::u16string_view();
  while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
  // Set before the copy, so that a default too long for the buffer ends with ERROR_MORE_DATA
  // instead.
  SetLastError(missing);
  return CopyText(buf, cch, d);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  if (section == nullptr || key == nullptr) return static_cast<UINT>(def);
  std::u16string value;
  {
    std::lock_guard<std::mutex> lock(IniMutex());
    auto loaded = Load(file);
    if (!loaded) return static_cast<UINT>(def);
    auto span = FirstSection(loaded->file, section);
    if (!span) return static_cast<UINT>(def);
    auto at = FindKey(loaded->file, *span, key);
    if (!at) return static_cast<UINT>(def);
    // Copied into a string because the view would dangle once loaded goes out of scope at the end
    // of this block.
    value = Unquote(Classify(loaded->file.lines[*at].text).value);
  }
  // Unlike the string call, an empty value counts as absent here. Text without a leading number
  // converts to 0, not the default, and "-1" comes back as 0xFFFFFFFF.
  if (value.empty()) return static_cast<UINT>(def);
  return static_cast<UINT>(_wtoi(value.c_str()));
}

// A null key deletes every section of that name, a null value deletes the key from the first such
// section, and otherwise the value is set, adding section or key as needed. Arguments are checked
// before the file is touched.
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;  // nothing cached
  if (section == nullptr) return Refuse();
  std::u16string_view sec(section);
  if (!ValidSection(sec) || (key != nullptr && !ValidKey(key)) ||
      (value != nullptr && HasLineBreak(value)))
    return Refuse();
  return Modify(file, [&](IniFile& f, bool* changed) {
    if (key == nullptr) {
      auto spans = SectionsNamed(f, Trim(sec), false);
      // Erases from the back so the remaining spans stay right: with {0,2} and {5,7}, removing the
      // first one first would move the second to {3,5}.
      for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(it->header),
                      f.lines.begin() + static_cast<std::ptrdiff_t>(it->end));
      }
      *changed = !spans.empty();
      return true;
    }
    auto span = FirstSection(f, sec);
    if (value == nullptr) {
      if (!span) return true;
      // Removes every occurrence of the key, not just the first. Going backwards, an erase shifts
      // only lines already looked at. If none matches, the call still succeeds and nothing is
      // written.
      for (size_t i = span->end; i > span->header + 1; --i) {
        LineInfo info = Classify(f.lines[i - 1].text);
        if (info.kind == Kind::kKey && WStrIEqual(info.name, Trim(key))) {
          f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(i - 1));
          *changed = true;
        }
      }
      return true;
    }
    *changed = true;
    if (!span) {
      InsertLines(
          f, f.lines.size(),
          {u"[" + std::u16string(sec) + u"]", std::u16string(key) + u"=" + std::u16string(value)});
    } else if (auto at = FindKey(f, *span, key)) {
      // Keep the key's stored spelling; only the value changes.
      std::u16string stored(Classify(f.lines[*at].text).name);
      // stored has to be a copy: the name is a view into the very text being overwritten.
      f.lines[*at].text = stored + u"=" + std::u16string(value);
    } else {
      InsertLines(f, AppendPoint(f, *span), {std::u16string(key) + u"=" + std::u16string(value)});
    }
    return true;
  });
}

// Lists the key lines of the first matching section as name=value, trimmed around both parts.
// Quotes stay, unlike in GetPrivateProfileStringW, and comments and other lines are left out. A
// null section, missing section or unreadable file gives an empty list.
DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD cch, LPCWSTR file) {
  if (buf == nullptr || cch == 0) return 0;
  std::lock_guard<std::mutex> lock(IniMutex());
  std::vector<std::u16string> lines;
  if (section != nullptr) {
    if (auto loaded = Load(file)) {
      const IniFile& f = loaded->file;
      if (auto span = FirstSection(f, section)) {
        for (size_t i = span->header + 1; i < span->end; ++i) {
          LineInfo info = Classify(f.lines[i].text);
          if (info.kind == Kind::kKey)
            lines.push_back(std::u16string(info.name) + u"=" + std::u16string(info.value));
        }
      }
    }
  }
  // Built only after lines is complete, because growing that vector moves its strings and would
  // invalidate views into them.
  std::vector<std::u16string_view> views(lines.begin(), lines.end());
  return CopyList(buf, cch, views);
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR data, LPCWSTR file) {
  if (section == nullptr || !ValidSection(section)) return Refuse();
  std::u16string_view sec(section);
  // Null data deletes the sections of that name. This is handed on before Modify takes the lock,
  // which the other call takes itself.
  if (data == nullptr) return WritePrivateProfileStringW(section, nullptr, nullptr, file);
  std::vector<std::u16string> body;
  // data is a run of NUL-terminated strings closed by an empty one: "a=1", "b=2" and an extra NUL
  // give two body lines.
  for (LPCWSTR p = data; *p != 0; p += WStrLen(p) + 1) {
    std::u16string_view line(p);
    // Blanks are trimmed first because Classify skips them too, so an indented '[' would also
    // start a new section.
    if (HasLineBreak(line) || Trim(line).starts_with(u'[')) return Refuse();
    body.emplace_back(line);
  }
  return Modify(file, [&](IniFile& f, bool* changed) {
    *changed = true;
    auto span = FirstSection(f, sec);
    if (!span) {
      body.insert(body.begin(), u"[" + std::u16string(sec) + u"]");
      InsertLines(f, f.lines.size(), body);
      return true;
    }
    size_t from = span->header + 1;
    // Blank lines at the end of the old body stay as the gap before the next section. Comments
    // within the replaced range go with it; an empty body leaves just the header.
    size_t to = AppendPoint(f, *span);
    f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(from),
                  f.lines.begin() + static_cast<std::ptrdiff_t>(to));
    // If the section was last, from is now the end of the file, and InsertLines ends the header
    // line first should it lack a terminator.
    InsertLines(f, from, body);
    return true;
  });
}

// ---- 8-bit forms -----------------------------------------------------------------

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT def, LPCSTR file) {
  auto s = Widen(section), k = Widen(key), f = Widen(file);
  return GetPrivateProfileIntW(Ptr(s), Ptr(k), def, Ptr(f));
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR def, LPSTR buf, DWORD cch,
                               LPCSTR file) {
  if (buf == nullptr || cch == 0) return 0;
  auto s = Widen(section), k = Widen(key), d = Widen(def), f = Widen(file);
  // One UTF-16 unit becomes one byte, so the caller's cch serves as the wide size and the returned
  // count needs no conversion. The zero fill supplies the NULs that NarrowInto copies past the
  // text.
  std::u16string wide(cch, 0);
  DWORD n = GetPrivateProfileStringW(Ptr(s), Ptr(k), Ptr(d), wide.data(), cch, Ptr(f));
  NarrowInto(buf, cch, wide, n);
  return n;
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  auto s = Widen(section), k = Widen(key), v = Widen(value), f = Widen(file);
  return WritePrivateProfileStringW(Ptr(s), Ptr(k), Ptr(v), Ptr(f));
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD cch, LPCSTR file) {
  if (buf == nullptr || cch == 0) return 0;
  auto s = Widen(section), f = Widen(file);
  std::u16string wide(cch, 0);
  DWORD n = GetPrivateProfileSectionW(Ptr(s), wide.data(), cch, Ptr(f));
  NarrowInto(buf, cch, wide, n);
  return n;
}
