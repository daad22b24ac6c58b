// Handlers of the setting-group rows that need only the settings core: the
// media commands of the covers and chapters row, the TrueType substitution
// row, and the print-type row's command and most of its events. The rows
// that reach the stores and the description live with the group table
// (common/devmode/group_rows.h).
//
// Every handler answers 0 for a code it does not know and then changes
// nothing, so the fan-out goes on to the next row.
// Thread safety: per context, one thread at a time.
#ifndef COMMON_STG_GROUP_ROWS_H_
#define COMMON_STG_GROUP_ROWS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// --- Covers and chapters: commands 303-307 --------------------------------------
// The media type of one inserted sheet becomes that of all five: 303 takes
// tdmCoverMediaType (404), 304 tdmBackCoverMediaType (405), 305
// tdmMPInputMediaType (406), 306 tdmChapterMediaType (407), 307
// tdmReverseCoverMediaType (409); its stored value (signed 16-bit) is
// written into the other four. Answers 1 for 303-307.
int StgChapterMediaCommand(StgContext* ctx, uint16_t code, void* data, size_t row = 0);

// --- TrueType substitution: event 3 ----------------------------------------------
inline constexpr uint32_t kStgEventControlAvailability = 3;
inline constexpr uint32_t kStgControlDeviceFontList = 2384;
inline constexpr uint32_t kStgDialogUserTtf = 4004;
// {control record of the context's dialog copy, the page being shown,
// out answered flag}.
struct StgControlAvailabilityEvent {
  StgControlDef* control;
  const uint16_t* page;
  uint32_t answered;
};
// For control 2384 only: while tdmCallSrc (706) reads 0 (an application's
// call) or the page is 4004, the control is greyed (state bits 2-3 = 01)
// and `answered` set. Answers 1 for control 2384, 0 for any other.
int StgFontSubstNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// --- Print type and authentication -----------------------------------------------
inline constexpr uint16_t kStgCommandSeparationCycle = 901;
// 901: tdmSeparationSheetCycle (411) = dmCopies when dmCopies is above 0.
// Answers 1 for 901.
int StgPrintTypeCommand(StgContext* ctx, uint16_t code, void* data, size_t row = 0);

inline constexpr uint32_t kStgEventBidiDeviceQuery = 17;     // StgBidiDeviceQueryEvent
inline constexpr uint32_t kStgEventBidiTrayRead = 21;        // DWORD result
inline constexpr uint32_t kStgEventAllResolutionsFlag = 30;  // DWORD include-all flag
inline constexpr uint32_t kStgEventPageControls = 66;        // StgPageEvent
inline constexpr uint32_t kStgEventControlChanged = 67;      // StgPageEvent
struct StgBidiDeviceQueryEvent {
  void* state;  // the bidirectional state record, passed on as it is
  int32_t value;
};
// A page record of the context's dialog copy, and one of its controls.
struct StgPageEvent {
  StgDialogDef* page;
  StgControlDef* control;
};
// The page engine's run-time flag that event 67 raises in the control
// record's flag word: set it up again at the next page refresh, which
// clears it.
inline constexpr int32_t kStgControlInitAgainFlag = 2;

// The print-type row's events that the settings core answers (event 17
// with its StgBidiDeviceQueryEvent is the devmode floor's,
// common/devmode/group_rows.h):
//   21 (not in the graphics module), 54: the DWORD result = 1;
//   30: the capability worker's DWORD include-all flag = 0;
//   66: on page 1003, while tdmFunc2SelectUICtrlCopyGuard (541) is on,
//       controls 2928, 2929 and 2974, and while
//       tdmFunc2SelectUICtrlWaterMark (542) is on, controls 2088-2092, 2406
//       and 2407 are hidden (state bits 0-1 = 1);
//   67: the control record's run-time flag word gets
//       kStgControlInitAgainFlag (the page record is left alone: the
//       sender names a control of it).
// Answers 1 for these events, 0 for every other.
int StgPrintTypeCoreNotify(StgContext* ctx, uint32_t event, void* arg);

// The controls event 66 hides on page 1003.
inline constexpr uint32_t kStgDialogEdit = 1003;
inline constexpr uint32_t kStgCopyGuardControls[] = {2928, 2929, 2974};
inline constexpr uint32_t kStgWatermarkControls[] = {2088, 2089, 2090, 2091, 2092, 2406, 2407};

#endif  // COMMON_STG_GROUP_ROWS_H_
