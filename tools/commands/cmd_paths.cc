// `tavo paths [--printer NAME]`: the folders and INI files the settings
// library resolves on this machine, for one printer when one is named.
#include <cstdio>
#include <string>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/stg/context.h"
#include "platform/base/wstr.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// A null value prints as an empty one, so the key still has its line, for example "model_ini=".
void Line(const char* name, LPCWSTR value) {
  std::printf("%s=%s\n", name, Utf16ToUtf8(value != nullptr ? value : u"").c_str());
}

// Folder + "\" + name, or empty when there is no folder.
std::u16string InFolder(LPCWSTR folder, LPCWSTR name) {
  if (folder == nullptr || folder[0] == 0) return u"";
  std::u16string path = folder;
  // The check above guarantees a non-empty path, which back() needs. "C:\d" and "C:\d\" both give
  // "C:\d\x.ini" for the name x.ini.
  if (path.back() != u'\\') path += u'\\';
  return path + name;
}

}  // namespace

namespace {

void MachineLines() {
  WCHAR buf[kEnvPathChars];
  EnvGetSystemDirectory(buf, kEnvPathChars);
  Line("system_directory", buf);
  EnvGetWindowsDirectory(buf, kEnvPathChars);
  Line("windows_directory", buf);
}

}  // namespace

int CmdPaths(const Args& args) {
  WCHAR buf[kEnvPathChars];
  auto name = args.Get("printer");
  if (!name) {
    MachineLines();
    // No printer: what a printer that is no connection would get.
    EnvGetDriverDirectoryByPrinter(nullptr, buf);
    Line("driver_directory", buf);
    EnvGetDataDirectoryByPrinter(buf, kEnvPathChars, nullptr);
    Line("data_directory", buf);
    // A second buffer is needed here: buf must keep the data directory, because the INI lines
    // below are built from it.
    WCHAR user[kEnvPathChars];
    EnvGetUserDataDirByPrinter(user, kEnvPathChars, nullptr);
    Line("user_data_directory", user);
    Line("private_ini", InFolder(buf, EnvPrivateIni).c_str());
    Line("preferences_ini", InFolder(buf, EnvPreferencesIni).c_str());
    Line("bidi_ini", InFolder(buf, EnvBidiIni).c_str());
    Line("printer_settings_text", InFolder(buf, kEnvPrinterSettingsText).c_str());
    return kExitOk;
  }

  // ctx and printer are taken from this session and used until the function returns, so it has to
  // stay in scope. A failed open returns before a single line is printed.
  PrinterSession session;
  if (std::string error = session.Open(*name); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  HANDLE printer = session.handle();
  MachineLines();
  Line("driver_directory", EnvGetDriverDirectory(ctx));
  // From here on buf is reused by one call after another. Each result is printed before the next
  // call overwrites it, so keep each pair of lines together.
  EnvGetDataDirectory(buf, kEnvPathChars, ctx);
  Line("data_directory", buf);
  EnvGetUserDataDirByPrinter(buf, kEnvPathChars, printer);
  Line("user_data_directory", buf);
  Line("private_ini", EnvGetPrivateIniPath(ctx));
  Line("model_ini", EnvGetModelIniPath(ctx));
  // Unlike the branch without a printer, which joins folder and name itself, this asks the library
  // to resolve the file for ctx.
  Line("preferences_ini", EnvGetDataFilePath(buf, kEnvPathChars, EnvPreferencesIni, ctx));
  Line("bidi_ini", EnvGetDataFilePath(buf, kEnvPathChars, EnvBidiIni, ctx));
  Line("printer_settings_text",
       EnvGetDataFilePath(buf, kEnvPathChars, kEnvPrinterSettingsText, ctx));
  Line("plugin_ini", EnvGetDriverDirectoryFile(ctx, kEnvPluginIni));
  Line("language_resource", EnvGetLanguageResourcePath(ctx));
  return kExitOk;
}

}  // namespace tavo_cli
