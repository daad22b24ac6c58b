// Two-pass job text through the bounded writer, and the text blocks.
#include "gr64/stream/gr_output_blocks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gr64/stream/gr_text_writer.h"
#include "tests/gr64/gr_stream_fixture.h"

namespace {

using gr_test::StreamTest;

// A producer as the command templates are: the same parts in both passes.
void Produce(GrTextWriter* w, const std::vector<std::string>& parts) {
  for (const std::string& p : parts) w->Append(p);
}

TEST(GrTextWriter, MeasureAndFillAgreeAndNothingPassesTheCapacity) {
  const std::vector<std::vector<std::string>> fixtures = {
      {},
      {""},
      {"@PJL SET JOBNAME = \"report\"\r\n"},
      {"\x1B%-12345X", "@PJL JOB\r\n", "", "@PJL ENTER LANGUAGE = X\r\n"},
      {std::string(5000, 'x'), "y"},
  };
  for (const auto& parts : fixtures) {
    SCOPED_TRACE(parts.size());
    GrTextWriter measure;
    Produce(&measure, parts);
    ASSERT_TRUE(measure.ok());
    const uint32_t length = measure.position();
    // Guard bytes behind the buffer.
    std::vector<uint8_t> buffer(length + 8, 0xEE);
    GrTextWriter fill(buffer.data(), length);
    Produce(&fill, parts);
    EXPECT_TRUE(fill.ok());
    EXPECT_EQ(fill.position(), length);
    std::string joined;
    for (const auto& p : parts) joined += p;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), joined);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + length, buffer.end()),
              std::vector<uint8_t>(8, 0xEE));
  }
}

TEST(GrTextWriter, AnOverflowIsRefusedAndTheWriterStaysFailed) {
  uint8_t buffer[8];
  std::memset(buffer, 0xEE, sizeof(buffer));
  GrTextWriter w(buffer, 6);
  EXPECT_TRUE(w.Append("abcd"));
  // The zero that follows a part lands inside the capacity only.
  EXPECT_EQ(buffer[4], 0);
  EXPECT_FALSE(w.Append("efg"));  // one byte too many: nothing of it written
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
  EXPECT_EQ(buffer[5], 0xEE);
  EXPECT_FALSE(w.Append("e"));  // would fit, but the text is already wrong
  EXPECT_FALSE(w.ok());
  EXPECT_EQ(w.position(), 4u);

  GrTextWriter exact(buffer, 6);
  EXPECT_TRUE(exact.Append("abcdef"));
  EXPECT_EQ(buffer[6], 0xEE);  // no terminating zero past the capacity
}

// Template callbacks of the shapes the block writer must handle.
int g_measure_extra = 0;  // what the fill writes beyond its measure
const char* g_text = "";
int TextTemplate(StgContext*, int flag, BYTE* buffer, uint32_t* length) {
  const std::string text = g_text;
  if (flag == 0 || buffer == nullptr) {
    *length = static_cast<uint32_t>(text.size());
    return text.empty() ? 0 : 1;
  }
  GrTextWriter w(buffer, static_cast<uint32_t>(flag));
  w.Append(text);
  for (int i = 0; i < g_measure_extra; ++i) w.Append("+");
  *length = w.position();
  return w.ok() ? 0 : -1;
}
int FailingTemplate(StgContext*, int, BYTE*, uint32_t*) { return -1; }
// Fills fewer bytes than it measured: the block would carry stale bytes.
int ShortTemplate(StgContext*, int flag, BYTE*, uint32_t* length) {
  *length = flag == 0 ? 10 : 9;
  return 0;
}

class GrCommandBlock : public StreamTest {};

TEST_F(GrCommandBlock, TheBlockCarriesTheTemplateTextWithItsLength) {
  g_measure_extra = 0;
  g_text = "@PJL JOB\r\n";
  ASSERT_TRUE(GrWriteCommandBlock(out_, nullptr, kGrBlockJobStart, TextTemplate));
  std::string want("\xF3\0\0\0\x0A\0\0\0", 8);
  want += "@PJL JOB\r\n";
  EXPECT_EQ(std::string(fake_.bytes.begin(), fake_.bytes.end()), want);

  fake_ = {};
  g_text = "";
  ASSERT_TRUE(GrWriteCommandBlock(out_, nullptr, kGrBlockPageEnd, TextTemplate));
  EXPECT_EQ(fake_.bytes, (std::vector<uint8_t>{0xF1, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GrCommandBlock, AFailedPassOrAFillThatDiffersFromTheMeasureWritesNothing) {
  const size_t before = platform::test::LiveAllocationCount();
  struct Case {
    const char* name;
    GrTemplateCallback callback;
    int extra;
  } cases[] = {
      {.name = "the measure fails", .callback = FailingTemplate, .extra = 0},
      {.name = "the fill would write one byte more", .callback = TextTemplate, .extra = 1},
      {.name = "the fill writes fewer", .callback = ShortTemplate, .extra = 0},
  };
  g_text = "@PJL EOJ\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_measure_extra = c.extra;
    EXPECT_FALSE(GrWriteCommandBlock(out_, nullptr, kGrBlockPageStart, c.callback));
    EXPECT_TRUE(fake_.bytes.empty());
    EXPECT_EQ(platform::test::LiveAllocationCount(), before);
  }
  g_measure_extra = 0;
  platform::test::FailNthAllocation(1);
  EXPECT_FALSE(GrWriteCommandBlock(out_, nullptr, kGrBlockPageStart, TextTemplate));
  EXPECT_TRUE(fake_.bytes.empty());
}

TEST_F(GrCommandBlock, ThePageStartBlockIsFollowedByTheEmptyPageDataBlock) {
  ASSERT_TRUE(GrWritePageStartBlock(out_, nullptr));
  EXPECT_EQ(fake_.bytes, (std::vector<uint8_t>{0xF4, 0, 0, 0, 0, 0, 0, 0,  //
                                               0xF0, 0, 0, 0, 0, 0, 0, 0}));
  fake_ = {};
  fake_.refuse_call = 1;
  EXPECT_FALSE(GrWritePageStartBlock(out_, nullptr));
  EXPECT_EQ(pdev_->flags & kGrFlagOutputFailed, kGrFlagOutputFailed);
}

}  // namespace
