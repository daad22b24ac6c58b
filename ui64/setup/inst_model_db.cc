/*
 * Brings an INI database in the System directory in line with the models a printer driver serves.
 * GetSources resolves the INI paths and the driver name, InstGetModelKeys turns them into section
 * names, SourceValues gathers each model's three values and WriteEntry stores them. The refresh
 * runs the same steps but compares with DatabaseValues first and hands over to
 * InstWriteModelDatabase on a difference. The two reading functions at the end look up the
 * single-form key only. Nothing is kept between calls; each one resolves its paths again from the
 * context.
 */
#include "ui64/setup/inst_model_db.h"

#include <string>
#include <vector>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "platform/base/wstr.h"
#include "ui64/setup/inst_log.h"

namespace {

// The install INI's key names carry the suffix "32", the database's do not; SourceValues and
// WriteEntry do the mapping through ModelValues.
constexpr WCHAR kLoadDll32[] = u"LoadDll32";
constexpr WCHAR kVersion32[] = u"Version32";
// Room for a value read from the sources or the database.
constexpr DWORD kValueChars = kEnvPathChars;
// A model key read with room to see that it is too long.
constexpr DWORD kKeyReadChars = 2 * kInstModelKeyChars;

// One model's values, from the sources or from the database, so that Differs can compare the two.
// DatabaseValues fills it by position, so the order of the members matters.
struct ModelValues {
  std::u16string load_dll;
  std::u16string res_dll;
  std::u16string version;
};

std::u16string ReadText(LPCWSTR file, LPCWSTR section, LPCWSTR key) {
  // An unresolved path ends here as an empty text, which lets callers pass on empty Sources
  // members unchecked.
  if (file == nullptr || file[0] == 0) return {};
  WCHAR value[kValueChars] = {};
  EnvIniReadString(section, key, u"", value, kValueChars, file);
  return value;
}

// A model key as read: blanks skipped; a key too long for its field is
// refused (logged), so it never names a cut section.
// A key longer than the model database's field is not used, whichever
// form of the model INI named it: the INI is outside input.
std::u16string UsableModelKey(LPCWSTR raw, LPCWSTR section) {
  std::u16string key = InstSkipLeadingBlanks(raw);
  // The limit counts the terminator: 32 characters pass, 33 are refused. Blanks are already gone,
  // so two blanks and 32 characters still pass.
  if (key.size() >= kInstModelKeyChars) {
    InstLogLine("model key of [%s] is longer than %zu characters; not used",
                Utf16ToUtf8(section).c_str(), kInstModelKeyChars - 1);
    return {};
  }
  return key;
}

std::u16string ReadModelKey(LPCWSTR model_ini, LPCWSTR section, LPCWSTR driver) {
  WCHAR raw[kKeyReadChars] = {};
  EnvIniReadString(section, driver, u"", raw, kKeyReadChars, model_ini);
  return UsableModelKey(raw, section);
}

// Reads through ctx unchecked; callers get here only after GetSources has refused a null context.
std::u16string ModelRecordResDll(StgContext* ctx) {
  const WCHAR* name = ctx->model != nullptr ? ctx->model->resource_library_name : nullptr;
  return name != nullptr ? name : u"";
}

// Where the values come from, resolved once per call.
struct Sources {
  // A path or name that cannot be resolved stays empty in these members; GetSources does not fail
  // for it.
  std::u16string model_ini;
  WCHAR install_ini[kEnvPathChars] = {};
  WCHAR database[kEnvPathChars] = {};
  std::u16string driver;
};

bool GetSources(StgContext* ctx, Sources* s) {
  if (ctx == nullptr) return false;
  LPCWSTR model_ini = EnvGetModelIniPath(ctx);
  s->model_ini = model_ini != nullptr ? model_ini : u"";
  InstGetInstallIniPath(ctx, s->install_ini, kEnvPathChars);
  InstGetModelDatabasePath(s->database, kEnvPathChars);
  LPCWSTR driver = EnvGetDriverName(ctx);
  s->driver = driver != nullptr ? driver : u"";
  return true;
}

std::u16string ListSection(int n) { return u"Models" + Utf8ToUtf16(std::to_string(n)); }

// The list form's keys in order; empty when [Models1] has no value.
std::vector<std::u16string> ListKeys(const Sources& s) {
  std::vector<std::u16string> keys;
  if (s.model_ini.empty() || s.driver.empty()) return keys;
  // The numbering must have no gap: with [Models1] and [Models3] but no [Models2], only the first
  // is found.
  for (int n = 1;; ++n) {
    const std::u16string section = ListSection(n);
    WCHAR probe[kKeyReadChars] = {};
    EnvIniReadString(section.c_str(), s.driver.c_str(), u"", probe, kKeyReadChars,
                     s.model_ini.c_str());
    // The raw text decides the end, not the usable key. If [Models2] holds a key of 33 characters,
    // ReadModelKey gives an empty text, yet [Models3] is still read.
    if (probe[0] == 0) break;
    // An unusable key leaves its model out; the list goes on.
    std::u16string key = ReadModelKey(s.model_ini.c_str(), section.c_str(), s.driver.c_str());
    if (!key.empty()) keys.push_back(std::move(key));
  }
  return keys;
}

std::u16string SingleKey(StgContext* ctx) {
  LPCWSTR key = StgGetModelsKey(ctx);
  if (key == nullptr) return {};
  // "Models" serves only the log line here; the key itself comes from the context.
  return UsableModelKey(key, u"Models");
}

ModelValues SourceValues(const Sources& s, const std::u16string& key, bool list_form,
                         StgContext* ctx) {
  ModelValues v;
  v.load_dll = ReadText(s.install_ini, key.c_str(), kLoadDll32);
  v.version = ReadText(s.install_ini, key.c_str(), kVersion32);
  // Only the resource library depends on the form; the other two values come from the install INI
  // either way.
  v.res_dll = list_form ? ReadText(s.model_ini.c_str(), key.c_str(), kInstDbResDll)
                        : ModelRecordResDll(ctx);
  return v;
}

ModelValues DatabaseValues(LPCWSTR database, const std::u16string& key) {
  return {ReadText(database, key.c_str(), kInstDbLoadDll),
          ReadText(database, key.c_str(), kInstDbResDll),
          ReadText(database, key.c_str(), kInstDbVersion)};
}

void WriteEntry(LPCWSTR database, const std::u16string& key, const ModelValues& v) {
  const std::pair<LPCWSTR, const std::u16string*> rows[] = {
      {kInstDbLoadDll, &v.load_dll}, {kInstDbResDll, &v.res_dll}, {kInstDbVersion, &v.version}};
  for (const auto& [name, value] : rows) {
    if (value->empty()) continue;
    // A failed write is logged and the remaining rows are still tried; callers do not learn of it.
    if (!EnvIniWriteString(key.c_str(), name, value->c_str(), database))
      InstLogLine("cannot write %s of [%s] into the model database", Utf16ToUtf8(name).c_str(),
                  Utf16ToUtf8(key).c_str());
  }
}

bool Differs(const ModelValues& source, const ModelValues& db) {
  return !WStrIEqual(source.load_dll, db.load_dll) || !WStrIEqual(source.res_dll, db.res_dll) ||
         !WStrIEqual(source.version, db.version);
}

}  // namespace

// The result points into `text`, or at a static empty text for null, so it lives no longer than
// the caller's buffer.
LPCWSTR InstSkipLeadingBlanks(LPCWSTR text) {
  if (text == nullptr) return u"";
  while (*text == u' ' || *text == u'\t') ++text;
  return text;
}

BOOL InstGetInstallIniPath(StgContext* ctx, LPWSTR path, size_t chars) {
  if (path == nullptr || chars == 0) return FALSE;
  path[0] = 0;
  const WCHAR* name =
      ctx != nullptr && ctx->model != nullptr ? ctx->model->install_ini_name : nullptr;
  if (name == nullptr || name[0] == 0) return FALSE;
  LPCWSTR dir = EnvGetDriverDirectory(ctx);
  // The two parts are joined without a separator, so the directory has to end with one. A failed
  // step clears the path, so no half-built name is left.
  if (dir == nullptr || dir[0] == 0 || !WStrCopy(path, chars, dir) || !WStrCat(path, chars, name)) {
    path[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL InstGetModelDatabasePath(LPWSTR path, size_t chars) {
  if (path == nullptr || chars == 0) return FALSE;
  EnvGetSystemFilePath(path, chars, kInstModelDatabaseName);
  return path[0] != 0;
}

std::vector<std::u16string> InstGetModelKeys(StgContext* ctx, bool* list_form) {
  if (list_form != nullptr) *list_form = false;
  Sources s;
  if (!GetSources(ctx, &s)) return {};
  // The single form is also used when the list has entries but every key was refused; `list_form`
  // then stays false.
  std::vector<std::u16string> keys = ListKeys(s);
  if (!keys.empty()) {
    if (list_form != nullptr) *list_form = true;
    return keys;
  }
  std::u16string single = SingleKey(ctx);
  if (!single.empty()) keys.push_back(std::move(single));
  return keys;
}

BOOL InstWriteModelDatabase(StgContext* ctx) {
  Sources s;
  if (!GetSources(ctx, &s)) return FALSE;
  bool list_form = false;
  const std::vector<std::u16string> keys = InstGetModelKeys(ctx, &list_form);
  if (keys.empty()) {
    InstLogLine("the model INI names no model of '%s'; no model database entry",
                Utf16ToUtf8(s.driver).c_str());
    return FALSE;
  }
  // Checked after the keys: a missing model is FALSE, while a missing System directory is only
  // logged.
  if (s.database[0] == 0) {
    InstLogLine("no System directory for the model database");
    return TRUE;
  }
  // A model record without a resource library registers nothing.
  if (ModelRecordResDll(ctx).empty()) return TRUE;
  for (const std::u16string& key : keys)
    WriteEntry(s.database, key, SourceValues(s, key, list_form, ctx));
  return TRUE;
}

BOOL InstRefreshModelDatabase(StgContext* ctx) {
  Sources s;
  if (!GetSources(ctx, &s)) return FALSE;
  bool list_form = false;
  const std::vector<std::u16string> keys = InstGetModelKeys(ctx, &list_form);
  if (keys.empty()) return FALSE;
  // The same condition as in InstWriteModelDatabase; without it a difference would call a writer
  // that writes nothing.
  if (ModelRecordResDll(ctx).empty()) return TRUE;
  for (const std::u16string& key : keys) {
    // The first difference is enough, because the writer goes through all models again, not just
    // this one.
    if (Differs(SourceValues(s, key, list_form, ctx), DatabaseValues(s.database, key)))
      return InstWriteModelDatabase(ctx);
  }
  return TRUE;
}

BOOL InstReadInstallIniModelValues(LPWSTR load_dll, size_t load_chars, LPWSTR version,
                                   size_t version_chars, StgContext* ctx) {
  if (load_dll != nullptr && load_chars != 0) load_dll[0] = 0;
  if (version != nullptr && version_chars != 0) version[0] = 0;
  const std::u16string key = ctx != nullptr ? SingleKey(ctx) : std::u16string();
  if (key.empty()) return FALSE;
  Sources s;
  // The result needs no check: a key was found, so the context is not null.
  GetSources(ctx, &s);
  if (load_dll != nullptr)
    WStrCopy(load_dll, load_chars, ReadText(s.install_ini, key.c_str(), kLoadDll32));
  if (version != nullptr)
    WStrCopy(version, version_chars, ReadText(s.install_ini, key.c_str(), kVersion32));
  // TRUE says only that there is a model key; the texts may still be empty when the INI lacks the
  // values.
  return TRUE;
}

BOOL InstReadModelDatabaseEntry(LPWSTR load_dll, size_t load_chars, LPWSTR res_dll,
                                size_t res_chars, LPWSTR version, size_t version_chars,
                                LPCWSTR db_path, StgContext* ctx) {
  const std::pair<LPWSTR, size_t> outs[] = {
      {load_dll, load_chars}, {res_dll, res_chars}, {version, version_chars}};
  // Cleared before the key is looked up, so the FALSE return leaves no old text in the buffers.
  for (const auto& [buffer, chars] : outs)
    if (buffer != nullptr && chars != 0) buffer[0] = 0;
  const std::u16string key = ctx != nullptr ? SingleKey(ctx) : std::u16string();
  if (key.empty()) return FALSE;
  // The caller chooses the database file; a null or empty path reads as three empty texts and
  // still returns TRUE.
  const ModelValues v = DatabaseValues(db_path, key);
  if (load_dll != nullptr) WStrCopy(load_dll, load_chars, v.load_dll);
  if (res_dll != nullptr) WStrCopy(res_dll, res_chars, v.res_dll);
  if (version != nullptr) WStrCopy(version, version_chars, v.version);
  return TRUE;
}
