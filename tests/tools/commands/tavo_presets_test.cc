// `tavo presets` and `tavo quality` on the demo machine: the preset list
// setup leaves, as the tool and the companion interface read it; the bundle's
// default presets installed, a preset and a quality set saved, listed,
// applied and deleted, and a damaged preset file reported in one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/files/file.h"
#include "platform/files/refused_folder.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

std::string Cmd(const std::string& words) {
  const size_t space = words.find(' ', words.find(' ') + 1);
  return words.substr(0, space) + " " + kDemo + words.substr(space + 1);
}

// The list setup leaves: the bundle's default presets whose tests hold on
// the demo printer ("Finished set" needs the folding unit), each naming the
// user's copy of its file. A comment keeps its line break as "\n".
// Every file under a folder with its bytes.
std::map<std::string, std::string> Contents(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[entry.path().string()] = tavo_test::ReadWholeFile(entry.path().string());
  return files;
}

const std::vector<std::string> kDemoList = {
    "count 2", "0\tStandard\tOne-sided A4, one copy\tC:\\_tavo\\DEFAULT1.ksr",
    "1\tTwo-sided colour\tLong-edge duplex,\\ntwo copies\tC:\\_tavo\\DEFAULT2.ksr"};

TEST_F(TavoDemoMachine, SetupInstallsTheDefaultPresetsOnce) {
  ToolRun list = OnRoot(Cmd("presets list "));
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(Lines(list.out), kDemoList);
  for (const char* copy : {"DEFAULT1.ksr", "DEFAULT2.ksr"})
    EXPECT_TRUE(std::filesystem::exists(root_ + "/c/_tavo/" + copy)) << copy;
  // The companion interface counts and names the same entries.
  ToolRun caps = OnRoot(Cmd("api caps 85 86"));
  ASSERT_EQ(caps.code, 0) << caps.err;
  for (const char* line : {"85 presets 2", "86 preset-names 2", "86 preset-names[0] Standard",
                           "86 preset-names[1] Two-sided colour"}) {
    EXPECT_EQ(LinesStartingWith(caps.out, line), std::vector<std::string>{line}) << caps.out;
  }
  // The refresh finds both: nothing dropped, nothing added.
  ToolRun install = OnRoot(Cmd("presets install "));
  ASSERT_EQ(install.code, 0) << install.err;
  EXPECT_EQ(Lines(install.out), kDemoList);

  // A second init keeps the list the user made.
  ToolRun del = OnRoot(Cmd("presets delete 0"));
  ASSERT_EQ(del.code, 0) << del.err;
  ToolRun init = Tavo("machine init '" + root_ + "'");
  ASSERT_EQ(init.code, 0) << init.err;
  ToolRun after = OnRoot(Cmd("presets list "));
  EXPECT_EQ(Lines(after.out), (std::vector<std::string>{"count 1", "0" + kDemoList[2].substr(1)}));
}

// A refresh whose list the store refuses fails naming the file and the
// disk's answer, and lists nothing; the list stays as it was.
TEST_F(TavoDemoMachine, PresetsInstallNamesAListItCannotWrite) {
  const std::string ini = root_ + "/c/_tavo/ZO3VE170.ini";
  const std::string before = tavo_test::ReadWholeFile(ini);
  platform::test::RefuseWritesUnder(root_ + "/c/_tavo", ERROR_DISK_FULL);
  const ToolRun r = OnRootInProcess(Cmd("presets install "));
  platform::test::RefuseWritesUnder("", 0);
  ExpectRefused(
      r, "tavo: cannot write the preset list in C:\\_tavo\\ZO3VE170.ini: the disk is full", 1);
  EXPECT_EQ(tavo_test::ReadWholeFile(ini), before);
}

// Files marked read-only are never written over. A save whose settings
// would change the file is refused naming it and the reason, and so is a
// change of a list whose file (the private INI) is marked: the files and
// the lists stay as they were, nothing is left beside them.
TEST_F(TavoDemoMachine, ReadOnlyFilesAreRefusedAndLeftAsTheyAre) {
  const std::string folder = root_ + "/c/_tavo";
  const std::string file = "C:\\_tavo\\mine.ini";
  const std::string copies = Scratch("copies.dm");
  ASSERT_EQ(OnRoot(Cmd("presets save --name Mine '" + file + "'")).code, 0);
  ASSERT_EQ(OnRoot(Cmd("settings set -o '" + copies + "' dmCopies=5")).code, 0);
  ASSERT_EQ(OnRoot("files attrib '" + file + "' +r").code, 0);
  const std::string list = OnRoot(Cmd("presets list ")).out;
  const auto before = Contents(folder);
  const std::string reason = "'" + file + "': the file is read-only";
  const std::string ini = "C:\\_tavo\\ZO3VE170.ini";
  struct Case {
    const char* name;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"a preset", Cmd("presets save --devmode '" + copies + "' --name Other '" + file + "'"),
       "tavo: cannot write the preset to " + reason},
      {"a quality set", Cmd("quality save --devmode '" + copies + "' --name Other '" + file + "'"),
       "tavo: cannot write the quality set to " + reason},
      {"the preset list refreshed", Cmd("presets install "),
       "tavo: cannot write the preset list in " + ini + ": the file is read-only"},
      {"an entry of the preset list deleted", Cmd("presets delete 0"),
       "tavo: cannot write the preset list: the file is read-only"},
  };
  ASSERT_EQ(OnRoot("files attrib '" + ini + "' +r").code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(OnRoot(c.args), c.error, 1);
    EXPECT_EQ(Contents(folder), before);
    EXPECT_EQ(OnRoot(Cmd("presets list ")).out, list);
  }
}

// The companion interface reads the same list in version-2 records (a get
// of version 0 fills the version-1 fields, and version 1 has none): names,
// and comments with the line break as CR LF; a set applies a preset, which
// then reads as the current one (number 0) from level 14.
TEST_F(TavoDemoMachine, ApiStatusReadsAndSetsTheDemoPresets) {
  ToolRun r =
      OnRoot(Cmd("api status get 56.2 number=1 get 56.2 number=2 get 56.2 number=3 "
                 "set 56 number=2 get 56.2 number=0"));
  EXPECT_EQ(r.code, 1) << "the get past the count is refused";
  const std::vector<std::string> lines = Lines(r.out);
  auto has = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  for (const char* line : {R"(get 56.2 wdmPresetName "Standard")",
                           R"(get 56.2 wdmPresetComment "One-sided A4, one copy")",
                           R"(get 56.2 wdmPresetName "Two-sided colour")",
                           R"(get 56.2 wdmPresetComment "Long-edge duplex,\x0D\x0Atwo copies")",
                           "get 56.2 result -1", "get 56.2 last-error 7", "set 56 result 0"}) {
    EXPECT_TRUE(has(line)) << line << "\n" << r.out;
  }
  // The current preset after the set: the last get's name.
  const std::vector<std::string> names = LinesStartingWith(r.out, "get 56.2 wdmPresetName");
  ASSERT_EQ(names.size(), 3u) << r.out;
  EXPECT_EQ(names.back(), R"(get 56.2 wdmPresetName "Two-sided colour")");

  ToolRun early = OnRoot(Cmd("api status --level 13 get 56.2 number=0"));
  EXPECT_EQ(early.code, 1);
  EXPECT_EQ(Lines(early.out),
            (std::vector<std::string>{"get 56.2 result -1", "get 56.2 last-error 7"}));
  // The set writes the preset's settings into the devmode.
  ToolRun set = OnRoot(Cmd("api status -o '" + Scratch("p.dm") + "' set 56 number=2"));
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun show = OnRoot(Cmd("settings show --devmode '" + Scratch("p.dm") +
                            "' dmCopies tdmFuncSelectDuplex tdmPresetNo"));
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(Lines(show.out),
            (std::vector<std::string>{"dmCopies=2", "tdmFuncSelectDuplex=TDMFUNCSELECTDUPLEX_ON",
                                      "tdmPresetNo=TDMPRESETNO_1"}));
}

TEST_F(TavoDemoMachine, PresetsInstallSaveApplyAndDelete) {
  // An empty list, so that the refresh shows what it adds.
  for (const char* n : {"1", "0"}) {
    ToolRun del = OnRoot(Cmd(std::string("presets delete ") + n));
    ASSERT_EQ(del.code, 0) << del.err;
  }
  ToolRun empty = OnRoot(Cmd("presets list "));
  EXPECT_EQ(Lines(empty.out), (std::vector<std::string>{"count 0"}));
  // The bundle: "Standard" is never added by the refresh, "Two-sided
  // colour" holds on the demo printer, "Finished set" needs the folding unit.
  ToolRun install = OnRoot(Cmd("presets install "));
  ASSERT_EQ(install.code, 0) << install.err;
  EXPECT_EQ(Lines(install.out),
            (std::vector<std::string>{"count 1", "0" + kDemoList[2].substr(1)}));

  ToolRun set = OnRoot(Cmd("settings set -o '" + Scratch("three.dm") + "' dmCopies=3"));
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun save =
      OnRoot(Cmd("presets save --devmode '" + Scratch("three.dm") +
                 "' --name Three --comment 'three copies' 'C:\\_tavo\\sub\\..\\three.ksd'"));
  ASSERT_EQ(save.code, 0) << save.err;
  EXPECT_EQ(Lines(save.out),
            (std::vector<std::string>{"1\tThree\tthree copies\tC:\\_tavo\\three.ksd"}));

  ToolRun apply = OnRoot(Cmd("presets apply -o '" + Scratch("p.dm") + "' 1"));
  ASSERT_EQ(apply.code, 0) << apply.err;
  EXPECT_EQ(Lines(apply.out), (std::vector<std::string>{"dmCopies 1 3"}));
  ToolRun two = OnRoot(Cmd("presets apply -o '" + Scratch("p2.dm") + "' 0"));
  ASSERT_EQ(two.code, 0) << two.err;
  EXPECT_NE(two.out.find("dmCopies 1 2\n"), std::string::npos) << two.out;

  // A damaged preset file: one error line, no devmode written.
  WriteFile(root_ + "/c/_tavo/three.ksd", "[TAVO Demo]\r\nKstVersion=322\r\n[broken\r\n");
  ToolRun bad = OnRoot(Cmd("presets apply -o '" + Scratch("bad.dm") + "' 1"));
  EXPECT_EQ(bad.code, 1);
  EXPECT_EQ(Lines(bad.err).size(), 1u) << bad.err;
  EXPECT_EQ(bad.err,
            "tavo: preset 1: C:\\_tavo\\three.ksd:3: section header without \"]\": refused as "
            "damaged\n");
  EXPECT_FALSE(std::filesystem::exists(Scratch("bad.dm")));

  ToolRun del = OnRoot(Cmd("presets delete 0"));
  ASSERT_EQ(del.code, 0) << del.err;
  EXPECT_EQ(Lines(del.out),
            (std::vector<std::string>{"count 1", "0\tThree\tthree copies\tC:\\_tavo\\three.ksd"}));
  EXPECT_TRUE(std::filesystem::exists(root_ + "/c/_tavo/DEFAULT2.ksr")) << "the file stays";
}

// List writers in several processes at once: each reads, changes and
// writes its list under the machine-wide mutex, so no process's entry is
// lost or mixed with another's.
TEST_F(TavoDemoMachine, ConcurrentListWritersLoseNothing) {
  constexpr int kSavers = 8;
  constexpr int kStampers = 16;
  std::vector<ToolRun> saves(kSavers), stamps(kStampers);
  std::vector<std::thread> threads;
  for (int i = 0; i < kSavers; ++i)
    threads.emplace_back([&, i] {
      const std::string n = std::to_string(i);
      saves[i] = OnRoot(Cmd("presets save --name P" + n + " 'C:\\_tavo\\p" + n + ".ksd'"));
    });
  for (int i = 0; i < kStampers; ++i)
    threads.emplace_back([&, i] {
      stamps[i] = OnRoot(std::string("stamps add ") + kDemo + "tdmWmKind=1 wdmWmChar=S" +
                         std::to_string(i));
    });
  for (std::thread& t : threads) t.join();
  for (const ToolRun& r : saves) EXPECT_EQ(r.code, 0) << r.err;
  for (const ToolRun& r : stamps) EXPECT_EQ(r.code, 0) << r.err;

  const std::vector<std::string> list = Lines(OnRoot(Cmd("presets list ")).out);
  ASSERT_EQ(list.size(), 1u + 2 + kSavers);
  EXPECT_EQ(list[0], "count " + std::to_string(2 + kSavers));
  std::vector<std::string> saved(list.begin() + 3, list.end());
  for (std::string& line : saved) line = line.substr(line.find('\t') + 1);
  std::sort(saved.begin(), saved.end());
  for (int i = 0; i < kSavers; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(saved[i], "P" + n + "\t\tC:\\_tavo\\p" + n + ".ksd") << "name and file together";
  }
  const std::vector<std::string> stamp_list =
      Lines(OnRoot(std::string("stamps list ") + kDemo).out);
  ASSERT_FALSE(stamp_list.empty());
  EXPECT_EQ(stamp_list[0], "count " + std::to_string(2 + kStampers));
}

// A list entry naming a file outside the driver's folders is refused with
// one line; the driver's fallback to the first entry never shows as success.
TEST_F(TavoDemoMachine, PresetsApplyRefusesAnEntryOutsideTheFolders) {
  const std::string ini = root_ + "/c/_tavo/ZO3VE170.ini";
  const std::string original = tavo_test::ReadWholeFile(ini);
  ASSERT_NE(original.find("PresetList1=C:\\_tavo\\DEFAULT2.ksr"), std::string::npos);
  const char* paths[] = {"\\\\server\\share\\x.ksd", "D:\\x.ksd", "/etc/passwd",
                         "C:\\_tavo\\..\\..\\x.ksd", "C:\\_tavo\\..\\Files\\x.ksd"};
  const std::string out = Scratch("out.dm");
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    std::string changed = original;
    const size_t at = changed.find("C:\\_tavo\\DEFAULT2.ksr");
    changed.replace(at, std::string("C:\\_tavo\\DEFAULT2.ksr").size(), path);
    WriteFile(ini, changed);
    ExpectRefused(OnRoot(Cmd("presets apply -o '" + out + "' 1")), "is refused", 1);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_F(TavoDemoMachine, QualitySetsSaveApplyAndStopAtEight) {
  // Setup lists the model bundle's two sets; the list starts empty here.
  for (int n = 0; n < 2; ++n) ASSERT_EQ(OnRoot(Cmd("quality delete 0")).code, 0);
  for (int n = 0; n < 8; ++n) {
    SCOPED_TRACE(n);
    const std::string file = "C:\\_tavo\\q" + std::to_string(n) + ".ksq";
    ToolRun save = OnRoot(Cmd("quality save --name Q" + std::to_string(n) + " '" + file + "'"));
    ASSERT_EQ(save.code, 0) << save.err;
    EXPECT_EQ(Lines(save.out), (std::vector<std::string>{std::to_string(n) + "\tQ" +
                                                         std::to_string(n) + "\t" + file}));
  }
  ToolRun full = OnRoot(Cmd("quality save --name Q8 'C:\\_tavo\\q8.ksq'"));
  EXPECT_EQ(full.code, 1);
  EXPECT_NE(full.err.find("the quality list is full"), std::string::npos) << full.err;
  EXPECT_FALSE(std::filesystem::exists(root_ + "/c/_tavo/q8.ksq")) << "nothing written";

  ToolRun apply = OnRoot(Cmd("quality apply -o '" + Scratch("q.dm") + "' 2"));
  ASSERT_EQ(apply.code, 0) << apply.err;
  EXPECT_EQ(Lines(apply.out), (std::vector<std::string>{"wdmUserSetName \"\" \"Q2\""}));

  ToolRun del = OnRoot(Cmd("quality delete 0"));
  ASSERT_EQ(del.code, 0) << del.err;
  const std::vector<std::string> lines = Lines(del.out);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], "count 7");
  EXPECT_EQ(lines[1], "0\tQ1\tC:\\_tavo\\q1.ksq");
}

// A list save cut short at any write fails in one line and leaves nothing
// it made: no new file and no temporary. On a disk that stays full a file
// written over may not be put back; the line then names it. A write that
// fails once (the disk full for a moment) leaves every file as it was: a
// file the save wrote over and the list's keys are put back.
TEST_F(TavoDemoMachine, ListSavesCutShortLeaveNothingTheyMade) {
  const std::string data = root_ + "/c/_tavo";
  const std::string old_bytes = "[kept]\r\nbytes=1\r\n";
  WriteFile(data + "/old.ksd", old_bytes);
  struct Case {
    const char* name;
    std::string command;
    std::string remove;  // the command that takes the entry out again
    std::string file;    // the file saved, as the error line names it
    std::string host;
    const char* list;  // what the error line names once the file is written
  };
  const Case cases[] = {
      {"a new preset", Cmd("presets save --name New 'C:\\_tavo\\new.ksd'"), Cmd("presets delete "),
       "C:\\_tavo\\new.ksd", data + "/new.ksd", "the preset list"},
      {"a preset over a file", Cmd("presets save --name Old 'C:\\_tavo\\old.ksd'"),
       Cmd("presets delete "), "C:\\_tavo\\old.ksd", data + "/old.ksd", "the preset list"},
      {"a new quality set", Cmd("quality save --name New 'C:\\_tavo\\new.ksq'"),
       Cmd("quality delete "), "C:\\_tavo\\new.ksq", data + "/new.ksq", "the quality list"},
  };
  for (const Case& c : cases) {
    // The disk stays full from the cut on; the first uncut run tells how
    // many writes the command makes, each then failing once.
    int writes = -1;
    for (const int faults : {-1, 1}) {
      SCOPED_TRACE(std::string(c.name) +
                   (faults == 1 ? ", one write fails" : ", the disk stays full"));
      int cut_at_the_list = 0;
      for (int after = 0; after < (faults == 1 ? writes : 64); ++after) {
        SCOPED_TRACE(after);
        const std::map<std::string, std::string> before = Contents(data);
        platform::test::FailWritesAfter(after, faults, ERROR_DISK_FULL);
        const ToolRun run = OnRootInProcess(c.command);
        platform::test::ClearFileFaults();
        if (run.code == 0) {
          // The entry and the file go again, for the next cut.
          ASSERT_EQ(OnRootInProcess(c.remove + run.out.substr(0, run.out.find('\t'))).code, 0);
          if (c.host.ends_with("old.ksd")) {
            WriteFile(c.host, old_bytes);
          } else {
            std::filesystem::remove(c.host);
          }
          if (faults == -1) {
            writes = after;
            break;
          }
          continue;
        }
        ExpectRefused(run, platform::ErrorText(ERROR_DISK_FULL), 1);
        if (run.err.find(c.list) != std::string::npos) ++cut_at_the_list;
        const std::map<std::string, std::string> now = Contents(data);
        for (const auto& [file, bytes] : now) EXPECT_EQ(before.count(file), 1u) << file << " made";
        if (faults == 1) {
          EXPECT_EQ(now, before);
        } else if (now.count(c.host) != 0 && before.count(c.host) != 0 &&
                   now.at(c.host) != before.at(c.host)) {
          EXPECT_NE(run.err.find("'" + c.file + "' stays as saved"), std::string::npos) << run.err;
        }
      }
      EXPECT_GE(cut_at_the_list, 1) << "a cut after the file was written";
    }
    ASSERT_GT(writes, 0) << "the command never ran uncut";
  }
}

}  // namespace
}  // namespace tavo_cli_test
