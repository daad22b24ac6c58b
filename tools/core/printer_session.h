// A printer of the machine root opened for the length of one `tavo`
// command, with its settings context, as the spooler's callers hold them.
#ifndef TOOLS_CORE_PRINTER_SESSION_H_
#define TOOLS_CORE_PRINTER_SESSION_H_

#include <cstdint>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "platform/base/error_text.h"
#include "platform/base/win_types.h"

struct StgModuleOps;

namespace tavo_cli {

// The printer's data file as the driver reads it: a file cut short or
// damaged gives settings built from part of it, so its dropped statements
// are named on stderr, as `tavo desc parse` names them. Every command that
// names a printer (--printer) reads its data file, through the driver or
// the settings library: the dispatcher names the drops once, before the
// command runs; `printer add` and `printer connect` name those of the
// printer they made.
void ReportDataFileDrops(HANDLE printer);
// The same for a printer by name; nothing when it cannot be opened (the
// command then says why).
void ReportDataFileDrops(const std::string& printer);

// The printer's driver file (DRIVER_INFO_2's driver path), read through the
// spooler. An error text, empty on success.
std::string DriverPath(HANDLE printer, std::u16string* path);

class PrinterSession {
 public:
  PrinterSession() = default;
  PrinterSession(const PrinterSession&) = delete;
  PrinterSession& operator=(const PrinterSession&) = delete;
  // Releases the context and closes the printer.
  ~PrinterSession();

  // Opens the printer and builds its settings context. An error text
  // ("no printer named 'X'" for a name the spooler does not know; the
  // driver or data file at fault when the context cannot be built), empty on
  // success. Damaged lines of the registry and machine facts are reported
  // on stderr (ReportStoreDamage) and do not stop it.
  std::string Open(const std::string& printer);
  // Only opens the printer (the same errors as Open), for a caller that
  // builds the context its own way.
  std::string OpenHandle(const std::string& printer);
  // Why the printer's context could not be built, from the last error.
  std::string WhyNoContext(DWORD error) const;
  // The same, with the context built as the graphics module builds it (its
  // operations table, its context); Merge then merges as the device's
  // enable step does (GrMergeDevmode, flags 0x10008).
  std::string OpenGraphics(const std::string& printer);
  // The graphics module's merge of no devmode, as an enable step without
  // one. An error text, empty on success.
  std::string MergeNone();
  bool graphics() const { return graphics_; }
  // The same, with the context built under another module's operations
  // table (the user-interface module's), installed until the session ends;
  // Merge takes a devmode in by the library's import under that table.
  std::string OpenModule(const std::string& printer, const StgModuleOps* ops);
  // Takes in a devmode (the bytes of a checked devmode file, see
  // devmode_file.h) by the driver's own import, as a printing application's
  // devmode is merged. An error text, empty on success.
  std::string Merge(const std::vector<uint8_t>& devmode, const std::string& path);
  // The same for a devmode that is not a file; `what` names it in the
  // error ("cannot take in WHAT: level N: reason").
  std::string MergeFrom(const std::vector<uint8_t>& devmode, const std::string& what);

  StgContext* ctx() const { return ctx_; }
  HANDLE handle() const { return handle_; }
  const std::string& name() const { return name_; }

 private:
  HANDLE handle_ = nullptr;
  StgContext* ctx_ = nullptr;
  std::string name_;
  bool graphics_ = false;
  const StgModuleOps* previous_ops_ = nullptr;  // restored when the session ends
};

// The installed printer (local or connection) whose name is `name`, without
// regard to case, as the spooler spells it; empty when there is none or no
// machine root is selected.
std::string FindInstalledPrinter(const std::u16string& name);
// The installed printers (local and connections) as the spooler spells
// them; none without a machine root.
std::vector<std::string> InstalledPrinters();
// "no printer named 'X'", with " (did you mean Y?)" when an installed
// printer's name is close: every command says an unknown printer this way.
std::string NoPrinterNamed(const std::string& printer);
// Why OpenPrinterW failed for `printer` with `error`: NoPrinterNamed (or
// the damaged record that hides it) for a name the spooler does not know,
// else "cannot open printer 'X': REASON".
std::string CannotOpenPrinter(const std::string& printer, DWORD error);
// A call on an open handle of `printer` failed with `error`: when the
// printer is no longer installed (another command removed it after the
// handle was opened, and the handle answers ERROR_INVALID_HANDLE) it says
// so; empty when the error is the call's own.
std::string PrinterGone(const std::string& printer, DWORD error);

// Words for a last-error code ("access denied"), never a bare number: the
// platform's one table. The spooler's answer when its folder of the
// machine root cannot be written (ERROR_WRITE_PROTECT) names the folder:
// "the spooler folder 'ROOT/spooler' is read-only".
std::string ErrorText(DWORD error);
// The printer's data file when `error` (file or folder not found) is about
// it: it is missing. Empty otherwise.
std::string MissingDataFile(HANDLE printer, DWORD error);
// "cannot load FILE: TEXT" when the module FILE (a Windows path) cannot be
// loaded (missing, cut short, not a module). Empty when it loads.
std::string UnloadableModule(const std::u16string& file);
// The same for the printer's configuration module (TAVOUI.DLL), for a call
// into it that failed.
std::string UnloadableConfigFile(HANDLE printer);
// "FILE: the description gives none ..." when `error` (file not found) came
// from a data file that is there: what was asked for is missing from it, as
// from a description cut short. Empty otherwise.
std::string DataFileDescribesNone(HANDLE printer, DWORD error);
// A driver step's error ("DrvEnablePDEV failed: file not found") with the
// missing data file named before the words, when that is what failed.
std::string NameFileAtFault(HANDLE printer, const std::string& error, DWORD why);
// An error text when `path` (a drive path) names one of the files the
// printer's driver package installed (its module, data, configuration and
// help files and the files it depends on): settings are never written over
// the driver. Empty for any other path.
std::string RefuseDriverFile(HANDLE printer, const std::u16string& path);
// "cannot write WHAT: REASON" with the last error in words ("the disk is
// full", StoreErrorText); every store writer of the tool says it this way.
std::string WriteFailure(const std::string& what);
// The tail of such a line when a refused write's put-back failed too:
// "; A, B could not be put back and keep WHAT written before" (keeps for
// one place), the places as the undo named them; empty when there are none.
std::string NotPutBack(const std::vector<std::u16string>& places, const std::string& what);
// The same for a write of `file` (a drive path), whose REASON is "the file
// is read-only" when its read-only attribute refused the write.
std::string WriteFailure(const std::string& what, const std::u16string& file);
// That REASON alone; the last error is kept.
std::string FileWriteReason(const std::u16string& file);
// Words for a store call that failed with `error`: the refusal of a
// profile behind it when there is one ("FILE: would grow past 1048576
// bytes: not written", common/env/ini_refusals.h), which ReportRefusedFiles
// then leaves out; else the error's words.
std::string StoreErrorText(DWORD error);
// The newest refusal of `file` as damaged on this thread
// ("FILE:LINE: REASON: refused as damaged"), which ReportRefusedFiles then
// leaves out; empty when it was not refused.
std::string RefusalOf(const std::u16string& file);
// Forgets the refusals noted before the command, which are not its own.
void ForgetRefusedFiles();
// One line on stderr for each profile the driver refused during the
// command and no failure line told (FILE: REASON: OUTCOME, with :LINE
// after FILE when a line is at fault), as a description's dropped
// statements are named: a file refused as damaged reads as empty, so what
// the command printed from it are defaults. Called once the command is
// done; the exit status stays the command's own. True when there was one.
bool ReportRefusedFiles();

// One `tavo: FILE:LINE: reason` line on stderr for each line of the
// registry hives and machine.conf the platform could not read (the machine
// works on without them: such a printer stays listed and usable); once a
// run. True when there was one.
bool ReportStoreDamage();

// One `FILE:LINE: reason` line on stderr per printer record the spooler
// cannot read (such a printer is missing from its lists); true when there
// was one.
bool ReportDamagedPrinters();
// The damage of the record that names `printer`, as `FILE:LINE: reason`;
// empty when no damaged record names it.
std::string DamageOfPrinter(const std::string& printer);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_PRINTER_SESSION_H_
