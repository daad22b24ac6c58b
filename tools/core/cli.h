// The `tavo` command: the command line, the command table and the exit codes.
//
// Every subcommand is a function taking the parsed command line; it writes
// line-oriented results to stdout and errors to stderr (one line each), and
// returns the process exit code. The dispatcher has already checked the
// options and the number of words against the command's table row (every
// option known, required ones present, values not empty), so a subcommand
// only reports what it finds wrong with their values.
#ifndef TOOLS_CORE_CLI_H_
#define TOOLS_CORE_CLI_H_

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavo_cli {

inline constexpr int kExitOk = 0;
// A failure, or a refusal: a value, file or printer the command cannot use.
inline constexpr int kExitFailure = 1;
// The command line itself is wrong: unknown command or option, a missing or
// extra word, a word of the wrong shape.
inline constexpr int kExitUsage = 2;

struct Args {
  std::string root;                     // --root, or TAVO_ROOT
  std::vector<std::string> positional;  // words after the command path
  // Options by their table name ("output" for -o), with their values ("" for
  // a flag), in command-line order; an option may repeat.
  std::vector<std::pair<std::string, std::string>> options;

  bool Has(const std::string& name) const;
  // The last value given for the option.
  std::optional<std::string> Get(const std::string& name) const;
  // Every value given for the option, in order.
  std::vector<std::string> All(const std::string& name) const;
};

using CommandFn = int (*)(const Args& args);

// An option a command accepts. `arg` names its value ("FILE"), null for a
// flag; `alias` is a one-letter spelling ("o" for "output"), or null.
struct OptionSpec {
  const char* name;
  const char* alias;
  const char* arg;
  bool required;
  const char* meaning;
};

struct Command {
  const char* path;     // "machine init", "printer list", "items"
  const char* words;    // the positional words in the usage line ("FILE")
  const char* summary;  // what it does, one line
  // What the output means: one line per kind of output line, and what the
  // exit status says beyond the common codes.
  const char* output;
  const OptionSpec* options;
  size_t option_count;
  int min_words;  // positional words after the path
  int max_words;  // -1: any number
  // The command works on a machine root, which must exist; commands that
  // take --printer optionally need one when it is given.
  bool needs_root;
  CommandFn fn;
};

// Prints "tavo: <message>" on stderr and returns kExitFailure.
int Fail(const std::string& message);
// Prints "tavo: <message> (usage: tavo <path> <usage>)" on stderr and
// returns kExitUsage.
int UsageError(const Command& command, const std::string& message);
// The same for the command of `path`, which must be in the table.
int UsageError(const char* path, const std::string& message);
// The usage line of a command: "tavo <path> <options and words>".
std::string UsageLine(const Command& command);

// The whole command: reads argv as the process's main does and returns its
// exit code.
int Main(int argc, char** argv);

}  // namespace tavo_cli

#endif  // TOOLS_CORE_CLI_H_
