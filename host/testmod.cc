// A small module for the platform's module-loading tests.
//
// With TAVO_TESTMOD_NO_DLLMAIN defined it is built without an entry point.
// Otherwise DllMain appends "attach" / "detach" lines to the file named by the
// environment variable TAVO_TESTMOD_LOG (when set), so a test can see both
// calls even after the module is gone, and refuses to attach when
// TAVO_TESTMOD_FAIL_ATTACH is "1".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/base/win_types.h"

namespace {

HINSTANCE g_instance = nullptr;

}  // namespace

TAVO_EXPORT int TestModAnswer() { return 42; }

// The module handle DllMain received (null without DllMain).
TAVO_EXPORT HINSTANCE TestModInstance() { return g_instance; }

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
