// The per-context binding of the job-control library and the moves of the
// job's user fields between its numbered items and the settings, plus a
// one-shot read of one item for a printer handle.
//
// Everything the library answers is outside input: sizes are checked against
// the buffers and a fixed bound, texts are terminated inside their buffers.
// Passwords and network keys pass through (the device needs them) but are
// never logged here.
// Thread safety: per context, one thread at a time.
#ifndef COMMON_ENV_JOB_CONTROL_H_
#define COMMON_ENV_JOB_CONTROL_H_

#include <cstddef>
#include <cstdint>

#include "common/env/job_control_api.h"
#include "platform/base/win_types.h"

struct StgContext;

// One binding of the library, kept in the context's work record while bound.
struct EnvJobControlSession {
  HMODULE module;
  EnvJcJob job;  // null: no printer open
  EnvJcGetInterfaceFn get_interface;
  EnvJcDisposeInterfaceFn dispose_interface;
  EnvJobControlApi* api;
  uint16_t version;
};

// Dispatcher events.
inline constexpr uint32_t kEnvJcEventLoad = 0x100;
inline constexpr uint32_t kEnvJcEventStore = 0x200;
inline constexpr uint32_t kEnvJcEventErase = 0x400;  // store in erase mode
inline constexpr uint32_t kEnvJcEventOpen = 0x10004;
inline constexpr uint32_t kEnvJcEventOpenLoadAll = 0x10010;
inline constexpr uint32_t kEnvJcEventClose = 0x20008;
inline constexpr uint32_t kEnvJcEventClose2 = 0x20020;
inline constexpr uint32_t kEnvJcEventClearState = 0x30001;
inline constexpr uint32_t kEnvJcEventLoadFields = 0x30040;
inline constexpr uint32_t kEnvJcEventStoreFields = 0x30080;

inline constexpr uint32_t kEnvJcAllFields = 0x3fff;
// The group event sent with the driver version before it is stored, so a
// group may adjust it; the argument is EnvJcVersionText.
inline constexpr uint32_t kEnvJcEventDriverVersion = 57;
struct EnvJcVersionText {
  LPWSTR text;
  uint32_t chars;
};

// Largest value, in bytes, taken from the library; a larger "needed" is
// refused before anything is allocated.
inline constexpr uint32_t kEnvJcMaxValueBytes = 64 * 1024;

// One row of the item map, in loading and storing order.
struct EnvJobControlRow {
  uint32_t item;
  uint32_t bit;
  uint32_t setting;  // 0: none (the fixed product text)
  uint32_t chars;    // buffer in wide characters, terminator included
};
inline constexpr size_t kEnvJobControlRowCount = 14;
const EnvJobControlRow* EnvJobControlRows();
// The row of an item, null when the item is not mapped.
const EnvJobControlRow* EnvJobControlFindRow(uint32_t item);
// Items whose values are secrets (passwords and the network key).
bool EnvJobControlIsSecretItem(uint32_t item);

// The context's session, created empty on first use; null without memory or
// a work record.
EnvJobControlSession* EnvJobControlSessionOf(StgContext* ctx);
// Closes and frees the context's session; the work record forgets it.
void EnvJobControlRelease(StgContext* ctx);

// The dispatcher: 0, or an error of the library or the platform.
uint32_t EnvJobControlEvent(StgContext* ctx, uint32_t event, uint32_t mask);
uint32_t EnvJobControlLoadFields(StgContext* ctx, uint32_t mask);   // event 0x30040
uint32_t EnvJobControlStoreFields(StgContext* ctx, uint32_t mask);  // event 0x30080
// The same store, telling whether the items reached the library: true when
// the library took each of them or when the driver directory holds no
// library; false (the last error set) when the library could not be
// opened or refused an item.
bool EnvJobControlStoreFieldsTaken(StgContext* ctx, uint32_t mask);

// Binds the library from the driver directory into the record.
uint32_t EnvJobControlOpen(EnvJobControlSession* record, StgContext* ctx);
// Disposes of the interface and unloads the library. Returns 0.
uint32_t EnvJobControlClose(EnvJobControlSession* record, StgContext* ctx);
uint32_t EnvJobControlOpenPrinter(StgContext* ctx);
uint32_t EnvJobControlClosePrinter(StgContext* ctx);

// Item moves; 0x20000001 for an item without a row (nothing called),
// kEnvJcNotOpen without an open job (nothing called; callers go on).
uint32_t EnvJobControlLoadItem(StgContext* ctx, uint32_t item);
uint32_t EnvJobControlStoreItem(StgContext* ctx, uint32_t item, uint32_t mode);

// A binding of its own for one call: the library loaded from `path`, both
// exports found and interface 517 taken (with the slots the driver calls).
struct EnvJobControlBinding {
  HMODULE module = nullptr;
  EnvJcGetInterfaceFn get_interface = nullptr;
  EnvJcDisposeInterfaceFn dispose_interface = nullptr;
  EnvJobControlApi* api = nullptr;
  uint16_t version = 0;
};
// 0, or the error with everything obtained released.
uint32_t EnvJobControlBind(LPCWSTR path, EnvJobControlBinding* binding);
// Disposes of the interface and unloads the library; the binding is empty.
void EnvJobControlUnbind(EnvJobControlBinding* binding);
// Binds the library of the printer's driver directory and opens the
// printer under its connection name, else its own name: the open job, the
// caller closes it and unbinds. Null with nothing held when any step fails.
EnvJcJob EnvJobControlOpenForPrinter(HANDLE printer, EnvJobControlBinding* binding);

// One-shot read into the caller's buffer of `size` bytes with a binding of
// its own; text values are terminated inside the buffer and cut to it.
// False when anything is missing, the item is refused or empty.
bool EnvJobControlReadItem(HANDLE printer, uint32_t item, uint32_t type, void* buffer,
                           uint32_t size);
// The form that takes the caller's buffer size from the item number: 18
// bytes for items 1, 3, 4, 7, 8; 34 for 2, 5; 130 for 6; 2 otherwise.
bool EnvJobControlReadItem(HANDLE printer, uint32_t item, uint32_t type, void* buffer);
uint32_t EnvJobControlAssumedSize(uint32_t item);

// Slot 5 with the record {8, primary, sublanguage}: kEnvJcNotOpen without an
// open job, ERROR_INVALID_FUNCTION when the granted interface is below 517.
uint32_t EnvJobControlSetLanguage(const EnvJobControlSession* session, uint16_t primary,
                                  uint16_t sublanguage);

// Used by the user-interface module.
uint32_t EnvJobControlQueryCapability(const EnvJobControlApi* api, EnvJcJob job);
uint32_t EnvJobControlControl(const EnvJobControlApi* api, EnvJcJob job, uint32_t a, uint32_t b);
uint32_t EnvJobControlGetProperty(const EnvJobControlApi* api, EnvJcJob job, uint32_t id,
                                  uint32_t* value);

// PRINTER_INFO_<level> as one block the caller frees with StgFreeMem; null
// when the spooler does not give it.
void* EnvAllocPrinterInfo(HANDLE printer, DWORD level);

#endif  // COMMON_ENV_JOB_CONTROL_H_
