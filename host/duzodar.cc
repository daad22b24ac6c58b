// The print-notification library "DUZODar.dll" that lives in the System
// directory. The driver loads it by path, asks the capability export with the
// printer's ANSI name and then, maybe, the value export.
//
// Its answers come from "DUZODar.ini" beside it: one section per printer name
// with the keys Capability and Value (flag words: bit 0 job completion, bit 1
// job errors) and CapabilityResult and ValueResult (the results, 0 for
// success). A printer without a section answers result 0 with flags 0. Each
// call adds one to CapabilityCalls or ValueCalls in the printer's section, so
// tests see which exports were called.
//
// The value export takes no name: it answers for the printer of the last
// capability call since the library was loaded.
//
// Built with TAVO_DUZODAR_NO_VALUE it lacks KMGetPrintNotificationValue.
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/store/ini.h"
#include "platform/system/module.h"

namespace {

HINSTANCE g_instance = nullptr;
std::mutex g_lock;
std::u16string g_printer;  // of the last capability call

constexpr WCHAR kIniName[] = u"DUZODar.ini";

// The INI beside the library, empty when the library's path is unknown.
std::u16string IniPath() {
  WCHAR path[MAX_PATH] = {};
  if (g_instance == nullptr || GetModuleFileNameW(g_instance, path, MAX_PATH) == 0) return {};
  std::u16string s = path;
  const size_t slash = s.find_last_of(u'\\');
  if (slash == std::u16string::npos) return {};
  return s.substr(0, slash + 1) + kIniName;
}

// An ANSI name widened byte by byte; names of the demo machine are ASCII.
std::u16string Widen(const char* name) {
  std::u16string out;
  for (size_t i = 0; name[i] != 0 && i < 260; ++i) out += static_cast<unsigned char>(name[i]);
  return out;
}

uint32_t Number(const std::u16string& ini, const std::u16string& section, LPCWSTR key) {
  return GetPrivateProfileIntW(section.c_str(), key, 0, ini.c_str());
}

void Count(const std::u16string& ini, const std::u16string& section, LPCWSTR key) {
  const uint32_t calls = Number(ini, section, key) + 1;
  const std::u16string text = Utf8ToUtf16(std::to_string(calls));
  WritePrivateProfileStringW(section.c_str(), key, text.c_str(), ini.c_str());
}

// Answers of one export for a section: result, with *flags set on success.
uint32_t Answer(const std::u16string& section, LPCWSTR flags_key, LPCWSTR result_key,
                LPCWSTR count_key, uint32_t* flags) {
  const std::u16string ini = IniPath();
  if (ini.empty() || section.empty()) {
    *flags = 0;
    return 0;
  }
  Count(ini, section, count_key);
  const uint32_t result = Number(ini, section, result_key);
  if (result == 0) *flags = Number(ini, section, flags_key);
  return result;
}

}  // namespace

TAVO_EXPORT uint32_t KMGetPrintNotificationCapability(const char* printer, uint32_t* flags) {
  if (printer == nullptr || flags == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  g_printer = Widen(printer);
  return Answer(g_printer, u"Capability", u"CapabilityResult", u"CapabilityCalls", flags);
}

#ifndef TAVO_DUZODAR_NO_VALUE
TAVO_EXPORT uint32_t KMGetPrintNotificationValue(uint32_t* flags) {
  if (flags == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> hold(g_lock);
  return Answer(g_printer, u"Value", u"ValueResult", u"ValueCalls", flags);
}
#endif

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}
