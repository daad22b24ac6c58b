/*
 * Opens a printer through the spooler, builds a settings context on its handle, merges devmodes
 * into it and puts each failure into words. In a session, opening the handle comes first, then the
 * report of damaged store lines, then the context; the destructor takes these down in reverse. The
 * free functions ask the spooler again for the driver's record to find which file lies behind an
 * error code. The refusal functions share a set of texts already told and a mark in the debug
 * journal: ForgetRefusedFiles resets both before a command, failure lines add to the set, and
 * ReportRefusedFiles prints what is left.
 */
#include "tools/core/printer_session.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/env/ini_refusals.h"
#include "common/stg/module_ops.h"
#include "gr64/base/gr_settings.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"
#include "platform/system/module.h"
#include "tools/core/debug_journal.h"
#include "tools/core/desc_diagnostics.h"
#include "tools/core/did_you_mean.h"

namespace tavo_cli {

namespace {

// The printer's DRIVER_INFO_2 in `block`; null (last error set) when the
// spooler gives none.
const DRIVER_INFO_2W* DriverInfo2(HANDLE printer, std::vector<uint64_t>* block) {
  // The call without a buffer fails by design and only yields the size needed.
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  // Whole uint64_t units keep the structure at the front aligned, and the spare unit keeps the
  // block from being empty: 100 bytes give (100 + 7) / 8 + 1 = 14 units, 112 bytes.
  block->assign((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1, 0);
  if (needed < sizeof(DRIVER_INFO_2W) ||
      !GetPrinterDriverW(printer, nullptr, 2, reinterpret_cast<LPBYTE>(block->data()),
                         static_cast<DWORD>(block->size() * sizeof(uint64_t)), &needed))
    return nullptr;
  // The strings of the record lie in the block as well, so the result and its pointers are good
  // only while `block` lives unchanged.
  return reinterpret_cast<const DRIVER_INFO_2W*>(block->data());
}

}  // namespace

// Parses the data file only to name what the parse dropped. A missing driver record, a path with
// no host counterpart or a parse that gives no tree ends it quietly; the parse error is not passed
// on.
void ReportDataFileDrops(HANDLE printer) {
  std::vector<uint64_t> block;
  const DRIVER_INFO_2W* d = DriverInfo2(printer, &block);
  if (d == nullptr || d->pDataFile == nullptr) return;
  const std::optional<std::string> host = platform::MapPath(d->pDataFile);
  if (!host) return;
  std::string text, error;
  ParseTreePtr tree = ParseDataFile(*host, &text, &error);
  if (tree != nullptr) ReportDrops(Utf16ToUtf8(d->pDataFile), text, *tree);
}

void ReportDataFileDrops(const std::string& printer) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(Utf8ToUtf16(printer).c_str(), &h, nullptr)) return;
  ReportDataFileDrops(h);
  ClosePrinter(h);
}

// Copies the path out, because the record's strings die with the local block on return. `*path` is
// left untouched when an error text is returned.
std::string DriverPath(HANDLE printer, std::u16string* path) {
  std::vector<uint64_t> block;
  const DRIVER_INFO_2W* info = DriverInfo2(printer, &block);
  if (info == nullptr) return "cannot read the printer's driver: " + ErrorText(GetLastError());
  if (info->pDriverPath == nullptr) return "the printer has no driver file";
  *path = info->pDriverPath;
  return "";
}

std::string UnloadableModule(const std::u16string& file) {
  // Loaded as the spooler's callers load it, to hear why it cannot be.
  if (HMODULE module = LoadLibraryW(file.c_str()); module != nullptr) {
    // Balances the load above, so the probe leaves no reference to the module behind.
    FreeLibrary(module);
    return "";
  }
  return "cannot load " + Utf16ToUtf8(file) + ": " + ErrorText(GetLastError());
}

// Empty also when the driver record or its configuration file name cannot be had, so an empty
// answer does not prove that a module was loaded.
std::string UnloadableConfigFile(HANDLE printer) {
  std::vector<uint64_t> block;
  const DRIVER_INFO_2W* d = DriverInfo2(printer, &block);
  if (d == nullptr || d->pConfigFile == nullptr) return "";
  return UnloadableModule(d->pConfigFile);
}

// The counterpart of MissingDataFile: here the data file must exist, there it must be absent, so
// for one "file not found" the two do not both name it while the disk stays as it is.
std::string DataFileDescribesNone(HANDLE printer, DWORD error) {
  if (error != ERROR_FILE_NOT_FOUND) return "";
  std::vector<uint64_t> block;
  const DRIVER_INFO_2W* d = DriverInfo2(printer, &block);
  if (d == nullptr || d->pDataFile == nullptr ||
      GetFileAttributesW(d->pDataFile) == INVALID_FILE_ATTRIBUTES)
    return "";
  return Utf16ToUtf8(d->pDataFile) + ": the description gives none (is it cut short?)";
}

// The context goes first, by the destroy call that matches its builder and while the operations
// table it was built under is still installed. The handle goes last, since the context was created
// on it. A session whose opening failed part way passes through here too, hence the null checks.
PrinterSession::~PrinterSession() {
  if (ctx_ != nullptr) {
    if (graphics_) {
      GrDestroyContext(ctx_, kStgReleaseFreeNow);
    } else {
      StgDestroyContext(ctx_, kStgReleaseFreeNow);
    }
  }
  // A graphics session records no previous table; it ends by installing the settings library's own
  // one.
  if (graphics_) StgInstallModuleOps(&kStgSettingsModuleOps);
  if (previous_ops_ != nullptr) StgInstallModuleOps(previous_ops_);
  if (handle_ != nullptr) ClosePrinter(handle_);
}

// The old table must be noted before the new one replaces it, and the new one must be in place
// before Open builds the context. When Open fails the table stays installed until the destructor
// puts the old one back.
std::string PrinterSession::OpenModule(const std::string& printer, const StgModuleOps* ops) {
  previous_ops_ = &StgGetModuleOps();
  StgInstallModuleOps(ops);
  return Open(printer);
}

// The flag is set before Open, which picks the context builder by it; Merge and the destructor
// later choose their calls by the same flag.
std::string PrinterSession::OpenGraphics(const std::string& printer) {
  graphics_ = true;
  StgInstallModuleOps(&GrModuleOps());
  return Open(printer);
}

// Needs a context from a successful OpenGraphics: ctx_ goes to the graphics merge as it is.
std::string PrinterSession::MergeNone() {
  if (!GrMergeDevmode(ctx_, nullptr, 0, kGrEnableMergeFlags))
    return "cannot merge the settings of '" + name_ + "': not enough memory";
  return "";
}

std::string PrinterSession::Open(const std::string& printer) {
  if (std::string error = OpenHandle(printer); !error.empty()) return error;
  // Damaged lines of the registry and machine facts do not stop the
  // printer, but they are named before anything is built from them.
  ReportStoreDamage();
  const std::u16string name = Utf8ToUtf16(printer);
  ctx_ = graphics_ ? GrCreateContext(handle_, name.c_str())
                   : StgCreateContext(handle_, handle_, name.c_str(), 0);
  // A context can come back without its settings block, which counts as a failure as well. It
  // stays in ctx_ all the same, so that the destructor releases it.
  if (ctx_ == nullptr || ctx_->block == nullptr)
    return "cannot build the settings of '" + printer + "': " + WhyNoContext(GetLastError());
  return "";
}

// The name is kept even when opening fails, so name() still answers for a session that has no
// handle.
std::string PrinterSession::OpenHandle(const std::string& printer) {
  name_ = printer;
  const std::u16string name = Utf8ToUtf16(printer);
  if (!OpenPrinterW(name.c_str(), &handle_, nullptr)) {
    // The destructor closes any handle that is not null, so a failed open must leave null here
    // whatever the call wrote.
    handle_ = nullptr;
    return CannotOpenPrinter(printer, GetLastError());
  }
  return "";
}

// Takes the code as an argument because the lookups made here may change the last error before the
// text is put together.
std::string CannotOpenPrinter(const std::string& printer, DWORD error) {
  if (error == ERROR_INVALID_PRINTER_NAME) {
    // A record the spooler could not read hides its printer: say so.
    if (std::string damage = DamageOfPrinter(printer); !damage.empty())
      return "printer '" + printer + "' cannot be read: " + damage;
    return NoPrinterNamed(printer);
  }
  return "cannot open printer '" + printer + "': " + ErrorText(error);
}

// The object behind a failed context build, named with the error's words:
// the printer's driver when the spooler cannot give it, its data file when
// that is what is missing.
std::string PrinterSession::WhyNoContext(DWORD error) const {
  DWORD needed = 0;
  // Asked here directly and not through DriverInfo2, because the record itself is not needed, only
  // whether the spooler can give it and with which error it refuses.
  GetPrinterDriverW(handle_, nullptr, 2, nullptr, 0, &needed);
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
  if (!GetPrinterDriverW(handle_, nullptr, 2, reinterpret_cast<LPBYTE>(block.data()),
                         static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed)) {
    // Saved before GetPrinterW, which may set an error of its own; the text must give the reason
    // the driver could not be read.
    const DWORD driver_error = GetLastError();
    std::string driver = "its driver";
    // The printer's record still holds the driver's name when the driver cannot be read. If this
    // record fails too, the text falls back to "its driver".
    GetPrinterW(handle_, 2, nullptr, 0, &needed);
    std::vector<uint64_t> info((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
    if (GetPrinterW(handle_, 2, reinterpret_cast<LPBYTE>(info.data()),
                    static_cast<DWORD>(info.size() * sizeof(uint64_t)), &needed)) {
      const auto* p = reinterpret_cast<const PRINTER_INFO_2W*>(info.data());
      if (p->pDriverName != nullptr) driver = "driver '" + Utf16ToUtf8(p->pDriverName) + "'";
    }
    // Gives the spooler's error and not the `error` passed in, as a driver that cannot be read is
    // the more exact cause.
    return driver + ": " + ErrorText(driver_error);
  }
  if (std::string file = MissingDataFile(handle_, error); !file.empty())
    return file + ": " + ErrorText(error);
  return ErrorText(error);
}

// The error code alone does not say which file was not found. The data file is blamed only when a
// look at the disk confirms that it is absent; if it is there, the error is about something else
// and the answer is empty.
std::string MissingDataFile(HANDLE printer, DWORD error) {
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return "";
  std::vector<uint64_t> block;
  const DRIVER_INFO_2W* d = DriverInfo2(printer, &block);
  if (d == nullptr || d->pDataFile == nullptr ||
      GetFileAttributesW(d->pDataFile) != INVALID_FILE_ATTRIBUTES)
    return "";
  return Utf16ToUtf8(d->pDataFile);
}

// Compares full paths without regard to case, so that a relative spelling or one with ".." in it
// still matches the driver's file. An empty answer also covers a path that cannot be resolved and
// a driver record the spooler does not give.
std::string RefuseDriverFile(HANDLE printer, const std::u16string& path) {
  const auto full = [](const std::u16string& p) {
    WCHAR out[MAX_PATH];
    const DWORD n = GetFullPathNameW(p.c_str(), MAX_PATH, out, nullptr);
    // On success the count leaves out the terminator; when the buffer is too small it is the size
    // needed instead. A count of MAX_PATH or more therefore means that `out` holds no usable path,
    // and the result is empty.
    return n == 0 || n >= MAX_PATH ? std::u16string() : std::u16string(out, n);
  };
  const std::u16string target = full(path);
  // Must come before the comparison below: an empty target would equal every driver file whose own
  // path could not be resolved.
  if (target.empty()) return "";
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 3, nullptr, 0, &needed);
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t) + 1);
  if (!GetPrinterDriverW(printer, nullptr, 3, reinterpret_cast<LPBYTE>(block.data()),
                         static_cast<DWORD>(block.size() * sizeof(uint64_t)), &needed))
    return "";
  const auto* d = reinterpret_cast<const DRIVER_INFO_3W*>(block.data());
  if (d->pDriverPath == nullptr) return "";
  // Dependent files are named without a folder: they lie beside the module.
  std::u16string folder = d->pDriverPath;
  // Keeps the separator: for "C:\drv\a.dll" the last one is at index 6, so 7 characters remain,
  // "C:\drv\". Without any separator, npos + 1 wraps to 0 and the folder is empty.
  folder.resize(folder.find_last_of(u"\\/") + 1);
  std::vector<std::u16string> files;
  for (LPCWSTR f : {d->pDriverPath, d->pDataFile, d->pConfigFile, d->pHelpFile})
    if (f != nullptr && f[0] != 0) files.emplace_back(f);
  // The list is a run of terminated names closed by an empty one. Each step skips a name and its
  // terminator: from "a.dll" it moves 5 + 1 = 6 characters on. A name that has a separator or a
  // drive colon is taken as a path of its own.
  for (LPCWSTR f = d->pDependentFiles; f != nullptr && f[0] != 0; f += WStrLen(f) + 1)
    files.push_back(std::u16string(f).find_first_of(u"\\/:") == std::u16string::npos
                        ? folder + f
                        : std::u16string(f));
  for (const std::u16string& f : files)
    if (WStrIEqual(full(f), target))
      return "'" + Utf16ToUtf8(path) + "' is refused: it is a file of the printer's driver";
  return "";
}

// Puts the file between the step and its words: "DrvEnablePDEV failed: file not found" becomes
// "DrvEnablePDEV failed: FILE: file not found". The 8 is the length of "failed: ". A text without
// that marker, or an error the data file did not cause, comes back unchanged.
std::string NameFileAtFault(HANDLE printer, const std::string& error, DWORD why) {
  const std::string file = MissingDataFile(printer, why);
  const size_t at = error.find("failed: ");
  if (file.empty() || at == std::string::npos) return error;
  return error.substr(0, at + 8) + file + ": " + error.substr(at + 8);
}

std::string PrinterSession::Merge(const std::vector<uint8_t>& devmode, const std::string& path) {
  return MergeFrom(devmode, "'" + path + "'");
}

// Needs a context from an earlier successful open. The graphics merge is read as plain success or
// failure; only the import can also say, through `taken`, that it ran and ignored the devmode.
std::string PrinterSession::MergeFrom(const std::vector<uint8_t>& devmode,
                                      const std::string& what) {
  if (graphics_) {
    // The file's sizes were checked against its length when it was read.
    if (!GrMergeDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(),
                        kGrEnableMergeFlags))
      return "cannot take in " + what + ": not enough memory";
    return "";
  }
  StgImportTaken taken = kStgTakenNothing;
  if (StgImportDevmode(ctx_, reinterpret_cast<const DEVMODEW*>(devmode.data()), devmode.size(),
                       kStgImportMerge, &taken) == 0)
    return "cannot take in " + what + ": not enough memory";
  // The import answers 1 even when it took nothing; going on would give the
  // printer's defaults in the devmode's name.
  if (taken == kStgTakenNothing) {
    // The check is run only to word the refusal. It may give no reason, and "nothing taken" then
    // fills the place.
    const StgDevmodeVerdict v = StgCheckDevmode(devmode.data(), devmode.size());
    return "cannot take in " + what + ": level " + std::to_string(v.level) + ": " +
           (v.reason != nullptr ? v.reason : "nothing taken");
  }
  return "";
}

std::vector<std::string> InstalledPrinters() {
  std::vector<std::string> names;
  // Without a root the platform would make one up; nothing is installed.
  if (platform::MachineRoot().empty()) return names;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  DWORD needed = 0, count = 0;
  EnumPrintersW(flags, nullptr, 4, nullptr, 0, &needed, &count);
  // No size means no printers, and it also spares the code below an empty block.
  if (needed == 0) return names;
  std::vector<uint64_t> block((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  // If this call fails, for instance because the list grew after it was measured, the answer is an
  // empty list, the same as for no printers.
  if (!EnumPrintersW(flags, nullptr, 4, reinterpret_cast<LPBYTE>(block.data()), needed, &needed,
                     &count))
    return names;
  const auto* info = reinterpret_cast<const PRINTER_INFO_4W*>(block.data());
  for (DWORD i = 0; i < count; ++i)
    if (info[i].pPrinterName != nullptr) names.push_back(Utf16ToUtf8(info[i].pPrinterName));
  return names;
}

// Asks the spooler afresh on each call, which PrinterGone relies on to notice that a printer has
// since been removed.
std::string FindInstalledPrinter(const std::u16string& name) {
  if (name.empty()) return "";
  for (const std::string& printer : InstalledPrinters())
    if (WStrIEqual(Utf8ToUtf16(printer), name)) return printer;
  return "";
}

std::string NoPrinterNamed(const std::string& printer) {
  const std::vector<std::string> names = InstalledPrinters();
  // The views point into the strings of `names`, which must stay alive and unchanged until
  // DidYouMean has returned.
  const std::vector<std::string_view> views(names.begin(), names.end());
  return "no printer named '" + printer + "'" + DidYouMean(printer, views);
}

std::string PrinterGone(const std::string& printer, DWORD error) {
  if (error != ERROR_INVALID_HANDLE && error != ERROR_INVALID_PRINTER_NAME) return "";
  if (!FindInstalledPrinter(Utf8ToUtf16(printer)).empty()) return "";
  return "printer '" + printer + "' is gone: another command removed it meanwhile";
}

}  // namespace tavo_cli

namespace tavo_cli {
namespace {

std::string Located(const platform::DamagedPrinterRecord& d) {
  return d.file + ":" + std::to_string(d.line) + ": " + d.reason;
}

}  // namespace

bool ReportStoreDamage() {
  // Once a run: a command may open its printer more than once.
  static bool reported = false;
  // Later calls answer false even when the first one found damage: the result tells what this call
  // printed, not the state of the stores.
  if (reported) return false;
  reported = true;
  std::vector<std::string> damage = platform::RegistryDiagnostics();
  for (std::string& line : platform::MachineFactDiagnostics()) damage.push_back(std::move(line));
  for (const std::string& line : damage) std::fprintf(stderr, "tavo: %s\n", line.c_str());
  return !damage.empty();
}

bool ReportDamagedPrinters() {
  const std::vector<platform::DamagedPrinterRecord> damaged = platform::DamagedPrinterRecords();
  for (const platform::DamagedPrinterRecord& d : damaged) {
    std::string line = Located(d);
    // A record may be too damaged to give a name; its line then has only the place and the reason.
    if (!d.name.empty()) line += " (printer '" + Utf16ToUtf8(d.name) + "')";
    std::fprintf(stderr, "tavo: %s\n", line.c_str());
  }
  return !damaged.empty();
}

// Records without a name are passed over, and the first match wins if several records name the
// printer.
std::string DamageOfPrinter(const std::string& printer) {
  const std::u16string name = Utf8ToUtf16(printer);
  for (const platform::DamagedPrinterRecord& d : platform::DamagedPrinterRecords())
    if (!d.name.empty() && WStrIEqual(d.name, name)) return Located(d);
  return "";
}

// The write-protect code gets the special wording only when access() also refuses writing to the
// folder; otherwise it is worded like any other code.
std::string ErrorText(DWORD error) {
  if (error == ERROR_WRITE_PROTECT && !platform::MachineRoot().empty()) {
    const std::string folder = platform::MachineRoot() + "/spooler";
    if (access(folder.c_str(), W_OK) != 0)
      return "the spooler folder '" + folder + "' is read-only";
  }
  // Qualified, because a plain call would come straight back to this function.
  return platform::ErrorText(error);
}

std::string WriteFailure(const std::string& what) {
  // Call this straight after the failed write, before anything else can change the last error. A
  // last error of 0 gives the line without a reason.
  const DWORD error = GetLastError();
  return "cannot write " + what + (error != 0 ? ": " + StoreErrorText(error) : std::string());
}

namespace {

// The refusals a failure line of this command told.
std::set<std::string>& ToldRefusals() {
  // Holds whole texts, and a refusal counts as told only when its text is the same to the
  // character.
  static std::set<std::string> told;
  return told;
}

// How long the debug journal was when the command began.
uintmax_t g_journal_start = 0;

// The refusals the modules this process loaded journalled since the
// command began: each keeps its own copy of the settings library, whose
// refusals only its debug lines tell ("TAVO refused: TEXT").
std::vector<std::string> ModuleRefusals() {
  // The lead is cut off so that a module's refusal reads like one noted by this process's own
  // library and can be matched with it in ToldRefusals.
  constexpr std::string_view kLead = kEnvIniRefusalLead;
  std::vector<std::string> texts;
  for (const std::string& line : OwnDebugLinesSince(g_journal_start))
    if (line.starts_with(kLead)) texts.push_back(line.substr(kLead.size()));
  return texts;
}

}  // namespace

std::string StoreErrorText(DWORD error) {
  std::string words = EnvIniRefusalWords(error);
  if (words.empty()) return ErrorText(error);
  // Asking for the words marks the refusal as told, so a caller has to print them;
  // ReportRefusedFiles will not.
  ToldRefusals().insert(words);
  return words;
}

std::string RefusalOf(const std::u16string& file) {
  std::string words = EnvIniRefusalWords(ERROR_INVALID_DATA);
  // The colon belongs to the match: without it "C:\a.ini" would also claim a refusal of
  // "C:\a.ini.bak". The comparison minds case, so `file` must be spelled as the refusal spells it.
  if (!words.starts_with(Utf16ToUtf8(file) + ":")) return "";
  ToldRefusals().insert(words);
  return words;
}

// To be called before the command does its work. The journal is not emptied; its present length is
// kept, and ModuleRefusals reads on from there.
void ForgetRefusedFiles() {
  EnvTakeIniRefusals();
  ToldRefusals().clear();
  g_journal_start = DebugJournalSize();
}

bool ReportRefusedFiles() {
  std::vector<std::string> texts;
  for (const EnvIniRefusal& refusal : EnvTakeIniRefusals()) texts.push_back(refusal.Text());
  for (std::string& text : ModuleRefusals()) texts.push_back(std::move(text));
  bool any = false;
  for (const std::string& text : texts) {
    // The insert does two jobs: it skips what a failure line has told, and it lets a refusal noted
    // by both the library and a module through only once.
    if (!ToldRefusals().insert(text).second) continue;
    std::fprintf(stderr, "%s\n", text.c_str());
    any = true;
  }
  // Only the set is reset. The journal mark stays, so without a ForgetRefusedFiles in between a
  // second call would read the same module lines again.
  ToldRefusals().clear();
  return any;
}

std::string NotPutBack(const std::vector<std::u16string>& places, const std::string& what) {
  if (places.empty()) return "";
  std::string tail = "; ";
  // Works on UTF-8 bytes. The cast to unsigned char keeps bytes from 0x80 up as they are; where
  // char is signed they would be negative, fall below 0x20 and turn into '?'.
  for (size_t i = 0; i < places.size(); ++i) {
    if (i != 0) tail += ", ";
    // Paths come from the stores: a control character would break the line.
    for (char c : Utf16ToUtf8(places[i]))
      tail += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? '?' : c;
  }
  tail +=
      places.size() == 1 ? " could not be put back and keeps " : " could not be put back and keep ";
  return tail + what + " written before";
}

std::string WriteFailure(const std::string& what, const std::u16string& file) {
  // With no last error there is no reason to look for, so the shorter form, which then leaves the
  // reason out, words the line.
  if (GetLastError() == 0) return WriteFailure(what);
  return "cannot write " + what + ": " + FileWriteReason(file);
}

std::string FileWriteReason(const std::u16string& file) {
  // Read first, because the attribute and path lookups below may overwrite it.
  const DWORD error = GetLastError();
  if (error != ERROR_ACCESS_DENIED) return StoreErrorText(error);
  // A replace refuses a read-only file as a Windows one does, with "access
  // denied"; the attribute, or the host's read-only file system, is the
  // reason the user can act on.
  const DWORD attributes = GetFileAttributesW(file.c_str());
  const std::optional<std::string> host = platform::MapPath(file);
  struct statvfs fs;
  // Asks about the folder and not the file, so that a file which does not exist yet gets an answer
  // too.
  const bool read_only_fs = host && statvfs(platform::HostDirName(*host).c_str(), &fs) == 0 &&
                            (fs.f_flag & ST_RDONLY) != 0;
  // Puts back the error the lookups may have changed, so the caller still finds the code of the
  // write.
  SetLastError(error);
  // The file's own attribute is tested before the file system, so it is the reason given when both
  // apply. Folders are left out, as the attribute on a folder does not forbid writing there.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    return "the file is read-only";
  if (read_only_fs) return "the file is on a read-only file system";
  return StoreErrorText(error);
}

}  // namespace tavo_cli
