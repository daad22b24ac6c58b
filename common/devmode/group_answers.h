// The setting-group handler table. The rows' handlers are in
// color_matching_list.h, chapter_row.h and group_rows.h (and the core's
// common/stg/group_rows.h).
//
// Thread safety: a context is used by one thread at a time.
#ifndef COMMON_DEVMODE_GROUP_ANSWERS_H_
#define COMMON_DEVMODE_GROUP_ANSWERS_H_

#include <cstdint>

struct StgContext;
struct StgGroupHandler;

// The setting-group handler table of this library: the ten rows with the
// answers built so far (the colour-matching and chapter rows of
// color_matching_list.h and chapter_row.h, the other rows of group_rows.h);
// the other rows answer nothing until their groups are built. The core
// copies it into each context.
const StgGroupHandler* StgGetGroupAnswerRows();

#endif  // COMMON_DEVMODE_GROUP_ANSWERS_H_
