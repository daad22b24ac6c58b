#!/usr/bin/env python3
"""The text pages of the print benchmark: N A4 pages full of text lines in
one font at two sizes (a 14-point heading, then 10-point lines 12 points
apart), written twice with the same lines:

  DIR/text.tpd  a page description for `tavo print` (DejaVu Sans);
  DIR/text.pdf  an N-page PDF for Ghostscript (the standard Helvetica).

  bench/text_pages.py DIR N
"""
import sys

PAGE_W, PAGE_H = 595.28, 841.89
LEFT = 60
WORDS = ("printer driver page record glyph font run office paper tray staple "
         "colour duplex job stream text line band image brush path clip "
         "settings device report quarterly draft memo invoice order").split()


def lines_of_page(page, count=60, width=95):
    """Deterministic lines of words, about `width` characters each."""
    seed = 7 + page
    out = []
    for _ in range(count):
        line = []
        while sum(len(w) + 1 for w in line) < width - 12:
            seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF
            line.append(WORDS[(seed >> 16) % len(WORDS)])
        out.append(" ".join(line).capitalize() + ".")
    return out


def write_pdf(path, resource, pages):
    """Writes a PDF whose object 3, `resource`, every page shares; `pages`
    holds each page's dictionary entries and content stream."""
    objs = [b"<< /Type /Catalog /Pages 2 0 R >>"]
    kids = " ".join("%d 0 R" % (4 + 2 * i) for i in range(len(pages)))
    objs.append(("<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, len(pages))).encode())
    objs.append(resource)
    for i, (entries, content) in enumerate(pages):
        objs.append(b"<< /Type /Page /Parent 2 0 R " + entries + b" /Contents %d 0 R >>" % (5 + 2 * i))
        objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for i, o in enumerate(objs):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + o + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
    with open(path, "wb") as f:
        f.write(out)


def main():
    if len(sys.argv) != 3 or not sys.argv[2].isdigit() or int(sys.argv[2]) < 1:
        sys.exit("usage: text_pages.py DIR N")
    work, pages = sys.argv[1], int(sys.argv[2])

    tpd = ['document "Text pages"']
    contents = []
    for p in range(pages):
        heading = "Page %d of the text benchmark" % (p + 1)
        body = lines_of_page(p)
        if p > 0:
            tpd.append("page")
        tpd.append('font "DejaVu Sans" 14')
        tpd.append('text %d 60 "%s"' % (LEFT, heading))
        tpd.append('font "DejaVu Sans" 10')
        for i, line in enumerate(body):
            tpd.append('text %d %d "%s"' % (LEFT, 84 + 12 * i, line))
        # The same lines in PDF space (y up from the bottom).
        ops = ["BT /F1 14 Tf %d %.2f Td (%s) Tj ET" % (LEFT, PAGE_H - 60, heading),
               "BT /F1 10 Tf 12 TL %d %.2f Td" % (LEFT, PAGE_H - 84)]
        ops += ["(%s) Tj T*" % line for line in body]
        ops.append("ET")
        contents.append("\n".join(ops).encode())
    with open(work + "/text.tpd", "w") as f:
        f.write("\n".join(tpd) + "\n")

    font = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"
    entries = ("/MediaBox [0 0 %.2f %.2f] /Resources << /Font << /F1 3 0 R >> >>"
               % (PAGE_W, PAGE_H)).encode()
    write_pdf(work + "/text.pdf", font, [(entries, content) for content in contents])

if __name__ == "__main__":
    main()
