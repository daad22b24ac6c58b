/*
 * Moves named values between a printer's data and the setup code: names, driver files, flag words,
 * locks and font tables. The text and word readers go through ReadText and ReadWord, which touch
 * the caller's variable only after the value has passed its checks. InstWritePrinterNameValue
 * stores the name that StoredNameDiffers later compares with the current one, so the rename answer
 * rests on that earlier write. Printer and driver records fetched here are freed here, while
 * supplied ones stay with their owner. A font table that was read passes to the context's block.
 */
#include "ui64/setup/inst_printer_data.h"

#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "common/env/directories.h"
#include "common/env/font_tables.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/store/ini.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_environment.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr WCHAR kDriversFileSection[] = u"DriversFileName";
constexpr WCHAR kLogExtension[] = u"log";
constexpr short kMonochrome = 1;  // dmColor of a monochrome devmode

constexpr InstLockValue kLockValues[] = {
    {u"LockTrayData", kStgIdDefaultSource},       {u"LockMediaData", kStgIdTdmMediaType},
    {u"LockPrnMethodData", kStgIdLockPrnMethod},  {u"LockColorData", kStgIdColor},
    {u"LockNUPPOSTKindData", kStgIdNUPPOSTKind},  {u"LockNUPTypeData", kStgIdTdmNUPType},
    {u"LockDuplexTypeData", kStgIdTdmDuplexType},
};

// A REG_SZ of `text` with its null, or without it (`with_null` false).
BOOL WriteText(HANDLE printer, LPCWSTR name, LPCWSTR text, bool with_null = true) {
  if (text == nullptr) return FALSE;
  // Sizes are in bytes: "abc" gives 8 with its null and 6 without it.
  const DWORD bytes = static_cast<DWORD>((WStrLen(text) + (with_null ? 1 : 0)) * sizeof(WCHAR));
  return EnvSetPrinterDataTyped(printer, text, bytes, REG_SZ, name);
}

// A text value read into `buffer` (`chars` characters) and terminated
// inside it; another type or a longer value counts as missing.
BOOL ReadText(HANDLE printer, LPCWSTR name, LPWSTR buffer, size_t chars) {
  if (buffer == nullptr || chars == 0) return FALSE;
  // The read goes into a scratch copy, so a failed read or a wrong type leaves the caller's buffer
  // as it was.
  std::vector<WCHAR> text(chars, 0);
  DWORD type = 0;
  DWORD read = 0;
  if (!EnvGetPrinterData(printer, text.data(), static_cast<DWORD>(chars * sizeof(WCHAR)), name,
                         &type, &read))
    return FALSE;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return FALSE;
  // Stored text need not end in a null, so one place is kept for it. With 261 characters of room
  // and 522 bytes read, 522 / 2 = 261 is cut to 260 and the null goes to index 260.
  const size_t n = std::min<size_t>(read / sizeof(WCHAR), chars - 1);
  text[n] = 0;
  // Only the text and its null are copied; the rest of the caller's buffer keeps its old content.
  std::memcpy(buffer, text.data(), (n + 1) * sizeof(WCHAR));
  return TRUE;
}

// A 4-byte word of REG_DWORD or REG_BINARY; anything else is missing.
BOOL ReadWord(HANDLE printer, LPCWSTR name, DWORD* value) {
  DWORD word = 0;
  if (value == nullptr || !EnvGetPrinterDataExact(printer, &word, sizeof word, name)) return FALSE;
  *value = word;
  return TRUE;
}

// The printer's own record when none is given, freed with the holder.
struct Info2Holder {
  explicit Info2Holder(HANDLE printer, const PRINTER_INFO_2W* given) : info(given) {
    // Both members are already initialized when the body runs, so the null initializer of
    // `fetched` cannot wipe the pointer stored here. A failed fetch leaves `info` null, which the
    // users of the holder test for.
    if (info == nullptr) {
      fetched = EnvGetPrinterInfo(printer, 2);
      info = static_cast<const PRINTER_INFO_2W*>(fetched);
    }
  }
  // For a given record `fetched` is still null, so the caller's record is not freed.
  ~Info2Holder() { StgFreeMem(fetched); }
  // A copy would free the same fetched record a second time.
  Info2Holder(const Info2Holder&) = delete;
  Info2Holder& operator=(const Info2Holder&) = delete;
  const PRINTER_INFO_2W* info;
  void* fetched = nullptr;
};

// The caller frees *fetched, not the returned pointer: a supplied driver record is only borrowed
// and leaves *fetched null. Pointers taken from the result must be used before that free.
const DRIVER_INFO_3W* DriverInfoOf(StgContext* ctx, void** fetched) {
  *fetched = nullptr;
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  if (ctx->ws->supplied_driver != nullptr) return ctx->ws->supplied_driver;
  *fetched = EnvGetPrinterDriverInfo(ctx->printer, 3);
  return static_cast<const DRIVER_INFO_3W*>(*fetched);
}

// The part behind the last "\"; null when the path has none.
LPCWSTR FilePart(LPCWSTR path) {
  if (path == nullptr) return nullptr;
  LPCWSTR last = nullptr;
  // "C:\drv\a.dll" gives "a.dll" and "a.dll" alone gives null, while a path ending in "\" gives an
  // empty text rather than null. The result points into `path` and lives as long as it does.
  for (LPCWSTR p = path; *p != 0; ++p)
    if (*p == u'\\') last = p;
  return last != nullptr ? last + 1 : nullptr;
}

}  // namespace

namespace {
// Declared ahead because InstWasPrinterRenamed calls it before its definition.
BOOL StoredNameDiffers(HANDLE printer, const PRINTER_INFO_2W* info2);
}  // namespace

// The table is static, so the pointer stays valid and must not be freed. `count` may be null.
const InstLockValue* InstLockValues(size_t* count) {
  if (count != nullptr) *count = std::size(kLockValues);
  return kLockValues;
}

// --- Names ---------------------------------------------------------------------

BOOL InstWritePrinterNameValue(HANDLE printer, const PRINTER_INFO_2W* info2) {
  Info2Holder holder(printer, info2);
  if (holder.info == nullptr || holder.info->pPrinterName == nullptr) return FALSE;
  // The holder lives until the write has returned, so a fetched name is still valid while it is
  // being stored.
  return WriteText(printer, kInstPrinterNameValue, holder.info->pPrinterName);
}

BOOL InstWriteDriverNameValue(HANDLE printer, const PRINTER_INFO_2W* info2) {
  Info2Holder holder(printer, info2);
  if (holder.info == nullptr || holder.info->pDriverName == nullptr) return FALSE;
  return WriteText(printer, kInstDriverNameValue, holder.info->pDriverName);
}

BOOL InstReadPrinterNameInto(HANDLE printer, LPWSTR buffer) {
  // The size is fixed here, not passed in: any buffer handed over must hold kInstPrinterNameChars
  // (261) characters.
  return ReadText(printer, kInstPrinterNameValue, buffer, kInstPrinterNameChars);
}

BOOL InstReadPrinterNameValue(HANDLE printer, LPWSTR buffer, StgContext* ctx) {
  if (buffer == nullptr) {
    // The context is needed only on this path; with a buffer given it is not used.
    UiStateBlock* block = UiEnsureStateBlock(ctx);
    if (block == nullptr) return FALSE;
    buffer = block->setup_printer_name;
  }
  return InstReadPrinterNameInto(printer, buffer);
}

BOOL InstWasPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info2) {
  // The work sits in a separate function so that its many early returns all pass through the one
  // note below.
  const BOOL renamed = StoredNameDiffers(printer, info2);
  UiNoteCall("InstWasPrinterRenamed -> %d", renamed);
  return renamed;
}

namespace {

// The tests run from exclusion to comparison: a recorded answer wins even without info2, then the
// kinds of printer that are not tracked by name answer 0, and only then is the stored name read.
BOOL StoredNameDiffers(HANDLE printer, const PRINTER_INFO_2W* info2) {
  if (const UiCallRecord* record = UiGetCallRecord();
      record != nullptr && record->was_renamed.has_value())
    return *record->was_renamed;
  if (info2 == nullptr || info2->pPrinterName == nullptr) return FALSE;
  if (EnvIsServerConnectionInfo(info2)) return FALSE;
  if (InstHasClientNameByPrinter(printer)) return FALSE;
  if (InstIsServedPrinter(printer, info2->pPrinterName)) return FALSE;
  WCHAR stored[kInstPrinterNameChars] = {};
  // A missing stored name counts as a rename, so a printer whose name was not yet written answers
  // 1 here.
  if (!InstReadPrinterNameInto(printer, stored)) return TRUE;
  return WStrICmp(stored, info2->pPrinterName) != 0 ? TRUE : FALSE;
}

}  // namespace

// --- Driver files ----------------------------------------------------------------

BOOL InstWriteDriverInfoPrinterData(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->model == nullptr) return FALSE;
  BOOL ok = TRUE;
  // A name the model lacks is skipped, which leaves a value stored earlier in place. A failed
  // write is remembered, but the later values are still attempted.
  if (ctx->model->output_library_name != nullptr &&
      !WriteText(printer, kInstOutputLibraryValue, ctx->model->output_library_name, false))
    ok = FALSE;
  if (ctx->model->private_ini_name != nullptr &&
      !WriteText(printer, kInstPrivateIniValue, ctx->model->private_ini_name, false))
    ok = FALSE;
  void* fetched = nullptr;
  const DRIVER_INFO_3W* info3 = DriverInfoOf(ctx, &fetched);
  if (info3 != nullptr) {
    if (LPCWSTR part = FilePart(info3->pDriverPath))
      WriteText(printer, kInstGraphicsFileValue, part);
  }
  // Freed only now because `part` points into the fetched record.
  StgFreeMem(fetched);
  WCHAR settings_file[kInstSettingsFileChars] = {};
  LPCWSTR model_ini = InstGetModelIniPathEx(ctx, nullptr);
  if (model_ini != nullptr && model_ini[0] != 0)
    GetPrivateProfileStringW(kDriversFileSection, kInstSettingsFileValue, u"", settings_file,
                             kInstSettingsFileChars, model_ini);
  // Written even when no model INI or key was found; the buffer is then still empty and an empty
  // text replaces the former value.
  WriteText(printer, kInstSettingsFileValue, settings_file);
  return ok;
}

BOOL InstWriteHelpFileNameValue(HANDLE printer, StgContext* ctx) {
  WCHAR name[kEnvPathChars] = {};
  if (!InstGetHelpFileBaseName(nullptr, name, std::size(name), ctx)) {
    // Said as such, not as whatever an earlier call left behind.
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
  }
  return WriteText(printer, kInstHelpFileValue, name);
}

BOOL InstWriteLogFileNameValue(BOOL flag, StgContext* ctx) {
  // Runs whatever the flag says. Its result is the answer only without the flag; with it, the
  // answer tells about the log file name alone.
  const BOOL registry = InstEnsureLogRegistry(ctx);
  if (!flag) return registry;
  if (ctx == nullptr) return FALSE;
  void* fetched = nullptr;
  const DRIVER_INFO_3W* info3 = DriverInfoOf(ctx, &fetched);
  WCHAR log_name[kEnvPathChars] = {};
  LPCWSTR part = info3 != nullptr ? FilePart(info3->pDriverPath) : nullptr;
  // A driver path ending in "\drv.dll" gives "drv.log". A path without "\" has no file part and
  // ends in 0.
  const BOOL named =
      part != nullptr && EnvReplaceExtension(log_name, std::size(log_name), part, kLogExtension);
  // Can be freed before the write, since log_name holds its own copy.
  StgFreeMem(fetched);
  if (!named) return FALSE;
  return WriteText(ctx->printer, kInstLogFileValue, log_name);
}

// --- Words ------------------------------------------------------------------------

BOOL InstWritePermissionValue(HANDLE printer, const void* data, DWORD size) {
  if (data == nullptr) return FALSE;
  // `size` is passed on as given, so the caller must supply that many readable bytes at `data`.
  return EnvSetPrinterDataTyped(printer, data, size, REG_DWORD, kInstPermissionValue);
}

BOOL InstWriteCapabilityValue(HANDLE printer, DWORD value) {
  return EnvSetPrinterDataTyped(printer, &value, sizeof value, REG_DWORD, kInstCapabilityValue);
}

BOOL InstReadAuthenticationModeValue(HANDLE printer, DWORD* value) {
  return ReadWord(printer, kInstAuthModeValue, value);
}

BOOL InstReadAdminChange(HANDLE printer, DWORD* value) {
  DWORD word = 0;
  // A missing value and a stored 0 both answer 0. They differ in *value, which is set to 0 for a
  // stored zero and left alone for a missing one.
  if (!ReadWord(printer, kInstAdminChangeValue, &word)) return FALSE;
  if (value != nullptr) *value = word;
  return word != 0 ? TRUE : FALSE;
}

BOOL InstReadLockInfoBits(HANDLE printer, BYTE* value, uint32_t setting_id) {
  if (value == nullptr) return FALSE;
  // Only these two settings have a stored group; any other id answers 0 without a read.
  LPCWSTR name = setting_id == kStgIdLock000InfoBitDefault ? kInstLock000Value
                 : setting_id == kStgIdLock001InfoBitColor ? kInstLock001Value
                                                           : nullptr;
  if (name == nullptr) return FALSE;
  // The group is stored as a 4-byte word; its first byte holds the bits.
  BYTE group[4] = {};
  DWORD read = 0;
  // An empty value can be read successfully yet holds no bits, so it counts as missing. One byte
  // is enough, since only the first is used.
  if (!EnvGetPrinterData(printer, group, sizeof group, name, nullptr, &read) || read == 0)
    return FALSE;
  *value = group[0];
  return TRUE;
}

// --- Locks and colour --------------------------------------------------------------

BOOL InstWriteLockDataValues(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  // Which lock covers each value, in the order of kLockValues.
  int (*const tests[])(const StgContext*) = {
      StgIsTrayLocked,    StgIsMediaLocked,   StgIsPrintTypeLocked, StgIsColorLocked,
      StgIsNupKindLocked, StgIsNupKindLocked, StgIsDuplexLocked};
  // Guards the lengths only. The order must be kept by hand: a swapped pair would still compile
  // and store a value under the wrong lock. The N-up kind and N-up type share one test, hence its
  // double entry.
  static_assert(std::size(tests) == std::size(kLockValues));
  for (size_t i = 0; i < std::size(kLockValues); ++i) {
    // An unlocked setting is passed over, not erased, so a value stored earlier stays in the
    // printer data.
    if (!tests[i](ctx)) continue;
    const uint32_t value = static_cast<uint32_t>(StgGetValue(ctx, kLockValues[i].setting_id));
    // The first failed write ends the loop; the values before it stay written.
    if (!EnvSetPrinterDataBinary(printer, &value, sizeof value, kLockValues[i].name)) return FALSE;
  }
  return TRUE;
}

BOOL InstIsColorDevice(BYTE lock_byte, const DEVMODEW* devmode) {
  if (devmode == nullptr) return FALSE;
  // tdmMachineTypeColor: bit 0 of the machine-type bits of the private part.
  const StgItemRow* row = StgFindEntry(StgGetStaticContext(), kStgIdMachineTypeColor);
  // The public and private parts together must cover kStgDevmodeSize. The offset is checked
  // against that same size below, which keeps the byte read inside the caller's devmode.
  if (row == nullptr || devmode->dmSize + devmode->dmDriverExtra < kStgDevmodeSize) return FALSE;
  const uint32_t code = StgTypeCode(row->type);
  // Bit codes count from 16: a code of 19 means bit 3, read by shifting the byte right by 3. A
  // difference of 9 would mean bit 1 of the next byte. A row without a bit code is tested at bit
  // 0.
  const uint32_t bit = StgIsBitCode(code) ? code - 16 : 0;
  const size_t at = StgAreaBase(StgTypeArea(row->type)) + row->offset + bit / 8;
  if (at >= kStgDevmodeSize) return FALSE;
  const BYTE bits = reinterpret_cast<const BYTE*>(devmode)[at];
  const bool colour = ((bits >> (bit % 8)) & 1) != 0;
  if (!colour) return FALSE;
  // The lock alone does not make the device monochrome; with colour locked and another dmColor the
  // answer is still 1.
  if ((lock_byte & 1) != 0 && devmode->dmColor == kMonochrome) return FALSE;
  return TRUE;
}

// --- Font tables and printer-wide settings -------------------------------------------

BOOL InstReadFontTablesFromPrinterData(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  // The old table is released and the slot and count are cleared before anything is read, so each
  // early return below leaves an empty table instead of a stale pointer or count.
  StgFreeMem(StgGetBlockPointer(ctx->block, kStgSlotFontTable));
  StgSetBlockPointer(ctx->block, kStgSlotFontTable, nullptr);
  StgSetValue(ctx, kStgIdFontTableNum, 0);
  uint16_t count = 0;
  if (!EnvGetPrinterDataExact(printer, &count, sizeof count, kInstDefFontTableNumValue))
    return TRUE;
  // A count of 0 is a valid empty table, not a failure.
  if (count == 0) return TRUE;
  auto* pairs = static_cast<EnvFontSubstPair*>(StgAllocZero(sizeof(EnvFontSubstPair) * count));
  if (pairs == nullptr) return FALSE;
  // A result other than 0 is a failure. The partly filled array is dropped and the context keeps
  // the empty state set above.
  if (EnvReadFontSubstChunks(printer, pairs, count, kEnvFontDefaultTable) != 0) {
    StgFreeMem(pairs);
    return FALSE;
  }
  // The block now holds the array; a later call of this function frees it through the same slot.
  StgSetBlockPointer(ctx->block, kStgSlotFontTable, pairs);
  StgSetValue(ctx, kStgIdFontTableNum, count);
  return TRUE;
}

BOOL InstWriteFontPrinterData(HANDLE printer, StgContext* ctx, uint32_t flags) {
  // An empty font list writes nothing and answers 0; that is no failure here.
  const BOOL device =
      EnvWriteDeviceFonts(printer, ctx, flags) || StgGetValue(ctx, kStgIdDeviceFontNum) == 0;
  const BOOL option =
      EnvWriteOptionFonts(printer, ctx, flags) || StgGetValue(ctx, kStgIdOptionFontNum) == 0;
  // The three results are gathered first and joined afterwards, so a failure in one table does not
  // keep the others from being written.
  const BOOL table = EnvWriteFontSubstTable(printer, ctx, flags);
  return device && option && table ? TRUE : FALSE;
}

namespace {

BOOL SavePrinterWide(HANDLE printer, StgContext* ctx, uint32_t font_flags) {
  if (ctx == nullptr) return FALSE;
  const BOOL settings = EnvWriteSettingsClass(printer, ctx, 2, 0);
  // Runs even when the settings write failed; the caller gets 0 but as much as possible has been
  // saved.
  const BOOL fonts = InstWriteFontPrinterData(printer, ctx, font_flags);
  return settings && fonts ? TRUE : FALSE;
}

}  // namespace

BOOL InstSavePrinterWideSettings(HANDLE printer, StgContext* ctx) {
  return SavePrinterWide(printer, ctx, kEnvFontWhenChanged);
}

BOOL InstSavePrinterWideDefaults(HANDLE printer, StgContext* ctx) {
  return SavePrinterWide(printer, ctx, kEnvFontFromDescription);
}

BOOL InstWriteFontDefaultsOnce(HANDLE printer, StgContext* ctx) {
  uint16_t count = 0;
  // The presence of the count is the mark: a stored 0 also means the defaults exist, and they are
  // not written over.
  if (EnvGetPrinterDataExact(printer, &count, sizeof count, kInstDefFontTableNumValue)) return TRUE;
  return EnvWriteFontSubstTable(printer, ctx, kEnvFontDefaultTable | kEnvFontFromDescription);
}

namespace {

// The row under its member name, or nothing when it has none.
bool MemberRow(const StgItemRow* entry, StgItemRow* copy) {
  if (entry == nullptr || entry->side == nullptr || entry->side->member == nullptr ||
      entry->side->member[0] == 0)
    return false;
  *copy = *entry;
  // The copy is shallow: its key borrows the member name from the entry's side data, so it must
  // not outlive the entry. The item table's own row stays unchanged.
  copy->ini_key = entry->side->member;
  return true;
}

}  // namespace

BOOL InstReadItemFromPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry) {
  StgItemRow row{};
  if (!MemberRow(entry, &row)) return FALSE;
  // The changed row lives on this stack frame and serves for this one call.
  return EnvReadSettingFromPrinterData(printer, ctx, &row, 0, nullptr);
}

BOOL InstSaveItemToMemberValue(HANDLE printer, StgContext* ctx, const StgItemRow* entry) {
  StgItemRow row{};
  if (!MemberRow(entry, &row)) return FALSE;
  return EnvWriteSettingToPrinterData(printer, ctx, &row);
}
