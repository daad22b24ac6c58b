// The device state's life: enable (state, settings context, devmode merge,
// rendering settings, GDIINFO and DEVINFO), complete and disable, and the
// clip cache record the state carries.
//
// Leaves nothing behind: a failed enable and every disable free the pool
// and all it holds; the settings context goes back to the context cache.
#ifndef GR64_DEVICE_GR_DEVICE_H_
#define GR64_DEVICE_GR_DEVICE_H_

#include "platform/base/win_types.h"

struct GrPdev;
struct GrClipCache;

// The common release step: the devmode copy back to the pool, the module
// handle cleared, the settings context released to the cache, the magic
// words cleared and the pool destroyed (the state with it).
void GrReleasePdevParts(GrPdev* pdev);

// A clip cache record from the state's pool, not valid; null when memory
// is short.
GrClipCache* GrCreateClipCache(GrPdev* pdev);
// Clears the valid flag (nothing for null); the kind stays.
void GrResetClipCache(GrClipCache* cache);
// Returns the record to the pool.
void GrFreeClipCache(GrPdev* pdev, GrClipCache* cache);

// A document the engine left open and no reset took over: it is ended and
// closed on the output side, its library freed and the document flag
// cleared.
void GrAbandonOpenDocument(GrPdev* pdev);

#endif  // GR64_DEVICE_GR_DEVICE_H_
