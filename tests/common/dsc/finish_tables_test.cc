/*
 * Checks the queries that decide which paper a source can supply, which way the sheet lies, and
 * which paper codes, size classes and source lists belong to a model. Most tests are tables: each
 * row describes a printer state, Apply loads it into the fixture's context, and the query run on
 * ctx() must give the row's expected number. Apply therefore has to come before the query, and
 * rows count on it dropping what the row before had set. The last two tests look at the data
 * underneath: the zero-terminated paper lists, and the row-index cache through which settings are
 * read.
 */
#include "common/dsc/finish_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "common/stg/item_table.h"
#include "tests/common/dsc/finish_rig.h"

namespace {

using finish_testing::FinishRig;
using finish_testing::Rig;
using finish_testing::Tray;

// Paper codes equal to the Windows DMPAPER numbers. The codes from 256 up in the tables below are
// written as plain numbers; PaperCodes pins which of them count as free or custom.
constexpr uint16_t kA4 = 9, kA3 = 8, kLetter = 1, kA5 = 11;
// Ids that a rig puts in its options to switch a source on. They decide whether source 4 reaches
// the manual or the multi tray, and which extra trays source 7 searches.
constexpr uint32_t kManualOpt = kStgIdSourceOptionTypeManual;
constexpr uint32_t kMultiOpt = kStgIdSourceOptionTypeMulti;
constexpr uint32_t kLctOpt = kStgIdSourceOptionTypeLCT1;

using FinishTables = FinishRig;

// Orientation 1 is portrait and 2 landscape, and a turning N-up or duplex type swaps the two. N-up
// is asked first, and duplex matters when N-up is off or its type is not a turning one. Landscape
// with N-up type 2 and duplex type 16 gives 0: N-up turns the sheet to portrait, whereas duplex
// type 16 alone would have left it landscape.
TEST_F(FinishTables, SheetLandscape) {
  struct Case {
    const char* name;
    // A type has no effect unless its own switch is 1, so a stale type left in the settings must
    // not turn the sheet.
    uint64_t orientation, nup_on, nup_type, duplex_on, duplex_type;
    int expected;
  };
  // Neighbouring values pin the edges of the turning ranges: 18 turns and 19 does not, and
  // likewise 130 and 131, 164 and 165, and for duplex 17 and 16.
  const Case cases[] = {
      {"portrait, nothing on", 1, 0, 0, 0, 0, 0},
      {"landscape, nothing on", 2, 0, 0, 0, 0, 1},
      {"portrait, N-up type 2 turns it", 1, 1, 2, 0, 0, 1},
      {"landscape, N-up type 2 turns it back", 2, 1, 2, 0, 0, 0},
      {"N-up types 1, 18, 129, 130, 161, 164", 1, 1, 18, 0, 0, 1},
      {"N-up type 129", 1, 1, 129, 0, 0, 1},
      {"N-up type 130", 1, 1, 130, 0, 0, 1},
      {"N-up type 161", 1, 1, 161, 0, 0, 1},
      {"N-up type 164", 1, 1, 164, 0, 0, 1},
      {"N-up type 19 does not turn", 1, 1, 19, 0, 0, 0},
      {"N-up type 131 does not turn", 1, 1, 131, 0, 0, 0},
      {"N-up type 165 does not turn", 1, 1, 165, 0, 0, 0},
      {"N-up type 0 does not turn", 1, 1, 0, 0, 0, 0},
      {"N-up type set but N-up off", 1, 0, 2, 0, 0, 0},
      {"duplex type 17 turns", 1, 0, 0, 1, 17, 1},
      {"duplex type 30 turns", 1, 0, 0, 1, 30, 1},
      {"duplex type 16 does not", 1, 0, 0, 1, 16, 0},
      {"duplex type 17 with duplex off", 1, 0, 0, 0, 17, 0},
      {"N-up wins over duplex", 2, 1, 2, 1, 16, 0},
      {"N-up outside its types falls to duplex", 1, 1, 19, 1, 17, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All five settings are written in each row, zeros included, so no result rests on a default.
    Apply({.settings = {{kStgIdOrientation, c.orientation},
                        {kStgIdFuncSelectNup, c.nup_on},
                        {kStgIdTdmNUPType, c.nup_type},
                        {kStgIdFuncSelectDuplex, c.duplex_on},
                        {kStgIdTdmDuplexType, c.duplex_type}}});
    EXPECT_EQ(DscIsSheetLandscape(ctx()), c.expected);
  }
}

// Source numbers do not follow tray numbers: 1 is tray 1, 3 is tray 2, 2 is tray 3, 256 is tray 4,
// 262 and 263 are trays 6 and 7, and 11 is the large-capacity tray. Source 261 depends on the
// model: tray 5 on 144 and 150, the large-capacity tray on 160. Source 4 means the manual or multi
// tray, and source 7 searches several trays. An unknown source holds nothing.
TEST_F(FinishTables, SourceHoldsPaper) {
  struct Case {
    const char* name;
    // A tray entry gives the tray, its paper, its feed (0 or 1) and optionally whether it is
    // locked. Members a row leaves out keep the rig's defaults.
    Rig rig;
    uint16_t source, paper;
    int orientation;  // -1: any
    int expected;
  };
  // On models 162 and 165 a custom paper is matched by kind, not by number: with 390 in tray 1, a
  // request for 385 succeeds because 390 is a free code, while 448 in the tray fails. The feed
  // must still match, except for custom paper in model 165's manual tray. The rule covers neither
  // the large-capacity tray nor source 7. For source 4 the manual option beats the multi option
  // even when the manual tray is empty. Source 7 skips locked trays and adds the large-capacity
  // and multi trays when their options are on.
  const std::vector<Case> cases = {
      {"tray 1 holds A4 feed 0", {.trays = {{Tray::k1, kA4, 0}}}, 1, kA4, 0, 1},
      {"tray 1 holds A4, asked feed 1", {.trays = {{Tray::k1, kA4, 0}}}, 1, kA4, 1, 0},
      {"tray 1 holds A4, any feed", {.trays = {{Tray::k1, kA4, 1}}}, 1, kA4, -1, 1},
      {"tray 1 holds A3", {.trays = {{Tray::k1, kA3, 0}}}, 1, kA4, -1, 0},
      {"source 3 is tray 2", {.trays = {{Tray::k2, kA4, 1}}}, 3, kA4, 1, 1},
      {"source 2 is tray 3", {.trays = {{Tray::k3, kA4, 0}}}, 2, kA4, 0, 1},
      {"source 256 is tray 4", {.trays = {{Tray::k4, kA4, 0}}}, 256, kA4, 0, 1},
      {"source 262 is tray 6", {.trays = {{Tray::k6, kA4, 0}}}, 262, kA4, 0, 1},
      {"source 263 is tray 7", {.trays = {{Tray::k7, kA4, 0}}}, 263, kA4, 0, 1},
      {"source 11 is the large-capacity tray", {.trays = {{Tray::kLct, kA4, 0}}}, 11, kA4, 0, 1},
      {"261 on model 144 reads tray 5",
       {.model = 144, .trays = {{Tray::k5, kA4, 0}, {Tray::kLct, kA3, 0}}},
       261,
       kA4,
       0,
       1},
      {"261 on model 150 reads tray 5",
       {.model = 150, .trays = {{Tray::k5, kA4, 0}}},
       261,
       kA4,
       0,
       1},
      {"261 on another model reads the large-capacity tray",
       {.model = 160, .trays = {{Tray::k5, kA4, 0}, {Tray::kLct, kA3, 0}}},
       261,
       kA3,
       0,
       1},
      {"261 on another model ignores tray 5",
       {.model = 160, .trays = {{Tray::k5, kA4, 0}}},
       261,
       kA4,
       -1,
       0},
      {"free-code rule on model 162", {.model = 162, .trays = {{Tray::k1, 390, 0}}}, 1, 385, 0, 1},
      {"free-code rule on model 165 for 256",
       {.model = 165, .trays = {{Tray::k1, 449, 0}}},
       1,
       256,
       -1,
       1},
      {"free-code rule still tests the feed",
       {.model = 162, .trays = {{Tray::k1, 390, 1}}},
       1,
       385,
       0,
       0},
      {"no free-code rule on other models",
       {.model = 160, .trays = {{Tray::k1, 390, 0}}},
       1,
       385,
       0,
       0},
      {"free-code rule needs a free code in the tray",
       {.model = 162, .trays = {{Tray::k1, 448, 0}}},
       1,
       385,
       0,
       0},
      {"no free-code rule for the large-capacity tray",
       {.model = 162, .trays = {{Tray::kLct, 390, 0}}},
       11,
       385,
       0,
       0},
      {"source 4 without manual or multi option holds nothing",
       {.model = 160, .trays = {{Tray::kManual, kA4, 0}, {Tray::kMulti, kA4, 0}}},
       4,
       kA4,
       -1,
       0},
      {"source 4 with the manual option",
       {.model = 160, .trays = {{Tray::kManual, kA4, 0}}, .options = {kManualOpt}},
       4,
       kA4,
       0,
       1},
      {"source 4 with the multi option",
       {.model = 160, .trays = {{Tray::kMulti, kA4, 1}}, .options = {kMultiOpt}},
       4,
       kA4,
       1,
       1},
      {"source 4: the manual option wins over multi",
       {.model = 160, .trays = {{Tray::kMulti, kA4, 0}}, .options = {kManualOpt, kMultiOpt}},
       4,
       kA4,
       -1,
       0},
      {"source 4 is the manual tray on model 149 without options",
       {.model = 149, .trays = {{Tray::kManual, kA4, 0}}},
       4,
       kA4,
       0,
       1},
      {"model 149 manual tray in the wrong feed",
       {.model = 149, .trays = {{Tray::kManual, kA4, 1}}},
       4,
       kA4,
       0,
       0},
      {"model 147 falls back to multi when manual holds other paper",
       {.model = 147,
        .trays = {{Tray::kManual, kA3, 0}, {Tray::kMulti, kA4, 0}},
        .options = {kMultiOpt}},
       4,
       kA4,
       0,
       1},
      {"model 165 manual tray: custom paper by free code, any feed",
       {.model = 165, .trays = {{Tray::kManual, 384, 1}}},
       4,
       256,
       0,
       1},
      {"model 165 manual tray: standard paper needs the feed",
       {.model = 165, .trays = {{Tray::kManual, kA4, 1}}},
       4,
       kA4,
       0,
       0},
      {"source 7: an unlocked tray holds it",
       {.trays = {{Tray::k1, kA3, 0}, {Tray::k7, kA4, 0}}},
       7,
       kA4,
       0,
       1},
      {"source 7: a locked tray is skipped", {.trays = {{Tray::k1, kA4, 0, true}}}, 7, kA4, -1, 0},
      {"source 7: the large-capacity tray only with its option",
       {.model = 144, .trays = {{Tray::kLct, kA4, 0}}},
       7,
       kA4,
       0,
       0},
      {"source 7: the large-capacity tray with its option",
       {.model = 144, .trays = {{Tray::kLct, kA4, 0}}, .options = {kLctOpt}},
       7,
       kA4,
       0,
       1},
      {"source 7: the multi tray with its option",
       {.trays = {{Tray::kMulti, kA4, 0}}, .options = {kMultiOpt}},
       7,
       kA4,
       0,
       1},
      {"source 7: the manual tray on model 143",
       {.model = 143, .trays = {{Tray::kManual, kA4, 0}}},
       7,
       kA4,
       0,
       1},
      {"source 7: no free-code rule", {.model = 162, .trays = {{Tray::k1, 390, 0}}}, 7, 385, 0, 0},
      {"source 286 is not a paper source here",
       {.trays = {{Tray::kInserter, kA4, 0}}},
       286,
       kA4,
       -1,
       0},
      {"unknown source", {.trays = {{Tray::k1, kA4, 0}}}, 5, kA4, -1, 0},
      {"an empty tray does not hold paper 0", {}, 1, 0, 0, 0},
      {"source 7 over empty trays", {}, 7, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.rig);
    // A negative orientation selects the query that takes no feed; 0 and 1 are passed on as the
    // feed to match.
    if (c.orientation < 0) {
      EXPECT_EQ(DscSourceHoldsPaper(ctx(), c.source, c.paper), c.expected);
    } else {
      EXPECT_EQ(DscSourceHoldsPaperInFeed(ctx(), c.source, c.paper, c.orientation), c.expected);
      // Holding in a feed implies holding.
      if (c.expected == 1) {
        // The reverse does not hold, so rows expecting 0 are left out: A4 lying in feed 0 fails a
        // request for feed 1, yet the tray does hold A4.
        EXPECT_EQ(DscSourceHoldsPaper(ctx(), c.source, c.paper), 1);
      }
    }
  }
}

// Unlike the queries above, this one takes no source argument; it works on the main source, which
// the rig's source member sets.
TEST_F(FinishTables, FeedFlags) {
  struct Case {
    const char* name;
    Rig rig;
    uint16_t paper;
    // A bit mask of the feeds in which the paper was found: 1 for feed 0, 2 for feed 1, 3 for
    // both, 0 when no tray of the source holds it.
    uint32_t expected;
  };
  // With A4 in tray 1 feed 0 and tray 2 feed 1, source 7 gives 1 | 2 = 3; locking tray 1 leaves 2.
  // A free-code match reports the feed of the loaded tray, so 391 in feed 1 answers a request for
  // 388 with 2. Paper 0 must not match empty trays, hence 0 in the last row.
  const std::vector<Case> cases = {
      {"source 7 over a locked and an unlocked tray",
       {.source = 7, .trays = {{Tray::k1, kA4, 0, true}, {Tray::k2, kA4, 1}}},
       kA4,
       2},
      {"source 7 over two unlocked trays, both feeds",
       {.source = 7, .trays = {{Tray::k1, kA4, 0}, {Tray::k2, kA4, 1}}},
       kA4,
       3},
      {"source 7, nothing holds it", {.source = 7, .trays = {{Tray::k1, kA3, 0}}}, kA4, 0},
      {"source 1, feed 0", {.source = 1, .trays = {{Tray::k1, kA4, 0}}}, kA4, 1},
      {"source 1, feed 1", {.source = 1, .trays = {{Tray::k1, kA4, 1}}}, kA4, 2},
      {"source 1, other paper", {.source = 1, .trays = {{Tray::k1, kA3, 1}}}, kA4, 0},
      {"source 1 on model 162, free code",
       {.model = 162, .source = 1, .trays = {{Tray::k1, 391, 1}}},
       388,
       2},
      {"source 263", {.source = 263, .trays = {{Tray::k7, kA4, 1}}}, kA4, 2},
      {"source 4 with the multi option",
       {.source = 4, .trays = {{Tray::kMulti, kA4, 1}}, .options = {kMultiOpt}},
       kA4,
       2},
      {"source 4 without options", {.source = 4, .trays = {{Tray::kMulti, kA4, 1}}}, kA4, 0},
      {"source 4 on model 164",
       {.model = 164, .source = 4, .trays = {{Tray::kManual, kA4, 0}}},
       kA4,
       1},
      {"source 4 on model 165, custom by free code",
       {.model = 165, .source = 4, .trays = {{Tray::kManual, 384, 1}}},
       448,
       2},
      {"unknown source", {.source = 15, .trays = {{Tray::k1, kA4, 0}}}, kA4, 0},
      {"no paper, empty trays", {.source = 7}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.rig);
    EXPECT_EQ(DscGetFeedFlags(ctx(), c.paper), c.expected);
  }
}

// The return value and the outputs are separate answers. Sources 1 and 286 return 1 and fill both
// outputs, while source 4 on this model fills them and still returns 0, so a caller cannot take 0
// to mean that nothing was written.
TEST_F(FinishTables, SourcePaperAndFeed) {
  Apply({.model = 160,
         .trays = {{Tray::k1, kA4, 1}, {Tray::kInserter, kA3, 1}, {Tray::kMulti, kA5, 0}},
         .options = {kMultiOpt}});
  // -1 is neither a paper code nor a feed, so an output that was left alone can be told from one
  // that was written.
  int32_t paper = -1, orientation = -1;
  EXPECT_EQ(DscGetSourcePaperAndFeed(ctx(), 1, &paper, &orientation), 1);
  EXPECT_EQ(paper, kA4);
  EXPECT_EQ(orientation, 1);
  // Source 286 reaches the inserter here, although DscSourceHoldsPaper does not accept it as a
  // paper source.
  EXPECT_EQ(DscGetSourcePaperAndFeed(ctx(), 286, &paper, &orientation), 1);
  EXPECT_EQ(paper, kA3);
  EXPECT_EQ(DscGetSourcePaperAndFeed(ctx(), 4, &paper, &orientation), 0);
  EXPECT_EQ(paper, kA5);
  EXPECT_EQ(orientation, 0);
  // Sources without a tray leave the outputs alone.
  for (uint16_t source : {uint16_t{7}, uint16_t{0}, uint16_t{5}, uint16_t{0xffff}}) {
    SCOPED_TRACE(source);
    // Reset on each pass, so that a write made for one source cannot hide behind the values of the
    // one before.
    paper = -1;
    orientation = -1;
    EXPECT_EQ(DscGetSourcePaperAndFeed(ctx(), source, &paper, &orientation), 0);
    EXPECT_EQ(paper, -1);
    EXPECT_EQ(orientation, -1);
  }
  // Without the manual or multi option, source 4 has no tray on model 160, so the paper output
  // stays as it was.
  Apply({.model = 160});
  paper = orientation = -1;
  EXPECT_EQ(DscGetSourcePaperAndFeed(ctx(), 4, &paper, &orientation), 0);
  EXPECT_EQ(paper, -1);
}

TEST_F(FinishTables, MainSourceOfTrayPaper) {
  // Source 7 counts as tray 1 on models that do not choose a tray.
  Apply({.model = 160, .source = 7, .trays = {{Tray::k1, kA4, 0}, {Tray::k2, kA3, 1}}});
  EXPECT_EQ(DscMainSourceHoldsTrayPaper(ctx(), kA4, 0), 1);
  EXPECT_EQ(DscMainSourceHoldsTrayPaper(ctx(), kA3, 1), 1);  // 160 chooses: any tray
  // Model 100 does not choose a tray, so source 7 is read as tray 1 and the A3 in tray 2 goes
  // unseen.
  Apply({.model = 100, .source = 7, .trays = {{Tray::k1, kA4, 0}, {Tray::k2, kA3, 1}}});
  EXPECT_EQ(DscMainSourceHoldsTrayPaper(ctx(), kA4, 0), 1);
  EXPECT_EQ(DscMainSourceHoldsTrayPaper(ctx(), kA3, 1), 0);
  // This query searches the trays for source 7 even on model 100, so it finds the A3 that
  // DscMainSourceHoldsTrayPaper has just missed.
  EXPECT_EQ(DscMainSourceHoldsPaperInFeed(ctx(), kA3, 1), 1);
}

// The model number alone settles the answer, except for 145 and 148, which count only when the
// driver type is 1.
TEST_F(FinishTables, AutoSourceModels) {
  for (uint32_t m : {142u, 144u, 146u, 149u, 150u, 151u, 158u, 160u, 162u, 164u, 165u, 166u, 167u,
                     170u, 172u, 174u, 175u, 179u, 186u}) {
    SCOPED_TRACE(m);
    Apply({.model = m});
    EXPECT_EQ(DscIsAutoSourceModel(ctx()), 1);
  }
  for (uint64_t driver_type : {0u, 1u}) {
    for (uint32_t m : {145u, 148u}) {
      SCOPED_TRACE(m);
      Apply({.model = m});
      // Set after Apply, so that nothing Apply does to the model record can replace it.
      model_.driver_type = driver_type;
      EXPECT_EQ(DscIsAutoSourceModel(ctx()), driver_type == 1 ? 1 : 0);
    }
  }
  // 143 and 147 lie between listed models and 187 just past the highest one, so a range test in
  // place of the list would fail here.
  for (uint32_t m : {0u, 138u, 143u, 147u, 187u}) {
    Apply({.model = m});
    EXPECT_EQ(DscIsAutoSourceModel(ctx()), 0) << m;
  }
}

TEST_F(FinishTables, PaperCodes) {
  // The sweep runs past both ends of each group of codes, so a range that is one too wide or too
  // narrow shows up.
  for (uint16_t p = 0; p < 600; ++p) {
    // The expected sets, stated independently of the code under test: the free codes are 384 to
    // 393 and 449, and the custom codes are those plus 256 and 448.
    const bool free_code = (p >= 384 && p <= 393) || p == 449;
    const bool custom = free_code || p == 256 || p == 448;
    ASSERT_EQ(DscIsFreePaperCode(ctx(), p), free_code ? 1 : 0) << p;
    ASSERT_EQ(DscIsCustomPaperCode(ctx(), p), custom ? 1 : 0) << p;
  }
}

// A paper's class is 1, 2 or 3, or 0 when the model's table does not have it. The tables differ by
// model: 512 is class 1 on 162 but has no class on 144, 158 or 186. Models 160 and 0 give 0 even
// for common papers.
TEST_F(FinishTables, SizeClasses) {
  struct Case {
    uint32_t model;
    uint16_t paper;
    int expected;
  };
  const Case cases[] = {
      {162, 512, 1}, {144, 512, 0}, {158, 512, 0}, {186, 512, 0}, {144, 8, 1},   {158, 5, 1},
      {186, 9, 2},   {162, 1, 2},   {144, 88, 3},  {162, 448, 3}, {158, 393, 3}, {144, 449, 0},
      {144, 4, 0},   {160, 8, 0},   {0, 9, 0},     {162, 0, 0},   {162, 517, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "model " << c.model << " paper " << c.paper);
    // The paper goes into the rig as well as into the call below, because DscIsPaperSizeClass
    // takes only a class and reads the paper from the context.
    Apply({.model = c.model, .paper = c.paper});
    EXPECT_EQ(DscGetPaperSizeClass(ctx(), c.paper), c.expected);
    // At most one class may answer yes, and for an expected 0 all three must answer no.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(DscIsPaperSizeClass(ctx(), k), c.expected == k);
  }
}

TEST_F(FinishTables, ModelSourceLists) {
  // Model 144 walks trays 1-7 (tray 5 for 261); 158 ends with source 11.
  Apply({.model = 144, .trays = {{Tray::k5, kA4, 0}}});
  EXPECT_EQ(DscModelSourceHoldsPaper(ctx(), kA4, 0), 1);
  EXPECT_EQ(DscModelSourceHoldsPaper(ctx(), kA4, 1), 0);
  EXPECT_EQ(DscModelSourceHoldsSizeClass(ctx(), 2, 0), 1);
  EXPECT_EQ(DscModelSourceHoldsSizeClass(ctx(), 1, 0), 0);
  // The same tray contents that model 144 found are not found here, since the sources walked
  // depend on the model.
  Apply({.model = 158, .trays = {{Tray::k5, kA4, 0}}});
  EXPECT_EQ(DscModelSourceHoldsPaper(ctx(), kA4, 0), 0);
  Apply({.model = 158, .trays = {{Tray::kLct, kA3, 0}}});
  EXPECT_EQ(DscModelSourceHoldsPaper(ctx(), kA3, 0), 1);
  EXPECT_EQ(DscModelSourceHoldsSizeClass(ctx(), 1, 0), 1);
  // Empty trays must not match a request for paper 0.
  Apply({.model = 144});
  EXPECT_EQ(DscModelSourceHoldsPaper(ctx(), 0, 0), 0);
  // A model without a list holds nothing.
  Apply({.model = 160, .trays = {{Tray::k1, kA4, 0}}});
  // Tray 1 does hold A4 in feed 0; the answer is 0 because model 160 has no source list to walk.
  EXPECT_EQ(DscModelSourceHoldsPaper(ctx(), kA4, 0), 0);
  EXPECT_EQ(DscModelSourceHoldsSizeClass(ctx(), 2, 0), 0);
}

// A tray setting of 4 counts as use of the manual source only while the function it belongs to is
// switched on; the main source needs no switch.
TEST_F(FinishTables, ManualSourceInUse) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint64_t>> settings;
    // Note the sense: 1 means that nothing in use draws from source 4.
    int no_manual;
    // Looks at the per-chapter use trays and ignores the chapter switch, so with chapters off and
    // use tray 1 set to 4 both expected values are 1. The single chapter tray setting does not
    // count here.
    int chapter_manual;
  };
  const std::vector<Case> cases = {
      {"nothing uses source 4", {}, 1, 0},
      {"main source 4", {{kStgIdDefaultSource, 4}}, 0, 0},
      {"cover tray 4 with cover on", {{kStgIdCoverInputTray, 4}, {kStgIdFuncSelectCover, 1}}, 0, 0},
      {"cover tray 4 with cover off", {{kStgIdCoverInputTray, 4}}, 1, 0},
      {"slip tray 4 with marks on", {{kStgIdMPInputTray, 4}, {kStgIdFuncSelectMark, 1}}, 0, 0},
      {"back cover tray 4", {{kStgIdBackCoverInputTray, 4}, {kStgIdFuncSelectBack, 1}}, 0, 0},
      {"reverse cover tray 4",
       {{kStgIdReverseCoverInputTray, 4}, {kStgIdFuncSelectReverseCover, 1}},
       0,
       0},
      {"reverse cover tray 4, function off", {{kStgIdReverseCoverInputTray, 4}}, 1, 0},
      {"chapter tray 4", {{kStgIdChapterTray, 4}, {kStgIdFuncSelectChapter, 1}}, 0, 0},
      {"chapter use tray 3 is 4", {{kStgIdChapterUseTray3, 4}, {kStgIdFuncSelectChapter, 1}}, 0, 1},
      {"chapter use tray 7 is 4", {{kStgIdChapterUseTray7, 4}, {kStgIdFuncSelectChapter, 1}}, 0, 1},
      {"chapter use tray 1 is 4, chapters off", {{kStgIdChapterUseTray1, 4}}, 1, 1},
      {"cover tray 3 with cover on", {{kStgIdCoverInputTray, 3}, {kStgIdFuncSelectCover, 1}}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows with a function off set only the tray, so they would fail if the switch from an
    // earlier row were still on.
    Apply({.settings = c.settings});
    EXPECT_EQ(DscNoManualSourceInUse(ctx()), c.no_manual);
    EXPECT_EQ(DscChapterUsesManualSource(ctx()), c.chapter_manual);
  }
}

// Order and repeats are part of what is pinned: 5 stands twice in the first list and must stay so
// for this test to pass.
TEST_F(FinishTables, ListsAgreeWithTheirRows) {
  const DscFinishPaperLists& lists = DscGetFinishPaperLists();
  // Copies a list up to its terminating 0. The list must not be null, which is why the source list
  // is asserted before it is walked.
  auto entries = [](const uint16_t* list) {
    std::vector<uint16_t> out;
    for (; *list != 0; ++list) out.push_back(*list);
    return out;
  };
  EXPECT_EQ(entries(lists.family730),
            (std::vector<uint16_t>{8, 9, 12, 13, 1, 5, 3, 512, 5, 514, 513, 14, 7}));
  EXPECT_EQ(entries(lists.large), (std::vector<uint16_t>{8, 12, 5, 3, 514, 513, 14, 517, 512}));
  EXPECT_EQ(entries(lists.punch_excluded775),
            (std::vector<uint16_t>{9, 12, 13, 1, 5, 514, 513, 14, 7, 517, 93}));
  EXPECT_EQ(entries(lists.booklet), (std::vector<uint16_t>{8, 9, 12, 1, 5, 3, 14}));
  const uint16_t* source = DscModelSourceList(144);
  ASSERT_NE(source, nullptr);
  // By the source numbering above, this order visits trays 1 to 7 in turn, with 261 standing for
  // tray 5 on this model.
  EXPECT_EQ(entries(source), (std::vector<uint16_t>{1, 3, 2, 256, 261, 262, 263}));
  EXPECT_EQ(DscModelSourceList(160), nullptr);
  EXPECT_EQ(DscPaperSizeClassTable(160), nullptr);
  // A null list contains nothing, so the null that a model without a list yields can be passed
  // straight in. In the next check 0 is the terminator and must not be reported as an entry.
  EXPECT_EQ(DscPaperListed(nullptr, 9), 0);
  EXPECT_EQ(DscPaperListed(lists.large, 0), 0);
}

// The cache keeps row indexes of the context's own table: a record copied
// into another context, or a slot naming another row, reads the right row.
TEST_F(FinishTables, EntryCacheReadsOwnTable) {
  // Two ids sharing a slot would keep evicting each other, so each inserted slot must be new.
  std::set<int> slots;
  for (uint32_t id : {kStgIdOrientation, kStgIdDefaultSource, kStgIdTray1Paper, kStgIdTrayLock28,
                      kStgIdOutputOption2TypeFin4Dom}) {
    const int slot = DscEntryCacheSlot(id);
    ASSERT_GE(slot, 0) << id;
    ASSERT_LT(slot, static_cast<int>(kStgEntryCacheSlots)) << id;
    EXPECT_TRUE(slots.insert(slot).second) << id;
  }
  // -1 marks an id that has no slot in the cache.
  EXPECT_EQ(DscEntryCacheSlot(kStgIdChapterTray), -1);

  Apply({.trays = {{Tray::k1, kA4, 0}}});
  EXPECT_EQ(DscCachedValue(ctx(), kStgIdTray1Paper), kA4);
  const int slot = DscEntryCacheSlot(kStgIdTray1Paper);
  // A slot stores the row index plus one, leaving 0 for a slot not yet filled. Index 0 is
  // therefore stored as 1, and the row is read back at filled - 1.
  const uint16_t filled = ctx()->ws->entry_cache[slot];
  ASSERT_NE(filled, 0);
  EXPECT_EQ(ctx()->tables.items.rows[filled - 1].id, kStgIdTray1Paper);
  // A later write is seen through the filled slot.
  Set(kStgIdTray1Paper, kA3);
  // The slot remembers where the row is, not its value, so a write needs no invalidation.
  EXPECT_EQ(DscCachedValue(ctx(), kStgIdTray1Paper), kA3);

  // A second context with the first one's work record copied in.
  stg_testing::HandContext other;
  *other.ctx()->ws = *ctx()->ws;
  other.ctx()->model = &model_;
  ASSERT_TRUE(StgSetValue(other.ctx(), kStgIdTray1Paper, kLetter));
  // The copied slot is already filled, yet the answer is this context's kLetter and not the first
  // context's kA3, because the index is applied to the table of the context being read.
  EXPECT_EQ(DscCachedValue(other.ctx(), kStgIdTray1Paper), kLetter);
  // A slot naming the wrong row is looked up again.
  ctx()->ws->entry_cache[slot] = static_cast<uint16_t>(StgItemIndex(kStgIdTray2Paper) + 1);
  EXPECT_EQ(DscCachedValue(ctx(), kStgIdTray1Paper), kA3);
  // Read as index plus one this would be row 65534; it must be refused as a row, and the lookup
  // then puts the right index back in the slot.
  ctx()->ws->entry_cache[slot] = 0xffff;
  EXPECT_EQ(DscCachedValue(ctx(), kStgIdTray1Paper), kA3);
  EXPECT_EQ(ctx()->ws->entry_cache[slot], filled);
}

}  // namespace
