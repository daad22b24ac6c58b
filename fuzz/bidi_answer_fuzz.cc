// Fuzzes the way the driver takes the bidi library's answers to item and
// category reads: the results, the needed sizes and the bytes written, for
// a run of reads with different minimum buffers. Invariants: nothing is
// allocated past the bound, an answer is either empty or at least its
// minimum plus one zero byte, and the library never gets more room than it
// was told.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/env/bidi.h"
#include "fuzz/fuzz_input.h"

using fuzz_input::Fill;
using fuzz_input::Take32;

namespace {

int32_t Item(EnvBidiResult, uint32_t, void* buffer, uint32_t size, uint32_t* needed) {
  *needed = Take32() % (2 * kEnvBidiMaxAnswerBytes);
  Fill(buffer, size);
  return static_cast<int32_t>(Take32());
}

BOOL CategoryItem(EnvBidiResult, uint16_t, uint32_t, void* buffer, uint32_t size,
                  uint32_t* needed) {
  *needed = Take32() % (2 * kEnvBidiMaxAnswerBytes);
  Fill(buffer, size);
  return Take32() % 4 != 0;
}

void Check(int32_t count, const std::vector<uint8_t>& answer, uint32_t min_bytes) {
  if (answer.empty()) return;
  if (count < 0 || answer.size() < static_cast<size_t>(min_bytes) + 1 ||
      answer.size() > kEnvBidiMaxAnswerBytes + 1 || answer.back() != 0)
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Start(data, size);
  EnvBidiApi api = {};
  api.item = Item;
  api.category_item = CategoryItem;
  int dummy = 0;
  std::vector<uint8_t> answer;
  for (uint32_t min_bytes : {0u, 4u, 16u, 33u, 257u * 16u}) {
    Check(EnvBidiReadItem(&api, &dummy, 1, min_bytes, &answer), answer, min_bytes);
    Check(EnvBidiReadCategoryItem(&api, &dummy, kEnvBidiCategoryDevice, 2, min_bytes, &answer),
          answer, min_bytes);
  }
  return 0;
}
