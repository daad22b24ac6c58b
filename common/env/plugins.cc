/*
 * Gathers the plug-ins of one kind from the registry and from an INI file, and answers questions
 * about them for a printer. EnvLoadPluginList merges the two sources: registry subkeys come first,
 * then the INI ids the registry did not supply. The path lookup and the UI control probe each
 * build a fresh list per call, so nothing is cached here between calls. Whether a plug-in is
 * assigned is read from the printer's data alone, without the list. Ids and paths are held in the
 * ANSI code page and widened for the wide calls.
 */
#include "common/env/plugins.h"

#include <cstring>
#include <memory>
#include <new>

#include "common/env/directories.h"
#include "common/env/ui_control_api.h"
#include "common/stg/context.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/spool/spooler.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "platform/system/codepage.h"
#include "platform/system/module.h"

namespace {

// One more than the text limit, so a text that is too long can be told from one that just fits:
// with a limit of 250, a reader that gets 251 refuses it instead of keeping a cut text.
constexpr DWORD kNameBufferChars = kEnvPluginTextChars + 1;
// A "Count" past this is not believed: no INI file lists that many ids, and
// each key costs a read of the file.
constexpr UINT kMaxIniCount = 1024;
// A size in bytes, as GetPrinterDataW takes it: 260 bytes hold 130 WCHARs.
constexpr DWORD kAssignmentBytes = 260;

// The length of -1 makes both calls count the terminator, so the last byte is cut off again: "abc"
// reports 4 bytes and ends up with size 3. A failed conversion gives an empty string.
std::string ToAnsi(LPCWSTR text) {
  const int bytes = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return {};
  std::string out(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, out.data(), bytes, nullptr, nullptr);
  out.resize(static_cast<size_t>(bytes) - 1);
  return out;
}

std::u16string FromAnsi(const std::string& text) {
  const int chars = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (chars <= 0) return {};
  std::u16string out(static_cast<size_t>(chars), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), chars);
  out.resize(static_cast<size_t>(chars) - 1);
  return out;
}

// Folds only A to Z, byte by byte, so the result does not depend on the locale; bytes outside
// ASCII must match exactly.
bool IEqual(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::u16string KindKey(const char* kind) {
  return std::u16string(kEnvPluginRegistryRoot) + u"\\" + FromAnsi(kind);
}

// A string value of at most 250 characters, else none.
std::optional<std::string> RegistryText(HKEY key, LPCWSTR name) {
  WCHAR buffer[kNameBufferChars + 1] = {};
  DWORD type = 0;
  // One WCHAR less than the buffer holds, which leaves room for the terminator set below: the
  // registry may return a string stored without one.
  DWORD size = kNameBufferChars * sizeof(WCHAR);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) !=
          ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ))
    return std::nullopt;
  buffer[kNameBufferChars] = 0;
  std::string text = ToAnsi(buffer);
  // The limit counts ANSI bytes, not characters: in a double-byte code page 126 two-byte
  // characters make 252 bytes and are refused.
  if (text.size() > kEnvPluginTextChars) return std::nullopt;
  return text;
}

// Gives 0 for a missing value and for one that is not exactly four bytes long, so callers cannot
// tell these from a stored 0. The value's type is not looked at.
uint32_t RegistryNumber(HKEY key, LPCWSTR name) {
  DWORD value = 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) !=
          ERROR_SUCCESS ||
      size != sizeof(value))
    return 0;
  return value;
}

// An INI text of 1 to 250 characters, else none.
std::optional<std::string> IniText(const char* section, const char* key, const std::string& ini) {
  char buffer[kNameBufferChars + 1] = {};
  const DWORD got = GetPrivateProfileStringA(section, key, "", buffer, sizeof(buffer), ini.c_str());
  // A value that does not fit is cut to the buffer size less one, here 251 characters, which is
  // over the limit, so a cut text is refused and not used in part.
  if (got == 0 || got > kEnvPluginTextChars) return std::nullopt;
  return std::string(buffer, got);
}

// An INI install path stays under the driver directory: no drive, no root,
// no ".." component.
bool IsContainedRelativePath(const std::string& path) {
  if (path.size() >= 2 && path[1] == ':') return false;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return false;
  size_t start = 0;
  // Only a whole component equal to ".." is refused: "a\..\b" fails at its second component, while
  // "a..b" passes. When no separator is left, end becomes the size and start moves past it, which
  // ends the loop.
  while (start <= path.size()) {
    size_t end = path.find_first_of("\\/", start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string DriverDirectoryAnsi(StgContext* ctx) {
  std::u16string dir = EnvGetDriverDirectory(ctx);
  // Callers append their own backslash before a file name, so a trailing one is dropped here.
  if (!dir.empty() && dir.back() == u'\\') dir.pop_back();
  return ToAnsi(dir.c_str());
}

}  // namespace

bool EnvIsIdInList(const std::string& id, const std::vector<std::string>& list) {
  for (const std::string& s : list)
    if (IEqual(s, id)) return true;
  return false;
}

void EnvFreeStringList(std::vector<std::string>* list) {
  // Swapping with an empty temporary gives the memory back too; clear() would keep the capacity.
  if (list != nullptr) std::vector<std::string>().swap(*list);
}

std::vector<std::string> EnvEnumRegistrySubkeys(HKEY key) {
  std::vector<std::string> names;
  DWORD count = 0;
  if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr) != ERROR_SUCCESS)
    return names;
  for (DWORD i = 0; i < count; ++i) {
    WCHAR name[kNameBufferChars] = {};
    // RegEnumKeyExW overwrites this with the length it found, so it must be set to the full buffer
    // size again for each subkey.
    DWORD chars = kNameBufferChars;
    if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;  // longer than the buffer, or gone meanwhile
    std::string id = ToAnsi(name);
    if (!id.empty() && id.size() <= kEnvPluginTextChars) names.push_back(std::move(id));
  }
  return names;
}

std::vector<EnvPluginEntry> EnvReadPluginsFromRegistry(const char* kind) {
  std::vector<EnvPluginEntry> entries;
  HKEY root = nullptr;
  // Reading needs no more: a plain user keeps the registry source.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, KindKey(kind).c_str(), 0, KEY_READ, &root) != ERROR_SUCCESS)
    return entries;
  for (const std::string& id : EnvEnumRegistrySubkeys(root)) {
    HKEY sub = nullptr;
    if (RegOpenKeyExW(root, FromAnsi(id).c_str(), 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
    EnvPluginEntry e;
    e.id = id;
    // A missing name or path does not drop the entry; the field just stays empty. The path is
    // taken as stored, not joined to a directory as an INI path is.
    e.name = RegistryText(sub, u"Name");
    e.install_path = RegistryText(sub, u"InstallPath");
    e.force_raw = RegistryNumber(sub, u"ForceRAW");
    e.per_printer = RegistryNumber(sub, u"PerPrinter");
    RegCloseKey(sub);
    entries.push_back(std::move(e));
  }
  RegCloseKey(root);
  return entries;
}

std::vector<std::string> EnvReadPluginIdsFromIni(const char* kind, const std::string& ini_path,
                                                 const std::vector<std::string>& skip) {
  std::vector<std::string> ids;
  UINT count = GetPrivateProfileIntA(kind, "Count", 0, ini_path.c_str());
  if (count > kMaxIniCount) count = kMaxIniCount;
  for (UINT i = 0; i < count; ++i) {
    const std::string key = "PluginID" + std::to_string(i);
    std::optional<std::string> id = IniText(kind, key.c_str(), ini_path);
    // A missing or overlong id leaves a gap and the later numbers are still read. Only `skip` is
    // compared, so an id the INI lists twice is returned twice.
    if (id && !EnvIsIdInList(*id, skip)) ids.push_back(std::move(*id));
  }
  return ids;
}

std::vector<EnvPluginEntry> EnvReadPluginsFromIni(const std::vector<std::string>& ids,
                                                  const char* dir, const std::string& ini_path) {
  std::vector<EnvPluginEntry> entries;
  for (const std::string& id : ids) {
    EnvPluginEntry e;
    e.id = id;
    e.name = IniText(id.c_str(), "Name", ini_path);
    char path[kNameBufferChars + 1] = {};
    const DWORD got = GetPrivateProfileStringA(id.c_str(), "InstallPath", "", path, sizeof(path),
                                               ini_path.c_str());
    // A path that was cut or leads out of `dir` leaves install_path unset, but the entry stays in
    // the list. With "C:\drv" as `dir`, "sub\x.dll" becomes "C:\drv\sub\x.dll".
    if (got <= kEnvPluginTextChars && IsContainedRelativePath(std::string(path, got)))
      e.install_path = std::string(dir) + "\\" + std::string(path, got);
    e.force_raw = GetPrivateProfileIntA(id.c_str(), "ForceRAW", 0, ini_path.c_str());
    e.per_printer = GetPrivateProfileIntA(id.c_str(), "PerPrinter", 0, ini_path.c_str());
    entries.push_back(std::move(e));
  }
  return entries;
}

// The caller owns the result and frees it with EnvFreePluginList. Null stands for a null argument,
// for no plug-in in either source and for memory running out, so callers treat them alike.
EnvPluginList* EnvLoadPluginList(const char* kind, const char* dir) {
  if (kind == nullptr || dir == nullptr) return nullptr;
  try {
    auto list = std::make_unique<EnvPluginList>();
    list->entries = EnvReadPluginsFromRegistry(kind);
    // These ids are skipped in the INI, which gives the registry precedence. The comparison
    // ignores ASCII case, so a registry "Abc" hides an INI "abc".
    std::vector<std::string> registry_ids;
    for (const auto& e : list->entries) registry_ids.push_back(e.id);
    const std::string ini = std::string(dir) + "\\" + kEnvPluginIniName;
    const std::vector<std::string> ini_ids = EnvReadPluginIdsFromIni(kind, ini, registry_ids);
    for (auto& e : EnvReadPluginsFromIni(ini_ids, dir, ini)) list->entries.push_back(std::move(e));
    if (list->entries.empty()) return nullptr;
    return list.release();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void EnvFreePluginList(EnvPluginList* list) { delete list; }

bool EnvIsUiPluginAssigned(StgContext* ctx) {
  if (ctx == nullptr) return false;
  DWORD count = 0;
  DWORD type = 0;
  DWORD needed = 0;
  if (GetPrinterDataW(ctx->printer, u"PluginIDCount", &type, reinterpret_cast<LPBYTE>(&count),
                      sizeof(count), &needed) != ERROR_SUCCESS)
    return false;
  const std::u16string fixed = FromAnsi(kEnvNerimUiPluginId);
  // The count is only an upper bound: the first entry that cannot be read ends the search with
  // false, even if later ones exist. Unlike the list lookups, the id comparison below is
  // case-sensitive.
  for (DWORD i = 0; i < count; ++i) {
    WCHAR value[kAssignmentBytes / sizeof(WCHAR) + 1] = {};
    WCHAR name[32] = {};
    WFormat(name, 32, u"PluginID%lu", static_cast<unsigned long>(i));
    if (GetPrinterDataW(ctx->printer, name, &type, reinterpret_cast<LPBYTE>(value),
                        kAssignmentBytes, &needed) != ERROR_SUCCESS)
      return false;
    value[kAssignmentBytes / sizeof(WCHAR)] = 0;  // a full buffer has no terminator of its own
    if (fixed == value) return true;
  }
  return false;
}

// A null `path` only asks whether the plug-in has an install path. The first entry with the id
// decides, and without a path the answer is false.
bool EnvFindUiPluginPath(StgContext* ctx, char* path, size_t capacity) {
  if (ctx == nullptr) return false;
  const std::string dir = DriverDirectoryAnsi(ctx);
  std::unique_ptr<EnvPluginList> list(EnvLoadPluginList(kEnvPluginKindNerimUi, dir.c_str()));
  if (!list) return false;
  for (const EnvPluginEntry& e : list->entries) {
    if (!IEqual(e.id, kEnvNerimUiPluginId)) continue;
    if (!e.install_path) return false;
    if (path != nullptr) {
      // The terminator is copied too, so a path of 20 characters needs a capacity of at least 21.
      if (e.install_path->size() >= capacity) return false;
      std::memcpy(path, e.install_path->c_str(), e.install_path->size() + 1);
    }
    return true;
  }
  return false;
}

void EnvProbeUiControlPlugins(StgContext* ctx) {
  if (ctx == nullptr) return;
  bool copy_guard = false;
  bool watermark = false;
  const std::string dir = DriverDirectoryAnsi(ctx);
  std::unique_ptr<EnvPluginList> list(EnvLoadPluginList(kEnvPluginKindUiControl, dir.c_str()));
  // A null list is replaced by an empty one, so the settings at the end are still written, both as
  // 0.
  for (const EnvPluginEntry& e : list ? list->entries : std::vector<EnvPluginEntry>{}) {
    if (!e.install_path) continue;
    HMODULE module = LoadLibraryW(FromAnsi(*e.install_path).c_str());
    if (module == nullptr) continue;
    auto get_interface = reinterpret_cast<EnvUiControlGetInterfaceFn>(
        GetProcAddress(module, kEnvUiControlGetInterfaceName));
    auto dispose = reinterpret_cast<EnvUiControlDisposeInterfaceFn>(
        GetProcAddress(module, kEnvUiControlDisposeInterfaceName));
    EnvUiControlApi* api = nullptr;
    // Both exports are required before an interface is requested, since one that was obtained must
    // also be given back.
    if (get_interface != nullptr && dispose != nullptr &&
        get_interface(kEnvUiControlVersion, &api) && api != nullptr) {
      void* handle = nullptr;
      if (api->open != nullptr && api->close != nullptr && api->query != nullptr &&
          api->open(ctx->printer, &handle) && handle != nullptr) {
        uint32_t answer = 0;
        // One plug-in answering yes is enough: once a flag is set, later plug-ins are not asked
        // that question again.
        if (!copy_guard && api->query(handle, kEnvUiControlCopyGuard, &answer) && answer != 0)
          copy_guard = true;
        // Reset so that the answer to the first query cannot count as the answer to the second.
        answer = 0;
        if (!watermark && api->query(handle, kEnvUiControlWatermark, &answer) && answer != 0)
          watermark = true;
        // The order matters: the handle is closed through the interface, the interface is disposed
        // of through the module's export, and only then may the module be unloaded, as its code
        // runs in both calls.
        api->close(handle);
      }
      dispose(api);
    }
    FreeLibrary(module);
  }
  // The two UI control settings are written either way, so a result from an earlier probe does not
  // linger. Their FuncSelect counterparts are only ever cleared here; when no plug-in answers yes
  // they keep their value.
  StgSetValue(ctx, kStgIdFunc2SelectUICtrlCopyGuard, copy_guard ? 1 : 0);
  if (copy_guard) StgSetValue(ctx, kStgIdFuncSelectCopyProtect, 0);
  StgSetValue(ctx, kStgIdFunc2SelectUICtrlWaterMark, watermark ? 1 : 0);
  if (watermark) StgSetValue(ctx, kStgIdFuncSelectWaterMark, 0);
}
