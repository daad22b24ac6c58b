// Private to the engine: the table behind its handles and the registry of
// the object pointers it hands to drivers.
//
// A handle names a slot and the slot's generation, so a handle of a deleted
// object (stale) or of another kind of object (foreign) finds nothing
// instead of reaching freed or wrong memory. The table does not own the
// objects; each kind's file owns its records and counts them.
//
// Thread safety: every function may be called from any thread; the table
// has its own lock, which is never held while a driver runs.
#ifndef PLATFORM_GDI_OBJECT_TABLE_H_
#define PLATFORM_GDI_OBJECT_TABLE_H_

#include <cstdint>

namespace platform::gdi {

enum class ObjectKind : uint8_t {
  kSurface = 1,
  kPalette = 2,
  kDevice = 3,
  kBrush = 4,
  kXlate = 5,
  kClip = 6,
  kPath = 10,
  kXform = 11,
};

// Enters object under a new handle (never 0); 0 when the table is full.
uintptr_t AddHandle(ObjectKind kind, void* object);
// The object behind handle when it is live and of kind, else null.
void* FindHandle(uintptr_t handle, ObjectKind kind);
// Ends the handle and returns its object (null when it was not live): later
// lookups of it find nothing, and of two threads ending it only one gets
// the object.
void* TakeHandle(uintptr_t handle, ObjectKind kind);

// Registry of objects handed out by address (SURFOBJ, BRUSHOBJ, XLATEOBJ):
// a pointer the engine did not hand out, or no longer owns, is refused.
void AddAddress(ObjectKind kind, const void* address, void* object);
void* FindAddress(ObjectKind kind, const void* address);
void RemoveAddress(ObjectKind kind, const void* address);

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_OBJECT_TABLE_H_
