// The texts `tavo help` prints, and the same texts as the command reference
// in Markdown (docs/tavo.md) and as a man page (docs/tavo.1): every one is
// made from the command table, so the three cannot tell different stories.
#ifndef TOOLS_CORE_HELP_TEXT_H_
#define TOOLS_CORE_HELP_TEXT_H_

#include <cstddef>
#include <span>
#include <string>

#include "tools/core/cli.h"

namespace tavo_cli {

inline constexpr char kVersion[] = "tavo 0.1.0";
// No line of the help runs past this column where its words allow.
inline constexpr size_t kHelpColumns = 100;

// `text` (one line, without its newline) after `indent`, broken at blanks
// so that no line runs past kHelpColumns where a word allows it; the lines
// after the first start with `hanging`. Each line ends with a newline.
std::string WrapHelpLine(const std::string& indent, const std::string& text,
                         const std::string& hanging);
// A command's line in a listing: its usage and summary (a long usage puts
// the summary on the next line; a long summary goes on under itself).
std::string CommandLine(const Command& command);
// `tavo help`: the usage, every command's line, the common options and codes.
std::string GeneralHelp(std::span<const Command> commands);
// `tavo help COMMAND`: usage, summary, options and what the output means.
std::string CommandHelp(const Command& command);
// The same, and for a group's own command (tavo ui) the group's commands.
std::string CommandHelp(const Command& command, std::span<const Command> commands);
// The reference: the general help's words, a table of the commands and each
// command's help as `tavo help COMMAND` prints it.
std::string MarkdownReference(std::span<const Command> commands);
std::string ManPage(std::span<const Command> commands);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_HELP_TEXT_H_
