// The graphics module's settings-file steps: the restore under the name the
// module's callers use, and the user quality set re-applied by the devmode
// merge.
//
// Thread safety: per context, one thread at a time; the restore takes the
// machine-wide mutex of the context for its whole run.
#ifndef GR64_BASE_GR_SETTINGS_FILE_H_
#define GR64_BASE_GR_SETTINGS_FILE_H_

#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"

// The library's restore (EnvRestoreSettingsFromFile), which asks the
// installed module table for what this module does its own way: the
// closing merge is GrMergeDevmode with 0x10000008 and the adjust mode is
// not held; custom sizes are cached with the user's name in all three name
// texts. 1 on success, 0 on failure; the transfer result stays readable.
BOOL EnvRestoreSettingsFile(HANDLE printer, LPCWSTR file, uint32_t flags, StgContext* ctx);

// With tdmUseUserMacro (176) 1 and tdmUserPrintMacro (179) 32-39 or 160:
// restores the settings file that "QualityList<179 - 32>" of the printer's
// list section names ("QualityList128" for 160) with the quality selection
// (0x1010). The set's name is never loaded.
void GrApplyUserQualityAtMerge(StgContext* ctx);

#endif  // GR64_BASE_GR_SETTINGS_FILE_H_
