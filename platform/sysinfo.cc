#include "platform/sysinfo.h"
