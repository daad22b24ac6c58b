// The library's attach and detach steps: contexts made after attach get the
// printer's compiled description, the printer-name cache and the cache
// sections; detach frees the parked contexts and the description images.
#include "common/devmode/library_attach.h"

#include <gtest/gtest.h>

#include <string>

#include "common/devmode/derived_settings.h"
#include "common/devmode/group_answers.h"
#include "common/devmode/validation.h"
#include "common/dsc/desc_parser.h"
#include "common/dsc/image_cache.h"
#include "common/dsc/upper_floor.h"
#include "common/env/directories.h"
#include "common/env/font_tables.h"
#include "common/env/resource_strings.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/module_ops.h"
#include "common/stg/sys_locks.h"
#include "common/stg/upper_floor.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace {

HMODULE FakeModule() { return reinterpret_cast<HMODULE>(0x7a000); }

// Marks a context before release, so a later hit can be told from a new
// context that happens to reuse the freed memory.
uint64_t Tag(StgContext* ctx) {
  static uint64_t next = 0x5a70000;
  ctx->dialog_id = ++next;
  return next;
}

class LibraryAttach : public ::testing::Test {
 protected:
  void SetUp() override {
    StgResetContextCache();
    DscPurgeImageCache();
    platform::test::SetTick(200000);
    printer_ = stg_testing::InstallPrinter(
        {.name = u"Office", .data_text = stg_testing::DemoDescriptionText()});
    ASSERT_NE(printer_, nullptr);
    data_file_ = DscGetDataFileName(printer_);
    ASSERT_NE(data_file_, nullptr);
    live_at_start_ = platform::test::LiveAllocationCount();
  }
  void TearDown() override {
    // Whatever a failed test left attached goes, and every seam is back to
    // its built-in step for the tests that follow.
    StgLibraryDetach();
    StgInstallModuleOps(nullptr);
    StgResetContextCache();
    DscPurgeImageCache();
    env_test::ResetSystemCaches();
    if (data_file_ != nullptr) GlobalFree(data_file_);
    if (printer_ != nullptr) ClosePrinter(printer_);
  }

  StgContext* Create() { return StgCreateContext(printer_, printer_, nullptr, 0); }

  tavo_test::TestRoot root_;
  HANDLE printer_ = nullptr;
  WCHAR* data_file_ = nullptr;
  size_t live_at_start_ = 0;
};

TEST_F(LibraryAttach, ContextGetsTheCompiledDescriptionAndTheNameCache) {
  ASSERT_TRUE(StgLibraryAttach(FakeModule(), &kStgGraphicsModuleOps));
  EXPECT_EQ(StgGetModuleOps().kind, StgModuleKind::kGraphics);
  EXPECT_EQ(StgGetModuleHandle(), FakeModule());
  EXPECT_EQ(stg_test::CacheLockState(1), 1);
  EXPECT_EQ(stg_test::CacheLockState(2), 1);

  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->image, nullptr);
  EXPECT_EQ(DscCacheFind(data_file_), ctx->image) << "the image is the cache's";
  EXPECT_EQ(WStrCmp(ctx->ws->cache_name, u"Office"), 0);
  EXPECT_EQ(WStrCmp(ctx->ws->printer_name, u"Office"), 0);
  EXPECT_EQ(WStrCmp(ctx->ws->raw_printer_name, u"Office"), 0);
  EXPECT_EQ(WStrCmp(ctx->ws->driver_name, u"TAVO Demo"), 0);
  // Only the name cache's own step tells a local printer from a connection.
  EXPECT_EQ(ctx->ws->server_connection, 2u);
  EXPECT_TRUE(ctx->ws->attributes_known);
  // The resource library is the one the description names ("TAVORES.DLL"
  // with the language code), not the built-in model's.
  const std::u16string resource(EnvGetLanguageResourcePath(ctx));
  const size_t slash = resource.rfind(u'\\');
  ASSERT_NE(slash, std::u16string::npos);
  const std::string file = Utf16ToUtf8(resource.substr(slash + 1));
  EXPECT_EQ(file.size(), 11u) << file;
  EXPECT_EQ(file.substr(0, 5), "TAVOR") << file;
  EXPECT_EQ(file.substr(7), ".DLL") << file;
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(LibraryAttach, ReleasedContextIsReusedWithinTheExpiry) {
  ASSERT_TRUE(StgLibraryAttach(FakeModule(), &kStgUiModuleOps));
  StgContext* first = Create();
  ASSERT_NE(first, nullptr);
  const DscImage* image = first->image;
  const uint64_t tag = Tag(first);
  StgReleaseContext(first);

  platform::test::AdvanceTick(kStgCacheExpiryMs - 1);
  StgContext* second = Create();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_EQ(second->dialog_id, tag);
  EXPECT_EQ(second->image, image);

  // Parked again, it is not served once the expiry has passed.
  StgReleaseContext(second);
  platform::test::AdvanceTick(kStgCacheExpiryMs + 1);
  StgContext* third = Create();
  ASSERT_NE(third, nullptr);
  EXPECT_NE(third->dialog_id, tag);
  EXPECT_EQ(third->image, image) << "the image stays in the cache";
  StgDestroyContext(third, kStgReleaseFreeNow);
}

// The floors below the devmode life cycle call up only through what attach
// installs: without it no context is made and the description's value check
// refuses nothing.
TEST_F(LibraryAttach, AttachInstallsTheUpperFloorsAndDetachTakesThemAway) {
  EXPECT_EQ(StgGetUpperFloor(), nullptr);
  EXPECT_EQ(Create(), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  EXPECT_NE(DscGetUpperFloor().is_value_allowed, &StgIsValueAllowed);

  ASSERT_TRUE(StgLibraryAttach(FakeModule(), &kStgSettingsModuleOps));
  const StgUpperFloor* floor = StgGetUpperFloor();
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->group_handler_rows, StgGetGroupAnswerRows());
  EXPECT_EQ(floor->apply_paper, &StgApplyPaperCode);
  EXPECT_EQ(floor->free_font_buffers, &EnvFreeFontBuffers);
  EXPECT_EQ(DscGetUpperFloor().is_value_allowed, &StgIsValueAllowed);
  EXPECT_EQ(DscGetUpperFloor().set_setting_from_string_id, &StgSetSettingFromStringId);

  StgLibraryDetach();
  EXPECT_EQ(StgGetUpperFloor(), nullptr);
  EXPECT_NE(DscGetUpperFloor().is_value_allowed, &StgIsValueAllowed);
}

TEST_F(LibraryAttach, DetachEmptiesTheContextAndImageCaches) {
  ASSERT_TRUE(StgLibraryAttach(FakeModule(), &kStgSettingsModuleOps));
  StgContext* ctx = Create();
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->image, nullptr);
  const uint64_t tag = Tag(ctx);
  StgReleaseContext(ctx);
  ASSERT_NE(DscCacheFind(data_file_), nullptr);

  StgLibraryDetach();
  EXPECT_EQ(StgGetModuleHandle(), nullptr);
  EXPECT_EQ(DscCacheFind(data_file_), nullptr);
  EXPECT_EQ(stg_test::CacheLockState(1), 0);
  EXPECT_EQ(stg_test::CacheLockState(2), 0);
  // The parked context and the image were freed with all they owned.
  EXPECT_EQ(platform::test::LiveAllocationCount(), live_at_start_);

  // Within the expiry, a parked context would still be served: none is.
  ASSERT_TRUE(StgLibraryAttach(FakeModule(), &kStgSettingsModuleOps));
  StgContext* again = Create();
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->dialog_id, tag);
  ASSERT_NE(again->image, nullptr) << "compiled or loaded again";
  EXPECT_EQ(DscCacheFind(data_file_), again->image);
  StgDestroyContext(again, kStgReleaseFreeNow);
}

}  // namespace
