// The setting-group handler table, and the chapter row's answer to the
// store's passes. The other rows' handlers are in group_rows.h (and the
// core's common/stg/group_rows.h).
//
// Thread safety: a context is used by one thread at a time.
#ifndef COMMON_DEVMODE_GROUP_ANSWERS_H_
#define COMMON_DEVMODE_GROUP_ANSWERS_H_

#include <cstdint>

struct StgContext;
struct StgGroupHandler;

// Chapter row, the store's group-claimed passes (events 4 and 5 with an
// EnvStoreEntryEvent): the chapter settings 996-1009 pass (answer 0), every
// other row is claimed (answer 1) and stays where it is kept. Answers 1 for
// 4 and 5, 0 for every other event.
int StgChapterStoreNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// The setting-group handler table of this library: the ten rows with the
// answers built so far; the other rows answer nothing until their groups
// are built. The core copies it into each context.
const StgGroupHandler* StgGetGroupAnswerRows();

#endif  // COMMON_DEVMODE_GROUP_ANSWERS_H_
