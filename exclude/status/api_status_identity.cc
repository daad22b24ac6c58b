/*
 * Handles two records whose meaning depends on a selector inside them: the job identity record by
 * its sub-code, the preset record by its preset number. Identity sub-codes are tied to activation
 * levels, and below the level a handler mostly answers success without touching anything. Sets go
 * to the settings and, for the user code and the job stamp, on to their stores. Presets are
 * numbered from 1 in the record but from 0 in the setting and the preset list, so the handlers
 * convert at each crossing. Record sizes come from the dispatcher's table.
 */
#include "exclude/status/api_status_identity.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/devmode/validation.h"
#include "common/dsc/image.h"
#include "common/env/api_bridges.h"
#include "common/env/ini_paths.h"
#include "common/env/job_control.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/stamps.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/caps/api_cap_scopes.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_layout.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"

namespace {

// The module's version marker, as the module carries it.
constexpr char kCoreVersionMarker[] = "********CoreVersion=6.654********";

// --- Job identity (50) ----------------------------------------------------------------

// The record's size stands once, with the dispatcher's.
uint32_t IdentityBytes() { return ApiDocumentedRecordSize(kApiStatusIdentity, 0); }
constexpr size_t kSubcodeField = 4;
constexpr size_t kText1Field = 8, kText1Bytes = 16;
constexpr size_t kValue1Field = 24, kValue2Field = 28;
constexpr size_t kText2Field = 40, kText2Bytes = 260;

// Sub-codes 249 to 252 have no name here. They and 253 fall to the default branches, which
// recognise them by range in the set and through SelectableSettingOf in the get.
enum Subcode : uint32_t {
  kVersions = 0,
  kUserCode = 246,
  kJobStamp = 247,
  kNotSettable = 248,  // 248-253: not settable
  kLastSelectable = 253,
  kSetting704 = 254,
  kTrackId = 256,
};
constexpr int32_t kUserCodeLevel = 13;
constexpr int32_t kJobStampLevel = 12;
constexpr int32_t kTrackIdLevel = 10;
constexpr size_t kLongestUserCode = 8;
// Counts text bytes without the terminator; the get therefore passes one more as its field size.
constexpr size_t kTrackIdBytes = 20;
// The user code's control: it must not be grayed for a tool to set the code.
constexpr uint32_t kUserCodeDialog = 1010;
constexpr uint32_t kUserCodeControl = 2570;
constexpr uint32_t kTestGrayed = 2;
// The job-control item and field of the user code.
constexpr uint32_t kJcUserCodeItem = 1;
constexpr uint32_t kJcUserCodeField = 1;
// Room for the longest user code, 8 digits, and its terminator.
constexpr size_t kJcUserCodeChars = 9;
constexpr uint32_t kUncountedStamp = 256;

// Sub-codes 249-253: the setting whose value a get reports.
uint32_t SelectableSettingOf(uint32_t subcode) {
  switch (subcode) {
    case 249:
      return kStgIdExtOutputIndexRotation;
    case 250:
      return kStgIdFuncSelectReverseCover;
    case 251:
      return kStgIdScaleCentering;
    case 252:
      return kStgIdFuncSelectChapter;
    case 253:
      return kStgIdFuncSelectBack;
    default:
      // 0 tells the get that the sub-code reports no setting, and the record is then left as it
      // was.
      return 0;
  }
}

// Levels are cumulative: a test for 12 also passes at 13 and 14.
bool Level(int32_t level) { return ApiGetActiveLevel() >= level; }
// Returns -1 so that a handler can record the reason and leave in one statement.
int Fail(StgContext* ctx, int32_t error) {
  ApiSetContextLastError(ctx, error);
  return -1;
}
// An empty text passes, so a caller that needs at least one digit must test for that itself.
bool AllDigits(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}
bool UserCodeControlEnabled(StgContext* ctx) {
  return ApiIsDialogControlEnabled(ctx, kUserCodeDialog, kUserCodeControl, kTestGrayed) == 1;
}

int SetUserCode(StgContext* ctx, const void* record) {
  // Below the level the set is ignored but answers success, so the caller sees no failure and
  // nothing is stored.
  if (!Level(kUserCodeLevel)) return 1;
  if (!UserCodeControlEnabled(ctx)) return -1;
  if (EnvIsUserAdmin() == FALSE) return Fail(ctx, kApiErrorAdminRequired);
  const std::string code = ApiRecordText(record, kText2Field, kText2Bytes);
  // The character test comes before the length test: \"12a\" fails with the bad-character error,
  // while an empty code or one of nine digits gives a plain -1 with no error set here.
  if (!AllDigits(code)) return Fail(ctx, kApiErrorBadCharacter);
  if (code.empty() || code.size() > kLongestUserCode) return -1;
  if (!ApiWriteTextSetting(ctx, kStgIdUserCode, code)) return -1;
  WCHAR held[kJcUserCodeChars] = {};
  // The read only probes whether the store holds the item; the text itself is not used. If the
  // read fails the job-control item is stored, otherwise the user code data is.
  if (!EnvJobControlReadItem(ctx->printer, kJcUserCodeItem, kEnvJcValueText, held, sizeof held))
    ApiStoreJobControlItem(ctx, kJcUserCodeField);
  else
    ApiStoreUserCodeData(ctx);
  return 1;
}

// Stored stamp n (1-based, as capability 32 lists it) saved again as stamp
// 256; the context's settings are rolled back afterwards.
int SetJobStamp(StgContext* ctx, const void* record) {
  if (!Level(kJobStampLevel)) return 1;
  const uint32_t stamp = ApiRecordU32(record, kValue1Field);
  // 0 would wrap around in the stamp - 1 below, and 256 is the slot this function writes, so
  // neither can be a source.
  if (stamp == kUncountedStamp || stamp == 0) return -1;
  std::vector<uint32_t> listed;
  if (!ApiStatusCapabilityList(ctx, kApiCapStamps, &listed) ||
      std::find(listed.begin(), listed.end(), stamp) == listed.end())
    return -1;
  // Lives until the function returns, so both the load and the store below happen inside the
  // change, and each later return ends it.
  ApiRolledBackChange change(ctx);
  if (!change.ok()) return -1;
  // Both stamp texts are emptied first, so that what the context held before cannot stay beside
  // the loaded stamp and be saved with it.
  ApiWriteTextSetting(ctx, kStgIdWmChar, "");
  ApiWriteTextSetting(ctx, kStgIdWmImage, "");
  // The record counts stamps from 1 and the load from 0: stamp 3 loads index 2. The store takes
  // 256 as it is.
  if (EnvLoadStamp(ctx, stamp - 1) == FALSE) return -1;
  return EnvStoreStamp(ctx, kUncountedStamp) ? 1 : -1;
}

int SetTrackId(StgContext* ctx, const void* record) {
  if (!Level(kTrackIdLevel)) return 1;
  const std::string text = ApiRecordText(record, kText2Field, kText2Bytes);
  // A longer text is cut, not refused: of 25 bytes the first 20 are stored.
  return ApiWriteTextSetting(ctx, kStgIdTrackID, text.substr(0, kTrackIdBytes)) ? 1 : -1;
}

void GetVersions(const StgContext* ctx, void* record) {
  std::string file_version;
  // Without an image the version text stays empty, and the field is still written.
  if (ctx->image != nullptr) {
    char ansi[kText1Bytes] = {};
    EnvWideToAnsi(ansi, DscImageFileVersion(ctx->image), static_cast<int>(sizeof ansi));
    file_version = ansi;
  }
  ApiPutRecordText(record, kText1Field, kText1Bytes, file_version);
  ApiPutRecordText(record, kText2Field, kText2Bytes, ApiCoreVersion());
}

int GetUserCode(StgContext* ctx, void* record) {
  if (!Level(kUserCodeLevel)) return static_cast<int>(IdentityBytes());
  ApiPutRecordU32(record, kValue1Field, UserCodeControlEnabled(ctx) ? 1 : 0);
  // Loads the field from job control before the setting is read, so the order of these two lines
  // matters.
  ApiJcLoadFields(ctx, kJcUserCodeField);
  const std::string code = ApiTextSettingAnsi(ctx, kStgIdUserCode);
  // An empty or overlong code is not reported; the text field then keeps what the caller had in
  // it, and the answer is still the record size.
  if (!code.empty() && code.size() <= kLongestUserCode)
    ApiPutRecordText(record, kText2Field, kText2Bytes, code);
  return static_cast<int>(IdentityBytes());
}

// --- Presets (56) -----------------------------------------------------------------------

constexpr uint32_t kPresetVersion = 2;
// The record's size stands once, with the dispatcher's.
uint32_t PresetBytes() { return ApiDocumentedRecordSize(kApiStatusPreset, kPresetVersion); }
constexpr size_t kPresetNameField = 264, kPresetNameBytes = 37;
// The fields adjoin: the name ends at 264 + 37 = 301, where the comment starts, and the comment
// ends at 301 + 513 = 814.
constexpr size_t kPresetCommentField = 301, kPresetCommentBytes = 513;
constexpr size_t kPresetNumberField = 816;
// Up to this level a get needs a preset number.
constexpr int32_t kCurrentPresetLevel = 14;
constexpr uint64_t kNoPreset = 255;

int32_t PresetNumber(const void* record) {
  // Read as signed, so 0xFFFFFFFF becomes -1 and the handlers' range tests refuse it as negative.
  return static_cast<int32_t>(ApiRecordU32(record, kPresetNumberField));
}

// The list text of preset slot n ("PresetList<n>Name" or "...Comment") in
// the ANSI code page, cut to the field.
std::string PresetText(StgContext* ctx, int n, int kind, size_t field_bytes) {
  WCHAR key[kEnvListKeyChars];
  if (!EnvFormatPresetKey(key, kEnvListKeyChars, n, kind)) return "";
  WCHAR text[kEnvListTextChars] = {};
  EnvIniReadString(EnvGetListSectionName(ctx), key, u"", text, kEnvListTextChars,
                   EnvGetPrivateIniPath(ctx));
  // The buffer is as large as the record field, which limits the converted text to what the field
  // can take.
  std::vector<char> ansi(field_bytes, 0);
  EnvWideToAnsi(ansi.data(), text, static_cast<int>(ansi.size()));
  return ansi.data();
}

// The list keeps line breaks as a backslash and the letter n.
std::string WithLineBreaks(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The length test keeps a backslash at the end of the text from looking past it; such a
    // backslash is copied unchanged. Two characters become two, so a text that was cut to its
    // field still fits.
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n') {
      out += "\r\n";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string ApiCoreVersion() {
  const std::string marker = kCoreVersionMarker;
  const size_t equals = marker.find('=');
  if (equals == std::string::npos) return "";
  // The search starts after the equals sign to skip the leading stars. Here the sign is at 19 and
  // the next star at 25, so 25 - 19 - 1 = 5 characters are taken: \"6.654\".
  const size_t star = marker.find('*', equals + 1);
  return marker.substr(equals + 1,
                       star == std::string::npos ? std::string::npos : star - equals - 1);
}

// --- Job identity (50) ------------------------------------------------------------------

int ApiSetJobIdentity(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const uint32_t subcode = ApiRecordU32(record, kSubcodeField);
  switch (subcode) {
    case kUserCode:
      return SetUserCode(ctx, record);
    case kJobStamp:
      return SetJobStamp(ctx, record);
    case kSetting704: {
      if (!Level(kJobStampLevel)) return 1;
      const uint32_t value = ApiRecordU32(record, kValue1Field);
      if (!ApiStatusValueAllowed(ctx, kStgIdFolvane, value)) return -1;
      return StgSetValue(ctx, kStgIdFolvane, value) ? 1 : -1;
    }
    case kTrackId:
      return SetTrackId(ctx, record);
    default:
      // From level 12 on, 248 to 253 fail with an error of their own. Below that level, and for
      // any other sub-code without a case, the set does nothing and answers 1.
      if (subcode >= kNotSettable && subcode <= kLastSelectable && Level(kJobStampLevel))
        return Fail(ctx, kApiErrorSubcodeNotSettable);
      return 1;
  }
}

int ApiCheckJobIdentity(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // Only sub-code 254 is compared. Below level 12 its set writes nothing, so the check answers 1
  // there too instead of reporting a difference.
  if (ApiRecordU32(record, kSubcodeField) != kSetting704 || !Level(kJobStampLevel)) return 1;
  return StgGetValue(ctx, kStgIdFolvane) == ApiRecordU32(record, kValue1Field) ? 1 : -1;
}

int ApiGetJobIdentity(StgContext* ctx, uint32_t, void* record, uint32_t) {
  // Must come first, because the sub-code is read from the record.
  if (record == nullptr) return static_cast<int>(IdentityBytes());
  const uint32_t subcode = ApiRecordU32(record, kSubcodeField);
  switch (subcode) {
    case kVersions:
      GetVersions(ctx, record);
      break;
    case kUserCode:
      return GetUserCode(ctx, record);
    case kJobStamp:
      if (Level(kJobStampLevel)) return Fail(ctx, kApiErrorSubcodeNotReadable);
      break;
    case kNotSettable:
      if (!Level(kJobStampLevel)) break;
      // The first value 0 passes, and 1 passes when the second value is not 0. So 1 with 0, or a
      // first value of 2, is refused.
      if (ApiRecordU32(record, kValue1Field) == 0) break;
      if (ApiRecordU32(record, kValue1Field) == 1 && ApiRecordU32(record, kValue2Field) != 0) break;
      return Fail(ctx, kApiErrorRefused);
    case kSetting704:
      if (Level(kJobStampLevel))
        ApiPutRecordU32(record, kValue1Field,
                        static_cast<uint32_t>(StgGetValue(ctx, kStgIdFolvane)));
      break;
    case kTrackId:
      if (Level(kTrackIdLevel))
        ApiPutRecordText(record, kText2Field, kTrackIdBytes + 1,
                         ApiTextSettingAnsi(ctx, kStgIdTrackID));
      break;
    default:
      // An item that cannot be selected is reported as 0, whatever value its setting holds.
      if (const uint32_t id = SelectableSettingOf(subcode); id != 0 && Level(kJobStampLevel))
        ApiPutRecordU32(record, kValue1Field,
                        ApiIsItemSelectable(ctx, id, 0, 3) == 1
                            ? static_cast<uint32_t>(StgGetValue(ctx, id))
                            : 0);
      break;
  }
  return static_cast<int>(IdentityBytes());
}

// --- Presets (56) -----------------------------------------------------------------------

int ApiSetPreset(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  // Version 1 has no fields, and 0 or a newer one counts as version 1.
  const uint32_t version = ApiRecordU32(record, 0);
  if (!ApiStatusVersionUsable(kApiStatusPreset, version) ||
      ApiStatusVersionOf(kApiStatusPreset, version) != kPresetVersion)
    return -1;
  const int32_t number = PresetNumber(record);
  // The sign is tested before the cast, so a negative number cannot turn into a large count. With
  // 5 presets, 1 to 5 are accepted.
  if (number <= 0 || static_cast<uint32_t>(number) > EnvGetPresetCount(ctx)) return -1;
  // The setting counts from 0, so preset 3 is stored as 2, the same index that is applied next.
  StgSetValue(ctx, kStgIdPresetNo, static_cast<uint64_t>(number - 1));
  if (EnvApplyPresetSlot(ctx, number - 1) == FALSE) return -1;
  // Runs only after the slot was applied, so a failed apply does not reach the printer-wide store.
  ApiStorePrinterWide(ctx);
  return 1;
}

int ApiCheckPreset(StgContext* ctx, uint32_t, void* record, uint8_t*, int) {
  const int32_t number = PresetNumber(record);
  // Excluding 0 and below keeps number - 1 from becoming a huge unsigned value in the comparison.
  return number > 0 && StgGetValue(ctx, kStgIdPresetNo) == static_cast<uint64_t>(number - 1) ? 1
                                                                                             : -1;
}

int ApiGetPreset(StgContext* ctx, uint32_t, void* record, uint32_t version) {
  // Tested before the record, so a size query fails as well when presets are not offered.
  if (!ApiStatusCapabilityOffered(ctx, kApiCapPresets)) return -1;
  if (record == nullptr) return static_cast<int>(PresetBytes());
  if (!ApiStatusVersionUsable(kApiStatusPreset, version)) return Fail(ctx, kApiErrorVersion);
  // Version 0 fills the version-1 fields, and version 1 has none.
  if (ApiStatusVersionOf(kApiStatusPreset, version) != kPresetVersion)
    return static_cast<int>(PresetBytes());
  int32_t number = PresetNumber(record);
  const uint32_t count = EnvGetPresetCount(ctx);
  // Number 0 asks for the current preset, which is answered from level 14 on; lower levels must
  // name a preset.
  if (number == 0 && ApiGetActiveLevel() < kCurrentPresetLevel) return Fail(ctx, kApiErrorRefused);
  if (number < 0 || static_cast<uint32_t>(number) > count) return Fail(ctx, kApiErrorRefused);
  if (number == 0) {
    const uint64_t current = StgGetValue(ctx, kStgIdPresetNo);
    // With no preset current the call succeeds but leaves name and comment as the caller passed
    // them.
    if (current == kNoPreset) return static_cast<int>(PresetBytes());
    // Back to counting from 1, so that both ways of choosing a preset meet in the number - 1
    // below.
    number = static_cast<int32_t>(current) + 1;
  }
  ApiPutRecordText(record, kPresetNameField, kPresetNameBytes,
                   PresetText(ctx, number - 1, kEnvPresetKeyName, kPresetNameBytes));
  ApiPutRecordText(
      record, kPresetCommentField, kPresetCommentBytes,
      WithLineBreaks(PresetText(ctx, number - 1, kEnvPresetKeyComment, kPresetCommentBytes)));
  return static_cast<int>(PresetBytes());
}
