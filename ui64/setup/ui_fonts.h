// The printer's fonts and the TrueType substitution table as the feature
// dialogs' font page reads and edits them, and the entry of the printer
// setup into the configuration sync with a print server.
//
// The fonts are the context's device and option font lists (settings
// 10006-10009), the substitution table its pointer setting 10005 with the
// count 10004 (common/env/font_tables.h). A replaced table stays with the
// change that brackets the page (StgReplaceFontTable): a rollback puts it
// back, a commit frees it.
//
// Thread safety: each call belongs to the context's thread.
#ifndef UI64_SETUP_UI_FONTS_H_
#define UI64_SETUP_UI_FONTS_H_

#include <cstddef>
#include <cstdint>

#include "common/env/font_tables.h"
#include "platform/base/win_types.h"

struct StgContext;

// Device fonts plus option fonts; a negative count counts 0.
int UiGetPrinterFontCount(const StgContext* ctx);

// The name of font `index` (device fonts first, then option fonts) in
// `buffer` of `chars` units (at most kEnvFontNameChars are used), always
// terminated; "" for an index beyond both lists or a list that is missing.
void UiGetPrinterFontName(const StgContext* ctx, int index, LPWSTR buffer, size_t chars);

// The printer font of the first pair whose TrueType face equals `face`
// exactly (letter case counts); when none does, or there is no table, the
// name of printer font 0 ("" for a printer without fonts). Copied as above.
void UiGetFontSubstitute(const StgContext* ctx, LPCWSTR face, LPWSTR buffer, size_t chars);

// Replaces the substitution table by `table` of `count` pairs (allocated
// with StgAllocZero; the settings own it from now on; a negative count is
// 0). A null table reloads the tables from printer data and answers that;
// otherwise 1, or 0 without a settings block or for a count above 32767
// (the table is then freed).
BOOL UiSetFontSubstTable(StgContext* ctx, int count, EnvFontSubstPair* table);

// UiSyncServerConfig, the configuration sync with the print server, is
// declared with the setup calls (ui64/setup/inst_services.h).

#endif  // UI64_SETUP_UI_FONTS_H_
