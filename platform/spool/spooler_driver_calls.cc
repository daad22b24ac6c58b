// The spooler's calls into the printer driver's configuration module, the
// administration calls that make them, and the application-side calls.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"
#include "platform/spool/spooler_admin.h"
#include "platform/spool/spooler_pack.h"
#include "platform/spool/spooler_records.h"
#include "platform/spool/spooler_store.h"
#include "platform/system/debug_output.h"
#include "platform/system/module.h"

namespace platform {
namespace {

// Holds the one process-wide observer. SetDriverCallObserver writes fn and Report reads it, both
// under mu, so a driver call on one thread can't read fn while another thread replaces it.
struct ObserverState {
  std::mutex mu;
  DriverCallObserver fn;
};

// The state is allocated on first use and never deleted, so a driver call reported while the
// process is shutting down still finds a live mutex and callback.
ObserverState& Observer() {
  static ObserverState* s = new ObserverState();
  return *s;
}

// Copies the callback under the lock and runs the copy after releasing it. The mutex is not
// recursive, so an observer that replaced itself or triggered another reported call would deadlock
// if it ran with the lock held.
void Report(const DriverCall& call) {
  DriverCallObserver fn;
  {
    std::lock_guard<std::mutex> lock(Observer().mu);
    fn = Observer().fn;
  }
  if (fn) fn(call);
}

void Debug(const std::u16string& text) { OutputDebugStringW(text.c_str()); }

std::string Quoted(std::u16string_view name) { return "'" + Utf16ToUtf8(name) + "'"; }

// The largest devmode a driver may hand back (public part and a private
// part of at most 64 KiB).
constexpr LONG kMaxDevmodeBytes = 0xFFFF + 0xFFFF;

// A driver's configuration module, loaded for one run of calls.
class DriverModule {
 public:
  // Neither an empty path nor a failed load stops the caller: module_ stays null and why_ keeps
  // the reason, which Find reports for each export then asked for. The error number goes into why_
  // before Debug runs, since later calls may change the last error.
  explicit DriverModule(const std::u16string& config_file) {
    if (config_file.empty()) {
      why_ = "has no configuration module";
      return;
    }
    module_ = LoadLibraryW(config_file.c_str());
    if (module_ == nullptr) {
      why_ = "not loaded (error " + std::to_string(GetLastError()) + ")";
      Debug(u"spooler: cannot load the driver's module " + config_file);
    }
  }
  // Unloads the module, so a function pointer obtained from Find is valid only while this object
  // lives. Callers keep the object in scope until their last call into the driver.
  ~DriverModule() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // Copying is disabled because two objects holding one handle would each free it.
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  // The export, or null after reporting it skipped.
  template <typename Fn>
  Fn Find(const char* name) {
    // Two failures share this path: no module at all, reported with why_, and a loaded module
    // without the export, reported as "not exported". The last error is not set here, so callers
    // that need one set it after Find returns.
    FARPROC p = module_ != nullptr ? GetProcAddress(module_, name) : nullptr;
    if (p == nullptr) {
      Report(DriverCall{name, "", "", module_ != nullptr ? "not exported" : why_});
      return nullptr;
    }
    return reinterpret_cast<Fn>(p);
  }

 private:
  HMODULE module_ = nullptr;
  std::string why_;
};

// Runs one spooler call of the driver as the caller; a thread the driver
// left reverted is put back, and said so.
template <typename F>
auto AsSpooler(const char* export_name, F&& call) {
  // The scope has to be created before the driver runs and asked only afterwards, since it is the
  // driver's call that may change the thread's identity.
  ClientCallScope scope;
  auto result = call();
  if (scope.LeftReverted())
    Debug(u"spooler: " + Utf8ToUtf16(export_name) +
          u" left the thread as the spooler's account; the client is put back");
  return result;
}

// Separates two outcomes. No value means the driver record could not be read, while an empty
// string means it was read but names no configuration file, which DriverModule then reports as a
// skipped call.
std::optional<std::u16string> ConfigFileOfHandle(HANDLE printer) {
  DWORD needed = 0;
  // This call is made for its size alone. Its result is ignored, and needed stays 0 or too small
  // if the handle can't be queried, which the next line catches.
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_3W)) return std::nullopt;
  // Whole 64-bit words give the structure and its pointers 8-byte alignment, which a byte vector
  // does not promise. The size is rounded up: needed 100 gives (100 + 7) / 8 = 13 words, or 104
  // bytes.
  std::vector<uint64_t> block((needed + 7) / 8);
  if (!GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(block.data()), needed,
                         &needed))
    return std::nullopt;
  const auto* info = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  // The path is copied into a string because pConfigFile points into block, which goes away on
  // return.
  return std::u16string(info->pConfigFile != nullptr ? info->pConfigFile : u"");
}

// Opens a handle of its own for the lookup and closes it whether or not a path was found, so
// nothing is left for the caller to release.
std::optional<std::u16string> ConfigFileOfPrinter(LPCWSTR name) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(const_cast<LPWSTR>(name), &h, nullptr)) return std::nullopt;
  auto file = ConfigFileOfHandle(h);
  ClosePrinter(h);
  return file;
}

// One DrvConvertDevMode call, reported.
BOOL CallConvert(DrvConvertDevModeFn fn, std::u16string name, DEVMODEW* in, DEVMODEW* out,
                 LONG* size, DWORD mode, bool spooler) {
  // fn takes a writable name, which is why the name comes in by value: the driver gets a private
  // buffer. The size is written through the pointer, so it is formatted for the report only after
  // the call, for example "1 size 320".
  auto call = [&] { return fn(name.data(), in, out, size, mode); };
  BOOL ok = spooler ? AsSpooler("DrvConvertDevMode", call) : call();
  const DWORD error = GetLastError();  // the driver's, past the report
  Report(DriverCall{"DrvConvertDevMode", ConvertModeName(mode),
                    std::to_string(ok) + " size " + std::to_string(*size), ""});
  SetLastError(error);
  return ok;
}

// Whether a devmode the driver answered with may be kept: the probe's size,
// the answer's and the devmode's own agree.
bool SizesAgree(std::u16string_view printer, DWORD mode, LONG probe, LONG answer,
                const std::vector<uint8_t>& dm) {
  // Stays -1 when the buffer is too short to hold dmSize and dmDriverExtra, which lie before
  // dmFields. An accepted probe is positive, so -1 can't match it and the answer is refused.
  LONG own = -1;
  if (dm.size() >= offsetof(DEVMODEW, dmFields)) {
    const auto* d = reinterpret_cast<const DEVMODEW*>(dm.data());
    // The devmode's own length is the public part plus the private part: dmSize 220 and
    // dmDriverExtra 100 make 320. It is kept only if the probe and the answer were both 320 as
    // well.
    own = static_cast<LONG>(d->dmSize) + d->dmDriverExtra;
  }
  if (probe == answer && answer == own) return true;
  Debug(u"spooler: DrvConvertDevMode " + Utf8ToUtf16(ConvertModeName(mode)) + u" for '" +
        std::u16string(printer) + u"': sizes disagree (probe " +
        Utf8ToUtf16(std::to_string(probe)) + u", answer " + Utf8ToUtf16(std::to_string(answer)) +
        u", devmode " + Utf8ToUtf16(std::to_string(own)) + u"); nothing is kept");
  // Set after the debug output, which could otherwise replace the error the caller is meant to
  // see.
  SetLastError(ERROR_INVALID_DATA);
  return false;
}

// The probe of a mode: the size the driver needs; 0 when it gave none
// usable.
LONG Probe(DrvConvertDevModeFn fn, const std::u16string& name, DEVMODEW* in, DWORD mode,
           bool spooler) {
  // Starts at 0 so that a driver which writes nothing is caught by the range check. The call's
  // BOOL is ignored, and the size it leaves behind is what decides.
  LONG size = 0;
  CallConvert(fn, name, in, nullptr, &size, mode, spooler);
  // The lower bound makes room for everything up to and including dmFields, so SizesAgree can read
  // the size fields. The upper bound is 65535 + 65535 = 131070 bytes and limits what gets
  // allocated on the driver's word. Negative sizes fail the lower bound.
  if (size < static_cast<LONG>(offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) ||
      size > kMaxDevmodeBytes) {
    Debug(u"spooler: DrvConvertDevMode " + Utf8ToUtf16(ConvertModeName(mode)) + u" for '" + name +
          u"': no usable size (" + Utf8ToUtf16(std::to_string(size)) + u")");
    SetLastError(ERROR_INVALID_DATA);
    return 0;
  }
  return size;
}

// The driver's default devmode of the printer: probe, then the call.
bool DriverDefault(DrvConvertDevModeFn fn, const std::u16string& name, bool spooler,
                   std::vector<uint8_t>* out) {
  // Two calls in the same mode: one without a buffer for the size, one with a buffer of that size.
  // `out` is assigned only after both succeed and the sizes agree, so on failure the caller's
  // vector is unchanged.
  LONG probe = Probe(fn, name, nullptr, CDM_DRIVER_DEFAULT, spooler);
  if (probe == 0) return false;
  std::vector<uint8_t> dm(static_cast<size_t>(probe));
  // A separate copy, because the driver overwrites size while probe must keep the first answer for
  // the comparison in SizesAgree.
  LONG size = probe;
  if (!CallConvert(fn, name, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()), &size,
                   CDM_DRIVER_DEFAULT, spooler))
    return false;
  if (!SizesAgree(name, CDM_DRIVER_DEFAULT, probe, size, dm)) return false;
  *out = std::move(dm);
  return true;
}

// `in` converted by the driver into its own default devmode.
bool DriverConvert(DrvConvertDevModeFn fn, const std::u16string& name, std::vector<uint8_t> in,
                   DWORD mode, bool spooler, std::vector<uint8_t>* out) {
  // Built locally and moved to `out` at the end, so a refused conversion leaves the caller's
  // vector alone. `in` is taken by value because the driver receives a writable pointer to it.
  std::vector<uint8_t> dm;
  LONG probe = 0;
  // For CDM_CONVERT the output buffer is also an input: it must already hold a valid devmode of
  // the target form, so it is filled with the driver's default first and its length serves as the
  // probe. Other modes ask for the size with the input devmode and start from a zeroed buffer.
  if (mode == CDM_CONVERT) {
    if (!DriverDefault(fn, name, spooler, &dm)) return false;
    probe = static_cast<LONG>(dm.size());
  } else {
    probe = Probe(fn, name, reinterpret_cast<DEVMODEW*>(in.data()), mode, spooler);
    if (probe == 0) return false;
    dm.assign(static_cast<size_t>(probe), 0);
  }
  LONG size = probe;
  if (!CallConvert(fn, name, reinterpret_cast<DEVMODEW*>(in.data()),
                   reinterpret_cast<DEVMODEW*>(dm.data()), &size, mode, spooler))
    return false;
  if (!SizesAgree(name, mode, probe, size, dm)) return false;
  *out = std::move(dm);
  return true;
}

// Stores a devmode as the printer's default, as SetPrinterW level 2 does.
bool StoreDevmode(HANDLE printer, std::vector<uint8_t>& dm) {
  // Reads the printer's whole level 2 record, swaps the devmode pointer and writes the record
  // back. Level 2 sets all the fields together, so passing a record with just the devmode filled
  // in would lose the others.
  DWORD needed = 0;
  GetPrinterW(printer, 2, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_2W)) return false;
  std::vector<uint64_t> block((needed + 7) / 8);
  if (!GetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(block.data()), needed, &needed))
    return false;
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  // Borrows the vector's memory. dm has to stay alive and unresized until SetPrinterW returns.
  info->pDevMode = reinterpret_cast<DEVMODEW*>(dm.data());
  return SetPrinterW(printer, 2, reinterpret_cast<LPBYTE>(info), 0) != FALSE;
}

// Tells the driver about an event and reports the answer, but hands nothing back: a missing export
// or a refusal does not stop the administration call that sent it.
void SendPrinterEvent(DriverModule& module, std::u16string name, INT event) {
  auto fn = module.Find<DrvPrinterEventFn>("DrvPrinterEvent");
  if (fn == nullptr) return;
  // Only the initialize event carries the no-UI flag. The other events are sent with flags 0.
  const DWORD flags = event == PRINTER_EVENT_INITIALIZE ? PRINTER_EVENT_FLAG_NO_UI : 0;
  BOOL ok = AsSpooler("DrvPrinterEvent", [&] { return fn(name.data(), event, flags, 0); });
  Report(DriverCall{"DrvPrinterEvent", PrinterEventName(event), std::to_string(ok), ""});
}

// The name of the printer a handle is open on.
std::u16string PrinterNameOf(HANDLE printer) {
  // Any failure gives an empty name rather than an error. DeletePrinter relies on that to leave
  // out the driver's event when the name can't be read.
  DWORD needed = 0;
  GetPrinterW(printer, 4, nullptr, 0, &needed);
  if (needed < sizeof(PRINTER_INFO_4W)) return u"";
  std::vector<uint64_t> block((needed + 7) / 8);
  if (!GetPrinterW(printer, 4, reinterpret_cast<LPBYTE>(block.data()), needed, &needed)) return u"";
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
  return info->pPrinterName != nullptr ? info->pPrinterName : u"";
}

BOOL Denied() {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

}  // namespace

std::string ConvertModeName(DWORD mode) {
  switch (mode) {
    case CDM_CONVERT:
      return "CDM_CONVERT";
    case CDM_CONVERT351:
      return "CDM_CONVERT351";
    case CDM_DRIVER_DEFAULT:
      return "CDM_DRIVER_DEFAULT";
    // A value without a name comes out in decimal, so reports and debug messages still show what
    // was passed.
    default:
      return std::to_string(mode);
  }
}

std::string PrinterEventName(INT event) {
  switch (event) {
    case PRINTER_EVENT_ADD_CONNECTION:
      return "ADD_CONNECTION";
    case PRINTER_EVENT_DELETE_CONNECTION:
      return "DELETE_CONNECTION";
    case PRINTER_EVENT_INITIALIZE:
      return "INITIALIZE";
    case PRINTER_EVENT_DELETE:
      return "DELETE";
    default:
      return std::to_string(event);
  }
}

std::string FormatDriverCall(const DriverCall& call) {
  // A non-empty skip reason wins over the other fields. A skipped export reads "skip
  // DrvConvertDevMode not exported", and a finished call reads "call DrvConvertDevMode CDM_CONVERT
  // result 1 size 320".
  if (!call.skipped.empty()) return "skip " + call.export_name + " " + call.skipped;
  std::string line = "call " + call.export_name;
  if (!call.argument.empty()) line += " " + call.argument;
  return line + " result " + call.result;
}

// Replaces the previous observer; an empty one turns reporting off, since Report tests it before
// calling. A Report that has already taken its copy can still reach the old observer after this
// returns, so whatever that observer uses must outlive such calls.
void SetDriverCallObserver(DriverCallObserver observer) {
  std::lock_guard<std::mutex> lock(Observer().mu);
  Observer().fn = std::move(observer);
}

// The switch for the driver calls made by the administration functions below: at 0 they install
// and remove without loading the driver. The *WithDriver functions don't consult it.
bool SpoolerCallsDriver() { return MachineFactInt("SpoolerCallsDriver") != 0; }

// Runs on the application's side, so the driver is called directly and not through AsSpooler. -1
// is returned when the driver or its export can't be reached; otherwise the driver's own result is
// passed on. The size of `out` is not checked here, so the caller must have sized it.
LONG DocumentPropertiesWithDriver(HANDLE printer, DEVMODEW* out, DEVMODEW* in, DWORD mode) {
  auto config = ConfigFileOfHandle(printer);
  if (!config) return -1;
  std::u16string name = PrinterNameOf(printer);
  DriverModule module(*config);
  auto fn = module.Find<DrvDocumentPropertiesFn>("DrvDocumentProperties");
  if (fn == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return -1;
  }
  LONG r = fn(nullptr, printer, name.data(), out, in, mode);
  // Turns the mode bits into report text in a fixed order. Mode 10, which is DM_IN_BUFFER (8) plus
  // DM_OUT_BUFFER (2), becomes "DM_IN_BUFFER|DM_OUT_BUFFER". Bits outside the three are not shown,
  // and without any of the three the text is "0".
  std::string modes;
  for (auto [bit, text] :
       {std::pair{DM_IN_BUFFER, "DM_IN_BUFFER"}, std::pair{DM_IN_PROMPT, "DM_IN_PROMPT"},
        std::pair{DM_OUT_BUFFER, "DM_OUT_BUFFER"}})
    if (mode & bit) modes += (modes.empty() ? "" : "|") + std::string(text);
  Report(DriverCall{"DrvDocumentProperties", modes.empty() ? "0" : modes, std::to_string(r), ""});
  return r;
}

bool ConvertDevModeWithDriver(LPCWSTR printer_name, const std::vector<uint8_t>& in, DWORD mode,
                              std::vector<uint8_t>* out) {
  if (printer_name == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  auto config = ConfigFileOfPrinter(printer_name);
  if (!config) return false;
  DriverModule module(*config);
  auto fn = module.Find<DrvConvertDevModeFn>("DrvConvertDevMode");
  if (fn == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  const std::u16string name = printer_name;
  // The default mode makes a devmode from nothing, so `in` is ignored there. The false argument
  // makes the driver run directly on the caller's thread, without AsSpooler.
  const bool ok = mode == CDM_DRIVER_DEFAULT ? DriverDefault(fn, name, false, out)
                                             : DriverConvert(fn, name, in, mode, false, out);
  // A driver's refusal keeps its own last error; a size the spooler cannot
  // keep says ERROR_INVALID_DATA.
  if (!ok && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_DATA);
  return ok;
}

// The return value says whether the driver was asked, and *answer holds what it said. A driver
// that refuses the job therefore gives true with *answer FALSE. When false is returned, neither
// *answer nor *reason has been written.
bool QueryJobWithDriver(HANDLE printer, DEVMODEW* devmode, BOOL* answer, std::u16string* reason) {
  auto config = ConfigFileOfHandle(printer);
  if (!config) return false;
  const std::u16string name = PrinterNameOf(printer);
  DriverModule module(*config);
  auto fn = module.Find<DevQueryPrintExFn>("DevQueryPrintEx");
  if (fn == nullptr) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return false;
  }
  // Zero-filled so that a driver which writes no text yields an empty reason.
  std::vector<WCHAR> text(256, 0);
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = printer;
  info.pDevMode = devmode;
  info.pszErrorStr = text.data();
  // A count of characters, not bytes: 256 here, although the buffer takes 512 bytes.
  info.cchErrorStr = static_cast<DWORD>(text.size());
  BOOL ok = AsSpooler("DevQueryPrintEx", [&] { return fn(&info); });
  Report(DriverCall{"DevQueryPrintEx", Quoted(name), std::to_string(ok), ""});
  text.back() = 0;  // whatever the driver wrote, the text ends in the buffer
  *answer = ok;
  *reason = text.data();
  return true;
}

namespace {

// An export of a configuration module, the module loaded into `module`;
// null (ERROR_PROC_NOT_FOUND when the module lacks it) otherwise.
template <typename Fn>
Fn ExportOf(const std::optional<std::u16string>& config, std::unique_ptr<DriverModule>* module,
            const char* name) {
  // No last error is set here, so the one left by the failed lookup remains for the caller.
  if (!config) return nullptr;
  *module = std::make_unique<DriverModule>(*config);
  // The module is owned by the caller's unique_ptr because the pointer returned here is good only
  // while the module stays loaded. The caller must hold it until the call is done.
  Fn fn = (*module)->Find<Fn>(name);
  if (fn == nullptr) SetLastError(ERROR_PROC_NOT_FOUND);
  return fn;
}

}  // namespace

// The module is unloaded when this returns, so run must make its calls before it ends and must not
// keep the pointer. True means that run was called and says nothing about how the driver answered.
bool WithDriverExport(HANDLE printer, const char* name, const std::function<void(FARPROC)>& run) {
  std::unique_ptr<DriverModule> module;
  auto fn = ExportOf<FARPROC>(ConfigFileOfHandle(printer), &module, name);
  if (fn == nullptr) return false;
  run(fn);
  return true;
}

// True means the event was delivered, with the driver's own result in *answer. On false *answer is
// untouched and the last error tells why.
bool PrinterEventWithDriver(LPCWSTR printer_name, INT event, BOOL* answer) {
  if (printer_name == nullptr || answer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::unique_ptr<DriverModule> module;
  auto fn =
      ExportOf<DrvPrinterEventFn>(ConfigFileOfPrinter(printer_name), &module, "DrvPrinterEvent");
  if (fn == nullptr) return false;
  std::u16string name = printer_name;
  const DWORD flags = event == PRINTER_EVENT_INITIALIZE ? PRINTER_EVENT_FLAG_NO_UI : 0;
  *answer = AsSpooler("DrvPrinterEvent", [&] { return fn(name.data(), event, flags, 0); });
  Report(DriverCall{"DrvPrinterEvent", PrinterEventName(event), std::to_string(*answer), ""});
  return true;
}

bool UpgradePrinterWithDriver(LPCWSTR printer_name, DWORD level, BOOL* answer) {
  if (printer_name == nullptr || answer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::unique_ptr<DriverModule> module;
  auto fn = ExportOf<DrvUpgradePrinterFn>(ConfigFileOfPrinter(printer_name), &module,
                                          "DrvUpgradePrinter");
  if (fn == nullptr) return false;
  std::u16string name = printer_name;
  // The null is the old driver directory: this call replaces no files, so there is none to name.
  // AddPrinterDriverExW passes the folder it saved the previous files to.
  DRIVER_UPGRADE_INFO_1W info{name.data(), nullptr};
  *answer =
      AsSpooler("DrvUpgradePrinter", [&] { return fn(level, reinterpret_cast<LPBYTE>(&info)); });
  Report(DriverCall{"DrvUpgradePrinter", Quoted(name), std::to_string(*answer), ""});
  return true;
}

std::string DocumentEventName(int event) {
  switch (event) {
    case 1:
      return "CREATEDCPRE";
    case 2:
      return "CREATEDCPOST";
    case 5:
      return "STARTDOC";
    case 6:
      return "STARTPAGE";
    case 8:
      return "ENDDOC";
    case 13:
      return "STARTDOCPOST";
    default:
      return std::to_string(event);
  }
}

// An application-side call, made without AsSpooler. The event is sent with zero lengths and null
// buffers, so the driver gets no input data and has nowhere to return any.
bool DocumentEventWithDriver(HANDLE printer, HDC dc, int event, int* answer) {
  if (answer == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::unique_ptr<DriverModule> module;
  auto fn = ExportOf<DrvDocumentEventFn>(ConfigFileOfHandle(printer), &module, "DrvDocumentEvent");
  if (fn == nullptr) return false;
  *answer = fn(printer, dc, event, 0, nullptr, 0, nullptr);
  Report(DriverCall{"DrvDocumentEvent", DocumentEventName(event), std::to_string(*answer), ""});
  return true;
}

}  // namespace platform

// --- Administration with the driver's calls -------------------------------------

HANDLE AddPrinterW(LPCWSTR server, DWORD level, LPBYTE info) {
  using namespace platform;
  // Checked before anything is installed, so a caller without administrator rights changes nothing
  // and the driver is not loaded.
  if (!ThreadIdentity().admin) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE h = spool::InstallPrinter(server, level, info);
  // From here on the printer exists. Whatever the driver does below, the handle is returned and
  // the installation stands.
  if (h == nullptr || !SpoolerCallsDriver()) return h;
  PRINTER_INFO_2W in{};
  std::memcpy(&in, info, sizeof in);  // InstallPrinter took it as this
  const std::u16string name = PrinterNameOf(h);
  // Without a readable driver record the module is built from an empty path, so each export asked
  // for below is reported as skipped instead of failing the call.
  DriverModule module(ConfigFileOfHandle(h).value_or(u""));
  // A devmode supplied by the caller is kept. The driver is asked for its default only when there
  // is none.
  if (in.pDevMode == nullptr) {
    if (auto fn = module.Find<DrvConvertDevModeFn>("DrvConvertDevMode")) {
      std::vector<uint8_t> dm;
      if (DriverDefault(fn, name, true, &dm) && !StoreDevmode(h, dm))
        Debug(u"spooler: cannot store the driver's devmode of '" + name + u"'");
    }
  }
  // Sent after the default devmode has been stored, so a driver that reads the printer's settings
  // while handling the event finds them in place.
  SendPrinterEvent(module, name, PRINTER_EVENT_INITIALIZE);
  return h;
}

BOOL DeletePrinter(HANDLE printer) {
  using namespace platform;
  if (!ThreadIdentity().admin) return Denied();
  // Refusals are settled before the driver hears anything; otherwise it could clean up for a
  // printer that then stays installed.
  if (DWORD e = spool::SpoolFolderRefusal()) return spool::Fail(e);
  if (SpoolerCallsDriver()) {
    // The name and configuration file are read and the event is sent while the printer still
    // exists, because both lookups go through its handle. If either one fails, the event is
    // dropped but the printer is still removed.
    const std::u16string name = PrinterNameOf(printer);
    if (auto config = ConfigFileOfHandle(printer); config && !name.empty()) {
      DriverModule module(*config);
      SendPrinterEvent(module, name, PRINTER_EVENT_DELETE);
    }
  }
  return spool::RemovePrinterOfHandle(printer);
}

BOOL AddPrinterConnectionW(LPCWSTR name) {
  using namespace platform;
  // Anyone may connect to a shared printer.
  bool created = false;
  if (!spool::InstallConnection(name, &created)) return FALSE;
  // The event goes out for a new connection only. Connecting again to a printer that is already
  // connected returns TRUE without bothering the driver.
  if (created && SpoolerCallsDriver()) {
    DriverModule module(ConfigFileOfPrinter(name).value_or(u""));
    SendPrinterEvent(module, name, PRINTER_EVENT_ADD_CONNECTION);
  }
  return TRUE;
}

BOOL DeletePrinterConnectionW(LPCWSTR name) {
  using namespace platform;
  if (DWORD e = spool::SpoolFolderRefusal()) return spool::Fail(e);
  // Comes before the removal because ConfigFileOfPrinter has to open the connection by name. A
  // null name skips the event and is left for RemoveConnection to answer.
  if (name != nullptr && SpoolerCallsDriver()) {
    if (auto config = ConfigFileOfPrinter(name)) {
      DriverModule module(*config);
      SendPrinterEvent(module, name, PRINTER_EVENT_DELETE_CONNECTION);
    }
  }
  return spool::RemoveConnection(name);
}

namespace {

using platform::spool::DriverRecord;

// Every file of a driver record, by full path.
std::vector<std::u16string> FilesOf(const DriverRecord& d) {
  // Only the help file is tested for being empty. The other paths go in as recorded, so the code
  // that walks this list checks with IsFile before copying.
  std::vector<std::u16string> out = {d.driver_path, d.data_file, d.config_file};
  if (!d.help_file.empty()) out.push_back(d.help_file);
  out.insert(out.end(), d.dependent.begin(), d.dependent.end());
  return out;
}

std::u16string FileNameOf(std::u16string_view path) {
  // Accepts both kinds of slash: "C:\\drv\\a.dll" gives "a.dll", a bare name is returned whole,
  // and a path ending in a slash gives an empty name.
  size_t slash = path.find_last_of(u"\\/");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool IsFile(const std::u16string& path) {
  DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// "<folder>\Old\<n>" with n one above the highest number there.
std::u16string NextOldFolder(const std::u16string& folder) {
  unsigned highest = 0;
  std::optional<std::string> host = platform::MapPath(folder + u"\\Old");
  if (host) {
    for (const std::string& entry : platform::spool::ListFolder(*host)) {
      // Only names made up of digits count. Nine digits at most keep the value within 999999999,
      // which fits an unsigned; a longer name could overflow the conversion.
      if (entry.empty() || entry.size() > 9 ||
          entry.find_first_not_of("0123456789") != std::string::npos)
        continue;
      // Compared as numbers, not text: entries "2", "9" and "10" give a highest of 10 and a new
      // folder "11". Without any numbered entry the result is "1". The folder is only named here,
      // and the caller creates it.
      highest = std::max(highest, static_cast<unsigned>(std::stoul(entry)));
    }
  }
  return folder + u"\\Old\\" + Utf8ToUtf16(std::to_string(highest + 1));
}

// The given files of a DRIVER_INFO_3W (level 2: its first part), as given.
std::optional<std::vector<std::u16string>> GivenFiles(const DRIVER_INFO_3W& in, DWORD level) {
  std::vector<std::u16string> out;
  // The driver, data and configuration files are required. If one is empty or too long the whole
  // list is refused, which the caller turns into ERROR_INVALID_PARAMETER.
  for (LPCWSTR p : {in.pDriverPath, in.pDataFile, in.pConfigFile}) {
    auto t = platform::spool::BoundedText(p, MAX_PATH);
    if (!t || t->empty()) return std::nullopt;
    out.push_back(*t);
  }
  // A level 2 structure ends before these fields, so they are read at level 3 only. An empty help
  // file is accepted and left out of the list.
  if (level == 3) {
    auto help = platform::spool::BoundedText(in.pHelpFile, MAX_PATH);
    if (!help) return std::nullopt;
    if (!help->empty()) out.push_back(*help);
    if (in.pDependentFiles != nullptr) {
      size_t total = 0;
      // Walks strings that each end in a null, with one more null closing the list. For "a.dll",
      // "b.dll" total goes 0, 6, 12, counting the terminators, and the null found at 12 ends the
      // loop.
      for (LPCWSTR q = in.pDependentFiles; *q != 0;) {
        size_t len = WStrNLen(q, platform::spool::kMaxMultiSzChars - total);
        // The length scan stops at what remains of the limit, so text without a terminator comes
        // back with exactly that length. The sum then reaches the limit and the list is refused
        // before q can move past it.
        if (total + len >= platform::spool::kMaxMultiSzChars) return std::nullopt;
        out.emplace_back(q, len);
        total += len + 1;
        q += len + 1;
      }
    }
  }
  return out;
}

// Puts the driver folder back as it was before a failed copy.
void RollBack(const std::u16string& folder, const std::vector<std::u16string>& added,
              const std::optional<DriverRecord>& old, const std::u16string& old_dir) {
  // Deletes first, then restores. `added` holds only names that were absent before the copy, so no
  // file that was already in the folder is deleted here.
  for (const std::u16string& name : added) DeleteFileW((folder + u"\\" + name).c_str());
  if (old) {
    for (const std::u16string& f : FilesOf(*old)) {
      std::u16string saved = old_dir + u"\\" + FileNameOf(f);
      // The FALSE lets the saved copy overwrite the new file. A file that was missing when the old
      // driver was saved has no copy and is passed over.
      if (IsFile(saved)) CopyFileW(saved.c_str(), f.c_str(), FALSE);
    }
  }
}

}  // namespace

BOOL AddPrinterDriverW(LPCWSTR server, DWORD level, LPBYTE info) {
  // The files are in the driver folder already (or their folder part is
  // dropped): nothing is copied.
  return AddPrinterDriverExW(server, level, info, 0);
}

// Works in a fixed order: check the input, save the old driver's files, copy the new ones, write
// the record, then call the driver. A failure up to the record fails the call. After it the driver
// counts as installed and TRUE is returned, whatever the driver's own calls answer.
BOOL AddPrinterDriverExW(LPCWSTR server, DWORD level, LPBYTE info, DWORD flags) {
  using namespace platform;
  using namespace platform::spool;
  if (!ThreadIdentity().admin) return Denied();
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DRIVER_INFO_3W in{};
  // The level 2 structure is the first part of level 3, so a shorter copy fills the common fields
  // and the zeroed rest reads as no help file and no dependent files.
  std::memcpy(&in, info, level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
  auto name = BoundedText(in.pName, kMaxNameChars);
  auto folder = DriverFolder();
  auto given = GivenFiles(in, level);
  if (!name || name->empty() || !given) return Fail(ERROR_INVALID_PARAMETER);
  if (!folder) return Fail(ERROR_PATH_NOT_FOUND);
  const std::string spool = SpoolDir();
  std::optional<DriverRecord> old;
  // The old record has to be read before RecordPrinterDriver replaces it. It tells an upgrade from
  // a first installation and lists the files to save. The lock is released at the end of this
  // block, before the file copying starts.
  if (!spool.empty()) {
    SpoolLock lock(spool, false);
    if (lock.ok()) old = LoadDriver(spool, *name);
  }

  // The files: the old ones kept under Old\<n>, the new ones copied in.
  std::u16string old_dir;
  std::vector<std::u16string> added;
  // Both flags lead to the same copying; no dates or versions are compared.
  const bool copy = (flags & (APD_COPY_ALL_FILES | APD_COPY_NEW_FILES)) != 0;
  if (copy) {
    // Runs before anything on disk changes. Each file must exist either where the caller says or
    // already in the driver folder under the same name.
    for (const std::u16string& f : *given)
      if (!IsFile(f) && !IsFile(*folder + u"\\" + FileNameOf(f))) return Fail(ERROR_FILE_NOT_FOUND);
    // The first driver of a machine makes the folder.
    auto host = MapPath(*folder + u"\\x");
    // EnsureParentDirs makes the folders above a path, so the dummy last part "x" is what gets the
    // driver folder itself created.
    if (!host || !EnsureParentDirs(*host)) return Fail(ERROR_PATH_NOT_FOUND);
  }
  // Done even when no files are copied, because the upgrade calls at the end pass this folder to
  // the driver as the place of its old files.
  if (old) {
    old_dir = NextOldFolder(*folder);
    auto host = MapPath(old_dir + u"\\x");
    if (!host || !EnsureParentDirs(*host)) return Fail(ERROR_WRITE_FAULT);
    for (const std::u16string& f : FilesOf(*old)) {
      if (!IsFile(f)) continue;
      const std::u16string target = old_dir + u"\\" + FileNameOf(f);
      if (!CopyFileW(f.c_str(), target.c_str(), FALSE)) return FALSE;
    }
  }
  if (copy) {
    for (const std::u16string& f : *given) {
      const std::u16string target = *folder + u"\\" + FileNameOf(f);
      auto from = NormalizeWinPath(f);
      auto to = NormalizeWinPath(target);
      if (!from || !to) return Fail(ERROR_INVALID_PARAMETER);
      // Paths are normalized and compared without case, so a file given at its place in the driver
      // folder is not copied onto itself. A file missing at the given path was already found in
      // the folder by the earlier check and is left as it is.
      if (WStrIEqual(*from, *to) || !IsFile(f)) continue;
      // Must be read before the copy, since afterwards the target exists either way. It decides
      // whether RollBack may delete the file.
      const bool existed = IsFile(target);
      if (!CopyFileW(f.c_str(), target.c_str(), FALSE)) {
        // Saved first because the deletes and copies in RollBack set the last error themselves.
        const DWORD e = GetLastError();
        RollBack(*folder, added, old, old_dir);
        return Fail(e);
      }
      if (!existed) added.push_back(FileNameOf(f));
    }
  }
  if (!RecordPrinterDriver(server, level, info)) {
    const DWORD e = GetLastError();
    // Without copying, the driver folder was not changed, so there is nothing to undo.
    if (copy) RollBack(*folder, added, old, old_dir);
    return Fail(e);
  }
  if (!SpoolerCallsDriver()) return TRUE;

  // The driver's calls, with the driver as now installed.
  std::optional<DriverRecord> now;
  {
    // Reads the record back so that the driver is loaded and described from what was stored, not
    // from the paths the caller gave.
    SpoolLock lock(spool, false);
    if (lock.ok()) now = LoadDriver(spool, *name);
  }
  if (!now) return TRUE;
  DriverModule module(now->config_file);
  if (auto fn = module.Find<DrvDriverEventFn>("DrvDriverEvent")) {
    DWORD needed = 0;
    PackDriver(*now, 3, nullptr, 0, &needed);
    // Rounded up to whole words plus one spare, so the block is never empty: needed 100 gives 13 +
    // 1 = 14 words, or 112 bytes.
    std::vector<uint64_t> block((needed + 7) / 8 + 1);
    // Stays FALSE when the record can't be packed. The driver is then not called, and the report
    // shows result 0.
    BOOL ok = FALSE;
    if (PackDriver(*now, 3, reinterpret_cast<LPBYTE>(block.data()),
                   static_cast<DWORD>(block.size() * 8), &needed) == ERROR_SUCCESS)
      ok = AsSpooler("DrvDriverEvent", [&] {
        return fn(DRIVER_EVENT_INITIALIZE, 3, reinterpret_cast<LPBYTE>(block.data()), 0);
      });
    Report(DriverCall{"DrvDriverEvent", "INITIALIZE", std::to_string(ok), ""});
  }
  if (!old) return TRUE;

  // An upgrade: every printer of the driver, in name order.
  std::vector<std::u16string> printers;
  // The list arrives sorted by name and is filtered in that order. It is complete before the first
  // upgrade call, so nothing a driver does to the printers can disturb the loop.
  for (const InstalledPrinter& p : InstalledPrinters())
    if (WStrIEqual(p.driver, *name)) printers.push_back(p.name);
  if (printers.empty()) return TRUE;
  // Looked up once for all printers, so a missing export is reported a single time. Either call
  // can be absent without stopping the other.
  auto upgrade = module.Find<DrvUpgradePrinterFn>("DrvUpgradePrinter");
  auto convert = module.Find<DrvConvertDevModeFn>("DrvConvertDevMode");
  for (std::u16string& printer : printers) {
    if (upgrade != nullptr) {
      DRIVER_UPGRADE_INFO_1W up{printer.data(), old_dir.data()};
      BOOL ok =
          AsSpooler("DrvUpgradePrinter", [&] { return upgrade(1, reinterpret_cast<LPBYTE>(&up)); });
      Report(DriverCall{"DrvUpgradePrinter", Quoted(printer), std::to_string(ok), ""});
    }
    if (convert == nullptr) continue;
    HANDLE h = nullptr;
    // A printer that can't be opened is passed over, and the remaining ones are still converted.
    if (!OpenPrinterW(printer.data(), &h, nullptr)) continue;
    // Mode 0 returns the size of the printer's devmode; the second call, with DM_OUT_BUFFER, fills
    // the buffer and answers 1 (IDOK) on success.
    LONG size = DocumentPropertiesW(nullptr, h, nullptr, nullptr, nullptr, 0);
    if (size > 0) {
      std::vector<uint8_t> stored(static_cast<size_t>(size));
      std::vector<uint8_t> converted;
      // Each step runs only if the one before it succeeded, so a devmode that can't be read or
      // converted leaves the stored one as it was. The message covers just the last step, a failed
      // store.
      if (DocumentPropertiesW(nullptr, h, nullptr, reinterpret_cast<DEVMODEW*>(stored.data()),
                              nullptr, DM_OUT_BUFFER) == 1 &&
          DriverConvert(convert, printer, stored, CDM_CONVERT, true, &converted) &&
          !StoreDevmode(h, converted))
        Debug(u"spooler: cannot store the converted devmode of '" + printer + u"'");
    }
    ClosePrinter(h);
  }
  return TRUE;
}

namespace platform {

// Asks for the size, then for the data. A failure of either gives an empty list, which callers
// can't tell from a machine without printers.
std::vector<InstalledPrinter> InstalledPrinters() {
  std::vector<InstalledPrinter> out;
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  EnumPrintersW(flags, nullptr, 2, nullptr, 0, &needed, &count);
  if (needed == 0) return out;
  std::vector<uint64_t> block((needed + 7) / 8);
  if (!EnumPrintersW(flags, nullptr, 2, reinterpret_cast<LPBYTE>(block.data()), needed, &needed,
                     &count))
    return out;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(block.data());
  // The names are copied out because the records point into block, and a null name becomes an
  // empty string.
  for (DWORD i = 0; i < count; ++i)
    out.push_back({info[i].pPrinterName != nullptr ? info[i].pPrinterName : u"",
                   info[i].pDriverName != nullptr ? info[i].pDriverName : u""});
  // Compares UTF-16 code units, so case matters: "B" sorts before "a".
  std::sort(out.begin(), out.end(),
            [](const InstalledPrinter& a, const InstalledPrinter& b) { return a.name < b.name; });
  return out;
}

std::vector<InstalledDriver> InstalledDrivers() {
  using namespace platform::spool;
  std::vector<InstalledDriver> out;
  const std::string spool = SpoolDir();
  if (spool.empty()) return out;
  // Held until return, so the folder listing and the records loaded from it are read under one
  // lock.
  SpoolLock lock(spool, false);
  if (!lock.ok()) return out;
  for (const std::string& file : ListFolder(spool + "/drivers")) {
    // At least one character is required before ".ini": "a.ini" has 5 and passes, while ".ini"
    // alone has 4 and is skipped.
    if (file.size() < 5 || file.compare(file.size() - 4, 4, ".ini") != 0) continue;
    std::string text;
    // Reads at most 1 << 20 = 1048576 bytes. A file that can't be read is left out and does not
    // spoil the rest of the list.
    if (ReadHostFile(spool + "/drivers/" + file, 1u << 20, &text) != ReadStatus::kOk) continue;
    // The driver's name is taken from the Name field inside the file, not from the file's name,
    // and the record is then loaded by that name.
    auto d = LoadDriver(spool, FieldText(ParseFields(text), "Name"));
    if (d) out.push_back({d->name, d->config_file});
  }
  std::sort(out.begin(), out.end(),
            [](const InstalledDriver& a, const InstalledDriver& b) { return a.name < b.name; });
  return out;
}

}  // namespace platform
