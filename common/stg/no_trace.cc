#include "common/stg/no_trace.h"

#include <new>

#include "common/stg/snapshots.h"

StgNoTrace::StgNoTrace(StgContext* ctx) : ctx_(ctx) {
  const auto& items = ctx->tables.items;
  if (items.rows != nullptr && items.count != 0) {
    states_.reset(new (std::nothrow) uint64_t[items.count]);
    if (states_ != nullptr)
      for (size_t i = 0; i < items.count; ++i) states_[i] = items.rows[i].state;
  }
  modified_ = ctx->ws != nullptr ? ctx->ws->modified : FALSE;
  pending_ = StgGetPendingFlags(ctx);
}

StgNoTrace::~StgNoTrace() {
  const auto& items = ctx_->tables.items;
  if (states_ != nullptr && items.rows != nullptr) {
    // Only rows the context owns are ever marked, so only those are written.
    for (size_t i = 0; i < items.count; ++i)
      if (items.rows[i].state != states_[i])
        const_cast<StgItemRow&>(items.rows[i]).state = states_[i];
  }
  if (ctx_->ws != nullptr) ctx_->ws->modified = modified_;
  StgAddPendingFlags(ctx_, 0);
  if (pending_ != 0) StgAddPendingFlags(ctx_, pending_);
}
