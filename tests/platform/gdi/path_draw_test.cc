// The engine's own path drawing compared pixel by pixel on small bitmaps,
// and its fallback through DrvCopyBits on a device surface.
#include "platform/gdi/path_draw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/gdi/device_fallback.h"
#include "platform/gdi/span_paint.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::CreatePath;
using platform::gdi::PathBezierTo;
using platform::gdi::PathCloseFigure;
using platform::gdi::PathLineTo;
using platform::gdi::PathMoveTo;
using tavo_test::EngineTest;
using tavo_test::FakeDriverTest;

POINTFIX Fx(double x, double y) {
  return POINTFIX{static_cast<FIX>(std::lround(x * 16)), static_cast<FIX>(std::lround(y * 16))};
}

// A path through the points; closed when asked.
PATHOBJ* Poly(std::vector<std::pair<double, double>> pts, bool close) {
  PATHOBJ* po = CreatePath();
  PathMoveTo(po, Fx(pts[0].first, pts[0].second));
  for (size_t i = 1; i < pts.size(); ++i) PathLineTo(po, Fx(pts[i].first, pts[i].second));
  if (close) PathCloseFigure(po);
  return po;
}

// A bitmap with its lock, zeroed, and the rows of its pixels as text.
class Canvas {
 public:
  Canvas(LONG w, LONG h, ULONG format = BMF_8BPP) {
    handle_ =
        reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr));
    so_ = EngLockSurface(handle_);
  }
  ~Canvas() {
    EngUnlockSurface(so_);
    EngDeleteSurface(handle_);
  }
  SURFOBJ* so() const { return so_; }
  ULONG At(LONG x, LONG y) const {
    ULONG v = 0;
    platform::gdi::ReadPixel(so_, x, y, &v);
    return v;
  }
  // '#' for a non-zero pixel, '.' for zero, rows joined with '|'.
  std::string Rows() const {
    std::string s;
    for (LONG y = 0; y < so_->sizlBitmap.cy; ++y) {
      if (y) s += '|';
      for (LONG x = 0; x < so_->sizlBitmap.cx; ++x) s += At(x, y) ? '#' : '.';
    }
    return s;
  }

 private:
  HSURF handle_;
  SURFOBJ* so_;
};

class Solid {
 public:
  explicit Solid(ULONG color) {
    platform::gdi::BrushSpec spec;
    spec.solid_color = color;
    bo_ = platform::gdi::CreateBrush(spec);
  }
  ~Solid() { platform::gdi::DeleteBrush(bo_); }
  BRUSHOBJ* get() const { return bo_; }

 private:
  BRUSHOBJ* bo_;
};

LINEATTRS Geometric(double width, ULONG join, ULONG cap, float miter = 10) {
  LINEATTRS la{};
  la.fl = LA_GEOMETRIC;
  la.iJoin = join;
  la.iEndCap = cap;
  la.elWidth.e = static_cast<FLOATL>(width);
  la.eMiterLimit = miter;
  return la;
}

constexpr MIX kCopy = R2_COPYPEN | (R2_COPYPEN << 8);

class PathDraw : public EngineTest {};

TEST_F(PathDraw, RectanglesFillExactlyTheirPixels) {
  struct Case {
    const char* name;
    double l, t, r, b;
    std::string rows;
  };
  // Pixel x is drawn when x + 0.5 lies in [l, r); 1/16 is the finest step.
  const Case cases[] = {
      {.name = "whole pixels", .l = 1, .t = 1, .r = 4, .b = 3, .rows = ".....|.###.|.###.|....."},
      {.name = "centres just inside",
       .l = 0.5,
       .t = 0.5,
       .r = 2.5625,
       .b = 1.5625,
       .rows = "###..|###..|.....|....."},
      {.name = "centre on the right edge is outside",
       .l = 0.4,
       .t = 2,
       .r = 2.5,
       .b = 4,
       .rows = ".....|.....|##...|##..."},
      {.name = "past the bitmap is cut",
       .l = -3,
       .t = -3,
       .r = 2,
       .b = 9,
       .rows = "##...|##...|##...|##..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(5, 4);
    Solid brush(7);
    PATHOBJ* po = Poly({{c.l, c.t}, {c.r, c.t}, {c.r, c.b}, {c.l, c.b}}, true);
    ASSERT_TRUE(EngFillPath(canvas.so(), po, nullptr, brush.get(), nullptr, kCopy, 0));
    EXPECT_EQ(canvas.Rows(), c.rows);
    EngDeletePath(po);
  }
}

TEST_F(PathDraw, StarUnderAlternateAndWinding) {
  // A five-pointed star drawn as one self-crossing figure: its centre is
  // wound twice, so the alternate rule leaves it empty.
  std::vector<std::pair<double, double>> star;
  for (int i = 0; i < 5; ++i) {
    double a = -M_PI / 2 + i * 4 * M_PI / 5;
    star.push_back({10 + 9 * std::cos(a), 10 + 9 * std::sin(a)});
  }
  for (FLONG mode : {FP_ALTERNATEMODE, FP_WINDINGMODE}) {
    SCOPED_TRACE(mode);
    Canvas canvas(20, 20);
    Solid brush(1);
    PATHOBJ* po = Poly(star, true);
    ASSERT_TRUE(EngFillPath(canvas.so(), po, nullptr, brush.get(), nullptr, kCopy, mode));
    EXPECT_EQ(canvas.At(10, 10), mode == FP_WINDINGMODE ? 1u : 0u);  // the centre
    EXPECT_EQ(canvas.At(10, 3), 1u);                                 // the top point
    EXPECT_EQ(canvas.At(0, 19), 0u);
    EngDeletePath(po);
  }
}

TEST_F(PathDraw, BezierCircleWithinTolerance) {
  // Four Béziers approximating a circle of radius 12 (off by 0.03 % of the
  // radius); with the flattening tolerance every pixel centre further than
  // 0.3 from the circle falls on its side.
  const double c = 16, r = 12, k = 0.5522847498 * r;
  PATHOBJ* po = CreatePath();
  PathMoveTo(po, Fx(c + r, c));
  PathBezierTo(po, Fx(c + r, c + k), Fx(c + k, c + r), Fx(c, c + r));
  PathBezierTo(po, Fx(c - k, c + r), Fx(c - r, c + k), Fx(c - r, c));
  PathBezierTo(po, Fx(c - r, c - k), Fx(c - k, c - r), Fx(c, c - r));
  PathBezierTo(po, Fx(c + k, c - r), Fx(c + r, c - k), Fx(c + r, c));
  PathCloseFigure(po);
  Canvas canvas(32, 32);
  Solid brush(1);
  ASSERT_TRUE(EngFillPath(canvas.so(), po, nullptr, brush.get(), nullptr, kCopy, 0));
  int checked = 0;
  for (LONG y = 0; y < 32; ++y) {
    for (LONG x = 0; x < 32; ++x) {
      double d = std::hypot(x + 0.5 - c, y + 0.5 - c);
      if (std::abs(d - r) < 0.3) continue;
      ++checked;
      EXPECT_EQ(canvas.At(x, y), d < r ? 1u : 0u) << x << "," << y;
    }
  }
  EXPECT_GT(checked, 900);
  EngDeletePath(po);
}

TEST_F(PathDraw, CosmeticLinesDrawTheStartNotTheEnd) {
  struct Case {
    const char* name;
    std::vector<std::pair<double, double>> pts;
    bool closed;
    std::vector<LONG> style = {};
    std::string rows;
  };
  const Case cases[] = {
      {.name = "horizontal",
       .pts = {{0.5, 0.5}, {5.5, 0.5}},
       .closed = false,
       .rows = "#####.|......|......"},
      {.name = "backwards",
       .pts = {{5.5, 1.5}, {0.5, 1.5}},
       .closed = false,
       .rows = "......|.#####|......"},
      {.name = "diagonal",
       .pts = {{0.2, 0.2}, {3.2, 2.9}},
       .closed = false,
       .rows = "#.....|.##...|......"},
      {.name = "joint drawn once, end left out",
       .pts = {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}},
       .closed = false,
       .rows = "###...|..#...|......"},
      {.name = "closed figure round to its start",
       .pts = {{0.5, 0.5}, {2.5, 0.5}, {2.5, 2.5}},
       .closed = true,
       .rows = "###...|.##...|..#..."},
      {.name = "dashes of two on, one off",
       .pts = {{0.5, 0.5}, {6, 0.5}},
       .closed = false,
       .style = {2, 1},
       .rows = "##.##.|......|......"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(6, 3);
    Solid brush(1);
    PATHOBJ* po = Poly(c.pts, c.closed);
    std::vector<FLOAT_LONG> style;
    for (LONG l : c.style) style.push_back(FLOAT_LONG{.l = l});
    LINEATTRS la{};
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.empty() ? nullptr : style.data();
    ASSERT_TRUE(EngStrokePath(canvas.so(), po, nullptr, nullptr, brush.get(), nullptr, &la, kCopy));
    EXPECT_EQ(canvas.Rows(), c.rows);
    EngDeletePath(po);
  }
}

TEST_F(PathDraw, GeometricCaps) {
  // A line from x 3 to x 9 at y 3, four wide: the caps decide x 1, 2, 9, 10.
  struct Case {
    const char* name;
    ULONG cap;
    std::string row2;  // row y = 2 (centre 1 below the line's axis)
    std::string row1;  // row y = 1 (centre 1.5 above the axis... its edge)
  };
  const Case cases[] = {
      {.name = "butt", .cap = ENDCAP_BUTT, .row2 = "...######...", .row1 = "...######..."},
      {.name = "square", .cap = ENDCAP_SQUARE, .row2 = ".##########.", .row1 = ".##########."},
      // The round cap's circle reaches pixel 1 of row 2 (centre 1.5 from
      // the end point (3, 3) ... sqrt(2.25 + 0.25) < 2) but not of row 1.
      {.name = "round", .cap = ENDCAP_ROUND, .row2 = ".##########.", .row1 = "..########.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(12, 6);
    Solid brush(1);
    PATHOBJ* po = Poly({{3, 3}, {9, 3}}, false);
    LINEATTRS la = Geometric(4, JOIN_ROUND, c.cap);
    ASSERT_TRUE(EngStrokePath(canvas.so(), po, nullptr, nullptr, brush.get(), nullptr, &la, kCopy));
    std::string rows = canvas.Rows();
    EXPECT_EQ(rows.substr(2 * 13, 12), c.row2);
    EXPECT_EQ(rows.substr(1 * 13, 12), c.row1);
    EXPECT_EQ(rows.substr(5 * 13, 12), "............");  // below the pen
    EngDeletePath(po);
  }
}

TEST_F(PathDraw, GeometricJoins) {
  // An L from (3, 3) right to (11, 3) and down to (11, 11), six wide: the
  // outer corner is the square x 11-14, y 0-3 with the miter tip (14, 0).
  struct Case {
    const char* name;
    ULONG join;
    float miter_limit;
    ULONG tip, edge, bevel;  // pixels (13, 0), (13, 1), (12, 2)
  };
  const Case cases[] = {
      {.name = "miter", .join = JOIN_MITER, .miter_limit = 10, .tip = 1, .edge = 1, .bevel = 1},
      // The right angle's miter is sqrt(2) times the width: a limit of 1.4 bevels.
      {.name = "miter over its limit",
       .join = JOIN_MITER,
       .miter_limit = 1.4f,
       .tip = 0,
       .edge = 0,
       .bevel = 1},
      {.name = "bevel", .join = JOIN_BEVEL, .miter_limit = 10, .tip = 0, .edge = 0, .bevel = 1},
      {.name = "round", .join = JOIN_ROUND, .miter_limit = 10, .tip = 0, .edge = 1, .bevel = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(16, 16);
    Solid brush(1);
    PATHOBJ* po = Poly({{3, 3}, {11, 3}, {11, 11}}, false);
    LINEATTRS la = Geometric(6, c.join, ENDCAP_BUTT, c.miter_limit);
    ASSERT_TRUE(EngStrokePath(canvas.so(), po, nullptr, nullptr, brush.get(), nullptr, &la, kCopy));
    EXPECT_EQ(canvas.At(13, 0), c.tip);
    EXPECT_EQ(canvas.At(13, 1), c.edge);
    EXPECT_EQ(canvas.At(12, 2), c.bevel);
    EXPECT_EQ(canvas.At(7, 0), 1u);  // along the first chord
    EXPECT_EQ(canvas.At(2, 3), 0u);  // butt start
    EXPECT_EQ(canvas.At(7, 7), 0u);  // inside the corner, past the pen
    EngDeletePath(po);
  }
}

TEST_F(PathDraw, GeometricDashesAndWorldTransform) {
  // Dashes of 3 on, 2 off along a line two wide from x 0.
  {
    Canvas canvas(12, 4);
    Solid brush(1);
    PATHOBJ* po = Poly({{0, 2}, {12, 2}}, false);
    LINEATTRS la = Geometric(2, JOIN_ROUND, ENDCAP_BUTT);
    FLOAT_LONG style[2] = {{.e = 3}, {.e = 2}};
    la.cstyle = 2;
    la.pstyle = style;
    ASSERT_TRUE(EngStrokePath(canvas.so(), po, nullptr, nullptr, brush.get(), nullptr, &la, kCopy));
    EXPECT_EQ(canvas.Rows(), "............|###..###..##|###..###..##|............");
    EngDeletePath(po);
  }
  // A vertical line two world units wide under a transform that doubles x:
  // four pixels wide on the device, and rotated 90 degrees the same width
  // is two pixels high.
  struct Case {
    const char* name;
    XFORML m;
    std::string row;  // row 5
  };
  const Case cases[] = {
      {.name = "identity", .m = {1, 0, 0, 1, 0, 0}, .row = "...##..."},
      {.name = "x doubled", .m = {2, 0, 0, 1, 0, 0}, .row = "..####.."},
      {.name = "y doubled", .m = {1, 0, 0, 2, 0, 0}, .row = "...##..."},
      {.name = "rotated and x doubled", .m = {0, 2, -1, 0, 0, 0}, .row = "...##..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(8, 10);
    Solid brush(1);
    PATHOBJ* po = Poly({{4, 1}, {4, 9}}, false);
    XFORMOBJ* xo = platform::gdi::CreateXform(c.m);
    LINEATTRS la = Geometric(2, JOIN_ROUND, ENDCAP_BUTT);
    ASSERT_TRUE(EngStrokePath(canvas.so(), po, nullptr, xo, brush.get(), nullptr, &la, kCopy));
    EXPECT_EQ(canvas.Rows().substr(5 * 9, 8), c.row);
    EngDeletePath(po);
    platform::gdi::DeleteXform(xo);
  }
}

TEST_F(PathDraw, MixesBrushesAndClip) {
  // Raster operations: pen 1100, target 1010 gives the operation's table.
  for (ULONG rop = R2_BLACK; rop <= R2_WHITE; ++rop) {
    EXPECT_EQ(platform::gdi::ApplyRop2(rop, 0xC, 0xA) & 0xF, rop - 1) << rop;
  }
  PATHOBJ* po = Poly({{0, 0}, {8, 0}, {8, 8}, {0, 8}}, true);
  // XOR twice gives the bitmap back; under a DC_RECT clip only its pixels change.
  {
    Canvas canvas(10, 10);
    Solid brush(0x0F);
    CLIPOBJ clip{};
    clip.iDComplexity = DC_RECT;
    clip.rclBounds = RECTL{2, 3, 4, 5};
    ASSERT_TRUE(EngFillPath(canvas.so(), po, &clip, brush.get(), nullptr, R2_XORPEN, 0));
    EXPECT_EQ(canvas.Rows(),
              "..........|..........|..........|..##......|..##......|"
              "..........|..........|..........|..........|..........");
    ASSERT_TRUE(EngFillPath(canvas.so(), po, &clip, brush.get(), nullptr, R2_XORPEN, 0));
    EXPECT_EQ(canvas.Rows().find('#'), std::string::npos);
  }
  // A hatch: horizontal lines on row 0 of each cell take the line value,
  // the pixels between them the background mix (here: left alone).
  {
    Canvas canvas(8, 8);
    platform::gdi::BrushSpec spec;
    spec.hatch = HS_HORIZONTAL;
    spec.hatch_fore = 7;
    spec.hatch_back = 9;
    BRUSHOBJ* hatch = platform::gdi::CreateBrush(spec);
    ASSERT_TRUE(
        EngFillPath(canvas.so(), po, nullptr, hatch, nullptr, R2_COPYPEN | (R2_NOP << 8), 0));
    EXPECT_EQ(canvas.At(3, 0), 7u);
    EXPECT_EQ(canvas.At(3, 3), 0u);
    ASSERT_TRUE(EngFillPath(canvas.so(), po, nullptr, hatch, nullptr, kCopy, 0));
    EXPECT_EQ(canvas.At(3, 3), 9u);
    platform::gdi::DeleteBrush(hatch);
  }
  // A pattern of 2 x 1 pixels repeats from the brush origin.
  {
    Canvas canvas(8, 8);
    Canvas pattern(2, 1);
    platform::gdi::WritePixel(pattern.so(), 1, 0, 5);
    platform::gdi::BrushSpec spec;
    spec.pattern = pattern.so()->hsurf;
    BRUSHOBJ* bo = platform::gdi::CreateBrush(spec);
    POINTL origin{1, 0};
    ASSERT_TRUE(EngFillPath(canvas.so(), po, nullptr, bo, &origin, kCopy, 0));
    EXPECT_EQ(canvas.At(0, 0), 5u);
    EXPECT_EQ(canvas.At(1, 0), 0u);
    EXPECT_EQ(canvas.At(2, 7), 5u);
    platform::gdi::DeleteBrush(bo);
  }
  EngDeletePath(po);
}

TEST_F(PathDraw, EveryFormatAndRefusals) {
  const ULONG formats[] = {BMF_1BPP, BMF_4BPP, BMF_8BPP, BMF_16BPP, BMF_24BPP, BMF_32BPP};
  PATHOBJ* po = Poly({{1, 1}, {3, 1}, {3, 2}, {1, 2}}, true);
  for (ULONG format : formats) {
    SCOPED_TRACE(format);
    Canvas canvas(33, 3, format);  // a row over 32 pixels
    Solid brush(0x00FFFFFF);
    ASSERT_TRUE(EngFillPath(canvas.so(), po, nullptr, brush.get(), nullptr, kCopy, 0));
    std::string rows(33, '.');
    rows += "|.##";
    rows.append(30, '.');
    rows += '|';
    rows.append(33, '.');
    EXPECT_EQ(canvas.Rows(), rows);
  }
  Canvas canvas(4, 4);
  Solid brush(1);
  CLIPOBJ complex{};
  complex.iDComplexity = DC_COMPLEX;
  EXPECT_FALSE(EngFillPath(canvas.so(), po, &complex, brush.get(), nullptr, kCopy, 0));
  EXPECT_FALSE(EngFillPath(canvas.so(), po, nullptr, brush.get(), nullptr, 0, 0));
  EXPECT_FALSE(EngFillPath(canvas.so(), po, nullptr, brush.get(), nullptr, 17, 0));
  // A solid brush is its colour wherever it comes from; a pattern brush
  // must be the engine's.
  BRUSHOBJ foreign{};
  foreign.iSolidColor = kBrushNotSolid;
  EXPECT_FALSE(EngFillPath(canvas.so(), po, nullptr, &foreign, nullptr, kCopy, 0));
  PATHOBJ stray{};
  EXPECT_FALSE(EngFillPath(canvas.so(), &stray, nullptr, brush.get(), nullptr, kCopy, 0));
  LINEATTRS la = Geometric(2, JOIN_ROUND, ENDCAP_ROUND);
  XFORMOBJ* flat = platform::gdi::CreateXform(XFORML{1, 0, 2, 0, 0, 0});  // no inverse
  EXPECT_FALSE(EngStrokePath(canvas.so(), po, nullptr, flat, brush.get(), nullptr, &la, kCopy));
  la.cstyle = platform::gdi::kMaxStyleEntries + 1;
  FLOAT_LONG many[platform::gdi::kMaxStyleEntries + 1] = {};
  la.pstyle = many;
  EXPECT_FALSE(EngStrokePath(canvas.so(), po, nullptr, nullptr, brush.get(), nullptr, &la, kCopy));
  EXPECT_EQ(canvas.Rows(), "....|....|....|....");
  platform::gdi::DeleteXform(flat);
  EngDeletePath(po);
}

// Stroke and fill draw both or neither: a stroke that cannot be drawn
// leaves no fill behind.
TEST_F(PathDraw, StrokeAndFillDrawBothOrNeither) {
  PATHOBJ* po = Poly({{1, 1}, {5, 1}, {5, 5}, {1, 5}}, true);
  Solid fill(1);
  Solid stroke(2);
  BRUSHOBJ foreign{};
  foreign.iSolidColor = kBrushNotSolid;
  XFORMOBJ* flat = platform::gdi::CreateXform(XFORML{1, 0, 2, 0, 0, 0});  // no inverse
  LINEATTRS la = Geometric(1, JOIN_MITER, ENDCAP_SQUARE);
  struct Case {
    const char* name;
    BRUSHOBJ* stroke;
    XFORMOBJ* xform;
    bool drawn;
  };
  const Case cases[] = {
      {"a stroke brush that is not the engine's", &foreign, nullptr, false},
      {"a pen without an inverse", stroke.get(), flat, false},
      {"both", stroke.get(), nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(7, 7);
    EXPECT_EQ(EngStrokeAndFillPath(canvas.so(), po, nullptr, c.xform, c.stroke, &la, fill.get(),
                                   nullptr, kCopy, 0) != FALSE,
              c.drawn);
    EXPECT_EQ(canvas.At(3, 3) != 0, c.drawn) << canvas.Rows();
    EXPECT_EQ(canvas.Rows().find('#') != std::string::npos, c.drawn) << canvas.Rows();
  }
  platform::gdi::DeleteXform(flat);
  EngDeletePath(po);
}

// The widened outline of a stroke, filled under the winding rule, covers
// the pixels the stroke draws: it is what a driver that declined the
// stroke is handed to fill. A wrong join, cap, dash or transform would
// differ by rows of pixels.
TEST_F(PathDraw, AWidenedStrokeFillsTheStrokesPixels) {
  FLOAT_LONG dashes[2] = {};
  dashes[0].e = 3;
  dashes[1].e = 2;
  struct Case {
    const char* name;
    LINEATTRS la;
    XFORML m;
    bool closed = false;
  };
  LINEATTRS dashed = Geometric(2, JOIN_BEVEL, ENDCAP_BUTT);
  dashed.fl |= LA_STYLED;
  dashed.cstyle = 2;
  dashed.pstyle = dashes;
  const Case cases[] = {
      {.name = "round", .la = Geometric(3, JOIN_ROUND, ENDCAP_ROUND), .m = {1, 0, 0, 1, 0, 0}},
      {.name = "miter and square caps",
       .la = Geometric(2.5, JOIN_MITER, ENDCAP_SQUARE),
       .m = {1, 0, 0, 1, 0, 0}},
      {.name = "dashed", .la = dashed, .m = {1, 0, 0, 1, 0, 0}},
      {.name = "closed, under a stretching transform",
       .la = Geometric(1.5, JOIN_MITER, ENDCAP_BUTT),
       .m = {2, 0, 0, 0.5, 0, 0},
       .closed = true},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    PATHOBJ* po = Poly({{3, 3}, {17, 4}, {9, 12}}, c.closed);
    XFORMOBJ* xo = platform::gdi::CreateXform(c.m);
    Solid brush(1);
    Canvas stroked(20, 16), filled(20, 16);
    ASSERT_TRUE(EngStrokePath(stroked.so(), po, nullptr, xo, brush.get(), nullptr, &c.la, kCopy));
    PATHOBJ* outline = platform::gdi::WidenPath(po, xo, &c.la);
    ASSERT_NE(outline, nullptr);
    ASSERT_TRUE(
        EngFillPath(filled.so(), outline, nullptr, brush.get(), nullptr, kCopy, FP_WINDINGMODE));
    // The outline's corners round to 1/16 pixel: a pixel whose centre lies
    // that close to the stroke's edge may go either way, no other.
    const std::string want = stroked.Rows(), got = filled.Rows();
    ASSERT_EQ(got.size(), want.size());
    EXPECT_GT(std::count(want.begin(), want.end(), '#'), 20);
    size_t differing = 0;
    for (size_t i = 0; i < want.size(); ++i) differing += got[i] != want[i];
    EXPECT_LE(differing, 1u) << got << "\n" << want;
    EngDeletePath(outline);
    EngDeletePath(po);
    platform::gdi::DeleteXform(xo);
  }
}

TEST_F(PathDraw, OnlyAGeometricStrokeIsWidened) {
  PATHOBJ* po = Poly({{1, 1}, {6, 1}}, false);
  LINEATTRS cosmetic{};
  LINEATTRS no_width = Geometric(0, JOIN_ROUND, ENDCAP_ROUND);
  for (const LINEATTRS* la :
       {static_cast<const LINEATTRS*>(&cosmetic), static_cast<const LINEATTRS*>(&no_width),
        static_cast<const LINEATTRS*>(nullptr)}) {
    SetLastError(0);
    EXPECT_EQ(platform::gdi::WidenPath(po, nullptr, la), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  LINEATTRS wide = Geometric(2, JOIN_ROUND, ENDCAP_ROUND);
  EngDeletePath(po);
  EXPECT_EQ(platform::gdi::WidenPath(po, nullptr, &wide), nullptr) << "a deleted path";
}

// A device whose surface has no bits, as a vector printer's; so() is its
// surface, locked.
class PathDrawDevice : public FakeDriverTest {
 protected:
  void SetUp() override {
    FakeDriverTest::SetUp();
    state_->config.device_surface = true;
    state_->config.hooks = platform::gdi::kDeviceSurfaceHooks;
    driver_ = LoadDriver();
    ASSERT_NE(driver_, nullptr);
    device_ = platform::gdi::EngineDevice::Enable(*driver_, nullptr, nullptr, u"", nullptr);
    ASSERT_NE(device_, nullptr);
    so_ = EngLockSurface(device_->surface());
  }
  void TearDown() override {
    if (so_ != nullptr) EngUnlockSurface(so_);
    device_.reset();
    driver_.reset();
    FakeDriverTest::TearDown();
  }
  SURFOBJ* so() const { return so_; }

 private:
  std::unique_ptr<platform::gdi::DriverModule> driver_;
  std::unique_ptr<platform::gdi::EngineDevice> device_;
  SURFOBJ* so_ = nullptr;
};

// A drawing larger than a band goes to the device band by band through one
// bitmap, and the device ends up as one bitmap over the bounds leaves it.
TEST_F(PathDrawDevice, ALargeDrawingGoesThroughTheDeviceInBands) {
  SURFOBJ* so = this->so();
  Solid brush(0xABCDEF);
  PATHOBJ* po = Poly({{10, 3}, {60, 9}, {30, 35}}, true);
  std::vector<ULONG> whole;
  // The bounds (9,2)-(61,36): a 24-bit row of 52 pixels is 156 bytes, so a
  // band of 1000 bytes holds 6 rows and the 34 rows take 6 bands.
  for (uint64_t band_bytes : {uint64_t{0}, uint64_t{1000}}) {
    SCOPED_TRACE(band_bytes);
    state_->device_pixels.assign(size_t{kFakeHorzRes} * kFakeVertRes, 0x111111);
    platform::gdi::test::ClearFallbackCalls();
    platform::gdi::test::SetFallbackBandBytes(band_bytes);
    ASSERT_TRUE(EngFillPath(so, po, nullptr, brush.get(), nullptr, kCopy, 0));
    platform::gdi::test::SetFallbackBandBytes(0);
    const auto calls = platform::gdi::test::FallbackCalls();
    if (band_bytes == 0) {
      EXPECT_EQ(calls.size(), 2u);
      whole = state_->device_pixels;
      continue;
    }
    ASSERT_EQ(calls.size(), 12u);
    for (size_t i = 0; i < calls.size(); i += 2) {
      EXPECT_FALSE(calls[i].to_device);
      EXPECT_TRUE(calls[i + 1].to_device);
      EXPECT_EQ(calls[i + 1].bounds.top, 2 + 6 * static_cast<LONG>(i / 2));
      EXPECT_EQ(calls[i + 1].bounds.bottom, std::min<LONG>(36, 8 + 6 * static_cast<LONG>(i / 2)));
    }
    EXPECT_EQ(state_->device_pixels, whole);
  }
  EXPECT_NE(std::count(whole.begin(), whole.end(), 0xABCDEFu), 0);
  EngDeletePath(po);
}

TEST_F(PathDrawDevice, DeviceSurfaceDrawsThroughCopyBits) {
  state_->device_pixels.assign(size_t{kFakeHorzRes} * kFakeVertRes, 0x111111);
  SURFOBJ* so = this->so();
  Solid brush(0xABCDEF);
  platform::gdi::test::ClearFallbackCalls();

  // Fill: the path's bounds, one pixel wider, read and handed back.
  PATHOBJ* po = Poly({{10, 5}, {14, 5}, {14, 8}, {10, 8}}, true);
  ASSERT_TRUE(EngFillPath(so, po, nullptr, brush.get(), nullptr, kCopy, 0));
  auto calls = platform::gdi::test::FallbackCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].call, "EngFillPath");
  EXPECT_FALSE(calls[0].to_device);
  EXPECT_TRUE(calls[1].to_device);
  EXPECT_EQ(calls[1].bounds.left, 9);
  EXPECT_EQ(calls[1].bounds.top, 4);
  EXPECT_EQ(calls[1].bounds.right, 15);
  EXPECT_EQ(calls[1].bounds.bottom, 9);
  ASSERT_EQ(state_->copies.size(), 2u);
  EXPECT_EQ(state_->copies[0].src.x, 9);
  EXPECT_EQ(state_->copies[1].dest.right, 15);
  auto device_at = [&](LONG x, LONG y) { return state_->device_pixels[y * kFakeHorzRes + x]; };
  EXPECT_EQ(device_at(10, 5), 0xABCDEFu);
  EXPECT_EQ(device_at(13, 7), 0xABCDEFu);
  EXPECT_EQ(device_at(14, 7), 0x111111u);  // read and handed back unchanged
  EXPECT_EQ(device_at(9, 4), 0x111111u);

  // A stroke under a clip: the bounds stay inside the clip.
  platform::gdi::test::ClearFallbackCalls();
  CLIPOBJ clip{};
  clip.iDComplexity = DC_RECT;
  clip.rclBounds = RECTL{0, 0, 12, 40};
  LINEATTRS la = Geometric(2, JOIN_MITER, ENDCAP_SQUARE);
  ASSERT_TRUE(EngStrokePath(so, po, &clip, nullptr, brush.get(), nullptr, &la, kCopy));
  calls = platform::gdi::test::FallbackCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].call, "EngStrokePath");
  EXPECT_EQ(calls[1].bounds.right, 12);

  // A failing read draws and hands back nothing.
  platform::gdi::test::ClearFallbackCalls();
  state_->config.copy_bits_ok = FALSE;
  EXPECT_FALSE(EngStrokeAndFillPath(so, po, nullptr, nullptr, brush.get(), &la, brush.get(),
                                    nullptr, kCopy, 0));
  EXPECT_EQ(platform::gdi::test::FallbackCalls().size(), 1u);
  EngDeletePath(po);
}

}  // namespace
