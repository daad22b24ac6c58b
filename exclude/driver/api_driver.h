// Driver handles of the companion interface: the requested level from the
// model INI, enable, init, disable, the per-handle last error and the
// reopening of a handle's printer.
//
// A handle names one settings context made in driver-interface mode; its
// state (ApiDriverState, common/stg/api_command_table.h) hangs off the
// context's work record: the device name, the availability matrix, a copy
// of the settings block for quality data, and the last error. The context
// also gets an ApiContextRecord (the chapter index of the list requests)
// and its chapter array.
//
// Names are 8-bit text in the machine's ANSI code page.
//
// Thread safety: the level state is process-wide under its mutex
// (api_levels.h); a handle and its context belong to one thread at a time.
#ifndef EXCLUDE_DRIVER_API_DRIVER_H_
#define EXCLUDE_DRIVER_API_DRIVER_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/spool/spooler.h"

struct StgContext;
struct ApiDriverState;

// What a tool hands to init: a value the module does not read, then the
// tool's interface level.
struct ApiInitInfo {
  uint32_t reserved;
  int32_t tool_level;
};

// Last-error codes.
inline constexpr int32_t kApiErrorNone = 0;
inline constexpr int32_t kApiErrorDevmodeFlags = 1;
inline constexpr int32_t kApiErrorNotSupported = 2;
inline constexpr int32_t kApiErrorEmulation = 3;
inline constexpr int32_t kApiErrorMissingArgument = 5;
inline constexpr int32_t kApiErrorVersion = 6;
inline constexpr int32_t kApiErrorRefused = 7;
inline constexpr int32_t kApiErrorFontNotInstalled = 8;
inline constexpr int32_t kApiErrorNoDriverStamp = 9;
inline constexpr int32_t kApiErrorSettingsFile = 10;
inline constexpr int32_t kApiErrorBadCharacter = 11;
// A sub-code that cannot be set (12) or whose stamp cannot be read (13);
// administrator rights needed (14).
inline constexpr int32_t kApiErrorSubcodeNotSettable = 12;
inline constexpr int32_t kApiErrorSubcodeNotReadable = 13;
inline constexpr int32_t kApiErrorAdminRequired = 14;
inline constexpr int32_t kApiErrorCustomSize = 15;
inline constexpr int32_t kApiErrorInternal = 100;
inline constexpr int32_t kApiErrorMacroQuality = 1000;
inline constexpr int32_t kApiErrorTransfer = 1001;
inline constexpr int32_t kApiErrorTerminalServer = 1002;

// The quality entry the driver interface adds beside the user's, and the
// resource string that names it.
inline constexpr int kApiQualityEntry = 128;
inline constexpr uint32_t kApiQualityNameString = 922;
// The watermark the driver interface keeps for itself.
inline constexpr uint32_t kApiDriverStamp = 256;

// The raw TAVOAPIVer of the printer's model INI (-1 when the key, the file
// or the path is missing). Also the path, when `path` is given (capacity
// characters; empty when it cannot be built).
int32_t ApiReadRequestedLevel(LPCSTR printer_name);
// The model INI path of an open printer into `path`: the model INI name
// after the folder of the driver's pDriverPath (a name with a drive is
// taken as it is; the bare name when the driver cannot be read). FALSE when
// it does not fit.
BOOL ApiModelIniPath(HANDLE printer, LPWSTR path, size_t capacity);

// The exports' bodies.
int32_t ApiCheckApiVer(LPCSTR printer_name);
uint32_t ApiEnable(LPCSTR printer_name);
int32_t ApiInit(int32_t flag, const ApiInitInfo* info);
int32_t ApiDisable(uint32_t handle);
int32_t ApiGetLastError(uint32_t handle);

// The context and state of a live handle; null for 0, a handle that is not
// live, or one without state.
StgContext* ApiHandleContext(uint32_t handle);
ApiDriverState* ApiHandleState(uint32_t handle);
// Stores the handle's last error (level 9 and above, live handle with
// state); 1 when stored, else 0.
int ApiSetLastError(uint32_t handle, int32_t code);
// The same for the handle whose context this is (the answer routines know
// only the context).
int ApiSetContextLastError(StgContext* ctx, int32_t code);
// Reopens the handle's printer by its stored name with the caller's
// defaults and makes it the context's printer for the call; the caller
// closes it. 0 without a live handle, stored name or `printer`, or when the
// printer cannot be opened.
int ApiOpenHandlePrinter(uint32_t handle, HANDLE* printer, PRINTER_DEFAULTSW* defaults);

// The handle's printer for one call: opened (with all access first when
// asked, else or then without defaults), closed on every path, and the
// context's printers put back as they were, so a call made inside another
// call leaves the outer call's printer in place. A call made inside another
// call on the same handle and thread (a capability asked during a status
// set) takes the outer call's printer while it is still the context's,
// when that one was opened with at least the access asked for.
class ApiHandlePrinter {
 public:
  explicit ApiHandlePrinter(uint32_t handle, bool all_access = false);
  ~ApiHandlePrinter();
  ApiHandlePrinter(const ApiHandlePrinter&) = delete;
  ApiHandlePrinter& operator=(const ApiHandlePrinter&) = delete;
  bool ok() const { return ok_ != 0; }
  // Whether this call took an outer call's printer (for the tests).
  bool borrowed() const { return borrowed_; }

 private:
  uint32_t handle_ = 0;
  StgContext* ctx_ = nullptr;
  HANDLE printer_ = nullptr;
  HANDLE before_ = nullptr;
  HANDLE before2_ = nullptr;
  int ok_ = 0;
  bool all_access_ = false;  // opened with all access
  bool borrowed_ = false;
  ApiHandlePrinter* outer_ = nullptr;  // the call this one runs inside, on this thread
};

// Enable's steps on a context, exposed for the tests.
// When the printer has no shift-margin range, writes the description's
// current shift direction and margin into the settings.
void ApiSyncShiftDefaults(StgContext* ctx);
// Shift direction back to the description's current value; the shift and
// side margins, the header and footer switches, edge and crop marks and the
// creep margins to 0. 1, or 0 without a context or block.
int ApiResetShiftSettings(StgContext* ctx);
// tdmOSKind: 0 Windows 95, 3 Windows 98 and Me, 1 NT before 5, 2 NT 5 on.
void ApiSetPlatformCode(StgContext* ctx);
// Quality entry 128 from entry 0 of the printer's section of the private
// INI; TRUE when it was written.
BOOL ApiAddQualityEntry(StgContext* ctx);
// Stamp 256 from stamp 0 with an empty character name, when the private INI
// has none; the live settings are left as they were. TRUE when made.
BOOL ApiMakeDriverStamp(StgContext* ctx);

// Module start: the level state (requested 16, active 3, masks and marks
// empty) and an empty handle table. Module attach calls it; tests call it
// between cases.
void ApiStartDriverInterface();
// Module detach: disables every handle a tool left enabled.
void ApiStopDriverInterface();

#endif  // EXCLUDE_DRIVER_API_DRIVER_H_
