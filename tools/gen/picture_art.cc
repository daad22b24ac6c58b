#include "tools/gen/picture_art.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace gen {
namespace {

class Canvas {
 public:
  Canvas(long w, long h) : w_(w), h_(h), px_(static_cast<size_t>(w * h), kArtBackground) {}
  long w() const { return w_; }
  long h() const { return h_; }
  std::vector<unsigned char> Take() { return std::move(px_); }

  void Set(long x, long y, unsigned char c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y * w_ + x)] = c;
  }
  void Line(long x0, long y0, long x1, long y1, unsigned char c) {
    const long dx = std::labs(x1 - x0), dy = -std::labs(y1 - y0);
    const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (long err = dx + dy;;) {
      Set(x0, y0, c);
      if (x0 == x1 && y0 == y1) return;
      const long e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  // Inclusive corners.
  void Fill(long l, long t, long r, long b, unsigned char c) {
    for (long y = t; y <= b; ++y)
      for (long x = l; x <= r; ++x) Set(x, y, c);
  }
  void Frame(long l, long t, long r, long b, unsigned char c) {
    Line(l, t, r, t, c);
    Line(l, b, r, b, c);
    Line(l, t, l, b, c);
    Line(r, t, r, b, c);
  }
  void Box(long l, long t, long r, long b, unsigned char fill, unsigned char edge) {
    Fill(l, t, r, b, fill);
    Frame(l, t, r, b, edge);
  }

 private:
  long w_, h_;
  std::vector<unsigned char> px_;
};

// A sheet with its top right corner folded and grey lines of text, inside
// the inclusive corners given.
void Sheet(Canvas& c, long l, long t, long r, long b) {
  const long w = r - l + 1, h = b - t + 1;
  const long fold = std::max(2L, std::min(w, h) / 6);
  c.Box(l, t, r, b, kArtWhite, kArtBlack);
  // The folded corner: the corner cut off, the flap grey.
  for (long i = 0; i < fold; ++i)
    for (long j = 0; j < fold - i; ++j) c.Set(r - j, t + i, kArtBackground);
  c.Line(r - fold, t, r, t + fold, kArtBlack);
  for (long i = 1; i < fold; ++i) c.Line(r - fold + 1, t + i, r - fold + i, t + i, kArtLight);
  c.Line(r - fold, t, r - fold, t + fold, kArtBlack);
  c.Line(r - fold, t + fold, r, t + fold, kArtBlack);
  if (w < 8 || h < 8) return;
  const long margin = std::max(2L, w / 8);
  const long step = std::max(2L, h / 10);
  int n = 0;
  for (long y = t + fold + step; y < b - margin / 2; y += step, ++n) {
    const long end = n % 3 == 2 ? l + (w * 3) / 5 : r - margin;
    c.Line(l + margin, y, end, y, kArtGrey);
  }
}

// Fits a sheet of sw x sh into the canvas (never larger), centred: its
// inclusive corners.
void Fit(const Canvas& c, long sw, long sh, long* l, long* t, long* r, long* b) {
  const long room_w = std::max(1L, c.w() - 2), room_h = std::max(1L, c.h() - 2);
  if (sw > room_w || sh > room_h) {
    // Scaled by the tighter side, in integers.
    if (sw * room_h > sh * room_w) {
      sh = std::max(1L, sh * room_w / sw);
      sw = room_w;
    } else {
      sw = std::max(1L, sw * room_h / sh);
      sh = room_h;
    }
  }
  *l = (c.w() - sw) / 2;
  *t = (c.h() - sh) / 2;
  *r = *l + sw - 1;
  *b = *t + sh - 1;
}

// The previews' page frames.
constexpr long kPortraitW = 50, kPortraitH = 69;

void PageSheet(Canvas& c, bool landscape) {
  long l, t, r, b;
  Fit(c, landscape ? kPortraitH - 1 : kPortraitW, landscape ? kPortraitW : kPortraitH, &l, &t, &r,
      &b);
  Sheet(c, l, t, r, b);
}

void Pages(Canvas& c, int n) {
  int cols = 1, rows = 1;
  switch (n) {
    case 2:
      cols = 2;
      break;
    case 4:
      cols = rows = 2;
      break;
    case 9:
      cols = rows = 3;
      break;
    case 16:
      cols = rows = 4;
      break;
    default:
      break;
  }
  const bool landscape = cols > rows;
  long l, t, r, b;
  Fit(c, landscape ? kPortraitH - 1 : kPortraitW, landscape ? kPortraitW : kPortraitH, &l, &t, &r,
      &b);
  c.Box(l, t, r, b, kArtWhite, kArtBlack);
  const long gap = 2, margin = 3;
  const long cell_w = (r - l + 1 - 2 * margin - (cols - 1) * gap) / cols;
  const long cell_h = (b - t + 1 - 2 * margin - (rows - 1) * gap) / rows;
  if (cell_w < 3 || cell_h < 3) return;
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < cols; ++col) {
      const long x = l + margin + col * (cell_w + gap);
      const long y = t + margin + row * (cell_h + gap);
      if (cell_w >= 10 && cell_h >= 10) {
        Sheet(c, x, y, x + cell_w - 1, y + cell_h - 1);
      } else {
        c.Box(x, y, x + cell_w - 1, y + cell_h - 1, kArtLight, kArtBlack);
      }
    }
}

long At(long size, long percent) { return size * percent / 100; }

void Printer(Canvas& c) {
  const long w = c.w(), h = c.h();
  // The paper that came out, lying on the top.
  c.Box(At(w, 30), At(h, 16), At(w, 66), At(h, 30), kArtWhite, kArtBlack);
  // The body and its panel.
  c.Box(At(w, 15), At(h, 30), At(w, 85), At(h, 96), kArtLight, kArtBlack);
  c.Box(At(w, 70), At(h, 35), At(w, 81), At(h, 43), kArtGrey, kArtBlack);
  // Three paper trays, each with its handle.
  for (long top : {48L, 64L, 80L}) {
    c.Box(At(w, 19), At(h, top), At(w, 81), At(h, top + 13), kArtWhite, kArtBlack);
    c.Line(At(w, 44), At(h, top + 7), At(w, 56), At(h, top + 7), kArtBlack);
  }
  // The bypass tray folded out at the side.
  c.Line(At(w, 85), At(h, 52), At(w, 98), At(h, 44), kArtBlack);
  c.Line(At(w, 85), At(h, 55), At(w, 98), At(h, 47), kArtBlack);
}

void Tray(Canvas& c) {
  const long w = c.w(), h = c.h();
  // Off the bottom-left pixel: a 4-bit picture's key is that pixel's colour.
  c.Box(1, At(h, 25), w - 2, h - 2, kArtWhite, kArtBlack);
  c.Line(2, At(h, 25) + 1, w - 3, At(h, 25) + 1, kArtGrey);
  c.Line(At(w, 35), At(h, 70), w - 1 - At(w, 35), At(h, 70), kArtBlack);
}

void Check(Canvas& c, bool on, bool grey) {
  const long w = c.w(), h = c.h();
  const unsigned char edge = grey ? kArtGrey : kArtBlack;
  c.Box(1, 1, w - 2, h - 2, grey ? kArtLight : kArtWhite, edge);
  if (!on) return;
  // A tick: down from the left third, up to the top right.
  const long x0 = At(w, 25), y0 = At(h, 50), x1 = At(w, 42), y1 = At(h, 70), x2 = At(w, 75),
             y2 = At(h, 28);
  for (long d = 0; d < 2; ++d) {
    c.Line(x0, y0 + d, x1, y1 + d, edge);
    c.Line(x1, y1 + d, x2, y2 + d, edge);
  }
}

void SmallSheet(Canvas& c, bool landscape) {
  const long w = c.w(), h = c.h();
  const long sw = landscape ? At(w, 90) : At(w, 62), sh = landscape ? At(h, 62) : At(h, 90);
  const long l = (w - sw) / 2, t = (h - sh) / 2;
  c.Box(l, t, l + sw - 1, t + sh - 1, kArtWhite, kArtBlack);
  for (long y = t + 3; y < t + sh - 2; y += 3) c.Line(l + 2, y, l + sw - 3, y, kArtGrey);
}

void PrinterIcon(Canvas& c) {
  const long w = c.w(), h = c.h();
  c.Box(At(w, 28), At(h, 10), At(w, 72), At(h, 40), kArtWhite, kArtBlack);
  c.Box(At(w, 8), At(h, 38), At(w, 92), At(h, 75), kArtLight, kArtBlack);
  c.Box(At(w, 20), At(h, 75), At(w, 80), At(h, 90), kArtWhite, kArtBlack);
  c.Line(At(w, 36), At(h, 22), At(w, 64), At(h, 22), kArtGrey);
  c.Line(At(w, 36), At(h, 30), At(w, 58), At(h, 30), kArtGrey);
}

// An information mark: a white disc ringed in black holding a black "i"
// (the icon beside a control that is greyed or locked).
void InfoMark(Canvas& c) {
  const long w = c.w(), h = c.h();
  const double r = (std::min(w, h) - 1) / 2.0, cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
  for (long y = 0; y < h; ++y) {
    for (long x = 0; x < w; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      if (d <= r - 1) {
        c.Set(x, y, kArtWhite);
      } else if (d <= r + 0.3) {
        c.Set(x, y, kArtBlack);
      }
    }
  }
  const long mid = w / 2;
  c.Fill(mid - 1, At(h, 20), mid, At(h, 30), kArtBlack);
  c.Fill(mid - 1, At(h, 40), mid, At(h, 78), kArtBlack);
}

// A sheet printed on both sides, its back sheet showing behind it, bound
// at the long (left) or the short (top) edge: the binding a thick line
// with its stitches.
void Duplex(Canvas& c, bool short_edge) {
  long l, t, r, b;
  Fit(c, kPortraitW, kPortraitH, &l, &t, &r, &b);
  const long off = std::max(2L, (r - l + 1) / 6);
  c.Box(l + off, t, r, b - off, kArtLight, kArtBlack);
  Sheet(c, l, t + off, r - off, b);
  const long fl = l, ft = t + off, fr = r - off, fb = b;
  if (short_edge) {
    c.Fill(fl, ft, fr, ft + 1, kArtBlack);
    const long step = std::max(1L, (fr - fl) / 4);
    for (long x = fl + step; x < fr; x += step) c.Line(x, ft + 2, x, ft + 4, kArtBlack);
  } else {
    c.Fill(fl, ft, fl + 1, fb, kArtBlack);
    const long step = std::max(1L, (fb - ft) / 4);
    for (long y = ft + step; y < fb; y += step) c.Line(fl + 2, y, fl + 4, y, kArtBlack);
  }
}

// An opened booklet: two pages side by side, folded and stitched in the
// middle.
void Booklet(Canvas& c) {
  long l, t, r, b;
  Fit(c, kPortraitH - 1, kPortraitW, &l, &t, &r, &b);
  const long mid = (l + r) / 2;
  Sheet(c, l, t, mid, b);
  Sheet(c, mid, t, r, b);
  c.Fill(mid - 1, t, mid + 1, b, kArtBlack);
  for (long y : {t + (b - t) / 3, t + 2 * (b - t) / 3})
    c.Fill(mid - 3, y - 1, mid + 3, y + 1, kArtGrey);
}

// The density samples, three layers of one size drawn over each other (the
// sample's pictures are stacked, each as light as its own density): text
// in the left third, lines in the middle one, a photo in the right one,
// the rest of each layer the background. The inclusive columns of third i.
void Third(const Canvas& c, long i, long* l, long* r) {
  const long gap = std::max(2L, c.w() / 40);
  const long w = (c.w() - 4 * gap) / 3;
  *l = gap + i * (w + gap);
  *r = *l + w - 1;
}

// Text: rows of words. The samples draw in grey and light grey: a lighter
// density brightens them, where black would stay black.
void SampleText(Canvas& c) {
  long l, r;
  Third(c, 0, &l, &r);
  const long h = c.h();
  const long row = std::max(4L, h / 8);
  const long height = std::max(2L, row / 2);
  // Word widths in eighths of the row pitch, taken in turn along the rows.
  static const long kWords[] = {12, 7, 16, 9, 5, 14, 10, 6, 13, 8};
  size_t k = 0;
  for (long y = 2; y + height < h - 1; y += row) {
    for (long x = l; x < r - 2; ++k) {
      const long word = kWords[k % std::size(kWords)] * row / 8;
      c.Fill(x, y, std::min(r, x + word - 1), y + height - 1, kArtGrey);
      x += word + row / 2;
    }
  }
}

// Lines: the axes of a chart, its grid and two curves.
void SampleLines(Canvas& c) {
  long l, r;
  Third(c, 1, &l, &r);
  const long t = 2, b = c.h() - 4;
  for (long x = l + (r - l) / 4; x < r; x += std::max(1L, (r - l) / 4))
    c.Line(x, t, x, b, kArtLight);
  for (long y = b - (b - t) / 3; y > t; y -= std::max(1L, (b - t) / 3))
    c.Line(l, y, r, y, kArtLight);
  c.Line(l, t, l, b, kArtBlack);
  c.Line(l, b, r, b, kArtBlack);
  // A rising zigzag in grey, a falling one in light grey.
  static const long kUp[] = {80, 60, 70, 35, 45, 15}, kDown[] = {20, 40, 30, 55, 50, 85};
  const long n = static_cast<long>(std::size(kUp));
  for (long i = 0; i + 1 < n; ++i) {
    const long x0 = l + (r - l) * i / (n - 1), x1 = l + (r - l) * (i + 1) / (n - 1);
    for (long d = 0; d < 2; ++d) {
      c.Line(x0, t + At(b - t, kUp[i]) + d, x1, t + At(b - t, kUp[i + 1]) + d, kArtGrey);
      c.Line(x0, t + At(b - t, kDown[i]) + d, x1, t + At(b - t, kDown[i + 1]) + d, kArtLight);
    }
  }
}

// A photo: a framed landscape, a white sky with a grey sun, pale hills and
// a grey field.
void SamplePhoto(Canvas& c) {
  long l, r;
  Third(c, 2, &l, &r);
  const long w = r - l + 1, h = c.h();
  c.Box(l, 1, r, h - 2, kArtWhite, kArtBlack);
  const long sun_x = l + At(w, 75), sun_y = At(h, 28), radius = std::max(2L, h / 8);
  for (long y = sun_y - radius; y <= sun_y + radius; ++y)
    for (long x = sun_x - radius; x <= sun_x + radius; ++x)
      if ((x - sun_x) * (x - sun_x) + (y - sun_y) * (y - sun_y) <= radius * radius)
        c.Set(x, y, kArtGrey);
  // The hills: two peaks, their slopes straight lines.
  for (long x = l + 1; x < r; ++x) {
    const long a = At(h, 30) + std::labs(x - l - At(w, 30)) * h / std::max(1L, w);
    const long b = At(h, 45) + std::labs(x - l - At(w, 70)) * h / std::max(1L, w);
    c.Line(x, std::min(a, b), x, h - 3, kArtLight);
  }
  c.Fill(l + 1, At(h, 75), r - 1, h - 3, kArtGrey);
}

bool PagesCount(const std::string& kind, int* n) {
  if (kind.rfind("pages", 0) != 0) return false;
  const std::string digits = kind.substr(5);
  static const char* const kCounts[] = {"2", "4", "9", "16"};
  for (const char* count : kCounts)
    if (digits == count) {
      *n = std::atoi(count);
      return true;
    }
  return false;
}

}  // namespace

bool IsArtKind(const std::string& kind) {
  int n = 0;
  static const char* const kKinds[] = {
      "portrait",     "landscape",      "printer",       "tray",           "check-off",
      "check-on",     "check-off-grey", "check-on-grey", "sheet-portrait", "sheet-landscape",
      "printer-icon", "duplex-long",    "duplex-short",  "booklet",        "sample-text",
      "sample-lines", "sample-photo",   "info"};
  for (const char* k : kKinds)
    if (kind == k) return true;
  return PagesCount(kind, &n);
}

std::vector<unsigned char> DrawArt(const std::string& kind, long w, long h) {
  Canvas c(w, h);
  int n = 0;
  if (kind == "portrait" || kind == "landscape") {
    PageSheet(c, kind == "landscape");
  } else if (PagesCount(kind, &n)) {
    Pages(c, n);
  } else if (kind == "printer") {
    Printer(c);
  } else if (kind == "tray") {
    Tray(c);
  } else if (kind.rfind("check-", 0) == 0) {
    const bool grey = kind.size() > 5 && kind.compare(kind.size() - 5, 5, "-grey") == 0;
    Check(c, kind.rfind("check-on", 0) == 0, grey);
  } else if (kind == "sheet-portrait" || kind == "sheet-landscape") {
    SmallSheet(c, kind == "sheet-landscape");
  } else if (kind == "info") {
    InfoMark(c);
  } else if (kind == "printer-icon") {
    PrinterIcon(c);
  } else if (kind == "duplex-long" || kind == "duplex-short") {
    Duplex(c, kind == "duplex-short");
  } else if (kind == "booklet") {
    Booklet(c);
  } else if (kind == "sample-text") {
    SampleText(c);
  } else if (kind == "sample-lines") {
    SampleLines(c);
  } else if (kind == "sample-photo") {
    SamplePhoto(c);
  }
  return c.Take();
}

}  // namespace gen
