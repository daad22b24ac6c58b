#include "exclude/pjl/pjl_table.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/model_values.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "tests/support/guarded_buffer.h"
#include "tests/support/hand_context.h"

namespace {

using stg_testing::HandContext;

// A hand-made exclusive handle: its slots only.
struct SlotHandle {
  SlotHandle() {
    handle.slot_count = kApiSlotCount;
    handle.set_flags = flags.data();
    handle.slot_values = values.data();
  }
  void Set(uint32_t id, int32_t value) {
    flags[id - 1] = 1;
    values[id - 1] = value;
  }
  std::vector<BYTE> flags = std::vector<BYTE>(kApiSlotCount);
  std::vector<int32_t> values = std::vector<int32_t>(kApiSlotCount);
  ApiExclusiveHandle handle = {};
};

// A caller buffer with 8 guard bytes; data() as the lookups take it.
struct Guarded : tavo_test::GuardedBuffer {
  explicit Guarded(size_t size) : GuardedBuffer(size, 8) {}
  char* data() { return chars(); }
  int capacity() const { return length(); }
};

class PjlTableTest : public ::testing::Test {
 protected:
  void SetUp() override { ApiSetCommandTable(ApiGetBuiltinCommandTable()); }
  void TearDown() override { ApiSetCommandTable(nullptr); }

  const ApiCommandDef* Row(const char* name) { return ApiFindCommandByName(nullptr, name, 7); }
  std::string Word(const ApiExclusiveHandle* handle, const char* row, int64_t value) {
    char buffer[64] = {};
    const int size = ApiFindValueEntryText(handle, Row(row), value, sizeof buffer, buffer);
    EXPECT_EQ(size == 0 ? 0u : std::strlen(buffer) + 1, static_cast<size_t>(size));
    return buffer;
  }

  HandContext hand_;
};

// Names compare case-sensitively; the mask must share a bit.
TEST_F(PjlTableTest, FindsRowsByNameAndMask) {
  const struct {
    const char* name;
    uint64_t mask;
    uint64_t setting;  // 0: not found
  } cases[] = {
      {"OUTBIN", 3, 53},        {"outbin", 3, 0},     {"OUTBIN", 4, 0},
      {"MEMORYSIZE", 4, 10012}, {"MEMORYSIZE", 3, 0}, {"PAPER", 2, 46},
      {"BOOKLET", 1, 724},      {"", 7, 0},           {"TRAY ", 7, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask));
    const ApiCommandDef* row = ApiFindCommandByName(nullptr, c.name, c.mask);
    EXPECT_EQ(row != nullptr ? row->setting_id : 0, c.setting);
  }
  EXPECT_EQ(ApiFindCommandByName(nullptr, nullptr, 7), nullptr);

  EXPECT_EQ(ApiFindCommandBySetting(94, 1, hand_.ctx())->name, std::string("BINDING"));
  EXPECT_EQ(ApiFindCommandBySetting(94, 6, hand_.ctx()), nullptr);
  EXPECT_EQ(ApiFindCommandBySetting(119, 7, hand_.ctx()), nullptr);
}

// The walk stops at the first row of a name, and a printer-option row is
// found only while its condition holds on the installed options (10018,
// the large-capacity tray, reads as its support bit 248).
TEST_F(PjlTableTest, NameLookupStopsAtTheFirstRowAndHonoursConditions) {
  static constexpr StgConditionTerm kIfLct = {nullptr, 0, 10018, 1};
  static constexpr ApiCommandDef kRows[] = {
      {13,
       kApiRowTableDriven,
       kApiMaskPrinterValue,
       nullptr,
       {0, nullptr},
       nullptr,
       0,
       kApiKindList,
       "TWICE"},
      {14,
       kApiRowTableDriven,
       kApiMaskCommand,
       nullptr,
       {0, nullptr},
       nullptr,
       0,
       kApiKindList,
       "TWICE"},
      {15,
       kApiRowTableDriven,
       kApiMaskPrinterOption,
       nullptr,
       {0, nullptr},
       &kIfLct,
       0,
       kApiKindList,
       "GUARDED"},
  };
  static constexpr ApiCommandTable kTable = {3, kRows};
  ApiSetCommandTable(&kTable);
  EXPECT_EQ(ApiFindCommandByName(nullptr, "TWICE", kApiMaskPrinterValue), &kRows[0]);
  EXPECT_EQ(ApiFindCommandByName(nullptr, "TWICE", kApiMaskCommand), nullptr);

  SlotHandle h;
  h.handle.context = hand_.ctx();
  EXPECT_EQ(ApiFindCommandByName(&h.handle, "GUARDED", 2), nullptr);
  ASSERT_EQ(StgRemapConditionId(10018), 248u);
  StgSetValue(hand_.ctx(), 248, 1);
  EXPECT_EQ(ApiFindCommandByName(&h.handle, "GUARDED", 2), &kRows[2]);
  // Only the printer-option mask tests the condition.
  StgSetValue(hand_.ctx(), 248, 0);
  EXPECT_EQ(ApiFindCommandByName(&h.handle, "GUARDED", 3), nullptr);
}

// Value to word, hidden words included; without a handle dependencies are
// not compared.
TEST_F(PjlTableTest, ValueToWord) {
  const struct {
    const char* row;
    int64_t value;
    const char* word;  // "" for none
  } cases[] = {
      {"BINDING", 20, "TOP"},
      {"BINDING", 19, "LEFT"},
      {"BINDING", 2, "RIGHT"},
      {"PAPER", 384, "CUSTOM"},
      {"PAPER", 393, "CUSTOM"},
      {"PAPER", 448, "CUSTOM"},
      {"PAPER", 394, ""},
      {"TRAYPAPER1", 70, ""},
      {"MULTIPAPER", 70, "A6"},
      {"TRAY", 11, "LCT"},
      {"TRAYPAPERMEDIA1", 2, ""},
      {"TRAYPAPERMEDIA1", 1, "PLAIN"},
      {"NUP", 3, "2IN1P1"},
      {"NUP", 1, "2IN1P1"},
      {"SCALETYPE", 2, "PAPERDEFSCALE"},
      {"APLPAGELAYOUT", 2, "LANDSCAPE"},
      {"DSTRESOLUTIONW", 1200, "1200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value));
    EXPECT_EQ(Word(nullptr, c.row, c.value), c.word);
  }
  // A value no word has falls to the not-stored word: N-up off and the
  // scale type OFF stand for any value.
  EXPECT_EQ(Word(nullptr, "NUP", 5), "OFF");
  EXPECT_EQ(Word(nullptr, "SCALETYPE", 7), "OFF");
}

// With a handle, a word's dependencies must agree with the set slots.
TEST_F(PjlTableTest, ValueToWordFollowsTheSlots) {
  SlotHandle h;
  EXPECT_EQ(Word(&h.handle, "NUP", 1), "2IN1P1");  // no slot set: all agree
  h.Set(56, 0);
  EXPECT_EQ(Word(&h.handle, "NUP", 1), "OFF");
  h.Set(56, 1);
  h.Set(91, 2);
  EXPECT_EQ(Word(&h.handle, "NUP", 33), "4IN1P1");
  EXPECT_EQ(Word(&h.handle, "NUP", 1), "");  // 2IN1P1 needs 91 = 1, OFF needs 56 = 0
  h.Set(55, 0);
  EXPECT_EQ(Word(&h.handle, "SCALETYPE", 1), "OFF");
  // Dependencies on the booklet slot and above are not compared.
  EXPECT_EQ(Word(&h.handle, "DSTRESOLUTIONW", 600), "600");
  h.Set(178, 18);
  EXPECT_EQ(Word(&h.handle, "DSTRESOLUTIONW", 600), "");
  EXPECT_EQ(Word(&h.handle, "DSTRESOLUTIONW", 400), "400");
}

// The size counts the NUL; a buffer one byte short gets nothing at all.
TEST_F(PjlTableTest, WordBuffersAreExact) {
  const ApiCommandDef* row = Row("OUTBIN");
  const std::string word = "OPTIONALOUTPUTBIN5";
  const int size = static_cast<int>(word.size()) + 1;
  EXPECT_EQ(ApiFindValueEntryText(nullptr, row, 18, 0, nullptr), size);
  Guarded exact(size);
  EXPECT_EQ(ApiFindValueEntryText(nullptr, row, 18, exact.capacity(), exact.data()), size);
  EXPECT_EQ(std::string(exact.data()), word);
  EXPECT_TRUE(exact.GuardsIntact());
  Guarded short_one(size - 1);
  EXPECT_EQ(ApiFindValueEntryText(nullptr, row, 18, short_one.capacity(), short_one.data()), size);
  EXPECT_TRUE(short_one.Untouched());
}

// Word to entry: the first entry of the word whose condition holds, else
// the first of the word; hidden repeats are never chosen.
TEST_F(PjlTableTest, WordToEntry) {
  const struct {
    const char* row;
    const char* word;
    bool lct;       // 10018
    int64_t value;  // -1: no entry
  } cases[] = {
      {"PAPER", "CUSTOM", false, 448},
      {"BINDING", "LEFT", false, 3},
      {"NUP", "2IN1P1", false, 1},
      {"PAPER", "A6", true, 70},
      {"PAPER", "A6", false, 70},
      {"TRAY", "LCT", false, 11},
      {"OUTBIN", "OPTIONALOUTPUTBIN2", false, 15},
      {"TRAY", "lct", false, -1},
      {"TRAY", "", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + c.word);
    StgSetValue(hand_.ctx(), 10018, c.lct ? 1 : 0);
    const ApiCommandValue* entry = ApiFindValueEntry(hand_.ctx(), Row(c.row), c.word);
    EXPECT_EQ(entry != nullptr ? static_cast<int64_t>(entry->value) : -1, c.value);
  }
  // OPTIONALOUTPUTBIN2 is 15 with the mailbox and 129 with the 2-step unit.
  StgSetValue(hand_.ctx(), 10108, 1);
  EXPECT_EQ(ApiFindValueEntry(hand_.ctx(), Row("OUTBIN"), "OPTIONALOUTPUTBIN2")->value, 129u);
  EXPECT_EQ(ApiFindValueEntry(hand_.ctx(), nullptr, "A4"), nullptr);
  EXPECT_EQ(ApiFindValueEntry(hand_.ctx(), Row("COPIES"), "1"), nullptr);
}

// Offered: never-offered no, hidden only with a condition, the condition
// must hold.
TEST_F(PjlTableTest, OfferedTest) {
  const ApiCommandDef* tray = Row("TRAY");
  const ApiCommandValue* lct = &tray->values.entries[4];
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), tray, lct), 0);
  StgSetValue(hand_.ctx(), 10018, 1);
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), tray, lct), 1);
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), tray, &tray->values.entries[0]), 1);

  const ApiCommandDef* paper = Row("PAPER");
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), paper, &paper->values.entries[15]), 1);  // 448
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), paper, &paper->values.entries[16]), 0);  // 384
  const ApiCommandDef* binding = Row("BINDING");
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), binding, &binding->values.entries[3]), 0);
  StgSetValue(hand_.ctx(), kStgIdFuncSelectDuplex, 1);
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), binding, &binding->values.entries[3]), 1);

  const ApiCommandValue never = {kApiValueNeverOffered, 1, "X", nullptr, nullptr};
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), tray, &never), 0);
  EXPECT_EQ(ApiTrialSetOption(hand_.ctx(), tray, nullptr), 0);
}

// Printer values of table-driven rows: the word of the stored value.
TEST_F(PjlTableTest, PrinterValueTextOfTableRows) {
  StgSetValue(hand_.ctx(), kStgIdTray1Paper, 70);
  StgSetValue(hand_.ctx(), kStgIdTray29PaperMulti, 70);
  int size = -1;
  char buffer[16] = {};
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), Row("TRAYPAPER1"), 16, buffer, &size), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), Row("MULTIPAPER"), 16, buffer, &size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_STREQ(buffer, "A6");
  Guarded short_one(2);
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), Row("MULTIPAPER"), 2, short_one.data(), &size), 1);
  EXPECT_EQ(size, 3);
  EXPECT_TRUE(short_one.Untouched());
  StgSetValue(hand_.ctx(), kStgIdTray1Media, 2);
  EXPECT_EQ(ApiGetPrinterValueText(hand_.ctx(), Row("TRAYPAPERMEDIA1"), 16, buffer, &size), 0);
  EXPECT_EQ(size, 0);
}

// A text value can neither close its quotes nor start a line.
TEST(PjlQuotedValue, DropsControlBytesAndReplacesQuotes) {
  const struct {
    const char* name;
    std::string in, out;
  } cases[] = {
      {"plain", "AB12", "AB12"},
      {"empty", "", ""},
      {"quote", "a\"b", "a'b"},
      {"line break", "1\r\n@PJL SET X = Y", "1@PJL SET X = Y"},
      {"tab and delete", "a\tb\x7f", "ab"},
      {"double-byte kept", "\x83\x41\x83\x43", "\x83\x41\x83\x43"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ApiPjlQuotedValue(c.in), c.out);
  }
}

}  // namespace
