/*
 * Brings a printer driver's device and its surface to life and takes them down again. Enable
 * registers a DeviceRecord under a new HDEV, then calls the driver in a fixed order: enable the
 * device, complete it, enable its surface, checking the answers on the way. Each failure destroys
 * the EngineDevice, whose Disable undoes only the steps that its non-null members show were
 * reached. The record and the device both refer to the DriverModule, which therefore has to
 * outlive the device.
 */
#include "platform/gdi/engine_device.h"

#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/driver_entry.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/object_table.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/surface.h"

namespace platform::gdi {
namespace {

// Goes up once a handle is registered and down when Disable takes that handle back, so the two
// stay paired on failure paths too.
std::atomic<size_t> g_live_devices{0};

void SetError(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// A driver step that failed, its last error in words; the device is
// disabled and the driver's last error kept for the caller.
std::unique_ptr<EngineDevice> Failed(std::unique_ptr<EngineDevice>* device, std::string* error,
                                     const char* step) {
  // Read first, because building the message and disabling the device can both change the last
  // error.
  const DWORD why = GetLastError();
  SetError(error, std::string(step) + " failed: " + ErrorText(why));
  device->reset();
  SetLastError(why);
  return nullptr;
}

}  // namespace

DeviceRecord* FindDevice(HDEV hdev) {
  auto* record = static_cast<DeviceRecord*>(
      FindHandle(reinterpret_cast<uintptr_t>(hdev), ObjectKind::kDevice));
  if (record == nullptr) SetLastError(ERROR_INVALID_HANDLE);
  return record;
}

std::unique_ptr<EngineDevice> EngineDevice::Enable(const DriverModule& driver,
                                                   const DEVMODEW* devmode, HANDLE printer,
                                                   std::u16string_view device_name,
                                                   std::string* error) {
  std::unique_ptr<EngineDevice> device(new (std::nothrow) EngineDevice(driver));
  std::vector<BYTE> devmode_copy;
  std::u16string name;
  try {
    if (devmode != nullptr) {
      const BYTE* bytes = reinterpret_cast<const BYTE*>(devmode);
      // Reads dmSize + dmDriverExtra bytes, so the caller's block must really be that long: sizes
      // of 220 and 100 copy 320 bytes.
      devmode_copy.assign(bytes, bytes + devmode->dmSize + devmode->dmDriverExtra);
    }
    // The driver takes a writable string, so it gets this local copy, which is valid only during
    // the call.
    name.assign(device_name);
    if (device) device->device_name_ = name;
    if (device) device->record_ = new DeviceRecord;
  } catch (const std::bad_alloc&) {
    device.reset();
  }
  if (!device || device->record_ == nullptr) {
    SetError(error, "out of memory");
    return nullptr;
  }
  device->printer_ = printer;
  device->record_->functions = &driver.functions();
  // The handle must exist before DrvEnablePDEV, which receives it. Until that call answers, a
  // lookup finds a record whose dhpdev is still null.
  device->hdev_ = reinterpret_cast<HDEV>(AddHandle(ObjectKind::kDevice, device->record_));
  if (device->hdev_ == nullptr) {
    SetError(error, "out of engine handles");
    return nullptr;
  }
  ++g_live_devices;

  auto enable_pdev = reinterpret_cast<PFN_DrvEnablePDEV>(driver.Function(INDEX_DrvEnablePDEV));
  DEVMODEW* dm = devmode_copy.empty() ? nullptr : reinterpret_cast<DEVMODEW*>(devmode_copy.data());
  // The driver is handed the two blocks with every byte zero: their member
  // initializers leave the padding as the heap had it.
  std::memset(&device->gdiinfo_, 0, sizeof(GDIINFO));
  std::memset(&device->devinfo_, 0, sizeof(DEVINFO));
  device->dhpdev_ = enable_pdev(dm, nullptr, HS_DDI_MAX, device->patterns_.data(), sizeof(GDIINFO),
                                reinterpret_cast<ULONG*>(&device->gdiinfo_), sizeof(DEVINFO),
                                &device->devinfo_, device->hdev_, name.data(), printer);
  // With dhpdev_ null, the cleanup makes no driver call and only withdraws the handle and record.
  if (device->dhpdev_ == nullptr) return Failed(&device, error, "DrvEnablePDEV");
  device->record_->dhpdev = device->dhpdev_;
  PaletteInfo palette;
  // From here a refusal also runs DrvDisablePDEV, since dhpdev_ is set.
  if (!QueryPalette(device->devinfo_.hpalDefault, &palette)) {
    SetError(error, "the device's default palette is not a live palette");
    return nullptr;
  }
  device->record_->palette = device->devinfo_.hpalDefault;

  reinterpret_cast<PFN_DrvCompletePDEV>(driver.Function(INDEX_DrvCompletePDEV))(device->dhpdev_,
                                                                                device->hdev_);
  // Stored before it is checked, so that a surface refused below is still given back through
  // DrvDisableSurface.
  device->surface_ = reinterpret_cast<PFN_DrvEnableSurface>(
      driver.Function(INDEX_DrvEnableSurface))(device->dhpdev_);
  if (device->surface_ == nullptr) return Failed(&device, error, "DrvEnableSurface");
  SurfaceState state;
  if (!QuerySurface(device->surface_, &state)) {
    SetError(error, "DrvEnableSurface answered a handle that is not a live surface");
    return nullptr;
  }
  if (state.hdev != device->hdev_) {
    SetError(error, "the device's surface is not associated with the device");
    return nullptr;
  }
  // Every bit of kDeviceSurfaceHooks has to be set, not just some. Surfaces of other types are not
  // held to this.
  if (state.type == STYPE_DEVICE && (state.hooks & kDeviceSurfaceHooks) != kDeviceSurfaceHooks) {
    SetError(error, "the device surface does not hook the calls the engine cannot draw");
    return nullptr;
  }
  return device;
}

EngineDevice::~EngineDevice() { Disable(); }

// Can be called again after it has run, as each member is nulled once released. The driver goes
// first, while its HDEV still resolves; the record is deleted only after the handle is withdrawn,
// so that no lookup can reach freed memory.
void EngineDevice::Disable() {
  if (dhpdev_ != nullptr) DisableSurfaceAndDevice();
  if (hdev_ != nullptr) {
    ForgetDeviceFonts(hdev_);
    TakeHandle(reinterpret_cast<uintptr_t>(hdev_), ObjectKind::kDevice);
    hdev_ = nullptr;
    --g_live_devices;
  }
  // Outside the handle test, because a record whose registration failed has no handle but still
  // needs deleting.
  delete record_;
  record_ = nullptr;
}

// Needs a non-null dhpdev_, which both driver calls receive. The surface goes before the device it
// belongs to.
void EngineDevice::DisableSurfaceAndDevice() {
  // The driver deletes the surface it made; the engine only forgets it.
  if (surface_ != nullptr) {
    reinterpret_cast<PFN_DrvDisableSurface>(driver_.Function(INDEX_DrvDisableSurface))(dhpdev_);
    surface_ = nullptr;
  }
  reinterpret_cast<PFN_DrvDisablePDEV>(driver_.Function(INDEX_DrvDisablePDEV))(dhpdev_);
  dhpdev_ = nullptr;
}

namespace test {
size_t LiveDeviceCount() { return g_live_devices.load(); }
}  // namespace test

}  // namespace platform::gdi
