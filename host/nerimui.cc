// A "NerimUI" plug-in for the device sheet's plug-in page. It logs every
// description it gets to "nerimui.log" beside it:
//   record size N printer NAME may-change C colour K auth A models X Y Z
// and makes its page from the template 7100 of the resource file beside it
// (its own name with ".RES" for the extension), caption "Plug-in stand-in".
//
// Builds: TAVO_NERIMUI_REFUSE refuses every interface,
// TAVO_NERIMUI_NULL_HANDLE gives no plug-in handle, TAVO_NERIMUI_FAIL_PAGE
// fails the page, TAVO_NERIMUI_NO_DISPOSE lacks TBUIDisposeInterface.
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "common/env/ui_plugin_api.h"
#include "platform/base/win_types.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/module.h"
#include "platform/user/prop_sheet.h"

namespace {

#ifdef TAVO_NERIMUI_REFUSE
constexpr bool kRefuse = true;
#else
constexpr bool kRefuse = false;
#endif
#ifdef TAVO_NERIMUI_NULL_HANDLE
constexpr bool kNullHandle = true;
#else
constexpr bool kNullHandle = false;
#endif
#ifdef TAVO_NERIMUI_FAIL_PAGE
constexpr bool kFailPage = true;
#else
constexpr bool kFailPage = false;
#endif

constexpr WORD kPageTemplate = 7100;
constexpr uint32_t kPageFailCode = 5;

HINSTANCE g_instance = nullptr;
HMODULE g_resources = nullptr;
int g_handle_tag = 0;

std::u16string ModulePath() {
  WCHAR path[MAX_PATH] = {};
  if (g_instance == nullptr || GetModuleFileNameW(g_instance, path, MAX_PATH) == 0) return u"";
  return path;
}

void Log(const std::string& line) {
  const std::u16string path = ModulePath();
  const size_t slash = path.find_last_of(u"\\/");
  if (slash == std::u16string::npos) return;
  const std::optional<std::string> host =
      platform::MapPath(path.substr(0, slash + 1) + u"nerimui.log");
  if (host) std::ofstream(*host, std::ios::app) << line << '\n';
}

HMODULE Resources() {
  if (g_resources != nullptr) return g_resources;
  std::u16string path = ModulePath();
  const size_t dot = path.find_last_of(u'.');
  if (dot == std::u16string::npos) return nullptr;
  path = path.substr(0, dot) + u".RES";
  g_resources = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return g_resources;
}

INT_PTR CALLBACK PageProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

uint32_t Create(void** plugin) {
  *plugin = kNullHandle ? nullptr : &g_handle_tag;
  Log("create");
  return 0;
}

void Destroy(void* plugin) { Log(plugin == &g_handle_tag ? "destroy" : "destroy unknown"); }

uint32_t CreatePage(const EnvUiPluginRecord* r, void** page, void* plugin) {
  if (r == nullptr || page == nullptr || plugin != &g_handle_tag) return 1;
  *page = nullptr;
  Log("record size " + std::to_string(r->size) + " printer " +
      (r->printer_name != nullptr ? Utf16ToUtf8(r->printer_name) : std::string("-")) +
      " may-change " + std::to_string(r->may_change) + " colour " +
      std::to_string(r->colour_model) + " auth " + std::to_string(r->auth_mode) + " models " +
      std::to_string(r->model_value[0]) + " " + std::to_string(r->model_value[1]) + " " +
      std::to_string(r->model_value[2]));
  if (kFailPage) return kPageFailCode;
  HMODULE resources = Resources();
  if (resources == nullptr) return kPageFailCode;
  PROPSHEETPAGEW p{};
  p.dwSize = sizeof(p);
  p.hInstance = resources;
  p.pszTemplate = MAKEINTRESOURCEW(kPageTemplate);
  p.pfnDlgProc = PageProc;
  HPROPSHEETPAGE handle = CreatePropertySheetPageW(&p);
  if (handle == nullptr) return kPageFailCode;
  *page = handle;
  return 0;
}

EnvUiPluginApi g_api = {nullptr, Create, Destroy, CreatePage};

}  // namespace

TAVO_EXPORT uint32_t TBUIGetInterface(uint32_t id, EnvUiPluginApi** api) {
  Log("get-interface " + std::to_string(id));
  if (kRefuse || api == nullptr || id != kEnvUiPluginInterfaceId) return 1;
  *api = &g_api;
  return 0;
}

#ifndef TAVO_NERIMUI_NO_DISPOSE
TAVO_EXPORT void TBUIDisposeInterface(EnvUiPluginApi*) { Log("dispose"); }
#endif

TAVO_EXPORT BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) g_instance = instance;
  if (reason == DLL_PROCESS_DETACH && g_resources != nullptr) {
    FreeLibrary(g_resources);
    g_resources = nullptr;
  }
  return TRUE;
}
