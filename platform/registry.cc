/*
 * Implements the Win32 registry calls on top of one text file per hive, kept in a directory under
 * the machine root. A call takes the process-wide Registry lock, resolves its handle to a hive and
 * a path of names, and has LoadHive compare the file with the cached copy before it walks the key
 * tree. A change also takes the hive's lock file, loads again under it, edits the tree in memory
 * and has SaveHive replace the whole file. If the save fails the cached tree is thrown away, so
 * memory never keeps a change the disk does not have. Key pointers die with the tree they point
 * into, so handles hold names and a pointer is used only within one call.
 */
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/wstr.h"

// An open key: the hive and the path of stored names from its root. The key
// itself is looked up again on every call, so that changes written by other
// processes are seen.
struct RegKeyRecord {
  int hive;
  std::vector<std::u16string> path;
  // Rights granted when the handle was opened, already mapped by MapSam. Later calls test their
  // needed right against this and do not look at the rights of the parent handle again.
  REGSAM access;
};

namespace {

// ---- The tree ----------------------------------------------------------------

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  // Raw bytes exactly as the caller set them. Text is UTF-16 with the low byte first, and nothing
  // here adds a missing NUL.
  std::vector<BYTE> data;
};

// Upper-cases one UTF-16 unit at a time, so the length never changes. The result is the lookup key
// of Key::subkeys; the name as first written stays in Key::name.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = WCharUpper(c);
  return out;
}

// One node of a hive tree. It owns its subkeys through unique_ptr, so erasing an entry from the
// map frees the whole branch below it.
struct Key {
  std::u16string name;
  std::vector<Value> values;                               // in the order first set
  // The map order is also the order of RegEnumKeyExW and of the sections in the file. Inserting
  // and looking up must both go through Fold, or "Foo" and "FOO" would become two keys.
  std::map<std::u16string, std::unique_ptr<Key>> subkeys;  // by folded name

  Key* Sub(std::u16string_view n) const {
    auto it = subkeys.find(Fold(n));
    return it == subkeys.end() ? nullptr : it->second.get();
  }
  // Linear search ignoring case. The pointer goes stale as soon as values grows or shrinks. An
  // empty n finds the value with the empty name, which is how the default value is stored.
  Value* Find(std::u16string_view n) {
    for (Value& v : values)
      if (WStrIEqual(v.name, n)) return &v;
    return nullptr;
  }
};

// Follows path from root and gives nullptr as soon as a part is missing. An empty path gives root
// itself, which is how a predefined handle reaches its hive root.
Key* Walk(Key* root, const std::vector<std::u16string>& path) {
  Key* k = root;
  for (const auto& part : path) {
    if (k == nullptr) return nullptr;
    k = k->Sub(part);
  }
  return k;
}

// ---- Hives -------------------------------------------------------------------

enum Hive { kHkcr = 0, kHkcu = 1, kHklm = 2, kHku = 3, kHiveCount = 4 };
constexpr const char* kHiveNames[kHiveCount] = {"HKCR", "HKCU", "HKLM", "HKU"};

// In UTF-16 units without the NUL. Both the API side (ParseSubkey) and the file side
// (ParseKeyPath) apply it.
constexpr size_t kMaxKeyName = 255;
constexpr size_t kMaxValueName = 16383;
// Parts from the hive root. ParseKeyPath and OpenOrCreate both refuse longer paths before
// EnsureKey runs, which bounds the recursion of WriteKeyText.
constexpr size_t kMaxDepth = 512;

// A hive as last read. The file is read again on every call and parsed again
// only when its bytes differ: file times are too coarse to tell two quick
// writes apart.
struct HiveState {
  std::string path;  // host path of the file this state was read from
  bool exists = false;
  std::string bytes;  // the file as read (or as last written)
  std::unique_ptr<Key> root = std::make_unique<Key>();
  // One text per refused line or failed read, as "HKLM.reg:12: bad dword". While it is non-empty,
  // SaveHive first copies the old file aside.
  std::vector<std::string> problems;
  bool unusable = false;  // too large or unreadable: never written over
};

// State shared by all threads of the process; mu guards every other member.
struct Registry {
  // Not recursive. OpenOrCreate and Modify lock it themselves, so functions that call them must
  // not hold it, while helpers such as LoadHive, Resolve and ReadKey expect it to be held already.
  std::mutex mu;
  HiveState hives[kHiveCount];
  // Live handles. Membership is what makes a handle valid, and it is tested before the pointer is
  // followed.
  std::set<RegKeyRecord*> open;
  bool write_denied = false;
};

Registry& R() {
  static Registry* r = new Registry();  // never destroyed: used from detach paths
  return *r;
}

// Empty when there is no machine root. Hives then read as missing and empty, and SaveHive refuses
// changes with ERROR_CANTWRITE.
std::string RegistryDir() {
  std::string root = platform::MachineRoot();
  return root.empty() ? std::string() : root + "/registry";
}

// ---- Text form -----------------------------------------------------------------

std::string Escape(std::u16string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t c : s) {
    if (c == u'%') {
      out += "%%";
    } else if (c >= 0x20 && c < 0x7F && c != u'"' && c != u']') {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(c >> shift) & 0xF]);
    }
  }
  return out;
}

// Accepts both cases, since Escape writes upper-case digits and HexBytes lower-case ones. Callers
// take -1 as a syntax error.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text between the writer's escapes is taken as UTF-8 (so a hand-edited
// hive may hold non-ASCII text directly).
std::optional<std::u16string> Unescape(std::string_view s) {
  std::u16string out;
  // Collects plain bytes until the next escape. A UTF-8 character may span several bytes, so the
  // run is converted whole and not byte by byte.
  std::string run;
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    // Raw control characters, a tab included, are refused; the writer emits them as %0009 and the
    // like.
    if (b < 0x20) return std::nullopt;
    if (s[i] != '%') {
      run.push_back(s[i]);
      continue;
    }
    out += Utf8ToUtf16(run);
    run.clear();
    if (i + 1 < s.size() && s[i + 1] == '%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // Four digits must follow the '%'. For "%0041" i is 0 and the size 5, so 4 >= 5 is false and
    // the unit 0x41 is read; "%004" has size 4 and is refused.
    if (i + 4 >= s.size()) return std::nullopt;
    unsigned unit = 0;
    for (size_t j = 1; j <= 4; ++j) {
      int d = HexDigit(s[i + j]);
      if (d < 0) return std::nullopt;
      unit = unit * 16 + static_cast<unsigned>(d);
    }
    out.push_back(static_cast<char16_t>(unit));
    i += 4;
  }
  out += Utf8ToUtf16(run);
  return out;
}

// Joins byte pairs, low byte first: AC 20 becomes U+20AC. An odd last byte would be dropped, so
// callers check for an even size beforehand.
std::vector<char16_t> Units(const std::vector<BYTE>& data) {
  std::vector<char16_t> u(data.size() / 2);
  for (size_t i = 0; i < u.size(); ++i)
    u[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return u;
}

// The reverse of Units. It appends and adds no NUL, so callers put the terminator in themselves.
void PutUnits(std::u16string_view s, std::vector<BYTE>* out) {
  for (char16_t c : s) {
    out->push_back(static_cast<BYTE>(c & 0xFF));
    out->push_back(static_cast<BYTE>(c >> 8));
  }
}

// Data that is one text and its NUL.
bool IsPlainText(const std::vector<BYTE>& data) {
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  auto u = Units(data);
  // The first NUL must be the last unit. Text without a NUL fails as well, because find then
  // returns end(). The size check above guarantees at least one unit, so end() - 1 exists.
  return std::find(u.begin(), u.end(), 0) == u.end() - 1;
}

// Data that is non-empty texts, each with its NUL, and a final NUL.
bool IsPlainMulti(const std::vector<BYTE>& data) {
  // Six bytes is the shortest case: a text of one unit, its NUL and the final NUL.
  if (data.size() < 6 || data.size() % 2 != 0) return false;
  auto u = Units(data);
  size_t n = u.size();
  if (u[0] == 0 || u[n - 1] != 0 || u[n - 2] != 0) return false;
  // An empty text in the middle would show up as two NULs in a row. The bound leaves out the
  // closing pair: for "a", NUL, "b", NUL, NUL the pairs starting at 0, 1 and 2 are tested, not the
  // one at 3.
  for (size_t i = 0; i + 2 < n; ++i)
    if (u[i] == 0 && u[i + 1] == 0) return false;
  return true;
}

std::string HexBytes(const std::vector<BYTE>& data) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < data.size(); ++i) {
    if (i > 0) out.push_back(',');
    out.push_back(kHex[data[i] >> 4]);
    out.push_back(kHex[data[i] & 0xF]);
  }
  return out;
}

// Picks the readable form only when parsing it gives back the same bytes. Everything else falls
// through to the hex form with its type number, so odd data is kept exactly: a REG_SZ of 41 00,
// which lacks its NUL, becomes hex(1):41,00.
std::string DataText(const Value& v) {
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsPlainText(v.data)) {
    auto u = Units(v.data);
    std::string text = Escape(std::u16string_view(u.data(), u.size() - 1));
    return (v.type == REG_SZ ? "sz:\"" : "expand_sz:\"") + text + "\"";
  }
  if (v.type == REG_MULTI_SZ && IsPlainMulti(v.data)) {
    auto u = Units(v.data);
    std::string out = "multi_sz:";
    // Cuts the NUL of the last text and the final NUL, so the remaining NULs are separators
    // between texts.
    std::u16string_view all(u.data(), u.size() - 2);
    size_t start = 0;
    // The last text ends at all.size(), which moves start to one past it and stops the loop.
    while (start <= all.size()) {
      size_t end = all.find(u'\0', start);
      if (end == std::u16string_view::npos) end = all.size();
      if (start > 0) out.push_back(',');
      out += "\"" + Escape(all.substr(start, end - start)) + "\"";
      start = end + 1;
    }
    return out;
  }
  if (v.type == REG_DWORD && v.data.size() == 4) {
    char buf[16];
    // Low byte first, so 01 00 00 00 is written as dword:00000001. The top byte is widened to
    // unsigned before the shift, as it could otherwise reach the sign bit of an int.
    uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t{v.data[3]} << 24);
    snprintf(buf, sizeof buf, "dword:%08x", n);
    return buf;
  }
  if (v.type == REG_BINARY) return "hex:" + HexBytes(v.data);
  return "hex(" + std::to_string(v.type) + "):" + HexBytes(v.data);
}

// Writes a key before its subkeys, in map order, so the same tree always gives the same text. A
// key without values still gets its header, otherwise it would be gone after the next load. The
// root gets a header, "[]", only when it has values; ParseKeyPath reads that as the empty path.
void WriteKeyText(const Key& k, const std::string& path, bool is_root, std::string* out) {
  if (!is_root || !k.values.empty()) {
    *out += "\n[" + path + "]\n";
    for (const Value& v : k.values) *out += "\"" + Escape(v.name) + "\"=" + DataText(v) + "\n";
  }
  for (const auto& [folded, sub] : k.subkeys) {
    std::string name = Escape(sub->name);
    WriteKeyText(*sub, is_root ? name : path + "\\" + name, false, out);
  }
}

std::string SerializeHive(const Key& root, const char* hive_name) {
  std::string out = "; TAVO registry hive " + std::string(hive_name) + ", format 1\n";
  WriteKeyText(root, "", true, &out);
  return out;
}

// Parses a quoted text at s[*pos] and moves *pos behind it.
std::optional<std::u16string> ParseQuoted(std::string_view s, size_t* pos) {
  if (*pos >= s.size() || s[*pos] != '"') return std::nullopt;
  // The next quote is always the end, because a quote inside the text is written as %0022.
  size_t close = s.find('"', *pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto text = Unescape(s.substr(*pos + 1, close - *pos - 1));
  *pos = close + 1;
  return text;
}

// Reads pairs of digits with single commas between them: "0a,ff" gives two bytes. An empty text is
// valid and gives no bytes, while a trailing comma is refused because the next round finds no
// pair.
std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view s) {
  std::vector<BYTE> out;
  if (s.empty()) return out;
  for (size_t i = 0;; i += 3) {
    if (i + 2 > s.size()) return std::nullopt;
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
    if (i + 2 == s.size()) return out;
    if (s[i + 2] != ',') return std::nullopt;
    if (out.size() >= platform::kMaxRegValueBytes) return std::nullopt;
  }
}

// Parses `"name"=form:data`; an error text when the line is refused.
std::optional<std::string> ParseValueLine(std::string_view line, Value* v) {
  size_t pos = 0;
  auto name = ParseQuoted(line, &pos);
  if (!name) return "bad value name";
  if (name->size() > kMaxValueName) return "value name too long";
  if (pos >= line.size() || line[pos] != '=') return "missing '=' after the value name";
  // Takes the first colon after '='. Colons in the value name lie before pos, and those in the
  // data stay in rest.
  size_t colon = line.find(':', pos + 1);
  if (colon == std::string_view::npos) return "missing data form";
  std::string_view form = line.substr(pos + 1, colon - pos - 1);
  std::string_view rest = line.substr(colon + 1);
  v->name = *name;
  v->data.clear();
  if (form == "sz" || form == "expand_sz") {
    size_t p = 0;
    auto text = ParseQuoted(rest, &p);
    // The closing quote must end the line, and an escaped NUL inside is refused, so text read here
    // always passes IsPlainText when written back.
    if (!text || p != rest.size() || text->find(u'\0') != std::u16string::npos)
      return "bad text data";
    v->type = form == "sz" ? REG_SZ : REG_EXPAND_SZ;
    PutUnits(*text, &v->data);
    PutUnits(std::u16string(1, 0), &v->data);
  } else if (form == "multi_sz") {
    v->type = REG_MULTI_SZ;
    size_t p = 0;
    for (;;) {
      auto text = ParseQuoted(rest, &p);
      // An empty text would look like the end of the list, so it is refused, as IsPlainMulti does
      // on the way out.
      if (!text || text->empty() || text->find(u'\0') != std::u16string::npos)
        return "bad text list";
      PutUnits(*text, &v->data);
      PutUnits(std::u16string(1, 0), &v->data);
      if (p == rest.size()) break;
      if (rest[p] != ',') return "bad text list";
      ++p;
    }
    PutUnits(std::u16string(1, 0), &v->data);
  } else if (form == "dword") {
    if (rest.empty() || rest.size() > 8) return "bad dword";
    uint32_t n = 0;
    for (char c : rest) {
      int d = HexDigit(c);
      if (d < 0) return "bad dword";
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v->type = REG_DWORD;
    // Stored low byte first whatever the host's byte order: dword:1 gives 01 00 00 00. Fewer than
    // eight digits are accepted.
    for (int i = 0; i < 4; ++i) v->data.push_back(static_cast<BYTE>(n >> (8 * i)));
  } else if (form == "hex" || (form.starts_with("hex(") && form.ends_with(")"))) {
    if (form == "hex") {
      v->type = REG_BINARY;
    } else {
      // Drops "hex(" and ")": for "hex(7)" the size is 6, so one character from position 4 is
      // taken.
      std::string_view digits = form.substr(4, form.size() - 5);
      // At most ten digits keeps t far inside 64 bits, so the range test after the loop sees the
      // true number.
      if (digits.empty() || digits.size() > 10) return "bad type number";
      uint64_t t = 0;
      for (char c : digits) {
        if (c < '0' || c > '9') return "bad type number";
        t = t * 10 + static_cast<uint64_t>(c - '0');
      }
      if (t > 0xFFFFFFFFu) return "bad type number";
      v->type = static_cast<DWORD>(t);
    }
    auto bytes = ParseHexBytes(rest);
    if (!bytes) return "bad hex data";
    v->data = std::move(*bytes);
  } else {
    return "unknown data form";
  }
  if (v->data.size() > platform::kMaxRegValueBytes) return "data too large";
  return std::nullopt;
}

// Splits first and unescapes each part afterwards. An empty text is the root; an empty part, as in
// "a\\\\b", refuses the whole path.
std::optional<std::vector<std::u16string>> ParseKeyPath(std::string_view inner) {
  std::vector<std::u16string> path;
  if (inner.empty()) return path;
  size_t start = 0;
  for (;;) {
    size_t end = inner.find('\\', start);
    if (end == std::string_view::npos) end = inner.size();
    auto part = Unescape(inner.substr(start, end - start));
    if (!part || part->empty() || part->size() > kMaxKeyName) return std::nullopt;
    path.push_back(std::move(*part));
    if (path.size() > kMaxDepth) return std::nullopt;
    if (end == inner.size()) return path;
    start = end + 1;
  }
}

// Creates whatever is missing along path. Keys that exist keep their stored spelling, so part only
// names new ones. A header for a deep key therefore also creates its parents.
Key* EnsureKey(Key* root, const std::vector<std::u16string>& path) {
  Key* k = root;
  for (const auto& part : path) {
    auto& slot = k->subkeys[Fold(part)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = part;
    }
    k = slot.get();
  }
  return k;
}

// Reads what it can and records the rest in st->problems; one bad line never stops the load.
// Headers that repeat a key add to the same key, and of two values with the same name the first is
// kept.
void ParseHive(std::string_view text, const std::string& file_name, HiveState* st) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Key* current = nullptr;
  size_t line_no = 0;
  auto refuse = [&](const std::string& why) {
    st->problems.push_back(file_name + ":" + std::to_string(line_no) + ": " + why);
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    ++line_no;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Cleared before the header is checked, so values below a bad header are refused and do not
      // land in the key above it.
      current = nullptr;
      // A lone "[" fails here too, so the length size() - 2 below cannot wrap around.
      if (line.back() != ']') {
        refuse("key header without ']'");
        continue;
      }
      auto path = ParseKeyPath(line.substr(1, line.size() - 2));
      if (!path) {
        refuse("bad key path");
        continue;
      }
      current = EnsureKey(st->root.get(), *path);
    } else if (line.front() == '"') {
      if (current == nullptr) {
        refuse("value outside a valid key");
        continue;
      }
      Value v;
      if (auto why = ParseValueLine(line, &v)) {
        refuse(*why);
      } else if (current->Find(v.name) != nullptr) {
        refuse("duplicate value");
      } else {
        current->values.push_back(std::move(v));
      }
    } else {
      refuse("not a key header or a value");
    }
  }
}

// ---- Host files ----------------------------------------------------------------

void MakeDirs(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i == dir.size() || dir[i] == '/') mkdir(dir.substr(0, i).c_str(), 0755);
  }
}

// Temporary beside the file, flushed to disk, renamed over it.
bool WriteHostFileAtomic(const std::string& path, const std::string& bytes) {
  static std::atomic<unsigned> counter{0};
  std::string tmp =
      path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1));
  int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    if (n > 0) done += static_cast<size_t>(n);
  }
  // Must come before the rename, or a crash could leave the final name pointing at data that never
  // reached the disk.
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok || rename(tmp.c_str(), path.c_str()) != 0) {
    unlink(tmp.c_str());
    return false;
  }
  return true;
}

// kMissing stands only for a file that does not exist, which is a valid empty hive. Other failures
// have to stay distinct, because they mark the hive unusable and so keep SaveHive from overwriting
// it.
enum class ReadResult { kOk, kMissing, kTooLarge, kFailed };

ReadResult ReadHiveFile(const std::string& path, std::string* bytes) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ReadResult::kMissing : ReadResult::kFailed;
  struct stat st;
  ReadResult result = ReadResult::kOk;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = ReadResult::kFailed;
  } else if (static_cast<uint64_t>(st.st_size) > platform::kMaxHiveBytes) {
    result = ReadResult::kTooLarge;
  }
  char chunk[65536];
  while (result == ReadResult::kOk) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = ReadResult::kFailed;
    if (n <= 0) break;
    if (bytes->size() + static_cast<size_t>(n) > platform::kMaxHiveBytes) {
      result = ReadResult::kTooLarge;  // grew while we read
      break;
    }
    bytes->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return result;
}

// The hive as its file holds it now. Called with the registry lock held.
HiveState& LoadHive(int hive) {
  HiveState& st = R().hives[hive];
  std::string dir = RegistryDir();
  std::string path = dir.empty() ? std::string() : dir + "/" + kHiveNames[hive] + ".reg";
  std::string file_name = std::string(kHiveNames[hive]) + ".reg";
  std::string bytes;
  ReadResult read = path.empty() ? ReadResult::kMissing : ReadHiveFile(path, &bytes);
  bool exists = read != ReadResult::kMissing;
  if (read == ReadResult::kOk && !st.unusable && path == st.path && exists == st.exists &&
      bytes == st.bytes)
    return st;
  if (read == ReadResult::kMissing && path == st.path && !st.exists && !st.unusable) return st;
  // Frees the old tree. Any Key or Value pointer taken from this hive before the call may be
  // dangling afterwards.
  st = HiveState();
  st.path = path;
  st.exists = exists;
  switch (read) {
    case ReadResult::kMissing:
      break;
    case ReadResult::kTooLarge:
      st.unusable = true;
      st.problems.push_back(file_name + ": file too large, not read");
      break;
    case ReadResult::kFailed:
      st.unusable = true;
      st.problems.push_back(file_name + ": cannot be read");
      break;
    case ReadResult::kOk:
      ParseHive(bytes, file_name, &st);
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
  MakeDirs(st.path.substr(0, st.path.rfind('/')));
  if (!st.problems.empty()) {
    // Keep the file with the refused lines before they disappear from it.
    if (!WriteHostFileAtomic(st.path + ".corrupt", st.bytes)) return ERROR_CANTWRITE;
  }
  std::string text = SerializeHive(*st.root, kHiveNames[hive]);
  if (!WriteHostFileAtomic(st.path, text)) return ERROR_CANTWRITE;
  // The file now holds only what the tree holds, so the refused lines no longer apply to it.
  st.problems.clear();
  st.exists = true;
  // Keeps the written text so that the next LoadHive finds equal bytes and does not parse again.
  st.bytes = std::move(text);
  return ERROR_SUCCESS;
}

// Holds an exclusive lock on <root>/registry/<hive>.lock for a read-modify-
// write, so writers in other processes wait.
class HiveFileLock {
 public:
  explicit HiveFileLock(int hive) {
    std::string dir = RegistryDir();
    // Without a machine root there is nothing to lock, and SaveHive refuses the write later.
    if (dir.empty()) return;
    MakeDirs(dir);
    fd_ =
        open((dir + "/" + kHiveNames[hive] + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~HiveFileLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  HiveFileLock(const HiveFileLock&) = delete;
  HiveFileLock& operator=(const HiveFileLock&) = delete;

 private:
  int fd_ = -1;
};

// ---- Handles and access ----------------------------------------------------------

constexpr REGSAM kDelete = 0x00010000;
// If any of these bits is asked for in a write-denied hive, OpenOrCreate refuses the open itself,
// not just the later write.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | 0x00040000 | 0x00080000;

struct Target {
  int hive;
  std::vector<std::u16string> path;
  REGSAM access;
  bool predefined;
};

// Turns a handle into a copy of what it names, or nullopt. Predefined handles are plain numbers
// and must never be followed as pointers; other values are looked up in the open set first, so an
// unknown one is rejected without touching memory.
std::optional<Target> Resolve(HKEY h) {
  auto v = reinterpret_cast<uintptr_t>(h);
  if (v >= 0x80000000u && v <= 0x80000003u)
    return Target{static_cast<int>(v - 0x80000000u), {}, KEY_ALL_ACCESS, true};
  if (R().open.count(h) == 0) return std::nullopt;
  return Target{h->hive, h->path, h->access, false};
}

// Affects only HKLM and HKCR; HKCU and HKU stay writable.
bool WritesDenied(int hive) { return R().write_denied && (hive == kHklm || hive == kHkcr); }

// Expands the generic rights into key rights, so GENERIC_READ becomes KEY_READ, then strips the
// generic bits so that later tests see only specific ones. The WOW64 view flags are dropped: both
// views share one tree.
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
  // Null or empty means the key of the handle itself and gives an empty path.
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

// The record belongs to the open set until RegCloseKey erases and deletes it.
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
  // An existing key is opened without the hive's lock file, so plain opens do not wait for
  // writers. Creating goes on below, where everything is checked again under the lock.
  if (Walk(base, sub) != nullptr) {
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return NewHandle(t->hive, StoredPath(LoadHive(t->hive).root.get(), path), access, result);
  }
  if (mode == OpenMode::kOpen) return Err(ERROR_FILE_NOT_FOUND);
  if (denied || !(t->access & KEY_CREATE_SUB_KEY)) return Err(ERROR_ACCESS_DENIED);

  HiveFileLock file_lock(t->hive);
  HiveState& st = LoadHive(t->hive);  // again, under the file lock
  // base from above may belong to a freed tree, and another process may have deleted the key or
  // created the subkey meanwhile. Hence the new walk and the second test for existence, which also
  // decides the disposition.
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
  // One bit of need is enough: RegDeleteKeyW passes two rights and accepts a handle with either.
  if (WritesDenied(t->hive) || !(t->access & need)) return Err(ERROR_ACCESS_DENIED);
  HiveFileLock file_lock(t->hive);
  DWORD error = ERROR_SUCCESS;
  Key* k = HandleKey(*t, &error);
  if (k == nullptr) return Err(error);
  // Takes the root straight from the cache. Another LoadHive here could replace the tree and leave
  // k dangling.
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

// A null name and an empty one both mean the default value.
std::u16string_view ValueName(LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name);
}

}  // namespace

namespace platform {

// Loads every hive, so the list matches the files as they are now. It empties for a hive once
// SaveHive has rewritten it.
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

// Asks for no specific rights: the handle gets KEY_ALL_ACCESS, or KEY_READ where writes are
// denied, so the open does not fail for want of write access.
LONG RegOpenKeyW(HKEY hkey, LPCWSTR subkey, PHKEY result) {
  return OpenOrCreate(hkey, subkey, 0, true, OpenMode::kOpen, result, nullptr);
}

LONG RegCreateKeyExW(HKEY hkey, LPCWSTR subkey, DWORD /*reserved*/, LPWSTR /*cls*/,
                     DWORD /*options*/, REGSAM sam, LPSECURITY_ATTRIBUTES /*security*/,
                     PHKEY result, LPDWORD disposition) {
  // Null is refused here, although ParseSubkey would take it as the key itself. An empty string
  // still opens that key.
  if (subkey == nullptr) return Err(ERROR_INVALID_PARAMETER);
  return OpenOrCreate(hkey, subkey, sam, false, OpenMode::kCreate, result, disposition);
}

LONG RegCreateKeyW(HKEY hkey, LPCWSTR subkey, PHKEY result) {
  return OpenOrCreate(hkey, subkey, 0, true, OpenMode::kCreate, result, nullptr);
}

LONG RegCloseKey(HKEY hkey) {
  std::lock_guard<std::mutex> lock(R().mu);
  auto v = reinterpret_cast<uintptr_t>(hkey);
  // Predefined handles have no record, so closing one does nothing and it stays usable.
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

// Arguments are checked before any lock is taken. Null data is fine with a size of 0 and stores an
// empty value.
LONG RegSetValueExW(HKEY hkey, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD cb_data) {
  std::u16string_view n = ValueName(name);
  if (reserved != 0 || (data == nullptr && cb_data != 0) || cb_data > platform::kMaxRegValueBytes ||
      n.size() > kMaxValueName)
    return Err(ERROR_INVALID_PARAMETER);
  return Modify(hkey, KEY_SET_VALUE, [&](Key* k, Key*, const Target&) -> DWORD {
    std::vector<BYTE> bytes(data, data + cb_data);
    // An existing value keeps its position and stored spelling; only type and data change. A new
    // one goes to the end, so the indexes of RegEnumValueW stay stable for the others.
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
    // Later values move down one index, so a caller that deletes while enumerating must ask for
    // the same index again.
    k->values.erase(it);
    return ERROR_SUCCESS;
  });
}

// Deletes a key with its values, but not one that still has subkeys. An empty subkey names the key
// of the handle itself; other handles to the deleted key get ERROR_KEY_DELETED from then on.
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
        // The parent is found from the hive root, not from k, because with an empty subkey k is
        // the key to delete and its parent lies above the handle. For path A\B this walks A and
        // erases the folded B.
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
  // Indexes count in folded-name order over the tree as just loaded, so a key created or deleted
  // between two calls can shift them.
  if (index >= k->subkeys.size()) return Err(ERROR_NO_MORE_ITEMS);
  auto it = std::next(k->subkeys.begin(), static_cast<std::ptrdiff_t>(index));
  if (DWORD e = CopyName(it->second->name, name, cch_name); e != ERROR_SUCCESS) return Err(e);
  // Classes are not stored, so an empty one is reported; the NUL is written only if the buffer has
  // room. The write time is likewise given as zero.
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
  // The name goes first: if it does not fit, type and data stay untouched. If only the data is too
  // large, the name and its length have already been written.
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
  // Name lengths are in UTF-16 units without the NUL and data sizes in bytes. A longest subkey of
  // 3 thus needs a buffer of 4 for RegEnumKeyExW. An empty key gives zeros.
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
