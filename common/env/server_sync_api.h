// The exports of the server-sync libraries ("DOVEZODO.dll",
// "DOVEZADO.dll"): what the server configuration sync calls and what the
// sync-library stand-ins answer. Codes are 32-bit, 0 success; texts are
// ANSI unless typed WCHAR. The server type is 8-bit: 17 and 18 are served
// printers, 19 a served printer whose sync stops after the save
// information is cleared.
#ifndef COMMON_ENV_SERVER_SYNC_API_H_
#define COMMON_ENV_SERVER_SYNC_API_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/system/sysinfo.h"

inline constexpr uint8_t kEnvServerType17 = 17;
inline constexpr uint8_t kEnvServerType18 = 18;
inline constexpr uint8_t kEnvServerTypeStop = 19;
// Buffer sizes the exports are handed, in bytes: the server printer's
// UTF-16 name, the second server text and the connection buffer.
inline constexpr uint32_t kEnvSyncServerNameBytes = 520;
inline constexpr uint32_t kEnvSyncSecondTextBytes = 512;
inline constexpr uint32_t kEnvSyncConnectionBytes = 512;

using KMRegFileGetSizeFn = uint32_t (*)(uint64_t handle, uint8_t type, const char* server_path,
                                        uint32_t one, const char* printer, uint32_t* size);
using KMRegFileGetDataFn = uint32_t (*)();  // resolved, never called
using KMGetPrinterDataFn = uint32_t (*)(uint64_t handle, uint8_t type, const char* printer,
                                        const char* key, const char* value_name, uint32_t size,
                                        void* buffer);
using KMGetPrinterDataSizeFn = uint32_t (*)(uint64_t handle, uint8_t type, const char* printer,
                                            const char* key, const char* value_name,
                                            uint32_t* size);
using KMDevmodeFn = uint32_t (*)(uint64_t handle, uint8_t type, const char* printer, uint32_t size,
                                 void* devmode);
using KMDevmodeSizeFn = uint32_t (*)(uint64_t handle, uint8_t type, const char* printer,
                                     uint32_t* size);
using KMSetDevmodeFn = uint32_t (*)(uint8_t type, const WCHAR* printer, const WCHAR* module_path,
                                    const WCHAR* function, uint32_t zero1, uint32_t zero2);
using KMSaveDevmodeClearFn = uint32_t (*)();  // resolved, never called
using KMGetDataFileFn = uint32_t (*)(uint64_t handle, uint8_t type, const char* server_path,
                                     const char* local_path, uint32_t zero1, uint32_t zero2,
                                     uint32_t size);
using KMPrintConfigDisConnectFn = uint32_t (*)(uint64_t handle, char* connection, uint8_t type);
using KMPrintConfigConnectFn = uint32_t (*)(uint8_t type, uint64_t* handle, char* connection);
using KMPrintConfigConnectExFn = uint32_t (*)(uint8_t type, uint64_t* handle, char* connection,
                                              const char* second_text, uint32_t* value);
using KMSaveInformationClearFn = uint32_t (*)(const WCHAR* printer, uint8_t type);
using KMClientOSTypeFn = uint32_t (*)(uint64_t handle, uint8_t type, OSVERSIONINFOW* version);
// (local printer, name bytes, text bytes, out server printer name, out
// second text): the server type.
using KMGetServerTypeFn = uint8_t (*)(const WCHAR* printer, uint32_t name_bytes,
                                      uint32_t text_bytes, WCHAR* server_name, char* second_text);

// The export names, in the order of the sync block's entry points.
inline constexpr const char* kEnvSyncExportNames[] = {
    "KMRegFileGetSize",
    "KMRegFileGetData",
    "KMGetPrinterData",
    "KMGetPrinterDataSize",
    "KMDevmode",
    "KMDevmodeSize",
    "KMSetDevmode",
    "KMSaveDevmodeClear",
    "KMGetDataFile",
    "KMPrintConfigDisConnect",
    "KMPrintConfigConnect",
    "KMPrintConfigConnectEx",
    "KMSaveInformationClear",
    "KMClientOSType",
    "KMGetServerType",
};
inline constexpr size_t kEnvSyncExportCount = 15;
static_assert(sizeof(kEnvSyncExportNames) / sizeof(kEnvSyncExportNames[0]) == kEnvSyncExportCount);

#endif  // COMMON_ENV_SERVER_SYNC_API_H_
