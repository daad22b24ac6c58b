// Stamps: the count rule, the sections per language, the reload rule and
// the settings files' stamp steps, against the demo printer's private INI.
#include "common/env/stamps.h"

#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "platform/files/file.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

class StampsTest : public SettingsFileTest {
 protected:
  void TearDown() override {
    StgInstallModuleOps(nullptr);
    SettingsFileTest::TearDown();
  }
  std::u16string Ini() { return EnvGetPrivateIniPath(ctx_); }
  std::map<std::string, std::string> IniSection(const std::string& name) {
    return Section(Ini().c_str(), name);
  }
  std::string Char() {
    WCHAR text[64] = {};
    StgGetStringValue(ctx_, Row(kStgIdWmChar), text, 64);
    return Narrow(text);
  }
  void SetChar(const char* text) {
    ASSERT_NE(StgSetStringValue(ctx_, Row(kStgIdWmChar), Wide(text).c_str()), nullptr);
  }
};

TEST_F(StampsTest, SavingRaisesTheCountButNeverForStamp256) {
  // Derivation: a save of n below 256 raises the count to n + 1 when n is
  // not below it; 256 is stored but not counted.
  struct Case {
    const char* name;
    uint32_t count;
    uint32_t n;
    uint32_t want_count;
  };
  const Case cases[] = {
      {"5 with a count of 3", 3, 5, 6},
      {"256 is not counted", 3, 256, 3},
      {"below the count", 3, 1, 3},
      {"at the count", 3, 3, 4},
      {"first stamp of an empty list", 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(EnvSetStampCount(ctx_, c.count));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, 2));
    EXPECT_EQ(EnvSaveStamp(ctx_, c.n), 0) << "the save answers 0";
    EXPECT_EQ(EnvGetStampCount(ctx_), c.want_count);
    // tdmWmID holds one byte: stamp 256 is saved with the ID 0.
    const uint32_t id = c.n & 0xff;
    EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), id);
    const auto keys = IniSection("Stamp" + std::to_string(c.n) + Language());
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.at("KstVersion"), std::to_string(ctx_->model->version));
    EXPECT_EQ(keys.at("tdmWmKind"), "2");
    EXPECT_EQ(keys.at("tdmWmID"), std::to_string(id));
    EXPECT_EQ(keys.count("KstMachine"), 0u) << "a stamp carries the version only";
    EXPECT_EQ(keys.count(Member(kStgIdCopies)), 0u) << "only stamp-marked settings";
  }
}

TEST_F(StampsTest, SectionsAndCountLiveUnderTheLanguage) {
  struct Case {
    uint64_t language_id;
    const char* code;
  };
  const Case cases[] = {{1, "us"}, {0, "jp"}, {6, "fr"}, {18, "kr"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLanguageID, c.language_id));
    WCHAR section[kEnvSectionChars];
    ASSERT_TRUE(EnvFormatStampSection(section, kEnvSectionChars, 2, ctx_));
    EXPECT_EQ(Narrow(section), std::string("Stamp2") + c.code);
    SetChar(c.code);
    EXPECT_TRUE(EnvStoreStamp(ctx_, 2));
    EXPECT_EQ(IniSection(c.code).at("StampCount"), "3");
    EXPECT_EQ(IniSection(std::string("Stamp2") + c.code).at(Member(kStgIdWmChar)), c.code);
  }
  // Each language keeps its own list.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLanguageID, 6));
  SetChar("other");
  ASSERT_TRUE(EnvLoadStamp(ctx_, 2));
  EXPECT_EQ(Char(), "fr");
  // A buffer too small for the name is refused, empty.
  WCHAR small[6];
  EXPECT_FALSE(EnvFormatStampSection(small, 6, 2, ctx_));
  EXPECT_EQ(small[0], 0);
}

TEST_F(StampsTest, LoadRoundTripsAndADamagedFileChangesNothing) {
  SetChar("DRAFT");
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, 1));
  ASSERT_TRUE(EnvStoreStamp(ctx_, 4));
  SetChar("COPY");
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, 3));
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmID, 0));
  EXPECT_TRUE(EnvLoadStamp(ctx_, 4));
  EXPECT_EQ(Char(), "DRAFT");
  EXPECT_EQ(StgGetValue(ctx_, kStgIdWmKind), 1u);
  EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdWmID), 4u);

  // A missing section leaves the settings as they were.
  SetChar("COPY");
  EXPECT_TRUE(EnvLoadStamp(ctx_, 9));
  EXPECT_EQ(Char(), "COPY");

  // A damaged private INI is refused whole: nothing changes, not even the ID.
  const std::string good = Bytes(Ini().c_str());
  Put(Ini().c_str(), good + "[broken\r\n");
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmID, 0));
  const std::vector<BYTE> before = Block();
  EXPECT_FALSE(EnvLoadStamp(ctx_, 4));
  EXPECT_EQ(Block(), before);
  EXPECT_EQ(std::u16string(ctx_->ws->printer_name), EnvGetPrinterName(ctx_));
}

// A stamp that cannot be written is the save's answer, and the count is not
// raised over it.
TEST_F(StampsTest, AFailedSaveIsAnsweredAndCountsNothing) {
  struct Case {
    const char* name;
    uint32_t n;
    DWORD error;
  };
  const Case cases[] = {
      {"full disk, a new stamp", 3, ERROR_DISK_FULL},
      {"write fault, stamp 256", 256, ERROR_WRITE_FAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(EnvSetStampCount(ctx_, 3));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, 2));
    platform::test::FailNextWrites(-1, c.error);
    SetLastError(0);
    EXPECT_EQ(EnvSaveStamp(ctx_, c.n), kEnvStampSaveFailed);
    EXPECT_EQ(GetLastError(), c.error);
    WCHAR section[kEnvSectionChars];
    ASSERT_TRUE(EnvFormatStampSection(section, kEnvSectionChars, c.n, ctx_));
    EXPECT_EQ(EnvSaveStampByKey(ctx_, section), kEnvStampSaveFailed);
    platform::test::ClearFileFaults();
    EXPECT_EQ(EnvGetStampCount(ctx_), 3u);
    EXPECT_TRUE(IniSection("Stamp" + std::to_string(c.n) + Language()).empty());
  }
}

TEST_F(StampsTest, SavingFreesThePresetSlots) {
  ctx_->ws->preset_slots[0] = StgAllocZero(16);
  ASSERT_NE(ctx_->ws->preset_slots[0], nullptr);
  EXPECT_EQ(EnvSaveStamp(ctx_, 1), 0);
  EXPECT_EQ(ctx_->ws->preset_slots[0], nullptr);
}

TEST_F(StampsTest, TheSelectedStampReloadsForTheKnownKindsOnly) {
  SetChar("SAVED");
  ASSERT_TRUE(EnvStoreStamp(ctx_, 2));
  // Derivation: the known values of tdmWmKind are 0-3 and 128.
  struct Case {
    const char* name;
    uint64_t watermark;
    uint64_t kind;
    bool reloads;
  };
  const Case cases[] = {
      {"kind 0", 1, 0, true},      {"kind 1", 1, 1, true},      {"kind 2", 1, 2, true},
      {"kind 3", 1, 3, true},      {"kind 128", 1, 128, true},  {"kind 4", 1, 4, false},
      {"kind 127", 1, 127, false}, {"kind 129", 1, 129, false}, {"watermark off", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetChar("LIVE");
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, c.watermark));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, c.kind));
    ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmID, 2));
    EnvReloadSelectedStamp(ctx_);
    EXPECT_EQ(Char(), c.reloads ? "SAVED" : "LIVE");
  }
}

TEST_F(StampsTest, ModuleStampMarksOnlyInTheSettingsAndGraphicsModules) {
  // The user-interface module first: the marks, once added, stay for the
  // context's life.
  struct Case {
    const char* name;
    const StgModuleOps* ops;
    bool carries_line_pitch;
  };
  const Case cases[] = {
      {"user interface", &kStgUiModuleOps, false},
      {"graphics", &kStgGraphicsModuleOps, true},
      {"settings", &kStgSettingsModuleOps, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StgInstallModuleOps(c.ops);
    ASSERT_TRUE(EnvStoreStamp(ctx_, 0));
    const auto keys = IniSection("Stamp0" + Language());
    for (uint32_t id = kStgIdWmLinePitch; id <= kStgIdWmSecretPattern; ++id) {
      const StgItemRow* row = Row(id);
      if (row == nullptr || Member(id).empty() || (row->state & kStgCategorySecret) != 0) continue;
      SCOPED_TRACE(Member(id));
      EXPECT_EQ(keys.count(Member(id)), c.carries_line_pitch ? 1u : 0u);
    }
    EXPECT_EQ(keys.count(Member(kStgIdWmLinePitch)), c.carries_line_pitch ? 1u : 0u);
  }
}

TEST_F(StampsTest, SettingsFilesCarryTheActiveStamp) {
  // Before a plain save, the selected stamp is loaded into what the file
  // is written from; the context keeps its own settings.
  SetChar("FILED");
  ASSERT_TRUE(EnvStoreStamp(ctx_, 3));
  SetChar("LIVE");
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdWmID, 3));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  EXPECT_EQ(Char(), "LIVE");
  EXPECT_EQ(Section(kFile, Narrow(EnvGetDriverName(ctx_))).at(Member(kStgIdWmChar)), "FILED");

  // After a full restore the file's stamp is stored: at the end of the list
  // when its ID is not below the count, else in its own place.
  struct Case {
    const char* name;
    uint32_t count;
    uint32_t stored_as;
    uint32_t want_count;
  };
  const Case cases[] = {{"beyond the list", 2, 2, 3}, {"inside the list", 5, 3, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(EnvSetStampCount(ctx_, c.count));
    EnvIniWriteString((u"Stamp2" + std::u16string(EnvGetLanguageCode(ctx_))).c_str(), nullptr,
                      nullptr, Ini().c_str());
    SetChar("LIVE");
    EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, kFile, 0x8000, ctx_));
    EXPECT_EQ(Char(), "FILED");
    EXPECT_EQ(EnvGetStampCount(ctx_), c.want_count);
    EXPECT_EQ(
        IniSection("Stamp" + std::to_string(c.stored_as) + Language()).at(Member(kStgIdWmChar)),
        "FILED");
  }
}

}  // namespace
}  // namespace settings_file_test
