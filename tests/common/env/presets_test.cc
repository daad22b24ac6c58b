// Presets: applying an entry (the fall-back to entry 0, the stamp fix-up,
// the capture and event 11, a damaged file) and the slot cache (one-bit
// members, growth after stamp marks, apply of what both sides hold, freeing).
#include "common/env/presets.h"

#include <functional>

#include "common/env/preset_list.h"
#include "common/env/stamps.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

std::vector<uint32_t> g_events;
int RecordEvent(StgContext*, uint32_t event, void*, void*) {
  // Event 6 comes per entry of a transfer; the others are what counts here.
  if (event != 6) g_events.push_back(event);
  return 0;
}

class PresetsTest : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    if (HasFatalFailure()) return;
    WCHAR dir[kEnvPathChars];
    ASSERT_GT(EnvGetDataDirectory(dir, kEnvPathChars, ctx_), 0u);
    data_ = dir;
    number_ = FindNumber(kStgCategoryPreset, true);
    ASSERT_NE(number_, 0u);
    // Event 11 is seen through a recording row in place of the context's.
    saved_rows_ = ctx_->ws->handler_rows;
    saved_count_ = ctx_->ws->handler_count;
    ctx_->ws->handler_rows = &recorder_;
    ctx_->ws->handler_count = 1;
    g_events.clear();
  }
  void TearDown() override {
    if (ctx_ != nullptr && ctx_->ws != nullptr && ctx_->ws->handler_rows == &recorder_) {
      ctx_->ws->handler_rows = saved_rows_;
      ctx_->ws->handler_count = saved_count_;
    }
    StgInstallModuleOps(nullptr);
    SettingsFileTest::TearDown();
  }

  // A preset file holding the current settings, added to the list.
  std::u16string SavePreset(const char16_t* name) {
    const std::u16string path = data_ + u"\\" + name;
    EXPECT_TRUE(EnvSaveSettingsFile(printer_, path.c_str(), kEnvFilePreset, ctx_));
    EXPECT_TRUE(StgAddPresetListEntry(ctx_, path.c_str(), name, u""));
    return path;
  }
  EnvPresetSlot* Slot(int n) { return static_cast<EnvPresetSlot*>(ctx_->ws->preset_slots[n]); }
  std::vector<uint32_t> SlotIds(int n) {
    std::vector<uint32_t> ids;
    if (EnvPresetSlot* slot = Slot(n)) {
      auto* entries = reinterpret_cast<EnvPresetSlotEntry*>(slot + 1);
      for (uint32_t i = 0; i < slot->count; ++i) ids.push_back(entries[i].id);
    }
    return ids;
  }

  std::u16string data_;
  uint32_t number_ = 0;
  StgGroupHandler recorder_ = StgMakeGroupRow(0, RecordEvent);
  StgGroupHandler* saved_rows_ = nullptr;
  uint32_t saved_count_ = 0;
};

TEST_F(PresetsTest, ApplyingRestoresCapturesAndBroadcastsEvent11) {
  const uint64_t before = StgGetValue(ctx_, number_);
  ASSERT_TRUE(StgSetValue(ctx_, number_, before ^ 1));
  SavePreset(u"first.ksd");
  ASSERT_TRUE(StgSetValue(ctx_, number_, before));
  g_events.clear();
  EXPECT_TRUE(EnvApplyPresetSlot(ctx_, 0));
  EXPECT_EQ(StgGetValue(ctx_, number_), before ^ 1);
  EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
  ASSERT_NE(Slot(0), nullptr) << "the slot of the key is captured";
  // The transfer's own event 24, then event 11 after the capture.
  EXPECT_EQ(g_events, (std::vector<uint32_t>{24, kStgEventManyChanged}));
  // Numbers outside 0-15 do nothing.
  g_events.clear();
  EXPECT_FALSE(EnvApplyPresetSlot(ctx_, 16));
  EXPECT_FALSE(EnvApplyPresetSlot(ctx_, -1));
  EXPECT_TRUE(g_events.empty());
}

TEST_F(PresetsTest, AnEmptyOrRefusedKeyFallsBackToEntryZero) {
  const uint64_t before = StgGetValue(ctx_, number_);
  ASSERT_TRUE(StgSetValue(ctx_, number_, before ^ 1));
  SavePreset(u"zero.ksd");
  struct Case {
    const char* name;
    std::u16string entry7;
    bool falls_back;
  };
  const Case cases[] = {
      {"empty key", u"", true},
      {"outside the folders", u"C:\\Files\\office.ksd", true},
      {"climbing out", data_ + u"\\..\\Files\\office.ksd", true},
      {"a file that is not there", data_ + u"\\gone.ksd", false},
  };
  // The refused paths name a real, good preset file of other settings.
  ASSERT_TRUE(StgSetValue(ctx_, number_, before));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, kEnvFilePreset, ctx_));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), u"PresetList7", c.entry7.c_str(),
                                  EnvGetPrivateIniPath(ctx_)));
    ASSERT_TRUE(StgSetValue(ctx_, number_, before));
    EXPECT_EQ(EnvApplyPreset(ctx_, u"PresetList7") != 0, c.falls_back);
    EXPECT_EQ(StgGetValue(ctx_, number_), c.falls_back ? before ^ 1 : before);
    EXPECT_EQ(StgGetTransferResult(ctx_), c.falls_back ? 0u : 2u);
    EXPECT_NE(Slot(7), nullptr) << "the slot of the key asked for";
  }
}

TEST_F(PresetsTest, TheStampSelectionIsMadeToAgreeWithTheStampList) {
  // Stamp 1 holds kind 2 and a pattern value the test can see.
  const uint32_t stamp_setting = kStgIdWmLinePitch;
  EnvMarkStampEntries(ctx_);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, 2));
  ASSERT_TRUE(StgSetValue(ctx_, stamp_setting, 77));
  ASSERT_TRUE(EnvStoreStamp(ctx_, 1));
  ASSERT_TRUE(EnvSetStampCount(ctx_, 3));
  // Derivation: the watermark on and tdmWmID below "StampCount" keep the
  // selection and reload kinds 1-3; otherwise both become 0.
  struct Case {
    const char* name;
    uint64_t watermark;
    int64_t id;     // in the file
    uint64_t kind;  // stamp-marked only, so the live value counts
    uint64_t want_watermark, want_id;
    bool reloads;
  };
  const Case cases[] = {
      {"id 3 with a count of 3", 1, 3, 2, 0, 0, false},
      {"id 1, kind 2 reloads", 1, 1, 2, 1, 1, true},
      {"id 1, kind 0 loads nothing", 1, 1, 0, 1, 1, false},
      {"watermark off", 0, 1, 2, 0, 0, false},
      {"id -1", 1, -1, 2, 0, 0, false},
  };
  const std::u16string file = data_ + u"\\wm.ksd";
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, file.c_str(), kEnvFilePreset, ctx_));
  ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), u"wm", u""));
  auto put = [&](uint32_t id, int64_t value) {
    const std::string text = std::to_string(value);
    ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), Wide(Member(id)).c_str(),
                                  Wide(text).c_str(), file.c_str()));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(kStgIdFuncSelectWaterMark, static_cast<int64_t>(c.watermark));
    put(kStgIdWmID, c.id);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmKind, c.kind));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1 - c.watermark));
    ASSERT_TRUE(StgSetValue(ctx_, stamp_setting, 5));
    EXPECT_TRUE(EnvApplyPresetSlot(ctx_, 0));
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), c.want_watermark);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdWmID), c.want_id);
    EXPECT_EQ(StgGetValue(ctx_, stamp_setting), c.reloads ? 77u : 5u);
  }
}

TEST_F(PresetsTest, ADamagedFileGivesNoSettingButTheStepsAfterRun) {
  ASSERT_TRUE(StgSetValue(ctx_, number_, StgGetValue(ctx_, number_) ^ 1));
  const std::u16string path = SavePreset(u"damaged.ksd");
  const uint64_t before = StgGetValue(ctx_, number_) ^ 1;
  ASSERT_TRUE(StgSetValue(ctx_, number_, before));
  // The watermark is on with a stamp that is not in the list, so the fix-up
  // shows it ran.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmID, 9));
  const std::string good = Bytes(path.c_str());
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"unterminated section", good + "[broken\r\n"},
      {"binary bytes", std::string("\x00\x01\x02", 3) + good},
      {"cut in the header", good.substr(0, 12)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(path.c_str(), c.bytes);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdWmID, 9));
    StgFreeMem(ctx_->ws->preset_slots[0]);
    ctx_->ws->preset_slots[0] = nullptr;
    g_events.clear();
    EXPECT_FALSE(EnvApplyPresetSlot(ctx_, 0));
    EXPECT_NE(StgGetTransferResult(ctx_), 0u);
    EXPECT_EQ(StgGetValue(ctx_, number_), before) << "nothing taken from the file";
    EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), 0u) << "the stamp fix-up ran";
    EXPECT_NE(Slot(0), nullptr) << "the capture ran";
    EXPECT_EQ(g_events, (std::vector<uint32_t>{kStgEventManyChanged}));
  }
}

TEST_F(PresetsTest, TheSlotBringsBackWhatItCapturedWithoutReadingTheFile) {
  const uint64_t before = StgGetValue(ctx_, number_);
  ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList4", kEnvSlotApply), 0) << "empty slot";
  ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList4", kEnvSlotCapture), 1);
  ASSERT_TRUE(StgSetValue(ctx_, number_, before ^ 1));
  ClearStates();
  EXPECT_EQ(EnvPresetSlotCache(ctx_, u"PresetList4", kEnvSlotApply), 1);
  EXPECT_EQ(StgGetValue(ctx_, number_), before);
  EXPECT_EQ(ReadIds().count(number_), 1u) << "an applied setting is marked changed";
  // Not a preset key, and operations the cache does not know.
  for (const char16_t* key : {u"QualityList4", u"PresetList16", u"PresetList4Name"}) {
    SCOPED_TRACE(Narrow(key));
    EXPECT_EQ(EnvPresetSlotCache(ctx_, key, kEnvSlotApply), 0);
    EXPECT_EQ(EnvPresetSlotCache(ctx_, key, kEnvSlotCapture), 0);
  }
  EXPECT_EQ(EnvPresetSlotCache(ctx_, u"PresetList4", 7), 0);
  // No secret ever enters a slot.
  for (uint32_t id : SlotIds(4)) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Row(id)->state & kStgCategorySecret, 0u);
    EXPECT_NE(Row(id)->state & 0xcc, 0u);
  }
}

TEST_F(PresetsTest, AOneBitSettingChangesOnlyItsOwnBit) {
  // The watermark function is bit 5 of a 32-bit word it shares; the bits of
  // the word that no marked row covers must keep what they hold at apply.
  const StgItemRow* bit_row = Row(kStgIdFuncSelectWaterMark);
  ASSERT_TRUE(StgIsBitCode(StgTypeCode(bit_row->type)));
  ASSERT_NE(bit_row->state & 0xc, 0u);
  BYTE* word = StgMemberAddress(ctx_, bit_row);
  uint32_t covered = 0;
  for (size_t i = 0; i < ctx_->tables.items.count; ++i) {
    const StgItemRow* r = &ctx_->tables.items.rows[i];
    if (StgMemberAddress(ctx_, r) == word && StgIsBitCode(StgTypeCode(r->type)) &&
        (r->state & 0xcc) != 0)
      covered |= 1u << (StgTypeCode(r->type) - 16);
  }
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 1));
  ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList0", kEnvSlotCapture), 1);
  uint32_t value = 0;
  std::memcpy(&value, word, 4);
  const uint32_t flipped = value ^ ~covered;  // every uncovered bit flipped
  std::memcpy(word, &flipped, 4);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdFuncSelectWaterMark, 0));
  EXPECT_EQ(EnvPresetSlotCache(ctx_, u"PresetList0", kEnvSlotApply), 1);
  uint32_t after = 0;
  std::memcpy(&after, word, 4);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdFuncSelectWaterMark), 1u);
  EXPECT_EQ(after & ~covered, flipped & ~covered) << "the other bits keep what they hold";
}

TEST_F(PresetsTest, TheSlotGrowsWithStampMarksAndAppliesWhatBothHold) {
  const uint32_t stamp_setting = kStgIdWmLinePitch;  // marked by stamp transfers only
  ASSERT_EQ(Row(stamp_setting)->state & 0xcc, 0u);
  ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList2", kEnvSlotCapture), 1);
  const uint32_t small = Slot(2)->count;
  EXPECT_EQ(SlotIds(2).size(), small);

  // Marks added after the capture: the slot does not hold the setting, so an
  // apply leaves it alone.
  EnvMarkStampEntries(ctx_);
  ASSERT_TRUE(StgSetValue(ctx_, stamp_setting, 41));
  EXPECT_EQ(EnvPresetSlotCache(ctx_, u"PresetList2", kEnvSlotApply), 1);
  EXPECT_EQ(StgGetValue(ctx_, stamp_setting), 41u);

  // A capture now needs more: the slot is made anew and holds it.
  ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList2", kEnvSlotCapture), 1);
  EXPECT_EQ(Slot(2)->count, small + 11);
  EXPECT_GE(Slot(2)->id_capacity, small + 11);
  ASSERT_TRUE(StgSetValue(ctx_, stamp_setting, 5));
  EXPECT_EQ(EnvPresetSlotCache(ctx_, u"PresetList2", kEnvSlotApply), 1);
  EXPECT_EQ(StgGetValue(ctx_, stamp_setting), 41u);

  // Marks gone again: the slot holds the setting, the table no longer marks
  // it, so it is not written.
  for (uint32_t id = kStgIdWmLinePitch; id <= kStgIdWmSecretPattern; ++id)
    const_cast<StgItemRow*>(Row(id))->state &= ~kStgCategoryStamp;
  ASSERT_TRUE(StgSetValue(ctx_, stamp_setting, 6));
  EXPECT_EQ(EnvPresetSlotCache(ctx_, u"PresetList2", kEnvSlotApply), 1);
  EXPECT_EQ(StgGetValue(ctx_, stamp_setting), 6u);
  // A smaller capture reuses the slot it has.
  EnvPresetSlot* grown = Slot(2);
  ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList2", kEnvSlotCapture), 1);
  EXPECT_EQ(Slot(2), grown);
  EXPECT_EQ(Slot(2)->count, small);
}

TEST_F(PresetsTest, ListAndStampChangesFreeTheSlots) {
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::u16string file = data_ + u"\\x.ksd";
  const Case cases[] = {
      {"adding an entry", [&] { StgAddPresetListEntry(ctx_, file.c_str(), u"x", u""); }},
      {"clearing the list", [&] { StgClearPresetList(ctx_); }},
      {"saving a stamp", [&] { EnvSaveStamp(ctx_, 1); }},
      {"freeing", [&] { EnvPresetSlotCache(ctx_, nullptr, kEnvSlotFree); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList0", kEnvSlotCapture), 1);
    ASSERT_EQ(EnvPresetSlotCache(ctx_, u"PresetList15", kEnvSlotCapture), 1);
    c.change();
    EXPECT_EQ(Slot(0), nullptr);
    EXPECT_EQ(Slot(15), nullptr);
  }
  // Forgetting drops the pointers only (group initialisation).
  void* kept = StgAllocZero(16);
  ctx_->ws->preset_slots[3] = kept;
  EXPECT_EQ(EnvPresetSlotCache(ctx_, nullptr, kEnvSlotForget), 1);
  EXPECT_EQ(Slot(3), nullptr);
  StgFreeMem(kept);
}

}  // namespace
}  // namespace settings_file_test
