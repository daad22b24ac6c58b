// The module's operations on the user's lists: presets applied and stored
// with their names and comments, new user file names, quality sets stored
// with their names, a stamp deleted, the model's custom-size defaults, and
// every list stored again after an upgrade. They sit over the library's
// list code (common/env/preset_list.h, presets.h, quality_sets.h,
// stamps.h, free_sizes.h): every load goes through the module's loader
// (InstLoadSettingsFile), every store through the library's writer.
//
// A load that reads a section other than the printer's (a stamp, a custom
// size, a language section) puts that name in the context's printer-name
// slot for the one load; a scope guard puts the name back on every return.
//
// Counts read from the INI files are bounded wherever they drive a loop:
// 16 presets, 8 quality sets, 32 stamps, 10 custom sizes.
//
// Thread safety: a context belongs to one thread.
#ifndef UI64_SETUP_INST_LISTS_H_
#define UI64_SETUP_INST_LISTS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr uint32_t kInstStampLimit = 32;
inline constexpr int kInstFreeSizeSlots = 10;
// Message: the preset's settings file cannot be used.
inline constexpr uint32_t kInstPresetUnusableMessage = 10023;
// The custom-size slot defaults (A4 in 1/1200 inch, tray 4, portrait).
inline constexpr int32_t kInstFreeSizeDefaultWidth = 9921;
inline constexpr int32_t kInstFreeSizeDefaultLength = 14031;
inline constexpr int16_t kInstFreeSizeDefaultTray = 4;
inline constexpr int16_t kInstFreeSizeDefaultOrient = 1;

// --- Presets ---------------------------------------------------------------

// The preset calls of the page engine: inst_services.h.

// InstApplyPresetByKey: inst_services.h (the favourites list calls it).
// Applies preset n from its package-form copy in the data directory (the
// file name with "ksd", at most 15 characters), read from the language
// section; nothing when there is none. 1 when applied.
int InstApplyPresetFromDataCopy(StgContext* ctx, int n);
// Stores the settings in the preset's file; with names: also the key's
// "Name" and "Comment" from settings 925 and 926. Empties the preset cache
// (also when nothing was stored); the cache call's answer.
int InstSavePresetEntry(StgContext* ctx, LPCWSTR key);
int InstWritePresetFile(StgContext* ctx, LPCWSTR key);
int InstWritePresetSlot(StgContext* ctx, int n);
// Re-saves every preset inside a change that is rolled back; "Readonly"
// of each file is kept. The rollback's answer.
BOOL InstResavePresetFiles(StgContext* ctx);

// --- Quality sets ------------------------------------------------------------

// Stores the settings in the quality set's file (flag 16); with names also
// the key's "Name" from setting 927. TRUE when the file was written.
BOOL InstSaveQualityEntry(StgContext* ctx, LPCWSTR key);
BOOL InstWriteQualityFile(StgContext* ctx, LPCWSTR key);
BOOL InstSaveQualitySlot(StgContext* ctx, int n);
// Re-saves every quality set inside a change that is rolled back.
void InstResaveQualityFiles(StgContext* ctx);
// Setting 927 becomes the "qualityname" of the language section of the
// set's package-form copy (the user's restore path of its file, with
// "ksq"); an empty text when there is none.
void InstLoadQualityNameByKey(StgContext* ctx, LPCWSTR key);
void InstLoadQualityName(StgContext* ctx, int n);
// Appends a set to the quality list ("NoName" for no name). FALSE (the
// line logged) when the entry could not be written.
BOOL InstAppendQualityEntry(StgContext* ctx, LPCWSTR path, LPCWSTR name);
// "QualityCount" = "0".
void InstResetQualityCount(StgContext* ctx);
// "qualityname" of `section` of `file` into name (260 characters).
void InstReadQualityName(LPCWSTR file, LPCWSTR section, LPWSTR name);
// "QualityList<n>", followed by "Name" for kind 1.
BOOL InstFormatQualityNameKey(LPWSTR key, size_t chars, int n, int kind);

// --- Stamps --------------------------------------------------------------------

// InstDeleteStampEntry: inst_services.h (the stamp list's delete button).
// Loads and stores every stamp in turn inside a change that is rolled back.
void InstResaveStamps(StgContext* ctx);
// "StampCount" of the model INI's language section (0 when missing),
// bounded to 32.
uint32_t InstGetModelStampCount(StgContext* ctx);
// Restores the stamp settings of "Stamp<n><language>" of the model INI,
// or of a stamp section of it named whole.
BOOL InstLoadModelStamp(StgContext* ctx, int n);
BOOL InstLoadModelStampSection(StgContext* ctx, LPCWSTR section);
// "StampCount" of `section` of `file`, bounded to 32.
uint32_t InstGetFileStampCount(LPCWSTR file, LPCWSTR section, StgContext* ctx);
// Restores stamp n / a stamp section of any settings file.
BOOL InstLoadFileStampSection(LPCWSTR file, LPCWSTR section, StgContext* ctx);
BOOL InstLoadFileStamp(LPCWSTR file, int n, StgContext* ctx);

// --- Custom sizes ----------------------------------------------------------------

// Fills the 10 cached slots: names from strings 109 + i, sizes from
// "FreeSize<i><language>" of the model INI (defaults above).
void InstLoadFreeSizeDefaults(StgContext* ctx);
// Loads and stores each of the 10 slots inside a change that is rolled back.
void InstResaveFreeSizes(StgContext* ctx);
// "FreeSizeCount" of the model INI's language section when exactly 10, else 0.
int InstGetModelFreeSizeCount(StgContext* ctx);
// "FreeSizeCount" into the language section of the private INI.
BOOL InstSetFreeSizeCount(StgContext* ctx, int count);
// Empties 915-917, then restores 915-919 from "FreeSize<n><language>" of
// the model INI.
BOOL InstLoadModelFreeSize(StgContext* ctx, int n);
// The same from a custom-size section of the model INI named whole.
BOOL InstLoadModelFreeSizeSection(StgContext* ctx, LPCWSTR section);
// The same from free-size section n, or a section named whole, of `file`
// (a bundle).
BOOL InstLoadFileFreeSize(LPCWSTR file, int n, StgContext* ctx);
BOOL InstLoadFileFreeSizeSection(LPCWSTR file, LPCWSTR section, StgContext* ctx);

namespace inst_test {
// Test-only: how many user file names are tried (0: all 10,000).
void SetUserFileLimit(uint32_t limit);
}  // namespace inst_test

#endif  // UI64_SETUP_INST_LISTS_H_
