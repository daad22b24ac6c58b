// The module's list operations: presets applied by index, user file
// names, stamp deletion and the custom-size defaults of the model INI.
#include "ui64/setup/inst_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/presets.h"
#include "common/env/printer_names.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "platform/system/module.h"
#include "platform/user/message_box.h"
#include "tests/ui64/ui_fixture.h"
#include "ui64/core/ui_context.h"
#include "ui64/setup/inst_services.h"
#include "ui64/setup/inst_settings_file.h"

namespace {

using ui_testing::UiPrinterTest;

// Texts of the message boxes in the order they were shown. It lives at namespace level because
// RecordBox is a plain function with no fixture to write to; it is cleared before each use, or
// boxes of an earlier test or case would be counted again.
std::vector<std::u16string> g_boxes;
// Takes the place of the real message box: it keeps the text, ignores the other two arguments and
// answers IDOK at once, so a test never waits for a user.
int RecordBox(LPCWSTR text, LPCWSTR, UINT) {
  g_boxes.push_back(text);
  return IDOK;
}

// Fixture with an open context on the test printer. Its helpers write preset files and the list
// entries that name them, and read back list values and text settings.
class InstLists : public UiPrinterTest {
 protected:
  // The base fixture goes first, since the context is opened on its printer and the files go below
  // its root. A failed ASSERT leaves this method early, so TearDown must cope with a null context.
  void SetUp() override {
    UiPrinterTest::SetUp();
    ctx_ = UiCreateContext(printer_, printer_, 0, 0, kStgModeUi, 0, nullptr, nullptr);
    ASSERT_NE(ctx_, nullptr);
    WCHAR data[kEnvPathChars] = {};
    ASSERT_NE(EnvGetCommonDataDir(data, kEnvPathChars, ctx_), 0u);
    data_dir_ = data;
    // EnsureParentDirs makes the folders above a path and not its last part, so the made-up child
    // "x" gets the data folder itself created.
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(data_dir_ + u"\\x")));
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    ctx_->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx_->resource_library, nullptr);
    g_boxes.clear();
    inst_test::SetMessageSink(RecordBox);
  }
  // googletest runs TearDown even when SetUp failed, hence the null check. The sink is removed so
  // that it does not outlive the test, and the context goes before the base fixture whose printer
  // it was opened on.
  void TearDown() override {
    inst_test::SetMessageSink(nullptr);
    if (ctx_ != nullptr) UiDestroyContext(ctx_, kStgReleaseFreeNow);
    UiPrinterTest::TearDown();
  }
  // Takes a Windows path and writes to the host file it maps to. Binary mode keeps each "\r\n" as
  // given, and truncation drops whatever the file held before.
  static void Write(const std::u16string& path, const std::string& text) {
    const std::string host = *platform::MapPath(path);
    ASSERT_TRUE(platform::EnsureParentDirs(host));
    std::ofstream(host, std::ios::binary | std::ios::trunc) << text;
  }
  // A preset file of this printer in the data folder, its list entry n
  // naming it.
  std::u16string Preset(int n, const std::string& body, uint32_t machine = 0) {
    // The file is named after its entry, so a second call with the same n overwrites the same
    // file: n = 2 gives "p2.kst" both times.
    const std::u16string file = data_dir_ + u"\\p" + Utf8ToUtf16(std::to_string(n)) + u".kst";
    // Version, machine and language are taken from the context, so by default the file matches the
    // current model. A non-zero machine replaces the model's id and makes the file a foreign one;
    // 0 cannot be written this way, as it selects the default.
    Write(file, "[" + Utf16ToUtf8(EnvGetPrinterName(ctx_)) +
                    "]\r\nKstVersion=" + std::to_string(ctx_->model->version) + "\r\nKstMachine=" +
                    std::to_string(machine != 0 ? machine : ctx_->model->machine_id) +
                    "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
                    "\r\nKstOSKind=2\r\n" + body);
    SetList(n, file.c_str());
    return file;
  }
  // Sets the value of entry n and the name "Name n". Count becomes 3 whatever n is, so entries 0
  // to 2 are inside the list, while an entry 3 is stored but not counted. An empty value keeps the
  // key with nothing in it, which is different from a missing key.
  void SetList(int n, LPCWSTR value) {
    const std::u16string key = u"PresetList" + Utf8ToUtf16(std::to_string(n));
    LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(WritePrivateProfileStringW(EnvGetListSectionName(ctx_), key.c_str(), value, ini));
    WritePrivateProfileStringW(EnvGetListSectionName(ctx_), (key + u"Name").c_str(),
                               (u"Name " + Utf8ToUtf16(std::to_string(n))).c_str(), ini);
    WritePrivateProfileStringW(EnvGetListSectionName(ctx_), u"Count", u"3", ini);
  }
  // A missing key reads as "-", so a check can tell it from a key that is present but empty.
  std::u16string ListValue(const char16_t* key) {
    WCHAR value[kEnvPathChars] = {};
    GetPrivateProfileStringW(EnvGetListSectionName(ctx_), key, u"-", value, kEnvPathChars,
                             EnvGetPrivateIniPath(ctx_));
    return value;
  }
  // Converts the setting's text to UTF-8, so that checks can compare it with plain literals and
  // failures print readably.
  std::string Text(uint32_t id) {
    WCHAR text[600] = {};
    StgGetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), text, 600);
    return Utf16ToUtf8(text);
  }

  StgContext* ctx_ = nullptr;
  std::u16string data_dir_;
};

TEST_F(InstLists, AnIndexOutsideTheListEmptiesTheNamesAndLoadsNothing) {
  // One index past the list and one before it. Both texts are filled again in each pass, otherwise
  // the second pass would find them already empty and prove nothing.
  for (int n : {16, -1}) {
    SCOPED_TRACE(n);
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdPresetName), u"Kept");
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdPresetComment), u"Kept too");
    // The value itself does not matter here: an unchanged number of copies shows that no preset
    // was applied.
    const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
    EXPECT_EQ(InstApplyPresetByIndex(ctx_, n), 0);
    EXPECT_EQ(Text(kStgIdPresetName), "");
    EXPECT_EQ(Text(kStgIdPresetComment), "");
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies);
  }
}

// The name and comment of the current preset are cut to their members:
// loading them writes nothing past a shorter member, so the settings
// behind the comment (the user set's name and slot, the stamp text) keep
// their values while a preset is current.
TEST_F(InstLists, PresetTextsStayInsideTheirMembers) {
  LPCWSTR ini = EnvGetPrivateIniPath(ctx_);
  LPCWSTR section = EnvGetListSectionName(ctx_);
  // Both texts are meant to be longer than their members, so that loading them has to cut. The
  // expected values come from substr, which would return the whole text if a member could hold it
  // all.
  const std::string name(200, 'N'), comment(1000, 'C');
  ASSERT_TRUE(
      WritePrivateProfileStringW(section, u"PresetList1Name", Utf8ToUtf16(name).c_str(), ini));
  ASSERT_TRUE(WritePrivateProfileStringW(section, u"PresetList1Comment",
                                         Utf8ToUtf16(comment).c_str(), ini));
  const StgItemRow* name_row = StgFindEntry(&ctx_->tables, kStgIdPresetName);
  const StgItemRow* comment_row = StgFindEntry(&ctx_->tables, kStgIdPresetComment);
  ASSERT_NE(name_row, nullptr);
  ASSERT_NE(comment_row, nullptr);
  // What each member holds: its size or the text's limit, less the
  // terminator.
  const size_t name_chars = std::min<size_t>(StgTypeSize(name_row->type), kInstPresetNameBytes) - 1;
  // The smaller of the two limits counts, less one for the terminator: a member of 64 bytes under
  // a limit of 80 would give 63 characters.
  const size_t comment_chars =
      std::min<size_t>(StgTypeSize(comment_row->type), kInstPresetCommentBytes) - 1;
  struct Case {
    const char* name;
    int64_t n;
    std::string name_after, comment_after;
  };
  const Case cases[] = {
      {"a listed preset", 1, name.substr(0, name_chars), comment.substr(0, comment_chars)},
      {"no preset", -1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The settings behind the comment get known values in each case, so that an overrun in either
    // pass would show up in a named setting as well as in the byte comparison below.
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdUserSetName), u"Kept");
    StgSetValue(ctx_, kStgIdUserSetType, 6139);
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdWmChar), u"Draft");
    // The copy is taken after the neighbours are set and right before the load, so each difference
    // found later comes from InstLoadPresetTexts alone.
    const std::vector<BYTE> before(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);
    InstLoadPresetTexts(ctx_, c.n);
    EXPECT_EQ(Text(kStgIdPresetName), c.name_after);
    EXPECT_EQ(Text(kStgIdPresetComment), c.comment_after);
    EXPECT_EQ(Text(kStgIdUserSetName), "Kept");
    EXPECT_EQ(StgGetValue(ctx_, kStgIdUserSetType), 6139u);
    EXPECT_EQ(Text(kStgIdWmChar), "Draft");
    // Not a byte of the block outside the two members changed.
    const BYTE* name_at = StgMemberAddress(ctx_, name_row);
    const BYTE* comment_at = StgMemberAddress(ctx_, comment_row);
    // Both members are skipped over their full type size, as the bytes after a text's terminator
    // may change too. The ranges are half-open: the first byte behind a member is already
    // compared.
    for (size_t i = 0; i < kStgSettingsBlockSize; ++i) {
      const BYTE* at = ctx_->block->bytes + i;
      if ((at >= name_at && at < name_at + StgTypeSize(name_row->type)) ||
          (at >= comment_at && at < comment_at + StgTypeSize(comment_row->type)))
        continue;
      // ASSERT ends the test at the first changed byte, so an overrun is reported once with its
      // offset and not once for each byte.
      ASSERT_EQ(ctx_->block->bytes[i], before[i]) << "block byte " << i;
    }
  }
}

// The number of copies tells which file was read: entry 0's file holds 2 and entry 1's holds 4,
// while 9 is set beforehand. A result of 2 for entry 1 therefore means that the first entry's file
// stood in for it.
TEST_F(InstLists, PresetsApplyFromTheirFileTheFirstEntryOrTheCache) {
  struct Case {
    const char* name = "";
    int n = 0;
    const char* value = nullptr;  // list value of entry n instead of a file
    uint32_t machine = 0;         // the file's "KstMachine" (0: this model's)
    uint64_t copies = 0;
    const char* preset_name = "";
    size_t boxes = 0;
    const char16_t* value_after = nullptr;  // null: unchanged
  };
  // When entry 1 cannot be used, the settings come from entry 0 but the preset name remains "Name
  // 1", that of the entry asked for. The foreign file also brings up one message box and has its
  // list value emptied; the other two unusable values cause no box.
  const Case cases[] = {
      {.name = "its own file", .n = 1, .copies = 4, .preset_name = "Name 1"},
      {.name = "empty value", .n = 1, .value = "", .copies = 2, .preset_name = "Name 1"},
      {.name = "outside the driver's folders",
       .n = 1,
       .value = "D:\\elsewhere\\p.kst",
       .copies = 2,
       .preset_name = "Name 1"},
      {.name = "another model's file",
       .n = 1,
       .machine = 77,
       .copies = 2,
       .preset_name = "Name 1",
       .boxes = 1,
       .value_after = u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the preset cached in an earlier case would be applied again, and the new file
    // or list value would not be looked at.
    EnvPresetSlotCache(ctx_, nullptr, kEnvSlotFree);
    Preset(0, "dmCopies=2\r\n");
    Preset(c.n, "dmCopies=4\r\n", c.machine);
    // Has to follow Preset, which has just pointed the entry at its own file; this call overwrites
    // that value.
    if (c.value != nullptr) SetList(c.n, Utf8ToUtf16(c.value).c_str());
    g_boxes.clear();
    // Neither file holds 9, so an apply that did nothing would fail the check.
    StgSetValue(ctx_, kStgIdCopies, 9);
    InstApplyPresetByIndex(ctx_, c.n);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), c.copies);
    EXPECT_EQ(Text(kStgIdPresetName), c.preset_name);
    ASSERT_EQ(g_boxes.size(), c.boxes);
    if (c.value_after != nullptr) {
      // The expected value is the empty string and not "-": the key stays in the section without a
      // value. The fixed key name works because each case uses entry 1.
      EXPECT_EQ(ListValue(u"PresetList1"), c.value_after);
    }
  }

  // Applied once, the preset comes from the cache: a changed file is not
  // read until a store empties the cache.
  EnvPresetSlotCache(ctx_, nullptr, kEnvSlotFree);
  Preset(2, "dmCopies=5\r\n");
  InstApplyPresetByIndex(ctx_, 2);
  // Overwrites the same file with 6 copies while the cache still holds the 5 read before, so the
  // next apply tells the two sources apart.
  Preset(2, "dmCopies=6\r\n");
  StgSetValue(ctx_, kStgIdCopies, 9);
  InstApplyPresetByIndex(ctx_, 2);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 5u);
  // Slot 1 is written, yet it is slot 2 that is read anew afterwards: a store drops the cached
  // presets of other slots too, and the 6 copies now come from the file.
  InstWritePresetSlot(ctx_, 1);
  InstApplyPresetByIndex(ctx_, 2);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 6u);
}

// The three stamps are stored as 0 to 2 and a preset's stamp id counts the same way, so id 3 is
// the first one outside. For ids 5 and 3 both the stamp function and the id end as 0; id 2 is the
// last valid one and keeps 1 and 2.
TEST_F(InstLists, APresetsStampBeyondTheListIsSwitchedOff) {
  ASSERT_TRUE(EnvSetStampCount(ctx_, 0));
  for (uint32_t k = 0; k < 3; ++k) ASSERT_TRUE(EnvStoreStamp(ctx_, k));
  struct Case {
    uint32_t id = 0;
    uint64_t func_after = 0;
    uint64_t id_after = 0;
  };
  for (const Case& c : {Case{5, 0, 0}, Case{3, 0, 0}, Case{2, 1, 2}}) {
    SCOPED_TRACE(c.id);
    // All cases use entry 0, so a cached preset would hand the first case's id to the next ones.
    EnvPresetSlotCache(ctx_, nullptr, kEnvSlotFree);
    Preset(0,
           "tdmFuncSelectWaterMark=1\r\ntdmWmKind=1\r\ntdmWmID=" + std::to_string(c.id) + "\r\n");
    InstApplyPresetByIndex(ctx_, 0);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), c.func_after);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdWmID), c.id_after);
  }
}

TEST_F(InstLists, StoringAndResavingKeepTheNamesAndTheReadonlyMark) {
  const std::u16string file = Preset(0, "dmCopies=3\r\nReadonly=1\r\n");
  // The file's "Readonly=1" makes the slot not writable. An index outside the list, as 16 below,
  // gets the same answer without any file.
  EXPECT_FALSE(InstIsPresetWritable(ctx_, 0));
  EXPECT_FALSE(InstIsPresetWritable(ctx_, 16));
  StgSetValue(ctx_, kStgIdCopies, 7);
  StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdPresetName), u"Seven");
  // The save takes the current settings: the preset name goes to the list entry and the 7 copies
  // go into the file the entry already names. It goes through although the slot has just been
  // reported as not writable.
  InstSavePresetSlot(ctx_, 0);
  EXPECT_EQ(Utf16ToUtf8(ListValue(u"PresetList0Name")), "Seven");
  WCHAR copies[8] = {};
  GetPrivateProfileStringW(EnvGetPrinterName(ctx_), u"dmCopies", u"", copies, 8, file.c_str());
  EXPECT_EQ(Utf16ToUtf8(copies), "7");

  // The re-save stores what the file holds again and puts "Readonly" back;
  // the settings are rolled back.
  Write(file, Utf16ToUtf8(u"[" + std::u16string(EnvGetPrinterName(ctx_)) + u"]\r\n") +
                  "KstVersion=" + std::to_string(ctx_->model->version) +
                  "\r\nKstMachine=" + std::to_string(ctx_->model->machine_id) +
                  "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
                  "\r\ndmCopies=5\r\nReadonly=1\r\n");
  // SetList left the count at 3. It is lowered to 1 so that the re-save covers just entry 0, the
  // one with a file.
  WritePrivateProfileStringW(EnvGetListSectionName(ctx_), u"Count", u"1",
                             EnvGetPrivateIniPath(ctx_));
  // Makes the re-save start from the file just written and not from an earlier cached state.
  EnvPresetSlotCache(ctx_, nullptr, kEnvSlotFree);
  // Differs from the 5 in the file, so the check after the re-save can tell a rollback from
  // settings that were left as loaded.
  StgSetValue(ctx_, kStgIdCopies, 8);
  InstResavePresetFiles(ctx_);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), 8u);
  GetPrivateProfileStringW(EnvGetPrinterName(ctx_), u"dmCopies", u"", copies, 8, file.c_str());
  EXPECT_EQ(Utf16ToUtf8(copies), "5");
  // Asks by file path and not by index, so this looks at the mark in the file itself, which the
  // re-save had to write back.
  EXPECT_FALSE(InstIsPresetFileWritable(ctx_, file.c_str()));
}

// An entry gets a new name when its value is empty or ends in the letter r, in either case: "abR"
// is replaced even without an extension, while "ab" and a ".kst" path are left alone.
TEST_F(InstLists, PresetEntriesGetAFileNameWhenTheyHaveNoneOrARestoreCopy) {
  struct Case {
    const char* value = "";
    bool renamed = false;
  };
  const Case cases[] = {{"", true},
                        {"C:\\x\\DEFAULT1.ksr", true},
                        {"abR", true},
                        {"ab", false},
                        {"C:\\x\\mine.kst", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    SetList(3, Utf8ToUtf16(c.value).c_str());
    // Each renamed case yields the same user0000.kst, because the call only sets the list value
    // and no file of that name is created in between.
    InstEnsurePresetFileName(ctx_, 3);
    EXPECT_EQ(ListValue(u"PresetList3"),
              c.renamed ? data_dir_ + u"\\user0000.kst" : Utf8ToUtf16(c.value));
  }
}

TEST_F(InstLists, UserFileNamesSkipTheFilesOfThisMachineKind) {
  const std::string section = "[" + Utf16ToUtf8(EnvGetPrinterName(ctx_)) + "]\r\n";
  auto name = [&](int i) {
    char text[24];
    std::snprintf(text, sizeof text, "\\user%04d.kst", i);
    return data_dir_ + Utf8ToUtf16(text);
  };
  WCHAR path[kInstUserFileChars] = {};
  ASSERT_TRUE(InstMakeUserSettingsFileName(ctx_, path));
  EXPECT_EQ(std::u16string(path), name(0));
  Write(name(0), section + "KstMachine=19\r\n");
  // This file exists but has no "KstMachine" key, so it does not count as taken and its name is
  // still given out. Number 0 carries the key and is skipped.
  Write(name(1), section + "setname=no machine kind\r\n");
  ASSERT_TRUE(InstMakeUserSettingsFileName(ctx_, path));
  EXPECT_EQ(std::u16string(path), name(1));

  // Every name taken (the search cut to three names, which stands for all
  // 10,000): no name, never an existing file.
  Write(name(2), section + "KstMachine=19\r\n");
  Write(name(1), section + "KstMachine=19\r\n");
  // With the limit at 3 the search covers numbers 0 to 2, which all carry the machine key by now.
  inst_test::SetUserFileLimit(3);
  EXPECT_FALSE(InstMakeUserSettingsFileName(ctx_, path));
  // The limit is global test state and is put back before the test ends. The check above is an
  // EXPECT, so this line is reached even if that check fails.
  inst_test::SetUserFileLimit(0);
  // The buffer still held the name from the previous call; a failed search has to empty it, so
  // that a caller cannot go on with an old path.
  EXPECT_EQ(path[0], 0);
}

// Each stamp is recognised by its font points, 10 for stamp 0, 20 for stamp 1 and 30 for stamp 2.
// Deleting stamp 1 has to leave 10 and 30, with 30 moved from place 2 to place 1. An index outside
// the list answers 0 and changes nothing.
TEST_F(InstLists, DeletingAStampMovesTheLaterOnesDown) {
  struct Case {
    const char* name = "";
    uint32_t count = 0;
    int n = 0;
    int answer = 0;
    std::vector<uint64_t> points;  // font points of the stamps after
  };
  const Case cases[] = {
      {"first", 3, 0, 1, {20, 30}},         {"middle", 3, 1, 1, {10, 30}},
      {"last", 3, 2, 1, {10, 20}},          {"beyond the list", 3, 3, 0, {10, 20, 30}},
      {"negative", 3, -1, 0, {10, 20, 30}}, {"empty list", 0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(EnvSetStampCount(ctx_, 0));
    for (uint32_t k = 0; k < c.count; ++k) {
      // EnvStoreStamp saves the current settings, so the value is set before each store.
      StgSetValue(ctx_, kStgIdWmFontPoint, 10 * (k + 1));
      ASSERT_TRUE(EnvStoreStamp(ctx_, k));
    }
    // No stamp holds 99. The deletion passes stamps through the current settings, and this value
    // shows whether they were restored.
    StgSetValue(ctx_, kStgIdWmFontPoint, 99);
    EXPECT_EQ(InstDeleteStampEntry(ctx_, c.n), c.answer);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdWmFontPoint), 99u) << "the settings are rolled back";
    ASSERT_EQ(EnvGetStampCount(ctx_), c.points.size());
    for (uint32_t k = 0; k < c.points.size(); ++k) {
      // Loading a stamp overwrites the current font points, which is why the check for 99 comes
      // before this loop.
      ASSERT_TRUE(EnvLoadStamp(ctx_, k));
      EXPECT_EQ(StgGetValue(ctx_, kStgIdWmFontPoint), c.points[k]) << k;
    }
  }
}

// The model INI's default stamps and custom sizes load by index or by
// their section's whole name alike; a custom-size load first empties the
// edited name and size, so a section without them leaves them empty.
TEST_F(InstLists, ModelStampsAndCustomSizesLoadByIndexOrSectionName) {
  const std::u16string language = EnvGetLanguageSectionName(ctx_);
  // The stamps and the custom size are first stored the ordinary way, into the private INI, which
  // saves writing their sections by hand. Stamps 0 and 1 get 10 and 20 points.
  ASSERT_TRUE(EnvSetStampCount(ctx_, 0));
  for (uint32_t k = 0; k < 2; ++k) {
    StgSetValue(ctx_, kStgIdWmFontPoint, 10 * (k + 1));
    ASSERT_TRUE(EnvStoreStamp(ctx_, k));
  }
  StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFreeSizeName), u"Poster");
  StgSetValue(ctx_, kStgIdFreeSizeWidth, 5000);
  StgSetValue(ctx_, kStgIdFreeSizeLength, 7000);
  ASSERT_TRUE(EnvSaveFreeSizeSlot(ctx_, 1));
  // The private INI's sections become the model's.
  const std::u16string model_ini = EnvGetModelIniPath(ctx_);
  std::filesystem::copy_file(*platform::MapPath(EnvGetPrivateIniPath(ctx_)),
                             *platform::MapPath(model_ini),
                             std::filesystem::copy_options::overwrite_existing);
  // With the private INI emptied, the values found below can only come from the model INI.
  Write(EnvGetPrivateIniPath(ctx_), "");

  StgSetValue(ctx_, kStgIdWmFontPoint, 99);
  // The section name is the entry's name followed by the language, here for stamp 1 with 20
  // points. The load by index then takes stamp 0 with 10, so neither check can pass on what the
  // other left behind.
  EXPECT_TRUE(InstLoadModelStampSection(ctx_, (u"Stamp1" + language).c_str()));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdWmFontPoint), 20u);
  EXPECT_TRUE(InstLoadModelStamp(ctx_, 0));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdWmFontPoint), 10u);

  for (bool by_name : {true, false}) {
    SCOPED_TRACE(by_name ? "by section name" : "by index");
    // Name and width are changed before each pass; otherwise the second form would pass on the
    // values loaded by the first.
    StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, kStgIdFreeSizeName), u"Other");
    StgSetValue(ctx_, kStgIdFreeSizeWidth, 1);
    EXPECT_TRUE(by_name ? InstLoadModelFreeSizeSection(ctx_, (u"FreeSize1" + language).c_str())
                        : InstLoadModelFreeSize(ctx_, 1));
    EXPECT_EQ(Text(kStgIdFreeSizeName), "Poster");
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFreeSizeWidth), 5000u);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFreeSizeLength), 7000u);
  }
  // The file-based form reads the same section of any settings file.
  StgSetValue(ctx_, kStgIdFreeSizeWidth, 1);
  EXPECT_TRUE(InstLoadFileFreeSizeSection(model_ini.c_str(), (u"FreeSize1" + language).c_str(),
                                          ctx_));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFreeSizeWidth), 5000u);
  // A null section name and a null context are both answered with FALSE.
  EXPECT_FALSE(InstLoadModelFreeSizeSection(ctx_, nullptr));
  EXPECT_FALSE(InstLoadModelStampSection(nullptr, u"Stamp0"));
}

// With a count of 9 and no size sections the model count is reported as 0, and slot 0 gets the
// built-in width 9921 and tray 4. With a count of 10 and a section for slot 0, that slot takes
// width 5000 and tray 2 from the INI, and what the section leaves out stays at the defaults.
TEST_F(InstLists, CustomSizeDefaultsComeFromTheModelOrTheBuiltInSize) {
  const std::u16string model_ini = EnvGetModelIniPath(ctx_);
  const std::string language = Utf16ToUtf8(EnvGetLanguageSectionName(ctx_));
  struct Case {
    const char* name = "";
    std::string ini;
    int count = 0;
    int32_t width0 = 0;
    int16_t tray0 = 0;
  };
  const Case cases[] = {
      {"no sections", "[" + language + "]\r\nFreeSizeCount=9\r\n", 0, 9921, 4},
      {"model sections",
       "[" + language + "]\r\nFreeSizeCount=10\r\n[FreeSize0" + language +
           "]\r\nwdmFreeSizeWidth=5000\r\nwdmFreeSizeTray=2\r\n",
       10, 5000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Write(model_ini, c.ini);
    InstLoadFreeSizeDefaults(ctx_);
    EXPECT_EQ(InstGetModelFreeSizeCount(ctx_), c.count);
    EXPECT_EQ(ctx_->ws->free_sizes[0].width, c.width0);
    EXPECT_EQ(ctx_->ws->free_sizes[0].tray, c.tray0);
    // Length and orientation are in neither INI, so they must be the defaults in each slot, slot 0
    // included. The width is compared from slot 1 on, as slot 0's was checked against the case
    // above.
    for (int i = 0; i < kInstFreeSizeSlots; ++i) {
      const EnvFreeSizeSlot& slot = ctx_->ws->free_sizes[i];
      EXPECT_EQ(slot.length, kInstFreeSizeDefaultLength) << i;
      EXPECT_EQ(slot.orientation, kInstFreeSizeDefaultOrient) << i;
      if (i > 0) {
        EXPECT_EQ(slot.width, kInstFreeSizeDefaultWidth) << i;
      }
    }
  }
}

TEST_F(InstLists, QualityEntriesAppendWithNamesAndReset) {
  const std::u16string file = data_dir_ + u"\\q.ksq";
  Write(file, "[us]\r\nqualityname=Crisp\r\n");
  WCHAR name[kEnvPathChars] = {};
  InstReadQualityName(file.c_str(), u"us", name);
  EXPECT_EQ(Utf16ToUtf8(name), "Crisp");
  // The same file is appended twice, once with a name and once with null, which gives two separate
  // entries: duplicates are not merged.
  EXPECT_TRUE(InstAppendQualityEntry(ctx_, file.c_str(), name));
  EXPECT_TRUE(InstAppendQualityEntry(ctx_, file.c_str(), nullptr));
  EXPECT_EQ(EnvGetQualityCount(ctx_), 2u);
  WCHAR key[kEnvListKeyChars] = {};
  ASSERT_TRUE(InstFormatQualityNameKey(key, kEnvListKeyChars, 1, 1));
  EXPECT_EQ(Utf16ToUtf8(key), "QualityList1Name");
  // The default passed here is empty, so "NoName" must really have been stored for the entry that
  // was appended with a null name.
  EnvIniReadString(EnvGetListSectionName(ctx_), key, u"", name, kEnvPathChars,
                   EnvGetPrivateIniPath(ctx_));
  EXPECT_EQ(Utf16ToUtf8(name), "NoName");

  // The set's name as the package-form copy of its file gives it.
  Write(data_dir_ + u"\\q.ksq",
        "[" + Utf16ToUtf8(EnvGetLanguageSectionName(ctx_)) + "]\r\nqualityname=Packaged\r\n");
  // The name comes from the file's language section and not from the list, where entry 0 is called
  // "Crisp". Entry 1 names the same file and so gives the same result.
  InstLoadQualityName(ctx_, 0);
  EXPECT_EQ(Text(kStgIdUserSetName), "Packaged");
  InstLoadQualityName(ctx_, 1);
  EXPECT_EQ(Text(kStgIdUserSetName), "Packaged");
  // Once the file is gone, the load has to empty the set name; keeping "Packaged" would show the
  // name of a set that can no longer be read.
  DeleteFileW((data_dir_ + u"\\q.ksq").c_str());
  InstLoadQualityName(ctx_, 0);
  EXPECT_EQ(Text(kStgIdUserSetName), "");

  InstResetQualityCount(ctx_);
  EXPECT_EQ(EnvGetQualityCount(ctx_), 0u);
}

}  // namespace
