#include "common/env/lock_propagation.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/dsc/capabilities.h"
#include "common/env/directories.h"
#include "common/env/ini_edit.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"

namespace {

// No value of an INI line holds a line break: this default says "absent".
constexpr WCHAR kAbsent[] = u"\n";
constexpr size_t kValueChars = 1025;
constexpr WCHAR kLockSuffix[] = u"Lock";

constexpr EnvLockGroup kPresetGroups[] = {
    {kStgIdLock000InfoBitTray, {kStgIdDefaultSource}},
    {kStgIdLock000InfoBitMedia, {kStgIdTdmMediaType}},
    {kStgIdLock000InfoBitNupKind, {kStgIdFuncSelectNup, kStgIdNUPPOSTKind, kStgIdTdmNUPType}},
    {kStgIdLock000InfoBitDuplex, {kStgIdFuncSelectDuplex, kStgIdTdmDuplexType}},
    {kStgIdLock000InfoBitPrintType, {kStgIdPrnMethod}},
    {kStgIdLock001InfoBitColor, {kStgIdColor}},
};

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// A file's decimal value; 0 (no resolution) for anything else.
uint32_t Decimal(const std::u16string& text) {
  if (text.empty() || text.size() > 9) return 0;
  uint32_t value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return 0;
    value = value * 10 + static_cast<uint32_t>(c - u'0');
  }
  return value;
}

// A setting's current value as the settings files write it: decimal, signed
// members with their sign.
std::u16string CurrentText(const StgContext* ctx, uint32_t id) {
  const StgItemRow* row = nullptr;
  const uint64_t value = StgGetValue(ctx, id, &row);
  const uint32_t code = row != nullptr ? StgTypeCode(row->type) : 0;
  if (code >= 1 && code <= 3) return Ascii(std::to_string(static_cast<int32_t>(value)));
  return Ascii(std::to_string(static_cast<uint32_t>(value)));
}

// One list file, opened for its keys in the printer's section: its writes
// are gathered and made in one write of the file.
class ListFile {
 public:
  ListFile(StgContext* ctx, LPCWSTR path) : path_(path), section_(EnvGetPrinterSectionName(ctx)) {}

  // The key's value as the gathered writes leave it.
  std::optional<std::u16string> Read(const std::u16string& key) const {
    for (auto it = edits_.rbegin(); it != edits_.rend(); ++it)
      if (it->key == key) return it->value;
    WCHAR value[kValueChars] = {};
    EnvIniReadString(section_.c_str(), key.c_str(), kAbsent, value, kValueChars, path_.c_str());
    if (WStrCmp(value, kAbsent) == 0) return std::nullopt;
    return std::u16string(value);
  }
  // Gathers `value` under `key` (null: deletes the key).
  void Write(const std::u16string& key, const std::optional<std::u16string>& old,
             const std::optional<std::u16string>& value) {
    edits_.push_back({key, value});
    EnvLockChange change;
    change.file = path_;
    change.key = key;
    change.had_old = old.has_value();
    change.old_value = old.value_or(u"");
    change.has_new = value.has_value();
    change.new_value = value.value_or(u"");
    gathered_.push_back(std::move(change));
  }
  // Makes the gathered writes; on success they join `changes`. False (the
  // last error set) when the file could not be written: it is as it was.
  bool Commit(std::vector<EnvLockChange>* changes) {
    if (edits_.empty()) return true;
    if (!EnvIniEditSection(section_.c_str(), edits_, false, path_.c_str())) return false;
    changes->insert(changes->end(), gathered_.begin(), gathered_.end());
    return true;
  }
  bool changed() const { return !edits_.empty(); }

 private:
  std::u16string path_;
  std::u16string section_;
  std::vector<EnvIniKeyEdit> edits_;
  std::vector<EnvLockChange> gathered_;
};

struct KeyResult {
  bool lock_key_seen = false;           // the file held K + "Lock"
  std::optional<std::u16string> value;  // K's value afterwards
  bool written = false;                 // K was written
};

// The propagation of one key of one file (see the header).
KeyResult PropagateKey(ListFile& file, const std::u16string& key, const std::u16string& current,
                       bool locked) {
  KeyResult result;
  const std::u16string lock_key = key + kLockSuffix;
  const std::optional<std::u16string> lock_value = file.Read(lock_key);
  std::optional<std::u16string> value = file.Read(key);
  result.lock_key_seen = lock_value.has_value();
  if (locked) {
    // A file without the setting keeps nothing to lock.
    if (!value) return result;
    if (!lock_value) file.Write(lock_key, std::nullopt, *value);
    if (*value != current) {
      file.Write(key, value, current);
      value = current;
      result.written = true;
    }
  } else if (lock_value) {
    if (*lock_value != current) {
      file.Write(key, value, *lock_value);
      value = *lock_value;
      result.written = true;
    }
    file.Write(lock_key, lock_value, std::nullopt);
  }
  result.value = value;
  return result;
}

// A side of the resolution choice that was written: under the lock it
// keeps its earlier value as the choice does; without the lock it takes the
// restored choice's side and gives up its lock key.
void PropagateSide(ListFile& file, const std::u16string& key, const std::u16string& side,
                   bool locked) {
  if (locked) {
    PropagateKey(file, key, side, true);
    return;
  }
  const std::u16string lock_key = key + kLockSuffix;
  const std::optional<std::u16string> lock_value = file.Read(lock_key);
  const std::optional<std::u16string> value = file.Read(key);
  if (value != side) file.Write(key, value, side);
  if (lock_value) file.Write(lock_key, lock_value, std::nullopt);
}

// The file of list key `key`, when the list check accepts it.
bool ListPath(StgContext* ctx, LPCWSTR key, WCHAR (&path)[kEnvPathChars]) {
  return EnvReadListFilePath(ctx, key, path, kEnvPathChars) != FALSE;
}

bool IsLocked(const StgContext* ctx, uint32_t lock_id) { return StgGetValue(ctx, lock_id) != 0; }

std::u16string Member(StgContext* ctx, uint32_t id) {
  const WCHAR* member = StgGetMemberName(&ctx->tables, id);
  return member != nullptr ? std::u16string(member) : std::u16string();
}

// The resolution of one quality file: tdmDstResolutionBoth with the two
// sides of its choice, or the two sides alone.
void PropagateResolution(StgContext* ctx, ListFile& file, bool locked) {
  const std::u16string both = Member(ctx, kStgIdDstResolutionBoth);
  const std::u16string width = Member(ctx, kStgIdDstResolutionW);
  const std::u16string height = Member(ctx, kStgIdDstResolutionH);
  if (!file.Read(both)) {
    PropagateKey(file, width, CurrentText(ctx, kStgIdDstResolutionW), locked);
    PropagateKey(file, height, CurrentText(ctx, kStgIdDstResolutionH), locked);
    return;
  }
  const KeyResult result =
      PropagateKey(file, both, CurrentText(ctx, kStgIdDstResolutionBoth), locked);
  // The sides follow the choice whenever it was written, and give up their
  // own lock keys with it.
  if (!result.written && !(result.lock_key_seen && !locked)) return;
  if (!result.value) return;
  const StgResolution* entry = DscFindResolutionEntry(Decimal(*result.value));
  if (entry == nullptr) return;
  PropagateSide(file, width, Ascii(std::to_string(entry->x_dpi)), locked);
  PropagateSide(file, height, Ascii(std::to_string(entry->y_dpi)), locked);
}

// Runs `propagate` over the file of each list entry below `count` (keys
// formed by `format`), each file read and written in one piece under the
// machine-wide mutex. The first file that cannot be written stops the
// pass: every change of `changes` is put back and the file and the reason
// go to `failure`. Returns the number of files changed, and *ok.
template <typename Format, typename Propagate>
uint32_t PropagateList(StgContext* ctx, uint32_t count, Format format, Propagate propagate,
                       std::vector<EnvLockChange>* changes, EnvLockFailure* failure, bool* ok) {
  std::vector<EnvLockChange> own;
  if (changes == nullptr) changes = &own;
  uint32_t changed = 0;
  *ok = true;
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR list_key[kEnvListKeyChars];
    WCHAR path[kEnvPathChars];
    if (!format(list_key, static_cast<int>(i)) || !ListPath(ctx, list_key, path)) continue;
    bool written = false;
    {
      EnvGlobalMutexHold mutex(ctx);
      ListFile file(ctx, path);
      propagate(file);
      written = file.Commit(changes);
      if (written && file.changed()) ++changed;
    }
    if (written) continue;
    if (failure != nullptr) {
      failure->file = path;
      failure->error = GetLastError();
    }
    EnvLogUnwritten(u"the lock keys", path);
    EnvUndoLockChanges(ctx, changes, failure != nullptr ? &failure->not_put_back : nullptr);
    *ok = false;
    return 0;
  }
  return changed;
}

bool FormatPresetKey(LPWSTR key, int i) {
  return EnvFormatPresetKey(key, kEnvListKeyChars, i, kEnvPresetKeyPath) != FALSE;
}
bool FormatQualityKey(LPWSTR key, int i) {
  return EnvFormatQualityKey(key, kEnvListKeyChars, i) != FALSE;
}

}  // namespace

bool EnvUndoLockChanges(StgContext* ctx, std::vector<EnvLockChange>* changes,
                        std::vector<std::u16string>* not_put_back) {
  const DWORD error = GetLastError();
  bool all = true;
  const std::u16string section = EnvGetPrinterSectionName(ctx);
  while (!changes->empty()) {
    const std::u16string file = changes->back().file;
    // The newest change of a key comes first, so its oldest one decides.
    std::vector<EnvIniKeyEdit> edits;
    for (auto it = changes->rbegin(); it != changes->rend(); ++it)
      if (it->file == file)
        edits.push_back({it->key, it->had_old ? std::optional(it->old_value) : std::nullopt});
    std::erase_if(*changes, [&](const EnvLockChange& c) { return c.file == file; });
    EnvGlobalMutexHold mutex(ctx);
    if (!EnvIniEditSection(section.c_str(), edits, false, file.c_str())) {
      EnvLogUnwritten(u"the lock keys put back", file.c_str());
      all = false;
      if (not_put_back != nullptr &&
          std::find(not_put_back->begin(), not_put_back->end(), file) == not_put_back->end())
        not_put_back->push_back(file);
    }
  }
  SetLastError(error);
  return all;
}

uint32_t StgPropagateLock(StgContext* ctx, uint32_t setting_id, uint32_t lock_id, uint32_t count,
                          std::vector<EnvLockChange>* changes, EnvLockFailure* failure) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  const std::u16string key = Member(ctx, setting_id);
  if (key.empty()) return 0;
  const bool locked = IsLocked(ctx, lock_id);
  const std::u16string current = CurrentText(ctx, setting_id);
  // The count comes from the INI: never beyond the list's own bound.
  count = std::min(count, kEnvPresetLimit);
  bool ok = true;
  return PropagateList(
      ctx, count, FormatPresetKey,
      [&](ListFile& file) { PropagateKey(file, key, current, locked); }, changes, failure, &ok);
}

const EnvLockGroup* EnvGetPresetLockGroups(size_t* count) {
  if (count != nullptr) *count = std::size(kPresetGroups);
  return kPresetGroups;
}

bool StgPropagatePresetLocks(StgContext* ctx, std::vector<EnvLockChange>* changes,
                             EnvLockFailure* failure) {
  if (ctx == nullptr || ctx->block == nullptr) return true;
  const uint32_t count = std::min(EnvGetPresetCount(ctx), kEnvPresetLimit);
  const auto propagate = [ctx](ListFile& file) {
    for (const EnvLockGroup& group : kPresetGroups)
      for (uint32_t id : group.settings)
        if (id != 0)
          if (const std::u16string key = Member(ctx, id); !key.empty())
            PropagateKey(file, key, CurrentText(ctx, id), IsLocked(ctx, group.lock_id));
  };
  bool ok = true;
  PropagateList(ctx, count, FormatPresetKey, propagate, changes, failure, &ok);
  return ok;
}

bool StgPropagateQualityLocks(StgContext* ctx, std::vector<EnvLockChange>* changes,
                              EnvLockFailure* failure) {
  if (ctx == nullptr || ctx->block == nullptr) return true;
  const bool locked = IsLocked(ctx, kStgIdLock000InfoBitResolution);
  bool ok = true;
  PropagateList(
      ctx, EnvGetQualityCount(ctx), FormatQualityKey,
      [&](ListFile& file) { PropagateResolution(ctx, file, locked); }, changes, failure, &ok);
  return ok;
}
