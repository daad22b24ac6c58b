// `tavo settings save|restore|inspect` as a user runs them: a file saved,
// read back, changed by hand and restored into a devmode; every refusal one
// line with nothing written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";
constexpr char kFile[] = "'C:\\_tavo\\office.ksd'";

class TavoSettingsFile : public TavoDemoMachine {
 protected:
  // The host path of a file in the machine's data directory.
  std::string DataFile(const std::string& name) const { return root_ + "/c/_tavo/" + name; }
  // Replaces the first line starting with `prefix` in the saved file.
  void Edit(const std::string& prefix, const std::string& line) {
    std::string bytes = tavo_test::ReadWholeFile(DataFile("office.ksd"));
    const size_t at = bytes.find("\n" + prefix);
    ASSERT_NE(at, std::string::npos) << prefix;
    bytes.replace(at + 1, bytes.find('\r', at + 1) - at - 1, line);
    WriteFile(DataFile("office.ksd"), bytes);
  }
};

TEST_F(TavoSettingsFile, SaveInspectEditAndRestore) {
  // machine init made the data directory the files live in.
  ASSERT_TRUE(std::filesystem::is_directory(root_ + "/c/_tavo"));
  ToolRun save = OnRoot(std::string("settings save ") + kDemo + kFile);
  ASSERT_EQ(save.code, 0) << save.err;
  const auto words = Words(save.out);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0][0], "saved");
  EXPECT_EQ(words[0][1], "C:\\_tavo\\office.ksd");
  EXPECT_EQ(words[0][2], "TAVO");  // the driver's name, "TAVO ..."
  EXPECT_GT(std::stol(words[0].back()), 500);

  ToolRun inspect = OnRoot(std::string("settings inspect ") + kFile);
  ASSERT_EQ(inspect.code, 0) << inspect.err;
  EXPECT_EQ(LinesStartingWith(inspect.out, "section ").size(), 1u);
  EXPECT_EQ(LinesStartingWith(inspect.out, "header ").size(), 4u);
  EXPECT_EQ(ValueOf(inspect.out, "dmCopies"), "1");
  EXPECT_TRUE(LinesStartingWith(inspect.out, "bad ").empty()) << inspect.out;
  EXPECT_TRUE(LinesStartingWith(inspect.out, "unknown ").empty()) << inspect.out;
  // The same file by its host path.
  EXPECT_EQ(OnRoot("settings inspect '" + DataFile("office.ksd") + "'").out, inspect.out);

  // A value changed by hand comes back; one the member cannot take is bad.
  Edit("dmCopies=", "dmCopies=3");
  WriteFile(DataFile("office.ksd"),
            tavo_test::ReadWholeFile(DataFile("office.ksd")) + "dmColor=7x\r\nnoSuchKey=1\r\n");
  inspect = OnRoot(std::string("settings inspect ") + kFile);
  EXPECT_EQ(ValueOf(inspect.out, "dmCopies"), "3");
  EXPECT_EQ(LinesStartingWith(inspect.out, "bad dmColor=7x not a decimal number").size(), 1u);
  EXPECT_EQ(LinesStartingWith(inspect.out, "unknown noSuchKey").size(), 1u);
  const std::string out = Scratch("restored.dm");
  ToolRun restore = OnRoot(std::string("settings restore ") + kDemo + kFile + " -o '" + out + "'");
  ASSERT_EQ(restore.code, 0) << restore.err;
  EXPECT_EQ(LinesStartingWith(restore.out, "dmCopies 1 3").size(), 1u) << restore.out;
  EXPECT_EQ(Lines(restore.out).back(), "result 0");
  ToolRun show = OnRoot(std::string("settings show ") + kDemo + "--devmode '" + out + "' dmCopies");
  EXPECT_EQ(show.out, "dmCopies=3\n");
}

TEST_F(TavoSettingsFile, PresetAndQualitySelections) {
  for (const char* selection : {"--preset ", "--quality "}) {
    SCOPED_TRACE(selection);
    ToolRun save = OnRoot(std::string("settings save ") + kDemo + selection + kFile);
    ASSERT_EQ(save.code, 0) << save.err;
    EXPECT_EQ(Words(save.out)[0][2], "TAVO");
    ToolRun restore = OnRoot(std::string("settings restore ") + kDemo + selection + kFile +
                             " -o '" + Scratch("q.dm") + "'");
    EXPECT_EQ(restore.code, 0) << restore.err;
  }
}

TEST_F(TavoSettingsFile, RefusedFilesWriteNothing) {
  ASSERT_EQ(OnRoot(std::string("settings save ") + kDemo + kFile).code, 0);
  const std::string saved = tavo_test::ReadWholeFile(DataFile("office.ksd"));
  const std::string out = " -o '" + Scratch("r.dm") + "'";
  struct Case {
    const char* name;
    std::string bytes;
    std::string expect;
  };
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string b = saved;
    b.replace(b.find(from), from.size(), to);
    return b;
  };
  const Case cases[] = {
      {"another machine", replaced("KstMachine=19", "KstMachine=21"),
       "'C:\\_tavo\\office.ksd': header refused: KstMachine 21, this model 19"},
      {"another major version", replaced("KstVersion=322", "KstVersion=222"),
       "header refused: KstVersion 222, this model 322"},
      {"damaged", saved + "[broken\r\n", "'C:\\_tavo\\office.ksd' is damaged: line "},
      {"NUL byte", saved + std::string("x=\0\r\n", 5), "is damaged: line "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(DataFile("office.ksd"), c.bytes);
    ExpectRefused(OnRoot(std::string("settings restore ") + kDemo + kFile + out), c.expect, 1);
    EXPECT_EQ(tavo_test::ReadWholeFile(DataFile("office.ksd")), c.bytes);
    EXPECT_FALSE(std::filesystem::exists(Scratch("r.dm")));
  }
  // A damaged file is refused by inspect with the same line.
  WriteFile(DataFile("office.ksd"), saved + "[broken\r\n");
  ExpectRefused(OnRoot(std::string("settings inspect ") + kFile), "is damaged: line ", 1);
  // A locked value the file would change.
  WriteFile(DataFile("office.ksd"), replaced("dmDefaultSource=7", "dmDefaultSource=1"));
  ASSERT_EQ(OnRoot(std::string("printer set ") + kDemo + "tdmLock000InfoBitTray=1").code, 0);
  ExpectRefused(OnRoot(std::string("settings restore ") + kDemo + kFile + out),
                "'C:\\_tavo\\office.ksd': refused: dmDefaultSource is locked", 1);
  EXPECT_FALSE(std::filesystem::exists(Scratch("r.dm")));
}

// A read-only settings file is never written over: each try fails in one
// line that names the reason and leaves nothing beside the file.
TEST_F(TavoSettingsFile, AReadOnlyFileIsRefusedAndLeavesNothing) {
  const std::string save = std::string("settings save ") + kDemo + kFile;
  ASSERT_EQ(OnRoot(save).code, 0);
  ASSERT_EQ(OnRoot(std::string("files attrib ") + kFile + " +r").code, 0);
  const auto before = Snapshot(root_ + "/c/_tavo");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    ExpectRefused(OnRoot(save),
                  "cannot save the settings to 'C:\\_tavo\\office.ksd': the file is read-only", 1);
    EXPECT_EQ(Snapshot(root_ + "/c/_tavo"), before);
  }
}

// The driver package's own files are never a save target, whatever the
// case or spelling of the path; the driver directory is left as it was.
TEST_F(TavoSettingsFile, TheDriversOwnFilesAreRefusedAsTargets) {
  const std::string dir = root_ + "/c/Windows/System32/spool/drivers/x64/3";
  // The package's files; the description's compiled cache may be refreshed.
  const auto package = [&dir] {
    std::map<std::string, std::string> files = Snapshot(dir);
    files.erase(dir + "/TAVODEMO.BCS");
    return files;
  };
  const std::map<std::string, std::string> before = package();
  const char* targets[] = {
      "'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVOGR.DLL'",
      "'c:\\windows\\system32\\spool\\drivers\\x64\\3\\tavodemo.dsc'",
      "'C:\\Windows\\System32\\spool\\drivers\\x64\\3\\sub\\..\\KV3FE172.ini'",
  };
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    for (const std::string command :
         {"settings save ", "presets save --name x ", "quality save --name x "}) {
      SCOPED_TRACE(command);
      ExpectRefused(OnRoot(command + kDemo + target), "is a file of the printer's driver", 1);
    }
  }
  EXPECT_EQ(package(), before);
}

TEST_F(TavoSettingsFile, SecretsNeverReachTheFileOrTheOutput) {
  // The engine's tests fill the secrets; here: no password or key is even
  // named in a saved file.
  ASSERT_EQ(OnRoot(std::string("settings save ") + kDemo + kFile).code, 0);
  for (const char* secret : {"tdmJOBPassword", "tdmStoredPassword", "wdmAuthenticationPassword",
                             "wdmAuthenticationNetworkKey"})
    EXPECT_EQ(tavo_test::ReadWholeFile(DataFile("office.ksd")).find(secret), std::string::npos)
        << secret;
  // A secret a file holds (written by another tool) is shown as <secret>.
  WriteFile(DataFile("office.ksd"),
            tavo_test::ReadWholeFile(DataFile("office.ksd")) + "tdmJOBPassword=abc\r\n");
  ToolRun inspect = OnRoot(std::string("settings inspect ") + kFile);
  EXPECT_EQ(LinesStartingWith(inspect.out, "tdmJOBPassword=<secret>").size(), 1u);
  EXPECT_EQ(inspect.out.find("abc"), std::string::npos);
}

}  // namespace
