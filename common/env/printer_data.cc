/*
 * Moves settings between a context and two outside stores, the spooler's printer data and the
 * registry. Printer data is read through EnvGetPrinterData and written through
 * EnvSetPrinterDataTyped, which puts an undo note before and a result note after each write. On
 * top of these sit the routines that load and store the defaults block, overlay the
 * administrator's lock values and keep the custom paper slots. Stored numbers are taken apart and
 * put together low byte first. The lock overlay notifies the setting handlers once, after the last
 * lock has been applied.
 */
#include "common/env/printer_data.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/queries.h"
#include "common/env/store_undo.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/last_error.h"
#include "platform/spool/spooler.h"
#include "platform/store/registry.h"

namespace {

// Group command that copies the values under lock into the lock values.
constexpr uint16_t kCommandLocksApplied = 312;

constexpr int kFeatureSettingsEnabled = 1;

constexpr WCHAR kLockDefaultsValue[] = u"LockDefaultData";
constexpr WCHAR kCustomMediaNumValue[] = u"CustomMediaDataNum";
constexpr WCHAR kCustomMediaDataValue[] = u"CustomMediaData";
constexpr WCHAR kHelpFileValue[] = u"HelpFileName";
constexpr WCHAR kDriverKey[] = u"SOFTWARE\\HALVO\\TavoDrv";
constexpr WCHAR kSettingsKey[] = u"SOFTWARE\\HALVO\\DRIVER\\SETTINGS";

// The bytes are joined by shifts, so the result depends neither on the host's byte order nor on
// alignment: 78 56 34 12 gives 0x12345678.
uint32_t GetU32(const BYTE* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
void PutU32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// A registry value of at most 4 bytes, read into a zeroed word.
bool ReadRegistryWord(HKEY root, LPCWSTR subkey, LPCWSTR value_name, uint32_t* word) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  BYTE bytes[4] = {};
  DWORD type = 0;
  // The capacity goes in and the stored size comes out. A value longer than four bytes fails the
  // query, while a shorter one leaves the upper bytes zero, so 01 00 reads as 1.
  DWORD cb = sizeof(bytes);
  const LONG rc = RegQueryValueExW(key, value_name, nullptr, &type, bytes, &cb);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || cb > sizeof(bytes)) return false;
  *word = GetU32(bytes);
  return true;
}

// A locked value of the administrator: a little-endian 32-bit word. A
// shorter value is read into a zeroed word, as the lock is meant to hold.
bool ReadLockValue(HANDLE printer, LPCWSTR value_name, uint32_t* value) {
  BYTE bytes[4] = {};
  DWORD read = 0;
  // A stored value of zero bytes would read as 0, which is a legitimate lock value, so it is
  // treated as missing instead. A single byte 05 reads as 5.
  if (!EnvGetPrinterData(printer, bytes, sizeof(bytes), value_name, nullptr, &read) || read == 0)
    return false;
  *value = GetU32(bytes);
  return true;
}

// Zeroes a member of `block` (bit members: only their bit), bounded to the
// block.
void ZeroMember(StgSettingsBlock* block, const StgItemDef& def) {
  const size_t base = StgAreaBase(StgTypeArea(def.type));
  // SIZE_MAX is the answer for a type without an area and must be tested first, because the
  // subtraction after it would wrap. The offset is compared with the room left behind the base, so
  // the two need not be added before the check.
  if (base == SIZE_MAX || def.offset >= kStgSettingsBlockSize - base) return;
  const size_t at = base + def.offset;
  const uint32_t code = StgTypeCode(def.type);
  if (StgIsBitCode(code)) {
    // Bit codes start at 16 and may reach beyond the first byte of the member. Code 26 gives bit
    // 10, hence the byte at + 1 with mask 0xfb, and the neighbouring bits keep their values.
    const uint32_t bit = code - 16;
    const size_t byte = at + bit / 8;
    if (byte < kStgSettingsBlockSize) block->bytes[byte] &= static_cast<BYTE>(~(1u << (bit % 8)));
    return;
  }
  // The member may start inside the block and still run past its end, so the length is cut to the
  // bytes that remain.
  const size_t size = std::min<size_t>(StgTypeSize(def.type), kStgSettingsBlockSize - at);
  std::memset(block->bytes + at, 0, size);
}

// The value of wdmCustomMediaMaxNum, bounded to the slots that exist.
size_t CustomMediaMax(const StgContext* ctx) {
  // The comparison is made in 64 bits, before any narrowing, so a huge setting cannot wrap to a
  // small number. A setting of 40 gives 16 and a setting of 5 stays 5.
  return std::min<uint64_t>(StgGetValue(ctx, kStgIdCustomMediaMaxNum), kEnvCustomMediaSlots);
}

}  // namespace

// --- Printer-data primitives -------------------------------------------------

BOOL EnvGetPrinterData(HANDLE printer, void* buffer, DWORD size, LPCWSTR value_name,
                       DWORD* type_out, DWORD* read_out) {
  // A size of 0 is refused, so this function cannot be used to ask the spooler how large a value
  // is.
  if (buffer == nullptr || size == 0 || value_name == nullptr) return FALSE;
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc =
      GetPrinterDataW(printer, value_name, &type, static_cast<BYTE*>(buffer), size, &needed);
  // A value too large for the buffer (ERROR_MORE_DATA) counts as missing.
  if (rc != ERROR_SUCCESS || needed > size) return FALSE;
  // The optional outputs are written only on success. Callers that look at them after a failure
  // see their own initial values.
  if (type_out != nullptr) *type_out = type;
  if (read_out != nullptr) *read_out = needed;
  return TRUE;
}

BOOL EnvGetPrinterDataExact(HANDLE printer, void* buffer, DWORD size, LPCWSTR value_name) {
  if (buffer == nullptr || size == 0) return FALSE;
  // Read into a scratch copy so that a shorter value leaves the buffer alone.
  std::vector<BYTE> scratch(size);
  DWORD type = 0;
  DWORD read = 0;
  if (!EnvGetPrinterData(printer, scratch.data(), size, value_name, &type, &read)) return FALSE;
  const bool type_ok = type == REG_BINARY || (size == 4 && type == REG_DWORD);
  // EnvGetPrinterData accepts a value shorter than the buffer, so the exact length has to be
  // tested here.
  if (read != size || !type_ok) return FALSE;
  std::memcpy(buffer, scratch.data(), size);
  return TRUE;
}

BOOL EnvSetPrinterDataBinary(HANDLE printer, const void* data, DWORD size, LPCWSTR value_name) {
  return EnvSetPrinterDataTyped(printer, data, size, REG_BINARY, value_name);
}

BOOL EnvSetPrinterDataTyped(HANDLE printer, const void* data, DWORD size, DWORD type,
                            LPCWSTR value_name) {
  // Null data is allowed together with size 0, which stores an empty value.
  if (value_name == nullptr || (data == nullptr && size != 0)) return FALSE;
  // The note has to come before the write, while the spooler still holds the former value under
  // this name.
  EnvStoreUndoNotePrinterData(printer, value_name);
  const DWORD status =
      SetPrinterDataW(printer, value_name, type, static_cast<const BYTE*>(data), size);
  // The outcome is noted for success and failure alike. It comes ahead of SetLastError, so that
  // nothing done in the note can replace the spooler's status as the last error.
  EnvStoreUndoNoteResult(status == ERROR_SUCCESS);
  // The spooler answers with its status: kept as the last error for callers
  // that report why.
  if (status != ERROR_SUCCESS) SetLastError(status);
  return status == ERROR_SUCCESS ? TRUE : FALSE;
}

// --- Registry readers --------------------------------------------------------

int EnvReadMachineRegistry(LPCWSTR subkey, LPCWSTR value_name, void* buffer, DWORD size,
                           DWORD* type_out, DWORD* read_out) {
  if (subkey == nullptr || value_name == nullptr || buffer == nullptr || size == 0) return 0;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, KEY_READ, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  // Holds the buffer's capacity on the way in and the stored byte count on the way out, which is
  // what read_out reports.
  DWORD cb = size;
  const LONG rc =
      RegQueryValueExW(key, value_name, nullptr, &type, static_cast<BYTE*>(buffer), &cb);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || cb > size) return 0;
  if (type_out != nullptr) *type_out = type;
  if (read_out != nullptr) *read_out = cb;
  return 1;
}

int EnvReadDriverRegistry(LPCWSTR value_name, void* buffer, DWORD size, DWORD* type_out,
                          DWORD* read_out) {
  return EnvReadMachineRegistry(kDriverKey, value_name, buffer, size, type_out, read_out);
}

BOOL EnvIsCompanionToolInstalled(int kind, StgContext* /*ctx*/) {
  LPCWSTR key = nullptr;
  LPCWSTR value = nullptr;
  if (kind == kEnvCompanionJobBinding) {
    key = u"Software\\HALVO\\Omnivel\\Folvane";
    value = u"INSTALL_COUNT";
  } else if (kind == kEnvCompanionPreview) {
    key = u"Software\\HALVO\\Omnivel\\Preview";
    value = u"VERSION";
  } else {
    return FALSE;
  }
  uint32_t word = 0;
  // A count or version word of 0 is treated like a missing one. The && keeps word from deciding
  // anything when the read failed.
  return ReadRegistryWord(HKEY_LOCAL_MACHINE, key, value, &word) && word != 0 ? TRUE : FALSE;
}

void EnvLoadSettingsEnabledFlag(StgContext* ctx) {
  if (ctx == nullptr || !StgTestFeatureBit(kFeatureSettingsEnabled)) return;
  uint32_t word = 0;
  // The stored switch is moved up by one so that an explicit off (1) stays distinct from no usable
  // answer (0). A stored 7 matches neither test and leaves 0.
  uint64_t special = 0;
  if (ReadRegistryWord(HKEY_CURRENT_USER, kSettingsKey, u"Enabled", &word)) {
    if (word == 1) special = 2;
    if (word == 0) special = 1;
  }
  StgSetValue(ctx, kStgIdSpecial2, special);
}

int EnvGetHelpFileName(LPWSTR buffer, DWORD size_bytes, StgContext* ctx) {
  if (ctx == nullptr) {
    // Even the terminator needs room for a whole character, so a buffer of 0 or 1 bytes is left
    // alone.
    if (buffer != nullptr && size_bytes >= sizeof(WCHAR)) buffer[0] = 0;
    return 0;
  }
  return EnvGetHelpFileNameByPrinter(buffer, size_bytes, ctx->printer);
}

int EnvGetHelpFileNameByPrinter(LPWSTR buffer, DWORD size_bytes, HANDLE printer) {
  // An odd byte count is rounded down to whole characters: 261 bytes give a capacity of 130.
  const size_t capacity = size_bytes / sizeof(WCHAR);
  if (buffer == nullptr || capacity == 0) return 0;
  buffer[0] = 0;
  if (printer == nullptr) return 0;
  // The spooler writes into this scratch text, so a failed read or a wrong type leaves the caller
  // with the empty string set above and no partial text.
  std::vector<WCHAR> text(capacity, 0);
  DWORD type = 0;
  DWORD read = 0;
  if (!EnvGetPrinterData(printer, text.data(), static_cast<DWORD>(capacity * sizeof(WCHAR)),
                         kHelpFileValue, &type, &read))
    return 0;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_BINARY) return 0;
  // The stored text may lack its terminator or end in half a character.
  const size_t chars = std::min<size_t>(read / sizeof(WCHAR), capacity - 1);
  // One place is reserved for the terminator. With a capacity of 130, a full read of 260 bytes
  // keeps 129 characters, and a read of 7 bytes keeps 3 and drops the odd byte.
  text[chars] = 0;
  std::memcpy(buffer, text.data(), (chars + 1) * sizeof(WCHAR));
  return 1;
}

// --- Locked defaults ---------------------------------------------------------

void EnvMakeLockDefaultsImage(const StgContext* /*ctx*/, const StgSettingsBlock* block,
                              EnvLockDefaultsImage* image) {
  if (block == nullptr || image == nullptr) return;
  // The whole block is copied first and then stripped in the image, so the source block is never
  // changed.
  std::memcpy(image->bytes, block->bytes, kStgSettingsBlockSize);
  // No address leaves the process: the pointer slots and the entry counts of
  // the tables they point at are stored as "no table".
  std::memset(image->bytes + kStgPointerSlotOffset, 0, kStgPointerSlotsEnd - kStgPointerSlotOffset);
  // Each count is a 16-bit field. It must be cleared along with its pointer, or the image would
  // announce entries for a table it does not have.
  for (size_t offset : kStgFontCountOffset) std::memset(image->bytes + offset, 0, 2);
  // Passwords and keys are never written to printer data.
  for (const StgItemDef& def : kStgItemDefs) {
    // The item table decides what is stripped, so a new secret setting is covered once its row
    // carries this flag. Bit settings lose only their own bit.
    if ((def.flags & kStgCategorySecret) != 0) ZeroMember(image, def);
  }
}

BOOL EnvReadLockDefaults(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->defaults == nullptr) return FALSE;
  // The image is filled and checked completely before the defaults are touched, which is why a
  // failed read can leave them unchanged.
  auto image = std::make_unique<EnvLockDefaultsImage>();
  if (!EnvGetPrinterDataExact(printer, image->bytes, kEnvLockDefaultsSize, kLockDefaultsValue))
    return FALSE;
  StgSettingsBlock* defaults = ctx->ws->defaults;
  // The defaults copy keeps its own tables: their pointers and entry counts
  // are never taken from stored data.
  BYTE counts[kStgPointerSlotCount][2];
  // The live counts are set aside before the copy and put back after it. They must go on matching
  // the pointers that the defaults keep, whereas the image written by EnvWriteLockDefaults carries
  // zero counts.
  for (size_t i = 0; i < kStgPointerSlotCount; ++i)
    std::memcpy(counts[i], defaults->bytes + kStgFontCountOffset[i], 2);
  StgCopyBlockKeepPointers(defaults, image.get());
  for (size_t i = 0; i < kStgPointerSlotCount; ++i)
    std::memcpy(defaults->bytes + kStgFontCountOffset[i], counts[i], 2);
  // Set only after the counts are back in place, so the flag is not raised by any of the failure
  // paths above.
  ctx->ws->defaults_filled = TRUE;
  return TRUE;
}

BOOL EnvWriteLockDefaults(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->defaults == nullptr) return FALSE;
  auto image = std::make_unique<EnvLockDefaultsImage>();
  // The stored data comes from the defaults copy, not from the context's current block. It passes
  // through the stripped image, so the defaults themselves keep their tables and secrets.
  EnvMakeLockDefaultsImage(ctx, ctx->ws->defaults, image.get());
  return EnvSetPrinterDataBinary(printer, image->bytes, kEnvLockDefaultsSize, kLockDefaultsValue);
}

// --- Administrator locks -----------------------------------------------------

namespace {

// One row of the lock table: the lock test, the printer-data values read in
// order and the settings each value is written to (up to two), and a
// selector set to 1 before the first read (0: none).
struct AdminLockRow {
  // Any non-zero answer means that the administrator has locked this setting.
  int (*locked)(const StgContext* ctx);
  uint32_t select_id;
  struct Step {
    LPCWSTR value_name;
    // An id of 0 marks an unused place. When both are given, the same value is written to each, as
    // for the print type.
    uint32_t ids[2];
  } steps[2];
};

// The row order is the order of application, and it matters because the first missing value ends
// the walk. If the media value is missing, the tray lock stays applied while print type, colour,
// N-up, duplex and resolution are not reached. N-up has two steps under one lock, and both values
// must be present.
const AdminLockRow kAdminLockRows[] = {
    {StgIsTrayLocked, 0, {{u"LockTrayData", {kStgIdDefaultSource, 0}}, {nullptr, {}}}},
    {StgIsMediaLocked, 0, {{u"LockMediaData", {kStgIdTdmMediaType, 0}}, {nullptr, {}}}},
    {StgIsPrintTypeLocked,
     0,
     {{u"LockPrnMethodData", {kStgIdPrnMethod, kStgIdLockPrnMethod}}, {nullptr, {}}}},
    {StgIsColorLocked, 0, {{u"LockColorData", {kStgIdColor, 0}}, {nullptr, {}}}},
    {StgIsNupKindLocked,
     kStgIdFuncSelectNup,
     {{u"LockNUPPOSTKindData", {kStgIdNUPPOSTKind, 0}},
      {u"LockNUPTypeData", {kStgIdTdmNUPType, 0}}}},
    {StgIsDuplexLocked,
     kStgIdFuncSelectDuplex,
     {{u"LockDuplexTypeData", {kStgIdTdmDuplexType, 0}}, {nullptr, {}}}},
};

// The resolution row: its locked value is a setting, not printer data.
int ApplyResolutionLock(StgContext* ctx) {
  // The low 16 bits serve as the key for the resolution table, so 0x02580258 is looked up as
  // 0x0258, which is 600.
  const uint64_t locked = StgGetValue(ctx, kStgIdLockDstResolutionBoth);
  const int mode = EnvGetResolutionLockMode(ctx);
  if (mode == -1) return 0;
  // Only a numeric-range node takes the combined value as it stands. For a list node just the
  // width and height found in the table are set below.
  if (mode == 1) StgSetValue(ctx, kStgIdDstResolutionBoth, locked);
  const StgResolution* entry = DscFindResolutionEntry(static_cast<uint32_t>(locked & 0xffff));
  if (entry == nullptr) return 0;
  StgSetValue(ctx, kStgIdDstResolutionW, entry->x_dpi);
  StgSetValue(ctx, kStgIdDstResolutionH, entry->y_dpi);
  return 1;
}

}  // namespace

int EnvApplyAdminLocks(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  for (const AdminLockRow& row : kAdminLockRows) {
    if (!row.locked(ctx)) continue;
    // The selector is set before the value is read, so it stays at 1 even when that read fails.
    if (row.select_id != 0) StgSetValue(ctx, row.select_id, 1);
    for (const AdminLockRow::Step& step : row.steps) {
      if (step.value_name == nullptr) continue;
      uint32_t value = 0;
      // Leaving here also skips the notification at the end, so the handlers do not run for a
      // partly applied set of locks.
      if (!ReadLockValue(printer, step.value_name, &value)) return 0;
      for (uint32_t id : step.ids) {
        if (id != 0) StgSetValue(ctx, id, value);
      }
    }
  }
  if (StgIsResolutionLocked(ctx) && ApplyResolutionLock(ctx) == 0) return 0;
  // Sent once, after the last lock, so that the handlers see the final combination of values. It
  // is also sent when no lock was set.
  StgNotifySettingChanged(ctx, kCommandLocksApplied);
  return 1;
}

int EnvGetResolutionLockMode(StgContext* ctx) {
  if (ctx == nullptr || DscFindNode(kStgIdDstResolutionW, ctx) == nullptr) return -1;
  const uint16_t kind = DscGetNodeKind(kStgIdDstResolutionW, ctx);
  // A list node needs both a positive option count and an option array, since either one alone
  // gives nothing to choose from.
  if (kind == kDscKindPickOne) {
    return DscCountNodeOptions(kStgIdDstResolutionW, ctx) > 0 &&
                   DscGetNodeOptions(kStgIdDstResolutionW, ctx) != nullptr
               ? 0
               : -1;
  }
  if (kind == kDscKindNumeric) {
    // Only the low 16 bits count, the same part that ApplyResolutionLock uses as its key. A
    // current value of 0x00010000 therefore gives -1.
    return (DscGetNodeCurrentValue(kStgIdDstResolutionW, ctx) & 0xffff) != 0 ? 1 : -1;
  }
  return -1;
}

// --- Custom media ------------------------------------------------------------

void EnvResetCustomMedia(StgContext* ctx) {
  if (ctx == nullptr) return;
  StgSetOptionCode(ctx, kStgIdCustomMediaDataNum, StgGetValue(ctx, kStgIdCustomMediaMaxNum));
  // All 16 slots are reset, even when the maximum is smaller, so no entry from an earlier load
  // survives. Each group of settings has consecutive ids, and slot n is the first id plus n.
  for (uint32_t n = 0; n < kEnvCustomMediaSlots; ++n) {
    StgSetOptionCode(ctx, kStgIdCustomMedia1Quot + n, 1);
    // A text setting takes the address of its text as the value, and 0 stands for no text.
    StgSetValue(ctx, kStgIdCustomMedia1Name + n, 0);
    StgSetOptionCode(ctx, kStgIdMedia1NameCharSet + n, 0);
  }
}

// Stored layout of "CustomMediaData": max records of 268 bytes, record i for
// slot i + 1: u32 kind at 0, u32 character set at 4, 260-byte 8-bit name at
// 8 (zero-terminated, zero-filled). "CustomMediaDataNum": u16 count in use.
BOOL EnvWriteCustomMedia(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  const size_t max = CustomMediaMax(ctx);
  // Space is taken for max records, not just for those in use: a maximum of 16 gives 4288 bytes.
  // The zero fill also supplies the name terminators and the unused tails.
  std::vector<BYTE> records(max * kEnvCustomMediaRecordSize, 0);
  for (size_t i = 0; i < max; ++i) {
    BYTE* record = records.data() + i * kEnvCustomMediaRecordSize;
    const auto n = static_cast<uint32_t>(i);
    PutU32(record, static_cast<uint32_t>(StgGetValue(ctx, kStgIdCustomMedia1Quot + n)));
    PutU32(record + 4, static_cast<uint32_t>(StgGetValue(ctx, kStgIdMedia1NameCharSet + n)));
    const StgItemRow* row = StgFindEntry(&ctx->tables, kStgIdCustomMedia1Name + n);
    const BYTE* name = StgMemberAddress(ctx, row);
    if (name != nullptr) {
      const size_t member = StgTypeSize(row->type);
      // The length is bounded by the member's own width, as a full member may lack a terminator,
      // and by 259, so that at least one zero stays behind the name in the record.
      const size_t limit = std::min(member, kEnvCustomMediaNameBytes - 1);
      const size_t length = strnlen(reinterpret_cast<const char*>(name), limit);
      std::memcpy(record + 8, name, length);
    }
  }
  const auto count = static_cast<uint16_t>(StgGetValue(ctx, kStgIdCustomMediaDataNum));
  const BYTE count_bytes[2] = {static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
  // Both results are held in variables because joining the calls with && would skip the second
  // write after a failed first one.
  const BOOL count_ok =
      EnvSetPrinterDataBinary(printer, count_bytes, sizeof(count_bytes), kCustomMediaNumValue);
  const BOOL data_ok = EnvSetPrinterDataBinary(
      printer, records.data(), static_cast<DWORD>(records.size()), kCustomMediaDataValue);
  return count_ok && data_ok ? TRUE : FALSE;
}

BOOL EnvReadCustomMedia(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  // The reset runs before anything is read, so each return below leaves empty slots instead of the
  // previous printer's types.
  EnvResetCustomMedia(ctx);
  BYTE count_bytes[2];
  if (!EnvGetPrinterDataExact(printer, count_bytes, sizeof(count_bytes), kCustomMediaNumValue))
    return FALSE;
  size_t count = count_bytes[0] | size_t{count_bytes[1]} << 8;
  if (count == 0) return FALSE;
  const size_t max = CustomMediaMax(ctx);
  // Without slots the record buffer would be empty, and there would be nothing to read into.
  if (max == 0) return FALSE;
  std::vector<BYTE> records(max * kEnvCustomMediaRecordSize);
  DWORD type = 0;
  DWORD read = 0;
  if (!EnvGetPrinterData(printer, records.data(), static_cast<DWORD>(records.size()),
                         kCustomMediaDataValue, &type, &read))
    return FALSE;
  // Only whole records are accepted: 536 bytes are two records, while 540 bytes are refused
  // altogether. More than max records already failed in the read above.
  if (type != REG_BINARY || read == 0 || read % kEnvCustomMediaRecordSize != 0) return FALSE;
  // A stored count beyond the records present or the slots in use would
  // walk past the buffer.
  count = std::min({count, max, size_t{read} / kEnvCustomMediaRecordSize});
  // The smallest bound wins: a stored count of 9 with a maximum of 5 and 804 bytes of data, which
  // is 3 records, loads 3. Slots beyond that keep their reset state.
  StgSetValue(ctx, kStgIdCustomMediaDataNum, count);
  for (size_t i = 0; i < count; ++i) {
    const BYTE* record = records.data() + i * kEnvCustomMediaRecordSize;
    const auto n = static_cast<uint32_t>(i);
    StgSetOptionCode(ctx, kStgIdCustomMedia1Quot + n, GetU32(record));
    StgSetOptionCode(ctx, kStgIdMedia1NameCharSet + n, GetU32(record + 4));
    // The buffer is zeroed and at most 259 bytes are copied in, so the last byte ends the name
    // even if the stored field is full.
    char name[kEnvCustomMediaNameBytes] = {};
    std::memcpy(name, record + 8, kEnvCustomMediaNameBytes - 1);
    // The address passed here is valid only until the end of this loop pass.
    StgSetValue(ctx, kStgIdCustomMedia1Name + n, reinterpret_cast<uint64_t>(name));
  }
  return TRUE;
}
