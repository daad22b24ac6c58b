// The common block of the private devmode ("KCOMMON" version 5 at devmode
// offset 276): through its request area (tdmKcomMember, 32 bytes at 285)
// software outside the driver asks for common finishing and layout
// choices without knowing the private settings, and through its capability
// area (tdmKcomCaps, 32 bytes at 317) it reads what the printer offers.
//
// Request area: byte 0 the kind (2 defaults, 3 refetch the device
// configuration, 4 both and the printer-wide settings, any other a
// settings request), byte 1 must be 1 or the area is ignored, bytes 2-13
// the fields of the decoding tables (ui_common_block.cc), byte 9 and 14-31
// not read. The request area comes from outside: every value it asks for
// goes through the shared value check before it is written, and a refused
// one is dropped (an "unknown" code, -1, is kept only where the setting's
// node action turns it into an allowed value).
//
// Thread safety: a context belongs to one thread at a time; the tables are
// read-only.
#ifndef UI64_SETUP_UI_COMMON_BLOCK_H_
#define UI64_SETUP_UI_COMMON_BLOCK_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr BYTE kUiRequestDefaults = 2;
inline constexpr BYTE kUiRequestRefetch = 3;
inline constexpr BYTE kUiRequestDefaultsAndRefetch = 4;
inline constexpr BYTE kUiRequestPresent = 1;
// The request bytes the decoding reads (2-13).
inline constexpr size_t kUiRequestFirstField = 2;
inline constexpr size_t kUiRequestLastField = 13;

// The header of the common block in the context's devmode: the module's
// build of the library's private-header step (StgWritePrivateHeaderTexts
// under this module's table): the three model texts, "KCOMMON", version 5,
// both areas zero.
void UiInitCommonBlock(StgContext* ctx);

// Serves the request of `image` (a whole devmode, the merge's copy of the
// incoming one) and leaves its result in the image; the context's devmode
// is its own again afterwards, except after a defaults request, which
// leaves the context's settings at their defaults with the administrator
// locks put back. Adds 0x40000000 to the work record's merge word when a
// request is present. 1 (also without a request), 0 when memory is short
// or the device configuration cannot be fetched.
int UiImportCommonBlock(StgContext* ctx, DEVMODEW* image);

// Fills the capability area of the context's devmode from what the
// printer offers and clears its request area, so that a request is
// answered once. 1, or 0 when a value list cannot be had (nothing written).
int UiExportCommonBlock(StgContext* ctx);

// The settings a request may change, in bit order (704 -> 0x1, 38 -> 0x2,
// ... 173 -> 0x40000), ended by 0xFFFF.
const uint16_t* UiCommonSettingMap(size_t* count);
// Writes `value` to a setting of the map when the shared value check
// allows it, and answers the setting's bit; 0 when the setting is not in
// the map or the value is refused (nothing written then). A value of -1
// is written only when the setting's node action turns it into an allowed
// value.
uint32_t UiSetCommonMappedSetting(StgContext* ctx, uint32_t setting, int32_t value);
// The description's node actions of every mapped setting whose bit is set.
void UiApplyCommonMappedActions(StgContext* ctx, uint32_t mask);

// The stored values (their symbol rows' codes taken back through the
// setting's value list) of the options of the setting's single-choice node
// that are not disabled, written to `buffer` when given;
// their number, or -1 when the setting has no such node, an option has no
// symbol or none qualifies.
int UiListOfferedOptionValues(StgContext* ctx, WORD* buffer, uint32_t setting);
// The output trays offered (tdmOutputTrayID).
int UiListOutputTrayCodes(StgContext* ctx, WORD* buffer);

#endif  // UI64_SETUP_UI_COMMON_BLOCK_H_
