// The list request that companion tools use for the colour-matching and
// chapter lists: one entry point, a request number and a record.
//
// The record is typed: the numbers travel in 32-bit fields as the requests
// define them, while the text buffer of request 1 and the two lists of
// request 6 travel as pointers with their sizes, never as addresses in a
// 32-bit field. Indexes from the caller are outside input: requests 1, 3
// and 5 answer 0, and change nothing, for an index outside their list.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DEVMODE_LIST_REQUEST_H_
#define COMMON_DEVMODE_LIST_REQUEST_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgChapterEntry;

// Requests:
//   0 out r[0]: the colour-matching entry count.
//   1 in r[0] index, text/text_capacity: selects colour-matching entry r[0]
//     and copies the entry's name (the setting its name control's key
//     names) into the buffer, always terminated.
//   2 in r[0] first page, r[2] last page (0: the first alone); out r[3]:
//     inserts one chapter with the range text "first" or "first-last";
//     r[3] = 0 accepted, 1 refused.
//   3 in r[0] index; out r[1]: deletes that chapter; r[1] = the delete's
//     answer (0 done).
//   4 out r[0] = 0: empties the chapter list.
//   5 in r[0] index; out r[1] page, r[2] kind, r[3] tray, r[4] print mode,
//     and for kind 3 r[5] the last page of its range (its page when the
//     range text is empty): the entry's keys in the private INI.
//   6 in list_a/list_b with their entry counts; out r[2]: 1 when the lists
//     differ (StgCompareChapterLists).
struct StgListRequestRecord {
  int32_t r[6];
  WCHAR* text;                    // request 1
  size_t text_capacity;           // characters, the terminator included
  const StgChapterEntry* list_a;  // request 6
  size_t list_a_count;
  const StgChapterEntry* list_b;
  size_t list_b_count;
};

inline constexpr uint32_t kStgListCmmCount = 0;
inline constexpr uint32_t kStgListCmmName = 1;
inline constexpr uint32_t kStgListChapterInsert = 2;
inline constexpr uint32_t kStgListChapterDelete = 3;
inline constexpr uint32_t kStgListChapterClear = 4;
inline constexpr uint32_t kStgListChapterRead = 5;
inline constexpr uint32_t kStgListChapterCompare = 6;

// 1 when the request was handled; 0 for a request number other than 0-6, a
// null record, a bad index, and where a request lacks what it works on
// (request 1 without the name control, its setting or a buffer; request 2
// without the chapter dialog; request 6 with a list shorter than the
// chapter array).
int StgListRequest(StgContext* ctx, uint32_t request, StgListRequestRecord* record);

#endif  // COMMON_DEVMODE_LIST_REQUEST_H_
