// The chapter list in the work record: its capacity, insertions with their
// overlap, cover and tray rules, the one merge through both callers, delete,
// clear, compare and the tray table; the page lists: the character check,
// the parser with its kinds, limits and malformed items, and the sort that
// keeps texts with their numbers.
#include "common/stg/chapter_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/stg/api_command_table.h"
#include "common/stg/chapter_pages.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/support/hand_context.h"

namespace {

// A readable copy of a chapter entry for the expected lists. The defaults let {3} stand for page 3
// with kind, tray and print mode 0 and no text.
struct Entry {
  int16_t page;
  uint8_t kind = 0;
  int16_t tray = 0;
  uint8_t print = 0;
  std::u16string range = u"";
  bool operator==(const Entry&) const = default;
};

// Found by gtest when a comparison fails. The casts print the byte fields as numbers instead of
// characters; the range text is left out.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "{" << e.page << " k" << int(e.kind) << " t" << e.tray << " p" << int(e.print) << "}";
}

// In slot order, because the tests compare the trays in use position by position.
constexpr uint32_t kUseTrays[] = {
    kStgIdChapterUseTray1, kStgIdChapterUseTray2, kStgIdChapterUseTray3, kStgIdChapterUseTray4,
    kStgIdChapterUseTray5, kStgIdChapterUseTray6, kStgIdChapterUseTray7, kStgIdChapterUseTray8};

class ChapterList : public ::testing::Test {
 protected:
  // The array hangs on the work record of h_, which is still alive here, as members are destroyed
  // after TearDown.
  void TearDown() override { StgFreeChapterArray(ctx()); }
  StgContext* ctx() { return h_.ctx(); }
  // A failed assertion leaves only this helper; the test itself goes on.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx(), id, v)); }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx(), id); }

  // Puts `list` into an array of `max` entries.
  void Fill(uint32_t max, const std::vector<Entry>& list) {
    // The limit goes first, because fetching the array sizes it to the limit in force.
    Set(kStgIdChapterMax, max);
    uint32_t capacity = 0;
    StgChapterEntry* a = StgGetChapterArray(ctx(), &capacity);
    ASSERT_NE(a, nullptr);
    ASSERT_EQ(capacity, max);
    for (size_t i = 0; i < list.size(); ++i) {
      // Clears the whole entry, since the copy of the range below writes no terminator and relies
      // on zeros behind the text.
      a[i] = StgChapterEntry{};
      a[i].page = list[i].page;
      a[i].kind = list[i].kind;
      a[i].tray = list[i].tray;
      a[i].print = list[i].print;
      std::memcpy(a[i].range, list[i].range.data(), list[i].range.size() * 2);
    }
    // The array does not know its own length; the entries count as a list only once this setting
    // says so.
    Set(kStgIdChapterNum, list.size());
  }
  // Reads by index until the accessor returns null, which happens at the count or at the end of
  // the array, whichever comes first. A count that is too large therefore still ends the loop.
  std::vector<Entry> List() {
    std::vector<Entry> out;
    for (int32_t i = 0;; ++i) {
      const StgChapterEntry* e = StgGetChapterEntry(ctx(), i);
      if (e == nullptr) break;
      WCHAR range[kStgChapterRangeChars];
      // The stored text may fill its field without a terminator, so it is copied with a bound and
      // not read as a plain string.
      StgCopyChapterRange(e->range, range, std::size(range));
      out.push_back({e->page, e->kind, e->tray, e->print, range});
    }
    return out;
  }
  // The number of trays in use followed by the eight slots, as one value, so that a refusal can be
  // shown to leave them all alone.
  std::vector<uint64_t> TraySettings() {
    std::vector<uint64_t> v{Get(kStgIdChapterTrayNum)};
    for (uint32_t id : kUseTrays) v.push_back(Get(id));
    return v;
  }

  stg_testing::HandContext h_;
};

TEST_F(ChapterList, EntrySizeAndLayout) {
  // Six bytes of numbers and 16 two-byte characters make 38. Code that reads the entries as raw
  // memory depends on this layout.
  EXPECT_EQ(sizeof(StgChapterEntry), 38u);
  EXPECT_EQ(offsetof(StgChapterEntry, tray), 2u);
  EXPECT_EQ(offsetof(StgChapterEntry, print), 5u);
}

TEST_F(ChapterList, ArrayFollowsItsLimitAndBoundsEveryEntry) {
  Set(kStgIdChapterMax, 4);
  // This call returns no entry, yet it is the one that creates the array.
  EXPECT_EQ(StgGetChapterEntry(ctx(), 0), nullptr);  // no entries yet
  ASSERT_NE(ctx()->ws->chapter_array, nullptr);      // but the array is there
  Fill(4, {{3}, {5}, {8}});
  EXPECT_NE(StgGetChapterEntry(ctx(), 2), nullptr);
  EXPECT_EQ(StgGetChapterEntry(ctx(), 3), nullptr);
  EXPECT_EQ(StgGetChapterEntry(ctx(), -1), nullptr);
  // A count beyond the array (a devmode or file may say so) stops at it.
  Set(kStgIdChapterNum, 1000);
  // Only three entries were filled, but index 3 is still inside the array of four; index 4 is the
  // first one outside.
  EXPECT_NE(StgGetChapterEntry(ctx(), 3), nullptr);
  EXPECT_EQ(StgGetChapterEntry(ctx(), 4), nullptr);
  // A smaller limit re-sizes the array and keeps what fits.
  Set(kStgIdChapterMax, 2);
  // The count is still 1000 here, so the new array size alone ends the list after two entries.
  EXPECT_EQ((List()), (std::vector<Entry>{{3}, {5}}));
  uint32_t capacity = 0;
  StgGetChapterArray(ctx(), &capacity);
  EXPECT_EQ(capacity, 2u);
  // A larger one keeps the entries and zeroes the rest.
  Set(kStgIdChapterMax, 6);
  Set(kStgIdChapterNum, 6);
  // Page 8 was cut off by the limit of 2 and does not come back; its slot reads as zero.
  EXPECT_EQ((List()), (std::vector<Entry>{{3}, {5}, {0}, {0}, {0}, {0}}));
  // No limit can ask for more entries than there are pages.
  Set(kStgIdChapterMax, 0xffffffffu);
  // The limit setting itself accepts the huge value; the cap applies when the array is sized.
  StgGetChapterArray(ctx(), &capacity);
  EXPECT_EQ(capacity, kStgChapterMaxEntries);
}

TEST_F(ChapterList, RangeTextIsReadWithItsLengthAndTerminated) {
  // Exactly 16 characters and no terminator, as a completely filled entry would hold them.
  const WCHAR full[16] = {u'1', u'2', u'3', u'4', u'5', u'6', u'7', u'8',
                          u'9', u'0', u'1', u'2', u'3', u'4', u'5', u'6'};
  WCHAR out[32];
  StgCopyChapterRange(full, out, std::size(out));
  EXPECT_EQ(std::u16string(out), u"1234567890123456");
  // The size counts the terminator, so a buffer of 4 receives three characters.
  StgCopyChapterRange(full, out, 4);
  EXPECT_EQ(std::u16string(out), u"123");
  struct Case {
    const char* name;
    std::u16string text;
    int32_t first;
    int32_t last;
  };
  // A text without a dash is its own last page: "12" gives 12 although the first page passed is 5.
  // Where no last number can be read, the first page is returned, and large numbers stop at
  // 1000000.
  const Case cases[] = {
      {"range", u"5-8", 5, 8},        {"single page", u"12", 5, 12},
      {"empty", u"", 5, 5},           {"no number after dash", u"5-", 5, 5},
      {"not a number", u"abc", 7, 7}, {"huge number saturates", u"5-99999999999", 5, 1000000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR text[16] = {};
    // The zeros around the copied characters end the text for cases shorter than 16.
    std::memcpy(text, c.text.data(), std::min<size_t>(c.text.size(), 16) * 2);
    EXPECT_EQ(StgChapterRangeLast(text, c.first), c.last);
  }
  // An unterminated text of 16 digits is read as 16 digits, no further.
  EXPECT_EQ(StgChapterRangeLast(full, 1), 1000000);
}

// The insertions. Working values: kind, tray, print. Pages are
// 0-terminated; a range text per page when `ranges` is not empty.
struct InsertCase {
  const char* name;
  // Room for entries, set apart from the tray limit below so that a case can run into one without
  // the other.
  uint32_t max = 8;
  uint32_t tray_max = 8;
  std::vector<Entry> before = {};
  uint8_t kind = 0;
  int16_t tray = 2;
  uint8_t print = 1;
  std::vector<int32_t> pages;
  std::vector<std::u16string> ranges = {};
  bool cover_on = false;
  uint32_t cover_type = 0;
  int result;
  std::vector<Entry> after = {};  // when accepted
};

// Runs each case on a fresh list through the companion interface's insertion. An accepted case
// must give exactly the expected list, and a refused one must leave entries, count and tray
// settings as they were.
TEST_F(ChapterList, Insertions) {
  // The limits count results, not attempts. With two of two entries taken, page 8 is accepted
  // because it replaces the old page 8, while page 5 is refused. Trays 7 and 169 share one index,
  // so together they fit a tray limit of 1. A range from page 1 is refused under cover type 2 but
  // accepted under type 1 or with the cover off.
  const InsertCase cases[] = {
      {.name = "merged in page order",
       .before = {{3, 0, 2, 1}, {8, 0, 2, 1}},
       .pages = {5},
       .result = 0,
       .after = {{3, 0, 2, 1}, {5, 0, 2, 1}, {8, 0, 2, 1}}},
      {.name = "an equal page takes the new values",
       .before = {{3, 0, 2, 1}, {8, 0, 2, 1}},
       .kind = 0,
       .tray = 3,
       .print = 2,
       .pages = {8},
       .result = 0,
       .after = {{3, 0, 2, 1}, {8, 0, 3, 2}}},
      {.name = "equal new pages count once",
       .pages = {4, 4, 6},
       .result = 0,
       .after = {{4, 0, 2, 1}, {6, 0, 2, 1}}},
      {.name = "kinds other than 0 and 3 carry no tray or print mode",
       .kind = 1,
       .pages = {4},
       .result = 0,
       .after = {{4, 1, 0, 0}}},
      {.name = "into an empty list",
       .pages = {1, 2},
       .result = 0,
       .after = {{1, 0, 2, 1}, {2, 0, 2, 1}}},
      {.name = "a full list refuses", .max = 2, .before = {{3}, {8}}, .pages = {5}, .result = 1},
      {.name = "a full list still takes an equal page",
       .max = 2,
       .before = {{3}, {8}},
       .pages = {8},
       .result = 0,
       .after = {{3}, {8, 0, 2, 1}}},
      {.name = "a range after the list",
       .before = {{3}},
       .kind = 3,
       .pages = {5},
       .ranges = {u"5-8"},
       .result = 0,
       .after = {{3}, {5, 3, 2, 1, u"5-8"}}},
      {.name = "a range starting inside an old range",
       .before = {{3, 3, 2, 1, u"3-9"}},
       .kind = 3,
       .pages = {5},
       .ranges = {u"5-6"},
       .result = 1},
      {.name = "a range ending inside an old range",
       .before = {{5, 3, 2, 1, u"5-9"}},
       .kind = 3,
       .pages = {2},
       .ranges = {u"2-6"},
       .result = 1},
      {.name = "a range around an old range",
       .before = {{5, 3, 2, 1, u"5-6"}},
       .kind = 3,
       .pages = {3},
       .ranges = {u"3-9"},
       .result = 1},
      {.name = "a range over an old page",
       .before = {{10}},
       .kind = 3,
       .pages = {5},
       .ranges = {u"5-12"},
       .result = 1},
      {.name = "a page inside an old range",
       .before = {{4, 3, 2, 1, u"4-7"}},
       .kind = 0,
       .pages = {6},
       .ranges = {u"6"},
       .result = 1},
      {.name = "a range from page 1 under a cover",
       .kind = 3,
       .pages = {1},
       .ranges = {u"1-3"},
       .cover_on = true,
       .cover_type = 2,
       .result = 1},
      {.name = "a range from page 1 under cover type 1",
       .kind = 3,
       .pages = {1},
       .ranges = {u"1-3"},
       .cover_on = true,
       .cover_type = 1,
       .result = 0,
       .after = {{1, 3, 2, 1, u"1-3"}}},
      {.name = "a range from page 1 without a cover",
       .kind = 3,
       .pages = {1},
       .ranges = {u"1-3"},
       .result = 0,
       .after = {{1, 3, 2, 1, u"1-3"}}},
      {.name = "three trays over a limit of two",
       .tray_max = 2,
       .before = {{3, 0, 2, 0}, {8, 0, 3, 0}},
       .tray = 1,
       .print = 0,
       .pages = {10},
       .result = 1},
      {.name = "two trays within a limit of two",
       .tray_max = 2,
       .before = {{3, 0, 2, 0}, {8, 0, 3, 0}},
       .tray = 2,
       .print = 0,
       .pages = {10},
       .result = 0,
       .after = {{3, 0, 2, 0}, {8, 0, 3, 0}, {10, 0, 2, 0}}},
      {.name = "trays of one index count once",
       .tray_max = 1,
       .before = {{3, 0, 7, 0}},
       .tray = 169,
       .print = 0,
       .pages = {10},
       .result = 0,
       .after = {{3, 0, 7, 0}, {10, 0, 169, 0}}},
      {.name = "print mode 2 on the tray of print mode 1",
       .before = {{3, 0, 2, 1}},
       .tray = 2,
       .print = 2,
       .pages = {10},
       .result = 1},
      {.name = "print mode 2 on another tray",
       .before = {{3, 0, 2, 1}},
       .tray = 3,
       .print = 2,
       .pages = {10},
       .result = 0,
       .after = {{3, 0, 2, 1}, {10, 0, 3, 2}}},
      {.name = "page above 32767", .pages = {40000}, .result = 1},
      {.name = "negative page", .before = {{3}}, .pages = {-5}, .result = 1},
  };
  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the array of the case before, so that Fill starts from a new one.
    StgFreeChapterArray(ctx());
    Fill(c.max, c.before);
    Set(kStgIdChapterTrayMax, c.tray_max);
    Set(kStgIdChapterKind, c.kind);
    // Goes through uint16_t so that a negative tray would not be widened into a 64-bit value with
    // its upper bits set.
    Set(kStgIdChapterTray, static_cast<uint16_t>(c.tray));
    Set(kStgIdChapterPrint, c.print);
    Set(kStgIdFuncSelectCover, c.cover_on ? 1 : 0);
    Set(kStgIdCoverType, c.cover_type);
    // Marks in the tray settings show what a refusal leaves alone.
    Set(kStgIdChapterTrayNum, 77);
    for (uint32_t id : kUseTrays) Set(id, 99);
    // The case is const and lists pages without an end mark; the call reads up to a 0, so the copy
    // gets one.
    std::vector<int32_t> pages = c.pages;
    pages.push_back(0);
    std::vector<WCHAR> texts;
    for (const std::u16string& r : c.ranges) {
      std::u16string t = r;
      // Each text takes a slot of fixed width, padded with zeros, so the text of page i starts at
      // i times that width.
      t.resize(kStgChapterRangeChars, 0);
      texts.insert(texts.end(), t.begin(), t.end());
    }
    // Read back through the same accessors as the result, so both sides of the comparison went
    // through the same conversion.
    const std::vector<Entry> before = List();
    const std::vector<uint64_t> trays_before = TraySettings();
    ASSERT_EQ(
        StgInsertChapterPages(ctx(), nullptr, pages.data(), texts.empty() ? nullptr : texts.data()),
        c.result);
    // Refusal is all or nothing: none of the new pages may remain, even if only a later one was at
    // fault.
    if (c.result == 1) {
      EXPECT_EQ(List(), before);
      EXPECT_EQ(Get(kStgIdChapterNum), before.size());
      EXPECT_EQ(TraySettings(), trays_before);
    } else {
      EXPECT_EQ(List(), c.after);
      // Accepting a list counts its trays again, which must replace the mark 77.
      EXPECT_NE(Get(kStgIdChapterTrayNum), 77u);
    }
  }
}

// The merge's messages, through both of its callers: the merge itself
// (the page lists) and the companion interface's insertion.
struct MergeCase {
  // Holds what InsertCase holds, but expects the message number in place of a plain yes or no.
  const char* name;
  std::vector<Entry> before = {};
  uint8_t kind = 0;
  int16_t tray = 2;
  uint8_t print = 1;
  std::vector<int32_t> pages;
  std::vector<std::u16string> ranges = {};
  uint32_t tray_max = 8;
  bool cover_on = false;
  // With 0 the merge is accepted and the list must equal `after`; any other number means a
  // refusal.
  uint32_t message = 0;
  std::vector<Entry> after = {};  // when accepted
};

// Covers conflicts that lie away from the place where a page is written, both with old entries and
// among the new items themselves.
TEST_F(ChapterList, MergeTestsEveryItemAgainstEveryEntry) {
  // With 10-20 in the list, pages 1 and 2 fit in front of it, but 15 lies inside and the whole
  // call is refused with 12045. New items are held against each other too: 3-5 and 4-8 clash on
  // page 4. The same item twice, 3-5 and 3-5, is no clash and is stored once.
  const MergeCase cases[] = {
      {.name = "pages past the range at the write position",
       .before = {{10, 3, 2, 1, u"10-20"}},
       .pages = {1, 2, 15},
       .message = 12045},
      {.name = "a page inside a range two entries on",
       .before = {{2}, {10, 3, 2, 1, u"10-20"}},
       .pages = {1, 12},
       .message = 12045},
      {.name = "a new range over a page further on",
       .before = {{2}, {30}},
       .kind = 3,
       .pages = {3, 35},
       .ranges = {u"3-5", u"35"},
       .message = 0,
       .after = {{2}, {3, 3, 2, 1, u"3-5"}, {30}, {35, 3, 2, 1, u"35"}}},
      {.name = "a new range around a later old page",
       .before = {{2}, {8}, {30}},
       .kind = 3,
       .pages = {1, 25},
       .ranges = {u"1", u"25-40"},
       .message = 12045},
      {.name = "two new ranges overlapping",
       .kind = 3,
       .pages = {3, 4},
       .ranges = {u"3-5", u"4-8"},
       .message = 12045},
      {.name = "two new ranges from one page",
       .kind = 3,
       .pages = {3, 3},
       .ranges = {u"3-5", u"3-7"},
       .message = 12045},
      {.name = "a new page inside a new range",
       .kind = 3,
       .pages = {3, 4},
       .ranges = {u"3-5", u"4"},
       .message = 12045},
      {.name = "a repeated new range is taken once",
       .kind = 3,
       .pages = {3, 3},
       .ranges = {u"3-5", u"3-5"},
       .message = 0,
       .after = {{3, 3, 2, 1, u"3-5"}}},
      {.name = "an equal page is replaced",
       .before = {{5, 1}, {9, 2}},
       .tray = 3,
       .print = 2,
       .pages = {5, 9},
       .message = 0,
       .after = {{5, 0, 3, 2}, {9, 0, 3, 2}}},
      {.name = "a kind-3 page on an old page",
       .before = {{5}},
       .kind = 3,
       .pages = {5},
       .ranges = {u"5"},
       .message = 12045},
      {.name = "a range from page 1 under a cover of type 2",
       .kind = 3,
       .pages = {1},
       .ranges = {u"1-3"},
       .cover_on = true,
       .message = 12046},
      {.name = "a full list",
       .before = {{1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}},
       .pages = {9},
       .message = 10065},
      {.name = "three trays over a limit of two",
       .before = {{3, 0, 2, 0}, {8, 0, 3, 0}},
       .tray = 1,
       .print = 0,
       .pages = {10},
       .tray_max = 2,
       .message = 10066},
      {.name = "print 2 on the tray of print 1",
       .before = {{3, 0, 2, 1}},
       .print = 2,
       .pages = {10},
       .message = 10068},
      {.name = "print 1 on the tray of print 2",
       .before = {{3, 0, 2, 2}},
       .print = 1,
       .pages = {10},
       .message = 10068},
      {.name = "a page above 32767", .pages = {40000}, .message = 10073},
  };
  for (const MergeCase& c : cases) {
    // Each case runs once through either caller, from the same starting state, so the two cannot
    // drift apart in their rules.
    for (const bool insert : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (insert ? " (insertion)" : " (merge)"));
      StgFreeChapterArray(ctx());
      Fill(8, c.before);
      Set(kStgIdChapterTrayMax, c.tray_max);
      Set(kStgIdChapterKind, c.kind);
      Set(kStgIdChapterTray, static_cast<uint16_t>(c.tray));
      Set(kStgIdChapterPrint, c.print);
      Set(kStgIdFuncSelectCover, c.cover_on ? 1 : 0);
      // Has no effect in the cases that leave the cover switched off.
      Set(kStgIdCoverType, 2);
      Set(kStgIdChapterTrayNum, 77);
      for (uint32_t id : kUseTrays) Set(id, 99);
      std::vector<WCHAR> texts;
      for (const std::u16string& r : c.ranges) {
        std::u16string t = r;
        t.resize(kStgChapterRangeChars, 0);
        texts.insert(texts.end(), t.begin(), t.end());
      }
      const WCHAR* text_data = texts.empty() ? nullptr : texts.data();
      const std::vector<Entry> before = List();
      const std::vector<uint64_t> trays_before = TraySettings();
      // The insertion finds the end of its pages by a 0, while the merge is told their number.
      // Only the copy for the insertion gets the extra element.
      if (insert) {
        std::vector<int32_t> pages = c.pages;
        pages.push_back(0);
        // The insertion folds every message into 1, so the message numbers can be checked only on
        // the direct merge.
        EXPECT_EQ(StgInsertChapterPages(ctx(), nullptr, pages.data(), text_data),
                  c.message == 0 ? 0 : 1);
      } else {
        EXPECT_EQ(StgMergeChapterEntries(ctx(), c.pages.data(), c.pages.size(), text_data),
                  c.message);
      }
      if (c.message != 0) {
        // A refused merge must not have written anything before it found the conflict.
        EXPECT_EQ(List(), before);
        EXPECT_EQ(Get(kStgIdChapterNum), before.size());
        EXPECT_EQ(TraySettings(), trays_before);
      } else {
        EXPECT_EQ(List(), c.after);
        EXPECT_EQ(Get(kStgIdChapterNum), c.after.size());
      }
    }
  }
}

TEST_F(ChapterList, AcceptedListSetsTheTraysInUse) {
  // The second entry is of kind 1, which carries no tray, so only tray 3 is in use before the
  // insertion.
  Fill(8, {{2, 0, 3, 0}, {4, 1, 0, 0}});
  Set(kStgIdChapterTrayMax, 8);
  Set(kStgIdChapterKind, 0);
  Set(kStgIdChapterTray, 2);
  ASSERT_EQ(StgInsertChapterPages(ctx(), nullptr, std::vector<int32_t>{6, 0}.data(), nullptr), 0);
  EXPECT_EQ(Get(kStgIdChapterNum), 3u);
  EXPECT_EQ(Get(kStgIdChapterTrayNum), 2u);  // the kind-1 entry uses no tray
  // The slots follow the order of the list: page 2 brings tray 3 first, and the new page 6 brings
  // tray 2 second, although 2 is the smaller number.
  EXPECT_EQ(Get(kStgIdChapterUseTray1), 3u);
  EXPECT_EQ(Get(kStgIdChapterUseTray2), 2u);
}

TEST_F(ChapterList, TrayLimitAboveEightCountsAsEight) {
  // Nine kind-0 entries on nine trays of distinct indexes: the six trays
  // of the chapter tray's list (indexes 0, 1, 2, 3, 25, 28), then values
  // the list does not offer, which stand for their own codes (29, 4, 5).
  const int16_t trays[] = {1, 3, 2, 256, 11, 4, 823, 439, 839};
  std::vector<Entry> list;
  // Puts the first eight trays on pages 1 to 8, one each, so the tray limit is used up exactly.
  for (int16_t i = 0; i < 8; ++i) list.push_back({static_cast<int16_t>(i + 1), 0, trays[i], 0});
  // Room for 16 entries, so the refusal below cannot come from a full list.
  Fill(16, list);
  // Asks for nine trays, one more than there are slots for the trays in use.
  Set(kStgIdChapterTrayMax, 9);
  Set(kStgIdChapterKind, 0);
  Set(kStgIdChapterTray, static_cast<uint64_t>(trays[8]));
  Set(kStgIdChapterPrint, 0);
  // Page 20 would bring the ninth tray. It is refused even though the setting allows nine.
  EXPECT_EQ(StgInsertChapterPages(ctx(), nullptr, std::vector<int32_t>{20, 0}.data(), nullptr), 1);
  EXPECT_EQ(Get(kStgIdChapterNum), 8u);
  // The eighth tray still fits.
  Set(kStgIdChapterTray, 2);
  // The same page passes with tray 2, which is already in use and leaves the number of trays at
  // eight.
  EXPECT_EQ(StgInsertChapterPages(ctx(), nullptr, std::vector<int32_t>{20, 0}.data(), nullptr), 0);
  EXPECT_EQ(Get(kStgIdChapterTrayNum), 8u);
  // The last slot holds the tray of page 8, the eighth in list order.
  EXPECT_EQ(Get(kStgIdChapterUseTray8), static_cast<uint64_t>(trays[7]));
}

TEST_F(ChapterList, InsertedRangeTextIsTerminated) {
  Fill(4, {});
  Set(kStgIdChapterKind, 3);
  // Filled to the last character with no terminator, so the insertion has to supply one itself.
  WCHAR text[16];
  for (WCHAR& c : text) c = u'7';
  text[1] = u'-';
  ASSERT_EQ(StgInsertChapterPages(ctx(), nullptr, std::vector<int32_t>{7, 0}.data(), text), 0);
  const StgChapterEntry* e = StgGetChapterEntry(ctx(), 0);
  ASSERT_NE(e, nullptr);
  // The last character of the field gives way to the terminator: of the 16 characters passed in,
  // the stored text keeps 15, the "7-" and thirteen more digits.
  EXPECT_EQ(e->range[15], 0);
  EXPECT_EQ(std::u16string(e->range), u"7-7777777777777");
}

// The index to delete comes from the API record on the work record and not from a parameter.
// Without a record, or with an index at or past the count, the call returns 1 and the list stays
// whole.
TEST_F(ChapterList, DeleteTakesACheckedIndexFromTheApiRecord) {
  ApiContextRecord record{};
  struct Case {
    const char* name;
    bool with_record;
    // Unsigned, so 0xffffffff is a very large index here; it must be refused and not taken for -1.
    uint32_t index;
    int result;
    std::vector<int16_t> pages;
  };
  const Case cases[] = {
      {"middle entry", true, 1, 0, {3, 8}},
      {"first entry", true, 0, 0, {5, 8}},
      {"last entry", true, 2, 0, {3, 5}},
      {"index at the count", true, 3, 1, {3, 5, 8}},
      {"huge index", true, 0xffffffffu, 1, {3, 5, 8}},
      {"no record", false, 0, 1, {3, 5, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builds the list again for each case, because a successful deletion has shortened it.
    Fill(4, {{3}, {5}, {8}});
    // Reset so that the check below can tell whether this call wrote it.
    ctx()->ws->chapter_count_before = 0;
    record.chapter_index = c.index;
    ctx()->ws->api_record = c.with_record ? &record : nullptr;
    EXPECT_EQ(StgDeleteChapterEntry(ctx()), c.result);
    std::vector<int16_t> pages;
    for (const Entry& e : List()) pages.push_back(e.page);
    EXPECT_EQ(pages, c.pages);
    // A deletion records the length from before it, 3; a refusal leaves the 0.
    EXPECT_EQ(ctx()->ws->chapter_count_before, c.result == 0 ? 3u : 0u);
  }
  // The record is a local variable, while the context lives on into TearDown, so the pointer is
  // taken back here.
  ctx()->ws->api_record = nullptr;
}

TEST_F(ChapterList, DeleteNeedsTheChapterListControl) {
  ApiContextRecord record{1};
  ctx()->ws->api_record = &record;
  Fill(4, {{3}, {5}});
  // Hides the dialogs in the context's own tables only; the static context keeps its count and
  // serves to restore them below.
  ctx()->tables.dialogs.count = 0;  // a table without the chapter dialog
  EXPECT_EQ(StgDeleteChapterEntry(ctx()), 1);
  EXPECT_EQ(Get(kStgIdChapterNum), 2u);
  ctx()->tables.dialogs = StgGetStaticContext()->dialogs;
  // The same call with the same record now succeeds, so the refusal before it came from the dialog
  // table alone.
  EXPECT_EQ(StgDeleteChapterEntry(ctx()), 0);
  EXPECT_EQ(Get(kStgIdChapterNum), 1u);
  ctx()->ws->api_record = nullptr;
}

TEST_F(ChapterList, ClearAndCompare) {
  Fill(4, {{3, 0, 2, 1}, {5, 0, 2, 1}});
  std::vector<StgChapterEntry> copy(static_cast<StgChapterEntry*>(ctx()->ws->chapter_array),
                                    static_cast<StgChapterEntry*>(ctx()->ws->chapter_array) + 5);
  // Points into the context's own array, while the copy is changed step by step below.
  const StgChapterEntry* live = StgGetChapterEntry(ctx(), 0);
  // 0 means equal and 1 means different; the result gives no order.
  EXPECT_EQ(StgCompareChapterLists(ctx(), live, copy.data()), 0);
  // The texts are not compared; page, kind, tray and print mode are.
  copy[1].range[0] = u'x';
  EXPECT_EQ(StgCompareChapterLists(ctx(), live, copy.data()), 0);
  // Loops over pointers to members, which need one common type. The print mode has another type
  // and is changed separately below.
  for (auto field : {&StgChapterEntry::page, &StgChapterEntry::tray}) {
    auto changed = copy;
    changed[1].*field += 1;
    EXPECT_EQ(StgCompareChapterLists(ctx(), live, changed.data()), 1);
  }
  auto changed = copy;
  changed[0].print = 2;
  EXPECT_EQ(StgCompareChapterLists(ctx(), live, changed.data()), 1);
  // A missing list counts as different, not as an error of its own.
  EXPECT_EQ(StgCompareChapterLists(ctx(), live, nullptr), 1);

  EXPECT_EQ(StgClearChapterList(ctx()), 0);
  EXPECT_EQ(Get(kStgIdChapterNum), 0u);
  // Clearing records the earlier length, just as deleting does.
  EXPECT_EQ(ctx()->ws->chapter_count_before, 2u);
  // Raises the count again to look behind it: the entries read as zero, so clearing wiped the
  // array and did not merely hide it.
  Set(kStgIdChapterNum, 2);
  EXPECT_EQ((List()), (std::vector<Entry>{{0}, {0}}));
}

TEST_F(ChapterList, TrayIndexTable) {
  const StgChapterTrayRow* rows = StgGetChapterTrayTable();
  size_t n = 0;
  // A code of 0 ends the table, so the count can be compared with the row constant that other code
  // relies on.
  while (rows[n].code != 0) {
    EXPECT_EQ(rows[n].zero, 0u);
    EXPECT_EQ(rows[n].code, rows[n].code2);
    ++n;
  }
  EXPECT_EQ(n, kStgChapterTrayRows);
  struct Case {
    uint32_t code;
    uint32_t index;
  };
  const Case cases[] = {{2, 0},       {3, 1},     {7, 25},  {13113, 25}, {13551, 286},
                        {13552, 299}, {13627, 4}, {999, 0}, {0, 0},      {13552 + 0x10000, 299}};
  // An unknown code gives 0, the same index as code 2, so a result of 0 does not prove that the
  // code is known. Only the low 16 bits count: 13552 + 0x10000 finds the row of 13552.
  for (const Case& c : cases) EXPECT_EQ(StgLookupChapterTrayPair(c.code), c.index) << c.code;
  // A chapter tray goes through wdmChapterTray's list to its code; a value
  // the list does not offer is its own code.
  const std::pair<uint32_t, uint32_t> trays[] = {{1, 0},   {3, 1},  {2, 2},   {256, 3},
                                                 {11, 25}, {4, 28}, {823, 29}};
  // Tray 2 maps to 2, although looking up code 2 directly gives 0. The value of the tray setting
  // and the code in the table are different numbers and must not be mixed up.
  for (const auto& [tray, index] : trays)
    EXPECT_EQ(StgMapChapterTrayValue(ctx(), tray), index) << tray;
}

TEST_F(ChapterList, ChapterSettingIds) {
  // Starts below and ends above the block 996 to 1009, so both of its edges are tested from either
  // side.
  for (uint32_t id = 990; id <= 1012; ++id) {
    const StgItemRow* row = StgFindEntry(&ctx()->tables, id);
    EXPECT_EQ(StgIsChapterSettingId(row), id >= 996 && id <= 1009 ? 1 : 0) << id;
    // Expects 1 throughout the loop, for the ids outside the block as well.
    EXPECT_EQ(StgCheckChapterIdBound(ctx(), row), 1);
  }
  EXPECT_EQ(StgIsChapterSettingId(nullptr), 0);
}

// --- Page lists ------------------------------------------------------------------------

struct Item {
  // The first page of the item; a kept range has its last page only in the text.
  int32_t number = 0;
  std::u16string text;
  bool operator==(const Item&) const = default;
};

// Narrows the text one character at a time, which is enough for the digits and dashes of these
// lists.
void PrintTo(const Item& i, std::ostream* os) {
  *os << i.number << " \"" << std::string(i.text.begin(), i.text.end()) << "\"";
}

// Joins the two parallel arrays of a page list, numbers and fixed-width texts, into pairs that can
// be compared.
std::vector<Item> Items(const StgPageList& list) {
  std::vector<Item> out;
  for (size_t i = 0; i < list.size(); ++i) out.push_back({list.numbers[i], list.text(i)});
  return out;
}

class PageList : public ::testing::Test {
 protected:
  // The overrides are not part of h_, so they would outlast this test without the call.
  void TearDown() override { stg_test::ClearFeatureOverrides(); }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(h_.ctx(), id, v)); }
  stg_testing::HandContext h_;
};

// This check looks at single characters only. It accepts "1,3-5," and the empty text; whether the
// items make sense is left to the parser.
TEST_F(PageList, CharacterCheck) {
  struct Case {
    std::u16string text;
    bool feature_bit_9 = false;
    uint32_t message = 0;
  };
  // Bit 9 changes which message a bad character gives, 12047 in place of 12049, but a good text
  // passes with the bit set as well.
  const Case cases[] = {
      {.text = u"1,3-5,"},
      {.text = u""},
      {.text = u"1 2", .message = 12049},
      {.text = u"1;2", .feature_bit_9 = true, .message = 12047},
      {.text = u"3-5a", .message = 12049},
      {.text = u"\uFF11", .message = 12049},  // a full-width digit
      {.text = u"1,3-5", .feature_bit_9 = true, .message = 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    // Set in every round, also to false, so that a case does not inherit the bit from the one
    // before.
    stg_test::OverrideFeatureBit(9, c.feature_bit_9);
    EXPECT_EQ(StgCheckPageListChars(c.text), c.message);
  }
}

// Kinds 0 and 2 expand a range into its pages, while kind 3 keeps it as one item. The results come
// back in page order whatever the order of the text, and any malformed item refuses the whole
// list.
TEST_F(PageList, Parse) {
  struct Case {
    const char* name = "";
    std::u16string text;
    uint8_t kind = 0;
    // The entry limit for the case. It counts items after expansion, so 1-3,9 needs four places
    // under kind 0.
    uint32_t max = 64;
    uint32_t message = 0;
    std::vector<Item> items = {};  // in page order
  };
  // "1,1,...": 512 characters fill the edit, 514 are more than it holds.
  std::u16string full_list;
  // 256 pairs of "1," make 512 characters. Repeated pages count once, so this long text needs just
  // one entry, and only its length is at its limit.
  for (int i = 0; i < 256; ++i) full_list += u"1,";
  const std::u16string long_list = full_list + u"1,";
  // 5-3 is turned round to 3-5, and 4-4 under kind 3 becomes the plain page 4. One comma at the
  // end is allowed, but an empty item anywhere else is not. Valid pages run from 1 to 30000, and
  // digits too long for a 32-bit number are refused instead of wrapping round to a valid page.
  const Case cases[] = {
      {.name = "pages and a range, expanded",
       .text = u"1,3-5",
       .items = {{1, u"1"}, {3, u"3"}, {4, u"4"}, {5, u"5"}}},
      {.name = "pages and a range, kind 3",
       .text = u"1,3-5",
       .kind = 3,
       .items = {{1, u"1"}, {3, u"3-5"}}},
      {.name = "a reversed range", .text = u"5-3", .items = {{3, u"3"}, {4, u"4"}, {5, u"5"}}},
      {.name = "a reversed range, kind 3", .text = u"5-3", .kind = 3, .items = {{3, u"3-5"}}},
      {.name = "a range of one page, kind 3", .text = u"4-4", .kind = 3, .items = {{4, u"4"}}},
      {.name = "kinds 1 and 2 expand too",
       .text = u"7-8",
       .kind = 2,
       .items = {{7, u"7"}, {8, u"8"}}},
      {.name = "a repeated page counts once", .text = u"3,3", .items = {{3, u"3"}}},
      {.name = "a page inside an expanded range",
       .text = u"4,3-5",
       .items = {{3, u"3"}, {4, u"4"}, {5, u"5"}}},
      {.name = "the first page of a kept range counts once",
       .text = u"3-5,3",
       .kind = 3,
       .items = {{3, u"3-5"}}},
      {.name = "a trailing comma", .text = u"1,", .items = {{1, u"1"}}},
      {.name = "an empty list", .text = u""},
      {.name = "the last page", .text = u"30000", .items = {{30000, u"30000"}}},
      {.name = "leading zeros", .text = u"007", .items = {{7, u"7"}}},
      {.name = "sorted, ranges first in the text",
       .text = u"9,2,5-6",
       .kind = 3,
       .items = {{2, u"2"}, {5, u"5-6"}, {9, u"9"}}},
      {.name = "two dashes", .text = u"3-5-7", .message = 10073},
      {.name = "a leading dash", .text = u"-5", .message = 10073},
      {.name = "a trailing dash", .text = u"3-", .message = 10073},
      {.name = "a double dash", .text = u"3--5", .message = 10073},
      {.name = "a leading comma", .text = u",3-5", .message = 10073},
      {.name = "an empty item", .text = u"1,,2", .message = 10073},
      {.name = "a comma alone", .text = u",", .message = 10073},
      {.name = "two trailing commas", .text = u"1,,", .message = 10073},
      {.name = "page 0", .text = u"0", .message = 10073},
      {.name = "a range from 0", .text = u"0-3", .kind = 3, .message = 10073},
      {.name = "page 30001", .text = u"30001", .message = 10073},
      {.name = "over-long digits", .text = u"99999999999999999999999", .message = 10073},
      {.name = "over-long digits in a range", .text = u"2-4294967297", .message = 10073},
      {.name = "as many characters as the edit holds", .text = full_list, .items = {{1, u"1"}}},
      {.name = "more characters than the edit holds", .text = long_list, .message = 10073},
      {.name = "pages up to the capacity",
       .text = u"1-3",
       .max = 3,
       .items = {{1, u"1"}, {2, u"2"}, {3, u"3"}}},
      {.name = "pages over the capacity", .text = u"1-3,9", .max = 3, .message = 10065},
      {.name = "ranges over the capacity",
       .text = u"1-2,4-5,7-8",
       .kind = 3,
       .max = 2,
       .message = 10065},
      {.name = "the capacity never exceeds 512", .text = u"1-513", .max = 600, .message = 10065},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdChapterKind, c.kind);
    Set(kStgIdChapterMax, c.max);
    StgPageList list;
    // Leaves an old number and a text in the list, to show that the parser empties it first, also
    // when it then refuses the text.
    list.numbers = {42};  // a list is emptied first
    list.texts.assign(kStgChapterRangeChars, u'x');
    ASSERT_EQ(StgReadPageList(h_.ctx(), c.text, &list), c.message);
    // The refused cases name no items, so this line also demands an empty list after an error.
    EXPECT_EQ(Items(list), c.items);
    // Numbers and texts must stay in step, one slot of fixed width for each number.
    EXPECT_EQ(list.texts.size(), list.size() * kStgChapterRangeChars);
  }
}

TEST_F(PageList, CapacityOf512) {
  Set(kStgIdChapterKind, 0);
  Set(kStgIdChapterMax, 600);
  StgPageList list;
  // One page and a range of 511 make exactly 512 items, which still fit although the setting says
  // 600. Page 30000 comes first in the text and must end up last.
  ASSERT_EQ(StgReadPageList(h_.ctx(), u"30000,1-511", &list), 0u);
  ASSERT_EQ(list.size(), 512u);
  EXPECT_EQ(list.numbers.front(), 1);
  EXPECT_EQ(list.numbers.back(), 30000);
}

// The texts lie in a separate array, so a sort that moved only the numbers would attach them to
// the wrong pages.
TEST_F(PageList, SortMovesTextsWithTheirNumbers) {
  StgPageList list;
  // A permutation long enough for several gaps.
  for (int32_t i = 0; i < 37; ++i) {
    // 17 and 37 have no common divisor, so each number from 1 to 37 appears once, in a mixed order
    // that begins 1, 18, 35, 15.
    const int32_t n = (i * 17) % 37 + 1;
    // The letter is computed from the number, so a text can be matched to its number after the
    // sort: 1 gives B and 18 gives S.
    const std::u16string t = u"p" + std::u16string(1, static_cast<char16_t>(u'A' + n % 26));
    list.numbers.push_back(n);
    std::u16string padded = t;
    // The sort moves whole slots, so the short text is padded to the full width first.
    padded.resize(kStgChapterRangeChars, 0);
    list.texts.insert(list.texts.end(), padded.begin(), padded.end());
  }
  StgSortPageList(&list);
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // As the numbers are 1 to 37 without gaps, position i must hold i + 1 after the sort.
    EXPECT_EQ(list.numbers[i], static_cast<int32_t>(i + 1));
    // Works the letter out again from the position, which shows that the text travelled with its
    // number.
    EXPECT_EQ(std::u16string(list.text(i)),
              u"p" + std::u16string(1, static_cast<char16_t>(u'A' + (i + 1) % 26)));
  }
}

}  // namespace
