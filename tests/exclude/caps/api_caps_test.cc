// The capability dispatch: which IDs a level shows, the rows that never
// answer, the condition and terminal-server tests, the reopened printer and
// the last error around the answer routine.
#include "exclude/caps/api_caps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/dsc/image_cache.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_tables.h"
#include "platform/spool/spooler.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/demo_printer.h"
#include "tests/support/desc_variant.h"

namespace api_testing {
namespace {

// Answers of the demo printer used below: 1 the constant, 50 the hard disk
// (installed), 57 the model INI's flag bit 4 (519 has it), 257 the adjust
// object (described), 0x30000 the colour model, 113 the inside creep
// margin's maximum (not described: no answer), 64 the saturation (not
// described: 0).
constexpr char kFlags[] = "519";

class CapsDispatch : public ApiPrinterTest {
 protected:
  // A handle at the tool's level (the model INI asks for 16).
  uint32_t EnableAt(int32_t level) {
    WriteModelIni("16", kFlags);
    const uint32_t h = Enable();
    const ApiInitInfo info{0, level};
    EXPECT_EQ(ApiInit(1, &info), 1);
    return h;
  }
};

TEST_F(CapsDispatch, LevelsShowTheirIds) {
  struct Case {
    const char* name;
    int32_t level;
    uint32_t id;
    bool row;        // the level shows a row
    int32_t answer;  // what the query answers
  };
  const Case cases[] = {
      {"56 hidden at level 1", 1, 56, false, 0},
      {"56 shown at level 2", 2, 56, true, 0},  // its answer comes later
      {"8 with dmColor offered", 16, 8, true, 1},
      {"57 hidden at level 3", 3, 57, false, 0},
      {"57 at level 4", 4, 57, true, 1},
      {"257 hidden at level 5", 5, 257, false, 0},
      {"257 at level 6", 6, 257, true, 1},
      {"0x30000 at level 0", 0, kApiSpecialCapability, true, 1},
      {"0x30000 at level 16", 16, kApiSpecialCapability, true, 1},
      {"an ID past the level's count", 9, 72, false, 0},
      {"an ID between the ranges", 16, 200, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiResetLevelState();
    const uint32_t h = EnableAt(c.level);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(ApiFindCapabilityEntry(c.id) != nullptr, c.row);
    EXPECT_EQ(ApiQueryCapability(h, c.id, nullptr), c.answer);
  }
}

// A query reopens the printer for itself: afterwards the context holds no
// closed printer, and a query made while a call holds the printer leaves
// that printer the context's.
TEST_F(CapsDispatch, AQueryPutsTheContextsPrinterBack) {
  const uint32_t h = EnableAt(16);
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ApiQueryCapability(h, 50, nullptr), 1);
  EXPECT_EQ(ctx->printer, nullptr);
  EXPECT_EQ(ctx->printer2, nullptr);
  {
    ApiHandlePrinter outer(h);
    ASSERT_TRUE(outer.ok());
    HANDLE held = ctx->printer;
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(ApiQueryCapability(h, 50, nullptr), 1);
    EXPECT_EQ(ctx->printer, held);
    EXPECT_EQ(ctx->printer2, held);
  }
  EXPECT_EQ(ctx->printer, nullptr);
}

// A call made inside another on the same handle takes the outer call's
// printer instead of opening one, when that printer is still the context's
// and was opened with the access asked for; the outer printer stays open
// after the inner call, and the context's printers come back as they were.
TEST_F(CapsDispatch, ACallInsideAnotherTakesItsOpenPrinter) {
  const uint32_t h = EnableAt(16);
  const uint32_t other = Enable();
  ASSERT_NE(h, 0u);
  ASSERT_NE(other, 0u);
  StgContext* ctx = ApiHandleContext(h);
  ASSERT_NE(ctx, nullptr);
  struct Case {
    const char* name = "";
    bool outer_all = false;
    bool inner_all = false;
    bool other_handle = false;
    bool replaced = false;  // the context's printer changed between the calls
    bool borrowed = false;
  };
  const Case cases[] = {
      {.name = "plain inside plain", .borrowed = true},
      {.name = "plain inside all access", .outer_all = true, .borrowed = true},
      {.name = "all access inside all access",
       .outer_all = true,
       .inner_all = true,
       .borrowed = true},
      {.name = "all access inside plain", .inner_all = true},
      {.name = "another handle", .other_handle = true},
      {.name = "the context's printer replaced", .replaced = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiHandlePrinter outer(h, c.outer_all);
    ASSERT_TRUE(outer.ok());
    const HANDLE held = ctx->printer;
    if (c.replaced) ctx->printer2 = nullptr;
    const HANDLE before = ctx->printer2;
    {
      const uint32_t inner_handle = c.other_handle ? other : h;
      ApiHandlePrinter inner(inner_handle, c.inner_all);
      ASSERT_TRUE(inner.ok());
      EXPECT_EQ(inner.borrowed(), c.borrowed);
      EXPECT_EQ(ApiHandleContext(inner_handle)->printer == held, c.borrowed);
      EXPECT_EQ(ApiQueryCapability(inner_handle, 50, nullptr), 1);
    }
    EXPECT_EQ(ctx->printer, held);
    EXPECT_EQ(ctx->printer2, before);
    DWORD needed = 0;
    GetPrinterW(held, 2, nullptr, 0, &needed);
    EXPECT_GT(needed, 0u) << "the outer printer is still open";
    ctx->printer2 = held;
  }
  EXPECT_EQ(ctx->printer, nullptr);
}

TEST_F(CapsDispatch, RowsThatNeverAnswerLeaveTheLastErrorAlone) {
  const uint32_t h = EnableAt(16);
  ASSERT_NE(h, 0u);
  for (uint32_t id : {58u, 59u, 68u, 273u, 300u, 0x80000003u, 0x30001u}) {
    SCOPED_TRACE(id);
    ASSERT_EQ(ApiSetLastError(h, 7), 1);
    EXPECT_EQ(ApiQueryCapability(h, id, nullptr), 0);
    EXPECT_EQ(ApiGetLastError(h), 7);
  }
  // 273 has a routine but is not in the built-in set.
  ASSERT_NE(ApiCapabilityRowOf(273), nullptr);
  EXPECT_NE(ApiCapabilityRowOf(273)->routine, nullptr);
}

TEST_F(CapsDispatch, ConditionSettingMustBeOffered) {
  // Colour (capability 8) needs dmColor offered: without its node it is not,
  // whatever the colour model says.
  WriteModelIni("16", kFlags);
  ASSERT_NE(stg_testing::InstallPrinter(
                {.name = u"Plain",
                 .data_text = stg_testing::DropBlock(stg_testing::DemoDescriptionText(),
                                                     "TVX_IDC_PRESET_CONTROL24")}),
            nullptr);
  DscPurgeImageCache();
  const uint32_t plain = Enable("Plain");
  ASSERT_NE(plain, 0u);
  const ApiInitInfo info{0, 16};
  ASSERT_EQ(ApiInit(1, &info), 1);
  EXPECT_EQ(StgGetValue(ApiHandleContext(plain), kStgIdMachineTypeColor), 1u);
  EXPECT_EQ(ApiQueryCapability(plain, 8, nullptr), 0);
  EXPECT_EQ(ApiQueryCapability(plain, kApiSpecialCapability, nullptr), 1);
}

TEST_F(CapsDispatch, TerminalServerSessionsDoNotAnswerTheStorageIds) {
  const uint32_t h = EnableAt(16);
  ASSERT_NE(h, 0u);
  StgContext* ctx = ApiHandleContext(h);
  EXPECT_EQ(ApiQueryCapability(h, 50, nullptr), 1);
  ASSERT_TRUE(StgSetValue(ctx, kStgIdTSE, 1));
  EXPECT_EQ(ApiQueryCapability(h, 50, nullptr), 0);
  EXPECT_EQ(ApiQueryCapability(h, 51, nullptr), 0);
  // Others still answer.
  EXPECT_EQ(ApiQueryCapability(h, 1, nullptr), 1);
}

TEST_F(CapsDispatch, LastErrorAroundTheAnswer) {
  struct Case {
    const char* name;
    int32_t level;
    bool printer_gone;
    uint32_t id;
    int32_t answer;
    int32_t last_error;  // after an earlier 7
  };
  const Case cases[] = {
      {"an answer keeps the earlier error", 16, false, 1, 1, 7},
      {"a zero answer keeps it too", 16, false, 64, 0, 7},
      {"no answer: 100", 16, false, 113, -1, 100},
      {"printer gone: 100", 9, true, 1, -1, 100},
      {"printer gone below level 9: nothing kept", 8, true, 1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiResetLevelState();
    const uint32_t h = EnableAt(c.level);
    ASSERT_NE(h, 0u);
    ApiSetLastError(h, 7);
    platform::test::SetPrinterGone(c.printer_gone);
    EXPECT_EQ(ApiQueryCapability(h, c.id, nullptr), c.answer);
    platform::test::SetPrinterGone(false);
    EXPECT_EQ(ApiGetLastError(h), c.last_error);
  }
}

}  // namespace
}  // namespace api_testing
