// libFuzzer target: base texts and update lines into one exclusive handle of
// the demo printer. The input up to its first zero byte is the base text;
// each line after it (up to LF) is an update. Every answer must be one of
// the interface's results, a stored base text must be lines of the grammar
// only, and the texts must come back whole into buffers of exactly their
// size without a byte written past them.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/devmode/library_attach.h"
#include "common/stg/module_ops.h"
#include "exclude/pjl/pjl_engine.h"
#include "exclude/pjl/pjl_exclusive.h"
#include "tests/support/demo_machine.h"

namespace {

ApiExclusiveHandle* DemoHandle() {
  static ApiExclusiveHandle* handle = []() -> ApiExclusiveHandle* {
    std::string root;
    HANDLE printer = tavo_support::InstallDemoMachine("tavo-fuzz", u"Office", &root);
    if (printer == nullptr || !StgLibraryAttach(nullptr, &kStgSettingsModuleOps)) return nullptr;
    return ApiGetExclusive("Office");
  }();
  return handle;
}

[[noreturn]] void Fault(const char* what, int value) {
  std::fprintf(stderr, "%s: %d\n", what, value);
  std::abort();
}

// The text a getter gives, checked against guard bytes.
std::string Take(ApiExclusiveHandle* handle, bool change) {
  auto call = change ? ApiGetCommandChange : [](ApiExclusiveHandle* h, int c, char* b, int* s) {
    return ApiGetCommandBase(h, c, b, s);
  };
  int size = -1;
  const int first = call(handle, 0, nullptr, &size);
  if (size < 0 || (size > 0 && first != 1) || (size == 0 && first != 0)) Fault("size", size);
  if (size == 0) return "";
  std::vector<char> buffer(static_cast<size_t>(size) + 16, '\x5A');
  if (call(handle, size, buffer.data(), &size) != 0) Fault("copy", size);
  for (size_t i = static_cast<size_t>(size); i < buffer.size(); ++i)
    if (buffer[i] != '\x5A') Fault("written past the buffer", static_cast<int>(i));
  if (buffer[static_cast<size_t>(size) - 1] != '\0' ||
      std::strlen(buffer.data()) + 1 != static_cast<size_t>(size))
    Fault("length", size);
  return buffer.data();
}

void CheckLines(const std::string& text) {
  char name[kApiPjlTokenBytes];
  char value[kApiPjlTokenBytes];
  const char* p = text.c_str();
  for (int used; (used = ApiParseSetLine(p, name, value)) != 0; p += used)
    if (used < 0) Fault("stored text does not parse", static_cast<int>(p - text.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ApiExclusiveHandle* handle = DemoHandle();
  if (handle == nullptr) std::abort();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t zero = input.find('\0');
  const std::string base = input.substr(0, zero);
  int change_size = -1;
  const int result = ApiSetCommandBase(handle, base.c_str(), &change_size);
  if (result < -2 || result > 1) Fault("base result", result);
  CheckLines(Take(handle, false));
  CheckLines(Take(handle, true));
  if (zero == std::string::npos) return 0;
  for (size_t at = zero + 1; at < input.size();) {
    size_t end = input.find('\n', at);
    end = end == std::string::npos ? input.size() : end + 1;
    const std::string line = input.substr(at, end - at);
    at = end;
    const int update = ApiUpdateCommand(handle, line.c_str(), &change_size);
    if (update < -1 || update > 1) Fault("update result", update);
    CheckLines(Take(handle, false));
    CheckLines(Take(handle, true));
  }
  return 0;
}
