// The user custom sizes in the private INI: loads and saves by slot, the
// source variant, the record cache and the settings-file fix-ups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/env/free_sizes.h"
#include "platform/files/file.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

// Exercises the ten user slots of custom sizes from end to end: a size goes into the edit
// settings, is saved to its INI section, is loaded back, and is then checked in the settings, the
// record cache or the raw file bytes. SetSize and ExpectSize work on a block of five consecutive
// settings, so the same helpers serve both the edit block and the source block. SaveSlot is the
// usual first step and leaves the edit block holding the size it saved, so the load tests
// overwrite that block before loading. The last tests carry sizes through a whole settings file
// and its restore.
struct Size {
  std::u16string name;
  uint32_t width, length, tray, orientation;
};

class FreeSizeStore : public SettingsFileTest {
 protected:
  // The module ops are installed without a context, so a set left by NamesOfTheRecordPerModule
  // would reach later tests and change how records get their names.
  void TearDown() override {
    StgInstallModuleOps(nullptr);
    SettingsFileTest::TearDown();
  }
  std::u16string Ini() { return EnvGetPrivateIniPath(ctx_); }
  // The name ends in a language part taken from the context, so tests ask the formatter for it
  // instead of spelling it out. EXPECT is used because ASSERT cannot return from a function that
  // yields a value.
  std::string SectionOf(int n) {
    WCHAR name[64];
    EXPECT_TRUE(EnvFormatFreeSizeSection(name, 64, n, ctx_));
    return Narrow(name);
  }
  // first is the id of the name; the next four ids must be width, length, tray and orientation in
  // that order, as in 915 for the name and 916 to 919 for the numbers. A failed ASSERT leaves only
  // this helper, and the calling test goes on.
  void SetSize(uint32_t first, const Size& s) {
    ASSERT_NE(StgSetStringValue(ctx_, Row(first), s.name.c_str()), nullptr);
    ASSERT_TRUE(StgSetValue(ctx_, first + 1, s.width));
    ASSERT_TRUE(StgSetValue(ctx_, first + 2, s.length));
    ASSERT_TRUE(StgSetValue(ctx_, first + 3, s.tray));
    ASSERT_TRUE(StgSetValue(ctx_, first + 4, s.orientation));
  }
  // text starts zeroed, so a name that the getter does not write reads as empty, not as stack
  // contents.
  Size GetSize(uint32_t first) {
    WCHAR text[64] = {};
    StgGetStringValue(ctx_, Row(first), text, 64);
    return {text, static_cast<uint32_t>(StgGetValue(ctx_, first + 1)),
            static_cast<uint32_t>(StgGetValue(ctx_, first + 2)),
            static_cast<uint32_t>(StgGetValue(ctx_, first + 3)),
            static_cast<uint32_t>(StgGetValue(ctx_, first + 4))};
  }
  void ExpectSize(uint32_t first, const Size& want) {
    const Size got = GetSize(first);
    EXPECT_EQ(Narrow(got.name), Narrow(want.name));
    EXPECT_EQ(got.width, want.width);
    EXPECT_EQ(got.length, want.length);
    EXPECT_EQ(got.tray, want.tray);
    EXPECT_EQ(got.orientation, want.orientation);
  }
  // The four slot settings of user slot n.
  std::vector<uint64_t> SlotSettings(int n) {
    // n must be a user slot, 0 to 9; row 10 is the zero row that ends the table. The values come
    // back in the order of Size without its name.
    const EnvFreeSizeSlotSettings& row = EnvFreeSizeSlotTable[n];
    return {StgGetValue(ctx_, row.width), StgGetValue(ctx_, row.length),
            StgGetValue(ctx_, row.tray), StgGetValue(ctx_, row.orientation)};
  }
  // The save takes the size from the edit settings, so they have to be filled first. On success it
  // also fills the slot's own four settings.
  void SaveSlot(int n, const Size& s) {
    SetSize(kStgIdFreeSizeName, s);
    ASSERT_TRUE(EnvSaveFreeSizeSlot(ctx_, n));
  }
};

// The two sizes differ in every field, so a single field left over from the other size makes a
// comparison fail.
const Size kPoster{u"Poster", 9921, 14031, 3, 2};
const Size kCard{u"Card", 4252, 5953, 7, 1};
const Size kEmpty{u"", 0, 0, 0, 0};

TEST_F(FreeSizeStore, TheSlotTableAndSectionNames) {
  for (int n = 0; n < 10; ++n) {
    SCOPED_TRACE(n);
    const EnvFreeSizeSlotSettings& row = EnvFreeSizeSlotTable[n];
    // Each slot owns four consecutive ids starting at 1118 + 4n: slot 9 has its width at 1154 and
    // its orientation at 1157.
    EXPECT_EQ(row.width, 1118 + 4 * n);
    EXPECT_EQ(row.orientation, 1121 + 4 * n);
    EXPECT_EQ(SectionOf(n),
              "FreeSize" + std::to_string(n) + Narrow(EnvGetLanguageSectionName(ctx_)));
  }
  EXPECT_EQ(EnvFreeSizeSlotTable[10].width, 0) << "ended by a zero row";
  // "FreeSize4" alone is nine characters, so nine WCHARs have no room for the terminator. The
  // formatter must then fail with an empty string, since a cut name could point at the wrong
  // section.
  WCHAR small[9];
  EXPECT_FALSE(EnvFormatFreeSizeSection(small, 9, 4, ctx_));
  EXPECT_EQ(small[0], 0);
}

// Both lookups agree on known codes but differ on unknown ones: 500 gives -1 from
// EnvFindFreeSizeSlot and 0 from EnvFreeSizeCodeToSlot. A caller that must tell an unknown code
// from user size 384, which is slot 0, needs the first one.
TEST_F(FreeSizeStore, UnknownCodesHaveNoSlotInTheInternalForm) {
  struct Case {
    uint32_t code;
    int found;      // EnvFindFreeSizeSlot
    int specified;  // EnvFreeSizeCodeToSlot
  };
  const Case cases[] = {{384, 0, 0},  {388, 4, 4}, {256, 10, 10}, {448, 11, 11},
                        {500, -1, 0}, {0, -1, 0},  {449, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(EnvFindFreeSizeSlot(c.code), c.found);
    EXPECT_EQ(EnvFreeSizeCodeToSlot(c.code, ctx_), c.specified);
  }
}

TEST_F(FreeSizeStore, SaveAndLoadRoundTripThroughTheSlotSettings) {
  struct Case {
    int slot;
    uint32_t width_id, length_id;
  };
  // First, middle and last slot; the ids follow 1118 + 4 * slot, so slot 4 has its width at 1134.
  const Case cases[] = {{0, 1118, 1119}, {4, 1134, 1135}, {9, 1154, 1155}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    SaveSlot(c.slot, kPoster);
    const auto keys = Section(Ini().c_str(), SectionOf(c.slot));
    EXPECT_EQ(keys.at(Member(kStgIdFreeSizeName)), "Poster");
    EXPECT_EQ(keys.at(Member(kStgIdFreeSizeWidth)), "9921");
    EXPECT_EQ(keys.at(Member(kStgIdFreeSizeOrient)), "2");
    EXPECT_TRUE(keys.count("KstVersion"));
    EXPECT_EQ(keys.size(), 6u) << "the version and settings 915-919 only";
    EXPECT_EQ(SlotSettings(c.slot), (std::vector<uint64_t>{9921, 14031, 3, 2}));

    // Other values in the settings, then the load brings the slot back.
    SetSize(kStgIdFreeSizeName, kCard);
    // The slot's own settings are spoiled as well as the edit block. Otherwise they would still
    // hold the saved values, and a load that forgot to fill them would pass.
    ASSERT_TRUE(StgSetValue(ctx_, c.width_id, 1));
    ASSERT_TRUE(StgSetValue(ctx_, c.length_id, 1));
    EXPECT_TRUE(EnvLoadFreeSizeSlot(ctx_, c.slot));
    ExpectSize(kStgIdFreeSizeName, kPoster);
    EXPECT_EQ(StgGetValue(ctx_, c.width_id), 9921u);
    EXPECT_EQ(StgGetValue(ctx_, c.length_id), 14031u);
  }
  // The slot's printer-name key is put back.
  EXPECT_EQ(std::u16string(ctx_->ws->printer_name), std::u16string(EnvGetPrinterName(ctx_)));
}

// An administrator's notes in a size's section outlive a save of the size:
// the comment lines stay where they stood, the keys take the new values
// and a key the save no longer writes goes.
TEST_F(FreeSizeStore, ASaveKeepsTheCommentLinesOfItsSection) {
  const std::string section = SectionOf(3);
  // Stale stands for a key that the save does not write, and the [Other] section with its own
  // comment shows that the rewrite stops at the end of the size's section.
  Put(Ini().c_str(), "[" + section + "]\r\n; plotter roll, ask facilities first\r\n" +
                         Member(kStgIdFreeSizeName) + "=Old\r\n;; kept too\r\nStale=1\r\n" +
                         "[Other]\r\n; not ours\r\nKey=2\r\n");
  SaveSlot(3, kPoster);
  const std::string text = Bytes(Ini().c_str());
  const size_t note = text.find("; plotter roll, ask facilities first\r\n");
  const size_t name = text.find(Member(kStgIdFreeSizeName) + "=Poster\r\n");
  ASSERT_NE(note, std::string::npos) << text;
  ASSERT_NE(name, std::string::npos) << text;
  EXPECT_LT(note, name) << "the comment stays above the key it stood above";
  EXPECT_NE(text.find(";; kept too\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Stale="), std::string::npos) << text;
  EXPECT_NE(text.find("[Other]\r\n; not ours\r\nKey=2\r\n"), std::string::npos) << text;
  const auto keys = Section(Ini().c_str(), section);
  EXPECT_EQ(keys.at(Member(kStgIdFreeSizeWidth)), "9921");
  EXPECT_TRUE(keys.count("KstVersion"));
}

// A slot whose section cannot be written answers FALSE and keeps its slot
// settings: nothing after the failed write acts as if it was stored.
TEST_F(FreeSizeStore, AFailedSaveCopiesNothingIntoTheSlot) {
  // This save gives a known file and known slot settings; both must survive the failed saves of
  // kPoster below.
  SaveSlot(2, kCard);
  const std::string before = Bytes(Ini().c_str());
  struct Case {
    const char* name;
    int writes;
    DWORD error;
  };
  // With a count of 1 only the first write fails, so a save that carried on after it could still
  // store something.
  const Case cases[] = {{"full disk", -1, ERROR_DISK_FULL},
                        {"one write fault", 1, ERROR_WRITE_FAULT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSize(kStgIdFreeSizeName, kPoster);
    platform::test::FailNextWrites(c.writes, c.error);
    EXPECT_FALSE(EnvSaveFreeSizeSlot(ctx_, 2));
    // Cleared straight after the save, so that no leftover fault reaches the next case or another
    // test.
    platform::test::ClearFileFaults();
    EXPECT_EQ(SlotSettings(2), (std::vector<uint64_t>{4252, 5953, 7, 1}));
    EXPECT_EQ(Bytes(Ini().c_str()), before);
  }
}

TEST_F(FreeSizeStore, AMissingSectionLoadsAnEmptySizeAndTouchesNoOtherSlot) {
  SaveSlot(4, kPoster);
  SetSize(kStgIdFreeSizeName, kCard);
  // Slot 6 has no section, so the edit block must be emptied; keeping kCard there would present an
  // unrelated size as slot 6.
  EnvLoadFreeSizeSlot(ctx_, 6);  // never saved
  ExpectSize(kStgIdFreeSizeName, kEmpty);
  EXPECT_EQ(SlotSettings(4), (std::vector<uint64_t>{9921, 14031, 3, 2}));
  // Slots outside 0-9 are refused without a change.
  SetSize(kStgIdFreeSizeName, kCard);
  // Slots 10 and 11 exist in the record cache for the fixed sizes, but they are not user slots in
  // the INI. A refused slot leaves the edit block alone, unlike a missing section, which clears
  // it.
  for (int n : {-1, 10, 11}) {
    SCOPED_TRACE(n);
    EXPECT_FALSE(EnvLoadFreeSizeSlot(ctx_, n));
    EXPECT_FALSE(EnvSaveFreeSizeSlot(ctx_, n));
    ExpectSize(kStgIdFreeSizeName, kCard);
  }
}

TEST_F(FreeSizeStore, ADamagedFileIsRefusedWhole) {
  SaveSlot(4, kPoster);
  const std::string good = Bytes(Ini().c_str());
  std::string damaged = good;
  // A zero byte in front of the value is enough to make the file unreadable. It is built with a
  // count because a literal holding only a zero byte would convert to an empty string.
  damaged.insert(damaged.find("Poster"), std::string(1, '\0'));
  Put(Ini().c_str(), damaged);
  SetSize(kStgIdFreeSizeName, kCard);
  EXPECT_FALSE(EnvLoadFreeSizeSlot(ctx_, 4));
  EXPECT_EQ(StgGetTransferResult(ctx_), kEnvTransferUnreadable);
  ExpectSize(kStgIdFreeSizeName, kEmpty);  // cleared, nothing half-read
  EXPECT_EQ(Bytes(Ini().c_str()), damaged) << "a load never rewrites the file";
}

TEST_F(FreeSizeStore, TheSourceVariantReadsTheEditKeysIntoTheSourceSettings) {
  SaveSlot(2, kPoster);
  SetSize(kStgIdFreeSizeName, kCard);
  // Marker values found in neither size, so any copy into the slot settings shows.
  const std::vector<uint64_t> slot_before = {11, 12, 13, 14};
  const EnvFreeSizeSlotSettings& row = EnvFreeSizeSlotTable[2];
  // The index walks from width to orientation, which relies on the four fields of the row being
  // adjacent, of one type and in this order.
  for (uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(StgSetValue(ctx_, (&row.width)[i], slot_before[i]));
  EXPECT_TRUE(EnvLoadSourceFreeSizeSlot(ctx_, 2));
  ExpectSize(kStgIdSrcFreeSizeName, kPoster);
  ExpectSize(kStgIdFreeSizeName, kCard);  // the edit settings stay
  EXPECT_EQ(SlotSettings(2), slot_before) << "the source load copies nothing";
  // A section that lacks the keys clears the source settings.
  EnvLoadSourceFreeSizeSlot(ctx_, 3);
  ExpectSize(kStgIdSrcFreeSizeName, kEmpty);
}

TEST_F(FreeSizeStore, CopyEditSizeFindsTheSlotBySectionName) {
  SetSize(kStgIdFreeSizeName, kCard);
  // The section name is matched without regard to case, but the language part must match too:
  // "FreeSize7zz" finds no slot.
  const std::u16string lower = Wide("freesize7") + EnvGetLanguageSectionName(ctx_);
  EXPECT_EQ(EnvCopyEditSizeToSlot(ctx_, lower.c_str()), 1);
  EXPECT_EQ(SlotSettings(7), (std::vector<uint64_t>{4252, 5953, 7, 1}));
  EXPECT_EQ(EnvCopyEditSizeToSlot(ctx_, u"FreeSize7zz"), 0);
  EXPECT_EQ(EnvCopyEditSizeToSlot(ctx_, u"Stamp7"), 0);
}

TEST_F(FreeSizeStore, LoadAllFillsTheCacheOnceAndRollsTheSettingsBack) {
  SaveSlot(1, kPoster);
  SaveSlot(4, kCard);
  // Settings the load must leave as they are, and slot settings it must
  // set from the records.
  SetSize(kStgIdFreeSizeName, {u"Keep", 1234, 5678, 1, 1});
  // 1122 is the width of slot 1 (1118 + 4 * 1); the load has to replace this 1 with 9921.
  ASSERT_TRUE(StgSetValue(ctx_, 1122, 1));
  // Both marks of a finished load are reset, so that the call below reads the file.
  ctx_->ws->free_sizes_loaded = FALSE;
  StgClearPendingFlags(ctx_, kEnvFreeSizesLoadedFlag);

  EnvLoadAllFreeSizes(ctx_);
  EXPECT_NE(StgGetPendingFlags(ctx_) & kEnvFreeSizesLoadedFlag, 0u);
  // A depth other than zero would mean that the load left its settings change open. The rollback
  // covers the edit block only; the slot settings keep what the records gave them.
  EXPECT_EQ(StgGetChangeDepth(ctx_), 0u);
  ExpectSize(kStgIdFreeSizeName, {u"Keep", 1234, 5678, 1, 1});
  struct Case {
    int slot;
    const char* user_name;
    int32_t width, length;
    std::vector<uint64_t> slot_settings;
  };
  // Slot 0 was never saved, so its record and slot settings must come out empty.
  const Case cases[] = {{1, "Poster", 9921, 14031, {9921, 14031, 3, 2}},
                        {4, "Card", 4252, 5953, {4252, 5953, 7, 1}},
                        {0, "", 0, 0, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const EnvFreeSizeSlot& r = ctx_->ws->free_sizes[c.slot];
    EXPECT_STREQ(r.user_name, c.user_name);
    EXPECT_EQ(r.width, c.width);
    EXPECT_EQ(r.length, c.length);
    EXPECT_EQ(SlotSettings(c.slot), c.slot_settings);
  }
  // Once per context: a later change on disk is not read again.
  SaveSlot(1, kCard);
  // The record is marked by hand after the save, so a second read of the file would show as "Card"
  // in place of "Cached".
  std::strcpy(ctx_->ws->free_sizes[1].user_name, "Cached");
  EnvLoadAllFreeSizes(ctx_);
  EXPECT_STREQ(ctx_->ws->free_sizes[1].user_name, "Cached");
}

TEST_F(FreeSizeStore, RecordsAndSettingsConvertBothWays) {
  SetSize(kStgIdFreeSizeName, kPoster);
  // Poster goes from edit through record 3 to source, and Card from source through record 5 to
  // edit. The blocks end up swapped, so a conversion that did nothing would fail.
  EnvEditToFreeSizeSlot(ctx_, 3);
  SetSize(kStgIdSrcFreeSizeName, kCard);
  EnvSourceToFreeSizeSlot(ctx_, 5);
  EnvFreeSizeSlotToSource(ctx_, 3);
  EnvFreeSizeSlotToEdit(ctx_, 5);
  ExpectSize(kStgIdSrcFreeSizeName, kPoster);
  ExpectSize(kStgIdFreeSizeName, kCard);
  // Record to slot settings.
  EnvApplyFreeSizeSlot(ctx_, 3);
  EXPECT_EQ(SlotSettings(3), (std::vector<uint64_t>{9921, 14031, 3, 2}));
  // The fixed sizes: the devmode's custom paper goes to the edit settings.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperFreeSizeWidth, 7000));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperFreeSizeLength, 8000));
  // Code 256 fills record 10 from the paper width and length settings, and the next call carries
  // that record on to the edit block.
  EnvCacheFixedFreeSize(ctx_, 256, 10);
  EnvFreeSizeSlotToEdit(ctx_, 10);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFreeSizeWidth), 7000u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFreeSizeLength), 8000u);
  // Slots outside the cache are ignored.
  SetSize(kStgIdFreeSizeName, kPoster);
  // Cache slots run from 0 to 11, so 12 and -1 are the nearest indexes outside it on either side.
  EnvFreeSizeSlotToEdit(ctx_, 12);
  EnvFreeSizeSlotToEdit(ctx_, -1);
  ExpectSize(kStgIdFreeSizeName, kPoster);
}

TEST_F(FreeSizeStore, NamesOfTheRecordPerModule) {
  struct Case {
    const StgModuleOps* ops;
    bool user_name_everywhere;
  };
  // Only the graphics module puts the user's name into all three name fields; with the other two,
  // name and default_name share a different text.
  const Case cases[] = {
      {&kStgSettingsModuleOps, false}, {&kStgUiModuleOps, false}, {&kStgGraphicsModuleOps, true}};
  SetSize(kStgIdFreeSizeName, kPoster);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ops->name);
    StgInstallModuleOps(c.ops);
    EnvFreeSizeSlot& r = ctx_->ws->free_sizes[2];
    // The fill leaves no zero byte in the record, so each string passes only if the conversion
    // writes its terminator.
    std::memset(&r, 0x7f, sizeof(r));
    EnvEditToFreeSizeSlot(ctx_, 2);
    EXPECT_STREQ(r.user_name, "Poster");
    EXPECT_EQ(std::string(r.name) == "Poster", c.user_name_everywhere);
    EXPECT_EQ(std::string(r.default_name) == "Poster", c.user_name_everywhere);
    // Without the user's name, name and default name are the same string.
    EXPECT_STREQ(r.name, r.default_name);
    EXPECT_LT(std::strlen(r.name), sizeof(r.name));
  }
}

TEST_F(FreeSizeStore, AFullRestoreStoresTheSizesItsPapersUse) {
  // The file's paper is user size 4, its output paper user size 6.
  SetSize(kStgIdSrcFreeSizeName, kPoster);
  SetSize(kStgIdFreeSizeName, kCard);
  // 388 is 384 + 4 and takes the source size; 390 is 384 + 6 and takes the edit size. No slot is
  // saved by hand here, so both sections have to come from the calls below.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, 388));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdOutPaperSize, 390));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0x20004, ctx_));
  EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, kFile, 0x8000, ctx_));
  EXPECT_EQ(Section(Ini().c_str(), SectionOf(6)).at(Member(kStgIdFreeSizeName)), "Card");
  EXPECT_EQ(Section(Ini().c_str(), SectionOf(4)).at(Member(kStgIdFreeSizeName)), "Poster");
  EXPECT_EQ(SlotSettings(4), (std::vector<uint64_t>{9921, 14031, 3, 2}));
  EXPECT_STREQ(ctx_->ws->free_sizes[4].user_name, "Poster");
  EXPECT_STREQ(ctx_->ws->free_sizes[6].user_name, "Card");
}

TEST_F(FreeSizeStore, APlainSaveCarriesTheStoredSizes) {
  SaveSlot(4, kPoster);
  SaveSlot(6, kCard);
  // With both blocks emptied, the names found in the saved file can only come from the stored
  // slots.
  SetSize(kStgIdFreeSizeName, kEmpty);
  SetSize(kStgIdSrcFreeSizeName, kEmpty);
  struct Case {
    const char* name;
    uint32_t paper, out_paper;
    std::string source_name, edit_name;
  };
  const Case cases[] = {{"both user sizes", 388, 390, "Poster", "Card"},
                        {"not user sizes", 9, 500, "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdPaperSize, c.paper));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdOutPaperSize, c.out_paper));
    ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
    const auto keys = Section(kFile, Narrow(EnvGetDriverName(ctx_)));
    EXPECT_EQ(keys.at(Member(kStgIdSrcFreeSizeName)), c.source_name);
    EXPECT_EQ(keys.at(Member(kStgIdFreeSizeName)), c.edit_name);
    // The save brings the stored size into the file without leaving it in the edit settings, which
    // must be empty again afterwards.
    ExpectSize(kStgIdFreeSizeName, kEmpty);  // the context is put back
  }
}

}  // namespace
}  // namespace settings_file_test
