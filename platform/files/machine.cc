#include "platform/files/machine.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/files/file.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"

namespace platform {
namespace {

struct FactDefault {
  const char* name;
  const char16_t* value;
};

constexpr FactDefault kDefaults[] = {
    {"SystemDirectory", u"C:\\Windows\\System32"},
    {"WindowsDirectory", u"C:\\Windows"},
    {"DriverDirectory", u"C:\\Windows\\System32\\spool\\drivers\\x64"},
    {"OsMajor", u"10"},
    {"OsMinor", u"0"},
    {"OsBuild", u"19045"},
    {"OsPlatformId", u"2"},
    {"OsProductType", u"1"},
    {"OsSuiteMask", u"256"},
    {"OsServicePackMajor", u"0"},
    {"TerminalServer", u"0"},
    {"UserName", u"user"},
    {"ComputerName", u"TAVOHOST"},
    {"IsAdmin", u"1"},
    {"UserProfile", u""},
    {"UserProfileFails", u"0"},
    {"AnsiCodePage", u"1252"},
    {"OemCodePage", u"850"},
    {"Lcid", u"1033"},
    {"Country", u"1"},
    {"TickOffset", u"0"},
};

struct State {
  std::mutex mu;
  bool root_chosen = false;
  std::string root;
  bool facts_loaded = false;
  std::map<std::string, std::u16string> facts;      // from machine.conf
  std::map<std::string, std::u16string> overrides;  // tests only
  std::optional<uint32_t> fixed_tick;
};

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

void LoadFactsLocked(State& s) {
  if (s.facts_loaded) return;
  s.facts.clear();
  std::string root = RootLocked(s);
  if (!root.empty()) {
    std::ifstream in(root + "/machine.conf");
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.empty() || line[0] == '#' || line[0] == ';') continue;
      size_t eq = line.find('=');
      if (eq == std::string::npos) continue;
      s.facts[line.substr(0, eq)] = Utf8ToUtf16(line.substr(eq + 1));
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

// Finds an existing entry of dir whose name equals want case-insensitively;
// an exact match wins.
std::optional<std::string> FindCaseless(const std::string& dir, const std::string& want) {
  struct stat st;
  if (lstat((dir + "/" + want).c_str(), &st) == 0) return want;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return std::nullopt;
  std::u16string w = Utf8ToUtf16(want);
  std::optional<std::string> found;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (WStrIEqual(Utf8ToUtf16(name), w)) {
      found = name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

void SetMachineRoot(const std::string& host_dir) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.root_chosen = false;
  s.facts_loaded = false;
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

std::optional<std::string> MapPath(std::u16string_view win_path) {
  auto sp = Split(win_path);
  if (!sp) return std::nullopt;
  std::string root = MachineRoot();
  if (root.empty()) return std::nullopt;
  std::string host = root + "/" + sp->host_prefix;
  bool exists = true;
  for (const auto& part : sp->parts) {
    std::string name = Utf16ToUtf8(part);
    if (exists) {
      auto found = FindCaseless(host, name);
      if (found) {
        name = *found;
      } else {
        exists = false;
      }
    }
    host += "/" + name;
  }
  return host;
}

std::optional<std::string> MapPath(LPCWSTR win_path) {
  if (win_path == nullptr) return std::nullopt;
  return MapPath(std::u16string_view(win_path));
}

std::u16string MachineFact(std::string_view name) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  std::string key(name);
  if (auto it = s.overrides.find(key); it != s.overrides.end()) return it->second;
  LoadFactsLocked(s);
  if (auto it = s.facts.find(key); it != s.facts.end()) return it->second;
  if (key == "UserProfile") {
    std::u16string user = u"user";
    if (auto it = s.overrides.find("UserName"); it != s.overrides.end()) {
      user = it->second;
    } else if (auto f = s.facts.find("UserName"); f != s.facts.end()) {
      user = f->second;
    }
    return u"C:\\Users\\" + user;
  }
  for (const auto& d : kDefaults)
    if (key == d.name) return d.value;
  return u"";
}

int64_t MachineFactInt(std::string_view name) {
  std::string v = Utf16ToUtf8(MachineFact(name));
  if (v.empty()) return 0;
  // Decimal, or hexadecimal with "0x"; a leading zero does not mean octal.
  size_t digits = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  int base = v.compare(digits, 2, "0x") == 0 || v.compare(digits, 2, "0X") == 0 ? 16 : 10;
  return std::strtoll(v.c_str(), nullptr, base);
}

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
  std::map<std::string, std::u16string> facts = s.facts;
  facts[std::string(name)] = std::u16string(value);
  std::ostringstream out;
  for (const auto& [k, v] : facts) out << k << '=' << Utf16ToUtf8(v) << '\n';
  // The in-memory copy changes only once the file has.
  if (!WriteFileAtomic(root + "/machine.conf", out.str())) return false;
  s.facts = std::move(facts);
  return true;
}

std::optional<uint32_t> FixedTick() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  return s.fixed_tick;
}

namespace test {

void OverrideFact(std::string_view name, std::u16string_view value) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.overrides[std::string(name)] = std::u16string(value);
}

void ClearOverrides() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.overrides.clear();
}

void SetTick(uint32_t tick) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fixed_tick = tick;
}

void AdvanceTick(uint32_t ms) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fixed_tick = static_cast<uint32_t>(s.fixed_tick.value_or(0) + ms);
}

void ClearTick() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.mu);
  s.fixed_tick.reset();
}

}  // namespace test
}  // namespace platform
