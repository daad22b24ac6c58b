// DrvDeviceCapabilities: what a printer can do, answered from the module's
// built-in model record, from the printer's stored data, or from a
// capability context built through the printer bracket (released into the
// capability cache, so that a run of queries builds one context).
//
// Count-then-fill as the workers of common/dsc/capabilities.h: the output
// may be null and the count comes back all the same; a filling call writes
// exactly the entries the count announces.
//
// Thread safety: runs on the caller's thread; shares only the context
// caches.
#ifndef UI64_ENTRY_UI_CAPABILITIES_H_
#define UI64_ENTRY_UI_CAPABILITIES_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

struct StgContext;

// Capability numbers (the DC_* values).
inline constexpr WORD kUiDcFirst = 1;
inline constexpr WORD kUiDcLast = 33;
inline constexpr WORD kUiDcMedia = 34;  // DC_MEDIATYPENAMES, not answered

// Entry widths of the name answers.
inline constexpr size_t kUiCapBinNameChars = 24;
inline constexpr size_t kUiCapPaperNameChars = 64;
inline constexpr size_t kUiCapMediaReadyChars = 64;
// DC_PERSONALITY writes one entry of this many bytes.
inline constexpr size_t kUiCapPersonalityBytes = 64;

// Answers capability `capability` for `printer`; `output` (null: count
// only) receives the entries; `devmode` (null: none) is merged into the
// capability context first. -1 when not supported or on failure; a number
// outside 1-33 answers -1 without opening anything.
LONG UiDeviceCapabilities(HANDLE printer, LPCWSTR device, WORD capability, void* output,
                          const DEVMODEW* devmode);

// The stored devmode of the printer (PRINTER_INFO_2 pDevMode) copied into
// `out`, no more than dmSize + dmDriverExtra and never past what the
// spooler gave. FALSE when the printer has none.
BOOL UiReadStoredDevmode(HANDLE printer, std::vector<BYTE>* out);

// The duplex answer: -1 when the duplex printer-data value cannot be read;
// 1 when it is non-zero or the administrator locked duplex; else 0.
LONG UiGetDuplexCap(HANDLE printer);
// 0 for a monochrome machine or one locked to monochrome; -1 without a
// stored devmode; else 1.
LONG UiGetColorDeviceCap(HANDLE printer);
// The pages-per-sheet values (DWORDs into `out`, room for 5); `lock_bits`
// are those of tdmLock000InfoBit.
LONG UiGetNupCap(HANDLE printer, BYTE lock_bits, DWORD* out);
// The papers loaded in the trays, each once, as 64-character names.
LONG UiGetMediaReadyCap(StgContext* ctx, WCHAR* out);
// The print rate in pages per minute from the driver's setup INI; 0 when
// there is none.
LONG UiGetPrintRate(HANDLE printer);

#endif  // UI64_ENTRY_UI_CAPABILITIES_H_
