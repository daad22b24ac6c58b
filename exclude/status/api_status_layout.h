// Status handlers of the layout and finishing codes: scale (11), covers and
// slip sheets (12, 13), N-up (14),
// duplex with margins (15), binding shift (18), sort (19), staple (20),
// punch (21) and paper rotation (28). Each is a row's handler in the status
// table (api_tables.h); the dispatcher (api_status.h) runs the gates, the
// rollback and the change bitmap around them.
//
// Records are 32 bytes: the unsigned 32-bit record version at byte 0,
// unsigned 32-bit fields at bytes 4, 8, 12 and 16, and for the switch codes
// the switch field at byte 28 (0 off, nonzero on); the other bytes are
// reserved and never touched.
//   11: scale type, horizontal scale, vertical scale, centering (v2)
//   12, 13: cover or slip-sheet type, input tray
//   14: N-up type, N-up line (v2)
//   15: duplex type, odd and even margin in 0.1 mm
//   18: shift direction, shift X and Y in 0.1 mm (switch: check only)
//   19: sort type, separation sheet (v2), separation cycle (v2)
//   20, 21: staple or punch type
//   28: rotation, rotation mode (v2), N-up layout (v3), book layout (v3)
// Margins and shifts are kept as 1200-dpi dots.
//
// Switch pattern of the set: a switch field of 0 turns the feature off at
// once, nothing else checked or written; otherwise the values are checked,
// written, and the switch set from the record.
//
// Set and check handlers answer 1 on success, -1 on failure; a value the
// settings refuse fails before anything is written. A record version whose
// level is above the active one is refused (a get with last error 6). Get
// handlers answer 32 (also without a record) or -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_LAYOUT_H_
#define EXCLUDE_STATUS_API_STATUS_LAYOUT_H_

#include <cstdint>

struct StgContext;

// The version whose fields a record carries: a version the code knows (1
// to the driver's) is itself; version 0 and a version past the driver's
// count as version 0, which reads and fills the version-1 fields.
uint32_t ApiStatusVersionOf(uint32_t code, uint32_t version);
// Whether the active level may use the caller's record version of the
// code (as given, not as read): version 0 and a version past the code's
// last need level 0.
bool ApiStatusVersionUsable(uint32_t code, uint32_t version);
// A get's version test: the same, with last error 6 when refused.
bool ApiStatusGetVersionUsable(StgContext* ctx, uint32_t code, uint32_t version);

// 1 when the feature switch is on already, or when turning it on with
// `setting` at `value` survives the switch's description actions and a
// re-import with the switch still on and the value still allowed; else 0
// (last error 100 when the devmode part cannot be copied). The devmode part
// is put back in every case: the trial leaves no trace.
int ApiTrialEnable(StgContext* ctx, uint32_t code, uint32_t switch_id, uint32_t setting_id,
                   uint32_t value);

// Nothing without a context; 1 runs the paper-change follow-up of kind 1;
// any other number goes to the group handlers as a changed setting ID.
void ApiAnnounceChange(StgContext* ctx, uint32_t number);

// Duplex types that carry margins: 1 to 3.
bool ApiIsMarginDuplexType(uint32_t type);

int ApiSetScale(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckScale(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetScale(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Codes 12 (cover) and 13 (slip sheet): type and tray. The cover follows
// the switch pattern; a slip sheet's type and tray are always checked.
int ApiSetSheets(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckSheets(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetSheets(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetNup(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckNup(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetNup(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetDuplex(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetDuplex(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetShift(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetShift(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetSort(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckSort(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetSort(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Codes 20 and 21: the type of the code's row.
int ApiSetFinishing(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetFinishing(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetRotation(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckRotation(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetRotation(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_LAYOUT_H_
