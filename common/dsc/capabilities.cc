#include "common/dsc/capabilities.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/queries.h"
#include "common/dsc/upper_floor.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

void LoadAllFreeSizes(StgContext* ctx) { DscGetUpperFloor().load_all_free_sizes(ctx); }

// A fixed-up image has no cycles; this only bounds a walk over a damaged one.
constexpr size_t kMaxListWalk = 65536;
constexpr size_t kFreeSizeNameBytes = sizeof(EnvFreeSizeSlot{}.name);
constexpr int kWalkFailed = -1;

// The option list a worker walks, with the setting its symbols belong to.
struct OptionList {
  const DscNode* node = nullptr;
  DscNode record = {};
};

// The node of `setting_id` when its masked kind is `kind` and it has
// options. Sources and paper sizes use their slots; other settings the node
// in force.
bool OpenList(StgContext* ctx, uint32_t setting_id, uint16_t kind, OptionList* list) {
  if (ctx == nullptr || ctx->image == nullptr) return false;
  list->node =
      kind == kDscKindPickOne ? DscFindNode(setting_id, ctx) : DscFindNodeSlot(setting_id, ctx);
  if (list->node == nullptr) return false;
  list->record = DscLoad<DscNode>(list->node);
  return list->record.setting_id != 0 && (list->record.kind & kDscKindMask) == kind &&
         DscRefAddress(list->record.options) != nullptr;
}

uint16_t ListKindOf(uint32_t setting_id) {
  if (setting_id == kStgIdPaperSize) return kDscKindPickPage;
  return kDscKindPickOne;
}

// The symbol row of an option, when it counts (its flag is set).
const StgSymbol* Symbol(uint32_t setting_id, uint64_t value) {
  const StgSymbol* symbol = StgFindSymbolByValue(setting_id, static_cast<uint32_t>(value));
  return symbol != nullptr && symbol->flag != 0 ? symbol : nullptr;
}

bool IncludeAll(StgContext* ctx, uint32_t event) {
  DWORD flag = 0;
  StgBroadcastGroupEvent(ctx, event, &flag);
  return flag != 0;
}

// Walks the options in order. fn(at, option, taken, index) is called for
// every option, `index` being the number of options taken before it; it
// returns false to fail the walk. Returns the number of options taken, or
// -1 when the walk failed or took none.
template <typename Fn>
int Walk(StgContext* ctx, const OptionList& list, bool skip_disabled, Fn fn) {
  int taken_count = 0;
  size_t n = 0;
  for (const void* at = DscRefAddress(list.record.options); at != nullptr && n < kMaxListWalk;
       ++n) {
    const auto option = DscLoad<DscOption>(at);
    const bool taken =
        !skip_disabled ||
        DscIsOptionDisabled(list.node, static_cast<uint32_t>(option.value), ctx) == 0;
    if (!fn(at, option, taken, taken_count)) return kWalkFailed;
    if (taken) ++taken_count;
    at = DscRefAddress(option.next);
  }
  return taken_count == 0 ? kWalkFailed : taken_count;
}

int ListCodes(StgContext* ctx, const OptionList& list, bool skip_disabled, WORD* out) {
  return Walk(ctx, list, skip_disabled,
              [&](const void*, const DscOption& option, bool taken, int i) {
                const StgSymbol* symbol = Symbol(list.record.setting_id, option.value);
                if (symbol == nullptr) return false;
                if (taken && out != nullptr) out[i] = static_cast<WORD>(symbol->option_index);
                return true;
              });
}

WCHAR* Slot(WCHAR* out, size_t slot_width, int i) {
  return out + static_cast<size_t>(i) * slot_width;
}

// Clears a name slot and loads the completed resource string of the option
// code into it.
void LoadNameSlot(StgContext* ctx, WCHAR* slot, size_t slot_width, uint64_t option_code) {
  std::fill(slot, slot + slot_width, u'\0');
  DscGetUpperFloor().load_string(ctx, static_cast<uint32_t>(option_code), slot, slot_width, TRUE);
}

// A user custom size's own name, converted into a cleared slot: at most the
// 64 characters the name can have, and never more than the slot holds.
void CustomNameSlot(StgContext* ctx, WCHAR* slot, size_t slot_width, uint32_t code) {
  const DscUpperFloor& floor = DscGetUpperFloor();
  const int n = floor.free_size_code_to_slot(code, ctx);
  floor.cache_fixed_free_size(ctx, code, n);
  std::fill(slot, slot + slot_width, u'\0');
  if (ctx->ws == nullptr || n < 0 || n >= kDscFreeSizeSlotCount) return;
  // The record's name need not be terminated inside its field.
  char name[kFreeSizeNameBytes + 1] = {};
  std::memcpy(name, ctx->ws->free_sizes[n].name, kFreeSizeNameBytes);
  const size_t cch = std::min<size_t>(slot_width, kDscPaperNameChars);
  EnvAnsiToWide(slot, name, static_cast<int>(cch));
}

LONG ClampToLong(uint64_t v) {
  return static_cast<LONG>(std::min<uint64_t>(v, std::numeric_limits<LONG>::max()));
}

int32_t DotsToMm10(int64_t dots) {
  if (dots <= 0) return 0;
  const auto d =
      static_cast<uint32_t>(std::min<int64_t>(dots, std::numeric_limits<int32_t>::max()));
  return static_cast<int32_t>(
      std::min<uint32_t>(StgDotsToUnits(kStgUnitMm10, d, kStgBaseDpi),
                         static_cast<uint32_t>(std::numeric_limits<int32_t>::max())));
}

int16_t ToInt16(int64_t v) {
  return static_cast<int16_t>(std::clamp<int64_t>(v, std::numeric_limits<int16_t>::min(),
                                                  std::numeric_limits<int16_t>::max()));
}

// The model's custom range in 0.1 mm, rounded inwards as the custom-size
// limits are: the minimum up and the maximum down so both lie inside the
// range of dots.
void Mm10Limits(uint64_t min_dots, uint64_t max_dots, int32_t* lo, int32_t* hi) {
  const auto min_d = static_cast<uint32_t>(ClampToLong(min_dots));
  const auto max_d = static_cast<uint32_t>(ClampToLong(max_dots));
  uint32_t u = StgDotsToUnits(kStgUnitMm10, min_d, kStgBaseDpi);
  if (StgUnitsToDots(kStgUnitMm10, u, kStgBaseDpi) < min_d) ++u;
  *lo = static_cast<int32_t>(std::min<uint32_t>(u, std::numeric_limits<int32_t>::max()));
  u = StgDotsToUnits(kStgUnitMm10, max_d, kStgBaseDpi);
  if (u > 0 && StgUnitsToDots(kStgUnitMm10, u, kStgBaseDpi) > max_d) --u;
  *hi = static_cast<int32_t>(std::min<uint32_t>(u, std::numeric_limits<int32_t>::max()));
}

// The clamp uses limits in 0.1 mm whatever the display unit: the extents
// are 0.1 mm, and limits in 0.01 inch would cut them to the wrong size.
DscExtent32 CustomExtent(const StgContext* ctx, bool minimum) {
  if (ctx == nullptr || ctx->model == nullptr) return {0, 0};
  const StgModelInfo& m = *ctx->model;
  int32_t width = DotsToMm10(ClampToLong(minimum ? m.custom_min_width : m.custom_max_width));
  int32_t length = DotsToMm10(ClampToLong(minimum ? m.custom_min_length : m.custom_max_length));
  int32_t lo = 0, hi = 0;
  Mm10Limits(m.custom_min_width, m.custom_max_width, &lo, &hi);
  if (lo <= hi) width = std::clamp(width, lo, hi);
  Mm10Limits(m.custom_min_length, m.custom_max_length, &lo, &hi);
  if (lo <= hi) length = std::clamp(length, lo, hi);
  return {width, length};
}

// The minimum and maximum of a numeric node with a value block.
bool NumericRange(StgContext* ctx, uint32_t setting_id, int32_t* minimum, int32_t* maximum) {
  if (ctx == nullptr || ctx->image == nullptr) return false;
  const DscNode* node = DscFindNode(setting_id, ctx);
  if (node == nullptr) return false;
  const auto record = DscLoad<DscNode>(node);
  const void* block = DscRefAddress(record.options);
  if ((record.kind & kDscKindMask) != kDscKindNumeric || block == nullptr) return false;
  const auto value = DscLoad<DscNumericValue>(block);
  *minimum = value.minimum;
  *maximum = value.maximum;
  return true;
}

// Two settings' ranges, each served when one of its outputs is given. All
// nodes asked for are checked before anything is written.
int PairedRanges(StgContext* ctx, uint32_t id_a, int32_t* min_a, int32_t* max_a, uint32_t id_b,
                 int32_t* min_b, int32_t* max_b) {
  const bool want_a = min_a != nullptr || max_a != nullptr;
  const bool want_b = min_b != nullptr || max_b != nullptr;
  if (!want_a && !want_b) return 0;
  int32_t a[2] = {}, b[2] = {};
  if (want_a && !NumericRange(ctx, id_a, &a[0], &a[1])) return 0;
  if (want_b && !NumericRange(ctx, id_b, &b[0], &b[1])) return 0;
  if (min_a != nullptr) *min_a = a[0];
  if (max_a != nullptr) *max_a = a[1];
  if (min_b != nullptr) *min_b = b[0];
  if (max_b != nullptr) *max_b = b[1];
  return 1;
}

// Writes entry i of a resolution list: a code in mode 1, else a pair.
void PutResolution(int32_t* out, int mode, int i, uint32_t code, uint32_t x, uint32_t y) {
  if (out == nullptr) return;
  if (mode == 1) {
    out[i] = static_cast<int32_t>(code);
  } else {
    out[2 * i] = static_cast<int32_t>(x);
    out[2 * i + 1] = static_cast<int32_t>(y);
  }
}

// The resolutions the description offers; -1 when it offers none.
int DescribedResolutions(StgContext* ctx, int32_t* out, int mode) {
  if (ctx == nullptr || ctx->image == nullptr) return kWalkFailed;
  const bool include_all = IncludeAll(ctx, kDscEventAllResolutions);
  const StgItemRow* row = nullptr;
  const auto current = static_cast<int32_t>(StgGetValue(ctx, kStgIdDstResolutionW, &row));
  if (row == nullptr) return kWalkFailed;
  const auto dst_id = static_cast<uint32_t>(row->id);
  OptionList dst;
  dst.node = DscFindNode(dst_id, ctx);
  if (dst.node == nullptr) return kWalkFailed;
  dst.record = DscLoad<DscNode>(dst.node);
  const uint16_t kind = dst.record.kind & kDscKindMask;

  if (kind == kDscKindPickOne) {
    if (DscRefAddress(dst.record.options) == nullptr) return kWalkFailed;
    return Walk(ctx, dst, !include_all,
                [&](const void*, const DscOption& option, bool taken, int i) {
                  const StgSymbol* symbol = Symbol(dst_id, option.value);
                  if (symbol == nullptr) return false;
                  const uint32_t dpi = symbol->option_index;
                  if (taken) PutResolution(out, mode, i, DscMapResolutionPair(dpi, dpi), dpi, dpi);
                  return true;
                });
  }
  if (kind != kDscKindNumeric || current == 0) return kWalkFailed;

  const auto dpi = static_cast<uint32_t>(current);
  OptionList both;
  both.node = DscFindNode(kStgIdDstResolutionBoth, ctx);
  if (both.node == nullptr) return kWalkFailed;
  both.record = DscLoad<DscNode>(both.node);
  const uint16_t both_kind = both.record.kind & kDscKindMask;
  if (both_kind == kDscKindNumeric) {
    // One entry; in mode 1 it is the square resolution's code, never a pair
    // in a list of codes, and a resolution without a code is no answer.
    const uint32_t code = DscMapResolutionPair(dpi, dpi);
    if (mode == 1 && code == 0) return kWalkFailed;
    PutResolution(out, mode, 0, code, dpi, dpi);
    return 1;
  }
  if (both_kind != kDscKindPickOne || DscRefAddress(both.record.options) == nullptr)
    return kWalkFailed;
  uint32_t last_x = 0, last_y = 0;
  int written = 0;
  const int walked =
      Walk(ctx, both, !include_all, [&](const void*, const DscOption& option, bool taken, int) {
        const StgSymbol* symbol = Symbol(kStgIdDstResolutionBoth, option.value);
        if (symbol == nullptr) return false;
        const StgResolution* entry = DscFindResolutionEntry(symbol->option_index);
        if (entry == nullptr) return false;
        if (!taken) return true;
        if (mode == 1) {
          PutResolution(out, mode, written++, entry->code, 0, 0);
        } else if (entry->x_dpi == entry->y_dpi && entry->x_dpi != last_x &&
                   entry->y_dpi != last_y) {
          PutResolution(out, mode, written++, 0, entry->x_dpi, entry->y_dpi);
          last_x = entry->x_dpi;
          last_y = entry->y_dpi;
        }
        return true;
      });
  if (walked < 0 || written == 0) return kWalkFailed;
  return written;
}

}  // namespace

int DscListSourceCodes(StgContext* ctx, WORD* out) {
  OptionList list;
  if (!OpenList(ctx, kStgIdDefaultSource, kDscKindPickSlot, &list)) return kWalkFailed;
  return ListCodes(ctx, list, !IncludeAll(ctx, kDscEventAllSources), out);
}

int DscListSourceNames(StgContext* ctx, WCHAR* out, size_t slot_width) {
  OptionList list;
  if (!OpenList(ctx, kStgIdDefaultSource, kDscKindPickSlot, &list)) return kWalkFailed;
  return Walk(ctx, list, !IncludeAll(ctx, kDscEventAllSources),
              [&](const void*, const DscOption& option, bool taken, int i) {
                if (taken && out != nullptr)
                  LoadNameSlot(ctx, Slot(out, slot_width, i), slot_width, option.value);
                return true;
              });
}

int DscListPaperCodes(StgContext* ctx, WORD* out, uint32_t setting_id) {
  OptionList list;
  const uint16_t kind = ListKindOf(setting_id);
  if (!OpenList(ctx, setting_id, kind, &list)) return kWalkFailed;
  return ListCodes(ctx, list, setting_id == kStgIdPaperSize, out);
}

int DscListPaperNames(StgContext* ctx, WCHAR* out, size_t slot_width, uint32_t setting_id) {
  OptionList list;
  if (!OpenList(ctx, setting_id, ListKindOf(setting_id), &list)) return kWalkFailed;
  LoadAllFreeSizes(ctx);
  return Walk(ctx, list, setting_id == kStgIdPaperSize,
              [&](const void*, const DscOption& option, bool taken, int i) {
                if (!taken || out == nullptr) return true;
                WCHAR* slot = Slot(out, slot_width, i);
                const StgSymbol* symbol = Symbol(list.record.setting_id, option.value);
                if (symbol != nullptr && DscIsUserFreeSizeCode(symbol->option_index))
                  CustomNameSlot(ctx, slot, slot_width, symbol->option_index);
                else
                  LoadNameSlot(ctx, slot, slot_width, option.value);
                return true;
              });
}

void DscLoadPaperNameByCode(StgContext* ctx, uint32_t paper, uint64_t option_code, WCHAR* slot,
                            size_t slot_width) {
  if (ctx == nullptr || slot == nullptr || slot_width == 0) return;
  LoadAllFreeSizes(ctx);
  if (DscIsUserFreeSizeCode(paper))
    CustomNameSlot(ctx, slot, slot_width, paper);
  else
    LoadNameSlot(ctx, slot, slot_width, option_code);
}

int DscListPaperExtents(StgContext* ctx, DscExtent32* out) {
  OptionList list;
  if (!OpenList(ctx, kStgIdPaperSize, kDscKindPickPage, &list)) return kWalkFailed;
  const DscUpperFloor& floor = DscGetUpperFloor();
  LoadAllFreeSizes(ctx);
  return Walk(ctx, list, true, [&](const void* at, const DscOption& option, bool taken, int i) {
    if (!taken || out == nullptr) return true;
    const StgSymbol* symbol = Symbol(list.record.setting_id, option.value);
    const uint32_t code = symbol != nullptr ? symbol->option_index : 0;
    if (code == kDscPaperUser || DscIsUserFreeSizeCode(code)) {
      const int n = floor.free_size_code_to_slot(code, ctx);
      // The user size's record is filled from the devmode's settings first,
      // so the answer does not depend on what was asked before.
      if (code == kDscPaperUser) floor.cache_fixed_free_size(ctx, code, n);
      out[i] = {0, 0};
      if (ctx->ws != nullptr && n >= 0 && n < kDscFreeSizeSlotCount)
        out[i] = {DotsToMm10(ctx->ws->free_sizes[n].width),
                  DotsToMm10(ctx->ws->free_sizes[n].length)};
    } else {
      const auto paper = DscLoad<DscPaperOption>(at);
      out[i] = {paper.width, paper.length};
    }
    return true;
  });
}

// The enabled options of a single-choice setting, each as `pick` takes it
// from its symbol row.
template <typename T, typename Pick>
int ListEnabledSymbols(StgContext* ctx, T* out, uint32_t setting_id, Pick pick) {
  OptionList list;
  if (!OpenList(ctx, setting_id, kDscKindPickOne, &list)) return kWalkFailed;
  return Walk(ctx, list, true, [&](const void*, const DscOption& option, bool taken, int i) {
    const StgSymbol* symbol = Symbol(list.record.setting_id, option.value);
    if (symbol == nullptr) return false;
    if (taken && out != nullptr) out[i] = pick(*symbol);
    return true;
  });
}

int DscListOptionValues(StgContext* ctx, uint32_t* out, uint32_t setting_id) {
  return ListEnabledSymbols(ctx, out, setting_id,
                            [](const StgSymbol& s) { return s.option_index; });
}

int DscListOptionSymbolValues(StgContext* ctx, WORD* out, uint32_t setting_id) {
  return ListEnabledSymbols(ctx, out, setting_id, [](const StgSymbol& s) { return s.value; });
}

int DscListResolutions(StgContext* ctx, int32_t* out, int mode) {
  // Counted before anything is written: a walk that fails halfway must not
  // leave entries behind the one-entry answer below.
  if (DescribedResolutions(ctx, nullptr, mode) > 0) return DescribedResolutions(ctx, out, mode);
  // Callers count on an answer: the model's default, one entry wide.
  const uint32_t dpi = ctx != nullptr && ctx->model != nullptr
                           ? static_cast<uint32_t>(ClampToLong(ctx->model->resolution_x))
                           : 0;
  PutResolution(out, mode, 0, DscMapResolutionPair(dpi, dpi), dpi, dpi);
  return 1;
}

uint32_t DscGetCustomExtent(StgContext* ctx, DscExtent16* out, uint32_t selector) {
  const DscExtent32 e = CustomExtent(ctx, selector == kDscMinExtent);
  const int16_t width = ToInt16(e.width), length = ToInt16(e.length);
  if (out != nullptr) *out = {width, length};
  return (static_cast<uint32_t>(static_cast<uint16_t>(length)) << 16) |
         static_cast<uint16_t>(width);
}

int DscGetCustomExtent32(StgContext* ctx, DscExtent32* out, uint32_t selector) {
  const DscExtent32 e = CustomExtent(ctx, selector == 0);
  if (out != nullptr) *out = e;
  return 1;
}

int32_t DscGetMaxCopies(StgContext* ctx) {
  int32_t minimum = 0, maximum = 0;
  if (NumericRange(ctx, kStgIdCopies, &minimum, &maximum)) return maximum;
  return ctx != nullptr && ctx->model != nullptr ? ClampToLong(ctx->model->copies_max) : 0;
}

uint32_t DscGetModelCapsFlag(const StgContext* ctx) {
  return ctx != nullptr && ctx->model != nullptr
             ? static_cast<uint32_t>(ctx->model->capability_flags)
             : 0;
}

int DscGetScaleRange(StgContext* ctx, DscScalePair* minima, DscScalePair* maxima) {
  if (minima == nullptr && maxima == nullptr) return 0;
  int32_t h[2] = {}, v[2] = {};
  if (!NumericRange(ctx, kStgIdScaleH, &h[0], &h[1]) ||
      !NumericRange(ctx, kStgIdScaleV, &v[0], &v[1]))
    return 0;
  if (minima != nullptr) *minima = {ToInt16(h[0]), ToInt16(v[0])};
  if (maxima != nullptr) *maxima = {ToInt16(h[1]), ToInt16(v[1])};
  return 1;
}

int DscGetMarginOddEvenRange(StgContext* ctx, int32_t* min_odd, int32_t* max_odd, int32_t* min_even,
                             int32_t* max_even) {
  return PairedRanges(ctx, kStgIdMarginOdd, min_odd, max_odd, kStgIdMarginEven, min_even, max_even);
}

int DscGetShiftMarginRange(StgContext* ctx, int32_t* min_x, int32_t* max_x, int32_t* min_y,
                           int32_t* max_y) {
  return PairedRanges(ctx, kStgIdShiftMarginX, min_x, max_x, kStgIdShiftMarginY, min_y, max_y);
}

int DscGetCreepMarginRange(StgContext* ctx, int32_t* min_inside, int32_t* max_inside,
                           int32_t* min_outside, int32_t* max_outside) {
  return PairedRanges(ctx, kStgIdCreepMarginInside, min_inside, max_inside,
                      kStgIdCreepMarginOutside, min_outside, max_outside);
}

int DscGetNumericRange(StgContext* ctx, uint32_t setting_id, int32_t* minimum, int32_t* maximum) {
  int32_t lo = 0, hi = 0;
  if (!NumericRange(ctx, setting_id, &lo, &hi)) return 0;
  if (minimum != nullptr) *minimum = lo;
  if (maximum != nullptr) *maximum = hi;
  return 1;
}

int DscHasDuplexUnit(const StgContext* ctx) {
  return StgGetValue(ctx, kStgIdSourceOptionTypeDuplex) != 0 ? 1 : 0;
}

int DscIsSettingDescribed(StgContext* ctx, uint32_t, uint32_t setting_id) {
  if (ctx == nullptr || ctx->image == nullptr) return 0;
  return DscFindNode(setting_id, ctx) != nullptr ? 1 : 0;
}

const StgResolution* DscFindResolutionEntry(uint32_t code) {
  if (code == 0) return nullptr;
  for (const StgResolution* r = StgGetResolutionTable(); r->code != 0; ++r)
    if (r->code == code) return r;
  return nullptr;
}

uint32_t DscMapResolutionPair(uint32_t x, uint32_t y) {
  if (x == 0 || y == 0) return 0;
  for (const StgResolution* r = StgGetResolutionTable(); r->code != 0; ++r)
    if (r->x_dpi == x && r->y_dpi == y) return r->code;
  return 0;
}

uint32_t DscMapResolutionCode(uint32_t x) {
  for (const StgResolution* r = StgGetResolutionTable(); r->code != 0; ++r)
    if (r->x_dpi == x) return r->code;
  return 0;
}

uint32_t DscMapResolutionSubCode(uint32_t x, uint32_t code) {
  const StgResolution* r = DscFindResolutionEntry(code);
  if (r == nullptr) return 0;
  for (++r; r->code != 0; ++r)
    if (r->x_dpi == x) return r->code;
  return 0;
}
