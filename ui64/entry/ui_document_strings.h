// The option texts handed to the graphics module when a document starts,
// and the help-name library they come from.
//
// The help-name library is the file of the printer's driver directory named
// by the printer-data value "HelpFileName" with its extension made "dll".
// The value is outside input: a name with a path, a drive or ".." is not
// loaded, and the library is loaded as a data file, its code never run.
//
// Thread safety: plain functions; a module handle belongs to its caller.
#ifndef UI64_ENTRY_UI_DOCUMENT_STRINGS_H_
#define UI64_ENTRY_UI_DOCUMENT_STRINGS_H_

#include <cstddef>

#include "common/format/option_text_rows.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi_types.h"

// The table's rows: option code and string id, then the end row.
inline constexpr size_t kUiOptionTextRows = 3;
inline constexpr size_t kUiOptionTextBytes = (kUiOptionTextRows + 1) * sizeof(OptionTextRow);

// Fills the option-text table from the help-name library (rows stay empty
// without it) and passes it, end row included, to the graphics module by
// escape 122 on `dc`. Answers the escape's result.
int UiSendDocumentStrings(HANDLE printer, HDC dc);

// Loads the help-name library into *module on first use and answers it;
// null when the value is missing, names a path or the file is not there.
HMODULE UiLoadHelpModule(HANDLE printer, HMODULE* module);
// String `id` of the help-name library into `buffer` of `size` characters
// (emptied first); the LoadStringW result, 0 without the library.
int UiLoadHelpModuleString(HANDLE printer, HMODULE* module, UINT id, LPWSTR buffer, int size);
// Frees a library when there is one and clears the handle.
void UiFreeModule(HMODULE* module);

#endif  // UI64_ENTRY_UI_DOCUMENT_STRINGS_H_
