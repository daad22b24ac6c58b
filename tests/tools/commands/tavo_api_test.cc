// `tavo api level` and `tavo api caps`: the module loaded from the demo machine's driver
// directory as a companion tool loads it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/refused_folder.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// Runs the tool's api subcommands against a demo driver tree under root_ and compares exit status,
// error text and printed lines with fixed expectations. A test first prepares the tree if its case
// needs that, by deleting a driver file, adding colour profiles or making a folder refuse writes,
// then appends options to a command prefix such as this one and hands the string to OnRoot. Lists
// of cases share one loop, where SCOPED_TRACE names the failing entry. Devmode cases also pass
// files between runs, so their order matters.
constexpr char kLevel[] = "api level --printer 'TAVO Demo'";

TEST_F(TavoDemoMachine, ApiLevelAtTheToolsLevelAndBelow) {
  struct Case {
    const char* name;
    std::string extra;
    std::vector<std::string> out;
  };
  const Case cases[] = {
      {"default tool level",
       "",
       {"requested 16", "tool-level 16", "status-bitmap 64",
        "status 1-36,38-43,45-79,257-262,264-269", "last-error 0"}},
      // Level 5: the small bitmap, no high range, no last error yet.
      {"level 5",
       " --level 5",
       {"requested 16", "tool-level 5", "status-bitmap 32", "status 1-36", "last-error -1"}},
      // Level 6 opens the high range up to 264.
      {"level 6",
       " --level 6",
       {"requested 16", "tool-level 6", "status-bitmap 64", "status 1-36,38-43,45,257-262,264",
        "last-error -1"}},
  };
  // The "requested" line stays 16 in these cases while "tool-level" follows --level, so a shorter
  // status range comes from the tool's side.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sum compiles because extra is a std::string; two character arrays could not be added.
    ToolRun r = OnRoot(kLevel + c.extra);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.out), c.out);
  }
}

TEST_F(TavoDemoMachine, ApiLevelWithoutTheModuleIsOneErrorLine) {
  const std::string module = root_ + "/c/Windows/System32/spool/drivers/x64/3/TAVOEXC.DLL";
  // remove returns false when nothing was there, so the assertion also proves that this path is
  // where the fixture puts the module.
  ASSERT_TRUE(std::filesystem::remove(module));
  ExpectRefused(OnRoot(kLevel), "cannot load", 1);
}

// Without the printer's data file no handle can be had: the line says why,
// naming the file.
TEST_F(TavoDemoMachine, ApiLevelWithoutTheDataFileNamesIt) {
  ASSERT_TRUE(
      std::filesystem::remove(root_ + "/c/Windows/System32/spool/drivers/x64/3/TAVODEMO.DSC"));
  // The expected text gives the path as the driver sees it, on drive C:, not the host path under
  // root_ that was just deleted.
  ExpectRefused(OnRoot(kLevel),
                "cannot enable a handle for 'TAVO Demo': "
                "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\TAVODEMO.DSC: file not found",
                1);
}

TEST_F(TavoDemoMachine, ApiLevelFollowsTheModelIni) {
  const std::string ini = root_ + "/c/Windows/System32/spool/drivers/x64/3/KV3FE172.ini";
  ASSERT_TRUE(std::filesystem::remove(ini));
  // Without the key the printer asks for level 3, which is then in force.
  ToolRun r = OnRoot(kLevel);
  ASSERT_EQ(r.code, 0) << r.err;
  // The lower of the two levels applies: with 3 requested and 16 offered, level 3 gives the small
  // bitmap and, as at levels 5 and 6, last error -1.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"requested 3", "tool-level 16", "status-bitmap 32",
                                      "status 1-35", "last-error -1"}));
}

constexpr char kCaps[] = "api caps --printer 'TAVO Demo'";

TEST_F(TavoDemoMachine, ApiCapsByNumberHexAndName) {
  // The same capabilities asked three ways; a list prints its entries, a
  // pair its halves.
  ToolRun r = OnRoot(std::string(kCaps) + " 17 0x30000 custom-max 1");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Answers keep the order of the request, and a name is printed with its number. The pair packs
  // two 16-bit halves, low half first: 4320 * 65536 + 2970 = 283118490.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{
                              "requested 16", "tool-level 16", "17 max-copies 999",
                              "0x30000 colour-machine 1", "13 custom-max 283118490",
                              "13 custom-max[0] 2970", "13 custom-max[1] 4320", "1 fixed-1 1"}));
  r = OnRoot(std::string(kCaps) + " paper-size-names 12");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[2], "11 paper-size-names 22");
  EXPECT_EQ(lines[3], "11 paper-size-names[0] A3");
  // Searched for instead of indexed, because its position depends on how many paper names were
  // printed before it.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "12 paper-extents[1] 2100 2970"), lines.end());
}

TEST_F(TavoDemoMachine, ApiCapsAsksEveryIdInOrder) {
  ToolRun r = OnRoot(kCaps);
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> heads;
  for (const std::string& line : Lines(r.out)) {
    const std::string first = line.substr(0, line.find(' '));
    // On a line without a space, find gives npos and npos + 1 wraps to 0, so second becomes the
    // whole line and substr does not throw.
    const std::string second = line.substr(line.find(' ') + 1);
    // Skipping the level lines and the indexed list entries leaves one head line per capability,
    // so the count below does not depend on list lengths.
    if (first == "requested" || first == "tool-level" || second.find('[') != std::string::npos)
      continue;
    heads.push_back(first);
  }
  // IDs 1-127, then 257-282 (26 of them), then 0x30000: 154 in all. Index 126 therefore holds 127
  // and index 127 holds 257.
  ASSERT_EQ(heads.size(), 127u + 26u + 1u);
  EXPECT_EQ(heads.front(), "1");
  EXPECT_EQ(heads[126], "127");
  EXPECT_EQ(heads[127], "257");
  EXPECT_EQ(heads.back(), "0x30000");
}

TEST_F(TavoDemoMachine, ApiCapsBelowALevelAnswersNothing) {
  // Level 5 shows neither 257 nor more than IDs 1-57.
  ToolRun r = OnRoot(std::string(kCaps) + " --level 5 257 17 58");
  ASSERT_EQ(r.code, 0) << r.err;
  // A capability hidden by the level prints 0 and is no failure: the exit status stays 0, and 17
  // between the two hidden ones still answers.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"requested 16", "tool-level 5", "257 adjust-object 0",
                                      "17 max-copies 999", "58 disabled-58 0"}));
}

TEST_F(TavoDemoMachine, ApiCapsRecordPrintsEveryFieldThenFreesIt) {
  struct Case {
    const char* name;
    std::string extra;
    // The trailing space ends the number, so a longer one such as 640 would not match.
    std::string bitmap_head;  // "bitmap N" of the level
    std::string field_1132;   // the level-16 list field's count line
  };
  const Case cases[] = {
      {"level 16", "", "bitmap 64 ", "1132 127 media-type-long-names 1"},
      {"level 6", " --level 6", "bitmap 64 ", "1132 127 media-type-long-names 0"},
      {"level 5", " --level 5", "bitmap 32 ", "1132 127 media-type-long-names 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot(std::string(kCaps) + " --record" + c.extra);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // Stops the test before lines[0] to lines[2] and back() could read from an output that is too
    // short.
    ASSERT_GT(lines.size(), 150u);
    // The size is the same at all three levels; a lower level leaves the field at offset 1132 at 0
    // and does not shorten the record.
    EXPECT_EQ(lines[0], "record 1144");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(lines[1].rfind(c.bitmap_head, 0), 0u) << lines[1];
    EXPECT_EQ(lines[2], "8 1 fixed-1 1");
    EXPECT_EQ(lines.back(), "freed 1");
    EXPECT_NE(std::find(lines.begin(), lines.end(), c.field_1132), lines.end());
  }
  // The demo's stamps and two colour profiles as list entries at their
  // pointers, the profiles after the demo's own "None".
  AddColourProfiles({"Vivid", "Soft"});
  // A fatal assertion inside the helper ends only the helper, so the test has to leave by itself.
  if (HasFatalFailure()) return;
  ToolRun r = OnRoot(std::string(kCaps) + " --record");
  const std::vector<std::string> lines = Lines(r.out);
  // Lines begin with the offset in the record, then the capability ID. Profiles number from 200
  // after "None" at 0, so the second one, at index 2, is 201.
  for (const char* line :
       {"276 32 stamps 3", "296 33 stamp-names[1] Confidential", "816 281 matching-modes[0] 0",
        "816 281 matching-modes[2] 201", "832 282 matching-mode-names[0] None",
        "832 282 matching-mode-names[1] Vivid", "12 2 sources 4", "16 2 sources[0] 7"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // IDs and --record do not go together.
  ExpectRefused(OnRoot(std::string(kCaps) + " --record 2"), "--record takes no IDs", 2);
}

constexpr char kDevmode[] = "api devmode --printer 'TAVO Demo'";

TEST_F(TavoDemoMachine, ApiDevmodeInEachModeAndMerged) {
  const std::string current = Scratch("current.dm");
  struct Case {
    const char* name;
    std::string extra;
  };
  // The first case must stay first and be the only one with empty options: its output becomes
  // current.dm, which the merge cases read.
  const Case cases[] = {
      {"current by default", ""},
      {"printer", " --flags 1"},
      {"defaults in hex", " --flags 0x2"},
      {"current with the notification bit", " --flags 0x24"},
      {"merged", " --merge '" + current + "'"},
      {"merge flags 9 act as printer", " --flags 9 --merge '" + current + "'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Scratch("out.dm");
    // Removes the previous case's file, so the size check below cannot pass on a leftover.
    std::filesystem::remove(out);
    ToolRun r = OnRoot(std::string(kDevmode) + c.extra + " -o '" + out + "'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Lines(r.out).at(0), "result 1236");
    EXPECT_EQ(Lines(r.out).size(), 2u);
    const std::string bytes = tavo_test::ReadWholeFile(out);
    ASSERT_EQ(bytes.size(), 1236u);
    // The public DEVMODEW takes 220 bytes, so this mark opens the driver's private part.
    EXPECT_EQ(bytes.substr(220, 4), "TAVO");
    // copy_file throws if the target exists, so this may run just once.
    if (c.extra.empty()) std::filesystem::copy_file(out, current);
  }
}

TEST_F(TavoDemoMachine, ApiDevmodeRefusedFlagsPrintTheirLinesThenOneError) {
  struct Case {
    const char* name;
    std::string extra;
    std::vector<std::string> out;
    const char* error;
  };
  const std::string input = Scratch("in.dm");
  // The merge case needs a real input file, so that its refusal comes from the flags and not from
  // a missing file.
  ASSERT_EQ(OnRoot(std::string(kDevmode) + " -o '" + input + "'").code, 0);
  // The error line shows flags in decimal: 0x10 becomes 16 and 0x18 becomes 24.
  const Case cases[] = {
      {"no mode bit",
       " --flags 0",
       {"result -1", "last-error 1"},
       "refused flags 0 (last error 1)"},
      {"bidi alone", " --flags 0x10", {"result -1", "last-error 1"}, "refused flags 16"},
      {"merge with another bit",
       " --flags 0x18 --merge '" + input + "'",
       {"result -1", "last-error 1"},
       "refused flags 24"},
      {"below level 9 no last error",
       " --flags 0 --level 8",
       {"result -1", "last-error -1"},
       "(last error -1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Scratch("refused.dm");
    ToolRun r = OnRoot(std::string(kDevmode) + c.extra + " -o '" + out + "'");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out), c.out);
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    // The first newline must also be the last character. Empty text would pass too, since both
    // sides wrap to the same value, but the check above already requires the message.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// The default presets' refresh (flag 0x40) rewrites the preset list in the
// private INI: a store that refuses the write fails the request as it
// fails a status set (-1, last error 7), in every mode, and no devmode is
// written; the list stays as it was. Writable again, the request answers.
TEST_F(TavoDemoMachine, ApiDevmodeFailsWhenThePresetListCannotBeWritten) {
  const std::string ini = root_ + "/c/_tavo/ZO3VE170.ini";
  const std::string list = tavo_test::ReadWholeFile(ini);
  // Makes sure there is a list to preserve, so the comparison after each refused run means
  // something.
  ASSERT_NE(list.find("PresetList0="), std::string::npos);
  const std::string out = Scratch("out.dm");
  // 0x40 joined with each of the mode bits 1, 2 and 4, and with 0x11.
  for (const char* flags : {"0x41", "0x42", "0x44", "0x51"}) {
    SCOPED_TRACE(flags);
    platform::test::RefuseWritesUnder(root_ + "/c/_tavo", ERROR_DISK_FULL);
    // Run in process because the refusal is set by a call in this process and has to be in force
    // for the tool's own writes.
    const ToolRun r =
        OnRootInProcess(std::string(kDevmode) + " --flags " + flags + " -o '" + out + "'");
    // Lifted straight after the run, before the checks, so the next steps and the final run find
    // the folder writable.
    platform::test::RefuseWritesUnder("", 0);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"result -1", "last-error 7"}));
    // stoi with base 16 accepts the 0x prefix, so "0x41" is expected as 65 in the message.
    EXPECT_NE(r.err.find("tavo: the module refused flags " +
                         std::to_string(std::stoi(flags, nullptr, 16)) + " (last error 7)\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(tavo_test::ReadWholeFile(ini), list);
  }
  // Repeats the first refused flags; success here shows that the blocked write alone caused the
  // failures.
  const ToolRun r = OnRoot(std::string(kDevmode) + " --flags 0x41 -o '" + out + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"result 1236", "last-error 0"}));
}

}  // namespace
}  // namespace tavo_cli_test
