#include "ui64/entry/ui_pending.h"

#include "ui64/entry/ui_call_record.h"

DWORD UiMergeDevmode(StgContext*, const DEVMODEW* devmode, uint32_t flags) {
  UiNoteCall("UiMergeDevmode flags=0x%08x devmode=%s", flags, devmode != nullptr ? "in" : "none");
  return 1;
}

int UiQueryControlHidden(StgContext*, const DscNode*, uint32_t control_id) {
  UiNoteCall("UiQueryControlHidden control=%u", control_id);
  return 0;
}
