// The compiled description image: exact bytes of small images, the layout
// rules, the round trip through the offset form, and the validating fix-up
// against damaged images.
#include "common/dsc/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/dsc/desc_parser.h"
#include "common/dsc/evaluator.h"
#include "common/stg/item_table.h"
#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "tests/support/demo_printer.h"
#include "tests/support/image_dump.h"

namespace {

using Bytes = std::vector<BYTE>;

// DscParseTree is released through DscFreeParseTree rather than delete, so unique_ptr needs this
// deleter. It also lets the tests leave early on a failed ASSERT without leaking the tree.
struct TreeDeleter {
  void operator()(DscParseTree* t) const { DscFreeParseTree(t); }
};
using Tree = std::unique_ptr<DscParseTree, TreeDeleter>;

// The length goes along with the pointer, so the parser is told where the text ends. Callers must
// check the result for null.
Tree Parse(const std::string& text) {
  return Tree(DscParseText(reinterpret_cast<const BYTE*>(text.data()), text.size()));
}

// The offset form of a description's image.
Bytes Compile(const std::string& text) {
  // The checks here are EXPECT, not ASSERT, because a fatal gtest assertion returns without a
  // value and so only compiles in void functions. Each null check is therefore followed by its own
  // return of an empty vector.
  Tree tree = Parse(text);
  EXPECT_NE(tree, nullptr);
  if (tree == nullptr) return {};
  // A dropped statement would give a smaller image that fails later with a puzzling offset, so it
  // is reported here with its line and reason. The streamed part runs only on failure, when drops
  // has a first entry.
  EXPECT_TRUE(tree->drops.empty()) << tree->drops.front().line << " " << tree->drops.front().reason;
  size_t size = 0;
  BYTE* image = DscBuildImage(*tree, &size);
  EXPECT_NE(image, nullptr);
  if (image == nullptr) return {};
  Bytes bytes(image, image + size);
  // The built image belongs to the caller. The bytes are copied out first so that the tests can
  // compare, damage and copy them freely.
  GlobalFree(image);
  return bytes;
}

// A fixed-up copy of an offset-form image, freed with the object.
class Fixed {
 public:
  // The fix-up changes the image in place, so it gets its own block and the caller's vector stays
  // in offset form.
  explicit Fixed(const Bytes& bytes) : block_(static_cast<BYTE*>(GlobalAlloc(GPTR, bytes.size()))) {
    std::memcpy(block_, bytes.data(), bytes.size());
    image_ = DscFixupImage(block_, bytes.size());
  }
  // Only the block is owned. It is freed even when the fix-up refused it and image_ is null.
  ~Fixed() { GlobalFree(block_); }
  const DscImage* image() const { return image_; }
  // Tests assert that image() is not null before they call this.
  std::string Dump() const { return tavo_test::ImageDump(image_).Run(); }

 private:
  BYTE* block_;
  const DscImage* image_;
};

// Looking codes up by name keeps them out of the expected bytes. An unknown name fails the test by
// name and goes on with 0, which avoids a null dereference.
uint16_t Code(const char* name) {
  const StgSymbol* s = StgFindSymbolByName(name);
  EXPECT_NE(s, nullptr) << name;
  return s != nullptr ? s->value : 0;
}

uint16_t Key(const char* member) {
  const StgIdentName* i = StgFindIdentByName(member);
  EXPECT_NE(i, nullptr) << member;
  return i != nullptr ? i->key : 0;
}

// Builds expected image bytes field by field.
class Golden {
 public:
  // The buffer starts as zeros, so whatever a test does not write is expected to be zero in the
  // image too: padding, empty references and text terminators.
  explicit Golden(size_t size) : b_(size, 0) {}
  Golden& U16(size_t at, uint16_t v) { return Put(at, v); }
  Golden& U32(size_t at, uint32_t v) { return Put(at, v); }
  Golden& U64(size_t at, uint64_t v) { return Put(at, v); }
  // The terminator is not copied; it comes from the zero fill. There is no bounds check, so the
  // size given to the constructor must cover every write.
  Golden& Str(size_t at, const std::string& s) {
    std::memcpy(b_.data() + at, s.data(), s.size());
    return *this;
  }
  Golden& Wide(size_t at, const std::u16string& s) {
    std::memcpy(b_.data() + at, s.data(), 2 * s.size());
    return *this;
  }
  const Bytes& bytes() const { return b_; }

 private:
  // memcpy instead of a typed store, because fields may lie at unaligned offsets, such as the
  // option record at 15966 in the tray test.
  template <typename T>
  Golden& Put(size_t at, T v) {
    std::memcpy(b_.data() + at, &v, sizeof(v));
    return *this;
  }
  Bytes b_;
};

// The first differing offset, for a readable failure.
std::string FirstDifference(const Bytes& got, const Bytes& want) {
  // The sizes must be compared first: the loop below indexes both vectors by the length of got.
  if (got.size() != want.size())
    return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return "offset " + std::to_string(i) + ": " + std::to_string(got[i]) +
             " != " + std::to_string(want[i]);
  return "";
}

// Program and row references are stored as the offset times 16 with a low tag of 1: 15952 becomes
// 255233. Shifting right by 4 gives the offset back. Plain record, text and list references are
// stored as bare offsets.
uint64_t Enc(uint64_t offset) { return offset * 16 + 1; }

constexpr char kOrient[] = "TVX_IDC_PRESET_CHOICE_ORIENTATION";  // setting 7
constexpr char kTray[] = "TVX_IDC_PRESET_CONTROL20";             // setting 13

// The expected layout can be followed by adding sizes from the end of the header: program 15952
// (16 bytes), Item row 15968 (40), rule 16008 (72), landscape option 16080 (24), text 16104 (16),
// portrait option 16120 (24), node 16144 (48), end 16192.
TEST(DscImage, GoldenRulesAndAListNode) {
  std::string o = kOrient;
  Bytes got = Compile(
      "*FileVersion: \"1.0\"\n"
      "*Judge 1: TVX_IDC_PRESET_SPIN_COPIES == 1\n"
      "*Item 2: {TDMORIENTATION_LANDSCAPE Judge1 NULL NULL}\n"
      "*Exclusive: {" +
      o +
      " Judge1 NULL Item2 NULL NULL NULL NULL}\n"
      "*OpenUI *" +
      o +
      ": PickOne\n"
      "*Default" +
      o +
      ": TDMORIENTATION_LANDSCAPE\n"
      "*" +
      o +
      " TDMORIENTATION_PORTRAIT: \"Portrait\"\n"
      "*" +
      o +
      " TDMORIENTATION_LANDSCAPE:\n"
      "*CloseUI: *" +
      o + "\n");
  const uint16_t landscape = Code("TDMORIENTATION_LANDSCAPE");
  const uint16_t portrait = Code("TDMORIENTATION_PORTRAIT");
  Golden want(16192);
  // The version keeps its quotes. The only node is both the list head at 40 and the entry of
  // setting 7 at 40 + 56 = 96; 15936 holds the first rule.
  want.Wide(0, u"\"1.0\"").U32(32, 16192).U64(40, 16144).U64(40 + 8 * 7, 16144).U64(15936, 16008);
  // Rule area: the program, the Item row, the rule.
  want.U16(15952, 1).U16(15954, 12).U16(15956, 2).U16(15958, 1);
  // The four instructions are pairs of opcode and argument: take setting 12 (the copies), push 1,
  // compare for equality, return. The return, 3 with 10, is what ends a program.
  want.U16(15960, 3).U16(15962, 1).U16(15964, 3).U16(15966, 10);
  want.U64(15968 + 8, Enc(15952)).U16(15968 + 32, landscape);
  // Judge1 is used by both the Item row and the rule, yet its program is written once and both
  // hold the same encoded reference.
  want.U64(16008 + 8, Enc(15952)).U64(16008 + 24, Enc(15968)).U16(16008 + 64, Key(kOrient));
  // Node area: options last first (each text before its option), the node.
  want.U64(16080 + 8, landscape);
  want.Str(16104, "Portrait");
  // The option written last heads the list and links back to 16080, so reading the list gives the
  // order of the text again. "Portrait" needs 9 bytes with its terminator and takes 16, which puts
  // this record at 16120.
  want.U64(16120, 16080).U64(16120 + 8, portrait).U64(16120 + 16, 16104);
  want.U64(16144 + 16, 16008).U64(16144 + 24, 16120);
  // The last value is the current choice: 1, with the default naming the second of the two
  // options.
  want.U16(16144 + 32, Key(kOrient)).U16(16144 + 36, 7).U16(16144 + 38, 1).U16(16144 + 40, 1);
  EXPECT_EQ(FirstDifference(got, want.bytes()), "");

  // The same bytes now go through the fix-up. The dump prints offsets within the image, not
  // addresses, so its lines can be compared with fixed strings.
  Fixed fixed(got);
  ASSERT_NE(fixed.image(), nullptr);
  std::string dump = fixed.Dump();
  EXPECT_NE(dump.find("rule 16008 number " + std::to_string(Key(kOrient)) +
                      " disable [1:12 2:1 3:1 3:10 ]"),
            std::string::npos)
      << dump;
  // Portrait comes before landscape again, and an option without text shows as a dash.
  EXPECT_NE(dump.find(" option " + std::to_string(portrait) + " \"Portrait\"\n option " +
                      std::to_string(landscape) + " -\n"),
            std::string::npos)
      << dump;
}

TEST(DscImage, GoldenTrayTailAndUnalignedRecords) {
  std::string t = kTray;
  Bytes got = Compile(
      "*UIResDLLName: \"R.DLL\"\n"
      "*CommandString 5: \"AB\"\n"
      "*CommandGroup: JobStart {Type: StringType 5 Type: FontType}\n"
      "*DeviceFonts: IDList{{\"Courier\" 7}}\n"
      "*OpenUI *" +
      t +
      ": PickSlot\n"
      "*" +
      t +
      " TDMDEFAULTSOURCE_UPPER: \"T1\"\n"
      "*SlotPaper x TDMDEFAULTSOURCE_UPPER: {TDMPAPERSIZE_A4 TDMPAPERSIZE_A3 TDMPAPERSIZE_A5}\n"
      "*CloseUI: *" +
      t + "\n");
  // Sizes from 15952 on: papers 6, text 8, option 40, node 48, "AB" 8, library name 16, the two
  // list entries 16 and 32, tree 24, "Courier" 8, font entry 16, font array 8. They add up to 230,
  // hence 16182.
  Golden want(16182);
  want.U32(32, 16182).U64(40, 16006).U64(40 + 8 * 13, 16006);
  // The paper array starts 8-aligned; the text 6 bytes later, so neither it
  // nor the option record after it is aligned.
  want.U16(15952, Code("TDMPAPERSIZE_A4")).U16(15954, Code("TDMPAPERSIZE_A3"));
  want.U16(15956, Code("TDMPAPERSIZE_A5")).Str(15958, "T1");
  want.U64(15966 + 8, Code("TDMDEFAULTSOURCE_UPPER")).U64(15966 + 16, 15958);
  // A tray option adds a paper count and a reference to the paper array behind the next, value and
  // text fields of a plain option.
  want.U32(15966 + 24, 3).U64(15966 + 32, 15952);
  want.U64(16006 + 24, 15966).U16(16006 + 32, Key(kTray)).U16(16006 + 36, 13);
  want.U16(16006 + 38, 0x201);
  // Tail: command text, library name, the tree's list (last entry first),
  // the tree, the font entry and its array.
  want.Str(16054, "AB").Wide(16062, u"R.DLL").U64(15864, 16062);
  want.U64(16078 + 8, 4);
  // The StringType entry comes first in the text but is written second, so it links back to the
  // FontType entry at 16078. It refers to the command text, not to command number 5.
  want.U64(16094, 16078).U64(16094 + 8, 2).U64(16094 + 16, 3).U64(16094 + 24, 16054);
  want.U64(16126 + 8, 16094).U64(15880, 16126);
  want.Str(16150, "Courier").U32(16158, 7).U64(16158 + 8, 16150);
  // The font array holds references to entries, not the entries themselves; the header keeps its
  // offset and, apart from it, the count.
  want.U64(16174, 16158).U64(15920, 16174).U32(15944, 1);
  EXPECT_EQ(FirstDifference(got, want.bytes()), "");

  Fixed fixed(got);
  ASSERT_NE(fixed.image(), nullptr);
  // The whole dump is compared, so an extra node, slot or list entry fails as well. Slots are
  // numbered from 0 here, so setting 13 shows as slot 12; kind 513 is 0x201.
  EXPECT_EQ(fixed.Dump(),
            "version  size 16182\n"
            "uires R.DLL excdep -\n"
            "node 16006 key " +
                std::to_string(Key(kTray)) +
                " alt 0 id 13 kind 513 current 0 "
                "rule 0 record 15966\n"
                " option " +
                std::to_string(Code("TDMDEFAULTSOURCE_UPPER")) + " \"T1\" papers " +
                std::to_string(Code("TDMPAPERSIZE_A4")) + " " +
                std::to_string(Code("TDMPAPERSIZE_A3")) + " " +
                std::to_string(Code("TDMPAPERSIZE_A5")) +
                "\n"
                "slot 12 16006\n"
                "group 0\n tree -\n  taken 2 3 \"AB\"\n  taken 4\n"
                "group 1\ngroup 2\ngroup 3\ngroup 4\n"
                "devicefont 7 \"Courier\"\n");
}

// Layout rules of the node and rule areas, each on a small description.
TEST(DscImage, LayoutRules) {
  const std::string o = kOrient;
  const std::string open = "*OpenUI *" + o + ": PickOne\n";
  const std::string portrait = "*" + o + " TDMORIENTATION_PORTRAIT: \"P\"\n";
  const std::string close = "*CloseUI: *" + o + "\n";
  const std::string copies =
      "*OpenUI *TVX_IDC_PRESET_SPIN_COPIES: Numeric\n"
      "*CloseUI: *TVX_IDC_PRESET_SPIN_COPIES\n";
  const std::string judge = "*Judge 1: TVX_IDC_PRESET_SPIN_COPIES == 1\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;  // each must be in the dump
    // Lines that must not appear, which is how a case proves that something was left out of the
    // image.
    std::vector<std::string> absent;
  };
  const std::string key = std::to_string(Key(kOrient));
  // The offsets follow from the record sizes. In the first case a lone program of four 4-byte
  // instructions ends at 15952 + 16 = 15968. In the second the node ends at 15984 + 48 = 16032,
  // while the expected size of 16104 still counts 72 bytes, one rule record, for the Exclusive row
  // that gives no rule. In the Transact case the 24-byte row at 15968 puts the rule at 15992.
  const Case cases[] = {
      {"no OpenUI: empty node list and slots",
       judge,
       {"version  size 15968\n"},
       {"node ", "slot "}},
      {"Exclusive rows without rule statements give no rules",
       open + portrait + close + "*Exclusive: {" + o + " NULL NULL NULL NULL NULL NULL NULL}\n",
       {"version  size 16104\n", "node 15984 key " + key + " alt 0 id 7 kind 1 current 0 rule 0 "},
       {"\nrule "}},
      {"Judge without Exclusive: nodes after the program, no rules",
       judge + open + close,
       {"version  size 16016\n", "node 15968 "},
       {"\nrule "}},
      {"two Exclusive rows for one member: the node takes the first",
       judge + open + close + "*Exclusive: {" + o + " Judge1}\n*Exclusive: {" + o + " NULL}\n",
       {"rule 15968 number " + key, "rule 16040 number " + key, " rule 15968 record 0"},
       {}},
      {"references to statements never defined become 0",
       judge + "*Transact 3: {Judge1 Action9}\n*Exclusive: {" + o +
           " Judge7 NULL Item4 Alert5 Transact3 Transact8 NULL}\n" + open + close,
       {"rule 15992 number " + key +
        " disable - gray - third -\n  transact 15968 [1:12 2:1 3:1 3:10 ]\n"},
       {"action", " item "}},
      {"alternative node first, sharing its base node's options",
       open + portrait + close + "*OpenUI *" + o + " 2: PickOne\n" + close,
       {"uires - excdep -\nnode 16032 key " + key +
            " alt 2 id 7 kind 1 current 0 rule 0 record 15960\n",
        "node 15984 key " + key + " alt 0 id 7 kind 1 current 0 rule 0 record 15960\n",
        "slot 6 15984\n"},
       {}},
      {"Identity node: own slot, the other member's list written once",
       open + portrait + close + "*OpenUI *TVX_PrintQuality: Identity *" + o + "\n" +
           "*CloseUI: *TVX_PrintQuality\n",
       {"alt " + key + " id 14 kind 4097 current 0 rule 0 record 15960\n", "version  size 16080\n",
        "slot 6 15984\nslot 13 16032\n"},
       {}},
      {"Identity of a member whose record is of another kind: none shared",
       "*OpenUI *TVX_IDC_PRESET_CHOICE_PAPERSIZE: PickPage\n"
       "*TVX_IDC_PRESET_CHOICE_PAPERSIZE TDMPAPERSIZE_A4: \"A4\"\n"
       "*CloseUI: *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n"
       "*OpenUI *" +
           o + ": Identity *TVX_IDC_PRESET_CHOICE_PAPERSIZE\n" + close + "*OpenUI *" + o +
           ": Boolean\n*Default" + o + ": True\n" + close +
           "*OpenUI *TVX_PrintQuality: Identity *" + o + "\n*CloseUI: *TVX_PrintQuality\n",
       {"id 14 kind 4353 current 0 rule 0 record 0\n"},
       {}},
      {"Numeric node after it in text order is written first",
       open + close + copies,
       {"node 16000 key " + key, "id 12 kind 8 current 0 rule 0 record 0\n"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = Compile(c.text);
    Fixed fixed(bytes);
    // ASSERT returns from the whole test, so a refused image also ends the cases after it.
    ASSERT_NE(fixed.image(), nullptr);
    std::string dump = fixed.Dump();
    for (const std::string& line : c.lines)
      EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    for (const std::string& line : c.absent)
      EXPECT_EQ(dump.find(line), std::string::npos) << line << "\n" << dump;
  }
}

// One table says what a node of each kind keeps: the parser allocates its
// records by it, the writer lays them out by it and the fix-up accepts them
// by it. A member of each kind with one option or value block (options
// without text): the image is the header, the 48-byte node and the record.
TEST(DscImage, RecordOfEveryKind) {
  const std::string o = kOrient;
  const std::string option = "*" + o + " TDMORIENTATION_PORTRAIT:\n";
  struct Case {
    const char* name;
    std::string kind_word;
    std::string body;
    DscRecordKind record;
    bool list;
    // Size of the one option or value block, without any text or array it refers to.
    size_t bytes;
  };
  // Options carry no text here, so nothing but the record itself adds to the size. For PickOne
  // that is 15952 + 48 + 24 = 16024.
  const Case cases[] = {
      {"PickOne", "PickOne", option, DscRecordKind::kList, true, 24},
      {"PickMany", "PickMany", option, DscRecordKind::kList, true, 24},
      {"PickPage", "PickPage", option, DscRecordKind::kPaper, true, 40},
      {"PickSlot", "PickSlot", option, DscRecordKind::kTray, true, 40},
      {"FontTbl", "FontTbl", option, DscRecordKind::kFontTable, true, 48},
      {"Boolean", "Boolean", "*Default" + o + ": True\n", DscRecordKind::kBoolean, false, 24},
      {"Numeric", "Numeric", "*NumericValue: 1 \"1,2,3,4\"\n", DscRecordKind::kNumeric, false, 24},
      {"String", "String", "*StringValue: 10 ASCII\n", DscRecordKind::kString, false, 8},
      {"a flag is no kind", "PickOne|TypeUnknown", option, DscRecordKind::kList, true, 24},
      {"a flag alone keeps nothing", "TypeUnknown", "", DscRecordKind::kNone, false, 0},
      {"an unknown kind word is PickOne", "Picky", option, DscRecordKind::kList, true, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text =
        "*OpenUI *" + o + ": " + c.kind_word + "\n" + c.body + "*CloseUI: *" + o + "\n";
    // The text is parsed here for the node's kind and compiled again below, which ties the shape
    // the parser's tree calls for to the size the writer produces.
    Tree tree = Parse(text);
    ASSERT_NE(tree, nullptr);
    const DscNode* node = tree->header.node_list;
    ASSERT_NE(node, nullptr);
    const DscRecordShape shape = DscRecordOf(node->kind);
    EXPECT_EQ(shape.kind, c.record);
    EXPECT_EQ(shape.list, c.list);
    EXPECT_EQ(shape.bytes, c.bytes);
    Bytes bytes = Compile(text);
    EXPECT_EQ(bytes.size(), kDscHeaderSize + sizeof(DscNode) + c.bytes);
    Fixed fixed(bytes);
    ASSERT_NE(fixed.image(), nullptr);
    const DscNode* fixed_node = fixed.image()->header.node_list;
    ASSERT_NE(fixed_node, nullptr);
    // The options field also refers to the value block of kinds that have no list, so it is null
    // only for the kind that keeps nothing. DscLoad reads it without relying on alignment.
    EXPECT_EQ(DscLoad<void*>(&fixed_node->options) != nullptr, c.bytes != 0);
  }
}

// The reference description: sized exactly, deterministic, and its offset
// form (the cache file's bytes) fixes up to the same memory form as the
// compile's.
class ReferenceImage : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = stg_testing::DemoDescriptionText();
    ASSERT_FALSE(text_.empty());
    bytes_ = Compile(text_);
    // More than a bare header is needed: the random test takes a remainder by the number of bytes
    // after it, which must not be 0. A fatal failure in SetUp keeps the test body from running.
    ASSERT_GT(bytes_.size(), kDscHeaderSize);
  }
  std::string text_;
  Bytes bytes_;
};

TEST_F(ReferenceImage, DeterministicAndRoundTrips) {
  Tree tree = Parse(text_);
  ASSERT_NE(tree, nullptr);
  // Equal bytes from a second compile also show that no uninitialized padding gets into the image.
  EXPECT_EQ(Compile(text_), bytes_);
  // Three sizes must agree: the one computed from the tree, the one the builder returned and the
  // one in the header at 32.
  EXPECT_EQ(DscImageSize(*tree), bytes_.size());
  EXPECT_EQ(DscLoad<uint32_t>(bytes_.data() + 32), bytes_.size());

  Fixed fixed(bytes_);
  ASSERT_NE(fixed.image(), nullptr);
  tavo_test::ImageDump walk(fixed.image());
  std::string dump = walk.Run();
  EXPECT_TRUE(walk.bounded());
  size_t nodes = 0, rules = 0;
  // The leading newline restricts the match to line starts; node lines contain "rule" as well.
  // Stepping on by one keeps the search from finding the same match again.
  for (size_t at = 0; (at = dump.find("\nnode ", at)) != std::string::npos; ++at) ++nodes;
  for (size_t at = 0; (at = dump.find("\nrule ", at)) != std::string::npos; ++at) ++rules;
  EXPECT_EQ(nodes, tree->node_count);
  EXPECT_EQ(rules, tree->exclusives.count);
  EXPECT_NE(dump.find("version 7.70 size "), std::string::npos);
}

// Damage that the fix-up must refuse, each on the reference image's
// offset form. Nothing is changed when it refuses.
TEST_F(ReferenceImage, FixupRefusesDamage) {
  const uint64_t head = DscLoad<uint64_t>(bytes_.data() + kDscHdrNodeList);
  const uint64_t rules = DscLoad<uint64_t>(bytes_.data() + kDscHdrRules);
  // Offset 24 in a node is its options reference. The head node must have one, because two of the
  // cases below use it.
  const uint64_t record = DscLoad<uint64_t>(bytes_.data() + head + 24);
  ASSERT_NE(rules, 0u);
  ASSERT_NE(record, 0u);
  // The shift drops the tag and turns the stored reference into an offset; 0 means the first rule
  // has no disable program.
  const uint64_t program = DscLoad<uint64_t>(bytes_.data() + rules + 8) != 0
                               ? DscLoad<uint64_t>(bytes_.data() + rules + 8) >> 4
                               : 0;
  struct Case {
    const char* name;
    size_t at;
    uint64_t value;
    int width;
  };
  const size_t size = bytes_.size();
  // The values sit close to a limit where they can. A node at size - 40 lacks 8 of its 48 bytes,
  // and a name at size - 1 has no room for one UTF-16 unit. 15952 is a multiple of 16, so as a
  // program reference it lacks the tag. The high-bits case has a well-formed low half, so only the
  // bit above it is wrong.
  std::vector<Case> cases = {
      {"size field", kDscHdrTotalSize, size - 1, 4},
      {"node list beyond the end", kDscHdrNodeList, size, 8},
      {"node list into the header", kDscHdrNodeList, 48, 8},
      {"node record cut by the end", kDscHdrNodeList, size - 40, 8},
      {"node next to itself", head, head, 8},
      {"slot to a non-node", 40 + 8 * 7, record, 8},
      {"record overlapping its node", head + 24, head + 8, 8},
      {"rule next not the next record", rules, rules + 8, 8},
      {"rule program not encoded", rules + 8, 15952, 8},
      {"rule program high bits", rules + 8, (uint64_t{1} << 32) | Enc(15952), 8},
      {"device font count beyond the array", kDscHdrDeviceFontCount, 0x10000000, 4},
      {"library name beyond the end", kDscHdrUiResDll, size - 1, 8},
  };
  if (program != 0) {
    // Width 0 marks the case that rewrites a program instead of storing one value; at is then the
    // program's offset.
    cases.push_back({"program without its return", program * 1 + 0, 0, 0});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = bytes_;
    if (c.width == 8) DscStore<uint64_t>(damaged.data() + c.at, c.value);
    if (c.width == 4) DscStore<uint32_t>(damaged.data() + c.at, static_cast<uint32_t>(c.value));
    if (c.width == 0) {
      // Every instruction of the rule's first program becomes a push.
      for (size_t at = c.at; at + 4 <= damaged.size(); at += 4) {
        DscProgramOp op = DscLoad<DscProgramOp>(damaged.data() + at);
        // This must be read before the store below overwrites the instruction, or the loop would
        // not notice the return and would run on to the end of the image.
        bool last = op.op == 3 && op.arg == 10;
        DscStore(damaged.data() + at, DscProgramOp{2, 1});
        if (last) break;
      }
    }
    // Taken after the damage, so the last check compares against what the fix-up was given.
    Bytes before = damaged;
    // Clears the error left by the previous case, which would otherwise satisfy the check below.
    SetLastError(NO_ERROR);
    EXPECT_EQ(DscFixupImage(damaged.data(), damaged.size()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(damaged, before);
  }
  // A FileVersion without its terminator.
  Bytes damaged = bytes_;
  // Sixteen units fill the 32-byte version field completely. The size field right after it stays
  // intact, so the missing terminator is the only damage.
  for (size_t i = 0; i < 16; ++i) DscStore<uint16_t>(damaged.data() + 2 * i, u'7');
  EXPECT_EQ(DscFixupImage(damaged.data(), damaged.size()), nullptr);
  // A cut image.
  EXPECT_EQ(DscFixupImage(bytes_.data(), bytes_.size() - 8), nullptr);
}

// Overlaps that only the pass over the claims in offset order sees: a text
// or program that runs into the next record, and references into the
// middle of a record, text or program met elsewhere.
TEST_F(ReferenceImage, FixupRefusesOverlapsFoundInOffsetOrder) {
  const uint64_t head = DscLoad<uint64_t>(bytes_.data() + kDscHdrNodeList);
  const uint64_t rules = DscLoad<uint64_t>(bytes_.data() + kDscHdrRules);
  // Two options of list nodes with texts; the first one's text.
  std::vector<uint64_t> options;
  // The two options may come from one node or from two. Nodes without a record, or with one of
  // another kind, are skipped, so both are plain DscOption records.
  for (uint64_t n = head; n != 0 && options.size() < 2; n = DscLoad<uint64_t>(bytes_.data() + n)) {
    const uint64_t record = DscLoad<uint64_t>(bytes_.data() + n + offsetof(DscNode, options));
    const uint16_t kind = DscLoad<uint16_t>(bytes_.data() + n + offsetof(DscNode, kind));
    if (record == 0 || DscRecordOf(kind).kind != DscRecordKind::kList) continue;
    for (uint64_t o = record; o != 0 && options.size() < 2;
         o = DscLoad<uint64_t>(bytes_.data() + o))
      if (DscLoad<uint64_t>(bytes_.data() + o + offsetof(DscOption, text)) != 0)
        options.push_back(o);
  }
  ASSERT_EQ(options.size(), 2u);
  const uint64_t option = options[0], other = options[1];
  const uint64_t text = DscLoad<uint64_t>(bytes_.data() + option + offsetof(DscOption, text));
  // Length plus terminator, rounded up to 8: one character gives 8, eight characters give 16.
  // Overwriting the whole block removes the padding zeros too, so the text cannot end before the
  // next record.
  const size_t text_block =
      (std::strlen(reinterpret_cast<const char*>(bytes_.data() + text)) + 8) & ~size_t{7};
  // A rule with a disable program, and that program.
  uint64_t rule = 0, program = 0;
  // The loop stops at the first rule that has a disable program, and rule and program then belong
  // together.
  for (uint64_t r = rules; r != 0 && program == 0; r = DscLoad<uint64_t>(bytes_.data() + r)) {
    rule = r;
    program = DscLoad<uint64_t>(bytes_.data() + r + offsetof(DscRule, disable_ref)) >> 4;
  }
  ASSERT_NE(program, 0u);
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
  };
  // Each reference here lies inside the image and, for programs, is properly tagged, so a check of
  // single references against the image's bounds does not catch it. Option + 8, for example, is
  // the value field of a valid record, and program + 4 is the second instruction of a valid
  // program.
  const Case cases[] = {
      {"text without its terminator before the next record",
       [&](Bytes& b) { std::memset(b.data() + text, 'x', text_block); }},
      {"text reference into the middle of a text",
       [&](Bytes& b) {
         DscStore<uint64_t>(b.data() + other + offsetof(DscOption, text), text + 2);
       }},
      {"text reference into an option record",
       [&](Bytes& b) {
         DscStore<uint64_t>(b.data() + other + offsetof(DscOption, text), option + 8);
       }},
      {"program reference into the middle of a program",
       [&](Bytes& b) {
         DscStore<uint64_t>(b.data() + rule + offsetof(DscRule, gray_ref), Enc(program + 4));
       }},
      {"program that runs on past its record's end",
       [&](Bytes& b) {
         for (size_t at = program; at + 4 <= b.size(); at += 4) {
           const auto op = DscLoad<DscProgramOp>(b.data() + at);
           if (op.op == kDscOpOperator && op.arg == kDscOperatorReturn) {
             // Turning the return into an ordinary operator leaves valid instructions behind, but
             // the program now reads on into the bytes of what follows it.
             DscStore(b.data() + at, DscProgramOp{kDscOpOperator, kDscOperatorEqual});
             break;
           }
         }
       }},
      {"option list reference into an option record",
       [&](Bytes& b) {
         DscStore<uint64_t>(b.data() + head + offsetof(DscNode, options), option + 8);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes damaged = bytes_;
    c.damage(damaged);
    // Guards against a damage function that happens to change nothing, which would make the
    // expected refusal meaningless.
    ASSERT_NE(damaged, bytes_);
    Bytes before = damaged;
    SetLastError(NO_ERROR);
    EXPECT_EQ(DscFixupImage(damaged.data(), damaged.size()), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_DATA);
    EXPECT_EQ(damaged, before);
  }
}

// Random damage: the fix-up either refuses the image or hands out one that
// a full walk reads without leaving the image (checked by the sanitizers)
// and without looping.
TEST_F(ReferenceImage, RandomDamageNeverGivesAWildImage) {
  // The fixed seed makes each run damage the same bits, so the round number in a failure message
  // is enough to reproduce it.
  std::mt19937 random(20240517);
  int accepted = 0, refused = 0;
  for (int round = 0; round < 1500; ++round) {
    Bytes damaged = bytes_;
    // One to three flips, by round. Two of them may hit the same bit and cancel out.
    int flips = 1 + round % 3;
    for (int f = 0; f < flips; ++f) {
      // Mostly inside the areas and the header's reference fields.
      size_t at = round % 4 == 0 ? 40 + random() % (kDscHeaderSize - 40)
                                 : kDscHeaderSize + random() % (damaged.size() - kDscHeaderSize);
      damaged[at] ^= static_cast<BYTE>(1u << (random() % 8));
    }
    // The fix-up works inside the vector's own memory, so nothing is freed here and damaged must
    // outlive the walk.
    DscImage* image = DscFixupImage(damaged.data(), damaged.size());
    if (image == nullptr) {
      ++refused;
      continue;
    }
    ++accepted;
    tavo_test::ImageDump walk(image);
    walk.Run();
    ASSERT_TRUE(walk.bounded()) << "round " << round;
  }
  // Both outcomes must occur. If every round were refused, the walk would never run; if none were,
  // the damage would not reach the checks.
  EXPECT_GT(refused, 0);
  EXPECT_GT(accepted, 0);  // damage to plain data is not an error
}

TEST(DscImage, SlotOffsets) {
  struct Case {
    uint32_t id;
    size_t offset;
  };
  // Offset 0 means the id has no slot. Ids 1 to 696 lie at 40 + 8 * id, so 696 gives 5608. Ids
  // from 10001 follow at 5616, up to 10434 at 5616 + 8 * 433 = 9080. Ids from 697 come after
  // those, at 9088, up to 1543 at 9088 + 8 * 846 = 15856. The cases sit on both sides of each
  // limit.
  const Case cases[] = {{0, 0},    {1, 48},    {696, 5608},   {697, 9088},   {1543, 15856},
                        {1544, 0}, {10000, 0}, {10001, 5616}, {10434, 9080}, {10435, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(DscSlotOffset(c.id), c.offset);
  }
}

TEST(DscImage, AllocationFailureGivesNoImage) {
  Tree tree = Parse("*FileVersion: \"1\"\n");
  ASSERT_NE(tree, nullptr);
  // Counted after parsing, because the tree holds allocations of its own that stay alive until the
  // test ends.
  size_t live = platform::test::LiveAllocationCount();
  platform::test::FailNthAllocation(1);
  // An arbitrary nonzero value, to show that a failed build leaves the caller's size untouched.
  size_t size = 7;
  EXPECT_EQ(DscBuildImage(*tree, &size), nullptr);
  // The fault is lifted before the checks so that it cannot affect later allocations.
  platform::test::ResetMemoryFaults();
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(platform::test::LiveAllocationCount(), live);
}

}  // namespace
