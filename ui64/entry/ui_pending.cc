#include "ui64/entry/ui_pending.h"

#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/stg/item_table.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"

namespace {

constexpr size_t kMessageChars = 1024;

int ShowResourceMessage(StgContext* ctx, HWND owner, uint32_t message_id, UINT type) {
  WCHAR text[kMessageChars] = {};
  EnvLoadString(ctx, message_id, text, kMessageChars, FALSE);
  LPCWSTR caption = ctx != nullptr ? EnvGetPrinterName(ctx) : u"";
  return MessageBoxW(owner != nullptr ? owner : GetActiveWindow(), text, caption, type);
}

}  // namespace

void UiRunPostChangeAction(StgContext*, int32_t kind) {
  UiNoteCall("UiRunPostChangeAction kind=%d", kind);
}

LONG UiCallCommonPropertySheet(HWND, void*, LPARAM, LONG*) {
  UiNoteCall("UiCallCommonPropertySheet -> -1");
  return -1;
}

int UiShowWarningMessageEx(StgContext* ctx, HWND owner, uint32_t message_id) {
  const int answer = ShowResourceMessage(ctx, owner, message_id, MB_ICONWARNING | MB_OKCANCEL);
  UiNoteCall("UiShowWarningMessageEx id=%u -> %d", message_id, answer);
  return answer;
}

int UiShowMessageStyled(StgContext* ctx, HWND owner, uint32_t message_id, uint16_t style,
                        uint16_t extra_style) {
  const int answer = ShowResourceMessage(ctx, owner, message_id, UINT{style} | UINT{extra_style});
  UiNoteCall("UiShowMessageStyled id=%u -> %d", message_id, answer);
  return answer;
}

int UiOpenSubUi(StgContext* ctx, uint16_t mode, uint16_t page_id, HWND) {
  const UiCallRecord* record = UiGetCallRecord();
  const DWORD accepted = record != nullptr ? record->sub_ui_accepted : 0;
  if (UiStateBlock* block = UiGetStateBlock(ctx)) block->accepted = accepted;
  UiNoteCall("UiOpenSubUi mode=%u page=%u -> 0", mode, page_id);
  return 0;
}
