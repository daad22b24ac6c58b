#include "ui64/entry/ui_pending.h"

#include "ui64/entry/ui_call_record.h"

int UiQueryControlHidden(StgContext*, const DscNode*, uint32_t control_id) {
  UiNoteCall("UiQueryControlHidden control=%u", control_id);
  return 0;
}
