// The interfaces of the maker's output libraries the graphics module hands
// its job stream to: the spool-side library "KV3FC124.DLL" (exports bound
// by name) and the filter plug-ins of kind "iTAVOFilter" (a slot table they
// hand out). Shared by the graphics module and the libraries' stand-ins.
//
// The filter's slot table is a layout fixed with the plug-ins: a 32-bit
// header word, then 8-byte pointers at 4-byte alignment.
#ifndef COMMON_ENV_OUTPUT_LIBRARY_API_H_
#define COMMON_ENV_OUTPUT_LIBRARY_API_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

// The spool-side library's default file name (the model information may
// name another) and its exports.
inline constexpr WCHAR kEnvSpoolLibraryName[] = u"KV3FC124.DLL";
inline constexpr char kEnvSplStartDocExName[] = "DrvSplStartDocEx";
inline constexpr char kEnvSplStartDocName[] = "DrvSplStartDoc";
inline constexpr char kEnvSplStartPageName[] = "DrvSplStartPage";
inline constexpr char kEnvSplWritePrinterName[] = "DrvSplWritePrinter";
inline constexpr char kEnvSplEndPageName[] = "DrvSplEndPage";
inline constexpr char kEnvSplEndDocName[] = "DrvSplEndDoc";
inline constexpr char kEnvSplCloseName[] = "DrvSplClose";

// (printer handle, job id) -> output handle, null on failure.
using EnvSplStartDocFn = HANDLE (*)(HANDLE printer, DWORD job_id);
// (output handle); the graphics module does not read the result.
using EnvSplHandleFn = BOOL (*)(HANDLE output);
// (output handle, bytes, count, out written) -> TRUE and written = count on
// success.
using EnvSplWriteFn = BOOL (*)(HANDLE output, LPVOID bytes, DWORD count, LPDWORD written);

// The filter plug-ins' exports and the one interface version.
inline constexpr char kEnvFilterGetInterfaceName[] = "ITAVOGetInterface";
inline constexpr char kEnvFilterDisposeInterfaceName[] = "ITAVODisposeInterface";
inline constexpr uint32_t kEnvFilterInterfaceVersion = 256;

// The libraries a filter chain runs through: the install path of every
// filter in the plug-in list's order, then the spool-side library's full
// path, then a null; count includes the null. 8-bit paths (ANSI code page).
struct EnvFilterLibraryList {
  uint32_t count;
  char** paths;
};

using EnvFilterOpenFn = BOOL (*)(HANDLE* output, EnvFilterLibraryList* libraries);
using EnvFilterHandleFn = BOOL (*)(HANDLE output);
using EnvFilterStartDocFn = BOOL (*)(HANDLE output, HANDLE printer, DWORD job_id);

#pragma pack(push, 4)
struct GrFilterInterface {
  uint32_t header;  // not read by the driver
  EnvFilterOpenFn open;
  EnvFilterHandleFn close;
  EnvFilterStartDocFn start_document;
  EnvFilterHandleFn end_document;
  EnvFilterHandleFn start_page;
  EnvFilterHandleFn end_page;  // FALSE fails the page
  EnvSplWriteFn write;
};
#pragma pack(pop)
static_assert(offsetof(GrFilterInterface, open) == 4);
static_assert(offsetof(GrFilterInterface, close) == 12);
static_assert(offsetof(GrFilterInterface, start_document) == 20);
static_assert(offsetof(GrFilterInterface, end_document) == 28);
static_assert(offsetof(GrFilterInterface, start_page) == 36);
static_assert(offsetof(GrFilterInterface, end_page) == 44);
static_assert(offsetof(GrFilterInterface, write) == 52);
static_assert(sizeof(GrFilterInterface) == 60);

// (version, out interface) -> non-zero on success.
using EnvFilterGetInterfaceFn = BOOL (*)(uint32_t version, GrFilterInterface** out);
using EnvFilterDisposeInterfaceFn = void (*)(GrFilterInterface* iface);

#endif  // COMMON_ENV_OUTPUT_LIBRARY_API_H_
