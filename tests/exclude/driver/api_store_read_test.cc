// What a status set keeps of its read of the printer's stores: once a read
// changed nothing, unchanged sets read nothing; whatever could give other
// settings since (a store changed in place or replaced, a setting changed
// in the context, another private INI) is read by the next set.
#include "exclude/driver/api_store_read.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file_stamp.h"
#include "platform/files/identity.h"
#include "platform/files/machine.h"
#include "tests/exclude/status/api_status_fixture.h"
#include "tests/support/whole_file.h"

namespace api_testing {
namespace {

constexpr uint32_t kCopies = 9;
constexpr uint32_t kSecurity = 31;  // a job action: stored in the private INI's action word

class StoreReadTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    // Every stamp counts as settled: a read is kept at once, and a change
    // in place must change the file's size.
    platform::test::TrustFreshFiles(true);
  }
  void TearDown() override {
    platform::test::TrustFreshFiles(false);
    StatusTest::TearDown();
  }

  // Sets the copies again until a set reads nothing (at most three sets);
  // false when every one read.
  bool SetUntilKept(uint32_t copies) {
    for (int i = 0; i < 3; ++i) {
      const size_t reads = ApiSetStoreReadsForTest();
      EXPECT_EQ(SetValue(kCopies, copies), 0) << LastError();
      if (ApiSetStoreReadsForTest() == reads) return true;
    }
    return false;
  }

  // Public for the case table's changes.
 public:
  StgContext* context() const { return ctx_; }
  std::string IniHost() { return platform::MapPath(EnvGetPrivateIniPath(ctx_)).value_or(""); }
  // The private INI's text with the action word's digits replaced by
  // `digits`.
  std::string WithActionWord(const std::string& digits) {
    std::string text = tavo_test::ReadWholeFile(IniHost());
    const size_t at = text.find("tdmAction=");
    EXPECT_NE(at, std::string::npos);
    if (at == std::string::npos) return text;
    const size_t from = at + std::string("tdmAction=").size();
    text.replace(from, text.find('\r', from) - from, digits);
    return text;
  }
  std::string ActionDigits() {
    const std::string text = tavo_test::ReadWholeFile(IniHost());
    const size_t from = text.find("tdmAction=") + std::string("tdmAction=").size();
    return text.substr(from, text.find('\r', from) - from);
  }
};

TEST_F(StoreReadTest, UnchangedSetsStopReadingOnceAReadChangedNothing) {
  ASSERT_EQ(SetValue(kSecurity, 1), 0) << LastError();
  ASSERT_TRUE(SetUntilKept(2));
  // Kept for good while nothing changes, with the same answers.
  const size_t reads = ApiSetStoreReadsForTest();
  for (int i = 0; i < 3; ++i) ASSERT_EQ(SetValue(kCopies, 2), 0) << LastError();
  EXPECT_EQ(ApiSetStoreReadsForTest(), reads);
  EXPECT_EQ(Value(kStgIdActionSecurity), 1u);
  EXPECT_EQ(Value(kStgIdCopies), 2u);
}

// Each change comes after a set that read nothing; the next set must read
// and see the action word the stores hold then (0: the job action off).
TEST_F(StoreReadTest, TheNextSetSeesWhatChangedSinceTheKeptRead) {
  struct Case {
    const char* name;
    std::function<void(StoreReadTest*)> change;
    uint64_t security;  // the job action the next set leaves
    std::function<void()> undo = {};
  };
  // Another module table with the same switches: the read depends on the
  // table, not on what it holds now.
  static StgModuleOps other_ops;
  other_ops = StgGetModuleOps();
  const StgModuleOps* installed_ops = &StgGetModuleOps();
  const Case cases[] = {
      {"private INI changed in place, longer",
       [](StoreReadTest* t) {
         const std::string text = t->WithActionWord("0000000000");
         std::ofstream(t->IniHost(), std::ios::binary | std::ios::trunc) << text;
       },
       0},
      {"private INI replaced by a file of the same size",
       [](StoreReadTest* t) {
         const std::string host = t->IniHost();
         const std::string text = t->WithActionWord(std::string(t->ActionDigits().size(), '0'));
         ASSERT_EQ(text.size(), tavo_test::ReadWholeFile(host).size());
         std::ofstream(host + ".new", std::ios::binary) << text;
         ASSERT_EQ(std::rename((host + ".new").c_str(), host.c_str()), 0);
       },
       0},
      {"the setting changed in the context, not in its store",
       [](StoreReadTest* t) { ASSERT_TRUE(StgSetValue(t->context(), kStgIdActionSecurity, 0)); },
       1},
      {"another private INI set for the context",
       [](StoreReadTest* t) {
         const std::string host = t->IniHost();
         const std::string text = t->WithActionWord("0");
         std::ofstream(host + ".other", std::ios::binary) << text;
         std::u16string path(EnvGetPrivateIniPath(t->context()));
         path += u".other";
         ASSERT_TRUE(EnvSetPrivateIniPath(t->context(), path.c_str()));
       },
       0},
      // Inputs that are not files: the stores still hold the job action.
      {"another user on the thread",
       [](StoreReadTest*) { platform::SetCallerOverride(std::u16string(u"other"), std::nullopt); },
       1, [] { platform::SetCallerOverride(std::nullopt, std::nullopt); }},
      {"a machine fact written",
       [](StoreReadTest*) {
         platform::test::OverrideFact("ProgramWaitMs", platform::MachineFact("ProgramWaitMs"));
       },
       1, [] { platform::test::ClearOverrides(); }},
      {"another module table installed", [](StoreReadTest*) { StgInstallModuleOps(&other_ops); }, 1,
       [installed_ops] { StgInstallModuleOps(installed_ops); }},
  };
  // Each case starts from the private INI as the printer was installed.
  const std::string installed = tavo_test::ReadWholeFile(IniHost());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(EnvSetPrivateIniPath(ctx_, nullptr));
    std::ofstream(IniHost(), std::ios::binary | std::ios::trunc) << installed;
    ASSERT_EQ(SetValue(kSecurity, 1), 0) << LastError();
    ASSERT_TRUE(SetUntilKept(2));
    ASSERT_EQ(Value(kStgIdActionSecurity), 1u);
    c.change(this);
    const size_t reads = ApiSetStoreReadsForTest();
    ASSERT_EQ(SetValue(kCopies, 2), 0) << LastError();
    EXPECT_GT(ApiSetStoreReadsForTest(), reads);
    EXPECT_EQ(Value(kStgIdActionSecurity), c.security);
    if (c.undo) c.undo();
  }
  ASSERT_TRUE(EnvSetPrivateIniPath(ctx_, nullptr));
}

// A set's commit leaves out a setting's INI write only while the INI is
// known to give the context's value back: the row is read from the INI,
// this set's read was kept or made, nothing was written since and the
// context's settings are as that read gave them.
TEST_F(StoreReadTest, TheStoresHoldASettingOnlyWhileTheKeptReadStands) {
  ASSERT_TRUE(SetUntilKept(2));
  const StgItemRow* method = StgFindEntry(&ctx_->tables, kStgIdPrnMethod);
  const StgItemRow* copies = StgFindEntry(&ctx_->tables, kStgIdCopies);
  ASSERT_NE(method, nullptr);
  ASSERT_NE(copies, nullptr);
  const uint64_t held = Value(kStgIdPrnMethod);
  EXPECT_FALSE(ApiStoresHoldSetting(ctx_, method)) << "outside a set's scope";
  struct Case {
    const char* name;
    std::function<void()> change;
    const StgItemRow* row;
    bool holds;
  };
  const Case cases[] = {
      {"nothing changed", [] {}, method, true},
      {"a row the read does not take from the INI", [] {}, copies, false},
      {"the setting changed in the context",
       [&] { ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, held + 1)); }, method, false},
      {"a store written since", [] { platform::NoteStoreWrite(); }, method, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::StampScope scope;
    ApiReadSetStores(ctx_);
    c.change();
    EXPECT_EQ(ApiStoresHoldSetting(ctx_, c.row), c.holds);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnMethod, held));
  }
  // A read that changed the context is not kept: its values are written.
  std::string text = tavo_test::ReadWholeFile(IniHost());
  const std::string key = "PrnMethod=" + std::to_string(held);
  const size_t at = text.find(key);
  ASSERT_NE(at, std::string::npos);
  text.replace(at, key.size(), "PrnMethod=" + std::to_string(held + 1));
  std::ofstream(IniHost() + ".new", std::ios::binary) << text;
  ASSERT_EQ(std::rename((IniHost() + ".new").c_str(), IniHost().c_str()), 0);
  const platform::StampScope scope;
  ApiReadSetStores(ctx_);
  EXPECT_EQ(Value(kStgIdPrnMethod), held + 1);
  EXPECT_FALSE(ApiStoresHoldSetting(ctx_, method));
}

}  // namespace
}  // namespace api_testing
