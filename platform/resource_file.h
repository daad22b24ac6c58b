#ifndef PLATFORM_RESOURCE_FILE_H_
#define PLATFORM_RESOURCE_FILE_H_

#include "platform/win_types.h"

#endif  // PLATFORM_RESOURCE_FILE_H_
