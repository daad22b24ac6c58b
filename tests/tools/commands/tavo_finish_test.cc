// tavo finish sources / finish rules on the demo printer: the shape and
// order of the lines, settings and models applied first, and refusals.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

TEST_F(TavoDemoMachine, FinishSourcesListsTheTraysInOrder) {
  ToolRun r = OnRoot(std::string("finish sources ") + kDemo);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(r.err.empty()) << r.err;
  const std::vector<std::vector<std::string>> words = Words(r.out);
  ASSERT_EQ(words.size(), 13u) << r.out;
  EXPECT_EQ(words[0][0], "paper");
  EXPECT_TRUE(std::regex_match(Lines(r.out)[0], std::regex(R"(paper \d+)")));
  EXPECT_EQ(Lines(r.out)[1], "sheet portrait");
  EXPECT_TRUE(std::regex_match(Lines(r.out)[2], std::regex(R"(feed-flags [0-3])")));
  const char* sources[] = {"1", "2", "3", "4", "11", "256", "261", "262", "263", "286"};
  const std::regex shape(R"(source \d+ (none|-?\d+ [01] (locked|unlocked)))");
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(sources[i]);
    EXPECT_EQ(words[3 + i][1], sources[i]);
    EXPECT_TRUE(std::regex_match(Lines(r.out)[3 + i], shape)) << Lines(r.out)[3 + i];
  }

  ToolRun turned = OnRoot(std::string("finish sources ") + kDemo + "--set dmOrientation=2");
  ASSERT_EQ(turned.code, 0) << turned.err;
  EXPECT_EQ(Lines(turned.out)[1], "sheet landscape");
}

TEST_F(TavoDemoMachine, FinishRulesPrintsEachComputedIdWithItsRole) {
  ToolRun all = OnRoot(std::string("finish rules ") + kDemo);
  ASSERT_EQ(all.code, 0) << all.err;
  const std::vector<std::vector<std::string>> words = Words(all.out);
  ASSERT_EQ(words.size(), 91u);
  int last = 0;
  for (const std::vector<std::string>& w : words) {
    ASSERT_EQ(w.size(), 3u);
    const int id = std::stoi(w[0]);
    EXPECT_GT(id, last);
    EXPECT_GE(id, 723);
    EXPECT_LE(id, 914);
    EXPECT_NE(w[1], "-");
    EXPECT_TRUE(w[2] == "0" || w[2] == "1") << w[0];
    last = id;
  }
  EXPECT_EQ(Lines(all.out).front(), "730 FitsFeed0 0");
  // The sheet is the job's own A4 paper, which family 876 does not punch.
  EXPECT_EQ(Lines(all.out).back(), "882 PunchPaperOk 0");

  struct Case {
    const char* name;
    std::string args;
    std::string out;
  };
  const Case cases[] = {
      {"named IDs in the order given", "829 723 819",
       "829 Source256HasPaper 0\n723 - 0\n"
       "819 Landscape 0\n"},
      {"no finisher installed: the staple entries answer 0", "734 792",
       "734 StapleAllowed 0\n"
       "792 StapleAllowed 0\n"},
      {"landscape through --set", "--set dmOrientation=2 819", "819 Landscape 1\n"},
      {"N-up turns the sheet", "--set tdmFuncSelectNup=1 --set tdmNUPType=TDMNUPTYPE_2 819",
       "819 Landscape 1\n"},
      {"a model of the range", "--model 144 845 914", "845 ModelPositionEntry1 0\n914 - 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot(std::string("finish rules ") + kDemo + c.args);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
}

// The demo printer describes its trays, its output paper and the finisher
// options, so a tray holding A4 and an installed finisher can be set up
// through --set.
TEST_F(TavoDemoMachine, FinishWithATrayHoldingA4AndAFinisher) {
  const std::string setup = std::string(kDemo) +
                            "--set tdmOutPaperSize=1024 --set tdmTray1Paper=9 "
                            "--set tdmTray2Paper=8 --set tdmTrayOrient1=1 ";
  ToolRun sources = OnRoot("finish sources " + setup);
  ASSERT_EQ(sources.code, 0) << sources.out << sources.err;
  EXPECT_EQ(Lines(sources.out)[0], "paper 9");
  EXPECT_EQ(Lines(sources.out)[2], "feed-flags 1");  // source 7: tray 1, orientation 0
  EXPECT_EQ(Lines(sources.out)[3], "source 1 9 0 unlocked");
  EXPECT_EQ(Lines(sources.out)[5], "source 3 8 1 unlocked");

  ToolRun rules = OnRoot("finish rules " + setup +
                         "--set tdmOutputOption2TypeFIN4NA2=TDMOUTPUTOPTION2TYPEFIN4NA2_ON "
                         "730 731 732 821 822");
  ASSERT_EQ(rules.code, 0) << rules.out << rules.err;
  EXPECT_EQ(rules.out,
            "730 FitsFeed0 1\n731 FitsFeed1 0\n732 PaperListed 1\n"
            "821 Source1HasPaper 1\n822 Source3HasPaper 0\n");
  // Without the finisher the fit is gone; the list still answers.
  ToolRun bare = OnRoot("finish rules " + setup + "730 732");
  ASSERT_EQ(bare.code, 0) << bare.err;
  EXPECT_EQ(bare.out, "730 FitsFeed0 0\n732 PaperListed 1\n");
}

// Model 160 with FIN4 NA2 (families 730, 775 and 876) and tray 1 holding A4
// fed with orientation 0, on a portrait sheet: the first-edge codes pass,
// the punch codes beyond 1-3 fail on A4 (the families' punch-paper test).
TEST_F(TavoDemoMachine, FinishPositionsListsTheCodesEachFamilyAllows) {
  ToolRun r = OnRoot(std::string("finish positions ") + kDemo +
                     "--model 160 --set tdmOutPaperSize=1024 --set tdmTray1Paper=9 "
                     "--set tdmOutputOption2TypeFIN4NA2=1");
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(r.out,
            "staple ! 734 779\n"
            "staple \" -\n"
            "staple A 734 779 880\n"
            "staple B -\n"
            "staple C -\n"
            "staple D 734 779 880\n"
            "staple 1 734 779 880\n"
            "staple 2 734 779 880\n"
            "punch 1 733 778 879\n"
            "punch 2 -\npunch 3 -\npunch 17 -\npunch 18 -\npunch 19 -\npunch 33 -\n"
            "punch 34 -\npunch 35 -\npunch 49 -\npunch 50 -\npunch 51 -\npunch 66 -\n"
            "position-class 3\n");
  // Turned to landscape the other edge passes; nothing installed, nothing does.
  ToolRun turned = OnRoot(std::string("finish positions ") + kDemo +
                          "--model 160 --set tdmOutPaperSize=1024 --set tdmTray1Paper=9 "
                          "--set tdmOutputOption2TypeFIN4NA2=1 --set dmOrientation=2");
  ASSERT_EQ(turned.code, 0) << turned.err;
  EXPECT_EQ(Lines(turned.out)[0], "staple ! -");
  EXPECT_EQ(Lines(turned.out)[1], "staple \" 734 779");
  EXPECT_EQ(Lines(turned.out)[9], "punch 2 733 778 879");
  ToolRun bare = OnRoot(std::string("finish positions ") + kDemo);
  ASSERT_EQ(bare.code, 0) << bare.err;
  for (const std::string& line : Lines(bare.out)) {
    if (line.rfind("position-class ", 0) == 0) {
      EXPECT_EQ(line, "position-class 0");
    } else {
      EXPECT_EQ(line.substr(line.size() - 2), " -") << line;
    }
  }
}

TEST_F(TavoDemoMachine, FinishRefusesBadWords) {
  struct Case {
    const char* args;
    int code;
    const char* message;
  };
  const Case cases[] = {
      // A number out of range is one the command cannot use (1); a word that
      // is no number is a usage error (2).
      {"finish rules --printer 'TAVO Demo' 915", 1, "ID 915 is out of range (723-914)"},
      {"finish rules --printer 'TAVO Demo' 722", 1, "ID 722 is out of range"},
      {"finish rules --printer 'TAVO Demo' 7a3", 2, "bad ID '7a3': not a number"},
      {"finish rules --printer 'TAVO Demo' --model 256", 1, "--model 256 is out of range"},
      {"finish sources --printer 'TAVO Demo' --model -1", 1, "--model -1 is out of range"},
      {"finish sources --printer 'TAVO Demo' --model x", 2, "bad --model 'x'"},
      {"finish rules 730", 2, "missing --printer NAME"},
      {"finish sources --printer Nope", 1, "no printer named 'Nope'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ExpectRefused(OnRoot(c.args), c.message, c.code);
  }
  // A value the printer does not take is reported, the rest still printed
  // (the demo printer describes trays 1-3, the large-capacity and the
  // bypass tray, not tray 4).
  ToolRun r = OnRoot(std::string("finish rules ") + kDemo + "--set tdmTray4Paper=9 819");
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(Lines(r.out).size(), 2u) << r.out;
  EXPECT_EQ(Lines(r.out)[0].rfind("refused tdmTray4Paper=9 2 ", 0), 0u);
  EXPECT_EQ(Lines(r.out)[1], "819 Landscape 0");
}

}  // namespace

// On a fresh root the demo staples and punches: the switches and positions
// are accepted and reach the job text; with a FIN4 finisher for the
// finishing rules, staple A on a portrait A4 sheet lies at the first edge.
TEST_F(TavoDemoMachine, TheDemoStaplesAndPunches) {
  const std::string dm = Scratch("finished.dm");
  ToolRun set = OnRoot(std::string("settings set ") + kDemo + "-o '" + dm +
                       "' tdmFuncSelectStaple=1 tdmStapleType=65 tdmFuncSelectPunch=1 "
                       "tdmPunchType=1 dmDuplex=TDMDUPLEX_VERTICAL");
  ASSERT_EQ(set.code, 0) << set.out << set.err;
  EXPECT_EQ(set.out.find("refused"), std::string::npos) << set.out;
  ToolRun text = OnRoot(std::string("jobtext ") + kDemo + "--devmode '" + dm + "' JobStart");
  ASSERT_EQ(text.code, 0) << text.err;
  for (const char* line :
       {"@PJL SET DUPLEX=ON<0D><0A>", "@PJL SET STAPLE=65<0D><0A>", "@PJL SET PUNCH=1<0D><0A>"})
    EXPECT_NE(text.out.find(line), std::string::npos) << line << "\n" << text.out;

  const std::string fin4 = "--set tdmOutputOption2TypeFIN4NA2=1 --set tdmOutPaperSize=1024 ";
  ToolRun a = OnRoot(std::string("finish positions ") + kDemo + fin4 + "--devmode '" + dm + "'");
  ASSERT_EQ(a.code, 0) << a.err;
  // Punch 1 decides first: first edge too.
  EXPECT_EQ(Lines(a.out).back(), "position-class 1");
  ToolRun staple_only =
      OnRoot(std::string("finish positions ") + kDemo + fin4 +
             "--set tdmFuncSelectStaple=1 --set tdmStapleType=65 --set dmPaperSize=A4");
  ASSERT_EQ(staple_only.code, 0) << staple_only.err;
  EXPECT_EQ(Lines(staple_only.out).back(), "position-class 1");
}
