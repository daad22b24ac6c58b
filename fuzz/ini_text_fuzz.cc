// libFuzzer target: INI text from outside read by the in-memory INI reader
// (sections found by name, keys read with a cursor), with a read-back
// invariant: every key of every section the reader can reach, written with
// the text writer under its section's header, reads back the same value.
// Every cursor the reader hands back stays inside its section's text.
//
// The first byte chooses the ANSI code page (1252 or the double-byte 932);
// the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/env/ini_text.h"
#include "common/stg/text_convert.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"

namespace {

constexpr size_t kMaxName = 260;
// No value can hold a line break, so this default means "not found".
constexpr char16_t kMissing[] = u"\n";

void Fail(const char* what, const std::u16string& a = u"", const std::u16string& b = u"") {
  std::fprintf(stderr, "%s: '%s' '%s'\n", what, Utf16ToUtf8(a).c_str(), Utf16ToUtf8(b).c_str());
  std::abort();
}

std::u16string Wide(const std::string& bytes) {
  std::vector<WCHAR> out(bytes.size() + 1);
  EnvAnsiToWide(out.data(), bytes.c_str(), static_cast<int>(out.size()));
  return out.data();
}

// Bytes a name can be asked for: the name read as characters and written
// back gives them again (not so for a broken double-byte sequence).
bool Reachable(const std::string& bytes, const std::u16string& name) {
  if (name.size() > kMaxName) return false;
  std::vector<char> back(name.size() * 3 + 1);
  EnvWideToAnsi(back.data(), name.c_str(), static_cast<int>(back.size()));
  return bytes == back.data();
}

struct Key {
  std::u16string name;
  std::u16string value;
};
struct Section {
  std::string header;  // the header line's name bytes
  std::u16string name;
  std::vector<Key> keys;
};

std::u16string ReadValue(const std::u16string& key, const char* body, DWORD* cursor,
                         size_t capacity) {
  std::vector<WCHAR> buffer(capacity);
  EnvReadIniTextValue(key.c_str(), kMissing, buffer.data(), buffer.size(), body, cursor);
  if (*cursor > std::strlen(body)) Fail("cursor past the text", key);
  return buffer.data();
}

// The sections the reader reaches (an earlier header of the same name hides
// a later one) and the first value of each key line in them.
std::vector<Section> ReadAll(const char* text, size_t capacity) {
  std::vector<Section> out;
  for (const char* line = text; *line != 0; line = EnvNextIniTextLine(line)) {
    if (line[0] != '[') continue;
    std::vector<char> copy(std::strlen(line) + 1);
    EnvCopyIniTextLine(copy.data(), line, copy.size());
    const char* close = std::strchr(copy.data(), ']');
    if (close == nullptr) continue;
    Section s;
    s.header.assign(copy.data() + 1, static_cast<size_t>(close - copy.data() - 1));
    s.name = Wide(s.header);
    const char* body = EnvFindIniTextSection(s.name.c_str(), text);
    if (!Reachable(s.header, s.name) || body != EnvNextIniTextLine(line)) continue;
    DWORD walk = 0;  // the loaders' way: one cursor through the section
    for (const char* p = body; *p != 0 && *p != '['; p = EnvNextIniTextLine(p)) {
      std::vector<char> kv(std::strlen(p) + 1);
      EnvCopyIniTextLine(kv.data(), p, kv.size());
      const char* eq = std::strchr(kv.data(), '=');
      if (eq == nullptr) continue;
      const std::string key_bytes(kv.data(), static_cast<size_t>(eq - kv.data()));
      const std::u16string key = Wide(key_bytes);
      if (!Reachable(key_bytes, key)) continue;
      DWORD cursor = 0;
      const std::u16string value = ReadValue(key, body, &cursor, capacity);
      if (value == kMissing) Fail("a key line is not found", s.name, key);
      ReadValue(key, body, &walk, capacity);
      EnvReadIniTextInt(key.c_str(), 0, body, &walk);
      s.keys.push_back({key, value});
    }
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  platform::test::OverrideFact("AnsiCodePage", data[0] & 1 ? u"932" : u"1252");
  const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);  // ends in a NUL
  const size_t capacity = size + 1;
  const std::vector<Section> sections = ReadAll(text.c_str(), capacity);

  // Written again: each header as it was, each key through the writer.
  // Room for every line at three bytes a character: a repeated key is
  // written with its first value, which may be longer than its own line.
  size_t room = 1;
  for (const Section& s : sections) {
    room += s.header.size() + 4;
    for (const Key& k : s.keys) room += 3 * (k.name.size() + k.value.size()) + 4;
  }
  std::vector<char> again(room, 0);
  DWORD offset = 0;
  for (const Section& s : sections) {
    const std::string header = "[" + s.header + "]\r\n";
    if (offset + header.size() + 1 > again.size()) Fail("no room for a header");
    std::memcpy(again.data() + offset, header.c_str(), header.size() + 1);
    offset += static_cast<DWORD>(header.size());
    for (const Key& k : s.keys) {
      // The writer refuses keys that would read as a comment or header, and
      // blank ones; every other key line it must take.
      const size_t first = k.name.find_first_not_of(u" \t");
      const bool refused =
          first == std::u16string::npos || k.name[first] == u';' || k.name[first] == u'[';
      const bool took = EnvAppendIniTextLine(&offset, k.name.c_str(), k.value.c_str(), again.data(),
                                             again.size());
      if (took == refused && !k.name.empty()) Fail("the writer's answer is unexpected", k.name);
    }
  }
  for (const Section& s : sections) {
    const char* body = EnvFindIniTextSection(s.name.c_str(), again.data());
    if (body == nullptr) Fail("a section written is not found", s.name);
    for (const Key& k : s.keys) {
      const size_t first = k.name.find_first_not_of(u" \t");
      if (first == std::u16string::npos || k.name[first] == u';' || k.name[first] == u'[') continue;
      DWORD cursor = 0;
      if (ReadValue(k.name, body, &cursor, capacity) != k.value)
        Fail("read back differs", k.name, k.value);
    }
  }
  return 0;
}
