// Status handlers of the print method with its user and job fields (code
// 10) and of the user ID alone (code 26). Each is a row's handler in the
// status table (api_tables.h); the dispatcher (api_status.h) runs the
// gates, the rollback and the change bitmap around them.
//
// The print-method record (code 26 uses its version-1 form, 392 bytes):
//   0 version, 4 method (u32), 8 field flags (i32),
//   12 user ID (9 bytes), 21 job password (5), 26 stored password (5),
//   31 owner name (17), 48 document name (17), 65 merge file name (65),
//   130 overlay file path (260)                          -> 392 bytes
//   390 job password of 4-8 digits (9), 399 stored password of 4-8 (9)
//                                                        -> 408 bytes (v2)
//   408, 425, 451 document name for methods 8, 9, 10 (17 each, get only),
//   442, 468 stored password for methods 9, 10 (9 each, get only),
//   477-479 reserved, 480 shared printer data (u32)      -> 484 bytes (v3)
// Texts are 8-bit in the ANSI code page and must end inside their field; a
// field that does not is refused. A field is read only when its flag is
// given and the record's version has it. Passwords are read in place from
// their fields and written to their settings and the job-control store
// only (never to a log, an INI file or printer data).
//
// Set and check handlers answer 1 on success, -1 on failure (last error 7
// from the dispatcher, 11 for a text with a character that is not allowed,
// 6 for a record version the level or the password length does not allow).
// Get handlers answer the record size of the version, also without a
// record, or -1.
//
// Thread safety: per context, one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_METHOD_H_
#define EXCLUDE_STATUS_API_STATUS_METHOD_H_

#include <cstddef>
#include <cstdint>
#include <vector>

struct StgContext;

// Field flags of the record.
inline constexpr uint32_t kApiMethodUserId = 0x1;
inline constexpr uint32_t kApiMethodJobPassword = 0x2;
inline constexpr uint32_t kApiMethodStoredPassword = 0x4;
inline constexpr uint32_t kApiMethodOwner = 0x8;
inline constexpr uint32_t kApiMethodDocument = 0x10;
inline constexpr uint32_t kApiMethodMergeFile = 0x20;
inline constexpr uint32_t kApiMethodOverlay = 0x40;
inline constexpr uint32_t kApiMethodJobPassword8 = 0x80;
inline constexpr uint32_t kApiMethodStoredPassword8 = 0x100;
inline constexpr uint32_t kApiMethodDocument8 = 0x200;
inline constexpr uint32_t kApiMethodDocument9 = 0x400;
inline constexpr uint32_t kApiMethodStored9 = 0x800;
inline constexpr uint32_t kApiMethodDocument10 = 0x1000;
inline constexpr uint32_t kApiMethodStored10 = 0x2000;
inline constexpr uint32_t kApiMethodSharedData = 0x4000;

// Record offsets and field sizes.
inline constexpr size_t kApiMethodField = 4;
inline constexpr size_t kApiMethodFlagsField = 8;
inline constexpr size_t kApiMethodUserIdField = 12;
inline constexpr size_t kApiMethodJobPasswordField = 21;
inline constexpr size_t kApiMethodStoredPasswordField = 26;
inline constexpr size_t kApiMethodOwnerField = 31;
inline constexpr size_t kApiMethodDocumentField = 48;
inline constexpr size_t kApiMethodMergeFileField = 65;
inline constexpr size_t kApiMethodOverlayField = 130;
inline constexpr size_t kApiMethodJobPassword8Field = 390;
inline constexpr size_t kApiMethodStoredPassword8Field = 399;
inline constexpr size_t kApiMethodDocument8Field = 408;
inline constexpr size_t kApiMethodDocument9Field = 425;
inline constexpr size_t kApiMethodStored9Field = 442;
inline constexpr size_t kApiMethodDocument10Field = 451;
inline constexpr size_t kApiMethodStored10Field = 468;
inline constexpr size_t kApiMethodSharedDataField = 480;
inline constexpr uint32_t kApiUserIdRecordBytes = 392;

// The field flags a record version takes on set (others are ignored) and
// reports on get.
uint32_t ApiMethodFlagMask(uint32_t version);
uint32_t ApiMethodReportedFlags(uint32_t version);
// The longest password the printer takes: capability 83's answer unless it
// is -1 or 0, else 4.
int32_t ApiMaxPasswordLength(StgContext* ctx);

// The settings whose description actions run again after a set of code 10,
// by the record's method and (version-masked) flags.
std::vector<uint32_t> ApiMethodReapplied(const void* record);

int ApiSetPrintMethod(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiCheckPrintMethod(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetPrintMethod(StgContext* ctx, uint32_t code, void* record, uint32_t version);

// Code 26: a non-empty user ID must be alphanumeric; an empty one is
// refused while the method is 1 or 2.
int ApiSetUserId(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiGetUserId(StgContext* ctx, uint32_t code, void* record, uint32_t version);

#endif  // EXCLUDE_STATUS_API_STATUS_METHOD_H_
