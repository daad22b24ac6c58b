/*
 * Answers paper questions by walking the option list of the paper-size node, and copies font
 * tables into arrays the caller owns. A size query first sorts the paper code: a standard code is
 * looked up among the node's options, while a custom code goes to the extent query, which draws on
 * a loaded free-size slot, the cached slot records or the devmode. The output query reuses the
 * current-paper query by storing its own code as the paper size for the length of one call. Image
 * records are copied out before their fields are read, and list walks stop at a fixed limit.
 */
#include "common/dsc/paper_geometry.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "common/stg/upper_floor.h"
#include "platform/base/memory.h"

namespace {

// A fixed-up image has no cycles; this only bounds a walk over a damaged one.
constexpr size_t kMaxListWalk = 65536;
// Capacity in characters given to each name conversion. It has to match the WCHAR[32] members of
// DscFontRecord and DscSubstitutionRow; a larger value would let a conversion write past them.
constexpr size_t kFontNameChars = 32;

// One null answer covers both a missing context and a context without an image, so a query that
// tests this first may use ctx freely afterwards.
const DscImageHeader* Header(const StgContext* ctx) {
  return ctx != nullptr && ctx->image != nullptr ? &ctx->image->header : nullptr;
}

// The paper-size node, when it is a page choice: only then are its options
// the 40-byte paper records.
bool LoadPaperNode(const StgContext* ctx, DscNode* record) {
  const DscNode* node = DscFindNodeSlot(kStgIdPaperSize, ctx);
  if (node == nullptr) return false;
  *record = DscLoad<DscNode>(node);
  // The record is already filled when this is false for another kind of node, so callers may use
  // it only after a true answer.
  return (record->kind & kDscKindMask) == kDscKindPickPage;
}

// Calls fn(option) for each paper option in list order until it returns true.
template <typename Fn>
bool ForEachPaper(const DscNode& node, Fn fn) {
  size_t n = 0;
  for (const void* at = DscRefAddress(node.options); at != nullptr && n < kMaxListWalk; ++n) {
    // The option is a local copy. A callback that wants to keep it must copy it again, as
    // FindPaper does, because the reference ends with this iteration.
    const auto option = DscLoad<DscPaperOption>(at);
    if (fn(option)) return true;
    at = DscRefAddress(option.head.next);
  }
  // An empty list, the end of the list and the walk limit all give the same answer: no option was
  // accepted.
  return false;
}

// Compares only the low 16 bits of the option's value, but the whole of option_code. An option
// value of 0x10009 is found by code 9, while a code of 0x10009 finds nothing. The first match in
// list order wins, and *out is written only on a match.
bool FindPaper(const DscNode& node, uint64_t option_code, DscPaperOption* out) {
  return ForEachPaper(node, [&](const DscPaperOption& option) {
    if ((option.head.value & 0xffff) != option_code) return false;
    *out = option;
    return true;
  });
}

// Clamps instead of wrapping, so an out-of-range sum stays at the LONG limit with its sign intact.
LONG Saturate(int64_t v) {
  return static_cast<LONG>(
      std::clamp<int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// 1200-dpi dots as 0.1 mm; nothing below 0.
LONG DotsToMm10(int64_t dots) {
  if (dots <= 0) return 0;
  // The clamp to the int32 maximum comes before the narrowing to 32 bits, which would otherwise
  // drop high bits and turn a huge length into a small one. As a worked case, 12000 dots at 1200
  // dpi are 10 inches, or 2540 in 0.1 mm.
  const auto d =
      static_cast<uint32_t>(std::min<int64_t>(dots, std::numeric_limits<int32_t>::max()));
  return Saturate(StgDotsToUnits(kStgUnitMm10, d, kStgBaseDpi));
}

// Reads a field by byte offset from the context's devmode block. Without a block the value is
// zero, so dmFields then shows no bits set. The offset plus sizeof(T) must lie inside the block.
template <typename T>
T DevmodeField(const StgContext* ctx, size_t offset) {
  T value{};
  if (ctx->block != nullptr) std::memcpy(&value, ctx->block->bytes + offset, sizeof(T));
  return value;
}

// The stored value, as opposed to the option code from StgGetOptionCode. The two are different
// numberings, and each comparison in these queries has to use the one its constant belongs to.
int32_t StoredValue(const StgContext* ctx, uint32_t id) {
  return static_cast<int32_t>(StgGetValue(ctx, id));
}

// The cached record of a slot, or null for a slot outside the cache.
const EnvFreeSizeSlot* SlotRecord(const StgContext* ctx, int slot) {
  if (ctx->ws == nullptr || slot < 0 || slot >= kDscFreeSizeSlotCount) return nullptr;
  return &ctx->ws->free_sizes[slot];
}

// Does nothing when there is no upper floor or the slot is out of range; the free-size width and
// length settings then keep what they held, and LoadedExtent reads that.
void LoadSlot(StgContext* ctx, int slot) {
  const StgUpperFloor* floor = StgGetUpperFloor();
  if (floor != nullptr && slot >= 0 && slot < kDscFreeSizeSlotCount)
    floor->load_free_size_slot(ctx, static_cast<uint32_t>(slot));
}

// The caching call has to come before the record is read, since the extent is taken from whatever
// the record holds afterwards. A slot outside 0 to 11 has no record and gives {0, 0}.
SIZEL CachedExtent(StgContext* ctx, uint32_t code, int slot) {
  DscGetUpperFloor().cache_fixed_free_size(ctx, code, slot);
  const EnvFreeSizeSlot* record = SlotRecord(ctx, slot);
  if (record == nullptr) return {0, 0};
  return {DotsToMm10(record->width), DotsToMm10(record->length)};
}

// Goes through the context's settings: the slot is loaded first and the width and length settings
// are read back, so the order of the two steps matters.
SIZEL LoadedExtent(StgContext* ctx, int slot) {
  LoadSlot(ctx, slot);
  return {DotsToMm10(StoredValue(ctx, kStgIdFreeSizeWidth)),
          DotsToMm10(StoredValue(ctx, kStgIdFreeSizeLength))};
}

SIZEL Exchanged(SIZEL s) { return {s.cy, s.cx}; }

DscFontRecord* ListFonts(const BYTE* array, uint32_t n, uint32_t* count) {
  if (n == 0 || array == nullptr) {
    *count = 0;
    return nullptr;
  }
  // Zero-filled memory matters here: an element whose reference is null is skipped below and stays
  // as id 0 with an empty name. The count still includes it, so positions in the result match
  // positions in the image's array.
  auto* records = static_cast<DscFontRecord*>(GlobalAlloc(GPTR, sizeof(DscFontRecord) * n));
  if (records == nullptr) {
    *count = 0;
    return nullptr;
  }
  for (uint32_t i = 0; i < n; ++i) {
    // The array holds 64-bit references, not entries, so each element is resolved before its entry
    // is loaded.
    const void* at = DscRefAddress(DscLoadAt<uint64_t>(array, i));
    if (at == nullptr) continue;
    const auto entry = DscLoad<DscFontEntry>(at);
    records[i].font_id = entry.font_id;
    EnvAnsiToWide(records[i].name, entry.name, static_cast<int>(kFontNameChars));
  }
  *count = n;
  return records;
}

// Element i of an image array of 8-bit text references, or null.
const char* TextAt(const char* const* array, size_t i) {
  if (array == nullptr) return nullptr;
  return static_cast<const char*>(DscRefAddress(DscLoadAt<uint64_t>(array, i)));
}

}  // namespace

bool DscIsUserFreeSizeCode(uint32_t code) {
  return code >= kDscPaperCustomFirst && code <= kDscPaperCustomLast;
}

// Code 1024, same as source, is not custom. DscGetOutputPaperSize therefore tests for it
// separately, before asking this.
bool DscIsCustomPaperCode(uint32_t code) {
  return code == kDscPaperUser || code == kDscPaperPrintSize || DscIsUserFreeSizeCode(code);
}

// Accepts null, so a failed or empty listing can be passed straight in. The lists come from
// GlobalAlloc with GPTR, which gives fixed memory whose pointer is also the handle GlobalFree
// expects.
void DscFreeList(void* list) {
  if (list != nullptr) GlobalFree(list);
}

const WCHAR* DscGetUiResDllName(const StgContext* ctx) {
  const DscImageHeader* header = Header(ctx);
  if (header == nullptr) return nullptr;
  return static_cast<const WCHAR*>(DscRefAddress(header->ui_res_dll_name));
}

// Makes two passes over the paper's areas: the first insists on the current orientation, the
// second drops that test and exchanges the axes. Resolution and condition must hold in both, so a
// rotated area is used only after the whole list has offered no direct match.
int DscFindPrintableArea(StgContext* ctx, RECTL* rect, SIZEL* pair, uint32_t option_code) {
  DscNode node;
  if (Header(ctx) == nullptr || !LoadPaperNode(ctx, &node)) return 0;
  const auto resolution = static_cast<uint16_t>(StgGetOptionCode(ctx, kStgIdDstResolutionW));
  const auto orientation = static_cast<uint16_t>(StgGetOptionCode(ctx, kStgIdOrientation));
  DscPaperOption paper;
  if (!FindPaper(node, option_code, &paper)) return 0;

  // Key 0 marks an unconditional area. A key with no matching settings row makes the condition
  // fail, so such an area is passed over.
  auto condition_holds = [&](const DscPrintableArea& area) {
    if (area.condition_key == 0) return true;
    const StgItemRow* row = StgFindEntryByNodeKey(&ctx->tables, area.condition_key);
    return row != nullptr &&
           static_cast<uint16_t>(StgReadOptionCode(ctx, row)) == area.condition_value;
  };
  for (int pass = 0; pass < 2; ++pass) {
    size_t n = 0;
    for (const void* at = DscRefAddress(paper.areas); at != nullptr && n < kMaxListWalk; ++n) {
      const auto area = DscLoad<DscPrintableArea>(at);
      // Stepping on before the tests lets each continue below move to the next area instead of
      // looking at the same one again.
      at = DscRefAddress(area.next);
      if (area.resolution != resolution || !condition_holds(area)) continue;
      if (pass == 0 && area.orientation != orientation) continue;
      // Widened to 64 bits so that x + w and y + h cannot overflow before Saturate clamps them.
      // For x 100, y 50, width 4000 and height 6000, the first pass gives {100, 50, 4100, 6050}
      // and the second {50, 100, 6050, 4100}.
      const int64_t x = area.numbers[0], y = area.numbers[1];
      const int64_t w = area.numbers[2], h = area.numbers[3];
      if (pass == 0) {
        if (rect != nullptr) *rect = {Saturate(x), Saturate(y), Saturate(x + w), Saturate(y + h)};
        if (pair != nullptr) *pair = {area.numbers[4], area.numbers[5]};
      } else {
        if (rect != nullptr) *rect = {Saturate(y), Saturate(x), Saturate(y + h), Saturate(x + w)};
        if (pair != nullptr) *pair = {area.numbers[5], area.numbers[4]};
      }
      return 1;
    }
  }
  return 0;
}

int DscGetPrintableArea(StgContext* ctx, RECTL* rect, SIZEL* pair, uint32_t option_code) {
  return DscFindPrintableArea(ctx, rect, pair, option_code);
}

// The paper is found by option code, but orientation is compared by stored value, because
// kDscOrientationLandscape is a stored code. A custom code gets no special treatment here;
// DscGetCurrentPaperSize diverts those first.
int DscGetPaperDimensions(StgContext* ctx, SIZEL* out, uint32_t setting_id) {
  DscNode node;
  if (Header(ctx) == nullptr || !LoadPaperNode(ctx, &node)) return 0;
  const uint32_t id = setting_id != 0 ? setting_id : node.setting_id;
  DscPaperOption paper;
  if (!FindPaper(node, StgGetOptionCode(ctx, id), &paper)) return 0;
  const SIZEL size = {paper.width, paper.length};
  if (out != nullptr)
    *out = StoredValue(ctx, kStgIdOrientation) == static_cast<int32_t>(kDscOrientationLandscape)
               ? Exchanged(size)
               : size;
  return 1;
}

// Decides on the stored code, since the custom ranges are defined in stored codes. Passing 0 as
// the setting below makes the list lookup use the node's own setting.
int DscGetCurrentPaperSize(StgContext* ctx, SIZEL* out) {
  DscNode node;
  if (Header(ctx) == nullptr || !LoadPaperNode(ctx, &node)) return 0;
  const auto code = static_cast<uint32_t>(StoredValue(ctx, node.setting_id));
  if (DscIsCustomPaperCode(code)) return DscGetPaperExtent(ctx, out, code, 1);
  return DscGetPaperDimensions(ctx, out, 0);
}

int DscGetOutputPaperSize(StgContext* ctx, SIZEL* out) {
  if (ctx == nullptr) return 0;
  const auto code = static_cast<uint32_t>(StoredValue(ctx, kStgIdOutPaperSize));
  if (code == kDscPaperSameAsSource) return DscGetCurrentPaperSize(ctx, out);
  if (DscIsCustomPaperCode(code)) return DscGetPaperExtent(ctx, out, code, 0);
  // Declared before the first write and alive until return, so it spans both the temporary paper
  // size and its restoration.
  StgNoTrace no_trace(ctx);
  const uint64_t saved = StgGetValue(ctx, kStgIdPaperSize);
  StgSetValue(ctx, kStgIdPaperSize, code);
  // Custom codes have already returned above, so with a standard code in place this call ends in
  // the paper list. The saved value goes back whether or not the paper was found.
  const int found = DscGetCurrentPaperSize(ctx, out);
  StgSetValue(ctx, kStgIdPaperSize, saved);
  return found;
}

// A module's own query replaces everything below it, including the handling of a null context.
// Otherwise two module switches choose the landscape exchange for the cached slot and for the
// output paper, while the loaded slot is exchanged and the devmode fields are not.
int DscGetPaperExtent(StgContext* ctx, SIZEL* out, uint32_t code, int current) {
  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.paper_extent != nullptr) return ops.paper_extent(ctx, out, code, current);
  const DscExtentSwap swap = {.loaded = true,
                              .cached = ops.swap_cached_extent_for_landscape != FALSE,
                              .devmode = false,
                              .by_slot_orientation = ops.swap_extent_by_slot_orientation != FALSE};
  return DscGetPaperExtentSides(ctx, out, code, current, swap);
}

int DscGetPaperExtentSides(StgContext* ctx, SIZEL* out, uint32_t code, int current,
                           const DscExtentSwap& swap) {
  if (ctx == nullptr) {
    // Without a context the answer is still 1, with a zero size, so callers cannot use the return
    // value to detect this case.
    if (out != nullptr) *out = {0, 0};
    return 1;
  }
  StgNoTrace no_trace(ctx);
  const bool landscape =
      StoredValue(ctx, kStgIdOrientation) == static_cast<int32_t>(kDscOrientationLandscape);
  const int slot = DscGetUpperFloor().free_size_code_to_slot(code, ctx);
  SIZEL size = {0, 0};
  // Picks the current paper's source in order of precedence. A devmode that names a paper other
  // than 256 uses the loaded slot; failing that, setting 85 equal to 1 uses the cached record;
  // otherwise the devmode's own width and length are taken. Each source has its own exchange
  // switch.
  if (current == 1) {
    const auto fields = DevmodeField<DWORD>(ctx, offsetof(DEVMODEW, dmFields));
    const auto paper_size = DevmodeField<SHORT>(ctx, offsetof(DEVMODEW, dmPaperSize));
    if ((fields & DM_PAPERSIZE) != 0 && paper_size != static_cast<SHORT>(kDscPaperUser)) {
      DscGetUpperFloor().cache_fixed_free_size(ctx, code, slot);
      size = LoadedExtent(ctx, slot);
      if (landscape && swap.loaded) size = Exchanged(size);
    } else if (StoredValue(ctx, kStgIdFuncSelectFreeShortOver) == 1) {
      size = CachedExtent(ctx, code, slot);
      if (landscape && swap.cached) size = Exchanged(size);
    } else {
      size = {DevmodeField<SHORT>(ctx, offsetof(DEVMODEW, dmPaperWidth)),
              DevmodeField<SHORT>(ctx, offsetof(DEVMODEW, dmPaperLength))};
      if (landscape && swap.devmode) size = Exchanged(size);
    }
  } else {
    // For the output paper, print size reads the cached record and other codes load their slot.
    // The exchange follows the orientation kept in the slot's record, not the document's
    // orientation setting.
    size = code == kDscPaperPrintSize ? CachedExtent(ctx, code, slot) : LoadedExtent(ctx, slot);
    const EnvFreeSizeSlot* record = SlotRecord(ctx, slot);
    if (record != nullptr && record->orientation == kDscOrientationLandscape &&
        swap.by_slot_orientation)
      size = Exchanged(size);
  }
  if (out != nullptr) *out = size;
  return 1;
}

int DscGetCurrentCustomExtent(StgContext* ctx, SIZEL* out, uint32_t code) {
  return DscGetPaperExtent(ctx, out, code, 1);
}

int DscGetOutputCustomExtent(StgContext* ctx, SIZEL* out, uint32_t code) {
  return DscGetPaperExtent(ctx, out, code, 0);
}

uint32_t DscFindPaperBySize(StgContext* ctx, int32_t w, int32_t h, BOOL tolerant) {
  DscNode node;
  if (Header(ctx) == nullptr || !LoadPaperNode(ctx, &node)) return 0;
  const int64_t t = tolerant ? kDscPaperTolerance : 0;
  // The tolerance runs one way only. For a paper side of 2100, tolerant matching accepts 2100 to
  // 2117 and refuses 2099 and 2118. Working in 64 bits keeps paper + t from overflowing.
  auto within = [t](int64_t given, int64_t paper) { return paper <= given && given <= paper + t; };
  const StgItemRow* row = StgFindEntry(&ctx->tables, node.setting_id);
  uint32_t found = 0;
  ForEachPaper(node, [&](const DscPaperOption& paper) {
    const bool fits = (within(w, paper.width) && within(h, paper.length)) ||
                      (within(h, paper.width) && within(w, paper.length));
    if (!fits) return false;
    // The list holds option codes, so the value is mapped back to a stored code before the custom
    // test and the permission check, which both work on stored codes. Without a settings row the
    // option value is used as it is.
    const auto code = static_cast<uint32_t>(
        row != nullptr ? StgMapFromOptionCode(ctx, row, paper.head.value) : paper.head.value);
    if (code == kDscPaperUser || DscIsUserFreeSizeCode(code)) return false;
    const int allowed = DscGetUpperFloor().is_value_allowed(kStgIdOutPaperSize, code, ctx);
    // Returning false moves the search to the next paper, so a size match that is refused does not
    // end it.
    if (allowed == 0 || allowed == 2 || allowed == 3) return false;
    found = code;
    return true;
  });
  return found;
}

DscFontRecord* DscListDeviceFonts(const StgContext* ctx, uint32_t* count) {
  const DscImageHeader* header = Header(ctx);
  if (header == nullptr || count == nullptr) return nullptr;
  return ListFonts(reinterpret_cast<const BYTE*>(header->device_fonts), header->device_font_count,
                   count);
}

DscFontRecord* DscListFontCartridges(const StgContext* ctx, uint32_t* count) {
  const DscImageHeader* header = Header(ctx);
  if (header == nullptr || count == nullptr) return nullptr;
  return ListFonts(reinterpret_cast<const BYTE*>(header->font_cartridge),
                   header->font_cartridge_count, count);
}

DscSubstitutionRow* DscListTtfsEntries(const StgContext* ctx, uint32_t* count) {
  const DscImageHeader* header = Header(ctx);
  if (header == nullptr || count == nullptr) return nullptr;
  const void* node_at = DscRefAddress(header->node_list);
  // Leaves node_at on the first font-table node. If the list ends first it becomes null, and the
  // function returns with *count untouched.
  for (size_t n = 0; node_at != nullptr && n < kMaxListWalk; ++n) {
    const auto node = DscLoad<DscNode>(node_at);
    if (node.kind == kDscKindFontTbl) break;
    node_at = DscRefAddress(node.next);
  }
  if (node_at == nullptr) return nullptr;
  const auto node = DscLoad<DscNode>(node_at);
  size_t n = 0;
  for (const void* at = DscRefAddress(node.options); at != nullptr && n < kMaxListWalk; ++n) {
    const auto option = DscLoad<DscFontTableOption>(at);
    at = DscRefAddress(option.head.next);
    // A negative count is as good as none: there is nothing to copy.
    if (option.count <= 0) continue;
    const auto rows_count = static_cast<uint32_t>(option.count);
    auto* rows = static_cast<DscSubstitutionRow*>(
        GlobalAlloc(GPTR, sizeof(DscSubstitutionRow) * rows_count));
    // Allocation failure ends the search instead of trying a later option. *count is written only
    // once the rows are complete.
    if (rows == nullptr) return nullptr;
    for (uint32_t i = 0; i < rows_count; ++i) {
      EnvAnsiToWide(rows[i].first, TextAt(option.names, i), static_cast<int>(kFontNameChars));
      EnvAnsiToWide(rows[i].second, TextAt(option.pairs, i), static_cast<int>(kFontNameChars));
    }
    *count = rows_count;
    return rows;
  }
  return nullptr;
}
