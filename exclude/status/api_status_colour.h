// Status handlers of the colour settings that have copies per object
// (text, line, image): colour mode (39), brightness (40), contrast (41),
// saturation (42), colour balance (43), colour revision (46), rendering
// intent (267) and colour-matching mode (269). Each is a row's handler in
// the status table (api_tables.h); the dispatcher (api_status.h) runs the
// gates, the rollback and the change bitmap around them.
//
// Records are 32 bytes of signed 16-bit values after the 32-bit version:
//   39-42, 46, 267, 269: byte 8 the value to set and, on get, the main
//     setting; bytes 10, 12, 14 (get only) the copies for objects 0-2;
//   43: bytes 8, 10, 12 red, green and blue to set and, on get, the main
//     values; get only: 14-18 the text copies, 20-24 the line copies, 26-30
//     the image copies.
// A set writes the setting tdmAdjustMode and tdmAdjustObject choose
// (ApiMapColourSetting): the object's copy in the per-object mode, else
// the main setting. The value is checked against the main setting.
//
// Set and check handlers answer 1 on success, -1 on failure; a failed gate
// makes the get answer -1. Get handlers answer 32.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_COLOUR_H_
#define EXCLUDE_STATUS_API_STATUS_COLOUR_H_

#include <cstdint>

struct StgContext;

int ApiSetPerObjectColour(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckPerObjectColour(StgContext* ctx, uint32_t code, void* record, uint8_t* changes,
                            int mode);
int ApiGetPerObjectColour(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetColourBalance(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckColourBalance(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetColourBalance(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_COLOUR_H_
