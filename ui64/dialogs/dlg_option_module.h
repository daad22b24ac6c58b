// Row 5 of the feature module table: installable options and the tray
// configuration, page 1011 of the printer properties. The check list
// (2164) installs and removes the options of the option table
// (dlg_option_table.h) by writing their printer-wide settings; the tray
// list (2166) shows each input tray with its paper, orientation and media,
// and the detail controls set the selected tray's paper (2168), media
// (2170), orientation (2173, 2175) and lock (2551). The row answers no
// commands and no notifications.
//
// Safe forms and mends kept here:
//  - Every value written is checked first: a setting whose known values
//    (StgIsValidSettingValue) do not hold the value, or a negative value,
//    is not written.
//  - Removing option 352 or 358 leaves memory type 1 and 605 (the table's
//    uninstall lists).
//  - A tray option without a tray pair entry, or whose tray index is past
//    the 32 trays, is skipped rather than taken for tray 0.
//
//  - A rebuilt tray list keeps its four columns instead of adding four
//    more each time.
//  - The paper and media choices are option codes, the tray settings keep
//    stored values: each is mapped through the tray setting's value list
//    both ways.
//
// The tray list is an owner-drawn list view in its report view; the
// selected tray option lives in the context's state block.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_OPTION_MODULE_H_
#define UI64_DIALOGS_DLG_OPTION_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "common/stg/chapter_list.h"
#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/dialogs/dlg_option_table.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

inline constexpr uint16_t kDlgOptionPage = 1011;
inline constexpr uint16_t kDlgOptionCheckList = 2164;
inline constexpr uint16_t kDlgOptionTrayList = 2166;
inline constexpr uint16_t kDlgOptionPaperSize = 2168;
inline constexpr uint16_t kDlgOptionMedia = 2170;
inline constexpr uint16_t kDlgOptionPortrait = 2173;
inline constexpr uint16_t kDlgOptionLandscape = 2175;
inline constexpr uint16_t kDlgOptionTrayLock = 2551;
inline constexpr uint16_t kDlgOptionDefault = 2176;

// Check glyphs: not installed, not installed greyed, installed, installed
// greyed; orientation marks (6193 + 1 the other way).
inline constexpr uint32_t kDlgGlyphOff = 7001;
inline constexpr uint32_t kDlgGlyphOffGreyed = 7002;
inline constexpr uint32_t kDlgGlyphOn = 7003;
inline constexpr uint32_t kDlgGlyphOnGreyed = 7004;
inline constexpr uint32_t kDlgOrientationGlyph = 6193;
// Column titles of the tray list: 6001-6004.
inline constexpr uint32_t kDlgTrayColumnTitles = 6001;
inline constexpr uint32_t kDlgTrayColumns = 4;

// Tray settings of tray t (0-31).
inline constexpr uint32_t kDlgTrayCount = 32;
inline constexpr uint32_t kDlgTrayInstalled = 10111;
inline constexpr uint32_t kDlgTrayOrientation = 10143;
inline constexpr uint32_t kDlgTrayPaper = 10175;
inline constexpr uint32_t kDlgTrayMedia = 10207;
inline constexpr uint32_t kDlgTrayLock = 10239;

// Flags of a toggle and of the enforcement.
inline constexpr int kDlgOptionTrays = 1;
inline constexpr int kDlgOptionRepaint = 2;

// The row's control-event entry: page 1011 only.
int DlgOptionModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam, void* data);

// The option table's row of an option; null when it has none. Every model
// shares the one table.
const DlgOptionRow* DlgFindOptionRow(uint32_t option_id, const StgContext* ctx);
// Setting A holds value A and, when given, B holds value B.
bool DlgIsOptionInstalled(const StgContext* ctx, const DlgOptionRow& row);
// The row's fixing condition holds.
bool DlgIsOptionFixed(const StgContext* ctx, const DlgOptionRow& row);
// A check-list item is greyed: the list is, the row is fixed, or (without
// a row) items 285-288 while tdmOutputOptionTypeRemote (10062) is 0.
bool DlgIsOptionItemGreyed(const StgContext* ctx, const StgControlDef* list, uint32_t option_id);
// Writes `value` into the setting unless the setting does not exist, the
// value is negative or the setting's known values refuse it. True when
// written.
bool DlgWriteOptionSetting(StgContext* ctx, uint32_t setting, int64_t value);
// Installs a removed option (A, B, the install list) or removes an
// installed one (1 - A, the uninstall list), then enforces the required
// options. The flags of the row and of the enforcement.
int DlgToggleOption(StgContext* ctx, const DlgOptionRow& row);
// For every row of the table with a required list that is installed while
// none of its required options is: the first required option (the second
// when the first is `changed` or has no row) gets its settings A and B.
// Bit 0 when such a row has the tray flag, bit 1 the repaint flag.
int DlgEnforceRequiredOptions(StgContext* ctx, const DlgOptionRow* changed);
// The same over the rows `rows` (ended by key 0).
int DlgEnforceRequiredOptionsIn(StgContext* ctx, const DlgOptionRow* rows,
                                const DlgOptionRow* changed);

// The tray pair table's row of a tray option; the terminating row (code 0)
// when there is none.
const StgChapterTrayRow* DlgFindTrayPairRow(uint32_t option_id);
// The tray index (0-31) of a tray option; -1 when it has no pair entry or
// its index is past the trays.
int DlgTrayIndex(uint32_t option_id);

// The tray list's options: each option (in order, 0 ends the list) that
// `disabled` does not refuse is listed and its tray marked installed; each
// refused one is not listed and its tray marked not installed. Marks are
// written only when they differ. The listed options.
std::vector<uint32_t> DlgMarkTrays(StgContext* ctx, const std::vector<uint32_t>& options,
                                   const std::function<bool(uint32_t)>& disabled);
// The tray option the list shows selected (0 none), and choosing one.
uint32_t DlgGetSelectedTray(const StgContext* ctx);
void DlgSelectTray(StgContext* ctx, uint32_t option_id);
// Fills the tray list (a list view) of `page` from the control's description
// node while it is empty and no refresh runs, selects the tray option and
// loads its details into the detail controls.
void DlgFillTrayList(StgContext* ctx, StgDialogDef* page, StgControlDef* list);
// The selected tray's paper, media, orientation and lock into the detail
// controls of `page`.
void DlgLoadTrayDetails(StgContext* ctx, StgDialogDef* page);

#endif  // UI64_DIALOGS_DLG_OPTION_MODULE_H_
