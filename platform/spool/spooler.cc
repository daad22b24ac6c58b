// The spooler's administration and printer calls.
#include "platform/spool/spooler.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler_admin.h"
#include "platform/spool/spooler_pack.h"
#include "platform/spool/spooler_records.h"
#include "platform/spool/spooler_store.h"

// --- Administration ----------------------------------------------------------

BOOL platform::spool::RecordPrinterDriver(LPCWSTR server, DWORD level, LPBYTE info) {
  using namespace platform;
  using namespace platform::spool;
  // An injected failure is returned before the arguments are looked at. After it, the record is
  // built and checked in full before the spool lock is taken, so a refused driver writes nothing.
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (server != nullptr && *server != 0) return Fail(ERROR_INVALID_NAME);
  if (level != 2 && level != 3) return Fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  DRIVER_INFO_3W in{};
  // The level 2 structure is the leading part of level 3, so one local structure serves both.
  // Copying only the level 2 size avoids reading past a level 2 caller's buffer and leaves the
  // help file, dependent files, monitor and datatype members null.
  std::memcpy(&in, info, level == 3 ? sizeof(DRIVER_INFO_3W) : sizeof(DRIVER_INFO_2W));
  if (in.cVersion != kDriverVersion) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsOurEnvironment(in.pEnvironment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  auto folder = DriverFolder();
  if (!folder) return Fail(ERROR_PATH_NOT_FOUND);

  DriverRecord d;
  d.environment = std::u16string(kEnvironment);
  auto name = BoundedText(in.pName, kMaxNameChars);
  if (!name || name->empty()) return Fail(ERROR_INVALID_PARAMETER);
  // Control characters and commas make a driver name invalid.
  for (char16_t c : *name)
    if (c < 0x20 || c == u',') return Fail(ERROR_INVALID_PARAMETER);
  d.name = *name;

  // Turns one file text from the caller into a full path in the driver folder. It answers false
  // for text that BoundedText or DriverFilePath refuses. Empty text is refused only when the file
  // is required; otherwise *out keeps its empty value and the call still succeeds.
  auto file = [&](LPCWSTR given, bool required, std::u16string* out) {
    auto text = BoundedText(given, MAX_PATH);
    if (!text) return false;
    if (text->empty()) return !required;
    auto full = DriverFilePath(*folder, *text);
    if (!full) return false;
    *out = *full;
    return true;
  };
  if (!file(in.pDriverPath, true, &d.driver_path) || !file(in.pDataFile, true, &d.data_file) ||
      !file(in.pConfigFile, true, &d.config_file) || !file(in.pHelpFile, false, &d.help_file))
    return Fail(ERROR_INVALID_PARAMETER);
  if (in.pDependentFiles != nullptr) {
    // Bounded walk: the list must end within kMaxMultiSzChars characters.
    size_t total = 0;
    // The list is a run of terminated strings closed by an empty one. total counts the characters
    // used so far, terminators included: for "a.dll", "b.dll" it goes from 0 to 6 to 12, and q
    // then stands on the closing null. Entries are required files, so one bad entry refuses the
    // whole driver.
    LPCWSTR q = in.pDependentFiles;
    while (*q != 0) {
      size_t len = WStrNLen(q, kMaxMultiSzChars - total);
      if (total + len >= kMaxMultiSzChars) return Fail(ERROR_INVALID_PARAMETER);
      std::u16string dep;
      if (!file(q, true, &dep)) return Fail(ERROR_INVALID_PARAMETER);
      d.dependent.push_back(dep);
      total += len + 1;
      q += len + 1;
    }
  }
  auto monitor = BoundedText(in.pMonitorName, kMaxNameChars);
  auto datatype = BoundedText(in.pDefaultDataType, kMaxNameChars);
  if (!monitor || !datatype) return Fail(ERROR_INVALID_PARAMETER);
  d.monitor = *monitor;
  d.default_datatype = *datatype;

  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  // The second argument of SpoolLock is true in the functions that change spool state and false in
  // those that only read it. The lock is held until the function returns, so it covers both the
  // folder creation and the write.
  SpoolLock lock(spool, true);
  if (!lock.ok() || !MakeStateDirs(spool + "/drivers")) return Fail(lock.Why(ERROR_WRITE_FAULT));
  // The file is chosen by the driver's name, so recording a driver again under the same name
  // replaces its earlier record.
  if (!WriteStateFile(DriverFile(spool, d.name), SerializeDriver(d)))
    return Fail(ERROR_WRITE_FAULT);
  return TRUE;
}

BOOL GetPrinterDriverDirectoryW(LPCWSTR server, LPCWSTR environment, DWORD level, LPBYTE buffer,
                                DWORD cb, LPDWORD needed) {
  using namespace platform;
  using namespace platform::spool;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (server != nullptr && *server != 0) return Fail(ERROR_INVALID_NAME);
  if (!IsOurEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  auto dir = NormalizeWinPath(MachineFact("DriverDirectory"));
  if (!dir) return Fail(ERROR_PATH_NOT_FOUND);
  // The size is in bytes and includes the terminator: a path of 10 characters needs (10 + 1) * 2 =
  // 22. It is reported before the buffer is checked, so a caller can probe with a null buffer,
  // read the size from *needed and call again.
  size_t bytes = (dir->size() + 1) * sizeof(WCHAR);
  *needed = static_cast<DWORD>(bytes);
  if (buffer == nullptr || cb < bytes) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::memcpy(buffer, dir->c_str(), bytes);
  return TRUE;
}

// Creates a local printer from a PRINTER_INFO_2W and returns an open handle to it, or null with
// the last error set. The caller's structure is checked and copied into a PrinterRecord first; the
// driver lookup, the name check and the write then happen under one lock, so they see the same
// spool state.
HANDLE platform::spool::InstallPrinter(LPCWSTR server, DWORD level, LPBYTE info) {
  using namespace platform;
  using namespace platform::spool;
  // Fail gives a BOOL result, while this function returns a handle, so it needs its own way to set
  // the error and return null.
  auto fail = [](DWORD e) -> HANDLE {
    SetLastError(e);
    return nullptr;
  };
  if (auto e = TakeInjectedFailure()) return fail(*e);
  if (server != nullptr && *server != 0) return fail(ERROR_INVALID_NAME);
  if (level != 2) return fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return fail(ERROR_INVALID_PARAMETER);
  PRINTER_INFO_2W in{};
  std::memcpy(&in, info, sizeof in);

  auto name = BoundedText(in.pPrinterName, kMaxPrinterNameChars);
  // Only names classed as local are accepted; connection names go through InstallConnection.
  if (!name || ClassifyPrinterName(*name) != NameKind::kLocal)
    return fail(ERROR_INVALID_PRINTER_NAME);
  PrinterRecord rec;
  rec.name = *name;
  if (!TakePrinterTexts(in, &rec)) return fail(ERROR_INVALID_PARAMETER);
  auto driver = BoundedText(in.pDriverName, kMaxNameChars);
  if (!driver || driver->empty()) return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  rec.driver = *driver;
  if (in.pDevMode != nullptr && !CopyCallerDevmode(in.pDevMode, &rec.devmode))
    return fail(ERROR_INVALID_PARAMETER);
  if (rec.datatype.empty()) rec.datatype = u"RAW";
  if (rec.print_processor.empty()) rec.print_processor = u"winprint";
  // The caller cannot choose the kind of printer: the local bit is forced on and the network bit
  // off. Network and shared (0x10 | 0x08 = 0x18) become local and shared (0x48).
  rec.attributes = (in.Attributes | PRINTER_ATTRIBUTE_LOCAL) & ~PRINTER_ATTRIBUTE_NETWORK;
  // A priority of 0 is stored as 1, here and in SetPrinterW.
  rec.priority = in.Priority == 0 ? 1 : in.Priority;
  rec.default_priority = in.DefaultPriority;
  rec.start_time = in.StartTime;
  rec.until_time = in.UntilTime;
  rec.status = 0;
  // The id, not the name, ties handles and jobs to a printer, so each installation draws a new
  // one.
  rec.id = NewId();

  std::string spool = SpoolDir();
  if (spool.empty()) return fail(ERROR_PATH_NOT_FOUND);
  SpoolLock lock(spool, true);
  if (!lock.ok() || !MakeStateDirs(PrintersDir(spool))) return fail(lock.Why(ERROR_WRITE_FAULT));
  // The driver must already be recorded. The printer stores the name as the driver record spells
  // it, not as the caller typed it.
  if (auto d = LoadDriver(spool, rec.driver); !d)
    return fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  else
    rec.driver = d->name;
  std::string key = FolderKey(rec.name);
  // Any folder under the key (even a damaged one) keeps the name taken.
  if (PathExists(PrinterDir(spool, key))) return fail(ERROR_PRINTER_ALREADY_EXISTS);
  if (!InstallPrinterFolder(spool, key, rec, InitialData(MachineFact("ComputerName"), rec.name)))
    return fail(ERROR_WRITE_FAULT);
  return NewHandle(spool, key, rec.id, PRINTER_ALL_ACCESS);
}

// Removes the printer but leaves the handle itself open, so the caller still has to pass it to
// ClosePrinter.
BOOL platform::spool::RemovePrinterOfHandle(HANDLE printer) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  // The printer is looked up again under the lock, because it may have been removed since the
  // handle was opened.
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  if (DWORD e = RemovePrinter(h->spool, h->key, h->id)) return Fail(e);
  // With the job number cleared, a later ClosePrinter does not try to finish a job of a printer
  // that is gone. This is done only after the removal succeeded, so a failed removal leaves the
  // handle's job as it was.
  h->job_id = 0;
  CloseSpoolFile(h);
  return TRUE;
}

// Adds a connection by copying the record of the local printer that serves it. *created tells a
// new connection from one that was already there, since both return TRUE; it is cleared first, so
// it is also false on failure.
BOOL platform::spool::InstallConnection(LPCWSTR name, bool* created) {
  using namespace platform;
  using namespace platform::spool;
  if (created != nullptr) *created = false;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  auto text = BoundedText(name, kMaxPrinterNameChars);
  if (!text || ClassifyPrinterName(*text) != NameKind::kConnection)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  // The result is used without a check, which relies on every name classed as kConnection being
  // one that SplitConnectionName can split.
  ConnectionParts parts = *SplitConnectionName(*text);
  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_PATH_NOT_FOUND);
  SpoolLock lock(spool, true);
  if (!lock.ok() || !MakeStateDirs(PrintersDir(spool))) return Fail(lock.Why(ERROR_WRITE_FAULT));
  if (FindPrinter(spool, *text)) return TRUE;
  std::string key = FolderKey(*text);
  // No printer record was found for the name, yet its folder exists, so the key is treated as
  // taken rather than overwritten.
  if (PathExists(PrinterDir(spool, key))) return Fail(ERROR_PRINTER_ALREADY_EXISTS);

  // The served printer: shared under that name, else named so.
  std::optional<PrinterRecord> served;
  std::vector<KeyedPrinter> all = AllPrinters(spool);
  // Share names are compared without regard to case and win over printer names: if one printer is
  // shared as "Laser" and another is named "Laser", the shared one serves the connection. The
  // server part of the name plays no role in this search.
  for (const KeyedPrinter& p : all) {
    if (ClassifyPrinterName(p.rec.name) == NameKind::kLocal &&
        (p.rec.attributes & PRINTER_ATTRIBUTE_SHARED) && WStrIEqual(p.rec.share, parts.printer)) {
      served = p.rec;
      break;
    }
  }
  if (!served) served = FindPrinter(spool, parts.printer);
  // This also refuses a match by name that is not a local printer, so a connection is never built
  // on another connection.
  if (!served || ClassifyPrinterName(served->name) != NameKind::kLocal)
    return Fail(ERROR_INVALID_PRINTER_NAME);

  // The driver, devmode and remaining settings carry over from the serving printer. The new id
  // keeps the connection's jobs counted apart from that printer's.
  PrinterRecord rec = *served;
  rec.id = NewId();
  rec.name = *text;
  rec.share = parts.printer;
  // The kind is switched from local to network and the share bit is dropped: a local shared
  // printer with 0x48 gives a connection with 0x10. Without this, the search above could take the
  // connection's copied bits for those of a shared local printer.
  rec.attributes = (served->attributes | PRINTER_ATTRIBUTE_NETWORK) &
                   ~(PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_SHARED);
  if (!InstallPrinterFolder(spool, key, rec, InitialData(parts.server, served->name)))
    return Fail(ERROR_WRITE_FAULT);
  if (created != nullptr) *created = true;
  return TRUE;
}

// Removes a connection by name. Names of any other kind are refused, so a local printer cannot be
// deleted this way.
BOOL platform::spool::RemoveConnection(LPCWSTR name) {
  using namespace platform;
  using namespace platform::spool;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  auto text = BoundedText(name, kMaxPrinterNameChars);
  if (!text || ClassifyPrinterName(*text) != NameKind::kConnection)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  SpoolLock lock(spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  std::string key;
  // FindPrinter also supplies the folder key, and the removal is given both that key and the id of
  // the record just read.
  auto rec = FindPrinter(spool, *text, &key);
  if (!rec) return Fail(ERROR_INVALID_PRINTER_NAME);
  if (DWORD e = RemovePrinter(spool, key, rec->id)) return Fail(e);
  return TRUE;
}

BOOL EnumPrintersW(DWORD flags, LPCWSTR name, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed,
                   LPDWORD returned) {
  using namespace platform;
  using namespace platform::spool;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (needed == nullptr || returned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (name != nullptr && *name != 0) return Fail(ERROR_INVALID_NAME);
  if (level != 1 && level != 2 && level != 4) return Fail(ERROR_INVALID_LEVEL);
  // PRINTER_ENUM_NAME counts as a request for local printers. Flags that ask for neither kind are
  // not an error; they select no printers.
  bool want_local = (flags & (PRINTER_ENUM_LOCAL | PRINTER_ENUM_NAME)) != 0;
  bool want_connections = (flags & PRINTER_ENUM_CONNECTIONS) != 0;
  std::vector<PrinterView> views;
  std::string spool = SpoolDir();
  // Without a spool folder the list simply stays empty instead of the call failing.
  if (!spool.empty()) {
    SpoolLock lock(spool, false);
    if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
    // Jobs are counted once for the whole spool and looked up by printer id below, instead of
    // being searched again for each printer.
    std::map<uint64_t, DWORD> jobs = JobCounts(spool);
    for (KeyedPrinter& p : AllPrinters(spool)) {
      bool connection = ClassifyPrinterName(p.rec.name) == NameKind::kConnection;
      if (connection ? !want_connections : !want_local) continue;
      // The count is taken before the record is moved into the view, as it needs the record's id.
      DWORD count = jobs.count(p.rec.id) ? jobs[p.rec.id] : 0;
      views.push_back(PrinterView{std::move(p.rec), count});
    }
  }
  // The views own their data, so packing can run after the lock is released. When packing fails,
  // for example because the buffer is too small, *returned keeps the 0 set at the start.
  if (DWORD e = PackPrinters(views, level, buffer, cb, needed)) return Fail(e);
  *returned = static_cast<DWORD>(views.size());
  return TRUE;
}

// --- Printer handles ----------------------------------------------------------

BOOL OpenPrinterW(LPCWSTR name, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  using namespace platform;
  using namespace platform::spool;
  // The output is cleared before anything can fail, so a caller never finds an old handle value in
  // it after an error.
  if (printer != nullptr) *printer = nullptr;
  if (auto e = TakeInjectedFailure()) return Fail(*e);
  if (printer == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (PrinterGone()) return Fail(ERROR_INVALID_PRINTER_NAME);
  auto text = BoundedText(name, kMaxPrinterNameChars);
  if (name == nullptr || !text || ClassifyPrinterName(*text) == NameKind::kInvalid)
    return Fail(ERROR_INVALID_PRINTER_NAME);
  std::vector<uint8_t> devmode;
  std::u16string datatype;
  // Plain use is the default; a DesiredAccess of 0 in the defaults leaves it in place.
  DWORD access = PRINTER_ACCESS_USE;
  if (defaults != nullptr) {
    if (defaults->pDevMode != nullptr && !CopyCallerDevmode(defaults->pDevMode, &devmode))
      return Fail(ERROR_INVALID_PARAMETER);
    auto dt = BoundedText(defaults->pDatatype, kMaxNameChars);
    if (!dt) return Fail(ERROR_INVALID_PARAMETER);
    datatype = *dt;
    if (defaults->DesiredAccess != 0) access = defaults->DesiredAccess;
  }
  std::string spool = SpoolDir();
  if (spool.empty()) return Fail(ERROR_INVALID_PRINTER_NAME);
  // The lock file only when the printer's record must be read: a kept
  // record whose files still match is answered without it.
  SpoolReadLock lock(spool);
  std::string key;
  std::optional<PrinterRecord> rec;
  // When the lookup itself caused the lock to be taken, it is repeated, so that the final answer
  // comes from a read made under the lock. The lock's state is checked before the record, so a
  // lock failure is not reported as an unknown printer.
  do {
    rec = FindPrinter(spool, *text, &key);
  } while (lock.JustTaken());
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
  if (!rec) return Fail(ERROR_INVALID_PRINTER_NAME);
  HANDLE h = NewHandle(spool, key, rec->id, access);
  // The handle was created just above, so it is fetched back only to attach the caller's default
  // devmode and datatype.
  auto* ph = LookupHandleAs<PrinterHandle>(h);
  ph->devmode = std::move(devmode);
  ph->datatype = std::move(datatype);
  *printer = h;
  return TRUE;
}

// Finishes a job still open on the handle before closing it. The lock lives only inside the block,
// so it is released before the handle is destroyed.
BOOL ClosePrinter(HANDLE printer) {
  using namespace platform;
  using namespace platform::spool;
  auto* h = LookupHandleAs<PrinterHandle>(printer);
  if (h == nullptr) return Fail(ERROR_INVALID_HANDLE);
  if (h->job_id != 0) {
    SpoolLock lock(h->spool, true);
    FinishJob(h);
  }
  return CloseHandle(printer);
}

BOOL GetPrinterW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2 && level != 4) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  DWORD jobs = static_cast<DWORD>(JobsOfPrinter(h->spool, h->id).size());
  // A list of one lets this call share PackPrinters, and so the same layout and size reporting,
  // with EnumPrintersW.
  std::vector<PrinterView> one{PrinterView{std::move(loc->rec), jobs}};
  if (DWORD e = PackPrinters(one, level, buffer, cb, needed)) return Fail(e);
  return TRUE;
}

// Changes a printer's settings from a PRINTER_INFO_2W. Null name, driver and devmode pointers keep
// the stored values, while attributes, priorities, times and status are always taken from the
// structure, so a caller should start from what GetPrinterW returned.
BOOL SetPrinterW(HANDLE printer, DWORD level, LPBYTE info, DWORD command) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (level != 2 && level != 7) return Fail(ERROR_INVALID_LEVEL);
  if (command != 0 || info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!ThreadIdentity().admin) return Fail(ERROR_ACCESS_DENIED);
  // Level 7 reads nothing from info and stores nothing; it succeeds when the handle's printer can
  // still be found.
  if (level == 7) {
    SpoolLock lock(h->spool, false);
    if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
    return Locate(h) ? TRUE : Fail(ERROR_INVALID_HANDLE);
  }
  PRINTER_INFO_2W in{};
  std::memcpy(&in, info, sizeof in);

  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  // The untouched copy is needed to detect a rename, to keep the kind bits and to put printer.ini
  // back when a later step fails.
  const PrinterRecord old = loc->rec;
  PrinterRecord rec = old;
  NameKind kind = ClassifyPrinterName(old.name);

  if (in.pPrinterName != nullptr) {
    auto name = BoundedText(in.pPrinterName, kMaxPrinterNameChars);
    if (!name || ClassifyPrinterName(*name) != kind) return Fail(ERROR_INVALID_PRINTER_NAME);
    // A connection is named by its server; it cannot be renamed here.
    if (kind == NameKind::kConnection && !WStrIEqual(*name, old.name))
      return Fail(ERROR_INVALID_PRINTER_NAME);
    rec.name = *name;
  }
  if (!TakePrinterTexts(in, &rec)) return Fail(ERROR_INVALID_PARAMETER);
  if (in.pDriverName != nullptr) {
    auto driver = BoundedText(in.pDriverName, kMaxNameChars);
    if (!driver || driver->empty()) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    auto d = LoadDriver(h->spool, *driver);
    if (!d) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
    rec.driver = d->name;
  }
  bool new_devmode = in.pDevMode != nullptr;
  if (new_devmode && !CopyCallerDevmode(in.pDevMode, &rec.devmode))
    return Fail(ERROR_INVALID_PARAMETER);
  constexpr DWORD kKindBits = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_NETWORK;
  // The local and network bits come from the old record and the rest from the caller, so a printer
  // never changes kind here. A connection (0x10) given 0x48 ends with 0x08 | 0x10 = 0x18.
  rec.attributes = (in.Attributes & ~kKindBits) | (old.attributes & kKindBits);
  rec.priority = in.Priority == 0 ? 1 : in.Priority;
  rec.default_priority = in.DefaultPriority;
  rec.start_time = in.StartTime;
  rec.until_time = in.UntilTime;
  rec.status = in.Status;

  std::string new_key = FolderKey(rec.name);
  // The folder moves only when the key changes. Checking for a taken folder without this test
  // would make the printer collide with its own folder on every ordinary update.
  bool move = new_key != h->key;
  if (move && PathExists(PrinterDir(h->spool, new_key))) return Fail(ERROR_PRINTER_ALREADY_EXISTS);
  if (!WriteStateFile(loc->dir + "/printer.ini", SerializePrinter(rec)))
    return Fail(ERROR_WRITE_FAULT);
  // printer.ini is already written at this point, so the old one is restored when the devmode
  // cannot be saved.
  if (new_devmode && !SaveDevmodeFile(loc->dir + "/devmode.bin", rec.devmode)) {
    WriteStateFile(loc->dir + "/printer.ini", SerializePrinter(old));
    return Fail(ERROR_WRITE_FAULT);
  }
  // The comparison is exact, so a change of letter case alone also updates the stored printerName.
  if (kind == NameKind::kLocal && rec.name != old.name) {
    // The directory name follows the printer; a damaged data file is left
    // alone rather than rewritten.
    DataStore store;
    if (LoadData(loc->dir, &store) == ReadStatus::kOk) {
      PutValue(store, kDsSpoolerKey, u"printerName", REG_SZ, TextBytes(rec.name));
      SaveData(loc->dir, store);
    }
  }
  if (move) {
    // The rename comes last because loc->dir names the old folder, and the writes above depend on
    // it.
    if (rename(loc->dir.c_str(), PrinterDir(h->spool, new_key).c_str()) != 0) {
      WriteStateFile(loc->dir + "/printer.ini", SerializePrinter(old));
      return Fail(ERROR_WRITE_FAULT);
    }
    SyncStateDir(PrintersDir(h->spool));
    // The handle finds its printer through the key, so it has to follow the folder to its new
    // place.
    h->key = new_key;
  }
  return TRUE;
}

BOOL GetPrinterDriverW(HANDLE printer, LPCWSTR environment, DWORD level, LPBYTE buffer, DWORD cb,
                       LPDWORD needed) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (!IsOurEnvironment(environment)) return Fail(ERROR_INVALID_ENVIRONMENT);
  if (level < 1 || level > 3) return Fail(ERROR_INVALID_LEVEL);
  SpoolReadLock lock(h->spool);
  std::optional<Located> loc;
  std::optional<DriverRecord> driver;
  // Both lookups are repeated together when the lock was taken during the pass, so the printer and
  // its driver are read under the same lock. loc is tested before driver below, since driver keeps
  // its earlier value when a repeated pass no longer finds the printer.
  do {
    loc = Locate(h);
    if (loc) driver = LoadDriver(h->spool, loc->rec.driver);
  } while (lock.JustTaken());
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  if (!driver) return Fail(ERROR_UNKNOWN_PRINTER_DRIVER);
  if (DWORD e = PackDriver(*driver, level, buffer, cb, needed)) return Fail(e);
  return TRUE;
}

// Serves the stored devmode in two steps: mode 0 returns its size in bytes, and DM_OUT_BUFFER
// copies it and returns 1. Errors return -1 with the last error set, which the comma expressions
// do in one statement. No driver code is called, and input or prompt modes are refused.
LONG DocumentPropertiesW(HWND, HANDLE printer, LPWSTR, DEVMODEW* out, DEVMODEW*, DWORD mode) {
  using namespace platform;
  using namespace platform::spool;
  constexpr LONG kIdOk = 1;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e), -1;
  if ((mode & (DM_IN_BUFFER | DM_IN_PROMPT)) != 0) return Fail(ERROR_NOT_SUPPORTED), -1;
  if ((mode & ~DM_OUT_BUFFER) != 0 || (mode == DM_OUT_BUFFER && out == nullptr))
    return Fail(ERROR_INVALID_PARAMETER), -1;
  SpoolReadLock lock(h->spool);
  auto loc = Locate(h);
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD)), -1;
  if (!loc) return Fail(ERROR_INVALID_HANDLE), -1;
  const std::vector<uint8_t>& devmode = loc->rec.devmode;
  if (devmode.empty()) return Fail(ERROR_FILE_NOT_FOUND), -1;
  if (mode == 0) return static_cast<LONG>(devmode.size());
  // The length of out is not passed in, so the caller must provide at least the number of bytes
  // that mode 0 returned.
  std::memcpy(out, devmode.data(), devmode.size());
  return kIdOk;
}

namespace platform {

std::vector<DamagedPrinterRecord> DamagedPrinterRecords() {
  using namespace platform::spool;
  std::vector<DamagedPrinterRecord> out;
  const std::string spool = SpoolDir();
  if (spool.empty()) return out;
  SpoolLock lock(spool, false);
  if (!lock.ok()) return out;
  // This walks the folders themselves rather than the readable printers, and keeps those for which
  // DiagnosePrinter has something to report. A missing spool folder or a failed lock also gives an
  // empty list, so an empty result does not prove that the records are sound.
  for (const std::string& key : ListFolder(PrintersDir(spool))) {
    if (auto d = DiagnosePrinter(PrinterDir(spool, key)))
      out.push_back({std::move(d->file), d->line, std::move(d->reason), std::move(d->name)});
  }
  return out;
}

}  // namespace platform
