/*
 * Turns a printer name into a handle and manages the state behind it. ApiEnable settles the
 * requested level first, because the state record is sized by it, then creates a context, hangs
 * the state on it and registers it; ApiDisable takes the same things down. A context holds no
 * printer between calls, so a call that needs one opens it for its own duration through
 * ApiHandlePrinter. The last error lives in the state record and can be read only from
 * kApiLastErrorLevel on. The other functions prepare settings and INI entries on a context.
 */
#include "exclude/driver/api_driver.h"

#include <cstring>
#include <iterator>

#include "common/devmode/private_devmode.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/queries.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/env/stamps.h"
#include "common/env/sys_services.h"
#include "common/stg/api_command_table.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "common/stg/devmode_state.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_devmode.h"
#include "exclude/driver/api_handles.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_quality.h"
#include "exclude/driver/api_reimport_keep.h"
#include "exclude/driver/api_store_read.h"
#include "exclude/driver/api_support.h"
#include "platform/base/wstr.h"
#include "platform/store/ini.h"
#include "platform/system/codepage.h"

namespace {

constexpr size_t kLevelNameChars = 256;   // the name read for the level
constexpr size_t kEnableNameChars = 261;  // the name a handle keeps

// The name in UTF-16 from the ANSI code page, cut to `chars` characters.
bool ToWide(LPCSTR name, WCHAR* out, size_t chars) {
  std::memset(out, 0, chars * sizeof(WCHAR));
  const int n = MultiByteToWideChar(CP_ACP, 0, name, -1, out, static_cast<int>(chars));
  // A name that does not fit makes the conversion return 0 although characters were written. The
  // forced terminator turns them into a cut name, 255 characters for a buffer of 256, and out[0]
  // tells this from a conversion that wrote nothing.
  out[chars - 1] = 0;
  return n > 0 || out[0] != 0;
}

bool Empty(LPCSTR name) { return name == nullptr || name[0] == '\0'; }

// Also runs on a state that MakeState left half built, so members of the record may still be null.
// Both pointers on the work record are cleared, so nothing reached through it points to freed
// memory.
void FreeState(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  ApiDriverState* state = ctx->ws->api_driver_state;
  if (state != nullptr) {
    ApiFreeReimportKeep(ctx);
    StgFreeMem(state->availability);
    // Passwords and keys do not outlive the handle in freed memory.
    ApiWipeSecrets(ctx, state->quality_copy);
    StgFreeMem(state->quality_copy);
    ApiFreeSetStoreRead(state->set_store_read);
    StgFreeMem(state);
    ctx->ws->api_driver_state = nullptr;
  }
  StgFreeMem(ctx->ws->api_record);
  ctx->ws->api_record = nullptr;
}

// Frees what the interface hung on the context and the context itself, at
// once: the caches are emptied so nothing of a disabled handle stays.
void ReleaseContext(StgContext* ctx) {
  // The state is reached through ctx->ws, so it must go before the context is released. The purge
  // comes last so that it also covers the context just released.
  FreeState(ctx);
  StgReleaseContext(ctx);
  StgPurgeContextCache(TRUE);
}

// The per-handle state of enable, on a context with a work record: the
// device name, the state record with its matrix and quality copy, the
// chapter scratch record and array, the printer-wide group data.
bool MakeState(StgContext* ctx, const WCHAR* name, HANDLE printer) {
  auto* state = StgAllocZeroT<ApiDriverState>();
  if (state == nullptr) return false;
  // Attached at once, before it is filled: a later failure just returns false, and EnableContext's
  // ReleaseContext finds and frees whatever was built so far.
  ctx->ws->api_driver_state = state;
  WStrCopy(state->device_name, std::size(state->device_name), name);
  state->connection = EnvIsVistaOrLater() && EnvIsServerConnectionByPrinter(printer);
  // Sized for the requested level: init may raise the active level to it.
  const ApiLevelCounts& counts = ApiCountsOfLevel(ApiGetRequestedLevel());
  // Eight matrix entries for each status number up to status_high: 40 gives 320. With status_high
  // 0 there is no matrix, and the zeroed record keeps a null pointer and a count of 0.
  const uint32_t entries = counts.status_high > 0 ? counts.status_high * 8u : 0u;
  if (entries > 0) {
    state->availability =
        static_cast<ApiAvailability*>(StgAllocZero(entries * sizeof(ApiAvailability)));
    if (state->availability == nullptr) return false;
    state->availability_count = entries;
  }
  state->quality_copy = StgAllocZeroT<StgSettingsBlock>();
  if (state->quality_copy == nullptr) return false;
  std::memcpy(state->quality_copy, ctx->block, sizeof(StgSettingsBlock));
  // The copy never owns the context's heap tables.
  std::memset(state->quality_copy->bytes + kStgPointerSlotOffset, 0,
              kStgPointerSlotsEnd - kStgPointerSlotOffset);
  state->last_error = kApiErrorNone;
  ctx->ws->api_record = StgAllocZeroT<ApiContextRecord>();
  if (ctx->ws->api_record == nullptr) return false;
  if (StgGetChapterArray(ctx, nullptr) == nullptr) return false;
  ctx->ws->chapter_limits_loaded = FALSE;
  StgLoadGroupDataOnce(ctx);
  // Loading the group data reads wdmChapterMax from the private INI: the
  // array follows it, so a snapshot of (max + 1) entries always fits.
  return StgGetChapterArray(ctx, nullptr) != nullptr;
}

// Asks the spooler for the printer's devmode as the driver always has; the
// answer is not used. An error answer (0 or less) is not a size.
bool FetchPrinterDevmode(HANDLE printer, WCHAR* name) {
  // The first call, with mode 0, only asks for the size in bytes; the second fills a buffer of
  // that size. A spooler error does not stop the enable, only a failed allocation does.
  const LONG size = DocumentPropertiesW(nullptr, printer, name, nullptr, nullptr, 0);
  if (size <= 0) return true;
  auto* dm = static_cast<DEVMODEW*>(StgAllocZero(static_cast<size_t>(size)));
  if (dm == nullptr) return false;
  DocumentPropertiesW(nullptr, printer, name, dm, nullptr, DM_OUT_BUFFER);
  StgFreeMem(dm);
  return true;
}

StgContext* EnableContext(LPCSTR printer_name) {
  WCHAR name[kEnableNameChars];
  if (!ToWide(printer_name, name, kEnableNameChars)) return nullptr;
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name, &printer, nullptr)) return nullptr;
  StgContext* ctx = nullptr;
  bool ok = FetchPrinterDevmode(printer, name);
  if (ok) ctx = StgCreateContext(printer, printer, name, kStgModeDriverInterface);
  ok = ctx != nullptr;
  if (ok) {
    // Both steps change the live settings, so they come before MakeState, which copies the block
    // into quality_copy. In the other order the copy would hold the unsettled values.
    ApiSyncShiftDefaults(ctx);
    ApiSettleHandleSettings(ctx);
    // A context without a work record still gets a handle, but no state: ApiHandleState then
    // answers null, and its last error can be neither stored nor read.
    if (ctx->ws != nullptr) ok = MakeState(ctx, name, printer);
  }
  if (ok) {
    // The results of ApiAddQualityEntry and ApiMakeDriverStamp are dropped: an INI entry that
    // cannot be written does not fail the enable.
    StgInitStateBytes(ctx);
    ApiSetPlatformCode(ctx);
    ApiAddQualityEntry(ctx);
    ApiMakeDriverStamp(ctx);
    ApiBindItemControlNode(kStgIdPresetNo, ctx);
    ApiMarkLoadShareModes(ctx);
  }
  // The handle keeps no printer between calls: each call reopens it.
  if (ctx != nullptr) ctx->printer = ctx->printer2 = nullptr;
  // Closed on success and failure alike, after the context has let go of it, so ReleaseContext
  // below never sees a closed printer handle.
  ClosePrinter(printer);
  if (!ok && ctx != nullptr) {
    ReleaseContext(ctx);
    ctx = nullptr;
  }
  return ctx;
}

}  // namespace

// TRUE with an empty path means the model names no INI file, so callers must check path[0] as well
// as the result. A name with a drive letter is used as it stands and needs no printer; other names
// are placed in the driver's directory.
BOOL ApiModelIniPath(HANDLE printer, LPWSTR path, size_t capacity) {
  if (path == nullptr || capacity == 0) return FALSE;
  path[0] = 0;
  const WCHAR* file = StgGetBuiltinModelInfo().model_ini_name;
  if (file == nullptr || file[0] == 0) return TRUE;
  if (file[1] == u':') return WStrCopy(path, capacity, file) ? TRUE : FALSE;
  std::u16string full;
  if (auto* info = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(printer, 3))) {
    if (info->pDriverPath != nullptr) {
      std::u16string dir = info->pDriverPath;
      const size_t slash = dir.rfind(u'\\');
      if (slash != std::u16string::npos) full = dir.substr(0, slash + 1);
    }
    StgFreeMem(info);
  }
  // Without driver information or a directory in it, the path is the bare file name.
  full += file;
  // The terminator counts too: 259 characters need a capacity of 260.
  if (full.size() + 1 > capacity) return FALSE;
  return WStrCopy(path, capacity, full.c_str()) ? TRUE : FALSE;
}

int32_t ApiReadRequestedLevel(LPCSTR printer_name) {
  WCHAR name[kLevelNameChars];
  if (Empty(printer_name) || !ToWide(printer_name, name, kLevelNameChars)) return -1;
  HANDLE printer = nullptr;
  // The result is not tested: on failure the printer stays null, and a model INI name with a drive
  // letter can still be resolved without it.
  OpenPrinterW(name, &printer, nullptr);
  WCHAR path[kStgPathChars] = {};
  const BOOL built = ApiModelIniPath(printer, path, kStgPathChars);
  if (printer != nullptr) ClosePrinter(printer);
  if (!built || path[0] == 0) return -1;
  // A missing key reads as -1, the same answer as a missing name or path, so ApiCheckApiVer gives
  // all of these the default level.
  return static_cast<int32_t>(GetPrivateProfileIntW(u"TAVOAPI", u"TAVOAPIVer", -1, path));
}

int32_t ApiCheckApiVer(LPCSTR printer_name) {
  // Returns before the level is stored, so an empty name leaves the requested level as it was.
  if (Empty(printer_name)) return 0;
  int32_t level = ApiReadRequestedLevel(printer_name);
  // A missing key asks for level 3; a value past the tables is held to
  // them (below -1 means no level at all).
  if (level == -1) {
    level = kApiDefaultLevel;
  } else if (level > kApiHighestLevel) {
    level = kApiHighestLevel;
  } else if (level < 0) {
    level = 0;
  }
  // Stored without a handle: enabling another printer replaces the requested level.
  ApiSetRequestedLevel(level);
  return level;
}

uint32_t ApiEnable(LPCSTR printer_name) {
  if (Empty(printer_name)) return 0;
  ApiCheckApiVer(printer_name);
  // Must follow ApiCheckApiVer, which stores the requested level that these masks are built for.
  ApiBuildSupportedMasksForRequestedLevel();
  StgContext* ctx = EnableContext(printer_name);
  if (ctx == nullptr) return 0;
  const uint32_t handle = ApiRegisterHandle(ctx);
  // Without a handle nobody could reach or disable this context, so it is released here.
  if (handle == 0) ReleaseContext(ctx);
  return handle;
}

int32_t ApiInit(int32_t flag, const ApiInitInfo* info) {
  // Without the record there is no tool level to take: nothing changes.
  if (flag == 0 || info == nullptr) return 0;
  ApiInitActiveLevel(info->tool_level);
  return 1;
}

int32_t ApiDisable(uint32_t handle) {
  // The handle leaves the registry before its context is freed, so a later lookup cannot find it.
  // An unknown or already disabled handle yields null and still answers 1.
  StgContext* ctx = ApiUnregisterHandle(handle);
  if (ctx != nullptr) ReleaseContext(ctx);
  return 1;
}

StgContext* ApiHandleContext(uint32_t handle) { return ApiContextOfHandle(handle); }

ApiDriverState* ApiHandleState(uint32_t handle) {
  StgContext* ctx = ApiContextOfHandle(handle);
  return ctx != nullptr && ctx->ws != nullptr ? ctx->ws->api_driver_state : nullptr;
}

int32_t ApiGetLastError(uint32_t handle) {
  if (ApiGetActiveLevel() < kApiLastErrorLevel) return -1;
  const ApiDriverState* state = ApiHandleState(handle);
  return state != nullptr ? static_cast<int32_t>(state->last_error) : -1;
}

int ApiSetLastError(uint32_t handle, int32_t code) {
  if (ApiGetActiveLevel() < kApiLastErrorLevel) return 0;
  ApiDriverState* state = ApiHandleState(handle);
  if (state == nullptr) return 0;
  state->last_error = static_cast<uint32_t>(code);
  return 1;
}

// For callers that hold a context but no handle; the level threshold is the same as in
// ApiSetLastError.
int ApiSetContextLastError(StgContext* ctx, int32_t code) {
  if (ApiGetActiveLevel() < kApiLastErrorLevel) return 0;
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->api_driver_state == nullptr) return 0;
  ctx->ws->api_driver_state->last_error = static_cast<uint32_t>(code);
  return 1;
}

int ApiOpenHandlePrinter(uint32_t handle, HANDLE* printer, PRINTER_DEFAULTSW* defaults) {
  StgContext* ctx = ApiContextOfHandle(handle);
  const ApiDriverState* state = ApiHandleState(handle);
  if (printer == nullptr || ctx == nullptr || state == nullptr || state->device_name[0] == 0)
    return 0;
  // OpenPrinterW takes a writable name, so it gets a copy instead of the handle's stored one.
  WCHAR name[kEnableNameChars];
  WStrCopy(name, std::size(name), state->device_name);
  if (!OpenPrinterW(name, printer, defaults)) return 0;
  // The context does not own this printer: the caller must close it and put the old values back,
  // as ApiHandlePrinter's destructor does.
  ctx->printer = ctx->printer2 = *printer;
  return 1;
}

namespace {
// The innermost call holding a handle's printer on this thread.
thread_local ApiHandlePrinter* t_innermost_printer = nullptr;
}  // namespace

ApiHandlePrinter::ApiHandlePrinter(uint32_t handle, bool all_access)
    : handle_(handle), ctx_(ApiContextOfHandle(handle)), outer_(t_innermost_printer) {
  // Linked before the early return for a dead handle, because the destructor unlinks in every
  // case. The chain relies on scopes ending in the reverse order of their start.
  t_innermost_printer = this;
  if (ctx_ == nullptr) return;
  before_ = ctx_->printer;
  before2_ = ctx_->printer2;
  for (const ApiHandlePrinter* up = outer_; up != nullptr; up = up->outer_) {
    if (up->ok_ == 0 || up->handle_ != handle || up->ctx_ != ctx_) continue;
    // Only while the outer printer is still the one the context uses.
    if (ctx_->printer != up->printer_ || ctx_->printer2 != up->printer_) break;
    // A printer opened with fewer rights cannot serve a request for full access, so a new one is
    // opened. The reverse is allowed: a plain request may borrow a full-access printer, and it
    // notes the right so that calls nested inside it can borrow in turn.
    if (all_access && !up->all_access_) break;
    printer_ = up->printer_;
    all_access_ = up->all_access_;
    borrowed_ = true;
    ok_ = 1;
    return;
  }
  if (all_access) {
    PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
    ok_ = ApiOpenHandlePrinter(handle, &printer_, &all);
    all_access_ = ok_ != 0;
  }
  // When full access is refused, the printer is opened again with default rights. ok() is then
  // true while all_access_ stays false, so ok() alone does not prove that full access was granted.
  if (ok_ == 0) ok_ = ApiOpenHandlePrinter(handle, &printer_, nullptr);
}

ApiHandlePrinter::~ApiHandlePrinter() {
  t_innermost_printer = outer_;
  if (ok_ == 0) return;
  // A borrowed printer belongs to an outer scope, which closes it. Restoring the saved values then
  // gives the context back the outer scope's printer, or whatever it held before the outermost
  // call.
  if (!borrowed_) ClosePrinter(printer_);
  ctx_->printer = before_;
  ctx_->printer2 = before2_;
}

void ApiSyncShiftDefaults(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
  // Only the answer matters here, not the four limits: anything but 0 leaves both shift settings
  // untouched.
  if (DscGetShiftMarginRange(ctx, &min_x, &max_x, &min_y, &max_y) != 0) return;
  for (uint32_t id : {kStgIdShiftDir, kStgIdShiftMarginX}) {
    const int32_t value = DscGetNodeCurrentValue(id, ctx);
    // The cast extends the sign, so a shift of -5 is passed on as 0xFFFFFFFFFFFFFFFB.
    StgWriteOptionCode(ctx, StgFindEntry(&ctx->tables, id), static_cast<uint64_t>(value));
  }
}

int ApiResetShiftSettings(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  // Only the direction is taken from its node; the settings listed below go to 0.
  // ApiSyncShiftDefaults instead gives the X margin its node's value, so when both run, the later
  // call decides.
  StgWriteOptionCode(ctx, StgFindEntry(&ctx->tables, kStgIdShiftDir),
                     static_cast<uint64_t>(DscGetNodeCurrentValue(kStgIdShiftDir, ctx)));
  for (uint32_t id :
       {kStgIdShiftMarginX, kStgIdShiftMarginY, kStgIdMarginOdd, kStgIdMarginEven,
        kStgIdHFFuncSelectDate, kStgIdHFFuncSelectPage, kStgIdHFFuncSelectString,
        kStgIdFunc2SelectEdgeCorner, kStgIdFuncSelectCrops, kStgIdFuncSelectCropsFirst,
        kStgIdCreepMarginInside, kStgIdCreepMarginOutside})
    StgSetValue(ctx, id, 0);
  return 1;
}

void ApiSetPlatformCode(StgContext* ctx) {
  BYTE code = 2;
  // Asked before the general 9x test, since Windows 98 and Me are 9x systems too and would
  // otherwise get 0 instead of 3. The preset 2 is left for NT 5 and later.
  if (EnvIsWin98OrMe()) {
    code = 3;
  } else if (EnvIsWin9x()) {
    code = 0;
  } else if (!EnvIsNt5OrLater()) {
    code = 1;
  }
  StgSetCallerMode(ctx, code);
}

BOOL ApiAddQualityEntry(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  LPCWSTR section = EnvGetPrinterSectionName(ctx);
  if (ini == nullptr || ini[0] == 0 || section == nullptr) return FALSE;
  WCHAR value[kStgPathChars] = {};
  EnvIniReadString(section, u"QualityList0", u"", value, kStgPathChars, ini);
  size_t dot = std::u16string_view(value).rfind(u'.');
  // Nothing stands before a leading dot to be replaced.
  if (dot == std::u16string_view::npos || dot == 0) return FALSE;
  // The new file name differs from the first quality entry's in one character, the one before the
  // last dot: std0.ini becomes stdy.ini.
  value[dot - 1] = u'y';
  WCHAR key[32];
  WFormat(key, std::size(key), u"QualityList%d", kApiQualityEntry);
  if (!EnvIniWriteString(section, key, value, ini)) return FALSE;
  WCHAR name[kStgPathChars] = {};
  EnvLoadString(ctx, kApiQualityNameString, name, kStgPathChars, FALSE);
  WFormat(key, std::size(key), u"QualityList%dName", kApiQualityEntry);
  return EnvIniWriteString(section, key, name, ini);
}

BOOL ApiMakeDriverStamp(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || ctx->ws == nullptr) return FALSE;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  const WCHAR* member = StgGetMemberName(&ctx->tables, kStgIdWmKind);
  WCHAR section[64];
  if (ini == nullptr || ini[0] == 0 || member == nullptr ||
      !EnvFormatStampSection(section, std::size(section), kApiDriverStamp, ctx))
    return FALSE;
  WCHAR kind[16] = {};
  EnvIniReadString(section, member, u"", kind, std::size(kind), ini);
  // A stored kind means the stamp already exists and is kept, so FALSE here is not an error.
  if (kind[0] != 0) return FALSE;
  // The live settings serve as scratch space from here: stamp 0 is loaded and its name cleared
  // only so that EnvSaveStamp can write the result. StgEndChange then puts the earlier settings
  // back, whether or not the save worked.
  if (StgBeginChange(ctx) < 0) return FALSE;
  EnvLoadStamp(ctx, 0);
  StgSetStringValue(ctx, StgFindEntry(&ctx->tables, kStgIdWmCharName), u"");
  const bool saved = EnvSaveStamp(ctx, kApiDriverStamp) == 0;
  StgEndChange(ctx, TRUE);
  return saved ? TRUE : FALSE;
}

// Takes down the handles that were not disabled, one at a time until the registry is empty.
void ApiStopDriverInterface() {
  while (StgContext* ctx = ApiUnregisterAnyHandle()) ReleaseContext(ctx);
}

// Called at module attach, before any handle has been given out, so there is no context to
// release.
void ApiStartDriverInterface() {
  ApiResetLevelState();
  ApiResetHandles();
}
