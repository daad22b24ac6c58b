// Little-endian stores into a record being built in chunk memory. The
// stream is little-endian whatever the host is.
#ifndef GR64_STREAM_GR_RECORD_BYTES_H_
#define GR64_STREAM_GR_RECORD_BYTES_H_

#include <cstddef>
#include <cstdint>

inline void GrPutU8(uint8_t* p, size_t at, uint32_t v) { p[at] = static_cast<uint8_t>(v); }
inline void GrPutU16(uint8_t* p, size_t at, uint32_t v) {
  p[at] = static_cast<uint8_t>(v);
  p[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void GrPutU24(uint8_t* p, size_t at, uint32_t v) {
  GrPutU16(p, at, v);
  p[at + 2] = static_cast<uint8_t>(v >> 16);
}
inline void GrPutU32(uint8_t* p, size_t at, uint32_t v) {
  GrPutU16(p, at, v);
  GrPutU16(p, at + 2, v >> 16);
}
inline void GrPutI32(uint8_t* p, size_t at, int32_t v) {
  GrPutU32(p, at, static_cast<uint32_t>(v));
}

// Opcode and bytes 1-3 of a record.
inline void GrPutHead(uint8_t* p, uint8_t op, uint8_t b1, uint8_t b2, uint8_t b3) {
  p[0] = op;
  p[1] = b1;
  p[2] = b2;
  p[3] = b3;
}

constexpr uint64_t GrUp4(uint64_t n) { return (n + 3) / 4 * 4; }

#endif  // GR64_STREAM_GR_RECORD_BYTES_H_
