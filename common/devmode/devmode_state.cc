/*
 * Gives checked access to single bytes and words of a devmode, either the live one at the head of
 * a context's settings block or one handed in from outside. The two routes differ in their checks.
 * Context forms index the block directly and test only for null, while devmode forms go through
 * DmBytes, which validates the declared sizes before an address is formed. The later functions
 * build on the typed setting access: they derive a few settings from the model text, the
 * resolution or the private INI, and answer questions about description nodes.
 */
#include "common/devmode/devmode_state.h"

#include <cstring>

#include "common/devmode/model_values.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"

namespace {

// Both ends belong to the range, so 1462 and 1493 are themselves accepted.
constexpr uint32_t kIdFirstCustomFunc = kStgIdCustomFunc0;
constexpr uint32_t kIdLastCustomFunc = kStgIdCustomFunc31;

// The bytes [offset, offset + width) of a devmode of this driver's layout;
// null when the devmode is missing, has another public size or declares a
// private part too short to hold them.
const BYTE* DmBytes(const DEVMODEW* dm, size_t offset, size_t width) {
  // dmSize is checked before anything else because the extent below is computed from it.
  if (dm == nullptr || dm->dmSize != kStgPublicDevmodeSize) return nullptr;
  const size_t extent = size_t{dm->dmSize} + dm->dmDriverExtra;
  // Offsets count from the start of the devmode, not of the private part, and one below 220 is
  // refused so that public fields can't be reached this way. The last state byte, at 1235, needs
  // 1235 + 1 <= 220 + dmDriverExtra, so a private part of at least 1016 bytes.
  if (offset < kStgPublicDevmodeSize || offset + width > extent) return nullptr;
  return reinterpret_cast<const BYTE*>(dm) + offset;
}
BYTE* DmBytes(DEVMODEW* dm, size_t offset, size_t width) {
  // The cast to const selects the other overload; without it this one would call itself forever.
  // Dropping const again is sound because the caller passed a writable devmode.
  return const_cast<BYTE*>(DmBytes(static_cast<const DEVMODEW*>(dm), offset, width));
}

// Copies byte by byte since the address may not be aligned for T. A refused range leaves the zero
// value, so callers can't tell it from a stored 0.
template <typename T>
T DmGet(const DEVMODEW* dm, size_t offset) {
  T v{};
  if (const BYTE* p = DmBytes(dm, offset, sizeof(T))) std::memcpy(&v, p, sizeof(T));
  return v;
}

template <typename T>
void DmSet(DEVMODEW* dm, size_t offset, T v) {
  if (BYTE* p = DmBytes(dm, offset, sizeof(T))) std::memcpy(p, &v, sizeof(T));
}

// Read, change and write back, so the other notification bits survive: word 0x1 with bit 0x2
// turned on becomes 0x3, and turning 0x1 off then leaves 0x2.
void DmSetBit(DEVMODEW* dm, uint32_t bit, BOOL on) {
  if (DmBytes(dm, kStgDmSupportFunc2Offset, 4) == nullptr) return;
  const uint32_t word = DmGet<uint32_t>(dm, kStgDmSupportFunc2Offset);
  DmSet<uint32_t>(dm, kStgDmSupportFunc2Offset, on ? (word | bit) : (word & ~bit));
}

}  // namespace

size_t StgGetPublicDevmodeSize() { return kStgPublicDevmodeSize; }
size_t StgGetPrivateDevmodeSize() { return kStgPrivateDevmodeSize; }
size_t StgGetDevmodeSize() { return kStgDevmodeSize; }
size_t StgGetArea2Size() { return kStgArea2Size; }
size_t StgGetArea3Size() { return kStgArea3Size; }
size_t StgGetSettingsBlockSize() { return kStgSettingsBlockSize; }

StgSettingsBlock* StgGetSettingsBlock(const StgContext* ctx) {
  return ctx != nullptr ? ctx->block : nullptr;
}
// The area getters return addresses inside the block, which are valid only as long as the block
// itself.
BYTE* StgGetPrivateArea(const StgContext* ctx) {
  StgSettingsBlock* block = StgGetSettingsBlock(ctx);
  return block != nullptr ? block->bytes + kStgPublicDevmodeSize : nullptr;
}
BYTE* StgGetArea2(const StgContext* ctx) {
  StgSettingsBlock* block = StgGetSettingsBlock(ctx);
  return block != nullptr ? block->bytes + kStgArea2Base : nullptr;
}
BYTE* StgGetArea3(const StgContext* ctx) {
  StgSettingsBlock* block = StgGetSettingsBlock(ctx);
  return block != nullptr ? block->bytes + kStgArea3Base : nullptr;
}

// 0 can mean "no such byte" because real offsets start at 1218. ID 712 gives 1218 + (712 - 705) =
// 1225.
size_t StgStateByteOffset(uint32_t id) {
  if (id < kStgFirstStateId || id > kStgLastStateId) return 0;
  return kStgFirstStateOffset + (id - kStgFirstStateId);
}

BYTE StgGetStateByte(const StgContext* ctx, uint32_t id) {
  const size_t offset = StgStateByteOffset(id);
  StgSettingsBlock* block = StgGetSettingsBlock(ctx);
  // A devmode offset indexes the block directly because the live devmode is the block's head.
  return offset != 0 && block != nullptr ? block->bytes[offset] : 0;
}

void StgSetStateByte(StgContext* ctx, uint32_t id, BYTE value) {
  const size_t offset = StgStateByteOffset(id);
  StgSettingsBlock* block = StgGetSettingsBlock(ctx);
  if (offset != 0 && block != nullptr) block->bytes[offset] = value;
}

BYTE StgDmGetStateByte(const DEVMODEW* dm, uint32_t id) {
  const size_t offset = StgStateByteOffset(id);
  return offset != 0 ? DmGet<BYTE>(dm, offset) : 0;
}

void StgDmSetStateByte(DEVMODEW* dm, uint32_t id, BYTE value) {
  const size_t offset = StgStateByteOffset(id);
  if (offset != 0) DmSet<BYTE>(dm, offset, value);
}

// Needs the private part to reach 852 + 4 = 856, so dmDriverExtra of at least 636; with less, the
// value is dropped without notice.
void StgDmSetFrontFunc(DEVMODEW* dm, uint32_t value) {
  DmSet<uint32_t>(dm, kStgDmFrontFuncOffset, value);
}
uint32_t StgDmGetFrontFunc(const DEVMODEW* dm) {
  return DmGet<uint32_t>(dm, kStgDmFrontFuncOffset);
}
void StgDmSetQualityFuncBits(DEVMODEW* dm, uint16_t bits) {
  DmSet<uint16_t>(dm, kStgDmQualityFuncOffset, bits);
}
uint16_t StgDmGetQualityFuncBits(const DEVMODEW* dm) {
  return DmGet<uint16_t>(dm, kStgDmQualityFuncOffset);
}
void StgDmSetHidden2FuncBits(DEVMODEW* dm, uint32_t bits) {
  DmSet<uint32_t>(dm, kStgDmHidden2FuncOffset, bits);
}
uint32_t StgDmGetHidden2FuncBits(const DEVMODEW* dm) {
  return DmGet<uint32_t>(dm, kStgDmHidden2FuncOffset);
}
void StgDmSetLockPrnMethod(DEVMODEW* dm, BYTE value) {
  DmSet<BYTE>(dm, kStgDmLockPrnMethodOffset, value);
}
BYTE StgDmGetLockPrnMethod(const DEVMODEW* dm) {
  return DmGet<BYTE>(dm, kStgDmLockPrnMethodOffset);
}
void StgDmSetJobCompleteNotify(DEVMODEW* dm, BOOL on) {
  DmSetBit(dm, kStgJobCompleteNotifyBit, on);
}
void StgDmSetJobErrorNotify(DEVMODEW* dm, BOOL on) { DmSetBit(dm, kStgJobErrorNotifyBit, on); }
uint32_t StgDmGetSupportFunc2Bits(const DEVMODEW* dm) {
  return DmGet<uint32_t>(dm, kStgDmSupportFunc2Offset);
}

uint32_t StgDmGetModelId(const DEVMODEW* dm) { return DmGet<uint32_t>(dm, kStgDmModelIdOffset); }
uint32_t StgDmGetPrivateSize(const DEVMODEW* dm) {
  return DmGet<uint32_t>(dm, kStgDmPrivateSizeOffset);
}
uint32_t StgDmGetDriverVersion(const DEVMODEW* dm) {
  return DmGet<uint32_t>(dm, kStgDmDriverVersionOffset);
}
BYTE StgDmGetMachineId(const DEVMODEW* dm) { return DmGet<BYTE>(dm, kStgDmMachineIdOffset); }
BYTE StgDmGetDriverType(const DEVMODEW* dm) { return DmGet<BYTE>(dm, kStgDmDriverTypeOffset); }

BYTE* StgGetPointerSettingSlot(StgSettingsBlock* block, uint32_t id) {
  if (block == nullptr) return nullptr;
  size_t slot = kStgSlotFontTable;
  switch (id) {
    case kStgIdDeviceFont:
      slot = kStgSlotDeviceFont;
      break;
    case kStgIdOptionFont:
      slot = kStgSlotOptionFont;
      break;
    case kStgIdInstOptionFont:
      slot = kStgSlotInstOptionFont;
      break;
    default:
      break;
  }
  return block->bytes + kStgPointerSlotOffset + 8 * slot;
}

BOOL StgSetOtherText(StgContext* ctx) {
  const StgItemRow* row = nullptr;
  // Called for the row it hands back; the value itself is not used.
  StgGetValue(ctx, kStgIdOther, &row);
  BYTE* member = StgMemberAddress(ctx, row);
  if (member == nullptr) return FALSE;
  const uint32_t code = StgTypeCode(row->type);
  if (code != 7 && code != 10) return FALSE;
  // The text goes through a zeroed buffer of the member's size, so the write
  // never reads past what the model text holds.
  char text[kStgScratchChars] = {};
  const size_t size = StgTypeSize(row->type);
  const char* model = StgGetModelText(static_cast<uint32_t>(StgGetValue(ctx, kStgIdDriverType)));
  // One less than the smaller of the two sizes, so the zeroed buffer keeps a terminator: a member
  // size of 32 copies at most 31 characters.
  const size_t room = (size < sizeof(text) ? size : sizeof(text)) - 1;
  std::strncpy(text, model, room);
  return StgWriteMember(ctx, row, reinterpret_cast<uintptr_t>(text));
}

void StgUpdateBalanceMacro(uint32_t resolution, StgContext* ctx) {
  if (StgGetValue(ctx, kStgIdUseUserMacro) != 0) return;
  // Only exact matches count: 600 selects 17, while 1200 or 601 selects 18.
  const bool standard =
      resolution == 200 || resolution == 300 || resolution == 400 || resolution == 600;
  StgSetValue(ctx, kStgIdBalanceMacro, standard ? 17 : 18);
}

BOOL StgLoadChapterLimits(StgContext* ctx) {
  if (StgGetSettingsBlock(ctx) == nullptr) return FALSE;
  LPCWSTR path = EnvGetPrivateIniPath(ctx);
  // The test for an empty string comes first, so path[1] is read only when it exists. A network
  // path beginning with two backslashes fails the colon test.
  const bool have_path = path != nullptr && path[0] != 0 && path[1] == u':';
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  for (uint32_t id : {kStgIdChapterMax, kStgIdChapterTrayMax}) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    const WCHAR* key = row != nullptr && row->ini_key != nullptr && row->ini_key[0] != 0
                           ? row->ini_key
                           : StgGetMemberName(&ctx->tables, id);
    // Stays 0 when the path, section or key is missing, and the write below still happens, so a
    // limit from an earlier load doesn't linger.
    INT value = 0;
    if (have_path && section != nullptr && key != nullptr)
      value = EnvIniReadInt(section, key, 0, path);
    // Clamped before the cast, since -1 would otherwise turn into a huge unsigned limit.
    StgSetValue(ctx, id, value > 0 ? static_cast<uint64_t>(value) : 0);
  }
  // Reports the path only; TRUE doesn't mean that either key was found.
  return have_path ? TRUE : FALSE;
}

DWORD StgLoadGroupDataOnce(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  // Set before the broadcast because handlers receive the address of this local and may overwrite
  // it.
  DWORD answer = 1;
  StgBroadcastGroupEvent(ctx, kStgEventLoadOnce, &answer);
  return answer;
}

const DscNode* StgFindNodeByItemKey(const StgContext* ctx, uint32_t key) {
  return key != 0 ? DscFindNodeByKey(key, ctx) : nullptr;
}

int StgIsNodeDisabled(StgContext* ctx, uint32_t key) {
  const DscNode* node = StgFindNodeByItemKey(ctx, key);
  if (node == nullptr) return 0;
  return DscIsOptionDisabled(node, 0, ctx) != 0 ? 1 : 0;
}

const DscOption* StgNextListOption(const DscNode* node, const DscOption* option) {
  if (node == nullptr || option == nullptr) return nullptr;
  // Only the low byte holds the kind, so the high byte is masked off: 0x0102 counts as 2.
  const uint16_t kind = DscLoad<DscNode>(node).kind;
  if ((kind & 0xff) != kDscKindPickOne && (kind & 0xff) != kDscKindPickMany) return nullptr;
  return static_cast<const DscOption*>(DscRefAddress(DscLoad<DscOption>(option).next));
}

uint64_t StgGetCustomFuncValue(const StgContext* ctx, uint32_t id) {
  if (id < kIdFirstCustomFunc || id > kIdLastCustomFunc) return 0;
  return StgGetValue(ctx, id);
}

// 119 `tdmSortType` offers a choice only with something besides 0.
int StgHasModelListValues(StgContext* ctx) {
  // Two slots are enough, as the answer depends only on whether there is a second value or a
  // single non-zero one.
  DWORD values[2] = {};
  DWORD count = 0;
  const int result = StgListSettingValues(ctx, kStgIdSortType, 2, values, &count);
  if (result == kStgListTooSmall) return count > 1 ? 1 : 0;
  if (result != kStgListOk || count == 0) return 0;
  // A lone 0 gives 0, a lone 3 gives 1, and the pair 0 and 1 gives 1.
  return count > 1 || values[0] != 0 ? 1 : 0;
}

int StgReturnZero() { return 0; }
int StgReturnOne() { return 1; }
