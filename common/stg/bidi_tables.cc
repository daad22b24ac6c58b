/*
 * Gives out pointers to constant lookup tables, with one getter for each table. The default
 * getters return the generated arrays, while the model getters all share one table that holds
 * nothing but its end row, so a walk over a model column finds no match and the caller moves on to
 * the default column. Nothing is allocated, so callers must not free what they get.
 */
#include "common/stg/bidi_tables.h"

namespace {
// A result of 0 ends a table, so a walk stops here without reading the code.
constexpr StgBidiCodeRow kEmpty[] = {{0, 0}};
}  // namespace

const StgBidiCodeRow* StgGetBidiTrayInstalledTable() { return kStgBidiTrayInstalled; }
const StgBidiCodeRow* StgGetBidiTrayOrientTable() { return kStgBidiTrayOrient; }
const StgBidiCodeRow* StgGetBidiTrayPaperTable() { return kStgBidiTrayPaper; }
const StgBidiCodeRow* StgGetBidiTrayMediaTable() { return kStgBidiTrayMedia; }
const StgBidiCodeRow* StgGetBidiTrayLockTable() { return kStgBidiTrayLock; }
const StgBidiCodeRow* StgGetBidiTrayValueTable() { return kStgBidiTrayValue; }
const StgBidiCodeRow* StgGetBidiPaperTable() { return kStgBidiPaper1; }
const StgBidiCodeRow* StgGetBidiPaper2Table() { return kStgBidiPaper2; }
const StgBidiCodeRow* StgGetBidiMediaTable() { return kStgBidiMedia; }
const StgBidiCodeRow* StgGetBidiValueTable() { return kStgBidiOptions; }
const StgBidiCodeRow* StgGetBidiModelTrayInstalledTable() { return kEmpty; }
const StgBidiCodeRow* StgGetBidiModelTrayOrientTable() { return kEmpty; }
const StgBidiCodeRow* StgGetBidiModelTrayPaperTable() { return kEmpty; }
const StgBidiCodeRow* StgGetBidiModelTrayMediaTable() { return kEmpty; }
const StgBidiCodeRow* StgGetBidiModelTrayLockTable() { return kEmpty; }
const StgBidiCodeRow* StgGetBidiModelTrayValueTable() { return kEmpty; }

const uint32_t* StgGetBidiTrayPriority(size_t* count) {
  if (count != nullptr) *count = kStgBidiTrayPriorityCount;
  return kStgBidiTrayPriority;
}
