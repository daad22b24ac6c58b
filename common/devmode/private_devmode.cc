#include "common/devmode/private_devmode.h"

#include <cstring>

#include "common/devmode/derived_settings.h"
#include "common/devmode/devmode_convert.h"
#include "common/devmode/devmode_merge.h"
#include "common/devmode/validation.h"
#include "common/dsc/queries.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_facts.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/resource_strings.h"
#include "common/env/settings_file.h"
#include "common/env/sys_services.h"
#include "common/env/user_code.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/system/sysinfo.h"

namespace {

constexpr uint32_t kPresetOptionBase = 119;
constexpr uint32_t kHidden2Bit7 = 0x80;
constexpr uint32_t kEventServerLocks1 = 60;
constexpr uint32_t kEventServerLocks2 = 59;
constexpr uint32_t kEventImported = 52;
constexpr int kFontSettingsGroup = 2;
constexpr size_t kFaceChars = 32;

uint16_t LoadU16(const BYTE* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
uint32_t LoadU32(const BYTE* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
void StoreU16(BYTE* p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }
void StoreU32(BYTE* p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }

bool Terminated(const BYTE* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

BYTE* Bytes(DEVMODEW* dm) { return reinterpret_cast<BYTE*>(dm); }
DEVMODEW* LiveDevmode(StgContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->block->bytes); }

const StgModelInfo& ModelOf(const StgContext* ctx) {
  return ctx != nullptr && ctx->model != nullptr ? *ctx->model : StgGetBuiltinModelInfo();
}

bool IsUiModule() { return StgGetModuleOps().kind == StgModuleKind::kUserInterface; }

// Terminates every text member of area 1 inside its field: an imported
// private part may hold texts that run to the field's end.
void BoundAreaOneTexts(StgContext* ctx) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow& row = ctx->tables.items.rows[i];
    const uint32_t code = StgTypeCode(row.type);
    const size_t size = StgTypeSize(row.type);
    if (StgTypeArea(row.type) != 1 || !StgIsTextCode(code) || size == 0) continue;
    if (row.offset + size > kStgDevmodeSize) continue;
    // The common block's member and capability areas are binary.
    if (StgIsBinaryAreaSetting(static_cast<uint32_t>(row.id))) continue;
    BYTE* field = ctx->block->bytes + row.offset;
    if (StgIsWideTextCode(code)) {
      const size_t chars = size / 2;
      if (chars == 0) continue;
      bool found = false;
      for (size_t c = 0; c < chars && !found; ++c) found = LoadU16(field + 2 * c) == 0;
      if (!found) StoreU16(field + 2 * (chars - 1), 0);
    } else if (!Terminated(field, size)) {
      field[size - 1] = 0;
    }
  }
}

// The public texts of a devmode copy, terminated inside their fields.
void BoundPublicTexts(DEVMODEW* dm) {
  dm->dmDeviceName[CCHDEVICENAME - 1] = 0;
  dm->dmFormName[CCHFORMNAME - 1] = 0;
}

// --- Built-in steps ---------------------------------------------------------------

// The identity fields always come from the model; a field the description
// describes keeps the description's default, any other gets the model's.
// The device name is left as the per-setting defaults wrote it: whoever
// hands the devmode to a caller names the printer.

// The model's machine ID and driver type. The repair pass writes them only
// for rows the description does not name, so they are written again after
// it: a new block always carries the identity its own check expects.
void ApplyModelIdentity(StgContext* ctx) {
  const StgModelInfo& m = ModelOf(ctx);
  StgSetValue(ctx, kStgIdMachineID, m.machine_id);
  StgSetValue(ctx, kStgIdDriverType, m.driver_type);
}

int Check(StgContext* ctx, uint32_t id, uint64_t value) {
  return StgCheckAndRepairValue(id, value, ctx);
}

void RefreshDerived(StgContext* ctx, int mode) {
  if (ctx != nullptr && ctx->block != nullptr) StgRefreshDerivedFields(LiveDevmode(ctx), ctx, mode);
}

// --- Settings whose defaults an administrator lock keeps ---------------------------

bool IsLockedDefault(const StgContext* ctx, uint32_t id) {
  switch (id) {
    case kStgIdDefaultSource:
      return StgIsTrayLocked(ctx) != 0;
    case kStgIdTdmMediaType:
      return StgIsMediaLocked(ctx) != 0;
    case kStgIdNUPPOSTKind:
      return StgIsNupKindLocked(ctx) != 0;
    case kStgIdFuncSelectDuplex:
      return StgIsDuplexLocked(ctx) != 0;
    case kStgIdLockPrnMethod:
      return StgIsPrintTypeLocked(ctx) != 0;
    case kStgIdLockDstResolutionBoth:
      return StgIsResolutionLocked(ctx) != 0;
    case kStgIdColor:
      return StgIsColorLocked(ctx) != 0;
    default:
      return false;
  }
}

void SetFontFaces(StgContext* ctx) {
  WCHAR face[kFaceChars] = {};
  StgGetDefaultFontFace(ctx, face, kFaceChars);
  for (uint32_t id : {kStgIdHFFontName, kStgIdCopyProtectFontName})
    StgSetStringValue(ctx, StgFindEntry(&ctx->tables, id), face);
}

void SetLanguages(StgContext* ctx) {
  const uint32_t language = StgGetUiLanguageId(ctx);
  StgSetValue(ctx, kStgIdLanguageID, language);
  StgSetValue(ctx, kStgIdDspLanguageID, language);
}

// The printer's default devmode from the creator's record or the spooler;
// `holder` receives a block to free (null when the record was the
// creator's).
const DEVMODEW* PrinterDevmode(StgContext* ctx, void** holder) {
  *holder = nullptr;
  const PRINTER_INFO_2W* info = ctx->ws->supplied_printer;
  if (info == nullptr && ctx->printer != nullptr) {
    *holder = EnvGetPrinterInfo(ctx->printer, 2);
    info = static_cast<const PRINTER_INFO_2W*>(*holder);
  }
  return info != nullptr ? info->pDevMode : nullptr;
}

// The spooler hands out a devmode with dmSize + dmDriverExtra bytes; only
// one of this driver's sizes is looked at further.
bool HasDriverSizes(const DEVMODEW* dm) {
  return dm != nullptr && dm->dmSize == kStgPublicDevmodeSize &&
         dm->dmDriverExtra == kStgPrivateDevmodeSize;
}

// Copies the printer's default devmode over area 1 when it is one of this
// model and size; the area offsets are rewritten at once.
bool LoadPrinterDefaultDevmode(StgContext* ctx) {
  void* holder = nullptr;
  const DEVMODEW* dm = PrinterDevmode(ctx, &holder);
  bool taken = false;
  if (HasDriverSizes(dm) && StgDevmodeSpecVersion(dm, kStgDevmodeSize) != 0 &&
      StgIsDevmodeSameSize(dm, kStgDevmodeSize)) {
    std::memcpy(ctx->block->bytes, dm, kStgDevmodeSize);
    StgResignPrivateSizes(LiveDevmode(ctx));
    taken = true;
  }
  StgFreeMem(holder);
  return taken;
}

}  // namespace

// --- Signing ------------------------------------------------------------------

void StgSignPrivateDevmode(DEVMODEW* dm, const StgContext* ctx) {
  if (dm == nullptr) return;
  const StgModelInfo& m = ModelOf(ctx);
  BYTE* b = Bytes(dm);
  std::memcpy(b + kStgDmSignatureOffset, kStgDevmodeSignature, 4);
  StoreU32(b + kStgDmFolvaneOffset, 0);
  StoreU32(b + kStgDmModelIdOffset, static_cast<uint32_t>(m.model_id));
  StoreU32(b + kStgDmPrivateSizeOffset, static_cast<uint32_t>(kStgPrivateDevmodeSize));
  StoreU32(b + kStgDmDriverVersionOffset, static_cast<uint32_t>(m.version));
  StgResignPrivateSizes(dm);
}

void StgResignPrivateSizes(DEVMODEW* dm) {
  if (dm == nullptr) return;
  BYTE* b = Bytes(dm);
  StoreU16(b + kStgDmArea1OffsetOffset, static_cast<uint16_t>(kStgArea1Base));
  StoreU16(b + kStgDmArea2OffsetOffset, static_cast<uint16_t>(kStgArea2Base));
  StoreU16(b + kStgDmArea3OffsetOffset, static_cast<uint16_t>(kStgArea3Base));
}

void StgWritePrivateHeaderTexts(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  const StgModelInfo& m = ModelOf(ctx);
  BYTE* b = ctx->block->bytes;
  EnvWideToAnsi(reinterpret_cast<LPSTR>(b + kStgDmIniFileNameOffset), m.private_ini_name,
                static_cast<int>(kStgDmHeaderTextSize));
  auto put = [](BYTE* field, const char* text) {
    std::memset(field, 0, kStgDmHeaderTextSize);
    if (text != nullptr) std::memcpy(field, text, strnlen(text, kStgDmHeaderTextSize - 1));
  };
  put(b + kStgDmCdcVersionOffset, m.version_text1);
  put(b + kStgDmPjlVersionOffset, m.version_text2);
  std::memset(b + kStgDmKcomMarkOffset, 0, kStgDmKcomMarkSize);
  b[kStgDmKcomVersionOffset] = 0;
  std::memset(b + kStgDmKcomMemberOffset, 0, 2 * kStgDmKcomBlockSize);
  if (IsUiModule()) {
    std::memcpy(b + kStgDmKcomMarkOffset, kStgKcomMark, sizeof(kStgKcomMark));
    b[kStgDmKcomVersionOffset] = kStgKcomVersion;
  }
}

// --- Validation ----------------------------------------------------------------

StgDevmodeVerdict StgCheckDevmode(const void* data, size_t size) {
  const auto* b = static_cast<const BYTE*>(data);
  if (b == nullptr) return {kStgDevmodeRefused, "no devmode"};
  if (size < kStgPublicDevmodeSize) return {kStgDevmodeRefused, "shorter than a public devmode"};
  DEVMODEW pub;
  std::memcpy(&pub, b, sizeof(pub));
  if (pub.dmSize != kStgPublicDevmodeSize) return {kStgDevmodeRefused, "public size is not 220"};
  if (pub.dmDriverExtra != kStgPrivateDevmodeSize)
    return {kStgDevmodeRefused, "private part is not 1016 bytes"};
  if (size < kStgDevmodeSize) return {kStgDevmodeRefused, "shorter than its declared size"};
  // The signature and the header texts are not judged here: the levels are
  // the model, size and version checks alone, and a taken private part has
  // its texts bounded.

  const StgModelInfo& m = StgGetBuiltinModelInfo();
  if (LoadU32(b + kStgDmModelIdOffset) != m.model_id)
    return {kStgDevmodeRefused, "another model ID"};
  if (b[kStgDmMachineIdOffset] != m.machine_id) return {kStgDevmodeRefused, "another machine ID"};
  const BYTE driver_type = b[kStgDmDriverTypeOffset];
  if ((m.driver_type == 0 && driver_type != 0) || (m.driver_type == 1 && driver_type != 1))
    return {kStgDevmodeRefused, "another driver type"};

  // The area offsets are rewritten wherever a private part is taken.
  if (LoadU32(b + kStgDmPrivateSizeOffset) != kStgPrivateDevmodeSize)
    return {kStgDevmodeSameModel, "private size is not 1016"};
  if (LoadU32(b + kStgDmDriverVersionOffset) != m.version)
    return {kStgDevmodeSameSize, "another driver version"};
  return {kStgDevmodeCurrent, nullptr};
}

BOOL StgIsDevmodeSameModel(const DEVMODEW* dm, size_t size) {
  return StgCheckDevmode(dm, size).level >= kStgDevmodeSameModel;
}
BOOL StgIsDevmodeSameSize(const DEVMODEW* dm, size_t size) {
  return StgCheckDevmode(dm, size).level >= kStgDevmodeSameSize;
}
BOOL StgIsDevmodeCurrent(const DEVMODEW* dm, size_t size) {
  return StgCheckDevmode(dm, size).level >= kStgDevmodeCurrent;
}

namespace {
size_t DeclaredSize(const DEVMODEW* dm) {
  return dm == nullptr ? 0 : size_t{dm->dmSize} + dm->dmDriverExtra;
}
}  // namespace

BOOL StgIsDevmodeSameModel(const DEVMODEW* dm) {
  return StgIsDevmodeSameModel(dm, DeclaredSize(dm));
}
BOOL StgIsDevmodeSameSize(const DEVMODEW* dm) { return StgIsDevmodeSameSize(dm, DeclaredSize(dm)); }
BOOL StgIsDevmodeCurrent(const DEVMODEW* dm) { return StgIsDevmodeCurrent(dm, DeclaredSize(dm)); }

int StgCompareVersions(uint32_t a, uint32_t b) {
  const uint32_t a_major = a / 100, b_major = b / 100;
  if (a_major < 3 && b_major < 3) return 2;
  if (a_major == b_major) return a % 100 < b % 100 ? 1 : 0;
  return a_major > b_major ? 0 : 2;
}

int StgCompareDevmodeVersion(const DEVMODEW* dm, size_t size) {
  if (!StgIsDevmodeSameModel(dm, size)) return -1;
  return StgCompareVersions(LoadU32(reinterpret_cast<const BYTE*>(dm) + kStgDmDriverVersionOffset),
                            static_cast<uint32_t>(StgGetBuiltinModelInfo().version));
}

// --- Upgrade ------------------------------------------------------------------

int StgRunConvertDevmodeSteps(uint32_t from, uint32_t to, StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  const StgIdentName* ident = StgFindIdentByName(kStgConvertRuleName);
  if (ident == nullptr || ident->key == 0) return 0;
  int steps = 0;
  for (uint64_t v = uint64_t{from} + 1; v <= to; ++v) {
    StgSetValue(ctx, kStgIdConvertVersion, v);
    DscApplyRuleActions(ident->key, ctx);
    ++steps;
    if (StgGetValue(ctx, kStgIdConvertVersion) >= to) break;
  }
  return steps;
}

int StgUpgradeDevmodeVersion(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  BYTE* header = ctx->block->bytes;
  const uint32_t driver_version = static_cast<uint32_t>(ModelOf(ctx).version);
  const uint32_t from = LoadU32(header + kStgDmDriverVersionOffset);
  if (StgCompareVersions(from, driver_version) != 1) return 0;
  StgRunConvertDevmodeSteps(from, driver_version, ctx);
  StoreU32(header + kStgDmDriverVersionOffset, driver_version);
  return 1;
}

// --- Default settings ------------------------------------------------------------

void StgResetToNodeDefault(StgContext* ctx, const StgItemRow* row) {
  if (ctx == nullptr || row == nullptr) return;
  const auto id = static_cast<uint32_t>(row->id);
  const int32_t current = DscGetNodeCurrentValue(id, ctx);
  const auto code = static_cast<uint64_t>(static_cast<int64_t>(current));
  // A listed setting stores the value its list gives the code. A code of
  // the other section (a portrait code on a landscape sheet) names no
  // stored value in the section in force: written as it is it would read as
  // another value, so the member keeps its value.
  if (current >= 0 && !StgIsOptionCodeListed(ctx, row, code) &&
      StgIsOptionCodeInAnySection(row, code))
    return;
  StgWriteOptionCode(ctx, row, code);
}

void StgSetDriverVersionText(StgContext* ctx) {
  const char* text = ModelOf(ctx).file_version;
  WCHAR wide[16] = {};
  for (size_t i = 0; text != nullptr && text[i] != 0 && i + 1 < 16; ++i)
    wide[i] = static_cast<unsigned char>(text[i]);
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdWdmDriverVersion), wide);
}

void StgInitStateBytes(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  StgSetStateFlag706(ctx, 1);
  StgSetCallerMode(ctx, EnvIsNt5OrLater() ? 2 : 1);
  StgSetTerminalServerFlag(ctx, EnvIsTerminalServer(ctx->printer) ? 1 : 0);
  StgSetAdminFlag(ctx, EnvIsAdminChecked(ctx) ? 1 : 0);
  StgSetStateFlag708(ctx, 1);
  StgSetStateFlag709(ctx, 0);
  StgSetBidiActive(ctx, 0);
  StgSetStateFlag711(ctx, 0);
  StgSetUiModeChangeFlag(ctx, StgGetValue(ctx, kStgIdUIModeChange) != 0 ? 1 : 0);
  StgSetBidiSupportFlag(ctx, EnvIsBidiEnabled(ctx) ? 1 : 0);
  StgSetRemotePrinterFlag(ctx, EnvIsServerConnection(ctx) ? 1 : 0);
  StgSetUserCodeLogFlag(ctx, StgGetValue(ctx, kStgIdLogCodeUse) != 0 ? 1 : 0);
  StgSetUserCodeGetFlag(ctx, 0);
  const bool ui = IsUiModule();
  StgSetFolvaneInstalledFlag(
      ctx, ui && EnvIsCompanionToolInstalled(kEnvCompanionJobBinding, ctx) ? 1 : 0);
  StgSetVistrelInstalledFlag(ctx,
                             ui && EnvIsCompanionToolInstalled(kEnvCompanionPreview, ctx) ? 1 : 0);
  StgSetStateFlag718(ctx, 0);
  StgSetUserCodeDllFlag(ctx, 0);
}

namespace {

// The private media type is what dmMediaType shows (the public field is
// refreshed from it). A description that describes only the public field
// leaves the private one without a default of its own, 0, which names no
// media: it starts from the public field's default instead, so the devmode
// handed out keeps that media and a media lock names it.
void MediaFromPublicField(StgContext* ctx, bool skip_locked) {
  if (DscFindNode(kStgIdTdmMediaType, ctx) != nullptr ||
      DscFindNode(kStgIdDmMediaType, ctx) == nullptr)
    return;
  if (skip_locked && IsLockedDefault(ctx, kStgIdTdmMediaType)) return;
  StgSetValue(ctx, kStgIdTdmMediaType, StgGetValue(ctx, kStgIdDmMediaType));
}

}  // namespace

void StgFillBuiltinDefaults(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  StgSignPrivateDevmode(LiveDevmode(ctx), ctx);
  // The first text default loads the context's resource library, which then
  // stays for the context's life: the language must be chosen before it, or
  // a zeroed block selects the library of language 0 for every later name.
  SetLanguages(ctx);
  const bool skip_locked = !IsUiModule();
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const auto id = static_cast<uint32_t>(ctx->tables.items.rows[i].id);
    // Font tables belong to the context; a description value is no address.
    if (StgIsIdInGroup(kFontSettingsGroup, id) || StgIsPointerSetting(id)) continue;
    if (skip_locked && IsLockedDefault(ctx, id)) continue;
    const int32_t value = DscGetNodeCurrentValue(id, ctx);
    if (id == kStgIdPresetNo) {
      StgSetOptionCode(ctx, id,
                       static_cast<uint64_t>(static_cast<int64_t>(value) -
                                             static_cast<int64_t>(kPresetOptionBase)));
    } else {
      StgSetSettingFromStringId(ctx, id, static_cast<uint64_t>(static_cast<int64_t>(value)));
    }
  }
  MediaFromPublicField(ctx, skip_locked);
  SetLanguages(ctx);
  SetFontFaces(ctx);
  StgSetAuthCharsets(ctx, 3);
  StgSetCharsetSetting(ctx, kStgIdCharSet);
  StgLoadDriverId(ctx);

  StgSetDriverVersionText(ctx);

  StgFillPublicDefaults(LiveDevmode(ctx), 1, ctx);
  StgRepairAllSettings(ctx, 1);
  ApplyModelIdentity(ctx);
  RefreshDerived(ctx, 1);
  StgWritePrivateHeaderTexts(ctx);

  StgInitStateBytes(ctx);
  SetLanguages(ctx);
}

void StgFillArea3Defaults(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  // Rows from the 723rd on.
  for (size_t i = 722; i < ctx->tables.items.count; ++i) {
    const StgItemRow& row = ctx->tables.items.rows[i];
    if (StgTypeArea(row.type) != 3) continue;
    const auto id = static_cast<uint32_t>(row.id);
    StgSetSettingFromStringId(
        ctx, id, static_cast<uint64_t>(static_cast<int64_t>(DscGetNodeCurrentValue(id, ctx))));
  }
  StgSetDriverVersionText(ctx);
}

BOOL EnvLoadPrinterDefaultDevmode(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  return LoadPrinterDefaultDevmode(ctx) ? TRUE : FALSE;
}

void StgRefreshDerivedSettings(StgContext* ctx, int mode) { RefreshDerived(ctx, mode); }

BOOL StgTakePrinterDevmode(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return FALSE;
  void* holder = nullptr;
  const DEVMODEW* dm = PrinterDevmode(ctx, &holder);
  const DEVMODEW* live = LiveDevmode(ctx);
  BOOL taken = FALSE;
  if (HasDriverSizes(dm) && dm->dmDriverVersion == live->dmDriverVersion &&
      StgIsDevmodeCurrent(dm, kStgDevmodeSize)) {
    std::memcpy(ctx->block->bytes, dm, kStgDevmodeSize);
    // The stored copy is the header now: keep the bases constant.
    StgResignPrivateSizes(LiveDevmode(ctx));
    taken = TRUE;
  }
  StgFreeMem(holder);
  return taken;
}

StgSettingsBlock* StgCreateDefaultSettings(StgContext* ctx, uint32_t kind) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  StgSettingsBlock* block = StgAllocZeroT<StgSettingsBlock>();
  if (block == nullptr) return nullptr;
  StgSettingsBlock* previous = ctx->block;
  ctx->block = block;
  if (kind != 3 && LoadPrinterDefaultDevmode(ctx)) {
    StgFillArea3Defaults(ctx);
    if (kind == 1) RefreshDerived(ctx, 1);
  } else {
    StgFillBuiltinDefaults(ctx);
    StgTakePrinterDevmode(ctx);
  }
  ctx->block = previous;
  return block;
}

BOOL StgCreateDefaultSettingsHook(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  const StgModuleOps& ops = StgGetModuleOps();
  StgSettingsBlock* fresh = ops.create_default_settings != nullptr
                                ? ops.create_default_settings(ctx, ctx->ws->kind)
                                : StgCreateDefaultSettings(ctx, ctx->ws->kind);
  if (fresh == nullptr) return FALSE;
  StgCopyBlockKeepPointers(ctx->block, fresh);
  StgFreeMem(fresh);
  return TRUE;
}

// --- Import ---------------------------------------------------------------------

namespace {

// The state bytes an import keeps from the live block.
constexpr uint32_t kKeptStateIds[] = {
    kStgIdCallSrc,  kStgIdOSKind,       kStgIdBatchInst,        kStgIdJotwell,
    kStgIdBiDirect, kStgIdNoPermission, kStgIdServerClientMode, kStgIdPropertyType,
    kStgIdTSE,      kStgIdAdmin,        kStgIdBidiFunc};

struct KeptState {
  BYTE state[sizeof(kKeptStateIds) / sizeof(kKeptStateIds[0])];
  BYTE lock_prn_method;
  uint32_t front_func;
  uint32_t notify;
};

KeptState SaveLiveState(StgContext* ctx) {
  const DEVMODEW* live = LiveDevmode(ctx);
  KeptState kept{};
  for (size_t i = 0; i < sizeof(kKeptStateIds) / sizeof(kKeptStateIds[0]); ++i)
    kept.state[i] = StgDmGetStateByte(live, kKeptStateIds[i]);
  kept.lock_prn_method = StgDmGetLockPrnMethod(live);
  kept.front_func = StgDmGetFrontFunc(live);
  kept.notify = StgDmGetSupportFunc2Bits(live);
  return kept;
}

void RestoreLiveState(StgContext* ctx, const KeptState& kept, uint32_t flags) {
  DEVMODEW* live = LiveDevmode(ctx);
  for (size_t i = 0; i < sizeof(kKeptStateIds) / sizeof(kKeptStateIds[0]); ++i)
    StgDmSetStateByte(live, kKeptStateIds[i], kept.state[i]);
  StgDmSetFrontFunc(live, kept.front_func);
  if (StgIsPrintTypeLocked(ctx) && StgGetValue(ctx, kStgIdFunc2SelectPreviewFlag) == 0 &&
      (flags & kStgImportKeepLockPrnMethodOff) == 0)
    StgDmSetLockPrnMethod(live, kept.lock_prn_method);
  if (flags & kStgImportKeepNotify) {
    StgDmSetJobCompleteNotify(live, (kept.notify & kStgJobCompleteNotifyBit) != 0);
    StgDmSetJobErrorNotify(live, (kept.notify & kStgJobErrorNotifyBit) != 0);
  }
}

// Fills the scratch copy (already a copy of the live devmode) with the
// incoming devmode: its public fields as far as its buffer holds them, and
// its private part when it is this driver's, of this version. What the copy
// refuses (a malformed devmode, another driver's or version's private part)
// stays the live block's.
// Whether the incoming private part was copied along with its public part.
bool CopyIncoming(DEVMODEW* scratch, const DEVMODEW* incoming, size_t size) {
  const bool with_private = StgCopyDevmode(incoming, size, scratch, kStgDevmodeSize) >= 0;
  scratch->dmSize = static_cast<WORD>(kStgPublicDevmodeSize);
  scratch->dmDriverExtra = static_cast<WORD>(kStgPrivateDevmodeSize);
  BoundPublicTexts(scratch);
  return with_private;
}

// Upgrades the scratch copy in place: it becomes the live area 1 for the
// conversion steps, then the live devmode is put back.
bool UpgradeScratch(StgContext* ctx, DEVMODEW* scratch) {
  auto* saved = static_cast<BYTE*>(StgAllocZero(kStgDevmodeSize));
  if (saved == nullptr) return false;
  std::memcpy(saved, ctx->block->bytes, kStgDevmodeSize);
  std::memcpy(ctx->block->bytes, scratch, kStgDevmodeSize);
  StgUpgradeDevmodeVersion(ctx);
  std::memcpy(scratch, ctx->block->bytes, kStgDevmodeSize);
  std::memcpy(ctx->block->bytes, saved, kStgDevmodeSize);
  StgFreeMem(saved);
  return true;
}

}  // namespace

bool StgCopyIncomingDevmode(DEVMODEW* scratch, const DEVMODEW* incoming, size_t size) {
  return CopyIncoming(scratch, incoming, size);
}

bool StgUpgradeDevmodeCopy(StgContext* ctx, DEVMODEW* scratch) {
  return UpgradeScratch(ctx, scratch);
}

void StgSealLiveDevmode(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  StgResignPrivateSizes(LiveDevmode(ctx));
  std::memcpy(ctx->block->bytes + kStgDmSignatureOffset, kStgDevmodeSignature, 4);
  StoreU32(ctx->block->bytes + kStgDmPrivateSizeOffset,
           static_cast<uint32_t>(kStgPrivateDevmodeSize));
  StoreU32(ctx->block->bytes + kStgDmDriverVersionOffset,
           static_cast<uint32_t>(ModelOf(ctx).version));
  BoundAreaOneTexts(ctx);
}

int StgImportDevmode(StgContext* ctx, const DEVMODEW* incoming, size_t size, uint32_t flags) {
  return StgImportDevmode(ctx, incoming, size, flags, nullptr);
}

int StgImportDevmode(StgContext* ctx, const DEVMODEW* incoming, size_t size, uint32_t flags,
                     StgImportTaken* taken) {
  StgImportTaken took = kStgTakenNothing;
  if (taken != nullptr) *taken = kStgTakenNothing;
  if ((flags & (kStgImportMerge | kStgImportNoUi)) == 0) return 1;
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return 0;
  // The scratch copy first: without it nothing may change.
  auto* scratch = static_cast<DEVMODEW*>(StgAllocZero(kStgDevmodeSize));
  if (scratch == nullptr) return 0;
  ctx->ws->import_flags = flags;
  if ((flags & kStgImportNoStore) == 0)
    StgSetValue(ctx, kStgIdCtrlWorkPrompt, (flags & kStgImportPrompt) ? 1 : 0);
  std::memcpy(scratch, ctx->block->bytes, kStgDevmodeSize);
  BYTE* scratch_private = Bytes(scratch) + kStgPublicDevmodeSize;
  const BYTE* live_private = ctx->block->bytes + kStgPublicDevmodeSize;
  // What the live block keeps is taken before anything may rewrite it: the
  // module's request step can fill the live block with defaults.
  const KeptState kept = SaveLiveState(ctx);

  if (incoming != nullptr) {
    const bool readable = StgIsDevmodeReadable(incoming, size);
    const bool with_private = CopyIncoming(scratch, incoming, size);
    int verdict = 2;
    if (StgIsDevmodeCurrent(scratch, kStgDevmodeSize)) {
      verdict = 0;
    } else if (StgIsDevmodeSameModel(scratch, kStgDevmodeSize)) {
      verdict = StgCompareDevmodeVersion(scratch, kStgDevmodeSize);
    }
    if (verdict == 1 && !UpgradeScratch(ctx, scratch)) {
      StgFreeMem(scratch);
      return 0;
    }
    if (verdict >= 2) std::memcpy(scratch_private, live_private, kStgPrivateDevmodeSize);
    if (readable) {
      took = !with_private || verdict >= 2 ? kStgTakenPublic
             : verdict == 1                ? kStgTakenUpgraded
                                           : kStgTakenWhole;
    }
  }

  const StgModuleOps& ops = StgGetModuleOps();
  if (ops.import_request_block != nullptr) {
    ops.import_request_block(ctx, scratch);
    flags |= ctx->ws->import_flags & kStgImportRefresh;
  }

  std::memcpy(ctx->block->bytes + kStgPublicDevmodeSize, scratch_private, kStgPrivateDevmodeSize);
  // Whatever the incoming header said, the live block is this driver's:
  // members stay at the constant bases, the header gives this driver's
  // signature, private size and version, and every text ends inside its
  // field.
  StgSealLiveDevmode(ctx);
  RestoreLiveState(ctx, kept, flags);

  StgSetValue(ctx, kStgIdQualityFuncTextBitmapSupport,
              DscGetNodeCurrentValue(kStgIdQualityFuncTextBitmapSupport, ctx) != 0);
  if (DscGetNodeCurrentValue(kStgIdCustomFunc1, ctx) != 0) {
    DEVMODEW* live = LiveDevmode(ctx);
    StgDmSetHidden2FuncBits(live, StgDmGetHidden2FuncBits(live) | kHidden2Bit7);
  }
  if ((flags & kStgImportImageFormReset) && StgGetValue(ctx, kStgIdImageFormJob) != 0) {
    StgSetValue(ctx, kStgIdFuncSelectScale, 0);
    StgSetValue(ctx, kStgIdOutPaperSize, kStgPaperSameAsSource);
    StgSetValue(ctx, kStgIdExtOutput2A4Fit, 0);
  }
  const bool visible = (flags & kStgImportVisibleMask) != 0;
  if (visible) {
    EnvApplyAdminLocks(ctx->printer, ctx);
    if (EnvIsServerConnection(ctx)) {
      StgBroadcastGroupEvent(ctx, kEventServerLocks1, nullptr);
      StgBroadcastGroupEvent(ctx, kEventServerLocks2, nullptr);
    }
  }
  StgMergeDevmodePublic(LiveDevmode(ctx), scratch, ctx);
  StgSetFolvaneInstalledFlag(ctx,
                             EnvIsCompanionToolInstalled(kEnvCompanionJobBinding, ctx) ? 1 : 0);
  StgSetVistrelInstalledFlag(ctx, EnvIsCompanionToolInstalled(kEnvCompanionPreview, ctx) ? 1 : 0);
  if (visible && (flags & kStgImportNoStore) == 0) EnvReadSettingsClass(ctx->printer, ctx, 1, 0);
  EnvApplyUserCode(ctx);
  StgFinishDevmodeMerge(LiveDevmode(ctx), scratch, ctx);
  // The merge takes every field the incoming devmode names, locked ones
  // too: a visible import puts the values under lock back, so what the user
  // sees and prints is what the administrator fixed.
  if (visible) {
    EnvApplyAdminLocks(ctx->printer, ctx);
    // The public fields that mirror locked settings (duplex, media,
    // resolution) follow them, also when the end below does not refresh.
    if ((flags & (kStgImportRefresh | kStgImportPrompt)) == 0)
      StgRefreshPublicFields(LiveDevmode(ctx), ctx, 2);
  }
  uint32_t event_flags = flags;
  StgBroadcastGroupEvent(ctx, kEventImported, &event_flags);
  StgSetValue(ctx, kStgIdExtOutputEMFSpool, 1);
  StgSetValue(ctx, kStgIdUIStart, 0);
  if (flags & kStgImportNodeActionsMask) StgApplyAllNodeActions(ctx);
  if (flags & (kStgImportRefresh | kStgImportPrompt)) {
    StgRefreshPublicFields(LiveDevmode(ctx), ctx, 2);
  } else {
    StgDerivePaperState(ctx);
  }
  StgFreeMem(scratch);
  if (taken != nullptr) *taken = took;
  return 1;
}

// --- Stored defaults --------------------------------------------------------

void StgRevalidateRange(StgContext* ctx, uint32_t first, uint32_t last) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  for (uint64_t id = first; id <= last; ++id) {
    const auto setting = static_cast<uint32_t>(id);
    // Pointer settings are the context's, never a stored value.
    if (StgIsPointerSetting(setting)) continue;
    const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
    if (row == nullptr) continue;
    Check(ctx, setting, StgReadMember(ctx, row));
  }
}

void StgRepairAllSettings(StgContext* ctx, int mode) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  int steps = 0;
  for (uint32_t j = 35; j <= 696 && steps < 600; ++j, ++steps) {
    const uint64_t value = StgGetValue(ctx, j);
    // No key, or a key the loaded description has no node for: the row
    // decides. A described setting was repaired through its node.
    const int answer = Check(ctx, j, value);
    if (answer == 2 || answer == 3) StgRunRepairRow(ctx, j, value, mode);
  }
}

int StgSyncDefaultSettings(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr || ctx->ws->defaults == nullptr)
    return 0;
  StgSettingsBlock* saved = StgAllocZeroT<StgSettingsBlock>();
  if (saved == nullptr) return 0;
  std::memcpy(saved, ctx->block, sizeof(*saved));

  const bool from_section = EnvLoadPrinterDefaultSection(ctx) != FALSE;
  // Only a defaults image that was really read replaces the live settings:
  // a missing one must not turn an empty copy into the printer's defaults.
  if (!from_section && EnvReadLockDefaults(ctx->printer, ctx)) {
    StgCopyBlockKeepPointers(ctx->block, ctx->ws->defaults);
    StgRevalidateRange(ctx, kStgIdMachineID, kStgIdFoldingProgramType);
    StgRevalidateRange(ctx, kStgIdServerLogCode, kStgIdLockDstResolutionBoth);
    StgRevalidateRange(ctx, kStgIdPrintPostTray1Name, kStgIdMedia16NameCharSet);
  }
  StgCopyBlockKeepPointers(ctx->ws->defaults, ctx->block);
  ctx->ws->defaults_filled = TRUE;
  const BOOL data_ok = EnvWriteLockDefaults(ctx->printer, ctx);
  const BOOL section_ok = EnvSavePrinterDefaultSection(ctx);

  StgCopyBlockKeepPointers(ctx->block, saved);
  StgFreeMem(saved);
  return data_ok && section_ok ? 1 : 0;
}

// --- Regional defaults ---------------------------------------------------------

uint32_t StgGetUserCountryCode(StgContext*) {
  WCHAR country[7] = {};
  if (GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_ICOUNTRY, country, 7) <= 0) return 0;
  switch (country[0]) {
    case u'1':
      return 1;
    case u'2':
      return 2;
    case u'5':
      return 5;
    default:
      return 0;
  }
}

void StgApplyLocaleCountry(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  const uint32_t country = StgGetUserCountryCode(ctx);
  StgWorkspace* ws = ctx->ws;
  if (country != 0) {
    ws->locale_id = country;
    ws->default_unit = 1;
    ws->default_paper_size = kStgPaperLetter;
  } else {
    ws->locale_id = 0;
    ws->default_unit = 0;
    ws->default_paper_size = kStgPaperA4;
  }
  if (ctx->block != nullptr) StgSetValue(ctx, kStgIdLocaleID, ws->locale_id);
}

void StgGetDefaultFontFace(StgContext* ctx, LPWSTR buffer, size_t capacity) {
  if (buffer == nullptr || capacity == 0) return;
  // "ＭＳ Ｐゴシック": the Japanese system's proportional gothic face.
  static constexpr WCHAR kJapaneseFace[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
  const bool japanese = ctx != nullptr && EnvIsJapaneseResource(ctx);
  WStrCopy(buffer, capacity, japanese ? kJapaneseFace : u"Arial");
}
