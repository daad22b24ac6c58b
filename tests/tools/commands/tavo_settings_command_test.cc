// `tavo settings command`: command codes offered to the setting groups of
// the demo printer, and the settings they change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoSettingsCommand = TavoDemoMachine;

TEST_F(TavoSettingsCommand, MediaSpreadAndUnansweredCodes) {
  // 312 copies the values under lock: the resolution's, set here, is new.
  ToolRun r = OnRoot(
      "settings command --printer 'TAVO Demo' --set tdmMPInputMediaType=3 "
      "--set tdmLockDstResolutionBoth=5 305 11922 312");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "command 305 answered\n"
            "command 11922 unanswered\n"
            "command 312 answered\n"
            "tdmCoverMediaType 1 3\n"
            "tdmBackCoverMediaType 1 3\n"
            "tdmChapterMediaType 1 3\n"
            "tdmReverseCoverMediaType 0 3\n"
            "wdmLock007Info 0 5\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(TavoSettingsCommand, WritesTheDevmodeAfterTheCommands) {
  const std::string out = Scratch("after.dm");
  ToolRun r =
      OnRoot("settings command --printer 'TAVO Demo' --set dmCopies=4 -o '" + out + "' 901");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "command 901 answered\ntdmSeparationSheetCycle 1 4\n");
  ToolRun show = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + out +
                        "' tdmSeparationSheetCycle dmCopies");
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(show.out, "tdmSeparationSheetCycle=4\ndmCopies=4\n");
  // Without -o nothing is written.
  std::filesystem::remove(out);
  ToolRun again = OnRoot("settings command --printer 'TAVO Demo' 901");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(TavoSettingsCommand, ARefusedValueIsListedAndTheCommandsStillRun) {
  ToolRun r = OnRoot("settings command --printer 'TAVO Demo' --set dmCopies=0 901");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("refused dmCopies=0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("command 901 answered"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace tavo_cli_test
