// libFuzzer target: the configuration sync with a print server, with both
// sync features forced on, against the server-sync library stand-in: what
// the library answers (server types, sizes, failures, the server's name
// and version, as "sync-server.ini" programs it) and the files the flows
// download from the server (its private INI with the lists, its bidi INI)
// are of any content. Every flow ends in bounded work and a pulled devmode
// never outgrows its buffer.
//
// The first byte chooses what the rest becomes: 0 the library's program,
// 1 the server printer's private INI, 2 the server's bidi INI (bits 0-1);
// and which flow runs (bits 2-3).
#include <dlfcn.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "common/stg/module_ops.h"
#include "common/stg/snapshots.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/ui_demo.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/store/registry.h"
#include "platform/system/environment.h"
#include "ui64/setup/inst_server_sync.h"
#include "ui64/setup/inst_services.h"

namespace {

struct Server {
  std::u16string program;      // sync-server.ini beside the library
  std::u16string private_ini;  // the server printer's (this machine's data folder)
  std::u16string bidi;         // the server's bidi INI
  std::string private_bytes;
};

void Switch(const char16_t* name) {
  HKEY key = nullptr;
  const DWORD on = 1;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\HALVO\\Vantu Printer Driver", 0, nullptr, 0,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS ||
      RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&on), 4) !=
          ERROR_SUCCESS)
    fuzz_ui::Abort("no sync switch");
  RegCloseKey(key);
}

const fuzz_ui::Demo& TheDemo() {
  return fuzz_ui::TheTerminalServerDemo("tavo-fuzz-server-sync", u"5");
}

const Server& TheServer() {
  static const Server server = [] {
    Server s;
    StgContext* ctx = TheDemo().ctx;
    WCHAR system[kEnvPathChars] = {};
    if (GetSystemDirectoryW(system, kEnvPathChars) == 0) fuzz_ui::Abort("no System folder");
    const std::string system_host = fuzz_ui::HostPath(system);
    std::filesystem::create_directories(system_host);
    for (const char* name : {"DOVEZODO.dll", "DOVEZADO.dll"}) {
      const std::string host = system_host + "/" + name;
      std::filesystem::copy_file(TAVO_HOST_DOVEZODO, host,
                                 std::filesystem::copy_options::overwrite_existing);
      // The library is built for coverage too: it stays mapped for the
      // run, as libFuzzer reads its counters after every input, also after
      // a flow unloaded it.
      if (dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE) == nullptr)
        fuzz_ui::Abort("the sync library does not load");
    }
    Switch(u"KMBIDI_FLG");
    Switch(u"VOSKER_FLG");
    s.program = std::u16string(system) + u"\\sync-server.ini";
    WCHAR data[kEnvPathChars] = {};
    if (EnvGetDataDirectory(data, kEnvPathChars, ctx) == 0) fuzz_ui::Abort("no data folder");
    std::u16string folder = data;
    if (folder.back() != u'\\') folder += u'\\';
    s.private_ini = folder + ctx->model->private_ini_name;
    s.bidi = folder + u"KV00C171.ini";
    s.private_bytes =
        "[Office]\r\nCount=1\r\nPresetList0=C:\\server\\user0001.kst\r\n"
        "PresetList0Name=One\r\n[vosker]\r\nVoskerFlg=1\r\n";
    // The printer's own private INI's folder (a user's on a terminal server).
    const std::u16string own = EnvGetPrivateIniPath(ctx);
    if (!platform::EnsureParentDirs(fuzz_ui::HostPath(own))) fuzz_ui::Abort("no INI folder");
    return s;
  }();
  return server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  StgContext* ctx = TheDemo().ctx;
  if (ctx == nullptr) fuzz_ui::Abort("no demo context");
  if (size < 1) return 0;
  const Server& s = TheServer();
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const int which = (data[0] & 3) % 3;
  const int flow = (data[0] >> 2) & 3;
  fuzz_ui::Put(s.program, which == 0 ? rest : std::string_view("[Types]\r\nOffice=18\r\n"));
  fuzz_ui::Put(s.private_ini, which == 1 ? rest : std::string_view(s.private_bytes));
  fuzz_ui::Put(s.bidi, which == 2 ? rest : std::string_view("[Office]\r\nBidiFlag=1\r\n"));
  stg_test::ClearFeatureOverrides();
  // The plain sync is feature 0's, every other flow feature 7's.
  stg_test::OverrideFeatureBit(flow == 0 ? 0 : 7, true);
  StgBeginChange(ctx);
  switch (flow) {
    case 0:
      InstSyncServerConfig(ctx);
      break;
    case 1:
      InstSyncServerConfigEx(ctx);
      break;
    case 2:
      InstSyncServerConfigOnOpen(ctx, nullptr, nullptr);
      break;
    default: {
      // A devmode buffer of the module's size, guarded behind.
      std::vector<BYTE> devmode(kStgDevmodeSize + 64, 0xA5);
      uint8_t type = 0;
      InstSyncPullServerDevmode(ctx, reinterpret_cast<DEVMODEW*>(devmode.data()), &type);
      for (size_t i = kStgDevmodeSize; i < devmode.size(); ++i)
        if (devmode[i] != 0xA5) fuzz_ui::Abort("a pulled devmode past its buffer");
      break;
    }
  }
  StgEndChange(ctx, TRUE);
  stg_test::ClearFeatureOverrides();
  return 0;
}
