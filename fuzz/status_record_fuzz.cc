// libFuzzer target: status records of a companion tool set and read through
// the driver interface on a handle of the demo printer at level 16. The
// input gives the code, the caller's version for the get, the set mode and
// the record's bytes; each record lies in a buffer exactly as long as its
// version's documented size (a newer record than the driver's: the
// driver's size), and the change bitmap in one of the level's
// size, so a read or write past either is caught. Every input must be set,
// refused or read without touching anything beyond those buffers, and a
// refused set must leave the change bitmap zero.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/stg/module_ops.h"
#include "exclude/driver/api_driver.h"
#include "exclude/status/api_status.h"
#include "platform/files/file.h"
#include "platform/files/machine.h"
#include "tests/support/demo_machine.h"

namespace {

// One machine root and one handle for the whole run.
uint32_t DemoHandle() {
  static uint32_t handle = []() -> uint32_t {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return 0;
    const auto ini =
        platform::MapPath(u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\KV3FE172.ini");
    if (!ini || !platform::EnsureParentDirs(*ini) ||
        !platform::WriteFileAtomic(*ini, "[TAVOAPI]\r\nTAVOAPIVer=16\r\n"))
      return 0;
    ApiStartDriverInterface();
    const uint32_t h = ApiEnable("Office");
    const ApiInitInfo info{0, 16};
    ApiInit(1, &info);
    return h;
  }();
  return handle;
}

// The codes the tables have, and a few they do not.
uint32_t PickCode(uint16_t raw) {
  static const std::vector<uint32_t> codes = [] {
    std::vector<uint32_t> c;
    for (uint32_t i = 0; i <= 80; ++i) c.push_back(i);
    for (uint32_t i = 256; i <= 270; ++i) c.push_back(i);
    c.push_back(0xFFFF);
    return c;
  }();
  return codes[raw % codes.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint32_t handle = DemoHandle();
  if (handle == 0) std::abort();
  if (size < 4) return 0;
  uint16_t raw_code;
  std::memcpy(&raw_code, data, 2);
  const uint32_t code = PickCode(raw_code);
  const uint32_t get_version = data[2] % 4;
  const int32_t mode = data[3] % 3;
  data += 4;
  size -= 4;

  // The set: the record's own version field decides its documented size; a
  // record newer than the driver's is read in the driver's layout, so it
  // holds at least the driver's size.
  uint32_t record_version = 0;
  std::memcpy(&record_version, data, size < 4 ? size : 4);
  const uint32_t own = ApiDocumentedRecordSize(code, record_version);
  const uint32_t driver = ApiDocumentedRecordSize(code, 0);
  std::vector<uint8_t> record(own > driver ? own : driver, 0);
  if (record.size() < 4) record.resize(4);  // a record always has its version
  std::memcpy(record.data(), data, size < record.size() ? size : record.size());
  std::vector<uint8_t> changes(ApiChangeBitmapBytes(), 0xA5);
  const int32_t set =
      ApiSetStatus(handle, static_cast<int32_t>(code), record.data(), changes.data(), mode);
  if (set == -1) {
    for (uint8_t b : changes)
      if (b != 0 && b != 0xA5) {
        std::fprintf(stderr, "a refused set of %u left bits in the change bitmap\n", code);
        std::abort();
      }
  }

  // The get, with the caller's version, into the same input's bytes.
  std::vector<uint8_t> got(ApiDocumentedRecordSize(code, get_version), 0);
  if (got.size() < 4) got.resize(4);
  std::memcpy(got.data(), data, size < got.size() ? size : got.size());
  ApiGetStatus(handle, static_cast<int32_t>(code), got.data(), get_version);
  return 0;
}
