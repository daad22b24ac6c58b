// Small helpers the capability answers and status handlers of the
// companion interface share: the model INI's flag word, rollback copies of
// the settings, decoding of saved quality data, the per-object colour
// settings, the load-share marks, record versions and stamp 0.
//
// Thread safety: the context's thread; the load-share marks are guarded
// with the level state (api_levels.h).
#ifndef EXCLUDE_DRIVER_API_SUPPORT_H_
#define EXCLUDE_DRIVER_API_SUPPORT_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgItemRow;
struct StgSettingsBlock;

// --- Flag word -----------------------------------------------------------------

// "TAVOAPIFunc1" of [TAVOAPI] in the printer's model INI, read afresh on
// every call; 0 when the path is empty or the value absent.
int32_t ApiReadFuncFlags(HANDLE printer);
// Bits 1, 2 and 4 of the flag word of the context's printer; any bit of
// `mask` (asked with 512).
int ApiFuncFlag1(const StgContext* ctx);
int ApiFuncFlag2(const StgContext* ctx);
int ApiFuncFlag4(const StgContext* ctx);
int ApiTestFuncFlags(const StgContext* ctx, int32_t mask);

// --- Rollback copies -----------------------------------------------------------

// A copy of the devmode part of the live block (1236 bytes), or of area 3
// (3576 bytes); null when memory is short. The caller hands each copy to
// the matching restore exactly once, which copies it back when `restore`
// is nonzero and frees it (a null copy does nothing). The passwords and
// keys a copy holds are wiped before it is freed.
BYTE* ApiCopyDevmodePart(const StgContext* ctx);
void ApiRestoreDevmodePart(StgContext* ctx, BYTE* copy, int restore);
BYTE* ApiCopyArea3(const StgContext* ctx);
void ApiRestoreArea3(StgContext* ctx, BYTE* copy, int restore);
// Zeroes the secret members of `area` in `bytes`, a copy of that area of
// `size` bytes; members past the copy are left alone.
void ApiWipeAreaSecrets(const StgContext* ctx, uint32_t area, BYTE* bytes, size_t size);

// --- Quality data --------------------------------------------------------------

// The address of the row's member in a saved block: the area's base from
// the block's own header offsets (bytes 361, 363, 365 for areas 1-3) plus
// the member offset; null for area 0 or a member that does not lie inside
// the block.
const BYTE* ApiLocateQualityMember(const StgItemRow* row, const StgSettingsBlock* block);
// The member's value by its type code: 1 signed 8-bit, 2 signed 16-bit, 3
// and 6 32-bit, 4 unsigned 8-bit, 5 unsigned 16-bit, 16-47 one bit (bits
// 0-7 of the member's first, second, third or fourth byte); 0 when the
// member cannot be located or the code is another.
int64_t ApiDecodeQualityField(const StgContext* ctx, const StgItemRow* row,
                              const StgSettingsBlock* block);

// --- Colour ------------------------------------------------------------------------

// The copy of a colour setting for object 0, 1 or 2; the setting itself
// when it has no copies or the object is another number.
uint32_t ApiMapPerObjectSetting(const StgContext* ctx, uint32_t setting_id, int32_t object);
// With tdmAdjustMode 1, the copy for the object tdmAdjustObject names;
// otherwise the setting itself.
uint32_t ApiMapColourSetting(const StgContext* ctx, uint32_t setting_id);
// tdmUseUserMacro set and tdmUserPrintMacro 160.
int ApiIsUserMacroQuality(const StgContext* ctx);

// --- Messages and fonts ------------------------------------------------------------

// 1 when the first alert the description's rule of `setting_id` raises
// names a message whose string ID is `string_id`. Mode 1 first writes
// `value` into the setting and, on a match, puts the previous value back;
// without a match the written value stays (its callers are status sets,
// which either keep the value or roll the whole change back). Other modes
// test the settings as they are.
int ApiWouldShowMessage(StgContext* ctx, uint32_t setting_id, uint32_t string_id, uint64_t value,
                        int mode);
// 1 when the desktop's font families hold a TrueType face, not a vertical
// "@" face, equal to the ANSI name (case-sensitive, at most 32 characters);
// 0 without a name or a device context.
int ApiIsTrueTypeFaceInstalled(StgContext* ctx, const char* face_name);

// --- Load share, versions, stamp 0 -----------------------------------------------

// Marks each load-share mode whose option of tdmLoadShare the description
// judges 0 (an option without a Judge program is not marked); marks are
// never cleared. Returns the number of modes, 6.
int ApiMarkLoadShareModes(StgContext* ctx);
// 2 without a record; when the table's version is below the record's
// (its first 32 bits), 2 in mode 2 and 1 otherwise; else 0.
int ApiCompareRecordVersion(uint32_t handle, const void* record, uint32_t table_version, int mode);
// 1 when the private INI holds a value under tdmWmKind's member name in
// stamp 0's section.
int ApiIsStampZeroStored(StgContext* ctx);

#endif  // EXCLUDE_DRIVER_API_SUPPORT_H_
