// The engine's side of a device, run against the fake driver.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::DriverModule;
using platform::gdi::EngineDevice;
using platform::gdi::QuerySurface;
using platform::gdi::SurfaceState;
using tavo_test::FakeDriverTest;

using Calls = std::vector<std::string>;

// Loads the fake driver as a DriverModule, enables devices on it and compares what the driver
// recorded with what the engine reports. The fixture pins the driver library and gives state_, a
// pointer into that library, so a test sets state_->config before LoadDriver and reads
// state_->calls afterwards. A device is made by EngineDevice::Enable from a loaded module and is
// declared after it, so it is destroyed first. The tests follow the order of calls, the lookup of
// entries, the refusals with their reasons and clean-up, and the association of surfaces. Whatever
// a test leaves alive fails the fixture's count comparison in TearDown.
class Device : public FakeDriverTest {};

TEST_F(Device, LoadEnableAndDisableInOrder) {
  std::string error;
  std::unique_ptr<DriverModule> driver = LoadDriver(&error);
  ASSERT_NE(driver, nullptr) << error;
  EXPECT_EQ(state_->calls, (Calls{"DrvQueryDriverInfo", "DrvEnableDriver"}));
  EXPECT_EQ(state_->engine_version, 0x30000u);
  // Two ULONGs and a pointer make DRVENABLEDATA 16 bytes on a 64-bit build.
  EXPECT_EQ(state_->enable_data_size, 16u);
  EXPECT_EQ(driver->driver_version(), DDI_DRIVER_VERSION_NT5_01_SP1);

  DEVMODEW dm{};
  dm.dmSize = sizeof(DEVMODEW);
  // The address of a local serves as the printer handle: the fake only records it, so any distinct
  // value will do.
  int printer_token = 0;
  HANDLE printer = &printer_token;
  std::unique_ptr<EngineDevice> device =
      EngineDevice::Enable(*driver, &dm, printer, u"TAVO Demo", &error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_EQ(state_->calls, (Calls{"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV",
                                  "DrvCompletePDEV", "DrvEnableSurface"}));
  // What DrvEnablePDEV was handed.
  EXPECT_TRUE(state_->had_devmode);
  EXPECT_EQ(state_->devmode_size, sizeof(DEVMODEW));
  EXPECT_EQ(state_->logical_address, nullptr);
  EXPECT_EQ(state_->pattern_count, HS_DDI_MAX);
  // The fake starts this flag at true and clears it at the first pattern handle that is not null.
  EXPECT_TRUE(state_->patterns_zeroed);
  EXPECT_EQ(state_->gdiinfo_size, sizeof(GDIINFO));
  EXPECT_EQ(state_->devinfo_size, sizeof(DEVINFO));
  EXPECT_TRUE(state_->gdiinfo_zeroed);
  EXPECT_EQ(state_->enable_hdev, device->hdev());
  EXPECT_EQ(state_->device_name, u"TAVO Demo");
  EXPECT_EQ(state_->printer, printer);
  // The device's answers, and the same device handed on.
  EXPECT_EQ(device->dhpdev(), state_->dhpdev);
  EXPECT_EQ(state_->complete_dhpdev, state_->dhpdev);
  EXPECT_EQ(state_->complete_hdev, device->hdev());
  EXPECT_EQ(state_->surface_dhpdev, state_->dhpdev);
  EXPECT_EQ(device->gdiinfo().ulHorzRes, kFakeHorzRes);
  EXPECT_EQ(device->gdiinfo().ulLogPixelsY, kFakeDpi);
  EXPECT_EQ(device->devinfo().hpalDefault, state_->palette);
  EXPECT_EQ(device->surface(), state_->surface);
  SurfaceState surface;
  // The surface's view of its device must match the device's own: the fake passed the HDEV it got
  // in DrvCompletePDEV to EngAssociateSurface, with the hooks from its config.
  ASSERT_TRUE(QuerySurface(device->surface(), &surface));
  EXPECT_EQ(surface.hdev, device->hdev());
  EXPECT_EQ(surface.dhpdev, device->dhpdev());
  EXPECT_EQ(surface.hooks, HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT);
  // The fake marks a bitmap surface for banding, and the default config makes a bitmap.
  EXPECT_TRUE(surface.banding);
  EXPECT_EQ(surface.palette, state_->palette);
  EXPECT_EQ(platform::gdi::test::LiveDeviceCount(), counts_.devices + 1);

  // Both handles are copied before Disable so they can be compared afterwards. By then the fake
  // has deleted what dhpdev pointed to, so it serves as a value only.
  HDEV hdev = device->hdev();
  DHPDEV dhpdev = device->dhpdev();
  device->Disable();
  // The surface must go before the device, because the fake's DrvDisableSurface still reads the
  // record that DrvDisablePDEV deletes.
  EXPECT_EQ(state_->calls,
            (Calls{"DrvQueryDriverInfo", "DrvEnableDriver", "DrvEnablePDEV", "DrvCompletePDEV",
                   "DrvEnableSurface", "DrvDisableSurface", "DrvDisablePDEV"}));
  EXPECT_EQ(state_->disable_surface_dhpdev, dhpdev);
  EXPECT_EQ(state_->disable_pdev_dhpdev, dhpdev);
  device->Disable();  // a second time does nothing
  EXPECT_EQ(state_->calls.size(), 7u);
  // The device's handle ended with it.
  HSURF bitmap = reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{2, 2}, 0, BMF_8BPP, 0, nullptr));
  // Clearing the last error first means that the code read below was set by the refused call.
  SetLastError(0);
  EXPECT_FALSE(EngAssociateSurface(bitmap, hdev, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EngDeleteSurface(bitmap);

  // Destroying the module calls DrvDisableDriver. state_ can still be read because the fixture's
  // pin keeps the library loaded.
  driver.reset();
  EXPECT_EQ(state_->calls.back(), "DrvDisableDriver");
}

TEST_F(Device, EntriesAreFoundByIndexWhateverTheirOrder) {
  std::unique_ptr<DriverModule> driver = LoadDriver();
  ASSERT_NE(driver, nullptr);
  // The fake's table lists DrvDisablePDEV before DrvCompletePDEV; the
  // engine still completes before it disables.
  for (ULONG index :
       {INDEX_DrvEnablePDEV, INDEX_DrvCompletePDEV, INDEX_DrvDisablePDEV, INDEX_DrvEnableSurface,
        INDEX_DrvDisableSurface, INDEX_DrvRealizeBrush, INDEX_DrvBitBlt, INDEX_DrvDisableDriver}) {
    EXPECT_NE(driver->Function(index), nullptr) << index;
  }
  // The fake offers DrvFillPath only when print_entries is set, which this test does not do. An
  // index without a row gives null, not some other row's function.
  EXPECT_EQ(driver->Function(INDEX_DrvFillPath), nullptr);
  EXPECT_EQ(driver->Function(9), nullptr);
  // Both of these rows carry functions of their own. Rows that share NotReached would compare
  // equal and could not show this.
  EXPECT_NE(driver->Function(INDEX_DrvCompletePDEV), driver->Function(INDEX_DrvDisablePDEV));
}

TEST_F(Device, DriversThatCannotServeAreRefused) {
  struct Row {
    const char* name;
    FakeDriverConfig config;
    // Text that must appear somewhere in the error, not the whole of it.
    const char* reason;
    bool disabled;  // DrvDisableDriver follows a successful DrvEnableDriver
  };
  // Starts from the default config and applies one change, so each row differs from a working
  // driver in a single respect.
  auto with = [](auto change) {
    FakeDriverConfig c;
    change(c);
    return c;
  };
  // The first two rows stop before DrvEnableDriver has succeeded, so there is nothing to disable.
  // The others fail on what a successful call returned, so DrvDisableDriver must follow.
  // INDEX_DrvEnableSurface is the 3 in the last reason.
  const Row rows[] = {
      {"kernel-mode driver", with([](auto& c) { c.query_kind = 0; }), "not a user-mode driver",
       false},
      {"DrvEnableDriver fails", with([](auto& c) { c.enable_driver_ok = FALSE; }),
       "DrvEnableDriver failed", false},
      {"version too old", with([](auto& c) { c.driver_version = 0x10000; }), "too old", true},
      {"no DrvEnablePDEV row", with([](auto& c) { c.omit_index = INDEX_DrvEnablePDEV; }),
       "lacks DrvEnablePDEV", true},
      {"no DrvDisableSurface row", with([](auto& c) { c.omit_index = INDEX_DrvDisableSurface; }),
       "lacks DrvDisableSurface", true},
      {"an index twice", with([](auto& c) { c.duplicate_index = INDEX_DrvEnableSurface; }),
       "index 3 twice", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    *state_ = FakeDriverState{};
    // The config has to be in place before LoadDriver, since the fake builds its table from it
    // inside DrvEnableDriver.
    state_->config = row.config;
    std::string error;
    EXPECT_EQ(LoadDriver(&error), nullptr);
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The test for empty comes first because back() on an empty vector is undefined.
    EXPECT_EQ(!state_->calls.empty() && state_->calls.back() == "DrvDisableDriver", row.disabled);
  }
  std::string error;
  EXPECT_EQ(DriverModule::Load(u"C:\\drivers\\MISSING.DLL", &error), nullptr);
  EXPECT_NE(error.find("cannot load driver C:\\drivers\\MISSING.DLL"), std::string::npos) << error;
  // The reason in words from the platform's one table, not a number.
  EXPECT_NE(error.find("(module not found)"), std::string::npos) << error;
}

TEST_F(Device, DevicesThatCannotServeAreDisabledAgain) {
  struct Row {
    const char* name;
    FakeDriverConfig config;
    const char* reason;
    // The exact calls expected once the driver itself is loaded, in order.
    Calls after_enable_driver;
  };
  auto with = [](auto change) {
    FakeDriverConfig c;
    change(c);
    return c;
  };
  // How far enabling got decides what is undone. A null from DrvEnablePDEV leaves nothing to
  // disable, a stale palette is caught before DrvCompletePDEV, and a surface that was returned but
  // rejected is disabled before its device.
  const Row rows[] = {
      {"DrvEnablePDEV fails",
       with([](auto& c) { c.enable_pdev_fails = true; }),
       "DrvEnablePDEV failed",
       {"DrvEnablePDEV"}},
      {"default palette deleted",
       with([](auto& c) { c.palette_is_stale = true; }),
       "default palette",
       {"DrvEnablePDEV", "DrvDisablePDEV"}},
      {"surface not associated",
       with([](auto& c) { c.associate = false; }),
       "not associated",
       {"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvDisableSurface",
        "DrvDisablePDEV"}},
      {"device surface the engine would have to draw",
       with([](auto& c) { c.device_surface = true; }),
       "does not hook",
       {"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvDisableSurface",
        "DrvDisablePDEV"}},
      {"a hook without its entry",
       with([](auto& c) {
         // The hook is claimed while its row is left out of the table, so EngAssociateSurface
         // refuses. The fake then deletes the surface itself and returns null, which is why
         // DrvDisableSurface is not expected.
         c.hooks |= HOOK_COPYBITS;
         c.omit_index = INDEX_DrvCopyBits;
       }),
       "DrvEnableSurface failed",
       {"DrvEnablePDEV", "DrvCompletePDEV", "DrvEnableSurface", "DrvDisablePDEV"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    *state_ = FakeDriverState{};
    state_->config = row.config;
    std::unique_ptr<DriverModule> driver = LoadDriver();
    ASSERT_NE(driver, nullptr);
    std::string error;
    EXPECT_EQ(EngineDevice::Enable(*driver, nullptr, nullptr, u"", &error), nullptr);
    EXPECT_NE(error.find(row.reason), std::string::npos) << error;
    // Skips DrvQueryDriverInfo and DrvEnableDriver, which the successful load above has recorded.
    Calls after(state_->calls.begin() + 2, state_->calls.end());
    EXPECT_EQ(after, row.after_enable_driver);
    // Compared while the driver is still loaded, so the failed Enable itself must have released
    // everything.
    EXPECT_EQ(platform::gdi::test::LiveDeviceCount(), counts_.devices);
    EXPECT_EQ(platform::gdi::test::LiveSurfaceCount(), counts_.surfaces);
  }
}

TEST_F(Device, ADeviceSurfaceThatHooksEnoughIsTaken) {
  state_->config.device_surface = true;
  // The default hooks were refused for a device surface above; stroking and copying are added
  // here, and the fake's table has a row for both.
  state_->config.hooks =
      HOOK_BITBLT | HOOK_STRETCHBLT | HOOK_TEXTOUT | HOOK_STROKEPATH | HOOK_COPYBITS;
  std::unique_ptr<DriverModule> driver = LoadDriver();
  ASSERT_NE(driver, nullptr);
  std::string error;
  std::unique_ptr<EngineDevice> device =
      EngineDevice::Enable(*driver, nullptr, nullptr, u"", &error);
  ASSERT_NE(device, nullptr) << error;
  EXPECT_FALSE(state_->had_devmode);
  SurfaceState surface;
  ASSERT_TRUE(QuerySurface(device->surface(), &surface));
  EXPECT_EQ(surface.type, STYPE_DEVICE);
  EXPECT_FALSE(surface.banding);
}

TEST_F(Device, AssociationRecordsTheDeviceAndChecksTheHooks) {
  std::unique_ptr<DriverModule> driver = LoadDriver();
  ASSERT_NE(driver, nullptr);
  std::unique_ptr<EngineDevice> device =
      EngineDevice::Enable(*driver, nullptr, nullptr, u"", nullptr);
  ASSERT_NE(device, nullptr);
  HSURF temp = reinterpret_cast<HSURF>(
      EngCreateBitmap(SIZEL{4, 4}, 0, BMF_24BPP, BMF_TOPDOWN | BMF_NOZEROINIT, nullptr));
  // Zero hooks is a valid association: it ties the bitmap to the device without sending any
  // drawing to the driver.
  ASSERT_TRUE(EngAssociateSurface(temp, device->hdev(), 0));
  // Each lock needs its unlock, as the fixture counts locks too.
  SURFOBJ* so = EngLockSurface(temp);
  EXPECT_EQ(so->hdev, device->hdev());
  EXPECT_EQ(so->dhpdev, device->dhpdev());
  EngUnlockSurface(so);
  SurfaceState state;
  ASSERT_TRUE(QuerySurface(temp, &state));
  EXPECT_EQ(state.palette, device->devinfo().hpalDefault);
  EXPECT_EQ(state.hooks, 0u);

  struct Row {
    const char* name;
    FLONG hooks;
  };
  const Row refused[] = {
      {"a hook the engine does not know", HOOK_BITBLT | 0x4},
      {"a hook whose entry the driver lacks", HOOK_FILLPATH},
  };
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    SetLastError(0);
    EXPECT_FALSE(EngAssociateSurface(temp, device->hdev(), row.hooks));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Asked again after each refusal, to show that the hooks of the earlier association still
    // stand.
    ASSERT_TRUE(QuerySurface(temp, &state));
    EXPECT_EQ(state.hooks, 0u) << "a refused association changes nothing";
  }
  // The same surface can be associated again, this time with hooks whose entries are in the table.
  EXPECT_TRUE(EngAssociateSurface(temp, device->hdev(), HOOK_BITBLT | HOOK_COPYBITS));
  SetLastError(0);
  // A surface handle is not null but names no device, so it is refused as a handle and not as a
  // parameter.
  EXPECT_FALSE(EngAssociateSurface(temp, reinterpret_cast<HDEV>(temp), 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EngDeleteSurface(temp);
}

}  // namespace
