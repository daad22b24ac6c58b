// Calls of the module into units of the user-interface group that are not
// built yet. Each answers what its unit answers when it has nothing to do,
// and notes the call in the call record (call_record.h); a unit that is
// built replaces its function here by the real one.
#ifndef UI64_ENTRY_UI_PENDING_H_
#define UI64_ENTRY_UI_PENDING_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;
struct DscNode;

// Whether the description hides a control bound to `node`: 0 (shown).
int UiQueryControlHidden(StgContext* ctx, const DscNode* node, uint32_t control_id);

#endif  // UI64_ENTRY_UI_PENDING_H_
