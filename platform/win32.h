// Everything of the platform stand-in that driver code calls.
#ifndef PLATFORM_WIN32_H_
#define PLATFORM_WIN32_H_

#include "platform/system/codepage.h"
#include "platform/system/debug_output.h"
#include "platform/system/file_security.h"
#include "platform/files/file.h"
#include "platform/base/handle.h"
#include "platform/store/ini.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/system/module.h"
#include "platform/system/shell.h"
#include "platform/store/registry.h"
#include "platform/spool/spooler.h"
#include "platform/sync/process.h"
#include "platform/sync/sync.h"
#include "platform/system/sysinfo.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"

#endif  // PLATFORM_WIN32_H_
