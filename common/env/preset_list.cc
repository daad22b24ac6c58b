// The preset and quality-set lists: keys, counts, the check of the files
// they name, and the writers.
#include "common/env/preset_list.h"

#include <string>
#include <string_view>

#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/printer_names.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/sys_locks.h"
#include "platform/base/wstr.h"
#include "platform/files/file.h"

namespace {

// Both lists share the printer's section and are told apart by these prefixes. A whole-list
// rewrite removes every key that starts with the list's prefix, in any letter case, so an
// unrelated key of that section must not begin with either one.
constexpr WCHAR kPresetPrefix[] = u"PresetList";
constexpr WCHAR kQualityPrefix[] = u"QualityList";
constexpr WCHAR kNameSuffix[] = u"Name";
constexpr WCHAR kCommentSuffix[] = u"Comment";
// The slot cache: type 3 frees every slot.
constexpr int kFreePresetSlots = 3;

bool Usable(const StgContext* ctx) { return ctx != nullptr && ctx->ws != nullptr; }

// std::to_string gives only ASCII digits and a possible minus sign, so widening character by
// character is enough. A negative n yields "-5", which EnvWriteIniInt can store but a key must not
// contain; FormatKey therefore refuses it first.
std::u16string Digits(int n) {
  const std::string text = std::to_string(n);
  return std::u16string(text.begin(), text.end());
}

// The key is put together in a string and copied only as a whole: prefix "PresetList", 3 and
// "Name" give "PresetList3Name". When it does not fit, the buffer ends up empty, so a caller
// cannot use a cut key that names another entry.
BOOL FormatKey(LPWSTR buffer, size_t capacity, LPCWSTR prefix, int n, LPCWSTR suffix) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  buffer[0] = 0;
  if (n < 0) return FALSE;
  std::u16string key = prefix + Digits(n) + suffix;
  if (!WStrCopy(buffer, capacity, key)) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

// n of "<prefix><n>" with n below `limit`, digits only, no leading zero.
int ParseKey(LPCWSTR key, LPCWSTR prefix, uint32_t limit) {
  if (key == nullptr) return -1;
  const size_t prefix_length = WStrLen(prefix);
  if (WStrNCmp(key, prefix, prefix_length) != 0) return -1;
  LPCWSTR digits = key + prefix_length;
  // "PresetList" alone has no number, and "PresetList03" would be a second spelling of entry 3.
  // "PresetList0" passes because nothing follows its zero.
  if (digits[0] == 0 || (digits[0] == u'0' && digits[1] != 0)) return -1;
  uint32_t n = 0;
  for (LPCWSTR p = digits; *p != 0; ++p) {
    if (*p < u'0' || *p > u'9') return -1;
    n = n * 10 + static_cast<uint32_t>(*p - u'0');
    // Testing after each digit keeps n small: with limit 16 the next step reaches at most 15 * 10
    // + 9 = 159, so a long run of digits cannot overflow. "PresetList16" passes with 1 and is
    // refused at 16.
    if (n >= limit) return -1;
  }
  return static_cast<int>(n);
}

// The count bounded to 0-limit; false (and 0) when it could not be read,
// which a writer must not take for an empty list.
bool ReadBoundedCount(StgContext* ctx, LPCWSTR key, uint32_t limit, uint32_t* out) {
  *out = 0;
  if (!Usable(ctx)) return false;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  if (ini.empty() || section.empty()) return false;
  INT count = 0;
  if (!EnvIniTryReadInt(section.c_str(), key, 0, ini.c_str(), &count)) return false;
  // The sign is tested before the cast, since a negative count cast to unsigned would be huge and
  // end up as the limit. With limit 16, a stored 20 gives 16 and a stored -3 leaves 0.
  if (count > 0) *out = static_cast<uint32_t>(count) < limit ? static_cast<uint32_t>(count) : limit;
  return true;
}

// For readers only: the failure flag is dropped, so an unreadable count looks like an empty list.
// A writer that appends needs ReadBoundedCount itself.
uint32_t BoundedCount(StgContext* ctx, LPCWSTR key, uint32_t limit) {
  uint32_t count = 0;
  ReadBoundedCount(ctx, key, limit, &count);
  return count;
}

// The tests run left to right and stop at the terminator, so a short string such as "C" is not
// read past its end. "C:name" is refused because it depends on the drive's current directory, and
// "\\server\share" because it has no colon in second place.
bool IsDrivePath(LPCWSTR path) {
  return path != nullptr && path[0] != 0 && path[1] == u':' &&
         (path[2] == u'\\' || path[2] == u'/');
}

// The canonical form of a drive path, or "" when it has none.
std::u16string Canonical(LPCWSTR path) {
  if (!IsDrivePath(path)) return u"";
  WCHAR full[kEnvPathChars];
  const DWORD length = GetFullPathNameW(path, kEnvPathChars, full, nullptr);
  // On success GetFullPathNameW returns the length without the terminator; when the buffer is too
  // small it returns the size needed. A result of kEnvPathChars or more therefore means that
  // nothing usable was written, and 0 means failure.
  if (length == 0 || length >= kEnvPathChars) return u"";
  return std::u16string(full, length);
}

// `path` (canonical) lies inside `folder`: the folder's canonical form with
// a final "\" is a prefix of it, without case, and a name follows.
bool Inside(const std::u16string& path, LPCWSTR folder) {
  std::u16string base = Canonical(folder);
  if (base.empty()) return false;
  // Without the final separator, "C:\Data" would also match "C:\Database\a". A drive root such as
  // "C:\" already ends in one. The size test that follows must be strict, so that the folder
  // itself is not accepted as a file in it.
  if (base.back() != u'\\') base.push_back(u'\\');
  return path.size() > base.size() &&
         WStrIEqual(std::u16string_view(path).substr(0, base.size()), base);
}

// Each call is a write of its own, so adding a preset takes four: path, name, comment and count.
// The list writers call it with the machine-wide mutex held.
BOOL WriteString(StgContext* ctx, LPCWSTR key, LPCWSTR value) {
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  return EnvIniWriteString(section.c_str(), key, value != nullptr ? value : u"", ini.c_str());
}

BOOL WriteCount(StgContext* ctx, LPCWSTR key, uint32_t count) {
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  return EnvWriteIniInt(ini.c_str(), section.c_str(), static_cast<int>(count), key);
}

bool StartsWithNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && WStrIEqual(text.substr(0, prefix.size()), prefix);
}

// Matching by prefix instead of by number also catches keys left behind the count, such as
// "PresetList7Name" in a list of three. The count key is compared whole, so "QualityCount" is not
// taken for "Count".
bool IsPresetListKey(std::u16string_view key) {
  return WStrIEqual(key, kEnvPresetCountKey) || StartsWithNoCase(key, kPresetPrefix);
}
bool IsQualityListKey(std::u16string_view key) {
  return WStrIEqual(key, kEnvQualityCountKey) || StartsWithNoCase(key, kQualityPrefix);
}

// Appends "key=value" and a terminating null, so the string grows into a block of null-separated
// lines. A null value leaves "key=".
void AddLine(std::u16string* lines, const std::u16string& key, LPCWSTR value) {
  lines->append(key);
  lines->push_back(u'=');
  if (value != nullptr) lines->append(value);
  lines->push_back(u'\0');
}

// The list's keys replaced by the entries' in one write of the section.
BOOL RewriteList(StgContext* ctx, const EnvListEntryText* entries, size_t count, bool quality) {
  // A null array is accepted together with count 0; the rewrite then removes all keys of the list
  // and writes a count of 0.
  if (!Usable(ctx) || (entries == nullptr && count != 0)) return FALSE;
  const uint32_t limit = quality ? kEnvQualityLimit : kEnvPresetLimit;
  std::u16string lines;
  uint32_t n = 0;
  // i walks the entries given, n numbers those accepted. If the second of three paths is refused,
  // the third becomes entry 1 and the count is 2, so the numbering has no gaps and refused entries
  // use up no place under the limit.
  for (size_t i = 0; i < count && n < limit; ++i) {
    WCHAR checked[kEnvPathChars];
    if (!EnvCheckListFilePath(ctx, entries[i].path, checked, kEnvPathChars)) continue;
    WCHAR key[kEnvListKeyChars];
    const int index = static_cast<int>(n);
    if (quality) {
      EnvFormatQualityKey(key, kEnvListKeyChars, index);
      AddLine(&lines, key, checked);
      AddLine(&lines, std::u16string(key) + kNameSuffix, entries[i].name);
    } else {
      // The format results need no check here: index is below 16, and the longest key,
      // "PresetList15Comment", has 19 characters in a buffer of 32.
      EnvFormatPresetKey(key, kEnvListKeyChars, index, kEnvPresetKeyPath);
      AddLine(&lines, key, checked);
      EnvFormatPresetKey(key, kEnvListKeyChars, index, kEnvPresetKeyName);
      AddLine(&lines, key, entries[i].name);
      EnvFormatPresetKey(key, kEnvListKeyChars, index, kEnvPresetKeyComment);
      AddLine(&lines, key, entries[i].comment);
    }
    ++n;
  }
  AddLine(&lines, quality ? kEnvQualityCountKey : kEnvPresetCountKey, Digits(n).c_str());
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  // The filter must match every key placed in lines; a key it missed would keep its old copy in
  // the section beside the new one.
  return EnvIniReplaceSectionKeys(section.c_str(), quality ? IsQualityListKey : IsPresetListKey,
                                  lines, ini.c_str());
}

}  // namespace

// --- Keys ----------------------------------------------------------------------

BOOL EnvFormatPresetKey(LPWSTR buffer, size_t capacity, int n, int kind) {
  // Any kind other than name or comment gives the plain path key.
  LPCWSTR suffix = kind == kEnvPresetKeyName      ? kNameSuffix
                   : kind == kEnvPresetKeyComment ? kCommentSuffix
                                                  : u"";
  return FormatKey(buffer, capacity, kPresetPrefix, n, suffix);
}

BOOL EnvFormatQualityKey(LPWSTR buffer, size_t capacity, int n) {
  return FormatKey(buffer, capacity, kQualityPrefix, n, u"");
}

int EnvParsePresetKey(LPCWSTR key) { return ParseKey(key, kPresetPrefix, kEnvPresetLimit); }
int EnvParseQualityKey(LPCWSTR key) { return ParseKey(key, kQualityPrefix, kEnvQualityLimit); }

LPCWSTR EnvGetListSectionName(StgContext* ctx) { return EnvGetPrinterName(ctx); }

uint32_t EnvGetPresetCount(StgContext* ctx) {
  return BoundedCount(ctx, kEnvPresetCountKey, kEnvPresetLimit);
}

uint32_t EnvGetQualityCount(StgContext* ctx) {
  return BoundedCount(ctx, kEnvQualityCountKey, kEnvQualityLimit);
}

// --- Paths -----------------------------------------------------------------------

BOOL EnvCheckListFilePath(StgContext* ctx, LPCWSTR path, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return FALSE;
  // The canonical form is taken before out is cleared, because out may be the same buffer as path
  // and clearing it first would erase the input.
  const std::u16string canonical = Canonical(path);
  out[0] = 0;
  if (!Usable(ctx) || canonical.empty()) return FALSE;
  // The folders a list may name files in; each is built anew, since the
  // builders share work-record fields.
  bool inside = Inside(canonical, std::u16string(EnvGetDriverDirectory(ctx)).c_str());
  WCHAR folder[kEnvPathChars];
  // folder is not initialised, so the length test has to come before Inside reads it. A folder
  // that cannot be built is left out, and the remaining ones still count.
  if (!inside && EnvGetDataDirectory(folder, kEnvPathChars, ctx) > 0)
    inside = Inside(canonical, folder);
  if (!inside && EnvGetUserDataDir(folder, kEnvPathChars, ctx) > 0)
    inside = Inside(canonical, folder);
  if (!inside && EnvGetUserDataDirByPrinter(folder, kEnvPathChars, ctx->printer) > 0)
    inside = Inside(canonical, folder);
  if (!inside) return FALSE;
  // The caller gets the canonical form, not the text passed in, so what is stored or opened later
  // is exactly the path that was compared with the folders.
  if (!WStrCopy(out, capacity, canonical)) {
    out[0] = 0;
    return FALSE;
  }
  return TRUE;
}

BOOL EnvReadListFilePath(StgContext* ctx, LPCWSTR key, LPWSTR out, size_t capacity) {
  if (out == nullptr || capacity == 0) return FALSE;
  out[0] = 0;
  if (!Usable(ctx) || key == nullptr) return FALSE;
  const std::u16string ini = EnvGetPrivateIniPath(ctx);
  const std::u16string section = EnvGetListSectionName(ctx);
  // A missing key leaves raw empty; Canonical finds no drive path in it, and the check below
  // answers FALSE as it does for a refused path.
  WCHAR raw[kEnvPathChars] = {};
  EnvIniReadString(section.c_str(), key, u"", raw, kEnvPathChars, ini.c_str());
  return EnvCheckListFilePath(ctx, raw, out, capacity);
}

// --- Writers ---------------------------------------------------------------------

BOOL StgAddPresetListEntry(StgContext* ctx, LPCWSTR path, LPCWSTR name, LPCWSTR comment) {
  if (!Usable(ctx)) return FALSE;
  WCHAR checked[kEnvPathChars];
  if (!EnvCheckListFilePath(ctx, path, checked, kEnvPathChars)) return FALSE;
  // Held until return, over the count read and all writes. Otherwise two processes could both read
  // a count of 3, both write entry 3 and lose one of the two presets.
  EnvGlobalMutexHold hold(ctx);
  // A count that cannot be read is no empty list: taking it for 0 would
  // write over entry 0.
  uint32_t n = 0;
  if (!ReadBoundedCount(ctx, kEnvPresetCountKey, kEnvPresetLimit, &n)) return FALSE;
  // A stored count above the limit was already cut to 16, so it is refused here like a full list.
  if (n >= kEnvPresetLimit) return FALSE;
  WCHAR key[kEnvListKeyChars];
  BOOL ok = TRUE;
  const int index = static_cast<int>(n);
  EnvFormatPresetKey(key, kEnvListKeyChars, index, kEnvPresetKeyPath);
  // The && skips each later write once one has failed.
  ok = ok && WriteString(ctx, key, checked);
  EnvFormatPresetKey(key, kEnvListKeyChars, index, kEnvPresetKeyName);
  ok = ok && WriteString(ctx, key, name);
  EnvFormatPresetKey(key, kEnvListKeyChars, index, kEnvPresetKeyComment);
  ok = ok && WriteString(ctx, key, comment);
  // The count last: a list never counts an entry whose keys are not there.
  if (ok) ok = WriteCount(ctx, kEnvPresetCountKey, n + 1);
  // Freed after a failed write too, since some keys of the entry may have changed by then.
  StgPresetSlotCache(ctx, kFreePresetSlots);
  return ok;
}

BOOL StgClearPresetList(StgContext* ctx) {
  if (!Usable(ctx)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  // Only the count changes. The entries' keys stay in the file, unread by code that goes by the
  // count, until later additions overwrite them or a rewrite removes them.
  const BOOL ok = WriteString(ctx, kEnvPresetCountKey, u"0");
  StgPresetSlotCache(ctx, kFreePresetSlots);
  return ok;
}

// Same order as for presets, with the count written last. No slot is freed, because the slot cache
// belongs to preset keys only.
BOOL EnvAddQualityListEntry(StgContext* ctx, LPCWSTR path, LPCWSTR name) {
  if (!Usable(ctx)) return FALSE;
  WCHAR checked[kEnvPathChars];
  if (!EnvCheckListFilePath(ctx, path, checked, kEnvPathChars)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  uint32_t n = 0;
  if (!ReadBoundedCount(ctx, kEnvQualityCountKey, kEnvQualityLimit, &n)) return FALSE;
  if (n >= kEnvQualityLimit) return FALSE;
  WCHAR key[kEnvListKeyChars];
  EnvFormatQualityKey(key, kEnvListKeyChars, static_cast<int>(n));
  BOOL ok = WriteString(ctx, key, checked);
  const std::u16string name_key = std::u16string(key) + kNameSuffix;
  ok = ok && WriteString(ctx, name_key.c_str(), name);
  if (ok) ok = WriteCount(ctx, kEnvQualityCountKey, n + 1);
  return ok;
}

BOOL EnvClearQualityList(StgContext* ctx) {
  if (!Usable(ctx)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  return WriteString(ctx, kEnvQualityCountKey, u"0");
}

// The mutex covers only this call. A caller that derives entries from the current list must
// already hold it from its own read on, or a change made in between is lost.
BOOL EnvWritePresetList(StgContext* ctx, const EnvListEntryText* entries, size_t count) {
  if (!Usable(ctx)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  const BOOL ok = RewriteList(ctx, entries, count, false);
  StgPresetSlotCache(ctx, kFreePresetSlots);
  return ok;
}

BOOL EnvWriteQualityList(StgContext* ctx, const EnvListEntryText* entries, size_t count) {
  if (!Usable(ctx)) return FALSE;
  EnvGlobalMutexHold hold(ctx);
  return RewriteList(ctx, entries, count, true);
}

BOOL EnvWriteIniInt(LPCWSTR file, LPCWSTR section, int value, LPCWSTR key) {
  if (file == nullptr || section == nullptr || key == nullptr) return FALSE;
  return EnvIniWriteString(section, key, Digits(value).c_str(), file);
}
