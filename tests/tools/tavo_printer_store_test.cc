/*
 * Changes printer settings through the tavo command and checks what is stored. Each command is run
 * separately, so a value that `printer show` or `printer data` reports after `printer set` has
 * come through the store. One test follows accepted values to their stored form; the other shows
 * that a single refused value keeps the whole command from storing anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

TEST_F(TavoDemoMachine, PrinterSetStoresWhatANewContextLoads) {
  ToolRun set = OnRoot(std::string("printer set ") + kDemo + "tdmTray1Paper=9 tdmLogging=70000");
  ASSERT_EQ(set.code, 0) << set.err;
  // Each line gives the name, the old value and the new one. 70000 is past 65535, so a value cut
  // to 16 bits would show.
  EXPECT_EQ(Lines(set.out), (std::vector<std::string>{"tdmTray1Paper 0 9", "tdmLogging 0 70000"}));
  ToolRun show = OnRoot(std::string("printer show ") + kDemo);
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(ValueOf(show.out, "tdmTray1Paper"), "9");
  EXPECT_EQ(ValueOf(show.out, "tdmLogging"), "70000");
  // Unchanged values are not stored again, so nothing is reported.
  ToolRun again = OnRoot(std::string("printer set ") + kDemo + "tdmTray1Paper=9");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "");

  ToolRun data = OnRoot(std::string("printer data ") + kDemo);
  ASSERT_EQ(data.code, 0) << data.err;
  EXPECT_EQ(LinesStartingWith(data.out, "Logging "),
            (std::vector<std::string>{"Logging REG_DWORD 4 70000"}));
  // The two bytes are printed in stored order, low byte first: 9 is 0900.
  EXPECT_EQ(LinesStartingWith(data.out, "Tray1Paper "),
            (std::vector<std::string>{"Tray1Paper REG_BINARY 2 0900"}));
  // Sorted by name.
  std::vector<std::string> names;
  for (const auto& w : Words(data.out)) names.push_back(w[0]);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

TEST_F(TavoDemoMachine, PrinterSetRefusesWithoutWritingAnything) {
  struct Case {
    const char* name;
    std::string words;
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"outside the list", "tdmTray1Paper=70000", "refused tdmTray1Paper=70000 "},
      {"negative", "tdmTray1Paper=-1", "refused tdmTray1Paper=-1 "},
      {"too wide for the member", "tdmPrnFuncTakeOver=2", "refused tdmPrnFuncTakeOver=2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The acceptable tdmLogging=5 comes first, so storing values one by one would leave 5 behind,
    // where the check below wants 0.
    ToolRun r = OnRoot(std::string("printer set ") + kDemo + "tdmLogging=5 " + c.words);
    EXPECT_EQ(r.code, 1);
    ASSERT_EQ(Lines(r.out).size(), 1u) << r.out;
    EXPECT_EQ(Lines(r.out)[0].rfind(c.refused, 0), 0u) << r.out;
    ToolRun show = OnRoot(std::string("printer show ") + kDemo + "tdmLogging");
    EXPECT_EQ(show.out, "tdmLogging=0\n");
  }
}

}  // namespace
}  // namespace tavo_cli_test
