// The server-sync libraries "DOVEZODO.dll" and "DOVEZADO.dll" (one source):
// this machine stands in for every print server, so a connection's server
// printer is the local printer the connection names ("\\SERVER\NAME" is
// NAME; a plain name is itself), its files are this machine's and its
// printer data and devmode are the local printer's.
//
// "sync-server.ini" beside the library programs the answers:
//   [Types]   NAME=N       the server type of the local printer NAME (0
//                          when not listed: not a served printer)
//   [Fail]    EXPORT=CODE  the export answers CODE (not 0) and does nothing
//   [Sizes]   EXPORT=N     KMRegFileGetSize, KMDevmodeSize or
//                          KMGetPrinterDataSize reports N bytes
//   [Server]  Major=N Platform=N  the version KMClientOSType gives (6, 2)
//             Name=TEXT    the server printer name KMGetServerType gives
//             NoHandle=1   a connect that succeeds gives no handle
// Every call appends one line to "sync-server.log" beside the library:
//   EXPORT ARGUMENTS -> RESULT
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/env/server_sync_api.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/system/codepage.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"

namespace {

// The handle a successful connect gives out. The other exports accept whatever handle they are
// passed and at most log it.
constexpr uint64_t kHandle = 0x5157;
// The Win32 codes for a file not found and, below, an invalid parameter, so callers see ordinary
// system errors.
constexpr uint32_t kNotFound = 2;
constexpr uint32_t kBadArgument = 87;

// Set by DllMain when the library is loaded; the ini and log files are found through it.
HINSTANCE g_instance = nullptr;

// Gives an empty path when the module's own path cannot be read; otherwise the name replaces
// everything after the last slash.
std::u16string Beside(const char16_t* name) {
  WCHAR path[MAX_PATH] = {};
  if (g_instance == nullptr || GetModuleFileNameW(g_instance, path, MAX_PATH) == 0) return u"";
  std::u16string p = path;
  const size_t slash = p.find_last_of(u"\\/");
  return slash == std::u16string::npos ? u"" : p.substr(0, slash + 1) + name;
}

std::u16string Ini() { return Beside(u"sync-server.ini"); }

// Opens the log anew for each line, so a line is flushed and closed before the call returns. When
// the path cannot be mapped the line is dropped and the call's result is unaffected.
void Log(const std::string& line) {
  const std::optional<std::string> host = platform::MapPath(Beside(u"sync-server.log"));
  if (host) std::ofstream(*host, std::ios::app) << line << '\n';
}

// The cast back to int lets a negative default survive the unsigned return type; Size needs its -1
// to come back as -1.
int Read(const char16_t* section, const std::string& key, int def) {
  return static_cast<int>(
      GetPrivateProfileIntW(section, Utf8ToUtf16(key).c_str(), def, Ini().c_str()));
}

std::string Text(const char16_t* section, const char16_t* key) {
  WCHAR value[260] = {};
  GetPrivateProfileStringW(section, key, u"", value, 260, Ini().c_str());
  return Utf16ToUtf8(value);
}

// The code a programmed failure gives the export, 0 when none.
uint32_t Failure(const char* export_name) {
  return static_cast<uint32_t>(Read(u"Fail", export_name, 0));
}

// A missing entry reads as -1 and means no override, so 0 remains a size that can be programmed.
std::optional<uint32_t> Size(const char* export_name) {
  const int n = Read(u"Sizes", export_name, -1);
  if (n < 0) return std::nullopt;
  return static_cast<uint32_t>(n);
}

// Null is logged as "-", which keeps it apart from an empty string.
std::string Show(const char* text) { return text != nullptr ? text : "-"; }
std::string Show(const WCHAR* text) { return text != nullptr ? Utf16ToUtf8(text) : "-"; }

// Hands the code back so that an export can log and return in one statement.
uint32_t Done(const std::string& call, uint32_t code) {
  Log(call + " -> " + std::to_string(code));
  return code;
}

// The length -1 converts up to and including the terminator. A null text, or one too long for
// MAX_PATH units, comes back empty.
std::u16string Wide(const char* text) {
  WCHAR wide[MAX_PATH] = {};
  if (text == nullptr || MultiByteToWideChar(CP_ACP, 0, text, -1, wide, MAX_PATH) <= 0) return u"";
  return wide;
}

// A path as the server sees it: "%SystemDrive%" and "%SystemRoot%" in
// front are this machine's Windows drive and folder.
std::optional<std::string> HostPath(const char* path) {
  std::u16string p = Wide(path);
  WCHAR windows[MAX_PATH] = {};
  const UINT n = GetWindowsDirectoryW(windows, MAX_PATH);
  // The drive is the first two characters of the Windows folder: with "C:\Windows",
  // "%SystemDrive%\a" becomes "C:\a" and "%SystemRoot%\a" becomes "C:\Windows\a". Case is ignored,
  // and a macro counts just at the front.
  for (const auto& [macro, value] :
       {std::pair<std::u16string, std::u16string>{u"%SystemDrive%", std::u16string(windows, 2)},
        std::pair<std::u16string, std::u16string>{u"%SystemRoot%", std::u16string(windows, n)}}) {
    if (p.size() >= macro.size() && WStrNICmp(p.c_str(), macro.c_str(), macro.size()) == 0)
      p.replace(0, macro.size(), value);
  }
  // Covers a null path and one that could not be converted, since both arrive here empty.
  if (p.empty()) return std::nullopt;
  return platform::MapPath(p);
}

// The local printer a connection's name stands for.
std::u16string ServedPrinter(const WCHAR* printer) {
  std::u16string name = printer != nullptr ? printer : u"";
  if (name.rfind(u"\\\\", 0) == 0) {
    // The search starts past the two leading backslashes: in "\\SRV\P1" it finds the one at index
    // 5 and leaves "P1". A name with no further backslash stays whole.
    const size_t slash = name.find(u'\\', 2);
    if (slash != std::u16string::npos) name = name.substr(slash + 1);
  }
  return name;
}

// Holds a printer handle for the length of a scope, so the early returns in the exports still
// close it. get() is null when the printer could not be opened.
class Printer {
 public:
  explicit Printer(const std::u16string& name) {
    if (!OpenPrinterW(name.c_str(), &h_, nullptr)) h_ = nullptr;
  }
  ~Printer() {
    if (h_ != nullptr) ClosePrinter(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// The served printer's devmode, empty when it has none.
std::vector<uint8_t> Devmode(const char* printer) {
  Printer p(Wide(printer));
  DWORD needed = 0;
  if (p.get() == nullptr) return {};
  // The first call has no buffer and is made for the size it leaves in `needed`; its own result is
  // therefore not checked.
  GetPrinterW(p.get(), 2, nullptr, 0, &needed);
  std::vector<uint8_t> info(needed);
  if (needed == 0 || !GetPrinterW(p.get(), 2, info.data(), needed, &needed)) return {};
  const auto* dm = reinterpret_cast<const PRINTER_INFO_2W*>(info.data())->pDevMode;
  if (dm == nullptr) return {};
  const auto* bytes = reinterpret_cast<const uint8_t*>(dm);
  // The private driver data follows the public part, so both lengths count. The bytes are copied
  // out because pDevMode points into `info`, which ends with this function.
  return std::vector<uint8_t>(bytes, bytes + dm->dmSize + dm->dmDriverExtra);
}

}  // namespace

// The type is looked up under the local printer's name, while the name given back can be replaced
// by the ini file. The [Fail] section is not consulted, because the return value is a type and not
// an error code.
TAVO_EXPORT uint8_t KMGetServerType(const WCHAR* printer, uint32_t name_bytes, uint32_t text_bytes,
                                    WCHAR* server_name, char* second_text) {
  const std::u16string served = ServedPrinter(printer);
  const int type = Read(u"Types", Utf16ToUtf8(served), 0);
  std::string name = Text(u"Server", u"Name");
  const std::u16string wide = name.empty() ? served : Utf8ToUtf16(name);
  if (server_name != nullptr && name_bytes >= 2) {
    // One unit is kept for the terminator: 64 bytes take at most 31 characters, and a longer name
    // is cut.
    const size_t chars = std::min<size_t>(wide.size(), name_bytes / 2 - 1);
    std::memcpy(server_name, wide.data(), chars * 2);
    server_name[chars] = 0;
  }
  if (second_text != nullptr && text_bytes > 0)
    std::snprintf(second_text, text_bytes, "stand-in server");
  Log("KMGetServerType " + Show(printer) + " -> " + std::to_string(type));
  return static_cast<uint8_t>(type);
}

// Changes nothing; the call is logged and answered with the programmed code or 0.
TAVO_EXPORT uint32_t KMSaveInformationClear(const WCHAR* printer, uint8_t type) {
  return Done("KMSaveInformationClear " + Show(printer) + " " + std::to_string(type),
              Failure("KMSaveInformationClear"));
}

namespace {
// Shared by both connect exports. The outputs are written just on success, and `connection` must
// have room for kEnvSyncConnectionBytes.
uint32_t Connect(const char* name, uint64_t* handle, char* connection) {
  const uint32_t code = Failure(name);
  if (code == 0 && handle != nullptr) *handle = Read(u"Server", "NoHandle", 0) != 0 ? 0 : kHandle;
  if (code == 0 && connection != nullptr)
    std::snprintf(connection, kEnvSyncConnectionBytes, "connection");
  return code;
}
}  // namespace

TAVO_EXPORT uint32_t KMPrintConfigConnect(uint8_t type, uint64_t* handle, char* connection) {
  return Done("KMPrintConfigConnect " + std::to_string(type),
              Connect("KMPrintConfigConnect", handle, connection));
}

TAVO_EXPORT uint32_t KMPrintConfigConnectEx(uint8_t type, uint64_t* handle, char* connection,
                                            const char* second_text, uint32_t* value) {
  // Cleared before the outcome is known, so a programmed failure also leaves 0 here.
  if (value != nullptr) *value = 0;
  return Done("KMPrintConfigConnectEx " + std::to_string(type) + " " + Show(second_text),
              Connect("KMPrintConfigConnectEx", handle, connection));
}

TAVO_EXPORT uint32_t KMPrintConfigDisConnect(uint64_t handle, char*, uint8_t type) {
  return Done("KMPrintConfigDisConnect " + std::to_string(handle) + " " + std::to_string(type),
              Failure("KMPrintConfigDisConnect"));
}

TAVO_EXPORT uint32_t KMClientOSType(uint64_t handle, uint8_t type, OSVERSIONINFOW* version) {
  const uint32_t code = Failure("KMClientOSType");
  // Sets just these two fields; the rest of the structure stays as the caller passed it.
  if (code == 0 && version != nullptr) {
    version->dwMajorVersion = static_cast<DWORD>(Read(u"Server", "Major", 6));
    version->dwPlatformId = static_cast<DWORD>(Read(u"Server", "Platform", 2));
  }
  return Done("KMClientOSType " + std::to_string(handle) + " " + std::to_string(type), code);
}

TAVO_EXPORT uint32_t KMRegFileGetSize(uint64_t, uint8_t, const char* server_path, uint32_t one,
                                      const char* printer, uint32_t* size) {
  const std::string call =
      "KMRegFileGetSize " + Show(server_path) + " " + std::to_string(one) + " " + Show(printer);
  // The programmed failure is tested before the arguments, so it wins over a null `size` or a
  // missing file.
  if (const uint32_t code = Failure("KMRegFileGetSize")) return Done(call, code);
  if (size == nullptr) return Done(call, kBadArgument);
  const std::optional<std::string> host = HostPath(server_path);
  std::error_code ec;
  // The file must exist even when [Sizes] programs the number reported for it.
  if (!host || !std::filesystem::is_regular_file(*host, ec)) return Done(call, kNotFound);
  *size = Size("KMRegFileGetSize")
              .value_or(static_cast<uint32_t>(std::filesystem::file_size(*host, ec)));
  return Done(call + " size " + std::to_string(*size), 0);
}

// Both paths go through HostPath, so the local one may carry the macros as well. An existing
// target is overwritten, a failed copy is reported as not found, and `size` is just logged.
TAVO_EXPORT uint32_t KMGetDataFile(uint64_t, uint8_t, const char* server_path,
                                   const char* local_path, uint32_t, uint32_t, uint32_t size) {
  const std::string call =
      "KMGetDataFile " + Show(server_path) + " " + Show(local_path) + " " + std::to_string(size);
  if (const uint32_t code = Failure("KMGetDataFile")) return Done(call, code);
  const std::optional<std::string> from = HostPath(server_path);
  const std::optional<std::string> to = HostPath(local_path);
  std::error_code ec;
  if (!from || !to ||
      !std::filesystem::copy_file(*from, *to, std::filesystem::copy_options::overwrite_existing,
                                  ec))
    return Done(call, kNotFound);
  return Done(call, 0);
}

TAVO_EXPORT uint32_t KMGetPrinterDataSize(uint64_t, uint8_t, const char* printer, const char* key,
                                          const char* value_name, uint32_t* size) {
  const std::string call =
      "KMGetPrinterDataSize " + Show(printer) + " " + Show(key) + " " + Show(value_name);
  if (const uint32_t code = Failure("KMGetPrinterDataSize")) return Done(call, code);
  Printer p(Wide(printer));
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD status = p.get() == nullptr ? kNotFound
                                          : GetPrinterDataW(p.get(), Wide(value_name).c_str(),
                                                            &type, nullptr, 0, &needed);
  // ERROR_MORE_DATA is an expected answer here, because the query passes no buffer and asks for
  // the size alone. The key takes no part in the lookup and appears just in the log.
  if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) return Done(call, status);
  if (size != nullptr) *size = Size("KMGetPrinterDataSize").value_or(needed);
  return Done(call, 0);
}

TAVO_EXPORT uint32_t KMGetPrinterData(uint64_t, uint8_t, const char* printer, const char* key,
                                      const char* value_name, uint32_t size, void* buffer) {
  const std::string call = "KMGetPrinterData " + Show(printer) + " " + Show(key) + " " +
                           Show(value_name) + " " + std::to_string(size);
  if (const uint32_t code = Failure("KMGetPrinterData")) return Done(call, code);
  Printer p(Wide(printer));
  DWORD type = 0;
  DWORD needed = 0;
  if (p.get() == nullptr) return Done(call, kNotFound);
  // The spooler's status is passed on unchanged, so a buffer that is too small comes back as
  // ERROR_MORE_DATA.
  return Done(call, GetPrinterDataW(p.get(), Wide(value_name).c_str(), &type,
                                    static_cast<LPBYTE>(buffer), size, &needed));
}

// A printer that cannot be opened and one without a devmode give the same not-found answer. A size
// from [Sizes] can differ from what KMDevmode then has to copy.
TAVO_EXPORT uint32_t KMDevmodeSize(uint64_t, uint8_t, const char* printer, uint32_t* size) {
  const std::string call = "KMDevmodeSize " + Show(printer);
  if (const uint32_t code = Failure("KMDevmodeSize")) return Done(call, code);
  const std::vector<uint8_t> dm = Devmode(printer);
  if (dm.empty() || size == nullptr) return Done(call, kNotFound);
  *size = Size("KMDevmodeSize").value_or(static_cast<uint32_t>(dm.size()));
  return Done(call + " size " + std::to_string(*size), 0);
}

TAVO_EXPORT uint32_t KMDevmode(uint64_t, uint8_t, const char* printer, uint32_t size,
                               void* devmode) {
  const std::string call = "KMDevmode " + Show(printer) + " " + std::to_string(size);
  if (const uint32_t code = Failure("KMDevmode")) return Done(call, code);
  const std::vector<uint8_t> dm = Devmode(printer);
  if (dm.empty() || devmode == nullptr) return Done(call, kNotFound);
  // Copies the smaller of the two lengths: a 100-byte buffer gets the first 100 bytes of a
  // 220-byte devmode and the call still answers 0. Bytes beyond the devmode stay untouched.
  std::memcpy(devmode, dm.data(), std::min<size_t>(size, dm.size()));
  return Done(call, 0);
}

// Loads no module and alters no devmode; the arguments are logged so that a test can see what was
// asked.
TAVO_EXPORT uint32_t KMSetDevmode(uint8_t type, const WCHAR* printer, const WCHAR* module_path,
                                  const WCHAR* function, uint32_t, uint32_t) {
  return Done("KMSetDevmode " + std::to_string(type) + " " + Show(printer) + " " +
                  Show(module_path) + " " + Show(function),
              Failure("KMSetDevmode"));
}

// This call and the next take no arguments and answer 0, without looking at [Fail].
TAVO_EXPORT uint32_t KMRegFileGetData() { return Done("KMRegFileGetData", 0); }
TAVO_EXPORT uint32_t KMSaveDevmodeClear() { return Done("KMSaveDevmodeClear", 0); }

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  // Kept from the process attach alone; Beside gives an empty path until this has run.
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}
