#include "common/env/bidi_items.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "common/env/bidi.h"
#include "common/env/preset_bundle.h"
#include "common/env/printer_data.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"

namespace {

// Group events of the tray reading and their records (64-bit words, as the
// chapter row and the print-type row read them).
constexpr uint32_t kEventChapterTrayTest = 8;
constexpr uint32_t kEventChapterTraySet = 9;
constexpr uint32_t kEventChapterTrayReset = 10;
constexpr uint32_t kEventTrayDetail = 21;
struct ChapterTrayTest {
  uint64_t flags;
  uint64_t kind;
  uint64_t answer;
};
struct ChapterTraySet {
  uint64_t flags;
  uint64_t value;
  uint8_t* mask;
};

// Attribute bits of item 23.
constexpr uint32_t kAttrLocked = 1u << 0;
constexpr uint32_t kAttrCover = 1u << 2;
constexpr uint32_t kAttrMark = 1u << 3;
constexpr uint32_t kAttrReverseCover = 1u << 9;

// Results that mean "none" in the paper and media tables.
constexpr uint16_t kNoPaper = 2048;
constexpr uint16_t kNoPaperEither = 2049;
constexpr uint16_t kNoMedia = 2048;
// Media 0 is stored as 1 unless this build feature is set.
constexpr int kMediaZeroFeature = 13;
constexpr int kCustomMediaFeatures[] = {11, 12};
constexpr uint32_t kCustomMediaModelFlag = 0x1;

constexpr uint32_t kSystemVersionBytes = 16;
constexpr uint32_t kEmulationVersionBytes = 16;
constexpr uint32_t kOtherBytes = 33;
constexpr size_t kCustomMediaSlots = 16;
constexpr size_t kCustomMediaNameBytes = 256;  // without the terminator
constexpr uint32_t kMemoryTypeDefault = 1;

// The installed-configuration ID groups the full update clears.
constexpr size_t kInstalledGroups[] = {6, 7, 8};

// u32 entry i of an answer; the caller keeps i inside the whole entries.
uint32_t Entry(const std::vector<uint8_t>& answer, size_t i) {
  uint32_t v = 0;
  std::memcpy(&v, answer.data() + i * 4, 4);
  return v;
}
// Whole u32 entries of an answer (its last, added zero byte left out).
size_t WholeEntries(const std::vector<uint8_t>& answer) {
  return answer.empty() ? 0 : (answer.size() - 1) / 4;
}
size_t Limit(int32_t count, size_t entries) {
  if (count <= 0) return 0;
  return static_cast<size_t>(count) < entries ? static_cast<size_t>(count) : entries;
}

// Sets a setting when the context has it (a code without the column's row
// gives 0, which is no setting).
void Set(StgContext* ctx, uint32_t id, uint64_t value) {
  if (id != 0) StgSetValue(ctx, id, value);
}

// A read that could not get its buffer stops the full update; any other
// failure counts as not reported.
bool OutOfMemory() { return GetLastError() == ERROR_NOT_ENOUGH_MEMORY; }

// Paper of a size code: result and orientation.
void MapPaper(uint32_t code, uint16_t* paper, uint8_t* orient) {
  uint16_t v = EnvBidiMapCode(code, StgGetBidiPaperTable());
  *orient = 0;
  if (v == 0) {
    v = EnvBidiMapCode(code, StgGetBidiPaper2Table());
    *orient = 1;
  }
  if (v == kNoPaper || v == kNoPaperEither) v = 0;
  *paper = v;
}

// The media value of a media code, as setting 54's list offers it (0 when
// not), with 0 stored as 1 unless feature 13 is set.
uint16_t MapMedia(StgContext* ctx, uint32_t code) {
  uint16_t v = EnvBidiMapCode(code, StgGetBidiMediaTable());
  if (v == kNoMedia) v = 0;
  const StgItemRow* media_row = StgFindEntry(&ctx->tables, kStgIdTdmMediaType);
  if (v != 0 && (media_row == nullptr || !StgHasOptionForValue(ctx, media_row, v))) v = 0;
  if (v == 0 && !StgTestFeatureBit(kMediaZeroFeature)) v = 1;
  return v;
}

int WriteText(StgContext* ctx, uint32_t id, const std::vector<uint8_t>& answer) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  if (row == nullptr) return 1;
  // The answer ends in a zero byte; the write cuts to the member.
  StgWriteMember(ctx, row, reinterpret_cast<uint64_t>(answer.data()));
  return 1;
}

}  // namespace

uint16_t EnvBidiMapCode(uint32_t code, const StgBidiCodeRow* table) {
  if (table == nullptr) return 0;
  for (; table->result != 0; ++table)
    if (table->code == code) return table->result;
  return 0;
}

const StgBidiCodeRow* EnvBidiTrayTable(EnvBidiTrayColumn column) {
  struct Pair {
    const StgBidiCodeRow* (*model)();
    const StgBidiCodeRow* (*fallback)();
  };
  static constexpr Pair kPairs[] = {
      {StgGetBidiModelTrayInstalledTable, StgGetBidiTrayInstalledTable},
      {StgGetBidiModelTrayOrientTable, StgGetBidiTrayOrientTable},
      {StgGetBidiModelTrayPaperTable, StgGetBidiTrayPaperTable},
      {StgGetBidiModelTrayMediaTable, StgGetBidiTrayMediaTable},
      {StgGetBidiModelTrayLockTable, StgGetBidiTrayLockTable},
      {StgGetBidiModelTrayValueTable, StgGetBidiTrayValueTable},
  };
  const Pair& p = kPairs[static_cast<size_t>(column)];
  const StgBidiCodeRow* model = p.model();
  return model[0].result != 0 ? model : p.fallback();
}

uint16_t EnvBidiTrayValue(uint32_t code) {
  return EnvBidiMapCode(code, EnvBidiTrayTable(EnvBidiTrayColumn::kValue));
}

uint32_t EnvBidiPickTray(const uint32_t* list, size_t count) {
  if (list == nullptr) return 0;
  size_t n = 0;
  const uint32_t* priority = StgGetBidiTrayPriority(&n);
  uint32_t best = 0;
  size_t best_rank = n;
  for (size_t i = 0; i < count; ++i) {
    if (list[i] == 0) continue;
    for (size_t r = 0; r < best_rank; ++r) {
      if (priority[r] == list[i]) {
        best = list[i];
        best_rank = r;
        break;
      }
    }
  }
  return best;
}

bool EnvBidiCustomMediaOn(const StgContext* ctx) {
  for (int bit : kCustomMediaFeatures)
    if (!StgTestFeatureBit(bit)) return false;
  return StgTestWorkspaceFlags(ctx, kCustomMediaModelFlag) != 0;
}

int EnvBidiReadTrays(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx) {
  DWORD detail_answer = 0;
  StgBroadcastGroupEvent(ctx, kEventTrayDetail, &detail_answer);
  const bool detail = detail_answer != 0;
  const bool batch = EnvHasBatchInstallFile(ctx) != FALSE;

  std::vector<uint8_t> trays, papers, media, attrs;
  const int32_t count = EnvBidiReadItem(api, result, kEnvBidiItemTrays, 0, &trays);
  if (count < 0 && OutOfMemory()) return 0;
  size_t n = Limit(count, WholeEntries(trays));
  if (detail) {
    for (auto [item, answer] : {std::pair{kEnvBidiItemTrayPaper, &papers},
                                {kEnvBidiItemTrayMedia, &media},
                                {kEnvBidiItemTrayAttributes, &attrs}}) {
      if (EnvBidiReadItem(api, result, item, 0, answer) < 0 && OutOfMemory()) return 0;
      if (answer->empty()) return 1;
    }
    // Each per-tray list gives the trays it has whole entries for.
    for (const auto* list : {&papers, &media, &attrs})
      n = Limit(static_cast<int32_t>(n), WholeEntries(*list));
  }
  std::vector<uint32_t> covers, marks, reverses;

  if (detail && !batch) StgBroadcastGroupEvent(ctx, kEventChapterTrayReset, nullptr);
  uint8_t bits = 0;
  uint32_t masks[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t code = Entry(trays, i);
    Set(ctx, EnvBidiMapCode(code, EnvBidiTrayTable(EnvBidiTrayColumn::kInstalled)), 1);
    if (!detail) continue;

    uint16_t paper = 0;
    uint8_t orient = 0;
    MapPaper(Entry(papers, i), &paper, &orient);
    const uint16_t paper_id = EnvBidiMapCode(code, EnvBidiTrayTable(EnvBidiTrayColumn::kPaper));
    if (paper_id != 0) {
      const StgItemRow* row = StgFindEntry(&ctx->tables, paper_id);
      if (paper != 0 && (row == nullptr || !StgHasOptionForValue(ctx, row, paper))) paper = 0;
      Set(ctx, paper_id, paper);
    }
    Set(ctx, EnvBidiMapCode(code, EnvBidiTrayTable(EnvBidiTrayColumn::kOrient)), orient);
    Set(ctx, EnvBidiMapCode(code, EnvBidiTrayTable(EnvBidiTrayColumn::kMedia)),
        MapMedia(ctx, Entry(media, i)));
    const uint32_t attr = Entry(attrs, i);
    const uint16_t lock_id = EnvBidiMapCode(code, EnvBidiTrayTable(EnvBidiTrayColumn::kLock));
    Set(ctx, lock_id, (attr & kAttrLocked) != 0 ? 1 : 0);
    if (batch) continue;

    for (uint64_t kind = 1; kind <= 3; ++kind) {
      ChapterTrayTest test{attr, kind, 0};
      StgBroadcastGroupEvent(ctx, kEventChapterTrayTest, &test);
      if (lock_id != 0 && (test.answer & 0xffff) != 0)
        masks[kind - 1] |= 1u << (lock_id - kStgIdTrayLock0);
    }
    if ((attr & kAttrCover) != 0) covers.push_back(code);
    if ((attr & kAttrMark) != 0) marks.push_back(code);
    if ((attr & kAttrReverseCover) != 0) reverses.push_back(code);
    ChapterTrayTest any{attr, 0, 0};
    StgBroadcastGroupEvent(ctx, kEventChapterTrayTest, &any);
    if ((any.answer & 0xffff) != 0) {
      ChapterTraySet set{attr, EnvBidiTrayValue(code), &bits};
      StgBroadcastGroupEvent(ctx, kEventChapterTraySet, &set);
    }
  }
  if (detail && !batch) {
    const struct {
      const std::vector<uint32_t>* list;
      uint32_t id;
      uint8_t bit;
    } picks[] = {{&covers, kStgIdCoverDefTray, kEnvBidiFuncCover},
                 {&marks, kStgIdMPDefTray, kEnvBidiFuncMark},
                 {&reverses, kStgIdReverseCoverDefTray, kEnvBidiFuncReverseCover}};
    for (const auto& p : picks) {
      uint32_t code = EnvBidiPickTray(p.list->data(), p.list->size());
      if (code == 0) code = 3;
      StgSetValue(ctx, p.id, EnvBidiTrayValue(code));
      if (!p.list->empty()) bits |= p.bit;
    }
    const uint32_t sep_ids[] = {kStgIdTrayChapterSep1, kStgIdTrayChapterSep2,
                                kStgIdTrayChapterSep3};
    const uint8_t sep_bits[] = {kEnvBidiFuncChapter1, kEnvBidiFuncChapter2, kEnvBidiFuncChapter3};
    for (size_t k = 0; k < 3; ++k) {
      StgSetValue(ctx, sep_ids[k], masks[k]);
      if (masks[k] != 0) bits |= sep_bits[k];
    }
  }
  if (detail) StgSetBidiConfiguredFlag(ctx, batch ? 0 : bits);
  return 1;
}

int EnvBidiReadOptions(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx) {
  std::vector<uint8_t> answer;
  const int32_t count = EnvBidiReadItem(api, result, kEnvBidiItemOptions, 0, &answer);
  if (count < 0 && OutOfMemory()) return 0;
  const size_t n = Limit(count, WholeEntries(answer));
  for (size_t i = 0; i < n; ++i)
    Set(ctx, EnvBidiMapCode(Entry(answer, i), StgGetBidiValueTable()), 1);
  return 1;
}

int EnvBidiReadMemory(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx) {
  std::vector<uint8_t> answer;
  const int32_t count = EnvBidiReadItem(api, result, kEnvBidiItemMemory, 0, &answer);
  if (count < 0) return OutOfMemory() ? 0 : 1;
  // Shorter than a u32 counts as not reported.
  if (WholeEntries(answer) < 1) return 1;
  StgSetValue(ctx, kStgIdPrinterMemory, Entry(answer, 0) / 1024u);
  return 1;
}

int EnvBidiReadSystemVersion(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx) {
  std::vector<uint8_t> answer;
  const int32_t count =
      EnvBidiReadItem(api, result, kEnvBidiItemSystemVersion, kSystemVersionBytes, &answer);
  if (count < 0) return OutOfMemory() ? 0 : 1;
  if (count == 0 || answer.empty()) return 1;
  return WriteText(ctx, kStgIdSystemVersion, answer);
}

int EnvBidiReadCustomMedia(const EnvBidiApi* api, EnvBidiResult result, StgContext* ctx) {
  EnvResetCustomMedia(ctx);
  std::vector<uint8_t> numbers, kinds, names, charsets;
  const int32_t count = EnvBidiReadItem(api, result, kEnvBidiItemCustomMediaCount, 0, &numbers);
  if (count < 0 && OutOfMemory()) return 0;
  if (count <= 0) return 1;
  // The names' buffer holds at least a full name per medium; the count is
  // bounded first so that size stays inside the answer limit.
  const uint64_t name_bytes = static_cast<uint64_t>(count) * (kCustomMediaNameBytes + 1);
  const uint32_t min_names = name_bytes < kEnvBidiMaxAnswerBytes ? static_cast<uint32_t>(name_bytes)
                                                                 : kEnvBidiMaxAnswerBytes;
  const struct {
    uint32_t item;
    std::vector<uint8_t>* answer;
    uint32_t min;
  } reads[] = {{kEnvBidiItemCustomMediaKinds, &kinds, 0},
               {kEnvBidiItemCustomMediaNames, &names, min_names},
               {kEnvBidiItemCustomMediaCharsets, &charsets, 0}};
  for (const auto& r : reads) {
    if (EnvBidiReadItem(api, result, r.item, r.min, r.answer) < 0 && OutOfMemory()) return 0;
    if (r.answer->empty()) return 1;
  }
  StgSetOptionCode(ctx, kStgIdCustomMediaDataNum, static_cast<uint64_t>(count));
  const size_t n = Limit(Limit(count, kCustomMediaSlots), WholeEntries(kinds));
  const size_t sets = WholeEntries(charsets);
  // The names are scanned inside the answer, whose last byte is a zero.
  size_t at = 0;
  const size_t end = names.size() - 1;
  for (size_t i = 0; i < n; ++i) {
    StgSetValue(ctx, kStgIdCustomMedia1Quot + i, MapMedia(ctx, Entry(kinds, i)));
    char name[kCustomMediaNameBytes + 1] = {};
    size_t len = 0;
    while (at < end && names[at] != 0) {
      if (len < kCustomMediaNameBytes) name[len++] = static_cast<char>(names[at]);
      ++at;
    }
    if (at < end) ++at;  // past the NUL
    const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdCustomMedia1Name + i);
    if (row != nullptr) StgWriteMember(ctx, row, reinterpret_cast<uint64_t>(name));
    if (i < sets) StgSetValue(ctx, kStgIdMedia1NameCharSet + i, Entry(charsets, i));
  }
  return 1;
}

int EnvBidiReadConfiguration(const EnvBidiApi* api, EnvBidiDevice, EnvBidiResult result,
                             StgContext* ctx) {
  for (size_t g : kInstalledGroups) {
    const StgIdGroup* group = StgGetIdGroupByIndex(g);
    if (group == nullptr) continue;
    for (uint32_t k = 0; k < group->count; ++k) StgSetValue(ctx, group->ids[k], 0);
  }
  if (!EnvBidiReadTrays(api, result, ctx)) return 0;
  if (!EnvBidiReadOptions(api, result, ctx)) return 0;
  if (!EnvBidiReadMemory(api, result, ctx)) return 0;
  if (!EnvBidiReadSystemVersion(api, result, ctx)) return 0;
  if (EnvBidiCustomMediaOn(ctx) && !EnvBidiReadCustomMedia(api, result, ctx)) return 0;
  return 1;
}

namespace {

// Selects category 15; a failure other than ERROR_SEM_IS_SET is recorded.
bool SelectDevice(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult* result,
                  StgContext* ctx) {
  if (api == nullptr || api->select == nullptr) return false;
  if (api->select(device, result, kEnvBidiCategoryDevice, 1)) return true;
  if (GetLastError() == kEnvBidiErrorSemIsSet) return true;
  if (!StgGetModuleOps().keep_bidi_query_errors_out) EnvBidiRecordError(ctx);
  return false;
}

// A text sub-item into `id`: a size probe (a failure tolerated only with
// ERROR_ACCESS_DENIED), then a read into a zero-filled buffer of at least
// `min_bytes`. False when the probe ends the device information (failed,
// or the device does not report the item).
bool ReadDeviceText(const EnvBidiApi* api, EnvBidiResult result, uint32_t sub_item,
                    uint32_t min_bytes, uint32_t id, StgContext* ctx) {
  if (api->category_item == nullptr) return false;
  uint32_t needed = 0;
  if (!api->category_item(result, kEnvBidiCategoryDevice, sub_item, nullptr, 0, &needed)) {
    if (GetLastError() != ERROR_ACCESS_DENIED) return false;
  } else if (needed == 0) {
    return false;
  }
  // A size past the bound is not taken; the chain goes on.
  if (needed > kEnvBidiMaxAnswerBytes) return true;
  const uint32_t size = needed > min_bytes ? needed : min_bytes;
  std::vector<uint8_t> answer;
  try {
    answer.assign(size + 1, 0);
  } catch (const std::bad_alloc&) {
    return true;
  }
  uint32_t again = 0;
  if (api->category_item(result, kEnvBidiCategoryDevice, sub_item, answer.data(), size, &again)) {
    answer[size] = 0;
    WriteText(ctx, id, answer);
  }
  return true;
}

}  // namespace

int EnvBidiReadDeviceInfo(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                          StgContext* ctx) {
  if (!SelectDevice(api, device, &result, ctx) || api->category_item == nullptr) return 1;
  uint32_t type = 0;
  uint32_t needed = 0;
  if (api->category_item(result, kEnvBidiCategoryDevice, kEnvBidiSubMemoryType, &type, 4,
                         &needed)) {
    if (needed == 0) {
      StgSetValue(ctx, kStgIdMemoryType, kMemoryTypeDefault);
      return 1;
    }
    StgSetValue(ctx, kStgIdMemoryType, type == 2 ? 0 : 1);
  }
  if (!ReadDeviceText(api, result, kEnvBidiSubEmulationVersion, kEmulationVersionBytes,
                      kStgIdEmulationVersion, ctx))
    return 1;
  ReadDeviceText(api, result, kEnvBidiSubDeviceText, kOtherBytes, kStgIdOther, ctx);
  return 1;
}

int EnvBidiReadEmulationVersion(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                                StgContext* ctx) {
  if (!SelectDevice(api, device, &result, ctx)) return 1;
  ReadDeviceText(api, result, kEnvBidiSubEmulationVersion, kEmulationVersionBytes,
                 kStgIdEmulationVersion, ctx);
  return 1;
}

std::span<const EnvBidiTrayCopy> EnvBidiDefaultTrayCopies() {
  static constexpr EnvBidiTrayCopy kCopies[] = {
      {kStgIdCoverDefTray, kStgIdCoverInputTray},
      {kStgIdCoverDefTray, kStgIdBackCoverInputTray},
      {kStgIdMPDefTray, kStgIdMPInputTray},
      {kStgIdReverseCoverDefTray, kStgIdReverseCoverInputTray},
      {kStgIdChapterDefTray1, kStgIdChapterTray}};
  return kCopies;
}

bool EnvBidiJobOffersTray(const StgContext* ctx, uint32_t to, uint64_t tray) {
  if (ctx == nullptr || tray == 0) return false;
  return StgHasOptionForValue(ctx, StgFindEntry(&ctx->tables, to), tray) != 0;
}

void EnvBidiApplyDefaultTrays(StgContext* ctx) {
  if (ctx == nullptr || EnvHasBatchInstallFile(ctx)) return;
  for (const EnvBidiTrayCopy& copy : EnvBidiDefaultTrayCopies()) {
    // 0 is no tray: the device named none for the purpose, so the job's
    // own tray stays (a 0 would only be repaired away at the next import).
    // A tray the job's list does not offer stays out for the same reason:
    // written, it would be cut to the member's size or repaired to tray 1.
    const uint64_t tray = StgGetValue(ctx, copy.from);
    if (EnvBidiJobOffersTray(ctx, copy.to, tray)) StgSetValue(ctx, copy.to, tray);
  }
}
