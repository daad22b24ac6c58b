// Steps of the description floor's parts that are not built yet.
//
// A null member answers as that part does when it has nothing to do; a test
// may program one. When the part lands its member leaves this table and the
// caller calls it directly.
//
// Thread safety: install before contexts are made; reading is lock-free.
#ifndef COMMON_DSC_SEAMS_H_
#define COMMON_DSC_SEAMS_H_

#include <cstdint>

struct StgContext;

struct DscSeams {
  // Colour-matching list: the list conditions 1292-1294. Null: 0.
  int32_t (*cmm_list_condition)(StgContext* ctx, uint32_t id);
};

// Programs the seams (copied); null clears every member.
void DscSetSeams(const DscSeams* seams);
const DscSeams& DscGetSeams();

#endif  // COMMON_DSC_SEAMS_H_
