// Paper geometry and font lists from the printer description.
//
// The paper-size node (the slot of dmPaperSize, setting 8) lists every paper
// with its width and length in 0.1 mm and, per resolution and orientation,
// its printable area in device dots. These queries answer the settings
// core's questions about paper dimensions, printable areas and an incoming
// paper's identity, give the custom sizes, and hand out the description's
// device-font, cartridge and TrueType substitution lists.
//
// Paper codes: a custom code is 256 (user size), 384-393 (the user's custom
// sizes) or 448 (print size); output paper 1024 means "as the source".
// Arguments named `option_code` are the description's option value codes
// (what a setting's value list maps a stored code to), not stored codes.
//
// Queries that write settings while they work (DscGetOutputPaperSize sets
// dmPaperSize and puts it back; DscGetPaperExtent loads a custom-size slot
// into wdmFreeSizeWidth/Length, which stay loaded) leave no trace: the
// rows' change states, the modified flag and the pending-update word are
// as before on every return.
//
// Thread safety: reads of the shared image; the writes above belong to the
// calling context, which one thread uses at a time.
#ifndef COMMON_DSC_PAPER_GEOMETRY_H_
#define COMMON_DSC_PAPER_GEOMETRY_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// Paper codes.
inline constexpr uint32_t kDscPaperUser = 256;
inline constexpr uint32_t kDscPaperCustomFirst = 384;
inline constexpr uint32_t kDscPaperCustomLast = 393;
inline constexpr uint32_t kDscPaperPrintSize = 448;
inline constexpr uint32_t kDscPaperSameAsSource = 1024;
inline constexpr uint32_t kDscOrientationLandscape = 2;
// A query size may exceed a paper's by this much (0.1 mm) when tolerant.
inline constexpr int32_t kDscPaperTolerance = 17;
// Number of cached custom-size records per context.
inline constexpr int kDscFreeSizeSlotCount = 12;

// 256, 384-393 or 448.
bool DscIsCustomPaperCode(uint32_t code);
// 384-393.
bool DscIsUserFreeSizeCode(uint32_t code);

// Records handed out, allocated zero-filled with GlobalAlloc; the caller
// frees the array with DscFreeList.
struct DscFontRecord {
  int32_t font_id;
  WCHAR name[32];  // always terminated
};
static_assert(sizeof(DscFontRecord) == 68);
struct DscSubstitutionRow {
  WCHAR first[32];  // always terminated
  WCHAR second[32];
};
static_assert(sizeof(DscSubstitutionRow) == 128);
void DscFreeList(void* list);

// The description's UIResDLLName, or null (no image, or none named). The
// text belongs to the image.
const WCHAR* DscGetUiResDllName(const StgContext* ctx);

// The printable area of a paper at the current resolution (option code of
// tdmDstResolutionW, 38) and orientation (option code of dmOrientation, 7).
// Areas are tried in description order; one with a condition counts only
// when the option code of the setting its key names equals the condition
// value. When no area matches the orientation, the first area that matches
// the rest is taken rotated: rectangle {y, x, y + height, x + width} and the
// size pair exchanged. 1 found; 0 (outputs untouched) when there is no
// image, paper-size node, paper or area. Outputs may be null.
int DscFindPrintableArea(StgContext* ctx, RECTL* rect, SIZEL* pair, uint32_t option_code);
int DscGetPrintableArea(StgContext* ctx, RECTL* rect, SIZEL* pair, uint32_t option_code);

// Width and length (0.1 mm; exchanged when dmOrientation reads 2) of the
// paper whose option code setting `setting_id` holds (0: the paper-size
// node's own setting). 1, or 0 with `out` untouched.
int DscGetPaperDimensions(StgContext* ctx, SIZEL* out, uint32_t setting_id);
// The current paper's size, custom sizes included. 1 or 0.
int DscGetCurrentPaperSize(StgContext* ctx, SIZEL* out);
// The output paper's size (tdmOutPaperSize, 46): 1024 is the current
// paper's; a standard code is looked up as dmPaperSize would be, and
// dmPaperSize is as before afterwards whatever the answer. 1 or 0.
int DscGetOutputPaperSize(StgContext* ctx, SIZEL* out);

// Width and length (0.1 mm) of a custom paper code. `current` 1: the
// current paper (from the loaded slot, the cached slot under
// tdmFuncSelectFreeShortOver (85), or the devmode's dmPaperWidth and
// dmPaperLength); 0: the output paper. Always 1; out may be null.
// A module with its own query (StgModuleOps::paper_extent) gets the call
// instead.
int DscGetPaperExtent(StgContext* ctx, SIZEL* out, uint32_t code, int current);
// Which sides the query exchanges in landscape (setting 7 = 2): for the
// current paper taken from the loaded slot, from the cached slot, from the
// devmode's own fields; for the output paper, by its slot's orientation.
struct DscExtentSwap {
  bool loaded = true;
  bool cached = false;
  bool devmode = false;
  bool by_slot_orientation = false;
};
// The query with its side rule spelled out. Always 1.
int DscGetPaperExtentSides(StgContext* ctx, SIZEL* out, uint32_t code, int current,
                           const DscExtentSwap& swap);
int DscGetCurrentCustomExtent(StgContext* ctx, SIZEL* out, uint32_t code);
int DscGetOutputCustomExtent(StgContext* ctx, SIZEL* out, uint32_t code);

// The stored paper code of the first paper whose size matches w x h (0.1
// mm) in either orientation: exactly, or when tolerant exceeding it by at
// most 1.7 mm. Custom codes 256 and 384-393, and codes the output paper
// setting does not allow, are passed over. 0 when none.
uint32_t DscFindPaperBySize(StgContext* ctx, int32_t w, int32_t h, BOOL tolerant);

// The DeviceFonts and FontCartridge lists as font records. No image: null
// and *count untouched; an empty list: null and *count 0; allocation
// failure: null and *count 0.
DscFontRecord* DscListDeviceFonts(const StgContext* ctx, uint32_t* count);
DscFontRecord* DscListFontCartridges(const StgContext* ctx, uint32_t* count);
// The name pairs of the first option with pairs of the first FontTbl node.
// Null with *count untouched when there is none or allocation fails.
DscSubstitutionRow* DscListTtfsEntries(const StgContext* ctx, uint32_t* count);

#endif  // COMMON_DSC_PAPER_GEOMETRY_H_
