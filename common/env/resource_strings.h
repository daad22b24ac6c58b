// Resource strings and display formatting.
//
// The driver's texts (tray, paper and unit names, range hints, messages)
// live in a resource library per display language in the driver directory
// (EnvGetLanguageResourcePath). The library is loaded once per context and
// freed with it. Some strings are completed with live values on load: the
// user's output-tray names, custom sizes with their dimensions, the unit
// name, range hints and custom paper-type names.
//
// A loaded text is data, never a format: a range hint holds two "%s"
// placeholders (minimum first) that a bounded formatter fills; "%%" gives
// "%" and nothing else in the text is interpreted. Every write is bounded by the caller's capacity
// (terminator included) and always terminated when the capacity is not 0.
//
// Thread safety: the library handle belongs to the context, which one thread
// uses at a time.
#ifndef COMMON_ENV_RESOURCE_STRINGS_H_
#define COMMON_ENV_RESOURCE_STRINGS_H_

#include <cstddef>
#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// String IDs with fixed roles.
inline constexpr uint32_t kEnvStringUnitMm = 153;
inline constexpr uint32_t kEnvStringUnitInch = 154;
// At most this many characters of a unit name are used.
inline constexpr size_t kEnvUnitNameChars = 16;
// Dialogs whose range hints show live values.
inline constexpr uint64_t kEnvDialogFreeSize = 1017;
inline constexpr uint64_t kEnvDialogFreeSizeInput = 1041;
// Group event handed a kind-4 string: its argument is an EnvSettingTextEvent.
inline constexpr uint32_t kEnvEventSettingText = 16;

struct EnvSettingTextEvent {
  uint32_t string_id;
  LPWSTR text;
  size_t capacity;  // characters, terminator included
};

// Completion kinds of the text table.
enum EnvTextKind : uint32_t {
  kEnvTextTrayName = 1,
  kEnvTextPaperSize = 2,
  kEnvTextUnitName = 3,
  kEnvTextGroupEvent = 4,
  kEnvTextRangeHint = 5,
  kEnvTextCustomMedia = 6,
};
struct EnvTextRow {
  uint32_t string_id;  // 0 ends the table
  uint16_t setting;    // setting ID, or slot number for kind 2 IDs 109-118
  uint32_t kind;
};
inline constexpr size_t kEnvTextRowCount = 79;
// The table with its end row.
const EnvTextRow* EnvGetTextTable();
// The row of a string ID, or null.
const EnvTextRow* EnvFindTextRow(uint32_t string_id);

// The context's resource library, loaded on first use; null when it cannot
// be loaded (retried on the next call).
HMODULE EnvLoadResourceModule(StgContext* ctx);
// Frees and clears both library handles of the context. Returns ctx.
StgContext* EnvFreeResourceModules(StgContext* ctx);

// Loads string `id` into buffer (capacity characters, terminator included);
// empty when the library or the string is missing. With `complete` set,
// EnvFormatSettingText follows.
void EnvLoadString(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity, BOOL complete);
// Completes a loaded text in place by its row of the text table; an ID
// without a row leaves the text alone.
void EnvFormatSettingText(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity);

// `value` with d decimals, d the number of times scale divides by ten while
// above 1 (10: 1 ... 10000: 4; other scales: none), with a decimal comma for
// the comma languages. Negative values are written as 0.
void EnvFormatFixedPoint(LPWSTR buffer, size_t capacity, uint32_t scale, int32_t value,
                         const StgContext* ctx);
// Every "." behind the last "(" (or in the whole text without one) becomes
// ",".
void EnvUseDecimalComma(LPWSTR text);
// 1 when the context's display language writes a decimal comma.
int EnvIsDecimalCommaLanguage(const StgContext* ctx);

// Opens a file for reading and checks that it is a Windows bitmap (the
// 32-bit value at offset 14 is 40, the size of its info header). TRUE with
// the file left open in *file (close with CloseHandle); FALSE with *file
// INVALID_HANDLE_VALUE otherwise.
BOOL EnvOpenBitmapFile(LPCWSTR path, HANDLE* file);

// --- Settings from strings ----------------------------------------------

// For a text setting (codes 7-15 but 9 and 12) `value` is a string resource
// number: the string (at most 1024 characters) is loaded from the context's
// resource library into the scratch text buffer and stored with
// StgSetStringValue. Any other setting takes `value` as an option code
// (StgWriteOptionCode). FALSE for an unknown ID, or when the string cannot
// be loaded (then nothing is written).
BOOL StgSetSettingFromStringId(StgContext* ctx, uint32_t id, uint64_t value);

#endif  // COMMON_ENV_RESOURCE_STRINGS_H_
