// `tavo setup show`: what per-printer setup left for a printer, read from
// the stores alone (the data folder's records, printer data, HKLM and the
// private INI); nothing is changed.
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "common/env/bidi_store.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/user_code.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/files/file_records.h"
#include "platform/store/ini.h"
#include "platform/store/registry.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"
#include "ui64/setup/inst_directives.h"
#include "ui64/setup/inst_environment.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_model_db.h"
#include "ui64/setup/inst_package.h"
#include "ui64/setup/inst_printer_data.h"
#include "ui64/setup/inst_user_ini.h"

namespace tavo_cli {
namespace {

constexpr char kAbsent[] = "-";
// A value up to this size is shown; a longer one is cut in the hex form.
constexpr DWORD kShownBytes = 1024;

// The printer-data values setup writes or reads, in the order shown.
const char16_t* const kPlainValues[] = {
    kInstPrinterNameValue,
    kInstDriverNameValue,
    kInstOutputLibraryValue,
    kInstPrivateIniValue,
    kInstGraphicsFileValue,
    kInstSettingsFileValue,
    kInstHelpFileValue,
    kInstLogFileValue,
    kInstPermissionValue,
    kInstCapabilityValue,
    u"DefFontTableNum",
    u"LastFontTableNum",
    kInstBatchInstallDoneValue,
    u"BidiFlag",
    u"BidiExFlag",
    u"BidiFunc",
    kInstClientFolderValue,
    kInstSpoolFolderValue,
    kEnvPresetRefreshValue,
};

// The markers install directives leave in the printer's "TAVO.ini" section.
const char16_t* const kBundleIniKeys[] = {kInstDefaultKstNameKey, kInstBatchInstallDoneValue,
                                          kInstDrvInstSetKey};

// The install keys of the private INI.
const char16_t* const kInstallKeys[] = {
    u"PackInstallDone", u"DrvInstVersion",   u"DefaultKst",          u"BatchInstKst",
    u"PresetRefresh",   u"KstVersion",       u"DrvInstTime",         u"DrvFirstInstTime",
    u"DrvInstType",     u"TSIniCorrectDone", u"LocalLowCorrectDone",
};

// A key of an INI file as shown: "-" when missing, "\"\"" when empty.
std::string ShowIniKey(LPCWSTR path, LPCWSTR section, LPCWSTR key) {
  // A key that is missing reads back as the marker, which no value is.
  WCHAR value[kEnvPathChars] = {};
  GetPrivateProfileStringW(section, key, u"\x01", value, kEnvPathChars, path);
  if (value[0] == 1 && value[1] == 0) return kAbsent;
  return value[0] == 0 ? "\"\"" : Utf16ToUtf8(value);
}

std::string Hex(const BYTE* data, DWORD size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (DWORD i = 0; i < size; ++i) {
    out += kDigits[data[i] >> 4];
    out += kDigits[data[i] & 15];
  }
  return out.empty() ? std::string(kAbsent) : out;
}

// A value as shown: texts as they are (up to their null), numbers of up to
// four bytes in decimal, longer binaries in hex.
std::string ShowValue(DWORD type, const BYTE* data, DWORD size) {
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    std::u16string text(size / sizeof(char16_t), u'\0');
    if (!text.empty()) std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    const size_t end = text.find(u'\0');
    if (end != std::u16string::npos) text.resize(end);
    return text.empty() ? std::string("\"\"") : Utf16ToUtf8(text);
  }
  if (size >= 1 && size <= 4) {
    uint32_t value = 0;
    for (DWORD i = 0; i < size; ++i) value |= static_cast<uint32_t>(data[i]) << (8 * i);
    return std::to_string(value);
  }
  return Hex(data, size);
}

void PrintPrinterData(HANDLE printer, const char16_t* name) {
  std::vector<BYTE> data(kShownBytes);
  DWORD type = 0;
  DWORD needed = 0;
  const DWORD rc = GetPrinterDataW(printer, name, &type, data.data(), kShownBytes, &needed);
  std::string shown = kAbsent;
  if (rc == ERROR_SUCCESS) shown = ShowValue(type, data.data(), needed);
  if (rc == ERROR_MORE_DATA) shown = "<" + std::to_string(needed) + " bytes>";
  std::printf("printer-data %s %s\n", Utf16ToUtf8(name).c_str(), shown.c_str());
}

void PrintRegistry(const char16_t* key, const char16_t* name) {
  std::string shown = kAbsent;
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &handle) == ERROR_SUCCESS) {
    std::vector<BYTE> data(kShownBytes);
    DWORD type = 0;
    DWORD size = kShownBytes;
    if (RegQueryValueExW(handle, name, nullptr, &type, data.data(), &size) == ERROR_SUCCESS)
      shown = ShowValue(type, data.data(), size);
    RegCloseKey(handle);
  }
  std::printf("registry %s %s\n", Utf16ToUtf8(name).c_str(), shown.c_str());
}

std::string AceLine(const platform::AceRecord& ace) {
  char mask[16];
  std::snprintf(mask, sizeof mask, "0x%x", ace.mask);
  return std::string(ace.deny ? "deny " : "allow ") + ace.sid + " " + mask + " " +
         AceFlagWords(ace.flags);
}

void PrintDataFolder(HANDLE printer) {
  WCHAR folder[kEnvPathChars] = {};
  const bool named = EnvGetDataDirectoryByPrinter(folder, std::size(folder), printer) != 0;
  std::printf("data-folder %s\n", named ? Utf16ToUtf8(folder).c_str() : kAbsent);
  const DWORD attributes = named ? GetFileAttributesW(folder) : INVALID_FILE_ATTRIBUTES;
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    std::printf("data-folder-attributes %s\ndata-folder-owner %s\n", kAbsent, kAbsent);
    return;
  }
  std::printf("data-folder-attributes %s\n",
              FileAttributeNames(attributes & ~FILE_ATTRIBUTE_DIRECTORY).c_str());
  const platform::FileSecurity security = platform::EffectiveSecurity(folder, true);
  std::printf("data-folder-owner %s\n", security.owner.c_str());
  if (security.null_dacl) std::printf("data-folder-ace null\n");
  for (const platform::AceRecord& ace : security.dacl)
    std::printf("data-folder-ace %s\n", AceLine(ace).c_str());
}

void PrintPrivateIni(HANDLE printer, bool user_copy) {
  WCHAR path[kEnvPathChars] = {};
  const bool found = EnvGetPrivateIniPathForPrinter(path, user_copy ? TRUE : FALSE, printer) != 0;
  std::printf("private-ini-file %s\n", found ? Utf16ToUtf8(path).c_str() : kAbsent);
  WCHAR section_name[kEnvSectionChars] = {};
  InstGetPrinterNameForSection(printer, section_name, std::size(section_name));
  std::u16string section = section_name;
  EnvMapSectionName(section.data());
  for (const char16_t* key : kInstallKeys) {
    std::printf("private-ini %s %s\n", Utf16ToUtf8(key).c_str(),
                found ? ShowIniKey(path, section.c_str(), key).c_str() : kAbsent);
  }
  std::printf("private-ini CSRIniCorrectDone %s\n",
              found ? ShowIniKey(path, u"COMMON", u"CSRIniCorrectDone").c_str() : kAbsent);
}

// A file of the data folder, or of the caller's own folder, into `path`.
bool DataFile(HANDLE printer, bool user_copy, LPCWSTR name, LPWSTR path) {
  WCHAR folder[kEnvPathChars] = {};
  const DWORD n = user_copy ? EnvGetUserDataDirByPrinter(folder, kEnvPathChars, printer)
                            : EnvGetDataDirectoryByPrinter(folder, kEnvPathChars, printer);
  path[0] = 0;
  return n != 0 && WStrCopy(path, kEnvPathChars, folder) && WStrCat(path, kEnvPathChars, u"\\") &&
         WStrCat(path, kEnvPathChars, name);
}

// The printer's display entry and the caller's last user code, then the
// bidi INI's flags.
void PrintUserAndBidiIni(HANDLE printer) {
  static const char16_t* const kUserKeys[] = {
      kInstInstDoneKey, kInstDispLangKey,   kInstDefPaperKey,     kInstDefUnitKey,
      kEnvUserCodeKey,  kEnvUserCodeFixKey, kEnvUserCodeStringKey};
  WCHAR section[kEnvSectionChars] = {};
  InstGetPrinterNameForSection(printer, section, std::size(section));
  WCHAR path[kEnvPathChars] = {};
  bool found = DataFile(printer, false, EnvPreferencesIni, path);
  for (const char16_t* key : kUserKeys) {
    std::printf("user-ini %s %s\n", Utf16ToUtf8(key).c_str(),
                found ? ShowIniKey(path, section, key).c_str() : kAbsent);
  }
  found = DataFile(printer, true, EnvPreferencesIni, path);
  std::printf("user-ini %s %s\n", Utf16ToUtf8(kEnvMruUserCodeKey).c_str(),
              found ? ShowIniKey(path, kEnvUserCodeSection, kEnvMruUserCodeKey).c_str() : kAbsent);
  found = DataFile(printer, false, EnvBidiIni, path);
  for (const char16_t* key : {kEnvBidiExFlagKey, kEnvBidiFlagValue}) {
    std::printf("bidi-ini %s %s\n", Utf16ToUtf8(key).c_str(),
                found ? ShowIniKey(path, section, key).c_str() : kAbsent);
  }
}

// What is left of the printer's section of "TAVO.ini" in the System
// directory: "-" for a key (or a file) that is not there.
void PrintBundleIni(HANDLE printer) {
  WCHAR section[kEnvSectionChars] = {};
  InstGetPrinterNameForSection(printer, section, std::size(section));
  WCHAR path[kEnvPathChars] = {};
  const bool found =
      InstGetSystemBundleIniPathEx(path, std::size(path)) != FALSE && EnvFileExists(path) != FALSE;
  for (const char16_t* key : kBundleIniKeys) {
    std::printf("bundle-ini %s %s\n", Utf16ToUtf8(key).c_str(),
                found ? ShowIniKey(path, section, key).c_str() : kAbsent);
  }
}

// The settings packages whose lists lie in the data folder: each list and
// the folder of the bundle it names.
void PrintPackages(HANDLE printer) {
  WCHAR folder[kEnvPathChars] = {};
  if (EnvGetDataDirectoryByPrinter(folder, std::size(folder), printer) == 0) return;
  const std::u16string pattern = std::u16string(folder) + u"\\*.lst";
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::u16string list = std::u16string(folder) + u"\\" + found.cFileName;
    WCHAR bundle[kEnvPathChars] = {};
    GetPrivateProfileStringW(kInstPackageSection, u"DefaultKst", u"", bundle, kEnvPathChars,
                             list.c_str());
    std::u16string shown = bundle;
    shown.resize(shown.rfind(u'\\') == std::u16string::npos ? 0 : shown.rfind(u'\\'));
    if (!shown.empty())
      std::printf("package %s %s\n", Utf16ToUtf8(list).c_str(), Utf16ToUtf8(shown).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// The printer's model keys in the model database: one line per key and
// value name, "-" for a value (or a database) that is not there.
std::string PrintModelDatabase(const std::string& printer) {
  PrinterSession session;
  if (std::string e = session.Open(printer); !e.empty()) return e;
  WCHAR db[kEnvPathChars] = {};
  const bool found = InstGetModelDatabasePath(db, std::size(db)) != FALSE;
  for (const std::u16string& key : InstGetModelKeys(session.ctx(), nullptr)) {
    for (const char16_t* name : {kInstDbLoadDll, kInstDbResDll, kInstDbVersion}) {
      std::string shown = kAbsent;
      if (found) {
        WCHAR value[kEnvPathChars] = {};
        GetPrivateProfileStringW(key.c_str(), name, u"\x01", value, kEnvPathChars, db);
        if (!(value[0] == 1 && value[1] == 0)) shown = value[0] == 0 ? "\"\"" : Utf16ToUtf8(value);
      }
      std::printf("model-db %s %s %s\n", Utf16ToUtf8(key).c_str(), Utf16ToUtf8(name).c_str(),
                  shown.c_str());
    }
  }
  return "";
}

}  // namespace

int CmdSetupShow(const Args& args) {
  PrinterSession session;
  if (std::string e = session.OpenHandle(*args.Get("printer")); !e.empty()) return Fail(e);
  const HANDLE printer = session.handle();
  PrintDataFolder(printer);
  for (const char16_t* name : kPlainValues) PrintPrinterData(printer, name);
  size_t lock_count = 0;
  const InstLockValue* locks = InstLockValues(&lock_count);
  for (size_t i = 0; i < lock_count; ++i) PrintPrinterData(printer, locks[i].name);
  PrintRegistry(kEnvTavoDrvKey, kEnvDataFolderValue);
  PrintRegistry(kEnvTavoDrvKey, u"SpoolDirectory");
  PrintRegistry(kInstLogKey, kInstLogDirectoryValue);
  PrintRegistry(kInstLogKey, kInstMaxLogSizeValue);
  PrintRegistry(kInstCustomSetupKey, kInstSaveDeviceSetupValue);
  PrintPrivateIni(printer, args.Has("user-copy"));
  PrintUserAndBidiIni(printer);
  PrintBundleIni(printer);
  PrintPackages(printer);
  if (std::string e = PrintModelDatabase(*args.Get("printer")); !e.empty()) return Fail(e);
  return kExitOk;
}

}  // namespace tavo_cli
