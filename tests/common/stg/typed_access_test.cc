/*
 * Exercises reading and writing single settings in a block held by a hand-built context. An ID
 * leads to a table row, the row's type gives code, width and area, and the area base plus the
 * row's offset gives the address; the tests inspect raw bytes there as well as the values
 * returned. A live write also marks the row, the context's modified flag and the pending flags, so
 * many tests check these together. Option codes and text go through the same rows. ANSI text
 * depends on the machine's code page, which two tests override and then clear.
 */
#include "common/stg/typed_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/env/resource_strings.h"
#include "common/stg/snapshots.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"

namespace {

using stg_testing::HandContext;

// Block offsets of members, from the areas' constant bases.

size_t BlockOffset(HandContext& h, uint32_t id) {
  // A row's own offset counts from the start of its area; adding the base makes it usable with
  // h.at().
  const StgItemRow& row = h.row(id);
  return StgAreaBase(StgTypeArea(row.type)) + row.offset;
}

TEST(TypedAccess, NumericReadsExtendByType) {
  struct Case {
    const char* name;
    uint32_t id;
    size_t offset;
    std::vector<BYTE> bytes;
    uint64_t expected;
  };
  // Sign extension stops at 32 bits: the byte 0xff reads as 0x00000000ffffffff in the 64-bit
  // result, not as all ones.
  const Case cases[] = {
      {"code 1 sign-extends to 32 bits", 37, 370, {0xff}, 0xffffffffu},
      {"code 1 positive", 37, 370, {0x7f}, 0x7f},
      {"code 4 zero-extends", 171, 580, {0xff}, 255},
      {"code 2 sign-extends", 7, 76, {0xfe, 0xff}, 0xfffffffeu},
      {"code 5 zero-extends", 89, 442, {0xfe, 0xff}, 0xfffe},
      {"code 6 little-endian", 348, 852, {0x78, 0x56, 0x34, 0x12}, 0x12345678},
      {"code 3 in area 2", 10289, 0, {0xff, 0xff, 0xff, 0xff}, 0xffffffffu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandContext h;
    // Offset 0 means "take it from the row". The other cases give a literal offset, so a row that
    // moved within the block would fail.
    const size_t at = c.offset != 0 ? c.offset : BlockOffset(h, c.id);
    if (c.id == 10289) {
      ASSERT_EQ(StgTypeCode(h.row(c.id).type), 3u);
      ASSERT_GE(at, kStgArea2Base);
    }
    // The bytes are planted directly, not through the setter, so an error shared by setter and
    // getter cannot cancel out.
    std::memcpy(h.at(at), c.bytes.data(), c.bytes.size());
    const StgItemRow* row = nullptr;
    EXPECT_EQ(StgGetValue(h.ctx(), c.id, &row), c.expected);
    // The row handed back must be the context's own entry, not a copy, since callers change its
    // state through it.
    EXPECT_EQ(row, &h.row(c.id));
    EXPECT_EQ(StgMemberAddress(h.ctx(), row), h.at(at));
  }
}

TEST(TypedAccess, WritesStoreTheMemberWidthOnly) {
  HandContext h;
  std::memset(h.at(440), 0xAA, 8);  // 89 at 442..443, neighbours around it
  ASSERT_TRUE(StgSetValue(h.ctx(), 89, 0x12345678));
  EXPECT_EQ(StgGetValue(h.ctx(), 89), 0x5678u);
  // Of 0x12345678 only the low 16 bits are kept, low byte first; the write still reports success.
  const BYTE expected[8] = {0xAA, 0xAA, 0x78, 0x56, 0xAA, 0xAA, 0xAA, 0xAA};
  EXPECT_EQ(std::memcmp(h.at(440), expected, 8), 0);

  // A negative value into a signed byte reads back sign-extended.
  ASSERT_TRUE(StgSetValue(h.ctx(), 37, static_cast<uint64_t>(-2)));
  EXPECT_EQ(*h.at(370), 0xfe);
  EXPECT_EQ(StgGetValue(h.ctx(), 37), 0xfffffffeu);
}

TEST(TypedAccess, BitSettingsTouchOnlyTheirBit) {
  struct Case {
    uint32_t id;
    size_t byte_offset;  // block offset of the byte holding the bit
    BYTE mask;
  };
  // 166 is bit 13 of the u16 at 576; 153 bit 0; 447 and 478 the ends of
  // the u32 at 896.
  const Case cases[] = {{166, 577, 0x20}, {153, 576, 0x01}, {447, 896, 0x01}, {478, 899, 0x80}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // A zero background shows bits set by mistake, an all-ones one shows bits cleared by mistake,
    // and 0x5a mixes both.
    for (BYTE pattern : {BYTE{0x00}, BYTE{0xff}, BYTE{0x5a}}) {
      HandContext h;
      // The window puts the target byte at index 4 with four neighbours on each side, which takes
      // in the rest of the word that holds the bit.
      const size_t first = c.byte_offset - 4;
      std::memset(h.at(first), pattern, 9);
      BYTE before[9];
      std::memcpy(before, h.at(first), 9);

      ASSERT_TRUE(StgSetValue(h.ctx(), c.id, 7));  // any non-zero value sets
      EXPECT_EQ(StgGetValue(h.ctx(), c.id), 1u);
      BYTE want[9];
      std::memcpy(want, before, 9);
      // Had the value 7 been shifted in as it is, the two bits above the target would be set too,
      // and this comparison would fail.
      want[4] = static_cast<BYTE>(want[4] | c.mask);
      EXPECT_EQ(std::memcmp(h.at(first), want, 9), 0);

      ASSERT_TRUE(StgSetValue(h.ctx(), c.id, 0));
      EXPECT_EQ(StgGetValue(h.ctx(), c.id), 0u);
      // Built from the original byte, so clearing must bring back every other bit of the pattern.
      want[4] = static_cast<BYTE>(before[4] & ~c.mask);
      EXPECT_EQ(std::memcmp(h.at(first), want, 9), 0);
    }
  }
}

TEST(TypedAccess, LiveWriteMarksRowContextAndPendingWord) {
  HandContext h;
  h.row(8).derived_mask = 0x10000 | 0x1000000 | 0x1;  // bit 0 does not count
  ASSERT_EQ(h.row(8).state & kStgChangeStateMask, 0u);
  // The state word also holds bits outside the change mask; the write must keep them and add only
  // the change mark.
  const uint64_t categories = h.row(8).state;

  ASSERT_TRUE(StgSetValue(h.ctx(), 8, 9));
  EXPECT_EQ(h.row(8).state, categories | 1);
  EXPECT_TRUE(h.ctx()->ws->modified);
  // 0x10000 and 0x1000000 of the row's mask arrive, giving 0x1010000; the low bit is left behind.
  EXPECT_EQ(StgGetPendingFlags(h.ctx()), 0x1010000u);
  EXPECT_EQ(h.row(7).state & kStgChangeStateMask, 0u);

  // Baseline writes have no side effects and leave the live block alone.
  HandContext b;
  // With a mask set, a baseline write that wrongly passed it on would show up in the pending flags
  // below.
  b.row(8).derived_mask = 0x10000;
  ASSERT_TRUE(StgSetBaselineValue(b.ctx(), 8, 11));
  EXPECT_EQ(StgGetBaselineValue(b.ctx(), 8), 11u);
  // Live, baseline and defaults values are stored apart, so 11 may appear in the baseline alone.
  EXPECT_EQ(StgGetValue(b.ctx(), 8), 0u);
  EXPECT_EQ(StgGetDefaultsValue(b.ctx(), 8), 0u);
  EXPECT_EQ(b.row(8).state & kStgChangeStateMask, 0u);
  EXPECT_FALSE(b.ctx()->ws->modified);
  EXPECT_EQ(StgGetPendingFlags(b.ctx()), 0u);
}

TEST(TypedAccess, HorizontalScaleCarriesVerticalOnlyWhenLinked) {
  struct Case {
    uint64_t scale_type;
    uint64_t expected_v;
  };
  // Only scale type 1 links the two: writing 150 to 89 then replaces the 77 in 90, while types 2
  // and 0 leave it.
  for (const Case& c : {Case{1, 150}, Case{2, 77}, Case{0, 77}}) {
    SCOPED_TRACE(c.scale_type);
    HandContext h;
    ASSERT_TRUE(StgSetValue(h.ctx(), 87, c.scale_type));
    ASSERT_TRUE(StgSetValue(h.ctx(), 90, 77));
    // Writing 77 has just marked row 90 as changed. Without this reset the last check could not
    // tell whether the write to 89 marked it.
    h.row(90).state &= ~kStgChangeStateMask;
    ASSERT_TRUE(StgSetValue(h.ctx(), 89, 150));
    EXPECT_EQ(StgGetValue(h.ctx(), 89), 150u);
    EXPECT_EQ(StgGetValue(h.ctx(), 90), c.expected_v);
    EXPECT_EQ(h.row(90).state & kStgChangeStateMask, c.scale_type == 1 ? 1u : 0u);
  }
}

TEST(TypedAccess, PointerSettingsUseFixedSlotsWithoutSideEffects) {
  const uint32_t ids[] = {10005, 10007, 10009, 10011};
  HandContext h;
  int tables[4];
  for (size_t i = 0; i < 4; ++i) {
    ASSERT_TRUE(StgSetValue(h.ctx(), ids[i], reinterpret_cast<uintptr_t>(&tables[i])));
    void* stored = nullptr;
    // Slots are 8 bytes apart in the order of the IDs above, so 10009, at index 2, is at the slot
    // offset plus 16.
    std::memcpy(&stored, h.at(kStgPointerSlotOffset + 8 * i), sizeof(stored));
    EXPECT_EQ(stored, &tables[i]);
    EXPECT_EQ(StgGetValue(h.ctx(), ids[i]), reinterpret_cast<uintptr_t>(&tables[i]));
    EXPECT_EQ(h.row(ids[i]).state & kStgChangeStateMask, 0u);
  }
  EXPECT_FALSE(h.ctx()->ws->modified);
  // The table offsets of the rows are not used: 10005's member stays zero.
  const BYTE zero[4] = {};
  EXPECT_EQ(std::memcmp(h.at(BlockOffset(h, 10005)), zero, 4), 0);
}

TEST(TypedAccess, AreaBasesIgnoreTheBlockHeader) {
  HandContext h;
  // A foreign header claiming other area offsets moves nothing.
  const BYTE bogus[6] = {0xff, 0xff, 0x00, 0x80, 0x34, 0x12};
  std::memcpy(h.at(361), bogus, sizeof(bogus));
  ASSERT_TRUE(StgSetValue(h.ctx(), 10004, 3));      // area 2, offset 12
  ASSERT_TRUE(StgSetValue(h.ctx(), 1020, 0x0102));  // area 3, offset 2510
  EXPECT_EQ(*h.at(kStgArea2Base + 12), 3);
  // 0x0102 is stored low byte first, as 02 then 01.
  EXPECT_EQ(h.at(kStgArea3Base + 2510)[0], 0x02);
  EXPECT_EQ(h.at(kStgArea3Base + 2510)[1], 0x01);
  EXPECT_EQ(std::memcmp(h.at(361), bogus, sizeof(bogus)), 0);
}

TEST(TypedAccess, MissingPiecesReadZeroAndWriteNothing) {
  HandContext h;
  const StgItemRow* row = &h.row(7);
  for (uint32_t id : {0u, 1556u, 9999u, 10000u, 10435u, 65535u}) {
    SCOPED_TRACE(id);
    // Starts as a valid row, so that the null seen below proves the failed lookup overwrote it.
    const StgItemRow* found = row;
    EXPECT_EQ(StgGetValue(h.ctx(), id, &found), 0u);
    EXPECT_EQ(found, nullptr);
    EXPECT_FALSE(StgSetValue(h.ctx(), id, 1));
    EXPECT_FALSE(StgSetOptionCode(h.ctx(), id, 1));
  }
  EXPECT_FALSE(h.ctx()->ws->modified);
  EXPECT_EQ(StgGetValue(nullptr, 7), 0u);
  EXPECT_FALSE(StgSetValue(nullptr, 7, 1));
  EXPECT_FALSE(StgWriteMember(h.ctx(), nullptr, 1));

  // A row without an area has no address.
  StgItemRow no_area = h.row(7);
  // Code 2 and size 2 are kept plausible; only the area, 0, makes the row unusable.
  no_area.type = StgMakeType(2, 2, 0);
  EXPECT_EQ(StgMemberAddress(h.ctx(), &no_area), nullptr);
  EXPECT_FALSE(StgWriteMember(h.ctx(), &no_area, 1));
  EXPECT_EQ(StgReadMember(h.ctx(), &no_area), 0u);

  // Without a live block (skeleton context) nothing is read or written.
  h.ctx()->block = nullptr;
  EXPECT_FALSE(StgSetValue(h.ctx(), 7, 2));
  EXPECT_EQ(StgGetValue(h.ctx(), 7), 0u);
  EXPECT_FALSE(h.ctx()->ws->modified);
}

TEST(TypedAccess, OptionCodesFollowTheSheetOrientation) {
  struct Case {
    const char* name;
    uint64_t orientation;
    uint32_t id;
    uint64_t value;
    uint64_t code;
    int offered;
  };
  // Value 1 of setting 94 has code 6329 in portrait and 6343 in landscape, because its list has a
  // section for each. A value that the section lacks comes back unchanged, as 9 does, so the code
  // alone cannot tell a hit from a miss; that is what the offered flag is for.
  const Case cases[] = {
      {"portrait duplex type", 1, 94, 1, 6329, 1},
      {"landscape duplex type", 2, 94, 1, 6343, 1},
      {"landscape duplex type 3", 2, 94, 3, 6341, 1},
      {"never offered comes back unmapped", 2, 94, 0, 0, 0},
      {"never offered, portrait", 1, 94, 0, 0, 0},
      {"not in the list", 1, 94, 9, 9, 0},
      {"landscape N-up", 2, 92, 3, 6243, 1},
      {"portrait N-up", 1, 92, 3, 6203, 1},
      {"one-section list ignores orientation", 2, 7, 2, 2027, 1},
      {"no list", 1, 89, 150, 150, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandContext h;
    // Has to come before the mapping, which picks the list section by the live value of setting 7.
    ASSERT_TRUE(StgSetValue(h.ctx(), 7, c.orientation));
    const StgItemRow* row = &h.row(c.id);
    EXPECT_EQ(StgMapToOptionCode(h.ctx(), row, c.value), c.code);
    EXPECT_EQ(StgHasOptionForValue(h.ctx(), row, c.value), c.offered);
    // A value that is not offered has no code of its own to map back from.
    if (c.offered) {
      EXPECT_EQ(StgMapFromOptionCode(h.ctx(), row, c.code), c.value);
      // By ID, through the live value.
      ASSERT_TRUE(StgSetOptionCode(h.ctx(), c.id, c.code));
      EXPECT_EQ(StgGetValue(h.ctx(), c.id), c.value);
      const StgItemRow* found = nullptr;
      EXPECT_EQ(StgGetOptionCode(h.ctx(), c.id, &found), c.code);
      EXPECT_EQ(found, row);
    }
  }
}

TEST(TypedAccess, MapFromOptionCodeComparesSixteenBits) {
  HandContext h;
  const StgItemRow* orientation = &h.row(7);
  EXPECT_EQ(StgMapFromOptionCode(h.ctx(), orientation, 2027), 2u);
  // 0x10000 + 2027 is 67563, whose low 16 bits are 2027 again, so it finds the same entry.
  EXPECT_EQ(StgMapFromOptionCode(h.ctx(), orientation, 0x10000 + 2027), 2u);
  EXPECT_EQ(StgMapFromOptionCode(h.ctx(), orientation, 5), 5u);
  // Setting 89 has no value list, so even a code known to another setting passes through as a
  // plain number.
  EXPECT_EQ(StgMapFromOptionCode(h.ctx(), &h.row(89), 2027), 2027u);
  // An unknown code is written as it is.
  ASSERT_TRUE(StgWriteOptionCode(h.ctx(), orientation, 5));
  EXPECT_EQ(StgGetValue(h.ctx(), 7), 5u);
}

std::string Ansi(HandContext& h, uint32_t id) {
  const char* p = reinterpret_cast<const char*>(h.at(BlockOffset(h, id)));
  // The length is bounded by the member size, so a member without a terminator comes back at full
  // size and fails the comparison instead of running on.
  return std::string(p, strnlen(p, StgTypeSize(h.row(id).type)));
}

TEST(TypedAccess, SetStringValueCutsAndTerminates) {
  tavo_test::TestRoot root;
  struct Case {
    const char* name;
    uint32_t id;  // 915: ANSI, 33 bytes; 697: ANSI, 16 bytes
    std::u16string text;
    std::string stored;
  };
  // One byte is kept for the terminator: 33 bytes hold 32 characters, and the 16-character name
  // loses its last one in a 16-byte member.
  const Case cases[] = {
      {"40 characters into 33 bytes", 915, std::u16string(40, u'x'), std::string(32, 'x')},
      {"exact fit", 697, u"ZO3VE170.ini.abc", "ZO3VE170.ini.ab"},
      {"short text zero-fills", 915, u"abc", "abc"},
      {"empty text clears", 915, u"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandContext h;
    const size_t size = StgTypeSize(h.row(c.id).type);
    BYTE* member = h.at(BlockOffset(h, c.id));
    // Old content must be visible, or the check for zeros after the text would pass without any
    // filling.
    std::memset(member, 'q', size);
    h.row(c.id).derived_mask = 0x20000;
    EXPECT_EQ(StgSetStringValue(h.ctx(), &h.row(c.id), c.text.c_str()), member);
    EXPECT_EQ(Ansi(h, c.id), c.stored);
    // Starts at the terminator and runs to the end of the member, so no remains of a longer
    // earlier text may survive.
    for (size_t i = c.stored.size(); i < size; ++i) ASSERT_EQ(member[i], 0) << i;
    EXPECT_EQ(h.row(c.id).state & kStgChangeStateMask, 1u);
    EXPECT_TRUE(h.ctx()->ws->modified);
    EXPECT_EQ(StgGetPendingFlags(h.ctx()), 0x20000u);
  }
}

TEST(TypedAccess, WideTextNeverSplitsASurrogatePair) {
  HandContext h;
  // dmDeviceName: 64 bytes, room for 31 characters.
  std::u16string text(30, u'a');
  text += u"\U0001F600b";  // the pair would take units 30 and 31
  BYTE* member = StgSetStringValue(h.ctx(), &h.row(1), text.c_str());
  ASSERT_EQ(member, h.at(0));
  std::u16string stored(32, u'?');
  std::memcpy(stored.data(), member, 64);
  // Unit 30 stays empty: it could hold the first half of the pair, but unit 31 is needed for the
  // terminator, so both halves are dropped.
  EXPECT_EQ(stored, std::u16string(30, u'a') + std::u16string(2, u'\0'));

  // 29 letters and the two units of the pair make exactly 31, the most that fits, so here the pair
  // is kept.
  std::u16string fits(29, u'a');
  fits += u"\U0001F600";
  StgSetStringValue(h.ctx(), &h.row(1), fits.c_str());
  std::memcpy(stored.data(), member, 64);
  EXPECT_EQ(stored.substr(0, 31), fits);
  EXPECT_EQ(stored[31], 0);
}

TEST(TypedAccess, AnsiTextIsCutAtACharacterBoundary) {
  tavo_test::TestRoot root;
  platform::test::OverrideFact("AnsiCodePage", u"932");
  HandContext h;
  // 697 holds 15 bytes of text: 7 katakana (14 bytes) and half of an 8th
  // would not fit, so the 8th is dropped whole.
  const std::u16string text(8, u'\u30A2');
  StgSetStringValue(h.ctx(), &h.row(697), text.c_str());
  const std::string stored = Ansi(h, 697);
  ASSERT_EQ(stored.size(), 14u);
  // 0x41 alone is the letter A, so a cut or a shift by one byte would give wrong but readable
  // text; each pair is therefore checked.
  for (size_t i = 0; i < stored.size(); i += 2) EXPECT_EQ(stored.substr(i, 2), "\x83\x41");

  // Read back widened, whole characters only.
  WCHAR out[64];
  ASSERT_NE(StgGetStringValue(h.ctx(), &h.row(697), out, 64), nullptr);
  EXPECT_EQ(std::u16string(out), std::u16string(7, u'\u30A2'));
  // A capacity of 4 keeps 3 characters and the terminator.
  ASSERT_NE(StgGetStringValue(h.ctx(), &h.row(697), out, 4), nullptr);
  EXPECT_EQ(std::u16string(out), std::u16string(3, u'\u30A2'));

  // A foreign member whose last byte is a lone lead byte reads without it.
  std::memset(h.at(228), 0, 16);
  std::memcpy(h.at(228), "ab\x83", 3);
  StgGetStringValue(h.ctx(), &h.row(697), out, 64);
  EXPECT_EQ(std::u16string(out), u"ab");
  platform::test::ClearOverrides();
}

// The code page is looked up once per text and its table kept: a change of
// the machine's ANSI page still takes effect on the next text.
TEST(TypedAccess, AnsiTextFollowsAChangeOfCodePage) {
  tavo_test::TestRoot root;
  HandContext h;
  WCHAR out[64];
  // Four bytes are copied so that the literal's terminator comes along.
  std::memcpy(h.at(228), "\x83\x41z", 4);  // katakana A in 932; two letters in 1252
  struct Case {
    const char16_t* page;
    std::u16string expected;
  };
  // Returning to 932 at the end checks that a table kept for one page is not used for another, in
  // either direction.
  const Case cases[] = {{u"932", u"\u30A2z"}, {u"1252", u"\u0192Az"}, {u"932", u"\u30A2z"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.page));
    platform::test::OverrideFact("AnsiCodePage", c.page);
    ASSERT_NE(StgGetStringValue(h.ctx(), &h.row(697), out, 64), nullptr);
    EXPECT_EQ(std::u16string(out), c.expected);
    // Under its own page each expected text encodes to the same three bytes, so this checks the
    // writing side and leaves the member ready for the next case.
    StgSetStringValue(h.ctx(), &h.row(697), c.expected.c_str());
    EXPECT_EQ(Ansi(h, 697), "\x83\x41z");
  }
  platform::test::ClearOverrides();
}

TEST(TypedAccess, GetStringValueBoundsEverything) {
  tavo_test::TestRoot root;
  HandContext h;
  WCHAR out[80];

  // An unterminated member reads at most size - 1 characters.
  std::memset(h.at(BlockOffset(h, 915)), 'z', 33);
  ASSERT_EQ(StgGetStringValue(h.ctx(), &h.row(915), out, 80), h.at(BlockOffset(h, 915)));
  EXPECT_EQ(std::u16string(out), std::u16string(32, u'z'));

  // Capacity cuts.
  std::fill(std::begin(out), std::end(out), u'#');
  StgGetStringValue(h.ctx(), &h.row(915), out, 5);
  EXPECT_EQ(std::u16string(out), u"zzzz");
  EXPECT_EQ(out[5], u'#');

  // Wide member, unterminated, with a capacity cut.
  for (size_t i = 0; i < 32; ++i) std::memcpy(h.at(2 * i), u"W", 2);
  StgGetStringValue(h.ctx(), &h.row(1), out, 80);
  EXPECT_EQ(std::u16string(out), std::u16string(31, u'W'));
  StgGetStringValue(h.ctx(), &h.row(1), out, 3);
  EXPECT_EQ(std::u16string(out), u"WW");

  // A numeric setting gives "wrong" and still its address.
  EXPECT_EQ(StgGetStringValue(h.ctx(), &h.row(89), out, 80), h.at(442));
  EXPECT_EQ(std::u16string(out), u"wrong");
  // The capacity also cuts this fixed word: 3 leaves two characters and the terminator.
  StgGetStringValue(h.ctx(), &h.row(89), out, 3);
  EXPECT_EQ(std::u16string(out), u"wr");

  // Missing pieces leave the buffer alone.
  out[0] = u'#';
  // Capacity 0 has no room even for a terminator, so it counts as a missing buffer.
  EXPECT_EQ(StgGetStringValue(h.ctx(), &h.row(915), out, 0), nullptr);
  EXPECT_EQ(StgGetStringValue(h.ctx(), nullptr, out, 80), nullptr);
  EXPECT_EQ(StgGetStringValue(nullptr, &h.row(915), out, 80), nullptr);
  EXPECT_EQ(StgGetStringValue(h.ctx(), &h.row(915), nullptr, 80), nullptr);
  EXPECT_EQ(out[0], u'#');
}

TEST(TypedAccess, TextWriteReadsTheSourceOnlyToItsTerminator) {
  HandContext h;
  // A 4-byte source into a 33-byte member: copying the member size would
  // read past the source (AddressSanitizer reports that).
  auto source = std::make_unique<char[]>(4);
  std::memcpy(source.get(), "abc", 4);
  std::memset(h.at(BlockOffset(h, 915)), 'q', 33);
  // For a text setting the 64-bit value is the address of a narrow string, not a number.
  ASSERT_TRUE(StgSetValue(h.ctx(), 915, reinterpret_cast<uintptr_t>(source.get())));
  EXPECT_EQ(Ansi(h, 915), "abc");
  for (size_t i = 3; i < 33; ++i) ASSERT_EQ(h.at(BlockOffset(h, 915))[i], 0);
  // A text read gives the member's address; value 0 clears it.
  EXPECT_EQ(StgGetValue(h.ctx(), 915), reinterpret_cast<uintptr_t>(h.at(BlockOffset(h, 915))));
  ASSERT_TRUE(StgSetValue(h.ctx(), 915, 0));
  EXPECT_EQ(Ansi(h, 915), "");
}

TEST(TypedAccess, SetStringValueRefusesWhatIsNotText) {
  HandContext h;
  // Text made of digits is not converted to a number; 89 must still read 0 below.
  EXPECT_EQ(StgSetStringValue(h.ctx(), &h.row(89), u"12"), nullptr);
  EXPECT_EQ(StgSetStringValue(h.ctx(), &h.row(915), nullptr), nullptr);
  EXPECT_EQ(StgSetStringValue(nullptr, &h.row(915), u"x"), nullptr);
  EXPECT_EQ(StgGetValue(h.ctx(), 89), 0u);
  EXPECT_FALSE(h.ctx()->ws->modified);
}

// The string setter stores what the type code makes text, and only that:
// a row retyped to each code (915 is a 33-byte member).
TEST(TypedAccess, SetStringValueByTypeCode) {
  struct Case {
    const char* name;
    uint32_t code;
    bool stored;
    bool wide;
  };
  const Case kCases[] = {
      {.name = "ANSI 7", .code = 7, .stored = true, .wide = false},
      {.name = "wide 8", .code = 8, .stored = true, .wide = true},
      {.name = "9 is no text", .code = 9, .stored = false, .wide = false},
      {.name = "12 is no text", .code = 12, .stored = false, .wide = false},
      {.name = "text-like 13", .code = 13, .stored = true, .wide = false},
      {.name = "no type", .code = 0, .stored = false, .wide = false},
      {.name = "beyond the bits", .code = 48, .stored = false, .wide = false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    HandContext h;
    h.row(915).type = StgMakeType(c.code, 33, 3);
    // Computed after the retyping, because the area comes from the row's type.
    BYTE* member = h.at(BlockOffset(h, 915));
    // Gives a refused write something to destroy; the copy of 5 includes the terminator.
    std::memcpy(member, "keep", 5);
    BYTE* got = StgSetStringValue(h.ctx(), &h.row(915), u"ab");
    if (!c.stored) {
      EXPECT_EQ(got, nullptr);
      EXPECT_EQ(std::memcmp(member, "keep", 5), 0);
      continue;
    }
    EXPECT_EQ(got, member);
    // The wide form has two bytes per unit, low byte first, with a two-byte terminator; code 13 is
    // expected in the narrow form, like code 7.
    const BYTE kWide[] = {'a', 0, 'b', 0, 0, 0};
    const BYTE kAnsi[] = {'a', 'b', 0};
    if (c.wide) {
      EXPECT_EQ(std::memcmp(member, kWide, sizeof(kWide)), 0);
    } else {
      EXPECT_EQ(std::memcmp(member, kAnsi, sizeof(kAnsi)), 0);
    }
  }
}

TEST(TypedAccess, TextWrittenFromItsOwnMemberIsKept) {
  HandContext h;
  std::memcpy(h.at(BlockOffset(h, 915)), "hello", 6);
  // Source and destination are the same bytes here, so clearing the member before copying would
  // lose the text.
  ASSERT_TRUE(StgSetValue(h.ctx(), 915, StgGetValue(h.ctx(), 915)));
  EXPECT_EQ(Ansi(h, 915), "hello");
}

TEST(TypedAccess, CommonBlockAreasAreCopiedWhole) {
  HandContext h;
  BYTE area[32];
  // With 0 as the first byte, a copy that stopped at a terminator would store nothing of the area.
  for (size_t i = 0; i < sizeof(area); ++i) area[i] = static_cast<BYTE>(i);  // starts with 0
  ASSERT_TRUE(StgSetValue(h.ctx(), 703, reinterpret_cast<uint64_t>(area)));  // tdmKcomCaps
  EXPECT_EQ(std::memcmp(h.at(BlockOffset(h, 703)), area, sizeof(area)), 0);
  // The baseline's pointer slots are its own: a write there is refused.
  EXPECT_FALSE(StgSetBaselineValue(h.ctx(), 10005, 0x1234));
}

TEST(TypedAccess, NoPresetMapsBothWays) {
  HandContext h;
  ASSERT_TRUE(StgSetValue(h.ctx(), 37, 255));  // tdmPresetNo, a signed byte
  // The stored byte 0xff reads back as 0xffffffff, yet it has to match the list entry with code
  // 118.
  EXPECT_EQ(StgGetOptionCode(h.ctx(), 37), 118u);
  ASSERT_TRUE(StgSetOptionCode(h.ctx(), 37, 118));
  // The mask removes the sign extension, leaving the byte actually stored.
  EXPECT_EQ(StgGetValue(h.ctx(), 37) & 0xff, 0xffu);
  EXPECT_TRUE(
      StgHasOptionForValue(h.ctx(), StgFindEntry(&h.ctx()->tables, 37), StgGetValue(h.ctx(), 37)));
  ASSERT_TRUE(StgSetOptionCode(h.ctx(), 37, 121));
  EXPECT_EQ(StgGetValue(h.ctx(), 37), 2u);
}

TEST(TypedAccess, SetSettingFromStringId) {
  HandContext h;
  // Not a text setting: the value is an option code.
  ASSERT_TRUE(StgSetSettingFromStringId(h.ctx(), 7, 2027));
  EXPECT_EQ(StgGetValue(h.ctx(), 7), 2u);
  EXPECT_FALSE(StgSetSettingFromStringId(h.ctx(), 1556, 1));
  // A text setting whose string cannot be loaded keeps its text.
  std::memcpy(h.at(BlockOffset(h, 915)), "keep", 5);
  // The write to setting 7 above has set the flag; it is reset so that the final check speaks for
  // the failed text load alone.
  h.ctx()->ws->modified = FALSE;
  EXPECT_FALSE(StgSetSettingFromStringId(h.ctx(), 915, 7001));
  EXPECT_EQ(Ansi(h, 915), "keep");
  EXPECT_FALSE(h.ctx()->ws->modified);
}

}  // namespace
