// The `tavo` command as its users run it: a process with arguments, lines on
// standard output, one error line on standard error and an exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

// Only two marker phrases of the help are checked, so its wording can change freely as long as
// "machine init" and "printer list" still appear in it.
TEST_F(TavoCli, HelpAndVersion) {
  ToolRun help = Tavo("--help");
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("machine init"), std::string::npos);
  EXPECT_NE(help.out.find("printer list"), std::string::npos);
  ToolRun version = Tavo("--version");
  EXPECT_EQ(version.code, 0);
  // rfind with position 0 can match only at index 0, which makes this a prefix test: "tavo " has
  // to open the output, and the same text further on gives npos and fails. The other tests below
  // use the same idiom for line prefixes.
  EXPECT_EQ(version.out.rfind("tavo ", 0), 0u);
}

// The rows are run with no root in their arguments. The "printer list" row also depends on
// TAVO_ROOT not reaching the process, because that variable serves as the default root and would
// turn the expected refusal into a normal listing.
TEST_F(TavoCli, ErrorsAreOneLineOnStandardErrorWithNonZeroExit) {
  struct Case {
    const char* args;
    const char* expect;
  } cases[] = {
      {"frobnicate", "unknown command"},
      {"printer list", "no machine root"},
      {"machine init", "usage"},
      {"--root", "needs a value"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = Tavo(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.out.empty());
    EXPECT_NE(r.err.find(c.expect), std::string::npos) << r.err;
    // find returns the first newline, so equality with size() - 1 means that the only newline is
    // the last character. For an empty string both sides would be npos and compare equal. It is
    // the check above, which needs the expected phrase, that rules out a silent failure.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  }
}

// The steps share one root and build on each other: init creates the machine, the file checks look
// at it through the host's file system, and the later runs read it back through the command. The
// first init is asserted because without it the rest would report nothing but follow-on failures.
TEST_F(TavoCli, MachineInitInstallsTheDemoPrinter) {
  ToolRun init = Tavo("machine init '" + root_ + "'");
  ASSERT_EQ(init.code, 0) << init.err;
  EXPECT_NE(init.out.find("printer=TAVO Demo\n"), std::string::npos);
  // The driver's files sit in the printer-driver directory under their DLL names.
  const std::string driver_dir = root_ + "/c/Windows/System32/spool/drivers/x64/3/";
  // The names are looked up directly in the host's file system, so where that is case-sensitive
  // the upper-case spelling is part of what is checked.
  for (const char* f : {"TAVOUI.DLL", "TAVOGR.DLL", "TAVOEXC.DLL", "TAVODEMO.DSC"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(driver_dir + f)) << f;
  }
  // The print-notification library and its answers sit in the System directory.
  for (const char* f : {"DUZODar.dll", "DUZODar.ini"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(root_ + "/c/Windows/System32/" + f)) << f;
    // The negative half matters as much as the positive one: a package step that copied these two
    // files into both directories would pass the line above and fail here.
    EXPECT_FALSE(std::filesystem::exists(driver_dir + f)) << f;
  }
  // The engine's fonts, with no temporary left behind.
  const std::string fonts = root_ + "/c/Windows/Fonts/";
  for (const char* f : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSansMono.ttf"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(fonts + f)) << f;
  }
  // The extension is compared exactly and case-sensitively. A leftover such as
  // "DejaVuSans.ttf.tmp" has the extension ".tmp" and fails, and so would a subfolder. A missing
  // fonts folder makes the iterator throw, which also fails the test.
  for (const auto& entry : std::filesystem::directory_iterator(fonts)) {
    EXPECT_EQ(".ttf", entry.path().extension().string()) << entry.path();
  }
  ToolRun list = Tavo("--root '" + root_ + "' printer list");
  EXPECT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out, "TAVO Demo\n");
  // TAVO_ROOT works as the default root, and a second init keeps one printer.
  ToolRun again = Tavo("machine init '" + root_ + "'");
  EXPECT_EQ(again.code, 0) << again.err;
  // No --root is passed here, so the name can come only from the variable in the second argument.
  // The exact comparison also covers the repeated init: a duplicate printer would add a second
  // line.
  ToolRun by_env = Tavo("printer list", "TAVO_ROOT='" + root_ + "'");
  EXPECT_EQ(by_env.out, "TAVO Demo\n");
}

// The folder given with --package does not exist, so init has to stop with exit code 1 and say
// that the package is what it could not find.
TEST_F(TavoCli, MachineInitRefusesAMissingPackage) {
  ToolRun r = Tavo("machine init '" + root_ + "' --package /nonexistent/package");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("driver package not found"), std::string::npos) << r.err;
}

// --- Settings tables ---------------------------------------------------------

TEST_F(TavoCli, TablesPrintsTheCountsInOrder) {
  ToolRun r = Tavo("tables");
  ASSERT_EQ(r.code, 0) << r.err;
  // This array is the expected order and also the complete list, since the number of output lines
  // is compared with its size. A table added to the command's output needs its name here, at the
  // same position.
  const char* names[] = {"items",          "keyed-items", "identifiers", "value-names",
                         "resource-names", "dialogs",     "controls",    "messages"};
  std::vector<std::string> lines = Lines(r.out);
  // This has to be an ASSERT, because the loop indexes lines with the positions of names and would
  // read past the end of a shorter output.
  ASSERT_EQ(lines.size(), std::size(names)) << r.out;
  std::map<std::string, long> counts = Counts(r.out);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    // The space after the name makes it match as a whole word, so a longer name that merely begins
    // the same way does not pass.
    EXPECT_EQ(lines[i].rfind(std::string(names[i]) + " ", 0), 0u) << lines[i];
    // operator[] on the map yields 0 for a name that was not printed, so a missing count fails
    // here just as a count of zero does.
    EXPECT_GT(counts[names[i]], 0);
  }
  // Controls are the identifiers of one kind.
  EXPECT_LE(counts["controls"], counts["identifiers"]);
  // The vocabulary: 1723 identifiers and 442 keyed rows of the item table.
  EXPECT_EQ(counts["identifiers"], 1723);
  // This is a lower bound, unlike the exact counts around it: value names may be added without
  // touching the test, but losing any below 2992 fails it.
  EXPECT_GE(counts["value-names"], 2992);
  EXPECT_EQ(counts["keyed-items"], 442);
  // One row of `items` per counted setting, under a header line.
  ToolRun items = Tavo("items");
  ASSERT_EQ(items.code, 0) << items.err;
  EXPECT_EQ(static_cast<long>(Lines(items.out).size()), counts["items"] + 1);
}

TEST_F(TavoCli, ItemsPrintsTheHeaderAndOneRowPerSettingInIdOrder) {
  ToolRun r = Tavo("items");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(
      lines[0],
      "id\tkey\tcode\tsize\tarea\toffset\tstore\tsection\tinikey\tkind\tflags\tmember\tvalues");
  // Starting from 0 with a strict comparison rejects an ID of 0, a repeated ID and a descending
  // one. strtol returns 0 for a row that does not start with a number, so such a row fails as
  // well.
  long previous = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // The header names 13 columns, so each row needs 12 tabs. Counting separators rather than
    // fields keeps rows with empty columns valid, including those whose last column is empty.
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 12);
    long id = std::strtol(lines[i].c_str(), nullptr, 10);
    EXPECT_GT(id, previous);
    previous = id;
  }
}

TEST_F(TavoCli, ItemsByIdPrintsTheHeaderAndThatRow) {
  // Columns: 0 id, 3 size, 5 offset, 11 member, 12 stored:option pairs
  // ("..." stands for the pairs in between).
  struct Case {
    // The three rows cover the forms the last column can take here: a short list compared whole, a
    // long list given by its two ends, and a setting with no list at all.
    int id;
    const char* member;
    const char* values;
  } cases[] = {
      {7, "dmOrientation", "1:2026,2:2027"},
      {37, "tdmPresetNo", "0:119,1:120,...,4294967295:118"},
      {1, "dmDeviceName", ""},
  };
  // The whole table is fetched once and each single row is then searched in it with a newline on
  // both sides. That forces a match on the complete row, and the leading newline is there even for
  // the first row because the header precedes it.
  ToolRun all = Tavo("items");
  ASSERT_EQ(all.code, 0) << all.err;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    ToolRun r = Tavo("items --id " + std::to_string(c.id));
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(lines[0].rfind("id\tkey\t", 0), 0u);
    // The same row as in the whole table.
    EXPECT_NE(all.out.find("\n" + lines[1] + "\n"), std::string::npos) << lines[1];
    std::vector<std::string> cols;
    std::istringstream row(lines[1]);
    for (std::string col; std::getline(row, col, '\t');) cols.push_back(col);
    // getline yields no field after a trailing tab, so the row of ID 1, whose last column is
    // empty, splits into 12 parts. Resizing to 13 puts the empty column back and keeps cols[11]
    // and cols[12] valid indexes.
    cols.resize(13);
    EXPECT_EQ(cols[0], std::to_string(c.id));
    EXPECT_EQ(cols[11], c.member);
    const std::string& values = cols[12];
    const std::string expect = c.values;
    // The expected text is split around "...". For ID 37 the beginning is "0:119,1:120," with 12
    // characters and the end is ",4294967295:118" with 15. The size assertion then demands at
    // least 27 characters, so the two parts cannot overlap and the subtraction for the end cannot
    // wrap below zero.
    if (size_t gap = expect.find("..."); gap != std::string::npos) {
      const std::string begin = expect.substr(0, gap), end = expect.substr(gap + 3);
      ASSERT_GE(values.size(), begin.size() + end.size()) << values;
      EXPECT_EQ(values.substr(0, begin.size()), begin) << values;
      EXPECT_EQ(values.substr(values.size() - end.size()), end) << values;
    } else {
      EXPECT_EQ(values, expect);
    }
    if (c.id == 7) {  // a public devmode member sits where the devmode has it
      // The expected size and offset are taken from the compiler's own layout of DEVMODEW, not
      // typed in as numbers. If the item table and the structure drift apart, this is where it
      // shows.
      EXPECT_EQ(cols[3], std::to_string(sizeof(SHORT)));
      EXPECT_EQ(cols[5], std::to_string(offsetof(DEVMODEW, dmOrientation)));
    }
  }
}

TEST_F(TavoCli, SettingsCommandsRefuseBadArgumentsWithOneLine) {
  // empty.dsc is created here while missing.dsc never is, so the rows below can tell "is empty"
  // from "cannot read".
  const std::string empty = Scratch("empty.dsc");
  WriteFile(empty, "");
  // The --id rows separate three failures: 65000 lies within 0-65535 but names no setting, 7x
  // starts with a digit but is not a number as a whole, and 70000 is beyond the range. The caps
  // rows show an order of checks: an incomplete command gets the usage error even though there is
  // no root either, and only the complete one is told about the missing root.
  struct Case {
    std::string args;
    const char* expect;
  } cases[] = {
      {"items --id 65000", "no setting with ID 65000"},
      {"items --id 7x", "bad --id '7x': not a number"},
      {"items --id 70000", "--id 70000 is out of range (0-65535)"},
      {"desc parse", "usage"},
      {"desc parse '" + Scratch("missing.dsc") + "'", "cannot read"},
      {"desc parse '" + empty + "'", "is empty"},
      {"desc compile", "usage"},
      {"desc compile '" + Scratch("missing.dsc") + "'", "cannot read"},
      {"desc compile '" + empty + "' -o '" + Scratch("empty.BCS") + "'", "is empty"},
      {"desc check dmDuplex", "usage"},
      {"desc check --printer 'TAVO Demo'", "no machine root"},
      {"caps bins", "usage"},
      {"caps --printer 'TAVO Demo'", "usage"},
      {"caps --printer 'TAVO Demo' bins", "no machine root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(TavoInProcess(c.args), c.expect);
  }
  // A refused compile leaves no cache file behind.
  EXPECT_FALSE(std::filesystem::exists(Scratch("empty.BCS")));
  EXPECT_FALSE(std::filesystem::exists(Scratch("missing.BCS")));
}

// --- Driver data files --------------------------------------------------------

TEST_F(TavoCli, DescParseOfTheDemoDataFileDropsNothing) {
  ToolRun r = Tavo("desc parse '" TAVO_DEMO_DSC "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.find("dropped"), std::string::npos) << r.out;
  const char* names[] = {"members", "options", "command-groups", "fonts", "rules", "programs"};
  std::vector<std::string> lines = Lines(r.out);
  // The line count is asserted before the loop reads lines[i], and it also means that nothing but
  // the six counts is printed for a file without drops.
  ASSERT_EQ(lines.size(), std::size(names)) << r.out;
  std::map<std::string, long> counts = Counts(r.out);
  for (size_t i = 0; i < std::size(names); ++i) {
    SCOPED_TRACE(names[i]);
    EXPECT_EQ(lines[i].rfind(std::string(names[i]) + " ", 0), 0u) << lines[i];
    EXPECT_GT(counts[names[i]], 0);
  }
  // Counted again from the text: one member per OpenUI, one program per
  // Judge, one rule per row of the Exclusive block.
  long open_ui = 0, judges = 0, rules = 0;
  // The flag marks lines between "*Exclusive:" and a line that is exactly "}". The opening line is
  // handled by the first branch, so a brace on it is not counted as a rule. The closing line is
  // handled by the second. Only lines in between that contain "{" add to rules.
  bool in_exclusive = false;
  for (const std::string& line : Lines(tavo_test::ReadWholeFile(TAVO_DEMO_DSC))) {
    // Each comparison yields a bool that is added as 0 or 1. The trailing space in the keyword
    // keeps longer keywords that begin the same way out of the count.
    open_ui += line.rfind("*OpenUI ", 0) == 0;
    judges += line.rfind("*Judge ", 0) == 0;
    if (line.rfind("*Exclusive:", 0) == 0) {
      in_exclusive = true;
    } else if (in_exclusive && line == "}") {
      in_exclusive = false;
    } else if (in_exclusive) {
      rules += line.find('{') != std::string::npos;
    }
  }
  EXPECT_EQ(counts["members"], open_ui);
  EXPECT_EQ(counts["programs"], judges);
  EXPECT_EQ(counts["rules"], rules);
}

// Each dropped statement is one compiler-style line on standard error,
// "FILE:LINE: dropped: REASON", from parse and compile alike; a close known
// name is suggested. A drop fails both commands, and compile then writes no
// cache file unless --force.
TEST_F(TavoCli, DescParseAndCompileReportEachDroppedStatementWithItsLine) {
  struct Case {
    const char* name;
    const char* text;
    long members;
    const char* dropped;  // the diagnostics after "FILE:", in order
    bool compiles;        // something is left to compile
  } cases[] = {
      {"unknown keyword", "*FileVersion: \"1.0\"\n*Bogus: 1\n", 0,
       "2: dropped: unknown keyword Bogus\n", false},
      {"unknown option, the next one kept",
       "*OpenUI *TVX_OptionDuplex: PickOne\n"
       "*TVX_OptionDuplex NOPE: \"x\"\n"
       "*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_ON: \"Installed\"\n"
       "*CloseUI: *TVX_OptionDuplex\n",
       1, "2: dropped: unknown option NOPE\n", true},
      {"unknown member and its close",
       "*OpenUI *TVX_NoSuchThing: PickOne\n*CloseUI: *TVX_NoSuchThing\n"
       "*OpenUI *TVX_OptionHDD: PickOne\n*CloseUI: *TVX_OptionHDD\n",
       1,
       "1: dropped: unknown member TVX_NoSuchThing\n"
       "2: dropped: CloseUI with no member open\n",
       true},
      {"program naming nothing", "*Judge 1=A: NoSuch == 3\n", 0,
       "1: dropped: Judge uses unknown name NoSuch\n", false},
      {"text cut off by the end",
       "*OpenUI *TVX_OptionDuplex: PickOne\n"
       "*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_ON: \"Installed\n",
       1, "2: dropped: cut off by the end of the file\n", true},
      // Misspelt names: the closest known one is suggested.
      {"misspelt keyword",
       "*FileVersoin: \"1.0\"\n*OpenUI *TVX_OptionHDD: PickOne\n*CloseUI: *TVX_OptionHDD\n", 1,
       "1: dropped: unknown keyword FileVersoin (did you mean FileVersion?)\n", true},
      {"misspelt member",
       "*OpenUI *TVX_OptionDuplx: PickOne\n*CloseUI: *TVX_OptionDuplx\n"
       "*OpenUI *TVX_OptionHDD: PickOne\n*CloseUI: *TVX_OptionHDD\n",
       1,
       "1: dropped: unknown member TVX_OptionDuplx (did you mean TVX_OptionDuplex?)\n"
       "2: dropped: CloseUI with no member open\n",
       true},
      {"misspelt option",
       "*OpenUI *TVX_OptionDuplex: PickOne\n"
       "*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_OM: \"Installed\"\n"
       "*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_OFF: \"Not installed\"\n"
       "*CloseUI: *TVX_OptionDuplex\n",
       1,
       "2: dropped: unknown option TDMSOURCEOPTIONTYPEDUPLEX_OM (did you mean "
       "TDMSOURCEOPTIONTYPEDUPLEX_ON?)\n",
       true},
      {"misspelt program name",
       "*OpenUI *TVX_OptionDuplex: PickOne\n"
       "*TVX_OptionDuplex TDMSOURCEOPTIONTYPEDUPLEX_OFF: \"Not installed\"\n"
       "*CloseUI: *TVX_OptionDuplex\n"
       "*Judge 1=NoDuplexUnit: TVX_OptionDuplex == TDMSOURCEOPTIONTYPEDUPLEX_OFF\n"
       "*Judge 2=B: NoDuplexUnti\n",
       1, "5: dropped: Judge uses unknown name NoDuplexUnti (did you mean NoDuplexUnit?)\n", true},
  };
  // Both names share a stem because compile is run without -o below and then puts its cache beside
  // the input, with the extension BCS.
  const std::string file = Scratch("broken.dsc");
  const std::string cache = Scratch("broken.BCS");
  // The diagnostics of a run: the lines that name a drop, without the file.
  auto drops = [&](const ToolRun& r) {
    // The result is built only from diagnostics that name a drop, so other error lines, such as
    // the one saying there is nothing to compile, do not disturb the comparison. They are checked
    // separately in the loop.
    std::string out;
    for (const std::string& line : Lines(r.err)) {
      if (line.find(": dropped: ") == std::string::npos) continue;
      EXPECT_EQ(line.rfind(file + ":", 0), 0u) << line;
      // Strips the file name and its colon, so that "broken.dsc:2: dropped: unknown option NOPE",
      // with its folder in front, becomes "2: dropped: unknown option NOPE". The min is needed
      // because the check above does not stop the run, and substr throws when the start lies
      // beyond the end of a short line.
      out += line.substr(std::min(line.size(), file.size() + 1)) + "\n";
    }
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(file, c.text);
    ToolRun parse = Tavo("desc parse '" + file + "'");
    EXPECT_EQ(parse.code, 1) << parse.err;
    EXPECT_EQ(drops(parse), c.dropped);
    // Losing an option does not lose its member: the case with the unknown option NOPE still
    // counts one member, and so does the one whose option text is cut off by the end of the file.
    EXPECT_EQ(Counts(parse.out)["members"], c.members) << parse.out;
    // Works in both directions: the message has to be absent when something is left to compile and
    // present when nothing is. A plain search for the phrase would check only one of the two.
    EXPECT_EQ(parse.err.find("nothing to compile") == std::string::npos, c.compiles) << parse.err;

    // Compiling reports the same drops and writes no cache file.
    std::filesystem::remove(cache);
    // The cache is removed before this run because the forced run of the previous case may have
    // written one under the same name, which would make the absence check below fail for the wrong
    // reason.
    ToolRun compile = Tavo("desc compile '" + file + "'");
    EXPECT_EQ(compile.code, 1);
    EXPECT_EQ(drops(compile), c.dropped);
    EXPECT_TRUE(compile.out.empty()) << compile.out;
    EXPECT_FALSE(std::filesystem::exists(cache));
    // --force writes what could be compiled, and still fails.
    ToolRun forced = Tavo("desc compile --force '" + file + "'");
    EXPECT_EQ(forced.code, 1);
    EXPECT_EQ(drops(forced), c.dropped);
    // The exit code is 1 in either case, so the file itself is what tells a forced compile that
    // kept something from one that had nothing left.
    EXPECT_EQ(std::filesystem::is_regular_file(cache), c.compiles);
    // "nodes" has to equal the member count that parse gave. With nothing to compile the expected
    // value is 0, which is also what the map returns when no such line is printed.
    EXPECT_EQ(Counts(forced.out)["nodes"], c.compiles ? c.members : 0) << forced.out;
  }
}

TEST_F(TavoCli, DescCompileWritesTheCacheFileItReports) {
  // The compile below uses the default cache location, which is next to the input. Working on a
  // copy makes that the scratch folder instead of the folder of the demo data file.
  const std::string copy = Scratch("demo.dsc");
  std::filesystem::copy_file(TAVO_DEMO_DSC, copy);
  ToolRun parse = Tavo("desc parse '" + copy + "'");
  ASSERT_EQ(parse.code, 0) << parse.err;
  // By default the cache goes next to the file, with the extension BCS.
  ToolRun r = Tavo("desc compile '" + copy + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  std::map<std::string, long> counts = Counts(r.out);
  std::map<std::string, long> parsed = Counts(parse.out);
  // The same quantity has two names: what parse reports as "members" compile reports as "nodes".
  // The other three counts keep their names.
  EXPECT_EQ(counts["nodes"], parsed["members"]);
  EXPECT_EQ(counts["options"], parsed["options"]);
  EXPECT_EQ(counts["rules"], parsed["rules"]);
  EXPECT_EQ(counts["programs"], parsed["programs"]);
  const std::string cache = tavo_test::ReadWholeFile(Scratch("demo.BCS"));
  // A missing "bytes" line would read as 0 from the map and could then equal the size of an empty
  // cache, so the count has to be positive before the sizes are compared.
  ASSERT_GT(counts["bytes"], 0);
  EXPECT_EQ(static_cast<long>(cache.size()), counts["bytes"]);
  // -o names the cache; the same file compiles to the same bytes.
  const std::string named = Scratch("named.cache");
  ToolRun again = Tavo("desc compile '" + copy + "' -o '" + named + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  // The two runs write to different files, so equal output also means that the report does not
  // contain the cache's name.
  EXPECT_EQ(again.out, r.out);
  EXPECT_EQ(tavo_test::ReadWholeFile(named), cache);
}

TEST_F(TavoCli, DescCompileRefusesAnUnwritableCache) {
  // An ordinary file stands where a folder is expected in one of the rows. Its content is compared
  // at the end, since a refused compile must not replace it.
  const std::string not_a_folder = Scratch("plain");
  WriteFile(not_a_folder, "keep");
  struct Case {
    const char* name;
    std::string cache;
    const char* expect;
  } cases[] = {
      {"missing folder", Scratch("no/such/folder/x.BCS"), "cannot write"},
      {"an existing folder", Scratch(""), "cannot write"},
      {"under a plain file", not_a_folder + "/x.BCS", "cannot write"},
      {"empty name", "", "-o needs a file name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Tavo("desc compile '" TAVO_DEMO_DSC "' -o '" + c.cache + "'"), c.expect);
  }
  // These two checks cover side effects of the refusals: the plain file keeps its content, and the
  // missing parent folders of "no/such/folder" were not created on the way to the error.
  EXPECT_EQ(tavo_test::ReadWholeFile(not_a_folder), "keep");
  EXPECT_FALSE(std::filesystem::exists(Scratch("no")));
}

// --- The demo printer -----------------------------------------------------------

TEST_F(TavoDemoMachine, DescCheckShowsOptionStatesAndAlerts) {
  // An option line holds the member, the option's identifier, the stored value and the state.
  // "dmOrientation 2026 1 enabled" matches the pair 1:2026 in the item table. A text setting has 0
  // for the identifier and its text in quotes. After --set, words with "=" are settings to apply,
  // by option name or stored number, and plain words are the members to print.
  struct Case {
    const char* name;
    const char* args;
    const char* expect;
  } cases[] = {
      {"a list setting and a text setting", "dmOrientation dmFormName",
       "dmOrientation 2026 1 enabled\n"
       "dmOrientation 2027 2 enabled\n"
       "dmFormName 0 \"A4\" enabled\n"},
      {"no duplex unit: two-sided printing impossible",
       "--set tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_OFF dmDuplex",
       "dmDuplex 5701 1 enabled\n"
       "dmDuplex 5702 2 disabled\n"
       "dmDuplex 5703 3 disabled\n"
       "alert dmDuplex 283 TVX_DuplexOnMessage\n"},
      {"duplex unit installed", "--set tdmSourceOptionTypeDuplex=1 dmDuplex",
       "dmDuplex 5701 1 enabled\n"
       "dmDuplex 5702 2 enabled\n"
       "dmDuplex 5703 3 enabled\n"},
      {"finisher, small paper: no fold",
       "--set tdmSourceOptionType1Step=TDMSOURCEOPTIONTYPE1STEP_ON dmPaperSize=TDMPAPERSIZE_A5 "
       "tdmFuncSelectFold dmCollate",
       "tdmFuncSelectFold 0 0 disabled\n"
       "tdmFuncSelectFold 1 1 disabled\n"
       "dmCollate 0 0 enabled\n"
       "alert tdmFuncSelectFold 293 TVX_PrintSizeIllegalMessage\n"},
      // The sheet runs landscape (the finishing rules' 819): no fold, and no
      // alert names it.
      {"finisher, landscape sheet: no fold",
       "--set tdmSourceOptionType1Step=1 dmOrientation=2 tdmFuncSelectFold",
       "tdmFuncSelectFold 0 0 disabled\n"
       "tdmFuncSelectFold 1 1 disabled\n"},
      {"N-up grays the finest quality", "--set tdmNUPType=TDMNUPTYPE_2 dmPrintQuality",
       "dmPrintQuality 5502 300 enabled\n"
       "dmPrintQuality 5504 600 enabled\n"
       "dmPrintQuality 5505 1200 grayed\n"},
      {"the default N-up type keeps it", "--set tdmNUPType=TDMNUPTYPE_1 dmPrintQuality",
       "dmPrintQuality 5502 300 enabled\n"
       "dmPrintQuality 5504 600 enabled\n"
       "dmPrintQuality 5505 1200 enabled\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot(std::string("desc check --printer 'TAVO Demo' ") + c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    // The output is compared whole, so the order of the options matters, and so does the absence
    // of an alert: the landscape case would fail if an alert line followed its two options.
    EXPECT_EQ(r.out, c.expect);
  }
  // Without members, every described setting shows, the same way.
  ToolRun all = OnRoot("desc check --printer 'TAVO Demo'");
  ASSERT_EQ(all.code, 0) << all.err;
  for (const std::string& line : Lines(cases[0].expect))
    EXPECT_NE(all.out.find(line + "\n"), std::string::npos) << line;
  // Settings given are not kept: the next run starts from the printer's own.
  ToolRun set = OnRoot("desc check --printer 'TAVO Demo' --set dmOrientation=2 dmOrientation");
  ASSERT_EQ(set.code, 0) << set.err;
  EXPECT_EQ(OnRoot("desc check --printer 'TAVO Demo'").out, all.out);
}

TEST_F(TavoDemoMachine, CapsAnswersFromTheDemoDescription) {
  // Runs one query and returns its lines. The exit code is checked with EXPECT inside the lambda,
  // so after a failed query the caller goes on with whatever was printed; callers that index the
  // result assert its size first.
  auto caps = [&](const char* what) {
    ToolRun r = OnRoot(std::string("caps --printer 'TAVO Demo' ") + what);
    EXPECT_EQ(r.code, 0) << what << ": " << r.err;
    return Lines(r.out);
  };
  // The description offers 300, 600 and 1200 dpi and up to 999 copies; the
  // module answers its model record's copy limit to applications.
  EXPECT_EQ(caps("resolutions"), (std::vector<std::string>{"300 300", "600 600", "1200 1200"}));
  EXPECT_EQ(caps("copies --library"), std::vector<std::string>{"999"});
  EXPECT_EQ(caps("copies"), std::vector<std::string>{"9999"});
  std::vector<std::string> duplex = caps("duplex");
  ASSERT_EQ(duplex.size(), 1u);
  // Only the form of the answer is fixed here, not which of the two it is.
  EXPECT_TRUE(duplex[0] == "0" || duplex[0] == "1") << duplex[0];
  // Codes, names and sizes are parallel lists.
  std::vector<std::string> bins = caps("bins");
  EXPECT_FALSE(bins.empty());
  EXPECT_EQ(caps("binnames").size(), bins.size());
  std::vector<std::string> papers = caps("papers");
  std::vector<std::string> names = caps("papernames");
  std::vector<std::string> sizes = caps("papersizes");
  ASSERT_FALSE(papers.empty());
  // The loop below finds an index in papers and uses it in names and sizes, so equal lengths are a
  // precondition and not merely a finding.
  ASSERT_EQ(names.size(), papers.size());
  ASSERT_EQ(sizes.size(), papers.size());
  struct Paper {
    const char* code;  // DMPAPER_ value
    const char* name;
    const char* size;  // 0.1 mm
  } known[] = {{"8", "A3", "2970 4200"}, {"9", "A4", "2100 2970"}, {"11", "A5", "1480 2100"}};
  for (const auto& k : known) {
    SCOPED_TRACE(k.name);
    // Papers are looked up by code, so the test does not depend on their order. For A3, code "8"
    // is found at some position i, and names[i] must then be "A3" and sizes[i] "2970 4200", which
    // is 297 by 420 mm.
    auto at = std::find(papers.begin(), papers.end(), k.code);
    ASSERT_NE(at, papers.end());
    size_t i = static_cast<size_t>(at - papers.begin());
    EXPECT_EQ(names[i], k.name);
    EXPECT_EQ(sizes[i], k.size);
  }
  // The custom-size range is not empty.
  std::vector<std::string> min = caps("minextent"), max = caps("maxextent");
  ASSERT_EQ(min.size(), 1u);
  ASSERT_EQ(max.size(), 1u);
  int min_w = 0, min_l = 0, max_w = 0, max_l = 0;
  // sscanf returns the number of values it converted, so 2 means that both the width and the
  // length were there.
  ASSERT_EQ(std::sscanf(min[0].c_str(), "%d %d", &min_w, &min_l), 2);
  ASSERT_EQ(std::sscanf(max[0].c_str(), "%d %d", &max_w, &max_l), 2);
  // Only the minimum is compared with zero. Together with the two comparisons against the maximum
  // that makes the upper limits positive too.
  EXPECT_GT(min_w, 0);
  EXPECT_GT(min_l, 0);
  EXPECT_LE(min_w, max_w);
  EXPECT_LE(min_l, max_l);
}

TEST_F(TavoDemoMachine, PathsNamesTheFoldersAndIniFiles) {
  ToolRun machine = OnRoot("paths");
  ASSERT_EQ(machine.code, 0) << machine.err;
  ToolRun printer = OnRoot("paths --printer 'TAVO Demo'");
  ASSERT_EQ(printer.code, 0) << printer.err;
  // Splits each line at its first "=", so a value that contains the sign stays whole. A line
  // without one is skipped, and a repeated key overwrites the earlier value.
  auto values = [](const std::string& out) {
    std::map<std::string, std::string> v;
    for (const std::string& line : Lines(out)) {
      size_t eq = line.find('=');
      if (eq != std::string::npos) v[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return v;
  };
  std::map<std::string, std::string> m = values(machine.out), p = values(printer.out);
  // Since the map leaves out lines without "=" and merges repeated keys, equal sizes show that
  // each line was a distinct key with a value.
  EXPECT_EQ(Lines(machine.out).size(), m.size());
  EXPECT_EQ(Lines(printer.out).size(), p.size());
  EXPECT_EQ(p["system_directory"], "C:\\Windows\\System32");
  EXPECT_EQ(p["windows_directory"], "C:\\Windows");
  EXPECT_EQ(p["driver_directory"], "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\");
  // The folder and file names given to the library's INI files.
  struct Case {
    const char* key;
    const char* folder_key;
    const char* name;
  } cases[] = {
      {"private_ini", "data_directory", "ZO3VE170.ini"},
      {"preferences_ini", "data_directory", "KV00C170.ini"},
      {"bidi_ini", "data_directory", "KV00C171.ini"},
      {"printer_settings_text", "data_directory", "KV00C172.txt"},
      {"plugin_ini", "driver_directory", "TAVOPLUG.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    std::string folder = p[c.folder_key];
    ASSERT_FALSE(folder.empty());
    // driver_directory ends in a backslash, as checked above, and data_directory may come without
    // one. Adding it only when it is missing lets both be joined with a file name in the same way.
    // back() needs a non-empty string, hence the assertion before it.
    if (folder.back() != '\\') folder += '\\';
    EXPECT_EQ(p[c.key], folder + c.name);
    // A machine without a printer resolves the data files the same way.
    if (m.count(c.key) != 0) {
      // Reached only for keys that the run without a printer printed. Such a run may leave a key
      // out, but it may not give it a different path.
      EXPECT_EQ(m[c.key], p[c.key]);
    }
  }
  // The model's INI and language resource come from the driver directory.
  for (const char* key : {"model_ini", "language_resource"}) {
    SCOPED_TRACE(key);
    // The value has to be longer than the directory, so that the bare directory does not pass the
    // prefix check on the next line.
    EXPECT_GT(p[key].size(), p["driver_directory"].size());
    EXPECT_EQ(p[key].rfind(p["driver_directory"], 0), 0u) << p[key];
  }
}

TEST_F(TavoDemoMachine, PrinterCommandsRefuseUnknownNamesWithOneLine) {
  // Several rows look alike but fail for different reasons. noSuchMember is no setting at all,
  // whereas dmDeviceName is in the item table but not in this printer's description. "dmDuplex=2"
  // is a bad word because an assignment is accepted only after --set.
  struct Case {
    const char* args;
    const char* expect;
  } cases[] = {
      {"paths --printer Nope", "no printer named 'Nope'"},
      {"caps --printer Nope bins", "no printer named 'Nope'"},
      {"caps --printer 'TAVO Demo' trays", "usage"},
      {"desc check --printer Nope dmDuplex", "no printer named 'Nope'"},
      {"desc check --printer 'TAVO Demo' noSuchMember", "unknown setting 'noSuchMember'"},
      {"desc check --printer 'TAVO Demo' dmDeviceName", "not described"},
      {"desc check --printer 'TAVO Demo' --set noSuch=1", "unknown setting 'noSuch'"},
      {"desc check --printer 'TAVO Demo' --set dmDuplex=abc", "bad value 'abc' for dmDuplex"},
      {"desc check --printer 'TAVO Demo' dmDuplex=2", "bad word 'dmDuplex=2'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(OnRoot(c.args), c.expect);
  }
}

}  // namespace

namespace {

TEST_F(TavoDemoMachine, DevmodeNewCheckAndDump) {
  const std::string file = root_ + "/default.dm";
  ToolRun made = Tavo("--root '" + root_ + "' devmode new --printer 'TAVO Demo' -o '" + file + "'");
  ASSERT_EQ(made.code, 0) << made.err;
  const std::string bytes = tavo_test::ReadWholeFile(file);
  // 220 bytes of public DEVMODEW followed by 1016 private bytes, 1236 in total. The dump further
  // down has to give the same two numbers as dmSize and dmDriverExtra.
  ASSERT_EQ(bytes.size(), 220u + 1016u);
  // The private part begins with its signature.
  EXPECT_EQ(bytes.substr(220, 4), "TAVO");

  // check and dump are run without a root or a printer: they judge the file by its content alone.
  ToolRun check = Tavo("devmode check '" + file + "'");
  EXPECT_EQ(check.code, 0) << check.err;
  EXPECT_EQ(check.out, "level 3\n");

  ToolRun dump = Tavo("devmode dump '" + file + "'");
  ASSERT_EQ(dump.code, 0) << dump.err;
  const std::vector<std::string> fields = Lines(dump.out);
  for (const char* line : {"dmDeviceName=TAVO Demo", "dmSize=220", "dmDriverExtra=1016",
                           "dmPaperSize=9", "dmCopies=1"}) {
    EXPECT_NE(std::find(fields.begin(), fields.end(), line), fields.end()) << line;
  }
  // The printer's default devmode is the user-interface module's: its
  // common block is marked in use, as the module hands it out.
  EXPECT_EQ(ValueOf(dump.out, "tdmKcomMark"), "KCOMMON");
  EXPECT_EQ(ValueOf(dump.out, "tdmKcomVersion"), "5");
}

TEST_F(TavoDemoMachine, DevmodeCheckRefusesDamagedDevmodes) {
  const std::string file = root_ + "/default.dm";
  ASSERT_EQ(Tavo("--root '" + root_ + "' devmode new --printer 'TAVO Demo' -o '" + file + "'").code,
            0);
  const std::string good = tavo_test::ReadWholeFile(file);
  // The damage goes from subtle to gross. Changing 4 bytes at 349 keeps the full length of 1236.
  // Cutting at 600 leaves 380 of the 1016 private bytes, cutting at 220 leaves none, and the last
  // row is only 4 bytes long.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"another model", good.substr(0, 349) + "XXXX" + good.substr(353)},
      {"private part cut off", good.substr(0, 600)},
      {"public part only", good.substr(0, 220)},
      {"shorter than a public devmode", "TAVO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = root_ + "/damaged.dm";
    WriteFile(damaged, c.bytes);
    ToolRun check = Tavo("devmode check '" + damaged + "'");
    // Below level 3 the devmode is not taken whole: the check fails.
    EXPECT_EQ(check.code, 1) << check.err;
    // The verdict is the answer the user asked for, so it goes to standard output even though the
    // exit code is 1. Standard error stays empty, unlike in a refused command.
    EXPECT_TRUE(check.err.empty()) << check.err;
    std::vector<std::string> lines = Lines(check.out);
    ASSERT_EQ(lines.size(), 2u) << check.out;
    EXPECT_NE(lines[0], "level 3");
    EXPECT_EQ(lines[1].rfind("reason: ", 0), 0u) << lines[1];
  }
  // Dumping needs at least the device name.
  WriteFile(root_ + "/tiny.dm", "TAVO");
  ToolRun tiny = Tavo("devmode dump '" + root_ + "/tiny.dm'");
  EXPECT_NE(tiny.code, 0);
  EXPECT_NE(tiny.err.find("too short"), std::string::npos) << tiny.err;
}

}  // namespace

namespace {

// --- Settings ---------------------------------------------------------------

TEST_F(TavoDemoMachine, SettingsShowPrintsOneLinePerSetting) {
  ToolRun named =
      OnRoot("settings show --printer 'TAVO Demo' dmOrientation dmFormName dmCopies tdmNUPType");
  ASSERT_EQ(named.code, 0) << named.err;
  // A value by its option name where it has one; --raw gives the numbers.
  EXPECT_EQ(named.out,
            "dmOrientation=TDMORIENTATION_PORTRAIT\ndmFormName=A4\ndmCopies=1\n"
            "tdmNUPType=TDMNUPTYPE_1\n");
  ToolRun raw = OnRoot(
      "settings show --raw --printer 'TAVO Demo' dmOrientation dmFormName dmCopies tdmNUPType");
  ASSERT_EQ(raw.code, 0) << raw.err;
  EXPECT_EQ(raw.out, "dmOrientation=1\ndmFormName=A4\ndmCopies=1\ntdmNUPType=1\n");

  ToolRun all = OnRoot("settings show --printer 'TAVO Demo'");
  ASSERT_EQ(all.code, 0) << all.err;
  const std::vector<std::string> lines = Lines(all.out);
  // The full listing has to give these members exactly as the run that named them did, so naming a
  // member selects lines and does not change how they are printed.
  for (const std::string& line : Lines(named.out))
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  for (const std::string& line : lines) {
    const size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    // An index above 2 requires a name of at least three characters before the "=", which rejects
    // a line with an empty name.
    EXPECT_GT(eq, 2u) << line;
  }
  // Passwords never show.
  EXPECT_EQ(ValueOf(all.out, "tdmJOBPassword"), "<secret>");
}

// Change lines name values as settings set takes them (--raw: the stored
// numbers), and a devmode read in reports only what the words changed: its
// form name is its paper's, not the printer's.
TEST_F(TavoDemoMachine, SettingsSetNamesItsChangesAndKeepsTheInputsForm) {
  const std::string a3 = Scratch("a3.dm"), out = Scratch("out.dm");
  ToolRun r = OnRoot("settings set --printer 'TAVO Demo' -o '" + a3 + "' dmPaperSize=A3");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "dmPaperSize "),
            std::vector<std::string>{"dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3"});
  r = OnRoot("settings set --raw --printer 'TAVO Demo' -o '" + out + "' dmPaperSize=A3");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "dmPaperSize "), std::vector<std::string>{"dmPaperSize 9 8"});
  r = OnRoot("settings set --printer 'TAVO Demo' --devmode '" + a3 + "' -o '" + out +
             "' dmCopies=3");
  ASSERT_EQ(r.code, 0) << r.err;
  // The whole output is compared, not just one prefix. The input file holds A3 while the printer's
  // default is A4, so starting from the printer's form name would show up as an extra dmFormName
  // line.
  EXPECT_EQ(Lines(r.out), std::vector<std::string>{"dmCopies 1 3"});
}

// All or nothing: every value allowed writes the devmode and says what
// changed; one value refused writes nothing and lists the refusals.
TEST_F(TavoDemoMachine, SettingsSetChecksEachValueAndWritesTheDevmode) {
  // The words of a row are taken together. Turning the duplex unit off makes dmDuplex=2 in the
  // same command a refusal, and installing it allows the same value. In "dmCopies=0 dmCopies=3"
  // the later valid value does not make up for the earlier refused one: nothing is written.
  struct Case {
    const char* name;
    const char* words;
    const char* refused;  // the refusal lines; none: the devmode is written
    // Lines MEMBER OLD NEW that must be among those printed, and fields of
    // the devmode written.
    std::vector<std::string> changed;
    std::vector<std::pair<const char*, const char*>> fields;
  } cases[] = {
      {"allowed public values",
       "dmOrientation=2 dmCopies=5 dmPaperSize=TDMPAPERSIZE_A5",
       "",
       {"dmOrientation TDMORIENTATION_PORTRAIT TDMORIENTATION_LANDSCAPE", "dmCopies 1 5",
        "dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A5", "dmFormName \"A4\" \"A5\""},
       {{"dmOrientation", "2"}, {"dmCopies", "5"}, {"dmPaperSize", "11"}}},
      {"two-sided printing without the duplex unit",
       "tdmSourceOptionTypeDuplex=TDMSOURCEOPTIONTYPEDUPLEX_OFF dmDuplex=2",
       "refused dmDuplex=2 0 Two-sided printing needs the duplex unit, and paper that can be "
       "printed on both sides.\n",
       {},
       {}},
      {"with the duplex unit",
       "tdmSourceOptionTypeDuplex=1 dmDuplex=2",
       "",
       {"dmDuplex TDMDUPLEX_SIMPLEX TDMDUPLEX_VERTICAL"},
       {{"dmDuplex", "2"}}},
      {"copies outside the range, then inside",
       "dmCopies=0 dmCopies=3",
       "refused dmCopies=0 0 outside the range 1 to 999 of dmCopies\n",
       {},
       {}},
      {"a value that changes nothing", "dmCopies=1", "", {}, {{"dmCopies", "1"}}},
      {"a setting the description does not name",
       "tdmTelNo=5",
       "refused tdmTelNo=5 2 the printer's description does not describe tdmTelNo\n",
       {},
       {}},
      // The saved-print password carries its edit's key; the demo's
      // description has no node of it.
      {"a password is never printed",
       "tdmSavePrintPassword=hunter2",
       "refused tdmSavePrintPassword=<secret> 2 the printer's description does not describe "
       "tdmSavePrintPassword\n",
       {},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Scratch("set.dm");
    // All rows write to the same path, so the file of an earlier row has to go first; otherwise
    // the check that a refused command writes nothing would find the old one.
    std::filesystem::remove(out);
    ToolRun r = OnRoot("settings set --printer 'TAVO Demo' -o '" + out + "' " + c.words);
    EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
    // A non-empty refusal text selects the failing branch: the output has to be those lines and
    // nothing else, with exit code 1 and no file. The checks after the continue read the written
    // devmode and would have nothing to read.
    if (c.refused[0] != '\0') {
      EXPECT_EQ(r.out, c.refused);
      EXPECT_EQ(r.code, 1) << r.err;
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    // More lines than listed are allowed because one word can change several members: setting
    // dmPaperSize to A5 also changes dmFormName from "A4" to "A5".
    EXPECT_EQ(lines.size() >= c.changed.size(), true) << r.out;
    for (const std::string& line : c.changed)
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
    // Every line is one setting that changed: its old and new values differ.
    for (const std::string& line : lines) {
      // The text between the first and the last space is the old value, and the text after the
      // last is the new one. "dmCopies 1 5" gives 1 and 5. The assertion rejects a line with a
      // single space, and one with none, where both searches return npos.
      const size_t first = line.find(' '), last = line.rfind(' ');
      ASSERT_NE(first, last) << line;
      EXPECT_NE(line.substr(first + 1, last - first - 1), line.substr(last + 1)) << line;
    }
    if (c.changed.empty()) {
      EXPECT_EQ(r.out, "");
    }
    ASSERT_EQ(tavo_test::ReadWholeFile(out).size(), 220u + 1016u);
    ToolRun dump = Tavo("devmode dump '" + out + "'");
    // The dump prints stored numbers, so the expected values are numbers even where the command
    // was given a name: TDMPAPERSIZE_A5 reads back as 11.
    for (const auto& [field, value] : c.fields) EXPECT_EQ(ValueOf(dump.out, field), value) << field;
    EXPECT_EQ(tavo_test::ReadWholeFile(out).find("hunter2"), std::string::npos);
  }
}

// A refused value leaves an output file that is there already as it was.
TEST_F(TavoDemoMachine, SettingsSetRefusedValuesLeaveTheSettingsAsTheyWere) {
  // The input holds 5 copies and the existing output file 7, so the two can be told apart. In the
  // mixed command dmCopies=5 is acceptable, while dmCopies=0, tdmTelNo=5 and dmScale=5000 are
  // refused, which gives the three refusal lines expected below.
  const std::string plain = Scratch("plain.dm");
  const std::string mixed = Scratch("mixed.dm");
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + plain + "' dmCopies=5").code, 0);
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + mixed + "' dmCopies=7").code, 0);
  const std::string before = tavo_test::ReadWholeFile(mixed);
  ToolRun r = OnRoot("settings set --printer 'TAVO Demo' --devmode '" + plain + "' -o '" + mixed +
                     "' dmCopies=5 dmCopies=0 tdmTelNo=5 dmScale=5000");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(LinesStartingWith(r.out, "refused ").size(), 3u) << r.out;
  EXPECT_EQ(Lines(r.out).size(), 3u) << "no change is reported: none was written\n" << r.out;
  EXPECT_EQ(tavo_test::ReadWholeFile(mixed), before);
}

TEST_F(TavoDemoMachine, SettingsSetOutputIsReadBackByShowAndSet) {
  const std::string first = Scratch("first.dm");
  const std::string second = Scratch("second.dm");
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + first +
                   "' tdmFuncSelectNup=1 tdmNUPType=TDMNUPTYPE_2")
                .code,
            0);
  // The devmode written is this driver's own, so its private part is taken
  // back whole.
  ToolRun check = Tavo("devmode check '" + first + "'");
  ASSERT_EQ(check.out, "level 3\n");
  ToolRun shown = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + first +
                         "' tdmFuncSelectNup tdmNUPType");
  EXPECT_EQ(shown.out, "tdmFuncSelectNup=TDMFUNCSELECTNUP_ON\ntdmNUPType=TDMNUPTYPE_2\n")
      << shown.err;
  // A second set starts from the first one's devmode.
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' --devmode '" + first + "' -o '" + second +
                   "' tdmNUPType=TDMNUPTYPE_33")
                .code,
            0);
  // The second command named only tdmNUPType. That tdmFuncSelectNup still reads as on shows it was
  // carried over from the first file and not taken from the printer's defaults.
  shown = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + second +
                 "' tdmFuncSelectNup tdmNUPType");
  EXPECT_EQ(shown.out, "tdmFuncSelectNup=TDMFUNCSELECTNUP_ON\ntdmNUPType=TDMNUPTYPE_33\n")
      << shown.err;
}

// The header/footer text of a devmode is shown as its text, by settings
// show and by the companion interface's record: up to 32 characters, a
// longer one without its terminator cut there, and the zeros an older
// devmode holds in its place (the old 1-byte member beside it set) empty.
TEST_F(TavoDemoMachine, SettingsShowGivesTheHeaderFooterText) {
  const std::string base = Scratch("base.dm");
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + base + "' dmCopies=2").code, 0);
  const std::string k32(32, 'x');
  struct Case {
    const char* name = "";
    std::string bytes;  // written at the text's offset
    std::string shown;
    std::string record;
  };
  // The first text is 16 characters long, and the explicit count of 17 keeps its terminating zero,
  // which a plain literal conversion would drop. In the row without a terminator the first "y"
  // takes the place where the other rows have their zero, so a reader that does not stop at 32
  // characters would show it.
  const Case cases[] = {
      {.name = "a short text",
       .bytes = std::string("Quarterly report\0", 17),
       .shown = "Quarterly report",
       .record = "\"Quarterly report\""},
      {.name = "32 characters",
       .bytes = k32 + std::string(1, '\0'),
       .shown = k32,
       .record = "\"" + k32 + "\""},
      {.name = "no terminator", .bytes = k32 + "yyy", .shown = k32, .record = "\"" + k32 + "\""},
      {.name = "an older devmode", .bytes = std::string(33, '\0'), .shown = "", .record = "\"\""},
  };
  // Both are offsets from the start of the file, so they include the 220 public bytes: the text
  // lies 314 bytes and the old member 247 bytes into the private part. They have to follow any
  // change of that layout.
  constexpr size_t kTextOffset = 534, kOldByte = 467;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read afresh for each row, so that the bytes of a longer text do not remain behind a shorter
    // one.
    std::string dm = tavo_test::ReadWholeFile(base);
    ASSERT_EQ(dm.size(), 220u + 1016u);
    // As many bytes are removed as are inserted, so the size stays 1236 and what follows keeps its
    // offset.
    dm.replace(kTextOffset, c.bytes.size(), c.bytes);
    // Set in each row, not only in the one for the older devmode: the value 3 here must not
    // influence the text shown, whether there is one or not.
    dm[kOldByte] = 3;
    const std::string file = Scratch("text.dm");
    WriteFile(file, dm);
    ToolRun shown =
        OnRoot("settings show --printer 'TAVO Demo' --devmode '" + file + "' tdmHFString");
    ASSERT_EQ(shown.code, 0) << shown.err;
    EXPECT_EQ(shown.out, "tdmHFString=" + c.shown + "\n");
    ToolRun record = OnRoot("api status --printer 'TAVO Demo' --devmode '" + file + "' get 47.1");
    ASSERT_EQ(record.code, 0) << record.err;
    const std::vector<std::string> lines = LinesStartingWith(record.out, "get 47.1 tdmHFString ");
    ASSERT_EQ(lines.size(), 1u) << record.out;
    EXPECT_EQ(lines[0], "get 47.1 tdmHFString " + c.record);
  }
}

// Each N-up type of the demo is kept with the kind it belongs to: the
// description's default kind is the default type's (kind 1), so a type of
// kind 1 other than the default is not reset by the N-up rule.
TEST_F(TavoDemoMachine, SettingsSetNupTypeReadsBackWithItsKind) {
  // The expected text has the kind before the type because the show command below names the
  // members in that order.
  struct Case {
    const char* type;
    const char* expected;
  } cases[] = {
      {"TDMNUPTYPE_2", "tdmNUPPOSTKind=1\ntdmNUPType=2\n"},
      {"TDMNUPTYPE_33", "tdmNUPPOSTKind=2\ntdmNUPType=33\n"},
      {"TDMNUPTYPE_97", "tdmNUPPOSTKind=4\ntdmNUPType=97\n"},
      {"TDMNUPTYPE_161", "tdmNUPPOSTKind=10\ntdmNUPType=161\n"},
      {"TDMNUPTYPE_129", "tdmNUPPOSTKind=11\ntdmNUPType=129\n"},
  };
  const std::string out = Scratch("nup.dm");
  ToolRun defaults = OnRoot("settings show --raw --printer 'TAVO Demo' tdmNUPPOSTKind tdmNUPType");
  EXPECT_EQ(defaults.out, "tdmNUPPOSTKind=1\ntdmNUPType=1\n") << defaults.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    std::filesystem::remove(out);
    // The kind is not among the words given, so the kind read back was chosen by the command. For
    // TDMNUPTYPE_33 that has to be 2, although the default is 1.
    ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o '" + out +
                         "' tdmFuncSelectNup=1 tdmNUPType=" + c.type);
    ASSERT_EQ(set.code, 0) << set.out << set.err;
    ToolRun shown = OnRoot("settings show --raw --printer 'TAVO Demo' --devmode '" + out +
                           "' tdmNUPPOSTKind tdmNUPType");
    EXPECT_EQ(shown.out, c.expected) << shown.err;
  }
}

TEST_F(TavoDemoMachine, SettingsCommandsRefuseBadInputWithOneLine) {
  // One output name serves all rows and must never come into being. Each row is followed by a
  // check for it, so the first refusal that writes anything is caught at its own row.
  const std::string out = Scratch("never.dm");
  const std::string set = "settings set --printer 'TAVO Demo' -o '" + out + "' ";
  const std::string tiny = Scratch("tiny.dm");
  WriteFile(tiny, std::string(40, 'x'));
  // A devmode whose private part runs past the end of the file.
  std::string cut(220, '\0');
  // Offsets 68 and 70 are dmSize and dmDriverExtra, two bytes each with the low byte first. 220
  // fits in one byte, and the high byte stays zero from the fill. 1016 is 0x3F8, stored as 0xF8
  // and 0x03. The file then claims 1236 bytes but holds 220.
  cut[68] = static_cast<char>(220);
  cut[70] = static_cast<char>(1016 & 0xff);
  cut[71] = static_cast<char>(1016 >> 8);
  const std::string truncated = Scratch("truncated.dm");
  WriteFile(truncated, cut);
  // Some rows are close to valid input. TDMPAPERSIZE_A5 is a known option name but belongs to
  // another member, 99999999999 is all digits but exceeds 32 bits, and a form name of 40
  // characters is longer than the 32-character field of a devmode.
  struct Case {
    std::string args;
    const char* expect;
  } cases[] = {
      {"settings show", "usage"},
      {"settings set --printer 'TAVO Demo' dmCopies=2", "usage"},
      {"settings set --printer 'TAVO Demo' -o '" + out + "'", "usage"},
      {"settings show --printer 'TAVO Demo' nosuch", "unknown setting 'nosuch'"},
      {set + "nosuch=1", "unknown setting 'nosuch'"},
      {set + "dmCopies", "expected member=value"},
      {set + "dmCopies=two", "bad value 'two'"},
      {set + "dmCopies=99999999999", "bad value"},
      {set + "tdmNUPType=TDMPAPERSIZE_A5", "not a value of tdmNUPType"},
      {set + "dmFormName=" + std::string(40, 'F'), "does not fit"},
      {set + "--devmode '" + Scratch("missing.dm") + "' dmCopies=2", "cannot read"},
      {set + "--devmode '" + tiny + "' dmCopies=2", "too short"},
      {set + "--devmode '" + truncated + "' dmCopies=2", "do not fit"},
      {"settings show --printer 'No Such Printer'", "no printer named 'No Such Printer'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(OnRoot(c.args), c.expect);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  ExpectRefused(Tavo("settings show --printer 'TAVO Demo'"), "no machine root");
}

}  // namespace

namespace {

// --- Merge ------------------------------------------------------------------

TEST_F(TavoDemoMachine, SettingsMergePrintsWhatAnApplicationsDevmodeChanges) {
  const std::string asked = Scratch("a3.dm");
  const std::string merged = Scratch("merged.dm");
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + asked +
                   "' dmPaperSize=TDMPAPERSIZE_A3 dmOrientation=2")
                .code,
            0);
  ToolRun r = OnRoot("settings merge --raw --printer 'TAVO Demo' --devmode '" + asked + "' -o '" +
                     merged + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Raw output gives the stored numbers: orientation 1 to 2 is portrait to landscape, and paper 9
  // to 8 is A4 to A3.
  for (const char* line : {"dmOrientation 1 2", "dmPaperSize 9 8"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << r.out;
  // Every line is `member old new` with two different values; the listed
  // N-up and duplex types keep their values on the landscape sheet.
  for (const std::vector<std::string>& w : Words(r.out)) {
    ASSERT_EQ(w.size(), 3u) << r.out;
    EXPECT_NE(w[1], w[2]) << w[0];
    EXPECT_NE(w[0], "tdmNUPType");
    EXPECT_NE(w[0], "tdmDuplexType");
  }
  // The result is a whole devmode of this driver holding the merged fields.
  ASSERT_EQ(tavo_test::ReadWholeFile(merged).size(), 220u + 1016u);
  EXPECT_EQ(Tavo("devmode check '" + merged + "'").out, "level 3\n");
  ToolRun dump = Tavo("devmode dump '" + merged + "'");
  EXPECT_EQ(ValueOf(dump.out, "dmPaperSize"), "8");
  EXPECT_EQ(ValueOf(dump.out, "dmOrientation"), "2");

  // Another driver's devmode brings its public fields only: the same paper
  // and orientation, and none of its private settings.
  std::string foreign = tavo_test::ReadWholeFile(asked);
  // The three replacements swap the signature at the start of the private part, the model ID and
  // the password. Each keeps its length, so the file size and the public fields stay as they were,
  // and the differences are all in the private part.
  foreign.replace(220, 4, "ELSE");
  foreign.replace(349, 4, std::string("\x01\x02\x03\x04", 4));  // another model ID
  foreign.replace(701, 8, std::string("hunter2\0", 8));         // tdmJOBPassword
  const std::string other = Scratch("other.dm");
  WriteFile(other, foreign);
  ToolRun from_other = OnRoot("settings merge --raw --printer 'TAVO Demo' --devmode '" + other +
                              "' -o '" + Scratch("other-merged.dm") + "'");
  ASSERT_EQ(from_other.code, 0) << from_other.err;
  // Identical output covers the password as well: had it been taken over, a line for
  // tdmJOBPassword would appear here, as it does in SettingsMergeMasksSecrets.
  EXPECT_EQ(from_other.out, r.out);
}

TEST_F(TavoDemoMachine, SettingsMergeMasksSecrets) {
  const std::string plain = Scratch("plain.dm");
  ASSERT_EQ(OnRoot("devmode new --printer 'TAVO Demo' -o '" + plain + "'").code, 0);
  std::string bytes = tavo_test::ReadWholeFile(plain);
  ASSERT_EQ(bytes.size(), 1236u);
  constexpr size_t kJobPasswordOffset = 701;  // tdmJOBPassword, 9 bytes
  // The password is written straight into the file, as 7 characters and a zero, so the merge meets
  // it as part of an application's devmode and not as a word on the command line.
  bytes.replace(kJobPasswordOffset, 8, std::string("hunter2\0", 8));
  const std::string with_password = Scratch("password.dm");
  WriteFile(with_password, bytes);
  ToolRun r = OnRoot("settings merge --printer 'TAVO Demo' --devmode '" + with_password + "' -o '" +
                     Scratch("out.dm") + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  // Both values are masked, so old and new look alike here although change lines otherwise carry
  // two different values. The presence of the line is what reports the change.
  EXPECT_EQ(LinesStartingWith(r.out, "tdmJOBPassword "),
            std::vector<std::string>{"tdmJOBPassword <secret> <secret>"})
      << r.out;
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
}

TEST_F(TavoDemoMachine, SettingsMergeRefusesADamagedDevmodeWithOneLine) {
  const std::string out = Scratch("never.dm");
  const std::string good = Scratch("good.dm");
  ASSERT_EQ(OnRoot("devmode new --printer 'TAVO Demo' -o '" + good + "'").code, 0);
  const std::string bytes = tavo_test::ReadWholeFile(good);
  const std::string cut = Scratch("cut.dm");
  WriteFile(cut, bytes.substr(0, 600));  // the private part runs past the end
  const std::string tiny = Scratch("tiny.dm");
  WriteFile(tiny, bytes.substr(0, 40));
  // Full length and intact private part, only dmSize is wrong: the low byte becomes 10 and the
  // high byte 0. This separates "not a devmode" from the rows that are refused for their length.
  std::string small_public = bytes;
  small_public[68] = 10;  // dmSize below any public devmode
  small_public[69] = 0;
  const std::string bad_size = Scratch("badsize.dm");
  WriteFile(bad_size, small_public);
  const std::string merge = "settings merge --printer 'TAVO Demo' -o '" + out + "' --devmode ";
  struct Case {
    std::string args;
    const char* expect;
  } cases[] = {
      {merge + "'" + cut + "'", "do not fit"},
      {merge + "'" + tiny + "'", "too short"},
      {merge + "'" + bad_size + "'", "not a devmode"},
      {merge + "'" + Scratch("missing.dm") + "'", "cannot read"},
      {"settings merge --printer 'TAVO Demo' --devmode '" + good + "'", "usage"},
      {"settings merge --printer 'No Such Printer' --devmode '" + good + "' -o '" + out + "'",
       "no printer named 'No Such Printer'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(OnRoot(c.args), c.expect);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

}  // namespace

namespace {

// A job's devmode given to desc check is merged before the rules run: a
// 2-up request grays the finest quality that a plain check leaves enabled.
TEST_F(TavoDemoMachine, DescCheckTakesTheJobsDevmode) {
  const std::string request = root_ + "/two_up.dm";
  ToolRun set = Tavo("--root '" + root_ + "' settings set --printer 'TAVO Demo' -o '" + request +
                     "' tdmNUPType=TDMNUPTYPE_2");
  ASSERT_EQ(set.code, 0) << set.err;
  // The two runs share this command and differ only in --devmode, so the change from enabled to
  // grayed can come only from the job's request.
  const std::string check = "--root '" + root_ + "' desc check --printer 'TAVO Demo' ";
  ToolRun plain = Tavo(check + "dmPrintQuality");
  ToolRun with_job = Tavo(check + "--devmode '" + request + "' dmPrintQuality");
  ASSERT_EQ(plain.code, 0) << plain.err;
  ASSERT_EQ(with_job.code, 0) << with_job.err;
  EXPECT_NE(plain.out.find("dmPrintQuality 5505 1200 enabled\n"), std::string::npos) << plain.out;
  EXPECT_NE(with_job.out.find("dmPrintQuality 5505 1200 grayed\n"), std::string::npos)
      << with_job.out;
  ToolRun missing = Tavo(check + "--devmode '" + root_ + "/none.dm' dmPrintQuality");
  EXPECT_NE(missing.code, 0);
  EXPECT_NE(missing.err.find("cannot read"), std::string::npos) << missing.err;
}

}  // namespace

namespace {

TEST_F(TavoDemoMachine, JobControlStoresAndReadsBackFields) {
  // The order of the steps matters: store, read back, load, erase, read again. Each one is a
  // process of its own, so what a later step finds must have been kept on the machine and not in
  // memory.
  ToolRun store = OnRoot(
      "jobcontrol store --printer 'TAVO Demo' --mask 6 tdmOwnerName=Demo tdmJOBPassword=pw42");
  ASSERT_EQ(store.code, 0) << store.err;
  // The mask selects items by bit, item n by bit n - 1: 6 is binary 110 and gives items 2 and 3.
  // By the same rule the mask 0x2 below loads item 2 alone, the owner name.
  EXPECT_EQ(store.out, "item 2\nitem 3\nresult 0\n");
  EXPECT_EQ(store.out.find("pw42"), std::string::npos);
  ToolRun read = OnRoot("jobcontrol read --printer 'TAVO Demo' 2");
  ASSERT_EQ(read.code, 0) << read.err;
  EXPECT_EQ(read.out, "item 2 Demo\n");
  // The password lived in the library's memory only: the fresh binding of a
  // one-shot read has none.
  ExpectRefused(OnRoot("jobcontrol read --printer 'TAVO Demo' 3"), "refused or empty", 1);
  ToolRun load = OnRoot("jobcontrol load --printer 'TAVO Demo' --mask 0x2");
  ASSERT_EQ(load.code, 0) << load.err;
  EXPECT_EQ(load.out, "tdmOwnerName=Demo\nresult 0\n");
  ToolRun erase = OnRoot("jobcontrol store --printer 'TAVO Demo' --mask 2 --erase");
  ASSERT_EQ(erase.code, 0) << erase.err;
  // Erasing leaves the item empty, and reading it then fails with the same message and exit code
  // as the password that was never kept.
  ExpectRefused(OnRoot("jobcontrol read --printer 'TAVO Demo' 2"), "refused or empty", 1);
  // A mask that is no hex number is a usage error; one with bits past the
  // fields is a number the command cannot use.
  ExpectRefused(OnRoot("jobcontrol load --printer 'TAVO Demo' --mask 4000"),
                "--mask 4000 is out of range", 1);
  for (const char* bad : {"jobcontrol load --printer 'TAVO Demo' --mask zz",
                          "jobcontrol read --printer 'TAVO Demo' x1"}) {
    SCOPED_TRACE(bad);
    ExpectRefused(OnRoot(bad), "usage", 2);
  }
}

TEST_F(TavoDemoMachine, PluginsListAndCheck) {
  const std::string dir = root_ + "/c/Windows/System32/spool/drivers/x64/3/";
  // The stream is a temporary that is destroyed at the end of this statement, which flushes and
  // closes the file. The command started next therefore reads it complete.
  std::ofstream(dir + "TAVOPLUG.ini")
      << "[NerimUI]\nCount=1\nPluginID0=org.tavo-project.nerimui\n"
         "[org.tavo-project.nerimui]\nName=Nerim\nInstallPath=nerim\\ui.dll\nPerPrinter=1\n";
  ToolRun list = OnRoot("plugins list");
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(list.out,
            "NerimUI\torg.tavo-project.nerimui\tNerim\t"
            "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\nerim\\ui.dll\t0\t1\n");
  // UIControl is a kind the command knows but the INI file has no entry for, so the result is an
  // empty list. An unknown kind is an error with exit code 2.
  EXPECT_EQ(OnRoot("plugins list --kind UIControl").out, "");
  ExpectRefused(OnRoot("plugins list --kind Other"), "unknown kind", 2);
  ToolRun check = OnRoot("plugins check --printer 'TAVO Demo'");
  ASSERT_EQ(check.code, 0) << check.err;
  // The plug-in is listed and its path is found, yet nerimui-assigned is 0: a listing in the INI
  // file alone does not assign it to the printer.
  EXPECT_EQ(check.out,
            "nerimui-assigned 0\n"
            "nerimui-path C:\\Windows\\System32\\spool\\drivers\\x64\\3\\nerim\\ui.dll\n"
            "copy-guard 0\nwatermark 0\n");
}

}  // namespace
