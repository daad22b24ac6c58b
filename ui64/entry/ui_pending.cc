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

namespace {

template <typename T>
T Answer(T UiCallRecord::*answer, T fixed) {
  const UiCallRecord* record = UiGetCallRecord();
  return record != nullptr ? record->*answer : fixed;
}

}  // namespace

void UiRunPostChangeAction(StgContext*, int32_t kind) {
  UiNoteCall("UiRunPostChangeAction kind=%d", kind);
}

const UiControlType* UiGetControlTypeRows(size_t* count) {
  if (count != nullptr) *count = 0;
  return nullptr;
}

StgControlDef* UiFindControlAtPoint(StgDialogDef*, int x, int y) {
  UiNoteCall("UiFindControlAtPoint %d,%d -> none", x, y);
  return nullptr;
}

void UiShowControlTip(StgContext*, StgControlDef* control, HWND, int, int) {
  if (control != nullptr) UiNoteCall("UiShowControlTip %u", control->control_id);
}

void UiPaintHoverTip(StgContext*) { UiNoteCall("UiPaintHoverTip"); }

int UiOnControlValueChanged(StgContext*, StgDialogDef*, StgControlDef* control, uint64_t,
                            int write) {
  const int answer = Answer(&UiCallRecord::value_change_refused, 0);
  UiNoteCall("UiOnControlValueChanged %u write=%d -> %d",
             control != nullptr ? control->control_id : 0u, write, answer);
  return answer;
}

int UiShowRuleMessage(StgContext*, const StgMessageDef* entry, HWND) {
  UiNoteCall("UiShowRuleMessage %u -> 0", entry != nullptr ? entry->key : 0u);
  return 0;
}

int UiOpenDependentDialog(StgContext*, StgDialogDef*, const DscNode*, int kind) {
  UiNoteCall("UiOpenDependentDialog kind=%d -> 0", kind);
  return 0;
}

int UiOpenSubUi(StgContext* ctx, uint16_t mode, uint16_t page_id, HWND) {
  const int answer = Answer(&UiCallRecord::sub_ui_result, 0);
  if (UiStateBlock* block = UiGetStateBlock(ctx)) block->accepted = Answer(&UiCallRecord::sub_ui_accepted, DWORD{0});
  UiNoteCall("UiOpenSubUi mode=%u page=%u -> %d", mode, page_id, answer);
  return answer;
}

void UiClearConflictDialogGuard(StgContext*, UINT, WPARAM, LPARAM, int) {}

int UiShowWarningMessage(StgContext*, HWND, uint32_t message_id) {
  const int answer = Answer(&UiCallRecord::message_answer, 0);
  UiNoteCall("UiShowWarningMessage %u -> %d", message_id, answer);
  return answer;
}

int UiShowWarningMessageBase(StgContext*, HWND, uint32_t message_id, uint16_t extra_style) {
  const int answer = Answer(&UiCallRecord::message_answer, 0);
  UiNoteCall("UiShowWarningMessageBase %u style=%u -> %d", message_id, extra_style, answer);
  return answer;
}

int UiShowSystemErrorMessage(StgContext*, DWORD code, HWND) {
  UiNoteCall("UiShowSystemErrorMessage %u", code);
  return 1;
}

BOOL UiIsFileReadable(LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::file_readable, FALSE);
  UiNoteCall("UiIsFileReadable -> %d", answer);
  return answer;
}

BOOL UiIsNotFileDialogPage(const StgDialogDef*) { return TRUE; }

BOOL UiFileNameHasPageExtension(const StgDialogDef*, LPCWSTR) {
  const BOOL answer = Answer(&UiCallRecord::file_extension, FALSE);
  UiNoteCall("UiFileNameHasPageExtension -> %d", answer);
  return answer;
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
