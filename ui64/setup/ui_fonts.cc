/*
 * Answers the font page from the context's settings block and routes the configuration sync. A
 * font is addressed by one running index, device list first and option list after it, and a
 * substitution lookup that finds no pair falls back to index 0 of the same numbering. Counts and
 * lists are stored apart, so the lookups test the list pointer as well as the count. Names leave
 * through one bounded copy that ends them with a zero.
 */
#include "ui64/setup/ui_fonts.h"

#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr int kPlainSync = 0;
constexpr int kExtendedSync = 7;

// A font count as the settings hold it (signed 16 bits); below 0 counts 0.
int Count(const StgContext* ctx, uint32_t id) {
  // The cast decides the sign: a stored 0xFFFF reads as -1 and counts 0, so the index tests and
  // loops built on the count see no entries.
  const auto n = static_cast<int16_t>(StgGetValue(ctx, id));
  return n < 0 ? 0 : n;
}

const EnvDeviceFontRecord* List(const StgContext* ctx, size_t slot) {
  return ctx != nullptr
             ? static_cast<const EnvDeviceFontRecord*>(StgGetBlockPointer(ctx->block, slot))
             : nullptr;
}

// Copies at most kEnvFontNameChars units of a stored name, terminated.
void CopyName(LPWSTR buffer, size_t chars, const WCHAR* name) {
  if (buffer == nullptr || chars == 0) return;
  const size_t room = chars < kEnvFontNameChars ? chars : kEnvFontNameChars;
  size_t i = 0;
  // One unit stays free for the terminator, so a stored name that fills its whole width loses its
  // last character. A null name copies nothing and leaves "".
  for (; name != nullptr && i + 1 < room && name[i] != 0; ++i) buffer[i] = name[i];
  buffer[i] = 0;
}

// The stored name of font `index`, or null.
const WCHAR* FontName(const StgContext* ctx, int index) {
  if (index < 0) return nullptr;
  const int devices = Count(ctx, kStgIdDeviceFontNum);
  if (index < devices) {
    const EnvDeviceFontRecord* list = List(ctx, kStgSlotDeviceFont);
    return list != nullptr ? list[index].name : nullptr;
  }
  // Rebased onto the option list: with 3 device fonts, index 4 becomes option font 1.
  index -= devices;
  if (index < Count(ctx, kStgIdOptionFontNum)) {
    const EnvDeviceFontRecord* list = List(ctx, kStgSlotOptionFont);
    return list != nullptr ? list[index].name : nullptr;
  }
  return nullptr;
}

// Whether a stored name of kEnvFontNameChars units equals `face`.
bool SameName(const WCHAR* stored, LPCWSTR face) {
  size_t i = 0;
  for (; i < kEnvFontNameChars; ++i) {
    // Compared before the end test, so a shorter `face` differs at its terminator and is not read
    // beyond it.
    if (stored[i] != face[i]) return false;
    if (stored[i] == 0) return true;
  }
  return face[i] == 0;  // a full-width stored name
}

}  // namespace

int UiGetPrinterFontCount(const StgContext* ctx) {
  return Count(ctx, kStgIdDeviceFontNum) + Count(ctx, kStgIdOptionFontNum);
}

void UiGetPrinterFontName(const StgContext* ctx, int index, LPWSTR buffer, size_t chars) {
  CopyName(buffer, chars, FontName(ctx, index));
}

void UiGetFontSubstitute(const StgContext* ctx, LPCWSTR face, LPWSTR buffer, size_t chars) {
  const auto* pairs =
      ctx != nullptr
          ? static_cast<const EnvFontSubstPair*>(StgGetBlockPointer(ctx->block, kStgSlotFontTable))
          : nullptr;
  const int count = Count(ctx, kStgIdFontTableNum);
  if (pairs != nullptr && face != nullptr) {
    for (int i = 0; i < count; ++i) {
      if (SameName(pairs[i].truetype, face)) {
        CopyName(buffer, chars, pairs[i].device);
        return;
      }
    }
  }
  CopyName(buffer, chars, FontName(ctx, 0));
}

BOOL UiSetFontSubstTable(StgContext* ctx, int count, EnvFontSubstPair* table) {
  if (table == nullptr) {
    if (ctx == nullptr) return FALSE;
    return InstReadFontTablesFromPrinterData(ctx->printer, ctx);
  }
  // A count the settings cannot hold would promise pairs the table lacks.
  if (ctx == nullptr || ctx->block == nullptr || count > INT16_MAX) {
    // The table belongs to this call even when it is refused, so it is freed here and the caller
    // must not touch it again.
    StgFreeMem(table);
    return FALSE;
  }
  return StgReplaceFontTable(ctx, table, static_cast<int16_t>(count < 0 ? 0 : count));
}

int UiSyncServerConfig(int kind, uint32_t /*unused*/, StgContext* ctx) {
  // The kind is also the number of the feature bit tested next, so other values are turned away
  // first.
  if (kind != kPlainSync && kind != kExtendedSync) return 0;
  if (!StgTestFeatureBit(kind)) return 0;
  return kind == kPlainSync ? InstSyncServerConfig(ctx) : InstSyncServerConfigEx(ctx);
}
