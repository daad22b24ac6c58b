#include "tools/commands/ui_page_offer.h"

#include "common/devmode/state_lookups.h"
#include "common/dsc/queries.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/shell/ui_file_dialog.h"

namespace tavo_cli {
namespace {

// A dialog's own buttons (IDOK to IDHELP): their nodes, where the
// description has some, are no setting the dialog shows.
constexpr uint32_t kLastStandardButton = 9;

bool DrivenByTheModule(const StgDialogDef& page) {
  return UiIsFileDialogPage(&page) || DlgFindPageModule(page.id) >= 0 ||
         page.id == kUiProgressTemplate;
}

bool ShowsADescribedSetting(const StgContext* ctx, const StgDialogDef& page) {
  for (size_t i = 0; i < page.control_count; ++i) {
    const StgControlDef& c = page.controls[i];
    if (c.control_id <= kLastStandardButton || c.key == 0) continue;
    if (DscFindNodeByKey(c.key, ctx) != nullptr) return true;
  }
  return false;
}

}  // namespace

std::string UiPageNotOfferedReason(StgContext* ctx, const StgDialogDef& page) {
  // The page's identifier is the node the description's rule for the page
  // is written on.
  if (page.key != 0 && StgIsNodeDisabled(ctx, page.key) != 0)
    return "its identifier's rule in the printer's description leaves it out";
  if (!DrivenByTheModule(page) && !ShowsADescribedSetting(ctx, page))
    return "the printer's description describes none of the settings behind its controls";
  return "";
}

}  // namespace tavo_cli
