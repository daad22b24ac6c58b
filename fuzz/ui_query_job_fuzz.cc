// libFuzzer target: a job's devmode from outside checked by the
// user-interface module's DevQueryPrintEx body on the demo printer, as the
// spooler asks before a job prints. The spooler's devmode is as long as
// its own dmSize + dmDriverExtra say, so the input is cut to that length
// (inputs shorter than they claim are skipped) and copied into a buffer of
// exactly that size, so that a read or write past it is caught.
//
// Invariants: the rejection text and its counts are never written; only
// the form fields (dmFields, dmPaperSize, dmPaperLength, dmPaperWidth,
// dmFormName) of the job's devmode may change, and only with DM_FORMNAME
// set afterwards.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "common/devmode/library_attach.h"
#include "tests/support/demo_machine.h"
#include "ui64/core/ui_context.h"
#include "ui64/entry/ui_dll_entry.h"
#include "ui64/entry/ui_job_check.h"

namespace {

HANDLE DemoPrinter() {
  static HANDLE printer = []() -> HANDLE {
    std::string root;
    HANDLE h = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (h == nullptr || !StgLibraryAttach(nullptr, &UiModuleOps())) return nullptr;
    return h;
  }();
  return printer;
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HANDLE printer = DemoPrinter();
  if (printer == nullptr) std::abort();
  constexpr size_t kHead = offsetof(DEVMODEW, dmFields);
  if (size < kHead) return 0;
  WORD dm_size = 0;
  WORD extra = 0;
  std::memcpy(&dm_size, data + offsetof(DEVMODEW, dmSize), sizeof dm_size);
  std::memcpy(&extra, data + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  const size_t own = size_t{dm_size} + extra;
  if (own < kHead || own > size) return 0;
  std::unique_ptr<BYTE[]> job(new BYTE[own]);
  std::memcpy(job.get(), data, own);

  WCHAR error_text[16];
  std::memset(error_text, 0x5A, sizeof error_text);
  DEVQUERYPRINT_INFO info{};
  info.cbSize = sizeof info;
  info.Level = 1;
  info.hPrinter = printer;
  info.pDevMode = reinterpret_cast<DEVMODEW*>(job.get());
  info.pszErrorStr = error_text;
  info.cchErrorStr = 16;
  info.cchNeeded = 0x1234;
  UiDevQueryPrint(&info);

  for (const WCHAR c : error_text) Check(c == 0x5A5A, "the rejection text was written");
  Check(info.cchNeeded == 0x1234, "cchNeeded was written");
  // Everything outside the form fields is as the spooler gave it.
  constexpr size_t kFormFirst = offsetof(DEVMODEW, dmPaperSize);
  constexpr size_t kFormEnd = offsetof(DEVMODEW, dmScale);
  constexpr size_t kNameFirst = offsetof(DEVMODEW, dmFormName);
  constexpr size_t kNameEnd = kNameFirst + sizeof(DEVMODEW::dmFormName);
  bool changed = false;
  for (size_t i = 0; i < own; ++i) {
    if (job[i] == data[i]) continue;
    const bool form_field = (i >= kFormFirst && i < kFormEnd) ||
                            (i >= kNameFirst && i < kNameEnd) ||
                            (i >= kHead && i < kHead + sizeof(DWORD));
    Check(form_field, "a field outside the form fields changed");
    changed = true;
  }
  if (changed) {
    DWORD fields = 0;
    std::memcpy(&fields, job.get() + kHead, sizeof fields);
    Check((fields & DM_FORMNAME) != 0, "a form was written without DM_FORMNAME");
  }
  return 0;
}
