// Stamps (watermarks): small named records the user defines once and
// reuses, kept as sections of the private INI, one list per display
// language.
//
// [<language code>] "StampCount" holds the number of stamps in the list;
// ["Stamp<n><language code>"] holds stamp n: "KstVersion" and the
// stamp-marked settings by member name. Every load and save of a section
// goes through the settings-file engine (settings_file.h) with the stamp
// flag, the section name standing in the printer-name slot for the call:
// a damaged file changes nothing, secrets never move, writes are atomic.
//
// Stamp 256 is stored like any other but never counted.
//
// Thread safety: a context belongs to one thread; the engine holds the
// machine-wide mutex for each transfer.
#ifndef COMMON_ENV_STAMPS_H_
#define COMMON_ENV_STAMPS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// The stamp number that is stored but never counted.
inline constexpr uint32_t kEnvUncountedStamp = 256;

// "StampCount" of the language section (0 when missing).
uint32_t EnvGetStampCount(StgContext* ctx);
// Writes "StampCount"; FALSE when the write failed.
BOOL EnvSetStampCount(StgContext* ctx, uint32_t count);
// "Stamp<n><language code>" into buffer (capacity characters, always
// terminated); FALSE when it does not fit.
BOOL EnvFormatStampSection(LPWSTR buffer, size_t capacity, uint32_t n, StgContext* ctx);

// Loads the stamp settings of `section`; a missing section or key leaves
// the settings as they were. FALSE when the private INI cannot be read
// (then nothing changed).
BOOL EnvLoadStampByKey(StgContext* ctx, LPCWSTR section);
// Loads stamp n and, when it loaded, sets tdmWmID to n.
BOOL EnvLoadStamp(StgContext* ctx, uint32_t n);

// Saves the current stamp settings into `section` / as stamp n. They
// return 0 when it was written and kEnvStampSaveFailed (the last error
// set) when it was not; EnvStoreStamp* say the same as a bool. The count
// is read and raised under the machine-wide mutex.
// Saving stamp n (n not 256) raises "StampCount" to n + 1 when n is not
// below it, sets tdmWmID to n and frees the preset slots, which may hold
// the stamp's old settings.
inline constexpr int kEnvStampSaveFailed = -1;
int EnvSaveStampByKey(StgContext* ctx, LPCWSTR section);
int EnvSaveStamp(StgContext* ctx, uint32_t n);
[[nodiscard]] bool EnvStoreStampSection(StgContext* ctx, LPCWSTR section);
[[nodiscard]] bool EnvStoreStamp(StgContext* ctx, uint32_t n);

// With the watermark function (tdmFuncSelectWaterMark) on and tdmWmKind one
// of its known values, loads stamp tdmWmID (end of a devmode merge).
void EnvReloadSelectedStamp(StgContext* ctx);

// Settings files carry the stamp their settings select. After a full
// restore: with the watermark function on, the settings are saved as stamp
// tdmWmID, or at the end of the list when tdmWmID is not below
// "StampCount". Before a plain or preset save: with it on, stamp tdmWmID is
// loaded into the settings the file is written from.
void EnvStoreFileStamp(StgContext* ctx);
void EnvLoadFileStamp(StgContext* ctx);

#endif  // COMMON_ENV_STAMPS_H_
