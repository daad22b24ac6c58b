// The feature module table: the user-interface module's ten setting-group
// rows (group_handlers.h), one per page module, in the order of every walk:
//
//   row  module                              command  control event  notification
//   0    presets                             -        DlgPresetModuleControl, DlgPresetModuleNotify
//   1    stamps, overlays, dialog fonts      library  DlgStampModuleControl, DlgStampModuleNotify
//   2    quality, colour, colour profiles    DlgQualityModuleCommand, DlgQualityModuleControl,
//                                            library
//   3    custom paper sizes                  DlgFreeSizeModuleCommand, DlgFreeSizeModuleControl,
//                                            DlgFreeSizeModuleNotify
//   4    covers, slip sheets, chapters       DlgCoverModuleCommand, DlgCoverModuleControl,
//                                            DlgCoverModuleNotify
//   5    installable options                 -        DlgOptionModuleControl  -
//   6    TrueType font substitution          -        DlgFontSubstModuleControl  library
//   7    settings summary                    -        DlgSummaryModuleControl  -
//   8    setting locks                       DlgLockModuleCommand, DlgLockModuleControl,
//                                            DlgLockModuleNotify
//   9    print type, authentication          DlgPrintTypeModuleCommand, DlgPrintTypeModuleControl,
//                                            DlgPrintTypeModuleNotify
//
// "library" is the settings library's row (common/devmode/group_answers.h),
// "-" a handler that answers 0. A page module puts its own codes in front
// of the library's row and hands every other code on to it.
//
// Three walks reach the rows, each in row order up to the first non-zero
// answer: commands (StgNotifySettingChanged; the handler is told its row
// offset), notifications (StgBroadcastGroupEvent) and the page engine's
// control events (UiModuleControlEvent). Each context copies the rows at
// creation (row 4 gets its zero-filled 8-byte block, then event 1) and
// frees them at release (event 2 first). A module keeps its per-context
// state in its private block, the settings or the context's work area:
// the table itself holds none.
//
// The rooms of the module are floors (core < setup < shell < dialogs <
// entry), each including only those below it. This table is the one road
// upward: the page engine of the shell and the settings library reach the
// dialogs' page modules only through the rows the attach installs in the
// operations table, never by an include or a direct call.
//
// Thread safety: the table is read-only; a context's walks run on its
// thread.
#ifndef UI64_DIALOGS_DLG_MODULE_TABLE_H_
#define UI64_DIALOGS_DLG_MODULE_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "platform/base/win_types.h"
#include "ui64/dialogs/ui_page_modules.h"

// The page engine's private message after a conflict or refusal message of
// a setting change, or after a refused preset save: the module that owns
// the control moves the keyboard focus to it. wParam is the key of the
// message just shown, or 0.
inline constexpr UINT kDlgMessageRefocus = 0x8007;

// A page and the module that owns it. A module that owns only some controls
// of a page (whole_page false) answers for those; the page's other
// controls belong to the module that owns the whole page, if any.
struct DlgPageOwner {
  uint16_t page = 0;
  uint8_t row = 0;
  bool whole_page = true;
  const char* name = "";  // the page's name in the page table
};
// The ownership rows, by module row; writes their count.
const DlgPageOwner* DlgGetPageOwners(size_t* count);
// The row whose module owns the whole page, or -1.
int DlgFindPageModule(uint32_t page_id);

// Availability query (event 3): a module that owns the control writes its
// decision (0 available, 1 greyed) into the control's availability bits,
// sets `answered` and ends the broadcast (answers 1). Without a control,
// nothing (0).
int DlgAnswerAvailability(StgControlAvailabilityEvent* event, int greyed);

// Offers the refocus message for `control` to the modules (through the
// control-event walk) with the key of the message just shown; the walk's
// answer.
int DlgSendRefocus(StgContext* ctx, StgDialogDef* page, StgControlDef* control, uint32_t key);

#endif  // UI64_DIALOGS_DLG_MODULE_TABLE_H_
