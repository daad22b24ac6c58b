// Scopes and output helpers of the capability answers that set settings
// for the duration of a query, and the one writer of their u32 lists.
//
// Each scope puts back what it changed on every path, together with the
// change marks, the modified flag and the pending word (StgNoTrace).
// Thread safety: the context's thread.
#ifndef EXCLUDE_CAPS_API_CAP_SCOPES_H_
#define EXCLUDE_CAPS_API_CAP_SCOPES_H_

#include <cstdint>
#include <vector>

#include "common/stg/no_trace.h"

struct StgContext;

// tdmAdjustMode set to 0 while it is 1, for the scope's life.
class ApiAdjustModeOff {
 public:
  explicit ApiAdjustModeOff(StgContext* ctx);
  ~ApiAdjustModeOff();
  ApiAdjustModeOff(const ApiAdjustModeOff&) = delete;
  ApiAdjustModeOff& operator=(const ApiAdjustModeOff&) = delete;

 private:
  StgContext* ctx_;
  StgNoTrace no_trace_;
  uint64_t before_ = 0;
  bool changed_ = false;
};

// A settings change that is rolled back when the scope ends. When the
// change cannot be opened (three already open), ok() is false and the
// caller changes nothing.
class ApiRolledBackChange {
 public:
  explicit ApiRolledBackChange(StgContext* ctx);
  ~ApiRolledBackChange();
  ApiRolledBackChange(const ApiRolledBackChange&) = delete;
  ApiRolledBackChange& operator=(const ApiRolledBackChange&) = delete;
  bool ok() const { return open_; }

 private:
  StgContext* ctx_;
  StgNoTrace no_trace_;
  bool open_ = false;
};

// Writes the values to `out` (when given) and answers their count.
int32_t ApiPutValues(void* out, const std::vector<uint32_t>& values);

#endif  // EXCLUDE_CAPS_API_CAP_SCOPES_H_
