// Status handlers of printer authentication: the state (54, get only), the
// user name and password (59) and the state with the network key (60).
// Each is a row's handler in the status table (api_tables.h); the
// dispatcher (api_status.h) runs the gates, the rollback and the change
// bitmap around them.
//
// Records: byte 4 is the state, 0 off, 1 authentication on
// (tdmPrnFuncAuthenticationMode), 2 on with the secure mode
// (tdmPrnFuncAuthenticationSecureMode) as well.
//   54: 32 bytes
//   59: 524 bytes; user name at 8-264, password at 265-523 (set only: a get
//       never returns them)
//   60: 44 bytes; network key at 8-40, at most 32 printable ASCII characters
//
// Secrets: the user name, password and network key are the caller's data;
// they reach only their settings and the job-control store (at the set's
// commit). Code 60 writes only the two mode settings to printer data, at
// once: when a write fails, both settings and their printer data are put
// back as they were before the set.
//
// Set and check handlers answer 1 on success, -1 on failure; get handlers
// the record size (also without a record) or -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_AUTH_H_
#define EXCLUDE_STATUS_API_STATUS_AUTH_H_

#include <cstdint>

struct StgContext;

int ApiGetAuthState(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetAuthUser(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetAuthUser(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetAuthKey(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckAuthKey(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetAuthKey(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_AUTH_H_
