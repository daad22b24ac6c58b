#include "common/dsc/finish_rules.h"

#include <algorithm>
#include <iterator>

#include "common/dsc/evaluator.h"
#include "common/dsc/finish_tables.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/context.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

static_assert(kDscFirstFinishId == kDscFirstVirtualId && kDscLastFinishId == kDscLastVirtualId);

namespace {

uint16_t Paper(StgContext* ctx) {
  const uint32_t p = StgGetEffectiveOutputSize(ctx);
  return p <= 0xffff ? static_cast<uint16_t>(p) : 0;
}

bool IsLarge(uint16_t p) { return DscPaperListed(DscGetFinishPaperLists().large, p) != 0; }
bool FeedOk(StgContext* ctx, uint16_t p, int o) {
  return DscMainSourceHoldsPaperInFeed(ctx, p, o) != 0;
}
bool Custom(StgContext* ctx, uint16_t p) { return DscIsCustomPaperCode(ctx, p) != 0; }

// --- Finisher families ------------------------------------------------------

enum class Family { k730, k759, k771, k775, k795, k803, k811, k872, k876 };

bool AnyOn(StgContext* ctx, std::initializer_list<uint32_t> ids) {
  return std::any_of(ids.begin(), ids.end(),
                     [&](uint32_t id) { return DscCachedValue(ctx, id) != 0; });
}

bool Installed(StgContext* ctx, Family f) {
  switch (f) {
    case Family::k730:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin1Dom, kStgIdOutputOption2TypeFIN4NA2,
                         kStgIdOutputOption2TypeFIN4EU, kStgIdOutputOption2TypeFIN4NE,
                         kStgIdOutputOption2TypeFIN4NoPunch});
    case Family::k759:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin50, kStgIdOutputOption2TypeFIN2NA,
                         kStgIdOutputOption2TypeFIN2EU, kStgIdOutputOption2TypeFIN2NE,
                         kStgIdOutputOption2TypeFIN2NoPunch});
    case Family::k771:
      return AnyOn(ctx, {kStgIdOutputOptionType15});
    case Family::k775:
      return Installed(ctx, Family::k730) || AnyOn(ctx, {kStgIdOutputOption2TypeFin2Dom});
    case Family::k795:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin100, kStgIdOutputOption2TypeFIN3NA,
                         kStgIdOutputOption2TypeFIN3EU, kStgIdOutputOption2TypeFIN3NE,
                         kStgIdOutputOption2TypeFIN3NoPunch});
    case Family::k803:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFinMF, kStgIdOutputOption2TypeFIN1NA,
                         kStgIdOutputOption2TypeFIN1EU, kStgIdOutputOption2TypeFIN1NE,
                         kStgIdOutputOption2TypeFIN1NoPunch});
    case Family::k811: {
      const uint32_t m = DscModelCode(ctx);
      if (m == 158 || m == 186 || m == 165)
        return AnyOn(ctx, {kStgIdOutputOption2TypeFIN4NA2, kStgIdOutputOption2TypeFIN4EU,
                           kStgIdOutputOption2TypeFIN4NE, kStgIdOutputOption2TypeFIN4NoPunch});
      if (m == 162)
        return AnyOn(ctx, {kStgIdOutputOption2TypeFin3000NA2, kStgIdOutputOption2TypeFin3000EU2,
                           kStgIdOutputOption2TypeFIN2NE, kStgIdOutputOption2TypeFin3000NA3});
      return AnyOn(ctx, {kStgIdOutputOption2TypeFIN2NA, kStgIdOutputOption2TypeFIN2EU,
                         kStgIdOutputOption2TypeFIN2NE, kStgIdOutputOption2TypeFIN2NoPunch});
    }
    case Family::k872:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin3Dom});
    case Family::k876:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin4Dom, kStgIdOutputOption2TypeFIN4NA2,
                         kStgIdOutputOption2TypeFIN4EU, kStgIdOutputOption2TypeFIN4NE,
                         kStgIdOutputOption2TypeFIN4NoPunch});
  }
  return false;
}

// The family's list test; `extras` lets the family's extra papers pass.
// Families 771 and 872 take no flag.
bool Listed(StgContext* ctx, Family f, uint16_t p, bool extras) {
  const DscFinishPaperLists& lists = DscGetFinishPaperLists();
  const uint32_t m = DscModelCode(ctx);
  switch (f) {
    case Family::k730:
      return DscPaperListed(lists.family730, p) ||
             (extras && (p == 11 || p == 6 || (m == 162 && Custom(ctx, p))));
    case Family::k759:
    case Family::k803:
      return DscPaperListed(lists.standard, p) || (m == 162 && p == 512) ||
             (extras && (p == 11 || (p == 6 && Installed(ctx, f)) || (m == 162 && Custom(ctx, p))));
    case Family::k771:
      if (m == 146 && (p == 517 || p == 93)) return false;
      return DscPaperListed(lists.family771, p) != 0;
    case Family::k775:
      return DscPaperListed(lists.family775, p) || (extras && p == 6 && Installed(ctx, f));
    case Family::k795:
      return DscPaperListed(lists.standard, p) ||
             (extras && (p == 11 || (p == 6 && Installed(ctx, f)) || (m == 162 && p == 512) ||
                         (m == 165 && Custom(ctx, p))));
    case Family::k811:
      return DscPaperListed(lists.standard, p) ||
             (extras && (p == 11 || (p == 6 && Installed(ctx, f)) || (m == 162 && p == 512)));
    case Family::k872:
      return DscPaperListed(lists.family872, p) != 0;
    case Family::k876:
      return DscPaperListed(lists.standard, p) || (extras && (p == 11 || p == 6));
  }
  return false;
}

// Families that refuse A5 on model 138 and 517/93 on models 158, 186, 165.
bool HasModel138Exception(Family f) {
  return f == Family::k759 || f == Family::k795 || f == Family::k803 || f == Family::k811;
}

int FitsFeed(StgContext* ctx, Family f, int o) {
  const uint16_t p = Paper(ctx);
  const uint32_t m = DscModelCode(ctx);
  if (!Installed(ctx, f) || !Listed(ctx, f, p, true)) return 0;
  if (HasModel138Exception(f) && p == 11 && m == 138) return 0;
  if (o == 0 && f == Family::k771 && p == 512 && m == 142) return 0;
  if (o == 1 && IsLarge(p)) return 0;
  return FeedOk(ctx, p, o) ? 1 : 0;
}

int PaperListed(StgContext* ctx, Family f) { return Listed(ctx, f, Paper(ctx), false) ? 1 : 0; }

int PaperListedModel(StgContext* ctx, Family f) {
  const uint16_t p = Paper(ctx);
  const uint32_t m = DscModelCode(ctx);
  if (HasModel138Exception(f) && (p == 517 || p == 93) && (m == 158 || m == 186 || m == 165))
    return 0;
  return Listed(ctx, f, p, true) ? 1 : 0;
}

int PunchPaperOk(StgContext* ctx, Family f) {
  const DscFinishPaperLists& lists = DscGetFinishPaperLists();
  const uint16_t* excluded = f == Family::k730   ? lists.punch_excluded730
                             : f == Family::k775 ? lists.punch_excluded775
                                                 : lists.punch_excluded;
  return DscPaperListed(excluded, Paper(ctx)) ? 0 : 1;
}

bool FinBf(StgContext* ctx) { return DscCachedValue(ctx, kStgIdOutputOptionTypeFinBF) != 0; }

int SourceHas(StgContext* ctx, uint16_t source) {
  return DscSourceHoldsPaper(ctx, source, Paper(ctx));
}

// The main source holds what the function's tray holds, in the same feed.
int MainHoldsTrayPaper(StgContext* ctx, uint32_t tray_setting) {
  const uint64_t tray = StgGetValue(ctx, tray_setting);
  if (tray > 0xffff) return 0;
  int32_t paper = -1;
  int32_t orientation = -1;
  DscGetSourcePaperAndFeed(ctx, static_cast<uint16_t>(tray), &paper, &orientation);
  if (paper < 0 || paper > 0xffff || orientation < 0) return 0;
  return DscMainSourceHoldsTrayPaper(ctx, static_cast<uint16_t>(paper), orientation);
}

int ResolutionLimit(StgContext* ctx) {
  // The check brings resolution and paper settings up to date; a constraint
  // evaluation must leave no change marks behind.
  StgNoTrace scope(ctx);
  return DscGetUpperFloor().check_resolution_limit(ctx, 1) == 0 ? 1 : 0;
}

int DefaultCopyProtect(StgContext* ctx) {
  return StgIsDefaultLocked(ctx) && StgGetDefaultsValue(ctx, kStgIdFuncSelectCopyProtect) != 0;
}
int DefaultTonerSave(StgContext* ctx) {
  return StgIsDefaultLocked(ctx) && StgGetDefaultsValue(ctx, kStgIdFuncSelectTonerSave) != 0;
}
int Landscape(StgContext* ctx) { return DscIsSheetLandscape(ctx); }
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

int DscFinCond789A4LetterFeed0(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  return FinBf(ctx) && (p == 9 || p == 1) && FeedOk(ctx, p, 0) ? 1 : 0;
}

int DscFinCond790FitsFeed0(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  const uint32_t m = DscModelCode(ctx);
  if (!FinBf(ctx)) return 0;
  if (p == 5 && m != 151 && m != 174) return 0;
  if (p != 9 && p != 1 && !IsLarge(p)) return 0;
  return FeedOk(ctx, p, 0) ? 1 : 0;
}

int DscFinCond791PaperListed(StgContext* ctx) {
  const uint16_t p = Paper(ctx);
  if (DscPaperListed(DscGetFinishPaperLists().booklet, p)) return 1;
  return p == 13 && FeedOk(ctx, 13, 1) ? 1 : 0;
}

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

int DscHasModelPositionEntry(StgContext* ctx, int a) {
  if (!DscNoManualSourceInUse(ctx)) return 0;
  const uint16_t p = Paper(ctx);
  const int size_class = DscGetPaperSizeClass(ctx, p);
  const int landscape = DscIsSheetLandscape(ctx);
  switch (size_class) {
    case 1:
      return landscape == a ? DscModelSourceHoldsPaper(ctx, p, 0) : 0;
    case 2:
      return landscape == a ? DscModelSourceHoldsPaper(ctx, p, 0)
                            : DscModelSourceHoldsSizeClass(ctx, 1, 0);
    case 3:
      return DscModelSourceHoldsSizeClass(ctx, 1, 0) || DscModelSourceHoldsSizeClass(ctx, 2, 0) ? 1
                                                                                                : 0;
    default:
      return 0;
  }
}

// --- Dispatcher -------------------------------------------------------------

namespace {

// Null predicate: the staple, punch and position-class entries, 0 until
// their rules land.
constexpr DscFinishRule kRules[] = {
    {730, "FitsFeed0", DscFinCond730FitsFeed0},
    {731, "FitsFeed1", DscFinCond731FitsFeed1},
    {732, "PaperListed", DscFinCond732PaperListed},
    {733, "PunchAllowed", nullptr},
    {734, "StapleAllowed", nullptr},
    {735, "PaperListedModel", DscFinCond735PaperListedModel},
    {736, "PunchPaperOk", DscFinCond736PunchPaperOk},
    {759, "FitsFeed0", DscFinCond759FitsFeed0},
    {760, "FitsFeed1", DscFinCond760FitsFeed1},
    {761, "PaperListed", DscFinCond761PaperListed},
    {762, "PunchAllowed", nullptr},
    {763, "StapleAllowed", nullptr},
    {764, "PaperListedModel", DscFinCond764PaperListedModel},
    {765, "PunchPaperOk", DscFinCond765PunchPaperOk},
    {771, "FitsFeed0", DscFinCond771FitsFeed0},
    {772, "FitsFeed1", DscFinCond772FitsFeed1},
    {773, "PaperListed", DscFinCond773PaperListed},
    {774, "StapleAllowed", nullptr},
    {775, "FitsFeed0", DscFinCond775FitsFeed0},
    {776, "FitsFeed1", DscFinCond776FitsFeed1},
    {777, "PaperListed", DscFinCond777PaperListed},
    {778, "PunchAllowed", nullptr},
    {779, "StapleAllowed", nullptr},
    {780, "PaperListedModel", DscFinCond780PaperListedModel},
    {781, "PunchPaperOk", DscFinCond781PunchPaperOk},
    {787, "LargeFeed0", DscFinCond787LargeFeed0},
    {788, "SmallFeed1", DscFinCond788SmallFeed1},
    {789, "A4LetterFeed0", DscFinCond789A4LetterFeed0},
    {790, "FitsFeed0", DscFinCond790FitsFeed0},
    {791, "PaperListed", DscFinCond791PaperListed},
    {792, "StapleAllowed", nullptr},
    {795, "FitsFeed0", DscFinCond795FitsFeed0},
    {796, "FitsFeed1", DscFinCond796FitsFeed1},
    {797, "PaperListed", DscFinCond797PaperListed},
    {798, "PunchAllowed", nullptr},
    {799, "StapleAllowed", nullptr},
    {800, "PaperListedModel", DscFinCond800PaperListedModel},
    {801, "PunchPaperOk", DscFinCond801PunchPaperOk},
    {803, "FitsFeed0", DscFinCond803FitsFeed0},
    {804, "FitsFeed1", DscFinCond804FitsFeed1},
    {805, "PaperListed", DscFinCond805PaperListed},
    {806, "PunchAllowed", nullptr},
    {807, "StapleAllowed", nullptr},
    {808, "PaperListedModel", DscFinCond808PaperListedModel},
    {809, "PunchPaperOk", DscFinCond809PunchPaperOk},
    {811, "FitsFeed0", DscFinCond811FitsFeed0},
    {812, "FitsFeed1", DscFinCond812FitsFeed1},
    {813, "PaperListed", DscFinCond813PaperListed},
    {814, "PunchAllowed", nullptr},
    {815, "StapleAllowed", nullptr},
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
    {827, "PositionIs1", nullptr},
    {828, "PositionIs2", nullptr},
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
    {875, "StapleAllowed", nullptr},
    {876, "FitsFeed0", DscFinCond876FitsFeed0},
    {877, "FitsFeed1", DscFinCond877FitsFeed1},
    {878, "PaperListed", DscFinCond878PaperListed},
    {879, "PunchAllowed", nullptr},
    {880, "StapleAllowed", nullptr},
    {881, "PaperListedModel", DscFinCond881PaperListedModel},
    {882, "PunchPaperOk", DscFinCond882PunchPaperOk},
};

constexpr bool InIdOrder() {
  for (size_t i = 1; i < std::size(kRules); ++i) {
    if (kRules[i - 1].id >= kRules[i].id) return false;
  }
  return true;
}
static_assert(InIdOrder());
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
  return it != end && it->id == id ? it : nullptr;
}

int DscEvalVirtualSetting(StgContext* ctx, uint16_t id) {
  if (ctx == nullptr || id < kDscFirstFinishId || id > kDscLastFinishId) return 0;
  const DscFinishRule* rule = DscFindFinishRule(id);
  return rule != nullptr && rule->predicate != nullptr ? rule->predicate(ctx) : 0;
}
