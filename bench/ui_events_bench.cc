// The user-interface module's calls around a job: DevQueryPrintEx with an
// A4 job devmode (the context cache warm, as a queue of jobs for one
// printer keeps it) and DrvDocumentEvent STARTDOC on a recording device
// context (the option texts caught by its escape handler).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "platform/gdi/dc.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_document_event.h"
#include "ui64/entry/ui_job_check.h"

namespace {

HANDLE Printer() {
  // The first call does the setup and later calls get the same handle. A failed setup is kept too,
  // so both benchmarks then skip instead of trying again.
  static HANDLE printer = []() -> HANDLE {
    std::string root;
    HANDLE h = tavo_support::InstallDemoMachine("tavo-ui-events-bench", u"Office", &root);
    if (h == nullptr || !StgLibraryAttach(nullptr, &UiModuleOps())) return nullptr;
    return h;
  }();
  return printer;
}

// The printer's default devmode asking for A4 by its size.
std::vector<BYTE> A4Devmode(HANDLE printer) {
  std::vector<BYTE> bytes;
  // The printer's default settings come from a context made without an input devmode. They are
  // copied out before the context that holds the block is destroyed, and an empty vector tells the
  // caller that no context could be made.
  StgContext* ctx = StgCreateContext(printer, printer, nullptr, 0);
  if (ctx == nullptr) return bytes;
  bytes.assign(ctx->block->bytes, ctx->block->bytes + kStgDevmodeSize);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
  DEVMODEW dm;
  // The public part is edited in a local copy and put back with memcpy, so the private bytes
  // behind it keep their defaults.
  std::memcpy(&dm, bytes.data(), sizeof(dm));
  // A size in a devmode counts only when its field bit is set. The unit is a tenth of a
  // millimetre, so 2100 by 2970 is 210 mm by 297 mm.
  dm.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
  dm.dmPaperWidth = 2100;
  dm.dmPaperLength = 2970;
  std::memcpy(bytes.data(), &dm, sizeof(dm));
  return bytes;
}

void BM_DevQueryPrintA4(benchmark::State& state) {
  HANDLE printer = Printer();
  if (printer == nullptr) return state.SkipWithError("no demo printer");
  const std::vector<BYTE> a4 = A4Devmode(printer);
  if (a4.empty()) return state.SkipWithError("no default devmode");
  std::vector<BYTE> job = a4;
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = printer;
  // The info points into job's storage, so job must not be resized from here on; the loop refills
  // it in place.
  info.pDevMode = reinterpret_cast<DEVMODEW*>(job.data());
  // One call ahead of the timing makes sure the job is accepted, so the loop does not measure a
  // refusal.
  if (UiDevQueryPrint(&info) != TRUE) return state.SkipWithError("the job was refused");
  for (auto _ : state) {
    // Each pass starts from the same bytes, whatever the call before may have written into the
    // devmode. This small copy is part of the measured time.
    std::memcpy(job.data(), a4.data(), a4.size());
    benchmark::DoNotOptimize(UiDevQueryPrint(&info));
  }
  // Cached contexts are dropped so that they do not carry over into a benchmark run later in this
  // process.
  StgPurgeContextCache(TRUE);
}
BENCHMARK(BM_DevQueryPrintA4)->Unit(benchmark::kMicrosecond);

void BM_DocumentEventStartDoc(benchmark::State& state) {
  HANDLE printer = Printer();
  if (printer == nullptr) return state.SkipWithError("no demo printer");
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return state.SkipWithError("no device context");
  size_t sent = 0;
  // The handler holds a reference to the local count, so the device context must be deleted before
  // this function returns. Its answer of 1 reports each escape as done.
  platform::gdi::SetEscapeHandler(dc, [&](int, const std::string& in, std::string*) {
    sent += in.size();
    return 1;
  });
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        UiDocumentEvent(printer, dc, kUiDocEventStartDoc, 0, nullptr, 0, nullptr));
  }
  benchmark::DoNotOptimize(sent);
  DeleteDC(dc);
}
BENCHMARK(BM_DocumentEventStartDoc)->Unit(benchmark::kMicrosecond);

}  // namespace
