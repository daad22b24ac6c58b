// Bidirectional auto-configuration: the gate that decides whether to ask
// the printer, the binding of the bidi library (bidi_api.h), the model
// check, the full and partial updates with their rollback, the mapping of
// the library's errors to the companion status, and the bookkeeping of the
// result (bidi_store.h).
//
// The library is loaded, bound and freed within each probe and each query.
// Each bind fills a table of its own (never a table shared by the module),
// so a thread that frees its library cannot pull a table from under
// another. Everything the library answers is outside input: sizes it
// reports are bounded before anything is allocated, and texts are
// terminated inside their buffers.
//
// The result handle a query gives cannot be released through the
// interface: the library keeps it until it is unloaded.
//
// Thread safety: a context belongs to one thread; the bidi calls run on it.
#ifndef COMMON_ENV_BIDI_H_
#define COMMON_ENV_BIDI_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/env/bidi_api.h"
#include "platform/base/win_types.h"

struct StgContext;

// Flags of EnvBidiUpdate and EnvBidiRunQuery.
inline constexpr uint16_t kEnvBidiWithState = 1;   // the caller's state record comes along
inline constexpr uint16_t kEnvBidiPartial = 2;     // firmware versions only
inline constexpr uint16_t kEnvBidiQuietFetch = 4;  // changes nothing here
inline constexpr uint16_t kEnvBidiFromDevice = 8;  // from EnvBidiQueryDevice; changes nothing

// Build feature that switches auto-configuration off.
inline constexpr int kEnvBidiOffFeature = 37;
// Private INI switches (on only when exactly 1; default 1).
inline constexpr WCHAR kEnvBidiSupportKey[] = u"bIsBIDISupportForTAVO";
inline constexpr WCHAR kEnvBidiModelMatchKey[] = u"bIsBIDISupportForTAVOModel";

// Largest answer, in bytes, taken from the library for one item.
inline constexpr uint32_t kEnvBidiMaxAnswerBytes = 64 * 1024;

// --- The update -------------------------------------------------------------------

// One auto-configuration: 1 configured or nothing to do, 0 not configured.
int EnvBidiUpdate(StgContext* ctx, void* state_record, uint16_t flags);
// EnvBidiUpdate(ctx, none, 8).
int EnvBidiQueryDevice(StgContext* ctx);
// EnvBidiUpdate(ctx, state_record, 1).
int EnvBidiQueryDeviceForState(StgContext* ctx, void* state_record);
// A recorded result makes the printer bidi-active (1); without one, queries
// when `query_allowed`, else clears bidi active (0).
int EnvBidiCheckAvailability(StgContext* ctx, BOOL query_allowed);
// Sets bidi active unless feature 37 or the support switch is off; 1.
int EnvBidiSetAvailable(StgContext* ctx);
BOOL EnvIsBidiSupported(StgContext* ctx);
BOOL EnvIsBidiModelMatchRequired(StgContext* ctx);
// A private INI switch: the value under `key` in the language section is
// exactly 1 (default 1); off when the private INI path is not a drive path.
BOOL EnvReadPrivateIniFlag(StgContext* ctx, LPCWSTR key);
// The device answers an open (the call succeeds with a non-zero status).
BOOL EnvBidiProbeDevice(StgContext* ctx, uint16_t flags);
// Binds the library, checks the model and runs the full or partial update.
int EnvBidiRunQuery(uint16_t flags, StgContext* ctx);
// Full update: area 2 is backed up and restored when a reading step fails;
// after a complete chain group event 22, the device information and a
// store write of the printer-wide settings.
int EnvBidiApplyFull(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                     StgContext* ctx);
// Partial update: the firmware versions.
int EnvBidiApplyPartial(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                        StgContext* ctx);
// Maps the thread's last error through the error table into the companion
// state of the context's work record, when it has one.
void EnvBidiRecordError(StgContext* ctx);

// --- Error table --------------------------------------------------------------------

struct EnvErrorMapRow {
  int32_t code;  // last error; 0 ends the table
  int32_t status;
};
inline constexpr size_t kEnvBidiErrorRows = 20;
// The bidi error table, ended by a zero code.
const EnvErrorMapRow* EnvBidiErrorTable();
// The status of `code` in `table`; 200 for a code it does not list.
int32_t EnvMapErrorCode(int32_t code, const EnvErrorMapRow* table);

// --- What an update did (for `tavo` and tests) --------------------------------------

// Where the gate or the query stopped.
enum class EnvBidiStop {
  kConfigured,  // the query ran to its end
  kFeatureOff,  // build feature 37
  kServerSync,  // a live server-sync connection
  kNoMemory,
  kSupportOff,      // "bIsBIDISupportForTAVO"
  kNoAttribute,     // PRINTER_ATTRIBUTE_ENABLE_BIDI clear
  kLibraryMissing,  // library or initialiser missing
  kNoAnswer,        // open failed or gave status 0
  kNoModelsKey,     // no "Models" value for the driver
  kModelFailed,     // the model call failed
  kOtherModel,      // the device reports another model
  kQueryFailed,
  kReadFailed,  // a reading step failed (area 2 rolled back)
};
enum class EnvBidiRecord { kNone, kPrinterData, kBidiIni };
struct EnvBidiOutcome {
  int result = 0;
  EnvBidiStop stop = EnvBidiStop::kConfigured;
  EnvBidiRecord recorded = EnvBidiRecord::kNone;
  bool error_recorded = false;  // a failed call's status went to the companion state
};
int EnvBidiUpdateEx(StgContext* ctx, void* state_record, uint16_t flags, EnvBidiOutcome* outcome);
int EnvBidiRunQueryEx(uint16_t flags, StgContext* ctx, EnvBidiOutcome* outcome);

// --- The binding ----------------------------------------------------------------------

// One bind of the library with its own table and, once opened, a device.
struct EnvBidiBinding {
  HMODULE module = nullptr;
  EnvBidiApi api = {};
  EnvBidiDevice device = nullptr;
};
// Loads the driver directory's library and fills the binding's table. FALSE,
// nothing held, when the library, its initialiser or a slot the driver
// calls is missing, or the initialiser fails.
BOOL EnvBidiBind(StgContext* ctx, EnvBidiBinding* binding);
// Opens the context's printer: TRUE when the call succeeds; `status`
// receives the device's status (0: it does not answer).
BOOL EnvBidiOpen(StgContext* ctx, EnvBidiBinding* binding, uint32_t* status);
// Closes the device if one is open, then frees the library.
void EnvBidiUnbind(EnvBidiBinding* binding);

// Reads an item (category 0) or a category's sub-item into `answer`: a size
// probe, then a read into a zero-filled buffer of at least `min_bytes`,
// followed by one more zero byte (so a text always ends). Returns the
// slot's element count (category items: 1 on success), 0 with an empty
// answer when the device does not report it, -1 when a call fails (the last
// error says why) or the size is past kEnvBidiMaxAnswerBytes
// (ERROR_INVALID_DATA, nothing allocated).
int32_t EnvBidiReadItem(const EnvBidiApi* api, EnvBidiResult result, uint32_t item,
                        uint32_t min_bytes, std::vector<uint8_t>* answer);
int32_t EnvBidiReadCategoryItem(const EnvBidiApi* api, EnvBidiResult result, uint16_t category,
                                uint32_t sub_item, uint32_t min_bytes,
                                std::vector<uint8_t>* answer);

namespace env_test {
// Test-only: replaces the reading step of the full update (the reset of the
// installed configuration and the item readers); null restores it.
using BidiReadStep = int (*)(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                             StgContext* ctx);
void SetBidiReadStep(BidiReadStep step);
}  // namespace env_test

#endif  // COMMON_ENV_BIDI_H_
