// Printer escapes of the graphics module (DrvEscape, gr_ddi.h): the support
// query (8), the copy count (17), pass-through data (19), the technology
// (20), the device units (42), the private escapes 111 to 126 that set or
// read job and user settings of the device's context, and the library
// version (140) and output-library name (141).
//
// The caller's sizes are outside input and are checked before anything is
// read or written: an input must hold what the escape reads (a text its
// terminator), an output what the escape writes, or the answer is 0 and
// nothing changes. Without an output at all, 119, 120 and 126 answer 1
// and 20, 42, 140 and 141 answer 0. Texts set here are setting values;
// they reach the job text only through its value sanitising. The secrets
// set by 113, 118, 124 and 125 are neither logged nor handed back.
//
// Thread safety: one engine thread uses a device state at a time; the
// option-text table of 122 takes its own lock.
#ifndef GR64_DEVICE_GR_ESCAPE_H_
#define GR64_DEVICE_GR_ESCAPE_H_

#include <cstddef>

#include "common/format/option_text_rows.h"
#include "gr64/base/gr_pdev.h"
#include "platform/base/win_types.h"

// Escape numbers.
inline constexpr ULONG kGrEscQuerySupport = 8;
inline constexpr ULONG kGrEscSetCopyCount = 17;
inline constexpr ULONG kGrEscPassThrough = 19;
inline constexpr ULONG kGrEscTechnology = 20;
inline constexpr ULONG kGrEscDeviceUnits = 42;
inline constexpr ULONG kGrEscSetPrivateIni = 121;
inline constexpr ULONG kGrEscSetOptionTexts = kOptionTextsEscape;
inline constexpr ULONG kGrEscLibraryVersion = 140;
inline constexpr ULONG kGrEscOutputLibraryName = 141;

// The copy count the module takes at most, and what a support query for
// the copy-count escape answers.
inline constexpr ULONG kGrMaxEscapeCopies = 999;

// 1 for 8, 17, 20, 42, 111 to 126, 140 and 141; for 19 whether the device
// is in pass-through mode; 0 for any other escape.
ULONG GrQueryEscapeSupport(const GrPdev* pdev, ULONG escape);

// Flushes the buffered records, then writes the `length` bytes as they
// are, without a block header. FALSE when either write fails (the state's
// output-failed flag is then set).
BOOL GrWritePassThrough(GrOutputContext* out, const BYTE* bytes, size_t length);

#endif  // GR64_DEVICE_GR_ESCAPE_H_
