// The one writer of two-pass job text (command templates, PJL lines): a
// measuring pass counts the bytes every producer would write, a filling pass
// copies them into a buffer of exactly the measured size.
//
// The writer knows its capacity. A fill never writes past it: the byte count
// of an append that does not fit is refused (nothing of it is written) and
// the writer stays failed, so a producer that would write more in the
// filling pass than it measured is caught instead of overrunning the buffer.
// The terminating zero that follows the text is written only while it fits
// inside the capacity; the text itself is never zero-terminated inside.
//
// Not thread-safe; one writer per pass.
#ifndef GR64_STREAM_GR_TEXT_WRITER_H_
#define GR64_STREAM_GR_TEXT_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

class GrTextWriter {
 public:
  // A measuring writer: counts, writes nothing.
  GrTextWriter() = default;
  // A filling writer over `capacity` bytes at `buffer` (not null).
  GrTextWriter(uint8_t* buffer, uint32_t capacity) : buffer_(buffer), capacity_(capacity) {}

  bool measuring() const { return buffer_ == nullptr; }
  // Bytes counted (measuring) or written (filling), without the zero.
  uint32_t position() const { return position_; }
  // False once an append was refused.
  bool ok() const { return ok_; }

  // Appends `size` bytes. False, nothing written, when the writer has
  // failed before, the count would pass 32 bits, or (filling) they do not
  // fit the capacity.
  bool Append(const void* bytes, size_t size);
  bool Append(std::string_view text) { return Append(text.data(), text.size()); }

 private:
  uint8_t* buffer_ = nullptr;
  uint32_t capacity_ = 0;
  uint32_t position_ = 0;
  bool ok_ = true;
};

#endif  // GR64_STREAM_GR_TEXT_WRITER_H_
