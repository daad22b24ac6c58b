// `tavo printer query-job|docevent|event` and `tavo driver upgrade` over the
// demo printer's own module: the call lines, what the job check wrote into
// the job's devmode, and the bad words and printers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

namespace tavo_cli_test {
namespace {

// Runs the `tavo` command line against a machine that holds the demo printer and compares exit
// code, standard output and standard error with what is expected. The devmode test passes its
// state through scratch files: one command writes a job, the test patches its bytes, the job check
// reads it and writes a second file, and that file goes through the check again. The event tests
// are a table of command lines, each run and judged alone. The last test installs a second driver
// to reach the path where an export is absent.
constexpr size_t kFieldsAt = 72;
// These are byte offsets into a Unicode DEVMODE, whose first 64 bytes are the device name; the
// form name takes 64 bytes from offset 102.
constexpr size_t kPaperSizeAt = 78;
constexpr size_t kPaperLengthAt = 80;
constexpr size_t kPaperWidthAt = 82;
constexpr size_t kFormNameAt = 102;

// Overwrites in place and never grows the string, so the caller must make sure that `at + size`
// lies inside it. It copies the first `size` bytes of `value`, which are the low ones on a
// little-endian host.
void Put(std::string* bytes, size_t at, uint32_t value, size_t size) {
  std::memcpy(bytes->data() + at, &value, size);
}

using TavoPrinterEvents = TavoDemoMachine;

TEST_F(TavoPrinterEvents, QueryJobWritesTheFormItFindsIntoTheJob) {
  const std::string job = Scratch("job.dm");
  const std::string out = Scratch("checked.dm");
  ToolRun made = OnRoot("devmode new --printer 'TAVO Demo' -o '" + job + "'");
  ASSERT_EQ(made.code, 0) << made.err;
  std::string bytes = tavo_test::ReadWholeFile(job);
  // The raw writes below reach up to byte 166 and check nothing themselves, so a shorter file has
  // to stop the test here.
  ASSERT_GT(bytes.size(), kFormNameAt + 64);
  // A4 asked by its size alone: no form name, another paper code.
  uint32_t fields = 0;
  std::memcpy(&fields, bytes.data() + kFieldsAt, 4);
  // Clears DM_FORMNAME and sets DM_PAPERLENGTH and DM_PAPERWIDTH; the other bits stay as the new
  // devmode had them.
  fields = (fields & ~0x10000u) | 0x4u | 0x8u;
  Put(&bytes, kFieldsAt, fields, 4);
  // Code 1 is Letter, which contradicts the A4 measurements below, so the expected change to 9
  // shows that the size decided.
  Put(&bytes, kPaperSizeAt, 1, 2);
  // Lengths are in tenths of a millimetre: 2970 by 2100 is 297 by 210 mm.
  Put(&bytes, kPaperLengthAt, 2970, 2);
  Put(&bytes, kPaperWidthAt, 2100, 2);
  std::memset(bytes.data() + kFormNameAt, 0, 64);
  WriteFile(job, bytes);

  ToolRun r =
      OnRoot("printer query-job --printer 'TAVO Demo' --devmode '" + job + "' -o '" + out + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  char fields_line[64];
  // Built at run time because the remaining field bits come from the generated devmode; the check
  // should add the form name bit and nothing else.
  std::snprintf(fields_line, sizeof fields_line, "changed dmFields 0x%08x 0x%08x", fields,
                fields | 0x10000u);
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"call DevQueryPrintEx 'TAVO Demo' result 1", "result 1",
                                      "changed dmPaperSize 1 9", "changed dmFormName \"\" \"A4\"",
                                      fields_line}));
  const std::string checked = tavo_test::ReadWholeFile(out);
  ASSERT_EQ(checked.size(), bytes.size());
  // The name is UTF-16, so the length is given explicitly to keep the zero bytes. The literal is
  // split because "\04" would be read as one octal escape.
  EXPECT_EQ(checked.substr(kFormNameAt, 4), std::string("A\0"
                                                        "4\0",
                                                        4));

  // The job as written back asks nothing more of the check.
  ToolRun again = OnRoot("printer query-job --printer 'TAVO Demo' --devmode '" + out + "'");
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(Lines(again.out),
            (std::vector<std::string>{"call DevQueryPrintEx 'TAVO Demo' result 1", "result 1"}));
}

TEST_F(TavoPrinterEvents, EventsCallTheModuleAndPrintTheCallLine) {
  // The defaults describe a plain success, so a row names just what differs; a row without `out`
  // demands empty standard output.
  struct Case {
    std::string args{};
    int code = 0;
    std::vector<std::string> out{};
    std::string err{};  // a part of standard error; "" none
  };
  // A word that names no event exits with 2, an unknown printer or a refusing driver with 1.
  // 0x10005 is printed as 65541, yet its low half, 5, yields the same rows as startdoc.
  const Case cases[] = {
      {.args = "printer docevent --printer 'TAVO Demo' startdoc",
       .out = {"call DrvDocumentEvent STARTDOC result 1", "escape 122 bytes 2104",
               "row 731 15000 \"TAVO Demo option text 1\"",
               "row 733 15001 \"TAVO Demo option text 2\"",
               "row 735 15002 \"TAVO Demo option text 3\"", "row 0 0 \"\""}},
      {.args = "printer docevent --printer 'TAVO Demo' startpage",
       .out = {"call DrvDocumentEvent STARTPAGE result 1"}},
      {.args = "printer docevent --printer 'TAVO Demo' enddoc",
       .out = {"call DrvDocumentEvent ENDDOC result 0"}},
      // Only the low 16 bits count to the module.
      {.args = "printer docevent --printer 'TAVO Demo' 0x10005",
       .out = {"call DrvDocumentEvent 65541 result 1", "escape 122 bytes 2104",
               "row 731 15000 \"TAVO Demo option text 1\"",
               "row 733 15001 \"TAVO Demo option text 2\"",
               "row 735 15002 \"TAVO Demo option text 3\"", "row 0 0 \"\""}},
      {.args = "printer docevent --printer 'TAVO Demo' startdocs",
       .code = 2,
       .err = "unknown event 'startdocs'"},
      {.args = "printer docevent --printer Nobody startdoc",
       .code = 1,
       .err = "no printer named 'Nobody'"},
      {.args = "printer event --printer 'TAVO Demo' initialize",
       .out = {"call DrvPrinterEvent INITIALIZE result 1"}},
      {.args = "printer event --printer 'TAVO Demo' delete",
       .out = {"call DrvPrinterEvent DELETE result 1"}},
      {.args = "printer event --printer 'TAVO Demo' rename",
       .code = 2,
       .err = "unknown event 'rename'"},
      {.args = "driver upgrade --printer 'TAVO Demo'",
       .out = {"call DrvUpgradePrinter 'TAVO Demo' result 1"}},
      {.args = "driver upgrade --printer 'TAVO Demo' --level 2",
       .code = 1,
       .out = {"call DrvUpgradePrinter 'TAVO Demo' result 0"},
       .err = "the driver did not upgrade 'TAVO Demo'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = OnRoot(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(Lines(r.out), c.out);
    // Searching for an empty string always succeeds, so rows without an error text need this exact
    // comparison to catch stray output.
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
  }
}

TEST_F(TavoPrinterEvents, APrinterWithoutTheExportsFailsInOneLine) {
  ToolRun added = OnRoot("driver add --package '" + std::string(TAVO_RECORDING_DRIVER_DIR) + "'");
  ASSERT_EQ(added.code, 0) << added.err;
  // The printer can be added only after the package above has brought in its driver.
  ASSERT_EQ(OnRoot("printer add Rec --driver 'Recording Driver'").code, 0);
  ToolRun r = OnRoot("printer docevent --printer Rec startdoc");
  EXPECT_EQ(r.code, 1);
  // The skipped call is reported on standard output and the failure on standard error, and both
  // are compared whole, so an extra line fails the test.
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"skip DrvDocumentEvent not exported"}));
  EXPECT_EQ(
      Lines(r.err),
      (std::vector<std::string>{"tavo: the driver of 'Rec' does not export DrvDocumentEvent"}));
}

}  // namespace
}  // namespace tavo_cli_test
