#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <string>
#include <vector>

#include "common/env/ini_edit.h"
#include "common/env/ini_refusals.h"
#include "common/env/settings_file.h"
#include "common/env/store_undo.h"
#include "platform/files/file_host.h"
#include "platform/files/refused_folder.h"
#include "platform/files/temporary_file.h"
#include "tests/common/env/settings_file_fixture.h"
#include "tests/support/whole_file.h"

namespace {

using namespace settings_file_test;  // NOLINT: the fixture and its helpers

// --- Restore --------------------------------------------------------------------------------

TEST_F(SettingsFileTest, AMissingFileIsNeitherCreatedNorRestored) {
  const std::vector<BYTE> before = Block();
  const char16_t missing[] = u"C:\\Files\\none.ksd";
  EXPECT_FALSE(EnvRestoreSettingsFromFile(printer_, missing, 0x8000, ctx_));
  EXPECT_EQ(StgGetTransferResult(ctx_), 2u);
  EXPECT_EQ(Bytes(missing), "<none>");
  EXPECT_EQ(Block(), before);
  EXPECT_FALSE(EnvTransferSettingsFile(printer_, missing, 1, ctx_));
  EXPECT_EQ(Bytes(missing), "<none>");
}

TEST_F(SettingsFileTest, ADamagedFileIsRefusedWholeWithTheContextUnchanged) {
  const std::string good = "[" + Printer() + "]\r\n" + Header() + "dmCopies=9\r\n";
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"NUL byte", good + std::string("dmColor=2\0\r\n", 12)},
      {"oversize", good + std::string(kEnvMaxIniFileBytes, ';')},
      {"broken header line", good + "[us\r\n"},
      {"line without =", good + "dmColor\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(kFile, c.bytes);
    const std::vector<BYTE> before = Block();
    const BOOL modified = ctx_->ws->modified;
    EXPECT_FALSE(EnvRestoreSettingsFromFile(printer_, kFile, 0x8000, ctx_));
    EXPECT_EQ(StgGetTransferResult(ctx_), 2u);
    EXPECT_EQ(Block(), before);
    EXPECT_EQ(ctx_->ws->modified, modified);
    EXPECT_EQ(Bytes(kFile), c.bytes) << "the file is left as it is";
  }
}

TEST_F(SettingsFileTest, AValueTheMemberCannotTakeCountsAsMissing) {
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  const uint64_t color = StgGetValue(ctx_, kStgIdColor);
  struct Case {
    const char* name;
    std::string line;
  };
  const Case cases[] = {
      {"above the range", "dmCopies=40000\r\n"},
      {"below the range", "dmCopies=-40000\r\n"},
      {"not a number", "dmCopies=12abc\r\n"},
      {"control character", "dmCopies=1\x01\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + c.line +
                   "dmColor=" + std::to_string(color == 1 ? 2 : 1) + "\r\n");
    EnvTransferSettingsFile(printer_, kFile, 0x8001, ctx_);
    EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdColor), color == 1 ? 2u : 1u) << "the rest is read";
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdColor, color));
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
  }
  // A text with a control character is not taken either.
  const StgItemRow* name = Row(kStgIdFreeSizeName);
  ASSERT_NE(name, nullptr);
  WCHAR before[64] = {};
  StgGetStringValue(ctx_, name, before, 64);
  Put(kFile, "[" + Printer() + "]\r\n" + Header() + Member(kStgIdFreeSizeName) + "=a\tb\r\n");
  EnvTransferSettingsFile(printer_, kFile, 0x8001, ctx_);
  WCHAR after[64] = {};
  StgGetStringValue(ctx_, name, after, 64);
  EXPECT_EQ(std::u16string(after), std::u16string(before));
}

TEST_F(SettingsFileTest, APlainSaveGoesToTheDriverSectionAndRestoresForAnyPrinter) {
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies + 2));
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  const std::string driver = Narrow(EnvGetDriverName(ctx_));
  const auto keys = Section(kFile, driver);
  EXPECT_EQ(keys.at("KstVersion"), std::to_string(ctx_->model->version));
  EXPECT_EQ(keys.at("dmCopies"), std::to_string(copies + 2));
  EXPECT_TRUE(Section(kFile, Printer()).empty());
  // The printer-wide text of the data directory is rewritten with it.
  WCHAR text_path[260];
  EnvGetDataFilePath(text_path, 260, u"KV00C172.txt", ctx_);
  EXPECT_FALSE(Section(text_path, "TAVOPrnSection").empty());
  // Another printer's name in the slot: the driver's section is read.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
  WStrCopy(ctx_->ws->printer_name, kStgNameChars, u"Another");
  EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, kFile, 0x8000, ctx_));
  EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies + 2);
  EXPECT_EQ(std::u16string(ctx_->ws->printer_name), u"Another") << "the slot is put back";
}

TEST_F(SettingsFileTest, AFullRestoreRunsItsFixUps) {
  // The user macro chooses quality set 2 (option code 137), which the
  // full restore saves the settings into, under the real printer name.
  WCHAR data[kEnvPathChars];
  ASSERT_GT(EnvGetDataDirectory(data, kEnvPathChars, ctx_), 0u);
  const std::u16string quality = std::u16string(data) + u"\\set2.ksq";
  ASSERT_TRUE(EnvIniWriteString(EnvGetPrinterName(ctx_), u"QualityList2", quality.c_str(),
                                EnvGetPrivateIniPath(ctx_)));
  StgSetValue(ctx_, kStgIdUseUserMacro, 1);
  StgSetOptionCode(ctx_, kStgIdUserPrintMacro, 137);
  // The file carries colour matching on, which kinds 0 and 1 turn off.
  StgSetValue(ctx_, kStgIdICMMethod, 3);
  StgSetValue(ctx_, kStgIdFields, StgGetValue(ctx_, kStgIdFields) | DM_ICMMETHOD);
  StgSetValue(ctx_, kStgIdPresetNo, 4);
  StgSetValue(ctx_, kStgIdAdjustMode, 1);
  StgSetValue(ctx_, kStgIdUIModeChange, 1);
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  // Derivation: kinds 0 and 1 reset the colour matching; kinds 0 and 3 set
  // DM_MEDIATYPE, 1 and 2 clear it.
  struct Case {
    uint32_t os_kind;
    bool icm_reset;
    bool media_type_field;
  };
  const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, false}, {3, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.os_kind);
    DeleteFileW(quality.c_str());
    StgSetValue(ctx_, kStgIdOSKind, c.os_kind);
    EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, kFile, 0x8000, ctx_));
    const uint64_t fields = StgGetValue(ctx_, kStgIdFields);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdOSKind), c.os_kind);
    EXPECT_EQ((fields & DM_MEDIATYPE) != 0, c.media_type_field);
    EXPECT_EQ((fields & DM_ICMMETHOD) == 0, c.icm_reset);
    if (c.icm_reset) {
      EXPECT_EQ(StgGetValue(ctx_, kStgIdICMMethod), 1u);
    }
    EXPECT_EQ(static_cast<uint8_t>(StgGetValue(ctx_, kStgIdPresetNo)), 255u);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdAdjustMode), 1u);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdUIModeChange), 1u);
    const auto saved = Section(quality.c_str(), Printer());
    ASSERT_EQ(saved.count("KstVersion"), 1u) << "the quality set, with the real printer name";
    EXPECT_EQ(saved.count(Member(kStgIdCopies)), 0u) << "quality settings only";
  }
  // Not a full restore: no fix-ups.
  DeleteFileW(quality.c_str());
  EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, kFile, 0x20004, ctx_));
  EXPECT_EQ(Bytes(quality.c_str()), "<none>");
}

TEST_F(SettingsFileTest, TheNameSlotIsPutBackOnEveryReturn) {
  const std::u16string name = EnvGetPrinterName(ctx_);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1));
  const std::string locked = "[" + Narrow(EnvGetDriverName(ctx_)) + "]\r\n" + Header() +
                             Member(kStgIdDefaultSource) + "=" +
                             std::to_string(StgGetValue(ctx_, kStgIdDefaultSource) + 1) + "\r\n";
  struct Case {
    const char* name;
    std::string bytes;  // empty: no file
    const char16_t* path;
    uint32_t flags;
  };
  const Case cases[] = {
      {"no drive path", "", u"office.ksd", 0x8000},
      {"missing file", "", u"C:\\Files\\none.ksd", 0x8000},
      {"damaged file", "[x\r\n", kFile, 0x8000},
      {"header refused", "[" + Narrow(EnvGetDriverName(ctx_)) + "]\r\n" + Header(222), kFile,
       0x8000},
      {"locked value", locked, kFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.bytes.empty()) Put(kFile, c.bytes);
    EnvRestoreSettingsFromFile(printer_, c.path, c.flags, ctx_);
    EXPECT_EQ(std::u16string(ctx_->ws->printer_name), name);
  }
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  EXPECT_FALSE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  EXPECT_FALSE(EnvSaveSettingsFile(printer_, kFile, 0x10000, ctx_));
  platform::test::ClearFileFaults();
  EXPECT_EQ(std::u16string(ctx_->ws->printer_name), name);
}

// --- Save -----------------------------------------------------------------------------------

TEST_F(SettingsFileTest, SavesThePlainPresetAndQualitySelections) {
  const uint32_t quality = FindNumber(0x30, true);
  const uint32_t preset = FindNumber(0xc, true);
  const uint32_t neither = [&] {
    for (uint32_t id = 35; id <= 696; ++id) {
      const StgItemRow* row = Row(id);
      if (row != nullptr && !Member(id).empty() && (row->state & 0x3c) == 0 &&
          !StgIsTextCode(StgTypeCode(row->type)))
        return id;
    }
    return 0u;
  }();
  ASSERT_NE(quality * preset * neither, 0u);
  const std::vector<BYTE> before = Block();
  const BOOL modified = ctx_->ws->modified;
  struct Case {
    const char* name;
    uint32_t flags;
    std::string section;
    std::map<uint32_t, bool> saved;
  };
  const Case cases[] = {
      {"plain", 0, Narrow(EnvGetDriverName(ctx_)), {{quality, true}, {neither, true}}},
      {"preset", 0x20004, Printer(), {{preset, true}, {neither, false}}},
      {"quality", 0x10, Printer(), {{quality, true}, {neither, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(DeleteFileW(kFile) || GetLastError() == ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, c.flags, ctx_));
    const auto keys = Section(kFile, c.section);
    EXPECT_EQ(keys.count("KstMachine"), 1u);
    for (const auto& [id, saved] : c.saved) EXPECT_EQ(keys.count(Member(id)), saved ? 1u : 0u);
    EXPECT_EQ(Block(), before) << "a save leaves the settings as they were";
    EXPECT_EQ(ctx_->ws->modified, modified);
  }
}

TEST_F(SettingsFileTest, ALongSectionIsNeverCut) {
  // Every text setting filled to its size makes the longest section this
  // table can give (about 24 KB, six times the builder's first block): it
  // must come out whole, every key readable.
  size_t texts = 0;
  for (size_t i = 0; i < ctx_->tables.items.count; ++i) {
    const StgItemRow* row = &ctx_->tables.items.rows[i];
    const uint32_t id = static_cast<uint32_t>(row->id);
    if (id > 1249 || !StgIsTextCode(StgTypeCode(row->type)) || Member(id).empty()) continue;
    const size_t chars = StgIsWideTextCode(StgTypeCode(row->type)) ? StgTypeSize(row->type) / 2
                                                                   : StgTypeSize(row->type);
    const std::u16string text(chars - 1, u'x');
    if (StgSetStringValue(ctx_, row, text.c_str()) != nullptr) ++texts;
  }
  ASSERT_GT(texts, 10u);
  ASSERT_TRUE(EnvTransferSettingsFile(printer_, kFile, 0x8002, ctx_));
  EXPECT_GT(Bytes(kFile).size(), 20000u);
  // Every key written reads back.
  const auto keys = Section(kFile, Printer());
  ClearStates();
  EnvTransferSettingsFile(printer_, kFile, 0x8001, ctx_);
  EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
  const std::set<uint32_t> read = ReadIds();
  for (const auto& [key, value] : keys) {
    if (key.rfind("Kst", 0) == 0) continue;
    const StgItemRow* row = nullptr;
    for (size_t i = 0; i < ctx_->tables.items.count && row == nullptr; ++i)
      if (Member(static_cast<uint32_t>(ctx_->tables.items.rows[i].id)) == key)
        row = &ctx_->tables.items.rows[i];
    ASSERT_NE(row, nullptr) << key;
    if (!value.empty()) {
      EXPECT_EQ(read.count(static_cast<uint32_t>(row->id)), 1u) << key;
    }
  }
}

TEST_F(SettingsFileTest, AFailedWriteLeavesEveryFileAsItWas) {
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  WCHAR text_path[260];
  EnvGetDataFilePath(text_path, 260, u"KV00C172.txt", ctx_);
  const std::string file_before = Bytes(kFile);
  const std::string text_before = Bytes(text_path);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, StgGetValue(ctx_, kStgIdCopies) + 1));
  // Every write fails: the save says so and both files are the old ones.
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  EXPECT_FALSE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  platform::test::ClearFileFaults();
  EXPECT_EQ(Bytes(kFile), file_before);
  EXPECT_EQ(Bytes(text_path), text_before);
  // Only the data folder, which keeps the printer-wide text, is full: the
  // settings file is written whole and the save says so; the text stays
  // the old one (its failure is in the debug log).
  platform::test::RefuseWritesUnder(*platform::MapPath(u"C:\\_tavo"), ERROR_DISK_FULL);
  EXPECT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  platform::test::ClearFileFaults();
  const std::string file_after = Bytes(kFile);
  const std::string text_after = Bytes(text_path);
  EXPECT_NE(file_after, file_before);
  EXPECT_TRUE(EnvCheckSettingsText(file_after, nullptr));
  EXPECT_EQ(text_after, text_before) << "the first write is the printer-wide text";
}

// A save makes several writes into the file (its section, the group
// handlers' keys, the printer-wide keys). Cut at any of them, as a full
// disk or a kill would, the file is the old one whole, no temporary is
// left beside it and the save names the cut's reason; the save that runs
// to its end writes the new one.
TEST_F(SettingsFileTest, ASaveCutShortLeavesTheOldFileWhole) {
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  const std::string before = Bytes(kFile);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, StgGetValue(ctx_, kStgIdCopies) + 1));
  const std::string folder = *platform::MapPath(u"C:\\Files");
  int cuts = 0;
  bool saved = false;
  for (int after = 0; after < 64 && !saved; ++after) {
    SCOPED_TRACE(after);
    platform::test::FailWritesAfter(after, -1, ERROR_DISK_FULL);
    saved = EnvSaveSettingsFile(printer_, kFile, 0, ctx_) != FALSE;
    const DWORD error = GetLastError();
    platform::test::ClearFileFaults();
    if (!saved) {
      ++cuts;
      EXPECT_EQ(Bytes(kFile), before);
      EXPECT_EQ(error, static_cast<DWORD>(ERROR_DISK_FULL)) << "the reason of the cut";
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      EXPECT_EQ(entry.path().filename().string().find(".tavo-tmp-"), std::string::npos)
          << entry.path();
  }
  EXPECT_TRUE(saved);
  EXPECT_GE(cuts, 3) << "the copy, the section and the printer-wide keys at least";
  const std::string after = Bytes(kFile);
  EXPECT_TRUE(EnvCheckSettingsText(after, nullptr));
  EXPECT_EQ(Section(kFile, Narrow(EnvGetDriverName(ctx_))).at("dmCopies"),
            std::to_string(StgGetValue(ctx_, kStgIdCopies)));
}

// A save inside an undo record of store writes (a companion set's commit,
// a sheet's take-back) is taken back whole: the file is as it was, or gone
// again when the save made it, and no temporary of the save comes back.
TEST_F(SettingsFileTest, AnUndoneSaveIsTheOldFileAgain) {
  const std::string folder = *platform::MapPath(u"C:\\Files");
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "over a file" : "a new file");
    if (existed) {
      ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
    } else {
      std::filesystem::remove(*platform::MapPath(kFile));
    }
    const std::string before = Bytes(kFile);
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, StgGetValue(ctx_, kStgIdCopies) + 1));
    {
      EnvStoreUndo undo;
      ASSERT_TRUE(undo.active());
      ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
      ASSERT_TRUE(Bytes(kFile) != before);
      EXPECT_FALSE(undo.failed());
      EXPECT_TRUE(undo.Undo());
    }
    // Compared whole; a file of some hundred keys is not printed.
    EXPECT_TRUE(Bytes(kFile) == before) << Bytes(kFile).substr(0, 80);
    EXPECT_EQ(platform::LeftTemporariesUnder(folder, false).size(), 0u);
  }
}

// A save writes its temporary again and again (the copy of the file, its
// section, the group handlers' keys, the printer-wide keys), each write a
// new file in the temporary's place. After every whole-file write of the
// process, `machine leftovers --purge` and another writer of the same file
// run; the other writer's clean-up goes by age, and the file is an hour
// old, as is the copy of it. The save still writes the whole file. (The
// clean-ups lock as they would from another process: each opens the file
// for itself.)
TEST_F(SettingsFileTest, ASaveRacingTheCleanUpsAndAnotherWriterWritesTheWholeFile) {
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  const std::string whole = Bytes(kFile);
  const std::string other = "[other]\r\nwriter=1\r\n";
  const timespec an_hour_ago[2] = {{0, UTIME_OMIT}, {time(nullptr) - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, platform::MapPath(kFile)->c_str(), an_hour_ago, 0), 0);
  int races = 0;
  platform::test::AfterEachReplace([&](const std::string&) {
    ++races;
    for (const platform::LeftTemporary& t :
         platform::LeftTemporariesUnder(platform::MachineRoot(), true))
      ADD_FAILURE() << "removed " << t.path;
    EXPECT_TRUE(platform::ReplaceFileBytes(kFile, other.data(), static_cast<DWORD>(other.size())));
  });
  const BOOL saved = EnvSaveSettingsFile(printer_, kFile, 0, ctx_);
  platform::test::AfterEachReplace(nullptr);
  EXPECT_TRUE(saved);
  EXPECT_GE(races, 3) << "the copy, the section and the printer-wide keys at least";
  EXPECT_EQ(Bytes(kFile), whole);
  for (const auto& entry : std::filesystem::directory_iterator(*platform::MapPath(u"C:\\Files")))
    EXPECT_FALSE(platform::IsTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(SettingsFileTest, SecretsAreInNoFileAnySaveWrites) {
  const char16_t secret[] = u"S3cr3tPw";
  for (uint32_t id : {207u, 208u, 610u, 682u, 1113u, 1114u, 1115u, 1116u}) {
    const StgItemRow* row = Row(id);
    ASSERT_NE(row, nullptr);
    StgSetStringValue(ctx_, row, secret);
  }
  for (uint32_t flags :
       {0u, 2u, 0x8000u, 0x20004u, 0x10u, 0x800u, 0x10000u, 0x100u, 0x1000u, 0x8u, 0x20u}) {
    SCOPED_TRACE(flags);
    EnvSaveSettingsFile(printer_, kFile, flags, ctx_);
  }
  EnvSavePrinterDefaultSection(ctx_);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(platform::MachineRoot())) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = tavo_test::ReadWholeFile(entry.path());
    EXPECT_EQ(bytes.find("S3cr3tPw"), std::string::npos) << entry.path();
  }
}

TEST_F(SettingsFileTest, ThePrinterWideSectionMovesAuthenticationAndLocks) {
  // A plain save writes the authentication modes and the lock settings;
  // 10386 says whether any lock is on, and the context keeps its own value.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitTray, 1));
  const uint64_t lock_info = StgGetValue(ctx_, kStgIdLockInfoLockInfo);
  ASSERT_TRUE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  const auto keys = Section(kFile, Narrow(EnvGetDriverName(ctx_)));
  EXPECT_EQ(keys.at(Member(kStgIdLockInfoLockInfo)), "1");
  EXPECT_EQ(keys.at(Member(kStgIdLock000InfoBitTray)), "1");
  EXPECT_EQ(keys.count(Member(kStgIdPrnFuncAuthenticationMode)), 1u);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdLockInfoLockInfo), lock_info);
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitTray, 0));

  // A plain read takes the modes only while the bidirectional flag can be
  // read and written back, and stores them in printer data at once.
  const uint64_t mode = StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode);
  const std::string file = "[" + Printer() + "]\r\n" + Member(kStgIdPrnFuncAuthenticationMode) +
                           "=" + std::to_string(mode == 0 ? 1 : 0) + "\r\n";
  Put(kFile, file);
  EXPECT_TRUE(EnvTransferPrinterWideSection(kFile, 1, ctx_, 10001, 10434));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode), mode) << "no BidiFlag";
  const DWORD bidi = 1;
  ASSERT_EQ(SetPrinterDataW(printer_, u"BidiFlag", REG_DWORD, reinterpret_cast<const BYTE*>(&bidi),
                            sizeof bidi),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_TRUE(EnvTransferPrinterWideSection(kFile, 1, ctx_, 10001, 10434));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode), mode == 0 ? 1u : 0u);
  DWORD type = 0, size = 0;
  BYTE data[8] = {};
  EXPECT_EQ(GetPrinterDataW(printer_, u"BidiFlag", &type, data, sizeof data, &size),
            static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << "written back as it was";
  // Other flag words move nothing.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdPrnFuncAuthenticationMode, mode));
  EXPECT_TRUE(EnvTransferPrinterWideSection(kFile, 0x8001, ctx_, 10001, 10434));
  EXPECT_EQ(StgGetValue(ctx_, kStgIdPrnFuncAuthenticationMode), mode);
}

// --- Copy and the default section ----------------------------------------------------------

TEST_F(SettingsFileTest, ACopyMovesTheLanguageSectionIntoThePrinterSection) {
  const char16_t source[] = u"C:\\Files\\bundle.ksd";
  const char16_t target[] = u"C:\\Files\\office.ksd";
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  Put(source,
      "[condition]\r\nConditionOption0_0=Duplex & !Staple\r\n[disable]\r\nTAVO Demo=1\r\n[" +
          Language() + "]\r\ndmCopies=" + std::to_string(copies + 3) + "\r\nReadonly=1\r\n");
  Put(target, "[condition]\r\nConditionOption9_9=Old\r\n");
  const std::vector<BYTE> before = Block();
  EXPECT_TRUE(EnvCopySettingsFile(target, source, 0, ctx_));
  const auto printer = Section(target, Printer());
  EXPECT_EQ(printer.at("dmCopies"), std::to_string(copies + 3));
  EXPECT_EQ(printer.at("Readonly"), "1");
  EXPECT_EQ(printer.count("KstVersion"), 1u);
  const auto condition = Section(target, "condition");
  EXPECT_EQ(condition.size(), 1u);
  EXPECT_EQ(condition.at("ConditionOption0_0"), "Duplex & !Staple");
  EXPECT_EQ(Section(target, "disable").at("TAVO Demo"), "1");
  EXPECT_EQ(Block(), before) << "the copy leaves the settings as they were";
  EXPECT_FALSE(EnvCopySettingsFile(target, u"C:\\Files\\none.ksd", 0, ctx_));
}

// The "condition" and "disable" sections are copied through a buffer of
// 30720 characters: one longer is not copied cut but refused, the
// target's section left as it was and the source named with why; one that
// fills the buffer exactly is copied whole.
TEST_F(SettingsFileTest, ACopySectionLongerThanItsBufferIsRefusedNotCut) {
  const char16_t source[] = u"C:\\Files\\bundle.ksd";
  const char16_t target[] = u"C:\\Files\\office.ksd";
  // A line of n characters takes n + 1 with its NUL; the list ends in one
  // more NUL: lines of 29 characters, 1024 of them, fill 30721.
  const auto long_section = [](size_t lines) {
    std::string text = "[condition]\r\n";
    for (size_t i = 0; i < lines; ++i) {
      const std::string n = std::to_string(10000 + i).substr(1);
      text += "ConditionOption" + n + "=00000" + n + "\r\n";
    }
    return text;
  };
  const std::string old_target = "[condition]\r\nConditionOption9_9=Old\r\n";
  struct Case {
    const char* name;
    size_t lines;
    bool copied;
  };
  const Case cases[] = {
      {"one character past the buffer", 1024, false},
      {"the buffer exactly, with a shorter last line", 1023, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = long_section(c.lines);
    // 1023 lines fill 30690 characters: 29 more (a line of 28) fill it.
    if (c.copied) text += "ConditionOptionEnd=123456789\r\n";
    Put(source, text + "[" + Language() + "]\r\ndmCopies=2\r\n");
    Put(target, old_target);
    EnvTakeIniRefusals();
    EXPECT_EQ(EnvCopySettingsFile(target, source, 0, ctx_), c.copied ? TRUE : FALSE);
    const auto condition = Section(target, "condition");
    if (c.copied) {
      EXPECT_EQ(condition.size(), c.lines + 1);
      EXPECT_EQ(condition.at("ConditionOptionEnd"), "123456789");
      EXPECT_TRUE(EnvTakeIniRefusals().empty());
      continue;
    }
    EXPECT_EQ(condition.size(), 1u);
    EXPECT_EQ(condition.at("ConditionOption9_9"), "Old");
    const std::vector<EnvIniRefusal> noted = EnvTakeIniRefusals();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].Text(),
              "C:\\Files\\bundle.ksd: section [condition] is longer than 30720 characters: "
              "not copied");
  }
}

// Every load of a damaged settings file names it, with the line at fault.
TEST_F(SettingsFileTest, ADamagedFileIsNotedWithItsLine) {
  Put(kFile, "[" + Printer() + "]\r\n" + Header() + "dmColor\r\n");
  EnvTakeIniRefusals();
  EXPECT_FALSE(EnvRestoreSettingsFromFile(printer_, kFile, 0x8000, ctx_));
  const std::vector<EnvIniRefusal> noted = EnvTakeIniRefusals();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].Text(),
            "C:\\Files\\office.ksd:6: line is neither a section header nor key=value: refused "
            "as damaged");
}

TEST_F(SettingsFileTest, AMissingQualityFileIsRepairedFromTheDataDirectoryCopy) {
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  Put(u"C:\\_tavo\\fine.ksq",
      "[" + Language() + "]\r\ndmCopies=" + std::to_string(copies + 1) + "\r\n");
  const char16_t user[] = u"C:\\Files\\fine.abc";
  EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, user, 0x10, ctx_));
  EXPECT_EQ(Section(user, Printer()).count("KstVersion"), 1u) << "the file is made again";
  // Without a copy the restore fails and makes nothing.
  const char16_t other[] = u"C:\\Files\\rough.ksq";
  EXPECT_FALSE(EnvRestoreSettingsFromFile(printer_, other, 0x10, ctx_));
  EXPECT_EQ(Bytes(other), "<none>");
}

TEST_F(SettingsFileTest, TheDefaultSectionCarriesThePrinterDefaults) {
  const uint64_t copies = StgGetValue(ctx_, kStgIdCopies);
  ASSERT_FALSE(EnvLoadPrinterDefaultSection(ctx_)) << "no section yet";
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies + 4));
  ASSERT_TRUE(EnvSavePrinterDefaultSection(ctx_));
  const std::u16string ini = EnvGetPrivateIniPath(ctx_);
  const auto keys = Section(ini.c_str(), Printer() + ".DefaultSection");
  EXPECT_EQ(keys.at("dmCopies"), std::to_string(copies + 4));
  EXPECT_EQ(keys.count(Member(10014)), 1u) << "the printer-wide range";
  // The defaults synchronisation takes the section as the printer's
  // defaults and leaves the live settings alone.
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
  StgSyncDefaultSettings(ctx_);
  EXPECT_EQ(StgGetDefaultsValue(ctx_, kStgIdCopies), copies + 4);
  EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies);
}

// --- Paths ----------------------------------------------------------------------------------

TEST_F(SettingsFileTest, BuildsTheDataDirectoryPaths) {
  WCHAR data[260];
  ASSERT_GT(EnvGetDataDirectory(data, 260, ctx_), 0u);
  const std::string dir = Narrow(data);
  struct Case {
    const char* name;
    const char16_t* file;
    uint32_t flags;
    std::string expected;  // empty: refused
  };
  const Case cases[] = {
      {"quality copy", u"D:\\any\\folder\\q1.abc", 0x10, dir + "\\q1.ksq"},
      {"user settings", u"q1.kst", 0x4, dir + "\\q1.ksd"},
      {"extension kept", u"C:\\x\\q1.kst", 0, dir + "\\q1.kst"},
      {"no base name", u"C:\\x\\", 0x10, ""},
      {"climbing name", u"C:\\x\\..", 0x10, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WCHAR out[260] = {u'?'};
    const BOOL ok = EnvBuildDataSettingsPath(out, c.file, 260, c.flags, ctx_);
    EXPECT_EQ(ok != FALSE, !c.expected.empty());
    EXPECT_EQ(Narrow(out), c.expected);
  }
  WCHAR out[260];
  ASSERT_TRUE(EnvBuildUserKsrPath(out, u"C:\\x\\q1.ksd", 260, ctx_));
  EXPECT_EQ(Narrow(out), dir + "\\q1.ksr");
  ASSERT_TRUE(EnvSetExtensionKsq(out, u"C:\\x\\q1.ksd", 260));
  EXPECT_EQ(Narrow(out), "C:\\x\\q1.ksq");
  EXPECT_FALSE(EnvBuildDataSettingsPath(out, u"C:\\x\\q1.ksd", 8, 0x10, ctx_)) << "too small";
}

}  // namespace
