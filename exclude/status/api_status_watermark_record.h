// Status handlers of the watermark definition (code 16): a tool defines a
// watermark with one record, which is checked in full and kept as stamp 256
// of the private INI, the stamp reserved for the driver interface; the
// handle's own settings stay as they were. A get reads stamp 256 back.
//
// Record (texts 8-bit in the ANSI code page, each terminated inside its
// field; unsigned 32-bit fields otherwise), 372 bytes at version 1, 412 at
// version 2 (level 3), 420 at version 3 (level 10):
//     0 record version
//     4 kind: 1 text, 2 image, 3 option file, 128 pattern (from version 2)
//     8 position         12 opaque (0, 1)      16 first page only (0, 1)
//    20 font style       24 effect             28 colour (its low byte
//                                                 picks red, green, blue)
//    32 density (0-100)  36 font point (6-999) or image scale (30-999)
//    40 angle (0-359)    44 text (33 bytes)    77 font name (32 bytes)
//   109 image or option file path (263 bytes)
//   version 2 and 3:
//   372 line pitch (<1000)   376 text pattern   380 tile pattern
//   384 tile colour          388 tile density   392 tile mask
//   396 tile rotation (bit 0: rotated)          400 secret pattern
//   404-411 reserved (written as 0 by a get)
//   version 3:
//   412 two-plane print (0, 1)   416 print order (0, 1)
// A kind-128 record with a text is a text pattern: the text rules apply to
// it as well.
//
// Set: 1 or -1 (last error 8: the font is not an installed TrueType face;
// 10: the file is not usable; 100: a capability list could not be had).
// With version 3 and two-plane text offered, a text watermark's colour
// field is set to 0 in the caller's record, as the printer prints such text
// in one colour. Get: the record's size for the version (also without a
// record), or -1 (last error 6 for a version above the level or a pattern
// asked as version 1; 9 when stamp 256 is not stored).
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_WATERMARK_RECORD_H_
#define EXCLUDE_STATUS_API_STATUS_WATERMARK_RECORD_H_

#include <cstdint>

struct StgContext;

int ApiSetWatermarkRecord(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetWatermarkRecord(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_WATERMARK_RECORD_H_
