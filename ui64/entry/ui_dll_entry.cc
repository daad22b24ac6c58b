/*
 * Connects the user-interface module to the settings library when the loader attaches it, and
 * disconnects it at detach. UiDllEntry keeps the module handle and passes the library a table of
 * callbacks, through which the library reaches this module's context, paper, message and
 * settings-file steps.
 */
#include "ui64/entry/ui_dll_entry.h"

#include "common/devmode/library_attach.h"
#include "ui64/setup/ui_common_block.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/dialogs/ui_page_modules.h"
#include "ui64/setup/ui_paper.h"
#include "ui64/core/ui_post_change.h"
#include "ui64/setup/inst_services.h"

namespace {

HINSTANCE g_instance = nullptr;

void StoreLanguageCode(StgContext* ctx) { InstGetHelpLanguageCode(ctx); }

// The merge's quality step has no answer to give.
void ApplyUserQuality(StgContext* ctx) { UiApplyUserQualityAtMerge(ctx); }

}  // namespace

const StgModuleOps& UiModuleOps() {
  static const StgModuleOps ops = [] {
    // Starts from the library's own table, so a slot not assigned below keeps the library's entry.
    // The finished table is static, which keeps its address valid after attach returns.
    StgModuleOps o = kStgUiModuleOps;
    o.on_context_created = UiOnContextCreated;
    o.on_context_destroyed = UiOnContextDestroyed;
    o.store_language_code = StoreLanguageCode;
    o.import_request_block = UiImportCommonBlock;
    o.paper_extent = UiGetPaperExtent;
    o.apply_user_quality_at_merge = ApplyUserQuality;
    o.settings_file_merge = InstSettingsFileMerge;
    o.settings_file_job_control = InstSettingsFileJobControl;
    o.settings_file_message = InstSettingsFileMessage;
    o.post_change = UiRunPostChangeAction;
    o.global_mutex_released = InstShowHeldMessages;
    o.group_rows = DlgGetModuleTable();
    o.show_wait_window = UiShowWaitWindow;
    o.close_wait_window = UiCloseWaitWindow;
    o.color_profile_check = DlgIsValidColorProfile;
    return o;
  }();
  return ops;
}

BOOL UiDllEntry(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      // Set before the library's attach and cleared after its detach, so that code run by either
      // can still ask for the handle.
      g_instance = instance;
      StgLibraryAttach(instance, &UiModuleOps());
      break;
    case DLL_PROCESS_DETACH:
      StgLibraryDetach();
      g_instance = nullptr;
      break;
    default:
      break;
  }
  return TRUE;
}

HINSTANCE UiGetModuleInstance() { return g_instance; }
