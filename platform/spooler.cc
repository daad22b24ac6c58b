#include "platform/spooler.h"
