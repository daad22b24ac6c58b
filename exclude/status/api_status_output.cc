/*
 * Moves output and finishing options between fixed 32-byte records and the settings held in the
 * context. Codes with one plain value share one set and one get handler, steered by a table of
 * gates and follow-up store writes; the other codes have handlers of their own. A set handler
 * tests the record's values before it keeps them, though load share has to write its kind before
 * the paper geometry can judge it. Check handlers compare the stored settings with a record, and
 * get handlers fill one in or, given none, just answer its size.
 */
#include "exclude/status/api_status_output.h"

#include "common/devmode/validation.h"
#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_lists.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"
#include "exclude/status/api_status_paper.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"

namespace {

constexpr int kRecordBytes = 32;
constexpr size_t kField1 = 4;
constexpr size_t kField2 = 8;
// Read and written by the fold, toner-save and edge-corner handlers alone.
constexpr size_t kSwitchField = 28;

// What a single-value code asks before its set and get, and does after
// its set.
enum class After { kNothing, kStore, kActionStore };
// Ties a code to its conditions. Zero in capability or func_flag skips that test, so a row with
// both at zero, such as those of the three action codes, is there for its follow-up write.
struct SingleGate {
  uint32_t code;
  uint32_t capability;  // 0: none
  int32_t func_flag;    // 0: none
  bool needs_matching;  // tdmColorMatching must be on for the set
  After after;
};
// A code without a row is not refused by a gate: its value is still tested, but it gets no
// follow-up write. A new single-value code needs a row only when it has a condition or a store
// step.
constexpr SingleGate kGates[] = {
    {kApiStatusJobComplete, kApiCapJobComplete, 0, false, After::kNothing},
    {kApiStatusJobError, kApiCapJobError, 0, false, After::kNothing},
    {kApiStatusPreview, kApiCapPreview, 0, false, After::kStore},
    {kApiStatusPageSeparation, 0, 512, false, After::kNothing},
    {kApiStatusActionPause, 0, 0, false, After::kActionStore},
    {kApiStatusActionSave, 0, 0, false, After::kActionStore},
    {kApiStatusActionPrintAndSave, 0, 0, false, After::kActionStore},
    {kApiStatusColourMatching, kApiCapColourMatching, 0, false, After::kNothing},
    {kApiStatusIcmType, kApiCapIcmTypes, 0, true, After::kNothing},
    {kApiStatusPrinterSide, kApiCapPrinterSide, 0, false, After::kNothing},
};

const SingleGate* GateOf(uint32_t code) {
  for (const SingleGate& g : kGates)
    if (g.code == code) return &g;
  return nullptr;
}

// Where both conditions are given, both must hold. Set and get share this test, so a code whose
// gate is closed cannot be read either; needs_matching is left out because it binds the set alone.
bool GatePasses(StgContext* ctx, const SingleGate* gate) {
  if (gate == nullptr) return true;
  if (gate->capability != 0 && !ApiStatusCapabilityOffered(ctx, gate->capability)) return false;
  return gate->func_flag == 0 || ApiTestFuncFlags(ctx, gate->func_flag) == 1;
}

// Zero stands for a code without a status row; Allowed and the get handler turn it into a refusal.
uint32_t SettingOf(uint32_t code) {
  const ApiStatusEntry* row = ApiFindStatusEntry(code);
  return row != nullptr ? row->main_setting : 0;
}

// An ID of 0 is refused before the validator is asked, so the result of a failed lookup may be
// passed in.
bool Allowed(StgContext* ctx, uint32_t id, uint64_t value) {
  return id != 0 && StgIsValueAllowed(id, value, ctx) == 1;
}

// Cuts the stored value to its low 32 bits, the width of a record field.
uint32_t Stored(const StgContext* ctx, uint32_t id) {
  return static_cast<uint32_t>(StgGetValue(ctx, id));
}

uint32_t Field(const void* record, size_t offset) { return ApiRecordU32(record, offset); }

// The margin function's node exists and is not grayed (when the margin
// code has a switch at all). Unlike code 47's test, a switch without a node
// refuses.
bool MarginFunctionOpen(StgContext* ctx) {
  const uint32_t margin = ApiFindStatusSwitch(kApiStatusMargin);
  if (margin == 0) return true;
  const DscNode* node = ApiFindItemNode(margin, ctx);
  return node != nullptr && DscIsOptionGrayed(node, 0, ctx) != 1;
}

// Units of the creep-margin conversion: an inch has 254 tenths of a millimetre, so one record unit
// is 1200 / 254, about 4.72 dots.
constexpr uint32_t kTenthMillimetre = 1;
constexpr uint32_t kDotsPerInch = 1200;

}  // namespace

// --- Single values -------------------------------------------------------------

int ApiSetOutputValue(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  // The order matters: gate, value, colour matching, write, then the store step. The store step
  // works from the setting and not from the record, so it has to follow a successful write.
  const SingleGate* gate = GateOf(code);
  if (!GatePasses(ctx, gate)) return -1;
  const uint32_t id = SettingOf(code);
  const uint32_t value = Field(record, kField1);
  // Page separation takes 0 or 1 by a plain range test and does not ask the setting's validator.
  if (code == kApiStatusPageSeparation) {
    if (value > 1) return -1;
  } else if (!Allowed(ctx, id, value)) {
    return -1;
  }
  // Only the ICM type row asks for this: with colour matching at 0 even an allowed value is
  // refused.
  if (gate != nullptr && gate->needs_matching && StgGetValue(ctx, kStgIdColorMatching) == 0)
    return -1;
  if (StgSetValue(ctx, id, value) == FALSE) return -1;
  // At most one of the two follow-ups runs, as a row names a single After value.
  if (gate != nullptr && gate->after == After::kStore) ApiStoreSetting(ctx, id);
  if (gate != nullptr && gate->after == After::kActionStore)
    ApiWriteActionSetting(ctx, StgFindEntry(&ctx->tables, id));
  return 1;
}

int ApiGetOutputValue(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  if (!GatePasses(ctx, GateOf(code))) return -1;
  const uint32_t id = SettingOf(code);
  if (id == 0) return -1;
  // The preview setting is read from the private INI file first, so this step has to stay ahead of
  // the Stored call below. It also runs for a null record.
  if (code == kApiStatusPreview) {
    if (const StgItemRow* row = StgFindEntry(&ctx->tables, id))
      EnvReadSettingFromIni(ctx, row, EnvGetPrivateIniPath(ctx), nullptr);
  }
  if (record != nullptr) ApiPutRecordU32(record, kField1, Stored(ctx, id));
  return kRecordBytes;
}

// --- Index rotation --------------------------------------------------------------

namespace {
constexpr uint32_t kIndexTabMedia = 272;
}  // namespace

// Spreads one state over two switches: 0 writes 0 and 0, 1 writes rotation 1 and shift 0, 2 writes
// 1 and 1. The media test covers state 0 too, so even turning rotation off needs media type 272.
int ApiSetIndexRotation(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t state = Field(record, kField1);
  if (state > 2) return -1;
  if (StgGetValue(ctx, kStgIdTdmMediaType) != kIndexTabMedia) {
    ApiSetContextLastError(ctx, kApiErrorCustomSize);
    return -1;
  }
  StgSetValue(ctx, kStgIdExtOutputIndexRotation, state != 0 ? 1 : 0);
  StgSetValue(ctx, kStgIdExtOutputShiftPrint, state == 2 ? 1 : 0);
  return 1;
}

// A stored shift without rotation matches none of the states 0, 1 and 2, while a state above 2
// passes without a comparison.
int ApiCheckIndexRotation(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const bool first = StgGetValue(ctx, kStgIdExtOutputIndexRotation) != 0;
  const bool second = StgGetValue(ctx, kStgIdExtOutputShiftPrint) != 0;
  switch (Field(record, kField1)) {
    case 0:
      return !first && !second ? 1 : -1;
    case 1:
      return first && !second ? 1 : -1;
    case 2:
      return first && second ? 1 : -1;
    default:
      return 1;
  }
}

// Shift counts only under rotation: with rotation at 0 the state is 0 whatever the shift switch
// holds.
int ApiGetIndexRotation(StgContext* ctx, uint32_t, void* record, uint32_t) {
  uint32_t state = 0;
  if (StgGetValue(ctx, kStgIdExtOutputIndexRotation) != 0)
    state = StgGetValue(ctx, kStgIdExtOutputShiftPrint) != 0 ? 2 : 1;
  if (record != nullptr) ApiPutRecordU32(record, kField1, state);
  return kRecordBytes;
}

// --- Load share ---------------------------------------------------------------------

int ApiSetLoadShare(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // The record's mode value is not what gets stored: the first marked row with that value supplies
  // its kind. An unmarked row is passed over even when its value fits.
  const uint32_t mode = Field(record, kField1);
  const ApiLoadShareMode* chosen = nullptr;
  for (size_t i = 0; i < kApiLoadShareModeCount && chosen == nullptr; ++i)
    if (kApiLoadShareModes[i].value == mode && ApiIsLoadShareMarked(i))
      chosen = &kApiLoadShareModes[i];
  if (chosen == nullptr) return -1;
  // Kept for the way back: the new kind has to be in the context before the recompute can tell
  // whether the geometry works with it.
  const uint64_t previous = StgGetValue(ctx, kStgIdLoadShare);
  if (StgSetValue(ctx, kStgIdLoadShare, chosen->kind) == FALSE) return -1;
  if (ApiRecomputePaperGeometry(ctx) != 0) {
    StgSetValue(ctx, kStgIdLoadShare, previous);
    ApiSetContextLastError(ctx, kApiErrorCustomSize);
    return -1;
  }
  return 1;
}

int ApiCheckLoadShare(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t mode = Field(record, kField1);
  const uint32_t stored = Stored(ctx, kStgIdLoadShare);
  for (size_t i = 0; i < kApiLoadShareModeCount; ++i)
    if (kApiLoadShareModes[i].value == mode && ApiIsLoadShareMarked(i) &&
        kApiLoadShareModes[i].kind == stored)
      return 1;
  return -1;
}

// Goes back from the stored kind to a mode value. The loop has no early exit, so among several
// marked rows of that kind the last one is reported. With no such row the record's field stays as
// the caller left it and the answer is still 32.
int ApiGetLoadShare(StgContext* ctx, uint32_t, void* record, uint32_t) {
  const uint32_t stored = Stored(ctx, kStgIdLoadShare);
  const ApiLoadShareMode* found = nullptr;
  for (size_t i = 0; i < kApiLoadShareModeCount; ++i)
    if (kApiLoadShareModes[i].kind == stored && ApiIsLoadShareMarked(i))
      found = &kApiLoadShareModes[i];
  if (record != nullptr && found != nullptr) ApiPutRecordU32(record, kField1, found->value);
  return kRecordBytes;
}

// --- Cover media --------------------------------------------------------------------

int ApiSetCoverMedia(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // The value is tested against the cover setting alone and then given to five media settings.
  const uint32_t value = Field(record, kField1);
  if (!Allowed(ctx, kStgIdCoverMediaType, value)) return -1;
  for (uint32_t id : {kStgIdCoverMediaType, kStgIdBackCoverMediaType, kStgIdMPInputMediaType,
                      kStgIdChapterMediaType, kStgIdReverseCoverMediaType})
    StgSetValue(ctx, id, value);
  return 1;
}

// One setting stands for the five, since the set handler gives them the same value.
int ApiGetCoverMedia(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr) ApiPutRecordU32(record, kField1, Stored(ctx, kStgIdMPInputMediaType));
  return kRecordBytes;
}

// --- Fold and manual-tray orientation ---------------------------------------------

int ApiSetFold(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  // With a switch, 0 in the switch field turns folding off and keeps the stored type, so the type
  // field may hold anything. Without a switch that field is ignored and the type is tested and
  // set.
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  const uint32_t on = Field(record, kSwitchField);
  if (switch_id != 0 && on == 0) {
    StgSetValue(ctx, switch_id, 0);
    return 1;
  }
  const uint32_t type = Field(record, kField1);
  // Being allowed is not enough: the type must also pass a trial together with the switch. Both
  // tests come before the handler's own writes.
  if (!Allowed(ctx, kStgIdTdmFoldType, type) ||
      ApiTrialEnable(ctx, code, switch_id, kStgIdTdmFoldType, type) != 1)
    return -1;
  StgSetValue(ctx, kStgIdTdmFoldType, type);
  if (switch_id != 0) StgSetValue(ctx, switch_id, on);
  return 1;
}

int ApiGetFold(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr) {
    ApiPutRecordU32(record, kField1, Stored(ctx, kStgIdTdmFoldType));
    ApiPutRecordU32(record, kSwitchField, Stored(ctx, kStgIdFuncSelectFold));
  }
  return kRecordBytes;
}

// Field 1 serves as switch and kind. Where the code has a switch, 0 turns it off without reading
// the orientation. Otherwise both values must be allowed before either is written, so a refused
// orientation leaves no new kind behind.
int ApiSetTrayOrientation(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t kind = Field(record, kField1);
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  if (switch_id != 0 && kind == 0) {
    StgSetValue(ctx, switch_id, 0);
    return 1;
  }
  const uint32_t orientation = Field(record, kField2);
  if (!Allowed(ctx, kStgIdExtOutput2OrientationManualTray, kind) ||
      !Allowed(ctx, kStgIdOrientationManualTray, orientation))
    return -1;
  StgSetValue(ctx, kStgIdExtOutput2OrientationManualTray, kind);
  StgSetValue(ctx, kStgIdOrientationManualTray, orientation);
  return 1;
}

// For kind 0 the orientation is not compared, as it has no meaning while the kind is off.
int ApiCheckTrayOrientation(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t kind = Field(record, kField1);
  if (Stored(ctx, kStgIdExtOutput2OrientationManualTray) != kind) return -1;
  return kind == 0 || Stored(ctx, kStgIdOrientationManualTray) == Field(record, kField2) ? 1 : -1;
}

int ApiGetTrayOrientation(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr) {
    ApiPutRecordU32(record, kField1, Stored(ctx, kStgIdExtOutput2OrientationManualTray));
    ApiPutRecordU32(record, kField2, Stored(ctx, kStgIdOrientationManualTray));
  }
  return kRecordBytes;
}

// --- Toner save ---------------------------------------------------------------------

namespace {
constexpr int32_t kOfferedInMacroDialog = 2;
// With this answer for the levels the density may be confirmed but not changed.
constexpr int32_t kFixedLevel = 1;
}  // namespace

int ApiSetTonerSave(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  // The answer is a three-way choice: 0 refuses, 2 asks for the user-macro quality, and another
  // value goes straight on.
  const int32_t offered = ApiAnswerOnContext(ctx, kApiCapTonerSave, nullptr);
  if (offered == 0) return -1;
  if (offered == kOfferedInMacroDialog && ApiIsUserMacroQuality(ctx) == 0) {
    ApiSetContextLastError(ctx, kApiErrorMacroQuality);
    return -1;
  }
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  const uint32_t on = Field(record, kSwitchField);
  // The density counts when the option is turned on or when the code has no switch. Turning off
  // therefore succeeds whatever the density field holds.
  if (switch_id == 0 || on != 0) {
    const uint32_t density = Field(record, kField1);
    if (ApiAnswerOnContext(ctx, kApiCapTonerSaveLevels, nullptr) == kFixedLevel) {
      // The record has to repeat the stored density, which is compared and not written.
      if (density != Stored(ctx, kStgIdTonerSave)) return -1;
    } else {
      if (!Allowed(ctx, kStgIdTonerSave, density)) return -1;
      StgSetValue(ctx, kStgIdTonerSave, density);
    }
    if (switch_id == 0) return 1;
  }
  StgSetValue(ctx, switch_id, on);
  return 1;
}

// A record with switch 0 passes without a look at the stored switch. Otherwise the two must be
// equal as numbers, so a stored 1 does not match a field of 2.
int ApiCheckTonerSave(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  if (switch_id == 0) return -1;
  const uint32_t on = Field(record, kSwitchField);
  if (on == 0) return 1;
  return Stored(ctx, switch_id) == on && Stored(ctx, kStgIdTonerSave) == Field(record, kField1)
             ? 1
             : -1;
}

int ApiGetTonerSave(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr) {
    ApiPutRecordU32(record, kField1, Stored(ctx, kStgIdTonerSave));
    ApiPutRecordU32(record, kSwitchField, Stored(ctx, kStgIdFuncSelectTonerSave));
  }
  return kRecordBytes;
}

// --- Margin group -------------------------------------------------------------------

int ApiSetEdgeCorner(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  if (!MarginFunctionOpen(ctx)) return -1;
  const uint32_t on = Field(record, kSwitchField);
  // Off touches this one switch: the corner field is not tested, and the margin function keeps its
  // state.
  if (on == 0) {
    StgSetValue(ctx, kStgIdFunc2SelectEdgeCorner, 0);
    return 1;
  }
  const uint32_t corner = Field(record, kField1);
  // Tested ahead of the writes, so a refused corner does not leave the margin function turned on.
  if (!Allowed(ctx, kStgIdCornerPosi, corner)) return -1;
  StgSetValue(ctx, kStgIdFuncSelectMargin, 1);
  StgSetValue(ctx, kStgIdFunc2SelectEdgeCorner, on);
  StgSetValue(ctx, kStgIdCornerPosi, corner);
  return 1;
}

// The stored switch is compared only as on or off, unlike in the toner-save check, so a field of 2
// matches a stored 1.
int ApiCheckEdgeCorner(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  if (Field(record, kSwitchField) == 0) return 1;
  return StgGetValue(ctx, kStgIdFunc2SelectEdgeCorner) != 0 &&
                 Stored(ctx, kStgIdCornerPosi) == Field(record, kField1)
             ? 1
             : -1;
}

int ApiGetEdgeCorner(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr) {
    ApiPutRecordU32(record, kField1, Stored(ctx, kStgIdCornerPosi));
    ApiPutRecordU32(record, kSwitchField, Stored(ctx, kStgIdFunc2SelectEdgeCorner));
  }
  return kRecordBytes;
}

int ApiSetMarginOverlap(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t value = Field(record, kField1);
  if (!MarginFunctionOpen(ctx) || !Allowed(ctx, kStgIdFuncSelectMarginOverlap, value)) return -1;
  // Done for each accepted value, so an overlap of 0, where allowed, turns the margin function on
  // as well.
  StgSetValue(ctx, kStgIdFuncSelectMargin, 1);
  StgSetValue(ctx, kStgIdFuncSelectMarginOverlap, value);
  return 1;
}

int ApiSetCrops(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // The first-page field counts only with crops at 1. With another allowed value it is neither
  // tested nor written, and the stored first-page choice survives.
  const uint32_t crops = Field(record, kField1);
  const uint32_t first = Field(record, kField2);
  if (!MarginFunctionOpen(ctx) || !Allowed(ctx, kStgIdFuncSelectCrops, crops) ||
      (crops == 1 && !Allowed(ctx, kStgIdFuncSelectCropsFirst, first)))
    return -1;
  StgSetValue(ctx, kStgIdFuncSelectCrops, crops);
  if (crops == 1) StgSetValue(ctx, kStgIdFuncSelectCropsFirst, first);
  StgSetValue(ctx, kStgIdFuncSelectMargin, 1);
  return 1;
}

int ApiCheckCrops(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t crops = Field(record, kField1);
  if (Stored(ctx, kStgIdFuncSelectCrops) != crops) return -1;
  return crops != 1 || Stored(ctx, kStgIdFuncSelectCropsFirst) == Field(record, kField2) ? 1 : -1;
}

int ApiGetCrops(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record != nullptr) {
    ApiPutRecordU32(record, kField1, Stored(ctx, kStgIdFuncSelectCrops));
    ApiPutRecordU32(record, kField2, Stored(ctx, kStgIdFuncSelectCropsFirst));
  }
  return kRecordBytes;
}

namespace {
uint32_t ToDots(uint32_t tenths) { return StgUnitsToDots(kTenthMillimetre, tenths, kDotsPerInch); }
uint32_t ToTenths(uint32_t dots) { return StgDotsToUnits(kTenthMillimetre, dots, kDotsPerInch); }
}  // namespace

// Both fields are turned into dots before the range test, because the limits apply to the stored
// unit. A field of 254, one inch, is kept as 1200.
int ApiSetCreepMargins(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t inside = ToDots(Field(record, kField1));
  const uint32_t outside = ToDots(Field(record, kField2));
  if (!MarginFunctionOpen(ctx) || !Allowed(ctx, kStgIdCreepMarginInside, inside) ||
      !Allowed(ctx, kStgIdCreepMarginOutside, outside))
    return -1;
  StgSetValue(ctx, kStgIdCreepMarginInside, inside);
  StgSetValue(ctx, kStgIdCreepMarginOutside, outside);
  StgSetValue(ctx, kStgIdFuncSelectMargin, 1);
  return 1;
}

// Dots and tenths do not line up exactly: 47 dots are about 9.95 tenths. The comparison uses the
// same conversion as the get handler, so a record just read while the margin function is on
// matches.
int ApiCheckCreepMargins(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  return ToTenths(Stored(ctx, kStgIdCreepMarginInside)) == Field(record, kField1) &&
                 ToTenths(Stored(ctx, kStgIdCreepMarginOutside)) == Field(record, kField2)
             ? 1
             : -1;
}

// Both margins are reported as 0 while the margin function is off, though their dots stay stored.
int ApiGetCreepMargins(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record == nullptr) return kRecordBytes;
  const bool on = StgGetValue(ctx, kStgIdFuncSelectMargin) != 0;
  ApiPutRecordU32(record, kField1, on ? ToTenths(Stored(ctx, kStgIdCreepMarginInside)) : 0);
  ApiPutRecordU32(record, kField2, on ? ToTenths(Stored(ctx, kStgIdCreepMarginOutside)) : 0);
  return kRecordBytes;
}
