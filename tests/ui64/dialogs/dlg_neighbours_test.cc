// The dialogs' names for the neighbours' operations: each alias is the
// landed function, and each seam answers as with nothing to do and notes
// its call.
#include "ui64/dialogs/dlg_neighbours.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "common/stg/item_table.h"
#include "ui64/core/ui_call_record.h"

namespace {

// The aliases reach the landed functions.
static_assert(&StgColorModuleEvent == &StgColorMatchingNotify);
static_assert(&StgFreeSizeModuleEvent == &StgCustomSizeNotify);
static_assert(&StgFontSubstModuleEvent == &StgFontSubstNotify);
static_assert(&StgStampModuleCommand == &StgStampsCommand);
static_assert(&DscFindResolutionCode == &DscMapResolutionPair);

TEST(DlgNeighbours, SeamsAnswerNothingAndNoteTheirCalls) {
  StgControlDef control{.control_id = 2248};
  RECT rect{};
  struct Case {
    std::function<int()> call{};
    int answer = 0;
    std::string line{};
  };
  const Case cases[] = {
      {[&] { return UiDrawOverlayPreview(nullptr, nullptr, &control, nullptr, &rect); }, 0,
       "UiDrawOverlayPreview page=0 control=2248 -> 0"},
  };
  UiCallRecord record;
  UiInstallCallRecord(&record);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    record.calls.clear();
    EXPECT_EQ(c.call(), c.answer);
    EXPECT_EQ(record.calls, std::vector<std::string>{c.line});
  }
  UiInstallCallRecord(nullptr);
}

}  // namespace
