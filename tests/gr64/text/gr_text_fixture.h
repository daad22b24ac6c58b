// The stream fixture for the text output: a machine root whose Fonts
// folder holds the DejaVu fonts, fonts and strings made through the engine
// and freed at the end of the test, DrvTextOut on a vector-mode device.
#ifndef TESTS_GR64_TEXT_GR_TEXT_FIXTURE_H_
#define TESTS_GR64_TEXT_GR_TEXT_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_ddi.h"
#include "gr64/device/gr_device.h"
#include "gr64/draw/gr_clip.h"
#include "gr64/stream/gr_glyph_cache.h"
#include "gr64/text/gr_text_out.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/string_object.h"
#include "tests/gr64/gr_stream_fixture.h"
#include "tests/support/test_root.h"
#include "tools/core/job_reader.h"

namespace gr_test {

using job_reader::Record;
using platform::gdi::FontRequest;
using platform::gdi::StringOptions;

// The stream fixture on a machine root whose Fonts folder holds the DejaVu
// fonts; the fonts and strings a test makes are freed at its end.
class TextTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    platform::gdi::test::ResetFontIndex();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
    pdev_->clip_cache = GrCreateClipCache(pdev_);
    ASSERT_NE(pdev_->clip_cache, nullptr);
    pdev_->resolution = 600;
    pdev_->os_version.dwMajorVersion = 10;
    so_.dhpdev = reinterpret_cast<DHPDEV>(pdev_);
    BeginPage();
  }
  void TearDown() override {
    for (STROBJ* s : strings_) EXPECT_TRUE(platform::gdi::DeleteString(s));
    for (FONTOBJ* f : fonts_) EXPECT_TRUE(platform::gdi::DeleteFont(f));
    platform::gdi::ForgetDeviceFonts(nullptr);
    platform::gdi::test::ResetFontIndex();
    StreamTest::TearDown();
  }
  // A request for a face of the Fonts folder with what the driver reads of
  // it changed.
  static FontRequest WithOverrides(FontRequest r, const platform::gdi::FontOverrides& o) {
    r.overrides = o;
    return r;
  }
  static platform::gdi::FontOverrides Embedding(USHORT fs_type) {
    platform::gdi::FontOverrides o;
    o.fs_type = fs_type;
    return o;
  }
  FONTOBJ* Font(const FontRequest& r) {
    std::string error;
    FONTOBJ* f = platform::gdi::RealizeFont(nullptr, r, &error);
    EXPECT_NE(nullptr, f) << error;
    if (f != nullptr) fonts_.push_back(f);
    return f;
  }
  STROBJ* String(FONTOBJ* font, std::u16string_view text, POINTL origin,
                 const StringOptions& options = {}) {
    std::string error;
    STROBJ* s = platform::gdi::CreateString(font, text, origin, options, &error);
    EXPECT_NE(nullptr, s) << error;
    if (s != nullptr) strings_.push_back(s);
    return s;
  }
  void NewPage() {
    GrResetRecordChunks(out_);
    fake_.bytes.clear();
    pdev_->caches = GrDrawStateCaches{};
    GrClearGlyphHash(pdev_);  // as every page end does
    *pdev_->clip_cache = GrClipCache{};
    BeginPage();
  }
  BOOL Text(STROBJ* str, FONTOBJ* font, RECTL* extra = nullptr, RECTL* opaque = nullptr,
            BRUSHOBJ* opaque_brush = nullptr) {
    return DrvTextOut(&so_, str, font, nullptr, extra, opaque, &black_, opaque_brush, nullptr,
                      R2_COPYPEN | R2_COPYPEN << 8);
  }
  // The sizes the call computes, from the font's own transform.
  static GrTextSizes Sizes(FONTOBJ* font) {
    XFORML m{};
    XFORMOBJ_iGetXform(FONTOBJ_pxoGetXform(font), &m);
    return GrComputeTextSizes(m, *FONTOBJ_pifi(font));
  }
  std::vector<Record> Records() { return Drawn(EndPageAndRead()); }
  static std::vector<Record> Only(const std::vector<Record>& all, uint8_t opcode) {
    std::vector<Record> out;
    for (const Record& r : all)
      if (r.opcode == opcode) out.push_back(r);
    return out;
  }
  static bool IsOutline(const Record& r) {
    return r.opcode == kGrOpGlyph && r.bytes.size() > 2 && r.bytes[2] == kGrGlyphOutline;
  }
  static size_t Outlines(const std::vector<Record>& all) {
    size_t n = 0;
    for (const Record& r : all) n += IsOutline(r) ? 1 : 0;
    return n;
  }

  tavo_test::TestRoot root_;
  std::vector<FONTOBJ*> fonts_;
  std::vector<STROBJ*> strings_;
  SURFOBJ so_{};
  BRUSHOBJ black_{0x000000, nullptr, 0};
};

}  // namespace gr_test

#endif  // TESTS_GR64_TEXT_GR_TEXT_FIXTURE_H_
