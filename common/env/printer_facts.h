// What the printer's own files say about it: the display language of its
// help file (printer data "HelpFileName") and the DriverID of the model INI.
//
// Thread safety: each call belongs to the context's thread.
#ifndef COMMON_ENV_PRINTER_FACTS_H_
#define COMMON_ENV_PRINTER_FACTS_H_

#include <cstdint>

#include "platform/base/win_types.h"

struct StgContext;

// tdmDriverID (684) = the integer "DriverID" in the driver's section of the
// model INI when its path is a drive path ("X:..."), else 0. Returns the
// value written.
int32_t StgLoadDriverId(StgContext* ctx);

// The language key and code of the printer's help file name; the defaults
// ("us") when the printer has none.
uint32_t StgGetUiLanguageId(StgContext* ctx);
LPCWSTR StgGetUiLanguageCode(StgContext* ctx);

#endif  // COMMON_ENV_PRINTER_FACTS_H_
