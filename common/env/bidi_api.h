// The interface of the maker's bidi library "du4rer64.dll": its initialiser,
// the table it fills, the item and category numbers the driver asks for and
// the query flags. Shared by the binding (bidi.h), the item readers, `tavo`
// and the library's stand-in.
//
// Every slot is a 64-bit pointer, so the table's layout is fixed.
#ifndef COMMON_ENV_BIDI_API_H_
#define COMMON_ENV_BIDI_API_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

inline constexpr WCHAR kEnvBidiLibraryName[] = u"du4rer64.dll";
inline constexpr char kEnvBidiInitializerName[] = "HalvoInitializeBidiApiV2W";

// The handles the library hands out; the driver only passes them back.
using EnvBidiDevice = void*;
using EnvBidiResult = void*;

// The model slot's buffer, in wide characters with the terminator.
inline constexpr uint32_t kEnvBidiModelChars = 33;

struct EnvBidiApi {
  uint64_t reserved;  // written by the initialiser, never read
  // Non-zero on success; the device answers only when `status` is non-zero.
  BOOL (*open)(LPCWSTR printer, EnvBidiDevice* device, uint32_t* status);
  BOOL (*close)(EnvBidiDevice device);
  // Non-zero on success; `aux` is not used.
  BOOL (*query)(EnvBidiDevice device, EnvBidiResult* result, uint32_t flags, uint64_t* aux);
  // Replaces *result by the result of `category`; `one` is always 1.
  BOOL (*select)(EnvBidiDevice device, EnvBidiResult* result, uint16_t category, uint32_t one);
  // Fills the device's model name (`chars` wide characters, `zero` 0).
  BOOL (*model)(EnvBidiDevice device, uint32_t zero, LPWSTR buffer, uint32_t chars);
  void* reserved6;  // not called
  // The element count of the answer, -1 on failure; `needed` receives the
  // answer's size in bytes (0: the device does not report the item). Asked
  // first with a null buffer and size 0.
  int32_t (*item)(EnvBidiResult result, uint32_t item, void* buffer, uint32_t size,
                  uint32_t* needed);
  // Non-zero on success; sizes as for `item`.
  BOOL (*category_item)
  (EnvBidiResult result, uint16_t category, uint32_t sub_item, void* buffer, uint32_t size,
   uint32_t* needed);
};
static_assert(sizeof(void*) == 8, "the slot table is laid out for 64-bit pointers");
static_assert(offsetof(EnvBidiApi, open) == 8);
static_assert(offsetof(EnvBidiApi, model) == 40);
static_assert(offsetof(EnvBidiApi, item) == 56);
static_assert(sizeof(EnvBidiApi) == 72);

// HalvoInitializeBidiApiV2W(table): fills the table; non-zero on success.
using EnvBidiInitializeFn = BOOL (*)(EnvBidiApi* api);

// Query flags: the firmware versions only, and the whole configuration
// (with the custom media added when the driver reads them).
inline constexpr uint32_t kEnvBidiQueryPartial = 0x104;
inline constexpr uint32_t kEnvBidiQueryFull = 0x2011C;
inline constexpr uint32_t kEnvBidiQueryCustomMedia = 0x2000000;

// Items of a query result.
inline constexpr uint32_t kEnvBidiItemTrays = 1;            // u32 tray codes
inline constexpr uint32_t kEnvBidiItemOptions = 2;          // u32 option codes
inline constexpr uint32_t kEnvBidiItemSystemVersion = 8;    // 8-bit text
inline constexpr uint32_t kEnvBidiItemMemory = 11;          // u32 bytes
inline constexpr uint32_t kEnvBidiItemTrayPaper = 20;       // u32 per tray
inline constexpr uint32_t kEnvBidiItemTrayMedia = 21;       // u32 per tray
inline constexpr uint32_t kEnvBidiItemTrayAttributes = 23;  // u32 bit set per tray
inline constexpr uint32_t kEnvBidiItemCustomMediaCount = 80;
inline constexpr uint32_t kEnvBidiItemCustomMediaKinds = 81;     // u32 per medium
inline constexpr uint32_t kEnvBidiItemCustomMediaNames = 82;     // NUL-ended 8-bit names
inline constexpr uint32_t kEnvBidiItemCustomMediaCharsets = 83;  // u32 per medium

// The device-information category and its sub-items.
inline constexpr uint16_t kEnvBidiCategoryDevice = 15;
inline constexpr uint32_t kEnvBidiSubEmulationVersion = 2;  // 8-bit text
inline constexpr uint32_t kEnvBidiSubMemoryType = 258;      // u32
inline constexpr uint32_t kEnvBidiSubDeviceText = 259;      // 8-bit text

// The last error of a failed query that still counts as answered.
inline constexpr DWORD kEnvBidiErrorSemIsSet = 102;  // ERROR_SEM_IS_SET

#endif  // COMMON_ENV_BIDI_API_H_
