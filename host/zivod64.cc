// The job-control library "ZIVOD64.DLL" that ships in the driver directory.
//
// It keeps the items of each printer in the state file "ZIVOD64.state"
// beside it, except the secret items 3, 8, 10 and 11, which it holds in
// memory only (they are gone when the library is unloaded). The state file
// also carries the programmable answers the tests need; its format is in the
// README. A missing state file is a library without items or directives.
// Interfaces 517 (all nine slots), 257 (open, close and set) and 642 (the
// graphics module's four) are granted.
//
// For the tests the state file may also give a secret item's value
// ("secret ITEM TEXT", read only, never written back as a value), make the
// transform of interface 642 append bytes ("grow N"), and make its slots
// fail ("fail transform-open|parameter|transform CODE"). With "trace" the
// library also notes the transform calls (the user name, the key by its
// length only); with "trace-unload" as well, its own unloading.
//
// Built with TAVO_ZIVOD64_NO_DISPOSE it lacks the export JCDisposeInterface.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/env/job_control_api.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"

namespace {

HINSTANCE g_instance = nullptr;
std::mutex g_lock;
// Secret items by (printer in upper case, item).
std::map<std::pair<std::u16string, uint32_t>, std::u16string> g_secrets;

constexpr char kStateName[] = "ZIVOD64.state";
constexpr uint32_t kErrorWriteFault = 29;
constexpr uint32_t kErrorNotSupported = 50;

bool IsSecret(uint32_t item) { return item == 3 || item == 8 || item == 10 || item == 11; }

std::u16string Upper(std::u16string s) {
  for (auto& c : s) c = WCharUpper(c);
  return s;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\\' || i + 1 == s.size()) {
      out += s[i];
      continue;
    }
    const char c = s[++i];
    out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
  }
  return out;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, '\t')) fields.push_back(field);
  return fields;
}

bool ParseNumber(const std::string& s, uint32_t* value) {
  if (s.empty()) return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(s.c_str(), &end, 0);
  if (*end != '\0' || v > UINT32_MAX) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// What the state file says.
struct State {
  std::map<std::pair<std::u16string, uint32_t>, std::u16string> values;      // printer upper-cased
  std::map<std::pair<std::u16string, uint32_t>, std::string> printer_names;  // as written
  std::vector<std::string> directives;  // kept as they are when the file is rewritten
  bool open_fails = false;
  uint32_t open_error = 0;
  std::set<uint32_t> versions;
  std::set<uint32_t> refused;
  std::set<uint32_t> unavailable;
  std::map<uint32_t, uint32_t> properties;
  std::map<uint32_t, uint32_t> claims;         // item -> the size get claims
  std::map<std::string, uint32_t> failing;     // slot name -> the code it answers
  std::map<uint32_t, std::u16string> secrets;  // item -> a secret the tests give
  uint32_t grow = 0;                           // bytes the transform appends
  bool trace = false;
  bool trace_unload = false;
};

// Found once when the library is loaded: while it unloads it can no longer
// ask for its own file name.
std::string g_state_path;

std::string FindStatePath() {
  WCHAR module_path[MAX_PATH] = {};
  if (g_instance == nullptr || GetModuleFileNameW(g_instance, module_path, MAX_PATH) == 0)
    return {};
  auto host = platform::MapPath(module_path);
  if (!host) return {};
  return (std::filesystem::path(*host).parent_path() / kStateName).string();
}

std::string StatePath() { return g_state_path; }

State LoadState() {
  State state;
  platform::NoteRead(StatePath());
  std::ifstream in(StatePath());
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const auto f = SplitTabs(line);
    uint32_t a = 0;
    uint32_t b = 0;
    if (f[0] == "value" && f.size() >= 3 && ParseNumber(f[2], &a)) {
      if (IsSecret(a)) continue;  // never taken from the file
      const std::string printer = Unescape(f[1]);
      const auto key = std::make_pair(Upper(Utf8ToUtf16(printer)), a);
      state.values[key] = Utf8ToUtf16(f.size() >= 4 ? Unescape(f[3]) : std::string());
      state.printer_names[key] = printer;
      continue;
    }
    state.directives.push_back(line);
    if (f[0] == "open-error" && f.size() == 2 && ParseNumber(f[1], &a)) {
      state.open_fails = true;
      state.open_error = a;
    } else if (f[0] == "version" && f.size() == 2 && ParseNumber(f[1], &a)) {
      state.versions.insert(a);
    } else if (f[0] == "refuse" && f.size() == 2 && ParseNumber(f[1], &a)) {
      state.refused.insert(a);
    } else if (f[0] == "unavailable" && f.size() == 2 && ParseNumber(f[1], &a)) {
      state.unavailable.insert(a);
    } else if (f[0] == "property" && f.size() == 3 && ParseNumber(f[1], &a) &&
               ParseNumber(f[2], &b)) {
      state.properties[a] = b;
    } else if (f[0] == "claim" && f.size() == 3 && ParseNumber(f[1], &a) && ParseNumber(f[2], &b)) {
      state.claims[a] = b;
    } else if (f[0] == "capability" && f.size() == 2 && ParseNumber(f[1], &a)) {
      state.properties[9] = a;
    } else if (f[0] == "fail" && f.size() == 3 && ParseNumber(f[2], &a)) {
      state.failing[f[1]] = a;
    } else if (f[0] == "secret" && f.size() >= 2 && ParseNumber(f[1], &a) && IsSecret(a)) {
      state.secrets[a] = Utf8ToUtf16(f.size() >= 3 ? Unescape(f[2]) : std::string());
    } else if (f[0] == "grow" && f.size() == 2 && ParseNumber(f[1], &a)) {
      state.grow = a;
    } else if (f[0] == "trace" && f.size() == 1) {
      state.trace = true;
    } else if (f[0] == "trace-unload" && f.size() == 1) {
      state.trace_unload = true;
    }
  }
  return state;
}

// Rewrites the state file through the machine's one replace of a file, so a
// failure keeps the old one.
bool SaveState(const State& state) {
  const std::string path = StatePath();
  if (path.empty()) return false;
  std::ostringstream out;
  out << "# ZIVOD64 state\n";
  for (const auto& d : state.directives) out << d << '\n';
  for (const auto& [key, value] : state.values) {
    out << "value\t" << Escape(state.printer_names.at(key)) << '\t' << key.second << '\t'
        << Escape(Utf16ToUtf8(value)) << '\n';
  }
  return platform::WriteFileAtomic(path, out.str());
}

// Appends one line to "ZIVOD64.trace" beside the state file when the state
// asks for it: the calls, never the values.
void Trace(const State& state, const std::string& line) {
  if (!state.trace) return;
  const std::string path = StatePath();
  if (path.empty()) return;
  std::ofstream out(std::filesystem::path(path).replace_extension(".trace"), std::ios::app);
  out << line << '\n';
}

struct Job {
  std::u16string printer;  // as opened
};

// The code a "fail" line programs for a slot, 0 when none.
uint32_t Failing(const State& state, const char* slot) {
  auto it = state.failing.find(slot);
  return it != state.failing.end() ? it->second : 0;
}

std::string Hex(const void* data, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<const unsigned char*>(data)[i];
    out += kDigits[byte >> 4];
    out += kDigits[byte & 15];
  }
  return out;
}

uint32_t Open(LPCWSTR printer, EnvJcJob* job) {
  if (printer == nullptr || job == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  Trace(state, "open " + Utf16ToUtf8(printer));
  if (state.open_fails) return state.open_error;
  if (const uint32_t code = Failing(state, "open")) return code;
  *job = new Job{printer};
  return 0;
}

uint32_t Close(EnvJcJob job) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    Trace(LoadState(), "close");
  }
  delete static_cast<Job*>(job);
  return 0;
}

uint32_t Get(EnvJcJob job, uint32_t item, uint32_t type, void* buffer, uint32_t size,
             uint32_t* needed) {
  if (job == nullptr || needed == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  *needed = 0;
  Trace(state, "get " + std::to_string(item) + (buffer == nullptr ? " size" : " read"));
  if (const uint32_t code = Failing(state, "get")) return code;
  if (state.refused.count(item) != 0) return kEnvJcRefused;
  if (auto claim = state.claims.find(item); claim != state.claims.end()) {
    // Claims a size and answers a text of that many bytes, all 'x'.
    *needed = claim->second;
    if (buffer == nullptr || size < *needed) return kEnvJcBufferTooSmall;
    auto* text = static_cast<WCHAR*>(buffer);
    const size_t chars = *needed / sizeof(WCHAR);
    for (size_t i = 0; i < chars; ++i) text[i] = u'x';
    return 0;
  }
  const auto key = std::make_pair(Upper(static_cast<Job*>(job)->printer), item);
  const std::u16string* value = nullptr;
  if (IsSecret(item)) {
    auto it = g_secrets.find(key);
    if (it != g_secrets.end()) value = &it->second;
    auto given = state.secrets.find(item);
    if (value == nullptr && given != state.secrets.end()) value = &given->second;
  } else {
    auto it = state.values.find(key);
    if (it != state.values.end()) value = &it->second;
  }
  if (value == nullptr) return 0;
  if (type == kEnvJcValueNumber) {
    *needed = sizeof(uint32_t);
    if (buffer == nullptr || size < *needed) return kEnvJcBufferTooSmall;
    const uint32_t number =
        static_cast<uint32_t>(std::strtoul(Utf16ToUtf8(*value).c_str(), nullptr, 10));
    std::memcpy(buffer, &number, sizeof(number));
    return 0;
  }
  *needed = static_cast<uint32_t>((value->size() + 1) * sizeof(WCHAR));
  if (buffer == nullptr || size < *needed) return kEnvJcBufferTooSmall;
  std::memcpy(buffer, value->c_str(), *needed);
  return 0;
}

uint32_t Set(EnvJcJob job, uint32_t item, uint32_t type, const void* buffer, uint32_t size) {
  if (job == nullptr || buffer == nullptr) return ERROR_INVALID_PARAMETER;
  std::u16string value;
  if (type == kEnvJcValueNumber) {
    if (size != sizeof(uint32_t)) return ERROR_INVALID_PARAMETER;
    uint32_t number = 0;
    std::memcpy(&number, buffer, sizeof(number));
    value = Utf8ToUtf16(std::to_string(number));
  } else if (type == kEnvJcValueText) {
    std::vector<WCHAR> text(size / sizeof(WCHAR) + 1, 0);
    std::memcpy(text.data(), buffer, size / sizeof(WCHAR) * sizeof(WCHAR));
    value = text.data();
  } else {
    return ERROR_INVALID_PARAMETER;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  State state = LoadState();
  Trace(state, "set " + std::to_string(item) + " type " + std::to_string(type) + " size " +
                   std::to_string(size));
  if (const uint32_t code = Failing(state, "set")) return code;
  if (state.refused.count(item) != 0) return kEnvJcRefused;
  const std::u16string& printer = static_cast<Job*>(job)->printer;
  const auto key = std::make_pair(Upper(printer), item);
  if (IsSecret(item)) {
    g_secrets[key] = value;
    return 0;
  }
  state.values[key] = value;
  state.printer_names[key] = Utf16ToUtf8(printer);
  return SaveState(state) ? 0 : kErrorWriteFault;
}

// Drops the stored value of the item.
uint32_t Command(EnvJcJob job, uint32_t item) {
  if (job == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  State state = LoadState();
  Trace(state, "command " + std::to_string(item));
  if (const uint32_t code = Failing(state, "command")) return code;
  const auto key = std::make_pair(Upper(static_cast<Job*>(job)->printer), item);
  if (IsSecret(item)) {
    g_secrets.erase(key);
    return 0;
  }
  if (state.values.erase(key) == 0) return 0;
  state.printer_names.erase(key);
  return SaveState(state) ? 0 : kErrorWriteFault;
}

uint32_t SetLanguage(EnvJcJob job, uint32_t count, const EnvJcLanguageRecord* record) {
  if (job == nullptr || record == nullptr || count != 1) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  // The record's bytes as they came, so tests see the layout.
  Trace(state, "language " + Hex(record, sizeof(*record)));
  if (const uint32_t code = Failing(state, "language")) return code;
  return record->size == sizeof(EnvJcLanguageRecord) ? 0 : ERROR_INVALID_PARAMETER;
}

uint32_t Control(EnvJcJob job, uint32_t enter, uint32_t leave) {
  if (job == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  Trace(state, "control " + std::to_string(enter) + " " + std::to_string(leave));
  return Failing(state, "control");
}

uint32_t Property(EnvJcJob job, uint32_t id, uint32_t, uint32_t, void* buffer, uint32_t size,
                  uint32_t* needed) {
  if (job == nullptr || needed == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  Trace(state, "info " + std::to_string(id));
  if (const uint32_t code = Failing(state, "info")) return code;
  auto it = state.properties.find(id);
  *needed = sizeof(uint32_t);
  if (it == state.properties.end()) return kErrorNotSupported;
  if (buffer == nullptr || size < sizeof(uint32_t)) return kEnvJcBufferTooSmall;
  std::memcpy(buffer, &it->second, sizeof(uint32_t));
  return 0;
}

uint32_t ItemState(EnvJcJob job, uint32_t item, uint32_t* state_out) {
  if (job == nullptr || state_out == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  Trace(state, "state " + std::to_string(item));
  if (const uint32_t code = Failing(state, "attributes")) return code;
  *state_out = state.unavailable.count(item) != 0 ? 0 : kEnvJcItemAvailable;
  return 0;
}

// Interface 642: a handle per open, parameters kept by code, and a
// transform that hands the input back followed by the programmed "grow"
// bytes ('#').
struct GraphicsHandle {
  uint32_t mode;
  std::map<uint32_t, std::vector<unsigned char>> parameters;
};

uint32_t GraphicsOpen(uint32_t mode, EnvJcJob* handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  Trace(state, "transform-open " + std::to_string(mode));
  if (const uint32_t code = Failing(state, "transform-open")) return code;
  *handle = new GraphicsHandle{mode, {}};
  return 0;
}

uint32_t GraphicsClose(EnvJcJob handle) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    Trace(LoadState(), "transform-close");
  }
  delete static_cast<GraphicsHandle*>(handle);
  return 0;
}

size_t TextLength(const WCHAR* text) {
  size_t n = 0;
  while (text != nullptr && text[n] != 0) ++n;
  return n;
}

// Parameter 256 is a pair of text pointers (user name, network key): the
// trace names the user and gives the key's length only.
uint32_t GraphicsSetParameter(EnvJcJob handle, uint32_t code, const void* record, uint32_t size) {
  if (handle == nullptr || (record == nullptr && size != 0)) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  std::string line =
      "transform-parameter " + std::to_string(code) + " size " + std::to_string(size);
  if (code == 256 && size == 2 * sizeof(const WCHAR*)) {
    const WCHAR* texts[2] = {};
    std::memcpy(texts, record, sizeof(texts));
    line += " user " + (texts[0] != nullptr ? Utf16ToUtf8(texts[0]) : std::string("-")) +
            " key-length " + std::to_string(TextLength(texts[1]));
  }
  Trace(state, line);
  if (const uint32_t failure = Failing(state, "parameter")) return failure;
  const auto* bytes = static_cast<const unsigned char*>(record);
  static_cast<GraphicsHandle*>(handle)->parameters[code].assign(bytes, bytes + size);
  return 0;
}

uint32_t GraphicsTransform(EnvJcJob handle, const void* input, uint32_t input_size, void* output,
                           uint32_t output_size, uint32_t* needed) {
  if (handle == nullptr || needed == nullptr || (input == nullptr && input_size != 0))
    return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  Trace(state, "transform " + std::to_string(input_size) + (output == nullptr ? " size" : " run"));
  if (const uint32_t code = Failing(state, "transform")) return code;
  *needed = input_size + state.grow;
  if (output == nullptr || output_size < *needed) return kEnvJcBufferTooSmall;
  if (input_size != 0) std::memcpy(output, input, input_size);
  std::memset(static_cast<unsigned char*>(output) + input_size, '#', state.grow);
  return 0;
}

EnvJobControlApi g_api = {Open,        Close,   Get,      Set,      Command,
                          SetLanguage, Control, Property, ItemState};
// The one-shot writer's table: open, close and set; nothing from slot 4 on.
EnvJobControlApi g_writer_api = {Open,    Close,   nullptr, Set,    nullptr,
                                 nullptr, nullptr, nullptr, nullptr};
EnvJobControlGraphicsApi g_graphics_api = {GraphicsOpen, GraphicsClose, GraphicsSetParameter,
                                           GraphicsTransform};

}  // namespace

TAVO_EXPORT uint32_t JCGetInterface(uint16_t version, EnvJobControlApi** api) {
  if (api == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  const State state = LoadState();
  const bool known = version == kEnvJobControlVersion || version == kEnvJobControlWriterVersion ||
                     version == kEnvJobControlGraphicsVersion;
  const bool accepted = state.versions.empty() ? known : state.versions.count(version) != 0;
  if (!accepted || !known) return kErrorNotSupported;
  if (version == kEnvJobControlGraphicsVersion) {
    *api = reinterpret_cast<EnvJobControlApi*>(&g_graphics_api);
  } else {
    *api = version == kEnvJobControlWriterVersion ? &g_writer_api : &g_api;
  }
  return 0;
}

#ifndef TAVO_ZIVOD64_NO_DISPOSE
TAVO_EXPORT void JCDisposeInterface(EnvJobControlApi*) {
  std::lock_guard<std::mutex> hold(g_lock);
  Trace(LoadState(), "dispose");
}
#endif

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    g_instance = instance;
    g_state_path = FindStatePath();
  } else if (reason == DLL_PROCESS_DETACH) {
    std::lock_guard<std::mutex> hold(g_lock);
    const State state = LoadState();
    if (state.trace_unload) Trace(state, "unload");
  }
  return TRUE;
}
