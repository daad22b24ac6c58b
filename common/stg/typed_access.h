// Typed setting access: the one road by which settings are read and written.
//
// A setting is addressed by its ID (or its run-time row, StgFindEntry) and
// lives in one of three copies of the context's settings block: the live
// block, the baseline copy (ws->baseline) and the defaults copy
// (ws->defaults). The row's type word says how its member is read and
// written:
//   codes 1, 2      signed 8/16-bit, sign-extended to 32 bits (the low half
//                   of the 64-bit value: 0xFF reads 0xFFFFFFFF);
//   codes 3, 4-6    32-bit, unsigned 8/16/32-bit, zero-extended;
//   codes 16-47     one bit (code - 16) of a little-endian word; only the
//                   byte holding the bit is read or written;
//   any other code  text: a read gives the member's address.
// Members are found at the constant area bases 0, 1236 and 6500: the bases a
// block's header claims are never used, so a foreign header cannot move a
// member outside the block.
//
// The pointer-valued settings 10005, 10007, 10009 and 10011 read and write
// their 64-bit slots (context.h) and have no side effects.
//
// A write of the live block (StgWriteMember and the forms built on it) then
//   1. sets the row's change state to 1,
//   2. sets the context's modified flag,
//   3. when 89 is written while 87 reads 1, writes the same value to 90,
//   4. adds the row's derived-update bits (0x11f0000) to the pending word.
// Writes of the baseline copy have no side effects.
//
// Thread safety: a context belongs to one thread at a time; nothing here
// locks or allocates.
#ifndef COMMON_STG_TYPED_ACCESS_H_
#define COMMON_STG_TYPED_ACCESS_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/win_types.h"

// Base of area 1, 2 or 3 in a settings block; SIZE_MAX for any other area.
size_t StgAreaBase(uint32_t area);
// Size of area 1, 2 or 3; 0 for any other area.
size_t StgAreaSize(uint32_t area);

// True for the four pointer-valued settings.
bool StgIsPointerSetting(uint32_t id);
// The common block's member and capability areas (702, 703): typed as text,
// held as binary bytes.
bool StgIsBinaryAreaSetting(uint32_t id);

// --- Reads (nothing changes) -------------------------------------------

// Typed read of the row's member in the live block, the baseline copy or
// the defaults copy. 0 when context, block or row is missing, or the row
// has no area.
uint64_t StgReadMember(const StgContext* ctx, const StgItemRow* row);
uint64_t StgReadBaselineMember(const StgContext* ctx, const StgItemRow* row);
uint64_t StgReadDefaultsMember(const StgContext* ctx, const StgItemRow* row);

// By ID: the row is handed back through `out_row` when given (null for an
// unknown ID, which reads 0).
uint64_t StgGetValue(const StgContext* ctx, uint32_t id, const StgItemRow** out_row = nullptr);
uint64_t StgGetBaselineValue(const StgContext* ctx, uint32_t id,
                             const StgItemRow** out_row = nullptr);
uint64_t StgGetDefaultsValue(const StgContext* ctx, uint32_t id,
                             const StgItemRow** out_row = nullptr);

// The member's address in the respective block; null when there is none.
BYTE* StgMemberAddress(const StgContext* ctx, const StgItemRow* row);
BYTE* StgMemberAddressBaseline(const StgContext* ctx, const StgItemRow* row);
BYTE* StgMemberAddressDefaults(const StgContext* ctx, const StgItemRow* row);

// Wipes every secret member (rows marked kStgCategorySecret: passwords,
// user codes, keys) of `block`, a copy of the context's settings that
// stays allocated (a snapshot done with); the other members are kept.
void StgWipeSecretMembers(const StgContext* ctx, StgSettingsBlock* block);
// The same for `bytes`, a copy of `size` bytes of a settings block taken
// from block offset `base` (a devmode part, an area): the secret members
// that lie wholly inside it are wiped. Every copy of settings that held
// secrets is wiped through this one helper before it is freed or reused.
void StgWipeSecretBytes(const StgContext* ctx, void* bytes, size_t size, size_t base);

// --- Option codes --------------------------------------------------------
// Value lists: 92 and 94 use their second (landscape) section while 7 reads
// 2; every other row uses the first section. The value-alias table is empty.

// The option code of a stored value; the value itself when the row has no
// list or the list does not offer it (no pair, or a pair marked 0xffff).
uint64_t StgMapToOptionCode(const StgContext* ctx, const StgItemRow* row, uint64_t value);
// 1 when the list offers the value, else 0 (also without a list).
int StgHasOptionForValue(const StgContext* ctx, const StgItemRow* row, uint64_t value);
// The stored value of the first pair whose option code equals `code` in 16
// bits; the code itself when none matches or the row has no list.
// Whether the list in force of a listed row holds option code `code`; the
// second form asks both sections of a two-section list (portrait and
// landscape), whatever the orientation.
bool StgIsOptionCodeListed(const StgContext* ctx, const StgItemRow* row, uint64_t code);
bool StgIsOptionCodeInAnySection(const StgItemRow* row, uint64_t code);
uint64_t StgMapFromOptionCode(const StgContext* ctx, const StgItemRow* row, uint64_t code);

uint64_t StgReadOptionCode(const StgContext* ctx, const StgItemRow* row);
uint64_t StgGetOptionCode(const StgContext* ctx, uint32_t id, const StgItemRow** out_row = nullptr);

// --- Writes ----------------------------------------------------------------

// Typed write of the live block with the side effects above. For a text
// member `value` is the address of a terminated text (ANSI for every text
// code but 8 and 11, which are UTF-16): the copy stops at the terminator or
// at the member size less one character, whichever comes first, never cuts
// a character in two, zero-fills the rest and always terminates; value 0
// clears the member. FALSE, and nothing happens, when context, block or row
// is missing or the row has no area.
BOOL StgWriteMember(StgContext* ctx, const StgItemRow* row, uint64_t value);
// StgFindEntry + StgWriteMember; FALSE for an unknown ID.
BOOL StgSetValue(StgContext* ctx, uint32_t id, uint64_t value);

BOOL StgWriteOptionCode(StgContext* ctx, const StgItemRow* row, uint64_t code);
BOOL StgSetOptionCode(StgContext* ctx, uint32_t id, uint64_t code);

// The same typed writes into the baseline copy, without side effects.
BOOL StgWriteBaselineMember(StgContext* ctx, const StgItemRow* row, uint64_t value);
BOOL StgSetBaselineValue(StgContext* ctx, uint32_t id, uint64_t value);

// --- Text --------------------------------------------------------------

// Copies a text member into `buffer` of `capacity` characters, always
// terminated: codes 7 and 10 widened from the ANSI code page, codes 8 and 11
// as they are, any other code the text "wrong". The member is read up to its
// terminator or its size, whichever comes first; the result is cut at a
// character boundary to fit. Returns the member's address, or null with the
// buffer untouched when context, row or buffer is missing, the capacity is 0
// or the row has no area.
BYTE* StgGetStringValue(const StgContext* ctx, const StgItemRow* row, LPWSTR buffer,
                        size_t capacity);

// Clears the member through StgWriteMember(row, 0) (the side effects happen
// once), then stores `text`: narrowed to the ANSI code page for codes 7 and
// 10 (at most member size - 1 bytes, never half a double-byte character),
// as UTF-16 for codes 8 and 11 (at most member size / 2 - 1 characters,
// never half a surrogate pair), and for any other text code as code 10;
// always terminated. Returns the member's address; null when context, row
// or text is missing, the row has no area or is not a text setting.
BYTE* StgSetStringValue(StgContext* ctx, const StgItemRow* row, LPCWSTR text);

#endif  // COMMON_STG_TYPED_ACCESS_H_
