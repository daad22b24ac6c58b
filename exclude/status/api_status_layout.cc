/*
 * Set, check and get handlers for the layout and finishing functions whose records are 32 bytes:
 * scale, covers, slip sheets, N-up, duplex, binding shift, sort, staple, punch and paper rotation.
 * A set handler reads the record's fields, tests them against the context's settings and writes
 * them only after the tests have passed, with the function's switch usually last. A check handler
 * compares stored settings with the same record afterwards, and a get handler fills a record from
 * them. All of them work on the live devmode in the context, so a test that needs other settings
 * in place writes them on trial, judges, and restores a copy. Field offsets, switch handling and
 * version rules are shared by the helpers at the top.
 */
#include "exclude/status/api_status_layout.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/validation.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_propagate.h"
#include "exclude/status/api_status_tables.h"

namespace {

// The get handlers also return this size for a null record, so a caller can ask for the size
// before it has a buffer. Offset 0 of a record holds its version, the numbered fields follow, and
// the on/off switch sits in the last four bytes.
constexpr uint32_t kRecordBytes = 32;
constexpr size_t kField1 = 4;
constexpr size_t kField2 = 8;
constexpr size_t kField3 = 12;
constexpr size_t kField4 = 16;
constexpr size_t kSwitchField = 28;
// Margins and shifts: 0.1 mm (unit kind 1) kept as 1200-dpi dots.
constexpr uint32_t kTenthMillimetre = 1;
constexpr uint32_t kDotsPerInch = 1200;
// N-up types from this one on are the poster kinds: they carry no line.
constexpr uint32_t kFirstPosterNupType = 32769;
// N-up kinds of the repeated and the booklet-order types.
constexpr uint32_t kRepeatedNupKind = 10;
constexpr uint32_t kBookletNupKind = 11;
constexpr uint32_t kScaleFitToPaper = 2;
constexpr uint32_t kRotationModeManual = 2;
constexpr uint32_t kRotationModeLayouts = 1;

bool Write(StgContext* ctx, uint32_t id, uint32_t value) { return StgSetValue(ctx, id, value); }

// Points into the context's own block, not to a copy: what is changed through it is changed in the
// live settings.
DEVMODEW* Live(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }
// dmDuplex is a public DEVMODE field that mirrors the duplex settings, so it must be brought up to
// date after each write to the duplex type or its switch.
void RefreshDmDuplex(StgContext* ctx) { StgUpdateDmDuplex(Live(ctx), ctx); }

// The record's unit is converted before the value is tested, because the settings and their ranges
// are in dots. For example, 254 tenths are 25.4 mm, one inch, and so 1200 dots.
uint32_t ToDots(uint32_t tenths) { return StgUnitsToDots(kTenthMillimetre, tenths, kDotsPerInch); }
uint32_t ToTenths(uint32_t dots) { return StgDotsToUnits(kTenthMillimetre, dots, kDotsPerInch); }

// The switch pattern's first step: true when the record turns the feature
// off, which is written at once (the set has then succeeded).
bool SwitchedOff(StgContext* ctx, uint32_t code, const void* record) {
  // An id of 0 means the code has no switch. Such a record can never be "off", so the caller goes
  // on to its values even when the switch field is 0.
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  if (switch_id == 0 || ApiRecordU32(record, kSwitchField) != 0) return false;
  Write(ctx, switch_id, 0);
  if (code == kApiStatusDuplex) RefreshDmDuplex(ctx);
  return true;
}
// The last step: the record's switch field into the code's switch.
void WriteSwitch(StgContext* ctx, uint32_t code, const void* record) {
  if (const uint32_t switch_id = ApiFindStatusSwitch(code); switch_id != 0)
    Write(ctx, switch_id, ApiRecordU32(record, kSwitchField));
}
// The check's switch test: the switch is on, or the record asked for off.
bool SwitchAgrees(const StgContext* ctx, uint32_t code, const void* record) {
  // A record that asked for off passes without a look at the stored switch; only a request for on
  // is compared. Callers must therefore test the switch field themselves before they compare
  // values that an off record never wrote.
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  return switch_id == 0 || ApiRecordU32(record, kSwitchField) == 0 ||
         ApiStatusStoredValue(ctx, switch_id) != 0;
}
void GetSwitch(const StgContext* ctx, uint32_t code, void* record) {
  if (const uint32_t switch_id = ApiFindStatusSwitch(code); switch_id != 0)
    ApiPutRecordU32(record, kSwitchField, ApiStatusStoredValue(ctx, switch_id));
}

// The N-up kind an N-up type sets, as the type's validation decodes it
// (164 is a repeated type of kind 10; 32772 has no kind); 0 leaves the kind
// as it is.
uint32_t NupKindOf(uint32_t type) { return StgDecodeNupType(type); }

// The kinds of the newer types, which need level 15.
bool IsRecentNupType(uint32_t type) {
  // Type 164 decodes to kind 10 and so counts as recent; 32772 decodes to 0 and does not.
  const uint32_t kind = NupKindOf(type);
  return kind == kRepeatedNupKind || kind == kBookletNupKind;
}

// The type setting of staple (20) and punch (21).
uint32_t FinishingTypeOf(uint32_t code) {
  // For any other code the answer is 0, which the finishing handlers turn into -1 before they
  // touch a setting.
  return code == kApiStatusStaple  ? kStgIdTdmStapleType
         : code == kApiStatusPunch ? kStgIdTdmPunchType
                                   : 0;
}

// Decides whether fields 2 and 3 of a sort record mean anything. Set, check and get must all ask
// it, or a check would compare a field the set had ignored.
bool SeparationSheetOffered(StgContext* ctx) {
  return ApiStatusCapabilityOffered(ctx, kApiCapSeparationCycleMax);
}

// Whether the option of `setting` whose value is `value` exists and can be
// chosen.
bool OptionSelectable(StgContext* ctx, uint32_t setting, uint32_t value) {
  // Selectability is asked by option key, not by value, so the value is looked up first. A key of
  // 0 means no option has this value, and must not be passed on: the layout test below passes 0 to
  // ask about a setting as a whole.
  const uint32_t key = ApiFindOptionKeyByValue(ctx, setting, value);
  return key != 0 && ApiIsItemSelectable(ctx, setting, key, 3) == 1;
}

// The type and tray settings of covers (12) and slip sheets (13).
struct SheetSettings {
  uint32_t type;
  uint32_t tray;
};
// A code that is neither covers nor slip sheets gets two zeros; callers test only `type`, since
// both ids are set or neither is.
SheetSettings SheetSettingsOf(uint32_t code) {
  if (code == kApiStatusCover) return {kStgIdCoverType, kStgIdCoverInputTray};
  if (code == kApiStatusMark) return {kStgIdMarkPaperType, kStgIdMPInputTray};
  return {0, 0};
}

// Whether a cover type fits the settings with `tray` written: a type 3
// that the validator answers as grayed is refused, and so is a type whose
// option cannot be chosen while two-sided printing of types 17-19 is on.
bool CoverFits(StgContext* ctx, uint32_t type) {
  // Everything here is read from the live settings, so the answer holds only while the caller has
  // the new tray written.
  const StgItemRow* entry = StgFindEntry(&ctx->tables, kStgIdCoverType);
  if (type == 3 && StgValidateValue(entry, kStgIdCoverType, type, ctx) == kStgValueGrayed)
    return false;
  const uint32_t duplex_type = ApiStatusStoredValue(ctx, kStgIdTdmDuplexType);
  // The option lookup comes last and runs only when duplex is on with type 17, 18 or 19. With
  // duplex type 16, or with duplex off, a cover type passes whether or not its option can be
  // chosen.
  if (ApiStatusStoredValue(ctx, kStgIdFuncSelectDuplex) != 0 && duplex_type >= 17 &&
      duplex_type <= 19 && !OptionSelectable(ctx, kStgIdCoverType, type))
    return false;
  return true;
}

// Whether a layout setting of code 28 can be chosen at all.
bool Selectable(StgContext* ctx, uint32_t id) { return ApiIsItemSelectable(ctx, id, 0, 3) == 1; }

}  // namespace

// Resolves a requested version to one the code has. One that is too new falls back to 1, not to
// the newest: with a newest version of 3, a request for 3 stays 3, while 0 and 4 both become 1. A
// code without a table row has version 1 only.
uint32_t ApiStatusVersionOf(uint32_t code, uint32_t version) {
  const ApiStatusEntry* row = ApiFindStatusEntry(code);
  const uint32_t newest = row != nullptr ? row->version : 1;
  return version >= 1 && version <= newest ? version : 1;
}

// Compares the level that the record version needs with the active level. Codes without a row of
// record sizes are not gated. Handlers pass the version as the caller gave it, before
// ApiStatusVersionOf resolves it.
bool ApiStatusVersionUsable(uint32_t code, uint32_t version) {
  if (ApiFindRecordSizes(code) == nullptr) return true;
  return ApiRecordVersionOf(code, version).level <= ApiGetActiveLevel();
}

// The get handlers' form of the gate: it also leaves a version error in the context, where the set
// handlers that use the plain test just answer -1.
bool ApiStatusGetVersionUsable(StgContext* ctx, uint32_t code, uint32_t version) {
  if (ApiStatusVersionUsable(code, version)) return true;
  ApiSetContextLastError(ctx, kApiErrorVersion);
  return false;
}

// Finds out whether a function that is off could be turned on with this value. It writes both
// settings, runs the switch's actions and the import, and looks at what is left. The settings are
// put back whatever the outcome, so a caller that gets 1 must still write the value and the switch
// itself. A switch that is already on gives 1 at once, without testing the value, so callers test
// that separately.
int ApiTrialEnable(StgContext* ctx, uint32_t code, uint32_t switch_id, uint32_t setting_id,
                   uint32_t value) {
  if (ApiStatusStoredValue(ctx, switch_id) != 0) return 1;
  BYTE* copy = ApiCopyDevmodePart(ctx);
  if (copy == nullptr) {
    ApiSetContextLastError(ctx, kApiErrorInternal);
    return 0;
  }
  Write(ctx, switch_id, 1);
  Write(ctx, setting_id, value);
  if (code == kApiStatusDuplex) RefreshDmDuplex(ctx);
  ApiApplySettingActions(ctx, switch_id);
  // Refreshed for every code this time, since the actions have just run; dmDuplex then agrees with
  // the settings when the import starts.
  RefreshDmDuplex(ctx);
  const int imported = ApiImportKeepingCustomSize(ctx, nullptr);
  // Must be worked out before the restore, as it reads the trial state. All three parts count: the
  // import succeeded, the switch is still on after it, and the value is still allowed. An import
  // that quietly turned the function off again thus counts as a refusal.
  const int result = imported == 1 && ApiStatusStoredValue(ctx, switch_id) != 0 &&
                             ApiStatusValueAllowed(ctx, setting_id, value)
                         ? 1
                         : 0;
  ApiRestoreDevmodePart(ctx, copy, 1);
  return result;
}

// Number 1 stands for the paper and takes its own path. Other numbers are cut to 16 bits for the
// notification, so they must be below 65536.
void ApiAnnounceChange(StgContext* ctx, uint32_t number) {
  if (ctx == nullptr) return;
  if (number == 1) {
    StgApplyPaperChange(ctx, 1);
  } else {
    StgNotifySettingChanged(ctx, static_cast<uint16_t>(number));
  }
}

// Duplex types 1 to 3 are the ones whose record also carries the odd and even margins; for type 0
// or from 4 on, the duplex set ignores those fields.
bool ApiIsMarginDuplexType(uint32_t type) { return type >= 1 && type <= 3; }

// --- Scale (11) ----------------------------------------------------------------

int ApiSetScale(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!ApiStatusVersionUsable(code, ApiRecordU32(record, 0))) return -1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  // Comes before the value tests, so a record that turns scaling off succeeds whatever its other
  // fields hold, and the stored type and percentages stay as they were.
  if (SwitchedOff(ctx, code, record)) return 1;
  const uint32_t type = ApiRecordU32(record, kField1);
  const uint32_t h = ApiRecordU32(record, kField2);
  const uint32_t v = ApiRecordU32(record, kField3);
  const uint32_t centering = ApiRecordU32(record, kField4);
  if (!ApiStatusValueAllowed(ctx, kStgIdScaleType, type)) return -1;
  // The type decides which fields count: types 1 and 3 use the horizontal value, and only type 3
  // the vertical one. A type 1 record with h 80 and v 9999 passes on h alone, and the stored
  // vertical value is left as it is. The writes below repeat these conditions and must keep in
  // step with them.
  if ((type == 1 || type == 3) && !ApiStatusValueAllowed(ctx, kStgIdScaleH, h)) return -1;
  if (type == 3 && !ApiStatusValueAllowed(ctx, kStgIdScaleV, v)) return -1;
  if (version >= 2 && !ApiStatusValueAllowed(ctx, kStgIdScaleCentering, centering)) return -1;
  Write(ctx, kStgIdScaleType, type);
  if (type == 1 || type == 3) Write(ctx, kStgIdScaleH, h);
  if (type == 3) Write(ctx, kStgIdScaleV, v);
  if (version >= 2) Write(ctx, kStgIdScaleCentering, centering);
  WriteSwitch(ctx, code, record);
  // Announced last, so that the paper change is worked out with the new type and the switch
  // already stored.
  if (type == kScaleFitToPaper) ApiAnnounceChange(ctx, 1);
  return 1;
}

int ApiCheckScale(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!SwitchAgrees(ctx, code, record)) return -1;
  // A record that turned scaling off wrote no values to compare.
  if (ApiRecordU32(record, kSwitchField) == 0) return 1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t type = ApiRecordU32(record, kField1);
  if (ApiStatusStoredValue(ctx, kStgIdScaleType) != type) return -1;
  // Compares just the fields that the set wrote for this type; a value the set ignored may differ
  // without failing the check.
  if ((type == 1 || type == 3) &&
      ApiStatusStoredValue(ctx, kStgIdScaleH) != ApiRecordU32(record, kField2))
    return -1;
  if (type == 3 && ApiStatusStoredValue(ctx, kStgIdScaleV) != ApiRecordU32(record, kField3))
    return -1;
  if (version >= 2 &&
      ApiStatusStoredValue(ctx, kStgIdScaleCentering) != ApiRecordU32(record, kField4))
    return -1;
  return 1;
}

int ApiGetScale(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  const uint32_t type = ApiStatusStoredValue(ctx, kStgIdScaleType);
  ApiPutRecordU32(record, kField1, type);
  // Both values are reported for every type, including those for which a set would ignore them.
  ApiPutRecordU32(record, kField2, ApiStatusStoredValue(ctx, kStgIdScaleH));
  ApiPutRecordU32(record, kField3, ApiStatusStoredValue(ctx, kStgIdScaleV));
  if (ApiStatusVersionOf(code, version) >= 2)
    ApiPutRecordU32(record, kField4, ApiStatusStoredValue(ctx, kStgIdScaleCentering));
  GetSwitch(ctx, code, record);
  // Reading can act on the context as well: with fit-to-paper stored, the paper change is applied,
  // though the scaling switch is not looked at. The record is already filled by then, so it shows
  // the values from before the change.
  if (type == kScaleFitToPaper) ApiAnnounceChange(ctx, 1);
  return static_cast<int>(kRecordBytes);
}

// --- Covers (12) and slip sheets (13) -----------------------------------------------

int ApiSetSheets(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const SheetSettings ids = SheetSettingsOf(code);
  if (ids.type == 0) return -1;
  const uint32_t type = ApiRecordU32(record, kField1);
  const uint32_t tray = ApiRecordU32(record, kField2);
  // The two codes treat "off" differently. Covers leave early, with no value tested or written.
  // Slip sheets go through the tests and write type and tray even when the switch field is 0, and
  // the switch is then written as 0.
  if (code == kApiStatusCover) {
    if (SwitchedOff(ctx, code, record)) return 1;
    if (!ApiStatusValueAllowed(ctx, ids.type, type) || !ApiStatusValueAllowed(ctx, ids.tray, tray))
      return -1;
    // The cover type is judged with the new tray in place, on trial.
    BYTE* copy = ApiCopyDevmodePart(ctx);
    if (copy == nullptr) {
      ApiSetContextLastError(ctx, kApiErrorInternal);
      return -1;
    }
    Write(ctx, ids.tray, tray);
    const bool fits = CoverFits(ctx, type);
    // Restored before the result is looked at, so that neither outcome leaves the trial tray
    // behind. When the type fits, the tray is written again below together with the type.
    ApiRestoreDevmodePart(ctx, copy, 1);
    if (!fits) return -1;
  } else if (!ApiStatusValueAllowed(ctx, ids.type, type) ||
             !ApiStatusValueAllowed(ctx, ids.tray, tray) ||
             !OptionSelectable(ctx, ids.type, type)) {
    return -1;
  }
  Write(ctx, ids.type, type);
  Write(ctx, ids.tray, tray);
  WriteSwitch(ctx, code, record);
  return 1;
}

int ApiCheckSheets(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const SheetSettings ids = SheetSettingsOf(code);
  if (ids.type == 0 || !SwitchAgrees(ctx, code, record)) return -1;
  // Follows the set: an off record for covers wrote no values, so there is nothing to compare,
  // while slip sheets wrote theirs and are compared in either case.
  if (ApiRecordU32(record, kSwitchField) == 0 && code == kApiStatusCover) return 1;
  return ApiStatusStoredValue(ctx, ids.type) == ApiRecordU32(record, kField1) &&
                 ApiStatusStoredValue(ctx, ids.tray) == ApiRecordU32(record, kField2)
             ? 1
             : -1;
}

int ApiGetSheets(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  const SheetSettings ids = SheetSettingsOf(code);
  if (ids.type == 0) return -1;
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, ids.type));
  ApiPutRecordU32(record, kField2, ApiStatusStoredValue(ctx, ids.tray));
  GetSwitch(ctx, code, record);
  return static_cast<int>(kRecordBytes);
}

// --- N-up (14) -------------------------------------------------------------------

int ApiSetNup(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t type = ApiRecordU32(record, kField1);
  if (!ApiStatusVersionUsable(code, ApiRecordU32(record, 0))) return -1;
  // Stands before the switch-off step, so with the kind locked a record of type 0 is refused even
  // if it only asks to turn N-up off.
  if (type == 0 && StgIsNupKindLocked(ctx)) return -1;
  if (SwitchedOff(ctx, code, record)) return 1;
  if (!ApiStatusValueAllowed(ctx, kStgIdTdmNUPType, type)) return -1;
  // Below level 15 the newer types are refused rather than left with the
  // kind as it is: the re-import's N-up rule would derive kind 10 or 11
  // behind the level's back.
  if (IsRecentNupType(type) && ApiGetActiveLevel() < 15) return -1;
  const uint32_t kind = NupKindOf(type);
  // Kept because the kind is written before the last tests are done, and a refusal after that
  // point has to undo it.
  const uint32_t previous_kind = ApiStatusStoredValue(ctx, kStgIdNUPPOSTKind);
  if (kind != 0) {
    if (!ApiStatusValueAllowed(ctx, kStgIdNUPPOSTKind, kind)) return -1;
    // Written ahead of the trial, so that the trial import and the tests after it see the type
    // together with its own kind.
    Write(ctx, kStgIdNUPPOSTKind, kind);
  }
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  // The line field exists from record version 2 and only below the poster types: 32768 would still
  // carry a line, 32769 does not.
  const bool has_line = version >= 2 && type < kFirstPosterNupType;
  const uint32_t line = ApiRecordU32(record, kField2);
  // The trial comes first and the line is tested only once it has passed. With N-up already on,
  // the trial answers 1 at once and the earlier value test is what vouches for the type.
  if (ApiTrialEnable(ctx, code, switch_id, kStgIdTdmNUPType, type) != 1 ||
      (has_line && !ApiStatusValueAllowed(ctx, kStgIdNUPLine, line))) {
    // The trial's own restore does not help here: its copy was taken after the new kind was
    // written, so it brings that kind back. The old one has to be written by hand.
    Write(ctx, kStgIdNUPPOSTKind, previous_kind);
    return -1;
  }
  Write(ctx, kStgIdTdmNUPType, type);
  if (has_line) Write(ctx, kStgIdNUPLine, line);
  WriteSwitch(ctx, code, record);
  return 1;
}

// Looks at the switch and, where the record has one, the line. Type and kind are not compared, so
// a 1 says nothing about them.
int ApiCheckNup(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!SwitchAgrees(ctx, code, record)) return -1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  if (ApiRecordU32(record, kSwitchField) != 0 && version >= 2 &&
      ApiRecordU32(record, kField1) < kFirstPosterNupType &&
      ApiStatusStoredValue(ctx, kStgIdNUPLine) != ApiRecordU32(record, kField2))
    return -1;
  return 1;
}

int ApiGetNup(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, kStgIdTdmNUPType));
  GetSwitch(ctx, code, record);
  // A version 1 caller finds field 2 as it left it, not zeroed.
  if (ApiStatusVersionOf(code, version) >= 2)
    ApiPutRecordU32(record, kField2, ApiStatusStoredValue(ctx, kStgIdNUPLine));
  return static_cast<int>(kRecordBytes);
}

// --- Duplex (15) ----------------------------------------------------------------

int ApiSetDuplex(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t type = ApiRecordU32(record, kField1);
  // While duplex is locked, only types on the offered list are accepted. The test precedes the
  // switch-off step, so a record that turns duplex off must name an offered type too. A list that
  // cannot be read is an internal error, as opposed to a plain refusal.
  if (StgIsDuplexLocked(ctx)) {
    std::vector<uint32_t> offered;
    if (!ApiStatusCapabilityList(ctx, kApiCapDuplexTypes, &offered)) {
      ApiSetContextLastError(ctx, kApiErrorInternal);
      return -1;
    }
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) return -1;
  }
  if (SwitchedOff(ctx, code, record)) return 1;
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  // The cheap value test runs first, so the trial with its import is not started for a type that
  // is not allowed anyway.
  if (!ApiStatusValueAllowed(ctx, kStgIdTdmDuplexType, type) ||
      ApiTrialEnable(ctx, code, switch_id, kStgIdTdmDuplexType, type) != 1)
    return -1;
  const bool margins = ApiIsMarginDuplexType(type);
  const uint32_t odd = ToDots(ApiRecordU32(record, kField2));
  const uint32_t even = ToDots(ApiRecordU32(record, kField3));
  // Tested before the first lasting write, so a bad margin leaves the old duplex type in place.
  // For types without margins both fields are ignored.
  if (margins && (!ApiStatusValueAllowed(ctx, kStgIdMarginOdd, odd) ||
                  !ApiStatusValueAllowed(ctx, kStgIdMarginEven, even)))
    return -1;
  Write(ctx, kStgIdTdmDuplexType, type);
  WriteSwitch(ctx, code, record);
  // Needs both the type and the switch in place, so it must stay after the two writes above.
  RefreshDmDuplex(ctx);
  // Types 1 to 3 turn the margin function on as well, without which the get handler would report
  // both margins as 0. Other types leave the function and its margins untouched.
  if (margins) {
    Write(ctx, kStgIdFuncSelectMargin, 1);
    Write(ctx, kStgIdMarginOdd, odd);
    Write(ctx, kStgIdMarginEven, even);
  }
  return 1;
}

int ApiGetDuplex(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  const bool margins = ApiStatusStoredValue(ctx, kStgIdFuncSelectMargin) != 0;
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, kStgIdTdmDuplexType));
  // Stored margins count only while the margin function is on; otherwise the record shows 0,
  // although the settings may still hold other values.
  ApiPutRecordU32(record, kField2,
                  margins ? ToTenths(ApiStatusStoredValue(ctx, kStgIdMarginOdd)) : 0);
  ApiPutRecordU32(record, kField3,
                  margins ? ToTenths(ApiStatusStoredValue(ctx, kStgIdMarginEven)) : 0);
  GetSwitch(ctx, code, record);
  return static_cast<int>(kRecordBytes);
}

// --- Binding shift (18) -----------------------------------------------------------

int ApiSetShift(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t direction = ApiRecordU32(record, kField1);
  // Converted first, since the range tests and the writes below both work in dots.
  const uint32_t x = ToDots(ApiRecordU32(record, kField2));
  const uint32_t y = ToDots(ApiRecordU32(record, kField3));
  if (!ApiStatusValueAllowed(ctx, kStgIdShiftDir, direction) ||
      !ApiStatusValueAllowed(ctx, kStgIdShiftMarginX, x) ||
      !ApiStatusValueAllowed(ctx, kStgIdShiftMarginY, y))
    return -1;
  Write(ctx, kStgIdShiftDir, direction);
  Write(ctx, kStgIdShiftMarginX, x);
  Write(ctx, kStgIdShiftMarginY, y);
  // The shift always turns the margin function on, whatever the switch
  // field asks.
  Write(ctx, kStgIdFuncSelectMargin, 1);
  return 1;
}

int ApiGetShift(StgContext* ctx, uint32_t, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  const bool margins = ApiStatusStoredValue(ctx, kStgIdFuncSelectMargin) != 0;
  // The direction is reported even when the margin function is off; only the two distances are
  // then shown as 0.
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, kStgIdShiftDir));
  ApiPutRecordU32(record, kField2,
                  margins ? ToTenths(ApiStatusStoredValue(ctx, kStgIdShiftMarginX)) : 0);
  ApiPutRecordU32(record, kField3,
                  margins ? ToTenths(ApiStatusStoredValue(ctx, kStgIdShiftMarginY)) : 0);
  return static_cast<int>(kRecordBytes);
}

// --- Sort (19) -------------------------------------------------------------------

int ApiSetSort(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!ApiStatusVersionUsable(code, ApiRecordU32(record, 0))) return -1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const bool has_switch = ApiFindStatusSwitch(code) != 0;
  // A code without a switch always has its values handled. With a switch and a field of 0, tests
  // and writes are skipped and only the switch is written at the end, so the stored sort type
  // survives.
  if (!has_switch || ApiRecordU32(record, kSwitchField) != 0) {
    const uint32_t type = ApiRecordU32(record, kField1);
    const uint32_t sheet = ApiRecordU32(record, kField2);
    const uint32_t cycle = ApiRecordU32(record, kField3);
    // When this is false, because of a version 1 record or because no separation sheets are
    // offered, fields 2 and 3 are neither tested nor written.
    const bool separation = version >= 2 && SeparationSheetOffered(ctx);
    if (!ApiStatusValueAllowed(ctx, kStgIdSortType, type)) return -1;
    // The cycle matters only when the sheet field is 1. A record with sheet 0 passes with any
    // cycle, and the stored cycle is kept; the writes below use the same condition.
    if (separation &&
        (!ApiStatusValueAllowed(ctx, kStgIdExtOutput2SeparationSheet, sheet) ||
         (sheet == 1 && !ApiStatusValueAllowed(ctx, kStgIdSeparationSheetCycle, cycle))))
      return -1;
    Write(ctx, kStgIdSortType, type);
    if (separation) {
      Write(ctx, kStgIdExtOutput2SeparationSheet, sheet);
      if (sheet == 1) Write(ctx, kStgIdSeparationSheetCycle, cycle);
    }
  }
  WriteSwitch(ctx, code, record);
  return 1;
}

int ApiCheckSort(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!SwitchAgrees(ctx, code, record)) return -1;
  // A record that turned sorting off wrote no values to compare.
  if (ApiFindStatusSwitch(code) != 0 && ApiRecordU32(record, kSwitchField) == 0) return 1;
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  // Only the separation sheet is compared. The sort type and the cycle are not, so a 1 does not
  // confirm them.
  if (version >= 2 && SeparationSheetOffered(ctx) &&
      ApiStatusStoredValue(ctx, kStgIdExtOutput2SeparationSheet) != ApiRecordU32(record, kField2))
    return -1;
  return 1;
}

int ApiGetSort(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, kStgIdSortType));
  if (ApiStatusVersionOf(code, version) >= 2) {
    const bool separation = SeparationSheetOffered(ctx);
    // A version 2 record gets zeros when separation sheets are not offered, so a caller never sees
    // a stored value that has no effect.
    ApiPutRecordU32(record, kField2,
                    separation ? ApiStatusStoredValue(ctx, kStgIdExtOutput2SeparationSheet) : 0);
    ApiPutRecordU32(record, kField3,
                    separation ? ApiStatusStoredValue(ctx, kStgIdSeparationSheetCycle) : 0);
  }
  GetSwitch(ctx, code, record);
  return static_cast<int>(kRecordBytes);
}

// --- Staple (20) and punch (21) ---------------------------------------------------

int ApiSetFinishing(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t setting = FinishingTypeOf(code);
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  if (setting == 0) return -1;
  // An off record skips the type altogether: it is neither tested nor written, and the switch
  // below is all that changes.
  if (switch_id == 0 || ApiRecordU32(record, kSwitchField) != 0) {
    const uint32_t type = ApiRecordU32(record, kField1);
    if (!ApiStatusValueAllowed(ctx, setting, type) ||
        ApiTrialEnable(ctx, code, switch_id, setting, type) != 1)
      return -1;
    // Still needed after a successful trial, because the trial has put the old type back.
    Write(ctx, setting, type);
  }
  WriteSwitch(ctx, code, record);
  return 1;
}

int ApiGetFinishing(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  const uint32_t setting = FinishingTypeOf(code);
  if (setting == 0) return -1;
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, setting));
  GetSwitch(ctx, code, record);
  return static_cast<int>(kRecordBytes);
}

// --- Paper rotation (28) ------------------------------------------------------------

int ApiSetRotation(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  if (!ApiStatusVersionUsable(code, ApiRecordU32(record, 0))) return -1;
  // Each version adds to the one before: version 1 has the rotation only, version 2 adds the mode
  // in field 2, and version 3 adds the two layouts in fields 3 and 4.
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t rotation = ApiRecordU32(record, kField1);
  const uint32_t mode = ApiRecordU32(record, kField2);
  if (version == 1) {
    if (!ApiStatusValueAllowed(ctx, kStgIdExtOutputPaperRotation, rotation)) return -1;
    Write(ctx, kStgIdExtOutputPaperRotation, rotation);
    return 1;
  }
  if (!ApiStatusValueAllowed(ctx, kStgIdRotationMode, mode)) return -1;
  // Mode 2 is the only one that takes the rotation from the record, and it does so alike for
  // versions 2 and 3. In other modes the rotation field is ignored and the stored rotation stays.
  if (mode == kRotationModeManual) {
    if (!ApiStatusValueAllowed(ctx, kStgIdExtOutputPaperRotation, rotation)) return -1;
    Write(ctx, kStgIdExtOutputPaperRotation, rotation);
    Write(ctx, kStgIdRotationMode, mode);
    return 1;
  }
  if (version == 2) {
    Write(ctx, kStgIdRotationMode, mode);
    return 1;
  }
  // Version 3: only the layout mode writes anything besides mode 2.
  if (mode != kRotationModeLayouts) return 1;
  struct Layout {
    uint32_t id;
    size_t offset;
  };
  const Layout layouts[] = {{kStgIdNupLayout, kField3}, {kStgIdBookLayout, kField4}};
  // Both layouts are tested before the mode is written, so a bad second layout cannot leave half a
  // change behind. A layout that cannot be chosen is passed over, not refused, whatever its field
  // holds.
  for (const Layout& l : layouts)
    if (Selectable(ctx, l.id) && !ApiStatusValueAllowed(ctx, l.id, ApiRecordU32(record, l.offset)))
      return -1;
  Write(ctx, kStgIdRotationMode, mode);
  for (const Layout& l : layouts)
    if (Selectable(ctx, l.id)) Write(ctx, l.id, ApiRecordU32(record, l.offset));
  return 1;
}

int ApiCheckRotation(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t version = ApiStatusVersionOf(code, ApiRecordU32(record, 0));
  const uint32_t rotation = ApiRecordU32(record, kField1);
  const uint32_t mode = ApiRecordU32(record, kField2);
  const bool rotation_equal = ApiStatusStoredValue(ctx, kStgIdExtOutputPaperRotation) == rotation;
  if (version == 1) return rotation_equal ? 1 : -1;
  // From version 2 on, the rotation is compared only in mode 2, the one mode in which the set
  // wrote it.
  if (mode == kRotationModeManual && !rotation_equal) return -1;
  if (ApiStatusStoredValue(ctx, kStgIdRotationMode) != mode) return -1;
  if (version == 3 && mode != kRotationModeManual) {
    // Layouts that cannot be chosen are skipped here as in the set, since their fields were never
    // stored.
    if (Selectable(ctx, kStgIdNupLayout) &&
        ApiStatusStoredValue(ctx, kStgIdNupLayout) != ApiRecordU32(record, kField3))
      return -1;
    if (Selectable(ctx, kStgIdBookLayout) &&
        ApiStatusStoredValue(ctx, kStgIdBookLayout) != ApiRecordU32(record, kField4))
      return -1;
  }
  return 1;
}

int ApiGetRotation(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, code, version)) return -1;
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  const uint32_t v = ApiStatusVersionOf(code, version);
  // The resolved version is written back, which tells the caller which of the following fields are
  // filled in. The other get handlers here leave offset 0 alone.
  ApiPutRecordU32(record, 0, v);
  ApiPutRecordU32(record, kField1, ApiStatusStoredValue(ctx, kStgIdExtOutputPaperRotation));
  if (v >= 2) ApiPutRecordU32(record, kField2, ApiStatusStoredValue(ctx, kStgIdRotationMode));
  if (v >= 3) {
    // The field of a layout that cannot be chosen is left as the caller passed it, not set to 0.
    if (Selectable(ctx, kStgIdNupLayout))
      ApiPutRecordU32(record, kField3, ApiStatusStoredValue(ctx, kStgIdNupLayout));
    if (Selectable(ctx, kStgIdBookLayout))
      ApiPutRecordU32(record, kField4, ApiStatusStoredValue(ctx, kStgIdBookLayout));
  }
  return static_cast<int>(kRecordBytes);
}
