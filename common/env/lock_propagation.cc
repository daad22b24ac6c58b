#include "common/env/lock_propagation.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string>

#include "common/dsc/capabilities.h"
#include "common/env/directories.h"
#include "common/env/ini_paths.h"
#include "common/env/preset_list.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/setting_ids.h"
#include "common/stg/static_tables.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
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

// One list file, opened for its keys in the printer's section.
class ListFile {
 public:
  ListFile(StgContext* ctx, LPCWSTR path, std::vector<EnvLockChange>* changes)
      : path_(path), section_(EnvGetPrinterSectionName(ctx)), changes_(changes) {}

  std::optional<std::u16string> Read(const std::u16string& key) const {
    WCHAR value[kValueChars] = {};
    EnvIniReadString(section_.c_str(), key.c_str(), kAbsent, value, kValueChars, path_.c_str());
    if (WStrCmp(value, kAbsent) == 0) return std::nullopt;
    return std::u16string(value);
  }
  // Writes `value` under `key` (null: deletes the key) and reports it.
  void Write(const std::u16string& key, const std::optional<std::u16string>& old,
             const std::optional<std::u16string>& value) {
    if (!EnvIniWriteString(section_.c_str(), key.c_str(), value ? value->c_str() : nullptr,
                           path_.c_str()))
      return;
    changed_ = true;
    if (changes_ == nullptr) return;
    EnvLockChange change;
    change.file = path_;
    change.key = key;
    change.had_old = old.has_value();
    change.old_value = old.value_or(u"");
    change.has_new = value.has_value();
    change.new_value = value.value_or(u"");
    changes_->push_back(std::move(change));
  }
  bool changed() const { return changed_; }

 private:
  std::u16string path_;
  std::u16string section_;
  std::vector<EnvLockChange>* changes_;
  bool changed_ = false;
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

}  // namespace

uint32_t StgPropagateLock(StgContext* ctx, uint32_t setting_id, uint32_t lock_id, uint32_t count,
                          std::vector<EnvLockChange>* changes) {
  if (ctx == nullptr || ctx->block == nullptr) return 0;
  const std::u16string key = Member(ctx, setting_id);
  if (key.empty()) return 0;
  const bool locked = IsLocked(ctx, lock_id);
  const std::u16string current = CurrentText(ctx, setting_id);
  uint32_t changed = 0;
  // The count comes from the INI: never beyond the list's own bound.
  count = std::min(count, kEnvPresetLimit);
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR list_key[kEnvListKeyChars];
    WCHAR path[kEnvPathChars];
    if (!EnvFormatPresetKey(list_key, kEnvListKeyChars, static_cast<int>(i), kEnvPresetKeyPath) ||
        !ListPath(ctx, list_key, path))
      continue;
    EnvGlobalMutexHold mutex(ctx);
    ListFile file(ctx, path, changes);
    PropagateKey(file, key, current, locked);
    if (file.changed()) ++changed;
  }
  return changed;
}

const EnvLockGroup* EnvGetPresetLockGroups(size_t* count) {
  if (count != nullptr) *count = std::size(kPresetGroups);
  return kPresetGroups;
}

void StgPropagatePresetLocks(StgContext* ctx, std::vector<EnvLockChange>* changes) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  const uint32_t count = EnvGetPresetCount(ctx);
  for (const EnvLockGroup& group : kPresetGroups)
    for (uint32_t id : group.settings)
      if (id != 0) StgPropagateLock(ctx, id, group.lock_id, count, changes);
}

void StgPropagateQualityLocks(StgContext* ctx, std::vector<EnvLockChange>* changes) {
  if (ctx == nullptr || ctx->block == nullptr) return;
  const bool locked = IsLocked(ctx, kStgIdLock000InfoBitResolution);
  const uint32_t count = EnvGetQualityCount(ctx);
  for (uint32_t i = 0; i < count; ++i) {
    WCHAR list_key[kEnvListKeyChars];
    WCHAR path[kEnvPathChars];
    if (!EnvFormatQualityKey(list_key, kEnvListKeyChars, static_cast<int>(i)) ||
        !ListPath(ctx, list_key, path))
      continue;
    EnvGlobalMutexHold mutex(ctx);
    ListFile file(ctx, path, changes);
    PropagateResolution(ctx, file, locked);
  }
}
