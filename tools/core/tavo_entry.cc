// The `tavo` process; the command itself is tavo_main.cc, which the tests
// also call in their own process.
#include "tools/core/cli.h"

int main(int argc, char** argv) { return tavo_cli::Main(argc, argv); }
