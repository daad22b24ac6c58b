// Description-driven rows of the PJL command table: node finding and the
// conversions between words and setting values.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_table.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"

namespace {

using stg_testing::HandContext;
using stg_testing::HandImage;

// Numeric blocks: minimum, maximum, the third number and the display ratio
// (sixth over seventh).
DscNumericValue Block(int32_t minimum, int32_t maximum, int16_t third, int16_t numerator,
                      int16_t denominator) {
  DscNumericValue b = {};
  b.minimum = minimum;
  b.maximum = maximum;
  b.fifth = third;
  b.sixth = numerator;
  b.seventh = denominator;
  return b;
}

class PjlValuesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copies_ = Node(kStgIdCopies, kDscKindNumeric, image_.NumericBlock(Block(1, 999, 1, 1, 1)));
    scale_ = Node(kStgIdScaleH, kDscKindNumeric, image_.NumericBlock(Block(25, 400, 1, 1, 10)));
    scale_v_ = Node(kStgIdScaleV, kDscKindNumeric, image_.NumericBlock(Block(1, 99, 1, 10, 1)));
    margin_ =
        Node(kStgIdMarginOdd, kDscKindNumeric, image_.NumericBlock(Block(-2400, 2400, 1, 1, 1)));
    no_ratio_ =
        Node(kStgIdMarginEven, kDscKindNumeric, image_.NumericBlock(Block(-2400, 2400, 1, 0, 1)));
    memory_ = Node(kStgIdPrinterMemory, kDscKindPickOne,
                   image_.WordOptions({{0x101, "16MB"}, {0x102, "32MB"}, {0x103, nullptr}}));
    user_code_ = Node(kStgIdUserCode, kDscKindString, image_.String(0));
    collate_ = Node(kStgIdCollate, kDscKindBoolean, image_.OnOff(1, "ON", "OFF"));
    hand_.ctx()->image = image_.image();
    StgSetValue(hand_.ctx(), kStgIdDstResolutionW, 600);
    ApiSetCommandTable(ApiGetBuiltinCommandTable());
  }
  void TearDown() override { ApiSetCommandTable(nullptr); }

  const DscNode* Node(uint32_t id, uint16_t kind, uint64_t options, uint64_t command = 0,
                      uint16_t alternative = 0) {
    return reinterpret_cast<const DscNode*>(image_.AddNode({.setting_id = static_cast<uint16_t>(id),
                                                            .key = 1,
                                                            .kind = kind,
                                                            .options = options,
                                                            .alternative = alternative,
                                                            .command = command}));
  }
  std::string Format(const DscNode* node, int64_t value, uint64_t kind) {
    char buffer[64] = {};
    const int size = ApiFormatNodeValue(hand_.ctx(), node, value, kind, sizeof buffer, buffer);
    EXPECT_EQ(size == 0 ? 0u : std::string(buffer).size() + 1, static_cast<size_t>(size));
    return size == 0 ? "<none>" : buffer;
  }

  HandContext hand_;
  HandImage image_;
  const DscNode *copies_, *scale_, *scale_v_, *margin_, *no_ratio_, *memory_, *user_code_,
      *collate_;
};

// Numbers: the ratio both ways, the dot settings through the device
// resolution, signs, 0 kept as 0, a non-zero result of 0 as 1, a missing
// ratio as no numeric block.
TEST_F(PjlValuesTest, NumbersParseAndFormat) {
  // Derivations: scale 1/10: 25 -> 250 and back; margin 1/1 at 600 dpi:
  // 1200 device dots are 2400 dots of 1200 dpi; scale_v 10/1: 5 * 1 / 10
  // rounds to 0, which becomes 1.
  const struct {
    const char* name;
    const DscNode* const* node;
    const char* word;
    int64_t value;
  } parses[] = {
      {"copies", &copies_, "12", 12},
      {"ratio", &scale_, "25", 250},
      {"negative", &scale_, "-25", -250},
      {"plus and blanks", &scale_, " +7", 70},
      {"zero stays", &scale_, "0", 0},
      {"not a number", &scale_, "abc", 0},
      {"digits then junk", &scale_, "3x", 30},
      {"dots", &margin_, "1200", 2400},
      {"zero becomes one", &scale_v_, "5", 1},
      {"no ratio", &no_ratio_, "1200", 1200},
      {"huge", &scale_, "99999999999", INT32_MAX},
      {"huge negative", &scale_, "-99999999999", INT32_MIN},
  };
  for (const auto& c : parses) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiParseNodeValue(hand_.ctx(), *c.node, kApiKindNumber, c.word), c.value);
  }
  const struct {
    const char* name;
    const DscNode* const* node;
    int64_t value;
    const char* text;
  } formats[] = {
      {"copies", &copies_, 12, "12"},
      {"ratio", &scale_, 250, "25"},
      {"negative", &scale_, -250, "-25"},
      {"zero", &scale_, 0, "0"},
      {"zero becomes one", &scale_, 5, "1"},
      {"dots", &margin_, 2400, "1200"},
      {"negative dots", &margin_, -2400, "-1200"},
      {"no ratio", &no_ratio_, 1200, "0"},
      {"large", &scale_v_, INT32_MAX, "2147483647"},
  };
  for (const auto& c : formats) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(*c.node, c.value, kApiKindNumber), c.text);
  }
  // Without a device resolution the dot settings have no numeric block.
  StgSetValue(hand_.ctx(), kStgIdDstResolutionW, 0);
  EXPECT_EQ(Format(margin_, 2400, kApiKindNumber), "0");
  EXPECT_EQ(ApiParseNodeValue(hand_.ctx(), margin_, kApiKindNumber, "1200"), 1200);
  // A zero denominator is no numeric block either.
  const DscNode* zero_denominator =
      Node(kStgIdScaleType, kDscKindNumeric, image_.NumericBlock(Block(0, 9, 1, 3, 0)));
  EXPECT_EQ(Format(zero_denominator, 7, kApiKindNumber), "0");
  EXPECT_EQ(ApiParseNodeValue(hand_.ctx(), zero_denominator, kApiKindNumber, "7"), 7);
}

// List words by option code (its low 16 bits), on/off words, and nothing
// for a code without an option or an option without a word.
TEST_F(PjlValuesTest, ListsAndOnOff) {
  EXPECT_EQ(ApiParseNodeValue(hand_.ctx(), memory_, kApiKindList, "32MB"), 0x102);
  EXPECT_EQ(ApiParseNodeValue(hand_.ctx(), memory_, kApiKindList, "32mb"), 0);
  EXPECT_EQ(ApiParseNodeValue(hand_.ctx(), memory_, kApiKindList, "64MB"), 0);
  EXPECT_EQ(Format(memory_, 0x101, kApiKindList), "16MB");
  EXPECT_EQ(Format(memory_, 0x70102, kApiKindList), "32MB");
  EXPECT_EQ(Format(memory_, 0x103, kApiKindList), "<none>");
  EXPECT_EQ(Format(memory_, 0x999, kApiKindList), "<none>");
  EXPECT_EQ(Format(collate_, 1, kApiKindOnOff), "ON");
  EXPECT_EQ(Format(collate_, 0, kApiKindOnOff), "OFF");
  EXPECT_EQ(Format(memory_, 1, kApiKindOnOff), "<none>");  // not a Boolean node
  EXPECT_EQ(Format(nullptr, 1, kApiKindNumber), "<none>");
}

// Texts: the setting's text in double quotes, in the safe form; the empty
// text has no text.
TEST_F(PjlValuesTest, TextsAreQuotedInTheSafeForm) {
  const StgItemRow* row = StgFindEntry(&hand_.ctx()->tables, kStgIdUserCode);
  const struct {
    const char* name;
    const char* code;
    const char* text;
  } cases[] = {
      {"plain", "4711", "\"4711\""},
      {"empty", "", "<none>"},
      {"quote", "12\"34", "\"12'34\""},
      {"line break", "1\r\n@PJL", "\"1@PJL\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StgWriteMember(hand_.ctx(), row, reinterpret_cast<uintptr_t>(c.code));
    EXPECT_EQ(Format(user_code_, 0, kApiKindText), c.text);
  }
  StgWriteMember(hand_.ctx(), row, reinterpret_cast<uintptr_t>("12345678"));
  EXPECT_EQ(ApiFormatNodeValue(hand_.ctx(), user_code_, 0, kApiKindText, 0, nullptr), 8 + 3);
}

// The node of a setting: with the sub-key and a command text first, then
// the last with the sub-key, then the first of the setting.
TEST_F(PjlValuesTest, FindsTheCommandNode) {
  const uint64_t command = image_.Command("@PJL SET X = ", " \r\n");
  const DscNode* plain = Node(kStgIdShiftDir, kDscKindNumeric, 0);
  const DscNode* other_key = Node(kStgIdShiftDir, kDscKindNumeric, 0, command, 1);
  const DscNode* with_text = Node(kStgIdShiftDir, kDscKindNumeric, 0, command);
  EXPECT_EQ(ApiFindCommandNode(hand_.ctx(), kStgIdShiftDir, 0), with_text);
  EXPECT_EQ(ApiFindCommandNode(hand_.ctx(), kStgIdShiftDir, 1), other_key);
  EXPECT_EQ(ApiFindCommandNode(hand_.ctx(), kStgIdShiftDir, 2), plain);

  const DscNode* first = Node(kStgIdNUPLine, kDscKindNumeric, 0);
  const DscNode* last = Node(kStgIdNUPLine, kDscKindNumeric, 0);
  EXPECT_NE(first, last);
  EXPECT_EQ(ApiFindCommandNode(hand_.ctx(), kStgIdNUPLine, 0), last);
  EXPECT_EQ(ApiFindCommandNode(hand_.ctx(), kStgIdSortType, 0), nullptr);
  hand_.ctx()->image = nullptr;
  EXPECT_EQ(ApiFindCommandNode(hand_.ctx(), kStgIdShiftDir, 0), nullptr);
}

// Printer values of description rows come from the node; buffers get all or
// nothing.
TEST_F(PjlValuesTest, PrinterValueTextOfDescriptionRows) {
  const ApiCommandDef* memory = ApiFindCommandByName(nullptr, "MEMORYSIZE", kApiMaskPrinterValue);
  const ApiCommandDef* user_code = ApiFindCommandByName(nullptr, "USERCODE", kApiMaskPrinterValue);
  StgSetValue(hand_.ctx(), kStgIdPrinterMemory, 0x102);
  char buffer[16] = {};
  int size = -1;
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), memory, sizeof buffer, buffer, &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_STREQ(buffer, "32MB");
  std::vector<char> short_one(4 + 8, 'x');
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), memory, 4, short_one.data(), &size), 1);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(short_one.begin(), short_one.end()), std::string(12, 'x'));

  StgWriteMember(hand_.ctx(), StgFindEntry(&hand_.ctx()->tables, kStgIdUserCode),
                 reinterpret_cast<uintptr_t>("AB"));
  std::vector<char> exact(5 + 8, 'x');
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), user_code, 5, exact.data(), &size), 0);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(std::string(exact.data()), "\"AB\"");
  EXPECT_EQ(std::string(exact.begin() + 5, exact.end()), std::string(8, 'x'));
  StgWriteMember(hand_.ctx(), StgFindEntry(&hand_.ctx()->tables, kStgIdUserCode), 0);
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), user_code, 5, exact.data(), &size), 0);
  EXPECT_EQ(size, 0);
  // No node: no text.
  hand_.ctx()->image = nullptr;
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), memory, sizeof buffer, buffer, &size), 0);
  EXPECT_EQ(size, 0);
}

}  // namespace
