#include "platform/gdi/page_player.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/brush.h"
#include "platform/gdi/clip.h"
#include "platform/gdi/device_info.h"
#include "platform/gdi/device_record.h"
#include "platform/gdi/font_folder.h"
#include "platform/gdi/font_object.h"
#include "platform/gdi/palette.h"
#include "platform/gdi/path.h"
#include "platform/gdi/path_clip.h"
#include "platform/gdi/path_draw.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/streamed_bitmap.h"
#include "platform/gdi/stretch.h"
#include "platform/gdi/string_object.h"
#include "platform/gdi/surface.h"
#include "platform/gdi/text_draw.h"
#include "platform/gdi/xform.h"
#include "platform/gdi/xlate.h"

namespace platform::gdi {
namespace {

using platform::ErrorText;

// What a drawing call answered: DDI_ERROR is a failure, not an answer that
// happens to be non-zero.
bool Drawn(BOOL answer) { return answer != FALSE && answer != static_cast<BOOL>(DDI_ERROR); }

// Bézier handle length of a quarter ellipse, as a share of its radius.
constexpr double kEllipseHandle = 0.5522847498;
constexpr double kIdentity[4] = {1, 0, 0, 1};

// Engine objects that die with the player.
struct Owned {
  std::vector<PATHOBJ*> paths;
  std::vector<XLATEOBJ*> xlates;
  std::vector<HPALETTE> palettes;
  std::map<std::string, EngineImage> images;
  std::vector<FONTOBJ*> fonts;
  CLIPOBJ* clip = nullptr;
  // Fonts were realized without a device (a bitmap target, a glyph probe):
  // their iUniq numbers end with the page, as a device's end with it.
  bool deviceless_fonts = false;
  ~Owned() {
    if (clip) DeleteClipObj(clip);
    for (FONTOBJ* f : fonts) DeleteFont(f);
    if (deviceless_fonts) ForgetDeviceFonts(nullptr);
    for (PATHOBJ* p : paths) EngDeletePath(p);
    for (XLATEOBJ* x : xlates) DeleteXlate(x);
    for (HPALETTE p : palettes) EngDeletePalette(p);
    for (auto& [name, image] : images) DeleteEngineImage(&image);
  }
};

class Player {
 public:
  Player(const std::string& file, const PageTarget& target) : file_(file), target_(target) {}

  bool Prepare(const std::vector<PdStatement>& page, const ResourceReader& read,
               const DecodedImages& decoded);
  bool Play(const std::vector<PdStatement>& page);
  // The page pixel at the target's top-left (a band's origin); the page is
  // played again from its first statement.
  void SetOrigin(POINTL origin) { origin_ = origin; }
  const std::string& error() const { return error_; }

 private:
  bool Fail(const PdStatement& st, const std::string& reason) {
    error_ = file_ + ":" + std::to_string(st.line) + ": " + reason;
    return false;
  }
  // A drawing call that answered FALSE: the driver's entry when it made
  // the call, else the engine's reason.
  bool Refused(const PdStatement& st, const std::string& engine_reason) {
    return Fail(st,
                driver_entry_ != nullptr ? std::string(driver_entry_) + " failed" : engine_reason);
  }
  // The driver declined the call it made (FALSE: the engine is to draw it
  // another way), as against failing it (DDI_ERROR).
  bool Declined(BOOL answer) const { return driver_entry_ != nullptr && answer == FALSE; }
  bool FillInstead(PATHOBJ* po, BRUSHOBJ* brush, POINTL* origin, MIX mix, FLONG options,
                   const char* what, std::string* why);
  bool StrokeInstead(PATHOBJ* po, XFORMOBJ* xo, BRUSHOBJ* pen, POINTL* origin, LINEATTRS* la,
                     MIX mix, std::string* why);
  // On a device surface a call the device hooks goes to its driver, as the
  // engine hands it over; anything else the engine draws itself.
  template <typename Fn, typename... Args>
  BOOL Call(Fn engine, FLONG hook, ULONG index, const char* name, Args... args) {
    driver_entry_ = nullptr;
    if (device_ != nullptr && (hooks_ & hook) != 0) {
      if (auto driver = reinterpret_cast<Fn>(device_->Function(index))) {
        driver_entry_ = name;
        return driver(args...);
      }
    }
    return engine(args...);
  }
  FIX Fix(double points) const { return static_cast<FIX>(std::lround(points * scale_ * 16)); }
  // The pixel edge nearest to a length (the reader keeps lengths small).
  LONG Pixel(double points) const { return static_cast<LONG>(std::lround(points * scale_)); }
  // Page coordinates on the target, whose top-left is the page's origin_.
  POINTFIX Pt(double x, double y) const {
    return POINTFIX{Fix(x) - origin_.x * 16, Fix(y) - origin_.y * 16};
  }
  LONG PixelX(double points) const { return Pixel(points) - origin_.x; }
  LONG PixelY(double points) const { return Pixel(points) - origin_.y; }
  // Brushes stay aligned to the page, whatever part of it the target holds.
  POINTL BrushOrigin() const { return POINTL{-origin_.x, -origin_.y}; }
  PATHOBJ* NewPath() {
    PATHOBJ* po = CreatePath();
    if (po) owned_.paths.push_back(po);
    return po;
  }
  PATHOBJ* RectPath(const double* box);
  PATHOBJ* EllipsePath(const double* box);
  PATHOBJ* SegmentsPath(const std::vector<PdSegment>& segments);
  bool Brush(const PdStatement& st);
  bool Paint(const PdStatement& st, PATHOBJ* po, bool fill, bool stroke, bool winding);
  bool Image(const PdStatement& st);
  std::string ImageFailure(const PdStatement& st, const EngineImage& image) const;

 public:
  // The rest of each streamed image drawn is read to its file's end, as a
  // whole read does: a file damaged past the rows the page took fails it
  // all the same. False with the error.
  bool FinishImages();

 private:
  CLIPOBJ* Clip() { return clip_ ? owned_.clip : nullptr; }
  bool SetClip(const PdStatement& st, const Region& region);
  bool FillRect(const PdStatement& st);
  ULONG EmPixels(const PdStatement& st) const {
    return static_cast<ULONG>(std::max(1L, std::lround(st.size * scale_)));
  }
  bool Font(const PdStatement& st);
  bool CheckGlyphIndices(const PdStatement& font, const PdStatement& text);
  bool Text(const PdStatement& st);
  void Escape(const PdStatement& st);
  void ColorTransform(const PdStatement& st);

  std::string file_;
  PageTarget target_;
  POINTL origin_{0, 0};
  // A page played again (the next band) talks to the device only once: an
  // application's escapes and colour transforms are calls, not drawing.
  bool replay_ = false;
  SURFOBJ* so_ = nullptr;
  PaletteInfo palette_;
  double scale_ = 1;
  std::string error_;
  Owned owned_;
  std::map<std::string, std::string> profiles_;             // icm files by name
  const ResourceReader* read_ = nullptr;                    // the page's files, from Prepare
  std::map<std::string, const PdStatement*> drawn_images_;  // the first to draw each
  // The page's images by name: the player's own (owned_) or the caller's.
  std::map<std::string, const EngineImage*> images_;
  // Drawing state.
  std::optional<PdStatement> pen_;
  BrushSpec brush_;
  bool has_brush_ = false;
  ULONG mix_ = R2_COPYPEN;
  double xform_[4] = {1, 0, 0, 1};
  bool clip_ = false;
  Region clip_region_;
  FONTOBJ* font_ = nullptr;
  // The device behind a device surface, and the calls it hooks.
  DeviceRecord* device_ = nullptr;
  FLONG hooks_ = 0;
  const char* driver_entry_ = nullptr;  // the driver's entry of the last call
};

bool Player::Prepare(const std::vector<PdStatement>& page, const ResourceReader& read,
                     const DecodedImages& decoded) {
  scale_ = target_.dots_per_point;
  read_ = &read;
  const PdStatement* font = nullptr;
  for (const PdStatement& st : page) {
    if (st.kind == PdKind::kFont) {
      if (!FindFontFace(st.family, st.bold, st.italic)) {
        return Fail(st, "no font \"" + st.family + "\"");
      }
      if (EmPixels(st) > kMaxEmPixels) return Fail(st, "font too large at this resolution");
      font = &st;
      continue;
    }
    if (st.kind == PdKind::kText && st.glyph_index && font != nullptr &&
        !CheckGlyphIndices(*font, st)) {
      return false;
    }
    if (st.kind == PdKind::kIcm) {
      // The driver judges the profile's bytes; the player only reads them.
      std::string bytes, reason;
      if (!profiles_.count(st.file) && !read(st.file, &bytes, &reason)) return Fail(st, reason);
      profiles_.emplace(st.file, std::move(bytes));
      continue;
    }
    if (st.kind != PdKind::kBrushPattern && st.kind != PdKind::kImage) continue;
    if (images_.count(st.file)) continue;
    if (const EngineImage* given = decoded ? decoded(st.file) : nullptr) {
      images_[st.file] = given;
      continue;
    }
    std::string bytes, reason;
    if (!read(st.file, &bytes, &reason)) return Fail(st, reason);
    EngineImage image;
    if (!ReadPng(bytes.data(), bytes.size(), &image, &reason)) {
      return Fail(st, st.file + ": " + reason);
    }
    owned_.images[st.file] = image;
    images_[st.file] = &owned_.images[st.file];
  }
  return true;
}

PATHOBJ* Player::RectPath(const double* b) {
  PATHOBJ* po = NewPath();
  if (!po) return nullptr;
  PathMoveTo(po, Pt(b[0], b[1]));
  PathLineTo(po, Pt(b[0] + b[2], b[1]));
  PathLineTo(po, Pt(b[0] + b[2], b[1] + b[3]));
  PathLineTo(po, Pt(b[0], b[1] + b[3]));
  PathCloseFigure(po);
  return po;
}

PATHOBJ* Player::EllipsePath(const double* b) {
  PATHOBJ* po = NewPath();
  if (!po) return nullptr;
  double rx = b[2] / 2, ry = b[3] / 2, cx = b[0] + rx, cy = b[1] + ry;
  double kx = rx * kEllipseHandle, ky = ry * kEllipseHandle;
  PathMoveTo(po, Pt(cx + rx, cy));
  PathBezierTo(po, Pt(cx + rx, cy + ky), Pt(cx + kx, cy + ry), Pt(cx, cy + ry));
  PathBezierTo(po, Pt(cx - kx, cy + ry), Pt(cx - rx, cy + ky), Pt(cx - rx, cy));
  PathBezierTo(po, Pt(cx - rx, cy - ky), Pt(cx - kx, cy - ry), Pt(cx, cy - ry));
  PathBezierTo(po, Pt(cx + kx, cy - ry), Pt(cx + rx, cy - ky), Pt(cx + rx, cy));
  PathCloseFigure(po);
  return po;
}

PATHOBJ* Player::SegmentsPath(const std::vector<PdSegment>& segments) {
  PATHOBJ* po = NewPath();
  if (!po) return nullptr;
  for (const PdSegment& s : segments) {
    switch (s.kind) {
      case PdSegmentKind::kMove:
        PathMoveTo(po, Pt(s.pts[0], s.pts[1]));
        break;
      case PdSegmentKind::kLine:
        PathLineTo(po, Pt(s.pts[0], s.pts[1]));
        break;
      case PdSegmentKind::kCurve:
        PathBezierTo(po, Pt(s.pts[0], s.pts[1]), Pt(s.pts[2], s.pts[3]), Pt(s.pts[4], s.pts[5]));
        break;
      // A close right after another has no figure left to close.
      case PdSegmentKind::kClose:
        (void)PathCloseFigure(po);
        break;
    }
  }
  return po;
}

bool Player::Brush(const PdStatement& st) {
  brush_ = BrushSpec{};
  brush_.target = target_.surface;
  has_brush_ = true;
  switch (st.kind) {
    case PdKind::kBrushSolid:
      brush_.solid_color = palette_.Pixel(st.color);
      return true;
    case PdKind::kBrushHatch:
      brush_.hatch = st.hatch;
      brush_.hatch_fore = palette_.Pixel(st.color);
      brush_.hatch_back = palette_.Pixel(st.background);
      return true;
    case PdKind::kBrushPattern: {
      const EngineImage& image = *images_.at(st.file);
      XLATEOBJ* xlate = CreateXlate(image.palette, target_.palette);
      if (!xlate) return Fail(st, "no memory for the pattern");
      owned_.xlates.push_back(xlate);
      brush_.pattern = reinterpret_cast<HSURF>(image.bitmap);
      brush_.xlate = xlate;
      return true;
    }
    default:
      has_brush_ = false;
      return true;
  }
}

bool Player::Paint(const PdStatement& st, PATHOBJ* po, bool fill, bool stroke, bool winding) {
  if (po == nullptr) return Fail(st, "no memory for the path");
  fill = fill && has_brush_;
  stroke = stroke && pen_.has_value();
  if (!fill && !stroke) return true;
  MIX mix = mix_ | (mix_ << 8);
  FLONG options = winding ? FP_WINDINGMODE : FP_ALTERNATEMODE;
  POINTL origin = BrushOrigin();
  std::unique_ptr<BRUSHOBJ, bool (*)(BRUSHOBJ*)> fill_brush(nullptr, DeleteBrush);
  std::unique_ptr<BRUSHOBJ, bool (*)(BRUSHOBJ*)> pen_brush(nullptr, DeleteBrush);
  std::unique_ptr<XFORMOBJ, bool (*)(XFORMOBJ*)> xo(nullptr, DeleteXform);
  if (fill) fill_brush.reset(CreateBrush(brush_));
  LINEATTRS la{};
  std::vector<FLOAT_LONG> style;
  if (stroke) {
    BrushSpec spec;
    spec.solid_color = palette_.Pixel(pen_->color);
    spec.target = target_.surface;
    pen_brush.reset(CreateBrush(spec));
    bool geometric = pen_->width > 0;
    for (double d : pen_->dashes) {
      FLOAT_LONG v{};
      if (geometric) {
        v.e = static_cast<FLOATL>(d);
      } else {
        v.l = std::max(1L, std::lround(d * scale_));
      }
      style.push_back(v);
    }
    la.cstyle = static_cast<ULONG>(style.size());
    la.pstyle = style.empty() ? nullptr : style.data();
    // A pen with a style array of its own is a styled line.
    la.fl = style.empty() ? 0 : LA_STYLED;
    if (geometric) {
      la.fl |= LA_GEOMETRIC;
      la.iJoin = pen_->join;
      la.iEndCap = pen_->cap;
      la.elWidth.e = static_cast<FLOATL>(pen_->width);
      la.eMiterLimit = static_cast<FLOATL>(pen_->miter);
      XFORML m{static_cast<FLOATL>(xform_[0] * scale_),
               static_cast<FLOATL>(xform_[1] * scale_),
               static_cast<FLOATL>(xform_[2] * scale_),
               static_cast<FLOATL>(xform_[3] * scale_),
               0,
               0};
      xo.reset(CreateXform(m));
    }
  }
  if ((fill && !fill_brush) || (stroke && !pen_brush)) return Fail(st, "no memory for a brush");
  BOOL ok = TRUE;
  std::string why;
  if (fill && stroke) {
    ok = Call(&EngStrokeAndFillPath, HOOK_STROKEANDFILLPATH, INDEX_DrvStrokeAndFillPath,
              "DrvStrokeAndFillPath", so_, po, Clip(), xo.get(), pen_brush.get(), &la,
              fill_brush.get(), &origin, mix, options);
    // Declined as one call, the fill and the stroke go one after the other.
    if (Declined(ok)) {
      const std::string declined = "DrvStrokeAndFillPath declined the drawing, and ";
      if (!FillInstead(po, fill_brush.get(), &origin, mix, options, "its fill", &why) ||
          !StrokeInstead(po, xo.get(), pen_brush.get(), &origin, &la, mix, &why))
        return Fail(st, declined + why);
      return true;
    }
  } else if (fill) {
    ok = Call(&EngFillPath, HOOK_FILLPATH, INDEX_DrvFillPath, "DrvFillPath", so_, po, Clip(),
              fill_brush.get(), &origin, mix, options);
  } else {
    ok = Call(&EngStrokePath, HOOK_STROKEPATH, INDEX_DrvStrokePath, "DrvStrokePath", so_, po,
              Clip(), xo.get(), pen_brush.get(), &origin, &la, mix);
    if (Declined(ok)) {
      if (!StrokeInstead(po, xo.get(), pen_brush.get(), &origin, &la, mix, &why))
        return Fail(st, "DrvStrokePath declined the line, and " + why);
      return true;
    }
  }
  return Drawn(ok) ? true : Refused(st, "the engine refused the drawing");
}

// A fill the engine makes in place of a declined call: DrvFillPath when the
// device hooks it, the engine itself when the driver declines that too.
bool Player::FillInstead(PATHOBJ* po, BRUSHOBJ* brush, POINTL* origin, MIX mix, FLONG options,
                         const char* what, std::string* why) {
  BOOL ok = Call(&EngFillPath, HOOK_FILLPATH, INDEX_DrvFillPath, "DrvFillPath", so_, po, Clip(),
                 brush, origin, mix, options);
  if (Declined(ok)) {
    driver_entry_ = nullptr;
    ok = EngFillPath(so_, po, Clip(), brush, origin, mix, options);
  }
  if (Drawn(ok)) return true;
  *why = driver_entry_ != nullptr
             ? std::string(driver_entry_) + " failed on " + what
             : std::string("the engine could not fill ") + what + ": " + ErrorText(GetLastError());
  return false;
}

// A stroke the driver declined, drawn as the system's engine draws it: a
// geometric line widened into its outline, which is filled under the
// winding rule; a cosmetic one stroked by the engine onto the surface.
bool Player::StrokeInstead(PATHOBJ* po, XFORMOBJ* xo, BRUSHOBJ* pen, POINTL* origin, LINEATTRS* la,
                           MIX mix, std::string* why) {
  driver_entry_ = nullptr;
  if ((la->fl & LA_GEOMETRIC) == 0) {
    if (Drawn(EngStrokePath(so_, po, Clip(), xo, pen, origin, la, mix))) return true;
    *why = "the engine could not draw it: " + ErrorText(GetLastError());
    return false;
  }
  std::unique_ptr<PATHOBJ, void (*)(PATHOBJ*)> outline(WidenPath(po, xo, la), EngDeletePath);
  if (!outline) {
    *why = "the engine could not widen it: " + ErrorText(GetLastError());
    return false;
  }
  return FillInstead(outline.get(), pen, origin, mix, FP_WINDINGMODE, "its outline", why);
}

bool Player::Image(const PdStatement& st) {
  const EngineImage& image = *images_.at(st.file);
  drawn_images_.emplace(st.file, &st);
  SURFOBJ* src = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
  XLATEOBJ* xlate = CreateXlate(image.palette, target_.palette);
  BOOL ok = src != nullptr && xlate != nullptr;
  if (ok) {
    // A reversed side of the target rectangle mirrors the image on it.
    LONG x0 = PixelX(st.box[0]), y0 = PixelY(st.box[1]);
    LONG x1 = PixelX(st.box[0] + st.box[2]), y1 = PixelY(st.box[1] + st.box[3]);
    if (st.mirror_x) std::swap(x0, x1);
    if (st.mirror_y) std::swap(y0, y1);
    RECTL dest{x0, y0, x1, y1};
    RECTL from{0, 0, src->sizlBitmap.cx, src->sizlBitmap.cy};
    // An image that lands 1:1 on device pixels needs no stretch.
    const bool one_to_one = x1 - x0 == src->sizlBitmap.cx && y1 - y0 == src->sizlBitmap.cy;
    POINTL at{0, 0};
    // A copy reaches the driver, which may read the bits itself: a streamed
    // image is made whole for it. So is one the stretch does not shrink,
    // which the driver may send as it is for the printer to scale; only a
    // shrunk one is read through the engine's stretch, row by row.
    const bool shrunk = std::abs(x1 - x0) < src->sizlBitmap.cx ||
                        std::abs(y1 - y0) < src->sizlBitmap.cy;
    if (!shrunk && !FillStreamedBitmap(src))
      ok = FALSE;
    else if (one_to_one)
      ok = Call(&EngBitBlt, HOOK_BITBLT, INDEX_DrvBitBlt, "DrvBitBlt", so_, src,
                static_cast<SURFOBJ*>(nullptr), Clip(), xlate, &dest, &at,
                static_cast<POINTL*>(nullptr), static_cast<BRUSHOBJ*>(nullptr),
                static_cast<POINTL*>(nullptr), ROP4{0xCCCC});
    else
      ok = Call(&EngStretchBlt, HOOK_STRETCHBLT, INDEX_DrvStretchBlt, "DrvStretchBlt", so_, src,
                static_cast<SURFOBJ*>(nullptr), Clip(), xlate,
                static_cast<COLORADJUSTMENT*>(nullptr), static_cast<POINTL*>(nullptr), &dest, &from,
                static_cast<POINTL*>(nullptr), ULONG{COLORONCOLOR});
  }
  if (xlate) DeleteXlate(xlate);
  if (src) EngUnlockSurface(src);
  // Rows that could not be read fail the page, whatever the call answered.
  if (std::string failure = ImageFailure(st, image); !failure.empty()) return Fail(st, failure);
  return Drawn(ok) ? true : Refused(st, "the engine refused the image");
}

bool Player::FinishImages() {
  for (const auto& [file, st] : drawn_images_) {
    const EngineImage& image = *images_.at(file);
    SURFOBJ* so = EngLockSurface(reinterpret_cast<HSURF>(image.bitmap));
    if (so == nullptr) continue;
    FinishStreamedBitmap(so);
    EngUnlockSurface(so);
    if (std::string failure = ImageFailure(*st, image); !failure.empty()) return Fail(*st, failure);
  }
  return true;
}

// Why a streamed image's rows failed, as the page's reader words it for the
// file (else as the engine has it); empty when they did not.
std::string Player::ImageFailure(const PdStatement& st, const EngineImage& image) const {
  std::string reason;
  if (!StreamedBitmapFailure(reinterpret_cast<HSURF>(image.bitmap), &reason)) return "";
  std::string bytes, why;
  if (read_ != nullptr && *read_ && !(*read_)(st.file, &bytes, &why) && !why.empty()) return why;
  return reason;
}

bool Player::FillRect(const PdStatement& st) {
  // A ROP4 that reads no brush draws without one; one that does draws
  // nothing while the brush is none.
  ULONG rop3 = st.rop4 & 0xFF;
  bool reads_brush = ((rop3 & 0xF0) >> 4) != (rop3 & 0x0F);
  std::unique_ptr<BRUSHOBJ, bool (*)(BRUSHOBJ*)> brush(nullptr, DeleteBrush);
  if (reads_brush) {
    if (!has_brush_) return true;
    brush.reset(CreateBrush(brush_));
    if (!brush) return Fail(st, "no memory for a brush");
  }
  RECTL rect{PixelX(st.box[0]), PixelY(st.box[1]), PixelX(st.box[0] + st.box[2]),
             PixelY(st.box[1] + st.box[3])};
  POINTL origin = BrushOrigin();
  if (rect.left >= rect.right || rect.top >= rect.bottom) return true;
  BOOL ok = Call(&EngBitBlt, HOOK_BITBLT, INDEX_DrvBitBlt, "DrvBitBlt", so_,
                 static_cast<SURFOBJ*>(nullptr), static_cast<SURFOBJ*>(nullptr), Clip(),
                 static_cast<XLATEOBJ*>(nullptr), &rect, static_cast<POINTL*>(nullptr),
                 static_cast<POINTL*>(nullptr), brush.get(), &origin, ROP4{st.rop4});
  return Drawn(ok) ? true : Refused(st, "the engine refused the rectangle");
}

bool Player::Font(const PdStatement& st) {
  FontRequest request;
  request.family = st.family;
  request.bold = st.bold;
  request.italic = st.italic;
  request.em_pixels = EmPixels(st);
  request.xform = RotationXform(st.angle);
  FontOverrides& o = request.overrides;
  o.family = st.family_override;
  o.face = st.face_override;
  o.fs_type = st.embedding;
  o.charset = st.charset;
  std::string error;
  if (so_->hdev == nullptr) owned_.deviceless_fonts = true;
  FONTOBJ* fo = RealizeFont(so_->hdev, request, &error);
  if (fo == nullptr) return Fail(st, error);
  owned_.fonts.push_back(fo);
  font_ = fo;
  return true;
}

bool Player::CheckGlyphIndices(const PdStatement& font, const PdStatement& text) {
  FontRequest request;
  request.family = font.family;
  request.bold = font.bold;
  request.italic = font.italic;
  request.em_pixels = EmPixels(font);
  std::string error;
  owned_.deviceless_fonts = true;
  std::unique_ptr<FONTOBJ, bool (*)(FONTOBJ*)> probe(RealizeFont(nullptr, request, &error),
                                                     DeleteFont);
  FontLayout layout;
  if (!probe || !QueryFontLayout(probe.get(), &layout)) return Fail(font, error);
  for (char16_t unit : text.text) {
    if (unit >= layout.glyph_count) {
      return Fail(text, "glyph index " + std::to_string(unit) + " outside the font (it has " +
                            std::to_string(layout.glyph_count) + ")");
    }
  }
  return true;
}

bool Player::Text(const PdStatement& st) {
  if (font_ == nullptr) return Fail(st, "'text' before any 'font'");
  StringOptions options;
  options.vertical = st.vertical;
  options.reversed = st.reversed;
  options.glyph_indices = st.glyph_index;
  std::string error;
  std::unique_ptr<STROBJ, bool (*)(STROBJ*)> str(
      CreateString(font_, st.text, POINTL{PixelX(st.box[0]), PixelY(st.box[1])}, options, &error),
      DeleteString);
  if (!str) return Fail(st, error);
  std::unique_ptr<BRUSHOBJ, bool (*)(BRUSHOBJ*)> fore(nullptr, DeleteBrush);
  std::unique_ptr<BRUSHOBJ, bool (*)(BRUSHOBJ*)> back(nullptr, DeleteBrush);
  BrushSpec spec;
  spec.target = target_.surface;
  spec.solid_color = palette_.Pixel(st.color);
  fore.reset(CreateBrush(spec));
  if (st.opaque) {
    spec.solid_color = palette_.Pixel(*st.opaque);
    back.reset(CreateBrush(spec));
  }
  if (!fore || (st.opaque && !back)) return Fail(st, "no memory for a brush");
  RECTL box = str->rclBkGround;
  POINTL origin = BrushOrigin();
  BOOL ok = Call(&EngTextOut, HOOK_TEXTOUT, INDEX_DrvTextOut, "DrvTextOut", so_, str.get(), font_,
                 Clip(), static_cast<RECTL*>(nullptr), st.opaque ? &box : nullptr, fore.get(),
                 back.get(), &origin, MIX{mix_ | (mix_ << 8)});
  return Drawn(ok) ? true : Refused(st, "the engine refused the text");
}

bool Player::SetClip(const PdStatement& st, const Region& region) {
  // Each clip statement narrows the clip in force; `clip none` ends it.
  clip_region_ = clip_ ? clip_region_.Intersect(region) : region;
  clip_ = true;
  bool ok = owned_.clip ? SetClipObjRegion(owned_.clip, &clip_region_)
                        : (owned_.clip = CreateClipObj(&clip_region_)) != nullptr;
  return ok ? true : Fail(st, "no memory for the clip");
}

void Player::Escape(const PdStatement& st) {
  using PFN_DrvEscape = ULONG (*)(SURFOBJ*, ULONG, ULONG, PVOID, ULONG, PVOID);
  auto escape = device_ != nullptr
                    ? reinterpret_cast<PFN_DrvEscape>(device_->Function(INDEX_DrvEscape))
                    : nullptr;
  if (escape == nullptr) return;
  EscapeAnswer answer;
  answer.escape = st.escape;
  std::string input = st.input.value_or(std::string());
  answer.has_output = st.out_size.has_value();
  answer.output.assign(st.out_size.value_or(0), '\0');
  answer.result = escape(
      so_, st.escape, static_cast<ULONG>(input.size()), st.input ? input.data() : nullptr,
      static_cast<ULONG>(answer.output.size()), answer.has_output ? answer.output.data() : nullptr);
  if (target_.answers != nullptr) target_.answers->escapes.push_back(std::move(answer));
}

void Player::ColorTransform(const PdStatement& st) {
  using PFN_DrvIcmCreateColorTransform =
      HANDLE (*)(DHPDEV, LOGCOLORSPACEW*, PVOID, ULONG, PVOID, ULONG, PVOID, ULONG, DWORD);
  auto create = device_ != nullptr ? reinterpret_cast<PFN_DrvIcmCreateColorTransform>(
                                         device_->Function(INDEX_DrvIcmCreateColorTransform))
                                   : nullptr;
  if (create == nullptr) return;
  // The colour space of an application that asks for sRGB.
  LOGCOLORSPACEW space{};
  space.lcsSignature = 0x50534F43;  // 'PSOC'
  space.lcsVersion = 0x400;
  space.lcsSize = sizeof(space);
  space.lcsCSType = 0x73524742;  // LCS_sRGB
  space.lcsIntent = 4;           // LCS_GM_IMAGES
  std::string& profile = profiles_[st.file];
  HANDLE transform = create(device_->dhpdev, &space, nullptr, 0, profile.data(),
                            static_cast<ULONG>(profile.size()), nullptr, 0, 0);
  if (transform != nullptr && target_.answers != nullptr)
    target_.answers->transforms.push_back(transform);
}

bool Player::Play(const std::vector<PdStatement>& page) {
  so_ = EngLockSurface(target_.surface);
  if (so_ == nullptr || !QueryPalette(target_.palette, &palette_)) {
    if (so_) EngUnlockSurface(so_);
    error_ = file_ + ": the target cannot be drawn on";
    return false;
  }
  scale_ = target_.dots_per_point;
  SurfaceState state;
  // A device surface, or a device's band bitmap: its hooked calls go to
  // the driver.
  if (QuerySurface(target_.surface, &state) && state.hdev != nullptr) {
    device_ = FindDevice(state.hdev);
    hooks_ = state.hooks;
  }
  // Every play starts from the page's first statement with nothing in force.
  brush_ = BrushSpec{};
  has_brush_ = false;
  mix_ = R2_COPYPEN;
  std::copy(kIdentity, kIdentity + 4, xform_);
  clip_ = false;
  font_ = nullptr;
  PdStatement black;
  black.kind = PdKind::kPen;
  pen_ = black;  // cosmetic black
  bool ok = true;
  for (const PdStatement& st : page) {
    switch (st.kind) {
      case PdKind::kPen:
        pen_ = st;
        break;
      case PdKind::kPenNone:
        pen_.reset();
        break;
      case PdKind::kPenXform:
        std::copy(st.xform, st.xform + 4, xform_);
        break;
      case PdKind::kBrushSolid:
      case PdKind::kBrushHatch:
      case PdKind::kBrushPattern:
      case PdKind::kBrushNone:
        ok = Brush(st);
        break;
      case PdKind::kMix:
        mix_ = st.rop2;
        break;
      case PdKind::kRect:
        ok = Paint(st, RectPath(st.box), true, true, false);
        break;
      case PdKind::kEllipse:
        ok = Paint(st, EllipsePath(st.box), true, true, false);
        break;
      case PdKind::kLine: {
        PATHOBJ* po = NewPath();
        if (po) {
          PathMoveTo(po, Pt(st.points[0], st.points[1]));
          for (size_t i = 2; i + 1 < st.points.size(); i += 2) {
            PathLineTo(po, Pt(st.points[i], st.points[i + 1]));
          }
        }
        ok = Paint(st, po, false, true, false);
        break;
      }
      case PdKind::kPath:
        ok = Paint(st, SegmentsPath(st.segments), st.paint != PdPaint::kStroke,
                   st.paint != PdPaint::kFill, st.winding);
        break;
      case PdKind::kClipRect:
        ok = SetClip(st, Region::FromRect(RECTL{PixelX(st.box[0]), PixelY(st.box[1]),
                                                PixelX(st.box[0] + st.box[2]),
                                                PixelY(st.box[1] + st.box[3])}));
        break;
      case PdKind::kClipPath: {
        PATHOBJ* po = SegmentsPath(st.segments);
        Region region;
        RECTL page{0, 0, so_->sizlBitmap.cx, so_->sizlBitmap.cy};
        ok = po != nullptr && RegionFromPath(po, false, page, &region) && SetClip(st, region);
        if (!ok && error_.empty()) Fail(st, "no memory for the clip");
        break;
      }
      case PdKind::kClipNone:
        clip_ = false;
        break;
      case PdKind::kFillRect:
        ok = FillRect(st);
        break;
      case PdKind::kImage:
        ok = Image(st);
        break;
      case PdKind::kFont:
        ok = Font(st);
        break;
      case PdKind::kText:
        ok = Text(st);
        break;
      case PdKind::kEscape:
        if (!replay_) Escape(st);
        break;
      case PdKind::kIcm:
        if (!replay_) ColorTransform(st);
        break;
    }
    if (!ok) break;
    // Paths of one statement are not needed by the next.
    for (PATHOBJ* p : owned_.paths) EngDeletePath(p);
    owned_.paths.clear();
  }
  EngUnlockSurface(so_);
  so_ = nullptr;
  replay_ = true;
  return ok;
}

}  // namespace

bool PlayPage(const PageDescription& doc, size_t index, const std::string& file_name,
              const PageTarget& target, const ResourceReader& read, std::string* error,
              const DecodedImages& decoded) {
  if (index >= doc.pages.size()) {
    *error = file_name + ": no page " + std::to_string(index + 1) + " (the description has " +
             std::to_string(doc.pages.size()) + ")";
    return false;
  }
  Player player(file_name, target);
  if (!player.Prepare(doc.pages[index], read, decoded) || !player.Play(doc.pages[index]) ||
      !player.FinishImages()) {
    *error = player.error();
    return false;
  }
  return true;
}

bool PlayBands(const PageDescription& doc, size_t index, const std::string& file_name,
               const PageTarget& target, const ResourceReader& read, const BandStep& start,
               const BandStep& next, std::string* error, const DecodedImages& decoded) {
  if (index >= doc.pages.size()) {
    *error = file_name + ": no page " + std::to_string(index + 1) + " (the description has " +
             std::to_string(doc.pages.size()) + ")";
    return false;
  }
  Player player(file_name, target);
  if (!player.Prepare(doc.pages[index], read, decoded)) {
    *error = player.error();
    return false;
  }
  POINTL origin{};
  if (!start(&origin, error)) return false;
  while (origin.x != -1 || origin.y != -1) {
    player.SetOrigin(origin);
    if (!player.Play(doc.pages[index])) {
      *error = player.error();
      return false;
    }
    if (!next(&origin, error)) return false;
  }
  if (!player.FinishImages()) {
    *error = player.error();
    return false;
  }
  return true;
}

namespace {

// The pixels of a page at `dpi`; false with a reason for a resolution or
// paper size out of range.
bool RenderSize(double dpi, double paper_w_mm, double paper_h_mm, LONG* w, LONG* h,
                std::string* error) {
  if (!(dpi >= 1 && dpi <= kMaxRenderDpi) || !(paper_w_mm >= 1 && paper_w_mm <= kMaxPaperMm) ||
      !(paper_h_mm >= 1 && paper_h_mm <= kMaxPaperMm)) {
    *error = "resolution or paper size out of range";
    return false;
  }
  *w = std::max(1L, std::lround(paper_w_mm / 25.4 * dpi));
  *h = std::max(1L, std::lround(paper_h_mm / 25.4 * dpi));
  return true;
}

// A 24-bit top-down picture with its palette, locked; null (and nothing
// left behind) when either cannot be made.
SURFOBJ* NewRgbImage(SIZEL size, EngineImage* image) {
  image->bitmap = EngCreateBitmap(size, 0, BMF_24BPP, BMF_TOPDOWN, nullptr);
  image->palette = EngCreatePalette(PAL_BGR, 0, nullptr, 0, 0, 0);
  SURFOBJ* so = image->bitmap ? EngLockSurface(reinterpret_cast<HSURF>(image->bitmap)) : nullptr;
  if (so == nullptr || image->palette == nullptr) {
    if (so) EngUnlockSurface(so);
    DeleteEngineImage(image);
    return nullptr;
  }
  return so;
}

}  // namespace

bool RenderPage(const PageDescription& doc, size_t index, const std::string& file_name, double dpi,
                double paper_w_mm, double paper_h_mm, const ResourceReader& read, EngineImage* page,
                std::string* error) {
  LONG w = 0, h = 0;
  if (!RenderSize(dpi, paper_w_mm, paper_h_mm, &w, &h, error)) return false;
  if (uint64_t(w) * uint64_t(h) > kMaxRenderPixels) {
    // The limit named, so that a caller knows what to lower.
    *error = "a page of " + std::to_string(w) + " x " + std::to_string(h) +
             " pixels is too large: the picture holds at most " + std::to_string(kMaxRenderPixels) +
             " pixels (" + std::to_string(kMaxRenderPixels * 3 >> 20) + " MiB at 24 bits)";
    return false;
  }
  EngineImage out;
  SURFOBJ* so = NewRgbImage(SIZEL{w, h}, &out);
  if (so == nullptr) {
    *error = "no memory for the page";
    return false;
  }
  // A white page: every byte of a 24-bit row set.
  for (LONG y = 0; y < h; ++y) {
    BYTE* row = static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
    std::fill(row, row + 3 * static_cast<size_t>(w), BYTE{0xFF});
  }
  EngUnlockSurface(so);
  PageTarget target{reinterpret_cast<HSURF>(out.bitmap), out.palette, dpi / 72.0};
  if (!PlayPage(doc, index, file_name, target, read, error)) {
    DeleteEngineImage(&out);
    return false;
  }
  *page = out;
  return true;
}

bool RenderPageRows(const PageDescription& doc, size_t index, const std::string& file_name,
                    double dpi, double paper_w_mm, double paper_h_mm, const ResourceReader& read,
                    uint64_t band_bytes,
                    const std::function<bool(SIZEL size, std::string* error)>& begin,
                    const PageRow& row, std::string* error) {
  LONG w = 0, h = 0;
  if (!RenderSize(dpi, paper_w_mm, paper_h_mm, &w, &h, error)) return false;
  const uint64_t row_bytes = (uint64_t(w) * 3 + 3) & ~uint64_t{3};
  if (row_bytes > band_bytes) {
    *error = "a page " + std::to_string(w) + " pixels wide is too large: a band holds at most " +
             std::to_string(band_bytes) + " bytes";
    return false;
  }
  const LONG band_h = static_cast<LONG>(std::min<uint64_t>(uint64_t(h), band_bytes / row_bytes));
  EngineImage band;
  SURFOBJ* so = NewRgbImage(SIZEL{w, band_h}, &band);
  if (so == nullptr) {
    *error = "no memory for a band of the page (" + std::to_string(row_bytes * band_h) + " bytes)";
    return false;
  }
  auto bits = [so](LONG y) {
    return static_cast<BYTE*>(so->pvScan0) + static_cast<ptrdiff_t>(y) * so->lDelta;
  };
  auto white = [&] {
    for (LONG y = 0; y < band_h; ++y) std::fill(bits(y), bits(y) + 3 * size_t(w), BYTE{0xFF});
  };
  std::vector<uint8_t> rgb(3 * size_t(w));
  LONG top = 0;
  auto start = [&](POINTL* origin, std::string* why) {
    if (!begin(SIZEL{w, h}, why)) return false;
    white();
    *origin = POINTL{0, 0};
    return true;
  };
  auto next = [&](POINTL* origin, std::string* why) {
    // The band's rows as RGB, then a white band further down.
    for (LONG y = 0; y < band_h && top + y < h; ++y) {
      const BYTE* src = bits(y);
      for (LONG x = 0; x < w; ++x) {
        rgb[3 * x] = src[3 * x + 2];
        rgb[3 * x + 1] = src[3 * x + 1];
        rgb[3 * x + 2] = src[3 * x];
      }
      if (!row(rgb.data(), why)) return false;
    }
    top += band_h;
    if (top >= h) {
      *origin = POINTL{-1, -1};
      return true;
    }
    white();
    *origin = POINTL{0, top};
    return true;
  };
  PageTarget target{reinterpret_cast<HSURF>(band.bitmap), band.palette, dpi / 72.0};
  bool ok = PlayBands(doc, index, file_name, target, read, start, next, error);
  EngUnlockSurface(so);
  DeleteEngineImage(&band);
  return ok;
}

}  // namespace platform::gdi
