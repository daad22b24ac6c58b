// The settings core's value lists over the driver's own PJL command table,
// as every module's attach installs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devmode/derived_settings.h"
#include "common/devmode/model_values.h"
#include "common/stg/pjl_command_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "tests/support/demo_context.h"

namespace {

class ModelValuesTable : public stg_testing::DemoContextTest {
 protected:
  std::vector<DWORD> Values(uint32_t id) {
    DWORD buffer[64] = {};
    DWORD count = 0;
    EXPECT_EQ(StgListSettingValues(ctx_, id, 64, buffer, &count), kStgListOk);
    return std::vector<DWORD>(buffer, buffer + count);
  }
  std::vector<std::string> Names(uint32_t id) {
    char buffer[1024] = {};
    DWORD size = 0;
    EXPECT_EQ(StgListSettingValueNames(ctx_, id, sizeof buffer, buffer, &size), kStgListOk);
    std::vector<std::string> names;
    for (DWORD i = 0; i < size && buffer[i] != 0; i += names.back().size() + 1)
      names.emplace_back(buffer + i);
    return names;
  }
};

// Attach installed the table; the lists follow its conditions. The core reads
// only the conditions: hidden words (the custom output sizes, the booklet
// bindings) count as values, and sorting stays unavailable (no row of 119).
TEST_F(ModelValuesTable, ListsComeFromTheInstalledTable) {
  EXPECT_EQ(ApiGetCommandTable(ctx_), ApiGetBuiltinCommandTable());
  StgSetValue(ctx_, kStgIdSourceOptionTypeLCT1, 0);
  EXPECT_EQ(Values(kStgIdDefaultSource), (std::vector<DWORD>{7, 1, 3, 4}));
  StgSetValue(ctx_, kStgIdSourceOptionTypeLCT1, 1);
  EXPECT_EQ(Values(kStgIdDefaultSource), (std::vector<DWORD>{7, 1, 3, 4, 11}));
  EXPECT_EQ(Names(kStgIdDefaultSource),
            (std::vector<std::string>{"ALL", "TRAY1", "TRAY2", "MULTI", "LCT"}));

  // 26 output sizes less A6 (only without the large-capacity tray).
  const std::vector<DWORD> sizes = Values(kStgIdOutPaperSize);
  EXPECT_EQ(sizes.size(), 25u);
  EXPECT_EQ(sizes.back(), 393u);
  StgSetValue(ctx_, kStgIdFuncSelectDuplex, 0);
  EXPECT_EQ(Values(kStgIdTdmDuplexType), std::vector<DWORD>{});
  StgSetValue(ctx_, kStgIdFuncSelectDuplex, 1);
  EXPECT_EQ(Values(kStgIdTdmDuplexType), (std::vector<DWORD>{3, 2, 1, 19, 18, 17, 22, 21, 20}));
  EXPECT_EQ(Values(kStgIdTdmNUPType).size(), 20u);
  EXPECT_EQ(StgHasModelListValues(ctx_), 0);
  EXPECT_EQ(StgIsSortAvailable(ctx_), 0);
}

}  // namespace
