#include "exclude/caps/api_cap_stores.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/list_request.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/quality_sets.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/caps/api_cap_lists.h"
#include "exclude/caps/api_cap_scopes.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_tables.h"

namespace {

// The first entry of the stamp list: no stamp.
constexpr uint32_t kNoStamp = 256;
// The first entry of the quality-set list: the driver interface's own set,
// and the value of tdmUserPrintMacro that names quality set n (n + 32).
constexpr uint32_t kInterfaceQuality = 160;
constexpr uint32_t kQualityMacroBase = 32;
// Stamp kinds and the member that names each.
constexpr uint64_t kStampText = 1, kStampFlagText = 128, kStampImage = 2, kStampImageFile = 3;
// Colour-matching profile n is offered as 200 + n.
constexpr uint32_t kProfileValueBase = 200;
// Names of the list requests and of the stores are read into buffers of
// these many characters.
constexpr size_t kProfileNameChars = 64;
constexpr size_t kStoreTextChars = 260;
// The quality set name is read within the member's size in bytes.
constexpr size_t kMaxNameBytes = 64;

// A list count read from a store, kept so that count + 1 stays an answer.
int32_t StoreCount(uint32_t n) {
  return static_cast<int32_t>(std::min<uint32_t>(n, INT32_MAX - 1));
}

const ApiCapabilityEntry& Row(uint32_t id) {
  static constexpr ApiCapabilityEntry kNone = {};
  const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
  return row != nullptr ? *row : kNone;
}

bool WatermarksOn(StgContext* ctx) {
  return ApiAnswerOnContext(ctx, kApiCapWatermark, nullptr) == 1;
}

// The setting's text, up to `capacity` characters.
std::u16string TextOf(const StgContext* ctx, uint32_t setting_id, size_t capacity) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
  std::vector<WCHAR> text(capacity + 1, u'\0');
  if (row == nullptr || StgGetStringValue(ctx, row, text.data(), text.size()) == nullptr) return {};
  return std::u16string(text.data());
}

// Narrows a name into an entry; a name that does not fit is cut.
void PutCut(char* entry, size_t width, const std::u16string& name) {
  std::memset(entry, 0, width);
  ApiPutAnsiName(entry, width, name.c_str(), name.size());
}

// Applies quality set n: the slots for the user's sets, the key form for
// the interface's own (128).
void ApplyQuality(StgContext* ctx, int64_t n) {
  WCHAR key[kEnvListKeyChars];
  if (n >= 0 && n <= INT32_MAX && EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(n)))
    EnvApplyQualityByKey(ctx, key);
}

// The values of capability 271, built inside the caller's change.
std::vector<uint32_t> QualityValues(StgContext* ctx) {
  std::vector<uint32_t> values = {kInterfaceQuality};
  if (ApiIsSettingOffered(ctx, kStgIdUserPrintMacro) == 0) return values;
  const int32_t count = StoreCount(EnvGetQualityCount(ctx));
  for (int32_t i = 0; i < count; ++i) {
    EnvApplyQualitySlot(ctx, i);
    values.push_back(static_cast<uint32_t>(StgGetValue(ctx, kStgIdUserPrintMacro)));
  }
  return values;
}

// The option values of the colour-matching mode with tdmAdjustMode off;
// -1 becomes an empty list.
std::vector<uint32_t> MatchingModes(StgContext* ctx) {
  ApiAdjustModeOff off(ctx);
  std::vector<uint32_t> modes;
  const int32_t count = ApiListOptionValues(ctx, nullptr, 0, kStgIdColorMatchingMode);
  if (count <= 0) return modes;
  modes.resize(static_cast<size_t>(count));
  const int32_t again =
      ApiListOptionValues(ctx, modes.data(), modes.size(), kStgIdColorMatchingMode);
  modes.resize(static_cast<size_t>(std::clamp(again, 0, count)));
  return modes;
}

}  // namespace

int32_t ApiGetColourProfileCount(StgContext* ctx) {
  StgListRequestRecord record = {};
  if (StgListRequest(ctx, kStgListCmmCount, &record) == 0) return 0;
  return std::max(record.r[0], 0);
}

int ApiGetColourProfileName(StgContext* ctx, int32_t index, WCHAR* name, size_t capacity) {
  StgListRequestRecord record = {};
  record.r[0] = index;
  record.text = name;
  record.text_capacity = capacity;
  return StgListRequest(ctx, kStgListCmmName, &record) != 0 ? 1 : 0;
}

int32_t ApiCapStamps(StgContext* ctx, uint32_t, void* out) {
  if (!WatermarksOn(ctx)) return 0;
  const int32_t count = StoreCount(EnvGetStampCount(ctx));
  if (out == nullptr) return count + 1;
  std::vector<uint32_t> values = {kNoStamp};
  {
    ApiRolledBackChange change(ctx);
    if (!change.ok()) return -1;
    for (int32_t n = 0; n < count; ++n) {
      EnvLoadStamp(ctx, static_cast<uint32_t>(n));
      values.push_back(static_cast<uint32_t>(StgGetValue(ctx, kStgIdWmID) + 1));
    }
  }
  return ApiPutValues(out, values);
}

int32_t ApiCapStampNames(StgContext* ctx, uint32_t id, void* out) {
  if (!WatermarksOn(ctx)) return 0;
  const int32_t count = StoreCount(EnvGetStampCount(ctx));
  if (out == nullptr) return count + 1;
  const size_t width = Row(id).width;
  auto* entries = static_cast<char*>(out);
  std::memset(entries, 0, width);
  ApiRolledBackChange change(ctx);
  if (!change.ok()) return -1;
  for (int32_t n = 0; n < count; ++n) {
    char* entry = entries + static_cast<size_t>(n + 1) * width;
    std::memset(entry, 0, width);
    EnvLoadStamp(ctx, static_cast<uint32_t>(n));
    const uint64_t kind = StgGetValue(ctx, kStgIdWmKind);
    uint32_t member = 0;
    if (kind == kStampText || kind == kStampFlagText) member = kStgIdWmCharName;
    if (kind == kStampImage || kind == kStampImageFile) member = kStgIdWmImageName;
    if (member != 0) PutCut(entry, width, TextOf(ctx, member, kStoreTextChars));
  }
  return count + 1;
}

int32_t ApiCapPresets(StgContext* ctx, uint32_t, void* out) {
  const int32_t count = StoreCount(EnvGetPresetCount(ctx));
  std::vector<uint32_t> values;
  for (int32_t i = 1; i <= count; ++i) values.push_back(static_cast<uint32_t>(i));
  return ApiPutValues(out, values);
}

int32_t ApiCapPresetNames(StgContext* ctx, uint32_t id, void* out) {
  const int32_t count = StoreCount(EnvGetPresetCount(ctx));
  if (out == nullptr || count == 0) return count;
  const size_t width = Row(id).width;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const LPCWSTR section = EnvGetListSectionName(ctx);
  for (int32_t i = 0; i < count; ++i) {
    char* entry = static_cast<char*>(out) + static_cast<size_t>(i) * width;
    WCHAR key[kEnvListKeyChars];
    WCHAR name[kStoreTextChars + 1] = {};
    if (EnvFormatPresetKey(key, kEnvListKeyChars, i, kEnvPresetKeyName))
      EnvIniReadString(section, key, u"", name, kStoreTextChars + 1, ini.c_str());
    PutCut(entry, width, name);
  }
  return count;
}

// What capability 271 counts, without loading the sets.
static int32_t QualityCount(StgContext* ctx) {
  if (ApiIsSettingOffered(ctx, kStgIdUserPrintMacro) == 0) return 1;
  return StoreCount(EnvGetQualityCount(ctx)) + 1;
}

int32_t ApiCapQualitySets(StgContext* ctx, uint32_t, void* out) {
  if (out == nullptr) return QualityCount(ctx);
  std::vector<uint32_t> values;
  {
    ApiRolledBackChange change(ctx);
    if (!change.ok()) return -1;
    values = QualityValues(ctx);
  }
  return ApiPutValues(out, values);
}

int32_t ApiCapQualitySetNames(StgContext* ctx, uint32_t id, void* out) {
  if (out == nullptr) return QualityCount(ctx);
  const size_t width = Row(id).width;
  ApiRolledBackChange change(ctx);
  if (!change.ok()) return -1;
  const std::vector<uint32_t> values = QualityValues(ctx);
  const StgItemRow* name_row = StgFindEntry(&ctx->tables, kStgIdUserSetName);
  const size_t member_bytes =
      name_row != nullptr ? std::min<size_t>(StgTypeSize(name_row->type), kMaxNameBytes) : 0;
  const size_t limit = member_bytes != 0 ? std::min(width, member_bytes) : width;
  bool all_fit = true;
  for (size_t i = 0; i < values.size(); ++i) {
    char* entry = static_cast<char*>(out) + i * width;
    std::memset(entry, 0, width);
    ApplyQuality(ctx, static_cast<int64_t>(values[i]) - kQualityMacroBase);
    const std::u16string name = TextOf(ctx, kStgIdUserSetName, kStoreTextChars);
    // The member's bytes bound the conversion as well as the entry.
    all_fit = ApiPutAnsiName(entry, limit, name.c_str(), name.size()) && all_fit;
  }
  return all_fit ? ApiPutValues(nullptr, values) : -1;
}

int32_t ApiCapMatchingModes(StgContext* ctx, uint32_t, void* out) {
  std::vector<uint32_t> values = MatchingModes(ctx);
  const int32_t profiles = ApiGetColourProfileCount(ctx);
  for (int32_t n = 0; n < profiles; ++n) values.push_back(kProfileValueBase + n);
  return ApiPutValues(out, values);
}

int32_t ApiCapMatchingModeNames(StgContext* ctx, uint32_t id, void* out) {
  const size_t width = Row(id).width;
  int32_t modes = 0;
  {
    ApiAdjustModeOff off(ctx);
    const int32_t count =
        ApiListOptionValueNames(ctx, nullptr, 0, kStgIdColorMatchingMode, width, 1);
    modes = std::max(count, 0);
    if (out != nullptr && modes > 0) {
      const int32_t again =
          ApiListOptionValueNames(ctx, static_cast<char*>(out), static_cast<size_t>(modes),
                                  kStgIdColorMatchingMode, width, 1);
      if (again < 0) modes = 0;
    }
  }
  const int32_t profiles = ApiGetColourProfileCount(ctx);
  if (out == nullptr) return modes + profiles;
  bool all_fit = true;
  {
    // Reading a name selects its entry into the settings: rolled back.
    ApiRolledBackChange change(ctx);
    if (!change.ok()) return -1;
    for (int32_t n = 0; n < profiles; ++n) {
      WCHAR name[kProfileNameChars] = {};
      if (ApiGetColourProfileName(ctx, n, name, kProfileNameChars) == 0) continue;
      char* entry = static_cast<char*>(out) + static_cast<size_t>(modes + n) * width;
      std::memset(entry, 0, width);
      all_fit = ApiPutAnsiName(entry, width, name, kProfileNameChars) && all_fit;
    }
  }
  return all_fit ? modes + profiles : -1;
}
