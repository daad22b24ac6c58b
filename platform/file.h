#ifndef PLATFORM_FILE_H_
#define PLATFORM_FILE_H_

#include "platform/win_types.h"

#endif  // PLATFORM_FILE_H_
