#include "common/env/bidi.h"

#include <atomic>
#include <cstring>
#include <new>
#include <string>

#include "common/env/bidi_items.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/printer_store.h"
#include "common/env/setup_services.h"
#include "common/stg/api_command_table.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/system/module.h"

namespace {

// The library's last errors and the companion status each becomes.
constexpr EnvErrorMapRow kErrorTable[kEnvBidiErrorRows + 1] = {
    {2, 200},   {55, 200}, {7, 200}, {56, 201},  {14, 201}, {57, 200}, {10, 202},
    {8, 200},   {5, 200},  {9, 200}, {103, 200}, {58, 200}, {59, 200}, {60, 200},
    {101, 200}, {1, 200},  {102, 0}, {6, 200},   {17, 200}, {18, 200}, {0, 0},
};
constexpr int32_t kUnlistedStatus = 200;

// Group event sent after a complete full update, without data.
constexpr uint32_t kEventConfigured = 22;
// The custom-media reading: build features 11 and 12 and bit 0 of the
// model-list flag word.
constexpr int kCustomMediaFeatures[] = {11, 12};
constexpr uint32_t kCustomMediaModelFlag = 0x1;
constexpr size_t kModelChars = kEnvBidiModelChars;  // 33 with the terminator

// The reading step of the full update and the partial update's firmware
// versions: the item readers (bidi_items.h).
int ReadFirmwareVersions(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                         StgContext* ctx) {
  const int read = EnvBidiReadSystemVersion(api, result, ctx);
  if (read != 0) EnvBidiReadEmulationVersion(api, device, result, ctx);
  return read;
}

std::atomic<env_test::BidiReadStep> g_read_step{nullptr};

void Note(EnvBidiOutcome* outcome, EnvBidiStop stop) {
  if (outcome != nullptr) outcome->stop = stop;
}

void RecordError(StgContext* ctx, EnvBidiOutcome* outcome) {
  EnvBidiRecordError(ctx);
  if (outcome != nullptr && ctx != nullptr && ctx->ws != nullptr &&
      ctx->ws->api_driver_state != nullptr)
    outcome->error_recorded = true;
}

// The query's own failures; a module may keep them out of the status.
void RecordQueryError(StgContext* ctx, EnvBidiOutcome* outcome) {
  if (!StgGetModuleOps().keep_bidi_query_errors_out) RecordError(ctx, outcome);
}

bool HasSlots(const EnvBidiApi& api) {
  return api.open != nullptr && api.close != nullptr && api.query != nullptr &&
         api.select != nullptr && api.model != nullptr && api.item != nullptr &&
         api.category_item != nullptr;
}

bool CustomMediaCondition(const StgContext* ctx) {
  for (int bit : kCustomMediaFeatures)
    if (!StgTestFeatureBit(bit)) return false;
  return StgTestWorkspaceFlags(ctx, kCustomMediaModelFlag) != 0;
}

// Entry n of the model list (section "Models<n>", key the driver name), at
// most 33 characters; empty at its end.
std::u16string ModelListEntry(LPCWSTR ini, LPCWSTR driver, unsigned n) {
  const std::u16string section = Utf8ToUtf16("Models" + std::to_string(n));
  WCHAR value[kModelChars + 1] = {};
  EnvIniReadString(section.c_str(), driver, u"", value, static_cast<DWORD>(kModelChars + 1), ini);
  value[kModelChars] = 0;
  return value;
}

// Whether the device's model is one the driver configures.
bool ModelAccepted(StgContext* ctx, LPCWSTR device_model, LPCWSTR models_key) {
  const bool match = EnvIsBidiModelMatchRequired(ctx) != FALSE;
  // With the match off every model is taken, with or without a list.
  if (!match) return true;
  LPCWSTR ini = EnvGetModelIniPath(ctx);
  LPCWSTR driver = EnvGetDriverName(ctx);
  std::u16string first = ModelListEntry(ini, driver, 1);
  if (first.empty()) return WStrCmp(device_model, models_key) == 0;
  for (unsigned n = 1;; ++n) {
    const std::u16string entry = n == 1 ? first : ModelListEntry(ini, driver, n);
    if (entry.empty()) return false;
    if (WStrCmp(entry.c_str(), device_model) == 0) return true;
  }
}

// The probe: whether the device answers, and why not. Within an update a
// failed open is mapped into the companion status as the query's own open
// would be: a device that always fails to open is never reached by the
// query, and its caller would otherwise learn nothing. An open that succeeds
// with status 0 is not a failed call and records nothing.
bool Probe(StgContext* ctx, EnvBidiOutcome* outcome, bool record_error) {
  EnvBidiBinding binding;
  if (!EnvBidiBind(ctx, &binding)) {
    Note(outcome, EnvBidiStop::kLibraryMissing);
    return false;
  }
  uint32_t status = 0;
  const bool opened = EnvBidiOpen(ctx, &binding, &status) != FALSE;
  EnvBidiUnbind(&binding);
  if (!opened && record_error) RecordError(ctx, outcome);
  const bool answers = opened && status != 0;
  if (!answers) Note(outcome, EnvBidiStop::kNoAnswer);
  return answers;
}

void ClearVersions(StgContext* ctx) {
  for (uint32_t id : {kStgIdSystemVersion, kStgIdEmulationVersion}) {
    const StgItemRow* row = StgFindEntry(&ctx->tables, id);
    if (row != nullptr) StgSetStringValue(ctx, row, u"");
  }
}

size_t MemberSize(StgContext* ctx, uint32_t id) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, id);
  return row != nullptr ? StgTypeSize(row->type) : 0;
}

// Records a successful result: printer data, and the bidi INI for a caller
// that cannot write printer data (not in server-client mode).
void RecordResult(StgContext* ctx, EnvBidiOutcome* outcome) {
  EnvSetBidiFlag(ctx->printer, 1, ctx);
  EnvSetBidiFunc(ctx->printer, StgGetBidiConfiguredFlag(ctx), ctx);
  StgSetBidiActive(ctx, 1);
  EnvBidiRecord recorded = EnvBidiRecord::kNone;
  if (EnvRewriteBidiFlag(ctx)) {
    // The result is in printer data; a section left behind would be applied
    // over it at the next load, which is worth a line.
    EnvClearBidiIniOrLog(ctx);
    recorded = EnvBidiRecord::kPrinterData;
  } else if (StgGetRemotePrinterFlag(ctx) != 1) {
    if (EnvSaveBidiIni(ctx)) recorded = EnvBidiRecord::kBidiIni;
  }
  if (outcome != nullptr) outcome->recorded = recorded;
}

}  // namespace

// --- Error table ------------------------------------------------------------------

const EnvErrorMapRow* EnvBidiErrorTable() { return kErrorTable; }

int32_t EnvMapErrorCode(int32_t code, const EnvErrorMapRow* table) {
  if (table == nullptr) return kUnlistedStatus;
  for (const EnvErrorMapRow* row = table; row->code != 0; ++row)
    if (row->code == code) return row->status;
  return kUnlistedStatus;
}

void EnvBidiRecordError(StgContext* ctx) {
  const int32_t code = static_cast<int32_t>(GetLastError());
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->api_driver_state == nullptr) return;
  ctx->ws->api_driver_state->last_error = static_cast<uint32_t>(EnvMapErrorCode(code, kErrorTable));
}

// --- Switches ---------------------------------------------------------------------

BOOL EnvReadPrivateIniFlag(StgContext* ctx, LPCWSTR key) {
  if (ctx == nullptr || key == nullptr) return FALSE;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  if (ini == nullptr || ini[0] == 0 || ini[1] != u':') return FALSE;
  return EnvIniReadInt(EnvGetLanguageSectionName(ctx), key, 1, ini) == 1 ? TRUE : FALSE;
}

BOOL EnvIsBidiSupported(StgContext* ctx) { return EnvReadPrivateIniFlag(ctx, kEnvBidiSupportKey); }

BOOL EnvIsBidiModelMatchRequired(StgContext* ctx) {
  return EnvReadPrivateIniFlag(ctx, kEnvBidiModelMatchKey);
}

int EnvBidiSetAvailable(StgContext* ctx) {
  const bool off = StgTestFeatureBit(kEnvBidiOffFeature) || !EnvIsBidiSupported(ctx);
  StgSetBidiActive(ctx, off ? 0 : 1);
  return 1;
}

// --- Binding ----------------------------------------------------------------------

BOOL EnvBidiBind(StgContext* ctx, EnvBidiBinding* binding) {
  if (binding == nullptr) return FALSE;
  *binding = EnvBidiBinding{};
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  WCHAR path[kEnvPathChars] = {};
  // The driver directory ends in "\".
  if (!WStrCopy(path, kEnvPathChars, EnvGetDriverDirectory(ctx)) || path[0] == 0 ||
      !WStrCat(path, kEnvPathChars, kEnvBidiLibraryName))
    return FALSE;
  binding->module = LoadLibraryW(path);
  if (binding->module == nullptr) return FALSE;
  auto initialize = reinterpret_cast<EnvBidiInitializeFn>(
      GetProcAddress(binding->module, kEnvBidiInitializerName));
  // The table is this bind's own: no other caller reads or refills it.
  if (initialize == nullptr || !initialize(&binding->api) || !HasSlots(binding->api)) {
    EnvBidiUnbind(binding);
    return FALSE;
  }
  return TRUE;
}

BOOL EnvBidiOpen(StgContext* ctx, EnvBidiBinding* binding, uint32_t* status) {
  if (status != nullptr) *status = 0;
  if (binding == nullptr || binding->module == nullptr || status == nullptr) return FALSE;
  EnvBidiDevice device = nullptr;
  const BOOL opened = binding->api.open(EnvGetPrinterName(ctx), &device, status);
  if (opened) binding->device = device;
  return opened;
}

void EnvBidiUnbind(EnvBidiBinding* binding) {
  if (binding == nullptr) return;
  // Closing keeps the last error of the failure that ends a call.
  const DWORD error = GetLastError();
  if (binding->device != nullptr && binding->api.close != nullptr)
    binding->api.close(binding->device);
  binding->device = nullptr;
  if (binding->module != nullptr) FreeLibrary(binding->module);
  binding->module = nullptr;
  binding->api = EnvBidiApi{};
  SetLastError(error);
}

namespace {

// Shared by both item readers: probe, bound, allocate, read.
template <typename Call>
int32_t ReadAnswer(Call call, uint32_t min_bytes, std::vector<uint8_t>* answer) {
  answer->clear();
  uint32_t needed = 0;
  if (!call(nullptr, 0, &needed)) return -1;
  if (needed == 0) return 0;
  if (needed > kEnvBidiMaxAnswerBytes || min_bytes > kEnvBidiMaxAnswerBytes) {
    SetLastError(ERROR_INVALID_DATA);
    return -1;
  }
  const uint32_t size = needed > min_bytes ? needed : min_bytes;
  try {
    answer->assign(size + 1, 0);
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return -1;
  }
  uint32_t again = 0;
  int32_t count = 0;
  if (!call(answer->data(), size, &again, &count)) {
    answer->clear();
    return -1;
  }
  (*answer)[size] = 0;
  return count;
}

}  // namespace

int32_t EnvBidiReadItem(const EnvBidiApi* api, EnvBidiResult result, uint32_t item,
                        uint32_t min_bytes, std::vector<uint8_t>* answer) {
  if (api == nullptr || api->item == nullptr || answer == nullptr) return -1;
  struct Call {
    const EnvBidiApi* api;
    EnvBidiResult result;
    uint32_t item;
    bool operator()(void* buffer, uint32_t size, uint32_t* needed, int32_t* count = nullptr) {
      const int32_t n = api->item(result, item, buffer, size, needed);
      if (count != nullptr) *count = n;
      return n >= 0;
    }
  };
  return ReadAnswer(Call{api, result, item}, min_bytes, answer);
}

int32_t EnvBidiReadCategoryItem(const EnvBidiApi* api, EnvBidiResult result, uint16_t category,
                                uint32_t sub_item, uint32_t min_bytes,
                                std::vector<uint8_t>* answer) {
  if (api == nullptr || api->category_item == nullptr || answer == nullptr) return -1;
  struct Call {
    const EnvBidiApi* api;
    EnvBidiResult result;
    uint16_t category;
    uint32_t sub_item;
    bool operator()(void* buffer, uint32_t size, uint32_t* needed, int32_t* count = nullptr) {
      const BOOL ok = api->category_item(result, category, sub_item, buffer, size, needed);
      if (count != nullptr) *count = ok ? 1 : -1;
      return ok != FALSE;
    }
  };
  return ReadAnswer(Call{api, result, category, sub_item}, min_bytes, answer);
}

// --- The update -------------------------------------------------------------------

BOOL EnvBidiProbeDevice(StgContext* ctx, uint16_t) {
  return Probe(ctx, nullptr, false) ? TRUE : FALSE;
}

int EnvBidiApplyFull(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                     StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  BYTE* backup = static_cast<BYTE*>(StgAllocZero(kStgArea2Size));
  if (backup == nullptr) return 0;
  BYTE* area2 = ctx->block->bytes + kStgArea2Base;
  std::memcpy(backup, area2, kStgArea2Size);
  const env_test::BidiReadStep step = g_read_step.load();
  const int read = step != nullptr ? step(api, device, result, ctx)
                                   : EnvBidiReadConfiguration(api, device, result, ctx);
  if (read == 0) {
    // Everything the step wrote into area 2 goes; the function bits (a
    // devmode state byte) stay as the step left them.
    std::memcpy(area2, backup, kStgArea2Size);
    StgFreeMem(backup);
    return 0;
  }
  StgFreeMem(backup);
  StgBroadcastGroupEvent(ctx, kEventConfigured, nullptr);
  EnvBidiReadDeviceInfo(api, device, result, ctx);
  // The context goes on (a sheet that fetched at open commits later): what
  // is stored here is its baseline, so that commit writes what differs from
  // the store, not what differs from the settings before the fetch.
  EnvWriteSettingsClass(ctx->printer, ctx, 2, kEnvWritePrinterWideOnly | kEnvWriteIntoBaseline);
  return 1;
}

int EnvBidiApplyPartial(const EnvBidiApi* api, EnvBidiDevice device, EnvBidiResult result,
                        StgContext* ctx) {
  return ReadFirmwareVersions(api, device, result, ctx);
}

int EnvBidiRunQueryEx(uint16_t flags, StgContext* ctx, EnvBidiOutcome* outcome) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  auto* model = static_cast<LPWSTR>(StgAllocZero(kModelChars * sizeof(WCHAR)));
  if (model == nullptr) {
    Note(outcome, EnvBidiStop::kNoMemory);
    return 0;
  }
  int result = 0;
  EnvBidiBinding binding;
  LPCWSTR models_key = StgGetModelsKey(ctx);
  uint32_t status = 0;
  if (models_key == nullptr) {
    Note(outcome, EnvBidiStop::kNoModelsKey);
  } else if (!EnvBidiBind(ctx, &binding)) {
    Note(outcome, EnvBidiStop::kLibraryMissing);
  } else if (!EnvBidiOpen(ctx, &binding, &status) || status == 0) {
    RecordQueryError(ctx, outcome);
    Note(outcome, EnvBidiStop::kNoAnswer);
  } else if (!binding.api.model(binding.device, 0, model, kModelChars)) {
    RecordQueryError(ctx, outcome);
    Note(outcome, EnvBidiStop::kModelFailed);
  } else if (model[kModelChars - 1] = 0; !ModelAccepted(ctx, model, models_key)) {
    Note(outcome, EnvBidiStop::kOtherModel);
  } else {
    uint32_t query_flags = kEnvBidiQueryPartial;
    if ((flags & kEnvBidiPartial) == 0) {
      query_flags = kEnvBidiQueryFull;
      if (CustomMediaCondition(ctx)) query_flags |= kEnvBidiQueryCustomMedia;
    }
    EnvBidiResult answer = nullptr;
    uint64_t aux = 0;
    SetLastError(0);
    if (!binding.api.query(binding.device, &answer, query_flags, &aux) &&
        GetLastError() != kEnvBidiErrorSemIsSet) {
      RecordQueryError(ctx, outcome);
      Note(outcome, EnvBidiStop::kQueryFailed);
    } else {
      // The result handle cannot be released through the interface.
      result = (flags & kEnvBidiPartial) != 0
                   ? EnvBidiApplyPartial(&binding.api, binding.device, answer, ctx)
                   : EnvBidiApplyFull(&binding.api, binding.device, answer, ctx);
      Note(outcome, result != 0 ? EnvBidiStop::kConfigured : EnvBidiStop::kReadFailed);
    }
  }
  EnvBidiUnbind(&binding);
  StgFreeMem(model);
  if (outcome != nullptr) outcome->result = result;
  return result;
}

int EnvBidiRunQuery(uint16_t flags, StgContext* ctx) {
  return EnvBidiRunQueryEx(flags, ctx, nullptr);
}

int EnvBidiUpdateEx(StgContext* ctx, void* state_record, uint16_t flags, EnvBidiOutcome* outcome) {
  if (outcome != nullptr) *outcome = EnvBidiOutcome{};
  if (ctx == nullptr || ctx->ws == nullptr || ctx->block == nullptr) return 0;
  auto finish = [outcome](int result) {
    if (outcome != nullptr) outcome->result = result;
    return result;
  };
  if (StgTestFeatureBit(kEnvBidiOffFeature)) {
    StgSetBidiActive(ctx, 0);
    Note(outcome, EnvBidiStop::kFeatureOff);
    return finish(1);
  }
  if ((StgTestFeatureBit(0) || StgTestFeatureBit(7)) && EnvGetServerSyncState(ctx) == 1) {
    Note(outcome, EnvBidiStop::kServerSync);
    return finish(1);
  }
  // The two version texts a refused query empties.
  void* system_version = StgAllocZero(MemberSize(ctx, kStgIdSystemVersion));
  void* emulation_version = StgAllocZero(MemberSize(ctx, kStgIdEmulationVersion));
  if (system_version == nullptr || emulation_version == nullptr) {
    StgFreeMem(system_version);
    StgFreeMem(emulation_version);
    Note(outcome, EnvBidiStop::kNoMemory);
    return finish(0);
  }
  int result = 0;
  if (!EnvIsBidiSupported(ctx)) {
    StgSetBidiActive(ctx, 0);
    Note(outcome, EnvBidiStop::kSupportOff);
    result = 1;
  } else {
    if (!EnvIsBidiEnabled(ctx)) {
      Note(outcome, EnvBidiStop::kNoAttribute);
    } else if (Probe(ctx, outcome, true)) {
      HWND window = nullptr;
      if ((flags & kEnvBidiWithState) != 0) window = InstShowWaitWindow(ctx, state_record);
      result = EnvBidiRunQueryEx(flags, ctx, outcome);
      if ((flags & kEnvBidiWithState) != 0) InstCloseWaitWindow(state_record, window);
    }
    if (result != 0) {
      RecordResult(ctx, outcome);
    } else {
      StgSetBidiActive(ctx, 0);
      ClearVersions(ctx);
    }
  }
  StgFreeMem(system_version);
  StgFreeMem(emulation_version);
  return finish(result);
}

int EnvBidiUpdate(StgContext* ctx, void* state_record, uint16_t flags) {
  return EnvBidiUpdateEx(ctx, state_record, flags, nullptr);
}

int EnvBidiQueryDevice(StgContext* ctx) { return EnvBidiUpdate(ctx, nullptr, kEnvBidiFromDevice); }

int EnvBidiQueryDeviceForState(StgContext* ctx, void* state_record) {
  return EnvBidiUpdate(ctx, state_record, kEnvBidiWithState);
}

int EnvBidiCheckAvailability(StgContext* ctx, BOOL query_allowed) {
  if (ctx == nullptr) return 0;
  bool recorded;
  if (StgGetRemotePrinterFlag(ctx) == 1 || !EnvHasBidiIniFlag(ctx))
    recorded = EnvIsBidiFlagSet(ctx->printer, ctx) != FALSE;
  else
    recorded = EnvGetBidiIniFlag(ctx) != FALSE;
  if (recorded) return EnvBidiSetAvailable(ctx);
  if (query_allowed) return EnvBidiQueryDevice(ctx);
  StgSetBidiActive(ctx, 0);
  return 0;
}

namespace env_test {
void SetBidiReadStep(BidiReadStep step) { g_read_step.store(step); }
}  // namespace env_test
