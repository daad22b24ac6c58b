// The terminal-server probe "KV00C150.dll" that ships in the driver
// directory. The driver loads it by path and calls its one export, which
// answers 1 when the printer is used through a terminal server.
//
// On this platform the answer is the machine fact "TerminalServer" as the
// machine root names it (TAVO_ROOT), returned as it is: 1 means yes, every
// other value no. The module carries its own copy of the platform layer.
#include <cstdint>

#include "platform/files/machine.h"
#include "platform/base/win_types.h"

TAVO_EXPORT BOOL WINAPI _IsTSE_WMICOM_TAVO_Printer_Driver() {
  // The module may stay mapped between loads: read the root and its facts
  // afresh on every call.
  platform::SetMachineRoot("");
  const int64_t fact = platform::MachineFactInt("TerminalServer");
  return fact >= INT32_MIN && fact <= INT32_MAX ? static_cast<BOOL>(fact) : 0;
}
