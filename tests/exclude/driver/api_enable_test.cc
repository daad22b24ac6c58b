// Enable and disable of driver handles: the per-handle state, the quality
// entry and stamp the interface keeps for itself, the chapter array, and
// handles that are not live.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/env/ini_paths.h"
#include "common/env/stamps.h"
#include "common/stg/api_command_table.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_handles.h"
#include "exclude/driver/api_levels.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/demo_printer.h"

namespace api_testing {
namespace {

std::string Narrow(const WCHAR* s) { return s != nullptr ? Utf16ToUtf8(s) : ""; }

class EnableTest : public ApiPrinterTest {
 protected:
  void SetUp() override {
    ApiPrinterTest::SetUp();
    WriteModelIni("16");
    // The English resource library, where string 922 is.
    std::filesystem::copy_file(TAVO_RES_US, DriverFile("TAVORUS.DLL"),
                               std::filesystem::copy_options::overwrite_existing);
  }
  // A private-INI value of the printer's section ("<none>" when absent).
  std::string PrinterValue(StgContext* ctx, const char16_t* key) {
    WCHAR value[300] = {};
    EnvIniReadString(EnvGetPrinterSectionName(ctx), key, u"<none>", value, 300,
                     EnvGetPrivateIniPath(ctx));
    return Narrow(value);
  }
  void SetPrinterValue(StgContext* ctx, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(
        EnvIniWriteString(EnvGetPrinterSectionName(ctx), key, value, EnvGetPrivateIniPath(ctx)));
  }
  std::string StampValue(StgContext* ctx, uint32_t n, uint32_t id) {
    WCHAR section[64];
    EXPECT_TRUE(EnvFormatStampSection(section, 64, n, ctx));
    WCHAR value[300] = {};
    EnvIniReadString(section, StgGetMemberName(&ctx->tables, id), u"<none>", value, 300,
                     EnvGetPrivateIniPath(ctx));
    return Narrow(value);
  }
  // A context of the printer as enable makes it, without the interface's
  // steps.
  StgContext* PlainContext() {
    return StgCreateContext(printer_, printer_, u"Office", kStgModeDriverInterface);
  }
};

TEST_F(EnableTest, EnableKeepsItsStateAndDisableFreesEverything) {
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  ASSERT_NE(ctx, nullptr);
  const ApiDriverState* state = ApiHandleState(h);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(Narrow(state->device_name), "Office");
  EXPECT_EQ(state->last_error, 0u);
  // Requested level 16: 269 x 8 entries.
  EXPECT_EQ(state->availability_count, 269u * 8);
  ASSERT_NE(state->quality_copy, nullptr);
  EXPECT_EQ(std::memcmp(state->quality_copy->bytes, ctx->block->bytes, kStgPointerSlotOffset), 0);
  EXPECT_NE(ctx->ws->api_record, nullptr);
  // The handle holds no printer between calls.
  EXPECT_EQ(ctx->printer, nullptr);
  EXPECT_EQ(StgGetCallerMode(ctx), 2);
  // The chapter array is there for wdmChapterMax entries (and its end mark).
  EXPECT_NE(ctx->ws->chapter_array, nullptr);
  EXPECT_EQ(ctx->ws->chapter_capacity, static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterMax)));

  // Another context parked in the cache goes too: disable empties it.
  StgReleaseContext(PlainContext());
  EXPECT_EQ(ApiDisable(h), 1);
  EXPECT_EQ(ApiLiveHandleCount(), 0u);
  EXPECT_EQ(StgPurgeContextCache(TRUE), 0u);
  handles_.clear();
}

TEST_F(EnableTest, EnableWithAndWithoutAStoredDevmode) {
  // None stored: the spooler answers -1 and nothing is fetched.
  ASSERT_LE(DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_NE(Enable(), 0u);
  ASSERT_TRUE(stg_testing::StoreDefaultDevmode(printer_));
  EXPECT_EQ(DocumentPropertiesW(nullptr, printer_, nullptr, nullptr, nullptr, 0),
            static_cast<LONG>(kStgDevmodeSize));
  EXPECT_NE(Enable(), 0u);
  // A printer that does not exist gives no handle and leaves nothing.
  EXPECT_EQ(Enable("Nobody"), 0u);
  EXPECT_EQ(ApiLiveHandleCount(), 2u);
}

TEST_F(EnableTest, QualityEntry128FollowsEntry0) {
  struct Case {
    const char* name;
    const char16_t* entry0;  // null: absent
    const char* entry128;    // "<none>": nothing written
  };
  const Case cases[] = {
      {"replaces the character before the last dot", u"C:\\_tavo\\fine.ksq", "C:\\_tavo\\finy.ksq"},
      {"last of several dots", u"C:\\q\\a.b.ksq", "C:\\q\\a.y.ksq"},
      {"no dot", u"C:\\_tavo\\fine", "<none>"},
      {"dot in first place", u".ksq", "<none>"},
      {"absent", nullptr, "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgContext* ctx = PlainContext();
    ASSERT_NE(ctx, nullptr);
    SetPrinterValue(ctx, u"QualityList0", c.entry0);
    SetPrinterValue(ctx, u"QualityList128", nullptr);
    SetPrinterValue(ctx, u"QualityList128Name", nullptr);
    StgDestroyContext(ctx, kStgReleaseFreeNow);

    const uint32_t h = Enable();
    ASSERT_NE(h, 0u);
    ctx = ApiHandleContext(h);
    EXPECT_EQ(PrinterValue(ctx, u"QualityList128"), c.entry128);
    const bool written = std::string(c.entry128) != "<none>";
    EXPECT_EQ(PrinterValue(ctx, u"QualityList128Name"),
              written ? "Companion tool quality" : "<none>");
    ApiDisable(h);
    handles_.clear();
  }
}

TEST_F(EnableTest, DriverStampIsMadeFromStamp0AndTheLiveSettingsStay) {
  StgContext* ctx = PlainContext();
  ASSERT_NE(ctx, nullptr);
  // Stamp 0: a text watermark in a named font.
  ASSERT_TRUE(StgSetValue(ctx, kStgIdWmKind, 2));
  ASSERT_NE(StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdWmCharName), u"Arial"),
            nullptr);
  EnvSaveStamp(ctx, 0);
  ASSERT_EQ(StampValue(ctx, 0, kStgIdWmKind), "2");
  ASSERT_TRUE(StgSetValue(ctx, kStgIdWmKind, 1));
  ASSERT_EQ(StampValue(ctx, 256, kStgIdWmKind), "<none>");

  std::vector<BYTE> before(ctx->block->bytes, ctx->block->bytes + kStgSettingsBlockSize);
  EXPECT_TRUE(ApiMakeDriverStamp(ctx));
  EXPECT_EQ(std::memcmp(before.data(), ctx->block->bytes, before.size()), 0);
  EXPECT_EQ(StampValue(ctx, 256, kStgIdWmKind), "2");
  EXPECT_EQ(StampValue(ctx, 256, kStgIdWmCharName), "");
  // Stamp 256 is not counted, and a second enable leaves it alone.
  EXPECT_EQ(EnvGetStampCount(ctx), 1u);
  EXPECT_FALSE(ApiMakeDriverStamp(ctx));
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(EnableTest, ChapterArrayFollowsTheMaximumAndKeepsItsEntries) {
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  // Enable sized the array after the group data read wdmChapterMax.
  const uint32_t first = ctx->ws->chapter_capacity;
  EXPECT_EQ(first, static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterMax)));
  ASSERT_NE(ctx->ws->chapter_array, nullptr);
  uint32_t capacity = 0;
  ASSERT_TRUE(StgSetValue(ctx, kStgIdChapterMax, 4));
  ASSERT_NE(StgGetChapterArray(ctx, &capacity), nullptr);
  ASSERT_EQ(capacity, 4u);
  std::memset(ctx->ws->chapter_array, 0x5A, sizeof(StgChapterEntry));
  ASSERT_TRUE(StgSetValue(ctx, kStgIdChapterMax, 13));
  ASSERT_NE(StgGetChapterArray(ctx, &capacity), nullptr);
  EXPECT_EQ(capacity, 13u);
  const auto* bytes = static_cast<const BYTE*>(ctx->ws->chapter_array);
  EXPECT_EQ(bytes[0], 0x5A);
  EXPECT_EQ(bytes[sizeof(StgChapterEntry) - 1], 0x5A);
  EXPECT_EQ(bytes[sizeof(StgChapterEntry)], 0);
  // A bogus maximum never sizes the array past its cap.
  ASSERT_TRUE(StgSetValue(ctx, kStgIdChapterMax, 0xFFFFFFFFu));
  ASSERT_NE(StgGetChapterArray(ctx, &capacity), nullptr);
  EXPECT_LE(capacity, kStgChapterMaxEntries);
}

TEST_F(EnableTest, HandlesThatAreNotLiveAnswerAsHandleZero) {
  const uint32_t live = Enable();
  const uint32_t stale = Enable();
  ASSERT_NE(live, 0u);
  ASSERT_NE(stale, 0u);
  ASSERT_EQ(ApiDisable(stale), 1);
  const ApiInitInfo info{0, 16};
  ApiInit(1, &info);
  ASSERT_EQ(ApiSetLastError(live, 7), 1);
  for (uint32_t h : {0u, stale, 0x7777u}) {
    SCOPED_TRACE(h);
    EXPECT_EQ(ApiDisable(h), 1);
    EXPECT_EQ(ApiGetLastError(h), -1);
    EXPECT_EQ(ApiSetLastError(h, 5), 0);
    uint8_t buffer[80];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_EQ(ApiQueryCapability(h, 0, buffer), -1);
    for (uint8_t b : buffer) ASSERT_EQ(b, 0xA5);
    HANDLE printer = nullptr;
    EXPECT_EQ(ApiOpenHandlePrinter(h, &printer, nullptr), 0);
    EXPECT_EQ(printer, nullptr);
  }
  // The live handle was not touched.
  EXPECT_EQ(ApiGetLastError(live), 7);
  EXPECT_EQ(ApiLiveHandleCount(), 1u);
}

TEST_F(EnableTest, HandleKeysWrapPastZeroAndSkipLiveOnes) {
  // The table never reads a context: stand-in addresses do.
  int a = 0, b = 0, c = 0, d = 0;
  auto* ctx_a = reinterpret_cast<StgContext*>(&a);
  auto* ctx_b = reinterpret_cast<StgContext*>(&b);
  auto* ctx_c = reinterpret_cast<StgContext*>(&c);
  auto* ctx_d = reinterpret_cast<StgContext*>(&d);
  ApiResetHandles();
  EXPECT_EQ(ApiRegisterHandle(ctx_a), 1u);
  EXPECT_EQ(ApiRegisterHandle(ctx_b), 2u);
  ApiSetNextHandleKey(0xFFFFFFFFu);
  EXPECT_EQ(ApiRegisterHandle(ctx_c), 0xFFFFFFFFu);
  // Past 0, and past 1 and 2, which are still live.
  EXPECT_EQ(ApiRegisterHandle(ctx_d), 3u);
  EXPECT_EQ(ApiRegisterHandle(nullptr), 0u);
  EXPECT_EQ(ApiUnregisterHandle(1), ctx_a);
  EXPECT_EQ(ApiContextOfHandle(1), nullptr);
  EXPECT_EQ(ApiUnregisterHandle(1), nullptr);
  EXPECT_EQ(ApiContextOfHandle(0xFFFFFFFFu), ctx_c);
  EXPECT_EQ(ApiLiveHandleCount(), 3u);
  ApiResetHandles();
}

TEST_F(EnableTest, ReopenMakesThePrinterTheContextsForTheCall) {
  const uint32_t h = Enable();
  ASSERT_NE(h, 0u);
  HANDLE printer = nullptr;
  ASSERT_EQ(ApiOpenHandlePrinter(h, &printer, nullptr), 1);
  EXPECT_EQ(ApiHandleContext(h)->printer, printer);
  EXPECT_EQ(ApiHandleContext(h)->printer2, printer);
  ClosePrinter(printer);
  // A printer that is gone cannot be reopened; capability 0 still answers.
  platform::test::SetPrinterGone(true);
  EXPECT_EQ(ApiOpenHandlePrinter(h, &printer, nullptr), 0);
  EXPECT_GT(ApiQueryCapability(h, 0, nullptr), 0);
  platform::test::SetPrinterGone(false);
}

}  // namespace
}  // namespace api_testing
