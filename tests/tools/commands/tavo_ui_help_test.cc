// `tavo ui help`: what F1 on a control of a page asks of the help system.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoUiHelp = TavoDemoMachine;

TEST_F(TavoUiHelp, NamesTheHelpFileAndTheControlsTopic) {
  struct Case {
    const char* args = "";
    const char* topic = "";
  };
  const Case cases[] = {
      {.args = "1001 2001", .topic = "wm_help 10101"},
      {.args = "TVX_IDD_PRESET TVX_IDC_PRESET_SPIN_COPIES", .topic = "wm_help 10112"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const ToolRun r = OnRoot(std::string("ui help --printer \"TAVO Demo\" ") + c.args);
    ASSERT_EQ(r.code, 0) << r.err;
    // The printer's help file (its "HelpFileName") in the driver directory.
    EXPECT_EQ(r.out,
              std::string("help \"C:\\\\Windows\\\\System32\\\\spool\\\\drivers\\\\x64\\\\3\\\\"
                          "TAVOHus.chm\" ") +
                  c.topic + "\n");
  }
}

TEST_F(TavoUiHelp, RefusesPagesAndControlsItDoesNotKnow) {
  ExpectRefused(OnRoot("ui help --printer \"TAVO Demo\" 1001 4444"),
                "page 1001 has no control 4444", 1);
  ExpectRefused(OnRoot("ui help --printer \"TAVO Demo\" 77 2001"), "no page 77", 1);
  ExpectRefused(OnRoot("ui help --printer Nobody 1001 2001"), "no printer named 'Nobody'", 1);
}

}  // namespace
}  // namespace tavo_cli_test
