// Calls of the module into units of the user-interface group that are not
// built yet. Each answers what its unit answers when it has nothing to do,
// and notes the call in the call record (call_record.h); a unit that is
// built replaces its function here by the real one.
#ifndef UI64_ENTRY_UI_PENDING_H_
#define UI64_ENTRY_UI_PENDING_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/desktop_dc.h"
#include "platform/user/user_types.h"

struct StgContext;
struct StgDialogDef;
struct StgControlDef;

// The settings-file road of the sub-UI opener for a file-dialog page: no
// dialog yet (-1, the accepted flag left as it is).
int UiOpenFileDialogPage(StgContext* ctx, StgDialogDef* page, HWND owner);

// --- The page engine's calls into the units after it ---------------------

// The file checks of the settings-file dialogs: not readable (0); every
// page is not a file dialog (1); no extension matches (0).
BOOL UiIsFileReadable(LPCWSTR path);
BOOL UiIsNotFileDialogPage(const StgDialogDef* page);
BOOL UiFileNameHasPageExtension(const StgDialogDef* page, LPCWSTR tail);

#endif  // UI64_ENTRY_UI_PENDING_H_
