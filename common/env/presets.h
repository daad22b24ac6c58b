// Presets: applying an entry of the printer's preset list (preset_list.h),
// and the 16-slot cache of applied presets that lets the user interface
// switch between presets without reading files.
//
// Applying a preset restores its settings file with the preset selection
// (flags 0x8004) through the settings-file engine: a damaged or refused
// file gives no setting, and the stamp fix-up and the capture still run.
//
// The slot cache. Slot n belongs to the key "PresetList<n>" and is one
// StgAllocZero block in the work record (ws->preset_slots), so the core
// forgets (type 0) and frees (type 3) it without knowing its shape. A slot
// records which settings it captured:
//
//   EnvPresetSlot header (16 bytes): id capacity, data capacity, count,
//                                    data bytes used
//   count x EnvPresetSlotEntry   {u32 setting ID, u32 member size}
//   the members' bytes, one after another in entry order
//
// A capture takes every row that has a preset or stamp mark now (in table
// order; secrets and the pointer settings never), and allocates the slot
// anew when the marked set has outgrown it (stamp transfers add stamp
// marks). An apply writes only the settings that are both in the slot and
// marked now, with the size recorded: a one-bit setting changes only its
// own bit, a number goes through the typed write, any other member gets
// the stored bytes; each is marked changed. So neither side can run past
// the slot or the member.
//
// Thread safety: a context belongs to one thread.
#ifndef COMMON_ENV_PRESETS_H_
#define COMMON_ENV_PRESETS_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Restore flags of a preset: preset selection, whole file.
inline constexpr uint32_t kEnvPresetRestoreFlags = 0x8004;

// Operations of EnvPresetSlotCache.
inline constexpr int kEnvSlotForget = 0;
inline constexpr int kEnvSlotApply = 1;
inline constexpr int kEnvSlotCapture = 2;
inline constexpr int kEnvSlotFree = 3;

struct EnvPresetSlot {
  uint32_t id_capacity;
  uint32_t data_capacity;
  uint32_t count;
  uint32_t data_bytes;
};
struct EnvPresetSlotEntry {
  uint32_t id;
  uint32_t size;
};
static_assert(sizeof(EnvPresetSlot) == 16 && sizeof(EnvPresetSlotEntry) == 8);

// Applies the preset of `key` ("PresetList<n>"):
//  1. its file path, checked (preset_list.h); an empty, missing or refused
//     path falls back to entry 0's; the transfer result is set to 0 first;
//  2. restores it with kEnvPresetRestoreFlags;
//  3. the stamp selection: with the watermark function on and tdmWmID below
//     "StampCount", stamps of kind 1-3 are loaded again (tdmWmID keeps its
//     number); otherwise the watermark function and tdmWmID become 0;
//  4. captures the slot of `key` and broadcasts group event 11.
// TRUE when the file's settings were taken (transfer result 0).
BOOL EnvApplyPreset(StgContext* ctx, LPCWSTR key);
// Step 3 alone: the stamp selection a preset brought, made to agree with
// the stamp list.
void EnvFixPresetStampSelection(StgContext* ctx);
// The same for entry n, 0-15; other numbers do nothing (FALSE).
BOOL EnvApplyPresetSlot(StgContext* ctx, int n);

// The slot cache: 0 forgets every slot (pointers only), 1 applies the slot
// of `key` (1 when it did, 0 when `key` is no preset key or its slot is
// empty), 2 captures the marked settings into the slot of `key` (1 when
// captured), 3 frees every slot. Other operations answer 0.
int EnvPresetSlotCache(StgContext* ctx, LPCWSTR key, int operation);

#endif  // COMMON_ENV_PRESETS_H_
