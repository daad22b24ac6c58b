// The colour-matching list and row 2: the bounded INI values, entries
// loaded, selected, stored and deleted through their dialog controls, the
// commands 111-124, the events 15, 16, 34-36, 56 and 58, and the list
// conditions the constraint programs read.
#include "common/devmode/color_matching_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/devmode/devmode_merge.h"
#include "common/dsc/evaluator.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/quality_sets.h"
#include "common/env/settings_file.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/color_matching_ini.h"
#include "tests/support/demo_context.h"

namespace {

// Checks the colour-matching list, whose entries (a name and a profile path) live in numbered INI
// sections, while a setting names entry n by the value 200 + n. ColorMatchingIni seeds and reads
// the sections; the tests call the list functions, commands or notifications and compare the INI,
// the name and path settings and the selections. The name and path settings are the working copy:
// selecting loads an entry into them, and adding or storing writes them out. A second fixture adds
// a saved user quality set, from which selections of entries that are gone are filled in.
std::u16string Num(int64_t v) {
  std::u16string s;
  // The characters are digits and at most a minus sign, so widening them one by one is exact.
  for (char c : std::to_string(v)) s.push_back(static_cast<char16_t>(c));
  return s;
}

using Profile = tavo_test::ColorMatchingEntry;

class ColorMatchingList : public stg_testing::DemoContextTest, protected tavo_test::ColorMatchingIni {
 protected:
  // The INI binding needs the context, the path and the language code, so it comes after all
  // three. The row pointers are looked up once and point into the context's tables.
  void SetUp() override {
    DemoContextTest::SetUp();
    if (HasFatalFailure()) return;
    ini_ = EnvGetPrivateIniPath(ctx_);
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(ini_)));
    language_ = EnvGetLanguageCode(ctx_);
    // The language code ends each entry's section name, as in "ColorMatching12" and the code, and
    // the length checks on that name count on two characters.
    ASSERT_EQ(language_.size(), 2u);
    BindColorMatchingIni(ctx_, ini_, language_);
    name_ = StgFindEntry(&ctx_->tables, kStgIdUserSetName);
    path_ = StgFindEntry(&ctx_->tables, kStgIdColorProfilePath);
  }
  void Set(uint32_t id, uint64_t v) { ASSERT_TRUE(StgSetValue(ctx_, id, v)); }
  uint64_t Get(uint32_t id) { return StgGetValue(ctx_, id); }
  std::u16string Text(const StgItemRow* row) {
    WCHAR buffer[600] = {};
    StgGetStringValue(ctx_, row, buffer, 600);
    return buffer;
  }
  void SetTexts(const std::u16string& name, const std::u16string& path) {
    ASSERT_NE(StgSetStringValue(ctx_, name_, name.c_str()), nullptr);
    ASSERT_NE(StgSetStringValue(ctx_, path_, path.c_str()), nullptr);
  }
  std::vector<std::u16string> Names() {
    std::vector<std::u16string> out;
    for (const Profile& p : Entries()) out.push_back(p.name);
    return out;
  }

  // The usual list of three: 200 names A, 201 names B and 202 names C, while 203 is the first
  // value past the end.
  const std::vector<Profile> kAbc = {
      {u"A", u"C:\\icc\\a.kcm"}, {u"B", u"C:\\icc\\b.kcm"}, {u"C", u"C:\\icc\\c.kcm"}};
  std::u16string ini_;
  std::u16string language_;
  const StgItemRow* name_ = nullptr;
  const StgItemRow* path_ = nullptr;
};

TEST_F(ColorMatchingList, ControlsAreFoundWhereTheHandlersLook) {
  const StgControlDef* name = StgFindCmmNameControl(ctx_);
  const StgControlDef* file = StgFindCmmFileControl(ctx_);
  const StgControlDef* choice = StgFindCmmSelectControl(ctx_);
  ASSERT_NE(name, nullptr);
  ASSERT_NE(file, nullptr);
  ASSERT_NE(choice, nullptr);
  EXPECT_STREQ(StgFindIdentByKey(name->key)->name, "TVX_IDC_CMM_EDIT_NAME");
  EXPECT_STREQ(StgFindIdentByKey(file->key)->name, "TVX_IDC_CMM_EDIT_FILE");
  EXPECT_STREQ(StgFindIdentByKey(choice->key)->name, "TVX_IDC_USER_QUALITY_CHOICE_ICMMODE");
  // The comparison is by row pointer: the control has to lead to the very row the fixture looked
  // up, not to one like it.
  EXPECT_EQ(StgGetControlBoundSetting(ctx_, name), name_);
  EXPECT_EQ(StgGetControlBoundSetting(ctx_, file), path_);
  EXPECT_EQ(StgGetControlBoundSetting(ctx_, choice)->id, kStgIdColorMatchingMode);
  EXPECT_EQ(StgGetControlKeySetting(ctx_, name), name_);
  EXPECT_EQ(StgGetControlKeySetting(ctx_, file), path_);
  // The chapter list control of the chapter dialog.
  const StgDialogDef* chapter = StgFindDialog(&ctx_->tables, 1044);
  ASSERT_NE(chapter, nullptr);
  const StgControlDef* list = StgFindControlById(&ctx_->tables, chapter, 2800);
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(StgFindIdentByKey(list->key)->name, "TVX_IDC_CHAPTER_CHOICE_CHAPTER");
  // The choice also sits on the user quality page.
  const StgDialogDef* quality = StgFindDialog(&ctx_->tables, 1021);
  ASSERT_NE(quality, nullptr);
  // An equal key means that control 2256 on this page is the same choice that
  // StgFindCmmSelectControl finds.
  EXPECT_EQ(StgFindControlById(&ctx_->tables, quality, 2256)->key, choice->key);
}

TEST_F(ColorMatchingList, IniValuesAreBounded) {
  struct Case {
    const char* name;
    std::u16string max, count, def;  // empty: absent
    int32_t want_max, want_count, want_default;
  };
  // The maximum is held between 0 and 16 and the count between 0 and that maximum. So 100 and 50
  // become 16 and 16, 3 and 5 become 3 and 3, and a maximum of -4 becomes 0, which takes the count
  // of 2 down to 0 as well.
  const Case cases[] = {
      {"absent", u"", u"", u"", 16, 0, 4},
      {"as written", u"8", u"3", u"2", 8, 3, 2},
      {"max above 16", u"100", u"50", u"", 16, 16, 4},
      {"count above max", u"3", u"5", u"", 3, 3, 4},
      {"negative max", u"-4", u"2", u"", 0, 0, 4},
      {"negative count", u"", u"-1", u"", 16, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All three keys are put in each round, absent ones included, since the INI keeps its values
    // between rounds.
    PutList(u"CmmMax", c.max);
    PutList(u"CmmCount", c.count);
    PutList(u"CmmDefault", c.def);
    EXPECT_EQ(StgGetColorMatchingMax(ctx_), c.want_max);
    EXPECT_EQ(StgGetColorMatchingCount(ctx_), c.want_count);
    EXPECT_EQ(StgGetColorMatchingDefault(ctx_), c.want_default);
  }
  WCHAR section[40];
  ASSERT_TRUE(StgFormatCmmSection(ctx_, section, 40, 12));
  EXPECT_EQ(std::u16string(section), u"ColorMatching12" + language_);
  // The name needs 17 characters and a terminator, so a buffer of 10 is refused.
  EXPECT_FALSE(StgFormatCmmSection(ctx_, section, 10, 12));
}

TEST_F(ColorMatchingList, LoadSelectAndStore) {
  PutEntries(kAbc);
  struct Case {
    const char* name;
    int32_t n;
    std::u16string want_name, want_path;
  };
  // Indexes count from 0. One past the end falls back to entry 0, while a negative one clears the
  // name and the path.
  const Case cases[] = {
      {"entry 1", 1, u"B", u"C:\\icc\\b.kcm"},
      {"entry 7 of 3 loads entry 0", 7, u"A", u"C:\\icc\\a.kcm"},
      {"a negative index empties both", -1, u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both settings start with other texts, so a call that does nothing cannot pass, not even in
    // the case that expects empty texts. They are reset again before the select call for the same
    // reason.
    SetTexts(u"x", u"y");
    StgLoadColorMatchingEntry(ctx_, c.n);
    EXPECT_EQ(Text(name_), c.want_name);
    EXPECT_EQ(Text(path_), c.want_path);
    SetTexts(u"x", u"y");
    StgSelectColorMatchingEntry(ctx_, c.n);
    EXPECT_EQ(Text(name_), c.want_name);
    EXPECT_EQ(Text(path_), c.want_path);
  }
  SetTexts(u"New", u"C:\\icc\\new.kcm");
  StgStoreColorMatchingEntry(ctx_, 2);
  // Storing replaces existing entries only. Index 3 equals the count and is refused, so storing
  // cannot be used to append, and no section for it appears.
  StgStoreColorMatchingEntry(ctx_, 3);  // not in the list
  StgStoreColorMatchingEntry(ctx_, -1);
  EXPECT_EQ(Entries(), (std::vector<Profile>{kAbc[0], kAbc[1], {u"New", u"C:\\icc\\new.kcm"}}));
  EXPECT_EQ(EntryText(3, false), u"<none>");
}

TEST_F(ColorMatchingList, DeleteMovesTheLaterEntriesAsTheyAre) {
  // A name longer than the name setting holds survives the move.
  const std::u16string long_name = u"A profile name of forty-five characters, long";
  PutEntries({kAbc[0], kAbc[1], {long_name, u"C:\\icc\\c.kcm"}});
  // Deleting entry 1 moves entry 2 into its place and lowers the count from 3 to 2. The section of
  // the old last entry is not removed; the count alone puts it outside the list.
  StgDeleteColorMatchingEntry(ctx_, 1);
  EXPECT_EQ(Entries(), (std::vector<Profile>{kAbc[0], {long_name, u"C:\\icc\\c.kcm"}}));
  EXPECT_EQ(StgGetColorMatchingCount(ctx_), 2);
  EXPECT_EQ(EntryText(2, false), long_name);  // the old last section stays
  // The settings hold the last entry moved (as far as they can).
  EXPECT_EQ(Text(path_), u"C:\\icc\\c.kcm");
  EXPECT_EQ(Text(name_), long_name.substr(0, 32));
  // Negative indexes and those at or past the count change nothing; 2 is the first one past the
  // end.
  for (int32_t n : {-1, 2, 5}) {
    StgDeleteColorMatchingEntry(ctx_, n);
    EXPECT_EQ(StgGetColorMatchingCount(ctx_), 2) << n;
  }
  // Entry 1 is now the last, so nothing has to move and only the count goes down.
  StgDeleteColorMatchingEntry(ctx_, 1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A"}));
}

TEST_F(ColorMatchingList, ListValuesNameEntries) {
  struct Case {
    const char* name;
    int count;
    uint32_t id;
    uint64_t value;
    int32_t index;
  };
  // A value names entry value - 200 if that is at least 0 and below the count. So 203 needs four
  // entries, and 199 and 3 name none whatever the count is.
  const Case cases[] = {
      {"203 of 3 names none", 3, kStgIdColorMatchingText, 203, -1},
      {"203 of 4 names entry 3", 4, kStgIdColorMatchingText, 203, 3},
      {"200 names entry 0", 1, kStgIdColorMatchingMode, 200, 0},
      {"a description value names none", 4, kStgIdColorMatchingLine, 3, -1},
      {"199 names none", 4, kStgIdColorMatchingImage, 199, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutList(u"CmmCount", Num(c.count));
    Set(c.id, c.value);
    EXPECT_EQ(StgGetColorMatchingIndexOf(ctx_, c.id), c.index);
  }
  // The choice's entry: the value of its bound setting, 133.
  PutList(u"CmmCount", u"3");
  Set(kStgIdColorMatchingMode, 202);
  // 961 names another entry, so the answer 2 can only come from 133.
  Set(kStgIdColorMatchingText, 200);
  EXPECT_EQ(StgGetSelectedColorMatchingIndex(ctx_), 2);
  Set(kStgIdColorMatchingMode, 3);
  EXPECT_EQ(StgGetSelectedColorMatchingIndex(ctx_), -1);
}

TEST_F(ColorMatchingList, AddCommands) {
  SetTexts(u"Mine", u"C:\\icc\\mine.kcm");
  // Command 111 appends the name and path settings as a new last entry.
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 111, nullptr), 1);
  EXPECT_EQ(Entries(), (std::vector<Profile>{{u"Mine", u"C:\\icc\\mine.kcm"}}));
  // 123 offers 111 to the rows.
  SetTexts(u"Other", u"C:\\icc\\o.kcm");
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 123, nullptr), 1);
  EXPECT_EQ(Names(), (std::vector<std::u16string>{u"Mine", u"Other"}));
  // Without "CmmMax" the list takes 16; a full list changes nothing.
  std::vector<Profile> full(16, {u"P", u"C:\\p.kcm"});
  PutEntries(full);
  // A full list still answers 1, so the count and the missing section 16 are what show that
  // nothing was added.
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 111, nullptr), 1);
  EXPECT_EQ(StgGetColorMatchingCount(ctx_), 16);
  EXPECT_EQ(EntryText(16, false), u"<none>");
  PutList(u"CmmMax", u"2");
  PutEntries(kAbc);  // a count above the max counts as the max
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 111, nullptr), 1);
  EXPECT_EQ(StgGetColorMatchingCount(ctx_), 2);
  // Codes outside the row's range are not answered.
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 110, nullptr), 0);
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 125, nullptr), 0);
}

// Command 111 writes the entry before the count: an entry that cannot be
// written is not counted, and the last error tells why.
TEST_F(ColorMatchingList, AFailedAddCountsNothing) {
  PutEntries(kAbc);
  SetTexts(u"Mine", u"C:\\icc\\mine.kcm");
  struct Case {
    const char* name;
    int writes;
    DWORD error;
  };
  // In the second case only one write fails and the later ones would succeed. A count written in
  // spite of the lost entry would then read 4. The two error codes differ, so the last error must
  // come from the write that failed.
  const Case cases[] = {
      {"full disk", -1, ERROR_DISK_FULL},
      {"the entry's first write fails", 1, ERROR_WRITE_FAULT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::FailNextWrites(c.writes, c.error);
    SetLastError(0);
    EXPECT_EQ(StgColorMatchingCommand(ctx_, 111, nullptr), 1);
    EXPECT_EQ(GetLastError(), c.error);
    platform::test::ClearFileFaults();
    EXPECT_EQ(StgGetColorMatchingCount(ctx_), 3);
  }
  // With the faults gone the same command adds the entry, so the failed tries left nothing behind
  // that blocks it.
  EXPECT_EQ(StgColorMatchingCommand(ctx_, 111, nullptr), 1);
  EXPECT_EQ(StgGetColorMatchingCount(ctx_), 4);
  EXPECT_EQ(Names().back(), u"Mine");
}

TEST_F(ColorMatchingList, CommandsBySelectionSetting) {
  struct Case {
    const char* name;
    uint16_t code;
    uint32_t id;
    uint64_t value;
    std::vector<std::u16string> names;  // the list after
    std::u16string loaded;              // the name setting after
  };
  // 114 to 117 load the entry that 133, 961, 962 or 963 names; 118, 119 and 121 store into the one
  // that 133, 961 or 963 names. Without an entry the two kinds differ: 117 empties the name
  // setting, while 119 leaves both the list and the settings alone.
  const Case cases[] = {
      {"114 selects by 133", 114, kStgIdColorMatchingMode, 201, {u"A", u"B", u"C"}, u"B"},
      {"115 selects by 961", 115, kStgIdColorMatchingText, 202, {u"A", u"B", u"C"}, u"C"},
      {"116 selects by 962", 116, kStgIdColorMatchingLine, 200, {u"A", u"B", u"C"}, u"A"},
      {"117 with no entry empties", 117, kStgIdColorMatchingImage, 5, {u"A", u"B", u"C"}, u""},
      {"118 stores by 133", 118, kStgIdColorMatchingMode, 202, {u"A", u"B", u"N"}, u"N"},
      {"121 stores by 963", 121, kStgIdColorMatchingImage, 200, {u"N", u"B", u"C"}, u"N"},
      {"119 with no entry stores nothing",
       119,
       kStgIdColorMatchingText,
       9,
       {u"A", u"B", u"C"},
       u"N"},
      {"113 stores into the choice's entry",
       113,
       kStgIdColorMatchingMode,
       201,
       {u"A", u"N", u"C"},
       u"N"},
      {"122 offers 113", 122, kStgIdColorMatchingMode, 200, {u"N", u"B", u"C"}, u"N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutEntries(kAbc);
    // The four selections are cleared to 0, which names no entry, so a command that looks at the
    // wrong setting finds nothing instead of passing by chance.
    for (uint32_t id : {kStgIdColorMatchingMode, kStgIdColorMatchingText, kStgIdColorMatchingLine,
                        kStgIdColorMatchingImage})
      Set(id, 0);
    Set(c.id, c.value);
    // "N" is the input of the store commands. For the select commands it is an old text that the
    // load must replace.
    SetTexts(u"N", u"C:\\icc\\n.kcm");
    EXPECT_EQ(StgColorMatchingCommand(ctx_, c.code, nullptr), 1);
    EXPECT_EQ(Names(), c.names);
    EXPECT_EQ(Text(name_), c.loaded);
  }
}

TEST_F(ColorMatchingList, SelectInForceFollowsAdjustModeAndObject) {
  struct Case {
    const char* name;
    uint64_t mode, object;
    std::u16string loaded;
  };
  // 133 names A, 961 B, 962 C, 963 D.
  const Case cases[] = {
      {"mode 0 uses 133", 0, 2, u"A"},   {"object 0 uses 961", 1, 0, u"B"},
      {"object 1 uses 962", 1, 1, u"C"}, {"object 2 uses 963", 1, 2, u"D"},
      {"object 7 uses 963", 1, 7, u"D"}, {"an unknown mode does nothing", 5, 0, u"-"},
  };
  // A fourth entry is needed so that 203 names one and each of the four selections loads a
  // different name.
  PutEntries({kAbc[0], kAbc[1], kAbc[2], {u"D", u"C:\\icc\\d.kcm"}});
  Set(kStgIdColorMatchingMode, 200);
  Set(kStgIdColorMatchingText, 201);
  Set(kStgIdColorMatchingLine, 202);
  Set(kStgIdColorMatchingImage, 203);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdAdjustMode, c.mode);
    Set(kStgIdAdjustObject, c.object);
    SetTexts(u"-", u"-");
    EXPECT_EQ(StgColorMatchingCommand(ctx_, 124, nullptr), 1);
    EXPECT_EQ(Text(name_), c.loaded);
  }
  // Naming no entry loads nothing.
  Set(kStgIdAdjustMode, 0);
  Set(kStgIdColorMatchingMode, 3);
  // Unlike command 117, which empties the name setting when no entry is named, 124 leaves the "-"
  // in place.
  SetTexts(u"-", u"-");
  StgColorMatchingCommand(ctx_, 124, nullptr);
  EXPECT_EQ(Text(name_), u"-");
}

TEST_F(ColorMatchingList, DeleteSelectedKeepsTheSelectionInForce) {
  struct Case {
    const char* name;
    uint64_t mode, object;
    uint8_t flag;
    size_t slot;
  };
  // Each selection has a slot and a flag bit: 133 has slot 0 and bit 1, 961 slot 1 and bit 2, 962
  // slot 2 and bit 4, 963 slot 3 and bit 8. Object 3 keeps none of them, though command 124 falls
  // back to 963 for an unknown object.
  const Case cases[] = {
      {"mode 0 keeps 133", 0, 0, 1, 0},       {"object 0 keeps 961", 1, 0, 2, 1},
      {"object 1 keeps 962", 1, 1, 4, 2},     {"object 2 keeps 963", 1, 2, 8, 3},
      {"object 3 keeps nothing", 1, 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutEntries(kAbc);
    // The flags are cleared so that the value checked below comes from this round alone.
    ctx_->ws->cmm_saved_flags = 0;
    Set(kStgIdAdjustMode, c.mode);
    Set(kStgIdAdjustObject, c.object);
    // 201 makes B the entry that command 112 deletes, whatever mode and object say. Those two
    // decide only which selection is kept.
    Set(kStgIdColorMatchingMode, 201);
    Set(kStgIdColorMatchingText, 202);
    Set(kStgIdColorMatchingLine, 200);
    Set(kStgIdColorMatchingImage, 201);
    EXPECT_EQ(StgColorMatchingCommand(ctx_, 112, nullptr), 1);
    EXPECT_EQ(Names(), (std::vector<std::u16string>{u"A", u"C"}));
    EXPECT_EQ(ctx_->ws->cmm_saved_flags, c.flag);
    // The kept value is the one from before the delete and is not adjusted: 961 is kept as 202,
    // though only entries 0 and 1 are left.
    const uint8_t kept[] = {201, 202, 200, 201};
    if (c.flag != 0) {
      EXPECT_EQ(ctx_->ws->cmm_saved_values[c.slot], kept[c.slot]);
    }
  }
}

TEST_F(ColorMatchingList, RestoreAndClearTheKeptSelection) {
  // Slots 0 and 2 are flagged. Slot 3 holds 77 without its flag, so a restore that goes by the
  // values instead of the flags would put 77 into 963.
  ctx_->ws->cmm_saved_values[0] = 201;
  ctx_->ws->cmm_saved_values[2] = 203;
  ctx_->ws->cmm_saved_values[3] = 77;
  ctx_->ws->cmm_saved_flags = 1 | 4;
  Set(kStgIdColorMatchingMode, 0);
  Set(kStgIdColorMatchingLine, 0);
  Set(kStgIdColorMatchingImage, 0);
  // A record with 0x10 does not concern the colour settings: the restore changes no selection and
  // the clear leaves the flags at 5.
  StgCmmChangeRecord other{0x10};
  StgRestoreColorMatchingSubMode(ctx_, &other);
  EXPECT_EQ(Get(kStgIdColorMatchingMode), 0u);
  StgClearColorMatchingSubMode(ctx_, &other);
  EXPECT_EQ(ctx_->ws->cmm_saved_flags, 5);
  // A page of the colour settings: the kept values come back, and event 35
  // (which row 9 answers) carries the record.
  StgCmmChangeRecord page{0x20};
  StgRestoreColorMatchingSubMode(ctx_, &page);
  EXPECT_EQ(Get(kStgIdColorMatchingMode), 201u);
  EXPECT_EQ(Get(kStgIdColorMatchingLine), 203u);
  EXPECT_EQ(Get(kStgIdColorMatchingImage), 0u);  // its flag is not set
  // Restoring does not use up the kept values; clearing the flags is a step of its own and again
  // needs the 0x20 record.
  StgClearColorMatchingSubMode(ctx_, &page);
  EXPECT_EQ(ctx_->ws->cmm_saved_flags, 0);
}

TEST_F(ColorMatchingList, CopyLimitsBetweenIniFiles) {
  const std::u16string from = u"C:\\Setup\\from.ini";
  const std::u16string to = u"C:\\Setup\\to.ini";
  ASSERT_TRUE(CreateDirectoryW(u"C:\\Setup", nullptr));
  const std::u16string lang = ctx_->ws->language;
  ASSERT_FALSE(lang.empty());
  // A null value removes the key, which is how a round starts without "CmmCount" or without the
  // limits.
  auto put = [&](const std::u16string& file, LPCWSTR key, LPCWSTR value) {
    ASSERT_TRUE(EnvIniWriteString(lang.c_str(), key, value, file.c_str()));
  };
  auto read = [&](const std::u16string& file, LPCWSTR key) {
    WCHAR b[16] = {};
    EnvIniReadString(lang.c_str(), key, u"-", b, 16, file.c_str());
    return std::u16string(b);
  };
  put(from, u"CmmMax", u"12");
  put(from, u"CmmDefault", u"3");
  // A write that fails is the answer (0, the last error set) and the keys
  // after it are not written.
  struct Case {
    const char* name;
    uint32_t keep;
    const char16_t* count_before;  // null: absent
    int failed_writes;             // -1: every write fails
    int answer;
    std::u16string max_after, default_after, count_after;
  };
  // The count written is the source's default, 3, and not a count of its own. With keep set, an
  // existing 7 stays and only a missing count is filled in.
  const Case cases[] = {
      {"no keep writes the default count", 0, u"7", 0, 1, u"12", u"3", u"3"},
      {"keep leaves a count", 1, u"7", 0, 1, u"12", u"3", u"7"},
      {"keep without a count writes one", 1, nullptr, 0, 1, u"12", u"3", u"3"},
      {"a full disk writes nothing", 0, u"7", -1, 0, u"-", u"-", u"7"},
      {"the first key's write fails: none follows", 0, u"7", 1, 0, u"-", u"-", u"7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    put(to, u"CmmCount", c.count_before);
    put(to, u"CmmMax", nullptr);
    put(to, u"CmmDefault", nullptr);
    StgCmmCopyEvent e{from.c_str(), to.c_str(), c.keep};
    const DWORD error = c.failed_writes < 0 ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
    // The fault is set only after the target file is prepared, as it would otherwise hit the
    // writes of this set-up.
    if (c.failed_writes != 0) platform::test::FailNextWrites(c.failed_writes, error);
    SetLastError(0);
    EXPECT_EQ(StgColorMatchingNotify(ctx_, kStgEventCmmCopyLimits, &e, nullptr), c.answer);
    if (c.answer == 0) {
      EXPECT_EQ(GetLastError(), error);
    }
    platform::test::ClearFileFaults();
    EXPECT_EQ(read(to, u"CmmMax"), c.max_after);
    EXPECT_EQ(read(to, u"CmmDefault"), c.default_after);
    EXPECT_EQ(read(to, u"CmmCount"), c.count_after);
  }
  // With an empty language there is no section to copy between, and the event is answered with 0.
  ctx_->ws->language[0] = 0;
  StgCmmCopyEvent e{from.c_str(), to.c_str(), 0};
  EXPECT_EQ(StgColorMatchingNotify(ctx_, kStgEventCmmCopyLimits, &e, nullptr), 0);
}

TEST_F(ColorMatchingList, EntryNamesForListValueStrings) {
  PutEntries(kAbc);
  struct Case {
    uint32_t string_id;
    size_t capacity;
    int answer;
    std::u16string text;
  };
  // The string ids 565 to 580 stand for entries 0 to 15. 580 asks for entry 15 of three and gets
  // entry 0, as an index past the end does when loading. 564 and 581 are outside the range: the
  // answer is 0 and the buffer keeps its "?".
  const Case cases[] = {{565, 64, 1, u"A"},
                        {566, 64, 1, u"B"},
                        {580, 64, 1, u"A"},
                        {564, 64, 0, u"?"},
                        {581, 64, 0, u"?"}};
  for (const Case& c : cases) {
    WCHAR buffer[64] = {u'?', 0};
    StgListTextEvent e{c.string_id, buffer, c.capacity};
    EXPECT_EQ(StgColorMatchingNotify(ctx_, kStgEventListValueText, &e, nullptr), c.answer)
        << c.string_id;
    EXPECT_EQ(std::u16string(buffer), c.text) << c.string_id;
  }
  // The buffer's capacity holds: a long name is cut, with guard bytes intact.
  PutEntries({{u"Longname", u"p"}});
  WCHAR guarded[8];
  std::fill(std::begin(guarded), std::end(guarded), u'#');
  // A capacity of 4 leaves room for three characters and the terminator, so "Longname" becomes
  // "Lon" and index 4 keeps its guard.
  StgListTextEvent e{565, guarded, 4};
  EXPECT_EQ(StgColorMatchingNotify(ctx_, kStgEventListValueText, &e, nullptr), 1);
  EXPECT_EQ(std::u16string(guarded), u"Lon");
  EXPECT_EQ(guarded[4], u'#');
}

TEST_F(ColorMatchingList, DensityPicturesAndFlagControls) {
  StgControlDef density{.control_id = 3039};
  StgControlDef other{.control_id = 3040};
  struct Case {
    const char* name;
    const StgControlDef* control;
    uint32_t picture;
    uint32_t setting;
    uint64_t level;
    uint32_t value;
  };
  // The picture tells which density setting is read: 6990 the image's, 6982 the text's and 7668
  // the line's. Levels 0, 1 and 2 give 25, 13 and 0.
  const Case cases[] = {
      {"image level 0", &density, 6990, kStgIdTonerSaveDensityImage, 0, 25},
      {"text level 1", &density, 6982, kStgIdTonerSaveDensityText, 1, 13},
      {"line level 2", &density, 7668, kStgIdTonerSaveDensityLine, 2, 0},
      {"level 3 leaves the value", &density, 6990, kStgIdTonerSaveDensityImage, 3, 99},
      {"another picture", &density, 1234, kStgIdTonerSaveDensityImage, 0, 99},
      {"another control", &other, 6990, kStgIdTonerSaveDensityImage, 0, 99},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(c.setting, c.level);
    // The value starts at 99. The event is answered with 1 in every case here, so a value still at
    // 99 is the only sign that the handler left it alone.
    StgControlPictureEvent e{c.control, c.picture, 99};
    EXPECT_EQ(StgColorMatchingNotify(ctx_, kStgEventControlPicture, &e, nullptr), 1);
    EXPECT_EQ(e.value, c.value);
  }
  // 3033 is the counter-example: its event is answered with 1 too, but the flag stays 0.
  for (uint32_t id : {3032u, 3035u, 3038u, 3033u}) {
    StgControlDef control{.control_id = static_cast<uint16_t>(id)};
    StgControlFlagEvent e{&control, 0};
    EXPECT_EQ(StgColorMatchingNotify(ctx_, kStgEventControlFlag, &e, nullptr), 1);
    EXPECT_EQ(e.flag, id == 3033 ? 0u : 1u) << id;
  }
  EXPECT_EQ(StgColorMatchingNotify(ctx_, 57, nullptr, nullptr), 0);
}

TEST_F(ColorMatchingList, ListConditionsThroughTheEvaluator) {
  struct Case {
    const char* name;
    int count;
    std::u16string max, def;
    uint64_t choice;
    int32_t c1292, c1293;
  };
  // The first condition is 1 when no entry is chosen or the chosen one lies below the default
  // count: 202 is entry 2, below 4, and 205 is entry 5, not below it. The second is 1 when the
  // count has reached the maximum, 2 of 2 or 16 of 16. In the last case a default of 1 makes entry
  // 1 a user entry.
  const Case cases[] = {
      {"nothing selected", 3, u"", u"", 3, 1, 0}, {"a default entry", 6, u"", u"", 202, 1, 0},
      {"a user entry", 6, u"", u"", 205, 0, 0},   {"full by CmmMax", 2, u"2", u"", 201, 1, 1},
      {"full at 16", 16, u"", u"1", 201, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutList(u"CmmMax", c.max);
    PutList(u"CmmDefault", c.def);
    PutList(u"CmmCount", Num(c.count));
    Set(kStgIdColorMatchingMode, c.choice);
    EXPECT_EQ(StgEvalListCondition(ctx_, kStgIdJudgeHookUcf20), c.c1292);
    EXPECT_EQ(StgEvalListCondition(ctx_, kStgIdJudgeHookUcf21), c.c1293);
    // Every path counts as valid, an empty one too.
    EXPECT_EQ(StgEvalListCondition(ctx_, kStgIdJudgeHookUcf22), 1);
  }
  // An id just past the three conditions gives 0.
  EXPECT_EQ(StgColorMatchingCondition(ctx_, kStgIdJudgeHookUcf22 + 1), 0);
  EXPECT_EQ(StgIsColorProfilePathValid(u"C:\\not\\there.kcm"), 1);
  // Without the file control the path cannot be read.
  const uint16_t dialogs = ctx_->tables.dialogs.count;
  // With no dialogs in the table the file control cannot be found. The real count is put back
  // straight after the check.
  ctx_->tables.dialogs.count = 0;
  EXPECT_EQ(StgColorMatchingCondition(ctx_, kStgIdJudgeHookUcf22), 0);
  ctx_->tables.dialogs.count = dialogs;
}

}  // namespace

namespace {

// A user quality set in use: set 0 of the printer's quality list, whose
// user's copy holds the colour-matching selections the set gives.
class ColorMatchingQualitySet : public ColorMatchingList {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\_tavo\\x")));
    ColorMatchingList::SetUp();
    if (HasFatalFailure()) return;
    WCHAR dir[kEnvPathChars];
    ASSERT_GT(EnvGetDataDirectory(dir, kEnvPathChars, ctx_), 0u);
    file_ = std::u16string(dir) + u"\\fine.ksq";
    ASSERT_TRUE(EnvAddQualityListEntry(ctx_, file_.c_str(), u"Fine"));
    WCHAR ksr[kEnvPathChars];
    // The path of the user's copy is made in two steps from the listed file: first the user's .ksr
    // path, then that path with the .ksq extension. The copy's directory must exist before the
    // save below.
    ASSERT_TRUE(EnvBuildUserKsrPath(ksr, file_.c_str(), kEnvPathChars, ctx_));
    WCHAR copy[kEnvPathChars];
    ASSERT_TRUE(EnvSetExtensionKsq(copy, ksr, kEnvPathChars));
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(copy)));
    // What the set gives.
    Set(kStgIdColorMatchingMode, 2);
    Set(kStgIdColorMatchingText, 200);
    Set(kStgIdColorMatchingLine, 5);
    Set(kStgIdColorMatchingImage, 7);
    // The save takes the current settings, so the four values above must be set first. From here
    // on the copy gives 2, 200, 5 and 7.
    ASSERT_TRUE(
        EnvSaveSettingsFile(printer_, copy, kEnvFileQuality | kEnvFileLanguageSection, ctx_));
    PutEntries(kAbc);
    Set(kStgIdUseUserMacro, 1);
    Set(kStgIdUserPrintMacro, 32);  // set 0
    // The tests count on the macro value 32 meaning set 0, the one just saved; with another index
    // the set's values would not be used.
    ASSERT_EQ(StgGetUserMacroIndex(ctx_), 0);
  }
  // The order is 133, 961, 962, 963, the same as in the before and after lists of the cases.
  std::vector<uint64_t> Selections() {
    return {Get(kStgIdColorMatchingMode), Get(kStgIdColorMatchingText),
            Get(kStgIdColorMatchingLine), Get(kStgIdColorMatchingImage)};
  }

  std::u16string file_;
};

TEST_F(ColorMatchingQualitySet, SelectionsOfGoneEntriesTakeTheSetsValues) {
  struct Case {
    const char* name;
    uint64_t use_macro;
    std::vector<uint64_t> before;
    std::vector<uint64_t> after;
  };
  // Each selection is judged by itself. In the first case 962 keeps 201 and 963 keeps 9, although
  // the set would give 5 and 7. Without a user quality set there is nothing to take values from,
  // so even 205 and 203 stay.
  const Case cases[] = {
      // 205 and 203 name no entry of three: the set's values; 201 names B
      // and stays; 9 is a description value and stays.
      {"entries gone", 1, {205, 203, 201, 9}, {2, 200, 201, 9}},
      {"every entry there", 1, {200, 201, 202, 3}, {200, 201, 202, 3}},
      {"no user quality set", 0, {205, 203, 201, 9}, {205, 203, 201, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Set(kStgIdUseUserMacro, c.use_macro);
    Set(kStgIdColorMatchingMode, c.before[0]);
    Set(kStgIdColorMatchingText, c.before[1]);
    Set(kStgIdColorMatchingLine, c.before[2]);
    Set(kStgIdColorMatchingImage, c.before[3]);
    // The marker text is set after the quality set was saved, so a set applied for good could
    // replace it.
    ASSERT_NE(StgSetStringValue(ctx_, name_, u"kept"), nullptr);
    // The depth before the event is kept for comparison: a change opened for applying the set and
    // never closed would leave it higher.
    const uint32_t depth = StgGetChangeDepth(ctx_);
    StgBroadcastGroupEvent(ctx_, kStgEventCmmRevalidate, nullptr);
    EXPECT_EQ(Selections(), c.after);
    // The set was applied under a change that was rolled back.
    EXPECT_EQ(Text(name_), u"kept");
    EXPECT_EQ(StgGetChangeDepth(ctx_), depth);
  }
}

TEST_F(ColorMatchingQualitySet, RestoringTheKeptSelectionSavesTheSetAgain) {
  Set(kStgIdAdjustMode, 0);
  Set(kStgIdColorMatchingMode, 201);
  // In mode 0 the selection in force is 133, so 201 is the value kept.
  StgSaveColorMatchingSubMode(ctx_);
  // 133 is moved away from the kept value, so the 201 expected below must come from the restore.
  Set(kStgIdColorMatchingMode, 4);
  StgCmmChangeRecord page{kStgCmmChangeFlag};
  StgBroadcastGroupEvent(ctx_, kStgEventCmmRestore, &page);  // not answered before row 9
  StgRestoreColorMatchingSubMode(ctx_, &page);
  EXPECT_EQ(Get(kStgIdColorMatchingMode), 201u);
  // The quality set's file holds the restored selection.
  Set(kStgIdColorMatchingMode, 4);
  ASSERT_TRUE(EnvApplyQualitySlot(ctx_, 0));
  EXPECT_EQ(Get(kStgIdColorMatchingMode), 201u);
}

}  // namespace
