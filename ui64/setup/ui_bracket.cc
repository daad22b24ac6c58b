/*
 * Runs the work of a driver entry inside a common frame whose variations come from one table row
 * per entry. UiRunPrinterBracket takes the printer and driver descriptions through
 * UiPrinterStepsScope, applies the upgrade check, and hands over to RunWithContext, which creates
 * a context, sets its state flags, merges settings, calls the work and releases the context. The
 * scope outlives the context, so its clean-up steps come last and also follow the early returns.
 * Callers get the row from the lookup functions first.
 */
#include "ui64/setup/ui_bracket.h"

#include <cstring>
#include <iterator>

#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/spool/spooler.h"
#include "ui64/core/ui_call_record.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_merge.h"
#include "ui64/setup/inst_services.h"

namespace {

// Creation flags of the two conversions: kind 0 without the mutex and the
// administrator test, taking a cached context with its flags and the
// caller's handles (CDM_DRIVER_DEFAULT); kind 0 without the mutex and the
// test (CDM_CONVERT).
constexpr uint32_t kConvertDefaultFlags =
    kStgFlagNoMutex | kStgFlagNoAdminCheck | kStgFlagCacheHitWithFlags | kStgFlagAnyHandle;
constexpr uint32_t kConvertFlags = kStgFlagNoMutex | kStgFlagNoAdminCheck;
// Pins the combined bits, so a changed flag definition stops the build instead of silently
// altering how contexts are created. The two shared flags make 0x300, and the cache and handle
// flags add 0x1800.
static_assert(kConvertDefaultFlags == 0x1B00 && kConvertFlags == 0x300);

// Merge-flag words of the entries (the merge's table of callers).
constexpr uint32_t kMergeDeviceSheet = kUiMergeWordDeviceSheet;
constexpr uint32_t kMergeDocumentSheet = kUiMergeWordDocumentSheet;
constexpr uint32_t kMergeDocumentProperties = kUiMergeWordDocumentProperties;
constexpr uint32_t kMergeJobCheck = kUiMergeWordJobCheck;
constexpr uint32_t kMergeCapabilities = kUiMergeWordCapabilities;
constexpr uint32_t kMergeConvert = kUiMergeWordConvert;

// A row is the whole difference between two entries, so a new entry needs its own row here and the
// lookups return the first match. Fields depend on each other: creation_flags is read only with
// the kWithDriverInfo wrapper, and merge_flags has no effect with kNever. For example,
// "convert-default" passes 0x1B00 and never merges, while "convert" passes 0x300 and merges
// without a DEVMODE. A row with needs_info2 false may reach context creation with a null printer
// description.
constexpr UiEntryRow kEntryRows[] = {
    {.entry = UiEntryPoint::kDeviceSheet,
     .name = "devsheet",
     .printer_steps = true,
     .asks_rename = true,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kFailEntry,
     .needs_info2 = true,
     .wrapper = UiWrapper::kSettings,
     .creation_flags = 0,
     .mode = kStgModeUi,
     .merge_flags = kMergeDeviceSheet,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kWithoutDevmode,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = true,
     .flags = UiFlagEntry::kDeviceSheet},
    {.entry = UiEntryPoint::kDocumentSheet,
     .name = "docsheet",
     .printer_steps = true,
     .asks_rename = true,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kFailEntry,
     .needs_info2 = true,
     .wrapper = UiWrapper::kSettings,
     .creation_flags = 0,
     .mode = kStgModeUi,
     .merge_flags = kMergeDocumentSheet,
     .merge_adds_fmode = true,
     .merge_when = UiMergeWhen::kIncoming,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = true,
     .flags = UiFlagEntry::kDocumentSheet},
    {.entry = UiEntryPoint::kDocumentProperties,
     .name = "docprops",
     .printer_steps = true,
     .asks_rename = false,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kFailEntry,
     .needs_info2 = false,
     .wrapper = UiWrapper::kForDocument,
     .creation_flags = 0,
     .mode = kStgModeMerge,
     .merge_flags = kMergeDocumentProperties,
     .merge_adds_fmode = true,
     .merge_when = UiMergeWhen::kInBufferWithDevmode,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = true,
     .flags = UiFlagEntry::kDocumentProperties},
    {.entry = UiEntryPoint::kDevQueryPrint,
     .name = "formcheck",
     .printer_steps = true,
     .asks_rename = false,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kPassWithoutContext,
     .needs_info2 = false,
     .wrapper = UiWrapper::kSettings,
     .creation_flags = 0,
     .mode = kStgModeUi,
     .merge_flags = kMergeJobCheck,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kIncoming,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = false,
     .flags = UiFlagEntry::kNone},
    {.entry = UiEntryPoint::kCapabilities,
     .name = "caps",
     .printer_steps = true,
     .asks_rename = true,
     .check_kind = 0,
     .upgrade = UiUpgradeRule::kFailEntry,
     .needs_info2 = true,
     .wrapper = UiWrapper::kSettings,
     .creation_flags = 0,
     .mode = kStgModeCapabilities,
     .merge_flags = kMergeCapabilities,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kUnlessPlainAnswer,
     .release_mode = kStgReleaseToCache1,
     .free_without_description = false,
     .flags = UiFlagEntry::kNone},
    {.entry = UiEntryPoint::kConvertDefault,
     .name = "convert-default",
     .printer_steps = false,
     .asks_rename = false,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kNotRun,
     .needs_info2 = false,
     .wrapper = UiWrapper::kWithDriverInfo,
     .creation_flags = kConvertDefaultFlags,
     .mode = kStgModeUi,
     .merge_flags = 0,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kNever,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = false,
     .flags = UiFlagEntry::kNone},
    {.entry = UiEntryPoint::kConvert,
     .name = "convert",
     .printer_steps = false,
     .asks_rename = false,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kNotRun,
     .needs_info2 = false,
     .wrapper = UiWrapper::kWithDriverInfo,
     .creation_flags = kConvertFlags,
     .mode = kStgModeUi,
     .merge_flags = kMergeConvert,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kWithoutDevmode,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = false,
     .flags = UiFlagEntry::kNone},
    {.entry = UiEntryPoint::kUpgrade,
     .name = "upgrade",
     .printer_steps = false,
     .asks_rename = false,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kNoContext,
     .needs_info2 = false,
     .wrapper = UiWrapper::kSettings,
     .creation_flags = 0,
     .mode = kStgModeUi,
     .merge_flags = 0,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kNever,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = false,
     .flags = UiFlagEntry::kNone},
    {.entry = UiEntryPoint::kDeletePrinter,
     .name = "delete",
     .printer_steps = false,
     .asks_rename = false,
     .check_kind = 1,
     .upgrade = UiUpgradeRule::kNotRun,
     .needs_info2 = false,
     .wrapper = UiWrapper::kLibrary,
     .creation_flags = 0,
     .mode = kStgModeUi,
     .merge_flags = 0,
     .merge_adds_fmode = false,
     .merge_when = UiMergeWhen::kNever,
     .release_mode = kStgReleaseToCache2,
     .free_without_description = false,
     .flags = UiFlagEntry::kNone},
};

// The answer of an entry whose upgrade check failed.
LONG UpgradeFailedAnswer(UiUpgradeRule rule) {
  // The failure value depends on who is asking: "formcheck" answers 1, so a failed check does not
  // hold up the job, "upgrade" answers 0, and the other checked rows report kUiBracketFailed. Rows
  // with kNotRun do not get here, because their check passes at once.
  switch (rule) {
    case UiUpgradeRule::kPassWithoutContext:
      return 1;
    case UiUpgradeRule::kNoContext:
      return 0;
    default:
      return kUiBracketFailed;
  }
}

StgContext* CreateFor(const UiEntryRow& row, const UiBracketCall& call,
                      const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  HANDLE p = call.printer;
  // The same handle serves as both handle arguments in every case. Only the document wrapper also
  // receives the caller's fmode.
  switch (row.wrapper) {
    case UiWrapper::kSettings:
      return UiCreateSettingsContext(p, p, 0, row.mode, info2, info3);
    case UiWrapper::kForDocument:
      return UiCreateContextForDocument(p, p, 0, row.mode, call.fmode, info2, info3);
    case UiWrapper::kWithDriverInfo:
      return UiCreateContextWithDriverInfo(p, p, 0, row.creation_flags, row.mode, info2, info3);
    case UiWrapper::kLibrary:
      // This case calls the library directly, so it notes the call itself, and RunWithContext must
      // release the context with StgDestroyContext to match.
      UiNoteCall("StgCreateContext mode=0x%08x", row.mode);
      return StgCreateContext(p, p, nullptr, row.mode);
  }
  return nullptr;
}

// 0 when a merge ran and failed (memory short); 1 otherwise.
DWORD Merge(const UiEntryRow& row, const UiBracketCall& call, StgContext* ctx) {
  // Where the row asks for it, the caller's fmode bits join the row's fixed word, so the merge
  // sees both who called and what was requested.
  const uint32_t flags = row.merge_flags | (row.merge_adds_fmode ? call.fmode : 0);
  const auto merge = [&](const DEVMODEW* devmode) {
    // A DEVMODE with a known size goes to the overload that takes the size. A null one, or one
    // with size 0, goes to the overload without it.
    const DWORD answer = devmode != nullptr && call.devmode_size != 0
                             ? UiMergeDevmode(ctx, devmode, call.devmode_size, flags)
                             : UiMergeDevmode(ctx, devmode, flags);
    // Written only when a merge really runs; on the paths below that return 1 without merging, the
    // caller's variable keeps its earlier value.
    if (call.merge_answer != nullptr) *call.merge_answer = answer;
    return answer;
  };
  switch (row.merge_when) {
    case UiMergeWhen::kNever:
      return 1;
    case UiMergeWhen::kWithoutDevmode:
      // Merges with no DEVMODE even if the call carries one, so the incoming settings play no part
      // for these rows.
      return merge(nullptr);
    case UiMergeWhen::kIncoming:
      return merge(call.devmode);
    case UiMergeWhen::kInBufferWithDevmode:
      // Both conditions count: without DM_IN_BUFFER a supplied DEVMODE is ignored, and with the
      // flag but a null pointer there is nothing to merge. Either way the answer is 1 and the work
      // still runs.
      if ((call.fmode & DM_IN_BUFFER) != 0 && call.devmode != nullptr) return merge(call.devmode);
      return 1;
    case UiMergeWhen::kUnlessPlainAnswer:
      // These two capability queries skip the merge, and the work runs on the context as it was
      // created; any other capability sees the merged DEVMODE.
      if (call.capability != kUiDcTrueType && call.capability != kUiDcDatatypeProduced)
        return merge(call.devmode);
      return 1;
  }
  return 1;
}

// The context's part: built, flagged, merged, worked on, released.
LONG RunWithContext(const UiEntryRow& row, const UiBracketCall& call, const PRINTER_INFO_2W* info2,
                    const DRIVER_INFO_3W* info3, const std::function<LONG(StgContext*)>& work,
                    const std::function<void(StgContext*)>& before_merge,
                    const std::function<void(StgContext*)>& after_create) {
  // A null context ends the entry before any callback or flag call, so none of them has to expect
  // a null pointer and nothing needs releasing.
  StgContext* ctx = CreateFor(row, call, info2, info3);
  if (ctx == nullptr) return kUiBracketFailed;
  if (after_create) after_create(ctx);
  const UiFlagCall flag_call{call.fmode, call.sheet_flags, info3};
  // The returned byte has to be kept until UiFinishEntryStateFlags takes it back. Between the two
  // calls lie before_merge and the merge, which therefore run under the entry's flags, whereas
  // after_create runs before they are set.
  const BYTE user_code_get = UiSetEntryStateFlags(ctx, row.flags, flag_call);
  if (before_merge) before_merge(ctx);
  const DWORD merged = Merge(row, call, ctx);
  // Runs even when the merge failed, so the pair started by UiSetEntryStateFlags is completed
  // before the context is released, and the work starts only after it.
  UiFinishEntryStateFlags(ctx, row.flags, user_code_get);
  // A merge that could not run leaves settings the caller did not ask for.
  const LONG answer = merged != 0 ? work(ctx) : kUiBracketFailed;
  // Chosen after the work, so the image pointer is tested as the work left it. A row with
  // free_without_description then frees a context without an image at once; otherwise the row's
  // own release mode applies, for example kStgReleaseToCache1 for "caps".
  const uint32_t release =
      row.free_without_description && ctx->image == nullptr ? kStgReleaseFreeNow : row.release_mode;
  if (row.wrapper == UiWrapper::kLibrary) {
    UiNoteCall("StgDestroyContext mode=%u", release);
    StgDestroyContext(ctx, release);
  } else {
    UiDestroyContext(ctx, release);
  }
  return answer;
}

}  // namespace

// True lets the entry go on. For rows that ask, a renamed printer passes without InstCheckUpgrade
// being called, so the order of the two tests matters. The row's check_kind is handed through to
// the check: 0 for "caps", 1 for the other rows.
bool UiUpgradeCheckPasses(const UiEntryRow& row, HANDLE printer, const PRINTER_INFO_2W* info2,
                          const DRIVER_INFO_3W* info3) {
  if (row.upgrade == UiUpgradeRule::kNotRun) return true;
  if (row.asks_rename && InstWasPrinterRenamed(printer, info2)) return true;
  return InstCheckUpgrade(printer, row.check_kind, info2, info3) != FALSE;
}

// The rows are static and belong to this table, so callers must not free them; count may be null.
const UiEntryRow* UiGetEntryRows(size_t* count) {
  if (count != nullptr) *count = std::size(kEntryRows);
  return kEntryRows;
}

// Null for an entry without a row, so a caller has to test the result before passing the row on by
// reference.
const UiEntryRow* UiFindEntryRow(UiEntryPoint entry) {
  for (const UiEntryRow& row : kEntryRows)
    if (row.entry == entry) return &row;
  return nullptr;
}

// The match is exact and case-sensitive: "caps" finds its row, "Caps" gives null, as does a null
// name.
const UiEntryRow* UiFindEntryRowByName(const char* name) {
  if (name == nullptr) return nullptr;
  for (const UiEntryRow& row : kEntryRows)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

// Both descriptions are fetched for every row, but the two printer questions are asked only with
// printer_steps. Without it both answers stay false and the destructor merely frees the copies.
UiPrinterStepsScope::UiPrinterStepsScope(HANDLE printer, bool printer_steps)
    : printer_(printer), printer_steps_(printer_steps) {
  lacks_ds_name_ = printer_steps_ && InstLacksDsPrinterName(printer_);
  info2_ = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer_, 2));
  info3_ = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(printer_, 3));
  UiNoteCall("EnvGetPrinterInfo 2 -> %s", info2_ != nullptr ? "copy" : "none");
  UiNoteCall("EnvGetPrinterDriverInfo 3 -> %s", info3_ != nullptr ? "copy" : "none");
  // Has to follow the fetch of info2_, which it passes on. The answer is stored now and acted on
  // only in the destructor.
  csr_ = printer_steps_ && InstIsCsrPrinter(printer_, info2_);
}

UiPrinterStepsScope::~UiPrinterStepsScope() {
  // At most one clean-up runs, and a missing DS name takes precedence over the CSR answer. Both
  // clean-ups use info2_, so the copies may be freed only after them.
  if (printer_steps_) {
    if (lacks_ds_name_) {
      InstCleanupOnDelete(printer_, info2_);
    } else if (csr_) {
      InstCleanupJobCodeValues(printer_, info2_);
    }
  }
  StgFreeMem(info2_);
  StgFreeMem(info3_);
}

// Work is called at most once, and not at all when the description, the upgrade check, the context
// or the merge fails. The pointers from steps stay valid throughout the work, because the scope is
// destroyed only on return from here.
LONG UiRunPrinterBracket(const UiEntryRow& row, const UiBracketCall& call,
                         const std::function<LONG(StgContext*)>& work,
                         const std::function<void(StgContext*)>& before_merge,
                         const std::function<void(StgContext*)>& after_create) {
  const UiPrinterStepsScope steps(call.printer, row.printer_steps);
  if (row.needs_info2 && steps.info2() == nullptr) return kUiBracketFailed;
  // Comes before any context exists, so a failed check costs no creation or release, and the
  // answer is the row's own rather than always kUiBracketFailed.
  if (!UiUpgradeCheckPasses(row, call.printer, steps.info2(), steps.info3()))
    return UpgradeFailedAnswer(row.upgrade);
  return RunWithContext(row, call, steps.info2(), steps.info3(), work, before_merge, after_create);
}
