// Line attributes: widths through the transform, join and cap maps, miter
// limits, and style arrays turned into 32-bit dash masks.
#include "gr64/stream/gr_line_attrs.h"

#include <gtest/gtest.h>

#include <vector>

#include "gr64/base/gr_pdev.h"
#include "platform/base/memory.h"
#include "platform/gdi/xform.h"

namespace {

using platform::gdi::CreateXform;
using platform::gdi::DeleteXform;

class GrLineAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev_ = GrNewPdev(nullptr, nullptr);
    ASSERT_NE(pdev_, nullptr);
    pdev_->resolution = 600;
  }
  void TearDown() override {
    platform::test::ResetMemoryFaults();
    for (XFORMOBJ* x : xforms_) DeleteXform(x);
    GrFreePdev(pdev_);
  }
  XFORMOBJ* Xform(float m11, float m12, float m21, float m22) {
    XFORMOBJ* x = CreateXform(XFORML{m11, m12, m21, m22, 0, 0});
    xforms_.push_back(x);
    return x;
  }
  static LINEATTRS Geometric(float width) {
    LINEATTRS la{};
    la.fl = LA_GEOMETRIC;
    la.elWidth.e = width;
    la.eMiterLimit = 10.0f;
    return la;
  }

  GrPdev* pdev_ = nullptr;
  std::vector<XFORMOBJ*> xforms_;
};

TEST_F(GrLineAttributesTest, XformScale) {
  EXPECT_EQ(GrXformScale(nullptr), -1);
  EXPECT_EQ(GrXformScale(Xform(1, 0, 0, 1)), -1);
  EXPECT_EQ(GrXformScale(Xform(0.5f, 0, 0, 0.5f)), 128);
  EXPECT_EQ(GrXformScale(Xform(1, 0, 0, 2)), 0) << "non-uniform";
  // Axes equal at eighths count as uniform: the mean is taken.
  EXPECT_EQ(GrXformScale(Xform(1.0f, 0, 0, 1.1f)), (256 + 281) / 2);
  // A rotation is averaged without the test: a quarter turn gives 0.
  EXPECT_EQ(GrXformScale(Xform(0, 1, -1, 0)), 0);
  EXPECT_EQ(GrXformScale(Xform(0.5f, 0.5f, -0.5f, 0.5f)), 128);
}

TEST_F(GrLineAttributesTest, CosmeticSolidPen) {
  LINEATTRS la{};
  la.iJoin = JOIN_MITER;
  la.iEndCap = ENDCAP_BUTT;
  GrLineAttrs a{};
  int geometric = 7;
  ASSERT_TRUE(GrLineAttributes(pdev_, &la, 0x123456, nullptr, &a, &geometric));
  EXPECT_EQ(geometric, 0);
  EXPECT_EQ(a.width, 1);
  EXPECT_EQ(a.join, 0) << "cosmetic lines always round";
  EXPECT_EQ(a.cap, 0);
  EXPECT_EQ(a.miter_limit, 2560u);
  EXPECT_EQ(a.dash_mask, 0xFFFFFFFFu);
  EXPECT_EQ(a.dash_unit, 0);
  EXPECT_EQ(a.dash_offset, 0);
  EXPECT_EQ(a.pen_color, 0x123456u);
}

TEST_F(GrLineAttributesTest, GeometricWidthsUnderTransforms) {
  struct Case {
    const char* name;
    float width;
    int32_t width_bits;  // elWidth as an integer when the float truncates to 0
    XFORMOBJ* xform;
    bool ok;
    int16_t expected;
  };
  const Case cases[] = {
      {"identity", 10.0f, 0, nullptr, true, 10},
      {"uniform half", 10.0f, 0, Xform(0.5f, 0, 0, 0.5f), true, 5},
      {"non-uniform", 10.0f, 0, Xform(1, 0, 0, 2), false, 0},
      // No scale is taken for a width below one pixel.
      {"zero width", 0.0f, 0, Xform(1, 0, 0, 2), true, 1},
      {"negative width", -3.0f, 0, Xform(1, 0, 0, 2), true, 1},
      {"truncated toward zero", 2.9f, 0, nullptr, true, 2},
      {"integer bits", 0, 3, nullptr, true, 3},
      {"scaled to nothing", 1.0f, 0, Xform(0.01f, 0, 0, 0.01f), true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LINEATTRS la = Geometric(c.width);
    if (c.width_bits != 0) la.elWidth.l = c.width_bits;
    GrLineAttrs a{};
    int geometric = 0;
    EXPECT_EQ(GrLineAttributes(pdev_, &la, 0, c.xform, &a, &geometric), c.ok ? TRUE : FALSE);
    EXPECT_EQ(geometric, 1);
    if (c.ok) {
      EXPECT_EQ(a.width, c.expected);
    }
  }
}

TEST_F(GrLineAttributesTest, JoinsCapsAndMiterLimits) {
  struct Case {
    const char* name;
    ULONG join, cap;
    float miter;
    int16_t expected_join, expected_cap;
    uint32_t expected_miter;
  };
  const Case cases[] = {
      {"butt miter 4", JOIN_MITER, ENDCAP_BUTT, 4.0f, 2, 1, 1024},
      {"round round", JOIN_ROUND, ENDCAP_ROUND, 10.0f, 0, 0, 2560},
      {"bevel square", JOIN_BEVEL, ENDCAP_SQUARE, 1.5f, 1, 2, 384},
      {"miter below one", JOIN_MITER, ENDCAP_BUTT, 0.25f, 2, 1, 256},
      {"miter capped", JOIN_MITER, ENDCAP_BUTT, 1e9f, 2, 1, 32767u * 256},
      {"unknown codes", 9, 9, 2.0f, 0, 0, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LINEATTRS la = Geometric(3.0f);
    la.iJoin = c.join;
    la.iEndCap = c.cap;
    la.eMiterLimit = c.miter;
    GrLineAttrs a{};
    ASSERT_TRUE(GrLineAttributes(pdev_, &la, 0, nullptr, &a, nullptr));
    EXPECT_EQ(a.join, c.expected_join);
    EXPECT_EQ(a.cap, c.expected_cap);
    EXPECT_EQ(a.miter_limit, c.expected_miter);
  }
}

// The masks: dashes are 1 bits from bit 31, gaps 0 bits; lengths over 32
// bits scale down with a unit, shorter sequences repeat.
TEST_F(GrLineAttributesTest, DashMasks) {
  struct Case {
    const char* name;
    FLONG fl;
    std::vector<float> style;  // geometric: floats; cosmetic: integers
    uint16_t dpi;
    uint32_t mask;
    int16_t unit;
    int16_t offset;
  };
  const Case cases[] = {
      // 600 / 50 = 12 pixels an entry: 13 bits on (one of the 8 left over
      // each), 19 off.
      {"cosmetic {1,1} at 600", LA_STYLED, {1, 1}, 600, 0xFFF80000, 1, 0},
      // 6 + 6 repeated twice and widened by 8 / 4 each to 8.
      {"cosmetic {1,1} at 300", LA_STYLED, {1, 1}, 300, 0xFF00FF00, 1, 0},
      // Sum 72: unit 2, {16,5,5,5} + the shortfall of 1 to the first.
      {"geometric {36,12,12,12}", LA_GEOMETRIC, {36, 12, 12, 12}, 600, 0xFFFF83E0, 2, 0},
      // Sum 150: unit 4, {21,10} + 1 to the first.
      {"geometric {100,50}", LA_GEOMETRIC, {100, 50}, 600, 0xFFFFFC00, 4, 0},
      {"a single entry", LA_GEOMETRIC, {5}, 600, 0xFFFFFFFF, 0, 0},
      // The start gap 8 of {8 | 16, 16}: offset 8 x 32 / 32.
      {"start gap", LA_GEOMETRIC | LA_STARTGAP, {8, 16, 16}, 600, 0xFFFF0000, 1, 8},
      {"start gap leaves one", LA_GEOMETRIC | LA_STARTGAP, {8, 16}, 600, 0xFFFFFFFF, 0, 0},
      // A zero entry takes the next one's length: {8,8,8,8}.
      {"zero length", LA_GEOMETRIC, {0, 8, 8, 8}, 600, 0xFF00FF00, 1, 0},
      {"all zero", LA_GEOMETRIC, {0, 0}, 600, 0xFFFFFFFF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pdev_->resolution = c.dpi;
    std::vector<FLOAT_LONG> style(c.style.size());
    for (size_t i = 0; i < style.size(); ++i) {
      if (c.fl & LA_GEOMETRIC) {
        style[i].e = c.style[i];
      } else {
        style[i].l = static_cast<LONG>(c.style[i]);
      }
    }
    LINEATTRS la{};
    la.fl = c.fl;
    la.elWidth.e = 1.0f;
    la.eMiterLimit = 10.0f;
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.data();
    GrLineAttrs a{};
    ASSERT_TRUE(GrLineAttributes(pdev_, &la, 0, nullptr, &a, nullptr));
    EXPECT_EQ(a.dash_mask, c.mask) << std::hex << a.dash_mask;
    EXPECT_EQ(a.dash_unit, c.unit);
    EXPECT_EQ(a.dash_offset, c.offset);
  }
}

TEST_F(GrLineAttributesTest, DashRefusalsAndCosmeticFallbacks) {
  FLOAT_LONG wide_style[2];
  wide_style[0].e = 10000.0f;
  wide_style[1].e = 10000.0f;
  LINEATTRS la = Geometric(1.0f);
  la.cstyle = 2;
  la.pstyle = wide_style;
  GrLineAttrs a{};
  EXPECT_FALSE(GrLineAttributes(pdev_, &la, 0, nullptr, &a, nullptr)) << "unit above 255";

  LINEATTRS styled_wide = Geometric(3.0f);
  styled_wide.cstyle = 2;
  styled_wide.pstyle = wide_style;
  EXPECT_FALSE(GrLineAttributes(pdev_, &styled_wide, 0, nullptr, &a, nullptr))
      << "styled wider than one pixel";

  // A cosmetic unit above 255 is taken as 255.
  FLOAT_LONG cosmetic[2];
  cosmetic[0].l = 1000;
  cosmetic[1].l = 1000;
  LINEATTRS c{};
  c.fl = LA_STYLED;
  c.cstyle = 2;
  c.pstyle = cosmetic;
  ASSERT_TRUE(GrLineAttributes(pdev_, &c, 0, nullptr, &a, nullptr));
  EXPECT_EQ(a.dash_unit, 255);
  EXPECT_EQ(a.dash_mask, 0xFFFF0000u);

  // No memory for the lengths: a geometric line fails, a cosmetic one is
  // drawn solid.
  FLOAT_LONG small[2];
  small[0].e = 4.0f;
  small[1].e = 4.0f;
  la.pstyle = small;
  platform::test::FailAllAllocations(true);
  EXPECT_FALSE(GrLineAttributes(pdev_, &la, 0, nullptr, &a, nullptr));
  cosmetic[0].l = 1;
  cosmetic[1].l = 1;
  ASSERT_TRUE(GrLineAttributes(pdev_, &c, 0, nullptr, &a, nullptr));
  EXPECT_EQ(a.dash_mask, 0xFFFFFFFFu);
  EXPECT_EQ(a.dash_unit, 0);
  platform::test::FailAllAllocations(false);
}

}  // namespace
