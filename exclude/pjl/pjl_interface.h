// The bodies of the PJL-command interface's exports that need no base text:
// the printer's installed options and printer values through an exclusive
// handle, the private INI path and the ANSI devmode by printer name.
//
// Every buffer-filling call takes the buffer's length in bytes, the buffer
// and an optional size out: 0 success (copied, or nothing with size 0), 1
// the buffer is shorter than the size (nothing copied), -1 error (a handle
// that is not live, a printer that cannot be opened, a failed step). A
// buffer that is too small never receives part of an answer.
// Thread safety: calls on one handle one at a time.
#ifndef EXCLUDE_PJL_PJL_INTERFACE_H_
#define EXCLUDE_PJL_PJL_INTERFACE_H_

#include <cstddef>
#include <cstdint>

#include "exclude/pjl/pjl_exclusive.h"
#include "platform/base/win_types.h"

// The ANSI devmode: the public part with 32-byte device and form names
// (156 bytes) followed by the private part.
inline constexpr size_t kApiAnsiDevmodeBytes = 1172;
// Its public part, field by field: the wide form's fields from
// dmSpecVersion to dmCollate and from dmLogPixels on, with ANSI names.
struct ApiDevmodeA {
  char dmDeviceName[32];
  WORD dmSpecVersion;
  WORD dmDriverVersion;
  WORD dmSize;
  WORD dmDriverExtra;
  DWORD dmFields;
  BYTE dmPosition[16];  // the paper fields, or the display position
  SHORT dmColor;
  SHORT dmDuplex;
  SHORT dmYResolution;
  SHORT dmTTOption;
  SHORT dmCollate;
  char dmFormName[32];
  WORD dmLogPixels;
  DWORD dmRest[13];  // dmBitsPerPel through dmPanningHeight
};
static_assert(offsetof(ApiDevmodeA, dmSpecVersion) == 32);
static_assert(offsetof(ApiDevmodeA, dmFormName) == 70);
static_assert(offsetof(ApiDevmodeA, dmLogPixels) == 102);
static_assert(sizeof(ApiDevmodeA) == 156);

// The offered words of a printer option (a row with the printer-option mask
// whose condition holds), each followed by a NUL, then one more NUL.
int ApiGetPrinterOption(ApiExclusiveHandle* handle, LPCSTR name, int capacity, char* buffer,
                        int* size);
// The text of a printer value's current setting with its NUL; nothing
// (0, size 0) for a name without a printer-value row or a value without
// text.
int ApiGetPrinterValue(ApiExclusiveHandle* handle, LPCSTR name, int capacity, char* buffer,
                       int* size);
// The printer's private INI path in the ANSI code page with its NUL (the
// per-user copy on a terminal server).
int ApiGetIniFileName(LPCSTR printer_name, int capacity, char* buffer, int* size);
// The printer's devmode (mode 1 only; any other mode is -1) in its ANSI
// form. The size is kApiAnsiDevmodeBytes whatever happens; a null or
// shorter buffer gives 1 before anything else is done.
int ApiGetDriverDevmode(LPCSTR printer_name, int mode, int capacity, void* buffer, int* size);

#endif  // EXCLUDE_PJL_PJL_INTERFACE_H_
