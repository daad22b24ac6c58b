/*
 * Brings each test to one settings context on a newly installed demo printer, and takes that apart
 * in reverse order afterwards. The context and image caches outlive a single test, so they are
 * cleared on both sides.
 */
#include "tests/support/demo_context.h"

#include "common/devmode/library_attach.h"
#include "common/dsc/image_cache.h"
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"

namespace stg_testing {

void DemoContextTest::SetUp() {
  StgResetContextCache();
  DscPurgeImageCache();
  printer_ = InstallPrinter({.name = u"Office", .data_text = DemoDescriptionText()});
  ASSERT_NE(printer_, nullptr);
  ASSERT_TRUE(StgLibraryAttach(nullptr, &kStgSettingsModuleOps));
  ctx_ = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(ctx_, nullptr);
  ASSERT_NE(ctx_->image, nullptr);
}

void DemoContextTest::TearDown() {
  // gtest runs TearDown even after a fatal failure in SetUp, so the context and the printer may
  // still be null here.
  if (ctx_ != nullptr) StgDestroyContext(ctx_, kStgReleaseFreeNow);
  ctx_ = nullptr;
  StgLibraryDetach();
  StgInstallModuleOps(nullptr);
  StgResetContextCache();
  DscPurgeImageCache();
  env_test::ResetSystemCaches();
  platform::test::SetPrinterDataWriteDenied(false);
  if (printer_ != nullptr) ClosePrinter(printer_);
  printer_ = nullptr;
}

}  // namespace stg_testing
