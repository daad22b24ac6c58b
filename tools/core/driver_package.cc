/*
 * Installs driver packages and adds printers through the spooler's calls, and watches the driver
 * calls made meanwhile. InstallDriverPackage copies driver.ini and the files it names into a
 * staging folder of this process, passes the staged paths to AddPrinterDriverExW and records the
 * version in the registry, where DriverPackageVersion finds it again. PrintDriverCalls has to run
 * before the calls of interest: it empties the set of failed events and marks the place in the
 * debug journal that PrinterEventFailed and LastDebugLineSinceDriverCalls depend on.
 */
#include "tools/core/driver_package.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#include "platform/files/file_host.h"
#include "platform/files/machine.h"
#include "platform/spool/driver_calls.h"
#include "platform/win32.h"
#include "tools/core/debug_journal.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// Where the spooler keeps what it knows of a driver beside its record.
constexpr char16_t kDriversKey[] =
    u"SYSTEM\\CurrentControlSet\\Control\\Print\\Environments\\Windows x64\\Drivers\\Version-3\\";
constexpr char16_t kVersionValue[] = u"DriverVersion";
// The longest value driver.ini may give (DependentFiles the longest).
constexpr DWORD kValueChars = 8192;
constexpr size_t kMaxIniBytes = 1u << 20;

// Event arguments of DrvPrinterEvent calls that returned 0; filled only by the observer
// PrintDriverCalls sets.
std::set<std::string> g_failed_events;

// A plain file name of the package's folder: no folder part, no drive, no
// "..", nothing a Windows name cannot hold.
bool PlainFileName(const std::u16string& name) {
  if (name.empty() || name.size() > 255 || name == u"." || name == u"..") return false;
  for (char16_t c : name)
    if (c < 0x20 || std::u16string_view(u"\\/:*?\"<>|").find(c) != std::u16string_view::npos)
      return false;
  // Windows strips trailing dots and spaces, so "a.dll." would name the same file as "a.dll".
  return name.back() != u' ' && name.back() != u'.';
}

// The bound of 32 characters also keeps a version within the buffer DriverPackageVersion reads it
// into.
bool ValidVersion(const std::u16string& v) {
  if (v.empty() || v.size() > 32 || v.front() == u'.' || v.back() == u'.') return false;
  for (char16_t c : v)
    if (!(c >= u'0' && c <= u'9') && c != u'.') return false;
  return true;
}

// One value of [Driver]; nullopt with *error set when it is longer than the
// reader takes.
std::optional<std::u16string> IniValue(const std::u16string& ini, const char16_t* key,
                                       std::string* error) {
  std::vector<WCHAR> buf(kValueChars, 0);
  DWORD n = GetPrivateProfileStringW(u"Driver", key, u"", buf.data(), kValueChars, ini.c_str());
  // A cut value comes back with length kValueChars - 1, so a value of exactly 8191 characters
  // cannot be told from a longer one and is refused too; 8190 is the longest taken.
  if (n >= kValueChars - 1) {
    *error = "driver.ini: " + Utf16ToUtf8(key) + " is longer than " +
             std::to_string(kValueChars - 2) + " characters";
    return std::nullopt;
  }
  return std::u16string(buf.data(), n);
}

// Once ReadPackageIni has returned one, only `help` and `dependent` may be empty.
struct PackageIni {
  std::u16string name, driver, config, data, help, version;
  std::vector<std::u16string> dependent;
};

// The package's driver.ini, read from its staged copy.
std::optional<PackageIni> ReadPackageIni(const std::u16string& staged, const std::string& folder,
                                         std::string* error) {
  PackageIni p;
  struct Field {
    const char16_t* key;
    std::u16string* out;
    bool required;
  } fields[] = {{u"Name", &p.name, true},         {u"DriverFile", &p.driver, true},
                {u"ConfigFile", &p.config, true}, {u"DataFile", &p.data, true},
                {u"HelpFile", &p.help, false},    {u"Version", &p.version, true}};
  for (const Field& f : fields) {
    auto v = IniValue(staged, f.key, error);
    if (!v) return std::nullopt;
    // An absent key reads as the empty default, so a missing key and a blank one are refused
    // alike.
    if (v->empty() && f.required) {
      *error = folder + "/driver.ini: [Driver] has no " + Utf16ToUtf8(f.key);
      return std::nullopt;
    }
    *f.out = *v;
  }
  if (!ValidVersion(p.version)) {
    *error =
        folder + "/driver.ini: Version '" + Utf16ToUtf8(p.version) + "' is not digits and dots";
    return std::nullopt;
  }
  auto deps = IniValue(staged, u"DependentFiles", error);
  if (!deps) return std::nullopt;
  size_t start = 0;
  // The comparison is <= so that text after the last comma, even none, gets its pass; `start` then
  // moves past the end and stops the loop. "a.dll, ,b.dll" gives two items, as blank ones are
  // dropped.
  while (start <= deps->size()) {
    size_t comma = deps->find(u',', start);
    if (comma == std::u16string::npos) comma = deps->size();
    std::u16string item = deps->substr(start, comma - start);
    while (!item.empty() && item.front() == u' ') item.erase(0, 1);
    while (!item.empty() && item.back() == u' ') item.pop_back();
    if (!item.empty()) p.dependent.push_back(item);
    start = comma + 1;
  }
  return p;
}

// A folder inside the machine for one run's staged package.
std::u16string StagingFolder() {
  // The process id keeps the folders of runs at the same time apart.
  return platform::MachineFact("WindowsDirectory") + u"\\Temp\\tavo-package-" +
         Utf8ToUtf16(std::to_string(getpid()));
}

// Copies one regular file of the host folder into the staging folder.
std::string Stage(const std::filesystem::path& from, const std::u16string& staging,
                  const std::u16string& name) {
  std::error_code ec;
  // symlink_status does not follow links, so a symbolic link in the package is refused as not a
  // regular file.
  const auto status = std::filesystem::symlink_status(from, ec);
  if (ec || !std::filesystem::is_regular_file(status))
    return "the driver package lacks " + Utf16ToUtf8(name) + " (" + from.string() +
           " is not a regular file)";
  auto target = platform::MapPath(staging + u"\\" + name);
  if (!target) return "cannot stage " + Utf16ToUtf8(name);
  return CopyHostFile(from.string(), *target);
}

class StagingGuard {
 public:
  explicit StagingGuard(std::u16string folder) : folder_(std::move(folder)) {}
  ~StagingGuard() {
    if (auto host = platform::MapPath(folder_)) {
      std::error_code ec;
      // The error_code form does not report a failed removal by throwing, which in a destructor
      // would end the process.
      std::filesystem::remove_all(*host, ec);
    }
  }

 private:
  std::u16string folder_;
};

}  // namespace

// Returns an error text, empty on success; `out` is written only after the spooler has accepted
// the driver.
std::string InstallDriverPackage(const std::string& folder, InstalledPackage* out) {
  std::error_code ec;
  const std::filesystem::path dir = folder;
  if (!std::filesystem::is_directory(dir, ec)) return "no driver package at '" + folder + "'";
  const auto ini_status = std::filesystem::symlink_status(dir / "driver.ini", ec);
  if (ec || !std::filesystem::is_regular_file(ini_status))
    return "the driver package " + folder + " has no driver.ini";
  // When the size cannot be read, file_size sets `ec`, and the package is refused with the same
  // message.
  if (std::filesystem::file_size(dir / "driver.ini", ec) > kMaxIniBytes || ec)
    return folder + "/driver.ini: larger than 1 MiB";
  const std::u16string staging = StagingFolder();
  // Set up before the folder exists, so that a failure halfway through staging is cleaned up as
  // well.
  StagingGuard guard(staging);
  // The last part "x" is never created; it only makes the staging folder itself one of the parents
  // to be made.
  auto host_staging = platform::MapPath(staging + u"\\x");
  if (!host_staging || !platform::EnsureParentDirs(*host_staging))
    return "cannot make the staging folder " + Utf16ToUtf8(staging);
  if (std::string e = Stage(dir / "driver.ini", staging, u"driver.ini"); !e.empty()) return e;
  std::string error;
  auto ini = ReadPackageIni(staging + u"\\driver.ini", folder, &error);
  if (!ini) return error;

  std::vector<std::u16string> files = {ini->driver, ini->config, ini->data};
  if (!ini->help.empty()) files.push_back(ini->help);
  files.insert(files.end(), ini->dependent.begin(), ini->dependent.end());
  // Every name is checked before any of these files is copied, since each is joined to both the
  // host folder and the staging folder and must not lead out of them.
  for (const std::u16string& f : files) {
    if (!PlainFileName(f))
      return folder + "/driver.ini: '" + Utf16ToUtf8(f) + "' is not a file name of the package";
  }
  for (const std::u16string& f : files)
    if (std::string e = Stage(dir / Utf16ToUtf8(f), staging, f); !e.empty()) return e;

  // Has to be asked before the install, after which the name would be listed in either case.
  bool existed = false;
  for (const platform::InstalledDriver& d : platform::InstalledDrivers())
    existed = existed || WStrIEqual(d.name, ini->name);

  auto at = [&](const std::u16string& f) { return staging + u"\\" + f; };
  // DRIVER_INFO_3W holds bare pointers, so these strings must stay alive and unchanged until
  // AddPrinterDriverExW returns.
  std::u16string driver_path = at(ini->driver), config_path = at(ini->config),
                 data_path = at(ini->data), help_path = ini->help.empty() ? u"" : at(ini->help);
  std::u16string dependent;
  // Builds a list in which each path ends in a null and one more null ends the whole: two paths
  // give "a", null, "b", null, null.
  for (const std::u16string& f : ini->dependent) {
    dependent += at(f);
    dependent.push_back(0);
  }
  dependent.push_back(0);
  std::u16string environment = u"Windows x64", datatype = u"RAW";
  DRIVER_INFO_3W info = {};
  info.cVersion = 3;
  info.pName = ini->name.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = driver_path.data();
  info.pDataFile = data_path.data();
  info.pConfigFile = config_path.data();
  // Without a help file this points at an empty string, not at null.
  info.pHelpFile = help_path.data();
  info.pDependentFiles = dependent.data();
  info.pDefaultDataType = datatype.data();
  if (!AddPrinterDriverExW(nullptr, 3, reinterpret_cast<LPBYTE>(&info), APD_COPY_NEW_FILES)) {
    // Read before any message is built, as later calls may overwrite the last error.
    const DWORD e = GetLastError();
    return "cannot install driver '" + Utf16ToUtf8(ini->name) +
           "': " + (e == ERROR_ACCESS_DENIED ? std::string("access denied") : ErrorText(e));
  }
  // The package's version, kept where the spooler keeps the driver's facts
  // (a name with "\" would name another key and goes without).
  if (ini->name.find(u'\\') == std::u16string::npos) {
    HKEY key = nullptr;
    const std::u16string path = kDriversKey + ini->name;
    // A failure to record the version is passed over: the driver is already installed, so the
    // install still succeeds.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
      // The size is in bytes and includes the ending null: "1.2" is stored as 8 bytes.
      RegSetValueExW(key, kVersionValue, 0, REG_SZ,
                     reinterpret_cast<const BYTE*>(ini->version.c_str()),
                     static_cast<DWORD>((ini->version.size() + 1) * sizeof(char16_t)));
      RegCloseKey(key);
    }
  }
  out->name = ini->name;
  out->version = Utf16ToUtf8(ini->version);
  out->upgraded = existed;
  // The path in the caller's folder, not the staged copy, which is removed on return.
  out->data_file = (dir / Utf16ToUtf8(ini->data)).string();
  out->printers = 0;
  for (const platform::InstalledPrinter& p : platform::InstalledPrinters())
    out->printers += WStrIEqual(p.driver, ini->name) ? 1 : 0;
  return "";
}

// Returns an error text, empty on success; `exists` lets a caller tell a name already in use from
// other failures.
std::string AddPrinterThroughSpooler(const PrinterToAdd& printer, bool* exists) {
  *exists = false;
  // Copies, because PRINTER_INFO_2W takes pointers to writable text while `printer` is const.
  std::u16string name = printer.name, driver = printer.driver, port = printer.port,
                 share = printer.share;
  std::vector<uint8_t> devmode = printer.devmode;
  PRINTER_INFO_2W info = {};
  info.pPrinterName = name.data();
  info.pDriverName = driver.data();
  info.pPortName = port.data();
  info.Attributes = static_cast<DWORD>(printer.attributes);
  if (!share.empty()) {
    info.pShareName = share.data();
    info.Attributes |= PRINTER_ATTRIBUTE_SHARED;
  }
  if (!devmode.empty()) info.pDevMode = reinterpret_cast<DEVMODEW*>(devmode.data());
  HANDLE h = AddPrinterW(nullptr, 2, reinterpret_cast<LPBYTE>(&info));
  if (h != nullptr) {
    // AddPrinterW returns an open handle; only the new printer is wanted, so it is closed at once.
    ClosePrinter(h);
    return "";
  }
  const DWORD e = GetLastError();
  const std::string what = "cannot add printer '" + Utf16ToUtf8(name) + "': ";
  *exists = e == ERROR_PRINTER_ALREADY_EXISTS;
  if (e == ERROR_UNKNOWN_PRINTER_DRIVER)
    return what + "no driver named '" + Utf16ToUtf8(driver) + "'";
  if (e == ERROR_PRINTER_ALREADY_EXISTS) return what + "a printer of that name exists";
  if (e == ERROR_INVALID_PRINTER_NAME) return what + "not a printer name";
  return what + (e == ERROR_ACCESS_DENIED ? std::string("access denied") : ErrorText(e));
}

// Gives "-" whenever no valid version can be read. Names with "\" are turned away first, matching
// the install, which records none for them.
std::string DriverPackageVersion(const std::u16string& name) {
  if (name.find(u'\\') != std::u16string::npos) return "-";
  HKEY key = nullptr;
  const std::u16string path = kDriversKey + name;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return "-";
  WCHAR buf[64] = {};
  // One WCHAR of the zeroed buffer is held back, leaving 126 bytes or 63 characters; a longer
  // value makes the query fail and gives "-".
  DWORD cb = sizeof(buf) - sizeof(WCHAR);
  DWORD type = 0;
  const LONG rc =
      RegQueryValueExW(key, kVersionValue, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &cb);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return "-";
  // The byte count includes the stored null, so "1.2" arrives as 4 characters and the loop below
  // takes the last one off.
  std::u16string v(buf, cb / sizeof(WCHAR));
  while (!v.empty() && v.back() == 0) v.pop_back();
  return ValidVersion(v) ? Utf16ToUtf8(v) : "-";
}

namespace {

// How long debug.log was when PrintDriverCalls ran.
uintmax_t g_debug_log_start = 0;

}  // namespace

void PrintDriverCalls() {
  g_failed_events.clear();
  g_debug_log_start = DebugJournalSize();
  platform::SetDriverCallObserver([](const platform::DriverCall& call) {
    std::printf("%s\n", platform::FormatDriverCall(call).c_str());
    // Flushed per call, so the line is out even if the process dies in a later driver call.
    std::fflush(stdout);
    // A skipped call is not counted as failed; only one that ran and returned 0 is.
    if (call.export_name == "DrvPrinterEvent" && call.skipped.empty() && call.result == "0")
      g_failed_events.insert(call.argument);
  });
}

bool PrinterEventFailed(const std::string& event) { return g_failed_events.count(event) != 0; }

// The newest line is taken as the reason. Without an earlier PrintDriverCalls the start is 0, and
// the whole journal is searched for this process id.
std::string LastDebugLineSinceDriverCalls() {
  const std::vector<std::string> lines = OwnDebugLinesSince(g_debug_log_start);
  return lines.empty() ? "" : lines.back();
}

}  // namespace tavo_cli
