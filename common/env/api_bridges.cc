/*
 * Copies print-notification answers from a library loaded on demand into settings, and forwards
 * job fields to the job-control store. The notification query has two stages: the capability call
 * tells which events are supported, then the value call, skipped when mode bit 0 is set, supplies
 * the current choices. A failure before or in the first stage clears the support settings and
 * leaves the choices alone.
 */
#include "common/env/api_bridges.h"

#include "common/env/directories.h"
#include "common/env/job_control.h"
#include "common/env/printer_names.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "platform/system/module.h"

namespace {

constexpr size_t kPathChars = 260;
constexpr int kAnsiNameBytes = 260;

// A write marks the setting changed even when the value stays, and a
// changed mark drops the sheet's current preset: an answer the settings
// already hold is not written.
void Refresh(StgContext* ctx, uint32_t id, uint64_t value) {
  if (StgGetValue(ctx, id) != value) StgSetValue(ctx, id, value);
}

void ClearCapability(StgContext* ctx) {
  Refresh(ctx, kStgIdSupportFunc2SelectJobComplete, 0);
  Refresh(ctx, kStgIdSupportFunc2SelectJobErr, 0);
}

}  // namespace

void ApiQueryPrintNotification(StgContext* ctx, uint32_t mode) {
  if (ctx == nullptr) return;
  WCHAR path[kPathChars] = {};
  EnvGetSystemFilePath(path, kPathChars, kEnvPrintNotificationLibraryName);
  HMODULE module = path[0] != 0 ? LoadLibraryW(path) : nullptr;
  if (module == nullptr) {
    ClearCapability(ctx);
    return;
  }
  const auto capability = reinterpret_cast<EnvNotifyCapabilityFn>(
      GetProcAddress(module, kEnvPrintNotificationCapabilityName));
  const auto value =
      reinterpret_cast<EnvNotifyValueFn>(GetProcAddress(module, kEnvPrintNotificationValueName));
  char name[kAnsiNameBytes + 1] = {};
  uint32_t flags = 0;
  LPCWSTR printer = EnvGetPrinterName(ctx);
  // The tests run left to right, so the capability call is reached only with both exports found
  // and the name converted; its nonzero return means failure.
  if (capability == nullptr || value == nullptr ||
      EnvWideToAnsi(name, printer != nullptr ? printer : u"", kAnsiNameBytes) == nullptr ||
      capability(name, &flags) != 0) {
    ClearCapability(ctx);
    FreeLibrary(module);
    return;
  }
  // Flags of 0x2 store 0 for job completion and 1 for job errors.
  Refresh(ctx, kStgIdSupportFunc2SelectJobComplete, (flags & kEnvNotifyJobComplete) != 0);
  Refresh(ctx, kStgIdSupportFunc2SelectJobErr, (flags & kEnvNotifyJobError) != 0);
  if ((mode & 1) == 0) {
    uint32_t current = 0;
    if (value(&current) == 0) {
      Refresh(ctx, kStgIdFunc2SelectJobComplete, (current & kEnvNotifyJobComplete) != 0);
      Refresh(ctx, kStgIdFunc2SelectJobErr, (current & kEnvNotifyJobError) != 0);
    }
  }
  // Both function pointers are invalid once the library is unloaded, so this follows the last call
  // through them.
  FreeLibrary(module);
}

void ApiJcLoadFields(StgContext* ctx, uint32_t mask) { EnvJobControlLoadFields(ctx, mask); }

bool ApiJcStoreItem(StgContext* ctx, uint32_t bit) {
  return EnvJobControlStoreFieldsTaken(ctx, bit);
}
