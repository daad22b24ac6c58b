// The user's colour-matching list and its setting-group row (row 2): named
// colour profiles kept in the private INI, in the section of the display
// language (L, the code of tdmLanguageID):
//   [L] "CmmCount" (default 0), "CmmMax" (16), "CmmDefault" (4);
//   ["ColorMatching<n><L>"] "tdmColorMatchingMode" (the entry's name) and
//     "wdmColorProfilePath" (its profile file), 260 characters each.
// A colour-matching selection (133 for every object while tdmAdjustMode is
// 0, else 961/962/963 for text, line and image) holding 200 + n names
// entry n; any other value names none (-1).
//
// The entries are edited through the dialog controls that carry them: the
// name edit 2823 and the file edit 2825 of dialog 4011, bound to
// wdmUserSetName (927) and wdmColorProfilePath (991), and the list choice
// 2256 of dialog 4010, bound to tdmColorMatchingMode (133). A control's
// bound setting is the one its identifier names.
//
// What the INI holds is outside input: CmmMax counts at most 16 and
// CmmCount lies in [0, CmmMax], so a list value never passes 215 and a
// saved selection fits its byte.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DEVMODE_COLOR_MATCHING_LIST_H_
#define COMMON_DEVMODE_COLOR_MATCHING_LIST_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgControlDef;
struct StgItemRow;

// A selection value 200 + n names entry n.
inline constexpr uint32_t kStgCmmListValueBase = 200;
inline constexpr int32_t kStgCmmMaxEntries = 16;
// Names and paths of entries are read into buffers of this many characters.
inline constexpr size_t kStgCmmTextChars = 260;

// The INI values, bounded as above (CmmDefault as read).
int32_t StgGetColorMatchingCount(StgContext* ctx);
BOOL StgSetColorMatchingCount(StgContext* ctx, int32_t n);
int32_t StgGetColorMatchingMax(StgContext* ctx);
int32_t StgGetColorMatchingDefault(StgContext* ctx);
// "ColorMatching<n><L>" into buffer; FALSE, buffer empty, when it does not
// fit.
BOOL StgFormatCmmSection(StgContext* ctx, LPWSTR buffer, size_t capacity, int32_t n);

// The controls above in the context's dialog table, or null.
const StgControlDef* StgFindCmmNameControl(const StgContext* ctx);
const StgControlDef* StgFindCmmFileControl(const StgContext* ctx);
const StgControlDef* StgFindCmmSelectControl(const StgContext* ctx);
// A control's bound setting (the one its identifier names), and the setting
// its description key names (StgFindEntryByNodeKey); null when none.
const StgItemRow* StgGetControlBoundSetting(const StgContext* ctx, const StgControlDef* control);
const StgItemRow* StgGetControlKeySetting(const StgContext* ctx, const StgControlDef* control);

// Entry n's name and path into the name and file controls' bound settings
// (load) or the settings their description keys name (select). An n not
// below CmmCount takes entry 0; a negative n empties both texts.
void StgLoadColorMatchingEntry(StgContext* ctx, int32_t n);
void StgSelectColorMatchingEntry(StgContext* ctx, int32_t n);
// The bound settings' texts into entry n; only for 0 <= n < CmmCount.
void StgStoreColorMatchingEntry(StgContext* ctx, int32_t n);
// Removes entry n (nothing for n outside [0, CmmCount)): the later entries'
// keys move one section down as they are, the old last section stays in the
// file, the bound settings hold the last entry moved.
void StgDeleteColorMatchingEntry(StgContext* ctx, int32_t n);

// The entry the stored value of setting `id` names, or -1.
int32_t StgGetColorMatchingIndexOf(StgContext* ctx, uint32_t id);
// The entry the list choice's bound setting names, or -1.
int32_t StgGetSelectedColorMatchingIndex(StgContext* ctx);

// The record of group events 34 and 35: a change of the colour settings by
// a page whose flag word has kStgCmmChangeFlag keeps and restores the
// selection in force.
inline constexpr uint32_t kStgCmmChangeFlag = 0x20;
struct StgCmmChangeRecord {
  uint32_t flags;
};
struct StgCmmChangeHolder {  // event 35
  StgCmmChangeRecord* change;
};
// Keeps the selection in force (its stored value, flag 1/2/4/8 for
// 133/961/962/963).
void StgSaveColorMatchingSubMode(StgContext* ctx);
// Event 34: writes the kept values back, broadcasts 36, saves the user
// quality set in use again and broadcasts 35.
void StgRestoreColorMatchingSubMode(StgContext* ctx, const StgCmmChangeRecord* change);
// Event 35: forgets the kept values.
void StgClearColorMatchingSubMode(StgContext* ctx, const StgCmmChangeRecord* change);
// Event 36: while a user quality set is in use, a selection naming an entry
// that no longer exists takes the value the quality set gives (found under
// a rolled-back change, so nothing else moves).
void StgRevalidateColorMatchingSelections(StgContext* ctx);

// The list conditions of the constraint programs: 1292 the selected entry
// is below CmmDefault (-1 when none), 1293 the list is full, 1294 the file
// control's path passes StgIsColorProfilePathValid; 0 for others.
int32_t StgColorMatchingCondition(StgContext* ctx, uint32_t id);
// The installed module's profile check (StgModuleOps::color_profile_check);
// 1 for every path in a module without one.
int StgIsColorProfilePathValid(LPCWSTR path);

// Events of the row.
inline constexpr uint32_t kStgEventCmmCopyLimits = 15;
inline constexpr uint32_t kStgEventListValueText = 16;
inline constexpr uint32_t kStgEventCmmRestore = 34;
inline constexpr uint32_t kStgEventCmmClear = 35;
inline constexpr uint32_t kStgEventCmmRevalidate = 36;
inline constexpr uint32_t kStgEventControlPicture = 56;
inline constexpr uint32_t kStgEventControlFlag = 58;
struct StgCmmCopyEvent {  // 15
  LPCWSTR source;
  LPCWSTR destination;
  uint32_t keep_count;
};
struct StgListTextEvent {  // 16; the buffer carries its capacity
  uint32_t string_id;
  LPWSTR buffer;
  size_t capacity;
};
struct StgControlPictureEvent {  // 56
  const StgControlDef* control;
  uint32_t picture_id;
  uint32_t value;
};
struct StgControlFlagEvent {  // 58
  const StgControlDef* control;
  uint32_t flag;
};

// Row 2, commands 111-124 (each answers 1; others 0): 111 add, 112 delete
// the selected entry, 113 store into it, 114-117 select and 118-121 store
// the entry 133/961/962/963 names, 122/123 offer 113/111 to the rows, 124
// select the entry the selection in force names.
int StgColorMatchingCommand(StgContext* ctx, uint16_t code, void* data, size_t row = 0);
// Row 2, notifications: 15 copies CmmMax and CmmDefault between INI files
// (0 without a language code, and 0 at the first key it cannot write: the
// last error tells), 16 gives the name of entry ID - 565 for
// string IDs 565-580 (0 for other IDs), 36 revalidates, 56 and 58 answer
// the density pictures and flag controls; 1 for these, 0 for others.
int StgColorMatchingNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

#endif  // COMMON_DEVMODE_COLOR_MATCHING_LIST_H_
