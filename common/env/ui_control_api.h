// The interface of a registered "UIControl" plug-in: its two exports and the
// slots the driver calls. Shared by the plug-in check and the plug-in
// stand-ins.
#ifndef COMMON_ENV_UI_CONTROL_API_H_
#define COMMON_ENV_UI_CONTROL_API_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

inline constexpr char kEnvUiControlGetInterfaceName[] = "UICTRLGetInterface";
inline constexpr char kEnvUiControlDisposeInterfaceName[] = "UICTRLDisposeInterface";
inline constexpr uint32_t kEnvUiControlVersion = 256;

// Query kinds.
inline constexpr uint32_t kEnvUiControlCopyGuard = 1;
inline constexpr uint32_t kEnvUiControlWatermark = 2;

struct EnvUiControlApi {
  void* reserved0;  // not called
  void* reserved1;  // not called
  // Non-zero on success.
  BOOL (*open)(HANDLE printer, void** handle);
  void (*close)(void* handle);
  BOOL (*query)(void* handle, uint32_t kind, uint32_t* answer);
};
static_assert(offsetof(EnvUiControlApi, open) == 16);
static_assert(offsetof(EnvUiControlApi, query) == 32);

// UICTRLGetInterface(version, out interface): non-zero on success.
using EnvUiControlGetInterfaceFn = BOOL (*)(uint32_t version, EnvUiControlApi** api);
using EnvUiControlDisposeInterfaceFn = void (*)(EnvUiControlApi* api);

#endif  // COMMON_ENV_UI_CONTROL_API_H_
