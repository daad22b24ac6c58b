/*
 * Keeps Windows attributes, owners and DACLs of paths in a text store under the machine root, and
 * works out inherited security and granted access from it. Readers use a cache that LoadLocked
 * refreshes when the file's stat signature changes; writers pass a change to Rewrite, which takes
 * the mutex and then the lock file, rereads, and replaces the store. Records are found by
 * normalised path without case, and a path with no DACL of its own inherits through its ancestors.
 * The mutex is not recursive, so a function holding it must not call one that takes it.
 */
#include "platform/files/file_records.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

#include "platform/base/error_text.h"
#include "platform/base/wstr.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"

namespace platform {
namespace {

constexpr char kStoreName[] = "file_records";
// A few hundred short lines on a real machine; anything far larger is not
// this store.
constexpr size_t kMaxStoreBytes = size_t{16} << 20;

// The rights the generic bits stand for on files.
constexpr DWORD MapGeneric(DWORD mask) {
  // The generic bits are swapped for specific ones and then cleared, so that EffectiveAccess can
  // set allow and deny masks against each other bit by bit: a deny of GENERIC_WRITE must hit an
  // allow of FILE_ALL_ACCESS.
  if (mask & GENERIC_READ) mask |= FILE_GENERIC_READ;
  if (mask & GENERIC_WRITE) mask |= FILE_GENERIC_WRITE;
  if (mask & GENERIC_EXECUTE) mask |= FILE_GENERIC_EXECUTE;
  if (mask & GENERIC_ALL) mask |= FILE_ALL_ACCESS;
  return mask & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL);
}

// What a drive or share root without a record grants: the system and
// administrators everything, users reading and running, all inherited.
const std::vector<AceRecord>& DefaultRootDacl() {
  static const std::vector<AceRecord> dacl = {
      {false, FILE_ALL_ACCESS, kSidSystem, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
      {false, FILE_ALL_ACCESS, kSidAdministrators, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
      {false, FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, kSidUsers,
       OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE},
  };
  return dacl;
}

struct FlagName {
  BYTE bit;
  const char* name;
};
// These names are part of the file format: FormatAce writes them and ParseAce accepts no others,
// so renaming one makes lines already stored unreadable.
constexpr FlagName kFlagNames[] = {
    {OBJECT_INHERIT_ACE, "oi"}, {CONTAINER_INHERIT_ACE, "ci"}, {NO_PROPAGATE_INHERIT_ACE, "np"},
    {INHERIT_ONLY_ACE, "io"},   {INHERITED_ACE, "inh"},
};

struct AttrLetter {
  DWORD bit;
  char letter;
};
constexpr AttrLetter kAttrLetters[] = {{0x2, 'h'}, {0x4, 's'}, {0x20, 'a'}};

// --- Text forms -------------------------------------------------------------

bool ParseNumber(std::string_view text, int base, uint64_t limit, uint64_t* out) {
  if (text.empty() || text.size() > 20) return false;
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    // Tested before multiplying, so v never passes limit or wraps. With base 10 and limit
    // 4294967295, v = 429496729 accepts a next digit 5, as 4294967290 / 10 is 429496729, but
    // refuses 6, where the quotient drops to 429496728.
    if (v > (limit - d) / base) return false;
    v = v * base + d;
  }
  *out = v;
  return true;
}

// Empty parts are kept and there is at least one part, so callers can index the first without a
// check: "a::b" split on ':' gives three parts and "" gives one.
std::vector<std::string_view> SplitOn(std::string_view text, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// Writes, for example, allow:0x1200a9:S-1-5-32-545:oi+ci, with '-' in the last place when there
// are no flags. A SID holds no colon, comma or plus, so ParseAce can split the text back without
// escapes.
std::string FormatAce(const AceRecord& ace) {
  char mask[16];
  std::snprintf(mask, sizeof(mask), "0x%x", ace.mask);
  std::string flags;
  for (const FlagName& f : kFlagNames)
    if (ace.flags & f.bit) flags += (flags.empty() ? "" : "+") + std::string(f.name);
  return std::string(ace.deny ? "deny" : "allow") + ":" + mask + ":" + ace.sid + ":" +
         (flags.empty() ? "-" : flags);
}

std::optional<AceRecord> ParseAce(std::string_view text) {
  std::vector<std::string_view> parts = SplitOn(text, ':');
  if (parts.size() != 4) return std::nullopt;
  AceRecord ace;
  if (parts[0] == "deny") {
    ace.deny = true;
  } else if (parts[0] != "allow") {
    return std::nullopt;
  }
  uint64_t mask = 0;
  // The prefix test comes first because substr(2) throws on a text shorter than two characters.
  if (parts[1].substr(0, 2) != "0x" || !ParseNumber(parts[1].substr(2), 16, 0xFFFFFFFFu, &mask))
    return std::nullopt;
  ace.mask = static_cast<uint32_t>(mask);
  if (!IsSidText(parts[2])) return std::nullopt;
  ace.sid = std::string(parts[2]);
  if (parts[3] != "-") {
    for (std::string_view name : SplitOn(parts[3], '+')) {
      const FlagName* found = nullptr;
      for (const FlagName& f : kFlagNames)
        if (name == f.name) found = &f;
      if (found == nullptr) return std::nullopt;
      ace.flags |= found->bit;
    }
  }
  return ace;
}

// Fields at their default are left out, so an empty record is just its path. UpdateRecord also
// compares this text before and after a change, so a new record field must be written here to
// count as changed.
std::string FormatLine(const std::u16string& path, const FileRecord& r) {
  std::string line = Utf16ToUtf8(path);
  if (r.attributes != 0) {
    line += "\tattr=";
    for (const AttrLetter& a : kAttrLetters)
      if (r.attributes & a.bit) line.push_back(a.letter);
  }
  if (r.owner) line += "\towner=" + *r.owner;
  if (r.has_dacl) {
    line += "\tdacl=";
    if (r.null_dacl) {
      line += "null";
    } else {
      for (size_t i = 0; i < r.dacl.size(); ++i) line += (i ? "," : "") + FormatAce(r.dacl[i]);
    }
  }
  return line;
}

// One field of a line into the record; a reason when it cannot be read.
std::string ParseField(std::string_view field, FileRecord* r) {
  const size_t eq = field.find('=');
  if (eq == std::string_view::npos) return "field '" + std::string(field) + "' has no '='";
  const std::string_view name = field.substr(0, eq);
  const std::string_view value = field.substr(eq + 1);
  if (name == "attr") {
    for (char c : value) {
      const AttrLetter* found = nullptr;
      for (const AttrLetter& a : kAttrLetters)
        if (c == a.letter) found = &a;
      if (found == nullptr) return "unknown attribute letter '" + std::string(1, c) + "'";
      r->attributes |= found->bit;
    }
  } else if (name == "owner") {
    if (!IsSidText(value)) return "owner '" + std::string(value) + "' is not a SID";
    r->owner = std::string(value);
  } else if (name == "dacl") {
    r->has_dacl = true;
    // "null" and an empty value are opposites: a null DACL grants everybody everything, while a
    // DACL without entries grants nothing beyond the owner's rights.
    if (value == "null") {
      r->null_dacl = true;
    } else if (!value.empty()) {
      for (std::string_view entry : SplitOn(value, ',')) {
        std::optional<AceRecord> ace = ParseAce(entry);
        if (!ace) return "access entry '" + std::string(entry) + "' cannot be read";
        r->dacl.push_back(*ace);
      }
    }
  } else {
    return "unknown field '" + std::string(name) + "'";
  }
  return "";
}

// --- Keys -----------------------------------------------------------------

// The normalised path and its key (the path without case), or nullopt.
struct PathKey {
  std::u16string path;
  std::u16string key;
};

std::optional<PathKey> KeyOf(std::u16string_view win_path) {
  std::optional<std::u16string> norm = NormalizeWinPath(win_path);
  if (!norm) return std::nullopt;
  PathKey k{*norm, *norm};
  // Upper-casing works unit by unit, so key and path keep the same length; MoveRecords cuts both
  // at the same offset.
  for (char16_t& c : k.key) c = WCharUpper(c);
  return k;
}

bool IsRootKey(const std::u16string& key) { return !key.empty() && key.back() == u'\\'; }

// The normaliser resolves the added "..", so C:\A\B turns into C:\A\B\.. and then C:\A.
std::u16string ParentKey(const std::u16string& key) {
  std::optional<PathKey> parent = KeyOf(key + u"\\..");
  return parent ? parent->key : key;
}

// Whether key is below (or is) base.
bool IsUnder(const std::u16string& key, const std::u16string& base) {
  if (key == base) return true;
  if (key.size() <= base.size() || key.compare(0, base.size(), base) != 0) return false;
  // The character after the prefix must be a separator, or C:\ABC would count as below C:\AB; a
  // root's key already ends with one.
  return IsRootKey(base) || key[base.size()] == u'\\';
}

// --- The store ----------------------------------------------------------------

struct Entry {
  std::u16string path;  // as first written
  FileRecord record;
};
using Records = std::map<std::u16string, Entry>;  // by key

// Stands for the state of the store file, to notice a write by another process without reading it.
// Two missing files compare equal, so the lack of a store is cached too.
struct Signature {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  bool operator==(const Signature& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

// mu guards the other fields. While unreadable is set the records are empty and Rewrite refuses to
// write, so a store that could not be read is not replaced by an empty one.
struct Store {
  std::mutex mu;
  std::string file;  // host path the cache is of
  Signature signature;
  bool loaded = false;
  bool unreadable = false;
  Records records;
  std::vector<std::string> refused_lines;  // as written, to keep aside
  std::vector<std::string> problems;       // of the last read
  std::set<std::string> named;             // every problem seen this run
  std::vector<std::string> named_order;
  DescriptorReader reader = nullptr;
};

Store& S() {
  static Store* s = new Store();  // used from detach paths
  return *s;
}

Signature SignatureOf(const std::string& file) {
  struct stat st;
  Signature sig;
  if (stat(file.c_str(), &st) != 0) return sig;
  sig.exists = true;
  sig.dev = st.st_dev;
  sig.ino = st.st_ino;
  sig.size = st.st_size;
  sig.mtime = st.st_mtim;
  return sig;
}

void Name(Store& s, const std::string& problem) {
  s.problems.push_back(problem);
  if (s.named.insert(problem).second) s.named_order.push_back(problem);
}

// Adds to the records LoadLocked has just cleared. A line that cannot be read is named and kept in
// refused_lines without stopping the rest, and number counts blank and comment lines too, so that
// it matches an editor's.
void ParseStore(Store& s, const std::string& bytes) {
  std::string_view text = bytes;
  size_t number = 0;
  std::map<std::u16string, size_t> line_of;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    auto refuse = [&](const std::string& why) {
      Name(s, s.file + ":" + std::to_string(number) + ": " + why);
      s.refused_lines.emplace_back(line);
    };
    std::vector<std::string_view> fields = SplitOn(line, '\t');
    const std::u16string path = Utf8ToUtf16(fields[0]);
    std::optional<PathKey> key = KeyOf(path);
    // The path must already be in normal form, and must survive the trip to UTF-16 and back, which
    // catches text the conversion had to alter.
    if (!key || key->path != path || Utf16ToUtf8(path) != fields[0]) {
      refuse("'" + std::string(fields[0]) + "' is not a normalised Windows path");
      continue;
    }
    FileRecord record;
    std::string why;
    for (size_t i = 1; i < fields.size() && why.empty(); ++i) why = ParseField(fields[i], &record);
    if (!why.empty()) {
      refuse(why);
      continue;
    }
    if (auto seen = line_of.find(key->key); seen != line_of.end())
      Name(s, s.file + ":" + std::to_string(number) + ": " + std::string(fields[0]) +
                  " is given again; line " + std::to_string(seen->second) + " no longer counts");
    line_of[key->key] = number;
    // A path without fields has no record, as the writer leaves it out:
    // its line still counts as the path's last.
    if (record.Empty()) {
      // Needed when an earlier line gave this path a record: the last line wins even when it says
      // nothing.
      s.records.erase(key->key);
      continue;
    }
    s.records[key->key] = Entry{key->path, std::move(record)};
  }
}

// Brings the cache up to date with the store file of the current root.
void LoadLocked(Store& s, bool force) {
  const std::string root = MachineRoot();
  const std::string file = root.empty() ? "" : root + "/" + kStoreName;
  // Taken before the read: if the file is replaced in between, the next call sees another
  // signature and reads again instead of keeping old contents.
  Signature sig = file.empty() ? Signature{} : SignatureOf(file);
  if (!force && s.loaded && s.file == file && s.signature == sig) return;
  s.file = file;
  s.signature = sig;
  s.loaded = true;
  s.unreadable = false;
  s.records.clear();
  s.refused_lines.clear();
  s.problems.clear();
  if (file.empty() || !sig.exists) return;
  std::string bytes;
  DWORD error = ERROR_SUCCESS;
  switch (ReadStateFile(file, kMaxStoreBytes, &bytes, &error)) {
    case StateRead::kOk:
      ParseStore(s, bytes);
      break;
    case StateRead::kMissing:
      break;
    case StateRead::kTooLarge:
      s.unreadable = true;
      Name(s, file + ": file too large, not read");
      break;
    case StateRead::kFailed:
      s.unreadable = true;
      Name(s, file + ": cannot be read: " + ErrorText(error));
      break;
  }
}

std::string Serialise(const Records& records) {
  std::string out =
      "# file attributes and access rights: PATH, then attr=, owner=, dacl= (tab-separated)\n";
  for (const auto& [key, entry] : records) out += FormatLine(entry.path, entry.record) + "\n";
  return out;
}

// Runs change on a copy of the records under the lock and writes the store
// when anything changed.
bool Rewrite(const std::function<bool(Records&)>& change, DWORD* error) {
  Store& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  const std::string root = MachineRoot();
  if (root.empty()) {
    *error = ERROR_PATH_NOT_FOUND;
    return false;
  }
  // Taken before the reload, so that no other process using this lock can write between the read
  // and the replacement and have its change lost.
  StateFileLock lock(root + "/" + kStoreName + ".lock", StateFileLock::Mode::kExclusive);
  if (!lock.ok()) {
    *error = ERROR_ACCESS_DENIED;
    return false;
  }
  LoadLocked(s, true);
  if (s.unreadable) {
    *error = ERROR_INVALID_DATA;
    return false;
  }
  // change works on a copy, so when a write below fails the cache still shows the records as they
  // were read.
  Records next = s.records;
  if (!change(next)) return true;
  for (auto it = next.begin(); it != next.end();)
    it = it->second.record.Empty() ? next.erase(it) : std::next(it);
  // Refused lines go beside the store before it is written without them.
  if (!s.refused_lines.empty()) {
    std::string kept;
    ReadStateFile(s.file + ".corrupt", kMaxStoreBytes, &kept);
    for (const std::string& line : s.refused_lines) kept += line + "\n";
    if (!WriteStateFile(s.file + ".corrupt", kept, error)) return false;
  }
  if (!WriteStateFile(s.file, Serialise(next), error)) return false;
  s.records = std::move(next);
  s.refused_lines.clear();
  // The new signature keeps the next LoadLocked from reading back what was just written.
  s.signature = SignatureOf(s.file);
  return true;
}

// A copy of the records for reading.
Records Snapshot() {
  Store& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  LoadLocked(s, false);
  return s.records;
}

// Whether the store holds a record of key or of a path under it; the file
// calls ask before they take the store's lock.
bool AnyUnder(const std::u16string& key) {
  Store& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  LoadLocked(s, false);
  for (auto it = s.records.lower_bound(key); it != s.records.end(); ++it) {
    if (IsUnder(it->first, key)) return true;
    // Keys that share the prefix lie together in the map, but not all are below key: after C:\A
    // comes C:\A-B and only then C:\A\X, since '-' sorts before the backslash. So a miss goes on,
    // and the loop ends where the prefix does.
    if (it->first.compare(0, key.size(), key) != 0) break;
  }
  return false;
}

// The DACL a path inherits from a folder's DACL.
std::vector<AceRecord> Inherit(const std::vector<AceRecord>& parent, bool is_folder) {
  // For a file, an entry needs object-inherit and loses its inheritance flags. A folder takes a
  // container-inherit entry for itself and passes it on, unless no-propagate stops it there. So
  // oi+ci becomes inh on a file and oi+ci+inh on a subfolder, while oi+ci+np becomes plain inh on
  // both.
  std::vector<AceRecord> out;
  for (const AceRecord& ace : parent) {
    const bool oi = ace.flags & OBJECT_INHERIT_ACE;
    const bool ci = ace.flags & CONTAINER_INHERIT_ACE;
    const bool np = ace.flags & NO_PROPAGATE_INHERIT_ACE;
    AceRecord child = ace;
    if (!is_folder) {
      if (!oi) continue;
      child.flags = INHERITED_ACE;
    } else if (ci) {
      child.flags =
          np ? INHERITED_ACE
             : static_cast<BYTE>((ace.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE)) |
                                 INHERITED_ACE);
    } else if (oi && !np) {
      // Reaches the files further down only.
      child.flags = OBJECT_INHERIT_ACE | INHERIT_ONLY_ACE | INHERITED_ACE;
    } else {
      continue;
    }
    out.push_back(child);
  }
  return out;
}

struct Dacl {
  bool null = false;
  std::vector<AceRecord> aces;
};

// Climbs until a path has its own DACL or is a root, then applies Inherit once per level on the
// way back. A recorded DACL is used as it stands, so nothing from above it is mixed in. Ancestors
// count as folders whatever is_folder says of the path itself.
Dacl EffectiveDacl(const Records& records, const std::u16string& key, bool is_folder) {
  if (auto it = records.find(key); it != records.end() && it->second.record.has_dacl)
    return Dacl{it->second.record.null_dacl, it->second.record.dacl};
  if (IsRootKey(key)) return Dacl{false, DefaultRootDacl()};
  const Dacl parent = EffectiveDacl(records, ParentKey(key), true);
  // Below a null DACL there is nothing to inherit and nothing withheld.
  if (parent.null) return parent;
  return Dacl{false, Inherit(parent.aces, is_folder)};
}

// False also when the path cannot be mapped or does not exist, so such a path inherits as a file.
bool IsFolderPath(std::u16string_view win_path) {
  std::optional<std::string> host = MapPath(win_path);
  struct stat st;
  return host && stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool IsSidText(std::string_view text) {
  if (text.substr(0, 4) != "S-1-") return false;
  std::vector<std::string_view> parts = SplitOn(text.substr(4), '-');
  // One authority of up to 48 bits and at most fifteen sub-authorities of 32 bits. S-1-5 alone
  // passes; S-1-5-4294967296 does not.
  if (parts.size() > 16) return false;
  uint64_t v = 0;
  if (!ParseNumber(parts[0], 10, (uint64_t{1} << 48) - 1, &v)) return false;
  for (size_t i = 1; i < parts.size(); ++i)
    if (!ParseNumber(parts[i], 10, 0xFFFFFFFFu, &v)) return false;
  return true;
}

std::optional<std::string> SidFromName(std::string_view name) {
  static const struct {
    const char* name;
    const char* sid;
  } kNames[] = {{"Everyone", kSidEveryone},
                {"SYSTEM", kSidSystem},
                {"Administrators", kSidAdministrators},
                {"Users", kSidUsers}};
  for (const auto& n : kNames)
    if (WStrIEqual(Utf8ToUtf16(name), Utf8ToUtf16(n.name))) return std::string(n.sid);
  if (IsSidText(name)) return std::string(name);
  return std::nullopt;
}

std::string UserSid(std::u16string_view user) {
  if (WStrIEqual(user, u"SYSTEM")) return kSidSystem;
  // FNV-1a over the name without case: the same user has the same SID on
  // every run and every machine root.
  uint32_t hash = 2166136261u;
  for (char16_t c : user) {
    const char16_t u = WCharUpper(c);
    for (int shift : {0, 8}) {
      hash ^= static_cast<uint8_t>(u >> shift);
      hash *= 16777619u;
    }
  }
  // The last part lies between 1000 and 1073742822, which keeps it within the 32 bits IsSidText
  // allows.
  return "S-1-5-21-1004336348-1177238915-682003330-" + std::to_string(1000 + hash % 0x3FFFFFFFu);
}

std::optional<FileRecord> OwnRecord(std::u16string_view win_path) {
  std::optional<PathKey> key = KeyOf(win_path);
  if (!key) return std::nullopt;
  Store& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  LoadLocked(s, false);
  auto it = s.records.find(key->key);
  if (it == s.records.end()) return std::nullopt;
  return it->second.record;
}

DWORD StoredAttributes(std::u16string_view win_path) {
  {
    // The common case, a machine with no store, costs one stat.
    Store& s = S();
    std::lock_guard<std::mutex> guard(s.mu);
    LoadLocked(s, false);
    if (s.records.empty()) return 0;
  }
  // The block above has released the mutex, which OwnRecord takes again; calling it inside would
  // lock the same mutex twice.
  std::optional<FileRecord> r = OwnRecord(win_path);
  return r ? r->attributes : 0;
}

FileSecurity EffectiveSecurity(std::u16string_view win_path, bool is_folder) {
  FileSecurity out;
  out.owner = kSidAdministrators;
  out.owner_defaulted = true;
  std::optional<PathKey> key = KeyOf(win_path);
  if (!key) return out;
  // One snapshot serves owner and DACL, so both come from the same state of the store. The owner
  // is not inherited: without one of its own the path belongs to Administrators.
  const Records records = Snapshot();
  if (auto it = records.find(key->key); it != records.end() && it->second.record.owner) {
    out.owner = *it->second.record.owner;
    out.owner_defaulted = false;
  }
  const Dacl dacl = EffectiveDacl(records, key->key, is_folder);
  out.null_dacl = dacl.null;
  out.dacl = dacl.aces;
  return out;
}

bool UpdateRecord(std::u16string_view win_path, const std::function<void(FileRecord&)>& change,
                  DWORD* error) {
  std::optional<PathKey> key = KeyOf(win_path);
  if (!key) {
    *error = ERROR_INVALID_NAME;
    return false;
  }
  return Rewrite(
      [&](Records& records) {
        Entry& e = records[key->key];
        if (e.path.empty()) e.path = key->path;
        const std::string before = FormatLine(e.path, e.record);
        change(e.record);
        const bool changed = FormatLine(e.path, e.record) != before;
        // Rewrite drops its copy when this returns false and weeds out records left empty, so
        // clearing the last field removes the line.
        if (e.record.Empty() && !changed) records.erase(key->key);
        return changed;
      },
      error);
}

void ForgetRecords(std::u16string_view win_path) {
  std::optional<PathKey> key = KeyOf(win_path);
  if (!key || !AnyUnder(key->key)) return;
  DWORD error = 0;
  (void)Rewrite(
      [&](Records& records) {
        bool changed = false;
        for (auto it = records.begin(); it != records.end();) {
          if (IsUnder(it->first, key->key)) {
            it = records.erase(it);
            changed = true;
          } else {
            ++it;
          }
        }
        return changed;
      },
      &error);
}

void MoveRecords(std::u16string_view from, std::u16string_view to) {
  std::optional<PathKey> src = KeyOf(from);
  std::optional<PathKey> dst = KeyOf(to);
  // A rename that changes only case leaves the key alone and so moves nothing. Records under the
  // target matter even when the source has none, since the moved file must not take on those of
  // the file it replaces.
  if (!src || !dst || src->key == dst->key || (!AnyUnder(src->key) && !AnyUnder(dst->key))) return;
  DWORD error = 0;
  (void)Rewrite(
      [&](Records& records) {
        std::vector<std::pair<std::u16string, Entry>> moving;
        bool changed = false;
        for (auto it = records.begin(); it != records.end();) {
          if (IsUnder(it->first, dst->key)) {
            it = records.erase(it);
            changed = true;
          } else if (IsUnder(it->first, src->key)) {
            moving.emplace_back(*it);
            it = records.erase(it);
          } else {
            ++it;
          }
        }
        for (auto& [key, entry] : moving) {
          // With C:\Old moved to C:\New, tail is 6, so C:\OLD\F.TXT becomes C:\NEW plus \F.TXT.
          // For the path itself the rest is empty.
          const size_t tail = src->key.size();
          records[dst->key + key.substr(tail)] =
              Entry{dst->path + entry.path.substr(tail), std::move(entry.record)};
          changed = true;
        }
        return changed;
      },
      &error);
}

void CopyRecordAttributes(std::u16string_view from, std::u16string_view to) {
  const DWORD bits = StoredAttributes(from);
  // Nothing to copy is still a change when the target has bits, which must then be cleared.
  if (bits == 0 && StoredAttributes(to) == 0) return;
  DWORD error = 0;
  (void)UpdateRecord(
      to, [&](FileRecord& r) { r.attributes = bits; }, &error);
}

AccessIdentity MachineIdentity() {
  const Identity id = ThreadIdentity();
  return AccessIdentity{id.user, id.admin};
}

DWORD EffectiveAccess(std::u16string_view win_path, const AccessIdentity& who) {
  const FileSecurity sec = EffectiveSecurity(win_path, IsFolderPath(win_path));
  const std::string user = UserSid(who.user);
  const bool system = user == kSidSystem;
  auto applies = [&](const std::string& sid) {
    // SYSTEM counts as an administrator even without the admin flag, but not as one of Users.
    return sid == user || sid == kSidEveryone || (sid == kSidUsers && !system) ||
           (sid == kSidAdministrators && (who.admin || system));
  };
  const bool owner = applies(sec.owner);
  // Set before the entries are read, so a deny entry cannot take these two rights from the owner.
  DWORD granted = owner ? (READ_CONTROL | WRITE_DAC) : 0;
  if (sec.null_dacl) return FILE_ALL_ACCESS;
  DWORD denied = 0;
  for (const AceRecord& ace : sec.dacl) {
    if ((ace.flags & INHERIT_ONLY_ACE) || !applies(ace.sid)) continue;
    const DWORD mask = MapGeneric(ace.mask);
    // Order decides: the first entry to name a right settles it. Deny write followed by allow all
    // grants everything except write, while the same two the other way round grant everything.
    if (ace.deny) {
      denied |= mask & ~granted;
    } else {
      granted |= mask & ~denied;
    }
  }
  return granted;
}

std::vector<std::string> FileRecordDiagnostics() {
  Store& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  LoadLocked(s, false);
  // Lists each distinct problem once, in the order first met, including ones a later reload no
  // longer finds.
  return s.named_order;
}

void SetDescriptorReader(DescriptorReader reader) {
  Store& s = S();
  std::lock_guard<std::mutex> guard(s.mu);
  s.reader = reader;
}

std::optional<std::string> CreatorOwner() {
  const Identity id = ThreadIdentity();
  const std::string sid = UserSid(id.user);
  // An administrator's new objects belong to Administrators, the owner a
  // path without a record reads with already.
  if (sid != kSidSystem && id.admin) return std::nullopt;
  return sid;
}

void RecordCreatedSecurity(std::u16string_view win_path, const void* security_attributes) {
  FileRecord given;
  const auto* sa = static_cast<const SECURITY_ATTRIBUTES*>(security_attributes);
  if (sa != nullptr && sa->lpSecurityDescriptor != nullptr) {
    DescriptorReader reader;
    {
      Store& s = S();
      std::lock_guard<std::mutex> guard(s.mu);
      // Copied out so the reader runs without the mutex, which it would need if it called back
      // into the store.
      reader = s.reader;
    }
    // A reader may have filled part of the record before it failed, so that is thrown away and the
    // creator's default owner applies.
    if (reader == nullptr || !reader(sa->lpSecurityDescriptor, &given)) given = FileRecord{};
  }
  if (!given.owner) given.owner = CreatorOwner();
  if (!given.owner && !given.has_dacl) return;
  DWORD error = 0;
  (void)UpdateRecord(
      win_path,
      [&](FileRecord& r) {
        // Only what was given is overwritten; attributes already recorded for the path stay.
        if (given.owner) r.owner = given.owner;
        if (given.has_dacl) {
          r.has_dacl = true;
          r.null_dacl = given.null_dacl;
          r.dacl = given.dacl;
        }
      },
      &error);
}

}  // namespace platform
