// Page lists: the text a user types for the chapter list ("1,3-5"), read
// into page numbers with their page texts, sorted, and handed to the
// chapter list's one merge (StgMergeChapterEntries, chapter_list.h).
//
// A list is items separated by ',', each a page N or a range N-M (pages
// 1-30000, a reversed range read the right way round); a trailing ','
// is allowed, an empty item is not. With wdmChapterKind 3 a range stays
// one item whose text reads "N-M"; other kinds expand it into its pages.
// Ranges are taken first in the order they appear, then the single pages;
// a number already taken is skipped. Every refusal is a message ID and
// leaves nothing changed.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_STG_CHAPTER_PAGES_H_
#define COMMON_STG_CHAPTER_PAGES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/base/win_types.h"

struct StgContext;

// The most characters a list may have and the most items it may give.
inline constexpr size_t kStgPageListChars = 512;
inline constexpr uint32_t kStgPageListItems = 512;
inline constexpr int32_t kStgPageListLastPage = 30000;

// Messages of the character check (string IDs); the others are the chapter
// list's (chapter_list.h).
inline constexpr uint32_t kStgMsgPageListChars = 12049;     // a character other than 0-9 , -
inline constexpr uint32_t kStgMsgPageListCharsAlt = 12047;  // the same, with feature bit 9

// Numbers and their texts (kStgChapterRangeChars units each, terminated).
struct StgPageList {
  std::vector<int32_t> numbers;
  std::vector<WCHAR> texts;
  size_t size() const { return numbers.size(); }
  const WCHAR* text(size_t i) const;
};

// 0 when `text` holds only digits, ',' and '-'; else 12047 while feature
// bit 9 is on, 12049 otherwise.
uint32_t StgCheckPageListChars(std::u16string_view text);
// Reads `text` into `list` (emptied first) with the working kind
// (wdmChapterKind) and a capacity of min(512, wdmChapterMax) items. 0, or
// 10073 (malformed item, page outside 1-30000, over-long digits, a text
// over 512 characters) or 10065 (more items than the capacity), `list`
// then empty. An empty text gives an empty list and 0.
uint32_t StgParsePageList(StgContext* ctx, std::u16string_view text, StgPageList* list);
// Shell sort of the numbers, ascending (gaps n/2, n/4, ..., 1); each text
// moves with its number.
void StgSortPageList(StgPageList* list);
// The character check, the parser and the sort: 0 with `list` ready for
// the merge, or the message ID.
uint32_t StgReadPageList(StgContext* ctx, std::u16string_view text, StgPageList* list);

#endif  // COMMON_STG_CHAPTER_PAGES_H_
