// The interface of the "NerimUI" plug-in that adds a page to the device
// sheet: its two exports, the slots the driver calls and the description
// record it hands over. Shared by the plug-in page code and the plug-in
// stand-in.
#ifndef COMMON_ENV_UI_PLUGIN_API_H_
#define COMMON_ENV_UI_PLUGIN_API_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

inline constexpr char kEnvUiPluginGetInterfaceName[] = "TBUIGetInterface";
inline constexpr char kEnvUiPluginDisposeInterfaceName[] = "TBUIDisposeInterface";
inline constexpr uint32_t kEnvUiPluginInterfaceId = 256;

// What the plug-in is told of the printer, 40 bytes. `printer_name` points
// into the caller's context and is valid only during the create-page
// call: a plug-in that needs the name later copies it.
struct EnvUiPluginRecord {
  uint32_t size;  // kEnvUiPluginRecordSize
  uint32_t reserved0;
  const WCHAR* printer_name;
  uint32_t may_change;      // 1: the sheet may change settings
  uint32_t colour_model;    // 1: a colour model
  uint32_t auth_mode;       // the authentication mode setting
  uint16_t model_value[3];  // the model entry's three 16-bit fields
  uint16_t constant17;      // always kEnvUiPluginRecordConstant17
  uint16_t constant1;       // always 1
  uint16_t reserved1;
};
inline constexpr uint32_t kEnvUiPluginRecordSize = 40;
inline constexpr uint16_t kEnvUiPluginRecordConstant17 = 17;
static_assert(sizeof(EnvUiPluginRecord) == kEnvUiPluginRecordSize);
static_assert(offsetof(EnvUiPluginRecord, printer_name) == 8);
static_assert(offsetof(EnvUiPluginRecord, may_change) == 16);
static_assert(offsetof(EnvUiPluginRecord, auth_mode) == 24);
static_assert(offsetof(EnvUiPluginRecord, model_value) == 28);
static_assert(offsetof(EnvUiPluginRecord, constant17) == 34);
static_assert(offsetof(EnvUiPluginRecord, reserved1) == 38);

// The plug-in's table; slot 0 is never called. The create-page slot
// answers 0 on success with a property-page handle the caller adds to
// its sheet.
struct EnvUiPluginApi {
  void* reserved0;
  uint32_t (*create)(void** plugin);
  void (*destroy)(void* plugin);
  uint32_t (*create_page)(const EnvUiPluginRecord* record, void** page, void* plugin);
};
static_assert(offsetof(EnvUiPluginApi, create) == 8);
static_assert(offsetof(EnvUiPluginApi, create_page) == 24);

// TBUIGetInterface(id, out interface): 0 on success.
using EnvUiPluginGetInterfaceFn = uint32_t (*)(uint32_t id, EnvUiPluginApi** api);
using EnvUiPluginDisposeInterfaceFn = void (*)(EnvUiPluginApi* api);

#endif  // COMMON_ENV_UI_PLUGIN_API_H_
