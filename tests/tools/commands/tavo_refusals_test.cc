// Commands asked to do what they cannot, or what would be the wrong thing:
// each such case is an error with one line, not a success without a word,
// and the files they name are left as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"
#include "tools/core/job_reader.h"

namespace tavo_cli_test {
namespace {

std::string Sample(const std::string& name) {
  return (std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / name).string();
}

class TavoRefusals : public TavoDemoMachine {};

TEST_F(TavoRefusals, EachSilentSuccessIsAnError) {
  const std::string picture = Scratch("logo.png");
  std::filesystem::copy_file(Sample("logo.png"), picture);
  const std::string logo = tavo_test::ReadWholeFile(picture);
  const std::string empty = Scratch("empty.tpd");
  WriteFile(empty, "# a page to come\ndocument \"Nothing\"\n\n");
  const std::string text_png = Scratch("notes.png");
  WriteFile(text_png, "rect 0 0 10 10\n");
  // Not a job stream at all: a printer is checked before the job is read.
  const std::string raw_job = Scratch("raw.job");
  WriteFile(raw_job, "%!PS-Adobe\nshowpage\n");
  const std::string job = Scratch("out.job");
  const std::string print = "print --printer 'TAVO Demo' -o '";
  struct Case {
    const char* name;
    std::string args;
    int code;
    std::string error;  // within the one error line
  };
  const Case cases[] = {
      {.name = "a printer option the PJL table lacks",
       .args = "pjl --printer 'TAVO Demo' option NOSUCH",
       .code = 1,
       .error = "no printer option named 'NOSUCH' in the PJL command table"},
      {.name = "a printer value the PJL table lacks",
       .args = "pjl --printer 'TAVO Demo' value MULTIPAPER value NOSUCH",
       .code = 1,
       .error = "no printer value named 'NOSUCH'"},
      {.name = "a command the PJL table lacks, with a near name",
       .args = "pjl --printer 'TAVO Demo' values DUPLX",
       .code = 1,
       .error = "no command named 'DUPLX' in the PJL command table (did you mean DUPLEX?)"},
      {.name = "a selectable command the PJL table lacks",
       .args = "pjl --printer 'TAVO Demo' selectable NOSUCH",
       .code = 1,
       .error = "no command named 'NOSUCH'"},
      // (A job without a devmode block: DumpSettings.AJobWithoutADevmodeBlockSaysSo.)
      {.name = "a mistyped printer for the settings of a job, checked before it is read",
       .args = "dump --settings --raw --printer 'TAVO Dem' '" + raw_job + "'",
       .code = 1,
       .error = "no printer named 'TAVO Dem' (did you mean TAVO Demo?)"},
      {.name = "a mistyped printer",
       .args = "settings show --printer 'tavo demo x'",
       .code = 1,
       .error = "(did you mean TAVO Demo?)"},
      {.name = "a job over the picture it prints",
       .args = print + picture + "' '" + picture + "'",
       .code = 1,
       .error = "it is an input of the command"},
      {.name = "an empty page description",
       .args = print + job + "' '" + empty + "'",
       .code = 1,
       .error = "describes nothing"},
      {.name = "a text named .png",
       .args = print + job + "' '" + text_png + "'",
       .code = 1,
       .error = "is named .png but is not a PNG"},
      {.name = "an empty page description rendered",
       .args = "render '" + empty + "' -o '" + Scratch("page.png") + "'",
       .code = 1,
       .error = "describes nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolRun r = OnRoot(c.args);
    EXPECT_EQ(r.code, c.code) << r.err;
    const std::vector<std::string> errors = Lines(r.err);
    ASSERT_EQ(errors.size(), 1u) << r.err;
    EXPECT_EQ(errors[0].rfind("tavo: ", 0), 0u) << r.err;
    EXPECT_NE(errors[0].find(c.error), std::string::npos) << r.err;
    if (c.args.rfind("dump", 0) != 0) {
      EXPECT_EQ(r.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(job));
    EXPECT_FALSE(std::filesystem::exists(Scratch("page.png")));
  }
  EXPECT_EQ(tavo_test::ReadWholeFile(picture), logo);
}

// A value with no text answers `-` rather than nothing.
TEST_F(TavoRefusals, APjlValueWithoutTextSaysSo) {
  ToolRun r = OnRoot("pjl --printer 'TAVO Demo' value MEMORYSIZE value MULTIPAPER");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"value MEMORYSIZE -", "value MULTIPAPER A4"}));
}

// `-o -`: the file goes to standard output, the report lines to standard
// error; the bytes are those a named output gets.
TEST_F(TavoRefusals, AnOutputOfDashIsStandardOutput) {
  struct Case {
    const char* name;
    std::string command;  // before -o
    std::string input;
    std::string report;  // a line the command reports
    std::string file;    // the named output
  };
  const Case cases[] = {
      {.name = "a rendered page",
       .command = "render",
       .input = "'" + Sample("demo.tpd") + "' --dpi 72",
       .report = "pages 1",
       .file = "named.png"},
      {.name = "a devmode",
       .command = "devmode new --printer 'TAVO Demo'",
       .input = "",
       .report = "",
       .file = "named.dm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Scratch(c.file);
    ToolRun named = OnRoot(c.command + " -o '" + file + "' " + c.input);
    ASSERT_EQ(named.code, 0) << named.err;
    ToolRun piped = OnRoot(c.command + " -o - " + c.input);
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_EQ(piped.out, tavo_test::ReadWholeFile(file));
    EXPECT_EQ(piped.err, named.out);
    if (!c.report.empty()) {
      EXPECT_NE(Lines(piped.err).at(0).find(c.report), std::string::npos);
    }
    EXPECT_FALSE(std::filesystem::exists("-"));
  }
  // A job stream too, through the spooler's copy.
  ToolRun job = OnRoot("print --printer 'TAVO Demo' -o - '" + Sample("demo.tpd") + "'");
  ASSERT_EQ(job.code, 0) << job.err;
  const std::vector<uint8_t> bytes(job.out.begin(), job.out.end());
  const job_reader::Job read = job_reader::ReadJob(bytes);
  EXPECT_TRUE(read.ok());
  EXPECT_EQ(read.pages.size(), 1u);
  EXPECT_NE(job.err.find("bytes " + std::to_string(bytes.size())), std::string::npos) << job.err;
}

// One wording for a folder where a file belongs, whatever reads or writes
// it.
TEST_F(TavoRefusals, AFolderIsNamedTheSameEverywhere) {
  const std::string folder = Scratch("folder");
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(root_ + "/c/Reports");
  struct Case {
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"dump '" + folder + "'", "cannot read '" + folder + "'"},
      {"print --printer 'TAVO Demo' -o '" + folder + "' '" + Sample("demo.tpd") + "'",
       "cannot write '" + folder + "'"},
      {"settings set --printer 'TAVO Demo' -o '" + folder + "' dmCopies=2",
       "cannot write '" + folder + "'"},
      {"settings save --printer 'TAVO Demo' 'C:\\Reports'", "cannot write 'C:\\Reports'"},
      {"settings inspect 'C:\\Reports'", "cannot read 'C:\\Reports'"},
      {"machine run 'C:\\Reports'", "cannot start 'C:\\Reports'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = OnRoot(c.args);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(c.error + ": it is a folder, not a file"), std::string::npos) << r.err;
  }
}

// A host path given as a drive path of the machine (`C:\\...`, `C:/...`)
// is a usage error naming what the command wants, for every option and
// word that takes a host path; nothing is written, least of all a file
// named after the drive path in the working folder.
TEST_F(TavoRefusals, ADrivePathWhereAHostPathBelongsIsAUsageError) {
  const std::string page = Sample("demo.tpd");
  const std::string dsc = TAVO_DEMO_DSC;
  struct Case {
    std::string args;
    std::string named;  // the option or words
    std::string value;
    const char* kind = "a file";
  };
  const Case cases[] = {
      {"render '" + page + "' -o 'C:\\_tavo\\r8.png'", "-o", "C:\\_tavo\\r8.png"},
      {"render '" + page + "' --output C:/_tavo/r8.png", "--output", "C:/_tavo/r8.png"},
      {"print --printer 'TAVO Demo' -o 'D:\\job.tavo' '" + page + "'", "-o", "D:\\job.tavo"},
      {"devmode new --printer 'TAVO Demo' -o 'C:\\dm.bin'", "-o", "C:\\dm.bin"},
      {"settings set --printer 'TAVO Demo' --devmode 'C:\\in.dm' -o '" + Scratch("dm") +
           "' dmCopies=2",
       "--devmode", "C:\\in.dm"},
      {"desc compile '" + dsc + "' -o 'C:\\demo.bcs'", "-o", "C:\\demo.bcs"},
      {"ui sheet --printer 'TAVO Demo' --png 'C:\\pictures'", "--png", "C:\\pictures",
       "a folder"},
      {"ui dialog --printer 'TAVO Demo' --script 'C:\\steps.txt' 4004", "--script",
       "C:\\steps.txt"},
      {"api devmode --printer 'TAVO Demo' --merge 'c:\\in.dm'", "--merge", "c:\\in.dm"},
      {"machine init 'C:\\root'", "DIR", "C:\\root", "a folder"},
      {"print --printer 'TAVO Demo' -o '" + Scratch("j") + "' '" + page + "' 'C:\\page.tpd'",
       "INPUT...", "C:\\page.tpd"},
      {"dump 'C:\\job.tavo'", "JOB", "C:\\job.tavo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ToolRun r = OnRootInProcess(c.args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> errors = Lines(r.err);
    EXPECT_EQ(errors.size(), 1u) << r.err;
    if (errors.size() != 1) continue;
    EXPECT_EQ(errors[0].rfind("tavo: " + c.named + " '" + c.value +
                                  "' is a drive path of the machine, not a host path (" + c.kind +
                                  " of this system) (usage: tavo ",
                              0),
              0u)
        << errors[0];
    EXPECT_FALSE(std::filesystem::exists(c.value)) << "a file named after it in the working folder";
  }
  EXPECT_FALSE(std::filesystem::exists(Scratch("dm")));
  EXPECT_FALSE(std::filesystem::exists(Scratch("j")));

  // Every option the reference gives a host path's name refuses one, the
  // machine root's too; the options that take a path of the machine (PATH,
  // WINPATH, WINDIR) do not.
  const std::string reference = TavoInProcess("help --markdown").out;
  std::string command;
  size_t host_options = 0;
  for (const std::string& line : Lines(reference)) {
    if (line.rfind("## tavo ", 0) == 0) command = line.substr(8);
    if (command.empty() || line.rfind("  -", 0) != 0) continue;
    const std::vector<std::string> words = Words(line).front();
    const size_t at = words[0].size() == 3 && words[0].back() == ',' ? 1 : 0;
    if (words.size() < at + 2 || words[at].rfind("--", 0) != 0) continue;
    const std::string& option = words[at];
    const std::string& arg = words[at + 1];
    const bool host = arg == "FILE" || arg == "IN" || arg == "OUT" || arg == "OUT.png" ||
                      arg == "DIR" || arg == "JOB" || arg == "CACHE" || arg == "RES";
    const bool machine = arg == "PATH" || arg == "WINPATH" || arg == "WINDIR";
    if (!host && !machine) continue;
    SCOPED_TRACE(command + " " + option + " " + arg);
    ToolRun r = TavoInProcess(command + " " + option + " 'C:\\tavo\\x'");
    const bool refused = r.err.find(option + " 'C:\\tavo\\x' is a drive path of the machine, "
                                             "not a host path") != std::string::npos;
    EXPECT_EQ(refused, host) << r.err;
    if (host) {
      EXPECT_EQ(r.code, 2);
      ++host_options;
    }
  }
  EXPECT_GT(host_options, 50u) << "the reference's options were read";
}

TEST_F(TavoRefusals, HelpOnHelpIsTheOverview) {
  ToolRun help = Tavo("help help");
  ASSERT_EQ(help.code, 0) << help.err;
  EXPECT_EQ(help.out, Tavo("help").out);
}

}  // namespace
}  // namespace tavo_cli_test
