#include "ui64/entry/ui_pending.h"

#include "common/stg/item_table.h"
#include "ui64/entry/ui_call_record.h"

namespace {

template <typename T>
T Answer(T UiCallRecord::*answer, T fixed) {
  const UiCallRecord* record = UiGetCallRecord();
  return record != nullptr ? record->*answer : fixed;
}

}  // namespace

const UiControlType* UiGetControlTypeRows(size_t* count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}

StgControlDef* UiFindControlAtPoint(StgDialogDef*, int x, int y) {
  UiNoteCall("UiFindControlAtPoint %d,%d -> none", x, y);
  return nullptr;
}

uint16_t UiGetComboItemTipId(const StgControlDef* control, uint32_t option_id) {
  UiNoteCall("UiGetComboItemTipId control=%u option=%u -> 0",
             control != nullptr ? control->control_id : 0u, option_id);
  return 0;
}
