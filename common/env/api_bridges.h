// The companion interface's bridges to libraries outside the driver files:
// the print-notification settings from the maker's notification library, and
// the user and job fields through the job-control store. The user-interface
// module calls the notification bridge too, so it lives here.
// Thread safety: per context, one thread at a time.
#ifndef COMMON_ENV_API_BRIDGES_H_
#define COMMON_ENV_API_BRIDGES_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr WCHAR kEnvPrintNotificationLibraryName[] = u"DUZODar.dll";
inline constexpr char kEnvPrintNotificationCapabilityName[] = "KMGetPrintNotificationCapability";
inline constexpr char kEnvPrintNotificationValueName[] = "KMGetPrintNotificationValue";
// Flag bits of both exports.
inline constexpr uint32_t kEnvNotifyJobComplete = 0x1;
inline constexpr uint32_t kEnvNotifyJobError = 0x2;

using EnvNotifyCapabilityFn = uint32_t (*)(const char* printer, uint32_t* flags);
using EnvNotifyValueFn = uint32_t (*)(uint32_t* flags);

// Sets 562/563 from the library's capability answer (0 on any failure before
// it); unless mode bit 0 is set, also 530/531 from its value answer (kept
// when that call fails). A setting already holding its answer is not written,
// so it carries no change mark. The library is loaded from the System
// directory and freed on every path.
void ApiQueryPrintNotification(StgContext* ctx, uint32_t mode);

// The job-control fields of a mask (bit 0x1 item 1 ... 0x2000 item 11) loaded
// into their settings, or the setting of one item bit stored. A missing
// library leaves everything as it is. The store answers false (the last
// error set) when a library is there and did not take the item.
void ApiJcLoadFields(StgContext* ctx, uint32_t mask);
bool ApiJcStoreItem(StgContext* ctx, uint32_t bit);

#endif  // COMMON_ENV_API_BRIDGES_H_
