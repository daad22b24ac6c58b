/*
 * Exercises the bidi update, query, probe and availability check against a simulated device, and
 * checks what they return, store and leave in the settings context. A test describes the device in
 * an INI text, runs an entry point, then compares the outcome record, the context's settings and
 * the trace of calls that reached the device library. The trace tells a stop before the device was
 * asked from one after it. Feature bits, private flags, the installed module operations and the
 * reading step outlive a single call, so table rows set the ones they depend on again each time.
 * Tests of stored results also create new contexts, since only those show what was really saved.
 */
#include "common/env/bidi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/env/bidi_store.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/store/registry.h"
#include "platform/system/module.h"
#include "tests/common/env/bidi_fixture.h"

namespace {

using bidi_testing::BidiTest;

// Adds text access to settings and a checked update call to the shared fixture. Update() also
// verifies in passing that the returned int and the outcome's result field agree, so tests look at
// the outcome alone.
class BidiUpdate : public BidiTest {
 protected:
  // Converts the UTF-16 setting to UTF-8 so that it can be compared with plain literals. The
  // buffer holds 64 units and starts zeroed, so a setting that yields nothing reads as "".
  std::string Text(uint32_t id) {
    WCHAR buffer[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 64);
    return Utf16ToUtf8(buffer);
  }
  // A failed ASSERT leaves this helper only, not the calling test, which runs on with the failure
  // recorded.
  void SetText(uint32_t id, const char16_t* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text), nullptr);
  }
  EnvBidiOutcome Update(uint16_t flags = kEnvBidiFromDevice) {
    EnvBidiOutcome outcome;
    EXPECT_EQ(EnvBidiUpdateEx(ctx_, nullptr, flags, &outcome), outcome.result);
    return outcome;
  }
};

// Walks the stops of an update in turn. The two switches end it with result 1, as there is nothing
// to do, while a missing attribute or a silent device gives 0. All of these stops clear the active
// byte; just the configured row ends with 1.
TEST_F(BidiUpdate, Gate) {
  const struct {
    const char* name;
    bool feature_off;
    // An absent value counts as on: the "no attribute" and "status 0" rows leave it out and still
    // get past this check. A present value must be 1, so u"2" stops the update just as u"0" does.
    const char16_t* support;  // "bIsBIDISupportForTAVO", null: absent
    bool attribute;
    const char* device;  // the demo printer's section, null: none
    int result;
    EnvBidiStop stop;
    // The switch stops leave the version texts alone. The rows with result 0 empty them, even "no
    // attribute", where the library is never called.
    bool versions_kept;
    BYTE active;
  } cases[] = {
      {"feature 37", true, nullptr, true, "", 1, EnvBidiStop::kFeatureOff, true, 0},
      {"support off", false, u"0", true, "", 1, EnvBidiStop::kSupportOff, true, 0},
      {"support not exactly 1", false, u"2", true, "", 1, EnvBidiStop::kSupportOff, true, 0},
      {"no attribute", false, nullptr, false, "", 0, EnvBidiStop::kNoAttribute, false, 0},
      {"no device section", false, u"1", true, nullptr, 0, EnvBidiStop::kNoAnswer, false, 0},
      {"status 0", false, nullptr, true, "OpenStatus=0\n", 0, EnvBidiStop::kNoAnswer, false, 0},
      {"configured", false, u"1", true, "", 1, EnvBidiStop::kConfigured, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::OverrideFeatureBit(kEnvBidiOffFeature, c.feature_off);
    SetPrivateFlag(kEnvBidiSupportKey, c.support);
    SetBidiAttribute(c.attribute);
    if (c.device != nullptr) {
      WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", c.device);
    } else {
      // The file keeps Trace=1 but has no section for the demo printer, so the library can be
      // called and still finds no device. The trace file is removed by hand, or calls from the
      // preceding row would be read as this row's.
      std::ofstream(folder_ / "bidi-device.ini", std::ios::trunc) << "Trace=1\n[Other]\n";
      std::filesystem::remove(folder_ / "bidi-device.trace");
    }
    // Starts from 1 so that an expected 0 proves the update cleared the byte, rather than merely
    // finding it clear.
    StgSetBidiActive(ctx_, 1);
    SetText(kStgIdSystemVersion, u"S1");
    SetText(kStgIdEmulationVersion, u"E1");
    const EnvBidiOutcome o = Update();
    EXPECT_EQ(o.result, c.result);
    EXPECT_EQ(o.stop, c.stop);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), c.active);
    EXPECT_EQ(Text(kStgIdSystemVersion), c.versions_kept ? "S1" : "");
    EXPECT_EQ(Text(kStgIdEmulationVersion), c.versions_kept ? "E1" : "");
    // Covers the rows that must stop before the library is used. The rows without a device section
    // or with open status 0 are left out, because they fail only by asking it.
    if (c.feature_off || (c.support != nullptr && c.support[0] != u'1') || !c.attribute) {
      EXPECT_EQ(Trace(), "") << "the library is not asked";
    }
  }
}

// Three entry points run while allocation fails: the update, the bare query and the full apply.
// Each must return 0 before it reaches the device, and the settings area must stay the same byte
// for byte.
TEST_F(BidiUpdate, OutOfMemoryQueriesNothingAndChangesNothing) {
  StgSetValue(ctx_, kStgIdPrinterMemory, 1024);
  // The copy is taken before allocations start to fail, since the vector itself needs memory.
  const std::vector<BYTE> before(Live() + kStgArea2Base, Live() + kStgArea2Base + kStgArea2Size);
  platform::test::FailAllAllocations(true);
  EnvBidiOutcome update;
  const int updated = EnvBidiUpdateEx(ctx_, nullptr, kEnvBidiFromDevice, &update);
  EnvBidiOutcome query;
  const int queried = EnvBidiRunQueryEx(0, ctx_, &query);
  const int applied = EnvBidiApplyFull(nullptr, nullptr, nullptr, ctx_);
  // Allocation is restored before the first check; until then the results wait in plain locals.
  platform::test::FailAllAllocations(false);
  EXPECT_EQ(updated, 0);
  EXPECT_EQ(update.stop, EnvBidiStop::kNoMemory);
  EXPECT_EQ(queried, 0);
  EXPECT_EQ(query.stop, EnvBidiStop::kNoMemory);
  EXPECT_EQ(applied, 0) << "no backup, no reading";
  EXPECT_EQ(Trace(), "");
  EXPECT_EQ(std::vector<BYTE>(Live() + kStgArea2Base, Live() + kStgArea2Base + kStgArea2Size),
            before);
}

TEST_F(BidiUpdate, LibraryLoadedTwiceAndDeviceClosedEachTime) {
  EXPECT_EQ(EnvBidiQueryDevice(ctx_), 1);
  // The readers ask for what they read; this device reports none of it.
  EXPECT_EQ(Trace(),
            "open Office\nclose\nopen Office\nmodel\nquery 131356\nitem 1 size\nitem 20 "
            "size\nitem 2 size\nitem 11 size\nitem 8 size\nselect 15\ncategory 15 258 "
            "read\nclose\n");
  // GetModuleHandleW takes no reference, so null here means that each load of the library was
  // matched by a release.
  EXPECT_EQ(GetModuleHandleW(u"du4rer64.dll"), nullptr);
}

// Covers a library that is absent and one that is present but lacks its initialiser. Both stop the
// update in the same way, and neither counts as a failed device call.
TEST_F(BidiUpdate, MissingLibraryOrInitialiserEndsSilently) {
  for (const char* source : {"", TAVO_HOST_DU4RER64_NOINIT}) {
    SCOPED_TRACE(source);
    if (source[0] == 0) {
      RemoveLibrary();
    } else {
      InstallLibrary(source);
    }
    // 7 is a marker: finding it again after the update shows that the status was not written, not
    // even with 0.
    state_.last_error = 7;
    const EnvBidiOutcome o = Update();
    EXPECT_EQ(o.result, 0);
    EXPECT_EQ(o.stop, EnvBidiStop::kLibraryMissing);
    EXPECT_FALSE(o.error_recorded);
    EXPECT_EQ(state_.last_error, 7u);
    EnvBidiBinding binding;
    EXPECT_FALSE(EnvBidiBind(ctx_, &binding));
    // Must hold for the second library too, which can be loaded but not initialised: a failed bind
    // hands its caller no module to release.
    EXPECT_EQ(binding.module, nullptr);
  }
}

// Checks which device models the driver accepts. Numbered sections list them from [Models1]
// upwards under the driver's name, and the search ends at the first missing number: with Models1=A
// and Models3=C, device C is refused because Models2 is absent. Without a list the single [Models]
// value decides.
TEST_F(BidiUpdate, ModelCheck) {
  const struct {
    const char* name;
    const char* model_ini;  // after the [Models] line of the driver
    // With u"0" the model is not compared, so device C passes although the list holds A alone.
    const char16_t* match;  // "bIsBIDISupportForTAVOModel"
    const char* device_model;
    EnvBidiStop stop;
  } cases[] = {
      {"list, second entry", "[Models1]\nTAVO Demo=A\n[Models2]\nTAVO Demo=B\n", u"1", "B",
       EnvBidiStop::kConfigured},
      {"list, no entry", "[Models1]\nTAVO Demo=A\n[Models2]\nTAVO Demo=B\n", u"1", "C",
       EnvBidiStop::kOtherModel},
      {"list ends at the first gap", "[Models1]\nTAVO Demo=A\n[Models3]\nTAVO Demo=C\n", u"1", "C",
       EnvBidiStop::kOtherModel},
      {"list is case-sensitive", "[Models1]\nTAVO Demo=B\n", u"1", "b", EnvBidiStop::kOtherModel},
      {"no list, Models value", "", u"1", bidi_testing::kModel, EnvBidiStop::kConfigured},
      {"no list, another model", "", u"1", "Demo 6000", EnvBidiStop::kOtherModel},
      // Taken as without a list (the list is not read at all).
      {"match off with a list", "[Models1]\nTAVO Demo=A\n", u"0", "C", EnvBidiStop::kConfigured},
      {"match off without a list", "", u"0", "Demo 6000", EnvBidiStop::kConfigured},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets the same [Models] value, so where a numbered list follows it, the result shows
    // that the list takes precedence: "B" is accepted although [Models] names the demo model.
    WriteModelIni(std::string("[Models]\nTAVO Demo=")
                      .append(bidi_testing::kModel)
                      .append("\n")
                      .append(c.model_ini));
    SetPrivateFlag(kEnvBidiModelMatchKey, c.match);
    WriteDevice(std::string("Model=").append(c.device_model).append("\n"));
    state_.last_error = 0;
    const EnvBidiOutcome o = Update();
    EXPECT_EQ(o.stop, c.stop);
    EXPECT_EQ(o.result, c.stop == EnvBidiStop::kConfigured ? 1 : 0);
    EXPECT_FALSE(o.error_recorded) << "a refused model is no error";
    // A query in the trace for an accepted model only: refusal comes after the model is read and
    // before any data is requested.
    EXPECT_EQ(Trace().find("query") != std::string::npos, c.stop == EnvBidiStop::kConfigured);
  }
  // Without the "Models" value nothing is asked.
  WriteModelIni("[Models]\nOther Driver=X\n");
  WriteDevice("Model=X\n");
  // Calls the query directly, without the update's probe, so an empty trace means the query itself
  // looks up the driver's model before opening the device. The outcome pointer may be null.
  EXPECT_EQ(EnvBidiRunQueryEx(0, ctx_, nullptr), 0);
  EXPECT_EQ(Trace(), "");
}

// Checks the request mask sent to the device. Custom media adds one bit to the full mask: 131356 +
// 33554432 (0x2000000) = 33685788. The partial mask 260 (0x104) is a subset of the full 131356
// (0x2011C) and does not change with custom media.
TEST_F(BidiUpdate, QueryFlags) {
  const struct {
    const char* name;
    uint16_t flags;
    bool custom_media;
    const char* query;
  } cases[] = {
      {"full", 0, false, "query 131356\n"},
      {"full with custom media", 0, true, "query 33685788\n"},
      {"partial", kEnvBidiPartial, false, "query 260\n"},
      {"partial ignores custom media", kEnvBidiPartial, true, "query 260\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::OverrideFeatureBit(12, c.custom_media);
    // Bit 0 of the model flags is switched together with feature bit 12. It is cleared explicitly
    // in the other rows, because the context lives on from row to row.
    ctx_->ws->model_flags =
        c.custom_media ? (ctx_->ws->model_flags | 1) : (ctx_->ws->model_flags & ~1u);
    WriteDevice(std::string("Model=").append(bidi_testing::kModel).append("\n"));
    EXPECT_EQ(EnvBidiRunQuery(c.flags, ctx_), 1);
    // The newline at the end of the expected text keeps "query 260" from matching a longer number
    // that begins the same way.
    EXPECT_NE(Trace().find(c.query), std::string::npos) << Trace();
  }
}

// Follows a device error code through the mapping table into the companion state. Code 56 becomes
// 201, 10 becomes 202 and the unlisted 9999 becomes 200. Code 102 maps to 0, which means success:
// the query returns 1 and the status keeps its earlier value.
TEST_F(BidiUpdate, FailedCallsBecomeCompanionStatus) {
  const struct {
    const char* name;
    const char* device;
    int result;
    bool recorded;
    uint32_t status;
  } cases[] = {
      {"open 56", "Fail=open:56\n", 0, true, 201},
      {"open 14", "Fail=open:14\n", 0, true, 201},
      {"model 5", "Fail=model:5\n", 0, true, 200},
      {"query 10", "Fail=query:10\n", 0, true, 202},
      {"query unlisted", "Fail=query:9999\n", 0, true, 200},
      {"query ERROR_SEM_IS_SET counts as success", "Fail=query:102\n", 1, false, 77},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", c.device);
    // 77 is none of the statuses expected from the table, so finding it again proves that nothing
    // was stored.
    state_.last_error = 77;
    // The probe opens too: a failing open is seen by the query only when
    // the probe is passed by.
    EnvBidiOutcome o;
    EXPECT_EQ(EnvBidiRunQueryEx(0, ctx_, &o), c.result);
    EXPECT_EQ(o.error_recorded, c.recorded);
    EXPECT_EQ(state_.last_error, c.status);
  }
  // The update's probe opens first: a device that always fails its open is
  // mapped there, so the refresh's caller learns the status all the same.
  // An open that succeeds with status 0 is no failed call.
  const struct {
    const char* name;
    const char* device;
    bool recorded;
    uint32_t status;
  } probes[] = {
      {"probe open 56", "Fail=open:56\n", true, 201},
      {"probe open 10", "Fail=open:10\n", true, 202},
      {"probe status 0", "OpenStatus=0\n", false, 77},
  };
  for (const auto& c : probes) {
    SCOPED_TRACE(c.name);
    WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", c.device);
    state_.last_error = 77;
    EnvBidiOutcome o;
    EXPECT_EQ(EnvBidiUpdateEx(ctx_, nullptr, kEnvBidiFromDevice, &o), 0);
    EXPECT_EQ(o.stop, EnvBidiStop::kNoAnswer);
    EXPECT_EQ(o.error_recorded, c.recorded);
    EXPECT_EQ(state_.last_error, c.status);
    EXPECT_EQ(EnvBidiProbeDevice(ctx_, 0), FALSE);
    EXPECT_EQ(state_.last_error, c.status) << "the probe alone records nothing";
  }
  // Without the companion state nothing is stored, and nothing breaks.
  ctx_->ws->api_driver_state = nullptr;
  WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", "Fail=open:56\n");
  EnvBidiOutcome o;
  EXPECT_EQ(EnvBidiRunQueryEx(0, ctx_, &o), 0);
  // The flag reports a status that was stored, not merely a call that failed: the open fails here
  // as well, but there is no state to receive the 201.
  EXPECT_FALSE(o.error_recorded);
}

// The user-interface module's builds of the query and its device readers
// keep a failed call out of the status; the update's probe still maps it.
TEST_F(BidiUpdate, UserInterfaceQueryKeepsFailuresOut) {
  // The module operations are installed for the whole process, not for this context, so they must
  // be put back at the end. The checks in between are EXPECTs, which do not leave the test early.
  StgInstallModuleOps(&kStgUiModuleOps);
  for (const char* device : {"Fail=model:5\n", "Fail=query:10\n"}) {
    SCOPED_TRACE(device);
    WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", device);
    state_.last_error = 77;
    EnvBidiOutcome o;
    EXPECT_EQ(EnvBidiRunQueryEx(0, ctx_, &o), 0);
    EXPECT_FALSE(o.error_recorded);
    EXPECT_EQ(state_.last_error, 77u);
  }
  WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", "Fail=open:56\n");
  EnvBidiOutcome o;
  EXPECT_EQ(EnvBidiUpdateEx(ctx_, nullptr, kEnvBidiFromDevice, &o), 0);
  EXPECT_TRUE(o.error_recorded);
  EXPECT_EQ(state_.last_error, 201u);
  StgInstallModuleOps(&kStgSettingsModuleOps);
}

// Code 0 ends the table, so it can never match a row; it gets 200 like the unlisted 11 and -1.
// Code 102 is the one case here that maps to 0.
TEST(BidiErrorTable, TwentyRowsEndedByZeroAndUnlistedIs200) {
  const EnvErrorMapRow* table = EnvBidiErrorTable();
  size_t rows = 0;
  while (table[rows].code != 0) ++rows;
  // The constant counts the rows without the terminator, which is where the loop stops.
  EXPECT_EQ(rows, kEnvBidiErrorRows);
  const struct {
    int32_t code;
    int32_t status;
  } cases[] = {{2, 200},  {7, 200},   {14, 201}, {10, 202}, {5, 200},  {103, 200},
               {59, 200}, {101, 200}, {102, 0},  {17, 200}, {55, 200}, {56, 201},
               {57, 200}, {8, 200},   {9, 200},  {58, 200}, {60, 200}, {1, 200},
               {6, 200},  {18, 200},  {0, 200},  {11, 200}, {-1, 200}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(EnvMapErrorCode(c.code, table), c.status);
  }
}

// A reading step that writes into area 2 and the function bits, then fails
// or goes on.
int g_step_result = 0;
// Takes the place of the real device readers and ignores the device. It is installed as a plain
// function pointer, so its result comes from g_step_result, which a test must set before the
// update.
int WritingStep(const EnvBidiApi*, EnvBidiDevice, EnvBidiResult, StgContext* ctx) {
  StgSetValue(ctx, kStgIdPrinterMemory, 4096);
  StgSetValue(ctx, kStgIdTrayField0, 1);
  StgSetBidiConfiguredFlag(ctx, 0x45);
  return g_step_result;
}

// The step changes settings and then reports failure, so the old values have to come back: memory
// returns from 4096 to 1024 and the tray field from 1 to 0. The configured flag lies outside the
// restored area and keeps 0x45.
TEST_F(BidiUpdate, AFailingReadingStepRollsAreaTwoBack) {
  StgSetValue(ctx_, kStgIdPrinterMemory, 1024);
  StgSetBidiConfiguredFlag(ctx_, 0);
  const std::vector<BYTE> before(Live() + kStgArea2Base, Live() + kStgArea2Base + kStgArea2Size);
  env_test::SetBidiReadStep(WritingStep);
  g_step_result = 0;
  const EnvBidiOutcome o = Update();
  EXPECT_EQ(o.result, 0);
  EXPECT_EQ(o.stop, EnvBidiStop::kReadFailed);
  // The version texts a failed query empties are the only change.
  SetText(kStgIdSystemVersion, u"");
  std::vector<BYTE> after(Live() + kStgArea2Base, Live() + kStgArea2Base + kStgArea2Size);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrinterMemory), 1024u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdTrayField0), 0u);
  EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), 0x45) << "the function bits are not rolled back";
  EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), 0);
  uint32_t flag = 0;
  // A failed reading must leave no flag in printer data, or a later availability check would take
  // the device as configured.
  EXPECT_FALSE(EnvGetBidiFlag(printer_, &flag));

  // A step that goes on: the settings reach printer data, and a new
  // context reads them.
  g_step_result = 1;
  ASSERT_EQ(Update().result, 1);
  // A new context has to load its values, so 4096 here proves that the update saved the setting
  // and did not just change ctx_.
  StgContext* fresh = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(StgGetValue(fresh, kStgIdPrinterMemory), 4096u);
  StgDestroyContext(fresh, kStgReleaseFreeNow);
}

// Shows the order of places for the result: printer data first, the bidi INI when printer data is
// refused, and nowhere when server-client mode rules out the INI as well. The update returns 1
// even when nothing could be recorded.
TEST_F(BidiUpdate, ResultIsRecordedWhereTheCallerMayWrite) {
  env_test::SetBidiReadStep(WritingStep);
  g_step_result = 1;
  WCHAR ini[kEnvPathChars];
  ASSERT_TRUE(EnvGetBidiIniPath(ini, ctx_));

  // A caller who may write printer data: printer data, and no INI section.
  ASSERT_TRUE(EnvWriteBidiIniFlag(ctx_, TRUE));
  EnvBidiOutcome o = Update();
  EXPECT_EQ(o.recorded, EnvBidiRecord::kPrinterData);
  uint32_t flag = 0;
  BYTE func = 0;
  EXPECT_TRUE(EnvGetBidiFlag(printer_, &flag));
  EXPECT_EQ(flag, 1u);
  EXPECT_TRUE(EnvGetBidiFunc(printer_, &func));
  EXPECT_EQ(func, 0x45);
  EXPECT_FALSE(EnvHasBidiIniFlag(ctx_));
  EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), 1);

  // One who may not: the bidi INI carries the result.
  ASSERT_EQ(SetPrinterDataW(printer_, u"BidiFlag", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  platform::test::SetPrinterDataWriteDenied(true);
  o = Update();
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.recorded, EnvBidiRecord::kBidiIni);
  EXPECT_TRUE(EnvGetBidiIniFlag(ctx_));
  EXPECT_EQ(EnvGetBidiIniFunc(ctx_), 0x45);
  WCHAR text[32] = {};
  EnvIniReadString(u"Office", u"tdmPrinterMemory", u"", text, 32, ini);
  // Settings are kept in the INI as decimal text, next to the flag and the function bits.
  EXPECT_EQ(Utf16ToUtf8(text), "4096");
  EnvIniReadString(u"Office", u"BidiExFlag", u"", text, 32, ini);
  EXPECT_EQ(Utf16ToUtf8(text), "1");

  // In server-client mode nothing is kept there.
  EnvClearBidiIni(ctx_);
  StgSetRemotePrinterFlag(ctx_, 1);
  o = Update();
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.recorded, EnvBidiRecord::kNone);
  EXPECT_FALSE(EnvHasBidiIniFlag(ctx_));
}

// Follows a result from the INI into printer data. A context created without write access uses the
// values and leaves them for others; one created with write access stores them and removes the
// section.
TEST_F(BidiUpdate, NextContextLoadAppliesAndClearsThePendingResult) {
  env_test::SetBidiReadStep(WritingStep);
  g_step_result = 1;
  platform::test::SetPrinterDataWriteDenied(true);
  ASSERT_EQ(Update().recorded, EnvBidiRecord::kBidiIni);
  // Takes the writing step out again, so that the 4096 seen below comes from the stored result and
  // not from another reading.
  env_test::SetBidiReadStep(nullptr);

  // Still denied: the context takes the result, the INI keeps it.
  StgContext* denied = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(denied, nullptr);
  EXPECT_EQ(StgGetValue(denied, kStgIdPrinterMemory), 4096u);
  EXPECT_EQ(StgGetBidiConfiguredFlag(denied), 0x45);
  EXPECT_TRUE(EnvGetBidiIniFlag(denied));
  StgDestroyContext(denied, kStgReleaseFreeNow);

  // A caller who may write: stored in printer data, the section goes.
  platform::test::SetPrinterDataWriteDenied(false);
  const uint32_t one = 1;
  ASSERT_TRUE(EnvSetBidiFlag(printer_, one, ctx_));
  StgContext* writer = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(StgGetValue(writer, kStgIdPrinterMemory), 4096u);
  EXPECT_FALSE(EnvHasBidiIniFlag(writer));
  StgDestroyContext(writer, kStgReleaseFreeNow);
  // The section is already gone when this context loads, so a value that the writer had merely
  // taken over without saving would be lost here.
  StgContext* later = StgCreateContext(printer_, printer_, nullptr, 0);
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(StgGetValue(later, kStgIdPrinterMemory), 4096u) << "read from printer data now";
  StgDestroyContext(later, kStgReleaseFreeNow);
}

// Checks where availability is looked up. The INI flag wins over printer data, except in
// server-client mode, where it is ignored. The device is queried when neither place has an answer
// and the caller allows it.
TEST_F(BidiUpdate, CheckAvailability) {
  WCHAR ini[kEnvPathChars];
  ASSERT_TRUE(EnvGetBidiIniPath(ini, ctx_));
  const struct {
    const char* name;
    // Bit 0 alone decides: 3 (binary 11) means available, 2 (binary 10) does not.
    int printer_flag;          // -1: none
    const char16_t* ini_flag;  // null: none
    BYTE server_client;
    BOOL allowed;
    int result;
    BYTE active;
    bool queried;
  } cases[] = {
      {"printer data bit 0", 3, nullptr, 0, FALSE, 1, 1, false},
      {"printer data without bit 0, no query", 2, nullptr, 0, FALSE, 0, 0, false},
      {"nothing recorded, query allowed", -1, nullptr, 0, TRUE, 1, 1, true},
      {"INI flag wins over printer data", 1, u"0", 0, FALSE, 0, 0, false},
      {"INI flag set", -1, u"1", 0, FALSE, 1, 1, false},
      {"server-client mode reads printer data", -1, u"1", 1, FALSE, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePrinterDataW(printer_, u"BidiFlag");
    if (c.printer_flag >= 0) {
      ASSERT_TRUE(EnvSetBidiFlag(printer_, c.printer_flag, ctx_));
    }
    EnvClearBidiIni(ctx_);
    if (c.ini_flag != nullptr) {
      ASSERT_TRUE(EnvIniWriteString(u"Office", u"BidiFlag", c.ini_flag, ini));
    }
    StgSetRemotePrinterFlag(ctx_, c.server_client);
    // Starts from the opposite of the expected value, so each row proves that the byte was
    // written.
    StgSetBidiActive(ctx_, 1 - c.active);
    WriteDevice(std::string("Model=").append(bidi_testing::kModel).append("\n"));
    EXPECT_EQ(EnvBidiCheckAvailability(ctx_, c.allowed), c.result);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), c.active);
    EXPECT_EQ(Trace().find("query") != std::string::npos, c.queried);
  }
  // A recorded result does not make the printer bidi-active while
  // auto-configuration is switched off.
  StgSetRemotePrinterFlag(ctx_, 0);
  EnvClearBidiIni(ctx_);
  ASSERT_TRUE(EnvSetBidiFlag(printer_, 1, ctx_));
  // Each pass turns off one switch and leaves the other on, so either must be enough by itself.
  // The return value stays 1 in both; the cleared state byte is what shows the difference.
  for (bool feature_off : {true, false}) {
    SCOPED_TRACE(feature_off ? "feature 37" : "support switch");
    stg_test::OverrideFeatureBit(kEnvBidiOffFeature, feature_off);
    SetPrivateFlag(kEnvBidiSupportKey, feature_off ? u"1" : u"0");
    StgSetBidiActive(ctx_, 1);
    EXPECT_EQ(EnvBidiCheckAvailability(ctx_, FALSE), 1);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), 0);
  }
}

// The wait window needs both the user-interface operations and the kEnvBidiWithState flag. The
// update succeeds in all rows, with or without a window.
TEST_F(BidiUpdate, WaitWindowOnlyInTheUserInterfaceModule) {
  const struct {
    const char* name;
    const StgModuleOps* ops;
    uint16_t flags;
    int shown;
  } cases[] = {
      {"user interface with state", &kStgUiModuleOps, kEnvBidiWithState, 1},
      {"user interface without state", &kStgUiModuleOps, kEnvBidiFromDevice, 0},
      {"settings module", &kStgSettingsModuleOps, kEnvBidiWithState, 0},
      {"graphics module", &kStgGraphicsModuleOps, kEnvBidiWithState, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(c.ops);
    stg_test::ResetWaitWindowCalls();
    // The pointer is passed in each row, also where no window appears, so having a state record is
    // not enough to show one.
    int state_record = 0;
    EXPECT_EQ(EnvBidiUpdate(ctx_, &state_record, c.flags), 1);
    const stg_test::WaitWindowCalls calls = stg_test::GetWaitWindowCalls();
    EXPECT_EQ(calls.shown, c.shown);
    // Each window shown must also be closed by the time the update returns.
    EXPECT_EQ(calls.closed, c.shown);
    if (c.shown != 0) {
      EXPECT_EQ(calls.string_id, 7001u);
    }
  }
  StgInstallModuleOps(&kStgSettingsModuleOps);
  EXPECT_EQ(EnvBidiQueryDeviceForState(ctx_, nullptr), 1);
}

// Builds all the conditions for a live server connection and expects the update to stop with
// success before the device library is called.
TEST_F(BidiUpdate, LiveServerSyncSkipsTheQuery) {
  stg_test::OverrideFeatureBit(0, true);
  // A terminal server, the switch and the component, a live connection.
  std::filesystem::copy_file(TAVO_HOST_KV00C150, folder_ / "KV00C150.dll");
  ASSERT_TRUE(platform::SetMachineFact("TerminalServer", u"1"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HALVO\\Vantu Printer Driver", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const uint32_t one = 1;
  RegSetValueExW(key, u"VOSKER_FLG", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4);
  RegCloseKey(key);
  WCHAR library[kEnvPathChars];
  ASSERT_TRUE(EnvGetServerSyncDllPath(library, kEnvPathChars, ctx_));
  // Opening an output stream does not create directories, so the parent must exist first. The
  // single byte written is no loadable library, yet the state below is still 1.
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(library)));
  std::ofstream(*platform::MapPath(library)) << "x";
  ASSERT_EQ(SetPrinterDataW(printer_, u"VoskerConnection", REG_BINARY,
                            reinterpret_cast<const BYTE*>(&one), 4),
            ERROR_SUCCESS);
  // Must come after the facts above are in place and before the state is read, or an answer cached
  // earlier could be used.
  env_test::ResetSystemCaches();
  // Guards the setup: without state 1 the update would take another path and the checks below
  // would say nothing about server sync.
  ASSERT_EQ(EnvGetServerSyncState(ctx_), 1);
  StgSetBidiActive(ctx_, 1);
  const EnvBidiOutcome o = Update();
  EXPECT_EQ(o.result, 1);
  EXPECT_EQ(o.stop, EnvBidiStop::kServerSync);
  EXPECT_EQ(Trace(), "");
  // Unlike the switch stops in the Gate test, which also return 1 but clear this byte, a live
  // connection leaves it as it was.
  EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), 1) << "nothing changes";
}

}  // namespace
