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

// Interface identifiers: the full table every module's open handles use, the
// settings module's one-shot writer (open, set and close only) and the
// graphics module's transform table (asked after 517 was granted).
inline constexpr uint16_t kEnvJobControlVersion = 517;
inline constexpr uint16_t kEnvJobControlWriterVersion = 257;
inline constexpr uint16_t kEnvJobControlGraphicsVersion = 642;

// Slots 5 to 8 (language, control, information, attributes) exist only in
// interfaces from 517 on.
constexpr bool EnvJcHasExtendedSlots(uint16_t version) { return version >= kEnvJobControlVersion; }

// Value types.
inline constexpr uint32_t kEnvJcValueText = 1;    // wide text with its terminator
inline constexpr uint32_t kEnvJcValueNumber = 4;  // 32-bit number

// Results of the slots.
inline constexpr uint32_t kEnvJcOk = 0;
inline constexpr uint32_t kEnvJcBufferTooSmall = 0x20000001;  // needed size given
inline constexpr uint32_t kEnvJcRefused = 13;
// The binding's own answer for a get, set or command without an open job; the
// library never gives it. Callers treat it like success and keep their values.
inline constexpr uint32_t kEnvJcNotOpen = 0x20000100;

// Information 9 of slot 7 is the capability word.
inline constexpr uint32_t kEnvJcInfoCapability = 9;
inline constexpr uint32_t kEnvJcCapCardAuthentication = 0x100;

// The record of slot 5, passed with a count of 1.
struct EnvJcLanguageRecord {
  uint32_t size;  // always 8
  uint16_t primary;
  uint16_t sublanguage;
};
static_assert(sizeof(EnvJcLanguageRecord) == 8);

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
                  uint32_t size);                    // 3
  uint32_t (*command)(EnvJcJob job, uint32_t code);  // 4
  uint32_t (*set_language)(EnvJcJob job, uint32_t count,
                           const EnvJcLanguageRecord* record);  // 5
  uint32_t (*control)(EnvJcJob job, uint32_t a, uint32_t b);    // 6
  uint32_t (*property)(EnvJcJob job, uint32_t id, uint32_t count, uint32_t type, void* buffer,
                       uint32_t size, uint32_t* needed);                 // 7
  uint32_t (*item_state)(EnvJcJob job, uint32_t item, uint32_t* state);  // 8
};
static_assert(sizeof(void*) == 8, "the slot table is laid out for 64-bit pointers");
static_assert(offsetof(EnvJobControlApi, get) == 16);
static_assert(offsetof(EnvJobControlApi, control) == 48);
static_assert(offsetof(EnvJobControlApi, item_state) == 64);
static_assert(sizeof(EnvJobControlApi) == 72);

// Interface 642: the graphics module's four slots.
struct EnvJobControlGraphicsApi {
  uint32_t (*open)(uint32_t mode, EnvJcJob* handle);  // 0
  uint32_t (*close)(EnvJcJob handle);                 // 1
  uint32_t (*set_parameter)(EnvJcJob handle, uint32_t code, const void* record,
                            uint32_t size);  // 2
  uint32_t (*transform)(EnvJcJob handle, const void* input, uint32_t input_size, void* output,
                        uint32_t output_size, uint32_t* needed);  // 3
};
static_assert(sizeof(EnvJobControlGraphicsApi) == 32);

// JCGetInterface(version, out interface): 0 on success. For 642 the pointer is
// an EnvJobControlGraphicsApi.
using EnvJcGetInterfaceFn = uint32_t (*)(uint16_t version, EnvJobControlApi** api);
// JCDisposeInterface(interface).
using EnvJcDisposeInterfaceFn = void (*)(EnvJobControlApi* api);

#endif  // COMMON_ENV_JOB_CONTROL_API_H_
