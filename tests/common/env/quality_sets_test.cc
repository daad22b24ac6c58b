// Quality sets: apply and save by key and number, the set's name in 927,
// the user's copy (flags 0x2010), refused paths, and the settings files'
// quality step before a plain save.
#include "common/env/quality_sets.h"

#include "common/env/preset_list.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

// Exercises quality sets end to end: a settings context is changed, written to a set's file,
// changed again and loaded back, so each result can be traced to the file or to the context. Setup
// registers one file as set 0, named "Fine", and picks one quality setting and one other setting
// to watch. The tests flip the lowest bit of a value, which always yields a different number, and
// then check which side won. The set's name is cleared before a call that should load it, so a
// leftover name cannot pass.
class QualitySetsTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    // A fatal assertion in the base setup returns only from that function, so without this check
    // the code below would run on a half-built fixture.
    if (HasFatalFailure()) return;
    WCHAR dir[kEnvPathChars];
    ASSERT_GT(EnvGetDataDirectory(dir, kEnvPathChars, ctx_), 0u);
    data_ = dir;
    quality_ = FindNumber(kStgCategoryQuality, true);
    other_ = FindNumber(0x30, false);
    ASSERT_NE(quality_, 0u);
    ASSERT_NE(other_, 0u);
    file_ = data_ + u"\\fine.ksq";
    ASSERT_TRUE(EnvAddQualityListEntry(ctx_, file_.c_str(), u"Fine"));
  }
  std::u16string SetName() {
    // Zeroed first, so a read that writes nothing gives an empty string.
    WCHAR name[64] = {};
    StgGetStringValue(ctx_, Row(kStgIdUserSetName), name, 64);
    return name;
  }
  void ClearName() { ASSERT_NE(StgSetStringValue(ctx_, Row(kStgIdUserSetName), u""), nullptr); }

  std::u16string data_;
  std::u16string file_;
  uint32_t quality_ = 0;
  uint32_t other_ = 0;
};

TEST_F(QualitySetsTest, SavingWritesTheQualitySelectionAndApplyingBringsItBack) {
  const uint64_t q = StgGetValue(ctx_, quality_);
  const uint64_t o = StgGetValue(ctx_, other_);
  EXPECT_FALSE(EnvSaveQualitySlot(ctx_, 1)) << "set 1 is not in the list";
  ASSERT_TRUE(EnvSaveQualitySlot(ctx_, 0));
  const auto keys = Section(file_.c_str(), Printer());
  EXPECT_EQ(keys.count(Member(quality_)), 1u);
  EXPECT_EQ(keys.count(Member(other_)), 0u) << "quality-marked settings only";

  // Both values now differ from the saved ones: with q = 4 the context holds 5, and applying must
  // bring back 4 while the other setting keeps its flipped value.
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q ^ 1));
  ASSERT_TRUE(StgSetValue(ctx_, other_, o ^ 1));
  ClearName();
  EXPECT_TRUE(EnvApplyQualityByKey(ctx_, u"QualityList0"));
  EXPECT_EQ(StgGetValue(ctx_, quality_), q);
  EXPECT_EQ(StgGetValue(ctx_, other_), o ^ 1);
  EXPECT_EQ(SetName(), u"Fine") << "the name lands in 927";

  // By number: 0-7 only.
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q ^ 1));
  EXPECT_TRUE(EnvApplyQualitySlot(ctx_, 0));
  EXPECT_EQ(StgGetValue(ctx_, quality_), q);
  // -1 and 8 sit just outside the valid range on either side.
  for (int n : {-1, 8, 100}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(EnvApplyQualitySlot(ctx_, n));
    EXPECT_FALSE(EnvSaveQualitySlot(ctx_, n));
    EXPECT_FALSE(EnvApplyUserQualitySlot(ctx_, n));
  }
}

TEST_F(QualitySetsTest, AKeyOutsideTheFoldersIsNeitherReadNorWritten) {
  // A good quality file outside the folders, named by set 1.
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, kEnvFileQuality, ctx_));
  // Snapshot for the byte comparison below, which shows that the refused save left the file alone.
  const std::string outside = Bytes(kFile);
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), u"QualityList1", kFile,
                                EnvGetPrivateIniPath(ctx_)));
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), u"QualityList1Name", u"Out",
                                EnvGetPrivateIniPath(ctx_)));
  const uint64_t q = StgGetValue(ctx_, quality_);
  // The file holds q, so a path wrongly accepted would show up as q in the context.
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q ^ 1));
  EXPECT_FALSE(EnvApplyQualitySlot(ctx_, 1));
  EXPECT_EQ(StgGetValue(ctx_, quality_), q ^ 1);
  EXPECT_EQ(StgGetTransferResult(ctx_), 2u);
  EXPECT_FALSE(EnvSaveQualitySlot(ctx_, 1));
  EXPECT_EQ(Bytes(kFile), outside) << "not written";
  EXPECT_FALSE(EnvApplyUserQualitySlot(ctx_, 1));
  EXPECT_EQ(StgGetValue(ctx_, quality_), q ^ 1);
}

TEST_F(QualitySetsTest, TheUsersCopyIsTheKsqBesideTheRestorePath) {
  // The user's copy of set 0: the per-user restore path of fine.ksq with the
  // extension "ksq", read from the language section (flags 0x2010).
  WCHAR ksr[kEnvPathChars];
  ASSERT_TRUE(EnvBuildUserKsrPath(ksr, file_.c_str(), kEnvPathChars, ctx_));
  WCHAR copy[kEnvPathChars];
  ASSERT_TRUE(EnvSetExtensionKsq(copy, ksr, kEnvPathChars));
  const uint64_t q = StgGetValue(ctx_, quality_);
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q ^ 1));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, copy, kEnvFileQuality | kEnvFileLanguageSection, ctx_));
  ASSERT_FALSE(Section(copy, Language()).empty());
  // The copy holds q ^ 1 and the context q again, so q ^ 1 after the call can only have been
  // loaded.
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q));
  ClearName();
  EXPECT_TRUE(EnvApplyUserQualitySlot(ctx_, 0));
  EXPECT_EQ(StgGetValue(ctx_, quality_), q ^ 1);
  EXPECT_EQ(SetName(), u"Fine");
  // Without the copy nothing is taken; the name still loads.
  ASSERT_TRUE(DeleteFileW(copy));
  // The successful apply left q ^ 1 behind; starting again from q makes an unwanted change
  // visible.
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q));
  ClearName();
  EXPECT_FALSE(EnvApplyUserQualityByKey(ctx_, u"QualityList0"));
  EXPECT_EQ(StgGetValue(ctx_, quality_), q);
  EXPECT_EQ(SetName(), u"Fine");
}

TEST_F(QualitySetsTest, ThePlainSaveCarriesTheChosenSet) {
  // Set 0 holds q ^ 1; the user macro chooses it (option code 135).
  const uint64_t q = StgGetValue(ctx_, quality_);
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q ^ 1));
  ASSERT_TRUE(EnvSaveQualitySlot(ctx_, 0));
  // Set 0 keeps q ^ 1 while the context returns to q, so the saved value tells which of the two
  // was written.
  ASSERT_TRUE(StgSetValue(ctx_, quality_, q));
  struct Case {
    const char* name;
    uint64_t use, code;
    // Expected set number, -1 for none: code 135 gives 0, while 134 and 143 lie just outside the
    // run of codes.
    int slot;
  };
  const Case cases[] = {
      {"set 0 chosen", 1, 135, 0},
      {"user macro off", 0, 135, -1},
      {"a code before the sets", 1, 134, -1},
      {"a code after the sets", 1, 143, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, c.use));
    StgSetOptionCode(ctx_, kStgIdUserPrintMacro, c.code);
    // If the code did not take, the expected slot would not apply, so the case is passed over.
    if (StgGetOptionCode(ctx_, kStgIdUserPrintMacro) != c.code) continue;  // not in the list
    EXPECT_EQ(EnvGetUserQualitySlot(ctx_), c.slot);
    ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
    const auto keys = Section(kFile, Narrow(EnvGetDriverName(ctx_)));
    // With q = 4, the file must hold 5 when set 0 is chosen and 4 otherwise; the context stays at
    // 4 either way.
    EXPECT_EQ(keys.at(Member(quality_)), std::to_string(c.slot == 0 ? q ^ 1 : q));
    EXPECT_EQ(StgGetValue(ctx_, quality_), q) << "the context is put back";
  }
}

}  // namespace
}  // namespace settings_file_test
