// Default-setting bundles: the administrator's bundle of "TAVO.ini" (applied,
// refused, consumed either way), the model's bundle per mode, and the
// device settings stored back into the model's bundle.
#include "ui64/setup/inst_bundle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/preset_list.h"
#include "common/env/printer_data.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "platform/system/environment.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_directives.h"

namespace {

using ui_testing::UiPrinterTest;

// Writes bundles and INI files into the printer's mapped folders, runs the setup functions on them
// and reads back what they leave behind. The fixture makes a context first and derives the paths
// and section names from it. A test then builds a bundle text, names the bundle in the
// administrator's INI, the driver folder's model INI or the private INI, and makes the call.
// Results are read from INI keys, printer data and the context's state. Cases in a table mostly
// share one context and the same files, so they reset what they check before each call.
class InstBundle : public UiPrinterTest {
 protected:
  // The assertion on the context ends the set-up early when creation fails, because the calls
  // below it use the context.
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    driver_dir_ = EnvGetDriverDirectory(ctx_);
    language_ = EnvGetLanguageSectionName(ctx_);
    ini_ = InstGetSystemBundleIniPath(ctx_);
    section_ = UiGetPrinterSectionName(nullptr, ctx_);
    private_ini_ = EnvGetPrivateIniPath(ctx_);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
    // The last part of the path, "x", is only a placeholder. Parent folders are what gets created,
    // so with it the data directory itself is made and not just the folder above it.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(std::u16string(data) + u"\\x")));
  }
  // The tear-down also runs after a failed set-up, hence the null check. The context was made from
  // the fixture's printer handle, so it goes before the base fixture does.
  void TearDown() override {
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // Replaces the whole file, so keys an earlier case left there are gone. Binary mode keeps each
  // "\r\n" as it is written.
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = *platform::MapPath(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  static std::string Key(const std::u16string& file, const std::u16string& section,
                         const char16_t* key) {
    WCHAR value[600] = {};
    GetPrivateProfileStringW(section.c_str(), key, u"<none>", value, 600, file.c_str());
    return Utf16ToUtf8(value);
  }
  std::string Lang() const { return Utf16ToUtf8(language_); }
  // Version and machine number are taken from the context's own model, so the bundles written here
  // always carry the values of the printer under test.
  std::string Header() const {
    return "KstVersion=" + std::to_string(ctx_->model->version) +
           "\r\nKstMachine=" + std::to_string(ctx_->model->machine_id) + "\r\n";
  }
  std::string Text(uint32_t id) const {
    WCHAR text[300] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text, 300);
    return Utf16ToUtf8(text);
  }
  void SetText(uint32_t id, const char16_t* text) {
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text);
  }
  // Sections count from 0: a bundle with FreeSizeCount=1 has only FreeSizeSection(0). Stamps are
  // numbered in the same way.
  std::u16string FreeSizeSection(int n) const {
    WCHAR section[kEnvSectionChars] = {};
    EnvFormatFreeSizeSection(section, kEnvSectionChars, n, ctx_);
    return section;
  }
  std::u16string StampSection(uint32_t n) const {
    WCHAR section[kEnvSectionChars] = {};
    EnvFormatStampSection(section, kEnvSectionChars, n, ctx_);
    return section;
  }
  // A bundle with a custom size, a text stamp and empty lists.
  std::string Bundle(const std::string& user_code, const std::string& quality_list = "") const {
    // The user code and the quality list go into the language section. A quality list must
    // therefore consist of whole lines ending in "\r\n", or it would run into FreeSizeCount. The
    // free-size and stamp sections each repeat the header.
    return "[" + Lang() + "]\r\n" + Header() + "tdmUIModeChange=1\r\ntdmUserID=bundleuser\r\n" +
           "tdmUserCode=" + user_code + "\r\nNumDeficonfiles=0\r\n" + quality_list +
           "FreeSizeCount=1\r\nStampCount=1\r\n[" + Utf16ToUtf8(FreeSizeSection(0)) + "]\r\n" +
           Header() +
           "wdmFreeSizeName=Card\r\nwdmFreeSizeWidth=1000\r\nwdmFreeSizeLength=2000\r\n"
           "wdmFreeSizeTray=1\r\nwdmFreeSizeOrient=1\r\n[" +
           Utf16ToUtf8(StampSection(0)) + "]\r\n" + Header() +
           "tdmWmKind=1\r\nwdmWmChar=DRAFT\r\nwdmWmCharName=Draft\r\n";
  }

  // Owned by the fixture and released in TearDown.
  StgContext* ctx_ = nullptr;
  std::u16string driver_dir_;
  std::u16string language_;
  std::u16string ini_;
  std::u16string section_;
  std::u16string private_ini_;
};

// Both checks need an existing file: B.KSB has a fitting name but was never written, so it fails
// both. A.K passes as a settings file but not as a bundle, and the dot in the folder name "dir.x"
// does not give NOEXT an extension.
TEST_F(InstBundle, TellsSettingsFilesAndBundlesByName) {
  Write(driver_dir_ + u"A.KSB", "x");
  Write(driver_dir_ + u"A.K", "x");
  Write(driver_dir_ + u"A.TEXT", "x");
  Write(driver_dir_ + u"dir.x\\NOEXT", "x");
  struct Case {
    const char16_t* name = u"";
    BOOL settings = FALSE;
    BOOL bundle = FALSE;
  };
  const Case cases[] = {
      {u"A.KSB", TRUE, TRUE},   {u"A.K", TRUE, FALSE},           {u"A.TEXT", FALSE, FALSE},
      {u"B.KSB", FALSE, FALSE}, {u"dir.x\\NOEXT", FALSE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.name));
    const std::u16string path = driver_dir_ + c.name;
    EXPECT_EQ(InstIsSettingsFileName(path.c_str()), c.settings);
    EXPECT_EQ(InstIsBundleFile(path.c_str()), c.bundle);
  }
  // The extension is matched without regard to case.
  const std::u16string lower = driver_dir_ + u"a.ksb";
  Write(lower, "x");
  EXPECT_TRUE(InstIsBundleFile(lower.c_str()));
}

TEST_F(InstBundle, AppliesTheAdministratorsBundleOnce) {
  WCHAR windows[kEnvPathChars] = {};
  GetWindowsDirectoryW(windows, kEnvPathChars);
  // The first two characters of the Windows directory are the drive, so for "C:\WINDOWS" this
  // gives "C:\elsewhere\ADMIN.KST": a well-formed bundle that is refused only for its folder.
  const std::u16string elsewhere = std::u16string(windows, 2) + u"\\elsewhere\\ADMIN.KST";
  Write(elsewhere, Bundle("1234"));
  Write(driver_dir_ + u"ADMIN.KST", Bundle("1234"));
  Write(driver_dir_ + u"CODE.KST", Bundle("12a"));
  Write(driver_dir_ + u"ADMIN.TEXT", Bundle("1234"));
  // 304 characters in all. Such a name is consumed like the others, but no "DefaultKstName" is
  // left for it.
  const std::string too_long = std::string(300, 'n') + ".KST";
  struct Case {
    const char* name = "";
    std::string default_kst;
    BOOL result = FALSE;
    std::string kst_name = "<none>";  // "DefaultKstName" afterwards
    // Only a user code made of digits takes this to 0: "1234" does, "12a" leaves it at 1 although
    // the rest of that bundle is applied.
    BYTE jotwell = 1;
    bool bundle_in_private_ini = false;
  };
  const Case cases[] = {
      {"applied", "ADMIN.KST", TRUE, "ADMIN.KST", 0, true},
      {"user code with a letter", "CODE.KST", TRUE, "CODE.KST", 1, true},
      {"missing file", "GONE.KST", FALSE, "GONE.KST"},
      {"no settings file", "ADMIN.TEXT", FALSE, "ADMIN.TEXT"},
      {"outside the confined folders", Utf16ToUtf8(elsewhere), FALSE, Utf16ToUtf8(elsewhere)},
      {"name longer than a path", too_long, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both keys start with a known text. A refused bundle must keep "DefaultKst" at "before" but
    // still remove the batch key; an applied one puts its full path into both.
    EnvIniWriteString(section_.c_str(), kEnvBatchInstKstKey, u"before", private_ini_.c_str());
    EnvIniWriteString(section_.c_str(), kEnvDefaultKstKey, u"before", private_ini_.c_str());
    Write(ini_, "[" + Utf16ToUtf8(section_) + "]\r\nDefaultKst=" + c.default_kst + "\r\n");
    // Starts at 0, so the count of 1 checked below has to come from the bundle's stamp list.
    EnvIniWriteString(language_.c_str(), u"StampCount", u"0", private_ini_.c_str());
    // Differs from the "bundleuser" in the bundle, which shows whether the user's own identity
    // survives.
    SetText(kStgIdUserID, u"liveuser");
    StgSetStateFlag709(ctx_, 1);
    StgSetUiModeChangeFlag(ctx_, 0);

    EXPECT_EQ(InstApplyBundleDefaultKst(0, ctx_, FALSE), c.result);
    // Consumed either way, with its markers.
    EXPECT_EQ(Key(ini_, section_, u"DefaultKst"), "<none>");
    EXPECT_EQ(Key(ini_, section_, u"DefaultKstName"), c.kst_name);
    EXPECT_EQ(Key(ini_, section_, u"BatchInstallDone"), "1");
    EXPECT_EQ(Key(private_ini_, section_, u"BatchInstallDone"), "1");
    // Read with its exact size, so a mark stored in any other size fails the assertion.
    DWORD done = 0;
    ASSERT_TRUE(EnvGetPrinterDataExact(printer_, &done, sizeof done, u"BatchInstallDone"));
    EXPECT_EQ(done, 1u);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdJotwell), c.jotwell);
    // Only used for the applied cases, whose names are bare file names in the driver directory.
    const std::string path = Utf16ToUtf8(driver_dir_) + c.default_kst;
    if (c.bundle_in_private_ini) {
      EXPECT_EQ(Key(private_ini_, section_, u"DefaultKst"), path);
      EXPECT_EQ(Key(private_ini_, section_, u"BatchInstKst"), path);
      EXPECT_EQ(Key(ini_, section_, u"DrvInstSet"), "1");
      // The identity stayed; the preset mode follows the bundle.
      EXPECT_EQ(Text(kStgIdUserID), "liveuser");
      EXPECT_EQ(StgGetStateByte(ctx_, kStgIdPresentUIMode), 1);
      EXPECT_EQ(Key(private_ini_, FreeSizeSection(0), u"wdmFreeSizeName"), "Card");
      EXPECT_EQ(Key(private_ini_, StampSection(0), u"wdmWmChar"), "DRAFT");
      EXPECT_EQ(Key(private_ini_, language_, u"StampCount"), "1");
    } else {
      EXPECT_EQ(Key(private_ini_, section_, u"DefaultKst"), "before");
      EXPECT_EQ(Key(private_ini_, section_, u"BatchInstKst"), "<none>");
      EXPECT_EQ(Key(ini_, section_, u"DrvInstSet"), "<none>");
      EXPECT_EQ(StgGetStateByte(ctx_, kStgIdPresentUIMode), 0);
    }
  }
  // Nothing left to apply: the model's bundle takes over.
  EXPECT_FALSE(InstApplyBundleDefaultKst(0, ctx_, FALSE));
}

// A bundle whose lists cannot be imported (here: a full disk, so its
// done-mark cannot be written) leaves the settings block as it was; the
// same bundle on a working disk does change it.
TEST_F(InstBundle, AFailedListImportRestoresTheSettings) {
  // A preset file for the bundle to list. With the usual NumDeficonfiles=0 there would be no list
  // file to import.
  Write(driver_dir_ + u"P1.KSD", "[" + Lang() + "]\r\n" + Header() + "presetname=P\r\n");
  std::string bundle = Bundle("1234");
  // 17 is the length of "NumDeficonfiles=0". The line end after it is not part of the replacement
  // and so closes the new Deficonfiles1 line.
  bundle.replace(bundle.find("NumDeficonfiles=0"), 17, "NumDeficonfiles=1\r\nDeficonfiles1=P1.KSD");
  Write(driver_dir_ + u"ADMIN.KST", bundle);
  // The user code and the mode flag start out different from the bundle's "1234" and 1, so a
  // partly applied bundle would show in the block.
  SetText(kStgIdUserCode, u"");
  StgSetValue(ctx_, kStgIdUIModeChange, 0);
  // A copy by value, since the call works on the block in place. Comparing all the bytes also
  // catches changes in settings the test does not name.
  const std::vector<BYTE> before(ctx_->block->bytes,
                                 ctx_->block->bytes + sizeof(ctx_->block->bytes));
  const auto block_unchanged = [&] {
    return std::memcmp(before.data(), ctx_->block->bytes, before.size()) == 0;
  };

  Write(ini_, "[" + Utf16ToUtf8(section_) + "]\r\nDefaultKst=ADMIN.KST\r\n");
  // Set only after the input files are written, and lifted again before the next one. In between,
  // the import cannot save its results.
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  EXPECT_FALSE(InstApplyBundleDefaultKst(0, ctx_, FALSE));
  platform::test::ClearFileFaults();
  EXPECT_TRUE(block_unchanged());
  EXPECT_EQ(Text(kStgIdUserCode), "");

  // The section is written anew, so the second run starts from the same request whatever the
  // failed one did to it.
  Write(ini_, "[" + Utf16ToUtf8(section_) + "]\r\nDefaultKst=ADMIN.KST\r\n");
  EXPECT_TRUE(InstApplyBundleDefaultKst(0, ctx_, FALSE));
  // The counterpart of the check above: it shows that this bundle does change the block, so the
  // unchanged block after the failure was a real restore.
  EXPECT_FALSE(block_unchanged());
  EXPECT_EQ(StgGetValue(ctx_, kStgIdUIModeChange), 1u);
}

// On a terminal server a refresh applies the printer's own bundle (the
// private INI's "DefaultKst") again once the administrator's section was
// consumed; without the refresh mark, or off a terminal server, nothing is
// applied.
TEST_F(InstBundle, ATerminalServerRefreshAppliesThePrintersBundleAgain) {
  Write(driver_dir_ + u"ADMIN.KST", Bundle("1234"));
  struct Case {
    const char* name = "";
    bool terminal = false;
    BOOL refresh = FALSE;
    BOOL applied = FALSE;
  };
  // Both conditions are needed: one case lacks the refresh mark, another the terminal server, and
  // neither applies anything.
  const Case cases[] = {
      {"terminal server, refresh", true, TRUE, TRUE},
      {"terminal server, no refresh", true, FALSE, FALSE},
      {"no terminal server", false, TRUE, FALSE},
  };
  // The system's suite answers the terminal-server question before Vista.
  SetFact("OsMajor", u"5");
  SetFact("OsMinor", u"1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetFact("TerminalServer", c.terminal ? u"1" : u"0");
    // Each case gets a fresh context, created after its facts are set, so it holds nothing from a
    // bundle applied in the case before.
    StgContext* ctx = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    // Asked from this context instead of using the fixture's private_ini_, which was read before
    // the facts were changed.
    const std::u16string ini = EnvGetPrivateIniPath(ctx);
    ASSERT_FALSE(ini.empty());
    Write(ini, "[" + Utf16ToUtf8(section_) + "]\r\nDefaultKst=" + Utf16ToUtf8(driver_dir_) +
                   "ADMIN.KST\r\n");
    // A section with the done mark and no "DefaultKst" is what a consumed request looks like.
    Write(ini_, "[" + Utf16ToUtf8(section_) + "]\r\nBatchInstallDone=1\r\n");
    StgSetStateFlag709(ctx, 1);
    EXPECT_EQ(InstApplyBundleDefaultKst(0, ctx, c.refresh), c.applied);
    if (c.applied) {
      EXPECT_EQ(StgGetStateByte(ctx, kStgIdPresentUIMode), 1);
      // The bundle's user code counts only for a bundle named in "TAVO.ini".
      EXPECT_EQ(StgGetStateByte(ctx, kStgIdJotwell), 1);
      // The name is kept as it was given, so here it is the full path from the private INI; in the
      // administrator's case it was the bare file name.
      EXPECT_EQ(Key(ini_, section_, u"DefaultKstName"), Utf16ToUtf8(driver_dir_) + "ADMIN.KST");
    } else {
      EXPECT_EQ(Key(ini_, section_, u"DefaultKstName"), "<none>");
    }
    UiDestroyContext(ctx, kStgReleaseFreeNow);
  }
  // Put back to 0 after the last case has set the fact for itself.
  SetFact("TerminalServer", u"0");
}

TEST_F(InstBundle, ABundleWithQualityFilesIsApplied) {
  // The quality file sits beside the bundle, which names it without a folder. List entries count
  // from 1, hence Defqualityfiles1.
  Write(driver_dir_ + u"Q1.KSQ", "[" + Lang() + "]\r\nqualityname=Fine\r\n" + Header());
  Write(driver_dir_ + u"ADMIN.KST",
        Bundle("1", "NumDefqualityfiles=1\r\nDefqualityfiles1=Q1.KSQ\r\n"));
  Write(ini_, "[" + Utf16ToUtf8(section_) + "]\r\nDefaultKst=ADMIN.KST\r\n");
  EXPECT_TRUE(InstApplyBundleDefaultKst(0, ctx_, FALSE));
  // The imported file must show up in the printer's own quality list, not merely let the call
  // succeed.
  EXPECT_EQ(EnvGetQualityCount(ctx_), 1u);
}

// The driver folder's INI names the bundle under the language section. Mode 0 marks the
// installation as done in the private INI and in the printer data, while mode 2, a connection,
// leaves the printer data alone. Without the file no mark is set, yet the call still succeeds.
TEST_F(InstBundle, AppliesTheModelsBundlePerMode) {
  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() + "]\r\nDefaultKst=MODEL.KSB\r\n");
  struct Case {
    const char* name = "";
    int mode = 0;
    bool bundle = true;
    const char* private_done = "1";
    DWORD data_done = 1;  // printer data afterwards (7: untouched)
    BYTE batch_inst = 1;
  };
  const Case cases[] = {
      {"printer", 0, true, "1", 1, 1},
      {"connection", 2, true, "1", 7, 1},
      {"no bundle", 0, false, "<none>", 7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string bundle = driver_dir_ + u"MODEL.KSB";
    // The file of the case before has to go first, or the "no bundle" case would find it.
    DeleteFileW(bundle.c_str());
    if (c.bundle) Write(bundle, Bundle("1"));
    // Marks of an earlier administrator's bundle. They must be gone afterwards in all three cases,
    // even when there is no bundle to apply.
    Write(ini_,
          "[" + Utf16ToUtf8(section_) + "]\r\nDefaultKstName=OLD.KST\r\nBatchInstallDone=1\r\n");
    WritePrivateProfileStringW(section_.c_str(), nullptr, nullptr, private_ini_.c_str());
    EnvIniWriteString(section_.c_str(), kEnvBatchInstKstKey, u"before", private_ini_.c_str());
    // 7 is not a value the call writes, so reading it back proves that the printer data was not
    // touched.
    const DWORD seven = 7;
    SetPrinterDataW(printer_, u"BatchInstallDone", REG_BINARY,
                    reinterpret_cast<const BYTE*>(&seven), sizeof seven);
    StgSetStateFlag708(ctx_, 0);

    // The call reports success without a bundle as well, so the checks that follow have to tell
    // the cases apart.
    EXPECT_TRUE(InstApplyModelDefaultBundle(0, c.mode, ctx_));
    EXPECT_EQ(Key(private_ini_, section_, u"BatchInstallDone"), c.private_done);
    DWORD done = 0;
    ASSERT_TRUE(EnvGetPrinterDataExact(printer_, &done, sizeof done, u"BatchInstallDone"));
    EXPECT_EQ(done, c.data_done);
    EXPECT_EQ(StgGetStateByte(ctx_, kStgIdBatchInst), c.batch_inst);
    EXPECT_EQ(Key(private_ini_, section_, u"DefaultKst"),
              c.bundle ? Utf16ToUtf8(bundle) : "<none>");
    EXPECT_EQ(Key(private_ini_, section_, u"BatchInstKst"), "<none>");
    EXPECT_EQ(Key(ini_, section_, u"DefaultKstName"), "<none>");
    EXPECT_EQ(Key(ini_, section_, u"BatchInstallDone"), "<none>");
  }
}

// A printer's section can outlive the printer (it is not removed with
// it): set up again, the model's bundle lists each default once.
TEST_F(InstBundle, TheModelsBundleListsEachDefaultOnce) {
  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() + "]\r\nDefaultKst=MODEL.KSB\r\n");
  Write(driver_dir_ + u"P1.KSD",
        "[" + Lang() + "]\r\n" + Header() + "setname=One\r\nsetcomment=first\r\n");
  Write(driver_dir_ + u"P2.KSD",
        "[" + Lang() + "]\r\n" + Header() + "setname=Two\r\nsetcomment=second\r\n");
  Write(driver_dir_ + u"MODEL.KSB", "[" + Lang() +
                                        "]\r\nNumDeficonfiles=2\r\nDeficonfiles1=P1.KSD\r\n"
                                        "Deficonfiles2=P2.KSD\r\n");
  // The second run meets the section the first one filled. The count must still be 2 and not 4,
  // with both names in their old places.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    EXPECT_TRUE(InstApplyModelDefaultBundle(0, 0, ctx_));
    ASSERT_EQ(EnvGetPresetCount(ctx_), 2u);
    // The bundle numbers its files from 1 but the stored list counts from 0, so Deficonfiles1 ends
    // up as PresetList0Name.
    EXPECT_EQ(Key(private_ini_, section_, u"PresetList0Name"), "One");
    EXPECT_EQ(Key(private_ini_, section_, u"PresetList1Name"), "Two");
  }
}

TEST_F(InstBundle, StoresTheDeviceSetupWithoutTheUserCodeItems) {
  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() + "]\r\nDefaultKst=MODEL.KSB\r\n");
  const std::u16string bundle = driver_dir_ + u"MODEL.KSB";
  // The bundle starts without a header, so the KstVersion found afterwards was written by the
  // call. The list count that was already there must survive.
  Write(bundle, "[" + Lang() + "]\r\nNumDeficonfiles=0\r\n");
  // Both items get live values, so a call that failed to leave them out would write something that
  // shows.
  SetText(kStgIdLogCode, u"999");
  StgSetValue(ctx_, kStgIdLogCodeUse, 1);
  ASSERT_TRUE(InstStoreDefaultItemsToBundle(ctx_));
  EXPECT_EQ(Key(bundle, language_, u"KstVersion"), std::to_string(ctx_->model->version));
  EXPECT_EQ(Key(bundle, language_, u"NumDeficonfiles"), "0");
  // These three items must not reach the bundle, where every printer set up from it would pick
  // them up.
  for (uint32_t id : {kStgIdServerLogCode, kStgIdLogCodeUse, kStgIdLogCode}) {
    LPCWSTR member = StgGetMemberName(&ctx_->tables, id);
    ASSERT_NE(member, nullptr);
    EXPECT_EQ(Key(bundle, language_, member), "<none>") << Utf16ToUtf8(member);
  }
  LPCWSTR auth = StgGetMemberName(&ctx_->tables, kStgIdPrnFuncAuthenticationMode);
  // An ordinary device item is there, so the missing keys above are a deliberate choice and not a
  // sign that nothing was stored.
  EXPECT_NE(Key(bundle, language_, auth), "<none>");
  // Without a model bundle there is nothing to store into.
  Write(driver_dir_ + u"KV3FE172.ini", "[" + Lang() + "]\r\n");
  EXPECT_FALSE(InstApplyBundleDefaultItems(ctx_));
}

}  // namespace
