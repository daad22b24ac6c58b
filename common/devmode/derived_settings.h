// Settings derived from others: the resolution fields follow the print
// quality (or the destination resolution), the source and destination paper
// are kept in device dots at the print resolution with their printable area
// and offsets, and dmDuplex and dmMediaType mirror the private duplex and
// media settings. Also the paper-code tests these share and the
// re-application step run after settings were changed outside a merge.
//
// Devmode arguments: the devmode whose dmPaperLength, dmPaperWidth,
// dmFields, dmDuplex and dmOrientation are read or written. Null means the
// context's live devmode. Everything else is read and written as settings of
// the context (typed access, with its change marks and pending bits).
//
// Paper codes: 256 user size, 448 print size, 384-393 the user's custom
// sizes (slots 0-9), 1024 as output "same as the source". Custom sizes are
// the context's cached slots, width and length in 1200-dpi dots.
//
// Thread safety: per context, one thread at a time.
#ifndef COMMON_DEVMODE_DERIVED_SETTINGS_H_
#define COMMON_DEVMODE_DERIVED_SETTINGS_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr uint32_t kStgPaperUser = 256;
inline constexpr uint32_t kStgPaperPrintSize = 448;
// Either side of a custom paper beyond this (1200-dpi dots) does not fit
// the devmode's 0.1 mm fields.
inline constexpr int32_t kStgFreeSizeOverflowDots = 154771;
// Group event 45: a custom paper's devmode dimensions are about to be
// written; a handler sets keep_devmode_dims to keep them as they are.
inline constexpr uint32_t kStgEventCustomPaperDims = 45;
struct StgCustomPaperDimsEvent {
  DEVMODEW* devmode;
  uint32_t keep_devmode_dims;
};

// --- Resolution ---------------------------------------------------------------

uint32_t StgGetPrintQuality(const StgContext* ctx);
uint32_t StgGetDstResolutionW(const StgContext* ctx);
uint32_t StgGetDstResolutionH(const StgContext* ctx);
BOOL StgSetPrintQuality(uint32_t value, StgContext* ctx);
BOOL StgSetYResolution(uint32_t value, StgContext* ctx);
BOOL StgSetDstResolutionW(uint32_t value, StgContext* ctx);
BOOL StgSetDstResolutionH(uint32_t value, StgContext* ctx);
// There is no fallback resolution in this driver: 0.
uint32_t StgGetFallbackResolution(const StgContext* ctx);

// The balance macro follows the resolution through StgUpdateBalanceMacro
// (common/stg/devmode_state.h).
// r = dmPrintQuality: dmYResolution, 38 and 39 = r, then the balance macro.
// The devmode argument is accepted for callers; the settings are the
// context's.
void StgSyncResolutionFromQuality(DEVMODEW* devmode, StgContext* ctx);
// r = 38: 39, dmPrintQuality and dmYResolution = r.
void StgSyncResolutionFromDst(DEVMODEW* devmode, StgContext* ctx);

// --- Paper ---------------------------------------------------------------------

// For a devmode holding a custom size in dmPaperLength/dmPaperWidth: 40-45
// from those (0.1 mm) at dmPrintQuality with the printable area of the user
// size 256 (zero margins when the description gives none).
void StgComputeSourcePaperDots(DEVMODEW* devmode, StgContext* ctx);

// Source paper (40-45, 85, 920-924 and the devmode's dimensions) from paper
// code `code`, mapped to an option code through setting `setting_id`'s value
// list. `rotate` 1 lays a custom slot's sides as the devmode's orientation
// says. A standard code the description refuses or has no printable area for
// changes nothing.
// A module with its own source-paper step (StgModuleOps) gets the call
// instead, without `rotate`.
void StgApplySourcePaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode,
                         int rotate);
// The step itself with its side rule spelled out: `swap` exchanges a custom
// slot's width and length for the dot settings; `keep_swap` leaves them
// exchanged in the devmode's dimensions too (else they are put back).
// Returns the devmode's dmFields afterwards.
DWORD StgApplySourcePaperSides(uint32_t code, uint32_t setting_id, StgContext* ctx,
                               DEVMODEW* devmode, bool swap, bool keep_swap);
void StgSetSourcePaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode);
void StgSetSourcePaperUnrotated(uint32_t code, uint32_t setting_id, StgContext* ctx,
                                DEVMODEW* devmode);

// Destination paper (47-52, 596/597, 915-919). 1024 stands for the live
// dmPaperSize; a custom source then copies 40-45 into 47-52.
// A module with its own output-paper step (StgModuleOps) gets the call
// instead, without `rotate`.
void StgApplyOutputPaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode,
                         int rotate);
// When a custom output size's width and length are exchanged: never, when
// the devmode is in landscape, or when the size's own slot is (orientation
// 2).
enum class StgOutputSideSwap : uint8_t { kNone, kLandscapePage, kLandscapeSlot };
// The step itself with its side rule spelled out. TRUE when the settings
// were written (FALSE: a standard code refused or without a printable area).
BOOL StgApplyOutputPaperSides(uint32_t code, uint32_t setting_id, StgContext* ctx,
                              DEVMODEW* devmode, StgOutputSideSwap swap);
void StgSetOutputPaper(uint32_t code, uint32_t setting_id, StgContext* ctx, DEVMODEW* devmode);
void StgSetOutputPaperUnrotated(uint32_t code, uint32_t setting_id, StgContext* ctx,
                                DEVMODEW* devmode);

// --- Public mirrors ------------------------------------------------------------

// dmDuplex from tdmFuncSelectDuplex and tdmDuplexType: off 1; type 0 1;
// types of ID group 0 (1, 17, 20) 2 in landscape else 3; others 3 in
// landscape else 2. With wdmCustomFunc0 on, a devmode not already at 2 or 3
// is left alone.
void StgUpdateDmDuplex(DEVMODEW* devmode, StgContext* ctx);
// dmMediaType = tdmMediaType.
void StgSyncDmMediaType(DEVMODEW* devmode, StgContext* ctx);

// 1 when tdmSortType offers more than the single value 0; 0 when it offers
// nothing (no command row) or just 0.
int StgIsSortAvailable(StgContext* ctx);

// --- Paper-code tests ---------------------------------------------------------------

// 1 when the code is one of the context's custom-size codes (384-393, 256,
// 448); 0 for 0.
int StgIsListedFreeSize(uint32_t code, const StgContext* ctx);
// The cached custom size of `code` in 1200-dpi dots (the cache loaded once,
// the fixed sizes 256 and 448 taken from the devmode's settings); FALSE for
// a code that is not a custom size.
BOOL StgGetFreeSizeSlotDots(StgContext* ctx, uint32_t code, uint32_t* width, uint32_t* length);
int StgIsSameSizeCode(uint32_t code, const StgContext* ctx);     // 1024
int StgIsCustomPaperCode(uint32_t code, const StgContext* ctx);  // 384-393, 448, 256
// The slot (0-9) of dmPaperSize, or of tdmOutPaperSize, when it is a user
// custom size; else -1.
int StgGetPaperFreeSizeSlot(const StgContext* ctx);
int StgGetOutputFreeSizeSlot(const StgContext* ctx);

// --- Re-application ---------------------------------------------------------------

// After settings changed outside a merge: the resolution-versus-paper rule
// (a fallback becomes dmPrintQuality), DM_PRINTQUALITY set, the resolution
// fields from the quality, source and output paper unrotated, then the
// node actions (StgApplyAllNodeActions). Returns 0.
int StgReapplyConstraints(StgContext* ctx);

// The paper state of an import without refresh: a custom source paper's
// slot is loaded and applied as source paper, then the output paper.
void StgDerivePaperState(StgContext* ctx);

// A paper code applied as source (output 0) or output (output 1) paper of
// the live devmode: the core's paper-change step.
void StgApplyPaperCode(StgContext* ctx, uint32_t code, int output);

#endif  // COMMON_DEVMODE_DERIVED_SETTINGS_H_
