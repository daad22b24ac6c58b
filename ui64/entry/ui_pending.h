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
struct StgControlDef;
struct DscNode;

// Whether the description hides a control bound to `node`: 0 (shown).
int UiQueryControlHidden(StgContext* ctx, const DscNode* node, uint32_t control_id);

// Draws picture layer `picture_id` into `rect` of `dc` with layer `flags`:
// nothing yet, answers 0.
int UiDrawPictureLayer(StgContext* ctx, void* dc, const RECT* rect, uint32_t picture_id,
                       uint32_t flags);

// Whether a lock keeps the control from being edited: 0 (not locked), or
// what the call record says.
int UiIsControlLocked(StgContext* ctx, const StgControlDef* control);
#endif  // UI64_ENTRY_UI_PENDING_H_
