/*
 * Keeps a numbered list of name and path texts in an INI file and moves entries between that file
 * and the settings bound to two dialog controls. Commands turn a selection value into an entry
 * index, or -1, and pass it to the load, select, store or delete routines; notifications answer
 * events about entry names, pictures and flags. The count is read from the file on each use, so
 * add and delete hold a mutex from reading it to writing it. Selections kept in the work record
 * are written back, then revalidated against the count.
 */
#include "common/devmode/color_matching_list.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "common/devmode/devmode_merge.h"
#include "common/env/ini_paths.h"
#include "common/env/quality_sets.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/item_table.h"
#include "common/stg/module_ops.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/sys_locks.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"

namespace {

// Where the list is edited.
constexpr uint32_t kProfileDialog = 4011;
constexpr uint32_t kNameControl = 2823;
constexpr uint32_t kFileControl = 2825;
constexpr uint32_t kChoiceDialog = 4010;
constexpr uint32_t kChoiceControl = 2256;

constexpr WCHAR kCountKey[] = u"CmmCount";
constexpr WCHAR kMaxKey[] = u"CmmMax";
constexpr WCHAR kDefaultKey[] = u"CmmDefault";
constexpr WCHAR kNameKey[] = u"tdmColorMatchingMode";
constexpr WCHAR kPathKey[] = u"wdmColorProfilePath";
constexpr int32_t kDefaultDefault = 4;

// The four selections and their flags in the kept-selection byte.
constexpr uint32_t kSelectionIds[] = {kStgIdColorMatchingMode, kStgIdColorMatchingText,
                                      kStgIdColorMatchingLine, kStgIdColorMatchingImage};
// Parallel to kSelectionIds: one index picks the setting, its flag here and its byte in
// cmm_saved_values. Commands 114-117 and 118-121 rely on the same order, so a reordering has to
// cover them all.
constexpr uint8_t kSelectionFlags[] = {1, 2, 4, 8};

// Commands.
constexpr uint16_t kCmdAdd = 111;
constexpr uint16_t kCmdDeleteSelected = 112;
constexpr uint16_t kCmdStoreSelected = 113;
constexpr uint16_t kCmdSelectFirst = 114;  // 114-117: select by 133, 961, 962, 963
constexpr uint16_t kCmdStoreFirst = 118;   // 118-121: store by the same
constexpr uint16_t kCmdOfferStore = 122;
constexpr uint16_t kCmdOfferAdd = 123;
constexpr uint16_t kCmdSelectInForce = 124;

// String IDs 565-580 stand for the entries' names.
constexpr uint32_t kFirstEntryString = 565;

// The density picture control and its pictures, and the flag controls.
constexpr uint32_t kDensityControl = 3039;
struct DensityPicture {
  uint32_t picture;
  uint32_t setting;
};
constexpr DensityPicture kDensityPictures[] = {{6990, kStgIdTonerSaveDensityImage},
                                               {6982, kStgIdTonerSaveDensityText},
                                               {7668, kStgIdTonerSaveDensityLine}};
constexpr uint32_t kDensityPictureValue[] = {25, 13, 0};  // by density level 0, 1, 2
constexpr uint32_t kFlagControls[] = {3032, 3035, 3038};

// The path condition reads the path into a buffer of the setting's size.
constexpr size_t kPathConditionChars = 521;

std::u16string Language(StgContext* ctx) { return EnvGetLanguageCode(ctx); }
std::u16string Ini(StgContext* ctx) { return EnvGetPrivateIniPath(ctx); }

int32_t ReadListInt(StgContext* ctx, LPCWSTR key, int32_t def) {
  return EnvIniReadInt(Language(ctx).c_str(), key, def, Ini(ctx).c_str());
}

const StgControlDef* FindControl(const StgContext* ctx, uint32_t dialog_id, uint32_t control_id) {
  if (ctx == nullptr) return nullptr;
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, dialog_id);
  return dialog != nullptr ? StgFindControlById(&ctx->tables, dialog, control_id) : nullptr;
}

std::u16string ReadEntryText(StgContext* ctx, int32_t n, LPCWSTR key) {
  WCHAR section[kEnvSectionChars];
  WCHAR text[kStgCmmTextChars] = {};
  if (StgFormatCmmSection(ctx, section, std::size(section), n))
    EnvIniReadString(section, key, u"", text, std::size(text), Ini(ctx).c_str());
  // The last element is forced to zero so that building the string stops inside the array; at most
  // 259 characters come back.
  text[std::size(text) - 1] = 0;
  return text;
}

bool WriteEntryText(StgContext* ctx, int32_t n, LPCWSTR key, LPCWSTR text) {
  WCHAR section[kEnvSectionChars];
  return StgFormatCmmSection(ctx, section, std::size(section), n) &&
         EnvIniWriteString(section, key, text, Ini(ctx).c_str());
}

// Load and select share everything but the setting a control fills.
using TargetFn = const StgItemRow* (*)(const StgContext*, const StgControlDef*);
void PutEntry(StgContext* ctx, int32_t n, TargetFn target) {
  // An index past the end falls back to entry 0: n = 5 with three entries gives 0. A negative n is
  // below every count, so it stays negative and yields empty texts. With an empty list, n = 0
  // still reads the section of entry 0.
  if (n >= StgGetColorMatchingCount(ctx)) n = 0;
  const std::pair<const StgControlDef*, LPCWSTR> parts[] = {{StgFindCmmNameControl(ctx), kNameKey},
                                                            {StgFindCmmFileControl(ctx), kPathKey}};
  for (const auto& [control, key] : parts) {
    if (control == nullptr) continue;
    const std::u16string text = n < 0 ? std::u16string() : ReadEntryText(ctx, n, key);
    if (const StgItemRow* row = target(ctx, control)) StgSetStringValue(ctx, row, text.c_str());
  }
}

// The selection setting in force: 133 while the adjust mode is 0, else by
// object (text, line; any other object the image one when `any_object`).
uint32_t SelectionInForce(const StgContext* ctx, bool any_object) {
  // The adjust object counts only while the adjust mode is not 0. With any_object false an unknown
  // object gives 0, which matches none of kSelectionIds, so StgSaveColorMatchingSubMode then keeps
  // nothing.
  if (StgGetValue(ctx, kStgIdAdjustMode) == 0) return kStgIdColorMatchingMode;
  switch (StgGetValue(ctx, kStgIdAdjustObject)) {
    case 0:
      return kStgIdColorMatchingText;
    case 1:
      return kStgIdColorMatchingLine;
    case 2:
      return kStgIdColorMatchingImage;
    default:
      return any_object ? kStgIdColorMatchingImage : 0;
  }
}

int32_t IndexOfValue(StgContext* ctx, uint64_t value) {
  // Signed 64-bit arithmetic lets ordinary values below 200 turn negative instead of wrapping.
  // With three entries, 202 gives 2, while 203 and 4 both give -1.
  const int64_t n = static_cast<int64_t>(value) - kStgCmmListValueBase;
  return n >= 0 && n < StgGetColorMatchingCount(ctx) ? static_cast<int32_t>(n) : -1;
}

int32_t UserQualitySet(const StgContext* ctx) { return StgGetUserMacroIndex(ctx); }

// The four selections as a user quality set gives them, found under a
// change that is rolled back with the item table.
bool QualitySetSelections(StgContext* ctx, uint64_t (&values)[std::size(kSelectionIds)]) {
  if (StgBeginChange(ctx) < 0) return false;
  // The rows are saved before the quality set is applied, and the four values have to be read
  // before the change ends, because afterwards the settings hold the old selections again.
  StgItemSnapshot* rows = StgSaveItemTable(ctx);
  EnvApplyUserQualitySlot(ctx, UserQualitySet(ctx));
  for (size_t i = 0; i < std::size(kSelectionIds); ++i)
    values[i] = StgGetValue(ctx, kSelectionIds[i]);
  StgEndChange(ctx, 1);
  StgRestoreItemTable(ctx, rows);
  return true;
}

// False at the first write that fails (the last error tells): the keys
// after it are not written.
bool CopyLimits(StgContext* ctx, const StgCmmCopyEvent& e) {
  const std::u16string language = ctx->ws->language;
  for (LPCWSTR key : {kMaxKey, kDefaultKey}) {
    WCHAR text[16];
    WFormat(text, std::size(text), u"%d", EnvIniReadInt(language.c_str(), key, 0, e.source));
    if (!EnvIniWriteString(language.c_str(), key, text, e.destination)) return false;
  }
  WCHAR count[16] = {};
  const bool has_count = EnvIniReadString(language.c_str(), kCountKey, u"", count, std::size(count),
                                          e.destination) > 0;
  // A count already in the destination survives only when keep_count is set. Otherwise the count
  // starts at the source's CmmDefault: with CmmDefault 4 the destination gets CmmCount 4, whatever
  // number it held.
  if (e.keep_count == 0 || !has_count) {
    WCHAR text[16];
    WFormat(text, std::size(text), u"%d",
            EnvIniReadInt(language.c_str(), kDefaultKey, 0, e.source));
    if (!EnvIniWriteString(language.c_str(), kCountKey, text, e.destination)) return false;
  }
  return true;
}

}  // namespace

int32_t StgGetColorMatchingMax(StgContext* ctx) {
  // 40 in the file reads as 16 and -3 as 0. A result that is never negative also keeps the clamp
  // bounds in StgGetColorMatchingCount in order.
  return std::clamp(ReadListInt(ctx, kMaxKey, kStgCmmMaxEntries), 0, kStgCmmMaxEntries);
}

int32_t StgGetColorMatchingCount(StgContext* ctx) {
  // A CmmCount of 20 with a CmmMax of 10 gives 10, so lowering CmmMax hides entries without
  // removing their sections.
  return std::clamp(ReadListInt(ctx, kCountKey, 0), 0, StgGetColorMatchingMax(ctx));
}

BOOL StgSetColorMatchingCount(StgContext* ctx, int32_t n) {
  WCHAR text[16];
  WFormat(text, std::size(text), u"%d", n);
  return EnvIniWriteString(Language(ctx).c_str(), kCountKey, text, Ini(ctx).c_str());
}

int32_t StgGetColorMatchingDefault(StgContext* ctx) {
  return ReadListInt(ctx, kDefaultKey, kDefaultDefault);
}

BOOL StgFormatCmmSection(StgContext* ctx, LPWSTR buffer, size_t capacity, int32_t n) {
  if (buffer == nullptr || capacity == 0) return FALSE;
  if (WFormat(buffer, capacity, u"ColorMatching%d%s", n, Language(ctx).c_str()) < 0) {
    buffer[0] = 0;
    return FALSE;
  }
  return TRUE;
}

const StgControlDef* StgFindCmmNameControl(const StgContext* ctx) {
  return FindControl(ctx, kProfileDialog, kNameControl);
}
const StgControlDef* StgFindCmmFileControl(const StgContext* ctx) {
  return FindControl(ctx, kProfileDialog, kFileControl);
}
const StgControlDef* StgFindCmmSelectControl(const StgContext* ctx) {
  return FindControl(ctx, kChoiceDialog, kChoiceControl);
}

// Goes from the control's key through the identifier table to a setting ID, where 0 means no
// setting. A null control gives null, so the result of a failed control search can be passed
// straight in.
const StgItemRow* StgGetControlBoundSetting(const StgContext* ctx, const StgControlDef* control) {
  if (ctx == nullptr || control == nullptr) return nullptr;
  const StgIdentName* ident = StgFindIdentByKey(control->key);
  if (ident == nullptr || ident->setting_id == 0) return nullptr;
  return StgFindEntry(&ctx->tables, ident->setting_id);
}

// Looks the control's key up among the setting rows directly, without the identifier table. The
// same control can therefore lead to another row than StgGetControlBoundSetting finds, which is
// the whole difference between select and load.
const StgItemRow* StgGetControlKeySetting(const StgContext* ctx, const StgControlDef* control) {
  if (ctx == nullptr || control == nullptr) return nullptr;
  return StgFindEntryByNodeKey(&ctx->tables, control->key);
}

void StgLoadColorMatchingEntry(StgContext* ctx, int32_t n) {
  PutEntry(ctx, n, StgGetControlBoundSetting);
}

void StgSelectColorMatchingEntry(StgContext* ctx, int32_t n) {
  PutEntry(ctx, n, StgGetControlKeySetting);
}

namespace {

// The bound name and path written as entry n; false when a write failed.
bool WriteEntry(StgContext* ctx, int32_t n) {
  // The name goes first; if its write fails the path is not attempted. A control without a bound
  // setting, or a setting without a text, is skipped and does not count as a failure.
  const std::pair<const StgControlDef*, LPCWSTR> parts[] = {{StgFindCmmNameControl(ctx), kNameKey},
                                                            {StgFindCmmFileControl(ctx), kPathKey}};
  for (const auto& [control, key] : parts) {
    const StgItemRow* row = StgGetControlBoundSetting(ctx, control);
    if (row == nullptr) continue;
    WCHAR text[kPathConditionChars + 1] = {};
    if (StgGetStringValue(ctx, row, text, std::size(text)) != nullptr &&
        !WriteEntryText(ctx, n, key, text))
      return false;
  }
  return true;
}

}  // namespace

void StgStoreColorMatchingEntry(StgContext* ctx, int32_t n) {
  // Unlike loading, storing has no fallback to entry 0: an index of -1 from a selection that names
  // no entry must not overwrite anything.
  if (n < 0 || n >= StgGetColorMatchingCount(ctx)) return;
  (void)WriteEntry(ctx, n);
}

void StgDeleteColorMatchingEntry(StgContext* ctx, int32_t n) {
  EnvGlobalMutexHold hold(ctx);
  const int32_t count = StgGetColorMatchingCount(ctx);
  if (n < 0 || n >= count) return;
  // The keys move as they are: a trip through the settings would cut a
  // name to the setting's size.
  for (int32_t b = n + 1; b < count; ++b) {
    // Ascending order matters, since each section has to be read before the next step overwrites
    // it. With four entries and n = 1, entry 2 goes to 1, then 3 to 2.
    for (LPCWSTR key : {kNameKey, kPathKey})
      WriteEntryText(ctx, b - 1, key, ReadEntryText(ctx, b, key).c_str());
  }
  // Runs while the count is still the old one; after the decrement PutEntry would take count - 1
  // as past the end and load entry 0. Deleting the last entry leaves the bound settings alone.
  if (n + 1 < count) StgLoadColorMatchingEntry(ctx, count - 1);
  StgSetColorMatchingCount(ctx, count - 1);
}

int32_t StgGetColorMatchingIndexOf(StgContext* ctx, uint32_t id) {
  if (ctx == nullptr) return -1;
  return IndexOfValue(ctx, StgGetValue(ctx, id));
}

int32_t StgGetSelectedColorMatchingIndex(StgContext* ctx) {
  const StgItemRow* row = StgGetControlBoundSetting(ctx, StgFindCmmSelectControl(ctx));
  if (row == nullptr) return -1;
  return IndexOfValue(ctx, StgReadMember(ctx, row));
}

void StgSaveColorMatchingSubMode(StgContext* ctx) {
  if (ctx == nullptr || ctx->ws == nullptr) return;
  const uint32_t id = SelectionInForce(ctx, false);
  for (size_t i = 0; i < std::size(kSelectionIds); ++i) {
    if (kSelectionIds[i] != id) continue;
    ctx->ws->cmm_saved_values[i] = static_cast<uint8_t>(StgGetValue(ctx, id));
    // Flags accumulate: selections kept for different objects stand side by side until cleared,
    // and keeping the same one again replaces its value.
    ctx->ws->cmm_saved_flags |= kSelectionFlags[i];
  }
}

void StgRestoreColorMatchingSubMode(StgContext* ctx, const StgCmmChangeRecord* change) {
  if (ctx == nullptr || ctx->ws == nullptr || change == nullptr ||
      (change->flags & kStgCmmChangeFlag) == 0)
    return;
  for (size_t i = 0; i < std::size(kSelectionIds); ++i) {
    if ((ctx->ws->cmm_saved_flags & kSelectionFlags[i]) != 0)
      StgSetValue(ctx, kSelectionIds[i], ctx->ws->cmm_saved_values[i]);
  }
  // A kept value may name an entry deleted since it was saved, so revalidation follows the
  // write-back. It takes replacements from the user quality set, which is therefore saved only
  // afterwards.
  StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
  if (const int32_t set = UserQualitySet(ctx); set != -1) EnvSaveQualitySlot(ctx, set);
  StgCmmChangeHolder holder{const_cast<StgCmmChangeRecord*>(change)};
  StgBroadcastGroupEvent(ctx, kStgEventCmmClear, &holder);
}

void StgClearColorMatchingSubMode(StgContext* ctx, const StgCmmChangeRecord* change) {
  if (ctx == nullptr || ctx->ws == nullptr || change == nullptr) return;
  if ((change->flags & kStgCmmChangeFlag) != 0) ctx->ws->cmm_saved_flags = 0;
}

void StgRevalidateColorMatchingSelections(StgContext* ctx) {
  if (ctx == nullptr || ctx->block == nullptr || UserQualitySet(ctx) == -1) return;
  uint64_t before[std::size(kSelectionIds)];
  for (size_t i = 0; i < std::size(kSelectionIds); ++i)
    before[i] = StgGetValue(ctx, kSelectionIds[i]);
  uint64_t given[std::size(kSelectionIds)];
  if (!QualitySetSelections(ctx, given)) return;
  const int64_t count = StgGetColorMatchingCount(ctx);
  for (size_t i = 0; i < std::size(kSelectionIds); ++i) {
    const int64_t n = static_cast<int64_t>(before[i]) - kStgCmmListValueBase;
    // With three entries, 203 gives n = 3 and is replaced, 202 stays, and an ordinary value such
    // as 4 gives a negative n and stays.
    if (n >= 0 && n >= count) StgSetValue(ctx, kSelectionIds[i], given[i]);
  }
}

int32_t StgColorMatchingCondition(StgContext* ctx, uint32_t id) {
  if (ctx == nullptr) return 0;
  switch (id) {
    case kStgIdJudgeHookUcf20:
      return StgGetSelectedColorMatchingIndex(ctx) < StgGetColorMatchingDefault(ctx) ? 1 : 0;
    case kStgIdJudgeHookUcf21:
      return StgGetColorMatchingCount(ctx) >= StgGetColorMatchingMax(ctx) ? 1 : 0;
    case kStgIdJudgeHookUcf22: {
      const StgItemRow* row = StgGetControlBoundSetting(ctx, StgFindCmmFileControl(ctx));
      WCHAR path[kPathConditionChars] = {};
      if (row == nullptr || StgGetStringValue(ctx, row, path, std::size(path)) == nullptr) return 0;
      return StgIsColorProfilePathValid(path);
    }
    default:
      return 0;
  }
}

int StgIsColorProfilePathValid(LPCWSTR path) {
  const auto check = StgGetModuleOps().color_profile_check;
  return check != nullptr ? check(path) : 1;
}

int StgColorMatchingCommand(StgContext* ctx, uint16_t code, void* /*data*/, size_t /*row*/) {
  if (code < kCmdAdd || code > kCmdSelectInForce) return 0;
  if (ctx == nullptr || ctx->block == nullptr) return 1;
  switch (code) {
    case kCmdAdd: {
      // The entry first, then the count under the mutex: a failed write
      // leaves the list as it was (the last error tells), and concurrent
      // adds each get their own place.
      EnvGlobalMutexHold hold(ctx);
      // The count is also the index of the new entry: with three entries it goes to section 3 and
      // the count becomes 4. A full list skips both writes, and the command still answers 1.
      const int32_t count = StgGetColorMatchingCount(ctx);
      if (count < StgGetColorMatchingMax(ctx) && WriteEntry(ctx, count))
        (void)StgSetColorMatchingCount(ctx, count + 1);
      break;
    }
    case kCmdDeleteSelected:
      StgDeleteColorMatchingEntry(ctx, StgGetSelectedColorMatchingIndex(ctx));
      // The delete comes first, since event 36 compares the selections with the new count. The
      // selection in force is kept with the value it has before that event may replace it.
      StgSaveColorMatchingSubMode(ctx);
      StgBroadcastGroupEvent(ctx, kStgEventCmmRevalidate, nullptr);
      break;
    case kCmdStoreSelected:
      StgStoreColorMatchingEntry(ctx, StgGetSelectedColorMatchingIndex(ctx));
      break;
    case kCmdOfferStore:
      StgNotifySettingChanged(ctx, kCmdStoreSelected);
      break;
    case kCmdOfferAdd:
      StgNotifySettingChanged(ctx, kCmdAdd);
      break;
    case kCmdSelectInForce:
      // SelectionInForce branches on the adjust mode, so an invalid mode selects nothing. An index
      // of -1 is skipped too, whereas commands 114-117 pass it on and empty both texts.
      if (StgIsValidSettingValue(kStgIdAdjustMode, StgGetValue(ctx, kStgIdAdjustMode))) {
        const int32_t n = StgGetColorMatchingIndexOf(ctx, SelectionInForce(ctx, true));
        if (n != -1) StgSelectColorMatchingEntry(ctx, n);
      }
      break;
    default:
      // Codes 114 to 121 are left here. Code 116 gives index 2, the line selection, and 119 gives
      // 119 - 118 = 1, the text one; storing ignores an index of -1.
      if (code < kCmdStoreFirst) {
        StgSelectColorMatchingEntry(
            ctx, StgGetColorMatchingIndexOf(ctx, kSelectionIds[code - kCmdSelectFirst]));
      } else {
        StgStoreColorMatchingEntry(
            ctx, StgGetColorMatchingIndexOf(ctx, kSelectionIds[code - kCmdStoreFirst]));
      }
      break;
  }
  return 1;
}

int StgColorMatchingNotify(StgContext* ctx, uint32_t event, void* arg, void* /*data*/) {
  if (ctx == nullptr || ctx->ws == nullptr) return 0;
  switch (event) {
    case kStgEventCmmCopyLimits: {
      const auto* e = static_cast<const StgCmmCopyEvent*>(arg);
      // The language names the section to copy, so an empty one answers 0 even before the argument
      // is looked at; a null argument then answers 1 with nothing copied.
      if (ctx->ws->language[0] == 0) return 0;
      return e == nullptr || CopyLimits(ctx, *e) ? 1 : 0;
    }
    case kStgEventListValueText: {
      auto* e = static_cast<StgListTextEvent*>(arg);
      // ID 567 is entry 2. An ID in range whose entry does not exist gets the name of entry 0,
      // through the fallback in PutEntry.
      if (e == nullptr || e->string_id < kFirstEntryString ||
          e->string_id >= kFirstEntryString + kStgCmmMaxEntries)
        return 0;
      if (e->buffer == nullptr || e->capacity == 0) return 1;
      e->buffer[0] = 0;
      // The name travels through the bound settings, so answering this event replaces both the
      // name and the path they held. The buffer is emptied beforehand and stays empty when no name
      // setting is found.
      StgLoadColorMatchingEntry(ctx, static_cast<int32_t>(e->string_id - kFirstEntryString));
      if (const StgItemRow* row = StgGetControlBoundSetting(ctx, StgFindCmmNameControl(ctx)))
        StgGetStringValue(ctx, row, e->buffer, e->capacity);
      return 1;
    }
    case kStgEventCmmRevalidate:
      StgRevalidateColorMatchingSelections(ctx);
      return 1;
    case kStgEventControlPicture: {
      auto* e = static_cast<StgControlPictureEvent*>(arg);
      if (e == nullptr || e->control == nullptr || e->control->control_id != kDensityControl)
        return 1;
      for (const DensityPicture& p : kDensityPictures) {
        if (p.picture != e->picture_id) continue;
        // Picture 6982 reads the text density: level 0 gives 25, 1 gives 13 and 2 gives 0. A
        // higher level leaves the value as the sender set it.
        const uint64_t level = StgGetOptionCode(ctx, p.setting);
        if (level < std::size(kDensityPictureValue)) e->value = kDensityPictureValue[level];
      }
      return 1;
    }
    case kStgEventControlFlag: {
      auto* e = static_cast<StgControlFlagEvent*>(arg);
      if (e != nullptr && e->control != nullptr &&
          std::find(std::begin(kFlagControls), std::end(kFlagControls), e->control->control_id) !=
              std::end(kFlagControls))
        e->flag = 1;
      return 1;
    }
    default:
      return 0;
  }
}
