#include "ui64/shell/inst_preset_refresh.h"

#include <cstring>

#include "common/env/bidi_store.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/printer_store.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/module_ops.h"
#include "common/stg/sys_locks.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_sub_ui.h"

namespace {

constexpr WCHAR kPackInstallDoneKey[] = u"PackInstallDone";
constexpr WCHAR kPresetRefreshKey[] = u"PresetRefresh";
// The feature switch that enables the refresh, the switch-word bit that
// keeps it from users on a terminal server.
constexpr uint32_t kRefreshSwitch = 1;
constexpr int kTerminalServerSwitchBit = 1;
// The printer-wide settings written before the document sheet's refresh.
constexpr int kPrinterWideArea = 2;
constexpr uint16_t kSubDialogMode = 4;

// Two plans describe the same list.
bool SameList(const EnvPresetRefreshPlan& a, const EnvPresetRefreshPlan& b) {
  if (a.entries.size() != b.entries.size()) return false;
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const EnvKnownPreset& x = a.entries[i];
    const EnvKnownPreset& y = b.entries[i];
    if (x.drop != y.drop || std::memcmp(x.path, y.path, sizeof(x.path)) != 0) return false;
  }
  return true;
}

INT ReadPrivateInt(StgContext* ctx, LPCWSTR key) {
  return EnvIniReadInt(EnvGetPrinterSectionName(ctx), key, 0, EnvGetPrivateIniPath(ctx));
}

// The refresh and its marks; a mark that cannot be written is logged. A
// refresh with nothing to do (no usable bundle) is marked as done; one
// whose list could not be written is not, so the next occasion runs it
// again.
void RefreshAndMark(StgContext* ctx) {
  int result = 0;
  bool planned = false;
  {
    EnvGlobalMutexHold hold(ctx);
    EnvPresetRefreshPlan plan;
    planned = EnvPlanPresetRefresh(ctx, &plan) != FALSE;
    if (planned) result = EnvApplyPresetRefresh(ctx, plan);
  }
  UiNoteCall("InstRefreshPresetList ask=0 -> %d", result);
  if (planned && result == 0) {
    EnvLogUnwritten(u"the refreshed preset list (PresetRefresh not marked)",
                    EnvGetPrivateIniPath(ctx));
    return;
  }
  if (!EnvWritePresetRefreshMarkers(ctx))
    EnvLogUnwritten(u"PresetRefresh", EnvGetPrivateIniPath(ctx));
}

void ShowNotice(StgContext* ctx) {
  UiShowMessageStyled(ctx, nullptr, kInstRefreshNoticeMessage, MB_OK | MB_ICONINFORMATION, 0);
}

}  // namespace

int InstRefreshPresetList(StgContext* ctx, BOOL ask) {
  if (ctx == nullptr) return 0;
  EnvPresetRefreshPlan plan;
  {
    EnvGlobalMutexHold hold(ctx);
    if (!EnvPlanPresetRefresh(ctx, &plan)) return 0;
    if (!plan.drops || !ask) return EnvApplyPresetRefresh(ctx, plan);
  }
  // No box under the mutex: the list is read again once the question is
  // answered and applied only when it is still the list asked about. A box
  // that could not be shown asked no one: nothing goes.
  if (UiShowWarningMessageEx(ctx, nullptr, kInstRefreshDropQuestion) != IDOK) return 0;
  EnvGlobalMutexHold hold(ctx);
  EnvPresetRefreshPlan again;
  if (!EnvPlanPresetRefresh(ctx, &again) || !SameList(plan, again)) return 0;
  return EnvApplyPresetRefresh(ctx, again);
}

BOOL InstRunPresetRefresh(StgContext* ctx, int occasion) {
  UiNoteCall("InstRunPresetRefresh occasion=%d", occasion);
  if (ctx == nullptr || ctx->ws == nullptr) return TRUE;
  if (!UiIsFeatureSwitchOn(kRefreshSwitch)) return TRUE;
  if (StgTestSwitchBit(kTerminalServerSwitchBit) && StgGetTerminalServerFlag(ctx) != 0 &&
      StgGetAdminFlag(ctx) == 0)
    return FALSE;
  const INT pack_install_done = ReadPrivateInt(ctx, kPackInstallDoneKey);
  if (occasion == kInstRefreshDeviceSheetOpens && pack_install_done == 1) return TRUE;
  if (occasion == kInstRefreshDocumentSheetOpens &&
      (DlgGetBiDirectFlag(ctx) == 1 || pack_install_done == 1))
    occasion = kInstRefreshDeviceSheetApplied;
  if (ReadPrivateInt(ctx, kPresetRefreshKey) != 0) return TRUE;

  switch (occasion) {
    case kInstRefreshDeviceSheetApplied:
      break;
    case kInstRefreshDeviceSheetOpens:
      if (EnvIsTerminalServer(ctx->printer)) return TRUE;
      ShowNotice(ctx);
      break;
    case kInstRefreshDocumentSheetOpens: {
      if (EnvIsTerminalServer(ctx->printer)) return TRUE;
      UiStateBlock* block = UiGetStateBlock(ctx);
      if (block != nullptr) block->refresh_dialog = 1;
      ShowNotice(ctx);
      UiOpenSubUi(ctx, kSubDialogMode, kInstRefreshPage, nullptr);
      if (block != nullptr) block->refresh_dialog = 0;
      if (block == nullptr || block->accepted != 1) return TRUE;
      EnvWriteSettingsClass(ctx->printer, ctx, kPrinterWideArea, 0);
      break;
    }
    default:
      return TRUE;
  }
  RefreshAndMark(ctx);
  return TRUE;
}
