#include "common/stg/no_trace.h"

#include <new>

#include "common/stg/snapshots.h"

namespace {

thread_local StgNoTrace* t_innermost = nullptr;

}  // namespace

StgNoTrace::StgNoTrace(StgContext* ctx) : ctx_(ctx), outer_(t_innermost) {
  modified_ = ctx->ws != nullptr ? ctx->ws->modified : FALSE;
  pending_ = StgGetPendingFlags(ctx);
  t_innermost = this;
}

StgNoTrace::~StgNoTrace() {
  t_innermost = outer_;
  // Last change first: a row changed twice ends with the word it held
  // before the first.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) it->first->state = it->second;
  if (ctx_->ws != nullptr) ctx_->ws->modified = modified_;
  StgAddPendingFlags(ctx_, 0);
  if (pending_ != 0) StgAddPendingFlags(ctx_, pending_);
}

void StgNoteRowState(const StgItemRow* row) {
  if (row == nullptr) return;
  for (StgNoTrace* scope = t_innermost; scope != nullptr; scope = scope->outer_) {
    // Only rows the context owns are its to put back.
    const auto& items = scope->ctx_->tables.items;
    if (items.rows == nullptr || row < items.rows || row >= items.rows + items.count) continue;
    try {
      scope->saved_.emplace_back(const_cast<StgItemRow*>(row), row->state);
    } catch (const std::bad_alloc&) {
      // The row keeps what the query leaves in it.
    }
  }
}
