// Settings by name on the demo printer: the readable option listing, the
// accepted value names, refusals with their reasons, names in the printer's
// language, and devmodes whose public fields follow their settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

// Drives the tavo tool against the demo machine's root and compares its exit code, stdout and
// stderr with literal text. Most tests are tables: each row adds words to a command, and
// SCOPED_TRACE names the row that failed. Where two commands show the same settings, their outputs
// are also compared with each other, so neither can drift alone. Commands that write a devmode
// reuse one scratch path from row to row, so the exit code is asserted before the file is read.
// The printer option below ends in a space, which lets further words be appended directly.
constexpr char kDemo[] = "--printer 'TAVO Demo' ";

// The line of `member` in a readable listing, or "(none)".
std::string LineOf(const std::string& listing, const std::string& member) {
  // rfind with position 0 is a prefix test, and the "/" or ":" after the name keeps dmPaperSize
  // from matching a longer member name that merely begins with it.
  for (const std::string& line : Lines(listing))
    if (line.rfind(member + "/", 0) == 0 || line.rfind(member + ":", 0) == 0) return line;
  // A member missing from the listing gives a text no listing line can equal, so the caller's
  // comparison fails and prints it instead of reading past an end.
  return "(none)";
}

// Checks the full listing first for count, shape and order, then narrows it to one member at a
// time to pin the exact text under different settings.
TEST_F(TavoDemoMachine, OptionsListEachMemberWithItsLabelAndOptionsByName) {
  ToolRun all = OnRoot(std::string("options ") + kDemo);
  ASSERT_EQ(all.code, 0) << all.err;
  EXPECT_TRUE(all.err.empty()) << all.err;
  // One line per described member, "MEMBER/LABEL: ...", in the description's
  // order: the installable options come first in the demo description.
  const std::vector<std::string> lines = Lines(all.out);
  // The expected number of lines is taken from desc check rather than written here, so the test
  // holds when the demo description gains or loses a member.
  ToolRun raw = OnRoot(std::string("desc check ") + kDemo);
  // A set, because desc check may print several lines for one member: three lines that start with
  // dmDuplex count as one name.
  std::set<std::string> described;
  for (const std::vector<std::string>& w : Words(raw.out))
    if (w[0] != "alert") described.insert(w[0]);
  // The listing side counts raw lines, so a member listed twice fails here just as a missing one
  // does.
  EXPECT_EQ(lines.size(), described.size());
  // Name, slash, a label that is not empty, a colon, then words with exactly one space between
  // them. A double space, a trailing space or a member with nothing after its colon does not
  // match.
  const std::regex shape(R"(^[A-Za-z0-9_]+/[^:]+: \S+( \S+)*$)");
  for (const std::string& line : lines) EXPECT_TRUE(std::regex_match(line, shape)) << line;
  // Stops the test before lines[0] is read from an empty listing.
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].rfind("tdmSourceOptionTypeDuplex/Duplex unit: ", 0), 0u) << lines[0];
  // The options keep the description's order, not that of their numbers: A3 (8) comes before A4
  // (9), but LETTER (1) only after B5 (13).
  EXPECT_EQ(LineOf(all.out, "dmPaperSize"),
            "dmPaperSize/Paper size: TDMPAPERSIZE_A3 *TDMPAPERSIZE_A4 TDMPAPERSIZE_A5 "
            "TDMPAPERSIZE_B4 TDMPAPERSIZE_B5 TDMPAPERSIZE_LETTER TDMPAPERSIZE_LEGAL "
            "TDMPAPERSIZE_TABLOID TDMPAPERSIZE_EXECUTIVE TDMPAPERSIZE_STATEMENT TDMPAPERSIZE_FOLIO "
            "TDMPAPERSIZE_CUSTOM TDMPAPERSIZE_P384 TDMPAPERSIZE_P385 TDMPAPERSIZE_P386 "
            "TDMPAPERSIZE_P387 TDMPAPERSIZE_P388 TDMPAPERSIZE_P389 TDMPAPERSIZE_P390 "
            "TDMPAPERSIZE_P391 TDMPAPERSIZE_P392 TDMPAPERSIZE_P393");

  // * current, ! disabled, ~ grayed.
  struct Case {
    const char* name;
    // Follows the printer option. The --set changes take effect before the listing, and the member
    // name at the end limits the output to that one line.
    const char* args;
    // The whole stdout without its newline. Marks combine: "*!" is an option that is current and
    // disabled at once, as TDMSTAPLETYPE_A is on the landscape sheet.
    const char* line;
  } cases[] = {
      {"no folding unit: fold disabled", "tdmFuncSelectFold",
       "tdmFuncSelectFold/Fold: *!TDMFUNCSELECTFOLD_OFF !TDMFUNCSELECTFOLD_ON"},
      {"the finisher staples", "tdmFuncSelectStaple",
       "tdmFuncSelectStaple/Staple: *TDMFUNCSELECTSTAPLE_OFF TDMFUNCSELECTSTAPLE_ON"},
      {"no finisher: punch disabled", "--set tdmOutputOption2Type2Step=0 tdmFuncSelectPunch",
       "tdmFuncSelectPunch/Punch: *!TDMFUNCSELECTPUNCH_OFF !TDMFUNCSELECTPUNCH_ON"},
      {"staple positions on a landscape sheet", "--set dmOrientation=2 tdmStapleType",
       "tdmStapleType/Staple position: TDMSTAPLETYPE_NONE !TDMSTAPLETYPE_EXCLAM "
       "TDMSTAPLETYPE_QUOTE TDMSTAPLETYPE_1 TDMSTAPLETYPE_2 *!TDMSTAPLETYPE_A TDMSTAPLETYPE_B "
       "TDMSTAPLETYPE_C TDMSTAPLETYPE_D"},
      {"punch positions with the NA punch", "--set tdmOutputOption2TypeFIN4NA2=1 tdmPunchType",
       "tdmPunchType/Punch position: TDMPUNCHTYPE_NONE *TDMPUNCHTYPE_1 !TDMPUNCHTYPE_2 "
       "!TDMPUNCHTYPE_3 TDMPUNCHTYPE_17 TDMPUNCHTYPE_18 TDMPUNCHTYPE_19 !TDMPUNCHTYPE_33 "
       "!TDMPUNCHTYPE_34 !TDMPUNCHTYPE_35 !TDMPUNCHTYPE_49 !TDMPUNCHTYPE_50 !TDMPUNCHTYPE_51"},
      {"folding unit installed",
       "--set tdmSourceOptionType1Step=TDMSOURCEOPTIONTYPE1STEP_ON "
       "tdmFuncSelectFold",
       "tdmFuncSelectFold/Fold: *TDMFUNCSELECTFOLD_OFF TDMFUNCSELECTFOLD_ON"},
      {"N-up grays the finest quality", "--set tdmNUPType=TDMNUPTYPE_2 dmPrintQuality",
       "dmPrintQuality/Print quality: TDMPRINTQUALITY_300 *TDMPRINTQUALITY_600 "
       "~TDMPRINTQUALITY_1200"},
      {"a value given by its label", "--set dmOrientation=landscape dmOrientation",
       "dmOrientation/Orientation: TDMORIENTATION_PORTRAIT *TDMORIENTATION_LANDSCAPE"},
      // Short enough for one line of a terminal with its labels.
      {"a Boolean", "dmCollate",
       "dmCollate/Collate: *TDMCOLLATE_FALSE TDMCOLLATE_TRUE"},
      {"a number and its range", "--set dmCopies=12 dmCopies", "dmCopies/Copies: *12 [1-999]"},
      {"a text", "dmFormName", "dmFormName/Form name: *\"A4\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot(std::string("options ") + kDemo + c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    // Exact equality, so a second line or a line for another member fails too.
    EXPECT_EQ(r.out, std::string(c.line) + "\n");
    // --raw gives desc check's numeric lines for the same settings.
    EXPECT_EQ(OnRoot(std::string("options --raw ") + kDemo + c.args).out,
              OnRoot(std::string("desc check ") + kDemo + c.args).out);
  }
}

TEST_F(TavoDemoMachine, ValuesListTheNamesEverySettingAccepts) {
  struct Case {
    // The complete command, since some rows name the printer and others ask without one. Without
    // it dmCopies is just "number"; with it the description's range 1 to 999 is known.
    const char* args;
    std::vector<std::string> lines;  // all of them, or a leading part (then "...")
  } cases[] = {
      {"values dmOrientation", {"TDMORIENTATION_PORTRAIT 1", "TDMORIENTATION_LANDSCAPE 2"}},
      {"values tdmFuncSelectStaple", {"TDMFUNCSELECTSTAPLE_OFF 0", "TDMFUNCSELECTSTAPLE_ON 1"}},
      {"values dmPaperSize", {"TDMPAPERSIZE_LETTER 1", "TDMPAPERSIZE_P2 2", "..."}},
      {"values dmFormName", {"text 64"}},
      {"values dmCopies", {"number"}},
      // With the printer: the options its description offers, with labels.
      {"values --printer 'TAVO Demo' dmPaperSize",
       {"TDMPAPERSIZE_A3 8 A3",
        "TDMPAPERSIZE_A4 9 A4",
        "TDMPAPERSIZE_A5 11 A5",
        "TDMPAPERSIZE_B4 12 B4 (JIS)",
        "TDMPAPERSIZE_B5 13 B5 (JIS)",
        "TDMPAPERSIZE_LETTER 1 Letter",
        "TDMPAPERSIZE_LEGAL 5 Legal",
        "TDMPAPERSIZE_TABLOID 3 Tabloid",
        "TDMPAPERSIZE_EXECUTIVE 7 Executive",
        "TDMPAPERSIZE_STATEMENT 6 Statement",
        "TDMPAPERSIZE_FOLIO 14 Folio",
        "TDMPAPERSIZE_CUSTOM 256 Custom size",
        "TDMPAPERSIZE_P384 384",
        "TDMPAPERSIZE_P385 385",
        "TDMPAPERSIZE_P386 386",
        "TDMPAPERSIZE_P387 387",
        "TDMPAPERSIZE_P388 388",
        "TDMPAPERSIZE_P389 389",
        "TDMPAPERSIZE_P390 390",
        "TDMPAPERSIZE_P391 391",
        "TDMPAPERSIZE_P392 392",
        "TDMPAPERSIZE_P393 393"}},
      {"values --printer 'TAVO Demo' dmDuplex",
       {"TDMDUPLEX_SIMPLEX 1 One-sided", "TDMDUPLEX_VERTICAL 2 Two-sided, top binding",
        "TDMDUPLEX_HORIZONTAL 3 Two-sided, left binding"}},
      {"values --printer 'TAVO Demo' dmCopies", {"range 1 999"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = OnRoot(c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    std::vector<std::string> expected = c.lines;
    // "..." is honoured only as the last entry, and back() needs each row to hold at least one.
    if (expected.back() == "...") {
      expected.pop_back();
      // Strictly greater: two named lines followed by "..." need at least three lines of output.
      // It also ensures that the resize below only cuts and never pads the list with empty lines.
      ASSERT_GT(lines.size(), expected.size());
      lines.resize(expected.size());
    }
    EXPECT_EQ(lines, expected);
  }
}

// A value is accepted by its option name, its label (without case) and its
// number, and each gives the same devmode.
TEST_F(TavoDemoMachine, EveryValueFormGivesTheSameDevmode) {
  // In order: option name, label, label in lower case, number, and option name in lower case,
  // which is accepted as well.
  const char* forms[] = {"dmPaperSize=TDMPAPERSIZE_A3", "dmPaperSize=A3", "dmPaperSize=a3",
                         "dmPaperSize=8", "dmPaperSize=tdmpapersize_a3"};
  // Holds the bytes of the first form, and the later forms are compared with it. The size check in
  // the loop rules out an empty file, so it is filled exactly once.
  std::string first;
  for (const char* word : forms) {
    SCOPED_TRACE(word);
    const std::string out = Scratch("form.dm");
    ToolRun r = OnRoot(std::string("settings set ") + kDemo + "-o '" + out + "' " + word);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string bytes = tavo_test::ReadWholeFile(out);
    ASSERT_EQ(bytes.size(), 1236u);
    if (first.empty()) first = bytes;
    // Compared inside EXPECT_TRUE, so a failure does not print two binary devmodes.
    EXPECT_TRUE(bytes == first);
  }
}

// A refused value says why: the message of the alert the rule raises, in
// the printer's words, or what the description allows instead.
TEST_F(TavoDemoMachine, RefusalsSayWhy) {
  // Ends in a space so that each row can append its NAME=VALUE words.
  const std::string set = std::string("settings set ") + kDemo + "-o '" + Scratch("r.dm") + "' ";
  struct Case {
    const char* name;
    // The words build on each other: in the row for small paper the folding unit is installed and
    // A5 chosen first, so the fold is refused for its paper and no longer for the missing unit.
    std::string args;
    // Repeats the word as it was typed: the fold is echoed as =TDMFUNCSELECTFOLD_ON in one row and
    // as =1 in another.
    const char* refused;  // the refused line
  } cases[] = {
      {"no finisher", set + "tdmFuncSelectFold=TDMFUNCSELECTFOLD_ON",
       "refused tdmFuncSelectFold=TDMFUNCSELECTFOLD_ON 0 The finisher is not installed."},
      {"folding unit, paper too small",
       set + "tdmSourceOptionType1Step=1 dmPaperSize=A5 tdmFuncSelectFold=1",
       "refused tdmFuncSelectFold=1 0 The finisher cannot take this paper size."},
      // The demo's finisher staples and punches; without it, or on paper it
      // cannot take, the switch is refused; a position at the sheet's first
      // edge needs a portrait sheet, one past 1-3 the punch that has it.
      {"staple without the finisher", set + "tdmOutputOption2Type2Step=0 tdmFuncSelectStaple=1",
       "refused tdmFuncSelectStaple=1 0 The finisher is not installed."},
      {"punch on A5", set + "dmPaperSize=A5 tdmFuncSelectPunch=1",
       "refused tdmFuncSelectPunch=1 0 The finisher cannot take this paper size."},
      {"staple A on a landscape sheet",
       set + "dmOrientation=2 tdmFuncSelectStaple=1 tdmStapleType=TDMSTAPLETYPE_A",
       "refused tdmStapleType=TDMSTAPLETYPE_A 0 a rule of the printer's description disables it"},
      {"punch 17 without the NA punch", set + "tdmFuncSelectPunch=1 tdmPunchType=17",
       "refused tdmPunchType=17 0 a rule of the printer's description disables it"},
      {"no such option", set + "dmDuplex=7",
       "refused dmDuplex=7 0 the printer offers no such option for dmDuplex (see tavo values "
       "--printer NAME dmDuplex)"},
      {"outside the range", set + "dmCopies=1000",
       "refused dmCopies=1000 0 outside the range 1 to 999 of dmCopies"},
      // desc check and options refuse what settings set refuses.
      {"desc check", std::string("desc check ") + kDemo + "--set dmDuplex=7 dmDuplex",
       "refused dmDuplex=7 0 the printer offers no such option for dmDuplex (see tavo values "
       "--printer NAME dmDuplex)"},
      {"options", std::string("options ") + kDemo + "--set tdmFuncSelectFold=1 dmDuplex",
       "refused tdmFuncSelectFold=1 0 The finisher is not installed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRootInProcess(c.args);
    // A refusal is a result, not an error of the command: it exits with 1, but the reason is on
    // stdout and stderr stays empty.
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_TRUE(r.err.empty()) << r.err;
    // Comparing with a list of one also proves that the other words in the row were accepted.
    EXPECT_EQ(LinesStartingWith(r.out, "refused "), std::vector<std::string>{c.refused}) << r.out;
  }
  // A refused --set leaves the setting as it was in what is shown.
  ToolRun check = OnRoot(std::string("desc check ") + kDemo + "--set dmDuplex=7 dmDuplex");
  EXPECT_NE(check.out.find("dmDuplex 5701 1 enabled\n"), std::string::npos) << check.out;
}

// Names come from the resource library of the language the settings select
// (English on the demo root), whichever path loads it first.
TEST_F(TavoDemoMachine, NamesComeInTheLanguageTheSettingsSelect) {
  ToolRun language = OnRoot(std::string("settings show ") + kDemo + "tdmLanguageID");
  // Fixes the language first, so the library and the names checked below can be tied to it.
  EXPECT_EQ(language.out, "tdmLanguageID=TDMLANGUAGEID_LANG1\n");
  ToolRun paths = OnRoot(std::string("paths ") + kDemo);
  // The newline ends the match at the file name, so the folder in front of it is left open.
  EXPECT_NE(paths.out.find("TAVORus.DLL\n"), std::string::npos) << paths.out;
  ToolRun bins = OnRoot(std::string("caps ") + kDemo + "binnames");
  ASSERT_EQ(bins.code, 0) << bins.err;
  EXPECT_EQ(Lines(bins.out), (std::vector<std::string>{"Auto select", "Tray 1", "Tray 2", "Tray 3",
                                                       "Tray 4", "Bypass tray"}));
  ToolRun papers = OnRoot(std::string("caps ") + kDemo + "papernames");
  ASSERT_EQ(papers.code, 0) << papers.err;
  const std::vector<std::string> names = Lines(papers.out);
  EXPECT_NE(std::find(names.begin(), names.end(), "Letter"), names.end()) << papers.out;
  // Plain ASCII in every paper name shows that none was taken from a library whose language needs
  // other characters.
  for (const std::string& name : names)
    EXPECT_TRUE(std::all_of(name.begin(), name.end(), [](char ch) {
      // Where char is signed, a byte such as 0xE9 would be -23 and pass the comparison; the cast
      // makes it 233, which fails.
      return static_cast<unsigned char>(ch) < 0x80;
    })) << name;
}

// The devmode a command writes has public fields that agree with its
// settings, and reads back as the same settings.
TEST_F(TavoDemoMachine, WrittenDevmodesFollowTheirSettings) {
  struct Case {
    const char* name;
    // Two command words, then optional arguments. The loop puts the printer and the output path
    // between them, and REQUEST stands for the devmode written before the loop.
    const char* command;                        // writes to OUT
    std::map<std::string, std::string> dumped;  // devmode dump fields
    std::map<std::string, std::string> shown;   // settings show --devmode OUT
  };
  const std::string out = Scratch("written.dm");
  const std::string request = Scratch("request.dm");
  // The merge row reads this file, so the test stops here if it could not be written.
  ASSERT_EQ(OnRoot(std::string("settings set ") + kDemo + "-o '" + request +
                   "' dmPaperSize=A3 dmOrientation=2")
                .code,
            0);
  // Rows set one field and expect its dependents to follow: dmPrintQuality=1200 alone also moves
  // dmYResolution and tdmDstResolutionW. For A3, dmPaperLength 4200 is 420 mm in tenths, and 420 /
  // 25.4 * 600 dpi gives the 9921 dots of tdmSrcPaperLengthDot.
  const Case cases[] = {
      {"the default devmode",
       "devmode new",
       {{"dmDeviceName", "TAVO Demo"},
        {"dmPaperSize", "9"},
        {"dmPaperLength", "2970"},
        {"dmPaperWidth", "2100"},
        {"dmFormName", "A4"},
        {"dmPrintQuality", "600"},
        {"dmYResolution", "600"}},
       {{"dmPaperSize", "9"}}},
      {"a paper size",
       "settings set dmPaperSize=A3",
       {{"dmDeviceName", "TAVO Demo"},
        {"dmPaperSize", "8"},
        {"dmPaperLength", "4200"},
        {"dmPaperWidth", "2970"},
        {"dmFormName", "A3"}},
       {{"dmPaperSize", "8"}, {"tdmSrcPaperLengthDot", "9921"}}},
      {"a resolution",
       "settings set dmPrintQuality=1200",
       {{"dmPrintQuality", "1200"}, {"dmYResolution", "1200"}},
       {{"dmPrintQuality", "1200"}, {"dmYResolution", "1200"}, {"tdmDstResolutionW", "1200"}}},
      {"two-sided on the public field",
       "settings set dmDuplex=TDMDUPLEX_VERTICAL",
       {{"dmDuplex", "2"}},
       {{"dmDuplex", "2"}, {"tdmFuncSelectDuplex", "1"}}},
      {"private settings only",
       "settings set tdmFuncSelectNup=1 tdmNUPType=TDMNUPTYPE_33",
       {{"dmPaperSize", "9"}},
       {{"tdmFuncSelectNup", "1"}, {"tdmNUPType", "33"}}},
      {"an application's devmode merged",
       "settings merge --devmode REQUEST",
       {{"dmPaperSize", "8"},
        {"dmOrientation", "2"},
        {"dmFormName", "A3"},
        {"dmDeviceName", "TAVO Demo"}},
       {{"dmPaperSize", "8"}, {"dmOrientation", "2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = c.command;
    if (size_t at = command.find("REQUEST"); at != std::string::npos)
      command.replace(at, 7, "'" + request + "'");
    // Finds the second space. In "settings set dmPaperSize=A3" the first is at 8 and the second at
    // 12, so the head is "settings set". "devmode new" has no second space and is used whole.
    const size_t space = command.find(' ', command.find(' ') + 1);
    const std::string head = space == std::string::npos ? command : command.substr(0, space);
    // Keeps its leading space, which separates it from the quoted output path it is appended to.
    const std::string rest = space == std::string::npos ? "" : command.substr(space);
    ToolRun r = OnRoot(head + " " + kDemo + "-o '" + out + "'" + rest);
    ASSERT_EQ(r.code, 0) << r.err;
    // Reads the file by itself, with no printer named, so these values come from the devmode's
    // bytes and not from the printer's settings.
    ToolRun dump = Tavo("devmode dump '" + out + "'");
    for (const auto& [field, value] : c.dumped) EXPECT_EQ(ValueOf(dump.out, field), value) << field;
    // --raw prints numbers where the plain form prints option names, so dmDuplex reads "2" and can
    // be compared directly with the dump.
    ToolRun shown = OnRoot(std::string("settings show --raw ") + kDemo + "--devmode '" + out + "'");
    for (const auto& [member, value] : c.shown)
      EXPECT_EQ(ValueOf(shown.out, member), value) << member;
    // The public fields read back as written.
    for (const char* field : {"dmOrientation", "dmPaperSize", "dmPaperLength", "dmPaperWidth",
                              "dmPrintQuality", "dmYResolution", "dmDuplex", "dmCopies"})
      EXPECT_EQ(ValueOf(shown.out, field), ValueOf(dump.out, field)) << field;
  }
}

}  // namespace
