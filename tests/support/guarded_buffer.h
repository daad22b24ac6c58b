// A caller buffer followed by guard bytes: whatever a module is handed, it
// must leave the guards as they were.
#ifndef TESTS_SUPPORT_GUARDED_BUFFER_H_
#define TESTS_SUPPORT_GUARDED_BUFFER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavo_test {

struct GuardedBuffer {
  static constexpr uint8_t kGuard = 0xA5;

  // `size` bytes of guard value, then `guard_bytes` more.
  explicit GuardedBuffer(size_t size, size_t guard_bytes = 16)
      : size(size), bytes(size + guard_bytes, kGuard) {}

  char* chars() { return reinterpret_cast<char*>(bytes.data()); }
  int length() const { return static_cast<int>(size); }
  // Nothing was written past the buffer.
  bool GuardsIntact() const {
    for (size_t i = size; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) return false;
    return true;
  }
  // Nothing was written at all.
  bool Untouched() const {
    for (uint8_t b : bytes)
      if (b != kGuard) return false;
    return true;
  }
  // The NUL-separated words of a list answer.
  std::vector<std::string> Words() const {
    std::vector<std::string> words;
    for (size_t i = 0; i < size && bytes[i] != 0;) {
      words.emplace_back(reinterpret_cast<const char*>(&bytes[i]));
      i += words.back().size() + 1;
    }
    return words;
  }

  size_t size;
  std::vector<uint8_t> bytes;
};

}  // namespace tavo_test

#endif  // TESTS_SUPPORT_GUARDED_BUFFER_H_
