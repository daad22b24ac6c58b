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

void StgWipe(void* bytes, size_t size) {
  if (bytes == nullptr) return;
  volatile auto* p = static_cast<volatile unsigned char*>(bytes);
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

void StgFreeWiped(void* block) {
  if (block == nullptr) return;
  StgWipe(block, GlobalSize(block));
  GlobalFree(block);
}
