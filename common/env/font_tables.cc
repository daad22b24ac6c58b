#include "common/env/font_tables.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/dsc/paper_geometry.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/memory.h"
#include "platform/spool/spooler.h"

namespace {

static_assert(sizeof(DscFontRecord) == sizeof(EnvDeviceFontRecord));
static_assert(sizeof(DscSubstitutionRow) == sizeof(EnvFontSubstPair));

// A count is an i16 setting and a 2-byte value; no table holds more.
constexpr uint32_t kMaxEntries = INT16_MAX;

// Device and option fonts differ only in their settings, value names and
// description list.
struct FontList {
  uint32_t count_id;
  size_t slot;  // the pointer slot of its table setting
  const WCHAR* count_name;
  const WCHAR* data_name;
  DscFontRecord* (*from_description)(const StgContext* ctx, uint32_t* count);
};
constexpr FontList kDeviceFonts = {kStgIdDeviceFontNum, kStgSlotDeviceFont, u"DeviceFontNum",
                                   u"DeviceFont", DscListDeviceFonts};
constexpr FontList kOptionFonts = {kStgIdOptionFontNum, kStgSlotOptionFont, u"OptionFontNum",
                                   u"OptionFont", DscListFontCartridges};

// The value names of the current and of the default substitution table.
struct SubstNames {
  const char16_t* truetype;  // prefix of the numbered TrueType halves
  const char16_t* device;    // prefix of the numbered device halves
  const char16_t* count;
};
constexpr SubstNames kCurrentTable = {u"TTFontTable", u"DevFontTable", u"FontTableNum"};
constexpr SubstNames kDefaultTable = {u"TTFontDefTable", u"DevFontDefTable", u"DefFontTableNum"};
constexpr WCHAR kLastTableCount[] = u"LastFontTableNum";

const SubstNames& NamesFor(uint32_t flags) {
  return (flags & kEnvFontDefaultTable) != 0 ? kDefaultTable : kCurrentTable;
}

std::u16string Numbered(const char16_t* prefix, uint32_t n) {
  std::u16string name = prefix;
  for (const char c : std::to_string(n)) name += static_cast<char16_t>(c);
  return name;
}

// A REG_BINARY value of exactly `size` bytes: 0, or why not.
DWORD ReadExact(HANDLE printer, void* buffer, DWORD size, const WCHAR* name) {
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataW(printer, name, &type, static_cast<BYTE*>(buffer), size, &needed);
  if (rc == ERROR_MORE_DATA) return ERROR_INVALID_DATA;
  if (rc != ERROR_SUCCESS) return rc;
  return type == REG_BINARY && needed == size ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// A REG_BINARY value of any size; empty when missing or of another type.
std::vector<BYTE> ReadBinary(HANDLE printer, const WCHAR* name) {
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(printer, name, &type, nullptr, 0, &needed) != ERROR_MORE_DATA ||
      type != REG_BINARY)
    return {};
  std::vector<BYTE> value(needed);
  DWORD read = 0;
  if (GetPrinterDataW(printer, name, &type, value.data(), needed, &read) != ERROR_SUCCESS ||
      type != REG_BINARY || read > needed)
    return {};
  value.resize(read);
  return value;
}

bool ReadCount(HANDLE printer, const WCHAR* name, int16_t* count) {
  BYTE bytes[2];
  if (ReadExact(printer, bytes, sizeof(bytes), name) != ERROR_SUCCESS) return false;
  *count = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
  return true;
}

bool WriteCount(HANDLE printer, const WCHAR* name, uint32_t count) {
  const BYTE bytes[2] = {static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
  return SetPrinterDataW(printer, name, REG_BINARY, bytes, sizeof(bytes)) == ERROR_SUCCESS;
}

void Terminate(WCHAR (&name)[kEnvFontNameChars]) { name[kEnvFontNameChars - 1] = 0; }

// The entries a table of the context holds: its count, bounded by the
// block actually allocated (the count is a setting anyone may write).
uint32_t HeldEntries(const void* table, int64_t count, size_t entry_size) {
  if (table == nullptr || count <= 0) return 0;
  const size_t held = GlobalSize(const_cast<void*>(table)) / entry_size;
  return static_cast<uint32_t>(std::min<int64_t>({count, static_cast<int64_t>(held), kMaxEntries}));
}

int64_t SignedCount(uint64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Flag 2: a printer context writes a table only when it differs from the
// one its baseline copy holds.
bool SameAsBaseline(const StgContext* ctx, uint32_t count_id, size_t slot, const void* table,
                    uint32_t count, size_t entry_size) {
  if (ctx->ws == nullptr || ctx->ws->kind != 0 || ctx->ws->baseline == nullptr) return false;
  const void* base = StgGetBlockPointer(ctx->ws->baseline, slot);
  const uint32_t base_count =
      HeldEntries(base, SignedCount(StgGetBaselineValue(ctx, count_id)), entry_size);
  if (base_count != count) return false;
  return count == 0 || std::memcmp(base, table, size_t{count} * entry_size) == 0;
}

// Frees the table of a device or option font slot.
void FreeListSlot(StgContext* ctx, size_t slot) {
  StgFreeMem(StgGetBlockPointer(ctx->block, slot));
  StgSetBlockPointer(ctx->block, slot, nullptr);
}

BOOL WriteFontList(HANDLE printer, StgContext* ctx, const FontList& list, uint32_t flags) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  const void* records = nullptr;
  uint32_t count = 0;
  DscFontRecord* described = nullptr;
  if ((flags & kEnvFontFromDescription) != 0) {
    uint32_t n = 0;
    described = list.from_description(ctx, &n);
    records = described;
    count = described != nullptr ? std::min(n, kMaxEntries) : 0;
  } else {
    records = StgGetBlockPointer(ctx->block, list.slot);
    count = HeldEntries(records, SignedCount(StgGetValue(ctx, list.count_id)),
                        sizeof(EnvDeviceFontRecord));
  }
  BOOL result = FALSE;
  if (records != nullptr && count > 0) {
    result = TRUE;
    const bool unchanged =
        (flags & kEnvFontWhenChanged) != 0 &&
        SameAsBaseline(ctx, list.count_id, list.slot, records, count, sizeof(EnvDeviceFontRecord));
    if (!unchanged) {
      const auto bytes = static_cast<DWORD>(count * sizeof(EnvDeviceFontRecord));
      result = SetPrinterDataW(printer, list.data_name, REG_BINARY,
                               static_cast<const BYTE*>(records), bytes) == ERROR_SUCCESS &&
               WriteCount(printer, list.count_name, count);
    }
  }
  DscFreeList(described);
  return result;
}

BOOL ReadFontList(HANDLE printer, StgContext* ctx, const FontList& list) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  // A table read before (a second read of the same context) is not leaked.
  FreeListSlot(ctx, list.slot);
  StgSetValue(ctx, list.count_id, 0);
  int16_t count = 0;
  if (!ReadCount(printer, list.count_name, &count)) {
    if (!WriteFontList(printer, ctx, list, kEnvFontFromDescription)) return TRUE;
    if (!ReadCount(printer, list.count_name, &count)) return FALSE;
  }
  if (count <= 0) return FALSE;
  // The count promises records; only whole records the value holds count.
  std::vector<BYTE> value = ReadBinary(printer, list.data_name);
  const size_t taken =
      std::min<size_t>(value.size() / sizeof(EnvDeviceFontRecord), static_cast<size_t>(count));
  if (taken == 0) return FALSE;
  auto* records =
      static_cast<EnvDeviceFontRecord*>(StgAllocZero(taken * sizeof(EnvDeviceFontRecord)));
  if (records == nullptr) return FALSE;
  std::memcpy(records, value.data(), taken * sizeof(EnvDeviceFontRecord));
  for (size_t i = 0; i < taken; ++i) Terminate(records[i].name);
  StgSetValue(ctx, list.count_id, taken);
  StgSetBlockPointer(ctx->block, list.slot, records);
  return TRUE;
}

// Removes the numbered values of the previous current table above
// `count`, up to its last count or the first number with neither half.
bool DeleteOldHalves(HANDLE printer, uint32_t count, int16_t previous) {
  bool ok = true;
  for (int32_t n = static_cast<int32_t>(count) + 1; n <= previous; ++n) {
    bool any = false;
    for (const char16_t* prefix : {kCurrentTable.truetype, kCurrentTable.device}) {
      const DWORD rc =
          DeletePrinterDataW(printer, Numbered(prefix, static_cast<uint32_t>(n)).c_str());
      any = any || rc == ERROR_SUCCESS;
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ok = false;
    }
    if (!any) break;
  }
  return ok;
}

}  // namespace

void EnvSplitFontSubstPairs(const EnvFontSubstPair* pairs, size_t count, EnvFontNameHalf* truetype,
                            EnvFontNameHalf* device) {
  if (pairs == nullptr || truetype == nullptr || device == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(truetype[i].name, pairs[i].truetype, kEnvFontSubstHalfSize);
    std::memcpy(device[i].name, pairs[i].device, kEnvFontSubstHalfSize);
  }
}

void EnvJoinFontSubstPairs(const EnvFontNameHalf* truetype, const EnvFontNameHalf* device,
                           size_t count, EnvFontSubstPair* pairs) {
  if (pairs == nullptr || truetype == nullptr || device == nullptr) return;
  for (size_t i = 0; i < count; ++i) {
    std::memcpy(pairs[i].truetype, truetype[i].name, kEnvFontSubstHalfSize);
    std::memcpy(pairs[i].device, device[i].name, kEnvFontSubstHalfSize);
    Terminate(pairs[i].truetype);
    Terminate(pairs[i].device);
  }
}

DWORD EnvReadFontSubstChunks(HANDLE printer, EnvFontSubstPair* pairs, uint32_t count,
                             uint32_t flags) {
  if (pairs == nullptr) return kEnvFontNoBuffer;
  const SubstNames& names = NamesFor(flags);
  std::vector<EnvFontNameHalf> truetype(count);
  std::vector<EnvFontNameHalf> device(count);
  DWORD result = ERROR_SUCCESS;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = i + 1;
    result = ReadExact(printer, truetype[i].name, kEnvFontSubstHalfSize,
                       Numbered(names.truetype, n).c_str());
    if (result == ERROR_SUCCESS)
      result = ReadExact(printer, device[i].name, kEnvFontSubstHalfSize,
                         Numbered(names.device, n).c_str());
    if (result != ERROR_SUCCESS) {
      // The table is dropped as a whole; nothing more is worth reading.
      std::fill(truetype.begin() + i, truetype.end(), EnvFontNameHalf{});
      std::fill(device.begin() + i, device.end(), EnvFontNameHalf{});
      break;
    }
  }
  EnvJoinFontSubstPairs(truetype.data(), device.data(), count, pairs);
  return result;
}

BOOL EnvWriteFontSubstChunks(HANDLE printer, const EnvFontSubstPair* pairs, uint32_t count,
                             uint32_t flags) {
  if (count > kMaxEntries || (count > 0 && pairs == nullptr)) return FALSE;
  const bool current = (flags & kEnvFontDefaultTable) == 0;
  const SubstNames& names = NamesFor(flags);
  int16_t previous = 0;
  const bool tidy = current && StgGetModuleOps().delete_old_font_tables &&
                    ReadCount(printer, kLastTableCount, &previous);

  std::vector<EnvFontNameHalf> truetype(count);
  std::vector<EnvFontNameHalf> device(count);
  EnvSplitFontSubstPairs(pairs, count, truetype.data(), device.data());
  // The count goes last, and only over halves that are all there; a failed
  // half ends the write, since more new halves under the old count would
  // only mix the two tables further.
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t n = i + 1;
    for (const auto& [prefix, half] :
         {std::pair{names.truetype, &truetype[i]}, std::pair{names.device, &device[i]}}) {
      if (SetPrinterDataW(printer, Numbered(prefix, n).c_str(), REG_BINARY,
                          reinterpret_cast<const BYTE*>(half->name),
                          kEnvFontSubstHalfSize) != ERROR_SUCCESS)
        return FALSE;
    }
  }
  if (!WriteCount(printer, names.count, count)) return FALSE;
  if (current && !WriteCount(printer, kLastTableCount, count)) return FALSE;
  // Values the new table does not overwrite go only once nothing counts
  // them any more.
  if (tidy && !DeleteOldHalves(printer, count, previous)) return FALSE;
  return TRUE;
}

BOOL EnvWriteFontSubstTable(HANDLE printer, StgContext* ctx, uint32_t flags) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  const void* pairs = nullptr;
  uint32_t count = 0;
  DscSubstitutionRow* described = nullptr;
  if ((flags & kEnvFontFromDescription) != 0) {
    uint32_t n = 0;
    described = DscListTtfsEntries(ctx, &n);
    pairs = described;
    count = described != nullptr ? std::min(n, kMaxEntries) : 0;
  } else {
    pairs = StgGetBlockPointer(ctx->block, kStgSlotFontTable);
    count = HeldEntries(pairs, SignedCount(StgGetValue(ctx, kStgIdFontTableNum)),
                        sizeof(EnvFontSubstPair));
  }
  BOOL result = TRUE;
  // The live table is written even when it is empty: an emptied table is
  // stored as such, never left as the old one that would be read back. A
  // description without entries seeds nothing.
  const bool from_description = (flags & kEnvFontFromDescription) != 0;
  if (!from_description || (pairs != nullptr && count > 0)) {
    const bool unchanged = (flags & kEnvFontWhenChanged) != 0 &&
                           SameAsBaseline(ctx, kStgIdFontTableNum, kStgSlotFontTable, pairs, count,
                                          sizeof(EnvFontSubstPair));
    if (!unchanged)
      result = EnvWriteFontSubstChunks(printer, static_cast<const EnvFontSubstPair*>(pairs), count,
                                       flags & kEnvFontDefaultTable);
  }
  DscFreeList(described);
  return result;
}

BOOL EnvReadFontSubstTable(HANDLE printer, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  StgReplaceFontTable(ctx, nullptr, 0);
  int16_t count = 0;
  if (!ReadCount(printer, kCurrentTable.count, &count)) {
    if (!EnvWriteFontSubstTable(printer, ctx, kEnvFontFromDescription)) return TRUE;
    if (!ReadCount(printer, kCurrentTable.count, &count)) return FALSE;
  }
  if (count == 0) return TRUE;
  if (count < 0) return FALSE;
  auto* pairs = static_cast<EnvFontSubstPair*>(
      StgAllocZero(static_cast<size_t>(count) * sizeof(EnvFontSubstPair)));
  if (pairs == nullptr) return FALSE;
  if (EnvReadFontSubstChunks(printer, pairs, static_cast<uint32_t>(count), 0) != ERROR_SUCCESS) {
    StgFreeMem(pairs);
    return FALSE;
  }
  StgReplaceFontTable(ctx, pairs, count);
  return TRUE;
}

BOOL EnvReadDeviceFonts(HANDLE printer, StgContext* ctx) {
  return ReadFontList(printer, ctx, kDeviceFonts);
}

BOOL EnvReadOptionFonts(HANDLE printer, StgContext* ctx) {
  return ReadFontList(printer, ctx, kOptionFonts);
}

BOOL EnvWriteDeviceFonts(HANDLE printer, StgContext* ctx, uint32_t flags) {
  return WriteFontList(printer, ctx, kDeviceFonts, flags);
}

BOOL EnvWriteOptionFonts(HANDLE printer, StgContext* ctx, uint32_t flags) {
  return WriteFontList(printer, ctx, kOptionFonts, flags);
}

BOOL EnvReadFontTables(HANDLE printer, StgContext* ctx) {
  // All three are read whatever the others answer.
  const BOOL device = EnvReadDeviceFonts(printer, ctx);
  const BOOL option = EnvReadOptionFonts(printer, ctx);
  const BOOL subst = EnvReadFontSubstTable(printer, ctx);
  return device && option && subst ? TRUE : FALSE;
}

void EnvFreeFontBuffers(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  FreeListSlot(ctx, kStgSlotDeviceFont);
  FreeListSlot(ctx, kStgSlotOptionFont);
  void* table = StgGetBlockPointer(ctx->block, kStgSlotFontTable);
  bool kept_for_cancel = false;
  if (ctx->ws != nullptr) {
    const StgSnapshotRing& ring = ctx->ws->ring;
    for (size_t i = 0; i < kStgSnapshotDepth; ++i)
      kept_for_cancel =
          kept_for_cancel || (ring.cancel_saved[i] && ring.cancel_font_table[i] == table);
  }
  if (!kept_for_cancel) StgFreeMem(table);
  StgSetBlockPointer(ctx->block, kStgSlotFontTable, nullptr);
}
