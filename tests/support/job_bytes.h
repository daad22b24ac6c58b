// Byte helpers for hand-built job streams: blocks, text, drawing records.
// Little-endian throughout, as the stream is.
#ifndef TESTS_SUPPORT_JOB_BYTES_H_
#define TESTS_SUPPORT_JOB_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"

namespace tavo_support {

class Bytes {
 public:
  Bytes() = default;
  Bytes(std::initializer_list<uint8_t> b) : b_(b) {}

  Bytes& u8(uint32_t v) {
    b_.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
  Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
  Bytes& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
  Bytes& rect(int32_t l, int32_t t, int32_t r, int32_t b) { return i32(l).i32(t).i32(r).i32(b); }
  Bytes& text(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& zeros(size_t n) {
    b_.insert(b_.end(), n, 0);
    return *this;
  }
  Bytes& pad4() { return zeros((4 - b_.size() % 4) % 4); }
  Bytes& add(const Bytes& o) {
    b_.insert(b_.end(), o.b_.begin(), o.b_.end());
    return *this;
  }
  // Overwrites bytes already written.
  Bytes& patch32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b_.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
    return *this;
  }
  Bytes& patch8(size_t at, uint8_t v) {
    b_.at(at) = v;
    return *this;
  }
  // The first n bytes.
  Bytes cut(size_t n) const {
    Bytes out;
    out.b_.assign(b_.begin(), b_.begin() + static_cast<ptrdiff_t>(n));
    return out;
  }
  size_t size() const { return b_.size(); }
  const std::vector<uint8_t>& vec() const { return b_; }

 private:
  std::vector<uint8_t> b_;
};

inline Bytes Block(uint8_t tag, const Bytes& payload) {
  return Bytes().u8(tag).zeros(3).u32(static_cast<uint32_t>(payload.size())).add(payload);
}
inline Bytes TextBlock(uint8_t tag, const std::string& text) {
  return Block(tag, Bytes().text(text));
}

// A record with a u32 length at 4: opcode and bytes 1-3, a length slot, then
// `body`; padded to 4 and the length filled in.
inline Bytes LengthRecord(uint8_t op, uint8_t b1, uint8_t b2, uint8_t b3, const Bytes& body) {
  Bytes r = Bytes().u8(op).u8(b1).u8(b2).u8(b3).u32(0).add(body).pad4();
  return r.patch32(kGrRecordLengthOffset, static_cast<uint32_t>(r.size()));
}
inline Bytes StartPage(uint32_t width = 4800, uint32_t height = 6800, uint32_t res = 600) {
  return Bytes().u8(kGrOpStartPage).zeros(3).u32(width).u32(height).u16(res).u16(res);
}
inline Bytes EndPage() { return Bytes().u8(kGrOpEndPage).zeros(3); }

inline Bytes JobHead() { return TextBlock(kGrBlockJobStart, "@PJL JOB\r\n"); }
// One page: page-start text, 0xF0, the records in one 0xF5 block (start and
// end page around them), page-end text.
inline Bytes PageBlocks(const Bytes& records) {
  return TextBlock(kGrBlockPageStart, "@PJL ENTER LANGUAGE = X\r\n")
      .add(Block(kGrBlockPageData, {}))
      .add(Block(kGrBlockRecords, StartPage().add(records).add(EndPage())))
      .add(TextBlock(kGrBlockPageEnd, "\x0C"));
}
inline Bytes OnePageJob(const Bytes& records) { return JobHead().add(PageBlocks(records)); }

}  // namespace tavo_support

#endif  // TESTS_SUPPORT_JOB_BYTES_H_
