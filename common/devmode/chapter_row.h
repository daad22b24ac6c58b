// The chapter list in the private INI and its setting-group row (row 4,
// covers and chapters): the INI keys of the entries, reading and writing
// the list with the printer-wide store and the settings files, the limits
// loaded once per context, revalidation of the entries against the
// description, and the default chapter trays the bidirectional
// configuration chooses. The list itself lives in the work record
// (common/stg/chapter_list.h).
//
// Entry n (from 0) is kept under five keys numbered n + 1 in the printer's
// section of the INI file (the language section when the reader's flags
// have 8): "wdmChapterPage%d", "wdmChapterTray%d", "wdmChapterKind%d",
// "wdmChapterPrint%d" (decimal) and "wdmChapterPageRange%d" (text). What is
// read is outside input: a page outside 1-32767 reads as 0 (the end of the
// list), a range text is read with its length bounded and terminated.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DEVMODE_CHAPTER_ROW_H_
#define COMMON_DEVMODE_CHAPTER_ROW_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Fields of an entry's keys.
enum StgChapterField : int {
  kStgChapterFieldPage = 1,
  kStgChapterFieldTray = 2,
  kStgChapterFieldKind = 3,
  kStgChapterFieldPrint = 4,
  kStgChapterFieldRange = 5,
};
// The reader's flag that chooses the language section.
inline constexpr uint32_t kStgChapterLanguageSection = 8;

// The key of `field` of entry n ("wdmChapterPage1" for entry 0) into
// buffer (capacity characters); FALSE, buffer empty, for an unknown field
// or when it does not fit.
BOOL StgFormatChapterKey(LPWSTR buffer, size_t capacity, uint32_t n, int field);
// One key of entry n from the INI `path` (null or empty: the private INI).
// A missing key reads 0 or an empty text; a text gets at most capacity - 1
// characters and is always terminated. The text reader returns the
// characters read.
int32_t StgReadChapterInt(StgContext* ctx, uint32_t n, int field, LPCWSTR path, uint32_t flags);
DWORD StgReadChapterText(StgContext* ctx, uint32_t n, int field, LPCWSTR path, uint32_t flags,
                         LPWSTR out, size_t capacity);
// One key of entry n into the printer's section of `path`.
BOOL StgWriteChapterInt(StgContext* ctx, uint32_t n, int field, int32_t value, LPCWSTR path);
BOOL StgWriteChapterText(StgContext* ctx, uint32_t n, int field, LPCWSTR text, LPCWSTR path);

// Fills the array from the INI: wdmChapterNum entries, the rest of the
// array emptied; nothing read while wdmChapterNum is 0. Returns
// wdmChapterNum.
uint32_t StgReadChapterList(StgContext* ctx, LPCWSTR path, uint32_t flags);
// Writes the entries up to and including the first empty one (then
// wdmChapterNum becomes its position). FALSE, the last error set, when a
// write failed (the writes stop there).
BOOL StgWriteChapterList(StgContext* ctx, LPCWSTR path);

// Runs the description's node actions over each entry's kind, tray and
// print mode (through the working settings 1002-1004, which are put back),
// keeping the trays in use in step with a changed tray (group event 11).
void StgRevalidateChapterEntries(StgContext* ctx);
// The same, with the kinds (through 1002) left as they are when
// `with_kinds` is false.
void StgRevalidateChapterEntriesAs(StgContext* ctx, bool with_kinds);
// Group event 12: once per context, reads area 3 from the store in mode 2
// (the chapter settings and, through event 18, the list), the limits from
// the INI, and revalidates. 1 when already done, else the store's answer.
DWORD StgLoadChapterLimitsOnce(StgContext* ctx);
// Group event 13: while chapters are on, the load-once above.
void StgRefreshChapterLimits(StgContext* ctx);

// Default chapter trays. The tray attribute bits 0x20, 0x40 and 0x80 mark
// chapter-separator trays 1, 2 and 3.
// Kind 1-3: whether that bit is set; kind 0: 0x20 or 0x40, else 0x80; any
// other kind 0.
int StgTestChapterDefTrayFlag(uint64_t flags, uint64_t kind);
// The first of the bits that is set chooses tdmChapterDefTray1-3, which
// takes `value`; bit 4, 8 or 16 is then set in `*mask` (when given).
void StgSetChapterDefTray(uint64_t flags, uint64_t value, uint8_t* mask, StgContext* ctx);
// tdmChapterDefTray1-3 = the tray value the bidi tray table gives tray
// code 3.
void StgResetChapterDefTrays(StgContext* ctx);

// Argument records of the chapter row's events (64-bit words, as the bidi
// configuration sends them).
inline constexpr uint32_t kStgEventChapterTrayTest = 8;
inline constexpr uint32_t kStgEventChapterTraySet = 9;
inline constexpr uint32_t kStgEventChapterTrayReset = 10;
struct StgChapterTrayTestEvent {
  uint64_t flags;
  uint64_t kind;
  uint64_t answer;
};
struct StgChapterTraySetEvent {
  uint64_t flags;
  uint64_t value;
  uint8_t* mask;  // the bidi function bits
};

// Row 4, notifications:
//   4, 5 {EnvStoreEntryEvent}: a chapter setting answers 0 (the store
//     handles it); any other setting is kept out (answer 1 in the record)
//     and the row answers 1;
//   6: 0 for every setting;
//   8, 9, 10: the default trays above (1);
//   11, 12 {DWORD answer}, 13: revalidate, load once, refresh (1);
//   18 {EnvStorePassEvent} area 3 mode 2: read the list from the private
//     INI; 23 area 3 flags 2: write it; 24 {EnvFileTransferEvent}: read or
//     write it with a settings file (all three answer 0).
// Any other event: 0.
int StgChapterNotify(StgContext* ctx, uint32_t event, void* arg, void* data);

#endif  // COMMON_DEVMODE_CHAPTER_ROW_H_
