// The preset list refresh of the user-interface module: the list brought
// in line with the printer's bundle (restore copies whose default left the
// bundle or no longer fits go, the bundle's defaults come in again), once
// per printer when the sheets open or their changes are applied.
//
// The drop and add rules are the library's (common/env/preset_bundle.h,
// EnvPlanPresetRefresh); this is the road around them: the question
// before entries go, the occasions, and the marks that the refresh ran.
//
// Thread safety: a context belongs to one thread; the list is read and
// written under the machine-wide mutex, which is never held while a
// message box is up.
#ifndef UI64_SHELL_INST_PRESET_REFRESH_H_
#define UI64_SHELL_INST_PRESET_REFRESH_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Messages of the refresh: the notice before it runs (information) and the
// question before entries leave the list (warning, OK and Cancel).
inline constexpr uint32_t kInstRefreshNoticeMessage = 7004;
inline constexpr uint32_t kInstRefreshDropQuestion = 10017;
// The page the document sheet opens before the refresh (mode 4).
inline constexpr uint16_t kInstRefreshPage = 1011;

// When the sheets call the refresh.
inline constexpr int kInstRefreshDocumentSheetOpens = 0;
inline constexpr int kInstRefreshDeviceSheetApplied = 1;
inline constexpr int kInstRefreshDeviceSheetOpens = 2;

// Refreshes the preset list against the bundle. With `ask` non-zero and
// entries to drop, asks first; any answer but OK (Cancel, or a box that
// could not be shown) changes nothing. The import's result
// (non-zero on success), 0 when nothing was done: no bundle, a bundle
// whose references do not all expand, the user did not agree, or the list
// changed while the question was up.
int InstRefreshPresetList(StgContext* ctx, BOOL ask);

// The sheets' road: runs the refresh once per printer at an occasion above, by the feature
// switch, the terminal-server rules, "PackInstallDone" and the
// "PresetRefresh" mark; after a refresh the marks are written (printer
// data and private INI), even when the refresh itself did nothing, so it is
// not tried again. 1; 0 when the terminal-server rule refuses (switch-word
// bit 1, tdmTSE set, tdmAdmin clear).
BOOL InstRunPresetRefresh(StgContext* ctx, int occasion);

#endif  // UI64_SHELL_INST_PRESET_REFRESH_H_
