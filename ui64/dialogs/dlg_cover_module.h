// Row 4 of the feature module table (covers, slip sheets and chapters):
// its private block and the part of its notification handler that keeps
// the block through the context's life.
//
// Thread safety: per context, one thread at a time.
#ifndef UI64_DIALOGS_DLG_COVER_MODULE_H_
#define UI64_DIALOGS_DLG_COVER_MODULE_H_

#include <cstdint>

struct StgContext;

// Row 4's private block: the module's saved copy of the chapter array (one
// StgAllocZero block), or null.
struct DlgCoverBlock {
  void* saved_chapters;
};
static_assert(sizeof(DlgCoverBlock) == 8, "row 4 asks for 8 bytes of private data");

// Event 1 (the context's rows were built): the block's pointer is cleared.
// Event 2 (they are being released): the copy it points to is freed and
// the pointer cleared. Both answer 0, so every row hears them. A block
// that could not be allocated (data null) is left alone. Every other
// event goes on to the library's row 4.
int DlgCoverModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

#endif  // UI64_DIALOGS_DLG_COVER_MODULE_H_
