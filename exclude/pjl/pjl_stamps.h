// The PJL lines of the printer's stored stamps (watermarks): per stamp, the
// lines of the stamp-line table that its kind has, each written through the
// description node of its setting.
//
// A stamp line is the node's command prefix, the setting's value formatted
// by the line's kind, and the suffix. A text value brings its own double
// quotes and takes the safe form of every PJL text (no control bytes, no
// '"' inside), so a quote that ends the prefix or starts the suffix is
// dropped. A setting without a node, a node without a command text and a
// value without text give no line. The page range follows the page switch
// (wdmWmPage): while it is 0 the start and end page lines are left out,
// whether the switch has a node of its own or not.
// Thread safety: one call on a handle at a time.
#ifndef EXCLUDE_PJL_PJL_STAMPS_H_
#define EXCLUDE_PJL_PJL_STAMPS_H_

#include <cstdint>

#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_text.h"

struct StgContext;

// Appends the lines of the stamp the context's settings hold, for the
// stamps `stamp_key` (kApiStampText or kApiStampImage), then a NUL that the
// length counts when any line was written. 0, or -1 when memory runs out
// (the buffer as it was).
int ApiAppendStampLines(ApiTextBuffer* buffer, const StgContext* ctx, uint32_t stamp_key);

// The export's body: the lines of every stored text stamp (`kind` 0) or
// image stamp (`kind` non-zero), one NUL-ended block per stamp, then one
// more NUL. A stamp the count names but the private INI has no section for,
// and one that cannot be read, is left out; each stamp is loaded over the
// settings as they were, never over the stamp before it. Stamps 256 and
// above are never listed, whatever the stamp count says. The settings are
// the same afterwards. 0 copied (or nothing, size 0), 1 the buffer is null or
// shorter than *size, -1 a handle that is not live or no memory.
int ApiGetWaterMarkList(ApiExclusiveHandle* handle, int kind, int capacity, char* buffer,
                        int* size);

#endif  // EXCLUDE_PJL_PJL_STAMPS_H_
