/*
 * Checks the readers that turn a bidi library's raw answers into device settings, without loading
 * a library. Three fake calls answer from global maps, and the fixture places them in the
 * EnvBidiApi table it hands to the readers. A test fills the maps, runs a reader, then looks at
 * the settings in the demo context. Item 1 lists the trays; items 20, 21 and 23 run parallel to it
 * with paper size, media and attributes, so entry i of each belongs to tray i. The maps and the
 * select switch are process-wide, which is why SetUp resets them.
 */
#include "common/env/bidi_items.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "common/env/bidi.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_bundle.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tests/support/demo_context.h"

namespace {

// A fake library: answers per item and per category sub-item.
struct Answer {
  // The length of these bytes is what the fakes report as the needed size.
  std::vector<uint8_t> bytes;
  // What FakeItem returns. It is kept apart from the byte length so that a test can claim more
  // entries than it sends; FakeCategory ignores it.
  int32_t count = 0;
  DWORD fail = 0;  // the call fails with this last error
};
// Keyed by item number. A missing key stands for an item the device does not report, which is not
// a failure.
std::map<uint32_t, Answer> g_items;
// Keyed by sub-item alone: FakeCategory takes no notice of the category it is asked for.
std::map<uint32_t, Answer> g_subs;
bool g_select_ok = true;

// Lays the words out back to back in host byte order, the form in which the number lists are read.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> b(words.size() * 4);
  size_t i = 0;
  for (uint32_t w : words) std::memcpy(b.data() + 4 * i++, &w, 4);
  return b;
}
// The count is in words, not bytes: List({3, 1, 77}) holds 12 bytes and has count 3.
Answer List(std::initializer_list<uint32_t> words) {
  return {Words(words), static_cast<int32_t>(words.size())};
}
Answer ListOf(const std::vector<uint32_t>& words) {
  Answer a{std::vector<uint8_t>(words.size() * 4), static_cast<int32_t>(words.size())};
  // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
  // length 0.
  if (!words.empty()) std::memcpy(a.bytes.data(), words.data(), a.bytes.size());
  return a;
}
// No terminating NUL is added, so the code under test has to go by the length to find the end of
// the text.
Answer Text(const std::string& s) { return {std::vector<uint8_t>(s.begin(), s.end()), 1}; }

// Serves both steps of a read: with a null buffer it gives just the needed size, with a buffer it
// copies as well. It returns -1 for a failure, 0 for an item not reported, and otherwise the
// answer's count.
int32_t FakeItem(EnvBidiResult, uint32_t item, void* buffer, uint32_t size, uint32_t* needed) {
  auto it = g_items.find(item);
  if (it == g_items.end()) {
    *needed = 0;
    return 0;
  }
  // *needed is not written on this path, so a caller has to look at the return value before it
  // uses the size.
  if (it->second.fail != 0) {
    SetLastError(it->second.fail);
    return -1;
  }
  *needed = static_cast<uint32_t>(it->second.bytes.size());
  // A short buffer gets as much as fits, while *needed still names the full length.
  if (buffer != nullptr)
    std::memcpy(buffer, it->second.bytes.data(), std::min<size_t>(size, it->second.bytes.size()));
  return it->second.count;
}
// Touches neither the device nor the result handle, which lets the tests pass null for both.
BOOL FakeSelect(EnvBidiDevice, EnvBidiResult*, uint16_t, uint32_t) {
  if (!g_select_ok) SetLastError(ERROR_ACCESS_DENIED);
  return g_select_ok ? TRUE : FALSE;
}
// As FakeItem, but with a BOOL for an answer: a sub-item that is not reported gives TRUE with a
// needed size of 0, so the caller must check the size as well as the return value.
BOOL FakeCategory(EnvBidiResult, uint16_t, uint32_t sub, void* buffer, uint32_t size,
                  uint32_t* needed) {
  auto it = g_subs.find(sub);
  if (it == g_subs.end()) {
    *needed = 0;
    return TRUE;
  }
  if (it->second.fail != 0) {
    SetLastError(it->second.fail);
    return FALSE;
  }
  *needed = static_cast<uint32_t>(it->second.bytes.size());
  if (buffer != nullptr)
    std::memcpy(buffer, it->second.bytes.data(), std::min<size_t>(size, it->second.bytes.size()));
  return TRUE;
}

// Gives the tests a demo context, the fake call table and short helpers for settings.
class BidiItems : public stg_testing::DemoContextTest {
 protected:
  // The maps outlive a fixture object, so answers of an earlier test would still be there without
  // this reset.
  void SetUp() override {
    DemoContextTest::SetUp();
    g_items.clear();
    g_subs.clear();
    g_select_ok = true;
    api_.item = FakeItem;
    api_.select = FakeSelect;
    api_.category_item = FakeCategory;
  }
  // Detail hands over the address of ops_, which ends with this object, so the installation is
  // undone here. Clearing the feature overrides keeps them from reaching the next test.
  void TearDown() override {
    StgInstallModuleOps(nullptr);
    stg_test::ClearFeatureOverrides();
    DemoContextTest::TearDown();
  }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  // ASSERT_TRUE returns from this helper alone; the test itself goes on after a failed store, and
  // the streamed id says which setting it was.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)) << id; }
  // Reads the member in place as a NUL-terminated string. An id without a row gives an empty
  // string.
  std::string GetText(uint32_t id) {
    const StgItemRow* row = StgFindEntry(&ctx_->tables, id);
    return row != nullptr ? std::string(reinterpret_cast<const char*>(StgMemberAddress(ctx_, row)))
                          : "";
  }
  bool Offers(uint32_t id, uint64_t v) {
    return StgHasOptionForValue(ctx_, StgFindEntry(&ctx_->tables, id), v) != 0;
  }
  // Switches the group events on or off. It starts from a copy of the current operations, so the
  // other entries stay as they were, and uses a member so that the address handed over remains
  // valid after the return.
  void Detail(bool on) {
    ops_ = StgGetModuleOps();
    ops_.answer_bidi_group_events = on ? TRUE : FALSE;
    StgInstallModuleOps(&ops_);
  }
  // Makes a batch installation look pending by storing a file name under the printer's name in the
  // private INI; the last check confirms that the context sees it.
  void PendingBatch() {
    WCHAR ini[kEnvPathChars];
    EnvGetDataFilePath(ini, kEnvPathChars, ctx_->model->private_ini_name, ctx_);
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini)));
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), kEnvBatchInstKstKey, u"x.kst", ini));
    ASSERT_TRUE(EnvHasBatchInstallFile(ctx_));
  }
  int Trays() { return EnvBidiReadTrays(&api_, nullptr, ctx_); }

  EnvBidiApi api_{};
  StgModuleOps ops_{};
};

// The picker goes by its own order of preference, not by place in the list: {2, 4} gives 4 and
// {101, 61, 3} gives 3. Code mapping answers 0 for code 13 and for a null table.
TEST_F(BidiItems, MapCodeAndPickTray) {
  EXPECT_EQ(EnvBidiMapCode(12, StgGetBidiTrayValueTable()), 5);
  EXPECT_EQ(EnvBidiMapCode(13, StgGetBidiTrayValueTable()), 0);
  EXPECT_EQ(EnvBidiMapCode(3, nullptr), 0);
  const struct {
    const char* name;
    std::vector<uint32_t> list;
    uint32_t picked;
  } cases[] = {
      {"empty", {}, 0},
      {"4 before 2", {2, 4}, 4},
      {"zero entries skipped", {0, 0, 5}, 5},
      {"not in the list never taken", {99, 13}, 0},
      {"last of the list", {101}, 101},
      {"most preferred wins wherever it stands", {101, 61, 3}, 3},
  };
  // The empty case passes size 0 with a data() that may be null, so the picker must not read
  // through it.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnvBidiPickTray(c.list.data(), c.list.size()), c.picked);
  }
}

// With the group events off, codes 3 and 1 set the installed flags at offsets 0 and 13, and the
// configured bits stay at 0x55.
TEST_F(BidiItems, TraysWithoutDetailSetOnlyInstalledBits) {
  Detail(false);
  StgSetBidiConfiguredFlag(ctx_, 0x55);
  // Cleared first, so that the 1 expected below can come from nowhere but the reader.
  Set(kStgIdTrayField0 + 13, 0);  // tray code 1
  g_items[1] = List({3, 1, 77});
  g_items[20] = List({21, 21, 21});
  EXPECT_EQ(Trays(), 1);
  EXPECT_EQ(Get(kStgIdTrayField0), 1u);
  EXPECT_EQ(Get(kStgIdTrayField0 + 13), 1u);
  EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), 0x55) << "kept without detail";
}

// Sends one tray, code 5, with one value in each parallel item. The size gives both paper and
// orientation: 21 becomes paper 5 with orientation 0, 20 the same paper with orientation 1.
// Attribute 1 becomes lock 1.
TEST_F(BidiItems, TrayPaperMediaAndLock) {
  Detail(true);
  // Tray code 5 sits at offset 2 in each group of tray settings; orientations begin at 32, papers
  // at 64 and media at 96.
  const uint32_t paper3 = kStgIdTrayField0 + 64 + 2;   // tdmTray3Paper (code 5)
  const uint32_t orient2 = kStgIdTrayField0 + 32 + 2;  // tdmTrayOrient2
  const uint32_t media3 = kStgIdTrayField0 + 96 + 2;
  const uint32_t lock2 = kStgIdTrayLock0 + 2;
  ASSERT_TRUE(Offers(paper3, 5)) << "the demo offers A4 on tray 3";
  const struct {
    const char* name;
    uint32_t size, media, attr;
    // Decides how media 0 is stored: as 1 with the feature off, as 0 with it on.
    int feature13;
    uint64_t paper, orient, media_value, lock;
  } cases[] = {
      {"size 21, orientation 0", 21, 1, 0, 0, 5, 0, 1, 0},
      {"size 20, orientation 1", 20, 1, 1, 0, 5, 1, 1, 1},
      {"size in neither table", 19, 1, 0, 0, 0, 1, 1, 0},
      {"size 0 gives no paper", 0, 1, 0, 0, 0, 0, 1, 0},
      {"media 0 stored as 1", 21, 0, 0, 0, 5, 0, 1, 0},
      {"media 0 kept with feature 13", 21, 0, 0, 1, 5, 0, 0, 0},
      {"unknown media code", 21, 35, 0, 1, 5, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stg_test::OverrideFeatureBit(13, c.feature13 != 0);
    g_items[1] = List({5});
    g_items[20] = List({c.size});
    g_items[21] = List({c.media});
    g_items[23] = List({c.attr});
    // No case expects 99, so even a paper of 0 must have been written by this run.
    Set(paper3, 99);
    EXPECT_EQ(Trays(), 1);
    EXPECT_EQ(Get(kStgIdTrayField0 + 2), 1u);
    EXPECT_EQ(Get(paper3), c.paper);
    EXPECT_EQ(Get(orient2), c.orient);
    EXPECT_EQ(Get(media3), c.media_value);
    EXPECT_EQ(Get(lock2), c.lock);
  }
  // A paper the tray's list does not offer becomes 0 (search one).
  for (const StgBidiCodeRow* r = StgGetBidiPaperTable(); r->result != 0; ++r) {
    // Looks for a size whose paper tray 3 does not offer; the first one found is enough. The table
    // ends at a row with result 0.
    if (r->result >= 2048 || Offers(paper3, r->result)) continue;
    g_items[20] = List({r->code});
    EXPECT_EQ(Trays(), 1);
    EXPECT_EQ(Get(paper3), 0u) << r->code;
    break;
  }
}

// With the group events on, the three parallel items are needed together: if one is missing, not
// even the installed flags are set, yet the reader still returns 1.
TEST_F(BidiItems, ItemNotReportedWithDetailSetsNothing) {
  Detail(true);
  for (uint32_t missing : {20u, 21u, 23u}) {
    SCOPED_TRACE(missing);
    // The previous pass filled in the item that is to be missing now, so the map is emptied first.
    g_items.clear();
    g_items[1] = List({3, 4});
    for (uint32_t i : {20u, 21u, 23u})
      if (i != missing) g_items[i] = List({21, 21});
    Set(kStgIdTrayField0, 0);
    Set(kStgIdTrayField0 + 1, 0);
    EXPECT_EQ(Trays(), 1);
    EXPECT_EQ(Get(kStgIdTrayField0), 0u);
    EXPECT_EQ(Get(kStgIdTrayField0 + 1), 0u);
  }
}

// Attribute bits nominate trays for special uses: 0x4 for covers, 0x40 for chapter separator 2.
// With covers on 2 and 4 the picker prefers 4, stored as 3. Tray 77 sets the cover bit in the
// configured flag, but the default stays 1 because the picker does not take it.
TEST_F(BidiItems, CandidatesAndChapterSeparators) {
  Detail(true);
  const struct {
    const char* name;
    std::vector<uint32_t> trays, attrs;
    uint64_t cover, mark, reverse;
    uint32_t sep2;
    uint64_t def2;
    uint8_t bits;
  } cases[] = {
      {"no candidates", {3, 4}, {0, 0}, 1, 1, 1, 0, 1, 0},
      {"covers 2 and 4", {2, 4}, {4, 4}, 3, 1, 1, 0, 1, 0x01},
      {"mark on 101, reverse on 5", {101, 5}, {8, 0x200}, 1, 286, 2, 0, 1, 0x42},
      {"cover only outside the list", {77}, {4}, 1, 1, 1, 0, 1, 0x01},
      {"chapter separator 2 on tray 5", {5}, {0x40}, 1, 1, 1, 1u << 2, 2, 0x08},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_items[1] = ListOf(c.trays);
    // Plain sizes and media are given for the whole list, since a missing item would stop the
    // reading before the attributes count.
    g_items[20] = ListOf(std::vector<uint32_t>(c.trays.size(), 21));
    g_items[21] = ListOf(std::vector<uint32_t>(c.trays.size(), 1));
    g_items[23] = ListOf(c.attrs);
    // A stale 9 shows that the default is reset to 1 even when no tray is nominated.
    Set(kStgIdChapterDefTray2, 9);
    EXPECT_EQ(Trays(), 1);
    EXPECT_EQ(Get(kStgIdCoverDefTray), c.cover);
    EXPECT_EQ(Get(kStgIdMPDefTray), c.mark);
    EXPECT_EQ(Get(kStgIdReverseCoverDefTray), c.reverse);
    EXPECT_EQ(Get(kStgIdTrayChapterSep2), c.sep2);
    EXPECT_EQ(Get(kStgIdChapterDefTray2), c.def2) << "event 10 resets, event 9 records";
    EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), c.bits);
  }
}

// Attribute 0x24 contains the cover bit 0x4, yet the defaults keep their 7 while the installation
// is pending. The tray is still marked as installed, and the configured bits drop from 0x7f to 0.
TEST_F(BidiItems, PendingBatchInstallationLeavesDefaultsAndClearsBits) {
  Detail(true);
  PendingBatch();
  StgSetBidiConfiguredFlag(ctx_, 0x7f);
  Set(kStgIdCoverDefTray, 7);
  Set(kStgIdChapterDefTray1, 7);
  g_items[1] = List({4});
  g_items[20] = List({21});
  g_items[21] = List({1});
  g_items[23] = List({0x24});
  EXPECT_EQ(Trays(), 1);
  EXPECT_EQ(Get(kStgIdTrayField0 + 1), 1u);
  EXPECT_EQ(Get(kStgIdCoverDefTray), 7u);
  EXPECT_EQ(Get(kStgIdChapterDefTray1), 7u);
  EXPECT_EQ(StgGetBidiConfiguredFlag(ctx_), 0);
  Set(kStgIdCoverInputTray, 0);
  EnvBidiApplyDefaultTrays(ctx_);
  EXPECT_EQ(Get(kStgIdCoverInputTray), 0u) << "no copy while a batch installation is pending";
}

// The claimed count is cut to the whole 4-byte entries that arrived: 9 bytes hold two, whether the
// call says 2 or 1000. The options reader keeps to the same rule with 8 bytes and a claim of 99.
TEST_F(BidiItems, CountsAreLimitedToWholeEntries) {
  Detail(false);
  g_items[1] = {Words({3, 4}), 1000};  // claims more trays than it sends
  g_items[1].bytes.push_back(0x05);    // and half an entry
  Set(kStgIdTrayField0 + 1, 0);
  EXPECT_EQ(Trays(), 1);
  EXPECT_EQ(Get(kStgIdTrayField0), 1u);
  EXPECT_EQ(Get(kStgIdTrayField0 + 1), 1u);
  g_items[2] = {Words({303, 3}), 99};
  EXPECT_EQ(EnvBidiReadOptions(&api_, nullptr, ctx_), 1);
  EXPECT_EQ(Get(kStgIdOutputOption2TypeLCOT), 1u);
  EXPECT_EQ(Get(kStgIdOutputOptionTypeHDD), 1u);
  EXPECT_EQ(Get(kStgIdSourceOptionTypeLCT1), 0u);
}

// The device answers in bytes and the setting holds KiB: 1 << 27 becomes 131072, and 0xffffffff
// rounds down to 4194303. A short answer or a failed read leaves the old 77 and still returns 1,
// while ERROR_NOT_ENOUGH_MEMORY makes the reader return 0.
TEST_F(BidiItems, MemoryAndSystemVersion) {
  const struct {
    const char* name;
    Answer answer;
    bool reported;
    uint64_t memory;
  } cases[] = {
      {"128 MiB", List({1u << 27}), true, 131072},
      {"top of the range", List({0xffffffffu}), true, 4194303},
      {"shorter than 4 bytes", {{1, 2, 3}, 1}, false, 0},
      {"failed read", {{}, 0, ERROR_INVALID_DATA}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdPrinterMemory, 77);
    g_items[11] = c.answer;
    EXPECT_EQ(EnvBidiReadMemory(&api_, nullptr, ctx_), 1);
    EXPECT_EQ(Get(kStgIdPrinterMemory), c.reported ? c.memory : 77u);
  }
  // Item 11 is still the failed answer of the last case; just its error changes.
  g_items[11].fail = ERROR_NOT_ENOUGH_MEMORY;
  EXPECT_EQ(EnvBidiReadMemory(&api_, nullptr, ctx_), 0);

  // The text is cut after 15 characters, which leaves room for a NUL in 16 bytes.
  g_items[8] = Text("V1.23-this-text-is-longer-than-sixteen");
  EXPECT_EQ(EnvBidiReadSystemVersion(&api_, nullptr, ctx_), 1);
  EXPECT_EQ(GetText(kStgIdSystemVersion), "V1.23-this-text");
  g_items.erase(8);
  EXPECT_EQ(EnvBidiReadSystemVersion(&api_, nullptr, ctx_), 1);
  EXPECT_EQ(GetText(kStgIdSystemVersion), "V1.23-this-text") << "not reported: unchanged";
}

// Sub-item 258 is the memory type, 2 the emulation version and 259 the text kept in kStgIdOther.
// Type 2 is stored as 0, types 1 and 7 as 1. If the type is not reported, 1 is stored and the two
// texts are not read.
TEST_F(BidiItems, DeviceInfoAndEmulationVersion) {
  const struct {
    const char* name;
    bool memory_type_reported;
    uint32_t type;
    uint64_t memory_type;
    bool texts_read;
  } cases[] = {
      {"type 1", true, 1, 1, true},
      {"type 2", true, 2, 0, true},
      {"type 7", true, 7, 1, true},
      {"type not reported", false, 0, 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_subs.clear();
    if (c.memory_type_reported) g_subs[258] = List({c.type});
    g_subs[2] = Text("EMU-2.0");
    g_subs[259] = Text(std::string(40, 'x'));
    // No case expects 5, so the type must be written each time. Storing 0 empties the texts, so
    // one left by an earlier case cannot pass for a fresh one.
    Set(kStgIdMemoryType, 5);
    Set(kStgIdEmulationVersion, 0);
    Set(kStgIdOther, 0);
    EXPECT_EQ(EnvBidiReadDeviceInfo(&api_, nullptr, nullptr, ctx_), 1);
    EXPECT_EQ(Get(kStgIdMemoryType), c.memory_type);
    EXPECT_EQ(GetText(kStgIdEmulationVersion), c.texts_read ? "EMU-2.0" : "");
    EXPECT_EQ(GetText(kStgIdOther), c.texts_read ? std::string(32, 'x') : "");
  }
  // A failed probe of the emulation version ends the reader: tdmOther is
  // not read.
  g_subs[2] = {{}, 0, ERROR_INVALID_DATA};
  Set(kStgIdOther, 0);
  EXPECT_EQ(EnvBidiReadDeviceInfo(&api_, nullptr, nullptr, ctx_), 1);
  EXPECT_EQ(GetText(kStgIdOther), "");
  // A failing select ends at once; the emulation reader alone.
  g_select_ok = false;
  // The 5 survives because the failed select comes before the type is read; a type that is merely
  // not reported would have stored 1.
  Set(kStgIdMemoryType, 5);
  EXPECT_EQ(EnvBidiReadDeviceInfo(&api_, nullptr, nullptr, ctx_), 1);
  EXPECT_EQ(Get(kStgIdMemoryType), 5u);
  g_select_ok = true;
  g_subs[2] = Text("EMU-3");
  EXPECT_EQ(EnvBidiReadEmulationVersion(&api_, nullptr, nullptr, ctx_), 1);
  EXPECT_EQ(GetText(kStgIdEmulationVersion), "EMU-3");
}

// Item 80 gives the number of media, 81 their kinds, 82 their names and 83 their character sets.
// The lists are shorter than the claimed three media on purpose: the third name must come out
// empty and the third character set 0.
TEST_F(BidiItems, CustomMediaUnderTheCondition) {
  stg_test::OverrideFeatureBit(12, true);
  ctx_->ws->model_flags |= 1;
  ASSERT_TRUE(EnvBidiCustomMediaOn(ctx_));
  // The number of media is the call's return value, 3; the single word in the answer is 0 and must
  // not be taken for it.
  g_items[80] = {{}, 0};
  g_items[80].bytes = Words({0});
  g_items[80].count = 3;
  g_items[81] = List({1, 0, 3});
  std::string names = "Glossy" + std::string(1, '\0') + std::string(300, 'n');  // no end NUL
  g_items[82] = {std::vector<uint8_t>(names.begin(), names.end()), 1};
  g_items[83] = List({128, 0});  // one character set short
  EXPECT_EQ(EnvBidiReadCustomMedia(&api_, nullptr, ctx_), 1);
  EXPECT_EQ(StgGetOptionCode(ctx_, kStgIdCustomMediaDataNum), 3u);
  EXPECT_EQ(Get(kStgIdCustomMedia1Quot), 1u);
  // Kind 3 is stored as 2 if the demo's media list offers that value, and as 1 otherwise.
  EXPECT_EQ(Get(kStgIdCustomMedia1Quot + 2), Offers(kStgIdTdmMediaType, 2) ? 2u : 1u);
  EXPECT_EQ(GetText(kStgIdCustomMedia1Name), "Glossy");
  const std::string second = GetText(kStgIdCustomMedia1Name + 1);
  // The exact cut is left open, but a character other than 'n' would mean that the reader ran past
  // the end of the answer.
  EXPECT_EQ(second, std::string(second.size(), 'n'));
  EXPECT_LE(second.size(), 256u);
  EXPECT_EQ(GetText(kStgIdCustomMedia1Name + 2), "") << "no third name in the buffer";
  EXPECT_EQ(Get(kStgIdMedia1NameCharSet), 128u);
  EXPECT_EQ(Get(kStgIdMedia1NameCharSet + 2), 0u);
}

// The full update's reading step: groups 6-8 cleared, readers in order; a
// reader failing on memory rolls area 2 back.
TEST_F(BidiItems, ReadConfigurationAndRollback) {
  Detail(false);
  Set(kStgIdTrayField0 + 5, 1);  // code 8, not reported below
  Set(kStgIdSourceOptionTypeLCT1, 1);
  g_items[1] = List({3});
  g_items[2] = List({3});
  g_items[11] = List({1u << 20});
  EXPECT_EQ(EnvBidiReadConfiguration(&api_, nullptr, nullptr, ctx_), 1);
  // The answers name neither this tray nor this option, so both zeros come from the clearing that
  // precedes the readers.
  EXPECT_EQ(Get(kStgIdTrayField0 + 5), 0u);
  EXPECT_EQ(Get(kStgIdSourceOptionTypeLCT1), 0u);
  EXPECT_EQ(Get(kStgIdTrayField0), 1u);
  EXPECT_EQ(Get(kStgIdOutputOptionTypeHDD), 1u);
  EXPECT_EQ(Get(kStgIdPrinterMemory), 1024u);

  Set(kStgIdTrayField0 + 5, 1);
  g_items[1] = List({4});
  // Had the tray list {4} stuck, offset 5 would be 0 and offset 1 would be 1. The rollback has to
  // leave the opposite of both.
  g_items[11].fail = ERROR_NOT_ENOUGH_MEMORY;
  EXPECT_EQ(EnvBidiApplyFull(&api_, nullptr, nullptr, ctx_), 0);
  EXPECT_EQ(Get(kStgIdTrayField0 + 5), 1u) << "rolled back";
  EXPECT_EQ(Get(kStgIdTrayField0 + 1), 0u);
  EXPECT_EQ(Get(kStgIdPrinterMemory), 1024u);
}

// Each default tray goes into its job trays; a default of 0 (the device
// named no tray for the purpose) leaves them as they were, and so does a
// tray the job setting's list does not offer, so the copy never writes a
// value the job's tray lists do not offer. Tray 4 (256) does not fit the
// cover and slip-sheet trays' byte, where it would become 0 (and 262 would
// become 6); codes 12, 8 and 9 give 5, 262 and 263, which no list offers.
TEST_F(BidiItems, DefaultTraysCopiedIntoTheJob) {
  struct Case {
    const char* name;
    uint64_t defaults[4];  // cover, mark, reverse cover, chapter 1
    // One entry more than the defaults, because the cover default goes into both the cover and the
    // back cover tray.
    uint64_t after[5];     // cover, back cover, mark, reverse cover, chapter
  };
  // The job's trays before each copy.
  constexpr uint64_t kBefore[5] = {11, 11, 3, 2, 256};
  // The targets are judged one by one: with defaults {256, 0, 0, 3} the covers keep 11 because
  // their list lacks 256, while the chapter tray still takes the 3.
  const Case cases[] = {
      {"every tray named", {3, 2, 4, 1}, {3, 3, 2, 4, 1}},
      {"none named", {0, 0, 0, 0}, {11, 11, 3, 2, 256}},
      {"cover and chapter named", {4, 0, 0, 3}, {4, 4, 3, 2, 3}},
      {"tray 4 for covers, chapters from tray 2", {256, 0, 0, 3}, {11, 11, 3, 2, 3}},
      {"trays no list offers", {262, 5, 263, 5}, {11, 11, 3, 2, 256}},
      {"tray 4 for the slip sheet, tray 1 for chapters", {0, 256, 0, 1}, {11, 11, 3, 2, 1}},
  };
  constexpr uint32_t kDefaults[4] = {kStgIdCoverDefTray, kStgIdMPDefTray, kStgIdReverseCoverDefTray,
                                     kStgIdChapterDefTray1};
  // In the order of Case::after; kDefaults follows Case::defaults in the same way.
  constexpr uint32_t kJob[5] = {kStgIdCoverInputTray, kStgIdBackCoverInputTray, kStgIdMPInputTray,
                                kStgIdReverseCoverInputTray, kStgIdChapterTray};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The job's trays are put back before each case, so a copy made by one case cannot satisfy the
    // next.
    for (size_t i = 0; i < 5; ++i) Set(kJob[i], kBefore[i]);
    for (size_t i = 0; i < 4; ++i) Set(kDefaults[i], c.defaults[i]);
    EnvBidiApplyDefaultTrays(ctx_);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Get(kJob[i]), c.after[i]) << kJob[i];
  }
}

}  // namespace
