#ifndef PLATFORM_MEMORY_H_
#define PLATFORM_MEMORY_H_

#include "platform/win_types.h"

#endif  // PLATFORM_MEMORY_H_
