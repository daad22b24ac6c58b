// The watermark definition (status code 16) through the dispatcher: the
// field checks, the kind-128 gates, the font and file tests, and the
// definition kept as stamp 256 while the handle's settings stay as they
// were. Every record sits in a guarded buffer of its documented size.
#include "exclude/status/api_status_watermark_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/status/api_status_watermark.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/user/installed_fonts.h"
#include "tests/exclude/status/api_status_fixture.h"

namespace api_testing {
namespace {

constexpr uint32_t kWatermark = 16;

class WatermarkRecordTest : public StatusTest {
 protected:
  void SetUp() override {
    StatusTest::SetUp();
    ASSERT_TRUE(platform::RegisterTrueTypeFont(u"DejaVu Sans", u"DejaVuSans.ttf"));
    ASSERT_TRUE(platform::RegisterTrueTypeFont(u"@DejaVu Sans", u"DejaVuSans.ttf"));
    std::string bitmap(64, '\0');
    bitmap[0] = 'B', bitmap[1] = 'M', bitmap[14] = 40;
    Put(u"C:\\_tavo\\info40.bmp", bitmap);
    bitmap[14] = 12;
    Put(u"C:\\_tavo\\core12.bmp", bitmap);
    Put(u"C:\\_tavo\\form.KPO", "options");
  }
  static void Put(const char16_t* path, const std::string& bytes) {
    const auto host = platform::MapPath(path);
    ASSERT_TRUE(host);
    ASSERT_TRUE(platform::WriteFileAtomic(*host, bytes));
  }
  // A text watermark "DRAFT" in DejaVu Sans at 36 points, centred, red.
  static Record TextRecord(uint32_t version) {
    Record r(kWatermark, version);
    r.U32(4, 1);    // text
    r.U32(28, 1);   // red
    r.U32(32, 50);  // density
    r.U32(36, 36);  // points
    r.Text(44, "DRAFT");
    r.Text(77, "DejaVu Sans");
    return r;
  }
  static Record ImageRecord(uint32_t kind, const char* path) {
    Record r(kWatermark, 1);
    r.U32(4, kind);
    r.U32(36, 100);  // scale
    r.Text(109, path);
    return r;
  }
  int32_t Set(Record& r) {
    const int32_t result = ApiSetStatus(handle_, kWatermark, r.data(), nullptr, 1);
    EXPECT_TRUE(r.GuardsIntact());
    return result;
  }
  // The handle's watermark settings: every setting a stamp keeps, texts as
  // their text.
  std::vector<std::string> WatermarkSettings() const {
    std::vector<std::string> values;
    std::vector<uint32_t> ids = {kStgIdWmKind, kStgIdWmID, kStgIdFuncSelectWaterMark,
                                 kStgIdWMPrinterStamp2PlanePrint, kStgIdWMFuncSelectOrder};
    for (uint32_t id = kStgIdWmChar; id <= kStgIdWmFontScale; ++id) ids.push_back(id);
    for (uint32_t id = kStgIdWmLinePitch; id <= kStgIdWmSecretPattern; ++id) ids.push_back(id);
    for (uint32_t id : ids) {
      const bool text = id == kStgIdWmChar || id == kStgIdWmImage || id == kStgIdWmFontName ||
                        id == kStgIdWmCharName || id == kStgIdWmImageName;
      const auto* chars = reinterpret_cast<const char*>(Value(id));
      values.push_back(text ? std::string(chars != nullptr ? chars : "(none)")
                            : std::to_string(Value(id)));
    }
    return values;
  }
};

// The Part's edge cases and the other field checks, one row each: a row
// changes a valid record and gives the result and the last error.
TEST_F(WatermarkRecordTest, FieldChecks) {
  struct Case {
    const char* name;
    std::function<Record()> record;
    int32_t result;
    int32_t error;  // checked when the set fails
  };
  auto text = [](std::function<void(Record&)> change) {
    return [change] {
      Record r = TextRecord(1);
      change(r);
      return r;
    };
  };
  const std::string unterminated(33, 'X');
  const Case cases[] = {
      {"a valid text", text([](Record&) {}), 0, 0},
      {"font point 5", text([](Record& r) { r.U32(36, 5); }), -1, 7},
      {"font point 6", text([](Record& r) { r.U32(36, 6); }), 0, 0},
      {"font point 999", text([](Record& r) { r.U32(36, 999); }), 0, 0},
      {"font point 1000", text([](Record& r) { r.U32(36, 1000); }), -1, 7},
      {"angle 359", text([](Record& r) { r.U32(40, 359); }), 0, 0},
      {"angle 360", text([](Record& r) { r.U32(40, 360); }), -1, 7},
      {"angle 45 at position 2", text([](Record& r) { r.U32(40, 45), r.U32(8, 2); }), -1, 7},
      {"angle 45 at position 64", text([](Record& r) { r.U32(40, 45), r.U32(8, 64); }), 0, 0},
      {"angle 0 at position 2", text([](Record& r) { r.U32(8, 2); }), 0, 0},
      {"an unknown position", text([](Record& r) { r.U32(8, 3); }), -1, 7},
      {"opaque 2", text([](Record& r) { r.U32(12, 2); }), -1, 7},
      {"page 2", text([](Record& r) { r.U32(16, 2); }), -1, 7},
      {"density 100", text([](Record& r) { r.U32(32, 100); }), 0, 0},
      {"density 101", text([](Record& r) { r.U32(32, 101); }), -1, 7},
      {"an unknown colour", text([](Record& r) { r.U32(28, 7); }), -1, 7},
      {"an unknown effect", text([](Record& r) { r.U32(24, 4); }), -1, 7},
      {"no text", text([](Record& r) { r.Text(44, ""); }), -1, 7},
      {"a text without its end",
       text([&](Record& r) { std::memcpy(r.bytes.data() + 44, unterminated.data(), 33); }), -1, 7},
      {"no font", text([](Record& r) { r.Text(77, ""); }), -1, 8},
      {"a font not installed", text([](Record& r) { r.Text(77, "Nimbus"); }), -1, 8},
      {"a font in other case", text([](Record& r) { r.Text(77, "dejavu sans"); }), -1, 8},
      {"a vertical face", text([](Record& r) { r.Text(77, "@DejaVu Sans"); }), -1, 8},
      {"an unknown kind", text([](Record& r) { r.U32(4, 5); }), -1, 7},
      {"an image at scale 30",
       [] {
         Record r = ImageRecord(2, "C:\\_tavo\\info40.bmp");
         r.U32(36, 30);
         return r;
       },
       0, 0},
      {"an image at scale 29",
       [] {
         Record r = ImageRecord(2, "C:\\_tavo\\info40.bmp");
         r.U32(36, 29);
         return r;
       },
       -1, 7},
      {"a bitmap with a 12-byte header", [] { return ImageRecord(2, "C:\\_tavo\\core12.bmp"); }, -1,
       10},
      {"a relative bitmap", [] { return ImageRecord(2, "_tavo\\info40.bmp"); }, -1, 10},
      {"no bitmap path", [] { return ImageRecord(2, ""); }, -1, 10},
      {"an option file", [] { return ImageRecord(3, "C:\\_tavo\\form.KPO"); }, 0, 0},
      {"a missing option file", [] { return ImageRecord(3, "C:\\_tavo\\none.kpo"); }, -1, 10},
      {"a pattern in a version-1 record", [] { return ImageRecord(128, "C:\\p"); }, -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r = c.record();
    EXPECT_EQ(Set(r), c.result) << "last error " << LastError();
    if (c.result != 0) {
      EXPECT_EQ(LastError(), c.error);
    }
  }
}

// Kind 128 needs a version-2 record, level 3 and bit 1 of the model INI's
// flag word; its path holds at most 32 characters.
TEST_F(WatermarkRecordTest, PatternGates) {
  auto pattern = [](const std::string& path) {
    Record r(kWatermark, 2);
    r.U32(4, 128);
    r.Text(109, path);
    return r;
  };
  Record without_flag = pattern("C:\\p");
  EXPECT_EQ(Set(without_flag), -1);
  WriteModelIni("16", "1");
  Record with_flag = pattern("C:\\p");
  EXPECT_EQ(Set(with_flag), 0) << LastError();
  Record too_long = pattern("C:\\" + std::string(30, 'p'));
  EXPECT_EQ(Set(too_long), -1);
  InitLevel(2);
  Record low_level = pattern("C:\\p");
  EXPECT_EQ(Set(low_level), -1);
  InitLevel(16);
  // A version-1 get of the stored pattern is refused.
  Record v1(kWatermark, 1);
  EXPECT_EQ(ApiGetStatus(handle_, kWatermark, v1.data(), 1), -1);
  EXPECT_EQ(LastError(), 6);
  EXPECT_TRUE(v1.GuardsIntact());
  Record v2(kWatermark, 2);
  EXPECT_EQ(ApiGetStatus(handle_, kWatermark, v2.data(), 2), 412);
  EXPECT_EQ(v2.U32(4), 128u);
  EXPECT_EQ(v2.TextAt(109), "C:\\p");
  EXPECT_TRUE(v2.GuardsIntact());
}

// The text-pattern and secret-pattern settings have no list of known
// values: a value is valid when their member holds it, and reads back.
TEST_F(WatermarkRecordTest, PatternSettingsTakeWhatTheirMembersHold) {
  WriteModelIni("16", "1");
  struct Case {
    const char* name;
    size_t at;
    uint32_t value;
    int32_t result;
  };
  const Case cases[] = {
      {"text pattern 9", 376, 9, 0},   {"text pattern past its byte", 376, 256, -1},
      {"tile pattern 12", 380, 12, 0}, {"tile colour 200", 384, 200, 0},
      {"tile mask 7", 392, 7, 0},      {"secret pattern 40", 400, 40, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Record r(kWatermark, 2);
    r.U32(4, 128);  // a pattern with a text: the text pattern
    r.U32(32, 50);
    r.U32(36, 36);
    r.Text(44, "DRAFT");
    r.Text(77, "DejaVu Sans");
    r.Text(109, "C:\\p");
    r.U32(c.at, c.value);
    ASSERT_EQ(Set(r), c.result) << LastError();
    if (c.result != 0) continue;
    Record got(kWatermark, 2);
    ASSERT_EQ(ApiGetStatus(handle_, kWatermark, got.data(), 2), 412);
    EXPECT_EQ(got.U32(c.at), c.value);
  }
}

// A set changes stamp 256 only: the handle's watermark settings are as they
// were, and a get reads the new definition back.
TEST_F(WatermarkRecordTest, SetKeepsStamp256AndTheHandlesSettings) {
  const std::vector<std::string> before = WatermarkSettings();
  // Every set leaves "no preset" behind; with that choice made first, the
  // whole devmode must come back byte for byte.
  ASSERT_TRUE(StgSetOptionCode(ctx_, kStgIdPresetNo, 255));
  const std::vector<uint8_t> devmode(ctx_->block->bytes, ctx_->block->bytes + 1236);
  Record set = TextRecord(3);
  set.U32(8, 64);
  set.U32(40, 45);
  set.U32(20, 3);  // bold italic
  ASSERT_EQ(Set(set), 0) << LastError();
  EXPECT_EQ(WatermarkSettings(), before);
  const std::vector<uint8_t> after(ctx_->block->bytes, ctx_->block->bytes + 1236);
  for (size_t i = 0; i < devmode.size(); ++i)
    EXPECT_EQ(after[i], devmode[i]) << "devmode byte " << i;
  EXPECT_TRUE(ApiHasStoredStamp(ctx_, kEnvUncountedStamp));

  for (uint32_t version : {1u, 2u, 3u}) {
    SCOPED_TRACE(version);
    Record get(kWatermark, version);
    EXPECT_EQ(ApiGetStatus(handle_, kWatermark, get.data(), version),
              static_cast<int32_t>(ApiDocumentedRecordSize(kWatermark, version)));
    EXPECT_TRUE(get.GuardsIntact());
    EXPECT_EQ(get.U32(4), 1u);
    EXPECT_EQ(get.U32(8), 64u);
    EXPECT_EQ(get.U32(20), 3u);
    EXPECT_EQ(get.U32(28), 1u);
    EXPECT_EQ(get.U32(32), 50u);
    EXPECT_EQ(get.U32(36), 36u);
    EXPECT_EQ(get.U32(40), 45u);
    EXPECT_EQ(get.TextAt(44), "DRAFT");
    EXPECT_EQ(get.TextAt(77), "DejaVu Sans");
    EXPECT_EQ(get.TextAt(109), "");
  }
  EXPECT_EQ(WatermarkSettings(), before);

  // An image replaces it; the text fields come back empty.
  Record image = ImageRecord(2, "C:\\_tavo\\info40.bmp");
  ASSERT_EQ(Set(image), 0) << LastError();
  Record get(kWatermark, 1);
  EXPECT_EQ(ApiGetStatus(handle_, kWatermark, get.data(), 1), 372);
  EXPECT_EQ(get.U32(4), 2u);
  EXPECT_EQ(get.U32(36), 100u);
  EXPECT_EQ(get.TextAt(44), "");
  EXPECT_EQ(get.TextAt(109), "C:\\_tavo\\info40.bmp");
}

}  // namespace
}  // namespace api_testing
