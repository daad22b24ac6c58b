// The fuzz input as the answers of a fake outside library: numbers and the
// bytes a call writes are taken from the front of the input in turn; once
// it runs out, numbers are 0 and nothing more is written.
#ifndef FUZZ_FUZZ_INPUT_H_
#define FUZZ_FUZZ_INPUT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzz_input {

inline const uint8_t* g_data = nullptr;
inline size_t g_left = 0;

inline void Start(const uint8_t* data, size_t size) {
  g_data = data;
  g_left = size;
}

inline uint32_t Take32() {
  uint32_t v = 0;
  const size_t n = g_left < 4 ? g_left : 4;
  if (n > 0) std::memcpy(&v, g_data, n);
  g_data += n;
  g_left -= n;
  return v;
}

// A library writes at most the size it is given.
inline void Fill(void* buffer, uint32_t size) {
  if (buffer == nullptr) return;
  const size_t n = size < g_left ? size : g_left;
  if (n > 0) std::memcpy(buffer, g_data, n);
  g_data += n;
  g_left -= n;
}

}  // namespace fuzz_input

#endif  // FUZZ_FUZZ_INPUT_H_
