// tavo ui sheet: plays the application and the spooler around the driver's
// property sheets. The document sheet gets the request devmode (or the
// printer's) as pdmIn and a pdmOut sized by the driver's own size answer
// with guard bytes behind; the device sheet gets the printer. Both run
// through the built-in host with the export of the driver module, under
// the script player.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/spool/driver_calls.h"
#include "platform/spool/spooler.h"
#include "platform/user/compstui.h"
#include "platform/user/window.h"
#include "tools/commands/ui_sheet_player.h"
#include "tools/core/cli.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/driver_package.h"
#include "tools/core/exc_module.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "tools/core/printer_wide.h"
#include "tools/core/setting_values.h"
#include "ui64/entry/ui_docprops.h"
#include "ui64/entry/ui_property_sheets.h"

namespace tavo_cli {
namespace {

constexpr DWORD kDocumentSheetMode = DM_IN_BUFFER | DM_IN_PROMPT | DM_OUT_BUFFER;

class OpenPrinter {
 public:
  ~OpenPrinter() {
    if (h_ != nullptr) ClosePrinter(h_);
  }
  bool Open(const std::u16string& name, DWORD access) {
    std::u16string n = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(n.data(), &h_, &defaults) != FALSE;
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// The printer's default devmode as an application asks the spooler for it.
std::vector<uint8_t> PrinterDevmode(HANDLE printer) {
  const LONG size = DocumentPropertiesW(nullptr, printer, nullptr, nullptr, nullptr, 0);
  if (size <= 0) return {};
  std::vector<uint8_t> dm(static_cast<size_t>(size));
  if (DocumentPropertiesW(nullptr, printer, nullptr, reinterpret_cast<DEVMODEW*>(dm.data()),
                          nullptr, DM_OUT_BUFFER) != 1)
    return {};
  return dm;
}

// Runs `sheet_export` of the driver through the host with `header`; the
// host's answer and the sheet's result. False when the driver lacks it.
struct SheetRun {
  LONG host = -1;
  DWORD result = 0;
  std::string failure;
};
bool RunSheet(HANDLE printer, const char* sheet_export, void* header, SheetPlayer* player,
              SheetRun* run) {
  const bool found = platform::WithDriverExport(printer, sheet_export, [&](FARPROC fn) {
    run->host = CommonPropertySheetUIW(nullptr, reinterpret_cast<PFNPROPSHEETUI>(fn),
                                       reinterpret_cast<LPARAM>(header), &run->result);
  });
  run->failure = player->Finish();
  return found;
}

// How the sheet ended is the host's answer: a cancelled sheet writes
// nothing, even when the driver reports OK for a cancel (a document sheet
// that wrote out bidirectional results does). An OK the driver did not
// take (its commit failed) is an error.
std::string Ending(const SheetRun& run) {
  if (run.host == CPSUI_OK && run.result == 0)
    return "the sheet ended with OK but the driver did not take its settings";
  return "";
}

int RunDeviceSheet(const std::string& name, platform::user::Script script, const std::string& png,
                   bool raw) {
  OpenPrinter p;
  const std::u16string wide = Utf8ToUtf16(name);
  // As the print system's own host does: a user who may not administer
  // the printer gets the sheet without the right to change it.
  const bool administers = p.Open(wide, PRINTER_ALL_ACCESS);
  if (!administers && !p.Open(wide, PRINTER_READ)) return Fail("no printer named '" + name + "'");
  const SettingValues before = StoredPrinterWide(name);
  // The sheet's opening asks the printer for its configuration and stores
  // the report, OK or not: those changes are the printer's, the ones after
  // them the user's.
  SettingValues opened;
  const auto report = [&] {
    if (!PrintStoreChanges(name, "bidi ", before, raw, &opened).empty()) opened.clear();
  };
  std::u16string title = wide;
  DEVICEPROPERTYHEADER header{.cbSize = sizeof(DEVICEPROPERTYHEADER),
                              .Flags = static_cast<WORD>(administers ? 0 : DPS_NOPERMISSION),
                              .hPrinter = p.get(),
                              .pszPrinterName = title.data()};
  SheetRun run;
  bool found = false;
  {
    SheetPlayer player(std::move(script), "device", png, report);
    found = RunSheet(p.get(), "DrvDevicePropertySheets", &header, &player, &run);
  }
  platform::user::DestroyThreadWindows();
  std::fflush(stdout);
  if (!found) return Fail("the driver of '" + name + "' has no DrvDevicePropertySheets");
  if (!run.failure.empty()) return Fail(run.failure);
  if (run.host < 0) return Fail("the driver's device sheet could not be shown");
  if (std::string why = Ending(run); !why.empty()) return Fail(why);
  if (run.host != CPSUI_OK) {
    std::printf("result cancel\n");
    return kExitOk;
  }
  // A sheet that never showed a page reported nothing at its opening.
  SettingValues after;
  if (std::string e = PrintStoreChanges(name, "", opened.empty() ? before : opened, raw, &after);
      !e.empty())
    return Fail(e);
  std::printf("result ok\n");
  return kExitOk;
}

int RunDocumentSheet(const std::string& name, const Args& args, platform::user::Script script,
                     const std::string& png) {
  std::vector<uint8_t> in;
  if (auto path = args.Get("devmode")) {
    std::string error;
    auto bytes = ReadWholeDevmode(*path, &error);
    if (!bytes) return Fail(error);
    in = std::move(*bytes);
  }
  OpenPrinter p;
  const std::u16string wide = Utf8ToUtf16(name);
  if (!p.Open(wide, PRINTER_READ)) return Fail("no printer named '" + name + "'");
  if (in.empty()) in = PrinterDevmode(p.get());
  if (in.empty()) return Fail("'" + name + "' gives no devmode to start from");
  const bool raw = args.Has("raw");
  DocumentSheetOpening opening(name, in, "the request devmode", raw);
  const LONG size = platform::DocumentPropertiesWithDriver(p.get(), nullptr, nullptr, 0);
  if (size <= 0 || size > 0x1FFFE) {
    const std::string module = UnloadableConfigFile(p.get());
    return Fail("the driver gave no devmode size for '" + name + "'" +
                (module.empty() ? "" : ": " + module));
  }
  // The driver is held to the size it gave.
  GuardedBuffer out(static_cast<size_t>(size));
  std::u16string device = wide;
  DOCUMENTPROPERTYHEADER header{.cbSize = sizeof(DOCUMENTPROPERTYHEADER),
                                .hPrinter = p.get(),
                                .pszPrinterName = device.data(),
                                .pdmIn = reinterpret_cast<DEVMODEW*>(in.data()),
                                .pdmOut = reinterpret_cast<DEVMODEW*>(out.data()),
                                .cbOut = 0,
                                .fMode = kDocumentSheetMode};
  SheetRun run;
  bool found = false;
  {
    SheetPlayer player(std::move(script), "document", png, [&opening] { opening.Opened(); });
    found = RunSheet(p.get(), "DrvDocumentPropertySheets", &header, &player, &run);
  }
  platform::user::DestroyThreadWindows();
  std::fflush(stdout);
  if (!found) return Fail("the driver of '" + name + "' has no DrvDocumentPropertySheets");
  if (!out.GuardsIntact()) return Fail("the driver wrote past the devmode it sized");
  if (!run.failure.empty()) return Fail(run.failure);
  if (run.host < 0) return Fail("the driver's document sheet could not be shown");
  if (std::string why = Ending(run); !why.empty()) return Fail(why);
  if (run.host != CPSUI_OK) {
    std::printf("result cancel\n");
    return kExitOk;
  }
  const std::vector<uint8_t> written(out.data(), out.data() + out.size());
  if (std::string error = ShowWrittenDevmode(name, written, opening.before(), raw); !error.empty())
    return Fail(error);
  if (auto path = args.Get("output")) {
    const std::string e = WriteOutputFile(
        *path, std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
    if (!e.empty()) return Fail(e);
  }
  std::printf("result ok\n");
  return kExitOk;
}

}  // namespace

int CmdUiSheet(const Args& args) {
  const std::string name = *args.Get("printer");
  const bool device = args.Has("device");
  if (device && (args.Has("devmode") || args.Has("output")))
    return UsageError("ui sheet", "--devmode and -o belong to the document sheet, not --device");
  std::string error;
  std::optional<platform::user::Script> script = UiRunLoadScript(args, kUiCancelScript, &error);
  if (!script) return Fail(error);
  const std::string png = args.Get("png").value_or("");
  if (std::string problem = UiRunPictureFolderProblem(png); !problem.empty()) return Fail(problem);
  return device ? RunDeviceSheet(name, std::move(*script), png, args.Has("raw"))
                : RunDocumentSheet(name, args, std::move(*script), png);
}

}  // namespace tavo_cli
