#include "exclude/pjl/pjl_stamps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/env/settings_file.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/pjl_command_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/demo_stamps.h"
#include "tests/support/guarded_buffer.h"

namespace {

using tavo_test::GuardedBuffer;

std::string Line(const std::string& name, const std::string& value) {
  return "@PJL SET " + name + " = " + value + " \r\n";
}

// The lines of the demo printer's stamps (its description has nodes for the
// page range, the font name and the colour): the text stamp is on every
// page, the image stamp on page 1 only.
const std::string kTextStampLines = Line("WMKORDER", "PAPER") + Line("WMKFONTNAME", "\"Arial\"") +
                                    Line("WMKCOLORR", "128") + Line("WMKCOLORG", "128") +
                                    Line("WMKCOLORB", "128");
const std::string kImageStampLines =
    Line("WMKSTARTPAGE", "1") + Line("WMKENDPAGE", "1") + Line("WMKORDER", "PAPER");

// A list answer: each block with its NUL, then one more NUL.
std::string Blocks(const std::vector<std::string>& blocks) {
  std::string out;
  for (const std::string& b : blocks) out += b + '\0';
  return out + '\0';
}

class PjlStampsTest : public api_testing::ApiPrinterTest {
 protected:
  void SetUp() override {
    api_testing::ApiPrinterTest::SetUp();
    handle_ = ApiGetExclusive("Office");
    ASSERT_NE(handle_, nullptr);
    ctx_ = handle_->context;
  }
  void TearDown() override {
    ApiFreeExclusive(handle_);
    api_testing::ApiPrinterTest::TearDown();
  }
  // The list of `kind` through a buffer of exactly the size asked for.
  std::string List(int kind) {
    int size = -1;
    const int first = ApiGetWaterMarkList(handle_, kind, 0, nullptr, &size);
    EXPECT_EQ(first, size > 0 ? 1 : 0);
    GuardedBuffer buffer(static_cast<size_t>(size));
    EXPECT_EQ(ApiGetWaterMarkList(handle_, kind, buffer.length(), buffer.chars(), &size), 0);
    EXPECT_TRUE(buffer.GuardsIntact());
    return std::string(buffer.chars(), static_cast<size_t>(size));
  }
  // The lines ApiAppendStampLines gives for the context's settings.
  std::string Lines(uint32_t stamp_key) {
    ApiTextBuffer text;
    EXPECT_EQ(ApiTextInit(&text), 0);
    EXPECT_EQ(ApiAppendStampLines(&text, ctx_, stamp_key), 0);
    std::string out(text.bytes, static_cast<size_t>(text.length));
    ApiTextFree(&text);
    return out;
  }
  void SetText(uint32_t id, const char* text) {
    ASSERT_NE(StgSetStringValue(ctx_, StgFindEntry(&ctx_->tables, id), Utf8ToUtf16(text).c_str()),
              nullptr);
  }
  std::vector<BYTE> Block() const {
    return std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + sizeof(StgSettingsBlock));
  }

  ApiExclusiveHandle* handle_ = nullptr;
  StgContext* ctx_ = nullptr;
};

TEST_F(PjlStampsTest, TheTableHoldsItsRowsAndEveryRowAStampSetting) {
  const ApiStampLineTable* table = ApiGetStampLineTable();
  ASSERT_EQ(table->count, 18u);
  // A few rows as the stamp line table gives them.
  struct Row {
    size_t index;
    ApiStampLineEntry want;
  };
  const Row rows[] = {
      {0, {kApiStampText, 0, kApiKindText, kStgIdWmChar}},
      {1, {kApiStampImage, 0, kApiKindText, kStgIdWmImage}},
      {2, {kApiStampBoth, 2, kApiKindOnOff, kStgIdWmPage}},
      {5, {kApiStampBoth, 0, kApiStampFixedLine, 0}},
      {9, {kApiStampImage, 0, kApiKindNumber, kStgIdWmFontScale}},
      {12, {kApiStampText, 0, kApiKindText, kStgIdWmFontName}},
      {17, {kApiStampText, 0, kApiKindNumber, kStgIdWmColorB}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const ApiStampLineEntry& got = table->rows[r.index];
    EXPECT_EQ(got.stamp_key, r.want.stamp_key);
    EXPECT_EQ(got.skip, r.want.skip);
    EXPECT_EQ(got.kind, r.want.kind);
    EXPECT_EQ(got.setting_id, r.want.setting_id);
  }
  EXPECT_STREQ(ApiGetStampLineName(0), "WMKORDER");
  EXPECT_STREQ(ApiGetStampLineName(1), "PAPER");
  EXPECT_EQ(ApiGetStampLineName(2), nullptr);
  // Every other row writes a setting the stamps store keeps, once; only the
  // page switch skips, and only over the page range.
  std::vector<int32_t> seen;
  for (uint64_t i = 0; i < table->count; ++i) {
    SCOPED_TRACE(i);
    const ApiStampLineEntry& row = table->rows[i];
    EXPECT_TRUE(row.stamp_key == kApiStampText || row.stamp_key == kApiStampImage ||
                row.stamp_key == kApiStampBoth);
    EXPECT_EQ(row.skip != 0, row.setting_id == kStgIdWmPage && row.kind != kApiStampFixedLine);
    if (row.kind == kApiStampFixedLine) continue;
    const StgItemRow* item = StgFindEntry(&ctx_->tables, static_cast<uint32_t>(row.setting_id));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(EnvIsStampEntry(item)) << "a stamp member";
    EXPECT_EQ(std::count(seen.begin(), seen.end(), row.setting_id), 0);
    seen.push_back(row.setting_id);
  }
  EXPECT_EQ(table->rows[3].setting_id, kStgIdWmStartPage);
  EXPECT_EQ(table->rows[4].setting_id, kStgIdWmEndPage);
}

TEST_F(PjlStampsTest, TheDemoStampsAsLines) {
  ASSERT_TRUE(stg_testing::StoreDemoStamps(ctx_));
  EXPECT_EQ(List(0), Blocks({kTextStampLines}));
  EXPECT_EQ(List(1), Blocks({kImageStampLines}));
  // Each stamp of the kind gives its own block.
  ASSERT_TRUE(EnvLoadStamp(ctx_, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmStartPage, 2));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmEndPage, 5));
  ASSERT_TRUE(EnvStoreStamp(ctx_, 2));
  EXPECT_EQ(List(1), Blocks({kImageStampLines, Line("WMKSTARTPAGE", "2") + Line("WMKENDPAGE", "5") +
                                                   Line("WMKORDER", "PAPER")}));
}

TEST_F(PjlStampsTest, ThePageRangeFollowsThePageSwitch) {
  struct Case {
    const char* name;
    uint64_t page;
    uint32_t stamp_key;
    std::string want;
  };
  const std::string text_tail =
      Line("WMKCOLORR", "0") + Line("WMKCOLORG", "0") + Line("WMKCOLORB", "0");
  const Case cases[] = {
      {"image stamp on every page", 0, kApiStampImage, Line("WMKORDER", "PAPER")},
      {"image stamp on pages 3 to 7", 1, kApiStampImage,
       Line("WMKSTARTPAGE", "3") + Line("WMKENDPAGE", "7") + Line("WMKORDER", "PAPER")},
      {"text stamp on every page", 0, kApiStampText, Line("WMKORDER", "PAPER") + text_tail},
      {"text stamp on pages 3 to 7", 1, kApiStampText,
       Line("WMKSTARTPAGE", "3") + Line("WMKENDPAGE", "7") + Line("WMKORDER", "PAPER") + text_tail},
  };
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmStartPage, 3));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmEndPage, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmPage, c.page));
    SetText(kStgIdWmFontName, "");  // an empty text gives no line
    EXPECT_EQ(Lines(c.stamp_key), c.want + '\0') << "one block, its NUL counted";
  }
}

TEST_F(PjlStampsTest, AFontNameCannotEndItsQuotesOrStartALine) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmPage, 0));
  struct Case {
    const char* name;
    const char* font;
    const char* want;  // the font line's value
  };
  const Case cases[] = {
      {"plain", "Arial", "\"Arial\""},
      {"a quote inside", "Ar\"ial", "\"Ar'ial\""},
      {"a line break and a PJL line", "A\r\n@PJL SET X=1", "\"A@PJL SET X=1\""},
      {"only control bytes", "\t\x01", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetText(kStgIdWmFontName, c.font);
    const std::string lines = Lines(kApiStampText);
    const std::string font_line = c.want != nullptr ? Line("WMKFONTNAME", c.want) : "";
    EXPECT_EQ(lines, Line("WMKORDER", "PAPER") + font_line + Line("WMKCOLORR", "0") +
                         Line("WMKCOLORG", "0") + Line("WMKCOLORB", "0") + '\0');
  }
}

TEST_F(PjlStampsTest, AnswersFollowTheBufferProtocolAndLeaveNoTrace) {
  // No stamps: nothing, size 0.
  GuardedBuffer none(8);
  int size = -1;
  EXPECT_EQ(ApiGetWaterMarkList(handle_, 0, none.length(), none.chars(), &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_TRUE(none.Untouched());

  ASSERT_TRUE(stg_testing::StoreDemoStamps(ctx_));
  const std::vector<BYTE> before = Block();
  const std::string want = Blocks({kTextStampLines});
  // One byte short: 1, the size, nothing copied.
  GuardedBuffer shorter(want.size() - 1);
  EXPECT_EQ(ApiGetWaterMarkList(handle_, 0, shorter.length(), shorter.chars(), &size), 1);
  EXPECT_EQ(size, static_cast<int>(want.size()));
  EXPECT_TRUE(shorter.Untouched());
  EXPECT_EQ(ApiGetWaterMarkList(handle_, 0, 0, nullptr, nullptr), 1) << "no size out";
  GuardedBuffer exact(want.size());
  EXPECT_EQ(ApiGetWaterMarkList(handle_, 0, exact.length(), exact.chars(), &size), 0);
  EXPECT_EQ(std::string(exact.chars(), want.size()), want);
  EXPECT_TRUE(exact.GuardsIntact());
  // The stamps were loaded into the context only to be read.
  EXPECT_EQ(Block(), before);

  ApiExclusiveHandle forged{};
  EXPECT_EQ(ApiGetWaterMarkList(&forged, 0, exact.length(), exact.chars(), &size), -1);
  EXPECT_EQ(ApiGetWaterMarkList(nullptr, 1, exact.length(), exact.chars(), &size), -1);
}

TEST_F(PjlStampsTest, AStampWithoutItsSectionIsLeftOut) {
  ASSERT_TRUE(stg_testing::StoreDemoStamps(ctx_));
  // The count says four stamps; stamps 2 and 3 have no section. Neither
  // the stamp before them nor the settings the context holds (here the
  // text stamp) may stand in for them.
  ASSERT_TRUE(EnvSetStampCount(ctx_, 4));
  for (uint32_t held : {1u, 0u}) {
    SCOPED_TRACE(held);
    ASSERT_TRUE(EnvLoadStamp(ctx_, held));
    EXPECT_EQ(List(0), Blocks({kTextStampLines}));
    EXPECT_EQ(List(1), Blocks({kImageStampLines}));
  }
}

TEST_F(PjlStampsTest, ACountPastTheStampNumbersListsNoMore) {
  ASSERT_TRUE(stg_testing::StoreDemoStamps(ctx_));
  // A text stamp stored at 300: the count becomes 301, but no stamp that
  // high can be chosen (tdmWmID holds one byte), so the list ends below 256.
  ASSERT_TRUE(EnvLoadStamp(ctx_, 0));
  ASSERT_TRUE(EnvStoreStamp(ctx_, 300));
  ASSERT_EQ(EnvGetStampCount(ctx_), 301u);
  EXPECT_EQ(List(0), Blocks({kTextStampLines}));
}

}  // namespace
