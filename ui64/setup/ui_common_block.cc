#include "ui64/setup/ui_common_block.h"

#include <cstring>
#include <iterator>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/model_values.h"
#include "common/devmode/private_devmode.h"
#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/queries.h"
#include "common/env/printer_data.h"
#include "common/env/printer_store.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_module_tables.h"
#include "ui64/setup/inst_services.h"

namespace {

constexpr int32_t kUnknown = -1;
constexpr uint32_t kRequestServed = 0x40000000;
constexpr int kPrinterWideSettings = 2;
constexpr int kRefreshAfterChange = 2;

// --- Request decoding -----------------------------------------------------------

// A request code and the value it stands for.
struct Code {
  uint16_t code;
  int32_t value;
};

// A one-byte request field: 0 asks nothing; with an "off" code, 1 turns
// the function switch off; a listed code writes its value (after turning
// the switch on); any other code stands for "unknown" (-1).
struct Field {
  size_t byte;
  uint32_t switch_id;  // 0: none
  uint32_t setting_id;
  bool has_off;
  const Code* codes;
  size_t code_count;
  // Codes 14 and 15 take their tray from the common table's active row.
  bool common_trays;
  DWORD public_fields;  // the public fields that mirror the setting
};

constexpr Code kDuplexCodes[] = {{2, 1}, {3, 2}, {4, 3}};
constexpr Code kSortCodes[] = {{2, 1}, {3, 4}, {4, 6}};
constexpr Code kPunchCodes[] = {{2, 1}, {3, 2}, {4, 3}};
constexpr Code kStapleCodes[] = {{2, 34}, {3, 33}, {4, 50},  {5, 49},  {6, 50}, {7, 49},
                                 {8, 65}, {9, 67}, {10, 66}, {11, 50}, {12, 49}};
constexpr Code kTrayCodes[] = {{1, 0},   {2, 2},   {3, 13},  {4, 4},   {5, 15},
                               {6, 16},  {7, 17},  {8, 18},  {9, 19},  {10, 20},
                               {11, 21}, {12, 22}, {13, 23}, {16, 14}, {17, 1}};
constexpr Code kResolutionCodes[] = {{1, 400}, {2, 600}, {3, 1200}};
constexpr Code kPrintAreaCodes[] = {{1, 0}, {2, 1}};
constexpr Code kOutPaperCodes[] = {{1, 8},    {2, 9},    {3, 11},  {4, 70},  {5, 12}, {6, 13},
                                   {7, 88},   {8, 1},    {9, 5},   {10, 43}, {11, 6}, {12, 3},
                                   {13, 267}, {14, 268}, {15, 66}, {18, 269}};

template <size_t N>
constexpr Field MakeField(size_t byte, uint32_t switch_id, uint32_t setting_id, bool has_off,
                          const Code (&codes)[N], DWORD public_fields = 0,
                          bool common_trays = false) {
  return {byte, switch_id, setting_id, has_off, codes, N, common_trays, public_fields};
}

// Bytes 2-8 and 13, in the order they are applied (the scale at 10 and the
// N-up at 12 go between print area and output paper).
constexpr Field kDuplex =
    MakeField(2, kStgIdFuncSelectDuplex, kStgIdTdmDuplexType, true, kDuplexCodes, DM_DUPLEX);
constexpr Field kSort =
    MakeField(3, kStgIdFuncSelectSort, kStgIdSortType, true, kSortCodes, DM_COLLATE);
constexpr Field kPunch = MakeField(4, kStgIdFuncSelectPunch, kStgIdTdmPunchType, true, kPunchCodes);
constexpr Field kStaple =
    MakeField(5, kStgIdFuncSelectStaple, kStgIdTdmStapleType, true, kStapleCodes);
constexpr Field kTray = MakeField(6, 0, kStgIdOutputTrayID, false, kTrayCodes, 0, true);
constexpr Field kResolution = MakeField(7, 0, kStgIdDstResolutionW, false, kResolutionCodes,
                                        DM_PRINTQUALITY | DM_YRESOLUTION);
constexpr Field kPrintArea = MakeField(8, 0, kStgIdExtPrintArea, false, kPrintAreaCodes);
constexpr Field kOutPaper = MakeField(13, 0, kStgIdOutPaperSize, false, kOutPaperCodes);

// The scale field (16 bits at byte 10): 16385-16391 are fixed steps, any
// other non-zero value the percentage itself.
constexpr size_t kScaleByte = 10;
constexpr uint16_t kScaleFirstStep = 16385;
constexpr int32_t kScaleSteps[] = {67, 70, 75, 80, 88, 100, 115};

// The N-up field (byte 12): code -> kind and type; code 2 takes the
// landscape type 3 unless the page is portrait.
constexpr size_t kNupByte = 12;
struct NupCode {
  uint8_t code;
  int32_t kind;
  int32_t type;
};
constexpr NupCode kNupCodes[] = {{2, 1, 1},  {3, 1, 2},  {4, 2, 33},
                                 {5, 2, 34}, {6, 2, 37}, {7, 2, 38}};
constexpr int32_t kNupLandscapeTwoUp = 3;
constexpr int32_t kPortrait = 1;

// --- Capability bits ----------------------------------------------------------------

// A value a list offers and the bit it sets in the capability area.
struct CapBit {
  int32_t value;
  uint8_t byte;
  uint8_t bit;
};

constexpr CapBit kSortBits[] = {{1, 2, 0x01}, {4, 2, 0x02}, {6, 2, 0x04}};
constexpr CapBit kPunchBits[] = {{1, 4, 0x01}, {2, 4, 0x02}, {3, 4, 0x04}};
constexpr CapBit kStapleBits[] = {{34, 5, 0x01}, {33, 5, 0x02}, {18, 5, 0x04}, {17, 5, 0x08},
                                  {2, 5, 0x10},  {1, 5, 0x20},  {65, 5, 0x40}, {67, 5, 0x80},
                                  {66, 6, 0x01}, {50, 6, 0x02}, {49, 6, 0x04}};
constexpr CapBit kTrayBits[] = {{0, 7, 0x01},  {2, 7, 0x02},  {13, 7, 0x04}, {4, 7, 0x08},
                                {15, 7, 0x10}, {16, 7, 0x20}, {17, 7, 0x40}, {18, 7, 0x80},
                                {19, 8, 0x01}, {20, 8, 0x02}, {21, 8, 0x04}, {22, 8, 0x08},
                                {23, 8, 0x10}, {14, 8, 0x80}};
constexpr CapBit kResolutionBits[] = {{400, 10, 0x01}, {600, 10, 0x02}, {1200, 10, 0x04}};
constexpr CapBit kOutPaperBits[] = {
    {8, 13, 0x01},   {9, 13, 0x02},   {11, 13, 0x04}, {70, 13, 0x08},
    {12, 13, 0x10},  {13, 13, 0x20},  {88, 13, 0x40}, {1, 13, 0x80},
    {5, 14, 0x01},   {43, 14, 0x02},  {6, 14, 0x04},  {3, 14, 0x08},
    {267, 14, 0x10}, {268, 14, 0x20}, {66, 14, 0x40}, {269, 15, 0x02}};
// A tray no bit names: one of the common table's trays of code 14 or 15.
constexpr size_t kOtherTrayByte = 8;
constexpr BYTE kOtherTrayCode14 = 0x20;
constexpr BYTE kOtherTrayCode15 = 0x40;
constexpr WCHAR kColumnCode14 = u' ';
constexpr WCHAR kColumnCode15 = u'@';
// Bytes every export writes.
constexpr BYTE kDuplexUnitByte = 7;
struct FixedByte {
  uint8_t byte;
  BYTE value;
};
constexpr FixedByte kFixedBytes[] = {{3, 3}, {7, 0x02}, {11, 1}, {12, 0x3F}, {17, 1}};

// --- The map ---------------------------------------------------------------------

constexpr uint16_t kMapEnd = 0xFFFF;
constexpr uint16_t kCommonMap[] = {
    kStgIdFolvane,         kStgIdDstResolutionW,   kStgIdOutPaperSize,     kStgIdOutputTrayID,
    kStgIdFuncSelectScale, kStgIdFuncSelectNup,    kStgIdFuncSelectDuplex, kStgIdFuncSelectSort,
    kStgIdFuncSelectPunch, kStgIdFuncSelectStaple, kStgIdScaleType,        kStgIdScaleH,
    kStgIdNUPPOSTKind,     kStgIdTdmNUPType,       kStgIdTdmDuplexType,    kStgIdSortType,
    kStgIdTdmPunchType,    kStgIdTdmStapleType,    kStgIdExtPrintArea,     kMapEnd};
constexpr size_t kMapCount = std::size(kCommonMap) - 1;
static_assert(kMapCount == 19);

uint32_t MapBit(uint32_t setting) {
  for (size_t i = 0; i < kMapCount; ++i)
    if (kCommonMap[i] == setting) return 1u << i;
  return 0;
}

BYTE* LiveBytes(StgContext* ctx) { return ctx->block->bytes; }
DEVMODEW* LiveDevmode(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

int Check(StgContext* ctx, uint32_t setting, int32_t value) {
  return StgIsValueAllowed(setting, static_cast<uint64_t>(static_cast<int64_t>(value)), ctx);
}

// 2 and 3: the description has nothing to say about the setting, which
// takes any value but "unknown".
bool Allowed(StgContext* ctx, uint32_t setting, int32_t value) {
  const int check = Check(ctx, setting, value);
  return value == kUnknown ? check == kStgValueAccepted : check != kStgValueRefused;
}

// The tray of code 14 or 15 from the common table's row in force.
int32_t CommonTray(StgContext* ctx, uint8_t code) {
  const UiCommonRow* row = DlgFindActiveCommonRow(ctx);
  if (row == nullptr || row->setting_id < 0) return kUnknown;
  return code == 15 ? row->code_a : row->code_b;
}

// Applies one decoded field; true when it was taken (or asked nothing).
// A field that names anything marks the public fields its settings
// mirror: the merge takes only the public fields dmFields marks, and it
// derives the private settings again from some of them.
bool ApplyField(StgContext* ctx, const Field& f, uint8_t code, uint32_t* mask) {
  if (code == 0) return true;
  LiveDevmode(ctx)->dmFields |= f.public_fields;
  if (f.has_off && code == 1) {
    const uint32_t bit = UiSetCommonMappedSetting(ctx, f.switch_id, 0);
    *mask |= bit;
    return bit != 0;
  }
  int32_t value = kUnknown;
  if (f.common_trays && (code == 14 || code == 15)) {
    value = CommonTray(ctx, code);
  } else {
    for (size_t i = 0; i < f.code_count; ++i)
      if (f.codes[i].code == code) value = f.codes[i].value;
  }
  bool taken = true;
  if (f.switch_id != 0) {
    const uint32_t bit = UiSetCommonMappedSetting(ctx, f.switch_id, 1);
    *mask |= bit;
    taken = bit != 0;
  }
  const uint32_t bit = UiSetCommonMappedSetting(ctx, f.setting_id, value);
  *mask |= bit;
  return taken && bit != 0;
}

bool ApplyScale(StgContext* ctx, uint16_t code, uint32_t* mask) {
  if (code == 0) return true;
  int32_t percent = code;
  if (code >= kScaleFirstStep && code < kScaleFirstStep + std::size(kScaleSteps))
    percent = kScaleSteps[code - kScaleFirstStep];
  const uint32_t taken = UiSetCommonMappedSetting(ctx, kStgIdFuncSelectScale, 1);
  *mask |= taken;
  const uint32_t type = UiSetCommonMappedSetting(ctx, kStgIdScaleType, 1);
  *mask |= type;
  const uint32_t scale = UiSetCommonMappedSetting(ctx, kStgIdScaleH, percent);
  *mask |= scale;
  return taken != 0 && type != 0 && scale != 0;
}

bool ApplyNup(StgContext* ctx, uint8_t code, uint32_t* mask) {
  if (code == 0) return true;
  if (code == 1) {
    const uint32_t bit = UiSetCommonMappedSetting(ctx, kStgIdFuncSelectNup, 0);
    *mask |= bit;
    return bit != 0;
  }
  int32_t kind = kUnknown, type = kUnknown;
  for (const NupCode& n : kNupCodes) {
    if (n.code != code) continue;
    kind = n.kind;
    type = n.type;
  }
  if (code == 2 && static_cast<int32_t>(StgGetValue(ctx, kStgIdOrientation)) != kPortrait)
    type = kNupLandscapeTwoUp;
  const uint32_t on = UiSetCommonMappedSetting(ctx, kStgIdFuncSelectNup, 1);
  *mask |= on;
  const uint32_t k = UiSetCommonMappedSetting(ctx, kStgIdNUPPOSTKind, kind);
  *mask |= k;
  const uint32_t t = UiSetCommonMappedSetting(ctx, kStgIdTdmNUPType, type);
  *mask |= t;
  return on != 0 && k != 0 && t != 0;
}

// The settings request, on the context with the image in it.
uint32_t ApplySettingsRequest(StgContext* ctx, const BYTE* area, uint32_t* refused) {
  uint32_t mask = 0;
  StgSetValue(ctx, kStgIdFolvane, 0);
  auto field = [&](const Field& f) {
    if (!ApplyField(ctx, f, area[f.byte], &mask)) *refused |= 1u << f.byte;
  };
  field(kDuplex);
  field(kSort);
  StgSetValue(ctx, kStgIdCollate, StgGetValue(ctx, kStgIdFuncSelectSort) != 0 ? 1 : 0);
  field(kPunch);
  field(kStaple);
  field(kTray);
  field(kResolution);
  field(kPrintArea);
  const auto scale = static_cast<uint16_t>(area[kScaleByte] | (area[kScaleByte + 1] << 8));
  if (!ApplyScale(ctx, scale, &mask)) *refused |= 3u << kScaleByte;
  if (!ApplyNup(ctx, area[kNupByte], &mask)) *refused |= 1u << kNupByte;
  field(kOutPaper);
  return mask;
}

void CopyLiveInto(StgContext* ctx, DEVMODEW* image) {
  std::memcpy(image, LiveBytes(ctx), kStgDevmodeSize);
}

// The administrator's locked values, and the public fields that mirror
// them (duplex, media, resolution), which the merge takes from the image.
void ApplyLocks(StgContext* ctx) {
  EnvApplyAdminLocks(ctx->printer, ctx);
  StgRefreshPublicFields(LiveDevmode(ctx), ctx, kRefreshAfterChange);
}

// The context's devmode at its built-in defaults, with the administrator's
// locked values put back: this module's defaults do not spare them, and
// they would reset the lock bits themselves, which live behind the devmode.
// The rest of the block stays as it was, so a request cannot lift a lock.
bool FillDefaults(StgContext* ctx) {
  constexpr size_t kBehind = kStgSettingsBlockSize - kStgDevmodeSize;
  auto* behind = static_cast<BYTE*>(StgAllocZero(kBehind));
  if (behind == nullptr) return false;
  std::memcpy(behind, LiveBytes(ctx) + kStgDevmodeSize, kBehind);
  StgFillBuiltinDefaults(ctx);
  std::memcpy(LiveBytes(ctx) + kStgDevmodeSize, behind, kBehind);
  StgFreeMem(behind);
  ApplyLocks(ctx);
  return true;
}

int ServeRequest(StgContext* ctx, DEVMODEW* image, const BYTE* area, uint32_t* refused) {
  switch (area[0]) {
    case kUiRequestDefaults:
      if (!FillDefaults(ctx)) return 0;
      CopyLiveInto(ctx, image);
      return 1;
    case kUiRequestRefetch:
      if (!InstFetchBidiConfigQuiet(ctx)) return 0;
      CopyLiveInto(ctx, image);
      return 1;
    case kUiRequestDefaultsAndRefetch:
      if (!FillDefaults(ctx)) return 0;
      EnvReadPrinterSettings(ctx->printer, kPrinterWideSettings, ctx);
      ApplyLocks(ctx);
      CopyLiveInto(ctx, image);
      if (!InstFetchBidiConfigQuiet(ctx)) return 0;
      CopyLiveInto(ctx, image);
      return 1;
    default:
      break;
  }
  auto* saved = static_cast<BYTE*>(StgAllocZero(kStgDevmodeSize));
  if (saved == nullptr) return 0;
  std::memcpy(saved, LiveBytes(ctx), kStgDevmodeSize);
  std::memcpy(LiveBytes(ctx), image, kStgDevmodeSize);
  const uint32_t mask = ApplySettingsRequest(ctx, area, refused);
  UiApplyCommonMappedActions(ctx, mask);
  StgSyncResolutionFromDst(LiveDevmode(ctx), ctx);
  StgUpdateDmDuplex(LiveDevmode(ctx), ctx);
  CopyLiveInto(ctx, image);
  std::memcpy(LiveBytes(ctx), saved, kStgDevmodeSize);
  StgFreeMem(saved);
  return 1;
}

// The values a setting offers (count first, then a buffer of that many);
// false when the buffer cannot be had.
template <typename Fn>
bool ForEachOffered(StgContext* ctx, uint32_t setting, Fn fn) {
  DWORD count = 0;
  const int sized = StgListSettingValues(ctx, setting, 0, nullptr, &count);
  if (sized == kStgListNoMemory) return false;
  if (sized != kStgListTooSmall || count == 0) return true;
  auto* values = static_cast<DWORD*>(StgAllocZero(sizeof(DWORD) * count));
  if (values == nullptr) return false;
  DWORD copied = 0;
  const int listed = StgListSettingValues(ctx, setting, count, values, &copied);
  if (listed == kStgListOk)
    for (DWORD i = 0; i < copied && i < count; ++i) fn(static_cast<int32_t>(values[i]));
  StgFreeMem(values);
  return listed != kStgListNoMemory;
}

// Sets the bit of `value` in the table; false when the table has none.
template <size_t N>
bool SetBit(BYTE* caps, const CapBit (&table)[N], int32_t value) {
  for (const CapBit& c : table) {
    if (c.value != value) continue;
    caps[c.byte] |= c.bit;
    return true;
  }
  return false;
}

void SetTrayBit(BYTE* caps, int32_t tray) {
  if (SetBit(caps, kTrayBits, tray)) return;
  if (DlgIsCommonTableSetting(tray, kColumnCode14)) {
    caps[kOtherTrayByte] |= kOtherTrayCode14;
  } else if (DlgIsCommonTableSetting(tray, kColumnCode15)) {
    caps[kOtherTrayByte] |= kOtherTrayCode15;
  }
}

// The square resolutions the printer offers.
bool AddResolutions(StgContext* ctx, BYTE* caps) {
  const int count = DscListResolutions(ctx, nullptr, 0);
  if (count <= 0) return true;
  auto* pairs = static_cast<int32_t*>(StgAllocZero(sizeof(int32_t) * 2 * count));
  if (pairs == nullptr) return false;
  const int listed = DscListResolutions(ctx, pairs, 0);
  for (int i = 0; i < listed && i < count; ++i)
    if (pairs[2 * i] == pairs[2 * i + 1]) SetBit(caps, kResolutionBits, pairs[2 * i]);
  StgFreeMem(pairs);
  return true;
}

}  // namespace

void UiInitCommonBlock(StgContext* ctx) { StgWritePrivateHeaderTexts(ctx); }

int UiImportCommonBlock(StgContext* ctx, DEVMODEW* image) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr || image == nullptr) return 1;
  UiRequestOutcome outcome{};
  outcome.answer = 1;
  std::memcpy(outcome.bytes, reinterpret_cast<const BYTE*>(image) + kStgDmKcomMemberOffset,
              kStgDmKcomBlockSize);
  outcome.kind = outcome.bytes[0];
  outcome.present = outcome.bytes[1] == kUiRequestPresent;
  if (outcome.present) {
    ctx->ws->import_flags |= kRequestServed;
    outcome.answer = ServeRequest(ctx, image, outcome.bytes, &outcome.refused);
  }
  if (UiStateBlock* state = UiGetStateBlock(ctx)) state->last_request = outcome;
  return outcome.answer;
}

int UiExportCommonBlock(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  BYTE caps[kStgDmKcomBlockSize] = {};
  caps[1] = DscHasDuplexUnit(ctx) ? kDuplexUnitByte : 0;
  for (const FixedByte& f : kFixedBytes) caps[f.byte] |= f.value;
  const bool listed =
      ForEachOffered(ctx, kStgIdSortType, [&](int32_t v) { SetBit(caps, kSortBits, v); }) &&
      ForEachOffered(ctx, kStgIdTdmPunchType, [&](int32_t v) { SetBit(caps, kPunchBits, v); }) &&
      ForEachOffered(ctx, kStgIdTdmStapleType, [&](int32_t v) { SetBit(caps, kStapleBits, v); }) &&
      ForEachOffered(ctx, kStgIdOutPaperSize, [&](int32_t v) { SetBit(caps, kOutPaperBits, v); }) &&
      AddResolutions(ctx, caps);
  if (!listed) return 0;
  WORD trays[kStgDmKcomBlockSize * 8] = {};
  const int tray_count = UiListOutputTrayCodes(ctx, nullptr);
  if (tray_count > 0 && static_cast<size_t>(tray_count) <= std::size(trays)) {
    const int n = UiListOutputTrayCodes(ctx, trays);
    for (int i = 0; i < n && i < tray_count; ++i) SetTrayBit(caps, trays[i]);
  }
  std::memcpy(LiveBytes(ctx) + kStgDmKcomCapsOffset, caps, kStgDmKcomBlockSize);
  std::memset(LiveBytes(ctx) + kStgDmKcomMemberOffset, 0, kStgDmKcomBlockSize);
  return 1;
}

const uint16_t* UiCommonSettingMap(size_t* count) {
  if (count != nullptr) *count = kMapCount;
  return kCommonMap;
}

uint32_t UiSetCommonMappedSetting(StgContext* ctx, uint32_t setting, int32_t value) {
  const uint32_t bit = MapBit(setting);
  if (bit == 0 || ctx == nullptr || ctx->block == nullptr) return 0;
  if (Allowed(ctx, setting, value)) {
    StgSetValue(ctx, setting, static_cast<uint64_t>(static_cast<int64_t>(value)));
    return bit;
  }
  if (value != kUnknown) return 0;
  // "Unknown": kept only when the node's action repairs it. The devmode is
  // put back whole when it does not, whatever the action touched.
  const DscNode* node = DscFindNode(setting, ctx);
  if (node == nullptr) return 0;
  BYTE before[kStgDevmodeSize];
  std::memcpy(before, LiveBytes(ctx), kStgDevmodeSize);
  StgSetValue(ctx, setting, static_cast<uint64_t>(static_cast<int64_t>(value)));
  DscApplyNodeActions(node, ctx);
  const auto now = static_cast<int32_t>(StgGetValue(ctx, setting));
  if (now != kUnknown && Check(ctx, setting, now) == kStgValueAccepted) return bit;
  std::memcpy(LiveBytes(ctx), before, kStgDevmodeSize);
  return 0;
}

void UiApplyCommonMappedActions(StgContext* ctx, uint32_t mask) {
  if (ctx == nullptr) return;
  for (size_t i = 0; i < kMapCount; ++i) {
    if ((mask & (1u << i)) == 0) continue;
    if (const DscNode* node = DscFindNode(kCommonMap[i], ctx)) DscApplyNodeActions(node, ctx);
  }
}

int UiListOfferedOptionValues(StgContext* ctx, WORD* buffer, uint32_t setting) {
  const int count = DscListOptionSymbolValues(ctx, buffer, setting);
  if (count <= 0 || buffer == nullptr) return count;
  // The description names an option by its code; a setting with a value
  // list stores another number (the default output tray's 0 is no code),
  // and the block speaks in stored values.
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
  if (row != nullptr)
    for (int i = 0; i < count; ++i)
      buffer[i] = static_cast<WORD>(StgMapFromOptionCode(ctx, row, buffer[i]));
  return count;
}

int UiListOutputTrayCodes(StgContext* ctx, WORD* buffer) {
  return UiListOfferedOptionValues(ctx, buffer, kStgIdOutputTrayID);
}
