#include "common/env/free_sizes.h"

#include <cstdint>
#include <cstring>
#include <iterator>

#include "common/dsc/paper_geometry.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"

namespace {

constexpr int kUserSlots = 10;

struct CodePair {
  uint16_t slot;
  uint16_t code;
};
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
static_assert(sizeof(EnvFreeSizeSlot{}.name) >= kFixedNameChars * sizeof(WCHAR));

}  // namespace

int EnvGetFreeSizeSlotCount(const StgContext*) { return kUserSlots; }
int EnvGetFreeSizeCodeCount(const StgContext* ctx) { return EnvGetFreeSizeSlotCount(ctx) + 2; }

bool EnvIsUserFreeSizeCode(uint32_t code) { return code >= 384 && code <= 393; }

uint32_t EnvFreeSizeSlotToCode(int slot, int rows, const StgContext*) {
  if (rows <= slot) return 0;
  for (int i = 0; i < rows && i < static_cast<int>(std::size(kCodePairs)); ++i)
    if (kCodePairs[i].slot == slot) return kCodePairs[i].code;
  return 0;
}

int EnvFreeSizeCodeToSlot(uint32_t code, StgContext*) {
  for (const CodePair& pair : kCodePairs)
    if (pair.code == code) return pair.slot;
  return 0;
}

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
  uint64_t y = x * 254 / 100;
  while (y * 100 / 254 < x) ++y;
  return y > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(y);
}

uint32_t EnvMmToInch(uint32_t value) { return static_cast<uint32_t>(uint64_t{value} * 100 / 254); }

void EnvInstallFreeSizeHooks() {
  DscFreeSizeHooks hooks = DscGetFreeSizeHooks();
  hooks.code_to_slot = EnvFreeSizeCodeToSlot;
  hooks.cache_fixed_free_size = EnvCacheFixedFreeSize;
  DscSetFreeSizeHooks(&hooks);
}
