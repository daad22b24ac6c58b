#include "ui64/setup/inst_package.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/env/directories.h"
#include "common/env/free_sizes.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_engine.h"
#include "common/env/stamps.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"
#include "platform/store/ini.h"
#include "ui64/setup/inst_folders.h"
#include "ui64/setup/inst_log.h"

namespace {

constexpr size_t kPathChars = kEnvPathChars;  // 259 characters and the terminator
constexpr WCHAR kPackageFolder[] = u"tavo";
constexpr size_t kStampChars = 14;
// "K", the code, the index character, ".ksb".
constexpr size_t kBundleNameChars = 12;
// The room the backup path takes besides the data directory and the name:
// "\tavo\" (6), the stamp (14), "\" (1), the bundle name (12), the
// terminator (1).
constexpr size_t kBackupPathOverhead = 6 + kStampChars + 1 + kBundleNameChars + 1;
static_assert(kBackupPathOverhead == 34);
constexpr WCHAR kSysDirMacro[] = u"%sysdir%";
constexpr uint32_t kCustomSizeSlots = 10;
// The printer-wide settings the bundle carries besides the settings file
// (the user-code items 10001-10003 stay out with the text flag).
constexpr uint32_t kPrinterWideFirst = 10001;
constexpr uint32_t kPrinterWideLast = 10434;
constexpr uint32_t kDeviceWideFirst = 1453;
constexpr uint32_t kDeviceWideLast = 1543;
constexpr uint32_t kRangeFlags = kEnvFileText | kEnvFileWrite;
constexpr int32_t kLockFeatureKind = 2;
constexpr int kBase = 36;

// --- Names in a path buffer ------------------------------------------------------

// The "." of the file name; null when the name has none or no room for a
// code and an index character before it.
LPWSTR FileDot(LPWSTR path) {
  LPWSTR name = const_cast<LPWSTR>(EnvGetBaseName(path));
  LPWSTR dot = nullptr;
  for (LPWSTR p = name; *p != 0; ++p)
    if (*p == u'.') dot = p;
  if (dot == nullptr || dot - name < static_cast<ptrdiff_t>(kInstBundleCodeChars + 1))
    return nullptr;
  return dot;
}

WCHAR IndexCharacter(uint32_t i) { return static_cast<WCHAR>(i < 10 ? u'0' + i : u'A' + (i - 10)); }

// The index character and the three-letter extension of the file name.
bool SetIndexAndExtension(LPWSTR path, WCHAR index, LPCWSTR extension) {
  LPWSTR dot = FileDot(path);
  if (dot == nullptr || WStrLen(dot + 1) != 3 || WStrLen(extension) != 3) return false;
  dot[-1] = index;
  for (int i = 0; i < 3; ++i) dot[1 + i] = extension[i];
  return true;
}

LPWSTR CodeOf(LPWSTR path) {
  LPWSTR dot = FileDot(path);
  return dot != nullptr ? dot - 1 - kInstBundleCodeChars : nullptr;
}

std::u16string Number(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u", n);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

std::u16string Numbered(std::u16string_view key, uint32_t n) {
  return std::u16string(key) + Number(n);
}

bool Write(LPCWSTR file, LPCWSTR section, LPCWSTR key, std::u16string_view value) {
  return EnvIniWriteString(section, key, std::u16string(value).c_str(), file) != FALSE;
}

std::u16string ReadText(LPCWSTR file, LPCWSTR section, LPCWSTR key, size_t chars) {
  std::vector<WCHAR> buffer(chars, 0);
  EnvIniReadString(section, key, u"", buffer.data(), static_cast<DWORD>(chars), file);
  return buffer.data();
}

// --- Whole sections without secrets ---------------------------------------------

// The member names of the secret settings, read once per export.
std::vector<std::u16string> SecretMembers(StgContext* ctx) {
  std::vector<std::u16string> names;
  const StgTableHeader<StgItemRow>& items = ctx->tables.items;
  for (uint16_t i = 0; i < items.count; ++i) {
    const StgItemRow& row = items.rows[i];
    if (!EnvIsSecretSetting(&row)) continue;
    LPCWSTR name = StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row.id));
    if (name != nullptr && name[0] != 0) names.emplace_back(name);
  }
  return names;
}

bool DropEveryKey(std::u16string_view) { return true; }

// Copies section `from` of `source` whole into section `to` of `target`
// (which it replaces), leaving out the lines of secret settings. `missing`
// tells whether the source section was missing or empty.
bool CopySection(LPCWSTR source, LPCWSTR from, LPCWSTR target, LPCWSTR to,
                 const std::vector<std::u16string>& secrets, bool* missing) {
  std::u16string body;
  *missing = false;
  if (!EnvIniReadSection(from, source, &body)) return false;
  std::u16string lines;
  bool any = false;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find(u'\0', at);
    if (end == std::u16string::npos) end = body.size();
    const std::u16string_view line(body.data() + at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    any = true;
    const std::u16string_view key = line.substr(0, line.find(u'='));
    bool secret = false;
    for (const std::u16string& s : secrets) secret = secret || WStrIEqual(key, s);
    if (secret) continue;
    lines.append(line);
    lines.push_back(u'\0');
  }
  if (!any) {
    *missing = true;
    return false;
  }
  return EnvIniReplaceSectionKeys(to, DropEveryKey, lines, target) != FALSE;
}

// The section must be there and be written.
bool CopyRequiredSection(LPCWSTR source, LPCWSTR from, LPCWSTR target, LPCWSTR to,
                         const std::vector<std::u16string>& secrets) {
  bool missing = false;
  return CopySection(source, from, target, to, secrets, &missing);
}

// A section that is there must be written; a missing one is passed over.
bool CopyOptionalSection(LPCWSTR source, LPCWSTR from, LPCWSTR target, LPCWSTR to,
                         const std::vector<std::u16string>& secrets) {
  bool missing = false;
  return CopySection(source, from, target, to, secrets, &missing) || missing;
}

// --- Bundle lists ----------------------------------------------------------------

// "%sysdir%" and the file name of each entry's file, formed on a copy of
// the bundle's name.
bool WriteReferences(LPCWSTR bundle, LPCWSTR language, LPCWSTR count_key, LPCWSTR key,
                     uint32_t count, LPCWSTR extension, bool next_code) {
  WCHAR name[kPathChars];
  if (!WStrCopy(name, kPathChars, EnvGetBaseName(bundle))) return false;
  if (next_code) {
    LPWSTR code = CodeOf(name);
    if (code == nullptr) return false;
    InstNextBundleCode(code);
  }
  if (!Write(bundle, language, count_key, Number(count))) return false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!SetIndexAndExtension(name, IndexCharacter(i), extension)) return false;
    if (!Write(bundle, language, Numbered(key, i + 1).c_str(), std::u16string(kSysDirMacro) + name))
      return false;
  }
  return true;
}

// The header keys the settings-file engine writes, one key at a time.
bool WriteHeader(LPCWSTR bundle, LPCWSTR language, StgContext* ctx) {
  std::string text;
  if (!EnvWriteFileHeader(&text, ctx, FALSE)) return false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const std::u16string key(line.begin(), line.begin() + static_cast<ptrdiff_t>(equals));
    const std::u16string value(line.begin() + static_cast<ptrdiff_t>(equals) + 1, line.end());
    if (!Write(bundle, language, key.c_str(), value)) return false;
  }
  return true;
}

// The custom-size and stamp sections of the private INI, each under its
// own name; the counts first.
bool WriteSizesAndStamps(LPCWSTR bundle, LPCWSTR language, StgContext* ctx,
                         const std::vector<std::u16string>& secrets) {
  const uint32_t stamps = EnvGetStampCount(ctx);
  if (!Write(bundle, language, u"FreeSizeCount", Number(kCustomSizeSlots)) ||
      !Write(bundle, language, u"StampCount", Number(stamps)))
    return false;
  LPCWSTR ini = EnvGetPrivateIniPath(ctx);
  WCHAR section[kEnvSectionChars];
  for (uint32_t i = 0; i < kCustomSizeSlots; ++i) {
    if (!EnvFormatFreeSizeSection(section, kEnvSectionChars, static_cast<int>(i), ctx) ||
        !CopyRequiredSection(ini, section, bundle, section, secrets))
      return false;
  }
  for (uint32_t i = 0; i < stamps; ++i) {
    if (!EnvFormatStampSection(section, kEnvSectionChars, i, ctx) ||
        !CopyRequiredSection(ini, section, bundle, section, secrets))
      return false;
  }
  return true;
}

// --- Package list and deletion ---------------------------------------------------

bool IsDigits(std::u16string_view text) {
  for (char16_t c : text)
    if (c < u'0' || c > u'9') return false;
  return true;
}

bool IsCodeCharacter(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'); }

bool IsLink(LPCWSTR path) {
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

// --- Bundle codes ---------------------------------------------------------------------

void InstMakeBundleCode(const SYSTEMTIME& time, LPWSTR code) {
  // Unsigned arithmetic: the count wraps at 32 bits as the code's does.
  uint32_t t = static_cast<uint32_t>(time.wYear) - 1970u;
  t = t * 372u + (static_cast<uint32_t>(time.wMonth) - 1u) * 31u +
      (static_cast<uint32_t>(time.wDay) - 1u);
  t = t * 24u + time.wHour;
  t = t * 60u + time.wMinute;
  t = t * 60u + time.wSecond;
  for (size_t i = kInstBundleCodeChars; i-- > 0;) {
    const uint32_t digit = t % kBase;
    t /= kBase;
    code[i] = static_cast<WCHAR>(digit < 10 ? u'0' + digit : u'A' + (digit - 10));
  }
}

void InstNextBundleCode(LPWSTR code) {
  if (code == nullptr) return;
  for (size_t i = kInstBundleCodeChars; i-- > 0;) {
    if (code[i] == u'Z') {
      code[i] = u'0';
      continue;
    }
    code[i] = code[i] == u'9' ? u'A' : static_cast<WCHAR>(code[i] + 1);
    return;
  }
}

void InstPrevBundleCode(LPWSTR code) {
  if (code == nullptr) return;
  for (size_t i = kInstBundleCodeChars; i-- > 0;) {
    if (code[i] == u'0') {
      code[i] = u'Z';
      continue;
    }
    code[i] = code[i] == u'A' ? u'9' : static_cast<WCHAR>(code[i] - 1);
    return;
  }
}

// --- Backup folder ----------------------------------------------------------------------

namespace {

// A package is written in a work folder, whose stamp begins with "~" in
// place of its first digit, and takes its name once it is whole; a work
// folder older than this was left by a writer that was killed or lost its
// disk.
constexpr WCHAR kWorkMark = u'~';
constexpr uint64_t kLeftWorkFolderTicks = 60ull * 10'000'000;  // 60 s in 100 ns

uint64_t Ticks(const FILETIME& t) { return uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime; }

// Removes the work folders writers left in "<data dir>\tavo" (`tavo`);
// the last error is kept.
void RemoveLeftWorkFolders(const std::u16string& tavo) {
  const DWORD error = GetLastError();
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW((tavo + u"\\~*").c_str(), &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::u16string_view name(found.cFileName);
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
          (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || name.size() < 14 ||
          name[0] != kWorkMark || !IsDigits(name.substr(1, 13)) ||
          Ticks(now) < Ticks(found.ftLastWriteTime) + kLeftWorkFolderTicks)
        continue;
      const std::u16string folder = tavo + u"\\" + std::u16string(name);
      InstDeleteMatchingFiles((folder + u"\\*.*").c_str());
      RemoveDirectoryW(folder.c_str());
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  SetLastError(error);
}

// The backup bundle path of `saved_file`; with `first` the folder made is
// the work folder (the path written is then the work folder's) and
// `*first` gets the digit the mark stands for.
BOOL MakeBundlePath(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx, WCHAR* first) {
  if (bundle_path == nullptr) return FALSE;
  bundle_path[0] = 0;
  if (saved_file == nullptr || ctx == nullptr) return FALSE;
  WCHAR data[kPathChars] = {};
  const size_t data_chars = EnvGetDataDirectory(data, kPathChars, ctx);
  if (data_chars == 0 || data_chars + kBackupPathOverhead > kPathChars) return FALSE;
  InstEnsureContextDataFolders(ctx);

  // The name: the stored file's name up to its last ".", cut to the room
  // left.
  std::u16string name = EnvGetBaseName(saved_file);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string::npos) name.resize(dot);
  const size_t room = kPathChars - kBackupPathOverhead - data_chars;
  if (name.size() > room) name.resize(room);

  // One reading of the clock for the stamp and the code.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  char stamp[kStampChars + 1];
  std::snprintf(stamp, sizeof(stamp), "%04u%02u%02u%02u%02u%02u", now.wYear % 10000u,
                now.wMonth % 100u, now.wDay % 100u, now.wHour % 100u, now.wMinute % 100u,
                now.wSecond % 100u);
  const std::u16string tavo = std::u16string(data) + u"\\" + kPackageFolder;
  const std::u16string folder = tavo + u"\\" + std::u16string(stamp, stamp + kStampChars) + name;
  const bool work = first != nullptr;
  std::u16string made = folder;
  if (work) {
    *first = made[tavo.size() + 1];
    made[tavo.size() + 1] = kWorkMark;
  }
  WCHAR code[kInstBundleCodeChars];
  InstMakeBundleCode(now, code);
  const std::u16string bundle =
      made + u"\\K" + std::u16string(code, code + kInstBundleCodeChars) + u"1.ksb";

  const bool tavo_made = InstCreateDirectory(tavo.c_str()) != FALSE;
  if (work) {
    RemoveLeftWorkFolders(tavo);
    if (GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
      InstLogLine("settings package refused: its folder %s exists", Utf16ToUtf8(folder).c_str());
      SetLastError(ERROR_ALREADY_EXISTS);
      return FALSE;
    }
  }
  const DWORD made_error = CreateDirectoryW(made.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
  if (made_error == ERROR_ALREADY_EXISTS) {
    // Another export of this name in this second: never mix the two.
    InstLogLine("settings package refused: its folder %s exists", Utf16ToUtf8(made).c_str());
    SetLastError(made_error);
    return FALSE;
  }
  WStrCopy(bundle_path, kPathChars, bundle);
  DWORD attributes = GetFileAttributesW(made.c_str());
  const bool ok = tavo_made && attributes != INVALID_FILE_ATTRIBUTES &&
                  (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The folder's own failure is the reason given.
  if (!ok && made_error != ERROR_SUCCESS) SetLastError(made_error);
  return ok ? TRUE : FALSE;
}

}  // namespace

BOOL InstMakeBackupBundlePath(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx) {
  return MakeBundlePath(saved_file, bundle_path, ctx, nullptr);
}

// --- Export ----------------------------------------------------------------------------------

BOOL InstWritePackageIdentity(LPCWSTR file, StgContext* ctx) {
  if (file == nullptr || ctx == nullptr || ctx->model == nullptr) return FALSE;
  const char* version = ctx->model->file_version != nullptr ? ctx->model->file_version : "";
  const std::u16string version_text(version, version + std::char_traits<char>::length(version));
  return Write(file, kInstPackageSection, u"DriverType", u"TAVO") &&
         Write(file, kInstPackageSection, u"KstFileOSVersion", u"1") &&
         Write(file, kInstPackageSection, u"DriverVersion", version_text) &&
         Write(file, kInstPackageSection, u"DrvInst", EnvGetDriverName(ctx));
}

BOOL InstWriteBundleLists(LPCWSTR saved_file, LPCWSTR bundle_path, StgContext* ctx) {
  if (saved_file == nullptr || bundle_path == nullptr || ctx == nullptr || ctx->block == nullptr)
    return FALSE;
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  LPCWSTR lang = language.c_str();
  const std::vector<std::u16string> secrets = SecretMembers(ctx);
  if (!WriteReferences(bundle_path, lang, u"NumDeficonfiles", u"Deficonfiles",
                       EnvGetPresetCount(ctx), u"ksd", false) ||
      !WriteReferences(bundle_path, lang, u"NumDefqualityfiles", u"Defqualityfiles",
                       EnvGetQualityCount(ctx), u"ksq", true) ||
      !WriteHeader(bundle_path, lang, ctx) ||
      !EnvTransferSettingRange(bundle_path, kRangeFlags, ctx, lang, kPrinterWideFirst,
                               kPrinterWideLast) ||
      !EnvTransferSettingRange(bundle_path, kRangeFlags, ctx, lang, kDeviceWideFirst,
                               kDeviceWideLast) ||
      !WriteSizesAndStamps(bundle_path, lang, ctx, secrets) ||
      !InstWritePackageIdentity(bundle_path, ctx))
    return FALSE;
  return Write(bundle_path, kInstPackageSection, u"DefaultKstName", saved_file);
}

BOOL InstExportPresetFiles(LPWSTR bundle_path, StgContext* ctx) {
  if (bundle_path == nullptr || ctx == nullptr) return FALSE;
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  const std::u16string printer = EnvGetListSectionName(ctx);
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::vector<std::u16string> secrets = SecretMembers(ctx);
  const uint32_t count = EnvGetPresetCount(ctx);
  for (uint32_t i = 0; i < count; ++i) {
    if (!SetIndexAndExtension(bundle_path, IndexCharacter(i), u"ksd")) return FALSE;
    WCHAR key[kEnvListKeyChars];
    WCHAR source[kPathChars];
    EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyPath);
    // The list names the preset's file; one outside the driver's folders
    // counts as missing.
    if (!EnvReadListFilePath(ctx, key, source, kPathChars) ||
        !CopyRequiredSection(source, printer.c_str(), bundle_path, language.c_str(), secrets))
      return FALSE;
    EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyName);
    const std::u16string name = ReadText(ini.c_str(), printer.c_str(), key, kEnvListTextChars);
    EnvFormatPresetKey(key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyComment);
    const std::u16string comment = ReadText(ini.c_str(), printer.c_str(), key, kEnvListTextChars);
    if (!Write(bundle_path, language.c_str(), u"setname", name) ||
        !Write(bundle_path, language.c_str(), u"setcomment", comment) ||
        !CopyOptionalSection(source, kEnvConditionSection, bundle_path, kEnvConditionSection,
                             secrets) ||
        !CopyOptionalSection(source, kEnvDisableSection, bundle_path, kEnvDisableSection,
                             secrets) ||
        !InstWritePackageIdentity(bundle_path, ctx))
      return FALSE;
  }
  return TRUE;
}

BOOL InstExportQualityFiles(LPWSTR bundle_path, StgContext* ctx) {
  LPWSTR code = bundle_path != nullptr ? CodeOf(bundle_path) : nullptr;
  if (code == nullptr || ctx == nullptr) return FALSE;
  const std::u16string language = EnvGetLanguageSectionName(ctx);
  const std::u16string printer = EnvGetListSectionName(ctx);
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::vector<std::u16string> secrets = SecretMembers(ctx);
  const uint32_t count = EnvGetQualityCount(ctx);
  // The quality files take the next code; the caller's buffer gets C back.
  InstNextBundleCode(code);
  BOOL ok = TRUE;
  for (uint32_t i = 0; i < count && ok; ++i) {
    WCHAR key[kEnvListKeyChars];
    WCHAR source[kPathChars];
    EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(i));
    const std::u16string name_key = std::u16string(key) + u"Name";
    ok = SetIndexAndExtension(bundle_path, IndexCharacter(i), u"ksq") &&
         EnvReadListFilePath(ctx, key, source, kPathChars) &&
         CopyRequiredSection(source, printer.c_str(), bundle_path, language.c_str(), secrets) &&
         Write(bundle_path, language.c_str(), u"qualityname",
               ReadText(ini.c_str(), printer.c_str(), name_key.c_str(), kEnvListTextChars)) &&
         InstWritePackageIdentity(bundle_path, ctx);
  }
  InstPrevBundleCode(code);
  return ok;
}

BOOL InstGetPackageListPath(LPCWSTR saved_file, LPWSTR list_path, size_t chars) {
  if (list_path == nullptr || chars == 0) return FALSE;
  list_path[0] = 0;
  if (saved_file == nullptr || saved_file[0] == 0) return FALSE;
  std::u16string path = saved_file;
  const size_t name_at = path.size() - WStrLen(EnvGetBaseName(saved_file));
  const size_t dot = path.rfind(u'.');
  if (dot != std::u16string::npos && dot >= name_at) path.resize(dot);
  path += u".lst";
  if (WStrCopy(list_path, chars, path)) return TRUE;
  list_path[0] = 0;
  return FALSE;
}

BOOL InstWritePackageList(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx) {
  WCHAR list[kPathChars];
  LPWSTR code = bundle_path != nullptr ? CodeOf(bundle_path) : nullptr;
  if (code == nullptr || ctx == nullptr || !InstGetPackageListPath(saved_file, list, kPathChars))
    return FALSE;
  if (!SetIndexAndExtension(bundle_path, u'1', u"ksb") ||
      !Write(list, kInstPackageSection, u"HALVOTAVODriverFileList", u"1") ||
      !Write(list, kInstPackageSection, u"DefaultKst", bundle_path))
    return FALSE;
  const uint32_t presets = EnvGetPresetCount(ctx);
  const uint32_t qualities = EnvGetQualityCount(ctx);
  WCHAR file[kPathChars];
  WStrCopy(file, kPathChars, bundle_path);
  uint32_t n = 1;
  for (uint32_t i = 0; i < presets; ++i, ++n) {
    if (!SetIndexAndExtension(file, IndexCharacter(i), u"ksd") ||
        !Write(list, kInstPackageSection, Numbered(u"OtherFiles", n).c_str(), file))
      return FALSE;
  }
  InstNextBundleCode(CodeOf(file));
  for (uint32_t i = 0; i < qualities; ++i, ++n) {
    if (!SetIndexAndExtension(file, IndexCharacter(i), u"ksq") ||
        !Write(list, kInstPackageSection, Numbered(u"OtherFiles", n).c_str(), file))
      return FALSE;
  }
  return InstWritePackageIdentity(list, ctx);
}

namespace {

// The export up to the package list: the identity keys of the stored
// file, the bundle's lists, the preset and quality files and their events.
bool ExportPackageFiles(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx) {
  // Every path is checked before anything is written: the stored file, its
  // list and the bundle's files (which keep the bundle path's length).
  WCHAR list[kPathChars];
  if (WStrLen(saved_file) >= kPathChars || !InstGetPackageListPath(saved_file, list, kPathChars) ||
      CodeOf(bundle_path) == nullptr)
    return false;
  const bool events =
      StgIsFeatureKindSupported(ctx, kLockFeatureKind) != 0 && StgAnyAdminLock(ctx) != 0;
  if (!InstWritePackageIdentity(saved_file, ctx) ||
      !InstWriteBundleLists(saved_file, bundle_path, ctx) ||
      !InstExportPresetFiles(bundle_path, ctx))
    return false;
  if (events) StgBroadcastGroupEvent(ctx, kInstEventPackagePresets, bundle_path);
  if (!InstExportQualityFiles(bundle_path, ctx)) return false;
  if (events) StgBroadcastGroupEvent(ctx, kInstEventPackageQualities, bundle_path);
  return true;
}

std::u16string FolderOf(const std::u16string& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
}

}  // namespace

BOOL InstExportSettingsPackage(LPCWSTR saved_file, LPWSTR bundle_path, StgContext* ctx) {
  if (saved_file == nullptr || bundle_path == nullptr || ctx == nullptr) return FALSE;
  return ExportPackageFiles(saved_file, bundle_path, ctx) &&
         InstWritePackageList(saved_file, bundle_path, ctx);
}

BOOL InstSettingsPackage(LPCWSTR saved_file, StgContext* ctx) {
  if (ctx == nullptr) return FALSE;
  // The package is written in its work folder and named last, so a writer
  // killed half-way leaves no backup folder that no list names (the next
  // export removes the work folder), and a list names only a whole package.
  WCHAR work[kPathChars] = {};
  WCHAR first = 0;
  const char* failed = nullptr;
  if (!MakeBundlePath(saved_file, work, ctx, &first)) {
    failed = "its folder";
  } else if (!EnvSaveSettingsFile(ctx->printer, work, kEnvFileLanguageSection, ctx)) {
    failed = "the bundle's settings";
  } else if (!ExportPackageFiles(saved_file, work, ctx)) {
    failed = "its files";
  }
  const std::u16string work_folder = FolderOf(work);
  DWORD error = ERROR_SUCCESS;
  if (failed == nullptr) {
    // The final name: the stamp's first digit back in place of the mark.
    std::u16string folder = work_folder;
    folder[folder.rfind(u'\\') + 1] = first;
    WCHAR bundle[kPathChars] = {};
    WStrCopy(bundle, kPathChars, folder + (work + work_folder.size()));
    WCHAR list[kPathChars];
    InstGetPackageListPath(saved_file, list, kPathChars);
    if (!InstWritePackageList(saved_file, bundle, ctx)) {
      failed = "its list";
    } else if (!MoveFileExW(work_folder.c_str(), folder.c_str(), 0)) {
      failed = "its folder's name";
      error = GetLastError();
      SetFileAttributesW(list, FILE_ATTRIBUTE_NORMAL);
      DeleteFileW(list);
    }
  }
  if (failed == nullptr) return TRUE;
  if (error == ERROR_SUCCESS) error = GetLastError();
  InstLogLine("settings package of %s not written: %s failed (error %lu)",
              Utf16ToUtf8(saved_file != nullptr ? saved_file : u"").c_str(), failed,
              static_cast<unsigned long>(error));
  if (!work_folder.empty()) {
    InstDeleteMatchingFiles((work_folder + u"\\*.*").c_str());
    RemoveDirectoryW(work_folder.c_str());
  }
  SetLastError(error);
  return FALSE;
}

// --- Deletion --------------------------------------------------------------------------------

BOOL InstDeleteFolderFiles(LPCWSTR path) {
  if (path == nullptr) return FALSE;
  std::u16string folder = path;
  const size_t slash = folder.rfind(u'\\');
  if (slash == std::u16string::npos) return FALSE;
  folder.resize(slash);
  // A link is removed by no one here: what it points at is not ours.
  if (folder.empty() || IsLink(folder.c_str())) return FALSE;
  if (!InstDeleteMatchingFiles((folder + u"\\*.*").c_str())) return FALSE;
  return RemoveDirectoryW(folder.c_str());
}

BOOL InstIsPackageBundlePath(LPCWSTR bundle, StgContext* ctx) {
  if (bundle == nullptr || WStrLen(bundle) >= kPathChars) return FALSE;
  WCHAR data[kPathChars] = {};
  const size_t data_chars = ctx != nullptr
                                ? EnvGetDataDirectory(data, kPathChars, ctx)
                                : EnvGetDataDirectoryByPrinter(data, kPathChars, nullptr);
  if (data_chars == 0) return FALSE;
  const std::u16string prefix = std::u16string(data) + u"\\" + kPackageFolder + u"\\";
  const std::u16string_view path(bundle);
  if (path.size() <= prefix.size() || !WStrIEqual(path.substr(0, prefix.size()), prefix))
    return FALSE;
  // "<14 digits><name>" and "K??????1.ksb", one folder deep, no "/" anywhere.
  const std::u16string_view rest = path.substr(prefix.size());
  const size_t slash = rest.find(u'\\');
  if (slash == std::u16string_view::npos ||
      rest.find(u'\\', slash + 1) != std::u16string_view::npos ||
      rest.find(u'/') != std::u16string_view::npos)
    return FALSE;
  const std::u16string_view folder = rest.substr(0, slash);
  const std::u16string_view name = rest.substr(slash + 1);
  // The stamp, or the work folder's: "~" in place of its first digit.
  if (folder.size() < kStampChars || (folder[0] != kWorkMark && !IsDigits(folder.substr(0, 1))) ||
      !IsDigits(folder.substr(1, kStampChars - 1)))
    return FALSE;
  if (folder.find(u':') != std::u16string_view::npos) return FALSE;
  if (name.size() != kBundleNameChars || (name[0] != u'K' && name[0] != u'k') || name[7] != u'1' ||
      !WStrIEqual(name.substr(8), u".ksb"))
    return FALSE;
  for (size_t i = 1; i <= kInstBundleCodeChars; ++i)
    if (!IsCodeCharacter(name[i])) return FALSE;
  return TRUE;
}

namespace {

// A file name of a package: "K", the code, the index character and
// ".ksb", ".ksd" or ".ksq".
bool IsPackageFileName(std::u16string_view name) {
  if (name.size() != kBundleNameChars || (name[0] != u'K' && name[0] != u'k')) return false;
  for (size_t i = 1; i <= kInstBundleCodeChars + 1; ++i)
    if (!IsCodeCharacter(name[i])) return false;
  const std::u16string_view extension = name.substr(kInstBundleCodeChars + 2);
  return WStrIEqual(extension, u".ksb") || WStrIEqual(extension, u".ksd") ||
         WStrIEqual(extension, u".ksq");
}

// The most "OtherFiles%d" keys a list is read for: every preset and every
// quality set of the lists' index characters.
constexpr uint32_t kMostOtherFiles = 2 * 36;

// Deletes the files of the package whose list is `list`: the bundle and
// the other files it names, each of the package shape inside the bundle's
// folder, and then the folder when nothing else is left in it. The
// backup folders are shared by every user: a bundle made for another
// stored file (its "DefaultKstName") is no package of this one.
void DeleteListedFiles(LPCWSTR saved_file, LPCWSTR list, const std::u16string& bundle) {
  const std::u16string folder = FolderOf(bundle);
  WCHAR owner[kPathChars] = {};
  EnvIniReadString(kInstPackageSection, u"DefaultKstName", u"", owner, kPathChars, bundle.c_str());
  if (!WStrIEqual(owner, saved_file)) {
    InstLogLine("settings package list %s names the package of %s: nothing deleted",
                Utf16ToUtf8(list).c_str(), Utf16ToUtf8(owner).c_str());
    return;
  }
  std::vector<std::u16string> files{bundle};
  for (uint32_t n = 1; n <= kMostOtherFiles; ++n) {
    const std::u16string file = ReadText(list, kInstPackageSection,
                                         Numbered(u"OtherFiles", n).c_str(), kPathChars);
    if (file.empty()) break;
    files.push_back(file);
  }
  for (const std::u16string& file : files) {
    if (!WStrIEqual(FolderOf(file), folder) || !IsPackageFileName(EnvGetBaseName(file.c_str()))) {
      InstLogLine("settings package list %s names %s outside its package: kept",
                  Utf16ToUtf8(list).c_str(), Utf16ToUtf8(file).c_str());
      continue;
    }
    if (IsLink(file.c_str())) continue;
    SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(file.c_str());
  }
  // Only an empty folder goes.
  RemoveDirectoryW(folder.c_str());
}

}  // namespace

BOOL InstDeleteSettingsPackage(LPCWSTR saved_file, StgContext* ctx) {
  WCHAR list[kPathChars];
  if (!InstGetPackageListPath(saved_file, list, kPathChars)) return FALSE;
  if (GetFileAttributesW(list) == INVALID_FILE_ATTRIBUTES) return TRUE;
  WCHAR bundle[kPathChars] = {};
  EnvIniReadString(kInstPackageSection, u"DefaultKst", u"", bundle, kPathChars, list);
  if (bundle[0] != 0) {
    // The list is outside input: only the files it names inside a package
    // folder are ever deleted.
    if (InstIsPackageBundlePath(bundle, ctx) && !IsLink(FolderOf(bundle).c_str())) {
      DeleteListedFiles(saved_file, list, bundle);
    } else {
      InstLogLine("settings package list %s names no package folder: nothing deleted",
                  Utf16ToUtf8(list).c_str());
    }
  }
  SetFileAttributesW(list, FILE_ATTRIBUTE_NORMAL);
  DeleteFileW(list);
  return TRUE;
}
