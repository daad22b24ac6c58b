// Re-applying the user quality set after a merge: which settings file is
// restored, with which selection, and when the set's name is loaded.
#include <gtest/gtest.h>

#include <string>

#include "common/devmode/devmode_merge.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/files/file.h"
#include "tests/support/demo_context.h"

namespace {

struct Calls {
  std::u16string restored;
  uint32_t flags = 0;
  int restores = 0;
  std::u16string name_key;
};
Calls g_calls;

class QualitySet : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    DemoContextTest::SetUp();
    if (HasFatalFailure()) return;
    StgMergeHooks hooks = StgGetMergeHooks();
    hooks.restore_settings_file = [](StgContext*, LPCWSTR file, uint32_t flags) {
      g_calls.restored = file;
      g_calls.flags = flags;
      ++g_calls.restores;
      return TRUE;
    };
    hooks.load_quality_name = [](StgContext*, LPCWSTR key) { g_calls.name_key = key; };
    StgSetMergeHooks(&hooks);
    g_calls = {};
    // The private INI's folder, as the printer's setup leaves it.
    std::u16string ini = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr));
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterSectionName(ctx_), u"QualityList2",
                                  u"C:\\Quality\\fine.ksq", EnvGetPrivateIniPath(ctx_)));
  }
};

TEST_F(QualitySet, RestoresTheFileTheSelectedSetNames) {
  struct Case {
    const char* name;
    const StgModuleOps* module;
    uint64_t use, macro;
    uint32_t import_flags;
    int restores;
    const char16_t* name_key;
  };
  const Case cases[] = {
      {"set 2 with its name", &kStgSettingsModuleOps, 1, 34, 0x80000, 1, u"QualityList2"},
      {"set 2 without the name flag", &kStgSettingsModuleOps, 1, 34, 0, 1, u""},
      {"graphics never loads the name", &kStgGraphicsModuleOps, 1, 34, 0x80000, 1, u""},
      {"user macro off", &kStgSettingsModuleOps, 0, 34, 0x80000, 0, u""},
      {"160 names no set of the list", &kStgSettingsModuleOps, 1, 160, 0x80000, 0, u""},
      {"a preset macro, not a quality set", &kStgSettingsModuleOps, 1, 31, 0x80000, 0, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_calls = {};
    StgInstallModuleOps(c.module);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, c.use));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, c.macro));
    ctx_->ws->import_flags = c.import_flags;
    StgReapplyUserQualitySet(ctx_);
    EXPECT_EQ(g_calls.restores, c.restores);
    if (c.restores != 0) {
      EXPECT_EQ(g_calls.restored, u"C:\\Quality\\fine.ksq");
      EXPECT_EQ(g_calls.flags, 0x1010u) << "quality-marked area-3 settings";
    }
    EXPECT_EQ(g_calls.name_key, c.name_key);
  }
}

TEST_F(QualitySet, ASetWithoutAFileRestoresAnEmptyName) {
  // Set 5 has no key: the engine is asked with an empty name and refuses
  // it (it takes drive-letter paths only).
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUseUserMacro, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdUserPrintMacro, 37));
  StgReapplyUserQualitySet(ctx_);
  EXPECT_EQ(g_calls.restores, 1);
  EXPECT_EQ(g_calls.restored, u"");
}

}  // namespace
