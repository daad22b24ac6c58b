// Whether a printer offers a page of the page table: what `tavo ui dialog`
// opens and `tavo ui pages --printer` marks.
#ifndef TOOLS_COMMANDS_UI_PAGE_OFFER_H_
#define TOOLS_COMMANDS_UI_PAGE_OFFER_H_

#include <string>

#include "common/stg/context.h"
#include "common/stg/item_table.h"

namespace tavo_cli {

// Why the printer of `ctx` (its description read) does not offer `page`,
// or "" when it does. A page is not offered when the description disables
// the node of its page identifier (the rule that decides whether a page is
// offered), or when no control of it but the dialog's own buttons shows a
// setting the description describes and no dialog procedure of the module
// drives it (a file dialog, a page a page module owns whole, the progress
// window): such a page would open as an empty frame.
std::string UiPageNotOfferedReason(StgContext* ctx, const StgDialogDef& page);

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_UI_PAGE_OFFER_H_
