/*
 * Creates and frees the device state and decides whether a drawing call goes ahead. GrNewPdev
 * takes the state from a pool of its own, so blocks added later with GrPoolAlloc share its
 * lifetime and GrFreePdev drops them all at once. GrPdevOfSurface only casts the surface's handle;
 * the magic words are tested in GrIsValidPdev, which GrDrawingPreamble calls first.
 */
#include "gr64/base/gr_pdev.h"

#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"

GrPool* GrPoolCreate() {
  auto* pool = static_cast<GrPool*>(GlobalAlloc(GMEM_FIXED, sizeof(GrPool)));
  if (pool != nullptr) pool->head = nullptr;
  return pool;
}

// The result lies 8 bytes past the start of the heap block, so it goes back through GrPoolFree,
// not GlobalFree. The size test keeps the addition from wrapping round to a tiny block.
void* GrPoolAlloc(GrPool* pool, size_t bytes) {
  if (pool == nullptr || bytes > SIZE_MAX - sizeof(GrPoolBlock)) return nullptr;
  // Not zeroed: the platform fills it, so a read of unwritten bytes shows.
  auto* block = static_cast<GrPoolBlock*>(GlobalAlloc(GMEM_FIXED, sizeof(GrPoolBlock) + bytes));
  if (block == nullptr) return nullptr;
  block->next = pool->head;
  pool->head = block;
  return block + 1;
}

void GrPoolFree(GrPool* pool, void* p) {
  if (pool == nullptr || p == nullptr) return;
  // The link variable addresses the pointer that leads to the current block, so the head and a
  // middle block are unlinked by the same store.
  for (GrPoolBlock** link = &pool->head; *link != nullptr; link = &(*link)->next) {
    GrPoolBlock* block = *link;
    if (static_cast<void*>(block + 1) != p) continue;
    *link = block->next;
    GlobalFree(block);
    return;
  }
}

void GrPoolDestroy(GrPool* pool) {
  if (pool == nullptr) return;
  for (GrPoolBlock* block = pool->head; block != nullptr;) {
    GrPoolBlock* next = block->next;
    GlobalFree(block);
    block = next;
  }
  GlobalFree(pool);
}

GrPdev* GrNewPdev(HANDLE printer, HMODULE module) {
  GrPool* pool = GrPoolCreate();
  if (pool == nullptr) return nullptr;
  auto* pdev = static_cast<GrPdev*>(GrPoolAlloc(pool, sizeof(GrPdev)));
  if (pdev == nullptr) {
    GrPoolDestroy(pool);
    return nullptr;
  }
  // Pool memory comes unfilled; every field not set below starts as zero or null through this.
  std::memset(pdev, 0, sizeof(GrPdev));
  pdev->magic = kGrPdevMagic;
  pdev->magic_end = kGrPdevMagic;
  pdev->pool = pool;
  pdev->printer = printer;
  pdev->out.printer = printer;
  pdev->out.state = pdev;
  pdev->module = module;
  return pdev;
}

void GrFreePdev(GrPdev* pdev) {
  if (pdev == nullptr) return;
  // A state the engine still holds after this must not pass the check.
  pdev->magic = 0;
  pdev->magic_end = 0;
  GrPoolDestroy(pdev->pool);
}

BOOL GrIsValidPdev(const GrPdev* pdev) {
  return pdev != nullptr && pdev->magic == kGrPdevMagic && pdev->magic_end == kGrPdevMagic;
}

GrPdev* GrPdevOfSurface(const SURFOBJ* so) {
  return so == nullptr ? nullptr : reinterpret_cast<GrPdev*>(so->dhpdev);
}

GrDrawGate GrDrawingPreamble(const GrPdev* pdev) {
  if (!GrIsValidPdev(pdev)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return GrDrawGate::kFail;
  }
  // Skipping is tested before the failed output, so a state with both answers TRUE.
  if (pdev->skip_drawing != 0) return GrDrawGate::kSkip;
  if ((pdev->flags & kGrFlagOutputFailed) != 0) return GrDrawGate::kFail;
  return GrDrawGate::kDraw;
}
