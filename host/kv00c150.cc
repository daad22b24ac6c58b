// The terminal-server probe "KV00C150.dll" that ships in the driver
// directory. The driver loads it by path and calls its one export, which
// answers 1 when the printer is used through a terminal server.
//
// On this platform the answer is the machine fact "TerminalServer" of the
// process's machine root, returned as it is: 1 means yes, every other value
// no.
#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/files/machine.h"

TAVO_EXPORT BOOL WINAPI _IsTSE_WMICOM_TAVO_Printer_Driver() {
  const int64_t fact = platform::MachineFactInt("TerminalServer");
  return fact >= INT32_MIN && fact <= INT32_MAX ? static_cast<BOOL>(fact) : 0;
}
