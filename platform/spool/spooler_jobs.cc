// The forms and jobs calls of the spooler.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/base/handle.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_host.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"
#include "platform/spool/spooler.h"
#include "platform/spool/spooler_pack.h"
#include "platform/spool/spooler_records.h"
#include "platform/spool/spooler_store.h"

namespace {

// How much of a document's spool file is written before the disk is asked
// to start on it.
constexpr uint64_t kSpoolFlushBytes = uint64_t{16} << 20;

}  // namespace

// --- Forms -------------------------------------------------------------------

BOOL EnumFormsW(HANDLE printer, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed,
                LPDWORD returned) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr || returned == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *returned = 0;
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
  if (!Locate(h)) return Fail(ERROR_INVALID_HANDLE);
  std::vector<Form> forms = AllForms(h->spool);
  if (DWORD e = PackAll<FORM_INFO_1W>(forms, FillForm1, buffer, cb, needed)) return Fail(e);
  *returned = static_cast<DWORD>(forms.size());
  return TRUE;
}

BOOL GetFormW(HANDLE printer, LPCWSTR form, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr || form == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  auto name = BoundedText(form, kMaxFormNameChars);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
  if (!Locate(h)) return Fail(ERROR_INVALID_HANDLE);
  if (!name) return Fail(ERROR_INVALID_FORM_NAME);
  for (const Form& f : AllForms(h->spool)) {
    if (!WStrIEqual(f.name, *name)) continue;
    std::vector<Form> one{f};
    if (DWORD e = PackAll<FORM_INFO_1W>(one, FillForm1, buffer, cb, needed)) return Fail(e);
    return TRUE;
  }
  return Fail(ERROR_INVALID_FORM_NAME);
}

BOOL AddFormW(HANDLE printer, DWORD level, LPBYTE info) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  FORM_INFO_1W in{};
  std::memcpy(&in, info, sizeof in);
  auto name = BoundedText(in.pName, kMaxFormNameChars);
  if (in.pName == nullptr || !name || name->empty()) return Fail(ERROR_INVALID_FORM_NAME);
  for (char16_t c : *name)
    if (c < 0x20) return Fail(ERROR_INVALID_FORM_NAME);
  Form f;
  f.name = *name;
  f.cx = in.Size.cx;
  f.cy = in.Size.cy;
  f.area = in.ImageableArea;
  if (!FormSizeValid(f)) return Fail(ERROR_INVALID_FORM_SIZE);

  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  if (!Locate(h)) return Fail(ERROR_INVALID_HANDLE);
  std::string file;
  for (const Form& existing : AllForms(h->spool, &file))
    if (WStrIEqual(existing.name, f.name)) return Fail(ERROR_FILE_EXISTS);
  if (!file.empty() && file.back() != '\n') file += '\n';
  if (file.empty()) file = "# name\tcx\tcy\tleft\ttop\tright\tbottom\n";
  file += Escape(f.name);
  for (LONG v : {f.cx, f.cy, f.area.left, f.area.top, f.area.right, f.area.bottom})
    file += "\t" + std::to_string(v);
  file += '\n';
  DWORD error = ERROR_WRITE_FAULT;
  if (!WriteStateFile(h->spool + "/forms.txt", file, &error)) return Fail(error);
  return TRUE;
}

// --- Jobs ----------------------------------------------------------------------

DWORD StartDocPrinterW(HANDLE printer, DWORD level, LPBYTE doc_info) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (level != 1) return Fail(ERROR_INVALID_LEVEL);
  if (doc_info == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (h->job_id != 0) return Fail(ERROR_INVALID_PRINTER_STATE);
  DOC_INFO_1W in{};
  std::memcpy(&in, doc_info, sizeof in);
  auto document = BoundedText(in.pDocName, kMaxTextChars);
  auto datatype = BoundedText(in.pDatatype, kMaxNameChars);
  if (!document || !datatype) return Fail(ERROR_INVALID_PARAMETER);

  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  JobRecord job;
  job.printer_id = h->id;
  job.document = *document;
  job.user = ThreadIdentity().user;
  job.machine = u"\\\\" + MachineFact("ComputerName");
  job.datatype = !datatype->empty()           ? *datatype
                 : !h->datatype.empty()       ? h->datatype
                 : !loc->rec.datatype.empty() ? loc->rec.datatype
                                              : u"RAW";
  job.status = JOB_STATUS_SPOOLING;
  job.priority = loc->rec.default_priority == 0 ? 1 : loc->rec.default_priority;
  job.submitted_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Each failure keeps its own reason ("the disk is full"), so the user
  // learns what to mend.
  DWORD error = ERROR_WRITE_FAULT;
  auto id = TakeJobId(h->spool, &error);
  if (!id) return Fail(error);
  job.id = *id;
  const std::vector<uint8_t>& dm = h->devmode.empty() ? loc->rec.devmode : h->devmode;
  // The spool file stays open for the document's writes.
  int fd = open(JobFile(h->spool, job.id, ".spl").c_str(),
                O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) error = ErrorFromErrno(errno, ERROR_WRITE_FAULT);
  const bool ok =
      fd >= 0 &&
      (dm.empty() || SaveDevmodeFile(JobFile(h->spool, job.id, ".devmode"), dm, &error)) &&
      WriteStateFile(JobFile(h->spool, job.id, ".job"), SerializeJob(job), &error);
  if (!ok) {
    if (fd >= 0) close(fd);
    RemoveJobFiles(h->spool, job.id);
    return Fail(error);
  }
  // Locked while it is written: a job left spooling with no lock on its
  // file lost its writer.
  (void)flock(fd, LOCK_EX | LOCK_NB);
  RemoveJobFilesOnInterrupt(h->spool, job.id);
  h->spool_fd = fd;
  h->spool_write_error = ERROR_SUCCESS;
  h->job_id = job.id;
  h->in_page = false;
  h->pages = 0;
  return job.id;
}

BOOL StartPagePrinter(HANDLE printer) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  h->in_page = true;
  return TRUE;
}

BOOL EndPagePrinter(HANDLE printer) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  if (!h->in_page) return TRUE;
  h->in_page = false;
  ++h->pages;
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  auto job = LoadJob(h->spool, h->job_id);
  if (!job) return Fail(ERROR_INVALID_HANDLE);
  job->pages = h->pages;
  DWORD error = ERROR_WRITE_FAULT;
  if (!WriteStateFile(JobFile(h->spool, job->id, ".job"), SerializeJob(*job), &error))
    return Fail(error);
  return TRUE;
}

BOOL WritePrinter(HANDLE printer, LPVOID data, DWORD size, LPDWORD written) {
  using namespace platform;
  using namespace platform::spool;
  if (written != nullptr) *written = 0;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (written == nullptr || (data == nullptr && size != 0)) return Fail(ERROR_INVALID_PARAMETER);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  // Appended, not replaced: the spool file is a stream, kept open for the
  // document. A job removed with its printer (through any handle or
  // process) is not written on: its file has no name left, and it is not
  // opened again with O_CREAT.
  struct stat st;
  if (h->spool_fd >= 0 && (fstat(h->spool_fd, &st) != 0 || st.st_nlink == 0)) CloseSpoolFile(h);
  if (h->spool_fd < 0) {
    h->spool_fd =
        open(JobFile(h->spool, h->job_id, ".spl").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (h->spool_fd < 0)
      return Fail(errno == ENOENT ? ERROR_INVALID_HANDLE
                                  : ErrorFromErrno(errno, ERROR_WRITE_FAULT));
  }
  size_t done = 0;
  if (!platform::WriteAll(h->spool_fd, static_cast<const char*>(data), size, &done)) {
    // The first failure is the document's: the end of it tells it again.
    if (h->spool_write_error == ERROR_SUCCESS) h->spool_write_error = GetLastError();
    return FALSE;
  }
  // The document's end syncs the file; the disk starts on a big job's bytes
  // while it is still being written, so that the sync does not wait for
  // all of them at once.
  h->spool_unflushed += size;
  if (h->spool_unflushed >= kSpoolFlushBytes) {
    sync_file_range(h->spool_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    h->spool_unflushed = 0;
  }
  *written = size;
  return TRUE;
}

BOOL EndDocPrinter(HANDLE printer) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (h->job_id == 0) return Fail(ERROR_SPL_NO_STARTDOC);
  SpoolLock lock(h->spool, true);
  if (!lock.ok()) return Fail(lock.Why(ERROR_WRITE_FAULT));
  const DWORD lost = h->spool_write_error;
  h->spool_write_error = ERROR_SUCCESS;
  if (DWORD e = FinishJob(h)) return Fail(e);
  // A writer that went on past a failed write (or never heard of it) learns
  // here that the job lacks bytes, and why.
  if (lost != ERROR_SUCCESS) return Fail(lost);
  return TRUE;
}

BOOL GetJobW(HANDLE printer, DWORD job_id, DWORD level, LPBYTE buffer, DWORD cb, LPDWORD needed) {
  using namespace platform;
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (needed == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  if (level != 1 && level != 2) return Fail(ERROR_INVALID_LEVEL);
  SpoolLock lock(h->spool, false);
  if (!lock.ok()) return Fail(lock.Why(ERROR_CANTREAD));
  auto loc = Locate(h);
  if (!loc) return Fail(ERROR_INVALID_HANDLE);
  std::vector<JobRecord> jobs = JobsOfPrinter(h->spool, h->id);
  auto it =
      std::find_if(jobs.begin(), jobs.end(), [&](const JobRecord& j) { return j.id == job_id; });
  if (it == jobs.end()) return Fail(ERROR_INVALID_PARAMETER);
  JobView v;
  v.job = *it;
  v.position = static_cast<DWORD>(it - jobs.begin() + 1);
  v.printer_name = loc->rec.name;
  v.driver = loc->rec.driver;
  v.print_processor = loc->rec.print_processor;
  v.devmode = LoadDevmodeFile(JobFile(h->spool, job_id, ".devmode"));
  struct stat st;
  if (stat(JobFile(h->spool, job_id, ".spl").c_str(), &st) == 0)
    v.size = static_cast<DWORD>(std::min<uint64_t>(static_cast<uint64_t>(st.st_size), UINT32_MAX));
  std::vector<JobView> one{std::move(v)};
  DWORD e = level == 1 ? PackAll<JOB_INFO_1W>(one, FillJob1, buffer, cb, needed)
                       : PackAll<JOB_INFO_2W>(one, FillJob2, buffer, cb, needed);
  if (e) return Fail(e);
  return TRUE;
}

namespace platform {
namespace {

// Checks that job_id is a job of the handle's printer, under the lock the
// caller holds; an error code, 0 when it is.
DWORD CheckJobOfPrinter(spool::PrinterHandle* h, const spool::SpoolLock& lock, DWORD job_id) {
  using namespace platform::spool;
  if (!lock.ok()) return lock.Why(ERROR_CANTREAD);
  if (!Locate(h)) return ERROR_INVALID_HANDLE;
  std::vector<JobRecord> jobs = JobsOfPrinter(h->spool, h->id);
  if (std::none_of(jobs.begin(), jobs.end(), [&](const JobRecord& j) { return j.id == job_id; }))
    return ERROR_INVALID_PARAMETER;
  return 0;
}

// Runs `read` on the spool file of a job of the printer (-1 when the job
// has written nothing yet), under the spooler's lock, so no change of the
// spooler comes between. False with the last error set when the handle, the
// job or the file fails, or when `read` does.
template <typename Read>
bool ReadSpoolFile(HANDLE printer, DWORD job_id, bool has_output, Read read) {
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (!has_output) return Fail(ERROR_INVALID_PARAMETER);
  SpoolLock lock(h->spool, false);
  if (DWORD e = CheckJobOfPrinter(h, lock, job_id)) return Fail(e);
  int fd = open(JobFile(h->spool, job_id, ".spl").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) return Fail(ERROR_CANTREAD);
  const bool ok = read(fd);
  const DWORD error = GetLastError();
  if (fd >= 0) close(fd);
  if (!ok) return Fail(error);
  return true;
}

}  // namespace

bool CopyJobSpoolFile(HANDLE printer, DWORD job_id, const std::string& host_path, uint64_t* size) {
  return ReadSpoolFile(printer, job_id, size != nullptr, [&](int fd) {
    *size = 0;
    if (fd < 0) return WriteFileAtomic(host_path, "");  // no write yet
    return CopyFileAtomic(fd, host_path, size);
  });
}

bool TakeJobSpoolFile(HANDLE printer, DWORD job_id, const std::string& host_path, uint64_t* size) {
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  if (size == nullptr) return Fail(ERROR_INVALID_PARAMETER);
  *size = 0;
  SpoolLock lock(h->spool, true);
  if (DWORD e = CheckJobOfPrinter(h, lock, job_id)) return Fail(e);
  if (h->job_id == job_id) return Fail(ERROR_INVALID_PRINTER_STATE);  // still being written
  struct stat target;
  const bool replaces = lstat(host_path.c_str(), &target) == 0;
  if (replaces && !S_ISREG(target.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  const std::string spool_file = JobFile(h->spool, job_id, ".spl");
  struct stat st;
  bool ok = true;
  if (stat(spool_file.c_str(), &st) != 0) {
    ok = errno == ENOENT ? WriteFileAtomic(host_path, "")  // no write yet
                         : Fail(ERROR_CANTREAD);
  } else if (chmod(spool_file.c_str(), replaces ? target.st_mode & 07777 : 0644) == 0 &&
             rename(spool_file.c_str(), host_path.c_str()) == 0) {
    // The spool file was synced when its document ended: only the rename
    // is made durable.
    SyncStateDir(HostDirName(host_path));
    *size = static_cast<uint64_t>(st.st_size);
    // Renamed over a held temporary (an output to standard output), the
    // file keeps its lock: the temporaries' clean-up must not take it.
    if (const auto held = h->ended_jobs.find(job_id);
        held != h->ended_jobs.end() && PassHeldLock(host_path, held->second))
      h->ended_jobs.erase(held);
  } else {
    // Another file system (or a rename refused): copied whole instead.
    const int fd = open(spool_file.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd >= 0 ? CopyFileAtomic(fd, host_path, size) : Fail(ERROR_CANTREAD);
    if (fd >= 0) close(fd);
  }
  if (!ok) return false;
  RemoveJobFiles(h->spool, job_id);
  ReleaseEndedJob(h, job_id);
  return true;
}

std::string JobsFolder(HANDLE printer) {
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  return EnterHandle(printer, &h) == 0 ? JobsDir(h->spool) : "";
}

bool DeleteJob(HANDLE printer, DWORD job_id) {
  using namespace platform::spool;
  PrinterHandle* h = nullptr;
  if (DWORD e = EnterHandle(printer, &h)) return Fail(e);
  SpoolLock lock(h->spool, true);
  if (DWORD e = CheckJobOfPrinter(h, lock, job_id)) return Fail(e);
  if (h->job_id == job_id) return Fail(ERROR_INVALID_PRINTER_STATE);
  RemoveJobFiles(h->spool, job_id);
  ReleaseEndedJob(h, job_id);
  return true;
}

namespace {

// The lock a list of leftovers is made under: exclusive, so that no job
// starts, ends or is taken and no printer is removed meanwhile, and a
// live process's files are never seen half made or half removed. A
// spooler folder that cannot be written changes under nobody: it is
// listed under the readers' lock, and a removal fails with the reason.
// *spool receives the spooler's folder. Null when the machine has no
// spooler (*error 0) or neither lock can be had (*error set); *error (when
// given) is 0 otherwise.
std::unique_ptr<spool::SpoolLock> LeftoversLock(std::string* spool, DWORD* error) {
  if (error != nullptr) *error = 0;
  *spool = spool::SpoolDir();
  if (spool->empty()) return nullptr;
  auto lock = std::make_unique<spool::SpoolLock>(*spool, true);
  if (!lock->ok() && lock->Why(0) == ERROR_WRITE_PROTECT) {
    lock.reset();
    lock = std::make_unique<spool::SpoolLock>(*spool, false);
  }
  if (lock->ok()) return lock;
  if (error != nullptr) *error = lock->Why(ERROR_CANTREAD);
  return nullptr;
}

// The bytes of the regular files under dir (links not followed).
uint64_t TreeBytes(const std::string& dir) {
  uint64_t bytes = 0;
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(dir, ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat st;
    if (lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
      bytes += static_cast<uint64_t>(st.st_size);
  }
  return bytes;
}

}  // namespace

std::vector<LeftRemoval> LeftRemovals(bool remove, DWORD* error) {
  using namespace platform::spool;
  std::vector<LeftRemoval> out;
  std::string spool;
  const std::unique_ptr<SpoolLock> lock = LeftoversLock(&spool, error);
  if (!lock) return out;
  // Hidden names too, which ListFolder leaves out.
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(PrintersDir(spool), ec), end; !ec && it != end;
       it.increment(ec))
    names.push_back(it->path().filename().string());
  // A printers folder that cannot be read is told, not taken for an empty one.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    if (error != nullptr) *error = ErrorFromErrno(ec.value());
    return out;
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    if (name.rfind(".del-", 0) != 0) continue;
    const std::string folder = PrintersDir(spool) + "/" + name;
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    LeftRemoval left{folder, TreeBytes(folder)};
    if (remove) {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
      left.remove_error = ec ? ec.value() : 0;
    }
    out.push_back(std::move(left));
  }
  return out;
}

std::vector<AbandonedJob> AbandonedJobs(bool remove, DWORD* error) {
  using namespace platform::spool;
  std::vector<AbandonedJob> out;
  std::string spool;
  const std::unique_ptr<SpoolLock> lock = LeftoversLock(&spool, error);
  if (!lock) return out;
  // Every id with a file of its own: a record, a devmode or a spool file
  // (a kill in the middle of a removal leaves some of them).
  std::set<DWORD> ids;
  for (const std::string& name : ListFolder(JobsDir(spool))) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) continue;
    const std::string ext = name.substr(dot);
    if (ext != ".job" && ext != ".devmode" && ext != ".spl") continue;
    if (auto id = ParseUnsigned(std::string_view(name).substr(0, dot), UINT32_MAX); id && *id != 0)
      ids.insert(static_cast<DWORD>(*id));
  }
  for (DWORD id : ids) {
    // Its writer holds the spool file locked from the job's start until its
    // bytes are taken or deleted (or its printer handle closed); a job of
    // a writer that is gone, spooling or ended, is nobody's.
    const std::string spool_file = JobFile(spool, id, ".spl");
    const int fd = open(spool_file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0) {
      const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
      if (fstat(fd, &st) != 0) st.st_size = 0;
      close(fd);
      if (held) continue;
    }
    std::string named = spool_file;
    if (fd < 0) {
      named = JobFile(spool, id, ".job");
      if (!PathExists(named)) named = JobFile(spool, id, ".devmode");
    }
    AbandonedJob job{id, named, fd >= 0 ? static_cast<uint64_t>(st.st_size) : 0};
    if (remove) job.remove_error = RemoveJobFiles(spool, id);
    out.push_back(std::move(job));
  }
  return out;
}

bool ReadJobSpoolFile(HANDLE printer, DWORD job_id, std::vector<uint8_t>* bytes) {
  return ReadSpoolFile(printer, job_id, bytes != nullptr, [&](int fd) {
    bytes->clear();
    if (fd < 0) return true;  // no write yet
    // Sized by the file first, so that a job of hundreds of megabytes is not
    // moved again each time the result grows.
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0) bytes->reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        SetLastError(ERROR_CANTREAD);
        return false;
      }
      if (n == 0) return true;
      bytes->insert(bytes->end(), buffer, buffer + n);
    }
  });
}

}  // namespace platform
