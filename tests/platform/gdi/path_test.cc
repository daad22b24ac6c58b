// Paths built from moves, lines, Béziers and closes, enumerated in batches
// of a size the test sets; transforms and their kinds.
#include "platform/gdi/path.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/xform.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::CreatePath;
using tavo_test::EngineTest;

// Point n of a test path: x = n pixels, y = 2n pixels.
POINTFIX P(int n) { return POINTFIX{n * 16, n * 32}; }

// Builds a path from "m0 l1 b2 z": m moves to point n, l lines to it, b adds
// a Bézier through n, n+1, n+2, z closes the figure.
PATHOBJ* BuildPath(const std::string& ops) {
  PATHOBJ* po = CreatePath();
  std::istringstream in(ops);
  std::string op;
  while (in >> op) {
    int n = op.size() > 1 ? std::stoi(op.substr(1)) : 0;
    bool ok = false;
    switch (op[0]) {
      case 'm':
        ok = platform::gdi::PathMoveTo(po, P(n));
        break;
      case 'l':
        ok = platform::gdi::PathLineTo(po, P(n));
        break;
      case 'b':
        ok = platform::gdi::PathBezierTo(po, P(n), P(n + 1), P(n + 2));
        break;
      case 'z':
        ok = platform::gdi::PathCloseFigure(po);
        break;
    }
    EXPECT_TRUE(ok) << op;
  }
  return po;
}

// One batch as "FLAGS:n,n,...": B begin, R reset style, Z Béziers, E end,
// C close; then the point numbers.
std::string Describe(const PATHDATA& pd) {
  std::string s;
  if (pd.flags & PD_BEGINSUBPATH) s += 'B';
  if (pd.flags & PD_RESETSTYLE) s += 'R';
  if (pd.flags & PD_BEZIERS) s += 'Z';
  if (pd.flags & PD_ENDSUBPATH) s += 'E';
  if (pd.flags & PD_CLOSEFIGURE) s += 'C';
  s += ':';
  for (ULONG i = 0; i < pd.count; ++i) {
    if (i) s += ',';
    s += std::to_string(pd.pptfx[i].x / 16);
  }
  return s;
}

// Every batch, checking that only the last one answers FALSE.
std::vector<std::string> Enumerate(PATHOBJ* po) {
  std::vector<std::string> batches;
  PATHOBJ_vEnumStart(po);
  PATHDATA pd;
  for (int guard = 0; guard < 1000; ++guard) {
    BOOL more = PATHOBJ_bEnum(po, &pd);
    batches.push_back(Describe(pd));
    if (!more) break;
  }
  return batches;
}

class Path : public EngineTest {
 protected:
  void TearDown() override {
    platform::gdi::test::SetPathBatchPoints(0);
    EngineTest::TearDown();
  }
};

TEST_F(Path, EnumerationBatches) {
  struct Case {
    const char* name;
    const char* ops;
    ULONG batch;
    std::vector<std::string> batches;
    ULONG curves;
  };
  const Case cases[] = {
      {.name = "empty path", .ops = "", .batch = 0, .batches = {":"}, .curves = 0},
      {.name = "open polyline",
       .ops = "m0 l1 l2",
       .batch = 0,
       .batches = {"BRE:0,1,2"},
       .curves = 2},
      {.name = "closed figure",
       .ops = "m0 l1 l2 z",
       .batch = 0,
       .batches = {"BREC:0,1,2"},
       .curves = 2},
      {.name = "lines then curve then lines",
       .ops = "m0 l1 b2 l5",
       .batch = 0,
       .batches = {"BR:0,1", "Z:2,3,4", "E:5"},
       .curves = 3},
      {.name = "figure starting with a curve",
       .ops = "m0 b1 z",
       .batch = 0,
       .batches = {"BRZEC:0,1,2,3"},
       .curves = 1},
      // Subpaths never share a batch.
      {.name = "two subpaths",
       .ops = "m0 l1 z m2 l3",
       .batch = 0,
       .batches = {"BREC:0,1", "BRE:2,3"},
       .curves = 2},
      {.name = "move-only subpaths",
       .ops = "m0 m1 m2 l3",
       .batch = 0,
       .batches = {"BRE:0", "BRE:1", "BRE:2,3"},
       .curves = 1},
      {.name = "segment after close starts at the closed start",
       .ops = "m1 l2 z l3",
       .batch = 0,
       .batches = {"BREC:1,2", "BRE:1,3"},
       .curves = 2},
      // Batch size 1: the start alone, then one point a batch.
      {.name = "one point a batch",
       .ops = "m0 l1 l2 z",
       .batch = 1,
       .batches = {"BR:0", ":1", "EC:2"},
       .curves = 2},
      {.name = "two points a batch spans a subpath over batches",
       .ops = "m0 l1 l2 l3 l4",
       .batch = 2,
       .batches = {"BR:0,1", ":2,3", "E:4"},
       .curves = 4},
      // Curves are cut at whole curves while one fits ...
      {.name = "curves kept whole at four points",
       .ops = "m0 b1 b4",
       .batch = 4,
       .batches = {"BRZ:0,1,2,3", "ZE:4,5,6"},
       .curves = 2},
      {.name = "curves kept whole at five points",
       .ops = "m0 b1 b4 b7",
       .batch = 5,
       .batches = {"BRZ:0,1,2,3", "Z:4,5,6", "ZE:7,8,9"},
       .curves = 3},
      // ... and below that a curve is cut, a batch the driver must refuse.
      {.name = "curve cut at two points",
       .ops = "m0 b1",
       .batch = 2,
       .batches = {"BRZ:0,1", "ZE:2,3"},
       .curves = 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::gdi::test::SetPathBatchPoints(c.batch);
    PATHOBJ* po = BuildPath(c.ops);
    EXPECT_EQ(Enumerate(po), c.batches);
    EXPECT_EQ(po->cCurves, c.curves);
    // A second enumeration starts over.
    EXPECT_EQ(Enumerate(po), c.batches);
    EngDeletePath(po);
  }
}

TEST_F(Path, FlagsAndBounds) {
  PATHOBJ* lines = BuildPath("m3 l1 l2");
  EXPECT_EQ(lines->fl & PO_BEZIERS, 0u);
  RECTFX r;
  PATHOBJ_vGetBounds(lines, &r);
  EXPECT_EQ(r.xLeft, 16);
  EXPECT_EQ(r.yTop, 32);
  EXPECT_EQ(r.xRight, 48);
  EXPECT_EQ(r.yBottom, 96);

  // Control points count in the bounds; negative and fractional values
  // stay as they are.
  PATHOBJ* curve = CreatePath();
  ASSERT_TRUE(platform::gdi::PathMoveTo(curve, POINTFIX{-7, 5}));
  ASSERT_TRUE(
      platform::gdi::PathBezierTo(curve, POINTFIX{100, -40}, POINTFIX{3, 3}, POINTFIX{9, 9}));
  EXPECT_EQ(curve->fl & PO_BEZIERS, PO_BEZIERS);
  PATHOBJ_vGetBounds(curve, &r);
  EXPECT_EQ(r.xLeft, -7);
  EXPECT_EQ(r.yTop, -40);
  EXPECT_EQ(r.xRight, 100);
  EXPECT_EQ(r.yBottom, 9);

  PATHOBJ* empty = CreatePath();
  r = RECTFX{1, 2, 3, 4};
  PATHOBJ_vGetBounds(empty, &r);
  EXPECT_EQ(r.xLeft | r.yTop | r.xRight | r.yBottom, 0);
  EngDeletePath(lines);
  EngDeletePath(curve);
  EngDeletePath(empty);
}

TEST_F(Path, RefusesSegmentsWithoutFigureAndForeignPointers) {
  PATHOBJ* po = CreatePath();
  EXPECT_FALSE(platform::gdi::PathLineTo(po, P(1)));
  EXPECT_FALSE(platform::gdi::PathBezierTo(po, P(1), P(2), P(3)));
  EXPECT_FALSE(platform::gdi::PathCloseFigure(po));
  EXPECT_EQ(po->cCurves, 0u);

  PATHOBJ foreign{};
  EXPECT_FALSE(platform::gdi::PathMoveTo(&foreign, P(0)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  PATHDATA pd{PD_BEGINSUBPATH, 5, nullptr};
  EXPECT_FALSE(PATHOBJ_bEnum(&foreign, &pd));
  EXPECT_EQ(pd.count, 0u);
  EXPECT_EQ(pd.flags, 0u);
  EXPECT_EQ(platform::gdi::PathFigures(&foreign), nullptr);
  EngDeletePath(&foreign);  // ignored
  EngDeletePath(po);
  EngDeletePath(po);  // a second delete is ignored
}

TEST(Xform, KindsAndMatrix) {
  struct Case {
    const char* name;
    XFORML m;
    ULONG kind;
  };
  const Case cases[] = {
      {.name = "identity", .m = {1, 0, 0, 1, 0, 0}, .kind = GX_IDENTITY},
      {.name = "offset", .m = {1, 0, 0, 1, 5, 0}, .kind = GX_OFFSET},
      {.name = "scale", .m = {2, 0, 0, 3, 0, 0}, .kind = GX_SCALE},
      {.name = "mirror with offset", .m = {-1, 0, 0, 1, 0, 7}, .kind = GX_SCALE},
      {.name = "rotation", .m = {0, 1, -1, 0, 0, 0}, .kind = GX_GENERAL},
      {.name = "shear", .m = {1, 0, 0.5f, 1, 0, 0}, .kind = GX_GENERAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XFORMOBJ* xo = platform::gdi::CreateXform(c.m);
    XFORML out{};
    EXPECT_EQ(XFORMOBJ_iGetXform(xo, &out), c.kind);
    EXPECT_EQ(out.eM21, c.m.eM21);
    EXPECT_EQ(out.eDy, c.m.eDy);
    EXPECT_EQ(XFORMOBJ_iGetXform(xo, nullptr), c.kind);
    EXPECT_TRUE(platform::gdi::DeleteXform(xo));
  }
  EXPECT_EQ(XFORMOBJ_iGetXform(nullptr, nullptr), GX_IDENTITY);
  XFORMOBJ foreign{};
  EXPECT_EQ(XFORMOBJ_iGetXform(&foreign, nullptr), DDI_ERROR);
  EXPECT_FALSE(platform::gdi::DeleteXform(&foreign));
}

}  // namespace
