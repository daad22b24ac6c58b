// The per-printer keys of the private INI: default keys per mode, the
// carry-over from the model INI, the repair of incomplete lists (settings
// untouched) and the follow-up of a renamed printer.
#include "ui64/setup/inst_printer_ini.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/store/ini.h"
#include "tests/support/demo_printer.h"
#include "tests/support/ui_call_recorder.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_lists.h"
#include "ui64/setup/inst_printer_data.h"

namespace {

using ui_testing::UiPrinterTest;

// Prepares a context on the demo printer and the names and paths derived from it. The tests write
// the model and private INI as text, run one setup function and read single keys back.
class InstPrinterIni : public UiPrinterTest {
 protected:
  void SetUp() override {
    // The base class provides printer_, so it has to run before the context is created, and the
    // paths below in turn need the context. TearDown goes the other way round.
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    // The model INI's name is appended further down without a separator, so this relies on the
    // driver directory ending in a backslash.
    driver_dir_ = EnvGetDriverDirectory(ctx_);
    language_ = EnvGetLanguageSectionName(ctx_);
    section_ = UiGetPrinterSectionName(nullptr, ctx_);
    private_ini_ = EnvGetPrivateIniPath(ctx_);
    model_ini_ = driver_dir_ + u"KV3FE172.ini";
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(private_ini_)));
  }
  void TearDown() override {
    // The test framework calls TearDown even when an ASSERT in SetUp failed, so the context can
    // still be null here.
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // Replaces the whole file, so nothing written earlier survives a call. Binary mode keeps the CR
  // LF pairs exactly as the text has them.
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
  // Number and language name follow the prefix directly, so entry 0 of the free sizes is the
  // section "FreeSize0" plus the language section's name.
  std::string Section(const char* prefix, int n) const {
    return std::string(prefix) + std::to_string(n) + Lang();
  }
  // An incomplete entry still has its length key, only without a value. The name is empty in both
  // forms, so an empty name alone must not count as incomplete.
  std::string FreeSize(int n, bool complete) const {
    return "[" + Section("FreeSize", n) + "]\r\nwdmFreeSizeName=\r\nwdmFreeSizeWidth=100\r\n" +
           "wdmFreeSizeLength=" + (complete ? "200" : "") +
           "\r\nwdmFreeSizeTray=1\r\nwdmFreeSizeOrient=1\r\n";
  }
  // A stamp section with every member but those named in `empty`.
  std::string Stamp(int n, int kind, const std::vector<std::string>& empty) const {
    static const char* const kMembers[] = {"tdmWmKind",           "wdmWmOpaque",
                                           "wdmWmUnit",           "wdmWmDensity",
                                           "wdmWmEffect",         "wdmWmPosi",
                                           "wdmWmPosiTile",       "wdmWmPage",
                                           "wdmWmStartPage",      "wdmWmEndPage",
                                           "wdmWmAngle",          "tdmWmID",
                                           "wdmWmFontName",       "wdmWmFontPoint",
                                           "wdmWmColor",          "wdmWmColorR",
                                           "wdmWmColorG",         "wdmWmColorB",
                                           "wdmWmFontStyle",      "wdmWmFontScale",
                                           "wdmWmChar",           "wdmWmImage",
                                           "wdmWmCharName",       "wdmWmImageName",
                                           "wdmWmFont",           "wdmWMPrinterStamp2PlanePrint",
                                           "wdmWMFuncSelectOrder"};
    std::string text = "[" + Section("Stamp", n) + "]\r\n";
    for (const char* m : kMembers) {
      // The kind is the only member whose value varies. The others hold "1", which the repair test
      // uses to recognise a private stamp that was left alone. A member named in `empty` keeps its
      // key and loses its value.
      std::string value = std::string(m) == "tdmWmKind" ? std::to_string(kind) : "1";
      for (const std::string& e : empty)
        if (e == m) value.clear();
      text += std::string(m) + "=" + value + "\r\n";
    }
    return text;
  }

  // Owned by the fixture: created in SetUp and destroyed in TearDown. Tests that need another
  // printer create a context of their own.
  StgContext* ctx_ = nullptr;
  std::u16string driver_dir_;
  // The counts of free sizes and stamps stand under this language section, while the keys that
  // belong to one printer stand under section_.
  std::u16string language_;
  std::u16string section_;
  std::u16string private_ini_;
  std::u16string model_ini_;
};

// Mode 0 takes its values from the model INI, mode 2 only resets the merge sub-key and asks for a
// preset refresh, mode 1 sets DefaultKst, mode 3 sets both bundle keys and mode 4 was given no
// file and removes BatchInstKst.
TEST_F(InstPrinterIni, WritesTheDefaultKeysPerMode) {
  // Two of these keys must not show up in the result: the merge path is taken from the "2k" key
  // and not the "nt" one, and MergeSubKey ends up empty although the model has MergeKey=mk.
  Write(model_ini_, "[" + Lang() +
                        "]\r\nMergeFileName=5\r\nMergeKey=mk\r\nDrvDefJobMergePath2k=C:\\merge\r\n"
                        "DrvDefJobMergePathnt=C:\\old-system\r\n");
  struct Case {
    const char* name = "";
    int mode = 0;
    const char16_t* file = nullptr;
    DWORD refresh_data = 0;  // printer data "PresetRefresh" (0: none)
    const char* merge_file = "9";
    const char* merge_sub = "keep";
    const char* merge_path = "old";
    const char* preset_refresh = "<none>";
    const char* default_kst = "before";
    const char* batch_kst = "before";
  };
  // A null file means removal in modes 3 and 4. Mode 3 then drops both bundle keys, mode 4 only
  // BatchInstKst, and DefaultKst keeps its "before".
  const Case cases[] = {
      {"model keys", 0, nullptr, 0, "5", "", "C:\\merge", "0"},
      {"model keys, refresh pending", 0, nullptr, 1, "5", "", "C:\\merge", "1"},
      {"folder keys", 2, nullptr, 0, "9", "", "old", "1"},
      {"bundle", 1, u"C:\\b.ksb", 0, "9", "keep", "old", "<none>", "C:\\b.ksb"},
      {"batch bundle", 3, u"C:\\a.kst", 0, "9", "keep", "old", "<none>", "C:\\a.kst", "C:\\a.kst"},
      {"batch bundle removed", 3, nullptr, 0, "9", "keep", "old", "<none>", "<none>", "<none>"},
      {"batch name removed", 4, nullptr, 0, "9", "keep", "old", "<none>", "before", "<none>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew for every row; otherwise a key that one mode changed would look like the work
    // of the next.
    Write(private_ini_, "[" + Utf16ToUtf8(section_) +
                            "]\r\nMergeFileName=9\r\nMergeSubKey=keep\r\nDrvDefJobMergePath=old\r\n"
                            "DefaultKst=before\r\nBatchInstKst=before\r\n");
    // Clears the flag of the "refresh pending" row. Left in place, it would still be stored when
    // the later modes run.
    DeletePrinterDataW(printer_, u"PresetRefresh");
    if (c.refresh_data != 0)
      SetPrinterDataW(printer_, u"PresetRefresh", REG_DWORD,
                      reinterpret_cast<const BYTE*>(&c.refresh_data), sizeof(DWORD));
    EXPECT_TRUE(InstWritePrinterIniDefaults(ctx_, c.mode, c.file));
    EXPECT_EQ(Key(private_ini_, section_, u"MergeFileName"), c.merge_file);
    EXPECT_EQ(Key(private_ini_, section_, u"MergeSubKey"), c.merge_sub);
    EXPECT_EQ(Key(private_ini_, section_, u"DrvDefJobMergePath"), c.merge_path);
    EXPECT_EQ(Key(private_ini_, section_, u"PresetRefresh"), c.preset_refresh);
    EXPECT_EQ(Key(private_ini_, section_, u"DefaultKst"), c.default_kst);
    EXPECT_EQ(Key(private_ini_, section_, u"BatchInstKst"), c.batch_kst);
  }
  // Mode 1 has no removal form: without a file it fails, unlike modes 3 and 4 above.
  EXPECT_FALSE(InstWritePrinterIniDefaults(ctx_, 1, nullptr));
}

// On a full disk no mode answers that its keys are written, and the debug
// log names the first key the file refused.
TEST_F(InstPrinterIni, ADefaultTheFileRefusedIsAFailure) {
  const std::u16string folder = private_ini_.substr(0, private_ini_.rfind(u'\\'));
  // The fault covers the folder of the private INI, so the defaults that go into that file are
  // refused with a disk-full error.
  platform::test::RefuseWritesUnder(*platform::MapPath(folder), ERROR_DISK_FULL);
  // Every mode gets a file name here. Mode 1 would also fail without one, and its FALSE would then
  // say nothing about the refused write.
  for (int mode : {0, 1, 2, 3, 4}) {
    SCOPED_TRACE(mode);
    EXPECT_FALSE(InstWritePrinterIniDefaults(ctx_, mode, u"C:\\b.ksb"));
  }
  // Lifted before the closing checks so that the fault does not reach beyond this test.
  platform::test::ClearFileFaults();
  // The log gathers all five calls. DefaultKst is a key of the bundle modes and PresetRefresh one
  // of modes 0 and 2, so both groups must have reported their failure.
  const std::string log = root_.ReadHostFile("debug.log");
  EXPECT_NE(log.find("DefaultKst not written to"), std::string::npos) << log;
  EXPECT_NE(log.find("PresetRefresh not written to"), std::string::npos) << log;
}

TEST_F(InstPrinterIni, CarriesTheListsOverWhenTheVersionChanged) {
  // Taken from the loaded model and not written as a number, so the rows that match or differ stay
  // right when the demo model's version changes.
  const uint32_t version = ctx_->model->version;
  Write(model_ini_, "[" + Lang() + "]\r\nKstVersion=" + std::to_string(version) +
                        "\r\nFreeSizeCount=1\r\nStampCount=1\r\nbIsBIDISupportForTAVO=1\r\n"
                        "CmmMax=12\r\nCmmDefault=2\r\n"
                        "[PrinterInformation]\r\nHALVOINFO=demo\r\n" +
                        FreeSize(0, true) + Stamp(0, 1, {}));
  // `common` is the target of the carry-over. The rows delete or rewrite this file, and the keys
  // are read back from it.
  WCHAR common[kEnvPathChars] = {};
  EnvGetDataFilePathEx(common, kEnvPathChars, EnvPrivateIni, ctx_, nullptr);
  // The colour-profile limits always follow the model; the profile count is
  // reset to the model's default unless the target keeps its own (event 15
  // with the keep flag, sent when nothing else is carried).
  struct Case {
    const char* name = "";
    std::string target;  // "" : no file
    bool carried = false;
    const char* cmm_count = "2";
  };
  const std::string same = "[" + Lang() + "]\r\nKstVersion=" + std::to_string(version) + "\r\n";
  // The three rows with a CmmCount of 5 show its rule: it falls back to 2 when the lists are
  // carried over and stays 5 only when the version matches. A matching target without a count gets
  // 2 as well.
  const Case cases[] = {
      {"no target", "", true},
      {"no version", "[" + Lang() + "]\r\nOther=1\r\nCmmCount=5\r\n", true},
      {"another major version",
       "[" + Lang() + "]\r\nKstVersion=" + std::to_string(version + 100) + "\r\nCmmCount=5\r\n",
       true},
      {"same version", same, false},
      {"same version keeps its profile count", same + "CmmCount=5\r\n", false, "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Needed for the row without a target, and it also keeps one row's lists from passing as
    // carried over in the next.
    DeleteFileW(common);
    if (!c.target.empty()) Write(common, c.target);
    ASSERT_TRUE(InstCarryOverPrinterIni(printer_, 0, FALSE, ctx_, nullptr, nullptr));
    // The count alone would not show that the entries came along, so one key inside the free-size
    // section and one inside the stamp section are read too.
    EXPECT_EQ(Key(common, language_, u"FreeSizeCount"), c.carried ? "1" : "<none>");
    EXPECT_EQ(Key(common, Utf8ToUtf16(Section("FreeSize", 0)), u"wdmFreeSizeLength"),
              c.carried ? "200" : "<none>");
    EXPECT_EQ(Key(common, Utf8ToUtf16(Section("Stamp", 0)), u"wdmWmChar"),
              c.carried ? "1" : "<none>");
    EXPECT_EQ(Key(common, language_, u"bIsBIDISupportForTAVO"), c.carried ? "1" : "<none>");
    // This and the colour-profile limit are expected in every row, also when the versions match
    // and the lists stay behind.
    EXPECT_EQ(Key(common, u"PrinterInformation", u"HALVOINFO"), "demo");
    EXPECT_EQ(Key(common, language_, u"CmmMax"), "12");
    EXPECT_EQ(Key(common, language_, u"CmmCount"), c.cmm_count);
  }
  // The version alone.
  DeleteFileW(common);
  // Starts without a target, just like the first row, which carried everything. The TRUE is thus
  // the only reason why the lists are missing and KstVersion stands alone.
  ASSERT_TRUE(InstCarryOverPrinterIni(printer_, 0, TRUE, ctx_, nullptr, nullptr));
  EXPECT_EQ(Key(common, language_, u"KstVersion"), std::to_string(version));
  EXPECT_EQ(Key(common, language_, u"FreeSizeCount"), "<none>");
}

TEST_F(InstPrinterIni, RepairsIncompleteListsAndKeepsTheSettings) {
  struct Case {
    const char* name = "";
    int model_free_sizes = 10;
    std::string private_lists;
    const char* free_size_count = "<none>";  // after
    const char* stamp_char = "";             // wdmWmChar of stamp 0 after
  };
  // A list is complete only with an entry in every slot, so the loop runs to the constant and
  // follows it if it changes.
  std::string complete_free_sizes;
  for (int i = 0; i < kInstFreeSizeSlots; ++i) complete_free_sizes += FreeSize(i, true);
  const std::string one_stamp = "StampCount=1\r\n";
  // With one incomplete free size, a model offering 10 gives a count of 10, while a model offering
  // 9 gives 0. Of the stamps, only the one of kind 1 without its text receives the model's; both
  // of kind 2 keep what they had, whether empty or "1".
  const Case cases[] = {
      {"complete", 10, complete_free_sizes + Stamp(0, 1, {}), "<none>", "1"},
      {"free size incomplete, model has 10", 10, FreeSize(0, false) + Stamp(0, 1, {}), "10", "1"},
      {"free size incomplete, model has 9", 9, FreeSize(0, false) + Stamp(0, 1, {}), "0", "1"},
      {"kind 2 without its text is complete", 10,
       complete_free_sizes + Stamp(0, 2, {"wdmWmChar", "wdmWmCharName"}), "<none>", ""},
      {"kind 2 without its image name", 10, complete_free_sizes + Stamp(0, 2, {"wdmWmImageName"}),
       "<none>", "1"},
      {"kind 1 without its text", 10, complete_free_sizes + Stamp(0, 1, {"wdmWmChar"}), "<none>",
       "MODEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The model's stamp text is MODEL and a private one is "1" or empty, so the value found after
    // the repair tells whose stamp it is.
    std::string model = "[" + Lang() + "]\r\nFreeSizeCount=" + std::to_string(c.model_free_sizes) +
                        "\r\nStampCount=1\r\n[" + Section("Stamp", 0) +
                        "]\r\ntdmWmKind=1\r\nwdmWmChar=MODEL\r\nwdmWmCharName=Model\r\n";
    for (int i = 0; i < c.model_free_sizes; ++i) model += FreeSize(i, true);
    Write(model_ini_, model);
    // The private lists: counts in the language section.
    std::string lists = c.private_lists;
    const size_t at = lists.find("[" + Section("Stamp", 0));
    // StampCount has to come before the lists, because each list entry opens a section of its own
    // and a later key would land in that section instead of the language one.
    Write(private_ini_, "[" + Lang() + "]\r\n" + one_stamp + lists);
    // A copy of the whole settings block. The repair works on the INI with this same context and
    // must leave every byte of it as it was.
    std::vector<BYTE> before(ctx_->block->bytes, ctx_->block->bytes + sizeof(ctx_->block->bytes));
    ASSERT_TRUE(InstRepairListEntries(ctx_));
    EXPECT_EQ(0, std::memcmp(before.data(), ctx_->block->bytes, before.size()));
    EXPECT_EQ(Key(private_ini_, language_, u"FreeSizeCount"), c.free_size_count);
    if (at != std::string::npos) {
      EXPECT_EQ(Key(private_ini_, Utf8ToUtf16(Section("Stamp", 0)), u"wdmWmChar"), c.stamp_char);
    }
  }
  // No stamp list at all: the model's stamps are put in.
  Write(private_ini_, "[" + Lang() + "]\r\n" + complete_free_sizes);
  // The model INI is still the one written by the last row, with its one stamp, and that is where
  // the count of 1 and the text MODEL come from.
  ASSERT_TRUE(InstRepairListEntries(ctx_));
  EXPECT_EQ(Key(private_ini_, language_, u"StampCount"), "1");
  EXPECT_EQ(Key(private_ini_, Utf8ToUtf16(Section("Stamp", 0)), u"wdmWmChar"), "MODEL");
}

TEST_F(InstPrinterIni, FollowsARenameOnce) {
  // Serves as a marker: a 5 in the printer's own section shows that the follow-up wrote the
  // default keys from the model.
  Write(model_ini_, "[" + Lang() + "]\r\nMergeFileName=5\r\n");
  WCHAR bidi[kEnvPathChars] = {};
  ASSERT_TRUE(EnvGetBidiIniPath(bidi, ctx_));
  // Stands for data kept under the printer's former name. Only the row that stored "Old Name" and
  // is followed should find it copied to the new section.
  Write(bidi, "[Old Name]\r\nModel=Demo 5000\r\nTrays=3\r\n");
  struct Case {
    const char* name = "";
    const char16_t* stored = nullptr;  // "TAVOPrinterName" before (null: none)
    const char16_t* client = nullptr;
    BOOL followed = FALSE;
    const char* bidi_copied = "<none>";
  };
  // Kept in a named string because the table stores only the pointer from c_str(), which must stay
  // valid while the rows run.
  const std::u16string upper = [&] {
    std::u16string name = section_;
    for (char16_t& ch : name) ch = WCharUpper(ch);
    return name;
  }();
  // A printer with no stored name is followed too, but has no old section to copy from. The client
  // printer stores a differing name and still is not followed, so the client name wins over the
  // difference.
  const Case cases[] = {
      {"never stored", nullptr, nullptr, TRUE},
      {"another name", u"Old Name", nullptr, TRUE, "Demo 5000"},
      {"the same name in another case", upper.c_str(), nullptr, FALSE},
      {"a client printer", u"Old Name", u"CLIENT1", FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePrinterDataW(printer_, kInstPrinterNameValue);
    DeletePrinterDataW(printer_, u"ClientName");
    // A null key removes the whole section. Without this, the Model copied by the second row would
    // still be there when the third expects none.
    WritePrivateProfileStringW(section_.c_str(), nullptr, nullptr, bidi);
    WritePrivateProfileStringW(section_.c_str(), nullptr, nullptr, private_ini_.c_str());
    if (c.stored != nullptr)
      SetPrinterDataW(printer_, kInstPrinterNameValue, REG_SZ,
                      reinterpret_cast<const BYTE*>(c.stored),
                      static_cast<DWORD>((WStrLen(c.stored) + 1) * sizeof(WCHAR)));
    if (c.client != nullptr)
      SetPrinterDataW(printer_, u"ClientName", REG_SZ, reinterpret_cast<const BYTE*>(c.client),
                      static_cast<DWORD>((WStrLen(c.client) + 1) * sizeof(WCHAR)));
    EXPECT_EQ(InstFollowPrinterRename(ctx_), c.followed);
    WCHAR stored[kInstPrinterNameChars + 1] = {};
    const bool has_name = InstReadPrinterNameInto(printer_, stored) != FALSE;
    // The stored name must now equal the section name. That update is what makes the next call see
    // no difference, as the two calls at the end of the test check.
    if (c.followed) {
      EXPECT_TRUE(has_name);
      EXPECT_EQ(Utf16ToUtf8(stored), Utf16ToUtf8(section_));
      EXPECT_EQ(Key(private_ini_, section_, u"MergeFileName"), "5");
    } else {
      EXPECT_EQ(Key(private_ini_, section_, u"MergeFileName"), "<none>");
    }
    EXPECT_EQ(Key(bidi, section_, u"Model"), c.bidi_copied);
    // The old name's section stays.
    EXPECT_EQ(Key(bidi, u"Old Name", u"Trays"), "3");
  }
  // A second entry after a followed rename does nothing more.
  DeletePrinterDataW(printer_, kInstPrinterNameValue);
  DeletePrinterDataW(printer_, u"ClientName");
  ASSERT_TRUE(InstFollowPrinterRename(ctx_));
  EXPECT_FALSE(InstFollowPrinterRename(ctx_));
}

TEST_F(InstPrinterIni, WritesTheDefaultFoldersOfThePerUserCopy) {
  WCHAR copy[kEnvPathChars] = {};
  ASSERT_TRUE(EnvGetPrivateIniPathForPrinter(copy, TRUE, printer_));
  std::u16string folder = copy;
  // Cuts at the last backslash and drops it too, so the expected folders below bring their own: a
  // copy at X\a.ini leads to X\KMP and X\PREVIEW.
  folder.resize(folder.find_last_of(u'\\'));
  // The old merge path must be replaced and the unrelated key must remain, which shows that single
  // keys are written and the section is not rebuilt.
  Write(copy, "[" + Utf16ToUtf8(section_) + "]\r\nDrvDefJobMergePath=old\r\nOther=kept\r\n");
  ASSERT_TRUE(InstWriteDefaultFolders(printer_));
  EXPECT_EQ(Key(copy, section_, u"DrvDefJobMergePath"), Utf16ToUtf8(folder) + "\\KMP");
  EXPECT_EQ(Key(copy, section_, u"DrvDefPreviewPath"), Utf16ToUtf8(folder) + "\\PREVIEW");
  EXPECT_EQ(Key(copy, section_, u"Other"), "kept");
  // The common copy is not the per-user one.
  EXPECT_EQ(Key(private_ini_, section_, u"DrvDefPreviewPath"), "<none>");
  EXPECT_FALSE(InstWriteDefaultFolders(nullptr));
}

TEST_F(InstPrinterIni, AConnectionIsNeverFollowed) {
  // The shared printer has to exist before the connection, which is opened by the share name.
  HANDLE shared = stg_testing::InstallPrinter(
      {.name = u"Shared", .share = u"Shared", .data_text = stg_testing::DemoDescriptionText()});
  ASSERT_NE(shared, nullptr);
  HANDLE connection = stg_testing::ConnectPrinter(u"\\\\PRINTSRV\\Shared");
  ASSERT_NE(connection, nullptr);
  StgContext* ctx = UiCreateContext(connection, connection, 0, 0, kStgModeUi, 0, nullptr, nullptr);
  ASSERT_NE(ctx, nullptr);
  // With no stored name a local printer would be followed, as the rename test shows, so the FALSE
  // below comes from this being a connection.
  DeletePrinterDataW(connection, kInstPrinterNameValue);
  // Started after the context was created, so calls made during its creation are not in the list.
  ui_testing::ScopedCallRecorder calls;
  EXPECT_FALSE(InstFollowPrinterRename(ctx));
  WCHAR stored[kInstPrinterNameChars + 1] = {};
  EXPECT_FALSE(InstReadPrinterNameInto(connection, stored));
  // Nothing of the follow-up ran.
  EXPECT_TRUE(calls
                  .Only({"InstWritePrinterIniDefaults", "InstApplyModelDefaultBundle",
                         "InstRepairListEntries"})
                  .empty());
  // The context was created on the connection's handle, so it goes first, then the connection,
  // then the printer behind it.
  UiDestroyContext(ctx, kStgReleaseFreeNow);
  ClosePrinter(connection);
  ClosePrinter(shared);
}

TEST_F(InstPrinterIni, ClientNameNeedsANonEmptyText) {
  struct Case {
    const char* name = "";
    DWORD type = REG_SZ;
    std::u16string value;
    // Separates a value that was never written from an empty one, which is stored as just its
    // two-byte null.
    bool set = true;
    BOOL has = FALSE;
  };
  // The last row stores "xx" and a null, six bytes that would pass as text; only the type
  // REG_DWORD makes it count as no name.
  const Case cases[] = {
      {"missing", REG_SZ, u"", false, FALSE},
      {"empty", REG_SZ, u"", true, FALSE},
      {"a name", REG_SZ, u"PC7", true, TRUE},
      {"a number", REG_DWORD, u"xx", true, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeletePrinterDataW(printer_, u"ClientName");
    if (c.set)
      SetPrinterDataW(printer_, u"ClientName", c.type,
                      reinterpret_cast<const BYTE*>(c.value.c_str()),
                      static_cast<DWORD>((c.value.size() + 1) * sizeof(WCHAR)));
    // The same question asked through the context and through the bare printer handle must give
    // the same answer in every row.
    EXPECT_EQ(InstHasClientName(ctx_), c.has);
    EXPECT_EQ(InstHasClientNameByPrinter(printer_), c.has);
  }
}

}  // namespace
