// Custom paper sizes as the paper steps see them: the paper codes that
// stand for custom sizes and their record slots, the fixed sizes of the
// devmode (256) and of the print size (448) in the context's record cache,
// and the conversions between 0.01 inch and 0.1 mm.
//
// The ten user sizes live in the private INI, one section per slot and
// display language ("FreeSize<n><language>"), holding settings 915-919 by
// member name. Every load and save by key goes through the settings-file
// engine with the section name in the printer-name slot, so a damaged
// section is refused whole, secrets never move and writes are atomic. Each
// user slot n also has four slot settings (1118 + 4n ...) that the
// description's rules read.
//
// Thread safety: a context is used by one thread at a time.
#ifndef COMMON_ENV_FREE_SIZES_H_
#define COMMON_ENV_FREE_SIZES_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Ten user sizes; with the two fixed sizes twelve codes.
int EnvGetFreeSizeSlotCount(const StgContext* ctx);
int EnvGetFreeSizeCodeCount(const StgContext* ctx);
// 384 <= code <= 393.
bool EnvIsUserFreeSizeCode(uint32_t code);
// The code of `slot` among the first `rows` rows of the code table (0-9 ->
// 384-393, 10 -> 256, 11 -> 448); 0 when not found or rows <= slot.
uint32_t EnvFreeSizeSlotToCode(int slot, int rows, const StgContext* ctx);
// The slot of `code`; 0 when the code has none (the same as for 384).
int EnvFreeSizeCodeToSlot(uint32_t code, StgContext* ctx);
// The same, but -1 for a code that has no slot: callers that would load or
// overwrite a size use this form so an unknown code never reaches slot 0.
int EnvFindFreeSizeSlot(uint32_t code);

// The slot settings of the user slots: rows of {width, length, tray,
// orientation} setting IDs, ended by a zero row.
struct EnvFreeSizeSlotSettings {
  uint16_t width;
  uint16_t length;
  uint16_t tray;
  uint16_t orientation;
};
extern const EnvFreeSizeSlotSettings EnvFreeSizeSlotTable[11];

// "FreeSize<n><language code>" into `buffer` of `capacity` characters
// (always terminated). FALSE when it does not fit.
BOOL EnvFormatFreeSizeSection(LPWSTR buffer, size_t capacity, int n, StgContext* ctx);

// Loads: settings 915-919 cleared, then read from `section` of the private
// INI; the loaded width, length, tray and orientation are copied to the slot
// settings of the slot that `section` names (none: nothing copied). TRUE
// when the section was read; a missing or damaged section leaves 915-919
// cleared and answers FALSE.
BOOL EnvLoadFreeSizeByKey(StgContext* ctx, LPCWSTR section);
BOOL EnvLoadFreeSizeSlot(StgContext* ctx, int n);
// The same into the source-paper settings 920-924 (keys of 915-919); the
// slot settings are not touched.
BOOL EnvLoadSourceFreeSizeByKey(StgContext* ctx, LPCWSTR section);
BOOL EnvLoadSourceFreeSizeSlot(StgContext* ctx, int n);
// Saves settings 915-919 into `section` (replaced whole) and, once written,
// copies them to the slot settings. TRUE when written; FALSE (the slot
// settings untouched) when not.
BOOL EnvSaveFreeSizeByKey(StgContext* ctx, LPCWSTR section);
BOOL EnvSaveFreeSizeSlot(StgContext* ctx, int n);
// Settings 916-919 to the slot settings of the user slot whose section name
// is `section` (compared without case); 0 when no slot has that name, else
// 1.
int EnvCopyEditSizeToSlot(StgContext* ctx, LPCWSTR section);
// Cached record n (0-9) to its slot settings.
void EnvApplyFreeSizeSlot(StgContext* ctx, int n);
// Fills records 0-9 from the private INI once per context (pending bit
// 0x4000000): the sections are loaded inside a change that is rolled back,
// so the settings stay as they were, then every record goes to its slot
// settings.
void EnvLoadAllFreeSizes(StgContext* ctx);
inline constexpr uint32_t kEnvFreeSizesLoadedFlag = 0x4000000;

// Cached record n (0-11) to settings 915-919 or 920-924.
void EnvFreeSizeSlotToEdit(StgContext* ctx, int n);
void EnvFreeSizeSlotToSource(StgContext* ctx, int n);
// Settings 915-919 or 920-924 to cached record n (0-11): user name from the
// name setting, default name and name from string 109 + n (the graphics
// module puts the user's name in all three and loads no string).
void EnvEditToFreeSizeSlot(StgContext* ctx, int n);
void EnvSourceToFreeSizeSlot(StgContext* ctx, int n);

// Settings-file fix-ups. After a full restore: the custom sizes the
// restored settings use (output paper 46, paper 8) are saved in their
// slots and cached. Before a plain save: they are loaded into the settings
// the file is written from.
void EnvStoreFileFreeSizes(StgContext* ctx);
void EnvLoadFileFreeSizes(StgContext* ctx);

// For 256 and 448: fills record `slot` from settings 340-343 or 344-347 and
// the name from string 752 or 753 (UTF-16, 32 characters with terminator).
// Other codes and slots outside the cache do nothing.
void EnvCacheFixedFreeSize(StgContext* ctx, uint32_t code, int slot);

// Setting 8 is 256 and the display unit is not metric.
bool EnvIsCustomSizeWithUnit(const StgContext* ctx);

// 0.01 inch -> the smallest 0.1 mm that converts back to at least `value`.
uint32_t EnvInchToMm(uint32_t value);
// 0.1 mm -> 0.01 inch, truncated.
uint32_t EnvMmToInch(uint32_t value);

#endif  // COMMON_ENV_FREE_SIZES_H_
