/*
 * Reads typed page text into a list of page numbers and their display texts, ordered by number.
 * StgReadPageList runs the character check, then the parser, then the sort, and stops at the first
 * message. Parse walks the items twice, ranges then single pages, and stores results through
 * Builder. The numbers and texts run in parallel, one fixed-width block of text per number, so
 * whatever adds, moves or clears one must do the same to the other.
 */
#include "common/stg/chapter_pages.h"

#include <algorithm>
#include <iterator>

#include "common/stg/chapter_list.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

// The feature bit that picks the other wording of the character message.
constexpr int kCharsMessageFeatureBit = 9;
// Digits beyond this stop counting: the value is then outside every page.
constexpr int64_t kSaturated = 1000000;

bool IsDigit(WCHAR c) { return c >= u'0' && c <= u'9'; }

// A page number: one or more digits, 1-30000. Over-long digits saturate.
bool ReadPage(std::u16string_view digits, int32_t* page) {
  if (digits.empty()) return false;
  int64_t value = 0;
  for (WCHAR c : digits) {
    if (!IsDigit(c)) return false;
    // The clamp keeps 512 digits from overflowing: 1000000 * 10 + 9 falls back to 1000000, which
    // the range test below refuses.
    value = std::min<int64_t>(value * 10 + (c - u'0'), kSaturated);
  }
  if (value < 1 || value > kStgPageListLastPage) return false;
  *page = static_cast<int32_t>(value);
  return true;
}

class Builder {
 public:
  Builder(StgPageList* list, uint32_t capacity) : list_(list), capacity_(capacity) {}

  bool Has(int32_t number) const {
    return std::find(list_->numbers.begin(), list_->numbers.end(), number) != list_->numbers.end();
  }
  // false when the list is full.
  bool Add(int32_t number, int32_t last) {
    if (list_->numbers.size() >= capacity_) return false;
    // The whole zero-filled buffer is appended, not just the written part, because text(i) finds
    // its entry by a fixed stride.
    WCHAR text[kStgChapterRangeChars] = {};
    if (last == number) {
      WFormat(text, std::size(text), u"%d", static_cast<int>(number));
    } else {
      WFormat(text, std::size(text), u"%d-%d", static_cast<int>(number), static_cast<int>(last));
    }
    list_->numbers.push_back(number);
    list_->texts.insert(list_->texts.end(), std::begin(text), std::end(text));
    return true;
  }

 private:
  StgPageList* list_;
  uint32_t capacity_;
};

uint32_t Parse(StgContext* ctx, std::u16string_view text, StgPageList* list) {
  if (text.size() > kStgPageListChars) return kStgChapterMsgBadPage;
  const bool keep_ranges = StgGetValue(ctx, kStgIdChapterKind) == kStgChapterKindRange;
  const uint32_t capacity = static_cast<uint32_t>(
      std::min<uint64_t>(StgGetValue(ctx, kStgIdChapterMax), kStgPageListItems));

  // The items; a trailing ',' ends the list, any other empty item is wrong.
  std::vector<std::u16string_view> items;
  // "1,3," gives "1" and "3", then start reaches the size and the loop ends. "," alone gives one
  // empty item, which is refused.
  for (size_t start = 0; start < text.size();) {
    const size_t comma = std::min(text.find(u',', start), text.size());
    items.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  for (std::u16string_view item : items)
    if (item.empty()) return kStgChapterMsgBadPage;

  Builder out(list, capacity);
  // Ranges first, in the order they appear.
  for (std::u16string_view item : items) {
    const size_t dash = item.find(u'-');
    if (dash == std::u16string_view::npos) continue;
    int32_t low = 0, high = 0;
    // Only the first dash splits, so "1-2-3" fails on the dash left in "2-3", and "3-" fails on
    // its empty second half.
    if (!ReadPage(item.substr(0, dash), &low) || !ReadPage(item.substr(dash + 1), &high))
      return kStgChapterMsgBadPage;
    if (high < low) std::swap(low, high);
    // A kept range is stored under its low page without a duplicate test: "1-3,1-5" gives two
    // items numbered 1.
    if (keep_ranges) {
      if (!out.Add(low, high)) return kStgChapterMsgFull;
      continue;
    }
    for (int32_t page = low; page <= high; ++page)
      if (!out.Has(page) && !out.Add(page, page)) return kStgChapterMsgFull;
  }
  // Then the single pages.
  for (std::u16string_view item : items) {
    if (item.find(u'-') != std::u16string_view::npos) continue;
    int32_t page = 0;
    if (!ReadPage(item, &page)) return kStgChapterMsgBadPage;
    // Has comes first so that a repeated page is skipped even when the list is already full.
    if (!out.Has(page) && !out.Add(page, page)) return kStgChapterMsgFull;
  }
  return 0;
}

}  // namespace

const WCHAR* StgPageList::text(size_t i) const { return texts.data() + i * kStgChapterRangeChars; }

uint32_t StgCheckPageListChars(std::u16string_view text) {
  for (WCHAR c : text) {
    if (!IsDigit(c) && c != u',' && c != u'-')
      return StgTestFeatureBit(kCharsMessageFeatureBit) ? kStgMsgPageListCharsAlt
                                                        : kStgMsgPageListChars;
  }
  return 0;
}

uint32_t StgParsePageList(StgContext* ctx, std::u16string_view text, StgPageList* list) {
  if (list == nullptr) return kStgChapterMsgBadPage;
  list->numbers.clear();
  list->texts.clear();
  const uint32_t message = Parse(ctx, text, list);
  // Items may already be stored when a later one fails: "1-3,0" adds the range before the 0 is
  // refused.
  if (message != 0) {
    list->numbers.clear();
    list->texts.clear();
  }
  return message;
}

void StgSortPageList(StgPageList* list) {
  if (list == nullptr) return;
  const size_t n = list->size();
  for (size_t gap = n / 2; gap > 0; gap /= 2) {
    for (size_t i = gap; i < n; ++i) {
      // Testing j >= gap first keeps the unsigned j - gap from wrapping below zero.
      for (size_t j = i; j >= gap && list->numbers[j - gap] > list->numbers[j]; j -= gap) {
        std::swap(list->numbers[j - gap], list->numbers[j]);
        std::swap_ranges(
            list->texts.begin() + static_cast<ptrdiff_t>(j * kStgChapterRangeChars),
            list->texts.begin() + static_cast<ptrdiff_t>((j + 1) * kStgChapterRangeChars),
            list->texts.begin() + static_cast<ptrdiff_t>((j - gap) * kStgChapterRangeChars));
      }
    }
  }
}

uint32_t StgReadPageList(StgContext* ctx, std::u16string_view text, StgPageList* list) {
  // A refusal here leaves the list's old contents in place, whereas one from the parser empties
  // it.
  if (const uint32_t message = StgCheckPageListChars(text); message != 0) return message;
  if (const uint32_t message = StgParsePageList(ctx, text, list); message != 0) return message;
  StgSortPageList(list);
  return 0;
}
