// The chapter list: the pages on which a job starts chapters, kept as an
// array of entries in the work record because it does not fit a devmode.
//
// The array holds wdmChapterMax + 1 entries (the last one stays zero and
// ends the list); an entry whose page is 0 ends the list too. wdmChapterNum
// (996) counts the entries in use. Both settings can be changed by a
// devmode, a settings file or the INI, so neither is trusted: the array
// keeps its own capacity, is re-sized (keeping what fits) whenever
// wdmChapterMax differs from it, and every walk is bounded by that capacity.
// The capacity never exceeds kStgChapterMaxEntries (pages are distinct and
// lie in 1-32767).
//
// Ownership: the context owns the array (StgAllocZero); it is freed at
// context release (StgFreeChapterArray). Thread safety: per context, one
// thread at a time.
#ifndef COMMON_STG_CHAPTER_LIST_H_
#define COMMON_STG_CHAPTER_LIST_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgDialogDef;
struct StgItemRow;

// One chapter, 38 bytes: {i16 page, i16 tray, u8 kind, u8 print mode,
// 16 UTF-16 units of page-range text (kind 3 only; "first-last" or "first")}.
inline constexpr size_t kStgChapterRangeChars = 16;
struct StgChapterEntry {
  int16_t page;                        // 0 ends the list
  int16_t tray;                        // a value of wdmChapterTray
  uint8_t kind;                        // a value of wdmChapterKind
  uint8_t print;                       // a value of wdmChapterPrint
  WCHAR range[kStgChapterRangeChars];  // always terminated inside the array
};
static_assert(sizeof(StgChapterEntry) == 38);
static_assert(offsetof(StgChapterEntry, kind) == 4);
static_assert(offsetof(StgChapterEntry, range) == 6);

inline constexpr uint8_t kStgChapterKindRange = 3;
inline constexpr int32_t kStgChapterFirstPage = 1;
inline constexpr int32_t kStgChapterLastPage = 32767;
inline constexpr uint32_t kStgChapterMaxEntries = 32767;
// wdmChapterUseTray1-8 hold the distinct trays in use: no more than eight.
inline constexpr uint32_t kStgChapterUseTrays = 8;

// The array, sized to wdmChapterMax (capped at kStgChapterMaxEntries) and
// allocated on first use; null when it cannot be had. `capacity` receives
// the number of entries the list may hold (the array has one more).
StgChapterEntry* StgGetChapterArray(StgContext* ctx, uint32_t* capacity);
// Entry i, or null when i is below 0, not below wdmChapterNum, or not below
// the array's capacity (allocating the array on the first call).
StgChapterEntry* StgGetChapterEntry(StgContext* ctx, int32_t i);
// Releases the array (context release); safe without one.
void StgFreeChapterArray(StgContext* ctx);

// Copies an entry's range text into `out` (capacity characters, at least
// 1), reading at most kStgChapterRangeChars units and always terminating.
void StgCopyChapterRange(const WCHAR* range, LPWSTR out, size_t capacity);
// The last page of a range text: the number after "-", else the whole
// text; `first` when the text holds no number.
int32_t StgChapterRangeLast(const WCHAR* range, int32_t first);

// Messages of the list's refusals (string IDs).
inline constexpr uint32_t kStgChapterMsgFull = 10065;
inline constexpr uint32_t kStgChapterMsgTooManyTrays = 10066;
inline constexpr uint32_t kStgChapterMsgPrintConflict = 10068;
inline constexpr uint32_t kStgChapterMsgBadPage = 10073;
inline constexpr uint32_t kStgChapterMsgOverlap = 12045;
inline constexpr uint32_t kStgChapterMsgCoverRange = 12046;

// The one merge of new chapters into the list, for the dialog's page lists
// and the companion interface alike. `numbers` holds `count` ascending
// pages (1-32767; 10073 otherwise) that take the working values of
// wdmChapterKind, wdmChapterTray and wdmChapterPrint; `texts`, when given,
// one page text of kStgChapterRangeChars units per number (need not be
// terminated): "N-M" makes a kind-3 item a range, without texts a kind-3
// item is its own page. Refusals, tested before anything changes:
//   12045  an item meets an old kind-3 range (an end inside it or the item
//          around it), a new range covers an old page, or two new ranges
//          overlap (every item against every entry, not only its
//          neighbour; an exact repeat of a new range is taken once);
//   12046  a kind-3 item starts at page 1 while the cover is on and its
//          type is not 1;
//   10065  the merged list exceeds the array's capacity;
//   10066  kind-0 entries use more distinct trays (by tray index) than
//          wdmChapterTrayMax (more than eight count as eight);
//   10068  an entry with print 2 shares its tray with one with print 1.
// An item whose page an old entry of another kind than 3 has replaces it.
// Accepted (0): wdmChapterNum, the tray count 1000 and the trays in use
// are set. Refused: the message ID, the list and every setting as they
// were.
uint32_t StgMergeChapterEntries(StgContext* ctx, const int32_t* numbers, size_t count,
                                const WCHAR* texts);
// The merge above over the 0-terminated `pages`: 0 accepted, 1 refused.
// `dialog` is the caller's chapter dialog; the merge does not read it.
int StgInsertChapterPages(StgContext* ctx, const StgDialogDef* dialog, const int32_t* pages,
                          const WCHAR* texts);
// Removes the entry that the companion API's context record names. 1, and
// nothing changed, without control 2800 of dialog 1044 in the context's
// dialog table, without a record, without the array, or for an index
// outside [0, wdmChapterNum). Otherwise the later entries move down, the
// old count is kept in the work record and wdmChapterNum is the new count;
// 0.
int StgDeleteChapterEntry(StgContext* ctx);
// Empties the list; the old count is kept in the work record. 0.
int StgClearChapterList(StgContext* ctx);
// 1 when either list is missing or any of the first wdmChapterNum entries
// (at most the capacity) differs in page, kind, tray or print mode; else 0.
// Both lists hold at least the array's capacity of entries.
int StgCompareChapterLists(StgContext* ctx, const StgChapterEntry* a, const StgChapterEntry* b);

// 1 for the chapter settings 996-1009 (the ones the store and the settings
// files hand to the chapter row); StgCheckChapterIdBound is its second test
// and holds for every ID.
int StgIsChapterSettingId(const StgItemRow* entry);
int StgCheckChapterIdBound(const StgContext* ctx, const StgItemRow* entry);

// The tray index table: 31 rows {tray index, 0, option code, option code}
// ended by a zero row. Trays with the same index count as one tray.
struct StgChapterTrayRow {
  uint16_t index;
  uint16_t zero;
  uint16_t code;
  uint16_t code2;
};
inline constexpr size_t kStgChapterTrayRows = 31;
const StgChapterTrayRow* StgGetChapterTrayTable();
// The index of the first row whose option code equals `code` (16 bits); 0
// when none.
uint32_t StgLookupChapterTrayPair(uint32_t code);
// A chapter tray code through wdmChapterTray's option code to its index.
uint32_t StgMapChapterTrayValue(const StgContext* ctx, uint32_t tray);

#endif  // COMMON_STG_CHAPTER_LIST_H_
