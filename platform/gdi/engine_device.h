// The engine's side of a device: enabling a printer device on a loaded
// driver and disabling it again, as the graphics engine does for a device
// context.
//
// Enable, in order:
//   1. a new HDEV for the device;
//   2. DrvEnablePDEV with a copy of the devmode (dmSize + dmDriverExtra
//      bytes; the caller's buffer must hold them), no logical address,
//      HS_DDI_MAX zeroed pattern handles, a zeroed GDIINFO and DEVINFO of
//      their full sizes, the HDEV, the device name and the printer handle;
//      a null answer fails;
//   3. the DEVINFO's hpalDefault must be a live palette: it becomes the
//      palette of the surfaces associated with the device;
//   4. DrvCompletePDEV with the driver's device and the HDEV;
//   5. DrvEnableSurface: the surface must be live and associated with this
//      HDEV; a device surface (which has no bits the engine could draw on)
//      must hook kDeviceSurfaceHooks at least and cannot be a banding
//      surface. (Hooks naming an entry the driver lacks were already refused
//      by EngAssociateSurface.)
// A failure after step 2 disables what was enabled, in the order below.
//
// Disable (also the destructor): DrvDisableSurface, DrvDisablePDEV, then
// the HDEV ends. The driver module must outlive the device.
//
// Thread safety: one thread uses a device at a time.
#ifndef PLATFORM_GDI_ENGINE_DEVICE_H_
#define PLATFORM_GDI_ENGINE_DEVICE_H_

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

inline constexpr FLONG kDeviceSurfaceHooks =
    HOOK_BITBLT | HOOK_COPYBITS | HOOK_TEXTOUT | HOOK_STROKEPATH;

struct DeviceRecord;

class TAVO_GDI_API EngineDevice {
 public:
  // Null on failure, with a one-line reason in *error (when given).
  static std::unique_ptr<EngineDevice> Enable(const DriverModule& driver, const DEVMODEW* devmode,
                                              HANDLE printer, std::u16string_view device_name,
                                              std::string* error);
  ~EngineDevice();
  EngineDevice(const EngineDevice&) = delete;
  EngineDevice& operator=(const EngineDevice&) = delete;

  // Disables the device; later calls do nothing.
  void Disable();

  HDEV hdev() const { return hdev_; }
  DHPDEV dhpdev() const { return dhpdev_; }
  HSURF surface() const { return surface_; }
  const GDIINFO& gdiinfo() const { return gdiinfo_; }
  const DEVINFO& devinfo() const { return devinfo_; }
  const std::array<HSURF, HS_DDI_MAX>& patterns() const { return patterns_; }
  // What the device was enabled for: a device reset enables the next one
  // for the same printer and name.
  HANDLE printer() const { return printer_; }
  const std::u16string& device_name() const { return device_name_; }

 private:
  explicit EngineDevice(const DriverModule& driver) : driver_(driver) {}
  void DisableSurfaceAndDevice();

  const DriverModule& driver_;
  DeviceRecord* record_ = nullptr;
  HDEV hdev_ = nullptr;
  DHPDEV dhpdev_ = nullptr;
  HSURF surface_ = nullptr;
  GDIINFO gdiinfo_{};
  DEVINFO devinfo_{};
  std::array<HSURF, HS_DDI_MAX> patterns_{};
  HANDLE printer_ = nullptr;
  std::u16string device_name_;
};

namespace test {
// Devices enabled and not yet disabled.
TAVO_GDI_API size_t LiveDeviceCount();
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_ENGINE_DEVICE_H_
