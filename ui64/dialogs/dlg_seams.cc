// The shell's operations that the dialogs call and whose code is built
// elsewhere: each answers as with nothing to do and notes the call.
#include "common/stg/item_table.h"
#include "ui64/dialogs/dlg_neighbours.h"
#include "ui64/core/ui_call_record.h"

namespace {

unsigned PageId(const StgDialogDef* page) { return page != nullptr ? page->id : 0; }
unsigned ControlId(const StgControlDef* control) {
  return control != nullptr ? control->control_id : 0;
}

}  // namespace

int UiDrawOverlayPreview(StgContext*, StgDialogDef* page, StgControlDef* control, HDC,
                         const RECT*) {
  UiNoteCall("UiDrawOverlayPreview page=%u control=%u -> 0", PageId(page), ControlId(control));
  return 0;
}
