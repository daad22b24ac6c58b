// PNG files made byte by byte for tests, without libpng: an encoder of its
// own (filter 0, stored deflate blocks) so that the reader is checked
// against bytes it did not write, plus byte helpers to damage a file.
#ifndef TESTS_SUPPORT_PNG_BUILDER_H_
#define TESTS_SUPPORT_PNG_BUILDER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavo_test {

using Bytes = std::vector<uint8_t>;

// PNG colour types.
inline constexpr uint8_t kPngGrey = 0;
inline constexpr uint8_t kPngRgb = 2;
inline constexpr uint8_t kPngPalette = 3;
inline constexpr uint8_t kPngGreyAlpha = 4;
inline constexpr uint8_t kPngRgba = 6;

struct PngSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t depth = 8;
  uint8_t color_type = kPngRgb;
  // One row of samples a scan line, channels interleaved (R G B A order),
  // each sample below 2^depth.
  std::vector<std::vector<uint16_t>> rows;
  std::vector<uint32_t> palette;  // 0x00RRGGBB; written as PLTE when not empty
  // Further chunks (type, data), written before the pixels.
  std::vector<std::pair<std::string, Bytes>> chunks;
  bool interlaced = false;  // the seven passes of Adam7
};

// Channels a pixel of a colour type has.
int PngChannels(uint8_t color_type);
// The whole file.
Bytes BuildPng(const PngSpec& spec);

// Offset of the first chunk of a type (its length field), or npos.
size_t FindPngChunk(const Bytes& png, const std::string& type);
// Recomputes the CRC of the chunk whose length field is at offset.
void FixPngChunkCrc(Bytes& png, size_t offset);
void PutBigEndian32(Bytes& bytes, size_t offset, uint32_t value);

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_PNG_BUILDER_H_
