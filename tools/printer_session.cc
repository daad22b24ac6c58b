/*
 * Opens a printer by its UTF-8 name, builds a settings context on the handle and merges devmode
 * bytes into that context. Open has to succeed before Merge or MergeFrom, which pass the context
 * on unchecked. Failures come back as finished message texts, with an empty string for success;
 * the lookup functions instead return an empty string for "nothing found". The damaged printer
 * records serve both a listing on stderr and Open's explanation of a name the spooler rejects.
 */
#include "tools/printer_session.h"

#include <cstdio>

#include "common/devmode/private_devmode.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"

namespace tavo_cli {

PrinterSession::~PrinterSession() {
  // The context was created on the handle, so it goes first, while the handle is still open.
  if (ctx_ != nullptr) StgDestroyContext(ctx_, kStgReleaseFreeNow);
  if (handle_ != nullptr) ClosePrinter(handle_);
}

std::string PrinterSession::Open(const std::string& printer) {
  name_ = printer;
  const std::u16string name = Utf8ToUtf16(printer);
  if (!OpenPrinterW(name.c_str(), &handle_, nullptr)) {
    handle_ = nullptr;
    // Saved at once, because the record lookup and string building below may change the thread's
    // last error.
    const DWORD error = GetLastError();
    if (error == ERROR_INVALID_PRINTER_NAME) {
      // A record the spooler could not read hides its printer: say so.
      if (std::string damage = DamageOfPrinter(printer); !damage.empty())
        return "printer '" + printer + "' cannot be read: " + damage;
      return "no printer named '" + printer + "'";
    }
    return "cannot open printer '" + printer + "': " + ErrorText(error);
  }
  ctx_ = StgCreateContext(handle_, handle_, name.c_str(), 0);
  // A context without a block counts as a failure too; it stays in ctx_, so the destructor still
  // releases it.
  if (ctx_ == nullptr || ctx_->block == nullptr)
    return "cannot build the settings of '" + printer + "': " + ErrorText(GetLastError());
  return "";
}

std::string PrinterSession::Merge(const std::vector<uint8_t>& devmode, const std::string& path) {
  return MergeFrom(devmode, "'" + path + "'");
}

std::string PrinterSession::MergeFrom(const std::vector<uint8_t>& devmode,
                                      const std::string& what) {
  StgImportTaken taken = kStgTakenNothing;
  if (StgImportDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(),
                       kStgImportMerge, &taken) == 0)
    return "cannot take in " + what + ": not enough memory";
  // The import answers 1 even when it took nothing; going on would give the
  // printer's defaults in the devmode's name.
  if (taken == kStgTakenNothing) {
    // This check only supplies the level and reason for the message; the import has already
    // decided that nothing was taken.
    const StgDevmodeVerdict v = StgCheckDevmode(devmode.data(), devmode.size());
    return "cannot take in " + what + ": level " + std::to_string(v.level) + ": " +
           (v.reason != nullptr ? v.reason : "nothing taken");
  }
  return "";
}

// Returns the name as the spooler spells it, which may differ from `name`, since WStrIEqual does
// the matching. No match and a failed enumeration both give an empty string.
std::string FindInstalledPrinter(const std::u16string& name) {
  // Without a root the platform would make one up; nothing is installed.
  if (name.empty() || platform::MachineRoot().empty()) return "";
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  // Called without a buffer only to learn the size, so its result is ignored.
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  if (needed == 0) return "";
  // Eight-byte elements align the block for the pointers in PRINTER_INFO_4W. The size rounds up:
  // 100 bytes needed give 13 elements, 104 bytes.
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!EnumPrintersW(flags, nullptr, 4, reinterpret_cast<LPBYTE>(block.data()), needed, &needed,
                     &count))
    return "";
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pPrinterName != nullptr && WStrIEqual(info[i].pPrinterName, name))
      return Utf16ToUtf8(info[i].pPrinterName);
  return "";
}

// A code outside the table keeps its number: 1234 gives "system error 1234".
std::string ErrorText(DWORD error) {
  struct Row {
    DWORD code;
    const char* text;
  };
  static constexpr Row kRows[] = {
      {ERROR_FILE_NOT_FOUND, "file not found"},
      {ERROR_PATH_NOT_FOUND, "folder not found"},
      {ERROR_ACCESS_DENIED, "access denied"},
      {ERROR_INVALID_HANDLE, "invalid handle"},
      {ERROR_NOT_ENOUGH_MEMORY, "not enough memory"},
      {ERROR_OUTOFMEMORY, "not enough memory"},
      {ERROR_BAD_FORMAT, "bad format"},
      {ERROR_INVALID_DATA, "invalid data"},
      {ERROR_WRITE_FAULT, "write fault"},
      {ERROR_READ_FAULT, "read fault"},
      {ERROR_SHARING_VIOLATION, "the file is in use"},
      {ERROR_NOT_SUPPORTED, "not supported"},
      {ERROR_FILE_EXISTS, "the file exists"},
      {ERROR_INVALID_PARAMETER, "invalid parameter"},
      {ERROR_DISK_FULL, "the disk is full"},
      {ERROR_INVALID_NAME, "invalid name"},
      {ERROR_MOD_NOT_FOUND, "module not found"},
      {ERROR_ALREADY_EXISTS, "it exists already"},
      {ERROR_FILENAME_EXCED_RANGE, "the name is too long"},
      {ERROR_UNKNOWN_PRINTER_DRIVER, "unknown printer driver"},
      {ERROR_INVALID_PRINTER_NAME, "no such printer"},
      {ERROR_PRINTER_ALREADY_EXISTS, "the printer exists already"},
  };
  for (const Row& row : kRows)
    if (row.code == error) return row.text;
  return "system error " + std::to_string(error);
}

}  // namespace tavo_cli

namespace tavo_cli {
namespace {

std::string Located(const platform::DamagedPrinterRecord& d) {
  return d.file + ":" + std::to_string(d.line) + ": " + d.reason;
}

}  // namespace

// True means damage was found and printed, not that the call succeeded.
bool ReportDamagedPrinters() {
  const std::vector<platform::DamagedPrinterRecord> damaged = platform::DamagedPrinterRecords();
  for (const platform::DamagedPrinterRecord& d : damaged) {
    std::string line = Located(d);
    // A record may have no name, in which case only its place and reason are printed.
    if (!d.name.empty()) line += " (printer '" + Utf16ToUtf8(d.name) + "')";
    std::fprintf(stderr, "tavo: %s\n", line.c_str());
  }
  return !damaged.empty();
}

std::string DamageOfPrinter(const std::string& printer) {
  const std::u16string name = Utf8ToUtf16(printer);
  for (const platform::DamagedPrinterRecord& d : platform::DamagedPrinterRecords())
    if (!d.name.empty() && WStrIEqual(d.name, name)) return Located(d);
  return "";
}

}  // namespace tavo_cli
