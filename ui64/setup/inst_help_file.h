// The printer driver's help file as the setup code reads it: its file
// name, the printer-data copy "HelpFileName", and the language code a new
// context keeps.
//
// Thread safety: each call belongs to the context's thread.
#ifndef UI64_SETUP_INST_HELP_FILE_H_
#define UI64_SETUP_INST_HELP_FILE_H_

#include <cstddef>

#include "platform/base/win_types.h"

struct StgContext;

// 1 and the file-name part (after the last backslash) of the help file of
// the context's driver (its DRIVER_INFO_3 copy, else the printer's driver)
// in `buffer` (`chars` characters); 0, buffer empty, when the driver has no
// help file, its path has no backslash or the name does not fit. The
// driver name is not used: the context names the driver.
int InstGetHelpFileBaseName(LPCWSTR driver_name, LPWSTR buffer, size_t chars, StgContext* ctx);
// 1 and the printer data "HelpFileName" (always terminated inside
// `size_bytes`); 0, buffer empty, when it is missing or not a text.
int InstReadHelpFileNameData(LPWSTR buffer, DWORD size_bytes, HANDLE printer);
// Stores the context's language code in its work record and returns it:
// for creation kind 1 the code of the driver's help file name, for every
// other kind the code of the printer's "HelpFileName"; "us" when none is
// found.
LPCWSTR InstGetHelpLanguageCode(StgContext* ctx);

#endif  // UI64_SETUP_INST_HELP_FILE_H_
