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
  // No step of this floor is pending.
};

// Programs the seams (copied); null clears every member.
void DscSetSeams(const DscSeams* seams);
const DscSeams& DscGetSeams();

#endif  // COMMON_DSC_SEAMS_H_
