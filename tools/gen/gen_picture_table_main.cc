// Build-time generator of the picture position table and of the demo
// modules' placeholder bitmaps, from the picture list
// (samples/res/pictures.txt):
//   ID FLAGS X Y WIDTH HEIGHT MODULE BPP KEY   a picture and its position
//   bitmap ID WIDTH HEIGHT MODULE BPP KEY      a bitmap without a position
//   icon|cursor ID WIDTH HEIGHT MODULE BPP     an icon or a cursor
//   draw KIND ID...                            how the pictures of the ids
//                                              are drawn (picture_art.h)
// usage: tavo_gen_picture_table PICTURES.txt OUTPUT.cc
//        tavo_gen_picture_table --bitmaps resource|image PICTURES.txt OUT.res
// The second form writes a resource file of the module's bitmaps: each the
// line art its draw line names, or else a framed box of the picture's size
// with its id; on the key colour where the picture is transparent (KEY
// yes), else on white. Icons and cursors are drawn the same way with a
// mask that leaves their background transparent.
// Every input error is reported as "file:line: message" and fails the build.
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/resource_file.h"
#include "tools/gen/data_lines.h"
#include "tools/gen/picture_art.h"

using gen::Die;
using gen::Signed;

namespace {

// Resource types of the placeholders.
constexpr uint32_t kTypeCursor = 1;
constexpr uint32_t kTypeBitmap = 2;
constexpr uint32_t kTypeIcon = 3;

struct Bitmap {
  uint32_t type = kTypeBitmap;
  unsigned long id = 0;
  std::string module;
  long width = 0;
  long height = 0;
  unsigned long bpp = 8;
  bool key = false;
  std::string art;  // the draw line's kind, empty for the framed box
};

// Digits 0-9 in a 3 x 5 cell, one row a line, bit 2 the left column.
constexpr unsigned char kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Colour indices of the placeholder: 0 the key (or white), 1 white, 2 black.
std::vector<unsigned char> Placeholder(const Bitmap& b) {
  if (!b.art.empty()) return gen::DrawArt(b.art, b.width, b.height);
  std::vector<unsigned char> px(static_cast<size_t>(b.width * b.height), b.key ? 0 : 1);
  auto set = [&](long x, long y, unsigned char v) {
    if (x >= 0 && y >= 0 && x < b.width && y < b.height)
      px[static_cast<size_t>(y * b.width + x)] = v;
  };
  // The frame one pixel in, so the corners keep the transparent colour.
  const long l = 1, t = 1, r = b.width - 2, btm = b.height - 2;
  for (long x = l; x <= r; ++x) {
    set(x, t, 2);
    set(x, btm, 2);
  }
  for (long y = t; y <= btm; ++y) {
    set(l, y, 2);
    set(r, y, 2);
  }
  const std::string digits = std::to_string(b.id);
  const long text_w = static_cast<long>(digits.size()) * 4 - 1;
  if (text_w <= b.width - 6 && b.height >= 9) {
    const long x0 = (b.width - text_w) / 2;
    const long y0 = (b.height - 5) / 2;
    for (size_t i = 0; i < digits.size(); ++i)
      for (long row = 0; row < 5; ++row)
        for (long col = 0; col < 3; ++col)
          if (kDigits[digits[i] - '0'][row] & (4 >> col))
            set(x0 + static_cast<long>(i) * 4 + col, y0 + row, 2);
  }
  return px;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A bottom-up packed DIB of the placeholder.
std::vector<uint8_t> PackedDib(const Bitmap& b) {
  const std::vector<unsigned char> px = Placeholder(b);
  // RGBQUADs: blue, green, red, 0. The key is 0x3300CC (red CC, blue 33).
  const bool masked = b.type != kTypeBitmap;
  // Under an icon's mask the image is black, so the screen shows through.
  const uint32_t background = masked ? 0u : b.key ? 0x00CC0033u : 0x00FFFFFFu;
  const uint32_t colours[gen::kArtColours] = {background, 0x00FFFFFFu, 0, 0x00808080u, 0x00C0C0C0u};
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(b.width));
  // An icon's height counts its image and its mask.
  Put32(out, static_cast<uint32_t>(masked ? b.height * 2 : b.height));
  out.push_back(1);
  out.push_back(0);
  out.push_back(static_cast<uint8_t>(b.bpp));
  out.push_back(0);
  for (int i = 0; i < 6; ++i) Put32(out, 0);  // BI_RGB, sizes, resolution, 0 colours used
  if (b.bpp <= 8) {
    const size_t entries = size_t{1} << b.bpp;
    for (size_t i = 0; i < entries; ++i) Put32(out, i < gen::kArtColours ? colours[i] : 0);
  }
  const size_t stride = ((static_cast<size_t>(b.width) * b.bpp + 31) / 32) * 4;
  for (long y = b.height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(stride, 0);
    for (long x = 0; x < b.width; ++x) {
      const unsigned char v = px[static_cast<size_t>(y * b.width + x)];
      if (b.bpp == 4) {
        row[static_cast<size_t>(x / 2)] |= static_cast<uint8_t>(x % 2 == 0 ? v << 4 : v);
      } else if (b.bpp == 8) {
        row[static_cast<size_t>(x)] = v;
      } else {
        const uint32_t c = colours[v];
        for (int k = 0; k < 3; ++k)
          row[static_cast<size_t>(x * 3 + k)] = static_cast<uint8_t>(c >> (8 * k));
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  if (masked) {
    // The AND mask, 1 bit a pixel: set (transparent) where the box has
    // its background colour 0.
    const size_t mask_stride = ((static_cast<size_t>(b.width) + 31) / 32) * 4;
    for (long y = b.height - 1; y >= 0; --y) {
      std::vector<uint8_t> row(mask_stride, 0);
      for (long x = 0; x < b.width; ++x)
        if (px[static_cast<size_t>(y * b.width + x)] == 0)
          row[static_cast<size_t>(x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
      out.insert(out.end(), row.begin(), row.end());
    }
  }
  return out;
}

void ReadBitmapColumns(const gen::Line& line, size_t at, Bitmap* b) {
  b->module = line.words[at];
  if (b->module != "resource" && b->module != "image")
    Die(line.number, "module must be resource or image");
  b->bpp = gen::Num(line, at + 1, 24);
  if (b->bpp != 4 && b->bpp != 8 && b->bpp != 24)
    Die(line.number, "bits a pixel must be 4, 8 or 24");
  const std::string& key = line.words[at + 2];
  if (key != "yes" && key != "no") Die(line.number, "key must be yes or no");
  b->key = key == "yes";
  if (b->key && b->bpp == 24) Die(line.number, "a 24-bit bitmap has no key colour");
}

int WriteBitmaps(const std::vector<Bitmap>& bitmaps, const std::string& module,
                 const std::string& output) {
  platform::res::ResourceWriter writer;
  for (const Bitmap& b : bitmaps) {
    if (b.module != module) continue;
    const std::vector<uint8_t> dib = PackedDib(b);
    if (!writer.Add(b.type, static_cast<uint32_t>(b.id), 0, dib))
      Die(0, "bitmap " + std::to_string(b.id) + " twice");
  }
  auto bytes = writer.Build();
  if (!bytes) Die(0, "bitmaps too large");
  return gen::WriteIfChanged(output, std::string(bytes->begin(), bytes->end()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string bitmaps_of;
  if (argc == 5 && std::strcmp(argv[1], "--bitmaps") == 0) {
    bitmaps_of = argv[2];
    argv += 2;
    argc -= 2;
  }
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: tavo_gen_picture_table PICTURES.txt OUTPUT.cc\n"
                 "       tavo_gen_picture_table --bitmaps resource|image PICTURES.txt OUT.res\n");
    return 2;
  }
  const std::vector<gen::Line> lines = gen::ReadFileLines(argv[1], gen::Comments::kTrailing);
  std::set<unsigned long> seen;
  std::set<std::pair<uint32_t, unsigned long>> seen_masked;
  std::vector<Bitmap> bitmaps;
  std::ostringstream rows;
  size_t count = 0;
  std::map<unsigned long, std::pair<std::string, int>> art;  // id -> kind, line
  for (const gen::Line& line : lines) {
    if (!line.words.empty() && line.words[0] == "draw") {
      if (line.words.size() < 3) Die(line.number, "expected draw KIND ID...");
      if (!gen::IsArtKind(line.words[1])) Die(line.number, "unknown drawing " + line.words[1]);
      for (size_t i = 2; i < line.words.size(); ++i) {
        const unsigned long id = gen::Num(line, i, 0xffff);
        if (!art.emplace(id, std::make_pair(line.words[1], line.number)).second)
          Die(line.number, "picture " + std::to_string(id) + " drawn twice");
      }
      continue;
    }
    if (!line.words.empty() && line.words[0] == "bitmap") {
      if (line.words.size() != 7)
        Die(line.number, "expected bitmap ID WIDTH HEIGHT MODULE BPP KEY");
      Bitmap b;
      b.id = gen::Num(line, 1, 0xffff);
      if (b.id == 0) Die(line.number, "bitmap id 0");
      if (!seen.insert(b.id).second)
        Die(line.number, "picture " + std::to_string(b.id) + " given twice");
      b.width = Signed(line.number, line.words[2], 1, 4096);
      b.height = Signed(line.number, line.words[3], 1, 4096);
      ReadBitmapColumns(line, 4, &b);
      bitmaps.push_back(b);
      continue;
    }
    if (!line.words.empty() && (line.words[0] == "icon" || line.words[0] == "cursor")) {
      const std::string& kind = line.words[0];
      if (line.words.size() != 6)
        Die(line.number, "expected " + kind + " ID WIDTH HEIGHT MODULE BPP");
      Bitmap b;
      b.type = kind == "icon" ? kTypeIcon : kTypeCursor;
      b.id = gen::Num(line, 1, 0xffff);
      if (b.id == 0) Die(line.number, kind + " id 0");
      if (!seen_masked.insert({b.type, b.id}).second)
        Die(line.number, kind + " " + std::to_string(b.id) + " given twice");
      b.width = Signed(line.number, line.words[2], 1, 256);
      b.height = Signed(line.number, line.words[3], 1, 256);
      b.key = true;
      b.module = line.words[4];
      if (b.module != "resource" && b.module != "image")
        Die(line.number, "module must be resource or image");
      b.bpp = gen::Num(line, 5, 8);
      if (b.bpp != 4 && b.bpp != 8) Die(line.number, "bits a pixel must be 4 or 8");
      bitmaps.push_back(b);
      continue;
    }
    if (line.words.size() != 9)
      Die(line.number, "expected ID FLAGS X Y WIDTH HEIGHT MODULE BPP KEY");
    const unsigned long id = gen::Num(line, 0, 8504);
    if (id < 6001) Die(line.number, "picture id out of 6001-8504");
    if (!seen.insert(id).second) Die(line.number, "picture " + std::to_string(id) + " given twice");
    const unsigned long flags = gen::Num(line, 1, 0xffffffffUL);
    if (flags != 0 && flags != 0x50 && flags != 2) Die(line.number, "flags must be 0, 0x50 or 2");
    const long x = Signed(line.number, line.words[2], -32768, 32767);
    const long y = Signed(line.number, line.words[3], -32768, 32767);
    const long w = Signed(line.number, line.words[4], 1, 32767);
    const long h = Signed(line.number, line.words[5], 1, 32767);
    Bitmap b;
    b.id = id;
    b.width = w;
    b.height = h;
    ReadBitmapColumns(line, 6, &b);
    bitmaps.push_back(b);
    rows << "    {" << id << ", 0, " << x << ", " << y << ", 0x" << std::hex << flags << std::dec
         << ", " << w << ", " << h << ", 0, 0, 0},\n";
    ++count;
  }
  for (const auto& [id, drawing] : art) {
    bool given = false;
    for (Bitmap& b : bitmaps)
      if (b.id == id) {
        b.art = drawing.first;
        given = true;
      }
    if (!given)
      Die(drawing.second, "draw names picture " + std::to_string(id) + ", not in the list");
  }
  if (!bitmaps_of.empty()) {
    if (bitmaps_of != "resource" && bitmaps_of != "image")
      Die(0, "module must be resource or image");
    return WriteBitmaps(bitmaps, bitmaps_of, argv[2]);
  }
  std::ostringstream out;
  out << "// Generated by tavo_gen_picture_table from pictures.txt; do not edit.\n"
      << "#include \"ui64/shell/ui_picture_positions.h\"\n\n"
      << "const size_t kUiPicturePositionCount = " << count << ";\n\n"
      << "const UiPicturePosition kUiPicturePositions[" << count + 1 << "] = {\n"
      << rows.str() << "    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},\n};\n";
  return gen::WriteIfChanged(argv[2], out.str());
}
