/*
 * Checks the finishing rules by building a context with Apply and asking DscEvalVirtualSetting for
 * one computed ID at a time. The rule table is first compared with a hand-kept list of IDs, and
 * then the IDs outside that list are shown to read 0. The family tests are tables passed to Run,
 * which puts the output paper in tray 1, so their rows vary model, option, paper and feed. The
 * tests of trays, size classes and locks build their own rigs. Each case calls Apply again and so
 * starts from zeroed live settings.
 */
#include "common/dsc/finish_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/dsc/finish_positions.h"
#include "common/dsc/finish_tables.h"
#include "common/stg/units.h"
#include "tests/common/dsc/finish_rig.h"

namespace {

using finish_testing::FinishRig;
using finish_testing::Rig;
using finish_testing::Tray;

// Equal to the Windows DMPAPER_ values for the same sizes. Bare numbers in the paper column of the
// tables below, such as 93, 512 or 517, are paper codes of the same kind.
constexpr uint16_t kA4 = 9, kA3 = 8, kLetter = 1, kA5 = 11, kLegal = 5, kStatement = 6, kB5 = 13,
                   kB4 = 12;

using FinishRules = FinishRig;

// The computed IDs, and among them the staple, punch and position-class
// entries.
const std::set<uint16_t> kComputed = {
    730, 731, 732, 733, 734, 735, 736, 759, 760, 761, 762, 763, 764, 765, 771, 772, 773, 774, 775,
    776, 777, 778, 779, 780, 781, 787, 788, 789, 790, 791, 792, 795, 796, 797, 798, 799, 800, 801,
    803, 804, 805, 806, 807, 808, 809, 811, 812, 813, 814, 815, 816, 817, 819, 820, 821, 822, 823,
    824, 825, 826, 827, 828, 829, 830, 832, 833, 835, 836, 837, 838, 839, 840, 841, 842, 843, 844,
    845, 846, 870, 871, 872, 873, 874, 875, 876, 877, 878, 879, 880, 881, 882};
const std::set<uint16_t> kPositions = {733, 734, 762, 763, 774, 778, 779, 792, 798, 799,
                                       806, 807, 814, 815, 827, 828, 875, 879, 880};

// Proves that the table and kComputed hold the same IDs without comparing them directly: the table
// has 91 entries, each is in the 91-element set, and none occurs twice, so none can be left out. A
// new rule therefore needs its ID in kComputed and both counts raised.
TEST_F(FinishRules, DispatcherCoversTheComputedIds) {
  ASSERT_EQ(kComputed.size(), 91u);
  size_t count = 0;
  const DscFinishRule* rules = DscFinishRules(&count);
  ASSERT_EQ(count, 91u);
  std::set<uint16_t> seen;
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rules[i].id);
    EXPECT_TRUE(kComputed.count(rules[i].id));
    EXPECT_TRUE(seen.insert(rules[i].id).second);
    EXPECT_NE(rules[i].role, nullptr);
    EXPECT_NE(rules[i].predicate, nullptr);
    // Compares addresses, so the lookup has to return the table's own entry and not a copy with
    // the same contents.
    EXPECT_EQ(DscFindFinishRule(rules[i].id), &rules[i]);
  }
  EXPECT_STREQ(DscFindFinishRule(829)->role, "Source256HasPaper");
  // Two IDs may share one predicate: 829 and 824 both look at tray 4, as SourcesHoldThePaper
  // shows.
  EXPECT_EQ(DscFindFinishRule(829)->predicate, DscFindFinishRule(824)->predicate);
  // Role names repeat across families, as FitsFeed0 does for 803 and 790, so a role alone does not
  // identify a rule; the ID does.
  EXPECT_STREQ(DscFindFinishRule(803)->role, "FitsFeed0");
  EXPECT_STREQ(DscFindFinishRule(790)->role, "FitsFeed0");
  EXPECT_STREQ(DscFindFinishRule(781)->role, "PunchPaperOk");
  EXPECT_STREQ(DscFindFinishRule(846)->role, "ModelPositionEntry0");
  for (uint16_t id : kPositions) {
    SCOPED_TRACE(id);
    const std::string role = DscFindFinishRule(id)->role;
    // The rfind call with position 0 is a starts-with test, so PositionIs may be followed by any
    // suffix.
    EXPECT_TRUE(role == "StapleAllowed" || role == "PunchAllowed" ||
                role.rfind("PositionIs", 0) == 0)
        << role;
  }
  // Pins the exact functions, because punch has the lower ID here (806) and staple the higher
  // (807), an order that is easy to swap.
  EXPECT_EQ(DscFindFinishRule(807)->predicate, &DscFinCond807StapleAllowed);
  EXPECT_EQ(DscFindFinishRule(806)->predicate, &DscFinCond806PunchAllowed);
  EXPECT_EQ(DscFindFinishRule(828)->predicate, &DscFinCond828PositionIs2);
}

// A rig on which every rule that can be true is true as far as possible:
// every other ID, and every ID outside the range, still reads 0.
TEST_F(FinishRules, IdsNotComputedReadZero) {
  // A4 lies in trays of both feeds and four finisher options are on at once, so rules from several
  // families can answer 1 in a single context.
  Apply({.model = 144,
         .paper = kA4,
         .trays = {{Tray::k1, kA4, 0}, {Tray::k2, kA4, 1}, {Tray::k5, kA4, 0}},
         .options = {kStgIdOutputOption2TypeFIN4NA2, kStgIdOutputOptionType15,
                     kStgIdOutputOptionTypeFinBF, kStgIdOutputOption2TypeFin3Dom}});
  int computed_true = 0;
  // The counter is wider than the IDs on purpose: a uint16_t would wrap from 0xffff to 0 and the
  // loop would never end.
  for (uint32_t id = 0; id <= 0xffff; ++id) {
    const int value = DscEvalVirtualSetting(ctx(), static_cast<uint16_t>(id));
    // The range tests merely save set lookups. Every member of kComputed lies between 730 and 882,
    // so an ID such as 725 passes the range but is still required to read 0.
    if (id < 723 || id > 914 || kComputed.count(static_cast<uint16_t>(id)) == 0) {
      ASSERT_EQ(value, 0) << id;
    } else {
      computed_true += value;
    }
  }
  // Guards against an empty success: if the rig turned nothing on, the zeros asserted above would
  // prove little.
  EXPECT_GT(computed_true, 10);
  // A null context gives 0 even for an ID that has a rule.
  EXPECT_EQ(DscEvalVirtualSetting(nullptr, 730), 0);
}

// One row for Run. The paper serves both as the output paper and as the content of tray 1, so a
// row cannot describe a mismatch between the two.
struct RoleCase {
  const char* name;
  uint32_t model;
  uint32_t option;  // 0: nothing installed
  uint16_t paper;
  int feed;  // the orientation tray 1 (the main source) holds the paper in
  uint16_t id;
  int expected;
};

class FinishFamilies : public FinishRig {
 public:
  // Leaves the source at its default of 1, which is tray 1, the one tray filled. An expected 0
  // therefore comes from the option, the model, the feed or the paper's place in the family's
  // lists, not from a missing sheet.
  void Run(const std::vector<RoleCase>& cases) {
    for (const RoleCase& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " (ID " << c.id << ")");
      Rig r{.model = c.model, .paper = c.paper, .trays = {{Tray::k1, c.paper, c.feed}}};
      if (c.option != 0) r.options = {c.option};
      Apply(r);
      EXPECT_EQ(DscEvalVirtualSetting(ctx(), c.id), c.expected);
    }
  }
};

using namespace finish_testing::family_options;  // NOLINT: the families by name

// The two feeds of a family have separate IDs: A4 held in feed 1 gives 0 for 730 and 1 for 731.
// Large paper is refused in feed 1, so A3 gives 0 for 731 but 1 for 730 when held in feed 0.
// Families also accept options besides their own, as when k730 turns on 775, and some papers
// depend on the model: A5 fits 759 on model 160 but not on 138.
TEST_F(FinishFamilies, FitsFeed) {
  Run({
      {"730 A4 feed 0", 160, k730, kA4, 0, 730, 1},
      {"730 A4 held in feed 1 only", 160, k730, kA4, 1, 730, 0},
      {"730 A4 feed 1", 160, k730, kA4, 1, 731, 1},
      {"730 not installed", 160, 0, kA4, 0, 730, 0},
      {"730 extra A5", 160, k730, kA5, 0, 730, 1},
      {"730 A3 is large: never feed 1", 160, k730, kA3, 1, 731, 0},
      {"730 A3 feed 0", 160, k730, kA3, 0, 730, 1},
      {"730 installed by a FIN4 option", 160, kStgIdOutputOption2TypeFIN4NoPunch, kA4, 0, 730, 1},
      {"759 A5 on model 138", 138, k759, kA5, 0, 759, 0},
      {"759 A5 feed 1 on model 138", 138, k759, kA5, 1, 760, 0},
      {"759 A5 on model 160", 160, k759, kA5, 0, 759, 1},
      {"759 statement once installed", 160, k759, kStatement, 1, 760, 1},
      {"771 512 on model 142", 142, k771, 512, 0, 771, 0},
      {"771 512 on model 160", 160, k771, 512, 0, 771, 1},
      {"771 A4 feed 1 on model 142", 142, k771, kA4, 1, 772, 1},
      {"771 takes no extras", 160, k771, kA5, 0, 771, 0},
      {"775 installed by a 730 option", 160, k730, kB5, 0, 775, 1},
      {"775 by its own option", 160, k775, kLetter, 1, 776, 1},
      {"775 legal is large", 160, k775, kLegal, 1, 776, 0},
      {"795 A5 on model 138", 138, k795, kA5, 0, 795, 0},
      {"803 A5 on model 138", 138, k803, kA5, 0, 803, 0},
      {"803 A5 feed 1 on model 138", 138, k803, kA5, 1, 804, 0},
      {"803 A4 on model 138", 138, k803, kA4, 0, 803, 1},
      {"872 93 feed 0", 160, k872, 93, 0, 872, 1},
      {"872 514 is not listed", 160, k872, 514, 0, 872, 0},
      {"872 A4 feed 1", 160, k872, kA4, 1, 873, 1},
      {"876 statement without more", 160, k876, kStatement, 0, 876, 1},
      {"876 by a FIN4 option", 160, kStgIdOutputOption2TypeFIN4EU, kA4, 1, 877, 1},
  });
}

// The same option can count on one model and not on another: Fin3000 NA2 gives 1 on model 162 and
// 0 on model 160, with paper and feed unchanged. When adding a model here, give it a row with an
// accepted option and one with a refused option.
TEST_F(FinishFamilies, Family811OptionsByModel) {
  Run({
      {"model 162 Fin3000 NA2", 162, kStgIdOutputOption2TypeFin3000NA2, kA4, 0, 811, 1},
      {"model 162 FIN2 NE", 162, kStgIdOutputOption2TypeFIN2NE, kA4, 0, 811, 1},
      {"model 162 FIN2 NA is not its option", 162, kStgIdOutputOption2TypeFIN2NA, kA4, 0, 811, 0},
      {"model 160 Fin3000 NA2 is not its option", 160, kStgIdOutputOption2TypeFin3000NA2, kA4, 0,
       811, 0},
      {"model 160 FIN2 NoPunch", 160, kStgIdOutputOption2TypeFIN2NoPunch, kA4, 0, 811, 1},
      {"model 158 FIN4 NA2", 158, kStgIdOutputOption2TypeFIN4NA2, kA4, 0, 811, 1},
      {"model 186 FIN2 NA is not its option", 186, kStgIdOutputOption2TypeFIN2NA, kA4, 0, 811, 0},
      {"model 165 FIN4 EU feed 1", 165, kStgIdOutputOption2TypeFIN4EU, kA4, 1, 812, 1},
      {"model 162 512 with extras", 162, kStgIdOutputOption2TypeFin3000EU2, 512, 0, 811, 1},
      {"model 138 A5", 138, kStgIdOutputOption2TypeFIN2NA, kA5, 0, 811, 0},
  });
}

// Most families have one ID for the plain list and one that adds extras: A5 gives 0 for 732 and 1
// for 735. The second is not simply a wider list, since 517 on model 158 gives 1 for 761 but 0 for
// 764. Rows with an option are there because statement paper in the 759 and 775 families counts
// just when the family is installed, whereas 876 takes it without. Feed is 0 throughout.
TEST_F(FinishFamilies, PaperLists) {
  Run({
      // Without anything installed the list roles answer from the paper.
      {"730 lists A4", 160, 0, kA4, 0, 732, 1},
      {"730 does not list A5 without extras", 160, 0, kA5, 0, 732, 0},
      {"730 takes A5 with extras", 160, 0, kA5, 0, 735, 1},
      {"730 takes statement with extras", 160, 0, kStatement, 0, 735, 1},
      {"730 custom on model 162", 162, 0, 385, 0, 735, 1},
      {"730 custom on model 160", 160, 0, 385, 0, 735, 0},
      {"759 512 on model 162 without extras", 162, 0, 512, 0, 761, 1},
      {"759 512 on model 160", 160, 0, 512, 0, 761, 0},
      {"759 517 on model 158", 158, 0, 517, 0, 764, 0},
      {"759 93 on model 165", 165, 0, 93, 0, 764, 0},
      {"759 517 on model 160", 160, 0, 517, 0, 764, 1},
      {"759 517 listed on model 158", 158, 0, 517, 0, 761, 1},
      {"759 statement needs the family", 160, 0, kStatement, 0, 764, 0},
      {"759 statement with the family", 160, k759, kStatement, 0, 764, 1},
      {"771 517 on model 146", 146, 0, 517, 0, 773, 0},
      {"771 93 on model 146", 146, 0, 93, 0, 773, 0},
      {"771 517 on model 160", 160, 0, 517, 0, 773, 1},
      {"775 514 is not listed", 160, 0, 514, 0, 777, 0},
      {"775 statement with the family", 160, k775, kStatement, 0, 780, 1},
      {"775 statement without", 160, 0, kStatement, 0, 780, 0},
      {"795 512 on model 162 only with extras", 162, 0, 512, 0, 797, 0},
      {"795 512 with extras on model 162", 162, 0, 512, 0, 800, 1},
      {"795 custom on model 165", 165, 0, 385, 0, 800, 1},
      {"795 custom on model 162", 162, 0, 385, 0, 800, 0},
      {"803 512 on model 162", 162, 0, 512, 0, 805, 1},
      {"803 custom on model 162", 162, 0, 448, 0, 808, 1},
      {"803 93 on model 186", 186, 0, 93, 0, 808, 0},
      {"811 517 on model 165", 165, 0, 517, 0, 816, 0},
      {"872 lists 93", 160, 0, 93, 0, 874, 1},
      {"872 does not list 514", 160, 0, 514, 0, 874, 0},
      {"876 A5 and statement with extras", 160, 0, kA5, 0, 881, 1},
      {"876 statement without the family", 160, 0, kStatement, 0, 881, 1},
      {"876 no 517 exception", 158, 0, 517, 0, 881, 1},
      {"an unknown paper", 160, 0, 4, 0, 878, 0},
  });
}

// No row installs a finisher, so a 0 here means that the paper itself is excluded. The exclusions
// differ by family: 93 passes 736 but fails 765, and B4 fails 781 but passes 809.
TEST_F(FinishFamilies, PunchPaper) {
  Run({
      {"730 A4 excluded", 160, 0, kA4, 0, 736, 0},
      {"730 B4 fine", 160, 0, kB4, 0, 736, 1},
      {"730 93 fine", 160, 0, 93, 0, 736, 1},
      {"759 93 excluded", 160, 0, 93, 0, 765, 0},
      {"759 A3 fine", 160, 0, kA3, 0, 765, 1},
      {"775 B4 excluded", 160, 0, kB4, 0, 781, 0},
      {"775 A5 fine", 160, 0, kA5, 0, 781, 1},
      {"801 statement excluded", 160, 0, kStatement, 0, 801, 0},
      {"809 B4 fine", 160, 0, kB4, 0, 809, 1},
      {"817 letter excluded", 160, 0, kLetter, 0, 817, 0},
      {"882 A3 fine", 160, 0, kA3, 0, 882, 1},
  });
}

// IDs 787 to 790 need the finisher; 791 answers without it but still looks at the feed, giving 1
// for B5 in feed 1 and 0 in feed 0. ID 790 takes A4 as well as large B4, while legal depends on
// the model: 0 on 160, 1 on 151 and 174.
TEST_F(FinishFamilies, Family787) {
  Run({
      {"787 A3 feed 0", 160, k787, kA3, 0, 787, 1},
      {"787 not installed", 160, 0, kA3, 0, 787, 0},
      {"787 A4 is not large", 160, k787, kA4, 0, 787, 0},
      {"787 A3 held feed 1", 160, k787, kA3, 1, 787, 0},
      {"788 A4 feed 1", 160, k787, kA4, 1, 788, 1},
      {"788 B5 feed 1", 160, k787, kB5, 1, 788, 1},
      {"788 A3", 160, k787, kA3, 1, 788, 0},
      {"789 letter feed 0", 160, k787, kLetter, 0, 789, 1},
      {"789 B5", 160, k787, kB5, 0, 789, 0},
      {"790 legal on model 160", 160, k787, kLegal, 0, 790, 0},
      {"790 legal on model 151", 151, k787, kLegal, 0, 790, 1},
      {"790 legal on model 174", 174, k787, kLegal, 0, 790, 1},
      {"790 A4", 160, k787, kA4, 0, 790, 1},
      {"790 B4 is large", 160, k787, kB4, 0, 790, 1},
      {"790 A5", 160, k787, kA5, 0, 790, 0},
      {"790 not installed", 151, 0, kA4, 0, 790, 0},
      {"791 A4 without the finisher", 160, 0, kA4, 0, 791, 1},
      {"791 B5 feed 1", 160, 0, kB5, 1, 791, 1},
      {"791 B5 feed 0", 160, 0, kB5, 0, 791, 0},
      {"791 514", 160, 0, 514, 0, 791, 0},
  });
}

TEST_F(FinishRules, SourcesHoldThePaper) {
  struct Case {
    uint16_t id;
    Tray tray;
    std::vector<uint32_t> options;
  };
  // Some trays stand behind two IDs: tray 4 behind 824 and 829, tray 6 behind 820 and 832, the LCT
  // behind 825 and 830. 826 is the one row that needs an option, for the multi tray.
  const Case cases[] = {
      {820, Tray::k6, {}},   {821, Tray::k1, {}},
      {822, Tray::k2, {}},   {823, Tray::k3, {}},
      {824, Tray::k4, {}},   {829, Tray::k4, {}},
      {825, Tray::kLct, {}}, {826, Tray::kMulti, {kStgIdSourceOptionTypeMulti}},
      {830, Tray::kLct, {}}, {832, Tray::k6, {}},
      {833, Tray::k7, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The tray keeps B4 in both halves and just the output paper changes, from B4 (12) to A4 (9).
    // The 1 must then drop to 0, which shows that the rule compares papers and does not merely
    // find the tray filled.
    Apply({.model = 160, .paper = kB4, .trays = {{c.tray, kB4, 1}}, .options = c.options});
    EXPECT_EQ(DscEvalVirtualSetting(ctx(), c.id), 1);
    Apply({.model = 160, .paper = kA4, .trays = {{c.tray, kB4, 1}}, .options = c.options});
    EXPECT_EQ(DscEvalVirtualSetting(ctx(), c.id), 0);
  }
  // No paper (0) is in no tray, even in empty ones.
  Apply({.paper = 0});
  // Zeroed trays also read paper 0, so a bare comparison would find 0 equal to 0 and answer 1. 826
  // is not part of this list.
  for (uint16_t id : {820, 821, 822, 823, 824, 825, 830, 832, 833})
    EXPECT_EQ(DscEvalVirtualSetting(ctx(), id), 0) << id;
  // 820 skips a locked tray.
  Apply({.paper = kB4, .trays = {{Tray::k6, kB4, 1, true}}});
  // Tray 6 holds exactly the B4 that is asked for, so the paper cannot be the reason for the 0.
  EXPECT_EQ(DscEvalVirtualSetting(ctx(), 820), 0);
}

// The function tray settings use their own numbers, not tray numbers: 3 selects tray 2 and 2
// selects tray 3. All three trays hold A4, but tray 3 holds it in feed 0, so a cover from value 2
// fails against tray 1 on the feed alone. An unknown value such as 99 gives 0. In the last row,
// main source 2 must not be taken for tray 2, which would match the cover and give 1.
TEST_F(FinishRules, MainSourceHoldsTheFunctionTrayPaper) {
  struct Case {
    const char* name;
    uint16_t id;
    uint32_t tray_setting;
    uint64_t tray;
    uint16_t main_source;
    int expected;
  };
  const Case cases[] = {
      {"cover from tray 2, main tray 1 same paper and feed", 836, kStgIdCoverInputTray, 3, 1, 1},
      {"cover from tray 3, other feed", 836, kStgIdCoverInputTray, 2, 1, 0},
      {"cover tray 7 has no tray", 836, kStgIdCoverInputTray, 7, 1, 0},
      {"slip sheets from tray 2", 837, kStgIdMPInputTray, 3, 1, 1},
      {"back cover from tray 2", 838, kStgIdBackCoverInputTray, 3, 1, 1},
      {"chapter from tray 2", 839, kStgIdChapterTray, 3, 1, 1},
      {"reverse cover from tray 2", 840, kStgIdReverseCoverInputTray, 3, 1, 1},
      {"reverse cover from an unknown source", 840, kStgIdReverseCoverInputTray, 99, 1, 0},
      {"main source 7 counts as tray 1 on model 100", 836, kStgIdCoverInputTray, 3, 7, 1},
      {"main source 2 holds other paper", 836, kStgIdCoverInputTray, 3, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply({.model = 100,
           .source = c.main_source,
           .trays = {{Tray::k1, kA4, 1}, {Tray::k2, kA4, 1}, {Tray::k3, kA4, 0}},
           .settings = {{c.tray_setting, c.tray}}});
    EXPECT_EQ(DscEvalVirtualSetting(ctx(), c.id), c.expected);
  }
}

// 842 to 844 flag the size class, at most one of them set in a row, and 845 and 846 are the two
// position entries. A3 on model 144 in feed 0 gives 846 with orientation 1 and 845 with
// orientation 2. Held in feed 1 it keeps its class but loses both positions, so the class follows
// paper and model and not the trays.
TEST_F(FinishRules, SizeClassesAndModelPositions) {
  struct Case {
    const char* name;
    Rig rig;
    std::vector<int> expected;  // 842, 843, 844, 845, 846
  };
  // Classes differ in which held paper satisfies them. In class 3 the job asks for A5, yet letter
  // in tray 3 is enough to set both positions, and an empty rig sets neither. Source 4, the manual
  // feed, clears the positions even though tray 1 holds the A3. Model 160 has no tables, so even
  // A3 gets no class.
  const std::vector<Case> cases = {
      {"class 1 portrait sheet on model 144",
       {.model = 144, .paper = kA3, .trays = {{Tray::k1, kA3, 0}}},
       {1, 0, 0, 0, 1}},
      {"class 1 landscape sheet",
       {.model = 144,
        .paper = kA3,
        .trays = {{Tray::k1, kA3, 0}},
        .settings = {{kStgIdOrientation, 2}}},
       {1, 0, 0, 1, 0}},
      {"class 1 held only in feed 1",
       {.model = 144, .paper = kA3, .trays = {{Tray::k1, kA3, 1}}},
       {1, 0, 0, 0, 0}},
      {"class 2, sheet matches: the paper itself",
       {.model = 158, .paper = kA4, .trays = {{Tray::k2, kA4, 0}}},
       {0, 1, 0, 0, 1}},
      {"class 2, sheet differs: any class-1 paper",
       {.model = 158, .paper = kA4, .trays = {{Tray::kLct, kB4, 0}}},
       {0, 1, 0, 1, 0}},
      {"class 3: a class-2 paper will do",
       {.model = 186, .paper = kA5, .trays = {{Tray::k3, kLetter, 0}}},
       {0, 0, 1, 1, 1}},
      {"class 3 with nothing held", {.model = 186, .paper = kA5}, {0, 0, 1, 0, 0}},
      {"512 on model 162 is class 1",
       {.model = 162, .paper = 512, .trays = {{Tray::k1, 512, 0}}},
       {1, 0, 0, 0, 1}},
      {"512 on model 144 is class 0",
       {.model = 144, .paper = 512, .trays = {{Tray::k1, 512, 0}}},
       {0, 0, 0, 0, 0}},
      {"manual main source",
       {.model = 144, .source = 4, .paper = kA3, .trays = {{Tray::k1, kA3, 0}}},
       {1, 0, 0, 0, 0}},
      {"a model without tables",
       {.model = 160, .paper = kA3, .trays = {{Tray::k1, kA3, 0}}},
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(c.rig);
    // Collects all five answers before comparing, so a failure prints the whole row and not just
    // the first wrong ID.
    std::vector<int> got;
    for (uint16_t id : {842, 843, 844, 845, 846}) got.push_back(DscEvalVirtualSetting(ctx(), id));
    EXPECT_EQ(got, c.expected);
  }
}

// 819 can be set in two ways: by orientation 2, or by duplex with type 17 while Apply leaves the
// orientation at 1. The empty rig shows that neither holds by default. 841 is compared with the
// helper's answer for the same context and not with a fixed number, so this checks the forwarding
// and not the fit logic.
TEST_F(FinishRules, LandscapeAndFit) {
  Apply({.settings = {{kStgIdOrientation, 2}}});
  EXPECT_EQ(DscEvalVirtualSetting(ctx(), 819), 1);
  Apply({.settings = {{kStgIdFuncSelectDuplex, 1}, {kStgIdTdmDuplexType, 17}}});
  EXPECT_EQ(DscEvalVirtualSetting(ctx(), 819), 1);
  Apply({});
  EXPECT_EQ(DscEvalVirtualSetting(ctx(), 819), 0);
  EXPECT_EQ(DscEvalVirtualSetting(ctx(), 841), StgIsA4FitOutputNeeded(ctx()));
}

// 870 and 871 read the printer defaults, not the job's choice, and only
// under the default lock.
TEST_F(FinishRules, DefaultLocks) {
  struct Case {
    const char* name;
    bool locked;
    uint64_t defaults, live;
    int expected;
  };
  const Case cases[] = {
      {"locked, on in the defaults, off in the job", true, 1, 0, 1},
      {"locked, off in the defaults, on in the job", true, 0, 1, 0},
      {"not locked", false, 1, 1, 0},
  };
  for (uint16_t id : {uint16_t{870}, uint16_t{871}}) {
    // Each ID follows its own setting: 870 copy protection, 871 toner saving.
    const uint32_t setting = id == 870 ? kStgIdFuncSelectCopyProtect : kStgIdFuncSelectTonerSave;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << id << ": " << c.name);
      // The order matters. Apply first writes the wanted default into the live settings, the next
      // line copies them all to the defaults, and then the job's own value replaces the live one.
      // In the first row the defaults end with 1 and the live settings with 0, and the answer is
      // 1. Copying after the second write would make both sides equal and hide a rule that reads
      // the wrong one.
      Apply({.settings = {{setting, c.defaults}}});
      hand_.defaults() = hand_.live();
      Set(setting, c.live);
      // Written after the copy, so the lock is set in the live settings while the defaults keep 0
      // for it.
      Set(kStgIdLock000InfoBitDefault, c.locked ? 1 : 0);
      EXPECT_EQ(DscEvalVirtualSetting(ctx(), id), c.expected);
    }
  }
}

}  // namespace
