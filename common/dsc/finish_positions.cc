#include "common/dsc/finish_positions.h"

#include <cstddef>
#include <initializer_list>
#include <iterator>

#include "common/dsc/finish_families.h"
#include "common/dsc/finish_rules.h"
#include "common/dsc/finish_tables.h"
#include "common/stg/setting_ids.h"

namespace {

using Family = DscFinishFamily;

// What every staple and punch rule reads first: the paper, how the main
// source feeds it (F0: orientation 0, F1: orientation 1; with source 7 both
// can hold) and whether the sheet runs landscape.
struct Sheet {
  uint16_t paper = 0;
  bool f0 = false;
  bool f1 = false;
  bool landscape = false;
  uint32_t model = 0;

  // The position lies on the edge the feed brings first / second.
  bool E1() const { return (f0 && !landscape) || (f1 && landscape); }
  bool E2() const { return (f0 && landscape) || (f1 && !landscape); }
  bool Any() const { return f0 || f1; }
  bool PaperIn(std::initializer_list<uint16_t> papers) const {
    for (uint16_t p : papers) {
      if (p == paper) return true;
    }
    return false;
  }
};

// The position class needs no feed: `with_feed` false leaves F0 and F1
// unset.
Sheet ReadSheet(StgContext* ctx, bool with_feed = true) {
  Sheet s;
  s.paper = DscFinishPaper(ctx);
  if (with_feed) {
    const uint32_t flags = DscGetFeedFlags(ctx, s.paper);
    s.f0 = (flags & 1) != 0;
    s.f1 = (flags & 2) != 0;
  }
  s.landscape = DscIsSheetLandscape(ctx) != 0;
  s.model = DscModelCode(ctx);
  return s;
}

bool On(StgContext* ctx, uint32_t id) { return id != 0 && DscCachedValue(ctx, id) != 0; }

// The stored staple code, compared as a 16-bit value: its column in the
// staple tables, -1 for a code the rules do not know.
int StapleColumn(StgContext* ctx) {
  const auto k = static_cast<uint16_t>(DscCachedValue(ctx, kStgIdTdmStapleType));
  for (size_t i = 0; i < std::size(kDscStapleCodes); ++i) {
    if (kDscStapleCodes[i] == k) return static_cast<int>(i);
  }
  return -1;
}

// The stored punch code; 0 for a code the rules do not know.
uint16_t PunchCode(StgContext* ctx) {
  const uint64_t k = DscCachedValue(ctx, kStgIdTdmPunchType);
  for (uint16_t code : kDscPunchCodes) {
    if (code == k) return code;
  }
  return 0;
}

// --- Staple rules --------------------------------------------------------------

// Papers a family cannot staple at 'D', by model (the paper must not be
// listed).
const uint16_t* PaperRuleD1(uint32_t m) {
  static constexpr uint16_t k144[] = {5, 7, 13, 14, 93, 513, 514, 517, 0};
  static constexpr uint16_t k158[] = {7, 13, 14, 93, 513, 514, 517, 0};
  static constexpr uint16_t k162[] = {13, 512, 0};
  static constexpr uint16_t kOther[] = {13, 5, 0};
  if (m == 144) return k144;
  if (m == 158 || m == 186 || m == 165) return k158;
  return m == 162 ? k162 : kOther;
}
const uint16_t* PaperRuleD2(uint32_t m) {
  static constexpr uint16_t k144[] = {7, 13, 93, 513, 514, 0};
  static constexpr uint16_t kOther[] = {13, 5, 0};
  return m == 144 ? k144 : kOther;
}
const uint16_t* PaperRuleD3(uint32_t m) {
  static constexpr uint16_t k162[] = {7, 14, 513, 514, 0};
  static constexpr uint16_t kOther[] = {13, 5, 0};
  return m == 162 || m == 186 ? k162 : kOther;
}
const uint16_t* PaperRuleD4(uint32_t) {
  static constexpr uint16_t kAll[] = {5, 7, 14, 513, 514, 0};
  return kAll;
}

// One cell of the code x family table.
enum class Staple : uint8_t {
  kNever,
  kE1,
  kE2,
  kAny,
  kD,  // the family's own 'D' rule (StapleD)
  // Family 775: B5 (13) is refused on the orientation-0 half.
  kFirstNot13,   // (F0 and not L and P is not 13) or (F1 and L)
  kSecondNot13,  // (F0 and L and P is not 13) or (F1 and not L)
  kF1OrNot13,    // F1, or P is not 13
};

// Columns: '!', '"', 'A', 'B', 'C', 'D', '1', '2'; rows in family order.
constexpr Staple kStapleTable[][std::size(kDscStapleCodes)] = {
    // 730
    {Staple::kE1, Staple::kE2, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kD, Staple::kAny,
     Staple::kAny},
    // 759
    {Staple::kE1, Staple::kE2, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kNever, Staple::kAny,
     Staple::kAny},
    // 771
    {Staple::kNever, Staple::kNever, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kNever,
     Staple::kAny, Staple::kAny},
    // 775
    {Staple::kFirstNot13, Staple::kSecondNot13, Staple::kFirstNot13, Staple::kSecondNot13,
     Staple::kSecondNot13, Staple::kD, Staple::kF1OrNot13, Staple::kF1OrNot13},
    // 795
    {Staple::kE1, Staple::kE2, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kD, Staple::kAny,
     Staple::kAny},
    // 803
    {Staple::kE1, Staple::kE2, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kD, Staple::kAny,
     Staple::kAny},
    // 811
    {Staple::kE1, Staple::kE2, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kD, Staple::kAny,
     Staple::kAny},
    // 872
    {Staple::kAny, Staple::kAny, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kNever,
     Staple::kNever, Staple::kNever},
    // 876
    {Staple::kNever, Staple::kNever, Staple::kE1, Staple::kE2, Staple::kE2, Staple::kD,
     Staple::kAny, Staple::kAny},
};
static_assert(std::size(kStapleTable) == static_cast<size_t>(Family::k876) + 1);

// The 'D' position: fed with orientation 0, the paper outside the family's
// paper rule; families 795 and 811 need the booklet finisher as well.
bool StapleD(StgContext* ctx, Family f, const Sheet& s) {
  if (!s.f0) return false;
  const auto passes = [&](const uint16_t* excluded) {
    return DscPaperListed(excluded, s.paper) == 0;
  };
  switch (f) {
    case Family::k730:
      return passes(PaperRuleD3(s.model));
    case Family::k775:
      return s.paper != 13;
    case Family::k795:
    case Family::k811:
      return On(ctx, kStgIdOutputOptionTypeFinBF) && passes(PaperRuleD2(s.model));
    case Family::k803:
      return passes(PaperRuleD1(s.model));
    case Family::k876:
      return passes(PaperRuleD4(s.model));
    default:
      return false;
  }
}

int StapleAllowed(StgContext* ctx, Family f) {
  if (!DscFinishFamilyInstalled(ctx, f)) return 0;
  const int column = StapleColumn(ctx);
  if (column < 0) return 0;
  const Sheet s = ReadSheet(ctx);
  if (!DscFinishFamilyListed(ctx, f, s.paper, false) || !s.Any()) return 0;
  bool allowed = false;
  switch (kStapleTable[static_cast<size_t>(f)][column]) {
    case Staple::kNever:
      allowed = false;
      break;
    case Staple::kE1:
      allowed = s.E1();
      break;
    case Staple::kE2:
      allowed = s.E2();
      break;
    case Staple::kAny:
      allowed = s.Any();
      break;
    case Staple::kD:
      allowed = StapleD(ctx, f, s);
      break;
    case Staple::kFirstNot13:
      allowed = (s.f0 && !s.landscape && s.paper != 13) || (s.f1 && s.landscape);
      break;
    case Staple::kSecondNot13:
      allowed = (s.f0 && s.landscape && s.paper != 13) || (s.f1 && !s.landscape);
      break;
    case Staple::kF1OrNot13:
      allowed = s.f1 || s.paper != 13;
      break;
  }
  return allowed ? 1 : 0;
}

// --- Punch rules ---------------------------------------------------------------

// Sets of punch codes as bits over kDscPunchCodes.
constexpr uint16_t kCodes1to3 = 0x007;
constexpr uint16_t kCodes17to19 = 0x038;
constexpr uint16_t kCodes33to35 = 0x1c0;
constexpr uint16_t kCodes49to51 = 0xe00;
constexpr uint16_t kCode66 = 0x1000;
constexpr uint16_t kCodes17And19 = 0x028;
constexpr uint16_t kCodes33And35 = 0x140;

constexpr uint16_t CodeBit(uint16_t code) {
  for (size_t i = 0; i < std::size(kDscPunchCodes); ++i) {
    if (kDscPunchCodes[i] == code) return static_cast<uint16_t>(1u << i);
  }
  return 0;
}
static_assert(CodeBit(1) == 0x001 && CodeBit(17) == 0x008 && CodeBit(33) == 0x040 &&
              CodeBit(49) == 0x200 && CodeBit(66) == kCode66);

// A punch variant: the codes it offers while its option is on. The first
// variant of the family that is on decides.
struct Variant {
  uint32_t option;
  uint16_t codes;
};

constexpr Variant kVariants730[] = {{kStgIdOutputOption2TypeFin1Dom, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN4NA2, kCodes1to3 | kCodes17to19},
                                    {kStgIdOutputOption2TypeFIN4EU, kCodes1to3 | kCodes33to35},
                                    {kStgIdOutputOption2TypeFIN4NE, kCodes49to51}};
constexpr Variant kVariants759[] = {{kStgIdOutputOption2TypeFin50, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN2NA, kCodes1to3 | kCodes17to19},
                                    {kStgIdOutputOption2TypeFIN2EU, kCodes1to3 | kCodes33to35},
                                    {kStgIdOutputOption2TypeFIN2NE, kCodes49to51}};
// The EU option offers only 1-3 here; the family's own option gives 33-35.
constexpr Variant kVariants775[] = {{kStgIdOutputOption2TypeFin1Dom, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN4NA2, kCodes1to3 | kCodes17to19},
                                    {kStgIdOutputOption2TypeFIN4EU, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN4NE, kCodes49to51},
                                    {kStgIdOutputOption2TypeFin2Dom, kCodes33to35}};
// The first variant offers 17-19 on model 144 and 66 on model 165 as well
// (added in VariantCodes).
constexpr Variant kVariants795[] = {{kStgIdOutputOption2TypeFin100, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN3NA, kCodes1to3 | kCodes17to19},
                                    {kStgIdOutputOption2TypeFIN3EU, kCodes1to3 | kCodes33to35},
                                    {kStgIdOutputOption2TypeFIN3NE, kCodes49to51}};
constexpr Variant kVariants803[] = {{kStgIdOutputOption2TypeFinMF, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN1NA, kCodes1to3 | kCodes17to19},
                                    {kStgIdOutputOption2TypeFIN1EU, kCodes1to3 | kCodes33to35},
                                    {kStgIdOutputOption2TypeFIN1NE, kCodes49to51}};
// NA2 and EU4 skip the middle code of their three.
constexpr Variant kVariants876[] = {{kStgIdOutputOption2TypeFin4Dom, kCodes1to3},
                                    {kStgIdOutputOption2TypeFIN4NA2, kCodes1to3 | kCodes17And19},
                                    {kStgIdOutputOption2TypeFIN4EU, kCodes1to3 | kCodes33And35},
                                    {kStgIdOutputOption2TypeFIN4NE, kCodes49to51}};

template <size_t N>
uint16_t FirstOn(StgContext* ctx, const Variant (&variants)[N]) {
  for (const Variant& v : variants) {
    if (On(ctx, v.option)) return v.codes;
  }
  return 0;
}

// The codes the family offers with its options as they are; 0 when none.
uint16_t VariantCodes(StgContext* ctx, Family f, uint32_t model) {
  switch (f) {
    case Family::k730:
      return FirstOn(ctx, kVariants730);
    case Family::k759:
      return FirstOn(ctx, kVariants759);
    case Family::k775:
      return FirstOn(ctx, kVariants775);
    case Family::k795:
      if (On(ctx, kStgIdOutputOption2TypeFin100)) {
        return kCodes1to3 | (model == 144 ? kCodes17to19 : 0) | (model == 165 ? kCode66 : 0);
      }
      return FirstOn(ctx, kVariants795);
    case Family::k803:
      return FirstOn(ctx, kVariants803);
    case Family::k811:
      // The options are chosen by the model: M1 or M3, then M2, then M4.
      if (On(ctx, DscFinishFamily811Option(ctx, 1)) || On(ctx, DscFinishFamily811Option(ctx, 3)))
        return kCodes1to3;
      if (On(ctx, DscFinishFamily811Option(ctx, 2))) return kCodes17to19;
      if (On(ctx, DscFinishFamily811Option(ctx, 4))) return kCodes33to35;
      return 0;
    case Family::k876:
      return FirstOn(ctx, kVariants876);
    default:
      return 0;
  }
}

// The option that keeps the family from punching; 0 for family 811, which
// has none.
uint32_t NoPunchOption(Family f) {
  switch (f) {
    case Family::k730:
    case Family::k775:
    case Family::k876:
      return kStgIdOutputOption2TypeFIN4NoPunch;
    case Family::k759:
      return kStgIdOutputOption2TypeFIN2NoPunch;
    case Family::k795:
      return kStgIdOutputOption2TypeFIN3NoPunch;
    case Family::k803:
      return kStgIdOutputOption2TypeFIN1NoPunch;
    default:
      return 0;
  }
}

// The family's exceptions to the punch table: X guards the orientation-1
// half of the 17-19 and 33-35 rows, Y the orientation-0 half; `half0` the
// orientation-0 half of the 49-51 rows.
struct PunchGuards {
  bool x = true;
  bool y = true;
  bool half0 = true;
};

// Statement (6), and A5 (11), are too small for the orientation-1 half of
// the wider punch sets: on model 144 Statement (and B5 where `b5`), on
// model 165 (and 162 where `with_162`) A5 and Statement.
bool TooSmallForOtherHalf(const Sheet& s, bool b5, bool with_162) {
  if (s.model == 144) return s.paper == 6 || (b5 && s.paper == 13);
  if (s.model == 165 || (with_162 && s.model == 162)) return s.paper == 11 || s.paper == 6;
  return false;
}

// 730: with NA2 or EU4 on, model 144 cannot punch Statement on the
// orientation-1 half.
PunchGuards Guards730(StgContext* ctx, const Sheet& s) {
  const bool option =
      On(ctx, kStgIdOutputOption2TypeFIN4NA2) || On(ctx, kStgIdOutputOption2TypeFIN4EU);
  return {.x = !(option && s.model == 144 && s.paper == 6)};
}

// 803: with NA1 or EU1 on, Statement on model 144 and A5 or Statement on
// model 165 fail on the orientation-1 half.
PunchGuards Guards803(StgContext* ctx, const Sheet& s) {
  const bool option =
      On(ctx, kStgIdOutputOption2TypeFIN1NA) || On(ctx, kStgIdOutputOption2TypeFIN1EU);
  if (s.model != 144 && s.model != 165) return {};
  return {.x = !(option && TooSmallForOtherHalf(s, false, false))};
}

// 811: 17-19 with M2, 33-35 with M4 on: the small papers fail on the
// orientation-1 half (B5 too on model 144 for 33-35; model 162 as 165 for
// the second-edge codes); on model 144 the 33-35 orientation-0 half needs
// M4 on and a paper other than B4.
PunchGuards Guards811(StgContext* ctx, const Sheet& s, uint16_t code) {
  const bool second_edge = code == 18 || code == 19 || code == 34 || code == 35;
  PunchGuards g;
  if (code >= 17 && code <= 19) {
    g.x =
        !(On(ctx, DscFinishFamily811Option(ctx, 2)) && TooSmallForOtherHalf(s, false, second_edge));
  } else if (code >= 33 && code <= 35) {
    const bool m4 = On(ctx, DscFinishFamily811Option(ctx, 4));
    g.x = !(m4 && TooSmallForOtherHalf(s, true, second_edge));
    g.y = s.model != 144 || (m4 && s.paper != 12);
  }
  return g;
}

// 795: as 811 with NA3 (17-19) and EU3 (33-35), without the model-162
// case; and with NE3 on, model 144 cannot punch Statement on the
// orientation-0 half of 49-51.
PunchGuards Guards795(StgContext* ctx, const Sheet& s, uint16_t code) {
  PunchGuards g;
  if (code >= 17 && code <= 19) {
    g.x = !(On(ctx, kStgIdOutputOption2TypeFIN3NA) && TooSmallForOtherHalf(s, false, false));
  } else if (code >= 33 && code <= 35) {
    const bool eu3 = On(ctx, kStgIdOutputOption2TypeFIN3EU);
    g.x = !(eu3 && TooSmallForOtherHalf(s, true, false));
    g.y = s.model != 144 || (eu3 && s.paper != 12);
  } else if (code >= 49 && code <= 51) {
    g.half0 = !(On(ctx, kStgIdOutputOption2TypeFIN3NE) && s.model == 144 && s.paper == 6);
  }
  return g;
}

// The punch table with the family's guards; OK is the family's punch-paper
// test.
bool PunchTable(const Sheet& s, uint16_t code, bool ok, const PunchGuards& g) {
  const bool l = s.landscape;
  switch (code) {
    case 1:
    case 49:
      return (s.f0 && !l && g.half0) || (s.f1 && l);
    case 2:
    case 3:
    case 50:
    case 51:
      return (s.f0 && l && g.half0) || (s.f1 && !l);
    case 17:
    case 33:
      return (s.f1 && l && g.x) || (s.f0 && !l && ok && g.y);
    case 18:
    case 19:
    case 34:
    case 35:
      return (s.f1 && !l && g.x) || (s.f0 && l && ok && g.y);
    default:
      return false;
  }
}

// 775 replaces the table: its orientation-1 half takes only A4 and Letter
// for 17-19 (A4 for 33-35, whose orientation-0 half takes only A3), and
// with NA2 on the three-hole codes refuse B4 fed with orientation 0 and
// take only A4 and Letter fed with orientation 1.
bool Punch775(StgContext* ctx, const Sheet& s, uint16_t code, bool ok) {
  const bool l = s.landscape;
  const bool na2 = On(ctx, kStgIdOutputOption2TypeFIN4NA2);
  const bool a4_letter = s.PaperIn({9, 1});
  switch (code) {
    case 1:
      return (s.f1 && l && (!na2 || a4_letter)) || (s.f0 && !l && !(na2 && s.paper == 12));
    case 2:
    case 3:
      return (s.f1 && !l && (!na2 || a4_letter)) || (s.f0 && l && !(na2 && s.paper == 12));
    case 17:
      return (s.f1 && l && a4_letter) || (s.f0 && !l && ok);
    case 18:
    case 19:
      return (s.f1 && !l && a4_letter) || (s.f0 && l && ok);
    case 33:
      return (s.f1 && l && s.paper == 9) || (s.f0 && !l && s.paper == 8 && ok);
    case 34:
    case 35:
      return (s.f1 && !l && s.paper == 9) || (s.f0 && l && s.paper == 8 && ok);
    case 49:
      return s.E1();
    case 50:
    case 51:
      return s.E2();
    default:
      return false;
  }
}

// 876 replaces the table: 17 and 33 as the table with OK on the
// orientation-0 half; every other code but 1 and 49 lies on the second
// edge.
bool Punch876(const Sheet& s, uint16_t code, bool ok) {
  if (code == 1 || code == 49) return s.E1();
  if (code == 17 || code == 33) return (s.f1 && s.landscape) || (s.f0 && !s.landscape && ok);
  return s.E2();
}

// Code 66 (family 795 on model 165): A4 or a custom size, fed with
// orientation 0 on a portrait sheet.
bool Punch66(StgContext* ctx, const Sheet& s) {
  const bool paper = s.paper == 9 || DscIsCustomPaperCode(ctx, s.paper) != 0;
  return paper && s.f0 && !s.landscape;
}

int PunchAllowed(StgContext* ctx, Family f) {
  if (On(ctx, NoPunchOption(f))) return 0;
  if (!DscFinishFamilyInstalled(ctx, f)) return 0;
  const Sheet s = ReadSheet(ctx);
  if (!DscFinishFamilyListed(ctx, f, s.paper, true)) return 0;
  if ((f == Family::k730 || f == Family::k759) && s.paper == 512 && s.model == 162) return 0;
  if (!s.Any()) return 0;
  const uint16_t code = PunchCode(ctx);
  if ((VariantCodes(ctx, f, s.model) & CodeBit(code)) == 0) return 0;
  if ((f == Family::k759 || f == Family::k795 || f == Family::k803) &&
      (s.paper == 517 || s.paper == 93) && (s.model == 158 || s.model == 186 || s.model == 165))
    return 0;
  const bool ok = DscFinishPunchPaperOk(ctx, f);
  bool allowed = false;
  switch (f) {
    case Family::k775:
      allowed = Punch775(ctx, s, code, ok);
      break;
    case Family::k876:
      allowed = Punch876(s, code, ok);
      break;
    case Family::k795:
      allowed = code == 66 ? Punch66(ctx, s) : PunchTable(s, code, ok, Guards795(ctx, s, code));
      break;
    case Family::k730:
      allowed = PunchTable(s, code, ok, Guards730(ctx, s));
      break;
    case Family::k803:
      allowed = PunchTable(s, code, ok, Guards803(ctx, s));
      break;
    case Family::k811:
      allowed = PunchTable(s, code, ok, Guards811(ctx, s, code));
      break;
    default:
      allowed = PunchTable(s, code, ok, {});
      break;
  }
  return allowed ? 1 : 0;
}

// --- Position class --------------------------------------------------------------

enum class Edge : uint8_t { kNone, kFirst, kSecond, kNoEdge, kClass1 };

// The staple-class table: columns '!', '"', 'A', 'B', 'C', 'D', '1', '2';
// rows the eleven finishers in priority order.
constexpr Edge kF = Edge::kFirst, kS = Edge::kSecond, kT = Edge::kNoEdge, kO = Edge::kClass1,
               kN = Edge::kNone;
constexpr Edge kStapleClass[][std::size(kDscStapleCodes)] = {
    {kF, kS, kF, kS, kS, kN, kT, kT},  // 1 the Fin2000/Fin3000 group
    {kF, kS, kN, kN, kN, kN, kN, kN},  // 2 Fin1000
    {kT, kT, kF, kS, kS, kO, kN, kN},  // 3 booklet finisher
    {kN, kN, kN, kN, kN, kN, kF, kS},  // 4 type 14
    {kN, kN, kF, kS, kS, kN, kT, kT},  // 5 type 15
    {kF, kS, kF, kS, kS, kO, kT, kT},  // 6 family 803
    {kF, kS, kF, kS, kS, kO, kT, kT},  // 7 family 811
    {kF, kS, kF, kS, kS, kN, kT, kT},  // 8 family 759
    {kF, kS, kF, kS, kS, kO, kT, kT},  // 9 family 795
    {kF, kS, kF, kS, kS, kO, kT, kT},  // 10 family 775
    {kF, kS, kF, kS, kS, kO, kT, kT},  // 11 family 730
};
constexpr int kFinisherCount = static_cast<int>(std::size(kStapleClass));

constexpr uint32_t kFin2000Options[] = {
    kStgIdOutputOptionTypeFin2000, kStgIdOutputOptionTypeFin2000NA, kStgIdOutputOptionTypeFin2000EU,
    kStgIdOutputOptionTypeFin2000NE, kStgIdOutputOptionTypeFin2000NoPunch};
constexpr uint32_t kGroupOptions[] = {
    kStgIdOutputOptionTypeFin2000,        kStgIdOutputOptionTypeFin2000NA,
    kStgIdOutputOptionTypeFin2000EU,      kStgIdOutputOptionTypeFin2000NE,
    kStgIdOutputOptionTypeFin2000NoPunch, kStgIdOutputOptionTypeFin3000,
    kStgIdOutputOption2TypeFin3000NA2,    kStgIdOutputOption2TypeFin3000EU2,
    kStgIdOutputOption2TypeFin3000NA3,    kStgIdOutputOption2TypeFin3000NoPunch};

template <size_t N>
bool AnyOn(StgContext* ctx, const uint32_t (&ids)[N]) {
  for (uint32_t id : ids) {
    if (On(ctx, id)) return true;
  }
  return false;
}

// Finishers 6-11 are the families.
constexpr Family kFamilyOfFinisher[] = {Family::k803, Family::k811, Family::k759,
                                        Family::k795, Family::k775, Family::k730};

// The first installed finisher, 1-11; 0 when none is.
int FirstInstalledFinisher(StgContext* ctx) {
  if (AnyOn(ctx, kGroupOptions)) return 1;
  if (On(ctx, kStgIdOutputOptionTypeFin1000)) return 2;
  if (On(ctx, kStgIdOutputOptionTypeFinBF)) return 3;
  if (On(ctx, kStgIdOutputOptionType14)) return 4;
  if (On(ctx, kStgIdOutputOptionType15)) return 5;
  for (int n = 6; n <= kFinisherCount; ++n) {
    if (DscFinishFamilyInstalled(ctx, kFamilyOfFinisher[n - 6])) return n;
  }
  return 0;
}

bool FinisherTakesPaper(StgContext* ctx, int finisher, const Sheet& s) {
  const DscFinishPaperLists& lists = DscGetFinishPaperLists();
  const uint16_t p = s.paper;
  switch (finisher) {
    case 1:
      return DscPaperListed(lists.group, p) || p == 11 || (p == 6 && AnyOn(ctx, kFin2000Options));
    case 2:
      return DscPaperListed(lists.group, p) != 0;
    case 3:
      return DscPaperListed(lists.booklet, p) != 0;
    case 4:
      if (s.model == 146 && (p == 517 || p == 93)) return false;
      return DscPaperListed(lists.type14, p) != 0;
    case 5:
      return DscFinishFamilyListed(ctx, Family::k771, p, false);
    default:
      return DscFinishFamilyListed(ctx, kFamilyOfFinisher[finisher - 6], p, true);
  }
}

// The option that keeps the finisher from punching (finisher 1 has two);
// finishers 2-5 do not punch.
bool NoPunchOn(StgContext* ctx, int finisher) {
  switch (finisher) {
    case 1:
      return On(ctx, kStgIdOutputOptionTypeFin2000NoPunch) ||
             On(ctx, kStgIdOutputOption2TypeFin3000NoPunch);
    case 6:
      return On(ctx, kStgIdOutputOption2TypeFIN1NoPunch);
    case 7:
    case 9:
      return On(ctx, kStgIdOutputOption2TypeFIN3NoPunch);
    case 8:
      return On(ctx, kStgIdOutputOption2TypeFIN2NoPunch);
    case 10:
    case 11:
      return On(ctx, kStgIdOutputOption2TypeFIN4NoPunch);
    default:
      return true;
  }
}

// The edge of the punch code; kNone lets the staple part decide.
Edge PunchEdge(int finisher, uint16_t code) {
  if (finisher == 7 && code >= 49) return Edge::kNone;  // knows 1-3, 17-19, 33-35
  switch (code) {
    case 1:
    case 17:
    case 33:
    case 49:
      return Edge::kFirst;
    case 2:
    case 3:
    case 18:
    case 19:
    case 34:
    case 35:
    case 50:
    case 51:
      return Edge::kSecond;
    case 66:
      return finisher == 9 ? Edge::kClass1 : Edge::kNone;
    default:
      return Edge::kNone;
  }
}

int ClassOf(Edge e, bool landscape) {
  switch (e) {
    case Edge::kFirst:
      return landscape ? 2 : 1;
    case Edge::kSecond:
      return landscape ? 1 : 2;
    case Edge::kNoEdge:
      return 3;
    case Edge::kClass1:
      return 1;
    case Edge::kNone:
      return 0;
  }
  return 0;
}

}  // namespace

#define STAPLE_ALLOWED(id, fam) \
  int DscFinCond##id##StapleAllowed(StgContext* ctx) { return StapleAllowed(ctx, Family::fam); }
STAPLE_ALLOWED(734, k730)
STAPLE_ALLOWED(763, k759)
STAPLE_ALLOWED(774, k771)
STAPLE_ALLOWED(779, k775)
STAPLE_ALLOWED(799, k795)
STAPLE_ALLOWED(807, k803)
STAPLE_ALLOWED(815, k811)
STAPLE_ALLOWED(875, k872)
STAPLE_ALLOWED(880, k876)
#undef STAPLE_ALLOWED

#define PUNCH_ALLOWED(id, fam) \
  int DscFinCond##id##PunchAllowed(StgContext* ctx) { return PunchAllowed(ctx, Family::fam); }
PUNCH_ALLOWED(733, k730)
PUNCH_ALLOWED(762, k759)
PUNCH_ALLOWED(778, k775)
PUNCH_ALLOWED(798, k795)
PUNCH_ALLOWED(806, k803)
PUNCH_ALLOWED(814, k811)
PUNCH_ALLOWED(879, k876)
#undef PUNCH_ALLOWED

int DscFinCond792StapleAllowed(StgContext* ctx) {
  if (!On(ctx, kStgIdOutputOptionTypeFinBF)) return 0;
  const int column = StapleColumn(ctx);
  if (column < 0) return 0;
  const uint16_t k = kDscStapleCodes[column];
  const bool l = DscIsSheetLandscape(ctx) != 0;
  const auto v = [&](int (*predicate)(StgContext*)) { return predicate(ctx) != 0; };
  // Model 174 staples '1' and '2' by the sheet's direction.
  if (DscModelCode(ctx) == 174 && (k == '1' || k == '2')) {
    const bool fits = v(DscFinCond787LargeFeed0) || v(DscFinCond789A4LetterFeed0);
    return fits && (k == '1' ? !l : l) ? 1 : 0;
  }
  bool allowed = false;
  switch (k) {
    case '!':
    case '"':
      allowed =
          v(DscFinCond787LargeFeed0) || v(DscFinCond788SmallFeed1) || v(DscFinCond789A4LetterFeed0);
      break;
    case 'A':
      allowed = (v(DscFinCond787LargeFeed0) && !l) || (v(DscFinCond788SmallFeed1) && l);
      break;
    case 'B':
    case 'C':
      allowed = (v(DscFinCond787LargeFeed0) && l) || (v(DscFinCond788SmallFeed1) && !l);
      break;
    case 'D':
      allowed = v(DscFinCond790FitsFeed0);
      break;
    default:
      break;
  }
  return allowed ? 1 : 0;
}

int DscFinishPositionClass(StgContext* ctx) {
  const int finisher = FirstInstalledFinisher(ctx);
  if (finisher == 0) return 0;
  const Sheet s = ReadSheet(ctx, false);
  if (!FinisherTakesPaper(ctx, finisher, s)) return 0;
  const bool punches = finisher == 1 || finisher >= 6;
  if (punches && !NoPunchOn(ctx, finisher) && DscCachedValue(ctx, kStgIdFuncSelectPunch) != 0) {
    const Edge edge = PunchEdge(finisher, PunchCode(ctx));
    if (edge != Edge::kNone) return ClassOf(edge, s.landscape);
  }
  if (DscCachedValue(ctx, kStgIdFuncSelectStaple) == 0) return 3;
  const int column = StapleColumn(ctx);
  if (column < 0) return 0;
  return ClassOf(kStapleClass[finisher - 1][column], s.landscape);
}

int DscFinCond827PositionIs1(StgContext* ctx) { return DscFinishPositionClass(ctx) == 1 ? 1 : 0; }
int DscFinCond828PositionIs2(StgContext* ctx) { return DscFinishPositionClass(ctx) == 2 ? 1 : 0; }
