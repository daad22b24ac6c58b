/*
 * Small helpers the companion interface shares: model flags from an INI file, temporary copies of
 * parts of the settings block, decoding of single members from a saved block, and a handful of
 * yes-or-no questions about settings, fonts and stamps. The copy functions work in pairs, where
 * the restore call ends the life of what the copy call returned. Member decoding goes through one
 * locator that checks bounds before a byte is read. Most questions answer 0 when the context is
 * null.
 */
#include "exclude/driver/api_support.h"

#include <cstring>
#include <iterator>

#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_lists.h"
#include "platform/base/wstr.h"
#include "platform/store/ini.h"
#include "platform/user/desktop_dc.h"

namespace {

// The flag word's bits.
constexpr int32_t kFuncWatermark128 = 1;
// These are masks, not bit numbers: a flag word of 6 sets this one and the next, but not the
// first.
constexpr int32_t kFuncColourMode255 = 2;
constexpr int32_t kFuncFlag57 = 4;

// A colour setting and its copies for objects 0, 1 and 2 (text, graphics,
// images); the first row of a setting wins.
struct PerObjectRow {
  uint32_t setting;
  uint32_t copies[3];
};
constexpr PerObjectRow kPerObjectColour[] = {
    {kStgIdTdmDitherType, {967, 968, 969}},
    {kStgIdColorMatchingMode, {961, 962, 963}},
    {kStgIdColorMode, {964, 965, 966}},
    {kStgIdTdmICMIntent, {958, 959, 960}},
    {kStgIdQualityFuncColorRevision, {1043, 1059, 1075}},
    {kStgIdBrightness, {970, 971, 972}},
    {kStgIdContrast, {973, 974, 975}},
    {kStgIdSaturation, {976, 977, 978}},
    {kStgIdColorBalanceR, {979, 980, 981}},
    {kStgIdColorBalanceG, {982, 983, 984}},
    {kStgIdColorBalanceB, {985, 986, 987}},
};
constexpr uint64_t kAdjustPerObject = 1;
constexpr uint64_t kUserMacroQuality = 160;

// Returns null when the allocation fails; otherwise the caller owns the copy and must release it
// with StgFreeMem.
BYTE* CopyBytes(const BYTE* from, size_t size) {
  auto* copy = static_cast<BYTE*>(StgAllocZero(size));
  if (copy != nullptr) std::memcpy(copy, from, size);
  return copy;
}

// The face a font test looks for, and whether the enumeration met it; one
// per call, so that concurrent tests do not see each other's answer.
struct FaceSearch {
  WCHAR name[LF_FACESIZE + 1];
  bool found;
};

// Returning 1 goes on to the next font and 0 ends the enumeration at the first match. Names that
// begin with @ are the vertical-writing variants of a face and are passed over.
int CALLBACK MatchTrueTypeFace(const LOGFONTW* font, const TEXTMETRICW*, DWORD type,
                               LPARAM lparam) {
  auto* search = reinterpret_cast<FaceSearch*>(lparam);
  if ((type & TRUETYPE_FONTTYPE) == 0 || font->lfFaceName[0] == u'@') return 1;
  if (WStrNCmp(font->lfFaceName, search->name, LF_FACESIZE) != 0) return 1;
  search->found = true;
  return 0;
}

int32_t FlagsOf(const StgContext* ctx) {
  return ctx != nullptr ? ApiReadFuncFlags(ctx->printer) : 0;
}

}  // namespace

// No INI path for the model, or no such key in it, reads as 0, which is every flag off. Nothing is
// cached here, so each flag question looks the value up again.
int32_t ApiReadFuncFlags(HANDLE printer) {
  WCHAR path[kStgPathChars] = {};
  if (!ApiModelIniPath(printer, path, kStgPathChars) || path[0] == 0) return 0;
  return static_cast<int32_t>(GetPrivateProfileIntW(u"TAVOAPI", u"TAVOAPIFunc1", 0, path));
}

int ApiFuncFlag1(const StgContext* ctx) { return (FlagsOf(ctx) & kFuncWatermark128) != 0; }
int ApiFuncFlag2(const StgContext* ctx) { return (FlagsOf(ctx) & kFuncColourMode255) != 0; }
int ApiFuncFlag4(const StgContext* ctx) { return (FlagsOf(ctx) & kFuncFlag57) != 0; }
// One shared bit is enough: a flag word of 4 with mask 6 gives 1.
int ApiTestFuncFlags(const StgContext* ctx, int32_t mask) { return (FlagsOf(ctx) & mask) != 0; }

BYTE* ApiCopyDevmodePart(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return nullptr;
  return CopyBytes(ctx->block->bytes, kStgDevmodeSize);
}

// Uses up the copy: it is wiped and freed whether or not it was written back, so the caller must
// not touch it again. A restore of 0 simply discards it.
void ApiRestoreDevmodePart(StgContext* ctx, BYTE* copy, int restore) {
  if (copy == nullptr) return;
  if (restore != 0 && ctx != nullptr && ctx->block != nullptr)
    std::memcpy(ctx->block->bytes, copy, kStgDevmodeSize);
  ApiWipeAreaSecrets(ctx, 1, copy, kStgDevmodeSize);
  StgFreeMem(copy);
}

BYTE* ApiCopyArea3(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return nullptr;
  return CopyBytes(ctx->block->bytes + kStgArea3Base, kStgArea3Size);
}

// Consumes its copy in the same way as ApiRestoreDevmodePart; only the place in the block and the
// size differ.
void ApiRestoreArea3(StgContext* ctx, BYTE* copy, int restore) {
  if (copy == nullptr) return;
  if (restore != 0 && ctx != nullptr && ctx->block != nullptr)
    std::memcpy(ctx->block->bytes + kStgArea3Base, copy, kStgArea3Size);
  ApiWipeAreaSecrets(ctx, 3, copy, kStgArea3Size);
  StgFreeMem(copy);
}

// The base tells the wipe where in the full block these bytes came from, so that it can match them
// to the settings' positions. An area without a base leaves the bytes as they are.
void ApiWipeAreaSecrets(const StgContext* ctx, uint32_t area, BYTE* bytes, size_t size) {
  const size_t base = StgAreaBase(area);
  if (base == SIZE_MAX) return;
  StgWipeSecretBytes(ctx, bytes, size, base);
}

// The pointer returned points into the caller's block and lives no longer than it does. Null means
// an area other than 1 to 3, or a member that would reach past its area.
const BYTE* ApiLocateQualityMember(const StgItemRow* row, const StgSettingsBlock* block) {
  if (row == nullptr || block == nullptr) return nullptr;
  // The areas sit where this driver puts them; a saved header that says
  // otherwise is not followed.
  size_t base = 0, area_size = 0;
  switch (StgTypeArea(row->type)) {
    case 1:
      base = kStgArea1Base, area_size = kStgDevmodeSize;
      break;
    case 2:
      base = kStgArea2Base, area_size = kStgArea2Size;
      break;
    case 3:
      base = kStgArea3Base, area_size = kStgArea3Size;
      break;
    default:
      return nullptr;
  }
  const uint32_t code = StgTypeCode(row->type);
  // A bit member needs the bytes up to the one holding its bit: code 16 needs 1 byte, and code 27
  // needs (27 - 16) / 8 + 1 = 2.
  const size_t size = StgIsBitCode(code) ? (code - 16) / 8 + 1 : StgTypeSize(row->type);
  // Checking the offset first keeps the subtraction from wrapping. In an area of 100 bytes, a
  // 4-byte member at offset 98 is refused because only 2 bytes are left.
  if (row->offset > area_size || size > area_size - row->offset) return nullptr;
  return block->bytes + base + row->offset;
}

// Widens the stored member to 64 bits, with the sign for codes 1 to 3 and without it for 4 to 6. A
// member that cannot be located and an unknown code both give 0, which looks the same as a stored
// zero.
int64_t ApiDecodeQualityField(const StgContext*, const StgItemRow* row,
                              const StgSettingsBlock* block) {
  const BYTE* at = ApiLocateQualityMember(row, block);
  if (at == nullptr) return 0;
  const uint32_t code = StgTypeCode(row->type);
  if (StgIsBitCode(code)) {
    const uint32_t bit = code - 16;
    // Code 27 is bit 11, found in byte 1 at bit 3.
    return (at[bit / 8] >> (bit % 8)) & 1;
  }
  switch (code) {
    case 1:
      return static_cast<int8_t>(at[0]);
    case 2: {
      int16_t v;
      // Copied rather than read through a cast pointer, because a member's offset need not be
      // aligned for its type.
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    case 3:
    case 6: {
      uint32_t v;
      std::memcpy(&v, at, sizeof v);
      // Four bytes of FF give -1 for code 3 and 4294967295 for code 6.
      return code == 3 ? static_cast<int64_t>(static_cast<int32_t>(v)) : int64_t{v};
    }
    case 4:
      return at[0];
    case 5: {
      uint16_t v;
      std::memcpy(&v, at, sizeof v);
      return v;
    }
    default:
      return 0;
  }
}

uint32_t ApiMapPerObjectSetting(const StgContext*, uint32_t setting_id, int32_t object) {
  if (object < 0 || object > 2) return setting_id;
  // Brightness with object 1, for instance, gives 971; a setting without a row maps to itself.
  for (const PerObjectRow& row : kPerObjectColour)
    if (row.setting == setting_id) return row.copies[object];
  return setting_id;
}

uint32_t ApiMapColourSetting(const StgContext* ctx, uint32_t setting_id) {
  if (ctx == nullptr || ctx->block == nullptr ||
      StgGetValue(ctx, kStgIdAdjustMode) != kAdjustPerObject)
    return setting_id;
  const auto object = static_cast<int64_t>(StgGetValue(ctx, kStgIdAdjustObject));
  // Larger values become 3 before the narrowing, or 4294967296 would be cut to 0 and pass for the
  // first object. With 3 the mapping returns the setting unchanged.
  return ApiMapPerObjectSetting(ctx, setting_id, object > 2 ? 3 : static_cast<int32_t>(object));
}

int ApiIsUserMacroQuality(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  return StgGetValue(ctx, kStgIdUseUserMacro) != 0 &&
         StgGetValue(ctx, kStgIdUserPrintMacro) == kUserMacroQuality;
}

// Marks are only added here, for each option whose judge gives 0. The result is the length of the
// table, not the number of marks set.
int ApiMarkLoadShareModes(StgContext* ctx) {
  for (size_t i = 0; i < kApiLoadShareModeCount; ++i) {
    if (ctx != nullptr &&
        DscEvalOptionJudge(kStgIdLoadShare, kApiLoadShareModes[i].option_key, ctx) == 0)
      ApiSetLoadShareMark(i);
  }
  return static_cast<int>(kApiLoadShareModeCount);
}

// The version is the record's first four bytes. With table version 5, a record of version 6 gives
// 1, or 2 in mode 2, while versions 5 and below give 0. A null record gives 2 in every mode.
int ApiCompareRecordVersion(uint32_t, const void* record, uint32_t table_version, int mode) {
  if (record == nullptr) return 2;
  uint32_t version;
  std::memcpy(&version, record, sizeof version);
  if (table_version < version) return mode == 2 ? 2 : 1;
  return 0;
}

int ApiWouldShowMessage(StgContext* ctx, uint32_t setting_id, uint32_t string_id, uint64_t value,
                        int mode) {
  if (ctx == nullptr) return 0;
  const uint64_t previous = StgGetValue(ctx, setting_id);
  if (mode == 1) StgSetValue(ctx, setting_id, value);
  // Just this one alert is looked at, and its message must carry the string id the caller asked
  // about.
  const uint16_t key = DscFirstNodeAlert(DscFindNode(setting_id, ctx), ctx);
  if (key == 0) return 0;
  const StgMessageDef* message = StgFindMessageByKey(&ctx->tables, key);
  if (message == nullptr || message->string_id != string_id) return 0;
  if (mode == 1) StgSetValue(ctx, setting_id, previous);
  return 1;
}

int ApiIsTrueTypeFaceInstalled(StgContext*, const char* face_name) {
  if (face_name == nullptr) return 0;
  FaceSearch search = {};
  if (EnvAnsiToWide(search.name, face_name, LF_FACESIZE + 1) == nullptr) return 0;
  HDC dc = GetDC(nullptr);
  if (dc == nullptr) return 0;
  // The face name stays empty, which with DEFAULT_CHARSET makes GDI enumerate the faces of all
  // character sets; the callback does the name matching.
  LOGFONTW request = {};
  request.lfCharSet = DEFAULT_CHARSET;
  EnumFontFamiliesExW(dc, &request, MatchTrueTypeFace, reinterpret_cast<LPARAM>(&search), 0);
  ReleaseDC(nullptr, dc);
  return search.found ? 1 : 0;
}

int ApiIsStampZeroStored(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  const WCHAR* member = StgGetMemberName(&ctx->tables, kStgIdWmKind);
  WCHAR section[64];
  // Without a path, a member name or a section for stamp 0 there is nowhere to look, and the
  // answer is 0.
  if (ini == nullptr || ini[0] == 0 || member == nullptr ||
      !EnvFormatStampSection(section, std::size(section), 0, ctx))
    return 0;
  WCHAR value[16] = {};
  EnvIniReadString(section, member, u"", value, std::size(value), ini);
  // Only the first character is tested and the text is not parsed, so a stored digit 0 counts as
  // present.
  return value[0] != 0 ? 1 : 0;
}
