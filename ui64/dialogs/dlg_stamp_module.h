// Row 1 of the feature module table: the user's stamp list on the edit
// page (text stamps, image stamps, overlays) with its three dialogs, the
// margin and header/footer page, the copy-protection page, and the
// TrueType font choices these pages share with the substitution list.
// The library's row 1 keeps command 327 (the current stamp stored back,
// common/devmode/group_rows.h).
//
// The stamp list lives in the private INI (common/env/stamps.h); the edit
// page's combo 2089 is built once per page window inside a change that is
// rolled back and kept in step by the handlers: item data always equals
// the item's index.
//
// Mends kept here:
//  - A stamp the store refuses (a plain user on a terminal server) leaves
//    no item behind: a new item is taken out again, an edited one gets its
//    old name back, the stamp that was current is loaded again, and message
//    12036 says the stamp was not stored.
//  - A stamp of an unknown kind shows as string 12037 ("read error").
//  - The stamp list read from the INI never drives a loop past 32 stamps.
//  - OK on a stamp dialog whose size, angle or density lies outside the
//    range its node gives (a number typed into the field) shows message
//    12038 with the range, puts the focus on the field and keeps the
//    dialog open: no stamp is stored with a value outside its range.
//
// Thread safety: per context, on the thread that runs its pages.
#ifndef UI64_DIALOGS_DLG_STAMP_MODULE_H_
#define UI64_DIALOGS_DLG_STAMP_MODULE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgControlDef;
struct StgDialogDef;

// Pages of the row.
inline constexpr uint16_t kDlgEditPage = 1003;
inline constexpr uint16_t kDlgStampCharPage = 1022;
inline constexpr uint16_t kDlgStampImagePage = 1023;
inline constexpr uint16_t kDlgOverlayPage = 1037;
inline constexpr uint16_t kDlgMarginPage = 1024;
inline constexpr uint16_t kDlgCopyProtectPage = 4017;

// The edit page's stamp controls.
inline constexpr uint16_t kDlgStampCheck = 2088;
inline constexpr uint16_t kDlgStampCombo = 2089;
inline constexpr uint16_t kDlgStampEditButton = 2090;
inline constexpr uint16_t kDlgNewTextStampButton = 2091;
inline constexpr uint16_t kDlgNewImageStampButton = 2092;
inline constexpr uint16_t kDlgNewOverlayButton = 2407;
inline constexpr uint16_t kDlgStampDeleteButton = 2406;
inline constexpr uint16_t kDlgEditDefaultButton = 2093;
// The stamp dialogs' controls.
inline constexpr uint16_t kDlgCharNameEdit = 2310;
inline constexpr uint16_t kDlgCharTextEdit = 2312;
inline constexpr uint16_t kDlgCharFontChoice = 2314;
inline constexpr uint16_t kDlgCharDefaultButton = 2330;
inline constexpr uint16_t kDlgImageNameEdit = 2339;
inline constexpr uint16_t kDlgImageFileEdit = 2341;
inline constexpr uint16_t kDlgImageDefaultButton = 2347;
inline constexpr uint16_t kDlgOverlayNameEdit = 2584;
inline constexpr uint16_t kDlgOverlayFileEdit = 2586;
inline constexpr uint16_t kDlgOverlayDefaultButton = 2581;
// The margin page's controls.
inline constexpr uint16_t kDlgMarginFaceEdit = 2352;
inline constexpr uint16_t kDlgMarginBackEdit = 2355;
inline constexpr uint16_t kDlgMarginEdit = 2396;
inline constexpr uint16_t kDlgMarginTopBottomEdit = 2605;
inline constexpr uint16_t kDlgMarginDefaultButton = 2357;
inline constexpr uint16_t kDlgHeaderFooterFontChoice = 2647;
inline constexpr uint16_t kDlgMarginFirstGroupControl = 3181;  // 3181-3195
inline constexpr uint16_t kDlgMarginLastGroupControl = 3195;
inline constexpr uint16_t kDlgMarginCreepPicture = 3198;
inline constexpr uint16_t kDlgMarginEdgeCornerChoice = 3209;
inline constexpr uint16_t kDlgMarginPoint = 3199;
inline constexpr uint16_t kDlgMarginUnitButton = 2505;
inline constexpr uint16_t kDlgMarginUnitAnchor = 2664;
// The copy-protection page's controls.
inline constexpr uint16_t kDlgCopyProtectFontChoice = 2948;
inline constexpr uint16_t kDlgCopyProtectDefaultButton = 2973;

// Strings of the row.
inline constexpr uint16_t kDlgStringBuiltInStamp = 10041;
inline constexpr uint16_t kDlgStringDeleteStamp = 10029;
inline constexpr uint16_t kDlgStringDeleteStampNoOverlay = 10063;
inline constexpr uint16_t kDlgStringEditTextStamp = 5005;
inline constexpr uint16_t kDlgStringEditImageStamp = 5006;
inline constexpr uint16_t kDlgStringEditOverlay = 5007;
inline constexpr uint16_t kDlgStringStampNotStored = 12036;
inline constexpr uint16_t kDlgStringStampReadError = 12037;
// "%d" twice: the lowest and the highest value of a field.
inline constexpr uint16_t kDlgStringStampOutOfRange = 12038;

// The list's bounds: at most 32 stamps, the first five built in.
inline constexpr uint32_t kDlgStampLimit = 32;
inline constexpr uint32_t kDlgBuiltInStamps = 5;
// Pending-word requests a stamp dialog reads when it opens: open the
// dependent dialog of the control in the low 16 bits (a new stamp), or
// take the string in the low 16 bits as the title (an edited stamp).
inline constexpr uint32_t kDlgPendingNewStamp = 0x20000000;
inline constexpr uint32_t kDlgPendingStampTitle = 0x2000000;
// The feature bit whose absence collapses the margin page's edge, creep
// and crop group.
inline constexpr int kDlgFeatureBitEdgeGroup = 6;

// The row's control-event entry: pages 1003, 1022, 1023 and 1037 go to
// DlgStampEditControl, 1024 to DlgMarginControl, 4017 to
// DlgCopyProtectControl (a command only when its ID is the control's own);
// every other page answers 0.
int DlgStampModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam, void* data);
// The row's notification entry:
//   3: 2406 greyed while the selection of 2089 is 4 or less (or none);
//      2091, 2092 and 2407 greyed while 2089 holds 32 items or more; the
//      four otherwise end the broadcast without an answer (1, `answered`
//      left 0), so the description decides. A page without combo: 0.
//   7: the stamp preview, then the overlay preview; 1.
// Every other event goes on to the library's row 1.
int DlgStampModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// The edit page's stamp controls and the three stamp dialogs:
//   2089 WM_INITDIALOG: when empty, the list built (see above), then the
//     item of the setting selected; 1. CBN_SELCHANGE: the stamp loaded, the
//     control's value set, the control type run; 1.
//   2088: a real change only (checked while tdmFuncSelectWaterMark is 0, or
//     unchecked while it is 1); checked loads the selected stamp; the
//     control type stores the state; 1. Otherwise 0.
//   2091, 2092, 2407: a new stamp through dialog 1022, 1023 or 1037;
//   2090: the selected stamp edited; 2406: the selected stamp deleted
//     (10041 for a built-in one, confirmation 10063 or 10029); 2093: the
//     control type, then the current stamp loaded again. Each 1.
//   1022/1023/1037 page WM_INITDIALOG: the pending requests, tdmWmKind
//     set to 1, 2 or 3; 0. 2314: the font choice of wdmWmFontName; 2330:
//     the control type, then the font choice reset; 1.
// A missing combo ends an action without a change (0).
int DlgStampEditControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM lparam);
// The margin page (1024): the four margin edits on EN_KILLFOCUS or
// EN_CHANGE (the control type, then the page refreshed; 1), the default
// button (the control type, then 2647 reset; 1), the header/footer font
// choice 2647 of tdmHFFontName (1), and the page initialisation, which
// collapses the edge, creep and crop group while feature bit 6 is off and
// answers 0.
int DlgMarginControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                     WPARAM wparam, LPARAM lparam);
// The copy-protection page (4017): font choice 2948 of
// tdmCopyProtectFontName, default button 2973.
int DlgCopyProtectControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam);

// Collapses the margin page's edge, creep and crop group in `page`'s
// window: the group's controls to the corner of 3199 at 1 x 1, OK, Cancel,
// Help and 2357 up to 3199's top, 2505 up to 2664's top; the dialog to its
// owner's left edge one button height below the owner's top, shorter by
// the distance from 3199's bottom to the OK button's top.
void DlgCollapseMarginPage(StgDialogDef* page);

// --- Font choices ----------------------------------------------------------------

// Where the shared enumeration callback puts the faces it takes.
enum class DlgFontListKind : uint8_t {
  kCombo,         // a combo box: the face, item data = its index
  kSubstitution,  // list 2385: the face padded to 31, " > ", its substitute
};
struct DlgFontListTarget {
  StgContext* ctx = nullptr;
  HWND window = nullptr;
  DlgFontListKind kind = DlgFontListKind::kCombo;
};
// The callback: TrueType families only (TRUETYPE_FONTTYPE), never a face
// that begins with "@"; `lparam` is a DlgFontListTarget. Always 1.
int CALLBACK DlgAddFontFamily(const LOGFONTW* font, const TEXTMETRICW* metric, DWORD type,
                              LPARAM lparam);
// Enumerates the screen's font families into the target. FALSE when no
// screen context can be had.
BOOL DlgEnumScreenFonts(DlgFontListTarget* target);

// Fills `combo` with the TrueType faces and selects the one setting
// `setting` names; without it the user's default face, else item 0, which
// is then stored into the setting. The selected index, or -1 when the
// combo stays empty.
int DlgFillFontChoice(StgContext* ctx, HWND combo, uint32_t setting);
// The combo's selected face into `setting`, its index into the control's
// value.
void DlgTakeFontChoice(StgContext* ctx, const StgControlDef* control, uint32_t setting);
// Selects and stores the default face: the user's default, except under
// the master lock on page 1024 or 4017, where it is the current header/
// footer or copy-protection font; item 0 when the face is missing.
void DlgResetFontChoice(StgContext* ctx, const StgDialogDef* page, HWND combo, uint32_t setting);

#endif  // UI64_DIALOGS_DLG_STAMP_MODULE_H_
