// Plug-ins other products register for the driver, by kind, in the registry
// and in "TAVOPLUG.ini" in the driver directory, and the three checks made
// with them: whether the printer is assigned to the "NerimUI" plug-in, where
// that plug-in is installed, and whether a "UIControl" plug-in takes over
// copy guard or watermark.
//
// Registrations are outside input: texts past 250 characters count as
// absent, and an install path from the INI file must stay under the driver
// directory.
#ifndef COMMON_ENV_PLUGINS_H_
#define COMMON_ENV_PLUGINS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

struct StgContext;

inline constexpr char kEnvPluginKindUiControl[] = "UIControl";
inline constexpr char kEnvPluginKindNerimUi[] = "NerimUI";
// The fixed id of the "NerimUI" plug-in.
inline constexpr char kEnvNerimUiPluginId[] = "org.tavo-project.nerimui";
inline constexpr char kEnvPluginIniName[] = "TAVOPLUG.ini";
inline constexpr WCHAR kEnvPluginRegistryRoot[] = u"Software\\HALVO\\TavoPlugins";
// Longest id, name or path taken, in characters.
inline constexpr size_t kEnvPluginTextChars = 250;

// One registered plug-in; texts are 8-bit (the ANSI code page).
struct EnvPluginEntry {
  std::string id;
  std::optional<std::string> name;
  std::optional<std::string> install_path;
  uint32_t force_raw = 0;
  uint32_t per_printer = 0;
};

// The plug-ins of one kind: registry entries first, then INI entries.
struct EnvPluginList {
  std::vector<EnvPluginEntry> entries;
};

// Null when neither source has an entry (or memory ran out). `dir` is the
// driver directory without its final backslash.
EnvPluginList* EnvLoadPluginList(const char* kind, const char* dir);
void EnvFreePluginList(EnvPluginList* list);

// The subkey names (at most 250 characters) of an open key.
std::vector<std::string> EnvEnumRegistrySubkeys(HKEY key);
// The registry entries of a kind, in subkey order.
std::vector<EnvPluginEntry> EnvReadPluginsFromRegistry(const char* kind);
// The ids of [kind] PluginID0..Count-1 of the INI file that are not empty,
// not longer than 250 characters and not in `skip` (compared without case).
std::vector<std::string> EnvReadPluginIdsFromIni(const char* kind, const std::string& ini_path,
                                                 const std::vector<std::string>& skip);
// The INI entries of the ids, with install paths under `dir`.
std::vector<EnvPluginEntry> EnvReadPluginsFromIni(const std::vector<std::string>& ids,
                                                  const char* dir, const std::string& ini_path);
void EnvFreeStringList(std::vector<std::string>* list);
bool EnvIsIdInList(const std::string& id, const std::vector<std::string>& list);

// The printer data of the printer's plug-in assignment holds the fixed
// "NerimUI" id (case-sensitive).
bool EnvIsUiPluginAssigned(StgContext* ctx);
// The "NerimUI" plug-in is registered with an install path; the path is
// copied (terminated) into `path` of `capacity` bytes when given and it fits.
bool EnvFindUiPluginPath(StgContext* ctx, char* path, size_t capacity);
// Asks every "UIControl" plug-in whether it takes over copy guard (kind 1)
// or watermark (kind 2) and sets settings 541/542, clearing 79/60 for a
// function taken over.
void EnvProbeUiControlPlugins(StgContext* ctx);

#endif  // COMMON_ENV_PLUGINS_H_
