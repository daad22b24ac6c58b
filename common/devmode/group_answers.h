// The setting-group handler table and the answers of its rows that the
// devmode merge and the paper steps rely on: the custom paper size row keeps the inch entry of a
// user size (settings 594/595) in step with the devmode's 0.1 mm sides.
//
// Thread safety: a context is used by one thread at a time.
#ifndef COMMON_DEVMODE_GROUP_ANSWERS_H_
#define COMMON_DEVMODE_GROUP_ANSWERS_H_

#include <cstdint>

struct StgContext;
struct StgGroupHandler;

// Custom paper size row, notifications. While the paper is the user size
// shown in inches and the entry kind (1019) is 1:
//   44 (StgMergePaperRecord): 594/595 = the devmode's length/width in 0.01 inch;
//   45 (StgCustomPaperDimsEvent): the devmode's length/width = 594/595 in
//      0.1 mm, and the record keeps them.
// Answers 1 for 44 and 45, 0 for every other event.
int StgCustomSizeNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

// The setting-group handler table of this library: the ten rows with the
// answers built so far (the custom paper size row above, the colour-matching
// and chapter rows of color_matching_list.h and chapter_row.h, the print-type
// row's answer to the merge's quality event); the other rows answer nothing
// until their groups are built. The core copies it into each context.
const StgGroupHandler* StgGetGroupAnswerRows();

#endif  // COMMON_DEVMODE_GROUP_ANSWERS_H_
