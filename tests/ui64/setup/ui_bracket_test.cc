// The printer bracket per entry, over the recording fake of the setup
// calls: step order, upgrade rule, creation flags and mode word, merge
// flags, release mode, clean-up branches and missing info copies.
#include "ui64/setup/ui_bracket.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/context_cache.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"

namespace {

using ui_testing::ScopedCallRecorder;
using UiBracket = ui_testing::UiPrinterTest;
using Calls = std::vector<std::string>;

// Runs UiRunPrinterBracket for the different entry points and compares the calls it makes, in
// order, with expected lists. A ScopedCallRecorder supplies the answers of the setup calls and
// logs each as text, and the work callback adds its own mark to the same log where order matters.
// The expected lists are joined from shared pieces, because entries of one kind begin with the
// same steps. Further tests cover the clean-up step, a missing printer record and the lookups in
// the table of entry rows that steers the bracket.
constexpr LONG kWorkAnswer = 42;
// DM_IN_BUFFER is 8 and DM_OUT_BUFFER is 2, so this is 0xa, the key expected of UiCreateContext
// for document properties; with DM_OUT_BUFFER alone the key is 0x2.
constexpr uint32_t kInOut = DM_IN_BUFFER | DM_OUT_BUFFER;

// The steps before the context of an entry with the printer tests.
Calls PrinterSteps(bool rename, const char* check) {
  Calls c = {"InstLacksDsPrinterName -> 0", "EnvGetPrinterInfo 2 -> copy",
             "EnvGetPrinterDriverInfo 3 -> copy", "InstIsCsrPrinter info2=yes -> 0"};
  if (rename) c.push_back("InstWasPrinterRenamed -> 0");
  if (check != nullptr) c.push_back(check);
  return c;
}
// Conversion, upgrade and deletion fetch the two info copies but skip the directory-service and
// CSR tests, so they start with this shorter list.
Calls InfoSteps() { return {"EnvGetPrinterInfo 2 -> copy", "EnvGetPrinterDriverInfo 3 -> copy"}; }
// The first list is taken by value, so appending to it leaves the caller's list unchanged.
Calls Join(Calls a, const Calls& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One run of the bracket: what goes into the call, what the recorder is told to answer, and the
// result and steps expected.
struct Case {
  const char* name;
  UiEntryPoint entry;
  uint32_t fmode = 0;
  bool devmode = false;
  uint32_t capability = 0;
  // The answer forced on InstCheckUpgrade. It has no effect on an entry that never asks, which the
  // conversion row shows by succeeding with FALSE.
  BOOL check_upgrade = TRUE;
  BOOL renamed = FALSE;
  // By default the bracket hands back what the work returned. When the upgrade check fails the
  // work is not run, and the answer depends on the entry: -1 for the device sheet, document
  // properties and capabilities, 1 for the job check and 0 for the upgrade.
  LONG answer = kWorkAnswer;
  Calls calls;
};

TEST_F(UiBracket, RunsEachEntrysStepsInOrder) {
  // The capability rows spell out their own check line because they ask with kind 0 instead of 1.
  const char* kCheck1 = "InstCheckUpgrade kind=1 info2=yes info3=yes -> 1";
  const char* kCheck1Fails = "InstCheckUpgrade kind=1 info2=yes info3=yes -> 0";
  const Calls kFresh = {"InstReadDrvInstSet -> 0"};  // a new kind-0 context
  // The merge step varies most between rows. Document properties merge only when DM_IN_BUFFER is
  // set and a devmode is present: with 0xa and a devmode the flags are 0x2200000a, while lacking
  // either one drops the step. The job check merges its devmode although its mode word is 0, the
  // device sheet merges without passing on the one it was given, and DC_TRUETYPE skips the merge
  // that capability 1 performs. Where the upgrade check fails, the list ends there, with no
  // context created or destroyed.
  const Case cases[] = {
      {.name = "device sheet",
       .entry = UiEntryPoint::kDeviceSheet,
       .devmode = true,
       .calls = Join(
           Join(PrinterSteps(true, kCheck1), {"UiCreateContext flags=0x0 mode=0x80000000 key=0x0"}),
           Join(kFresh, {"UiMergeDevmode flags=0x0400000a devmode=none", "work",
                         "UiDestroyContext mode=0"}))},
      {.name = "document sheet",
       .entry = UiEntryPoint::kDocumentSheet,
       .fmode = kInOut,
       .devmode = true,
       .calls = Join(
           Join(PrinterSteps(true, kCheck1), {"UiCreateContext flags=0x0 mode=0x80000000 key=0x0"}),
           Join(kFresh, {"UiMergeDevmode flags=0x0200000a devmode=in", "work",
                         "UiDestroyContext mode=0"}))},
      {.name = "document properties with an input devmode",
       .entry = UiEntryPoint::kDocumentProperties,
       .fmode = kInOut,
       .devmode = true,
       .calls = Join(Join(PrinterSteps(false, kCheck1),
                          {"UiCreateContext flags=0x0 mode=0x02000000 key=0xa"}),
                     Join(kFresh, {"UiMergeDevmode flags=0x2200000a devmode=in", "work",
                                   "UiDestroyContext mode=0"}))},
      {.name = "document properties without DM_IN_BUFFER",
       .entry = UiEntryPoint::kDocumentProperties,
       .fmode = DM_OUT_BUFFER,
       .devmode = true,
       .calls = Join(Join(PrinterSteps(false, kCheck1),
                          {"UiCreateContext flags=0x0 mode=0x02000000 key=0x2"}),
                     Join(kFresh, {"work", "UiDestroyContext mode=0"}))},
      {.name = "document properties, DM_IN_BUFFER without a devmode",
       .entry = UiEntryPoint::kDocumentProperties,
       .fmode = kInOut,
       .calls = Join(Join(PrinterSteps(false, kCheck1),
                          {"UiCreateContext flags=0x0 mode=0x02000000 key=0xa"}),
                     Join(kFresh, {"work", "UiDestroyContext mode=0"}))},
      {.name = "job check",
       .entry = UiEntryPoint::kDevQueryPrint,
       .devmode = true,
       .calls = Join(Join(PrinterSteps(false, kCheck1),
                          {"UiCreateContext flags=0x0 mode=0x80000000 key=0x0"}),
                     Join(kFresh, {"UiMergeDevmode flags=0x08000008 devmode=in", "work",
                                   "UiDestroyContext mode=0"}))},
      {.name = "capabilities",
       .entry = UiEntryPoint::kCapabilities,
       .devmode = true,
       .capability = 1,
       .calls = Join(Join(PrinterSteps(true, "InstCheckUpgrade kind=0 info2=yes info3=yes -> 1"),
                          {"UiCreateContext flags=0x0 mode=0x01000000 key=0x0"}),
                     Join(kFresh, {"UiMergeDevmode flags=0x01000008 devmode=in", "work",
                                   "UiDestroyContext mode=4"}))},
      {.name = "capabilities, DC_TRUETYPE",
       .entry = UiEntryPoint::kCapabilities,
       .devmode = true,
       .capability = kUiDcTrueType,
       .calls = Join(Join(PrinterSteps(true, "InstCheckUpgrade kind=0 info2=yes info3=yes -> 1"),
                          {"UiCreateContext flags=0x0 mode=0x01000000 key=0x0"}),
                     Join(kFresh, {"work", "UiDestroyContext mode=4"}))},
      {.name = "conversion to the driver's default",
       .entry = UiEntryPoint::kConvertDefault,
       .devmode = true,
       .calls = Join(InfoSteps(), {"UiCreateContext flags=0x1b00 mode=0x80000000 key=0x0",
                                   "InstReadDrvInstSet -> 0", "work", "UiDestroyContext mode=0"})},
      {.name = "conversion",
       .entry = UiEntryPoint::kConvert,
       .devmode = true,
       .calls = Join(
           InfoSteps(),
           {"UiCreateContext flags=0x300 mode=0x80000000 key=0x0", "InstReadDrvInstSet -> 0",
            "UiMergeDevmode flags=0x04000008 devmode=none", "work", "UiDestroyContext mode=0"})},
      {.name = "upgrade",
       .entry = UiEntryPoint::kUpgrade,
       .calls = Join(Join(InfoSteps(), {kCheck1}),
                     {"UiCreateContext flags=0x0 mode=0x80000000 key=0x0",
                      "InstReadDrvInstSet -> 0", "work", "UiDestroyContext mode=0"})},
      {.name = "printer deleted",
       .entry = UiEntryPoint::kDeletePrinter,
       .calls = Join(InfoSteps(), {"StgCreateContext mode=0x80000000", "InstReadDrvInstSet -> 0",
                                   "work", "StgDestroyContext mode=0"})},
      {.name = "device sheet, check fails",
       .entry = UiEntryPoint::kDeviceSheet,
       .check_upgrade = FALSE,
       .answer = -1,
       .calls = PrinterSteps(true, kCheck1Fails)},
      {.name = "document properties, check fails",
       .entry = UiEntryPoint::kDocumentProperties,
       .fmode = kInOut,
       .check_upgrade = FALSE,
       .answer = -1,
       .calls = PrinterSteps(false, kCheck1Fails)},
      {.name = "job check, check fails: passes without a context",
       .entry = UiEntryPoint::kDevQueryPrint,
       .check_upgrade = FALSE,
       .answer = 1,
       .calls = PrinterSteps(false, kCheck1Fails)},
      {.name = "capabilities, check fails",
       .entry = UiEntryPoint::kCapabilities,
       .capability = 1,
       .check_upgrade = FALSE,
       .answer = -1,
       .calls = PrinterSteps(true, "InstCheckUpgrade kind=0 info2=yes info3=yes -> 0")},
      {.name = "upgrade, check fails: no context",
       .entry = UiEntryPoint::kUpgrade,
       .check_upgrade = FALSE,
       .answer = 0,
       .calls = Join(InfoSteps(), {kCheck1Fails})},
      {.name = "conversion never checks",
       .entry = UiEntryPoint::kConvert,
       .check_upgrade = FALSE,
       .calls = Join(
           InfoSteps(),
           {"UiCreateContext flags=0x300 mode=0x80000000 key=0x0", "InstReadDrvInstSet -> 0",
            "UiMergeDevmode flags=0x04000008 devmode=none", "work", "UiDestroyContext mode=0"})},
      {.name = "renamed printer: the sheet skips the check",
       .entry = UiEntryPoint::kDeviceSheet,
       .check_upgrade = FALSE,
       .renamed = TRUE,
       .calls = Join(Join(Calls{"InstLacksDsPrinterName -> 0", "EnvGetPrinterInfo 2 -> copy",
                                "EnvGetPrinterDriverInfo 3 -> copy",
                                "InstIsCsrPrinter info2=yes -> 0", "InstWasPrinterRenamed -> 1"},
                          {"UiCreateContext flags=0x0 mode=0x80000000 key=0x0"}),
                     Join(kFresh, {"UiMergeDevmode flags=0x0400000a devmode=none", "work",
                                   "UiDestroyContext mode=0"}))},
  };
  // One zeroed devmode serves all rows, since the log only tells whether a devmode was passed on
  // ("in") or not ("none").
  DEVMODEW devmode = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Capability rows release their context into a cache. Without the purge a later row could be
    // handed that parked context, and the InstReadDrvInstSet step expected for a new one would be
    // missing.
    StgPurgeContextCache(TRUE);
    // Created anew for each row, so the log starts empty and no forced answer carries over.
    ScopedCallRecorder recorder;
    recorder.record().check_upgrade = c.check_upgrade;
    recorder.record().was_renamed = c.renamed;
    const UiEntryRow* row = UiFindEntryRow(c.entry);
    ASSERT_NE(row, nullptr);
    const UiBracketCall call{printer_, c.fmode, 0, c.devmode ? &devmode : nullptr, c.capability};
    const LONG answer = UiRunPrinterBracket(*row, call, [&](StgContext* ctx) {
      EXPECT_NE(ctx, nullptr);
      // Logging the work among the setup calls pins its place: after the merge and before the
      // context is released.
      recorder.record().calls.push_back("work");
      return kWorkAnswer;
    });
    EXPECT_EQ(answer, c.answer);
    // Compares the complete list, so an extra or repeated call fails the row just as a missing one
    // does.
    EXPECT_EQ(recorder.calls(), c.calls);
  }
}

// The clean-up at the end: a printer without its directory-service name
// is cleaned as deleted; otherwise a "\\CSR|" printer loses its job codes;
// an ordinary printer (the spooler keeps its "printerName") is left alone.
TEST_F(UiBracket, CleansUpByThePrinterTests) {
  struct CleanCase {
    const char* name;
    // An unset value forces no answer on the recorder, so the ordinary printer is judged without
    // one.
    std::optional<BOOL> lacks_name;
    std::optional<BOOL> csr;
    Calls cleanup;
  };
  const CleanCase cases[] = {
      {"ordinary printer", std::nullopt, std::nullopt, {}},
      {"no directory-service name", TRUE, FALSE, {"InstCleanupOnDelete"}},
      {"CSR printer", FALSE, TRUE, {"InstCleanupJobCodeValues"}},
      {"both: the deletion clean-up only", TRUE, TRUE, {"InstCleanupOnDelete"}},
  };
  // These two entries release their contexts differently, mode 0 against mode 4, and the clean-up
  // has to be the same for both.
  for (UiEntryPoint entry : {UiEntryPoint::kDocumentSheet, UiEntryPoint::kCapabilities}) {
    for (const CleanCase& c : cases) {
      SCOPED_TRACE(c.name);
      // With FALSE the bracket gives up before creating a context, and the clean-up must still run
      // on that path.
      for (BOOL check : {TRUE, FALSE}) {
        ScopedCallRecorder recorder;
        recorder.record().lacks_ds_printer_name = c.lacks_name;
        recorder.record().is_csr_printer = c.csr;
        recorder.record().check_upgrade = check;
        UiRunPrinterBracket(*UiFindEntryRow(entry), {printer_, 0, 0, nullptr, 1},
                            [](StgContext*) { return kWorkAnswer; });
        // The prefix matches both InstCleanupOnDelete and InstCleanupJobCodeValues, so a second
        // clean-up in the "both" case would show up here.
        const Calls cleanup = recorder.Only({"InstCleanup"});
        EXPECT_EQ(cleanup, c.cleanup);
        // The clean-up is the last step, also when the check failed.
        if (!cleanup.empty()) {
          // Checked against the full log, so not even the release of the context may come after
          // the clean-up.
          EXPECT_EQ(recorder.calls().back(), cleanup.back());
        }
      }
    }
  }
}

// Without PRINTER_INFO_2 the sheets and the capability answers fail; the
// others go on with the missing copy (which nothing reads).
TEST_F(UiBracket, MissingPrinterRecordFailsOnlyTheEntriesThatNeedIt) {
  // Every entry in this list ends with kUiBracketFailed and without running the work. What tells
  // them apart is how far they get, which the row's needs_info2 decides.
  for (const UiEntryPoint entry :
       {UiEntryPoint::kDeviceSheet, UiEntryPoint::kDocumentSheet, UiEntryPoint::kCapabilities,
        UiEntryPoint::kDevQueryPrint, UiEntryPoint::kDocumentProperties}) {
    const UiEntryRow& row = *UiFindEntryRow(entry);
    SCOPED_TRACE(row.name);
    ScopedCallRecorder recorder;
    bool worked = false;
    // The null printer handle is what leaves the bracket without a PRINTER_INFO_2 copy.
    const LONG answer = UiRunPrinterBracket(row, {nullptr, 0, 0, nullptr, 1}, [&](StgContext*) {
      worked = true;
      return kWorkAnswer;
    });
    EXPECT_EQ(answer, kUiBracketFailed);
    EXPECT_FALSE(worked);
    // The CSR test runs for each of these entries, with the copy reported missing, so it comes
    // before the point where the sheets and capabilities stop.
    EXPECT_EQ(recorder.Only({"InstIsCsrPrinter"}), Calls{"InstIsCsrPrinter info2=no -> 0"});
    // Entries that need the record stop before the upgrade check and log none; the job check and
    // document properties reach it once.
    EXPECT_EQ(recorder.Only({"InstCheckUpgrade"}).size(), row.needs_info2 ? 0u : 1u);
  }
}

TEST(UiEntryRows, EveryEntryHasOneRowAndAName) {
  size_t count = 0;
  const UiEntryRow* rows = UiGetEntryRows(&count);
  // An empty table would let the loop pass without checking anything.
  ASSERT_GT(count, 0u);
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(rows[i].name);
    // Comparing addresses also rules out duplicates: a lookup returns one row, so a second row
    // with the same entry or name would fail on its own turn.
    EXPECT_EQ(UiFindEntryRow(rows[i].entry), &rows[i]);
    EXPECT_EQ(UiFindEntryRowByName(rows[i].name), &rows[i]);
    // Only the capability answers park in the capability cache.
    EXPECT_EQ(rows[i].release_mode == kStgReleaseToCache1,
              rows[i].entry == UiEntryPoint::kCapabilities);
  }
  EXPECT_EQ(UiFindEntryRowByName("sheet"), nullptr);
  // A null name has to be answered with null, like an unknown one, and not compared as a string.
  EXPECT_EQ(UiFindEntryRowByName(nullptr), nullptr);
}

}  // namespace
