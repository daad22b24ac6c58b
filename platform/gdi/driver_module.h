// The engine's side of loading a printer graphics driver.
//
// Load: the module is loaded by its Windows path (platform/system/module.h);
// it must export DrvQueryDriverInfo, which must call itself a user-mode
// driver, and DrvEnableDriver, which is called with kEngineVersion and must
// fill a table whose rows the engine then finds by engine function index,
// whatever their order. A table without the device entries (enable,
// complete and disable of the device and its surface), with an index twice,
// with more than kMaxDriverRows rows or of a version below
// DDI_DRIVER_VERSION_NT4 is refused.
//
// Unload (destructor): DrvDisableDriver (the table's row, else the export,
// when either exists), then the module is freed.
//
// Thread safety: one thread uses a driver module at a time.
#ifndef PLATFORM_GDI_DRIVER_MODULE_H_
#define PLATFORM_GDI_DRIVER_MODULE_H_

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"

namespace platform::gdi {

// The interface version the engine announces to DrvEnableDriver.
inline constexpr ULONG kEngineVersion = DDI_DRIVER_VERSION_NT5;
inline constexpr ULONG kMaxDriverRows = 256;

class TAVO_GDI_API DriverModule {
 public:
  // Null on failure, with a one-line reason in *error (when given).
  static std::unique_ptr<DriverModule> Load(std::u16string_view windows_path, std::string* error);
  ~DriverModule();
  DriverModule(const DriverModule&) = delete;
  DriverModule& operator=(const DriverModule&) = delete;

  ULONG driver_version() const { return version_; }
  // The driver's entry for an engine function index, or null.
  PFN Function(ULONG index) const;
  const std::map<ULONG, PFN>& functions() const { return functions_; }

 private:
  DriverModule() = default;

  HMODULE module_ = nullptr;
  ULONG version_ = 0;
  std::map<ULONG, PFN> functions_;
  bool enabled_ = false;
  PFN disable_ = nullptr;  // DrvDisableDriver, as soon as the driver is enabled
};

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DRIVER_MODULE_H_
