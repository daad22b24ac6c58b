// `tavo print`: page descriptions printed on the demo printer's TAVOGR.DLL
// through its spool-side library into a spooler job, and the job stream
// read back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "common/format/job_stream_format.h"
#include "tests/support/icc_profile.h"
#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"
#include "tools/core/job_reader.h"

namespace tavo_cli_test {
namespace {

constexpr char kPrint[] = "print --printer 'TAVO Demo' ";

class TavoPrint : public TavoDemoMachine {
 protected:
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = Scratch(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
};

TEST_F(TavoPrint, PagesOfEveryInputInOneJob) {
  const std::string a = Write("a.tpd", "document \"Quarterly report\"\npen none\npage\nmix nop\n");
  const std::string b = Write("b.tpd", "pen none\n");
  const std::string job = Scratch("out.job");
  ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + a + "' '" + b + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::vector<uint8_t> bytes = tavo_test::ReadWholeFileBytes(job);
  EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"job 1", "document Quarterly report", "pages 3",
                                                    "bytes " + std::to_string(bytes.size())}));
  const job_reader::Job read = job_reader::ReadJob(bytes);
  ASSERT_TRUE(read.ok()) << read.stop->offset << ": " << read.stop->reason;
  EXPECT_EQ(read.pages.size(), 3u);
  ASSERT_GE(read.blocks.size(), 2u);
  EXPECT_EQ(read.blocks[0].tag, kGrBlockJobStart);
  EXPECT_EQ(read.blocks[1].lines.at(0).bytes, "@PJL SET JOBNAME = \"Quarterly report\"");
  for (const job_reader::Page& page : read.pages) {
    ASSERT_EQ(page.records.size(), 2u);
    EXPECT_EQ(page.records[0].Field("xres"), 600);
  }
  // Without a document statement the first input's file name names it.
  r = OnRoot(kPrint + std::string("-o '") + job + "' '" + b + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).at(0), "job 2");
  EXPECT_EQ(Lines(r.out).at(1), "document b.tpd");
  EXPECT_EQ(job_reader::ReadJob(tavo_test::ReadWholeFileBytes(job)).blocks.at(1).lines.at(0).bytes,
            "@PJL SET JOBNAME = \"b.tpd\"");
}

TEST_F(TavoPrint, TheJobsDevmodeEnablesTheDevice) {
  const std::string dm = Scratch("q.dm");
  ToolRun set = OnRoot("settings set --printer 'TAVO Demo' -o " + dm + " dmPrintQuality=1200");
  ASSERT_EQ(set.code, 0) << set.err;
  const std::string page = Write("p.tpd", "pen none\n");
  const std::string job = Scratch("out.job");
  ToolRun r = OnRoot(kPrint + std::string("--devmode ") + dm + " -o '" + job + "' '" + page + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  const job_reader::Job read = job_reader::ReadJob(tavo_test::ReadWholeFileBytes(job));
  ASSERT_TRUE(read.ok());
  ASSERT_EQ(read.pages.size(), 1u);
  EXPECT_EQ(read.pages[0].records.at(0).Field("xres"), 1200);
}

TEST_F(TavoPrint, FailuresEndTheJobAndWriteNothing) {
  const std::string job = Scratch("out.job");
  const std::string bad = Write("bad.tpd", "pen none\nrect 1 2\n");
  ExpectRefused(OnRoot(kPrint + std::string("-o '") + job + "' '" + bad + "'"), bad + ":2:", 1);
  const std::string text =
      Write("text.tpd", "document \"T\"\nfont \"DejaVu Sans\" 12\ntext 10 20 \"Hello\"\n");
  const std::string text_job = Scratch("text.job");
  ToolRun printed = OnRoot(kPrint + std::string("-o '") + text_job + "' '" + text + "'");
  ASSERT_EQ(printed.code, 0) << printed.err;
  EXPECT_EQ(Lines(printed.out).at(0), "job 1") << "the bad description never reached the spooler";
  // The spool-side library refuses the job's first write: the driver's call
  // fails, the spooler's job is ended and JOB is not written.
  const std::string conf = root_ + "/machine.conf";
  const std::string facts = tavo_test::ReadWholeFile(conf);
  std::ofstream(conf, std::ios::app) << "\nSplWriteFailsAt=1\n";
  const std::string good = Write("good.tpd", "pen none\n");
  ToolRun refused = OnRoot(kPrint + std::string("-o '") + job + "' '" + good + "'");
  EXPECT_EQ(refused.code, 1) << refused.out;
  EXPECT_NE(refused.err.find("failed"), std::string::npos) << refused.err;
  EXPECT_FALSE(std::ifstream(job).good()) << "JOB is written only for a whole job";
  std::ofstream(conf, std::ios::trunc) << facts;
  // The refused job was ended, so the next one starts and ends as usual.
  ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + good + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).at(0), "job 3");
  EXPECT_TRUE(std::ifstream(job).good());
}

// JOB is copied whole from the spooler's job or not at all: a folder in its
// place is refused and kept, a folder that does not exist is reported, and
// no temporary is left in either place.
TEST_F(TavoPrint, AJobThatCannotBeWrittenLeavesNothing) {
  const std::string page = Write("page.tpd", "pen none\n");
  const std::string folder = Scratch("folder");
  std::filesystem::create_directory(folder);
  const std::string missing = Scratch("none/out.job");
  struct Case {
    std::string output;
    std::string expect;
  } cases[] = {
      {folder, "cannot write '" + folder + "': it is a folder, not a file"},
      {missing, "cannot write '" + missing + "': "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    ExpectRefused(OnRoot(kPrint + std::string("-o '") + c.output + "' '" + page + "'"), c.expect,
                  1);
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  EXPECT_FALSE(std::filesystem::exists(Scratch("none")));
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(Scratch("")))
    if (e.path().string() != root_) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"folder", "page.tpd"}));
}

// The spooler's jobs folder on a small disk of its own (a tmpfs in a mount
// namespace of the test's own), filled but for a few pages, fewer each
// run: a job the disk has no room for fails with the disk's reason, never
// a bare "write fault", naming the jobs folder whether the job could
// start or not, and leaves no file of it there; with room enough it prints.
TEST_F(TavoPrint, AFullDiskIsNamedWithTheJobsFolder) {
  if (std::system("unshare -rm true 2>/dev/null") != 0)
    GTEST_SKIP() << "no user and mount namespaces here";
  const std::string jobs = root_ + "/spooler/jobs";
  std::filesystem::create_directories(jobs);  // the mount point
  const std::string page = TAVO_TEST_DATA_DIR "/pages/small.tpd";
  const std::string err_file = Scratch("err");
  const std::string left_file = Scratch("left");
  std::set<std::string> seen;
  bool printed = false;
  // 100k of 4k pages; a job takes a few of them.
  for (int free_pages = 0; free_pages <= 8 && !printed; ++free_pages) {
    SCOPED_TRACE(std::to_string(free_pages) + " pages free");
    const std::string cmd = "unshare -rm sh -c \"mount -t tmpfs -o size=100k tmpfs '" + jobs +
                            "' && dd if=/dev/zero of='" + jobs +
                            "/filler' bs=4k count=" + std::to_string(25 - free_pages) +
                            " 2>/dev/null; '" + TAVO_TOOL + "' --root '" + root_ + "' " + kPrint +
                            "-o '" + Scratch("job.tavo") + "' '" + page + "' >/dev/null 2>'" +
                            err_file + "'; code=\\$?; ls -A '" + jobs + "' >'" + left_file +
                            "'; exit \\$code\"";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    for (const std::string& name : Lines(tavo_test::ReadWholeFile(left_file)))
      EXPECT_TRUE(name == "filler" || name == "next_id") << name << " is left";
    if (WEXITSTATUS(status) == 0) {
      printed = true;
      continue;
    }
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = tavo_test::ReadWholeFile(err_file);
    // The job's number varies with the room its start found.
    if (const size_t at = err.find("write job "); at != std::string::npos)
      err.replace(at + 10, err.find(' ', at + 10) - at - 10, "N");
    seen.insert(err);
  }
  EXPECT_TRUE(printed);
  const std::set<std::string> allowed = {
      "tavo: cannot start a job in " + jobs + ": the disk is full\n",
      "tavo: cannot write job N in " + jobs + ": the disk is full\n"};
  for (const std::string& err : seen) EXPECT_TRUE(allowed.count(err)) << err;
  EXPECT_TRUE(seen.count("tavo: cannot write job N in " + jobs + ": the disk is full\n"));
}

// A job leaves nothing in the spooler: a printed job's spool file becomes
// JOB, a job that fails (a page whose PNG is cut short mid-page, a refused
// write) is removed at once and writes no JOB; an input refused before the
// job never starts one.
TEST_F(TavoPrint, NoJobFilesAreLeftInTheSpooler) {
  const std::string page = Write("page.tpd", "pen none\nrect 10 10 50 50\n");
  const std::string bad = Write("bad.tpd", "pen none\nrect 1 2\n");
  const std::string png = tavo_test::ReadWholeFile(
      std::filesystem::path(TAVO_DEMO_DSC).parent_path() / "pages" / "logo.png");
  ASSERT_GT(png.size(), 60u);
  const std::string cut = Write("cut.png", png.substr(0, png.size() - 30));
  const std::string conf = root_ + "/machine.conf";
  const std::string facts = tavo_test::ReadWholeFile(conf);
  struct Case {
    std::string name;
    std::string inputs;
    std::string fact;     // a machine fact added for the case
    std::string refusal;  // empty: printed
  };
  for (const Case& c : std::vector<Case>{
           {"printed", "'" + page + "'", "", ""},
           {"refused before the job", "'" + bad + "'", "", bad + ":2:"},
           {"png cut mid-page", "'" + page + "' '" + cut + "'", "", cut + ":1: "},
           {"write refused", "'" + page + "'", "SplWriteFailsAt=1", "failed"},
       }) {
    SCOPED_TRACE(c.name);
    std::ofstream(conf, std::ios::trunc) << facts << "\n" << c.fact << "\n";
    const std::string job = Scratch(c.name + ".job");
    ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' " + c.inputs);
    if (c.refusal.empty()) {
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(Lines(r.out).back(),
                "bytes " + std::to_string(tavo_test::ReadWholeFileBytes(job).size()));
      EXPECT_TRUE(job_reader::ReadJob(tavo_test::ReadWholeFileBytes(job)).ok());
    } else {
      EXPECT_EQ(r.code, 1) << r.out;
      EXPECT_NE(r.err.find(c.refusal), std::string::npos) << r.err;
      EXPECT_FALSE(std::filesystem::exists(job));
    }
    std::vector<std::string> left;
    if (std::filesystem::exists(root_ + "/spooler/jobs"))
      for (const auto& e : std::filesystem::directory_iterator(root_ + "/spooler/jobs"))
        if (e.path().filename() != "next_id") left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{});
  }
  std::ofstream(conf, std::ios::trunc) << facts;
}

// Escapes reach TAVOGR.DLL with the statement's buffers; each answer is a
// line after the summary. The secrets given to escapes are never shown.
TEST_F(TavoPrint, EscapeAnswers) {
  const std::string page =
      Write("e.tpd",
            "escape 8 hex:1100\n"
            "escape 17 hex:88130000 out 4\n"
            "escape 20 out 5\n"
            "escape 20 out 4\n"
            "escape 113 \"s3cret-pw\"\n"
            "escape 117 \"2\"\n"
            "escape 120 out 2\n"
            "escape 140 out 26\n"
            "escape 141 out 64\n"
            "escape 121 hex:43003a005c0078002e0069006e0069000000\n"  // C:\\x.ini
            "escape 121 hex:78002e0069006e0069000000\n"              // x.ini
            "escape 19 hex:0300414243\n"
            "escape 9\n");
  const std::string job = Scratch("out.job");
  ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + page + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 17u) << r.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 4, lines.end()),
            (std::vector<std::string>{
                "escape 8 result 999",
                "escape 17 result 1 999",
                "escape 20 result 1 TAVO",
                "escape 20 result 0",
                "escape 113 result 1",
                "escape 117 result 1",
                "escape 120 result 1 0",
                "escape 140 result 1 VINTRA.LIB MASTER 1.66.07",
                "escape 141 result 1 KV3FC124.DLL",
                "escape 121 result 1",
                "escape 121 result 0",
                "escape 19 result 0",
                "escape 9 result 0",
            }));
  EXPECT_EQ(r.out.find("s3cret"), std::string::npos);
  EXPECT_EQ(r.err.find("s3cret"), std::string::npos);
}

// A colour transform asked for and kept until the document's end; a file
// that is no profile gives none and the job goes on.
TEST_F(TavoPrint, ColourProfiles) {
  Write("p.icc", tavo_test::MinimalIccProfile());
  Write("no.icc", "not a profile");
  const std::string page = Write("c.tpd", "icm p.icc\npage\nicm no.icc\n");
  const std::string job = Scratch("out.job");
  ToolRun r = OnRoot(kPrint + std::string("-o '") + job + "' '" + page + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Lines(r.out).at(2), "pages 2");
  const std::string missing = Write("m.tpd", "icm none.icc\n");
  ExpectRefused(OnRoot(kPrint + std::string("-o '") + job + "' '" + missing + "'"),
                missing + ":1:", 1);
}

}  // namespace
}  // namespace tavo_cli_test
