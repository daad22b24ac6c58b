#include "platform/resource_file.h"
