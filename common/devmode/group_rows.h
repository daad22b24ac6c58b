// Handlers of the setting-group rows that reach the stores and the
// description: the stamps row's command, the custom paper size row, the
// locks row's notifications and the print-type row's notifications (the
// core's part of that row is common/stg/group_rows.h).
//
// Every handler answers 0 for a code it does not know and then changes
// nothing, so the fan-out goes on to the next row.
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DEVMODE_GROUP_ROWS_H_
#define COMMON_DEVMODE_GROUP_ROWS_H_

#include <cstddef>
#include <cstdint>

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// --- Stamps and watermarks: command 327 ------------------------------------------
inline constexpr uint16_t kStgCommandSaveStamp = 327;
// While tdmFuncSelectWaterMark (60) is on and the option code of tdmWmID
// (118) is below the stamp count, the current stamp settings are saved as
// that stamp. Answers 1 for 327.
int StgStampsCommand(StgContext* ctx, uint16_t code, void* data, size_t row = 0);

// --- Custom paper size: events 38-47, 51, 55 ---------------------------------------
inline constexpr uint32_t kStgEventSizeFieldRead = 38;      // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeFieldWrite = 39;     // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeFieldShow = 40;      // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeFieldDots = 41;      // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeChanged = 42;        // none
inline constexpr uint32_t kStgEventSizeSpinWrite = 43;      // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeRange = 46;          // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeDialog = 47;         // StgSizeDialogEvent
inline constexpr uint32_t kStgEventSizeOwnValue = 51;       // StgSizeFieldEvent
inline constexpr uint32_t kStgEventSizeFieldDotsLate = 55;  // StgSizeFieldEvent
// {control record, value, minimum, valid flag}.
struct StgSizeFieldEvent {
  const StgControlDef* control;
  int32_t value;
  int32_t minimum;
  uint32_t valid;
};
// {dialog record, control record}.
struct StgSizeDialogEvent {
  const StgDialogDef* dialog;
  const StgControlDef* control;
};

// The custom paper size row's notifications. While the paper is the user
// size shown in inches and wdmInputFreeSizeType (1019) is 1, the length
// fields (2682-2687) and width fields (2689-2694) of the input dialog work
// on tdmPaperINCHLength (594) and tdmPaperINCHWidth (595):
//   38, 40: value = 594 or 595;  39: 594 or 595 = value;
//   41, 55: 594 or 595 = value (1200-dpi dots) in display units;
//   42: StgUpdateInchPaperSize;  43: for the spin controls, 594 or 595 = value;
//   44 (StgMergePaperRecord): 594/595 = the devmode's length/width in 0.01
//      inch;  45 (StgCustomPaperDimsEvent): the devmode's length/width =
//      594/595 in 0.1 mm, and the record keeps them.
// Always:
//   46: value = maximum, minimum = minimum, valid = 1 when the control has a
//       free-size range (StgGetControlFreeSizeRange), in dots;
//   47 (not in the graphics module): for dialog 1017, while the companion
//       interface has filled its capability count, every custom-size slot
//       is applied; then the control the record's key names runs the paper
//       change of kind 3 (2017) or 4 (2023, 2053);
//   51: value = 1 for the size fields 2220, 2224, 2392, 2394, 2398, 2400,
//       2682-2684 and 2689-2691.
// Answers 1 for these events, 0 for every other.
int StgCustomSizeNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// Brings the inch entry (594/595) in line with the free-size sides (341
// length, 340 width) in display units, kept inside the limits of the input
// dialog's shown length and width fields where their description nodes
// allow the sides. Nothing without both fields; 594 and 595 are written only
// when they change.
void StgUpdateInchPaperSize(StgContext* ctx);

// --- Locks: events 59 and 60 ----------------------------------------------------------
inline constexpr uint32_t kStgEventPresetLocks = 59;
inline constexpr uint32_t kStgEventQualityLocks = 60;
// 59 carries the administrator's locks into the preset files, 60 into the
// quality files (lock_propagation.h). Answers 1 for both. `arg`, when
// given, is an EnvLockEventRecord the pass's changes and failure go to.
int StgLocksNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// --- Print type and authentication: events ------------------------------------------
// Event 17 (not in the graphics module): the StgBidiDeviceQueryEvent's value
// = the device's answer for its state record (EnvBidiQueryDeviceForState). Event 32 (the devmode
// merge's quality event: the description's current
// value of the entry's setting), 34 (the kept colour-matching selection
// written back) and 35 (forgotten; color_matching_list.h has their
// records), and the core's events
// (StgPrintTypeCoreNotify).
int StgPrintTypeNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

#endif  // COMMON_DEVMODE_GROUP_ROWS_H_
