/*
 * Turns flattened figures into line art in two ways that share the dash walker. The cosmetic path
 * steps each chord through the pixel grid and asks the walker, pixel by pixel, whether to draw.
 * The geometric path takes the points back to world space, cuts them into dashes if the pattern
 * asks for it, lets a builder lay down a separate polygon for each chord, join and cap, and then
 * maps those polygons to the device. The pieces overlap freely, so they must all end up turned the
 * same way for a winding fill to give their union.
 */
#include "platform/gdi/stroker.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

namespace platform::gdi {
namespace {

PointD Add(PointD a, PointD b) { return {a.x + b.x, a.y + b.y}; }
PointD Sub(PointD a, PointD b) { return {a.x - b.x, a.y - b.y}; }
PointD Mul(PointD a, double k) { return {a.x * k, a.y * k}; }
double Len(PointD a) { return std::hypot(a.x, a.y); }

// Walks a dash pattern: whether the pen is down and how far the current
// dash or gap still runs.
class DashWalker {
 public:
  // Negative lengths count as 0. A pattern with no finite positive total is solid, which also
  // keeps the fmod and the loop below from running on a zero or endless period.
  explicit DashWalker(const DashPattern& p) : lengths_(p.lengths) {
    double total = 0;
    for (double& l : lengths_) total += l = std::max(0.0, l);
    solid_ = lengths_.empty() || !(total > 0) || !std::isfinite(total);
    if (solid_) return;
    // An odd list repeats once more so that on and off alternate.
    if (lengths_.size() % 2 == 1) {
      lengths_.insert(lengths_.end(), lengths_.begin(), lengths_.end());
      total *= 2;
    }
    on_start_ = !p.start_gap;
    // The remainder keeps the walk within one period. With lengths 4, 2 and offset 5, the 4 is
    // used up, 1 remains, and the figure starts in the gap with 1 left.
    double offset = std::fmod(std::max(0.0, p.offset), total);
    index_ = 0;
    left_ = lengths_[0];
    while (offset >= left_) {
      offset -= left_;
      Next();
    }
    left_ -= offset;
  }
  bool solid() const { return solid_; }
  bool on() const { return solid_ || ((index_ % 2 == 0) == on_start_); }
  double left() const { return left_; }
  void Advance(double d) {
    left_ -= d;
    // Any overshoot is carried into the next entry, so one call may cross several and entries of
    // length 0 are passed over. Unless the pattern is solid, left() is above 0 afterwards.
    while (left_ <= 0 && !solid_) {
      double over = -left_;
      Next();
      left_ -= over;
    }
  }

 private:
  void Next() {
    index_ = (index_ + 1) % lengths_.size();
    left_ = lengths_[index_];
  }

  std::vector<double> lengths_;
  bool solid_ = true;
  bool on_start_ = true;
  size_t index_ = 0;
  double left_ = 0;
};

// Cuts chord a-b to the rectangle r (Liang-Barsky); false when it misses.
bool ClipChord(PointD* a, PointD* b, double left, double top, double right, double bottom) {
  // The part of the chord kept is t0 to t1. A negative p means the chord enters across that edge
  // and raises t0; a positive one means it leaves and lowers t1. From x 0 to 10 with edges at 2
  // and 8, t0 becomes 0.2 and t1 0.8.
  double t0 = 0, t1 = 1;
  double dx = b->x - a->x, dy = b->y - a->y;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {a->x - left, right - a->x, a->y - top, bottom - a->y};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) t0 = std::max(t0, t);
    if (p[i] > 0) t1 = std::min(t1, t);
  }
  if (t0 > t1) return false;
  // Both ends are measured from the old start, which the next statement overwrites.
  PointD from = *a;
  *a = {from.x + t0 * dx, from.y + t0 * dy};
  *b = {from.x + t1 * dx, from.y + t1 * dy};
  return true;
}

// The number of steps the pixel walk takes between the two pixels: the larger of the two
// distances, as a diagonal step counts once.
long Steps(PointD a, PointD b) {
  return std::max(
      std::labs(static_cast<long>(std::floor(b.x)) - static_cast<long>(std::floor(a.x))),
      std::labs(static_cast<long>(std::floor(b.y)) - static_cast<long>(std::floor(a.y))));
}

void CosmeticChord(PointD a, PointD b, DashWalker* dash, const RECTL& limit,
                   std::vector<POINTL>* pixels) {
  // A chord reaching far past the target is first cut a little outside it,
  // so that its cost follows the target's size, not the coordinates'.
  double reach =
      2.0 * (static_cast<double>(limit.right) - limit.left + limit.bottom - limit.top) + 16;
  if (Steps(a, b) > reach) {
    long all = Steps(a, b);
    PointD from = a;
    if (!ClipChord(&a, &b, limit.left - 2.0, limit.top - 2.0, limit.right + 2.0,
                   limit.bottom + 2.0)) {
      // A chord that misses the target still uses up its share of the style for the chords after
      // it.
      dash->Advance(static_cast<double>(all));
      return;
    }
    // The part cut off before the target counts too, so the dashes inside start at the right place
    // in the pattern.
    dash->Advance(static_cast<double>(Steps(from, a)));
  }
  long x = static_cast<long>(std::floor(a.x)), y = static_cast<long>(std::floor(a.y));
  long x1 = static_cast<long>(std::floor(b.x)), y1 = static_cast<long>(std::floor(b.y));
  long dx = std::labs(x1 - x), dy = -std::labs(y1 - y);
  int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
  // dy is held negative, so one error term serves every direction. From (0,0) to (3,1) it starts
  // at 2 and the walk draws (0,0), (1,0) and (2,1).
  long err = dx + dy;
  while (x != x1 || y != y1) {
    if (dash->on() && x >= limit.left && x < limit.right && y >= limit.top && y < limit.bottom) {
      pixels->push_back(POINTL{static_cast<LONG>(x), static_cast<LONG>(y)});
    }
    dash->Advance(1);
    long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
}

// The chords of a figure as a list of points, closing chord included.
Polyline Outline(const FlatFigure& f) {
  Polyline pts = f.points;
  if (f.closed && pts.size() > 1) pts.push_back(pts.front());
  return pts;
}

// Cuts a polyline into the dashes of the pattern.
bool CutDashes(const Polyline& pts, const DashPattern& pattern, std::vector<Polyline>* out) {
  // The pattern must not be solid: left() would then start at 0 and the loop below would make no
  // headway. With 3 on and 2 off, a chord of length 10 gives the pieces 0 to 3 and 5 to 8.
  DashWalker dash(pattern);
  Polyline current;
  if (dash.on() && !pts.empty()) current.push_back(pts[0]);
  for (size_t i = 1; i < pts.size(); ++i) {
    PointD a = pts[i - 1], b = pts[i];
    double len = Len(Sub(b, a)), done = 0;
    while (len - done > dash.left()) {
      done += dash.left();
      PointD cut = Add(a, Mul(Sub(b, a), done / len));
      bool was_on = dash.on();
      dash.Advance(dash.left());
      if (was_on) {
        current.push_back(cut);
        out->push_back(std::move(current));
        current.clear();
        if (out->size() > kMaxDashPieces) return false;
      } else {
        current = {cut};
      }
    }
    dash.Advance(len - done);
    if (dash.on()) current.push_back(b);
  }
  if (current.size() > 1) out->push_back(std::move(current));
  return true;
}

// The pieces of one stroked polyline, in world space.
class OutlineBuilder {
 public:
  // Keeps a reference to the pen and appends to the caller's list, so both must outlive the
  // builder.
  OutlineBuilder(const GeometricPen& pen, double circle_sides, std::vector<Polyline>* out)
      : pen_(pen), h_(pen.width / 2), sides_(circle_sides), out_(out) {}

  void Stroke(Polyline pts, bool closed) {
    // Chords of no length have no direction: drop them.
    Polyline p;
    for (const PointD& q : pts) {
      if (p.empty() || Len(Sub(q, p.back())) > 1e-9) p.push_back(q);
    }
    // A closed figure may repeat its first point at the end; left in, it would make a closing
    // chord of no length.
    if (closed && p.size() > 1 && Len(Sub(p.back(), p.front())) <= 1e-9) p.pop_back();
    if (p.size() < 2) return;
    size_t n = p.size();
    size_t chords = closed ? n : n - 1;
    for (size_t i = 0; i < chords; ++i) Chord(p[i], p[(i + 1) % n]);
    if (closed) {
      for (size_t i = 0; i < n; ++i) Join(p[(i + n - 1) % n], p[i], p[(i + 1) % n]);
    } else {
      for (size_t i = 1; i + 1 < n; ++i) Join(p[i - 1], p[i], p[i + 1]);
      // The inner point goes first, so that the cap faces away from the line.
      Cap(p[1], p[0]);
      Cap(p[n - 2], p[n - 1]);
    }
  }

 private:
  // The chord's direction turned a quarter, at length 1: (1,0) gives (0,1). The points must
  // differ, which Stroke's filtering ensures.
  PointD Normal(PointD a, PointD b) const {
    PointD d = Sub(b, a);
    double l = Len(d);
    return {-d.y / l, d.x / l};
  }
  void Chord(PointD a, PointD b) {
    PointD n = Mul(Normal(a, b), h_);
    out_->push_back({Add(a, n), Add(b, n), Sub(b, n), Sub(a, n)});
  }
  void Circle(PointD c) {
    Polyline poly;
    int sides = static_cast<int>(sides_);
    for (int i = 0; i < sides; ++i) {
      double t = 2 * std::numbers::pi * i / sides;
      poly.push_back({c.x + h_ * std::cos(t), c.y + h_ * std::sin(t)});
    }
    out_->push_back(std::move(poly));
  }
  void Join(PointD a, PointD v, PointD b) {
    if (pen_.join == JOIN_ROUND) return Circle(v);
    PointD n1 = Normal(a, v), n2 = Normal(v, b);
    // Positive when the path bends towards n1, which puts the outer corner on the other side.
    double turn = n1.x * (b.x - v.x) + n1.y * (b.y - v.y);
    if (std::abs(turn) < 1e-12) return;  // straight on: the chords meet
    double side = turn > 0 ? -1 : 1;     // the outer side of the turn
    PointD o1 = Add(v, Mul(n1, side * h_)), o2 = Add(v, Mul(n2, side * h_));
    PointD sum = Add(n1, n2);
    double sum_len = Len(sum);
    // The sum of the unit normals shrinks as the turn sharpens, and 2 / sum_len is the miter
    // ratio. For a right angle it is 1.41; with h_ 2, going (0,0), (10,0), (10,10), the tip is
    // (12,-2).
    if (pen_.join == JOIN_MITER && sum_len > 1e-12 && 2 / sum_len <= pen_.miter_limit) {
      PointD tip = Add(v, Mul(sum, side * h_ * 2 / (sum_len * sum_len)));
      out_->push_back({v, o1, tip, o2});
    } else {
      out_->push_back({v, o1, o2});
    }
  }
  // The cap at end `e` of the chord coming from `from`.
  void Cap(PointD from, PointD e) {
    if (pen_.cap == ENDCAP_ROUND) return Circle(e);
    if (pen_.cap != ENDCAP_SQUARE) return;
    PointD d = Sub(e, from);
    Chord(e, Add(e, Mul(d, h_ / Len(d))));
  }

  const GeometricPen& pen_;
  double h_;
  double sides_;
  std::vector<Polyline>* out_;
};

// Only the sign matters to the caller: it tells which way round the polygon runs.
double SignedArea(const Polyline& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const PointD& u = p[i];
    const PointD& w = p[(i + 1) % p.size()];
    a += u.x * w.y - w.x * u.y;
  }
  return a / 2;
}

}  // namespace

void CosmeticPixels(const std::vector<FlatFigure>& figures, const DashPattern& dashes,
                    const RECTL& limit, std::vector<POINTL>* pixels) {
  for (const FlatFigure& f : figures) {
    DashWalker dash(dashes);  // the style starts again with every figure
    Polyline pts = Outline(f);
    for (size_t i = 1; i < pts.size(); ++i) {
      CosmeticChord(pts[i - 1], pts[i], &dash, limit, pixels);
    }
  }
}

bool GeometricOutline(const std::vector<FlatFigure>& figures, const GeometricPen& pen,
                      std::vector<Polyline>* polygons) {
  double det = pen.m11 * pen.m22 - pen.m12 * pen.m21;
  // Written as a negated test so that a width that is not a number fails as well.
  if (!std::isfinite(det) || std::abs(det) < 1e-12 || !(pen.width > 0)) return false;
  auto to_world = [&](PointD p) {
    return PointD{(p.x * pen.m22 - p.y * pen.m21) / det, (p.y * pen.m11 - p.x * pen.m12) / det};
  };
  auto to_device = [&](PointD p) {
    return PointD{p.x * pen.m11 + p.y * pen.m21, p.x * pen.m12 + p.y * pen.m22};
  };
  // Circle sides from the pen's largest radius on the device.
  double scale =
      std::sqrt(pen.m11 * pen.m11 + pen.m12 * pen.m12 + pen.m21 * pen.m21 + pen.m22 * pen.m22);
  // The scale is at least the matrix's largest stretch (1.41 for the identity), so circles may get
  // more sides than they need, not fewer.
  double r = pen.width / 2 * scale;
  double sides = 8;
  // A side spanning twice the angle t strays r(1 - cos t) from the circle; setting that to the
  // tolerance gives pi / t sides. A radius 100 times the tolerance gives 23. A radius within the
  // tolerance keeps 8.
  if (r > kFlattenTolerance) {
    sides =
        std::clamp(std::ceil(std::numbers::pi / std::acos(1 - kFlattenTolerance / r)), 8.0, 4096.0);
  }
  std::vector<Polyline> world;
  OutlineBuilder builder(pen, sides, &world);
  bool dashed = !DashWalker(pen.dashes).solid();
  for (const FlatFigure& f : figures) {
    Polyline pts;
    for (const PointD& p : f.points) pts.push_back(to_world(p));
    if (!dashed) {
      builder.Stroke(std::move(pts), f.closed);
      continue;
    }
    if (f.closed && pts.size() > 1) pts.push_back(pts.front());
    std::vector<Polyline> pieces;
    // Nothing has been added to polygons yet, so a failure leaves the caller's list as it was.
    if (!CutDashes(pts, pen.dashes, &pieces)) return false;
    for (Polyline& piece : pieces) builder.Stroke(std::move(piece), false);
  }
  for (Polyline& poly : world) {
    for (PointD& p : poly) p = to_device(p);
    // Checked after the mapping, since a mirroring transform reverses every piece and joins run
    // either way round depending on the turn. Overlapping pieces of opposite direction would
    // cancel under the winding rule and leave holes.
    if (SignedArea(poly) < 0) std::reverse(poly.begin(), poly.end());
    polygons->push_back(std::move(poly));
  }
  return true;
}

}  // namespace platform::gdi
