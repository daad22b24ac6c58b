// The dialogs' names for the neighbours' operations: each alias is the
// landed function.
#include "ui64/dialogs/dlg_neighbours.h"

namespace {

// The aliases reach the landed functions.
static_assert(&StgColorModuleEvent == &StgColorMatchingNotify);
static_assert(&StgFreeSizeModuleEvent == &StgCustomSizeNotify);
static_assert(&StgFontSubstModuleEvent == &StgFontSubstNotify);
static_assert(&StgStampModuleCommand == &StgStampsCommand);
static_assert(&DscFindResolutionCode == &DscMapResolutionPair);

}  // namespace
