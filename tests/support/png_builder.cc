/*
 * Encodes a PngSpec as PNG bytes. BuildPng packs the samples row by row into one raw buffer, wraps
 * that in a zlib stream and frames each part as a chunk with its length and CRC. The spec is not
 * checked, so one that breaks the PNG rules gives a file that breaks them too. The remaining
 * functions work on finished bytes: find a chunk, overwrite a value, then recompute the CRC.
 */
#include "tests/support/png_builder.h"

#include <algorithm>
#include <cstring>

namespace tavo_test {
namespace {

uint32_t Crc32(const uint8_t* data, size_t n) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    // 0u - (crc & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const Bytes& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    // Reducing at each step keeps both sums below 65521, so each fits its 16-bit half of the
    // result; no data gives 1.
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return (b << 16) | a;
}

void Append32(Bytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void AppendChunk(Bytes& out, const char* type, const Bytes& data) {
  Append32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers the type and the data but not the length, so its range starts here.
  size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Append32(out, Crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored blocks.
Bytes Deflate(const Bytes& raw) {
  Bytes z = {0x78, 0x01};
  size_t pos = 0;
  // Runs once even for no data, since the stream needs a final block. 70000 bytes give a block of
  // 65535, the most a 16-bit length holds, and a last one of 4465.
  do {
    size_t n = std::min<size_t>(raw.size() - pos, 65535);
    bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  Append32(z, Adler32(raw));
  return z;
}

// One scan line: filter byte 0, then the samples packed as the depth says.
void AppendRow(Bytes& raw, const std::vector<uint16_t>& samples, uint8_t depth) {
  raw.push_back(0);
  if (depth == 16) {
    for (uint16_t s : samples) {
      raw.push_back(static_cast<uint8_t>(s >> 8));
      raw.push_back(static_cast<uint8_t>(s));
    }
    return;
  }
  if (depth == 8) {
    for (uint16_t s : samples) raw.push_back(static_cast<uint8_t>(s));
    return;
  }
  uint8_t byte = 0;
  int used = 0;
  for (uint16_t s : samples) {
    // The leftmost pixel takes the highest bits: at depth 2 the samples 0, 1, 2, 1 pack to 0x19.
    byte = static_cast<uint8_t>(byte | ((s & ((1 << depth) - 1)) << (8 - depth - used)));
    used += depth;
    if (used == 8) {
      raw.push_back(byte);
      byte = 0;
      used = 0;
    }
  }
  if (used > 0) raw.push_back(byte);
}

}  // namespace

int PngChannels(uint8_t color_type) {
  switch (color_type) {
    case kPngRgb:
      return 3;
    case kPngGreyAlpha:
      return 2;
    case kPngRgba:
      return 4;
  }
  return 1;
}

Bytes BuildPng(const PngSpec& spec) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Append32(ihdr, spec.width);
  Append32(ihdr, spec.height);
  ihdr.push_back(spec.depth);
  ihdr.push_back(spec.color_type);
  ihdr.push_back(0);  // deflate
  ihdr.push_back(0);  // adaptive filtering
  ihdr.push_back(spec.interlaced ? 1 : 0);
  AppendChunk(out, "IHDR", ihdr);
  if (!spec.palette.empty()) {
    Bytes plte;
    for (uint32_t c : spec.palette) {
      plte.push_back(static_cast<uint8_t>(c >> 16));
      plte.push_back(static_cast<uint8_t>(c >> 8));
      plte.push_back(static_cast<uint8_t>(c));
    }
    AppendChunk(out, "PLTE", plte);
  }
  for (const auto& [type, data] : spec.chunks) AppendChunk(out, type.c_str(), data);
  Bytes raw;
  if (!spec.interlaced) {
    for (const auto& row : spec.rows) AppendRow(raw, row, spec.depth);
  } else {
    // Each pass: the pixels from (x0, y0) at steps (dx, dy), as scan lines
    // of their own; a pass without pixels has no scan lines.
    struct Pass {
      uint32_t x0, y0, dx, dy;
    };
    // A 3 x 2 image has pixels in the first, fourth, sixth and seventh pass: 1 + 1 + 1 + 3 = 6.
    const Pass passes[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    int channels = PngChannels(spec.color_type);
    for (const Pass& p : passes) {
      // Without this, a pass that starts right of the image would add filter bytes with no pixels
      // after them.
      if (p.x0 >= spec.width) continue;
      for (uint32_t y = p.y0; y < spec.height; y += p.dy) {
        std::vector<uint16_t> row;
        for (uint32_t x = p.x0; x < spec.width; x += p.dx) {
          const uint16_t* px = spec.rows[y].data() + static_cast<size_t>(x) * channels;
          row.insert(row.end(), px, px + channels);
        }
        AppendRow(raw, row, spec.depth);
      }
    }
  }
  AppendChunk(out, "IDAT", Deflate(raw));
  AppendChunk(out, "IEND", {});
  return out;
}

size_t FindPngChunk(const Bytes& png, const std::string& type) {
  size_t pos = 8;
  while (pos + 8 <= png.size()) {
    uint32_t length =
        (uint32_t{png[pos]} << 24) | (png[pos + 1] << 16) | (png[pos + 2] << 8) | png[pos + 3];
    if (std::memcmp(png.data() + pos + 4, type.data(), 4) == 0) return pos;
    // 12 is the length, type and CRC fields together; a damaged length that leads past the end
    // stops the loop and gives npos.
    pos += 12 + static_cast<size_t>(length);
  }
  return std::string::npos;
}

void FixPngChunkCrc(Bytes& png, size_t offset) {
  uint32_t length = (uint32_t{png[offset]} << 24) | (png[offset + 1] << 16) |
                    (png[offset + 2] << 8) | png[offset + 3];
  // The CRC's place and its range both come from the length field, so that must be right before
  // the call, and offset must not be npos.
  PutBigEndian32(png, offset + 8 + length, Crc32(png.data() + offset + 4, 4 + length));
}

void PutBigEndian32(Bytes& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

}  // namespace tavo_test
