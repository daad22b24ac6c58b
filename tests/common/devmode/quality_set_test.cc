// Re-applying the user quality set after a merge: which settings file is
// restored, with which selection, and when the set's name is loaded.
#include <gtest/gtest.h>

#include <string>

#include "common/devmode/devmode_merge.h"
#include "common/devmode/seams.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "tests/support/demo_context.h"

namespace {

struct Calls {
  std::u16string name_key;
};
Calls g_calls;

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
    StgDevmodeSeams hooks = StgGetDevmodeSeams();
    hooks.load_quality_name = [](StgContext*, LPCWSTR key) { g_calls.name_key = key; };
    StgSetDevmodeSeams(&hooks);
    g_calls = {};
    // The private INI's folder, as the printer's setup leaves it.
    std::u16string ini = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr));
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"QualityList2",
                                  u"C:\\Quality\\fine.ksq", EnvGetPrivateIniPath(ctx_)));
    quality_ = FindSetting(ctx_, true);
    other_ = FindSetting(ctx_, false);
    ASSERT_NE(quality_, nullptr);
    ASSERT_NE(other_, nullptr);
    quality_before_ = StgReadMember(ctx_, quality_);
    other_before_ = StgReadMember(ctx_, other_);
    // The quality file: the printer's section with the header and a new
    // value for both settings.
    ASSERT_TRUE(CreateDirectoryW(u"C:\\Quality", nullptr));
    LPCWSTR section = EnvGetPrinterSectionName(ctx_);
    auto put = [&](LPCWSTR key, uint64_t value) {
      std::u16string text;
      for (char c : std::to_string(value)) text.push_back(static_cast<char16_t>(c));
      ASSERT_TRUE(EnvIniWriteString(section, key, text.c_str(), u"C:\\Quality\\fine.ksq"));
    };
    put(u"KstVersion", ctx_->model->version);
    put(u"KstMachine", ctx_->model->machine_id);
    put(u"KstLanguage", StgGetValue(ctx_, kStgIdLanguageID));
    put(u"KstOSKind", 2);
    put(StgGetMemberName(&ctx_->tables, static_cast<uint32_t>(quality_->id)), quality_before_ ^ 1);
    put(StgGetMemberName(&ctx_->tables, static_cast<uint32_t>(other_->id)), other_before_ ^ 1);
  }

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
    const char16_t* name_key;
  };
  const Case cases[] = {
      {"set 2 with its name", &kStgSettingsModuleOps, 1, 34, 0x80000, true, u"QualityList2"},
      {"set 2 without the name flag", &kStgSettingsModuleOps, 1, 34, 0, true, u""},
      {"graphics never loads the name", &kStgGraphicsModuleOps, 1, 34, 0x80000, true, u""},
      {"user macro off", &kStgSettingsModuleOps, 0, 34, 0x80000, false, u""},
      {"160 names no set of the list", &kStgSettingsModuleOps, 1, 160, 0x80000, false, u""},
      {"a preset macro, not a quality set", &kStgSettingsModuleOps, 1, 31, 0x80000, false, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls = {};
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
    EXPECT_EQ(g_calls.name_key, c.name_key);
  }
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

}  // namespace
