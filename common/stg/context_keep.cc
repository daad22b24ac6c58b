#include "common/stg/context_keep.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"

namespace {

// A copy of a block's bytes, wiped when it goes.
struct Bytes {
  std::vector<BYTE> data;
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() {
    if (!data.empty()) StgWipe(data.data(), data.size());
  }
  void Take(const void* from, size_t size) {
    data.resize(size);
    if (size != 0) std::memcpy(data.data(), from, size);
  }
  void PutBack(void* to) const {
    if (!data.empty()) std::memcpy(to, data.data(), data.size());
  }
  bool Same(const void* as) const {
    return data.empty() || std::memcmp(data.data(), as, data.size()) == 0;
  }
};

// A block the context owns that the rounds of work are not expected to
// touch: it must be the same block, of the same size and bytes, to put the
// rest back. Blocks of the stores and handlers may hold further blocks.
// Blocks not the library's (a size of 0) are compared by address alone.
size_t BlockSize(const void* block) {
  if (block == nullptr) return 0;
  const DWORD error = GetLastError();
  const size_t size = GlobalSize(const_cast<void*>(block));
  SetLastError(error);
  return size;
}

struct OwnedBlock {
  const void* address = nullptr;
  size_t size = 0;
  Bytes bytes;

  void Take(const void* block) {
    address = block;
    size = BlockSize(block);
    bytes.Take(block, size);
  }
  bool Holds(const void* block) const {
    return block == address && BlockSize(block) == size && bytes.Same(block);
  }
};

// The blocks the work record and the live block point at, in one order.
std::vector<const void*> OwnedBlocks(const StgContext* ctx) {
  const StgWorkspace* ws = ctx->ws;
  std::vector<const void*> blocks;
  for (size_t slot = 0; slot < kStgPointerSlotCount; ++slot) {
    blocks.push_back(StgGetBlockPointer(ctx->block, slot));
    blocks.push_back(StgGetBlockPointer(ws->baseline, slot));
    blocks.push_back(StgGetBlockPointer(ws->defaults, slot));
  }
  for (void* table : ws->ring.cancel_font_table) blocks.push_back(table);
  blocks.push_back(ws->chapter_array);
  for (void* slot : ws->preset_slots) blocks.push_back(slot);
  blocks.push_back(ws->handler_rows);
  for (uint32_t i = 0; ws->handler_rows != nullptr && i < ws->handler_count; ++i)
    blocks.push_back(ws->handler_rows[i].data);
  return blocks;
}

// Pointers of the work record whose blocks are not the context's to copy
// (records of other units, bound libraries, windows): only their identity
// is checked.
std::vector<const void*> ForeignPointers(const StgContext* ctx) {
  const StgWorkspace* ws = ctx->ws;
  return {ws->supplied_printer,
          ws->supplied_driver,
          ws->api_record,
          ws->api_driver_state,
          ws->job_control,
          ws->ui_window,
          ws->ui_objects,
          ws->eval_stack,
          ws->baseline,
          ws->defaults,
          ws->ring.blocks[0],
          ws->ring.blocks[1],
          ws->ring.blocks[2],
          ctx->block,
          ctx->model,
          ctx->tables.items.rows,
          ctx->tables.dialogs.rows,
          ctx->image};
}

std::vector<const void*> DialogControls(const StgContext* ctx) {
  std::vector<const void*> controls;
  for (size_t d = 0; d < ctx->tables.dialogs.count; ++d)
    controls.push_back(ctx->tables.dialogs.rows[d].controls);
  return controls;
}

}  // namespace

struct StgContextKeep {
  Bytes block, baseline, defaults, ring[kStgSnapshotDepth];
  Bytes model, workspace, items, dialogs;
  std::vector<Bytes> controls;
  std::vector<OwnedBlock> owned;
  std::vector<const void*> foreign;
  std::vector<const void*> control_arrays;
  bool dialogs_owned = false;
  uint64_t dialog_id = 0;
};

StgContextKeep* StgKeepContextState(const StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr || ctx->model == nullptr ||
      ctx->ws->baseline == nullptr || ctx->ws->defaults == nullptr)
    return nullptr;
  auto* keep = new (std::nothrow) StgContextKeep();
  if (keep == nullptr) return nullptr;
  try {
    const StgWorkspace* ws = ctx->ws;
    keep->block.Take(ctx->block, sizeof(StgSettingsBlock));
    keep->baseline.Take(ws->baseline, sizeof(StgSettingsBlock));
    keep->defaults.Take(ws->defaults, sizeof(StgSettingsBlock));
    for (size_t i = 0; i < kStgSnapshotDepth; ++i)
      if (ws->ring.blocks[i] != nullptr)
        keep->ring[i].Take(ws->ring.blocks[i], sizeof(StgSettingsBlock));
    keep->model.Take(ctx->model, sizeof(StgModelInfo));
    keep->workspace.Take(ws, sizeof(StgWorkspace));
    keep->items.Take(ctx->tables.items.rows, sizeof(StgItemRow) * ctx->tables.items.count);
    // A context that reads the template's page table owns none to put back.
    keep->dialogs_owned = ctx->tables.dialogs.rows != StgGetStaticContext()->dialogs.rows;
    if (keep->dialogs_owned) {
      keep->dialogs.Take(ctx->tables.dialogs.rows,
                         sizeof(StgDialogDef) * ctx->tables.dialogs.count);
      keep->control_arrays = DialogControls(ctx);
      keep->controls = std::vector<Bytes>(ctx->tables.dialogs.count);
      for (size_t d = 0; d < ctx->tables.dialogs.count; ++d) {
        const StgDialogDef& page = ctx->tables.dialogs.rows[d];
        if (page.controls != nullptr)
          keep->controls[d].Take(page.controls, sizeof(StgControlDef) * page.control_count);
      }
    }
    const std::vector<const void*> owned = OwnedBlocks(ctx);
    keep->owned = std::vector<OwnedBlock>(owned.size());
    for (size_t i = 0; i < owned.size(); ++i) keep->owned[i].Take(owned[i]);
    keep->foreign = ForeignPointers(ctx);
    keep->dialog_id = ctx->dialog_id;
  } catch (const std::bad_alloc&) {
    delete keep;
    return nullptr;
  }
  return keep;
}

BOOL StgRestoreContextState(StgContext* ctx, const StgContextKeep* keep) {
  if (ctx == nullptr || keep == nullptr || ctx->ws == nullptr || ctx->block == nullptr)
    return FALSE;
  try {
    if (ForeignPointers(ctx) != keep->foreign) return FALSE;
    if (keep->dialogs_owned && DialogControls(ctx) != keep->control_arrays) return FALSE;
    const std::vector<const void*> owned = OwnedBlocks(ctx);
    if (owned.size() != keep->owned.size()) return FALSE;
    for (size_t i = 0; i < owned.size(); ++i)
      if (!keep->owned[i].Holds(owned[i])) return FALSE;
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  StgWorkspace* ws = ctx->ws;
  // Every pointer of these copies is the one the context holds now (checked
  // above), so the bytes put back point at the same blocks.
  keep->block.PutBack(ctx->block);
  keep->baseline.PutBack(ws->baseline);
  keep->defaults.PutBack(ws->defaults);
  for (size_t i = 0; i < kStgSnapshotDepth; ++i)
    if (ws->ring.blocks[i] != nullptr) keep->ring[i].PutBack(ws->ring.blocks[i]);
  keep->model.PutBack(ctx->model);
  keep->workspace.PutBack(ws);
  // A no-trace scope open on the context learns of the row states this
  // changes.
  const size_t kept_rows = keep->items.data.size() / sizeof(StgItemRow);
  for (size_t i = 0; i < kept_rows && i < ctx->tables.items.count; ++i) {
    uint64_t state = 0;
    std::memcpy(&state,
                keep->items.data.data() + i * sizeof(StgItemRow) + offsetof(StgItemRow, state),
                sizeof state);
    if (ctx->tables.items.rows[i].state != state) StgNoteRowState(&ctx->tables.items.rows[i]);
  }
  keep->items.PutBack(const_cast<StgItemRow*>(ctx->tables.items.rows));
  if (keep->dialogs_owned) {
    keep->dialogs.PutBack(const_cast<StgDialogDef*>(ctx->tables.dialogs.rows));
    for (size_t d = 0; d < ctx->tables.dialogs.count; ++d)
      if (ctx->tables.dialogs.rows[d].controls != nullptr)
        keep->controls[d].PutBack(const_cast<StgControlDef*>(ctx->tables.dialogs.rows[d].controls));
  }
  ctx->dialog_id = keep->dialog_id;
  return TRUE;
}

void StgFreeContextKeep(StgContextKeep* keep) { delete keep; }
