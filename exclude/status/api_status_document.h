// Status handlers of the document codes: single settings (2-6, 9, 22-25,
// 27, 38), the job actions (29-33), the settings file (1), the resolution
// (34) and the colour planes (35). Each is a row's handler in the status
// table (api_tables.h); the dispatcher (api_status.h) runs the gates, the
// rollback and the change bitmap around them.
//
// Records (all 32 bytes after their 32-bit version unless stated):
//   single value, resolution: unsigned 32-bit value at byte 4;
//   colour planes: cyan, magenta, yellow, black at bytes 4, 8, 12, 16;
//   settings file, 824 bytes: the file's path at 4 (260 bytes, ANSI,
//     terminated inside the field), the preset name at 264 (37 bytes) and
//     comment at 301 (513 bytes) that a get fills; 814-823 reserved.
// A handler reads and writes only its record's documented bytes; a text
// field that is not terminated inside itself is refused.
//
// Set and check handlers answer 1 on success, -1 on failure; a value the
// settings refuse (StgIsValueAllowed other than 1) fails before anything is
// written. Get handlers answer the record size (also without a record) or
// -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_DOCUMENT_H_
#define EXCLUDE_STATUS_API_STATUS_DOCUMENT_H_

#include <cstddef>
#include <cstdint>

struct StgContext;

inline constexpr uint32_t kApiSettingsFileRecordBytes = 824;
inline constexpr size_t kApiRecordPathOffset = 4;
inline constexpr size_t kApiRecordPathBytes = 260;
inline constexpr size_t kApiRecordNameOffset = 264;
inline constexpr size_t kApiRecordNameBytes = 37;
inline constexpr size_t kApiRecordCommentOffset = 301;
inline constexpr size_t kApiRecordCommentBytes = 513;

int ApiSetSingleValue(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckSingleValue(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetSingleValue(StgContext* ctx, uint32_t code, void* record, uint32_t version);
// Codes 29-33: the single value, then the action word to its store (held
// back until the set commits); code 29 needs the job-binding tool.
int ApiSetJobAction(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);

// Code 1. Set: refused while tdmPrnMethod is 3, 5 or 7; the path must be
// absolute and the file present (last error 10); with an administrator
// lock, the file's locked settings must equal the current ones; then the
// file is restored into the settings. A file whose header is not this
// printer's, or that cannot be read, gives last error 1001 before anything
// is restored. Get: the same checks, then the file's preset name and
// comment ("\n" in the comment becomes CR LF); neither the handle's
// settings nor any store change.
int ApiSetSettingsFile(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetSettingsFile(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Code 34 in the resolution form of the printer (ApiGetResolutionForm): a
// resolution code of the model's table (list form) or a value of
// tdmDstResolutionBoth (combined form); last error 100 without a form or
// for an unknown code.
int ApiSetResolution(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetResolution(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Code 35: all four planes 0 is refused; the four are written only when
// each is allowed.
int ApiSetColourPlanes(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckColourPlanes(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetColourPlanes(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_DOCUMENT_H_
