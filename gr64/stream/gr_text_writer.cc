#include "gr64/stream/gr_text_writer.h"

#include <cstring>

bool GrTextWriter::Append(const void* bytes, size_t size) {
  if (!ok_) return false;
  const uint64_t end = uint64_t{position_} + size;
  if (end > UINT32_MAX || (!measuring() && end > capacity_)) {
    ok_ = false;
    return false;
  }
  if (!measuring()) {
    if (size != 0) std::memcpy(buffer_ + position_, bytes, size);
    // The zero the next part overwrites; never past the buffer.
    if (end < capacity_) buffer_[end] = 0;
  }
  position_ = static_cast<uint32_t>(end);
  return true;
}
