#include "common/stg/context_keep.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"

namespace {

void (*g_free_observer)(const BYTE* bytes, size_t size) = nullptr;

// A copy of a block's bytes, wiped when it goes. Sized once: a vector that
// grew would leave its old buffer unwiped.
struct Bytes {
  std::vector<BYTE> data;
  Bytes() = default;
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  ~Bytes() { Release(); }
  void Release() {
    if (data.empty()) return;
    StgWipe(data.data(), data.size());
    if (g_free_observer != nullptr) g_free_observer(data.data(), data.size());
    std::vector<BYTE>().swap(data);
  }
  // A copy of the same size is taken into the buffer it had; another size
  // gets a new buffer, the old one wiped first.
  void Take(const void* from, size_t size) {
    if (data.size() == size) {
      if (size != 0) std::memcpy(data.data(), from, size);
      return;
    }
    Release();
    const auto* bytes = static_cast<const BYTE*>(from);
    if (size != 0) data.assign(bytes, bytes + size);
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

// A part of the context's state where it lies now.
struct LivePart {
  BYTE* address;
  size_t size;
};

LivePart BlockPart(StgSettingsBlock* block) {
  return {block != nullptr ? block->bytes : nullptr, block != nullptr ? sizeof(*block) : 0};
}

template <typename T>
LivePart ArrayPart(const T* rows, size_t count) {
  return {reinterpret_cast<BYTE*>(const_cast<T*>(rows)), rows != nullptr ? sizeof(T) * count : 0};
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
  StgOuterBlocks outer_blocks;
  std::vector<Bytes> outer;
};

namespace {

// The context's parts in the order of KeptParts: the copied parts, then
// the owned blocks (a block not the library's counts with no bytes).
std::vector<LivePart> LiveParts(const StgContext* ctx, bool dialogs_owned,
                                const StgOuterBlocks& outer) {
  StgWorkspace* ws = ctx->ws;
  std::vector<LivePart> parts = {BlockPart(ctx->block), BlockPart(ws->baseline),
                                 BlockPart(ws->defaults)};
  for (StgSettingsBlock* ring : ws->ring.blocks) parts.push_back(BlockPart(ring));
  parts.push_back(ArrayPart(ctx->model, 1));
  parts.push_back(ArrayPart(ws, 1));
  parts.push_back(ArrayPart(ctx->tables.items.rows, ctx->tables.items.count));
  if (dialogs_owned) {
    parts.push_back(ArrayPart(ctx->tables.dialogs.rows, ctx->tables.dialogs.count));
    for (size_t d = 0; d < ctx->tables.dialogs.count; ++d) {
      const StgDialogDef& page = ctx->tables.dialogs.rows[d];
      parts.push_back(ArrayPart(page.controls, page.control_count));
    }
  }
  for (const void* block : OwnedBlocks(ctx))
    parts.push_back({static_cast<BYTE*>(const_cast<void*>(block)), BlockSize(block)});
  for (const StgOuterBlock& block : outer)
    parts.push_back({static_cast<BYTE*>(block.address), block.size});
  return parts;
}

std::vector<const Bytes*> KeptParts(const StgContextKeep& keep) {
  std::vector<const Bytes*> parts = {&keep.block, &keep.baseline, &keep.defaults};
  for (const Bytes& ring : keep.ring) parts.push_back(&ring);
  parts.push_back(&keep.model);
  parts.push_back(&keep.workspace);
  parts.push_back(&keep.items);
  if (keep.dialogs_owned) {
    parts.push_back(&keep.dialogs);
    for (const Bytes& controls : keep.controls) parts.push_back(&controls);
  }
  for (const OwnedBlock& owned : keep.owned) parts.push_back(&owned.bytes);
  for (const Bytes& outer : keep.outer) parts.push_back(&outer);
  return parts;
}

// The settings blocks come first among the parts: the live block, the
// baseline, the defaults and the snapshot ring.
constexpr size_t kBlockParts = 3 + kStgSnapshotDepth;

// The context points at the blocks it pointed at when the state was kept,
// of the same sizes (their bytes may differ). With `moved_ok`, a library
// block the settings point at may have been made again elsewhere (a
// baseline saved anew copies its font table), as long as it is there.
bool SameBlocks(const StgContext* ctx, const StgContextKeep& keep, const StgOuterBlocks& outer,
                bool moved_ok) {
  if (outer != keep.outer_blocks) return false;
  if (ForeignPointers(ctx) != keep.foreign) return false;
  if (keep.dialogs_owned && DialogControls(ctx) != keep.control_arrays) return false;
  const std::vector<const void*> owned = OwnedBlocks(ctx);
  if (owned.size() != keep.owned.size()) return false;
  for (size_t i = 0; i < owned.size(); ++i) {
    const OwnedBlock& was = keep.owned[i];
    if (BlockSize(owned[i]) != was.size || (owned[i] == nullptr) != (was.address == nullptr))
      return false;
    if (owned[i] != was.address && !(moved_ok && was.size != 0)) return false;
  }
  return true;
}

// A stretch of a part that is neither compared nor put back.
struct Skip {
  size_t from, to;
};
// A settings block's pointer slots name the blocks, which are compared as
// blocks of their own; and the workspace's caches kept for one stamp scope
// are worked out again in any other scope, so they say nothing of the state.
constexpr Skip kBlockSkips[] = {{kStgPointerSlotOffset, kStgPointerSlotsEnd}};
constexpr Skip kWorkspaceSkips[] = {
    {offsetof(StgWorkspace, kept_directory_scope), offsetof(StgWorkspace, language)}};
constexpr size_t kWorkspacePart = kBlockParts + 1;
constexpr size_t kItemsPart = kWorkspacePart + 1;

std::span<const Skip> SkipsOf(size_t part, size_t size) {
  if (part < kBlockParts && size == sizeof(StgSettingsBlock)) return kBlockSkips;
  if (part == kWorkspacePart && size == sizeof(StgWorkspace)) return kWorkspaceSkips;
  return {};
}

// Calls `run(from, to)` for each stretch of [offset, end) outside the skips.
template <typename Run>
void ForKeptStretches(std::span<const Skip> skips, size_t offset, size_t end, Run run) {
  for (const Skip& skip : skips) {
    if (skip.to <= offset || skip.from >= end) continue;
    if (skip.from > offset) run(offset, skip.from);
    offset = std::max(offset, skip.to);
  }
  if (offset < end) run(offset, end);
}

bool SameBytes(size_t part, const BYTE* a, const BYTE* b, size_t size) {
  bool same = true;
  ForKeptStretches(SkipsOf(part, size), 0, size, [&](size_t from, size_t to) {
    same = same && std::memcmp(a + from, b + from, to - from) == 0;
  });
  return same;
}

// Writes `from` (the bytes of [offset, offset + size)) into the part, but
// not over its skips: the blocks the slots name now, and the caches of the
// scope running now, are the ones that count.
void PutRange(size_t part, BYTE* to, size_t part_size, const BYTE* from, size_t offset,
              size_t size) {
  ForKeptStretches(SkipsOf(part, part_size), offset, offset + size,
                   [&](size_t a, size_t b) { std::memcpy(to + a, from + (a - offset), b - a); });
}

// Differences are kept a cache line at a time: fewer, longer ranges.
constexpr size_t kDeltaGrain = 64;

}  // namespace

struct StgContextDelta {
  struct Range {
    size_t part, offset, size;
  };
  std::vector<Range> ranges;
  Bytes bytes;  // the ranges' bytes after the work, one after another
  bool dialogs_owned = false;
  StgOuterBlocks outer_blocks;
};

namespace {

// A no-trace scope open on the context learns of the row states the delta
// writes. Ranges are whole cache lines and a state word never straddles
// one, so each word lies in a range whole or not at all.
static_assert(kDeltaGrain % sizeof(uint64_t) == 0 &&
              offsetof(StgItemRow, state) % sizeof(uint64_t) == 0 &&
              sizeof(StgItemRow) % sizeof(uint64_t) == 0);
void NoteRowStates(const StgContext* ctx, const StgContextDelta& delta) {
  const StgItemRow* rows = ctx->tables.items.rows;
  size_t at = 0;
  for (const StgContextDelta::Range& r : delta.ranges) {
    const size_t from = at;
    at += r.size;
    if (r.part != kItemsPart || rows == nullptr) continue;
    for (size_t i = r.offset / sizeof(StgItemRow);
         i < ctx->tables.items.count && i * sizeof(StgItemRow) < r.offset + r.size; ++i) {
      const size_t word = i * sizeof(StgItemRow) + offsetof(StgItemRow, state);
      if (word < r.offset || word + sizeof(uint64_t) > r.offset + r.size) continue;
      uint64_t state = 0;
      std::memcpy(&state, delta.bytes.data.data() + from + (word - r.offset), sizeof state);
      if (rows[i].state != state) StgNoteRowState(&rows[i]);
    }
  }
}

}  // namespace

namespace {

bool Keepable(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr && ctx->block != nullptr && ctx->model != nullptr &&
         ctx->ws->baseline != nullptr && ctx->ws->defaults != nullptr;
}

template <typename T>
void Resize(std::vector<T>* copies, size_t count) {
  if (copies->size() != count) *copies = std::vector<T>(count);
}

// Takes the context's state into the keep, over what it held.
void Fill(StgContextKeep* keep, const StgContext* ctx, const StgOuterBlocks& outer) {
  const StgWorkspace* ws = ctx->ws;
  keep->block.Take(ctx->block, sizeof(StgSettingsBlock));
  keep->baseline.Take(ws->baseline, sizeof(StgSettingsBlock));
  keep->defaults.Take(ws->defaults, sizeof(StgSettingsBlock));
  for (size_t i = 0; i < kStgSnapshotDepth; ++i)
    keep->ring[i].Take(ws->ring.blocks[i],
                       ws->ring.blocks[i] != nullptr ? sizeof(StgSettingsBlock) : 0);
  keep->model.Take(ctx->model, sizeof(StgModelInfo));
  keep->workspace.Take(ws, sizeof(StgWorkspace));
  keep->items.Take(ctx->tables.items.rows, sizeof(StgItemRow) * ctx->tables.items.count);
  // A context that reads the template's page table owns none to put back.
  keep->dialogs_owned = ctx->tables.dialogs.rows != StgGetStaticContext()->dialogs.rows;
  if (keep->dialogs_owned) {
    keep->dialogs.Take(ctx->tables.dialogs.rows, sizeof(StgDialogDef) * ctx->tables.dialogs.count);
    keep->control_arrays = DialogControls(ctx);
    Resize(&keep->controls, ctx->tables.dialogs.count);
    for (size_t d = 0; d < ctx->tables.dialogs.count; ++d) {
      const StgDialogDef& page = ctx->tables.dialogs.rows[d];
      keep->controls[d].Take(
          page.controls, page.controls != nullptr ? sizeof(StgControlDef) * page.control_count : 0);
    }
  } else {
    keep->dialogs.Release();
    keep->control_arrays.clear();
    Resize(&keep->controls, 0);
  }
  const std::vector<const void*> owned = OwnedBlocks(ctx);
  Resize(&keep->owned, owned.size());
  for (size_t i = 0; i < owned.size(); ++i) keep->owned[i].Take(owned[i]);
  keep->foreign = ForeignPointers(ctx);
  keep->dialog_id = ctx->dialog_id;
  keep->outer_blocks = outer;
  Resize(&keep->outer, outer.size());
  for (size_t i = 0; i < outer.size(); ++i)
    keep->outer[i].Take(outer[i].address, outer[i].address != nullptr ? outer[i].size : 0);
}

}  // namespace

StgContextKeep* StgKeepContextState(const StgContext* ctx, const StgOuterBlocks& outer) {
  if (!Keepable(ctx)) return nullptr;
  auto* keep = new (std::nothrow) StgContextKeep();
  if (keep == nullptr) return nullptr;
  try {
    Fill(keep, ctx, outer);
  } catch (const std::bad_alloc&) {
    delete keep;
    return nullptr;
  }
  return keep;
}

BOOL StgRetakeContextState(StgContextKeep* keep, const StgContext* ctx,
                           const StgOuterBlocks& outer) {
  if (keep == nullptr || !Keepable(ctx)) return FALSE;
  try {
    Fill(keep, ctx, outer);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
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

BOOL StgContextStateIs(const StgContext* ctx, const StgContextKeep* keep,
                       const StgOuterBlocks& outer) {
  if (ctx == nullptr || keep == nullptr || ctx->ws == nullptr || ctx->block == nullptr)
    return FALSE;
  // The live settings first: a state that differs mostly differs there.
  if (keep->block.data.size() != sizeof(StgSettingsBlock) ||
      !SameBytes(0, keep->block.data.data(), ctx->block->bytes, sizeof(StgSettingsBlock)))
    return FALSE;
  try {
    if (!SameBlocks(ctx, *keep, outer, true)) return FALSE;
    const std::vector<LivePart> live = LiveParts(ctx, keep->dialogs_owned, outer);
    const std::vector<const Bytes*> kept = KeptParts(*keep);
    if (live.size() != kept.size()) return FALSE;
    for (size_t i = 0; i < live.size(); ++i) {
      const std::vector<BYTE>& bytes = kept[i]->data;
      if (bytes.size() != live[i].size) return FALSE;
      if (!bytes.empty() && !SameBytes(i, bytes.data(), live[i].address, bytes.size()))
        return FALSE;
    }
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  return TRUE;
}

StgContextDelta* StgDiffContextState(const StgContext* ctx, const StgContextKeep* before,
                                     const StgOuterBlocks& outer) {
  if (ctx == nullptr || before == nullptr || ctx->ws == nullptr || ctx->block == nullptr)
    return nullptr;
  auto* delta = new (std::nothrow) StgContextDelta();
  if (delta == nullptr) return nullptr;
  try {
    if (!SameBlocks(ctx, *before, outer, false)) {
      delete delta;
      return nullptr;
    }
    delta->dialogs_owned = before->dialogs_owned;
    delta->outer_blocks = outer;
    const std::vector<LivePart> live = LiveParts(ctx, before->dialogs_owned, outer);
    const std::vector<const Bytes*> kept = KeptParts(*before);
    if (live.size() != kept.size()) {
      delete delta;
      return nullptr;
    }
    size_t total = 0;
    for (size_t i = 0; i < live.size(); ++i) {
      const std::vector<BYTE>& was = kept[i]->data;
      // A pointer slot the work changed is no change a delta may carry.
      const bool slots_moved =
          i < kBlockParts && was.size() == sizeof(StgSettingsBlock) &&
          std::memcmp(was.data() + kStgPointerSlotOffset, live[i].address + kStgPointerSlotOffset,
                      kStgPointerSlotsEnd - kStgPointerSlotOffset) != 0;
      if (was.size() != live[i].size || slots_moved) {
        delete delta;
        return nullptr;
      }
      // Most parts are as they were: one comparison says so.
      if (was.empty() || std::memcmp(was.data(), live[i].address, was.size()) == 0) continue;
      for (size_t at = 0; at < was.size(); at += kDeltaGrain) {
        const size_t n = std::min(kDeltaGrain, was.size() - at);
        if (std::memcmp(was.data() + at, live[i].address + at, n) == 0) continue;
        std::vector<StgContextDelta::Range>& ranges = delta->ranges;
        if (!ranges.empty() && ranges.back().part == i &&
            ranges.back().offset + ranges.back().size == at) {
          ranges.back().size += n;
        } else {
          ranges.push_back({i, at, n});
        }
        total += n;
      }
    }
    // One buffer of the final size, filled in place: nothing to wipe twice.
    delta->bytes.data.resize(total);
    size_t at = 0;
    for (const StgContextDelta::Range& r : delta->ranges) {
      std::memcpy(delta->bytes.data.data() + at, live[r.part].address + r.offset, r.size);
      at += r.size;
    }
  } catch (const std::bad_alloc&) {
    delete delta;
    return nullptr;
  }
  return delta;
}

BOOL StgApplyContextDelta(StgContext* ctx, const StgContextDelta* delta,
                          const StgOuterBlocks& outer) {
  if (ctx == nullptr || delta == nullptr || ctx->ws == nullptr || ctx->block == nullptr)
    return FALSE;
  if (delta->ranges.empty()) return TRUE;
  if (outer != delta->outer_blocks) return FALSE;
  std::vector<LivePart> live;
  try {
    live = LiveParts(ctx, delta->dialogs_owned, outer);
  } catch (const std::bad_alloc&) {
    return FALSE;
  }
  for (const StgContextDelta::Range& r : delta->ranges)
    if (r.part >= live.size() || live[r.part].size < r.offset + r.size) return FALSE;
  NoteRowStates(ctx, *delta);
  size_t at = 0;
  for (const StgContextDelta::Range& r : delta->ranges) {
    PutRange(r.part, live[r.part].address, live[r.part].size, delta->bytes.data.data() + at,
             r.offset, r.size);
    at += r.size;
  }
  return TRUE;
}

bool StgContextDeltaEmpty(const StgContextDelta* delta) {
  return delta != nullptr && delta->ranges.empty();
}

void StgFreeContextDelta(StgContextDelta* delta) { delete delta; }

namespace stg_test {
void ObserveKeptCopyFrees(void (*observer)(const BYTE* bytes, size_t size)) {
  g_free_observer = observer;
}
}  // namespace stg_test
