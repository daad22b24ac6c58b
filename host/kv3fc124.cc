// The spool-side output library "KV3FC124.DLL" that ships in the driver
// directory. The graphics module hands it the job stream in pieces of at
// most 4096 bytes; it gathers them into parts of kPartBytes and passes them
// on to the spooler's job with WritePrinter on the printer handle its start
// was given, a part a call (and the rest at the end of the document).
//
// The parts are written by a writer thread of the document, so that the
// graphics module goes on with the page while the spooler writes: at most
// kMaxQueued parts wait for it. The thread runs only while parts wait, and
// DrvSplEndDoc and DrvSplClose wait for it. A failed WritePrinter fails the
// next DrvSplWritePrinter (and every one after it) and DrvSplEndDoc.
//
// Answers and the call log: host/output_log.h. Log lines: "DrvSplStartDocEx
// JOB" (or "DrvSplStartDoc JOB"), "DrvSplStartPage AT", "DrvSplWritePrinter
// COUNT AT", "DrvSplEndPage AT", "DrvSplEndDoc AT", "DrvSplClose", where AT
// is the number of stream bytes the document had taken before the call.
// The machine's answers and log are read once, when the document starts:
// a job of hundreds of megabytes comes in tens of thousands of pieces.
//
// Built with TAVO_KV3FC124_NO_WRITE it lacks DrvSplWritePrinter; with
// TAVO_KV3FC124_NO_STARTDOCEX it lacks DrvSplStartDocEx.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "host/output_log.h"
#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

namespace {

constexpr size_t kPartBytes = 512 * 1024;
constexpr size_t kMaxQueued = 4;
// The graphics module's largest piece: a part is handed on once it
// reaches kPartBytes, so it never holds more than the two together.
constexpr size_t kLargestPiece = 4096;

// One document: the printer it writes to, the machine's answers for it and
// what it has gathered. The fields under `mu` are shared with the writer
// thread; the rest belong to the caller's thread.
struct Output {
  HANDLE printer = nullptr;
  DWORD job_id = 0;
  std::string log;       // host path of the call log; empty: no log
  int64_t fails_at = 0;  // SplWriteFailsAt
  int64_t short_at = 0;  // SplWriteShortAt
  uint64_t taken = 0;    // stream bytes accepted
  int64_t writes = 0;    // DrvSplWritePrinter calls
  std::vector<uint8_t> gathered;

  std::mutex mu;
  std::condition_variable changed;
  std::deque<std::vector<uint8_t>> queued;  // parts for the writer, oldest first
  std::vector<std::vector<uint8_t>> spare;  // written parts, kept for gathering
  bool writing = false;                     // the writer thread runs
  std::thread writer;
  // A WritePrinter of the spooler failed: set under mu, read without it by
  // every DrvSplWritePrinter.
  std::atomic<bool> failed{false};
};

Output* Of(HANDLE output) { return static_cast<Output*>(output); }

// Hands a part to the spooler's job.
bool WritePart(HANDLE printer, const std::vector<uint8_t>& part) {
  size_t done = 0;
  while (done < part.size()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(part.size() - done);
    if (!WritePrinter(printer, const_cast<uint8_t*>(part.data()) + done, piece, &written) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

// The writer thread: the queued parts in order, until none is left. After
// a failure the rest are dropped.
void WriteQueued(Output* out) {
  std::unique_lock<std::mutex> lock(out->mu);
  while (!out->queued.empty()) {
    std::vector<uint8_t> part = std::move(out->queued.front());
    out->queued.pop_front();
    const bool drop = out->failed;
    lock.unlock();
    const bool ok = drop || WritePart(out->printer, part);
    part.clear();
    lock.lock();
    if (!ok) out->failed = true;
    try {
      out->spare.push_back(std::move(part));
    } catch (const std::bad_alloc&) {
      // The part goes; gathering takes a new one.
    }
    out->changed.notify_all();
  }
  out->writing = false;
  out->changed.notify_all();
}

// Waits for the writer thread to end; false when a write failed.
bool Drain(Output* out) {
  {
    std::unique_lock<std::mutex> lock(out->mu);
    out->changed.wait(lock, [out] { return !out->writing; });
  }
  if (out->writer.joinable()) out->writer.join();
  return !out->failed.load();
}

// Writes what is queued, then what is gathered; false when a write failed.
bool Pass(Output* out) {
  if (!Drain(out)) {
    out->gathered.clear();
    return false;
  }
  const bool ok = WritePart(out->printer, out->gathered);
  out->gathered.clear();
  if (!ok) out->failed = true;
  return ok;
}

// Queues the gathered part for the writer thread, started when it is not
// running; gathering goes on in a spare part. Without memory or a thread
// to be had, the caller writes. False when a write failed.
[[maybe_unused]] bool HandOff(Output* out) {
  std::unique_lock<std::mutex> lock(out->mu);
  out->changed.wait(lock, [out] { return out->queued.size() < kMaxQueued; });
  if (out->failed) {
    out->gathered.clear();
    return false;
  }
  try {
    out->queued.push_back(std::move(out->gathered));
  } catch (const std::bad_alloc&) {
    lock.unlock();
    return Pass(out);
  }
  out->gathered.clear();
  if (!out->spare.empty()) {
    out->gathered = std::move(out->spare.back());
    out->spare.pop_back();
  } else {
    try {
      out->gathered.reserve(kPartBytes + kLargestPiece);
    } catch (const std::bad_alloc&) {
      // Gathering grows as it can.
    }
  }
  if (out->writing) return true;
  out->writing = true;
  // The last thread has left its loop: joining it does not wait long.
  if (out->writer.joinable()) {
    lock.unlock();
    out->writer.join();
    lock.lock();
  }
  try {
    out->writer = std::thread(WriteQueued, out);
    return true;
  } catch (const std::exception&) {
    // No thread to be had.
  }
  lock.unlock();
  WriteQueued(out);
  return !out->failed.load();
}

// The documents open in this process. A library unloaded or a process
// ending with one still open waits for its writer thread first.
struct OpenOutputs {
  std::mutex mu;
  std::set<Output*> outputs;
  ~OpenOutputs() {
    for (Output* out : outputs) Drain(out);
  }
};

OpenOutputs& Open() {
  static OpenOutputs open;
  return open;
}

HANDLE Start(const char* name, HANDLE printer, DWORD job_id) {
  std::string log = host_output::LogPath();
  host_output::Append(log, std::string(name) + " " + std::to_string(job_id));
  if (host_output::Fact("SplStartDocFails") == 1) return nullptr;
  Output* out = new (std::nothrow) Output;
  if (out == nullptr) return nullptr;
  try {
    out->gathered.reserve(kPartBytes + kLargestPiece);
    out->spare.reserve(kMaxQueued + 2);  // every part but the one gathering
  } catch (const std::bad_alloc&) {
    // Gathering grows as it can.
  }
  out->printer = printer;
  out->job_id = job_id;
  out->log = std::move(log);
  out->fails_at = host_output::Fact("SplWriteFailsAt");
  out->short_at = host_output::Fact("SplWriteShortAt");
  OpenOutputs& open = Open();
  std::lock_guard<std::mutex> lock(open.mu);
  try {
    open.outputs.insert(out);
  } catch (const std::bad_alloc&) {
    delete out;
    return nullptr;
  }
  return out;
}

// A call without a document still logs, to the log the machine names.
void LogAt(const char* name, HANDLE output) {
  const Output* out = Of(output);
  const std::string line =
      std::string(name) + " " + std::to_string(out != nullptr ? out->taken : 0);
  if (out != nullptr) {
    host_output::Append(out->log, line);
  } else {
    host_output::Log(line);
  }
}

}  // namespace

#ifndef TAVO_KV3FC124_NO_STARTDOCEX
TAVO_EXPORT HANDLE DrvSplStartDocEx(HANDLE printer, DWORD job_id) {
  return Start("DrvSplStartDocEx", printer, job_id);
}
#endif

TAVO_EXPORT HANDLE DrvSplStartDoc(HANDLE printer, DWORD job_id) {
  return Start("DrvSplStartDoc", printer, job_id);
}

TAVO_EXPORT BOOL DrvSplStartPage(HANDLE output) {
  LogAt("DrvSplStartPage", output);
  return output != nullptr;
}

#ifndef TAVO_KV3FC124_NO_WRITE
TAVO_EXPORT BOOL DrvSplWritePrinter(HANDLE output, LPVOID bytes, DWORD count, LPDWORD written) {
  Output* out = Of(output);
  if (out == nullptr || written == nullptr || (bytes == nullptr && count > 0)) return FALSE;
  if (!out->log.empty())
    host_output::Append(
        out->log, "DrvSplWritePrinter " + std::to_string(count) + " " + std::to_string(out->taken));
  *written = 0;
  const int64_t call = ++out->writes;
  if (call == out->fails_at || out->failed.load()) return FALSE;
  const DWORD take = call == out->short_at && count > 0 ? count - 1 : count;
  const auto* p = static_cast<const uint8_t*>(bytes);
  try {
    out->gathered.insert(out->gathered.end(), p, p + take);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  out->taken += take;
  if (out->gathered.size() >= kPartBytes && !HandOff(out)) return FALSE;
  *written = take;
  return TRUE;
}
#endif

TAVO_EXPORT BOOL DrvSplEndPage(HANDLE output) {
  LogAt("DrvSplEndPage", output);
  return output != nullptr;
}

TAVO_EXPORT BOOL DrvSplEndDoc(HANDLE output) {
  LogAt("DrvSplEndDoc", output);
  Output* out = Of(output);
  return out != nullptr && Pass(out);
}

TAVO_EXPORT BOOL DrvSplClose(HANDLE output) {
  Output* out = Of(output);
  if (out == nullptr) {
    host_output::Log("DrvSplClose");
    return FALSE;
  }
  host_output::Append(out->log, "DrvSplClose");
  // Bytes a caller left without ending the document still reach the job.
  Pass(out);
  {
    OpenOutputs& open = Open();
    std::lock_guard<std::mutex> lock(open.mu);
    open.outputs.erase(out);
  }
  delete out;
  return TRUE;
}
