#include "tools/core/help_text.h"

#include <cctype>
#include <cstdio>
#include <string>

namespace tavo_cli {
namespace {

constexpr char kTitle[] = "the TAVO printer driver's caller on this platform";
constexpr char kExitCodes[] = "0 success, 1 failure or refusal, 2 usage error";
constexpr char kRootMeaning[] = "the machine root (default: $TAVO_ROOT)";

std::string Format(const char* format, const std::string& a, const std::string& b) {
  const int n = std::snprintf(nullptr, 0, format, a.c_str(), b.c_str());
  std::string out(static_cast<size_t>(n), '\0');
  std::snprintf(out.data(), out.size() + 1, format, a.c_str(), b.c_str());
  return out;
}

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
         "report lines then go to standard error.\n";
}

// "tavo-machine-init" for "machine init": the anchor of its heading.
std::string Anchor(const Command& c) {
  std::string out = "tavo-";
  for (const char* p = c.path; *p; ++p) out += *p == ' ' ? '-' : *p;
  return out;
}

std::string TableCell(const std::string& text) {
  std::string out;
  for (char ch : text) out += ch == '|' ? std::string("\\|") : std::string(1, ch);
  return out;
}

// Text for a man page: backslashes and hyphens escaped, and no line taken
// for a request.
std::string Roff(const std::string& text) {
  std::string out;
  bool line_start = true;
  for (char ch : text) {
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

std::string CommandLine(const Command& c) {
  const std::string usage = UsageLine(c).substr(5);
  if (usage.size() <= 44) return Format("  %-44s %s\n", usage, c.summary);
  return Format("  %s\n  %-44s", usage, "") + " " + c.summary + "\n";
}

std::string GeneralHelp(std::span<const Command> commands) {
  std::string out = std::string(kVersion) + ": " + kTitle + "\n\n";
  out += "usage: tavo [--root DIR] [--user NAME] [--admin 0|1] COMMAND [ARGS]\n\ncommands:\n";
  for (const Command& c : commands) out += CommandLine(c);
  return out + "\n" + CommonWords();
}

std::string CommandHelp(const Command& c) {
  std::string summary = c.summary;
  summary[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(summary[0])));
  std::string out = "usage: " + UsageLine(c) + "\n" + summary + ".\n";
  // Commands with a printer work on a machine root.
  const bool root = c.needs_root || FindOption(c, "printer") != nullptr;
  if (c.option_count > 0 || root) {
    out += "\noptions:\n";
    for (size_t i = 0; i < c.option_count; ++i) {
      const OptionSpec& o = c.options[i];
      std::string spelled = o.alias != nullptr ? std::string("-") + o.alias + ", --" + o.name
                                               : std::string("--") + o.name;
      if (o.arg != nullptr) spelled += std::string(" ") + o.arg;
      out += Format("  %-28s %s", spelled, o.meaning) + (o.required ? "; required" : "") + "\n";
    }
    if (root) out += Format("  %-28s %s\n", "--root DIR", kRootMeaning);
  }
  out += "\noutput:\n";
  const std::string output = c.output;
  size_t start = 0;
  while (start < output.size()) {
    size_t end = output.find('\n', start);
    if (end == std::string::npos) end = output.size();
    out += "  " + output.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out + "\nexit status: " + kExitCodes + ".\n";
}

std::string CommandHelp(const Command& c, std::span<const Command> commands) {
  std::string out = CommandHelp(c);
  // A group's own command (tavo ui) lists the group's commands too.
  const std::string prefix = std::string(c.path) + " ";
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
  std::string words = CommonWords();
  for (char& ch : words)
    if (ch == '\n') ch = ' ';
  words.pop_back();
  out += words + "\n\n| command | what it does |\n|---|---|\n";
  for (const Command& c : commands)
    out +=
        "| [`" + std::string(c.path) + "`](#" + Anchor(c) + ") | " + TableCell(c.summary) + " |\n";
  for (const Command& c : commands)
    out += "\n## tavo " + std::string(c.path) + "\n\n```text\n" + CommandHelp(c, commands) + "```\n";
  return out;
}

std::string ManPage(std::span<const Command> commands) {
  std::string out = std::string(".TH TAVO 1 \"\" \"") + kVersion + "\" \"User Commands\"\n";
  out += ".SH NAME\ntavo \\- " + Roff(kTitle) + "\n";
  out += ".SH SYNOPSIS\n.B tavo\n[\\fB\\-\\-root\\fR \\fIDIR\\fR] [\\fB\\-\\-user\\fR \\fINAME\\fR] "
         "[\\fB\\-\\-admin\\fR \\fI0|1\\fR] \\fICOMMAND\\fR [\\fIARGS\\fR]\n";
  out += ".SH DESCRIPTION\n" + Roff(CommonWords());
  out += ".SH COMMANDS\n";
  for (const Command& c : commands)
    out += ".SS tavo " + Roff(c.path) + "\n.nf\n" + Roff(CommandHelp(c, commands)) + ".fi\n";
  out += ".SH EXIT STATUS\n" + Roff(kExitCodes) + ".\n";
  return out;
}

}  // namespace tavo_cli
