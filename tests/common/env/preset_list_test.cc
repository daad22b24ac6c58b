// The preset and quality lists: keys, bounded counts, the check of the
// files the lists name, and the writers.
#include "common/env/preset_list.h"

#include <functional>

#include "common/stg/memory.h"
#include "platform/base/memory.h"
#include "platform/files/file.h"
#include "tests/common/env/settings_file_fixture.h"

namespace settings_file_test {
namespace {

// List() reads the section named by Printer(), while PutKey writes to the one from
// EnvGetListSectionName. The tests see their own keys only because both give the same section of
// the private ini file.
class PresetListTest : public SettingsFileTest {
 protected:
  std::u16string Ini() { return EnvGetPrivateIniPath(ctx_); }
  std::map<std::string, std::string> List() { return Section(Ini().c_str(), Printer()); }
  // A null value means no key, which the count test uses for its missing case. ASSERT_TRUE returns
  // from this helper only, so a failed write is recorded but the calling test runs on.
  void PutKey(const char16_t* key, const char16_t* value) {
    ASSERT_TRUE(EnvIniWriteString(EnvGetListSectionName(ctx_), key, value, Ini().c_str()));
  }
  // The path comes without a closing backslash, so callers add their own, unlike the driver
  // directory, which ends in one.
  std::u16string DataDir() {
    WCHAR dir[kEnvPathChars];
    EXPECT_GT(EnvGetDataDirectory(dir, kEnvPathChars, ctx_), 0u);
    return dir;
  }
};

TEST_F(PresetListTest, KeysFormatAndParse) {
  WCHAR key[kEnvListKeyChars];
  struct Case {
    const char* name;
    int n, kind;
    const char16_t* want;
  };
  // An empty want means the number is refused: the formatter must then return zero and also leave
  // an empty string in the buffer.
  const Case cases[] = {
      {"path", 7, kEnvPresetKeyPath, u"PresetList7"},
      {"name", 15, kEnvPresetKeyName, u"PresetList15Name"},
      {"comment", 0, kEnvPresetKeyComment, u"PresetList0Comment"},
      {"negative", -1, kEnvPresetKeyPath, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnvFormatPresetKey(key, kEnvListKeyChars, c.n, c.kind) != 0, c.want[0] != 0);
    EXPECT_EQ(std::u16string(key), c.want);
  }
  EXPECT_TRUE(EnvFormatQualityKey(key, kEnvListKeyChars, 3));
  EXPECT_EQ(std::u16string(key), u"QualityList3");
  // "PresetList1" needs 12 characters with its terminator. A buffer of 8 must end up empty, not
  // hold a cut-off key that could be mistaken for a real one.
  WCHAR small[8];
  EXPECT_FALSE(EnvFormatPresetKey(small, 8, 1, kEnvPresetKeyPath));
  EXPECT_EQ(small[0], 0);

  struct Parse {
    const char16_t* key;
    int preset, quality;
  };
  // Only the exact spelling the formatter produces is accepted: right case, no leading zero, no
  // Name suffix, and a number of 0-15 for presets or 0-7 for quality sets. The eleven-digit number
  // does not fit in 32 bits and must be refused too.
  const Parse parses[] = {
      {u"PresetList0", 0, -1},      {u"PresetList15", 15, -1},
      {u"PresetList16", -1, -1},    {u"PresetList07", -1, -1},
      {u"PresetList3Name", -1, -1}, {u"PresetList", -1, -1},
      {u"QualityList7", -1, 7},     {u"QualityList8", -1, -1},
      {u"presetlist1", -1, -1},     {u"PresetList99999999999", -1, -1},
  };
  for (const Parse& p : parses) {
    SCOPED_TRACE(Narrow(p.key));
    EXPECT_EQ(EnvParsePresetKey(p.key), p.preset);
    EXPECT_EQ(EnvParseQualityKey(p.key), p.quality);
  }
  EXPECT_EQ(EnvParsePresetKey(nullptr), -1);
}

TEST_F(PresetListTest, CountsAreBounded) {
  struct Case {
    const char16_t* text;  // null: no key
    uint32_t presets, quality;
  };
  // The same text goes into both count keys, so each row shows both limits: "9" stays 9 for
  // presets but is cut to 8 for quality sets. 4294967297 is 2^32 + 1 and would wrap to 1 in 32
  // bits; it has to hit the upper limit instead. Negative numbers and text count as an empty list.
  const Case cases[] = {
      {nullptr, 0, 0}, {u"5", 5, 5},  {u"8", 8, 8},    {u"9", 9, 8},
      {u"20", 16, 8},  {u"-3", 0, 0}, {u"junk", 0, 0}, {u"4294967297", 16, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? Narrow(c.text) : "missing");
    PutKey(kEnvPresetCountKey, c.text);
    PutKey(kEnvQualityCountKey, c.text);
    EXPECT_EQ(EnvGetPresetCount(ctx_), c.presets);
    EXPECT_EQ(EnvGetQualityCount(ctx_), c.quality);
  }
}

TEST_F(PresetListTest, ListedFilesStayInsideTheDriversFolders) {
  const std::u16string data = DataDir();
  const std::u16string driver = EnvGetDriverDirectory(ctx_);  // ends in "\"
  WCHAR user[kEnvPathChars];
  ASSERT_GT(EnvGetUserDataDirByPrinter(user, kEnvPathChars, printer_), 0u);
  struct Case {
    const char* name;
    std::u16string path;
    std::u16string want;  // empty: refused
  };
  // Paths are judged after dots and slashes are resolved: sub\.\x\..\b.ksq becomes sub\b.ksq and
  // stays inside, while a\..\..\..\x.ksd ends above the folder. The sibling row appends "x" to the
  // folder's own name, so a plain comparison of leading characters would let it through; the match
  // has to end at a separator.
  const Case cases[] = {
      {"data directory", data + u"\\a.ksd", data + u"\\a.ksd"},
      {"driver directory", driver + u"DEF1.KSD", driver + u"DEF1.KSD"},
      {"per-user folder", std::u16string(user) + u"\\u.ksr", std::u16string(user) + u"\\u.ksr"},
      {"sub-folder, dots resolved", data + u"\\sub\\.\\x\\..\\b.ksq", data + u"\\sub\\b.ksq"},
      {"forward slashes", data + u"/c.ksd", data + u"\\c.ksd"},
      {"other case", u"c:\\_TAVO\\d.ksd", u"C:\\_TAVO\\d.ksd"},
      {"climbs out", data + u"\\..\\Windows\\win.ini", u""},
      {"deep climb", data + u"\\a\\..\\..\\..\\x.ksd", u""},
      {"sibling with the same start", data + u"x\\e.ksd", u""},
      {"the folder itself", data + u"\\", u""},
      {"other folder", u"C:\\Files\\office.ksd", u""},
      {"relative", u"office.ksd", u""},
      {"drive-relative", u"C:office.ksd", u""},
      {"UNC", u"\\\\server\\share\\a.ksd", u""},
      {"empty", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old text shows that a refusal clears the buffer: want is empty for those rows, so a
    // leftover "stale" would fail the comparison below.
    WCHAR out[kEnvPathChars] = u"stale";
    EXPECT_EQ(EnvCheckListFilePath(ctx_, c.path.c_str(), out, kEnvPathChars) != 0, !c.want.empty());
    EXPECT_TRUE(WStrIEqual(out, c.want)) << Narrow(out);
    // Read from a list key, the same answer.
    PutKey(u"PresetList0", c.path.c_str());
    EXPECT_EQ(EnvReadListFilePath(ctx_, u"PresetList0", out, kEnvPathChars) != 0, !c.want.empty());
    EXPECT_TRUE(WStrIEqual(out, c.want));
  }
  WCHAR out[kEnvPathChars] = u"stale";
  EXPECT_FALSE(EnvCheckListFilePath(ctx_, nullptr, out, kEnvPathChars));
  EXPECT_EQ(out[0], 0);
  // This test wrote only PresetList0, so entry 9 has no key at all, which is a different case from
  // the empty value in the table.
  EXPECT_FALSE(EnvReadListFilePath(ctx_, u"PresetList9", out, kEnvPathChars)) << "missing key";
}

TEST_F(PresetListTest, AddingWritesTheNextEntryAndFreesTheSlots) {
  const std::u16string file = DataDir() + u"\\p.ksd";
  // The count is set to 3 with no entries behind it. The append must therefore take its index from
  // the count and write PresetList3, not look for the first unused key.
  PutKey(kEnvPresetCountKey, u"3");
  // The block must come from StgAllocZero because the context owns what is in its slots and the
  // append frees it. A slot left filled would go on answering for a list that has changed.
  ctx_->ws->preset_slots[2] = StgAllocZero(8);
  ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), u"Draft", u"Two-sided"));
  auto keys = List();
  EXPECT_EQ(keys.at("Count"), "4");
  EXPECT_EQ(Wide(keys.at("PresetList3")), file);
  EXPECT_EQ(keys.at("PresetList3Name"), "Draft");
  EXPECT_EQ(keys.at("PresetList3Comment"), "Two-sided");
  EXPECT_EQ(ctx_->ws->preset_slots[2], nullptr);
  // A null name and comment are written empty.
  ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), nullptr, nullptr));
  EXPECT_EQ(List().at("PresetList4Name"), "");

  // Refused: a path outside the folders, and a full list; nothing written.
  struct Case {
    const char* name;
    const char16_t* count;
    std::u16string path;
  };
  // Each row has one reason to be refused: the first has room but a bad path, the others a good
  // path but no room. A stored 40 reads as 16, so it counts as full.
  const Case cases[] = {
      {"path outside", u"5", u"C:\\Files\\p.ksd"},
      {"full list", u"16", file},
      {"over-full list", u"40", file},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutKey(kEnvPresetCountKey, c.count);
    // Taken after PutKey, which changes the file itself. Comparing all bytes also catches a
    // changed count or a half-written entry.
    const std::string before = Bytes(Ini().c_str());
    EXPECT_FALSE(StgAddPresetListEntry(ctx_, c.path.c_str(), u"X", u"Y"));
    EXPECT_EQ(Bytes(Ini().c_str()), before);
  }

  ctx_->ws->preset_slots[0] = StgAllocZero(8);
  EXPECT_TRUE(StgClearPresetList(ctx_));
  EXPECT_EQ(List().at("Count"), "0");
  EXPECT_EQ(ctx_->ws->preset_slots[0], nullptr);
}

// Memory running out at any allocation of an append: the list takes the
// entry whole or keeps its count and every entry it had (a count read that
// fails is no empty list: the append must not write over entry 0).
TEST_F(PresetListTest, AnAppendShortOfMemoryKeepsTheEntriesItHad) {
  const std::u16string file = DataDir() + u"\\p.ksd";
  // The two lists differ only in key names and calls, so holding these as data lets one loop put
  // both through the same failures.
  struct Case {
    const char* name = "";
    std::string count_key{};
    std::string new_entry{};  // the keys of the appended entry start so
    std::function<BOOL(LPCWSTR)> add{};
    std::function<BOOL()> clear{};
  };
  const Case cases[] = {
      {.name = "presets",
       .count_key = "Count",
       .new_entry = "PresetList3",
       .add = [&](LPCWSTR n) { return StgAddPresetListEntry(ctx_, file.c_str(), n, u"c"); },
       .clear = [&] { return StgClearPresetList(ctx_); }},
      {.name = "quality sets",
       .count_key = "QualityCount",
       .new_entry = "QualityList3",
       .add = [&](LPCWSTR n) { return EnvAddQualityListEntry(ctx_, file.c_str(), n); },
       .clear = [&] { return EnvClearQualityList(ctx_); }},
  };
  // Drops the count and the keys of entry 3, leaving entries 0-2 and the rest of the section to
  // compare. A refused append may thus leave keys of entry 3 behind, as long as the count still
  // says 3.
  auto kept = [](std::map<std::string, std::string> keys, const Case& c) {
    keys.erase(c.count_key);
    std::erase_if(keys, [&](const auto& k) { return k.first.rfind(c.new_entry, 0) == 0; });
    return keys;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int refused = 0;
    BOOL last = FALSE;
    // Each round fails a later allocation, n = 1 being the first. The bound must exceed the number
    // an append makes, so that the last round succeeds; if an append comes to need more than 60,
    // raise it.
    for (size_t n = 1; n <= 60; ++n) {
      SCOPED_TRACE(n);
      ASSERT_TRUE(c.clear());
      for (LPCWSTR name : {u"E0", u"E1", u"E2"}) ASSERT_TRUE(c.add(name));
      const std::map<std::string, std::string> before = List();
      // The fault is armed for the append alone. The snapshot before it and the List() after the
      // reset allocate too and would otherwise use up or meet the failure.
      platform::test::FailNthAllocation(n);
      last = c.add(u"New");
      platform::test::ResetMemoryFaults();
      const std::map<std::string, std::string> after = List();
      refused += last ? 0 : 1;
      // The return value and the stored count must agree: TRUE goes with 4, FALSE with the 3
      // entries added at the start of the round.
      EXPECT_EQ(after.at(c.count_key), last ? "4" : "3");
      EXPECT_EQ(kept(after, c), kept(before, c)) << "entries 0-2 as they were";
    }
    EXPECT_GT(refused, 0) << "some allocation of the append failed it";
    EXPECT_TRUE(last) << "the last failure came after the append's allocations";
  }
}

TEST_F(PresetListTest, TheQualityListHoldsEightSets) {
  const std::u16string file = DataDir() + u"\\q.ksq";
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(EnvAddQualityListEntry(ctx_, file.c_str(), u"Fine"));
  }
  auto keys = List();
  EXPECT_EQ(keys.at("QualityCount"), "8");
  EXPECT_EQ(Wide(keys.at("QualityList7")), file);
  EXPECT_EQ(keys.at("QualityList7Name"), "Fine");
  const std::string before = Bytes(Ini().c_str());
  EXPECT_FALSE(EnvAddQualityListEntry(ctx_, file.c_str(), u"Ninth"));
  EXPECT_EQ(Bytes(Ini().c_str()), before) << "a full list writes nothing";
  // Emptying the list first leaves the path as the only reason for the next refusal; on a full
  // list it would fail anyway.
  EXPECT_TRUE(EnvClearQualityList(ctx_));
  EXPECT_FALSE(EnvAddQualityListEntry(ctx_, u"D:\\q.ksq", u"Outside"));
  EXPECT_EQ(List().at("QualityCount"), "0");
}

// A list is rewritten whole in one write of the file: the old entries and
// count go together, the section's other keys stay, and a failed write
// leaves the file as it was and says so.
TEST_F(PresetListTest, AListIsRewrittenInOneWrite) {
  const std::u16string file = DataDir() + u"\\p.ksd";
  // Five old entries are more than the rewrite will store, so entries 2-4 show whether leftover
  // keys are removed.
  for (int n = 0; n < 5; ++n) ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), u"Old", u"c"));
  ASSERT_TRUE(EnvAddQualityListEntry(ctx_, file.c_str(), u"Fine"));
  PutKey(u"DefaultKst", u"kept");
  const std::u16string other = DataDir() + u"\\o.ksd";
  // The middle path lies outside the allowed folders. It is skipped without failing the call, and
  // the entries after it move up: file, third here, is stored as PresetList1 and the count becomes
  // 2.
  const EnvListEntryText kept[] = {{other.c_str(), u"A", u"first"},
                                   {u"C:\\Files\\x.ksd", u"Out", u""},
                                   {file.c_str(), u"B", nullptr}};
  ctx_->ws->preset_slots[1] = StgAllocZero(8);
  ASSERT_TRUE(EnvWritePresetList(ctx_, kept, std::size(kept)));
  EXPECT_EQ(ctx_->ws->preset_slots[1], nullptr);
  // The whole section is compared, so an extra key fails as well as a missing one. The null
  // comment of the last entry appears as an empty key, and the quality list is untouched by a
  // preset rewrite.
  const std::map<std::string, std::string> want = {
      {"Count", "2"},
      {"PresetList0", Narrow(other)},
      {"PresetList0Name", "A"},
      {"PresetList0Comment", "first"},
      {"PresetList1", Narrow(file)},
      {"PresetList1Name", "B"},
      {"PresetList1Comment", ""},
      {"QualityCount", "1"},
      {"QualityList0", Narrow(file)},
      {"QualityList0Name", "Fine"},
      {"DefaultKst", "kept"},
  };
  EXPECT_EQ(List(), want) << "entries 2-4 and the refused path are gone, other keys stay";

  // The first call passes a count of 0, so this entry must be ignored and the list emptied. The
  // same array serves with a count of 1 in the failing write below.
  const EnvListEntryText none[] = {{file.c_str(), u"Q", nullptr}};
  ASSERT_TRUE(EnvWriteQualityList(ctx_, none, 0));
  EXPECT_EQ(List().at("QualityCount"), "0");
  EXPECT_EQ(List().count("QualityList0"), 0u);

  // A full disk: FALSE with the reason, the file unchanged.
  const std::string before = Bytes(Ini().c_str());
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  // Clearing the error first means ERROR_DISK_FULL can only come from the failed write, not from
  // an earlier call.
  SetLastError(0);
  EXPECT_FALSE(EnvWritePresetList(ctx_, kept, 1));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(EnvWriteQualityList(ctx_, none, 1));
  platform::test::ClearFileFaults();
  EXPECT_EQ(Bytes(Ini().c_str()), before);
}

// An administrator's notes in the printer's section (comments, lines that
// are no key) stay where they were when the lists are rewritten.
TEST_F(PresetListTest, ARewriteKeepsTheSectionsCommentsAndOtherLines) {
  const std::u16string file = DataDir() + u"\\p.ksd";
  ASSERT_TRUE(StgAddPresetListEntry(ctx_, file.c_str(), u"Old", u"c"));
  PutKey(u"DefaultKst", u"kept");
  std::string text = Bytes(Ini().c_str());
  const std::string header = "[" + Printer() + "]\r\n";
  const size_t at = text.find(header);
  ASSERT_NE(at, std::string::npos);
  const std::string notes = "; set up by the help desk, ask before changing\r\nsee ticket 4711\r\n";
  text.insert(at + header.size(), notes);
  // The text is put into the file directly because the ini writer stores only keys with values and
  // could not add a line that is neither a key nor a comment.
  Put(Ini().c_str(), text);

  const EnvListEntryText entries[] = {{file.c_str(), u"New", u"n"}};
  ASSERT_TRUE(EnvWritePresetList(ctx_, entries, std::size(entries)));
  ASSERT_TRUE(EnvWriteQualityList(ctx_, entries, std::size(entries)));
  const std::string after = Bytes(Ini().c_str());
  // Searching for header and notes as one string also fixes their place: the notes must still
  // follow the header directly, with no rewritten key between them.
  EXPECT_NE(after.find(header + notes), std::string::npos) << after;
  EXPECT_EQ(List().at("PresetList0Name"), "New");
  EXPECT_EQ(List().at("QualityList0Name"), "New");
  EXPECT_EQ(List().at("DefaultKst"), "kept");
}

TEST_F(PresetListTest, WriteIniIntWritesDecimal) {
  // The value comes before the key name in this call, unlike in EnvIniWriteString. A negative
  // number shows that the sign is kept.
  EXPECT_TRUE(EnvWriteIniInt(Ini().c_str(), u"Sec", -12, u"Key"));
  EXPECT_EQ(Section(Ini().c_str(), "Sec").at("Key"), "-12");
  EXPECT_FALSE(EnvWriteIniInt(nullptr, u"Sec", 1, u"Key"));
}

}  // namespace
}  // namespace settings_file_test
