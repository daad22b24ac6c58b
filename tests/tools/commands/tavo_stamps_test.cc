#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo' ";

std::string Add(const std::string& words) { return std::string("stamps add ") + kDemo + words; }

TEST_F(TavoDemoMachine, StampsAddListAndRemove) {
  // The demo machine starts with its text stamp and its image stamp.
  ToolRun demo = OnRoot(std::string("stamps list ") + kDemo);
  ASSERT_EQ(demo.code, 0) << demo.err;
  EXPECT_EQ(Lines(demo.out), (std::vector<std::string>{"count 2", "0\t1\tCONFIDENTIAL", "1\t2\t"}));
  for (const char* n : {"1", "0"})
    ASSERT_EQ(OnRoot(std::string("stamps remove ") + kDemo + n).code, 0) << n;
  ToolRun empty = OnRoot(std::string("stamps list ") + kDemo);
  ASSERT_EQ(empty.code, 0) << empty.err;
  EXPECT_EQ(Lines(empty.out), (std::vector<std::string>{"count 0"}));

  struct Step {
    std::string words;
    std::vector<std::string> out;
  };
  const Step steps[] = {
      {"tdmWmKind=1 wdmWmChar=DRAFT", {"stamp 0", "count 1"}},
      {"tdmWmKind=2 wdmWmChar=COPY", {"stamp 1", "count 2"}},
      {"--number 2 tdmWmKind=3 wdmWmChar=SECRET", {"stamp 2", "count 3"}},
      // Stored apart, never counted.
      {"--number 256 tdmWmKind=1 wdmWmChar=TEMP", {"stamp 256", "count 3"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.words);
    ToolRun add = OnRoot(Add(s.words));
    ASSERT_EQ(add.code, 0) << add.err;
    EXPECT_EQ(Lines(add.out), s.out);
  }
  // A stamp is a text, image or overlay stamp: any other kind, or none
  // given (0), is refused and nothing is stored.
  for (const char* words : {"tdmWmKind=0 wdmWmChar=X", "tdmWmKind=4 wdmWmChar=X",
                            "tdmWmKind=128 wdmWmChar=X", "wdmWmChar=X"}) {
    SCOPED_TRACE(words);
    ToolRun add = OnRoot(Add(words));
    EXPECT_EQ(add.code, 1) << add.err;
    EXPECT_EQ(add.out.rfind("refused tdmWmKind=", 0), 0u) << add.out;
  }
  ToolRun list = OnRoot(std::string("stamps list ") + kDemo);
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_EQ(Lines(list.out),
            (std::vector<std::string>{"count 3", "0\t1\tDRAFT", "1\t2\tCOPY", "2\t3\tSECRET"}));

  ToolRun remove = OnRoot(std::string("stamps remove ") + kDemo + "0");
  ASSERT_EQ(remove.code, 0) << remove.err;
  EXPECT_EQ(Lines(remove.out), (std::vector<std::string>{"count 2"}));
  list = OnRoot(std::string("stamps list ") + kDemo);
  EXPECT_EQ(Lines(list.out), (std::vector<std::string>{"count 2", "0\t2\tCOPY", "1\t3\tSECRET"}));
  // Gone past the end.
  ToolRun again = OnRoot(std::string("stamps remove ") + kDemo + "2");
  EXPECT_EQ(again.code, 1);
  EXPECT_NE(again.err.find("no stamp 2 (count 2)"), std::string::npos) << again.err;
}

}  // namespace
}  // namespace tavo_cli_test
