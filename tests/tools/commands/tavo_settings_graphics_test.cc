// `tavo settings show|merge --graphics`: the settings as the graphics
// module builds them for a job, beside the shared build.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

using TavoSettingsGraphics = TavoDemoMachine;

// Runs `tavo settings` on the demo printer and compares the printed settings, first for a graphics
// build given no devmode, then for a request file merged with and without `--graphics`.
TEST_F(TavoSettingsGraphics, ShowMergesNoDevmodeAsTheEnableStep) {
  ToolRun r = OnRoot(
      "settings show --printer 'TAVO Demo' --graphics tdmExtOutputEMFSpool wdmUIStart dmCopies");
  ASSERT_EQ(r.code, 0) << r.err;
  // One NAME=VALUE line for each setting asked for, in the order of the arguments.
  EXPECT_EQ(r.out, "tdmExtOutputEMFSpool=TDMEXTOUTPUTEMFSPOOL_ON\nwdmUIStart=0\ndmCopies=1\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(TavoSettingsGraphics, MergeTakesTheRequestLikeTheSharedMerge) {
  const std::string request = Scratch("request.dm");
  // Made once before the loop, so both builds merge the same request.
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o '" + request +
                       "' dmPaperSize=TDMPAPERSIZE_A3 dmCopies=2");
  ASSERT_EQ(set.code, 0) << set.err;
  // The empty option takes the shared build; the other needs its leading space because it is
  // appended straight after a closing quote.
  for (const char* option : {"", " --graphics"}) {
    SCOPED_TRACE(option);
    const std::string out = Scratch("merged.dm");
    ToolRun r = OnRoot("settings merge --printer 'TAVO Demo' --devmode '" + request + "' -o '" +
                       out + "'" + option);
    ASSERT_EQ(r.code, 0) << r.err;
    // Name, value before, value after: the request turns A4 into A3 here, and 1 copy into 2 below.
    EXPECT_NE(r.out.find("dmPaperSize TDMPAPERSIZE_A4 TDMPAPERSIZE_A3\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("dmCopies 1 2\n"), std::string::npos) << r.out;
    // Reads the merged file back through the same build, so the stored devmode is checked as well
    // as the report.
    ToolRun show = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + out + "'" + option +
                          " dmPaperSize dmCopies");
    ASSERT_EQ(show.code, 0) << show.err;
    EXPECT_EQ(show.out, "dmPaperSize=TDMPAPERSIZE_A3\ndmCopies=2\n");
  }
  // A damaged devmode is refused before any context is built.
  ToolRun bad = OnRoot("settings merge --printer 'TAVO Demo' --devmode '" + Scratch("none.dm") +
                       "' -o '" + Scratch("x.dm") + "' --graphics");
  EXPECT_EQ(bad.code, 1);
}

}  // namespace
}  // namespace tavo_cli_test
