#include "common/stg/memory.h"

#include <string.h>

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
  // A wipe the compiler may not drop, at memset's speed (a volatile byte
  // loop cost a context build several per cent).
  explicit_bzero(bytes, size);
}

void StgFreeWiped(void* block) {
  if (block == nullptr) return;
  StgWipe(block, GlobalSize(block));
  GlobalFree(block);
}
