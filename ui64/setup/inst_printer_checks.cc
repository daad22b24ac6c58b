/*
 * Answers yes-or-no questions about a printer, the Windows version and the host process, asking
 * the system at each call. The two printer tests work out an answer only from Vista on, then let a
 * value in the UiCallRecord replace it before it is noted and returned. The service-pack tests
 * share one version query. No state is kept between calls, so they may come in any order.
 */
#include "common/env/printer_names.h"
#include "common/env/sys_services.h"
#include "platform/base/wstr.h"
#include "platform/system/environment.h"
#include "platform/system/module.h"
#include "platform/system/sysinfo.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr DWORD kDsNameBytes = 260;
constexpr WCHAR kCsrPrefix[] = u"\\\\CSR|";
// Two backslashes, "CSR" and "|"; the null is left out so that longer names match too.
constexpr size_t kCsrPrefixChars = 6;
constexpr WCHAR kExplorerName[] = u"\\explorer.exe";
constexpr size_t kPathChars = 260;

// The service pack of Windows 5.0, or -1 on any other version.
int Win2000ServicePack() {
  OSVERSIONINFOEXW v = {};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExW(reinterpret_cast<LPOSVERSIONINFOW>(&v))) return -1;
  if (v.dwMajorVersion != 5 || v.dwMinorVersion != 0) return -1;
  return v.wServicePackMajor;
}

}  // namespace

BOOL InstLacksDsPrinterName(HANDLE printer) {
  BOOL lacks = FALSE;
  if (printer != nullptr && EnvIsVistaOrLater()) {
    BYTE name[kDsNameBytes];
    DWORD type = 0;
    DWORD needed = 0;
    // Only the result code counts: the value's type and text are not looked at.
    lacks = GetPrinterDataExW(printer, kEnvDsSpoolerKey, kEnvPrinterNameValue, &type, name,
                              kDsNameBytes, &needed) != ERROR_SUCCESS;
  }
  if (const UiCallRecord* record = UiGetCallRecord();
      record != nullptr && record->lacks_ds_printer_name)
    lacks = *record->lacks_ds_printer_name;
  UiNoteCall("InstLacksDsPrinterName -> %d", lacks);
  return lacks;
}

BOOL InstIsCsrPrinter(HANDLE, const PRINTER_INFO_2W* info2) {
  BOOL csr = FALSE;
  if (info2 != nullptr && info2->pPrinterName != nullptr && EnvIsVistaOrLater())
    csr = WStrNICmp(info2->pPrinterName, kCsrPrefix, kCsrPrefixChars) == 0;
  if (const UiCallRecord* record = UiGetCallRecord(); record != nullptr && record->is_csr_printer)
    csr = *record->is_csr_printer;
  UiNoteCall("InstIsCsrPrinter info2=%s -> %d", info2 != nullptr ? "yes" : "no", csr);
  return csr;
}

BOOL InstIsWin2000Sp4() { return Win2000ServicePack() == 4 ? TRUE : FALSE; }

BOOL InstIsWin2000BeforeSp4() {
  const int sp = Win2000ServicePack();
  // The -1 of other Windows versions must fail the first test, or it would pass as below 4.
  return sp >= 0 && sp < 4 ? TRUE : FALSE;
}

BOOL InstIsHostExplorer() {
  WCHAR host[kPathChars] = {};
  const DWORD n = GetModuleFileNameW(nullptr, host, kPathChars);
  // A result equal to the buffer size means the path was cut, so it cannot be compared.
  if (n == 0 || n >= kPathChars) return FALSE;
  WCHAR explorer[kPathChars] = {};
  const UINT w = GetWindowsDirectoryW(explorer, kPathChars);
  if (w == 0 || w >= kPathChars || !WStrCat(explorer, kPathChars, kExplorerName)) return FALSE;
  return WStrICmp(host, explorer) == 0 ? TRUE : FALSE;
}
