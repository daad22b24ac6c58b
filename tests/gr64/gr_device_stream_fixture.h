// The stream fixture over a real device: TAVOGR.DLL loaded through the
// module loader by the demo printer's driver path and a device enabled on
// it, so that the engine realizes brushes through the module, stretches
// into the device's temporary surfaces and draws its fallbacks on the
// device surface. The device's job stream goes to the write fake.
#ifndef TESTS_GR64_GR_DEVICE_STREAM_FIXTURE_H_
#define TESTS_GR64_GR_DEVICE_STREAM_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/surface.h"
#include "platform/spool/spooler.h"
#include "tests/gr64/gr_stream_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace gr_test {

class DeviceStreamTest : public StreamTest {
 protected:
  void SetUp() override {
    printer_ = stg_testing::InstallOfficePrinter();
    ASSERT_NE(printer_, nullptr);
    const std::u16string path = stg_testing::PrinterDriverPath(printer_);
    ASSERT_FALSE(path.empty());
    auto host = platform::MapPath(path);
    ASSERT_TRUE(host.has_value());
    std::filesystem::create_directories(std::filesystem::path(*host).parent_path());
    std::filesystem::copy_file(TAVO_GR_MODULE, *host,
                               std::filesystem::copy_options::overwrite_existing);
    std::string error;
    driver_ = platform::gdi::DriverModule::Load(path, &error);
    ASSERT_NE(driver_, nullptr) << error;
    device_ = platform::gdi::EngineDevice::Enable(*driver_, nullptr, printer_, u"Office", &error);
    ASSERT_NE(device_, nullptr) << error;
    pdev_ = reinterpret_cast<GrPdev*>(device_->dhpdev());
    out_ = &pdev_->out;
    BindLibrary();
    GrResetRecordChunks(out_);
    surface_ = EngLockSurface(device_->surface());
    ASSERT_NE(surface_, nullptr);
  }
  void TearDown() override {
    platform::test::ResetMemoryFaults();
    if (surface_ != nullptr) EngUnlockSurface(surface_);
    if (pdev_ != nullptr) {
      GrFreeRecordChunks(out_);
      out_->library = nullptr;
      out_->write = nullptr;
    }
    device_.reset();
    driver_.reset();
    if (printer_ != nullptr) ClosePrinter(printer_);
    pdev_ = nullptr;
  }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  std::unique_ptr<platform::gdi::DriverModule> driver_;
  std::unique_ptr<platform::gdi::EngineDevice> device_;
  SURFOBJ* surface_ = nullptr;
};

}  // namespace gr_test

#endif  // TESTS_GR64_GR_DEVICE_STREAM_FIXTURE_H_
