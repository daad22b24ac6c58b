// The state bytes as the module reads and sets them.
#include "ui64/setup/ui_state_flags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/stg/devmode_state.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/store/registry.h"
#include "tests/support/machine_files.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

using tavo_test::WriteMachineWord;

using UiStateFlags = ui_testing::UiPrinterTest;

// The table is addressed by index, and index i has to give both id kStgFirstStateId + i and offset
// kStgFirstStateOffset + i. Later tests walk the ids from kStgFirstStateId to kStgLastStateId and
// rely on that run having no gaps.
TEST(UiStateByteMap, NamesEachByteOnceInByteOrder) {
  std::set<std::string> names;
  for (size_t i = 0; i < kUiStateByteCount; ++i) {
    SCOPED_TRACE(i);
    const UiStateByte b = UiGetStateByteInfo(i);
    EXPECT_EQ(b.id, kStgFirstStateId + i);
    EXPECT_EQ(b.offset, kStgFirstStateOffset + i);
    const std::string member = b.member;
    // rfind with start position 0 can only match at the beginning, so this is a prefix test.
    EXPECT_EQ(member.rfind("tdm", 0), 0u) << member;
    // insert reports false in second when the name is already in the set, which is how a duplicate
    // member shows.
    EXPECT_TRUE(names.insert(member).second) << member;
  }
  EXPECT_STREQ(UiGetStateByteInfo(0).member, "tdmVistrelInstalled");
  EXPECT_STREQ(UiGetStateByteInfo(1).member, "tdmCallSrc");
  EXPECT_STREQ(UiGetStateByteInfo(kUiStateByteCount - 1).member, "tdmBidiFunc");
  // One past the last index is a permitted call and answers with id 0 instead of reading beyond
  // the table.
  EXPECT_EQ(UiGetStateByteInfo(kUiStateByteCount).id, 0u);
}

// The caller owns the result and has to give it back through UiDestroyContext.
StgContext* NewContext(HANDLE printer) {
  return UiCreateSettingsContext(printer, printer, 0, kStgModeUi, nullptr, nullptr);
}

// Each setter takes no value, so a row pairs it with the id it should write and the constant it
// should leave there. The second half goes the other way: bytes written by id are read through the
// Dlg getters.
TEST_F(UiStateFlags, ConstantSettersAndGettersMeetInTheLiveBlock) {
  StgContext* ctx = NewContext(printer_);
  ASSERT_NE(ctx, nullptr);
  struct Case {
    const char* name;
    void (*set)(StgContext*);
    uint32_t id;
    BYTE expected;
  };
  const Case cases[] = {
      {"call source off", UiSetCallSrcOff, kStgIdCallSrc, 0},
      {"present UI mode", UiSetPresentUIModeOn, kStgIdPresentUIMode, 1},
      {"user code fix", UiSetUserCodeFixOn, kStgIdUserCodeFIX, 1},
      {"user code get", UiSetUserCodeGetOn, kStgIdUserCodeGet, 1},
      {"property type", UiSetPropertyTypeOn, kStgIdPropertyType, 1},
      {"user code library", UiSetUserCodeDllOn, kStgIdUserCodeDLL, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from the opposite of the expected value, 1 for the call source and 0 for the others,
    // so a setter that writes nothing or hits another byte fails.
    StgSetStateByte(ctx, c.id, static_cast<BYTE>(1 - c.expected));
    c.set(ctx);
    EXPECT_EQ(StgGetStateByte(ctx, c.id), c.expected);
  }
  // These three have no setter in the table above and are written by id. The present UI mode and
  // user code get bytes read further down are still 1 from the loop.
  StgSetStateByte(ctx, kStgIdJotwell, 1);
  StgSetStateByte(ctx, kStgIdBiDirect, 1);
  StgSetStateByte(ctx, kStgIdNoPermission, 1);
  EXPECT_EQ(DlgGetLoggingFlag(ctx), 1);
  EXPECT_EQ(DlgGetBiDirectFlag(ctx), 1);
  EXPECT_EQ(DlgGetNoPermissionFlag(ctx), 1);
  EXPECT_EQ(DlgGetPresentUIMode(ctx), 1);
  EXPECT_EQ(DlgGetUserCodeGetFlag(ctx), 1);
  // A null context is allowed here and reads as 0.
  EXPECT_EQ(DlgGetLoggingFlag(nullptr), 0);
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// Work without a user interface: every byte set for it; only this module
// looks for the companion tools.
TEST_F(UiStateFlags, SessionFlagsLookForTheCompanionTools) {
  // This count is what turns the kStgIdFolvaneInstalled byte to 1. Nothing similar is written for
  // Vistrel, so its byte is expected to be 0.
  WriteMachineWord(u"Software\\HALVO\\Omnivel\\Folvane", u"INSTALL_COUNT", 1);
  StgContext* ctx = NewContext(printer_);
  ASSERT_NE(ctx, nullptr);
  StgSetValue(ctx, kStgIdUIModeChange, 1);
  StgSetValue(ctx, kStgIdLogCodeUse, 0);
  // No row below expects 7, so a listed byte that the initialiser skips keeps the 7 and fails.
  for (uint32_t id = kStgFirstStateId; id <= kStgLastStateId; ++id) StgSetStateByte(ctx, id, 7);
  UiInitSessionFlags(ctx);
  struct Expect {
    uint32_t id;
    BYTE value;
  };
  const Expect expected[] = {
      {kStgIdCallSrc, 1},          {kStgIdOSKind, 2},           {kStgIdBatchInst, 1},
      {kStgIdJotwell, 0},          {kStgIdBiDirect, 0},         {kStgIdNoPermission, 0},
      {kStgIdPresentUIMode, 1},    {kStgIdUserCodeFIX, 0},      {kStgIdUserCodeGet, 0},
      {kStgIdFolvaneInstalled, 1}, {kStgIdVistrelInstalled, 0}, {kStgIdPropertyType, 0},
      {kStgIdUserCodeDLL, 0},      {kStgIdServerClientMode, 0},
  };
  for (const Expect& e : expected) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(StgGetStateByte(ctx, e.id), e.value);
  }
  // The library's own initialiser (another module's table) writes 0 there.
  StgInstallModuleOps(&kStgSettingsModuleOps);
  // The install count is still in the registry, so the 0 expected next comes from the installed
  // table and not from an absent tool.
  UiInitSessionFlags(ctx);
  EXPECT_EQ(StgGetStateByte(ctx, kStgIdFolvaneInstalled), 0);
  // The table is installed without naming a context, so it would stay in force for whatever runs
  // next if it were not put back.
  StgInstallModuleOps(&UiModuleOps());
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// The reset gives a setting under an administrator lock the description's
// value; the library's reset of another module keeps the locked value.
TEST_F(UiStateFlags, ResetOverwritesLockedSettings) {
  StgContext* ctx = NewContext(printer_);
  ASSERT_NE(ctx, nullptr);
  // A first reset, before this test sets the lock, yields the description's own tray to compare
  // with later.
  UiResetSettingsToDefaults(ctx);
  const uint64_t description_tray = StgGetValue(ctx, kStgIdDefaultSource);
  // Must differ from the description's tray or the two outcomes could not be told apart: a
  // description of 4 gives 7, any other value gives 4.
  const uint64_t other_tray = description_tray == 4 ? 7 : 4;
  for (const StgModuleOps* ops : {&UiModuleOps(), &kStgSettingsModuleOps}) {
    SCOPED_TRACE(ops->name);
    StgInstallModuleOps(ops);
    // Lock and tray are set again in each round, so the second does not depend on what the first
    // reset left behind. The direct write succeeds although the lock is already on; the lock
    // matters to the reset only.
    ASSERT_TRUE(StgSetValue(ctx, kStgIdLock000InfoBitTray, 1));
    ASSERT_TRUE(StgSetValue(ctx, kStgIdDefaultSource, other_tray));
    UiResetSettingsToDefaults(ctx);
    EXPECT_EQ(StgGetValue(ctx, kStgIdDefaultSource),
              ops == &UiModuleOps() ? description_tray : other_tray);
    // The session flags are part of the reset.
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdBatchInst), 1);
  }
  StgInstallModuleOps(&UiModuleOps());
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// tdmCallSrc of the document paths over the version facts: forced on
// Windows 2000 before SP4, by DM_USER_DEFAULT elsewhere, except on SP4 when
// the host is not the Explorer.
TEST_F(UiStateFlags, CallSourceRuleFollowsTheSystem) {
  // The version facts are strings, as SetFact takes them. call_src and os_kind are the bytes
  // expected after the entry step.
  struct Case {
    const char* name;
    const char16_t* major;
    const char16_t* minor;
    const char16_t* service_pack;
    const char16_t* program;
    uint32_t fmode;
    BYTE call_src;
    BYTE os_kind;
  };
  constexpr const char16_t* kExplorer = u"C:\\Windows\\explorer.exe";
  constexpr const char16_t* kApp = u"C:\\Program Files\\Edit\\edit.exe";
  // Neighbouring rows differ in few facts to isolate the rule. On 5.0 SP3 a mode of 0 still gives
  // 1; on 5.0 SP4 the user default gives 0 for the application and 1 for the Explorer; 5.1 SP1
  // gives 1 for the application again. The kind byte is 1 for major version 4 and 2 for 5 and 10.
  const Case cases[] = {
      {"Windows 10, application", u"10", u"0", u"0", kApp, 0, 0, 2},
      {"Windows 10, user default", u"10", u"0", u"0", kApp, kUiModeUserDefault, 1, 2},
      {"Windows 2000 SP3, forced", u"5", u"0", u"3", kApp, 0, 1, 2},
      {"Windows 2000 SP4, user default, application", u"5", u"0", u"4", kApp, kUiModeUserDefault, 0,
       2},
      {"Windows 2000 SP4, user default, Explorer", u"5", u"0", u"4", kExplorer, kUiModeUserDefault,
       1, 2},
      {"Windows 2000 SP4, Explorer without user default", u"5", u"0", u"4", kExplorer, 0, 0, 2},
      {"Windows XP SP1, user default, application", u"5", u"1", u"1", kApp, kUiModeUserDefault, 1,
       2},
      {"NT 4, user default", u"4", u"0", u"6", kApp, kUiModeUserDefault, 1, 1},
  };
  StgContext* ctx = NewContext(printer_);
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All four facts are written for every row, so none carries over from the row before.
    SetFact("OsMajor", c.major);
    SetFact("OsMinor", c.minor);
    SetFact("OsServicePackMajor", c.service_pack);
    SetFact("ProgramPath", c.program);
    // 9 is neither possible result, so the entry step has to write the byte even where the answer
    // is 0.
    StgSetStateByte(ctx, kStgIdCallSrc, 9);
    UiSetEntryStateFlags(ctx, UiFlagEntry::kDocumentSheet, {c.fmode, 0, nullptr});
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdCallSrc), c.call_src);
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdOSKind), c.os_kind);
  }
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

// What each entry sets before the merge, and the user-code bytes after it.
TEST_F(UiStateFlags, EntriesSetTheirBytes) {
  struct Case {
    const char* name;
    UiFlagEntry entry;
    UiFlagCall call;
    BYTE call_src, no_permission, property_type, user_code_dll;
  };
  // Seeded into every state byte first. A row that expects kKept therefore says that the entry
  // leaves that byte alone.
  constexpr BYTE kKept = 9;
  // The document sheet takes its permission byte from the mode: kUiSheetNoPermission alone gives
  // 0, kUiModeNoPermission gives 1. The device sheet row sets both bits and does not tell them
  // apart. The device sheet also has call source 1 with a mode of 0, where the document sheet has
  // 0.
  const Case cases[] = {
      {"device sheet", UiFlagEntry::kDeviceSheet, {0, 0, nullptr}, 1, 0, 1, kKept},
      {"device sheet without permission",
       UiFlagEntry::kDeviceSheet,
       {kUiModeNoPermission, kUiSheetNoPermission, nullptr},
       1,
       1,
       1,
       kKept},
      {"document sheet",
       UiFlagEntry::kDocumentSheet,
       {0, kUiSheetNoPermission, nullptr},
       0,
       0,
       0,
       1},
      {"document sheet without permission",
       UiFlagEntry::kDocumentSheet,
       {kUiModeNoPermission | kUiModeUserDefault, 0, nullptr},
       1,
       1,
       0,
       1},
      {"document properties",
       UiFlagEntry::kDocumentProperties,
       {kUiModeNoPermission, 0, nullptr},
       0,
       1,
       kKept,
       1},
      {"no entry step",
       UiFlagEntry::kNone,
       {kUiModeNoPermission, 0, nullptr},
       kKept,
       kKept,
       kKept,
       kKept},
  };
  StgContext* ctx = NewContext(printer_);
  ASSERT_NE(ctx, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (uint32_t id = kStgFirstStateId; id <= kStgLastStateId; ++id)
      StgSetStateByte(ctx, id, kKept);
    StgSetStateByte(ctx, kStgIdUserCodeGet, 1);
    // The return value is the user code get byte as it was on entry, here the 1 just written. The
    // caller has to hold it across the merge and hand it to UiFinishEntryStateFlags.
    const BYTE before = UiSetEntryStateFlags(ctx, c.entry, c.call);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdCallSrc), c.call_src);
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdNoPermission), c.no_permission);
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdPropertyType), c.property_type);
    // No companion tool is installed on the test machine.
    if (c.entry != UiFlagEntry::kNone) {
      // The seed was 9, so a 0 shows that the entry looked for the tool and wrote its answer.
      EXPECT_EQ(StgGetStateByte(ctx, kStgIdFolvaneInstalled), 0);
      EXPECT_EQ(StgGetStateByte(ctx, kStgIdVistrelInstalled), 0);
    }
    // The merge may have changed it; the document paths put it back.
    StgSetStateByte(ctx, kStgIdUserCodeGet, 0);
    UiFinishEntryStateFlags(ctx, c.entry, before);
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdUserCodeDLL), c.user_code_dll);
    // An expected kKept in user_code_dll also marks the rows that are not document paths. There
    // the 0 written after the entry step stays; on the document paths the saved 1 returns.
    EXPECT_EQ(StgGetStateByte(ctx, kStgIdUserCodeGet), c.user_code_dll == kKept ? 0 : 1);
  }
  UiDestroyContext(ctx, kStgReleaseFreeNow);
}

}  // namespace
