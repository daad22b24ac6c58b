/*
 * Wraps the library's context creation and release so that each context handed out here carries a
 * UiStateBlock in its workspace. The creation variants all end in UiCreateContext, which asks the
 * library for a context and then attaches the block. Release goes through StgDestroyContext, and
 * the block is torn down in UiOnContextDestroyed. The setup scope works apart from this, on the
 * library's event switch.
 */
#include "ui64/core/ui_context.h"

#include <cstring>

#include "common/env/printer_names.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "platform/base/last_error.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "ui64/core/ui_call_record.h"

namespace {

// Releases what the block owns before the block itself, since the handles and pointers are
// reachable only through it.
void FreeStateBlock(StgContext* ctx) {
  auto* block = static_cast<UiStateBlock*>(ctx->ws->ui_objects);
  if (block == nullptr) return;
  for (void*& object : block->preview_objects) {
    if (object != nullptr) DeleteObject(static_cast<HGDIOBJ>(object));
    object = nullptr;
  }
  if (block->preview_bitmap != nullptr) DeleteObject(block->preview_bitmap);
  if (block->composed_dc != nullptr) {
    // Putting the previous object back returns the composed one. This has to come before DeleteDC,
    // because GDI does not delete an object that is still selected into a DC.
    HGDIOBJ composed = SelectObject(block->composed_dc, block->composed_previous);
    DeleteDC(block->composed_dc);
    if (composed != nullptr) DeleteObject(composed);
  }
  // The two settings copies are wiped as they are freed, while the saved option codes are released
  // without wiping.
  StgFreeWiped(block->bidi_saved);
  StgFreeWiped(block->lock_shadow);
  StgFreeMem(block->saved_wide_values);
  if (block->face_brush != nullptr) DeleteObject(block->face_brush);
  // The block holds the network-key text.
  StgFreeWiped(block);
  // With the pointer cleared, a second call returns at once and UiEnsureStateBlock can build a new
  // block.
  ctx->ws->ui_objects = nullptr;
}

}  // namespace

UiStateBlock* UiGetStateBlock(const StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  return static_cast<UiStateBlock*>(ctx->ws->ui_objects);
}

// An existing block is returned unchanged, so repeated calls keep its values. A new one starts
// zero-filled, gets the few defaults that are not zero, and is attached only once it is complete.
UiStateBlock* UiEnsureStateBlock(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  if (ctx->ws->ui_objects == nullptr) {
    auto* block = StgAllocZeroT<UiStateBlock>();
    if (block == nullptr) return nullptr;
    block->change_permission = 1;
    for (DWORD& value : block->adjust) value = kUiAdjustNeutral;
    block->background = GetSysColor(COLOR_BTNFACE);
    ctx->ws->ui_objects = block;
  }
  return static_cast<UiStateBlock*>(ctx->ws->ui_objects);
}

// The third argument is ignored. A context that already has a block, as one from the cache may,
// keeps that block's contents.
StgContext* UiCreateContext(HANDLE printer, HANDLE printer2, uint32_t /*third*/, uint32_t flags,
                            uint32_t mode, uint32_t cache_key, const PRINTER_INFO_2W* info2,
                            const DRIVER_INFO_3W* info3) {
  UiNoteCall("UiCreateContext flags=0x%x mode=0x%08x key=0x%x", flags, mode, cache_key);
  StgContext* ctx =
      StgCreateContextFull(printer, printer2, nullptr, flags, mode, cache_key, info2, info3);
  if (ctx == nullptr) return nullptr;
  // Contexts of every kind carry the block; without it nothing is handed
  // out, and what was built goes.
  if (UiEnsureStateBlock(ctx) == nullptr) {
    // Freed at once rather than parked, so that the cache cannot later hand out a context without
    // a block. The error is set after the release, which could otherwise overwrite it.
    StgDestroyContext(ctx, kStgReleaseFreeNow);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return ctx;
}

// Passes no creation flags, cache key or driver info; the library gets null for the last.
StgContext* UiCreateContextDefault(HANDLE printer, HANDLE printer2, uint32_t third, uint32_t mode,
                                   const PRINTER_INFO_2W* info2) {
  return UiCreateContext(printer, printer2, third, 0, mode, 0, info2, nullptr);
}

StgContext* UiCreateSettingsContext(HANDLE printer, HANDLE printer2, uint32_t third, uint32_t mode,
                                    const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  return UiCreateContext(printer, printer2, third, 0, mode, 0, info2, info3);
}

StgContext* UiCreateContextWithDriverInfo(HANDLE printer, HANDLE printer2, uint32_t third,
                                          uint32_t flags, uint32_t mode,
                                          const PRINTER_INFO_2W* info2,
                                          const DRIVER_INFO_3W* info3) {
  return UiCreateContext(printer, printer2, third, flags, mode, 0, info2, info3);
}

// The one variant that passes a cache key on; the others use 0.
StgContext* UiCreateContextForDocument(HANDLE printer, HANDLE printer2, uint32_t third,
                                       uint32_t mode, uint32_t cache_key,
                                       const PRINTER_INFO_2W* info2, const DRIVER_INFO_3W* info3) {
  return UiCreateContext(printer, printer2, third, 0, mode, cache_key, info2, info3);
}

void UiDestroyContext(StgContext* ctx, uint32_t mode) {
  if (ctx == nullptr) return;
  UiNoteCall("UiDestroyContext mode=%u", mode);
  StgDestroyContext(ctx, mode);
}

void UiDestroyContextMode(StgContext* ctx, uint32_t mode) { UiDestroyContext(ctx, mode); }

// Without a context or workspace the answer is an empty string, not null, so callers can use it as
// a string directly.
LPCWSTR UiGetPrinterSectionName(const void* /*unused*/, StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return u"";
  return EnvGetPrinterNameEx(ctx, ctx->ws->supplied_printer);
}

LPCWSTR UiGetSectionNameFor(StgContext* ctx, const PRINTER_INFO_2W* info2) {
  if (ctx == nullptr || ctx->ws == nullptr) return u"";
  return EnvGetPrinterNameEx(ctx, info2);
}

// The old state is read in the initialiser, before the switch is raised. When nested, the outer
// guard saves FALSE and the inner one TRUE, so the inner one's end leaves the switch raised and
// only the outer one's end lowers it.
UiSetupInProgressScope::UiSetupInProgressScope() : was_raised_(StgIsEventSwitchRaised()) {
  StgSetEventSwitch(TRUE);
}

UiSetupInProgressScope::~UiSetupInProgressScope() { StgSetEventSwitch(was_raised_); }

BOOL UiSetupInProgress() { return StgIsEventSwitchRaised(); }

// Needs the workspace to be still in place, as the block is reached through it.
void UiOnContextDestroyed(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  FreeStateBlock(ctx);
}
