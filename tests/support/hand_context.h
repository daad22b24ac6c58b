// A settings context put together by hand for tests of the typed access
// layer: the context's own copy of the item rows, zeroed live, baseline and
// defaults blocks (16-byte aligned, as the library allocates them) and a
// zeroed work record. No printer, description or resources.
#ifndef TESTS_SUPPORT_HAND_CONTEXT_H_
#define TESTS_SUPPORT_HAND_CONTEXT_H_

#include <cstring>
#include <memory>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/item_table.h"

namespace stg_testing {

class HandContext {
 public:
  HandContext() : rows_(kStgItemCount), ws_(std::make_unique<StgWorkspace>()) {
    StgCloneItemRows(rows_.data(), rows_.size());
    ctx_.tables = *StgGetStaticContext();
    ctx_.tables.items.rows = rows_.data();
    ctx_.block = &blocks_[0];
    ctx_.ws = ws_.get();
    ws_->baseline = &blocks_[1];
    ws_->defaults = &blocks_[2];
  }

  StgContext* ctx() { return &ctx_; }
  StgSettingsBlock& live() { return blocks_[0]; }
  StgSettingsBlock& baseline() { return blocks_[1]; }
  StgSettingsBlock& defaults() { return blocks_[2]; }
  StgItemRow& row(uint32_t id) { return rows_[StgItemIndex(id)]; }
  BYTE* at(size_t block_offset) { return live().bytes + block_offset; }

 private:
  std::vector<StgItemRow> rows_;
  std::unique_ptr<StgWorkspace> ws_;
  struct alignas(16) AlignedBlock : StgSettingsBlock {};
  AlignedBlock blocks_[3] = {};
  StgContext ctx_ = {};
};

}  // namespace stg_testing

#endif  // TESTS_SUPPORT_HAND_CONTEXT_H_
