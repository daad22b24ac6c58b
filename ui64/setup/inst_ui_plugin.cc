#include "ui64/setup/inst_ui_plugin.h"

#include <cstring>

#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/spool/spooler.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"
#include "platform/user/compstui.h"
#include "platform/user/prop_sheet.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/ui_state_flags.h"
#include "ui64/setup/inst_log.h"

namespace {

// The install path as the registry code gives it (ANSI, terminator
// included) and as the loader takes it.
constexpr size_t kPathBytes = 260;
constexpr int kPathChars = 260;
// lParam2 of the sheet callback's add function: not used.
constexpr LPARAM kAddPageUnused = 0;

// Finds the plug-in and loads it with both exports; FALSE (debug line
// written) when any of it is missing.
bool LoadPlugin(StgContext* ctx, UiPluginBlock& p) {
  char path[kPathBytes] = {};
  p.assigned = EnvIsUiPluginAssigned(ctx) ? 1 : 0;
  p.path_found = EnvFindUiPluginPath(ctx, path, sizeof(path)) ? 1 : 0;
  if (p.assigned == 0) return false;  // the usual case: nothing to say
  if (p.path_found == 0) {
    InstLogLine("plug-in page: the assigned plug-in is not registered with a path");
    return false;
  }
  p.module = nullptr;
  p.get_interface = p.dispose_interface = p.api = p.handle = nullptr;
  WCHAR wide[kPathChars] = {};
  if (MultiByteToWideChar(CP_ACP, 0, path, -1, wide, kPathChars) <= 0) {
    InstLogLine("plug-in page: the install path cannot be converted");
    return false;
  }
  p.module = LoadLibraryW(wide);
  if (p.module == nullptr) {
    InstLogLine("plug-in page: %s cannot be loaded (error %u)", path,
                static_cast<unsigned>(GetLastError()));
    return false;
  }
  if (StgFindModelEntryByName(ctx, ctx->ws->driver_name) == nullptr) {
    InstLogLine("plug-in page: the driver has no model entry");
    return false;
  }
  p.get_interface = reinterpret_cast<void*>(GetProcAddress(p.module, kEnvUiPluginGetInterfaceName));
  p.dispose_interface =
      reinterpret_cast<void*>(GetProcAddress(p.module, kEnvUiPluginDisposeInterfaceName));
  if (p.get_interface == nullptr || p.dispose_interface == nullptr) {
    InstLogLine("plug-in page: %s lacks %s", path,
                p.get_interface == nullptr ? kEnvUiPluginGetInterfaceName
                                           : kEnvUiPluginDisposeInterfaceName);
    return false;
  }
  return true;
}

// The interface and the plug-in's handle; FALSE (debug line written) when
// either is refused.
bool OpenPlugin(UiPluginBlock& p) {
  auto get = reinterpret_cast<EnvUiPluginGetInterfaceFn>(p.get_interface);
  EnvUiPluginApi* api = nullptr;
  if (get(kEnvUiPluginInterfaceId, &api) != 0 || api == nullptr) {
    InstLogLine("plug-in page: the plug-in refuses interface %u", kEnvUiPluginInterfaceId);
    return false;
  }
  p.api = api;
  if (api->create == nullptr || api->destroy == nullptr || api->create_page == nullptr) {
    InstLogLine("plug-in page: the plug-in's interface lacks a slot");
    return false;
  }
  api->create(&p.handle);
  if (p.handle == nullptr) {
    InstLogLine("plug-in page: the plug-in gives no handle");
    return false;
  }
  return true;
}

// The plug-in's page, added to the sheet; FALSE (debug line written) when
// the plug-in or the sheet refuses it.
bool AddPage(StgContext* ctx, UiStateBlock* block) {
  UiPluginBlock& p = block->plugin;
  auto* api = static_cast<EnvUiPluginApi*>(p.api);
  const EnvUiPluginRecord record = InstBuildUiPluginRecord(ctx);
  void* page = nullptr;
  const uint32_t code = api->create_page(&record, &page, p.handle);
  if (code != 0 || page == nullptr) {
    InstLogLine("plug-in page: the plug-in fails its page (code %u)", static_cast<unsigned>(code));
    return false;
  }
  auto add = reinterpret_cast<UiComPropSheetFn>(block->sheet_callback);
  if (add == nullptr || block->sheet_handle == nullptr ||
      add(block->sheet_handle, CPSFUNC_ADD_HPROPSHEETPAGE, reinterpret_cast<LPARAM>(page),
          kAddPageUnused) == 0) {
    // A page no sheet took belongs to nobody.
    DestroyPropertySheetPage(static_cast<HPROPSHEETPAGE>(page));
    InstLogLine("plug-in page: the sheet refuses the plug-in's page");
    return false;
  }
  return true;
}

}  // namespace

EnvUiPluginRecord InstBuildUiPluginRecord(StgContext* ctx) {
  EnvUiPluginRecord r{};
  r.size = kEnvUiPluginRecordSize;
  r.printer_name = ctx->ws->printer_name;
  r.may_change = DlgGetNoPermissionFlag(ctx) == 0 ? 1 : 0;
  r.colour_model = StgGetValue(ctx, kStgIdMachineTypeColor) != 0 ? 1 : 0;
  r.auth_mode = static_cast<uint32_t>(StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode));
  // The entry's three 16-bit fields are the low units of its second word.
  if (const StgModelEntry* entry = StgFindModelEntryByName(ctx, ctx->ws->driver_name)) {
    for (int i = 0; i < 3; ++i) r.model_value[i] = static_cast<uint16_t>(entry->second >> (16 * i));
  }
  r.constant17 = kEnvUiPluginRecordConstant17;
  r.constant1 = 1;
  return r;
}

BOOL InstAddUiPluginPage(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr || ctx->ws == nullptr) return FALSE;
  const bool added =
      LoadPlugin(ctx, block->plugin) && OpenPlugin(block->plugin) && AddPage(ctx, block);
  if (!added) InstReleaseUiPlugin(ctx);
  return added ? TRUE : FALSE;
}

void InstReleaseUiPlugin(StgContext* ctx) {
  UiStateBlock* block = UiGetStateBlock(ctx);
  if (block == nullptr) return;
  UiPluginBlock& p = block->plugin;
  if (p.assigned == 0 || p.path_found == 0 || p.module == nullptr) return;
  if (p.api != nullptr) {
    auto* api = static_cast<EnvUiPluginApi*>(p.api);
    if (p.handle != nullptr && api->destroy != nullptr) api->destroy(p.handle);
    p.handle = nullptr;
    if (p.dispose_interface != nullptr)
      reinterpret_cast<EnvUiPluginDisposeInterfaceFn>(p.dispose_interface)(api);
    p.api = nullptr;
  }
  FreeLibrary(p.module);
  p.module = nullptr;
  p.get_interface = p.dispose_interface = nullptr;
}
