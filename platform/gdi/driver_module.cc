/*
 * Loads a printer graphics driver, has it enable itself and copies its function table into a map
 * keyed by engine index. Load fills a DriverModule step by step, and each refusal simply returns
 * null: the half-built object is destroyed, and the destructor undoes as much as was done. That
 * rests on module_, enabled_ and disable_ being set as soon as each step succeeds, before the
 * checks that follow it. Entries got from Function point into the loaded module, so they must not
 * be called once the object is gone.
 */
#include "platform/gdi/driver_module.h"

#include <string>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/gdi/driver_entry.h"
#include "platform/system/module.h"

namespace platform::gdi {
namespace {

// The entries without which the engine cannot run a device.
struct RequiredEntry {
  ULONG index;
  const char* name;
};
// Load refuses a table without these, so a caller can use them on a loaded driver without a null
// test.
constexpr RequiredEntry kRequiredEntries[] = {
    {INDEX_DrvEnablePDEV, "DrvEnablePDEV"},         {INDEX_DrvCompletePDEV, "DrvCompletePDEV"},
    {INDEX_DrvDisablePDEV, "DrvDisablePDEV"},       {INDEX_DrvEnableSurface, "DrvEnableSurface"},
    {INDEX_DrvDisableSurface, "DrvDisableSurface"},
};

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

}  // namespace

std::unique_ptr<DriverModule> DriverModule::Load(std::u16string_view windows_path,
                                                 std::string* error) {
  std::u16string path(windows_path);
  std::string shown = Utf16ToUtf8(path);
  std::unique_ptr<DriverModule> driver(new DriverModule);
  driver->module_ = LoadLibraryW(path.c_str());
  if (driver->module_ == nullptr) {
    SetError(error,
             "cannot load driver " + shown + " (" + platform::ErrorText(GetLastError()) + ")");
    return nullptr;
  }
  auto query = reinterpret_cast<PFN_DrvQueryDriverInfo>(
      GetProcAddress(driver->module_, "DrvQueryDriverInfo"));
  auto enable =
      reinterpret_cast<PFN_DrvEnableDriver>(GetProcAddress(driver->module_, "DrvEnableDriver"));
  if (query == nullptr || enable == nullptr) {
    // When both exports are absent, the message names DrvQueryDriverInfo.
    SetError(error, shown + " is not a printer graphics driver (no " +
                        (query ? "DrvEnableDriver" : "DrvQueryDriverInfo") + " export)");
    return nullptr;
  }
  DWORD kind = 0;
  DWORD needed = 0;
  if (!query(DRVQUERY_USERMODE, &kind, sizeof(kind), &needed) || kind != 1) {
    SetError(error, shown + " is not a user-mode driver");
    return nullptr;
  }
  DRVENABLEDATA ded{};
  if (!enable(kEngineVersion, sizeof(ded), &ded)) {
    SetError(error, "DrvEnableDriver failed (" + platform::ErrorText(GetLastError()) + ")");
    return nullptr;
  }
  // From here on the driver is disabled again whatever is refused below:
  // take DrvDisableDriver from the table as given, else from the exports.
  driver->enabled_ = true;
  driver->version_ = ded.iDriverVersion;
  // This scan runs before the row count is checked, hence its own bound: a table claiming 300 rows
  // is read up to row 256 here and refused further down.
  for (ULONG i = 0; ded.pdrvfn != nullptr && i < ded.c && i < kMaxDriverRows; ++i) {
    if (ded.pdrvfn[i].iFunc == INDEX_DrvDisableDriver && ded.pdrvfn[i].pfn != nullptr) {
      driver->disable_ = ded.pdrvfn[i].pfn;
      break;
    }
  }
  if (driver->disable_ == nullptr) {
    driver->disable_ = reinterpret_cast<PFN>(GetProcAddress(driver->module_, "DrvDisableDriver"));
  }
  if (ded.iDriverVersion < DDI_DRIVER_VERSION_NT4) {
    SetError(error, "driver version " + std::to_string(ded.iDriverVersion) + " is too old");
    return nullptr;
  }
  if (ded.pdrvfn == nullptr || ded.c == 0 || ded.c > kMaxDriverRows) {
    SetError(error, "driver table of " + std::to_string(ded.c) + " rows refused");
    return nullptr;
  }
  for (ULONG i = 0; i < ded.c; ++i) {
    const DRVFN& row = ded.pdrvfn[i];
    // A row with a null pointer counts as absent. It cannot clash with another row of the same
    // index, and a required entry given this way is reported as lacking.
    if (row.pfn == nullptr) continue;
    if (!driver->functions_.emplace(row.iFunc, row.pfn).second) {
      SetError(error, "driver table names index " + std::to_string(row.iFunc) + " twice");
      return nullptr;
    }
  }
  for (const RequiredEntry& e : kRequiredEntries) {
    if (driver->Function(e.index) == nullptr) {
      SetError(error, std::string("driver table lacks ") + e.name + " (index " +
                          std::to_string(e.index) + ")");
      return nullptr;
    }
  }
  return driver;
}

// The driver's disable function lives in the module, so it has to run before the module is freed.
// A failed load leaves module_ null and nothing to undo.
DriverModule::~DriverModule() {
  if (module_ == nullptr) return;
  if (enabled_ && disable_ != nullptr) reinterpret_cast<PFN_DrvDisableDriver>(disable_)();
  FreeLibrary(module_);
}

PFN DriverModule::Function(ULONG index) const {
  auto it = functions_.find(index);
  return it == functions_.end() ? nullptr : it->second;
}

}  // namespace platform::gdi
