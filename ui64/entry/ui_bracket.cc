/*
 * Runs the work of a printer entry between fixed opening and closing steps, steered by one table
 * row for each entry. UiRunPrinterBracket fetches the printer's info copies, lets the upgrade
 * check decide whether to go on, and hands over to RunWithContext, which creates the context,
 * merges the devmode, calls the work and releases the context. What differs between entries sits
 * in kEntryRows, so the shared steps look at row fields and not at the entry itself. Clean-up and
 * the freeing of the copies follow whether the work succeeded, failed or was never reached.
 */
#include "ui64/entry/ui_bracket.h"

#include <cstring>
#include <iterator>

#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "platform/spool/spooler.h"
#include "ui64/entry/ui_call_record.h"
#include "ui64/entry/ui_context.h"
#include "ui64/entry/ui_pending.h"
#include "ui64/setup/inst_services.h"

namespace {

// Creation flags of the two conversions: kind 0 without the mutex and the
// administrator test, taking a cached context with its flags and the
// caller's handles (CDM_DRIVER_DEFAULT); kind 0 without the mutex and the
// test (CDM_CONVERT).
constexpr uint32_t kConvertDefaultFlags =
    kStgFlagNoMutex | kStgFlagNoAdminCheck | kStgFlagCacheHitWithFlags | kStgFlagAnyHandle;
constexpr uint32_t kConvertFlags = kStgFlagNoMutex | kStgFlagNoAdminCheck;
// Pins the words against renumbered flags: the conversion uses 0x300, and the default conversion
// adds 0x1800 for the cached context and the caller's handles, which gives 0x1B00.
static_assert(kConvertDefaultFlags == 0x1B00 && kConvertFlags == 0x300);

// Merge-flag words of the entries.
constexpr uint32_t kMergeDeviceSheet = 0x0400000A;
constexpr uint32_t kMergeDocumentSheet = 0x02000000;
constexpr uint32_t kMergeDocumentProperties = 0x22000008;
constexpr uint32_t kMergeJobCheck = 0x08000008;
constexpr uint32_t kMergeCapabilities = 0x01000008;
constexpr uint32_t kMergeConvert = 0x04000008;

// Columns as UiEntryRow lists them: entry, name, printer steps, asks
// rename, check kind, upgrade rule, needs PRINTER_INFO_2, wrapper,
// creation flags, mode word, merge flags, adds fMode, merge when, release
// mode, mode 5 without description, state-byte step.
constexpr UiEntryRow kEntryRows[] = {
    {UiEntryPoint::kDeviceSheet, "devsheet", true, true, 1, UiUpgradeRule::kFailEntry, true,
     UiWrapper::kSettings, 0, kStgModeUi, kMergeDeviceSheet, false, UiMergeWhen::kWithoutDevmode,
     kStgReleaseToCache2, true, UiFlagEntry::kDeviceSheet},
    {UiEntryPoint::kDocumentSheet, "docsheet", true, true, 1, UiUpgradeRule::kFailEntry, true,
     UiWrapper::kSettings, 0, kStgModeUi, kMergeDocumentSheet, true, UiMergeWhen::kIncoming,
     kStgReleaseToCache2, true, UiFlagEntry::kDocumentSheet},
    {UiEntryPoint::kDocumentProperties, "docprops", true, false, 1, UiUpgradeRule::kFailEntry,
     false, UiWrapper::kForDocument, 0, kStgModeMerge, kMergeDocumentProperties, true,
     UiMergeWhen::kInBufferWithDevmode, kStgReleaseToCache2, true,
     UiFlagEntry::kDocumentProperties},
    {UiEntryPoint::kDevQueryPrint, "formcheck", true, false, 1, UiUpgradeRule::kPassWithoutContext,
     false, UiWrapper::kSettings, 0, kStgModeUi, kMergeJobCheck, false, UiMergeWhen::kIncoming,
     kStgReleaseToCache2, false, UiFlagEntry::kNone},
    {UiEntryPoint::kCapabilities, "caps", true, true, 0, UiUpgradeRule::kFailEntry, true,
     UiWrapper::kSettings, 0, kStgModeCapabilities, kMergeCapabilities, false,
     UiMergeWhen::kUnlessPlainAnswer, kStgReleaseToCache1, false, UiFlagEntry::kNone},
    {UiEntryPoint::kConvertDefault, "convert-default", false, false, 1, UiUpgradeRule::kNotRun,
     false, UiWrapper::kWithDriverInfo, kConvertDefaultFlags, kStgModeUi, 0, false,
     UiMergeWhen::kNever, kStgReleaseToCache2, false, UiFlagEntry::kNone},
    {UiEntryPoint::kConvert, "convert", false, false, 1, UiUpgradeRule::kNotRun, false,
     UiWrapper::kWithDriverInfo, kConvertFlags, kStgModeUi, kMergeConvert, false,
     UiMergeWhen::kWithoutDevmode, kStgReleaseToCache2, false, UiFlagEntry::kNone},
    {UiEntryPoint::kUpgrade, "upgrade", false, false, 1, UiUpgradeRule::kNoContext, false,
     UiWrapper::kSettings, 0, kStgModeUi, 0, false, UiMergeWhen::kNever, kStgReleaseToCache2, false,
     UiFlagEntry::kNone},
    {UiEntryPoint::kDeletePrinter, "delete", false, false, 1, UiUpgradeRule::kNotRun, false,
     UiWrapper::kLibrary, 0, kStgModeUi, 0, false, UiMergeWhen::kNever, kStgReleaseToCache2, false,
     UiFlagEntry::kNone},
};

// The answer of an entry whose upgrade check failed.
LONG UpgradeFailedAnswer(UiUpgradeRule rule) {
  // A failed check is not a failure for each entry: the formcheck row still answers 1 and the
  // upgrade row 0. Rows marked kNotRun do not get here, because UpgradeCheckPasses lets them
  // through.
  switch (rule) {
    case UiUpgradeRule::kPassWithoutContext:
      return 1;
    case UiUpgradeRule::kNoContext:
      return 0;
    default:
      return kUiBracketFailed;
  }
}

// Picks the creation call by the row's wrapper. Only kWithDriverInfo passes creation_flags on and
// only kForDocument passes fMode, so setting either for a row with another wrapper has no effect
// here. A null result becomes kUiBracketFailed in RunWithContext.
StgContext* CreateFor(const UiEntryRow& row, const UiBracketCall& call,
                      const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  HANDLE p = call.printer;
  switch (row.wrapper) {
    case UiWrapper::kSettings:
      return UiCreateSettingsContext(p, p, 0, row.mode, info2, info3);
    case UiWrapper::kForDocument:
      return UiCreateContextForDocument(p, p, 0, row.mode, call.fmode, info2, info3);
    case UiWrapper::kWithDriverInfo:
      return UiCreateContextWithDriverInfo(p, p, 0, row.creation_flags, row.mode, info2, info3);
    case UiWrapper::kLibrary:
      UiNoteCall("StgCreateContext mode=0x%08x", row.mode);
      return StgCreateContext(p, p, nullptr, row.mode);
  }
  return nullptr;
}

void Merge(const UiEntryRow& row, const UiBracketCall& call, StgContext* ctx) {
  // With fMode 0x0A (DM_IN_BUFFER and DM_OUT_BUFFER) the docprops row's 0x22000008 becomes
  // 0x2200000A. Rows without merge_adds_fmode use their constant alone.
  const uint32_t flags = row.merge_flags | (row.merge_adds_fmode ? call.fmode : 0);
  switch (row.merge_when) {
    case UiMergeWhen::kNever:
      return;
    // The merge still runs here, with a null devmode, even if the caller supplied one.
    case UiMergeWhen::kWithoutDevmode:
      UiMergeDevmode(ctx, nullptr, flags);
      return;
    case UiMergeWhen::kIncoming:
      UiMergeDevmode(ctx, call.devmode, flags);
      return;
    // A devmode pointer alone is not enough: with fMode 2, output only, the caller's devmode is
    // left out of the context.
    case UiMergeWhen::kInBufferWithDevmode:
      if ((call.fmode & DM_IN_BUFFER) != 0 && call.devmode != nullptr)
        UiMergeDevmode(ctx, call.devmode, flags);
      return;
    // DC_TRUETYPE and DC_DATATYPE_PRODUCED are answered without the caller's devmode laid over the
    // context. For the other numbers the merge runs even when that devmode is null.
    case UiMergeWhen::kUnlessPlainAnswer:
      if (call.capability != kUiDcTrueType && call.capability != kUiDcDatatypeProduced)
        UiMergeDevmode(ctx, call.devmode, flags);
      return;
  }
}

// Whether the check runs and passes; a renamed printer skips it.
bool UpgradeCheckPasses(const UiEntryRow& row, const UiBracketCall& call,
                        const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  if (row.upgrade == UiUpgradeRule::kNotRun) return true;
  // Only rows with asks_rename put this question. For docprops, formcheck and upgrade a renamed
  // printer goes through the check like the rest.
  if (row.asks_rename && InstWasPrinterRenamed(call.printer, info2)) return true;
  return InstCheckUpgrade(call.printer, row.check_kind, info2, info3) != FALSE;
}

// The context's part: built, flagged, merged, worked on, released.
LONG RunWithContext(const UiEntryRow& row, const UiBracketCall& call, const PRINTER_INFO_2W* info2,
                    const DRIVER_INFO_3W* info3, const std::function<LONG(StgContext*)>& work) {
  StgContext* ctx = CreateFor(row, call, info2, info3);
  if (ctx == nullptr) return kUiBracketFailed;
  const UiFlagCall flag_call{call.fmode, call.sheet_flags, info3};
  // The byte returned here is handed to UiFinishEntryStateFlags once the merge is done, so the
  // merge has to stay between the two calls.
  const BYTE user_code_get = UiSetEntryStateFlags(ctx, row.flags, flag_call);
  Merge(row, call, ctx);
  UiFinishEntryStateFlags(ctx, row.flags, user_code_get);
  const LONG answer = work(ctx);
  // Decided after the work and before the release, as it reads the context. A context without an
  // image is freed at once for the two sheets and docprops; the other rows keep their release mode
  // even then.
  const uint32_t release =
      row.free_without_description && ctx->image == nullptr ? kStgReleaseFreeNow : row.release_mode;
  // A context goes back through the layer that made it: CreateFor took kLibrary contexts straight
  // from StgCreateContext and the others from the Ui functions.
  if (row.wrapper == UiWrapper::kLibrary) {
    UiNoteCall("StgDestroyContext mode=%u", release);
    StgDestroyContext(ctx, release);
  } else {
    UiDestroyContext(ctx, release);
  }
  return answer;
}

}  // namespace

// The rows are constants of this module, so the pointer stays valid and must not be freed. A null
// count is allowed.
const UiEntryRow* UiGetEntryRows(size_t* count) {
  if (count != nullptr) *count = std::size(kEntryRows);
  return kEntryRows;
}

// Null when the table has no row for the entry, so a new entry point needs its row before it can
// be run.
const UiEntryRow* UiFindEntryRow(UiEntryPoint entry) {
  for (const UiEntryRow& row : kEntryRows)
    if (row.entry == entry) return &row;
  return nullptr;
}

const UiEntryRow* UiFindEntryRowByName(const char* name) {
  if (name == nullptr) return nullptr;
  // The comparison is exact, including case: "caps" finds the capabilities row and "Caps" finds
  // nothing.
  for (const UiEntryRow& row : kEntryRows)
    if (std::strcmp(row.name, name) == 0) return &row;
  return nullptr;
}

LONG UiRunPrinterBracket(const UiEntryRow& row, const UiBracketCall& call,
                         const std::function<LONG(StgContext*)>& work) {
  // Asked before the work and used after it, so that the closing clean-up follows the state the
  // printer had on entry.
  const bool lacks_ds_name = row.printer_steps && InstLacksDsPrinterName(call.printer);
  // Private copies, freed on the way out; either may be missing.
  auto* info2 = static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(call.printer, 2));
  auto* info3 = static_cast<DRIVER_INFO_3W*>(EnvGetPrinterDriverInfo(call.printer, 3));
  UiNoteCall("EnvGetPrinterInfo 2 -> %s", info2 != nullptr ? "copy" : "none");
  UiNoteCall("EnvGetPrinterDriverInfo 3 -> %s", info3 != nullptr ? "copy" : "none");
  // Has to come after the fetch, since it takes the PRINTER_INFO_2 copy.
  const bool csr = row.printer_steps && InstIsCsrPrinter(call.printer, info2);

  LONG answer = kUiBracketFailed;
  // The two sheets and the capabilities stop here without PRINTER_INFO_2; the other rows go on
  // with a null info2.
  if (row.needs_info2 && info2 == nullptr) {
    answer = kUiBracketFailed;
  } else if (!UpgradeCheckPasses(row, call, info2, info3)) {
    answer = UpgradeFailedAnswer(row.upgrade);
  } else {
    answer = RunWithContext(row, call, info2, info3, work);
  }

  // Runs on failed paths too. The two clean-ups exclude each other, and a printer lacking its
  // directory-service name takes the first even when csr is also true.
  if (row.printer_steps) {
    if (lacks_ds_name) {
      InstCleanupOnDelete(call.printer, info2);
    } else if (csr) {
      InstCleanupJobCodeValues(call.printer, info2);
    }
  }
  // Freed last, because the context was created from these copies and the clean-up above still
  // reads info2.
  StgFreeMem(info2);
  StgFreeMem(info3);
  return answer;
}
