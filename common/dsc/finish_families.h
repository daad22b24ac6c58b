// The nine finisher families of the finishing rules (named by their first
// virtual setting): when each is installed, which papers its list takes,
// and what every rule reads first (the effective paper, the tray feed).
//
// Shared by the fit, list and punch-paper rules and by the staple, punch
// and position rules. Thread safety: per context, one thread at a time.
#ifndef COMMON_DSC_FINISH_FAMILIES_H_
#define COMMON_DSC_FINISH_FAMILIES_H_

#include <cstdint>

struct StgContext;

enum class DscFinishFamily { k730, k759, k771, k775, k795, k803, k811, k872, k876 };

// The effective output paper as a 16-bit code; 0 when there is none.
uint16_t DscFinishPaper(StgContext* ctx);

// Any of the family's option settings is on. Family 811's four options
// depend on the model (DscFinishFamily811Option).
bool DscFinishFamilyInstalled(StgContext* ctx, DscFinishFamily family);
// Family 811's model-chosen options M1-M4 (n = 1-4).
uint32_t DscFinishFamily811Option(StgContext* ctx, int n);

// The family's list test; `extras` lets the family's extra papers pass.
// Families 771 and 872 take no flag.
bool DscFinishFamilyListed(StgContext* ctx, DscFinishFamily family, uint16_t paper, bool extras);

// The paper is not in the family's punch-excluded list.
bool DscFinishPunchPaperOk(StgContext* ctx, DscFinishFamily family);

#endif  // COMMON_DSC_FINISH_FAMILIES_H_
