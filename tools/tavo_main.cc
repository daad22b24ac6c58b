// `tavo`: the stand-in for the driver's callers on this platform (the print
// spooler, applications, the graphics engine and companion tools).
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <string>

#include "common/devmode/library_attach.h"
#include "platform/files/machine.h"
#include "tools/cli.h"
#include "tools/commands.h"

namespace tavo_cli {
namespace {

constexpr char kVersion[] = "tavo 0.1.0";

// One row per subcommand; longer paths are matched first.
const Command kCommands[] = {
    {"machine init", "DIR [--package DIR]", "create a machine root with the TAVO Demo printer installed",
     CmdMachineInit},
    {"printer list", "", "list the installed printers, one name per line", CmdPrinterList},
    {"items", "[--id N]", "print the setting item table, tab-separated", CmdItems},
    {"tables", "", "print the row count of each settings table", CmdTables},
    {"desc parse", "FILE", "parse a driver data file: counts and dropped statements",
     CmdDescParse},
    {"desc compile", "FILE [-o CACHE]", "compile a driver data file and write its cache file",
     CmdDescCompile},
    {"desc check", "--printer NAME [--devmode FILE] [--set member=value ...] [member ...]",
     "apply settings and print each option's state and the alerts raised", CmdDescCheck},
    {"paths", "[--printer NAME]", "print the folders and INI files the library resolves, name=value",
     CmdPaths},
    {"caps", "--printer NAME WHAT",
     "print a device capability (bins, binnames, papers, papernames, papersizes, minextent, "
     "maxextent, copies, duplex, resolutions), one answer per line",
     CmdCaps},
    {"devmode new", "--printer NAME -o FILE", "write the printer's default devmode to FILE",
     CmdDevmodeNew},
    {"devmode check", "FILE", "print how far a devmode is trusted: level N and the reason",
     CmdDevmodeCheck},
    {"devmode dump", "FILE", "print a devmode's public fields and private header, name=value",
     CmdDevmodeDump},
    {"settings show", "--printer NAME [--devmode FILE] [member ...]",
     "print the printer's settings (or a devmode's), member=value", CmdSettingsShow},
    {"settings set", "--printer NAME [--devmode FILE] -o OUT member=value ...",
     "check and apply settings, write the devmode to OUT; print refused values", CmdSettingsSet},
    {"settings merge", "--printer NAME --devmode IN -o OUT",
     "merge a devmode as a printing application's is, write it to OUT; print member old new "
     "per changed setting",
     CmdSettingsMerge},
    {"image", "IN.png -o OUT",
     "read a PNG into an engine bitmap and write it again as PNG, or as 24-bit PPM when OUT "
     "ends in .ppm; print in W H BPP and out W H BPP",
     CmdImage},
};

// Names stand without dashes, as the parser looks them up. A listed option takes the argument
// after it. An unlisted one such as --set stores an empty value, so in "--set copies=2" the text
// copies=2 stays a positional word.
constexpr const char* kValueOptions[] = {"root", "printer", "id", "devmode", "o", "output", "package"};

void PrintHelp() {
  std::printf("%s: the TAVO printer driver's caller on this platform\n\n", kVersion);
  std::printf("usage: tavo [--root DIR] COMMAND [ARGS]\n\ncommands:\n");
  for (const Command& c : kCommands) {
    std::string line = std::string(c.path) + (c.usage[0] ? " " : "") + c.usage;
    // Short command lines are padded to 40 columns so the help texts line up; a longer one just
    // pushes its help text to the right.
    std::printf("  %-40s %s\n", line.c_str(), c.help);
  }
  std::printf("\n--root DIR selects the machine root (default: $TAVO_ROOT).\n");
}

// Counts blanks plus one, so "machine init" gives 2 and "items" gives 1. Table paths must
// therefore separate their words with exactly one space.
size_t WordCount(const char* path) {
  size_t n = 1;
  for (const char* p = path; *p; ++p) n += *p == ' ';
  return n;
}

}  // namespace

// An option given without a value is found and yields an empty string; only an option that was not
// given yields nullopt.
std::optional<std::string> Args::Get(const std::string& name) const {
  auto it = options.find(name);
  if (it == options.end()) return std::nullopt;
  return it->second;
}

bool OptionTakesValue(const std::string& name) {
  for (const char* v : kValueOptions)
    if (name == v) return true;
  return false;
}

// Failures exit with 1 and wrong usage with 2. Both write to stderr, so output a caller reads from
// stdout is not mixed with messages.
int Fail(const std::string& message) {
  std::fprintf(stderr, "tavo: %s\n", message.c_str());
  return 1;
}

int Usage(const Command& command) {
  std::fprintf(stderr, "tavo: usage: tavo %s %s\n", command.path, command.usage);
  return 2;
}

// Splits the arguments into options and words, picks the command with the longest matching path,
// sets the machine root, then runs the command between the library's attach and detach. Options
// may stand before, between or after the command words, since they are collected first.
int Main(int argc, char** argv) {
  Args args;
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Answered as soon as it is reached, before any command is looked up. As the value of a
    // preceding option, as in "--package --help", it is consumed below and does not count as a
    // request for help.
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    }
    if (a == "--version") {
      std::printf("%s\n", kVersion);
      return 0;
    }
    // A lone "-" and arguments such as "-5" stay words, so negative numbers can be passed as
    // positionals. The cast matters because isdigit is undefined for negative char values.
    if (a.size() > 1 && a[0] == '-' && !(a.size() > 1 && std::isdigit(static_cast<unsigned char>(a[1])))) {
      // One or two dashes are stripped alike, so -o and --o store the same key.
      std::string name = a.substr(a[1] == '-' ? 2 : 1);
      std::string value;
      // The "=" form works for every option, listed or not, and splits at the first "=":
      // --root=a=b gives root the value "a=b".
      if (size_t eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
      } else if (OptionTakesValue(name)) {
        if (i + 1 >= argc) return Fail("option --" + name + " needs a value");
        // The next argument is taken as it is, even if it starts with a dash, and is skipped by
        // the loop.
        value = argv[++i];
      }
      // A repeated option overwrites the earlier value, so the last one counts.
      args.options[name] = value;
      continue;
    }
    words.push_back(a);
  }
  if (words.empty()) {
    PrintHelp();
    return 2;
  }
  const Command* best = nullptr;
  size_t best_words = 0;
  for (const Command& c : kCommands) {
    size_t n = WordCount(c.path);
    // The longest path wins whatever the row order. For the words "desc parse x.dat", the row
    // "desc parse" has n = 2, matches and sets best_words to 2; after that only a three-word path
    // could replace it. Paths with more words than were typed are skipped, which also keeps
    // words[k] in range.
    if (n > words.size() || n <= best_words) continue;
    std::string joined = words[0];
    for (size_t k = 1; k < n; ++k) joined += " " + words[k];
    if (joined == c.path) {
      best = &c;
      best_words = n;
    }
  }
  if (best == nullptr) return Fail("unknown command '" + words[0] + "' (see tavo --help)");
  // Drops the words that named the command: "desc parse x.dat" leaves only x.dat for the handler.
  args.positional.assign(words.begin() + static_cast<long>(best_words), words.end());
  // An explicit --root wins over the environment. Even an empty one (--root=) keeps TAVO_ROOT from
  // being consulted, and then no root is set below.
  if (auto root = args.Get("root")) {
    args.root = *root;
  } else if (const char* env = std::getenv("TAVO_ROOT")) {
    args.root = env;
  }
  if (!args.root.empty()) platform::SetMachineRoot(args.root);
  // The tool calls the library as a module does, between its attach and
  // detach steps.
  StgLibraryAttach(nullptr, &kStgSettingsModuleOps);
  // The result is held so that detach runs whether the command succeeded or failed. The returns
  // above all come before the attach and need no detach.
  int rc = best->fn(args);
  StgLibraryDetach();
  return rc;
}

}  // namespace tavo_cli

int main(int argc, char** argv) { return tavo_cli::Main(argc, argv); }
