// Attach and detach of the user-interface module: the settings library's
// steps with the module's operations table.
//
// Not thread-safe: the loader calls these once.
#ifndef UI64_ENTRY_UI_ENTRY_H_
#define UI64_ENTRY_UI_ENTRY_H_

#include "platform/base/win_types.h"

BOOL UiAttach(HMODULE module);
void UiDetach();

#endif  // UI64_ENTRY_UI_ENTRY_H_
