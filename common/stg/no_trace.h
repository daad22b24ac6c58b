// A scope in which a query may write settings without leaving a trace.
#ifndef COMMON_STG_NO_TRACE_H_
#define COMMON_STG_NO_TRACE_H_

#include <cstdint>
#include <utility>
#include <vector>

#include "common/stg/context.h"

// Remembers the modified flag and the pending derived-update word of a
// context, and the state word of each of its rows as the row held it before
// its first change inside the scope, and puts them back when it goes out of
// scope. Every change of a row's state word (change marks and category
// bits alike) is announced first through StgNoteRowState, so only the rows
// that change are copied, and a scope in which none changes copies nothing.
// The values a query writes are the query's own business. When the copy of
// a row's state cannot be allocated, that state is left as the query leaves
// it; the flag and the pending word are still restored.
// Thread safety: a scope belongs to the thread that made it; scopes nest
// and end in the reverse order.
class StgNoTrace {
 public:
  explicit StgNoTrace(StgContext* ctx);
  ~StgNoTrace();
  StgNoTrace(const StgNoTrace&) = delete;
  StgNoTrace& operator=(const StgNoTrace&) = delete;

 private:
  friend void StgNoteRowState(const StgItemRow* row);

  StgContext* ctx_;
  StgNoTrace* outer_;
  // Each announced change with the word the row held before it, in order.
  std::vector<std::pair<StgItemRow*, uint64_t>> saved_;
  BOOL modified_ = FALSE;
  uint32_t pending_ = 0;
};

// Announces that the state word of `row` is about to change: every scope of
// this thread whose context owns the row keeps the word the row holds now.
// Whoever writes a row's state word calls this first. Null is ignored.
void StgNoteRowState(const StgItemRow* row);

#endif  // COMMON_STG_NO_TRACE_H_
