// Device capability workers: what the device offers, answered from the
// printer description, the model information and the custom paper sizes.
// The companion API's capability handlers and the user-interface module's
// device-capabilities entry point (DC_BINS, DC_PAPERS, DC_ENUMRESOLUTIONS...)
// call them with a settings context.
//
// Count-then-fill: every output pointer may be null, and the count is
// returned all the same, so a caller sizes its buffer with a first call.
// A filling call on an unchanged context writes exactly the entries it
// counts: never more than that count of entries (of the stated width, or
// `slot_width` characters for name slots). Lengths are in 0.1 mm.
//
// List workers return the number of entries, or -1 when the description has
// no such list or the walk takes no option. Option walks follow the
// description's order; disabled options are left out of the sources (unless
// a handler of setting-group event 33 asks for all), of the paper sizes of
// dmPaperSize and of DscListOptionValues; the options of any other setting
// are all taken.
//
// Thread safety: a context is used by one thread at a time; the resolution
// table lookups are free of state.
#ifndef COMMON_DSC_CAPABILITIES_H_
#define COMMON_DSC_CAPABILITIES_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/static_tables.h"
#include "platform/base/win_types.h"

struct StgContext;

// Setting-group events whose handlers may ask for disabled options too
// (argument: a DWORD flag, 0 on entry).
inline constexpr uint32_t kDscEventAllSources = 33;
inline constexpr uint32_t kDscEventAllResolutions = 30;

// Selectors of the custom extent.
inline constexpr uint32_t kDscMinExtent = 4;  // DC_MINEXTENT
inline constexpr uint32_t kDscMaxExtent = 5;  // DC_MAXEXTENT

// Name slot widths of the companion API.
inline constexpr size_t kDscSourceNameChars = 24;
inline constexpr size_t kDscPaperNameChars = 64;

struct DscExtent16 {
  int16_t width;
  int16_t length;
};
struct DscExtent32 {
  int32_t width;
  int32_t length;
};
struct DscScalePair {
  int16_t horizontal;
  int16_t vertical;
};

// --- Lists ------------------------------------------------------------------

// The paper-source codes (the option index of each option's symbol row).
// -1 when any option of the list lacks its symbol.
int DscListSourceCodes(StgContext* ctx, WORD* out);
// Their names: slot i (at out + i * slot_width) is cleared and receives the
// completed resource string whose ID is the option code, cut to the slot
// and terminated.
int DscListSourceNames(StgContext* ctx, WCHAR* out, size_t slot_width);
// The codes of dmPaperSize (8) or of another single-choice setting. -1 when
// an option lacks its symbol (entries before it may have been written).
int DscListPaperCodes(StgContext* ctx, WORD* out, uint32_t setting_id);
// Their names: a user custom size (384-393) has its own name, any other
// option the resource string of its option code; both cut to the slot.
int DscListPaperNames(StgContext* ctx, WCHAR* out, size_t slot_width, uint32_t setting_id);
// One paper's name into a cleared slot: a user custom size (paper code
// 384-393) its slot's own name, any other paper the resource string of its
// option code; both cut to the slot and terminated.
void DscLoadPaperNameByCode(StgContext* ctx, uint32_t paper, uint64_t option_code, WCHAR* slot,
                            size_t slot_width);
// Width and length of each paper of dmPaperSize; custom sizes (256,
// 384-393) from their cached slots.
int DscListPaperExtents(StgContext* ctx, DscExtent32* out);
// The option indexes of the enabled options of a single-choice setting. -1
// when any option lacks its symbol.
int DscListOptionValues(StgContext* ctx, uint32_t* out, uint32_t setting_id);
// The same walk giving each option's symbol value (the stored value of a
// setting without a value list).
int DscListOptionSymbolValues(StgContext* ctx, WORD* out, uint32_t setting_id);

// Resolutions. Mode 1 writes one resolution code per entry (int32); any
// other mode writes {x dpi, y dpi} pairs (two int32 per entry). When the
// description gives none, the answer is still 1 entry: the model's default
// resolution (as its square code in mode 1, as the pair otherwise), so that
// callers always have an answer.
int DscListResolutions(StgContext* ctx, int32_t* out, int mode);

// --- Single answers ------------------------------------------------------

// The smallest (selector 4) or largest (any other) custom size, clamped into
// the custom-size limits in 0.1 mm: (length << 16) | width, as 16-bit
// values; out (when given) receives both.
uint32_t DscGetCustomExtent(StgContext* ctx, DscExtent16* out, uint32_t selector);
// The same with selector 0 for the smallest, written as int32. Returns 1.
int DscGetCustomExtent32(StgContext* ctx, DscExtent32* out, uint32_t selector);
// The maximum of dmCopies' numeric node, else the model's copy limit.
int32_t DscGetMaxCopies(StgContext* ctx);
// The model's capability flag word as stored.
uint32_t DscGetModelCapsFlag(const StgContext* ctx);

// Ranges of numeric settings. Each setting's pair of outputs is served when
// at least one of them is given; its node must be numeric with a value
// block. 1 when everything asked for was served; 0 (nothing written) when a
// node fails or no output is given.
int DscGetScaleRange(StgContext* ctx, DscScalePair* minima, DscScalePair* maxima);
int DscGetMarginOddEvenRange(StgContext* ctx, int32_t* min_odd, int32_t* max_odd, int32_t* min_even,
                             int32_t* max_even);
int DscGetShiftMarginRange(StgContext* ctx, int32_t* min_x, int32_t* max_x, int32_t* min_y,
                           int32_t* max_y);
int DscGetCreepMarginRange(StgContext* ctx, int32_t* min_inside, int32_t* max_inside,
                           int32_t* min_outside, int32_t* max_outside);

// The minimum and maximum of the setting's numeric node with a value block,
// as the description gives them; 0 (nothing written) when it has none.
int DscGetNumericRange(StgContext* ctx, uint32_t setting_id, int32_t* minimum, int32_t* maximum);

// 1 when tdmSourceOptionTypeDuplex (10014) is on.
int DscHasDuplexUnit(const StgContext* ctx);
// 1 when the description has a node for the setting; `unused` is ignored.
int DscIsSettingDescribed(StgContext* ctx, uint32_t unused, uint32_t setting_id);

// --- Resolution table --------------------------------------------------------
// A code of 0 means none.

// The first row with the code; null for 0 or no match.
const StgResolution* DscFindResolutionEntry(uint32_t code);
// The code of the first row with both dpi values; 0 when x or y is 0.
uint32_t DscMapResolutionPair(uint32_t x, uint32_t y);
// The code of the first row with that x dpi.
uint32_t DscMapResolutionCode(uint32_t x);
// The code of the first row after the row of `code` with that x dpi.
uint32_t DscMapResolutionSubCode(uint32_t x, uint32_t code);

#endif  // COMMON_DSC_CAPABILITIES_H_
