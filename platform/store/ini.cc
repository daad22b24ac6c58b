#include "platform/store/ini.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"
#include "platform/files/temporary_file.h"
#include "platform/system/codepage.h"

namespace {

std::mutex& IniMutex() {
  static std::mutex* mu = new std::mutex();  // never destroyed: used from detach paths
  return *mu;
}

// ---- The ANSI code page ------------------------------------------------------

// The machine's ANSI code page when the conversions know it, else 1252, so
// that a profile file can always be read.
UINT IniCodePage() {
  UINT cp = GetACP();
  DWORD saved = GetLastError();
  bool known = MultiByteToWideChar(cp, 0, "a", 1, nullptr, 0) > 0;
  SetLastError(saved);
  return known ? cp : 1252;
}

// Every byte sequence converts (undecodable ones to the page's default
// character); single-byte pages give one unit per byte and back.
std::u16string AnsiToWide(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  UINT cp = IniCodePage();
  int cb = static_cast<int>(bytes.size());
  int n = MultiByteToWideChar(cp, 0, bytes.data(), cb, nullptr, 0);
  if (n <= 0) return {};
  std::u16string out(static_cast<size_t>(n), 0);
  MultiByteToWideChar(cp, 0, bytes.data(), cb, out.data(), n);
  return out;
}

// Characters the code page lacks (lone surrogates included) become '?'.
std::string WideToAnsi(std::u16string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  UINT cp = IniCodePage();
  int cch = static_cast<int>(text.size());
  int n = WideCharToMultiByte(cp, 0, text.data(), cch, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), 0);
  WideCharToMultiByte(cp, 0, text.data(), cch, out.data(), n, nullptr, nullptr);
  return out;
}

// The longest prefix of bytes (text in the ANSI code page) of at most limit
// bytes that does not split a double-byte character.
size_t CharPrefix(std::string_view bytes, size_t limit) {
  UINT cp = IniCodePage();
  size_t i = 0;
  while (i < bytes.size()) {
    size_t step = i + 1 < bytes.size() && IsDBCSLeadByteEx(cp, static_cast<BYTE>(bytes[i])) ? 2 : 1;
    if (i + step > limit) break;
    i += step;
  }
  return i;
}

// ---- Host files ----------------------------------------------------------------

struct IniPath {
  std::string host;
  bool in_windows_dir = false;
};

// The Windows path of a profile file name: a bare name is in the Windows
// folder. nullopt (last error set) for an empty name.
std::optional<std::u16string> IniWinPath(LPCWSTR file, bool* in_windows_dir) {
  std::u16string name = file != nullptr ? std::u16string(file) : u"win.ini";
  if (name.empty()) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  *in_windows_dir = name.find_first_of(u"\\/:") == std::u16string::npos;
  if (*in_windows_dir) name = platform::MachineFact("WindowsDirectory") + u"\\" + name;
  return name;
}

// The host path of a profile file name; nullopt (last error set) when the
// name cannot be mapped.
std::optional<IniPath> ResolveIniPath(const std::u16string& name, bool in_windows_dir) {
  IniPath out;
  out.in_windows_dir = in_windows_dir;
  auto host = platform::MapPath(std::u16string_view(name));
  if (!host) {
    SetLastError(ERROR_INVALID_NAME);
    return std::nullopt;
  }
  out.host = *host;
  return out;
}

}  // namespace

std::optional<std::string> platform::ProfileHostPath(LPCWSTR file) {
  bool in_windows_dir = false;
  const std::optional<std::u16string> name = IniWinPath(file, &in_windows_dir);
  if (!name) return std::nullopt;
  const std::optional<IniPath> path = ResolveIniPath(*name, in_windows_dir);
  if (!path) return std::nullopt;
  return path->host;
}

namespace {

// ---- The file as lines ---------------------------------------------------------

enum class Encoding { kAnsi, kAnsiUtf8Bom, kUtf16Le };
enum class Eol { kNone, kLf, kCrLf };

struct Line {
  std::u16string text;  // without the line end
  Eol eol = Eol::kCrLf;
};

struct IniFile {
  Encoding encoding = Encoding::kAnsi;
  std::vector<Line> lines;
};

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

struct LineInfo {
  Kind kind = Kind::kOther;
  bool named = false;         // a section header with its "]"
  std::u16string_view name;   // section or key name, trimmed
  std::u16string_view value;  // key value, trimmed, quotes kept
};

LineInfo Classify(std::u16string_view text) {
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
    if (info.kind == Kind::kSection && info.named && (!name || WStrIEqual(info.name, *name)))
      open = i;
  }
  return out;
}

std::optional<Span> FirstSection(const IniFile& f, std::u16string_view name) {
  auto spans = SectionsNamed(f, Trim(name), true);
  if (spans.empty()) return std::nullopt;
  return spans.front();
}

// Index of the first line of the span's body that is the key, if any.
std::optional<size_t> FindKey(const IniFile& f, const Span& s, std::u16string_view key) {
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
  size_t at = s.end;
  while (at > s.header + 1 && Classify(f.lines[at - 1].text).kind == Kind::kBlank) --at;
  return at;
}

void InsertLines(IniFile& f, size_t at, const std::vector<std::u16string>& texts) {
  if (at == f.lines.size() && !f.lines.empty() && f.lines.back().eol == Eol::kNone)
    f.lines.back().eol = Eol::kCrLf;
  std::vector<Line> add;
  add.reserve(texts.size());
  for (const auto& t : texts) add.push_back({t, Eol::kCrLf});
  f.lines.insert(f.lines.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
}

// ---- Loading and saving under the lock -----------------------------------------

// Where a read finds its key without going over the lines again: the
// first section of each name (folded), and in it the first line of each
// key. A read looks at the first section of a name only, as FirstSection.
struct IniIndex {
  struct Section {
    std::unordered_map<std::u16string, size_t> keys;
  };
  std::unordered_map<std::u16string, Section> sections;
};

std::u16string FoldedName(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = WCharLower(c);
  return out;
}

// One pass over the lines: the spans SectionsNamed gives, the keys FindKey
// finds (WStrIEqual is equality of the folded forms).
std::shared_ptr<const IniIndex> IndexIni(const IniFile& f) {
  auto index = std::make_shared<IniIndex>();
  IniIndex::Section* open = nullptr;
  for (size_t i = 0; i < f.lines.size(); ++i) {
    const LineInfo info = Classify(f.lines[i].text);
    if (info.kind == Kind::kSection) {
      open = nullptr;
      if (!info.named) continue;
      auto [at, added] = index->sections.try_emplace(FoldedName(info.name));
      if (added) open = &at->second;
    } else if (info.kind == Kind::kKey && open != nullptr) {
      open->keys.try_emplace(FoldedName(info.name), i);
    }
  }
  return index;
}

struct Loaded {
  IniPath path;
  std::shared_ptr<const IniFile> file;
  std::shared_ptr<const IniIndex> index;
  bool exists = false;
  uint64_t bytes = 0;  // the file's size as read
};

// The line of the key in the first section of that name, as FirstSection
// and FindKey find it.
std::optional<size_t> KeyLine(const Loaded& loaded, std::u16string_view section,
                              std::u16string_view key) {
  if (loaded.index == nullptr) {
    auto span = FirstSection(*loaded.file, section);
    if (!span) return std::nullopt;
    return FindKey(*loaded.file, *span, key);
  }
  auto s = loaded.index->sections.find(FoldedName(Trim(section)));
  if (s == loaded.index->sections.end()) return std::nullopt;
  auto k = s->second.keys.find(FoldedName(Trim(key)));
  if (k == s->second.keys.end()) return std::nullopt;
  return k->second;
}

// Parsed files kept per process, read again when the file's stamp or the
// code page they were read in changed; a file changed moments before it
// was read is not kept (file_stamp.h). A missing file is kept as missing.
struct KeptIni {
  platform::FileStamp stamp;
  UINT code_page = 0;
  std::shared_ptr<const IniFile> file;
  std::shared_ptr<const IniIndex> index;
};

// Files kept at most; past it the cache starts again.
constexpr size_t kMaxKeptIniFiles = 64;

std::unordered_map<std::string, KeptIni>& KeptIniFiles() {
  static auto* kept = new std::unordered_map<std::string, KeptIni>();  // under IniMutex
  return *kept;
}

// The host path each file was last found at, by its scope key.
std::unordered_map<std::string, std::string>& KeptIniHosts() {
  static auto* hosts = new std::unordered_map<std::string, std::string>();  // under IniMutex
  return *hosts;
}

// The files this thread read last inside a scope, as their callers named
// them: a context reads its private INI key after key, between reads of a
// few other files, and the name, the root and the code page are all it
// takes to find a file again while the scope's trust holds (no store write
// since: the generation names that).
struct LastRead {
  uint64_t generation = 0;
  std::u16string name;
  std::string root;
  UINT code_page = 0;
  Loaded loaded;
};
constexpr size_t kLastReads = 4;
thread_local std::array<LastRead, kLastReads> t_last_reads;
thread_local size_t t_next_last_read = 0;

// Reads the file; a missing file loads as empty. nullopt (last error set) when
// the name is bad or the file cannot be read. *trusted tells whether the
// scope now takes the file as checked. Called under IniMutex.
std::optional<Loaded> LoadFromStore(LPCWSTR file, bool to_write, bool* trusted);

std::optional<Loaded> Load(LPCWSTR file, bool to_write = false) {
  bool trusted = false;
  if (to_write || file == nullptr) return LoadFromStore(file, to_write, &trusted);
  const uint64_t generation = platform::ScopeGeneration();
  if (generation == 0) return LoadFromStore(file, false, &trusted);
  const UINT code_page = IniCodePage();
  std::string root = platform::MachineRoot();
  for (const LastRead& last : t_last_reads)
    if (last.generation == generation && last.code_page == code_page && last.name == file &&
        last.root == root)
      return last.loaded;
  std::optional<Loaded> loaded = LoadFromStore(file, false, &trusted);
  // Only what the scope trusts is kept: a file read moments after it
  // changed is read again next time.
  if (loaded && trusted && platform::ScopeGeneration() == generation) {
    LastRead& last = t_last_reads[t_next_last_read];
    t_next_last_read = (t_next_last_read + 1) % kLastReads;
    last.generation = generation;
    last.name = file;
    last.root = std::move(root);
    last.code_page = code_page;
    last.loaded = *loaded;
  }
  return loaded;
}

std::optional<Loaded> LoadFromStore(LPCWSTR file, bool to_write, bool* trusted) {
  bool in_windows_dir = false;
  const std::optional<std::u16string> name = IniWinPath(file, &in_windows_dir);
  if (!name) return std::nullopt;
  const UINT code_page = IniCodePage();
  auto& kept = KeptIniFiles();
  // Checked once in a scope, the file is not looked at again, nor its path:
  // nothing is opened, so no link put in since can be followed.
  std::u16string folded = *name;
  for (char16_t& c : folded) c = WCharLower(c);
  const std::string scope_key = "ini:" + platform::MachineRoot() + "|" + Utf16ToUtf8(folded);
  if (!to_write && platform::CheckedInScope(scope_key)) {
    if (auto it = KeptIniHosts().find(scope_key); it != KeptIniHosts().end()) {
      if (auto k = kept.find(it->second); k != kept.end() && k->second.code_page == code_page) {
        Loaded out;
        out.path = IniPath{it->second, in_windows_dir};
        out.exists = k->second.stamp.exists;
        out.bytes = static_cast<uint64_t>(k->second.stamp.size);
        out.file = k->second.file;
        out.index = k->second.index;
        *trusted = true;
        return out;
      }
    }
  }
  auto path = ResolveIniPath(*name, in_windows_dir);
  if (!path) return std::nullopt;
  Loaded out;
  out.path = *path;
  if (KeptIniHosts().size() >= kMaxKeptIniFiles) KeptIniHosts().clear();
  KeptIniHosts()[scope_key] = path->host;
  const uint64_t writes = platform::StoreWrites();
  const platform::FileStamp stamp = platform::StampOf(path->host);
  if (auto it = kept.find(path->host);
      it != kept.end() && it->second.stamp == stamp && it->second.code_page == code_page) {
    platform::MarkCheckedInScope(scope_key, writes);
    *trusted = platform::CheckedInScope(scope_key);
    out.exists = stamp.exists;
    out.bytes = static_cast<uint64_t>(stamp.size);
    out.file = it->second.file;
    out.index = it->second.index;
    return out;
  }
  std::string bytes;
  DWORD error = ERROR_SUCCESS;
  switch (platform::ReadStateFile(path->host, platform::kMaxIniFileBytes, &bytes, &error)) {
    case platform::StateRead::kOk:
      out.exists = true;
      out.bytes = bytes.size();
      out.file = std::make_shared<const IniFile>(ParseIniBytes(bytes));
      break;
    case platform::StateRead::kMissing:
      out.file = std::make_shared<const IniFile>();
      break;
    case platform::StateRead::kTooLarge:
      SetLastError(ERROR_INVALID_DATA);
      return std::nullopt;
    case platform::StateRead::kFailed:
      SetLastError(error);
      return std::nullopt;
  }
  out.index = IndexIni(*out.file);
  if (out.exists == stamp.exists && stamp.Settled(platform::StampNow())) {
    if (kept.size() >= kMaxKeptIniFiles) kept.clear();
    kept[path->host] = KeptIni{stamp, code_page, out.file, out.index};
    platform::MarkCheckedInScope(scope_key, writes);
    *trusted = platform::CheckedInScope(scope_key);
  } else {
    kept.erase(path->host);
  }
  return out;
}

// Loads the file, lets edit change it (edit returns false to refuse, with the
// last error set; it sets *changed when there is something to write) and
// writes it back atomically. `holds`, when given, tells from the file as
// loaded that the edit would change nothing: then the file is not copied.
// A file past max_bytes, or one the edit would grow past it, is refused
// and left as it is.
BOOL Modify(LPCWSTR file, size_t max_bytes, const std::function<bool(IniFile&, bool*)>& edit,
            const std::function<bool(const Loaded&)>& holds = nullptr) {
  max_bytes = std::min(max_bytes, platform::kMaxIniFileBytes);
  std::lock_guard<std::mutex> lock(IniMutex());
  // A file written to is always mapped afresh.
  auto loaded = Load(file, true);
  if (!loaded) return FALSE;
  if (loaded->bytes > max_bytes) {
    SetLastError(ERROR_INVALID_DATA);
    return FALSE;
  }
  if (holds && holds(*loaded)) return TRUE;
  bool changed = false;
  IniFile edited = *loaded->file;
  if (!edit(edited, &changed)) return FALSE;
  if (!changed) return TRUE;
  std::string bytes = SerializeIni(edited);
  if (bytes.size() > max_bytes) {
    SetLastError(ERROR_FILE_TOO_LARGE);
    return FALSE;
  }
  // Replaced whole, so the file's own write bit is never asked: a file
  // marked read-only is refused as every replace refuses it.
  if (!platform::MayReplaceHostFile(loaded->path.host)) return FALSE;
  if (!loaded->exists && loaded->path.in_windows_dir) {
    size_t slash = loaded->path.host.rfind('/');
    if (slash != std::string::npos) platform::MakeStateDirs(loaded->path.host.substr(0, slash));
  }
  DWORD error = ERROR_SUCCESS;
  platform::NoteStoreWrite();
  const bool written = platform::WriteStateFile(loaded->path.host, bytes, &error);
  platform::NoteStoreWrite();
  if (!written) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

// ---- Copying results out -------------------------------------------------------

DWORD CopyText(LPWSTR buf, DWORD cch, std::u16string_view text) {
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
  if (all.size() + 1 <= cch) {
    all.copy(buf, all.size());
    buf[all.size()] = 0;
    if (all.empty() && cch > 1) buf[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  SetLastError(ERROR_MORE_DATA);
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

bool ValidKey(std::u16string_view k) {
  std::u16string_view t = Trim(k);
  return !t.empty() && !HasLineBreak(k) && k.find(u'=') == k.npos && t.front() != u'[' &&
         t.front() != u';';
}

std::optional<std::u16string> Widen(LPCSTR s) {
  if (s == nullptr) return std::nullopt;
  return AnsiToWide(s);
}

LPCWSTR Ptr(const std::optional<std::u16string>& s) { return s ? s->c_str() : nullptr; }

// Runs a UTF-16 read (fn fills a buffer of cch units and returns the count)
// and tells whether it cut its result. The caller's last error stays unless
// the read set one.
template <typename Fn>
DWORD ReadWide(DWORD cch, std::u16string* wide, bool* cut, Fn fn) {
  DWORD saved = GetLastError();
  wide->assign(cch, 0);
  SetLastError(ERROR_SUCCESS);
  DWORD n = fn(wide->data(), cch);
  DWORD error = GetLastError();
  *cut = error == ERROR_MORE_DATA;
  if (error == ERROR_SUCCESS) SetLastError(saved);
  return n;
}

// Converts the n units of a value read into the 8-bit buffer (cch bytes,
// terminator included): cut to whole characters when it does not fit.
DWORD NarrowText(LPSTR buf, DWORD cch, std::u16string_view wide, DWORD n, bool cut) {
  std::string bytes = WideToAnsi(wide.substr(0, n));
  size_t len = bytes.size();
  if (cut || len > cch - 1) {
    len = CharPrefix(bytes, cch - 1);
    SetLastError(ERROR_MORE_DATA);
  }
  bytes.copy(buf, len);
  buf[len] = 0;
  return static_cast<DWORD>(len);
}

// Converts a list read (n units of NUL-ended names) into the 8-bit buffer
// with the rules of the UTF-16 lists, counted in bytes: a list that does not
// fit is cut to whole characters and ends in two NULs.
DWORD NarrowList(LPSTR buf, DWORD cch, std::u16string_view wide, DWORD n, bool cut) {
  std::string bytes = WideToAnsi(wide.substr(0, n));
  if (!cut && bytes.size() + 1 <= cch) {
    bytes.copy(buf, bytes.size());
    buf[bytes.size()] = 0;
    if (bytes.empty() && cch > 1) buf[1] = 0;
    return static_cast<DWORD>(bytes.size());
  }
  SetLastError(ERROR_MORE_DATA);
  if (cch < 3) {
    for (DWORD i = 0; i < cch; ++i) buf[i] = 0;
    return 0;
  }
  size_t len = CharPrefix(bytes, cch - 2);
  bytes.copy(buf, len);
  buf[len] = 0;
  buf[len + 1] = 0;
  return static_cast<DWORD>(len);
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
  const IniFile& f = loaded ? *loaded->file : empty;
  if (section == nullptr) {
    std::vector<std::u16string_view> names;
    for (const Span& s : SectionsNamed(f, std::nullopt, false))
      names.push_back(Classify(f.lines[s.header].text).name);
    return CopyList(buf, cch, names);
  }
  if (key == nullptr) {
    auto span = FirstSection(f, section);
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
  if (loaded) {
    if (auto at = KeyLine(*loaded, section, key))
      return CopyText(buf, cch, Unquote(Classify(f.lines[*at].text).value));
  }
  std::u16string_view d = def != nullptr ? std::u16string_view(def) : std::u16string_view();
  while (!d.empty() && IsBlank(d.back())) d.remove_suffix(1);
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
    auto at = KeyLine(*loaded, section, key);
    if (!at) return static_cast<UINT>(def);
    value = Unquote(Classify(loaded->file->lines[*at].text).value);
  }
  if (value.empty()) return static_cast<UINT>(def);
  return static_cast<UINT>(_wtoi(value.c_str()));
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  return platform::WriteProfileStringWithin(section, key, value, file, platform::kMaxIniFileBytes);
}

BOOL platform::WriteProfileStringWithin(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file,
                                        size_t max_bytes) {
  if (section == nullptr && key == nullptr && value == nullptr) return TRUE;  // nothing cached
  if (section == nullptr) return Refuse();
  std::u16string_view sec(section);
  if (!ValidSection(sec) || (key != nullptr && !ValidKey(key)) ||
      (value != nullptr && HasLineBreak(value)))
    return Refuse();
  // A key that reads so already: its line is the stored name, "=", value.
  auto holds = [&](const Loaded& loaded) {
    if (key == nullptr || value == nullptr) return false;
    const auto at = KeyLine(loaded, sec, key);
    if (!at) return false;
    const std::u16string_view text = loaded.file->lines[*at].text;
    const std::u16string_view name = Classify(text).name;
    const std::u16string_view v(value);
    return text.size() == name.size() + 1 + v.size() && text.starts_with(name) &&
           text[name.size()] == u'=' && text.ends_with(v);
  };
  return Modify(
      file, max_bytes,
      [&](IniFile& f, bool* changed) {
        if (key == nullptr) {
          auto spans = SectionsNamed(f, Trim(sec), false);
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
          InsertLines(f, f.lines.size(),
                      {u"[" + std::u16string(sec) + u"]",
                       std::u16string(key) + u"=" + std::u16string(value)});
        } else if (auto at = FindKey(f, *span, key)) {
          // Keep the key's stored spelling; only the value changes, and a line
          // that reads so already leaves the file unwritten.
          std::u16string line(Classify(f.lines[*at].text).name);
          line += u"=";
          line += value;
          *changed = f.lines[*at].text != line;
          f.lines[*at].text = std::move(line);
        } else {
          InsertLines(f, AppendPoint(f, *span),
                      {std::u16string(key) + u"=" + std::u16string(value)});
        }
        return true;
      },
      holds);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buf, DWORD cch, LPCWSTR file) {
  if (buf == nullptr || cch == 0) return 0;
  std::lock_guard<std::mutex> lock(IniMutex());
  std::vector<std::u16string> lines;
  if (section != nullptr) {
    if (auto loaded = Load(file)) {
      const IniFile& f = *loaded->file;
      if (auto span = FirstSection(f, section)) {
        for (size_t i = span->header + 1; i < span->end; ++i) {
          LineInfo info = Classify(f.lines[i].text);
          if (info.kind == Kind::kKey) {
            lines.push_back(std::u16string(info.name) + u"=" + std::u16string(info.value));
          } else if (info.kind != Kind::kBlank) {
            // Comments and other lines come as they stand, so a section
            // read and written back keeps them.
            std::u16string_view text = f.lines[i].text;
            text = text.substr(0, text.find_first_of(std::u16string_view(u"\r\0", 2)));
            lines.emplace_back(Trim(text));
          }
        }
      }
    }
  }
  std::vector<std::u16string_view> views(lines.begin(), lines.end());
  return CopyList(buf, cch, views);
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR data, LPCWSTR file) {
  return platform::WriteProfileSectionWithin(section, data, file, platform::kMaxIniFileBytes);
}

BOOL platform::WriteProfileSectionWithin(LPCWSTR section, LPCWSTR data, LPCWSTR file,
                                         size_t max_bytes) {
  if (section == nullptr || !ValidSection(section)) return Refuse();
  std::u16string_view sec(section);
  if (data == nullptr) return WriteProfileStringWithin(section, nullptr, nullptr, file, max_bytes);
  std::vector<std::u16string> body;
  for (LPCWSTR p = data; *p != 0; p += WStrLen(p) + 1) {
    std::u16string_view line(p);
    if (HasLineBreak(line) || Trim(line).starts_with(u'[')) return Refuse();
    body.emplace_back(line);
  }
  return Modify(file, max_bytes, [&](IniFile& f, bool* changed) {
    *changed = true;
    auto span = FirstSection(f, sec);
    if (!span) {
      body.insert(body.begin(), u"[" + std::u16string(sec) + u"]");
      InsertLines(f, f.lines.size(), body);
      return true;
    }
    size_t from = span->header + 1;
    size_t to = AppendPoint(f, *span);
    f.lines.erase(f.lines.begin() + static_cast<std::ptrdiff_t>(from),
                  f.lines.begin() + static_cast<std::ptrdiff_t>(to));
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
  std::u16string wide;
  bool cut = false;
  DWORD n = ReadWide(cch, &wide, &cut, [&](LPWSTR w, DWORD c) {
    return GetPrivateProfileStringW(Ptr(s), Ptr(k), Ptr(d), w, c, Ptr(f));
  });
  bool list = section == nullptr || key == nullptr;
  return list ? NarrowList(buf, cch, wide, n, cut) : NarrowText(buf, cch, wide, n, cut);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR file) {
  auto s = Widen(section), k = Widen(key), v = Widen(value), f = Widen(file);
  return WritePrivateProfileStringW(Ptr(s), Ptr(k), Ptr(v), Ptr(f));
}

DWORD GetPrivateProfileSectionA(LPCSTR section, LPSTR buf, DWORD cch, LPCSTR file) {
  if (buf == nullptr || cch == 0) return 0;
  auto s = Widen(section), f = Widen(file);
  std::u16string wide;
  bool cut = false;
  DWORD n = ReadWide(cch, &wide, &cut, [&](LPWSTR w, DWORD c) {
    return GetPrivateProfileSectionW(Ptr(s), w, c, Ptr(f));
  });
  return NarrowList(buf, cch, wide, n, cut);
}
