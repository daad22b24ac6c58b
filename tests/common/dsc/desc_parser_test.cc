// The description parser: statement handlers, drops, files and the
// reference printer description.
#include "common/dsc/desc_parser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/dsc/desc_text.h"
#include "common/stg/item_table.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/spool/spooler.h"
#include "tests/support/demo_printer.h"
#include "tests/support/test_root.h"

namespace {

// DscFreeParseTree, not delete, is what releases a tree, so the deleter hands it over. unique_ptr
// skips its deleter for a null pointer, which lets Parse wrap the result of a failed parse as it
// is.
struct TreeDeleter {
  void operator()(DscParseTree* t) const { DscFreeParseTree(t); }
};
using Tree = std::unique_ptr<DscParseTree, TreeDeleter>;

// The length is passed beside the pointer and leaves out the string's own terminator, so the text
// ends exactly where the literal ends. That matters for the cut off case, where no newline follows
// the last statement. Many callers pass a temporary string and read names out of the tree
// afterwards, so the tree must not point into the text.
Tree Parse(const std::string& text) {
  return Tree(DscParseText(reinterpret_cast<const BYTE*>(text.data()), text.size()));
}

// Joins the recorded drops as "line reason", parted by "; ", in the order the tree holds them. Two
// drops would read "1 no member is open; 4 unknown keyword X". Comparing this one string checks
// count, order, line numbers and wording together, and an empty string means that nothing was
// dropped.
std::string Drops(const DscParseTree& t) {
  std::string s;
  for (const DscDrop& d : t.drops) {
    if (!s.empty()) s += "; ";
    s += std::to_string(d.line) + " " + d.reason;
  }
  return s;
}

// Collects the values in list order, which the tests compare because a node's current is a
// position in that list. Use it for members that hold a list: for Boolean, Numeric and String
// members options points to a single value record of another type, and the cast here would misread
// it.
std::vector<uint64_t> OptionValues(const DscNode* node) {
  std::vector<uint64_t> v;
  for (auto* o = static_cast<const DscOption*>(node->options); o != nullptr; o = o->next)
    v.push_back(o->value);
  return v;
}

// Returns the list entry itself, not a copy, or null when the value is absent. Callers cast the
// result to the paper, tray or font table type, whose common part is the DscOption at the front.
// The cast is right only if the member's kind matches the type.
const DscOption* FindOption(const DscNode* node, uint64_t value) {
  for (auto* o = static_cast<const DscOption*>(node->options); o != nullptr; o = o->next)
    if (o->value == value) return o;
  return nullptr;
}

// Uses EXPECT because gtest's ASSERT macros need a function that returns void. An unknown name
// therefore fails the test but still yields 0, and the caller's next comparison runs with that 0.
uint16_t Code(const char* name) {
  const StgSymbol* s = StgFindSymbolByName(name);
  EXPECT_NE(s, nullptr) << name;
  return s != nullptr ? s->value : 0;
}

// Looks in the member name table, not the symbol table that Code uses. The key is what a node
// stores in key and what conditions and group entries store to refer to a member; it is a
// different number from the setting id that FindNode takes.
uint16_t Key(const char* member) {
  const StgIdentName* i = StgFindIdentByName(member);
  EXPECT_NE(i, nullptr) << member;
  return i != nullptr ? i->key : 0;
}

// Members used below: paper size (setting 8), default source (13),
// orientation (7), print quality (14), copies (12), form name (20),
// staple (63) and collate (19).
constexpr char kPaper[] = "TVX_IDC_PRESET_CHOICE_PAPERSIZE";
constexpr char kTray[] = "TVX_IDC_PRESET_CONTROL20";
constexpr char kOrient[] = "TVX_IDC_PRESET_CHOICE_ORIENTATION";

// Each case is a whole text parsed on its own, so an open member never carries over into the next
// case. Several texts end with a member still open, and the expected strings show that this alone
// is not reported.
TEST(DescParser, EveryDropReason) {
  struct Case {
    const char* name;
    std::string text;
    std::string drops;
  };
  const std::string paper = "*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE: PickPage\n";
  const std::string copies = "*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: Numeric\n";
  // Each text is built to lose exactly one statement. For IDList{X Y} the expected drop names X
  // and says nothing of Y, so one statement gives one drop even when several of its names are
  // unknown.
  const Case cases[] = {
      {"unknown keyword", "*Frobnicate: 1\n", "1 unknown keyword Frobnicate"},
      {"invalid statement", "*A: \"(\"\n", "1 parenthesis or brace inside quotes"},
      {"cut off", "*FileVersion: \"1\"", "1 cut off by the end of the file"},
      {"second OpenUI", paper + copies, "2 OpenUI while TVX_IDC_PRESET_CHOICE_PAPERSIZE is open"},
      {"OpenUI without star", "*OpenUI TVX_IDC_PRESET_SPIN_COPIES: Numeric\n",
       "1 OpenUI member must start with '*'"},
      {"OpenUI unknown member", "*OpenUI *TVX_Nothing: PickOne\n", "1 unknown member TVX_Nothing"},
      {"unknown Identity member", "*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: Identity *TVX_No\n",
       "1 unknown Identity member TVX_No"},
      {"CloseUI with nothing open", "*CloseUI: *X\n", "1 CloseUI with no member open"},
      {"member statement with nothing open", "*NumericValue: 1 \"1 2 3 4\"\n",
       "1 no member is open"},
      {"Default unknown option", paper + "*DefaultTVX_IDC_PRESET_CHOICE_PAPERSIZE: TDM_NOPE\n",
       "2 unknown default option TDM_NOPE"},
      {"Default on Numeric", copies + "*DefaultTVX_IDC_PRESET_SPIN_COPIES: True\n",
       "2 Default does not apply to this member's kind"},
      {"unknown option", paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDM_NOPE: \"x\"\n",
       "2 unknown option TDM_NOPE"},
      {"repeated option",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"again\"\n",
       "3 option TDMPAPERSIZE_A4 is already in the list"},
      {"option on Numeric", copies + "*TVX_IDC_PRESET_SPIN_COPIES TDMPAPERSIZE_A4: \"x\"\n",
       "2 option statement for a member without options"},
      {"option list without IDList", paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE: {A}\n",
       "2 option list without IDList"},
      {"option list of unknown names", paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE: IDList{X Y}\n",
       "2 unknown option X"},
      {"NumericValue on a list", paper + "*NumericValue: 1 \"1\"\n",
       "2 NumericValue for a non-Numeric member"},
      {"StringValue on Numeric", copies + "*StringValue: 8 ASCII\n",
       "2 StringValue for a non-String member"},
      {"PageValue without option", paper + "*PageValue: 600 TDMORIENTATION_PORTRAIT\n",
       "2 PageValue without an option name"},
      {"PageValue option not declared",
       paper + "*PageValue x TDMPAPERSIZE_A4: 600 TDMORIENTATION_PORTRAIT \"1 2 3 4\"\n",
       "2 option TDMPAPERSIZE_A4 is not in the member's list"},
      {"PageValue resolution 0",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*PageValue x TDMPAPERSIZE_A4: 0 TDMORIENTATION_PORTRAIT \"1\"\n",
       "3 PageValue without a resolution"},
      {"PageValue unknown orientation",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*PageValue x TDMPAPERSIZE_A4: 600 Sideways \"1\"\n",
       "3 PageValue with unknown orientation Sideways"},
      {"PageValue unknown member",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*PageValue x TDMPAPERSIZE_A4: 600 TDMORIENTATION_PORTRAIT *TVX_No True \"1\"\n",
       "3 PageValue with unknown member TVX_No"},
      {"PageMMValue without numbers",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*PageMMValue x TDMPAPERSIZE_A4: 2100 2970\n",
       "3 PageMMValue without quoted numbers"},
      {"SlotPaper on a paper member",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*SlotPaper x TDMPAPERSIZE_A4: {TDMPAPERSIZE_A4}\n",
       "3 SlotPaper for a member of another kind"},
      {"SlotPaper unknown paper",
       "*OpenUI *TVX_IDC_PRESET_CONTROL20: PickSlot\n"
       "*TVX_IDC_PRESET_CONTROL20 TDMDEFAULTSOURCE_UPPER: \"Tray 1\"\n"
       "*SlotPaper x TDMDEFAULTSOURCE_UPPER: {TDMPAPERSIZE_A4 TDM_NOPE}\n",
       "3 SlotPaper with unknown paper TDM_NOPE"},
      {"TTFS without IDList",
       "*OpenUI *TVX_HFFontName: FontTbl\n*TVX_HFFontName TDMPAPERSIZE_A4: \"t\"\n"
       "*TTFS x TDMPAPERSIZE_A4: {{\"a\" \"b\"}}\n",
       "3 TTFS without IDList"},
      {"PageValue without value",
       paper + "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
               "*PageValue x TDMPAPERSIZE_A4:\n",
       "3 PageValue without a value"},
      {"OptionCommand without brace", paper + "*OptionCommand: \"a\" \"b\"\n",
       "2 OptionCommand without '{'"},
      {"library name without text", "*UIResDLLName: TAVORES.DLL\n",
       "1 library name without quoted text"},
      {"CommandString without text", "*CommandString 3: \"\"\n",
       "1 CommandString without quoted text"},
      {"font list without IDList", "*DeviceFonts: {{\"Courier\" 1}}\n",
       "1 font list without IDList"},
      {"unknown command group", "*CommandGroup: JobMiddle {Type: FontType}\n",
       "1 unknown command group JobMiddle"},
      {"command group without block", "*CommandGroup: JobStart\n", "1 CommandGroup without '{'"},
      {"rule statement number 0", "*Judge 0: TVX_IDC_PRESET_SPIN_COPIES == 1\n",
       "1 Judge number is 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t = Parse(c.text);
    // Losing its only statement does not make a parse fail: the tree must exist and carry the
    // drop. A null tree would mean that the parse itself failed.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Drops(*t), c.drops);
  }
}

TEST(DescParser, CommandBlocksTooDeepAreDropped) {
  std::string deep = "*CommandGroup: JobStart {";
  for (int i = 0; i < 40; ++i) deep += " Command: NULL {";
  deep += " Type: FontType";
  for (int i = 0; i < 40; ++i) deep += " }";
  deep += " }\n";
  Tree t = Parse(deep);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "1 command blocks nested too deeply");
  // The group is given up as a whole. No partly built tree may stay in the header once the inner
  // blocks have been refused.
  EXPECT_EQ(t->header.job_start, nullptr);
}

// The same member is opened with each kind word, so the kind must come from the statement's value
// and not from the member. Words that are not known fall back to 0x1 without a drop.
TEST(DescParser, OpenUIKinds) {
  struct Case {
    const char* value;
    uint16_t kind;
  };
  // The kinds are bit sets. PickPage, PickSlot and FontTbl carry the PickOne bit plus one of their
  // own, as in 0x101 = 0x1 | 0x100, and a '|' ORs words together: 0x4 | 0x2000 = 0x2004, with or
  // without blanks around the bar. The overlong word starts with PickPage yet must give 0x1, so a
  // word must not be cut down until it matches.
  const Case cases[] = {
      {"PickOne", 0x1},
      {"PickMany", 0x2},
      {"Boolean", 0x4},
      {"Numeric", 0x8},
      {"String", 0x10},
      {"PickPage", 0x101},
      {"PickSlot", 0x201},
      {"FontTbl", 0x401},
      {"PickOne|TypeUnknown", 0x2001},
      {"Boolean | TypeUnknown", 0x2004},
      {"Whatever", 0x1},
      {"PickPageButLongerThan15", 0x1},
      {"", 0x1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Tree t = Parse(std::string("*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: ") + c.value +
                   "\n*CloseUI: *TVX_IDC_PRESET_SPIN_COPIES\n");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Drops(*t), "");
    const DscNode* n = t->FindNode(12);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->kind, c.kind);
    EXPECT_EQ(n->setting_id, 12);
    EXPECT_EQ(n->key, Key("TVX_IDC_PRESET_SPIN_COPIES"));
    // slots_low is indexed by the setting id minus one, so setting 12 sits at index 11. FindNode
    // takes the id itself.
    EXPECT_EQ(t->header.slots_low[11], n);
  }
}

// Both Default statements come before the options they name, so the parser has to keep the wanted
// value and find its position later. The first default turns up in the list, the second never
// does.
TEST(DescParser, OptionsDefaultsAndCloseUI) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_PRESET_CHOICE_ORIENTATION: PickOne\n"
      "*DefaultTVX_IDC_PRESET_CHOICE_ORIENTATION: TDMORIENTATION_LANDSCAPE\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_PORTRAIT: \"Portrait\"\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_LANDSCAPE:\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_LANDSCAPE: \"again\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*OpenUI *TVX_IDC_PRESET_CONTROL20: PickSlot\n"
      "*DefaultTVX_IDC_PRESET_CONTROL20: TDMDEFAULTSOURCE_MANUAL\n"
      "*TVX_IDC_PRESET_CONTROL20: IDList{ TDMDEFAULTSOURCE_UPPER\n"
      "   {TDMDEFAULTSOURCE_LOWER \"Tray 2\"} TDM_NOPE TDMDEFAULTSOURCE_UPPER }\n"
      "*CloseUI: *TVX_IDC_PRESET_CONTROL20\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "5 option TDMORIENTATION_LANDSCAPE is already in the list");
  const DscNode* orient = t->FindNode(7);
  ASSERT_NE(orient, nullptr);
  EXPECT_EQ(OptionValues(orient), (std::vector<uint64_t>{Code("TDMORIENTATION_PORTRAIT"),
                                                         Code("TDMORIENTATION_LANDSCAPE")}));
  auto* first = static_cast<const DscOption*>(orient->options);
  EXPECT_STREQ(first->text, "Portrait");
  EXPECT_EQ(first->next->text, nullptr);  // empty value: no text
  EXPECT_EQ(orient->current, 1);          // the default's position
  // NodeValue turns the position into the option's value: current is 1, and entry 1 of the list is
  // the landscape option.
  EXPECT_EQ(t->NodeValue(7), Code("TDMORIENTATION_LANDSCAPE"));

  const DscNode* tray = t->FindNode(13);
  ASSERT_NE(tray, nullptr);
  EXPECT_EQ(OptionValues(tray), (std::vector<uint64_t>{Code("TDMDEFAULTSOURCE_UPPER"),
                                                       Code("TDMDEFAULTSOURCE_LOWER")}));
  // A list may mix bare names with groups in braces. The group gives its option a text, and the
  // line break before it is only a separator.
  EXPECT_STREQ(static_cast<const DscOption*>(tray->options)->next->text, "Tray 2");
  EXPECT_EQ(tray->current, 0);  // the default is not among the options
  // Two options for each of the two members. The refused repeats and the unknown name are not
  // counted.
  EXPECT_EQ(t->option_count, 4u);
  EXPECT_EQ(t->node_count, 2u);
}

// A comma is no name and must not disturb the reading of the list. The name after the closing
// brace is the probe: it would show up as a second option if the parser ran past the end of the
// list.
TEST(DescParser, AStrayDelimiterNeverClosesAnIdList) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_PRESET_CONTROL20: PickSlot\n"
      "*TVX_IDC_PRESET_CONTROL20: IDList{TDMDEFAULTSOURCE_UPPER ,} TDMDEFAULTSOURCE_LOWER\n"
      "*CloseUI: *TVX_IDC_PRESET_CONTROL20\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(OptionValues(t->FindNode(13)), (std::vector<uint64_t>{Code("TDMDEFAULTSOURCE_UPPER")}));
}

// These three kinds keep one value record in options instead of a list, each with its own type. A
// cast to the wrong one would compile, so it has to follow the kind given in the OpenUI statement.
TEST(DescParser, BooleanNumericAndStringValues) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_MARK_CONTROL10: Boolean\n"
      "*DefaultTVX_IDC_MARK_CONTROL10: True\n"
      "*TVX_IDC_MARK_CONTROL10 True: \"Staple\"\n"
      "*TVX_IDC_MARK_CONTROL10 False: \"No staple\"\n"
      "*TVX_IDC_MARK_CONTROL10 True: \"Staple on\"\n"
      "*CloseUI: *TVX_IDC_MARK_CONTROL10\n"
      "*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: Numeric\n"
      "*NumericValue: 9 \"7 1 2 3 4 5 6 8 99\"\n"
      "*NumericValue: -3 \"-1\n 20\n 1 999\"\n"
      "*CloseUI: *TVX_IDC_PRESET_SPIN_COPIES\n"
      "*OpenUI *TVX_IDC_BASIC_CONTROL8: String\n"
      "*StringValue: 31 Capital|ShowSmall\n"
      "*DefaultTVX_IDC_BASIC_CONTROL8: TDMPAPERSIZE_A4\n"
      "*CloseUI: *TVX_IDC_BASIC_CONTROL8\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "");
  auto* b = static_cast<const DscBooleanValue*>(t->FindNode(63)->options);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->value, 1u);
  // A second True statement replaces the text of the first and is not a drop, unlike a repeated
  // option in a list.
  EXPECT_STREQ(b->true_text, "Staple on");
  EXPECT_STREQ(b->false_text, "No staple");
  EXPECT_EQ(t->NodeValue(63), 1);

  // Each NumericValue statement starts from zero.
  auto* n = static_cast<const DscNumericValue*>(t->FindNode(12)->options);
  ASSERT_NE(n, nullptr);
  // The number in front of the quotes goes to before, the quoted ones to first, current, minimum
  // and maximum in that order. Line breaks inside the quotes separate numbers just as blanks do.
  EXPECT_EQ(n->before, -3);
  EXPECT_EQ(n->first, -1);
  EXPECT_EQ(n->current, 20);
  EXPECT_EQ(n->minimum, 1);
  EXPECT_EQ(n->maximum, 999);
  // The first statement had put 4 here, being the fifth number of "7 1 2 3 4 5 6 8 99". The second
  // one gives four quoted numbers, so a leftover 4 would show that the record was not cleared.
  EXPECT_EQ(n->fifth, 0);
  // For a Numeric member NodeValue gives the number held in the record's current, not a position
  // in a list.
  EXPECT_EQ(t->NodeValue(12), 20);

  auto* s = static_cast<const DscStringValue*>(t->FindNode(20)->options);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->max_length, 31);
  // The words joined by '|' end up in two separate fields, char_type and display_type, rather than
  // in one combined number.
  EXPECT_EQ(s->char_type, 8);
  EXPECT_EQ(s->display_type, 0x400);
  // For a String member the default's code is stored as the value itself, since there is no list
  // to hold a position in. Code returns an unsigned number; the cast makes it signed 16-bit, so
  // that a code above 32767 would still compare equal.
  EXPECT_EQ(s->value, static_cast<int16_t>(Code("TDMPAPERSIZE_A4")));
}

// No number stands before the quotes, so before stays 0. Nine numbers are given for eight fields
// and the last, 9, is left out. The member is never closed, yet its node and value can already be
// read.
TEST(DescParser, NumericValueKeepsAllEightNumbers) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: Numeric\n"
      "*NumericValue: \"1 2 3 4 5 6 7 8 9\"\n");
  ASSERT_NE(t, nullptr);
  auto* n = static_cast<const DscNumericValue*>(t->FindNode(12)->options);
  EXPECT_EQ((std::vector<int>{n->before, n->first, n->current, n->minimum, n->maximum, n->fifth,
                              n->sixth, n->seventh, n->eighth}),
            (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// Opens one member three times, as base, as number 2 and as base again, and opens another as its
// Identity. Four nodes come out of this, but there is just one option list, held by the first base
// node.
TEST(DescParser, AlternativeAndIdentityNodesShareOptions) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_PRESET_CHOICE_ORIENTATION: PickOne\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_PORTRAIT: \"P\"\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_LANDSCAPE: \"L\"\n"
      "*DefaultTVX_IDC_PRESET_CHOICE_ORIENTATION: TDMORIENTATION_LANDSCAPE\n"
      "*OptionCommand: {\"<1B>O\" \"<1B>o\"}\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*OpenUI *TVX_IDC_PRESET_CHOICE_ORIENTATION 2: Boolean\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMPAPERSIZE_A4: \"to the base\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*OpenUI *TVX_PrintQuality: Identity *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*CloseUI: *TVX_PrintQuality\n"
      "*OpenUI *TVX_IDC_PRESET_CHOICE_ORIENTATION: PickOne\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_PORTRAIT: \"dup\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_ORIENTATION\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "13 option TDMORIENTATION_PORTRAIT is already in the list");
  std::vector<const DscNode*> nodes;
  for (const DscNode* n = t->header.node_list; n != nullptr; n = n->next) nodes.push_back(n);
  // The checks below index into this vector, so a wrong count has to stop the test here. The order
  // is that of the OpenUI statements.
  ASSERT_EQ(nodes.size(), 4u);
  const DscNode* base = nodes[0];
  const DscNode* alt = nodes[1];
  const DscNode* identity = nodes[2];
  const DscNode* second_base = nodes[3];
  // The alternative node copies the base node, numbered, sharing its list
  // and command; its statements went to the base node's list.
  EXPECT_EQ(alt->alternative, 2);
  // The alternative's block says Boolean, but the copy keeps the base node's PickOne. The kind
  // written there has no effect.
  EXPECT_EQ(alt->kind, base->kind);
  EXPECT_EQ(alt->options, base->options);
  EXPECT_EQ(alt->command, base->command);
  EXPECT_EQ(alt->current, 1);  // an index below the count stays
  // Portrait and landscape from the first block, and the paper size code that was declared inside
  // the alternative's block.
  EXPECT_EQ(OptionValues(base).size(), 3u);
  // <1B> in the description stands for the byte with that hexadecimal value, so the five
  // characters "<1B>O" become two bytes.
  EXPECT_STREQ(base->command->first, "\x1bO");
  EXPECT_STREQ(base->command->second, "\x1bo");
  // The Identity node shares the other member's list and ORs its kind in.
  EXPECT_EQ(identity->alternative, Key(kOrient));
  // The Identity bit 0x1000 together with the other member's PickOne bit 0x1. The handlers can
  // then treat the node like the list member it shares with.
  EXPECT_EQ(identity->kind, 0x1001);
  EXPECT_EQ(identity->options, base->options);
  EXPECT_EQ(identity->setting_id, 14);
  EXPECT_EQ(t->header.slots_low[13], identity);
  // A second block without a number makes a second base node whose
  // statements still go to the first one.
  EXPECT_EQ(second_base->alternative, 0);
  EXPECT_EQ(second_base->options, nullptr);
  EXPECT_EQ(t->option_count, 3u);
}

// A list is one list however many nodes hold it: options added through an
// Identity member join the other member's list, where a repeated value is
// refused; an Identity of a member whose list is still empty starts its own.
TEST(DescParser, OptionsAddedThroughASharedList) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_PRESET_CHOICE_ORIENTATION: PickOne\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_PORTRAIT: \"P\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*OpenUI *TVX_PrintQuality: Identity *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*TVX_PrintQuality TDMORIENTATION_LANDSCAPE: \"L\"\n"
      "*TVX_PrintQuality TDMORIENTATION_PORTRAIT: \"again\"\n"
      "*DefaultTVX_PrintQuality: TDMORIENTATION_LANDSCAPE\n"
      "*CloseUI: *TVX_PrintQuality\n"
      "*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE: PickPage\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n"
      "*OpenUI *TVX_OptionDuplex: Identity *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n"
      "*TVX_OptionDuplex TDMPAPERSIZE_A4: \"own\"\n"
      "*PageMMValue TVX_OptionDuplex TDMPAPERSIZE_A4: \"2100 2970\"\n"
      "*CloseUI: *TVX_OptionDuplex\n"
      "*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE: PickPage\n"
      "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"base\"\n"
      "*PageMMValue TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"1 2\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "6 option TDMORIENTATION_PORTRAIT is already in the list");
  const DscNode* orient = t->FindNode(7);
  const DscNode* quality = t->FindNode(14);
  ASSERT_NE(orient, nullptr);
  ASSERT_NE(quality, nullptr);
  EXPECT_EQ(quality->options, orient->options);
  EXPECT_EQ(OptionValues(orient), (std::vector<uint64_t>{Code("TDMORIENTATION_PORTRAIT"),
                                                         Code("TDMORIENTATION_LANDSCAPE")}));
  EXPECT_EQ(quality->current, 1);  // the default's position in the shared list

  // The slot holds the newest base node; the first holds the list.
  const DscNode* paper = t->header.node_list;
  while (paper != nullptr && paper->setting_id != 8) paper = paper->next;
  // FindNode also takes ids far above those kept in slots_low, such as 10014 for this member.
  const DscNode* duplex = t->FindNode(10014);
  ASSERT_NE(paper, nullptr);
  ASSERT_NE(duplex, nullptr);
  ASSERT_NE(paper->options, nullptr);
  // The paper member had no option yet when the Identity was opened, so there was no list to
  // share. That is why both members can hold the same paper code without a drop, and why each
  // keeps sizes of its own.
  EXPECT_NE(duplex->options, paper->options);
  auto* own = reinterpret_cast<const DscPaperOption*>(duplex->options);
  auto* base = reinterpret_cast<const DscPaperOption*>(paper->options);
  EXPECT_STREQ(own->head.text, "own");
  // PageMMValue names the option it applies to, but which list is searched depends on the open
  // member. The 2100 must reach the Identity's own entry, and the 1 given later must reach the
  // paper member's entry.
  EXPECT_EQ(own->width, 2100);
  EXPECT_STREQ(base->head.text, "base");
  EXPECT_EQ(base->width, 1);
  // Two in the shared orientation list, one in the Identity's own list and one in the paper list.
  EXPECT_EQ(t->option_count, 4u);
}

// Covers the three kinds whose options carry more than a value and a text. Extra data attaches to
// an option that is already in the list, so the option statement has to come before its PageValue,
// PageMMValue, SlotPaper or TTFS.
TEST(DescParser, PaperGeometryTraysAndFontTables) {
  Tree t = Parse(
      "*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE: PickPage\n"
      "*PageValue x TDMPAPERSIZE_A4: 600 TDMORIENTATION_PORTRAIT \"1 1 1 1\"\n"
      "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
      "*PageMMValue x TDMPAPERSIZE_A4: \"2100 2970\"\n"
      "*PageValue x TDMPAPERSIZE_A4: TDMPRINTQUALITY_600 TDMORIENTATION_PORTRAIT "
      "\"236 236 4488 6542 9 -8 77\"\n"
      "*PageValue x TDMPAPERSIZE_A4: 1200 TDMORIENTATION_LANDSCAPE "
      "*TVX_IDC_MASTERPRINT2_CONTROL26 True \"1 2\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n"
      "*OpenUI *TVX_IDC_PRESET_CONTROL20: PickSlot\n"
      "*TVX_IDC_PRESET_CONTROL20 TDMDEFAULTSOURCE_UPPER: \"Tray 1\"\n"
      "*TVX_IDC_PRESET_CONTROL20 TDMDEFAULTSOURCE_LOWER: \"Tray 2\"\n"
      "*SlotPaper x TDMDEFAULTSOURCE_UPPER: {TDMPAPERSIZE_A4 TDMPAPERSIZE_A3}\n"
      "*SlotPaper x TDMDEFAULTSOURCE_LOWER: { TDMPAPERSIZE_A4\n  TDMPAPERSIZE_A3\n }\n"
      "*CloseUI: *TVX_IDC_PRESET_CONTROL20\n"
      "*OpenUI *TVX_HFFontName: FontTbl\n"
      "*TVX_HFFontName TDMPAPERSIZE_A4: \"Table\"\n"
      "*TTFS x TDMPAPERSIZE_A4: IDList{{\"Arial\" \"Helvetica\"} {\"Times\" \"Roman\"}"
      " {\"Lone\"} {\"Next\" \"Group\"}}\n"
      "*CloseUI: *TVX_HFFontName\n");
  ASSERT_NE(t, nullptr);
  // The PageValue before the option existed is lost.
  EXPECT_EQ(Drops(*t), "2 option TDMPAPERSIZE_A4 is not in the member's list");
  auto* a4 =
      reinterpret_cast<const DscPaperOption*>(FindOption(t->FindNode(8), Code("TDMPAPERSIZE_A4")));
  ASSERT_NE(a4, nullptr);
  EXPECT_EQ(a4->width, 2100);
  EXPECT_EQ(a4->length, 2970);
  const DscPrintableArea* row = a4->areas;
  ASSERT_NE(row, nullptr);
  // The resolution may be a symbol or a plain number. This row stores the symbol's code, while the
  // next row, written with 1200, stores 1200 itself.
  EXPECT_EQ(row->resolution, Code("TDMPRINTQUALITY_600"));
  EXPECT_EQ(row->orientation, Code("TDMORIENTATION_PORTRAIT"));
  EXPECT_EQ(row->condition_key, 0);
  // Seven numbers were given and a row has room for six, so the trailing 77 is left out.
  EXPECT_EQ((std::vector<int>(row->numbers, row->numbers + 6)),
            (std::vector<int>{236, 236, 4488, 6542, 9, -8}));
  row = row->next;
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->resolution, 1200);
  // A member name and a value between the orientation and the numbers make the row conditional:
  // the member's key is stored, and True becomes 1. The row before has no condition, which is
  // stored as key 0.
  EXPECT_EQ(row->condition_key, Key("TVX_IDC_MASTERPRINT2_CONTROL26"));
  EXPECT_EQ(row->condition_value, 1);
  EXPECT_EQ(row->numbers[1], 2);
  EXPECT_EQ(row->next, nullptr);

  const DscNode* trays = t->FindNode(13);
  auto* upper =
      reinterpret_cast<const DscTrayOption*>(FindOption(trays, Code("TDMDEFAULTSOURCE_UPPER")));
  auto* lower =
      reinterpret_cast<const DscTrayOption*>(FindOption(trays, Code("TDMDEFAULTSOURCE_LOWER")));
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  // Checked before papers is indexed. The second tray has the same two sizes spread over several
  // lines, so equal results show that line breaks inside the braces change nothing.
  ASSERT_EQ(upper->count, 2);
  ASSERT_EQ(lower->count, 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(upper->papers[i], lower->papers[i]);
  EXPECT_EQ(upper->papers[1], Code("TDMPAPERSIZE_A3"));

  auto* table = reinterpret_cast<const DscFontTableOption*>(
      FindOption(t->FindNode(115), Code("TDMPAPERSIZE_A4")));
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->count, 2);  // the group without its second string ends the list
  // In each group the first string goes to names and the second to pairs, at the same index.
  EXPECT_STREQ(table->names[1], "Times");
  EXPECT_STREQ(table->pairs[1], "Roman");
}

TEST(DescParser, HeaderStatements) {
  Tree t = Parse(
      "*FileVersion: \"7.70 build 123456\"\n"
      "*UIResDLLName: \"TAVORES.DLL\"\n"
      "*ExcDepDLLName: \"TAVODEP.DLL\"\n"
      "*CommandString 12: \"@PJL SET COPIES=%\"1%\"<0D0A>\"\n"
      "*CommandString 0=zero: \"x\"\n"
      "*DeviceFonts: IDList{{\"Courier\" 5} {\"Letter Gothic\"}\n {\"Prestige\" -7}}\n"
      "*FontCartridge: IDList{{\"Cart A\" 1}\n{\"Cart B\" 2}}\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "");
  // The version is kept as written, with its opening quote, and cut to 14 characters to fit a
  // buffer of 15 with the terminator. Here the cut falls after "12", so the closing quote is lost
  // as well.
  EXPECT_EQ(std::u16string(t->header.file_version), u"\"7.70 build 12");
  EXPECT_EQ(std::u16string(t->header.ui_res_dll_name), u"TAVORES.DLL");
  EXPECT_EQ(std::u16string(t->header.exc_dep_dll_name), u"TAVODEP.DLL");
  ASSERT_EQ(t->command_strings.count, 2u);
  const DscCommandString* cs = t->command_strings.head;
  EXPECT_EQ(cs->number, 12);
  // Inside the quotes, %" stands for a quote character and does not end the string, and <0D0A>
  // gives two bytes in one group.
  EXPECT_STREQ(cs->text, "@PJL SET COPIES=\"1\"\r\n");
  // The text has 21 characters: 16 up to the equals sign, 3 for the quoted 1 and 2 for the line
  // end. The length is one more, so it includes the terminator.
  EXPECT_EQ(cs->length, 22);
  // Number 0 is accepted for a CommandString, while a Judge with number 0 is dropped. The "=zero"
  // part is a name and does not affect the number.
  EXPECT_EQ(cs->next->number, 0);

  // Groups may be parted by a line break, the font number may be missing, which gives 0, and it
  // may be negative.
  ASSERT_EQ(t->header.device_font_count, 3u);
  EXPECT_EQ(t->header.device_fonts[0]->font_id, 5);
  EXPECT_STREQ(t->header.device_fonts[1]->name, "Letter Gothic");
  EXPECT_EQ(t->header.device_fonts[1]->font_id, 0);
  EXPECT_EQ(t->header.device_fonts[2]->font_id, -7);
  ASSERT_EQ(t->header.font_cartridge_count, 2u);
  EXPECT_STREQ(t->header.font_cartridge[1]->name, "Cart B");
}

// Covers how nested command blocks become trees. A tree has a condition, a taken list and an
// otherwise list, and a nested Command is an entry that points to a further tree. Parts that
// cannot be used inside a group are left out without a drop.
TEST(DescParser, CommandGroups) {
  Tree t = Parse(
      "*Judge 4=IsColor: TVX_IDC_PRESET_CONTROL24 == TDMCOLOR_COLOR\n"
      "*CommandString 3: \"@PJL ENTER LANGUAGE\"\n"
      "*CommandGroup: JobStart {\n"
      "  Type: StringType 3\n"
      "  Type: GroupType TVX_IDC_PRESET_CHOICE_PAPERSIZE 2\n"
      "  Type: GroupType TVX_Nothing 2\n"
      "  Type: GroupType TVX_IDC_PRESET_SPIN_COPIES\n"
      "  Type: StringType 0\n"
      "  Command: NULL { Type: FontType }\n"
      "  Command: IsColor { Type: StringType 3 }\n"
      "  ElseIf: Judge4 { Type: FontType } Else { Type: StringType 3 }\n"
      "  Command: Judge4 { Type: FontType } Else { Type: FontType }\n"
      "  Command: NULL { }\n"
      "}\n"
      "*CommandGroup: PageEnd { Type: FontType }\n"
      "*CommandGroup: PageEnd { Bogus: x }\n"
      "*CommandGroup: DocReset { Type: FontType } Type: StringType 3\n");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Drops(*t), "");
  EXPECT_EQ(t->header.page_end, nullptr);  // replaced by an empty block
  ASSERT_NE(t->header.doc_reset, nullptr);
  // JobStart and DocReset. PageEnd was set once and then emptied, so it no longer counts.
  EXPECT_EQ(t->CommandGroupCount(), 2u);

  const DscCommandTree* job = t->header.job_start;
  ASSERT_NE(job, nullptr);
  // The group's own tree has no condition, marked by reference 0, and keeps its entries in taken.
  // This is why a Judge may not have the number 0.
  EXPECT_EQ(job->condition_ref, 0u);
  EXPECT_EQ(job->otherwise, nullptr);
  std::vector<const DscCommandEntry*> e;
  for (const DscCommandEntry* x = job->taken; x != nullptr; x = x->next) e.push_back(x);
  // Of the items in the block, the GroupType with the unknown member, StringType 0 and the empty
  // Command leave no entry. The ElseIf is no entry of its own here either, as it hangs below the
  // Command before it. That leaves one StringType, two GroupTypes and three Commands.
  ASSERT_EQ(e.size(), 6u);
  EXPECT_EQ(e[0]->kind, kDscEntryStringType);
  // The field called length holds the number written after StringType.
  EXPECT_EQ(reinterpret_cast<const DscStringTypeEntry*>(e[0])->length, 3u);
  ASSERT_EQ(e[1]->kind, kDscEntryGroupType);
  auto* group = reinterpret_cast<const DscGroupTypeEntry*>(e[1]);
  EXPECT_EQ(group->member_key, Key(kPaper));
  EXPECT_EQ(group->number, 2);
  ASSERT_EQ(e[2]->kind, kDscEntryGroupType);  // the unknown member's entry is gone
  // A GroupType without a number is kept, with 0 in its place.
  EXPECT_EQ(reinterpret_cast<const DscGroupTypeEntry*>(e[2])->number, 0);

  // Command NULL: a conditional entry without condition holding one FontType.
  ASSERT_EQ(e[3]->kind, kDscEntryConditional);
  const DscCommandTree* plain = reinterpret_cast<const DscConditionalEntry*>(e[3])->tree;
  EXPECT_EQ(plain->condition_ref, 0u);
  ASSERT_NE(plain->taken, nullptr);
  EXPECT_EQ(plain->taken->kind, kDscEntryFontType);
  EXPECT_EQ(plain->taken->next, nullptr);
  EXPECT_EQ(plain->otherwise, nullptr);

  // Command by Judge name, then ElseIf with its own Else.
  const DscCommandTree* cond = reinterpret_cast<const DscConditionalEntry*>(e[4])->tree;
  // The block names its condition as IsColor, which the Judge statement tied to number 4. The
  // ElseIf writes Judge4 instead, and both forms must give the same reference.
  EXPECT_EQ(cond->condition_ref, 4u);
  EXPECT_EQ(cond->taken->kind, kDscEntryStringType);
  ASSERT_NE(cond->otherwise, nullptr);
  // An ElseIf has no form of its own in the tree. It is stored as the single entry of otherwise, a
  // conditional entry whose tree has its own condition, taken and otherwise. A longer chain would
  // therefore nest deeper with each step.
  ASSERT_EQ(cond->otherwise->kind, kDscEntryConditional);
  EXPECT_EQ(cond->otherwise->next, nullptr);
  const DscCommandTree* elseif =
      reinterpret_cast<const DscConditionalEntry*>(cond->otherwise)->tree;
  EXPECT_EQ(elseif->condition_ref, 4u);
  EXPECT_EQ(elseif->taken->kind, kDscEntryFontType);
  ASSERT_NE(elseif->otherwise, nullptr);
  EXPECT_EQ(elseif->otherwise->kind, kDscEntryStringType);

  const DscCommandTree* with_else = reinterpret_cast<const DscConditionalEntry*>(e[5])->tree;
  EXPECT_EQ(with_else->condition_ref, 4u);
  ASSERT_NE(with_else->otherwise, nullptr);
  EXPECT_EQ(with_else->otherwise->kind, kDscEntryFontType);
}

// Feeds statements to the dispatcher one at a time, without DscParseText, so that the parser's
// state can be looked at in between. The same parser and statement are reused throughout, as in a
// real text.
TEST(DescParser, MembersCloseAndKeywordCacheResets) {
  DscParseTree tree;
  DscParser parser(&tree);
  DscStatement st;
  ASSERT_TRUE(st.Init());
  // Reads exactly one statement into the shared st and dispatches it. The result is 0 when the
  // statement was handled and 3 when it was dropped.
  auto run = [&](const std::string& text) {
    DscTextReader reader(reinterpret_cast<const BYTE*>(text.data()), text.size());
    std::string reason;
    EXPECT_EQ(reader.Read(st, &reason), kDscReadStatement);
    return DscDispatchStatement(parser, st);
  };
  EXPECT_EQ(run("*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: Numeric\n"), 0);
  EXPECT_EQ(parser.keyword_cache, 2);
  EXPECT_EQ(parser.open_member, "TVX_IDC_PRESET_SPIN_COPIES");
  EXPECT_EQ(run("*NumericValue: \"1 2\"\n"), 0);
  EXPECT_EQ(parser.keyword_cache, 4);
  EXPECT_EQ(run("*CloseUI: *TVX_IDC_PRESET_SPIN_COPIES\n"), 0);
  // CloseUI clears the cached keyword together with the open member. The same NumericValue that
  // worked two calls earlier must now be refused, which the next run checks.
  EXPECT_EQ(parser.keyword_cache, 0);
  EXPECT_TRUE(parser.open_member.empty());
  EXPECT_EQ(run("*NumericValue: \"1 2\"\n"), 3);
  EXPECT_EQ(run("*Nothing: 1\n"), 3);
  EXPECT_EQ(parser.keyword_cache, 0);
  // One for the NumericValue without an open member and one for the unknown keyword: each result
  // of 3 has left a drop in the tree.
  EXPECT_EQ(tree.drops.size(), 2u);
}

class DescParserFiles : public ::testing::Test {
 protected:
  // Maps a host directory to the drive letters the parser sees, so "c/drv/a.dsc" written here is
  // opened as C:\drv\a.dsc below.
  tavo_test::TestRoot root_;
};

TEST_F(DescParserFiles, MappedFilesAndFileVersion) {
  root_.WriteHostFile("c/drv/empty.dsc", "");
  root_.WriteHostFile("c/drv/a.dsc", "*% x\n*OpenUI *TVX_Nope: PickOne\n*FileVersion: \"7.70\"\n");
  root_.WriteHostFile("c/drv/none.dsc", "*UIResDLLName: \"A\"\n");
  // An empty file gives null just as a missing one does, so a null result alone does not tell the
  // two apart.
  EXPECT_EQ(DscParseDescription(u"C:\\drv\\empty.dsc"), nullptr);
  EXPECT_EQ(DscParseDescription(u"C:\\drv\\missing.dsc"), nullptr);
  // Has to follow the failed call directly, since a later call may set another error.
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  Tree t(DscParseDescription(u"C:\\drv\\a.dsc"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(std::u16string(t->header.file_version), u"\"7.70\"");
  EXPECT_EQ(Drops(*t), "2 unknown member TVX_Nope");

  WCHAR buffer[15] = u"keep";
  // The result is 1 even for a missing file or one without a version. A caller can only tell from
  // the buffer, which is left untouched in those cases; "keep" makes that visible.
  EXPECT_EQ(DscReadFileVersion(u"C:\\drv\\a.dsc", buffer), 1);
  EXPECT_EQ(std::u16string(buffer), u"\"7.70\"");
  WCHAR kept[15] = u"keep";
  EXPECT_EQ(DscReadFileVersion(u"C:\\drv\\none.dsc", kept), 1);
  EXPECT_EQ(std::u16string(kept), u"keep");
  EXPECT_EQ(DscReadFileVersion(u"C:\\drv\\missing.dsc", kept), 1);
  EXPECT_EQ(std::u16string(kept), u"keep");
}

// The FileVersion is the first one in the text wherever it stands: read from
// the first bytes when it ends there, from the whole text when it does not.
TEST_F(DescParserFiles, FileVersionAnywhereInTheText) {
  // The mark "*% " takes 3 bytes, the filler 76 and the newline 1. The loop below stops after 103
  // such lines, at 8240 bytes, well past the first 4096.
  const std::string filler = "*% " + std::string(76, 'f') + "\n";  // 80 bytes a line
  std::string long_lines;
  while (long_lines.size() < 8192) long_lines += filler;
  // A statement that starts 20 bytes before the 4096th byte and ends after it.
  std::string straddle;
  while (straddle.size() + filler.size() <= 4096 - 20) straddle += filler;
  // Fifty filler lines make 4000 bytes, and this padding line of 75 blanks and a newline brings
  // the text to 4076. The FileVersion statement starts there, so byte 4096 falls inside its value
  // and a read of the first bytes alone would give a shortened version.
  straddle += std::string(4096 - 20 - straddle.size() - 1, ' ') + "\n";
  struct Case {
    const char* name;
    std::string text;
    std::u16string expected;  // u"keep" when there is none
  };
  // The expected versions are cut to 14 characters, such as "5.0 and more t". An open parenthesis
  // lets a value run over line ends, so in that case the statement ends only after 5000 further
  // bytes. A last line without a newline counts as cut off and gives no version.
  const Case cases[] = {
      {"at the start", "*FileVersion: 1.0\n*FileVersion: 2.0\n" + long_lines, u"1.0"},
      {"after the first bytes", long_lines + "*FileVersion: 3.0\n*FileVersion: 4.0\n", u"3.0"},
      {"across the first bytes' end", straddle + "*FileVersion: 5.0 and more text\n",
       u"5.0 and more t"},
      {"a value that runs on past them",
       "*FileVersion: (" + std::string(5000, 'x') + "\n)\n*FileVersion: 6\n", u"(xxxxxxxxxxxxx"},
      {"none in a short text", "*UIResDLLName: \"A\"\n", u"keep"},
      {"none in a long text", long_lines, u"keep"},
      {"a last statement cut off", "*FileVersion: 7", u"keep"},
      {"an empty file", "", u"keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile("c/drv/v.dsc", c.text);
    // Filled anew in each round; otherwise a version from the case before could pass for the
    // result of a case that finds none.
    WCHAR buffer[15] = u"keep";
    EXPECT_EQ(DscReadFileVersion(u"C:\\drv\\v.dsc", buffer), 1);
    EXPECT_EQ(std::u16string(buffer), c.expected);
  }
}

// Installs a printer, asks for its data file and compares only the end of the answer, since the
// spooler may put a directory in front of the name.
TEST_F(DescParserFiles, DataFileNameFromTheSpooler) {
  const std::u16string data = u"TAVODEMO.DSC";
  HANDLE added =
      stg_testing::InstallPrinter({.name = u"Demo", .data_file = data.c_str(), .port = u"FILE:"});
  ASSERT_NE(added, nullptr);
  WCHAR* file = DscGetDataFileName(added);
  ASSERT_NE(file, nullptr);
  std::u16string got(file);
  EXPECT_GE(got.size(), data.size());
  EXPECT_EQ(got.substr(got.size() - data.size()), data);
  // The returned name belongs to the caller and is released with GlobalFree, which is why it was
  // copied into a string first.
  GlobalFree(file);
  ClosePrinter(added);
  EXPECT_EQ(DscGetDataFileName(nullptr), nullptr);
}

// Every allocation of a parse may fail: the parse then either fails or
// drops statements, and nothing leaks.
TEST(DescParserFaults, AllocationFailuresAnywhere) {
  std::string text =
      "*FileVersion: \"1.0\"\n"
      "*OpenUI *TVX_IDC_PRESET_CHOICE_ORIENTATION: PickOne\n"
      "*TVX_IDC_PRESET_CHOICE_ORIENTATION TDMORIENTATION_PORTRAIT: \"P\"\n"
      "*CloseUI: *TVX_IDC_PRESET_CHOICE_ORIENTATION\n"
      "*CommandString 1: \"" +
      std::string(3000, 'x') +
      "\"\n"
      "*CommandGroup: JobStart { Type: StringType 1 }\n";
  // A parse without faults has to succeed with no drops first. Failures seen in the loop then come
  // from the injected fault and not from the text.
  Tree clean = Parse(text);
  ASSERT_NE(clean, nullptr);
  ASSERT_EQ(Drops(*clean), "");
  clean.reset();
  bool saw_failure = false;
  bool saw_success = false;
  // Fails the first allocation, then the second, and so on. Once n is larger than the number of
  // allocations a parse makes, nothing fails and the parse succeeds. If a parse came to need far
  // more of them, the bound of 60 would leave the late ones untried.
  for (size_t n = 1; n < 60; ++n) {
    SCOPED_TRACE(n);
    size_t live = platform::test::LiveAllocationCount();
    platform::test::FailNthAllocation(n);
    Tree t = Parse(text);
    // Switched off right after the parse, so that a fault still pending cannot hit an allocation
    // made by the checks or by the next round.
    platform::test::ResetMemoryFaults();
    if (t == nullptr) {
      saw_failure = true;
      EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
    } else {
      saw_success = true;
    }
    // The tree has to be gone before the count is compared with the one taken before the parse.
    // This also covers trees that came back with statements missing.
    t.reset();
    EXPECT_EQ(platform::test::LiveAllocationCount(), live);
  }
  // Both outcomes must turn up. Without a failure the faults never reached the parser, and without
  // a success the loop would not have shown that a parse can get through.
  EXPECT_TRUE(saw_failure);
  EXPECT_TRUE(saw_success);
}

// The reference description of the "TAVO Demo" printer.
class ReferenceDescription : public ::testing::Test {
 protected:
  // Parses the description afresh for each test. A fatal failure in SetUp keeps gtest from running
  // the test body, so the tests may use tree_ without checking it again.
  void SetUp() override {
    text_ = stg_testing::DemoDescriptionText();
    ASSERT_FALSE(text_.empty());
    tree_ = Parse(text_);
    ASSERT_NE(tree_, nullptr);
  }
  std::string text_;
  Tree tree_;
};

// Most counts are lower bounds, so the description can grow without breaking the test. The number
// of command groups is exact, and a change there has to be made here too.
TEST_F(ReferenceDescription, ParsesWithoutDrops) {
  EXPECT_EQ(Drops(*tree_), "");
  EXPECT_GE(tree_->node_count, 30u);
  EXPECT_GE(tree_->option_count, 60u);
  EXPECT_EQ(tree_->CommandGroupCount(), 5u);
  EXPECT_GE(tree_->judges.count, 10u);
  EXPECT_GE(tree_->exclusives.count, 5u);
  EXPECT_GT(tree_->header.device_font_count, 0u);
  EXPECT_GT(tree_->header.font_cartridge_count, 0u);
  EXPECT_NE(tree_->header.ui_res_dll_name, nullptr);
  EXPECT_NE(tree_->header.file_version[0], 0);
  // Every statement kind appears at least once.
  for (const char* keyword : kDscKeywords) {
    SCOPED_TRACE(keyword);
    // The leading newline ties the keyword to the start of a line, which also means that a
    // statement on the very first line is not found. A longer word that begins with the keyword
    // matches as well.
    EXPECT_NE(text_.find(std::string("\n*") + keyword), std::string::npos);
  }
}

TEST_F(ReferenceDescription, PapersTraysAndResolutions) {
  const DscNode* paper = tree_->FindNode(8);
  ASSERT_NE(paper, nullptr);
  EXPECT_EQ(paper->kind, kDscKindPickPage);
  size_t papers = 0;
  for (auto* o = static_cast<const DscOption*>(paper->options); o != nullptr; o = o->next) {
    auto* p = reinterpret_cast<const DscPaperOption*>(o);
    SCOPED_TRACE(o->text != nullptr ? o->text : "?");
    // Counted before the custom and user sizes are skipped, so these contribute to the minimum of
    // ten checked after the loop.
    ++papers;
    // The custom and user sizes take their extents from the custom-size slots.
    if (o->value == Code("TDMPAPERSIZE_CUSTOM") ||
        (o->value >= Code("TDMPAPERSIZE_P384") && o->value <= Code("TDMPAPERSIZE_P393")))
      continue;
    // A fixed size needs both extents and at least one printable area, meaning that a PageMMValue
    // and a PageValue must have reached its option.
    EXPECT_GT(p->width, 0);
    EXPECT_GT(p->length, 0);
    EXPECT_NE(p->areas, nullptr);
  }
  EXPECT_GE(papers, 10u);
  EXPECT_EQ(tree_->NodeValue(8), Code("TDMPAPERSIZE_A4"));

  const DscNode* trays = tree_->FindNode(13);
  ASSERT_NE(trays, nullptr);
  EXPECT_EQ(trays->kind, kDscKindPickSlot);
  EXPECT_GE(OptionValues(trays).size(), 4u);
  const DscNode* quality = tree_->FindNode(14);
  ASSERT_NE(quality, nullptr);
  // Compares order as well as content. A resolution added to the description or moved within it
  // has to be changed here too.
  EXPECT_EQ(OptionValues(quality),
            (std::vector<uint64_t>{Code("TDMPRINTQUALITY_300"), Code("TDMPRINTQUALITY_600"),
                                   Code("TDMPRINTQUALITY_1200")}));
}

}  // namespace
