// libFuzzer target: a profile (INI) file from outside read through the
// platform's profile functions, with read-back invariants:
//  - every key the file gives (the first matching section, its first
//    matching key) is found, and written to a fresh file of the same
//    encoding (sixteen keys a file) reads back the same value;
//  - every section read whole, written whole to a fresh file (sixteen
//    sections a file), reads back as the same lines;
//  - a key written into the file itself reads back, and every value read
//    before is unchanged (a rewrite keeps the lines it does not change).
//
// The first byte chooses the ANSI code page (1252 or the double-byte 932);
// the rest is the file.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"

namespace {

// The reads' buffer holds every character of the input and a NUL per name,
// sized for each input (a large constant buffer costs more than the reads).
DWORD g_capacity = 0;
constexpr char16_t kInput[] = u"C:\\fuzz\\in.ini";
constexpr char16_t kFresh[] = u"C:\\fuzz\\fresh.ini";
constexpr char16_t kWhole[] = u"C:\\fuzz\\whole.ini";
// Keys (or sections) written to one fresh file before the next is begun.
constexpr size_t kBatch = 16;
// No value can hold a line break, so this default means "not found".
constexpr char16_t kMissing[] = u"\n";

struct Root {
  std::string path;
  Root() {
    // Under TMPDIR, so that scripts/fuzz.sh's scratch folder (in memory
    // where it can) holds it and goes with it.
    path = fuzz_scratch::MakeFolder("ini");
    platform::SetMachineRoot(path);
    // The files are written just before they are read: taken as settled,
    // each is parsed once and then served from the profile functions'
    // cache, as a file from outside is, instead of parsed again at every
    // read. WriteHost replaces a file, so no stale parse can be served.
    platform::test::TrustFreshFiles(true);
  }
};

const Root& TheRoot() {
  static const Root root;
  return root;
}

void Fail(const char* what, const std::u16string& a, const std::u16string& b = u"") {
  std::fprintf(stderr, "%s: '%s' '%s'\n", what, Utf16ToUtf8(a).c_str(), Utf16ToUtf8(b).c_str());
  std::abort();
}

// A new file in place of the old (a new inode, as the profile functions'
// own writes make), so its stamp differs even at the same size and tick.
void WriteHost(const std::string& rel, const std::string& bytes) {
  const std::string path = TheRoot().path + "/c/fuzz/" + rel;
  {
    std::ofstream out(path + ".new", std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  if (std::rename((path + ".new").c_str(), path.c_str()) != 0) std::abort();
}

// A list of NUL-ended names with a final NUL, as the profile functions give.
std::vector<std::u16string> Names(const std::u16string& buffer, DWORD length) {
  std::vector<std::u16string> out;
  size_t pos = 0;
  while (pos < length && buffer[pos] != 0) {
    const size_t end = buffer.find(u'\0', pos);
    out.push_back(buffer.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

// The reads' buffer: one for the run, as a buffer made at every read cost
// more than the read itself. A list is read into a zeroed buffer, so that
// its names can be looked for up to a NUL; a value read leaves its own
// NUL, which is checked, so zeroing the whole buffer at each key (a cost
// that grows with the input for every key of it) buys nothing.
std::u16string& Buffer(bool zeroed) {
  static std::u16string buffer;
  buffer.resize(g_capacity);
  if (zeroed) std::memset(buffer.data(), 0, g_capacity * sizeof(char16_t));
  return buffer;
}

std::u16string Read(const std::u16string* section, const std::u16string* key, LPCWSTR file) {
  const bool value = section != nullptr && key != nullptr;
  std::u16string& buffer = Buffer(!value);
  const DWORD n =
      GetPrivateProfileStringW(section ? section->c_str() : nullptr, key ? key->c_str() : nullptr,
                               kMissing, buffer.data(), g_capacity, file);
  if (n >= g_capacity - 2) Fail("result cut", section ? *section : u"");
  if (value && buffer[n] != 0) Fail("value not ended", *section, *key);
  return buffer.substr(0, value ? n : n + 1);
}

std::u16string ReadSection(const std::u16string& section, LPCWSTR file) {
  std::u16string& buffer = Buffer(true);
  const DWORD n = GetPrivateProfileSectionW(section.c_str(), buffer.data(), g_capacity, file);
  if (n >= g_capacity - 2) Fail("section cut", section);
  return buffer.substr(0, n + 1);
}

// The text to write so that the value reads back as itself: surrounding
// blanks and one pair of surrounding quotes would be taken off.
std::u16string Quoted(const std::u16string& v) {
  const bool blanks = !v.empty() && (v.front() == u' ' || v.front() == u'\t' || v.back() == u' ' ||
                                     v.back() == u'\t');
  const bool quotes = v.size() >= 2 && v.front() == u'"' && v.back() == u'"';
  return blanks || quotes ? u"\"" + v + u"\"" : v;
}

struct Entry {
  std::u16string section, key, value;
};

std::vector<Entry> ReadAll(LPCWSTR file) {
  std::vector<Entry> out;
  const std::u16string sections = Read(nullptr, nullptr, file);
  for (const std::u16string& s : Names(sections, static_cast<DWORD>(sections.size()))) {
    const std::u16string keys = Read(&s, nullptr, file);
    for (const std::u16string& k : Names(keys, static_cast<DWORD>(keys.size()))) {
      std::u16string v = Read(&s, &k, file);
      if (v == kMissing) Fail("a listed key is not found", s, k);
      out.push_back({s, k, std::move(v)});
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 8192) return 0;
  const Root& root = TheRoot();
  platform::test::OverrideFact("AnsiCodePage", data[0] & 1 ? u"932" : u"1252");
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  g_capacity = static_cast<DWORD>(2 * size + 64);
  const std::string dir = root.path + "/c/fuzz";
  ::mkdir((root.path + "/c").c_str(), 0755);
  ::mkdir(dir.c_str(), 0755);
  WriteHost("in.ini", file);
  // The fresh files start in the input's encoding: a UTF-16 file stays one.
  const std::string start = file.rfind("\xFF\xFE", 0) == 0 ? "\xFF\xFE" : "";

  // Every write reads and rewrites its whole file, so the fresh files are
  // begun again every kBatch keys or sections: a file of hundreds of keys
  // would cost hundreds of rewrites of all of them for what a few dozen
  // test as well (the rewrite of the input below still edits a large file).
  const std::vector<Entry> entries = ReadAll(kInput);
  for (size_t first = 0; first < entries.size(); first += kBatch) {
    const size_t end = std::min(entries.size(), first + kBatch);
    WriteHost("fresh.ini", start);
    for (size_t i = first; i < end; ++i) {
      const Entry& e = entries[i];
      if (!WritePrivateProfileStringW(e.section.c_str(), e.key.c_str(), Quoted(e.value).c_str(),
                                      kFresh))
        Fail("a key read cannot be written", e.section, e.key);
    }
    for (size_t i = first; i < end; ++i) {
      const Entry& e = entries[i];
      if (Read(&e.section, &e.key, kFresh) != e.value) Fail("read back differs", e.key, e.value);
    }
  }

  const std::u16string sections = Read(nullptr, nullptr, kInput);
  size_t written = 0;
  for (const std::u16string& s : Names(sections, static_cast<DWORD>(sections.size()))) {
    if (written++ % kBatch == 0) WriteHost("whole.ini", start);
    const std::u16string lines = ReadSection(s, kInput);
    if (!WritePrivateProfileSectionW(s.c_str(), lines.c_str(), kWhole))
      Fail("a section read cannot be written", s);
    if (ReadSection(s, kWhole) != lines) Fail("section read back differs", s, lines);
  }

  // A rewrite of the input keeps every other value.
  const std::u16string section = u"Fuzz Added", key = u"Added Key", value = u"added value";
  if (!WritePrivateProfileStringW(section.c_str(), key.c_str(), value.c_str(), kInput))
    Fail("cannot add a key", section);
  if (Read(&section, &key, kInput) != value) Fail("added key reads back differently", key);
  for (const Entry& e : entries) {
    if (WStrIEqual(e.section, section) && WStrIEqual(e.key, key)) continue;
    if (Read(&e.section, &e.key, kInput) != e.value) Fail("a rewrite changed", e.key, e.value);
  }

  // The parses kept of this input's files go with it (a missing file is
  // kept as missing), so every input leaves the same behind and libFuzzer
  // runs its leak check only for what really leaked.
  for (const char* rel : {"in.ini", "fresh.ini", "whole.ini"})
    std::remove((dir + "/" + rel).c_str());
  for (LPCWSTR f : {kInput, kFresh, kWhole}) Read(nullptr, nullptr, f);
  return 0;
}
