// `tavo dump JOB` as its users run it: the lines of a job, the summary, one
// page, pass-through bytes, a damaged job, and nothing secret on the output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/job_bytes.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers
using tavo_support::Block;
using tavo_support::Bytes;
using tavo_support::JobHead;
using tavo_support::LengthRecord;
using tavo_support::PageBlocks;
using tavo_support::TextBlock;

namespace {

std::string Text(const Bytes& b) { return std::string(b.vec().begin(), b.vec().end()); }

// Head (18 bytes), a JOBNAME block (8 + 26) and a password line (8 + 33),
// then two pages: the first with a ROP and a font record.
Bytes TwoPageJob() {
  Bytes font = Bytes()
                   .u8(kGrOpFont)
                   .u8(0)
                   .u8(0)
                   .u8(0x22)
                   .u16(0x2000)
                   .u16(400)
                   .u16(0)
                   .u16(10)
                   .u16(20)
                   .u16(32)
                   .u32(0)
                   .u16(2)
                   .u16(32)
                   .text("Arial")
                   .zeros(3);
  return JobHead()
      .add(TextBlock(kGrBlockJobStart, "@PJL SET JOBNAME = \"a b\"\r\n"))
      .add(TextBlock(kGrBlockJobStart, "@PJL SET HOLDPASSWORD = 4711\r\n"))
      .add(PageBlocks(Bytes().u8(kGrOpRop).u8(0xCC).zeros(2).add(font)))
      .add(PageBlocks({}));
}

TEST_F(TavoCli, DumpPrintsBlocksTextAndRecords) {
  const std::string job = Scratch("job.bin");
  WriteFile(job, Text(TwoPageJob()));
  const ToolRun r = Tavo("dump '" + job + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<std::string> lines = Lines(r.out);
  const std::vector<std::string> head(lines.begin(), lines.begin() + 13);
  EXPECT_EQ(head, (std::vector<std::string>{
                      "block 0 0xF3 10",
                      "  pjl JOB",
                      "block 18 0xF3 26",
                      "  pjl JOBNAME = \"a b\"",
                      "block 52 0xF3 30",
                      "  pjl HOLDPASSWORD = <secret>",
                      "block 90 0xF4 25",
                      "  pjl ENTER LANGUAGE = X",
                      "block 123 0xF0 0",
                      "block 131 0xF5 56",
                      "block 195 0xF1 1",
                      "  text <0C>",
                      "page 1",
                  }));
  EXPECT_EQ(LinesStartingWith(r.out, "record 139 "),
            (std::vector<std::string>{
                "record 139 0x60 start-page width=4800 height=6800 xres=600 yres=600"}));
  EXPECT_EQ(LinesStartingWith(r.out, "record 155 "),
            (std::vector<std::string>{"record 155 0x31 rop rop=204"}));
  EXPECT_EQ(LinesStartingWith(r.out, "record 159 "),
            (std::vector<std::string>{
                "record 159 0x50 font charset=0 pitch-family=34 flags=8192 weight=400 "
                "escapement=0 em-width=10 em-height=20 leading=2 default-char=32 face=Arial"}));
  EXPECT_EQ(LinesStartingWith(r.out, "page "), (std::vector<std::string>{"page 1", "page 2"}));
  EXPECT_EQ(r.out.find("4711"), std::string::npos);
}

// Brush colours as RRGGBB: the record's three bytes are red, green and
// blue, in that order.
TEST_F(TavoCli, DumpShowsBrushColoursAsRedGreenBlue) {
  const Bytes colour = Bytes()
                           .u8(kGrOpBrushColor)
                           .u8(12)
                           .u8(kGrColorAlways | kGrColorBackground)
                           .u8(0)
                           .u8(0x12)
                           .u8(0x34)
                           .u8(0xAB)
                           .u8(0xFF)
                           .u8(0x00)
                           .u8(0x08)
                           .zeros(2);
  const std::string job = Scratch("colour.bin");
  WriteFile(job, Text(JobHead().add(PageBlocks(colour))));
  const ToolRun r = Tavo("dump '" + job + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "record 83 "),
            (std::vector<std::string>{"record 83 0x30 colour flags=9 fg=1234AB bg=FF0008"}))
      << r.out;
}

TEST_F(TavoCli, DumpSummaryAndOnePage) {
  const std::string job = Scratch("job.bin");
  const Bytes bytes = TwoPageJob();
  WriteFile(job, Text(bytes));
  const ToolRun s = Tavo("dump '" + job + "' --summary");
  ASSERT_EQ(s.code, 0) << s.err;
  EXPECT_EQ(Lines(s.out), (std::vector<std::string>{
                              "bytes " + std::to_string(bytes.size()),
                              "blocks 11",
                              "pages 2",
                              "page 1 records 4 0x31=1 0x50=1 0x60=1 0x61=1",
                              "page 2 records 2 0x60=1 0x61=1",
                          }));
  const ToolRun p = Tavo("dump '" + job + "' --page 2");
  ASSERT_EQ(p.code, 0) << p.err;
  EXPECT_EQ(LinesStartingWith(p.out, "block ").size(), 4u);
  EXPECT_EQ(LinesStartingWith(p.out, "page "), (std::vector<std::string>{"page 2"}));
  EXPECT_EQ(LinesStartingWith(p.out, "record ").size(), 2u);
  EXPECT_EQ(p.out.find("pjl JOBNAME"), std::string::npos);

  ExpectRefused(Tavo("dump '" + job + "' --page 3"), "no page 3", 1);
  ExpectRefused(Tavo("dump '" + job + "' --page 0"), "--page 0 is out of range", 1);
  ExpectRefused(Tavo("dump '" + job + "' --page x"), "bad --page 'x': not a number", 2);
  ExpectRefused(Tavo("dump '" + Scratch("missing.bin") + "'"), "cannot read", 1);
}

// Only a regular file is a job: a named pipe would hang the dump, /dev/zero
// would be read for a minute and /dev/null would pass for an empty job.
TEST_F(TavoCli, DumpRefusesWhatIsNotARegularFile) {
  const std::string fifo = Scratch("job.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    std::string path;
    const char* reason;
  } cases[] = {
      {"named pipe", fifo, "not a file"},
      {"/dev/zero", "/dev/zero", "not a file"},
      {"/dev/null", "/dev/null", "not a file"},
      {"folder", Scratch(""), "not a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectRefused(Tavo("dump '" + c.path + "'"), c.reason, 1);
  }
}

TEST_F(TavoCli, DumpOfADamagedJobPrintsWhatWasReadThenWhereItStopped) {
  const std::string job = Scratch("bad.bin");
  Bytes bytes = TwoPageJob();
  bytes.patch8(155, 0x99);  // the ROP record of page 1
  WriteFile(job, Text(bytes));
  const ToolRun r = Tavo("dump '" + job + "'");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(Lines(r.err), (std::vector<std::string>{"tavo: " + job +
                                                    ": offset 155: page 1: unknown record "
                                                    "opcode 0x99"}));
  // Everything before the fault: the blocks, the page and its first record.
  EXPECT_EQ(LinesStartingWith(r.out, "block ").size(), 7u);
  EXPECT_EQ(LinesStartingWith(r.out, "record ").size(), 1u);

  const ToolRun s = Tavo("dump '" + job + "' --summary");
  EXPECT_EQ(s.code, 1);
  EXPECT_EQ(ValueOf(s.out, "pages"), "(none)");  // name N lines, not name=value
  EXPECT_NE(s.out.find("pages 1\n"), std::string::npos);
}

TEST_F(TavoCli, DumpTakesPassThroughBytesOnlyWithRaw) {
  const std::string job = Scratch("raw.bin");
  WriteFile(job, Text(JobHead().add(Bytes().text("%!PS\n")).add(PageBlocks({}))));
  const ToolRun r = Tavo("dump '" + job + "' --raw");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[2], "block 18 raw 5");
  EXPECT_EQ(lines[3], "page 1");
  EXPECT_EQ(LinesStartingWith(r.out, "page "), (std::vector<std::string>{"page 1", "page 2"}));
  const ToolRun plain = Tavo("dump '" + job + "'");
  EXPECT_EQ(plain.code, 1);
  EXPECT_EQ(Lines(plain.err),
            (std::vector<std::string>{"tavo: " + job +
                                      ": offset 18: not a block: byte 0x25 (pass-through bytes "
                                      "are read with --raw)"}));
  EXPECT_EQ(Lines(plain.out), (std::vector<std::string>{"block 0 0xF3 10", "  pjl JOB"}));
}

TEST_F(TavoDemoMachine, DumpShowsTheDevmodeBlocksFieldsButNeverItsBytes) {
  const std::string devmode = Scratch("secret.dm");
  ASSERT_EQ(OnRoot("settings set --printer 'TAVO Demo' -o '" + devmode + "' dmCopies=3").code, 0);
  // The block's bytes past the fields dump names stand for what it must not
  // show: a password member's bytes, say.
  std::string bytes = tavo_test::ReadWholeFile(devmode);
  ASSERT_GT(bytes.size(), 1000u);
  bytes.replace(bytes.size() - 8, 6, "s3cr3t");
  const std::string job = Scratch("job.bin");
  WriteFile(job,
            Text(JobHead().add(Block(kGrBlockDevmode, Bytes().text(bytes))).add(PageBlocks({}))));
  const ToolRun r = Tavo("dump '" + job + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(LinesStartingWith(r.out, "  devmode length "),
            (std::vector<std::string>{"  devmode length " + std::to_string(bytes.size())}));
  EXPECT_EQ(LinesStartingWith(r.out, "  devmode dmCopies="),
            (std::vector<std::string>{"  devmode dmCopies=3"}));
  EXPECT_EQ(LinesStartingWith(r.out, "  devmode dmDeviceName="),
            (std::vector<std::string>{"  devmode dmDeviceName=TAVO Demo"}));
  EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos);
}

// A job whose 0xF7 block is `devmode`: head, the block at offset 18, a page.
std::string JobWithDevmode(const std::string& devmode) {
  return Text(JobHead().add(Block(kGrBlockDevmode, Bytes().text(devmode))).add(PageBlocks({})));
}

class DumpSettings : public TavoDemoMachine {
 protected:
  // The demo printer's devmode with three copies and two passwords set.
  std::string DevmodeWithSecrets(const std::string& path) {
    ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o '" + path + "' dmCopies=3");
    EXPECT_EQ(set.code, 0) << set.err;
    std::string bytes = tavo_test::ReadWholeFile(path);
    EXPECT_EQ(bytes.size(), 1236u);
    constexpr size_t kJobPasswordOffset = 701;     // tdmJOBPassword, 9 bytes
    constexpr size_t kStoredPasswordOffset = 710;  // tdmStoredPassword, 9 bytes
    bytes.replace(kJobPasswordOffset, 8, std::string("hunter2\0", 8));
    bytes.replace(kStoredPasswordOffset, 8, std::string("swordfi\0", 8));
    WriteFile(path, bytes);
    return bytes;
  }
};

// --settings: the devmode settings the driver takes from the block, the
// same values settings show gives for that devmode, secrets masked.
TEST_F(DumpSettings, ListsTheDevmodeBlocksSettingsWithSecretsMasked) {
  const std::string devmode = Scratch("secret.dm");
  const std::string job = Scratch("job.bin");
  WriteFile(job, JobWithDevmode(DevmodeWithSecrets(devmode)));

  const ToolRun r = OnRoot("dump '" + job + "' --settings");
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> settings = LinesStartingWith(r.out, "  setting ");
  ASSERT_GT(settings.size(), 100u);
  EXPECT_EQ(LinesStartingWith(r.out, "  setting dmCopies="),
            (std::vector<std::string>{"  setting dmCopies=3"}));
  EXPECT_EQ(LinesStartingWith(r.out, "  setting tdmJOBPassword="),
            (std::vector<std::string>{"  setting tdmJOBPassword=<secret>"}));
  EXPECT_EQ(LinesStartingWith(r.out, "  setting tdmStoredPassword="),
            (std::vector<std::string>{"  setting tdmStoredPassword=<secret>"}));
  EXPECT_EQ(r.out.find("hunter2"), std::string::npos);
  EXPECT_EQ(r.out.find("swordfi"), std::string::npos);
  // They follow the block's devmode lines, before the next block.
  const std::vector<std::string> lines = Lines(r.out);
  const auto first = std::find(lines.begin(), lines.end(), settings.front());
  ASSERT_NE(first, lines.end());
  EXPECT_EQ((first - 1)->rfind("  devmode ", 0), 0u) << *(first - 1);
  EXPECT_EQ((first + static_cast<ptrdiff_t>(settings.size()))->rfind("block ", 0), 0u);

  // Each value is the one settings show reads from the same devmode.
  const ToolRun show = OnRoot("settings show --printer 'TAVO Demo' --devmode '" + devmode + "'");
  ASSERT_EQ(show.code, 0) << show.err;
  const std::vector<std::string> shown = Lines(show.out);
  for (const std::string& line : settings)
    EXPECT_NE(std::find(shown.begin(), shown.end(), line.substr(10)), shown.end()) << line;
  // Printer-wide settings are not the block's: none is listed.
  EXPECT_TRUE(LinesStartingWith(r.out, "  setting tdmTray1Paper=").empty());

  // The printer named is the one read with; the same printer gives the same.
  const ToolRun named = OnRoot("dump '" + job + "' --settings --printer 'TAVO Demo'");
  ASSERT_EQ(named.code, 0) << named.err;
  EXPECT_EQ(named.out, r.out);
}

// A block the driver takes only in part carries its level and reason before
// its settings, as devmode check gives them; a current one carries none.
TEST_F(DumpSettings, MarksABlockBelowLevel3WithItsLevel) {
  const std::string devmode = DevmodeWithSecrets(Scratch("secret.dm"));
  constexpr size_t kPrivateSizeOffset = 353;    // u32
  constexpr size_t kDriverVersionOffset = 357;  // u32
  std::string other_version = devmode;
  other_version[kDriverVersionOffset] = static_cast<char>(other_version[kDriverVersionOffset] ^ 1);
  std::string other_size = devmode;
  other_size[kPrivateSizeOffset] = static_cast<char>(other_size[kPrivateSizeOffset] ^ 1);
  struct Case {
    const char* name;
    std::string devmode;
    std::vector<std::string> marks;
  };
  const std::vector<Case> cases = {
      {"current", devmode, {}},
      {"another driver version", other_version, {"  level 2", "  reason: another driver version"}},
      {"another private size", other_size, {"  level 1", "  reason: private size is not 1016"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Scratch("level.dm");
    WriteFile(file, c.devmode);
    const ToolRun check = OnRoot("devmode check '" + file + "'");
    const std::string job = Scratch("job.bin");
    WriteFile(job, JobWithDevmode(c.devmode));
    const ToolRun r = OnRoot("dump '" + job + "' --settings");
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> marks = LinesStartingWith(r.out, "  level ");
    for (const std::string& line : LinesStartingWith(r.out, "  reason: ")) marks.push_back(line);
    EXPECT_EQ(marks, c.marks);
    // The same words devmode check prints, indented as the block's content.
    for (const std::string& line : c.marks)
      EXPECT_NE(check.out.find(line.substr(2) + "\n"), std::string::npos) << check.out;
    // The marks come before the settings.
    const std::vector<std::string> lines = Lines(r.out);
    const auto setting = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("  setting ", 0) == 0;
    });
    ASSERT_NE(setting, lines.end());
    if (!c.marks.empty()) {
      EXPECT_EQ(*(setting - 1), c.marks.back());
    }
  }
}

// Which printer reads the block, and blocks the driver takes nothing from.
TEST_F(DumpSettings, NeedsAPrinterAndADevmodeTheDriverTakes) {
  const std::string devmode = DevmodeWithSecrets(Scratch("secret.dm"));
  std::string elsewhere = devmode;
  elsewhere.replace(0, 14, std::string("N\0o\0b\0o\0d\0y\0\0\0", 14));  // dmDeviceName
  std::string garbage = devmode;
  garbage.replace(68, 4, std::string(4, '\0'));  // dmSize 0
  const std::string no_printer = "no printer to read the settings with; give --printer NAME";
  struct Case {
    const char* name;
    std::string devmode;
    std::string options;
    bool on_root;
    int code;
    std::string err;  // "": success
  };
  const std::vector<Case> cases = {
      {"device name of no installed printer", elsewhere, "", true, 1, no_printer},
      {"that one with --printer", elsewhere, " --printer 'TAVO Demo'", true, 0, ""},
      {"no machine root", devmode, "", false, 1, no_printer},
      {"an unknown --printer", devmode, " --printer Nope", true, 1, "no printer named 'Nope'"},
      {"a devmode the driver takes nothing from", garbage, " --printer 'TAVO Demo'", true, 1,
       "cannot take in the devmode block at offset 18: level 0: "},
      {"with --summary", devmode, " --summary", true, 2, "not with --summary or --page"},
      {"with --page", devmode, " --page 1", true, 2, "not with --summary or --page"},
      {"--printer without --settings", devmode, "", true, 2, "--printer is for reading --settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string job = Scratch("job.bin");
    WriteFile(job, JobWithDevmode(c.devmode));
    const std::string args =
        "dump '" + job + "'" +
        (c.code == 2 && c.options.empty() ? " --printer 'TAVO Demo'" : " --settings" + c.options);
    const ToolRun r = c.on_root ? OnRoot(args) : Tavo(args);
    EXPECT_EQ(r.code, c.code) << r.err;
    if (c.err.empty()) {
      EXPECT_EQ(r.err, "");
      EXPECT_FALSE(LinesStartingWith(r.out, "  setting ").empty());
      continue;
    }
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.code == 1 && c.options.find("Nope") != std::string::npos) {
      // A printer the machine lacks is refused before the job is read.
      EXPECT_EQ(r.out, "");
    } else if (c.code == 1) {
      // What was read before is printed; no setting is.
      EXPECT_EQ(r.err.rfind("tavo: ", 0), 0u);
      EXPECT_EQ(LinesStartingWith(r.out, "  devmode length ").size(), 1u) << r.out;
      EXPECT_TRUE(LinesStartingWith(r.out, "  setting ").empty());
    }
  }
}

// Asked for settings, a job that carries none says so after what it holds.
TEST_F(DumpSettings, AJobWithoutADevmodeBlockSaysSo) {
  const std::string job = Scratch("plain.job");
  WriteFile(job, Text(JobHead().add(PageBlocks({}))));
  const ToolRun r = OnRoot("dump --settings '" + job + "'");
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
  EXPECT_NE(r.err.find(job + ": no devmode block"), std::string::npos) << r.err;
  EXPECT_FALSE(LinesStartingWith(r.out, "block ").empty());
  // Without --settings the same job dumps as it always did.
  EXPECT_EQ(OnRoot("dump '" + job + "'").code, 0);
}

}  // namespace
