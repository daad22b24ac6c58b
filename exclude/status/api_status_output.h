// Status handlers of the output and finishing-option codes: single values
// with their gates (45, 48, 49, 52, 53, 57, 72-78, 257, 263, 265, 266,
// 268), index rotation (62), load share (61), the media type of covers,
// slip sheets and chapters (66), fold (51), manual-tray orientation (58),
// toner save (264) and the margin group (68-71). Each is a row's handler in
// the status table (api_tables.h); the dispatcher (api_status.h) runs the
// gates, the rollback and the change bitmap around them.
//
// Records are 32 bytes: the unsigned 32-bit record version at byte 0, then
// unsigned 32-bit fields at bytes 4 and 8 and, for the switch codes, the
// switch field at byte 28; the other bytes are reserved and never touched.
//   single values: the value at 4
//   62: state 0 off, 1 index rotation, 2 rotation with shift
//   61: load-share mode value;  66: media type
//   51: fold type at 4, switch at 28;  58: switch and kind at 4, orientation
//   at 8;  264: density at 4, switch at 28
//   68: corner position at 4, edge-corner switch at 28;  69: overlap;
//   70: crops at 4, crops on the first page at 8;  71: inside and outside
//   creep margins in 0.1 mm at 4 and 8 (kept as 1200-dpi dots)
//
// Store writes (code 57's own store, the action words of 76-78) go through
// the set's queue (api_status_stores.h): a set that is rolled back leaves
// the stores as they were.
//
// Set and check handlers answer 1 on success, -1 on failure (last error 15
// for 62 without the index-tab media and for 61 when the paper geometry
// fails; 1000 for 264 outside the user-macro quality). A gate that fails
// makes the get answer -1 too. Get handlers answer 32.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_OUTPUT_H_
#define EXCLUDE_STATUS_API_STATUS_OUTPUT_H_

#include <cstdint>

struct StgContext;

int ApiSetOutputValue(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetOutputValue(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetIndexRotation(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckIndexRotation(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetIndexRotation(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Load share: the record's mode value selects the first marked load-share
// mode of that value, whose option kind goes into tdmLoadShare; the paper
// geometry is then brought up to date. The check passes when tdmLoadShare
// holds the kind of some marked mode of the record's value (two marked
// kinds of one value would otherwise refuse that value for good).
int ApiSetLoadShare(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckLoadShare(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetLoadShare(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetCoverMedia(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetCoverMedia(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetFold(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetFold(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetTrayOrientation(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckTrayOrientation(StgContext* ctx, uint32_t code, void* record, uint8_t* changes,
                            int mode);
int ApiGetTrayOrientation(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetTonerSave(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckTonerSave(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetTonerSave(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// The margin group: refused while the margin function's node is missing
// or grayed; a successful set (68 only when turning the edge corner on)
// also turns the margin function on.
int ApiSetEdgeCorner(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckEdgeCorner(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetEdgeCorner(StgContext* ctx, uint32_t code, void* record, uint32_t version);
int ApiSetMarginOverlap(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiSetCrops(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckCrops(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetCrops(StgContext* ctx, uint32_t code, void* record, uint32_t version);
int ApiSetCreepMargins(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckCreepMargins(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetCreepMargins(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_OUTPUT_H_
