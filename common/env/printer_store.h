// The printer-wide settings store: the settings that outlive a devmode
// (trays and their paper, installed options, administrator locks, the print
// method and action word of the private INI) read into a context and
// written back when they change.
//
// Two stores, chosen per setting by its row of the item table:
//  - printer data (store kind 1, area 2): one value per keyed setting under
//    its key; numbers and texts REG_BINARY of exactly the member size,
//    one-bit settings 4 bytes 0 or 1, tdmLogging alone a REG_DWORD;
//  - the private INI (store kind 2): one decimal or text key per setting in
//    the printer's section; the action bits 211-226 travel as one 16-bit
//    word under "tdmAction".
// The administrator lock bits travel as three block values ("tdmLockInfo",
// "tdmLock000InfoBit", "tdmLock001InfoBit") through the first member's row.
//
// Everything read is outside input: a printer-data value of another type or
// size than the member's counts as missing and leaves the member as it was;
// a text member is terminated inside its field. Secret settings are never
// read from or written to either store.
//
// Thread safety: both passes hold the machine-wide mutex (when the context
// uses it) from the first to the last row; a context belongs to one thread.
#ifndef COMMON_ENV_PRINTER_STORE_H_
#define COMMON_ENV_PRINTER_STORE_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;
struct StgItemRow;

// A caller's source of printer-data values (read mode bit 0x10): fills
// `data` (`size` bytes) with value `name`, expected of type
// `expected_type`; TRUE when it did, with `*read` the bytes given.
struct EnvValueProvider {
  BOOL (*get)(void* user, LPCWSTR name, DWORD expected_type, BYTE* data, DWORD size, DWORD* read);
  void* user;
};

// The argument of group events 4 (write) and 5 (read): a handler that sets
// `answer` to 1 keeps the row out of the group-claimed pass.
struct EnvStoreEntryEvent {
  uint32_t mode;  // the read mode or the write flags
  const StgItemRow* entry;
  uint32_t answer;
};
// The argument of group events 18 (read pass ended) and 23 (write ended).
struct EnvStorePassEvent {
  int32_t area;
  uint32_t mode;   // read mode, or write flags without bits 31 and 30
  BOOL ok = TRUE;  // a group whose own write failed sets FALSE (event 23)
};

// Read modes.
inline constexpr uint32_t kEnvReadGroupClaimed = 2;
inline constexpr uint32_t kEnvReadFromProvider = 0x10;
// Write flags.
inline constexpr uint32_t kEnvWriteForce = 0x80000000u;
// A setting written is also taken into the baseline copy: the store now
// holds it, so a later commit of the same context compares against what
// is stored (a write in the middle of a context, such as a device fetch).
inline constexpr uint32_t kEnvWriteIntoBaseline = 0x40000000u;
inline constexpr uint32_t kEnvWritePrinterWideOnly = 1;
inline constexpr uint32_t kEnvWriteGroupClaimed = 2;
inline constexpr uint32_t kEnvWriteCustomFuncOnly = 4;
// A printer-data value up to this size is read without allocating.
inline constexpr DWORD kEnvStoreScratchBytes = 1044;
// The key of the action word in the private INI.
inline constexpr WCHAR kEnvActionWordKey[] = u"tdmAction";

// Context set-up: reads everything; unless the context is in server-client
// mode, a pending bidirectional result is applied and area 2 rewritten.
// Returns 1.
BOOL EnvLoadPrinterSettings(StgContext* ctx);
// Selection -1: every area, then the font tables; 1: area 3 then area 1;
// 2: area 2, then the font tables. Returns 1.
BOOL EnvReadPrinterSettings(HANDLE printer, int selection, StgContext* ctx);
// Whether selection 1's read takes `row` from the private INI: a row of area
// 3 or 1 kept there (no header, special, lock or job-action row), while the
// context reads its INI at all.
bool EnvSelectionReadsFromIni(const StgContext* ctx, const StgItemRow* row);
// The read pass of one area (-1 all) without a provider. Returns 1.
BOOL EnvReadSettingsClass(HANDLE printer, StgContext* ctx, int area, uint32_t mode);
// The read pass. Mode 2 lets the group handlers claim rows (event 5); a row
// left unclaimed moves to the INI under its member name for the rest of the
// context's life. Mode bit 0x10 reads printer data through `provider`.
// Returns 1: a value that cannot be read leaves its member unchanged.
BOOL EnvReadSettingsFromStore(HANDLE printer, StgContext* ctx, int area, uint32_t mode,
                              const EnvValueProvider* provider);
// Write pass of area 3, then area 1. Returns 1.
BOOL EnvWriteSettingsAll(HANDLE printer, StgContext* ctx);
// The same passes, telling whether the stores took them: false (the last
// error the first failure's) when a write of either pass failed; both
// passes are written all the same.
bool EnvWriteSettingsAllTaken(HANDLE printer, StgContext* ctx);
// The write pass (flags above). Unless forced, a kind-0 context writes an
// area-2 setting only when it differs from the baseline copy. Area 3
// without flags is followed by the group-claimed pass. Returns 1, or 0
// (the last error the first failure's) when a setting's or a lock block's
// write failed (the others are written all the same) or a group's own
// write of its part (the chapter list) failed.
BOOL EnvWriteSettingsClass(HANDLE printer, StgContext* ctx, int area, uint32_t flags);

// One setting from or to printer data. 1 on success or for a row without a
// key (or a secret row); 0 when the value could not be read or written.
BOOL EnvReadSettingFromPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry,
                                   uint32_t mode, const EnvValueProvider* provider);
BOOL EnvWriteSettingToPrinterData(HANDLE printer, StgContext* ctx, const StgItemRow* entry);

// An in-memory INI section: `text` of `capacity` bytes, read at and
// appended behind `*cursor` (ini_text.h).
struct EnvIniSectionText {
  char* text;
  size_t capacity;
  DWORD* cursor;
};
// One setting from or to the INI file `ini_path`, or, when `section` is
// given, that section text. Nothing happens (result 1) when the path is
// not a drive path or the row has no key or is secret; otherwise the result
// says whether a value was read or written.
BOOL EnvReadSettingFromIni(StgContext* ctx, const StgItemRow* entry, LPCWSTR ini_path,
                           const EnvIniSectionText* section);
BOOL EnvWriteSettingToIni(HANDLE printer, StgContext* ctx, const StgItemRow* entry,
                          LPCWSTR ini_path, EnvIniSectionText* section);
// Area-2 rows of store kind 1 to printer data, rows of store kind 2 to the
// INI (`ini_path`, else the private INI); anything else 1 without writing.
BOOL EnvWriteSetting(HANDLE printer, StgContext* ctx, const StgItemRow* entry, LPCWSTR ini_path);

// Lock blocks: stores 2 printer data, 1 and 3 the private INI. A block
// that cannot be read is rebuilt from its members and written, so the first
// read creates it.
BOOL EnvReadLockBlock(HANDLE printer, StgContext* ctx, const StgItemRow* first, int store,
                      uint32_t type_code, LPCWSTR block_name, uint32_t first_id, uint32_t last_id);
BOOL EnvWriteLockBlock(HANDLE printer, StgContext* ctx, const StgItemRow* first, int store,
                       uint32_t type_code, LPCWSTR block_name);

#endif  // COMMON_ENV_PRINTER_STORE_H_
