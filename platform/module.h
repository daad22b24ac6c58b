#ifndef PLATFORM_MODULE_H_
#define PLATFORM_MODULE_H_

#include "platform/win_types.h"

#endif  // PLATFORM_MODULE_H_
