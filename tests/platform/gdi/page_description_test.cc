// The page-description reader: every statement, and the faults it refuses
// with their line numbers.
#include "platform/gdi/page_description.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/gdi/device_info.h"
#include "platform/gdi/path_types.h"

namespace {

using platform::gdi::PageDescription;
using platform::gdi::PdKind;
using platform::gdi::PdPaint;
using platform::gdi::PdSegmentKind;
using platform::gdi::PdStatement;

std::string Hex(ULONG v, int digits) {
  std::ostringstream s;
  s << std::hex;
  s.width(digits);
  s.fill('0');
  s << v;
  return s.str();
}

std::string Box(const PdStatement& st) {
  std::ostringstream s;
  s << st.box[0] << " " << st.box[1] << " " << st.box[2] << " " << st.box[3];
  return s.str();
}

std::string Segments(const PdStatement& st) {
  std::ostringstream s;
  for (const auto& seg : st.segments) {
    const char* k = seg.kind == PdSegmentKind::kMove    ? " m"
                    : seg.kind == PdSegmentKind::kLine  ? " l"
                    : seg.kind == PdSegmentKind::kCurve ? " c"
                                                        : " z";
    s << k;
    int n = seg.kind == PdSegmentKind::kCurve ? 6 : seg.kind == PdSegmentKind::kClose ? 0 : 2;
    for (int i = 0; i < n; ++i) s << (i ? "," : "") << seg.pts[i];
  }
  return s.str();
}

// One statement as text, with its line.
std::string Describe(const PdStatement& st) {
  std::ostringstream s;
  s << st.line << ":";
  switch (st.kind) {
    case PdKind::kPen:
      s << "pen " << Hex(st.color, 6) << " " << st.width;
      if (!st.dashes.empty()) {
        s << " dash";
        for (double d : st.dashes) s << " " << d;
      }
      s << " cap" << st.cap << " join" << st.join << " miter" << st.miter;
      break;
    case PdKind::kPenNone:
      s << "pen none";
      break;
    case PdKind::kPenXform:
      s << "penxform " << st.xform[0] << " " << st.xform[1] << " " << st.xform[2] << " "
        << st.xform[3];
      break;
    case PdKind::kBrushSolid:
      s << "solid " << Hex(st.color, 6);
      break;
    case PdKind::kBrushHatch:
      s << "hatch" << st.hatch << " " << Hex(st.color, 6) << " " << Hex(st.background, 6);
      break;
    case PdKind::kBrushPattern:
      s << "pattern " << st.file;
      break;
    case PdKind::kBrushNone:
      s << "brush none";
      break;
    case PdKind::kMix:
      s << "mix" << st.rop2;
      break;
    case PdKind::kRect:
      s << "rect " << Box(st);
      break;
    case PdKind::kEllipse:
      s << "ellipse " << Box(st);
      break;
    case PdKind::kLine:
      s << "line";
      for (double p : st.points) s << " " << p;
      break;
    case PdKind::kPath:
      s << (st.paint == PdPaint::kFill     ? "fill"
            : st.paint == PdPaint::kStroke ? "stroke"
                                           : "fillstroke")
        << (st.winding ? " winding" : "") << Segments(st);
      break;
    case PdKind::kClipRect:
      s << "clip " << Box(st);
      break;
    case PdKind::kClipPath:
      s << "clippath" << Segments(st);
      break;
    case PdKind::kClipNone:
      s << "clip none";
      break;
    case PdKind::kFillRect:
      s << "fillrect " << Box(st) << " rop " << Hex(st.rop4, 4);
      break;
    case PdKind::kImage:
      s << "image " << Box(st) << " " << st.file << (st.mirror_x ? " mx" : "")
        << (st.mirror_y ? " my" : "");
      break;
  }
  return s.str();
}

// The document as "NAME|[a; b][c]".
std::string Summary(const PageDescription& doc) {
  std::string s = doc.name + "|";
  for (const auto& page : doc.pages) {
    s += "[";
    for (size_t i = 0; i < page.size(); ++i) s += (i ? "; " : "") + Describe(page[i]);
    s += "]";
  }
  return s;
}

TEST(PageDescription, Statements) {
  struct Case {
    const char* name;
    const char* text;
    const char* summary;
  };
  // Caps: round 0, square 1, butt 2; joins: round 0, bevel 1, miter 2.
  const Case cases[] = {
      {.name = "empty file is one blank page", .text = "", .summary = "|[]"},
      {.name = "comments and blank lines",
       .text = "# a comment\n\n   \t\nrect 1 2 3 4 # after\n",
       .summary = "|[4:rect 1 2 3 4]"},
      {.name = "document name with spaces and a hash",
       .text = "document \"Demo #1 page\"\n",
       .summary = "Demo #1 page|[]"},
      {.name = "pages: a trailing page statement starts none",
       .text = "rect 0 0 1 1\npage\nellipse 1 1 2 2\npage\n",
       .summary = "|[1:rect 0 0 1 1][3:ellipse 1 1 2 2]"},
      {.name = "leading page leaves a blank first page",
       .text = "page\nrect 0 0 1 1\n",
       .summary = "|[][2:rect 0 0 1 1]"},
      {.name = "pens",
       .text = "pen ff0000 0\npen 00ff00 2.5 dash 3 1.5 cap butt join miter miter 4\n"
               "pen 0000FF 1 join bevel cap square\npen none\n",
       .summary = "|[1:pen ff0000 0 cap0 join0 miter10; "
                  "2:pen 00ff00 2.5 dash 3 1.5 cap2 join2 miter4; "
                  "3:pen 0000ff 1 cap1 join1 miter10; 4:pen none]"},
      {.name = "pen transform",
       .text = "penxform 1 0.5 -0.5 2\n",
       .summary = "|[1:penxform 1 0.5 -0.5 2]"},
      {.name = "brushes",
       .text = "brush solid 123456\nbrush hatch diagcross 000000 ffffff\n"
               "brush pattern tiles/a.png\nbrush none\n",
       .summary = "|[1:solid 123456; 2:hatch5 000000 ffffff; 3:pattern tiles/a.png; "
                  "4:brush none]"},
      {.name = "mixes",
       .text = "mix black\nmix xorpen\nmix white\n",
       .summary = "|[1:mix1; 2:mix7; 3:mix16]"},
      {.name = "shapes with signs and fractions",
       .text = "rect -1.5 +2 0 .5\nline 0 0 10 10 20 0\n",
       .summary = "|[1:rect -1.5 2 0 0.5; 2:line 0 0 10 10 20 0]"},
      {.name = "path with every segment, numbered by its first line",
       .text = "path\nmove 0 0\nlineto 10 0\ncurve 10 5 5 10 0 10\nclose\nmove 20 20\n"
               "fillstroke winding\nrect 0 0 1 1\n",
       .summary = "|[1:fillstroke winding m0,0 l10,0 c10,5,5,10,0,10 z m20,20; 8:rect 0 0 1 1]"},
      {.name = "path stroke and fill",
       .text = "path\nmove 1 1\nlineto 2 2\nstroke\npath\nmove 0 0\nlineto 1 0\nfill\n",
       .summary = "|[1:stroke m1,1 l2,2; 5:fill m0,0 l1,0]"},
      {.name = "clips",
       .text = "clip rect 1 2 3 4\nclip path\nmove 0 0\nlineto 5 0\nlineto 0 5\nend\nclip none\n",
       .summary = "|[1:clip 1 2 3 4; 2:clippath m0,0 l5,0 l0,5; 7:clip none]"},
      {.name = "fill rectangles",
       .text = "fillrect 0 0 10 10\nfillrect 1 1 2 2 rop 5a5A\n",
       .summary = "|[1:fillrect 0 0 10 10 rop f0f0; 2:fillrect 1 1 2 2 rop 5a5a]"},
      {.name = "images",
       .text = "image 0 0 72 36 logo.png\nimage 0 0 1 1 a/b.png mirror xy\n"
               "image 0 0 1 1 c.png mirror y\n",
       .summary = "|[1:image 0 0 72 36 logo.png; 2:image 0 0 1 1 a/b.png mx my; "
                  "3:image 0 0 1 1 c.png my]"},
      {.name = "CRLF line ends",
       .text = "rect 0 0 1 1\r\nrect 1 1 1 1\r\n",
       .summary = "|[1:rect 0 0 1 1; 2:rect 1 1 1 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDescription doc;
    std::string error;
    ASSERT_TRUE(platform::gdi::ParsePageDescription(c.text, "d.tpd", &doc, &error)) << error;
    EXPECT_EQ(Summary(doc), c.summary);
  }
}

TEST(PageDescription, Errors) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {.name = "unknown statement",
       .text = "rect 0 0 1 1\ncircle 1 2 3\n",
       .error = "d.tpd:2: unknown statement 'circle'"},
      {.name = "missing numbers",
       .text = "rect 0 0 1\n",
       .error = "d.tpd:1: 'rect' takes 4 values"},
      {.name = "bad number", .text = "rect 0 0 1 x\n", .error = "d.tpd:1: bad number 'x'"},
      {.name = "exponent refused",
       .text = "rect 0 0 1 1e3\n",
       .error = "d.tpd:1: bad number '1e3'"},
      {.name = "two dots", .text = "rect 0 0 1 1.2.3\n", .error = "d.tpd:1: bad number '1.2.3'"},
      {.name = "lone sign", .text = "rect 0 0 1 -\n", .error = "d.tpd:1: bad number '-'"},
      {.name = "coordinate too large",
       .text = "rect 0 0 1 14401\n",
       .error = "d.tpd:1: number 14401 out of range (at most 14400)"},
      {.name = "negative size",
       .text = "\nellipse 0 0 -1 1\n",
       .error = "d.tpd:2: negative width or height"},
      {.name = "odd line",
       .text = "line 0 0 1\n",
       .error = "d.tpd:1: 'line' takes two or more x y pairs"},
      {.name = "bad colour",
       .text = "brush solid 12345g\n",
       .error = "d.tpd:1: bad colour '12345g' (RRGGBB)"},
      {.name = "short colour",
       .text = "pen fff 1\n",
       .error = "d.tpd:1: bad colour 'fff' (RRGGBB)"},
      {.name = "unknown hatch",
       .text = "brush hatch dots 000000 ffffff\n",
       .error = "d.tpd:1: unknown hatch 'dots'"},
      {.name = "unknown brush",
       .text = "brush gradient\n",
       .error = "d.tpd:1: 'brush' takes solid, hatch, pattern or none"},
      {.name = "unknown mix", .text = "mix blend\n", .error = "d.tpd:1: unknown mix 'blend'"},
      {.name = "negative pen width",
       .text = "pen 000000 -1\n",
       .error = "d.tpd:1: negative pen width"},
      {.name = "pen width too large",
       .text = "pen 000000 1001\n",
       .error = "d.tpd:1: number 1001 out of range (at most 1000)"},
      {.name = "unknown cap",
       .text = "pen 000000 1 cap arrow\n",
       .error = "d.tpd:1: unknown cap 'arrow'"},
      {.name = "cap without value",
       .text = "pen 000000 1 cap\n",
       .error = "d.tpd:1: 'cap' needs a value"},
      {.name = "empty dash",
       .text = "pen 000000 1 dash cap round\n",
       .error = "d.tpd:1: 'dash' needs 1 to 16 lengths"},
      {.name = "dashes of nothing",
       .text = "pen 000000 1 dash 0 0\n",
       .error = "d.tpd:1: dash lengths add up to nothing"},
      {.name = "miter below 1",
       .text = "pen 000000 1 miter 0.5\n",
       .error = "d.tpd:1: miter limit below 1"},
      {.name = "flat pen transform",
       .text = "penxform 1 2 2 4\n",
       .error = "d.tpd:1: 'penxform' flattens the pen (its determinant is 0)"},
      {.name = "path never ended, reported at its start",
       .text = "rect 0 0 1 1\npath\nmove 0 0\nlineto 1 1\n",
       .error = "d.tpd:2: path not ended with fill, stroke or fillstroke"},
      {.name = "clip path never ended",
       .text = "clip path\nmove 0 0\n",
       .error = "d.tpd:1: clip path not ended with 'end'"},
      {.name = "segment before move",
       .text = "path\nlineto 1 1\n",
       .error = "d.tpd:2: 'lineto' before 'move'"},
      {.name = "drawing inside a path",
       .text = "path\nmove 0 0\nrect 0 0 1 1\n",
       .error = "d.tpd:3: 'rect' inside a path (end it first)"},
      {.name = "fill ends no clip path",
       .text = "clip path\nmove 0 0\nfill\n",
       .error = "d.tpd:3: 'fill' inside a clip path (end it first)"},
      {.name = "stroke takes no rule",
       .text = "path\nmove 0 0\nstroke winding\n",
       .error = "d.tpd:3: 'stroke' takes nothing"},
      {.name = "segment outside a path",
       .text = "move 0 0\n",
       .error = "d.tpd:1: unknown statement 'move'"},
      {.name = "second document",
       .text = "document \"a\"\ndocument \"b\"\n",
       .error = "d.tpd:2: second 'document'"},
      {.name = "unquoted document",
       .text = "document a\n",
       .error = "d.tpd:1: 'document' takes one quoted name"},
      {.name = "unterminated quote",
       .text = "document \"a\n",
       .error = "d.tpd:1: unterminated quoted name"},
      {.name = "control character",
       .text = "rect 0 0\x01 1 1\n",
       .error = "d.tpd:1: control character in the line"},
      {.name = "absolute file",
       .text = "brush pattern /etc/p.png\n",
       .error = "d.tpd:1: file name '/etc/p.png' must be relative to the description"},
      {.name = "file outside the folder",
       .text = "image 0 0 1 1 a/../../p.png\n",
       .error = "d.tpd:1: file name 'a/../../p.png' leaves the description's folder"},
      {.name = "bad mirror",
       .text = "image 0 0 1 1 p.png mirror z\n",
       .error = "d.tpd:1: 'image' takes X Y W H FILE.png [mirror x|y|xy]"},
      {.name = "rop with a source",
       .text = "fillrect 0 0 1 1 rop CCCC\n",
       .error = "d.tpd:1: rop CCCC needs a source or a mask"},
      {.name = "rop with a mask",
       .text = "fillrect 0 0 1 1 rop F00F\n",
       .error = "d.tpd:1: rop F00F needs a source or a mask"},
      {.name = "short rop",
       .text = "fillrect 0 0 1 1 rop F0\n",
       .error = "d.tpd:1: 'fillrect' takes X Y W H [rop HHHH]"},
      {.name = "page with a value", .text = "page 2\n", .error = "d.tpd:1: 'page' takes 0 values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDescription doc;
    doc.name = "kept";
    std::string error;
    EXPECT_FALSE(platform::gdi::ParsePageDescription(c.text, "d.tpd", &doc, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(doc.name, "kept");  // nothing of a refused file is kept
    EXPECT_TRUE(doc.pages.empty());
  }
  // A line past the limit.
  PageDescription doc;
  std::string error;
  std::string text = "rect 0 0 1 1\n# " + std::string(platform::gdi::kMaxLineBytes, 'x') + "\n";
  EXPECT_FALSE(platform::gdi::ParsePageDescription(text, "d.tpd", &doc, &error));
  EXPECT_EQ(error, "d.tpd:2: line longer than 4096 bytes");
}

TEST(PageDescription, BrushRops) {
  struct Case {
    ULONG rop4;
    bool brush_only;
    ULONG rop2;
  };
  const Case cases[] = {
      {0xF0F0, true, R2_COPYPEN},
      {0x5A5A, true, R2_XORPEN},
      {0x0000, true, R2_BLACK},
      {0xFFFF, true, R2_WHITE},
      {0x5555, true, R2_NOT},
      {0xAAAA, true, R2_NOP},
      {0x0F0F, true, R2_NOTCOPYPEN},
      {0xA0A0, true, R2_MASKPEN},
      {0xCCCC, false, 0},
      {0x6666, false, 0},
      {0xF0AA, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rop4);
    EXPECT_EQ(platform::gdi::RopIsBrushOnly(c.rop4), c.brush_only);
    if (c.brush_only) {
      EXPECT_EQ(platform::gdi::BrushRopToRop2(c.rop4), c.rop2);
    }
  }
}

}  // namespace
