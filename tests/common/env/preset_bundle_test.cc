// The bundle's default presets: the import as a flag case table (clearing,
// the tests, the 8-character base-name match, the first install and
// "DrvInstPresetDone", the 16-entry limit, the user's copies) and the
// refresh of the list against the bundle.
#include "common/env/preset_bundle.h"

#include <functional>

#include "common/env/presets.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

// The bundle: DEFAULT1 without conditions, DEFAULT2 with a condition the
// demo printer meets (its duplex unit), DEFAULT3 with one it does not (a
// finisher). Each carries dmCopies 11, 12 or 13.
class PresetBundleTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    if (HasFatalFailure()) return;
    driver_dir_ = EnvGetDriverDirectory(ctx_);
    WCHAR dir[kEnvPathChars];
    ASSERT_GT(EnvGetDataDirectory(dir, kEnvPathChars, ctx_), 0u);
    data_ = dir;
    kst_ = driver_dir_ + u"TAVODEMO.KST";
    WriteBundle();
  }
  void WriteBundle() {
    PutKsd(1, "", "");
    PutKsd(2, "ConditionOption0_0=TDMDUPLEX_VERTICAL\r\n", "Other Driver=1\r\n");
    PutKsd(3, "ConditionOption0_0=TDMDUPLEX_HORIZONTAL\r\n", "");
    PutKst({u"DEFAULT1.KSD", u"DEFAULT2.KSD", u"DEFAULT3.KSD"});
    ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvDefaultKstKey, kst_.c_str(),
                                  EnvGetPrivateIniPath(ctx_)));
  }
  std::u16string Ksd(int n) { return driver_dir_ + u"DEFAULT" + Wide(std::to_string(n)) + u".KSD"; }
  std::u16string Ksr(int n) { return data_ + u"\\DEFAULT" + Wide(std::to_string(n)) + u".ksr"; }
  void PutKsd(int n, const std::string& conditions, const std::string& disable) {
    const std::string digit = std::to_string(n);
    Put(Ksd(n).c_str(), "[" + Language() + "]\r\nsetname=Preset " + digit +
                            "\r\nsetcomment=Comment " + digit + "\r\n" + Header() +
                            Member(kStgIdCopies) + "=1" + digit + "\r\n[condition]\r\n" +
                            conditions + "[disable]\r\n" + disable);
  }
  void PutKst(const std::vector<std::u16string>& references) {
    std::string text =
        "[" + Language() + "]\r\nNumDeficonfiles=" + std::to_string(references.size()) + "\r\n";
    for (size_t i = 0; i < references.size(); ++i)
      text += "Deficonfiles" + std::to_string(i + 1) + "=" + Narrow(references[i]) + "\r\n";
    Put(kst_.c_str(), text);
  }
  // The list as "name|path" lines.
  std::vector<std::string> ListNames() {
    std::vector<std::string> out;
    const auto keys = Section(EnvGetPrivateIniPath(ctx_), Printer());
    const uint32_t count = EnvGetPresetCount(ctx_);
    for (uint32_t i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      out.push_back(keys.at("PresetList" + n + "Name"));
    }
    return out;
  }
  void StartWith(const std::vector<std::pair<std::u16string, const char16_t*>>& entries) {
    ASSERT_TRUE(StgClearPresetList(ctx_));
    for (const auto& [path, name] : entries)
      ASSERT_TRUE(StgAddPresetListEntry(ctx_, path.c_str(), name, u""));
  }
  std::string Done() {
    const auto keys = Section(kst_.c_str(), Language());
    return keys.count("DrvInstPresetDone") ? keys.at("DrvInstPresetDone") : "";
  }

  std::u16string driver_dir_;
  std::u16string data_;
  std::u16string kst_;
};

TEST_F(PresetBundleTest, TheImportFlagsDecideWhatIsAdded) {
  const std::u16string mine = data_ + u"\\mine.ksd";
  auto known = [&](std::u16string path) {
    EnvKnownPreset k{};
    WStrCopy(k.path, kEnvPathChars, path);
    return k;
  };
  struct Case {
    const char* name;
    uint32_t flags;
    std::vector<EnvKnownPreset> known;
    std::vector<std::string> want;
    const char* done;
  };
  const Case cases[] = {
      {"1 clears and adds every enabled preset", 0x1, {}, {"Preset 1", "Preset 2", "Preset 3"}, ""},
      {"0x41 clears; tested presets need 0x80 or 0x100", 0x41, {}, {}, ""},
      {"0x141 keeps the list and adds what passes",
       0x141,
       {},
       {"mine", "Preset 1", "Preset 2"},
       "1"},
      {"0x101 clears and adds every enabled preset",
       0x101,
       {},
       {"Preset 1", "Preset 2", "Preset 3"},
       "1"},
      {"0xC1 adds the missing, never the first", 0xC1, {}, {"mine", "Preset 2"}, ""},
      {"0xC1 finds DEFAULT2 by its first 8 characters",
       0xC1,
       {known(data_ + u"\\default2_old.ksr")},
       {"mine"},
       ""},
      {"0xC1: 7 characters are no match",
       0xC1,
       {known(data_ + u"\\DEFAULT.ksr")},
       {"mine", "Preset 2"},
       ""},
      {"0 adds nothing", 0x0, {}, {"mine"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartWith({{mine, u"mine"}});
    ASSERT_TRUE(
        EnvIniWriteString(Wide(Language()).c_str(), u"DrvInstPresetDone", nullptr, kst_.c_str()));
    EXPECT_EQ(EnvImportPresetList(kst_.c_str(), Wide(Language()).c_str(), c.flags, ctx_,
                                  c.known.size(), c.known.data()),
              1);
    EXPECT_EQ(ListNames(), c.want);
    EXPECT_EQ(Done(), c.done);
  }
  // The entries are the user's copies, with the presets' names and comments.
  const auto keys = Section(EnvGetPrivateIniPath(ctx_), Printer());
  EXPECT_EQ(Wide(keys.at("PresetList1")), Ksr(2));
  EXPECT_EQ(keys.at("PresetList1Comment"), "Comment 2");
  // Added with 0x80, the copy is repaired from the default file.
  EXPECT_EQ(Section(Ksr(2).c_str(), Printer()).at(Member(kStgIdCopies)), "12");
}

// A first installation whose "DrvInstPresetDone" mark cannot be written
// has failed: the next start would import the defaults again.
TEST_F(PresetBundleTest, AnUnwrittenInstallMarkFailsTheImport) {
  struct Case {
    const char* name;
    uint32_t flags;
    int failed_writes;  // -1: every write fails
    int answer;
    const char* done;
  };
  const Case cases[] = {
      {"the mark is written", kEnvImportFirstInstall, 0, 1, "1"},
      {"the mark's write fails", kEnvImportFirstInstall, 1, 0, ""},
      {"a full disk", kEnvImportFirstInstall | kEnvImportAdd, -1, 0, ""},
      // Only adding: a list entry that cannot be written fails the import.
      {"a list entry not added", kEnvImportAdd, -1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(
        EnvIniWriteString(Wide(Language()).c_str(), u"DrvInstPresetDone", nullptr, kst_.c_str()));
    const DWORD error = c.failed_writes < 0 ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    if (c.failed_writes != 0) platform::test::FailNextWrites(c.failed_writes, error);
    SetLastError(0);
    EXPECT_EQ(
        EnvImportPresetList(kst_.c_str(), Wide(Language()).c_str(), c.flags, ctx_, 0, nullptr),
        c.answer);
    if (c.answer == 0) {
      EXPECT_EQ(GetLastError(), error);
    }
    platform::test::ClearFileFaults();
    EXPECT_EQ(Done(), c.done);
  }
}

TEST_F(PresetBundleTest, TheListStopsAtSixteen) {
  PutKst(std::vector<std::u16string>(20, u"DEFAULT1.KSD"));
  StartWith({});
  EnvImportPresetList(kst_.c_str(), Wide(Language()).c_str(), 0x1, ctx_, 0, nullptr);
  EXPECT_EQ(EnvGetPresetCount(ctx_), 16u);
  EXPECT_EQ(Section(EnvGetPrivateIniPath(ctx_), Printer()).at("Count"), "16");
}

TEST_F(PresetBundleTest, NothingListedAnswersOneAndBadReferencesAreSkipped) {
  Put(kst_.c_str(), "[" + Language() + "]\r\n");
  EXPECT_EQ(EnvImportPresetList(kst_.c_str(), Wide(Language()).c_str(), 0x1, ctx_, 0, nullptr), 1);
  // References outside the driver's folders, climbing out, without an
  // extension of 1-3 characters, or missing are passed over.
  PutKst({u"C:\\Files\\office.ksd", u"..\\..\\..\\..\\..\\..\\x.ksd", u"DEFAULT1.KSDX", u"",
          u"DEFAULT2.KSD"});
  StartWith({});
  EnvImportPresetList(kst_.c_str(), Wide(Language()).c_str(), 0x1, ctx_, 0, nullptr);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Preset 2"}));
}

TEST_F(PresetBundleTest, TheUsersCopiesAreInstalledRefreshedAndDeleted) {
  // References into the data directory: flag 2 installs them from the
  // driver directory.
  PutKst({u"%sysdir%\\DEFAULT1.KSD"});
  const std::u16string installed = data_ + u"\\DEFAULT1.KSD";
  const std::u16string section = Wide(Language());
  EXPECT_GE(EnvImportPresetList(kst_.c_str(), section.c_str(), 0x2, ctx_, 0, nullptr), 1);
  EXPECT_EQ(Bytes(installed.c_str()), Bytes(Ksd(1).c_str()));
  ASSERT_EQ(Section(Ksr(1).c_str(), Printer()).at(Member(kStgIdCopies)), "11");

  // An existing copy: kept with 0x1000, refreshed without it.
  ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), Wide(Member(kStgIdCopies)).c_str(), u"5",
                                Ksr(1).c_str()));
  EnvImportPresetList(kst_.c_str(), section.c_str(), 0x1002, ctx_, 0, nullptr);
  EXPECT_EQ(Section(Ksr(1).c_str(), Printer()).at(Member(kStgIdCopies)), "5");
  EnvImportPresetList(kst_.c_str(), section.c_str(), 0x2, ctx_, 0, nullptr);
  EXPECT_EQ(Section(Ksr(1).c_str(), Printer()).at(Member(kStgIdCopies)), "11");

  // With 1, 0x10 copies the default file over the copy; 0x20 deletes it.
  ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), Wide(Member(kStgIdCopies)).c_str(), u"5",
                                Ksr(1).c_str()));
  EnvImportPresetList(kst_.c_str(), section.c_str(), 0x10, ctx_, 0, nullptr);
  EXPECT_EQ(Section(Ksr(1).c_str(), Printer()).at(Member(kStgIdCopies)), "5") << "not alone";
  EnvImportPresetList(kst_.c_str(), section.c_str(), 0x11, ctx_, 0, nullptr);
  EXPECT_EQ(Section(Ksr(1).c_str(), Printer()).at(Member(kStgIdCopies)), "11");
  EnvImportPresetList(kst_.c_str(), section.c_str(), 0x20, ctx_, 0, nullptr);
  EXPECT_EQ(Bytes(Ksr(1).c_str()), "<none>");
}

TEST_F(PresetBundleTest, TheRefreshKeepsWhatStillHoldsAndAddsTheMissing) {
  // A fresh list: the second preset only (never the first; the third's
  // condition fails).
  StartWith({});
  EXPECT_EQ(EnvInstallDefaultPresets(ctx_), 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Preset 2"}));
  // Again: found by its name, not added twice.
  EXPECT_EQ(EnvInstallDefaultPresets(ctx_), 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Preset 2"}));

  // The user's copy of DEFAULT3 (its conditions copied along) is dropped; a
  // copy that matches no default preset, an entry without an extension and
  // a usable preset file stay, in their order.
  ASSERT_TRUE(EnvCopySettingsFile(Ksr(3).c_str(), Ksd(3).c_str(), 0, ctx_));
  const std::u16string other = data_ + u"\\other.ksr";
  const std::u16string bare = data_ + u"\\bare";
  const std::u16string plain = data_ + u"\\plain.ksd";
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, plain.c_str(), kEnvFilePreset, ctx_));
  StartWith({{other, u"other"}, {Ksr(3), u"three"}, {bare, u"bare"}, {plain, u"plain"}});
  // An entry naming a file outside the driver's folders (written by another
  // hand) is dropped without being read.
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, kEnvFilePreset, ctx_));
  ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), u"PresetList4", kFile,
                                EnvGetPrivateIniPath(ctx_)));
  ASSERT_TRUE(
      EnvIniWriteString(EnvGetListSectionName(ctx_), u"Count", u"5", EnvGetPrivateIniPath(ctx_)));
  EXPECT_EQ(EnvInstallDefaultPresets(ctx_), 1);
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"other", "bare", "plain", "Preset 2"}));
}

TEST_F(PresetBundleTest, TheRefreshChangesNothingWithoutAUsableBundle) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"no DefaultKst",
       [&] {
         EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvDefaultKstKey, nullptr,
                           EnvGetPrivateIniPath(ctx_));
       }},
      {"DefaultKst outside the folders",
       [&] {
         Put(u"C:\\Files\\x.kst", Bytes(kst_.c_str()));
         EnvIniWriteString(EnvGetListSectionName(ctx_), kEnvDefaultKstKey, u"C:\\Files\\x.kst",
                           EnvGetPrivateIniPath(ctx_));
       }},
      {"no NumDeficonfiles", [&] { Put(kst_.c_str(), "[" + Language() + "]\r\n"); }},
      {"a reference that does not expand",
       [&] {
         PutKst({u"DEFAULT2.KSD", u"DEFAULT1.KSDX"});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBundle();
    const std::u16string mine = data_ + u"\\mine.ksd";
    StartWith({{mine, u"mine"}});
    c.prepare();
    const std::string before = Bytes(EnvGetPrivateIniPath(ctx_));
    EXPECT_EQ(EnvInstallDefaultPresets(ctx_), 0);
    EXPECT_EQ(Bytes(EnvGetPrivateIniPath(ctx_)), before);
  }
}

TEST_F(PresetBundleTest, SmallReaders) {
  WCHAR buffer[kEnvPathChars];
  EXPECT_TRUE(EnvGetDefaultPresetFile(buffer, ctx_));
  EXPECT_EQ(std::u16string(buffer), kst_);
  EXPECT_TRUE(EnvReadFileKey(kst_.c_str(), Wide(Language()).c_str(), u"Deficonfiles2", buffer));
  EXPECT_EQ(std::u16string(buffer), u"DEFAULT2.KSD");
  EXPECT_FALSE(EnvReadFileKey(kst_.c_str(), Wide(Language()).c_str(), u"Deficonfiles9", buffer));
  EXPECT_FALSE(EnvReadFileKey(nullptr, u"us", u"x", buffer));
  WCHAR name[kEnvListTextChars];
  WCHAR comment[kEnvListTextChars];
  EXPECT_TRUE(EnvReadPresetTitle(Ksd(2).c_str(), Wide(Language()).c_str(), name, comment));
  EXPECT_EQ(std::u16string(name), u"Preset 2");
  EXPECT_EQ(std::u16string(comment), u"Comment 2");
  // An empty name is listed as "NoName".
  StartWith({});
  EXPECT_TRUE(EnvAddDefaultPresetEntry(Ksd(1).c_str(), u"", u"", 0, ctx_));
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"NoName"}));
  EXPECT_FALSE(EnvAddDefaultPresetEntry(Ksd(3).c_str(), u"x", u"", 0x40, ctx_))
      << "with 0x40 the tests are repeated";

  // "BatchInstKst" of the common data directory's private INI.
  EXPECT_FALSE(EnvHasBatchInstallFile(ctx_));
  WCHAR common_ini[kEnvPathChars];
  EnvGetDataFilePath(common_ini, kEnvPathChars, ctx_->model->private_ini_name, ctx_);
  ASSERT_TRUE(
      EnvIniWriteString(EnvGetPrinterName(ctx_), kEnvBatchInstKstKey, u"b.kst", common_ini));
  EXPECT_TRUE(EnvHasBatchInstallFile(ctx_));
}

TEST_F(PresetBundleTest, AUsableFileLeavesTheContextAsItWas) {
  const std::u16string plain = data_ + u"\\plain.ksd";
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 7));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, plain.c_str(), kEnvFilePreset, ctx_));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, 2));
  ClearStates();
  const std::vector<BYTE> before = Block();
  const BOOL modified = ctx_->ws->modified;
  EXPECT_TRUE(EnvIsPresetFileUsable(plain.c_str(), ctx_));
  EXPECT_TRUE(EnvIsPresetFileUsable((data_ + u"\\missing.ksd").c_str(), ctx_));
  EXPECT_EQ(Block(), before);
  EXPECT_TRUE(ReadIds().empty()) << "no change mark left behind";
  EXPECT_EQ(ctx_->ws->modified, modified);
}

}  // namespace
}  // namespace settings_file_test
