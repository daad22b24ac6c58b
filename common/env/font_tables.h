// Font tables in printer data: the device fonts, the option fonts (font
// cartridges) and the TrueType substitution table, kept beside the
// printer-wide settings. In the settings each is a count and a
// pointer-valued setting:
//   10006 / 10007  device fonts   "DeviceFontNum" (i16) + "DeviceFont"
//   10008 / 10009  option fonts   "OptionFontNum" (i16) + "OptionFont"
//   10004 / 10005  substitution   "FontTableNum" and "LastFontTableNum"
//                                 (i16 each) + "TTFontTable%d" and
//                                 "DevFontTable%d" for 1 ... count
// The default substitution table is stored the same way under
// "DefFontTableNum", "TTFontDefTable%d" and "DevFontDefTable%d". Every value
// is REG_BINARY, little-endian; a font list is count x 68-byte
// EnvDeviceFontRecord, a substitution half is one 64-byte name.
//
// Printer data is outside input: a value of another type or size than
// expected counts as missing; a list's count is bounded by the whole
// records its data value holds; every name is terminated inside its 32
// characters. A count that cannot be read is seeded from the printer's
// description (written to printer data, then read back).
//
// Writers write a table's data before its count, and the count only when
// every data value was written, so a failed write never leaves a count
// that promises data the printer data does not hold.
//
// Ownership: the buffers of 10005, 10007 and 10009 are StgAllocZero blocks
// owned by the context (EnvFreeFontBuffers, context release). Nothing here
// takes the global mutex; a context belongs to one thread.
#ifndef COMMON_ENV_FONT_TABLES_H_
#define COMMON_ENV_FONT_TABLES_H_

#include <cstddef>
#include <cstdint>

#include "common/stg/context.h"
#include "platform/base/win_types.h"

inline constexpr size_t kEnvFontNameChars = 32;

// One device or option font: font ID, then the name (always terminated
// once read).
struct EnvDeviceFontRecord {
  int32_t font_id;
  WCHAR name[kEnvFontNameChars];
};
static_assert(sizeof(EnvDeviceFontRecord) == kStgFontListEntrySize);
static_assert(offsetof(EnvDeviceFontRecord, name) == 4);

// One substitution: the TrueType face name, then the device font that
// replaces it. Stored as two halves of 64 bytes each.
struct EnvFontSubstPair {
  WCHAR truetype[kEnvFontNameChars];
  WCHAR device[kEnvFontNameChars];
};
static_assert(sizeof(EnvFontSubstPair) == kStgFontTableEntrySize);
inline constexpr size_t kEnvFontSubstHalfSize = sizeof(WCHAR) * kEnvFontNameChars;
struct EnvFontNameHalf {
  WCHAR name[kEnvFontNameChars];
};
static_assert(sizeof(EnvFontNameHalf) == kEnvFontSubstHalfSize);

// Writer flags.
inline constexpr uint32_t kEnvFontFromDescription = 1;   // the description's list
inline constexpr uint32_t kEnvFontWhenChanged = 2;       // kind 0: only when not the baseline
inline constexpr uint32_t kEnvFontDefaultTable = 0x100;  // the default substitution table

// The result of EnvReadFontSubstChunks when a buffer is missing.
inline constexpr DWORD kEnvFontNoBuffer = 8;

// Reads the three tables into the context (device fonts, option fonts,
// substitution table). 1 only when all three readers answer 1.
BOOL EnvReadFontTables(HANDLE printer, StgContext* ctx);
// Device or option fonts: the table the context held is freed; a missing
// count seeds printer data from the description (1 when there is nothing
// to seed); 1 when a non-empty list was read, else 0 with no table.
BOOL EnvReadDeviceFonts(HANDLE printer, StgContext* ctx);
BOOL EnvReadOptionFonts(HANDLE printer, StgContext* ctx);
// The substitution table: count 0 is an empty table (1); a pair that
// cannot be read drops the whole table (0, 10004 stays 0).
BOOL EnvReadFontSubstTable(HANDLE printer, StgContext* ctx);

// Writers (flags above). The font-list writers answer 0 when the list is
// missing or empty (nothing written); the substitution writer answers 1
// then. Otherwise 1 when every value was written (or the change test found
// nothing to write), 0 when a write failed.
BOOL EnvWriteDeviceFonts(HANDLE printer, StgContext* ctx, uint32_t flags);
BOOL EnvWriteOptionFonts(HANDLE printer, StgContext* ctx, uint32_t flags);
BOOL EnvWriteFontSubstTable(HANDLE printer, StgContext* ctx, uint32_t flags);

// The numbered values of a substitution table of `count` pairs (flag
// 0x100: the default table's names). Writes the halves 1 ... count (up to
// the first that fails), then, when all were written, the count:
// "FontTableNum" and "LastFontTableNum", or "DefFontTableNum". With the installed module's
// delete_old_font_tables policy, the numbered values of the previous current table beyond `count`
// are removed once the new count is stored. 1 when every write succeeded.
BOOL EnvWriteFontSubstChunks(HANDLE printer, const EnvFontSubstPair* pairs, uint32_t count,
                             uint32_t flags);
// Reads halves 1 ... count into `pairs`. 0 on success; kEnvFontNoBuffer
// without `pairs`; otherwise the error of the first pair that could not be
// read (ERROR_INVALID_DATA for a value of another type or size), with that
// pair and every later one emptied.
DWORD EnvReadFontSubstChunks(HANDLE printer, EnvFontSubstPair* pairs, uint32_t count,
                             uint32_t flags);
// A table as its two arrays of halves, and back (names terminated).
void EnvSplitFontSubstPairs(const EnvFontSubstPair* pairs, size_t count, EnvFontNameHalf* truetype,
                            EnvFontNameHalf* device);
void EnvJoinFontSubstPairs(const EnvFontNameHalf* truetype, const EnvFontNameHalf* device,
                           size_t count, EnvFontSubstPair* pairs);

// Frees the buffers of 10007, 10009 and 10005 and sets those settings to
// 0; the counts stay. A substitution table kept for an open change's
// cancel stays with the change.
void EnvFreeFontBuffers(StgContext* ctx);

#endif  // COMMON_ENV_FONT_TABLES_H_
