// The documents a user reads: the command reference and the man page are
// `tavo help` word for word, and the examples of the README and the guide
// print what they show.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/whole_file.h"
#include "tests/tools/commands/tavo_run.h"

using namespace tavo_cli_test;  // NOLINT: the test helpers

namespace {

const std::string kSource = TAVO_SOURCE_DIR;

// The command paths of the listing in `tavo help`: a listing line starts
// with two spaces and the usage, whose words in lower case are the path.
size_t ListedCommands(const std::string& help) {
  size_t n = 0;
  bool in_commands = false;
  for (const std::string& line : Lines(help)) {
    if (line == "commands:") {
      in_commands = true;
    } else if (in_commands && line.empty()) {
      break;
    } else if (in_commands && line.size() > 2 && line[2] != ' ') {
      ++n;
    }
  }
  return n;
}

// What follows `prefix` on each line that starts with it.
std::vector<std::string> After(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  for (const std::string& line : LinesStartingWith(text, prefix))
    out.push_back(line.substr(prefix.size()));
  return out;
}

TEST(CommandReference, DocsAreEveryCommandsHelpWordForWord) {
  const ToolRun markdown = Tavo("help --markdown");
  const ToolRun man = Tavo("help --man");
  ASSERT_EQ(markdown.code, 0) << markdown.err;
  ASSERT_EQ(man.code, 0) << man.err;
  // The committed files are what the tool prints; building tavo rewrites them.
  EXPECT_EQ(tavo_test::ReadWholeFile(kSource + "/docs/tavo.md"), markdown.out)
      << "docs/tavo.md differs from tavo help --markdown: build tavo and commit docs/";
  EXPECT_EQ(tavo_test::ReadWholeFile(kSource + "/docs/tavo.1"), man.out)
      << "docs/tavo.1 differs from tavo help --man: build tavo and commit docs/";

  const std::vector<std::string> sections = After(markdown.out, "## tavo ");
  const std::vector<std::string> man_sections = After(man.out, ".SS tavo ");
  EXPECT_EQ(sections.size(), ListedCommands(Tavo("help").out));
  ASSERT_EQ(sections.size(), man_sections.size());
  std::set<std::string> anchors;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string& path = sections[i];
    SCOPED_TRACE(path);
    const ToolRun help = TavoInProcess("help " + path);
    ASSERT_EQ(help.code, 0) << help.err;
    EXPECT_NE(markdown.out.find("\n## tavo " + path + "\n\n```text\n" + help.out + "```\n"),
              std::string::npos);
    // The man page's section holds the same lines (its hyphens escaped).
    std::string roff_path;
    for (char ch : path) roff_path += ch == '-' ? std::string("\\-") : std::string(1, ch);
    EXPECT_EQ(man_sections[i], roff_path);
    const size_t at = man.out.find(".SS tavo " + roff_path + "\n.nf\n");
    ASSERT_NE(at, std::string::npos);
    const std::string body = man.out.substr(at, man.out.find("\n.fi\n", at) - at);
    EXPECT_NE(body.find("\nusage: tavo " + roff_path), std::string::npos) << body;
    EXPECT_NE(body.find("\noutput:\n"), std::string::npos) << body;
    std::string anchor = "tavo-" + path;
    for (char& ch : anchor)
      if (ch == ' ') ch = '-';
    anchors.insert(anchor);
  }
  // Each row of the command table links to its section.
  for (const std::string& row : LinesStartingWith(markdown.out, "| [`")) {
    const size_t open = row.find("](#");
    ASSERT_NE(open, std::string::npos) << row;
    EXPECT_EQ(anchors.count(row.substr(open + 3, row.find(')', open) - open - 3)), 1u) << row;
  }
  EXPECT_EQ(LinesStartingWith(markdown.out, "| [`").size(), sections.size());

  for (const char* args : {"help --markdown machine", "help --man --markdown"}) {
    SCOPED_TRACE(args);
    ExpectRefused(Tavo(args), "take nothing more", 2);
  }
}

// Every line `tavo` prints as help fits in 100 columns: the general help,
// each command's (a group's own command lists its subcommands) and the
// listing of a group. A long summary, meaning or output line goes on under
// itself.
TEST(CommandReference, HelpLinesFitInAHundredColumns) {
  std::vector<std::string> runs = {"help", "ui"};
  for (const std::string& path : After(Tavo("help --markdown").out, "## tavo "))
    runs.push_back("help " + path);
  for (const std::string& args : runs) {
    SCOPED_TRACE(args);
    const ToolRun help = TavoInProcess(args);
    ASSERT_EQ(help.code, 0) << help.err;
    ASSERT_FALSE(help.out.empty());
    for (const std::string& line : Lines(help.out)) EXPECT_LE(line.size(), 100u) << line;
  }
}

// One command of a document's example and the lines it shows after it.
struct Example {
  std::string command;
  std::vector<std::string> shown;
};

// The examples of a Markdown file: indented blocks whose lines start with
// "$ " (a trailing backslash continues the command), each followed by the
// lines it prints.
std::vector<Example> ExamplesOf(const std::string& text) {
  std::vector<Example> out;
  bool continued = false;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("    ", 0) != 0) {
      continued = false;
      if (!line.empty() && !out.empty()) out.back().shown.push_back("\x01");  // block ends
      continue;
    }
    const std::string body = line.substr(4);
    if (continued) {
      out.back().command += "\n" + body;
    } else if (body.rfind("$ ", 0) == 0) {
      out.push_back({body.substr(2), {}});
    } else if (!out.empty()) {
      out.back().shown.push_back(body);
    }
    continued = !body.empty() && body.back() == '\\' && (continued || body.rfind("$ ", 0) == 0);
  }
  // A block's end closes its last example's lines.
  for (Example& e : out) {
    std::vector<std::string> shown;
    for (const std::string& s : e.shown) {
      if (s == "\x01") break;
      shown.push_back(s);
    }
    e.shown = shown;
  }
  return out;
}

// `shown` matches `printed` line by line, blanks and all (a PJL line ends
// in the blank the driver writes); a line "..." stands for any lines.
bool Matches(const std::vector<std::string>& shown, size_t i,
             const std::vector<std::string>& printed, size_t j) {
  if (i == shown.size()) return j == printed.size();
  if (shown[i] == "...") {
    for (size_t k = j; k <= printed.size(); ++k)
      if (Matches(shown, i + 1, printed, k)) return true;
    return false;
  }
  return j < printed.size() && shown[i] == printed[j] && Matches(shown, i + 1, printed, j + 1);
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

class DocExamples : public TavoCli {};

// A document and the examples it gives at least. Each document is a test of
// its own: its examples run in one shell, which takes a while instrumented.
struct Document {
  const char* document;
  size_t at_least;
};

class DocumentExamples : public DocExamples, public ::testing::WithParamInterface<Document> {};

TEST_P(DocumentExamples, PrintWhatTheyShow) {
  const Document& c = GetParam();
  SCOPED_TRACE(c.document);
  const std::vector<Example> examples =
      ExamplesOf(tavo_test::ReadWholeFile(kSource + "/" + c.document));
  ASSERT_GE(examples.size(), c.at_least);
  // The examples run from the top of a tree: its samples, and the tool
  // where a build leaves it.
  namespace fs = std::filesystem;
  const fs::path top = Scratch(fs::path(c.document).stem().string());
  fs::create_directories(top / "build/tools");
  fs::create_symlink(kSource + "/samples", top / "samples");
  fs::create_symlink(TAVO_TOOL, top / "build/tools/tavo");
  // One shell runs them in order, each example's lines after a marker.
  std::string script = "cd '" + top.string() + "' || exit 99\n";
  // An example that fails says so among its lines; one that shows a
  // failure ends in `|| echo "exit $?"`.
  for (size_t i = 0; i < examples.size(); ++i)
    script += "echo '@@example " + std::to_string(i) + "'\n" + examples[i].command +
              "\nrc=$?; [ $rc -eq 0 ] || echo \"failed: exit $rc\"\n";
  WriteFile((top / "examples.sh").string(), script);
  const std::string log = (top / "examples.log").string();
  const int rc =
      std::system(("bash -u '" + (top / "examples.sh").string() + "' >'" + log + "' 2>&1").c_str());
  ASSERT_NE(rc, -1);
  std::vector<std::vector<std::string>> printed;
  for (const std::string& line : Lines(tavo_test::ReadWholeFile(log))) {
    if (line.rfind("@@example ", 0) == 0) {
      printed.emplace_back();
    } else if (!printed.empty()) {
      printed.back().push_back(line);
    }
  }
  ASSERT_EQ(printed.size(), examples.size()) << tavo_test::ReadWholeFile(log);
  // The examples write into their machine root under out/, never into the
  // tree a reader runs them in.
  std::vector<std::string> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(top)) {
    const std::string name = entry.path().filename().string();
    if (name != "build" && name != "samples" && name != "out" && name != "examples.sh" &&
        name != "examples.log")
      left.push_back(name);
  }
  EXPECT_TRUE(left.empty()) << "left in the tree: " << Joined(left);
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE(examples[i].command);
    EXPECT_TRUE(Matches(examples[i].shown, 0, printed[i], 0))
        << "shown:\n"
        << Joined(examples[i].shown) << "printed:\n"
        << Joined(printed[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(Docs, DocumentExamples,
                         ::testing::Values(Document{.document = "README.md", .at_least = 8},
                                           Document{.document = "docs/using-tavo.md",
                                                    .at_least = 10},
                                           Document{.document = "docs/window-system.md",
                                                    .at_least = 20}),
                         [](const ::testing::TestParamInfo<Document>& info) {
                           return info.index == 0   ? std::string("Readme")
                                  : info.index == 1 ? std::string("UsingTavo")
                                                    : std::string("WindowSystem");
                         });

// The way the documents give to run one test names a test binary of this
// build and tests it holds.
TEST_F(DocExamples, OneTestFormsNameTestsThatExist) {
  const std::filesystem::path tests = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::regex form(R"(^    build/tests/(\w+) --gtest_filter='([^']+)'$)");
  size_t forms = 0;
  for (const char* document : {"README.md", "docs/building.md"}) {
    for (const std::string& line : Lines(tavo_test::ReadWholeFile(kSource + "/" + document))) {
      std::smatch m;
      if (!std::regex_match(line, m, form)) continue;
      SCOPED_TRACE(std::string(document) + ": " + line);
      ++forms;
      const std::string binary = (tests / m[1].str()).string();
      ASSERT_TRUE(std::filesystem::is_regular_file(binary));
      const std::string list = Scratch("list.txt");
      // Outside this run's shard: the list is the binary's whole.
      ASSERT_NE(
          std::system(("env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX '" + binary +
                       "' --gtest_list_tests --gtest_filter='" + m[2].str() + "' >'" + list + "'")
                          .c_str()),
          -1);
      EXPECT_FALSE(LinesStartingWith(tavo_test::ReadWholeFile(list), "  ").empty())
          << tavo_test::ReadWholeFile(list);
    }
  }
  EXPECT_GE(forms, 2u);
}

}  // namespace
