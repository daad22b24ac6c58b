// Filled paths as clip regions, drawing under them, the region handed back
// as a path, and the clip's uniqueness number.
#include "platform/gdi/path_clip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/clip.h"
#include "platform/gdi/path_draw.h"
#include "tests/platform/gdi/engine_fixture.h"

namespace {

using platform::gdi::Region;
using tavo_test::EngineTest;

PATHOBJ* Polygon(std::vector<std::pair<int, int>> pts) {
  PATHOBJ* po = platform::gdi::CreatePath();
  platform::gdi::PathMoveTo(po, POINTFIX{pts[0].first * 16, pts[0].second * 16});
  for (size_t i = 1; i < pts.size(); ++i) {
    platform::gdi::PathLineTo(po, POINTFIX{pts[i].first * 16, pts[i].second * 16});
  }
  platform::gdi::PathCloseFigure(po);
  return po;
}

// Every rectangle of a clip, 20 bytes (one rectangle) a call.
std::vector<RECTL> EnumOneByOne(CLIPOBJ* co, ULONG direction) {
  std::vector<RECTL> out;
  ENUMRECTS er;
  CLIPOBJ_cEnumStart(co, FALSE, CT_RECTANGLES, direction, 0);
  BOOL more = TRUE;
  while (more) {
    more = CLIPOBJ_bEnum(co, sizeof(er), reinterpret_cast<ULONG*>(&er));
    EXPECT_LE(er.c, 1u);
    if (er.c == 1) out.push_back(er.arcl[0]);
  }
  return out;
}

class PathClip : public EngineTest {
 protected:
  void TearDown() override {
    platform::gdi::test::SetClipUniqZero(false);
    EngineTest::TearDown();
  }
};

TEST_F(PathClip, RegionsFromPathsUnionsAndIntersections) {
  // A triangle: rows get shorter as y grows; pixel centres decide.
  PATHOBJ* tri = Polygon({{0, 0}, {4, 0}, {0, 4}});
  Region r;
  ASSERT_TRUE(platform::gdi::RegionFromPath(tri, false, RECTL{0, 0, 10, 10}, &r));
  // Row y: centre y + 0.5, the edge x = 4 - y - 0.5, pixels with x + 0.5 below it.
  std::vector<RECTL> want = {{0, 0, 3, 1}, {0, 1, 2, 2}, {0, 2, 1, 3}};
  ASSERT_EQ(r.Rects().size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.Rects()[i].right, want[i].right) << i;
    EXPECT_EQ(r.Rects()[i].top, want[i].top) << i;
  }
  // The limit bounds the region.
  ASSERT_TRUE(platform::gdi::RegionFromPath(tri, false, RECTL{1, 0, 10, 10}, &r));
  EXPECT_EQ(r.Bounds().left, 1);
  EXPECT_EQ(r.Bounds().bottom, 2);

  // Two squares as one path: joined by union, crossed by intersection.
  PATHOBJ* a = Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
  PATHOBJ* b = Polygon({{2, 2}, {6, 2}, {6, 6}, {2, 6}});
  Region ra, rb;
  ASSERT_TRUE(platform::gdi::RegionFromPath(a, false, RECTL{0, 0, 10, 10}, &ra));
  ASSERT_TRUE(platform::gdi::RegionFromPath(b, false, RECTL{0, 0, 10, 10}, &rb));
  EXPECT_EQ(ra.Intersect(rb), Region::FromRect({2, 2, 4, 4}));
  Region u = ra.Union(rb);
  EXPECT_EQ(u.Rects().size(), 3u);
  EXPECT_TRUE(u.Contains(5, 5));
  EXPECT_FALSE(u.Contains(5, 1));

  PATHOBJ foreign{};
  EXPECT_FALSE(platform::gdi::RegionFromPath(&foreign, false, RECTL{0, 0, 1, 1}, &r));
  EngDeletePath(tri);
  EngDeletePath(a);
  EngDeletePath(b);
}

TEST_F(PathClip, DrawingUnderAComplexClip) {
  // The union of two squares clips a fill of the whole bitmap.
  Region clip_region = Region::FromRect({0, 0, 2, 2}).Union(Region::FromRect({3, 3, 5, 4}));
  CLIPOBJ* clip = platform::gdi::CreateClipObj(&clip_region);
  ASSERT_EQ(clip->iDComplexity, DC_COMPLEX);
  HSURF h =
      reinterpret_cast<HSURF>(EngCreateBitmap(SIZEL{6, 5}, 0, BMF_8BPP, BMF_TOPDOWN, nullptr));
  SURFOBJ* so = EngLockSurface(h);
  platform::gdi::BrushSpec spec;
  spec.solid_color = 1;
  BRUSHOBJ* brush = platform::gdi::CreateBrush(spec);
  PATHOBJ* all = Polygon({{0, 0}, {6, 0}, {6, 5}, {0, 5}});
  ASSERT_TRUE(EngFillPath(so, all, clip, brush, nullptr, R2_COPYPEN, 0));
  std::string rows;
  for (LONG y = 0; y < 5; ++y) {
    for (LONG x = 0; x < 6; ++x) {
      ULONG v = 0;
      platform::gdi::ReadPixel(so, x, y, &v);
      rows += v ? '#' : '.';
    }
    rows += '|';
  }
  EXPECT_EQ(rows, "##....|##....|......|...##.|......|");
  // A complex clip the engine did not make is refused.
  CLIPOBJ stray = *clip;
  EXPECT_FALSE(EngFillPath(so, all, &stray, brush, nullptr, R2_COPYPEN, 0));
  EngDeletePath(all);
  platform::gdi::DeleteBrush(brush);
  platform::gdi::DeleteClipObj(clip);
  EngUnlockSurface(so);
  EngDeleteSurface(h);
}

TEST_F(PathClip, RegionAsPathAndEnumeration) {
  Region region = Region::FromRect({0, 0, 4, 2}).Union(Region::FromRect({1, 2, 3, 5}));
  CLIPOBJ* clip = platform::gdi::CreateClipObj(&region);
  // One rectangle a call through a 20-byte buffer, in each direction.
  std::vector<RECTL> down = EnumOneByOne(clip, CD_RIGHTDOWN);
  std::vector<RECTL> up = EnumOneByOne(clip, CD_LEFTUP);
  ASSERT_EQ(down.size(), 2u);
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(down[0].top, 0);
  EXPECT_EQ(up[0].top, 2);

  // The outline path: one closed figure per rectangle, and filling it
  // gives the region back.
  PATHOBJ* po = CLIPOBJ_ppoGetPath(clip);
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->cCurves, 6u);  // three lines and a close each
  PATHDATA pd;
  PATHOBJ_vEnumStart(po);
  int figures = 0;
  BOOL more = TRUE;
  while (more) {
    more = PATHOBJ_bEnum(po, &pd);
    if (pd.flags & PD_CLOSEFIGURE) ++figures;
  }
  EXPECT_EQ(figures, 2);
  RECTFX bounds;
  PATHOBJ_vGetBounds(po, &bounds);
  EXPECT_EQ(bounds.xRight, 4 * 16);
  EXPECT_EQ(bounds.yBottom, 5 * 16);
  Region back;
  ASSERT_TRUE(platform::gdi::RegionFromPath(po, true, RECTL{0, 0, 10, 10}, &back));
  EXPECT_EQ(back, region);
  EngDeletePath(po);

  // An empty region gives an empty path; a trivial clip its bounds.
  Region empty;
  ASSERT_TRUE(platform::gdi::SetClipObjRegion(clip, &empty));
  po = CLIPOBJ_ppoGetPath(clip);
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->cCurves, 0u);
  EngDeletePath(po);
  ASSERT_TRUE(platform::gdi::SetClipObjRegion(clip, nullptr));
  po = CLIPOBJ_ppoGetPath(clip);
  ASSERT_NE(po, nullptr);
  EXPECT_EQ(po->cCurves, 3u);
  EngDeletePath(po);
  CLIPOBJ stray{};
  EXPECT_EQ(CLIPOBJ_ppoGetPath(&stray), nullptr);
  platform::gdi::DeleteClipObj(clip);
}

TEST_F(PathClip, UniquenessKeptRenewedOrZero) {
  Region a = Region::FromRect({0, 0, 4, 4});
  Region b = Region::FromRect({1, 1, 4, 4});
  CLIPOBJ* clip = platform::gdi::CreateClipObj(&a);
  ULONG first = clip->iUniq;
  EXPECT_NE(first, 0u);
  Region same = Region::FromRects(std::vector<RECTL>{{0, 0, 2, 4}, {2, 0, 4, 4}}.data(), 2);
  ASSERT_TRUE(platform::gdi::SetClipObjRegion(clip, &same));
  EXPECT_EQ(clip->iUniq, first) << "the same pixels keep their number";
  ASSERT_TRUE(platform::gdi::SetClipObjRegion(clip, &b));
  EXPECT_NE(clip->iUniq, first) << "other pixels get a new one";
  EXPECT_NE(clip->iUniq, 0u);
  platform::gdi::test::SetClipUniqZero(true);
  ASSERT_TRUE(platform::gdi::SetClipObjRegion(clip, &a));
  EXPECT_EQ(clip->iUniq, 0u);
  CLIPOBJ* other = platform::gdi::CreateClipObj(&b);
  EXPECT_EQ(other->iUniq, 0u);
  platform::gdi::DeleteClipObj(other);
  platform::gdi::DeleteClipObj(clip);
}

}  // namespace
