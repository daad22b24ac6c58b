// Private to the spooler (spooler*.cc): the records it keeps on disk -
// printers and their names, printer data, drivers, forms and jobs - with
// their readers and writers, and the printer handle with the steps the
// calls on it share. The caller holds the spooler lock around every read
// and change.
#ifndef PLATFORM_SPOOL_SPOOLER_RECORDS_H_
#define PLATFORM_SPOOL_SPOOLER_RECORDS_H_

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"
#include "platform/spool/spooler_store.h"

namespace platform::spool {

// Printer names: "\\server\printer" for a connection, else a local printer.
struct ConnectionParts {
  std::u16string server;
  std::u16string printer;
};

std::optional<ConnectionParts> SplitConnectionName(std::u16string_view n);

enum class NameKind { kInvalid, kLocal, kConnection };

NameKind ClassifyPrinterName(std::u16string_view n);

// Printers: printers/<key>/printer.ini and devmode.bin.
struct PrinterRecord {
  uint64_t id = 0;
  std::u16string name, share, port, driver, comment, location, sep_file, print_processor, datatype,
      parameters;
  DWORD attributes = 0, priority = 1, default_priority = 0, start_time = 0, until_time = 0,
        status = 0;
  std::vector<uint8_t> devmode;  // empty: none
};

std::string SerializePrinter(const PrinterRecord& r);

// The printer of a folder; nullopt when its description is missing or has
// no valid id and name. Kept in memory per process (spooler_cache.cc) and
// read again only when printer.ini or devmode.bin changed, as a spooler
// holds its printers; ReadPrinterFolder reads the files every time.
std::optional<PrinterRecord> LoadPrinter(const std::string& dir);
// The same record as kept, not copied; null for nullopt.
std::shared_ptr<const PrinterRecord> SharedPrinter(const std::string& dir);
std::optional<PrinterRecord> ReadPrinterFolder(const std::string& dir);

// Why the record of a printer folder cannot be loaded: the file, the line
// at fault (0 for the file as a whole), the reason, and the name the record
// gives when it gives one. Nullopt when LoadPrinter takes it.
struct PrinterRecordDamage {
  std::string file;
  int line = 0;
  std::string reason;
  std::u16string name;
};
std::optional<PrinterRecordDamage> DiagnosePrinter(const std::string& dir);

// The printer installed under name, if any (its record must carry the name).
std::optional<PrinterRecord> FindPrinter(const std::string& spool, std::u16string_view name,
                                         std::string* key_out = nullptr);

struct KeyedPrinter {
  std::string key;
  PrinterRecord rec;
};

std::vector<KeyedPrinter> AllPrinters(const std::string& spool);

// Printer data: printers/<key>/data.txt, lines that do not parse kept as
// they are.
struct DataLine {
  bool parsed = false;
  std::string raw;  // the line as found, when it did not parse
  std::u16string key, name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> bytes;
};

struct DataStore {
  std::vector<DataLine> lines;
};

// A missing file is an empty store; a file that cannot be read is an error.
// Kept in memory per process as LoadPrinter keeps records (SharedData hands
// out the kept store itself, for reading); ReadDataFile reads the file.
ReadStatus LoadData(const std::string& dir, DataStore* store);
std::shared_ptr<const DataStore> SharedData(const std::string& dir, ReadStatus* status);
ReadStatus ReadDataFile(const std::string& dir, DataStore* store);
// Replaces the data file whole; *error (optional) receives the write's
// Windows error ("the disk is full") on failure.
bool SaveData(const std::string& dir, const DataStore& store, DWORD* error = nullptr);
DataLine* FindValue(DataStore& store, std::u16string_view key, std::u16string_view name);
const DataLine* FindValue(const DataStore& store, std::u16string_view key,
                          std::u16string_view name);
// Replaces the value, or appends it when new.
void PutValue(DataStore& store, std::u16string_view key, std::u16string_view name, DWORD type,
              std::vector<uint8_t> bytes);

// Drivers: drivers/<key>.ini.
struct DriverRecord {
  DWORD version = kDriverVersion;
  std::u16string name, environment, driver_path, data_file, config_file, help_file, monitor,
      default_datatype;
  std::vector<std::u16string> dependent;
};

std::string SerializeDriver(const DriverRecord& d);
// An installed driver's record, kept in memory as LoadPrinter keeps
// printers; ReadDriverFile reads its file every time.
std::optional<DriverRecord> LoadDriver(const std::string& spool, std::u16string_view name);
std::optional<DriverRecord> ReadDriverFile(const std::string& spool, std::u16string_view name);
// "<DriverDirectory>\3", normalised.
std::optional<std::u16string> DriverFolder();

// The full path of a driver file in the driver folder; any folder part
// given is dropped. nullopt for a name a file cannot have.
std::optional<std::u16string> DriverFilePath(const std::u16string& folder,
                                             std::u16string_view given);

bool IsOurEnvironment(LPCWSTR env);

// Forms: the built-in ones, then those of forms.txt.
struct Form {
  std::u16string name;
  DWORD flags = FORM_USER;
  LONG cx = 0, cy = 0;
  RECTL area{};
};

bool FormSizeValid(const Form& f);
// *user_file (optional) receives forms.txt as read.
std::vector<Form> AllForms(const std::string& spool, std::string* user_file = nullptr);

// Jobs: jobs/<id>.job, .devmode and .spl.
struct JobRecord {
  DWORD id = 0;
  uint64_t printer_id = 0;
  std::u16string document, user, machine, datatype;
  DWORD status = 0, pages = 0, priority = 1;
  int64_t submitted_ms = 0;
};

std::string SerializeJob(const JobRecord& j);
std::optional<JobRecord> LoadJob(const std::string& spool, DWORD id);

// Ids of the jobs on disk, ascending.
std::vector<DWORD> JobIds(const std::string& spool);
std::vector<JobRecord> JobsOfPrinter(const std::string& spool, uint64_t printer_id);
std::map<uint64_t, DWORD> JobCounts(const std::string& spool);
// Removes the job's record, devmode and spool file; the errno of the first
// one that is there and could not be removed, 0 when none is left.
int RemoveJobFiles(const std::string& spool, DWORD id);
// A job being written is removed if the process is interrupted (its files
// are of no use half written); a finished or removed job is kept off that
// list again. A job a process killed outright leaves with its spool file
// unlocked (see AbandonedJobs in spooler.h).
void RemoveJobFilesOnInterrupt(const std::string& spool, DWORD id);
void KeepJobFilesOnInterrupt(const std::string& spool, DWORD id);

// The next free job id (caller holds the lock exclusively); nullopt with
// the Windows error in *error when it cannot be taken.
std::optional<DWORD> TakeJobId(const std::string& spool, DWORD* error);
SYSTEMTIME ToSystemTime(int64_t unix_ms);

// Printer handles and the steps the calls on them share.
class PrinterHandle : public KernelObject {
 public:
  ~PrinterHandle() override;
  std::string spool;
  std::string key;  // folder key; follows renames
  uint64_t id = 0;  // the printer's id, stable across renames
  DWORD access = 0;
  std::vector<uint8_t> devmode;             // from the defaults; empty: the printer's
  std::u16string datatype;                  // from the defaults
  DWORD job_id = 0;                         // open document, 0 when none
  int spool_fd = -1;                        // the open document's spool file, appending
  // The locked spool files of the documents the handle ended and nobody
  // has taken or deleted yet, by job id: the lock tells a clean-up that
  // their writer is still there.
  std::map<DWORD, int> ended_jobs;
  uint64_t spool_unflushed = 0;             // bytes written to it since its flush began
  DWORD spool_write_error = ERROR_SUCCESS;  // the open document's first failed write
  bool in_page = false;
  DWORD pages = 0;
};

// Closes the handle's spool file, if open.
void CloseSpoolFile(PrinterHandle* h);
// Lets go of the lock the handle holds on an ended job's spool file.
void ReleaseEndedJob(PrinterHandle* h, DWORD id);

// Common entry of every call on a printer handle: injected failures, the
// printer-gone switch, then the handle itself.
DWORD EnterHandle(HANDLE h, PrinterHandle** out);

struct Located {
  std::string dir;
  PrinterRecord rec;
};

// The handle's printer, following a rename made through another handle;
// nullopt when it has been deleted. The caller holds the lock.
std::optional<Located> Locate(PrinterHandle* h);
// Locate's folder alone, for a caller that needs no copy of the record.
std::optional<std::string> LocateFolder(PrinterHandle* h);
HANDLE NewHandle(const std::string& spool, const std::string& key, uint64_t id, DWORD access);

// Writes a new printer's folder under a staging name and renames it into
// place, so a printer is installed whole or not at all.
bool InstallPrinterFolder(const std::string& spool, const std::string& key,
                          const PrinterRecord& rec, const DataStore& data);

// Removes a printer's folder and its jobs, whole or not at all (the caller
// holds the lock exclusively): the folder and the job files are renamed out
// of the way first, so the printer disappears at once even if removing its
// files fails. ERROR_SUCCESS, or the error of the rename that failed
// (ERROR_WRITE_PROTECT for a read-only file system), the printer and its
// jobs then as they were.
[[nodiscard]] DWORD RemovePrinter(const std::string& spool, const std::string& key, uint64_t id);

// Takes the texts of a PRINTER_INFO_2W into a record; null texts are left
// as they are. False when one is too long or cannot be stored.
bool TakePrinterTexts(const PRINTER_INFO_2W& in, PrinterRecord* rec);
// The printer data a new printer starts with.
DataStore InitialData(std::u16string_view server, std::u16string_view printer);

// Checks a key or value name handed in for a change.
bool ValidDataName(LPCWSTR s, std::u16string* out);

// Ends the handle's open document: the job record loses its spooling
// state and keeps its page count; the handle keeps its spool file locked
// until the job is taken or deleted, or the handle closed. The caller
// holds the lock.
DWORD FinishJob(PrinterHandle* h);

}  // namespace platform::spool

#endif  // PLATFORM_SPOOL_SPOOLER_RECORDS_H_
