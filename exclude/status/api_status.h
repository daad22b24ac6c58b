// Status get and set of the companion interface: the bodies of the two
// exports, the version rules, the set transaction and the shared checks.
//
// A status record is the caller's buffer and carries no size: it starts
// with its unsigned 32-bit record version, and a call reads and writes only
// the bytes documented for the code and the version in force
// (ApiDocumentedRecordSize). A set is one transaction on the handle's
// context: the devmode part, value area 3 and the chapter array are copied
// first, the gates run, then the code's set handler, the propagation that
// fills the change bitmap, and the check. On failure the three copies are
// put back, the bitmap is zero and the stores keep what they held (store
// writes of the set wait for the commit, api_status_stores.h). Value area 2
// (the printer-data settings) is not copied: a set that changes it keeps
// that change in memory even when it fails.
//
// Change bitmaps: code n is bit 0x80 >> ((n - 1) % 8) of byte (n - 1) / 8;
// the caller's bitmap is 32 bytes below level 6 and 64 from it on.
//
// Thread safety: a handle and its context belong to one thread at a time.
#ifndef EXCLUDE_STATUS_API_STATUS_H_
#define EXCLUDE_STATUS_API_STATUS_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct StgContext;
struct ApiStatusEntry;

// A value a status set may write: the description allows it (the value
// test's answers 0, 2 and 3 refuse it).
bool ApiStatusValueAllowed(StgContext* ctx, uint32_t id, uint32_t value);
// A setting's stored value as the 32-bit number a record carries.
uint32_t ApiStatusStoredValue(const StgContext* ctx, uint32_t id);

// A record's 32-bit words, little-endian as the tools write them; the
// offset is within the record's documented size.
inline uint32_t ApiRecordU32(const void* record, size_t offset) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(record) + offset, sizeof v);
  return v;
}
inline void ApiPutRecordU32(void* record, size_t offset, uint32_t v) {
  std::memcpy(static_cast<uint8_t*>(record) + offset, &v, sizeof v);
}
// A record's 8-bit text field of `size` bytes: up to its NUL, or the whole
// field when it holds none (the caller's check then sees the length).
inline std::string ApiRecordText(const void* record, size_t offset, size_t size) {
  const char* at = static_cast<const char*>(record) + offset;
  return std::string(at, strnlen(at, size));
}
// Writes a text into a field of `size` bytes, cut to size - 1 bytes and
// zero-filled behind it.
inline void ApiPutRecordText(void* record, size_t offset, size_t size, const std::string& text) {
  char* at = static_cast<char*>(record) + offset;
  std::memset(at, 0, size);
  std::memcpy(at, text.data(), std::min(text.size(), size - 1));
}

// The exports' bodies. Set: -1 on failure (the last error says why), 0, or
// the driver's record version when the caller's record was newer (with mode
// 2 nothing is set then). Get: the record size for the caller's version, or
// -1; without a record, the size the handler would fill.
int32_t ApiSetStatus(uint32_t handle, int32_t code, void* record, uint8_t* changes, int32_t mode);
int32_t ApiGetStatus(uint32_t handle, int32_t code, void* record, uint32_t version);

// Get: 0 for caller version 0 or the driver's, 1 caller older, 2 caller
// newer. Set: 0 when the record's version is not above the row's; above
// it, 2 in mode 2 and 1 otherwise.
int ApiCompareStatusVersion(uint32_t driver_version, uint32_t caller_version);
int ApiCompareSetVersion(uint32_t row_version, uint32_t record_version, int mode);

// The bytes a record of the code has at that version (0: the driver's):
// the sizes table for versioned codes, 824 for code 1, 392 for code 26, else 32.
uint32_t ApiDocumentedRecordSize(uint32_t code, uint32_t version);
// The change bitmap's size at the active level: 32 or 64 bytes.
size_t ApiChangeBitmapBytes();
// Sets code's bit in a bitmap of `bytes` bytes; a code past it is ignored.
void ApiMarkChanged(uint8_t* changes, size_t bytes, uint32_t code);

// The availability matrix of the handle's state: for each code the active
// level shows and each of its related settings with a node, whether that
// node is disabled and grayed as a whole. Entry (code - 1) * 8 + i; entries
// past the matrix are never written.
void ApiRefreshAvailability(StgContext* ctx);
// When the context keeps a baseline copy: a fresh copy of the live block,
// then the matrix.
void ApiSetStatusBaseline(StgContext* ctx);
// The matrix entry of a code's related setting i; null when outside it.
const struct ApiAvailability* ApiAvailabilityOf(const StgContext* ctx, uint32_t code, size_t i);

// The switch check: 1 when the code has a switch setting and the record's
// switch field (unsigned 32-bit at byte 28) is 0 or the switch is on, else
// -1. The open check always passes.
int ApiStatusSwitchCheck(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);
int ApiStatusOpenCheck(StgContext* ctx, uint32_t code, void* record, uint8_t* changes, int mode);

// Codes 14 and 15 while tdmFuncSelectMargin is on: 1; else 0.
int ApiIsMarginFunctionBlocking(const StgContext* ctx, uint32_t code, const void* record);
// tdmFuncSelectMargin when it is on; otherwise the shift settings are reset
// (ApiResetShiftSettings) and its result returned.
int ApiKeepMarginOrResetShift(StgContext* ctx);

// A text setting as 8-bit text in the ANSI code page; empty when the
// setting is not a text. The write takes 8-bit text and keeps what the
// member holds; false when the setting is not a text setting.
std::string ApiTextSettingAnsi(const StgContext* ctx, uint32_t setting_id);
bool ApiWriteTextSetting(StgContext* ctx, uint32_t setting_id, const std::string& ansi);

// The answer of capability `id` through the handle's query, the context's
// open printer kept as it was.
int32_t ApiStatusAskCapability(StgContext* ctx, uint32_t id);
// A capability gate: the capability offers its feature, answering neither
// -1 nor 0.
bool ApiStatusCapabilityOffered(StgContext* ctx, uint32_t id);
// The 32-bit values of list capability `id` the same way: false when the
// list cannot be allocated or the query fails.
bool ApiStatusCapabilityList(StgContext* ctx, uint32_t id, std::vector<uint32_t>* values);

#endif  // EXCLUDE_STATUS_API_STATUS_H_
