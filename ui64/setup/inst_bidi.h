// What the property sheets and the print-type page add to bidirectional
// auto-configuration (common/env/bidi.h): the decision at sheet open, the
// fetches, the extended-bidi flag "BidiExFlag" with its bidi-INI twin, the
// device default trays copied into the job's trays, and the bidi INI made
// with the data folder's rights.
//
// A value is held in the bidi INI when the printer is not a server's
// printer seen through a connection and the printer's section has the key;
// otherwise printer data holds it. Printer data is outside input: a value
// of another type or size reads as 0.
//
// Thread safety: a context belongs to one thread.
#ifndef UI64_SETUP_INST_BIDI_H_
#define UI64_SETUP_INST_BIDI_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "ui64/setup/inst_services.h"

struct StgContext;

inline constexpr WCHAR kInstBidiExFlagValue[] = u"BidiExFlag";
// Group event asking whether a page still wants a bidi refresh (a zeroed
// 64-bit word; the answer in its low half).
inline constexpr uint32_t kInstEventBidiRefreshPending = 65;

// The print-type page's fetch of the firmware versions with the wait
// window; a failed query empties both. 1 done or nothing to do, 0 failed
// (also when the buffers cannot be had: nothing changes).
BOOL InstFetchBidiWithProgress(StgContext* ctx, HWND owner);

// Extended bidi on, in the INI or printer data.
BOOL InstSetBidiExFlag(StgContext* ctx);
// Sets the setting unless extended bidi is on (no rewrite test).
void InstSetUnlessBidiEx(uint32_t setting_id, uint64_t value, StgContext* ctx);

// Printer data "BidiFunc" (1 byte) and "BidiExFlag" (4 bytes): FALSE, value
// 0, when missing or of another size.
BOOL InstReadBidiFuncData(HANDLE printer, BYTE* value);
BOOL InstReadBidiExFlagData(HANDLE printer, DWORD* value);
// "BidiExFlag" in the bidi INI: present (read with default 7, not 7) /
// non-zero (default 0); never for a server's printer seen through a
// connection.
BOOL InstHasBidiExFlagIni(StgContext* ctx);
BOOL InstGetBidiExFlagIni(StgContext* ctx);

// Group event 65: the answer.
int InstIsBidiRefreshPending(StgContext* ctx);
// The warning that the device could not be asked (string 7002).
void InstShowSyncMessage(StgContext* ctx, HWND owner);
// Creates the bidi INI (one CR LF) with the data folder's rights, or gives
// an existing one those rights. A file that cannot be made is skipped.
void InstEnsureBidiIni(StgContext* ctx);

namespace inst_test {
// Test-only: the warning box of InstShowSyncMessage (null: the real one).
using SyncMessageSink = int (*)(LPCWSTR text, LPCWSTR caption, UINT type);
void SetSyncMessageSink(SyncMessageSink sink);
}  // namespace inst_test

#endif  // UI64_SETUP_INST_BIDI_H_
