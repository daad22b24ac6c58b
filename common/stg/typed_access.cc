#include "common/stg/typed_access.h"

#include <cstring>
#include <functional>

#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "platform/base/last_error.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"

namespace {

constexpr uint64_t kStateChanged = 1;

// Slot of a pointer-valued setting; -1 for any other ID.
int PointerSlot(uint64_t id) {
  switch (id) {
    case kStgIdFontTable:
      return kStgSlotFontTable;
    case kStgIdDeviceFont:
      return kStgSlotDeviceFont;
    case kStgIdOptionFont:
      return kStgSlotOptionFont;
    case kStgIdInstOptionFont:
      return kStgSlotInstOptionFont;
    default:
      return -1;
  }
}

bool IsNumericCode(uint32_t code) { return code >= 1 && code <= 6; }

// Bytes a numeric code reads and writes.
size_t NumericWidth(uint32_t code) {
  switch (code) {
    case 1:
    case 4:
      return 1;
    case 2:
    case 5:
      return 2;
    default:
      return 4;
  }
}

// The member inside `block`, or null when the row has no area or its member
// would not lie inside its area. The table keeps every member inside; the
// check is cheap and keeps a damaged row from reaching outside the block.
BYTE* MemberIn(StgSettingsBlock* block, const StgItemRow* row) {
  if (block == nullptr || row == nullptr) return nullptr;
  const uint32_t area = StgTypeArea(row->type);
  const size_t size = StgTypeSize(row->type);
  const size_t area_size = StgAreaSize(area);
  if (area_size == 0 || size == 0 || row->offset > area_size || size > area_size - row->offset)
    return nullptr;
  const uint32_t code = StgTypeCode(row->type);
  if (IsNumericCode(code) && size < NumericWidth(code)) return nullptr;
  if (StgIsBitCode(code) && (code - 16) / 8 >= size) return nullptr;
  return block->bytes + StgAreaBase(area) + row->offset;
}

uint64_t ReadFrom(StgSettingsBlock* block, const StgItemRow* row) {
  if (row == nullptr) return 0;
  const int slot = PointerSlot(row->id);
  if (slot >= 0)
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(StgGetBlockPointer(block, slot)));
  const BYTE* p = MemberIn(block, row);
  if (p == nullptr) return 0;
  const uint32_t code = StgTypeCode(row->type);
  switch (code) {
    case 1:
      return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[0])));
    case 2: {
      int16_t v;
      std::memcpy(&v, p, sizeof(v));
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    case 3:
    case 6: {
      uint32_t v;
      std::memcpy(&v, p, sizeof(v));
      return v;
    }
    case 4:
      return p[0];
    case 5: {
      uint16_t v;
      std::memcpy(&v, p, sizeof(v));
      return v;
    }
    default:
      break;
  }
  if (StgIsBitCode(code)) {
    const uint32_t bit = code - 16;
    return (p[bit / 8] >> (bit % 8)) & 1u;
  }
  return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p));
}

// Length of an 8-bit text of code page `code_page` of at most `max` bytes
// that ends on a whole character: a lead byte whose trail byte falls outside
// is dropped. The caller resolves the ANSI code page once per text, since
// looking it up is far dearer than testing a byte.
size_t WholeAnsiLength(const char* text, size_t max, UINT code_page) {
  const size_t n = strnlen(text, max);
  size_t i = 0;
  while (i < n) {
    if (IsDBCSLeadByteEx(code_page, static_cast<BYTE>(text[i]))) {
      if (i + 1 >= n) break;
      i += 2;
    } else {
      ++i;
    }
  }
  return i;
}

// UTF-16 units of a text at most `max` units long, never ending inside a
// surrogate pair. `text` may be unaligned.
size_t WholeWideLength(const BYTE* text, size_t max) {
  size_t n = 0;
  WCHAR c = 0;
  for (; n < max; ++n) {
    std::memcpy(&c, text + 2 * n, sizeof(c));
    if (c == 0) break;
  }
  if (n > 0) {
    std::memcpy(&c, text + 2 * (n - 1), sizeof(c));
    if (c >= 0xD800 && c <= 0xDBFF) --n;
  }
  return n;
}

size_t WideLength(LPCWSTR text, size_t max) {
  size_t n = 0;
  while (n < max && text[n] != 0) ++n;
  return n;
}

// Bounded text store: copies the text at `src` into the member, zero-fills
// the rest and terminates. `src` null clears the member.
void StoreText(BYTE* p, size_t size, uint32_t code, const void* src) {
  if (src == nullptr || size < 2) {
    std::memset(p, 0, size);
    return;
  }
  // The text is measured and moved before the rest is cleared: the source
  // may be the member itself.
  size_t n = 0;
  if (StgIsWideTextCode(code)) {
    n = WholeWideLength(static_cast<const BYTE*>(src), size / 2 - 1) * sizeof(WCHAR);
  } else {
    n = WholeAnsiLength(static_cast<const char*>(src), size - 1, GetACP());
  }
  std::memmove(p, src, n);
  std::memset(p + n, 0, size - n);
}

bool WriteTo(StgSettingsBlock* block, const StgItemRow* row, uint64_t value) {
  if (block == nullptr || row == nullptr) return false;
  const int slot = PointerSlot(row->id);
  if (slot >= 0) {
    StgSetBlockPointer(block, slot, reinterpret_cast<void*>(static_cast<uintptr_t>(value)));
    return true;
  }
  BYTE* p = MemberIn(block, row);
  if (p == nullptr) return false;
  const uint32_t code = StgTypeCode(row->type);
  if (IsNumericCode(code)) {
    const uint32_t v = static_cast<uint32_t>(value);
    const size_t width = NumericWidth(code);
    const BYTE bytes[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8),
                           static_cast<BYTE>(v >> 16), static_cast<BYTE>(v >> 24)};
    std::memcpy(p, bytes, width);
  } else if (StgIsBitCode(code)) {
    const uint32_t bit = code - 16;
    const BYTE mask = static_cast<BYTE>(1u << (bit % 8));
    BYTE& b = p[bit / 8];
    b = static_cast<BYTE>(value != 0 ? (b | mask) : (b & ~mask));
  } else if (StgIsBinaryAreaSetting(static_cast<uint32_t>(row->id))) {
    // The common block's member and capability areas are binary: whole.
    const auto* src = reinterpret_cast<const BYTE*>(static_cast<uintptr_t>(value));
    if (src != nullptr)
      std::memmove(p, src, StgTypeSize(row->type));
    else
      std::memset(p, 0, StgTypeSize(row->type));
  } else {
    StoreText(p, StgTypeSize(row->type), code,
              reinterpret_cast<const void*>(static_cast<uintptr_t>(value)));
  }
  return true;
}

// The context's own copy of a row, writable; null when the row is not one
// of the context's copies (the template rows are read-only).
StgItemRow* OwnRow(StgContext* ctx, const StgItemRow* row) {
  const StgItemRow* rows = ctx->tables.items.rows;
  if (rows == nullptr || rows == kStgItemTemplateRows) return nullptr;
  std::less<const StgItemRow*> before;
  if (before(row, rows) || !before(row, rows + ctx->tables.items.count)) return nullptr;
  return const_cast<StgItemRow*>(row);
}

StgSettingsBlock* Live(const StgContext* ctx) { return ctx != nullptr ? ctx->block : nullptr; }
StgSettingsBlock* Baseline(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->baseline : nullptr;
}
StgSettingsBlock* Defaults(const StgContext* ctx) {
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->defaults : nullptr;
}

const StgItemRow* Find(const StgContext* ctx, uint32_t id, const StgItemRow** out_row) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, id) : nullptr;
  if (out_row != nullptr) *out_row = row;
  return row;
}

// The section of the row's list that the mappings use: the second (behind
// the first pair with option code 0) for 92 and 94 on a landscape sheet.
// 120 and 121 would follow the sheet's finishing orientation but carry no
// list, so no other row reaches a second section.
const StgValuePair* Section(const StgContext* ctx, const StgItemRow* row) {
  if (row == nullptr || row->side == nullptr || row->side->values == nullptr) return nullptr;
  const StgValuePair* pair = row->side->values;
  if ((row->id == kStgIdTdmNUPType || row->id == kStgIdTdmDuplexType) &&
      StgGetValue(ctx, kStgIdOrientation) == 2) {
    while (pair->option_code != 0) ++pair;
    ++pair;
  }
  return pair;
}

const StgValuePair* FindOffered(const StgContext* ctx, const StgItemRow* row, uint64_t value) {
  for (const StgValuePair* p = Section(ctx, row); p != nullptr && p->option_code != 0; ++p)
    if (p->value == value) return p->option_code != kStgOptionNotOffered ? p : nullptr;
  return nullptr;
}

}  // namespace

size_t StgAreaBase(uint32_t area) {
  switch (area) {
    case 1:
      return kStgArea1Base;
    case 2:
      return kStgArea2Base;
    case 3:
      return kStgArea3Base;
    default:
      return SIZE_MAX;
  }
}

size_t StgAreaSize(uint32_t area) {
  switch (area) {
    case 1:
      return kStgDevmodeSize;
    case 2:
      return kStgArea2Size;
    case 3:
      return kStgArea3Size;
    default:
      return 0;
  }
}

bool StgIsPointerSetting(uint32_t id) { return PointerSlot(id) >= 0; }
bool StgIsBinaryAreaSetting(uint32_t id) { return id == kStgIdKcomMember || id == kStgIdKcomCaps; }

uint64_t StgReadMember(const StgContext* ctx, const StgItemRow* row) {
  return ReadFrom(Live(ctx), row);
}
uint64_t StgReadBaselineMember(const StgContext* ctx, const StgItemRow* row) {
  return ReadFrom(Baseline(ctx), row);
}
uint64_t StgReadDefaultsMember(const StgContext* ctx, const StgItemRow* row) {
  return ReadFrom(Defaults(ctx), row);
}

uint64_t StgGetValue(const StgContext* ctx, uint32_t id, const StgItemRow** out_row) {
  return StgReadMember(ctx, Find(ctx, id, out_row));
}
uint64_t StgGetBaselineValue(const StgContext* ctx, uint32_t id, const StgItemRow** out_row) {
  return StgReadBaselineMember(ctx, Find(ctx, id, out_row));
}
uint64_t StgGetDefaultsValue(const StgContext* ctx, uint32_t id, const StgItemRow** out_row) {
  return StgReadDefaultsMember(ctx, Find(ctx, id, out_row));
}

BYTE* StgMemberAddress(const StgContext* ctx, const StgItemRow* row) {
  return MemberIn(Live(ctx), row);
}
BYTE* StgMemberAddressBaseline(const StgContext* ctx, const StgItemRow* row) {
  return MemberIn(Baseline(ctx), row);
}
BYTE* StgMemberAddressDefaults(const StgContext* ctx, const StgItemRow* row) {
  return MemberIn(Defaults(ctx), row);
}

void StgWipeSecretMembers(const StgContext* ctx, StgSettingsBlock* block) {
  if (block != nullptr) StgWipeSecretBytes(ctx, block->bytes, sizeof(block->bytes), 0);
}

void StgWipeSecretBytes(const StgContext* ctx, void* bytes, size_t size, size_t base) {
  if (ctx == nullptr || bytes == nullptr || ctx->tables.items.rows == nullptr) return;
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if ((row->state & kStgCategorySecret) == 0) continue;
    const uint32_t area = StgTypeArea(row->type);
    const size_t area_size = StgAreaSize(area);
    const size_t member = StgTypeSize(row->type);
    if (area_size == 0 || row->offset > area_size || member > area_size - row->offset) continue;
    const size_t at = StgAreaBase(area) + row->offset;
    if (at < base || at - base > size || member > size - (at - base)) continue;
    StgWipe(static_cast<BYTE*>(bytes) + (at - base), member);
  }
}

uint64_t StgMapToOptionCode(const StgContext* ctx, const StgItemRow* row, uint64_t value) {
  const StgValuePair* p = FindOffered(ctx, row, value);
  return p != nullptr ? p->option_code : value;
}

int StgHasOptionForValue(const StgContext* ctx, const StgItemRow* row, uint64_t value) {
  return FindOffered(ctx, row, value) != nullptr ? 1 : 0;
}

bool StgIsOptionCodeListed(const StgContext* ctx, const StgItemRow* row, uint64_t code) {
  if (code > 0xffff) return false;
  for (const StgValuePair* p = Section(ctx, row); p != nullptr && p->option_code != 0; ++p)
    if (p->option_code == code) return true;
  return false;
}

bool StgIsOptionCodeInAnySection(const StgItemRow* row, uint64_t code) {
  if (row == nullptr || row->side == nullptr || row->side->values == nullptr || code > 0xffff)
    return false;
  const bool two_sections = row->id == kStgIdTdmNUPType || row->id == kStgIdTdmDuplexType;
  const StgValuePair* p = row->side->values;
  for (int section = 0; section < (two_sections ? 2 : 1); ++section, ++p) {
    for (; p->option_code != 0; ++p)
      if (p->option_code == code) return true;
  }
  return false;
}

uint64_t StgMapFromOptionCode(const StgContext* ctx, const StgItemRow* row, uint64_t code) {
  const uint16_t code16 = static_cast<uint16_t>(code);
  for (const StgValuePair* p = Section(ctx, row); p != nullptr && p->option_code != 0; ++p)
    if (p->option_code == code16) return p->value;
  return code;
}

uint64_t StgReadOptionCode(const StgContext* ctx, const StgItemRow* row) {
  return StgMapToOptionCode(ctx, row, StgReadMember(ctx, row));
}

uint64_t StgGetOptionCode(const StgContext* ctx, uint32_t id, const StgItemRow** out_row) {
  return StgReadOptionCode(ctx, Find(ctx, id, out_row));
}

BOOL StgWriteMember(StgContext* ctx, const StgItemRow* row, uint64_t value) {
  if (!WriteTo(Live(ctx), row, value)) return FALSE;
  // A pointer slot is the context's own bookkeeping, not a user's change.
  if (StgIsPointerSetting(static_cast<uint32_t>(row->id))) return TRUE;
  if (StgItemRow* own = OwnRow(ctx, row)) {
    StgNoteRowState(own);
    own->state = (own->state & ~kStgChangeStateMask) | kStateChanged;
  }
  if (ctx->ws != nullptr) ctx->ws->modified = TRUE;
  if (row->id == kStgIdScaleH && StgGetValue(ctx, kStgIdScaleType) == 1)
    StgSetValue(ctx, kStgIdScaleV, value);
  const uint64_t derived = row->derived_mask & kStgDerivedMaskBits;
  if (derived != 0) StgAddPendingFlags(ctx, static_cast<uint32_t>(derived));
  return TRUE;
}

BOOL StgSetValue(StgContext* ctx, uint32_t id, uint64_t value) {
  return StgWriteMember(ctx, Find(ctx, id, nullptr), value);
}

BOOL StgWriteOptionCode(StgContext* ctx, const StgItemRow* row, uint64_t code) {
  if (row == nullptr) return FALSE;
  return StgWriteMember(ctx, row, StgMapFromOptionCode(ctx, row, code));
}

BOOL StgSetOptionCode(StgContext* ctx, uint32_t id, uint64_t code) {
  return StgWriteOptionCode(ctx, Find(ctx, id, nullptr), code);
}

BOOL StgWriteBaselineMember(StgContext* ctx, const StgItemRow* row, uint64_t value) {
  // The baseline's pointer slots hold its own table copies.
  if (row == nullptr || StgIsPointerSetting(static_cast<uint32_t>(row->id))) return FALSE;
  return WriteTo(Baseline(ctx), row, value) ? TRUE : FALSE;
}

BOOL StgSetBaselineValue(StgContext* ctx, uint32_t id, uint64_t value) {
  return StgWriteBaselineMember(ctx, Find(ctx, id, nullptr), value);
}

BYTE* StgGetStringValue(const StgContext* ctx, const StgItemRow* row, LPWSTR buffer,
                        size_t capacity) {
  if (ctx == nullptr || buffer == nullptr || capacity == 0) return nullptr;
  BYTE* p = StgMemberAddress(ctx, row);
  if (p == nullptr) return nullptr;
  const uint32_t code = StgTypeCode(row->type);
  const size_t size = StgTypeSize(row->type);
  size_t n = 0;
  if (code == 7 || code == 10) {
    // The member need not be terminated, so the conversion takes an explicit
    // length (EnvAnsiToWide wants a terminated source).
    const char* text = reinterpret_cast<const char*>(p);
    const UINT code_page = GetACP();
    const size_t bytes = WholeAnsiLength(text, size - 1, code_page);
    // Each byte gives at most one UTF-16 unit, so clearing that much of the
    // buffer leaves the converted text terminated even when it was cut.
    const size_t clear = bytes + 1 < capacity ? bytes + 1 : capacity;
    std::memset(buffer, 0, clear * sizeof(WCHAR));
    if (bytes > 0) {
      const DWORD saved = GetLastError();
      MultiByteToWideChar(code_page, 0, text, static_cast<int>(bytes), buffer,
                          static_cast<int>(clear - 1));
      SetLastError(saved);
    }
    n = WholeWideLength(reinterpret_cast<const BYTE*>(buffer), clear - 1);
  } else if (StgIsWideTextCode(code)) {
    n = size < 2 ? 0 : WholeWideLength(p, size / 2 - 1);
    if (n > capacity - 1) n = WholeWideLength(p, capacity - 1);
    std::memcpy(buffer, p, n * sizeof(WCHAR));
  } else {
    static constexpr WCHAR kWrong[] = u"wrong";
    n = WideLength(kWrong, capacity - 1);
    std::memcpy(buffer, kWrong, n * sizeof(WCHAR));
  }
  buffer[n] = 0;
  return p;
}

BYTE* StgSetStringValue(StgContext* ctx, const StgItemRow* row, LPCWSTR text) {
  if (ctx == nullptr || row == nullptr || text == nullptr) return nullptr;
  const uint32_t code = StgTypeCode(row->type);
  if (!StgIsTextCode(code) || StgIsPointerSetting(static_cast<uint32_t>(row->id))) return nullptr;
  BYTE* p = StgMemberAddress(ctx, row);
  if (p == nullptr || !StgWriteMember(ctx, row, 0)) return nullptr;
  const size_t size = StgTypeSize(row->type);
  if (size < 2) return p;
  if (StgIsWideTextCode(code)) {
    const size_t n = WholeWideLength(reinterpret_cast<const BYTE*>(text), size / 2 - 1);
    std::memcpy(p, text, n * sizeof(WCHAR));
    return p;
  }
  // Zero-filled, whole characters only, always terminated.
  EnvWideToAnsi(reinterpret_cast<char*>(p), text, static_cast<int>(size));
  return p;
}
