// Status handlers of the tray information (63), back covers (64), reverse
// covers (65), chapters (67), folding (79) and print macros (262). Each is a
// row's handler in the status table (api_tables.h); the dispatcher
// (api_status.h) runs the gates, the rollback and the change bitmap around
// them.
//
// Records start with the unsigned 32-bit record version; the fields are
// unsigned 32-bit words and the other bytes are reserved and never touched.
//   63 (56 bytes, get only): tray (a paper source, input), the paper,
//      orientation, media and lock of its positions at 8-20, four kind-1
//      range lengths at 24-36 and four kind-2 lengths at 40-52, in display
//      units
//   64, 65 (32 bytes): cover type (0 off), input tray, outside cover
//   67 (36 bytes, 40 in version 2): chapters on, action (0 none, 1 add,
//      2 delete chapter n, 3 delete all), count (get), n, start page, kind,
//      tray, print, end page (version 2)
//   79 (32 bytes): folding type (255 off), variant, flags (bit 0 punch,
//      bit 1 corner)
//   262 (32 bytes): print macro, balance macro, user print macro, and the
//      user-macro switch at byte 28
//
// Set and check handlers answer 1 on success, -1 on failure (the last
// error says why when it is not the dispatcher's 7). Get handlers answer the
// record size (also without a record) or -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_TRAYS_H_
#define EXCLUDE_STATUS_API_STATUS_TRAYS_H_

#include <cstdint>

struct StgContext;

int ApiGetTrayInfo(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Codes 64 and 65: each tries its values on the live settings and puts the
// devmode part back before every failure after that.
int ApiSetCovers(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckCovers(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetCovers(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Code 67 through the chapter list requests (list_request.h).
int ApiSetChapters(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckChapters(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetChapters(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetFolding(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckFolding(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetFolding(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Code 262: a user print macro of 160 saves the quality settings as the
// interface's quality set 128 (at the set's commit); another user macro
// applies quality set value - 32.
int ApiSetPrintMacro(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckPrintMacro(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetPrintMacro(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_TRAYS_H_
