// "RECORDUI.DLL": a configuration module that records how its callers reach
// it. Every export appends one line to "recordui.log" beside the module:
//   EXPORT ARGUMENT entry=USER reverted=USER left=USER result=R
// (the user the thread was on entry, after RevertToPrinterSelf, and when it
// returned) and answers as "recordui.ini" beside it says, section
// [recordui]:
//   Result.EXPORT=R               the answer of an export (default 1)
//   Result.DrvPrinterEvent.EVENT=R  of one printer event (INITIALIZE,
//                                 ADD_CONNECTION, DELETE_CONNECTION, DELETE)
//   Revert=0|1                    calls RevertToPrinterSelf (default 1)
//   Forget=0|1                    then does not impersonate back (default 0)
//   DevmodeSize=N                 the size DrvConvertDevMode asks for
//                                 (default 1236)
//   DevmodeExtra=N                the devmode's dmDriverExtra (default
//                                 DevmodeSize - 220)
//   AnswerSize=N                  the size the filled call reports (default
//                                 DevmodeSize)
//   Reason=TEXT                   what DevQueryPrintEx writes for its caller
//
// Built with TAVO_RECORDUI_NO_PRINTER_EVENT it lacks DrvPrinterEvent.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "platform/base/handle.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/system/module.h"
#include "platform/system/security.h"
#include "platform/system/sysinfo.h"

namespace {

HINSTANCE g_instance = nullptr;
constexpr LONG kPublicSize = 220;
constexpr WORD kDriverVersion = 0x0105;

// The module's folder, a Windows path without the trailing "\".
std::u16string Folder() {
  WCHAR path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(g_instance, path, MAX_PATH);
  std::u16string p(path, n);
  size_t slash = p.find_last_of(u'\\');
  return slash == std::u16string::npos ? u"" : p.substr(0, slash);
}

std::u16string IniPath() { return Folder() + u"\\recordui.ini"; }

int Setting(const std::string& key, int def) {
  const std::u16string k = Utf8ToUtf16(key);
  const std::u16string ini = IniPath();
  return static_cast<int>(GetPrivateProfileIntW(u"recordui", k.c_str(), def, ini.c_str()));
}

std::u16string TextSetting(const std::string& key) {
  WCHAR buf[256] = {};
  const std::u16string k = Utf8ToUtf16(key);
  const std::u16string ini = IniPath();
  GetPrivateProfileStringW(u"recordui", k.c_str(), u"", buf, 256, ini.c_str());
  return buf;
}

std::string User() {
  WCHAR name[257] = {};
  DWORD cch = 257;
  if (!GetUserNameW(name, &cch)) return "?";
  return Utf16ToUtf8(name);
}

// One call's identity steps and its log line.
class Record {
 public:
  Record(std::string export_name, std::string argument)
      : export_(std::move(export_name)), argument_(std::move(argument)), entry_(User()) {
    if (Setting("Revert", 1) != 0) {
      HANDLE token = RevertToPrinterSelf();
      reverted_ = User();
      if (token != nullptr) {
        if (Setting("Forget", 0) == 0) {
          ImpersonatePrinterClient(token);
        } else {
          CloseHandle(token);
        }
      }
    } else {
      reverted_ = entry_;
    }
  }
  // Logs the call with its answer and returns it.
  long Done(long result) {
    std::optional<std::string> host = platform::MapPath(Folder() + u"\\recordui.log");
    if (host)
      std::ofstream(*host, std::ios::app)
          << export_ << ' ' << argument_ << " entry=" << entry_ << " reverted=" << reverted_
          << " left=" << User() << " result=" << result << '\n';
    return result;
  }

 private:
  std::string export_, argument_, entry_, reverted_;
};

std::string Quoted(LPCWSTR name) {
  return "'" + (name != nullptr ? Utf16ToUtf8(name) : std::string()) + "'";
}

// Fills a devmode of `size` bytes as the ini says: the public part, then a
// private part of a recognisable pattern.
void FillDevmode(DEVMODEW* dm, LONG size, LPCWSTR printer) {
  std::memset(dm, 0, static_cast<size_t>(size));
  const LONG extra = Setting("DevmodeExtra", static_cast<int>(size - kPublicSize));
  if (printer != nullptr)
    for (size_t i = 0; i < 31 && printer[i] != 0; ++i) dm->dmDeviceName[i] = printer[i];
  dm->dmSpecVersion = 0x0401;
  dm->dmDriverVersion = kDriverVersion;
  dm->dmSize = static_cast<WORD>(kPublicSize);
  dm->dmDriverExtra = static_cast<WORD>(extra);
  dm->dmFields = DM_ORIENTATION | DM_PAPERSIZE;
  dm->dmOrientation = 1;
  dm->dmPaperSize = 9;
  auto* bytes = reinterpret_cast<BYTE*>(dm);
  for (LONG i = kPublicSize; i < size; ++i) bytes[i] = static_cast<BYTE>('R' + i % 7);
}

}  // namespace

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}

#ifndef TAVO_RECORDUI_NO_PRINTER_EVENT
TAVO_EXPORT BOOL DrvPrinterEvent(LPWSTR printer, INT event, DWORD flags, LPARAM) {
  const std::string name = platform::PrinterEventName(event);
  Record r("DrvPrinterEvent", name + (flags & PRINTER_EVENT_FLAG_NO_UI ? " NO_UI" : ""));
  int result = Setting("Result.DrvPrinterEvent." + name, Setting("Result.DrvPrinterEvent", 1));
  (void)printer;
  return static_cast<BOOL>(r.Done(result));
}
#endif

TAVO_EXPORT BOOL DrvDriverEvent(DWORD event, DWORD level, LPBYTE info, LPARAM) {
  std::string arg = event == DRIVER_EVENT_INITIALIZE ? "INITIALIZE" : std::to_string(event);
  if (level == 3 && info != nullptr)
    arg += " " + Quoted(reinterpret_cast<DRIVER_INFO_3W*>(info)->pName);
  Record r("DrvDriverEvent", arg);
  return static_cast<BOOL>(r.Done(Setting("Result.DrvDriverEvent", 1)));
}

TAVO_EXPORT BOOL DrvUpgradePrinter(DWORD level, LPBYTE info) {
  std::string arg = "level " + std::to_string(level);
  if (level == 1 && info != nullptr) {
    const auto* up = reinterpret_cast<DRIVER_UPGRADE_INFO_1W*>(info);
    arg = Quoted(up->pPrinterName) + " old " + Quoted(up->pOldDriverDirectory);
  }
  Record r("DrvUpgradePrinter", arg);
  return static_cast<BOOL>(r.Done(Setting("Result.DrvUpgradePrinter", 1)));
}

TAVO_EXPORT BOOL DrvConvertDevMode(LPWSTR printer, DEVMODEW* in, DEVMODEW* out, LONG* size,
                                   DWORD mode) {
  Record r("DrvConvertDevMode", platform::ConvertModeName(mode) + " " + Quoted(printer));
  if (size == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return static_cast<BOOL>(r.Done(0));
  }
  const LONG needed = Setting("DevmodeSize", 1236);
  if (mode == CDM_DRIVER_DEFAULT || mode == CDM_CONVERT351) {
    if (out == nullptr || *size < needed) {
      *size = needed;
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return static_cast<BOOL>(r.Done(0));
    }
  } else if (mode == CDM_CONVERT) {
    if (out == nullptr || in == nullptr || *size < out->dmSize + out->dmDriverExtra) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return static_cast<BOOL>(r.Done(0));
    }
  } else {
    return static_cast<BOOL>(r.Done(0));
  }
  const int result = Setting("Result.DrvConvertDevMode", 1);
  if (result == 0) return static_cast<BOOL>(r.Done(0));
  if (mode == CDM_CONVERT) {
    // The public fields the caller set carry over; the layout stays the
    // driver's.
    const WORD keep_size = out->dmSize, keep_extra = out->dmDriverExtra;
    const size_t copy = std::min<size_t>(in->dmSize, keep_size);
    std::memcpy(out, in, std::min<size_t>(copy, sizeof(DEVMODEW)));
    out->dmSize = keep_size;
    out->dmDriverExtra = keep_extra;
    out->dmDriverVersion = kDriverVersion;
    *size = keep_size + keep_extra;
  } else {
    FillDevmode(out, needed, printer);
    *size = Setting("AnswerSize", needed);
  }
  return static_cast<BOOL>(r.Done(result));
}

TAVO_EXPORT LONG DrvDocumentProperties(HWND, HANDLE printer, LPWSTR device, DEVMODEW* out,
                                       DEVMODEW* in, DWORD mode) {
  Record r("DrvDocumentProperties", std::to_string(mode) + " " + Quoted(device));
  const LONG needed = Setting("DevmodeSize", 1236);
  if (mode == 0 || out == nullptr) return r.Done(needed);
  (void)printer;
  FillDevmode(out, needed, device);
  if ((mode & DM_IN_BUFFER) != 0 && in != nullptr) {
    // The caller's public settings win over the defaults.
    if (in->dmFields & DM_ORIENTATION) out->dmOrientation = in->dmOrientation;
    if (in->dmFields & DM_PAPERSIZE) out->dmPaperSize = in->dmPaperSize;
  }
  return r.Done(Setting("Result.DrvDocumentProperties", 1));
}

TAVO_EXPORT BOOL DevQueryPrintEx(DEVQUERYPRINT_INFO* info) {
  Record r("DevQueryPrintEx", info != nullptr ? "level " + std::to_string(info->Level) : "-");
  if (info == nullptr) return static_cast<BOOL>(r.Done(0));
  const std::u16string reason = TextSetting("Reason");
  if (!reason.empty()) {
    info->cchNeeded = static_cast<DWORD>(reason.size() + 1);
    if (info->pszErrorStr != nullptr && info->cchErrorStr > reason.size()) {
      std::memcpy(info->pszErrorStr, reason.c_str(), (reason.size() + 1) * sizeof(WCHAR));
    }
  }
  return static_cast<BOOL>(r.Done(Setting("Result.DevQueryPrintEx", 1)));
}
