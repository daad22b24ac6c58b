/*
 * Exercises regions and the clip objects built from them. Regions are compared with hand-written
 * rectangle lists and, for random input, with pixel-by-pixel membership in the original lists.
 * Clip objects are read as a driver would read them: CLIPOBJ_cEnumStart sets the direction and
 * rewinds, then CLIPOBJ_bEnum fills a buffer until it returns FALSE. The fixture deletes the clip
 * objects its helpers made and then checks that the number of live ones is back where it began.
 */
#include "platform/gdi/clip.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "platform/base/last_error.h"

namespace {

using platform::gdi::ClipObjRegion;
using platform::gdi::CreateClipObj;
using platform::gdi::DeleteClipObj;
using platform::gdi::Region;
using platform::gdi::SetClipObjRegion;

// Compares in order, so the same rectangles in another sequence do not match. The test for an
// empty list keeps memcmp away from the data pointer of an empty vector, which may be null.
bool Same(const std::vector<RECTL>& a, const std::vector<RECTL>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(RECTL)) == 0);
}

std::string Show(const std::vector<RECTL>& rects) {
  std::string s;
  for (const RECTL& r : rects) {
    s += "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
  }
  return s;
}

// The invariants of the banded form: bands in order without overlap, each
// band's rectangles sharing its edges, in order, apart, and no two touching
// bands with the same columns.
void ExpectBanded(const Region& region) {
  const std::vector<RECTL>& r = region.Rects();
  for (size_t i = 0; i < r.size(); ++i) {
    ASSERT_LT(r[i].left, r[i].right);
    ASSERT_LT(r[i].top, r[i].bottom);
    if (i == 0) continue;
    const RECTL& p = r[i - 1];
    // Rectangles with the same top belong to one band. The comparison of right and left is strict
    // because touching neighbours must already be one rectangle: columns 0 to 2 and 2 to 5 have to
    // appear as 0 to 5.
    if (p.top == r[i].top) {
      ASSERT_EQ(p.bottom, r[i].bottom) << Show(r);
      ASSERT_LT(p.right, r[i].left) << "touching or overlapping in a band: " << Show(r);
    } else {
      // Bands may touch, unlike rectangles within a band; whether touching bands should have been
      // merged is checked below.
      ASSERT_LE(p.bottom, r[i].top) << "bands overlap: " << Show(r);
    }
  }
  // Adjacent bands differ in their columns.
  std::vector<std::vector<std::pair<LONG, LONG>>> cols;
  // Holds top and bottom for each band, in step with the column lists in cols. A rectangle whose
  // top differs from the last entry opens a new band.
  std::vector<std::pair<LONG, LONG>> edges;
  for (const RECTL& x : r) {
    if (edges.empty() || edges.back().first != x.top) {
      edges.emplace_back(x.top, x.bottom);
      cols.emplace_back();
    }
    cols.back().emplace_back(x.left, x.right);
  }
  for (size_t i = 1; i < cols.size(); ++i) {
    // Only touching bands have to differ. Rows 0 to 2 and 3 to 5 with the same columns stay two
    // bands, because merging them would add the row between.
    if (edges[i - 1].second == edges[i].first) {
      EXPECT_NE(cols[i - 1], cols[i]) << "unmerged bands: " << Show(r);
    }
  }
}

struct RegionCase {
  const char* name;
  std::vector<RECTL> input;
  std::vector<RECTL> expected;
};

TEST(Region, FromRectsGivesTheBandedForm) {
  // Some inputs are out of order, while the expected lists run from top to bottom and then from
  // left to right. A rectangle with reversed corners, such as {9,9,2,2}, counts as empty here; its
  // corners are not swapped.
  const RegionCase kCases[] = {
      {.name = "nothing", .input = {}, .expected = {}},
      {.name = "empty rectangles add nothing",
       .input = {{5, 5, 5, 9}, {3, 4, 8, 4}, {9, 9, 2, 2}},
       .expected = {}},
      {.name = "one rectangle", .input = {{1, 2, 3, 4}}, .expected = {{1, 2, 3, 4}}},
      {.name = "side by side touching merge",
       .input = {{0, 0, 2, 2}, {2, 0, 5, 2}},
       .expected = {{0, 0, 5, 2}}},
      {.name = "one above another with the same columns merge",
       .input = {{0, 2, 4, 5}, {0, 0, 4, 2}},
       .expected = {{0, 0, 4, 5}}},
      // Two overlapping squares: three bands, the middle one wider.
      {.name = "overlap splits into bands",
       .input = {{0, 0, 4, 4}, {2, 2, 6, 6}},
       .expected = {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
      {.name = "two apart in one band",
       .input = {{6, 0, 8, 3}, {0, 0, 2, 3}},
       .expected = {{0, 0, 2, 3}, {6, 0, 8, 3}}},
      {.name = "a rectangle inside another vanishes",
       .input = {{0, 0, 10, 10}, {2, 2, 3, 3}},
       .expected = {{0, 0, 10, 10}}},
      {.name = "negative coordinates", .input = {{-5, -5, -1, -1}}, .expected = {{-5, -5, -1, -1}}},
  };
  for (const RegionCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Region r = Region::FromRects(c.input.data(), c.input.size());
    EXPECT_TRUE(Same(r.Rects(), c.expected)) << Show(r.Rects());
    EXPECT_EQ(r.IsEmpty(), c.expected.empty());
  }
}

// Random rectangle sets on a small grid: union and intersection hold
// exactly the pixels of either and of both, in the banded form, and the
// union equals the region of both lists together.
TEST(Region, UnionAndIntersectionMatchPixelSets) {
  // The fixed seed lets a failing round be run again with the same rectangles.
  std::mt19937 rng(31);
  std::uniform_int_distribution<LONG> coord(-2, 14);
  auto random_rects = [&](int n) {
    std::vector<RECTL> v;
    // Initialisers in braces are evaluated from left to right, so the four draws always go to the
    // same fields. A drawn rectangle may be reversed or empty; the pixel test below then finds no
    // pixel in it, in line with FromRects.
    for (int i = 0; i < n; ++i) v.push_back({coord(rng), coord(rng), coord(rng), coord(rng)});
    return v;
  };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<RECTL> la = random_rects(1 + round % 5), lb = random_rects(1 + round % 4);
    Region a = Region::FromRects(la.data(), la.size());
    Region b = Region::FromRects(lb.data(), lb.size());
    Region u = a.Union(b), n = a.Intersect(b);
    // ExpectBanded uses fatal assertions, which return only from that function. The wrapper turns
    // such a failure into an end of this test as well.
    ASSERT_NO_FATAL_FAILURE(ExpectBanded(a));
    ASSERT_NO_FATAL_FAILURE(ExpectBanded(u));
    ASSERT_NO_FATAL_FAILURE(ExpectBanded(n));
    // Corners run from -2 to 14 and the right and bottom edges are exclusive, so this range goes
    // beyond the rectangles on each side and also catches pixels added outside.
    for (LONG y = -3; y < 16; ++y) {
      for (LONG x = -3; x < 16; ++x) {
        bool in_a = false, in_b = false;
        for (const RECTL& r : la) in_a |= r.left <= x && x < r.right && r.top <= y && y < r.bottom;
        for (const RECTL& r : lb) in_b |= r.left <= x && x < r.right && r.top <= y && y < r.bottom;
        ASSERT_EQ(a.Contains(x, y), in_a) << x << "," << y;
        ASSERT_EQ(u.Contains(x, y), in_a || in_b) << x << "," << y;
        ASSERT_EQ(n.Contains(x, y), in_a && in_b) << x << "," << y;
      }
    }
    std::vector<RECTL> both = la;
    both.insert(both.end(), lb.begin(), lb.end());
    // Equality can stand for the same set of pixels because the banded form is unique: however the
    // rectangles were put together, equal sets give equal lists.
    EXPECT_TRUE(Region::FromRects(both.data(), both.size()) == u);
    EXPECT_TRUE(b.Union(a) == u);
    EXPECT_TRUE(b.Intersect(a) == n);
  }
}

// The edges come from different rectangles: left 0 and bottom 9 from the second, top 1 from the
// first, right 8 from the third.
TEST(Region, Bounds) {
  RECTL rects[] = {{3, 1, 5, 2}, {0, 4, 2, 9}, {7, 6, 8, 7}};
  Region r = Region::FromRects(rects, 3);
  RECTL b = r.Bounds();
  EXPECT_EQ(b.left, 0);
  EXPECT_EQ(b.top, 1);
  EXPECT_EQ(b.right, 8);
  EXPECT_EQ(b.bottom, 9);
  // The bitwise or is 0 only if all four fields are 0, so one check covers the whole empty bounds.
  RECTL e = Region().Bounds();
  EXPECT_EQ(e.left | e.top | e.right | e.bottom, 0);
  // The two squares share the edge at column 4 but no pixel, because right edges are exclusive.
  EXPECT_TRUE(Region::FromRect({0, 0, 4, 4}).Intersect(Region::FromRect({4, 0, 8, 4})).IsEmpty());
}

// Fixture that owns the clip objects made through Make and Trivial, so tests can build them inside
// an expression without deleting them.
class ClipObj : public ::testing::Test {
 protected:
  void TearDown() override {
    for (CLIPOBJ* c : clips_) EXPECT_TRUE(DeleteClipObj(c));
    EXPECT_EQ(platform::gdi::test::LiveClipObjCount(), live_);
  }
  // The region is a local that ends with this call, so the clip object has to keep what it needs
  // from it.
  CLIPOBJ* Make(const std::vector<RECTL>& rects) {
    Region r = Region::FromRects(rects.data(), rects.size());
    CLIPOBJ* c = CreateClipObj(&r);
    EXPECT_NE(c, nullptr);
    clips_.push_back(c);
    return c;
  }
  CLIPOBJ* Trivial() {
    CLIPOBJ* c = CreateClipObj(nullptr);
    EXPECT_NE(c, nullptr);
    clips_.push_back(c);
    return c;
  }
  // Enumerates through a buffer of cj bytes.
  static std::vector<RECTL> Enumerate(CLIPOBJ* c, ULONG direction, ULONG cj, int* calls) {
    // The limit of 0 means no limit, so kEnumCountExceeded could only come from a refused call.
    EXPECT_NE(CLIPOBJ_cEnumStart(c, TRUE, CT_RECTANGLES, direction, 0), kEnumCountExceeded);
    // Uses whole ULONGs, rounded up, so that the count is aligned and cj bytes fit: 57 bytes take
    // 15 ULONGs. The engine is still told the exact byte count.
    std::vector<ULONG> buf((cj + 3) / 4);
    std::vector<RECTL> out;
    *calls = 0;
    BOOL more;
    // The buffer is read before the result is looked at, because the call that returns FALSE can
    // still deliver the last rectangles. The cap of 100 calls ends the loop if the engine keeps
    // reporting more.
    do {
      more = CLIPOBJ_bEnum(c, cj, buf.data());
      ++*calls;
      ULONG n = buf[0];
      // A count comes first and takes 4 bytes, followed by rectangles of 16 bytes each. For 57
      // bytes (57 - 4) / 16 allows 3, so a partial rectangle must not be counted.
      EXPECT_LE(n, (cj - 4) / 16);
      for (ULONG i = 0; i < n; ++i) {
        RECTL r;
        std::memcpy(&r, reinterpret_cast<BYTE*>(buf.data()) + 4 + 16 * i, sizeof(r));
        out.push_back(r);
      }
    } while (more && *calls < 100);
    return out;
  }

 private:
  size_t live_ = platform::gdi::test::LiveClipObjCount();
  std::vector<CLIPOBJ*> clips_;
};

TEST_F(ClipObj, ComplexityAndBounds) {
  struct Case {
    const char* name;
    std::vector<RECTL> rects;
    BYTE d;
    BYTE f;
    RECTL bounds;
  };
  // An empty region is reported as one rectangle with zero bounds, not as trivial, since trivial
  // would mean no clipping. Two to four rectangles give FC_RECT4, and the fifth moves the class to
  // FC_COMPLEX.
  const Case kCases[] = {
      {"empty region clips everything", {}, DC_RECT, FC_RECT, {0, 0, 0, 0}},
      {"one rectangle", {{1, 2, 5, 6}}, DC_RECT, FC_RECT, {1, 2, 5, 6}},
      {"two rectangles", {{0, 0, 2, 2}, {4, 0, 6, 2}}, DC_COMPLEX, FC_RECT4, {0, 0, 6, 2}},
      {"four",
       {{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}, {6, 0, 7, 1}},
       DC_COMPLEX,
       FC_RECT4,
       {0, 0, 7, 1}},
      {"five",
       {{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}, {6, 0, 7, 1}, {8, 0, 9, 1}},
       DC_COMPLEX,
       FC_COMPLEX,
       {0, 0, 9, 1}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    CLIPOBJ* co = Make(c.rects);
    EXPECT_EQ(co->iDComplexity, c.d);
    EXPECT_EQ(co->iFComplexity, c.f);
    EXPECT_EQ(co->iMode, TC_RECTANGLES);
    EXPECT_NE(co->iUniq, 0u);
    EXPECT_EQ(std::memcmp(&co->rclBounds, &c.bounds, sizeof(RECTL)), 0);
  }
  CLIPOBJ* t = Trivial();
  EXPECT_EQ(t->iDComplexity, DC_TRIVIAL);
  // A trivial clip has no region at all, which tells it apart from a clip with an empty one.
  EXPECT_EQ(ClipObjRegion(t), nullptr);
}

TEST_F(ClipObj, EnumeratesInEveryDirection) {
  // Two bands: (0..2, 0..2) and (4..6, 0..2); then (1..3, 5..7) and (5..7, 5..7).
  CLIPOBJ* c = Make({{4, 0, 6, 2}, {0, 0, 2, 2}, {1, 5, 3, 7}, {5, 5, 7, 7}});
  const RECTL a{0, 0, 2, 2}, b{4, 0, 6, 2}, d{1, 5, 3, 7}, e{5, 5, 7, 7};
  struct Case {
    const char* name;
    ULONG direction;
    std::vector<RECTL> expected;
  };
  // The direction has two independent parts. Left down reverses the order within a band but keeps
  // the upper band first; right up starts with the lower band but still goes from left to right
  // inside it.
  const Case kCases[] = {
      {"right down", CD_RIGHTDOWN, {a, b, d, e}},
      {"left down", CD_LEFTDOWN, {b, a, e, d}},
      {"right up", CD_RIGHTUP, {d, e, a, b}},
      {"left up", CD_LEFTUP, {e, d, b, a}},
      {"any", CD_ANY, {a, b, d, e}},
  };
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.name);
    int calls = 0;
    // A buffer of exactly one rectangle: one rectangle a call.
    EXPECT_TRUE(Same(Enumerate(c, k.direction, sizeof(ENUMRECTS), &calls), k.expected));
    // Four calls and not five: the call that hands out the last rectangle already returns FALSE.
    EXPECT_EQ(calls, 4);
    // A large buffer: all at once.
    EXPECT_TRUE(Same(Enumerate(c, k.direction, 4 + 16 * 10, &calls), k.expected));
    EXPECT_EQ(calls, 1);
    // A buffer of three, with an odd byte over.
    EXPECT_TRUE(Same(Enumerate(c, k.direction, 4 + 16 * 3 + 5, &calls), k.expected));
    // Three rectangles fit in the first call and the fourth comes in the second. The 5 spare bytes
    // make no room for another.
    EXPECT_EQ(calls, 2);
  }
}

TEST_F(ClipObj, CountsAgainstTheLimit) {
  CLIPOBJ* c = Make({{0, 0, 1, 1}, {2, 0, 3, 1}, {4, 0, 5, 1}});
  struct Case {
    ULONG limit;
    ULONG expected;
  };
  // A limit of 0 asks for the count without a limit. A limit equal to the count still passes, and
  // only a smaller one gives kEnumCountExceeded.
  for (Case k : {Case{0, 3}, Case{3, 3}, Case{10, 3}, Case{2, kEnumCountExceeded},
                 Case{1, kEnumCountExceeded}}) {
    SCOPED_TRACE(k.limit);
    EXPECT_EQ(CLIPOBJ_cEnumStart(c, FALSE, CT_RECTANGLES, CD_ANY, k.limit), k.expected);
  }
  // The empty region and the trivial clip.
  EXPECT_EQ(CLIPOBJ_cEnumStart(Make({}), FALSE, CT_RECTANGLES, CD_ANY, 0), 0u);
  int calls = 0;
  // The 20 bytes hold the count and one rectangle. The single call for an empty region yields a
  // count of 0.
  EXPECT_TRUE(Enumerate(Make({}), CD_ANY, 20, &calls).empty());
  CLIPOBJ* t = Trivial();
  // A trivial clip still enumerates: it yields one rectangle, equal to its own bounds.
  std::vector<RECTL> whole = Enumerate(t, CD_ANY, 20, &calls);
  ASSERT_EQ(whole.size(), 1u);
  EXPECT_EQ(std::memcmp(&whole[0], &t->rclBounds, sizeof(RECTL)), 0);
}

TEST_F(ClipObj, EnumeratesWithoutAStartAndRestarts) {
  CLIPOBJ* c = Make({{0, 0, 1, 1}, {0, 2, 1, 3}});
  // Room for the count and one rectangle: buf[0] is the count, buf[1] the left edge and buf[2] the
  // top.
  ULONG buf[5];
  // With no start call the enumeration begins at the top band.
  EXPECT_TRUE(CLIPOBJ_bEnum(c, sizeof(buf), buf));
  EXPECT_EQ(buf[0], 1u);
  EXPECT_EQ(static_cast<LONG>(buf[2]), 0);  // top of the first band
  // FALSE means that nothing follows, not that nothing was delivered: the second rectangle is in
  // the buffer. Only the next call gives a count of 0.
  EXPECT_FALSE(CLIPOBJ_bEnum(c, sizeof(buf), buf));
  EXPECT_EQ(static_cast<LONG>(buf[2]), 2);
  EXPECT_FALSE(CLIPOBJ_bEnum(c, sizeof(buf), buf));
  EXPECT_EQ(buf[0], 0u) << "nothing left";
  // Starting again rewinds an exhausted enumeration and changes its direction, so the lower band
  // now comes first.
  EXPECT_EQ(CLIPOBJ_cEnumStart(c, FALSE, CT_RECTANGLES, CD_RIGHTUP, 0), 2u);
  EXPECT_TRUE(CLIPOBJ_bEnum(c, sizeof(buf), buf));
  EXPECT_EQ(static_cast<LONG>(buf[2]), 2) << "restarted, bottom up";
}

TEST_F(ClipObj, SettingTheRegionGivesANewUniqueness) {
  CLIPOBJ* c = Make({{0, 0, 4, 4}});
  ULONG first = c->iUniq;
  Region r = Region::FromRect({1, 1, 2, 2});
  ASSERT_TRUE(SetClipObjRegion(c, &r));
  // A driver can use this number to notice that something it cached for the old region no longer
  // fits, so a changed region must not keep the old number.
  EXPECT_NE(c->iUniq, first);
  EXPECT_NE(c->iUniq, 0u);
  ASSERT_NE(ClipObjRegion(c), nullptr);
  EXPECT_TRUE(*ClipObjRegion(c) == r);
  // A null region turns an existing clip object into a trivial one, as it does at creation.
  ASSERT_TRUE(SetClipObjRegion(c, nullptr));
  EXPECT_EQ(c->iDComplexity, DC_TRIVIAL);
}

TEST_F(ClipObj, RefusesWhatItCannotServe) {
  CLIPOBJ* c = Make({{0, 0, 4, 4}});
  CLIPOBJ stranger{};
  // The first element starts at 7 so that the 0 checked below must have been written by the
  // refused call. A caller that ignores the result then reads an empty list.
  ULONG buf[16] = {7};
  SetLastError(0);
  EXPECT_EQ(CLIPOBJ_cEnumStart(&stranger, FALSE, CT_RECTANGLES, CD_ANY, 0), kEnumCountExceeded);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CLIPOBJ_bEnum(&stranger, sizeof(buf), buf));
  EXPECT_EQ(buf[0], 0u);
  EXPECT_FALSE(SetClipObjRegion(&stranger, nullptr));
  EXPECT_FALSE(DeleteClipObj(&stranger));
  struct Case {
    const char* name;
    ULONG type;
    ULONG direction;
  };
  // Each row pairs one bad argument with a good one, on a valid clip object, so the type and the
  // direction are checked separately.
  for (Case k : {Case{"unknown type", 1, CD_ANY}, Case{"unknown direction", CT_RECTANGLES, 5}}) {
    SCOPED_TRACE(k.name);
    SetLastError(0);
    EXPECT_EQ(CLIPOBJ_cEnumStart(c, FALSE, k.type, k.direction, 0), kEnumCountExceeded);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  // A buffer too small for one rectangle.
  buf[0] = 7;
  SetLastError(0);
  // One byte less than the count and a single rectangle need. The call fails instead of reporting
  // that more is left, which would keep a caller looping forever.
  EXPECT_FALSE(CLIPOBJ_bEnum(c, sizeof(ENUMRECTS) - 1, buf));
  EXPECT_EQ(buf[0], 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(CLIPOBJ_bEnum(c, 64, nullptr));
}

}  // namespace
