// `tavo machine init` and `tavo printer list`.
#include "tools/commands.h"

namespace tavo_cli {

int CmdMachineInit(const Args&) { return Fail("machine init: not yet available"); }
int CmdPrinterList(const Args&) { return Fail("printer list: not yet available"); }

}  // namespace tavo_cli
