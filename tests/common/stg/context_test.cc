/*
 * Checks how printer contexts are built from the shared template, parked for reuse and freed
 * again. The fixture empties the context cache, installs an upper floor, fixes the clock and
 * counts live allocations, so a leak in a test shows up when the fixture is torn down. The cache
 * tests build a context, write a unique tag into it, release it and ask again: the tag tells a
 * reused context from a new one. Other tests cover the baseline copies of the settings block,
 * failing allocations and threads that compete for the same two printers.
 */
#include "common/stg/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "common/stg/context_cache.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/snapshots.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/support/core_floor.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace {

// Turns a small number into a handle value. No printer stands behind it, so tests that use it also
// pass the printer record themselves.
HANDLE Handle(uintptr_t n) { return reinterpret_cast<HANDLE>(n); }
// The Win32 records declare their strings as writable pointers. The cast lets literals be used
// there, so nothing may write through these fields.
LPWSTR Mut(const char16_t* s) { return const_cast<LPWSTR>(s); }

// Fields not set here stay zero or null. The strings are literals, so a returned record can be
// copied freely without its pointers going stale.
PRINTER_INFO_2W Info2(const char16_t* name, const char16_t* driver = u"TAVO Office 4506 KX") {
  PRINTER_INFO_2W p{};
  p.pPrinterName = Mut(name);
  p.pDriverName = Mut(driver);
  p.pShareName = Mut(u"office");
  p.Attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI;
  return p;
}

// Copies the bytes instead of casting the pointer, because some of the offsets read below, such as
// 349 and 357, are not aligned for a 32-bit read.
uint32_t U32At(const StgSettingsBlock* b, size_t off) {
  uint32_t v;
  std::memcpy(&v, b->bytes + off, 4);
  return v;
}
uint16_t U16At(const StgSettingsBlock* b, size_t off) {
  uint16_t v;
  std::memcpy(&v, b->bytes + off, 2);
  return v;
}

// Marks a context before release, so a later hit can be told from a new
// context that happens to reuse the freed memory.
uint64_t Tag(StgContext* ctx) {
  // The counter runs on across tests and is not reset, so no two tags in a run are equal. It has
  // no lock, so tag from one thread at a time.
  static uint64_t next = 0x7a60000;
  ctx->dialog_id = ++next;
  return next;
}
// A null context counts as not tagged, so this can be asked of a failed creation without a check.
bool IsTagged(const StgContext* ctx, uint64_t tag) {
  return ctx != nullptr && ctx->dialog_id == tag;
}

// Tests must free or park what they create. Parked contexts are purged in TearDown, but a context
// still held when a test ends fails the allocation count.
class ContextTest : public ::testing::Test {
 protected:
  // The allocation count is taken last, so that whatever the cache reset and the floor allocate
  // belongs to the starting level. The fixed tick keeps entries from ageing unless a test advances
  // the clock.
  void SetUp() override {
    StgResetContextCache();
    InstallFloor(tavo_test::CoreFloor());
    platform::test::SetTick(100000);
    live_at_start_ = platform::test::LiveAllocationCount();
  }
  // Parked contexts are freed first, while the floor is still installed and before the count is
  // compared, since they would otherwise be counted as leaks. The event switch and the memory
  // faults outlast a test, so they are put back here for the next one.
  void TearDown() override {
    StgPurgeContextCache(TRUE);
    StgInstallUpperFloor(nullptr);
    StgSetEventSwitch(FALSE);
    platform::test::ResetMemoryFaults();
    // Every context, cached or not, was freed with all it owned.
    EXPECT_EQ(platform::test::LiveAllocationCount(), live_at_start_);
  }

  // A failed ASSERT returns from this helper alone, not from the test that called it; the test is
  // still marked as failed.
  static void InstallFloor(const StgUpperFloor& floor) {
    ASSERT_TRUE(StgInstallUpperFloor(&floor));
  }
  // Passes one handle as both printer handles and no driver record. Tests that need two different
  // handles or a driver record call StgCreateContextFull directly.
  StgContext* Create(HANDLE h, const PRINTER_INFO_2W& info, uint32_t flags = 0, uint32_t mode = 0,
                     uint32_t extra = 0) {
    return StgCreateContextFull(h, h, nullptr, flags, mode, extra, &info, nullptr);
  }

  // As a member it exists before SetUp runs and outlives TearDown, so the contexts are built and
  // freed while it is in place.
  tavo_test::TestRoot root_;
  size_t live_at_start_ = 0;
};

// Every member of the upper floor is called without a null check, so a
// floor missing any one is refused whole.
TEST_F(ContextTest, AnUpperFloorMissingAMemberIsRefused) {
  struct Case {
    const char* name;
    void (*clear)(StgUpperFloor* floor);
  };
  // A member added to the floor needs a row here, or its absence goes untested. The lambdas
  // capture nothing, which is what lets them convert to the plain function pointer in Case.
  const Case cases[] = {
      {"get_image", [](StgUpperFloor* f) { f->get_image = nullptr; }},
      {"create_default_settings", [](StgUpperFloor* f) { f->create_default_settings = nullptr; }},
      {"cache_printer_info", [](StgUpperFloor* f) { f->cache_printer_info = nullptr; }},
      {"normalize_name", [](StgUpperFloor* f) { f->normalize_name = nullptr; }},
      {"store_help_language", [](StgUpperFloor* f) { f->store_help_language = nullptr; }},
      {"apply_paper", [](StgUpperFloor* f) { f->apply_paper = nullptr; }},
      {"load_printer_settings", [](StgUpperFloor* f) { f->load_printer_settings = nullptr; }},
      {"group_handler_rows", [](StgUpperFloor* f) { f->group_handler_rows = nullptr; }},
      {"release_job_control", [](StgUpperFloor* f) { f->release_job_control = nullptr; }},
      {"free_font_buffers", [](StgUpperFloor* f) { f->free_font_buffers = nullptr; }},
      {"convert_settings_version", [](StgUpperFloor* f) { f->convert_settings_version = nullptr; }},
      {"apply_locale_country", [](StgUpperFloor* f) { f->apply_locale_country = nullptr; }},
      {"reimport_own_devmode", [](StgUpperFloor* f) { f->reimport_own_devmode = nullptr; }},
      {"refresh_public_fields", [](StgUpperFloor* f) { f->refresh_public_fields = nullptr; }},
      {"load_free_size_slot", [](StgUpperFloor* f) { f->load_free_size_slot = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts again from a whole floor in each round, so that exactly one member is null when the
    // install is tried.
    StgUpperFloor floor = tavo_test::CoreFloor();
    c.clear(&floor);
    EXPECT_FALSE(StgInstallUpperFloor(&floor));
    // SetUp had installed a whole floor, so the first row also shows that a refused install takes
    // out the floor that was there before.
    EXPECT_EQ(StgGetUpperFloor(), nullptr) << "nothing stays installed";
  }
  const StgUpperFloor whole = tavo_test::CoreFloor();
  // Shows that the refusals came from the cleared members and not from the floor itself, and
  // leaves a floor in place for TearDown.
  EXPECT_TRUE(StgInstallUpperFloor(&whole));
}

TEST_F(ContextTest, FullContextIsClonedFromTheTemplate) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  DRIVER_INFO_3W d3{};
  d3.pName = Mut(u"TAVO Office 4506 KX");
  d3.pDriverPath = Mut(u"C:\\drv\\tavogr.dll");
  d3.pHelpFile = Mut(u"C:\\drv\\tavo.hlp");
  // Calls the full form because this test also supplies a driver record, whose deep copy is
  // checked further down.
  StgContext* ctx = StgCreateContextFull(Handle(1), Handle(1), nullptr, 0, 0, 0, &info, &d3);
  ASSERT_NE(ctx, nullptr);
  const StgTableSet* tmpl = StgGetStaticContext();

  // Item and dialog rows are the context's own copies; the rest is shared.
  ASSERT_EQ(ctx->tables.items.count, kStgItemCount);
  // A different address with equal bytes is what marks a copy: writing to these rows cannot reach
  // the template.
  EXPECT_NE(ctx->tables.items.rows, tmpl->items.rows);
  EXPECT_EQ(
      std::memcmp(ctx->tables.items.rows, tmpl->items.rows, sizeof(StgItemRow) * kStgItemCount), 0);
  ASSERT_EQ(ctx->tables.dialogs.count, tmpl->dialogs.count);
  // Dialog rows cannot be compared whole, because their controls pointers differ on purpose. The
  // control arrays behind them are compared one dialog at a time.
  for (size_t d = 0; d < tmpl->dialogs.count; ++d) {
    const StgDialogDef& mine = ctx->tables.dialogs.rows[d];
    const StgDialogDef& orig = tmpl->dialogs.rows[d];
    ASSERT_EQ(mine.control_count, orig.control_count);
    // A dialog without controls has no array to copy, so its pointer need not differ from the
    // template's.
    if (orig.control_count == 0) continue;
    EXPECT_NE(mine.controls, orig.controls);
    EXPECT_EQ(std::memcmp(mine.controls, orig.controls, sizeof(StgControlDef) * orig.control_count),
              0);
  }
  EXPECT_EQ(ctx->tables.idents.rows, tmpl->idents.rows);
  EXPECT_EQ(ctx->tables.messages.rows, tmpl->messages.rows);

  // Model information: an owned copy of the driver's record.
  ASSERT_NE(ctx->model, nullptr);
  EXPECT_NE(ctx->model, &StgGetBuiltinModelInfo());
  EXPECT_EQ(ctx->model->machine_id, 19u);
  EXPECT_EQ(ctx->model->version, 322u);
  EXPECT_EQ(WStrCmp(ctx->model->private_ini_name, u"ZO3VE170.ini"), 0);
  EXPECT_EQ(WStrCmp(ctx->model->model_ini_name, u"KV3FE172.ini"), 0);
  EXPECT_STREQ(ctx->model->file_version, "7.70");
  EXPECT_EQ(StgGetModelCount(ctx), 7u);
  for (size_t i = 0; i < StgGetModelCount(ctx); ++i) EXPECT_EQ(StgGetModelEntry(ctx, i)->flags, 0u);

  // The block is signed, with the constant area bases, and the baseline
  // holds the same settings.
  ASSERT_NE(ctx->block, nullptr);
  EXPECT_EQ(std::memcmp(ctx->block->bytes + kStgDmSignatureOffset, "TAVO", 4), 0);
  // The offsets follow the public DEVMODEW layout: a device name of 32 UTF-16 units takes 64 bytes
  // and two 16-bit version words follow, which puts dmSize at 68, dmDriverExtra at 70 and dmFields
  // at 72.
  EXPECT_EQ(U16At(ctx->block, 68), kStgPublicDevmodeSize);   // dmSize
  EXPECT_EQ(U16At(ctx->block, 70), kStgPrivateDevmodeSize);  // dmDriverExtra
  EXPECT_EQ(U32At(ctx->block, 72), 0x7F03u);                 // dmFields
  EXPECT_EQ(U16At(ctx->block, 361), kStgArea1Base);
  EXPECT_EQ(U16At(ctx->block, 363), kStgArea2Base);
  EXPECT_EQ(U16At(ctx->block, 365), kStgArea3Base);
  EXPECT_EQ(U32At(ctx->block, 349), ctx->model->model_id);
  EXPECT_EQ(U32At(ctx->block, 357), 322u);
  EXPECT_EQ(ctx->block->bytes[368], 19);
  ASSERT_NE(ctx->ws->baseline, nullptr);
  // A compare of the whole block works only while no font table is loaded. The pointer slots lie
  // inside the block, and a saved table has another address in the baseline than in the live
  // block.
  EXPECT_EQ(std::memcmp(ctx->ws->baseline, ctx->block, kStgSettingsBlockSize), 0);

  // Workspace: names, deep copies of the caller's records, the handlers.
  StgWorkspace* ws = ctx->ws;
  EXPECT_EQ(WStrCmp(ws->cache_name, u"Office 1"), 0);
  EXPECT_EQ(WStrCmp(ws->driver_name, u"TAVO Office 4506 KX"), 0);
  EXPECT_EQ(ws->model_flags, 0u);
  EXPECT_TRUE(ws->attributes_known);
  EXPECT_EQ(ws->attributes, info.Attributes);
  ASSERT_NE(ws->supplied_printer, nullptr);
  // A different string pointer shows that the strings were copied along with the record, so the
  // caller may free its own record while the context lives on.
  EXPECT_NE(ws->supplied_printer->pPrinterName, info.pPrinterName);
  EXPECT_EQ(WStrCmp(ws->supplied_printer->pShareName, u"office"), 0);
  ASSERT_NE(ws->supplied_driver, nullptr);
  EXPECT_EQ(WStrCmp(ws->supplied_driver->pHelpFile, u"C:\\drv\\tavo.hlp"), 0);
  EXPECT_EQ(ws->handler_count, kStgGroupHandlerCount);
  EXPECT_NE(ws->eval_stack, nullptr);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

// Two contexts' page tables are their own: run-time state and windows set
// in one are found only there, and each frees its arrays (the fixture
// counts the allocations).
TEST_F(ContextTest, PageCopiesAreIndependent) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  StgContext* a = Create(Handle(1), info);
  StgContext* b = Create(Handle(2), info);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_NE(a->tables.dialogs.rows, b->tables.dialogs.rows);
  // The lookups give const pointers, yet these rows are the context's own copies, so writing to
  // them is allowed. The same cast on a template row would change what later contexts are cloned
  // from.
  auto* basic = const_cast<StgDialogDef*>(StgFindDialog(&a->tables, 1002));
  auto* cover = const_cast<StgControlDef*>(StgFindControlById(&a->tables, basic, 2071));
  ASSERT_NE(cover, nullptr);
  // Invented window values. They are stored and compared here, and no window call is made with
  // them.
  auto* page_window = reinterpret_cast<HWND>(uintptr_t{0x1000});
  auto* control_window = reinterpret_cast<HWND>(uintptr_t{0x2000});
  basic->window = page_window;
  basic->run_flags = kStgPageModal;
  cover->window = control_window;
  cover->state = kStgControlHidden;

  EXPECT_EQ(StgFindDialogByWindow(&a->tables, page_window), basic);
  EXPECT_EQ(StgFindControlByWindow(&a->tables, basic, control_window), cover);
  // A null dialog searches the pages for the control, while a given dialog limits the search to
  // that page. That is why page 1001 does not find a window that belongs to page 1002.
  EXPECT_EQ(StgFindControlByWindow(&a->tables, nullptr, control_window), cover);
  EXPECT_EQ(StgFindControlByWindow(&a->tables, StgFindDialog(&a->tables, 1001), control_window),
            nullptr);
  // Closed pages hold no window: a null handle names none of them.
  EXPECT_EQ(StgFindDialogByWindow(&a->tables, nullptr), nullptr);
  EXPECT_EQ(StgFindControlByWindow(&a->tables, nullptr, nullptr), nullptr);

  // The second context was built before the first was changed, so a shared control array would
  // show the windows and the state here as well.
  EXPECT_EQ(StgFindDialogByWindow(&b->tables, page_window), nullptr);
  EXPECT_EQ(StgFindControlByWindow(&b->tables, nullptr, control_window), nullptr);
  const StgDialogDef* other = StgFindDialog(&b->tables, 1002);
  EXPECT_EQ(other->run_flags, 0u);
  EXPECT_EQ(StgFindControlById(&b->tables, other, 2071)->state, 0u);
  EXPECT_EQ(StgFindControlById(StgGetStaticContext(), nullptr, 2071)->state, 0u)
      << "the template stays as it was";
  StgDestroyContext(a, kStgReleaseFreeNow);
  StgDestroyContext(b, kStgReleaseFreeNow);
}

TEST_F(ContextTest, CreationFlagsSetKindAndWorkspaceFlags) {
  // The low byte of the flags becomes the kind, 0x100 turns the mutex off and 0x200 the admin
  // check. For example 0x303 is kind 3, still a full context, with both off, while 0x1ff is kind
  // 0xff, a skeleton, with the mutex off and the admin check left on.
  struct Case {
    uint32_t flags;
    bool full;
    BOOL use_mutex;
    BOOL check_admin;
  } cases[] = {
      {0x000, true, TRUE, TRUE},   {0x100, true, FALSE, TRUE}, {0x200, true, TRUE, FALSE},
      {0x303, true, FALSE, FALSE}, {0x004, false, TRUE, TRUE}, {0x1ff, false, FALSE, TRUE},
  };
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    StgContext* ctx = Create(Handle(1), info, c.flags);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->ws->kind, c.flags & 0xff);
    EXPECT_EQ(ctx->ws->use_mutex, c.use_mutex);
    EXPECT_EQ(ctx->ws->check_admin, c.check_admin);
    // A skeleton has no block, no baseline and nothing to snapshot.
    EXPECT_EQ(ctx->block != nullptr, c.full);
    EXPECT_EQ(ctx->ws->baseline != nullptr, c.full);
    EXPECT_EQ(ctx->image, nullptr);
    if (!c.full) {
      // With no settings block there is nothing to snapshot, and the call reports this as -1
      // instead of failing on the missing block.
      EXPECT_EQ(StgBeginChange(ctx), -1);
    }
    StgDestroyContext(ctx, kStgReleaseFreeNow);
  }
}

TEST_F(ContextTest, ModeWordIsStoredAsTheCacheKeySeesIt) {
  // Creation rewrites the mode before storing it. 0x10000 is replaced by 0x20000000, and the event
  // switch adds 0x40000, so 0x10000 with the switch on gives 0x20040000. The top bit in the first
  // row passes through unchanged.
  struct Case {
    uint32_t mode;
    bool event_switch;
    uint32_t stored;
  } cases[] = {
      {0x80000000u, false, 0x80000000u},
      {0x10000, false, 0x20000000},
      {0x1000000, true, 0x1040000},
      {0x10000, true, 0x20040000},
  };
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The switch is global and is read while the context is created, so it is set before each
    // creation and in both directions, or a row would inherit the value of the one before.
    StgSetEventSwitch(c.event_switch ? TRUE : FALSE);
    StgContext* ctx = Create(Handle(1), info, 0, c.mode);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->ws->mode, c.stored);
    StgDestroyContext(ctx, kStgReleaseFreeNow);
  }
}

TEST_F(ContextTest, CapabilityContextIsReusedWithinHalfASecond) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  StgContext* first = Create(Handle(1), info, 0, kStgModeCapabilities);
  ASSERT_NE(first, nullptr);
  const uint64_t tag = Tag(first);
  // The cache has to match the mode: a lookup in capabilities mode searches the first cache, so a
  // context parked in the second would not be found.
  StgDestroyContext(first, kStgReleaseToCache1);
  platform::test::AdvanceTick(100);
  StgContext* second = Create(Handle(1), info, 0, kStgModeCapabilities);
  EXPECT_TRUE(IsTagged(second, tag));
  // Parking it again starts a new age. The 600 ms below therefore count from this release and not
  // from the first one, and they are past the 500 ms limit.
  StgDestroyContext(second, kStgReleaseToCache1);

  // 600 ms later the next lookup frees it and a new context is built.
  platform::test::AdvanceTick(600);
  // With FALSE the purge frees expired entries and returns how many. With TRUE it frees parked
  // entries of whatever age.
  EXPECT_EQ(StgPurgeContextCache(FALSE), 1u);
  StgContext* third = Create(Handle(1), info, 0, kStgModeCapabilities);
  ASSERT_NE(third, nullptr);
  EXPECT_FALSE(IsTagged(third, tag));
  // The third context is in use, not in the cache, so even a full purge does not touch it. A
  // context that has been handed out belongs to its caller until it is released.
  EXPECT_EQ(StgPurgeContextCache(TRUE), 0u);  // nothing parked
  StgDestroyContext(third, kStgReleaseFreeNow);
}

TEST_F(ContextTest, ExpiryIsMeasuredAcrossTheTickWrap) {
  // The age is the 32-bit unsigned difference between now and the stamp, so it survives the wrap:
  // 0xAC minus 0xFFFFFF80 gives 0x12C, which is 300. The limit is inclusive: 500 ms is still a hit
  // and 501 is not. Comparing against stamp plus 500 would go wrong near the wrap.
  struct Case {
    uint32_t stamp;
    uint32_t later;
    bool hit;
  } cases[] = {
      {100000, 500, true},          {100000, 501, false},
      {0xFFFFFF80u, 300, true},      // wraps to 0xAC: 300 ms old
      {0xFFFFFE00u, 0x1200, false},  // wraps to 0x1000: 4.6 s old
      {0xFFFFFE0Cu, 0x1F4, true},    // exactly 500 ms, ending at 0
  };
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    platform::test::SetTick(c.stamp);
    StgContext* first = Create(Handle(1), info);
    ASSERT_NE(first, nullptr);
    const uint64_t tag = Tag(first);
    StgReleaseContext(first);
    platform::test::AdvanceTick(c.later);
    StgContext* again = Create(Handle(1), info);
    EXPECT_EQ(IsTagged(again, tag), c.hit);
    // Freed at once instead of parked. Together with the purge this leaves the cache empty, so the
    // next row cannot hit a context of this one.
    StgDestroyContext(again, kStgReleaseFreeNow);
    StgPurgeContextCache(TRUE);
  }
}

TEST_F(ContextTest, TheTwoCachesAreKeptApart) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  StgContext* caps = Create(Handle(1), info, 0, kStgModeCapabilities);
  StgContext* ui = Create(Handle(1), info, 0, kStgModeUi);
  ASSERT_NE(caps, nullptr);
  ASSERT_NE(ui, nullptr);
  const uint64_t caps_tag = Tag(caps);
  const uint64_t ui_tag = Tag(ui);
  StgDestroyContext(caps, kStgReleaseToCache1);
  StgReleaseContext(ui);
  // Asked for while both others are still parked, so a lookup that ignored the mode would hand one
  // of them out here.
  StgContext* render = Create(Handle(1), info, 0, 0);  // mode 0: cache 2, no match
  EXPECT_FALSE(IsTagged(render, caps_tag) || IsTagged(render, ui_tag));
  // The returned pointers are not kept. On a hit they equal ui and caps, and through those two
  // variables the loop below frees the contexts.
  EXPECT_TRUE(IsTagged(Create(Handle(1), info, 0, kStgModeUi), ui_tag));
  EXPECT_TRUE(IsTagged(Create(Handle(1), info, 0, kStgModeCapabilities), caps_tag));
  for (StgContext* c : {render, ui, caps}) StgDestroyContext(c, kStgReleaseFreeNow);
}

TEST_F(ContextTest, TheThirdReleaseEvictsTheOldestContext) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  uint64_t tags[3];
  // The releases are 10 ms apart, so the oldest is well defined, and the 30 ms in total stay far
  // below the 500 ms limit. The first context is therefore lost for lack of room and not through
  // age.
  for (uintptr_t i = 0; i < 3; ++i) {
    StgContext* ctx = Create(Handle(i + 1), info);
    ASSERT_NE(ctx, nullptr);
    tags[i] = Tag(ctx);
    StgReleaseContext(ctx);
    platform::test::AdvanceTick(10);
  }
  // The first was freed; the other two are still parked for their handles.
  for (uintptr_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    // A miss builds a new context, which is freed and not parked. Parking it would evict one of
    // the two that the later rounds still look for.
    StgContext* ctx = Create(Handle(i + 1), info, 0x800);
    EXPECT_EQ(IsTagged(ctx, tags[i]), i != 0);
    StgDestroyContext(ctx, kStgReleaseFreeNow);
  }
}

TEST_F(ContextTest, CacheLookupMatchesHandleFlagsAndExtraArgument) {
  // The first three values after the name describe the context that is parked, the rest the
  // request made against it. Both use the same mode, made_mode.
  struct Case {
    const char* name;
    uint32_t made_flags, made_mode, made_extra;
    uintptr_t handle;
    uint32_t flags, extra;
    bool hit;
  } cases[] = {
      {"same key", 0, 0, 0, 1, 0, 0, true},
      {"other handle", 0, 0, 0, 2, 0, 0, false},
      {"other handle allowed", 0, 0, 0, 2, 0x1000 | 0x800, 0, true},
      {"flags without 0x800", 0, 0, 0, 1, 0x300, 0, false},
      {"flags with 0x800", 0, 0, 0, 1, 0x300 | 0x800, 0, true},
      {"made with flags, asked without", 0x300, 0, 0, 1, 0, 0, false},
      {"made with flags, asked with them", 0x300, 0, 0, 1, 0x300 | 0x800, 0, true},
      {"a skeleton is not a full context", 4, 0, 0, 1, 0, 0, false},
      {"another kind", 1, 0, 0, 1, 0x800, 0, false},
      {"printer settings asked, not loaded", 0, 0, 0, 1, 0x400 | 0x800, 0, false},
      {"merge asks 2, made 0", 0, kStgModeMerge, 0, 1, 0, 2, false},
      {"merge asks 2, made 2", 0, kStgModeMerge, 2, 1, 0, 2, true},
      {"merge asks 0, made 2", 0, kStgModeMerge, 2, 1, 0, 0, true},
  };
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgContext* made = Create(Handle(1), info, c.made_flags, c.made_mode, c.made_extra);
    ASSERT_NE(made, nullptr);
    const uint64_t tag = Tag(made);
    StgReleaseContext(made);
    // The second handle is the first plus 100, so that a mix-up of the two would show in the
    // checks below.
    StgContext* got = StgCreateContextFull(Handle(c.handle), Handle(c.handle + 100), nullptr,
                                           c.flags, c.made_mode, c.extra, &info, nullptr);
    EXPECT_EQ(IsTagged(got, tag), c.hit);
    // A hit under another handle must take over the caller's handles. With the old ones left in,
    // the context would go on working on the handle it was made with.
    if (IsTagged(got, tag) && (c.flags & 0x1000)) {
      EXPECT_EQ(got->printer, Handle(c.handle));
      EXPECT_EQ(got->printer2, Handle(c.handle + 100));
    }
    StgDestroyContext(got, kStgReleaseFreeNow);
    StgPurgeContextCache(TRUE);
  }
}

TEST_F(ContextTest, CacheKeyHoldsTheNormalisedNameAndTheUser) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  StgContext* made = Create(Handle(1), info);
  const uint64_t tag = Tag(made);
  StgReleaseContext(made);
  PRINTER_INFO_2W other = Info2(u"Office 2");
  // A miss leaves the parked context where it is, and the new one is freed instead of parked. The
  // same parked context can therefore be asked for three times, the last time with a hit that
  // shows it was there all along. The clock stands still, so age plays no part.
  StgContext* got = Create(Handle(1), other);
  EXPECT_FALSE(IsTagged(got, tag));
  StgDestroyContext(got, kStgReleaseFreeNow);

  // Another user on the same handle never gets this user's context.
  platform::test::OverrideFact("UserName", u"someone");
  got = Create(Handle(1), info);
  EXPECT_FALSE(IsTagged(got, tag));
  StgDestroyContext(got, kStgReleaseFreeNow);
  platform::test::ClearOverrides();
  got = Create(Handle(1), info);
  EXPECT_TRUE(IsTagged(got, tag));
  StgDestroyContext(got, kStgReleaseFreeNow);

  // A normalisation step decides what counts as the same printer.
  StgUpperFloor floor = tavo_test::CoreFloor();
  // Gives one and the same name for any printer, so two printers with different names end up with
  // equal cache keys.
  floor.normalize_name = [](HANDLE, LPCWSTR, LPWSTR out, size_t cap) {
    WStrCopy(out, cap, u"\\\\server\\office");
  };
  InstallFloor(floor);
  StgContext* a = Create(Handle(1), info);
  const uint64_t a_tag = Tag(a);
  StgReleaseContext(a);
  // The hit hands back the same context, so a is valid again from here on. Between its release and
  // this call it belonged to the cache and must not be read.
  EXPECT_TRUE(IsTagged(Create(Handle(1), other), a_tag));
  EXPECT_EQ(WStrCmp(a->ws->cache_name, u"\\\\server\\office"), 0);
  StgDestroyContext(a, kStgReleaseFreeNow);
}

// The handle, the flags and the record are the same in both requests and no time passes, so the
// missing name alone must prevent the reuse. An empty name cannot tell one printer from another.
TEST_F(ContextTest, PrinterWithoutANameIsNeverHandedOutAgain) {
  PRINTER_INFO_2W info = Info2(nullptr);
  StgContext* made = Create(Handle(1), info);
  ASSERT_NE(made, nullptr);
  const uint64_t tag = Tag(made);
  StgReleaseContext(made);
  StgContext* got = Create(Handle(1), info);
  EXPECT_FALSE(IsTagged(got, tag));
  StgDestroyContext(got, kStgReleaseFreeNow);
}

TEST_F(ContextTest, PrinterInformationIsReadFromTheSpoolerWhenNotGiven) {
  HANDLE h = stg_testing::InstallPrinter(
      {.name = u"Spooled",
       .driver = u"TAVO Office 5506 KX",
       .data_file = u"tavo.dsc",
       .share = u"office",
       .attributes = PRINTER_ATTRIBUTE_LOCAL | PRINTER_ATTRIBUTE_ENABLE_BIDI});
  ASSERT_NE(h, nullptr);

  // The short form takes no printer record, so the name and the driver must come through the
  // handle. The driver differs from the default in Info2 to show that it was really read.
  StgContext* ctx = StgCreateContext(h, h, nullptr, 0);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(WStrCmp(ctx->ws->cache_name, u"Spooled"), 0);
  EXPECT_EQ(WStrCmp(ctx->ws->driver_name, u"TAVO Office 5506 KX"), 0);
  EXPECT_EQ(ctx->ws->supplied_printer, nullptr);  // read, not supplied
  StgDestroyContext(ctx, kStgReleaseFreeNow);

  // A printer the spooler cannot describe still gets a context, with the
  // model's default driver name.
  platform::test::SetPrinterGone(true);
  ctx = StgCreateContext(h, h, nullptr, 0);
  platform::test::SetPrinterGone(false);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->ws->cache_name[0], 0);
  EXPECT_EQ(WStrCmp(ctx->ws->driver_name, StgGetBuiltinModelInfo().default_driver_name), 0);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
  ClosePrinter(h);
}

// The lowest bit alone decides: 3 and 33 have it set and are refused, while 2 and 0 are parked.
TEST_F(ContextTest, ContextsMarkedFolvaneAreNeverCached) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (uint32_t folvane : {1u, 3u, 5u, 9u, 17u, 33u, 2u, 0u}) {
    SCOPED_TRACE(folvane);
    StgContext* ctx = Create(Handle(1), info);
    ASSERT_NE(ctx, nullptr);
    std::memcpy(ctx->block->bytes + kStgDmFolvaneOffset, &folvane, 4);
    // Null means the cache has taken the context over, and it must not be touched again. The same
    // pointer coming back means it was refused and the caller still has to free it.
    StgContext* back = StgCacheContext(ctx, kStgReleaseToCache2);
    EXPECT_EQ(back == ctx, (folvane & 1) != 0);
    if (back != nullptr) StgDestroyContext(back, kStgReleaseFreeNow);
    StgPurgeContextCache(TRUE);
  }
}

// The missing image ends creation after work may already have been done. The fixture's allocation
// count checks that what was built by then is freed again.
TEST_F(ContextTest, FailedDescriptionImageEndsCreation) {
  StgUpperFloor floor = tavo_test::CoreFloor();
  floor.get_image = [](StgContext*) -> BOOL { return FALSE; };
  InstallFloor(floor);
  PRINTER_INFO_2W info = Info2(u"Office 1");
  EXPECT_EQ(Create(Handle(1), info), nullptr);
  // A skeleton needs no image.
  StgContext* skeleton = Create(Handle(1), info, 4);
  ASSERT_NE(skeleton, nullptr);
  StgDestroyContext(skeleton, kStgReleaseFreeNow);
}

TEST_F(ContextTest, AnyAllocationFailureGivesNoContextAndLeaksNothing) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (uint32_t kind : {0u, 4u}) {
    bool made = false;
    // Makes the first allocation fail, then the second, and so on. Once n is past the number that
    // creation needs, no fault strikes and the context comes back: if it needed 50, round 51 would
    // succeed. The bound of 400 keeps the loop finite should creation never succeed.
    for (size_t n = 1; !made && n < 400; ++n) {
      SCOPED_TRACE(n);
      platform::test::FailNthAllocation(n);
      StgContext* ctx = Create(Handle(1), info, kind);
      // Cleared right after the call, so that a fault which has not struck yet cannot hit an
      // allocation made later in the round.
      platform::test::ResetMemoryFaults();
      if (ctx == nullptr) continue;
      // A context that came back is complete.
      made = true;
      EXPECT_EQ(ctx->ws->handler_count, kStgGroupHandlerCount);
      if (kind == 0) {
        EXPECT_NE(ctx->block, nullptr);
        EXPECT_NE(ctx->ws->baseline, nullptr);
        // The snapshot blocks are allocated during creation, so a full context must have them in
        // place; one left null would mean a failed allocation went unnoticed.
        for (auto* s : ctx->ws->ring.blocks) EXPECT_NE(s, nullptr);
      }
      StgDestroyContext(ctx, kStgReleaseFreeNow);
    }
    EXPECT_TRUE(made);
  }
}

TEST_F(ContextTest, ReleaseModesDecideWhoFreesTheLiveFontTables) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  for (uint32_t mode : {kStgReleaseFreeNow, kStgReleaseKeepFonts}) {
    SCOPED_TRACE(mode);
    StgContext* ctx = Create(Handle(1), info);
    ASSERT_NE(ctx, nullptr);
    void* table = StgAllocZero(2 * kStgFontTableEntrySize);
    // From here on the context holds the table, and the release mode decides whether the table
    // goes with it.
    ASSERT_TRUE(StgReplaceFontTable(ctx, table, 2));
    StgDestroyContext(ctx, mode);
    // Mode 1 leaves the table to the caller, who still holds a live block.
    EXPECT_EQ(GlobalSize(table) != 0, mode == kStgReleaseKeepFonts);
    if (mode == kStgReleaseKeepFonts) StgFreeMem(table);
  }
}

TEST_F(ContextTest, BaselineHoldsItsOwnCopiesOfTheFontTables) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  StgContext* ctx = Create(Handle(1), info);
  ASSERT_NE(ctx, nullptr);
  auto* table = static_cast<BYTE*>(StgAllocZero(2 * kStgFontTableEntrySize));
  // A rising byte pattern, so that a copy taken from a shifted position would not compare equal.
  for (size_t i = 0; i < 2 * kStgFontTableEntrySize; ++i) table[i] = static_cast<BYTE>(i);
  ASSERT_TRUE(StgReplaceFontTable(ctx, table, 2));
  ASSERT_TRUE(StgSaveBaselineSettings(ctx));
  void* copy = StgGetBlockPointer(ctx->ws->baseline, kStgSlotFontTable);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, table);
  EXPECT_EQ(std::memcmp(copy, table, 2 * kStgFontTableEntrySize), 0);

  // A count that claims more entries than the table holds is not followed
  // past the table.
  int16_t claimed = 300;
  // Changes just the count in the block and leaves the table at two entries, so count and table
  // disagree.
  std::memcpy(ctx->block->bytes + kStgFontCountOffset[kStgSlotFontTable], &claimed, 2);
  ASSERT_TRUE(StgSaveBaselineSettings(ctx));
  copy = StgGetBlockPointer(ctx->ws->baseline, kStgSlotFontTable);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(std::memcmp(copy, table, 2 * kStgFontTableEntrySize), 0);
  // This byte lies past the real table, yet inside the copy: the copy is sized by the claimed 300
  // entries and holds zeros after the two that exist.
  EXPECT_EQ(static_cast<BYTE*>(copy)[2 * kStgFontTableEntrySize], 0);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

// The baseline is saved on every status set: a copy of the size the table
// takes now is written over in place, any other size is made anew, and each
// save leaves exactly the live table's bytes (zero past what it holds).
TEST_F(ContextTest, SavingTheBaselineAgainReusesACopyOfTheSameSize) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  StgContext* ctx = Create(Handle(1), info);
  ASSERT_NE(ctx, nullptr);
  constexpr size_t kEntry = kStgFontTableEntrySize;
  // Sets table and count together. The table passes to the context, which is why nothing here
  // frees the one it replaces.
  auto live_table = [&](size_t entries, BYTE fill) {
    auto* table = static_cast<BYTE*>(StgAllocZero(entries * kEntry));
    std::memset(table, fill, entries * kEntry);
    EXPECT_TRUE(StgReplaceFontTable(ctx, table, static_cast<int16_t>(entries)));
  };
  auto claim = [&](int16_t count) {
    std::memcpy(ctx->block->bytes + kStgFontCountOffset[kStgSlotFontTable], &count, 2);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    bool same_copy;
    std::vector<BYTE> expected;  // one byte an entry
  };
  // The steps build on one another, so their order matters. The third puts a table of two entries
  // under a count of 3: the copy keeps its size of three entries, is written over in place and
  // ends in a zero entry. A count of 0 leaves no copy at all, so the last step has to make a new
  // one.
  const Step steps[] = {
      {"first save", [&] { live_table(3, 0x11); }, false, {0x11, 0x11, 0x11}},
      {"same size, new bytes", [&] { live_table(3, 0x22); }, true, {0x22, 0x22, 0x22}},
      {"a table shorter than its count",
       [&] { live_table(2, 0x33), claim(3); },
       true,
       {0x33, 0x33, 0}},
      {"fewer entries", [&] { live_table(1, 0x44); }, false, {0x44}},
      {"no entries", [&] { claim(0); }, false, {}},
      {"entries again", [&] { live_table(2, 0x55); }, false, {0x55, 0x55}},
  };
  void* previous = nullptr;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    ASSERT_TRUE(StgSaveBaselineSettings(ctx));
    auto* copy = static_cast<const BYTE*>(StgGetBlockPointer(ctx->ws->baseline, kStgSlotFontTable));
    if (step.expected.empty()) {
      EXPECT_EQ(copy, nullptr);
    } else {
      ASSERT_NE(copy, nullptr);
      EXPECT_NE(copy, StgGetBlockPointer(ctx->block, kStgSlotFontTable));
      // Compares addresses to tell an overwritten copy from a new one. Before the first save and
      // after the step without entries, previous is null, so the copy that follows counts as new.
      EXPECT_EQ(copy == previous, step.same_copy);
      ASSERT_EQ(GlobalSize(const_cast<BYTE*>(copy)), step.expected.size() * kEntry);
      for (size_t i = 0; i < step.expected.size() * kEntry; ++i)
        ASSERT_EQ(copy[i], step.expected[i / kEntry]) << "byte " << i;
    }
    previous = const_cast<BYTE*>(copy);
  }
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(ContextTest, ModelListLookupIsExact) {
  PRINTER_INFO_2W info = Info2(u"Office 1");
  // A skeleton is enough, since the model list does not depend on a settings block.
  StgContext* ctx = Create(Handle(1), info, 4);
  ASSERT_NE(ctx, nullptr);
  // The name must match whole and in its case: the lower-case form and the one without its ending
  // are not found, and a null name finds nothing.
  struct Case {
    const char16_t* name;
    bool found;
  } cases[] = {{u"TAVO Office 6506 KX", true}, {u"TAVO Office 4506 PCL", true},
               {u"TAVO Demo Driver", true},    {u"tavo office 6506 kx", false},
               {u"TAVO Office 6506", false},   {nullptr, false}};
  for (const Case& c : cases) {
    const StgModelEntry* e = StgFindModelEntryByName(ctx, c.name);
    EXPECT_EQ(e != nullptr, c.found);
    if (e != nullptr) {
      EXPECT_EQ(WStrCmp(e->driver_name, c.name), 0);
    }
  }
  // The list has seven entries, so 7 is the first index past its end and must give null.
  EXPECT_EQ(StgGetModelEntry(ctx, 7), nullptr);
  StgDestroyContext(ctx, kStgReleaseFreeNow);
}

TEST_F(ContextTest, ThreadsSharingTwoPrintersNeverShareAContext) {
  PRINTER_INFO_2W infos[2] = {Info2(u"Office 1"), Info2(u"Office 2")};
  std::mutex in_use_mu;
  std::set<StgContext*> in_use;
  std::atomic<int> failures{0};
  platform::test::ClearTick();  // real time, so entries expire too
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 300; ++i) {
        // Neighbouring threads take different printers and swap in each round, so both are wanted
        // by several threads at a time. Every third round uses the other cache.
        const int p = (t + i) % 2;
        const uint32_t mode = (i % 3 == 0) ? kStgModeCapabilities : 0;
        StgContext* ctx = StgCreateContextFull(Handle(p + 1), Handle(p + 1), nullptr, 0, mode, 0,
                                               &infos[p], nullptr);
        // Failures are counted, not asserted, because an ASSERT would only leave the lambda. The
        // counter is atomic since the threads share it.
        if (ctx == nullptr) {
          ++failures;
          continue;
        }
        {
          std::lock_guard<std::mutex> lock(in_use_mu);
          // The insert fails if another thread still holds the same context, which means the cache
          // has handed it out twice.
          if (!in_use.insert(ctx).second) ++failures;
        }
        if (WStrCmp(ctx->ws->cache_name, infos[p].pPrinterName) != 0 ||
            ctx->printer != Handle(p + 1))
          ++failures;
        ctx->block->bytes[5000] ^= 1;  // use it, so sanitizers see races
        {
          std::lock_guard<std::mutex> lock(in_use_mu);
          // Must come before the release. Once parked, the context may go to another thread at
          // once, and an entry still in the set would be counted as a false clash.
          in_use.erase(ctx);
        }
        StgDestroyContext(ctx,
                          mode == kStgModeCapabilities ? kStgReleaseToCache1 : kStgReleaseToCache2);
        if (i % 50 == 0) StgPurgeContextCache(FALSE);
      }
    });
  }
  // The threads use locals of this test by reference, so they have to end before it returns.
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
}

}  // namespace
