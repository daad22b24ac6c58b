#ifndef PLATFORM_CODEPAGE_H_
#define PLATFORM_CODEPAGE_H_

#include "platform/win_types.h"

#endif  // PLATFORM_CODEPAGE_H_
