// The list request of the companion tools: every request with good and
// bad indexes, on the demo context's colour-matching and chapter lists.
#include "common/devmode/list_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devmode/chapter_row.h"
#include "common/devmode/color_matching_list.h"
#include "common/env/ini_paths.h"
#include "common/stg/chapter_list.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "tests/support/demo_context.h"

namespace {

// Widens each char to one UTF-16 unit, which is enough because std::to_string yields only ASCII
// digits and a minus sign.
std::u16string Num(int n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

class ListRequest : public stg_testing::DemoContextTest {
 protected:
  // The base set-up must run first because the INI path is derived from ctx_. A fatal assertion
  // there only leaves the base function, so HasFatalFailure() is needed to stop here as well.
  void SetUp() override {
    DemoContextTest::SetUp();
    if (HasFatalFailure()) return;
    ini_ = EnvGetPrivateIniPath(ctx_);
    // The part before the last backslash is the INI file's folder. It has to exist before
    // PutProfiles or PutChapters writes the file.
    ASSERT_TRUE(CreateDirectoryW(ini_.substr(0, ini_.rfind(u'\\')).c_str(), nullptr));
  }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)) << id; }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  // Three colour-matching entries in the display language's sections.
  void PutProfiles() {
    const std::u16string language = EnvGetLanguageCode(ctx_);
    for (int i = 0; i < 3; ++i) {
      // The section name is the fixed word, the index and the language code run together, so each
      // entry has a section of its own.
      const std::u16string section = u"ColorMatching" + Num(i) + language;
      ASSERT_TRUE(EnvIniWriteString(section.c_str(), u"tdmColorMatchingMode",
                                    (u"Profile " + Num(i)).c_str(), ini_.c_str()));
      ASSERT_TRUE(EnvIniWriteString(section.c_str(), u"wdmColorProfilePath",
                                    (u"C:\\P\\" + Num(i) + u".icm").c_str(), ini_.c_str()));
    }
    // The count lives in the section named by the language code alone, apart from the entries it
    // counts.
    ASSERT_TRUE(EnvIniWriteString(language.c_str(), u"CmmCount", u"3", ini_.c_str()));
  }
  // A chapter list of `max` entries with pages 3 and 7 (kind 0) and the
  // range 10-14 (kind 3), in the array and in the private INI.
  void PutChapters(uint32_t max) {
    Set(kStgIdChapterMax, max);
    Set(kStgIdChapterTrayMax, 8);
    // The kind of an inserted entry comes from this setting and not from the record, so it must be
    // set before each group of inserts.
    Set(kStgIdChapterKind, 0);
    Set(kStgIdChapterPrint, 1);
    for (int page : {3, 7}) {
      StgListRequestRecord rec{};
      rec.r[0] = page;
      // The answer 1 only says that the request was carried out. Whether the page went in is told
      // by r[3]: 0 for added, 1 for refused.
      ASSERT_EQ(StgListRequest(ctx_, kStgListChapterInsert, &rec), 1);
      ASSERT_EQ(rec.r[3], 0) << page;
    }
    Set(kStgIdChapterKind, 3);
    StgListRequestRecord range{};
    range.r[0] = 10;
    range.r[2] = 14;
    ASSERT_EQ(StgListRequest(ctx_, kStgListChapterInsert, &range), 1);
    ASSERT_EQ(range.r[3], 0);
    StgWriteChapterList(ctx_, nullptr);
  }
  // Walks the entries by index until the lookup returns null, so an empty list gives an empty
  // vector. A range shows up as its first page only.
  std::vector<int> Pages() {
    std::vector<int> out;
    for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx_, i); ++i)
      out.push_back(e->page);
    return out;
  }
  std::u16string ini_;
};

TEST_F(ListRequest, ColourMatchingCountAndNames) {
  PutProfiles();
  StgListRequestRecord count{};
  ASSERT_EQ(StgListRequest(ctx_, kStgListCmmCount, &count), 1);
  EXPECT_EQ(count.r[0], 3);

  const struct {
    const char* name;
    int32_t index;
    // Capacity counts the terminating zero: with 5, "Profile 1" is cut to the four characters
    // "Prof". Capacity 0 leaves no room even for the zero, so the request is refused.
    size_t capacity;
    int answer;
    std::u16string text;
  } cases[] = {
      {"first", 0, 64, 1, u"Profile 0"},       {"last", 2, 64, 1, u"Profile 2"},
      {"cut to the buffer", 1, 5, 1, u"Prof"}, {"beyond the list", 3, 64, 0, u"untouched"},
      {"negative", -1, 64, 0, u"untouched"},   {"no room", 1, 0, 0, u"untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Two units more than the largest capacity in the table, so the guard at index 64 still lies
    // inside the array.
    WCHAR buffer[66];
    // The known text makes a refused request visible: the buffer must still read "untouched"
    // afterwards.
    WStrCopy(buffer, std::size(buffer), u"untouched");
    // A guard behind the capacity the caller gives.
    if (c.capacity > 0) buffer[c.capacity] = u'#';
    StgListRequestRecord rec{};
    rec.r[0] = c.index;
    rec.text = buffer;
    rec.text_capacity = c.capacity;
    EXPECT_EQ(StgListRequest(ctx_, kStgListCmmName, &rec), c.answer);
    // Only the short buffer has its guard checked. The guard is then replaced by a zero, so that
    // building the string below stops there at the latest.
    if (c.capacity > 0 && c.capacity < 10) {
      EXPECT_EQ(buffer[c.capacity], u'#');
      buffer[c.capacity] = 0;
    }
    EXPECT_EQ(std::u16string(buffer).substr(0, c.text.size()), c.text);
  }
  // A zeroed record has a null text pointer and no capacity, which is refused although index 0
  // exists.
  StgListRequestRecord no_buffer{};
  EXPECT_EQ(StgListRequest(ctx_, kStgListCmmName, &no_buffer), 0);
}

TEST_F(ListRequest, ChapterInsertReadDeleteAndClear) {
  PutChapters(8);
  EXPECT_EQ(Pages(), (std::vector<int>{3, 7, 10}));
  // Inside the range 10-14: refused, the list as it was.
  StgListRequestRecord inside{};
  inside.r[0] = 12;
  // PutChapters leaves the kind at 3, so it is put back to 0 to make 12 a single page.
  Set(kStgIdChapterKind, 0);
  ASSERT_EQ(StgListRequest(ctx_, kStgListChapterInsert, &inside), 1);
  EXPECT_EQ(inside.r[3], 1);
  EXPECT_EQ(Pages(), (std::vector<int>{3, 7, 10}));

  const struct {
    const char* name;
    int32_t index;
    int answer;
    int32_t page, kind, last;
  } reads[] = {
      {"a page", 1, 1, 7, 0, -5},
      {"a range", 2, 1, 10, 3, 14},
      {"beyond the list", 3, 0, -5, -5, -5},
      {"negative", -1, 0, -5, -5, -5},
      {"far beyond", 0x7fffffff, 0, -5, -5, -5},
  };
  for (const auto& c : reads) {
    SCOPED_TRACE(c.name);
    StgListRequestRecord rec{};
    rec.r[0] = c.index;
    // The marker -5 shows which fields a read writes. A failed read leaves them all alone, and a
    // single page leaves r[5] alone because only a range has a last page.
    for (int i = 1; i < 6; ++i) rec.r[i] = -5;
    EXPECT_EQ(StgListRequest(ctx_, kStgListChapterRead, &rec), c.answer);
    EXPECT_EQ(rec.r[1], c.page);
    EXPECT_EQ(rec.r[2], c.kind);
    EXPECT_EQ(rec.r[5], c.last);
  }

  StgListRequestRecord bad{};
  // With three entries the valid indexes are 0 to 2, so 3 is the first one outside. A refused
  // delete leaves both the list and r[1] unchanged.
  bad.r[0] = 3;
  bad.r[1] = -5;
  EXPECT_EQ(StgListRequest(ctx_, kStgListChapterDelete, &bad), 0);
  EXPECT_EQ(bad.r[1], -5);
  bad.r[0] = -1;
  EXPECT_EQ(StgListRequest(ctx_, kStgListChapterDelete, &bad), 0);
  EXPECT_EQ(Pages(), (std::vector<int>{3, 7, 10}));
  StgListRequestRecord del{};
  del.r[0] = 1;
  del.r[1] = -5;
  EXPECT_EQ(StgListRequest(ctx_, kStgListChapterDelete, &del), 1);
  // A successful delete reports 0 in r[1], while clear below reports its 0 in r[0].
  EXPECT_EQ(del.r[1], 0);
  EXPECT_EQ(Pages(), (std::vector<int>{3, 10}));
  EXPECT_EQ(ctx_->ws->api_record, nullptr) << "the lent record is taken back";

  StgListRequestRecord clear{};
  clear.r[0] = -5;
  EXPECT_EQ(StgListRequest(ctx_, kStgListChapterClear, &clear), 1);
  EXPECT_EQ(clear.r[0], 0);
  EXPECT_EQ(Pages(), std::vector<int>{});
}

// A range of one page is written as that page alone.
TEST_F(ListRequest, InsertRangeTexts) {
  Set(kStgIdChapterMax, 8);
  Set(kStgIdChapterKind, 3);
  const struct {
    // A last page of 0 means that no end was given, so {20, 0} becomes the text "20", just as {5,
    // 5} becomes "5".
    int32_t first, last;
    const char16_t* text;
  } cases[] = {{5, 5, u"5"}, {20, 0, u"20"}, {30, 38, u"30-38"}};
  for (const auto& c : cases) {
    StgListRequestRecord rec{};
    rec.r[0] = c.first;
    rec.r[2] = c.last;
    ASSERT_EQ(StgListRequest(ctx_, kStgListChapterInsert, &rec), 1);
    ASSERT_EQ(rec.r[3], 0) << c.first;
  }
  const std::u16string want[] = {u"5", u"20", u"30-38"};
  for (int32_t i = 0; i < 3; ++i) {
    const StgChapterEntry* e = StgGetChapterEntry(ctx_, i);
    ASSERT_NE(e, nullptr);
    // One unit more than the range text can hold, for the terminating zero.
    WCHAR text[kStgChapterRangeChars + 1];
    StgCopyChapterRange(e->range, text, std::size(text));
    EXPECT_EQ(std::u16string(text), want[i]) << i;
  }
}

TEST_F(ListRequest, CompareNeedsListsAsLongAsTheArray) {
  Set(kStgIdChapterMax, 4);
  uint32_t capacity = 0;
  ASSERT_NE(StgGetChapterArray(ctx_, &capacity), nullptr);
  // Each list needs one entry more than the array's capacity. A count equal to the capacity is
  // refused further down.
  std::vector<StgChapterEntry> a(capacity + 1), b(capacity + 1);
  a[0] = b[0] = StgChapterEntry{3, 2, 0, 1, {}};
  Set(kStgIdChapterNum, 1);
  StgListRequestRecord rec{};
  rec.list_a = a.data();
  rec.list_a_count = a.size();
  rec.list_b = b.data();
  rec.list_b_count = b.size();
  // Preset to a value the comparison does not give: r[2] becomes 0 for equal lists and 1 for
  // different ones, and stays -5 when the request is refused.
  rec.r[2] = -5;
  ASSERT_EQ(StgListRequest(ctx_, kStgListChapterCompare, &rec), 1);
  EXPECT_EQ(rec.r[2], 0);
  b[0].tray = 4;
  ASSERT_EQ(StgListRequest(ctx_, kStgListChapterCompare, &rec), 1);
  EXPECT_EQ(rec.r[2], 1);
  rec.list_b_count = capacity;  // one entry short
  rec.r[2] = -5;
  EXPECT_EQ(StgListRequest(ctx_, kStgListChapterCompare, &rec), 0);
  EXPECT_EQ(rec.r[2], -5);
  rec.list_b = nullptr;
  EXPECT_EQ(StgListRequest(ctx_, kStgListChapterCompare, &rec), 0);
}

TEST_F(ListRequest, OtherRequestsAndNoRecord) {
  StgListRequestRecord rec{};
  // Unknown request numbers, a missing record and a missing context all answer 0, the same as a
  // bad index.
  EXPECT_EQ(StgListRequest(ctx_, 7, &rec), 0);
  EXPECT_EQ(StgListRequest(ctx_, 0xffffffffu, &rec), 0);
  EXPECT_EQ(StgListRequest(ctx_, kStgListCmmCount, nullptr), 0);
  EXPECT_EQ(StgListRequest(nullptr, kStgListCmmCount, &rec), 0);
}

}  // namespace
