#include "common/env/ini_paths.h"

#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_edit.h"
#include "common/env/ini_refusals.h"
#include "common/env/printer_facts.h"
#include "common/env/printer_names.h"
#include "common/env/store_undo.h"
#include "common/env/sys_services.h"
#include "common/stg/context.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/file_stamp.h"
#include "platform/files/machine.h"
#include "platform/store/ini.h"
#include "platform/system/debug_output.h"
#include "platform/system/sysinfo.h"

namespace {

// What a field-returning call gives without a context: an empty text the
// caller may write to.
LPWSTR EmptyField() {
  static thread_local WCHAR empty[1];
  empty[0] = 0;
  return empty;
}

// Two-letter codes by tdmLanguageID value.
constexpr const WCHAR* kLanguageCodes[] = {
    u"jp", u"us", u"cz", u"dn", u"gm", u"sp", u"fr", u"it", u"hn", u"dt",
    u"nw", u"pl", u"pr", u"fn", u"sw", u"ru", u"cs", u"ct", u"kr",
};
static_assert(std::size(kLanguageCodes) == 19);
constexpr WCHAR kDefaultLanguageCode[] = u"us";

// The section name copied into a fresh 261-character block and mapped;
// null when memory is short. A null section stays null (*ok tells).
LPWSTR MappedSection(LPCWSTR section, bool* ok) {
  auto* mapped = static_cast<LPWSTR>(StgAllocZero(kEnvSectionChars * sizeof(WCHAR)));
  *ok = mapped != nullptr;
  if (mapped == nullptr) return nullptr;
  if (section == nullptr) {
    StgFreeMem(mapped);
    return nullptr;
  }
  WStrCopy(mapped, kEnvSectionChars, section);
  return EnvMapSectionName(mapped);
}

bool IsDrivePath(LPCWSTR p) { return p != nullptr && p[0] != 0 && p[1] == u':'; }

// folder + "\" + name into a 260-character buffer; empty when it does not fit.
void JoinPath(LPWSTR out, LPCWSTR folder, LPCWSTR name) {
  out[0] = 0;
  if (!WStrCopy(out, kEnvPathChars, folder) || !WStrCat(out, kEnvPathChars, u"\\") ||
      !WStrCat(out, kEnvPathChars, name))
    out[0] = 0;
}

// The section whole: a list cut at the buffer's end is read again larger.
bool ReadSectionWhole(LPCWSTR mapped, LPCWSTR file, std::u16string* body) {
  for (DWORD capacity = 4096;; capacity *= 2) {
    body->assign(capacity, u'\0');
    const DWORD got = GetPrivateProfileSectionW(mapped, body->data(), capacity, file);
    if (got + 2 < capacity) {
      body->resize(got);
      return true;
    }
    if (capacity >= platform::kMaxIniFileBytes) {
      body->clear();
      SetLastError(ERROR_INVALID_DATA);
      return false;
    }
  }
}

// The mapped name and the non-blank lines of a section read whole, for a
// rewrite of it; false when the file is refused or the section cannot be
// read whole (the last error tells).
bool SectionLines(LPCWSTR section, LPCWSTR file, std::u16string* mapped_name,
                  std::vector<std::u16string>* lines) {
  if (section == nullptr || file == nullptr || EnvIniRefusedAsDamaged(file)) return false;
  bool ok = false;
  LPWSTR mapped = MappedSection(section, &ok);
  if (!ok) return false;
  mapped_name->assign(mapped);
  std::u16string body;
  const bool read = ReadSectionWhole(mapped, file, &body);
  StgFreeMem(mapped);
  if (!read) return false;
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find(u'\0', at);
    if (end == std::u16string::npos) end = body.size();
    if (end > at) lines->emplace_back(body, at, end - at);
    at = end + 1;
  }
  return true;
}

// The answer of a write bounded by kEnvMaxIniFileBytes: one refused for
// the size the file would have grown to is noted.
BOOL BoundedWrite(BOOL written, LPCWSTR file) {
  if (!written && GetLastError() == ERROR_FILE_TOO_LARGE)
    EnvNoteIniRefusal({file, 0, "would grow past " + std::to_string(kEnvMaxIniFileBytes) + " bytes",
                       "not written", ERROR_FILE_TOO_LARGE});
  return written;
}

}  // namespace

// Every read of a profile parses the file and every write rewrites and
// syncs it whole, under the machine-wide mutex: a file grown past any size
// this driver writes would hold every other printer's command that long.
bool EnvIniRefusedAsDamaged(LPCWSTR file) {
  const DWORD error = GetLastError();
  const std::optional<std::string> host = platform::ProfileHostPath(file);
  SetLastError(error);
  if (!host) return false;
  const platform::FileStamp stamp = platform::StampOf(*host);
  if (!stamp.exists || static_cast<uint64_t>(stamp.size) <= kEnvMaxIniFileBytes) return false;
  SetLastError(ERROR_INVALID_DATA);
  EnvNoteIniRefusal({file != nullptr ? file : u"win.ini", 0,
                     "larger than " + std::to_string(kEnvMaxIniFileBytes) + " bytes",
                     "refused as damaged", ERROR_INVALID_DATA});
  return true;
}

// --- Primitives --------------------------------------------------------------

BOOL EnvIniReadSection(LPCWSTR section, LPCWSTR file, std::u16string* body) {
  if (body != nullptr) body->clear();
  if (section == nullptr || file == nullptr || body == nullptr || EnvIniRefusedAsDamaged(file))
    return FALSE;
  bool ok = false;
  LPWSTR mapped = MappedSection(section, &ok);
  if (!ok) return FALSE;
  const bool read = ReadSectionWhole(mapped, file, body);
  StgFreeMem(mapped);
  return read ? TRUE : FALSE;
}

BOOL EnvIniReplaceSectionKeys(LPCWSTR section, bool (*drop)(std::u16string_view key),
                              std::u16string_view lines, LPCWSTR file) {
  std::u16string mapped;
  std::vector<std::u16string> old_lines;
  if (drop == nullptr || !SectionLines(section, file, &mapped, &old_lines)) {
    EnvStoreUndoNoteResult(FALSE);
    return FALSE;
  }
  std::u16string data;
  for (const std::u16string& line : old_lines) {
    if (drop(std::u16string_view(line).substr(0, line.find(u'=')))) continue;
    data.append(line);
    data.push_back(u'\0');
  }
  data.append(lines);
  data.push_back(u'\0');
  // An empty body still needs its closing NUL after the first.
  if (data.size() == 1) data.push_back(u'\0');
  const BOOL written = BoundedWrite(
      platform::WriteProfileSectionWithin(mapped.c_str(), data.c_str(), file, kEnvMaxIniFileBytes),
      file);
  EnvStoreUndoNoteResult(written);
  return written;
}

namespace {

// A line of a section read whole that holds a key: not a comment, with "=".
std::optional<std::u16string_view> LineKey(std::u16string_view line) {
  if (line.empty() || line.front() == u';') return std::nullopt;
  const size_t equals = line.find(u'=');
  if (equals == std::u16string_view::npos) return std::nullopt;
  return line.substr(0, equals);
}

std::u16string KeyLine(const EnvIniKeyEdit& edit) { return edit.key + u"=" + *edit.value; }

}  // namespace

BOOL EnvIniEditSection(LPCWSTR section, const std::vector<EnvIniKeyEdit>& edits, bool replace_keys,
                       LPCWSTR file) {
  std::u16string mapped;
  std::vector<std::u16string> before;
  if (!SectionLines(section, file, &mapped, &before)) {
    EnvStoreUndoNoteResult(FALSE);
    return FALSE;
  }
  // The edit that decides each key: the last one naming it. Keys match as
  // WStrIEqual matches them, by their lower-case letters.
  const auto folded = [](std::u16string_view key) {
    std::u16string out(key);
    for (char16_t& c : out) c = WCharLower(c);
    return out;
  };
  std::unordered_map<std::u16string, size_t> decisive;
  for (size_t i = 0; i < edits.size(); ++i) decisive[folded(edits[i].key)] = i;
  std::vector<bool> placed(edits.size(), false);
  std::vector<std::u16string> after;
  for (const std::u16string& line : before) {
    const std::optional<std::u16string_view> key = LineKey(line);
    const auto edit = key ? decisive.find(folded(*key)) : decisive.end();
    if (edit == decisive.end()) {
      if (!key || !replace_keys) after.push_back(line);
      continue;
    }
    // Only the first line of a key takes the value; repeats go.
    if (placed[edit->second]) continue;
    placed[edit->second] = true;
    if (edits[edit->second].value) after.push_back(KeyLine(edits[edit->second]));
  }
  for (size_t i = 0; i < edits.size(); ++i) {
    if (decisive[folded(edits[i].key)] != i || !edits[i].value || placed[i]) continue;
    placed[i] = true;
    after.push_back(KeyLine(edits[i]));
  }
  BOOL written = TRUE;
  if (after != before) {
    std::u16string data;
    for (const std::u16string& line : after) {
      data += line;
      data.push_back(u'\0');
    }
    data.push_back(u'\0');
    if (data.size() == 1) data.push_back(u'\0');
    EnvStoreUndoNoteFile(file);
    written = BoundedWrite(platform::WriteProfileSectionWithin(mapped.c_str(), data.c_str(), file,
                                                               kEnvMaxIniFileBytes),
                           file);
    EnvStoreUndoNoteResult(written);
  }
  return written;
}

LPWSTR EnvMapSectionName(LPWSTR name) {
  if (name == nullptr) return name;
  for (LPWSTR p = name; *p != 0; ++p)
    if (*p == u'[' || *p == u']') *p = u',';
  return name;
}

INT EnvIniReadInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  INT value = def;
  EnvIniTryReadInt(section, key, def, file, &value);
  return value;
}

BOOL EnvIniTryReadInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file, INT* value) {
  if (value == nullptr) return FALSE;
  *value = def;
  if (EnvIniRefusedAsDamaged(file)) return FALSE;
  bool ok = false;
  LPWSTR mapped = MappedSection(section, &ok);
  if (!ok) return FALSE;
  *value = static_cast<INT>(GetPrivateProfileIntW(mapped, key, def, file));
  StgFreeMem(mapped);
  return TRUE;
}

DWORD EnvIniReadString(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD capacity,
                       LPCWSTR file) {
  if (buffer == nullptr || capacity == 0) return 0;
  bool ok = false;
  // A file refused as damaged reads as a missing one.
  LPWSTR mapped = EnvIniRefusedAsDamaged(file) ? nullptr : MappedSection(section, &ok);
  if (!ok) {
    for (DWORD i = 0; i < capacity; ++i) buffer[i] = 0;
    WStrCopy(buffer, capacity, def != nullptr ? def : u"");
    return static_cast<DWORD>(WStrLen(buffer));
  }
  DWORD n = GetPrivateProfileStringW(mapped, key, def, buffer, capacity, file);
  StgFreeMem(mapped);
  return n;
}

BOOL EnvIniWriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  bool ok = false;
  LPWSTR mapped = EnvIniRefusedAsDamaged(file) ? nullptr : MappedSection(section, &ok);
  if (!ok) {
    // A write refused before it was tried is a failed write all the same.
    EnvStoreUndoNoteResult(FALSE);
    return FALSE;
  }
  EnvStoreUndoNoteIni(mapped, key, file);
  BOOL written = BoundedWrite(
      platform::WriteProfileStringWithin(mapped, key, value, file, kEnvMaxIniFileBytes), file);
  EnvStoreUndoNoteResult(written);
  // Flush at once so other modules and processes see the value.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, file);
  StgFreeMem(mapped);
  return written;
}

void EnvLogUnwritten(LPCWSTR what, LPCWSTR file) {
  const DWORD error = GetLastError();
  std::u16string line = u"TAVO: ";
  line += what != nullptr ? what : u"a value";
  line += u" not written to ";
  line += file != nullptr ? file : u"(no file)";
  line += Utf8ToUtf16(" (error " + std::to_string(error) + ")");
  OutputDebugStringW(line.c_str());
  SetLastError(error);
}

// --- Paths -----------------------------------------------------------------

namespace {

// The common data folder (EnvGetCommonDataDirEx) into `folder` of
// kEnvPathChars, worked out once a stamp scope (platform/files/file_stamp.h)
// for the context's printer while the facts and the thread's user are the
// same: what it reads (printer data, the registry, the System directory and
// a user's profile) is taken as it was when the scope first looked.
DWORD KeptDataFolder(StgContext* ctx, LPWSTR folder) {
  StgWorkspace* ws = ctx->ws;
  const uint64_t scope = platform::ScopeGeneration();
  const uint64_t facts = platform::MachineFactsGeneration();
  WCHAR user[kStgNameChars] = {};
  DWORD chars = kStgNameChars;
  if (scope != 0 && !GetUserNameW(user, &chars)) user[0] = 0;
  if (scope != 0 && ws->kept_data_scope == scope && ws->kept_data_printer == ctx->printer &&
      ws->kept_data_facts == facts && WStrCmp(ws->kept_data_user, user) == 0 &&
      WStrCopy(folder, kEnvPathChars, ws->kept_data_folder))
    return ws->kept_data_chars;
  const DWORD n = EnvGetCommonDataDirEx(folder, kEnvPathChars, ctx, nullptr);
  ws->kept_data_scope = 0;
  if (scope != 0 && WStrCopy(ws->kept_data_folder, kStgPathChars, folder) &&
      WStrCopy(ws->kept_data_user, kStgNameChars, user)) {
    ws->kept_data_scope = scope;
    ws->kept_data_printer = ctx->printer;
    ws->kept_data_facts = facts;
    ws->kept_data_chars = n;
  }
  return n;
}

}  // namespace

LPWSTR EnvGetPrivateIniPathEx(StgContext* ctx, const PRINTER_INFO_2W* info2,
                              const DRIVER_INFO_3W* info3) {
  if (ctx == nullptr || ctx->ws == nullptr) return EmptyField();
  StgWorkspace* ws = ctx->ws;
  if (ws->private_ini_override[0] != 0) {
    WStrCopy(ws->private_ini_path, kEnvPathChars, ws->private_ini_override);
    return ws->private_ini_path;
  }
  LPCWSTR name = ctx->model != nullptr ? ctx->model->private_ini_name : nullptr;
  if (name == nullptr || name[0] == 0) {
    ws->private_ini_path[0] = 0;
    return ws->private_ini_path;
  }
  if (IsDrivePath(name)) {
    if (!WStrCopy(ws->private_ini_path, kEnvPathChars, name)) ws->private_ini_path[0] = 0;
    return ws->private_ini_path;
  }
  // The folder is found before the field is rewritten: the per-user rule
  // reads the field as the folder chosen before.
  WCHAR folder[kEnvPathChars] = {};
  DWORD n = 0;
  BOOL terminal_server = info3 != nullptr ? EnvIsTerminalServerForDriverCached(ctx->printer, info3)
                                          : EnvIsTerminalServerCached(ctx->printer);
  if (terminal_server && (ws->mode & kEnvModeEventBit) == 0)
    n = EnvGetUserDataDirEx(folder, kEnvPathChars, ctx, info2);
  if (n == 0)
    n = info2 != nullptr ? EnvGetCommonDataDirEx(folder, kEnvPathChars, ctx, info2)
                         : KeptDataFolder(ctx, folder);
  // Without a folder the field is emptied, so that callers' drive-path test
  // fails cleanly.
  if (n == 0 || !EnvIsSafeRelativeName(name)) {
    ws->private_ini_path[0] = 0;
    return ws->private_ini_path;
  }
  JoinPath(ws->private_ini_path, folder, name);
  return ws->private_ini_path;
}

LPWSTR EnvGetPrivateIniPath(StgContext* ctx) {
  return EnvGetPrivateIniPathEx(ctx, nullptr, nullptr);
}

BOOL EnvSetPrivateIniPath(StgContext* ctx, LPCWSTR path) {
  if (ctx == nullptr || ctx->ws == nullptr) return FALSE;
  if (path == nullptr || path[0] == 0) {
    ctx->ws->private_ini_override[0] = 0;
    return TRUE;
  }
  // A drive, a colon and a backslash: a path relative to a drive's current
  // folder ("C:name") would depend on the process.
  const bool letter = (path[0] >= u'A' && path[0] <= u'Z') || (path[0] >= u'a' && path[0] <= u'z');
  if (!letter || !IsDrivePath(path) || path[2] != u'\\') return FALSE;
  WCHAR copy[kEnvPathChars];
  if (!WStrCopy(copy, kEnvPathChars, path)) return FALSE;
  WStrCopy(ctx->ws->private_ini_override, kEnvPathChars, copy);
  return TRUE;
}

BOOL EnvGetPrivateIniPathForPrinter(LPWSTR buffer, BOOL per_user, HANDLE printer) {
  if (buffer == nullptr) return FALSE;
  WCHAR folder[kEnvPathChars];
  DWORD n = per_user ? EnvGetUserDataDirByPrinter(folder, kEnvPathChars, printer)
                     : EnvGetCommonDataDirByPrinter(folder, kEnvPathChars, printer);
  LPCWSTR name = StgGetBuiltinModelInfo().private_ini_name;
  buffer[0] = 0;
  if (n == 0 || name == nullptr) return FALSE;
  JoinPath(buffer, folder, name);
  return buffer[0] != 0;
}

LPWSTR EnvGetModelIniPath(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return EmptyField();
  LPWSTR field = ctx->ws->model_ini_path;
  LPCWSTR name = ctx->model != nullptr ? ctx->model->model_ini_name : nullptr;
  field[0] = 0;
  if (name == nullptr || name[0] == 0) return field;
  if (IsDrivePath(name)) {
    if (!WStrCopy(field, kEnvPathChars, name)) field[0] = 0;
    return field;
  }
  WCHAR folder[kEnvPathChars];
  if (!WStrCopy(folder, kEnvPathChars, EnvGetDriverDirectory(ctx)) || folder[0] == 0 ||
      !EnvIsSafeRelativeName(name))
    return field;
  // The driver directory ends in "\".
  if (!WStrCopy(field, kEnvPathChars, folder) || !WStrCat(field, kEnvPathChars, name)) field[0] = 0;
  return field;
}

LPCWSTR StgGetModelsKey(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return nullptr;
  StgWorkspace* ws = ctx->ws;
  ws->models_value[0] = 0;
  LPCWSTR ini = EnvGetModelIniPath(ctx);
  LPCWSTR driver = EnvGetDriverName(ctx);
  if (ini == nullptr || ini[0] == 0 || driver == nullptr || driver[0] == 0) return nullptr;
  EnvIniReadString(u"Models", driver, u"", ws->models_value,
                   static_cast<DWORD>(sizeof(ws->models_value) / sizeof(WCHAR)), ini);
  ws->models_value[sizeof(ws->models_value) / sizeof(WCHAR) - 1] = 0;
  return ws->models_value[0] != 0 ? ws->models_value : nullptr;
}

// --- Language codes ---------------------------------------------------------

LPCWSTR EnvLanguageCodeForId(uint64_t language_id) {
  return language_id < std::size(kLanguageCodes) ? kLanguageCodes[language_id]
                                                 : kDefaultLanguageCode;
}

LPCWSTR EnvLookupLanguageCode(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr) return kDefaultLanguageCode;
  return EnvLanguageCodeForId(StgGetValue(ctx, kStgIdLanguageID));
}

LPWSTR EnvStoreUiLanguageCode(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return EmptyField();
  WStrCopy(ctx->ws->language, std::size(ctx->ws->language), EnvLookupLanguageCode(ctx));
  return ctx->ws->language;
}

LPWSTR EnvGetLanguageCode(StgContext* ctx) { return EnvStoreUiLanguageCode(ctx); }

LPWSTR EnvStoreHelpLanguageCode(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return EmptyField();
  WStrCopy(ctx->ws->language, std::size(ctx->ws->language), StgGetUiLanguageCode(ctx));
  return ctx->ws->language;
}

LPWSTR EnvGetLanguageSectionName(StgContext* ctx) { return EnvStoreUiLanguageCode(ctx); }

LPCWSTR EnvGetPrinterSectionName(StgContext* ctx) { return EnvGetPrinterName(ctx); }
