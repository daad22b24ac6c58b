#ifndef PLATFORM_REGISTRY_H_
#define PLATFORM_REGISTRY_H_

#include "platform/win_types.h"

#endif  // PLATFORM_REGISTRY_H_
