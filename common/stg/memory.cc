#include "common/stg/memory.h"

#include <cstring>

#include "platform/base/memory.h"

void* StgAllocZero(size_t bytes) {
  void* block = GlobalAlloc(GMEM_ZEROINIT, bytes);
  // Zeroed again: the block must be clean whatever the allocator promises.
  if (block != nullptr) std::memset(block, 0, bytes);
  return block;
}

void StgFreeMem(void* block) {
  if (block != nullptr) GlobalFree(block);
}
