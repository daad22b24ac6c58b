/*
 * Puts each status test on an enabled handle at level 16 and keeps that handle and its settings
 * context as a pair. Changing the description replaces both, so settings a test needs are made
 * afterwards.
 */
#include "tests/exclude/status/api_status_fixture.h"

#include "common/dsc/image_cache.h"
#include "common/stg/context_cache.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"

namespace api_testing {

void StatusTest::SetUp() {
  ApiPrinterTest::SetUp();
  WriteModelIni("16");
  UseHandle("Office");
}

void StatusTest::UseHandle(const char* name) {
  handle_ = Enable(name);
  ASSERT_NE(handle_, 0u);
  InitLevel(16);
  ctx_ = ApiHandleContext(handle_);
  ASSERT_NE(ctx_, nullptr);
}

void StatusTest::UseVariant(const std::string& lines) {
  UseDescription(stg_testing::AddLines(stg_testing::DemoDescriptionText(), lines));
}

void StatusTest::UseDescription(const std::string& text) {
  ApiDisable(handle_);
  ASSERT_TRUE(platform::WriteFileAtomic(DriverFile("TAVODEMO.DSC"), text));
  // Both caches are dropped after the write and before the next enable, so that the new handle
  // reads the new text and not what was kept from the old.
  StgResetContextCache();
  DscPurgeImageCache();
  UseHandle("Office");
}

void StatusTest::InitLevel(int32_t level) {
  const ApiInitInfo info{0, level};
  ASSERT_EQ(ApiInit(1, &info), 1);
}

void StatusTest::AllowColour() {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, 160));
}

// Returns the result unjudged, so refusals can be tested too.
int32_t StatusTest::SetValue(uint32_t code, uint32_t value, Bitmap* bitmap) {
  Record record(code, 1);
  record.U32(4, value);
  const int32_t result = ApiSetStatus(handle_, static_cast<int32_t>(code), record.data(),
                                      bitmap != nullptr ? bitmap->data() : nullptr, 1);
  // EXPECT, because gtest's fatal assertions need a function returning void.
  EXPECT_TRUE(record.GuardsIntact());
  if (bitmap != nullptr) {
    EXPECT_TRUE(bitmap->GuardsIntact());
  }
  return result;
}

uint64_t StatusTest::Value(uint32_t id) const { return StgGetValue(ctx_, id); }

}  // namespace api_testing
