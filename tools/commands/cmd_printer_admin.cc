// `tavo driver add|list` and `tavo printer add|connect|disconnect|remove|
// rename|default-devmode|convert|docprops|query-job`: the calls a setup
// program, a user and an application make through the spooler, which calls
// the driver (each call printed as it happens, see driver_package.h).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/stg/context.h"
#include "platform/files/file.h"
#include "platform/spool/driver_calls.h"
#include "platform/user/window.h"
#include "platform/win32.h"
#include "tools/commands/ui_sheet_player.h"
#include "tools/core/commands.h"
#include "tools/core/debug_journal.h"
#include "tools/core/desc_diagnostics.h"
#include "tools/core/devmode_file.h"
#include "tools/core/driver_package.h"
#include "tools/core/exc_module.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "tools/core/printer_wide.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Runs the driver and printer administration commands as thin layers over spooler calls. A command
// that reaches a driver reads its options and input files first, calls PrintDriverCalls, makes the
// spooler or driver call, and then turns the answer into lines on standard output and an exit
// code. Failures return through Fail with GetLastError's code put into words, so that code has to
// be fetched before another call can replace it. Printer handles sit in a small owning class,
// which lets the commands return early at any step without closing them by hand.
constexpr char16_t kDemoDriver[] = u"TAVO Demo Driver";

std::string Reason(DWORD e) {
  return e == ERROR_ACCESS_DENIED ? std::string("access denied") : ErrorText(e);
}

std::string NoPrinter(const std::string& name) { return "no printer named '" + name + "'"; }

std::string WriteDevmode(const std::string& path, const std::vector<uint8_t>& dm) {
  return WriteOutputFile(path,
                         std::string_view(reinterpret_cast<const char*>(dm.data()), dm.size()));
}

// Copies the fixed DEVMODEW head out of the bytes, which avoids reading a byte buffer through a
// struct pointer. The vector must hold at least sizeof(DEVMODEW) bytes; nothing is checked here,
// so the caller tests the size first.
DEVMODEW PublicPart(const std::vector<uint8_t>& dm) {
  DEVMODEW d;
  std::memcpy(&d, dm.data(), sizeof d);
  return d;
}

std::string FormName(const DEVMODEW& d) {
  // dmFormName is a fixed array that may be full with no terminator, so the length search stops at
  // CCHFORMNAME.
  std::u16string name(d.dmFormName, WStrNLen(d.dmFormName, CCHFORMNAME));
  return "\"" + Utf16ToUtf8(name) + "\"";
}

// The form fields the job check rewrote, one line each.
void PrintFormChanges(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after) {
  const DEVMODEW a = PublicPart(before);
  const DEVMODEW b = PublicPart(after);
  // The tuples carry the field's name beside both values, so one loop serves all three: a
  // dmPaperSize going from 1 to 9 prints "changed dmPaperSize 1 9", and an unchanged field prints
  // nothing.
  for (auto [field, old_value, new_value] :
       {std::tuple{"dmPaperSize", a.dmPaperSize, b.dmPaperSize},
        std::tuple{"dmPaperWidth", a.dmPaperWidth, b.dmPaperWidth},
        std::tuple{"dmPaperLength", a.dmPaperLength, b.dmPaperLength}})
    if (old_value != new_value) std::printf("changed %s %d %d\n", field, old_value, new_value);
  if (std::memcmp(a.dmFormName, b.dmFormName, sizeof a.dmFormName) != 0)
    std::printf("changed dmFormName %s %s\n", FormName(a).c_str(), FormName(b).c_str());
  // dmFields is a set of bits, hence the hexadecimal: a check that adds DM_FORMNAME to
  // DM_PAPERSIZE prints "changed dmFields 0x00000002 0x00010002".
  if (a.dmFields != b.dmFields)
    std::printf("changed dmFields 0x%08x 0x%08x\n", static_cast<unsigned>(a.dmFields),
                static_cast<unsigned>(b.dmFields));
}

// An open printer handle, closed at the end.
class Printer {
 public:
  // The handle is still null when Open was not called or failed, and then there is nothing to
  // close.
  ~Printer() {
    if (h_ != nullptr) ClosePrinter(h_);
  }
  // Call this once per object: a second open would overwrite h_ without closing the first handle.
  // The name is converted into a local string because OpenPrinterW takes a pointer to non-const
  // characters.
  bool Open(const std::string& name, DWORD access) {
    std::u16string n = Utf8ToUtf16(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, access};
    return OpenPrinterW(n.data(), &h_, &defaults) != FALSE;
  }
  // The handle is lent, not given: it is valid only while this object lives, and callers must not
  // close it.
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

// The failed setup steps this process journalled after `from`: the
// texts of its "TAVO setup: step" lines.
std::vector<std::string> FailedSetupSteps(uintmax_t from) {
  constexpr std::string_view kStep = "TAVO setup: step ";
  std::vector<std::string> steps;
  // Steps are kept in the order they first appear, with the prefix cut off. The search compares
  // only the text after the prefix, so two identical lines yield one entry.
  for (const std::string& said : OwnDebugLinesSince(from)) {
    // The add runs the setup more than once (its event, then the first
    // use of the pending printer): a step is named once.
    if (said.starts_with(kStep) &&
        std::find(steps.begin(), steps.end(), said.substr(kStep.size())) == steps.end())
      steps.push_back(said.substr(kStep.size()));
  }
  return steps;
}

}  // namespace

int CmdDriverAdd(const Args& args) {
  // Comes before the install so that the driver calls made during it are covered.
  PrintDriverCalls();
  InstalledPackage done;
  if (std::string e = InstallDriverPackage(*args.Get("package"), &done); !e.empty()) return Fail(e);
  if (done.upgraded) {
    std::printf("upgraded %s version %s printers %zu\n", Utf16ToUtf8(done.name).c_str(),
                done.version.c_str(), done.printers);
  } else {
    std::printf("installed %s version %s\n", Utf16ToUtf8(done.name).c_str(), done.version.c_str());
  }
  // Installed as it is; a cut or damaged data file is named now, not at
  // the first printer's puzzling settings.
  std::string text, error;
  // The package is already installed here, so what ReportDrops finds does not change the exit
  // code.
  if (ParseTreePtr tree = ParseDataFile(done.data_file, &text, &error); tree != nullptr)
    ReportDrops(done.data_file, text, *tree);
  return kExitOk;
}

int CmdDriverList(const Args&) {
  const std::vector<platform::InstalledPrinter> printers = platform::InstalledPrinters();
  for (const platform::InstalledDriver& d : platform::InstalledDrivers()) {
    size_t count = 0;
    // The comparison ignores case and its bool adds 0 or 1. The printer list is read once and
    // scanned again for every driver, so a driver without printers is still listed, with a count
    // of 0.
    for (const platform::InstalledPrinter& p : printers) count += WStrIEqual(p.driver, d.name);
    std::printf("%s\t%s\t%s\t%zu\n", Utf16ToUtf8(d.name).c_str(),
                DriverPackageVersion(d.name).c_str(), Utf16ToUtf8(d.config_file).c_str(), count);
  }
  return kExitOk;
}

int CmdPrinterAdd(const Args& args) {
  PrinterToAdd printer;
  const std::string name = args.positional[0];
  printer.name = Utf8ToUtf16(name);
  // The devmode file is read before the spooler is touched, so an unreadable file fails the
  // command with no printer made.
  if (auto path = args.Get("devmode")) {
    std::string error;
    auto bytes = ReadWholeDevmode(*path, &error);
    if (!bytes) return Fail(error);
    printer.devmode = std::move(*bytes);
  }
  printer.driver = args.Get("driver") ? Utf8ToUtf16(*args.Get("driver")) : kDemoDriver;
  if (auto port = args.Get("port")) printer.port = Utf8ToUtf16(*port);
  if (auto share = args.Get("share")) printer.share = Utf8ToUtf16(*share);
  // The spooler calls the driver's configuration module as it adds the
  // printer and every use of the printer loads it: a module that cannot
  // load fails the add before anything is made.
  for (const platform::InstalledDriver& d : platform::InstalledDrivers())
    if (WStrIEqual(d.name, printer.driver) && !d.config_file.empty())
      if (std::string e = UnloadableModule(d.config_file); !e.empty())
        return Fail("cannot add printer '" + name + "': " + e);
  PrintDriverCalls();
  bool exists = false;
  // The journal's size before the add marks where this add's lines begin; taken any later, it
  // would miss steps that failed during the add itself.
  const uintmax_t journal = DebugJournalSize();
  if (std::string e = AddPrinterThroughSpooler(printer, &exists); !e.empty()) return Fail(e);
  std::printf("added %s\n", name.c_str());
  // The handle lives only for this statement and is closed before the event result is looked at. A
  // printer that cannot be opened here just skips the report.
  if (Printer opened; opened.Open(name, PRINTER_READ)) ReportDataFileDrops(opened.get());
  // By now the printer exists and "added" has been printed, so a failed event gives a failing exit
  // code without undoing the add.
  if (PrinterEventFailed("INITIALIZE")) {
    const std::string why = LastDebugLineSinceDriverCalls();
    return Fail("the driver's INITIALIZE event for '" + name + "' failed" +
                (why.empty() ? "" : " (" + why + ")") + "; the printer is kept");
  }
  // The driver's setup answers success whatever its steps did: a setup
  // that left the printer without its lists marks it pending (its next use
  // does it again), and the steps that failed are in the debug journal.
  Printer added;
  DWORD pending = 0;
  DWORD type = 0;
  DWORD needed = 0;
  // Only a value that was read and is not zero counts as pending. A printer that does not open, or
  // one without TAVOSetupPending, ends here as a success, since the || chain stops at the first
  // condition that holds.
  if (!added.Open(name, PRINTER_READ) ||
      GetPrinterDataW(added.get(), u"TAVOSetupPending", &type, reinterpret_cast<BYTE*>(&pending),
                      sizeof pending, &needed) != ERROR_SUCCESS ||
      pending == 0)
    return kExitOk;
  for (const std::string& step : FailedSetupSteps(journal))
    std::printf("setup-failed %s\n", step.c_str());
  return Fail("the driver's setup of '" + name +
              "' is left undone; the printer is kept and its next use does it again");
}

int CmdPrinterConnect(const Args& args) {
  const std::string name = args.positional[0];
  std::u16string n = Utf8ToUtf16(name);
  PrintDriverCalls();
  if (!AddPrinterConnectionW(n.data())) {
    // The code is copied at once, before the string work and calls below can replace the thread's
    // last error.
    const DWORD e = GetLastError();
    if (e == ERROR_INVALID_PRINTER_NAME)
      return Fail("cannot connect to '" + name + "': no shared printer of that name");
    return Fail("cannot connect to '" + name + "': " + Reason(e));
  }
  std::printf("connected %s\n", name.c_str());
  if (Printer opened; opened.Open(name, PRINTER_READ)) ReportDataFileDrops(opened.get());
  // As with the add, the connection has been made and stays; the event's failure shows only in the
  // message and the exit code.
  if (PrinterEventFailed("ADD_CONNECTION")) {
    const std::string why = LastDebugLineSinceDriverCalls();
    return Fail("the driver's ADD_CONNECTION event for '" + name + "' failed" +
                (why.empty() ? "" : " (" + why + ")") + "; the connection is kept");
  }
  return kExitOk;
}

int CmdPrinterDisconnect(const Args& args) {
  const std::string name = *args.Get("printer");
  std::u16string n = Utf8ToUtf16(name);
  PrintDriverCalls();
  if (!DeletePrinterConnectionW(n.data())) {
    const DWORD e = GetLastError();
    if (e == ERROR_INVALID_PRINTER_NAME) return Fail("no connection named '" + name + "'");
    return Fail("cannot disconnect '" + name + "': " + Reason(e));
  }
  std::printf("disconnected %s\n", name.c_str());
  return kExitOk;
}

int CmdPrinterRemove(const Args& args) {
  const std::string name = *args.Get("printer");
  Printer p;
  if (!p.Open(name, PRINTER_ALL_ACCESS)) return Fail(NoPrinter(name));
  PrintDriverCalls();
  if (!DeletePrinter(p.get())) {
    const DWORD e = GetLastError();
    // PrinterGone is asked first: a non-empty text means the error tells of a printer that is no
    // longer there, and that message replaces the general one.
    if (std::string gone = PrinterGone(name, e); !gone.empty()) return Fail(gone);
    return Fail("cannot remove printer '" + name + "': " + Reason(e));
  }
  std::printf("removed %s\n", name.c_str());
  return kExitOk;
}

int CmdPrinterRename(const Args& args) {
  const std::string name = *args.Get("printer");
  const std::string to = args.positional[0];
  Printer p;
  if (!p.Open(name, PRINTER_ALL_ACCESS)) return Fail(NoPrinter(name));
  DWORD needed = 0;
  // The first call passes no buffer and serves only to learn the size needed; its failure is
  // expected and is judged by the value left in needed.
  GetPrinterW(p.get(), 2, nullptr, 0, &needed);
  // Eight-byte elements give the block the alignment PRINTER_INFO_2W needs for its pointers. The
  // size is rounded up and one element added: 420 bytes needed gives 427 / 8 = 53, plus 1, so 54
  // elements or 432 bytes. The extra one also keeps the block non-empty when needed is 0.
  std::vector<uint64_t> block((needed + 7) / 8 + 1);
  if (needed < sizeof(PRINTER_INFO_2W) ||
      !GetPrinterW(p.get(), 2, reinterpret_cast<LPBYTE>(block.data()),
                   static_cast<DWORD>(block.size() * 8), &needed))
    return Fail("cannot read printer '" + name + "': " + Reason(GetLastError()));
  // The structure's string pointers lead into block, so block must outlive the SetPrinterW call.
  // Level 2 sets the printer's properties together, which is why the current ones are read first
  // and handed back with just the name and devmode members altered.
  auto* info = reinterpret_cast<PRINTER_INFO_2W*>(block.data());
  std::u16string new_name = Utf8ToUtf16(to);
  // Points at the local string, which must stay alive and unmodified until SetPrinterW returns.
  info->pPrinterName = new_name.data();
  info->pDevMode = nullptr;  // kept as stored
  PrintDriverCalls();
  if (!SetPrinterW(p.get(), 2, reinterpret_cast<LPBYTE>(info), 0)) {
    const DWORD e = GetLastError();
    if (e == ERROR_PRINTER_ALREADY_EXISTS)
      return Fail("cannot rename printer '" + name + "': '" + to + "' exists");
    if (e == ERROR_INVALID_PRINTER_NAME)
      return Fail("cannot rename printer '" + name + "': '" + to + "' is not a printer name");
    return Fail("cannot rename printer '" + name + "': " + Reason(e));
  }
  std::printf("renamed %s %s\n", name.c_str(), to.c_str());
  return kExitOk;
}

int CmdPrinterDefaultDevmode(const Args& args) {
  const std::string name = *args.Get("printer");
  // Opened only to tell a missing printer from a driver that gives no devmode; the handle closes
  // with this statement, as the conversion below goes by name.
  if (Printer p; !p.Open(name, PRINTER_READ)) return Fail(NoPrinter(name));
  std::u16string n = Utf8ToUtf16(name);
  PrintDriverCalls();
  std::vector<uint8_t> dm;
  // The empty braces stand for the input devmode: a default is asked for, so there is nothing to
  // convert.
  if (!platform::ConvertDevModeWithDriver(n.c_str(), {}, CDM_DRIVER_DEFAULT, &dm))
    return Fail("the driver gave no default devmode for '" + name + "'");
  if (std::string e = WriteDevmode(*args.Get("output"), dm); !e.empty()) return Fail(e);
  std::printf("size %zu\n", dm.size());
  return kExitOk;
}

int CmdPrinterConvert(const Args& args) {
  const std::string name = *args.Get("printer");
  // --351 only sets the starting value; a --mode given as well overrides it, so "--351 --mode
  // convert" runs CDM_CONVERT.
  DWORD mode = args.Has("351") ? CDM_CONVERT351 : CDM_CONVERT;
  if (auto word = args.Get("mode")) {
    if (*word == "convert") {
      mode = CDM_CONVERT;
    } else if (*word == "convert351") {
      mode = CDM_CONVERT351;
    } else {
      return UsageError("printer convert", "--mode is convert or convert351, not '" + *word + "'");
    }
  }
  std::string error;
  auto in = ReadWholeDevmode(*args.Get("devmode"), &error);
  if (!in) return Fail(error);
  if (Printer p; !p.Open(name, PRINTER_READ)) return Fail(NoPrinter(name));
  std::u16string n = Utf8ToUtf16(name);
  PrintDriverCalls();
  std::vector<uint8_t> dm;
  if (!platform::ConvertDevModeWithDriver(n.c_str(), *in, mode, &dm)) {
    const DWORD e = GetLastError();
    return Fail("the driver did not convert the devmode for '" + name + "': " + ErrorText(e) +
                " (error " + std::to_string(e) + ")");
  }
  if (std::string e = WriteDevmode(*args.Get("output"), dm); !e.empty()) return Fail(e);
  std::printf("size %zu\n", dm.size());
  return kExitOk;
}

int CmdPrinterDocprops(const Args& args) {
  const std::string name = *args.Get("printer");
  std::vector<uint8_t> in;
  if (auto path = args.Get("devmode")) {
    std::string error;
    auto bytes = ReadWholeDevmode(*path, &error);
    if (!bytes) return Fail(error);
    in = std::move(*bytes);
  }
  // Without --fmode the driver is asked to fill the output buffer, and to read the input only if a
  // file was given: 2 alone, or 2 | 8 = 10 with --devmode.
  DWORD mode = DM_OUT_BUFFER | (in.empty() ? 0 : DM_IN_BUFFER);
  if (auto word = args.Get("fmode")) {
    int64_t value = 0;
    // The range is tested on the 64-bit value, before the cast to DWORD could cut it: 4294967295
    // is accepted, 4294967296 is a usage error.
    if (!ParseNumber(*word, &value) || value < 0 || value > 0xffffffffLL)
      return UsageError("printer docprops", "--fmode takes a number, not '" + *word + "'");
    mode = static_cast<DWORD>(value);
  }
  // --prompt: the driver's sheet opens under the script (default: Cancel).
  const bool prompt = args.Has("prompt");
  if (!prompt && (args.Has("script") || args.Has("png")))
    return UsageError("printer docprops", "--script and --png go with --prompt");
  std::optional<platform::user::Script> script;
  const std::string png = args.Get("png").value_or("");
  if (prompt) {
    // Added after --fmode has been applied, so --prompt opens the sheet even when the given number
    // lacks this bit.
    mode |= DM_IN_PROMPT;
    std::string error;
    script = UiRunLoadScript(args, kUiCancelScript, &error);
    if (!script) return Fail(error);
    if (std::string problem = UiRunPictureFolderProblem(png); !problem.empty())
      return Fail(problem);
  }
  Printer p;
  if (!p.Open(name, PRINTER_READ)) return Fail(NoPrinter(name));
  // The settings compared are this driver's: a printer of another driver
  // shows its answer alone.
  DocumentSheetOpening opening(name, in, "the printer's devmode", false);
  PrintDriverCalls();
  const LONG size = platform::DocumentPropertiesWithDriver(p.get(), nullptr, nullptr, 0);
  // The size comes from the driver, so it is bounded before it is used for an allocation: zero,
  // negative values and anything above 131070 are refused.
  if (size <= 0 || size > 0x1FFFE) {
    const std::string module = UnloadableConfigFile(p.get());
    return Fail("the driver gave no devmode size for '" + name + "'" +
                (module.empty() ? "" : ": " + module));
  }
  // The driver is held to the size it gave.
  GuardedBuffer out(static_cast<size_t>(size));
  LONG r = 0;
  DWORD e = 0;
  std::string failure;
  {
    // The block ends the player's life before the thread's windows are destroyed below. Its
    // callback refers to opening, which is declared outside and so outlives it.
    std::optional<SheetPlayer> player;
    if (prompt)
      player.emplace(std::move(*script), "document", png, [&opening] { opening.Opened(); });
    // The output pointer follows the mode bit, but the input pointer follows only whether a file
    // was given, so an --fmode without DM_IN_BUFFER still passes the input devmode along.
    r = platform::DocumentPropertiesWithDriver(
        p.get(), (mode & DM_OUT_BUFFER) != 0 ? reinterpret_cast<DEVMODEW*>(out.data()) : nullptr,
        in.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(in.data()), mode);
    // Read before Finish, whose own work could replace the driver's error code.
    e = GetLastError();
    if (player) failure = player->Finish();
  }
  if (prompt) platform::user::DestroyThreadWindows();
  std::fflush(stdout);
  if (!failure.empty()) return Fail(failure);
  std::printf("result %ld\n", static_cast<long>(r));
  // Checked before the answer is interpreted, so a driver that overran the buffer fails the
  // command even when it returned success.
  if (!out.GuardsIntact()) return Fail("the driver wrote past the devmode it sized");
  if (r < 0) return Fail(ErrorText(e) + " (error " + std::to_string(e) + ")");
  // Only 1 (IDOK) with an output buffer leaves a devmode to show. A cancelled sheet answers 2
  // (IDCANCEL): the command prints "result 2", succeeds and does not write the --output file.
  if (r != 1 || (mode & DM_OUT_BUFFER) == 0) return kExitOk;
  const std::vector<uint8_t> written(out.data(), out.data() + out.size());
  if (std::string error = ShowWrittenDevmode(name, written, opening.before()); !error.empty())
    return Fail(error);
  if (auto path = args.Get("output"))
    if (std::string error = WriteDevmode(*path, written); !error.empty()) return Fail(error);
  return kExitOk;
}

int CmdPrinterQueryJob(const Args& args) {
  const std::string name = *args.Get("printer");
  std::vector<uint8_t> dm;
  if (auto path = args.Get("devmode")) {
    std::string error;
    auto bytes = ReadWholeDevmode(*path, &error);
    if (!bytes) return Fail(error);
    dm = std::move(*bytes);
  }
  Printer p;
  if (!p.Open(name, PRINTER_READ)) return Fail(NoPrinter(name));
  if (dm.empty()) {
    // The job's devmode is the printer's stored one, when it has one.
    const LONG size = DocumentPropertiesW(nullptr, p.get(), nullptr, nullptr, nullptr, 0);
    if (size > 0) {
      dm.resize(static_cast<size_t>(size));
      // Anything but IDOK leaves the buffer's content unusable, so it is emptied and the job is
      // checked without a devmode.
      if (DocumentPropertiesW(nullptr, p.get(), nullptr, reinterpret_cast<DEVMODEW*>(dm.data()),
                              nullptr, DM_OUT_BUFFER) != 1)
        dm.clear();
    }
  }
  // The driver gets a pointer into dm and can edit it in place, so the comparison needs a copy
  // taken before the call.
  const std::vector<uint8_t> before = dm;
  PrintDriverCalls();
  BOOL answer = FALSE;
  std::u16string reason;
  if (!platform::QueryJobWithDriver(
          p.get(), dm.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(dm.data()), &answer, &reason))
    return Fail("the driver of '" + name + "' cannot check jobs");
  // The driver's verdict is output, not an error: a refused job also ends with kExitOk, and
  // callers have to read the result line.
  std::printf("result %d\n", answer);
  if (!reason.empty()) std::printf("reason %s\n", Utf16ToUtf8(reason).c_str());
  // The size test protects PublicPart, which copies a whole DEVMODEW. Testing dm alone is enough,
  // since before is a copy of it and dm is not resized in between.
  if (dm.size() >= sizeof(DEVMODEW)) PrintFormChanges(before, dm);
  // Writes dm as it stands after the check, with whatever the driver changed in it.
  if (auto path = args.Get("output")) {
    if (dm.empty()) return Fail("the printer '" + name + "' has no devmode to write");
    if (std::string e = WriteDevmode(*path, dm); !e.empty()) return Fail(e);
  }
  return kExitOk;
}

}  // namespace tavo_cli
