// Quality sets: settings files that hold only the image-quality settings
// (the quality-marked rows), one of the eight the printer's quality list
// names (preset_list.h). The user macro settings choose one: while
// tdmUseUserMacro is 1, the option code of tdmUserPrintMacro minus 135 is
// the set's number.
//
// Every file goes through the settings-file engine (settings_file.h): a
// damaged file is refused whole and a write replaces the file whole. The
// file of a list key is checked first (EnvReadListFilePath): a key that
// names a path outside the driver's folders counts as missing, so nothing
// is read from, written to or repaired into it.
//
// Thread safety: a context belongs to one thread; the engine holds the
// machine-wide mutex for each transfer.
#ifndef COMMON_ENV_QUALITY_SETS_H_
#define COMMON_ENV_QUALITY_SETS_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Restores the quality file of `key` ("QualityList<n>") with the quality
// selection (flag 0x10), then loads the set's name into wdmUserSetName.
// TRUE when the restore succeeded. The Slot form takes n 0-7 (FALSE, and
// nothing happens, for other numbers).
BOOL EnvApplyQualityByKey(StgContext* ctx, LPCWSTR key);
BOOL EnvApplyQualitySlot(StgContext* ctx, int n);

// The value of `key` followed by "Name" into setting 927 (wdmUserSetName);
// an empty text when missing.
void EnvLoadQualityName(StgContext* ctx, LPCWSTR key);
// Setting 927's text written as the value of `key` followed by "Name".
BOOL EnvSaveQualityName(StgContext* ctx, LPCWSTR key);

// Saves the current quality settings into the file of `key` / of set n
// (flag 0x10). FALSE when the key names no usable file or the save failed.
BOOL EnvSaveQualityByKey(StgContext* ctx, LPCWSTR key);
BOOL EnvSaveQualitySlot(StgContext* ctx, int n);

// The user's copy of a quality set: the per-user restore path of the set's
// file (EnvBuildUserKsrPath) with extension "ksq", restored with flags
// 0x2010 (quality selection, read from the language section), then the
// set's name. TRUE when the restore succeeded.
BOOL EnvApplyUserQualityByKey(StgContext* ctx, LPCWSTR key);
BOOL EnvApplyUserQualitySlot(StgContext* ctx, int n);

// The set the user macro settings choose (0-7), or -1.
int EnvGetUserQualitySlot(StgContext* ctx);

// The settings files' quality step: after a full restore, the settings are
// saved into the set the user macro settings choose (with its name when the
// module's operations table asks for it); before a plain or
// preset save, that set is loaded into the settings the file is written
// from. Nothing while no set is chosen. Call with the real printer name in
// the context's printer-name slot.
void EnvStoreFileQualitySet(StgContext* ctx);
void EnvLoadFileQualitySet(StgContext* ctx);

#endif  // COMMON_ENV_QUALITY_SETS_H_
