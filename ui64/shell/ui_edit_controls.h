// The edit control types: text edits bound to a text setting, and the
// numeric edit that shows a setting's option code as a fixed-point number,
// lengths in display units (0.1 mm or 0.01 inch) while the setting keeps
// 1200-dpi dots. Numbers are parsed by UiParseFixedPoint and written by
// EnvFormatFixedPoint, both with the display language's decimal mark.
//
// Thread safety: the thread that owns the page windows. The last accepted
// text of each numeric edit is kept per thread so that a refused keystroke
// can be undone in place.
#ifndef UI64_SHELL_UI_EDIT_CONTROLS_H_
#define UI64_SHELL_UI_EDIT_CONTROLS_H_

#include <cstdint>

#include "common/stg/item_table.h"
#include "platform/user/user_types.h"

struct StgContext;

// Largest typed length, compared with the text read as a plain integer:
// metric display, inch display.
inline constexpr int64_t kUiEditMetricLengthLimit = 45455070;
inline constexpr int64_t kUiEditInchLengthLimit = 1789569;
// Value-block word marking a password field.
inline constexpr uint16_t kUiEditPasswordField = 256;
// The free-size pages whose length fields are kept inside the node's size
// limits when they lose the focus.
inline constexpr uint16_t kUiFreeSizePage = 1017;
inline constexpr uint16_t kUiFreeSizeInputPage = 1041;

// The number in `text` with as many decimals as `scale` has powers of ten
// (10: one, 100: two; 0 and 1: none): a '-' before the first digit makes it
// negative, other characters before it are skipped, further decimals are
// ignored and missing ones count as 0. The decimal mark is ',' for the
// display languages that write one, else '.'. A text without digits, a
// null text and a magnitude above INT32_MAX give 0.
int32_t UiParseFixedPoint(LPCWSTR text, uint32_t scale, const StgContext* ctx);

// --- Text edits --------------------------------------------------------------
// Sets the text limit: the node's character count (260 at most for controls
// with the 260-character attribute), else the member's capacity less one;
// a password field shows '*' and its setting becomes a secret, which no
// store or settings file takes. 0.
int UiInitEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Shows the setting's text (a stored backslash-n is a line break in a
// multi-line edit) when it differs from the window's. 0.
int UiRefreshEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// EN_KILLFOCUS trims blanks at both ends (unless the control keeps them)
// and stores the trimmed text; EN_CHANGE and EN_UPDATE store the text as
// the member holds it in the ANSI code page. 1 for EN_CHANGE and EN_UPDATE,
// else 0.
int UiOnEditCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control, WPARAM wparam,
                    LPARAM lparam);

// --- Numeric edit --------------------------------------------------------------
// The text limit: the node's character count (6 without a node) plus the
// unit's length. 0.
int UiInitNumericEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// Rewrites the text from the setting unless the typed text already stands
// for the current value. 0.
int UiRefreshNumericEdit(StgContext* ctx, StgDialogDef* page, StgControlDef* control);
// EN_CHANGE writes the typed number (a refused one puts the last accepted
// text and caret back and beeps); EN_UPDATE adjusts the text limit for the
// unit. 1 when a value was written, else 0.
int UiOnNumericEditCommand(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           WPARAM wparam, LPARAM lparam);
// WM_KILLFOCUS: takes the text, runs the change check, keeps the free-size
// fields inside their limits and marks the setting for the next refresh.
// 0.
int UiOnNumericEditMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM wparam, LPARAM lparam);

#endif  // UI64_SHELL_UI_EDIT_CONTROLS_H_
