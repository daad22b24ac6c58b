// The fixture of the graphics module's tests: the demo printer "Office"
// with the data folders, the library attached with the module's table and
// a fresh rendering context, and byte helpers for devmodes.
#ifndef TESTS_GR64_BASE_GR_CONTEXT_FIXTURE_H_
#define TESTS_GR64_BASE_GR_CONTEXT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/devmode/private_devmode.h"
#include "common/dsc/image_cache.h"
#include "common/env/sys_services.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "gr64/base/gr_settings.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace gr_test {

using Bytes = std::vector<BYTE>;

inline uint32_t GetU32(const BYTE* b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b + off, 4);
  return v;
}
inline void PutU32(Bytes& b, size_t off, uint32_t v) { std::memcpy(b.data() + off, &v, 4); }
inline DEVMODEW& Dm(Bytes& b) { return *reinterpret_cast<DEVMODEW*>(b.data()); }

class GrContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The data folders the stores write into (the bidi INI among them).
    for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Info\\x", u"C:\\Files\\x"})
      ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
    StgResetContextCache();
    DscPurgeImageCache();
    printer_ = stg_testing::InstallPrinter(
        {.name = u"Office", .data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(printer_, nullptr);
    ASSERT_TRUE(StgLibraryAttach(nullptr, &GrModuleOps()));
    ASSERT_NE(Fresh(), nullptr);
  }
  void TearDown() override {
    Drop();
    StgLibraryDetach();
    StgInstallModuleOps(nullptr);
    StgResetContextCache();
    DscPurgeImageCache();
    env_test::ResetSystemCaches();
    if (printer_ != nullptr) ClosePrinter(printer_);
  }
  StgContext* Fresh() {
    Drop();
    ctx_ = GrCreateContext(printer_, nullptr);
    return ctx_;
  }
  void Drop() {
    if (ctx_ != nullptr) GrDestroyContext(ctx_, kStgReleaseFreeNow);
    ctx_ = nullptr;
  }
  const BYTE* Live() const { return ctx_->block->bytes; }
  DEVMODEW* LiveDm() const { return reinterpret_cast<DEVMODEW*>(ctx_->block->bytes); }
  Bytes LiveCopy() const { return Bytes(Live(), Live() + kStgDevmodeSize); }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  StgContext* ctx_ = nullptr;
};

}  // namespace gr_test

#endif  // TESTS_GR64_BASE_GR_CONTEXT_FIXTURE_H_
