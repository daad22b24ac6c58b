/*
 * Builds the help of the command table in four forms: the general listing, one command's page, a
 * Markdown reference and a man page. Both references embed the text CommandHelp gives, so a change
 * there shows in all of them. Most lines pass through WrapHelpLine, which takes one indent for the
 * first line and another for those that follow; Columned supplies the first indent where a line
 * has two columns.
 */
#include "tools/core/help_text.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/env/ini_edit.h"

namespace tavo_cli {
namespace {

constexpr char kTitle[] = "the TAVO printer driver's caller on this platform";
constexpr char kExitCodes[] = "0 success, 1 failure or refusal, 2 usage error";
constexpr char kRootMeaning[] = "the machine root (default: $TAVO_ROOT)";
// A listing line's usage column; the summary starts after it and a blank.
constexpr size_t kUsageWidth = 44;
// An option's column; its meaning starts after it and a blank.
constexpr size_t kOptionWidth = 28;

// `left` after two blanks, padded to `width` and a blank: the start of a
// line whose second column begins at width + 3.
std::string Columned(const std::string& left, size_t width) {
  // "--root DIR" with width 28 makes 13 characters and is padded to 31. A longer `left` is never
  // cut; it only pushes the second column to the right.
  std::string out = "  " + left + " ";
  if (out.size() < width + 3) out.resize(width + 3, ' ');
  return out;
}

// An option's line: its spelling, then its meaning in the column after it.
std::string OptionLine(const std::string& spelled, const std::string& meaning) {
  return WrapHelpLine(Columned(spelled, kOptionWidth), meaning, std::string(kOptionWidth + 3, ' '));
}

// Gives a pointer into the command's own option array, or null when it has no option of that name.
const OptionSpec* FindOption(const Command& c, const char* name) {
  for (size_t i = 0; i < c.option_count; ++i)
    if (std::string(c.options[i].name) == name) return &c.options[i];
  return nullptr;
}

// What follows the command lines of the general help.
std::string CommonWords() {
  return std::string(
             "--root DIR selects the machine root (default: $TAVO_ROOT); tavo machine init "
             "creates one.\n--user NAME and --admin 0|1 name the caller of this run (default: "
             "the machine's facts\nUserName and IsAdmin, which stay as they are).\n"
             "tavo help COMMAND (or tavo COMMAND --help) explains a command and "
             "its output;\ntavo help --markdown and tavo help --man print every command's help "
             "as one reference.\nExit status: ") +
         kExitCodes +
         ". A number is judged\nalike everywhere: a word that is no number where one is asked "
         "is a usage error (2), a\nnumber out of the command's range a refusal (1).\n"
         "-o - writes a command's output file to standard output (not to a terminal); its\n"
         "report lines then go to standard error.\n"
         "An INI or settings file the driver refuses (past " +
         std::to_string(kEnvMaxIniFileBytes) +
         " bytes, or damaged) and a write\nthat would grow one past that are named on standard "
         "error as FILE[:LINE]: REASON:\nOUTCOME. The driver reads a refused file as empty: a "
         "command that only reads it\nanswers the defaults and still exits 0.\n";
}

// "tavo-machine-init" for "machine init": the anchor of its heading.
std::string Anchor(const Command& c) {
  std::string out = "tavo-";
  for (const char* p = c.path; *p; ++p) out += *p == ' ' ? '-' : *p;
  return out;
}

// A bare "|" would end the table cell, so it is escaped.
std::string TableCell(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
  return out;
}

// Text for a man page: backslashes and hyphens escaped, and no line taken
// for a request.
std::string Roff(const std::string& text) {
  // The first character counts as the start of a line, so text that begins with a dot or an
  // apostrophe is protected too.
  std::string out;
  bool line_start = true;
  for (char ch : text) {
    // The "\&" prints nothing, but keeps the dot or apostrophe from being the first character of
    // the line, where roff would read a request.
    if (line_start && (ch == '.' || ch == '\'')) out += "\\&";
    if (ch == '\\') {
      out += "\\e";
    } else if (ch == '-') {
      out += "\\-";
    } else {
      out += ch;
    }
    line_start = ch == '\n';
  }
  return out;
}

}  // namespace

// Breaks only at blanks. A word longer than the limit is kept whole, and the first word stays on
// the first line even if it runs past. Blanks in a row make empty words, which keeps the spacing
// inside a line. Empty text still gives the indent and a newline.
std::string WrapHelpLine(const std::string& indent, const std::string& text,
                         const std::string& hanging) {
  std::string out;
  std::string line = indent;
  size_t at = 0;
  bool first_word = true;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    // The 1 is the blank before the word; a line of exactly kHelpColumns characters is still
    // allowed.
    if (!first_word && line.size() + 1 + word.size() > kHelpColumns) {
      out += line + "\n";
      line = hanging + word;
    } else {
      line += (first_word ? "" : " ") + word;
    }
    first_word = false;
    at = end + 1;
  }
  return out + line + "\n";
}

std::string CommandLine(const Command& c) {
  // Leaves out the first five characters of the usage line, so UsageLine must never give fewer:
  // substr throws past the end.
  const std::string usage = UsageLine(c).substr(5);
  const std::string column(kUsageWidth + 3, ' ');
  // A usage of 44 characters still shares its line with the summary, which starts at column 47
  // counted from 0. One of 45 gets lines of its own, with the summary below in the same column.
  if (usage.size() <= kUsageWidth)
    return WrapHelpLine(Columned(usage, kUsageWidth), c.summary, column);
  return WrapHelpLine("  ", usage, "    ") + WrapHelpLine(column, c.summary, column);
}

std::string GeneralHelp(std::span<const Command> commands) {
  std::string out = std::string(kVersion) + ": " + kTitle + "\n\n";
  out += "usage: tavo [--root DIR] [--user NAME] [--admin 0|1] COMMAND [ARGS]\n\ncommands:\n";
  for (const Command& c : commands) out += CommandLine(c);
  return out + "\n" + CommonWords();
}

std::string CommandHelp(const Command& c) {
  std::string summary = c.summary;
  // The table's summaries serve both in listings and as a sentence here, so the capital and the
  // full stop are added at this point.
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  std::string out =
      WrapHelpLine("usage: ", UsageLine(c), "    ") + WrapHelpLine("", summary + ".", "");
  // Commands with a printer work on a machine root.
  const bool root = c.needs_root || FindOption(c, "printer") != nullptr;
  // A command without options of its own still gets the section when it works on a machine root,
  // for the --root line.
  if (c.option_count > 0 || root) {
    out += "\noptions:\n";
    for (size_t i = 0; i < c.option_count; ++i) {
      const OptionSpec& o = c.options[i];
      std::string spelled = o.alias != nullptr ? std::string("-") + o.alias + ", --" + o.name
                                               : std::string("--") + o.name;
      if (o.arg != nullptr) spelled += std::string(" ") + o.arg;
      out += OptionLine(spelled, std::string(o.meaning) + (o.required ? "; required" : ""));
    }
    if (root) out += OptionLine("--root DIR", kRootMeaning);
  }
  out += "\noutput:\n";
  const std::string output = c.output;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    // A line of its own indent goes on under itself, others two further in.
    const std::string line = output.substr(start, end - start);
    // find_first_not_of gives npos for a line that is empty or all blanks; min turns that into the
    // line's length, so both substr calls stay in range.
    const size_t words = std::min(line.find_first_not_of(' '), line.size());
    const std::string indent = "  " + line.substr(0, words);
    // A line "abc" is indented by 2 and goes on at 4; a line "  abc" is indented by 4 and goes on
    // at 4.
    out += WrapHelpLine(indent, line.substr(words), words > 0 ? indent : indent + "  ");
    start = end + 1;
  }
  return out + "\nexit status: " + kExitCodes + ".\n";
}

// Adds the subcommands to the one-command form above; both references use this overload.
std::string CommandHelp(const Command& c, std::span<const Command> commands) {
  std::string out = CommandHelp(c);
  // A group's own command (tavo ui) lists the group's commands too.
  const std::string prefix = std::string(c.path) + " ";
  // The blank at the end of the prefix keeps the command itself out, as well as commands whose
  // name only begins alike: "ui " matches "ui x" but not "uix".
  std::string listed;
  for (const Command& sub : commands)
    if (std::string(sub.path).rfind(prefix, 0) == 0) listed += CommandLine(sub);
  return listed.empty() ? out : out + "\nsubcommands:\n" + listed;
}

std::string MarkdownReference(std::span<const Command> commands) {
  std::string out = "# tavo: the command reference\n\n";
  out +=
      "<!-- Made by `tavo help --markdown` from the command table (tools/core/tavo_main.cc) "
      "at every build; change the table, not this file. -->\n\n";
  out += std::string("`tavo` is ") + kTitle +
         ": it stands in for the print spooler, applications, the graphics engine and the "
         "companion tools that call the driver. Each section below is what `tavo help "
         "COMMAND` prints.\n\n";
  out += "    usage: tavo [--root DIR] [--user NAME] [--admin 0|1] COMMAND [ARGS]\n\n";
  // The words are broken for a terminal; here they become one paragraph. The final newline has
  // turned into a blank by then, which pop_back removes.
  std::string words = CommonWords();
  for (char& ch : words)
    if (ch == '\n') ch = ' ';
  words.pop_back();
  out += words + "\n\n| command | what it does |\n|---|---|\n";
  for (const Command& c : commands)
    out +=
        "| [`" + std::string(c.path) + "`](#" + Anchor(c) + ") | " + TableCell(c.summary) + " |\n";
  // The help goes into a fenced block, where its columns are kept and no "|" needs escaping. Each
  // heading must match what Anchor makes from the path, or the table's links lead nowhere.
  for (const Command& c : commands)
    out += "\n## tavo " + std::string(c.path) + "\n\n```text\n" + CommandHelp(c, commands) + "```\n";
  return out;
}

// Requests and font changes are written as they are, while text from the table and the shared
// wording goes through Roff; passing a request through it would print it as text.
std::string ManPage(std::span<const Command> commands) {
  std::string out = std::string(".TH TAVO 1 \"\" \"") + kVersion + "\" \"User Commands\"\n";
  out += ".SH NAME\ntavo \\- " + Roff(kTitle) + "\n";
  out += ".SH SYNOPSIS\n.B tavo\n[\\fB\\-\\-root\\fR \\fIDIR\\fR] [\\fB\\-\\-user\\fR \\fINAME\\fR] "
         "[\\fB\\-\\-admin\\fR \\fI0|1\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n";
  out += ".SH DESCRIPTION\n" + Roff(CommonWords());
  // Each command's help stands between .nf and .fi, which turn line filling off and on again, so
  // its own line breaks and columns stay.
  out += ".SH COMMANDS\n";
  for (const Command& c : commands)
    out += ".SS tavo " + Roff(c.path) + "\n.nf\n" + Roff(CommandHelp(c, commands)) + ".fi\n";
  out += ".SH EXIT STATUS\n" + Roff(kExitCodes) + ".\n";
  return out;
}

}  // namespace tavo_cli
