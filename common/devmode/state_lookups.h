// Lookups behind the state bytes and setting groups that read the
// description, the private INI or the model value lists: description nodes by
// key, the chapter limits, and whether the sort type offers a choice.
//
// Thread safety: each call belongs to the context's thread.
#ifndef COMMON_DEVMODE_STATE_LOOKUPS_H_
#define COMMON_DEVMODE_STATE_LOOKUPS_H_

#include <cstdint>

#include "common/dsc/desc_records.h"
#include "common/stg/context.h"
#include "platform/base/win_types.h"

// Description nodes by key. The first node with that description key; null
// for key 0, without an image or when there is none.
const DscNode* StgFindNodeByItemKey(const StgContext* ctx, uint32_t key);
// 1 when that node is disabled as a whole by its constraint program; 0 for
// key 0 or no node.
int StgIsNodeDisabled(StgContext* ctx, uint32_t key);
// The option after `option` in the list of a list-kind node (kind byte 1 or
// 2); null at the end, for other kinds, or for a null node or option. Image
// records may be unaligned: both are read by copy.
const DscOption* StgNextListOption(const DscNode* node, const DscOption* option);

// 994 `wdmChapterMax` and 995 `wdmChapterTrayMax` = the integers in the
// printer's section of the private INI, each under its row's INI key (the
// member name when the row has none), default 0. A negative number reads as
// 0: the chapter array is sized from the first. Both are written either way;
// FALSE when the context has no block or the private INI path is not a drive
// path (then both become 0).
BOOL StgLoadChapterLimits(StgContext* ctx);
#endif  // COMMON_DEVMODE_STATE_LOOKUPS_H_
