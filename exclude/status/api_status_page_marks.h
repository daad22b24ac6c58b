// Status handlers of the marks printed on every page: header and footer
// (47) and copy protection (55). Each is a row's handler in the status
// table (api_tables.h); the dispatcher (api_status.h) runs the gates, the
// rollback and the change bitmap around them. Both need their font to be an
// installed TrueType face (last error 8 otherwise).
//
// Header and footer record, version 1 104 bytes (level 8), version 2 108
// (level 10): parts at 4 (bit 0 date, 1 page number, 2 text; a set clears
// the other bits in the caller's record), font name at 8-39, font size at
// 40, date position and form at 44 and 48, page position and form at 52 and
// 56, text position and form at 60 and 64 (form 2: the text at 68-103), and
// in version 2 the order at 104.
//
// Copy-protection record, 172 bytes: mode at 4 (0 off, 1 copy guard, 2
// pattern with text, 3 copy guard with text), colour, density, tile mask
// and switch pattern at 8-20 (mode 2), text at 24-88, font name at 89-123,
// font size, style and angle at 124-132, position at 136 (64: repeated),
// line pitch and reverse at 140 and 144 (repeated), outline at 148 (0, 3
// outline, 255 white background).
//
// Set and check handlers answer 1 on success, -1 on failure; get handlers
// the record size (also without a record) or -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_PAGE_MARKS_H_
#define EXCLUDE_STATUS_API_STATUS_PAGE_MARKS_H_

#include <cstdint>

struct StgContext;

int ApiSetHeaderFooter(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckHeaderFooter(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetHeaderFooter(StgContext* ctx, uint32_t code, void* record, uint32_t version);

int ApiSetCopyProtect(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckCopyProtect(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetCopyProtect(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_PAGE_MARKS_H_
