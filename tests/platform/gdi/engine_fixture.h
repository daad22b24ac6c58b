// Fixtures of the engine tests: a fresh machine root with the leak counts
// of the engine taken at the start, and the same with the fake driver
// installed under a Windows path and pinned, so that a test can set its
// answers before the engine loads it.
#ifndef TESTS_PLATFORM_GDI_ENGINE_FIXTURE_H_
#define TESTS_PLATFORM_GDI_ENGINE_FIXTURE_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/base/last_error.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/driver_module.h"
#include "platform/gdi/engine_device.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/path.h"
#include "platform/gdi/services.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/xform.h"
#include "platform/gdi/xlate.h"
#include "platform/system/module.h"
#include "tests/platform/gdi/fake_driver.h"
#include "tests/support/test_root.h"

namespace tavo_test {

// The engine's live objects, to compare before and after a test.
struct EngineCounts {
  size_t surfaces = platform::gdi::test::LiveSurfaceCount();
  size_t locks = platform::gdi::test::LiveSurfaceLockCount();
  size_t palettes = platform::gdi::test::LivePaletteCount();
  size_t xlates = platform::gdi::test::LiveXlateCount();
  size_t brushes = platform::gdi::test::LiveBrushCount();
  size_t blocks = platform::gdi::test::LiveRbrushBlockCount();
  size_t devices = platform::gdi::test::LiveDeviceCount();
  size_t paths = platform::gdi::test::LivePathCount();
  size_t xforms = platform::gdi::test::LiveXformCount();
  bool operator==(const EngineCounts&) const = default;
};

inline void PrintTo(const EngineCounts& c, std::ostream* os) {
  *os << "surfaces " << c.surfaces << " locks " << c.locks << " palettes " << c.palettes
      << " xlates " << c.xlates << " brushes " << c.brushes << " blocks " << c.blocks << " devices "
      << c.devices << " paths " << c.paths << " xforms " << c.xforms;
}

class EngineTest : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::gdi::test::ClearLocalTime();
    EXPECT_EQ(EngineCounts{}, counts_) << "engine objects left behind";
  }

  TestRoot root_;
  EngineCounts counts_;
};

inline constexpr char16_t kFakeDriverPath[] = u"C:\\drivers\\FAKEDRV.DLL";

class FakeDriverTest : public EngineTest {
 protected:
  void SetUp() override {
    std::filesystem::path dst = root_.Host("c/drivers/FAKEDRV.DLL");
    std::filesystem::create_directories(dst.parent_path());
    std::filesystem::copy_file(TAVO_FAKE_DRIVER, dst);
    pin_ = LoadLibraryW(kFakeDriverPath);
    ASSERT_NE(pin_, nullptr);
    auto state_of =
        reinterpret_cast<FakeDriverStateOfFn>(GetProcAddress(pin_, "FakeDriverStateOf"));
    ASSERT_NE(state_of, nullptr);
    state_ = state_of();
    *state_ = FakeDriverState{};
  }

  void TearDown() override {
    if (pin_ != nullptr) FreeLibrary(pin_);
    EngineTest::TearDown();
  }

  std::unique_ptr<platform::gdi::DriverModule> LoadDriver(std::string* error = nullptr) {
    return platform::gdi::DriverModule::Load(kFakeDriverPath, error);
  }

  FakeDriverState* state_ = nullptr;

 private:
  HMODULE pin_ = nullptr;
};

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_GDI_ENGINE_FIXTURE_H_
