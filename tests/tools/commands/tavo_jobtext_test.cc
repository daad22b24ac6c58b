// `tavo jobtext`: the demo printer's job text as the graphics driver writes
// it into the job-start, page-start and page-end blocks.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kJobText[] = "jobtext --printer 'TAVO Demo'";
const std::string kDriverDir = "/c/Windows/System32/spool/drivers/x64/3/";

// The printer's stored devmode holds the description's default media
// (Plain), which the page start names (not 0, which no option of the
// media-type node has, and which would leave the media unnamed). Its
// dmCollate is 0, its option code the stored 0: collate's text reads OFF.
TEST_F(TavoDemoMachine, JobTextOfTheDemoPrinter) {
  ToolRun r = OnRoot(kJobText);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "JobStart 241\n"
            "<1B>%-12345X@PJL<0D><0A>\n"
            "@PJL JOB NAME=\"TAVO Demo\"<0D><0A>\n"
            "@PJL SET COPIES = 1 <0D><0A>\n"
            "@PJL SET COLLATE=OFF<0D><0A>\n"
            "@PJL SET RESOLUTION=600<0D><0A>\n"
            "@PJL SET DUPLEX=OFF<0D><0A>\n"
            "@PJL SET DEVFONTID = \"1+Courier/2+Letter Gothic/3+Prestige Elite/4+Line Printer\" "
            "<0D><0A>\n"
            "@PJL ENTER LANGUAGE=TAVO<0D><0A>\n"
            "PageStart 103\n"
            "@PJL SET PAPER=A4<0D><0A>\n"
            "@PJL SET ORIENTATION=PORTRAIT<0D><0A>\n"
            "@PJL SET MEDIASOURCE=AUTO<0D><0A>\n"
            "@PJL SET MEDIATYPE=PLAIN<0D><0A>\n"
            "PageEnd 27\n"
            "@PJL SET PAGEPROTECT=AUTO<0D><0A>\n");
}

// The job's devmode is merged as a device's enable step merges it; groups
// are shown in the order asked.
TEST_F(TavoDemoMachine, JobTextWithTheJobsDevmode) {
  const std::string dm = Scratch("job.dm");
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o " + dm +
                       " dmPrintQuality=1200 dmOrientation=2 dmMediaType=2");
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun r = OnRoot(std::string(kJobText) + " --devmode " + dm + " PageStart JobStart");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind("PageStart ", 0), 0u);
  EXPECT_NE(r.out.find("@PJL SET ORIENTATION=LANDSCAPE<0D><0A>\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@PJL SET MEDIATYPE=RECYCLED<0D><0A>\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("@PJL SET RESOLUTION=1200<0D><0A>\n"), std::string::npos) << r.out;
  EXPECT_LT(r.out.find("PageStart "), r.out.find("JobStart "));
  EXPECT_EQ(r.out.find("PageEnd "), std::string::npos);
}

// A description that writes a password into the page end: the length is the
// block's, the value shows as <secret>; a group that cannot be expanded is
// named, the others are still shown.
TEST_F(TavoDemoMachine, JobTextMasksSecretsAndNamesAFailedGroup) {
  const std::string path = root_ + kDriverDir + "TAVODEMO.DSC";
  const std::optional<std::string> text = tavo_test::TryReadWholeFile(path);
  ASSERT_TRUE(text);
  std::string description = *text;
  const std::string page_end = "*CommandGroup: PageEnd {\n  Type: StringType 3\n}\n";
  const size_t at = description.find(page_end);
  ASSERT_NE(at, std::string::npos);
  description.replace(at, page_end.size(),
                      "*OpenUI *TVX_IDC_FINISH_CONTROL1: String\n"
                      "*StringValue: 8 Numeric|Password\n"
                      "*OptionCommand: {\"@PJL SET JOBPASSWORD = \" \" <0D0A>\"}\n"
                      "*CloseUI: *TVX_IDC_FINISH_CONTROL1\n"
                      "*CommandGroup: PageEnd {\n  Type: GroupType TVX_IDC_FINISH_CONTROL1\n}\n");
  // The font-table node's key names no setting: the page start fails.
  const std::string paper = "  Type: GroupType TVX_IDC_PRESET_CHOICE_PAPERSIZE\n";
  const size_t paper_at = description.find(paper);
  ASSERT_NE(paper_at, std::string::npos);
  description.replace(paper_at, paper.size(), "  Type: GroupType TVX_IDC_TTF_CHOICE_TTF\n");
  std::ofstream(path, std::ios::trunc) << description;

  const std::string dm = Scratch("secret.dm");
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o " + dm + " tdmJOBPassword=1234567");
  ASSERT_EQ(set.code, 0) << set.err;
  ToolRun r = OnRoot(std::string(kJobText) + " --devmode " + dm + " PageEnd PageStart");
  EXPECT_EQ(r.code, 1);
  // 33 bytes: the prefix (23), the seven digits and " \r\n".
  EXPECT_EQ(r.out, "PageEnd 33\n@PJL SET JOBPASSWORD = <secret> <0D><0A>\n");
  EXPECT_EQ(r.out.find("1234567"), std::string::npos);
  EXPECT_EQ(r.err, "tavo: PageStart: expansion failed\n");
}

}  // namespace
}  // namespace tavo_cli_test
