// Everything of the platform stand-in that driver code calls.
#ifndef PLATFORM_WIN32_H_
#define PLATFORM_WIN32_H_

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/handle.h"
#include "platform/ini.h"
#include "platform/last_error.h"
#include "platform/memory.h"
#include "platform/module.h"
#include "platform/registry.h"
#include "platform/spooler.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "platform/win_types.h"
#include "platform/wstr.h"

#endif  // PLATFORM_WIN32_H_
