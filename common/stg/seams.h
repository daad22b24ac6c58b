// Steps of parts of the settings library that are not built yet.
//
// Each member stands for one step of a part still to come; a null member
// answers as that part does when it has nothing to do, which is what every
// caller gets until the part lands. A test may program a member to reach the
// caller's other paths. When the part lands its member leaves this table and
// the caller calls it directly.
//
// Thread safety: install before contexts are made; reading is lock-free.
#ifndef COMMON_STG_SEAMS_H_
#define COMMON_STG_SEAMS_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

struct StgSeams {
  // No seams are open at present; parts built later add their members here.
};

// Programs the seams (copied); null clears every member.
void StgSetSeams(const StgSeams* seams);
const StgSeams& StgGetSeams();

#endif  // COMMON_STG_SEAMS_H_
