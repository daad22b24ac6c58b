/*
 * Answers which paper and orientation a source's tray holds, whether a source can feed a given
 * paper, and how papers are classed on a model. A source number is first mapped to a Tray, a set
 * of setting IDs, and the values are then read through DscCachedValue, which remembers row
 * positions in the context's workspace. The holding tests, DscGetFeedFlags and TrayOfSource each
 * pick trays by source, so a change to one source's tray must be checked in all three. Paper
 * lists, class tables and source lists are constant and end with 0.
 */
#include "common/dsc/finish_tables.h"

#include <array>
#include <cstddef>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

// --- Entry cache ----------------------------------------------------------

// One slot per setting, in slot order. Model-dependent choices (the tray of
// source 261, the options of one finisher) pick the setting first, so each
// choice has its own slot and a model change never reads the wrong row.
constexpr uint32_t kCachedIds[] = {
    kStgIdOrientation, kStgIdDefaultSource, kStgIdFuncSelectNup, kStgIdFuncSelectDuplex,
    kStgIdFuncSelectPunch, kStgIdFuncSelectStaple, kStgIdTdmNUPType, kStgIdTdmDuplexType,
    kStgIdTdmPunchType, kStgIdTdmStapleType, kStgIdMPInputTray, kStgIdCoverInputTray,
    // Trays: paper, orientation, lock.
    kStgIdTray1Paper, kStgIdTray2Paper, kStgIdTray3Paper, kStgIdTray4Paper, kStgIdTray5Paper,
    kStgIdTray6Paper, kStgIdTray7Paper, kStgIdTray26PaperLCT1, kStgIdTray28PaperManual,
    kStgIdTray29PaperMulti, kStgIdTray30PaperExt1, kStgIdTrayOrient0, kStgIdTrayOrient1,
    kStgIdTrayOrient2, kStgIdTrayOrient3, kStgIdTrayOrient4, kStgIdTrayOrient5, kStgIdTrayOrient6,
    kStgIdTrayOrient25, kStgIdTrayOrient27, kStgIdTrayOrient28, kStgIdTrayOrient29, kStgIdTrayLock0,
    kStgIdTrayLock1, kStgIdTrayLock2, kStgIdTrayLock3, kStgIdTrayLock4, kStgIdTrayLock5,
    kStgIdTrayLock6, kStgIdTrayLock25, kStgIdTrayLock27, kStgIdTrayLock28,
    // Source options.
    kStgIdSourceOptionTypeLCT1, kStgIdSourceOptionTypeManual, kStgIdSourceOptionTypeMulti,
    // Finisher options.
    kStgIdOutputOptionTypeFin1000, kStgIdOutputOptionTypeFin3000, kStgIdOutputOptionTypeFin2000,
    kStgIdOutputOptionTypeFin2000NA, kStgIdOutputOptionTypeFin2000EU,
    kStgIdOutputOptionTypeFin2000NE, kStgIdOutputOptionTypeFin2000NoPunch, kStgIdOutputOptionType14,
    kStgIdOutputOptionTypeFinBF, kStgIdOutputOptionType15, kStgIdOutputOption2TypeFin3000NA2,
    kStgIdOutputOption2TypeFin3000EU2, kStgIdOutputOption2TypeFin3000NA3,
    kStgIdOutputOption2TypeFin3000NoPunch, kStgIdOutputOption2TypeFinMF,
    kStgIdOutputOption2TypeFin50, kStgIdOutputOption2TypeFin100, kStgIdOutputOption2TypeFIN1NA,
    kStgIdOutputOption2TypeFIN1EU, kStgIdOutputOption2TypeFIN1NE,
    kStgIdOutputOption2TypeFIN1NoPunch, kStgIdOutputOption2TypeFIN2NA,
    kStgIdOutputOption2TypeFIN2EU, kStgIdOutputOption2TypeFIN2NE,
    kStgIdOutputOption2TypeFIN2NoPunch, kStgIdOutputOption2TypeFIN3NA,
    kStgIdOutputOption2TypeFIN3EU, kStgIdOutputOption2TypeFIN3NE,
    kStgIdOutputOption2TypeFIN3NoPunch, kStgIdOutputOption2TypeFIN4NA2,
    kStgIdOutputOption2TypeFIN4EU, kStgIdOutputOption2TypeFIN4NE,
    kStgIdOutputOption2TypeFIN4NoPunch, kStgIdOutputOption2TypeFin1Dom,
    kStgIdOutputOption2TypeFin2Dom, kStgIdOutputOption2TypeFin3Dom, kStgIdOutputOption2TypeFin4Dom};
// A setting's place in the list is its index into the workspace array, so a longer list would
// write past the array's end.
static_assert(std::size(kCachedIds) <= kStgEntryCacheSlots);

// --- Trays ----------------------------------------------------------------

struct Tray {
  // The fields hold setting IDs, not values, so one constant Tray serves every context.
  uint32_t paper;
  uint32_t orientation;
  uint32_t lock;  // 0: the tray has no lock setting
};

// Paper settings count trays from 1, orientation and lock settings from 0, so the numbers differ
// by one throughout: paper 26 goes with orientation 25.
constexpr Tray kTray1 = {kStgIdTray1Paper, kStgIdTrayOrient0, kStgIdTrayLock0};
constexpr Tray kTray2 = {kStgIdTray2Paper, kStgIdTrayOrient1, kStgIdTrayLock1};
constexpr Tray kTray3 = {kStgIdTray3Paper, kStgIdTrayOrient2, kStgIdTrayLock2};
constexpr Tray kTray4 = {kStgIdTray4Paper, kStgIdTrayOrient3, kStgIdTrayLock3};
constexpr Tray kTray5 = {kStgIdTray5Paper, kStgIdTrayOrient4, kStgIdTrayLock4};
constexpr Tray kTray6 = {kStgIdTray6Paper, kStgIdTrayOrient5, kStgIdTrayLock5};
constexpr Tray kTray7 = {kStgIdTray7Paper, kStgIdTrayOrient6, kStgIdTrayLock6};
constexpr Tray kTrayLct = {kStgIdTray26PaperLCT1, kStgIdTrayOrient25, kStgIdTrayLock25};
constexpr Tray kTrayManual = {kStgIdTray28PaperManual, kStgIdTrayOrient27, kStgIdTrayLock27};
constexpr Tray kTrayMulti = {kStgIdTray29PaperMulti, kStgIdTrayOrient28, kStgIdTrayLock28};
constexpr Tray kTrayInserter = {kStgIdTray30PaperExt1, kStgIdTrayOrient29, 0};

// Models whose source 4 is always the manual tray.
bool IsManualTrayModel(uint32_t m) {
  return m == 149 || m == 164 || m == 143 || m == 172 || m == 147;
}

bool On(StgContext* ctx, uint32_t id) { return DscCachedValue(ctx, id) != 0; }

const Tray* TrayOf261(StgContext* ctx) {
  const uint32_t m = DscModelCode(ctx);
  // Outside models 144 and 150, sources 261 and 11 therefore read the same tray.
  return m == 144 || m == 150 ? &kTray5 : &kTrayLct;
}

// The tray of source 4: manual on the five models or with the manual option,
// else multi-purpose with its option, else none.
const Tray* TrayOf4(StgContext* ctx) {
  // The manual option is asked before the multi-purpose one, so with both installed source 4 is
  // the manual tray.
  if (IsManualTrayModel(DscModelCode(ctx)) || On(ctx, kStgIdSourceOptionTypeManual))
    return &kTrayManual;
  if (On(ctx, kStgIdSourceOptionTypeMulti)) return &kTrayMulti;
  return nullptr;
}

// Sources 1, 3, 2, 256 (the ones the free-code rule applies to).
const Tray* MainTrayOf(uint16_t source) {
  // Source and tray numbers do not run in step: source 3 is tray 2 and source 2 is tray 3.
  switch (source) {
    case kDscSourceUpper:
      return &kTray1;
    case kDscSourceMiddle:
      return &kTray2;
    case kDscSourceLower:
      return &kTray3;
    case kDscSourceUser:
      return &kTray4;
    default:
      return nullptr;
  }
}

// Sources 261, 262, 263, 11.
const Tray* ExtraTrayOf(StgContext* ctx, uint16_t source) {
  switch (source) {
    case kDscSourceTray5:
      return TrayOf261(ctx);
    case kDscSourceTray6:
      return &kTray6;
    case kDscSourceTray7:
      return &kTray7;
    case kDscSourceLargeCapacity:
      return &kTrayLct;
    default:
      return nullptr;
  }
}

uint64_t PaperOf(StgContext* ctx, const Tray& t) { return DscCachedValue(ctx, t.paper); }
int OrientationOf(StgContext* ctx, const Tray& t) {
  return DscCachedValue(ctx, t.orientation) != 0 ? 1 : 0;
}
bool Locked(StgContext* ctx, const Tray& t) { return t.lock != 0 && On(ctx, t.lock); }
// The tray's flag: 1 for orientation 0, 2 for orientation 1.
uint32_t FlagOf(StgContext* ctx, const Tray& t) { return OrientationOf(ctx, t) == 0 ? 1u : 2u; }

// `o` < 0: any orientation.
bool TrayHolds(StgContext* ctx, const Tray& t, uint16_t paper, int o) {
  if (o >= 0 && OrientationOf(ctx, t) != o) return false;
  return PaperOf(ctx, t) == paper;
}

bool UsesFreeCodeRule(StgContext* ctx, uint16_t paper) {
  const uint32_t m = DscModelCode(ctx);
  return (m == 162 || m == 165) && DscIsCustomPaperCode(ctx, paper);
}

// A tray of 1, 3, 2, 256: a custom paper on models 162/165 is held by a tray
// holding any free size.
bool MainTrayHolds(StgContext* ctx, const Tray& t, uint16_t paper, int o) {
  if (o >= 0 && OrientationOf(ctx, t) != o) return false;
  const uint64_t held = PaperOf(ctx, t);
  // The free-code test replaces the equality test instead of widening it. On model 162, paper 448
  // is held by a tray with 384, but not by one with 448, which is custom but not free. The limit
  // before the cast keeps a value such as 0x10180 from passing as 384.
  if (UsesFreeCodeRule(ctx, paper))
    return held <= 0xffff && DscIsFreePaperCode(ctx, static_cast<uint16_t>(held));
  return held == paper;
}

// The manual tray on model 165: custom papers by the free-code rule, without
// an orientation test.
bool Manual165Holds(StgContext* ctx, uint16_t paper, int o) {
  // Paper 256 with 390 in the tray is held for feed 0 and feed 1 alike; a paper that is not custom
  // needs the same code and the right orientation.
  if (DscIsCustomPaperCode(ctx, paper)) {
    const uint64_t held = PaperOf(ctx, kTrayManual);
    return held <= 0xffff && DscIsFreePaperCode(ctx, static_cast<uint16_t>(held));
  }
  return TrayHolds(ctx, kTrayManual, paper, o);
}

bool Source4Holds(StgContext* ctx, uint16_t paper, int o) {
  const uint32_t m = DscModelCode(ctx);
  if (IsManualTrayModel(m)) {
    // On the five manual models a wrong orientation ends the search, but a different paper does
    // not: the option tests below still run, and the multi-purpose tray may hold it.
    if (o >= 0 && OrientationOf(ctx, kTrayManual) != o) return false;
    if (PaperOf(ctx, kTrayManual) == paper) return true;
  } else if (m == 165) {
    return Manual165Holds(ctx, paper, o);
  }
  if (On(ctx, kStgIdSourceOptionTypeManual)) return TrayHolds(ctx, kTrayManual, paper, o);
  if (On(ctx, kStgIdSourceOptionTypeMulti)) return TrayHolds(ctx, kTrayMulti, paper, o);
  return false;
}

// The trays source 7 walks, in order; returns how many were written.
size_t AutoTrays(StgContext* ctx, const Tray** out) {
  // The array out must have room for kMaxAutoTrays entries, as nothing here checks the bound. Away
  // from models 144 and 150 the large-capacity tray can stand twice, which changes nothing,
  // because callers ask only whether some tray matches or combine flags.
  size_t n = 0;
  for (const Tray* t : {&kTray1, &kTray2, &kTray3, &kTray4, TrayOf261(ctx), &kTray6, &kTray7})
    out[n++] = t;
  if (On(ctx, kStgIdSourceOptionTypeLCT1)) out[n++] = &kTrayLct;
  if (On(ctx, kStgIdSourceOptionTypeMulti)) out[n++] = &kTrayMulti;
  if (IsManualTrayModel(DscModelCode(ctx)) || On(ctx, kStgIdSourceOptionTypeManual))
    out[n++] = &kTrayManual;
  return n;
}
// Seven fixed trays and three optional ones; a further tray in AutoTrays needs this raised.
constexpr size_t kMaxAutoTrays = 10;

bool AutoHolds(StgContext* ctx, uint16_t paper, int o) {
  const Tray* trays[kMaxAutoTrays];
  const size_t n = AutoTrays(ctx, trays);
  for (size_t i = 0; i < n; ++i) {
    // A locked tray is passed over here, though a source named directly still answers for it.
    // Custom papers need an equal code, as the free-code rule is left to MainTrayHolds and
    // Manual165Holds.
    if (!Locked(ctx, *trays[i]) && TrayHolds(ctx, *trays[i], paper, o)) return true;
  }
  return false;
}

// Paper 0 is an empty tray (or no paper at all): nothing holds it.
bool SourceHolds(StgContext* ctx, uint16_t source, uint16_t paper, int o) {
  if (paper == 0) return false;
  if (const Tray* t = MainTrayOf(source)) return MainTrayHolds(ctx, *t, paper, o);
  if (const Tray* t = ExtraTrayOf(ctx, source)) return TrayHolds(ctx, *t, paper, o);
  if (source == kDscSourceManual) return Source4Holds(ctx, paper, o);
  if (source == kDscSourceAuto) return AutoHolds(ctx, paper, o);
  return false;
}

uint16_t MainSource(StgContext* ctx) {
  const uint64_t s = DscCachedValue(ctx, kStgIdDefaultSource);
  // A value too wide for a source number becomes 0, which no branch takes, so the holding tests
  // answer no.
  return s <= 0xffff ? static_cast<uint16_t>(s) : 0;
}

// --- Tables ---------------------------------------------------------------

constexpr uint16_t kGroupList[] = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
// Paper 13 is left out; rule 791 tests it separately with a feed condition. The 0 ends the list,
// as in each list here.
constexpr uint16_t kBookletList[] = {8, 9, 12, 1, 5, 3, 14, 0};
constexpr uint16_t kType14List[] = {8, 9, 12, 13, 1, 5, 3, 14, 517, 93, 7, 0};
constexpr uint16_t kFamily771List[] = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 517, 93, 7, 512, 0};
constexpr uint16_t kStandardList[] = {8, 9, 12, 13, 1, 5, 3, 514, 513, 14, 7, 517, 93, 0};
constexpr uint16_t kFamily775List[] = {8, 9, 12, 13, 1, 5, 3, 0};
// 5 stands twice, as the finisher's list has it.
constexpr uint16_t kFamily730List[] = {8, 9, 12, 13, 1, 5, 3, 512, 5, 514, 513, 14, 7, 0};
constexpr uint16_t kFamily872List[] = {8, 9, 12, 13, 1, 5, 3, 93, 7, 0};
// FitsFeed refuses these codes in feed 1, so adding one here takes that feed from each family that
// calls it.
constexpr uint16_t kLargeList[] = {8, 12, 5, 3, 514, 513, 14, 517, 512, 0};
constexpr uint16_t kPunchExcluded[] = {9, 11, 13, 5, 1, 6, 514, 513, 14, 7, 93, 0};
// Against kPunchExcluded this adds 12 and 517 and lacks 11 and 6.
constexpr uint16_t kPunchExcluded775[] = {9, 12, 13, 1, 5, 514, 513, 14, 7, 517, 93, 0};
constexpr uint16_t kPunchExcluded730[] = {9, 11, 13, 5, 1, 6, 514, 513, 14, 7, 0};

// Filled by position: the arrays share one element type, so two swapped names would still compile
// and hand a family the wrong list.
constexpr DscFinishPaperLists kLists = {kGroupList,     kBookletList,      kType14List,
                                        kFamily771List, kStandardList,     kFamily775List,
                                        kFamily730List, kFamily872List,    kLargeList,
                                        kPunchExcluded, kPunchExcluded775, kPunchExcluded730};

// Models 144, 158 and 186.
constexpr DscPaperSizeClassRow kSizeClasses[] = {
    {8, 1, 0},   {12, 1, 0},  {3, 1, 0},   {5, 1, 0},   {9, 2, 0},   {1, 2, 0},   {6, 3, 0},
    {11, 3, 0},  {13, 3, 0},  {70, 3, 0},  {88, 3, 0},  {43, 3, 0},  {82, 3, 0},  {7, 3, 0},
    {514, 3, 0}, {513, 3, 0}, {14, 3, 0},  {517, 3, 0}, {93, 3, 0},  {384, 3, 0}, {385, 3, 0},
    {386, 3, 0}, {387, 3, 0}, {388, 3, 0}, {389, 3, 0}, {390, 3, 0}, {391, 3, 0}, {392, 3, 0},
    {393, 3, 0}, {256, 3, 0}, {448, 3, 0}, {0, 0, 0}};
// Model 162: 512 first; its second row after 88 is never reached.
constexpr DscPaperSizeClassRow kSizeClasses162[] = {
    {512, 1, 0}, {8, 1, 0},   {12, 1, 0},  {3, 1, 0},   {5, 1, 0},   {9, 2, 0},   {1, 2, 0},
    {6, 3, 0},   {11, 3, 0},  {13, 3, 0},  {70, 3, 0},  {88, 3, 0},  {512, 3, 0}, {43, 3, 0},
    {82, 3, 0},  {7, 3, 0},   {514, 3, 0}, {513, 3, 0}, {14, 3, 0},  {517, 3, 0}, {93, 3, 0},
    {384, 3, 0}, {385, 3, 0}, {386, 3, 0}, {387, 3, 0}, {388, 3, 0}, {389, 3, 0}, {390, 3, 0},
    {391, 3, 0}, {392, 3, 0}, {393, 3, 0}, {256, 3, 0}, {448, 3, 0}, {0, 0, 0}};

constexpr uint16_t kSources144[] = {1, 3, 2, 256, 261, 262, 263, 0};
constexpr uint16_t kSources158[] = {1, 3, 2, 256, 11, 0};
constexpr uint16_t kSources162[] = {1, 3, 2, 256, 11, 0};

constexpr uint16_t kAutoSourceModels[] = {142, 144, 146, 149, 150, 151, 158, 160, 162, 164,
                                          165, 166, 167, 170, 172, 174, 175, 179, 186};

}  // namespace

// --- Entry cache ------------------------------------------------------------

int DscEntryCacheSlot(uint32_t id) {
  // The index doubles as the cache slot, so the order of kCachedIds fixes the layout; -1 means the
  // setting is not cached.
  for (size_t i = 0; i < std::size(kCachedIds); ++i) {
    if (kCachedIds[i] == id) return static_cast<int>(i);
  }
  return -1;
}

// Caches where a setting's row is, not its value, so a changed value is seen at the next read.
// Slots hold the row position plus one, leaving 0 for empty: row 12 is stored as 13.
uint64_t DscCachedValue(StgContext* ctx, uint32_t id) {
  if (ctx == nullptr) return 0;
  const int slot = DscEntryCacheSlot(id);
  if (slot < 0 || ctx->ws == nullptr) return StgGetValue(ctx, id);
  uint16_t& cached = ctx->ws->entry_cache[slot];
  const StgTableHeader<StgItemRow>& items = ctx->tables.items;
  // The bound and ID tests catch a slot filled from another item table; it then falls through to
  // the lookup, which can fill it anew.
  if (cached != 0 && cached <= items.count && items.rows[cached - 1].id == id)
    return StgReadMember(ctx, &items.rows[cached - 1]);
  const StgItemRow* row = nullptr;
  const uint64_t value = StgGetValue(ctx, id, &row);
  // A row from outside the item table has no position in it, so it is not stored.
  if (row != nullptr && items.rows != nullptr && row >= items.rows &&
      row < items.rows + items.count)
    cached = static_cast<uint16_t>(row - items.rows + 1);
  return value;
}

uint32_t DscModelCode(const StgContext* ctx) {
  // A missing context or model gives 0, which matches none of the model numbers tested here.
  return ctx != nullptr && ctx->model != nullptr ? static_cast<uint32_t>(ctx->model->machine_id)
                                                 : 0;
}

// --- Sheet and sources ------------------------------------------------------

int DscIsSheetLandscape(StgContext* ctx) {
  const bool portrait = DscCachedValue(ctx, kStgIdOrientation) == 1;
  const uint64_t nup = DscCachedValue(ctx, kStgIdTdmNUPType);
  // These N-up types turn the sheet: orientation 1 with type 2 gives landscape, while type 19
  // leaves the decision to the duplex test.
  if (DscCachedValue(ctx, kStgIdFuncSelectNup) == 1 &&
      ((nup >= 1 && nup <= 18) || nup == 129 || nup == 130 || (nup >= 161 && nup <= 164)))
    return portrait ? 1 : 0;
  // Reached only when N-up did not turn the sheet, so the two together turn it once, not back
  // again.
  if (DscCachedValue(ctx, kStgIdFuncSelectDuplex) == 1 &&
      DscCachedValue(ctx, kStgIdTdmDuplexType) >= 17)
    return portrait ? 1 : 0;
  return portrait ? 0 : 1;
}

int DscSourceHoldsPaper(StgContext* ctx, uint16_t source, uint16_t paper) {
  return SourceHolds(ctx, source, paper, -1) ? 1 : 0;
}

int DscSourceHoldsPaperInFeed(StgContext* ctx, uint16_t source, uint16_t paper, int o) {
  // A negative orientation would mean any orientation inside SourceHolds, so it is refused before
  // the call.
  if (o != 0 && o != 1) return 0;
  return SourceHolds(ctx, source, paper, o) ? 1 : 0;
}

int DscMainSourceHoldsPaperInFeed(StgContext* ctx, uint16_t paper, int o) {
  return DscSourceHoldsPaperInFeed(ctx, MainSource(ctx), paper, o);
}

int DscMainSourceHoldsTrayPaper(StgContext* ctx, uint16_t paper, int o) {
  uint16_t source = MainSource(ctx);
  // On models outside the auto source set, source 7 is read as source 1 here, while
  // DscMainSourceHoldsPaperInFeed keeps it as the walk over several trays.
  if (source == kDscSourceAuto && !DscIsAutoSourceModel(ctx)) source = kDscSourceUpper;
  return DscSourceHoldsPaperInFeed(ctx, source, paper, o);
}

// Returns bit 1, bit 2 or both as 3 for the orientations in which the main source holds the paper,
// and 0 when it does not. Only source 7 can give 3, since any other source reports a single tray.
uint32_t DscGetFeedFlags(StgContext* ctx, uint16_t paper) {
  if (paper == 0) return 0;
  const uint16_t source = MainSource(ctx);
  if (const Tray* t = MainTrayOf(source))
    return MainTrayHolds(ctx, *t, paper, -1) ? FlagOf(ctx, *t) : 0;
  if (const Tray* t = ExtraTrayOf(ctx, source))
    return TrayHolds(ctx, *t, paper, -1) ? FlagOf(ctx, *t) : 0;
  if (source == kDscSourceManual) {
    const uint32_t m = DscModelCode(ctx);
    if (!IsManualTrayModel(m)) {
      if (m == 165) return Manual165Holds(ctx, paper, -1) ? FlagOf(ctx, kTrayManual) : 0;
      if (!On(ctx, kStgIdSourceOptionTypeManual)) {
        return On(ctx, kStgIdSourceOptionTypeMulti) && TrayHolds(ctx, kTrayMulti, paper, -1)
                   ? FlagOf(ctx, kTrayMulti)
                   : 0;
      }
    }
    return TrayHolds(ctx, kTrayManual, paper, -1) ? FlagOf(ctx, kTrayManual) : 0;
  }
  if (source == kDscSourceAuto) {
    const Tray* trays[kMaxAutoTrays];
    const size_t n = AutoTrays(ctx, trays);
    uint32_t flags = 0;
    for (size_t i = 0; i < n; ++i) {
      // Tray 1 with paper 9 at orientation 0 and tray 2 with it at orientation 1 combine 1 and 2
      // into 3; locked trays add nothing.
      if (!Locked(ctx, *trays[i]) && TrayHolds(ctx, *trays[i], paper, -1))
        flags |= FlagOf(ctx, *trays[i]);
    }
    return flags;
  }
  return 0;
}

namespace {

// The tray of a source, 286 included; null when it has none.
const Tray* TrayOfSource(StgContext* ctx, uint16_t source) {
  const Tray* t = MainTrayOf(source);
  if (t == nullptr) t = ExtraTrayOf(ctx, source);
  // Source 4 can still come out null, when neither the model nor an option provides a tray; source
  // 7 always does, as it has no single tray.
  if (t == nullptr && source == kDscSourceManual) t = TrayOf4(ctx);
  if (t == nullptr && source == kDscSourceInserter) t = &kTrayInserter;
  return t;
}

}  // namespace

int DscSourceTrayLocked(StgContext* ctx, uint16_t source) {
  const Tray* t = TrayOfSource(ctx, source);
  return t != nullptr && Locked(ctx, *t) ? 1 : 0;
}

int DscGetSourcePaperAndFeed(StgContext* ctx, uint16_t source, int32_t* paper,
                             int32_t* orientation) {
  const Tray* t = TrayOfSource(ctx, source);
  // The outputs stay as the caller set them, and the 0 returned equals orientation 0, so callers
  // preset -1 to tell the two apart.
  if (t == nullptr) return 0;
  const uint64_t held = PaperOf(ctx, *t);
  const int o = OrientationOf(ctx, *t);
  if (paper != nullptr) *paper = held <= 0x7fffffff ? static_cast<int32_t>(held) : -1;
  if (orientation != nullptr) *orientation = o;
  return o;
}

// --- Codes and models ---------------------------------------------------------

int DscIsCustomPaperCode(StgContext*, uint16_t paper) {
  return paper == 256 || (paper >= 384 && paper <= 393) || paper == 448 || paper == 449 ? 1 : 0;
}

int DscIsFreePaperCode(StgContext*, uint16_t paper) {
  return (paper >= 384 && paper <= 393) || paper == 449 ? 1 : 0;
}

int DscIsAutoSourceModel(StgContext* ctx) {
  const uint32_t m = DscModelCode(ctx);
  for (uint16_t code : kAutoSourceModels) {
    if (code == m) return 1;
  }
  // Models 145 and 148 depend on the driver type, so they are kept out of the constant list.
  const bool exp = ctx != nullptr && ctx->model != nullptr && ctx->model->driver_type == 1;
  return exp && (m == 145 || m == 148) ? 1 : 0;
}

const DscPaperSizeClassRow* DscPaperSizeClassTable(uint32_t model) {
  // The models here and in DscModelSourceList must stay in step: with only one of the two tables,
  // a model gets 0 from DscHasModelPositionEntry.
  if (model == 144 || model == 158 || model == 186) return kSizeClasses;
  if (model == 162) return kSizeClasses162;
  return nullptr;
}

const uint16_t* DscModelSourceList(uint32_t model) {
  if (model == 144) return kSources144;
  if (model == 158 || model == 186) return kSources158;
  if (model == 162) return kSources162;
  return nullptr;
}

int DscGetPaperSizeClass(StgContext* ctx, uint16_t paper) {
  const DscPaperSizeClassRow* row = DscPaperSizeClassTable(DscModelCode(ctx));
  if (row == nullptr || paper == 0) return 0;
  for (; row->code != 0; ++row) {
    // The first match wins, so on model 162 paper 512 is class 1, from the first row.
    if (static_cast<uint16_t>(row->code) == paper) return row->size_class;
  }
  return 0;
}

int DscIsPaperSizeClass(StgContext* ctx, int size_class) {
  // Judges the effective output size, where DscHasModelPositionEntry classes the finishing paper.
  const uint32_t p = StgGetEffectiveOutputSize(ctx);
  const int actual = p <= 0xffff ? DscGetPaperSizeClass(ctx, static_cast<uint16_t>(p)) : 0;
  return actual == size_class ? 1 : 0;
}

namespace {

// Walks the model's source list; `match` decides on each tray's paper.
template <typename Match>
int AnyModelSource(StgContext* ctx, int o, Match match) {
  const uint16_t* source = DscModelSourceList(DscModelCode(ctx));
  if (source == nullptr) return 0;
  for (; *source != 0; ++source) {
    // Preset anew on each pass, so a source without a tray cannot repeat the previous tray's
    // values.
    int32_t paper = -1;
    int32_t orientation = -1;
    DscGetSourcePaperAndFeed(ctx, *source, &paper, &orientation);
    if (orientation == o && match(paper)) return 1;
  }
  return 0;
}

}  // namespace

int DscModelSourceHoldsPaper(StgContext* ctx, uint16_t paper, int o) {
  // Codes must be equal, as the free-code rule plays no part; the zero test keeps empty trays from
  // matching an empty request.
  return AnyModelSource(ctx, o, [&](int32_t held) { return paper != 0 && held == paper; });
}

int DscModelSourceHoldsSizeClass(StgContext* ctx, int size_class, int o) {
  return AnyModelSource(ctx, o, [&](int32_t held) {
    return held > 0 && held <= 0xffff &&
           DscGetPaperSizeClass(ctx, static_cast<uint16_t>(held)) == size_class;
  });
}

int DscChapterUsesManualSource(StgContext* ctx) {
  for (uint32_t id :
       {kStgIdChapterUseTray1, kStgIdChapterUseTray2, kStgIdChapterUseTray3, kStgIdChapterUseTray4,
        kStgIdChapterUseTray5, kStgIdChapterUseTray6, kStgIdChapterUseTray7}) {
    if (StgGetValue(ctx, id) == kDscSourceManual) return 1;
  }
  return 0;
}

int DscNoManualSourceInUse(StgContext* ctx) {
  if (MainSource(ctx) == kDscSourceManual) return 0;
  struct Use {
    uint32_t tray;
    uint32_t function;
    // Marks tray settings listed in kCachedIds; the value is the same either way, and the flag
    // only spares a search for a slot that does not exist.
    bool cached;
  };
  static constexpr Use kUses[] = {
      {kStgIdCoverInputTray, kStgIdFuncSelectCover, true},
      {kStgIdMPInputTray, kStgIdFuncSelectMark, true},
      {kStgIdBackCoverInputTray, kStgIdFuncSelectBack, false},
      {kStgIdReverseCoverInputTray, kStgIdFuncSelectReverseCover, false}};
  for (const Use& use : kUses) {
    const uint64_t tray = use.cached ? DscCachedValue(ctx, use.tray) : StgGetValue(ctx, use.tray);
    // A tray setting left at source 4 counts only while its function is on.
    if (tray == kDscSourceManual && StgGetValue(ctx, use.function) == 1) return 0;
  }
  if (StgGetValue(ctx, kStgIdFuncSelectChapter) == 1 &&
      (StgGetValue(ctx, kStgIdChapterTray) == kDscSourceManual || DscChapterUsesManualSource(ctx)))
    return 0;
  return 1;
}

// --- Lists ------------------------------------------------------------------

const DscFinishPaperLists& DscGetFinishPaperLists() { return kLists; }

int DscPaperListed(const uint16_t* list, uint16_t paper) {
  // Code 0 is the end mark, so it cannot be looked up; a repeated code, like 5 in kFamily730List,
  // does no harm.
  if (list == nullptr || paper == 0) return 0;
  for (; *list != 0; ++list) {
    if (*list == paper) return 1;
  }
  return 0;
}
