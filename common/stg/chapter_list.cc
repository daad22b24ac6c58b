/*
 * Keeps a context's chapter list, a page-ordered array in its work record, in step with the
 * settings that count its entries and name its trays. The list operations fetch the array through
 * StgGetChapterArray, which may replace the block, so a pointer from an earlier call can be stale
 * after the next one. A merge checks the new pages, builds the combined list aside, checks its
 * trays and only then writes the array and settings. Delete and clear change the array in place
 * and note the previous count in the work record.
 */
#include "common/stg/chapter_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

// The chapter dialog and its list control: a delete runs only where the
// context's dialog table has them.
constexpr uint32_t kChapterDialogId = 1044;
constexpr uint32_t kChapterListControlId = 2800;

// wdmChapterUseTray1-8 in list order (the IDs are not consecutive).
constexpr uint32_t kUseTrayIds[kStgChapterUseTrays] = {
    kStgIdChapterUseTray1, kStgIdChapterUseTray2, kStgIdChapterUseTray3, kStgIdChapterUseTray4,
    kStgIdChapterUseTray5, kStgIdChapterUseTray6, kStgIdChapterUseTray7, kStgIdChapterUseTray8};

// Option code -> tray index; the zero row ends the table.
constexpr StgChapterTrayRow kTrayTable[kStgChapterTrayRows + 1] = {
    {0, 0, 2, 2},          {1, 0, 3, 3},           {2, 0, 5, 5},           {3, 0, 6, 6},
    {25, 0, 7, 7},         {25, 0, 169, 169},      {27, 0, 4, 4},          {27, 0, 618, 618},
    {28, 0, 8, 8},         {25, 0, 800, 800},      {25, 0, 13113, 13113},  {25, 0, 801, 801},
    {29, 0, 823, 823},     {4, 0, 439, 439},       {5, 0, 839, 839},       {6, 0, 837, 837},
    {3, 0, 865, 865},      {4, 0, 866, 866},       {16, 0, 13260, 13260},  {17, 0, 13261, 13261},
    {13, 0, 13114, 13114}, {18, 0, 13262, 13262},  {19, 0, 13263, 13263},  {14, 0, 13254, 13254},
    {15, 0, 13255, 13255}, {286, 0, 13551, 13551}, {299, 0, 13552, 13552}, {1, 0, 13624, 13624},
    {2, 0, 13625, 13625},  {3, 0, 13626, 13626},   {4, 0, 13627, 13627},   {0, 0, 0, 0},
};

// A maximum of 10 stays 10 and 40000 becomes 32767, which also keeps the allocation size small.
uint32_t WantedCapacity(const StgContext* ctx) {
  const uint64_t max = StgGetValue(ctx, kStgIdChapterMax);
  return static_cast<uint32_t>(std::min<uint64_t>(max, kStgChapterMaxEntries));
}

// Bounds the stored count by the array: with a capacity of 10, a count of 12 reads as 10.
uint32_t ChapterNum(const StgContext* ctx, uint32_t capacity) {
  return static_cast<uint32_t>(std::min<uint64_t>(StgGetValue(ctx, kStgIdChapterNum), capacity));
}

// Reads a decimal number at `text` (at most `length` units); false when
// there is no digit. Large numbers saturate beyond any page.
bool ParseNumber(const WCHAR* text, size_t length, int32_t* out) {
  // Leading spaces are skipped and reading stops at the first other character, so " 12a" gives 12.
  size_t i = 0;
  while (i < length && text[i] == u' ') ++i;
  int64_t value = 0;
  size_t digits = 0;
  // Clamping at each step keeps the next multiplication from overflowing and lets the result fit
  // 32 bits.
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), 1000000);
  if (digits == 0) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

// A text that fills all 16 units without a terminator counts as 16.
size_t RangeLength(const WCHAR* range) {
  size_t n = 0;
  while (n < kStgChapterRangeChars && range[n] != 0) ++n;
  return n;
}

// The working values a new entry takes.
struct Working {
  uint8_t kind;
  int16_t tray;
  uint8_t print;
};

// The pages an entry or a new item covers.
struct Span {
  // Both ends belong to the span, so 3-7 and 7-9 meet at page 7.
  int32_t low;
  int32_t high;
  bool Has(int32_t page) const { return page >= low && page <= high; }
  bool Meets(const Span& o) const { return low <= o.high && o.low <= high; }
  bool operator==(const Span&) const = default;
};

// The start is the entry's page, not the first number of its text. An end below the start is
// raised to it: page 9 with "9-3" covers page 9 alone.
Span RangeSpan(int32_t page, const WCHAR* text) {
  return {page, text != nullptr ? std::max(page, StgChapterRangeLast(text, page)) : page};
}

// Whether a new item of span `s` (a kind-3 item when `range`) may join the
// list beside the old entry `e`. An old range refuses an item that has an
// end inside it or lies around it; a new range refuses an old page inside
// it; two single pages meet only to be replaced.
bool Conflicts(const Span& s, bool range, const StgChapterEntry& e) {
  // Against an old range 5-9, a new 3-6 fails by its end and 3-12 by lying around it, while 10-12
  // passes.
  if (e.kind == kStgChapterKindRange) {
    const Span old = RangeSpan(e.page, e.range);
    return old.Has(s.low) || old.Has(s.high) || (s.low < old.low && old.high < s.high);
  }
  return range && s.Has(e.page);
}

// The tray check over the merged list: 0 with the tray count and the trays
// in use, in list order, handed back (nothing is written here), or the
// message.
uint32_t CheckTrays(const StgContext* ctx, const StgChapterEntry* list, size_t count,
                    uint32_t* tray_count, int16_t (&trays)[kStgChapterUseTrays]) {
  // The cap of eight keeps the writes to the tray array inside its bounds, whatever the setting
  // holds.
  const uint64_t limit =
      std::min<uint64_t>(StgGetValue(ctx, kStgIdChapterTrayMax), kStgChapterUseTrays);
  uint32_t seen = 0;
  uint32_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    if (list[i].kind != 0) continue;
    // The remainder keeps the shift below 32. Index 286 becomes bit 30 and 299 bit 11, which no
    // other index of the table uses; a new table row must not break this.
    const uint32_t bit =
        1u << (StgMapChapterTrayValue(ctx, static_cast<uint16_t>(list[i].tray)) % 32);
    // A later tray with an index already seen is skipped, so the first one in list order stands
    // for the group.
    if ((seen & bit) != 0) continue;
    seen |= bit;
    // Tested before the store, so a refused list never writes past the allowed trays.
    if (++n > limit) return kStgChapterMsgTooManyTrays;
    trays[n - 1] = list[i].tray;
  }
  // Compares each entry of print mode 2 with the whole list, because the entry with mode 1 may
  // come before or after it. The stored tray values are compared here, not their indexes.
  for (size_t i = 0; i < count; ++i) {
    if (list[i].print != 2) continue;
    for (size_t j = 0; j < count; ++j)
      if (list[j].print == 1 && list[j].tray == list[i].tray) return kStgChapterMsgPrintConflict;
  }
  *tray_count = n;
  return 0;
}

// A new item: its page, its page text (or null) and the pages it covers.
struct NewItem {
  int32_t page;
  const WCHAR* text;
  Span span;
};

// Checks the new items against the old entries and one another; 0 with
// the items to merge in page order, or the message.
uint32_t TakeItems(const StgContext* ctx, const Working& w, const int32_t* numbers, size_t count,
                   const WCHAR* texts, const StgChapterEntry* old, uint32_t old_count,
                   std::vector<NewItem>* items) {
  const bool range = w.kind == kStgChapterKindRange;
  const bool cover_rule = range && StgGetValue(ctx, kStgIdFuncSelectCover) != 0 &&
                          StgGetValue(ctx, kStgIdCoverType) != 1;
  for (size_t i = 0; i < count; ++i) {
    const int32_t page = numbers[i];
    // Checked before anything else, so MakeEntry can narrow the page to 16 bits without loss.
    if (page < kStgChapterFirstPage || page > kStgChapterLastPage) return kStgChapterMsgBadPage;
    // Texts lie in fixed slots of 16 units, so the third item's text starts at unit 32.
    const WCHAR* text = texts != nullptr ? texts + i * kStgChapterRangeChars : nullptr;
    const Span span = range ? RangeSpan(page, text) : Span{page, page};
    for (uint32_t o = 0; o < old_count; ++o)
      if (Conflicts(span, range, old[o])) return kStgChapterMsgOverlap;
    bool repeat = false;
    for (const NewItem& taken : *items) {
      // Equality is tested before the overlap, since equal spans also meet and would be refused. A
      // single page given twice is likewise taken once.
      if (taken.span == span) {
        repeat = true;
        break;
      }
      if (range && taken.span.Meets(span)) return kStgChapterMsgOverlap;
    }
    if (repeat) continue;
    if (cover_rule && span.low == 1) return kStgChapterMsgCoverRange;
    items->push_back({page, text, span});
  }
  // The merge walks old and new entries side by side and depends on this order. After the checks
  // above no two items share a page.
  std::stable_sort(items->begin(), items->end(),
                   [](const NewItem& a, const NewItem& b) { return a.page < b.page; });
  return 0;
}

// Starts from a zeroed entry, so kinds other than 0 and 3 keep tray 0 and print mode 0, and the
// range text stays empty unless a kind-3 item brings one.
StgChapterEntry MakeEntry(const Working& w, const NewItem& item) {
  StgChapterEntry entry{};
  entry.page = static_cast<int16_t>(item.page);
  entry.kind = w.kind;
  if (w.kind == 0 || w.kind == kStgChapterKindRange) {
    entry.tray = w.tray;
    entry.print = w.print;
  }
  if (w.kind == kStgChapterKindRange && item.text != nullptr)
    StgCopyChapterRange(item.text, entry.range, kStgChapterRangeChars);
  return entry;
}

}  // namespace

StgChapterEntry* StgGetChapterArray(StgContext* ctx, uint32_t* capacity) {
  if (capacity != nullptr) *capacity = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  StgWorkspace* ws = ctx->ws;
  auto* array = static_cast<StgChapterEntry*>(ws->chapter_array);
  const uint32_t want = WantedCapacity(ctx);
  if (array == nullptr || ws->chapter_capacity != want) {
    // One entry more than the capacity is allocated, and it stays zero to end a full list. A
    // maximum of 10 gives 11 entries, or 418 bytes, and a recorded capacity of 10.
    auto* grown = static_cast<StgChapterEntry*>(
        StgAllocZero((static_cast<size_t>(want) + 1) * sizeof(StgChapterEntry)));
    // Without memory the old array stays, bounded by its own capacity.
    if (grown != nullptr) {
      if (array != nullptr) {
        // Shrinking from 20 to 10 keeps entries 0-9 and drops the rest.
        const uint32_t keep = std::min(ws->chapter_capacity, want);
        std::memcpy(grown, array, keep * sizeof(StgChapterEntry));
      }
      StgFreeMem(array);
      array = grown;
      ws->chapter_array = array;
      ws->chapter_capacity = want;
    }
  }
  if (array != nullptr && capacity != nullptr) *capacity = ws->chapter_capacity;
  return array;
}

StgChapterEntry* StgGetChapterEntry(StgContext* ctx, int32_t i) {
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  // The negative test has to come before the cast, which would turn -1 into a huge index.
  if (array == nullptr || i < 0 || static_cast<uint32_t>(i) >= ChapterNum(ctx, capacity))
    return nullptr;
  return &array[i];
}

void StgFreeChapterArray(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  StgFreeMem(ctx->ws->chapter_array);
  // Cleared so that a later StgGetChapterArray allocates anew instead of using the freed block.
  ctx->ws->chapter_array = nullptr;
  ctx->ws->chapter_capacity = 0;
}

void StgCopyChapterRange(const WCHAR* range, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  // One unit is kept for the terminator, so a copy into an entry holds at most 15 characters of
  // text.
  const size_t n = range != nullptr ? std::min(RangeLength(range), capacity - 1) : 0;
  if (n > 0) std::memcpy(out, range, n * sizeof(WCHAR));
  out[n] = 0;
}

int32_t StgChapterRangeLast(const WCHAR* range, int32_t first) {
  if (range == nullptr) return first;
  const size_t length = RangeLength(range);
  const WCHAR* dash = std::find(range, range + length, u'-');
  int32_t last = first;
  // "3-8" gives 8 and "12" gives 12, while "3-" has no number after the dash and gives `first`.
  if (dash != range + length) {
    if (!ParseNumber(dash + 1, static_cast<size_t>(range + length - dash - 1), &last)) last = first;
  } else if (!ParseNumber(range, length, &last)) {
    last = first;
  }
  return last;
}

uint32_t StgMergeChapterEntries(StgContext* ctx, const int32_t* numbers, size_t count,
                                const WCHAR* texts) {
  if (ctx == nullptr || ctx->block == nullptr || (numbers == nullptr && count != 0))
    return kStgChapterMsgBadPage;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  if (array == nullptr) return kStgChapterMsgFull;
  uint32_t old_count = 0;
  // The old list ends at the first zero page even when wdmChapterNum claims more entries.
  for (const uint32_t num = ChapterNum(ctx, capacity);
       old_count < num && array[old_count].page != 0;)
    ++old_count;
  // The working values are narrowed to the widths of the entry's fields.
  const Working w{static_cast<uint8_t>(StgGetValue(ctx, kStgIdChapterKind)),
                  static_cast<int16_t>(StgGetValue(ctx, kStgIdChapterTray)),
                  static_cast<uint8_t>(StgGetValue(ctx, kStgIdChapterPrint))};

  std::vector<NewItem> items;
  if (const uint32_t message = TakeItems(ctx, w, numbers, count, texts, array, old_count, &items);
      message != 0)
    return message;

  // Both lists in page order; a new item takes the place of an old entry
  // of its page.
  std::vector<StgChapterEntry> merged;
  merged.reserve(old_count + items.size());
  uint32_t o = 0;
  // Old pages 2, 5, 9 with new pages 5, 7 give 2, 5, 7, 9, where 5 is the new entry. An old range
  // is never replaced here, because TakeItems has already refused an item that starts on its page.
  for (const NewItem& item : items) {
    while (o < old_count && array[o].page < item.page) merged.push_back(array[o++]);
    if (o < old_count && array[o].page == item.page) ++o;
    merged.push_back(MakeEntry(w, item));
  }
  merged.insert(merged.end(), array + o, array + old_count);
  if (merged.size() > capacity) return kStgChapterMsgFull;

  uint32_t tray_count = 0;
  int16_t trays[kStgChapterUseTrays] = {};
  // Runs on the merged list, so the tray of a replaced entry no longer counts.
  if (const uint32_t message = CheckTrays(ctx, merged.data(), merged.size(), &tray_count, trays);
      message != 0)
    return message;
  // Written only for an accepted list, so the tray settings always describe
  // the list in force.
  std::copy(merged.begin(), merged.end(), array);
  // Clears leftovers behind the new list and the end entry as well, hence the one beyond the
  // capacity.
  std::fill(array + merged.size(), array + capacity + 1, StgChapterEntry{});
  StgSetValue(ctx, kStgIdChapterTrayNum, tray_count);
  // Only the trays counted above are written; later tray settings keep their earlier values, so a
  // reader goes by the count. The unsigned cast stops sign extension: a tray of 40000, held as
  // -25536, is stored as 40000 again.
  for (uint32_t i = 0; i < tray_count; ++i)
    StgSetValue(ctx, kUseTrayIds[i], static_cast<uint16_t>(trays[i]));
  StgSetValue(ctx, kStgIdChapterNum, merged.size());
  return 0;
}

int StgInsertChapterPages(StgContext* ctx, const StgDialogDef* /*dialog*/, const int32_t* pages,
                          const WCHAR* texts) {
  if (pages == nullptr) return 1;
  // The pages must end in 0, which bounds this walk. An empty list still goes through the merge.
  size_t count = 0;
  while (pages[count] != 0) ++count;
  return StgMergeChapterEntries(ctx, pages, count, texts) == 0 ? 0 : 1;
}

int StgDeleteChapterEntry(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) return 1;
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, kChapterDialogId);
  if (dialog == nullptr ||
      StgFindControlById(&ctx->tables, dialog, kChapterListControlId) == nullptr)
    return 1;
  if (ctx->ws->api_record == nullptr) return 1;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  if (array == nullptr) return 1;
  // The index comes from a companion tool.
  const uint32_t a = ctx->ws->api_record->chapter_index;
  if (a >= ChapterNum(ctx, capacity)) return 1;
  // Moves the end entry down too: with capacity 10 and index 3, entries 4-10 go to 3-9.
  std::memmove(&array[a], &array[a + 1], (capacity - a) * sizeof(StgChapterEntry));
  array[capacity] = StgChapterEntry{};
  // The new count is taken from the pages themselves, up to the first zero one.
  uint32_t end = 0;
  while (end < capacity && array[end].page != 0) ++end;
  // Must be read before the setting is overwritten below.
  ctx->ws->chapter_count_before = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  StgSetValue(ctx, kStgIdChapterNum, end);
  return 0;
}

int StgClearChapterList(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  // The end entry is cleared too; without an array the count is still set to 0.
  if (array != nullptr) std::fill(array, array + capacity + 1, StgChapterEntry{});
  ctx->ws->chapter_count_before = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  StgSetValue(ctx, kStgIdChapterNum, 0);
  return 0;
}

int StgCompareChapterLists(StgContext* ctx, const StgChapterEntry* a, const StgChapterEntry* b) {
  if (a == nullptr || b == nullptr) return 1;
  uint32_t capacity = 0;
  // Fetched only for its capacity, which bounds the walk over both lists. A changed wdmChapterMax
  // replaces the block here, so a caller passing the context's own array must have fetched it
  // under the current maximum.
  if (StgGetChapterArray(ctx, &capacity) == nullptr) return 1;
  const uint32_t n = ChapterNum(ctx, capacity);
  for (uint32_t i = 0; i < n; ++i) {
    if (a[i].page != b[i].page || a[i].kind != b[i].kind || a[i].tray != b[i].tray ||
        a[i].print != b[i].print)
      return 1;
  }
  return 0;
}

int StgIsChapterSettingId(const StgItemRow* entry) {
  if (entry == nullptr) return 0;
  return entry->id >= kStgIdChapterNum && entry->id <= kStgIdChapterUseTray8 ? 1 : 0;
}

int StgCheckChapterIdBound(const StgContext* /*ctx*/, const StgItemRow* /*entry*/) { return 1; }

const StgChapterTrayRow* StgGetChapterTrayTable() { return kTrayTable; }

// Only the low 16 bits of the code count, and the first matching row wins. Code 0 matches nothing,
// as it marks the end row.
uint32_t StgLookupChapterTrayPair(uint32_t code) {
  const auto code16 = static_cast<uint16_t>(code);
  for (const StgChapterTrayRow* row = kTrayTable; row->code != 0; ++row)
    if (row->code == code16) return row->index;
  return 0;
}

uint32_t StgMapChapterTrayValue(const StgContext* ctx, uint32_t tray) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, kStgIdChapterTray) : nullptr;
  // Without a context or a settings row the tray value itself serves as the option code. Option
  // codes 7 and 800 both lead to index 25 and so count as one tray.
  const uint64_t code = row != nullptr ? StgMapToOptionCode(ctx, row, tray) : tray;
  return StgLookupChapterTrayPair(static_cast<uint32_t>(code));
}
