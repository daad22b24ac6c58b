// `tavo cmm` and `tavo chapters` on the demo printer: the lists the
// private INI keeps, changed and read back across separate runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

std::string Cmd(const std::string& command, const std::string& words = "") {
  return command + " " + kDemo + words;
}

TEST_F(TavoDemoMachine, ColourMatchingProfilesAddListAndDelete) {
  ToolRun empty = OnRoot(Cmd("cmm list"));
  ASSERT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(Lines(empty.out), (std::vector<std::string>{"count 0 max 16 default 0"}));
  const char* names[] = {"Office", "Photo", "Proof"};
  std::filesystem::create_directories(root_ + "/c/Profiles");
  for (const char* name : names) WriteFile(root_ + "/c/Profiles/" + name + ".kcm", "profile");
  for (int i = 0; i < 3; ++i) {
    const std::string file = std::string("'C:\\Profiles\\") + names[i] + ".kcm'";
    ToolRun add = OnRoot(Cmd("cmm add", std::string("--name ") + names[i] + " --file " + file));
    ASSERT_EQ(add.code, 0) << add.err;
    EXPECT_EQ(Lines(add.out), (std::vector<std::string>{std::to_string(i) + "\t" + names[i] +
                                                        "\tC:\\Profiles\\" + names[i] + ".kcm"}));
  }
  ToolRun del = OnRoot(Cmd("cmm delete", "1"));
  ASSERT_EQ(del.code, 0) << del.err;
  EXPECT_EQ(Lines(del.out), (std::vector<std::string>{"count 2"}));
  ToolRun list = OnRoot(Cmd("cmm list"));
  EXPECT_EQ(Lines(list.out), (std::vector<std::string>{"count 2 max 16 default 0",
                                                       "0\tOffice\tC:\\Profiles\\Office.kcm",
                                                       "1\tProof\tC:\\Profiles\\Proof.kcm"}));
}

TEST_F(TavoDemoMachine, ColourMatchingListRefusals) {
  std::filesystem::create_directories(root_ + "/c/_tavo");
  WriteFile(root_ + "/c/_tavo/p.kcm", "profile");
  const std::string file = " --file 'C:\\_tavo\\p.kcm'";
  // A name its setting cannot hold, or a file that is not there, is refused
  // before anything is written.
  ToolRun long_name =
      OnRoot(Cmd("cmm add", "--name 'A name far too long for the setting that holds it'" + file));
  EXPECT_EQ(long_name.code, 1);
  EXPECT_NE(long_name.err.find("--name does not fit its setting (32 bytes"), std::string::npos)
      << long_name.err;
  for (const char* missing : {"'C:\\_tavo\\none.kcm'", "'C:\\_tavo'"}) {
    ToolRun r = OnRoot(Cmd("cmm add", std::string("--name P --file ") + missing));
    EXPECT_EQ(r.code, 1) << missing;
    EXPECT_EQ(r.err.rfind("tavo: no file '", 0), 0u) << r.err;
  }
  // A host path, even of a file that is there, is not what the driver
  // opens: the refusal says the option wants a drive path.
  for (const std::string& host : {root_ + "/c/_tavo/p.kcm", std::string("x")}) {
    ToolRun r = OnRoot(Cmd("cmm add", "--name P --file '" + host + "'"));
    EXPECT_EQ(r.code, 2) << host;
    EXPECT_NE(r.err.find("--file '" + host + "' is not a drive path of the machine (C:\\...)"),
              std::string::npos)
        << r.err;
  }
  EXPECT_EQ(Lines(OnRoot(Cmd("cmm list")).out)[0], "count 0 max 16 default 0");
  for (int i = 0; i < 16; ++i) {
    ToolRun add = OnRoot(Cmd("cmm add", "--name P" + std::to_string(i) + file));
    ASSERT_EQ(add.code, 0) << add.err;
  }
  ToolRun full = OnRoot(Cmd("cmm add", "--name Q" + file));
  EXPECT_EQ(full.code, 1);
  EXPECT_EQ(full.err, "tavo: the colour-matching list is full (16)\n");
  EXPECT_TRUE(full.out.empty());
  EXPECT_EQ(Lines(OnRoot(Cmd("cmm list")).out).size(), 17u);
}

TEST_F(TavoDemoMachine, ChaptersAddListDeleteAndClear) {
  ToolRun empty = OnRoot(Cmd("chapters list"));
  ASSERT_EQ(empty.code, 0) << empty.err;
  // machine init wrote the demo printer's limits.
  EXPECT_EQ(Lines(empty.out), (std::vector<std::string>{"count 0 max 16 tray-max 3"}));
  struct Step {
    std::string words;
    int code;
    std::vector<std::string> out;
  };
  const Step steps[] = {
      {"5 --tray 2 --print 1", 0, {"accepted", "count 1 max 16 tray-max 3", "0\t5\t0\t2\t1\t-"}},
      {"8-12",
       0,
       {"accepted", "count 2 max 16 tray-max 3", "0\t5\t0\t2\t1\t-", "1\t8\t3\t2\t1\t8-12"}},
      // Inside the range.
      {"10", 1, {"refused 12045 The pages overlap a chapter page range."}},
      // Print mode 2 on the tray of a print-mode-1 chapter.
      {"20 --print 2",
       1,
       {"refused 10068 A tray cannot hold chapters printed on both the front and the back."}},
      {"3 --tray 3 --print 0",
       0,
       {"accepted", "count 3 max 16 tray-max 3", "0\t3\t0\t3\t0\t-", "1\t5\t0\t2\t1\t-",
        "2\t8\t3\t2\t1\t8-12"}},
      // Tray values 2, 3 and 1 are the third, second and first trays; the
      // bypass tray (4) is a fourth, over the limit of three.
      {"30 --tray 1", 0, {}},
      {"40 --tray 4", 1, {"refused 10066 The chapters use more trays than the printer allows."}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.words);
    ToolRun add = OnRoot(Cmd("chapters add", s.words));
    EXPECT_EQ(add.code, s.code) << add.err;
    if (!s.out.empty()) {
      EXPECT_EQ(Lines(add.out), s.out);
    }
  }
  const std::vector<std::string> four = {"count 4 max 16 tray-max 3", "0\t3\t0\t3\t0\t-",
                                         "1\t5\t0\t2\t1\t-", "2\t8\t3\t2\t1\t8-12",
                                         "3\t30\t0\t1\t0\t-"};
  EXPECT_EQ(Lines(OnRoot(Cmd("chapters list")).out), four);
  // A tray the chapter dialog's list does not offer: no tray 99, and the
  // large-capacity tray (11) needs its unit, which the demo lacks.
  for (const char* tray : {"99", "11"}) {
    SCOPED_TRACE(tray);
    ToolRun r = OnRoot(Cmd("chapters add", std::string("50 --tray ") + tray));
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.out.rfind(std::string("refused wdmChapterTray=") + tray + " ", 0), 0u) << r.out;
    EXPECT_EQ(Lines(OnRoot(Cmd("chapters list")).out), four);
  }

  ToolRun bad = OnRoot(Cmd("chapters delete", "4"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(bad.err, "tavo: no chapter 4 (count 4)\n");
  ToolRun del = OnRoot(Cmd("chapters delete", "1"));
  ASSERT_EQ(del.code, 0) << del.err;
  EXPECT_EQ(Lines(del.out),
            (std::vector<std::string>{"count 3 max 16 tray-max 3", "0\t3\t0\t3\t0\t-",
                                      "1\t8\t3\t2\t1\t8-12", "2\t30\t0\t1\t0\t-"}));
  EXPECT_EQ(Lines(OnRoot(Cmd("chapters list")).out), Lines(del.out));
  ToolRun clear = OnRoot(Cmd("chapters clear"));
  ASSERT_EQ(clear.code, 0) << clear.err;
  EXPECT_EQ(Lines(clear.out), (std::vector<std::string>{"count 0 max 16 tray-max 3"}));
  EXPECT_EQ(Lines(OnRoot(Cmd("chapters list")).out), Lines(clear.out));
}

// On a disk that takes no more (a file-size limit the stores cannot pass,
// as a full disk), emptying the list saves nothing: the command says so and
// exits 1, and the list stays as it was.
TEST_F(TavoDemoMachine, ChaptersEmptiedOnAFullDiskAreAFailure) {
  ASSERT_EQ(OnRoot(Cmd("chapters add", "5")).code, 0);
  const std::string before = OnRoot(Cmd("chapters list")).out;
  ASSERT_EQ(Lines(before).size(), 2u) << before;
  // The private INI is larger than 2 KiB: its rewrite cannot be written.
  const std::string full_disk = "bash -c 'trap \"\" XFSZ; ulimit -f 2; exec \"$0\" \"$@\"'";
  for (const char* command : {"chapters delete", "chapters clear"}) {
    SCOPED_TRACE(command);
    const std::string words = std::string(command) == "chapters delete" ? "0" : "";
    const ToolRun r = Tavo("--root '" + root_ + "' " + Cmd(command, words), full_disk);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.rfind("tavo: cannot write the chapter list: ", 0), 0u) << r.err;
    EXPECT_EQ(OnRoot(Cmd("chapters list")).out, before);
  }
  // With room the same delete saves.
  ASSERT_EQ(OnRoot(Cmd("chapters delete", "0")).code, 0);
  EXPECT_EQ(Lines(OnRoot(Cmd("chapters list")).out),
            (std::vector<std::string>{"count 0 max 16 tray-max 3"}));
}

TEST_F(TavoDemoMachine, ChaptersAddTakesPageLists) {
  struct Step {
    std::string words;
    int code;
    std::vector<std::string> out;
  };
  const Step steps[] = {
      {"1,3-5 --tray 2 --print 1 --kind 0",
       0,
       {"accepted", "count 4 max 16 tray-max 3", "0\t1\t0\t2\t1\t-", "1\t3\t0\t2\t1\t-",
        "2\t4\t0\t2\t1\t-", "3\t5\t0\t2\t1\t-"}},
      // Without --kind a range keeps its pages together; a reversed one is
      // read the right way round.
      {"12-9,20",
       0,
       {"accepted", "count 6 max 16 tray-max 3", "0\t1\t0\t2\t1\t-", "1\t3\t0\t2\t1\t-",
        "2\t4\t0\t2\t1\t-", "3\t5\t0\t2\t1\t-", "4\t9\t3\t2\t1\t9-12", "5\t20\t3\t2\t1\t20"}},
      // A page of an old kind-0 entry takes the new values.
      {"4 --tray 3 --print 0 --kind 0", 0, {}},
      // 11 lies inside 9-12, which is not the entry beside where 2 goes.
      {"2,11", 1, {"refused 12045 The pages overlap a chapter page range."}},
      {"30-40,35", 1, {"refused 12045 The pages overlap a chapter page range."}},
      {"3-5-7",
       1,
       {"refused 10073 Enter pages from 1 to 30000 as numbers and ranges, such as 1,3-5."}},
      {"0", 1, {"refused 10073 Enter pages from 1 to 30000 as numbers and ranges, such as 1,3-5."}},
      {"30001",
       1,
       {"refused 10073 Enter pages from 1 to 30000 as numbers and ranges, such as 1,3-5."}},
      {"1,,2",
       1,
       {"refused 10073 Enter pages from 1 to 30000 as numbers and ranges, such as 1,3-5."}},
      {"'3;4'", 1, {"refused 12049 The page list may hold only digits, ',' and '-'."}},
      {"21-40 --kind 0", 1, {"refused 10065 The chapter list cannot hold more entries."}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.words);
    ToolRun add = OnRoot(Cmd("chapters add", s.words));
    EXPECT_EQ(add.code, s.code) << add.err;
    if (!s.out.empty()) {
      EXPECT_EQ(Lines(add.out), s.out);
    }
  }
  // The refusals saved nothing.
  EXPECT_EQ(Lines(OnRoot(Cmd("chapters list")).out),
            (std::vector<std::string>{"count 6 max 16 tray-max 3", "0\t1\t0\t2\t1\t-",
                                      "1\t3\t0\t2\t1\t-", "2\t4\t0\t3\t0\t-", "3\t5\t0\t2\t1\t-",
                                      "4\t9\t3\t2\t1\t9-12", "5\t20\t3\t2\t1\t20"}));
}

}  // namespace
}  // namespace tavo_cli_test
