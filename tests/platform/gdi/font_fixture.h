// Fixtures of the text tests: an engine fixture whose machine root's Fonts
// folder holds the DejaVu fonts, with the fonts and strings a test makes
// freed before the engine's leak counts are compared.
#ifndef TESTS_PLATFORM_GDI_FONT_FIXTURE_H_
#define TESTS_PLATFORM_GDI_FONT_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/string_object.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace tavo_test {

template <class Base>
class WithFonts : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    platform::gdi::test::ResetFontIndex();
    ASSERT_EQ("", platform::gdi::CopyFontsToMachine(TAVO_FONT_SOURCE_DIR));
  }
  void TearDown() override {
    platform::gdi::test::SetStringBatchGlyphs(0);
    for (STROBJ* s : strings_) EXPECT_TRUE(platform::gdi::DeleteString(s));
    for (FONTOBJ* f : fonts_) EXPECT_TRUE(platform::gdi::DeleteFont(f));
    EXPECT_EQ(0u, platform::gdi::test::LiveStringCount());
    EXPECT_EQ(0u, platform::gdi::test::LiveFontCount());
    platform::gdi::ForgetDeviceFonts(nullptr);
    platform::gdi::test::ResetFontIndex();
    Base::TearDown();
  }
  FONTOBJ* Font(const platform::gdi::FontRequest& r) {
    std::string error;
    FONTOBJ* f = platform::gdi::RealizeFont(nullptr, r, &error);
    EXPECT_NE(nullptr, f) << error;
    if (f != nullptr) fonts_.push_back(f);
    return f;
  }
  STROBJ* String(FONTOBJ* font, std::u16string_view text, POINTL origin,
                 const platform::gdi::StringOptions& options = {}) {
    std::string error;
    STROBJ* s = platform::gdi::CreateString(font, text, origin, options, &error);
    EXPECT_NE(nullptr, s) << error;
    if (s != nullptr) strings_.push_back(s);
    return s;
  }

  std::vector<FONTOBJ*> fonts_;
  std::vector<STROBJ*> strings_;
};

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_GDI_FONT_FIXTURE_H_
