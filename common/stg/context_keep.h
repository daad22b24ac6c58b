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

#include "common/stg/context.h"

struct StgContextKeep;

// The state of a full context (one with a live block); null when the context
// has none or memory is short.
StgContextKeep* StgKeepContextState(const StgContext* ctx);
// Puts the kept state back. FALSE, with nothing changed, when the context no
// longer owns the blocks it owned when the state was taken.
BOOL StgRestoreContextState(StgContext* ctx, const StgContextKeep* keep);
// Null is ignored.
void StgFreeContextKeep(StgContextKeep* keep);

#endif  // COMMON_STG_CONTEXT_KEEP_H_
