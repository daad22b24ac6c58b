// Documents and pages: the four entries that open a document on the output
// side (gr64/stream/gr_output_library.h), frame every page of the job stream and
// close the document, with the job head the first page writes.
//
// Job stream of a job:
//   first page  0xF3 job-start text; 0xF3 JOBNAME line (a document with a
//               name); 0xF3 NOTIFICATION line (when the job-end settings
//               are usable); 0xF7 settings devmode (when switched on at
//               document start); then as every page
//   every page  0xF4 page-start text; 0xF0; 0xF5 record blocks whose
//               records run from the start-page to the end-page record;
//               0xF1 page-end text
// In pass-through mode the first page writes the job head only; the
// application's raw bytes take the page's place. DrvStartDoc writes nothing.
//
// Not thread-safe: the engine calls one device state at a time.
#ifndef GR64_DEVICE_GR_DOCUMENT_H_
#define GR64_DEVICE_GR_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

struct StgContext;
struct GrPdev;

// The JOBNAME line: prefix, the name, suffix. At most kGrJobNameMaxBytes
// of the name are copied, so the line holds at most 255 bytes.
inline constexpr char kGrJobNamePrefix[] = "@PJL SET JOBNAME = \"";
inline constexpr char kGrJobNameSuffix[] = "\"\r\n";
inline constexpr size_t kGrJobNamePrefixBytes = sizeof(kGrJobNamePrefix) - 1;
inline constexpr size_t kGrJobNameSuffixBytes = sizeof(kGrJobNameSuffix) - 1;
inline constexpr size_t kGrJobNameMaxBytes = 255 - kGrJobNamePrefixBytes - kGrJobNameSuffixBytes;
static_assert(kGrJobNamePrefixBytes == 20 && kGrJobNameMaxBytes == 232);

// The longest document name the state keeps, in bytes (its length field is
// 16-bit).
inline constexpr size_t kGrDocumentNameMaxBytes = 0x7FFF;

// The name bytes of the JOBNAME line for an 8-bit document name (ANSI code
// page `code_page`): control bytes and DEL dropped and `"` made `'` (no
// name can end the line or start a PJL line of its own), then cut to at
// most kGrJobNameMaxBytes without splitting a double-byte character (a
// lead byte that would end the cut is dropped).
std::string GrJobNameBytes(std::string_view name, UINT code_page);

// The NOTIFICATION line for a = 562 + 2 x 563 and b = 530 + 2 x 531: the
// value a AND b in two hex digits; always 37 bytes.
std::string GrNotificationLine(uint32_t a, uint32_t b);

// The setting is described, has a node, and that option of the node (0:
// the setting as a whole) is not disabled.
BOOL GrIsSettingUsable(StgContext* ctx, uint32_t setting_id, uint32_t option);

#endif  // GR64_DEVICE_GR_DOCUMENT_H_
