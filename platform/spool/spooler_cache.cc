// Printer and driver records and printer data kept in memory per process, as a
// spooler holds its printers: a folder's files are read again only when
// one of them changed (another process, another copy of this layer, or a
// hand edit). A file is known by its identity, size and change times, and
// every writer here replaces a file by rename, so a changed file is a new
// inode or a new time. The stamp is taken before the read: a change that
// comes during the read is seen by the next call. File times are as coarse
// as the kernel's clock tick, so a file changed in place, to the same size,
// within a tick of an earlier change could keep its stamp: what was read
// less than kSettleNs after its file last changed is not trusted, and read
// again next time.
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/spool/spooler_records.h"

namespace platform::spool {
namespace {

// Folders kept at most; past it the cache starts again.
constexpr size_t kMaxKeptFolders = 256;
// Longer than any file-time tick.
constexpr int64_t kSettleNs = 50'000'000;

std::atomic<bool> g_trust_fresh{false};

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

struct FileStamp {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};

  // Changed long enough before `now` that a later change shows.
  bool Settled(int64_t now) const {
    return !exists || g_trust_fresh.load() || now - std::max(Ns(mtime), Ns(ctime)) > kSettleNs;
  }

  bool operator==(const FileStamp& o) const {
    return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
           mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
           ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

FileStamp StampOf(const std::string& path) {
  FileStamp f;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return f;
  f.exists = true;
  f.dev = st.st_dev;
  f.ino = st.st_ino;
  f.size = st.st_size;
  f.mtime = st.st_mtim;
  f.ctime = st.st_ctim;
  return f;
}

struct KeptPrinter {
  FileStamp record, devmode;
  std::optional<PrinterRecord> printer;
};

struct KeptDriver {
  FileStamp file;
  std::u16string name;  // as asked
  std::optional<DriverRecord> driver;
};

struct KeptData {
  FileStamp file;
  ReadStatus status = ReadStatus::kOk;
  std::shared_ptr<const DataStore> store;
};

struct Kept {
  std::mutex mu;
  std::unordered_map<std::string, KeptPrinter> printers;
  std::unordered_map<std::string, KeptData> data;
  std::unordered_map<std::string, KeptDriver> drivers;
};

int64_t Now() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return Ns(t);
}

Kept& TheKept() {
  static Kept* kept = new Kept();  // used until the process ends: never destroyed
  return *kept;
}

}  // namespace

std::optional<PrinterRecord> LoadPrinter(const std::string& dir) {
  const FileStamp record = StampOf(dir + "/printer.ini");
  const FileStamp devmode = StampOf(dir + "/devmode.bin");
  Kept& kept = TheKept();
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.printers.find(dir);
    if (it != kept.printers.end() && it->second.record == record && it->second.devmode == devmode)
      return it->second.printer;
  }
  std::optional<PrinterRecord> printer = ReadPrinterFolder(dir);
  const int64_t now = Now();
  std::lock_guard<std::mutex> lock(kept.mu);
  if (!record.Settled(now) || !devmode.Settled(now)) {
    kept.printers.erase(dir);
    return printer;
  }
  if (kept.printers.size() >= kMaxKeptFolders) kept.printers.clear();
  kept.printers[dir] = KeptPrinter{record, devmode, printer};
  return printer;
}

std::optional<DriverRecord> LoadDriver(const std::string& spool, std::u16string_view name) {
  const std::string path = DriverFile(spool, name);
  const FileStamp file = StampOf(path);
  Kept& kept = TheKept();
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.drivers.find(path);
    if (it != kept.drivers.end() && it->second.file == file && it->second.name == name)
      return it->second.driver;
  }
  std::optional<DriverRecord> driver = ReadDriverFile(spool, name);
  const int64_t now = Now();
  std::lock_guard<std::mutex> lock(kept.mu);
  if (!file.Settled(now)) {
    kept.drivers.erase(path);
    return driver;
  }
  if (kept.drivers.size() >= kMaxKeptFolders) kept.drivers.clear();
  kept.drivers[path] = KeptDriver{file, std::u16string(name), driver};
  return driver;
}

std::shared_ptr<const DataStore> SharedData(const std::string& dir, ReadStatus* status) {
  const std::string path = dir + "/data.txt";
  const FileStamp file = StampOf(path);
  Kept& kept = TheKept();
  {
    std::lock_guard<std::mutex> lock(kept.mu);
    auto it = kept.data.find(dir);
    if (it != kept.data.end() && it->second.file == file) {
      *status = it->second.status;
      return it->second.store;
    }
  }
  auto store = std::make_shared<DataStore>();
  *status = ReadDataFile(dir, store.get());
  std::shared_ptr<const DataStore> shared = std::move(store);
  const int64_t now = Now();
  std::lock_guard<std::mutex> lock(kept.mu);
  // A file that could not be read is read again next time.
  if (*status != ReadStatus::kOk || !file.Settled(now)) {
    kept.data.erase(dir);
    return shared;
  }
  if (kept.data.size() >= kMaxKeptFolders) kept.data.clear();
  kept.data[dir] = KeptData{file, *status, shared};
  return shared;
}

ReadStatus LoadData(const std::string& dir, DataStore* store) {
  ReadStatus status = ReadStatus::kOk;
  std::shared_ptr<const DataStore> shared = SharedData(dir, &status);
  *store = *shared;
  return status;
}

}  // namespace platform::spool

namespace platform::test {

void TrustFreshSpoolerFiles(bool on) {
  spool::g_trust_fresh = on;
  std::lock_guard<std::mutex> lock(spool::TheKept().mu);
  spool::TheKept().printers.clear();
  spool::TheKept().data.clear();
  spool::TheKept().drivers.clear();
}

}  // namespace platform::test
