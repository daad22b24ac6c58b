// The output side of a document: the spool-side library, or the filter
// plug-ins when the printer has some, loaded at document start, told of
// every page start and end, and ended, closed and freed at document end
// (common/env/output_library_api.h has their interfaces).
//
// The output context (GrPdev::out) holds the loaded library (the first
// filter's when filters are in use), the document's output handle and the
// write function every byte of the job stream goes through; the state holds
// the filter interface and the filter library list.
//
// Not thread-safe: one device state at a time.
#ifndef GR64_STREAM_GR_OUTPUT_LIBRARY_H_
#define GR64_STREAM_GR_OUTPUT_LIBRARY_H_

#include <string>
#include <vector>

#include "common/env/output_library_api.h"
#include "platform/base/win_types.h"

struct EnvPluginList;
struct GrPdev;

// The filter library list and the storage behind it.
struct GrFilterLibraries {
  std::vector<std::string> paths;
  std::vector<char*> pointers;  // into paths, then a null
  EnvFilterLibraryList list;    // {pointers.size(), pointers.data()}
};

// The install path of every plug-in that has one, in list order, then
// `spool_path`, then a null. Null when `spool_path` is null or empty or
// memory is short; nothing half-built survives.
GrFilterLibraries* GrListFilterDlls(const EnvPluginList* plugins, const char* spool_path);
void GrFreeFilterLibraries(GrFilterLibraries* libraries);

// With a loaded library: binds ITAVOGetInterface (missing: FALSE) and
// ITAVODisposeInterface, then asks for the interface of version 256 into
// the state (a zero answer or no interface: FALSE). Without one: FALSE.
BOOL GrLoadFilterInterface(GrPdev* pdev);

// Loads the output library and starts the document on it (the job id and
// printer handle of the state). Filters whose list cannot be built or whose
// first library does not load are dropped for the spool-side library; a
// filter without its interface or whose open fails fails the call, filters
// off. FALSE, nothing left loaded, when no library loads or the one loaded
// has no write function (its job stream could only be dropped).
BOOL GrOpenOutputSide(GrPdev* pdev);

// The page start and end the output side is told of; only the filter's end
// page answers (FALSE fails the page).
void GrOutputStartPage(GrPdev* pdev);
BOOL GrOutputEndPage(GrPdev* pdev);

// Ends and closes the document on the output side (filters: end document,
// close, then dispose of the interface when the library can), then frees
// the library; later writes are dropped. Nothing without a library.
void GrCloseOutputSide(GrPdev* pdev);

#endif  // GR64_STREAM_GR_OUTPUT_LIBRARY_H_
