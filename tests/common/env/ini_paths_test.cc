#include "common/env/ini_paths.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_edit.h"
#include "common/env/ini_refusals.h"
#include "common/env/store_undo.h"
#include "common/env/sys_services.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/files/refused_folder.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "tests/support/demo_printer.h"
#include "tests/support/hand_context.h"
#include "tests/support/test_root.h"

namespace {

std::string U8(const std::u16string& s) { return Utf16ToUtf8(s); }

class IniPaths : public ::testing::Test {
 protected:
  void SetUp() override {
    env_test::ResetSystemCaches();
    printer_ = stg_testing::InstallPrinter();
    ASSERT_NE(printer_, nullptr);
    model_.private_ini_name = EnvPrivateIni;
    model_.model_ini_name = EnvModelIni;
    hand_.ctx()->model = &model_;
    hand_.ctx()->printer = hand_.ctx()->printer2 = printer_;
    ASSERT_TRUE(platform::EnsureParentDirs(*platform::MapPath(u"C:\\_tavo\\x")));
  }
  void TearDown() override {
    if (printer_ != nullptr) ClosePrinter(printer_);
    env_test::ResetSystemCaches();
  }
  std::string PrivateIni() { return U8(EnvGetPrivateIniPath(hand_.ctx())); }

  tavo_test::TestRoot root_;
  stg_testing::HandContext hand_;
  StgModelInfo model_{};
  HANDLE printer_ = nullptr;
};

TEST_F(IniPaths, BracketedPrinterNamesMapToOneSection) {
  const char16_t* file = u"C:\\_tavo\\KV00C170.ini";
  ASSERT_TRUE(EnvIniWriteString(u"Office [2]", u"UserCode", u"1", file));
  ASSERT_TRUE(EnvIniWriteString(u"Office ]2[", u"Other", u"x", file));
  EXPECT_EQ(EnvIniReadInt(u"Office [2]", u"UserCode", 0, file), 1);
  EXPECT_EQ(EnvIniReadInt(u"Office ,2,", u"UserCode", 0, file), 1);
  // On disk the brackets became commas, and both names share the section.
  WCHAR value[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"Office ,2,", u"Other", u"", value, 8, file), 1u);
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/KV00C170.ini"),
            "[Office ,2,]\r\nUserCode=1\r\nOther=x\r\n");

  // Missing keys give the default; a 1-character buffer an empty text.
  EXPECT_EQ(EnvIniReadInt(u"Office [2]", u"Missing", -3, file), -3);
  EXPECT_EQ(EnvIniReadString(u"Office [2]", u"Missing", u"dflt", value, 8, file), 4u);
  EXPECT_EQ(U8(value), "dflt");
  EXPECT_EQ(EnvIniReadString(u"Office [2]", u"UserCode", u"dflt", value, 1, file), 0u);
  EXPECT_EQ(value[0], 0);

  // A null value deletes the key, a null key the section.
  ASSERT_TRUE(EnvIniWriteString(u"Office [2]", u"Other", nullptr, file));
  EXPECT_EQ(EnvIniReadString(u"Office [2]", u"Other", u"-", value, 8, file), 1u);
  EXPECT_EQ(U8(value), "-");
  ASSERT_TRUE(EnvIniWriteString(u"Office [2]", nullptr, nullptr, file));
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/KV00C170.ini"), "");

  // A name longer than the section buffer is cut, not overrun.
  std::u16string huge(600, u'[');
  ASSERT_TRUE(EnvIniWriteString(huge.c_str(), u"k", u"v", file));
  EXPECT_EQ(EnvIniReadString(std::u16string(260, u',').c_str(), u"k", u"", value, 8, file), 1u);
  WCHAR name[8] = u"a[b]c";
  EXPECT_EQ(U8(EnvMapSectionName(name)), "a,b,c");
}

TEST_F(IniPaths, PrivateIniFollowsTerminalServerAndEventBit) {
  EXPECT_EQ(PrivateIni(), "C:\\_tavo\\ZO3VE170.ini");

  // A system on which the suite mask decides the terminal-server test.
  platform::test::OverrideFact("OsMajor", u"5");
  platform::test::OverrideFact("OsMinor", u"1");
  platform::test::OverrideFact("TerminalServer", u"1");
  env_test::ResetSystemCaches();
  hand_.ctx()->ws->private_ini_path[0] = 0;
  EXPECT_EQ(PrivateIni(), "C:\\Users\\user\\_tavo\\ZO3VE170.ini");
  // Once placed, the per-user folder is the one the path already names.
  platform::test::OverrideFact("UserProfile", u"C:\\Users\\other");
  EXPECT_EQ(PrivateIni(), "C:\\Users\\user\\_tavo\\ZO3VE170.ini");

  hand_.ctx()->ws->mode = kEnvModeEventBit;
  EXPECT_EQ(PrivateIni(), "C:\\_tavo\\ZO3VE170.ini");

  WCHAR buf[kEnvPathChars];
  EXPECT_TRUE(EnvGetPrivateIniPathForPrinter(buf, TRUE, printer_));
  EXPECT_EQ(U8(buf), "C:\\Users\\other\\_tavo\\ZO3VE170.ini");
  EXPECT_TRUE(EnvGetPrivateIniPathForPrinter(buf, FALSE, printer_));
  EXPECT_EQ(U8(buf), "C:\\_tavo\\ZO3VE170.ini");

  // An absolute model name is the path; no folder empties the field.
  model_.private_ini_name = u"D:\\Cfg\\mine.ini";
  EXPECT_EQ(PrivateIni(), "D:\\Cfg\\mine.ini");
  model_.private_ini_name = EnvPrivateIni;
  platform::test::OverrideFact("SystemDirectory", u"C:");
  EXPECT_EQ(PrivateIni(), "");
  EXPECT_FALSE(EnvGetPrivateIniPathForPrinter(buf, FALSE, printer_));
  EXPECT_EQ(buf[0], 0);
}

// Inside a stamp scope the data folder is worked out once, but whatever it
// was worked out from and changes in the scope is seen by the next call: a
// store written (here the registry's data folder), a machine fact.
TEST_F(IniPaths, TheKeptDataFolderFollowsWhatItWasWorkedOutFrom) {
  auto set_registry_folder = [](const char16_t* folder) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, kEnvTavoDrvKey, &key), ERROR_SUCCESS);
    if (folder == nullptr) {
      EXPECT_EQ(RegDeleteValueW(key, kEnvDataFolderValue), ERROR_SUCCESS);
    } else {
      const DWORD bytes = static_cast<DWORD>((std::u16string(folder).size() + 1) * sizeof(WCHAR));
      EXPECT_EQ(RegSetValueExW(key, kEnvDataFolderValue, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(folder), bytes),
                ERROR_SUCCESS);
    }
    RegCloseKey(key);
  };
  struct Step {
    const char* name;
    std::function<void()> change;
    const char* expected;
  };
  const Step steps[] = {
      {"as installed", [] {}, "C:\\_tavo\\ZO3VE170.ini"},
      {"the registry names a folder", [&] { set_registry_folder(u"D:\\Data"); },
       "D:\\Data\\ZO3VE170.ini"},
      {"the registry's folder goes", [&] { set_registry_folder(nullptr); },
       "C:\\_tavo\\ZO3VE170.ini"},
      {"another System directory",
       [] { platform::test::OverrideFact("SystemDirectory", u"E:\\Windows\\System32"); },
       "E:\\_tavo\\ZO3VE170.ini"},
  };
  const platform::StampScope scope;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    PrivateIni();  // what the scope keeps before the change
    step.change();
    EXPECT_EQ(PrivateIni(), step.expected);
    EXPECT_EQ(PrivateIni(), step.expected);
  }
}

TEST_F(IniPaths, ModelIniLiesInTheDriverDirectory) {
  const std::string folder = U8(platform::MachineFact("DriverDirectory")) + "\\3\\";
  EXPECT_EQ(U8(EnvGetModelIniPath(hand_.ctx())), folder + "KV3FE172.ini");
  model_.model_ini_name = u"E:\\Models\\KV3FE172.ini";
  EXPECT_EQ(U8(EnvGetModelIniPath(hand_.ctx())), "E:\\Models\\KV3FE172.ini");
  model_.model_ini_name = u"..\\KV3FE172.ini";
  EXPECT_EQ(U8(EnvGetModelIniPath(hand_.ctx())), "");
}

TEST_F(IniPaths, LanguageCodes) {
  const char* codes[] = {"jp", "us", "cz", "dn", "gm", "sp", "fr", "it", "hn", "dt",
                         "nw", "pl", "pr", "fn", "sw", "ru", "cs", "ct", "kr"};
  for (uint64_t id = 0; id < 19; ++id) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(StgSetValue(hand_.ctx(), kStgIdLanguageID, id));
    EXPECT_EQ(U8(EnvLookupLanguageCode(hand_.ctx())), codes[id]);
  }
  ASSERT_TRUE(StgSetValue(hand_.ctx(), kStgIdLanguageID, 99));
  LPWSTR field = EnvGetLanguageSectionName(hand_.ctx());
  EXPECT_EQ(field, hand_.ctx()->ws->language);
  EXPECT_EQ(U8(field), "us");
  ASSERT_TRUE(StgSetValue(hand_.ctx(), kStgIdLanguageID, 6));
  EXPECT_EQ(U8(EnvGetLanguageCode(hand_.ctx())), "fr");
  EXPECT_EQ(U8(EnvLookupLanguageCode(nullptr)), "us");
}

// The help-file code is that of the printer's help file name, whatever
// tdmLanguageID holds, and lands in the same field.
TEST_F(IniPaths, HelpLanguageCodeComesFromTheHelpFileName) {
  ASSERT_TRUE(StgSetValue(hand_.ctx(), kStgIdLanguageID, 6));  // "fr"
  struct Case {
    const char16_t* help_file;  // null: no printer data value
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "us"},       {u"TAVOGM.CHM", "gm"}, {u"tavojp.hlp", "jp"},
      {u"TAVOXX.CHM", "us"}, {u"KR", "us"},         {u"C:\\Help\\TAVOCT.CHM", "ct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.help_file == nullptr ? "none" : U8(c.help_file));
    if (c.help_file != nullptr) {
      const std::u16string value(c.help_file);
      ASSERT_EQ(SetPrinterDataW(printer_, u"HelpFileName", REG_SZ,
                                reinterpret_cast<const BYTE*>(value.c_str()),
                                static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))),
                ERROR_SUCCESS);
    }
    hand_.ctx()->ws->language[0] = 0;
    LPWSTR field = EnvStoreHelpLanguageCode(hand_.ctx());
    EXPECT_EQ(field, hand_.ctx()->ws->language);
    EXPECT_EQ(U8(field), c.expected);
  }
  EXPECT_EQ(U8(EnvLookupLanguageCode(hand_.ctx())), "fr");
  EXPECT_EQ(U8(EnvStoreHelpLanguageCode(nullptr)), "");
}

// One write changes a section: values in place, deletions, new keys after
// the section's lines; comments stay, other keys stay unless the section is
// written anew.
TEST_F(IniPaths, SectionEditsKeepCommentsAndTheOrderOfTheLines) {
  const char16_t* file = u"C:\\_tavo\\edit.ini";
  const std::string start =
      "[S]\r\n; note\r\nA=1\r\nB=2\r\n;; second note\r\nC=3\r\n[T]\r\nA=9\r\n";
  using Edits = std::vector<EnvIniKeyEdit>;
  const struct {
    const char* name;
    Edits edits;
    bool replace;
    std::string after;
  } cases[] = {
      {"a value in place",
       {{u"b", u"20"}},
       false,
       "[S]\r\n; note\r\nA=1\r\nb=20\r\n;; second note\r\nC=3\r\n[T]\r\nA=9\r\n"},
      {"a deletion and a new key",
       {{u"A", std::nullopt}, {u"D", u"4"}},
       false,
       "[S]\r\n; note\r\nB=2\r\n;; second note\r\nC=3\r\nD=4\r\n[T]\r\nA=9\r\n"},
      {"the later edit of a key decides",
       {{u"C", u"5"}, {u"C", std::nullopt}, {u"E", u"x"}, {u"E", u"y"}},
       false,
       "[S]\r\n; note\r\nA=1\r\nB=2\r\n;; second note\r\nE=y\r\n[T]\r\nA=9\r\n"},
      {"written anew",
       {{u"C", u"7"}, {u"F", u"6"}},
       true,
       "[S]\r\n; note\r\n;; second note\r\nC=7\r\nF=6\r\n[T]\r\nA=9\r\n"},
      {"a new section", {{u"K", u"1"}}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile("c/_tavo/edit.ini", start);
    const char16_t* section = c.after.empty() ? u"New" : u"S";
    ASSERT_TRUE(EnvIniEditSection(section, c.edits, c.replace, file));
    const std::string expected = c.after.empty() ? start + "[New]\r\nK=1\r\n" : c.after;
    EXPECT_EQ(root_.ReadHostFile("c/_tavo/edit.ini"), expected);
  }
  // Nothing to change, nothing written; a failed write leaves the file.
  root_.WriteHostFile("c/_tavo/edit.ini", start);
  platform::test::FailNextWrites(-1, ERROR_DISK_FULL);
  EXPECT_TRUE(EnvIniEditSection(u"S", {{u"A", u"1"}, {u"Z", std::nullopt}}, false, file));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EnvIniEditSection(u"S", {{u"A", u"2"}}, false, file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  platform::test::ClearFileFaults();
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/edit.ini"), start);
}

// A profile grown past any size the driver writes is refused as damaged by
// every primitive, and named once on the debug output; one at the bound is
// read and written as ever.
TEST_F(IniPaths, AProfilePastTheBoundIsRefusedAsDamaged) {
  const char16_t* file = u"C:\\_tavo\\ZO3VE170.ini";
  const std::string head = "[P]\r\nKey=7\r\n;";
  const std::string tail = "\r\n";
  const auto fill = [&](uint64_t size) {
    root_.WriteHostFile("c/_tavo/ZO3VE170.ini",
                        head + std::string(size - head.size() - tail.size(), 'x') + tail);
  };
  fill(kEnvMaxIniFileBytes);
  EXPECT_EQ(EnvIniReadInt(u"P", u"Key", 0, file), 7);
  EXPECT_TRUE(EnvIniWriteString(u"P", u"Key", u"6", file));
  EXPECT_EQ(EnvIniReadInt(u"P", u"Key", 0, file), 6);

  fill(kEnvMaxIniFileBytes + 1);
  const std::string before = root_.ReadHostFile("c/_tavo/ZO3VE170.ini");
  INT value = 0;
  WCHAR text[8] = {};
  std::u16string body;
  EXPECT_EQ(EnvIniReadInt(u"P", u"Key", 3, file), 3);
  EXPECT_FALSE(EnvIniTryReadInt(u"P", u"Key", 3, file, &value));
  EXPECT_EQ(value, 3);
  EXPECT_EQ(EnvIniReadString(u"P", u"Key", u"d", text, 8, file), 1u);
  EXPECT_EQ(std::u16string(text), u"d");
  EXPECT_FALSE(EnvIniReadSection(u"P", file, &body));
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EnvIniWriteString(u"P", u"Key", u"8", file));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  EXPECT_FALSE(EnvIniEditSection(u"P", {{u"Key", u"8"}}, false, file));
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/ZO3VE170.ini"), before);
  const std::string log = root_.ReadHostFile("debug.log");
  const std::string named = "C:\\_tavo\\ZO3VE170.ini: larger than " +
                            std::to_string(kEnvMaxIniFileBytes) + " bytes: refused as damaged";
  const size_t first = log.find(named);
  ASSERT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(named, first + 1), std::string::npos) << "named once";
  const std::vector<EnvIniRefusal> noted = EnvTakeIniRefusals();
  ASSERT_EQ(noted.size(), 1u) << "kept once for the program's report";
  EXPECT_EQ(noted[0].Text(), named);
}

bool DropNoKey(std::u16string_view) { return false; }

// A write whose file would grow past the bound is refused before anything
// is written, by every writer: the file stays as it was (and readable),
// the refusal is noted with the file and why, and an open undo record
// takes it as a failed write. A write that lands on the bound is taken.
TEST_F(IniPaths, AWriteThatWouldGrowAProfilePastTheBoundIsRefused) {
  const char16_t* file = u"C:\\_tavo\\ZO3VE170.ini";
  const std::string head = "[P]\r\nKey=7\r\n;";
  const std::string tail = "\r\n";
  // "A=1\r\n" after Key's line: the file then just reaches the bound.
  const std::string start =
      head + std::string(kEnvMaxIniFileBytes - 5 - head.size() - tail.size(), 'x') + tail;
  struct Case {
    const char* name;
    std::function<BOOL()> write;
  };
  const Case cases[] = {
      {"one key", [&] { return EnvIniWriteString(u"P", u"A", u"12", file); }},
      {"a section edit",
       [&] {
         return EnvIniEditSection(u"P", {{u"A", u"12"}}, false, file);
       }},
      {"a section's keys replaced",
       [&] {
         return EnvIniReplaceSectionKeys(u"P", DropNoKey, std::u16string(u"A=12\0", 5), file);
       }},
      {"a new section", [&] { return EnvIniWriteString(u"Q", u"A", u"1", file); }},
  };
  const std::string refused = "C:\\_tavo\\ZO3VE170.ini: would grow past " +
                              std::to_string(kEnvMaxIniFileBytes) + " bytes: not written";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile("c/_tavo/ZO3VE170.ini", start);
    EnvTakeIniRefusals();
    {
      EnvStoreUndo undo;
      SetLastError(ERROR_SUCCESS);
      EXPECT_FALSE(c.write());
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
      EXPECT_TRUE(undo.failed());
    }
    EXPECT_EQ(root_.ReadHostFile("c/_tavo/ZO3VE170.ini"), start);
    EXPECT_EQ(EnvIniReadInt(u"P", u"Key", 0, file), 7);
    EXPECT_EQ(EnvIniRefusalWords(ERROR_FILE_TOO_LARGE), refused);
    const std::vector<EnvIniRefusal> noted = EnvTakeIniRefusals();
    ASSERT_EQ(noted.size(), 1u);
    EXPECT_EQ(noted[0].Text(), refused);
  }
  ASSERT_TRUE(EnvIniWriteString(u"P", u"A", u"1", file));
  EXPECT_EQ(root_.ReadHostFile("c/_tavo/ZO3VE170.ini").size(), kEnvMaxIniFileBytes);
  EXPECT_EQ(EnvIniReadInt(u"P", u"A", 0, file), 1);
}

// A write refused because its file is past the bound already never reaches
// the platform, and an open undo record counts it failed all the same: a
// group of writes that wrote nothing does not stand as written.
TEST_F(IniPaths, AWriteRefusedBeforeItIsTriedFailsTheUndoRecord) {
  const char16_t* file = u"C:\\_tavo\\ZO3VE170.ini";
  root_.WriteHostFile("c/_tavo/ZO3VE170.ini",
                      "[P]\r\nKey=7\r\n;" + std::string(kEnvMaxIniFileBytes, 'x') + "\r\n");
  const std::function<BOOL()> writes[] = {
      [&] { return EnvIniWriteString(u"P", u"Key", u"8", file); },
      [&] {
        return EnvIniEditSection(u"P", {{u"Key", u"8"}}, false, file);
      },
      [&] { return EnvIniReplaceSectionKeys(u"P", DropNoKey, std::u16string(u"A=1\0", 4), file); },
  };
  for (size_t i = 0; i < std::size(writes); ++i) {
    SCOPED_TRACE(i);
    EnvStoreUndo undo;
    EXPECT_FALSE(writes[i]());
    EXPECT_TRUE(undo.failed());
  }
  EnvTakeIniRefusals();
}

// Every profile name is held to the bound, as the profile functions find
// the file: a bare name is the file in the Windows directory.
TEST_F(IniPaths, ABareProfileNameIsHeldToTheBoundToo) {
  root_.WriteHostFile("c/Windows/big.ini",
                      "[P]\r\nKey=7\r\n;" + std::string(kEnvMaxIniFileBytes, 'x') + "\r\n");
  EnvTakeIniRefusals();
  EXPECT_EQ(EnvIniReadInt(u"P", u"Key", 3, u"big.ini"), 3);
  SetLastError(ERROR_SUCCESS);
  EXPECT_FALSE(EnvIniWriteString(u"P", u"Key", u"8", u"big.ini"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
  const std::vector<EnvIniRefusal> noted = EnvTakeIniRefusals();
  ASSERT_EQ(noted.size(), 1u);
  EXPECT_EQ(noted[0].Text(), "big.ini: larger than " + std::to_string(kEnvMaxIniFileBytes) +
                                 " bytes: refused as damaged");
}

}  // namespace
