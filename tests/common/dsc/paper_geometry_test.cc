/*
 * Checks the paper geometry queries of a description: printable areas, paper dimensions, custom
 * extents and the search for a paper by size, plus its font lists and library name. Some tests
 * load the reference description; others build paper records in PaperList, hang them on a node of
 * a HandImage and query them through the HandPaper fixture. PaperExtent adds hooks that log which
 * custom slot was asked for. Several tests run a table of cases on one context, so state carries
 * over unless a case sets it. Hooks are installed without naming a context and have to be taken
 * out when a test ends.
 */
#include "common/dsc/paper_geometry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "common/stg/upper_floor.h"
#include "platform/base/memory.h"
#include "tests/support/core_floor.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/reference_context.h"

namespace {

using stg_testing::HandContext;
using stg_testing::HandImage;
using stg_testing::ReferenceContext;

// Option codes of the description vocabulary and the stored codes they map to.
constexpr uint16_t kA3 = 3007, kA4 = 3008, kLetter = 3000, kP384 = 3119, kCustom = 3118;
constexpr uint16_t kRes300 = 5502, kRes600 = 5504;
constexpr uint16_t kPortrait = 2026, kLandscape = 2027;
constexpr uint32_t kStoredA3 = 8, kStoredA4 = 9, kStoredLetter = 1;

// Rectangles and pairs as vectors, so they compare and print.
std::vector<LONG> V(const RECTL& r) { return {r.left, r.top, r.right, r.bottom}; }
std::vector<LONG> V(const SIZEL& s) { return {s.cx, s.cy}; }

// Paper options and printable areas for a hand-made image. Records start 2
// bytes past a multiple of 8, as packed image records may.
class PaperList {
 public:
  struct Area {
    // A condition_key of 0 makes the area unconditional. Otherwise the area counts while the
    // setting behind that description key has condition_value.
    uint16_t resolution, orientation, condition_key, condition_value;
    // Position, width and height, then the pair. The numbers 99, 99, 4763, 6818, 4961, 7016 come
    // back in portrait as the rectangle 99, 99, 4862, 6917 and the pair 4961, 7016.
    int32_t numbers[6];
  };
  // The code is an option code such as kA4, not the stored value. Width and length are tenths of a
  // millimetre, so A4 is 2100 x 2970.
  struct Paper {
    uint16_t code;
    int32_t width, length;
    std::vector<Area> areas;
  };

  // Allocating the arena as uint64_t puts its base on a multiple of 8, so the offset chosen in
  // Place gives the same misalignment in every run.
  PaperList() : arena_(new uint64_t[kBytes / 8]()) {}

  // Returns the address of the first record, or 0 for an empty list. The addresses point into this
  // object's arena, so it has to outlive every query on an image that uses them.
  uint64_t Build(const std::vector<Paper>& papers) {
    uint64_t head = 0, previous = 0;
    for (const Paper& p : papers) {
      DscPaperOption option = {};
      option.head.value = p.code;
      option.width = p.width;
      option.length = p.length;
      // The areas are placed before the paper itself, because Place copies the record as it stands
      // and the pointer must already be in it. A paper without areas gets a null pointer.
      option.areas = reinterpret_cast<DscPrintableArea*>(Areas(p.areas));
      const uint64_t at = Place(&option, sizeof(option));
      Link(&head, &previous, at);
    }
    return head;
  }

 private:
  static constexpr size_t kBytes = 1 << 14;

  uint64_t Areas(const std::vector<Area>& areas) {
    uint64_t head = 0, previous = 0;
    for (const Area& a : areas) {
      DscPrintableArea r = {};
      r.resolution = a.resolution;
      r.orientation = a.orientation;
      r.condition_key = a.condition_key;
      r.condition_value = a.condition_value;
      std::memcpy(r.numbers, a.numbers, sizeof(r.numbers));
      Link(&head, &previous, Place(&r, sizeof(r)));
    }
    return head;
  }
  // Appends a record to a singly linked list. A previous address of 0 marks the empty list, which
  // works because Place returns addresses inside the arena. The link is written with memcpy
  // because the target record is not aligned for a 64-bit store.
  void Link(uint64_t* head, uint64_t* previous, uint64_t at) {
    if (*previous == 0)
      *head = at;
    else
      std::memcpy(reinterpret_cast<void*>(*previous), &at, sizeof(at));  // next comes first
    *previous = at;
  }
  // Copies a record to the next offset that is 2 past a multiple of 8 and returns its address. The
  // first record lands at 2; if it is 40 bytes long, used_ becomes 42 and the next one lands at
  // (42 + 7) / 8 * 8 + 2 = 50.
  uint64_t Place(const void* bytes, size_t size) {
    const size_t at = (used_ + 7) / 8 * 8 + 2;
    EXPECT_LE(at + size, kBytes);
    BYTE* base = reinterpret_cast<BYTE*>(arena_.get());
    std::memcpy(base + at, bytes, size);
    used_ = at + size;
    return reinterpret_cast<uint64_t>(base + at);
  }

  std::unique_ptr<uint64_t[]> arena_;
  size_t used_ = 0;
};

// A context with a hand-made paper-size node.
class HandPaper : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
    ctx()->image = image_.image();
  }
  void TearDown() override {
    DscFreeEvalStack(ctx());
    // Taking the hooks out here keeps a check installed by one test from answering in the next.
    DscInstallUpperFloor(nullptr);
  }
  // The kind has to be kDscKindPickPage: it is what tells the queries that the options are paper
  // records. NodeOfAnotherKindIsNoPaperNode covers the other case.
  void AddPapers(const std::vector<PaperList::Paper>& papers) {
    image_.AddNode({.setting_id = kStgIdPaperSize,
                    .key = 400,
                    .kind = kDscKindPickPage,
                    .options = papers_.Build(papers)});
  }
  StgContext* ctx() { return hand_.ctx(); }
  // The assertion sits in a void helper, so a failure is recorded and leaves the helper, but the
  // calling test goes on.
  void Set(uint32_t id, uint64_t value) { ASSERT_TRUE(StgSetValue(ctx(), id, value)); }
  void SetCode(uint32_t id, uint64_t code) { ASSERT_TRUE(StgSetOptionCode(ctx(), id, code)); }

  HandContext hand_;
  HandImage image_;
  PaperList papers_;
};

// --- Printable areas -----------------------------------------------------------

TEST(PaperGeometryReference, PrintableAreaFollowsResolutionAndOrientation) {
  ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  struct Case {
    const char* name;
    uint32_t dpi;
    uint32_t orientation;
    uint16_t paper;
    RECTL rect;
    // The pair matches the whole sheet in dots. A4 at 600 dpi is 210 / 25.4 * 600, about 4961, and
    // Letter at 1200 dpi is 11 * 1200 = 13200 by 8.5 * 1200 = 10200.
    SIZEL pair;
  };
  // The description's PageValue rows: x y width height, then the pair.
  const Case cases[] = {
      {"A4 600 portrait", 600, 1, kA4, {99, 99, 99 + 4763, 99 + 6818}, {4961, 7016}},
      {"A4 600 landscape", 600, 2, kA4, {99, 99, 99 + 6818, 99 + 4763}, {7016, 4961}},
      {"A3 300 portrait", 300, 1, kA3, {50, 50, 50 + 3408, 50 + 4861}, {3508, 4961}},
      {"Letter 1200 landscape",
       1200,
       2,
       kLetter,
       {198, 198, 198 + 12804, 198 + 9804},
       {13200, 10200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ref.ctx(), kStgIdDstResolutionW, c.dpi));
    ASSERT_TRUE(StgSetValue(ref.ctx(), kStgIdOrientation, c.orientation));
    RECTL rect = {};
    SIZEL pair = {};
    ASSERT_EQ(DscGetPrintableArea(ref.ctx(), &rect, &pair, c.paper), 1);
    EXPECT_EQ(V(rect), V(c.rect));
    EXPECT_EQ(V(pair), V(c.pair));
  }
  // The custom size has no printable area; outputs stay as they were.
  RECTL rect = {1, 2, 3, 4};
  // The null pair pointer also shows that a caller may leave out an output it does not need.
  EXPECT_EQ(DscGetPrintableArea(ref.ctx(), &rect, nullptr, kCustom), 0);
  EXPECT_EQ(V(rect), V((RECTL{1, 2, 3, 4})));
}

TEST_F(HandPaper, PrintableAreaRotatesAndHonoursConditions) {
  // Condition: the setting of description key 534 (tdmFuncSelectBooklet, 59).
  constexpr uint16_t kBookletKey = 534;
  // The order of the areas matters: the first one that fits and whose condition holds is taken, so
  // the conditional area has to stand before the unconditional one for the same resolution. The
  // 300 dpi area exists in portrait only. Asked for in landscape, its axes are swapped: left 20,
  // top 10, right 20 + 400 = 420, bottom 10 + 300 = 310, and the pair 500, 600 becomes 600, 500.
  AddPapers({{kA4,
              2100,
              2970,
              {{kRes600, kPortrait, kBookletKey, 1, {0, 0, 4961, 7016, 4961, 7016}},
               {kRes600, kPortrait, 0, 0, {99, 99, 4763, 6818, 4961, 7016}},
               {kRes300, kPortrait, 0, 0, {10, 20, 300, 400, 500, 600}}}}});
  struct Case {
    const char* name;
    uint32_t dpi;
    uint32_t orientation;
    uint64_t booklet;
    int found;
    RECTL rect;
    SIZEL pair;
  };
  const Case cases[] = {
      {"condition met", 600, 1, 1, 1, {0, 0, 4961, 7016}, {4961, 7016}},
      {"condition unmet: next area", 600, 1, 0, 1, {99, 99, 99 + 4763, 99 + 6818}, {4961, 7016}},
      {"portrait only, asked in landscape: rotated", 300, 2, 0, 1, {20, 10, 420, 310}, {600, 500}},
      {"resolution not listed", 1200, 1, 0, 0, {-1, -1, -1, -1}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdDstResolutionW, c.dpi);
    Set(kStgIdOrientation, c.orientation);
    Set(kStgIdFuncSelectBooklet, c.booklet);
    // The table relies on this: for this setting the option code equals the stored value, so the 0
    // or 1 of a case can be held directly against the condition value 1.
    ASSERT_EQ(StgGetOptionCode(ctx(), kStgIdFuncSelectBooklet), c.booklet);
    // The -1 values show in the "resolution not listed" case that a failed search leaves both
    // outputs alone.
    RECTL rect = {-1, -1, -1, -1};
    SIZEL pair = {-1, -1};
    EXPECT_EQ(DscFindPrintableArea(ctx(), &rect, &pair, kA4), c.found);
    EXPECT_EQ(V(rect), V(c.rect));
    EXPECT_EQ(V(pair), V(c.pair));
  }
}

// Setting ID and key are the ones AddPapers uses and only the kind differs. Each of the three
// queries has to answer 0, and the size has to keep its 7 x 7.
TEST_F(HandPaper, NodeOfAnotherKindIsNoPaperNode) {
  // A list of 24-byte options must never be read as 40-byte paper records.
  image_.AddNode({.setting_id = kStgIdPaperSize,
                  .key = 400,
                  .kind = kDscKindPickOne,
                  .options = image_.Options({kA4})});
  SIZEL size = {7, 7};
  EXPECT_EQ(DscGetPaperDimensions(ctx(), &size, 0), 0);
  EXPECT_EQ(DscFindPrintableArea(ctx(), nullptr, nullptr, kA4), 0);
  EXPECT_EQ(DscFindPaperBySize(ctx(), 0, 0, TRUE), 0u);
  EXPECT_EQ(V(size), V((SIZEL{7, 7})));
}

// --- Dimensions, current and output paper -------------------------------------

TEST(PaperGeometryReference, DimensionsCurrentAndOutputPaper) {
  ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  StgContext* ctx = ref.ctx();
  ASSERT_EQ(StgGetValue(ctx, kStgIdPaperSize), kStoredA4);  // the description's default
  struct Case {
    const char* name;
    uint32_t orientation;
    uint32_t output;
    SIZEL current;
    SIZEL output_size;
  };
  const Case cases[] = {
      {"portrait, output as source", 1, kDscPaperSameAsSource, {2100, 2970}, {2100, 2970}},
      {"landscape, output as source", 2, kDscPaperSameAsSource, {2970, 2100}, {2970, 2100}},
      {"portrait, output A3", 1, kStoredA3, {2100, 2970}, {2970, 4200}},
      {"landscape, output Letter", 2, kStoredLetter, {2970, 2100}, {2794, 2159}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx, kStgIdOrientation, c.orientation));
    ASSERT_TRUE(StgSetValue(ctx, kStgIdOutPaperSize, c.output));
    SIZEL size = {};
    // A last argument of 0 stands for the paper-size setting; a setting ID instead asks for the
    // paper which that setting selects, as at the end of this test.
    ASSERT_EQ(DscGetPaperDimensions(ctx, &size, 0), 1);
    EXPECT_EQ(V(size), V(c.current));
    ASSERT_EQ(DscGetCurrentPaperSize(ctx, &size), 1);
    EXPECT_EQ(V(size), V(c.current));
    ASSERT_EQ(DscGetOutputPaperSize(ctx, &size), 1);
    EXPECT_EQ(V(size), V(c.output_size));
    // Asking for the output paper must not change the selected paper, even when the two differ, as
    // with A4 and A3.
    EXPECT_EQ(StgGetValue(ctx, kStgIdPaperSize), kStoredA4);
  }
  // The dimensions of the paper another setting selects.
  SIZEL size = {};
  ASSERT_TRUE(StgSetValue(ctx, kStgIdOrientation, 1));
  // The output paper is still Letter from the last case. Only the orientation was put back to
  // portrait, hence 2159 x 2794.
  ASSERT_EQ(DscGetPaperDimensions(ctx, &size, kStgIdOutPaperSize), 1);
  EXPECT_EQ(V(size), V((SIZEL{2159, 2794})));
}

// The output paper query must behave as a pure read: selected paper, change marks, modified flag
// and pending word are the same afterwards, whether it succeeds or fails.
TEST(PaperGeometryReference, OutputPaperLeavesNoTrace) {
  ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  StgContext* ctx = ref.ctx();
  const StgItemRow* paper_row = StgFindEntry(&ctx->tables, kStgIdPaperSize);
  ASSERT_NE(paper_row, nullptr);
  // Starts from a row without change marks, so any mark found after the query was left by the
  // query. The lookup returns a const row, hence the cast.
  const_cast<StgItemRow*>(paper_row)->state &= ~kStgChangeStateMask;
  ctx->ws->modified = FALSE;
  // Adding 0 clears the pending word, and adding 0x5 then leaves exactly 0x5. A query that cleared
  // the word would show up as well as one that added to it.
  StgAddPendingFlags(ctx, 0);
  StgAddPendingFlags(ctx, 0x5);
  // Unknown output paper: the inner query fails, and still nothing remains.
  for (uint32_t output : {kStoredA3, 77u}) {
    SCOPED_TRACE(output);
    ASSERT_TRUE(StgSetValue(ctx, kStgIdOutPaperSize, output));
    // Setting the output paper can leave marks of its own, so they are wiped between that write
    // and the query under test.
    const_cast<StgItemRow*>(StgFindEntry(&ctx->tables, kStgIdOutPaperSize))->state &=
        ~kStgChangeStateMask;
    ctx->ws->modified = FALSE;
    StgAddPendingFlags(ctx, 0);
    StgAddPendingFlags(ctx, 0x5);
    SIZEL size = {-1, -1};
    EXPECT_EQ(DscGetOutputPaperSize(ctx, &size), output == kStoredA3 ? 1 : 0);
    EXPECT_EQ(StgGetValue(ctx, kStgIdPaperSize), kStoredA4);
    EXPECT_EQ(paper_row->state & kStgChangeStateMask, 0u);
    EXPECT_FALSE(ctx->ws->modified);
    EXPECT_EQ(StgGetPendingFlags(ctx), 0x5u);
  }
}

// --- Custom extents ------------------------------------------------------------

// Test seams: the slot loader writes known dots into 916/917, the fixed-size
// cache fills the record of the slot asked for.
struct SeamLog {
  int loaded_slot = -1;
  int cached_slot = -1;
  uint32_t cached_code = 0;
};
// Global because the hooks are plain functions with no parameter for test data. It is reset in
// SetUp and before each case of the table.
SeamLog g_log;

void LoadSlotForTest(StgContext* ctx, uint32_t n) {
  g_log.loaded_slot = static_cast<int>(n);
  // The dots fit 1200 per inch: 9920 * 254 / 1200 is 2099.7 tenths of a millimetre, and the tests
  // expect 2100, so the result has to be rounded and not cut off.
  StgSetValue(ctx, kStgIdFreeSizeWidth, 9920);    // 210.0 mm
  StgSetValue(ctx, kStgIdFreeSizeLength, 14030);  // 297.0 mm
}
// Unlike the loader above, this hook fills the slot record directly and leaves the two free-size
// settings alone. It does not touch the slot's orientation either, which the table sets itself.
void CacheFixedForTest(StgContext* ctx, uint32_t code, int slot) {
  g_log.cached_slot = slot;
  g_log.cached_code = code;
  ctx->ws->free_sizes[slot].width = 4960;    // 105.0 mm
  ctx->ws->free_sizes[slot].length = 11338;  // 240.0 mm
}

// Starts from the core floor and replaces only the slot loader, so the other entries keep working.
// TearDown also removes the module operations, which SetUp does not install but the tests do.
class PaperExtent : public HandPaper {
 protected:
  void SetUp() override {
    HandPaper::SetUp();
    StgUpperFloor floor = tavo_test::CoreFloor();
    floor.load_free_size_slot = LoadSlotForTest;
    ASSERT_TRUE(StgInstallUpperFloor(&floor));
    DscUpperFloor hooks = {};
    hooks.cache_fixed_free_size = CacheFixedForTest;
    DscInstallUpperFloor(&hooks);
    g_log = {};
  }
  void TearDown() override {
    StgInstallUpperFloor(nullptr);
    StgInstallModuleOps(nullptr);
    HandPaper::TearDown();
  }
  // Writes single fields into the raw devmode bytes by offset. The width and length are tenths of
  // a millimetre, the unit of the extents, so 1234 x 2345 is expected back unchanged.
  void SetDevmode(DWORD fields, SHORT paper, SHORT width, SHORT length) {
    BYTE* dm = hand_.live().bytes;
    std::memcpy(dm + offsetof(DEVMODEW, dmFields), &fields, sizeof(fields));
    std::memcpy(dm + offsetof(DEVMODEW, dmPaperSize), &paper, sizeof(paper));
    std::memcpy(dm + offsetof(DEVMODEW, dmPaperWidth), &width, sizeof(width));
    std::memcpy(dm + offsetof(DEVMODEW, dmPaperLength), &length, sizeof(length));
  }
};

// The code and the current flag choose the source. As a current size, 386 uses slot 2, and 256
// uses cached slot 10 or the devmode fields. As an output size, 448 uses cached slot 11 and 393
// loads slot 9. In the graphics module the current slot sizes turn with the orientation setting,
// while the output sizes turn with the orientation stored in the slot. The user interface module
// turns neither, and the devmode fields come back as written.
TEST_F(PaperExtent, TheThreeSourcesOfTheCurrentSizeAndTheOutputSize) {
  struct Case {
    const char* name;
    const StgModuleOps* module;
    uint32_t code;
    int current;
    DWORD fields;
    SHORT dm_paper;
    // Decides between two sources for code 256: 1 leads to cached slot 10, 0 to the width and
    // length in the devmode.
    uint64_t short_over;
    uint32_t orientation;
    SIZEL expected;
    int loaded_slot;
    int cached_slot;
    // The default lets the rows that do not depend on it leave it out. A value of 2 makes the
    // graphics module swap the output sizes, so 1050 x 2400 comes back as 2400 x 1050 although the
    // orientation setting is portrait.
    int16_t slot_orientation = 1;  // of the slot the code names
  };
  const StgModuleOps* ui = &kStgUiModuleOps;
  const StgModuleOps* gr = &kStgGraphicsModuleOps;
  const Case cases[] = {
      {"loaded slot", gr, 386, 1, DM_PAPERSIZE, 386, 0, 1, {2100, 2970}, 2, 2},
      {"loaded slot, landscape", gr, 386, 1, DM_PAPERSIZE, 386, 0, 2, {2970, 2100}, 2, 2},
      {"cached slot", gr, 256, 1, DM_PAPERSIZE, 256, 1, 1, {1050, 2400}, -1, 10},
      {"cached slot, landscape", gr, 256, 1, 0, 9, 1, 2, {2400, 1050}, -1, 10},
      {"cached slot, landscape, user interface", ui, 256, 1, 0, 9, 1, 2, {1050, 2400}, -1, 10},
      {"devmode fields", gr, 256, 1, DM_PAPERSIZE, 256, 0, 2, {1234, 2345}, -1, -1},
      {"output print size", gr, 448, 0, 0, 9, 0, 2, {1050, 2400}, -1, 11},
      {"output custom size", gr, 393, 0, 0, 9, 0, 2, {2100, 2970}, 9, -1},
      // A slot stored in landscape: the graphics module gives it as it lies.
      {"output print size, landscape slot", gr, 448, 0, 0, 9, 0, 1, {2400, 1050}, -1, 11, 2},
      {"output custom size, landscape slot", gr, 393, 0, 0, 9, 0, 1, {2970, 2100}, 9, -1, 2},
      {"output custom size, landscape slot, user interface",
       ui,
       393,
       0,
       0,
       9,
       0,
       1,
       {2100, 2970},
       9,
       -1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log = {};
    StgInstallModuleOps(c.module);
    SetDevmode(c.fields, c.dm_paper, 1234, 2345);
    Set(kStgIdFuncSelectFreeShortOver, c.short_over);
    Set(kStgIdOrientation, c.orientation);
    // All slots get the same orientation, so an expected size does not depend on which slot was
    // read; the log checks that separately.
    for (auto& slot : ctx()->ws->free_sizes) slot.orientation = c.slot_orientation;
    SIZEL size = {};
    EXPECT_EQ(DscGetPaperExtent(ctx(), &size, c.code, c.current), 1);
    EXPECT_EQ(V(size), V(c.expected));
    EXPECT_EQ(g_log.loaded_slot, c.loaded_slot);
    EXPECT_EQ(g_log.cached_slot, c.cached_slot);
  }
}

// Loading a slot writes the two free-size settings. The new values must remain for later readers,
// while the change marks, the modified flag and the pending word must look as if nothing had been
// set.
TEST_F(PaperExtent, LoadedSlotStaysButLeavesNoMarks) {
  SetDevmode(DM_PAPERSIZE, 386, 0, 0);
  for (uint32_t id : {kStgIdFreeSizeWidth, kStgIdFreeSizeLength})
    hand_.row(id).state &= ~kStgChangeStateMask;
  ctx()->ws->modified = FALSE;
  StgAddPendingFlags(ctx(), 0);
  // A null size is accepted, so the call can be made for its effect on the settings alone.
  EXPECT_EQ(DscGetCurrentCustomExtent(ctx(), nullptr, 386), 1);
  EXPECT_EQ(StgGetValue(ctx(), kStgIdFreeSizeWidth), 9920u);
  EXPECT_EQ(hand_.row(kStgIdFreeSizeWidth).state & kStgChangeStateMask, 0u);
  EXPECT_EQ(hand_.row(kStgIdFreeSizeLength).state & kStgChangeStateMask, 0u);
  EXPECT_FALSE(ctx()->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(ctx()), 0u);
}

// The list holds 0 x 0 for the custom paper, so its real size has to come from the extent query,
// here from the devmode.
TEST_F(PaperExtent, CurrentPaperSizeTakesCustomCodesToTheExtent) {
  AddPapers({{kA4, 2100, 2970, {}}, {kCustom, 0, 0, {}}});
  Set(kStgIdPaperSize, kDscPaperUser);
  SetDevmode(0, 256, 1500, 2500);
  SIZEL size = {};
  ASSERT_EQ(DscGetCurrentPaperSize(ctx(), &size), 1);
  EXPECT_EQ(V(size), V((SIZEL{1500, 2500})));
  // The devmode still says 1500 x 2500. A listed paper must ignore it and take its size from the
  // paper record.
  Set(kStgIdPaperSize, kStoredA4);
  ASSERT_EQ(DscGetCurrentPaperSize(ctx(), &size), 1);
  EXPECT_EQ(V(size), V((SIZEL{2100, 2970})));
}

// --- Paper by size -------------------------------------------------------------

int AllowAll(uint32_t, uint64_t, StgContext*) { return 1; }
// The hook is given the stored value, 9 for A4, and not the option code 3008. The answer 0 is a
// refusal and 1 allows the paper.
int RefuseA4(uint32_t, uint64_t value, StgContext*) { return value == kStoredA4 ? 0 : 1; }

// The search returns the stored code of the first listed paper that fits, or 0. Papers are
// compared in both orientations, and custom codes are passed over even when their size is equal.
TEST_F(HandPaper, FindPaperBySize) {
  // A custom slot of A4's size comes first: it is never the answer.
  AddPapers({{kP384, 2100, 2970, {}},
             {kCustom, 2100, 2970, {}},
             {kA4, 2100, 2970, {}},
             {kA3, 2970, 4200, {}}});
  DscUpperFloor hooks = {};
  hooks.is_value_allowed = AllowAll;
  DscInstallUpperFloor(&hooks);
  struct Case {
    const char* name;
    int32_t w, h;
    BOOL tolerant;
    uint32_t expected;
  };
  // The tolerance is 17 tenths of a millimetre and works upwards only. For A4 a width of 2100 + 17
  // = 2117 still fits and 2118 does not, while 2095 fails although it is just 5 short.
  const Case cases[] = {
      {"exact", 2100, 2970, FALSE, kStoredA4},
      {"larger within tolerance", 2110, 2980, TRUE, kStoredA4},
      {"larger without tolerance", 2110, 2980, FALSE, 0},
      {"at the tolerance's edge", 2117, 2987, TRUE, kStoredA4},
      {"beyond the tolerance", 2118, 2970, TRUE, 0},
      {"other orientation", 2970, 2100, FALSE, kStoredA4},
      {"smaller is never a match", 2095, 2970, TRUE, 0},
      {"A3 in landscape", 4200, 2970, TRUE, kStoredA3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DscFindPaperBySize(ctx(), c.w, c.h, c.tolerant), c.expected);
  }
  hooks.is_value_allowed = RefuseA4;
  DscInstallUpperFloor(&hooks);
  // With A4 refused the search goes on, finds nothing else of that size and returns 0. The A3
  // query shows that the refusal concerns one paper and does not end the search.
  EXPECT_EQ(DscFindPaperBySize(ctx(), 2100, 2970, TRUE), 0u);
  EXPECT_EQ(DscFindPaperBySize(ctx(), 2970, 4200, TRUE), kStoredA3);
  // Only a refusal (0) or no answer (2, 3) passes a paper over: a disabled
  // (4) or grayed (5) one is found.
  hooks.is_value_allowed = [](uint32_t, uint64_t, StgContext*) { return 4; };
  DscInstallUpperFloor(&hooks);
  EXPECT_EQ(DscFindPaperBySize(ctx(), 2100, 2970, TRUE), kStoredA4);
  hooks.is_value_allowed = [](uint32_t, uint64_t, StgContext*) { return 5; };
  DscInstallUpperFloor(&hooks);
  EXPECT_EQ(DscFindPaperBySize(ctx(), 2100, 2970, TRUE), kStoredA4);
  hooks.is_value_allowed = [](uint32_t, uint64_t, StgContext*) { return 2; };
  DscInstallUpperFloor(&hooks);
  EXPECT_EQ(DscFindPaperBySize(ctx(), 2100, 2970, TRUE), 0u);
}

TEST(PaperGeometryReference, FindPaperBySizeAsksTheOutputPaperSetting) {
  ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  // The demo description takes any paper code for tdmOutPaperSize, so the
  // default check lets A4 through (a refusal passing a paper over is the
  // hooks' case below and in ReferenceCaps.SingleAnswers).
  EXPECT_EQ(DscGetUpperFloor().is_value_allowed(kStgIdOutPaperSize, kStoredA4, ref.ctx()), 1);
  EXPECT_EQ(DscFindPaperBySize(ref.ctx(), 2100, 2970, TRUE), kStoredA4);
  DscUpperFloor hooks = {};
  hooks.is_value_allowed = AllowAll;
  DscInstallUpperFloor(&hooks);
  // The size asked for is 8 and 5 tenths above A4, inside the tolerance of 17.
  EXPECT_EQ(DscFindPaperBySize(ref.ctx(), 2108, 2975, TRUE), kStoredA4);
  EXPECT_EQ(DscFindPaperBySize(ref.ctx(), 2159, 2794, FALSE), kStoredLetter);
  // The custom size's 0 x 0 never matches as user size.
  EXPECT_EQ(DscFindPaperBySize(ref.ctx(), 0, 0, TRUE), 0u);
  // This test has no fixture whose TearDown would remove the hooks, so it has to do so itself.
  DscInstallUpperFloor(nullptr);
}

// --- Font lists and the resource library name -----------------------------------

std::u16string Text(const WCHAR* w) { return w != nullptr ? std::u16string(w) : u"(null)"; }

TEST(PaperGeometryReference, FontListsAndLibraryName) {
  ReferenceContext ref;
  ASSERT_TRUE(ref.Load());
  EXPECT_EQ(Text(DscGetUiResDllName(ref.ctx())), u"TAVORES.DLL");

  // Starts at a wrong count, so the 4 expected below must have been written by the call.
  uint32_t count = 99;
  DscFontRecord* fonts = DscListDeviceFonts(ref.ctx(), &count);
  ASSERT_NE(fonts, nullptr);
  ASSERT_EQ(count, 4u);
  const std::pair<int32_t, std::u16string> expected[] = {
      {1, u"Courier"}, {2, u"Letter Gothic"}, {3, u"Prestige Elite"}, {4, u"Line Printer"}};
  for (uint32_t i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(fonts[i].font_id, expected[i].first);
    EXPECT_EQ(Text(fonts[i].name), expected[i].second);
  }
  // The list is one global memory block of exactly count records, without a terminating entry. A
  // reader has to rely on the count, and the caller releases the block with DscFreeList.
  EXPECT_EQ(GlobalSize(fonts), 4 * sizeof(DscFontRecord));
  DscFreeList(fonts);

  // The cartridge list reports its own length.
  fonts = DscListFontCartridges(ref.ctx(), &count);
  ASSERT_NE(fonts, nullptr);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(fonts[0].font_id, 101);
  EXPECT_EQ(Text(fonts[0].name), u"Barcode Cartridge");
  DscFreeList(fonts);

  DscSubstitutionRow* rows = DscListTtfsEntries(ref.ctx(), &count);
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(Text(rows[0].first), u"Arial");
  EXPECT_EQ(Text(rows[0].second), u"Helvetica");
  EXPECT_EQ(Text(rows[2].first), u"Courier New");
  EXPECT_EQ(Text(rows[2].second), u"Courier");
  DscFreeList(rows);

  // Allocation failure: null, and the list counts report nothing.
  platform::test::FailNthAllocation(1);
  count = 7;
  EXPECT_EQ(DscListDeviceFonts(ref.ctx(), &count), nullptr);
  EXPECT_EQ(count, 0u);
  platform::test::FailNthAllocation(1);
  count = 7;
  EXPECT_EQ(DscListTtfsEntries(ref.ctx(), &count), nullptr);
  // The two lists differ on failure: the font list sets the count to 0, while the substitution
  // list leaves the caller's 7.
  EXPECT_EQ(count, 7u);
  // Clears the injected fault, so no later test meets a failing allocation.
  platform::test::ResetMemoryFaults();
}

// Three outcomes have to stay apart: an image without fonts sets the font count to 0, the
// substitution list leaves its count alone, and without an image the font queries leave it alone
// too.
TEST_F(HandPaper, FontListsOfAnImageWithout) {
  uint32_t count = 7;
  EXPECT_EQ(DscListDeviceFonts(ctx(), &count), nullptr);
  EXPECT_EQ(count, 0u);
  count = 7;
  EXPECT_EQ(DscListTtfsEntries(ctx(), &count), nullptr);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(DscGetUiResDllName(ctx()), nullptr);

  // Without an image the count is not touched.
  ctx()->image = nullptr;
  count = 7;
  EXPECT_EQ(DscListDeviceFonts(ctx(), &count), nullptr);
  EXPECT_EQ(DscListFontCartridges(ctx(), &count), nullptr);
  EXPECT_EQ(count, 7u);
}

}  // namespace
