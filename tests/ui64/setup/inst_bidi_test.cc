// The user-interface module's bidi layer: the decision at sheet open, the
// fetch with the wait window, the extended flag and its INI twin, the tray
// copies and the bidi INI.
#include "ui64/setup/inst_bidi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env/bidi.h"
#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_records.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "tests/common/env/bidi_fixture.h"
#include "tests/support/whole_file.h"
#include "ui64/setup/inst_folders.h"

namespace {

// Puts a printer's stored bidi state and the device's answers into known shapes, then calls the
// setup functions and compares what they leave in the context, the printer data and the INI files.
// The fixture installs the user-interface module's operations around a test and gives helpers to
// write strings and the stored flags. The table-driven tests rewrite their inputs for each case on
// one shared context, so a case must set or clear what an earlier one may have changed. The last
// two tests cover the rights on the bidi INI and the warning box.
class InstBidi : public bidi_testing::BidiTest {
 protected:
  // The operations are installed once the base fixture is up and removed before it goes down, so
  // the global pointer is set only while the fixture's context can be used.
  void SetUp() override {
    BidiTest::SetUp();
    StgInstallModuleOps(&kStgUiModuleOps);
  }
  void TearDown() override {
    StgInstallModuleOps(nullptr);
    BidiTest::TearDown();
  }
  // The buffer starts zeroed, so a string that is never written reads as "", which the clearing
  // checks rely on.
  std::string Text(uint32_t id) {
    WCHAR buffer[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), buffer, 64);
    return Utf16ToUtf8(buffer);
  }
  // A failed assertion here only leaves this helper. The calling test goes on with the failure
  // recorded; the same holds for Store.
  void SetText(uint32_t id, const char16_t* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text), nullptr);
  }
  // The printer's bidi state: printer data ("BidiFlag", "BidiExFlag";
  // -1: none) and the bidi INI's keys (-1: none).
  struct Stored {
    int data_flag = -1;
    int data_ex = -1;
    int ini_flag = -1;
    int ini_ex = -1;
  };
  // Brings the printer to exactly the given state: the old values are removed first, so a field
  // left at -1 really is missing and not a leftover of the previous case. With data_flag 0 and
  // ini_flag 1, the printer data holds "BidiFlag" 0, the INI holds 1, and neither place has an
  // extended flag.
  void Store(const Stored& s) {
    DeletePrinterDataW(ctx_->printer, kEnvBidiFlagValue);
    DeletePrinterDataW(ctx_->printer, kInstBidiExFlagValue);
    EnvClearBidiIni(ctx_);
    if (s.data_flag >= 0) {
      ASSERT_TRUE(EnvSetBidiFlag(ctx_->printer, static_cast<uint32_t>(s.data_flag), ctx_));
    }
    if (s.data_ex >= 0) {
      ASSERT_TRUE(InstWriteBidiExFlagData(ctx_->printer, static_cast<DWORD>(s.data_ex)));
    }
    WCHAR ini[kEnvPathChars] = {};
    ASSERT_TRUE(EnvGetBidiIniPath(ini, ctx_));
    const std::u16string section = EnvGetPrinterSectionName(ctx_);
    // The plain flag has the same name in the printer data and in the INI, while the extended flag
    // has its own constant for each place.
    for (auto [key, value] :
         {std::pair{kEnvBidiFlagValue, s.ini_flag}, std::pair{kEnvBidiExFlagKey, s.ini_ex}}) {
      if (value < 0) continue;
      ASSERT_TRUE(
          EnvIniWriteString(section.c_str(), key, Utf8ToUtf16(std::to_string(value)).c_str(), ini));
    }
  }
  void SetRemote(bool remote) { StgSetStateByte(ctx_, kStgIdServerClientMode, remote ? 1 : 0); }
};

// The order of the sources shows in the cases. An INI flag of 1 settles the matter without the
// device although the printer data says 0, and an INI flag of 0 leads to a query although the
// printer data says 1. Without an INI key the printer data decides.
TEST_F(InstBidi, SheetOpenTakesTheStoredStateOrAsksThePages) {
  struct Case {
    const char* name = "";
    bool feature_off = false;
    const char16_t* support = u"1";
    bool remote = false;
    Stored stored{};
    BYTE func = 0;
    bool asked = false;  // the pages' refresh asked the device
    BYTE active = 0;
    BYTE func_bits = 0;
  };
  // In the "printer data valid" case the function value 5 is stored beside "BidiFlag" 1 and must
  // turn up as 5 in the state byte. In the other unasked cases both stay 0.
  const Case cases[] = {
      {.name = "bidi built out", .feature_off = true, .stored = {.data_flag = 0}},
      {.name = "no support", .support = u"0", .stored = {.data_flag = 0}},
      {.name = "INI state valid", .stored = {.data_flag = 0, .ini_flag = 1}, .active = 1},
      {.name = "INI state invalid",
       .stored = {.data_flag = 1, .ini_flag = 0},
       .asked = true,
       .active = 1},
      {.name = "printer data valid",
       .stored = {.data_flag = 1},
       .func = 5,
       .active = 1,
       .func_bits = 5},
      {.name = "printer data invalid", .stored = {.data_flag = 0}, .asked = true, .active = 1},
      {.name = "printer data unreadable", .asked = true, .active = 1},
      {.name = "a connection's printer never reads the INI",
       .remote = true,
       .stored = {.data_flag = 0, .ini_flag = 1},
       .asked = true,
       .active = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::OverrideFeatureBit(kEnvBidiOffFeature, c.feature_off);
    SetPrivateFlag(kEnvBidiSupportKey, c.support);
    // Set in every case, also to false, because the mode byte stays in the shared context.
    SetRemote(c.remote);
    Store(c.stored);
    ASSERT_TRUE(EnvSetBidiFunc(ctx_->printer, c.func, ctx_));
    // Both marks go back to 0, so an active byte of 1 afterwards comes from this call and not from
    // an earlier case.
    StgSetBidiActive(ctx_, 0);
    StgSetBidiConfiguredFlag(ctx_, 0);
    WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n");
    // The result is 1 in every case, even with bidi built out. Only the trace and the state bytes
    // tell the cases apart.
    EXPECT_EQ(InstRefreshBidiInfo(ctx_, nullptr), 1);
    EXPECT_EQ(!Trace().empty(), c.asked);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBiDirect), c.active);
    // After a query the function bits come from the device's answer, which this table does not
    // state.
    if (!c.asked) {
      EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBidiFunc), c.func_bits);
    }
  }
}

// Each case is read, set and read again. The state after setting shows which place was written: an
// existing INI key of a local printer takes the 1 and the printer data keeps its value, otherwise
// the printer data takes it and no INI key is created. For "INI off wins over printer data" the
// INI goes from 0 to 1.
TEST_F(InstBidi, ExtendedFlagInTheIniOrPrinterData) {
  struct Case {
    const char* name = "";
    bool remote = false;
    Stored stored{};
    BOOL enabled = FALSE;
    Stored after_set{};  // what InstSetBidiExFlag leaves
  };
  const Case cases[] = {
      {.name = "printer data off",
       .stored = {.data_flag = 0, .data_ex = 0},
       .after_set = {.data_ex = 1, .ini_ex = -1}},
      {.name = "printer data on",
       .stored = {.data_flag = 0, .data_ex = 1},
       .enabled = TRUE,
       .after_set = {.data_ex = 1, .ini_ex = -1}},
      {.name = "INI off wins over printer data",
       .stored = {.data_flag = 0, .data_ex = 1, .ini_ex = 0},
       .after_set = {.data_ex = 1, .ini_ex = 1}},
      {.name = "INI on",
       .stored = {.data_flag = 0, .data_ex = 0, .ini_ex = 1},
       .enabled = TRUE,
       .after_set = {.data_ex = 0, .ini_ex = 1}},
      {.name = "a connection's printer: printer data even with the INI key",
       .remote = true,
       .stored = {.data_flag = 0, .data_ex = 0, .ini_ex = 1},
       .after_set = {.data_ex = 1, .ini_ex = 1}},
      // "BidiFlag" cannot be read and written back: taken as extended.
      {.name = "no BidiFlag",
       .stored = {.data_ex = 0},
       .enabled = TRUE,
       .after_set = {.data_ex = 1, .ini_ex = -1}},
  };
  WCHAR ini[kEnvPathChars] = {};
  ASSERT_TRUE(EnvGetBidiIniPath(ini, ctx_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetRemote(c.remote);
    Store(c.stored);
    EXPECT_EQ(InstIsBidiExEnabled(ctx_), c.enabled);
    ASSERT_TRUE(InstSetBidiExFlag(ctx_));
    // 7 is neither state of the flag, so a read that leaves the variable alone fails the
    // comparison below.
    DWORD data = 7;
    InstReadBidiExFlagData(ctx_->printer, &data);
    EXPECT_EQ(static_cast<int>(data), c.after_set.data_ex);
    // The default of -1 makes a missing key compare equal to the -1 that stands for "none" in
    // Stored.
    const int in_ini = EnvIniReadInt(EnvGetPrinterSectionName(ctx_), kEnvBidiExFlagKey, -1, ini);
    EXPECT_EQ(in_ini, c.after_set.ini_ex);
    // Whichever place took the flag, the reader must now find it there.
    EXPECT_TRUE(InstIsBidiExEnabled(ctx_));
  }
  // A value of another size reads as missing.
  SetRemote(false);
  // "BidiFlag" has to be present here. Without it the printer would count as extended, as in the
  // last case above, and the final check could not show that the odd value was ignored.
  Store({.data_flag = 0});
  const BYTE one = 1;
  // One byte of value 1 instead of a whole DWORD.
  ASSERT_EQ(SetPrinterDataW(ctx_->printer, kInstBidiExFlagValue, REG_BINARY, &one, 1),
            ERROR_SUCCESS);
  DWORD data = 7;
  EXPECT_FALSE(InstReadBidiExFlagData(ctx_->printer, &data));
  // The failed read sets the output to 0; it does not leave the 7.
  EXPECT_EQ(data, 0u);
  EXPECT_FALSE(InstIsBidiExEnabled(ctx_));
}

// A default tray of 0 is one the device did not name: it copies nothing,
// and the chapter tray the private INI keeps stays too. So does a tray the
// job setting's list does not offer (tray 4 in the covers' byte, 262, 5).
TEST_F(InstBidi, DefaultTraysBecomeTheJobsTrays) {
  struct Case {
    const char* name = "";
    Stored stored{};
    bool batch = false;
    bool none_named = false;
    bool unoffered = false;
    bool copied = false;
  };
  // The "BidiFlag unwritable" case stores no flag at all. As the extended-flag test shows, that
  // counts as extended bidi, so nothing is copied, just as with the flag set to 1.
  const Case cases[] = {
      {.name = "copied", .stored = {.data_flag = 0}, .copied = true},
      {.name = "extended bidi", .stored = {.data_flag = 0, .data_ex = 1}},
      {.name = "BidiFlag unwritable", .stored = {}},
      {.name = "batch-install file", .stored = {.data_flag = 0}, .batch = true},
      {.name = "no tray named", .stored = {.data_flag = 0}, .none_named = true},
      {.name = "trays the lists do not offer", .stored = {.data_flag = 0}, .unoffered = true},
  };
  WCHAR batch_ini[kEnvPathChars] = {};
  // The batch-install mark is kept in the data directory's file under the printer's plain name,
  // whereas the chapter tray is in the private INI under the printer's section name. The two must
  // not be mixed up.
  EnvGetDataFilePath(batch_ini, kEnvPathChars, ctx_->model->private_ini_name, ctx_);
  ASSERT_NE(batch_ini[0], 0);
  LPCWSTR private_ini = EnvGetPrivateIniPath(ctx_);
  LPCWSTR member = StgGetMemberName(&ctx_->tables, kStgIdChapterTray);
  ASSERT_NE(member, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Store(c.stored);
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), u"BatchInstKst",
                                  c.batch ? u"C:\\_tavo\\batch.kst" : nullptr, batch_ini));
    // A null value deletes the key, so finding it after the call proves that the call wrote it.
    EnvIniWriteString(EnvGetPrinterSectionName(ctx_), member, nullptr, private_ini);
    // One default tray can feed several job trays: the cover default of 3 has to reach both the
    // front and the back cover.
    const struct {
      uint32_t from;
      std::vector<uint32_t> to;
      uint64_t value;
      uint64_t unoffered;
    } copies[] = {
        {kStgIdCoverDefTray, {kStgIdCoverInputTray, kStgIdBackCoverInputTray}, 3, 256},
        {kStgIdMPDefTray, {kStgIdMPInputTray}, 4, 262},
        {kStgIdReverseCoverDefTray, {kStgIdReverseCoverInputTray}, 2, 5},
        {kStgIdChapterDefTray1, {kStgIdChapterTray}, 256, 263},
    };
    // Flat list of the five target values in table order. The check loop below walks the same
    // order with n, so the two loops must stay alike.
    std::vector<uint64_t> before;
    for (const auto& copy : copies) {
      // The source is always set, also in the cases that must not copy, so the outcome depends on
      // the case's condition and not on a leftover source value.
      StgSetValue(ctx_, copy.from, c.none_named ? 0 : c.unoffered ? copy.unoffered : copy.value);
      for (uint32_t to : copy.to) before.push_back(StgGetValue(ctx_, to));
    }
    InstApplyBidiResults(ctx_);
    size_t n = 0;
    for (const auto& copy : copies) {
      for (uint32_t to : copy.to) {
        SCOPED_TRACE(to);
        EXPECT_EQ(StgGetValue(ctx_, to), c.copied ? copy.value : before[n]);
        ++n;
      }
    }
    // The chapter tray is also written to the private INI as decimal text: its source value 256
    // reads back as "256", and "-" is the default for a missing key.
    WCHAR chapter[16] = {};
    EnvIniReadString(EnvGetPrinterSectionName(ctx_), member, u"-", chapter, 16, private_ini);
    EXPECT_EQ(Utf16ToUtf8(chapter), c.copied ? "256" : "-");
  }
}

// When bidi is off or unsupported the fetch counts as done and shows no window. A device that
// cannot be opened fails before the window appears, while a failing query comes after it, so there
// the window is shown once and must still be closed.
TEST_F(InstBidi, FetchWithTheWaitWindow) {
  struct Case {
    const char* name = "";
    bool feature_off = false;
    const char16_t* support = u"1";
    const char* device = "";
    BOOL result = FALSE;
    int shown = 0;
    bool cleared = false;
  };
  const Case cases[] = {
      {.name = "bidi built out", .feature_off = true, .result = TRUE},
      {.name = "no support", .support = u"0", .result = TRUE},
      {.name = "no answer", .device = "OpenStatus=0\n", .cleared = true},
      {.name = "query fails", .device = "Fail=query:10\n", .shown = 1, .cleared = true},
      {.name = "versions read", .result = TRUE, .shown = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::OverrideFeatureBit(kEnvBidiOffFeature, c.feature_off);
    SetPrivateFlag(kEnvBidiSupportKey, c.support);
    WriteDevice(std::string("Model=") + bidi_testing::kModel + "\n", c.device);
    stg_test::ResetWaitWindowCalls();
    // A value the fetch must leave as it is, whether the query works or fails.
    state_.last_error = 77;
    // Both versions start with text, so the empty strings checked below can only come from the
    // fetch clearing them.
    SetText(kStgIdSystemVersion, u"S1");
    SetText(kStgIdEmulationVersion, u"E1");
    EXPECT_EQ(InstFetchBidiWithProgress(ctx_, nullptr), c.result);
    const stg_test::WaitWindowCalls calls = stg_test::GetWaitWindowCalls();
    EXPECT_EQ(calls.shown, c.shown);
    EXPECT_EQ(calls.closed, c.shown);
    if (c.cleared) {
      EXPECT_EQ(Text(kStgIdSystemVersion), "");
      EXPECT_EQ(Text(kStgIdEmulationVersion), "");
    }
    // This module's query keeps a failed call out of the status.
    EXPECT_EQ(state_.last_error, 77u);
  }
}

TEST_F(InstBidi, BidiIniMadeWithTheFoldersRights) {
  WCHAR ini[kEnvPathChars] = {};
  ASSERT_TRUE(EnvGetBidiIniPath(ini, ctx_));
  // The first half needs the file to be missing, so that securing the directory has to create it.
  DeleteFileW(ini);
  // Looks for an entry that allows the Users group exactly the modify mask; a wider, narrower or
  // denying entry does not count.
  auto has_open_rights = [&] {
    for (const platform::AceRecord& ace : platform::EffectiveSecurity(ini, false).dacl) {
      if (ace.sid == platform::kSidUsers && ace.mask == kInstModifyAccess && !ace.deny) return true;
    }
    return false;
  };
  // Before Windows 2000 securing the data directory secures only this file.
  platform::test::OverrideFact("OsMajor", u"4");
  env_test::ResetSystemCaches();
  InstSecureDataDirectory(ctx_);
  auto host = platform::MapPath(ini);
  ASSERT_TRUE(host);
  // The new file holds just an empty line, with no section or key yet.
  EXPECT_EQ(tavo_test::ReadWholeFile(*host), "\r\n");
  EXPECT_TRUE(has_open_rights());

  // An existing file keeps its text and gets the rights.
  platform::FileRecord own;
  // The file gets a record with a single entry of another mask. The assertion after the update
  // makes sure the rights are really gone before the second call has to restore them.
  own.owner = platform::kSidUsers;
  own.has_dacl = true;
  own.dacl = {{.deny = false, .mask = 0x1200a9, .sid = platform::kSidUsers, .flags = 0}};
  ASSERT_TRUE(EnvIniWriteString(u"Office", u"BidiFlag", u"1", ini));
  DWORD error = 0;
  ASSERT_TRUE(platform::UpdateRecord(
      ini, [&](platform::FileRecord& r) { r = own; }, &error));
  ASSERT_FALSE(has_open_rights());
  InstEnsureBidiIni(ctx_);
  EXPECT_TRUE(has_open_rights());
  // The default is 0, so a file that was made anew instead of kept would fail here.
  EXPECT_EQ(EnvIniReadInt(u"Office", u"BidiFlag", 0, ini), 1);
}

// The sink below captures nothing and reports through these.
int g_boxes = 0;
std::u16string g_box_text;
UINT g_box_type = 0;

TEST_F(InstBidi, SyncMessageIsAWarning) {
  // Counted afresh: a repeated run of the test starts from none.
  g_boxes = 0;
  g_box_text.clear();
  g_box_type = 0;
  // Takes the place of the message box: it records the call and answers IDOK, so the test does not
  // wait for a user.
  inst_test::SetSyncMessageSink([](LPCWSTR text, LPCWSTR, UINT type) {
    ++g_boxes;
    g_box_text = text;
    g_box_type = type;
    return IDOK;
  });
  InstShowSyncMessage(ctx_, nullptr);
  // Removed before the checks, so no later test reaches this sink.
  inst_test::SetSyncMessageSink(nullptr);
  EXPECT_EQ(g_boxes, 1);
  EXPECT_EQ(g_box_type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
}

}  // namespace
