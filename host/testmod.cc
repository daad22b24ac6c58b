// A small module for the platform's module-loading tests.
#include "platform/win_types.h"

TAVO_EXPORT int TestModAnswer() { return 42; }
