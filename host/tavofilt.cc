// "TAVOFILT.DLL", a filter plug-in of kind "iTAVOFilter": it hands out the
// filter interface (version 256) and passes the job stream on, unchanged,
// to the library that follows it in the filter library list the driver
// opens it with: another filter (one that exports ITAVOGetInterface) or the
// spool-side library. It is installed beside the driver but registered only
// by a test or a user ("TAVOPLUG.ini" or the registry; see the README).
//
// Answers and the call log: host/output_log.h. Log lines: "filter open",
// "filter start-document JOB", "filter start-page", "filter write COUNT AT",
// "filter end-page AT", "filter end-document", "filter close", "filter
// dispose", AT being the stream bytes the document had taken before.
//
// Built with TAVO_TAVOFILT_NO_INTERFACE it lacks ITAVOGetInterface.
#include <cstdint>
#include <new>
#include <string>

#include "common/env/output_library_api.h"
#include "host/output_log.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"

namespace {

HINSTANCE g_instance = nullptr;

// One document and the library after this filter.
struct FilterOutput {
  HMODULE next = nullptr;
  GrFilterInterface* next_filter = nullptr;  // when the next library is a filter
  HANDLE next_output = nullptr;
  uint64_t taken = 0;
  int64_t end_pages = 0;
};

FilterOutput* Of(HANDLE output) { return static_cast<FilterOutput*>(output); }

std::u16string Wide(const char* path) {
  WCHAR buffer[MAX_PATH] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, buffer, MAX_PATH) <= 0) return {};
  return buffer;
}

// The list entry after this filter's own path (the second entry when the
// filter does not find itself).
const char* NextPath(const EnvFilterLibraryList* list) {
  if (list == nullptr || list->paths == nullptr || list->count < 2) return nullptr;
  WCHAR own[MAX_PATH] = {};
  const DWORD n = g_instance != nullptr ? GetModuleFileNameW(g_instance, own, MAX_PATH) : 0;
  for (uint32_t i = 0; i + 1 < list->count && list->paths[i] != nullptr; ++i)
    if (n > 0 && WStrIEqual(Wide(list->paths[i]), std::u16string_view(own, n)))
      return list->paths[i + 1];
  return list->paths[1];
}

template <typename F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(GetProcAddress(module, name));
}

BOOL Open(HANDLE* output, EnvFilterLibraryList* libraries) {
  host_output::Log("filter open");
  if (output == nullptr) return FALSE;
  *output = nullptr;
  if (host_output::Fact("FilterOpenFails") == 1) return FALSE;
  const char* next_path = NextPath(libraries);
  if (next_path == nullptr) return FALSE;
  auto* out = new (std::nothrow) FilterOutput;
  if (out == nullptr) return FALSE;
  out->next = LoadLibraryW(Wide(next_path).c_str());
  if (out->next == nullptr) {
    delete out;
    return FALSE;
  }
  if (auto get = Export<EnvFilterGetInterfaceFn>(out->next, kEnvFilterGetInterfaceName)) {
    if (!get(kEnvFilterInterfaceVersion, &out->next_filter) || out->next_filter == nullptr ||
        !out->next_filter->open(&out->next_output, libraries)) {
      FreeLibrary(out->next);
      delete out;
      return FALSE;
    }
  }
  *output = out;
  return TRUE;
}

BOOL StartDocument(HANDLE output, HANDLE printer, DWORD job_id) {
  host_output::Log("filter start-document " + std::to_string(job_id));
  FilterOutput* out = Of(output);
  if (out == nullptr) return FALSE;
  if (out->next_filter != nullptr)
    return out->next_filter->start_document(out->next_output, printer, job_id);
  auto start = Export<EnvSplStartDocFn>(out->next, kEnvSplStartDocExName);
  if (start == nullptr) start = Export<EnvSplStartDocFn>(out->next, kEnvSplStartDocName);
  if (start != nullptr) out->next_output = start(printer, job_id);
  return out->next_output != nullptr;
}

// Calls the next library's page or document step.
BOOL Pass(FilterOutput* out, const char* spool_export, EnvFilterHandleFn GrFilterInterface::*slot) {
  if (out->next_filter != nullptr) return (out->next_filter->*slot)(out->next_output);
  auto fn = Export<EnvSplHandleFn>(out->next, spool_export);
  return fn != nullptr ? fn(out->next_output) : TRUE;
}

BOOL StartPage(HANDLE output) {
  host_output::Log("filter start-page");
  FilterOutput* out = Of(output);
  return out != nullptr && Pass(out, kEnvSplStartPageName, &GrFilterInterface::start_page);
}

BOOL EndPage(HANDLE output) {
  FilterOutput* out = Of(output);
  host_output::Log("filter end-page " + std::to_string(out != nullptr ? out->taken : 0));
  if (out == nullptr) return FALSE;
  if (++out->end_pages == host_output::Fact("FilterEndPageFailsAt")) return FALSE;
  return Pass(out, kEnvSplEndPageName, &GrFilterInterface::end_page);
}

BOOL Write(HANDLE output, LPVOID bytes, DWORD count, LPDWORD written) {
  FilterOutput* out = Of(output);
  if (out == nullptr || written == nullptr) return FALSE;
  host_output::Log("filter write " + std::to_string(count) + " " + std::to_string(out->taken));
  *written = 0;
  BOOL ok = FALSE;
  if (out->next_filter != nullptr) {
    ok = out->next_filter->write(out->next_output, bytes, count, written);
  } else if (auto write = Export<EnvSplWriteFn>(out->next, kEnvSplWritePrinterName)) {
    ok = write(out->next_output, bytes, count, written);
  } else {
    *written = count;  // a library without a write drops the stream
    ok = TRUE;
  }
  if (ok) out->taken += *written;
  return ok;
}

BOOL EndDocument(HANDLE output) {
  host_output::Log("filter end-document");
  FilterOutput* out = Of(output);
  return out != nullptr && Pass(out, kEnvSplEndDocName, &GrFilterInterface::end_document);
}

BOOL Close(HANDLE output) {
  host_output::Log("filter close");
  FilterOutput* out = Of(output);
  if (out == nullptr) return FALSE;
  Pass(out, kEnvSplCloseName, &GrFilterInterface::close);
  if (out->next_filter != nullptr) {
    auto dispose = Export<EnvFilterDisposeInterfaceFn>(out->next, kEnvFilterDisposeInterfaceName);
    if (dispose != nullptr) dispose(out->next_filter);
  }
  FreeLibrary(out->next);
  delete out;
  return TRUE;
}

[[maybe_unused]] GrFilterInterface g_interface = {0,           Open,      Close,   StartDocument,
                                                  EndDocument, StartPage, EndPage, Write};

}  // namespace

#ifndef TAVO_TAVOFILT_NO_INTERFACE
TAVO_EXPORT BOOL ITAVOGetInterface(uint32_t version, GrFilterInterface** out) {
  host_output::Log("filter get-interface " + std::to_string(version));
  if (out == nullptr) return FALSE;
  int64_t granted = host_output::Fact("FilterVersion");
  if (granted == 0) granted = kEnvFilterInterfaceVersion;
  if (version != granted) return FALSE;
  *out = &g_interface;
  return TRUE;
}
#endif

TAVO_EXPORT void ITAVODisposeInterface(GrFilterInterface*) { host_output::Log("filter dispose"); }

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}
