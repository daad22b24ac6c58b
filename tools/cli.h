// The `tavo` command: shared pieces of its subcommands.
//
// Every subcommand is a function taking the parsed command line; it writes
// line-oriented results to stdout and one clear error line to stderr, and
// returns the process exit code (0 success, 1 failure, 2 usage).
#ifndef TOOLS_CLI_H_
#define TOOLS_CLI_H_

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tavo_cli {

struct Args {
  std::string root;                           // --root, or TAVO_ROOT
  std::vector<std::string> positional;        // words after the command path
  std::map<std::string, std::string> options;  // --name value / --flag ("")

  bool Has(const std::string& name) const { return options.count(name) != 0; }
  std::optional<std::string> Get(const std::string& name) const;
};

using CommandFn = int (*)(const Args& args);

struct Command {
  const char* path;   // "machine init", "printer list", "items"
  const char* usage;  // one line: arguments and options
  const char* help;   // one line: what it does
  CommandFn fn;
};

// Prints "tavo: <message>" on stderr and returns 1.
int Fail(const std::string& message);
// Prints "tavo: usage: tavo <path> <usage>" on stderr and returns 2.
int Usage(const Command& command);

// Options that take a value (all others are flags).
bool OptionTakesValue(const std::string& name);

}  // namespace tavo_cli

#endif  // TOOLS_CLI_H_
