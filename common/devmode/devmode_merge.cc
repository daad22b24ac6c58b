/*
 * Fills, merges and refreshes the public DEVMODEW fields of a settings block, checking them
 * against the printer description (nodes) and the model's own defaults. A merge copies the
 * selected input fields raw, settles the paper from bits adjusted for custom sheets, and then
 * checks the remaining fields. The kept paper snapshot travels through these steps, because the
 * raw copies overwrite the live paper. StgFinishDevmodeMerge expects an already merged devmode and
 * carries its result into the private settings. The refresh functions go the other way, from
 * settings back to public fields. Values and dmFields bits are handled separately: a refused value
 * may be replaced while its bit stays as it was.
 */
#include "common/devmode/devmode_merge.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "common/devmode/derived_settings.h"
#include "common/devmode/private_devmode.h"
#include "common/devmode/resolution_limit.h"
#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/quality_sets.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"

namespace {

// Offset between the option code of tdmUserPrintMacro and the index StgGetUserMacroIndex returns:
// code 135 gives 0, code 140 gives 5.
constexpr int32_t kUserMacroOptionBase = 135;
// Stored macro values 32 to 39 select quality sets 0 to 7.
constexpr uint64_t kFirstUserQualityMacro = 32;
constexpr uint64_t kUserQualitySets = 8;
// Import flags: 0x2000000 with 0x4 tries the user quality set on the
// resolution; 0x80000 loads the set's name.
constexpr uint32_t kImportQualitySet = 0x2000000 | 0x4;
constexpr uint32_t kImportLoadQualityName = 0x80000;
// Restore selection of a quality set: quality-marked area-3 settings.
constexpr uint32_t kQualityRestoreFlags = 0x1010;

// Tested as a pair: a sheet given by its sides needs both bits, and one alone does not count.
constexpr DWORD kLengthWidth = DM_PAPERLENGTH | DM_PAPERWIDTH;
// With this code the incoming sides describe the sheet, so StgMergePaperBits turns the side bits
// on even if the caller left them off.
constexpr SHORT kCustomPaper = 256;
// Resolution at which free sizes are held as dots. A side of 2970 tenths of a millimetre is about
// 14031 dots.
constexpr uint32_t kDotsPerInch = 1200;
constexpr SHORT kLandscape = 2;

// A context without a model falls back to the built-in record, so callers can use the reference
// without a null check.
const StgModelInfo& Model(const StgContext* ctx) {
  return ctx->model != nullptr ? *ctx->model : StgGetBuiltinModelInfo();
}

// A SHORT field as the 32-bit stored value the checks take.
uint64_t AsValue(int32_t v) { return static_cast<uint32_t>(v); }

bool HasNode(StgContext* ctx, uint32_t id) { return DscFindNode(id, ctx) != nullptr; }
// An absent node answers 0 instead of being passed on to DscGetNodeKind.
uint16_t Kind(StgContext* ctx, uint32_t id) {
  return HasNode(ctx, id) ? DscGetNodeKind(id, ctx) : 0;
}

// The range of a numeric node; false for any other node.
bool NodeRange(StgContext* ctx, uint32_t id, int32_t* lo, int32_t* hi) {
  const DscNode* node = DscFindNode(id, ctx);
  if (node == nullptr || DscGetNodeKind(id, ctx) != kDscKindNumeric) return false;
  // Image records need not be aligned: read them by copy.
  const void* options = DscLoad<DscNode>(node).options;
  // On every false return lo and hi keep what the caller put in them. The scale and copies checks
  // rely on this: they load the model limits first and let a numeric node replace them.
  if (options == nullptr) return false;
  const auto v = DscLoad<DscNumericValue>(options);
  *lo = v.minimum;
  *hi = v.maximum;
  return true;
}
// Both ends count as inside. A field whose node is absent or not numeric is out of range for every
// value.
bool InNodeRange(StgContext* ctx, uint32_t id, int32_t value) {
  int32_t lo = 0, hi = 0;
  return NodeRange(ctx, id, &lo, &hi) && value >= lo && value <= hi;
}

// The description default of a field as a stored value.
int32_t NodeDefault(StgContext* ctx, uint32_t id) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  // The node holds a signed option code. Widening through int64_t keeps a negative code negative
  // in 64 bits, and the row then maps it to the stored value; without a row the code itself is the
  // value.
  const auto code = static_cast<uint64_t>(static_cast<int64_t>(DscGetNodeCurrentValue(id, ctx)));
  return static_cast<int32_t>(row != nullptr ? StgMapFromOptionCode(ctx, row, code) : code);
}
// The description default when the field has a node, else the model's.
int32_t NodeOrModelDefault(StgContext* ctx, uint32_t id, uint64_t model_value) {
  return HasNode(ctx, id) ? NodeDefault(ctx, id) : static_cast<int32_t>(model_value);
}

// The user quality set (0-7) that tdmUseUserMacro and tdmUserPrintMacro
// select, or -1. 160 would name set 128, which the printer's list of eight
// cannot hold: no set.
int UserQualitySet(const StgContext* ctx) {
  // Any value but 1 in tdmUseUserMacro means that no set is active, whatever the macro says. With
  // it on, macro 34 gives set 2, while 31 and 40 give -1.
  if (StgGetValue(ctx, kStgIdUseUserMacro) != 1) return -1;
  const uint64_t macro = StgGetValue(ctx, kStgIdUserPrintMacro);
  if (macro < kFirstUserQualityMacro || macro >= kFirstUserQualityMacro + kUserQualitySets)
    return -1;
  return static_cast<int>(macro - kFirstUserQualityMacro);
}

// Accepts a mask as well as a single bit, so kLengthWidth switches both side bits together.
void SetBit(DEVMODEW* dm, DWORD bit, bool on) {
  dm->dmFields = on ? (dm->dmFields | bit) : (dm->dmFields & ~bit);
}

int IsSortAvailable(StgContext* ctx) { return StgIsSortAvailable(ctx); }
bool IsListedFreeSize(StgContext* ctx, uint32_t code) {
  return StgIsListedFreeSize(code, ctx) != 0;
}

// dmPrintQuality's defaults rule; also run once more for dmYResolution.
void DefaultPrintQuality(DEVMODEW* dm, StgContext* ctx) {
  const uint16_t kind = Kind(ctx, kStgIdPrintQuality);
  const int32_t q = dm->dmPrintQuality;
  // Standard quality codes survive here for both node kinds, even outside a numeric node's range.
  // StgMergePrintQuality differs: there an incoming standard code is replaced by a default.
  const bool keep =
      (kind == kDscKindPickOne && q > 0) ||
      (kind == kDscKindNumeric && InNodeRange(ctx, kStgIdPrintQuality, q)) ||
      ((kind == kDscKindPickOne || kind == kDscKindNumeric) && StgIsStandardQualityCode(q));
  if (!keep) dm->dmPrintQuality = static_cast<SHORT>(Model(ctx).print_quality);
  SetBit(dm, DM_PRINTQUALITY, true);
}

// The checked value, the description default or the model default.
template <typename Field>
void TakeChecked(StgContext* ctx, Field* field, int32_t value, bool allowed, uint32_t id,
                 uint64_t model_value, bool node_default) {
  *field = static_cast<Field>(allowed        ? value
                              : node_default ? NodeOrModelDefault(ctx, id, model_value)
                                             : static_cast<int32_t>(model_value));
}

}  // namespace

// --- Defaults -------------------------------------------------------------------

void StgApplyPublicDefaults(int /*mode*/, StgContext* ctx) {
  // Works on the devmode at the start of ctx->block. Where a field has a usable node its present
  // value is kept if it passes, otherwise the model's value goes in.
  if (ctx == nullptr || ctx->block == nullptr) return;
  const StgModelInfo& m = Model(ctx);
  auto* dm = reinterpret_cast<DEVMODEW*>(ctx->block->bytes);

  // Header fields that have a node stay as the block holds them, and only those without one come
  // from the model.
  if (!HasNode(ctx, kStgIdSpecVersion)) dm->dmSpecVersion = static_cast<WORD>(m.spec_version);
  if (!HasNode(ctx, kStgIdDmDriverVersion))
    dm->dmDriverVersion = static_cast<WORD>(m.driver_version);
  if (!HasNode(ctx, kStgIdSize)) dm->dmSize = static_cast<WORD>(kStgPublicDevmodeSize);
  if (!HasNode(ctx, kStgIdDriverExtra))
    dm->dmDriverExtra = static_cast<WORD>(kStgPrivateDevmodeSize);
  // Later fields adjust their bits on top of this.
  if (!HasNode(ctx, kStgIdFields)) dm->dmFields = static_cast<DWORD>(m.fields);

  uint16_t kind = Kind(ctx, kStgIdOrientation);
  if (!(kind == kDscKindPickOne && (dm->dmOrientation == 1 || dm->dmOrientation == 2)))
    dm->dmOrientation = static_cast<SHORT>(m.orientation);
  SetBit(dm, DM_ORIENTATION, true);

  kind = Kind(ctx, kStgIdPaperSize);
  // Read as a signed SHORT, so a code such as 0x8001 becomes negative, fails both ranges and gives
  // way to the model's paper.
  const int32_t paper = dm->dmPaperSize;
  if (!(kind == kDscKindPickPage && ((paper >= 1 && paper <= 118) || paper >= 256)))
    dm->dmPaperSize = static_cast<SHORT>(m.paper_size);
  SetBit(dm, DM_PAPERSIZE, true);

  // A zero length or width is left alone, its bit too.
  if (Kind(ctx, kStgIdPaperLength) == kDscKindNumeric && dm->dmPaperLength >= 0) {
    // A length is announced only beside a positive width: 2970 by 2100 sets the bit, 2970 by 0
    // clears it. The width is read here before its own check below.
    if (dm->dmPaperLength > 0) SetBit(dm, DM_PAPERLENGTH, dm->dmPaperWidth > 0);
  } else {
    dm->dmPaperLength = static_cast<SHORT>(m.paper_length);
    SetBit(dm, DM_PAPERLENGTH, false);
  }
  if (Kind(ctx, kStgIdPaperWidth) == kDscKindNumeric && dm->dmPaperWidth >= 0) {
    if (dm->dmPaperWidth > 0) SetBit(dm, DM_PAPERWIDTH, dm->dmPaperLength > 0);
  } else {
    dm->dmPaperWidth = static_cast<SHORT>(m.paper_width);
    SetBit(dm, DM_PAPERWIDTH, false);
  }

  // A list node takes any positive scale, a numeric node one inside its range. DM_SCALE is not
  // touched in this step.
  kind = Kind(ctx, kStgIdScale);
  if (!((kind == kDscKindPickOne && dm->dmScale > 0) ||
        (kind == kDscKindNumeric && InNodeRange(ctx, kStgIdScale, dm->dmScale))))
    dm->dmScale = static_cast<SHORT>(m.scale);

  // The test for a positive count stands apart from the range, so zero copies are replaced even if
  // the node's minimum is 0.
  if (!(Kind(ctx, kStgIdCopies) == kDscKindNumeric && dm->dmCopies > 0 &&
        InNodeRange(ctx, kStgIdCopies, dm->dmCopies)))
    dm->dmCopies = static_cast<SHORT>(m.copies);
  SetBit(dm, DM_COPIES, true);

  // Accepts the system's bins 1 to 15 and driver-defined bins from 256 up; codes in between go to
  // the model's source.
  const int32_t source = dm->dmDefaultSource;
  if (!(Kind(ctx, kStgIdDefaultSource) == kDscKindPickSlot &&
        ((source >= 1 && source <= 15) || source >= 256)))
    dm->dmDefaultSource = static_cast<SHORT>(m.default_source);
  SetBit(dm, DM_DEFAULTSOURCE, true);

  DefaultPrintQuality(dm, ctx);

  // The bit is forced on only for a value that was kept. With the model's colour it stays as
  // dmFields already had it.
  if (Kind(ctx, kStgIdColor) == kDscKindPickOne && dm->dmColor > 0) {
    SetBit(dm, DM_COLOR, true);
  } else {
    dm->dmColor = static_cast<SHORT>(m.color);
  }

  kind = Kind(ctx, kStgIdDuplex);
  if (!((kind == kDscKindPickOne || kind == kDscKindBoolean) && dm->dmDuplex > 0))
    dm->dmDuplex = static_cast<SHORT>(m.duplex);
  SetBit(dm, DM_DUPLEX, true);

  kind = Kind(ctx, kStgIdYResolution);
  // A usable y resolution is kept and announced. Otherwise it follows the checked print quality,
  // so that both axes agree, or the model when print quality has no node; in both fallbacks
  // DM_YRESOLUTION stays as it was.
  if ((kind == kDscKindPickOne && dm->dmYResolution > 0) ||
      (kind == kDscKindNumeric && InNodeRange(ctx, kStgIdYResolution, dm->dmYResolution))) {
    SetBit(dm, DM_YRESOLUTION, true);
  } else if (HasNode(ctx, kStgIdPrintQuality)) {
    DefaultPrintQuality(dm, ctx);
    dm->dmYResolution = dm->dmPrintQuality;
  } else {
    dm->dmYResolution = static_cast<SHORT>(m.y_resolution);
  }

  if (!(Kind(ctx, kStgIdTTOption) == kDscKindPickOne && dm->dmTTOption > 0))
    dm->dmTTOption = static_cast<SHORT>(m.tt_option);
  SetBit(dm, DM_TTOPTION, true);

  // Without sorting the field and its bit are cleared. With it, a collate value already announced
  // in dmFields is left alone, and only an unannounced one is taken from the sort setting. This
  // reads dmFields after the model's bits may have gone in above.
  if (IsSortAvailable(ctx) == 0) {
    dm->dmCollate = 0;
    SetBit(dm, DM_COLLATE, false);
  } else if ((dm->dmFields & DM_COLLATE) == 0) {
    dm->dmCollate = StgGetValue(ctx, kStgIdFuncSelectSort) != 0 ? 1 : 0;
    SetBit(dm, DM_COLLATE, true);
  }

  // Terminates the name before it is used as a string, since the block may hold one that fills the
  // whole array.
  dm->dmFormName[CCHFORMNAME - 1] = 0;
  if (HasNode(ctx, kStgIdFormName) && dm->dmFormName[0] != 0) {
    SetBit(dm, DM_FORMNAME, true);
  } else if (m.form_name != nullptr) {
    // The model's name is put in place but not announced. If the model has none either, name and
    // bit stay as they are.
    WStrCopy(dm->dmFormName, CCHFORMNAME, m.form_name);
    SetBit(dm, DM_FORMNAME, false);
  }

  struct Pick {
    uint32_t id;
    DWORD* field;
    uint64_t model_value;
    // Zero means that dmFields is not changed for this field, as for the media type.
    DWORD bit;
  };
  const Pick picks[] = {
      {kStgIdICMMethod, &dm->dmICMMethod, m.icm_method, DM_ICMMETHOD},
      {kStgIdDmICMIntent, &dm->dmICMIntent, m.icm_intent, DM_ICMINTENT},
      {kStgIdDmMediaType, &dm->dmMediaType, m.media_type, 0},
      {kStgIdDmDitherType, &dm->dmDitherType, m.dither_type, DM_DITHERTYPE},
  };
  for (const Pick& p : picks) {
    // Zero counts as unset for these fields, so it is replaced by the model's value even on a list
    // node.
    if (Kind(ctx, p.id) == kDscKindPickOne && *p.field != 0) {
      if (p.bit != 0) SetBit(dm, p.bit, true);
    } else {
      *p.field = static_cast<DWORD>(p.model_value);
    }
  }
}

void StgFillPublicDefaults(DEVMODEW* live, int mode, StgContext* ctx) {
  // live only gates the call; the fields written are those of ctx->block.
  if (live == nullptr) return;
  StgApplyPublicDefaults(mode, ctx);
}

// --- Merge ------------------------------------------------------------------------

void StgMergeDevmodePublic(DEVMODEW* live, const DEVMODEW* in, StgContext* ctx) {
  if (live == nullptr || in == nullptr || ctx == nullptr || ctx->block == nullptr) return;
  const StgModuleOps& ops = StgGetModuleOps();
  // A module hook replaces the whole merge: none of the steps below run after it.
  if (ops.merge_devmode_public != nullptr) {
    ops.merge_devmode_public(live, in, ctx);
    return;
  }
  // Must run before the paper step: it returns the live paper as it was before the raw copies
  // changed it.
  const StgMergeKeptPaper kept = StgMergePublicLeading(live, in, ctx);
  DEVMODEW* l = live;
  // These adjusted bits, not in->dmFields, choose the paper case. Two positive sides without a
  // paper code make a custom sheet, a code comes next, and otherwise the old paper stays and at
  // most an orientation or form name change is handled.
  const DWORD p = StgMergePaperBits(in, ctx);
  // 4. Paper.
  if ((p & kLengthWidth) == kLengthWidth && in->dmPaperWidth >= 1 && in->dmPaperLength >= 1 &&
      (p & DM_PAPERSIZE) == 0) {
    l->dmPaperSize = in->dmPaperSize;
    l->dmPaperLength = in->dmPaperLength;
    l->dmPaperWidth = in->dmPaperWidth;
    SetBit(l, kLengthWidth, true);
    // The sides are announced in any case, but the paper code beside them only if this setting is
    // on.
    SetBit(l, DM_PAPERSIZE, StgGetValue(ctx, kStgIdHidden2Func24) != 0);
    StgMergePaperRecord record{l, 0};
    StgBroadcastGroupEvent(ctx, kStgEventMergePaper, &record);
    // Comes after the broadcast so that the stored dots follow the sides as the group handlers
    // leave them.
    StgStoreFreeSizeDots(l, ctx);
  } else if (p & DM_PAPERSIZE) {
    StgMergePaperCode(l, in, ctx, false);
  } else {
    StgMergeKeepPaper(l, kept);
    if (p & DM_ORIENTATION) {
      // Read after the old paper is back, so the code is that of the live sheet and not of the
      // refused input.
      const auto code = static_cast<uint32_t>(static_cast<uint16_t>(l->dmPaperSize));
      SIZEL size{};
      // With a new orientation the sides of a fixed paper are fetched again. Custom and listed
      // free sizes are skipped because their sides are not given by the code alone, and the
      // restored ones stay.
      if ((l->dmFields & DM_PAPERSIZE) && !DscIsCustomPaperCode(code) &&
          !IsListedFreeSize(ctx, code) && DscGetPaperDimensions(ctx, &size, 0) != 0) {
        l->dmPaperWidth = static_cast<SHORT>(size.cx);
        l->dmPaperLength = static_cast<SHORT>(size.cy);
      }
    } else if (p & DM_FORMNAME) {
      // Reached only when the input has neither a usable paper nor an orientation bit.
      StgMergeFormName(l, in);
    }
  }
  StgMergePublicTrailing(live, in, ctx);
}

// Takes the paper snapshot first, then copies each field whose bit is set in the input. Only
// source and orientation are fully checked here; paper and the rest hold raw input until the later
// steps settle them.
StgMergeKeptPaper StgMergePublicLeading(DEVMODEW* live, const DEVMODEW* in, StgContext* ctx) {
  const StgModelInfo& m = Model(ctx);
  const DWORD f = in->dmFields;
  DEVMODEW* l = live;

  // 1. Raw copies; the checks below replace what the description refuses.
  const StgMergeKeptPaper kept{l->dmPaperSize, l->dmPaperLength, l->dmPaperWidth};
  if (f & DM_ORIENTATION) l->dmOrientation = in->dmOrientation;
  if (f & DM_PAPERSIZE) l->dmPaperSize = in->dmPaperSize;
  if (f & DM_PAPERLENGTH) l->dmPaperLength = in->dmPaperLength;
  if (f & DM_PAPERWIDTH) l->dmPaperWidth = in->dmPaperWidth;
  if (f & DM_SCALE) l->dmScale = in->dmScale;
  if (f & DM_COPIES) l->dmCopies = in->dmCopies;
  if (f & DM_DEFAULTSOURCE) l->dmDefaultSource = in->dmDefaultSource;
  if (f & DM_PRINTQUALITY) l->dmPrintQuality = in->dmPrintQuality;
  if (f & DM_COLOR) l->dmColor = in->dmColor;
  if (f & DM_DUPLEX) l->dmDuplex = in->dmDuplex;
  if (f & DM_YRESOLUTION) l->dmYResolution = in->dmYResolution;
  if (f & DM_TTOPTION) l->dmTTOption = in->dmTTOption;
  if (f & DM_COLLATE) l->dmCollate = in->dmCollate;
  if (f & DM_ICMMETHOD) l->dmICMMethod = in->dmICMMethod;
  if (f & DM_ICMINTENT) l->dmICMIntent = in->dmICMIntent;
  if (f & DM_MEDIATYPE) l->dmMediaType = in->dmMediaType;
  if (f & DM_DITHERTYPE) l->dmDitherType = in->dmDitherType;

  // 2, 3.
  if (f & DM_DEFAULTSOURCE) {
    // A refused source becomes the description's default, or the model's if there is no node. The
    // bit goes on in each case, since the field now holds a chosen value.
    TakeChecked(ctx, &l->dmDefaultSource, in->dmDefaultSource,
                StgIsDefaultSourceAllowed(AsValue(in->dmDefaultSource), ctx) != 0,
                kStgIdDefaultSource, m.default_source, true);
    SetBit(l, DM_DEFAULTSOURCE, true);
  }
  if (f & DM_ORIENTATION) {
    TakeChecked(ctx, &l->dmOrientation, in->dmOrientation,
                StgIsOrientationAllowed(AsValue(in->dmOrientation), ctx) != 0, kStgIdOrientation,
                m.orientation, true);
    SetBit(l, DM_ORIENTATION, true);
  }
  return kept;
}

// The order of the two adjustments matters. Paper 256 with only DM_PAPERSIZE set becomes a sheet
// given by its sides, but if tdmFuncSelectFreeShortOver is 1 the second line turns it back into a
// paper code and drops the sides.
DWORD StgMergePaperBits(const DEVMODEW* in, StgContext* ctx) {
  DWORD p = in->dmFields;
  if (in->dmPaperSize == kCustomPaper) p = (p | kLengthWidth) & ~DM_PAPERSIZE;
  if (StgGetValue(ctx, kStgIdFuncSelectFreeShortOver) == 1) p = (p & ~kLengthWidth) | DM_PAPERSIZE;
  return p;
}

// Needs positive sides: a negative SHORT would widen to a huge unsigned length. The custom paper
// case lets in only incoming sides of at least 1.
void StgStoreFreeSizeDots(const DEVMODEW* live, StgContext* ctx) {
  StgSetValue(
      ctx, kStgIdPaperFreeSizeLength,
      StgUnitsToDots(kStgUnitMm10, static_cast<uint32_t>(live->dmPaperLength), kDotsPerInch));
  StgSetValue(
      ctx, kStgIdPaperFreeSizeWidth,
      StgUnitsToDots(kStgUnitMm10, static_cast<uint32_t>(live->dmPaperWidth), kDotsPerInch));
}

// Settles an incoming paper code in one of three ways: a listed free size, an allowed fixed size,
// or the default paper. Each way sets or clears the side bits, so none from an earlier sheet
// survive.
void StgMergePaperCode(DEVMODEW* live, const DEVMODEW* in, StgContext* ctx, bool slot_as_page) {
  const StgModelInfo& m = Model(ctx);
  DEVMODEW* l = live;
  const bool short_over = StgGetValue(ctx, kStgIdFuncSelectFreeShortOver) == 1;
  // Going through uint16_t keeps high codes positive: 0x8001 becomes 32769 and not a sign-extended
  // 32-bit value.
  const auto in_code = static_cast<uint32_t>(static_cast<uint16_t>(in->dmPaperSize));
  uint32_t w = 0, len = 0;
  if (IsListedFreeSize(ctx, in_code)) {
    l->dmPaperSize = in->dmPaperSize;
    // The slot's sides are looked up only when short-over is off. If there are none, the code is
    // still taken but the side bits go off.
    const bool slot = !short_over && StgGetFreeSizeSlotDots(ctx, in_code, &w, &len);
    if (slot) {
      // A slot beyond what the fields can hold saturates instead of wrapping.
      const auto side = [](uint32_t dots) {
        return static_cast<SHORT>(
            std::min<uint32_t>(StgDotsToUnits(kStgUnitMm10, dots, kDotsPerInch), 0x7fff));
      };
      l->dmPaperLength = side(len);
      l->dmPaperWidth = side(w);
      // With slot_as_page the slot's sides are turned to match a landscape page.
      // StgMergeDevmodePublic passes false and keeps them as the slot gives them.
      if (slot_as_page && l->dmOrientation == kLandscape)
        std::swap(l->dmPaperLength, l->dmPaperWidth);
    }
    SetBit(l, kLengthWidth, slot);
  } else if (StgIsPaperSizeAllowed(in_code, ctx) != 0) {
    l->dmPaperSize = in->dmPaperSize;
    // A fixed code defines its own sides, so they are filled in below for readers of the fields
    // but not announced.
    SetBit(l, kLengthWidth, false);
    SIZEL size{};
    if (!short_over && DscGetPaperDimensions(ctx, &size, 0) != 0) {
      l->dmPaperWidth = static_cast<SHORT>(size.cx);
      l->dmPaperLength = static_cast<SHORT>(size.cy);
    }
  } else {
    // The side fields are not recomputed for the default paper; with their bits off, the code
    // alone describes the sheet.
    l->dmPaperSize = static_cast<SHORT>(NodeOrModelDefault(ctx, kStgIdPaperSize, m.paper_size));
    SetBit(l, kLengthWidth, false);
  }
  SetBit(l, DM_PAPERSIZE, true);
}

// Leaves dmFields alone. That is enough because StgMergePublicLeading changes only the source and
// orientation bits, so the paper bits still describe the restored sheet.
void StgMergeKeepPaper(DEVMODEW* live, const StgMergeKeptPaper& kept) {
  // Neither paper case takes the incoming paper: the live paper stays
  // (sides that no case accepted must not turn it into a custom sheet).
  live->dmPaperSize = kept.paper;
  live->dmPaperLength = kept.length;
  live->dmPaperWidth = kept.width;
}

// If either name is empty, the live name is emptied and its bit cleared, so an incoming name does
// not fill an empty live one.
void StgMergeFormName(DEVMODEW* live, const DEVMODEW* in) {
  // Taken only over a non-empty live name (kept as the system does).
  if (in->dmFormName[0] == 0 || live->dmFormName[0] == 0) {
    live->dmFormName[0] = 0;
    SetBit(live, DM_FORMNAME, false);
  } else {
    WStrCopy(live->dmFormName, CCHFORMNAME, in->dmFormName);
    SetBit(live, DM_FORMNAME, true);
  }
}

// Checks against the input again and not against the raw copies. Without an input bit most fields
// keep their live value, but y resolution, collate and the scale bit are settled on every merge.
void StgMergePublicTrailing(DEVMODEW* live, const DEVMODEW* in, StgContext* ctx) {
  const StgModelInfo& m = Model(ctx);
  const DWORD f = in->dmFields;
  DEVMODEW* l = live;

  // 5, 6.
  if (f & DM_SCALE) {
    // Starts from the model's limits, which stay in force when there is no numeric node. With
    // limits 25 to 400, a scale of 500 is replaced by the model's scale, not clamped to 400.
    int32_t lo = static_cast<int32_t>(m.scale_min), hi = static_cast<int32_t>(m.scale_max);
    NodeRange(ctx, kStgIdScale, &lo, &hi);
    const int32_t v = in->dmScale;
    l->dmScale = static_cast<SHORT>(v >= lo && v <= hi ? v : static_cast<int32_t>(m.scale));
  }
  // Cleared whether or not a scale came in: the value is kept but not announced.
  SetBit(l, DM_SCALE, false);
  if (f & DM_COPIES) {
    int32_t lo = static_cast<int32_t>(m.copies_min), hi = static_cast<int32_t>(m.copies_max);
    NodeRange(ctx, kStgIdCopies, &lo, &hi);
    const int32_t v = in->dmCopies;
    l->dmCopies = static_cast<SHORT>(v >= lo && v <= hi ? v : static_cast<int32_t>(m.copies));
    SetBit(l, DM_COPIES, true);
  }
  // 7, 8, 9.
  if (f & DM_MEDIATYPE)
    l->dmMediaType = StgIsMediaTypeAllowed(in->dmMediaType, ctx) != 0
                         ? in->dmMediaType
                         : static_cast<DWORD>(m.media_type);
  if (f & DM_PRINTQUALITY) StgMergePrintQuality(l, in, ctx);
  // The y resolution follows the print quality even when the input brought its own, so the raw
  // copy made earlier is overwritten here. It has to come after the quality is settled.
  l->dmYResolution = l->dmPrintQuality;
  SetBit(l, DM_YRESOLUTION, true);

  // 10.
  if (f & DM_DUPLEX) {
    // The last argument is false, so a refused duplex goes straight to the model's value and skips
    // the description's default. Colour and TrueType option do the same.
    TakeChecked(ctx, &l->dmDuplex, in->dmDuplex,
                StgIsDuplexAllowed(AsValue(in->dmDuplex), ctx) != 0, kStgIdDuplex, m.duplex, false);
    SetBit(l, DM_DUPLEX, true);
  }
  if (f & DM_COLOR) {
    TakeChecked(ctx, &l->dmColor, in->dmColor, StgIsColorAllowed(AsValue(in->dmColor), ctx) != 0,
                kStgIdColor, m.color, false);
    SetBit(l, DM_COLOR, true);
  }
  if (f & DM_TTOPTION) {
    const bool ok = StgIsTTOptionAllowed(AsValue(in->dmTTOption), ctx) != 0;
    TakeChecked(ctx, &l->dmTTOption, in->dmTTOption, ok, kStgIdTTOption, m.tt_option, false);
    // Unlike duplex and colour, a refused option leaves the bit as it was.
    if (ok) SetBit(l, DM_TTOPTION, true);
  }

  // 11. Collate.
  SetBit(l, DM_COLLATE, false);
  // Starts from uncollated, which is the final state where sorting is not available.
  l->dmCollate = 0;
  if (IsSortAvailable(ctx) != 0) {
    SetBit(l, DM_COLLATE, true);
    if (f & DM_COLLATE) {
      // Only 1 means collated; any other incoming value, such as 2, becomes 0.
      l->dmCollate = in->dmCollate == 1 ? 1 : 0;
    } else {
      l->dmCollate = StgGetValue(ctx, kStgIdFuncSelectSort) != 0 ? 1 : 0;
    }
  }

  // 12.
  struct Pick {
    DWORD bit;
    DWORD* field;
    DWORD value;
    // The checks share one signature, so one loop can serve all three fields.
    int (*allowed)(uint64_t, StgContext*);
    uint64_t model_value;
  };
  const Pick picks[] = {
      {DM_ICMMETHOD, &l->dmICMMethod, in->dmICMMethod, StgIsICMMethodAllowed, m.icm_method},
      {DM_ICMINTENT, &l->dmICMIntent, in->dmICMIntent, StgIsICMIntentAllowed, m.icm_intent},
      {DM_DITHERTYPE, &l->dmDitherType, in->dmDitherType, StgIsDitherTypeAllowed, m.dither_type},
  };
  for (const Pick& pick : picks) {
    if ((f & pick.bit) == 0) continue;
    if (pick.allowed(pick.value, ctx) != 0) {
      *pick.field = pick.value;
      // Set only for an accepted value. After a refusal the model's value goes in and the bit
      // keeps its earlier state.
      SetBit(l, pick.bit, true);
    } else {
      *pick.field = static_cast<DWORD>(pick.model_value);
    }
  }
}

// Settles the quality in stages, each able to replace the result of the one before: the incoming
// value, a check against a resolution setting, the user quality set, and the paper limit. The
// order must stay, as the limit has to have the last word.
void StgMergePrintQuality(DEVMODEW* l, const DEVMODEW* in, StgContext* ctx) {
  if (l == nullptr || in == nullptr || ctx == nullptr || ctx->block == nullptr) return;
  const StgModelInfo& m = Model(ctx);
  const int32_t q = in->dmPrintQuality;
  const StgItemRow* dst_w = StgFindEntry(&ctx->tables, kStgIdDstResolutionW);
  // 1.
  if (StgIsStandardQualityCode(q)) {
    l->dmPrintQuality =
        static_cast<SHORT>(NodeOrModelDefault(ctx, kStgIdPrintQuality, m.print_quality));
  } else if (StgIsPrintQualityAllowed(AsValue(q), ctx) != 0) {
    l->dmPrintQuality = static_cast<SHORT>(q);
  } else if (dst_w != nullptr) {
    // The record carries the refused value to the group handlers, which may overwrite it, as
    // StgAnswerMergeQualityEvent does with the description's default. If none answers, the
    // incoming value comes back unchanged.
    StgMergeQualityRecord record{l, dst_w, AsValue(q)};
    StgBroadcastGroupEvent(ctx, kStgEventMergeQuality, &record);
    l->dmPrintQuality = static_cast<SHORT>(static_cast<int32_t>(record.value));
  } else {
    l->dmPrintQuality = static_cast<SHORT>(m.print_quality);
  }

  // 2. The resolution setting that checks the quality.
  const int32_t quality = l->dmPrintQuality;
  uint32_t checked = kStgIdDstResolutionW;
  uint64_t value = AsValue(quality);
  // With a numeric width resolution the check moves to the combined setting, which stores
  // resolution codes and not dpi, so the quality has to be translated to a code first.
  if (Kind(ctx, kStgIdDstResolutionW) == kDscKindNumeric) {
    checked = kStgIdDstResolutionBoth;
    const StgItemRow* both = StgFindEntry(&ctx->tables, kStgIdDstResolutionBoth);
    auto code = static_cast<uint32_t>(StgGetValue(ctx, kStgIdDstResolutionBoth));
    const StgResolution* row = DscFindResolutionEntry(code);
    // The current code is kept only while a user macro is active and its row already has this x
    // dpi. This preserves the macro's choice among several rows that share the same x dpi.
    if (StgGetValue(ctx, kStgIdUseUserMacro) != 1 || row == nullptr || row->x_dpi != quality) {
      // A quality of zero or less has no row, and code 0 stands for none. The loop below then
      // tries other rows with this dpi, and its guard bounds the search by the size of the table.
      code = quality > 0 ? DscMapResolutionCode(static_cast<uint32_t>(quality)) : 0;
      // The next row with the same x dpi while the description refuses one.
      for (int guard = 0; code != 0 && guard < static_cast<int>(kStgResolutionCount) &&
                          StgValidateBasic(both, kStgIdDstResolutionBoth, code, ctx) == 0;
           ++guard)
        code = DscMapResolutionSubCode(static_cast<uint32_t>(quality), code);
    }
    // If no row fits, the dpi itself is passed to the check, and a refusal there starts the
    // broadcast.
    value = code != 0 ? code : AsValue(quality);
  }
  // 3.
  const StgItemRow* entry = StgFindEntry(&ctx->tables, checked);
  if (entry != nullptr && StgValidateBasic(entry, checked, value, ctx) == 0) {
    StgMergeQualityRecord record{l, entry, value};
    StgBroadcastGroupEvent(ctx, kStgEventMergeQuality, &record);
    if (checked == kStgIdDstResolutionBoth) {
      // The answer is a resolution code and must be turned back into dpi. A code without a row
      // leaves the quality as it was.
      if (const StgResolution* row = DscFindResolutionEntry(static_cast<uint32_t>(record.value)))
        l->dmPrintQuality = static_cast<SHORT>(row->x_dpi);
    } else {
      l->dmPrintQuality = static_cast<SHORT>(static_cast<int32_t>(record.value));
    }
  }
  // 4. The resolution the selected user quality set would bring, tried in
  // a change that is rolled back.
  const uint32_t flags = ctx->ws != nullptr ? ctx->ws->import_flags : 0;
  const int set = UserQualitySet(ctx);
  // Both flags are required: 0x4 alone does not pass. StgBeginChange stands last so that a change
  // is opened only when it will also be ended below.
  if (set >= 0 && (flags & kImportQualitySet) == kImportQualitySet && StgBeginChange(ctx) >= 0) {
    EnvApplyQualitySlot(ctx, set);
    // Must be read before StgEndChange, which rolls back the settings the quality set brought in.
    const auto resolution = static_cast<int32_t>(StgGetValue(ctx, kStgIdDstResolutionW));
    StgEndChange(ctx, 1);
    l->dmPrintQuality = static_cast<SHORT>(resolution);
  }
  // 5.
  if ((flags & kStgImportNoStore) == 0) {
    // Zero means that no limit applies. Only a devmode that is the block itself can go through the
    // setting write; a separate one gets the value directly.
    const uint32_t limited = DscApplyResolutionPaperLimit(ctx, 0);
    // A setting write, so the change is marked like any other.
    if (limited != 0 && reinterpret_cast<BYTE*>(l) == ctx->block->bytes)
      StgSetValue(ctx, kStgIdPrintQuality, limited);
    else if (limited != 0)
      l->dmPrintQuality = static_cast<SHORT>(limited);
  }
  SetBit(l, DM_PRINTQUALITY, true);
}

namespace {

// Duplex-type groups of the binding.
bool InSet(uint64_t v, std::initializer_list<uint64_t> set) {
  for (uint64_t s : set)
    if (s == v) return true;
  return false;
}

}  // namespace

// Brings the private duplex settings into line with dmDuplex and dmOrientation, changing an
// existing type only if it belongs to the other binding group.
void StgBindDuplexType(const DEVMODEW* l, StgContext* ctx) {
  const SHORT duplex = l->dmDuplex;
  if (duplex != 2 && duplex != 3) {
    // Values other than 2 and 3 switch duplex off, unless tdmCustomFunc0 is set, in which case the
    // settings stay as they are.
    if (StgGetValue(ctx, kStgIdCustomFunc0) == 0) StgSetValue(ctx, kStgIdFuncSelectDuplex, 0);
    return;
  }
  const bool landscape = l->dmOrientation == kLandscape;
  // Long-edge binding of the page as it lies.
  const bool side_group = (duplex == 2) == landscape;
  // Duplex was off, so there is no earlier type to preserve. Duplex 2 in landscape or 3 in
  // portrait starts with type 1, the other two pairings with type 3.
  if (StgGetValue(ctx, kStgIdFuncSelectDuplex) == 0) {
    StgSetValue(ctx, kStgIdFuncSelectDuplex, 1);
    StgSetValue(ctx, kStgIdTdmDuplexType, side_group ? 1 : 3);
    return;
  }
  const uint64_t type = StgGetValue(ctx, kStgIdTdmDuplexType);
  if (side_group) {
    // A type already in this group stays. From the other group 18 becomes 17 and 21 becomes 20,
    // which keeps the variant, and all others become 1.
    if (InSet(type, {1, 17, 20})) return;
    StgSetValue(ctx, kStgIdTdmDuplexType,
                InSet(type, {18, 19})   ? 17
                : InSet(type, {21, 22}) ? 20
                                        : 1);
  } else {
    if (InSet(type, {2, 3, 18, 19, 21, 22})) return;
    // The reverse mapping: 17 becomes 19, 20 becomes 22, and every type outside both groups
    // becomes 3.
    StgSetValue(ctx, kStgIdTdmDuplexType, type == 17 ? 19 : type == 20 ? 22 : 3);
  }
}

namespace {

// Derives the three flags anew from the present setting and environment, each reduced to 0 or 1.
void SetStateBytes(StgContext* ctx) {
  StgSetUiModeChangeFlag(ctx, StgGetValue(ctx, kStgIdUIModeChange) != 0 ? 1 : 0);
  StgSetBidiSupportFlag(ctx, EnvIsBidiEnabled(ctx) ? 1 : 0);
  StgSetRemotePrinterFlag(ctx, EnvIsServerConnection(ctx) ? 1 : 0);
}

}  // namespace

void StgFinishDevmodeMerge(DEVMODEW* l, const DEVMODEW* in, StgContext* ctx) {
  if (l == nullptr || in == nullptr || ctx == nullptr || ctx->block == nullptr) return;
  // Only fields that the input named and the merged devmode still announces count as changed.
  // DM_SCALE, for one, drops out because the merge clears it.
  const DWORD b = in->dmFields & l->dmFields;
  // 1, 2.
  if (b & DM_DUPLEX) StgBindDuplexType(l, ctx);
  if (b & DM_MEDIATYPE) StgSetValue(ctx, kStgIdTdmMediaType, l->dmMediaType);
  // The selected stamp may have changed in the private INI since.
  EnvReloadSelectedStamp(ctx);
  // The quality set is restored before the events below so that the group handlers see its values.
  StgReapplyUserQualitySet(ctx);
  StgBroadcastGroupEvent(ctx, kStgEventColorRevalidate, nullptr);
  StgBroadcastGroupEvent(ctx, kStgEventMergeFinished, nullptr);
  StgNotifySettingChanged(ctx, kStgCodeCoverType);
  // 4 (paper fit) belongs to build feature bit 4, which this driver lacks.
  // 5.
  const uint32_t flags = ctx->ws != nullptr ? ctx->ws->import_flags : 0;
  // Skipped during an import that must not store, under the same flag that skips the paper limit
  // in StgMergePrintQuality.
  if ((flags & kStgImportNoStore) == 0) StgSyncResolutionFromQuality(l, ctx);
  // 6.
  const auto paper = static_cast<uint32_t>(static_cast<uint16_t>(l->dmPaperSize));
  // Sets the source paper from the sides if both are announced and positive and no paper code
  // competes, else from the code. Returns false when the given bits name no paper at all.
  auto source_paper = [&](DWORD bits, bool both_sized) {
    if ((bits & kLengthWidth) == kLengthWidth && l->dmPaperWidth > 0 && l->dmPaperLength > 0 &&
        !both_sized) {
      StgComputeSourcePaperDots(l, ctx);
      return true;
    }
    if (bits & DM_PAPERSIZE) {
      StgSetSourcePaperUnrotated(paper, kStgIdPaperSize, ctx, l);
      return true;
    }
    return false;
  };
  // Tries the changed fields first. If the input brought only an orientation, no paper bit is
  // among them, yet the source paper still depends on it, so the second try uses all bits of the
  // live devmode.
  if (!source_paper(b, (b & DM_PAPERSIZE) != 0) && (b & DM_ORIENTATION))
    source_paper(l->dmFields, (l->dmFields & DM_PAPERSIZE) != 0);
  StgSetOutputPaperUnrotated(static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize)),
                             kStgIdOutPaperSize, ctx, l);
  // 7, 8, 9.
  SetStateBytes(ctx);
  const StgItemRow* other = StgFindEntry(&ctx->tables, kStgIdOther);
  if (other != nullptr) {
    const BYTE* text = StgMemberAddress(ctx, other);
    // Only an empty text is filled, so one that is already present survives the merge.
    if (text != nullptr && text[0] == 0) StgSetOtherText(ctx);
  }
  StgSetValue(ctx, kStgIdUIStart, 0);
  // Runs last so that it covers every setting written above.
  StgRepairAllSettings(ctx, 2);
}

// --- Quality sets ------------------------------------------------------------------

void StgReapplyUserQualitySet(StgContext* ctx) {
  // Puts the settings of the selected user quality set back over the merged ones; without a valid
  // selection nothing happens. A module hook takes over the whole job.
  if (ctx == nullptr || ctx->block == nullptr) return;
  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.apply_user_quality_at_merge != nullptr) {
    ops.apply_user_quality_at_merge(ctx);
    return;
  }
  const int set = UserQualitySet(ctx);
  if (set < 0) return;
  WCHAR key[kEnvListKeyChars];
  EnvFormatQualityKey(key, kEnvListKeyChars, set);
  // The list key is outside input: a path outside the driver's folders
  // reaches the engine empty and nothing is read.
  WCHAR path[kEnvPathChars] = {};
  EnvReadListFilePath(ctx, key, path, kEnvPathChars);
  // The flags limit the restore to the quality settings, so other settings in the file do not
  // replace merged ones.
  EnvRestoreSettingsFromFile(ctx->printer, path, kQualityRestoreFlags, ctx);
  const uint32_t flags = ctx->ws != nullptr ? ctx->ws->import_flags : 0;
  if ((flags & kImportLoadQualityName) != 0) EnvLoadQualityName(ctx, key);
}

// --- Refresh --------------------------------------------------------------------

void StgRefreshPublicFields(DEVMODEW* dm, StgContext* ctx, int mode) {
  if (dm == nullptr || ctx == nullptr || ctx->block == nullptr) return;
  // Comes first because it ends by notifying the group handlers; duplex and media type are then
  // read from the settings as those handlers left them.
  StgRefreshDerivedFields(dm, ctx, mode);
  StgUpdateDmDuplex(dm, ctx);
  StgSyncDmMediaType(dm, ctx);
}

void StgRefreshDerivedFields(DEVMODEW* dm, StgContext* ctx, int mode) {
  if (dm == nullptr || ctx == nullptr || ctx->block == nullptr) return;
  // The direction is the reverse of the merge: here the destination resolution setting drives the
  // public fields.
  StgSyncResolutionFromDst(dm, ctx);
  StgSetSourcePaperUnrotated(static_cast<uint32_t>(static_cast<uint16_t>(dm->dmPaperSize)),
                             kStgIdPaperSize, ctx, dm);
  StgSetOutputPaperUnrotated(static_cast<uint32_t>(StgGetValue(ctx, kStgIdOutPaperSize)),
                             kStgIdOutPaperSize, ctx, dm);
  SetStateBytes(ctx);
  // These modes rewrite the text even if it is not empty, while StgFinishDevmodeMerge fills only
  // an empty one.
  if (mode == 1 || mode == 3 || mode == 4) StgSetOtherText(ctx);
  StgSetValue(ctx, kStgIdUIStart, 0);
  StgBroadcastGroupEvent(ctx, kStgEventRefreshed, nullptr);
  StgSetValue(ctx, kStgIdExtOutputEMFSpool, 1);
}

// --- Helpers of the stores and group handlers --------------------------------------

size_t StgApplyAllNodeActions(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    // Items without a node are skipped but still counted, so the result is the number of table
    // items and not of nodes applied.
    const DscNode* node = DscGetNodeOfItem(ctx, i);
    if (node != nullptr) DscApplyNodeActions(node, ctx);
  }
  return ctx->tables.items.count;
}

void StgApplyNodeAction(StgContext* ctx, uint32_t setting_id) {
  if (ctx == nullptr) return;
  if (const DscNode* node = DscFindNode(setting_id, ctx)) DscApplyNodeActions(node, ctx);
}

void StgBroadcastEvent11(StgContext* ctx) {
  StgBroadcastGroupEvent(ctx, kStgEventManyChanged, nullptr);
}
// Raises the same event as the end of a merge, which lets a caller run those handlers without
// merging.
void StgBroadcastEvent13(StgContext* ctx) {
  StgBroadcastGroupEvent(ctx, kStgEventMergeFinished, nullptr);
}

// Returns -1 when there is no block or the watermark is switched off, so a leftover id is not
// reported as active.
int32_t StgGetActiveWatermarkId(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || StgGetValue(ctx, kStgIdFuncSelectWaterMark) == 0)
    return -1;
  return static_cast<int32_t>(StgGetValue(ctx, kStgIdWmID));
}

int32_t StgGetUserMacroIndex(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || StgGetValue(ctx, kStgIdUseUserMacro) != 1)
    return -1;
  // Uses the option code, not the stored value that UserQualitySet reads. The difference is not
  // clamped, so a code of 134 also gives -1.
  return static_cast<int32_t>(StgGetOptionCode(ctx, kStgIdUserPrintMacro)) - kUserMacroOptionBase;
}

// --- Group answers ---------------------------------------------------------------

int StgAnswerMergeQualityEvent(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  // Returns 0 for events and arguments it does not handle, and 1 once it has put the description's
  // default into the record that StgMergePrintQuality reads back.
  if (event != kStgEventMergeQuality) return 0;
  auto* record = static_cast<StgMergeQualityRecord*>(arg);
  if (ctx == nullptr || record == nullptr || record->entry == nullptr) return 0;
  const auto id = static_cast<uint32_t>(record->entry->id);
  const auto code = static_cast<uint64_t>(static_cast<int64_t>(DscGetNodeCurrentValue(id, ctx)));
  const uint16_t kind = DscGetNodeKind(id, ctx);
  // Only the low byte names the kind in this test. List nodes hold an option code that must be
  // mapped to a stored value, while other kinds hold the value itself.
  const bool list_kind = (kind & 0xff) == kDscKindPickOne || (kind & 0xff) == kDscKindPickMany;
  record->value = list_kind ? StgMapFromOptionCode(ctx, record->entry, code) : code;
  return 1;
}

// --- Hooks -------------------------------------------------------------------------
