// Staple and punch positions: whether each finisher family can staple or
// punch at the chosen position code for the paper, the tray's feed
// orientation and the sheet's direction, and at which edge of the sheet
// the chosen position lies (the position class behind 827 and 828).
//
// A staple code other than '!', '"', 'A', 'B', 'C', 'D', '1', '2' and a
// punch code outside kDscPunchCodes are refused by every rule, whatever the
// stored value. Thread safety: per context, one thread at a time.
#ifndef COMMON_DSC_FINISH_POSITIONS_H_
#define COMMON_DSC_FINISH_POSITIONS_H_

#include <cstdint>

struct StgContext;

// The codes the rules know, in the order the tool lists them.
inline constexpr uint16_t kDscStapleCodes[] = {'!', '"', 'A', 'B', 'C', 'D', '1', '2'};
inline constexpr uint16_t kDscPunchCodes[] = {1, 2, 3, 17, 18, 19, 33, 34, 35, 49, 50, 51, 66};

// StapleAllowed of the families 730-876 and of family 787 (792).
int DscFinCond734StapleAllowed(StgContext* ctx);
int DscFinCond763StapleAllowed(StgContext* ctx);
int DscFinCond774StapleAllowed(StgContext* ctx);
int DscFinCond779StapleAllowed(StgContext* ctx);
int DscFinCond792StapleAllowed(StgContext* ctx);
int DscFinCond799StapleAllowed(StgContext* ctx);
int DscFinCond807StapleAllowed(StgContext* ctx);
int DscFinCond815StapleAllowed(StgContext* ctx);
int DscFinCond875StapleAllowed(StgContext* ctx);
int DscFinCond880StapleAllowed(StgContext* ctx);

// PunchAllowed of the families with a punch.
int DscFinCond733PunchAllowed(StgContext* ctx);
int DscFinCond762PunchAllowed(StgContext* ctx);
int DscFinCond778PunchAllowed(StgContext* ctx);
int DscFinCond798PunchAllowed(StgContext* ctx);
int DscFinCond806PunchAllowed(StgContext* ctx);
int DscFinCond814PunchAllowed(StgContext* ctx);
int DscFinCond879PunchAllowed(StgContext* ctx);

// The edge of the chosen staple or punch position for the sheet as it
// runs: 1 or 2 for the two edges, 3 for none (staple off, or a code not
// bound to an edge), 0 when no finisher is installed, the paper is not
// supported or the code is unknown. The first installed of eleven
// finishers decides.
int DscFinishPositionClass(StgContext* ctx);
int DscFinCond827PositionIs1(StgContext* ctx);
int DscFinCond828PositionIs2(StgContext* ctx);

#endif  // COMMON_DSC_FINISH_POSITIONS_H_
