#include "common/env/settings_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_data.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file_engine.h"
#include "common/env/settings_file_text.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/seams.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/upper_floor.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "tests/support/demo_context.h"

namespace {

constexpr char16_t kFile[] = u"C:\\Files\\office.ksd";

std::string Narrow(std::u16string_view s) {
  std::string out;
  for (char16_t c : s) out.push_back(static_cast<char>(c));
  return out;
}
std::u16string Wide(std::string_view s) {
  std::u16string out;
  for (char c : s) out.push_back(static_cast<unsigned char>(c));
  return out;
}

class SettingsFileTest : public stg_testing::DemoContextTest {
 protected:
  void SetUp() override {
    // The data directory and a folder for the users' files, as setup
    // leaves them.
    for (const char16_t* folder : {u"C:\\_tavo\\x", u"C:\\Files\\x", u"C:\\Info\\x"})
      ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(folder)));
    DemoContextTest::SetUp();
  }
  void TearDown() override {
    platform::test::ClearFileFaults();
    platform::test::ClearOverrides();
    stg_test::ClearFeatureOverrides();
    DemoContextTest::TearDown();
  }

  std::string Printer() { return Narrow(EnvGetPrinterName(ctx_)); }
  std::string Language() { return Narrow(EnvLookupLanguageCode(ctx_)); }
  std::string Member(uint32_t id) {
    LPCWSTR m = StgGetMemberName(&ctx_->tables, id);
    return m != nullptr ? Narrow(m) : std::string();
  }
  const StgItemRow* Row(uint32_t id) { return StgFindEntry(&ctx_->tables, id); }

  // The bytes of a Windows file, or "<none>".
  std::string Bytes(const char16_t* path) {
    auto host = platform::MapPath(path);
    if (!host || !std::filesystem::exists(*host)) return "<none>";
    return platform::ReadWholeFile(*host).value_or("<unreadable>");
  }
  void Put(const char16_t* path, const std::string& bytes) {
    ASSERT_TRUE(platform::WriteFileAtomic(*platform::MapPath(path), bytes));
  }
  // The keys of a section, in file order.
  std::map<std::string, std::string> Section(const char16_t* path, const std::string& section) {
    std::vector<WCHAR> buffer(1 << 20);
    GetPrivateProfileSectionW(Wide(section).c_str(), buffer.data(),
                              static_cast<DWORD>(buffer.size()), path);
    std::map<std::string, std::string> out;
    for (const WCHAR* p = buffer.data(); *p != 0; p += std::char_traits<char16_t>::length(p) + 1) {
      std::string line = Narrow(p);
      const size_t eq = line.find('=');
      out[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
  }
  std::string Header(uint32_t version = 0, uint32_t machine = 0) {
    return "KstVersion=" +
           std::to_string(version != 0 ? version : static_cast<uint32_t>(ctx_->model->version)) +
           "\r\nKstMachine=" +
           std::to_string(machine != 0 ? machine : static_cast<uint32_t>(ctx_->model->machine_id)) +
           "\r\nKstLanguage=" + std::to_string(StgGetValue(ctx_, kStgIdLanguageID)) +
           "\r\nKstOSKind=2\r\n";
  }
  // Every number setting of the context by member name, current values.
  std::string AllNumbers() {
    std::string out;
    for (size_t i = 0; i < ctx_->tables.items.count; ++i) {
      const StgItemRow* row = &ctx_->tables.items.rows[i];
      const uint32_t code = StgTypeCode(row->type);
      const std::string m = Member(static_cast<uint32_t>(row->id));
      if (m.empty() || StgIsTextCode(code) || code == 0 || code > 47 ||
          StgIsPointerSetting(static_cast<uint32_t>(row->id)))
        continue;
      const uint64_t v = StgReadMember(ctx_, row);
      out += m + "=" +
             std::to_string(code <= 3 ? static_cast<int64_t>(static_cast<int32_t>(v))
                                      : static_cast<int64_t>(static_cast<uint32_t>(v))) +
             "\r\n";
    }
    return out;
  }
  void ClearStates() {
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      const_cast<StgItemRow*>(&ctx_->tables.items.rows[i])->state &= ~kStgChangeStateMask;
  }
  std::set<uint32_t> ReadIds() {
    std::set<uint32_t> out;
    for (size_t i = 0; i < ctx_->tables.items.count; ++i)
      if ((ctx_->tables.items.rows[i].state & kStgChangeStateMask) == 1)
        out.insert(static_cast<uint32_t>(ctx_->tables.items.rows[i].id));
    return out;
  }
  // The first number setting with a member name in IDs 35-1249 (no
  // state byte, stamp, password or lock summary) whose row category has
  // (want) or lacks (!want) `marks`.
  uint32_t FindNumber(uint64_t marks, bool want, uint32_t area = 0) {
    for (uint32_t id = 35; id <= 1249; ++id) {
      if ((id >= 697 && id <= 914) || (id >= 1022 && id <= 1032) || (id >= 1113 && id <= 1216))
        continue;
      const StgItemRow* row = Row(id);
      if (row == nullptr || Member(id).empty() || StgIsTextCode(StgTypeCode(row->type))) continue;
      if ((row->state & kStgCategorySecret) != 0) continue;
      if (area != 0 && StgTypeArea(row->type) != area) continue;
      if (((row->state & marks) != 0) == want) return id;
    }
    return 0;
  }
  std::vector<BYTE> Block() {
    return std::vector<BYTE>(ctx_->block->bytes, ctx_->block->bytes + kStgSettingsBlockSize);
  }
};

// --- File checks -----------------------------------------------------------------

TEST(SettingsFileText, RefusesDamagedFilesWithTheLine) {
  struct Case {
    const char* name;
    std::string bytes;
    bool ok;
    uint32_t line;
  };
  const Case cases[] = {
      {"empty file", "", true, 0},
      {"sections, keys, comments, blank lines", "; saved\r\n[Office]\r\n  KstVersion = 322\r\n\r\n",
       true, 0},
      {"no final line end", "[a]\nk=v", true, 0},
      {"a NUL byte", "[a]\nk=v\n" + std::string("x=\0", 3) + "\n", false, 3},
      {"UTF-16 text", std::string("\xff\xfe[\0a\0]\0", 8), false, 1},
      {"header without ]", "[Office]\r\nk=1\r\n[Office\r\n", false, 3},
      {"header without a name", "[ ]\r\n", false, 1},
      {"line without =", "[a]\r\njunk\r\n", false, 2},
      {"key line without a key", "[a]\r\n =5\r\n", false, 2},
      {"oversize", "[a]\r\n" + std::string(kEnvMaxSettingsFileBytes, ';'), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvSettingsFileFault fault;
    EXPECT_EQ(EnvCheckSettingsText(c.bytes, &fault), c.ok);
    if (!c.ok) {
      EXPECT_EQ(fault.line, c.line);
      EXPECT_FALSE(fault.reason.empty());
    }
  }
}

TEST(SettingsFileText, TakesOnlyValuesInsideTheMembersType) {
  auto row_of = [](uint32_t code, uint32_t size) {
    StgItemRow row{};
    row.type = StgMakeType(code, size, 1);
    return row;
  };
  struct Case {
    const char* name;
    StgItemRow row;
    const char16_t* value;
    bool taken;
  };
  const Case cases[] = {
      {"u8 255", row_of(4, 1), u"255", true},
      {"u8 256", row_of(4, 1), u"256", false},
      {"u8 negative", row_of(4, 1), u"-1", false},
      {"s8 -128", row_of(1, 1), u"-128", true},
      {"s8 -129", row_of(1, 1), u"-129", false},
      {"s16 32767", row_of(2, 2), u"32767", true},
      {"u16 65536", row_of(5, 2), u"65536", false},
      {"u32 4294967295", row_of(6, 4), u"4294967295", true},
      {"u32 4294967296", row_of(6, 4), u"4294967296", false},
      {"32-bit -2147483648", row_of(3, 4), u"-2147483648", true},
      {"bit 1", row_of(16, 1), u"1", true},
      {"bit 2", row_of(16, 1), u"2", false},
      {"hex", row_of(6, 4), u"0x10", false},
      {"blank inside", row_of(6, 4), u"1 2", false},
      {"sign alone", row_of(6, 4), u"-", false},
      {"huge", row_of(6, 4), u"99999999999999999999999", false},
      {"text", row_of(10, 32), u"Office A4", true},
      {"text with a tab", row_of(10, 32), u"a\tb", false},
      {"text with DEL", row_of(11, 32), u"a\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EnvCheckSettingValue(&c.row, c.value) == nullptr, c.taken);
  }
}

// --- Filters and sections ------------------------------------------------------------

TEST_F(SettingsFileTest, WritesTheSelectionEachFlagWordNames) {
  const uint32_t quality = FindNumber(0x30, true);
  const uint32_t not_quality = FindNumber(0x30, false);
  const uint32_t preset = FindNumber(0xc, true);
  const uint32_t not_preset = FindNumber(0xc, false);
  const uint32_t area3 = FindNumber(0, false, 3);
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
  const auto keys = Section(kFile, Printer());
  EXPECT_EQ(keys.count(Member(915)), 1u);
  EXPECT_EQ(keys.count(Member(920)), 0u);
}

TEST_F(SettingsFileTest, ReadsTheSelectionEachFlagWordNames) {
  const uint32_t quality = FindNumber(0x30, true);
  const uint32_t not_quality = FindNumber(0x30, false);
  const std::string numbers = AllNumbers();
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
    ClearStates();
    // Keys the file lacks (the texts) make the answer 0; the result is 0.
    EnvTransferSettingsFile(printer_, kFile, c.flags, ctx_);
    EXPECT_EQ(StgGetTransferResult(ctx_), 0u);
    const std::set<uint32_t> read = ReadIds();
    for (const auto& [id, expected] : c.read) {
      SCOPED_TRACE(id);
      EXPECT_EQ(read.count(id), expected ? 1u : 0u);
    }
    EXPECT_EQ(read.count(kStgIdJOBPassword), 0u);
  }
}

TEST_F(SettingsFileTest, ChoosesTheSectionByFlags) {
  struct Case {
    uint32_t flags;
    std::string section;
  };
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
  const std::string value = "dmCopies=" + std::to_string(copies + 1) + "\r\n";
  const std::string language = std::to_string(StgGetValue(ctx_, kStgIdLanguageID));
  struct Case {
    const char* name;
    uint32_t flags;
    std::string header;
    uint32_t result;
  };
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
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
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
  static std::vector<std::pair<uint32_t, uint32_t>> steps;
  steps.clear();
  const StgUpperFloor installed = *StgGetUpperFloor();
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
  StgInstallUpperFloor(&installed);
  EXPECT_EQ(steps, (std::vector<std::pair<uint32_t, uint32_t>>{{321, 322}}));
}

TEST_F(SettingsFileTest, ExactVersionCallersRefuseAnotherMinor) {
  DWORD cursor = 0;
  const std::string body = Header(321);
  EXPECT_TRUE(EnvCheckFileHeader(kFile, u"x", 1, ctx_, body.c_str(), nullptr, &cursor, TRUE));
  cursor = 0;
  EXPECT_FALSE(EnvCheckFileHeader(kFile, u"x", 1, ctx_, body.c_str(), nullptr, &cursor, FALSE));
  EXPECT_TRUE(EnvSameMajorVersion(321, 322));
  EXPECT_FALSE(EnvSameMajorVersion(222, 322));
  EXPECT_TRUE(EnvSameMajorVersion(0x10000 + 322, 322)) << "16-bit values";
}

// --- Locks ----------------------------------------------------------------------------------

TEST_F(SettingsFileTest, ALockedValueTheFileWouldChangeRefusesTheRestore) {
  struct Case {
    const char* name;
    uint32_t lock;
    uint32_t setting;
  };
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
    ASSERT_TRUE(StgSetValue(ctx_, kStgIdCopies, copies));
    // Another value: refused, nothing read.
    const std::string line = Member(c.setting) + "=" + std::to_string(current) + "\r\n";
    std::string changed = numbers;
    changed.replace(changed.find(line), line.size(),
                    Member(c.setting) + "=" + std::to_string(current ^ 1) + "\r\n");
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + copies_line + changed);
    EXPECT_FALSE(EnvTransferSettingsFile(printer_, kFile, 1, ctx_));
    EXPECT_EQ(StgGetTransferResult(ctx_), 3u);
    EXPECT_EQ(EnvFindLockedValueInFile(ctx_, kFile, Wide(Printer()).c_str(), 1), c.setting);
    EXPECT_EQ(StgGetValue(ctx_, kStgIdCopies), copies);
    EXPECT_EQ(StgGetValue(ctx_, c.setting), current);
    // A locked setting the file lacks refuses it as well.
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + copies_line);
    EXPECT_FALSE(EnvTransferSettingsFile(printer_, kFile, 1, ctx_));
    EXPECT_EQ(StgGetTransferResult(ctx_), 3u);
    ASSERT_TRUE(StgSetValue(ctx_, c.lock, 0));
  }
}

TEST_F(SettingsFileTest, TheAllNupKindsLockTakesAnyKindOneToFour) {
  ASSERT_TRUE(StgSetValue(ctx_, kStgIdLock000InfoBitNupKindAll, 1));
  for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 0u}) {
    SCOPED_TRACE(kind);
    Put(kFile, "[" + Printer() + "]\r\n" + Header() + Member(kStgIdNUPPOSTKind) + "=" +
                   std::to_string(kind) + "\r\n");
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
  numbers.replace(numbers.find(line), line.size(), Member(kStgIdDstResolutionBoth) + "=7\r\n");
  Put(kFile, "[" + Printer() + "]\r\n" + Header() + numbers);
  const uint32_t found = EnvFindLockedValueInFile(ctx_, kFile, Wide(Printer()).c_str(), 1);
  if (mode == 0) {
    EXPECT_EQ(found, 0u);
  } else {
    EXPECT_EQ(found, kStgIdDstResolutionBoth);
  }
}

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
      {"oversize", good + std::string(kEnvMaxSettingsFileBytes, ';')},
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
  struct Calls {
    std::vector<std::string> order;
    std::u16string quality_name;
  };
  static Calls calls;
  calls = {};
  StgSeams seams{};
  seams.store_file_free_sizes = [](StgContext*) { calls.order.push_back("sizes"); };
  seams.store_file_stamp = [](StgContext*) { calls.order.push_back("stamp"); };
  seams.store_file_quality_set = [](StgContext* ctx) {
    calls.order.push_back("quality");
    calls.quality_name = ctx->ws->printer_name;
  };
  StgSetSeams(&seams);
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
    calls = {};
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
    EXPECT_EQ(calls.order, (std::vector<std::string>{"sizes", "stamp", "quality"}));
    EXPECT_EQ(calls.quality_name, EnvGetPrinterName(ctx_)) << "with the real printer name";
  }
  // Not a full restore: no fix-ups.
  calls = {};
  EXPECT_TRUE(EnvRestoreSettingsFromFile(printer_, kFile, 0x20004, ctx_));
  EXPECT_TRUE(calls.order.empty());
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
  // Only the first write fails: the save still says so, and no file is
  // cut: each is the old one or a whole new one.
  platform::test::FailNextWrites(1, ERROR_DISK_FULL);
  EXPECT_FALSE(EnvSaveSettingsFile(printer_, kFile, 0, ctx_));
  platform::test::ClearFileFaults();
  const std::string file_after = Bytes(kFile);
  const std::string text_after = Bytes(text_path);
  EXPECT_TRUE(file_after == file_before || EnvCheckSettingsText(file_after, nullptr));
  EXPECT_EQ(text_after, text_before) << "the first write is the printer-wide text";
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
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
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

TEST_F(SettingsFileTest, PrinterWideAndCustomMediaEntries) {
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
