#ifndef PLATFORM_SYNC_H_
#define PLATFORM_SYNC_H_

#include "platform/win_types.h"

#endif  // PLATFORM_SYNC_H_
