/*
 * Selects a watermark by number for a status record, reports the selected one, and tests whether a
 * file or a stored stamp can be used. Record numbers start at 1 and stored ids at 0, except for
 * the uncounted stamp, whose number is also its id. The set therefore converts down and the get
 * converts back up, and both must change together.
 */
#include "exclude/status/api_status_watermark.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/status/api_status.h"
#include "exclude/status/api_status_tables.h"
#include "platform/base/handle.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"

namespace {

constexpr uint32_t kRecordBytes = 32;
constexpr size_t kNumberField = 4;
constexpr size_t kSwitchField = 28;
constexpr DWORD kSectionChars = 64;

constexpr uint32_t kBitmapKind = 2;
constexpr uint32_t kOptionFileKind = 3;
// A bitmap file: the 14-byte file header, then the info header's size.
constexpr DWORD kInfoHeaderSizeOffset = 14;
constexpr uint32_t kInfoHeaderBytes = 40;
constexpr WCHAR kOptionFileExtension[] = u".kpo";

// Folds A-Z only; other letters must match exactly.
WCHAR Lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<WCHAR>(c - u'A' + u'a') : c; }

bool EndsWithNoCase(const WCHAR* text, const WCHAR* tail) {
  const size_t n = WStrLen(text);
  const size_t m = WStrLen(tail);
  if (m > n) return false;
  for (size_t i = 0; i < m; ++i)
    if (Lower(text[n - m + i]) != Lower(tail[i])) return false;
  return true;
}

// Reads just the first 18 bytes: a shorter file fails, and so does one whose info header size at
// offset 14 is not 40.
bool HasBitmapInfoHeader(LPCWSTR path) {
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  uint8_t head[kInfoHeaderSizeOffset + 4] = {};
  DWORD read = 0;
  const BOOL ok = ReadFile(file, head, sizeof head, &read, nullptr);
  CloseHandle(file);
  return ok != FALSE && read == sizeof head &&
         ApiRecordU32(head, kInfoHeaderSizeOffset) == kInfoHeaderBytes;
}

}  // namespace

int ApiIsUsableFile(StgContext*, uint32_t kind, const char* path) {
  if (path == nullptr || (kind != kBitmapKind && kind != kOptionFileKind)) return 0;
  WCHAR wide[kStgPathChars + 1] = {};
  // Conversion comes first, because the path test and the file access both work on the wide form.
  if (EnvAnsiToWide(wide, path, static_cast<int>(kStgPathChars + 1)) == nullptr ||
      EnvIsAbsolutePath(wide) == FALSE)
    return 0;
  if (kind == kBitmapKind) return HasBitmapInfoHeader(wide) ? 1 : 0;
  return EndsWithNoCase(wide, kOptionFileExtension) && EnvFileExists(wide) != FALSE ? 1 : 0;
}

bool ApiHasStoredStamp(StgContext* ctx, uint32_t n) {
  WCHAR section[kSectionChars] = {};
  if (EnvFormatStampSection(section, kSectionChars, n, ctx) == FALSE) return false;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  if (ini == nullptr || ini[0] == 0) return false;
  WCHAR version[16] = {};
  EnvIniReadString(section, kEnvVersionKey, u"*", version, 16, ini);
  // "*" is the default passed to the read, so getting it back means that no version is stored for
  // this stamp.
  return WStrCmp(version, u"*") != 0;
}

int ApiSetWatermarkSelect(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t switch_id = ApiFindStatusSwitch(code);
  const uint32_t switch_field = ApiRecordU32(record, kSwitchField);
  if (switch_id != 0 && switch_field == 0) {
    StgSetValue(ctx, switch_id, 0);
    return 1;
  }
  const uint32_t number = ApiRecordU32(record, kNumberField);
  // The uncounted stamp is looked up in the settings file instead of the capability list of
  // numbered stamps.
  if (number == kEnvUncountedStamp) {
    if (!ApiHasStoredStamp(ctx, number)) return -1;
  } else {
    std::vector<uint32_t> stored;
    if (!ApiStatusCapabilityList(ctx, kApiCapStamps, &stored)) {
      ApiSetContextLastError(ctx, kApiErrorInternal);
      return -1;
    }
    if (std::find(stored.begin(), stored.end(), number) == stored.end()) return -1;
  }
  // Number 128 becomes id 127, which a signed byte can hold. Number 129 becomes 128, which would
  // read back as -128 and fail the comparison below.
  const uint32_t id = number == kEnvUncountedStamp ? number : number - 1;
  // tdmWmID is a signed byte in the devmode: a number it cannot hold (256
  // among them) would select another stamp, so it is refused instead.
  if (!StgSetValue(ctx, kStgIdWmID, id) ||
      static_cast<uint32_t>(StgGetValue(ctx, kStgIdWmID)) != id)
    return -1;
  // The switch goes last, so a refused number does not turn the watermark on.
  if (switch_id != 0) StgSetValue(ctx, switch_id, switch_field);
  return 1;
}

int ApiGetWatermarkSelect(StgContext* ctx, uint32_t code, void* record, uint32_t) {
  if (record == nullptr) return static_cast<int>(kRecordBytes);
  const auto id = static_cast<uint32_t>(StgGetValue(ctx, kStgIdWmID));
  // Undoes the shift made by the set: id 4 is reported as number 5.
  ApiPutRecordU32(record, kNumberField, id == kEnvUncountedStamp ? id : id + 1);
  // Without a switch row, byte 28 stays as the caller gave it.
  if (const uint32_t switch_id = ApiFindStatusSwitch(code); switch_id != 0)
    ApiPutRecordU32(record, kSwitchField, static_cast<uint32_t>(StgGetValue(ctx, switch_id)));
  return static_cast<int>(kRecordBytes);
}
