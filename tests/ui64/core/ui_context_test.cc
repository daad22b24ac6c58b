// The module's contexts: creation and release over the library's caches,
// the state block, the first-run job-control step and the setup flag.
#include "ui64/core/ui_context.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "common/stg/context_cache.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/system/environment.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/setup/inst_services.h"

namespace {

using ui_testing::ScopedCallRecorder;
using ui_testing::UiPrinterTest;

using UiContext = UiPrinterTest;

StgContext* NewSettingsContext(HANDLE printer) {
  return UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
}

// A context released to the cache comes back to the next caller within
// 500 ms of the pinned clock, with the settings the previous caller left;
// at 501 ms a fresh one is built.
TEST_F(UiContext, ParkedContextIsReusedWithinTheExpiryOnly) {
  platform::test::SetTick(10000);
  StgContext* first = NewSettingsContext(printer_);
  ASSERT_NE(first, nullptr);
  const uint64_t copies = StgGetValue(first, kStgIdCopies);
  StgSetValue(first, kStgIdCopies, copies + 2);
  UiDestroyContext(first, kStgReleaseToCache2);

  platform::test::AdvanceTick(kStgCacheExpiryMs);
  StgContext* again = NewSettingsContext(printer_);
  EXPECT_EQ(again, first);
  EXPECT_EQ(StgGetValue(again, kStgIdCopies), copies + 2);
  UiDestroyContext(again, kStgReleaseToCache2);

  platform::test::AdvanceTick(kStgCacheExpiryMs + 1);
  StgContext* fresh = NewSettingsContext(printer_);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(StgGetValue(fresh, kStgIdCopies), copies);
  EXPECT_NE(UiGetStateBlock(fresh), nullptr);
  UiDestroyContext(fresh, kStgReleaseFreeNow);
}

// Each cache keeps two contexts: parking a third hands the oldest back,
// and the release frees it (nothing of it stays allocated).
TEST_F(UiContext, ReleaseFreesTheOlderContextTheCacheHandsBack) {
  platform::test::SetTick(5000);
  StgContext* made[3] = {};
  for (StgContext*& ctx : made) {
    ctx = NewSettingsContext(printer_);
    ASSERT_NE(ctx, nullptr);
  }
  UiDestroyContext(made[0], kStgReleaseToCache2);
  UiDestroyContext(made[1], kStgReleaseToCache2);
  const size_t with_two = platform::test::LiveAllocationCount();
  UiDestroyContext(made[2], kStgReleaseToCache2);
  // made[2] is parked in made[0]'s place: the count fell by one context.
  EXPECT_LT(platform::test::LiveAllocationCount(), with_two);
  EXPECT_EQ(StgPurgeContextCache(TRUE), 2u);
}

// Every allocation of a creation may fail: the creation then answers null
// and leaves no block behind.
TEST_F(UiContext, FailedAllocationLeavesNothingBehind) {
  // The description image is the process's: made once beforehand.
  UiDestroyContext(NewSettingsContext(printer_), kStgReleaseFreeNow);
  bool succeeded = false;
  for (size_t n = 1; n < 400 && !succeeded; ++n) {
    SCOPED_TRACE(n);
    const size_t before = platform::test::LiveAllocationCount();
    platform::test::FailNthAllocation(n);
    StgContext* ctx = NewSettingsContext(printer_);
    platform::test::ResetMemoryFaults();
    if (ctx != nullptr) {
      succeeded = true;
      EXPECT_NE(UiGetStateBlock(ctx), nullptr);
      UiDestroyContext(ctx, kStgReleaseFreeNow);
    }
    EXPECT_EQ(platform::test::LiveAllocationCount(), before);
  }
  EXPECT_TRUE(succeeded);
}

// Every kind carries the module's block; kinds 4 and above have no
// description and no settings.
TEST_F(UiContext, SkeletonKindCarriesTheStateBlockOnly) {
  StgContext* ctx =
      UiCreateContextWithDriverInfo(printer_, printer_, 0, 4, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->block, nullptr);
  EXPECT_EQ(ctx->image, nullptr);
  ASSERT_NE(UiGetStateBlock(ctx), nullptr);
  EXPECT_EQ(UiGetStateBlock(ctx)->change_permission, 1u);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// The wrappers pass their flags, mode and cache key; mode 0x10000 is kept
// and compared as 0x20000000.
TEST_F(UiContext, WrappersBuildWithTheirFlagsAndKey) {
  StgContext* doc =
      UiCreateContextForDocument(printer_, printer_, 0, kStgModeMerge, 0x42, nullptr, nullptr);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->ws->mode, kStgModeMerge);
  EXPECT_EQ(doc->ws->extra_arg, 0x42u);
  EXPECT_EQ(doc->ws->kind, 0u);
  UiDestroyContext(doc, kStgReleaseFreeNow);

  StgContext* conv =
      UiCreateContextWithDriverInfo(printer_, printer_, 0, 0x300, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(conv, nullptr);
  EXPECT_FALSE(conv->ws->use_mutex);
  EXPECT_FALSE(conv->ws->check_admin);
  UiDestroyContext(conv, kStgReleaseFreeNow);

  StgContext* render = UiCreateContextDefault(printer_, printer_, 0, kStgModeRenderingIn, nullptr);
  ASSERT_NE(render, nullptr);
  EXPECT_EQ(render->ws->mode, kStgModeRendering);
  UiDestroyContext(render, kStgReleaseFreeNow);

  // Only a word of exactly 0x10000 is renamed: one that merely holds the
  // bit, or gains 0x40000 during setup, is kept as it is.
  StgContext* mixed =
      UiCreateContextDefault(printer_, printer_, 0, kStgModeRenderingIn | kStgModeUi, nullptr);
  ASSERT_NE(mixed, nullptr);
  EXPECT_EQ(mixed->ws->mode, kStgModeRenderingIn | kStgModeUi);
  UiDestroyContext(mixed, kStgReleaseFreeNow);
  UiSetupInProgressScope setup;
  StgContext* in_setup =
      UiCreateContextDefault(printer_, printer_, 0, kStgModeRenderingIn, nullptr);
  ASSERT_NE(in_setup, nullptr);
  EXPECT_EQ(in_setup->ws->mode, kStgModeRenderingIn | kStgModeEventSwitch);
  UiDestroyContext(in_setup, kStgReleaseFreeNow);
}

// Every creation kind stores the language code of the work area, also the
// kinds that neither resolve the driver name nor build settings.
TEST_F(UiContext, EveryKindStoresTheLanguageCode) {
  StgContext* full =
      UiCreateContextWithDriverInfo(printer_, printer_, 0, 0, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(full, nullptr);
  const std::u16string expected(full->ws->language);
  UiDestroyContext(full, kStgReleaseFreeNow);
  ASSERT_FALSE(expected.empty());
  for (uint32_t kind : {2u, 4u, 5u}) {
    SCOPED_TRACE(kind);
    StgContext* ctx =
        UiCreateContextWithDriverInfo(printer_, printer_, 0, kind, kStgModeUi, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(std::u16string(ctx->ws->language), expected);
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
}

TEST_F(UiContext, SetupFlagMarksOnlyTheThreadThatRunsSetup) {
  UiSetupInProgressScope setup;
  EXPECT_TRUE(UiSetupInProgress());
  uint32_t other_mode = 0;
  BOOL other_sees = TRUE;
  std::thread other([&] {
    other_sees = UiSetupInProgress();
    StgContext* ctx =
        UiCreateContextWithDriverInfo(printer_, printer_, 0, 4, kStgModeUi, nullptr, nullptr);
    if (ctx != nullptr) other_mode = ctx->ws->mode;
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  });
  other.join();
  EXPECT_FALSE(other_sees);
  EXPECT_EQ(other_mode, kStgModeUi);
  StgContext* mine =
      UiCreateContextWithDriverInfo(printer_, printer_, 0, 4, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->ws->mode, kStgModeUi | kStgModeEventSwitch);
  UiDestroyContext(mine, kStgReleaseFreeNow);
}

TEST_F(UiContext, SetupScopesNestAndRestore) {
  EXPECT_FALSE(UiSetupInProgress());
  {
    UiSetupInProgressScope outer;
    {
      UiSetupInProgressScope inner;
      EXPECT_TRUE(UiSetupInProgress());
    }
    EXPECT_TRUE(UiSetupInProgress());
  }
  EXPECT_FALSE(UiSetupInProgress());
}

// A pending "DrvInstSet" runs the job-control step once at a kind-0
// creation; without it nothing of the step runs.
TEST_F(UiContext, FirstRunStepRunsOnlyWhenTheKeyIsSet) {
  struct Case {
    const char* name;
    BOOL key_set;
    BOOL alt_key;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {.name = "no key",
       .key_set = FALSE,
       .alt_key = FALSE,
       .expected = {"InstReadDrvInstSet -> 0"}},
      {.name = "key set",
       .key_set = TRUE,
       .alt_key = FALSE,
       .expected = {"InstReadDrvInstSet -> 1", "InstSaveItemUnderAltKey id=203 -> 0",
                    "InstWriteDrvInstSet value=0"}},
      {.name = "key set, user code saved",
       .key_set = TRUE,
       .alt_key = TRUE,
       .expected = {"InstReadDrvInstSet -> 1", "InstSaveItemUnderAltKey id=203 -> 1",
                    "InstWriteDrvInstSet value=0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedCallRecorder recorder;
    recorder.record().read_drv_inst_set = c.key_set;
    recorder.record().save_under_alt_key = c.alt_key;
    StgContext* ctx = NewSettingsContext(printer_);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(
        recorder.Only({"InstReadDrvInstSet", "InstSaveItemUnderAltKey", "InstWriteDrvInstSet"}),
        c.expected);
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
  // Other kinds never ask.
  ScopedCallRecorder recorder;
  recorder.record().read_drv_inst_set = TRUE;
  StgContext* ctx =
      UiCreateContextWithDriverInfo(printer_, printer_, 0, 3, kStgModeUi, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  EXPECT_TRUE(recorder.Only({"InstReadDrvInstSet"}).empty());
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(UiContext, BundleIniIsInTheSystemDirectory) {
  StgContext* ctx = NewSettingsContext(printer_);
  ASSERT_NE(ctx, nullptr);
  WCHAR expected[kStgPathChars] = {};
  ASSERT_NE(GetSystemDirectoryW(expected, kStgPathChars), 0u);
  WStrCat(expected, kStgPathChars, u"\\TAVO.ini");
  ASSERT_NE(InstGetSystemBundleIniPath(ctx), nullptr);
  EXPECT_EQ(std::u16string(InstGetSystemBundleIniPath(ctx)), std::u16string(expected));
  EXPECT_EQ(InstGetSystemBundleIniPath(nullptr), nullptr);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// The preview objects go with the context; a context without them deletes
// nothing.
TEST_F(UiContext, ReleaseDeletesThePreviewObjectsItHolds) {
  StgContext* plain = NewSettingsContext(printer_);
  ASSERT_NE(plain, nullptr);
  const HBRUSH kept = CreateSolidBrush(RGB(1, 2, 3));
  UiDestroyContext(plain, kStgReleaseFreeNow);
  EXPECT_EQ(GetObjectType(kept), static_cast<DWORD>(OBJ_BRUSH));

  StgContext* ctx = NewSettingsContext(printer_);
  ASSERT_NE(ctx, nullptr);
  const HBRUSH first = CreateSolidBrush(RGB(4, 5, 6));
  const HBITMAP second = CreateBitmap(4, 4, 1, 32, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  UiGetStateBlock(ctx)->preview_objects[0] = first;
  UiGetStateBlock(ctx)->preview_objects[1] = second;
  UiDestroyContext(ctx, kStgReleaseFreeNow);
  EXPECT_EQ(GetObjectType(first), 0u);
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_TRUE(DeleteObject(kept));
}

TEST_F(UiContext, SectionNamesComeFromThePrinterRecord) {
  StgContext* ctx = NewSettingsContext(printer_);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(std::u16string(UiGetPrinterSectionName(nullptr, ctx)), u"Office");
  EXPECT_EQ(std::u16string(UiGetSectionNameFor(ctx, nullptr)), u"Office");
  EXPECT_EQ(std::u16string(UiGetPrinterSectionName(nullptr, nullptr)), u"");
  UiDestroyContext(ctx, kStgReleaseFreeNow);
  UiDestroyContext(nullptr, kStgReleaseFreeNow);
}

}  // namespace
