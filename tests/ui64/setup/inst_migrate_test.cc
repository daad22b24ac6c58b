// The moves of a user's printer data into the per-user folder: the list
// files, the migration of the common copy's entries, the correction of
// lists pointing into the common folder and the LocalAppDataLow move.
#include "ui64/setup/inst_migrate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/store/ini.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/setup/inst_cleanup.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_upgrade.h"

namespace {

using ui_testing::UiPrinterTest;

// Default section of Key and SetKey; calls that need "condition", "disable" or a language section
// pass it explicitly.
constexpr char16_t kSection[] = u"Office";

// Returns "-" for a missing key or file, which keeps it apart from a key with an empty value.
std::u16string Key(const std::u16string& file, LPCWSTR key, LPCWSTR section = kSection) {
  WCHAR value[kEnvPathChars] = {};
  GetPrivateProfileStringW(section, key, u"-", value, kEnvPathChars, file.c_str());
  return value;
}

// The section comes last, unlike in the Windows call, so that it can have a default.
void SetKey(const std::u16string& file, LPCWSTR key, const std::u16string& value,
            LPCWSTR section = kSection) {
  WritePrivateProfileStringW(section, key, value.c_str(), file.c_str());
}

// One backslash after "%sysdir%" is optional: both "%sysdir%\D1.ksd" and "%sysdir%D2.ksd" give a
// name. A further folder, a drive colon, a slash, ".." or nothing at all gives the empty string,
// so a reference cannot lead out of the folder it is later joined to.
TEST(SysdirNames, OnlyPlainBaseNamesAreTaken) {
  const struct Case {
    const char16_t* reference = u"";
    const char16_t* name = u"";
  } cases[] = {
      {u"%sysdir%\\D1.ksd", u"D1.ksd"},
      {u"%sysdir%D2.ksd", u"D2.ksd"},
      {u"%sysdir%\\..\\x.ksd", u""},
      {u"%sysdir%\\sub\\x.ksd", u""},
      {u"%sysdir%C:x.ksd", u""},
      {u"%sysdir%\\..", u""},
      {u"%sysdir%", u""},
      {u"%sysdir%/etc/x", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.reference));
    EXPECT_EQ(InstSysdirBaseName(c.reference), c.name);
  }
}

// Fixture with two copies of the printer's data, a common and a per-user one, each with its INI
// and folder. The tests fill the common side and look at what arrives on the per-user side.
class InstMigrate : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    // The system is presented as NT 5.1 with a terminal server. These facts are set before the
    // paths below are asked for, so that the lookups already see them.
    SetFact("OsMajor", u"5");
    SetFact("OsMinor", u"1");
    SetFact("TerminalServer", u"1");
    WCHAR path[kEnvPathChars] = {};
    WCHAR folder[kEnvPathChars] = {};
    ASSERT_TRUE(InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniCommon, path, folder));
    // Both lookups use the same two buffers, so the common paths are copied out before the second
    // call overwrites them.
    common_ = path;
    common_folder_ = folder;
    ASSERT_TRUE(InstGetPrinterPrivateIniPath(printer_, nullptr, kInstIniPerUser, path, folder));
    user_ = path;
    user_folder_ = folder;
    // The INI functions create a missing file but not a missing folder, so both folders must exist
    // before the first SetKey.
    ASSERT_TRUE(MakeFolders(common_folder_));
    ASSERT_TRUE(MakeFolders(user_folder_));
    // The printer information is owned by the test from here on and is released through Free.
    info2_.reset(static_cast<PRINTER_INFO_2W*>(EnvGetPrinterInfo(printer_, 2)));
    ASSERT_NE(info2_, nullptr);
  }
  // A preset file with its three sections.
  static void WritePreset(const std::u16string& file, const char16_t* tag) {
    // The same tag goes into all three sections, so a check can tell which file a copy came from
    // and which of its sections came along.
    SetKey(file, u"Setting", tag);
    SetKey(file, u"Rule", tag, u"condition");
    SetKey(file, u"Off", tag, u"disable");
  }

  // Deleter for the printer information: the block has to go back through StgFreeMem and not
  // through delete.
  struct Free {
    void operator()(void* p) const { StgFreeMem(p); }
  };
  std::unique_ptr<PRINTER_INFO_2W, Free> info2_;
  // The two INI paths and their folders. The folders end with a backslash, so file names are
  // appended to them directly.
  std::u16string common_, common_folder_, user_, user_folder_;
};

// The list names ".ksr" files, but what is copied are the settings files of the same base name:
// P1.ksr leads to P1.ksd for a preset and Q1.ksr to Q1.ksq for a quality set. An entry whose file
// is missing is passed over and the call still succeeds.
TEST_F(InstMigrate, ListFilesAreCopiedByTheirSettingsFileNames) {
  SetKey(common_, u"Count", u"2");
  SetKey(common_, u"PresetList0", common_folder_ + u"P1.ksr");
  SetKey(common_, u"PresetList1", common_folder_ + u"gone.ksr");
  SetKey(common_, u"QualityCount", u"1");
  SetKey(common_, u"QualityList0", common_folder_ + u"Q1.ksr");
  WritePreset(common_folder_ + u"P1.ksd", u"p1");
  SetKey(common_folder_ + u"Q1.ksq", u"Setting", u"q1");
  EXPECT_TRUE(InstCopyListFilesToPrinterFolder(printer_));
  EXPECT_EQ(Key(user_folder_ + u"P1.ksd", u"Setting"), u"p1");
  EXPECT_EQ(Key(user_folder_ + u"Q1.ksq", u"Setting"), u"q1");
  EXPECT_FALSE(EnvFileExists((user_folder_ + u"gone.ksd").c_str()));
}

// Before NT 5 the files go to a folder of the System directory.
TEST_F(InstMigrate, ListFilesBeforeNt5GoBelowTheSystemDirectory) {
  SetKey(common_, u"Count", u"1");
  SetKey(common_, u"PresetList0", common_folder_ + u"P1.ksr");
  WritePreset(common_folder_ + u"P1.ksd", u"p1");
  // Lowered only now, after SetUp has worked out its paths as NT 5.1.
  SetFact("OsMajor", u"4");
  WCHAR target[kEnvPathChars] = {};
  ASSERT_NE(EnvGetSystemFilePath(target, kEnvPathChars, u"halvo\\_tavo\\_tavo\\P1.ksd")[0], 0);
  EXPECT_TRUE(InstCopyListFilesToPrinterFolder(printer_));
  EXPECT_EQ(Key(target, u"Setting"), u"p1");
}

// "DefaultKst" in the common INI lets the bundle's name through; the lists and their files follow
// only when "BatchInstKst" is there as well.
TEST_F(InstMigrate, MigrationFollowsTheBundleNames) {
  const std::u16string bundle = common_folder_ + u"B.ksb";
  const struct Case {
    const char* name = "";
    bool default_kst = false;
    bool batch_kst = false;
    bool lists = false;
  } cases[] = {
      {.name = "no bundle: nothing"},
      {.name = "no batch bundle: the bundle's name only", .default_kst = true},
      {.name = "both: the lists too", .default_kst = true, .batch_kst = true, .lists = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both INIs are removed first, otherwise bundle names or list entries of an earlier case would
    // decide this one.
    DeleteFileW(common_.c_str());
    DeleteFileW(user_.c_str());
    SetKey(common_, u"Count", u"1");
    SetKey(common_, u"PresetList0", common_folder_ + u"P1.ksr");
    SetKey(common_, u"PresetList0Name", u"One");
    SetKey(common_, u"QualityCount", u"1");
    SetKey(common_, u"QualityList0", common_folder_ + u"Q1.ksr");
    WritePreset(common_folder_ + u"P1.ksr", u"p1");
    WritePreset(common_folder_ + u"Q1.ksr", u"q1");
    if (c.default_kst) SetKey(common_, u"DefaultKst", bundle);
    if (c.batch_kst) SetKey(common_, u"BatchInstKst", bundle);
    // The answer is 0 whether or not anything was moved, so the outcome has to be read from the
    // per-user INI.
    EXPECT_EQ(InstMigratePrinterIniEntries(printer_, info2_.get(), nullptr), 0);
    EXPECT_EQ(Key(user_, u"DefaultKst"), c.default_kst ? bundle : u"-");
    EXPECT_EQ(Key(user_, u"BatchInstKst"), c.batch_kst ? bundle : u"-");
    if (!c.lists) {
      EXPECT_EQ(Key(user_, u"Count"), u"-");
      continue;
    }
    EXPECT_EQ(Key(user_, u"Count"), u"1");
    EXPECT_EQ(Key(user_, u"PresetList0"), user_folder_ + u"P1.ksr");
    EXPECT_EQ(Key(user_, u"PresetList0Name"), u"One");
    // The source has no comment for this entry, and none is made up: the key stays missing and is
    // not written as an empty one.
    EXPECT_EQ(Key(user_, u"PresetList0Comment"), u"-");
    EXPECT_EQ(Key(user_folder_ + u"P1.ksr", u"Setting"), u"p1");
    EXPECT_EQ(Key(user_folder_ + u"P1.ksr", u"Rule", u"condition"), u"p1");
    EXPECT_EQ(Key(user_folder_ + u"P1.ksr", u"Off", u"disable"), u"p1");
    EXPECT_EQ(Key(user_, u"QualityList0"), user_folder_ + u"Q1.ksr");
    EXPECT_EQ(Key(user_folder_ + u"Q1.ksr", u"Setting"), u"q1");
    // The source Q1.ksr has all three sections too, but for a quality set only the settings
    // section is carried over, unlike for the preset above.
    EXPECT_EQ(Key(user_folder_ + u"Q1.ksr", u"Rule", u"condition"), u"-");
  }
  EXPECT_EQ(InstMigratePrinterIniEntries(printer_, nullptr, nullptr), 0);
}

// A long section moves whole.
TEST_F(InstMigrate, SectionsMoveWhole) {
  const std::u16string from = common_folder_ + u"long.ini";
  const std::u16string to = user_folder_ + u"long.ini";
  const std::u16string value(2000, u'v');
  // Forty values of 2000 characters make a section of more than 80,000 characters, so a copy
  // through one fixed buffer of moderate size would lose its end.
  for (int i = 0; i < 40; ++i) SetKey(from, Utf8ToUtf16("K" + std::to_string(i)).c_str(), value);
  // A key that exists in the target alone: it has to vanish, as the section is replaced and not
  // merged.
  SetKey(to, u"Stale", u"1");
  EXPECT_TRUE(InstCopyIniSection(from.c_str(), to.c_str(), kSection));
  EXPECT_EQ(Key(to, u"Stale"), u"-");
  // K39 was written last and would be the first to be lost. The buffer has room for its 2000
  // characters and the terminator.
  WCHAR last[2100] = {};
  GetPrivateProfileStringW(kSection, u"K39", u"", last, 2100, to.c_str());
  EXPECT_EQ(std::u16string(last), value);
}

// The answer is 3 when an entry has no name or its file has no folder, and the list value is then
// left as it was. P2.ksr is not created anywhere, yet its named entry is accepted: a path already
// in the per-user folder is not checked for a file.
TEST_F(InstMigrate, CorrectionMovesCommonFilesAndNeedsNames) {
  const struct Case {
    const char* name = "";
    std::u16string file;
    bool named = true;
    int expected = 0;
    std::u16string listed;  // what the entry names afterwards
  } cases[] = {
      {.name = "in the common folder: moved",
       .file = common_folder_ + u"P1.ksr",
       .listed = user_folder_ + u"P1.ksr"},
      {.name = "already per-user: left",
       .file = user_folder_ + u"P2.ksr",
       .listed = user_folder_ + u"P2.ksr"},
      {.name = "already per-user without a name",
       .file = user_folder_ + u"P2.ksr",
       .named = false,
       .expected = 3,
       .listed = user_folder_ + u"P2.ksr"},
      {.name = "a name without a folder", .file = u"P3.ksr", .expected = 3, .listed = u"P3.ksr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also removes the done mark of the case before, which would otherwise still be there when the
    // mark is checked.
    DeleteFileW(user_.c_str());
    SetKey(user_, u"Count", u"1");
    SetKey(user_, u"PresetList0", c.file);
    if (c.named) SetKey(user_, u"PresetList0Name", u"One");
    WritePreset(common_folder_ + u"P1.ksr", u"p1");
    EXPECT_EQ(InstCorrectTsIni(printer_, info2_.get()), c.expected);
    EXPECT_EQ(Key(user_, u"PresetList0"), c.listed);
    // The done mark is written only after a result of 0, so a list that was refused can be
    // corrected on a later run.
    EXPECT_EQ(Key(user_, kInstTsIniDoneKey), c.expected == 0 ? u"1" : u"-");
  }
  // Left from the first case: the file itself was moved along with its list value, including its
  // "condition" section.
  EXPECT_EQ(Key(user_folder_ + u"P1.ksr", u"Rule", u"condition"), u"p1");
  EXPECT_EQ(InstCorrectTsIni(printer_, nullptr), 0);
}

// Adds a third place to the common and per-user ones: an old "_tavo" folder below LocalAppDataLow,
// with its own INI, preset and default file.
class InstLocalLow : public InstMigrate {
 protected:
  void SetUp() override {
    InstMigrate::SetUp();
    WCHAR low[kEnvPathChars] = {};
    ASSERT_TRUE(InstGetLocalLowFolder(low, kEnvPathChars));
    old_folder_ = std::u16string(low) + u"\\_tavo";
    ASSERT_TRUE(MakeFolders(old_folder_));
    old_ini_ = old_folder_ + u"\\ZO3VE170.ini";
    SetKey(old_ini_, u"Count", u"1");
    SetKey(old_ini_, u"PresetList0", old_folder_ + u"\\P1.ksr");
    SetKey(old_ini_, u"DrvDefJobMergePath", old_folder_ + u"\\merge");
    // Leads to the bundle in the common folder, whose "us" section below lists the default files
    // to fetch.
    SetKey(old_ini_, u"DefaultKst", common_folder_ + u"B.ksb");
    SetKey(old_ini_, u"StampCount", u"1", u"us");
    SetKey(old_ini_, u"Text", u"stamp", u"Stamp0us");
    SetKey(old_ini_, u"HALVOINFO", u"info", u"PrinterInformation");
    WritePreset(old_folder_ + u"\\P1.ksr", u"old");
    SetKey(common_folder_ + u"B.ksb", u"NumDeficonfiles", u"2", u"us");
    SetKey(common_folder_ + u"B.ksb", u"Deficonfiles1", u"%sysdir%\\D1.ksd", u"us");
    // This reference climbs out of its folder, so it must not produce a file, while D1.ksd above
    // is a plain name.
    SetKey(common_folder_ + u"B.ksb", u"Deficonfiles2", u"%sysdir%\\..\\..\\D2.ksd", u"us");
    SetKey(old_folder_ + u"\\D1.ksd", u"Setting", u"d1");
  }
  std::u16string old_folder_, old_ini_;
};

// Paths into the old folder are rewritten to the per-user one, for the preset and for the merge
// path alike; the stamp and printer information sections arrive unchanged. The settings section
// and the language section each get their own done mark.
TEST_F(InstLocalLow, OldDataMovesOnce) {
  EXPECT_TRUE(InstCorrectLocalLowData(printer_, info2_.get()));
  EXPECT_EQ(Key(user_, u"PresetList0"), user_folder_ + u"P1.ksr");
  EXPECT_EQ(Key(user_folder_ + u"P1.ksr", u"Off", u"disable"), u"old");
  EXPECT_EQ(Key(user_, u"DrvDefJobMergePath"), user_folder_ + u"merge");
  EXPECT_EQ(Key(user_, u"Text", u"Stamp0us"), u"stamp");
  EXPECT_EQ(Key(user_, u"HALVOINFO", u"PrinterInformation"), u"info");
  EXPECT_EQ(Key(user_folder_ + u"D1.ksd", u"Setting"), u"d1");
  EXPECT_FALSE(EnvFileExists((user_folder_ + u"D2.ksd").c_str()));
  EXPECT_EQ(Key(user_, kInstLocalLowDoneKey), u"1");
  EXPECT_EQ(Key(user_, kInstLocalLowDoneKey, u"us"), u"1");

  // Run once: a changed old INI is not read again.
  SetKey(old_ini_, u"PresetList0", old_folder_ + u"\\P9.ksr");
  // The second call also answers TRUE, but the entry still names P1.ksr: the marks stop the new
  // P9.ksr value from being taken over.
  EXPECT_TRUE(InstCorrectLocalLowData(printer_, info2_.get()));
  EXPECT_EQ(Key(user_, u"PresetList0"), user_folder_ + u"P1.ksr");
}

TEST_F(InstLocalLow, WithoutTheKnownFolderNothingMovesButBothPartsAreMarked) {
  // Set in the test body because SetUp itself needs the folder in order to create the old data.
  SetFact("KnownFolderFails", u"1");
  EXPECT_TRUE(InstCorrectLocalLowData(printer_, info2_.get()));
  EXPECT_EQ(Key(user_, u"PresetList0"), u"-");
  // The marks are set even though nothing was found, so the search for old data is not repeated on
  // later runs.
  EXPECT_EQ(Key(user_, kInstLocalLowDoneKey), u"1");
  EXPECT_EQ(Key(user_, kInstLocalLowDoneKey, u"us"), u"1");
}

}  // namespace
