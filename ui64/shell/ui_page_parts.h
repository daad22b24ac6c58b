// What the stages of the page engine share: the binding and layout
// (ui_page_bind.cc), the refresh (ui_page_refresh.cc), the commands
// (ui_page_commands.cc), the OK (ui_page_apply.cc) and the dialog
// procedures that call them (ui_page_engine.cc). The pages and preset codes
// the engine treats by id, the row helpers, and each stage's entry for the
// dialog procedure. Internal to the engine; the thread that owns the sheet.
#ifndef UI64_SHELL_UI_PAGE_PARTS_H_
#define UI64_SHELL_UI_PAGE_PARTS_H_

#include <cstddef>
#include <cstdint>

#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/user/user_types.h"
#include "ui64/core/ui_context.h"
#include "ui64/shell/ui_hover_tip.h"

namespace ui_page {

// Pages the engine treats by id.
constexpr uint16_t kPagePresetEdit = 1007;
constexpr uint16_t kPageDialogOption = 1011;
constexpr uint16_t kPageFreeSize = 1017;
constexpr uint16_t kPageSavePreset = 1032;
constexpr uint16_t kPageDependent = 1041;

constexpr uint16_t kTypeSpin = 0x17;

constexpr uint32_t kPageKindDocument = 0x1;
constexpr uint32_t kPageKindDevice = 0x2;

constexpr uint64_t kPresetBase = 119;  // option code of preset entry 0
constexpr int kPresetEntries = 16;

inline const StgItemRow* Row(const StgContext* ctx, uint32_t id) {
  return StgFindEntry(&ctx->tables, id);
}

inline uint64_t OptionCode(const StgContext* ctx, uint32_t id) {
  const StgItemRow* row = Row(ctx, id);
  return row != nullptr ? StgReadOptionCode(ctx, row) : 0;
}

inline void WriteOptionCode(StgContext* ctx, uint32_t id, uint64_t code) {
  if (const StgItemRow* row = Row(ctx, id)) StgWriteOptionCode(ctx, row, code);
}

// The current preset entry (option code of tdmPresetNo - 119), taken as
// the signed difference; callers check the range they need.
inline int64_t CurrentPreset(const StgContext* ctx) {
  return static_cast<int64_t>(OptionCode(ctx, kStgIdPresetNo)) - static_cast<int64_t>(kPresetBase);
}

inline StgControlDef* Control(StgDialogDef* page, size_t i) {
  return const_cast<StgControlDef*>(StgGetDialogControl(page, i));
}

inline void RemoveTip(StgContext* ctx, HWND window) {
  UiShowControlTip(ctx, nullptr, window, 0, 0);
}

inline bool IsSystemAtLeast(DWORD major) {
  OSVERSIONINFOW info{};
  return EnvGetOsVersion(&info) && info.dwMajorVersion >= major;
}

// The page's own rule: false when it refuses (answers 1 or leaves the
// accepted flag 0). The accepted flag is as before afterwards.
bool PageRulePasses(StgContext* ctx, StgDialogDef* page, UiStateBlock* block);

// WM_COMMAND of a page: the preset saves, the closing commands, help, and
// the controls' own commands with the refresh after them. The dialog
// procedure's answer.
INT_PTR OnPageCommand(StgContext* ctx, StgDialogDef* page, HWND window, WPARAM wparam,
                      LPARAM lparam);

// PSN_APPLY of a page: the page rule, the commit of the sheet's settings
// and the device sheet's lock steps. Answers whether the notification is
// finished (its result set).
bool OnPageApply(StgContext* ctx, StgDialogDef* page, HWND window, UiStateBlock* block);

}  // namespace ui_page

#endif  // UI64_SHELL_UI_PAGE_PARTS_H_
