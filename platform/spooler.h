#ifndef PLATFORM_SPOOLER_H_
#define PLATFORM_SPOOLER_H_

#include "platform/win_types.h"

#endif  // PLATFORM_SPOOLER_H_
