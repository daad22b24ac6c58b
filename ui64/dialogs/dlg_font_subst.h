// Row 6 of the feature module table: TrueType font substitution. For every
// TrueType face of the machine the user picks the printer font that
// replaces it. The table lives in the devmode's font lists (settings
// 10004/10005, ui64/setup/ui_fonts.h); the page shows it as a two-column
// list (2385) beside the printer fonts (2384) and replaces the devmode's
// table after every change. The printer-data tables are never written
// here; the page engine keeps the table that was in force when the dialog
// opened, for Cancel. The library's row 6 answers the availability of
// 2384 (greyed while tdmCallSrc is 0 and always on page 4004).
//
// A row of 2385: the face padded with spaces to 31 characters, " > ", the
// printer font from character 34 on. A face longer than 31 characters is
// cut to 31, so the printer column stays at 34.
//
// Mend: when the table's memory cannot be had, the devmode keeps its table
// (the user's earlier edits stay), one debug line says so and the store
// answers FALSE; nothing reloads the stored table over the edits.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_FONT_SUBST_H_
#define UI64_DIALOGS_DLG_FONT_SUBST_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

inline constexpr uint16_t kDlgTtfPage = 1009;
inline constexpr uint16_t kDlgUserTtfPage = 4004;
inline constexpr uint16_t kDlgTtfFaceText = 2383;
inline constexpr uint16_t kDlgPrinterFontList = 2384;
inline constexpr uint16_t kDlgSubstList = 2385;
inline constexpr uint16_t kDlgTtfDefaultButton = 2386;
inline constexpr uint16_t kDlgUserTtfFaceText = 2291;

// A row's columns: the face in 0-30, " > " in 31-33, the printer font from
// 34; names of at most 32 characters.
inline constexpr size_t kDlgSubstFaceChars = 31;
inline constexpr size_t kDlgSubstFontColumn = 34;
inline constexpr size_t kDlgFontNameChars = 32;

// The row's control-event entry: pages 1009 and 4004 go to
// DlgFontSubstControl; every other page answers 0.
int DlgFontSubstModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                              UINT message, WPARAM wparam, LPARAM lparam, void* data);
// The two lists and the default button:
//   2385 WM_INITDIALOG: the rows of the screen's TrueType faces, row 0
//     selected, its face in 2383/2291, 2384 scrolled to the top with no
//     selection; LBN_SELCHANGE: the face shown, the row's printer font
//     selected in 2384 (scrolled to the top while 2384 is greyed);
//     WM_DRAWITEM: two columns. Each 1.
//   2384 WM_INITDIALOG: the printer fonts but those beginning with "@";
//     LBN_SELCHANGE: with a row of 2385 selected, its printer font replaced
//     by the choice, the table stored, the sheet told (PSM_CHANGED);
//     without one nothing changes; WM_DRAWITEM: one column. Each 1.
//   2386 (its own command): the printer's stored table reloaded, 2385
//     built again, PSM_CHANGED, the page refreshed with re-evaluation; 1.
// Anything else 0.
int DlgFontSubstControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam);

// The row of 2385 for `face` with its current substitute.
std::u16string DlgFormatSubstRow(StgContext* ctx, const std::u16string& face);
// The row's face: its first 32 characters without trailing spaces.
std::u16string DlgSubstRowFace(const std::u16string& row);
// The row's printer font: from character 34 on, at most 32 characters.
std::u16string DlgSubstRowFont(const std::u16string& row);

// Builds the substitution table from the rows of `list` (128 bytes an
// entry; rows whose printer font is printer font 0 are left out) and
// replaces the devmode's table with it. FALSE, the devmode's table kept,
// when the memory cannot be had or the table is refused.
BOOL DlgStoreFontSubstTable(StgContext* ctx, HWND list);

#endif  // UI64_DIALOGS_DLG_FONT_SUBST_H_
