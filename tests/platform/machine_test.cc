#include "platform/files/machine.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_stamp.h"
#include "tests/support/test_root.h"

namespace {

using platform::MachineFact;
using platform::MachineFactInt;
using platform::MapPath;
using platform::NormalizeWinPath;

class MachineTest : public ::testing::Test {
 protected:
  // Host path relative to the root, or nullopt.
  std::optional<std::string> Mapped(std::u16string_view win) {
    auto host = MapPath(win);
    if (!host) return std::nullopt;
    EXPECT_EQ(host->rfind(root_.path() + "/", 0), 0u) << *host << " left the root";
    return host->substr(root_.path().size() + 1);
  }
  // Rereads machine.conf.
  void Reload() { platform::SetMachineRoot(root_.path()); }

  tavo_test::TestRoot root_;
};

TEST_F(MachineTest, MapsWindowsPathsUnderTheRoot) {
  struct Case {
    const char16_t* win;
    std::optional<std::string> host;
  };
  const std::u16string long_name(255, u'n');
  const std::u16string too_long = long_name + u"n";
  const Case cases[] = {
      {u"C:\\Windows\\win.ini", "c/Windows/win.ini"},
      {u"c:/Windows/win.ini", "c/Windows/win.ini"},
      {u"D:\\x", "d/x"},
      {u"z:", "z"},
      {u"C:\\", "c"},
      {u"\\\\Server\\Share\\Dir\\f", "unc/server/share/Dir/f"},
      {u"//srv/shr", "unc/srv/shr"},
      {u"\\\\srv\\share\\..\\..\\x", "unc/srv/share/x"},
      {u"C:\\a\\..\\..\\..\\b", "c/b"},
      {u"C:\\a\\.\\b\\\\\\c", "c/a/b/c"},
      {u"C:\\a. .\\b..", "c/a/b"},
      {u"C:\\name.  ", "c/name"},
      {u"rel\\x", "c/rel/x"},
      {u"\\rooted", "c/rooted"},
      {u"C:\\caf\u00e9\\\u65e5\u672c", "c/caf\xc3\xa9/\xe6\x97\xa5\xe6\x9c\xac"},
      {u"", std::nullopt},
      {u"C:\\a|b", std::nullopt},
      {u"C:\\a*", std::nullopt},
      {u"C:\\a?b", std::nullopt},
      {u"C:\\a\"b", std::nullopt},
      {u"C:\\a<b>", std::nullopt},
      {u"C:\\a:b", std::nullopt},
      {u"C:\\a\u0001b", std::nullopt},
      {u"1:\\x", std::nullopt},
      {u"\\\\server", std::nullopt},
      {u"\\\\server\\", std::nullopt},
      {u"\\\\..\\share\\x", std::nullopt},
      {u"\\\\?\\C:\\x", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.win));
    EXPECT_EQ(Mapped(c.win), c.host);
  }
  EXPECT_EQ(Mapped(u"C:\\" + long_name), "c/" + Utf16ToUtf8(long_name));
  EXPECT_EQ(Mapped(u"C:\\" + too_long), std::nullopt);
  EXPECT_EQ(MapPath(static_cast<LPCWSTR>(nullptr)), std::nullopt);
  // A terminator inside a view ends the path.
  EXPECT_EQ(Mapped(std::u16string_view(u"C:\\a\0b", 6)), "c/a");
}

TEST_F(MachineTest, NormalisesPaths) {
  struct Case {
    const char16_t* in;
    std::optional<std::u16string> out;
  };
  const Case cases[] = {
      {u"c:/a/b/", u"C:\\a\\b"},
      {u"c:", u"C:\\"},
      {u"x\\..\\..", u"C:\\"},
      {u"\\\\Srv\\Share", u"\\\\Srv\\Share\\"},
      {u"\\\\Srv\\Share\\a\\.\\b", u"\\\\Srv\\Share\\a\\b"},
      {u"C:\\a*b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.in));
    EXPECT_EQ(NormalizeWinPath(c.in), c.out);
  }
}

TEST_F(MachineTest, ExistingNamesMatchWithoutCaseNewNamesKeepTheirs) {
  root_.WriteHostFile("c/Program Files/Tavo/Data.INI", "");
  root_.WriteHostFile("c/\xc3\x89t\xc3\xa9/x", "");  // "Été"
  EXPECT_EQ(Mapped(u"C:\\PROGRAM FILES\\tavo\\data.ini"), "c/Program Files/Tavo/Data.INI");
  EXPECT_EQ(Mapped(u"C:\\program files\\NewDir\\New.Txt"), "c/Program Files/NewDir/New.Txt");
  EXPECT_EQ(Mapped(u"C:\\\u00e9T\u00c9\\X"), "c/\xc3\x89t\xc3\xa9/x");
  // An exact spelling wins over another case of the same name.
  root_.WriteHostFile("c/dup/a.txt", "");
  root_.WriteHostFile("c/dup/A.txt", "");
  EXPECT_EQ(Mapped(u"C:\\dup\\A.txt"), "c/dup/A.txt");
  EXPECT_EQ(Mapped(u"C:\\dup\\a.txt"), "c/dup/a.txt");
}

// A symbolic link inside the root that leads out of it is never followed:
// neither reads nor writes through it reach the host's files.
TEST_F(MachineTest, LinksOutOfTheRootAreNotFollowed) {
  namespace fs = std::filesystem;
  // A host folder beside the root (the fixture's root stays selected).
  const std::string outside_dir = root_.path() + "-outside";
  struct Outside {
    std::string path;
    std::string Host(const std::string& rel) const { return path + "/" + rel; }
    ~Outside() { std::filesystem::remove_all(path); }
  } outside{outside_dir};
  fs::create_directories(outside.path);
  { std::ofstream(outside.Host("secret.txt")) << "host"; }
  root_.WriteHostFile("c/data/in.txt", "inside");
  fs::create_directory_symlink(outside.path, root_.Host("c/out"));
  fs::create_symlink(outside.Host("secret.txt"), root_.Host("c/data/file-out.txt"));
  fs::create_symlink(outside.path + "/none.txt", root_.Host("c/data/dangling.txt"));
  fs::create_directory_symlink(root_.Host("c/data"), root_.Host("c/alias"));
  fs::create_directory_symlink("../..", root_.Host("c/data/up"));
  fs::create_directory_symlink("../../..", root_.Host("c/data/top"));
  struct Case {
    const char* name;
    const char16_t* path;
    std::optional<std::string> host;
  };
  const Case cases[] = {
      {"folder link out", u"C:\\out\\secret.txt", std::nullopt},
      {"new file through it", u"C:\\out\\new.txt", std::nullopt},
      {"file link out", u"C:\\data\\file-out.txt", std::nullopt},
      {"dangling link", u"C:\\data\\dangling.txt", std::nullopt},
      {"relative link above the root", u"C:\\data\\top\\x", std::nullopt},
      {"link inside the root", u"C:\\alias\\in.txt", "c/alias/in.txt"},
      {"relative link that stays", u"C:\\data\\up\\c\\data\\in.txt", "c/data/up/c/data/in.txt"},
      {"plain path", u"C:\\data\\in.txt", "c/data/in.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    EXPECT_EQ(Mapped(c.path), c.host);
    if (!c.host) {
      EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    }
  }
  HANDLE h = CreateFileW(u"C:\\out\\made.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(fs::exists(outside.Host("made.txt")));
}

// Names are found without case in what a folder holds now: an entry made,
// renamed or removed after the folder was last looked through is seen by
// the next mapping.
TEST_F(MachineTest, NamesFollowWhatTheFolderHoldsNow) {
  platform::test::TrustFreshFiles(true);
  root_.WriteHostFile("c/list/a.txt", "");
  struct Case {
    const char* name = "";
    const char* make = nullptr;    // host file made under c/list
    const char* remove = nullptr;  // host file removed from c/list
    std::string mapped;
  };
  const Case cases[] = {
      {.name = "not there", .mapped = "c/list/NEW.TXT"},
      {.name = "made", .make = "new.txt", .mapped = "c/list/new.txt"},
      {.name = "made in another case",
       .make = "New.Txt",
       .remove = "new.txt",
       .mapped = "c/list/New.Txt"},
      {.name = "removed", .remove = "New.Txt", .mapped = "c/list/NEW.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.remove != nullptr) std::filesystem::remove(root_.Host("c/list/" + std::string(c.remove)));
    if (c.make != nullptr) root_.WriteHostFile("c/list/" + std::string(c.make), "");
    EXPECT_EQ(Mapped(u"C:\\list\\NEW.TXT"), c.mapped);
    EXPECT_EQ(Mapped(u"C:\\LIST\\NEW.TXT"), c.mapped) << "the folder spelt otherwise too";
  }
  platform::test::TrustFreshFiles(false);
}

// A path mapped once is judged again at each mapping: a folder or file
// swapped for a link out of the root after it was mapped is refused, and
// so is a folder moved out of the root with a link left in its place.
TEST_F(MachineTest, LinksSwappedInAfterAMappingAreRefused) {
  namespace fs = std::filesystem;
  const std::string outside = root_.path() + "-outside";
  struct Cleanup {
    std::string path;
    ~Cleanup() { std::filesystem::remove_all(path); }
  } cleanup{outside};
  struct Case {
    const char* name = "";
    const char16_t* path = u"";
    const char* swapped = "";  // under c/, replaced by a link out of the root
  };
  const Case cases[] = {
      {.name = "the file", .path = u"C:\\f\\data\\in.txt", .swapped = "f/data/in.txt"},
      {.name = "its folder", .path = u"C:\\d\\data\\in.txt", .swapped = "d/data"},
      {.name = "a folder above", .path = u"C:\\a\\data\\in.txt", .swapped = "a"},
      {.name = "a new name's folder", .path = u"C:\\n\\data\\new.txt", .swapped = "n/data"},
      {.name = "another case", .path = u"C:\\K\\DATA\\IN.TXT", .swapped = "k/data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string top = std::string(c.swapped).substr(0, 1);
    root_.WriteHostFile("c/" + top + "/data/in.txt", "inside");
    const std::optional<std::string> before = Mapped(c.path);
    ASSERT_TRUE(before.has_value());
    // The same names outside, so that only the link makes the difference.
    const std::string target = outside + "/" + c.swapped;
    fs::create_directories(fs::path(target).parent_path());
    fs::rename(root_.Host("c/" + std::string(c.swapped)), target);
    fs::create_symlink(target, root_.Host("c/" + std::string(c.swapped)));
    SetLastError(0);
    EXPECT_EQ(MapPath(c.path), std::nullopt);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Put back as a folder, it maps as before.
    fs::remove(root_.Host("c/" + std::string(c.swapped)));
    fs::rename(target, root_.Host("c/" + std::string(c.swapped)));
    EXPECT_EQ(Mapped(c.path), before);
  }
}

TEST_F(MachineTest, NoRootNoPaths) {
  const char* env = std::getenv("TAVO_ROOT");
  std::optional<std::string> saved = env ? std::optional<std::string>(env) : std::nullopt;
  unsetenv("TAVO_ROOT");
  platform::SetMachineRoot("");

  EXPECT_EQ(platform::MachineRoot(), "");
  EXPECT_EQ(MapPath(u"C:\\x"), std::nullopt);
  EXPECT_FALSE(platform::SetMachineFact("UserName", u"x"));
  EXPECT_EQ(MachineFact("UserName"), u"user");  // defaults still answer

  // The environment variable chooses the root when none is set.
  setenv("TAVO_ROOT", (root_.path() + "/").c_str(), 1);
  platform::SetMachineRoot("");
  EXPECT_EQ(platform::MachineRoot(), root_.path());
  if (saved) {
    setenv("TAVO_ROOT", saved->c_str(), 1);
  } else {
    unsetenv("TAVO_ROOT");
  }
  Reload();
}

TEST_F(MachineTest, FactDefaults) {
  struct Case {
    const char* name;
    const char16_t* value;
  };
  const Case cases[] = {
      {"SystemDirectory", u"C:\\Windows\\System32"},
      {"WindowsDirectory", u"C:\\Windows"},
      {"DriverDirectory", u"C:\\Windows\\System32\\spool\\drivers\\x64"},
      {"OsMajor", u"10"},
      {"OsBuild", u"19045"},
      {"UserName", u"user"},
      {"ComputerName", u"TAVOHOST"},
      {"UserProfile", u"C:\\Users\\user"},
      {"AnsiCodePage", u"1252"},
      {"Lcid", u"1033"},
      {"TickOffset", u"0"},
      {"NoSuchFact", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MachineFact(c.name), c.value);
  }
  EXPECT_EQ(MachineFactInt("OsMajor"), 10);
  EXPECT_EQ(MachineFactInt("NoSuchFact"), 0);
}

// What was worked out from the facts is kept while the generation stays:
// every way a fact or the root can change moves it, a read does not.
TEST_F(MachineTest, TheFactsGenerationMovesWithEveryChange) {
  struct Case {
    const char* name;
    std::function<void()> step;
    bool moves;
  };
  const Case cases[] = {
      {"a fact read", [] { MachineFact("UserName"); }, false},
      {"a fact written", [] { platform::SetMachineFact("UserName", u"alice"); }, true},
      {"a fact overridden", [] { platform::test::OverrideFact("IsAdmin", u"0"); }, true},
      {"the overrides cleared", [] { platform::test::ClearOverrides(); }, true},
      {"the root chosen again", [this] { Reload(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t before = platform::MachineFactsGeneration();
    c.step();
    EXPECT_EQ(platform::MachineFactsGeneration() != before, c.moves);
  }
}

TEST_F(MachineTest, FactsFromMachineConf) {
  root_.WriteHostFile("machine.conf",
                      "# comment\r\n; another\nUserName=alice\r\nOsBuild=22631\nno equals sign\n"
                      "Lcid=0x0411\nOsMinor=010\nTickOffset=-5\nCountry=abc\nComputerName=\n");
  Reload();
  EXPECT_EQ(MachineFact("UserName"), u"alice");
  EXPECT_EQ(MachineFact("UserProfile"), u"C:\\Users\\alice");  // follows the user
  EXPECT_EQ(MachineFact("ComputerName"), u"");                 // present but empty
  struct Case {
    const char* name;
    int64_t value;
  };
  const Case ints[] = {
      {"OsBuild", 22631}, {"Lcid", 0x411}, {"OsMinor", 10},  // leading zero is not octal
      {"TickOffset", -5}, {"Country", 0},  {"OsMajor", 10},
  };
  for (const Case& c : ints) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MachineFactInt(c.name), c.value);
  }
}

// The CRs before a line's LF end the line: a value reads the same before
// and after another fact's write rewrote the file.
TEST_F(MachineTest, FactsReadTheSameAfterAWriteRewroteMachineConf) {
  root_.WriteHostFile("machine.conf", "UserName=bob\r\r\nComputerName=\r\r\r\nLcid=a\rb\n");
  for (const char* when : {"as written", "after a write"}) {
    SCOPED_TRACE(when);
    Reload();
    EXPECT_EQ(MachineFact("UserName"), u"bob");
    EXPECT_EQ(MachineFact("ComputerName"), u"");
    EXPECT_EQ(MachineFact("Lcid"), u"a\rb");
    ASSERT_TRUE(platform::SetMachineFact("OsBuild", u"1"));
  }
}

// A line of machine.conf that is not taken as written is named with its
// host file and line; the lines around it still count.
TEST_F(MachineTest, DamagedLinesOfMachineConfAreNamedWithTheirLine) {
  const std::string file = root_.Host("machine.conf");
  struct Case {
    const char* name;
    std::string conf;
    std::vector<std::string> problems;  // after "<file>:"
    const char* fact;                   // a fact read afterwards
    int64_t value;
  };
  const Case cases[] = {
      {"clean", "# c\n\nOsBuild=22631\r\nLcid=0x411\nTickOffset=-5\n", {}, "OsBuild", 22631},
      {"no equals sign", "OsBuild=1\nno equals sign\n", {"2: not a Name=Value line"}, "OsBuild", 1},
      {"no name", "=5\nOsMajor=6", {"1: no fact name before '='"}, "OsMajor", 6},
      {"number fact not a number",
       "Country=abc\n",
       {"1: Country is not a whole number; read as 0"},
       "Country",
       0},
      {"number fact with a tail",
       "\nOsBuild=12ab\n",
       {"2: OsBuild is not a whole number; read as 12"},
       "OsBuild",
       12},
      {"number fact past the 64-bit range",
       "OsBuild=" + std::string(5000, '9') + "\n",
       {"1: OsBuild is out of range; read as 9223372036854775807"},
       "OsBuild",
       INT64_MAX},
      {"empty number fact",
       "IsAdmin=\n",
       {"1: IsAdmin is not a whole number; read as 0"},
       "IsAdmin",
       0},
      {"given twice",
       "OsMinor=1\nOsMinor=2\n",
       {"2: OsMinor is given again; line 1 no longer counts"},
       "OsMinor",
       2},
      {"several",
       "x\nOsMajor=y\n\n=\n",
       {"1: not a Name=Value line", "2: OsMajor is not a whole number; read as 0",
        "4: no fact name before '='"},
       "OsMajor",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    root_.WriteHostFile("machine.conf", c.conf);
    Reload();
    std::vector<std::string> expected;
    for (const std::string& p : c.problems) expected.push_back(file + ":" + p);
    EXPECT_EQ(platform::MachineFactDiagnostics(), expected);
    EXPECT_EQ(MachineFactInt(c.fact), c.value);
    EXPECT_EQ(MachineFact("UserName"), u"user");  // text facts are never numbers
  }
}

TEST_F(MachineTest, MachineConfThatCannotBeReadIsNamedAndGivesDefaults) {
  // A folder where the file should be: read as nothing, named as such.
  std::filesystem::create_directories(root_.Host("machine.conf"));
  Reload();
  EXPECT_EQ(
      platform::MachineFactDiagnostics(),
      std::vector<std::string>{root_.Host("machine.conf") + ": cannot be read: access denied"});
  EXPECT_EQ(MachineFactInt("OsMajor"), 10);
  std::filesystem::remove(root_.Host("machine.conf"));
  root_.WriteHostFile("machine.conf", std::string((1u << 20) + 1, '#'));
  Reload();
  EXPECT_EQ(platform::MachineFactDiagnostics(),
            std::vector<std::string>{root_.Host("machine.conf") + ": file too large, not read"});
  EXPECT_EQ(MachineFactInt("OsMajor"), 10);
  // Never written over: the file would be lost.
  EXPECT_FALSE(platform::SetMachineFact("OsMinor", u"3"));
  EXPECT_EQ(root_.ReadHostFile("machine.conf").size(), (1u << 20) + 1);
}

// A write drops the lines that were not taken from machine.conf, so the file
// as it was is kept beside it first; afterwards the file is clean.
TEST_F(MachineTest, SetFactKeepsADamagedMachineConfBesideIt) {
  const std::string damaged = "OsBuild=1\nsomething by hand\n";
  root_.WriteHostFile("machine.conf", damaged);
  Reload();
  ASSERT_EQ(platform::MachineFactDiagnostics().size(), 1u);
  ASSERT_TRUE(platform::SetMachineFact("OsMinor", u"3"));
  EXPECT_EQ(root_.ReadHostFile("machine.conf.corrupt"), damaged);
  EXPECT_EQ(root_.ReadHostFile("machine.conf"), "OsBuild=1\nOsMinor=3\n");
  EXPECT_TRUE(platform::MachineFactDiagnostics().empty());
  Reload();
  EXPECT_TRUE(platform::MachineFactDiagnostics().empty());
  // A clean file leaves no copy behind.
  ASSERT_TRUE(platform::SetMachineFact("OsMinor", u"4"));
  EXPECT_EQ(root_.ReadHostFile("machine.conf.corrupt"), damaged);
}

TEST_F(MachineTest, SetFactPersistsAndOverridesStayInMemory) {
  ASSERT_TRUE(platform::SetMachineFact("UserName", u"b\u00f6rje"));
  ASSERT_TRUE(platform::SetMachineFact("OsBuild", u"20348"));
  EXPECT_EQ(MachineFact("UserName"), u"b\u00f6rje");
  Reload();
  EXPECT_EQ(MachineFact("UserName"), u"b\u00f6rje");
  EXPECT_EQ(MachineFactInt("OsBuild"), 20348);
  EXPECT_EQ(root_.ReadHostFile("machine.conf"), "OsBuild=20348\nUserName=b\xc3\xb6rje\n");

  platform::test::OverrideFact("UserName", u"tester");
  EXPECT_EQ(MachineFact("UserName"), u"tester");
  EXPECT_EQ(MachineFact("UserProfile"), u"C:\\Users\\tester");
  Reload();
  EXPECT_EQ(MachineFact("UserName"), u"tester");  // overrides survive a reload
  EXPECT_EQ(root_.ReadHostFile("machine.conf"), "OsBuild=20348\nUserName=b\xc3\xb6rje\n");
  platform::test::ClearOverrides();
  EXPECT_EQ(MachineFact("UserName"), u"b\u00f6rje");
}

TEST_F(MachineTest, SetFactRefusesTextThatWouldWriteOtherFacts) {
  struct Case {
    const char* name;
    std::string_view fact;
    std::u16string_view value;
  };
  const Case cases[] = {
      {"line break in value", "UserName", u"x\nIsAdmin=0"},
      {"carriage return in value", "UserName", u"x\rIsAdmin=0"},
      {"terminator in value", "UserName", std::u16string_view(u"x\0y", 3)},
      {"equals in name", "IsAdmin=0\nUserName", u"x"},
      {"empty name", "", u"x"},
      {"comment name", "#IsAdmin", u"0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(platform::SetMachineFact(c.fact, c.value));
  }
  EXPECT_FALSE(root_.HostExists("machine.conf"));
  Reload();
  EXPECT_EQ(MachineFact("IsAdmin"), u"1");
  EXPECT_EQ(MachineFact("UserName"), u"user");
}

TEST_F(MachineTest, FixedTickWrapsAt32Bits) {
  EXPECT_EQ(platform::FixedTick(), std::nullopt);
  platform::test::SetTick(0xfffffff0u);
  EXPECT_EQ(platform::FixedTick(), 0xfffffff0u);
  platform::test::AdvanceTick(0x0f);
  EXPECT_EQ(platform::FixedTick(), 0xffffffffu);
  platform::test::AdvanceTick(0x21);
  EXPECT_EQ(platform::FixedTick(), 0x20u);
  platform::test::AdvanceTick(0xffffffffu);  // a full turn less one
  EXPECT_EQ(platform::FixedTick(), 0x1fu);
  platform::test::ClearTick();
  EXPECT_EQ(platform::FixedTick(), std::nullopt);
}

}  // namespace
