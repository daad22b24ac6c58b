// The bidi library "du4rer64.dll" that ships in the driver directory.
//
// It plays the printers' side of the bidirectional channel from the device
// file "bidi-device.ini" beside it: one section per printer name (matched
// without regard to case) with what that device reports, and the calls that
// are to fail with a given last error. The format is in the README. A
// printer without a section does not answer open.
//
// Results are kept by the library until it is unloaded (the interface has
// no call that releases them). A key "Trace=1" before the first section
// appends one line per call to "bidi-device.trace" beside the device file.
//
// Built with TAVO_DU4RER64_NO_INIT it lacks the initialiser export.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/env/bidi_api.h"
#include "platform/base/last_error.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"

namespace {

// Answers a driver's bidi calls from the keys of a text file instead of from a real device. Open
// copies the named printer's section into a Device, Query and Select copy the Device's keys into a
// Result, and Item and CategoryItem answer from the Result alone. The slots check their pointers
// where they take any that must not be null, then hold g_lock, trace the call and, apart from
// Close, let FailureOf decide whether to fail. The file is read again at every open, so an edit
// reaches later opens but not handles or results already given out.
HINSTANCE g_instance = nullptr;
// Held for the whole of a slot's work, which keeps g_results and the appended trace lines in
// order. It is not recursive, so one slot must not call another.
std::mutex g_lock;

constexpr char kDeviceFileName[] = "bidi-device.ini";
constexpr char kTraceFileName[] = "bidi-device.trace";
// A printer without a section: the device is not there.
constexpr DWORD kErrorNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED

// One device: the keys of its section (names in lower case).
using Section = std::map<std::string, std::string>;

// The caller's handle owns this copy from Open until Close deletes it.
struct Device {
  Section keys;
};
// Holds its own copy of the keys, not a pointer to the Device, so it can still be read after
// Close.
struct Result {
  Section keys;
  uint16_t category;
};
// Every result handed out, released when the library is unloaded.
std::deque<std::unique_ptr<Result>> g_results;

// Changes ASCII letters only. Bytes of multi-byte UTF-8 characters pass through, so accented
// letters in a printer name must match exactly.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return s;
}

// Strips "\r" as well, so a device file with CRLF line ends reads the same as one with LF.
std::string Trim(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Gives an empty path when DllMain has not stored the instance or the module path has no host
// path. No file opens under an empty path, so LoadDeviceFile then finds no sections and Open
// reports the device as not connected.
std::filesystem::path Beside(const char* name) {
  WCHAR module_path[MAX_PATH] = {};
  if (g_instance == nullptr || GetModuleFileNameW(g_instance, module_path, MAX_PATH) == 0)
    return {};
  auto host = platform::MapPath(module_path);
  if (!host) return {};
  return std::filesystem::path(*host).parent_path() / name;
}

// The device file as sections by lower-cased printer name; keys before the
// first section go under "".
std::map<std::string, Section> LoadDeviceFile() {
  std::map<std::string, Section> sections;
  std::ifstream in(Beside(kDeviceFileName));
  std::string line;
  std::string current;
  bool in_section = false;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      current = Lower(Trim(line.substr(1, line.size() - 2)));
      // Creates the section even if no key follows, so a bare header is enough for a printer to
      // open. A repeated header adds to the same section, and a repeated key takes the later
      // value.
      sections[current];
      in_section = true;
      continue;
    }
    // Only the first "=" separates: "Model=A=B" gives the key "model" with the value "A=B".
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    sections[in_section ? current : std::string()][Lower(Trim(line.substr(0, eq)))] =
        Trim(line.substr(eq + 1));
  }
  return sections;
}

// The caller must hold g_lock. The switch is looked up in the file on each call, so tracing can be
// turned on or off while the library is loaded.
void Trace(const std::string& line) {
  auto sections = LoadDeviceFile();
  auto top = sections.find("");
  if (top == sections.end() || top->second["trace"] != "1") return;
  // The temporary stream closes at the end of the statement, so the line is written out before the
  // call goes on.
  std::ofstream(Beside(kTraceFileName), std::ios::app) << line << '\n';
}

// Base 0 takes the prefix into account: "16", "0x10" and "020" all give 16. Empty text returns
// false and leaves *value alone; text with trailing characters also returns false, but the leading
// number has been stored by then.
bool ParseNumber(const std::string& s, uint64_t* value) {
  const std::string t = Trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  *value = std::strtoull(t.c_str(), &end, 0);
  return *end == '\0';
}

// Empty parts are kept: "a,,b" gives three parts, and an empty text gives one empty part, so the
// result is never empty.
std::vector<std::string> Split(const std::string& s, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(separator, start);
    parts.push_back(
        Trim(s.substr(start, at == std::string::npos ? std::string::npos : at - start)));
    if (at == std::string::npos) break;
    start = at + 1;
  }
  return parts;
}

// A missing key and an empty value both give an empty list. Parts that are not numbers are
// skipped, so "1,x,3" gives 1 and 3.
std::vector<uint32_t> Numbers(const Section& keys, const char* key) {
  std::vector<uint32_t> out;
  auto it = keys.find(key);
  if (it == keys.end() || it->second.empty()) return out;
  for (const std::string& part : Split(it->second, ',')) {
    uint64_t v = 0;
    if (ParseNumber(part, &v)) out.push_back(static_cast<uint32_t>(v));
  }
  return out;
}

// The last error a call is told to fail with ("Fail=open:56,item20:8"); 0
// when it succeeds.
DWORD FailureOf(const Section& keys, const std::string& call) {
  auto it = keys.find("fail");
  if (it == keys.end()) return 0;
  // The first entry that names the call and has a readable number wins. Entries are lower-cased
  // before comparing, so `call` must be passed in lower case, as in "item20" or "sub3".
  for (const std::string& part : Split(it->second, ',')) {
    const size_t colon = part.find(':');
    uint64_t error = 0;
    if (colon != std::string::npos && Lower(Trim(part.substr(0, colon))) == call &&
        ParseNumber(part.substr(colon + 1), &error))
      return static_cast<DWORD>(error);
  }
  return 0;
}

// Items listed here count as absent, not failed: Item returns 0 with no last error set.
bool NotReported(const Section& keys, uint32_t item) {
  for (uint32_t n : Numbers(keys, "notreported"))
    if (n == item) return true;
  return false;
}

// An answer: its bytes and the element count the slot returns.
struct Answer {
  std::vector<uint8_t> bytes;
  int32_t count = 0;
};

// Each number takes four bytes in the machine's byte order: {7, 9} gives 8 bytes and a count of 2.
Answer FromNumbers(const std::vector<uint32_t>& numbers) {
  Answer a;
  a.bytes.resize(numbers.size() * sizeof(uint32_t));
  if (!numbers.empty()) std::memcpy(a.bytes.data(), numbers.data(), a.bytes.size());
  a.count = static_cast<int32_t>(numbers.size());
  return a;
}

// The count includes the closing zero: "1.20" gives 5 bytes and a count of 5. A missing key gives
// no bytes, while an empty value gives the single zero byte.
Answer FromText(const Section& keys, const char* key) {
  Answer a;
  auto it = keys.find(key);
  if (it == keys.end()) return a;
  a.bytes.assign(it->second.begin(), it->second.end());
  a.bytes.push_back(0);
  a.count = static_cast<int32_t>(a.bytes.size());
  return a;
}

// An item without a case gives an empty answer, which Item reports as 0 elements and not as an
// error.
Answer ItemAnswer(const Section& keys, uint32_t item) {
  switch (item) {
    case kEnvBidiItemTrays:
      return FromNumbers(Numbers(keys, "trays"));
    case kEnvBidiItemTrayPaper:
      return FromNumbers(Numbers(keys, "traypaper"));
    case kEnvBidiItemTrayMedia:
      return FromNumbers(Numbers(keys, "traymedia"));
    case kEnvBidiItemTrayAttributes:
      return FromNumbers(Numbers(keys, "trayattributes"));
    case kEnvBidiItemOptions:
      return FromNumbers(Numbers(keys, "options"));
    case kEnvBidiItemMemory: {
      auto v = Numbers(keys, "memory");
      if (v.size() > 1) v.resize(1);
      return FromNumbers(v);
    }
    case kEnvBidiItemSystemVersion:
      return FromText(keys, "systemversion");
    case kEnvBidiItemCustomMediaCount: {
      const size_t n = Numbers(keys, "custommediakinds").size();
      if (n == 0) return {};
      Answer a = FromNumbers({static_cast<uint32_t>(n)});
      // The count is the number of kinds, not the one number stored: three kinds give 4 bytes
      // holding 3, and Item returns 3.
      a.count = static_cast<int32_t>(n);
      return a;
    }
    case kEnvBidiItemCustomMediaKinds:
      return FromNumbers(Numbers(keys, "custommediakinds"));
    case kEnvBidiItemCustomMediaCharsets:
      return FromNumbers(Numbers(keys, "custommediacharsets"));
    case kEnvBidiItemCustomMediaNames: {
      Answer a;
      auto it = keys.find("custommedianames");
      if (it == keys.end()) return a;
      // The names are laid end to end, each with its own zero: "A|BC" gives 5 bytes and a count of
      // 2. An empty value still yields one empty name.
      for (const std::string& name : Split(it->second, '|')) {
        a.bytes.insert(a.bytes.end(), name.begin(), name.end());
        a.bytes.push_back(0);
        ++a.count;
      }
      return a;
    }
    default:
      return {};
  }
}

Answer SubItemAnswer(const Section& keys, uint32_t sub_item) {
  switch (sub_item) {
    case kEnvBidiSubEmulationVersion:
      return FromText(keys, "emulationversion");
    case kEnvBidiSubMemoryType:
      return FromNumbers(Numbers(keys, "memorytype"));
    case kEnvBidiSubDeviceText:
      return FromText(keys, "devicetext");
    default:
      return {};
  }
}

BOOL Open(LPCWSTR printer, EnvBidiDevice* device, uint32_t* status) {
  if (printer == nullptr || device == nullptr || status == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("open " + Utf16ToUtf8(printer));
  auto sections = LoadDeviceFile();
  auto it = sections.find(Lower(Utf16ToUtf8(printer)));
  // An empty name is refused because "" is where the keys before the first section are kept, and
  // those are no printer.
  if (it == sections.end() || Utf16ToUtf8(printer).empty()) {
    SetLastError(kErrorNotConnected);
    return FALSE;
  }
  if (DWORD e = FailureOf(it->second, "open")) {
    SetLastError(e);
    return FALSE;
  }
  // The status stays 1 when the key is missing or its value is empty.
  uint64_t open_status = 1;
  if (auto s = it->second.find("openstatus"); s != it->second.end())
    ParseNumber(s->second, &open_status);
  *device = new Device{it->second};
  *status = static_cast<uint32_t>(open_status);
  return TRUE;
}

// A null device is accepted, since deleting null does nothing. Results taken from the device stay
// valid.
BOOL Close(EnvBidiDevice device) {
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("close");
  delete static_cast<Device*>(device);
  return TRUE;
}

// With kEnvBidiErrorSemIsSet the call returns FALSE and still sets *result, so a caller has to
// look at the last error before giving up on the result. Any other error leaves *result and *aux
// untouched.
BOOL Query(EnvBidiDevice device, EnvBidiResult* result, uint32_t flags, uint64_t* aux) {
  if (device == nullptr || result == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("query " + std::to_string(flags));
  const Section& keys = static_cast<Device*>(device)->keys;
  const DWORD e = FailureOf(keys, "query");
  // ERROR_SEM_IS_SET still hands out a result.
  if (e == 0 || e == kEnvBidiErrorSemIsSet) {
    g_results.push_back(std::make_unique<Result>(Result{keys, 0}));
    *result = g_results.back().get();
    if (aux != nullptr) *aux = 0;
  }
  if (e != 0) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

// Unlike Query, every configured error here withholds the result. The keys are copied whole, not
// narrowed to the category.
BOOL Select(EnvBidiDevice device, EnvBidiResult* result, uint16_t category, uint32_t) {
  if (device == nullptr || result == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("select " + std::to_string(category));
  const Section& keys = static_cast<Device*>(device)->keys;
  if (DWORD e = FailureOf(keys, "select")) {
    SetLastError(e);
    return FALSE;
  }
  g_results.push_back(std::make_unique<Result>(Result{keys, category}));
  *result = g_results.back().get();
  return TRUE;
}

BOOL Model(EnvBidiDevice device, uint32_t, LPWSTR buffer, uint32_t chars) {
  if (device == nullptr || buffer == nullptr || chars == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("model");
  const Section& keys = static_cast<Device*>(device)->keys;
  if (DWORD e = FailureOf(keys, "model")) {
    SetLastError(e);
    return FALSE;
  }
  auto it = keys.find("model");
  const std::u16string model = Utf8ToUtf16(it != keys.end() ? it->second : "");
  // `chars` counts the closing zero, and a longer name is cut to fit: with chars 5, "ABCDEFG"
  // becomes "ABCD". The check for 0 above keeps chars - 1 from wrapping.
  const size_t n = std::min<size_t>(model.size(), chars - 1);
  std::memcpy(buffer, model.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return TRUE;
}

// Shared by both item slots: copies `a` when the buffer holds it.
bool Deliver(const Answer& a, void* buffer, uint32_t size, uint32_t* needed) {
  *needed = static_cast<uint32_t>(a.bytes.size());
  if (buffer == nullptr && size == 0) return true;  // a size probe
  // *needed is already set here, so a caller whose buffer is too small learns the size to retry
  // with.
  if (buffer == nullptr || size < a.bytes.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  if (!a.bytes.empty()) std::memcpy(buffer, a.bytes.data(), a.bytes.size());
  return true;
}

// Returns -1 on failure with the last error set, 0 for a size probe or an empty answer, and
// otherwise the element count. A probe's size comes back only through *needed.
int32_t Item(EnvBidiResult result, uint32_t item, void* buffer, uint32_t size, uint32_t* needed) {
  if (result == nullptr || needed == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("item " + std::to_string(item) + (buffer == nullptr ? " size" : " read"));
  const Section& keys = static_cast<Result*>(result)->keys;
  *needed = 0;
  // The name carries the item number but not the kind of call, so a configured failure hits the
  // size probe and the read alike.
  if (DWORD e = FailureOf(keys, "item" + std::to_string(item))) {
    SetLastError(e);
    return -1;
  }
  if (NotReported(keys, item)) return 0;
  const Answer a = ItemAnswer(keys, item);
  if (!Deliver(a, buffer, size, needed)) return -1;
  return buffer == nullptr ? 0 : a.count;
}

BOOL CategoryItem(EnvBidiResult result, uint16_t category, uint32_t sub_item, void* buffer,
                  uint32_t size, uint32_t* needed) {
  if (result == nullptr || needed == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  Trace("category " + std::to_string(category) + " " + std::to_string(sub_item) +
        (buffer == nullptr ? " size" : " read"));
  const Section& keys = static_cast<Result*>(result)->keys;
  *needed = 0;
  // Checked before the category, so a configured failure applies whatever category is asked for.
  if (DWORD e = FailureOf(keys, "sub" + std::to_string(sub_item))) {
    SetLastError(e);
    return FALSE;
  }
  if (category != kEnvBidiCategoryDevice) return TRUE;  // nothing reported
  return Deliver(SubItemAnswer(keys, sub_item), buffer, size, needed) ? TRUE : FALSE;
}

// Fills the caller's table; the build without the initialiser leaves it
// unexported.
[[maybe_unused]] BOOL FillTable(EnvBidiApi* api) {
  if (api == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  api->reserved = 2;
  // The slots point into this library, so the table may be used only while it stays loaded.
  api->open = Open;
  api->close = Close;
  api->query = Query;
  api->select = Select;
  api->model = Model;
  api->reserved6 = nullptr;
  api->item = Item;
  api->category_item = CategoryItem;
  return TRUE;
}

}  // namespace

#ifndef TAVO_DU4RER64_NO_INIT
// The slots have internal linkage, so this export is the way a caller gets at them.
TAVO_EXPORT BOOL HalvoInitializeBidiApiV2W(EnvBidiApi* api) { return FillTable(api); }
#endif

// The instance must be stored before the first slot call, because Beside finds both files through
// it.
TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}
