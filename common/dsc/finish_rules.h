// The finishing virtual settings 723-914: values the constraint programs
// read like settings, computed from the live settings at each read.
//
// Nine finisher families share one table (install options, paper list,
// extras, model exceptions; finish_families.h) behind the roles FitsFeed0,
// FitsFeed1, PaperListed, PaperListedModel and PunchPaperOk; family 787 and
// the tray, size-class, resolution and lock rules have predicates of their
// own. The StapleAllowed, PunchAllowed and position-class entries are in
// finish_positions.h.
//
// Reading 835 re-derives the resolution and paper settings; it runs in a
// no-trace scope, so an evaluation leaves no change marks.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DSC_FINISH_RULES_H_
#define COMMON_DSC_FINISH_RULES_H_

#include <cstddef>
#include <cstdint>

struct StgContext;

inline constexpr uint16_t kDscFirstFinishId = 723;
inline constexpr uint16_t kDscLastFinishId = 914;

// The value of a finishing virtual setting: 0 or 1 (841 passes on the fit
// test's result); 0 for an ID that is not computed or is outside 723-914.
int DscEvalVirtualSetting(StgContext* ctx, uint16_t id);

// One dispatcher row; every row has its predicate.
struct DscFinishRule {
  uint16_t id;
  const char* role;
  int (*predicate)(StgContext* ctx);
};
// The rows in ID order; `count` receives their number.
const DscFinishRule* DscFinishRules(size_t* count);
// The row of `id`; null when the ID is not computed.
const DscFinishRule* DscFindFinishRule(uint16_t id);

// Family predicates.
#define DSC_FINISH_FAMILY(ff0, ff1, listed, listed_model, punch_ok) \
  int DscFinCond##ff0##FitsFeed0(StgContext* ctx);                  \
  int DscFinCond##ff1##FitsFeed1(StgContext* ctx);                  \
  int DscFinCond##listed##PaperListed(StgContext* ctx);             \
  int DscFinCond##listed_model##PaperListedModel(StgContext* ctx);  \
  int DscFinCond##punch_ok##PunchPaperOk(StgContext* ctx);
DSC_FINISH_FAMILY(730, 731, 732, 735, 736)
DSC_FINISH_FAMILY(759, 760, 761, 764, 765)
DSC_FINISH_FAMILY(775, 776, 777, 780, 781)
DSC_FINISH_FAMILY(795, 796, 797, 800, 801)
DSC_FINISH_FAMILY(803, 804, 805, 808, 809)
DSC_FINISH_FAMILY(811, 812, 813, 816, 817)
DSC_FINISH_FAMILY(876, 877, 878, 881, 882)
#undef DSC_FINISH_FAMILY
int DscFinCond771FitsFeed0(StgContext* ctx);
int DscFinCond772FitsFeed1(StgContext* ctx);
int DscFinCond773PaperListed(StgContext* ctx);
int DscFinCond872FitsFeed0(StgContext* ctx);
int DscFinCond873FitsFeed1(StgContext* ctx);
int DscFinCond874PaperListed(StgContext* ctx);

// Family 787.
int DscFinCond787LargeFeed0(StgContext* ctx);
int DscFinCond788SmallFeed1(StgContext* ctx);
int DscFinCond789A4LetterFeed0(StgContext* ctx);
int DscFinCond790FitsFeed0(StgContext* ctx);
int DscFinCond791PaperListed(StgContext* ctx);

// Sources holding the effective paper (824 serves 829 too).
int DscFinCond820Source7HasPaper(StgContext* ctx);
int DscFinCond821Source1HasPaper(StgContext* ctx);
int DscFinCond822Source3HasPaper(StgContext* ctx);
int DscFinCond823Source2HasPaper(StgContext* ctx);
int DscFinCond824Source256HasPaper(StgContext* ctx);
int DscFinCond825Source11HasPaper(StgContext* ctx);
int DscFinCond826Source4HasPaper(StgContext* ctx);
int DscFinCond830Source261HasPaper(StgContext* ctx);
int DscFinCond832Source262HasPaper(StgContext* ctx);
int DscFinCond833Source263HasPaper(StgContext* ctx);

// The main source holds the paper of a function's tray.
int DscFinCond836MainSourceHoldsCoverPaper(StgContext* ctx);
int DscFinCond837MainSourceHoldsSlipPaper(StgContext* ctx);
int DscFinCond838MainSourceHoldsBackCoverPaper(StgContext* ctx);
int DscFinCond839MainSourceHoldsChapterPaper(StgContext* ctx);
int DscFinCond840MainSourceHoldsReverseCoverPaper(StgContext* ctx);
int DscFinCond841FitPaperDiffers(StgContext* ctx);

// 845 (a = 1) and 846 (a = 0): the model's sources can take the paper for
// the sheet direction `a`.
int DscHasModelPositionEntry(StgContext* ctx, int a);

#endif  // COMMON_DSC_FINISH_RULES_H_
