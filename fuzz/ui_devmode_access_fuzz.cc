// Fuzz target: devmodes from outside read by the user-interface module's
// member getters. The bytes are copied into a buffer of exactly their size,
// so a read past it is caught by the sanitizer. Whatever the bytes, a
// private member reads 0 unless the devmode has this driver's layout, and
// the private part, when given, lies inside the buffer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/devmode/private_devmode.h"
#include "ui64/core/ui_devmode_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 14) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  const auto* dm = reinterpret_cast<const DEVMODEW*>(bytes.empty() ? nullptr : bytes.data());
  const bool own = dm != nullptr && StgCheckDevmode(dm, size).level >= kStgDevmodeSameSize;
  const BYTE* priv = DlgGetPrivateDevmode(dm, size);
  if ((priv != nullptr) != own) std::abort();
  if (priv != nullptr && priv != bytes.data() + kStgPublicDevmodeSize) std::abort();
  if (!own && (DlgGetMachineTypeBits(dm, size) != 0 || DlgGetNupPostKind(dm, size) != 0))
    std::abort();
  DlgGetDevmodeColor(dm, size);
  return 0;
}
