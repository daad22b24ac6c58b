// Printer and driver records and printer data kept in memory per process, as a
// spooler holds its printers: a folder's files are read again only when
// one of them changed (another process, another copy of this layer, or a
// hand edit), as their stamps tell (file_stamp.h); what was read moments
// after its file changed is not kept, and is read again next time.
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/files/file_stamp.h"
#include "platform/spool/spooler_records.h"

namespace platform::spool {
namespace {

// Folders kept at most; past it the cache starts again.
constexpr size_t kMaxKeptFolders = 256;

// Both stamps must match before the record is reused, so a change to either file reads the whole
// folder again. A null printer is an answer too: a folder found to hold no printer is remembered
// as such until a stamp changes.
struct KeptPrinter {
  FileStamp record, devmode;
  std::shared_ptr<const PrinterRecord> printer;  // null: no printer
};

// Kept by file path. "Laser" and "LASER" fold to the same file, but the name is compared exactly,
// so asking in the other case misses and replaces the entry.
struct KeptDriver {
  FileStamp file;
  std::u16string name;  // as asked
  std::optional<DriverRecord> driver;
};

// SharedData() keeps an entry only after a successful read, so a kept status is kOk and store is
// not null.
struct KeptData {
  FileStamp file;
  ReadStatus status = ReadStatus::kOk;
  std::shared_ptr<const DataStore> store;
};

// mu guards all three maps. It is held for lookups and updates but not while files are read, so
// two threads may read the same folder at once and the later one's entry stays.
struct Kept {
  std::mutex mu;
  std::unordered_map<std::string, KeptPrinter> printers;
  std::unordered_map<std::string, KeptData> data;
  std::unordered_map<std::string, KeptDriver> drivers;
};

Kept& TheKept() {
  static Kept* kept = new Kept();  // used until the process ends: never destroyed
  return *kept;
}

}  // namespace

// Tries three steps, cheapest first: an entry already checked in this scope, an entry whose stamps
// still match, then the files themselves. The caller shares ownership of an immutable record,
// which stays valid when the entry is replaced or dropped.
std::shared_ptr<const PrinterRecord> SharedPrinter(const std::string& dir) {
  const std::string scope_key = "printer:" + dir;
  Kept& kept = TheKept();
  if (CheckedInScope(scope_key)) {
    std::lock_guard<std::mutex> lock(kept.mu);
    // The entry may have been dropped since it was marked, for instance when the map was cleared;
    // the lookup then goes on to the stamps.
    if (auto it = kept.printers.find(dir); it != kept.printers.end()) return it->second.printer;
  }
  const uint64_t writes = StoreWrites();
  // The stamps are taken before the read. If a file changes while it is being read, the entry
  // carries the older stamp and the next comparison reads again; stamps taken afterwards could
  // pair old contents with a new stamp.
  const FileStamp record = StampInScope(dir + "/printer.ini");
  const FileStamp devmode = StampInScope(dir + "/devmode.bin");
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.printers.find(dir);
    if (it != kept.printers.end() && it->second.record == record && it->second.devmode == devmode) {
      MarkCheckedInScope(scope_key, writes);
      return it->second.printer;
    }
  }
  HoldSpoolForRead();
  std::shared_ptr<const PrinterRecord> printer;
  if (std::optional<PrinterRecord> read = ReadPrinterFolder(dir))
    printer = std::make_shared<const PrinterRecord>(std::move(*read));
  const int64_t now = StampNow();
  std::lock_guard<std::mutex> lock(kept.mu);
  // An unsettled stamp might not move on a further change, so the record goes to this caller only.
  // The older entry goes too, and the scope is not marked.
  if (!record.Settled(now) || !devmode.Settled(now)) {
    kept.printers.erase(dir);
    return printer;
  }
  // The whole map is emptied at the limit, even when dir is already in it. Records handed out
  // earlier live on through their shared pointers.
  if (kept.printers.size() >= kMaxKeptFolders) kept.printers.clear();
  kept.printers[dir] = KeptPrinter{record, devmode, printer};
  MarkCheckedInScope(scope_key, writes);
  return printer;
}

// Gives the caller a copy to change freely; the shared record must stay as it was read.
std::optional<PrinterRecord> LoadPrinter(const std::string& dir) {
  if (std::shared_ptr<const PrinterRecord> printer = SharedPrinter(dir)) return *printer;
  return std::nullopt;
}

std::optional<DriverRecord> LoadDriver(const std::string& spool, std::u16string_view name) {
  const std::string path = DriverFile(spool, name);
  const std::string scope_key = "driver:" + path;
  Kept& kept = TheKept();
  if (CheckedInScope(scope_key)) {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.drivers.find(path);
    if (it != kept.drivers.end() && it->second.name == name) return it->second.driver;
  }
  const uint64_t writes = StoreWrites();
  const FileStamp file = StampOf(path);
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.drivers.find(path);
    if (it != kept.drivers.end() && it->second.file == file && it->second.name == name) {
      MarkCheckedInScope(scope_key, writes);
      return it->second.driver;
    }
  }
  HoldSpoolForRead();
  std::optional<DriverRecord> driver = ReadDriverFile(spool, name);
  const int64_t now = StampNow();
  std::lock_guard<std::mutex> lock(kept.mu);
  if (!file.Settled(now)) {
    kept.drivers.erase(path);
    return driver;
  }
  if (kept.drivers.size() >= kMaxKeptFolders) kept.drivers.clear();
  kept.drivers[path] = KeptDriver{file, std::u16string(name), driver};
  MarkCheckedInScope(scope_key, writes);
  return driver;
}

// Returns a store even when the read failed, so callers must test *status before using what it
// holds.
std::shared_ptr<const DataStore> SharedData(const std::string& dir, ReadStatus* status) {
  const std::string path = dir + "/data.txt";
  const std::string scope_key = "data:" + path;
  Kept& kept = TheKept();
  if (CheckedInScope(scope_key)) {
    std::lock_guard<std::mutex> lock(kept.mu);
    if (auto it = kept.data.find(dir); it != kept.data.end()) {
      *status = it->second.status;
      return it->second.store;
    }
  }
  const uint64_t writes = StoreWrites();
  const FileStamp file = StampOf(path);
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.data.find(dir);
    if (it != kept.data.end() && it->second.file == file) {
      MarkCheckedInScope(scope_key, writes);
      *status = it->second.status;
      return it->second.store;
    }
  }
  auto store = std::make_shared<DataStore>();
  HoldSpoolForRead();
  *status = ReadDataFile(dir, store.get());
  std::shared_ptr<const DataStore> shared = std::move(store);
  const int64_t now = StampNow();
  std::lock_guard<std::mutex> lock(kept.mu);
  // A file that could not be read is read again next time.
  if (*status != ReadStatus::kOk || !file.Settled(now)) {
    // Also drops an entry from an earlier good read, so old values are not served once the file
    // has become unreadable.
    kept.data.erase(dir);
    return shared;
  }
  if (kept.data.size() >= kMaxKeptFolders) kept.data.clear();
  kept.data[dir] = KeptData{file, *status, shared};
  MarkCheckedInScope(scope_key, writes);
  return shared;
}

// Copies the store whatever the status. Callers edit the copy and save it, and the kept store
// stays untouched.
ReadStatus LoadData(const std::string& dir, DataStore* store) {
  ReadStatus status = ReadStatus::kOk;
  std::shared_ptr<const DataStore> shared = SharedData(dir, &status);
  *store = *shared;
  return status;
}

}  // namespace platform::spool

namespace platform::test {

void TrustFreshSpoolerFiles(bool on) {
  TrustFreshFiles(on);
  std::lock_guard<std::mutex> lock(spool::TheKept().mu);
  spool::TheKept().printers.clear();
  spool::TheKept().data.clear();
  spool::TheKept().drivers.clear();
}

}  // namespace platform::test
