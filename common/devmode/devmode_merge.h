// The public devmode fields and the settings kept in step with them: the
// public defaults of a new block, the two-stage merge of an incoming devmode
// into the live block (field by field, each value checked against the
// description, refused values falling back to the description or model
// default) and the refresh of the public fields after a change.
//
// `live` is the context's live devmode (the head of its settings block);
// `incoming` is the import's scratch copy: a whole 1236-byte devmode whose
// public texts the import has already bounded. A null devmode or context
// makes every step return without effect. Nothing here allocates.
//
// Thread safety: a context belongs to one thread at a time.
#ifndef COMMON_DEVMODE_DEVMODE_MERGE_H_
#define COMMON_DEVMODE_DEVMODE_MERGE_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/win_types.h"

// Group events the merge sends.
inline constexpr uint32_t kStgEventMergeQuality = 32;     // StgMergeQualityRecord
inline constexpr uint32_t kStgEventColorRevalidate = 36;  // none
inline constexpr uint32_t kStgEventMergePaper = 44;       // StgMergePaperRecord
inline constexpr uint32_t kStgEventRefreshed = 53;        // none
// Setting-changed code sent after the finish merge (tdmCoverType).
inline constexpr uint16_t kStgCodeCoverType = 124;

// Event 32: a print quality the description refused. The handlers leave
// the value to use in `value`; `entry` is the row of the setting checked.
struct StgMergeQualityRecord {
  DEVMODEW* devmode;
  const StgItemRow* entry;
  uint64_t value;
};
// Event 44: the live devmode after it took custom paper dimensions.
struct StgMergePaperRecord {
  DEVMODEW* devmode;
  int32_t flag;
};

// --- Defaults -----------------------------------------------------------------

// Keeps each public field of the live devmode that its description node
// allows and writes the model default otherwise, with the dmFields bits of
// each field's rule. `mode` is passed through (callers pass 1).
void StgApplyPublicDefaults(int mode, StgContext* ctx);
// The public step of a new block's defaults: StgApplyPublicDefaults(mode).
void StgFillPublicDefaults(DEVMODEW* live, int mode, StgContext* ctx);

// --- Merge ----------------------------------------------------------------------

// First stage: every field named in incoming's dmFields is taken when the
// description allows it, else replaced by the description or model default.
// dmYResolution always ends equal to dmPrintQuality; DM_SCALE always ends
// clear. A refused value never fails the merge.
// A module with its own first stage (StgModuleOps::merge_devmode_public)
// gets the call instead.
void StgMergeDevmodePublic(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);

// The pieces of the first stage, for a module that builds its own paper
// step between the leading and the trailing fields. Every piece expects a
// live devmode, an incoming one and a context with a block.
struct StgMergeKeptPaper {
  SHORT paper, length, width;  // the live paper before the raw copies
};
// Raw copies of the marked fields, then dmDefaultSource and dmOrientation
// checked. Returns the live paper as it was.
StgMergeKeptPaper StgMergePublicLeading(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);
// The paper bits that count: an incoming 256 counts as length and width
// only, tdmFuncSelectFreeShortOver 1 as paper size only.
DWORD StgMergePaperBits(const DEVMODEW* incoming, StgContext* ctx);
// The incoming paper code (its paper-size case): a listed custom size with
// its slot's sides (exchanged for a landscape page when `slot_as_page`),
// else an allowed code with the description's dimensions, else the default.
void StgMergePaperCode(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx,
                       bool slot_as_page);
// No paper case applies: the live paper as it was.
void StgMergeKeepPaper(DEVMODEW* live, const StgMergeKeptPaper& kept);
// The form-name case.
void StgMergeFormName(DEVMODEW* live, const DEVMODEW* incoming);
// tdmPaperFreeSizeLength/Width (341/340) from the live sides (0.1 mm) in
// 1200-dpi dots.
void StgStoreFreeSizeDots(const DEVMODEW* live, StgContext* ctx);
// Scale, copies, media type, quality, duplex, colour, TrueType, collate and
// the ICM and dither fields.
void StgMergePublicTrailing(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);
// The print-quality part of the first stage (incoming DM_PRINTQUALITY).
void StgMergePrintQuality(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);
// The second stage's duplex step: dmDuplex 2 or 3 turns two-sided printing
// on and moves the binding type into the group of its edge; any other value
// turns it off unless the first custom function keeps it.
void StgBindDuplexType(const DEVMODEW* l, StgContext* ctx);
// Second stage: duplex binding, media, group events 36 and 13, resolution
// and paper dot values, state bytes 712-714, tdmOther, repair pass mode 2.
void StgFinishDevmodeMerge(DEVMODEW* live, const DEVMODEW* incoming, StgContext* ctx);

// --- Refresh ----------------------------------------------------------------------

// The derived-field refresh of the devmode hooks, then the duplex and media
// fields through the merge hooks below.
void StgRefreshPublicFields(DEVMODEW* dm, StgContext* ctx, int mode);
// Resolution and paper from the destination resolution, dm's paper size
// and tdmOutPaperSize; state bytes 712-714; tdmOther refilled for modes 1,
// 3 and 4; wdmUIStart 0; group event 53; tdmExtOutputEMFSpool 1.
void StgRefreshDerivedFields(DEVMODEW* dm, StgContext* ctx, int mode);

// --- Helpers of the stores and group handlers --------------------------------------

// Runs the action list of every described setting, in table order; returns
// the number of table entries. The single form runs one setting's list.
size_t StgApplyAllNodeActions(StgContext* ctx);
void StgApplyNodeAction(StgContext* ctx, uint32_t setting_id);
// Group events 11 (revalidate the chapter list) and 13, without argument.
void StgBroadcastEvent11(StgContext* ctx);
void StgBroadcastEvent13(StgContext* ctx);
// tdmWmID while the watermark is on, else -1.
int32_t StgGetActiveWatermarkId(const StgContext* ctx);
// The option code of tdmUserPrintMacro minus 135 while tdmUseUserMacro is
// 1, else -1.
int32_t StgGetUserMacroIndex(const StgContext* ctx);

// --- Quality sets ------------------------------------------------------------------

// While tdmUseUserMacro (176) is 1 and tdmUserPrintMacro (179) selects one
// of the printer's eight user quality sets (32-39): restores the settings
// file that "QualityList<n>" of the printer's section of the private INI
// names (n = 179 - 32) with the quality and area-3 selection, and with
// import flag 0x80000 loads the set's name. 160, which names no set of the
// list, restores nothing. A module with its own step
// (StgModuleOps::apply_user_quality_at_merge) gets the call instead.
void StgReapplyUserQualitySet(StgContext* ctx);

// --- Group answers the merge needs ----------------------------------------------

// Print-type row, event 32: record.value = the description's current value
// of the entry's setting, mapped to a stored value for a list node with a
// value list. Answers 1 for event 32, 0 (nothing changed) otherwise or for
// a record without an entry.
int StgAnswerMergeQualityEvent(StgContext* ctx, uint32_t event, void* arg, void* data);

#endif  // COMMON_DEVMODE_DEVMODE_MERGE_H_
