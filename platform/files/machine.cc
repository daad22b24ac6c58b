#include "platform/files/machine.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/state_file.h"

namespace platform {
namespace {

struct FactDefault {
  const char* name;
  const char16_t* value;
  bool number;  // read by MachineFactInt
};

constexpr FactDefault kDefaults[] = {
    {"SystemDirectory", u"C:\\Windows\\System32", false},
    {"WindowsDirectory", u"C:\\Windows", false},
    {"DriverDirectory", u"C:\\Windows\\System32\\spool\\drivers\\x64", false},
    {"OsMajor", u"10", true},
    {"OsMinor", u"0", true},
    {"OsBuild", u"19045", true},
    {"OsPlatformId", u"2", true},
    {"OsProductType", u"1", true},
    {"OsSuiteMask", u"256", true},
    {"OsServicePackMajor", u"0", true},
    {"TerminalServer", u"0", true},
    {"UserName", u"user", false},
    {"ComputerName", u"TAVOHOST", false},
    {"IsAdmin", u"1", true},
    {"UserProfile", u"", false},
    {"UserProfileFails", u"0", true},
    {"AnsiCodePage", u"1252", true},
    {"OemCodePage", u"850", true},
    {"Lcid", u"1033", true},
    {"Country", u"1", true},
    {"TickOffset", u"0", true},
    {"ProgramPath", u"C:\\Windows\\System32\\spoolsv.exe", false},
    {"Path", u"", false},
    // Printer setup's stand-ins: the clock, known folders, launched programs.
    {"LocalTime", u"", false},
    {"LocalAppDataLow", u"", false},
    {"KnownFolderFails", u"0", true},
    {"ProgramWaitMs", u"600000", true},
    // Whether the spooler calls the printer's driver (printer events,
    // upgrades, devmode conversion); tavo machine init sets 1.
    {"SpoolerCallsDriver", u"0", true},
    // The window system's screen; a value it cannot use counts as the
    // default ("none" for the taskbar).
    {"ScreenWidth", u"1024", true},
    {"ScreenHeight", u"768", true},
    {"Taskbar", u"none", false},
    // The drawing layer's display: 32 bits a pixel, or 8 for a palette
    // display.
    {"DisplayBpp", u"32", true},
};

// machine.conf holds a few dozen short lines; anything far larger is not it.
constexpr size_t kMaxFactFileBytes = 1u << 20;

struct State {
  std::mutex mu;
  bool root_chosen = false;
  std::string root;
  bool facts_loaded = false;
  std::map<std::string, std::u16string> facts;      // from machine.conf
  std::string facts_bytes;                          // machine.conf as read
  std::vector<std::string> fact_problems;           // its refused lines
  bool facts_unreadable = false;                    // never written over
  std::map<std::string, std::u16string> overrides;  // tests only
  std::optional<uint32_t> fixed_tick;
};

// Bumped, under the state's lock, after anything that can change a fact's
// answer: a new root, a written fact, a test override.
std::atomic<uint64_t> g_facts_generation{1};
void FactsChangedLocked() { g_facts_generation.fetch_add(1, std::memory_order_release); }

State& S() {
  static State* s = new State();  // never destroyed: used from detach paths
  return *s;
}

void MakeDirs(const std::string& path) {
  std::string cur;
  for (size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (!cur.empty()) mkdir(cur.c_str(), 0755);
    }
    if (i < path.size()) cur.push_back(path[i]);
  }
}

std::string RootLocked(State& s) {
  if (!s.root_chosen) {
    const char* env = std::getenv("TAVO_ROOT");
    s.root = env ? env : "";
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    s.root_chosen = true;
    if (!s.root.empty()) MakeDirs(s.root);
  }
  return s.root;
}

// A fact's value as a number: decimal, or hexadecimal with "0x"; a leading
// zero does not mean octal. Reading stops at the first other character.
int64_t FactInt(const std::string& v) {
  if (v.empty()) return 0;
  size_t digits = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  int base = v.compare(digits, 2, "0x") == 0 || v.compare(digits, 2, "0X") == 0 ? 16 : 10;
  return std::strtoll(v.c_str(), nullptr, base);
}

// A value FactInt reads whole.
bool IsFactNumber(std::string_view v) {
  if (!v.empty() && (v[0] == '-' || v[0] == '+')) v.remove_prefix(1);
  const bool hex = v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X');
  if (hex) v.remove_prefix(2);
  if (v.empty()) return false;
  for (char c : v)
    if (!(c >= '0' && c <= '9') && !(hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))))
      return false;
  return true;
}

// Whether FactInt reads the value without clamping it to the 64-bit range.
bool FactFits(const std::string& v) {
  const int saved = errno;
  errno = 0;
  (void)FactInt(v);
  const bool fits = errno != ERANGE;
  errno = saved;
  return fits;
}

const FactDefault* FindDefault(std::string_view name) {
  for (const auto& d : kDefaults)
    if (name == d.name) return &d;
  return nullptr;
}

// Reads machine.conf. A line that cannot be read is left out and named in
// fact_problems, never dropped silently.
void LoadFactsLocked(State& s) {
  if (s.facts_loaded) return;
  s.facts.clear();
  s.facts_bytes.clear();
  s.fact_problems.clear();
  s.facts_unreadable = false;
  std::string root = RootLocked(s);
  if (!root.empty()) {
    const std::string path = root + "/machine.conf";
    DWORD error = ERROR_SUCCESS;
    switch (ReadStateFile(path, kMaxFactFileBytes, &s.facts_bytes, &error)) {
      case StateRead::kOk:
      case StateRead::kMissing:
        break;
      case StateRead::kTooLarge:
        s.facts_unreadable = true;
        s.fact_problems.push_back(path + ": file too large, not read");
        break;
      case StateRead::kFailed:
        s.facts_unreadable = true;
        s.fact_problems.push_back(path + ": cannot be read: " + ErrorText(error));
        break;
    }
    std::map<std::string, size_t> line_of;
    std::string_view text = s.facts_bytes;
    size_t number = 0;
    while (!text.empty()) {
      const size_t nl = text.find('\n');
      std::string_view line = text.substr(0, nl);
      text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
      ++number;
      auto refuse = [&](const std::string& why) {
        s.fact_problems.push_back(path + ":" + std::to_string(number) + ": " + why);
      };
      // Every CR before the LF ends the line (a file converted to CRLF
      // twice has two): a value ending in CR would not read back so once
      // written.
      while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos) {
        refuse("not a Name=Value line");
        continue;
      }
      const std::string name(line.substr(0, eq));
      const std::string_view value = line.substr(eq + 1);
      if (name.empty()) {
        refuse("no fact name before '='");
        continue;
      }
      // Such a value is still taken as it always was read; it is named so
      // that the number the machine works with is no surprise.
      if (const FactDefault* d = FindDefault(name); d != nullptr && d->number) {
        if (!IsFactNumber(value))
          refuse(name + " is not a whole number; read as " +
                 std::to_string(FactInt(std::string(value))));
        else if (!FactFits(std::string(value)))
          refuse(name + " is out of range; read as " + std::to_string(FactInt(std::string(value))));
      }
      if (auto seen = line_of.find(name); seen != line_of.end())
        refuse(name + " is given again; line " + std::to_string(seen->second) +
               " no longer counts");
      line_of[name] = number;
      s.facts[name] = Utf8ToUtf16(value);
    }
  }
  s.facts_loaded = true;
}

bool IsBadNameChar(char16_t c) {
  return c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*' ||
         c == u':';
}

// Splits a Windows path into its prefix ("c" for a drive, "unc/server/share")
// and its components, resolving "." and "..".
struct SplitPath {
  std::u16string drive;  // "C:" or "\\server\share"
  std::string host_prefix;
  std::vector<std::u16string> parts;
};

std::optional<SplitPath> Split(std::u16string_view p) {
  if (p.empty()) return std::nullopt;
  SplitPath out;
  size_t pos = 0;
  auto is_sep = [](char16_t c) { return c == u'\\' || c == u'/'; };
  if (p.size() >= 2 && p[1] == u':') {
    char16_t d = WCharUpper(p[0]);
    if (d < u'A' || d > u'Z') return std::nullopt;
    out.drive = std::u16string(1, d) + u":";
    out.host_prefix = std::string(1, static_cast<char>(d - u'A' + 'a'));
    pos = 2;
  } else if (p.size() >= 2 && is_sep(p[0]) && is_sep(p[1])) {
    // "\\server\share\rest"; "\\?\" long-path prefixes are not supported.
    size_t i = 2;
    std::u16string server, share;
    while (i < p.size() && !is_sep(p[i])) server.push_back(p[i++]);
    while (i < p.size() && is_sep(p[i])) ++i;
    while (i < p.size() && !is_sep(p[i])) share.push_back(p[i++]);
    if (server.empty() || share.empty() || server == u"." || server == u".." || share == u"." ||
        share == u"..")
      return std::nullopt;
    for (char16_t c : server + share)
      if (IsBadNameChar(c)) return std::nullopt;
    out.drive = u"\\\\" + server + u"\\" + share;
    std::u16string lserver, lshare;
    for (char16_t c : server) lserver.push_back(WCharLower(c));
    for (char16_t c : share) lshare.push_back(WCharLower(c));
    out.host_prefix = "unc/" + Utf16ToUtf8(lserver) + "/" + Utf16ToUtf8(lshare);
    pos = i;
  } else {
    out.drive = u"C:";
    out.host_prefix = "c";
  }
  std::u16string cur;
  auto flush = [&]() -> bool {
    // Trailing dots and spaces are dropped from names, as Windows does.
    while (!cur.empty() && cur != u"." && cur != u".." &&
           (cur.back() == u' ' || cur.back() == u'.'))
      cur.pop_back();
    if (cur.empty() || cur == u".") {
    } else if (cur == u"..") {
      if (!out.parts.empty()) out.parts.pop_back();
    } else {
      for (char16_t c : cur)
        if (IsBadNameChar(c)) return false;
      if (cur.size() > 255) return false;
      out.parts.push_back(cur);
    }
    cur.clear();
    return true;
  };
  for (; pos < p.size(); ++pos) {
    if (is_sep(p[pos])) {
      if (!flush()) return std::nullopt;
    } else if (p[pos] == 0) {
      break;
    } else {
      cur.push_back(p[pos]);
    }
  }
  if (!flush()) return std::nullopt;
  return out;
}

std::u16string Folded(std::u16string_view name) {
  std::u16string out(name);
  for (char16_t& c : out) c = WCharLower(c);
  return out;
}

// The names of a folder by their folded form (the first of a fold in the
// folder's order), kept per process while the folder is unchanged: adding,
// removing or renaming an entry changes its times. A listing taken moments
// after the folder changed is not kept, times being coarse.
struct Listing {
  FileStamp folder;
  std::unordered_map<std::u16string, std::string> names;
};

struct Listings {
  std::mutex mu;
  std::unordered_map<std::string, std::shared_ptr<const Listing>> folders;
};

// Folders kept at most; past it the listings start again.
constexpr size_t kMaxListings = 256;

Listings& KeptListings() {
  static Listings* l = new Listings();  // used until the process ends
  return *l;
}

std::shared_ptr<const Listing> ListingOf(const std::string& dir) {
  const FileStamp stamp = StampOf(dir);
  if (!stamp.exists) return nullptr;
  Listings& kept = KeptListings();
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.folders.find(dir);
    if (it != kept.folders.end() && it->second->folder == stamp) return it->second;
  }
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return nullptr;
  auto listing = std::make_shared<Listing>();
  listing->folder = stamp;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    listing->names.emplace(Folded(Utf8ToUtf16(name)), std::move(name));
  }
  closedir(d);
  if (!stamp.Settled(StampNow())) return listing;
  std::lock_guard<std::mutex> lock(kept.mu);
  if (kept.folders.size() >= kMaxListings) kept.folders.clear();
  kept.folders[dir] = listing;
  return listing;
}

// Finds an existing entry of dir whose name equals want case-insensitively;
// an exact match wins.
std::optional<std::string> FindCaseless(const std::string& dir, const std::string& want) {
  struct stat st;
  if (lstat((dir + "/" + want).c_str(), &st) == 0) return want;
  std::shared_ptr<const Listing> listing = ListingOf(dir);
  if (listing == nullptr) return std::nullopt;
  auto it = listing->names.find(Folded(Utf8ToUtf16(want)));
  if (it == listing->names.end()) return std::nullopt;
  return it->second;
}

}  // namespace

void SetMachineRoot(const std::string& host_dir) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.root_chosen = false;
  s.facts_loaded = false;
  FactsChangedLocked();
  if (!host_dir.empty()) {
    s.root = host_dir;
    while (s.root.size() > 1 && s.root.back() == '/') s.root.pop_back();
    s.root_chosen = true;
    MakeDirs(s.root);
  }
}

std::string MachineRoot() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return RootLocked(s);
}

std::optional<std::u16string> NormalizeWinPath(std::u16string_view win_path) {
  auto sp = Split(win_path);
  if (!sp) return std::nullopt;
  std::u16string out = sp->drive;
  for (const auto& part : sp->parts) out += u"\\" + part;
  if (sp->parts.empty()) out += u"\\";
  return out;
}

namespace {

// The host path stays inside the root when every symbolic link on the way
// is followed: a link that leads out of the root is not followed, so a root
// stays a root. A dangling link is judged by where it points, since a
// create through it makes its target; a chain of links longer than the
// host's own limit counts as leading out.
bool StaysInsideRoot(const std::string& real_root, const std::string& host, int links_left) {
  std::string probe = host;
  for (;;) {
    char* resolved = realpath(probe.c_str(), nullptr);
    if (resolved != nullptr) {
      const std::string real = resolved;
      std::free(resolved);
      return real == real_root || real.rfind(real_root + "/", 0) == 0;
    }
    struct stat st;
    if (lstat(probe.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (links_left == 0) return false;
      char target[PATH_MAX];
      const ssize_t n = readlink(probe.c_str(), target, sizeof(target) - 1);
      if (n <= 0) return false;
      std::string next(target, static_cast<size_t>(n));
      if (next[0] != '/') next = probe.substr(0, probe.rfind('/') + 1) + next;
      return StaysInsideRoot(real_root, next, links_left - 1);
    }
    const size_t slash = probe.rfind('/');
    if (slash == std::string::npos || slash == 0) return false;
    probe.resize(slash);
  }
}

// Whether the host path exists and the kernel reaches it without following
// a symbolic link anywhere on the way: a mapped path holds no "..", so such
// a path lies inside the root. It is asked at each mapping, so a link put
// in later is seen; where it fails (a link inside the root, a name that
// does not exist, a kernel without the call) the full check above judges.
bool ReachedWithoutLinks(const std::string& host) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, AT_FDCWD, host.c_str(), &how, sizeof(how));
  if (fd < 0) return false;
  close(static_cast<int>(fd));
  return true;
}

bool StaysInsideRoot(const std::string& root, const std::string& host) {
  char* resolved = realpath(root.c_str(), nullptr);
  if (resolved == nullptr) return true;  // the root itself is judged elsewhere
  const std::string real_root = resolved;
  std::free(resolved);
  return StaysInsideRoot(real_root, host, 40);
}

}  // namespace

std::optional<std::string> MapPath(std::u16string_view win_path) {
  auto sp = Split(win_path);
  if (!sp) return std::nullopt;
  std::string root = MachineRoot();
  if (root.empty()) return std::nullopt;
  std::string host = root + "/" + sp->host_prefix;
  std::vector<std::string> names;
  names.reserve(sp->parts.size());
  for (const auto& part : sp->parts) names.push_back(Utf16ToUtf8(part));
  // Every name there as spelt: each is its own exact match.
  std::string asked = host;
  for (const std::string& name : names) asked += "/" + name;
  if (ReachedWithoutLinks(asked)) return asked;
  // The folder as spelt, and a last name that is new or spelt otherwise.
  if (!names.empty()) {
    const std::string folder = asked.substr(0, asked.size() - names.back().size() - 1);
    if (ReachedWithoutLinks(folder)) {
      const std::optional<std::string> found = FindCaseless(folder, names.back());
      const std::string leaf = folder + "/" + found.value_or(names.back());
      if (!found || ReachedWithoutLinks(leaf) || StaysInsideRoot(root, leaf)) return leaf;
      SetLastError(ERROR_ACCESS_DENIED);
      return std::nullopt;
    }
  }
  bool exists = true;
  size_t existing = host.size();  // the part of host that exists
  for (std::string& name : names) {
    if (exists) {
      auto found = FindCaseless(host, name);
      if (found) {
        name = *found;
      } else {
        exists = false;
      }
    }
    host += "/" + name;
    if (exists) existing = host.size();
  }
  // Names still to be made hold no link: the part that exists decides.
  if (!ReachedWithoutLinks(host.substr(0, existing)) && !StaysInsideRoot(root, host)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::nullopt;
  }
  return host;
}

std::optional<std::string> MapPath(LPCWSTR win_path) {
  if (win_path == nullptr) return std::nullopt;
  return MapPath(std::u16string_view(win_path));
}

namespace {

// The fact UserProfile as set, else "C:\Users\<UserName>".
std::u16string ProfileLocked(State& s) {
  for (const auto* facts : {&s.overrides, &s.facts})
    if (auto it = facts->find("UserProfile"); it != facts->end()) return it->second;
  std::u16string user = u"user";
  if (auto it = s.overrides.find("UserName"); it != s.overrides.end()) {
    user = it->second;
  } else if (auto f = s.facts.find("UserName"); f != s.facts.end()) {
    user = f->second;
  }
  return u"C:\\Users\\" + user;
}

}  // namespace

std::u16string MachineFact(std::string_view name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  std::string key(name);
  if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
  // Another user than the facts' has a profile of their own.
  if (key == "UserProfile" || key == "LocalAppDataLow") {
    if (std::optional<std::u16string> user = ThreadUserOverride()) {
      std::u16string profile = WStrIEqual(*user, kSystemAccount)
                                   ? std::u16string(kSystemProfileFolder)
                                   : u"C:\\Users\\" + *user;
      return key == "UserProfile" ? profile : profile + u"\\AppData\\LocalLow";
    }
  }
  LoadFactsLocked(s);
  if (auto it = s.facts.find(key); it != s.facts.end()) return it->second;
  if (key == "UserProfile") return ProfileLocked(s);
  if (key == "LocalAppDataLow") return ProfileLocked(s) + u"\\AppData\\LocalLow";
  if (const FactDefault* d = FindDefault(key)) return d->value;
  return u"";
}

int64_t MachineFactInt(std::string_view name) { return FactInt(Utf16ToUtf8(MachineFact(name))); }

bool SetMachineFact(std::string_view name, std::u16string_view value) {
  // A line break or '=' in the name, or a line break in the value, would
  // write other facts into the file; a leading '#' or ';' would read back
  // as a comment.
  if (name.empty() || name[0] == '#' || name[0] == ';' ||
      name.find_first_of(std::string_view("=\r\n\0", 4)) != std::string_view::npos ||
      value.find_first_of(std::u16string_view(u"\r\n\0", 3)) != std::u16string_view::npos) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  std::string root = RootLocked(s);
  if (root.empty()) return false;
  LoadFactsLocked(s);
  // A file that could not be read would be lost under the new one.
  if (s.facts_unreadable) {
    SetLastError(ERROR_INVALID_DATA);
    return false;
  }
  std::map<std::string, std::u16string> facts = s.facts;
  facts[std::string(name)] = std::u16string(value);
  std::ostringstream out;
  for (const auto& [k, v] : facts) out << k << '=' << Utf16ToUtf8(v) << '\n';
  // Lines that were refused are not written back: the file as it was is
  // kept beside the new one first, so nothing in it is lost.
  const std::string path = root + "/machine.conf";
  if (!s.fact_problems.empty() && !s.facts_bytes.empty() &&
      !WriteFileAtomic(path + ".corrupt", s.facts_bytes))
    return false;
  // The in-memory copy changes only once the file has.
  if (!WriteFileAtomic(path, out.str())) return false;
  s.facts = std::move(facts);
  s.facts_bytes = out.str();
  s.fact_problems.clear();
  FactsChangedLocked();
  return true;
}

uint64_t MachineFactsGeneration() { return g_facts_generation.load(std::memory_order_acquire); }

std::vector<MachineFactInfo> MachineFactTable() {
  std::vector<MachineFactInfo> out;
  for (const FactDefault& d : kDefaults) out.push_back({d.name, d.value, d.number});
  return out;
}

std::vector<std::string> MachineFactDiagnostics() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  LoadFactsLocked(s);
  return s.fact_problems;
}

std::optional<uint32_t> FixedTick() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.fixed_tick;
}

void PinTick(uint32_t tick) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fixed_tick = tick;
}

void UnpinTick() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fixed_tick.reset();
}

namespace test {

void OverrideFact(std::string_view name, std::u16string_view value) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.overrides[std::string(name)] = std::u16string(value);
  FactsChangedLocked();
}

void ClearOverrides() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.overrides.clear();
  FactsChangedLocked();
}

void SetTick(uint32_t tick) { PinTick(tick); }

void AdvanceTick(uint32_t ms) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fixed_tick = static_cast<uint32_t>(s.fixed_tick.value_or(0) + ms);
}

void ClearTick() { UnpinTick(); }

}  // namespace test
}  // namespace platform
