// Driver file deployment: the model INI's programs started and waited for,
// its install files copied, the bundle's sections copied whole and its
// default quality files imported flag by flag.
#include "ui64/setup/inst_deploy.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/stg/context.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tests/support/whole_file.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_lists.h"
#include "ui64/setup/inst_model_db.h"

namespace {

using ui_testing::UiPrinterTest;

// Sets up a context and the folders that deployment reads from and writes to. The driver directory
// ends in a backslash and takes bare file names; the data directory does not, so the tests add
// one.
class InstDeploy : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    driver_dir_ = EnvGetDriverDirectory(ctx_);
    ASSERT_FALSE(driver_dir_.empty());
    language_ = EnvGetLanguageSectionName(ctx_);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    data_dir_ = data;
    // The added "\\x" makes the data directory itself a parent, so that it is created too.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_dir_ + u"\\x")));
  }
  void TearDown() override {
    // The context can be null, because TearDown also runs after an assertion has stopped SetUp. It
    // is destroyed before the base class clears up the printer it was made from.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // Turns a Windows path into the host path behind it. The result of MapPath is used unchecked, so
  // the path must be one that can be mapped.
  static std::string Host(const std::u16string& path) { return *platform::MapPath(path); }
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = Host(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    // Binary mode keeps the \r\n pairs as written, and the temporary stream is flushed and closed
    // at the end of the statement, so the file is complete when Write returns.
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  // The tests take an empty text as the sign of a missing file, for instance a target that was not
  // copied.
  static std::string Read(const std::u16string& path) {
    return tavo_test::ReadWholeFile(Host(path));
  }
  // Makes a shell script that the host can really start: it needs both the interpreter line and
  // the execute permission.
  void Script(const std::u16string& name, const std::string& body) {
    Write(driver_dir_ + name, "#!/bin/sh\n" + body);
    ASSERT_EQ(chmod(Host(driver_dir_ + name).c_str(), 0755), 0);
  }
  std::string Lang() const { return Utf16ToUtf8(language_); }
  // The header that makes a settings file this printer's.
  std::string Header() const {
    // These are bare key lines without a section header, so the caller has to put them after one.
    // The version and machine number come from the context's model, which makes the file fit this
    // printer.
    return "KstVersion=" + std::to_string(ctx_->model->version) +
           "\r\nKstMachine=" + std::to_string(ctx_->model->machine_id) + "\r\n";
  }

  StgContext* ctx_ = nullptr;
  std::u16string driver_dir_;
  std::u16string data_dir_;
  std::u16string language_;
};

TEST(InstProgramName, OnlyNamesInsideTheDriverDirectoryAreTaken) {
  struct Case {
    const char16_t* name = u"";
    bool safe = false;
  };
  // Two dots are refused only where they form a whole path part, between slashes of either kind,
  // so "a..b.sh" is allowed and "tools/../x" is not. A drive, a leading slash and an empty name
  // are refused too.
  const Case cases[] = {
      {u"setup.sh", true},
      {u"tools\\x.sh", true},
      {u"a..b.sh", true},
      {u"..\\x.sh", false},
      {u"tools\\..\\..\\x", false},
      {u"tools/../x", false},
      {u"C:\\Windows\\x", false},
      {u"\\x.sh", false},
      {u"/x.sh", false},
      {u"", false},
      {u"..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    EXPECT_EQ(InstIsSafeProgramName(c.name), c.safe);
  }
}

TEST_F(InstDeploy, RunsTheListedProgramsInTheirFoldersWithinTheBound) {
  // Each program notes its current folder.
  Script(u"first.sh", "pwd > \"$TAVO_ROOT/first.txt\"\n");
  Script(u"second.sh", "pwd > \"$TAVO_ROOT/second.txt\"\n");
  // Three seconds is far beyond the 200 ms wait set below, so this program is still running when
  // the wait ends.
  Script(u"slow.sh", "sleep 3\n");
  Write(driver_dir_ + u"evil.sh", "#!/bin/sh\ntouch \"$TAVO_ROOT/evil.txt\"\n");
  Write(driver_dir_ + u"plain.txt", "not a program\n");
  // The lists have holes and bad entries on purpose. SystemDir1 is missing and SystemDir3 leaves
  // the directory, yet SystemDir2 must run; plain.txt cannot be started, yet slow.sh after it must
  // still get its turn.
  Write(driver_dir_ + u"KV3FE172.ini",
        "[Expand File]\r\nSystemDirfiles=3\r\nSystemDir2=first.sh\r\nSystemDir3=..\\evil.sh\r\n"
        "DriverDirfiles=3\r\nDriverDir1=second.sh\r\nDriverDir2=plain.txt\r\n"
        "DriverDir3=slow.sh\r\n");
  SetFact("ProgramWaitMs", u"200");
  InstRunExpandFiles(ctx_);

  WCHAR system_dir[kEnvPathChars] = {};
  EnvGetSystemDirectory(system_dir, kEnvPathChars);
  // The shell may print a folder with its links resolved, so the expected path is resolved the
  // same way before the two are compared.
  const auto real = [](const std::string& p) { return std::filesystem::canonical(p).string(); };
  // A program from the SystemDir list lies in the driver directory but runs with the System
  // directory as its current folder. One from the DriverDir list runs in the driver directory.
  EXPECT_EQ(root_.ReadHostFile("first.txt"), real(Host(system_dir)) + "\n");
  std::u16string driver = driver_dir_;
  // Drops the closing backslash, which the output of pwd does not have.
  driver.pop_back();
  EXPECT_EQ(root_.ReadHostFile("second.txt"), real(Host(driver)) + "\n");
  EXPECT_FALSE(root_.HostExists("evil.txt"));

  // The process journal records what was started and how it ended: a hidden window with exit code
  // 0, or a timeout. The refused program must not appear in it at all.
  const std::string journal = root_.ReadHostFile("processes.log");
  EXPECT_NE(journal.find("first.sh\t"), std::string::npos);
  EXPECT_NE(journal.find("\thide\texit 0"), std::string::npos);
  EXPECT_NE(journal.find("\ttimeout"), std::string::npos);
  EXPECT_EQ(journal.find("evil.sh"), std::string::npos);
  // The debug log gives the reason for each of the three entries that did not run to their end:
  // refused, not startable, or still running.
  const std::string debug = root_.ReadHostFile("debug.log");
  EXPECT_NE(debug.find("'..\\evil.sh' leaves the driver directory"), std::string::npos);
  EXPECT_NE(debug.find("plain.txt' (error"), std::string::npos);
  EXPECT_NE(debug.find("slow.sh' still runs after 200 ms"), std::string::npos);
}

TEST_F(InstDeploy, InstallsTheListedFilesWhenMissingOrOlder) {
  WCHAR system_dir[kEnvPathChars] = {};
  EnvGetSystemDirectory(system_dir, kEnvPathChars);
  const std::u16string target = std::u16string(system_dir) + u"\\INST.DLL";
  const std::u16string model_ini = driver_dir_ + u"KV3FE172.ini";
  const std::string list = "NumInstallfiles=1\r\nInstallfiles1=%sysdir%\\INST.DLL\r\n";
  struct Case {
    const char* name = "";
    std::string section;
    bool target_exists = false;
    // An age of 0 gives the target exactly the source's time, which counts as up to date and
    // leaves "old" in place. With 60 the target is a minute older and is replaced by "new".
    int target_age_s = 0;  // seconds older than the driver's file
    std::string after;
    bool source_exists = true;
    bool logged = false;  // "not installed" in the debug log
  };
  const Case cases[] = {
      {"count missing", "", false, 0, ""},
      {"count 0", "NumInstallfiles=0\r\nInstallfiles1=%sysdir%\\INST.DLL\r\n", false, 0, ""},
      {"count 65535", "NumInstallfiles=65535\r\nInstallfiles1=%sysdir%\\INST.DLL\r\n", false, 0,
       ""},
      {"a macro path, missing target", list, false, 0, "new"},
      // Up to date: nothing to copy, and no failure to tell.
      {"same file time", list, true, 0, "old"},
      {"older target", list, true, 60, "new"},
      {"no file in the driver directory", list, false, 0, "", false, true},
      {"an older target and no file to refresh it", list, true, 60, "old", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty section leaves only the header, which is the row without a count. The rows with 0
    // and 65535 name a valid file but must not copy it.
    Write(model_ini, "[" + Lang() + "]\r\n" + c.section);
    Write(driver_dir_ + u"INST.DLL", "new");
    DeleteFileW(target.c_str());
    if (c.target_exists) {
      Write(target, "old");
      const auto when = std::filesystem::last_write_time(Host(driver_dir_ + u"INST.DLL"));
      // The target's time is derived from the source's, so the source has to exist at this point
      // and is deleted only afterwards in the rows that want it missing.
      std::filesystem::last_write_time(Host(target), when - std::chrono::seconds(c.target_age_s));
    }
    if (!c.source_exists) DeleteFileW((driver_dir_ + u"INST.DLL").c_str());
    // The log is removed in each round so that a message from an earlier row is not found again.
    std::filesystem::remove(root_.Host("debug.log"));
    // The answer is TRUE in all rows, even when the source is missing. That failure shows only in
    // the debug log, and an existing target keeps its contents.
    EXPECT_TRUE(InstCopyInstallFiles(model_ini.c_str(), language_.c_str(), ctx_));
    EXPECT_EQ(Read(target), c.after);
    const std::string log = root_.ReadHostFile("debug.log");
    EXPECT_EQ(log.find("INST.DLL' not installed") != std::string::npos, c.logged) << log;
  }
}

TEST_F(InstDeploy, CopiesTheBundleSectionsWhole) {
  // A condition section longer than the 30720 characters a fixed buffer
  // would keep.
  std::string long_section;
  // A line has 48 to 50 characters, so the loop stops after 803 lines at 40040 characters. Read
  // back with one zero in place of each \r\n, that is 39237, still well above 30720.
  for (int i = 0; long_section.size() <= 40000; ++i)
    long_section += "rule" + std::to_string(i) + "=" + std::string(40, 'x') + "\r\n";
  // The files form a chain: the model INI names the bundle, and entry 0 of each of the bundle's
  // lists names the file that holds the sections. The entries from 1 on name the files that
  // receive them.
  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() + "]\r\nDefaultKst=MODEL.KSB\r\n");
  Write(driver_dir_ + u"MODEL.KSB", "[" + Lang() +
                                        "]\r\nNumDeficonfiles=1\r\nDeficonfiles0=SECTIONS.INI\r\n"
                                        "Deficonfiles1=DEF1.KSD\r\nNumDefqualityfiles=1\r\n"
                                        "Defqualityfiles0=SECTIONS.INI\r\n"
                                        "Defqualityfiles1=Q1.KSQ\r\n");
  // A section's name is the target section followed by the target file: [conditionDEF1.KSD]
  // becomes [condition] in DEF1.KSD. For the language section the language name comes first in the
  // same way.
  Write(driver_dir_ + u"SECTIONS.INI",
        "[conditionDEF1.KSD]\r\n" + long_section + "[disableDEF1.KSD]\r\nd=1\r\n[" + Lang() +
            "DEF1.KSD]\r\nsetname=Mine\r\n[conditionQ1.KSQ]\r\nq=1\r\n[" + Lang() +
            "Q1.KSQ]\r\nqualityname=Sharp\r\n");
  // The old key shows whether a section is replaced or merged; after the copy it must be gone.
  Write(driver_dir_ + u"DEF1.KSD", "[condition]\r\nold=1\r\n");
  Write(driver_dir_ + u"Q1.KSQ", "[" + Lang() + "]\r\nold=1\r\n");
  ASSERT_TRUE(InstCopyDefaultListSections(ctx_));

  std::u16string body;
  ASSERT_TRUE(EnvIniReadSection(u"condition", (driver_dir_ + u"DEF1.KSD").c_str(), &body));
  std::u16string expected = Utf8ToUtf16(long_section);
  // A section is read back as lines that each end in a zero, so each \r\n of the expected text,
  // two characters, is replaced by a single zero.
  for (size_t at; (at = expected.find(u"\r\n")) != std::u16string::npos;)
    expected.replace(at, 2, 1, u'\0');
  EXPECT_EQ(body, expected);
  EXPECT_EQ(body.find(u"old="), std::u16string::npos);
  WCHAR value[32] = {};
  GetPrivateProfileStringW(u"disable", u"d", u"", value, 32, (driver_dir_ + u"DEF1.KSD").c_str());
  EXPECT_EQ(Utf16ToUtf8(value), "1");
  GetPrivateProfileStringW(language_.c_str(), u"qualityname", u"", value, 32,
                           (driver_dir_ + u"Q1.KSQ").c_str());
  EXPECT_EQ(Utf16ToUtf8(value), "Sharp");
  // Only the language section of a quality file.
  GetPrivateProfileStringW(u"condition", u"q", u"-", value, 32, (driver_dir_ + u"Q1.KSQ").c_str());
  // The source does hold a [conditionQ1.KSQ] section, so the default "-" proves that it was passed
  // over rather than absent.
  EXPECT_EQ(Utf16ToUtf8(value), "-");
}

TEST_F(InstDeploy, ImportsTheDefaultQualityFilesByFlag) {
  const std::u16string bundle = driver_dir_ + u"MODEL.KSB";
  const std::string printer = "[" + Utf16ToUtf8(EnvGetPrinterName(ctx_)) + "]\r\n";
  // Writing the bundle anew in each round also removes the mark that a first install leaves in it.
  // The third entry names a file that does not exist, so a count of 3 gives two list entries.
  auto make = [&](const std::string& count) {
    Write(bundle, "[" + Lang() + "]\r\n" + count +
                      "Defqualityfiles1=Q1.KSQ\r\nDefqualityfiles2=Q2.KSQ\r\n"
                      "Defqualityfiles3=MISSING\\..\\..\\..\\outside.ksq\r\n");
    Write(driver_dir_ + u"Q1.KSQ", "[" + Lang() + "]\r\nqualityname=Fine\r\n" + Header());
    Write(driver_dir_ + u"Q2.KSQ", "[" + Lang() + "]\r\n" + Header());
  };
  // The user's copy of Q1.KSQ goes to the data directory under the same base name with the
  // extension .ksr.
  const std::u16string copy1 = data_dir_ + u"\\Q1.ksr";
  struct Case {
    const char* name = "";
    std::string count;
    uint32_t flags = 0;
    bool old_copy = false;  // a copy holding "old" exists before
    BOOL answer = FALSE;
    uint32_t entries = 0;
    const char* copy = "";  // "none", "old", "new"
    bool done = false;
  };
  // The add flag rules the list and the install flag the copies. Adding first clears the list, so
  // even a missing count or a count of 0 removes the old entry. An install replaces an existing
  // copy unless the keep flag is set, and the delete flag removes the copy again in the same call.
  const Case cases[] = {
      {"add, count missing: list cleared", "", kInstQualityAdd, false, TRUE, 0, "none"},
      {"add, count 0", "NumDefqualityfiles=0\r\n", kInstQualityAdd, false, TRUE, 0, "none"},
      // Adding alone has no install result: it succeeds.
      {"add", "NumDefqualityfiles=3\r\n", kInstQualityAdd, false, TRUE, 2, "none"},
      {"add and refresh the copy", "NumDefqualityfiles=3\r\n",
       kInstQualityAdd | kInstQualityRefreshCopy, false, TRUE, 2, "new"},
      {"install makes the copy", "NumDefqualityfiles=3\r\n", kInstQualityInstall, false, TRUE, 0,
       "new"},
      {"install refreshes the copy", "NumDefqualityfiles=3\r\n", kInstQualityInstall, true, TRUE, 0,
       "new"},
      {"install keeps the copy", "NumDefqualityfiles=3\r\n",
       kInstQualityInstall | kInstQualityKeepCopy, true, TRUE, 0, "old"},
      {"install, then delete the copy", "NumDefqualityfiles=3\r\n",
       kInstQualityInstall | kInstQualityDeleteCopy, false, TRUE, 0, "none"},
      {"first install marks the bundle", "NumDefqualityfiles=3\r\n",
       kInstQualityAdd | kInstQualityInstall | kInstQualityFirstInstall, false, TRUE, 2, "new",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make(c.count);
    DeleteFileW(copy1.c_str());
    if (c.old_copy) Write(copy1, printer + "old=1\r\n");
    // A list entry from before.
    ASSERT_TRUE(EnvAddQualityListEntry(ctx_, copy1.c_str(), u"Before"));
    EXPECT_EQ(InstImportQualityList(bundle.c_str(), language_.c_str(), c.flags, ctx_), c.answer);
    // Without the add flag the entry from before stays alone.
    EXPECT_EQ(EnvGetQualityCount(ctx_), (c.flags & kInstQualityAdd) != 0 ? c.entries : 1u);
    if ((c.flags & kInstQualityAdd) != 0 && c.entries == 2) {
      // List entries count from 0 while the bundle's files count from 1. Q1.KSQ supplies "Fine";
      // Q2.KSQ has no qualityname and is listed as "NoName".
      WCHAR name[64] = {};
      EnvIniReadString(EnvGetListSectionName(ctx_), u"QualityList0Name", u"", name, 64,
                       EnvGetPrivateIniPath(ctx_));
      EXPECT_EQ(Utf16ToUtf8(name), "Fine");
      EnvIniReadString(EnvGetListSectionName(ctx_), u"QualityList1Name", u"", name, 64,
                       EnvGetPrivateIniPath(ctx_));
      EXPECT_EQ(Utf16ToUtf8(name), "NoName");
    }
    const std::string text = Read(copy1);
    // An empty text means no copy. One that still holds old=1 was left alone, and other contents
    // must have come from the driver's file.
    const std::string copy = text.empty()                              ? "none"
                             : text.find("old=1") != std::string::npos ? "old"
                                                                       : "new";
    EXPECT_EQ(copy, c.copy);
    WCHAR done[8] = {};
    // The mark is written to the bundle itself, in its language section, and only the row with the
    // first-install flag expects it.
    GetPrivateProfileStringW(language_.c_str(), kInstQualityDoneKey, u"", done, 8, bundle.c_str());
    EXPECT_EQ(done[0] == u'1', c.done);
    // Empties the list so that the next row again starts from the one entry it adds itself.
    EnvClearQualityList(ctx_);
  }
  // A list entry that cannot be written fails an import that only adds.
  make("NumDefqualityfiles=3\r\n");
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  EXPECT_FALSE(InstImportQualityList(bundle.c_str(), language_.c_str(), kInstQualityAdd, ctx_));
  platform::test::ClearFileFaults();
}

// The demo package as it ships: no program starts, its file reaches the
// System directory, the bundle's default files get the user's copies and
// the model is registered.
TEST_F(InstDeploy, TheDemoPackageDeploysItsFilesAndRegistersItsModel) {
  HANDLE demo = stg_testing::InstallPrinter({.name = u"Demo",
                                             .driver = u"TAVO Demo Driver",
                                             .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(demo, nullptr);
  // The demo printer has its own driver, and so its own driver directory and model; the fixture's
  // context would lead to the other printer's files.
  StgContext* ctx = UiCreateContext(demo, demo, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  const std::u16string dir = EnvGetDriverDirectory(ctx);
  const std::filesystem::path samples = TAVO_SAMPLES_DIR;
  for (const char* name :
       {"KV3FE172.ini", "KVINSTPR.INI", "TAVOINFO.TXT", "presets/TAVODEF.KSB",
        "presets/TAVOSECT.INI", "presets/DEFAULT1.KSD", "presets/DEFAULT2.KSD",
        "presets/DEFAULT3.KSD", "presets/QUALITY1.KSQ", "presets/QUALITY2.KSQ"}) {
    const std::filesystem::path from = samples / name;
    // The samples from the presets folder are put flat beside the model INI, since the driver
    // directory has no such subfolder.
    std::filesystem::copy_file(from, Host(dir + Utf8ToUtf16(from.filename().string())),
                               std::filesystem::copy_options::overwrite_existing);
  }
  InstRunExpandFiles(ctx);
  // The process journal comes into being with the first program started, so its absence means that
  // none was.
  EXPECT_FALSE(root_.HostExists("processes.log"));
  EXPECT_TRUE(InstInstallBundleFiles(ctx, 0));
  EXPECT_TRUE(InstWriteModelDatabase(ctx));

  WCHAR system_dir[kEnvPathChars] = {};
  EnvGetSystemDirectory(system_dir, kEnvPathChars);
  EXPECT_EQ(Read(std::u16string(system_dir) + u"\\TAVOINFO.TXT"), Read(dir + u"TAVOINFO.TXT"));
  for (const char16_t* copy : {u"\\DEFAULT1.ksr", u"\\QUALITY1.ksr", u"\\QUALITY2.ksr"}) {
    SCOPED_TRACE(Utf16ToUtf8(copy));
    // An empty text would mean that the user's copy was not made.
    EXPECT_FALSE(Read(data_dir_ + copy).empty());
  }
  WCHAR db[kEnvPathChars] = {};
  ASSERT_TRUE(InstGetModelDatabasePath(db, kEnvPathChars));
  for (const auto& [key, value] :
       {std::pair{u"LoadDll", "TAVOGR.DLL"}, std::pair{u"ResDll", "ZO3RS170.dll"},
        std::pair{u"Version", "0.1.0.0"}}) {
    WCHAR text[64] = {};
    // A key missing from the model database reads as empty and fails the comparison with the
    // expected text.
    GetPrivateProfileStringW(u"TAVO Demo 5000", key, u"", text, 64, db);
    EXPECT_EQ(Utf16ToUtf8(text), value) << Utf16ToUtf8(key);
  }
  // The context was made from the printer handle, so it is destroyed before the handle is closed.
  UiDestroyContext(ctx, kStgReleaseFreeNow);
  ClosePrinter(demo);
}

// Before NT 5 the model INI and a relative bundle are copied into the
// System directory and read there: the bundle's default preset and quality
// files are installed from that copy, which lies outside the folders a
// list may name. A name that would leave the System directory is neither
// copied nor read.
TEST_F(InstDeploy, BeforeNt5TheModelFilesAreReadFromTheSystemDirectory) {
  SetFact("OsMajor", u"4");
  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() +
                                           "]\r\nDefaultKst=OLD.KSB\r\nNumInstallfiles=1\r\n"
                                           "Installfiles1=%sysdir%\\INST.DLL\r\n");
  Write(driver_dir_ + u"INST.DLL", "new");
  Write(driver_dir_ + u"OLD.KSB", "[" + Lang() +
                                      "]\r\nNumDeficonfiles=1\r\nDeficonfiles1=OLD1.KSD\r\n"
                                      "NumDefqualityfiles=1\r\nDefqualityfiles1=OLDQ.KSQ\r\n");
  // The preset and quality files carry their header under this printer's list section here, not
  // under the language section as in the tests above.
  const std::string printer = "[" + Utf16ToUtf8(EnvGetListSectionName(ctx_)) + "]\r\n";
  Write(driver_dir_ + u"OLD1.KSD", printer + Header());
  Write(driver_dir_ + u"OLDQ.KSQ", printer + Header());
  EXPECT_TRUE(InstInstallBundleFiles(ctx_, 0));
  WCHAR system_dir[kEnvPathChars] = {};
  EnvGetSystemDirectory(system_dir, kEnvPathChars);
  const std::u16string system = system_dir;
  // Both the model INI and the bundle must arrive unchanged, because the remaining steps read
  // these copies.
  EXPECT_EQ(Read(system + u"\\KV3FE172.ini"), Read(driver_dir_ + u"KV3FE172.ini"));
  EXPECT_EQ(Read(system + u"\\OLD.KSB"), Read(driver_dir_ + u"OLD.KSB"));
  EXPECT_EQ(Read(system + u"\\INST.DLL"), "new");
  for (const char16_t* copy : {u"\\OLD1.ksr", u"\\OLDQ.ksr"}) {
    SCOPED_TRACE(Utf16ToUtf8(copy));
    // The version key comes from the header written above, so finding it shows that the copy took
    // over the contents of the driver's file.
    EXPECT_NE(Read(data_dir_ + copy).find("KstVersion"), std::string::npos);
  }

  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() + "]\r\nDefaultKst=..\\OUT.KSB\r\n");
  // The bundle really exists one folder above the driver directory. The missing copy below
  // therefore comes from refusing the name, not from a missing source.
  Write(driver_dir_ + u"..\\OUT.KSB", "[" + Lang() + "]\r\nNumDeficonfiles=0\r\n");
  // A refused bundle does not fail the installation as a whole.
  EXPECT_TRUE(InstInstallBundleFiles(ctx_, 0));
  // Cutting the System directory at its last backslash gives its parent, the place where a copy
  // named ..\OUT.KSB would have landed.
  EXPECT_TRUE(Read(system.substr(0, system.rfind(u'\\')) + u"\\OUT.KSB").empty());
}

}  // namespace
