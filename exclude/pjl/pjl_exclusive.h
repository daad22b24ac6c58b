// The exclusive handle of the PJL-command interface: one printer, its own
// settings context in PJL-command mode, and the slots through which the
// interface tracks the settings it has given a value.
//
// A tool holds the handle as an opaque pointer. Every handle the interface
// gives out is recorded in a set of live handles; a pointer that is not in
// the set (never given, or already freed) is refused (-1) by every call and
// ignored by ApiFreeExclusive, so a stale or forged pointer is never read.
// Thread safety: the live set is guarded; calls on one handle are expected
// one at a time.
#ifndef EXCLUDE_PJL_PJL_EXCLUSIVE_H_
#define EXCLUDE_PJL_PJL_EXCLUSIVE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct ApiKeptContext;

// Slots cover setting IDs 1-724 at index ID - 1; 723 and 724 exist only as
// slots (724 is the booklet state), IDs up to 722 are also settings.
inline constexpr int32_t kApiSlotCount = 724;
inline constexpr uint32_t kApiLastSettingSlot = 722;

struct ApiExclusiveHandle {
  StgContext* context;   // none while none is loaded
  HANDLE printer;        // opened with OpenPrinterW
  int32_t slot_count;    // kApiSlotCount
  BYTE* set_flags;       // slot_count bytes; non-zero: the slot holds a value
  int32_t* slot_values;  // slot_count values
  int32_t base_length;   // bytes of base_text with its NUL; 0 = none
  char* base_text;
  int32_t change_length;  // bytes of change_text with its NUL; 0 = none
  char* change_text;
  // The context's state as a reload built it and the files that build read:
  // a reload puts the state back while none of them changed. Null: none.
  ApiKeptContext* kept;
};

// The slot of `setting_id` when it is set: true with its value.
bool ApiSlotValue(const ApiExclusiveHandle* handle, uint64_t setting_id, int32_t* value);

// The user code in the ANSI code page holds at most this many bytes.
inline constexpr int kApiUserCodeBytes = 8;

// Opens a handle on the printer (ANSI name): opens it, loads a context in
// PJL-command mode (the bidi check may ask the device) with the user code
// of the job-control library, and empties the slots. Null on any failure,
// with everything acquired released.
ApiExclusiveHandle* ApiGetExclusive(LPCSTR printer_name);
// Frees a live handle (reset, context released and the context cache
// emptied, printer closed); null and unknown pointers are ignored.
void ApiFreeExclusive(ApiExclusiveHandle* handle);
// True when the pointer is a live handle with a context.
bool ApiIsLiveExclusive(const ApiExclusiveHandle* handle);
// The interface's buffer protocol for `length` bytes: `*size` (may be null)
// gets the length; 0 when they were copied or there are none, 1 when the
// buffer is null or shorter (nothing copied), -1 past an int's range.
int ApiAnswerBytes(const char* bytes, size_t length, int capacity, char* buffer, int* size);

// (Re)creates the handle's context (releasing the one it holds and emptying
// the context cache), runs the bidi availability check (`query_device`: ask
// the device when nothing is recorded) and writes the job-control library's
// user code into 203 `tdmUserCode`, cut at a character boundary to at most
// 8 ANSI bytes. 0, or -1 when no context can be made.
int ApiLoadExclusiveContext(ApiExclusiveHandle* handle, int query_device);
// Clears every slot and frees the base and change texts; with `reload` the
// context is loaded again (no device query) and its result returned, else 0.
int ApiResetExclusive(ApiExclusiveHandle* handle, int reload);

// Test-only: the number of live handles.
size_t ApiLiveExclusiveCountForTest();
// Test-only: the contexts the handles built so far in this process.
size_t ApiExclusiveBuildsForTest();

#endif  // EXCLUDE_PJL_PJL_EXCLUSIVE_H_
