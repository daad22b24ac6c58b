// Driver handles: nonzero 32-bit keys into a table of live settings
// contexts. A key is never given out again while its handle lives; a key
// that is not live (never issued, or disabled) names nothing, so a tool
// that passes one gets the answer of handle 0 and nothing is touched.
//
// Thread safety: the table is guarded by its own mutex. The context a
// handle names belongs to the thread using the handle.
#ifndef EXCLUDE_DRIVER_API_HANDLES_H_
#define EXCLUDE_DRIVER_API_HANDLES_H_

#include <cstddef>
#include <cstdint>

struct StgContext;

// A new handle for the context; 0 when the table cannot take it.
uint32_t ApiRegisterHandle(StgContext* ctx);
// The live context of a handle, or null.
StgContext* ApiContextOfHandle(uint32_t handle);
// Removes a live handle and returns its context; null when not live.
StgContext* ApiUnregisterHandle(uint32_t handle);
size_t ApiLiveHandleCount();
// Removes any one live handle and returns its context; null when none is
// left (module detach frees what tools left enabled).
StgContext* ApiUnregisterAnyHandle();

// Forgets every handle (the contexts are not freed) and starts the keys
// again at 1.
void ApiResetHandles();
// The key the next handle is tried at, the live ones kept (tests of the
// wrap).
void ApiSetNextHandleKey(uint32_t next);

#endif  // EXCLUDE_DRIVER_API_HANDLES_H_
