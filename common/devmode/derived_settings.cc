/*
 * Derives paper sizes in dots, resolutions and DEVMODE fields from the settings in a context, and
 * writes the results back as settings and into a DEVMODE. A paper code is either a fixed size,
 * measured from the description, or a custom one, read from a cached slot and scaled to the
 * current resolution. Resolution therefore has to be settled before paper, and the source sheet
 * before the output sheet, which may copy it; StgReapplyConstraints follows that order. For the
 * paper and duplex functions a null DEVMODE means the one at the start of the context's block.
 */
#include "common/devmode/derived_settings.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/model_values.h"
#include "common/devmode/private_devmode.h"
#include "common/devmode/resolution_limit.h"
#include "common/devmode/state_lookups.h"
#include "common/devmode/validation.h"
#include "common/dsc/paper_geometry.h"
#include "common/env/free_sizes.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

constexpr uint32_t kLandscape = 2;
constexpr size_t kDuplexGroup = 0;  // tdmDuplexType values of the "long edge" kind
constexpr size_t kFreeSizeNameBytes = 33;

int32_t Get(const StgContext* ctx, uint32_t id) {
  return static_cast<int32_t>(StgGetValue(ctx, id));
}
// The detour through 32 unsigned bits stops a negative value from being sign-extended into the
// 64-bit word: -5 goes in as 0xFFFFFFFB, which the cast in Get turns back into -5.
void Set(StgContext* ctx, uint32_t id, int64_t value) {
  StgSetValue(ctx, id, static_cast<uint64_t>(static_cast<uint32_t>(value)));
}

bool HasBlock(const StgContext* ctx) { return ctx != nullptr && ctx->block != nullptr; }

DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }
DEVMODEW* Target(StgContext* ctx, DEVMODEW* devmode) {
  return devmode != nullptr ? devmode : Live(ctx);
}

// Stored paper code -> the description's option code through a setting's
// value list.
uint32_t OptionCode(const StgContext* ctx, uint32_t setting_id, uint32_t code) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
  return static_cast<uint32_t>(StgMapToOptionCode(ctx, row, code));
}

// The printable area; zero rectangle and size when the description has none.
struct Area {
  bool found = false;
  RECTL rect = {};
  SIZEL pair = {};  // width, length
};
Area ReadArea(StgContext* ctx, uint32_t option_code) {
  Area a;
  a.found = DscGetPrintableArea(ctx, &a.rect, &a.pair, option_code) == 1;
  // A failed lookup may have left something in the outputs, so they are zeroed: custom sizes then
  // come out with no margins, while fixed sizes test found and stop.
  if (!a.found) a = Area{};
  return a;
}

// DEVMODE sides are signed 16-bit; 40000 becomes 32767 instead of a negative length.
SHORT ToShort(uint32_t v) { return static_cast<SHORT>(std::min<uint32_t>(v, 0x7fff)); }

// A custom size as the derivations use it: width and length in 1200-dpi
// dots, and the slot's own orientation.
struct FreeSize {
  int32_t width = 0;
  int32_t length = 0;
  int16_t orientation = 0;
};

// Loads the cached sizes and caches the fixed size of 256/448; the record
// of the code's slot, or null.
const EnvFreeSizeSlot* CachedFreeSize(StgContext* ctx, uint32_t code) {
  if (ctx->ws == nullptr) return nullptr;
  EnvLoadAllFreeSizes(ctx);
  const int slot = EnvFreeSizeCodeToSlot(code, ctx);
  // Both bounds are checked because the slot indexes the array below. The returned pointer leads
  // into the work record, so it shows whatever a later load puts there.
  if (slot < 0 || static_cast<size_t>(slot) >= kStgFreeSizeSlots) return nullptr;
  if (code == kStgPaperUser || code == kStgPaperPrintSize) EnvCacheFixedFreeSize(ctx, code, slot);
  return &ctx->ws->free_sizes[slot];
}

// Copies the code's cached slot into the five settings starting at
// `first_id` (915 or 920).
FreeSize TakeFreeSizeSlot(StgContext* ctx, uint32_t code, uint32_t first_id) {
  const EnvFreeSizeSlot* record = CachedFreeSize(ctx, code);
  if (record == nullptr) return {};
  const EnvFreeSizeSlot& s = *record;
  // The user's name, which may come from an INI file: copied bounded and
  // terminated.
  char name[kFreeSizeNameBytes] = {};
  // At most 32 bytes are copied, and the zeroed array supplies the terminator even when the slot's
  // name has none.
  const size_t n = strnlen(s.user_name, std::min(sizeof(s.user_name), sizeof(name) - 1));
  std::memcpy(name, s.user_name, n);
  StgSetValue(ctx, first_id, reinterpret_cast<uint64_t>(name));
  // The five settings have consecutive IDs in this order: name, width, length, tray, orientation.
  // They receive the slot's values as stored, while the returned sides are raised to at least 0
  // for the calculations.
  Set(ctx, first_id + 1, s.width);
  Set(ctx, first_id + 2, s.length);
  Set(ctx, first_id + 3, s.tray);
  Set(ctx, first_id + 4, s.orientation);
  return {std::max(s.width, 0), std::max(s.length, 0), s.orientation};
}

// A side outside the model's custom range (compared in display units)
// becomes the crossed limit in dots; a side inside keeps its exact dots.
int32_t ClampToModel(StgContext* ctx, uint32_t limit_id, int32_t dots) {
  int32_t minimum = 0, maximum = 0;
  if (StgGetFreeSizeLimits(ctx, limit_id, &minimum, &maximum) != 1) return dots;
  const int32_t shown = StgGetLengthInDisplayUnits(ctx, 0, dots);
  if (shown < minimum) return StgSetLengthFromDisplayUnits(ctx, 0, minimum);
  if (shown > maximum) return StgSetLengthFromDisplayUnits(ctx, 0, maximum);
  return dots;
}

uint32_t ScaleDots(int32_t dots_1200, uint32_t resolution) {
  // A negative side counts as 0, since the unsigned cast would make it enormous.
  return StgMulDiv(static_cast<uint32_t>(std::max(dots_1200, 0)), kStgBaseDpi, resolution);
}

bool IsLandscape(const DEVMODEW* dm) { return dm->dmOrientation == kLandscape; }

}  // namespace

// --- Resolution ---------------------------------------------------------------

uint32_t StgGetPrintQuality(const StgContext* ctx) {
  return static_cast<uint32_t>(Get(ctx, kStgIdPrintQuality));
}
uint32_t StgGetDstResolutionW(const StgContext* ctx) {
  return static_cast<uint32_t>(Get(ctx, kStgIdDstResolutionW));
}
uint32_t StgGetDstResolutionH(const StgContext* ctx) {
  return static_cast<uint32_t>(Get(ctx, kStgIdDstResolutionH));
}
BOOL StgSetPrintQuality(uint32_t value, StgContext* ctx) {
  return StgSetValue(ctx, kStgIdPrintQuality, value);
}
BOOL StgSetYResolution(uint32_t value, StgContext* ctx) {
  return StgSetValue(ctx, kStgIdYResolution, value);
}
BOOL StgSetDstResolutionW(uint32_t value, StgContext* ctx) {
  return StgSetValue(ctx, kStgIdDstResolutionW, value);
}
BOOL StgSetDstResolutionH(uint32_t value, StgContext* ctx) {
  return StgSetValue(ctx, kStgIdDstResolutionH, value);
}
uint32_t StgGetFallbackResolution(const StgContext*) { return 0; }

void StgSyncResolutionFromQuality(DEVMODEW*, StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  // The quality is read once and copied to the other three resolutions, so that all four agree
  // afterwards. The DEVMODE argument is not used; the work is done on the context.
  const uint32_t r = StgGetPrintQuality(ctx);
  StgSetYResolution(r, ctx);
  StgSetDstResolutionW(r, ctx);
  StgSetDstResolutionH(r, ctx);
  StgUpdateBalanceMacro(r, ctx);
}

void StgSyncResolutionFromDst(DEVMODEW*, StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  // The reverse direction: the horizontal resolution leads and overwrites the vertical one, so 600
  // by 1200 becomes 600 by 600. The balance macro is not updated here.
  const uint32_t r = StgGetDstResolutionW(ctx);
  StgSetDstResolutionH(r, ctx);
  StgSetPrintQuality(r, ctx);
  StgSetYResolution(r, ctx);
}

// --- Paper ---------------------------------------------------------------------

void StgComputeSourcePaperDots(DEVMODEW* devmode, StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  const DEVMODEW* dm = Target(ctx, devmode);
  const uint32_t r = StgGetPrintQuality(ctx);
  // The margins come from the entry of kStgPaperUser whatever paper is selected, because the sides
  // are taken from the DEVMODE and not from a paper code.
  const Area a = ReadArea(ctx, OptionCode(ctx, kStgIdPaperSize, kStgPaperUser));
  const auto length = static_cast<uint32_t>(std::max<int32_t>(dm->dmPaperLength, 0));
  const auto width = static_cast<uint32_t>(std::max<int32_t>(dm->dmPaperWidth, 0));
  const int64_t l = StgUnitsToDots(kStgUnitMm10, length, r);
  const int64_t w = StgUnitsToDots(kStgUnitMm10, width, r);
  Set(ctx, kStgIdSrcPaperLengthDot, l);
  Set(ctx, kStgIdSrcPaperWidthDot, w);
  // The top margin is taken off at both ends and the left one at both sides: 7000 dots long with a
  // top of 100 leaves 6800.
  Set(ctx, kStgIdSrcPaperPrnLengthDot, l - 2 * int64_t{a.rect.top});
  Set(ctx, kStgIdSrcPaperPrnWidthDot, w - 2 * int64_t{a.rect.left});
  Set(ctx, kStgIdSrcXOffset, a.rect.left);
  Set(ctx, kStgIdSrcYOffset, a.rect.top);
}

void StgApplySourcePaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode,
                         int rotate) {
  if (!HasBlock(ctx)) return;
  const StgModuleOps& ops = StgGetModuleOps();
  // A module's own routine replaces the whole derivation, and rotate is not passed on to it.
  if (ops.apply_source_paper != nullptr) {
    ops.apply_source_paper(code, setting_id, ctx, devmode);
    return;
  }
  const bool swap = rotate != 0 && IsLandscape(Target(ctx, devmode));
  // The user-interface module shows the sheet as it lies.
  StgApplySourcePaperSides(code, setting_id, ctx, devmode, swap,
                           ops.keep_landscape_swap_in_devmode != FALSE);
}

DWORD StgApplySourcePaperSides(uint32_t code, uint32_t setting_id, StgContext* ctx,
                               DEVMODEW* devmode, bool swap, bool keep_swap) {
  if (!HasBlock(ctx)) return 0;
  DEVMODEW* dm = Target(ctx, devmode);
  const Area a = ReadArea(ctx, OptionCode(ctx, setting_id, code));
  // Cleared before either branch, so a fixed size does not inherit the mark of an earlier
  // oversized custom one.
  Set(ctx, kStgIdFuncSelectFreeShortOver, 0);
  if (StgIsListedFreeSize(code, ctx)) {
    FreeSize s = TakeFreeSizeSlot(ctx, code, kStgIdSrcFreeSizeName);
    // Clamping comes before the exchange because width and length have limits of their own;
    // swapped first, each would meet the other's range.
    s.width = ClampToModel(ctx, kStgIdFreeSizeWidth, s.width);
    s.length = ClampToModel(ctx, kStgIdFreeSizeLength, s.length);
    if (swap) std::swap(s.width, s.length);
    const bool over = s.length > kStgFreeSizeOverflowDots || s.width > kStgFreeSizeOverflowDots;
    Set(ctx, kStgIdFuncSelectFreeShortOver, over ? 1 : 0);
    const uint32_t r = StgGetDstResolutionW(ctx);
    const int64_t l = ScaleDots(s.length, r);
    const int64_t w = ScaleDots(s.width, r);
    Set(ctx, kStgIdSrcPaperLengthDot, l);
    Set(ctx, kStgIdSrcPaperWidthDot, w);
    Set(ctx, kStgIdSrcPaperPrnLengthDot, l - 2 * int64_t{a.rect.top});
    Set(ctx, kStgIdSrcPaperPrnWidthDot, w - 2 * int64_t{a.rect.left});
    Set(ctx, kStgIdSrcXOffset, a.rect.left);
    Set(ctx, kStgIdSrcYOffset, a.rect.top);
    // The dot settings above keep the exchanged sides, but the DEVMODE gets them as the slot has
    // them unless keep_swap is set. A slot 1000 wide and 2000 long, exchanged, gives a sheet width
    // scaled from 2000 and a DEVMODE width converted from 1000.
    if (swap && !keep_swap) std::swap(s.width, s.length);
    if (over) {
      dm->dmPaperLength = 0;
      dm->dmPaperWidth = 0;
      dm->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
    } else {
      // Receivers of the event can set keep_devmode_dims to leave both sides as they stand; the
      // field bits are set either way.
      StgCustomPaperDimsEvent event = {dm, 0};
      StgBroadcastGroupEvent(ctx, kStgEventCustomPaperDims, &event);
      if (event.keep_devmode_dims == 0) {
        // Works from the 1200-dpi sides, not the scaled dots, so the DEVMODE size does not depend
        // on the print resolution.
        const auto units = [](int32_t dots) {
          return ToShort(StgDotsToUnits(kStgUnitMm10, static_cast<uint32_t>(dots), kStgBaseDpi));
        };
        dm->dmPaperLength = units(s.length);
        dm->dmPaperWidth = units(s.width);
      }
      dm->dmFields |= DM_PAPERLENGTH | DM_PAPERWIDTH;
    }
  } else {
    // Leaves early with the old sheet settings, and without DM_PAPERSIZE being added; only the
    // overflow mark has been reset.
    if (StgIsPaperSizeAllowed(code, ctx) == 0 || !a.found) return dm->dmFields;
    Set(ctx, kStgIdSrcPaperLengthDot, a.pair.cy);
    Set(ctx, kStgIdSrcPaperWidthDot, a.pair.cx);
    // For a fixed size the rectangle's own edges give the printable area, so unequal margins are
    // respected: top 100 and bottom 6950 give 6850.
    Set(ctx, kStgIdSrcPaperPrnLengthDot, int64_t{a.rect.bottom} - a.rect.top);
    Set(ctx, kStgIdSrcPaperPrnWidthDot, int64_t{a.rect.right} - a.rect.left);
    Set(ctx, kStgIdSrcXOffset, a.rect.left);
    Set(ctx, kStgIdSrcYOffset, a.rect.top);
    SIZEL size = {};
    if (DscGetPaperDimensions(ctx, &size, 0) == 1) {
      dm->dmPaperLength = ToShort(static_cast<uint32_t>(std::max<LONG>(size.cy, 0)));
      dm->dmPaperWidth = ToShort(static_cast<uint32_t>(std::max<LONG>(size.cx, 0)));
    }
    // The sides may be filled in above, but with these bits off the paper code decides the sheet.
    dm->dmFields &= ~(DM_PAPERLENGTH | DM_PAPERWIDTH);
  }
  dm->dmFields |= DM_PAPERSIZE;
  return dm->dmFields;
}

void StgSetSourcePaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode) {
  StgApplySourcePaper(code, setting_id, ctx, devmode, 1);
}
void StgSetSourcePaperUnrotated(uint32_t code, uint32_t setting_id, StgContext* ctx,
                                DEVMODEW* devmode) {
  StgApplySourcePaper(code, setting_id, ctx, devmode, 0);
}

void StgApplyOutputPaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode,
                         int rotate) {
  if (!HasBlock(ctx)) return;
  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.apply_output_paper != nullptr) {
    ops.apply_output_paper(code, setting_id, ctx, devmode);
    return;
  }
  // Rotation here means following the page's orientation; kLandscapeSlot, which follows the slot's
  // own, is never chosen here and has to be asked for through StgApplyOutputPaperSides.
  StgApplyOutputPaperSides(
      code, setting_id, ctx, devmode,
      rotate != 0 ? StgOutputSideSwap::kLandscapePage : StgOutputSideSwap::kNone);
}

BOOL StgApplyOutputPaperSides(uint32_t code, uint32_t setting_id, StgContext* ctx,
                              DEVMODEW* devmode, StgOutputSideSwap swap) {
  if (!HasBlock(ctx)) return FALSE;
  DEVMODEW* dm = Target(ctx, devmode);
  SIZEL mm = {};
  if (DscGetOutputPaperSize(ctx, &mm) == 1) {
    Set(ctx, kStgIdDstPaperLengthMM, mm.cy);
    Set(ctx, kStgIdDstPaperWidthMM, mm.cx);
  }
  if (StgIsSameSizeCode(code, ctx)) {
    // From here on code is the source paper's. A custom source is not derived again: its six dot
    // settings are copied, including any clamping and exchange, so the source sheet must already
    // be applied. The copy needs both ID groups to run in the same order.
    code = static_cast<uint32_t>(Get(ctx, kStgIdPaperSize));
    if (StgIsCustomPaperCode(code, ctx)) {
      for (uint32_t i = 0; i < 6; ++i)
        Set(ctx, kStgIdDstPaperLengthDot + i, Get(ctx, kStgIdSrcPaperLengthDot + i));
      return TRUE;
    }
  }
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
  // The setting's own list may lack the code, for instance one just taken from the source paper;
  // the paper-size list then gives the option code.
  const uint32_t list_id = StgHasOptionForValue(ctx, row, code) ? setting_id : kStgIdPaperSize;
  const Area a = ReadArea(ctx, OptionCode(ctx, list_id, code));
  if (StgIsListedFreeSize(code, ctx)) {
    FreeSize s = TakeFreeSizeSlot(ctx, code, kStgIdFreeSizeName);
    const bool exchanged =
        (swap == StgOutputSideSwap::kLandscapePage && IsLandscape(dm)) ||
        (swap == StgOutputSideSwap::kLandscapeSlot && s.orientation == kLandscape);
    if (exchanged) std::swap(s.width, s.length);
    const int64_t l = ScaleDots(s.length, StgGetDstResolutionH(ctx));
    const int64_t w = ScaleDots(s.width, StgGetDstResolutionW(ctx));
    Set(ctx, kStgIdDstPaperLengthDot, l);
    Set(ctx, kStgIdDstPaperWidthDot, w);
    Set(ctx, kStgIdDstPaperPrnLengthDot, l - 2 * int64_t{a.rect.top});
    Set(ctx, kStgIdDstPaperPrnWidthDot, w - 2 * int64_t{a.rect.left});
  } else {
    if (StgIsPaperSizeAllowed(code, ctx) == 0 || !a.found) return FALSE;
    Set(ctx, kStgIdDstPaperLengthDot, a.pair.cy);
    Set(ctx, kStgIdDstPaperWidthDot, a.pair.cx);
    Set(ctx, kStgIdDstPaperPrnLengthDot, int64_t{a.rect.bottom} - a.rect.top);
    Set(ctx, kStgIdDstPaperPrnWidthDot, int64_t{a.rect.right} - a.rect.left);
  }
  Set(ctx, kStgIdDstXOffset, a.rect.left);
  Set(ctx, kStgIdDstYOffset, a.rect.top);
  return TRUE;
}

void StgSetOutputPaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode) {
  StgApplyOutputPaper(code, setting_id, ctx, devmode, 1);
}
void StgSetOutputPaperUnrotated(uint32_t code, uint32_t setting_id, StgContext* ctx,
                                DEVMODEW* devmode) {
  StgApplyOutputPaper(code, setting_id, ctx, devmode, 0);
}

// --- Public mirrors ------------------------------------------------------------

void StgUpdateDmDuplex(DEVMODEW* devmode, StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  DEVMODEW* dm = Target(ctx, devmode);
  SHORT value = 1;
  if (Get(ctx, kStgIdFuncSelectDuplex) != 0) {
    // While this setting is on, a DEVMODE that is not at 2 or 3 is left as it is, even though
    // duplex is selected.
    if (Get(ctx, kStgIdCustomFunc0) != 0 && dm->dmDuplex != 2 && dm->dmDuplex != 3) return;
    const auto type = static_cast<uint32_t>(Get(ctx, kStgIdTdmDuplexType));
    const bool landscape = IsLandscape(dm);
    // With duplex selected, type 0 still gives 1. A type in the group gives 2 on a landscape page
    // and 3 otherwise; the remaining types give the opposite, so the field has to be updated again
    // when the orientation changes.
    if (type == 0)
      value = 1;
    else if (StgIsIdInGroup(kDuplexGroup, type))
      value = landscape ? 2 : 3;
    else
      value = landscape ? 3 : 2;
  }
  dm->dmDuplex = value;
}

void StgSyncDmMediaType(DEVMODEW* devmode, StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  Target(ctx, devmode)->dmMediaType = static_cast<DWORD>(Get(ctx, kStgIdTdmMediaType));
}

int StgIsSortAvailable(StgContext* ctx) { return HasBlock(ctx) ? StgHasModelListValues(ctx) : 0; }

// --- Paper-code tests ---------------------------------------------------------------

int StgIsListedFreeSize(uint32_t code, const StgContext* ctx) {
  return code != 0 && StgIsCustomPaperCode(code, ctx) ? 1 : 0;
}
BOOL StgGetFreeSizeSlotDots(StgContext* ctx, uint32_t code, uint32_t* width, uint32_t* length) {
  // The size is in 1200-dpi dots as the slot holds it, without the model's limits or any exchange.
  // On FALSE the outputs are not touched.
  if (!HasBlock(ctx) || ctx->ws == nullptr || width == nullptr || length == nullptr ||
      StgIsCustomPaperCode(code, ctx) == 0)
    return FALSE;
  const EnvFreeSizeSlot* record = CachedFreeSize(ctx, code);
  if (record == nullptr) return FALSE;
  *width = static_cast<uint32_t>(std::max(record->width, 0));
  *length = static_cast<uint32_t>(std::max(record->length, 0));
  return TRUE;
}

int StgIsSameSizeCode(uint32_t code, const StgContext*) {
  return code == kStgPaperSameAsSource ? 1 : 0;
}
int StgIsCustomPaperCode(uint32_t code, const StgContext*) {
  return (code >= kStgPaperCustomFirst && code <= kStgPaperCustomLast) ||
                 code == kStgPaperPrintSize || code == kStgPaperUser
             ? 1
             : 0;
}

namespace {
int UserSlotOf(const StgContext* ctx, uint32_t id) {
  if (!HasBlock(ctx)) return -1;
  const auto code = static_cast<uint32_t>(Get(ctx, id));
  // Codes outside this range give -1 even where StgIsCustomPaperCode accepts them.
  if (code < kStgPaperCustomFirst || code > kStgPaperCustomLast) return -1;
  return EnvFreeSizeCodeToSlot(code, const_cast<StgContext*>(ctx));
}
}  // namespace

int StgGetPaperFreeSizeSlot(const StgContext* ctx) { return UserSlotOf(ctx, kStgIdPaperSize); }
int StgGetOutputFreeSizeSlot(const StgContext* ctx) { return UserSlotOf(ctx, kStgIdOutPaperSize); }

// --- Re-application ---------------------------------------------------------------

int StgReapplyConstraints(StgContext* ctx) {
  if (!HasBlock(ctx)) return 0;
  // A limit of 0 means none. Any other has to go into the print quality before the sync below
  // spreads that to the resolutions the paper sizes are scaled by.
  const uint16_t limit = DscApplyResolutionPaperLimit(ctx, 0);
  if (limit != 0) StgSetPrintQuality(limit, ctx);
  DEVMODEW* live = Live(ctx);
  live->dmFields |= DM_PRINTQUALITY;
  StgSyncResolutionFromQuality(live, ctx);
  // Source before output: an output code that stands for the source paper may copy the dots this
  // call derives. Neither call asks for an exchange of sides on a landscape page.
  StgSetSourcePaperUnrotated(static_cast<uint32_t>(Get(ctx, kStgIdPaperSize)), kStgIdPaperSize, ctx,
                             live);
  StgSetOutputPaperUnrotated(static_cast<uint32_t>(Get(ctx, kStgIdOutPaperSize)),
                             kStgIdOutPaperSize, ctx, live);
  // Last, so that the node actions run on the finished paper and resolution settings.
  StgApplyAllNodeActions(ctx);
  return 0;
}

void StgDerivePaperState(StgContext* ctx) {
  if (!HasBlock(ctx)) return;
  DEVMODEW* live = Live(ctx);
  const auto paper = static_cast<uint32_t>(Get(ctx, kStgIdPaperSize));
  // For the source only the custom size's name and slot values are refreshed and its dots stay as
  // they are; an output sheet that copies the source takes those.
  if (StgIsListedFreeSize(paper, ctx)) TakeFreeSizeSlot(ctx, paper, kStgIdSrcFreeSizeName);
  StgSetOutputPaperUnrotated(static_cast<uint32_t>(Get(ctx, kStgIdOutPaperSize)),
                             kStgIdOutPaperSize, ctx, live);
}

void StgApplyPaperCode(StgContext* ctx, uint32_t code, int output) {
  if (!HasBlock(ctx)) return;
  // Both branches use the rotating variants, so a landscape page can exchange a custom size's
  // sides, unlike in StgReapplyConstraints.
  if (output != 0)
    StgSetOutputPaper(code, kStgIdOutPaperSize, ctx, Live(ctx));
  else
    StgSetSourcePaper(code, kStgIdPaperSize, ctx, Live(ctx));
}
