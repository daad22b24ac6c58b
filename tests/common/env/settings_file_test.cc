/*
 * Drives EnvTransferSettingsFile with one flag word at a time and compares what reached the file,
 * or the context, with a table of expectations. Bit 1 of the flag word reads and bit 2 writes; the
 * higher bits pick the settings and the section. Write tests look up keys in the file afterwards,
 * while read tests first plant INI text with Put and then ask which settings changed. The context
 * and the file path serve a whole test, so the loops delete or replace the file and reset changed
 * settings between cases. The later tests cover the header check, the version conversion and the
 * locks that can refuse a restore.
 */
#include "common/env/settings_file.h"

#include <gtest/gtest.h>

#include "tests/common/env/settings_file_fixture.h"

namespace {

using namespace settings_file_test;  // NOLINT: the fixture and its helpers

// --- Filters and sections ------------------------------------------------------------

TEST_F(SettingsFileTest, WritesTheSelectionEachFlagWordNames) {
  const uint32_t quality = FindNumber(0x30, true);
  const uint32_t not_quality = FindNumber(0x30, false);
  const uint32_t preset = FindNumber(0xc, true);
  const uint32_t not_preset = FindNumber(0xc, false);
  const uint32_t area3 = FindNumber(0, false, 3);
  // A single zero factor makes the product zero, so this one assertion stops the test when a
  // lookup gave 0. Otherwise 0 would be used as a setting ID in the cases below.
  ASSERT_NE(quality * not_quality * preset * not_preset * area3, 0u);
  struct Case {
    const char* name;
    uint32_t flags;
    std::string section;
    std::map<uint32_t, bool> moved;
  };
  // Derivation: 681 is out only for the exact word 2; 1022-1032 only with
  // flag 0x20; IDs past 1249 only with 0x100; 10001-10011 never with it
  // (printer-wide group 5); 207 and 1113 never.
  const Case cases[] = {
      {"plain write",
       2,
       Printer(),
       {{8, true}, {35, true}, {681, false}, {1022, false}, {1201, false}, {10014, false}}},
      {"whole-file write", 0x8002, Printer(), {{8, true}, {681, true}, {1022, false}}},
      {"stamp", 0x22, Printer(), {{1022, true}, {8, false}}},
      {"custom size", 0x82, Printer(), {{915, true}, {919, true}, {8, false}}},
      {"printer-wide", 0x102, Printer(), {{10014, true}, {10001, false}, {8, false}}},
      {"area 3", 0x1002, Printer(), {{area3, true}, {8, false}}},
      {"quality", 0x12, Printer(), {{quality, true}, {not_quality, false}}},
      {"preset without 0x20000 writes all", 0x6, Printer(), {{preset, true}, {not_preset, true}}},
      {"preset with 0x20000", 0x20006, Printer(), {{preset, true}, {not_preset, false}}},
      {"settings text", 0xa, Printer(), {{3, false}, {530, false}, {8, true}}},
      {"rsd section", 0x802, "TAVORsdSection", {{preset, true}, {not_preset, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a file, or keys left by the case before would count as written by
    // this one. A file that was not there to delete is fine, as on the first run.
    ASSERT_TRUE(DeleteFileW(kFile) || GetLastError() == ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(EnvTransferSettingsFile(printer_, kFile, c.flags, ctx_));
    const auto keys = Section(kFile, c.section);
    for (const auto& [id, moved] : c.moved) {
      SCOPED_TRACE(id);
      EXPECT_EQ(keys.count(Member(id)), moved ? 1u : 0u);
    }
    // Secrets are never written.
    for (uint32_t id : {207u, 208u, 610u, 682u, 1113u, 1114u, 1115u, 1116u})
      EXPECT_EQ(keys.count(Member(id)), 0u) << id;
  }
  // The source custom size goes under the custom size's keys.
  ASSERT_TRUE(EnvTransferSettingsFile(printer_, kFile, 0x202, ctx_));
  // The last case in the loop went to TAVORsdSection, so the printer section looked at here comes
  // from this write, although the file was not deleted first. 915 is the custom size's key; 920
  // would mean that the source size was written under a key of its own.
  const auto keys = Section(kFile, Printer());
  EXPECT_EQ(keys.count(Member(915)), 1u);
  EXPECT_EQ(keys.count(Member(920)), 0u);
}

TEST_F(SettingsFileTest, ReadsTheSelectionEachFlagWordNames) {
  const uint32_t quality = FindNumber(0x30, true);
  const uint32_t not_quality = FindNumber(0x30, false);
  const std::string numbers = AllNumbers();
  // Both sections hold the same numbers, so a difference between cases comes from the flags and
  // not from what the file offers. The password line stands in the language section only, which is
  // the one that flags 9 read.
  Put(kFile, "[" + Printer() + "]\r\n" + Header() + numbers + "[" + Language() + "]\r\n" + numbers +
                 "tdmJOBPassword=1234\r\n");
  struct Case {
    const char* name;
    uint32_t flags;
    std::map<uint32_t, bool> read;
  };
  // Derivation: the plain read leaves out 1-5, 562, 563, 608-610, 682,
  // 683 and everything past 1249; flag 8 reads the language section
  // without 1-5 and 530, 531, 562, 563.
  const Case cases[] = {
      {"plain read", 1, {{8, true}, {3, false}, {562, false}, {681, true}, {10014, false}}},
      {"whole-file read", 0x8001, {{3, true}, {562, true}, {10014, false}}},
      {"settings text", 9, {{8, true}, {3, false}, {530, false}, {562, false}}},
      {"quality", 0x11, {{quality, true}, {not_quality, false}}},
      {"printer-wide", 0x8101, {{10014, true}, {8, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadIds is asked after the transfer, so states left by an earlier case have to go first, or
    // its IDs would be reported again here.
    ClearStates();
    // Keys the file lacks (the texts) make the answer 0; the result is 0.
    EnvTransferSettingsFile(printer_, kFile, c.flags, ctx_);
    EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
    const std::set<uint32_t> read = ReadIds();
    for (const auto& [id, expected] : c.read) {
      SCOPED_TRACE(id);
      EXPECT_EQ(read.count(id), expected ? 1u : 0u);
    }
    // This matters most for flags 9, whose section does hold a password line: the key is present
    // and must still be passed over.
    EXPECT_EQ(read.count(kStgIdJOBPassword), 0u);
  }
}

TEST_F(SettingsFileTest, ChoosesTheSectionByFlags) {
  struct Case {
    uint32_t flags;
    std::string section;
  };
  // Bits 0x2000 and 8 lead to the language section only when reading: 0x2001 and 9 give
  // Language(), while 0x2002 and 0xa stay with Printer(). Bit 0x800 names its own section in both
  // directions.
  const Case cases[] = {
      {1, Printer()},  {2, Printer()},   {0x2001, Language()},      {0x2002, Printer()},
      {9, Language()}, {0xa, Printer()}, {0x801, "TAVORsdSection"}, {0x802, "TAVORsdSection"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    WCHAR section[kEnvSectionChars];
    env_settings_file::ChooseSection(ctx_, c.flags, section, kEnvSectionChars);
    EXPECT_EQ(Narrow(section), c.section);
  }
}

// --- Header -------------------------------------------------------------------------------

TEST_F(SettingsFileTest, ChecksTheHeaderBeforeReadingAnything) {
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  // The file offers one copy more than the context has, so the setting itself shows afterwards
  // whether the value was taken.
  const std::string value = "dmCopies=" + std::to_string(copies + 1) + "\r\n";
  const std::string language = std::to_string(StgGetValue(ctx_, kStgIdLanguageID));
  struct Case {
    const char* name;
    uint32_t flags;
    std::string header;
    uint32_t result;
  };
  // The current version is 322 and the machine 19. The foreign language is made by appending a
  // digit, so an ID of 1 becomes 19 and can't equal the current one. A missing version refuses a
  // plain read, but neither a stamp read (0x20) nor copy mode (0x2000).
  const Case cases[] = {
      {"this model", 1, Header(), 0},
      {"another machine", 1, Header(0, 21), 1},
      {"another language", 1,
       "KstVersion=322\r\nKstMachine=19\r\nKstLanguage=" + language + "9\r\n", 1},
      {"older minor of the same major", 1, Header(321), 0},
      {"older major", 1, Header(222), 1},
      {"no version", 1, "KstMachine=19\r\nKstLanguage=" + language + "\r\n", 1},
      {"stamp section without a version", 0x21, "", 0},
      {"copy mode tests no header", 0x2001, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An accepted case leaves copies + 1 behind; without this reset a later refused case would
    // seem to have read the file.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
    // Copy mode reads the language section, so the text has to be planted there for the value to
    // be found.
    const std::string section = (c.flags & 0x2000) != 0 ? Language() : Printer();
    Put(kFile, "[" + section + "]\r\n" + c.header + value);
    // A refused header answers 1; a read with keys missing 0.
    EXPECT_EQ(EnvTransferSettingsFile(printer_, kFile, c.flags, ctx_), c.result == 1);
    EXPECT_EQ(StgGetTransferResult(ctx_), c.result);
    // dmCopies is no stamp setting: only the other transfers take it.
    const bool takes = c.result == 0 && (c.flags & 0x20) == 0;
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), takes ? copies + 1 : copies);
  }
}

TEST_F(SettingsFileTest, AnOlderMinorVersionRunsTheConversionSteps) {
  // The lambda below captures nothing and can reach the list only because it is static. A static
  // also outlives the test body, so the list is cleared for repeated runs.
  static std::vector<std::pair<uint32_t, uint32_t>> steps;
  steps.clear();
  const StgUpperFloor installed = *StgGetUpperFloor();
  // The replacement starts as a copy of the installed table, so only the conversion entry differs
  // and the other entries keep working during the reads.
  StgUpperFloor floor = installed;
  floor.convert_settings_version = [](StgContext*, uint32_t from, uint32_t to) {
    steps.emplace_back(from, to);
  };
  ASSERT_TRUE(StgInstallUpperFloor(&floor));
  for (uint32_t version : {321u, 222u}) {
    Put(kFile, "[" + Printer() + "]\r\n" + Header(version));
    EnvTransferSettingsFile(printer_, kFile, 1, ctx_);
  }
  // A stamp section without a version runs nothing.
  Put(kFile, "[" + Printer() + "]\r\nwdmWmLinePitch=1\r\n");
  EnvTransferSettingsFile(printer_, kFile, 0x21, ctx_);
  // The saved table goes back before the check, so that the recording entry does not stay in place
  // for the tests that follow.
  StgInstallUpperFloor(&installed);
  // Three reads leave one pair: 321 is converted to 322, 222 is refused because its major version
  // differs, and the stamp section has no version to convert from.
  EXPECT_EQ(steps, (std::vector<std::pair<uint32_t, uint32_t>>{{321, 322}}));
}

TEST_F(SettingsFileTest, ExactVersionCallersRefuseAnotherMinor) {
  DWORD cursor = 0;
  const std::string body = Header(321);
  // The last argument decides how strict the check is: TRUE accepts 321 against 322, FALSE asks
  // for the same version.
  EXPECT_TRUE(EnvCheckFileHeader(kFile, u"x", 1, ctx_, body.c_str(), nullptr, &cursor, TRUE));
  // The first call was given the cursor's address, so it is set back to 0 to let the second call
  // see the same header from its start.
  cursor = 0;
  EXPECT_FALSE(EnvCheckFileHeader(kFile, u"x", 1, ctx_, body.c_str(), nullptr, &cursor, FALSE));
  EXPECT_TRUE(EnvSameMajorVersion(321, 322));
  EXPECT_FALSE(EnvSameMajorVersion(222, 322));
  // 0x10000 + 322 is 65858; its low 16 bits are 322 again, so the two count as the same major
  // version.
  EXPECT_TRUE(EnvSameMajorVersion(0x10000 + 322, 322)) << "16-bit values";
}

// --- Locks ----------------------------------------------------------------------------------

TEST_F(SettingsFileTest, ALockedValueTheFileWouldChangeRefusesTheRestore) {
  struct Case {
    const char* name;
    uint32_t lock;
    uint32_t setting;
  };
  // Each lock is paired with a setting it guards, and that setting's ID is what the search must
  // name when the file holds another value.
  const Case cases[] = {
      {"tray", kStgIdLock000InfoBitTray, kStgIdDefaultSource},
      {"media", kStgIdLock000InfoBitMedia, kStgIdTdmMediaType},
      {"N-up", kStgIdLock000InfoBitNupKind, kStgIdNUPPOSTKind},
      {"print type", kStgIdLock000InfoBitPrintType, kStgIdPrnMethod},
      {"duplex", kStgIdLock000InfoBitDuplex, kStgIdFuncSelectDuplex},
      {"colour", kStgIdLock001InfoBitColor, kStgIdColor},
      {"resolution", kStgIdLock000InfoBitResolution, kStgIdDstResolutionW},
  };
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(StgSetValue(ctx_, c.lock, 1));
    const uint64_t current = StgGetValue(ctx_, c.setting);
    const std::string numbers = AllNumbers();
    const std::string copies_line = "dmCopies=" + std::to_string(copies + 1) + "\r\n";
    // The same value: accepted.
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + copies_line + numbers);
    EnvTransferSettingsFile(printer_, kFile, 1, ctx_);
    EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
    EXPECT_EQ(EnvFindLockedValueInFile(ctx_, kFile, Wide(Printer()).c_str(), 1), 0u);
    // The accepted read took copies + 1 from the file. The old value is put back so that the
    // refused read below can be seen to change nothing.
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
    // Another value: refused, nothing read.
    const std::string line = Member(c.setting) + "=" + std::to_string(current) + "\r\n";
    std::string changed = numbers;
    // Flipping the lowest bit gives a different value whatever the current one is: 4 becomes 5 and
    // 5 becomes 4. If the line were missing, find would give npos and replace would throw, so the
    // test can't go on with an unchanged text.
    changed.replace(changed.find(line), line.size(),
                    Member(c.setting) + "=" + std::to_string(current ^ 1) + "\r\n");
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + copies_line + changed);
    EXPECT_FALSE(EnvTransferSettingsFile(printer_, kFile, 1, ctx_));
    EXPECT_EQ(StgGetTransferResult(ctx_), 3u);
    EXPECT_EQ(EnvFindLockedValueInFile(ctx_, kFile, Wide(Printer()).c_str(), 1), c.setting);
    // No lock of this case covers the copies, yet they stay as they were: one locked value refuses
    // the whole file, not just its own line.
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies);
    EXPECT_EQ(StgGetValue(ctx_, c.setting), current);
    // A locked setting the file lacks refuses it as well.
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + copies_line);
    EXPECT_FALSE(EnvTransferSettingsFile(printer_, kFile, 1, ctx_));
    EXPECT_EQ(StgGetTransferResult(ctx_), 3u);
    // The lock is released before the next case, or a later refusal could come from this lock
    // instead of the one being tested.
    ASSERT_TRUE(StgSetValue(ctx_, c.lock, 0));
  }
}

TEST_F(SettingsFileTest, TheAllNupKindsLockTakesAnyKindOneToFour) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitNupKindAll, 1));
  for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 0u}) {
    SCOPED_TRACE(kind);
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + Member(kStgIdNUPPOSTKind) + "=" +
                   std::to_string(kind) + "\r\n");
    // Under this lock the kind need not equal the current one; 1 to 4 pass and the neighbours 0
    // and 5 are refused. The file holds no other setting, so the answer rests on this line alone.
    const bool ok = kind >= 1 && kind <= 4;
    EXPECT_EQ(EnvCheckLockedValuesInFile(ctx_, kFile, Wide(Printer()).c_str(), 1), ok);
  }
}

TEST_F(SettingsFileTest, TheResolutionBothSettingFollowsTheLockMode) {
  // The demo description's resolution node decides the mode: a list (0)
  // leaves 152 out, a range (1) compares it.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitResolution, 1));
  const int mode = EnvGetResolutionLockMode(ctx_);
  std::string numbers = AllNumbers();
  const std::string line = Member(kStgIdDstResolutionBoth) + "=" +
                           std::to_string(StgGetValue(ctx_, kStgIdDstResolutionBoth)) + "\r\n";
  // Only this line departs from the text AllNumbers gave, so a setting found by the search can
  // only be this one.
  numbers.replace(numbers.find(line), line.size(), Member(kStgIdDstResolutionBoth) + "=7\r\n");
  Put(kFile, "[" + Printer() + "]\r\n" + Header() + numbers);
  const uint32_t found = EnvFindLockedValueInFile(ctx_, kFile, Wide(Printer()).c_str(), 1);
  if (mode == 0) {
    EXPECT_EQ(found, 0u);
  } else {
    EXPECT_EQ(found, kStgIdDstResolutionBoth);
  }
}

TEST_F(SettingsFileTest, PrinterWideAndCustomMediaEntries) {
  // A number above 10000 is not enough to be printer-wide: 10001 and 10354 answer FALSE and 10014
  // TRUE. A null row is answered FALSE as well.
  EXPECT_FALSE(EnvIsPrinterWideSetting(Row(10001)));
  EXPECT_FALSE(EnvIsPrinterWideSetting(Row(10354)));
  EXPECT_TRUE(EnvIsPrinterWideSetting(Row(10014)));
  EXPECT_FALSE(EnvIsPrinterWideSetting(Row(8)));
  EXPECT_FALSE(EnvIsPrinterWideSetting(nullptr));
  EXPECT_FALSE(EnvIsCustomMediaSetting(ctx_, Row(1495)));
  stg_test::OverrideFeatureBit(12, true);
  EXPECT_FALSE(EnvIsCustomMediaSetting(ctx_, Row(1495))) << "the workspace flag is off";
}

}  // namespace
