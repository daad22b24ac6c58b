/*
 * Exercises the queries that turn a printer description into lists of sources, papers and
 * resolutions, and into single limits and ranges. One fixture loads the reference description and
 * compares whole lists. The other builds small descriptions node by node, to reach disabled
 * options, options without symbols, absent nodes and fallbacks. List queries follow a two-call
 * protocol, a null buffer for the count and then a buffer to fill, and poisoned memory shows
 * whether a query wrote more than it counted. The upper floor hooks are installed without naming a
 * context, so both fixtures remove them in TearDown to keep tests independent.
 */
#include "common/dsc/capabilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/upper_floor.h"
#include "common/env/resource_strings.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/system/module.h"
#include "tests/support/hand_context.h"
#include "tests/support/hand_image.h"
#include "tests/support/reference_context.h"
#include "tests/support/test_root.h"

namespace {

using stg_testing::HandContext;
using stg_testing::HandImage;
using stg_testing::ReferenceContext;

constexpr uint16_t kConst = kDscOpPushConstant;
// Together with kConst this forms the smallest rule program the tests need: push a constant, then
// return it.
constexpr DscProgramOp kReturn = {kDscOpOperator, kDscOperatorReturn};
// Filler for memory that a query must leave alone. Four such bytes read as one int32_t give
// 0xCDCDCDCD, the value the resolution tests compare with.
constexpr uint8_t kPoison = 0xCD;

// Option codes of the description vocabulary.
constexpr uint16_t kAuto = 5032, kUpper = 5000, kLower = 5033, kNoSymbol = 4999;
// The paper codes behind these options are 9, 8 and 384, as OutputPaperCodes checks.
constexpr uint16_t kA4 = 3008, kA3 = 3007, kP384 = 3119;
// The numbers in the names are the resolution codes. 17 and 18 both stand for 600 x 600 and 4 for
// 1200 x 1200, which lets a test tell a list of codes from a list of distinct pairs.
constexpr uint16_t kRes17 = 5606, kRes18 = 5607, kRes4 = 5604;
// tdmDuplexType: a single-choice setting with symbols (long edge 1, short edge 2).
constexpr uint16_t kLongEdge = 6329, kShortEdge = 6328;

// Calls a worker with a null buffer for the count, then with a poisoned
// buffer of that many entries and two more; checks the two answers agree
// and that nothing past the counted entries was written. Returns the filled
// bytes of the counted entries.
std::vector<uint8_t> CountThenFill(const std::function<int(void*)>& worker, size_t entry_size,
                                   int* count) {
  *count = worker(nullptr);
  // A refusal (-1) or an empty list ends here, without a second call; the caller still sees the
  // result through count.
  if (*count <= 0) return {};
  // Six source codes of two bytes each give used = 12 and a buffer of 16, so bytes 12 to 15 must
  // still hold the poison afterwards.
  const size_t used = static_cast<size_t>(*count) * entry_size;
  std::vector<uint8_t> buffer(used + 2 * entry_size, kPoison);
  // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
  // function that returns one.
  EXPECT_EQ(worker(buffer.data()), *count);
  for (size_t i = used; i < buffer.size(); ++i)
    if (buffer[i] != kPoison) {
      ADD_FAILURE() << "byte " << i << " written past " << *count << " entries";
      break;
    }
  // Drops the two guard entries, so that As and Names decode the counted entries and nothing else.
  buffer.resize(used);
  return buffer;
}

// Copies the bytes instead of casting the pointer, which keeps alignment and aliasing rules out of
// the picture. A tail shorter than one T is dropped by the division.
template <typename T>
std::vector<T> As(const std::vector<uint8_t>& bytes) {
  std::vector<T> v(bytes.size() / sizeof(T));
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * sizeof(T));
  return v;
}

// Splits a filled buffer into fixed slots of width characters, not bytes, and returns the text
// before each terminator. The width must not be zero, because the loop advances by it.
std::vector<std::u16string> Names(const std::vector<uint8_t>& bytes, size_t width) {
  const std::vector<WCHAR> chars = As<WCHAR>(bytes);
  std::vector<std::u16string> names;
  for (size_t at = 0; at + width <= chars.size(); at += width) {
    size_t n = 0;
    while (n < width && chars[at + n] != 0) ++n;
    // With no terminator in the slot, n stops at width. The check then fails, but the full slot is
    // still returned, so the later comparison shows what was there.
    EXPECT_LT(n, width) << "slot not terminated";
    names.emplace_back(chars.data() + at, n);
  }
  return names;
}

// --- The reference description ---------------------------------------------

class ReferenceCaps : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test body, yet GoogleTest still runs TearDown, which therefore
  // has to cope with a half-finished setup.
  void SetUp() override {
    ASSERT_TRUE(ref_.Load());
    // The demo printer's English resource library.
    std::filesystem::create_directories(root_.Host("c/drivers"));
    std::filesystem::copy_file(TAVO_RES_US, root_.Host("c/drivers/TAVORUS.DLL"));
    // The guest path names the file just copied through the host path, so the copy must come
    // first.
    ctx()->resource_library = LoadLibraryW(u"C:\\drivers\\TAVORUS.DLL");
    ASSERT_NE(ctx()->resource_library, nullptr);
    // Names come from the stores' string loader.
    DscUpperFloor floor{};
    floor.load_string = EnvLoadString;
    DscInstallUpperFloor(&floor);
  }
  void TearDown() override {
    DscInstallUpperFloor(nullptr);
    // The handle is null when setup stopped before or at the load. Clearing the field afterwards
    // keeps the context, which outlives this call, from holding a released library.
    if (ctx()->resource_library != nullptr) FreeLibrary(ctx()->resource_library);
    ctx()->resource_library = nullptr;
  }
  StgContext* ctx() { return ref_.ctx(); }

  tavo_test::TestRoot root_;
  ReferenceContext ref_;
};

// Runs each list query through CountThenFill and compares the decoded values in order, so a change
// in sequence fails just as a missing entry does.
TEST_F(ReferenceCaps, CodeListsCountThenFill) {
  // Tells the loop which integer type the worker wrote. The values are then widened to int64_t,
  // which holds all three types without changing a value.
  enum Decode { kWord, kUnsigned, kSigned };
  struct Case {
    const char* name;
    std::function<int(void*)> worker;
    Decode decode;
    // Two for lists of pairs. The paper extents have 22 entries of two 4-byte values: 176 bytes
    // and 44 expected numbers, width before length.
    size_t values_per_entry;
    std::vector<int64_t> expected;  // the values, flattened
  };
  StgContext* c = ctx();
  const Case cases[] = {
      {"sources",
       [c](void* out) { return DscListSourceCodes(c, static_cast<WORD*>(out)); },
       kWord,
       1,
       {7, 1, 3, 2, 256, 4}},  // no large-capacity tray installed: its source is disabled
      {"papers",
       [c](void* out) { return DscListPaperCodes(c, static_cast<WORD*>(out), kStgIdPaperSize); },
       kWord,
       1,
       // The ten user sizes follow the paper size of the devmode.
       {8,   9,   11,  12,  13,  1,   5,   3,   7,   6,   14,
        256, 384, 385, 386, 387, 388, 389, 390, 391, 392, 393}},
      {"paper extents (the user sizes from their empty slots)",
       [c](void* out) { return DscListPaperExtents(c, static_cast<DscExtent32*>(out)); },
       kSigned,
       2,
       {2970, 4200, 2100, 2970, 1480, 2100, 2570, 3640, 1820, 2570, 2159, 2794, 2159, 3556, 2794,
        4318, 1842, 2667, 1397, 2159, 2159, 3302, 0,    0,    0,    0,    0,    0,    0,    0,
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0}},
      {"orientation values",
       [c](void* out) {
         return DscListOptionValues(c, static_cast<uint32_t*>(out), kStgIdOrientation);
       },
       kUnsigned,
       1,
       {1, 2}},
      {"resolution pairs",
       [c](void* out) { return DscListResolutions(c, static_cast<int32_t*>(out), 0); },
       kSigned,
       2,
       {300, 300, 600, 600, 1200, 1200}},
      {"resolution codes",
       [c](void* out) { return DscListResolutions(c, static_cast<int32_t*>(out), 1); },
       kSigned,
       1,
       {1, 3, 4}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Only the WORD lists have 2-byte values; kUnsigned and kSigned differ in how the 4 bytes are
    // read, not in their size.
    const size_t value_size = k.decode == kWord ? sizeof(WORD) : sizeof(int32_t);
    int count = 0;
    const std::vector<uint8_t> bytes =
        CountThenFill(k.worker, value_size * k.values_per_entry, &count);
    std::vector<int64_t> values;
    if (k.decode == kWord) {
      for (WORD w : As<WORD>(bytes)) values.push_back(w);
    } else if (k.decode == kUnsigned) {
      for (uint32_t v : As<uint32_t>(bytes)) values.push_back(v);
    } else {
      for (int32_t v : As<int32_t>(bytes)) values.push_back(v);
    }
    EXPECT_EQ(values, k.expected);
    // Ties the count to entries rather than values: three resolution pairs must report 3 while six
    // numbers come back.
    EXPECT_EQ(values.size(), static_cast<size_t>(count) * k.values_per_entry);
  }
}

TEST_F(ReferenceCaps, NameListsFillTheirSlots) {
  StgContext* c = ctx();
  int count = 0;
  std::vector<uint8_t> bytes = CountThenFill(
      [c](void* out) {
        // The query takes the slot width in characters, while CountThenFill needs the entry size
        // in bytes, hence the sizeof(WCHAR) factor below.
        return DscListSourceNames(c, static_cast<WCHAR*>(out), kDscSourceNameChars);
      },
      kDscSourceNameChars * sizeof(WCHAR), &count);
  EXPECT_EQ(count, 6);
  EXPECT_EQ(Names(bytes, kDscSourceNameChars),
            (std::vector<std::u16string>{u"Auto select", u"Tray 1", u"Tray 2", u"Tray 3", u"Tray 4",
                                         u"Bypass tray"}));

  bytes = CountThenFill(
      [c](void* out) {
        return DscListPaperNames(c, static_cast<WCHAR*>(out), kDscPaperNameChars, kStgIdPaperSize);
      },
      kDscPaperNameChars * sizeof(WCHAR), &count);
  EXPECT_EQ(count, 22);  // twelve papers and the ten user sizes
  const std::vector<std::u16string> names = Names(bytes, kDscPaperNameChars);
  // Fatal, because the lines below index into the vector.
  ASSERT_EQ(names.size(), 22u);
  EXPECT_EQ(names[0], u"A3");
  EXPECT_EQ(names[1], u"A4");
  EXPECT_EQ(names[5], u"Letter");

  // A narrow slot cuts every name and still terminates it.
  bytes =
      CountThenFill([c](void* out) { return DscListSourceNames(c, static_cast<WCHAR*>(out), 5); },
                    5 * sizeof(WCHAR), &count);
  // Five characters per slot leave four for text and one for the terminator, so "Bypass tray"
  // becomes "Bypa".
  EXPECT_EQ(Names(bytes, 5)[5], u"Bypa");
}

TEST_F(ReferenceCaps, SingleAnswers) {
  EXPECT_EQ(DscGetMaxCopies(ctx()), 999);  // the copies node's maximum
  EXPECT_EQ(DscHasDuplexUnit(ctx()), 1);   // installed by default
  // Changes the context for the rest of the test, so the default answer had to be checked before
  // it.
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdSourceOptionTypeDuplex, 0));
  EXPECT_EQ(DscHasDuplexUnit(ctx()), 0);
  EXPECT_EQ(DscIsSettingDescribed(ctx(), 0, kStgIdPaperSize), 1);
  EXPECT_EQ(DscIsSettingDescribed(ctx(), 0, kStgIdTray4Paper), 0);  // trays 1-3 only
  EXPECT_EQ(DscIsSettingDescribed(ctx(), 0, kStgIdTray1Paper), 1);
  // Both scales are described (the vertical one for its PJL command text):
  // the range is the two nodes' minima.
  DscScalePair minima = {-1, -1};
  // The maxima are not asked for, and a null pointer in their place is accepted. Starting the
  // minima at -1 shows that both fields were really written.
  EXPECT_EQ(DscGetScaleRange(ctx(), &minima, nullptr), 1);
  EXPECT_EQ(minima.horizontal, 25);
  EXPECT_EQ(minima.vertical, 25);
  EXPECT_EQ(DscGetModelCapsFlag(ctx()), 90u);  // landscape turns the page 90 degrees
  // Once the model carries flags of its own, they are returned as they are in place of the 90.
  ref_.model().capability_flags = 0x1234;
  EXPECT_EQ(DscGetModelCapsFlag(ctx()), 0x1234u);
}

// --- Custom extents -----------------------------------------------------------

TEST(CustomExtent, ModelRangeInTenthsOfAMillimetre) {
  ReferenceContext ref;  // the built-in model, no description needed
  StgContext* ctx = ref.ctx();
  // The 16-bit query answers twice: in the structure and packed into the return value, with the
  // length in the high half and the width in the low half.
  DscExtent16 e16 = {};
  // Width 3306..14030 dots is 70.0..297.0 mm; length 6992..20408 dots.
  EXPECT_EQ(DscGetCustomExtent(ctx, &e16, kDscMinExtent), (1480u << 16) | 700u);
  EXPECT_EQ(e16.width, 700);
  EXPECT_EQ(e16.length, 1480);
  // Without a structure to fill, the packed return value still carries the answer.
  EXPECT_EQ(DscGetCustomExtent(ctx, nullptr, kDscMaxExtent), (4320u << 16) | 2970u);
  DscExtent32 e32 = {};
  EXPECT_EQ(DscGetCustomExtent32(ctx, &e32, 0), 1);
  EXPECT_EQ(e32.width, 700);
  EXPECT_EQ(e32.length, 1480);
  // The constant that selects the minimum in the 16-bit query is not 0, so the 32-bit query
  // answers it with the maximum width, 2970.
  EXPECT_EQ(DscGetCustomExtent32(ctx, &e32, kDscMinExtent), 1);  // 0 alone is the minimum here
  EXPECT_EQ(e32.width, 2970);
}

// The width limit used here is one dot above the built-in 14030, just enough to reach the clamp
// while the length keeps its usual 4320.
TEST(CustomExtent, ClampsInMillimetresWhateverTheDisplayUnit) {
  ReferenceContext ref;
  StgContext* ctx = ref.ctx();
  // 14031 dots convert up to 297.1 mm, which lies beyond the range: the
  // extent is held at 297.0 mm. The display unit must not change that.
  ref.model().custom_max_width = 14031;
  for (uint64_t unit : {0, 1}) {
    SCOPED_TRACE(unit);
    ASSERT_TRUE(StgSetValue(ctx, 171, unit));
    DscExtent16 e = {};
    DscGetCustomExtent(ctx, &e, kDscMaxExtent);
    EXPECT_EQ(e.width, 2970);
    EXPECT_EQ(e.length, 4320);
  }
}

// --- Hand-made descriptions ----------------------------------------------------

class HandCaps : public ::testing::Test {
 protected:
  // Gives the bare context what the queries need: a model, an evaluation stack and an empty image.
  // The model is held as a member, so the pointer in the context stays valid for the whole test.
  void SetUp() override {
    model_ = StgGetBuiltinModelInfo();
    ctx()->model = &model_;
    ASSERT_EQ(DscAllocEvalStack(ctx()), 0);
    ctx()->image = image_.image();
    // A program that pushes 1 and returns it, so a rule item that refers to it applies whatever
    // the settings are.
    always_ = image_.Program({{kConst, 1}, kReturn});
  }
  void TearDown() override {
    // Pairs with the allocation in SetUp, and must happen while the context still exists.
    DscFreeEvalStack(ctx());
    DscInstallUpperFloor(nullptr);
  }
  StgContext* ctx() { return hand_.ctx(); }

  // A list node; the options in `disabled` are disabled by its rule.
  void ListNode(uint16_t setting_id, uint16_t kind, const std::vector<uint64_t>& options,
                const std::vector<uint16_t>& disabled = {}) {
    // Stays 0 when nothing is disabled, which leaves the node without a rule.
    uint64_t rule = 0;
    if (!disabled.empty()) {
      std::vector<HandImage::Item> items;
      for (uint16_t o : disabled) items.push_back({o, always_, 0});
      // The counter is raised before use, so rules are numbered from 1 and two nodes in one image
      // never share a number.
      rule = image_.AddRule({.number = ++rules_, .items = image_.Items(items)});
    }
    // Comes last, since the node stores references to the rule and the option list, which must
    // already be in the image.
    image_.AddNode({.setting_id = setting_id,
                    .key = static_cast<uint16_t>(setting_id),
                    .kind = kind,
                    .options = image_.Options(options),
                    .rule = rule});
  }
  // Adds a numeric setting with the given bounds, either of which may be negative, as the odd
  // margin's -10 is.
  void NumericNode(uint16_t setting_id, int32_t minimum, int32_t maximum) {
    const uint64_t block = image_.Numeric(0);
    // The value returned by Numeric is used as an address, and the bounds are patched in place at
    // their field offsets before a node refers to the block.
    std::memcpy(reinterpret_cast<BYTE*>(block) + offsetof(DscNumericValue, minimum), &minimum,
                sizeof(minimum));
    std::memcpy(reinterpret_cast<BYTE*>(block) + offsetof(DscNumericValue, maximum), &maximum,
                sizeof(maximum));
    image_.AddNode({.setting_id = setting_id,
                    .key = static_cast<uint16_t>(setting_id),
                    .kind = kDscKindNumeric,
                    .options = block});
  }

  HandContext hand_;
  HandImage image_;
  StgModelInfo model_ = {};
  uint64_t always_ = 0;
  uint16_t rules_ = 0;
};

// Answers kDscEventAllSources by setting the caller's DWORD to 1. Other events leave the argument
// untouched, and the return value is 0 either way.
struct AllSourcesHandler {
  static int Notify(StgContext*, uint32_t event, void* arg, void*) {
    if (event == kDscEventAllSources) *static_cast<DWORD*>(arg) = 1;
    return 0;
  }
};

// The output paper names its options by the paper codes too: its value
// names hand out the stored paper code.
TEST_F(HandCaps, OutputPaperCodes) {
  ListNode(kStgIdOutPaperSize, kDscKindPickOne, {kA3, kA4, kP384});
  // One element more than the three codes expected.
  WORD codes[4] = {};
  ASSERT_EQ(DscListPaperCodes(ctx(), codes, kStgIdOutPaperSize), 3);
  EXPECT_EQ(codes[0], 8);
  EXPECT_EQ(codes[1], 9);
  EXPECT_EQ(codes[2], 384);
}

// The same kind of rule has a different effect in each query: sources and option values drop
// disabled options, while the paper code list heeds the rule for the paper size alone.
TEST_F(HandCaps, DisabledOptionsAndIncludeAll) {
  ListNode(kStgIdDefaultSource, kDscKindPickSlot, {kAuto, kUpper, kLower}, {kUpper});
  ListNode(kStgIdPaperSize, kDscKindPickPage, {kA3, kA4}, {kA3, kA4});
  ListNode(kStgIdTdmDuplexType, kDscKindPickOne, {kLongEdge, kShortEdge}, {kLongEdge, kShortEdge});
  WORD codes[4] = {};
  // The options would give 7, 1 and 2. The rule removes kUpper, so code 1 is missing and 2 moves
  // up to the second place.
  EXPECT_EQ(DscListSourceCodes(ctx(), codes), 2);
  EXPECT_EQ(codes[0], 7);
  EXPECT_EQ(codes[1], 2);
  // Every paper size disabled: no list; another setting ignores the rule.
  EXPECT_EQ(DscListPaperCodes(ctx(), nullptr, kStgIdPaperSize), -1);
  EXPECT_EQ(DscListPaperCodes(ctx(), codes, kStgIdTdmDuplexType), 2);
  EXPECT_EQ(codes[0], 1);
  EXPECT_EQ(codes[1], 2);
  // The option values leave disabled options out.
  EXPECT_EQ(DscListOptionValues(ctx(), nullptr, kStgIdTdmDuplexType), -1);

  // A handler of event 33 asks for the disabled sources too.
  StgGroupHandler row = {0, nullptr, nullptr, nullptr, AllSourcesHandler::Notify};
  ctx()->ws->handler_rows = &row;
  ctx()->ws->handler_count = 1;
  // With the handler's consent the list is 7, 1, 2 again, though the rule on the node has not
  // changed.
  EXPECT_EQ(DscListSourceCodes(ctx(), codes), 3);
  EXPECT_EQ(codes[1], 1);
  // The handler row is a local variable, while the context lives on into TearDown, so it must be
  // detached before the test returns.
  ctx()->ws->handler_rows = nullptr;
  ctx()->ws->handler_count = 0;
}

TEST_F(HandCaps, MissingSymbolsAndMissingNodes) {
  // No description nodes at all.
  EXPECT_EQ(DscListSourceCodes(ctx(), nullptr), -1);
  EXPECT_EQ(DscListPaperNames(ctx(), nullptr, 64, kStgIdPaperSize), -1);
  EXPECT_EQ(DscListPaperExtents(ctx(), nullptr), -1);
  EXPECT_EQ(DscGetMaxCopies(ctx()), 9999);  // the model's limit

  // One option without a symbol is enough to refuse the whole source list, even though kAuto
  // before it has a code.
  ListNode(kStgIdDefaultSource, kDscKindPickSlot, {kAuto, kNoSymbol});
  ListNode(kStgIdTdmDuplexType, kDscKindPickOne, {kLongEdge, kNoSymbol});
  EXPECT_EQ(DscListSourceCodes(ctx(), nullptr), -1);
  // The name lists do not need symbols.
  EXPECT_EQ(DscListSourceNames(ctx(), nullptr, 24), 2);
  // Zeroed so that the partial write checked below can be told from leftover memory.
  WORD codes[2] = {0, 0};
  EXPECT_EQ(DscListPaperCodes(ctx(), codes, kStgIdTdmDuplexType), -1);
  EXPECT_EQ(codes[0], 1);  // written before the option without a symbol
  EXPECT_EQ(DscListOptionValues(ctx(), nullptr, kStgIdTdmDuplexType), -1);
  // A source node must be a slot choice.
  EXPECT_EQ(DscListPaperCodes(ctx(), nullptr, kStgIdDefaultSource), -1);
}

// Custom-size records for the name test: slot 0 has a name filling its
// whole field, without terminator.
void FillCustomNames(StgContext* ctx) { std::memset(ctx->ws->free_sizes[0].name, 'x', 64); }

TEST_F(HandCaps, CustomPaperNamesAreCutToTheSlot) {
  // kP384 takes its name from the first custom-size record, which the hook below fills; kA4
  // depends on the resource library instead.
  ListNode(kStgIdPaperSize, kDscKindPickPage, {kP384, kA4});
  DscUpperFloor hooks = {};
  hooks.load_all_free_sizes = FillCustomNames;
  DscInstallUpperFloor(&hooks);
  // Slots narrower than the 64-byte name field, equal to it, and wider. The last one shows that
  // the read stops at the end of the field and not at the end of the slot.
  for (size_t width : {size_t{10}, size_t{64}, size_t{80}}) {
    SCOPED_TRACE(width);
    int count = 0;
    StgContext* c = ctx();
    const std::vector<uint8_t> bytes = CountThenFill(
        [c, width](void* out) {
          return DscListPaperNames(c, static_cast<WCHAR*>(out), width, kStgIdPaperSize);
        },
        width * sizeof(WCHAR), &count);
    ASSERT_EQ(count, 2);
    const std::vector<std::u16string> names = Names(bytes, width);
    // One position is given up for the terminator even when the slot has room to spare: the widths
    // 10, 64 and 80 give 9, 63 and 63 characters.
    EXPECT_EQ(names[0], std::u16string(std::min<size_t>(width, 64) - 1, u'x'));
    EXPECT_EQ(names[1], u"");  // no resource library: an empty name
  }
}

TEST_F(HandCaps, ResolutionsFromTheBothSetting) {
  // The width setting is only a numeric range here and offers no options to list, so the entries
  // have to come from the Both setting.
  NumericNode(kStgIdDstResolutionW, 150, 1200);
  ListNode(kStgIdDstResolutionBoth, kDscKindPickOne, {kRes17, kRes18, kRes4});
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdDstResolutionW, 600));
  int32_t out[8];
  std::memset(out, kPoison, sizeof(out));
  // Three options give two pairs, because codes 17 and 18 both mean 600 x 600 and a pair is listed
  // once. The code list below keeps all three.
  EXPECT_EQ(DscListResolutions(ctx(), out, 0), 2);
  EXPECT_EQ(std::vector<int32_t>(out, out + 4), (std::vector<int32_t>{600, 600, 1200, 1200}));
  EXPECT_EQ(DscListResolutions(ctx(), nullptr, 1), 3);
  EXPECT_EQ(DscListResolutions(ctx(), out, 1), 3);
  EXPECT_EQ(std::vector<int32_t>(out, out + 3), (std::vector<int32_t>{17, 18, 4}));
}

// When there are no options to walk, the answer is a single entry: the current resolution, or the
// model's 600 dpi if the description is absent or the current value is 0.
TEST_F(HandCaps, ResolutionFallbacksWriteOneEntry) {
  struct Case {
    const char* name;
    bool dst_numeric;
    bool both_numeric;
    uint64_t current;
    int32_t code;  // mode 1
    int32_t x;     // pair mode, square
  };
  const Case cases[] = {
      {"no description: the model's 600 dpi", false, false, 600, 3, 600},
      {"numeric, current 0: the model's", true, true, 0, 3, 600},
      {"both numeric: the current 1200 dpi", true, true, 1200, 4, 1200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty image, so nodes from the case before cannot affect it.
    HandImage image;
    ctx()->image = image.image();
    if (c.dst_numeric) {
      image.AddNode({.setting_id = kStgIdDstResolutionW,
                     .key = 509,
                     .kind = kDscKindNumeric,
                     .options = image.Numeric(0)});
    }
    if (c.both_numeric) {
      image.AddNode({.setting_id = kStgIdDstResolutionBoth,
                     .key = 919,
                     .kind = kDscKindNumeric,
                     .options = image.Numeric(0)});
    }
    ASSERT_TRUE(StgSetValue(ctx(), kStgIdDstResolutionW, c.current));
    int32_t out[4];
    std::memset(out, kPoison, sizeof(out));
    EXPECT_EQ(DscListResolutions(ctx(), out, 1), 1);
    // The code is the table's answer for the resolution: 600 gives 3 and 1200 gives 4.
    EXPECT_EQ(out[0], c.code);
    const int32_t poison = static_cast<int32_t>(0xCDCDCDCDu);
    EXPECT_EQ(out[1], poison) << "a code list got a pair";
    // Reuses the buffer: the pair overwrites the first two elements, and the third must still be
    // poison from before both calls.
    EXPECT_EQ(DscListResolutions(ctx(), out, 0), 1);
    EXPECT_EQ(out[0], c.x);
    EXPECT_EQ(out[1], c.x);
    EXPECT_EQ(out[2], poison);
  }
  // The last case's image is gone once the loop ends, so the context is pointed back at the
  // fixture's own image before TearDown.
  ctx()->image = image_.image();
}

// A walk that fails after some entries leaves only the one-entry answer: the
// caller sized its buffer by the count, which is 1.
TEST_F(HandCaps, AFailedResolutionWalkWritesOnlyTheFallback) {
  NumericNode(kStgIdDstResolutionW, 150, 1200);
  ListNode(kStgIdDstResolutionBoth, kDscKindPickOne, {kRes17, kRes18, 60000});  // no symbol
  ASSERT_TRUE(StgSetValue(ctx(), kStgIdDstResolutionW, 600));
  const int32_t poison = static_cast<int32_t>(0xCDCDCDCDu);
  // Both modes have to hold back: the first two options are valid, so a query that wrote while
  // walking would leave traces before it met the third.
  for (int mode : {1, 0}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(DscListResolutions(ctx(), nullptr, mode), 1);
    int32_t out[8];
    std::memset(out, kPoison, sizeof(out));
    EXPECT_EQ(DscListResolutions(ctx(), out, mode), 1);
    // The first element past the single answer: index 1 after one code, index 2 after one pair.
    EXPECT_EQ(out[mode == 1 ? 1 : 2], poison);
  }
}

// The range queries look up only the settings whose pointers are given, and write nothing unless
// all of those can be answered.
TEST_F(HandCaps, RangesServeOnlyWhatIsAsked) {
  NumericNode(kStgIdScaleH, 25, 400);
  NumericNode(kStgIdScaleV, 50, 200);
  NumericNode(kStgIdMarginOdd, -10, 30);
  DscScalePair minima = {}, maxima = {};
  ASSERT_EQ(DscGetScaleRange(ctx(), &minima, &maxima), 1);
  EXPECT_EQ(minima.horizontal, 25);
  EXPECT_EQ(minima.vertical, 50);
  EXPECT_EQ(maxima.horizontal, 400);
  EXPECT_EQ(maxima.vertical, 200);
  // A query that asks for nothing reports 0, although both nodes exist.
  EXPECT_EQ(DscGetScaleRange(ctx(), nullptr, nullptr), 0);

  int32_t min_odd = 1, max_odd = 1, min_even = 1, max_even = 1;
  // Succeeds without an even margin node, because no even value is requested.
  EXPECT_EQ(DscGetMarginOddEvenRange(ctx(), &min_odd, &max_odd, nullptr, nullptr), 1);
  EXPECT_EQ(min_odd, -10);
  EXPECT_EQ(max_odd, 30);
  // The even margin has no node: nothing at all is written.
  min_odd = max_odd = 1;
  EXPECT_EQ(DscGetMarginOddEvenRange(ctx(), &min_odd, nullptr, nullptr, &max_even), 0);
  EXPECT_EQ(min_odd, 1);
  EXPECT_EQ(max_even, 1);
  EXPECT_EQ(DscGetMarginOddEvenRange(ctx(), nullptr, nullptr, nullptr, nullptr), 0);
  // Neither the shift nor the creep margin has a node in this image, so a request for one value is
  // refused.
  EXPECT_EQ(DscGetShiftMarginRange(ctx(), &min_odd, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(DscGetCreepMarginRange(ctx(), nullptr, nullptr, &min_even, nullptr), 0);
  EXPECT_EQ(min_even, 1);
}

// --- The resolution table -------------------------------------------------------

TEST(ResolutionTable, Lookups) {
  struct Case {
    const char* name;
    uint32_t got;
    uint32_t expected;
  };
  // Several table rows share a resolution. A plain lookup of 600 gives 3, while the sub-code
  // lookup continues behind the row of the given code: after 17 comes 18, after 19 comes 36, and
  // after 20 there is no further match, so it gives 0.
  const Case cases[] = {
      {"pair 600 x 600", DscMapResolutionPair(600, 600), 3},
      {"pair 150 x 150", DscMapResolutionPair(150, 150), 33},
      {"pair with a zero", DscMapResolutionPair(0, 600), 0},
      {"pair not square", DscMapResolutionPair(600, 300), 0},
      {"code of 150", DscMapResolutionCode(150), 33},
      {"code of 1200", DscMapResolutionCode(1200), 4},
      {"code of 500", DscMapResolutionCode(500), 0},
      {"sub-code 600 after 17", DscMapResolutionSubCode(600, 17), 18},
      {"sub-code 600 after 19", DscMapResolutionSubCode(600, 19), 36},
      {"sub-code 600 after 20 (last row)", DscMapResolutionSubCode(600, 20), 0},
      {"sub-code of an unknown code", DscMapResolutionSubCode(600, 99), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.expected);
  }
  // Codes without a row, 0 among them, give a null pointer, so callers have to check before
  // reading the entry.
  EXPECT_EQ(DscFindResolutionEntry(0), nullptr);
  EXPECT_EQ(DscFindResolutionEntry(7), nullptr);
  // Code 37 is another 1200 x 1200 row: it is found by its own code, whereas looking up 1200 above
  // gives 4.
  const StgResolution* row = DscFindResolutionEntry(37);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->x_dpi, 1200);
  EXPECT_EQ(row->y_dpi, 1200);
}

}  // namespace
