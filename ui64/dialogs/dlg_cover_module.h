// Row 4 of the feature module table: covers, slip sheets and chapters.
// The row runs the cover (1030), back-cover (1043), reverse-cover (4014)
// and slip-sheet (1031) dialogs with their tray combos, whose entries mark
// the tray the printer reported as the default for the purpose, and their
// tray labels (tray name, paper size, orientation and paper type); the
// overview (1042) with its read-only chapter list; and the chapter dialog
// (1044), where a user types a page list such as "1,3-5" and adds, deletes
// or clears chapter entries. The page lists are read and merged by the
// chapter list's one merge (common/stg/chapter_pages.h, chapter_list.h).
// The library's row 4 keeps commands 303-307 and the chapter list's store
// events; this row answers its own codes first and hands every other code
// on to it.
//
// Mends kept here:
//  - The saved copy of the begin-change and rollback events holds
//    wdmChapterMax + 1 entries and is made again when the limit changes.
//  - Cancel of the chapter dialog restores the chapter count only after a
//    Delete or Delete all made in that dialog.
//  - Row columns lie at left + (right - left) * k / 320 of the row.
//  - A tray value the tray table does not know is no tray: its label shows
//    no size, icon or paper type, and no separator bit marks it.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_COVER_MODULE_H_
#define UI64_DIALOGS_DLG_COVER_MODULE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "common/stg/chapter_list.h"
#include "common/stg/chapter_pages.h"
#include "platform/base/win_types.h"
#include "platform/user/control_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// Pages of the row.
inline constexpr uint16_t kDlgCoverPage = 1030;
inline constexpr uint16_t kDlgSlipSheetPage = 1031;
inline constexpr uint16_t kDlgCoverOverviewPage = 1042;
inline constexpr uint16_t kDlgBackCoverPage = 1043;
inline constexpr uint16_t kDlgChapterPage = 1044;
inline constexpr uint16_t kDlgReverseCoverPage = 4014;
// The page whose tray labels show their own window text.
inline constexpr uint16_t kDlgTrayConfigPage = 1010;

// Controls.
inline constexpr uint16_t kDlgCoverTrayCombo = 2440;
inline constexpr uint16_t kDlgSlipSheetTrayCombo = 2443;
inline constexpr uint16_t kDlgBackCoverTrayCombo = 2752;
inline constexpr uint16_t kDlgReverseCoverTrayCombo = 2846;
inline constexpr uint16_t kDlgChapterTrayCombo = 2771;
inline constexpr uint16_t kDlgChapterPageEdit = 2776;
inline constexpr uint16_t kDlgChapterList = 2800;
inline constexpr uint16_t kDlgChapterDeleteButton = 2802;
inline constexpr uint16_t kDlgOverviewChapterBox = 2726;
inline constexpr uint16_t kDlgOverviewChapterList = 2813;
// The options page's paper combos, whose settings name a tray's paper.
inline constexpr uint16_t kDlgOptionPageId = 1011;
inline constexpr uint16_t kDlgOptionPaperSizeCombo = 2168;
inline constexpr uint16_t kDlgOptionPaperMediaCombo = 2170;

// Commands.
inline constexpr uint16_t kDlgCommandAddChapters = 300;
inline constexpr uint16_t kDlgCommandDeleteChapter = 301;
inline constexpr uint16_t kDlgCommandClearChapters = 302;

// Strings.
inline constexpr uint16_t kDlgStringConfirmDelete = 10064;
inline constexpr uint16_t kDlgStringConfirmClear = 12001;
inline constexpr uint16_t kDlgStringMainSourceChapter = 10074;
inline constexpr uint16_t kDlgStringLabelSeparator = 854;
inline constexpr uint16_t kDlgStringCoverMarker = 916;
inline constexpr uint16_t kDlgStringSlipSheetMarker = 911;
inline constexpr uint16_t kDlgStringReverseCoverMarker = 919;
inline constexpr uint16_t kDlgStringChapterMarker1 = 912;
inline constexpr uint16_t kDlgStringChapterMarker2 = 913;
inline constexpr uint16_t kDlgStringChapterMarker3 = 914;
// Text of the placeholder rows of the owner-drawn chapter lists.
inline constexpr WCHAR kDlgChapterPlaceholder[] = u"ABCDEFG";
// The tray index without orientation icon or paper type.
inline constexpr uint32_t kDlgTrayWithoutPaper = 29;
// No tray: a value the tray table does not know.
inline constexpr uint32_t kDlgNoTray = 0xFFFFFFFFu;
// The orientation icons: 6193 and 6194.
inline constexpr uint32_t kDlgOrientationIcon = 6193;

// Row 4's private block: the module's saved copy of the chapter array (one
// StgAllocZero block, DlgSavedChapters), or null.
struct DlgCoverBlock {
  void* saved_chapters;
};
static_assert(sizeof(DlgCoverBlock) == 8, "row 4 asks for 8 bytes of private data");

// The saved copy: its capacity, then capacity + 1 entries.
struct DlgSavedChapters {
  uint32_t capacity;
  StgChapterEntry entries[1];
};

// The row's command entry: 300 adds the page list, 301 and 302 delete the
// selected entry and all entries after their confirmation (OK/Cancel);
// each answers 1. Every other code (303-307 among them) goes on to the
// library's row 4.
int DlgCoverModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row);
// The row's control-event entry: pages 1030, 1031, 1043 and 4014 go to
// DlgCoverTrayControl, 1042 and 1044 to DlgChapterControl; other pages 0.
int DlgCoverModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam, void* data);
// The row's notification entry:
//   1 clears the block's pointer, 2 frees the saved copy (both 0);
//   3 for the Delete button (2802): greyed while the chapter list has no
//     selection or the selected row is empty; 1 whatever it decides;
//   11 revalidates the entries' trays and print choices (1);
//   25 on page 1044: OK recounts the trays in use, Cancel restores the
//     count a Delete made in the dialog saved (0);
//   26 saves the array into the copy, 27 copies it back (0).
// A block that could not be allocated (data null) is left alone. Every
// other event goes on to the library's row 4.
int DlgCoverModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// Pages 1030, 1031, 1043, 4014. A WM_COMMAND for another control id
// answers 0. WM_INITDIALOG of a tray combo fills it with its marker (1);
// the tray labels paint (DlgPaintTrayLabel). Anything else 0.
int DlgCoverTrayControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam);
// Pages 1042 and 1044: the page-list edit emptied on page 1044's
// WM_INITDIALOG (0); the tray labels; the chapter lists (WM_INITDIALOG:
// revalidated and filled with placeholder rows, row 0 selected, 1;
// WM_DRAWITEM: one row, 1; a selection change refreshes the page, 0);
// the chapter switch's warning 10074 (0); the chapter tray combo filled
// with its markers (1). Anything else 0.
int DlgChapterControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam);

// The tray index of a tray option code; kDlgNoTray for a code the tray
// table does not know.
uint32_t DlgFindTrayIndex(uint32_t option_code);
// The marker string of a cover-type combo entry of stored value `value`:
// `marker` when the bidi flag byte has `flag_bit` and `value` equals the
// default tray setting `default_tray_id`; else 0.
uint16_t DlgCoverTrayMarker(StgContext* ctx, uint32_t default_tray_id, uint8_t flag_bit,
                            uint16_t marker, uint64_t value);
// The marker string of a chapter tray combo entry (912, 913, 914 or 0) of
// stored value `value` and option code `code`, from the chapter default
// trays (those wdmChapterTrayMax allows), the flag byte and the separator
// masks. Values compare as 16-bit numbers.
uint16_t DlgChapterTrayMarker(StgContext* ctx, uint64_t value, uint32_t code);
// Fills a tray combo from its node's enabled options, each entry's text
// followed by three blanks and its marker string when `marker` gives one,
// its data the option code, then selects the setting's value. A control
// without bound setting is left alone.
using DlgTrayMarkerFn = std::function<uint16_t(uint64_t value, uint32_t code)>;
void DlgFillTrayCombo(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                      const DlgTrayMarkerFn& marker);

// The tray label (modes 0 full, 1 size, 2 name). WM_ERASEBKGND posts
// WM_PAINT to the control and answers 1; WM_PAINT paints the control's
// window and answers 1; anything else 0. `tray` is the tray index of the
// control's value, kDlgNoTray when it has none.
// DlgPaintTrayPaperLabel (inst_services.h) is mode 0.
int DlgPaintTrayLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      UINT message, uint32_t tray, int mode);
int DlgPaintTraySizeLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                          UINT message, uint32_t tray);
int DlgPaintTrayNameLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                          UINT message, uint32_t tray);
// The label's drawing into `dc` over `rect`.
void DlgDrawTrayLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      HDC dc, const RECT& rect, uint32_t tray, int mode);

// Column k's left edge in a chapter row: left + (right - left) * k / 320.
LONG DlgChapterColumn(const RECT& row, int k);
// One row of an owner-drawn chapter list (draw-entire or select actions).
void DlgDrawChapterRow(StgContext* ctx, const StgDialogDef* page, const DRAWITEMSTRUCT& item);
// A chapter row's tray text: the tray value's option code through the
// setting of the chapter dialog's own tray combo, as a display string.
std::u16string DlgChapterTrayText(StgContext* ctx, int16_t tray);

// The page lists, with their messages shown (warning icon, OK, the printer
// name as caption, owner the chapter dialog) and the focus back on the
// page-list edit.
// 0 when the text holds only digits, ',' and '-'; else 1 after 12047/12049.
int DlgCheckPageListChars(StgContext* ctx, StgDialogDef* page, std::u16string_view text);
// The number of items found, or -1 after the message.
int DlgParsePageList(StgContext* ctx, StgDialogDef* page, StgPageList* list,
                     std::u16string_view text);
void DlgSortPageList(StgContext* ctx, StgPageList* list);
// 0, the list's row n - 1 selected and repainted; or 1 after the message,
// the array and the tray settings as they were.
int DlgMergeChapterEntries(StgContext* ctx, StgDialogDef* page, const StgPageList& list);
// Command 300: the page-list edit's text through the check, the parser, the
// sort and the merge.
void DlgAddChapterPages(StgContext* ctx);
// Delete and Delete all (after the confirmation): the count before is
// saved for the dialog's Cancel; the list's selection follows.
void DlgDeleteChapterEntry(StgContext* ctx);
void DlgClearChapterEntries(StgContext* ctx);
// The trays in use counted again from the kind-0 entries (OK of page
// 1044).
void DlgRecountChapterTrays(StgContext* ctx);
// Group event 11: each entry's tray and print choice through the node
// actions of 1003 and 1004 (the working values put back).
void DlgRevalidateChapterTrays(StgContext* ctx);

// The tray label of a paper-source page. Without a control, an erase
// (WM_ERASEBKGND) paints (WM_PAINT) the first label of the table that the
// page shows. A missing or hidden control, or one not in the table: 0;
// otherwise what the tray label painter answers.
LRESULT UiPaintFirstTrayLabel(StgContext* ctx, const StgDialogDef* page,
                              const StgControlDef* control, UINT message);

#endif  // UI64_DIALOGS_DLG_COVER_MODULE_H_
