/*
 * Chooses the library a document's output goes to, starts the document there and relays page
 * events until the document is closed. With filters in use, the first listed library is loaded and
 * driven through its interface table; otherwise the spool-side library's exports are looked up by
 * name. Opening sets the library, write function and output handle that page calls and closing
 * rely on. Closing frees the library last, since the functions it calls on the way come from it.
 */
#include "gr64/stream/gr_output_library.h"

#include <new>

#include "common/env/plugins.h"
#include "gr64/base/gr_devinfo.h"
#include "gr64/base/gr_fonts.h"
#include "gr64/base/gr_pdev.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"

namespace {

template <typename F>
F Export(HMODULE module, const char* name) {
  // A null module gives null, so page calls made with no library loaded do nothing.
  return module != nullptr ? reinterpret_cast<F>(GetProcAddress(module, name)) : nullptr;
}

// Drops the filters: both lists freed, the state back to the spool-side
// library alone.
void FiltersOff(GrPdev* pdev) {
  EnvFreePluginList(pdev->plugins);
  pdev->plugins = nullptr;
  GrFreeFilterLibraries(pdev->filter_libraries);
  pdev->filter_libraries = nullptr;
  pdev->filters_in_use = 0;
}

// The pointers are cleared with the library because they were obtained from it and must not
// outlive it. The plug-in and filter lists are left to FiltersOff.
void Unload(GrPdev* pdev) {
  if (pdev->out.library != nullptr) FreeLibrary(pdev->out.library);
  pdev->out.library = nullptr;
  pdev->out.write = nullptr;
  pdev->out.output = nullptr;
  pdev->filter = nullptr;
  pdev->get_interface = nullptr;
  pdev->dispose_interface = nullptr;
}

HMODULE LoadAnsiPath(const char* path) {
  WCHAR wide[kGrPathChars] = {};
  // Length -1 converts the terminator too; a path too long for the buffer makes the conversion
  // return 0 and counts as a failed load.
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kGrPathChars) <= 0) return nullptr;
  return LoadLibraryW(wide);
}

// Loads the library of the document: the first filter or the spool-side
// library. Filters may be dropped on the way.
void LoadLibraryOfDocument(GrPdev* pdev) {
  WCHAR spool[kGrPathChars] = {};
  const bool have_path = GrSetDriverPath(pdev, pdev->printer, spool, TRUE) != 0;
  if (pdev->filters_in_use != 0) {
    // One byte is held back for the terminator. Without a driver path the string stays empty,
    // GrListFilterDlls returns null and the filters are dropped.
    char spool8[2 * kGrPathChars + 1] = {};
    if (have_path) {
      size_t n = GrToMultiByte(spool8, sizeof(spool8) - 1, spool, 2 * GrWideLength(spool));
      spool8[n] = 0;
    }
    pdev->filter_libraries = GrListFilterDlls(pdev->plugins, spool8);
    if (pdev->filter_libraries == nullptr) {
      EnvFreePluginList(pdev->plugins);
      pdev->plugins = nullptr;
      pdev->filters_in_use = 0;
    } else {
      // The front entry is the first plug-in with an install path, or the spool path itself when
      // none has one.
      pdev->out.library = LoadAnsiPath(pdev->filter_libraries->paths.front().c_str());
      if (pdev->out.library == nullptr) FiltersOff(pdev);
    }
  }
  // Tested afresh instead of as an else: the branch above may have cleared filters_in_use, which
  // makes the spool-side library the fallback.
  if (pdev->filters_in_use == 0 && have_path) pdev->out.library = LoadLibraryW(spool);
}

}  // namespace

GrFilterLibraries* GrListFilterDlls(const EnvPluginList* plugins, const char* spool_path) {
  if (spool_path == nullptr || spool_path[0] == 0) return nullptr;
  auto* libraries = new (std::nothrow) GrFilterLibraries;
  if (libraries == nullptr) return nullptr;
  try {
    if (plugins != nullptr)
      for (const EnvPluginEntry& e : plugins->entries)
        if (e.install_path && !e.install_path->empty()) libraries->paths.push_back(*e.install_path);
    libraries->paths.push_back(spool_path);
    // Pointers are taken only once paths is complete, since a push_back that reallocates would
    // leave earlier pointers dangling.
    for (std::string& p : libraries->paths) libraries->pointers.push_back(p.data());
    libraries->pointers.push_back(nullptr);
  } catch (const std::bad_alloc&) {
    delete libraries;
    return nullptr;
  }
  // The count includes the closing null: two plug-in paths plus the spool path give 4.
  libraries->list.count = static_cast<uint32_t>(libraries->pointers.size());
  libraries->list.paths = libraries->pointers.data();
  return libraries;
}

void GrFreeFilterLibraries(GrFilterLibraries* libraries) { delete libraries; }

BOOL GrLoadFilterInterface(GrPdev* pdev) {
  HMODULE library = pdev->out.library;
  if (library == nullptr) return FALSE;
  auto get = Export<EnvFilterGetInterfaceFn>(library, kEnvFilterGetInterfaceName);
  pdev->get_interface = reinterpret_cast<void*>(get);
  pdev->dispose_interface = reinterpret_cast<void*>(
      Export<EnvFilterDisposeInterfaceFn>(library, kEnvFilterDisposeInterfaceName));
  // Only the getter is required; a missing dispose export stays null, which GrCloseOutputSide
  // checks.
  if (get == nullptr) return FALSE;
  GrFilterInterface* iface = nullptr;
  if (!get(kEnvFilterInterfaceVersion, &iface) || iface == nullptr) return FALSE;
  pdev->filter = iface;
  return TRUE;
}

BOOL GrOpenOutputSide(GrPdev* pdev) {
  LoadLibraryOfDocument(pdev);
  if (pdev->filters_in_use != 0) {
    if (!GrLoadFilterInterface(pdev)) {
      Unload(pdev);
      FiltersOff(pdev);
      return FALSE;
    }
    pdev->out.write = pdev->filter->write;
  } else {
    if (pdev->out.library == nullptr) return FALSE;
    pdev->out.write = Export<GrWriteFunction>(pdev->out.library, kEnvSplWritePrinterName);
  }
  // A library without a write function would take the whole job and drop
  // it while every call reports success.
  if (pdev->out.write == nullptr) {
    Unload(pdev);
    // Unload does not touch filters_in_use, so it still tells which side was loaded.
    if (pdev->filters_in_use != 0) FiltersOff(pdev);
    return FALSE;
  }
  const HANDLE printer = pdev->printer;
  const DWORD job = pdev->job_id;
  if (pdev->filters_in_use != 0) {
    HANDLE output = nullptr;
    if (pdev->filter->open == nullptr ||
        !pdev->filter->open(&output, &pdev->filter_libraries->list)) {
      Unload(pdev);
      return FALSE;
    }
    pdev->out.output = output;
    if (pdev->filter->start_document != nullptr) pdev->filter->start_document(output, printer, job);
    return TRUE;
  }
  auto start = Export<EnvSplStartDocFn>(pdev->out.library, kEnvSplStartDocExName);
  // The Ex export is preferred and the plain one is the fallback, called with the same arguments.
  if (start == nullptr) start = Export<EnvSplStartDocFn>(pdev->out.library, kEnvSplStartDocName);
  pdev->out.output = start != nullptr ? start(printer, job) : nullptr;
  return TRUE;
}

void GrOutputStartPage(GrPdev* pdev) {
  if (pdev->filters_in_use != 0 && pdev->filter != nullptr) {
    if (pdev->filter->start_page != nullptr) pdev->filter->start_page(pdev->out.output);
  } else if (auto start = Export<EnvSplHandleFn>(pdev->out.library, kEnvSplStartPageName)) {
    start(pdev->out.output);
  }
}

BOOL GrOutputEndPage(GrPdev* pdev) {
  if (pdev->filters_in_use != 0 && pdev->filter != nullptr)
    return pdev->filter->end_page != nullptr ? pdev->filter->end_page(pdev->out.output) : TRUE;
  if (auto end = Export<EnvSplHandleFn>(pdev->out.library, kEnvSplEndPageName))
    end(pdev->out.output);
  return TRUE;
}

void GrCloseOutputSide(GrPdev* pdev) {
  // The library handle doubles as the open mark: Unload nulls it, so a second close returns here.
  if (pdev->out.library == nullptr) return;
  if (pdev->filters_in_use != 0 && pdev->filter != nullptr) {
    GrFilterInterface* iface = pdev->filter;
    if (iface->end_document != nullptr) iface->end_document(pdev->out.output);
    if (iface->close != nullptr) iface->close(pdev->out.output);
    if (pdev->dispose_interface != nullptr)
      reinterpret_cast<EnvFilterDisposeInterfaceFn>(pdev->dispose_interface)(iface);
  } else {
    if (auto end = Export<EnvSplHandleFn>(pdev->out.library, kEnvSplEndDocName))
      end(pdev->out.output);
    if (auto close = Export<EnvSplHandleFn>(pdev->out.library, kEnvSplCloseName))
      close(pdev->out.output);
  }
  Unload(pdev);
}
