// The settings summary: a list of (label, setting) rows turned into a
// multi-line text, "label value" a line, shown in a read-only multi-line
// edit. Four dialogs show one and rebuild it on every WM_PAINT of the edit:
// the preset maintenance dialog, the quality status dialog (page 1020,
// through the summary module's control-event entry), the version dialog
// and the limitation status dialog (the last without a list: its edit
// shows its bound text setting).
//
// A control's summary list is its tag-4 extra data in the page table:
// word 1 the row count, then per row the label string, the switch setting
// and the detail setting (0: none). Whether a row is shown is decided by
// the show conditions of dlg_summary_conditions.h.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_SUMMARY_H_
#define UI64_DIALOGS_DLG_SUMMARY_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"
#include "ui64/dialogs/dlg_summary_conditions.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// The extra-data tag of a summary list.
inline constexpr uint16_t kDlgSummaryListTag = 4;
// Text sizes in characters, terminator included: a control with a summary
// list, one without.
inline constexpr size_t kDlgSummaryCapacity = 10240;
inline constexpr size_t kDlgPlainTextCapacity = 1025;
// A summary stops, with kDlgSummaryEtc, once a line leaves fewer than this
// many characters.
inline constexpr size_t kDlgSummaryReserve = 256;
// The ending of a summary cut short: five katakana middle dots, then "etc".
inline constexpr char16_t kDlgSummaryEtc[] = u"\u30fb\u30fb\u30fb\u30fb\u30fbetc";

// The quality status dialog and its summary edit.
inline constexpr uint16_t kDlgStatusPage = 1020;
inline constexpr uint16_t kDlgStatusListControl = 2248;

struct DlgSummaryRow {
  uint16_t label = 0;    // string ID of the label
  uint16_t setting = 0;  // switch (or leading) setting, 0 none
  uint16_t detail = 0;   // setting whose value is shown, 0 none
};

// The control's summary list; empty when it has none. The page table's
// generator checks each list's count against its rows.
std::vector<DlgSummaryRow> DlgReadSummaryList(const StgControlDef* control);

// The text of a summary list under `conditions`, at most capacity - 1
// characters: each shown row's label (its string with the formatting
// step) and value, rows apart by CR LF, the last without; an empty text
// setting's row of the text kind gives an empty line. A row's value: the
// detail setting's display text while the switch setting reads option 1
// (or there is no switch), else the switch's own display text; a row with
// neither setting, or whose setting to show is a secret, is its label alone;
// a row whose setting to show has no display text (the description does
// not describe it and it holds no text) is left out, as a hidden row is.
// Once fewer than kDlgSummaryReserve characters remain after a line
// break, kDlgSummaryEtc ends the text.
std::u16string DlgBuildSummaryText(StgContext* ctx, const std::vector<DlgSummaryRow>& rows,
                                   const DlgShowConditions& conditions, size_t capacity);

// Builds the control's text (its summary list under the summary's
// conditions, or without a list its bound text setting, else its window
// text), turns each backslash-n into CR LF when the edit is multi-line and
// sets the window text only when it differs. Nothing without a control
// window.
void DlgBuildSettingsSummary(StgContext* ctx, StgDialogDef* page, StgControlDef* control);

// WM_PAINT of the quality status edit (2248): rebuilds its summary.
// Always 0, so that the page engine's own painting goes on.
int DlgStatusListControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam);

// Control-event entry of the summary module (row 7): page 1020 only, where
// it is DlgStatusListControl; 0 for any other page.
int DlgSummaryModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, WPARAM wparam, LPARAM lparam, void* data);

#endif  // UI64_DIALOGS_DLG_SUMMARY_H_
