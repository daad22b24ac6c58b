// Re-applying the user quality set after a merge: which settings file is
// restored, with which selection, when the set's name is loaded, and that a
// list key naming a file outside the driver's folders is not read; and the
// quality set tried on the resolution during a merge.
#include <gtest/gtest.h>

#include <string>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/private_devmode.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "tests/support/demo_context.h"

namespace {

// A quality-marked area-3 number setting (the selection of a quality
// restore) and a number setting outside that selection.
const StgItemRow* FindSetting(StgContext* ctx, bool quality) {
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    const uint32_t code = StgTypeCode(row->type);
    if (row->id < 915 || row->id > 1249 || StgTypeArea(row->type) != 3 || code < 4 || code > 6 ||
        StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) == nullptr ||
        (row->state & kStgCategorySecret) != 0)
      continue;
    if (((row->state & 0x30) != 0) == quality) return row;
  }
  return nullptr;
}

class QualitySet : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    DemoContextTest::SetUp();
    if (HasFatalFailure()) return;
    // The private INI's folder (the data directory), as the printer's setup
    // leaves it; the quality file lives there.
    std::u16string ini = EnvGetPrivateIniPath(ctx_);
    folder_ = ini.substr(0, ini.rfind(u'\\'));
    file_ = folder_ + u"\\fine.ksq";
    ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"QualityList2", file_.c_str(),
                                  EnvGetPrivateIniPath(ctx_)));
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"QualityList2Name", u"Fine",
                                  EnvGetPrivateIniPath(ctx_)));
    quality_ = FindSetting(ctx_, true);
    other_ = FindSetting(ctx_, false);
    ASSERT_NE(quality_, nullptr);
    ASSERT_NE(other_, nullptr);
    quality_before_ = StgReadMember(ctx_, quality_);
    other_before_ = StgReadMember(ctx_, other_);
    // The quality file: the printer's section with the header and a new
    // value for both settings.
    LPCWSTR section = EnvGetPrinterSectionName(ctx_);
    auto put = [&](LPCWSTR key, uint64_t value) {
      std::u16string text;
      for (char c : std::to_string(value)) text.push_back(static_cast<char16_t>(c));
      ASSERT_TRUE(EnvIniWriteString(section, key, text.c_str(), file_.c_str()));
    };
    put(u"KstVersion", ctx_->model->version);
    put(u"KstMachine", ctx_->model->machine_id);
    put(u"KstLanguage", StgGetValue(ctx_, kStgIdLanguageID));
    put(u"KstOSKind", 2);
    put(StgGetMemberName(&ctx_->tables, static_cast<uint32_t>(quality_->id)), quality_before_ ^ 1);
    put(StgGetMemberName(&ctx_->tables, static_cast<uint32_t>(other_->id)), other_before_ ^ 1);
  }

  std::u16string SetName() {
    WCHAR name[64] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserSetName), name, 64);
    return name;
  }

  std::u16string folder_;
  std::u16string file_;
  const StgItemRow* quality_ = nullptr;
  const StgItemRow* other_ = nullptr;
  uint64_t quality_before_ = 0;
  uint64_t other_before_ = 0;
};

TEST_F(QualitySet, RestoresTheFileTheSelectedSetNames) {
  struct Case {
    const char* name;
    const StgModuleOps* module;
    uint64_t use, macro;
    uint32_t import_flags;
    bool restored;
    const char16_t* set_name;  // wdmUserSetName afterwards
  };
  const Case cases[] = {
      {"set 2 with its name", &kStgSettingsModuleOps, 1, 34, 0x80000, true, u"Fine"},
      {"set 2 without the name flag", &kStgSettingsModuleOps, 1, 34, 0, true, u""},
      {"user macro off", &kStgSettingsModuleOps, 0, 34, 0x80000, false, u""},
      {"160 names no set of the list", &kStgSettingsModuleOps, 1, 160, 0x80000, false, u""},
      {"a preset macro, not a quality set", &kStgSettingsModuleOps, 1, 31, 0x80000, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserSetName), u""),
              nullptr);
    StgInstallModuleOps(c.module);
    ASSERT_TRUE(StgWriteMember(ctx_, quality_, quality_before_));
    ASSERT_TRUE(StgWriteMember(ctx_, other_, other_before_));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, c.use));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, c.macro));
    ctx_->ws->import_flags = c.import_flags;
    StgReapplyUserQualitySet(ctx_);
    EXPECT_EQ(StgReadMember(ctx_, quality_), c.restored ? (quality_before_ ^ 1) : quality_before_);
    // Only quality-marked area-3 settings come from a quality file.
    EXPECT_EQ(StgReadMember(ctx_, other_), other_before_);
    EXPECT_EQ(SetName(), std::u16string(c.set_name));
  }
}

// After a full restore the chosen set is saved; the user-interface module
// also stores its name.
TEST_F(QualitySet, AFullRestoreStoresTheChosenSetAndItsName) {
  const std::u16string kst = folder_ + u"\\office.kst";
  ASSERT_TRUE(CopyFileW(file_.c_str(), kst.c_str(), FALSE));
  struct Case {
    const char* name = "";
    const StgModuleOps* module = nullptr;
    const char16_t* stored_name = u"";
  };
  const Case cases[] = {
      {"settings module: the set without its name", &kStgSettingsModuleOps, u"Fine"},
      {"user-interface module: the set with its name", &kStgUiModuleOps, u"Mine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(c.module);
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"QualityList2Name", u"Fine",
                                  EnvGetPrivateIniPath(ctx_)));
    ASSERT_TRUE(
        EnvIniWriteString(EnvGetPrinterSectionName(ctx_),
                          StgGetMemberName(&ctx_->tables, static_cast<uint32_t>(quality_->id)),
                          nullptr, file_.c_str()));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, 34));
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserSetName), u"Mine"),
              nullptr);
    ASSERT_TRUE(EnvRestoreSettingsFromFile(ctx_->printer, kst.c_str(), 0, ctx_));
    // The set's file holds the restored value again.
    WCHAR value[32] = {};
    EnvIniReadString(EnvGetPrinterSectionName(ctx_),
                     StgGetMemberName(&ctx_->tables, static_cast<uint32_t>(quality_->id)), u"-",
                     value, 32, file_.c_str());
    EXPECT_EQ(std::u16string(value), Utf8ToUtf16(std::to_string(quality_before_ ^ 1)));
    WCHAR name[32] = {};
    EnvIniReadString(EnvGetPrinterSectionName(ctx_), u"QualityList2Name", u"-", name, 32,
                     EnvGetPrivateIniPath(ctx_));
    EXPECT_EQ(std::u16string(name), c.stored_name);
  }
  StgInstallModuleOps(nullptr);
}

TEST_F(QualitySet, ASetWithoutAFileRestoresNothing) {
  // Set 5 has no key: the engine is asked with an empty name, which is no
  // drive path, and refuses it as a file it cannot read.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, 37));
  StgReapplyUserQualitySet(ctx_);
  EXPECT_EQ(StgReadMember(ctx_, quality_), quality_before_);
  EXPECT_EQ(StgGetTransferResult(ctx_), 2u);
}

TEST_F(QualitySet, AKeyNamingAFileOutsideTheDriversFoldersIsNotRead) {
  // The same good file, copied to a folder of its own and named by the key.
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Quality", nullptr));
  ASSERT_TRUE(CopyFileW(file_.c_str(), u"C:\\Quality\\fine.ksq", FALSE));
  for (const char16_t* path : {u"C:\\Quality\\fine.ksq", u"C:\\_tavo\\..\\Quality\\fine.ksq"}) {
    SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)).c_str());
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"QualityList2", path,
                                  EnvGetPrivateIniPath(ctx_)));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, 34));
    StgReapplyUserQualitySet(ctx_);
    EXPECT_EQ(StgReadMember(ctx_, quality_), quality_before_);
    EXPECT_EQ(StgGetTransferResult(ctx_), 2u);
  }
}

TEST_F(QualitySet, TheSelectedSetDecidesTheMergedResolutionAndIsRolledBack) {
  // Set 3 brings 300 dpi; the trial of a merge is rolled back.
  const std::u16string set3 = folder_ + u"\\set3.ksq";
  LPCWSTR section = EnvGetPrinterSectionName(ctx_);
  ASSERT_TRUE(
      EnvIniWriteString(section, u"QualityList3", set3.c_str(), EnvGetPrivateIniPath(ctx_)));
  ASSERT_TRUE(CopyFileW(file_.c_str(), set3.c_str(), FALSE));
  ASSERT_TRUE(EnvIniWriteString(section, StgGetMemberName(&ctx_->tables, kStgIdDstResolutionW),
                                u"300", set3.c_str()));
  DEVMODEW in = *reinterpret_cast<const DEVMODEW*>(Live());
  auto merge = [&](uint64_t use, uint64_t macro, uint32_t flags) {
    StgSetValue(ctx_, kStgIdUseUserMacro, use);
    StgSetValue(ctx_, kStgIdUserPrintMacro, macro);
    // Without the store the resolution-versus-paper rule stays out of the
    // way, so what the quality set brings shows.
    ctx_->ws->import_flags = flags | kStgImportNoStore;
    in.dmFields = DM_PRINTQUALITY;
    in.dmPrintQuality = 600;
    auto* live = reinterpret_cast<DEVMODEW*>(ctx_->block->bytes);
    StgMergePrintQuality(live, &in, ctx_);
    ctx_->ws->import_flags = 0;
    return live->dmPrintQuality;
  };
  const SHORT plain = merge(0, 35, 0x2000004);
  ASSERT_NE(plain, 300);
  struct Case {
    const char* name;
    uint64_t use, macro;
    uint32_t flags;
    bool applied;
  };
  const Case cases[] = {
      {"set 3 with the flags", 1, 35, 0x2000004, true},
      {"without flag 0x4", 1, 35, 0x2000000, false},
      {"user macro off", 0, 35, 0x2000004, false},
      {"160 names no set of the list", 1, 160, 0x2000004, false},
      {"beyond the eight sets", 1, 40, 0x2000004, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t resolution = StgGetValue(ctx_, kStgIdDstResolutionW);
    EXPECT_EQ(merge(c.use, c.macro, c.flags), c.applied ? 300 : plain);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdDstResolutionW), resolution) << "the trial is rolled back";
  }
}

}  // namespace
