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

// Checks the page-description reader by turning what it parsed back into compact text and
// comparing that with an expected string, so one table row covers an input and its whole result.
// Describe writes one statement, with Hex, Box, Segments and Units for its parts, and Summary
// joins the statements into pages behind the document name. The Statements test compares these
// summaries, while the Errors test compares messages and checks that a refused parse leaves the
// output alone. Device resets are kept beside the pages and do not show in a summary, so they have
// a test of their own, as has the conversion of brush raster operations.
std::string Hex(ULONG v, int digits) {
  std::ostringstream s;
  s << std::hex;
  s.width(digits);
  s.fill('0');
  s << v;
  return s.str();
}

// Numbers go out in the stream's default form, so different spellings of a value give the same
// text: the input "-1.5 +2 0 .5" is expected back as "-1.5 2 0 0.5".
std::string Box(const PdStatement& st) {
  std::ostringstream s;
  s << st.box[0] << " " << st.box[1] << " " << st.box[2] << " " << st.box[3];
  return s.str();
}

// Each segment starts with a space and a letter, with its coordinates directly behind, as in "
// m0,0 l10,0 z". The leading space lets Describe append the result straight to "fill" or "
// winding"; an empty list adds nothing.
std::string Segments(const PdStatement& st) {
  std::ostringstream s;
  for (const auto& seg : st.segments) {
    // The last branch takes whatever is not a move, line or curve, so a new segment kind would
    // print as "z" until it gets a letter here.
    const char* k = seg.kind == PdSegmentKind::kMove    ? " m"
                    : seg.kind == PdSegmentKind::kLine  ? " l"
                    : seg.kind == PdSegmentKind::kCurve ? " c"
                                                        : " z";
    s << k;
    // The count decides how much of pts is read: a curve has three x y pairs, a close has none,
    // and the remaining kinds have one pair. Keep it in step with the letters above.
    int n = seg.kind == PdSegmentKind::kCurve ? 6 : seg.kind == PdSegmentKind::kClose ? 0 : 2;
    for (int i = 0; i < n; ++i) s << (i ? "," : "") << seg.pts[i];
  }
  return s.str();
}

// UTF-16 units in hex, each after a space.
std::string Units(const std::u16string& text) {
  // Surrogate pairs show as two entries, so the bytes F0 9F 98 80 are expected as " d83d de00".
  // Empty text gives an empty string, which the callers' labels still make visible.
  std::string s;
  for (char16_t c : text) s += " " + Hex(c, 4);
  return s;
}

// One statement as text, with its line.
std::string Describe(const PdStatement& st) {
  // Hex works on a stream of its own, so its hexadecimal mode never leaks into this one and the
  // plain numbers here stay decimal.
  std::ostringstream s;
  s << st.line << ":";
  // There is no default case: a kind without a case here yields only its line number and a colon,
  // which makes a forgotten kind stand out in a failed comparison.
  switch (st.kind) {
    case PdKind::kPen:
      s << "pen " << Hex(st.color, 6) << " " << st.width;
      // Dashes are mentioned only when there are some, so a pen without the option reads the same
      // as before the word was added, while a wrongly filled list shows up at once.
      if (!st.dashes.empty()) {
        s << " dash";
        for (double d : st.dashes) s << " " << d;
      }
      // Cap, join and miter are printed even when the input leaves them out, which pins the
      // reader's defaults: "pen ff0000 0" must come back with cap0 join0 miter10.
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
      // The hatch is shown as its stored number, not its name, so the tables also check the
      // mapping from names: diagcross must arrive as hatch5.
      s << "hatch" << st.hatch << " " << Hex(st.color, 6) << " " << Hex(st.background, 6);
      break;
    case PdKind::kBrushPattern:
      s << "pattern " << st.file;
      break;
    case PdKind::kBrushNone:
      s << "brush none";
      break;
    case PdKind::kMix:
      // As with hatches, the number is printed to check the name lookup: black is expected as 1,
      // xorpen as 7 and white as 16.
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
      // Paint falls through to "fillstroke" for a value that is neither fill nor stroke. The
      // winding word appears only when the flag is set, so its absence in an expected string
      // asserts that the flag is off.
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
      // The operation is written even if the statement named none, which is how the first "fill
      // rectangles" line checks that the default is f0f0.
      s << "fillrect " << Box(st) << " rop " << Hex(st.rop4, 4);
      break;
    case PdKind::kImage:
      // The two mirror flags are written separately, so "mirror xy" must set both and reads " mx
      // my", while "mirror y" gives " my" alone.
      s << "image " << Box(st) << " " << st.file << (st.mirror_x ? " mx" : "")
        << (st.mirror_y ? " my" : "");
      break;
    case PdKind::kFont:
      s << "font " << st.family << " " << st.size << (st.bold ? " b" : "")
        << (st.italic ? " i" : "") << " a" << st.angle;
      // Presence is tested, not content. A font with family "" prints the bare word " family" and
      // one without the option prints nothing, so the two cannot be confused in a comparison.
      if (st.family_override) s << " family" << Units(*st.family_override);
      if (st.face_override) s << " face" << Units(*st.face_override);
      // The embedding option is compared by its stored value: readonly is expected as 4 and
      // editable as 8.
      if (st.embedding) s << " embed" << *st.embedding;
      // The conversion to int makes the charset print as a number; a character type sent to the
      // stream directly would come out as a character.
      if (st.charset) s << " charset" << int{*st.charset};
      break;
    case PdKind::kText:
      // A text uses only the first two entries of box, its x and y. The colour is written even
      // when not given, so the default 000000 is checked, whereas the background appears only if
      // the statement set one.
      s << "text " << st.box[0] << " " << st.box[1] << Units(st.text) << " " << Hex(st.color, 6)
        << (st.opaque ? " on " + Hex(*st.opaque, 6) : "") << (st.vertical ? " v" : "")
        << (st.reversed ? " r" : "") << (st.glyph_index ? " g" : "");
      break;
    case PdKind::kEscape:
      s << "escape " << st.escape;
      // An escape without input and one with input are told apart by the word "in". The bytes
      // follow as the reader stored them, so the quoted "A b" must show its added terminator: 41
      // 20 62 00.
      if (st.input) {
        s << " in";
        // Where char is signed, a byte such as ff would be negative and widen to a much longer hex
        // number in Hex. Going through unsigned char keeps it at two digits.
        for (char c : *st.input) s << " " << Hex(static_cast<unsigned char>(c), 2);
      }
      // The size is printed whenever it was given, including zero, so "out 0" in the input stays
      // distinct from no "out" at all.
      if (st.out_size) s << " out " << *st.out_size;
      break;
    case PdKind::kIcm:
      s << "icm " << st.file;
      break;
  }
  return s.str();
}

// The document as "NAME|[a; b][c]".
std::string Summary(const PageDescription& doc) {
  // The name and the bar are written even when there is no document name, so an empty input gives
  // "|[]": no name, then one page with no statements.
  std::string s = doc.name + "|";
  for (const auto& page : doc.pages) {
    s += "[";
    // The separator goes before each statement but the first, which leaves an empty page as
    // exactly "[]". Statements keep the order in which the reader stored them.
    for (size_t i = 0; i < page.size(); ++i) s += (i ? "; " : "") + Describe(page[i]);
    s += "]";
  }
  return s;
}

// Every row is a complete description with the full summary it must give, line numbers included.
// In the path case, seven lines collapse into one statement numbered 1, and the rectangle after it
// must still be numbered 8. That fails if the reader counts statements instead of lines.
TEST(PageDescription, Statements) {
  // The rows use designated initialisers, which C++ requires in declaration order, so moving a
  // field here means reordering the rows as well.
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
      {.name = "fonts: size, style, turn and what the driver reads",
       .text = "font \"DejaVu Sans\" 12\n"
               "font \"DejaVu Serif\" 9.5 bold italic angle -90 family \"EUDC\" "
               "face \"\xE6\x98\x8E\xE6\x9C\x9D\" embedding readonly charset 128\n"
               "font \"DejaVu Sans\" 1 embedding editable family \"\"\n",
       .summary = "|[1:font DejaVu Sans 12 a0; "
                  "2:font DejaVu Serif 9.5 b i a-90 family 0045 0055 0044 0043 "
                  "face 660e 671d embed4 charset128; "
                  "3:font DejaVu Sans 1 a0 family embed8]"},
      {.name = "text: UTF-8 to UTF-16 units, colours and options",
       .text = "font \"DejaVu Sans\" 10\ntext 10 20.5 \"A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"\n"
               "text 0 0 \"\" color FF0000 opaque 00ff00 vertical reversed glyphindex\n",
       .summary = "|[1:font DejaVu Sans 10 a0; 2:text 10 20.5 0041 00e9 20ac d83d de00 000000; "
                  "3:text 0 0 ff0000 on 00ff00 v r g]"},
      {.name = "a page's font does not reach the next page",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"a\"\npage\nfont \"DejaVu Sans\" 8\n"
               "text 0 0 \"b\"\n",
       .summary = "|[1:font DejaVu Sans 10 a0; 2:text 0 0 0061 000000]"
                  "[4:font DejaVu Sans 8 a0; 5:text 0 0 0062 000000]"},
      {.name = "CRLF line ends",
       .text = "rect 0 0 1 1\r\nrect 1 1 1 1\r\n",
       .summary = "|[1:rect 0 0 1 1; 2:rect 1 1 1 1]"},
      {.name = "escapes: a text gets its terminator, hex is taken as it is",
       .text = "escape 20\nescape 111 \"A b\" out 4\nescape 19 hex:00fF\n"
               "escape 2147483647 out 0\nescape 42 out 4096\n",
       .summary = "|[1:escape 20; 2:escape 111 in 41 20 62 00 out 4; 3:escape 19 in 00 ff; "
                  "4:escape 2147483647 out 0; 5:escape 42 out 4096]"},
      {.name = "colour profile", .text = "icm prof/a.icc\n", .summary = "|[1:icm prof/a.icc]"},
  };
  // The document and error are created anew for each row, so nothing one description leaves behind
  // can help or harm the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDescription doc;
    std::string error;
    // A failed parse ends the whole test here, as there is no document worth summarising; the rows
    // after it are then not run. A wrong summary on the next line is reported and the loop goes
    // on.
    ASSERT_TRUE(platform::gdi::ParsePageDescription(c.text, "d.tpd", &doc, &error)) << error;
    EXPECT_EQ(Summary(doc), c.summary);
  }
}

// Messages are compared in full: the name passed to the reader, the line counted from 1, and the
// wording. Rewording a message in the reader therefore means changing its row here too.
TEST(PageDescription, Errors) {
  struct Case {
    const char* name;
    const char* text;
    const char* error;
  };
  // Several rows sit just past a limit to fix where it lies: 14401 against 14400 for a coordinate,
  // 1001 against 1000 for a pen width, 4097 against 4096 for an output size, 256 against 255 for a
  // charset. The line in a message is that of the offending statement, except for a path left
  // open, which is reported where it began, since the end of the input would say little about
  // which path it was.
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
      {.name = "escape without a number",
       .text = "escape\n",
       .error = "d.tpd:1: 'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE]"},
      {.name = "escape number past an int",
       .text = "escape 2147483648\n",
       .error = "d.tpd:1: 'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE]"},
      {.name = "escape number quoted",
       .text = "escape \"20\"\n",
       .error = "d.tpd:1: 'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE]"},
      {.name = "odd hex",
       .text = "escape 19 hex:123\n",
       .error = "d.tpd:1: hex input of an odd or no length"},
      {.name = "empty hex",
       .text = "escape 19 hex:\n",
       .error = "d.tpd:1: hex input of an odd or no length"},
      {.name = "bad hex byte",
       .text = "escape 19 hex:12zz\n",
       .error = "d.tpd:1: 'zz' is not a hex byte"},
      {.name = "signed hex byte",
       .text = "escape 19 hex:+1\n",
       .error = "d.tpd:1: '+1' is not a hex byte"},
      {.name = "output too large",
       .text = "escape 20 out 4097\n",
       .error = "d.tpd:1: 'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE] (SIZE at most 4096)"},
      {.name = "two inputs",
       .text = "escape 20 \"a\" hex:00\n",
       .error = "d.tpd:1: 'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE] (SIZE at most 4096)"},
      {.name = "out without a size",
       .text = "escape 20 out\n",
       .error = "d.tpd:1: 'escape' takes N [\"TEXT\" | hex:HEX] [out SIZE] (SIZE at most 4096)"},
      {.name = "icm leaving the folder",
       .text = "icm ../a.icc\n",
       .error = "d.tpd:1: file name '../a.icc' leaves the description's folder"},
      {.name = "icm without a file", .text = "icm\n", .error = "d.tpd:1: 'icm' takes 1 values"},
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
      {.name = "font without a quoted family",
       .text = "font DejaVu 10\n",
       .error = "d.tpd:1: 'font' takes a quoted family and a size"},
      {.name = "font without a size",
       .text = "font \"DejaVu Sans\"\n",
       .error = "d.tpd:1: 'font' takes a quoted family and a size"},
      {.name = "font of size 0",
       .text = "font \"DejaVu Sans\" 0\n",
       .error = "d.tpd:1: font size must be above 0"},
      {.name = "font too large",
       .text = "font \"DejaVu Sans\" 501\n",
       .error = "d.tpd:1: number 501 out of range (at most 500)"},
      {.name = "angle past a turn",
       .text = "font \"DejaVu Sans\" 10 angle 361\n",
       .error = "d.tpd:1: number 361 out of range (at most 360)"},
      {.name = "unquoted face",
       .text = "font \"DejaVu Sans\" 10 face Mono\n",
       .error = "d.tpd:1: 'face' takes a quoted name"},
      {.name = "unknown embedding",
       .text = "font \"DejaVu Sans\" 10 embedding none\n",
       .error = "d.tpd:1: 'embedding' takes readonly or editable"},
      {.name = "charset not whole",
       .text = "font \"DejaVu Sans\" 10 charset 1.5\n",
       .error = "d.tpd:1: 'charset' takes a whole number from 0 to 255"},
      {.name = "charset too large",
       .text = "font \"DejaVu Sans\" 10 charset 256\n",
       .error = "d.tpd:1: number 256 out of range (at most 255)"},
      {.name = "unknown font option",
       .text = "font \"DejaVu Sans\" 10 underline\n",
       .error = "d.tpd:1: unknown font option 'underline'"},
      {.name = "text before a font",
       .text = "text 0 0 \"a\"\n",
       .error = "d.tpd:1: 'text' before any 'font' on the page"},
      {.name = "text after the last page's font",
       .text = "font \"DejaVu Sans\" 10\npage\ntext 0 0 \"a\"\n",
       .error = "d.tpd:3: 'text' before any 'font' on the page"},
      {.name = "text unquoted",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 a\n",
       .error = "d.tpd:2: 'text' takes X Y \"TEXT\""},
      {.name = "text not UTF-8",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"\xC3(\"\n",
       .error = "d.tpd:2: text is not UTF-8"},
      {.name = "text with an overlong form",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"\xC0\xAF\"\n",
       .error = "d.tpd:2: text is not UTF-8"},
      {.name = "text with a surrogate",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"\xED\xA0\x80\"\n",
       .error = "d.tpd:2: text is not UTF-8"},
      {.name = "text cut inside a character",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"\xE2\x82\"\n",
       .error = "d.tpd:2: text is not UTF-8"},
      {.name = "text colour missing",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"a\" opaque\n",
       .error = "d.tpd:2: 'opaque' needs a colour"},
      {.name = "unknown text option",
       .text = "font \"DejaVu Sans\" 10\ntext 0 0 \"a\" bold\n",
       .error = "d.tpd:2: unknown text option 'bold'"},
      {.name = "quoted name in another statement",
       .text = "rect 0 0 1 \"1\"\n",
       .error = "d.tpd:1: quoted name outside 'document'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageDescription doc;
    doc.name = "kept";
    std::string error;
    // The checks continue after an unexpected success, so the comparisons below still show what
    // the reader returned for that row.
    EXPECT_FALSE(platform::gdi::ParsePageDescription(c.text, "d.tpd", &doc, &error));
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(doc.name, "kept");  // nothing of a refused file is kept
    // Rows such as "unknown statement" have a valid rectangle before the fault, so this fails if
    // pages are handed over while reading and not at the end.
    EXPECT_TRUE(doc.pages.empty());
  }
  // A line past the limit.
  PageDescription doc;
  std::string error;
  // The second line is two bytes over the limit, as "# " comes before kMaxLineBytes characters.
  // Being a comment, it shows that length counts even where the content is ignored, and the valid
  // first line makes the reported number meaningful.
  std::string text = "rect 0 0 1 1\n# " + std::string(platform::gdi::kMaxLineBytes, 'x') + "\n";
  EXPECT_FALSE(platform::gdi::ParsePageDescription(text, "d.tpd", &doc, &error));
  // The limit is spelled out in the expected message, so changing kMaxLineBytes means changing
  // this text as well.
  EXPECT_EQ(error, "d.tpd:2: line longer than 4096 bytes");
}

// Checks which raster operations need nothing but the brush and the destination, and which
// two-operand mix each of those becomes.
TEST(PageDescription, BrushRops) {
  // For rows that are not brush-only, rop2 is a filler that the loop never compares.
  struct Case {
    ULONG rop4;
    bool brush_only;
    ULONG rop2;
  };
  // Each byte is a truth table in which the pattern is F0, the source CC and the destination AA.
  // So 5A is F0 xor AA, the xor mix, and A0 is F0 and AA, the mask mix. CCCC and 6666 (CC xor AA)
  // involve the source. F0AA needs no source, but its two bytes differ, so a mask has to choose
  // between them.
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
    // The trace prints the code in decimal, so a failure at 0xF0F0 is labelled 61680.
    SCOPED_TRACE(c.rop4);
    EXPECT_EQ(platform::gdi::RopIsBrushOnly(c.rop4), c.brush_only);
    // The conversion is asked only for codes the first check accepts; what it returns for others
    // is not pinned down here.
    if (c.brush_only) {
      EXPECT_EQ(platform::gdi::BrushRopToRop2(c.rop4), c.rop2);
    }
  }
}

// A devmode statement is recorded in the document's resets with its page, file and line, and not
// among the page's statements. The first half reads a valid description, the second goes through
// the refusals.
TEST(PageDescription, DeviceResets) {
  PageDescription doc;
  std::string error;
  ASSERT_TRUE(platform::gdi::ParsePageDescription(
      "devmode first.dm\nrect 0 0 1 1\npage\n# the second page\ndevmode dm/landscape.dm\n"
      "rect 0 0 2 2\npage\nrect 0 0 3 3\n",
      "d.tpd", &doc, &error))
      << error;
  // The sizes are asserted, not just expected, because the lines below index into these lists and
  // would read past the end if one were too short.
  ASSERT_EQ(doc.pages.size(), 3u);
  EXPECT_EQ(doc.pages[0].size(), 1u) << "the reset is not a drawing statement";
  // Pages without a reset have no entry, so three pages give two resets. An entry belongs to the
  // page in its page field, not to the one at the same index.
  ASSERT_EQ(doc.resets.size(), 2u);
  // Pages are counted from 0 here, while lines are counted from 1.
  EXPECT_EQ(doc.resets[0].page, 0u);
  EXPECT_EQ(doc.resets[0].file, "first.dm");
  EXPECT_EQ(doc.resets[0].line, 1);
  EXPECT_EQ(doc.resets[1].page, 1u);
  EXPECT_EQ(doc.resets[1].file, "dm/landscape.dm");
  EXPECT_EQ(doc.resets[1].line, 5);

  // State statements count as drawing for this rule: a lone "pen none" already makes a later
  // devmode too late. In "no page after it", the final "page" starts no page unless a statement
  // follows, and the devmode does not count as one, so the reset has nothing to apply to and is
  // reported at its own line.
  const struct {
    const char* name;
    const char* text;
    const char* error;
  } cases[] = {
      {"after drawing", "rect 0 0 1 1\ndevmode a.dm\n",
       "d.tpd:2: 'devmode' must come before the page's drawing"},
      {"after a state statement", "pen none\ndevmode a.dm\n",
       "d.tpd:2: 'devmode' must come before the page's drawing"},
      {"two before one page", "page\ndevmode a.dm\ndevmode b.dm\nrect 0 0 1 1\n",
       "d.tpd:3: second 'devmode' before one page"},
      {"no page after it", "rect 0 0 1 1\npage\ndevmode a.dm\n",
       "d.tpd:3: 'devmode' with no page after it"},
      {"no file", "devmode\n", "d.tpd:1: 'devmode' takes one file name"},
      {"absolute file", "devmode /etc/a.dm\n",
       "d.tpd:1: file name '/etc/a.dm' must be relative to the description"},
      {"leaves the folder", "devmode ../a.dm\n",
       "d.tpd:1: file name '../a.dm' leaves the description's folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh document is needed for the emptiness check below, because doc still holds the two
    // resets of the valid description.
    PageDescription refused;
    EXPECT_FALSE(platform::gdi::ParsePageDescription(c.text, "d.tpd", &refused, &error));
    // The error string is shared by all rows and still holds the previous message, so equality
    // also shows that the reader replaces the text and does not append to it.
    EXPECT_EQ(error, c.error);
    // In the row with two devmode lines the first is acceptable by itself, so this checks that a
    // reset read before the fault is not handed over either.
    EXPECT_TRUE(refused.resets.empty());
  }
}

}  // namespace
