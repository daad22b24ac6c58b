// Stamps: the count, the sections and the reload of the selected stamp.
#include "common/env/stamps.h"

#include <string>

#include "common/env/ini_paths.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

using env_settings_file::PrinterNameSlot;

namespace {

constexpr WCHAR kStampCountKey[] = u"StampCount";
// The preset slot cache: type 3 frees every slot.
constexpr int kFreePresetSlots = 3;

// Gate for the entry points that touch settings or the private file; they go on to use
// ctx->printer and the option values without further tests.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

uint32_t SelectedStamp(StgContext* ctx) {
  return static_cast<uint32_t>(StgGetOptionCode(ctx, kStgIdWmID));
}

bool WatermarkOn(StgContext* ctx) { return StgGetValue(ctx, kStgIdFuncSelectWaterMark) != 0; }

}  // namespace

uint32_t EnvGetStampCount(StgContext* ctx) {
  if (!Usable(ctx)) return 0;
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  std::u16string language = EnvGetLanguageCode(ctx);
  // The count is kept per language: the section is the language code, and a missing key reads as
  // 0.
  const INT count = EnvIniReadInt(language.c_str(), kStampCountKey, 0, ini.c_str());
  // A negative count in the file is no list at all.
  return count > 0 ? static_cast<uint32_t>(count) : 0;
}

BOOL EnvSetStampCount(StgContext* ctx, uint32_t count) {
  if (!Usable(ctx)) return FALSE;
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  std::u16string language = EnvGetLanguageCode(ctx);
  const std::string digits = std::to_string(count);
  // Decimal digits are ASCII, so widening them one by one gives the right text.
  const std::u16string value(digits.begin(), digits.end());
  return EnvIniWriteString(language.c_str(), kStampCountKey, value.c_str(), ini.c_str());
}

// Joins "Stamp", the number and the language code: 3 with a code "XX" gives "Stamp3XX". The buffer
// is emptied first, so a failure leaves an empty name, which the load and store functions refuse.
BOOL EnvFormatStampSection(LPWSTR buffer, size_t capacity, uint32_t n, StgContext* ctx) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  buffer[0] = 0;
  if (ctx == nullptr) return FALSE;
  const std::string digits = "Stamp" + std::to_string(n);
  std::u16string name(digits.begin(), digits.end());
  name += EnvGetLanguageCode(ctx);
  // The added 1 is the terminator; a name that would be cut could point at another stamp's
  // section.
  if (name.size() + 1 > capacity) return FALSE;
  return WStrCopy(buffer, capacity, name) ? TRUE : FALSE;
}

BOOL EnvLoadStampByKey(StgContext* ctx, LPCWSTR section) {
  if (!Usable(ctx) || section == nullptr || section[0] == 0) return FALSE;
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  PrinterNameSlot slot(ctx);
  // The restore call has no section argument: the section reaches it through the slot, so set the
  // slot first and keep it alive until the call returns.
  slot.Set(section);
  return EnvRestoreSettingsFromFile(ctx->printer, ini.c_str(), kEnvFileStamp, ctx);
}

BOOL EnvLoadStamp(StgContext* ctx, uint32_t n) {
  WCHAR section[kEnvSectionChars];
  if (!EnvFormatStampSection(section, kEnvSectionChars, n, ctx)) return FALSE;
  if (!EnvLoadStampByKey(ctx, section)) return FALSE;
  // The selection moves only after a successful load, so a failed one leaves the old number
  // selected.
  StgSetOptionCode(ctx, kStgIdWmID, n);
  return TRUE;
}

bool EnvStoreStampSection(StgContext* ctx, LPCWSTR section) {
  if (!Usable(ctx) || section == nullptr || section[0] == 0) return false;
  std::u16string ini = EnvGetPrivateIniPath(ctx);
  if (ini.empty()) return false;
  PrinterNameSlot slot(ctx);
  slot.Set(section);
  return EnvSaveSettingsFile(ctx->printer, ini.c_str(), kEnvFileStamp, ctx) != FALSE;
}

bool EnvStoreStamp(StgContext* ctx, uint32_t n) {
  WCHAR section[kEnvSectionChars];
  if (!Usable(ctx) || !EnvFormatStampSection(section, kEnvSectionChars, n, ctx)) return false;
  // Unlike in EnvLoadStamp, the selection changes before the file work and is not put back when
  // the save fails.
  StgSetOptionCode(ctx, kStgIdWmID, n);
  // Held until the return, so the section write, the count test and the raise form one step for
  // others that take this mutex.
  EnvGlobalMutexHold hold(ctx);
  // The section first: a count raised over a stamp that was never written
  // would list an empty one.
  bool ok = EnvStoreStampSection(ctx, section);
  // With a count of 3, storing stamp 3 raises it to 4, while storing stamp 1 leaves it alone.
  // kEnvUncountedStamp is written without touching the count.
  if (ok && n != kEnvUncountedStamp && n >= EnvGetStampCount(ctx))
    ok = EnvSetStampCount(ctx, n + 1) != FALSE;
  // A cached preset may hold the stamp's old settings.
  StgPresetSlotCache(ctx, kFreePresetSlots);
  return ok;
}

// Writes the section alone; the selection, the count and the preset slots stay as they are.
int EnvSaveStampByKey(StgContext* ctx, LPCWSTR section) {
  return EnvStoreStampSection(ctx, section) ? 0 : kEnvStampSaveFailed;
}

// Turns the bool into a status where 0 means success, so callers must not test it as a truth
// value.
int EnvSaveStamp(StgContext* ctx, uint32_t n) {
  return EnvStoreStamp(ctx, n) ? 0 : kEnvStampSaveFailed;
}

void EnvReloadSelectedStamp(StgContext* ctx) {
  if (!Usable(ctx) || !WatermarkOn(ctx)) return;
  // tdmWmKind is a signed byte; its known values are the bytes stored, so
  // 128 is the byte 0x80, which reads back as -128.
  const auto kind = static_cast<uint8_t>(StgGetValue(ctx, kStgIdWmKind));
  // With a kind outside the known values nothing is loaded, and the current settings stay.
  if (StgIsValidSettingValue(kStgIdWmKind, kind) == 0) return;
  EnvLoadStamp(ctx, SelectedStamp(ctx));
}

void EnvStoreFileStamp(StgContext* ctx) {
  if (!Usable(ctx) || !WatermarkOn(ctx)) return;
  uint32_t n = SelectedStamp(ctx);
  const uint32_t count = EnvGetStampCount(ctx);
  // A selection past the end becomes the next free number: with 3 stamps, 7 is stored as stamp 3,
  // the count rises to 4 and the selection becomes 3. Without this, raising the count to 8 would
  // list stamps that were never written.
  if (n >= count) n = count;
  (void)EnvStoreStamp(ctx, n);
}

// Does the same as EnvReloadSelectedStamp but without its test of the kind, so the selected stamp
// is loaded whatever kind is set.
void EnvLoadFileStamp(StgContext* ctx) {
  if (!Usable(ctx) || !WatermarkOn(ctx)) return;
  EnvLoadStamp(ctx, SelectedStamp(ctx));
}
