// The `tavo` process of the command-line tests: the shipped command, with
// the syncs of the machine roots the tests throw away skipped. Nothing but
// this program turns them off, so a child it starts syncs as shipped.
#include "platform/files/interrupt_cleanup.h"
#include "platform/files/sync_switch.h"
#include "tools/core/cli.h"

int main(int argc, char** argv) {
  platform::InstallInterruptCleanup();
  platform::test::SkipSyncs(true);
  return tavo_cli::Main(argc, argv);
}
