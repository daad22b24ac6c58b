// The `tavo` process; the command itself is tavo_main.cc, which the tests
// also call in their own process.
#include "platform/files/interrupt_cleanup.h"
#include "tools/core/cli.h"

int main(int argc, char** argv) {
  // A Ctrl-C or kill takes the job files and temporaries of the run along.
  platform::InstallInterruptCleanup();
  return tavo_cli::Main(argc, argv);
}
