// The capability answers that follow no family: each routine answers one
// capability (or a pair of them) in its own way. They have the routine
// shape of capability_rows.txt (context, ID, output) and read the width of
// their names from their own row.
//
// Queries leave the context as they found it: the routines that set
// settings to ask the description put them back on every path (the devmode
// part copy of the duplex and N-up lists, tdmAdjustMode around the colour
// modes), and the change marks, the modified flag and the pending word are
// restored too. The print-method answer (api_cap_answers.h) is the one that
// leaves two state bytes set.
//
// Buffers: each routine builds its list once in this hold of the
// machine-wide mutex and writes exactly that many entries, so a tool's
// buffer sized by a call without one is never overrun.
//
// Thread safety: the context's thread, inside the caller's hold of the
// machine-wide mutex.
#ifndef EXCLUDE_CAPS_API_CAP_ONEOFF_H_
#define EXCLUDE_CAPS_API_CAP_ONEOFF_H_

#include <cstdint>

struct StgContext;

// Scale types: -1 when tdmScaleType lists no option; 1 when one of them is
// 1, 2 or 3; else 0.
int32_t ApiCapScaleTypes(StgContext* ctx, uint32_t id, void* out);
// Covers with sorting: covers selectable and tdmSortType offering more than
// the single value 0.
int32_t ApiCapCoverSort(StgContext* ctx, uint32_t id, void* out);
// Slip sheets: slip sheets selectable and more than one paper source other
// than 7 (capability 2).
int32_t ApiCapSlipSheet(StgContext* ctx, uint32_t id, void* out);
// Duplex: 1 under the administrator's duplex lock, else the duplex unit.
int32_t ApiCapDuplex(StgContext* ctx, uint32_t id, void* out);
// Watermark kinds 1, 2, 3 and 128, as the dialog, level and flag word allow.
int32_t ApiCapWatermarkKinds(StgContext* ctx, uint32_t id, void* out);
// Resolution codes the printer offers (at least the model's default).
int32_t ApiCapResolutions(StgContext* ctx, uint32_t id, void* out);
// Slip-sheet paper types followed by 0, or {1, 0} without a usable node.
int32_t ApiCapSlipSheetTypes(StgContext* ctx, uint32_t id, void* out);
// Colour modes with tdmAdjustMode off for the query; 255 appended under
// flag bit 2.
int32_t ApiCapColourModes(StgContext* ctx, uint32_t id, void* out);
// Fold kinds: 0, and 1-3 with a folding unit.
int32_t ApiCapFoldKinds(StgContext* ctx, uint32_t id, void* out);
// Job notices: 1 and 2 as their dialog controls are enabled.
int32_t ApiCapJobNotices(StgContext* ctx, uint32_t id, void* out);
// Authentication: 0, 1, or 2 with the secure mode.
int32_t ApiCapAuthentication(StgContext* ctx, uint32_t id, void* out);
// The authentication mode's value when selectable, else 0.
int32_t ApiCapAuthenticationMode(StgContext* ctx, uint32_t id, void* out);
// Authentication modes 0, 1 (and 2) as capability 82 allows.
int32_t ApiCapAuthenticationModes(StgContext* ctx, uint32_t id, void* out);
// The second number of a text setting's node (its length field): job
// password (83), user name (90), password (91); 0 without a node.
int32_t ApiCapTextField(StgContext* ctx, uint32_t id, void* out);
// Mode values of the marked load-share entries, in table order.
int32_t ApiCapLoadShareModes(StgContext* ctx, uint32_t id, void* out);
// wdmChapterMax when chapters are selectable, else 0.
int32_t ApiCapChapterMax(StgContext* ctx, uint32_t id, void* out);
// Duplex types with the duplex switch on (103) and as described (104).
int32_t ApiCapDuplexTypesOn(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapDuplexTypes(StgContext* ctx, uint32_t id, void* out);
// N-up types (105) and N-up types of every kind (106).
int32_t ApiCapNupTypes(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapNupTypesAll(StgContext* ctx, uint32_t id, void* out);
// Toner save: 1 offered in dialog 1006, 2 in dialog 1029, else 0; and its
// levels in that dialog.
int32_t ApiCapTonerSave(StgContext* ctx, uint32_t id, void* out);
int32_t ApiCapTonerSaveLevels(StgContext* ctx, uint32_t id, void* out);

#endif  // EXCLUDE_CAPS_API_CAP_ONEOFF_H_
