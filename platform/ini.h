#ifndef PLATFORM_INI_H_
#define PLATFORM_INI_H_

#include "platform/win_types.h"

#endif  // PLATFORM_INI_H_
