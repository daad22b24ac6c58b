/*
 * Drives the PJL command engine end to end against a demo printer: a base text of "@PJL SET" lines
 * goes in, updates change it, and the stored base, the current text, the change text and the value
 * listings are read back. The fixture opens one handle per test, and that handle carries the state
 * between calls: slots with set flags, the settings context, and the pending change text. Most
 * tests therefore set a base first, since an update or a selectable listing only works for
 * commands the base gave. The diff, merge, slot and binding helpers are also called directly with
 * small tables. Results are mostly 0 for done, 1 for a change to report or a buffer too small, and
 * negative for refused input.
 */
#include "exclude/pjl/pjl_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "exclude/pjl/pjl_values.h"
#include "tests/exclude/api_fixture.h"

namespace {

// The smallest base the engine accepts: these four commands set the slots it requires. The lines
// are already in the written form, so a stored base can be compared with this text byte for byte.
// The first line is 28 bytes long, and tests use kBase + 28 to put another page size in front of
// the remaining three lines; changing the first line's length breaks them.
constexpr char kBase[] =
    "@PJL SET APLPAGESIZE = A4 \r\n"
    "@PJL SET APLPAGELAYOUT = PORTRAIT \r\n"
    "@PJL SET PAPER = SAME \r\n"
    "@PJL SET TRAY = TRAY1 \r\n";

// Builds a line in exactly the form the engine writes, with one space on both sides of the equals
// sign and one before the line end. Expected texts are compared byte for byte, so this spacing
// must match the engine's.
std::string Line(const std::string& name, const std::string& value) {
  return "@PJL SET " + name + " = " + value + " \r\n";
}

// The names of a text's lines, in order.
std::vector<std::string> Names(const char* text) {
  std::vector<std::string> names;
  char name[kApiPjlTokenBytes];
  char value[kApiPjlTokenBytes];
  // The parser returns the number of bytes it consumed, which moves the text on to the next line.
  // Zero or a negative result ends the loop, so a malformed line cuts the list short instead of
  // failing here; the caller's comparison then shows the missing names.
  for (int used; (used = ApiParseSetLine(text, name, value)) > 0; text += used)
    names.emplace_back(name);
  return names;
}

// The NUL-separated words of a value listing.
std::vector<std::string> Listing(ApiExclusiveHandle* handle, const char* name, int only) {
  int size = -1;
  // The size query: no buffer and length 0. It answers 1 when there is something to fetch and 0
  // when the listing is empty, and sets the size in both cases.
  const int first = ApiGetCommandValue(handle, name, only, 0, nullptr, &size);
  EXPECT_EQ(first, size > 0 ? 1 : 0);
  // Eight bytes more than needed, filled with 0x5A, so that a write past the reported size shows
  // up below. They also keep the buffer from being empty when the size is 0.
  std::vector<char> buffer(static_cast<size_t>(size) + 8, '\x5A');
  // The same variable serves as the length passed in and as the returned size. That works because
  // the length is copied before the call writes the size back.
  EXPECT_EQ(ApiGetCommandValue(handle, name, only, size, buffer.data(), &size), 0);
  for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x5A');
  std::vector<std::string> words;
  // Stops at the reported size or at an empty word, so an extra closing NUL does not become a word
  // of its own.
  for (size_t i = 0; i < static_cast<size_t>(size) && buffer[i] != 0;) {
    words.emplace_back(buffer.data() + i);
    i += words.back().size() + 1;
  }
  if (size > 0) {
    EXPECT_EQ(buffer[static_cast<size_t>(size) - 1], 0);
  }
  return words;
}

// Holds one open handle per test and wraps the two-step reads. The helpers return values, so they
// use EXPECT rather than ASSERT, which gtest allows only in functions returning void; a failed
// helper still returns something and the test goes on.
class PjlEngineTest : public api_testing::ApiPrinterTest {
 protected:
  void SetUp() override {
    api_testing::ApiPrinterTest::SetUp();
    handle_ = ApiGetExclusive("Office");
    ASSERT_NE(handle_, nullptr);
  }
  void TearDown() override {
    // The handle is freed before the base fixture is torn down, the reverse of the order in SetUp.
    ApiFreeExclusive(handle_);
    api_testing::ApiPrinterTest::TearDown();
  }
  // Returns the stored base text, or an empty string when none is stored. The one extra byte is a
  // guard against overrun, and it gives the second call a real buffer even when the size is 0.
  std::string Base() {
    int size = 0;
    const int first = ApiGetCommandBase(handle_, 0, nullptr, &size);
    EXPECT_EQ(first, size > 0 ? 1 : 0);
    std::vector<char> buffer(static_cast<size_t>(size) + 1, '\x5A');
    EXPECT_EQ(ApiGetCommandBase(handle_, size, buffer.data(), &size), 0);
    EXPECT_EQ(buffer[static_cast<size_t>(size)], '\x5A');
    return size > 0 ? std::string(buffer.data()) : std::string();
  }
  // Rebuilds the text from the handle's present state, so it follows the engine's own order and
  // not that of the stored base.
  std::string Current() {
    ApiTextBuffer text;
    EXPECT_EQ(ApiTextInit(&text), 0);
    EXPECT_EQ(ApiBuildCurrentText(&text, handle_), 0);
    std::string out(text.bytes);
    EXPECT_EQ(text.length, static_cast<int32_t>(out.size()) + 1);  // the NUL counts
    ApiTextFree(&text);
    return out;
  }
  int32_t Slot(uint32_t id) {
    // An unlikely start value: if the lookup fails without writing, the test goes on and a later
    // comparison fails with a number that is easy to recognise.
    int32_t value = -12345;
    EXPECT_TRUE(ApiSlotValue(handle_, id, &value)) << id;
    return value;
  }
  // Must start as null: gtest runs TearDown even after a fatal failure in SetUp, and the handle is
  // then passed to ApiFreeExclusive as it stands.
  ApiExclusiveHandle* handle_ = nullptr;
};

// The first line lacks the spaces after "@PJL", after the equals sign and before the line end, yet
// it is accepted and stored with them. The trailing blanks are dropped too. As the rules alter
// nothing, the result is 0 and no change text waits.
TEST_F(PjlEngineTest, ABaseWithoutChangesIsStoredInTheWrittenForm) {
  const std::string base = std::string("@PJLSET APLPAGESIZE =A4\r\n") +
                           "@PJL SET UNKNOWNNAME = 1 \r\n" + (kBase + 28) + Line("DUPLEX", "OFF") +
                           "  ";
  int size = -1;
  ASSERT_EQ(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
  EXPECT_EQ(size, 0);
  // Unknown names are dropped; lines come back in the base's order.
  EXPECT_EQ(Base(), std::string(kBase) + Line("DUPLEX", "OFF"));
  EXPECT_EQ(Slot(kStgIdPaperSize), 9);
  EXPECT_EQ(Slot(kStgIdDefaultSource), 1);
  char buffer[8];
  EXPECT_EQ(ApiGetCommandChange(handle_, sizeof buffer, buffer, &size), 0);
  EXPECT_EQ(size, 0);
}

// Separates the two refusals: -2 for a text that is missing, blank or lacks a required command,
// and -1 for a malformed line or an unknown handle.
TEST_F(PjlEngineTest, BaseRefusals) {
  int size = -1;
  EXPECT_EQ(ApiSetCommandBase(handle_, nullptr, &size), -2);
  EXPECT_EQ(ApiSetCommandBase(handle_, "", &size), -2);
  EXPECT_EQ(ApiSetCommandBase(handle_, "   ", &size), -2);
  // Without TRAY the required settings are not all given: reset.
  const std::string no_tray(kBase, sizeof kBase - 1 - std::strlen("@PJL SET TRAY = TRAY1 \r\n"));
  EXPECT_EQ(ApiSetCommandBase(handle_, no_tray.c_str(), &size), -2);
  // A null output pointer turns the call into a plain question of whether the slot is set. The
  // reset must also have cleared the slots that the three valid lines filled.
  EXPECT_FALSE(ApiSlotValue(handle_, kStgIdPaperSize, nullptr));
  EXPECT_EQ(Base(), "");
  // A bad last line: -1, the lines before it stay applied, no base text.
  const std::string bad = std::string(kBase) + "@PJL SET DUPLEX=ON\r\n";
  EXPECT_EQ(ApiSetCommandBase(handle_, bad.c_str(), &size), -1);
  EXPECT_EQ(Slot(kStgIdDefaultSource), 1);
  EXPECT_EQ(Base(), "");
  // A stale or forged handle.
  ApiExclusiveHandle forged{};
  EXPECT_EQ(ApiSetCommandBase(&forged, kBase, &size), -1);
  EXPECT_EQ(ApiUpdateCommand(&forged, kBase, &size), -1);
  char buffer[8];
  EXPECT_EQ(ApiGetCommandBase(&forged, sizeof buffer, buffer, &size), -1);
  EXPECT_EQ(ApiGetCommandChange(nullptr, sizeof buffer, buffer, &size), -1);
}

// The base puts the optional commands first and in another order than expected, so a text that
// merely echoed the base would fail.
TEST_F(PjlEngineTest, CurrentTextFollowsSettingIdOrder) {
  const std::string base = Line("BOOKLET", "OFF") + Line("BINDING", "LEFT") +
                           Line("DUPLEX", "OFF") + Line("NUP", "OFF") + Line("COPIES", "2") + kBase;
  int size = -1;
  // Both 0 and 1 are accepted, because the rules may adjust a value; this test compares only the
  // names.
  ASSERT_GE(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
  EXPECT_EQ(Names(Current().c_str()),
            (std::vector<std::string>{"APLPAGELAYOUT", "APLPAGESIZE", "COPIES", "TRAY", "PAPER",
                                      "DUPLEX", "NUP", "BINDING", "BOOKLET"}));
}

// One number holds both the binding edge and the booklet group. LEFT is 3 without a booklet and 19
// under BOOKLETC, so switching the booklet on must renumber a binding that the update never
// mentions.
TEST_F(PjlEngineTest, BookletMovesTheBindingIntoItsGroup) {
  const std::string base =
      std::string(kBase) + Line("DUPLEX", "ON") + Line("BINDING", "LEFT") + Line("BOOKLET", "OFF");
  int size = -1;
  ASSERT_GE(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
  // If the rules turned duplex off, the binding numbers below would not describe the booklet
  // logic, so the test is skipped rather than failed.
  if (Slot(kStgIdFuncSelectDuplex) != 1) GTEST_SKIP() << "the demo printer refuses duplex here";
  EXPECT_EQ(Slot(kStgIdTdmDuplexType), 3);
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("BOOKLET", "BOOKLETC").c_str(), &size), 0);
  EXPECT_EQ(Slot(kStgIdTdmDuplexType), 19);
  EXPECT_EQ(Slot(kApiBookletSlotId), 1);
  // The slot and the settings context hold the value separately, and an update has to leave both
  // in agreement.
  EXPECT_EQ(static_cast<int32_t>(StgGetValue(handle_->context, kStgIdTdmDuplexType)), 19);
  const std::string current = Current();
  EXPECT_NE(current.find(Line("BINDING", "LEFT")), std::string::npos) << current;
  EXPECT_NE(current.find(Line("BOOKLET", "BOOKLETC")), std::string::npos) << current;
  // The binding word keeps the group: RIGHT in BOOKLETC is 18.
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("BINDING", "RIGHT").c_str(), &size), 0);
  EXPECT_EQ(Slot(kStgIdTdmDuplexType), 18);
  EXPECT_NE(Base().find(Line("BINDING", "RIGHT")), std::string::npos);
}

// The demo printer's rule: two-sided printing is refused on A5, so the
// change text reports the duplex function the rule turned off.
TEST_F(PjlEngineTest, TheDemoRulesRefuseDuplexOnA5) {
  // The A5 line takes the place of the 28-byte A4 line; the rest of the base stays the same.
  const std::string a5 = "@PJL SET APLPAGESIZE = A5 \r\n" + std::string(kBase + 28);
  struct Case {
    const char* name;
    std::string base;
    int result;
    std::string change;
    std::string stored;
  };
  const Case cases[] = {
      {"A5 with duplex on", a5 + Line("DUPLEX", "ON"), 1, Line("DUPLEX", "OFF"),
       a5 + Line("DUPLEX", "OFF")},
      {"A5 with duplex off", a5 + Line("DUPLEX", "OFF"), 0, "", a5 + Line("DUPLEX", "OFF")},
      {"A4, portrait, same paper, tray 1", kBase, 0, "", kBase},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int size = -1;
    // The same handle is used for each case, so a base must fully replace the one before it.
    // Result 1 means the rules altered something the base asked for.
    ASSERT_EQ(ApiSetCommandBase(handle_, c.base.c_str(), &size), c.result);
    // The size counts the closing NUL only when there is a text: the 24-byte line "DUPLEX = OFF"
    // gives 25, while no change gives 0 and not 1.
    EXPECT_EQ(size, c.change.empty() ? 0 : static_cast<int>(c.change.size()) + 1);
    std::vector<char> change(static_cast<size_t>(size) + 1, '\x5A');
    ASSERT_EQ(ApiGetCommandChange(handle_, size, change.data(), &size), 0);
    // With no change nothing is written, and the buffer holds only an unterminated guard byte, so
    // it must not be read as a string.
    EXPECT_EQ(c.change.empty() ? std::string() : std::string(change.data()), c.change);
    // The stored base takes over the corrected value, so the same correction is not reported again
    // by a later comparison with it.
    EXPECT_EQ(Base(), c.stored);
  }

  // An update to A5 reports the duplex line too; A5 is not selectable while
  // the base asks for duplex, though the command can take it.
  int size = -1;
  ASSERT_EQ(ApiSetCommandBase(handle_, (std::string(kBase) + Line("DUPLEX", "ON")).c_str(), &size),
            0);
  std::vector<std::string> values = Listing(handle_, "APLPAGESIZE", 0);
  std::vector<std::string> selectable = Listing(handle_, "APLPAGESIZE", 1);
  EXPECT_NE(std::find(values.begin(), values.end(), "A5"), values.end());
  EXPECT_EQ(std::find(selectable.begin(), selectable.end(), "A5"), selectable.end());
  EXPECT_NE(std::find(selectable.begin(), selectable.end(), "A4"), selectable.end());
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("APLPAGESIZE", "A5").c_str(), &size), 1);
  std::vector<char> change(static_cast<size_t>(size), '\0');
  ASSERT_EQ(ApiGetCommandChange(handle_, size, change.data(), &size), 0);
  EXPECT_EQ(std::string(change.data()), Line("DUPLEX", "OFF"));
}

// One word sets three slots: 4IN1P2 switches the function on, with kind 2 and type 37. OFF clears
// only the function slot, so the written text has to depend on that slot and not on the type left
// at 37.
TEST_F(PjlEngineTest, NupWordsAndNupOff) {
  const std::string base = std::string(kBase) + Line("NUP", "OFF");
  int size = -1;
  ASSERT_GE(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("NUP", "4IN1P2").c_str(), &size), 0);
  EXPECT_EQ(Slot(kStgIdFuncSelectNup), 1);
  EXPECT_EQ(Slot(kStgIdNUPPOSTKind), 2);
  EXPECT_EQ(Slot(kStgIdTdmNUPType), 37);
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("NUP", "OFF").c_str(), &size), 0);
  EXPECT_EQ(Slot(kStgIdFuncSelectNup), 0);
  EXPECT_EQ(Slot(kStgIdTdmNUPType), 37);  // not stored: the layout stays
  EXPECT_NE(Current().find(Line("NUP", "OFF")), std::string::npos);
}

TEST_F(PjlEngineTest, UpdatesNeedACommandTheBaseEnabled) {
  int size = -1;
  ASSERT_EQ(ApiSetCommandBase(handle_, kBase, &size), 0);
  EXPECT_EQ(ApiUpdateCommand(handle_, nullptr, &size), 0);
  // Refused for its form, not its value: there is no space before the equals sign.
  EXPECT_EQ(ApiUpdateCommand(handle_, "@PJL SET TRAY=TRAY1\r\n", &size), -1);
  // NUP was not in the base: nothing changes.
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("NUP", "4IN1P2").c_str(), &size), 0);
  EXPECT_FALSE(ApiSlotValue(handle_, kStgIdTdmNUPType, nullptr));
  EXPECT_EQ(ApiUpdateCommand(handle_, Line("APLPAGESIZE", "A3").c_str(), &size), 0);
  EXPECT_EQ(Slot(kStgIdPaperSize), 8);
  // After an update the lines keep the base's order, with APLPAGESIZE first, although the current
  // text would put APLPAGELAYOUT first.
  EXPECT_EQ(Names(Base().c_str()),
            (std::vector<std::string>{"APLPAGESIZE", "APLPAGELAYOUT", "PAPER", "TRAY"}));
  EXPECT_NE(Base().find(Line("APLPAGESIZE", "A3")), std::string::npos);
}

// A row for both the diff and the merge table. A null update means that no command was being
// applied, which differs from an update that names some other line.
struct DiffCase {
  const char* name;
  std::string base;
  std::string current;
  const char* update;
  std::string expected;
};

// The diff matches lines by name, whatever their order, and reports current lines whose value is
// not the expected one. Expected is the base value, or the update's value for the line it names.
// So with base 1 and update 2, a current 2 is silent, while a current 1 is reported because the
// request did not take effect.
TEST_F(PjlEngineTest, DiffTable) {
  const DiffCase cases[] = {
      {"no base", "", Line("A", "1"), nullptr, ""},
      {"same values", Line("A", "1") + Line("B", "2"), Line("B", "2") + Line("A", "1"), nullptr,
       ""},
      {"changed value", Line("A", "1") + Line("B", "2"), Line("A", "1") + Line("B", "3"), nullptr,
       Line("B", "3")},
      {"not in the base", Line("A", "1"), Line("C", "3"), nullptr, ""},
      {"empty base value", Line("A", ""), Line("A", "3"), nullptr, ""},
      {"the update is expected", Line("A", "1"), Line("A", "2"), "@PJL SET A = 2 \r\n", ""},
      {"the update was refused", Line("A", "1"), Line("A", "1"), "@PJL SET A = 2 \r\n",
       Line("A", "1")},
      {"stops at a bad current line", Line("A", "1") + Line("B", "2"),
       "@PJL SET A=5\r\n" + Line("B", "3"), nullptr, ""},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    ApiTextBuffer out;
    ASSERT_EQ(ApiTextInit(&out), 0);
    EXPECT_EQ(
        ApiDiffText(&out, c.base.empty() ? nullptr : c.base.c_str(), c.current.c_str(), c.update),
        0);
    // Here the length does not count a NUL, unlike the text built in Current(), so the comparison
    // uses the length as it is.
    EXPECT_EQ(std::string(out.bytes, out.length), c.expected);
    ApiTextFree(&out);
  }
}

// The merge keeps the base's line order and takes values from the current text. UNKNOWN is dropped
// in each case because it is no command. NUP has no current value, so the update decides its fate.
// COPIES is named by one update but not by the base, and is not added.
TEST_F(PjlEngineTest, MergeTable) {
  const std::string base =
      Line("TRAY", "TRAY1") + Line("UNKNOWN", "X") + Line("NUP", "OFF") + Line("APLPAGESIZE", "A4");
  const std::string current = Line("APLPAGESIZE", "A3") + Line("TRAY", "TRAY2");
  const DiffCase cases[] = {
      {"no update: command lines without a current value go", base, current, nullptr,
       Line("TRAY", "TRAY2") + Line("APLPAGESIZE", "A3")},
      {"an update keeps them with the base value", base, current, "@PJL SET COPIES = 2 \r\n",
       Line("TRAY", "TRAY2") + Line("NUP", "OFF") + Line("APLPAGESIZE", "A3")},
      {"an update naming the line gives its value", base, current, "@PJL SET NUP = 2IN1P1 \r\n",
       Line("TRAY", "TRAY2") + Line("NUP", "2IN1P1") + Line("APLPAGESIZE", "A3")},
  };
  for (const DiffCase& c : cases) {
    SCOPED_TRACE(c.name);
    ApiTextBuffer out;
    ASSERT_EQ(ApiTextInit(&out), 0);
    EXPECT_EQ(ApiMergeBaseText(&out, handle_, c.base.c_str(), c.current.c_str(), c.update), 0);
    EXPECT_EQ(std::string(out.bytes, out.length), c.expected);
    ApiTextFree(&out);
  }
}

TEST_F(PjlEngineTest, SlotsMarkDifferAndPropagate) {
  EXPECT_EQ(ApiMarkSlot(handle_, 0, 1), -1);
  EXPECT_EQ(ApiMarkSlot(handle_, 725, 1), -1);
  // An id outside the range counts as not differing, whereas a slot that was never set differs
  // even from 0.
  EXPECT_EQ(ApiSlotDiffers(handle_, 725, 1), 0);
  EXPECT_EQ(ApiSlotDiffers(handle_, 723, 0), 1);  // not set
  EXPECT_EQ(ApiMarkSlot(handle_, 723, 5), 0);
  EXPECT_EQ(ApiSlotDiffers(handle_, 723, 5), 0);
  // Without propagation the value is written, other slots keep theirs.
  ApiMarkSlot(handle_, kStgIdPaperSize, 77);
  ApiSetSlot(handle_, kStgIdDefaultSource, 1, 0);
  EXPECT_EQ(StgGetValue(handle_->context, kStgIdDefaultSource), 1u);
  EXPECT_EQ(Slot(kStgIdPaperSize), 77);
  // With propagation every set slot is read back from the context.
  ApiSetSlot(handle_, kStgIdDefaultSource, 2, 1);
  EXPECT_EQ(Slot(kStgIdPaperSize),
            static_cast<int32_t>(StgGetValue(handle_->context, kStgIdPaperSize)));
  // Slot 723 keeps its 5 through the propagation that replaced the 77.
  EXPECT_EQ(Slot(723), 5);
  // Required commands: all four slots.
  EXPECT_EQ(ApiCheckRequiredCommands(handle_), -1);
  ApiMarkSlot(handle_, kStgIdOrientation, 1);
  ApiMarkSlot(handle_, kStgIdOutPaperSize, 9);
  EXPECT_EQ(ApiCheckRequiredCommands(handle_), 0);
}

// The codes form groups of three: 1 to 3 without a booklet, 17 to 19 for booklet 1 and 20 to 22
// for booklet 2. The place within the group is kept: 17 is first in its group and becomes 20, and
// 19 is third and becomes 3. A code already in the right group stays, and an unknown booklet value
// such as 3 changes nothing.
TEST_F(PjlEngineTest, BindingForBooklet) {
  EXPECT_EQ(ApiBindingForBooklet(handle_, 3), 3);  // no booklet slot
  const struct {
    int32_t booklet;
    int32_t code;
    int32_t expected;
  } cases[] = {{0, 19, 3}, {1, 3, 19}, {1, 2, 18}, {2, 17, 20}, {2, 22, 22}, {0, 1, 1}, {3, 3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.booklet << " " << c.code);
    ApiMarkSlot(handle_, kApiBookletSlotId, c.booklet);
    EXPECT_EQ(ApiBindingForBooklet(handle_, c.code), c.expected);
  }
}

TEST_F(PjlEngineTest, ChangeTextIsGivenOnceWithGuards) {
  // A changed command: the constraint rules' result stands in the slots, and
  // the base says otherwise.
  int size = -1;
  ASSERT_EQ(ApiSetCommandBase(handle_, kBase, &size), 0);
  ApiTextBuffer change;
  ASSERT_EQ(ApiTextInit(&change), 0);
  ASSERT_EQ(ApiAppendSetLine(&change, "TRAY", "TRAY2"), 0);
  // Plants the pending text by hand. It comes from the library's allocator because the handle owns
  // it from here on, and the test does not free it. The extra zeroed byte is the terminator that
  // the copy below leaves out, and change_length has to count it.
  handle_->change_text = static_cast<char*>(StgAllocZero(static_cast<size_t>(change.length) + 1));
  std::memcpy(handle_->change_text, change.bytes, change.length);
  handle_->change_length = change.length + 1;
  ApiTextFree(&change);
  char small[4];
  // A buffer that is too small gets the needed size and leaves the text pending, so the caller can
  // retry.
  EXPECT_EQ(ApiGetCommandChange(handle_, sizeof small, small, &size), 1);
  EXPECT_EQ(size, handle_->change_length);
  std::vector<char> buffer(static_cast<size_t>(size) + 8, '\x5A');
  EXPECT_EQ(ApiGetCommandChange(handle_, size, buffer.data(), &size), 0);
  EXPECT_STREQ(buffer.data(), Line("TRAY", "TRAY2").c_str());
  for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i) EXPECT_EQ(buffer[i], '\x5A');
  // The successful read above used the text up, so the same call now reports nothing.
  EXPECT_EQ(ApiGetCommandChange(handle_, size, buffer.data(), &size), 0);
  EXPECT_EQ(size, 0);
}

TEST_F(PjlEngineTest, ValueListings) {
  int size = -1;
  const std::string base = std::string(kBase) + Line("NUP", "OFF") + Line("NUPENCLOSURE", "OFF") +
                           Line("COPIES", "1") + Line("DUPLEX", "OFF");
  ASSERT_GE(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
  // DUPLEX is also a printer option: its condition is read against the
  // model's support, which the demo model does not give for duplex.
  EXPECT_EQ(Listing(handle_, "DUPLEX", 0), (std::vector<std::string>{"OFF"}));
  // Hidden words are never listed.
  const std::vector<std::string> nup = Listing(handle_, "NUP", 0);
  // Counts the visible words, OFF included; adding a visible word to the command's table changes
  // this number.
  EXPECT_EQ(nup.size(), 19u);
  EXPECT_EQ(nup.front(), "2IN1P1");
  EXPECT_EQ(nup.back(), "OFF");
  // A number command: minimum, maximum, step.
  EXPECT_EQ(Listing(handle_, "COPIES", 0).size(), 3u);
  EXPECT_EQ(Listing(handle_, "COPIES", 1).size(), 3u);
  // Not a command, or only-selectable for a command the base did not give.
  EXPECT_TRUE(Listing(handle_, "MEMORYSIZE", 0).empty());
  EXPECT_TRUE(Listing(handle_, "BOOKLET", 1).empty());
  // The full listing does not need the command in the base, while the selectable one above does.
  EXPECT_EQ(Listing(handle_, "BOOKLET", 0),
            (std::vector<std::string>{"BOOKLETF", "BOOKLETC", "OFF"}));
  EXPECT_EQ(ApiGetCommandValue(nullptr, "COPIES", 0, 0, nullptr, &size), -1);
}

// The scale's limits are selectable only while the scale type is 1 (paper
// scale); the full listing does not ask. The description gives 25 to 400,
// step 1, and the demo rules keep both limits.
TEST_F(PjlEngineTest, ScaleLimitsAreSelectableOnlyWithPaperScale) {
  const std::vector<std::string> limits = {"25", "400", "1"};
  struct Case {
    const char* scale_type;
    std::vector<std::string> selectable;
  };
  const Case cases[] = {
      {"PAPERSCALE", limits},
      {"PAPERDEFSCALE", {}},
      {"OFF", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale_type);
    // 100 lies inside the range and equals neither limit, so a limit left behind by the trial
    // would show in the checks below.
    const std::string base = std::string(kBase) + Line("SCALETYPE", c.scale_type) +
                             Line("PAPERSCALEH", "100") + Line("PAPERSCALEW", "100");
    int size = -1;
    ASSERT_EQ(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
    for (const char* name : {"PAPERSCALEH", "PAPERSCALEW"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Listing(handle_, name, 0), limits);
      EXPECT_EQ(Listing(handle_, name, 1), c.selectable);
    }
    // Trying the limits put the scale back.
    EXPECT_EQ(StgGetValue(handle_->context, kStgIdScaleV), 100u);
    EXPECT_EQ(StgGetValue(handle_->context, kStgIdScaleH), 100u);
    EXPECT_EQ(Slot(kStgIdScaleV), 100);
  }
}

// A selectable listing finds its words by applying them to the live handle, so it must restore
// what it touched. The copies are taken after the base is set and hold the bytes themselves,
// because the trial works on the same memory.
TEST_F(PjlEngineTest, TheTrialLeavesEverythingAsItWas) {
  int size = -1;
  const std::string base = std::string(kBase) + Line("NUP", "OFF") + Line("NUPENCLOSURE", "OFF");
  ASSERT_GE(ApiSetCommandBase(handle_, base.c_str(), &size), 0);
  const std::vector<BYTE> flags(handle_->set_flags, handle_->set_flags + kApiSlotCount);
  const std::vector<int32_t> values(handle_->slot_values, handle_->slot_values + kApiSlotCount);
  const std::vector<BYTE> devmode(handle_->context->block->bytes,
                                  handle_->context->block->bytes + StgGetDevmodeSize());
  const BOOL modified = handle_->context->ws->modified;
  // Each word of the listing is tried on the slots and settings.
  const std::vector<std::string> selectable = Listing(handle_, "NUP", 1);
  EXPECT_EQ(handle_->context->ws->modified, modified);
  EXPECT_EQ(std::vector<BYTE>(handle_->set_flags, handle_->set_flags + kApiSlotCount), flags);
  EXPECT_EQ(std::vector<int32_t>(handle_->slot_values, handle_->slot_values + kApiSlotCount),
            values);
  EXPECT_EQ(std::vector<BYTE>(handle_->context->block->bytes,
                              handle_->context->block->bytes + StgGetDevmodeSize()),
            devmode);
  // Guards against an empty pass: with no selectable word, unchanged state would prove little.
  EXPECT_FALSE(selectable.empty());
}

}  // namespace
