// Fuzzes the device reset's devmode merge: two devmode copies whose sizes
// (dmSize, dmDriverExtra) and bytes come from the input, each in a buffer
// of the size it claims, merged in a device pool. Checks that a merge
// leaves the new copy at the old one's size, and that a refused merge
// leaves it as it was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gr64/base/gr_pdev.h"
#include "gr64/device/gr_reset.h"
#include "platform/base/win_types.h"

namespace {

// A devmode of the size its first bytes claim, filled from the input.
DEVMODEW* Take(GrPool* pool, const uint8_t** data, size_t* left) {
  uint16_t sizes[2] = {};
  const size_t head = *left < sizeof(sizes) ? *left : sizeof(sizes);
  std::memcpy(sizes, *data, head);
  *data += head;
  *left -= head;
  const size_t public_size = offsetof(DEVMODEW, dmDriverExtra) + 2 + sizes[0] % 256;
  const size_t bytes = public_size + sizes[1] % 2048;
  auto* dm = static_cast<DEVMODEW*>(GrPoolAlloc(pool, bytes));
  if (dm == nullptr) return nullptr;
  std::memset(dm, 0, bytes);
  const size_t n = *left < bytes ? *left : bytes;
  std::memcpy(dm, *data, n);
  *data += n;
  *left -= n;
  dm->dmSize = static_cast<WORD>(public_size);
  dm->dmDriverExtra = static_cast<WORD>(bytes - public_size);
  return dm;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  GrPool* pool = GrPoolCreate();
  if (pool == nullptr) return 0;
  DEVMODEW* old_copy = Take(pool, &data, &size);
  DEVMODEW* new_copy = Take(pool, &data, &size);
  if (old_copy != nullptr && new_copy != nullptr) {
    const size_t old_bytes = size_t{old_copy->dmSize} + old_copy->dmDriverExtra;
    const size_t new_bytes = size_t{new_copy->dmSize} + new_copy->dmDriverExtra;
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(new_copy),
                                reinterpret_cast<uint8_t*>(new_copy) + new_bytes);
    DEVMODEW* merged = new_copy;
    if (GrMergeResetDevmode(old_copy, pool, &merged)) {
      if (size_t{merged->dmSize} + merged->dmDriverExtra != old_bytes) std::abort();
    } else if (merged != new_copy || std::memcmp(merged, before.data(), new_bytes) != 0) {
      std::abort();
    }
  }
  GrPoolDestroy(pool);
  return 0;
}
