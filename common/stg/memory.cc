#include "common/stg/memory.h"

#include <string.h>

#include "platform/base/memory.h"

void* StgAllocZero(size_t bytes) {
  // GMEM_ZEROINIT zeroes on every road (a fresh block, a reused one, a
  // large spare): a second fill doubled the cost of every context's blocks.
  return GlobalAlloc(GMEM_ZEROINIT, bytes);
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
