// The chapter list in the private INI and row 4's notifications: keys,
// reading and writing the list, the limits loaded once, the store's and
// the settings files' passes, and the default chapter trays.
#include "common/devmode/chapter_row.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/env/bidi_items.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_store.h"
#include "common/env/settings_file.h"
#include "common/stg/chapter_list.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "tests/support/demo_context.h"

namespace {

// Runs the chapter-list code against a demo context and a private INI that the fixture prepares. A
// test seeds INI keys through Put and PutEntry, or the in-memory array through Fill, then calls a
// list function or sends StgChapterNotify an event, and checks the result through Pages, Get and
// Read. The array, its count and its maximum are shared state inside ctx_, so the order of Fill,
// count changes and calls matters. Tray 5 comes from seeded INI entries and tray 2 from Fill,
// which tells a loaded entry from a stale one.
std::u16string Num(int64_t v) {
  std::u16string s;
  // std::to_string yields only ASCII digits and a minus sign, so widening one char at a time loses
  // nothing.
  for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
  return s;
}

class ChapterRow : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    DemoContextTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so without this check
    // the lines below would go on with a context that may not exist.
    if (HasFatalFailure()) return;
    ini_ = EnvGetPrivateIniPath(ctx_);
    // The INI's directory has to exist before a key can be written. Cutting the path at its last
    // backslash leaves that directory.
    ASSERT_TRUE(CreateDirectoryW(ini_.substr(0, ini_.rfind(u'\\')).c_str(), nullptr));
    section_ = EnvGetPrinterSectionName(ctx_);
  }
  // A failed ASSERT here ends only this helper. The test goes on and shows the wrong value in its
  // own checks.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)); }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  // An empty file name stands for the private INI; the section is the printer's in both cases.
  void Put(const std::u16string& key, const std::u16string& value,
           const std::u16string& file = u"") {
    ASSERT_TRUE(EnvIniWriteString(section_.c_str(), key.c_str(), value.c_str(),
                                  (file.empty() ? ini_ : file).c_str()));
  }
  std::u16string Read(const std::u16string& key, const std::u16string& file = u"") {
    WCHAR buffer[64] = {};
    EnvIniReadString(section_.c_str(), key.c_str(), u"<none>", buffer, 64,
                     (file.empty() ? ini_ : file).c_str());
    return buffer;
  }
  // Puts pages into an array of `max` entries, kind 0, tray 2, print 1 (page
  // 0: an empty entry).
  void Fill(uint32_t max, const std::vector<int16_t>& pages) {
    // The maximum is set before the array is fetched. The capacity that comes back is not compared
    // with pages, so a caller must not pass more pages than max.
    Set(kStgIdChapterMax, max);
    uint32_t capacity = 0;
    StgChapterEntry* a = StgGetChapterArray(ctx_, &capacity);
    ASSERT_NE(a, nullptr);
    for (size_t i = 0; i < pages.size(); ++i)
      a[i] = pages[i] != 0 ? StgChapterEntry{pages[i], 2, 0, 1, {}} : StgChapterEntry{};
    // The count includes empty entries: pages {3, 5, 0, 9, 12} give a count of 5.
    Set(kStgIdChapterNum, pages.size());
  }
  std::vector<int16_t> Pages() {
    std::vector<int16_t> out;
    // The walk ends at the first null entry, not at a page of 0, so empty entries within the count
    // show up as 0. Raising the count setting makes more of the array visible.
    for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx_, i); ++i)
      out.push_back(e->page);
    return out;
  }
  // The INI keys of entry n (numbered n + 1).
  void PutEntry(uint32_t n, int page, const std::u16string& range = u"",
                const std::u16string& file = u"") {
    Put(u"wdmChapterPage" + Num(n + 1), Num(page), file);
    // A range makes the entry kind 3; without one it is kind 0.
    Put(u"wdmChapterKind" + Num(n + 1), range.empty() ? u"0" : u"3", file);
    Put(u"wdmChapterTray" + Num(n + 1), u"5", file);
    Put(u"wdmChapterPrint" + Num(n + 1), u"1", file);
    Put(u"wdmChapterPageRange" + Num(n + 1), range, file);
  }

  std::u16string ini_;
  std::u16string section_;
};

TEST_F(ChapterRow, KeysAreNumberedFromOne) {
  struct Case {
    uint32_t n;
    int field;
    const char16_t* key;
  };
  const Case cases[] = {{0, kStgChapterFieldPage, u"wdmChapterPage1"},
                        {9, kStgChapterFieldTray, u"wdmChapterTray10"},
                        {2, kStgChapterFieldKind, u"wdmChapterKind3"},
                        {0, kStgChapterFieldPrint, u"wdmChapterPrint1"},
                        {4, kStgChapterFieldRange, u"wdmChapterPageRange5"}};
  for (const Case& c : cases) {
    WCHAR key[40];
    ASSERT_TRUE(StgFormatChapterKey(key, 40, c.n, c.field));
    EXPECT_EQ(std::u16string(key), c.key);
  }
  // Fields 6 and 0 name no key. The last call fails for space: "wdmChapterPage1" needs 15
  // characters and a terminator, and the buffer is said to hold 8. After the failures the buffer
  // holds an empty string.
  WCHAR key[40];
  EXPECT_FALSE(StgFormatChapterKey(key, 40, 0, 6));
  EXPECT_FALSE(StgFormatChapterKey(key, 40, 0, 0));
  EXPECT_FALSE(StgFormatChapterKey(key, 8, 0, kStgChapterFieldPage));
  EXPECT_EQ(key[0], 0);
}

TEST_F(ChapterRow, WriteStopsAtTheFirstEmptyEntry) {
  // Five entries with a gap at the third: the writer puts out 3, 5 and the empty entry, then
  // stops, so 9 and 12 never reach the INI.
  Fill(8, {3, 5, 0, 9, 12});
  StgWriteChapterList(ctx_, nullptr);
  // The writer also lowers the count setting from 5 to the 2 entries ahead of the gap.
  EXPECT_EQ(Get(kStgIdChapterNum), 2u);
  EXPECT_EQ(Read(u"wdmChapterPage1"), u"3");
  EXPECT_EQ(Read(u"wdmChapterPage2"), u"5");
  EXPECT_EQ(Read(u"wdmChapterPage3"), u"0");  // the empty entry is written
  EXPECT_EQ(Read(u"wdmChapterTray3"), u"0");
  EXPECT_EQ(Read(u"wdmChapterPage4"), u"<none>");
  EXPECT_EQ(Read(u"wdmChapterTray1"), u"2");
  EXPECT_EQ(Read(u"wdmChapterPrint2"), u"1");
}

TEST_F(ChapterRow, ReadFillsTheCountAndEmptiesTheRest) {
  PutEntry(0, 4);
  PutEntry(1, 7, u"7-12");
  // 40000 does not fit the int16_t page of an entry (at most 32767), so the entry is read as
  // empty, page 0, but still takes its place in the count.
  PutEntry(2, 40000);  // no page of a list
  PutEntry(3, 30);
  // The array starts with other pages, so an entry the read neither fills nor empties would show
  // its old number.
  Fill(6, {1, 2, 3, 4, 5, 6});
  // The read is bounded by the count setting, not by the keys present: with 3, the fourth entry
  // (page 30) in the INI is left alone.
  Set(kStgIdChapterNum, 3);
  EXPECT_EQ(StgReadChapterList(ctx_, nullptr, 0), 3u);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{4, 7, 0}));
  const StgChapterEntry* e = StgGetChapterEntry(ctx_, 1);
  EXPECT_EQ(e->kind, 3);
  EXPECT_EQ(e->tray, 5);
  EXPECT_EQ(std::u16string(e->range), u"7-12");
  // Raising the count uncovers entries 3 to 5. They are 0 instead of the old 4, 5 and 6, so the
  // read cleared the array beyond the count.
  Set(kStgIdChapterNum, 6);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{4, 7, 0, 0, 0, 0}));
  // Nothing is read while the list is empty.
  Set(kStgIdChapterNum, 0);
  PutEntry(0, 9);
  // With a count of 0 the call returns 0 and leaves the array as it was: the page uncovered below
  // is still 4, not the 9 just written.
  EXPECT_EQ(StgReadChapterList(ctx_, nullptr, 0), 0u);
  Set(kStgIdChapterNum, 1);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{4}));
}

TEST_F(ChapterRow, LongRangeTextIsCutAndTerminated) {
  PutEntry(0, 5, u"5-123456789012345678");
  Fill(2, {1});
  StgReadChapterList(ctx_, nullptr, 0);
  const StgChapterEntry* e = StgGetChapterEntry(ctx_, 0);
  ASSERT_NE(e, nullptr);
  // The INI text has 20 characters. The entry keeps the first 15, "5-" and thirteen digits, and
  // index 15 holds the terminator.
  EXPECT_EQ(std::u16string(e->range), u"5-1234567890123");
  EXPECT_EQ(e->range[15], 0);
}

TEST_F(ChapterRow, LanguageSectionWithFlag8) {
  const std::u16string language = EnvGetLanguageSectionName(ctx_);
  // The same key stands in two sections of one file, 17 under the language and 4 under the
  // printer, so the page read tells which section was used.
  ASSERT_TRUE(EnvIniWriteString(language.c_str(), u"wdmChapterPage1", u"17", ini_.c_str()));
  PutEntry(0, 4);
  Fill(2, {1});
  StgReadChapterList(ctx_, nullptr, kStgChapterLanguageSection);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{17}));
  StgReadChapterList(ctx_, nullptr, 0);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{4}));
}

TEST_F(ChapterRow, StoreEventsPassOnlyChapterSettings) {
  struct Case {
    uint32_t event;
    uint32_t id;
    int result;
    uint32_t answer;
  };
  // For the count, tray number and tray-use settings the notification returns 0 and the answer
  // stays 0. For the two limits and an unrelated setting it returns 1 and sets the answer to 1.
  const Case cases[] = {
      {kStgEventStoreRead, kStgIdChapterNum, 0, 0},
      {kStgEventStoreRead, kStgIdChapterUseTray8, 0, 0},
      {kStgEventStoreWrite, kStgIdChapterTrayNum, 0, 0},
      // The limits are read from their own keys.
      {kStgEventStoreRead, kStgIdChapterMax, 1, 1},
      {kStgEventStoreWrite, kStgIdChapterTrayMax, 1, 1},
      {kStgEventStoreRead, kStgIdCopies, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EnvStoreEntryEvent record{kEnvReadGroupClaimed, StgFindEntry(&ctx_->tables, c.id), 0};
    EXPECT_EQ(StgChapterNotify(ctx_, c.event, &record, nullptr), c.result);
    EXPECT_EQ(record.answer, c.answer);
  }
  // Copies, which the store read event above answers with 1, is left unanswered by the file
  // transfer event.
  EnvFileEntryEvent file{StgFindEntry(&ctx_->tables, kStgIdCopies), 0};
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventFileTransfer, &file, nullptr), 0);
  EXPECT_EQ(file.answer, 0u);
  // An unknown event returns 0 even with a null record.
  EXPECT_EQ(StgChapterNotify(ctx_, 99, nullptr, nullptr), 0);
}

TEST_F(ChapterRow, DefaultChapterTrays) {
  struct TestCase {
    uint64_t flags;
    uint64_t kind;
    uint64_t answer;
  };
  // Flag 0x20 goes with kind 1, 0x40 with kind 2 and 0x80 with kind 3. Kind 0 accepts any of the
  // three flags, while kind 4 matches none even with all three set.
  const TestCase tests[] = {{0x20, 1, 1}, {0x40, 1, 0}, {0x40, 2, 1}, {0x80, 3, 1}, {0x20, 0, 1},
                            {0x40, 0, 1}, {0x80, 0, 1}, {0x00, 0, 0}, {0x1f, 0, 0}, {0xe0, 4, 0}};
  for (const TestCase& t : tests) {
    // The answer starts at 99, so an expected 0 has to be written by the handler.
    StgChapterTrayTestEvent e{t.flags, t.kind, 99};
    EXPECT_EQ(StgChapterNotify(ctx_, kStgEventChapterTrayTest, &e, nullptr), 1);
    EXPECT_EQ(e.answer, t.answer) << t.flags << " kind " << t.kind;
  }
  struct SetCase {
    uint64_t flags;
    uint32_t id;
    uint8_t mask;
  };
  // When several flags are set the lowest decides: 0xc0 holds 0x40 and 0x80 but sets only the
  // second tray and mask bit 0x08.
  const SetCase sets[] = {{0x20, kStgIdChapterDefTray1, 0x04},
                          {0xc0, kStgIdChapterDefTray2, 0x08},
                          {0x80, kStgIdChapterDefTray3, 0x10},
                          {0x01, 0, 0}};
  for (const SetCase& s : sets) {
    for (uint32_t id : {kStgIdChapterDefTray1, kStgIdChapterDefTray2, kStgIdChapterDefTray3})
      Set(id, 0);
    // The bit set beforehand must survive, as the handler adds its own bit to the mask: flag 0x20
    // turns 0x01 into 0x05.
    uint8_t mask = 0x01;
    StgChapterTraySetEvent e{s.flags, 6, &mask};
    EXPECT_EQ(StgChapterNotify(ctx_, kStgEventChapterTraySet, &e, nullptr), 1);
    EXPECT_EQ(mask, 0x01 | s.mask) << s.flags;
    for (uint32_t id : {kStgIdChapterDefTray1, kStgIdChapterDefTray2, kStgIdChapterDefTray3})
      EXPECT_EQ(Get(id), id == s.id ? 6u : 0u) << s.flags;
  }
  // The reset takes the bidi tray table's value for tray code 3.
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventChapterTrayReset, nullptr, nullptr), 1);
  for (uint32_t id : {kStgIdChapterDefTray1, kStgIdChapterDefTray2, kStgIdChapterDefTray3})
    EXPECT_EQ(Get(id), 1u);
  EXPECT_EQ(EnvBidiTrayValue(3), 1u);
}

TEST_F(ChapterRow, LimitsLoadOnceAndSizeTheList) {
  Put(u"wdmChapterMax", u"3");
  Put(u"wdmChapterTrayMax", u"2");
  Put(u"wdmChapterNum", u"3");
  PutEntry(0, 2);
  PutEntry(1, 6);
  PutEntry(2, 9);
  // The flag guards the load. It is cleared here so that the INI values above are taken up by the
  // next call.
  ctx_->ws->chapter_limits_loaded = FALSE;
  // A maximum of 1 is too small for the three entries in the INI. All three appear afterwards only
  // if the new limit is in force before the list is read.
  Set(kStgIdChapterMax, 1);  // what the context was made with
  EXPECT_EQ(StgLoadGroupDataOnce(ctx_), 1u);
  EXPECT_TRUE(ctx_->ws->chapter_limits_loaded);
  EXPECT_EQ(Get(kStgIdChapterMax), 3u);
  EXPECT_EQ(Get(kStgIdChapterTrayMax), 2u);
  EXPECT_EQ(Get(kStgIdChapterNum), 3u);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{2, 6, 9}));
  // Once only.
  Put(u"wdmChapterMax", u"5");
  // The second call also returns 1, so the unchanged maximum, 3 and not 5, is what shows that the
  // INI was not read again.
  EXPECT_EQ(StgLoadGroupDataOnce(ctx_), 1u);
  EXPECT_EQ(Get(kStgIdChapterMax), 3u);
  // A devmode or file that lowers the limit shrinks the list in use.
  Set(kStgIdChapterMax, 2);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{2, 6}));
}

TEST_F(ChapterRow, RefreshLoadsOnlyWhileChaptersAreOn) {
  ctx_->ws->chapter_limits_loaded = FALSE;
  Set(kStgIdFuncSelectChapter, 0);
  // The event is answered with 1 whether or not chapters are on; only the loaded flag shows
  // whether the limits were read.
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventMergeFinished, nullptr, nullptr), 1);
  EXPECT_FALSE(ctx_->ws->chapter_limits_loaded);
  Set(kStgIdFuncSelectChapter, 1);
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventMergeFinished, nullptr, nullptr), 1);
  EXPECT_TRUE(ctx_->ws->chapter_limits_loaded);
}

TEST_F(ChapterRow, RevalidationPutsTheWorkingValuesBack) {
  Fill(4, {3, 5});
  // Kind 1, tray 7 and print 2 differ from the 0, 2 and 1 that Fill gives the entries, so a value
  // leaking from an entry into these settings, or the other way, would be noticed.
  Set(kStgIdChapterKind, 1);
  Set(kStgIdChapterTray, 7);
  Set(kStgIdChapterPrint, 2);
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventManyChanged, nullptr, nullptr), 1);
  EXPECT_EQ(Get(kStgIdChapterKind), 1u);
  EXPECT_EQ(Get(kStgIdChapterTray), 7u);
  EXPECT_EQ(Get(kStgIdChapterPrint), 2u);
  // The description says nothing of the chapter settings: entries stay.
  const StgChapterEntry* e = StgGetChapterEntry(ctx_, 1);
  EXPECT_EQ(e->page, 5);
  EXPECT_EQ(e->tray, 2);
  EXPECT_EQ(e->print, 1);
}

TEST_F(ChapterRow, StorePassesReadAndWriteTheList) {
  Fill(4, {3, 8});
  // Without the group-claimed flag the write pass leaves the list out of the INI. The return value
  // is 0 either way, so the INI has to be looked at.
  EnvStorePassEvent other{3, 0};
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventStoreWriteEnd, &other, nullptr), 0);
  EXPECT_EQ(Read(u"wdmChapterPage1"), u"<none>");
  EnvStorePassEvent claimed{3, kEnvWriteGroupClaimed};
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventStoreWriteEnd, &claimed, nullptr), 0);
  EXPECT_EQ(Read(u"wdmChapterPage2"), u"8");
  // The list in memory is overwritten so that a later 3 and 8 can only have come from the INI.
  Fill(4, {1, 1});
  // The claimed flag alone is not enough: with 1 instead of 3 in the record's first field the list
  // is not read.
  EnvStorePassEvent area1{1, kEnvReadGroupClaimed};
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventStoreReadEnd, &area1, nullptr), 0);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{1, 1}));
  EnvStorePassEvent read{3, kEnvReadGroupClaimed};
  EXPECT_EQ(StgChapterNotify(ctx_, kStgEventStoreReadEnd, &read, nullptr), 0);
  EXPECT_EQ(Pages(), (std::vector<int16_t>{3, 8}));
}

// A save that cannot be written (a full disk) is the store's answer: the
// list writer and the group-claimed write pass both say it failed.
TEST_F(ChapterRow, AFailedSaveIsTheStoresAnswer) {
  Fill(4, {3, 8});
  struct Case {
    const char* name;
    bool fail;
  };
  for (const Case& c : {Case{"full disk", true}, Case{"written", false}}) {
    SCOPED_TRACE(c.name);
    if (c.fail) platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
    SetLastError(0);
    EXPECT_EQ(StgWriteChapterList(ctx_, nullptr) != FALSE, !c.fail);
    if (c.fail) {
      EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
    }
    EXPECT_EQ(EnvWriteSettingsClass(ctx_->printer, ctx_, 3, kEnvWriteGroupClaimed) != FALSE,
              !c.fail);
    // The faults are lifted before the check and before the next round, which must be able to
    // write.
    platform::test::ClearFileFaults();
    EXPECT_EQ(Read(u"wdmChapterPage2"), c.fail ? u"<none>" : u"8");
  }
  // An emptied list (the last entry deleted, the list cleared) writes no
  // entry, only its count: that count not written is the pass's failure.
  ASSERT_EQ(Read(u"wdmChapterNum"), u"2");
  // An empty page list sets the count to 0 and leaves nothing to write but that count, so the
  // failure below cannot come from an entry.
  Fill(4, {});
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  EXPECT_FALSE(EnvWriteSettingsClass(ctx_->printer, ctx_, 3, kEnvWriteGroupClaimed));
  platform::test::ClearFileFaults();
  EXPECT_EQ(Read(u"wdmChapterNum"), u"2");
  EXPECT_TRUE(EnvWriteSettingsClass(ctx_->printer, ctx_, 3, kEnvWriteGroupClaimed));
  EXPECT_EQ(Read(u"wdmChapterNum"), u"0");
}

TEST_F(ChapterRow, SettingsFileTransfers) {
  const std::u16string file = u"C:\\Files\\chapters.kst";
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Files", nullptr));
  // The preset cases depend on this row's state bits, so the test changes the row in the context's
  // table itself and puts the saved state back at the end.
  StgItemRow* num = const_cast<StgItemRow*>(StgFindEntry(&ctx_->tables, kStgIdChapterNum));
  ASSERT_NE(num, nullptr);
  const uint64_t state = num->state;
  struct Case {
    const char* name;
    uint32_t flags;
    bool preset_mark;
    const char* action;  // "read", "write" or "none"
  };
  // A preset transfer goes through only with the mark, a text file is read but not written, and a
  // quality file does neither.
  const Case cases[] = {
      {"plain read", kEnvFileRead, false, "read"},
      {"plain write", kEnvFileWrite, false, "write"},
      {"preset read with the mark", kEnvFilePreset | kEnvFileRead, true, "read"},
      {"preset read without the mark", kEnvFilePreset | kEnvFileRead, false, "none"},
      {"preset write with the mark", kEnvFilePreset | kEnvFileWrite, true, "write"},
      {"preset write without the mark", kEnvFilePreset | kEnvFileWrite, false, "none"},
      {"text read", kEnvFileText | kEnvFileRead, false, "read"},
      {"text write", kEnvFileText | kEnvFileWrite, false, "none"},
      {"quality read", kEnvFileQuality | kEnvFileRead, false, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    num->state = c.preset_mark ? (state | 0x4) : (state & ~uint64_t{0xc});
    // The file is seeded again in every round, as a write case leaves 5 in it.
    PutEntry(0, 22, u"", file);
    const std::u16string language = EnvGetLanguageSectionName(ctx_);
    // The language section gets the same page as the printer's, so a read gives 22 from whichever
    // of the two the transfer uses.
    ASSERT_TRUE(EnvIniWriteString(language.c_str(), u"wdmChapterPage1", u"22", file.c_str()));
    // The list holds 5 and the file 22, so the direction shows: a read makes both 22, a write
    // makes both 5, and no transfer leaves them different.
    Fill(2, {5});
    EnvFileTransferEvent e{c.flags, file.c_str()};
    EXPECT_EQ(StgChapterNotify(ctx_, kStgEventFileTransferData, &e, nullptr), 0);
    const std::string action = c.action;
    EXPECT_EQ(Pages(), (std::vector<int16_t>{static_cast<int16_t>(action == "read" ? 22 : 5)}));
    EXPECT_EQ(Read(u"wdmChapterPage1", file), action == "write" ? u"5" : u"22");
  }
  num->state = state;
}

}  // namespace
