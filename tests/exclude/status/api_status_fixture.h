// A driver handle of the demo printer at level 16 for the status tests,
// with records in guarded buffers of exactly their documented size.
#ifndef TESTS_EXCLUDE_STATUS_API_STATUS_FIXTURE_H_
#define TESTS_EXCLUDE_STATUS_API_STATUS_FIXTURE_H_

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exclude/driver/api_driver.h"
#include "exclude/status/api_status.h"
#include "tests/exclude/api_fixture.h"
#include "tests/support/guarded_buffer.h"

struct StgContext;

namespace api_testing {

// A status record of its code's documented size, guard bytes behind it.
struct Record : tavo_test::GuardedBuffer {
  Record(uint32_t code, uint32_t version) : GuardedBuffer(ApiDocumentedRecordSize(code, version)) {
    std::fill(bytes.begin(), bytes.begin() + static_cast<long>(size), 0);
    U32(0, version);
  }
  void U32(size_t offset, uint32_t v) { std::memcpy(bytes.data() + offset, &v, 4); }
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
  }
  void Text(size_t offset, const std::string& text) {
    std::memcpy(bytes.data() + offset, text.c_str(), text.size() + 1);
  }
  std::string TextAt(size_t offset) const {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset));
  }
  void* data() { return bytes.data(); }
};

// A change bitmap of 64 bytes (level 6 and above) with guards.
struct Bitmap : tavo_test::GuardedBuffer {
  Bitmap() : GuardedBuffer(64) {}
  uint8_t* data() { return bytes.data(); }
  // The codes whose bits are set.
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> codes;
    for (uint32_t n = 1; n <= size * 8; ++n)
      if ((bytes[(n - 1) / 8] & (0x80u >> ((n - 1) % 8))) != 0) codes.push_back(n);
    return codes;
  }
};

class StatusTest : public ApiPrinterTest {
 protected:
  void SetUp() override;
  // Enables `name` at level 16 and makes it the handle under test.
  void UseHandle(const char* name);
  static void InitLevel(int32_t level);
  // Rewrites the demo description with `lines` added and enables a fresh
  // handle on it.
  void UseVariant(const std::string& lines);
  // The same with a whole description text.
  void UseDescription(const std::string& text);
  // Lets the colour settings be set: the user macro on at quality 160.
  void AllowColour();

  // A set of a single value at byte 4; the result.
  int32_t SetValue(uint32_t code, uint32_t value, Bitmap* bitmap = nullptr);
  int32_t LastError() const { return ApiGetLastError(handle_); }
  uint64_t Value(uint32_t id) const;

  uint32_t handle_ = 0;
  StgContext* ctx_ = nullptr;
};

}  // namespace api_testing

#endif  // TESTS_EXCLUDE_STATUS_API_STATUS_FIXTURE_H_
