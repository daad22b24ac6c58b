// The module's devmode merge: who merges with which flags word, and the
// merge itself, which is the library's devmode import (common/devmode/
// private_devmode.h) under this module's table, so that a request in the
// common block of the incoming devmode is served on the way (see
// ui_common_block.h).
//
// The flags word: the document header's fMode in the low byte, the
// caller's bits above. It is stored in the context's work record before
// anything else and may gain 0x40000000 during the merge.
//
// Thread safety: a context belongs to one thread at a time.
#ifndef UI64_CORE_UI_MERGE_H_
#define UI64_CORE_UI_MERGE_H_

#include <cstddef>
#include <cstdint>

#include "common/devmode/private_devmode.h"
#include "platform/base/win_types.h"

// Bits of the flags word and what they do in the merge.
inline constexpr uint32_t kUiMergePrompt = 0x4;                // DM_PROMPT: 1010 = 1
inline constexpr uint32_t kUiMergeInBuffer = 0x8;              // enables the merge
inline constexpr uint32_t kUiMergeKeepLockOff = 0x10000;       // tdmLockPrnMethod not kept
inline constexpr uint32_t kUiMergeImageForm = 0x20000;         // 55, 46, 383 forced
inline constexpr uint32_t kUiMergeFeatureDialog = 0x80000;     // stored only
inline constexpr uint32_t kUiMergeMasks = 0x200000;            // in masks A and C
inline constexpr uint32_t kUiMergeKeepNotify = 0x400000;       // notification bits kept
inline constexpr uint32_t kUiMergeCapabilities = 0x1000000;    // in mask C
inline constexpr uint32_t kUiMergeDocument = 0x2000000;        // enables the merge
inline constexpr uint32_t kUiMergeSettingsChange = 0x4000000;  // in masks A and C
inline constexpr uint32_t kUiMergeJobCheck = 0x8000000;        // in masks A and C
inline constexpr uint32_t kUiMergeFileLoad = 0x10000000;       // 1010 untouched, no re-read
inline constexpr uint32_t kUiMergeWithoutSheet = 0x20000000;   // stored only
inline constexpr uint32_t kUiMergeRequestServed = 0x40000000;  // public fields refreshed

// Mask A: administrator locks and the printer-wide re-read; mask C: the
// description's node actions. The import's own masks.
inline constexpr uint32_t kUiMergeMaskA = kStgImportVisibleMask;
inline constexpr uint32_t kUiMergeMaskC = kStgImportNodeActionsMask;
static_assert(kUiMergeMaskA == 0x0C220004 && kUiMergeMaskC == 0x1D220004);
static_assert(kUiMergeRequestServed == kStgImportRefresh && kUiMergeFileLoad == kStgImportNoStore);

// The callers' words. The document calls add their fMode.
inline constexpr uint32_t kUiMergeWordDeviceSheet = 0x0400000A;
inline constexpr uint32_t kUiMergeWordDocumentSheet = 0x02000000;
inline constexpr uint32_t kUiMergeWordDocumentProperties = 0x22000008;
inline constexpr uint32_t kUiMergeWordJobCheck = 0x08000008;
inline constexpr uint32_t kUiMergeWordCapabilities = 0x01000008;
inline constexpr uint32_t kUiMergeWordConvert = 0x04000008;
inline constexpr uint32_t kUiMergeWordFeatureDialog = 0x0408000C;
inline constexpr uint32_t kUiMergeWordFileLoad = 0x10000008;

// One caller of the merge: the name `tavo ui merge --entry` knows it by
// (the bracket's entry names, and the two callers outside the bracket),
// its word, and whether its fMode is added.
struct UiMergeCaller {
  const char* name;
  uint32_t word;
  bool adds_fmode;
};
const UiMergeCaller* UiGetMergeCallers(size_t* count);
const UiMergeCaller* UiFindMergeCaller(const char* name);

// Merges `devmode` (null: none) into the context. The two-argument form
// trusts dmSize + dmDriverExtra as the buffer's length (the spooler's and
// the applications' devmodes); the sized form reads nothing past `size`
// bytes. A devmode whose sizes do not hold together is taken as another
// driver's: its public fields as far as they lie inside both dmSize and
// the buffer; nothing when not even dmFields does. Without 0x8 and
// 0x2000000 nothing happens. 1 on success (also when nothing was done),
// 0 when memory is short (the live block then as it was, the work record's
// word aside). `taken`, when given, tells what was taken.
// Whether the merge can take anything of `size` bytes at `devmode`: at
// least dmFields lies inside both the buffer and dmSize.
bool UiCanTakeDevmode(const DEVMODEW* devmode, size_t size);
DWORD UiMergeDevmode(StgContext* ctx, const DEVMODEW* devmode, uint32_t flags);
DWORD UiMergeDevmode(StgContext* ctx, const DEVMODEW* devmode, size_t size, uint32_t flags,
                     StgImportTaken* taken = nullptr);

#endif  // UI64_CORE_UI_MERGE_H_
