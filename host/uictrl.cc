// A "UIControl" plug-in for the plug-in checks. It answers the copy-guard
// (kind 1) and watermark (kind 2) queries as the file beside it, named as
// the module with ".answers" appended, tells: lines "copyguard N" and
// "watermark N"; without the file both answers are 0.
//
// Built with TAVO_UICTRL_NO_DISPOSE it lacks UICTRLDisposeInterface; with
// TAVO_UICTRL_REFUSE_OPEN its open slot refuses every printer.
#include <cstdint>
#include <fstream>
#include <string>

#include "common/env/ui_control_api.h"
#include "platform/base/win_types.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"

namespace {

HINSTANCE g_instance = nullptr;
int g_handle_tag = 0;

uint32_t Answer(uint32_t kind) {
  WCHAR module_path[MAX_PATH] = {};
  if (g_instance == nullptr || GetModuleFileNameW(g_instance, module_path, MAX_PATH) == 0) return 0;
  auto host = platform::MapPath(module_path);
  if (!host) return 0;
  std::ifstream in(*host + ".answers");
  std::string word;
  uint32_t value = 0;
  const char* wanted = kind == kEnvUiControlCopyGuard ? "copyguard" : "watermark";
  while (in >> word >> value)
    if (word == wanted) return value;
  return 0;
}

BOOL Open(HANDLE, void** handle) {
#ifdef TAVO_UICTRL_REFUSE_OPEN
  *handle = nullptr;
  return FALSE;
#else
  *handle = &g_handle_tag;
  return TRUE;
#endif
}

void Close(void*) {}

BOOL Query(void* handle, uint32_t kind, uint32_t* answer) {
  if (handle != &g_handle_tag || answer == nullptr) return FALSE;
  if (kind != kEnvUiControlCopyGuard && kind != kEnvUiControlWatermark) return FALSE;
  *answer = Answer(kind);
  return TRUE;
}

EnvUiControlApi g_api = {nullptr, nullptr, Open, Close, Query};

}  // namespace

TAVO_EXPORT BOOL UICTRLGetInterface(uint32_t version, EnvUiControlApi** api) {
  if (api == nullptr || version != kEnvUiControlVersion) return FALSE;
  *api = &g_api;
  return TRUE;
}

#ifndef TAVO_UICTRL_NO_DISPOSE
TAVO_EXPORT void UICTRLDisposeInterface(EnvUiControlApi*) {}
#endif

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  return TRUE;
}
