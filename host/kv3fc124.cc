// The spool-side output library "KV3FC124.DLL" that ships in the driver
// directory. The graphics module hands it the job stream in pieces of at
// most 4096 bytes; it gathers them and passes them on to the spooler's job
// with WritePrinter on the printer handle its start was given, in writes of
// up to kGatherBytes (and the rest at the end of the document).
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
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "host/output_log.h"
#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

namespace {

constexpr size_t kGatherBytes = 64 * 1024;
// The graphics module's largest piece: a gathering is passed on once it
// reaches kGatherBytes, so it never holds more than the two together.
constexpr size_t kLargestPiece = 4096;

// One document: the printer it writes to, the machine's answers for it and
// what it has gathered.
struct Output {
  HANDLE printer = nullptr;
  DWORD job_id = 0;
  std::string log;       // host path of the call log; empty: no log
  int64_t fails_at = 0;  // SplWriteFailsAt
  int64_t short_at = 0;  // SplWriteShortAt
  uint64_t taken = 0;    // stream bytes accepted
  int64_t writes = 0;    // DrvSplWritePrinter calls
  bool failed = false;   // a WritePrinter of the spooler failed
  std::vector<uint8_t> gathered;
};

Output* Of(HANDLE output) { return static_cast<Output*>(output); }

// Hands the gathered bytes to the spooler's job.
bool Pass(Output* out) {
  size_t done = 0;
  while (done < out->gathered.size()) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(out->gathered.size() - done);
    if (!WritePrinter(out->printer, out->gathered.data() + done, piece, &written) || written == 0) {
      out->failed = true;
      break;
    }
    done += written;
  }
  out->gathered.clear();
  return !out->failed;
}

HANDLE Start(const char* name, HANDLE printer, DWORD job_id) {
  std::string log = host_output::LogPath();
  host_output::Append(log, std::string(name) + " " + std::to_string(job_id));
  if (host_output::Fact("SplStartDocFails") == 1) return nullptr;
  Output* out = new (std::nothrow) Output;
  if (out == nullptr) return nullptr;
  try {
    out->gathered.reserve(kGatherBytes + kLargestPiece);
  } catch (const std::bad_alloc&) {
    // Gathering grows as it can.
  }
  out->printer = printer;
  out->job_id = job_id;
  out->log = std::move(log);
  out->fails_at = host_output::Fact("SplWriteFailsAt");
  out->short_at = host_output::Fact("SplWriteShortAt");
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
  if (out->failed || call == out->fails_at) return FALSE;
  const DWORD take = call == out->short_at && count > 0 ? count - 1 : count;
  const auto* p = static_cast<const uint8_t*>(bytes);
  try {
    out->gathered.insert(out->gathered.end(), p, p + take);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  out->taken += take;
  if (out->gathered.size() >= kGatherBytes && !Pass(out)) return FALSE;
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
  delete out;
  return TRUE;
}
