// The interface of the maker's job-control library "ZIVOD64.DLL": its two
// exports, the slot table they hand out, value types and results. Shared by
// the per-context session, the one-shot bridge of the graphics module, the
// setup code and the companion interface, and by the library's stand-in.
//
// Items and value types travel as 32-bit numbers; every slot is a 64-bit
// pointer, so the table's layout is fixed.
#ifndef COMMON_ENV_JOB_CONTROL_API_H_
#define COMMON_ENV_JOB_CONTROL_API_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

inline constexpr WCHAR kEnvJobControlLibraryName[] = u"ZIVOD64.DLL";
inline constexpr char kEnvJobControlGetInterfaceName[] = "JCGetInterface";
inline constexpr char kEnvJobControlDisposeInterfaceName[] = "JCDisposeInterface";

// The interface version the driver asks for.
inline constexpr uint16_t kEnvJobControlVersion = 517;

// Value types.
inline constexpr uint32_t kEnvJcValueText = 1;    // wide text with its terminator
inline constexpr uint32_t kEnvJcValueNumber = 4;  // 32-bit number

// Results of the slots.
inline constexpr uint32_t kEnvJcOk = 0;
inline constexpr uint32_t kEnvJcBufferTooSmall = 0x20000001;  // needed size given
inline constexpr uint32_t kEnvJcRefused = 13;

// itemState: bit 0 set when the item is available.
inline constexpr uint32_t kEnvJcItemAvailable = 0x1;

// The job handle open() gives; null means no printer is open.
using EnvJcJob = void*;

struct EnvJobControlApi {
  uint32_t (*open)(LPCWSTR printer, EnvJcJob* job);  // 0
  uint32_t (*close)(EnvJcJob job);                   // 1
  // Sizes in bytes; `needed` receives the bytes the value takes.
  uint32_t (*get)(EnvJcJob job, uint32_t item, uint32_t type, void* buffer, uint32_t size,
                  uint32_t* needed);  // 2
  uint32_t (*set)(EnvJcJob job, uint32_t item, uint32_t type, const void* buffer,
                  uint32_t size);                             // 3
  uint32_t (*command)(EnvJcJob job, uint32_t code);           // 4
  void* reserved5;                                            // 5, not called
  uint32_t (*control)(EnvJcJob job, uint32_t a, uint32_t b);  // 6
  uint32_t (*property)(EnvJcJob job, uint32_t id, uint32_t count, uint32_t type, void* buffer,
                       uint32_t size, uint32_t* needed);                 // 7
  uint32_t (*item_state)(EnvJcJob job, uint32_t item, uint32_t* state);  // 8
};
static_assert(sizeof(void*) == 8, "the slot table is laid out for 64-bit pointers");
static_assert(offsetof(EnvJobControlApi, get) == 16);
static_assert(offsetof(EnvJobControlApi, control) == 48);
static_assert(offsetof(EnvJobControlApi, item_state) == 64);
static_assert(sizeof(EnvJobControlApi) == 72);

// JCGetInterface(version, out interface): 0 on success.
using EnvJcGetInterfaceFn = uint32_t (*)(uint16_t version, EnvJobControlApi** api);
// JCDisposeInterface(interface).
using EnvJcDisposeInterfaceFn = void (*)(EnvJobControlApi* api);

#endif  // COMMON_ENV_JOB_CONTROL_API_H_
