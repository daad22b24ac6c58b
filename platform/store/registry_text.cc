/*
 * Converts a hive's key tree to text and back, and gives the lookups both directions rest on.
 * SerializeHive walks the tree recursively, escaping names and choosing a data form per value.
 * ParseHive goes line by line: a header selects or creates a key through EnsureKey, and the value
 * lines after it are added to that key. The two directions must change together, since the writer
 * uses a readable form only where the parser rebuilds the same bytes from it, and raw hex
 * otherwise.
 */
#include "platform/store/registry_text.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/store/registry.h"
#include "platform/base/wstr.h"

namespace platform::reg {

// Folds unit by unit, so the length stays the same. The result is the map key in Key::subkeys,
// which makes lookup caseless and gives the subkeys their order.
std::u16string Fold(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = WCharUpper(c);
  return out;
}

Key* Key::Sub(std::u16string_view n) const {
  auto it = subkeys.find(Fold(n));
  return it == subkeys.end() ? nullptr : it->second.get();
}

// Linear search, because the vector keeps the order in which values were first set. The returned
// pointer is good only until values is next changed.
Value* Key::Find(std::u16string_view n) {
  for (Value& v : values)
    if (WStrIEqual(v.name, n)) return &v;
  return nullptr;
}

// An empty path gives root itself, and a null root gives null.
Key* Walk(Key* root, const std::vector<std::u16string>& path) {
  Key* k = root;
  for (const auto& part : path) {
    if (k == nullptr) return nullptr;
    k = k->Sub(part);
  }
  return k;
}

namespace {

// The result holds no quote, "]" or control character, so the parser can find the end of a text
// with a plain search. For example U+00E9 becomes %00E9. A surrogate pair is written as two
// escapes, so an unpaired surrogate survives too.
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
  std::string run;
  for (size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    // The writer escapes control characters, so a raw one here is refused.
    if (b < 0x20) return std::nullopt;
    if (s[i] != '%') {
      run.push_back(s[i]);
      continue;
    }
    // The bytes gathered so far are converted before the escape is added, which keeps the order;
    // an escaped unit bypasses the UTF-8 conversion.
    out += Utf8ToUtf16(run);
    run.clear();
    if (i + 1 < s.size() && s[i + 1] == '%') {
      out.push_back(u'%');
      ++i;
      continue;
    }
    // Four digits must follow the "%". With "%0041" i is 0 and the size 5, so the last digit at
    // index 4 just fits.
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

std::vector<char16_t> Units(const std::vector<BYTE>& data) {
  std::vector<char16_t> u(data.size() / 2);
  for (size_t i = 0; i < u.size(); ++i)
    u[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  return u;
}

void PutUnits(std::u16string_view s, std::vector<BYTE>* out) {
  for (char16_t c : s) {
    out->push_back(static_cast<BYTE>(c & 0xFF));
    out->push_back(static_cast<BYTE>(c >> 8));
  }
}

// Data that is one text and its NUL.
bool IsPlainText(const std::vector<BYTE>& data) {
  // The first NUL must be the last unit: "a" NUL passes, while a missing NUL, an embedded one or
  // an odd byte count fails and sends the data to the hex form.
  if (data.size() < 2 || data.size() % 2 != 0) return false;
  auto u = Units(data);
  return std::find(u.begin(), u.end(), 0) == u.end() - 1;
}

// Data that is non-empty texts, each with its NUL, and a final NUL.
bool IsPlainMulti(const std::vector<BYTE>& data) {
  // The shortest list is one character, its NUL and the final NUL: three units, 6 bytes.
  if (data.size() < 6 || data.size() % 2 != 0) return false;
  auto u = Units(data);
  size_t n = u.size();
  if (u[0] == 0 || u[n - 1] != 0 || u[n - 2] != 0) return false;
  // The only adjacent NULs allowed are the last two units. An earlier pair would mean an empty
  // text, which the parser refuses in a list.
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

std::string DataText(const Value& v) {
  if ((v.type == REG_SZ || v.type == REG_EXPAND_SZ) && IsPlainText(v.data)) {
    auto u = Units(v.data);
    std::string text = Escape(std::u16string_view(u.data(), u.size() - 1));
    return (v.type == REG_SZ ? "sz:\"" : "expand_sz:\"") + text + "\"";
  }
  if (v.type == REG_MULTI_SZ && IsPlainMulti(v.data)) {
    auto u = Units(v.data);
    std::string out = "multi_sz:";
    // Drops the last text's NUL and the final NUL. For a NUL b NUL NUL, 3 of 5 units stay; the
    // loop takes a at 0 to 1 and b at 2 to 3, then start is 4 and it ends.
    std::u16string_view all(u.data(), u.size() - 2);
    size_t start = 0;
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
    // The lowest byte comes first: 2A 00 00 00 is written as 0000002a.
    uint32_t n = v.data[0] | (v.data[1] << 8) | (v.data[2] << 16) | (uint32_t{v.data[3]} << 24);
    snprintf(buf, sizeof buf, "dword:%08x", n);
    return buf;
  }
  if (v.type == REG_BINARY) return "hex:" + HexBytes(v.data);
  return "hex(" + std::to_string(v.type) + "):" + HexBytes(v.data);
}

void WriteKeyText(const Key& k, const std::string& path, bool is_root, std::string* out) {
  // The root needs a header only to hold values. Every other key gets one even without values, or
  // an empty key would be lost on the next read.
  if (!is_root || !k.values.empty()) {
    *out += "\n[" + path + "]\n";
    for (const Value& v : k.values) *out += "\"" + Escape(v.name) + "\"=" + DataText(v) + "\n";
  }
  for (const auto& [folded, sub] : k.subkeys) {
    std::string name = Escape(sub->name);
    WriteKeyText(*sub, is_root ? name : path + "\\" + name, false, out);
  }
}

// Parses a quoted text at s[*pos] and moves *pos behind it.
std::optional<std::u16string> ParseQuoted(std::string_view s, size_t* pos) {
  if (*pos >= s.size() || s[*pos] != '"') return std::nullopt;
  // The first quote after the opening one closes the text, as a quote inside it is written as
  // %0022.
  size_t close = s.find('"', *pos + 1);
  if (close == std::string_view::npos) return std::nullopt;
  auto text = Unescape(s.substr(*pos + 1, close - *pos - 1));
  *pos = close + 1;
  return text;
}

std::optional<std::vector<BYTE>> ParseHexBytes(std::string_view s) {
  std::vector<BYTE> out;
  if (s.empty()) return out;
  for (size_t i = 0;; i += 3) {
    // Also refuses a trailing comma: after "01," i is 3 and no digit pair is left.
    if (i + 2 > s.size()) return std::nullopt;
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<BYTE>(hi * 16 + lo));
    if (i + 2 == s.size()) return out;
    if (s[i + 2] != ',') return std::nullopt;
    if (out.size() >= kMaxRegValueBytes) return std::nullopt;
  }
}

// Parses `"name"=form:data`; an error text when the line is refused.
std::optional<std::string> ParseValueLine(std::string_view line, Value* v) {
  size_t pos = 0;
  auto name = ParseQuoted(line, &pos);
  if (!name) return "bad value name";
  if (name->size() > kMaxValueName) return "value name too long";
  if (pos >= line.size() || line[pos] != '=') return "missing '=' after the value name";
  // The first colon after "=" ends the form, so colons in the data, as in sz:"C:\x", stay in rest.
  size_t colon = line.find(':', pos + 1);
  if (colon == std::string_view::npos) return "missing data form";
  std::string_view form = line.substr(pos + 1, colon - pos - 1);
  std::string_view rest = line.substr(colon + 1);
  v->name = *name;
  v->data.clear();
  if (form == "sz" || form == "expand_sz") {
    size_t p = 0;
    auto text = ParseQuoted(rest, &p);
    // Nothing may follow the closing quote, and an embedded NUL is refused because the writer puts
    // such data in the hex form.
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
    // Eight hex digits are the most that fit in 32 bits. Fewer are accepted: "2a" gives 42, stored
    // as 2A 00 00 00.
    if (rest.empty() || rest.size() > 8) return "bad dword";
    uint32_t n = 0;
    for (char c : rest) {
      int d = HexDigit(c);
      if (d < 0) return "bad dword";
      n = n * 16 + static_cast<uint32_t>(d);
    }
    v->type = REG_DWORD;
    for (int i = 0; i < 4; ++i) v->data.push_back(static_cast<BYTE>(n >> (8 * i)));
  } else if (form == "hex" || (form.starts_with("hex(") && form.ends_with(")"))) {
    if (form == "hex") {
      v->type = REG_BINARY;
    } else {
      // Cuts off "hex(" and ")", 5 characters in all: "hex(12)" has 7, which leaves the 2 digits
      // "12".
      std::string_view digits = form.substr(4, form.size() - 5);
      // Ten decimal digits can't overflow the 64-bit sum; the check after the loop then limits it
      // to 32 bits.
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
  if (v->data.size() > kMaxRegValueBytes) return "data too large";
  return std::nullopt;
}

std::optional<std::vector<std::u16string>> ParseKeyPath(std::string_view inner) {
  std::vector<std::u16string> path;
  // "[]" gives the empty path, which EnsureKey resolves to the root.
  if (inner.empty()) return path;
  size_t start = 0;
  for (;;) {
    size_t end = inner.find('\\', start);
    if (end == std::string_view::npos) end = inner.size();
    auto part = Unescape(inner.substr(start, end - start));
    // An empty part, as from a doubled or trailing backslash, refuses the whole header.
    if (!part || part->empty() || part->size() > kMaxKeyName) return std::nullopt;
    path.push_back(std::move(*part));
    // Bounds the depth a file can create, and with it the recursion of WriteKeyText over the
    // parsed keys.
    if (path.size() > kMaxDepth) return std::nullopt;
    if (end == inner.size()) return path;
    start = end + 1;
  }
}

}  // namespace

Key* EnsureKey(Key* root, const std::vector<std::u16string>& path) {
  Key* k = root;
  for (const auto& part : path) {
    // Creates an empty slot when the name is new. An existing key keeps the case of its first
    // spelling.
    auto& slot = k->subkeys[Fold(part)];
    if (!slot) {
      slot = std::make_unique<Key>();
      slot->name = part;
    }
    k = slot.get();
  }
  return k;
}

std::string SerializeHive(const Key& root, const char* hive_name) {
  // The leading ";" makes this line a comment to ParseHive, which does not check the format
  // number.
  std::string out = "; TAVO registry hive " + std::string(hive_name) + ", format 1\n";
  WriteKeyText(root, "", true, &out);
  return out;
}

void ParseHive(std::string_view text, const std::string& file_name, Key* root,
               std::vector<std::string>* problems) {
  // Skips a UTF-8 byte order mark, which would otherwise get the first line refused.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Key* current = nullptr;
  size_t line_no = 0;
  auto refuse = [&](const std::string& why) {
    problems->push_back(file_name + ":" + std::to_string(line_no) + ": " + why);
  };
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    std::string_view line = text.substr(start, nl - start);
    start = nl + 1;
    // Counted before blank and comment lines are skipped, so reported numbers match the file.
    ++line_no;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
      line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      // Cleared before the header is checked, so values under a refused header are refused too
      // instead of landing in the previous key.
      current = nullptr;
      // A lone "[" fails here as well, so the line has at least 2 characters when the brackets are
      // cut off.
      if (line.back() != ']') {
        refuse("key header without ']'");
        continue;
      }
      auto path = ParseKeyPath(line.substr(1, line.size() - 2));
      if (!path) {
        refuse("bad key path");
        continue;
      }
      // A repeated header continues the same key. The pointer stays valid as the tree grows,
      // because each key is held by its own unique_ptr.
      current = EnsureKey(root, *path);
    } else if (line.front() == '"') {
      if (current == nullptr) {
        refuse("value outside a valid key");
        continue;
      }
      Value v;
      if (auto why = ParseValueLine(line, &v)) {
        // The first of several values whose names differ at most in case is kept.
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

}  // namespace platform::reg
