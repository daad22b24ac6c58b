// `tavo machine init` and `tavo printer list`: the set-up program's and the
// spooler's side of installing the demo printer.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/gdi/font_folder.h"
#include "platform/system/shell.h"
#include "platform/user/installed_fonts.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/driver_package.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

constexpr char16_t kPrinterName[] = u"TAVO Demo";
constexpr char16_t kDriverFile[] = u"TAVOGR.DLL";
constexpr char16_t kConfigFile[] = u"TAVOUI.DLL";
constexpr char16_t kDataFile[] = u"TAVODEMO.DSC";
// Copies the System directory's files (the print-notification library and
// its answers) there. A build without them installs nothing.
bool InstallSystemFiles(std::string* error) {
  const std::filesystem::path source = TAVO_SYSTEM_FILES_DIR;
  std::error_code ec;
  if (!std::filesystem::is_directory(source, ec)) return true;
  const std::u16string system = platform::MachineFact("SystemDirectory");
  auto dir = platform::MapPath(system);
  if (!dir) {
    *error = "bad System directory";
    return false;
  }
  std::filesystem::create_directories(*dir, ec);
  for (const auto& entry : std::filesystem::directory_iterator(source, ec)) {
    if (!entry.is_regular_file()) continue;
    auto target = platform::MapPath(system + u"\\" + Utf8ToUtf16(entry.path().filename().string()));
    if (!target) continue;
    if (std::string e = CopyHostFile(entry.path().string(), *target); !e.empty()) {
      *error = e;
      return false;
    }
  }
  if (ec) {
    *error = "cannot read " + source.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The files a package must hold to make a working printer: the graphics and
// user-interface modules and the description. Empty when all are there,
// else a one-line reason.
std::string CheckPackage(const std::filesystem::path& package) {
  std::error_code ec;
  std::vector<std::u16string> present;
  for (const auto& entry : std::filesystem::directory_iterator(package, ec))
    if (entry.is_regular_file(ec)) present.push_back(Utf8ToUtf16(entry.path().filename().string()));
  if (ec) return "cannot read the driver package " + package.string() + ": " + ec.message();
  std::string missing;
  for (const char16_t* needed : {kDriverFile, kConfigFile, kDataFile}) {
    bool found = false;
    for (const std::u16string& name : present) found = found || WStrIEqual(name, needed);
    if (!found) missing += (missing.empty() ? "" : ", ") + Utf16ToUtf8(needed);
  }
  if (missing.empty()) return "";
  return "the driver package " + package.string() + " lacks " + missing;
}

// The machine's data directory and the user's own folder, as the driver's
// setup makes them: the settings files, the private INI and the printer-wide
// text live there. An error text, empty on success.
std::string MakeDataFolders() {
  std::u16string printer_name = kPrinterName;
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer_name.data(), &h, nullptr))
    return "cannot open the printer: " + ErrorText(GetLastError());
  WCHAR data[kStgPathChars] = {};
  WCHAR user[kStgPathChars] = {};
  const bool named = EnvGetDataDirectoryByPrinter(data, kStgPathChars, h) > 0 &&
                     EnvGetUserDataDirByPrinter(user, kStgPathChars, h) > 0;
  ClosePrinter(h);
  if (!named) return "cannot name the data folders of the printer";
  // The system account's profile: the spooler's printer events run as it.
  for (const WCHAR* folder : {static_cast<const WCHAR*>(data), static_cast<const WCHAR*>(user),
                              platform::kSystemProfileFolder}) {
    // The user's profile folder may not exist yet either.
    std::optional<std::string> inside = platform::MapPath(std::u16string(folder) + u"\\x");
    if (!inside || !platform::EnsureParentDirs(*inside))
      return "cannot create " + Utf16ToUtf8(folder);
  }
  // The user's documents: where the settings-file dialogs start.
  LPWSTR documents = nullptr;
  const bool known = SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &documents) == S_OK &&
                     documents != nullptr;
  const std::u16string documents_folder = known ? documents : u"";
  CoTaskMemFree(documents);
  if (known) {
    std::optional<std::string> inside = platform::MapPath(documents_folder + u"\\x");
    if (!inside || !platform::EnsureParentDirs(*inside))
      return "cannot create " + Utf16ToUtf8(documents_folder);
  }
  return "";
}

// The demo printer's chapter limits in its private INI. The driver only
// reads them and no setup step writes them: they are the administrator's
// values, so the demo's installer writes them, and a second init keeps
// the values an administrator set.
constexpr char16_t kChapterMax[] = u"16";
constexpr char16_t kChapterTrayMax[] = u"3";

std::string WritePrivateIniSetup() {
  std::u16string printer_name = kPrinterName;
  HANDLE h = nullptr;
  if (!OpenPrinterW(printer_name.data(), &h, nullptr))
    return "cannot open the printer: " + ErrorText(GetLastError());
  WCHAR ini[kStgPathChars] = {};
  const bool named = EnvGetPrivateIniPathForPrinter(ini, FALSE, h) != 0;
  ClosePrinter(h);
  if (!named) return "cannot name the private INI of the printer";
  for (const auto& [key, value] : {std::pair{u"wdmChapterMax", kChapterMax},
                                   std::pair{u"wdmChapterTrayMax", kChapterTrayMax}}) {
    if (EnvIniReadInt(kPrinterName, key, -1, ini) >= 0) continue;
    if (!EnvIniWriteString(kPrinterName, key, value, ini))
      return "cannot write the chapter limits: " + ErrorText(GetLastError());
  }
  return "";
}

// The demo printer's help file, whose name also names its help-name
// library (TAVOHus.dll, the option texts). An error text, empty on
// success.
std::string StoreHelpFileName() {
  PrinterSession session;
  if (std::string error = session.OpenHandle(Utf16ToUtf8(kPrinterName)); !error.empty())
    return error;
  static constexpr char16_t kHelpFile[] = u"TAVOHus.chm";
  const DWORD status = SetPrinterDataW(session.handle(), u"HelpFileName", REG_SZ,
                                       reinterpret_cast<const BYTE*>(kHelpFile), sizeof(kHelpFile));
  if (status != 0) return "cannot write the help file name: " + ErrorText(status);
  return "";
}

// Why `root` cannot be a machine root's folder: it, or a folder above it,
// is a file. Empty when it is a folder or can be made one.
std::string FileInTheWay(const std::string& root) {
  std::error_code ec;
  for (std::filesystem::path p = root; !p.empty(); p = p.parent_path()) {
    const std::filesystem::file_status st = std::filesystem::status(p, ec);
    if (!std::filesystem::exists(st)) {
      if (p == p.parent_path()) break;
      continue;
    }
    if (std::filesystem::is_directory(st)) break;
    const std::string what = p == root ? "it is" : "'" + p.string() + "' is";
    return "cannot make the machine root at '" + root + "': " + what +
           " a file, and a machine root is a folder";
  }
  return "";
}

}  // namespace

int CmdMachineInit(const Args& args) {
  const std::string& root = args.positional[0];
  const std::filesystem::path package = args.Get("package").value_or(TAVO_DRIVER_PACKAGE_DIR);
  // Checked before the root is made: a refused init creates nothing.
  std::error_code ec;
  if (!std::filesystem::is_directory(package, ec))
    return Fail("driver package not found: " + package.string());
  if (std::string error = CheckPackage(package); !error.empty()) return Fail(error);
  if (!std::filesystem::is_directory(TAVO_FONT_SOURCE_DIR, ec))
    return Fail(std::string("font folder not found: ") + TAVO_FONT_SOURCE_DIR);
  if (std::string error = FileInTheWay(root); !error.empty()) return Fail(error);
  platform::SetMachineRoot(root);
  if (platform::MachineRoot().empty()) return Fail("cannot use machine root " + root);

  // The spooler calls the driver on this machine, as Windows' does.
  if (!platform::SetMachineFact("SpoolerCallsDriver", u"1"))
    return Fail("cannot write the machine's facts: " + ErrorText(GetLastError()));
  std::string error;
  if (!InstallSystemFiles(&error)) return Fail(error);
  // The driver and the printer go in as `tavo driver add` and `tavo printer
  // add` install them; the driver's calls are printed as they happen.
  PrintDriverCalls();
  InstalledPackage installed;
  if (std::string e = InstallDriverPackage(package.string(), &installed); !e.empty())
    return Fail(e);
  PrinterToAdd printer;
  printer.name = kPrinterName;
  printer.driver = installed.name;
  // The demo device answers over the bidirectional channel (the bidi
  // library's device file in the package).
  printer.attributes = PRINTER_ATTRIBUTE_ENABLE_BIDI;
  bool exists = false;
  // A second init refreshes the driver files and keeps the printer.
  if (std::string e = AddPrinterThroughSpooler(printer, &exists); !e.empty() && !exists)
    return Fail(e);
  if (std::string error = MakeDataFolders(); !error.empty()) return Fail(error);
  if (std::string error = WritePrivateIniSetup(); !error.empty()) return Fail(error);
  if (std::string error = StoreHelpFileName(); !error.empty()) return Fail(error);
  if (std::string error = platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR); !error.empty())
    return Fail(error);
  // One vertical-writing face beside the families the copy registered.
  if (!platform::RegisterTrueTypeFont(u"@DejaVu Sans", u"DejaVuSans.ttf"))
    return Fail("cannot register the font @DejaVu Sans: " + ErrorText(GetLastError()));
  std::printf("root=%s\n", platform::MachineRoot().c_str());
  std::printf("driver=%s\n", Utf16ToUtf8(installed.name).c_str());
  std::printf("printer=%s\n", Utf16ToUtf8(kPrinterName).c_str());
  return kExitOk;
}

int CmdPrinterList(const Args&) {
  ReportStoreDamage();
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0;
  DWORD count = 0;
  if (!EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count) &&
      GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    return Fail("cannot list printers: " + ErrorText(GetLastError()));
  }
  if (needed == 0) return ReportDamagedPrinters() ? kExitFailure : kExitOk;
  // Aligned for the records the block holds.
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!EnumPrintersW(flags, nullptr, 4, reinterpret_cast<LPBYTE>(block.data()), needed, &needed,
                     &count)) {
    return Fail("cannot list printers: " + ErrorText(GetLastError()));
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
  for (DWORD i = 0; i < count; ++i) {
    std::printf("%s\n", Utf16ToUtf8(info[i].pPrinterName ? info[i].pPrinterName : u"").c_str());
  }
  return ReportDamagedPrinters() ? kExitFailure : kExitOk;
}

}  // namespace tavo_cli
