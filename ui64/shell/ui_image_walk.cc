/*
 * Looks up a rule's entry for one option by a bounded walk over its list, and writes the debug
 * line such a walk leaves when it is cut short.
 */
#include "ui64/shell/ui_image_walk.h"

#include <iterator>

#include "platform/base/wstr.h"
#include "platform/system/debug_output.h"

void UiNoteDamagedImage(const char* what) {
  WCHAR line[96];
  WFormat(line, std::size(line), u"TAVOUI: the description's %hs ends outside its image\n", what);
  OutputDebugStringW(line);
}

std::optional<DscItemEntry> UiFindOptionEntry(const StgContext* ctx, const DscRule& rule,
                                              uint32_t option) {
  std::optional<DscItemEntry> found;
  UiWalkList<DscItemEntry>(ctx, DscRefAddress(rule.item_ref), "option list",
                           [&](const DscItemEntry& entry, const void*) {
                             if (entry.option_value != option) return false;
                             // A copy is kept because the record passed in lives only for this
                             // visit.
                             found = entry;
                             return true;
                           });
  return found;
}
