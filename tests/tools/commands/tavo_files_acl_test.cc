// `tavo files attrib` and `tavo files acl`: the attributes, owner and access
// list recorded for a path of the machine.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// Runs `tavo files attrib` and `tavo files acl` against a demo machine whose drive C: is the
// folder `c` under `root_`. The fixture adds one folder and one file, and the tests name them by
// their Windows paths. Successful commands are judged by the lines they print. For refused ones,
// the `file_records` store under the root must also stay byte for byte as it was. Commands within
// a test share that store, so their order matters.
class TavoFilesAcl : public TavoDemoMachine {
 protected:
  void SetUp() override {
    // The base set-up goes first, since the paths below are built on the machine it prepares.
    TavoDemoMachine::SetUp();
    std::filesystem::create_directories(root_ + "/c/Data");
    WriteFile(root_ + "/c/Data/file.ini", "x\n");
  }
};

TEST_F(TavoFilesAcl, AttributesAreSetAndPrinted) {
  // The cases are steps on one file, not independent: each starts from the attributes the one
  // before left. After `+h +s`, the words `+r -h` add read-only and drop hidden, leaving
  // `system,readonly`. Reordering them changes the expected lines.
  struct Case {
    const char* name;
    std::string words;
    std::string line;
  } cases[] = {
      {"as it is", "", "C:\\Data\\file.ini normal"},
      {"hidden and system", "+h +s", "C:\\Data\\file.ini hidden,system"},
      {"read-only on, hidden off", "+r -h", "C:\\Data\\file.ini system,readonly"},
      {"all off, archive on", "-s -r +a", "C:\\Data\\file.ini archive"},
      {"the last word counts", "+h -h", "C:\\Data\\file.ini archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot("files attrib 'c:\\data\\FILE.INI' " + c.words);
    ASSERT_EQ(r.code, 0) << r.err;
    // The path as it is found, normalised.
    EXPECT_EQ(Lines(r.out), std::vector<std::string>{c.line});
  }
}

TEST_F(TavoFilesAcl, GrantsOwnersAndEvaluatedAccess) {
  // `Users:0x1:io` is inherit-only, so it gives nothing on the folder itself. Bob's 0x1301bf is
  // the Everyone grant, which already holds each bit of the inherited Users mask 0x1200a9.
  ToolRun r = OnRoot(
      "files acl 'C:\\Data' --owner Administrators --grant Everyone:0x1301bf:oi,ci "
      "--grant Users:0x1:io --for bob");
  ASSERT_EQ(r.code, 0) << r.err;
  // The whole output is compared, so order counts: owner, explicit entries as given, inherited
  // entries, then the evaluated access.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "owner S-1-5-32-544",
                              "ace allow S-1-1-0 0x1301bf oi,ci",
                              "ace allow S-1-5-32-545 0x1 io",
                              "ace allow S-1-5-18 0x1f01ff oi,ci inherited",
                              "ace allow S-1-5-32-544 0x1f01ff oi,ci inherited",
                              "ace allow S-1-5-32-545 0x1200a9 oi,ci inherited",
                              "access bob 0x1301bf",
                          }));
  // A file made later inherits; the machine's user is an administrator.
  r = OnRoot("files acl 'C:\\Data\\file.ini' --for user");
  ASSERT_EQ(r.code, 0) << r.err;
  // On a file the inherited entry shows `-` for its flags, where the folder's shows `oi,ci`.
  EXPECT_EQ(LinesStartingWith(r.out, "ace allow S-1-1-0"),
            std::vector<std::string>{"ace allow S-1-1-0 0x1301bf - inherited"});
  EXPECT_EQ(LinesStartingWith(r.out, "access"), std::vector<std::string>{"access user 0x1f01ff"});
  // Reset: the folder inherits again.
  r = OnRoot("files acl 'C:\\Data' --reset");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "ace allow S-1-1-0"), std::vector<std::string>{});
}

TEST_F(TavoFilesAcl, BadInputChangesNothing) {
  // Puts a record in the store first, so that the comparisons below are against real content.
  ASSERT_EQ(OnRoot("files attrib 'C:\\Data\\file.ini' +h").code, 0);
  // A folder of the machine that is a host link to one outside it.
  const std::string outside = Scratch("outside");
  std::filesystem::create_directories(outside);
  WriteFile(outside + "/x.ini", "x\n");
  std::filesystem::create_directory_symlink(outside, root_ + "/c/Out");
  const std::string store = tavo_test::ReadWholeFile(root_ + "/file_records");
  // Code 2 marks a command line that is malformed, code 1 a well-formed one whose path or value is
  // refused. The mask 0x100000000 is one more than 32 bits can hold.
  struct Case {
    const char* name;
    std::string args;
    std::string expect;
    int code;
  } cases[] = {
      {"attrib without a path", "files attrib", "missing PATH", 2},
      {"unknown attribute word", "files attrib 'C:\\Data' +x", "'+x' is not +h", 2},
      {"relative path", "files attrib Data", "is not a drive path of the machine", 1},
      {"UNC path", "files acl '\\\\srv\\share\\x'", "is not a drive path of the machine", 1},
      {"missing path", "files attrib 'C:\\Nope' +h", "'C:\\Nope': file not found", 1},
      {"link out of the machine", "files attrib 'C:\\Out\\x.ini' +r",
       "'C:\\Out\\x.ini' leads outside the machine root", 1},
      {"bad SID", "files acl 'C:\\Data' --owner S-1-x", "'S-1-x' is not a SID", 1},
      {"unknown name", "files acl 'C:\\Data' --grant Guests:0x1", "'Guests' is not a SID", 1},
      {"bad mask", "files acl 'C:\\Data' --grant Users:lots", "'lots' is not an access mask", 1},
      {"zero mask", "files acl 'C:\\Data' --grant Users:0", "'0' is not an access mask", 1},
      {"mask too wide", "files acl 'C:\\Data' --grant Users:0x100000000", "is not an access mask",
       1},
      {"bad flag", "files acl 'C:\\Data' --grant Users:0x1:oi,xx",
       "'xx' is not an inheritance flag", 1},
      {"grant without a mask", "files acl 'C:\\Data' --grant Users", "is not SID:MASK", 1},
      {"unknown option", "files acl 'C:\\Data' --deny Users:1", "unknown option --deny", 2},
      {"option without its value", "files acl 'C:\\Data' --owner", "needs a value", 2},
      {"owner twice", "files acl 'C:\\Data' --owner Users --owner SYSTEM", "given twice", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(OnRootInProcess(c.args), c.expect, c.code);
    // Compared after each case, so the trace names the one that wrote.
    EXPECT_EQ(tavo_test::ReadWholeFile(root_ + "/file_records"), store);
  }
  // The store would not show a change to the linked host file itself, so its owner write bit is
  // checked after the refused `+r`.
  struct stat st;
  ASSERT_EQ(stat((outside + "/x.ini").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IWUSR, 0u);  // still writable
}

TEST_F(TavoFilesAcl, ADamagedStoreIsNamedAndLeftAlone) {
  // The first record, for the very path the commands name, is well formed; the bad letter is in
  // the second. One bad line is enough to refuse both commands.
  const std::string damaged = "C:\\Data\tattr=h\nC:\\Other\tattr=?\n";
  WriteFile(root_ + "/file_records", damaged);
  for (const std::string& args :
       {std::string("files attrib 'C:\\Data' +s"), std::string("files acl 'C:\\Data' --reset")}) {
    SCOPED_TRACE(args);
    ExpectRefused(OnRoot(args), "file_records:2: unknown attribute letter '?'", 1);
    EXPECT_EQ(tavo_test::ReadWholeFile(root_ + "/file_records"), damaged);
  }
}

}  // namespace
}  // namespace tavo_cli_test
