/*
 * Serves numbered requests on the colour-matching and chapter lists through one shared record,
 * whose r fields carry both input and output. StgListRequest checks the context and the record
 * once, then picks a helper that checks its own indexes, buffers or lists before it acts. The
 * return value says whether the request was handled; the outcome of an insert or a delete travels
 * separately in the record.
 */
#include "common/devmode/list_request.h"

#include <iterator>

#include "common/devmode/chapter_row.h"
#include "common/devmode/color_matching_list.h"
#include "common/stg/api_command_table.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

constexpr uint32_t kChapterDialog = 1044;  // TVX_IDD_DIALOG_CHAPTER
// The chapter kind whose entries also have a range text, and so a last page of their own.
constexpr int32_t kKindRange = 3;

int CmmName(StgContext* ctx, StgListRequestRecord* rec) {
  const int32_t n = rec->r[0];
  if (n < 0 || n >= StgGetColorMatchingCount(ctx)) return 0;
  // The buffer is tested before the selection, so a request without room for the name leaves the
  // selected entry as it was.
  if (rec->text == nullptr || rec->text_capacity == 0) return 0;
  // The name is read through the setting of the name control, not from the entry itself, so entry
  // n has to be selected first. The selection stays on n afterwards.
  StgSelectColorMatchingEntry(ctx, n);
  const StgItemRow* row = StgGetControlKeySetting(ctx, StgFindCmmNameControl(ctx));
  if (row == nullptr) return 0;
  return StgGetStringValue(ctx, row, rec->text, rec->text_capacity) != nullptr ? 1 : 0;
}

int ChapterInsert(StgContext* ctx, StgListRequestRecord* rec) {
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, kChapterDialog);
  if (dialog == nullptr) return 0;
  const int32_t first = rec->r[0], last = rec->r[2];
  WCHAR text[kStgChapterRangeChars] = {};
  // A last page of 0 or equal to the first means a single page: 3 and 7 give "3-7", while 3 and 0,
  // or 3 and 3, give "3".
  if (last != 0 && last != first) {
    WFormat(text, std::size(text), u"%d-%d", static_cast<int>(first), static_cast<int>(last));
  } else {
    WFormat(text, std::size(text), u"%d", static_cast<int>(first));
  }
  // One chapter: the page list ends after the first page.
  const int32_t pages[] = {first, 0};
  // A refused insert is still a handled request: r[3] becomes 1 and the function answers 1.
  rec->r[3] = StgInsertChapterPages(ctx, dialog, pages, text) == 0 ? 0 : 1;
  return 1;
}

int ChapterDelete(StgContext* ctx, StgListRequestRecord* rec) {
  if (StgGetChapterEntry(ctx, rec->r[0]) == nullptr) return 0;
  // The index travels in the companion interface's context record; a
  // context without one lends it a record for the call.
  ApiContextRecord lent{};
  ApiContextRecord* record = ctx->ws->api_record != nullptr ? ctx->ws->api_record : &lent;
  ApiContextRecord* kept = ctx->ws->api_record;
  record->chapter_index = static_cast<uint32_t>(rec->r[0]);
  ctx->ws->api_record = record;
  rec->r[1] = StgDeleteChapterEntry(ctx);
  // Puts the earlier pointer back, null included. Without this the context would keep pointing at
  // the lent record, which ends with this function.
  ctx->ws->api_record = kept;
  return 1;
}

int ChapterRead(StgContext* ctx, StgListRequestRecord* rec) {
  if (StgGetChapterEntry(ctx, rec->r[0]) == nullptr) return 0;
  const auto n = static_cast<uint32_t>(rec->r[0]);
  const auto read = [&](int field) { return StgReadChapterInt(ctx, n, field, nullptr, 0); };
  rec->r[1] = read(kStgChapterFieldPage);
  rec->r[2] = read(kStgChapterFieldKind);
  rec->r[3] = read(kStgChapterFieldTray);
  rec->r[4] = read(kStgChapterFieldPrint);
  // For other kinds r[5] is not written and keeps what the caller put there.
  if (rec->r[2] == kKindRange) {
    WCHAR range[kStgChapterRangeChars + 1] = {};
    StgReadChapterText(ctx, n, kStgChapterFieldRange, nullptr, 0, range, std::size(range));
    // An empty range falls back to the page read above, so page 3 without a range text gives a
    // last page of 3.
    rec->r[5] = range[0] != 0 ? StgChapterRangeLast(range, rec->r[1]) : rec->r[1];
  }
  return 1;
}

int ChapterCompare(StgContext* ctx, StgListRequestRecord* rec) {
  uint32_t capacity = 0;
  if (StgGetChapterArray(ctx, &capacity) == nullptr) return 0;
  // The comparison reads the array's whole length from both lists.
  const size_t needed = static_cast<size_t>(capacity) + 1;
  if (rec->list_a == nullptr || rec->list_b == nullptr || rec->list_a_count < needed ||
      rec->list_b_count < needed)
    return 0;
  rec->r[2] = StgCompareChapterLists(ctx, rec->list_a, rec->list_b);
  return 1;
}

}  // namespace

int StgListRequest(StgContext* ctx, uint32_t request, StgListRequestRecord* record) {
  // The helpers dereference the context, its workspace and the record without further tests, so
  // they rely on this check.
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr || record == nullptr) return 0;
  switch (request) {
    case kStgListCmmCount:
      record->r[0] = StgGetColorMatchingCount(ctx);
      return 1;
    case kStgListCmmName:
      return CmmName(ctx, record);
    case kStgListChapterInsert:
      return ChapterInsert(ctx, record);
    case kStgListChapterDelete:
      return ChapterDelete(ctx, record);
    case kStgListChapterClear:
      StgClearChapterList(ctx);
      record->r[0] = 0;
      return 1;
    case kStgListChapterRead:
      return ChapterRead(ctx, record);
    case kStgListChapterCompare:
      return ChapterCompare(ctx, record);
    default:
      return 0;
  }
}
