// A scope in which a query may write settings without leaving a trace.
#ifndef COMMON_STG_NO_TRACE_H_
#define COMMON_STG_NO_TRACE_H_

#include <cstdint>
#include <memory>

#include "common/stg/context.h"

// Remembers the rows' change states, the modified flag and the pending
// derived-update word of a context, and puts them back when it goes out of
// scope. The values a query writes are the query's own business. When the
// copy of the change states cannot be allocated, the states are left as the
// query leaves them; the flag and the pending word are still restored.
class StgNoTrace {
 public:
  explicit StgNoTrace(StgContext* ctx);
  ~StgNoTrace();
  StgNoTrace(const StgNoTrace&) = delete;
  StgNoTrace& operator=(const StgNoTrace&) = delete;

 private:
  StgContext* ctx_;
  std::unique_ptr<uint64_t[]> states_;
  BOOL modified_ = FALSE;
  uint32_t pending_ = 0;
};

#endif  // COMMON_STG_NO_TRACE_H_
