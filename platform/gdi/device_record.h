// Private to the engine: what it knows of an enabled device, reached from
// the HDEV it handed the driver.
#ifndef PLATFORM_GDI_DEVICE_RECORD_H_
#define PLATFORM_GDI_DEVICE_RECORD_H_

#include <map>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"

namespace platform::gdi {

struct DeviceRecord {
  DHPDEV dhpdev = nullptr;     // the driver's device, once DrvEnablePDEV answered
  HPALETTE palette = nullptr;  // the device's default palette (DEVINFO)
  const std::map<ULONG, PFN>* functions = nullptr;  // the driver's table by index

  // The driver's entry for an engine function index, or null.
  PFN Function(ULONG index) const {
    if (functions == nullptr) return nullptr;
    auto it = functions->find(index);
    return it == functions->end() ? nullptr : it->second;
  }
};

// The device behind a live HDEV, else null (ERROR_INVALID_HANDLE).
DeviceRecord* FindDevice(HDEV hdev);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_DEVICE_RECORD_H_
