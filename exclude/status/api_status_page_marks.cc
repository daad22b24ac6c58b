/*
 * Carries two kinds of page marks, header and footer and copy protection, between caller records
 * and the settings. For each, the set handler tests the fields before writing the details, the
 * check handler compares the stored settings with a record, and the get handler rebuilds a record
 * from them. The copy-protection mode is not stored as such: it is worked out from the function's
 * switch, the copy-guard switch and whether the mark text is empty. A text write can fail after
 * other settings have been written, so undoing a failed set is left to the caller.
 */
#include "exclude/status/api_status_page_marks.h"

#include <string>

#include "common/devmode/validation.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"
#include "exclude/status/api_status_tables.h"

namespace {

// Drops the result of StgSetValue, so a value taken from a record has to be proved allowed before
// it comes here.
void Write(StgContext* ctx, uint32_t id, uint32_t value) { StgSetValue(ctx, id, value); }
uint32_t Field(const void* record, size_t offset) { return ApiRecordU32(record, offset); }
void Put(void* record, size_t offset, uint32_t v) { ApiPutRecordU32(record, offset, v); }
// A non-empty name of an installed TrueType face; last error 8 otherwise.
bool FontInstalled(StgContext* ctx, const std::string& name) {
  if (!name.empty() && ApiIsTrueTypeFaceInstalled(ctx, name.c_str()) == 1) return true;
  ApiSetContextLastError(ctx, kApiErrorFontNotInstalled);
  return false;
}

// --- Header and footer (47) -----------------------------------------------------------

constexpr size_t kPartsField = 4;
constexpr size_t kFontNameField = 8, kFontNameBytes = 32;
constexpr size_t kFontSizeField = 40;
constexpr size_t kTextField = 68, kTextBytes = 36;
// Follows the text directly (68 + 36 = 104) and is there from version 2 on, so it must not be
// touched for a lower version.
constexpr size_t kOrderField = 104;
// The three part bits, 1 + 2 + 4; a new part needs this mask widened too.
constexpr uint32_t kPartBits = 7;
// The form under which the text part takes its text from the record. With other forms the text
// field is neither required nor stored.
constexpr uint32_t kTextFromRecord = 2;

// One part: its bit, switch, position and form settings and fields.
struct Part {
  uint32_t bit, switch_id, position_id, form_id;
  size_t position_field, form_field;
};
// The set, check and get handlers all walk this table. The two numbers closing each row are the
// record offsets of the part's position and form.
constexpr Part kParts[] = {
    {1, kStgIdHFFuncSelectDate, kStgIdHFDatePosi, kStgIdHFDateForm, 44, 48},
    {2, kStgIdHFFuncSelectPage, kStgIdHFPagePosi, kStgIdHFPageForm, 52, 56},
    {4, kStgIdHFFuncSelectString, kStgIdHFStrPosi, kStgIdHFStrForm, 60, 64},
};
bool IsTextPart(const Part& p) { return p.bit == 4; }

// A missing switch or a missing node counts as not grayed, so only a node that is there and grayed
// refuses the set.
bool MarginSwitchGrayed(StgContext* ctx) {
  const uint32_t margin = ApiFindStatusSwitch(kApiStatusMargin);
  if (margin == 0) return false;
  const DscNode* node = ApiFindItemNode(margin, ctx);
  return node != nullptr && DscIsOptionGrayed(node, 0, ctx) == 1;
}
// The version tells that the record has the order field, the capability that the order may be
// chosen; without either the field is ignored.
bool OrderInRecord(StgContext* ctx, uint32_t version) {
  return ApiStatusVersionOf(kApiStatusHeaderFooter, version) >= 2 &&
         ApiStatusCapabilityOffered(ctx, kApiCapHeaderOrder);
}

// Tests the selected parts and ignores the fields of the others. For parts 5, bits 1 and 4, the
// fields at 44, 48, 60 and 64 are tested and those at 52 and 56 are not.
bool PartsAllowed(StgContext* ctx, const void* record, uint32_t parts) {
  for (const Part& p : kParts) {
    if ((parts & p.bit) == 0) continue;
    if (!ApiStatusValueAllowed(ctx, p.position_id, Field(record, p.position_field)) ||
        !ApiStatusValueAllowed(ctx, p.form_id, Field(record, p.form_field)))
      return false;
    if (IsTextPart(p) && Field(record, p.form_field) == kTextFromRecord &&
        ApiRecordText(record, kTextField, kTextBytes).empty())
      return false;
  }
  return true;
}

// --- Copy protection (55) --------------------------------------------------------------

constexpr size_t kModeField = 4, kColourField = 8, kDensityField = 12, kTileField = 16,
                 kPatternField = 20;
// The longest text is one byte shorter than its field, which leaves room for the end.
constexpr size_t kMarkTextField = 24, kMarkTextBytes = 65, kLongestMarkText = 64;
constexpr size_t kMarkFontField = 89, kMarkFontBytes = 35;
constexpr size_t kMarkSizeField = 124, kMarkStyleField = 128, kAngleField = 132;
constexpr size_t kPositionField = 136, kPitchField = 140, kReverseField = 144, kOutlineField = 148;
// Modes 2 and 3 both use the mark fields from byte 24 on; the pattern fields at 8 to 20 count for
// mode 2 alone.
enum Mode : uint32_t { kOff = 0, kGuard = 1, kPattern = 2, kGuardWithText = 3 };
// A position value that goes to the repeat switch and not to the position setting.
constexpr uint32_t kRepeated = 64;
constexpr uint32_t kOutlineNone = 0, kOutline = 3, kWhiteBackground = 255;

// The node range of a numeric setting; false without a numeric node.
bool InNodeRange(StgContext* ctx, uint32_t id, uint32_t value) {
  const DscNode* node = DscFindNode(id, ctx);
  if (node == nullptr) return false;
  const auto record = DscLoad<DscNode>(node);
  // The kind is tested before the options are read, because they are then taken as a minimum and a
  // maximum.
  if ((record.kind & kDscKindMask) != kDscKindNumeric || record.options == nullptr) return false;
  const auto numbers = DscLoad<DscNumericValue>(DscRefAddress(record.options));
  // The field is read as signed: 0xFFFFFFF6 becomes -10 and can fit a range that goes below zero.
  // Both limits are included.
  const auto v = static_cast<int64_t>(static_cast<int32_t>(value));
  return v >= numbers.minimum && v <= numbers.maximum;
}

// Tile 0 means no mask and passes without asking the setting.
bool PatternAllowed(StgContext* ctx, const void* record) {
  const uint32_t tile = Field(record, kTileField);
  return ApiStatusValueAllowed(ctx, kStgIdCopyProtectColor, Field(record, kColourField)) &&
         ApiStatusValueAllowed(ctx, kStgIdCopyProtectDensity, Field(record, kDensityField)) &&
         (tile == 0 || ApiStatusValueAllowed(ctx, kStgIdTdmCopyProtectTileMask, tile)) &&
         Field(record, kPatternField) <= 1;
}

bool MarkAllowed(StgContext* ctx, const void* record) {
  if (ApiRecordText(record, kMarkTextField, kMarkTextBytes).size() > kLongestMarkText) return false;
  if (!FontInstalled(ctx, ApiRecordText(record, kMarkFontField, kMarkFontBytes))) return false;
  if (!InNodeRange(ctx, kStgIdCopyProtectFontPoint, Field(record, kMarkSizeField)) ||
      !ApiStatusValueAllowed(ctx, kStgIdCopyProtectFontStyle, Field(record, kMarkStyleField)))
    return false;
  // The position decides which fields count. At 64 the line pitch and the reverse field are tested
  // and the position setting is not asked; for other positions those two fields are ignored.
  const uint32_t position = Field(record, kPositionField);
  if (position == kRepeated) {
    if (!InNodeRange(ctx, kStgIdCopyProtectLinePitch, Field(record, kPitchField)) ||
        Field(record, kReverseField) > 1)
      return false;
  } else if (!ApiStatusValueAllowed(ctx, kStgIdCopyProtectPosi, position)) {
    return false;
  }
  // The angle counts for a repeated mark or position 0. WriteMark stores 0 for the others, so
  // their angle field goes untested.
  if ((position == kRepeated || position == 0) &&
      !InNodeRange(ctx, kStgIdCopyProtectAngle, Field(record, kAngleField)))
    return false;
  const uint32_t outline = Field(record, kOutlineField);
  return outline == kOutlineNone || outline == kOutline || outline == kWhiteBackground;
}

// Expects a record that has passed MarkAllowed and, for mode 2, PatternAllowed, since its numeric
// writes are not checked. It returns false only when a text setting cannot be written.
bool WriteMark(StgContext* ctx, const void* record, uint32_t mode) {
  Write(ctx, kStgIdCopyProtectFuncSelectCopyGuard, mode == kGuardWithText ? 1 : 0);
  const uint32_t outline = Field(record, kOutlineField);
  if (mode == kPattern) {
    Write(ctx, kStgIdCopyProtectColor, Field(record, kColourField));
    Write(ctx, kStgIdCopyProtectDensity, Field(record, kDensityField));
    const uint32_t tile = Field(record, kTileField);
    // Tile 0 clears the mask switch but keeps the last tile in its setting, so that setting means
    // something only while the switch is on.
    Write(ctx, kStgIdCopyProtectFuncSelectMaskPattern, tile != 0 ? 1 : 0);
    if (tile != 0) Write(ctx, kStgIdTdmCopyProtectTileMask, tile);
    Write(ctx, kStgIdCopyProtectFuncSelectSwitchPattern, Field(record, kPatternField));
    // White background is turned on in mode 2 alone. In mode 3 an outline field of 255 changes
    // neither switch, because the later block handles just 0 and 3.
    if (outline == kWhiteBackground) {
      Write(ctx, kStgIdCopyProtectFuncSelectWhiteBackground, 1);
      Write(ctx, kStgIdCopyProtectFuncSelectOutline, 0);
    }
  }
  const uint32_t position = Field(record, kPositionField);
  if (position == kRepeated) {
    Write(ctx, kStgIdCopyProtectFuncSelectRepeat, 1);
    Write(ctx, kStgIdCopyProtectFuncSelectReverse, Field(record, kReverseField));
    Write(ctx, kStgIdCopyProtectLinePitch, Field(record, kPitchField));
  } else {
    Write(ctx, kStgIdCopyProtectPosi, position);
    Write(ctx, kStgIdCopyProtectFuncSelectRepeat, 0);
  }
  // With 45 in the angle field, position 64 stores 45 and position 3 stores 0, so no earlier slant
  // stays behind.
  Write(ctx, kStgIdCopyProtectAngle,
        position == kRepeated || position == 0 ? Field(record, kAngleField) : 0);
  // Keeps outline and white background from being on together: 3 writes 1 and 0, 0 writes 0 and 0,
  // and the 255 case above wrote 0 and 1.
  if (outline == kOutline || outline == kOutlineNone) {
    Write(ctx, kStgIdCopyProtectFuncSelectOutline, outline == kOutline ? 1 : 0);
    Write(ctx, kStgIdCopyProtectFuncSelectWhiteBackground, 0);
  }
  Write(ctx, kStgIdCopyProtectFontPoint, Field(record, kMarkSizeField));
  Write(ctx, kStgIdCopyProtectFontStyle, Field(record, kMarkStyleField));
  // A failed text write skips the font name, as the second call is not reached.
  return ApiWriteTextSetting(ctx, kStgIdCopyProtectChar,
                             ApiRecordText(record, kMarkTextField, kMarkTextBytes)) &&
         ApiWriteTextSetting(ctx, kStgIdCopyProtectFontName,
                             ApiRecordText(record, kMarkFontField, kMarkFontBytes));
}

// Fields that do not count for the mode and position are skipped, so leftovers in them do not fail
// a check.
bool MarkMatches(const StgContext* ctx, const void* record, uint32_t mode) {
  if (mode == kPattern) {
    // With a tile the tile setting is compared. With tile 0 that setting may hold an earlier tile,
    // so the mask switch has to be off instead.
    const uint32_t tile = Field(record, kTileField);
    if (ApiStatusStoredValue(ctx, kStgIdCopyProtectColor) != Field(record, kColourField) ||
        ApiStatusStoredValue(ctx, kStgIdCopyProtectDensity) != Field(record, kDensityField) ||
        (tile != 0 ? ApiStatusStoredValue(ctx, kStgIdTdmCopyProtectTileMask) != tile
                   : ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectMaskPattern) != 0) ||
        ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectSwitchPattern) !=
            Field(record, kPatternField))
      return false;
    if (Field(record, kOutlineField) == kWhiteBackground &&
        ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectWhiteBackground) == 0)
      return false;
  }
  const uint32_t position = Field(record, kPositionField);
  if (position == kRepeated) {
    if (ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectRepeat) == 0 ||
        ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectReverse) !=
            Field(record, kReverseField) ||
        ApiStatusStoredValue(ctx, kStgIdCopyProtectLinePitch) != Field(record, kPitchField))
      return false;
  } else if (ApiStatusStoredValue(ctx, kStgIdCopyProtectPosi) != position) {
    return false;
  }
  // For other positions WriteMark stored 0 in place of the record's angle, so a comparison there
  // would refuse a record it had just accepted.
  if ((position == kRepeated || position == 0) &&
      ApiStatusStoredValue(ctx, kStgIdCopyProtectAngle) != Field(record, kAngleField))
    return false;
  const uint32_t outline = Field(record, kOutlineField);
  const uint32_t outline_on = ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectOutline);
  const uint32_t white = ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectWhiteBackground);
  // The 255 case is not compared here; the mode 2 block above deals with it.
  if (outline == kOutline && (outline_on == 0 || white != 0)) return false;
  if (outline == kOutlineNone && (outline_on != 0 || white != 0)) return false;
  return ApiTextSettingAnsi(ctx, kStgIdCopyProtectChar) ==
             ApiRecordText(record, kMarkTextField, kMarkTextBytes) &&
         ApiTextSettingAnsi(ctx, kStgIdCopyProtectFontName) ==
             ApiRecordText(record, kMarkFontField, kMarkFontBytes) &&
         ApiStatusStoredValue(ctx, kStgIdCopyProtectFontPoint) == Field(record, kMarkSizeField) &&
         ApiStatusStoredValue(ctx, kStgIdCopyProtectFontStyle) == Field(record, kMarkStyleField);
}

}  // namespace

// --- Header and footer (47) -----------------------------------------------------------

int ApiSetHeaderFooter(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // The tests all come before the first setting is written, so a refusal by them leaves the
  // settings alone. A text write that fails further down does not.
  const uint32_t version = ApiRecordU32(record, 0);
  if (!ApiStatusVersionUsable(kApiStatusHeaderFooter, version) || MarginSwitchGrayed(ctx))
    return -1;
  const uint32_t parts = Field(record, kPartsField) & kPartBits;
  // The masked parts go back into the caller's record: 12 comes back as 4. This happens even when
  // a later test refuses the set.
  Put(record, kPartsField, parts);
  if (!PartsAllowed(ctx, record, parts)) return -1;
  const std::string font = ApiRecordText(record, kFontNameField, kFontNameBytes);
  const bool order = OrderInRecord(ctx, version);
  // With no part selected the font, size and order are not looked at, so a record that turns
  // everything off may leave them blank.
  if (parts != 0) {
    if (!FontInstalled(ctx, font)) return -1;
    if (!ApiStatusValueAllowed(ctx, kStgIdHFFontPoint, Field(record, kFontSizeField))) return -1;
    if (order && !ApiStatusValueAllowed(ctx, kStgIdHFFuncSelectOrder, Field(record, kOrderField)))
      return -1;
  }
  for (const Part& p : kParts) {
    const bool on = (parts & p.bit) != 0;
    // Written for each part, so one missing from the record is turned off, while its position and
    // form settings stay.
    Write(ctx, p.switch_id, on ? 1 : 0);
    if (!on) continue;
    Write(ctx, p.position_id, Field(record, p.position_field));
    Write(ctx, p.form_id, Field(record, p.form_field));
    if (IsTextPart(p) && Field(record, p.form_field) == kTextFromRecord &&
        !ApiWriteTextSetting(ctx, kStgIdHFString, ApiRecordText(record, kTextField, kTextBytes)))
      return -1;
  }
  // Turning off every part ends here and leaves the margin function and the font settings as they
  // were.
  if (parts == 0) return 1;
  Write(ctx, kStgIdFuncSelectMargin, 1);
  if (!ApiWriteTextSetting(ctx, kStgIdHFFontName, font)) return -1;
  Write(ctx, kStgIdHFFontPoint, Field(record, kFontSizeField));
  if (order) Write(ctx, kStgIdHFFuncSelectOrder, Field(record, kOrderField));
  return 1;
}

// An unselected part must have its switch at 0 and a selected one at exactly 1. The position, form
// and text of an unselected part are not compared.
int ApiCheckHeaderFooter(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t parts = Field(record, kPartsField) & kPartBits;
  for (const Part& p : kParts) {
    const bool on = (parts & p.bit) != 0;
    if (ApiStatusStoredValue(ctx, p.switch_id) != (on ? 1u : 0u)) return -1;
    if (!on) continue;
    if (ApiStatusStoredValue(ctx, p.position_id) != Field(record, p.position_field) ||
        ApiStatusStoredValue(ctx, p.form_id) != Field(record, p.form_field))
      return -1;
    // The text is compared only where the set would have stored it; under other forms the setting
    // may hold an earlier string.
    if (IsTextPart(p) && Field(record, p.form_field) == kTextFromRecord &&
        ApiTextSettingAnsi(ctx, kStgIdHFString) != ApiRecordText(record, kTextField, kTextBytes))
      return -1;
  }
  if (parts == 0) return 1;
  if (ApiTextSettingAnsi(ctx, kStgIdHFFontName) !=
          ApiRecordText(record, kFontNameField, kFontNameBytes) ||
      ApiStatusStoredValue(ctx, kStgIdHFFontPoint) != Field(record, kFontSizeField))
    return -1;
  // The version comes from the record here, so the caller has to fill it in before a check.
  if (OrderInRecord(ctx, ApiRecordU32(record, 0)) &&
      ApiStatusStoredValue(ctx, kStgIdHFFuncSelectOrder) != Field(record, kOrderField))
    return -1;
  return 1;
}

// The version argument, not the record, picks the layout and the size, so the size can be asked
// for with a null record.
int ApiGetHeaderFooter(StgContext* ctx, uint32_t code, void* record, uint32_t version) {
  if (!ApiStatusGetVersionUsable(ctx, kApiStatusHeaderFooter, version)) return -1;
  const auto size = static_cast<int>(ApiDocumentedRecordSize(code, version));
  if (record == nullptr) return size;
  uint32_t parts = 0;
  for (const Part& p : kParts) {
    // Position and form are reported for parts that are off as well; only the parts field tells
    // which are on. Date and text on give 1 + 4 = 5.
    if (ApiStatusStoredValue(ctx, p.switch_id) != 0) parts |= p.bit;
    Put(record, p.position_field, ApiStatusStoredValue(ctx, p.position_id));
    Put(record, p.form_field, ApiStatusStoredValue(ctx, p.form_id));
  }
  Put(record, kPartsField, parts);
  ApiPutRecordText(record, kTextField, kTextBytes, ApiTextSettingAnsi(ctx, kStgIdHFString));
  ApiPutRecordText(record, kFontNameField, kFontNameBytes,
                   ApiTextSettingAnsi(ctx, kStgIdHFFontName));
  Put(record, kFontSizeField, ApiStatusStoredValue(ctx, kStgIdHFFontPoint));
  // A record below version 2 does not have this field, so it must not be written there. From
  // version 2 on, a missing capability gives 0 and not whatever the caller left in the field.
  if (ApiStatusVersionOf(kApiStatusHeaderFooter, version) >= 2)
    Put(record, kOrderField,
        ApiStatusCapabilityOffered(ctx, kApiCapHeaderOrder)
            ? ApiStatusStoredValue(ctx, kStgIdHFFuncSelectOrder)
            : 0);
  return size;
}

// --- Copy protection (55) --------------------------------------------------------------

int ApiSetCopyProtect(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  const uint32_t mode = Field(record, kModeField);
  // With a switch, mode 0 turns the function off and the rest of the record is ignored. Without
  // one, mode 0 runs on to the mode test and is refused.
  if (switch_id != 0) {
    if (mode == kOff) {
      Write(ctx, switch_id, 0);
      return 1;
    }
    // Turned on before the mode and the mark fields are tested, so a -1 from below leaves it at 1.
    Write(ctx, switch_id, 1);
  }
  // The copy guard alone needs no mark fields. The text setting is rewritten too, because the
  // check and get handlers tell mode 1 from mode 3 by whether it is empty.
  if (mode == kGuard) {
    Write(ctx, kStgIdCopyProtectFuncSelectCopyGuard, 1);
    return ApiWriteTextSetting(ctx, kStgIdCopyProtectChar, "") ? 1 : -1;
  }
  if (mode != kPattern && mode != kGuardWithText) return -1;
  if (mode == kPattern && !PatternAllowed(ctx, record)) return -1;
  if (!MarkAllowed(ctx, record)) return -1;
  return WriteMark(ctx, record, mode) ? 1 : -1;
}

// A code without a switch fails for each mode. After that test a record with mode 0 passes
// whatever is stored.
int ApiCheckCopyProtect(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  if (switch_id == 0) return -1;
  const uint32_t mode = Field(record, kModeField);
  if (mode == kOff) return 1;
  if (ApiStatusStoredValue(ctx, switch_id) == 0) return -1;
  const bool guard = ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectCopyGuard) != 0;
  const std::string text = ApiTextSettingAnsi(ctx, kStgIdCopyProtectChar);
  switch (mode) {
    case kGuard:
      return guard && text.empty() ? 1 : -1;
    // After its guard test this mode shares the text and mark comparison with mode 2.
    case kGuardWithText:
      if (!guard) return -1;
      [[fallthrough]];
    case kPattern:
      return !text.empty() && MarkMatches(ctx, record, mode) ? 1 : -1;
    default:
      return -1;
  }
}

// Without the capability the answer is -1 even when only the size is asked for.
int ApiGetCopyProtect(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  if (!ApiStatusCapabilityOffered(ctx, kApiCapCopyProtect)) return -1;
  const int bytes = static_cast<int>(ApiDocumentedRecordSize(code, 0));
  if (record == nullptr) return bytes;
  const bool guard = ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectCopyGuard) != 0;
  const std::string text = ApiTextSettingAnsi(ctx, kStgIdCopyProtectChar);
  uint32_t mode = kOff;
  // With the switch on, guard and text together give 3, text without the guard gives 2, and the
  // guard without text gives 1. With the switch off the mode is 0 whatever else is stored.
  if (ApiStatusStoredValue(ctx, ApiFindStatusSwitch(code)) != 0)
    mode = guard && !text.empty() ? kGuardWithText
           : !text.empty()        ? kPattern
           : guard                ? kGuard
                                  : kOff;
  Put(record, kModeField, mode);
  Put(record, kColourField, ApiStatusStoredValue(ctx, kStgIdCopyProtectColor));
  Put(record, kDensityField, ApiStatusStoredValue(ctx, kStgIdCopyProtectDensity));
  // The stored tile outlives its switch, so a mask that is off has to be reported as 0; a later
  // set from this record would otherwise turn it on again.
  Put(record, kTileField,
      ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectMaskPattern) != 0
          ? ApiStatusStoredValue(ctx, kStgIdTdmCopyProtectTileMask)
          : 0);
  Put(record, kPatternField, ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectSwitchPattern));
  // The repeat switch is asked first, since the position setting may still hold the last single
  // position.
  Put(record, kPositionField,
      ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectRepeat) != 0
          ? kRepeated
          : ApiStatusStoredValue(ctx, kStgIdCopyProtectPosi));
  Put(record, kReverseField, ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectReverse));
  Put(record, kPitchField, ApiStatusStoredValue(ctx, kStgIdCopyProtectLinePitch));
  // If both switches were on, the outline would be the one reported.
  Put(record, kOutlineField,
      ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectOutline) != 0 ? kOutline
      : ApiStatusStoredValue(ctx, kStgIdCopyProtectFuncSelectWhiteBackground) != 0
          ? kWhiteBackground
          : kOutlineNone);
  ApiPutRecordText(record, kMarkTextField, kMarkTextBytes, text);
  ApiPutRecordText(record, kMarkFontField, kMarkFontBytes,
                   ApiTextSettingAnsi(ctx, kStgIdCopyProtectFontName));
  Put(record, kMarkSizeField, ApiStatusStoredValue(ctx, kStgIdCopyProtectFontPoint));
  Put(record, kMarkStyleField, ApiStatusStoredValue(ctx, kStgIdCopyProtectFontStyle));
  Put(record, kAngleField, ApiStatusStoredValue(ctx, kStgIdCopyProtectAngle));
  return bytes;
}
