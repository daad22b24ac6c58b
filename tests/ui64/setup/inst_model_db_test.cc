// The model database: its entries written from the model and install INIs
// in the list and the single form, and refreshed only when a source
// differs other than in letter case.
#include "ui64/setup/inst_model_db.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"

namespace {

using ui_testing::UiPrinterTest;

// Fixture that writes the two source INIs into the driver's folder and reads and changes the
// database made from them.
class InstModelDb : public UiPrinterTest {
 protected:
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    driver_dir_ = EnvGetDriverDirectory(ctx_);
    driver_ = Utf16ToUtf8(EnvGetDriverName(ctx_));
    // All sources are written below this folder; with an empty name they would land elsewhere.
    ASSERT_FALSE(driver_dir_.empty());
    ASSERT_TRUE(InstGetModelDatabasePath(db_, kEnvPathChars));
  }
  // The context is null when SetUp stopped early, and TearDown runs even then.
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  static void Write(const std::u16string& path, const std::string& text) {
    auto host = platform::MapPath(path);
    ASSERT_TRUE(host && platform::EnsureParentDirs(*host));
    std::ofstream(*host, std::ios::binary | std::ios::trunc) << text;
  }
  // The model INI (its "Models" sections and "ResDll" keys) and the install
  // INI; the database removed.
  void Sources(const std::string& models) {
    // The model INI gives the "ResDll" part of an entry. It has no [SINGLE] section, so for that
    // key the library has to come from the model record.
    Write(
        driver_dir_ + u"KV3FE172.ini",
        models + "[A]\r\nResDll=ARES.DLL\r\n[B]\r\nResDll=BRES.DLL\r\n[C]\r\nResDll=CRES.DLL\r\n");
    // The install INI gives "LoadDll" and "Version". Section B has no "Version32", which is what
    // leaves its database entry without a version.
    Write(driver_dir_ + u"KVINSTPR.INI",
          "[A]\r\nLoadDll32=A.DLL\r\nVersion32=1.0\r\n[B]\r\nLoadDll32=B.DLL\r\n"
          "[C]\r\nLoadDll32=C.DLL\r\nVersion32=3.0\r\n[SINGLE]\r\nLoadDll32=S.DLL\r\n"
          "Version32=5.0\r\n");
    // Each case starts without a database. The result is ignored, as there may be none yet.
    DeleteFileW(db_);
  }
  // A missing key or section reads as "-", the same mark the expected entries use.
  std::string Db(const char16_t* section, const char16_t* key) {
    WCHAR value[64] = {};
    GetPrivateProfileStringW(section, key, u"-", value, 64, db_);
    return Utf16ToUtf8(value);
  }
  void SetDb(const char16_t* section, const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(WritePrivateProfileStringW(section, key, value, db_));
  }
  // Models(1, "A") gives a [Models1] section of the list form, while 0 leaves the number out and
  // gives [Models], the single form. The driver's name is the key and the model key its value.
  std::string Models(int n, const std::string& key) {
    return "[Models" + (n != 0 ? std::to_string(n) : std::string()) + "]\r\n" + driver_ + "=" +
           key + "\r\n";
  }

  StgContext* ctx_ = nullptr;
  std::u16string driver_dir_;
  std::string driver_;
  WCHAR db_[kEnvPathChars] = {};
};

TEST_F(InstModelDb, WritesTheListOrTheSingleForm) {
  struct Case {
    const char* name = "";
    std::string models;
    BOOL answer = TRUE;
    // Section, LoadDll, ResDll, Version ("-" absent) of each entry expected.
    std::vector<std::vector<std::string>> entries;
  };
  // The list form reads Models1, Models2 and so on up to the first gap, so [Models4] is not
  // reached when 3 is missing. A key of 33 characters is skipped in the list and the next one is
  // still written. In the single form it makes the call fail, and the 32-character section is
  // checked as well to show that the key is not cut and then used.
  const Case cases[] = {
      {.name = "two sections, the third missing ends the list",
       .models = Models(1, "A") + Models(2, "B") + "[Models4]\r\n" + driver_ + "=C\r\n",
       .entries = {{"A", "A.DLL", "ARES.DLL", "1.0"},
                   {"B", "B.DLL", "BRES.DLL", "-"},
                   {"C", "-", "-", "-"}}},
      {.name = "three sections, leading blanks skipped",
       .models = Models(1, "  A") + Models(2, "\tB") + Models(3, "C"),
       .entries = {{"A", "A.DLL", "ARES.DLL", "1.0"},
                   {"B", "B.DLL", "BRES.DLL", "-"},
                   {"C", "C.DLL", "CRES.DLL", "3.0"}}},
      {.name = "single form takes the model record's resource library",
       .models = Models(0, " SINGLE"),
       .entries = {{"SINGLE", "S.DLL", "ZO3RS170.dll", "5.0"}, {"A", "-", "-", "-"}}},
      {.name = "a key longer than 32 characters is left out",
       .models = Models(1, std::string(33, 'X')) + Models(2, "A"),
       .entries = {{"A", "A.DLL", "ARES.DLL", "1.0"}}},
      {.name = "a single-form key longer than 32 characters is not used",
       .models = Models(0, std::string(33, 'Y')),
       .answer = FALSE,
       .entries = {{std::string(33, 'Y'), "-", "-", "-"}, {std::string(32, 'Y'), "-", "-", "-"}}},
      {.name = "no model key",
       .models = "[Models]\r\nOther Driver=A\r\n",
       .answer = FALSE,
       .entries = {{"A", "-", "-", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sources(c.models);
    EXPECT_EQ(InstWriteModelDatabase(ctx_), c.answer);
    for (const auto& e : c.entries) {
      const std::u16string section = Utf8ToUtf16(e[0]);
      EXPECT_EQ(Db(section.c_str(), u"LoadDll"), e[1]) << e[0];
      EXPECT_EQ(Db(section.c_str(), u"ResDll"), e[2]) << e[0];
      EXPECT_EQ(Db(section.c_str(), u"Version"), e[3]) << e[0];
    }
  }
}

// "LoadDll" serves as the marker: it is set to "a.dll", which differs from the source in case
// alone and so causes no refresh by itself. If it reads "A.DLL" afterwards the entry was
// rewritten; if it is still "a.dll", nothing was touched.
TEST_F(InstModelDb, RefreshRewritesOnlyWhenASourceDiffers) {
  struct Case {
    const char* name = "";
    const char16_t* key = u"";
    const char16_t* value = u"";
    std::string load_after;  // LoadDll after the refresh, set to "a.dll" first
    std::string changed_after;
  };
  const Case cases[] = {
      {"case only", u"ResDll", u"ares.dll", "a.dll", "ares.dll"},
      {"another resource library", u"ResDll", u"OLD.DLL", "A.DLL", "ARES.DLL"},
      {"another version", u"Version", u"0.9", "A.DLL", "1.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sources(Models(1, "A"));
    ASSERT_TRUE(InstWriteModelDatabase(ctx_));
    // Must come after the database is written, since writing puts the upper-case name there.
    SetDb(u"A", u"LoadDll", u"a.dll");
    SetDb(u"A", c.key, c.value);
    EXPECT_TRUE(InstRefreshModelDatabase(ctx_));
    EXPECT_EQ(Db(u"A", u"LoadDll"), c.load_after);
    EXPECT_EQ(Db(u"A", c.key), c.changed_after);
  }

  // Without "Version32" a database version is never replaced, so every
  // refresh finds the difference and rewrites the other keys.
  Sources(Models(1, "B"));
  ASSERT_TRUE(InstWriteModelDatabase(ctx_));
  SetDb(u"B", u"Version", u"7.0");
  // Two runs, because the first does not settle the difference: "7.0" stays, so the second run has
  // to rewrite "LoadDll" again.
  for (int run = 0; run < 2; ++run) {
    SetDb(u"B", u"LoadDll", u"b.dll");
    EXPECT_TRUE(InstRefreshModelDatabase(ctx_));
    EXPECT_EQ(Db(u"B", u"LoadDll"), "B.DLL");
    EXPECT_EQ(Db(u"B", u"Version"), "7.0");
  }

  // Without a models section there is no key for this driver, and the refresh reports failure.
  Sources("");
  EXPECT_FALSE(InstRefreshModelDatabase(ctx_));
}

TEST_F(InstModelDb, SingleFormReadsInstallAndDatabaseValues) {
  Sources(Models(0, "  SINGLE"));
  // The buffers start with an "x", so a value that was not filled in cannot pass for an empty one.
  WCHAR load[32] = {u'x'};
  WCHAR res[32] = {u'x'};
  WCHAR version[32] = {u'x'};
  ASSERT_TRUE(InstReadInstallIniModelValues(load, 32, version, 32, ctx_));
  EXPECT_EQ(Utf16ToUtf8(load), "S.DLL");
  EXPECT_EQ(Utf16ToUtf8(version), "5.0");
  // The database was removed by Sources, so it has to be written before its entry can be read.
  ASSERT_TRUE(InstWriteModelDatabase(ctx_));
  ASSERT_TRUE(InstReadModelDatabaseEntry(load, 32, res, 32, version, 32, db_, ctx_));
  EXPECT_EQ(Utf16ToUtf8(load), "S.DLL");
  EXPECT_EQ(Utf16ToUtf8(res), "ZO3RS170.dll");
  EXPECT_EQ(Utf16ToUtf8(version), "5.0");

  // Takes away the model key and the database together. Both readers now fail and must also empty
  // their buffers, which still hold the values read above.
  Sources("");
  EXPECT_FALSE(InstReadInstallIniModelValues(load, 32, version, 32, ctx_));
  EXPECT_EQ(load[0], 0);
  EXPECT_FALSE(InstReadModelDatabaseEntry(load, 32, res, 32, version, 32, db_, ctx_));
  EXPECT_EQ(res[0], 0);
}

}  // namespace
