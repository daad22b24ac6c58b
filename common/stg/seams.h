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
  // Bidi tray table: the tray value it gives tray code 3, which the chapter
  // row's default trays are reset to (group event 10). Null: 1, the
  // table's value.
  uint32_t (*bidi_default_tray_value)(StgContext* ctx);
};

// Programs the seams (copied); null clears every member.
void StgSetSeams(const StgSeams* seams);
const StgSeams& StgGetSeams();

#endif  // COMMON_STG_SEAMS_H_
