// Steps of the devmode life cycle that belong to parts not built yet: the
// quality sets.
//
// A null member answers as that part does when it has nothing to do; a test
// may program one. When the part lands its member leaves this table and the
// caller calls it directly.
//
// Thread safety: install before contexts are made; reading is lock-free.
#ifndef COMMON_DEVMODE_SEAMS_H_
#define COMMON_DEVMODE_SEAMS_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

struct StgDevmodeSeams {
  // Quality sets: applies quality set `n` of the printer's list; loads the
  // name of the set `key` names. Null: nothing.
  BOOL (*apply_quality_slot)(StgContext* ctx, int n);
  void (*load_quality_name)(StgContext* ctx, LPCWSTR key);
};

// Programs the seams (copied); null clears every member.
void StgSetDevmodeSeams(const StgDevmodeSeams* seams);
const StgDevmodeSeams& StgGetDevmodeSeams();

#endif  // COMMON_DEVMODE_SEAMS_H_
