// libFuzzer target: a page list from outside (a user's typing, a tool's
// argument) read by the page-list parser and merged into a chapter list,
// with invariants: an accepted list holds at most min(512, wdmChapterMax)
// items, each a page 1-30000 whose text starts with its number, ascending
// after the sort; the merged chapter list stays ascending and within its
// capacity; a refused merge leaves the list and its count as they were.
//
// Byte 0 picks the kind (0-3), byte 1 the limit (1-256); the rest is the
// list as UTF-8.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/stg/chapter_list.h"
#include "common/stg/chapter_pages.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tests/support/hand_context.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

std::vector<StgChapterEntry> Snapshot(StgContext* ctx) {
  std::vector<StgChapterEntry> out;
  for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx, i); ++i) out.push_back(*e);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  stg_testing::HandContext h;
  StgContext* ctx = h.ctx();
  StgSetValue(ctx, kStgIdChapterKind, data[0] % 4);
  const uint32_t max = 1u + data[1];
  StgSetValue(ctx, kStgIdChapterMax, max);
  StgSetValue(ctx, kStgIdChapterTrayMax, 3);
  StgSetValue(ctx, kStgIdChapterTray, 2);
  // A few entries to merge into.
  const int32_t seed[] = {7, 20, 0};
  StgInsertChapterPages(ctx, nullptr, seed, nullptr);

  const std::u16string text =
      Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data + 2), size - 2));
  StgPageList list;
  if (StgReadPageList(ctx, text, &list) == 0) {
    Check(list.size() <= std::min<uint32_t>(max, kStgPageListItems));
    Check(list.texts.size() == list.size() * kStgChapterRangeChars);
    for (size_t i = 0; i < list.size(); ++i) {
      Check(list.numbers[i] >= 1 && list.numbers[i] <= kStgPageListLastPage);
      if (i > 0) Check(list.numbers[i - 1] <= list.numbers[i]);
      const WCHAR* t = list.text(i);
      Check(t[kStgChapterRangeChars - 1] == 0);
      Check(StgChapterRangeLast(t, 0) >= list.numbers[i]);
    }
    const std::vector<StgChapterEntry> before = Snapshot(ctx);
    const uint64_t count = StgGetValue(ctx, kStgIdChapterNum);
    if (StgMergeChapterEntries(ctx, list.numbers.data(), list.size(), list.texts.data()) != 0) {
      const std::vector<StgChapterEntry> after = Snapshot(ctx);
      Check(after.size() == before.size() && StgGetValue(ctx, kStgIdChapterNum) == count);
      Check(std::memcmp(after.data(), before.data(), after.size() * sizeof(StgChapterEntry)) == 0);
    }
  }
  const std::vector<StgChapterEntry> now = Snapshot(ctx);
  Check(now.size() <= max);
  for (size_t i = 1; i < now.size(); ++i) Check(now[i - 1].page < now[i].page);
  StgFreeChapterArray(ctx);
  return 0;
}
