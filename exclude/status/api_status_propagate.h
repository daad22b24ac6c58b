// What follows a successful status set: the description's actions are
// applied again for the settings the code touches, the public devmode and
// the context's own devmode are brought up to date, and the caller's change
// bitmap learns which codes now differ from the baseline copy taken before
// the set.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_PROPAGATE_H_
#define EXCLUDE_STATUS_API_STATUS_PROPAGATE_H_

#include <cstdint>

struct StgContext;
struct ApiStatusEntry;

// Runs only when the context keeps a baseline copy. `record` is the set's
// record (its documented bytes only are read); `changes`, when given, is
// cleared to the level's size (ApiChangeBitmapBytes) and filled. Store
// writes go through the set's queue (api_status_stores.h).
void ApiPropagateStatusChange(StgContext* ctx, const ApiStatusEntry* row, const void* record,
                              uint8_t* changes);

// Whether setting `id` differs between the baseline copy and the live block:
// numbers by value, text settings as text (up to their terminator, inside
// the member).
bool ApiSettingChanged(const StgContext* ctx, uint32_t id);

// The description's actions of every node bound to the setting.
void ApiApplySettingActions(StgContext* ctx, uint32_t setting_id);

#endif  // EXCLUDE_STATUS_API_STATUS_PROPAGATE_H_
