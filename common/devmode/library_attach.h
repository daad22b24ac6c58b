// The settings library's part of a module's attach and detach.
//
// Every module (and the tavo tool, which plays the callers) runs the same
// steps when it is loaded and unloaded; the module kind only selects the
// operations table. Not thread-safe: the loader calls these once.
#ifndef COMMON_DEVMODE_LIBRARY_ATTACH_H_
#define COMMON_DEVMODE_LIBRARY_ATTACH_H_

#include "common/stg/module_ops.h"
#include "platform/base/win_types.h"

// Module attach: sets up the cache sections (and empties the context
// caches), connects the settings context to the description image cache,
// the printer-name cache and the cache sections, installs the driver's PJL
// command table (the settings core's value lists) and the module's
// operations table. Returns TRUE; a cache section that fails here is set up
// again at its first use.
BOOL StgLibraryAttach(HMODULE module, const StgModuleOps* ops);

// Module detach: frees the parked contexts (they take the cache sections),
// the in-process description images and the cache sections, and takes the
// command table out again.
void StgLibraryDetach();

#endif  // COMMON_DEVMODE_LIBRARY_ATTACH_H_
