// `tavo plugins list|check`: the registered plug-ins and the checks made
// with them.
//   list [--kind KIND]      tab-separated KIND ID NAME INSTALLPATH FORCERAW PERPRINTER
//   check --printer NAME    nerimui-assigned, nerimui-path, copy-guard, watermark
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/plugins.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {

int CmdPluginsList(const Args& args) {
  std::vector<std::string> kinds = {kEnvPluginKindUiControl, kEnvPluginKindNerimUi};
  if (const auto kind = args.Get("kind")) {
    if (*kind != kEnvPluginKindUiControl && *kind != kEnvPluginKindNerimUi)
      return UsageError("plugins list", "unknown kind: " + *kind);
    kinds = {*kind};
  }
  WCHAR dir[kEnvPathChars] = {};
  EnvGetDriverDirectoryByPrinter(nullptr, dir);
  std::u16string folder = dir;
  if (!folder.empty() && folder.back() == u'\\') folder.pop_back();
  const std::string driver_dir = Utf16ToUtf8(folder);
  for (const std::string& kind : kinds) {
    std::unique_ptr<EnvPluginList, void (*)(EnvPluginList*)> list(
        EnvLoadPluginList(kind.c_str(), driver_dir.c_str()), EnvFreePluginList);
    if (!list) continue;
    for (const EnvPluginEntry& e : list->entries) {
      std::printf("%s\t%s\t%s\t%s\t%u\t%u\n", kind.c_str(), e.id.c_str(),
                  e.name.value_or("-").c_str(), e.install_path.value_or("-").c_str(), e.force_raw,
                  e.per_printer);
    }
  }
  return kExitOk;
}

int CmdPluginsCheck(const Args& args) {
  PrinterSession session;
  if (std::string error = session.Open(*args.Get("printer")); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  char path[kEnvPathChars * 2] = {};
  std::printf("nerimui-assigned %d\n", EnvIsUiPluginAssigned(ctx) ? 1 : 0);
  std::printf("nerimui-path %s\n", EnvFindUiPluginPath(ctx, path, sizeof(path)) ? path : "-");
  EnvProbeUiControlPlugins(ctx);
  std::printf("copy-guard %u\n",
              static_cast<unsigned>(StgGetValue(ctx, kStgIdFunc2SelectUICtrlCopyGuard)));
  std::printf("watermark %u\n",
              static_cast<unsigned>(StgGetValue(ctx, kStgIdFunc2SelectUICtrlWaterMark)));
  return kExitOk;
}

}  // namespace tavo_cli
