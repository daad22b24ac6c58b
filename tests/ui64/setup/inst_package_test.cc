// Settings packages: the bundle code and its steps, the backup folder,
// the files of a package for lists of several lengths, the lock events,
// the failures that remove the folder, the secrets kept out, and the
// deletion with its refusals.
#include "ui64/setup/inst_package.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/store/ini.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_deploy.h"
#include "ui64/setup/inst_directives.h"
#include "ui64/setup/inst_setup.h"

namespace {

using ui_testing::UiPrinterTest;

std::u16string U(const std::string& s) { return Utf8ToUtf16(s); }
std::string N(std::u16string_view s) { return Utf16ToUtf8(std::u16string(s)); }
std::u16string Code(const char* text) { return U(text); }

TEST(InstBundleCode, IsTheBase36OfTheThirtyOneDayCalendar) {
  struct Case {
    const char* name = "";
    SYSTEMTIME time{};
    const char* code = "";
  };
  // T = ((((year-1970)*372 + (month-1)*31 + day-1)*24 + hour)*60 + minute)*60
  // + second, its six lowest base-36 digits: 1,830,364,800 for the first.
  const Case cases[] = {
      {"an evening of 2026", {2026, 12, 0, 12, 18, 40, 0, 0}, "U9R2IO"},
      {"the start of the count", {1970, 1, 0, 1, 0, 0, 0, 0}, "000000"},
      // 2,571,264,000 is above 36^6: only the six lowest digits stay.
      {"seven digits", {2050, 1, 0, 1, 0, 0, 0, 0}, "6IV400"},
      // 4,371,148,800 wraps at 32 bits to 76,181,504.
      {"past 32 bits", {2106, 1, 0, 1, 0, 0, 0, 0}, "19CU0W"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR code[kInstBundleCodeChars + 1] = {};
    InstMakeBundleCode(c.time, code);
    EXPECT_EQ(N(code), c.code);
  }
}

TEST(InstBundleCode, StepsCarryAndBorrowOverSixPlaces) {
  struct Case {
    const char* from = "";
    const char* next = "";
  };
  const Case cases[] = {
      {"0000ZZ", "000100"}, {"00009Z", "0000A0"}, {"ZZZZZZ", "000000"},
      {"U9R2IO", "U9R2IP"}, {"00000Y", "00000Z"}, {"000009", "00000A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::u16string code = Code(c.from);
    InstNextBundleCode(code.data());
    EXPECT_EQ(N(code), c.next);
    // The previous step undoes the next one.
    InstPrevBundleCode(code.data());
    EXPECT_EQ(N(code), c.from);
  }
}

// The demo printer with the data folder, a pinned clock, the ten custom
// size sections and two stamps in its private INI, and a folder for the
// users' stored files.
class InstPackage : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    SetFact("LocalTime", u"20261212184000");
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_ = data;
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_ + u"\\x")));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\Users\\x")));
    ini_ = EnvGetPrivateIniPath(ctx_);
    lang_ = EnvGetLanguageSectionName(ctx_);
    printer_section_ = EnvGetListSectionName(ctx_);
    WCHAR section[kEnvSectionChars];
    for (int i = 0; i < 10; ++i) {
      ASSERT_TRUE(EnvFormatFreeSizeSection(section, kEnvSectionChars, i, ctx_));
      ASSERT_TRUE(WritePrivateProfileStringW(section, Member(kStgIdFreeSizeName).c_str(),
                                             (u"Size " + U(std::to_string(i))).c_str(),
                                             ini_.c_str()));
    }
    SetStamps(2, 2);
  }
  void TearDown() override {
    platform::test::ClearFileFaults();
    stg_test::SetGroupHandlerTable(nullptr, 0);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }

  std::u16string Member(uint32_t id) {
    LPCWSTR m = StgGetMemberName(&ctx_->tables, id);
    return m != nullptr ? m : u"";
  }
  // "StampCount" = count with sections for the first `present` stamps.
  void SetStamps(uint32_t count, uint32_t present) {
    ASSERT_TRUE(EnvSetStampCount(ctx_, count));
    WCHAR section[kEnvSectionChars];
    for (uint32_t i = 0; i < count; ++i) {
      ASSERT_TRUE(EnvFormatStampSection(section, kEnvSectionChars, i, ctx_));
      WritePrivateProfileStringW(section, nullptr, nullptr, ini_.c_str());
      if (i < present) {
        ASSERT_TRUE(WritePrivateProfileStringW(
            section, u"wdmWmText", (u"Stamp " + U(std::to_string(i))).c_str(), ini_.c_str()));
      }
    }
  }
  static void Put(const std::u16string& path, const std::string& text) {
    const std::string host = *platform::MapPath(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  static bool Exists(const std::u16string& path) {
    auto host = platform::MapPath(path);
    return host && std::filesystem::exists(*host);
  }
  static std::map<std::string, std::string> Section(const std::u16string& path,
                                                    const std::u16string& section) {
    return ui_testing::IniSection(path, section);
  }
  // `presets` preset files and `qualities` quality sets in the lists; each
  // preset file carries a condition, preset 0 also a password line.
  void MakeLists(uint32_t presets, uint32_t qualities) {
    ASSERT_TRUE(StgClearPresetList(ctx_));
    ASSERT_TRUE(EnvClearQualityList(ctx_));
    const std::string printer = N(printer_section_);
    for (uint32_t i = 0; i < presets; ++i) {
      const std::u16string file = data_ + u"\\preset" + U(std::to_string(i)) + u".ksd";
      std::string text =
          "[" + printer + "]\r\nKstVersion=1\r\ndmCopies=" + std::to_string(i + 2) + "\r\n";
      if (i == 0) text += N(Member(kStgIdJOBPassword)) + "=hunter2\r\n";
      text += "[condition]\r\nConditionOption0_0=X" + std::to_string(i) + "\r\n";
      Put(file, text);
      ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), (u"P" + U(std::to_string(i))).c_str(),
                                        (u"C" + U(std::to_string(i))).c_str()));
    }
    for (uint32_t i = 0; i < qualities; ++i) {
      const std::u16string file = data_ + u"\\quality" + U(std::to_string(i)) + u".ksq";
      Put(file,
          "[" + printer + "]\r\nKstVersion=1\r\ndmPrintQuality=" + std::to_string(i) + "\r\n");
      ASSERT_TRUE(
          EnvAddQualityListEntry(ctx_, file.c_str(), (u"Q" + U(std::to_string(i))).c_str()));
    }
  }
  // The names of a context's preset or quality list, in order.
  static std::vector<std::string> ListNames(StgContext* ctx, bool quality) {
    std::vector<std::string> out;
    const uint32_t count = quality ? EnvGetQualityCount(ctx) : EnvGetPresetCount(ctx);
    for (uint32_t i = 0; i < count; ++i) {
      WCHAR key[kEnvListKeyChars];
      if (quality) {
        EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(i));
        WStrCat(key, kEnvListKeyChars, u"Name");
      } else {
        EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyName);
      }
      WCHAR name[kEnvListTextChars] = {};
      EnvIniReadString(EnvGetListSectionName(ctx), key, u"", name, kEnvListTextChars,
                       EnvGetPrivateIniPath(ctx));
      out.push_back(N(name));
    }
    return out;
  }
  std::u16string Folder() { return data_ + u"\\tavo\\20261212184000office"; }
  // The folder a package is written in before it takes its name.
  std::u16string WorkFolder() { return data_ + u"\\tavo\\~0261212184000office"; }
  void ExpectIdentity(const std::u16string& file) {
    const auto keys = Section(file, kInstPackageSection);
    EXPECT_EQ(keys.count("DriverType") ? keys.at("DriverType") : "", "TAVO") << N(file);
    EXPECT_EQ(keys.count("KstFileOSVersion") ? keys.at("KstFileOSVersion") : "", "1");
    EXPECT_EQ(keys.count("DriverVersion") ? keys.at("DriverVersion") : "", "7.70");
    EXPECT_EQ(keys.count("DrvInst") ? keys.at("DrvInst") : "", N(EnvGetDriverName(ctx_)));
  }

  StgContext* ctx_ = nullptr;
  std::u16string data_;
  std::u16string ini_;
  std::u16string lang_;
  std::u16string printer_section_;
  const std::u16string saved_ = u"C:\\Users\\office.kst";
};

TEST_F(InstPackage, TheBackupFolderIsStampedAndNeverReused) {
  WCHAR bundle[kEnvPathChars] = {};
  ASSERT_TRUE(InstMakeBackupBundlePath(saved_.c_str(), bundle, ctx_));
  EXPECT_EQ(std::u16string(bundle), Folder() + u"\\KU9R2IO1.ksb");
  EXPECT_TRUE(Exists(Folder()));
  Put(bundle, "[x]\r\nfirst=1\r\n");

  // A second export of the same name in the same second is refused with
  // an empty path (so the caller's clean-up deletes nothing), and the
  // first one's files stay.
  WCHAR second[kEnvPathChars] = {u'x'};
  EXPECT_FALSE(InstMakeBackupBundlePath(saved_.c_str(), second, ctx_));
  EXPECT_EQ(second[0], 0);
  EXPECT_FALSE(InstSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_EQ(Section(bundle, u"x").at("first"), "1");
}

TEST_F(InstPackage, ALongNameIsCutSoTheBundlePathFillsTheBuffer) {
  const std::u16string name(300, u'n');
  WCHAR bundle[kEnvPathChars] = {};
  // The stored file's own path is longer than a path may be: the folder's
  // name is cut all the same.
  ASSERT_TRUE(InstMakeBackupBundlePath((u"C:\\Users\\" + name + u".kst").c_str(), bundle, ctx_));
  EXPECT_EQ(WStrLen(bundle), kEnvPathChars - 1);
  const std::u16string path(bundle);
  EXPECT_EQ(path.substr(path.size() - 13), u"\\KU9R2IO1.ksb");
  EXPECT_TRUE(Exists(path.substr(0, path.size() - 13)));
  // The export refuses the stored file whose path does not fit before it
  // writes anything.
  EXPECT_FALSE(InstExportSettingsPackage((u"C:\\Users\\" + name + u".kst").c_str(), bundle, ctx_));
  EXPECT_FALSE(Exists(bundle));
}

TEST_F(InstPackage, PackageFilesFollowThePresetAndQualityLists) {
  struct Case {
    const char* name = "";
    uint32_t presets = 0;
    uint32_t qualities = 0;
    const char* last_preset = "";   // the last preset file's name
    const char* last_quality = "";  // the last quality file's name
  };
  const Case cases[] = {
      {.name = "empty lists"},
      {.name = "one of each",
       .presets = 1,
       .qualities = 1,
       .last_preset = "KU9R2IO0.ksd",
       .last_quality = "KU9R2IP0.ksq"},
      {.name = "full lists",
       .presets = 16,
       .qualities = 8,
       .last_preset = "KU9R2IOF.ksd",
       .last_quality = "KU9R2IP7.ksq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeLists(c.presets, c.qualities);
    std::filesystem::remove_all(*platform::MapPath(data_ + u"\\tavo"));
    ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
    const std::u16string bundle = Folder() + u"\\KU9R2IO1.ksb";
    const auto lists = Section(bundle, lang_);
    EXPECT_EQ(lists.at("NumDeficonfiles"), std::to_string(c.presets));
    EXPECT_EQ(lists.at("NumDefqualityfiles"), std::to_string(c.qualities));
    EXPECT_EQ(lists.at("FreeSizeCount"), "10");
    EXPECT_EQ(lists.at("StampCount"), "2");
    EXPECT_EQ(lists.count("KstVersion"), 1u);
    EXPECT_EQ(Section(bundle, kInstPackageSection).at("DefaultKstName"), N(saved_));
    ExpectIdentity(bundle);
    ExpectIdentity(saved_);
    // Custom sizes and stamps travel as whole sections.
    EXPECT_EQ(Section(bundle, u"FreeSize9" + lang_).at(N(Member(kStgIdFreeSizeName))), "Size 9");
    EXPECT_EQ(Section(bundle, u"Stamp1" + lang_).at("wdmWmText"), "Stamp 1");

    const std::u16string list = u"C:\\Users\\office.lst";
    const auto listed = Section(list, kInstPackageSection);
    EXPECT_EQ(listed.at("HALVOTAVODriverFileList"), "1");
    EXPECT_EQ(listed.at("DefaultKst"), N(bundle));
    EXPECT_EQ(listed.size(), 2u + 4u + c.presets + c.qualities);
    ExpectIdentity(list);
    if (c.presets > 0) {
      EXPECT_EQ(lists.at("Deficonfiles" + std::to_string(c.presets)),
                std::string("%sysdir%") + c.last_preset);
      EXPECT_EQ(listed.at("OtherFiles" + std::to_string(c.presets)),
                N(Folder()) + "\\" + c.last_preset);
      const std::u16string last = Folder() + u"\\" + U(c.last_preset);
      const auto preset = Section(last, lang_);
      EXPECT_EQ(preset.at("setname"), "P" + std::to_string(c.presets - 1));
      EXPECT_EQ(preset.at("setcomment"), "C" + std::to_string(c.presets - 1));
      EXPECT_EQ(preset.at("dmCopies"), std::to_string(c.presets + 1));
      EXPECT_EQ(Section(last, u"condition").at("ConditionOption0_0"),
                "X" + std::to_string(c.presets - 1));
      ExpectIdentity(last);
    }
    if (c.qualities > 0) {
      EXPECT_EQ(lists.at("Defqualityfiles" + std::to_string(c.qualities)),
                std::string("%sysdir%") + c.last_quality);
      EXPECT_EQ(listed.at("OtherFiles" + std::to_string(c.presets + c.qualities)),
                N(Folder()) + "\\" + c.last_quality);
      const std::u16string last = Folder() + u"\\" + U(c.last_quality);
      EXPECT_EQ(Section(last, lang_).at("qualityname"), "Q" + std::to_string(c.qualities - 1));
      ExpectIdentity(last);
    }
  }
}

TEST_F(InstPackage, NoSecretLeavesInAnExportedFile) {
  MakeLists(1, 0);
  const StgItemRow* password = StgFindEntry(&ctx_->tables, kStgIdJOBPassword);
  ASSERT_NE(password, nullptr);
  ASSERT_TRUE(StgSetStringValue(ctx_, password, u"1234"));
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  const std::string member = N(Member(kStgIdJOBPassword));
  ASSERT_FALSE(member.empty());
  for (const char16_t* file : {u"KU9R2IO1.ksb", u"KU9R2IO0.ksd"}) {
    SCOPED_TRACE(N(file));
    const std::string host = *platform::MapPath(Folder() + u"\\" + file);
    const std::string text = tavo_test::ReadWholeFile(host);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find(member), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
  }
}

TEST_F(InstPackage, AFailedExportRemovesItsFolderAndWritesNoList) {
  struct Case {
    const char* name = "";
    uint32_t stamps = 2;
    uint32_t present = 2;
    bool drop_size = false;
    bool drop_preset_file = false;
  };
  const Case cases[] = {
      {.name = "three stamps counted, two there", .stamps = 3, .present = 2},
      {.name = "a custom size section missing", .drop_size = true},
      {.name = "a preset's file missing", .drop_preset_file = true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(*platform::MapPath(data_ + u"\\tavo"));
    MakeLists(2, 1);
    SetStamps(c.stamps, c.present);
    WCHAR section[kEnvSectionChars];
    ASSERT_TRUE(EnvFormatFreeSizeSection(section, kEnvSectionChars, 4, ctx_));
    if (c.drop_size) WritePrivateProfileStringW(section, nullptr, nullptr, ini_.c_str());
    if (c.drop_preset_file) std::filesystem::remove(*platform::MapPath(data_ + u"\\preset1.ksd"));
    EXPECT_FALSE(InstSettingsPackage(saved_.c_str(), ctx_));
    EXPECT_FALSE(Exists(Folder()));
    EXPECT_TRUE(Exists(data_ + u"\\tavo"));
    EXPECT_FALSE(Exists(u"C:\\Users\\office.lst"));
    // The stored file has its identity keys all the same.
    ExpectIdentity(saved_);
    if (c.drop_size) {
      WritePrivateProfileStringW(section, Member(kStgIdFreeSizeName).c_str(), u"Size 4",
                                 ini_.c_str());
    }
  }
}

// The lock events carry the package path as the steps before them leave
// it: the last preset file's index and extension, code C.
std::vector<std::pair<uint32_t, std::string>> g_events;
int RecordPackageEvent(StgContext*, uint32_t event, void* arg, void*) {
  if (event == kInstEventPackagePresets || event == kInstEventPackageQualities)
    g_events.emplace_back(event, N(static_cast<LPCWSTR>(arg)));
  return 0;
}

TEST_F(InstPackage, LockEventsCarryThePathAsTheStepsLeaveIt) {
  static const StgGroupHandler kRows[] = {StgMakeGroupRow(0, RecordPackageEvent)};
  stg_test::SetGroupHandlerTable(kRows, 1);
  UiDestroyContext(ctx_, kStgReleaseFreeNow);
  ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(ctx_, nullptr);
  struct Case {
    const char* name = "";
    uint64_t lock = 0;
    uint32_t presets = 0;
    const char* after_presets = "";  // event 63's path; empty: no events
  };
  // Two quality sets each time: event 64 gets their last index and
  // extension, with the bundle's code back in place.
  const Case cases[] = {
      {.name = "no lock", .presets = 3},
      {.name = "a lock, three presets", .lock = 1, .presets = 3, .after_presets = "KU9R2IO2.ksd"},
      {.name = "a lock, no preset", .lock = 1, .after_presets = "KU9R2IO1.ksb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(*platform::MapPath(data_ + u"\\tavo"));
    MakeLists(c.presets, 2);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitDefault, c.lock));
    g_events.clear();
    ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
    std::vector<std::pair<uint32_t, std::string>> want;
    if (c.after_presets[0] != 0) {
      // The package is still in its work folder then.
      const std::string folder = N(WorkFolder()) + "\\";
      want = {{kInstEventPackagePresets, folder + c.after_presets},
              {kInstEventPackageQualities, folder + "KU9R2IO1.ksq"}};
    }
    EXPECT_EQ(g_events, want);
  }
}

TEST_F(InstPackage, DeletingTheStoredFileDeletesItsPackage) {
  MakeLists(2, 1);
  Put(saved_, "[x]\r\n");
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  ASSERT_TRUE(Exists(Folder() + u"\\KU9R2IP0.ksq"));
  EXPECT_TRUE(InstDeleteSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_FALSE(Exists(Folder()));
  EXPECT_FALSE(Exists(u"C:\\Users\\office.lst"));
  EXPECT_TRUE(Exists(data_ + u"\\tavo"));
  // The stored file is the dialog's to delete; without a list nothing is.
  EXPECT_TRUE(Exists(saved_));
  EXPECT_TRUE(InstDeleteSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_TRUE(Exists(saved_));
}

TEST_F(InstPackage, AListNamingAnotherFolderDeletesOnlyItself) {
  const std::u16string stamp = data_ + u"\\tavo\\20261212184000office";
  struct Case {
    const char* name = "";
    std::u16string bundle{};
  };
  const Case cases[] = {
      {"the data folder itself", data_ + u"\\KU9R2IO1.ksb"},
      {"a folder outside", u"C:\\Users\\keep\\KU9R2IO1.ksb"},
      {"climbing out", data_ + u"\\tavo\\20261212184000office\\..\\..\\KU9R2IO1.ksb"},
      {"a stamp that is no stamp", data_ + u"\\tavo\\2026121218400xoffice\\KU9R2IO1.ksb"},
      {"two folders deep", stamp + u"\\deeper\\KU9R2IO1.ksb"},
      {"another file name", stamp + u"\\office.ksb"},
      {"index 2", stamp + u"\\KU9R2IO2.ksb"},
      {"a lower-case code", stamp + u"\\Ku9r2io1.ksb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string keep = c.bundle.substr(0, c.bundle.rfind(u'\\')) + u"\\keep.txt";
    Put(keep, "keep");
    Put(c.bundle, "[x]\r\n");
    Put(u"C:\\Users\\office.lst",
        "[ScenarioInstallData]\r\nHALVOTAVODriverFileList=1\r\nDefaultKst=" + N(c.bundle) + "\r\n");
    EXPECT_FALSE(InstIsPackageBundlePath(c.bundle.c_str(), ctx_));
    EXPECT_TRUE(InstDeleteSettingsPackage(saved_.c_str(), ctx_));
    EXPECT_TRUE(Exists(keep));
    EXPECT_TRUE(Exists(c.bundle));
    EXPECT_FALSE(Exists(u"C:\\Users\\office.lst"));
  }
  EXPECT_TRUE(InstIsPackageBundlePath((stamp + u"\\KU9R2IO1.ksb").c_str(), ctx_));
}

// The backup folders are shared by every user: a package's deletion
// deletes the files its list names inside its folder, for the stored file
// the bundle was made for, and nothing else.
TEST_F(InstPackage, DeletionTakesOnlyTheListedFilesOfItsOwnPackage) {
  MakeLists(1, 1);
  Put(saved_, "[x]\r\n");
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  const std::u16string bundle = Folder() + u"\\KU9R2IO1.ksb";
  const std::u16string listed[] = {bundle, Folder() + u"\\KU9R2IO0.ksd",
                                   Folder() + u"\\KU9R2IP0.ksq"};
  const std::u16string others[] = {Folder() + u"\\notes.txt", Folder() + u"\\KU9R2IO5.ksd"};
  for (const std::u16string& other : others) Put(other, "another user's");

  // Another stored file's list naming this package, and a list naming a
  // file outside the package, delete nothing but themselves.
  const std::u16string mallory = u"C:\\Users\\mallory.kst";
  Put(u"C:\\Users\\mallory.lst", "[ScenarioInstallData]\r\nHALVOTAVODriverFileList=1\r\nDefaultKst=" +
                                       N(bundle) + "\r\n");
  EXPECT_TRUE(InstDeleteSettingsPackage(mallory.c_str(), ctx_));
  EXPECT_FALSE(Exists(u"C:\\Users\\mallory.lst"));
  for (const std::u16string& file : listed) EXPECT_TRUE(Exists(file)) << N(file);

  const std::string list_text = "[ScenarioInstallData]\r\nHALVOTAVODriverFileList=1\r\nDefaultKst=" +
                                N(bundle) + "\r\nOtherFiles1=" + N(listed[1]) +
                                "\r\nOtherFiles2=" + N(listed[2]) + "\r\nOtherFiles3=" +
                                N(data_) + "\\preset0.ksd\r\nOtherFiles4=" + N(others[0]) + "\r\n";
  Put(u"C:\\Users\\office.lst", list_text);
  EXPECT_TRUE(InstDeleteSettingsPackage(saved_.c_str(), ctx_));
  for (const std::u16string& file : listed) EXPECT_FALSE(Exists(file)) << N(file);
  for (const std::u16string& other : others) EXPECT_TRUE(Exists(other)) << N(other);
  EXPECT_TRUE(Exists(data_ + u"\\preset0.ksd"));
  EXPECT_FALSE(Exists(u"C:\\Users\\office.lst"));

  // Once its own files are gone, an empty folder goes with them.
  MakeLists(0, 0);
  std::filesystem::remove_all(*platform::MapPath(data_ + u"\\tavo"));
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_TRUE(InstDeleteSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_FALSE(Exists(Folder()));
}

// A package is written in its work folder and named once whole: a full or
// refused data folder leaves neither folder nor list, and the work folder
// a killed writer left is removed by the next export once it is a minute
// old (a younger one may be another writer's).
TEST_F(InstPackage, APackageIsNamedOnlyWhenWhole) {
  MakeLists(1, 1);
  const std::u16string tavo = data_ + u"\\tavo";
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(tavo + u"\\x")));
  platform::test::RefuseWritesUnder(*platform::MapPath(tavo), ERROR_DISK_FULL);
  EXPECT_FALSE(InstSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  platform::test::ClearFileFaults();
  EXPECT_TRUE(std::filesystem::is_empty(*platform::MapPath(tavo)));
  EXPECT_FALSE(Exists(u"C:\\Users\\office.lst"));

  const std::u16string killed = tavo + u"\\~0261211090000office";
  const std::u16string young = tavo + u"\\~0261212183959office";
  Put(killed + u"\\KU9QZZZ1.ksb", "[x]\r\n");
  Put(young + u"\\KU9R2IN1.ksb", "[x]\r\n");
  std::filesystem::last_write_time(*platform::MapPath(killed),
                                   std::filesystem::file_time_type::clock::now() -
                                       std::chrono::hours(24 * 365 * 5));
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  EXPECT_FALSE(Exists(killed));
  EXPECT_TRUE(Exists(young));
  EXPECT_FALSE(Exists(WorkFolder()));
  EXPECT_TRUE(Exists(Folder() + u"\\KU9R2IP0.ksq"));
  EXPECT_EQ(Section(u"C:\\Users\\office.lst", kInstPackageSection).at("DefaultKst"),
            N(Folder()) + "\\KU9R2IO1.ksb");
}

TEST_F(InstPackage, FolderDeletionNeedsABackslashAndAFile) {
  EXPECT_FALSE(InstDeleteFolderFiles(u""));
  EXPECT_FALSE(InstDeleteFolderFiles(u"KU9R2IO1.ksb"));
  // An empty folder stays: nothing could be deleted.
  const std::u16string empty = data_ + u"\\tavo\\empty";
  ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(empty + u"\\x")));
  EXPECT_FALSE(InstDeleteFolderFiles((empty + u"\\K0000001.ksb").c_str()));
  EXPECT_TRUE(Exists(empty));
  // A read-only file goes with the folder.
  Put(empty + u"\\a.ksd", "x");
  ASSERT_TRUE(SetFileAttributesW((empty + u"\\a.ksd").c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(InstDeleteFolderFiles((empty + u"\\K0000001.ksb").c_str()));
  EXPECT_FALSE(Exists(empty));
}

TEST_F(InstPackage, TheListPathReplacesTheExtension) {
  struct Case {
    std::u16string saved;
    std::u16string list;
  };
  const Case cases[] = {
      {u"C:\\Users\\office.kst", u"C:\\Users\\office.lst"},
      {u"C:\\Users\\office", u"C:\\Users\\office.lst"},
      {u"C:\\Users.d\\office", u"C:\\Users.d\\office.lst"},
      {u"C:\\Users\\a.b.kst", u"C:\\Users\\a.b.lst"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(N(c.saved));
    WCHAR list[kEnvPathChars] = {};
    EXPECT_TRUE(InstGetPackageListPath(c.saved.c_str(), list, kEnvPathChars));
    EXPECT_EQ(std::u16string(list), c.list);
  }
  WCHAR list[8] = {};
  EXPECT_FALSE(InstGetPackageListPath(u"C:\\Users\\office.kst", list, 8));
  EXPECT_EQ(list[0], 0);
}

}  // namespace

namespace {

// A package's files beside the data folder's (where the bundle's
// "%sysdir%" references point), its bundle named for a new printer: the new
// printer's list import, which reads the entries' names before it installs
// their files, takes the same presets and quality sets.
TEST_F(InstPackage, ASecondPrinterImportsThePackageBundle) {
  MakeLists(2, 2);
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  const std::u16string bundle = Folder() + u"\\KU9R2IO1.ksb";
  for (const char16_t* name : {u"KU9R2IO0.ksd", u"KU9R2IO1.ksd", u"KU9R2IP0.ksq", u"KU9R2IP1.ksq"})
    std::filesystem::copy_file(*platform::MapPath(Folder() + u"\\" + name),
                               *platform::MapPath(data_ + u"\\" + name));

  HANDLE second = stg_testing::InstallPrinter(
      {.name = u"Second", .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(second, nullptr);
  StgContext* other = UiCreateContext(second, second, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  const std::u16string language = EnvGetLanguageSectionName(other);
  EXPECT_NE(EnvImportPresetList(bundle.c_str(), language.c_str(),
                                kEnvImportAdd | kEnvImportInstall | kEnvImportFirstInstall, other,
                                0, nullptr),
            0);
  EXPECT_NE(InstImportQualityList(bundle.c_str(), language.c_str(),
                                  kInstQualityAdd | kInstQualityInstall, other),
            0);
  const auto names = ListNames;
  EXPECT_EQ(names(other, false), (std::vector<std::string>{"P0", "P1"}));
  EXPECT_EQ(names(other, false), names(ctx_, false));
  EXPECT_EQ(names(other, true), (std::vector<std::string>{"Q0", "Q1"}));
  EXPECT_EQ(names(other, true), names(ctx_, true));
  // The new printer's copy of preset 1 holds its settings.
  WCHAR copy[kEnvPathChars] = {};
  ASSERT_TRUE(EnvReadListFilePath(other, u"PresetList1", copy, kEnvPathChars));
  EXPECT_EQ(Section(copy, EnvGetListSectionName(other)).at("dmCopies"), "3");
  UiDestroyContext(other, kStgReleaseFreeNow);
  ClosePrinter(second);
}

// The whole loop: the package's bundle named in "TAVO.ini" for a new
// printer, whose own setup imports it; nothing is copied by hand.
TEST_F(InstPackage, ANewPrinterIsSetUpFromThePackageNamedInTavoIni) {
  // Setup lists only presets whose conditions hold on the new printer:
  // these have none.
  MakeLists(0, 2);
  for (int i = 0; i < 2; ++i) {
    const std::u16string file = data_ + u"\\own" + U(std::to_string(i)) + u".ksd";
    Put(file, "[" + N(printer_section_) + "]\r\nKstVersion=1\r\ndmCopies=" + std::to_string(i + 2) +
                  "\r\n");
    ASSERT_TRUE(
        StgAddPresetListEntry(ctx_, file.c_str(), (u"P" + U(std::to_string(i))).c_str(), u"C"));
  }
  ASSERT_TRUE(InstSettingsPackage(saved_.c_str(), ctx_));
  const std::u16string bundle = Folder() + u"\\KU9R2IO1.ksb";
  WCHAR tavo_ini[kEnvPathChars] = {};
  ASSERT_TRUE(InstGetSystemBundleIniPathEx(tavo_ini, kEnvPathChars));
  Put(tavo_ini, "[Second]\r\nDefaultKst=" + N(bundle) + "\r\n");

  HANDLE second = stg_testing::InstallPrinter(
      {.name = u"Second", .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(second, nullptr);
  void* info2 = EnvGetPrinterInfo(second, 2);
  void* info3 = EnvGetPrinterDriverInfo(second, 3);
  EXPECT_TRUE(InstSetupPrinter(second, nullptr, 1, static_cast<const PRINTER_INFO_2W*>(info2),
                               static_cast<const DRIVER_INFO_3W*>(info3)));
  StgFreeMem(info2);
  StgFreeMem(info3);
  // Applied once and consumed.
  EXPECT_EQ(Section(tavo_ini, u"Second").count("DefaultKst"), 0u);
  EXPECT_EQ(Section(tavo_ini, u"Second").at("DefaultKstName"), N(bundle));

  StgContext* other = UiCreateContext(second, second, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(other, nullptr);
  const auto names = ListNames;
  EXPECT_EQ(names(other, false), names(ctx_, false));
  EXPECT_EQ(names(other, true), names(ctx_, true));
  UiDestroyContext(other, kStgReleaseFreeNow);
  ClosePrinter(second);
}

}  // namespace
