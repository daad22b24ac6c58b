/*
 * Checks which staple and punch codes count as valid positions for a given mix of model, installed
 * options, paper, tray feed and sheet orientation, and which edge class the finishing falls in. A
 * table row becomes a Rig through RigOf, the staple or punch code is added as a further setting,
 * and Apply puts the rig in force. Only after that are results read from ctx(), either as a
 * virtual setting by ID or through DscFinishPositionClass. Rows build their own Rig, so the tables
 * can be reordered or extended row by row. Two further tests feed codes just outside the accepted
 * ranges and expect 0 from the IDs they list.
 */
#include "common/dsc/finish_positions.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/dsc/finish_rules.h"
#include "tests/common/dsc/finish_rig.h"

namespace {

using finish_testing::FinishRig;
using finish_testing::Rig;
using finish_testing::Tray;

// These are the Windows DMPAPER_* numbers. Some rows give a paper without a name here as a plain
// number, such as 7 for Executive, 512 or 517.
constexpr uint16_t kA4 = 9, kA3 = 8, kLetter = 1, kA5 = 11, kLegal = 5, kStatement = 6, kB5 = 13,
                   kB4 = 12;

// How the main source holds the paper: fed with orientation 0 (F0), with
// orientation 1 (F1), both (source 7 over two trays), or not at all.
enum class Feed { k0, k1, kBoth, kNone };

// One row for Run. The fields are filled by position, so a new field in the middle would shift the
// values in all the tables that use this type.
struct Case {
  // Shown in the failure trace together with the ID. Most names also give the reason for the
  // expected result, so keep them in step when a row changes.
  const char* name;
  uint32_t model;
  // Option IDs to install. An empty list is the "not installed" case, where even a code that
  // otherwise fits must give 0.
  std::vector<uint32_t> options;
  uint16_t paper;
  // The trays are loaded from this and the paper, so F0 and F1 in the row names hold for the row's
  // own paper only.
  Feed feed;
  bool landscape;
  uint16_t code;  // the staple code, or the punch code for a PunchAllowed ID
  // Has two uses: it is the virtual setting that is read, and it decides through IsPunchId which
  // setting receives the code.
  uint16_t id;
  int expected;
};

// Tells the punch IDs from the staple IDs used in the tables. A new punch ID has to be added here,
// or Run would store its code as a staple type and the row would test the wrong setting.
// PunchCodesOutsideTheSetAreRefused keeps the same seven IDs in a list of its own.
bool IsPunchId(uint16_t id) {
  for (uint16_t p : {733, 762, 778, 798, 806, 814, 879})
    if (p == id) return true;
  return false;
}

// Adds table handling to FinishRig. RigOf only describes a machine and changes nothing by itself;
// Run, or the test itself, must pass the result to Apply before reading ctx().
class FinishPositions : public FinishRig {
 public:
  // Builds the paper, tray and orientation part of a rig. Staple and punch settings are left out
  // on purpose of the result: callers append them to r.settings, or set them after Apply.
  Rig RigOf(uint32_t model, const std::vector<uint32_t>& options, uint16_t paper, Feed feed,
            bool landscape) {
    // Members not named here keep Rig's defaults. C++20 wants designators in the order the members
    // are declared, so reordering Rig's members can break this line.
    Rig r{.model = model, .paper = paper, .options = options};
    switch (feed) {
      case Feed::k0:
        // The last member is the orientation the tray feeds the paper with: 0 gives F0, 1 gives
        // F1.
        r.trays = {{Tray::k1, paper, 0}};
        break;
      case Feed::k1:
        r.trays = {{Tray::k1, paper, 1}};
        break;
      case Feed::kBoth:
        // With both trays under one source, F0 and F1 hold together. An edge code then passes
        // whichever way the sheet is turned: 803 with A on a landscape sheet fails when fed by F0
        // alone but passes here through F1.
        r.source = 7;
        r.trays = {{Tray::k1, paper, 0}, {Tray::k2, paper, 1}};
        break;
      case Feed::kNone:
        // The tray must hold something other than the row's paper, so A3 is swapped for A4 and any
        // other paper for A3. With a fixed A3, a row that asks for A3 would find its paper after
        // all and test nothing.
        r.trays = {{Tray::k1, paper == kA3 ? kA4 : kA3, 0}};
        break;
    }
    // Portrait adds no entry and relies on the rig's own default orientation; 2 is the landscape
    // value.
    if (landscape) r.settings.push_back({kStgIdOrientation, 2});
    return r;
  }

  // Runs the rows one after another with a fresh Rig for each. EXPECT_EQ lets the loop go on after
  // a failure, so one run reports all the rows that differ.
  void Run(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      // The trace lasts for one pass of the loop, so a failure names its own row and ID.
      SCOPED_TRACE(testing::Message() << c.name << " (ID " << c.id << ")");
      Rig r = RigOf(c.model, c.options, c.paper, c.feed, c.landscape);
      // The ID has to pick the setting because the code alone can't: '!' is 33 in ASCII and 33 is
      // also a punch code. For ID 734 the value 33 goes in as a staple type, for ID 778 as a punch
      // type.
      r.settings.push_back({IsPunchId(c.id) ? kStgIdTdmPunchType : kStgIdTdmStapleType, c.code});
      Apply(r);
      EXPECT_EQ(DscEvalVirtualSetting(ctx(), c.id), c.expected);
    }
  }
};

using namespace finish_testing::family_options;  // NOLINT: the families by name
// Used both as an option under test, for 792, and as a helper that turns on code D for 795 and
// 811.
constexpr uint32_t kBF = k787;
// This one option serves several families: the tables use it with 733, 778 and 879. What it allows
// depends on the ID that is read, for instance 33 is refused for 733 and 17 is accepted.
constexpr uint32_t kNA2 = kStgIdOutputOption2TypeFIN4NA2;

// E1 = (F0 and portrait) or (F1 and landscape); E2 the other two; Any = F0
// or F1. The 'D' paper rules: D1 for 803, D2 for 795 and 811 (with the
// booklet finisher), D3 for 730, D4 for 876.
TEST_F(FinishPositions, StapleByFamilyCodeFeedAndSheet) {
  // Edge codes are tested in pairs that differ in one input. For 730, '!' passes with F0 and
  // portrait, fails when only the sheet is turned, and passes again when the feed is turned too.
  // 775 also looks at the paper: with '!', B5 fails through F0 in portrait but passes through F1
  // in landscape, while A on A4 does pass through F0. The D rows change the model and keep the
  // paper, since the paper rules differ by model: B5 on 730 is refused on model 160 and accepted
  // on 162.
  Run({
      {"730 ! F0 portrait: E1", 160, {k730}, kA4, Feed::k0, false, '!', 734, 1},
      {"730 ! F0 landscape", 160, {k730}, kA4, Feed::k0, true, '!', 734, 0},
      {"730 ! F1 landscape: E1", 160, {k730}, kA4, Feed::k1, true, '!', 734, 1},
      {"730 \" F0 landscape: E2", 160, {k730}, kA4, Feed::k0, true, '"', 734, 1},
      {"730 \" F0 portrait", 160, {k730}, kA4, Feed::k0, false, '"', 734, 0},
      {"730 A F1 portrait", 160, {k730}, kA4, Feed::k1, false, 'A', 734, 0},
      {"730 C F1 portrait: E2", 160, {k730}, kA4, Feed::k1, false, 'C', 734, 1},
      {"730 D A4 F0 (D3 other models: not 13, 5)", 160, {k730}, kA4, Feed::k0, false, 'D', 734, 1},
      {"730 D B5 F0 on model 160", 160, {k730}, kB5, Feed::k0, false, 'D', 734, 0},
      {"730 D B5 F0 on model 162 (D3: 7, 14, 513, 514)",
       162,
       {k730},
       kB5,
       Feed::k0,
       false,
       'D',
       734,
       1},
      {"730 D Executive on model 186", 186, {k730}, 7, Feed::k0, false, 'D', 734, 0},
      {"730 D needs F0", 160, {k730}, kA4, Feed::k1, false, 'D', 734, 0},
      {"730 2 F1: Any", 160, {k730}, kA4, Feed::k1, true, '2', 734, 1},
      {"730 not installed", 160, {}, kA4, Feed::k0, false, '!', 734, 0},
      {"730 tray does not hold the paper", 160, {k730}, kA4, Feed::kNone, false, '1', 734, 0},
      {"730 A5 is listed only with extras", 160, {k730}, kA5, Feed::k0, false, '1', 734, 0},
      {"759 D never", 160, {k759}, kA4, Feed::k0, false, 'D', 763, 0},
      {"759 B F0 landscape", 160, {k759}, kA4, Feed::k0, true, 'B', 763, 1},
      {"771 ! never", 160, {k771}, kA4, Feed::k0, false, '!', 774, 0},
      {"771 A F0 portrait", 160, {k771}, kA4, Feed::k0, false, 'A', 774, 1},
      {"771 1 Any", 160, {k771}, kA4, Feed::k1, false, '1', 774, 1},
      {"775 ! B5 F0 portrait", 160, {k775}, kB5, Feed::k0, false, '!', 779, 0},
      {"775 ! B5 F1 landscape", 160, {k775}, kB5, Feed::k1, true, '!', 779, 1},
      {"775 A A4 F0 portrait", 160, {k775}, kA4, Feed::k0, false, 'A', 779, 1},
      {"775 \" B5 F0 landscape", 160, {k775}, kB5, Feed::k0, true, '"', 779, 0},
      {"775 B B5 F1 portrait", 160, {k775}, kB5, Feed::k1, false, 'B', 779, 1},
      {"775 D B5 F0", 160, {k775}, kB5, Feed::k0, false, 'D', 779, 0},
      {"775 D A4 F0", 160, {k775}, kA4, Feed::k0, false, 'D', 779, 1},
      {"775 1 B5 F0", 160, {k775}, kB5, Feed::k0, false, '1', 779, 0},
      {"775 1 B5 F1", 160, {k775}, kB5, Feed::k1, false, '1', 779, 1},
      {"775 2 A4 F0", 160, {k775}, kA4, Feed::k0, false, '2', 779, 1},
      {"795 D without the booklet finisher", 160, {k795}, kA4, Feed::k0, false, 'D', 799, 0},
      {"795 D with it", 160, {k795, kBF}, kA4, Feed::k0, false, 'D', 799, 1},
      {"795 D legal on model 144 (D2: 7, 13, 93, 513, 514)",
       144,
       {k795, kBF},
       kLegal,
       Feed::k0,
       false,
       'D',
       799,
       1},
      {"795 D legal on model 160", 160, {k795, kBF}, kLegal, Feed::k0, false, 'D', 799, 0},
      {"803 A F0 portrait", 160, {k803}, kA4, Feed::k0, false, 'A', 807, 1},
      {"803 A F0 landscape", 160, {k803}, kA4, Feed::k0, true, 'A', 807, 0},
      {"803 A both feeds landscape", 160, {k803}, kA4, Feed::kBoth, true, 'A', 807, 1},
      {"803 D legal on model 144 (D1)", 144, {k803}, kLegal, Feed::k0, false, 'D', 807, 0},
      {"803 D legal on model 158 (D1)", 158, {k803}, kLegal, Feed::k0, false, 'D', 807, 1},
      {"803 D 512 on model 162 (D1)", 162, {k803}, 512, Feed::k0, false, 'D', 807, 0},
      {"803 D 93 on model 165 (D1)", 165, {k803}, 93, Feed::k0, false, 'D', 807, 0},
      {"811 D without the booklet finisher",
       160,
       {kStgIdOutputOption2TypeFIN2NA},
       kA4,
       Feed::k0,
       false,
       'D',
       815,
       0},
      {"811 D with it",
       160,
       {kStgIdOutputOption2TypeFIN2NA, kBF},
       kA4,
       Feed::k0,
       false,
       'D',
       815,
       1},
      {"872 ! F1 portrait: Any", 160, {k872}, kA4, Feed::k1, false, '!', 875, 1},
      {"872 1 never", 160, {k872}, kA4, Feed::k0, false, '1', 875, 0},
      {"876 ! never", 160, {k876}, kA4, Feed::k0, false, '!', 880, 0},
      {"876 D A4 F0 (D4: 5, 7, 14, 513, 514)", 160, {k876}, kA4, Feed::k0, false, 'D', 880, 1},
      {"876 D legal", 160, {k876}, kLegal, Feed::k0, false, 'D', 880, 0},
      {"876 B both feeds portrait", 160, {k876}, kA4, Feed::kBoth, false, 'B', 880, 1},
  });
}

TEST_F(FinishPositions, StapleCodesOutsideTheSetAreRefused) {
  // The codes sit right beside accepted ones where possible: 'E' follows 'D', '3' follows '2' and
  // a space comes just before '!'. A range check that is off by one would show up here.
  for (int code : {0, int{'E'}, int{'3'}, int{' '}, 0x7f}) {
    SCOPED_TRACE(code);
    // Both feeds are loaded, so a 0 can't come from an F0 or F1 condition that fails. Apply runs
    // again for each code, which starts it from the same rig.
    Apply(RigOf(160, {k730, k759, k771, k876, kBF}, kA4, Feed::kBoth, false));
    // Must come after Apply, since the rig itself carries no staple code. The mask leaves the
    // listed values as they are, all being below 256.
    Set(kStgIdTdmStapleType, code & 0xff);
    for (uint16_t id : {734, 763, 774, 779, 792, 799, 807, 815, 875, 880})
      EXPECT_EQ(DscEvalVirtualSetting(ctx(), id), 0) << id;
  }
}

// 792 from 787 (large paper, F0), 788 (A4, letter or B5, F1), 789 (A4 or
// letter, F0) and 790.
TEST_F(FinishPositions, Staple787) {
  // 792 is a union of narrower rules, so rows aim at one member at a time. A on A3 passes through
  // 787 with F0 and portrait; A on A4 passes through 788 with F1 and landscape. D goes through 790
  // and depends on the paper: A4 passes on model 160, legal does not. Codes 1 and 2 are not "Any"
  // here: on model 174, 1 wants portrait and 2 wants landscape, and 1 is refused on model 160.
  Run({
      {"! A3 F0: 787", 160, {kBF}, kA3, Feed::k0, false, '!', 792, 1},
      {"! A3 F1: none of 787-789", 160, {kBF}, kA3, Feed::k1, false, '!', 792, 0},
      {"A A3 F0 portrait: 787", 160, {kBF}, kA3, Feed::k0, false, 'A', 792, 1},
      {"A A3 F0 landscape", 160, {kBF}, kA3, Feed::k0, true, 'A', 792, 0},
      {"A A4 F1 landscape: 788", 160, {kBF}, kA4, Feed::k1, true, 'A', 792, 1},
      {"B A4 F1 portrait: 788", 160, {kBF}, kA4, Feed::k1, false, 'B', 792, 1},
      {"C A3 F0 landscape: 787", 160, {kBF}, kA3, Feed::k0, true, 'C', 792, 1},
      {"D A4 F0: 790", 160, {kBF}, kA4, Feed::k0, false, 'D', 792, 1},
      {"D legal F0 on model 160: not 790", 160, {kBF}, kLegal, Feed::k0, false, 'D', 792, 0},
      {"1 on model 160", 160, {kBF}, kA4, Feed::k0, false, '1', 792, 0},
      {"1 on model 174 portrait", 174, {kBF}, kA4, Feed::k0, false, '1', 792, 1},
      {"1 on model 174 landscape", 174, {kBF}, kA4, Feed::k0, true, '1', 792, 0},
      {"2 on model 174 landscape", 174, {kBF}, kA4, Feed::k0, true, '2', 792, 1},
      {"2 on model 174 portrait", 174, {kBF}, kA4, Feed::k0, false, '2', 792, 0},
      {"not installed", 160, {}, kA3, Feed::k0, false, '!', 792, 0},
  });
}

// The punch table: 1 and 49 E1; 2, 3, 50, 51 E2; 17 and 33 (F1 and L and
// X) or (F0 and portrait and OK and Y); 18, 19, 34, 35 the same with the
// sheet turned. OK is the family's punch-paper test (A4 is excluded, A3
// and B4 are not, for the families but 775).
TEST_F(FinishPositions, PunchByFamily) {
  // Code 17 shows the two halves of the rule. A4 with F0 and portrait needs OK, which A4 fails, so
  // the result is 0; A4 with F1 and landscape uses the other half and gives 1. The variant matters
  // as well: A3, F0, portrait and 17 pass with NA2 alone, but fail once k730 is installed beside
  // it, because the first variant found decides and later ones aren't asked. A family's no-punch
  // option refuses a code that would otherwise pass.
  Run({
      {"730 NA2 1 F0 portrait", 160, {kNA2}, kA3, Feed::k0, false, 1, 733, 1},
      {"730 NA2 1 F0 landscape", 160, {kNA2}, kA3, Feed::k0, true, 1, 733, 0},
      {"730 NA2 3 F1 portrait", 160, {kNA2}, kA3, Feed::k1, false, 3, 733, 1},
      {"730 NA2 17 A3 F0 portrait (OK)", 160, {kNA2}, kA3, Feed::k0, false, 17, 733, 1},
      {"730 NA2 17 A4 F0 portrait (not OK)", 160, {kNA2}, kA4, Feed::k0, false, 17, 733, 0},
      {"730 NA2 17 A4 F1 landscape", 160, {kNA2}, kA4, Feed::k1, true, 17, 733, 1},
      {"730 NA2 19 A3 F0 landscape", 160, {kNA2}, kA3, Feed::k0, true, 19, 733, 1},
      {"730 NA2 33 is not its code", 160, {kNA2}, kA3, Feed::k0, false, 33, 733, 0},
      {"730 no-punch option",
       160,
       {kNA2, kStgIdOutputOption2TypeFIN4NoPunch},
       kA3,
       Feed::k0,
       false,
       1,
       733,
       0},
      {"730 first variant on decides", 160, {k730, kNA2}, kA3, Feed::k0, false, 17, 733, 0},
      {"730 512 on model 162", 162, {k730}, 512, Feed::k0, false, 1, 733, 0},
      {"730 512 on model 160", 160, {k730}, 512, Feed::k0, false, 1, 733, 1},
      {"730 tray does not hold it", 160, {k730}, kA3, Feed::kNone, false, 1, 733, 0},
      {"730 X: statement on model 144 with NA2",
       144,
       {kNA2},
       kStatement,
       Feed::k1,
       true,
       17,
       733,
       0},
      {"730 statement on model 160", 160, {kNA2}, kStatement, Feed::k1, true, 17, 733, 1},
      {"730 66 is no code of it", 165, {k730}, kA4, Feed::k0, false, 66, 733, 0},
      {"759 EU 33 F1 landscape",
       160,
       {kStgIdOutputOption2TypeFIN2EU},
       kA4,
       Feed::k1,
       true,
       33,
       762,
       1},
      {"759 EU 34 B4 F0 landscape",
       160,
       {kStgIdOutputOption2TypeFIN2EU},
       kB4,
       Feed::k0,
       true,
       34,
       762,
       1},
      {"759 NE 50 F0 landscape",
       160,
       {kStgIdOutputOption2TypeFIN2NE},
       kA4,
       Feed::k0,
       true,
       50,
       762,
       1},
      {"759 517 on model 158", 158, {k759}, 517, Feed::k0, false, 1, 762, 0},
      {"759 517 on model 160", 160, {k759}, 517, Feed::k0, false, 1, 762, 1},
      {"759 its no-punch option",
       160,
       {k759, kStgIdOutputOption2TypeFIN2NoPunch},
       kA4,
       Feed::k0,
       false,
       1,
       762,
       0},
      {"876 NA2 17", 160, {kNA2}, kA3, Feed::k0, false, 17, 879, 1},
      {"876 NA2 19", 160, {kNA2}, kA3, Feed::k0, true, 19, 879, 1},
      {"876 NA2 18 is not its code", 160, {kNA2}, kA3, Feed::k0, true, 18, 879, 0},
      {"876 EU 35 F1 portrait: E2",
       160,
       {kStgIdOutputOption2TypeFIN4EU},
       kA4,
       Feed::k1,
       false,
       35,
       879,
       1},
      {"876 EU 33 A4 F0 portrait (not OK)",
       160,
       {kStgIdOutputOption2TypeFIN4EU},
       kA4,
       Feed::k0,
       false,
       33,
       879,
       0},
      {"876 1 F0 portrait", 160, {k876}, kA4, Feed::k0, false, 1, 879, 1},
      {"876 2 F0 landscape", 160, {k876}, kA4, Feed::k0, true, 2, 879, 1},
  });
}

// Covers the model-dependent X and Y tests, where X limits the F1 half and Y the F0 half. For EU3
// with 33 on model 144, B5 with F1 landscape fails by X, B4 with F0 portrait fails by Y, and A3
// with F0 portrait still passes. Code 66 on 795 has a rule of its own: the rows accept it on model
// 165 in portrait for A4 and paper 385, and refuse it for A3, for landscape and on model 160.
TEST_F(FinishPositions, PunchExceptionsByModel) {
  // Variants of two families: kNA1 is used in the 803 rows, the other three in the 795 rows.
  constexpr uint32_t kNA3 = kStgIdOutputOption2TypeFIN3NA, kEU3 = kStgIdOutputOption2TypeFIN3EU,
                     kNE3 = kStgIdOutputOption2TypeFIN3NE, kNA1 = kStgIdOutputOption2TypeFIN1NA;
  // Mind FIN2NoPunch in the 811 rows. For 759 that option blocks punching, as PunchByFamily
  // expects, but for 811 it is the variant that accepts 33 and 34. An option's name doesn't tell
  // its effect for a given ID.
  Run({
      // 795.
      {"795 66 A4 F0 portrait on model 165", 165, {k795}, kA4, Feed::k0, false, 66, 798, 1},
      {"795 66 A3 on model 165", 165, {k795}, kA3, Feed::k0, false, 66, 798, 0},
      {"795 66 custom on model 165", 165, {k795}, 385, Feed::k0, false, 66, 798, 1},
      {"795 66 landscape", 165, {k795}, kA4, Feed::k0, true, 66, 798, 0},
      {"795 66 on model 160", 160, {k795}, kA4, Feed::k0, false, 66, 798, 0},
      {"795 Fin100 17 on model 144", 144, {k795}, kA3, Feed::k0, false, 17, 798, 1},
      {"795 Fin100 17 on model 160", 160, {k795}, kA3, Feed::k0, false, 17, 798, 0},
      {"795 NA3 17 A5 F1 landscape on model 165 (X)", 165, {kNA3}, kA5, Feed::k1, true, 17, 798, 0},
      {"795 NA3 17 A5 F1 landscape on model 160", 160, {kNA3}, kA5, Feed::k1, true, 17, 798, 1},
      {"795 NA3 18 A5 on model 162 (no 162 case)", 162, {kNA3}, kA5, Feed::k1, false, 18, 798, 1},
      {"795 EU3 33 B5 F1 landscape on model 144 (X)", 144, {kEU3}, kB5, Feed::k1, true, 33, 798, 0},
      {"795 EU3 33 B4 F0 portrait on model 144 (Y)", 144, {kEU3}, kB4, Feed::k0, false, 33, 798, 0},
      {"795 EU3 33 A3 F0 portrait on model 144", 144, {kEU3}, kA3, Feed::k0, false, 33, 798, 1},
      {"795 NE3 49 statement F0 portrait on model 144",
       144,
       {kNE3},
       kStatement,
       Feed::k0,
       false,
       49,
       798,
       0},
      {"795 NE3 49 statement F1 landscape on model 144",
       144,
       {kNE3},
       kStatement,
       Feed::k1,
       true,
       49,
       798,
       1},
      {"795 NE3 49 statement F0 portrait on model 160",
       160,
       {kNE3},
       kStatement,
       Feed::k0,
       false,
       49,
       798,
       1},
      {"795 517 on model 186", 186, {k795}, 517, Feed::k0, false, 1, 798, 0},
      // 803.
      {"803 NA1 18 statement F1 portrait on model 165 (X)",
       165,
       {kNA1},
       kStatement,
       Feed::k1,
       false,
       18,
       806,
       0},
      {"803 NA1 18 statement F1 portrait on model 160",
       160,
       {kNA1},
       kStatement,
       Feed::k1,
       false,
       18,
       806,
       1},
      {"803 NA1 17 statement F1 landscape on model 144 (X)",
       144,
       {kNA1},
       kStatement,
       Feed::k1,
       true,
       17,
       806,
       0},
      {"803 MF 18 is not its code", 160, {k803}, kA3, Feed::k1, false, 18, 806, 0},
      // 811: M2 is Fin3000EU2 on model 162, FIN2NoPunch (M4) on model 144.
      {"811 M2 18 statement F1 portrait on model 162 (as 165)",
       162,
       {kStgIdOutputOption2TypeFin3000EU2},
       kStatement,
       Feed::k1,
       false,
       18,
       814,
       0},
      {"811 M2 17 statement F1 landscape on model 162",
       162,
       {kStgIdOutputOption2TypeFin3000EU2},
       kStatement,
       Feed::k1,
       true,
       17,
       814,
       1},
      {"811 M2 1 is not its code",
       162,
       {kStgIdOutputOption2TypeFin3000EU2},
       kA3,
       Feed::k0,
       false,
       1,
       814,
       0},
      {"811 M4 33 B5 F1 landscape on model 144 (X)",
       144,
       {kStgIdOutputOption2TypeFIN2NoPunch},
       kB5,
       Feed::k1,
       true,
       33,
       814,
       0},
      {"811 M4 33 A3 F1 landscape on model 144",
       144,
       {kStgIdOutputOption2TypeFIN2NoPunch},
       kA3,
       Feed::k1,
       true,
       33,
       814,
       1},
      {"811 M4 33 B4 F0 portrait on model 144 (Y)",
       144,
       {kStgIdOutputOption2TypeFIN2NoPunch},
       kB4,
       Feed::k0,
       false,
       33,
       814,
       0},
      {"811 M4 34 B4 F0 landscape on model 160",
       160,
       {kStgIdOutputOption2TypeFIN2NoPunch},
       kB4,
       Feed::k0,
       true,
       34,
       814,
       1},
      {"811 M1 2 F1 portrait",
       160,
       {kStgIdOutputOption2TypeFIN2NA},
       kA4,
       Feed::k1,
       false,
       2,
       814,
       1},
  });
}

// 775 has a table of its own (OK: A3 and A5 pass its punch-paper test, A4,
// B4 and letter do not).
TEST_F(FinishPositions, Punch775) {
  // Here paper and feed are tied together even for the edge codes. With NA2, code 1 on a landscape
  // sheet through F1 passes for A4 and fails for A3, whereas 730 needs only E1. Code 17 shows the
  // same split with letter and A3. The installed option again selects the code set: k775 takes 33
  // and refuses 1, while k730, also valid for this ID, takes 1.
  Run({
      {"Fin2Dom 33 A3 F0 portrait", 160, {k775}, kA3, Feed::k0, false, 33, 778, 1},
      {"Fin2Dom 33 A4 F1 landscape", 160, {k775}, kA4, Feed::k1, true, 33, 778, 1},
      {"Fin2Dom 33 B4 F0 portrait", 160, {k775}, kB4, Feed::k0, false, 33, 778, 0},
      {"Fin2Dom 35 A3 F0 landscape", 160, {k775}, kA3, Feed::k0, true, 35, 778, 1},
      {"Fin2Dom 1 is not its code", 160, {k775}, kA3, Feed::k0, false, 1, 778, 0},
      {"Fin1Dom 1 B4 F0 portrait", 160, {k730}, kB4, Feed::k0, false, 1, 778, 1},
      {"NA2 1 B4 F0 portrait", 160, {kNA2}, kB4, Feed::k0, false, 1, 778, 0},
      {"NA2 1 A3 F1 landscape", 160, {kNA2}, kA3, Feed::k1, true, 1, 778, 0},
      {"NA2 1 A4 F1 landscape", 160, {kNA2}, kA4, Feed::k1, true, 1, 778, 1},
      {"NA2 2 letter F1 portrait", 160, {kNA2}, kLetter, Feed::k1, false, 2, 778, 1},
      {"NA2 17 letter F1 landscape", 160, {kNA2}, kLetter, Feed::k1, true, 17, 778, 1},
      {"NA2 17 A3 F1 landscape", 160, {kNA2}, kA3, Feed::k1, true, 17, 778, 0},
      {"NA2 18 A3 F0 landscape (OK)", 160, {kNA2}, kA3, Feed::k0, true, 18, 778, 1},
      {"EU4 33 is not its code",
       160,
       {kStgIdOutputOption2TypeFIN4EU},
       kA3,
       Feed::k0,
       false,
       33,
       778,
       0},
      {"NE 49 F1 landscape", 160, {kStgIdOutputOption2TypeFIN4NE}, kA4, Feed::k1, true, 49, 778, 1},
      {"its no-punch option",
       160,
       {k775, kStgIdOutputOption2TypeFIN4NoPunch},
       kA3,
       Feed::k0,
       false,
       33,
       778,
       0},
  });
}

TEST_F(FinishPositions, PunchCodesOutsideTheSetAreRefused) {
  // Most of these border an accepted run: 0 and 4 around 1 to 3, 16 and 20 around 17 to 19, 52
  // after 51, and 65 and 67 around 66.
  for (uint16_t code : {0, 4, 16, 20, 52, 65, 67, 127}) {
    SCOPED_TRACE(code);
    // Model 165 is where the 795 rows accept 66, so its neighbours are tried where the code itself
    // is known. Loading both feeds keeps the feed conditions from causing the 0.
    Apply(RigOf(165, {k730, k759, k795, k803, k876, kStgIdOutputOption2TypeFIN2NA}, kA3,
                Feed::kBoth, false));
    Set(kStgIdTdmPunchType, code);
    for (uint16_t id : {733, 762, 778, 798, 806, 814, 879})
      EXPECT_EQ(DscEvalVirtualSetting(ctx(), id), 0) << id;
  }
}

// One row for PositionClass. Unlike Case, it holds staple and punch side by side, because the
// class depends on which of the two gets to decide.
struct ClassCase {
  const char* name;
  std::vector<uint32_t> options;
  uint16_t paper;
  bool landscape;
  // Separate from the code below, so a row can leave a valid code in place with the function off.
  // 803 with 'A' and stapling off must give 3, not the class of 'A'.
  bool staple_on;
  uint16_t staple;
  bool punch_on;
  uint16_t punch;
  // 1 and 2 are the two edges. 3 means that the finisher takes the paper but no edge is chosen,
  // and 0 that there is no finisher, or the paper or staple code is not accepted.
  int expected;
  // Stays last with a default so that rows can leave it out; the 517 row for type 14 gives 146
  // instead.
  uint32_t model = 160;
};

// The rows fix an order of decisions. The finisher is chosen first: with Fin1000 and 803 both
// installed, 'A' gives 0 because Fin1000 doesn't know it, and 803 isn't tried. A known punch code
// then wins over the staple code: 803 in portrait with staple 'A' and punch 2 gives 2, and in
// landscape 1. If punching is blocked or the code is unknown, the staple decides: staple '"' with
// punch 49 gives 2 on 811, which lacks 49, but 1 on 759, which has it.
TEST_F(FinishPositions, PositionClass) {
  constexpr uint32_t kFin1000 = kStgIdOutputOptionTypeFin1000;
  constexpr uint32_t kFin2000 = kStgIdOutputOptionTypeFin2000;
  const std::vector<ClassCase> cases = {
      {"nothing installed", {}, kA4, false, true, 'A', false, 0, 0},
      {"803: the punch code decides", {k803}, kA4, false, true, 'A', true, 2, 2},
      {"803 landscape: punch 2 is the first edge", {k803}, kA4, true, true, 'A', true, 2, 1},
      {"803 no-punch: the staple decides",
       {k803, kStgIdOutputOption2TypeFIN1NoPunch},
       kA4,
       false,
       true,
       'B',
       true,
       2,
       2},
      {"803 staple off, no punch: 3", {k803}, kA4, false, false, 'A', false, 0, 3},
      {"803 staple off for a paper staples refuse", {k803}, kA5, false, false, 'A', false, 0, 3},
      {"803 unsupported paper", {k803}, 4, false, false, 'A', false, 0, 0},
      {"803 D is class 1", {k803}, kA4, true, true, 'D', false, 0, 1},
      {"803 unknown staple code", {k803}, kA4, false, true, 'E', false, 0, 0},
      {"803 unknown punch code falls through", {k803}, kA4, false, true, '1', true, 4, 3},
      {"group: A5 with extras", {kFin2000}, kA5, false, false, 0, false, 0, 3},
      {"group: statement with a Fin2000 option",
       {kFin2000},
       kStatement,
       false,
       false,
       0,
       false,
       0,
       3},
      {"group: statement with Fin3000 only",
       {kStgIdOutputOptionTypeFin3000},
       kStatement,
       false,
       false,
       0,
       false,
       0,
       0},
      {"group: Fin3000 no-punch blocks",
       {kStgIdOutputOptionTypeFin2000, kStgIdOutputOption2TypeFin3000NoPunch},
       kA4,
       false,
       true,
       '"',
       true,
       1,
       2},
      {"Fin1000 before 803: A is none of its codes",
       {kFin1000, k803},
       kA4,
       false,
       true,
       'A',
       false,
       0,
       0},
      {"Fin1000 takes no A5", {kFin1000}, kA5, false, false, 0, false, 0, 0},
      {"Fin1000 does not punch", {kFin1000}, kA4, false, true, '!', true, 2, 1},
      {"booklet finisher: ! is no edge", {kBF}, kA4, false, true, '!', false, 0, 3},
      {"booklet finisher: D landscape", {kBF}, kA4, true, true, 'D', false, 0, 1},
      {"type 14: 2 portrait", {kStgIdOutputOptionType14}, kA4, false, true, '2', false, 0, 2},
      {"type 14: 517 on model 146",
       {kStgIdOutputOptionType14},
       517,
       false,
       false,
       0,
       false,
       0,
       0,
       146},
      {"type 15: C landscape", {k771}, kA4, true, true, 'C', false, 0, 1},
      {"811 knows no 49: the staple decides",
       {kStgIdOutputOption2TypeFIN2NA},
       kA4,
       false,
       true,
       '"',
       true,
       49,
       2},
      {"759 punch 49", {k759}, kA4, false, true, '"', true, 49, 1},
      {"759 D is no code of it", {k759}, kA4, false, true, 'D', false, 0, 0},
      {"795 punch 66 is class 1", {k795}, kA4, true, true, '"', true, 66, 1},
      {"795 D is class 1", {k795}, kA4, false, true, 'D', false, 0, 1},
      {"730 punch 66 falls through", {k730}, kA4, true, true, '"', true, 66, 1},
      {"775 by its own option", {k775}, kA4, false, true, '!', true, 33, 1},
  };
  for (const ClassCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The table has no feed column; all rows use F0, so the sheet orientation is what swaps
    // classes 1 and 2.
    Rig r = RigOf(c.model, c.options, c.paper, Feed::k0, c.landscape);
    r.settings.push_back({kStgIdFuncSelectStaple, c.staple_on ? 1u : 0u});
    // The codes are stored even when their function is off, so a leftover code is shown not to
    // count.
    r.settings.push_back({kStgIdTdmStapleType, c.staple});
    r.settings.push_back({kStgIdFuncSelectPunch, c.punch_on ? 1u : 0u});
    r.settings.push_back({kStgIdTdmPunchType, c.punch});
    Apply(r);
    EXPECT_EQ(DscFinishPositionClass(ctx()), c.expected);
    // 827 and 828 are the yes-or-no forms of classes 1 and 2 and must agree with the direct call.
    // For classes 0 and 3 both are 0, so these two IDs can't tell those classes apart.
    EXPECT_EQ(DscEvalVirtualSetting(ctx(), 827), c.expected == 1 ? 1 : 0);
    EXPECT_EQ(DscEvalVirtualSetting(ctx(), 828), c.expected == 2 ? 1 : 0);
  }
}

}  // namespace
