// The attribute words of a settings context's items and controls, and the
// rewiring that lets several controls and settings share one stored value,
// set when the context's page table is bound for the first time, before
// its controls are bound.
//
// Everything is driven by fixed setting, page and control ids (tables in
// ui_item_attributes.cc). The converted extra data of the colour-balance
// and watermark controls is built once for the process from the template
// tables and is read-only afterwards; every context's controls point to it.
//
// Thread safety: the context's thread; the shared extra data is made once.
#ifndef UI64_SHELL_UI_ITEM_ATTRIBUTES_H_
#define UI64_SHELL_UI_ITEM_ATTRIBUTES_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/item_table.h"

struct StgContext;

// Item attribute bits.
inline constexpr uint64_t kUiItemDerivedKinds = 0x1030000;
inline constexpr uint64_t kUiItemDerivedExtra = 0x100000;
inline constexpr uint64_t kUiItemDisplayUnits = 0x80000000u;

// Control attribute bits.
inline constexpr uint32_t kUiControlPresetSave = 0x2000000;
inline constexpr uint32_t kUiControlNoStepKeys = 0x200000;
inline constexpr uint32_t kUiControlLimit260 = 0x400000;
inline constexpr uint32_t kUiControlKeepBlanks = 0x800000;
inline constexpr uint32_t kUiControlHiddenFunction = 0x20000000;
inline constexpr uint32_t kUiControlOptionPictures = 0x8000000;
inline constexpr uint32_t kUiControlNoReinitOnState = 0x4000000;

// Sets the attribute words of the context's items (cleared, then set by
// setting id) and of the controls of its page table, then rewires the
// fixed items and controls: the preset number list of 37, shared keys,
// preset marks, shared storage (type word and member offset together, so
// a shared value is read with the type it is stored with), and the shared
// extra data. A step whose source control or item the context lacks is
// skipped. Returns the last item touched (null when none was).
const StgItemRow* UiInitItemAttributes(StgContext* ctx);

// The converted extra data (tag 1 of control 2249 on page 1038, tag 8 of
// control 2039 on page 1002), built once from the template tables; null
// when the template lacks the control or its extra data.
const uint16_t* UiGetColorBalanceExtra();
const uint16_t* UiGetWatermarkExtra();

inline constexpr size_t kUiColorBalanceWords = 9;
inline constexpr size_t kUiWatermarkWords = 15;
// The conversions behind them, into `out` (9 and 15 words). Colour balance:
// words 3-8 name controls (on any page) and become the settings of their
// items; a word that is 0, or names a control without one, becomes 138-143.
// Watermark: words 1-14 are description keys and become the settings of
// their items (0 when none), then word 2 is wdmWmFontName (945). False,
// `out` untouched, without tables or for extra data of another tag.
bool UiConvertColorBalanceExtra(const StgTableSet* tables, const uint16_t* extra, uint16_t* out);
bool UiConvertWatermarkExtra(const StgTableSet* tables, const uint16_t* extra, uint16_t* out);

#endif  // UI64_SHELL_UI_ITEM_ATTRIBUTES_H_
