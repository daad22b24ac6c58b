// The header-and-footer and copy-protection status codes through the
// dispatcher, each record in a guarded buffer of its documented size.
#include "exclude/status/api_status_page_marks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/status/api_status.h"
#include "platform/user/installed_fonts.h"
#include "tests/exclude/status/api_status_fixture.h"

namespace api_testing {
namespace {

constexpr uint32_t kHeaderFooter = 47;
constexpr uint32_t kCopyProtect = 55;

class PageMarksStatusTest : public StatusTest {
 protected:
  // A header-and-footer record with the parts, the font and the date part's
  // position and form.
  Record HeaderFooter(uint32_t version, uint32_t parts, const std::string& font) {
    Record r(kHeaderFooter, version);
    r.U32(4, parts);
    r.Text(8, font);
    r.U32(40, 10);
    r.U32(44, 1);
    r.U32(48, 2);
    return r;
  }
  int32_t Set(Record* r, uint32_t code) {
    const int32_t result = ApiSetStatus(handle_, static_cast<int32_t>(code), r->data(), nullptr, 1);
    EXPECT_TRUE(r->GuardsIntact());
    return result;
  }
};

// The parts field keeps bits 0-2 only, written back into the caller's
// record even when the set fails afterwards.
TEST_F(PageMarksStatusTest, PartsAreMaskedInTheCallersRecord) {
  Record r = HeaderFooter(2, 0x0F, "DejaVu Sans");
  EXPECT_EQ(Set(&r, kHeaderFooter), -1);
  EXPECT_EQ(r.U32(4), 7u);
}

// No part on: the three switches are written 0, and the margin function and
// the font are left alone.
TEST_F(PageMarksStatusTest, NoPartOnTurnsThePartsOffOnly) {
  for (uint32_t id : {kStgIdHFFuncSelectDate, kStgIdHFFuncSelectPage, kStgIdHFFuncSelectString})
    ASSERT_TRUE(StgSetValue(ctx_, id, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
  const uint64_t point = Value(kStgIdHFFontPoint);
  Record r = HeaderFooter(1, 0x10, "");
  ASSERT_EQ(Set(&r, kHeaderFooter), 0) << LastError();
  EXPECT_EQ(r.U32(4), 0u);
  for (uint32_t id : {kStgIdHFFuncSelectDate, kStgIdHFFuncSelectPage, kStgIdHFFuncSelectString})
    EXPECT_EQ(Value(id), 0u);
  EXPECT_EQ(Value(kStgIdFuncSelectMargin), 0u);
  EXPECT_EQ(Value(kStgIdHFFontPoint), point);
}

// With a part on the font must be an installed TrueType face (last error
// 8); a position the demo's description does not allow (it has six) fails
// first.
TEST_F(PageMarksStatusTest, FontAndFormChecks) {
  Record outside = HeaderFooter(1, 1, "NoSuchFace");
  outside.U32(44, 6);
  EXPECT_EQ(Set(&outside, kHeaderFooter), -1);
  EXPECT_EQ(LastError(), 7);
  for (const char* font : {"", "NoSuchFace", "@DejaVu Sans"}) {
    SCOPED_TRACE(font);
    Record r = HeaderFooter(1, 1, font);
    EXPECT_EQ(Set(&r, kHeaderFooter), -1);
    EXPECT_EQ(LastError(), 8);
    EXPECT_EQ(Value(kStgIdFuncSelectMargin), 0u);
  }
  // A date form the node refuses.
  Record form = HeaderFooter(1, 1, "DejaVu Sans");
  form.U32(48, 9);
  EXPECT_EQ(Set(&form, kHeaderFooter), -1);
  EXPECT_EQ(LastError(), 7);
}

// On the demo printer, the text of form 2 is kept up to 32 characters and
// read back by the get; a longer one, which the setting cannot hold, is
// refused and nothing of the set stays.
TEST_F(PageMarksStatusTest, HeaderFooterTextUpTo32Characters) {
  ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Sans", u"DejaVuSans.ttf"));
  struct Case {
    const char* name = "";
    std::string text;
    bool taken = false;
  };
  const Case cases[] = {
      {.name = "one character", .text = "Q", .taken = true},
      {.name = "32 characters", .text = std::string(31, 'x') + "z", .taken = true},
      {.name = "33 characters", .text = std::string(33, 'x'), .taken = false},
      {.name = "35, the record's most", .text = std::string(35, 'x'), .taken = false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ApiWriteTextSetting(ctx_, kStgIdHFString, "kept"));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdHFFuncSelectString, 0));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectMargin, 0));
    Record r(kHeaderFooter, 1);
    r.U32(4, 4);
    r.Text(8, "DejaVu Sans");
    r.U32(40, 10);
    r.U32(60, 1);
    r.U32(64, 2);
    r.Text(68, c.text);
    EXPECT_EQ(Set(&r, kHeaderFooter), c.taken ? 0 : -1) << LastError();
    EXPECT_EQ(ApiTextSettingAnsi(ctx_, kStgIdHFString), c.taken ? c.text : "kept");
    EXPECT_EQ(Value(kStgIdHFFuncSelectString), c.taken ? 1u : 0u);
    EXPECT_EQ(Value(kStgIdFuncSelectMargin), c.taken ? 1u : 0u);
    Record got(kHeaderFooter, 1);
    ASSERT_EQ(ApiGetStatus(handle_, kHeaderFooter, got.data(), 1), 104);
    EXPECT_EQ(got.TextAt(68), c.taken ? c.text : "kept");
    EXPECT_TRUE(got.GuardsIntact());
  }
}

// A get of version 1 answers 104, version 2 108, version 0 0; version 2
// below level 10 is refused with last error 6.
TEST_F(PageMarksStatusTest, HeaderFooterGet) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdHFFuncSelectPage, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdHFPagePosi, 3));
  Record v1(kHeaderFooter, 1);
  EXPECT_EQ(ApiGetStatus(handle_, kHeaderFooter, v1.data(), 1), 104);
  EXPECT_EQ(v1.U32(4), 2u);
  EXPECT_EQ(v1.U32(52), 3u);
  EXPECT_TRUE(v1.GuardsIntact());
  Record v2(kHeaderFooter, 2);
  EXPECT_EQ(ApiGetStatus(handle_, kHeaderFooter, v2.data(), 2), 108);
  EXPECT_TRUE(v2.GuardsIntact());
  // Version 0 fills the version-1 fields and answers 0; the version field
  // reads the driver's 2 and the order field is left alone.
  Record v0(kHeaderFooter, 0);
  v0.U32(104, 0xEEEE);
  EXPECT_EQ(ApiGetStatus(handle_, kHeaderFooter, v0.data(), 0), 0);
  EXPECT_EQ(v0.U32(0), 2u);
  EXPECT_EQ(v0.U32(4), 2u);
  EXPECT_EQ(v0.U32(52), 3u);
  EXPECT_EQ(v0.U32(104), 0xEEEEu);
  EXPECT_TRUE(v0.GuardsIntact());
  InitLevel(9);
  Record early(kHeaderFooter, 2);
  EXPECT_EQ(ApiGetStatus(handle_, kHeaderFooter, early.data(), 2), -1);
  EXPECT_EQ(LastError(), 6);
  EXPECT_TRUE(early.GuardsIntact());
}

// Copy protection: mode 0 turns the switch off. The copy-guard and pattern
// settings have no description key, so the re-import at the end of every
// set puts them back on their defaults: mode 1 fails its check and is
// rolled back. An unknown mode fails.
TEST_F(PageMarksStatusTest, CopyGuardModes) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectCopyProtect, 1));
  Record off(kCopyProtect, 1);
  ASSERT_EQ(Set(&off, kCopyProtect), 0) << LastError();
  EXPECT_EQ(Value(kStgIdFuncSelectCopyProtect), 0u);
  const std::vector<uint8_t> before(ctx_->block->bytes, ctx_->block->bytes + 1236);
  for (uint32_t mode : {1u, 4u}) {
    SCOPED_TRACE(mode);
    Record r(kCopyProtect, 1);
    r.U32(4, mode);
    EXPECT_EQ(Set(&r, kCopyProtect), -1);
    EXPECT_EQ(LastError(), 7);
    EXPECT_EQ(std::vector<uint8_t>(ctx_->block->bytes, ctx_->block->bytes + 1236), before);
  }
}

// Mode 2 with an empty text: whatever the set accepts, the check needs a
// text, so the set is rolled back and the settings stay as they were.
TEST_F(PageMarksStatusTest, PatternWithoutTextIsRolledBack) {
  const std::vector<uint8_t> before(ctx_->block->bytes, ctx_->block->bytes + 1236);
  Record r(kCopyProtect, 1);
  r.U32(4, 2);
  r.Text(89, "DejaVu Sans");
  EXPECT_EQ(Set(&r, kCopyProtect), -1);
  EXPECT_EQ(std::vector<uint8_t>(ctx_->block->bytes, ctx_->block->bytes + 1236), before);
}

}  // namespace
}  // namespace api_testing
