// The graphics module's paper steps: where a landscape page meets a custom
// (free) paper size, the module keeps width and length as the page lies,
// where the library's steps keep them upright. Installed in the module's
// operations table (GrModuleOps), so the library's callers reach them.
//
// Thread safety: per context, one thread at a time.
#ifndef GR64_BASE_GR_PAPER_H_
#define GR64_BASE_GR_PAPER_H_

#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"

// Source paper (settings 40-45, 85, 920-924 and the devmode's paper
// fields) from `code` through setting `setting_id`'s value list. A custom
// size is always exchanged for a landscape devmode (null: the live one),
// in the dot settings and in the devmode's dimensions alike; a side above
// the long-paper limit sets tdmFuncSelectFreeShortOver. Returns the
// devmode's dmFields afterwards (unchanged for a code the description
// refuses).
DWORD GrApplySourcePaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode);

// Destination paper (47-52, 596/597, 915-919). 1024 (same as the source)
// always copies 40-45 into 47-52 and, for a custom source size, caches its
// slot into 915-919; a custom output size is exchanged when its own slot
// lies in landscape. FALSE when nothing was written (a standard code the
// description refuses or has no area for).
BOOL GrApplyOutputPaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode);

// The first merge stage with the module's paper rules: marked sides of at
// least 1 with no paper size, or with a custom code, are a free size
// (incoming custom code, else 256), exchanged for a landscape page, told
// to the group rows (event 44) and stored in 340/341; a listed custom code
// alone takes its slot's sides as the page lies; an orientation alone
// turns a free size (340/341 stored again) or a listed custom size, and
// gives any other paper the description's dimensions.
void GrMergeDevmodePublic(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);

#endif  // GR64_BASE_GR_PAPER_H_
