// Status handler of the watermark selection (code 17): which watermark a
// job prints and the watermark switch.
//
// Record, 32 bytes: the unsigned 32-bit record version at byte 0, the
// watermark number at byte 4 (the 1-based number of a stored stamp, or
// 256 for the stamp kept for the driver interface), the switch
// (tdmFuncSelectWaterMark) at byte 28; the other bytes are reserved and
// never touched. tdmWmID holds the number - 1, except that 256 stays 256.
//
// Set: the switch pattern of the layout codes (a switch field of 0 turns
// the watermark off unchecked); number 256 needs stamp 256 in the private
// INI, any other number must be one of the stored stamps (last error 100
// when their list cannot be had); a number tdmWmID cannot hold (it is a
// signed byte, so 256 too) is refused rather than stored truncated. 1 on
// success, -1 on failure. Get: 32 (also without a record).
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_WATERMARK_H_
#define EXCLUDE_STATUS_API_STATUS_WATERMARK_H_

#include <cstdint>

struct StgContext;

int ApiSetWatermarkSelect(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetWatermarkSelect(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Whether a watermark's file can be used (ANSI path, terminated): kind 2
// an absolute path of a bitmap file whose info header is 40 bytes (the
// 32-bit word at byte 14); kind 3 an absolute path of an existing file
// whose extension is "kpo" in any case. Other kinds, and a path that does
// not convert, 0; else 0 or 1.
int ApiIsUsableFile(StgContext* ctx, uint32_t kind, const char* path);

// Whether the private INI holds stamp n (its section has a "KstVersion").
bool ApiHasStoredStamp(StgContext* ctx, uint32_t n);

#endif  // EXCLUDE_STATUS_API_STATUS_WATERMARK_H_
