/*
 * Moves the chapter list between the context's entry array and numbered keys of an INI file, and
 * answers the events that concern it. StgChapterNotify is the way in: the end of a store pass or a
 * file transfer leads to StgReadChapterList or StgWriteChapterList, which go through the entries
 * key by key. The number of entries is a setting of its own, which must be loaded before the list
 * is read and is set again when the list is written. Revalidation borrows the single working kind,
 * tray and print settings for each entry in turn and then restores them.
 */
#include "common/devmode/chapter_row.h"

#include <algorithm>
#include <iterator>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/state_lookups.h"
#include "common/env/bidi_items.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_store.h"
#include "common/env/settings_file.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

// Looked up with field - 1, so the order must follow the kStgChapterField values from page to
// range.
constexpr const WCHAR* kFieldKeys[] = {u"wdmChapterPage", u"wdmChapterTray", u"wdmChapterKind",
                                       u"wdmChapterPrint", u"wdmChapterPageRange"};
// Room for the longest key: 19 characters of wdmChapterPageRange, up to 10 digits and the
// terminator make 30.
constexpr size_t kKeyChars = 40;
constexpr uint32_t kUseTrayIds[kStgChapterUseTrays] = {
    kStgIdChapterUseTray1, kStgIdChapterUseTray2, kStgIdChapterUseTray3, kStgIdChapterUseTray4,
    kStgIdChapterUseTray5, kStgIdChapterUseTray6, kStgIdChapterUseTray7, kStgIdChapterUseTray8};
// The three tables here are read with one index, so they must stay in step: the second tray has
// bit 0x40 in the attributes and 0x08 in the function mask.
constexpr uint32_t kDefTrayIds[] = {kStgIdChapterDefTray1, kStgIdChapterDefTray2,
                                    kStgIdChapterDefTray3};
// Tray attribute bits of chapter-separator trays 1-3, and the bidi function
// bits that record a default chapter tray.
constexpr uint64_t kSeparatorBits[] = {0x20, 0x40, 0x80};
constexpr uint8_t kFunctionBits[] = {0x04, 0x08, 0x10};
// The runtime marks of a preset member.
constexpr uint64_t kPresetMarks = 0xc;

// A null or empty path means the context's private INI file.
LPCWSTR PathOrDefault(StgContext* ctx, LPCWSTR path) {
  return path != nullptr && path[0] != 0 ? path : EnvGetPrivateIniPath(ctx);
}

// Reads can be sent to the language section by a flag; StgWriteChapterText writes to the printer
// section without such a choice.
LPCWSTR Section(StgContext* ctx, uint32_t flags) {
  return (flags & kStgChapterLanguageSection) != 0 ? EnvGetLanguageSectionName(ctx)
                                                   : EnvGetPrinterSectionName(ctx);
}

uint32_t Capacity(StgContext* ctx) {
  uint32_t capacity = 0;
  StgGetChapterArray(ctx, &capacity);
  return capacity;
}

void ReadEntry(StgContext* ctx, uint32_t n, LPCWSTR path, uint32_t flags, StgChapterEntry* e) {
  // The number is kept in 32 bits until its range is checked. Narrowed first, a stored 65541 would
  // pass for page 5.
  const int32_t page = StgReadChapterInt(ctx, n, kStgChapterFieldPage, path, flags);
  *e = StgChapterEntry{};
  // A page no list can hold ends the list instead of turning into another.
  e->page =
      page >= kStgChapterFirstPage && page <= kStgChapterLastPage ? static_cast<int16_t>(page) : 0;
  e->kind = static_cast<uint8_t>(StgReadChapterInt(ctx, n, kStgChapterFieldKind, path, flags));
  e->tray = static_cast<int16_t>(StgReadChapterInt(ctx, n, kStgChapterFieldTray, path, flags));
  e->print = static_cast<uint8_t>(StgReadChapterInt(ctx, n, kStgChapterFieldPrint, path, flags));
  StgReadChapterText(ctx, n, kStgChapterFieldRange, path, flags, e->range, kStgChapterRangeChars);
}

// Runs the node actions of one working setting over `value` and hands back
// what they leave.
uint64_t Revalidated(StgContext* ctx, uint32_t id, uint64_t value) {
  // The working setting keeps the new value afterwards, and the actions may touch other settings
  // as well, so the caller has to save and restore what it needs.
  StgSetValue(ctx, id, value);
  StgApplyNodeAction(ctx, id);
  return StgGetValue(ctx, id);
}

// Changes the first slot that holds the old tray and stops there; a second slot with the same tray
// keeps it, and without a match nothing changes.
void ReplaceUseTray(StgContext* ctx, int16_t old_tray, int16_t new_tray) {
  for (uint32_t id : kUseTrayIds) {
    if (static_cast<int16_t>(StgGetValue(ctx, id)) == old_tray) {
      // The cast to 16 unsigned bits stops sign extension: a tray of -1 is stored as 0xFFFF, and
      // the int16_t cast in the comparison turns it back into -1.
      StgSetValue(ctx, id, static_cast<uint16_t>(new_tray));
      return;
    }
  }
}

// Chapter settings are left unanswered with 0; for another entry the record's answer is set to 1.
int StoreEntryEvent(const StgContext* /*ctx*/, void* arg) {
  auto* record = static_cast<EnvStoreEntryEvent*>(arg);
  if (record == nullptr || record->entry == nullptr) return 0;
  if (StgIsChapterSettingId(record->entry)) return 0;
  record->answer = 1;
  return 1;
}

void FileTransferEvent(StgContext* ctx, const EnvFileTransferEvent* event) {
  if (event == nullptr) return;
  const StgItemRow* num = StgFindEntry(&ctx->tables, kStgIdChapterNum);
  const bool preset = num != nullptr && (num->state & kPresetMarks) != 0;
  const uint32_t f = event->flags;
  // A plain read or write must match the flag word exactly. Preset transfers count only when the
  // chapter number's row carries a preset mark, while a text transfer can only be read, whatever
  // the marks.
  const bool read = f == kEnvFileRead ||
                    ((f & kEnvFilePreset) != 0 && (f & kEnvFileRead) != 0 && preset) ||
                    ((f & kEnvFileText) != 0 && (f & kEnvFileRead) != 0);
  const bool write =
      f == kEnvFileWrite || ((f & kEnvFilePreset) != 0 && (f & kEnvFileWrite) != 0 && preset);
  if (read) {
    // The transfer flags are passed on unchanged and end up in Section, which tests them for
    // kStgChapterLanguageSection.
    StgReadChapterList(ctx, event->file, f);
  } else if (write) {
    StgWriteChapterList(ctx, event->file);
  }
}

}  // namespace

// Callers count entries from 0 and the keys count from 1, so n = 0 with the page field gives
// wdmChapterPage1. On failure a usable buffer is left empty, so no partial key can be looked up.
BOOL StgFormatChapterKey(LPWSTR buffer, size_t capacity, uint32_t n, int field) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  buffer[0] = 0;
  if (field < kStgChapterFieldPage || field > kStgChapterFieldRange) return FALSE;
  if (WFormat(buffer, capacity, u"%s%u", kFieldKeys[field - 1], n + 1) < 0) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// A missing key, a bad field and a null context all give 0, which as a page number marks the end
// of the list.
int32_t StgReadChapterInt(StgContext* ctx, uint32_t n, int field, LPCWSTR path, uint32_t flags) {
  WCHAR key[kKeyChars];
  if (ctx == nullptr || !StgFormatChapterKey(key, std::size(key), n, field)) return 0;
  return EnvIniReadInt(Section(ctx, flags), key, 0, PathOrDefault(ctx, path));
}

DWORD StgReadChapterText(StgContext* ctx, uint32_t n, int field, LPCWSTR path, uint32_t flags,
                         LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return 0;
  out[0] = 0;
  WCHAR key[kKeyChars];
  if (ctx == nullptr || !StgFormatChapterKey(key, std::size(key), n, field)) return 0;
  // The capacity is limited to what a DWORD can hold before it is narrowed, so a huge size cannot
  // wrap to a small one.
  const auto cap = static_cast<DWORD>(std::min<size_t>(capacity, UINT32_MAX));
  const DWORD got =
      EnvIniReadString(Section(ctx, flags), key, u"", out, cap, PathOrDefault(ctx, path));
  // The reported length is held below the capacity so that the terminator stays inside the buffer:
  // with cap 8 and got 8, the length is 7 and out[7] is set to 0.
  const DWORD length = std::min<DWORD>(got, cap - 1);
  out[length] = 0;
  return length;
}

BOOL StgWriteChapterInt(StgContext* ctx, uint32_t n, int field, int32_t value, LPCWSTR path) {
  // The longest value, -2147483648, needs 11 characters and a terminator.
  WCHAR text[16];
  WFormat(text, std::size(text), u"%d", value);
  return StgWriteChapterText(ctx, n, field, text, path);
}

BOOL StgWriteChapterText(StgContext* ctx, uint32_t n, int field, LPCWSTR text, LPCWSTR path) {
  WCHAR key[kKeyChars];
  if (ctx == nullptr || !StgFormatChapterKey(key, std::size(key), n, field)) return FALSE;
  // A null text is stored as an empty string.
  return EnvIniWriteString(EnvGetPrinterSectionName(ctx), key, text != nullptr ? text : u"",
                           PathOrDefault(ctx, path));
}

uint32_t StgReadChapterList(StgContext* ctx, LPCWSTR path, uint32_t flags) {
  if (StgGetChapterEntry(ctx, 0) == nullptr) return 0;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  // The count comes from the context, not from the file, so it must be up to date before this
  // call. With a count of 3 and room for 10, entries 0 to 2 are read and 3 to 9 are cleared, which
  // leaves nothing of an earlier list.
  const auto num = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  for (uint32_t i = 0; i < capacity; ++i) {
    if (i < num) {
      ReadEntry(ctx, i, path, flags, &array[i]);
    } else {
      array[i] = StgChapterEntry{};
    }
  }
  return num;
}

// Writes the entries up to and including the first one with page 0, which closes the list in the
// file. A failed key ends the work with FALSE, and the keys written before it stay.
BOOL StgWriteChapterList(StgContext* ctx, LPCWSTR path) {
  const uint32_t capacity = Capacity(ctx);
  for (uint32_t i = 0; i < capacity; ++i) {
    const StgChapterEntry* e = StgGetChapterEntry(ctx, static_cast<int32_t>(i));
    if (e == nullptr) break;
    WCHAR range[kStgChapterRangeChars];
    StgCopyChapterRange(e->range, range, std::size(range));
    if (!StgWriteChapterInt(ctx, i, kStgChapterFieldPage, e->page, path) ||
        !StgWriteChapterInt(ctx, i, kStgChapterFieldKind, e->kind, path) ||
        !StgWriteChapterInt(ctx, i, kStgChapterFieldTray, e->tray, path) ||
        !StgWriteChapterInt(ctx, i, kStgChapterFieldPrint, e->print, path) ||
        !StgWriteChapterText(ctx, i, kStgChapterFieldRange, range, path))
      return FALSE;
    if (e->page == 0) {
      // The index of the closing entry is the number of used ones: with entries 0 and 1 in use,
      // entry 2 is written with page 0 and the count becomes 2. A full array has no closing entry,
      // and the count is left as it was.
      StgSetValue(ctx, kStgIdChapterNum, i);
      break;
    }
  }
  return TRUE;
}

void StgRevalidateChapterEntries(StgContext* ctx) { StgRevalidateChapterEntriesAs(ctx, true); }

void StgRevalidateChapterEntriesAs(StgContext* ctx, bool with_kinds) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  // The node actions work on one set of working settings, so the user's current values are kept
  // here while the entries pass through them.
  const uint64_t kind = StgGetValue(ctx, kStgIdChapterKind);
  const uint64_t tray = StgGetValue(ctx, kStgIdChapterTray);
  const uint64_t print = StgGetValue(ctx, kStgIdChapterPrint);
  const uint32_t capacity = Capacity(ctx);
  for (uint32_t i = 0; i < capacity; ++i) {
    StgChapterEntry* e = StgGetChapterEntry(ctx, static_cast<int32_t>(i));
    if (e == nullptr) break;
    // Tray and print are loaded before any action runs, so that the actions for the kind see this
    // entry's values and not those of the entry before.
    StgSetValue(ctx, kStgIdChapterTray, static_cast<uint16_t>(e->tray));
    StgSetValue(ctx, kStgIdChapterPrint, e->print);
    if (with_kinds) e->kind = static_cast<uint8_t>(Revalidated(ctx, kStgIdChapterKind, e->kind));
    const int16_t old_tray = e->tray;
    e->tray =
        static_cast<int16_t>(Revalidated(ctx, kStgIdChapterTray, static_cast<uint16_t>(e->tray)));
    // When the actions move an entry to another tray, the list of trays in use has to follow, or
    // it would still name the old one.
    if (e->tray != old_tray) ReplaceUseTray(ctx, old_tray, e->tray);
    e->print = static_cast<uint8_t>(Revalidated(ctx, kStgIdChapterPrint, e->print));
  }
  // The working kind is written in the loop only when with_kinds is set, so only then is it put
  // back.
  if (with_kinds) StgSetValue(ctx, kStgIdChapterKind, kind);
  StgSetValue(ctx, kStgIdChapterTray, tray);
  StgSetValue(ctx, kStgIdChapterPrint, print);
}

// Gives 0 without a workspace and 1 once loaded; the first call returns the answer of the store's
// read. The mark is set whatever that answer is, so a failed read is not repeated.
DWORD StgLoadChapterLimitsOnce(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  if (ctx->ws->chapter_limits_loaded) return 1;
  // The limits first: the store's pass reads the list (event 18) into an
  // array sized by them, so no entry is lost to an earlier size.
  StgLoadChapterLimits(ctx);
  // Area 3 with this mode is the pair that the store-read-end case in StgChapterNotify looks for,
  // so the two places must change together.
  const DWORD answer = EnvReadSettingsClass(ctx->printer, ctx, 3, kEnvReadGroupClaimed);
  StgBroadcastEvent11(ctx);
  ctx->ws->chapter_limits_loaded = TRUE;
  return answer;
}

void StgRefreshChapterLimits(StgContext* ctx) {
  if (StgGetValue(ctx, kStgIdFuncSelectChapter) != 0) StgLoadGroupDataOnce(ctx);
}

// Kind 0 asks for a separator bit of any of the three trays; kinds 1 to 3 ask for their own. Flags
// 0x40 give 1 for kinds 0 and 2 but 0 for kinds 1 and 3, and a kind above 3 gives 0.
int StgTestChapterDefTrayFlag(uint64_t flags, uint64_t kind) {
  if (kind == 0) {
    if ((flags & (kSeparatorBits[0] | kSeparatorBits[1])) != 0) return 1;
    return (flags & kSeparatorBits[2]) != 0 ? 1 : 0;
  }
  if (kind > 3) return 0;
  return (flags & kSeparatorBits[kind - 1]) != 0 ? 1 : 0;
}

// Only the lowest separator bit counts: flags 0xC0 set the second default tray and add 0x08 to the
// mask, and the third tray is left alone. Without such a bit nothing changes, and the mask may be
// null.
void StgSetChapterDefTray(uint64_t flags, uint64_t value, uint8_t* mask, StgContext* ctx) {
  for (size_t i = 0; i < std::size(kSeparatorBits); ++i) {
    if ((flags & kSeparatorBits[i]) == 0) continue;
    StgSetValue(ctx, kDefTrayIds[i], value);
    if (mask != nullptr) *mask |= kFunctionBits[i];
    return;
  }
}

void StgResetChapterDefTrays(StgContext* ctx) {
  const uint32_t value = EnvBidiTrayValue(3);
  for (uint32_t id : kDefTrayIds) StgSetValue(ctx, id, value);
}

int StgChapterNotify(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  if (ctx == nullptr) return 0;
  switch (event) {
    case kStgEventStoreWrite:
    case kStgEventStoreRead:
      return StoreEntryEvent(ctx, arg);
    case kStgEventFileTransfer:
      return 0;
    case kStgEventChapterTrayTest:
      // A null argument is passed over, but the event is still answered with 1.
      if (auto* r = static_cast<StgChapterTrayTestEvent*>(arg))
        r->answer = static_cast<uint64_t>(StgTestChapterDefTrayFlag(r->flags, r->kind));
      return 1;
    case kStgEventChapterTraySet:
      if (auto* r = static_cast<StgChapterTraySetEvent*>(arg))
        StgSetChapterDefTray(r->flags, r->value, r->mask, ctx);
      return 1;
    case kStgEventChapterTrayReset:
      StgResetChapterDefTrays(ctx);
      return 1;
    case kStgEventManyChanged:
      StgRevalidateChapterEntries(ctx);
      return 1;
    case kStgEventLoadOnce: {
      const DWORD answer = StgLoadChapterLimitsOnce(ctx);
      if (arg != nullptr) *static_cast<DWORD*>(arg) = answer;
      return 1;
    }
    case kStgEventMergeFinished:
      StgRefreshChapterLimits(ctx);
      return 1;
    // This event comes for other passes too, so area and mode are checked first. The null path and
    // zero flags select the private INI file and its printer section.
    case kStgEventStoreReadEnd:
      if (auto* pass = static_cast<EnvStorePassEvent*>(arg);
          pass != nullptr && pass->area == 3 && pass->mode == kEnvReadGroupClaimed)
        StgReadChapterList(ctx, nullptr, 0);
      return 0;
    case kStgEventStoreWriteEnd:
      // The write itself is the last part of the condition, so it runs only for the matching pass.
      // A failure is reported by clearing pass->ok; on success the field is not touched, which
      // keeps a failure set earlier.
      if (auto* pass = static_cast<EnvStorePassEvent*>(arg); pass != nullptr && pass->area == 3 &&
                                                             pass->mode == kEnvWriteGroupClaimed &&
                                                             !StgWriteChapterList(ctx, nullptr))
        pass->ok = FALSE;
      return 0;
    case kStgEventFileTransferData:
      FileTransferEvent(ctx, static_cast<const EnvFileTransferEvent*>(arg));
      return 0;
    default:
      return 0;
  }
}
