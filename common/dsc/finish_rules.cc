/*
 * Turns the finishing virtual setting IDs into answers worked out from the context at each read.
 * DscEvalVirtualSetting checks the ID range, finds the row by binary search in a constant table
 * sorted by ID, and calls that row's predicate. The predicates combine the effective paper, the
 * model code, the installed finisher and the trays behind the paper sources; a few helpers hold
 * the logic, and thin named functions bind a family, source or tray setting to them. Nothing is
 * stored here between reads, so results follow the context's present settings.
 */
#include "common/dsc/finish_rules.h"

#include <algorithm>
#include <iterator>

#include "common/dsc/evaluator.h"
#include "common/dsc/finish_families.h"
#include "common/dsc/finish_positions.h"
#include "common/dsc/finish_tables.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/context.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

// The same range is declared under two pairs of names; if one pair moves alone, the build stops
// here.
static_assert(kDscFirstFinishId == kDscFirstVirtualId && kDscLastFinishId == kDscLastVirtualId);

namespace {

using Family = DscFinishFamily;

uint16_t Paper(StgContext* ctx) { return DscFinishPaper(ctx); }

bool IsLarge(uint16_t p) { return DscPaperListed(DscGetFinishPaperLists().large, p) != 0; }
bool FeedOk(StgContext* ctx, uint16_t p, int o) {
  return DscMainSourceHoldsPaperInFeed(ctx, p, o) != 0;
}

// Families that refuse A5 on model 138 and 517/93 on models 158, 186, 165.
bool HasModel138Exception(Family f) {
  return f == Family::k759 || f == Family::k795 || f == Family::k803 || f == Family::k811;
}

// All conditions must hold: option installed, paper listed, no exception, and the main source
// holding the paper at orientation o. With a single-tray main source holding paper 9 at
// orientation 0, a family that lists 9 gets 1 for o = 0 and 0 for o = 1.
int FitsFeed(StgContext* ctx, Family f, int o) {
  const uint16_t p = Paper(ctx);
  const uint32_t m = DscModelCode(ctx);
  if (!DscFinishFamilyInstalled(ctx, f) || !DscFinishFamilyListed(ctx, f, p, true)) return 0;
  if (HasModel138Exception(f) && p == 11 && m == 138) return 0;
  // Only feed 0 needs this test: 512 is also on the large list, so the next test refuses it in
  // feed 1 on every model.
  if (o == 0 && f == Family::k771 && p == 512 && m == 142) return 0;
  // Large paper is refused in feed 1 even when a tray holds it that way; paper 8 with o = 1 ends
  // here.
  if (o == 1 && IsLarge(p)) return 0;
  return FeedOk(ctx, p, o) ? 1 : 0;
}

int PaperListed(StgContext* ctx, Family f) {
  return DscFinishFamilyListed(ctx, f, Paper(ctx), false) ? 1 : 0;
}

// Differs from PaperListed in two ways: it passes true as the last argument of the list test, as
// FitsFeed does, and it applies model exceptions first.
int PaperListedModel(StgContext* ctx, Family f) {
  const uint16_t p = Paper(ctx);
  const uint32_t m = DscModelCode(ctx);
  // The exception overrides the list: for family 759, paper 93 is refused on model 186, while on
  // model 144 the list decides.
  if (HasModel138Exception(f) && (p == 517 || p == 93) && (m == 158 || m == 186 || m == 165))
    return 0;
  return DscFinishFamilyListed(ctx, f, p, true) ? 1 : 0;
}

int PunchPaperOk(StgContext* ctx, Family f) { return DscFinishPunchPaperOk(ctx, f) ? 1 : 0; }

bool FinBf(StgContext* ctx) { return DscCachedValue(ctx, kStgIdOutputOptionTypeFinBF) != 0; }

int SourceHas(StgContext* ctx, uint16_t source) {
  return DscSourceHoldsPaper(ctx, source, Paper(ctx));
}

// The main source holds what the function's tray holds, in the same feed.
int MainHoldsTrayPaper(StgContext* ctx, uint32_t tray_setting) {
  const uint64_t tray = StgGetValue(ctx, tray_setting);
  // The limit guards the cast below: without it a value of 0x10001 would be taken for source 1.
  if (tray > 0xffff) return 0;
  // A source without a tray leaves both outputs untouched and returns 0, which is also a valid
  // orientation, so the preset -1 is what reveals the failure.
  int32_t paper = -1;
  int32_t orientation = -1;
  DscGetSourcePaperAndFeed(ctx, static_cast<uint16_t>(tray), &paper, &orientation);
  if (paper < 0 || paper > 0xffff || orientation < 0) return 0;
  // An empty tray gives paper 0, which passes the test above and is refused inside this call.
  return DscMainSourceHoldsTrayPaper(ctx, static_cast<uint16_t>(paper), orientation);
}

int ResolutionLimit(StgContext* ctx) {
  // The check brings resolution and paper settings up to date; a constraint
  // evaluation must leave no change marks behind.
  StgNoTrace scope(ctx);
  return DscGetUpperFloor().check_resolution_limit(ctx, 1) == 0 ? 1 : 0;
}

// The stored default counts only while defaults are locked; unlocked, the answer is 0 whatever the
// default says. DefaultTonerSave follows the same rule.
int DefaultCopyProtect(StgContext* ctx) {
  return StgIsDefaultLocked(ctx) && StgGetDefaultsValue(ctx, kStgIdFuncSelectCopyProtect) != 0;
}
int DefaultTonerSave(StgContext* ctx) {
  return StgIsDefaultLocked(ctx) && StgGetDefaultsValue(ctx, kStgIdFuncSelectTonerSave) != 0;
}
int Landscape(StgContext* ctx) { return DscIsSheetLandscape(ctx); }
// Table rows hold functions that take the context alone, so this wrapper and those below it fix
// the second argument.
int SizeClass1(StgContext* ctx) { return DscIsPaperSizeClass(ctx, 1); }
int SizeClass2(StgContext* ctx) { return DscIsPaperSizeClass(ctx, 2); }
int SizeClass3(StgContext* ctx) { return DscIsPaperSizeClass(ctx, 3); }
int ModelPositionEntry1(StgContext* ctx) { return DscHasModelPositionEntry(ctx, 1); }
int ModelPositionEntry0(StgContext* ctx) { return DscHasModelPositionEntry(ctx, 0); }

}  // namespace

// --- Named predicates ---------------------------------------------------------

#define FAMILY_PREDICATES(fam, ff0, ff1, listed, listed_model, punch_ok)                         \
  int DscFinCond##ff0##FitsFeed0(StgContext* ctx) { return FitsFeed(ctx, Family::fam, 0); }      \
  int DscFinCond##ff1##FitsFeed1(StgContext* ctx) { return FitsFeed(ctx, Family::fam, 1); }      \
  int DscFinCond##listed##PaperListed(StgContext* ctx) { return PaperListed(ctx, Family::fam); } \
  int DscFinCond##listed_model##PaperListedModel(StgContext* ctx) {                              \
    return PaperListedModel(ctx, Family::fam);                                                   \
  }                                                                                              \
  int DscFinCond##punch_ok##PunchPaperOk(StgContext* ctx) { return PunchPaperOk(ctx, Family::fam); }
// Each line makes five functions by pasting its numbers into their names, here
// DscFinCond730FitsFeed0 through DscFinCond736PunchPaperOk. The numbers must match the header's
// list and kRules; the skipped pair, such as 733 and 734, belongs to the punch and staple rules.
FAMILY_PREDICATES(k730, 730, 731, 732, 735, 736)
FAMILY_PREDICATES(k759, 759, 760, 761, 764, 765)
FAMILY_PREDICATES(k775, 775, 776, 777, 780, 781)
FAMILY_PREDICATES(k795, 795, 796, 797, 800, 801)
FAMILY_PREDICATES(k803, 803, 804, 805, 808, 809)
FAMILY_PREDICATES(k811, 811, 812, 813, 816, 817)
FAMILY_PREDICATES(k876, 876, 877, 878, 881, 882)
#undef FAMILY_PREDICATES

int DscFinCond771FitsFeed0(StgContext* ctx) { return FitsFeed(ctx, Family::k771, 0); }
int DscFinCond772FitsFeed1(StgContext* ctx) { return FitsFeed(ctx, Family::k771, 1); }
int DscFinCond773PaperListed(StgContext* ctx) { return PaperListed(ctx, Family::k771); }
int DscFinCond872FitsFeed0(StgContext* ctx) { return FitsFeed(ctx, Family::k872, 0); }
int DscFinCond873FitsFeed1(StgContext* ctx) { return FitsFeed(ctx, Family::k872, 1); }
int DscFinCond874PaperListed(StgContext* ctx) { return PaperListed(ctx, Family::k872); }

int DscFinCond787LargeFeed0(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  return FinBf(ctx) && IsLarge(p) && FeedOk(ctx, p, 0) ? 1 : 0;
}

int DscFinCond788SmallFeed1(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  return FinBf(ctx) && (p == 1 || p == 9 || p == 13) && FeedOk(ctx, p, 1) ? 1 : 0;
}

// Covers in feed 0 two of the papers rule 788 takes in feed 1; with source 7 both rules can be 1
// at once, when different trays hold the paper in different orientations.
int DscFinCond789A4LetterFeed0(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  return FinBf(ctx) && (p == 9 || p == 1) && FeedOk(ctx, p, 0) ? 1 : 0;
}

int DscFinCond790FitsFeed0(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  const uint32_t m = DscModelCode(ctx);
  if (!FinBf(ctx)) return 0;
  // Paper 5 is on the large list and would pass the next test, so it is stopped here unless the
  // model is 151 or 174; rule 787 has no such limit.
  if (p == 5 && m != 151 && m != 174) return 0;
  if (p != 9 && p != 1 && !IsLarge(p)) return 0;
  return FeedOk(ctx, p, 0) ? 1 : 0;
}

// Reads no finisher option. Papers on the booklet list pass whatever the trays hold; 13 is not on
// it and passes only if the main source holds it in feed 1.
int DscFinCond791PaperListed(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  if (DscPaperListed(DscGetFinishPaperLists().booklet, p)) return 1;
  return p == 13 && FeedOk(ctx, 13, 1) ? 1 : 0;
}

// Source 7 searches several trays and passes over locked ones; the single-source rules below look
// at their own tray and ignore its lock.
int DscFinCond820Source7HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceAuto); }
int DscFinCond821Source1HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceUpper); }
int DscFinCond822Source3HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceMiddle); }
int DscFinCond823Source2HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceLower); }
int DscFinCond824Source256HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceUser); }
int DscFinCond825Source11HasPaper(StgContext* ctx) {
  return SourceHas(ctx, kDscSourceLargeCapacity);
}
int DscFinCond826Source4HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceManual); }
int DscFinCond830Source261HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceTray5); }
int DscFinCond832Source262HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceTray6); }
int DscFinCond833Source263HasPaper(StgContext* ctx) { return SourceHas(ctx, kDscSourceTray7); }

// Only the tray setting is read, not whether the cover function is switched on; the four rules
// below work the same way.
int DscFinCond836MainSourceHoldsCoverPaper(StgContext* ctx) {
  return MainHoldsTrayPaper(ctx, kStgIdCoverInputTray);
}
int DscFinCond837MainSourceHoldsSlipPaper(StgContext* ctx) {
  return MainHoldsTrayPaper(ctx, kStgIdMPInputTray);
}
int DscFinCond838MainSourceHoldsBackCoverPaper(StgContext* ctx) {
  return MainHoldsTrayPaper(ctx, kStgIdBackCoverInputTray);
}
int DscFinCond839MainSourceHoldsChapterPaper(StgContext* ctx) {
  return MainHoldsTrayPaper(ctx, kStgIdChapterTray);
}
int DscFinCond840MainSourceHoldsReverseCoverPaper(StgContext* ctx) {
  return MainHoldsTrayPaper(ctx, kStgIdReverseCoverInputTray);
}
int DscFinCond841FitPaperDiffers(StgContext* ctx) { return StgIsA4FitOutputNeeded(ctx); }

// Searches the trays on the model's source list, always for orientation 0; a is compared with the
// sheet direction, not with a tray. Models without a size class table get 0, since the class is
// then 0.
int DscHasModelPositionEntry(StgContext* ctx, int a) {
  if (!DscNoManualSourceInUse(ctx)) return 0;
  const uint16_t p = Paper(ctx);
  const int size_class = DscGetPaperSizeClass(ctx, p);
  const int landscape = DscIsSheetLandscape(ctx);
  switch (size_class) {
    case 1:
      return landscape == a ? DscModelSourceHoldsPaper(ctx, p, 0) : 0;
    case 2:
      // Paper 9 is class 2: on a landscape sheet, a = 1 needs a tray holding 9 itself, while a = 0
      // is met by a tray holding any class 1 paper, such as 8.
      return landscape == a ? DscModelSourceHoldsPaper(ctx, p, 0)
                            : DscModelSourceHoldsSizeClass(ctx, 1, 0);
    case 3:
      // Class 3 does not look at a, so rules 845 and 846 agree; the paper itself is not searched
      // for, only some class 1 or class 2 paper.
      return DscModelSourceHoldsSizeClass(ctx, 1, 0) || DscModelSourceHoldsSizeClass(ctx, 2, 0) ? 1
                                                                                                : 0;
    default:
      return 0;
  }
}

// --- Dispatcher -------------------------------------------------------------

namespace {

// The ID is the key, as role texts repeat from family to family. IDs in the range without a row,
// such as 831 and 834, evaluate to 0.
constexpr DscFinishRule kRules[] = {
    {730, "FitsFeed0", DscFinCond730FitsFeed0},
    {731, "FitsFeed1", DscFinCond731FitsFeed1},
    {732, "PaperListed", DscFinCond732PaperListed},
    {733, "PunchAllowed", DscFinCond733PunchAllowed},
    {734, "StapleAllowed", DscFinCond734StapleAllowed},
    {735, "PaperListedModel", DscFinCond735PaperListedModel},
    {736, "PunchPaperOk", DscFinCond736PunchPaperOk},
    {759, "FitsFeed0", DscFinCond759FitsFeed0},
    {760, "FitsFeed1", DscFinCond760FitsFeed1},
    {761, "PaperListed", DscFinCond761PaperListed},
    {762, "PunchAllowed", DscFinCond762PunchAllowed},
    {763, "StapleAllowed", DscFinCond763StapleAllowed},
    {764, "PaperListedModel", DscFinCond764PaperListedModel},
    {765, "PunchPaperOk", DscFinCond765PunchPaperOk},
    {771, "FitsFeed0", DscFinCond771FitsFeed0},
    {772, "FitsFeed1", DscFinCond772FitsFeed1},
    {773, "PaperListed", DscFinCond773PaperListed},
    {774, "StapleAllowed", DscFinCond774StapleAllowed},
    {775, "FitsFeed0", DscFinCond775FitsFeed0},
    {776, "FitsFeed1", DscFinCond776FitsFeed1},
    {777, "PaperListed", DscFinCond777PaperListed},
    {778, "PunchAllowed", DscFinCond778PunchAllowed},
    {779, "StapleAllowed", DscFinCond779StapleAllowed},
    {780, "PaperListedModel", DscFinCond780PaperListedModel},
    {781, "PunchPaperOk", DscFinCond781PunchPaperOk},
    {787, "LargeFeed0", DscFinCond787LargeFeed0},
    {788, "SmallFeed1", DscFinCond788SmallFeed1},
    {789, "A4LetterFeed0", DscFinCond789A4LetterFeed0},
    {790, "FitsFeed0", DscFinCond790FitsFeed0},
    {791, "PaperListed", DscFinCond791PaperListed},
    {792, "StapleAllowed", DscFinCond792StapleAllowed},
    {795, "FitsFeed0", DscFinCond795FitsFeed0},
    {796, "FitsFeed1", DscFinCond796FitsFeed1},
    {797, "PaperListed", DscFinCond797PaperListed},
    {798, "PunchAllowed", DscFinCond798PunchAllowed},
    {799, "StapleAllowed", DscFinCond799StapleAllowed},
    {800, "PaperListedModel", DscFinCond800PaperListedModel},
    {801, "PunchPaperOk", DscFinCond801PunchPaperOk},
    {803, "FitsFeed0", DscFinCond803FitsFeed0},
    {804, "FitsFeed1", DscFinCond804FitsFeed1},
    {805, "PaperListed", DscFinCond805PaperListed},
    {806, "PunchAllowed", DscFinCond806PunchAllowed},
    {807, "StapleAllowed", DscFinCond807StapleAllowed},
    {808, "PaperListedModel", DscFinCond808PaperListedModel},
    {809, "PunchPaperOk", DscFinCond809PunchPaperOk},
    {811, "FitsFeed0", DscFinCond811FitsFeed0},
    {812, "FitsFeed1", DscFinCond812FitsFeed1},
    {813, "PaperListed", DscFinCond813PaperListed},
    {814, "PunchAllowed", DscFinCond814PunchAllowed},
    {815, "StapleAllowed", DscFinCond815StapleAllowed},
    {816, "PaperListedModel", DscFinCond816PaperListedModel},
    {817, "PunchPaperOk", DscFinCond817PunchPaperOk},
    {819, "Landscape", Landscape},
    {820, "Source7HasPaper", DscFinCond820Source7HasPaper},
    {821, "Source1HasPaper", DscFinCond821Source1HasPaper},
    {822, "Source3HasPaper", DscFinCond822Source3HasPaper},
    {823, "Source2HasPaper", DscFinCond823Source2HasPaper},
    {824, "Source256HasPaper", DscFinCond824Source256HasPaper},
    {825, "Source11HasPaper", DscFinCond825Source11HasPaper},
    {826, "Source4HasPaper", DscFinCond826Source4HasPaper},
    {827, "PositionIs1", DscFinCond827PositionIs1},
    {828, "PositionIs2", DscFinCond828PositionIs2},
    {829, "Source256HasPaper", DscFinCond824Source256HasPaper},
    {830, "Source261HasPaper", DscFinCond830Source261HasPaper},
    {832, "Source262HasPaper", DscFinCond832Source262HasPaper},
    {833, "Source263HasPaper", DscFinCond833Source263HasPaper},
    {835, "ResolutionLimit", ResolutionLimit},
    {836, "MainSourceHoldsCoverPaper", DscFinCond836MainSourceHoldsCoverPaper},
    {837, "MainSourceHoldsSlipPaper", DscFinCond837MainSourceHoldsSlipPaper},
    {838, "MainSourceHoldsBackCoverPaper", DscFinCond838MainSourceHoldsBackCoverPaper},
    {839, "MainSourceHoldsChapterPaper", DscFinCond839MainSourceHoldsChapterPaper},
    {840, "MainSourceHoldsReverseCoverPaper", DscFinCond840MainSourceHoldsReverseCoverPaper},
    {841, "FitPaperDiffers", DscFinCond841FitPaperDiffers},
    {842, "SizeClass1", SizeClass1},
    {843, "SizeClass2", SizeClass2},
    {844, "SizeClass3", SizeClass3},
    {845, "ModelPositionEntry1", ModelPositionEntry1},
    {846, "ModelPositionEntry0", ModelPositionEntry0},
    {870, "DefaultCopyProtect", DefaultCopyProtect},
    {871, "DefaultTonerSave", DefaultTonerSave},
    {872, "FitsFeed0", DscFinCond872FitsFeed0},
    {873, "FitsFeed1", DscFinCond873FitsFeed1},
    {874, "PaperListed", DscFinCond874PaperListed},
    {875, "StapleAllowed", DscFinCond875StapleAllowed},
    {876, "FitsFeed0", DscFinCond876FitsFeed0},
    {877, "FitsFeed1", DscFinCond877FitsFeed1},
    {878, "PaperListed", DscFinCond878PaperListed},
    {879, "PunchAllowed", DscFinCond879PunchAllowed},
    {880, "StapleAllowed", DscFinCond880StapleAllowed},
    {881, "PaperListedModel", DscFinCond881PaperListedModel},
    {882, "PunchPaperOk", DscFinCond882PunchPaperOk},
};

constexpr bool InIdOrder() {
  for (size_t i = 1; i < std::size(kRules); ++i) {
    // Equal neighbours fail too, so a duplicated ID stops the build as surely as a misplaced one.
    if (kRules[i - 1].id >= kRules[i].id) return false;
  }
  return true;
}
static_assert(InIdOrder());
// Adding or removing a row needs this count changed with it, so a row cannot vanish unnoticed.
static_assert(std::size(kRules) == 91);

}  // namespace

const DscFinishRule* DscFinishRules(size_t* count) {
  if (count != nullptr) *count = std::size(kRules);
  return kRules;
}

const DscFinishRule* DscFindFinishRule(uint16_t id) {
  const auto* end = std::end(kRules);
  const auto* it = std::lower_bound(std::begin(kRules), end, id,
                                    [](const DscFinishRule& r, uint16_t v) { return r.id < v; });
  // The search gives the first row not below id, which need not be a match: 831 lands on the row
  // of 832 and yields null. An ID above 882 reaches the end, which must not be read.
  return it != end && it->id == id ? it : nullptr;
}

int DscEvalVirtualSetting(StgContext* ctx, uint16_t id) {
  if (ctx == nullptr || id < kDscFirstFinishId || id > kDscLastFinishId) return 0;
  const DscFinishRule* rule = DscFindFinishRule(id);
  return rule != nullptr ? rule->predicate(ctx) : 0;
}
