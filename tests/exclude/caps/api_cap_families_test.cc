// The capability answer families on the reference description and its
// variants, with command tables of the tests' own for the offered values.
// Every buffer is followed by guard bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/dsc/upper_floor.h"
#include "common/env/resource_strings.h"
#include "common/stg/api_command_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/caps/api_cap_lists.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_driver.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_tables.h"
#include "platform/system/module.h"
#include "tests/exclude/caps/api_cap_fixture.h"
#include "tests/support/desc_variant.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/reference_context.h"
#include "tests/support/test_root.h"

namespace api_testing {
namespace {

using stg_testing::AddLines;
using stg_testing::DemoDescriptionText;
using stg_testing::DropBlock;
using stg_testing::ReferenceContext;
using stg_testing::ReplaceLine;

TEST_F(Families, OutputTraysListZeroFirstAndOnlyWithAChoice) {
  struct Case {
    const char* name;
    std::vector<uint64_t> offered;
    int32_t count;
    std::vector<uint32_t> written;
  };
  const Case cases[] = {
      {"one tray besides 0", {0, 5}, 1, {0}},
      {"two trays", {0, 5, 6}, 3, {0, 5, 6}},
      {"no 0 offered", {6, 5}, 3, {0, 6, 5}},
      {"nothing offered", {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTable table(kStgIdOutputTrayID, c.offered);
    const Asked a = Ask(ctx(), 6, sizeof(uint32_t));
    EXPECT_EQ(a.count, c.count);
    EXPECT_EQ(a.buffer.U32(c.written.size()), c.written);
  }
  // Another setting lists what it offers as it is.
  CommandTable sources(kStgIdDefaultSource, {1, 7});
  const Asked a = Ask(ctx(), 2, sizeof(uint32_t));
  EXPECT_EQ(a.buffer.U32(2), (std::vector<uint32_t>{1, 7}));
}

TEST_F(Families, NamesOfOfferedValuesInEachWidth) {
  struct Case {
    const char* name;
    uint32_t id;
    uint32_t setting;
    std::vector<uint64_t> offered;
    size_t width;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      // Source 99 has no option: string 204.
      {"sources", 3, kStgIdDefaultSource, {7, 1, 99}, 24, {"Auto select", "Tray 1", "Unknown"}},
      // The media type has no value names, so no value has an option.
      {"media types", 5, kStgIdTdmMediaType, {1, 2}, 64, {"Unknown", "Unknown"}},
      {"media types, long", 127, kStgIdTdmMediaType, {3}, 260, {"Unknown"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommandTable table(c.setting, c.offered);
    const Asked a = Ask(ctx(), c.id, c.width);
    ASSERT_EQ(a.count, static_cast<int32_t>(c.names.size()));
    for (size_t i = 0; i < c.names.size(); ++i) EXPECT_EQ(a.buffer.Name(i, c.width), c.names[i]);
  }
  // Nothing offered: no names.
  CommandTable none(kStgIdDefaultSource, {});
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 3, nullptr), -1);
}

// A name routine whose second name fills its whole slot, without room for
// a terminator in the tool's entry of the same width.
int TwoCodes(StgContext*, WORD* out, uint32_t) {
  if (out != nullptr) out[0] = 1, out[1] = 2;
  return 2;
}
int NamesOneTooLong(StgContext*, WCHAR* out, size_t width, uint32_t) {
  if (out != nullptr) {
    std::fill(out, out + 2 * width, u'\0');
    out[0] = u'A';
    std::fill(out + width, out + 2 * width, u'B');
  }
  return 2;
}
int OneCode(StgContext*, WORD* out, uint32_t) {
  if (out != nullptr) out[0] = 1;
  return 1;
}

TEST_F(Families, NameThatDoesNotFitFailsTheAnswerButNotTheOthers) {
  constexpr size_t kWidth = 8;
  CommandTable table(kStgIdDefaultSource, {2, 1});
  Guarded out(2 * kWidth);
  EXPECT_EQ(ApiListSettingNames(ctx(), static_cast<char*>(out.data()), 2, kStgIdDefaultSource,
                                kWidth, TwoCodes, NamesOneTooLong),
            -1);
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(out.Name(0, kWidth), "BBBBBBB");  // cut and terminated
  EXPECT_EQ(out.Name(1, kWidth), "A");
  // Code and name lists of different lengths: no answer.
  EXPECT_EQ(
      ApiListSettingNames(ctx(), nullptr, 0, kStgIdDefaultSource, kWidth, OneCode, NamesOneTooLong),
      -1);
}

TEST_F(Families, CapacityBoundsEveryList) {
  // A buffer sized for fewer entries than the list has now: the workers
  // write only what the capacity holds and still count everything.
  CommandTable table(kStgIdDefaultSource, {7, 1, 2});
  Guarded values(2 * sizeof(uint32_t));
  EXPECT_EQ(
      ApiListSettingValues(ctx(), static_cast<uint32_t*>(values.data()), 2, kStgIdDefaultSource),
      3);
  EXPECT_TRUE(values.GuardsIntact());
  Guarded names(1 * 24);
  EXPECT_EQ(
      ApiListSettingNames(ctx(), static_cast<char*>(names.data()), 1, kStgIdDefaultSource, 24,
                          ApiCodeListOf(kStgIdDefaultSource), ApiNameListOf(kStgIdDefaultSource)),
      3);
  EXPECT_TRUE(names.GuardsIntact());
  EXPECT_EQ(names.Name(0, 24), "Auto select");
  Guarded options(1 * sizeof(uint32_t));
  EXPECT_EQ(
      ApiListOptionValues(ctx(), static_cast<uint32_t*>(options.data()), 1, kStgIdTdmDuplexType),
      3);
  EXPECT_TRUE(options.GuardsIntact());
  Guarded papers(1 * 64);
  EXPECT_GT(ApiNarrowTextList(ctx(), static_cast<char*>(papers.data()), 1, 64, kStgIdPaperSize,
                              ApiNameListOf(kStgIdPaperSize)),
            1);
  EXPECT_TRUE(papers.GuardsIntact());
}

TEST_F(Families, OptionValuesLeaveOutDisabledOptions) {
  // Booklet needs the duplex unit.
  std::vector<uint32_t> values(3);
  EXPECT_EQ(ApiListOptionValues(ctx(), values.data(), 3, kStgIdTdmDuplexType), 3);
  EXPECT_EQ(values, (std::vector<uint32_t>{1, 2, 3}));
  ASSERT_TRUE(StgSetOptionCode(ctx(), kStgIdSourceOptionTypeDuplex,
                               StgFindSymbolByName("TDMSOURCEOPTIONTYPEDUPLEX_OFF")->value));
  EXPECT_EQ(ApiListOptionValues(ctx(), values.data(), 3, kStgIdTdmDuplexType), 2);
  EXPECT_EQ(values[0], 1u);
  EXPECT_EQ(values[1], 2u);
  // The locked and stored print methods need the hard disk.
  EXPECT_EQ(ApiListOptionValues(ctx(), values.data(), 3, kStgIdPrnMethod), 4);
  ASSERT_TRUE(StgSetOptionCode(ctx(), kStgIdOutputOptionTypeHDD,
                               StgFindSymbolByName("TDMOUTPUTOPTIONTYPEHDD_OFF")->value));
  const Asked methods = Ask(ctx(), 18, sizeof(uint32_t));
  EXPECT_EQ(methods.count, 2);
  // Normal printing comes last in the demo's list (a combo stops at 0).
  EXPECT_EQ(methods.buffer.U32(2), (std::vector<uint32_t>{1, 0}));
  // The staple positions the portrait sheet allows, as the codes they are
  // stored as ('!', '1', '2', 'A', 'D').
  values.assign(7, 0);
  EXPECT_EQ(ApiListOptionValues(ctx(), values.data(), 7, kStgIdTdmStapleType), 6);
  EXPECT_EQ(values, (std::vector<uint32_t>{0, 33, 49, 50, 65, 68, 0}));
  // The output trays: the default alone while the finisher takes the inner
  // tray's place. No list node: no answer.
  EXPECT_EQ(ApiListOptionValues(ctx(), nullptr, 0, kStgIdOutputTrayID), 1);
  EXPECT_EQ(ApiListOptionValues(ctx(), nullptr, 0, kStgIdDmDitherType), -1);
}

TEST_F(Families, OptionValueNamesByModes) {
  // Orientation's options 2026 and 2027: mode 1 names them by their own
  // strings, mode 0 through the option-string table.
  struct Case {
    int mode;
    int32_t answer;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {1, 2, {"Portrait", "Landscape"}},
      {0, 2, {"Upright", "Sideways"}},
      {2, -1, {"", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Guarded out(2 * 64);
    std::fill(out.bytes.begin(), out.bytes.begin() + 128, 0);
    EXPECT_EQ(ApiListOptionValueNames(ctx(), static_cast<char*>(out.data()), 2, kStgIdOrientation,
                                      64, c.mode),
              c.answer);
    EXPECT_TRUE(out.GuardsIntact());
    EXPECT_EQ(out.Name(0, 64), c.names[0]);
    EXPECT_EQ(out.Name(1, 64), c.names[1]);
  }
  // A code the table does not know leaves its entry untouched: the
  // duplex types have no row.
  Guarded out(3 * 64);
  EXPECT_EQ(
      ApiListOptionValueNames(ctx(), static_cast<char*>(out.data()), 3, kStgIdTdmDuplexType, 64, 0),
      3);
  EXPECT_EQ(out.bytes[0], tavo_test::GuardedBuffer::kGuard);
  EXPECT_EQ(ApiListOptionValueNames(ctx(), nullptr, 0, kStgIdDmDitherType, 64, 1), -1);
}

TEST_F(Families, OptionCodeAndNameLists) {
  // Every option of the node in its order: the duplex types by their
  // portrait codes, then by their landscape codes.
  std::vector<WORD> codes(6);
  EXPECT_EQ(ApiListOptionCodes(ctx(), codes.data(), kStgIdTdmDuplexType), 6);
  EXPECT_EQ(codes, (std::vector<WORD>{1, 2, 3, 1, 2, 3}));
  std::vector<WCHAR> names(6 * 16);
  EXPECT_EQ(ApiListOptionNames(ctx(), names.data(), 16, kStgIdTdmDuplexType), 6);
  EXPECT_EQ(std::u16string(names.data()), u"Long edge");
  EXPECT_EQ(std::u16string(names.data() + 32), u"Booklet");
  EXPECT_EQ(std::u16string(names.data() + 80), u"Booklet");
  // Not a list, or not described: -1.
  EXPECT_EQ(ApiListOptionCodes(ctx(), nullptr, kStgIdCopies), -1);
  EXPECT_EQ(ApiListOptionNames(ctx(), nullptr, 16, kStgIdTdmMediaType), -1);
}

TEST_F(Families, DescribedAndSelectable) {
  struct Case {
    const char* name;
    uint32_t id;
    int32_t answer;
  };
  const Case cases[] = {
      {"adjust mode described", 60, 1},
      {"adjust object described", 257, 1},
      {"output direction described", 42, 1},
      {"brightness described", 62, 1},
      {"saturation not described", 64, 0},
      {"watermark selectable", 31, 1},
      {"chapters not described", 99, 0},
      // The cover media types are not described; folding is disabled
      // without a finisher.
      {"cover media", 98, 0},
      {"folding", 126, 0},
      // Colour matching asks the platform code first (0 on a hand context).
      {"colour matching on platform 0", 276, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiAnswerOnContext(ctx(), c.id, nullptr), c.answer);
  }
}

TEST_F(Families, RangesInTenthsOfAMillimetre) {
  // Shift margins run -2400..2400 dots at 1200 dpi: -508..508 in 0.1 mm.
  struct Case {
    const char* name;
    uint32_t id;
    int32_t answer;
  };
  const Case cases[] = {
      {"shift x max", 35, 508},
      {"shift x min", 36, -508},
      {"shift y max", 37, 508},
      {"shift y min", 38, -508},
      {"shift y range", 34, 1},
      {"max copies", 17, 999},
      // The page margins run -2400..2400 dots too.
      {"odd margin max", 26, 508},
      {"even margin min", 29, -508},
      // Both scales run 25..400 percent: (vertical << 16) | horizontal.
      {"scale max", 20, (400 << 16) | 400},
      {"scale min", 21, (25 << 16) | 25},
      {"brightness max", 258, 50},
      {"brightness min, low 16 bits", 259, 0xFFCE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiAnswerOnContext(ctx(), c.id, nullptr), c.answer);
  }
  // A node that is not numeric: no range.
  Load(ReplaceLine(
      ReplaceLine(DemoDescriptionText(),
                  "*OpenUI *TVX_IDC_INIT_CONTROL23:", "*OpenUI *TVX_IDC_INIT_CONTROL23: Boolean"),
      "*NumericValue: 153 \"0 0 -2400 2400 1\"", "*DefaultTVX_IDC_INIT_CONTROL23: True"));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 35, nullptr), -1);
  // Missing nodes: -1, or 0xFFFF for the colour ranges.
  Load(DropBlock(DropBlock(DemoDescriptionText(), "TVX_IDC_INIT_CONTROL31"),
                 "TVX_IDC_USER_QUALITY_EDIT_COLORBALANCER"));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 26, nullptr), -1);
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 28, nullptr), 508);
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 258, nullptr), 0xFFFF);
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 62, nullptr), 0);
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 260, nullptr), 50);
}

TEST_F(Families, PairsAndPairLists) {
  Guarded custom(2 * sizeof(int16_t));
  const int32_t packed = ApiAnswerOnContext(ctx(), 13, custom.data());
  EXPECT_TRUE(custom.GuardsIntact());
  int16_t pair[2];
  std::memcpy(pair, custom.data(), sizeof pair);
  EXPECT_EQ(packed, (static_cast<int32_t>(static_cast<uint16_t>(pair[1])) << 16) |
                        static_cast<uint16_t>(pair[0]));
  EXPECT_GT(pair[0], 0);
  Guarded custom32(2 * sizeof(int32_t));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 124, custom32.data()), 1);
  EXPECT_TRUE(custom32.GuardsIntact());
  int32_t pair32[2];
  std::memcpy(pair32, custom32.data(), sizeof pair32);
  EXPECT_EQ(pair32[0], pair[0]);
  EXPECT_EQ(pair32[1], pair[1]);
  const Asked extents = Ask(ctx(), 12, 2 * sizeof(int32_t));
  EXPECT_GT(extents.count, 0);
}

TEST_F(Families, ConstantsLevelsAndColour) {
  struct Case {
    const char* name;
    uint32_t id;
    int32_t level;
    int32_t answer;
  };
  const Case cases[] = {
      {"1", 1, 16, 1},
      {"24", 24, 16, 1},
      {"74 below 10", 74, 9, 0},
      {"74 from 10", 74, 10, 1},
      {"95 below 13", 95, 12, 0},
      {"95 from 13", 95, 13, 1},
      // No printer: the flag word is 0.
      {"118", 118, 16, 0},
      {"colour machine", kApiSpecialCapability, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ApiSetRequestedLevel(c.level);
    ApiInitActiveLevel(c.level);
    EXPECT_EQ(ApiAnswerOnContext(ctx(), c.id, nullptr), c.answer);
  }
  // Capability 50 says whether the hard disk is there (1), not the
  // setting's value.
  for (uint64_t hdd : {0u, 1u, 2u}) {
    SCOPED_TRACE(hdd);
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdOutputOptionTypeHDD, hdd));
    EXPECT_EQ(ApiAnswerOnContext(ctx(), 50, nullptr), hdd != 0 ? 1 : 0);
  }
  // Capability 8 follows the colour model and the administrator's lock.
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 8, nullptr), 1);
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdLock001InfoBitColor, 1));
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdLock008Info, 1));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 8, nullptr), 0);
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdLock008Info, 2));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 8, nullptr), 1);
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdMachineTypeColor, 0));
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 8, nullptr), 0);
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 107, nullptr), 0);  // gated by 8
}

TEST_F(Families, EmulationsRefusedOnDriverTypeOne) {
  ApiDriverState state = {};
  ctx()->ws->api_driver_state = &state;
  ApiSetRequestedLevel(16);
  ApiInitActiveLevel(16);
  ref_->model().driver_type = 1;
  EXPECT_EQ(ApiAnswerOnContext(ctx(), 45, nullptr), -1);
  EXPECT_EQ(state.last_error, static_cast<uint32_t>(kApiErrorEmulation));
  ref_->model().driver_type = 0;
  state.last_error = 0;
  const Asked a = Ask(ctx(), 45, sizeof(uint32_t));
  EXPECT_EQ(a.count, 3);
  EXPECT_EQ(a.buffer.U32(3), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(state.last_error, 0u);
  ctx()->ws->api_driver_state = nullptr;
}

}  // namespace
}  // namespace api_testing
