// Devmode retrieval of driver handles: the three modes against the stores,
// the flags, the merge of a tool's devmode and the re-import rules.
#include "exclude/api_devmode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/env/printer_store.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/api_driver.h"
#include "exclude/api_levels.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/api_fixture.h"

namespace api_testing {
namespace {

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 16;

// A caller's devmode buffer followed by guard bytes.
struct GuardedDevmode {
  GuardedDevmode() : bytes(kApiDevmodeBytes + kGuardBytes, kGuard) {}
  void* data() { return bytes.data(); }
  const DEVMODEW* dm() const { return reinterpret_cast<const DEVMODEW*>(bytes.data()); }
  bool GuardsIntact() const {
    for (size_t i = kApiDevmodeBytes; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  bool Untouched() const {
    for (uint8_t b : bytes)
      if (b != kGuard) return false;
    return true;
  }
  std::vector<uint8_t> bytes;
};

class DevmodeTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    WriteModelIni("16");
    handle_ = Enable();
    ASSERT_NE(handle_, 0u);
    InitLevel(16);
    ctx_ = ApiHandleContext(handle_);
    ASSERT_NE(ctx_, nullptr);
  }
  static void InitLevel(int32_t level) {
    const ApiInitInfo info{0, level};
    ASSERT_EQ(ApiInit(1, &info), 1);
  }
  // Stores the printer-wide settings (area 2) of the handle's context as
  // they stand now.
  void StorePrinterWide() {
    ctx_->printer = ctx_->printer2 = printer_;
    ASSERT_TRUE(EnvWriteSettingsClass(printer_, ctx_, 2, kEnvWriteForce));
    ctx_->printer = ctx_->printer2 = nullptr;
  }
  uint64_t Get(uint32_t id) const { return StgGetValue(ctx_, id); }
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx_, id, value)) << id; }

  uint32_t handle_ = 0;
  StgContext* ctx_ = nullptr;
};

TEST_F(DevmodeTest, PrinterModeGivesBuiltInDefaultsWithThePrinterWideSettings) {
  // The printer-wide store says the duplex unit is not fitted; the live
  // settings say otherwise, and a job setting was changed.
  Set(kStgIdSourceOptionTypeDuplex, 0);
  StorePrinterWide();
  Set(kStgIdSourceOptionTypeDuplex, 1);
  const uint64_t default_copies = Get(kStgIdCopies);
  Set(kStgIdCopies, default_copies + 6);
  Set(kStgIdUIModeChange, 1);
  ASSERT_EQ(ApiSetLastError(handle_, 77), 1);

  GuardedDevmode out;
  EXPECT_EQ(ApiGetDevmode(handle_, kApiDevmodePrinter, out.data()), 1236);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(ApiGetLastError(handle_), 0);
  EXPECT_EQ(Get(kStgIdSourceOptionTypeDuplex), 0u);
  EXPECT_EQ(Get(kStgIdCopies), default_copies);
  // The request's own clearing of the UI mode does not outlive it.
  EXPECT_EQ(Get(kStgIdUIModeChange), 1u);
  EXPECT_EQ(Get(kStgIdUseUserMacro), 0u);
  // What is handed out is the handle's devmode, signed as this driver's.
  EXPECT_EQ(std::memcmp(out.data(), ctx_->block->bytes, kApiDevmodeBytes), 0);
  EXPECT_EQ(out.dm()->dmSize, 220);
  EXPECT_EQ(out.dm()->dmDriverExtra, 1016);
  EXPECT_EQ(std::memcmp(out.bytes.data() + 220, "TAVO", 4), 0);
  // The printer is not kept open between calls.
  EXPECT_EQ(ctx_->printer, nullptr);
}

// The fill the PJL interface uses: a context of its own, made in PJL mode
// on an open printer, without any driver-handle state.
TEST_F(DevmodeTest, PrinterModeFillsAContextWithoutHandleState) {
  Set(kStgIdSourceOptionTypeDuplex, 0);
  StorePrinterWide();
  StgContext* pjl = StgCreateContext(printer_, printer_, u"Office", kStgModePjl);
  ASSERT_NE(pjl, nullptr);
  ASSERT_EQ(pjl->ws->api_driver_state, nullptr);
  StgSetValue(pjl, kStgIdSourceOptionTypeDuplex, 1);
  StgSetValue(pjl, kStgIdCopies, 9);
  GuardedDevmode out;
  EXPECT_EQ(ApiFillDevmode(pjl, kApiDevmodePrinter, out.data()), 1236);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(StgGetValue(pjl, kStgIdSourceOptionTypeDuplex), 0u);
  EXPECT_NE(StgGetValue(pjl, kStgIdCopies), 9u);
  EXPECT_EQ(std::memcmp(out.data(), pjl->block->bytes, kApiDevmodeBytes), 0);

  // Through a handle the same printer gives the same settings.
  GuardedDevmode by_handle;
  ASSERT_EQ(ApiGetDevmode(handle_, kApiDevmodePrinter, by_handle.data()), 1236);
  EXPECT_EQ(by_handle.dm()->dmCopies, out.dm()->dmCopies);
  EXPECT_EQ(Get(kStgIdSourceOptionTypeDuplex), 0u);
  // Without a mode bit nothing is filled and nothing is recorded.
  GuardedDevmode none;
  EXPECT_EQ(ApiFillDevmode(pjl, 0x10, none.data()), -1);
  EXPECT_TRUE(none.Untouched());
  EXPECT_EQ(ApiFillDevmode(nullptr, kApiDevmodePrinter, none.data()), -1);
  StgReleaseContext(pjl);
  StgPurgeContextCache(TRUE);
}

}  // namespace
}  // namespace api_testing
