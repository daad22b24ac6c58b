/*
 * Moves setting values between a context's live block and two stores, printer data and the INI, as
 * directed by the rows of the item table. Row functions handle one setting; the class passes walk
 * the table under the global mutex and send each row by its area, id range and store to one of
 * them, to a block routine or past it. Groups of rows kept as one value go through their first
 * row, whose key and type code are swapped for that call. Work that depends on the whole walk,
 * such as the action word, the end-of-pass event and the lock defaults, follows the loop. Loading
 * a printer reads the stores first and then lays a kept bidi result over them.
 */
#include "common/env/printer_store.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "common/env/bidi_store.h"
#include "common/env/font_tables.h"
#include "common/env/ini_paths.h"
#include "common/env/ini_text.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/user_info.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"

namespace {

constexpr uint16_t kLockSummaryCommand = 312;
constexpr uint32_t kLockBlockFirst = kStgIdLockInfoLockInfo;
constexpr uint32_t kLockBlockLast = kStgIdLock001InfoBit7;
constexpr uint32_t kLock000First = kStgIdLock000InfoBitDefault;
constexpr uint32_t kLock001First = kStgIdLock001InfoBitColor;
constexpr uint32_t kActionFirst = kStgIdActionSecurity;
constexpr uint32_t kActionLast = kActionFirst + 15;
constexpr uint32_t kSpecialFirst = kStgIdSpecial1;
constexpr uint32_t kSpecialLast = kSpecialFirst + 15;
constexpr uint32_t kSpecialFuncFirst = kStgIdSpecial1Func0;
constexpr uint32_t kSpecialFuncLast = kSpecialFuncFirst + 15;
constexpr uint32_t kLockInfoFirst = kStgIdLock000Info;
constexpr uint32_t kLockInfoLast = kLockInfoFirst + 15;
constexpr uint32_t kCustomMediaFirst = kStgIdCustomMediaDataNum;
constexpr uint32_t kCustomMediaLast = 1543;
constexpr uint32_t kCustomFuncFirst = kStgIdCustomFunc0;
constexpr uint32_t kCustomFuncLast = kStgIdCustomFunc31;
constexpr uint32_t kFontTableFirst = kStgIdFontTableNum;
constexpr uint32_t kFontTableLast = kStgIdOptionFont;
// The private header and state bytes of the devmode are never stored.
constexpr uint32_t kHeaderFirst = kStgIdIniFileName;
constexpr uint32_t kHeaderLast = 722;
constexpr uint32_t kFirstStoredId = kStgIdMachineID;
// Context mode bits that keep the INI out of a read pass: capability
// query, merge without user interface and bit 0x10000.
constexpr uint32_t kNoIniModeBits = 0x3010000;
constexpr uint32_t kCustomMediaFeatureBit = 12;
constexpr uint32_t kCustomMediaModelFlag = 1;
constexpr DWORD kIniNumberChars = 16;

// The table hands out const rows, yet RowOverride and ClaimedByGroup edit them in place, so an
// edit shows to whoever reads the same row meanwhile.
StgItemRow* Mutable(const StgItemRow* row) { return const_cast<StgItemRow*>(row); }

uint32_t IdOf(const StgItemRow* row) { return static_cast<uint32_t>(row->id); }
// Both ends belong to the range.
bool In(uint32_t id, uint32_t first, uint32_t last) { return id >= first && id <= last; }
// The row functions skip such a row and still report success, so a pass does not count it as a
// failure.
bool IsSecret(const StgItemRow* row) { return (row->state & kStgCategorySecret) != 0; }
bool HasKey(const StgItemRow* row) { return row->ini_key != nullptr && row->ini_key[0] != 0; }
bool IsTextCode(uint32_t code) { return code == 7 || code == 8 || code == 10 || code == 11; }
bool IsWideText(uint32_t code) { return code == 8 || code == 11; }

// With both the bit and the flag present, custom media travel through their own read and write
// routines; otherwise the read pass treats these ids as plain rows.
bool CustomMediaMode(const StgContext* ctx) {
  return StgTestFeatureBit(kCustomMediaFeatureBit) &&
         StgTestWorkspaceFlags(ctx, kCustomMediaModelFlag) != 0;
}

// A row's type word and key changed for one call and put back after it.
class RowOverride {
 public:
  // Swaps the code but keeps size and area, so the member's width stays that of the row itself.
  // The key is held as a pointer, not copied, and has to outlive the override.
  RowOverride(const StgItemRow* row, const WCHAR* key, uint32_t code)
      : row_(Mutable(row)), key_(row->ini_key), type_(row->type) {
    row_->ini_key = key;
    row_->type = StgMakeType(code, StgTypeSize(type_), StgTypeArea(type_));
  }
  ~RowOverride() {
    row_->ini_key = key_;
    row_->type = type_;
  }
  // A copy would put the old key and type back a second time, possibly over a later override.
  RowOverride(const RowOverride&) = delete;
  RowOverride& operator=(const RowOverride&) = delete;

 private:
  StgItemRow* row_;
  const WCHAR* key_;
  uint64_t type_;
};

// The stored form of 10275 is a double word; everything else binary.
DWORD ValueType(const StgItemRow* row) {
  return IdOf(row) == kStgIdLogging ? REG_DWORD : REG_BINARY;
}

// The bytes a row keeps in printer data: the member size, or 4 for a bit.
DWORD StoredSize(const StgItemRow* row) {
  return StgIsBitCode(StgTypeCode(row->type)) ? 4 : StgTypeSize(row->type);
}

// Works from the last byte down: for 34 12 (hex) v becomes 0x12, then 0x1234.
uint64_t LoadLittleEndian(const BYTE* data, size_t size) {
  uint64_t v = 0;
  for (size_t i = size; i > 0; --i) v = (v << 8) | data[i - 1];
  return v;
}

// Size may be at most 8, because a ninth byte would shift a 64-bit value by 64, which is
// undefined. The callers pass 4 or a size already tested against 8.
void StoreLittleEndian(BYTE* data, size_t size, uint64_t v) {
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<BYTE>(v >> (8 * i));
}

// Reads one printer-data value of exactly `size` bytes and type `type`.
bool ReadValue(HANDLE printer, LPCWSTR name, DWORD type, BYTE* data, DWORD size, uint32_t mode,
               const EnvValueProvider* provider) {
  DWORD got_type = 0;
  DWORD read = 0;
  if ((mode & kEnvReadFromProvider) != 0) {
    if (provider == nullptr || provider->get == nullptr) return false;
    if (!provider->get(provider->user, name, type, data, size, &read)) return false;
    // The provider reports no type of its own, so the requested one is taken as delivered and only
    // the length is left to check below.
    got_type = type;
  } else {
    if (GetPrinterDataW(printer, name, &got_type, data, size, &read) != ERROR_SUCCESS) return false;
  }
  // A value of another type or a shorter length is refused whole, so the caller returns before it
  // touches the member.
  return got_type == type && read == size;
}

// The INI section of a row: its own, else the printer's.
LPCWSTR SectionOf(StgContext* ctx, const StgItemRow* row) {
  if (row->ini_section != nullptr && row->ini_section[0] != 0) return row->ini_section;
  return EnvGetPrinterSectionName(ctx);
}

// Accepts "C:\x.ini" but not "\\server\x.ini" or "x.ini". The test for an empty text comes first
// so that path[1] is still inside the string.
bool IsDrivePath(LPCWSTR path) { return path != nullptr && path[0] != 0 && path[1] == u':'; }

// The decimal text of a number as the INI keeps it.
void FormatNumber(const StgItemRow* row, uint64_t value, WCHAR* out, size_t capacity) {
  const uint32_t code = StgTypeCode(row->type);
  char text[24];
  if (StgIsBitCode(code)) {
    std::snprintf(text, sizeof text, "%d", value != 0 ? 1 : 0);
  } else if (code == 1 || code == 2 || code == 3) {
    // Codes 1 to 3 are written signed, the rest unsigned: 0xFFFFFFFF becomes "-1" here and
    // "4294967295" in the branch below.
    std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(value));
  } else {
    std::snprintf(text, sizeof text, "%u", static_cast<uint32_t>(value));
  }
  size_t i = 0;
  for (; text[i] != 0 && i + 1 < capacity; ++i) out[i] = static_cast<WCHAR>(text[i]);
  out[i] = 0;
}

// The C runtime's decimal conversion, taken to 32 bits, so "%lu" values
// read back whole.
uint32_t ParseNumber(LPCWSTR text) {
  // Fifteen characters and a terminator. A character outside ASCII turns into '?', which ends the
  // conversion there, so digits before it still count.
  char narrow[kIniNumberChars] = {};
  for (size_t i = 0; i + 1 < kIniNumberChars && text[i] != 0; ++i)
    narrow[i] = text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
  // A 64-bit conversion is needed because long has 32 bits on Windows and would cap "4294967295"
  // at 2147483647. Cut to 32 bits, both that text and "-1" give 0xFFFFFFFF.
  return static_cast<uint32_t>(std::strtoll(narrow, nullptr, 10));
}

// Narrows a parsed number to what the row's code can hold. Code 1 turns 255 into -1, returned as
// 0xFFFFFFFF; code 4 turns 300 into 44.
uint64_t ConvertNumber(const StgItemRow* row, uint32_t n) {
  const uint32_t code = StgTypeCode(row->type);
  if (StgIsBitCode(code)) {
    const uint32_t size = StgTypeSize(row->type);
    // The number is cut to the member's size before the test, so 256 in a one-byte bit row counts
    // as 0.
    const uint32_t v = size == 1 ? (n & 0xff) : size == 2 ? (n & 0xffff) : n;
    return v != 0 ? 1 : 0;
  }
  switch (code) {
    case 1:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(n)));
    case 2:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(n)));
    case 4:
      return n & 0xff;
    case 5:
      return n & 0xffff;
    default:
      return n;
  }
}

// 524 and 1112 tell a present but empty key from a missing one.
bool ReadsAsteriskDefault(uint32_t id) { return StgIsSpecialTextSetting(id) != 0; }

// The passes skip the action rows one by one and hand over the first of them here, or null when
// they did not meet it. Under code 5 its member travels as one unsigned number, cut to 16 bits
// when read back.
void ProcessActionWord(StgContext* ctx, const StgItemRow* action_row, bool write, HANDLE printer) {
  if (action_row == nullptr) return;
  RowOverride over(action_row, kEnvActionWordKey, 5);
  if (write) {
    EnvWriteSettingToIni(printer, ctx, action_row, EnvGetPrivateIniPath(ctx), nullptr);
  } else {
    EnvReadSettingFromIni(ctx, action_row, EnvGetPrivateIniPath(ctx), nullptr);
  }
}

// Mode 2 / flags 2: offers the row to the group handlers; a row left
// unclaimed moves to the INI under its member name for good.
bool ClaimedByGroup(StgContext* ctx, uint32_t event, uint32_t mode, const StgItemRow* row) {
  EnvStoreEntryEvent arg{mode, row, 0};
  StgBroadcastGroupEvent(ctx, event, &arg);
  // A handler claims the row by setting answer to 1, and the pass then leaves the row alone.
  if (arg.answer == 1) return true;
  StgItemRow* r = Mutable(row);
  // A row without side data gets a null key, which HasKey turns into "nothing to store". The
  // change is not undone, so later passes also find the row with store 2.
  r->ini_key = row->side != nullptr ? row->side->member : nullptr;
  r->store = 2;
  return false;
}

// Gates INI reads in the read pass and in EnvSelectionReadsFromIni; the write pass does not ask
// it.
bool IniAllowed(const StgContext* ctx) {
  return ctx->ws->kind != 1 && (ctx->ws->mode & kNoIniModeBits) == 0;
}

bool SameAsBaseline(const StgContext* ctx, const StgItemRow* row) {
  const uint32_t code = StgTypeCode(row->type);
  // A bit is compared by its value, since comparing whole bytes would also compare whatever shares
  // them.
  if (StgIsBitCode(code)) return StgReadMember(ctx, row) == StgReadBaselineMember(ctx, row);
  const BYTE* live = StgMemberAddress(ctx, row);
  const BYTE* base = StgMemberAddressBaseline(ctx, row);
  // Without both addresses the row counts as changed, so it is written rather than skipped.
  if (live == nullptr || base == nullptr) return false;
  return std::memcmp(live, base, StgTypeSize(row->type)) == 0;
}

// The live value of `row` into the baseline copy, bytes as they are.
void TakeIntoBaseline(StgContext* ctx, const StgItemRow* row) {
  // Bits go through the member functions because a byte copy would carry neighbouring bits into
  // the baseline too.
  if (StgIsBitCode(StgTypeCode(row->type))) {
    StgWriteBaselineMember(ctx, row, StgReadMember(ctx, row));
    return;
  }
  const BYTE* live = StgMemberAddress(ctx, row);
  BYTE* base = StgMemberAddressBaseline(ctx, row);
  if (live != nullptr && base != nullptr) std::memcpy(base, live, StgTypeSize(row->type));
}

}  // namespace

// --- One setting ---------------------------------------------------------

BOOL EnvReadSettingFromPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry,
                                   uint32_t mode, const EnvValueProvider* provider) {
  if (ctx == nullptr || entry == nullptr) return FALSE;
  // TRUE here means there was nothing to do, not that a value was loaded. Callers cannot tell the
  // two apart.
  if (!HasKey(entry) || IsSecret(entry)) return TRUE;
  BYTE* member = StgMemberAddress(ctx, entry);
  if (member == nullptr) return FALSE;
  const DWORD size = StoredSize(entry);
  if (size == 0) return FALSE;
  // Values up to this size use the stack; larger ones get a heap buffer that lives until the
  // function returns.
  BYTE scratch[kEnvStoreScratchBytes];
  std::vector<BYTE> large;
  BYTE* data = scratch;
  if (size > kEnvStoreScratchBytes) {
    large.resize(size);
    data = large.data();
  }
  // Nothing has been written so far, so a missing or mismatched value leaves the member as it was.
  if (!ReadValue(printer, entry->ini_key, ValueType(entry), data, size, mode, provider))
    return FALSE;
  const uint32_t code = StgTypeCode(entry->type);
  if (StgIsBitCode(code)) return StgWriteMember(ctx, entry, LoadLittleEndian(data, 4) != 0 ? 1 : 0);
  if (IsTextCode(code)) {
    // Stored texts may lack their terminator: end them inside the field.
    if (IsWideText(code)) {
      if (size < 2) return FALSE;
      // Clears the last character whatever was stored: a 64-byte field keeps at most 31
      // characters.
      data[size - 2] = 0;
      data[size - 1] = 0;
      // The bytes are copied into a real WCHAR array because the byte buffer gives no promise of
      // WCHAR alignment.
      std::vector<WCHAR> text(size / 2);
      std::memcpy(text.data(), data, (size / 2) * 2);
      return StgSetStringValue(ctx, entry, text.data()) != nullptr;
    }
    // Narrow text is ended in its last byte and then copied at full field size, including bytes
    // that follow an earlier terminator. Size is at least 1 here, as zero was refused above.
    data[size - 1] = 0;
    StgWriteMember(ctx, entry, 0);
    std::memcpy(member, data, size);
    return TRUE;
  }
  if (size > 8) return FALSE;
  return StgWriteMember(ctx, entry, LoadLittleEndian(data, size));
}

BOOL EnvWriteSettingToPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry) {
  if (ctx == nullptr || entry == nullptr) return FALSE;
  if (!HasKey(entry) || IsSecret(entry)) return TRUE;
  const BYTE* member = StgMemberAddress(ctx, entry);
  if (member == nullptr) return FALSE;
  const uint32_t code = StgTypeCode(entry->type);
  const DWORD size = StoredSize(entry);
  std::vector<BYTE> data(size);
  if (StgIsBitCode(code)) {
    // A bit is widened to four bytes holding 0 or 1, the length StoredSize makes the read side
    // demand.
    StoreLittleEndian(data.data(), 4, StgReadMember(ctx, entry) != 0 ? 1 : 0);
  } else if (IsTextCode(code) || size > 8) {
    std::memcpy(data.data(), member, size);
  } else {
    StoreLittleEndian(data.data(), size, StgReadMember(ctx, entry));
  }
  return EnvSetPrinterDataTyped(printer, data.data(), size, ValueType(entry), entry->ini_key);
}

BOOL EnvReadSettingFromIni(StgContext* ctx, const StgItemRow* entry, LPCWSTR ini_path,
                           const EnvIniSectionText* section) {
  if (ctx == nullptr || entry == nullptr) return FALSE;
  // The path is tested even when section text is supplied, so without a drive path nothing is read
  // from the text either.
  if (!IsDrivePath(ini_path) || !HasKey(entry) || IsSecret(entry)) return TRUE;
  const uint32_t code = StgTypeCode(entry->type);
  const uint32_t size = StgTypeSize(entry->type);
  const bool text = IsTextCode(code);
  // A text takes at most member size - 1 characters, a number 15.
  const DWORD capacity = text ? (size > 0 ? size : 1) : kIniNumberChars;
  std::vector<WCHAR> buffer(capacity + 1, 0);
  std::vector<WCHAR> def(1, 0);
  const bool asterisks = text && ReadsAsteriskDefault(IdOf(entry));
  // Gives size + 9 asterisks and a terminator, more than the buffer can take, so a missing key
  // comes back as a buffer filled with asterisks.
  if (asterisks) def.assign(size + 10, u'*'), def.back() = 0;
  DWORD got = 0;
  if (section != nullptr && section->text != nullptr) {
    got = EnvReadIniTextValue(entry->ini_key, def.data(), buffer.data(), capacity, section->text,
                              section->cursor);
  } else {
    got = EnvIniReadString(SectionOf(ctx, entry), entry->ini_key, def.data(), buffer.data(),
                           capacity, ini_path);
  }
  if (asterisks) {
    bool missing = got > 0;
    for (DWORD i = 0; i < got && missing; ++i) missing = buffer[i] == u'*';
    // For a field of size 32, a run of 31 or more asterisks means the key is missing and the
    // member keeps its value. A shorter run is accepted as real text.
    if (missing && got + 1 >= capacity) return FALSE;
    // For these settings an empty key is a value in its own right and resets the member.
    if (got == 0) return StgWriteMember(ctx, entry, 0);
  }
  // For the other settings an empty key is treated like a missing one: FALSE, and the member is
  // unchanged.
  if (got == 0 || buffer[0] == 0) return FALSE;
  if (text) return StgSetStringValue(ctx, entry, buffer.data()) != nullptr;
  return StgWriteMember(ctx, entry, ConvertNumber(entry, ParseNumber(buffer.data())));
}

BOOL EnvWriteSettingToIni(HANDLE /*printer*/, StgContext* ctx, const StgItemRow* entry,
                          LPCWSTR ini_path, EnvIniSectionText* section) {
  if (ctx == nullptr || entry == nullptr) return FALSE;
  if (!IsDrivePath(ini_path) || !HasKey(entry) || IsSecret(entry)) return TRUE;
  const uint32_t code = StgTypeCode(entry->type);
  std::vector<WCHAR> value;
  if (IsTextCode(code)) {
    value.assign(StgTypeSize(entry->type) + 1, 0);
    if (StgGetStringValue(ctx, entry, value.data(), value.size()) == nullptr) return FALSE;
  } else {
    value.assign(24, 0);
    FormatNumber(entry, StgReadMember(ctx, entry), value.data(), value.size());
  }
  if (section != nullptr && section->text != nullptr) {
    // Goes into the caller's section text at its cursor, within its capacity; the INI file is not
    // touched on this path.
    return EnvAppendIniTextLine(section->cursor, entry->ini_key, value.data(), section->text,
                                section->capacity);
  }
  return EnvIniWriteString(SectionOf(ctx, entry), entry->ini_key, value.data(), ini_path);
}

// Area 2 with store 1 goes to printer data, and store 2 goes to the INI whatever the area. Any
// other combination has no place to go and counts as written.
BOOL EnvWriteSetting(HANDLE printer, StgContext* ctx, const StgItemRow* entry, LPCWSTR ini_path) {
  if (ctx == nullptr || entry == nullptr) return FALSE;
  if (StgTypeArea(entry->type) == 2 && entry->store == 1)
    return EnvWriteSettingToPrinterData(printer, ctx, entry);
  if (entry->store == 2) {
    // A null or empty path falls back to the private INI.
    LPCWSTR path = ini_path != nullptr && ini_path[0] != 0 ? ini_path : EnvGetPrivateIniPath(ctx);
    return EnvWriteSettingToIni(printer, ctx, entry, path, nullptr);
  }
  return TRUE;
}

// --- Lock blocks -----------------------------------------------------------

BOOL EnvWriteLockBlock(HANDLE printer, StgContext* ctx, const StgItemRow* first, int store,
                       uint32_t type_code, LPCWSTR block_name) {
  if (ctx == nullptr || first == nullptr) return FALSE;
  // One value stands for the block under block_name. Its length is the size of the first row,
  // which the override leaves alone.
  RowOverride over(first, block_name, type_code);
  // The store argument runs opposite to a row's store field: 2 means printer data here, while a
  // row with store 2 lives in the INI.
  if (store == 2) return EnvWriteSettingToPrinterData(printer, ctx, first);
  return EnvWriteSettingToIni(printer, ctx, first, EnvGetPrivateIniPath(ctx), nullptr);
}

BOOL EnvReadLockBlock(HANDLE printer, StgContext* ctx, const StgItemRow* first, int store,
                      uint32_t type_code, LPCWSTR block_name, uint32_t first_id, uint32_t last_id) {
  if (ctx == nullptr || first == nullptr) return FALSE;
  BOOL read = FALSE;
  {
    // The inner scope restores the first row before the loop below, which reads that same row
    // again under its own key and type.
    RowOverride over(first, block_name, type_code);
    read = store == 2 ? EnvReadSettingFromPrinterData(printer, ctx, first, 0, nullptr)
                      : EnvReadSettingFromIni(ctx, first, EnvGetPrivateIniPath(ctx), nullptr);
  }
  if (read) return TRUE;
  // No block yet: the members under their own keys, then the block from them.
  for (uint32_t id = first_id; id <= last_id; ++id) {
    // Ids without a row are passed over, and a member whose own key cannot be read keeps the value
    // it has.
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    if (row == nullptr) continue;
    if (store == 2) {
      EnvReadSettingFromPrinterData(printer, ctx, row, 0, nullptr);
    } else {
      EnvReadSettingFromIni(ctx, row, EnvGetPrivateIniPath(ctx), nullptr);
    }
  }
  // A read can therefore write to the store: the block is created from the members, and the next
  // read finds it. The result is that of this write.
  return EnvWriteLockBlock(printer, ctx, first, store, type_code, block_name);
}

namespace {

struct LockBlockDef {
  uint32_t first_id;
  uint32_t last_id;
  uint32_t type_code;
  const WCHAR* name;
};
// Each range ends just before the next begins. Keep them apart, since LockBlockOf takes the first
// match and the passes start a block only on its first id.
constexpr LockBlockDef kLockBlocks[] = {
    {kLockBlockFirst, kLock000First - 1, 6, u"tdmLockInfo"},
    {kLock000First, kLock001First - 1, 4, u"tdmLock000InfoBit"},
    {kLock001First, kLockBlockLast, 4, u"tdmLock001InfoBit"},
};

const LockBlockDef* LockBlockOf(uint32_t id) {
  for (const LockBlockDef& b : kLockBlocks)
    if (In(id, b.first_id, b.last_id)) return &b;
  return nullptr;
}

}  // namespace

// --- Passes ------------------------------------------------------------------

BOOL EnvReadSettingsFromStore(HANDLE printer, StgContext* ctx, int area, uint32_t mode,
                              const EnvValueProvider* provider) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return TRUE;
  // Set during the walk and acted on after it, so the loaders run once however many special rows
  // ask for them.
  bool run_loaders = false;
  {
    EnvGlobalMutexHold lock(ctx);
    const StgItemRow* action_row = nullptr;
    const StgItemRow* rows = ctx->tables.items.rows;
    const size_t count = ctx->tables.items.count;
    const bool ini = IniAllowed(ctx);
    LPCWSTR ini_path = EnvGetPrivateIniPath(ctx);
    // This is an index, not an id: the row for id n is taken to sit at index n - 1, so the table
    // has to stay in id order from 1 up to this point.
    for (size_t i = kFirstStoredId - 1; i < count; ++i) {
      const StgItemRow* row = &rows[i];
      const uint32_t id = IdOf(row);
      if (In(id, kHeaderFirst, kHeaderLast)) continue;
      // The low four bits of mode choose the kind of pass. The offer comes before the area test,
      // so rows outside the requested area are offered, and moved when unclaimed, as well.
      if ((mode & 0xf) == kEnvReadGroupClaimed &&
          ClaimedByGroup(ctx, kStgEventStoreRead, mode, row))
        continue;
      const auto row_area = static_cast<int>(StgTypeArea(row->type));
      if (area != -1 && row_area != area) continue;
      if (In(id, kSpecialFirst, kSpecialLast)) {
        // The offset in the range is the feature bit: kSpecialFirst + 3 asks for bit 3. No value
        // is read for these rows.
        if (row_area == 3 && StgTestFeatureBit(static_cast<int>(id - kSpecialFirst)))
          run_loaders = true;
        continue;
      }
      // Sent at the first of the sixteen rows; the rows themselves are not read from a store.
      if (id == kLockInfoFirst) StgNotifySettingChanged(ctx, kLockSummaryCommand);
      if (In(id, kLockInfoFirst, kLockInfoLast)) continue;
      if (In(id, kSpecialFuncFirst, kSpecialFuncLast)) {
        // These flags are derived from the feature bits by offset, not from stored data.
        StgWriteMember(ctx, row,
                       StgTestFeatureBit(static_cast<int>(id - kSpecialFuncFirst)) ? 1 : 0);
        continue;
      }
      if (row_area == 1 || row_area == 3) {
        if (row->store != 2 || !ini) continue;
        if (In(id, kActionFirst, kActionLast)) {
          // Held back until the walk is over, because the range is stored as one word under a key
          // of its own.
          if (id == kActionFirst) action_row = row;
          continue;
        }
        EnvReadSettingFromIni(ctx, row, ini_path, nullptr);
        continue;
      }
      if (row_area != 2) continue;
      if (row->store == 1) {
        if (const LockBlockDef* block = LockBlockOf(id)) {
          // The first row brings in the whole block, and the others are skipped so they are not
          // read again from their separate keys.
          if (id == block->first_id)
            EnvReadLockBlock(printer, ctx, row, 2, block->type_code, block->name, block->first_id,
                             block->last_id);
          continue;
        }
        if (In(id, kCustomMediaFirst, kCustomMediaLast) && CustomMediaMode(ctx)) {
          if (id == kCustomMediaFirst) EnvReadCustomMedia(printer, ctx);
          continue;
        }
        // Mode and provider reach plain rows only; the lock blocks and custom media above get the
        // printer handle alone.
        EnvReadSettingFromPrinterData(printer, ctx, row, mode, provider);
      } else if (row->store == 2 && ini) {
        EnvReadSettingFromIni(ctx, row, ini_path, nullptr);
      }
    }
    ProcessActionWord(ctx, action_row, false, printer);
    EnvStorePassEvent pass{area, mode};
    StgBroadcastGroupEvent(ctx, kStgEventStoreReadEnd, &pass);
    // Tested after the walk because the lock block read there may have just set this value.
    if (StgGetValue(ctx, kLock000First) != 0) EnvReadLockDefaults(printer, ctx);
    if (run_loaders) {
      EnvLoadUserInformation(ctx);
      EnvLoadSettingsEnabledFlag(ctx);
    }
  }
  return TRUE;
}

BOOL EnvReadSettingsClass(HANDLE printer, StgContext* ctx, int area, uint32_t mode) {
  return EnvReadSettingsFromStore(printer, ctx, area, mode, nullptr);
}

BOOL EnvWriteSettingsClass(HANDLE printer, StgContext* ctx, int area, uint32_t flags) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return TRUE;
  BOOL groups_ok = TRUE;
  {
    EnvGlobalMutexHold lock(ctx);
    const StgItemRow* action_row = nullptr;
    const StgItemRow* rows = ctx->tables.items.rows;
    const size_t count = ctx->tables.items.count;
    const bool force = (flags & kEnvWriteForce) != 0;
    const bool into_baseline = (flags & kEnvWriteIntoBaseline) != 0;
    // The selection flags, as the group handlers see them.
    const uint32_t selection = flags & ~(kEnvWriteForce | kEnvWriteIntoBaseline);
    // Unchanged rows are skipped only in an unforced area 2 pass with a baseline. A pass over area
    // -1 writes them all again.
    const bool change_test =
        ctx->ws->kind == 0 && area == 2 && ctx->ws->baseline != nullptr && !force;
    // On a server connection whose ServerLogCode value is 0, the two log code rows are left out of
    // the pass.
    const bool server_log =
        EnvIsServerConnection(ctx) && StgGetValue(ctx, kStgIdServerLogCode) == 0;
    LPCWSTR ini_path = EnvGetPrivateIniPath(ctx);
    // Every write that fails is the pass's failure (the rest are still
    // written); the last error keeps the first failure's reason.
    bool rows_ok = true;
    DWORD first_error = ERROR_SUCCESS;
    // Has to be called straight after the write, before another call can replace the last error.
    // Later failures change nothing.
    const auto note = [&](BOOL written) {
      if (written || !rows_ok) return;
      rows_ok = false;
      first_error = GetLastError();
    };
    for (size_t i = 0; i < count; ++i) {
      const StgItemRow* row = &rows[i];
      const uint32_t id = IdOf(row);
      if ((flags & kEnvWriteCustomFuncOnly) && !In(id, kCustomFuncFirst, kCustomFuncLast)) continue;
      // Ids up to 10011 and the two authentication modes are left out, so the first id this
      // selection can write is 10012.
      if (flags & kEnvWritePrinterWideOnly) {
        if (id < 10001) continue;
        if (id <= 10011 || id == kStgIdPrnFuncAuthenticationMode ||
            id == kStgIdPrnFuncAuthenticationSecureMode)
          continue;
      }
      if (selection == kEnvWriteGroupClaimed &&
          ClaimedByGroup(ctx, kStgEventStoreWrite, flags, row))
        continue;
      if (area != -1 && static_cast<int>(StgTypeArea(row->type)) != area) continue;
      if (In(id, kFontTableFirst, kFontTableLast)) continue;
      // Lock blocks are handled ahead of the change test, so an unchanged block is written again.
      if (const LockBlockDef* block = LockBlockOf(id)) {
        if (id == block->first_id)
          note(EnvWriteLockBlock(printer, ctx, row, 2, block->type_code, block->name));
        continue;
      }
      if (server_log && (id == kStgIdLogCodeUse || id == kStgIdLogCode)) continue;
      if (change_test && SameAsBaseline(ctx, row)) continue;
      if (In(id, kActionFirst, kActionLast)) {
        if (id == kActionFirst && row->store == 2) action_row = row;
        continue;
      }
      const BOOL written = EnvWriteSetting(printer, ctx, row, ini_path);
      note(written);
      // The baseline follows only after a successful write, so a row that failed still differs
      // from it and a later change test picks it up again.
      if (written && into_baseline) TakeIntoBaseline(ctx, row);
    }
    ProcessActionWord(ctx, action_row, true, printer);
    if ((flags & kEnvWritePrinterWideOnly) && CustomMediaMode(ctx))
      EnvWriteCustomMedia(printer, ctx);
    EnvStorePassEvent pass{area, selection};
    StgBroadcastGroupEvent(ctx, kStgEventStoreWriteEnd, &pass);
    // Handlers of the end event can fail the pass through pass.ok even when each row was written.
    groups_ok = pass.ok && rows_ok ? TRUE : FALSE;
    // Set last, because the calls since the failure may have replaced the error. ERROR_WRITE_FAULT
    // stands in when the failed write left no reason.
    if (!rows_ok) SetLastError(first_error != ERROR_SUCCESS ? first_error : ERROR_WRITE_FAULT);
  }
  // A plain area 3 pass is followed by one for group-claimed rows. It runs after the lock's scope
  // has closed, and its own selection flag keeps it from starting a third.
  if (area == 3 && (flags & ~(kEnvWriteForce | kEnvWriteIntoBaseline)) == 0 &&
      !EnvWriteSettingsClass(printer, ctx, 3, kEnvWriteGroupClaimed))
    groups_ok = FALSE;
  return groups_ok;
}

// Reports TRUE whatever happened; EnvWriteSettingsAllTaken is the one that tells the outcome.
BOOL EnvWriteSettingsAll(HANDLE printer, StgContext* ctx) {
  EnvWriteSettingsAllTaken(printer, ctx);
  return TRUE;
}

bool EnvWriteSettingsAllTaken(HANDLE printer, StgContext* ctx) {
  const bool area3 = EnvWriteSettingsClass(printer, ctx, 3, 0) != FALSE;
  const DWORD first_error = GetLastError();
  const bool area1 = EnvWriteSettingsClass(printer, ctx, 1, 0) != FALSE;
  // The area 1 pass runs even after a failure in area 3 and may change the last error, so the
  // earlier reason is put back.
  if (!area3) SetLastError(first_error);
  return area3 && area1;
}

// Mirrors the conditions under which the read pass loads an area 1 or 3 row by its own key, so the
// two must change together. Action rows give false because they arrive as one word.
bool EnvSelectionReadsFromIni(const StgContext* ctx, const StgItemRow* row) {
  if (ctx == nullptr || ctx->ws == nullptr || row == nullptr || !IniAllowed(ctx)) return false;
  const uint32_t id = IdOf(row);
  const auto area = static_cast<int>(StgTypeArea(row->type));
  return id >= kFirstStoredId && (area == 1 || area == 3) && row->store == 2 &&
         !In(id, kHeaderFirst, kHeaderLast) && !In(id, kSpecialFirst, kSpecialLast) &&
         !In(id, kLockInfoFirst, kLockInfoLast) && !In(id, kSpecialFuncFirst, kSpecialFuncLast) &&
         !In(id, kActionFirst, kActionLast);
}

// Selection 1 reads areas 3 and 1, selection 2 reads area 2 and the font tables, and -1 reads
// everything in one walk. Other values read nothing, and the result is TRUE in each case.
BOOL EnvReadPrinterSettings(HANDLE printer, int selection, StgContext* ctx) {
  if (ctx == nullptr) return TRUE;
  switch (selection) {
    case -1:
      EnvReadSettingsFromStore(printer, ctx, -1, 0, nullptr);
      EnvReadFontTables(printer, ctx);
      break;
    case 1:
      EnvReadSettingsFromStore(printer, ctx, 3, 0, nullptr);
      EnvReadSettingsFromStore(printer, ctx, 1, 0, nullptr);
      break;
    case 2:
      EnvReadSettingsFromStore(printer, ctx, 2, 0, nullptr);
      EnvReadFontTables(printer, ctx);
      break;
    default:
      break;
  }
  return TRUE;
}

BOOL EnvLoadPrinterSettings(StgContext* ctx) {
  if (ctx == nullptr) return TRUE;
  EnvReadPrinterSettings(ctx->printer, -1, ctx);
  // In this mode the kept bidi result is neither applied nor cleared.
  if (StgGetValue(ctx, kStgIdServerClientMode) == 1) return TRUE;
  // A bidirectional result kept for this printer by a caller who could not
  // write printer data is applied; a caller who can stores it at once and
  // drops it from the bidi INI, otherwise the next context applies it again.
  if (EnvGetBidiIniFlag(ctx)) {
    // Applied after the stores were read, so its values win over the stored ones. The write that
    // follows is forced, as rows equal to the baseline would otherwise be skipped.
    EnvApplyBidiIni(ctx);
    if (EnvRewriteBidiFlag(ctx)) {
      // The section goes only once its settings are in printer data: a
      // failed write keeps it for the next load.
      if (EnvWriteSettingsClass(ctx->printer, ctx, 2, kEnvWriteForce | kEnvWritePrinterWideOnly))
        EnvClearBidiIniOrLog(ctx);
      else
        EnvLogUnwritten(u"the printer-wide settings of the bidi INI", u"printer data");
    }
  }
  return TRUE;
}
