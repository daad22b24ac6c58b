/*
 * Moves custom paper sizes between four places: sections of the private INI, two blocks of five
 * working settings (edit and source), the per-slot settings, and the records in
 * ctx->ws->free_sizes. The INI is read and written only through the working settings: a load
 * clears a block and fills it, a save writes the edit block. The edit block is therefore shared
 * scratch space, and a caller that handles two sizes must finish with one before touching the
 * next. Slot numbers tie the places together, and a paper code is turned into a slot by table
 * lookup before anything is loaded or saved.
 */
#include "common/env/free_sizes.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

#include "common/dsc/paper_geometry.h"
#include "common/env/ini_paths.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"

namespace {

constexpr int kUserSlots = 10;

struct CodePair {
  uint16_t slot;
  uint16_t code;
};
// Row i holds slot i. EnvFreeSizeSlotToCode relies on this order when it searches only the leading
// rows: with 10 rows the codes 256 and 448 cannot be found.
constexpr CodePair kCodePairs[] = {
    {0, 384}, {1, 385}, {2, 386}, {3, 387}, {4, 388},  {5, 389},
    {6, 390}, {7, 391}, {8, 392}, {9, 393}, {10, 256}, {11, 448},
};

struct FixedSize {
  uint32_t code;
  uint32_t name_string;
  uint32_t first_setting;  // width, length, tray, orientation follow
};
constexpr FixedSize kFixedSizes[] = {{256, 752, kStgIdPaperFreeSizeWidth},
                                     {448, 753, kStgIdPrintFreeSizeWidth}};

constexpr size_t kFixedNameChars = 32;
constexpr uint32_t kFirstDefaultNameString = 109;
constexpr size_t kSectionChars = 64;
constexpr uint32_t kEditFirst = kStgIdFreeSizeName;       // 915-919
constexpr uint32_t kSourceFirst = kStgIdSrcFreeSizeName;  // 920-924

// name, width, length, tray, orientation
struct SizeSettings {
  uint32_t name, width, length, tray, orientation;
};
// Works for both blocks because their five settings stand in the same order: 915 gives 915 to 919,
// 920 gives 920 to 924.
constexpr SizeSettings SettingsFrom(uint32_t first) {
  return {first, first + 1, first + 2, first + 3, first + 4};
}

bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}
bool IsUserSlot(int n) { return n >= 0 && n < kUserSlots; }
// Wider than IsUserSlot, since the cache also holds the fixed sizes. The sign is tested first,
// because a negative n cast to size_t would become a huge number.
bool IsCacheSlot(int n) { return n >= 0 && static_cast<size_t>(n) < kStgFreeSizeSlots; }

// Folds only a to z. The loop stops at the shorter name's end, so the last comparison is true only
// when both end together: "FreeSize1" does not match "FreeSize1us". Neither pointer may be null.
bool SameName(LPCWSTR a, LPCWSTR b) {
  const auto fold = [](WCHAR c) { return c >= u'a' && c <= u'z' ? static_cast<WCHAR>(c - 32) : c; };
  for (; *a != 0 && *b != 0; ++a, ++b)
    if (fold(*a) != fold(*b)) return false;
  return *a == *b;
}

// One transfer between `section` of the private INI and the context: the
// section name stands in the printer-name slot for the call only. TRUE when
// the engine moved the section (a refused or unreadable one is FALSE).
BOOL TransferSection(StgContext* ctx, LPCWSTR section, uint32_t flags) {
  // Copied into a string because EnvGetPrivateIniPath returns a field of the context that the next
  // request for the path rewrites.
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  if (ini.empty()) return FALSE;
  // Declared before the name slot, so it is destroyed after it: the mutex is still held while the
  // slot object is torn down. The transfer result is also read before either goes.
  env_settings_file::MutexScope lock(ctx);
  env_settings_file::PrinterNameSlot slot(ctx);
  slot.Set(section);
  const BOOL ok = EnvTransferSettingsFile(ctx->printer, ini.c_str(), flags, ctx);
  return ok && StgGetTransferResult(ctx) == kEnvTransferDone;
}

void ClearSize(StgContext* ctx, const SizeSettings& ids) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, ids.name);
  if (row != nullptr) StgSetStringValue(ctx, row, u"");
  for (uint32_t id : {ids.width, ids.length, ids.tray, ids.orientation}) StgSetValue(ctx, id, 0);
}

// `first` and `flag` must name the same block. Clearing comes before the transfer so that a size
// loaded earlier cannot show through when the section is missing or refused.
BOOL LoadByKey(StgContext* ctx, LPCWSTR section, uint32_t first, uint32_t flag) {
  if (!Usable(ctx) || section == nullptr) return FALSE;
  ClearSize(ctx, SettingsFrom(first));
  return TransferSection(ctx, section, kEnvFileRead | flag);
}

// Does no checks: the caller guarantees a usable context and n from 0 to 9, as row 10 of the table
// is the zero end row. The name is not copied, since the slot settings have no place for it.
void EditToSlotSettings(StgContext* ctx, int n) {
  const EnvFreeSizeSlotSettings& slot = EnvFreeSizeSlotTable[n];
  StgSetValue(ctx, slot.width, StgGetValue(ctx, kStgIdFreeSizeWidth));
  StgSetValue(ctx, slot.length, StgGetValue(ctx, kStgIdFreeSizeLength));
  StgSetValue(ctx, slot.tray, StgGetValue(ctx, kStgIdFreeSizeTray));
  StgSetValue(ctx, slot.orientation, StgGetValue(ctx, kStgIdFreeSizeOrient));
}

// Tray and orientation are narrowed to 16 signed bits here and sign-extended on the way back, so a
// setting of -1 survives the round trip.
void SettingsToRecord(StgContext* ctx, int n, const SizeSettings& ids) {
  if (!Usable(ctx) || !IsCacheSlot(n)) return;
  EnvFreeSizeSlot& record = ctx->ws->free_sizes[n];
  record.width = static_cast<int32_t>(StgGetValue(ctx, ids.width));
  record.length = static_cast<int32_t>(StgGetValue(ctx, ids.length));
  record.tray = static_cast<int16_t>(StgGetValue(ctx, ids.tray));
  record.orientation = static_cast<int16_t>(StgGetValue(ctx, ids.orientation));
  WCHAR text[kStgNameChars] = {};
  const StgItemRow* row = StgFindEntry(&ctx->tables, ids.name);
  if (row != nullptr) StgGetStringValue(ctx, row, text, kStgNameChars);
  EnvWideToAnsi(record.user_name, text, sizeof(record.user_name));
  // Returns before the user-slot test, so in this mode slots past the ten user slots also get the
  // user's name in all three fields.
  if (StgGetModuleOps().free_size_user_name_everywhere) {
    std::memcpy(record.default_name, record.user_name, sizeof(record.user_name));
    std::memcpy(record.name, record.user_name, sizeof(record.user_name));
    return;
  }
  // The fixed sizes keep the UTF-16 names EnvCacheFixedFreeSize gives them.
  if (!IsUserSlot(n)) return;
  // Slot 0 takes string 109 and slot 9 string 118.
  WCHAR fallback[kStgNameChars] = {};
  EnvLoadString(ctx, kFirstDefaultNameString + static_cast<uint32_t>(n), fallback, kStgNameChars,
                FALSE);
  EnvWideToAnsi(record.default_name, fallback, sizeof(record.default_name));
  EnvWideToAnsi(record.name, fallback, sizeof(record.name));
}

void RecordToSettings(StgContext* ctx, int n, const SizeSettings& ids) {
  if (!Usable(ctx) || !IsCacheSlot(n)) return;
  const EnvFreeSizeSlot& record = ctx->ws->free_sizes[n];
  // One byte longer than the field, so a name that fills user_name completely still ends in a zero
  // before it is converted.
  char user_name[sizeof(record.user_name) + 1] = {};
  std::memcpy(user_name, record.user_name, sizeof(record.user_name));
  WCHAR text[sizeof(user_name)] = {};
  EnvAnsiToWide(text, user_name, static_cast<int>(std::size(text)));
  const StgItemRow* row = StgFindEntry(&ctx->tables, ids.name);
  if (row != nullptr) StgSetStringValue(ctx, row, text);
  StgSetOptionCode(ctx, ids.width, static_cast<uint32_t>(record.width));
  StgSetOptionCode(ctx, ids.length, static_cast<uint32_t>(record.length));
  StgSetValue(ctx, ids.tray, static_cast<uint64_t>(static_cast<int64_t>(record.tray)));
  StgSetValue(ctx, ids.orientation,
              static_cast<uint64_t>(static_cast<int64_t>(record.orientation)));
}

// The user slot the paper code in setting `id` names, or -1.
int UserSlotOfSetting(const StgContext* ctx, uint32_t id) {
  const uint64_t code = StgGetValue(ctx, id);
  // The range is tested before narrowing: 0x100000180 cut to 32 bits would be 0x180, which is 384,
  // and would pass for slot 0.
  if (code > UINT32_MAX || !EnvIsUserFreeSizeCode(static_cast<uint32_t>(code))) return -1;
  return EnvFindFreeSizeSlot(static_cast<uint32_t>(code));
}
// Guards the copy in EnvCacheFixedFreeSize, which moves 32 UTF-16 characters, 64 bytes, into the
// name field.
static_assert(sizeof(EnvFreeSizeSlot{}.name) >= kFixedNameChars * sizeof(WCHAR));

}  // namespace

int EnvGetFreeSizeSlotCount(const StgContext*) { return kUserSlots; }
int EnvGetFreeSizeCodeCount(const StgContext* ctx) { return EnvGetFreeSizeSlotCount(ctx) + 2; }

// Must stay in step with the first ten rows of kCodePairs, which UserSlotOfSetting searches after
// this test.
bool EnvIsUserFreeSizeCode(uint32_t code) { return code >= 384 && code <= 393; }

// Slot 10 gives 256 with 12 rows but 0 with 10. A row count past the table's end is cut to its
// size, and a negative slot matches no row.
uint32_t EnvFreeSizeSlotToCode(int slot, int rows, const StgContext*) {
  if (rows <= slot) return 0;
  for (int i = 0; i < rows && i < static_cast<int>(std::size(kCodePairs)); ++i)
    if (kCodePairs[i].slot == slot) return kCodePairs[i].code;
  return 0;
}

int EnvFreeSizeCodeToSlot(uint32_t code, StgContext*) {
  const int slot = EnvFindFreeSizeSlot(code);
  return slot < 0 ? 0 : slot;
}

int EnvFindFreeSizeSlot(uint32_t code) {
  for (const CodePair& pair : kCodePairs)
    if (pair.code == code) return pair.slot;
  return -1;
}

// Row n starts at 1118 + 4n, so row 3 starts at 1130.
const EnvFreeSizeSlotSettings EnvFreeSizeSlotTable[11] = {
    {1118, 1119, 1120, 1121},
    {1122, 1123, 1124, 1125},
    {1126, 1127, 1128, 1129},
    {1130, 1131, 1132, 1133},
    {1134, 1135, 1136, 1137},
    {1138, 1139, 1140, 1141},
    {1142, 1143, 1144, 1145},
    {1146, 1147, 1148, 1149},
    {1150, 1151, 1152, 1153},
    {1154, 1155, 1156, 1157},
    {0, 0, 0, 0},
};
// Ties the first and last literal of the table to the named setting IDs, so renumbering that moves
// either end stops the build.
static_assert(kStgIdFreeSize1Width == 1118 && kStgIdFreeSize10Orient == 1157);

// With n = 3 and language code "us" the result is "FreeSize3us". Fetching the code also rewrites
// ctx->ws->language. The number itself is not range-checked; the slot functions do that first.
BOOL EnvFormatFreeSizeSection(LPWSTR buffer, size_t capacity, int n, StgContext* ctx) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  buffer[0] = 0;
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  std::u16string name = u"FreeSize";
  for (char c : std::to_string(n)) name += static_cast<char16_t>(c);
  const LPCWSTR language = EnvGetLanguageSectionName(ctx);
  if (language != nullptr) name += language;
  // Equality is refused too, because the terminator needs a place: 64 characters hold a name of at
  // most 63.
  if (name.size() >= capacity) return FALSE;
  std::memcpy(buffer, name.c_str(), (name.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

BOOL EnvLoadFreeSizeByKey(StgContext* ctx, LPCWSTR section) {
  const BOOL ok = LoadByKey(ctx, section, kEditFirst, kEnvFileCustomSize);
  // Runs whatever the load answered. After a failed load the edit settings are cleared, so the
  // slot settings become zero as well instead of keeping a size the INI does not hold.
  if (Usable(ctx) && section != nullptr) EnvCopyEditSizeToSlot(ctx, section);
  return ok;
}

// The section follows the current display language, so the same n reads another section after the
// language changes.
BOOL EnvLoadFreeSizeSlot(StgContext* ctx, int n) {
  WCHAR section[kSectionChars];
  if (!IsUserSlot(n) || !EnvFormatFreeSizeSection(section, kSectionChars, n, ctx)) return FALSE;
  return EnvLoadFreeSizeByKey(ctx, section);
}

BOOL EnvLoadSourceFreeSizeByKey(StgContext* ctx, LPCWSTR section) {
  return LoadByKey(ctx, section, kSourceFirst, kEnvFileSourceCustomSize);
}

BOOL EnvLoadSourceFreeSizeSlot(StgContext* ctx, int n) {
  WCHAR section[kSectionChars];
  if (!IsUserSlot(n) || !EnvFormatFreeSizeSection(section, kSectionChars, n, ctx)) return FALSE;
  return EnvLoadSourceFreeSizeByKey(ctx, section);
}

BOOL EnvSaveFreeSizeByKey(StgContext* ctx, LPCWSTR section) {
  if (!Usable(ctx) || section == nullptr) return FALSE;
  const BOOL ok = TransferSection(ctx, section, kEnvFileWrite | kEnvFileCustomSize);
  // A slot that was not written keeps its settings: the stored size and the
  // settings never disagree.
  if (ok) EnvCopyEditSizeToSlot(ctx, section);
  return ok;
}

BOOL EnvSaveFreeSizeSlot(StgContext* ctx, int n) {
  WCHAR section[kSectionChars];
  if (!IsUserSlot(n) || !EnvFormatFreeSizeSection(section, kSectionChars, n, ctx)) return FALSE;
  return EnvSaveFreeSizeByKey(ctx, section);
}

// Finds the slot by formatting all ten names in the current language and comparing. A section of
// another language, such as "FreeSize3jp" under "us", matches none and copies nothing.
int EnvCopyEditSizeToSlot(StgContext* ctx, LPCWSTR section) {
  if (!Usable(ctx) || section == nullptr) return 0;
  for (int n = 0; n < kUserSlots; ++n) {
    WCHAR name[kSectionChars];
    if (!EnvFormatFreeSizeSection(name, kSectionChars, n, ctx) || !SameName(name, section))
      continue;
    EditToSlotSettings(ctx, n);
    return 1;
  }
  return 0;
}

// Takes the cached record, not the edit settings, so the record must have been filled before.
void EnvApplyFreeSizeSlot(StgContext* ctx, int n) {
  if (!Usable(ctx) || !IsUserSlot(n)) return;
  const EnvFreeSizeSlot& record = ctx->ws->free_sizes[n];
  const EnvFreeSizeSlotSettings& slot = EnvFreeSizeSlotTable[n];
  StgSetValue(ctx, slot.width, static_cast<uint64_t>(static_cast<int64_t>(record.width)));
  StgSetValue(ctx, slot.length, static_cast<uint64_t>(static_cast<int64_t>(record.length)));
  StgSetValue(ctx, slot.tray, static_cast<uint64_t>(static_cast<int64_t>(record.tray)));
  StgSetValue(ctx, slot.orientation,
              static_cast<uint64_t>(static_cast<int64_t>(record.orientation)));
}

void EnvLoadAllFreeSizes(StgContext* ctx) {
  if (!Usable(ctx)) return;
  // Either mark is enough to skip the work. Both are set only at the end, so a refused bracket
  // leaves them unset and a later call tries again.
  if ((StgGetPendingFlags(ctx) & kEnvFreeSizesLoadedFlag) != 0 || ctx->ws->free_sizes_loaded)
    return;
  // Loading goes through the edit settings; the bracket puts them back. A
  // refused bracket (three changes open) loads nothing rather than leave
  // the user's settings overwritten.
  if (StgBeginChange(ctx) < 0) return;
  for (int n = 0; n < kUserSlots; ++n) {
    // The result is ignored on purpose of the loop's outcome: a missing section leaves the edit
    // settings cleared, and the slot gets a record of zero size with its default name. The copy to
    // the record must follow at once, since the next load clears the same settings.
    EnvLoadFreeSizeSlot(ctx, n);
    EnvEditToFreeSizeSlot(ctx, n);
  }
  // The rollback also takes back the slot settings written during the loads. The records lie
  // outside the settings and keep the sizes, so the next loop writes the slot settings again from
  // them.
  StgEndChange(ctx, 1);
  for (int n = 0; n < kUserSlots; ++n) EnvApplyFreeSizeSlot(ctx, n);
  StgAddPendingFlags(ctx, kEnvFreeSizesLoadedFlag);
  ctx->ws->free_sizes_loaded = TRUE;
}

void EnvFreeSizeSlotToEdit(StgContext* ctx, int n) {
  RecordToSettings(ctx, n, SettingsFrom(kEditFirst));
}
void EnvFreeSizeSlotToSource(StgContext* ctx, int n) {
  RecordToSettings(ctx, n, SettingsFrom(kSourceFirst));
}
void EnvEditToFreeSizeSlot(StgContext* ctx, int n) {
  SettingsToRecord(ctx, n, SettingsFrom(kEditFirst));
}
void EnvSourceToFreeSizeSlot(StgContext* ctx, int n) {
  SettingsToRecord(ctx, n, SettingsFrom(kSourceFirst));
}

// The output size goes first because it is still in the edit settings, which the source step
// overwrites. In the other order the output slot would be saved with the source size. When both
// codes name one slot, the source size is written last and stays.
void EnvStoreFileFreeSizes(StgContext* ctx) {
  if (!Usable(ctx)) return;
  const int out = UserSlotOfSetting(ctx, kStgIdOutPaperSize);
  if (out >= 0) {
    EnvSaveFreeSizeSlot(ctx, out);
    EnvEditToFreeSizeSlot(ctx, out);
  }
  const int source = UserSlotOfSetting(ctx, kStgIdPaperSize);
  if (source >= 0) {
    // Saving writes only the edit settings, so the source size travels through its cached record
    // into them. Afterwards the edit settings hold the source size.
    EnvSourceToFreeSizeSlot(ctx, source);
    EnvFreeSizeSlotToEdit(ctx, source);
    EnvSaveFreeSizeSlot(ctx, source);
  }
}

// The two loads fill separate blocks, so neither disturbs the other. A paper code outside 384 to
// 393 loads nothing and leaves its block as it was.
void EnvLoadFileFreeSizes(StgContext* ctx) {
  if (!Usable(ctx)) return;
  const int source = UserSlotOfSetting(ctx, kStgIdPaperSize);
  if (source >= 0) EnvLoadSourceFreeSizeSlot(ctx, source);
  const int out = UserSlotOfSetting(ctx, kStgIdOutPaperSize);
  if (out >= 0) EnvLoadFreeSizeSlot(ctx, out);
}

// The caller must pair code and slot, 256 with 10 and 448 with 11; only the slot's range is
// checked. The name is stored as UTF-16 here, while SettingsToRecord stores narrow text in the
// same field, and user_name and default_name are left alone.
void EnvCacheFixedFreeSize(StgContext* ctx, uint32_t code, int slot) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr || slot < 0 ||
      static_cast<size_t>(slot) >= kStgFreeSizeSlots)
    return;
  for (const FixedSize& fixed : kFixedSizes) {
    if (fixed.code != code) continue;
    EnvFreeSizeSlot& record = ctx->ws->free_sizes[slot];
    WCHAR name[kFixedNameChars] = {};
    EnvLoadString(ctx, fixed.name_string, name, kFixedNameChars, FALSE);
    std::memset(record.name, 0, sizeof(record.name));
    std::memcpy(record.name, name, sizeof(name));
    const uint32_t id = fixed.first_setting;
    record.width = static_cast<int32_t>(StgGetValue(ctx, id));
    record.length = static_cast<int32_t>(StgGetValue(ctx, id + 1));
    record.tray = static_cast<int16_t>(StgGetValue(ctx, id + 2));
    record.orientation = static_cast<int16_t>(StgGetValue(ctx, id + 3));
    return;
  }
}

bool EnvIsCustomSizeWithUnit(const StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return false;
  return StgGetValue(ctx, kStgIdPaperSize) == 256 && StgIsMetricDisplay(ctx) == 0;
}

uint32_t EnvInchToMm(uint32_t value) {
  // 64-bit products: the conversion must not wrap for any 32-bit input.
  const uint64_t x = value;
  // Truncation can fall one short, which the loop repairs in at most one step. For 1 it gives 2,
  // which converts back to 0, so the result is 3. For 850 it gives 2159, which converts back
  // exactly.
  uint64_t y = x * 254 / 100;
  while (y * 100 / 254 < x) ++y;
  // Large inputs stop at the 32-bit maximum instead of wrapping; for those the result no longer
  // converts back to the input.
  return y > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(y);
}

// 2100 gives 826, and EnvInchToMm turns 826 into 2099, so a metric size does not always survive
// the trip there and back.
uint32_t EnvMmToInch(uint32_t value) { return static_cast<uint32_t>(uint64_t{value} * 100 / 254); }
