// A small module for the platform's module-loading tests.
//
// With TAVO_TESTMOD_NO_DLLMAIN defined it is built without an entry point.
// Otherwise DllMain appends "attach" / "detach" lines to the file named by the
// environment variable TAVO_TESTMOD_LOG (when set), so a test can see both
// calls even after the module is gone, and refuses to attach when
// TAVO_TESTMOD_FAIL_ATTACH is "1".
//
// Its other exports use the process's platform layer the way a driver module
// does: through the caller's printer handles, last error and machine root.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/spool/spooler.h"

namespace {

HINSTANCE g_instance = nullptr;

}  // namespace

TAVO_EXPORT int TestModAnswer() { return 42; }

// The module handle DllMain received (null without DllMain).
TAVO_EXPORT HINSTANCE TestModInstance() { return g_instance; }

// Copies the name of an open printer, as GetPrinterW level 2 gives it, into
// name (cch characters with the terminator). FALSE with the last error: the
// spooler's, or ERROR_INSUFFICIENT_BUFFER when the name does not fit.
TAVO_EXPORT BOOL WINAPI TestModPrinterName(HANDLE printer, LPWSTR name, DWORD cch) {
  DWORD needed = 0;
  if (GetPrinterW(printer, 2, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return FALSE;
  // Pointer-aligned, as the record at its start needs.
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  auto* bytes = reinterpret_cast<LPBYTE>(buffer.data());
  if (!GetPrinterW(printer, 2, bytes, needed, &needed)) return FALSE;
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(bytes);
  const size_t length = WStrLen(info->pPrinterName);
  if (name == nullptr || length >= cch) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  WStrCopy(name, cch, info->pPrinterName);
  return TRUE;
}

// Copies the machine root this module sees (UTF-8, terminated) into root,
// which holds cch bytes; returns its length, or 0 when it does not fit.
TAVO_EXPORT DWORD TestModMachineRoot(char* root, DWORD cch) {
  const std::string seen = platform::MachineRoot();
  if (root == nullptr || seen.size() >= cch) return 0;
  std::memcpy(root, seen.c_str(), seen.size() + 1);
  return static_cast<DWORD>(seen.size());
}

#ifndef TAVO_TESTMOD_NO_DLLMAIN

namespace {

void Log(const char* line) {
  const char* path = std::getenv("TAVO_TESTMOD_LOG");
  if (path == nullptr || *path == '\0') return;
  if (std::FILE* f = std::fopen(path, "a")) {
    std::fputs(line, f);
    std::fclose(f);
  }
}

}  // namespace

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    Log("attach\n");
    const char* fail = std::getenv("TAVO_TESTMOD_FAIL_ATTACH");
    if (fail != nullptr && std::strcmp(fail, "1") == 0) return FALSE;
    g_instance = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    Log("detach\n");
    g_instance = nullptr;
  }
  return TRUE;
}

#endif  // TAVO_TESTMOD_NO_DLLMAIN
