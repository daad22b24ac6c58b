// Status handlers of the job identity (50) and of presets (56). Each is a
// row's handler in the status table (api_tables.h); the dispatcher
// (api_status.h) runs the gates, the rollback and the change bitmap around
// them.
//
// Job-identity record (300 bytes): sub-code at 4, text 1 at 8-23, value 1
// at 24, value 2 at 28, text 2 at 40-299. The handlers branch on the
// sub-code; one they do not know does nothing (set 1, get 300):
//   0    get: the description's FileVersion (text 1) and the core version
//        (text 2)
//   246  the user code (text 2, 1-8 digits), from level 13, for an
//        administrator only; kept in the job-control store, or in printer
//        data "JCUserCode" when the job-control library has a code of its
//        own (at the set's commit)
//   247  set: stored stamp value 1 saved as stamp 256, the settings left as
//        they were (from level 12)
//   248-254  from level 12: see the handlers
//   256  the track ID (from level 10)
//
// Preset record (version 2 only, 824 bytes): name at 264-300, comment at
// 301-813, the 1-based preset number at 816 (signed; 0 on get: the current
// preset).
//
// Set and check handlers answer 1 on success, -1 on failure; get handlers
// the record size (also without a record) or -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_IDENTITY_H_
#define EXCLUDE_STATUS_API_STATUS_IDENTITY_H_

#include <cstdint>
#include <string>

struct StgContext;

int ApiSetJobIdentity(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckJobIdentity(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetJobIdentity(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetPreset(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckPreset(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetPreset(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// The core version: the text between "=" and the next "*" of the module's
// version marker.
std::string ApiCoreVersion();

#endif  // EXCLUDE_STATUS_API_STATUS_IDENTITY_H_
