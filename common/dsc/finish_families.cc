/*
 * Decides for each finisher family whether one of its options is on, which paper codes it accepts,
 * and whether the current output paper may be punched. Option values and the model code are read
 * through the context and the paper lists come from the finish tables, so nothing is stored here.
 * The paper check depends on the installed check, since several families accept paper 6 only when
 * present. Family 811 gets its option IDs from a separate lookup because they vary with the model.
 */
#include "common/dsc/finish_families.h"

#include <algorithm>
#include <initializer_list>

#include "common/dsc/finish_tables.h"
#include "common/stg/setting_ids.h"
#include "common/stg/units.h"

namespace {

bool AnyOn(StgContext* ctx, std::initializer_list<uint32_t> ids) {
  // Stops at the first option that is on, so later IDs are not read; an empty list gives false.
  return std::any_of(ids.begin(), ids.end(),
                     [&](uint32_t id) { return DscCachedValue(ctx, id) != 0; });
}

bool Custom(StgContext* ctx, uint16_t p) { return DscIsCustomPaperCode(ctx, p) != 0; }

}  // namespace

uint16_t DscFinishPaper(StgContext* ctx) {
  const uint32_t p = StgGetEffectiveOutputSize(ctx);
  // A plain cast would turn 65547 into 11, a code the checks below accept, so values that do not
  // fit become 0 instead.
  return p <= 0xffff ? static_cast<uint16_t>(p) : 0;
}

uint32_t DscFinishFamily811Option(StgContext* ctx, int n) {
  static constexpr uint32_t kOn158[] = {
      kStgIdOutputOption2TypeFIN4NA2, kStgIdOutputOption2TypeFIN4EU, kStgIdOutputOption2TypeFIN4NE,
      kStgIdOutputOption2TypeFIN4NoPunch};
  static constexpr uint32_t kOn162[] = {
      kStgIdOutputOption2TypeFin3000NA2, kStgIdOutputOption2TypeFin3000EU2,
      kStgIdOutputOption2TypeFIN2NE, kStgIdOutputOption2TypeFin3000NA3};
  static constexpr uint32_t kOnOthers[] = {
      kStgIdOutputOption2TypeFIN2NA, kStgIdOutputOption2TypeFIN2EU, kStgIdOutputOption2TypeFIN2NE,
      kStgIdOutputOption2TypeFIN2NoPunch};
  // n counts from 1 and each table holds four IDs, so this check keeps n - 1 inside them.
  if (n < 1 || n > 4) return 0;
  const uint32_t m = DscModelCode(ctx);
  // For n = 1, model 186 gives the FIN4NA2 option, model 162 the Fin3000NA2 option and a model not
  // named here the FIN2NA option.
  if (m == 158 || m == 186 || m == 165) return kOn158[n - 1];
  if (m == 162) return kOn162[n - 1];
  return kOnOthers[n - 1];
}

bool DscFinishFamilyInstalled(StgContext* ctx, DscFinishFamily f) {
  switch (f) {
    case DscFinishFamily::k730:
      // The four FIN4 options also appear under k876, so switching one of them on makes both
      // families count as installed, and k775 through its call below.
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin1Dom, kStgIdOutputOption2TypeFIN4NA2,
                         kStgIdOutputOption2TypeFIN4EU, kStgIdOutputOption2TypeFIN4NE,
                         kStgIdOutputOption2TypeFIN4NoPunch});
    case DscFinishFamily::k759:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin50, kStgIdOutputOption2TypeFIN2NA,
                         kStgIdOutputOption2TypeFIN2EU, kStgIdOutputOption2TypeFIN2NE,
                         kStgIdOutputOption2TypeFIN2NoPunch});
    case DscFinishFamily::k771:
      return AnyOn(ctx, {kStgIdOutputOptionType15});
    case DscFinishFamily::k775:
      // k775 is k730 plus one more option; asking k730 keeps the two lists in step.
      return DscFinishFamilyInstalled(ctx, DscFinishFamily::k730) ||
             AnyOn(ctx, {kStgIdOutputOption2TypeFin2Dom});
    case DscFinishFamily::k795:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin100, kStgIdOutputOption2TypeFIN3NA,
                         kStgIdOutputOption2TypeFIN3EU, kStgIdOutputOption2TypeFIN3NE,
                         kStgIdOutputOption2TypeFIN3NoPunch});
    case DscFinishFamily::k803:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFinMF, kStgIdOutputOption2TypeFIN1NA,
                         kStgIdOutputOption2TypeFIN1EU, kStgIdOutputOption2TypeFIN1NE,
                         kStgIdOutputOption2TypeFIN1NoPunch});
    case DscFinishFamily::k811:
      // The IDs are looked up on each call because they depend on the model; 1 to 4 is the full
      // valid range, so no ID comes back as 0.
      return AnyOn(ctx, {DscFinishFamily811Option(ctx, 1), DscFinishFamily811Option(ctx, 2),
                         DscFinishFamily811Option(ctx, 3), DscFinishFamily811Option(ctx, 4)});
    case DscFinishFamily::k872:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin3Dom});
    case DscFinishFamily::k876:
      return AnyOn(ctx, {kStgIdOutputOption2TypeFin4Dom, kStgIdOutputOption2TypeFIN4NA2,
                         kStgIdOutputOption2TypeFIN4EU, kStgIdOutputOption2TypeFIN4NE,
                         kStgIdOutputOption2TypeFIN4NoPunch});
  }
  return false;
}

bool DscFinishFamilyListed(StgContext* ctx, DscFinishFamily f, uint16_t p, bool extras) {
  const DscFinishPaperLists& lists = DscGetFinishPaperLists();
  const uint32_t m = DscModelCode(ctx);
  switch (f) {
    case DscFinishFamily::k730:
      // With `extras`, papers 11 and 6 are accepted whether or not the family is installed; custom
      // sizes also need model 162.
      return DscPaperListed(lists.family730, p) ||
             (extras && (p == 11 || p == 6 || (m == 162 && Custom(ctx, p))));
    case DscFinishFamily::k759:
    case DscFinishFamily::k803:
      // On model 162, paper 512 is accepted here even without `extras`, whereas k795 and k811
      // require `extras` for it.
      return DscPaperListed(lists.standard, p) || (m == 162 && p == 512) ||
             (extras && (p == 11 || (p == 6 && DscFinishFamilyInstalled(ctx, f)) ||
                         (m == 162 && Custom(ctx, p))));
    case DscFinishFamily::k771:
      // Tested before the list, so on model 146 these two papers are refused even if the list
      // contains them.
      if (m == 146 && (p == 517 || p == 93)) return false;
      return DscPaperListed(lists.family771, p) != 0;
    case DscFinishFamily::k775:
      return DscPaperListed(lists.family775, p) ||
             (extras && p == 6 && DscFinishFamilyInstalled(ctx, f));
    case DscFinishFamily::k795:
      return DscPaperListed(lists.standard, p) ||
             (extras && (p == 11 || (p == 6 && DscFinishFamilyInstalled(ctx, f)) ||
                         (m == 162 && p == 512) || (m == 165 && Custom(ctx, p))));
    case DscFinishFamily::k811:
      return DscPaperListed(lists.standard, p) ||
             (extras &&
              (p == 11 || (p == 6 && DscFinishFamilyInstalled(ctx, f)) || (m == 162 && p == 512)));
    case DscFinishFamily::k872:
      // `extras` has no effect for this family or for k771; the list alone can accept a paper.
      return DscPaperListed(lists.family872, p) != 0;
    case DscFinishFamily::k876:
      // Unlike the other families on the standard list, paper 6 needs no installed option here.
      return DscPaperListed(lists.standard, p) || (extras && (p == 11 || p == 6));
  }
  return false;
}

bool DscFinishPunchPaperOk(StgContext* ctx, DscFinishFamily f) {
  const DscFinishPaperLists& lists = DscGetFinishPaperLists();
  // Two families have exclusion lists of their own and the rest share the general one, so a new
  // family uses the shared list unless it is added here.
  const uint16_t* excluded = f == DscFinishFamily::k730   ? lists.punch_excluded730
                             : f == DscFinishFamily::k775 ? lists.punch_excluded775
                                                          : lists.punch_excluded;
  // The lists name papers that cannot be punched, so a paper found in none of the chosen list's
  // entries passes.
  return DscPaperListed(excluded, DscFinishPaper(ctx)) == 0;
}
