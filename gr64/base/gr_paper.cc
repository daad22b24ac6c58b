/*
 * Keeps the paper fields of a DEVMODEW and the paper settings of a context in step when the source
 * paper, the output paper or a whole incoming DEVMODEW changes. GrApplySourcePaper and
 * GrApplyOutputPaper handle a single paper code, and an output paper that follows the source
 * copies the source's dot sizes. GrMergeDevmodePublic merges an incoming structure into the live
 * one, choosing one paper route between a leading and a trailing step. The three entry points do
 * nothing without a context and its settings block.
 */
#include "gr64/base/gr_paper.h"

#include <utility>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/dsc/paper_geometry.h"
#include "common/env/free_sizes.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"

namespace {

constexpr SHORT kLandscape = 2;
constexpr SHORT kUserSize = 256;
constexpr DWORD kLengthWidth = DM_PAPERLENGTH | DM_PAPERWIDTH;
// The copy loop adds an index to the first setting id, so the source and output groups must each
// have these six ids in a row and in the same order.
constexpr uint32_t kDotSettings = 6;  // length, width, printable length and width, offsets

// With no DEVMODEW given, the one at the start of the context's block is used. ctx and ctx->block
// must be non-null in that case, which the callers check first.
DEVMODEW* Target(StgContext* ctx, DEVMODEW* devmode) {
  return devmode != nullptr ? devmode : reinterpret_cast<DEVMODEW*>(ctx->block->bytes);
}

// Goes through an unsigned 16-bit type so that a negative SHORT is not sign-extended: -1 becomes
// 65535, not 0xFFFFFFFF.
uint32_t CodeOf(SHORT paper) { return static_cast<uint16_t>(paper); }

void SetBit(DEVMODEW* dm, DWORD bit, bool on) {
  dm->dmFields = on ? (dm->dmFields | bit) : (dm->dmFields & ~bit);
}

// Swaps without remembering that it did, so a second call undoes the first; each route through the
// merge may call it only once.
void TurnForLandscape(DEVMODEW* dm) {
  if (dm->dmOrientation == kLandscape) std::swap(dm->dmPaperLength, dm->dmPaperWidth);
}

// A free size by the module's test: both sides marked and at least 1, and
// either no paper size marked or a custom paper code.
bool IsFreeSize(DWORD bits, const DEVMODEW& dm, StgContext* ctx) {
  return (bits & kLengthWidth) == kLengthWidth && dm.dmPaperWidth >= 1 && dm.dmPaperLength >= 1 &&
         ((bits & DM_PAPERSIZE) == 0 || StgIsCustomPaperCode(CodeOf(dm.dmPaperSize), ctx) != 0);
}

}  // namespace

DWORD GrApplySourcePaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  // Orientation comes from the same structure the sides are applied to, so it must be up to date
  // there before the call.
  const bool landscape = Target(ctx, devmode)->dmOrientation == kLandscape;
  return StgApplySourcePaperSides(code, setting_id, ctx, devmode, landscape, true);
}

BOOL GrApplyOutputPaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  if (StgIsSameSizeCode(code, ctx) == 0)
    return StgApplyOutputPaperSides(code, setting_id, ctx, devmode,
                                    StgOutputSideSwap::kLandscapeSlot);
  SIZEL mm = {};
  // When the size cannot be had, the millimetre settings keep their old values and the dots are
  // still copied.
  if (DscGetOutputPaperSize(ctx, &mm) == 1) {
    StgSetValue(ctx, kStgIdDstPaperLengthMM, static_cast<uint32_t>(mm.cy));
    StgSetValue(ctx, kStgIdDstPaperWidthMM, static_cast<uint32_t>(mm.cx));
  }
  // The output is the source sheet whatever it is: its dots as they are.
  BOOL written = TRUE;
  for (uint32_t i = 0; i < kDotSettings; ++i)
    written = StgSetValue(ctx, kStgIdDstPaperLengthDot + i,
                          StgGetValue(ctx, kStgIdSrcPaperLengthDot + i));
  const uint32_t source = CodeOf(Target(ctx, devmode)->dmPaperSize);
  if (StgIsCustomPaperCode(source, ctx) != 0) {
    // The free sizes are loaded before the code is turned into a slot, and that slot then serves
    // both the caching and the edit step.
    EnvLoadAllFreeSizes(ctx);
    const int slot = EnvFreeSizeCodeToSlot(source, ctx);
    EnvCacheFixedFreeSize(ctx, source, slot);
    EnvFreeSizeSlotToEdit(ctx, slot);
  }
  return written;
}

// The paper routes have a fixed precedence: a complete free size, then a paper code, then
// orientation alone, then a form name.
void GrMergeDevmodePublic(DEVMODEW* live, const DEVMODEW* in, StgContext* ctx) {
  if (live == nullptr || in == nullptr || ctx == nullptr || ctx->block == nullptr) return;
  // Taken before the paper fields are touched, so that the route without new paper can put the
  // kept values back.
  const StgMergeKeptPaper kept = StgMergePublicLeading(live, in, ctx);
  const DWORD p = StgMergePaperBits(in, ctx);
  if (IsFreeSize(p, *in, ctx)) {
    const bool custom = StgIsCustomPaperCode(CodeOf(in->dmPaperSize), ctx) != 0;
    // A free size sent without a custom code is filed under the user size, 256.
    live->dmPaperSize = custom ? in->dmPaperSize : kUserSize;
    live->dmPaperLength = in->dmPaperLength;
    live->dmPaperWidth = in->dmPaperWidth;
    SetBit(live, kLengthWidth, true);
    SetBit(live, DM_PAPERSIZE, StgGetValue(ctx, kStgIdHidden2Func24) != 0);
    // Done before the event and the dot sizes, so both see the turned sides: a length of 2970 and
    // a width of 2100 become 2100 and 2970 in landscape.
    TurnForLandscape(live);
    // The record lives on the stack and is valid only during the broadcast.
    StgMergePaperRecord record{live, 0};
    StgBroadcastGroupEvent(ctx, kStgEventMergePaper, &record);
    StgStoreFreeSizeDots(live, ctx);
  } else if (p & DM_PAPERSIZE) {
    StgMergePaperCode(live, in, ctx, true);
  } else {
    StgMergeKeepPaper(live, kept);
    if (p & DM_ORIENTATION) {
      const uint32_t code = CodeOf(live->dmPaperSize);
      SIZEL size{};
      // Tests the live structure, because the incoming one carries only a new orientation and the
      // size to turn is the one already kept.
      if (IsFreeSize(live->dmFields, *live, ctx)) {
        TurnForLandscape(live);
        StgStoreFreeSizeDots(live, ctx);
      } else if (live->dmFields & DM_PAPERSIZE) {
        // A listed free size is turned by swapping its sides; for other codes the dimensions are
        // asked of the context, and if that fails the live sides stay as they are.
        if (StgIsListedFreeSize(code, ctx) != 0) {
          TurnForLandscape(live);
        } else if (DscGetPaperDimensions(ctx, &size, 0) != 0) {
          live->dmPaperWidth = static_cast<SHORT>(size.cx);
          live->dmPaperLength = static_cast<SHORT>(size.cy);
        }
      }
    } else if (p & DM_FORMNAME) {
      // Reached only when neither a size nor an orientation came in, so a form name sent along
      // with either is not used here.
      StgMergeFormName(live, in);
    }
  }
  // Runs after every paper route, so it works on the final paper fields.
  StgMergePublicTrailing(live, in, ctx);
}
