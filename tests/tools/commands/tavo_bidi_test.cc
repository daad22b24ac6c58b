#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

constexpr char kDemo[] = "--printer 'TAVO Demo'";

class TavoBidi : public TavoDemoMachine {
 protected:
  // The installed device file of the bidi library (driver directory).
  std::string DeviceFile() const {
    for (const auto& e : std::filesystem::recursive_directory_iterator(root_))
      if (e.path().filename() == "bidi-device.ini") return e.path().string();
    ADD_FAILURE() << "no device file installed";
    return "";
  }
};

TEST_F(TavoBidi, QueryReportsTheDeviceAndRecordsInPrinterData) {
  ToolRun q = OnRoot(std::string("bidi query ") + kDemo);
  ASSERT_EQ(q.code, 0) << q.err;
  EXPECT_EQ(LinesStartingWith(q.out, "reported "),
            (std::vector<std::string>{
                "reported model TAVO Demo 5000", "reported tray 3 paper 9 media 1 attributes 0x4",
                "reported tray 4 paper 5 media 1 attributes 0x0",
                "reported tray 5 paper 23 media 1 attributes 0x0",
                "reported tray 6 paper 9 media 1 attributes 0x0",
                "reported tray 2 paper 9 media 1 attributes 0x0", "reported option 301",
                "reported option 302", "reported option 310", "reported option 3",
                "reported memory 268435456", "reported system-version V1.20",
                "reported emulation-version E2.05"}));
  // What the readers wrote: trays 1-4 (codes 3, 4, 5, 6) with A4, A3,
  // Letter and A4, tray 1 (code 3) the cover tray, so the cover default is
  // its tray value; the finisher the device reports. Values by their option
  // names where the description gives them.
  const std::vector<std::string> lines = Lines(q.out);
  for (const char* line :
       {"tdmTrayField0 TDMTRAYFIELD0_OFF TDMTRAYFIELD0_ON",
        "tdmTrayField1 TDMTRAYFIELD1_OFF TDMTRAYFIELD1_ON",
        "tdmTrayField2 TDMTRAYFIELD2_OFF TDMTRAYFIELD2_ON",
        "tdmTrayField3 TDMTRAYFIELD3_OFF TDMTRAYFIELD3_ON",
        "tdmTrayField28 TDMTRAYFIELD28_OFF TDMTRAYFIELD28_ON", "tdmTray1Paper 0 9",
        "tdmTray2Paper 0 8", "tdmTray3Paper 0 1", "tdmTray29PaperMulti 0 9",
        "tdmPrinterMemory 0 262144", "tdmSystemVersion \"\" \"V1.20\"", "tdmCoverDefTray 0 1",
        "bidi-functions 0x01"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  // The units the description installs stay installed.
  for (const char* member : {"tdmSourceOptionTypeDuplex ", "tdmSourceOptionTypeMulti ",
                             "tdmOutputOptionTypeHDD ", "tdmTrayLock0 "})
    EXPECT_EQ(LinesStartingWith(q.out, member), std::vector<std::string>{});
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "result 1");
  EXPECT_EQ(lines.back(), "recorded printer-data");
  EXPECT_TRUE(q.err.empty()) << q.err;

  ToolRun show = OnRoot(std::string("bidi show ") + kDemo);
  ASSERT_EQ(show.code, 0) << show.err;
  EXPECT_EQ(Lines(show.out),
            (std::vector<std::string>{"printer-data BidiFlag 1", "printer-data BidiFunc 0x01",
                                      "bidi-ini BidiFlag -", "bidi-ini BidiFunc -", "bidi-active 1",
                                      "server-sync-state 0"}));

  ToolRun partial = OnRoot(std::string("bidi query --partial ") + kDemo);
  ASSERT_EQ(partial.code, 0) << partial.err;
  EXPECT_EQ(LinesStartingWith(partial.out, "result "), (std::vector<std::string>{"result 1"}));
  EXPECT_EQ(LinesStartingWith(partial.out, "recorded "),
            (std::vector<std::string>{"recorded none"}));
}

// A companion call refreshes silently as far as its output goes; what the
// refresh changed goes to stderr as `bidi MEMBER OLD NEW`. The demo's device
// reports what the description installs, so two-sided printing survives.
TEST_F(TavoBidi, CompanionRefreshKeepsTheDemoUnitsAndReportsItsChanges) {
  ToolRun first = OnRoot(std::string("pjl ") + kDemo + " text");
  ASSERT_EQ(first.code, 0) << first.err;
  const std::vector<std::string> changed = Lines(first.err);
  EXPECT_EQ(LinesStartingWith(first.err, "bidi "), changed);
  for (const char* line :
       {"bidi tdmTrayField1 TDMTRAYFIELD1_OFF TDMTRAYFIELD1_ON", "bidi tdmTray2Paper 0 8",
        "bidi tdmPrinterMemory 0 262144", "bidi tdmCoverDefTray 0 1"})
    EXPECT_NE(std::find(changed.begin(), changed.end(), line), changed.end()) << line;
  EXPECT_EQ(LinesStartingWith(first.err, "bidi tdmSourceOptionTypeDuplex "),
            std::vector<std::string>{});
  EXPECT_EQ(LinesStartingWith(first.err, "bidi tdmOutputOptionTypeHDD "),
            std::vector<std::string>{});
  // The finisher stays, and the folding unit the demo lacks is not added.
  EXPECT_EQ(LinesStartingWith(first.err, "bidi tdmOutputOption2Type2Step "),
            std::vector<std::string>{});
  EXPECT_EQ(LinesStartingWith(first.err, "bidi tdmSourceOptionType1Step "),
            std::vector<std::string>{});
  ToolRun staple = OnRoot(std::string("settings set ") + kDemo + " -o '" + root_ +
                          "/staple.dm' tdmFuncSelectStaple=1 tdmStapleType=65");
  EXPECT_EQ(staple.code, 0) << staple.out << staple.err;

  ToolRun duplex = OnRoot(std::string("pjl ") + kDemo + " option DUPLEX");
  ASSERT_EQ(duplex.code, 0) << duplex.err;
  EXPECT_EQ(Lines(duplex.out), (std::vector<std::string>{"option DUPLEX ON", "option DUPLEX OFF"}));
  EXPECT_EQ(duplex.err, "") << "a recorded result: no refresh";
  ToolRun options = OnRoot(std::string("options ") + kDemo + " dmDuplex");
  ASSERT_EQ(options.code, 0) << options.err;
  EXPECT_EQ(Lines(options.out),
            (std::vector<std::string>{"dmDuplex/Two-sided printing: *TDMDUPLEX_SIMPLEX "
                                      "TDMDUPLEX_VERTICAL TDMDUPLEX_HORIZONTAL"}));
  ToolRun same =
      OnRoot(std::string("api devmode ") + kDemo + " --flags 0x11 -o '" + root_ + "/same.dm'");
  ASSERT_EQ(same.code, 0) << same.err;
  EXPECT_EQ(same.err, "") << "a refresh that changes nothing prints nothing";

  // A device whose duplex unit is gone: the next refresh says so.
  const std::string device = DeviceFile();
  ASSERT_FALSE(device.empty());
  std::string text = tavo_test::ReadWholeFile(device);
  const size_t options_at = text.find("Options=301,302,310,3");
  ASSERT_NE(options_at, std::string::npos);
  text.replace(options_at, std::string("Options=301,302,310,3").size(), "Options=302,310,3");
  WriteFile(device, text);
  ToolRun gone =
      OnRoot(std::string("api devmode ") + kDemo + " --flags 0x11 -o '" + root_ + "/gone.dm'");
  ASSERT_EQ(gone.code, 0) << gone.err;
  EXPECT_EQ(Lines(gone.err),
            (std::vector<std::string>{"bidi tdmSourceOptionTypeDuplex TDMSOURCEOPTIONTYPEDUPLEX_ON "
                                      "TDMSOURCEOPTIONTYPEDUPLEX_OFF"}));
  options = OnRoot(std::string("options ") + kDemo + " dmDuplex");
  EXPECT_EQ(Lines(options.out),
            (std::vector<std::string>{"dmDuplex/Two-sided printing: *TDMDUPLEX_SIMPLEX "
                                      "!TDMDUPLEX_VERTICAL !TDMDUPLEX_HORIZONTAL"}));
}

// Before the device was asked every default tray is 0, no tray: nothing is
// copied. After the query tray 1 is the cover tray and every other default
// tray too: a job on the description's defaults already holds them, and one
// whose covers come from the bypass tray gets tray 1; a second run over
// the devmode the first wrote changes nothing.
TEST_F(TavoBidi, TraysCopyTheDefaultTraysIntoTheDevmode) {
  const std::string in = root_ + "/bypass.dm", out = root_ + "/trays.dm";
  ASSERT_EQ(OnRoot(std::string("settings set ") + kDemo + " -o '" + in +
                   "' tdmCoverInputTray=4 tdmBackCoverInputTray=4")
                .code,
            0);
  const std::string bypass = " --devmode '" + in + "' -o '" + out + "'";
  ToolRun before = OnRoot(std::string("bidi trays ") + kDemo + bypass);
  ASSERT_EQ(before.code, 0) << before.err;
  EXPECT_EQ(before.out, "") << "no default tray named yet";
  ASSERT_EQ(OnRoot(std::string("bidi query ") + kDemo).code, 0);
  ToolRun plain = OnRoot(std::string("bidi trays ") + kDemo + " -o '" + out + "'");
  ASSERT_EQ(plain.code, 0) << plain.err;
  EXPECT_EQ(plain.out, "") << "the defaults are the device's trays";
  ToolRun t = OnRoot(std::string("bidi trays ") + kDemo + bypass);
  ASSERT_EQ(t.code, 0) << t.err;
  EXPECT_EQ(Lines(t.out), (std::vector<std::string>{
                              "tdmCoverInputTray TDMCOVERINPUTTRAY_BYPASS TDMCOVERINPUTTRAY_TRAY1",
                              "tdmBackCoverInputTray TDMBACKCOVERINPUTTRAY_BYPASS "
                              "TDMBACKCOVERINPUTTRAY_TRAY1"}));
  EXPECT_TRUE(std::filesystem::exists(out));
  ToolRun raw = OnRoot(std::string("bidi trays --raw ") + kDemo + bypass);
  ASSERT_EQ(raw.code, 0) << raw.err;
  EXPECT_EQ(Lines(raw.out),
            (std::vector<std::string>{"tdmCoverInputTray 4 1", "tdmBackCoverInputTray 4 1"}));
  ToolRun again =
      OnRoot(std::string("bidi trays ") + kDemo + " --devmode '" + out + "' -o '" + out + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(again.out, "") << "the devmode already holds the default trays";
  EXPECT_EQ(OnRoot(std::string("bidi trays ") + kDemo).code, 2);
}

// Every command that prints what a refresh changed names the values as
// settings set takes them, and gives the stored numbers with --raw: the
// device loses its duplex unit before each command's own refresh.
TEST_F(TavoBidi, ChangeLinesGiveNumbersWithRaw) {
  ASSERT_EQ(OnRoot(std::string("bidi query ") + kDemo).code, 0);
  const std::string device = DeviceFile();
  ASSERT_FALSE(device.empty());
  const std::string with_duplex = tavo_test::ReadWholeFile(device);
  std::string without = with_duplex;
  const size_t at = without.find("Options=301,302,310,3");
  ASSERT_NE(at, std::string::npos);
  without.replace(at, std::string("Options=301,302,310,3").size(), "Options=302,310,3");
  struct Case {
    const char* name;
    std::string args;
    bool on_stderr;  // the companion commands' refresh lines
  } cases[] = {
      {"bidi query", std::string("bidi query ") + kDemo, false},
      {"api devmode", std::string("api devmode ") + kDemo + " --flags 0x11 -o '" + root_ + "/a.dm'",
       true},
  };
  for (const Case& c : cases) {
    for (const bool raw : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (raw ? " --raw" : ""));
      // Installed again, so that the refresh finds the unit gone.
      WriteFile(device, with_duplex);
      ASSERT_EQ(OnRoot(std::string("bidi query ") + kDemo).code, 0);
      WriteFile(device, without);
      const ToolRun r = OnRoot(c.args + (raw ? " --raw" : ""));
      ASSERT_EQ(r.code, 0) << r.err;
      const std::string prefix = c.on_stderr ? "bidi " : "";
      const std::string line =
          prefix + "tdmSourceOptionTypeDuplex " +
          (raw ? "1 0" : "TDMSOURCEOPTIONTYPEDUPLEX_ON TDMSOURCEOPTIONTYPEDUPLEX_OFF");
      EXPECT_EQ(LinesStartingWith(c.on_stderr ? r.err : r.out, prefix + "tdmSourceOptionType"),
                std::vector<std::string>{line});
    }
  }
}

TEST_F(TavoBidi, RefusedQueriesNameTheReason) {
  const std::string device = DeviceFile();
  ASSERT_FALSE(device.empty());
  const std::string original = tavo_test::ReadWholeFile(device);
  struct Case {
    const char* name;
    std::string device_text;
    const char* reason;
    const char* status;  // null: none printed
  };
  const std::vector<Case> cases = {
      {"another model", "[TAVO Demo]\nModel=Other\n", "the device reports another model", nullptr},
      // ERROR_DEVICE_NOT_CONNECTED is not in the error table.
      {"no section", "[Elsewhere]\nModel=TAVO Demo 5000\n", "the device does not answer",
       "status 200"},
      {"open fails", "[TAVO Demo]\nModel=TAVO Demo 5000\nFail=open:56\n",
       "the device does not answer", "status 201"},
      {"status 0", "[TAVO Demo]\nModel=TAVO Demo 5000\nOpenStatus=0\n",
       "the device does not answer", nullptr},
      {"model call fails", "[TAVO Demo]\nModel=TAVO Demo 5000\nFail=model:56\n",
       "the device does not report its model", "status 201"},
      {"query fails", "[TAVO Demo]\nModel=TAVO Demo 5000\nFail=query:10\n",
       "the device query failed", "status 202"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(device, c.device_text);
    ToolRun q = OnRoot(std::string("bidi query ") + kDemo);
    EXPECT_EQ(q.code, 1);
    EXPECT_EQ(q.err, std::string("tavo: ") + c.reason + "\n");
    EXPECT_EQ(LinesStartingWith(q.out, "result "), (std::vector<std::string>{"result 0"}));
    EXPECT_EQ(LinesStartingWith(q.out, "recorded "), (std::vector<std::string>{"recorded none"}));
    EXPECT_EQ(LinesStartingWith(q.out, "status "), c.status != nullptr
                                                       ? std::vector<std::string>{c.status}
                                                       : std::vector<std::string>{});
    // A refused query records nothing: the flag stays as setup wrote it.
    ToolRun show = OnRoot(std::string("bidi show ") + kDemo);
    EXPECT_EQ(LinesStartingWith(show.out, "printer-data BidiFlag "),
              (std::vector<std::string>{"printer-data BidiFlag 0"}));
  }
  WriteFile(device, original);
  std::filesystem::remove(std::filesystem::path(device).parent_path() / "du4rer64.dll");
  ToolRun missing = OnRoot(std::string("bidi query ") + kDemo);
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err, "tavo: the bidi library is missing\n");
  EXPECT_EQ(LinesStartingWith(missing.out, "reported "), std::vector<std::string>{});
}

}  // namespace
}  // namespace tavo_cli_test
