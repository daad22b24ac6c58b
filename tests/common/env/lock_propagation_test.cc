// The administrator's locks carried into the preset and quality files.
#include "common/env/lock_propagation.h"

#include "common/devmode/group_rows.h"
#include "common/env/preset_list.h"
#include "common/stg/group_handlers.h"
#include "platform/files/refused_folder.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

// Both lie in C:\_tavo, a folder the propagation accepts; a file elsewhere is skipped, as a later
// test shows.
constexpr char16_t kPreset[] = u"C:\\_tavo\\p.ksd";
constexpr char16_t kQuality[] = u"C:\\_tavo\\q.ksq";

class LockPropagation : public SettingsFileTest {
 protected:
  void SetUp() override {
    SettingsFileTest::SetUp();
    // A fatal failure in the base SetUp ends only that function, so it must be looked for here
    // before the context is used.
    if (HasFatalFailure()) return;
    // The lists of preset and quality files live in this INI file, and its folder must exist
    // before PutList can write there.
    std::u16string ini = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini)));
  }
  void PutList(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(
        EnvIniWriteString(EnvGetListSectionName(ctx_), key, value, EnvGetPrivateIniPath(ctx_)));
  }
  // A settings file with the given key lines in the printer's section and
  // one key the propagation never touches.
  void PutFile(const char16_t* path, const std::string& lines) {
    Put(path, "[" + Printer() + "]\r\ndmCopies=3\r\n" + lines);
  }
  // Gives the printer section's keys without dmCopies. Its value is checked on each read, so a
  // pass that drops or changes a foreign key fails wherever this is used.
  std::map<std::string, std::string> FileKeys(const char16_t* path) {
    auto keys = Section(path, Printer());
    EXPECT_EQ(keys["dmCopies"], "3");
    keys.erase("dmCopies");
    return keys;
  }
  // The assertion leaves only this helper; the id in the message tells which setting refused the
  // value.
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)) << id; }
};

using KeyMap = std::map<std::string, std::string>;

// tdmMediaType under the media lock, its current value 5.
TEST_F(LockPropagation, PresetKeysByLockStateAndWhatTheFileHolds) {
  PutList(u"Count", u"1");
  PutList(u"PresetList0", kPreset);
  Set(kStgIdTdmMediaType, 5);
  // Locking writes the setting over the file's value and keeps the old one under the name plus
  // "Lock". With 7 in the file and 5 set, the key becomes 5 and the lock key 7, two changes;
  // unlocking brings the 7 back and removes the lock key. A lock key already there is not
  // overwritten, or the value to restore would be lost, and locking adds nothing for a key the
  // file lacks.
  const struct {
    const char* name;
    bool locked;
    std::string lines;
    KeyMap after;
    size_t changes;
  } cases[] = {
      {"set, no lock key, equal",
       true,
       "tdmMediaType=5\r\n",
       {{"tdmMediaType", "5"}, {"tdmMediaTypeLock", "5"}},
       1},
      {"set, no lock key, different",
       true,
       "tdmMediaType=7\r\n",
       {{"tdmMediaType", "5"}, {"tdmMediaTypeLock", "7"}},
       2},
      {"set, no lock key, no key", true, "", {}, 0},
      {"set, lock key, equal",
       true,
       "tdmMediaType=5\r\ntdmMediaTypeLock=7\r\n",
       {{"tdmMediaType", "5"}, {"tdmMediaTypeLock", "7"}},
       0},
      {"set, lock key, different",
       true,
       "tdmMediaType=9\r\ntdmMediaTypeLock=7\r\n",
       {{"tdmMediaType", "5"}, {"tdmMediaTypeLock", "7"}},
       1},
      {"set, lock key, no key", true, "tdmMediaTypeLock=7\r\n", {{"tdmMediaTypeLock", "7"}}, 0},
      {"clear, lock key, different",
       false,
       "tdmMediaType=5\r\ntdmMediaTypeLock=7\r\n",
       {{"tdmMediaType", "7"}},
       2},
      {"clear, lock key, equal",
       false,
       "tdmMediaType=5\r\ntdmMediaTypeLock=5\r\n",
       {{"tdmMediaType", "5"}},
       1},
      {"clear, lock key, no key", false, "tdmMediaTypeLock=7\r\n", {{"tdmMediaType", "7"}}, 2},
      {"clear, no lock key", false, "tdmMediaType=9\r\n", {{"tdmMediaType", "9"}}, 0},
      {"clear, no keys", false, "", {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is written anew, because the pass of the case before has changed it.
    PutFile(kPreset, c.lines);
    Set(kStgIdLock000InfoBitMedia, c.locked ? 1 : 0);
    std::vector<EnvLockChange> changes;
    StgPropagateLock(ctx_, kStgIdTdmMediaType, kStgIdLock000InfoBitMedia, 1, &changes);
    EXPECT_EQ(FileKeys(kPreset), c.after);
    EXPECT_EQ(changes.size(), c.changes);
    for (const EnvLockChange& change : changes) EXPECT_EQ(change.file, kPreset);
  }
}

TEST_F(LockPropagation, OnlyFilesInsideTheDriversFoldersAndABoundedCount) {
  constexpr char16_t kOutside[] = u"C:\\Files\\p.ksd";
  // Far more than the list may hold: the count read back has to be cut to kEnvPresetLimit, or the
  // pass would look up millions of entries.
  PutList(u"Count", u"4000000");
  PutList(u"PresetList0", kOutside);
  // Begins with the accepted folder but climbs out of it to the outside file, so comparing the
  // start of the raw text would not be enough.
  PutList(u"PresetList1", u"C:\\_tavo\\..\\Files\\p.ksd");
  PutList(u"PresetList2", kPreset);
  PutFile(kOutside, "tdmMediaType=7\r\n");
  PutFile(kPreset, "tdmMediaType=7\r\n");
  Set(kStgIdTdmMediaType, 5);
  Set(kStgIdLock000InfoBitMedia, 1);
  EXPECT_EQ(EnvGetPresetCount(ctx_), kEnvPresetLimit);
  std::vector<EnvLockChange> changes;
  StgPropagatePresetLocks(ctx_, &changes);
  EXPECT_EQ(FileKeys(kOutside), (KeyMap{{"tdmMediaType", "7"}}));
  EXPECT_EQ(FileKeys(kPreset), (KeyMap{{"tdmMediaType", "5"}, {"tdmMediaTypeLock", "7"}}));
  // The media key and its lock key in the one accepted file; the other two entries add none.
  EXPECT_EQ(changes.size(), 2u);
  // A count beyond the list's bound is cut to it.
  EXPECT_EQ(
      StgPropagateLock(ctx_, kStgIdTdmMediaType, kStgIdLock000InfoBitMedia, UINT32_MAX, nullptr),
      0u);
}

TEST_F(LockPropagation, EveryLockedGroupThroughEvent59) {
  PutList(u"Count", u"1");
  PutList(u"PresetList0", kPreset);
  // The keys must be in the file beforehand, since locking skips those that are absent.
  PutFile(kPreset,
          "dmDefaultSource=1\r\ntdmMediaType=1\r\ntdmFuncSelectNup=0\r\ntdmNUPPOSTKind=0\r\n"
          "tdmNUPType=0\r\ntdmFuncSelectDuplex=0\r\ntdmDuplexType=0\r\ntdmPrnMethod=0\r\n"
          "dmColor=1\r\n");
  // Six locks cover nine keys, as a lock can govern several: two belong to duplex, for instance.
  for (uint32_t lock :
       {kStgIdLock000InfoBitTray, kStgIdLock000InfoBitMedia, kStgIdLock000InfoBitNupKind,
        kStgIdLock000InfoBitDuplex, kStgIdLock000InfoBitPrintType, kStgIdLock001InfoBitColor})
    Set(lock, 1);
  StgBroadcastGroupEvent(ctx_, kStgEventPresetLocks, nullptr);
  const KeyMap keys = FileKeys(kPreset);
  for (const char* member :
       {"dmDefaultSource", "tdmMediaType", "tdmFuncSelectNup", "tdmNUPPOSTKind", "tdmNUPType",
        "tdmFuncSelectDuplex", "tdmDuplexType", "tdmPrnMethod", "dmColor"})
    EXPECT_EQ(keys.count(std::string(member) + "Lock"), 1u) << member;
  // Nine keys and their nine lock keys, with nothing else added.
  EXPECT_EQ(keys.size(), 18u);
}

TEST_F(LockPropagation, QualityFilesWithAndWithoutTheResolutionChoice) {
  PutList(u"QualityCount", u"1");
  PutList(u"QualityList0", kQuality);
  // The three settings disagree on purpose, so the results show which one was used. When the file
  // holds the choice key, both sides are written as 600 from the choice; when it does not, they
  // take 300 and 400 from their own settings. A side that already matches, such as 400, still gets
  // its lock key.
  Set(kStgIdDstResolutionBoth, 3);  // 600 x 600
  Set(kStgIdDstResolutionW, 300);
  Set(kStgIdDstResolutionH, 400);
  const struct {
    const char* name;
    bool locked;
    std::string lines;
    KeyMap after;
  } cases[] = {
      {"set, with the choice",
       true,
       "tdmDstResolutionBoth=4\r\ntdmDstResolutionW=1200\r\ntdmDstResolutionH=1200\r\n",
       {{"tdmDstResolutionBoth", "3"},
        {"tdmDstResolutionBothLock", "4"},
        {"tdmDstResolutionW", "600"},
        {"tdmDstResolutionWLock", "1200"},
        {"tdmDstResolutionH", "600"},
        {"tdmDstResolutionHLock", "1200"}}},
      {"clear, with the choice",
       false,
       "tdmDstResolutionBoth=3\r\ntdmDstResolutionBothLock=4\r\ntdmDstResolutionW=600\r\n"
       "tdmDstResolutionWLock=1200\r\ntdmDstResolutionH=600\r\ntdmDstResolutionHLock=1200\r\n",
       {{"tdmDstResolutionBoth", "4"},
        {"tdmDstResolutionW", "1200"},
        {"tdmDstResolutionH", "1200"}}},
      {"set, sides only",
       true,
       "tdmDstResolutionW=1200\r\ntdmDstResolutionH=400\r\n",
       {{"tdmDstResolutionW", "300"},
        {"tdmDstResolutionWLock", "1200"},
        {"tdmDstResolutionH", "400"},
        {"tdmDstResolutionHLock", "400"}}},
      {"clear, sides only",
       false,
       "tdmDstResolutionW=300\r\ntdmDstResolutionWLock=1200\r\n",
       {{"tdmDstResolutionW", "1200"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutFile(kQuality, c.lines);
    Set(kStgIdLock000InfoBitResolution, c.locked ? 1 : 0);
    // One event handles both directions: the state of the resolution lock decides whether values
    // are replaced or restored.
    StgBroadcastGroupEvent(ctx_, kStgEventQualityLocks, nullptr);
    EXPECT_EQ(FileKeys(kQuality), c.after);
  }
}

// A lock that cannot be written (a full or read-only folder) fails the
// pass: the files written before it are put back, the file and the reason
// are named, and the later event of a shared record does nothing. Once the
// folder takes writes again the same pass goes through.
TEST_F(LockPropagation, AFileThatCannotBeWrittenFailsThePassAndPutsBackTheOthers) {
  constexpr char16_t kWritten[] = u"C:\\_tavo\\a\\p.ksd";
  constexpr char16_t kRefused[] = u"C:\\_tavo\\b\\p.ksd";
  constexpr char16_t kQualityFile[] = u"C:\\_tavo\\a\\q.ksq";
  // EnsureParentDirs creates only the folders above the last name, so "x" is a placeholder that is
  // never made.
  for (const char16_t* folder : {u"C:\\_tavo\\a\\x", u"C:\\_tavo\\b\\x"})
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
  PutList(u"Count", u"2");
  // The writable file comes first, so it has already been changed when the second one fails and
  // there is something to put back.
  PutList(u"PresetList0", kWritten);
  PutList(u"PresetList1", kRefused);
  PutList(u"QualityCount", u"1");
  PutList(u"QualityList0", kQualityFile);
  PutFile(kWritten, "tdmMediaType=7\r\n");
  PutFile(kRefused, "tdmMediaType=7\r\n");
  PutFile(kQualityFile, "tdmDstResolutionW=1200\r\n");
  Set(kStgIdTdmMediaType, 5);
  Set(kStgIdLock000InfoBitMedia, 1);
  Set(kStgIdDstResolutionW, 300);
  Set(kStgIdLock000InfoBitResolution, 1);
  // Whole files are compared, not single keys, so putting back must restore the exact bytes.
  const std::vector<std::string> before = {Bytes(kWritten), Bytes(kRefused), Bytes(kQualityFile)};
  const auto unchanged = [&] {
    EXPECT_EQ((std::vector<std::string>{Bytes(kWritten), Bytes(kRefused), Bytes(kQualityFile)}),
              before);
  };
  platform::test::RefuseWritesUnder(*platform::MapPath(u"C:\\_tavo\\b"), ERROR_DISK_FULL);

  std::vector<EnvLockChange> changes;
  EnvLockFailure failure;
  EXPECT_FALSE(StgPropagatePresetLocks(ctx_, &changes, &failure));
  EXPECT_EQ(failure.file, kRefused);
  EXPECT_EQ(failure.error, static_cast<uint32_t>(ERROR_DISK_FULL));
  // The entries for the first file are dropped with its changes; a caller must not be told of
  // changes that were undone.
  EXPECT_TRUE(changes.empty());
  unchanged();

  // Events 60 then 59 with one record, as the device sheet and setup send
  // them: the quality file written first is put back too.
  EnvLockEventRecord record;
  StgBroadcastGroupEvent(ctx_, kStgEventQualityLocks, &record);
  EXPECT_FALSE(record.failed);
  // The width and its lock key; the file has no height key, so none is added.
  EXPECT_EQ(record.changes.size(), 2u);
  StgBroadcastGroupEvent(ctx_, kStgEventPresetLocks, &record);
  EXPECT_TRUE(record.failed);
  EXPECT_EQ(record.failure.file, kRefused);
  EXPECT_TRUE(record.changes.empty());
  unchanged();

  // Only the write fault goes away. The files and locks stay as they were, which makes the next
  // pass a true repeat.
  platform::test::ClearFileFaults();
  // A fresh record is needed, because the failed one would keep later events from doing anything.
  EnvLockEventRecord again;
  StgBroadcastGroupEvent(ctx_, kStgEventQualityLocks, &again);
  StgBroadcastGroupEvent(ctx_, kStgEventPresetLocks, &again);
  EXPECT_FALSE(again.failed);
  // Two changes in the quality file and two in each of the two presets.
  EXPECT_EQ(again.changes.size(), 6u);
  for (const char16_t* file : {kWritten, kRefused})
    EXPECT_EQ(FileKeys(file), (KeyMap{{"tdmMediaType", "5"}, {"tdmMediaTypeLock", "7"}}));
  EXPECT_EQ(FileKeys(kQualityFile),
            (KeyMap{{"tdmDstResolutionW", "300"}, {"tdmDstResolutionWLock", "1200"}}));
}

}  // namespace
}  // namespace settings_file_test
