#ifndef PLATFORM_SYSINFO_H_
#define PLATFORM_SYSINFO_H_

#include "platform/win_types.h"

#endif  // PLATFORM_SYSINFO_H_
