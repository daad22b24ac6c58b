// `tavo settings save|restore|inspect`: settings files as the driver writes
// and reads them.
//   save --printer NAME [--devmode FILE] [--preset|--quality] PATH
//       the settings (all of them, the preset-marked or the quality-marked
//       ones) into PATH, a drive path on the machine; prints
//       "saved PATH SECTION N".
//   restore --printer NAME [--devmode FILE] [--preset|--quality] PATH -o OUT
//       PATH into the settings, the devmode written to OUT; one
//       "member old new" line per changed setting, then "result 0".
//   inspect PATH
//       the sections and settings of a file, as the reader would take them.
// A settings file is outside input: the driver's reader checks it whole
// before it takes anything, and a refused file changes nothing and writes
// no OUT.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/env/settings_file.h"
#include "common/env/settings_file_text.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "tools/core/commands.h"
#include "tools/core/devmode_file.h"
#include "tools/core/file_io.h"
#include "tools/core/printer_session.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// The flag words of the three selections.
struct Selection {
  uint32_t save;
  uint32_t restore;
};
// The plain restore is the exact read word: a full restore that the
// administrator's locks guard.
constexpr Selection kPlain = {0, kEnvFileRead};
constexpr Selection kPreset = {kEnvFileDriverSection | kEnvFilePreset,
                               kEnvFileDriverSection | kEnvFilePreset};
constexpr Selection kQuality = {kEnvFileQuality, kEnvFileQuality};

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// Bytes outside printable ASCII as \xNN, so a line stays one line.
std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// A usage error, or the selection of --preset / --quality.
std::optional<Selection> SelectionOf(const Args& args, const char* command, int* code) {
  if (args.Has("preset") && args.Has("quality")) {
    *code = UsageError(command, "--preset and --quality exclude each other");
    return std::nullopt;
  }
  return args.Has("preset") ? kPreset : args.Has("quality") ? kQuality : kPlain;
}

// The settings file PATH as the reader checks it: empty on success, else
// the one-line error.
std::string CheckFile(const std::string& path, std::string* bytes) {
  std::string host = path;
  if (IsDrivePath(path)) {
    std::optional<std::string> mapped = platform::MapPath(Utf8ToUtf16(path));
    if (!mapped) return Quoted(path) + ": no such settings file";
    host = *mapped;
  }
  std::string error;
  std::optional<std::string> read = ReadInputFile(host, kEnvMaxIniFileBytes + 1, &error);
  if (!read) {
    if (error.find("missing") != std::string::npos || error.find("no such") != std::string::npos)
      return Quoted(path) + ": no such settings file";
    if (error.find("too large") != std::string::npos || error.find("larger") != std::string::npos)
      return Quoted(path) + " is damaged: larger than " + std::to_string(kEnvMaxIniFileBytes) +
             " bytes";
    // Name the file as it was given, not where the machine keeps it.
    if (const size_t at = error.find(host); at != std::string::npos && host != path)
      error.replace(at, host.size(), path);
    return error;
  }
  EnvSettingsFileFault fault;
  if (!EnvCheckSettingsText(*read, &fault)) {
    return Quoted(path) +
           " is damaged: " + (fault.line != 0 ? "line " + std::to_string(fault.line) + ": " : "") +
           fault.reason;
  }
  *bytes = std::move(*read);
  return "";
}

// The section a restore reads: the driver's when it holds a header (a
// plain save's), else the printer's.
std::u16string RestoreSection(StgContext* ctx, const std::u16string& file) {
  WCHAR value[16] = {};
  EnvIniReadString(EnvGetDriverName(ctx), kEnvVersionKey, u"", value, 16, file.c_str());
  return value[0] != 0 ? EnvGetDriverName(ctx) : EnvGetPrinterSectionName(ctx);
}

// Why a header was refused: the first key that is missing or differs.
std::string HeaderRefusal(StgContext* ctx, const std::u16string& file,
                          const std::u16string& section) {
  struct Key {
    const char16_t* name;
    uint64_t model;
  };
  const Key keys[] = {
      {kEnvVersionKey, ctx->model->version},
      {kEnvMachineKey, ctx->model->machine_id},
      {kEnvLanguageKey, StgGetValue(ctx, kStgIdLanguageID)},
  };
  for (const Key& k : keys) {
    const INT value = EnvIniReadInt(section.c_str(), k.name, 0xffff, file.c_str());
    const std::string name = Utf16ToUtf8(k.name);
    if (value == 0xffff) return name + " missing";
    const bool versions = k.name == kEnvVersionKey;
    const bool differs = versions ? !EnvSameMajorVersion(static_cast<uint32_t>(value),
                                                         static_cast<uint32_t>(k.model))
                                  : static_cast<uint64_t>(value) != k.model;
    if (differs)
      return name + " " + std::to_string(value) + ", this model " + std::to_string(k.model);
  }
  return "not a settings section of this model";
}

}  // namespace

int CmdSettingsSave(const Args& args) {
  int code = kExitOk;
  const std::optional<Selection> selection = SelectionOf(args, "settings save", &code);
  if (!selection) return code;
  const std::string path = args.positional[0];
  if (!IsDrivePath(path))
    return UsageError("settings save", Quoted(path) + " is not a drive path (C:\\...)");
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  const std::u16string file = Utf8ToUtf16(path);
  if (std::string error = RefuseDriverFile(session.handle(), file); !error.empty())
    return Fail(error);
  if (const std::optional<std::string> host = platform::MapPath(file)) {
    if (std::string error = FolderRefusal("write", path, *host); !error.empty()) return Fail(error);
  }
  if (!EnvSaveSettingsFile(session.handle(), file.c_str(), selection->save, ctx))
    return Fail("cannot save the settings to " + Quoted(path) + ": " + FileWriteReason(file));
  const std::u16string section =
      selection->save == 0 ? EnvGetDriverName(ctx) : EnvGetPrinterSectionName(ctx);
  std::vector<WCHAR> keys(1 << 20);
  GetPrivateProfileSectionW(section.c_str(), keys.data(), static_cast<DWORD>(keys.size()),
                            file.c_str());
  size_t settings = 0;
  for (const WCHAR* p = keys.data(); *p != 0; p += WStrLen(p) + 1)
    if (std::u16string_view(p).rfind(u"Kst", 0) != 0) ++settings;
  std::printf("saved %s %s %zu\n", path.c_str(), Utf16ToUtf8(section).c_str(), settings);
  return kExitOk;
}

int CmdSettingsRestore(const Args& args) {
  int code = kExitOk;
  const std::optional<Selection> selection = SelectionOf(args, "settings restore", &code);
  if (!selection) return code;
  const std::string path = args.positional[0];
  if (!IsDrivePath(path))
    return UsageError("settings restore", Quoted(path) + " is not a drive path (C:\\...)");
  PrinterSession session;
  if (std::string error = OpenWithDevmode(&session, args); !error.empty()) return Fail(error);
  std::string bytes;
  if (std::string error = CheckFile(path, &bytes); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  const std::u16string file = Utf8ToUtf16(path);
  const std::u16string section = RestoreSection(ctx, file);
  const SettingValues before = ComparableValues(ctx);
  const BOOL ok =
      EnvRestoreSettingsFromFile(session.handle(), file.c_str(), selection->restore, ctx);
  const uint32_t result = StgGetTransferResult(ctx);
  if (result == kEnvTransferHeaderRefused && selection->restore != kEnvFileQuality)
    return Fail(Quoted(path) + ": header refused: " + HeaderRefusal(ctx, file, section));
  if (result == kEnvTransferLocked) {
    const uint32_t id = EnvFindLockedValueInFile(ctx, file.c_str(), section.c_str(), 1);
    return Fail(Quoted(path) + ": refused: " + MemberName(ctx, StgFindEntry(&ctx->tables, id)) +
                " is locked");
  }
  if (!ok)
    return Fail(Quoted(path) + ": cannot restore the settings (result " + std::to_string(result) +
                ")");
  if (std::string error = FinishDevmode(session, {}); !error.empty()) return Fail(error);
  if (std::string error = WriteDevmode(session, *args.Get("output")); !error.empty())
    return Fail(error);
  const SettingValues after = ComparableValues(ctx);
  PrintChangedValues(ctx, before, after, args.Has("raw"));
  std::printf("result %u\n", result);
  return kExitOk;
}

int CmdSettingsInspect(const Args& args) {
  const std::string path = args.positional[0];
  if (IsDrivePath(path) && platform::MachineRoot().empty())
    return Fail("no machine root for " + Quoted(path) +
                ": give --root DIR or set TAVO_ROOT (tavo machine init DIR creates one)");
  std::string bytes;
  if (std::string error = CheckFile(path, &bytes); !error.empty()) return Fail(error);
  const StgTableSet* tables = StgGetStaticContext();
  // The lines, as the checks above let them through.
  std::string section;
  bool settings_section = false;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    start = end + 1;
    if (const size_t cr = line.find('\r'); cr != std::string::npos) line.resize(cr);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    line = line.substr(first);
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      std::printf("section %s\n", Printable(section).c_str());
      settings_section = section != "condition" && section != "disable";
      continue;
    }
    if (!settings_section) continue;
    const size_t eq = line.find('=');
    std::string key = line.substr(0, eq);
    key.erase(key.find_last_not_of(" \t") + 1);
    std::string value = line.substr(eq + 1);
    const size_t v = value.find_first_not_of(" \t");
    value = v == std::string::npos ? "" : value.substr(v);
    if (key.rfind("Kst", 0) == 0 && (key == "KstVersion" || key == "KstMachine" ||
                                     key == "KstLanguage" || key == "KstOSKind")) {
      std::printf("header %s %s\n", key.c_str(), Printable(value).c_str());
      continue;
    }
    const StgItemRow* row = FindMember(tables, key);
    if (row == nullptr) {
      std::printf("unknown %s\n", Printable(key).c_str());
      continue;
    }
    if (IsSecret(row)) {
      std::printf("%s=<secret>\n", key.c_str());
      continue;
    }
    if (const char* reason = EnvCheckSettingValue(row, Utf8ToUtf16(value).c_str())) {
      std::printf("bad %s=%s %s\n", key.c_str(), Printable(value).c_str(), reason);
      continue;
    }
    std::printf("%s=%s\n", key.c_str(), Printable(value).c_str());
  }
  return kExitOk;
}

}  // namespace tavo_cli
