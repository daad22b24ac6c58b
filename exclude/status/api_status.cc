/*
 * Reads and writes the status records of a printer handle: a code picks a table row, and the row's
 * get, set and check handlers do the work. Both entry points resolve the row with FindRow, publish
 * the handle for capability questions and open the printer before they compare versions. A set
 * then runs in SetOnContext as copy, gates, handler, propagation, check and commit, and a failure
 * after the copies are taken puts them back. The functions behind the entry points serve the
 * handlers: availability matrix, common checks, capability answers and conversion of text
 * settings.
 */
#include "exclude/status/api_status.h"

#include <algorithm>
#include <cstring>

#include "common/devmode/validation.h"
#include "common/dsc/queries.h"
#include "common/env/printer_store.h"
#include "common/stg/api_command_table.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/sys_locks.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/caps/api_caps.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_store_read.h"
#include "exclude/driver/api_support.h"
#include "exclude/driver/api_tables.h"
#include "exclude/status/api_status_method.h"
#include "exclude/status/api_status_propagate.h"
#include "exclude/status/api_status_stores.h"
#include "exclude/status/api_status_tables.h"
#include "platform/files/file_stamp.h"
#include "platform/spool/spooler.h"

namespace {

constexpr uint32_t kSettingsFileRecordBytes = 824;
constexpr uint32_t kPlainRecordBytes = 32;
// The codes without record versions whose records are not 32 bytes.
struct FixedRecordSize {
  uint32_t code, size;
};
// Searched last in ApiDocumentedRecordSize: a code with record versions, or the user id code, is
// answered before this table is reached, so an entry for one of them would have no effect.
constexpr FixedRecordSize kFixedRecordSizes[] = {
    {50, 300}, {55, 172}, {59, 524}, {60, 44}, {63, 56},
};
constexpr size_t kSwitchFieldOffset = 28;  // the switch or sort field of a record
// Codes whose preset choice survives a set.
constexpr uint32_t kPresetCodes[] = {kApiStatusIdentity, kApiStatusPreset};

// The handle of the call running on this thread: the capability answers the
// set asks go through it.
thread_local uint32_t g_handle = 0;

// Publishes the handle for the length of one get or set and then puts the earlier one back, so a
// call nested inside another on the same thread leaves the outer call's capability questions on
// its own handle.
class HandleScope {
 public:
  explicit HandleScope(uint32_t handle) : saved_(g_handle) { g_handle = handle; }
  ~HandleScope() { g_handle = saved_; }
  HandleScope(const HandleScope&) = delete;
  HandleScope& operator=(const HandleScope&) = delete;

 private:
  uint32_t saved_;
};

bool In(uint32_t code, std::initializer_list<uint32_t> codes) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}
// Both ends belong to the range. The gates use it on named codes, so a new code numbered between
// two of them falls under the same gate.
bool InRange(uint32_t code, uint32_t first, uint32_t last) { return code >= first && code <= last; }

int32_t LastErrorOf(uint32_t handle) {
  // Read before a handler runs, so that a call that succeeds can put the caller's earlier error
  // back; a handle without a state gives 0.
  const ApiDriverState* state = ApiHandleState(handle);
  return state != nullptr ? static_cast<int32_t>(state->last_error) : 0;
}

// What a set copies before it changes anything.
class SetSnapshots {
 public:
  explicit SetSnapshots(StgContext* ctx) : ctx_(ctx) {}
  // Runs on every way out, also after Restore or an explicit Discard; both clear the pointers, so
  // no copy is handed over twice.
  ~SetSnapshots() { Discard(); }
  SetSnapshots(const SetSnapshots&) = delete;
  SetSnapshots& operator=(const SetSnapshots&) = delete;

  // All three copies or none: when one is missing, those already taken are handed back through
  // Restore, which has no bitmap to clear here because the set has not begun.
  bool Take() {
    devmode_ = ApiCopyDevmodePart(ctx_);
    area3_ = ApiCopyArea3(ctx_);
    uint32_t capacity = 0;
    const StgChapterEntry* array = StgGetChapterArray(ctx_, &capacity);
    // The array has one entry beyond its capacity: all of it is copied.
    if (devmode_ != nullptr && area3_ != nullptr && array != nullptr) {
      chapter_bytes_ = (static_cast<size_t>(capacity) + 1) * sizeof(StgChapterEntry);
      chapters_ = static_cast<BYTE*>(StgAllocZero(chapter_bytes_));
      if (chapters_ != nullptr) std::memcpy(chapters_, array, chapter_bytes_);
    }
    if (devmode_ != nullptr && area3_ != nullptr && chapters_ != nullptr) return true;
    Restore(nullptr, 0);
    return false;
  }

  // Puts the copies back: the devmode part, area 3, the chapter array. The
  // stores need no rewrite: a set's store writes wait for its commit, so a
  // rolled-back set never reached them (and writing the settings out here
  // would add keys the stores did not hold before).
  void Restore(uint8_t* changes, size_t bytes) {
    // The last argument 1 puts the copy back, where Discard passes 0. The pointer is cleared at
    // once so that the destructor cannot pass the same copy again.
    ApiRestoreDevmodePart(ctx_, devmode_, 1);
    devmode_ = nullptr;
    ApiRestoreArea3(ctx_, area3_, 1);
    area3_ = nullptr;
    // A rolled-back set must report no changed codes, even when the propagation had already marked
    // some.
    if (changes != nullptr) std::memset(changes, 0, bytes);
    if (chapters_ == nullptr) return;
    uint32_t capacity = 0;
    // The array is looked up again because its capacity may no longer be the one seen by Take. The
    // smaller size is copied, so neither side is overrun: with 11 entries saved and room for 6
    // now, 6 go back.
    if (auto* array = StgGetChapterArray(ctx_, &capacity)) {
      const size_t now = (static_cast<size_t>(capacity) + 1) * sizeof(StgChapterEntry);
      std::memcpy(array, chapters_, std::min(now, chapter_bytes_));
    }
    StgFreeMem(chapters_);
    chapters_ = nullptr;
  }

  void Discard() {
    // Keeps the live settings as the set left them and gives up only the copies.
    ApiRestoreDevmodePart(ctx_, devmode_, 0);
    ApiRestoreArea3(ctx_, area3_, 0);
    StgFreeMem(chapters_);
    devmode_ = area3_ = chapters_ = nullptr;
  }

 private:
  StgContext* ctx_;
  BYTE* devmode_ = nullptr;
  BYTE* area3_ = nullptr;
  BYTE* chapters_ = nullptr;
  size_t chapter_bytes_ = 0;
};

// The node of a setting and its state as a whole.
struct NodeState {
  bool exists, disabled, grayed;
};
NodeState StateOf(StgContext* ctx, uint32_t setting_id) {
  // A setting without a node comes back with all flags false, and RunGates lets such a set go on.
  // Only the answer 1 counts as disabled or grayed.
  const DscNode* node = ApiFindItemNode(setting_id, ctx);
  if (node == nullptr) return {false, false, false};
  return {true, DscIsOptionDisabled(node, 0, ctx) == 1, DscIsOptionGrayed(node, 0, ctx) == 1};
}

// The constraint gate's exceptions for a main setting that is disabled or
// grayed: true when the set may go on.
bool ConstraintGateAllows(StgContext* ctx, uint32_t code, const void* record, NodeState main) {
  // The order of these tests matters: the first three exceptions hold even for a disabled setting,
  // while those after the disabled test help only one that is merely grayed.
  if (InRange(code, kApiStatusColourMatching, kApiStatusColourMatchingMode)) return true;
  if (code == kApiStatusDuplex && StgIsDuplexLocked(ctx)) return true;
  if (code == kApiStatusNup && StgIsNupKindLocked(ctx)) return true;
  if (main.disabled) return false;
  if (code == kApiStatusPaperRotation) return true;
  // A grayed main setting still lets a sort record through when its switch field asks for on and
  // the sort type setting is usable; a record with 0 in that field is refused.
  if (code == kApiStatusSort) {
    const NodeState sort = StateOf(ctx, kStgIdSortType);
    return ApiRecordU32(record, kSwitchFieldOffset) != 0 && !sort.disabled && !sort.grayed;
  }
  return false;
}

// The gates in order; 0 when the set may go on, else the last error.
int32_t RunGates(StgContext* ctx, const ApiStatusEntry& row, const void* record) {
  // The first gate that objects decides the last error, so moving a gate changes what the caller
  // is told when several apply.
  const uint32_t code = row.code;
  if (In(code, {kApiStatusColour, kApiStatusCmykPlanes, kApiStatusColourMode, kApiStatusSaturation,
                kApiStatusColourBalance, kApiStatusColourRevision, kApiStatusEmfSpool,
                kApiStatusFold, kApiStatusFolding}) &&
      ApiIsSettingOffered(ctx, row.main_setting) != 1)
    return kApiErrorNotSupported;
  if ((InRange(code, kApiStatusJobBinding, kApiStatusActionOverlay) ||
       InRange(code, kApiStatusActionPause, kApiStatusActionPrintAndSave)) &&
      ApiIsTerminalServerSession(ctx) == 1)
    return kApiErrorTerminalServer;
  if (In(code, {kApiStatusResolution, kApiStatusCmykPlanes, kApiStatusColourRevision,
                kApiStatusImagePrint, kApiStatusAdjustObject}) ||
      InRange(code, kApiStatusAdjustMode, kApiStatusColourBalance) ||
      InRange(code, kApiStatusColourMatching, kApiStatusColourMatchingMode)) {
    // The quality test applies only where the capability answers neither -1 nor 0; with either of
    // those answers these codes go on to the next gate.
    const int32_t described = ApiStatusAskCapability(ctx, kApiCapUserMacro);
    if (described != -1 && described != 0 && ApiIsUserMacroQuality(ctx) == 0)
      return kApiErrorMacroQuality;
  }
  // At level 14 these codes are refused, at level 15 they go on.
  if (In(code, {kApiStatusCrops, kApiStatusCreepMargins}) && ApiGetActiveLevel() < 15)
    return kApiErrorNotSupported;
  // A row with main setting 0 has nothing to test here and passes.
  if (row.main_setting != 0) {
    const NodeState main = StateOf(ctx, row.main_setting);
    if (main.exists && (main.disabled || main.grayed) &&
        !ConstraintGateAllows(ctx, code, record, main))
      return kApiErrorRefused;
  }
  return 0;
}

// The set after the version check, on the open printer: snapshots, gates,
// handler, propagation, check; commit or roll back.
int32_t SetOnContext(uint32_t handle, StgContext* ctx, const ApiStatusEntry& row, void* record,
                     uint8_t* changes, int32_t mode, int version_check) {
  // Taken before the store read and the handler, so a rollback reaches back past both. No store
  // queue is open yet, so a failed copy can simply return.
  SetSnapshots snapshots(ctx);
  if (!snapshots.Take()) return -1;
  const size_t bitmap_bytes = ApiChangeBitmapBytes();
  const uint32_t code = row.code;
  // Asked before the handler runs, because the handler or the propagation may switch the margin
  // function off; the follow-up below compares this answer with the value afterwards.
  const int margin_follow_up = ApiIsMarginFunctionBlocking(ctx, code, record);
  ApiOpenStoreQueue(ctx);
  ApiReadSetStores(ctx);
  // Renewed after the store read and before the handler, so the baseline holds the settings as
  // they stood just before this set.
  if (ctx->ws->baseline != nullptr) ApiSetStatusBaseline(ctx);

  int32_t result = -1;
  if (const int32_t refused = RunGates(ctx, row, record); refused != 0) {
    ApiSetLastError(handle, refused);
  } else {
    // The refusal is recorded first and the earlier error comes back only on success. A handler
    // can therefore fail without naming a reason, and one that records a more exact error keeps
    // it, since nothing overwrites it on that path.
    const int32_t saved = LastErrorOf(handle);
    ApiSetLastError(handle, kApiErrorRefused);
    // Only 1 is success; 0 and -1 both lead to the rollback.
    if (row.set(ctx, code, record, changes, mode) == 1) {
      ApiSetLastError(handle, saved);
      result = 0;
    }
  }
  if (result == 0) {
    // Comes before the check, so the check sees the settings after all follow-up changes; should
    // it refuse, Restore clears the marks made here.
    ApiPropagateStatusChange(ctx, &row, record, changes);
    // Takes back the mark of code 18 when the capability answers 0; an answer of -1 leaves it. For
    // 18 the byte is 17 / 8 = 2 and the mask 0x80 >> 1 = 0x40, the same layout ApiMarkChanged
    // uses.
    if (changes != nullptr && ApiStatusAskCapability(ctx, kApiCapShiftYRange) == 0) {
      const uint32_t bit = 18;
      changes[(bit - 1) / 8] &= static_cast<uint8_t>(~(0x80u >> ((bit - 1) % 8)));
    }
    // A row without a check passes; one with a check must answer exactly 1.
    if (row.check != nullptr && row.check(ctx, code, record, changes, mode) != 1) {
      ApiSetLastError(handle, kApiErrorRefused);
      result = -1;
    }
  }
  if (result == 0) {
    // True only when the margin function was on before an N-up or duplex set and is off now. The
    // call then finds the value 0 and resets the shift settings.
    if (margin_follow_up != 0 && StgGetValue(ctx, kStgIdFuncSelectMargin) == 0)
      ApiKeepMarginOrResetShift(ctx);
    // A positive result still means that the set was made. With row version 2 and record version
    // 3, outside mode 2, the caller gets 2 back; a record of version 2 or below gets 0.
    result = version_check == 1 ? static_cast<int32_t>(row.version) : 0;
    if (std::find(std::begin(kPresetCodes), std::end(kPresetCodes), code) == std::end(kPresetCodes))
      StgSetOptionCode(ctx, kStgIdPresetNo, 255);
    // A store that refuses a write fails the set: the settings and the
    // stores are put back as a failed check puts them.
    if (ApiCommitStoreQueue(ctx, [&] { snapshots.Restore(changes, bitmap_bytes); })) {
      // The copies are given up only once the commit has gone through; until then the rollback
      // passed to it as a callback needs them.
      snapshots.Discard();
    } else {
      ApiSetLastError(handle, kApiErrorRefused);
      result = -1;
    }
  } else {
    // The queued writes are dropped along with the settings they came from, so the stores keep
    // their contents.
    ApiDropStoreQueue(ctx);
    snapshots.Restore(changes, bitmap_bytes);
  }
  return result;
}

// The row of a code a call may use; 0, or the last error (-1: none).
int32_t FindRow(uint32_t handle, int32_t code, const ApiStatusEntry** row) {
  // Without a live context there is no state to hold an error, hence -1: both callers record only
  // results above 0.
  if (ApiHandleContext(handle) == nullptr) return -1;
  const auto ucode = static_cast<uint32_t>(code);
  // The sign is tested on the original number, because a negative code turns into a large positive
  // one in the unsigned form used for the lookups.
  if (code <= 0 || !ApiIsCodeSupported(kApiKindStatus, ucode)) return kApiErrorNotSupported;
  *row = ApiFindStatusEntry(ucode);
  // A supported code must have a row, so its absence is an internal error, while a row switched
  // off looks to the caller like an unsupported code.
  if (*row == nullptr) return kApiErrorInternal;
  if ((*row)->enabled == 0) return kApiErrorNotSupported;
  return 0;
}

}  // namespace

int ApiCompareStatusVersion(uint32_t driver_version, uint32_t caller_version) {
  // With driver version 3, callers 0 and 3 give 0, caller 2 gives 1 and caller 4 gives 2.
  if (caller_version == 0 || caller_version == driver_version) return 0;
  return caller_version < driver_version ? 1 : 2;
}

int ApiCompareSetVersion(uint32_t row_version, uint32_t record_version, int mode) {
  // With row version 2 and record version 3, mode 2 gives 2 and ends the set before any change;
  // another mode gives 1 and the set goes on.
  if (record_version <= row_version) return 0;
  return mode == 2 ? 2 : 1;
}

uint32_t ApiDocumentedRecordSize(uint32_t code, uint32_t version) {
  if (ApiFindRecordSizes(code) != nullptr) {
    // Version 0 stands for the driver's own version, which is taken from the row; when no row is
    // found, 0 itself goes to the size lookup.
    const ApiStatusEntry* row =
        ApiFindStatusRow(code, kApiStatusLowRows, kApiStatusColourMatchingMode);
    const uint32_t v = version == 0 && row != nullptr ? row->version : version;
    return ApiRecordVersionOf(code, v).size;
  }
  if (code == kApiStatusUserId) return kApiUserIdRecordBytes;  // the print method's version-1 form
  for (const FixedRecordSize& fixed : kFixedRecordSizes)
    if (fixed.code == code) return fixed.size;
  return code == kApiStatusSettingsFile ? kSettingsFileRecordBytes : kPlainRecordBytes;
}

// Status bitmaps share the size of the capability bitmap; the null target asks for that size
// alone.
size_t ApiChangeBitmapBytes() { return static_cast<size_t>(ApiGetCapabilityBitmap(nullptr)); }

void ApiMarkChanged(uint8_t* changes, size_t bytes, uint32_t code) {
  // Code 0 has no bit, and code - 1 would wrap. In 32 bytes the last code is 256, so 257 is
  // ignored. Code 10 gives byte 1 and mask 0x40.
  if (changes == nullptr || code == 0 || code > bytes * 8) return;
  changes[(code - 1) / 8] |= static_cast<uint8_t>(0x80u >> ((code - 1) % 8));
}

int32_t ApiGetStatus(uint32_t handle, int32_t code, void* record, uint32_t version) {
  const ApiStatusEntry* row = nullptr;
  if (const int32_t error = FindRow(handle, code, &row); error != 0) {
    if (error > 0) ApiSetLastError(handle, error);
    return -1;
  }
  if (row->get == nullptr) return -1;
  StgContext* ctx = ApiHandleContext(handle);
  // Must be in place before the handler runs, since ApiStatusAskCapability answers 0 without a
  // published handle.
  HandleScope scope(handle);
  ApiHandlePrinter printer(handle);
  if (!printer.ok()) {
    ApiSetLastError(handle, kApiErrorInternal);
    return -1;
  }
  const int32_t saved = LastErrorOf(handle);
  // Stands as the reason if the handler fails without recording its own; success puts the saved
  // error back at the end.
  ApiSetLastError(handle, kApiErrorInternal);
  const int compare = ApiCompareStatusVersion(row->version, version);
  // A get refuses a newer caller outright, unlike a set, which goes on with a newer record outside
  // mode 2.
  if (compare == 2) {
    ApiSetLastError(handle, kApiErrorVersion);
    return -1;
  }
  int32_t result = row->get(ctx, row->code, record, version);
  // A versioned code answers the size of the caller's version: 0 for
  // version 0, whose get fills the version-1 fields.
  if (result != -1 && ApiFindRecordSizes(row->code) != nullptr)
    result = static_cast<int32_t>(ApiRecordVersionOf(row->code, version).size);
  // Written after the handler, so this value stands in the first word whatever the handler put
  // there. With driver version 3, caller 2 finds 2 in it, and callers 0 and 3 find 3.
  if (record != nullptr) {
    const uint32_t written = compare == 1 ? version : row->version;
    std::memcpy(record, &written, sizeof written);
  }
  if (result != -1) ApiSetLastError(handle, saved);
  return result;
}

int32_t ApiSetStatus(uint32_t handle, int32_t code, void* record, uint8_t* changes, int32_t mode) {
  const ApiStatusEntry* row = nullptr;
  if (const int32_t error = FindRow(handle, code, &row); error != 0) {
    if (error > 0) ApiSetLastError(handle, error);
    return -1;
  }
  if (record == nullptr || row->set == nullptr) {
    ApiSetLastError(handle, record == nullptr ? kApiErrorMissingArgument : kApiErrorInternal);
    return -1;
  }
  StgContext* ctx = ApiHandleContext(handle);
  // SetOnContext reads the workspace without testing it again, so this must come first.
  if (ctx->ws == nullptr || ctx->block == nullptr) return -1;
  HandleScope scope(handle);
  // The printer's settings are read once for the whole set.
  const platform::StampScope files_checked_once;
  // One hold of the machine-wide settings mutex for the whole set: what it
  // reads first and writes at its commit is one unit for other processes,
  // and the readers and writers inside take the mutex again without going
  // to its lock file.
  const EnvGlobalMutexHold settings_held(ctx);
  // Declared after the mutex hold and therefore destroyed before it: the printer is let go while
  // the settings mutex is still held.
  ApiHandlePrinter printer(handle, true);
  if (!printer.ok()) {
    ApiSetLastError(handle, kApiErrorInternal);
    return -1;
  }
  // The record's first word is its version. Nothing has been copied or changed yet, so mode 2 can
  // hand the driver's version back with the settings untouched.
  const int version_check = ApiCompareSetVersion(row->version, ApiRecordU32(record, 0), mode);
  if (version_check == 2) return static_cast<int32_t>(row->version);
  return SetOnContext(handle, ctx, *row, record, changes, mode, version_check);
}

void ApiRefreshAvailability(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->api_driver_state == nullptr) return;
  ApiDriverState* state = ctx->ws->api_driver_state;
  if (state->availability == nullptr) return;
  // Cleared first, so codes the active level does not show, and settings without a node, read as
  // neither disabled nor grayed instead of keeping old answers.
  std::memset(state->availability, 0, state->availability_count * sizeof(ApiAvailability));
  const ApiLevelCounts& counts = ApiCountsOfLevel(ApiGetActiveLevel());
  auto fill = [&](uint32_t code) {
    const ApiStatusEntry* row = ApiFindStatusEntry(code);
    if (row == nullptr) return;
    // The list of related settings ends at its first 0 or when it is full.
    for (size_t i = 0; i < kApiRelatedCount && row->related[i] != 0; ++i) {
      // Each code owns kApiRelatedCount neighbouring entries: with 8 per code, code 3 and i = 2
      // give entry 18. ApiAvailabilityOf uses the same formula, so the two must change together.
      const size_t index = (static_cast<size_t>(code) - 1) * kApiRelatedCount + i;
      if (index >= state->availability_count) return;
      const NodeState node = StateOf(ctx, row->related[i]);
      if (!node.exists) continue;
      state->availability[index] = {node.disabled ? 1u : 0u, node.grayed ? 1u : 0u};
    }
  };
  // Low and high codes are two separate ranges, both with their last code included; numbers
  // without a row are skipped by fill.
  for (int32_t c = 1; c <= counts.status_low; ++c) fill(static_cast<uint32_t>(c));
  for (int32_t c = kApiHighBase; c <= counts.status_high; ++c) fill(static_cast<uint32_t>(c));
}

const ApiAvailability* ApiAvailabilityOf(const StgContext* ctx, uint32_t code, size_t i) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->api_driver_state == nullptr || code == 0 ||
      i >= kApiRelatedCount)
    return nullptr;
  const ApiDriverState* state = ctx->ws->api_driver_state;
  const size_t index = (static_cast<size_t>(code) - 1) * kApiRelatedCount + i;
  if (state->availability == nullptr || index >= state->availability_count) return nullptr;
  return &state->availability[index];
}

void ApiSetStatusBaseline(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr || ctx->ws->baseline == nullptr) return;
  // The live block is saved first and the matrix built second, so both describe the same settings.
  StgSaveBaselineSettings(ctx);
  ApiRefreshAvailability(ctx);
}

int ApiStatusSwitchCheck(StgContext* ctx, uint32_t code, void* record, uint8_t*, int) {
  const uint32_t setting = ApiFindStatusSwitch(code);
  if (setting == 0 || record == nullptr) return -1;
  // Called after the handler and the propagation, so it sees the switch as they left it: a record
  // that asks for on while the setting stands at 0 fails the set. A record with 0 passes without a
  // look at the setting.
  if (ApiRecordU32(record, kSwitchFieldOffset) == 0 || StgGetValue(ctx, setting) != 0) return 1;
  return -1;
}

int ApiStatusOpenCheck(StgContext*, uint32_t, void*, uint8_t*, int) { return 1; }

int ApiIsMarginFunctionBlocking(const StgContext* ctx, uint32_t code, const void*) {
  if (ctx == nullptr || (code != kApiStatusNup && code != kApiStatusDuplex)) return 0;
  return StgGetValue(ctx, kStgIdFuncSelectMargin) != 0 ? 1 : 0;
}

int ApiKeepMarginOrResetShift(StgContext* ctx) {
  if (ctx == nullptr) return 0;
  const auto margin = static_cast<int>(StgGetValue(ctx, kStgIdFuncSelectMargin));
  return margin != 0 ? margin : ApiResetShiftSettings(ctx);
}

int32_t ApiStatusAskCapability(StgContext* ctx, uint32_t id) {
  // Answers only for the context of the call running on this thread. Outside a get or set the
  // handle is 0, and the capability then looks as if it were not offered.
  if (ctx == nullptr || g_handle == 0 || ApiHandleContext(g_handle) != ctx) return 0;
  return ApiQueryCapability(g_handle, id, nullptr);
}

bool ApiStatusCapabilityOffered(StgContext* ctx, uint32_t id) {
  const int32_t answer = ApiStatusAskCapability(ctx, id);
  return answer != -1 && answer != 0;
}

bool ApiStatusCapabilityList(StgContext* ctx, uint32_t id, std::vector<uint32_t>* values) {
  values->clear();
  if (ctx == nullptr || g_handle == 0 || ApiHandleContext(g_handle) != ctx) return false;
  // Kept and put back after both queries, so the context still holds this call's open printer
  // whatever the queries do with these two handles.
  HANDLE printer = ctx->printer;
  HANDLE printer2 = ctx->printer2;
  const int32_t count = ApiQueryCapability(g_handle, id, nullptr);
  bool ok = count >= 0;
  if (ok && count > 0) {
    // One slot more than announced: the answer is counted again on the fill.
    values->resize(static_cast<size_t>(count) + 1);
    const int32_t filled = ApiQueryCapability(g_handle, id, values->data());
    // An answer longer than announced is a failure and leaves the list empty; a shorter one is
    // accepted and the list cut to it. With 5 announced there is room for 6: a fill of 6 fails, a
    // fill of 4 leaves 4 values.
    ok = filled >= 0 && filled <= count;
    values->resize(ok ? static_cast<size_t>(filled) : 0);
  }
  ctx->printer = printer;
  ctx->printer2 = printer2;
  return ok;
}

std::string ApiTextSettingAnsi(const StgContext* ctx, uint32_t setting_id) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, setting_id) : nullptr;
  if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return "";
  std::vector<WCHAR> wide(StgTypeSize(row->type) + 1, 0);
  if (StgGetStringValue(ctx, row, wide.data(), wide.size()) == nullptr) return "";
  // Each character takes at most two bytes in a double-byte code page.
  std::vector<char> ansi(wide.size() * 2 + 1, 0);
  EnvWideToAnsi(ansi.data(), wide.data(), static_cast<int>(ansi.size()));
  // Building the string from the pointer ends it at the first NUL; the rest of the buffer stays
  // out of it.
  return ansi.data();
}

bool ApiWriteTextSetting(StgContext* ctx, uint32_t setting_id, const std::string& ansi) {
  const StgItemRow* row = ctx != nullptr ? StgFindEntry(&ctx->tables, setting_id) : nullptr;
  if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return false;
  // A character takes at least one byte in the code page, and a double-byte one becomes a single
  // wide character, so one slot per byte and one for the NUL are enough.
  std::vector<WCHAR> wide(ansi.size() + 1, 0);
  EnvAnsiToWide(wide.data(), ansi.c_str(), static_cast<int>(wide.size()));
  return StgSetStringValue(ctx, row, wide.data()) != nullptr;
}

bool ApiStatusValueAllowed(StgContext* ctx, uint32_t id, uint32_t value) {
  const int answer = StgIsValueAllowed(id, value, ctx);
  return answer != 0 && answer != 2 && answer != 3;
}

uint32_t ApiStatusStoredValue(const StgContext* ctx, uint32_t id) {
  // Only the low 32 bits of the 64-bit value are kept.
  return static_cast<uint32_t>(StgGetValue(ctx, id));
}
