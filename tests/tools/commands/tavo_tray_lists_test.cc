// The demo printer's paper sources as the three lists a program can ask
// for: the device capabilities (bins and their names, the description's
// source options that its rules leave enabled), the companion capabilities 2
// and 3 (the values the command table's TRAY row offers, named by the
// description), and the PJL printer option TRAY (the same row's words).
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = " --printer 'TAVO Demo'";

struct TrayLists {
  std::vector<long> bins;                 // caps bins
  std::vector<std::string> bin_names;     // caps binnames
  std::vector<long> sources;              // api caps 2
  std::vector<std::string> source_names;  // api caps 3
  std::vector<std::string> pjl_words;     // pjl option TRAY
};

// The entries `ID NAME[i] ENTRY` of one capability, in order.
std::vector<std::string> Entries(const std::string& out, const std::string& prefix) {
  std::vector<std::string> entries;
  for (const std::string& line : LinesStartingWith(out, prefix + "[")) {
    const size_t space = line.find(' ', prefix.size());
    entries.push_back(space == std::string::npos ? "" : line.substr(space + 1));
  }
  return entries;
}

class TrayListsTest : public TavoDemoMachine {
 protected:
  TrayLists Read() const {
    TrayLists l;
    ToolRun bins = OnRoot(std::string("caps") + kDemo + " bins");
    ToolRun names = OnRoot(std::string("caps") + kDemo + " binnames");
    ToolRun api = OnRoot(std::string("api caps") + kDemo + " sources source-names");
    ToolRun pjl = OnRoot(std::string("pjl") + kDemo + " option TRAY");
    for (const ToolRun* r : {&bins, &names, &api, &pjl}) EXPECT_EQ(r->code, 0) << r->err;
    for (const std::string& line : Lines(bins.out)) l.bins.push_back(std::stol(line));
    l.bin_names = Lines(names.out);
    for (const std::string& v : Entries(api.out, "2 sources")) l.sources.push_back(std::stol(v));
    l.source_names = Entries(api.out, "3 source-names");
    for (const std::string& line : LinesStartingWith(pjl.out, "option TRAY "))
      l.pjl_words.push_back(line.substr(std::string("option TRAY ").size()));
    return l;
  }

  // What must agree, whatever is installed.
  static void ExpectAgreement(const TrayLists& l) {
    // The companion's values and the PJL words come from one row of the
    // command table with the same conditions: the same trays, same order.
    const std::map<std::string, long> word_values = {
        {"ALL", 7}, {"TRAY1", 1}, {"TRAY2", 3}, {"MULTI", 4}, {"LCT", 11}};
    std::vector<long> pjl_values;
    for (const std::string& w : l.pjl_words)
      pjl_values.push_back(word_values.count(w) != 0 ? word_values.at(w) : -1);
    EXPECT_EQ(pjl_values, l.sources);
    // A value the companion offers is a tray the description offers, under
    // the name the device capabilities give it: both names are the
    // description's, loaded from the same resource strings.
    ASSERT_EQ(l.bins.size(), l.bin_names.size());
    ASSERT_EQ(l.sources.size(), l.source_names.size());
    for (size_t i = 0; i < l.sources.size(); ++i) {
      SCOPED_TRACE(l.sources[i]);
      const auto at = std::find(l.bins.begin(), l.bins.end(), l.sources[i]);
      ASSERT_NE(at, l.bins.end());
      EXPECT_EQ(l.source_names[i], l.bin_names[static_cast<size_t>(at - l.bins.begin())]);
    }
  }
};

TEST_F(TrayListsTest, AgreeWhereTheyShareASourceAndDifferWhereTheTableEnds) {
  // The first companion handle refreshes the configuration from the device;
  // later ones find the result recorded.
  ASSERT_EQ(OnRoot(std::string("pjl") + kDemo + " text").code, 0);

  TrayLists l = Read();
  ExpectAgreement(l);
  // The description offers four trays and the bypass tray; the large-capacity
  // tray is not installed, so its rules leave it out.
  EXPECT_EQ(l.bins, (std::vector<long>{7, 1, 3, 2, 256, 4}));
  EXPECT_EQ(l.bin_names, (std::vector<std::string>{"Auto select", "Tray 1", "Tray 2", "Tray 3",
                                                   "Tray 4", "Bypass tray"}));
  // The command table has words for the first two trays only: trays 3 and 4
  // (sources 2 and 256) are the device capabilities' alone. The PJL word of
  // source 3 is TRAY2, and the description names it Tray 2.
  EXPECT_EQ(l.pjl_words, (std::vector<std::string>{"ALL", "TRAY1", "TRAY2", "MULTI"}));
  EXPECT_EQ(l.source_names,
            (std::vector<std::string>{"Auto select", "Tray 1", "Tray 2", "Bypass tray"}));

  // With the large-capacity tray installed all three lists offer it.
  ASSERT_EQ(OnRoot(std::string("printer set") + kDemo + " tdmSourceOptionTypeLCT1=1").code, 0);
  l = Read();
  ExpectAgreement(l);
  EXPECT_EQ(l.bins, (std::vector<long>{7, 1, 3, 2, 256, 11, 4}));
  EXPECT_EQ(l.pjl_words, (std::vector<std::string>{"ALL", "TRAY1", "TRAY2", "MULTI", "LCT"}));
  EXPECT_EQ(l.source_names.back(), "Large-capacity tray");

  // Without the bypass tray unit the description disables its source, while
  // the command table keeps MULTI: the companion then offers a tray that the
  // description refuses, and the lists part there.
  ASSERT_EQ(OnRoot(std::string("printer set") + kDemo + " tdmSourceOptionTypeMulti=0").code, 0);
  l = Read();
  EXPECT_EQ(std::count(l.bins.begin(), l.bins.end(), 4), 0);
  EXPECT_EQ(std::count(l.sources.begin(), l.sources.end(), 4), 1);
}

}  // namespace
}  // namespace tavo_cli_test
