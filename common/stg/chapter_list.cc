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

uint32_t WantedCapacity(const StgContext* ctx) {
  const uint64_t max = StgGetValue(ctx, kStgIdChapterMax);
  return static_cast<uint32_t>(std::min<uint64_t>(max, kStgChapterMaxEntries));
}

uint32_t ChapterNum(const StgContext* ctx, uint32_t capacity) {
  return static_cast<uint32_t>(std::min<uint64_t>(StgGetValue(ctx, kStgIdChapterNum), capacity));
}

// Reads a decimal number at `text` (at most `length` units); false when
// there is no digit. Large numbers saturate beyond any page.
bool ParseNumber(const WCHAR* text, size_t length, int32_t* out) {
  size_t i = 0;
  while (i < length && text[i] == u' ') ++i;
  int64_t value = 0;
  size_t digits = 0;
  for (; i < length && text[i] >= u'0' && text[i] <= u'9'; ++i, ++digits)
    value = std::min<int64_t>(value * 10 + (text[i] - u'0'), 1000000);
  if (digits == 0) return false;
  *out = static_cast<int32_t>(value);
  return true;
}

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

// Whether new page `first` (text `text`, kind of the working values) may go
// before or at `at`, the entry at the current write position.
bool NewPageFits(const StgContext* ctx, const Working& w, int32_t first, const WCHAR* text,
                 const StgChapterEntry& at) {
  const bool range = w.kind == kStgChapterKindRange;
  const int32_t last = range ? StgChapterRangeLast(text, first) : first;
  if (range && first == 1 && StgGetValue(ctx, kStgIdFuncSelectCover) != 0 &&
      StgGetValue(ctx, kStgIdCoverType) != 1)
    return false;
  if (at.page == 0) return true;
  if (at.kind == kStgChapterKindRange) {
    const int32_t p = at.page;
    const int32_t e = StgChapterRangeLast(at.range, p);
    const auto inside = [&](int32_t v) { return v >= p && v <= e; };
    return !(inside(first) || inside(last) || (first < p && last > e));
  }
  return !(range && at.page >= first && at.page <= last);
}

// The tray check over the merged list. On success the tray count and the
// trays in use, in list order, are handed back; nothing is written here.
bool TraysFit(const StgContext* ctx, const StgChapterEntry* list, uint32_t count,
              uint32_t* tray_count, int16_t (&trays)[kStgChapterUseTrays]) {
  const uint64_t limit =
      std::min<uint64_t>(StgGetValue(ctx, kStgIdChapterTrayMax), kStgChapterUseTrays);
  uint32_t seen = 0;
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i].kind != 0) continue;
    const uint32_t bit =
        1u << (StgMapChapterTrayValue(ctx, static_cast<uint16_t>(list[i].tray)) % 32);
    if ((seen & bit) != 0) continue;
    seen |= bit;
    if (++n > limit) return false;
    trays[n - 1] = list[i].tray;
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (list[i].print != 2) continue;
    for (uint32_t j = 0; j < count; ++j)
      if (list[j].print == 1 && list[j].tray == list[i].tray) return false;
  }
  *tray_count = n;
  return true;
}

}  // namespace

StgChapterEntry* StgGetChapterArray(StgContext* ctx, uint32_t* capacity) {
  if (capacity != nullptr) *capacity = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  StgWorkspace* ws = ctx->ws;
  auto* array = static_cast<StgChapterEntry*>(ws->chapter_array);
  const uint32_t want = WantedCapacity(ctx);
  if (array == nullptr || ws->chapter_capacity != want) {
    auto* grown = static_cast<StgChapterEntry*>(
        StgAllocZero((static_cast<size_t>(want) + 1) * sizeof(StgChapterEntry)));
    // Without memory the old array stays, bounded by its own capacity.
    if (grown != nullptr) {
      if (array != nullptr) {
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
  if (array == nullptr || i < 0 || static_cast<uint32_t>(i) >= ChapterNum(ctx, capacity))
    return nullptr;
  return &array[i];
}

void StgFreeChapterArray(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  StgFreeMem(ctx->ws->chapter_array);
  ctx->ws->chapter_array = nullptr;
  ctx->ws->chapter_capacity = 0;
}

void StgCopyChapterRange(const WCHAR* range, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return;
  const size_t n = range != nullptr ? std::min(RangeLength(range), capacity - 1) : 0;
  if (n > 0) std::memcpy(out, range, n * sizeof(WCHAR));
  out[n] = 0;
}

int32_t StgChapterRangeLast(const WCHAR* range, int32_t first) {
  if (range == nullptr) return first;
  const size_t length = RangeLength(range);
  const WCHAR* dash = std::find(range, range + length, u'-');
  int32_t last = first;
  if (dash != range + length) {
    if (!ParseNumber(dash + 1, static_cast<size_t>(range + length - dash - 1), &last)) last = first;
  } else if (!ParseNumber(range, length, &last)) {
    last = first;
  }
  return last;
}

int StgInsertChapterPages(StgContext* ctx, const StgDialogDef* /*dialog*/, const int32_t* pages,
                          const WCHAR* texts) {
  if (ctx == nullptr || ctx->block == nullptr || pages == nullptr) return 1;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  if (array == nullptr) return 1;
  std::vector<StgChapterEntry> old(array, array + capacity + 1);
  const Working w{static_cast<uint8_t>(StgGetValue(ctx, kStgIdChapterKind)),
                  static_cast<int16_t>(StgGetValue(ctx, kStgIdChapterTray)),
                  static_cast<uint8_t>(StgGetValue(ctx, kStgIdChapterPrint))};
  const uint32_t old_count = ChapterNum(ctx, capacity);
  const auto refuse = [&] {
    std::copy(old.begin(), old.end(), array);
    return 1;
  };

  uint32_t written = 0;
  uint32_t o = 0;  // next old entry
  size_t p = 0;    // next new page
  for (;;) {
    const bool old_left = o < old_count && old[o].page != 0;
    const bool new_left = pages[p] != 0;
    if (!old_left && !new_left) break;
    if (written == capacity) return refuse();
    if (new_left) {
      const int32_t page = pages[p];
      if (page < kStgChapterFirstPage || page > kStgChapterLastPage) return refuse();
      const WCHAR* text = texts != nullptr ? texts + p * kStgChapterRangeChars : nullptr;
      if (text != nullptr && !NewPageFits(ctx, w, page, text, array[written])) return refuse();
      if (written > 0 && array[written - 1].page == page) {
        ++p;
        continue;
      }
    }
    if (old_left && (!new_left || old[o].page < pages[p])) {
      array[written++] = old[o++];
      continue;
    }
    StgChapterEntry entry{};
    entry.page = static_cast<int16_t>(pages[p]);
    entry.kind = w.kind;
    if (w.kind == 0 || w.kind == kStgChapterKindRange) {
      entry.tray = w.tray;
      entry.print = w.print;
    }
    if (w.kind == kStgChapterKindRange && texts != nullptr)
      StgCopyChapterRange(texts + p * kStgChapterRangeChars, entry.range, kStgChapterRangeChars);
    array[written++] = entry;
    ++p;
    // The old entry of the same page gives way to the new one.
    if (o < old_count && old[o].page == entry.page) ++o;
  }

  uint32_t tray_count = 0;
  int16_t trays[kStgChapterUseTrays] = {};
  if (!TraysFit(ctx, array, written, &tray_count, trays)) return refuse();
  std::fill(array + written, array + capacity + 1, StgChapterEntry{});
  // The tray settings change only with an accepted list, so they always
  // describe the list in force.
  StgSetValue(ctx, kStgIdChapterTrayNum, tray_count);
  for (uint32_t i = 0; i < tray_count; ++i)
    StgSetValue(ctx, kUseTrayIds[i], static_cast<uint16_t>(trays[i]));
  StgSetValue(ctx, kStgIdChapterNum, written);
  return 0;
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
  std::memmove(&array[a], &array[a + 1], (capacity - a) * sizeof(StgChapterEntry));
  array[capacity] = StgChapterEntry{};
  uint32_t end = 0;
  while (end < capacity && array[end].page != 0) ++end;
  ctx->ws->chapter_count_before = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  StgSetValue(ctx, kStgIdChapterNum, end);
  return 0;
}

int StgClearChapterList(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  if (array != nullptr) std::fill(array, array + capacity + 1, StgChapterEntry{});
  ctx->ws->chapter_count_before = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  StgSetValue(ctx, kStgIdChapterNum, 0);
  return 0;
}

int StgCompareChapterLists(StgContext* ctx, const StgChapterEntry* a, const StgChapterEntry* b) {
  if (a == nullptr || b == nullptr) return 1;
  uint32_t capacity = 0;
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

uint32_t StgLookupChapterTrayPair(uint32_t code) {
  const auto code16 = static_cast<uint16_t>(code);
  for (const StgChapterTrayRow* row = kTrayTable; row->code != 0; ++row)
    if (row->code == code16) return row->index;
  return 0;
}

uint32_t StgMapChapterTrayValue(const StgContext* ctx, uint32_t tray) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, kStgIdChapterTray) : nullptr;
  const uint64_t code = row != nullptr ? StgMapToOptionCode(ctx, row, tray) : tray;
  return StgLookupChapterTrayPair(static_cast<uint32_t>(code));
}
