// A context's state kept to be put back: a caller that holds one context for
// many rounds of work (the PJL-command handle) takes its state once it is
// built and puts it back before each round, so the round starts from what a
// new build would give without reading the printer's files again.
//
// The state is the live block and its copies, the item and page rows, the
// model copy, the work record and every block the context owns through them
// (font tables, chapter array, preset slots, group handler data), byte for
// byte. What the context points at must still be the same blocks of the same
// sizes when the state is put back; a context that took or let go of a block
// since (a library bound, an array grown) is refused, and the caller builds
// a new one. Copies of settings carry secrets: they are wiped when freed.
// Thread safety: as the context (one thread at a time).
#ifndef COMMON_STG_CONTEXT_KEEP_H_
#define COMMON_STG_CONTEXT_KEEP_H_

#include <cstddef>
#include <vector>

#include "common/stg/context.h"

struct StgContextKeep;

// A block outside the context that a caller's work reads and writes along
// with it (a record another unit hangs on the context): kept, compared and
// diffed with the context's state when the caller names it, in the same
// order each time.
struct StgOuterBlock {
  void* address;
  size_t size;
  bool operator==(const StgOuterBlock&) const = default;
};
using StgOuterBlocks = std::vector<StgOuterBlock>;

// The state of a full context (one with a live block), with the outer blocks
// given; null when the context has none or memory is short.
StgContextKeep* StgKeepContextState(const StgContext* ctx, const StgOuterBlocks& outer = {});
// Takes the context's state into a keep anew, over what it held: copies of
// the same size reuse their buffers (a state kept round after round costs no
// allocation), others are wiped before they go. FALSE when the context has
// no live block or memory is short: the keep is then not to be used, only
// retaken or freed.
BOOL StgRetakeContextState(StgContextKeep* keep, const StgContext* ctx,
                           const StgOuterBlocks& outer = {});
// Puts the context's kept state back (outer blocks are not put back). FALSE,
// with nothing changed, when the context no longer owns the blocks it owned
// when the state was taken.
BOOL StgRestoreContextState(StgContext* ctx, const StgContextKeep* keep);
// Null is ignored.
void StgFreeContextKeep(StgContextKeep* keep);

// TRUE when the context's state is the kept one byte for byte: the same
// blocks of the same sizes, every copied part and owned block with the
// bytes it had. A piece of work that reads nothing else then gives what it
// gave on the kept state. Left out: a settings block's pointer slots, whose
// tables are compared as blocks of their own (a table made again elsewhere
// with the same bytes is the same), and the workspace's caches kept for one
// stamp scope, which are worked out again in any other. The outer blocks
// must be those the state was kept with, at the same addresses and of the
// same sizes.
BOOL StgContextStateIs(const StgContext* ctx, const StgContextKeep* keep,
                       const StgOuterBlocks& outer = {});

// What a piece of work changed: the bytes of the context's state that now
// differ from a state kept before the work, owned blocks included. Null
// when the context no longer owns the same blocks of the same sizes or the
// work moved a pointer slot (it took or let go of a block: no delta can say
// that), or memory is short. A delta never writes the pointer slots or the
// scope's caches: those the context holds when it is written stay.
// Its copies carry secrets: they are wiped when freed.
struct StgContextDelta;
StgContextDelta* StgDiffContextState(const StgContext* ctx, const StgContextKeep* before,
                                     const StgOuterBlocks& outer = {});
// Writes the delta's bytes into the context. Only meant for a context whose
// state is the one the delta was taken against (StgContextStateIs with that
// keep): it then holds what the work left. Row states it changes are
// announced to the thread's no-trace scopes (no_trace.h). FALSE, nothing
// changed, when a part the delta names is missing or smaller.
BOOL StgApplyContextDelta(StgContext* ctx, const StgContextDelta* delta,
                          const StgOuterBlocks& outer = {});
// True when the delta changes nothing.
bool StgContextDeltaEmpty(const StgContextDelta* delta);
// Null is ignored.
void StgFreeContextDelta(StgContextDelta* delta);

namespace stg_test {
// Called with every kept copy's bytes just before they are freed (after
// the wipe), so that a test can see what freed memory held; null stops it.
void ObserveKeptCopyFrees(void (*observer)(const BYTE* bytes, size_t size));
}  // namespace stg_test

#endif  // COMMON_STG_CONTEXT_KEEP_H_
