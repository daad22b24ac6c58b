/*
 * Answers the capabilities that need their own logic. A typical routine first checks a gate,
 * either a setting being selectable or another capability's answer obtained through
 * ApiAnswerOnContext, then collects values in a vector and passes them to ApiPutValues. Values
 * come from two sources that can differ: OptionValues reads the enabled options of the description
 * node, SettingValues the values offered by the command table. Some lists depend on another
 * setting, so their routines change it temporarily inside a DevmodeCopy scope and leave that scope
 * before writing the answer.
 */
#include "exclude/caps/api_cap_oneoff.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "common/devmode/model_values.h"
#include "common/devmode/validation.h"
#include "common/dsc/capabilities.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "exclude/caps/api_cap_answers.h"
#include "exclude/caps/api_cap_lists.h"
#include "exclude/caps/api_cap_scopes.h"
#include "exclude/driver/api_availability.h"
#include "exclude/driver/api_codes.h"
#include "exclude/driver/api_levels.h"
#include "exclude/driver/api_lists.h"
#include "exclude/driver/api_support.h"

namespace {

// Scale types that make capability 19 answer 1.
constexpr uint32_t kScaleKinds[] = {1, 2, 3};
// The paper source that does not count toward slip sheets (automatic).
constexpr uint32_t kAutoSource = 7;
// Watermark kinds: text, image, image from a file, and the flag-word kind.
constexpr uint32_t kWatermarkText = 1;
constexpr uint32_t kWatermarkImage = 2;
constexpr uint32_t kWatermarkFile = 3;
constexpr uint32_t kWatermarkFlagKind = 128;
// This dialog and control decide whether kind 3 is listed.
constexpr uint32_t kWatermarkDialog = 1003;
constexpr uint32_t kWatermarkFileControl = 2407;
// Lowest active level at which kind 128 can be listed; the flag word must allow it as well.
constexpr int32_t kWatermarkFlagKindLevel = 3;
// Colour mode appended under flag bit 2.
constexpr uint32_t kColourModeFlagValue = 255;
// Fold kinds beyond 0 with a folding unit.
constexpr uint32_t kFoldKinds[] = {1, 2, 3};
// Job-notice controls: (dialog, control, notice).
struct Notice {
  uint32_t dialog, control, value;
};
constexpr Notice kNotices[] = {{1022, 2878, 1}, {1023, 2879, 2}};
constexpr uint32_t kAuthenticationDialog = 4019;
// The N-up kind whose types are appended to capability 105's list.
constexpr uint64_t kNupPostKind = 9;
// Toner-save dialogs, with the answer of capability 274 for each.
struct TonerDialog {
  uint32_t dialog;
  int32_t answer;
};
// Order matters: TonerDialogOf stops at the first dialog offering the setting, so 1006 with answer
// 1 wins when both do.
constexpr TonerDialog kTonerDialogs[] = {{1006, 1}, {1029, 2}};

// Passes the disabled test alone; ApiCapJobNotices also passes the grayed test for its controls.
bool Selectable(StgContext* ctx, uint32_t setting_id) {
  return ApiIsItemSelectable(ctx, setting_id, 0, kApiTestDisabled) != 0;
}

// Option values of a setting; empty when there are none (-1).
std::vector<uint32_t> OptionValues(StgContext* ctx, uint32_t setting_id, bool* listed = nullptr) {
  std::vector<uint32_t> values;
  const int32_t count = ApiListOptionValues(ctx, nullptr, 0, setting_id);
  // ApiListOptionValues answers -1 for an empty list too, so `listed` is false both without a node
  // and when constraints leave no option enabled.
  if (listed != nullptr) *listed = count >= 0;
  if (count <= 0) return values;
  values.resize(static_cast<size_t>(count));
  const int32_t again = ApiListOptionValues(ctx, values.data(), values.size(), setting_id);
  // A failed second call (-1) gives an empty list, and a longer one is held to the entries filled:
  // with a count of 4, an answer of 6 keeps 4.
  values.resize(static_cast<size_t>(std::clamp<int32_t>(again, 0, count)));
  return values;
}

// Values a setting offers now (its command-table values).
std::vector<uint32_t> SettingValues(StgContext* ctx, uint32_t setting_id) {
  std::vector<uint32_t> values;
  // Here 0 means that nothing is offered, so unlike OptionValues there is no separate failure to
  // report.
  const int32_t count = ApiListSettingValues(ctx, nullptr, 0, setting_id);
  if (count <= 0) return values;
  values.resize(static_cast<size_t>(count));
  const int32_t again = ApiListSettingValues(ctx, values.data(), values.size(), setting_id);
  values.resize(static_cast<size_t>(std::clamp<int32_t>(again, 0, count)));
  return values;
}

// A list capability asked on the same context.
std::vector<uint32_t> CapabilityList(StgContext* ctx, uint32_t id) {
  std::vector<uint32_t> values;
  const int32_t count = ApiAnswerOnContext(ctx, id, nullptr);
  if (count <= 0) return values;
  values.resize(static_cast<size_t>(count));
  // The answer routine is given no capacity, so this depends on the context staying unchanged
  // between the two calls.
  const int32_t again = ApiAnswerOnContext(ctx, id, values.data());
  values.resize(static_cast<size_t>(std::clamp<int32_t>(again, 0, count)));
  return values;
}

void Append(std::vector<uint32_t>* to, const std::vector<uint32_t>& more) {
  to->insert(to->end(), more.begin(), more.end());
}

// The devmode part as it was, put back when the query ends.
class DevmodeCopy {
 public:
  // The members are initialised in declaration order, so no_trace_ is in force before the copy is
  // taken.
  explicit DevmodeCopy(StgContext* ctx)
      : ctx_(ctx), no_trace_(ctx), copy_(ApiCopyDevmodePart(ctx)) {}
  // The destructor body runs before the members are destroyed, so the restore still happens under
  // no_trace_.
  ~DevmodeCopy() { ApiRestoreDevmodePart(ctx_, copy_, 1); }
  // Not copyable, because two objects would each restore from the same copy_ pointer.
  DevmodeCopy(const DevmodeCopy&) = delete;
  DevmodeCopy& operator=(const DevmodeCopy&) = delete;
  // Without a copy nothing could be put back, so nothing is changed.
  bool ok() const { return copy_ != nullptr; }

 private:
  StgContext* ctx_;
  // Must stay declared before copy_; the constructor and destructor rely on this order.
  StgNoTrace no_trace_;
  BYTE* copy_;
};

// The node's value block when it is a text node.
const DscStringValue* TextBlock(const DscNode* node) {
  if (node == nullptr) return nullptr;
  const auto record = DscLoad<DscNode>(node);
  // The kind must be checked before `options` is used: in a text node that reference leads to a
  // DscStringValue, in a list node to the first option.
  if (DscRecordOf(record.kind).kind != DscRecordKind::kString) return nullptr;
  return static_cast<const DscStringValue*>(DscRefAddress(record.options));
}

bool SecureAuthentication(StgContext* ctx) {
  const StgDialogDef* dialog = StgFindDialog(&ctx->tables, kAuthenticationDialog);
  if (dialog == nullptr) return false;
  // Only a rule result of 1 excludes the dialog; any other result leaves the decision to whether
  // the setting is selectable.
  return DscEvalRuleDisable(dialog->key, 0, ctx) != 1 &&
         Selectable(ctx, kStgIdPrnFuncAuthenticationSecureMode);
}

// Returns the dialog for the level list and, through `answer`, the number for capability 274. Both
// are 0 when neither dialog offers the setting.
uint32_t TonerDialogOf(StgContext* ctx, int32_t* answer) {
  for (const TonerDialog& d : kTonerDialogs) {
    if (ApiIsSettingOfferedInDialog(ctx, kStgIdFuncSelectTonerSave, d.dialog) != 0) {
      if (answer != nullptr) *answer = d.answer;
      return d.dialog;
    }
  }
  if (answer != nullptr) *answer = 0;
  return 0;
}

// Tells whether the duplex type lists start with 0; under the duplex lock that entry is left out.
bool LeadingZero(StgContext* ctx) { return StgIsDuplexLocked(ctx) == 0; }

}  // namespace

// Options {0, 2} answer 1 and {0, 4} answer 0; -1 is kept for a setting without any listed option.
int32_t ApiCapScaleTypes(StgContext* ctx, uint32_t, void*) {
  bool listed = false;
  const std::vector<uint32_t> kinds = OptionValues(ctx, kStgIdScaleType, &listed);
  if (!listed) return -1;
  for (uint32_t k : kinds)
    if (std::find(std::begin(kScaleKinds), std::end(kScaleKinds), k) != std::end(kScaleKinds))
      return 1;
  return 0;
}

int32_t ApiCapCoverSort(StgContext* ctx, uint32_t, void*) {
  if (!Selectable(ctx, kStgIdFuncSelectCover)) return 0;
  return StgHasModelListValues(ctx) != 0 ? 1 : 0;
}

// Sources {7, 1} have one entry other than 7 and answer 0; {7, 1, 2} have two and answer 1.
int32_t ApiCapSlipSheet(StgContext* ctx, uint32_t, void*) {
  if (!Selectable(ctx, kStgIdFuncSelectMark)) return 0;
  const std::vector<uint32_t> sources = CapabilityList(ctx, kApiCapSources);
  return std::count_if(sources.begin(), sources.end(),
                       [](uint32_t s) { return s != kAutoSource; }) > 1
             ? 1
             : 0;
}

// The lock is tested first, so a locked context answers 1 whether or not there is a duplex unit.
int32_t ApiCapDuplex(StgContext* ctx, uint32_t, void*) {
  if (StgIsDuplexLocked(ctx) != 0) return 1;
  return DscHasDuplexUnit(ctx) != 0 ? 1 : 0;
}

int32_t ApiCapWatermarkKinds(StgContext* ctx, uint32_t, void* out) {
  if (ApiAnswerOnContext(ctx, kApiCapWatermark, nullptr) != 1) return 0;
  // Kinds 1 and 2 need nothing beyond the watermark capability itself; the other two have their
  // own conditions.
  std::vector<uint32_t> kinds = {kWatermarkText, kWatermarkImage};
  if (ApiIsDialogControlEnabled(ctx, kWatermarkDialog, kWatermarkFileControl, kApiTestDisabled))
    kinds.push_back(kWatermarkFile);
  if (ApiGetActiveLevel() >= kWatermarkFlagKindLevel && ApiFuncFlag1(ctx) != 0)
    kinds.push_back(kWatermarkFlagKind);
  return ApiPutValues(out, kinds);
}

int32_t ApiCapResolutions(StgContext* ctx, uint32_t, void* out) {
  const int count = DscListResolutions(ctx, nullptr, 1);
  // A zero or negative count is returned unchanged, so a failure of the resolution list reaches
  // the caller.
  if (count <= 0) return count;
  std::vector<int32_t> codes(static_cast<size_t>(count));
  const int again = DscListResolutions(ctx, codes.data(), 1);
  codes.resize(static_cast<size_t>(std::clamp(again, 0, count)));
  return ApiPutValues(out, std::vector<uint32_t>(codes.begin(), codes.end()));
}

int32_t ApiCapSlipSheetTypes(StgContext* ctx, uint32_t, void* out) {
  if (ApiAnswerOnContext(ctx, kApiCapSlipSheet, nullptr) != 1) return 0;
  // Without a selectable paper type the fixed pair {1, 0} is the answer, and its length of 2 is
  // also what the sizing case below returns.
  if (!Selectable(ctx, kStgIdMarkPaperType)) return ApiPutValues(out, {1, 0});
  bool listed = false;
  std::vector<uint32_t> types = OptionValues(ctx, kStgIdMarkPaperType, &listed);
  // A node whose options cannot be listed: the count a tool sizes with is
  // that of the fallback, the fill fails.
  if (!listed) return out == nullptr ? 2 : -1;
  // The 0 goes last: options {3, 5} are answered as {3, 5, 0}.
  types.push_back(0);
  return ApiPutValues(out, types);
}

int32_t ApiCapColourModes(StgContext* ctx, uint32_t, void* out) {
  bool listed = false;
  std::vector<uint32_t> modes;
  {
    // The inner scope ends the adjust-mode override as soon as the options are read, before the
    // flag is tested and the answer written.
    ApiAdjustModeOff off(ctx);
    modes = OptionValues(ctx, kStgIdColorMode, &listed);
  }
  // No listed option answers 0 here, not -1 as in ApiCapScaleTypes, and the flag value 255 is then
  // not added either.
  if (!listed) return 0;
  if (ApiFuncFlag2(ctx) != 0) modes.push_back(kColourModeFlagValue);
  return ApiPutValues(out, modes);
}

// The answer holds at least the entry 0; with a folding unit it is {0, 1, 2, 3}.
int32_t ApiCapFoldKinds(StgContext* ctx, uint32_t, void* out) {
  std::vector<uint32_t> kinds = {0};
  if (StgGetValue(ctx, kStgIdOutputOption3TypeFoldingUnit) != 0)
    kinds.insert(kinds.end(), std::begin(kFoldKinds), std::end(kFoldKinds));
  return ApiPutValues(out, kinds);
}

int32_t ApiCapJobNotices(StgContext* ctx, uint32_t, void* out) {
  std::vector<uint32_t> notices;
  for (const Notice& n : kNotices)
    if (ApiIsDialogControlEnabled(ctx, n.dialog, n.control, kApiTestDisabled | kApiTestGrayed))
      notices.push_back(n.value);
  return ApiPutValues(out, notices);
}

int32_t ApiCapAuthentication(StgContext* ctx, uint32_t, void*) {
  if (!Selectable(ctx, kStgIdPrnFuncAuthenticationMode)) return 0;
  return SecureAuthentication(ctx) ? 2 : 1;
}

// An answer of 0 is ambiguous: the setting is not selectable, or its current value is 0.
int32_t ApiCapAuthenticationMode(StgContext* ctx, uint32_t, void*) {
  if (!Selectable(ctx, kStgIdPrnFuncAuthenticationMode)) return 0;
  return static_cast<int32_t>(StgGetValue(ctx, kStgIdPrnFuncAuthenticationMode));
}

int32_t ApiCapAuthenticationModes(StgContext* ctx, uint32_t, void* out) {
  if (!Selectable(ctx, kStgIdPrnFuncAuthenticationMode)) return 0;
  std::vector<uint32_t> modes = {0, 1};
  // Asks the capability instead of repeating its test, so mode 2 is listed exactly when that
  // capability answers 2.
  if (ApiAnswerOnContext(ctx, kApiCapAuthentication, nullptr) == 2) modes.push_back(2);
  return ApiPutValues(out, modes);
}

// Serves several capabilities: the ID selects the table row, and the row names the setting whose
// text node is read. A missing row, a null context or a node of another kind gives 0.
int32_t ApiCapTextField(StgContext* ctx, uint32_t id, void*) {
  const ApiCapabilityEntry* row = ApiCapabilityRowOf(id);
  if (row == nullptr || ctx == nullptr) return 0;
  const DscStringValue* block = TextBlock(ApiFindItemNode(row->setting, ctx));
  return block != nullptr ? DscLoad<DscStringValue>(block).max_length : 0;
}

int32_t ApiCapLoadShareModes(StgContext*, uint32_t, void* out) {
  std::vector<uint32_t> modes;
  // The index links the two sides: mark i belongs to row i of kApiLoadShareModes. The context
  // plays no part.
  for (size_t i = 0; i < kApiLoadShareModeCount; ++i)
    if (ApiIsLoadShareMarked(i)) modes.push_back(kApiLoadShareModes[i].value);
  return ApiPutValues(out, modes);
}

int32_t ApiCapChapterMax(StgContext* ctx, uint32_t, void*) {
  if (!Selectable(ctx, kStgIdFuncSelectChapter)) return 0;
  return static_cast<int32_t>(StgGetValue(ctx, kStgIdChapterMax));
}

// Sets the duplex switch to 1 before asking, so the types are those offered with duplex on,
// whatever the user's current choice. If no devmode copy can be made, the switch is left alone and
// only the leading 0, if any, is answered.
int32_t ApiCapDuplexTypesOn(StgContext* ctx, uint32_t, void* out) {
  if (ApiAnswerOnContext(ctx, kApiCapDuplex, nullptr) == 0) return 0;
  std::vector<uint32_t> types;
  if (LeadingZero(ctx)) types.push_back(0);
  {
    DevmodeCopy copy(ctx);
    if (copy.ok()) {
      StgSetValue(ctx, kStgIdFuncSelectDuplex, 1);
      Append(&types, SettingValues(ctx, kStgIdTdmDuplexType));
    }
  }
  return ApiPutValues(out, types);
}

int32_t ApiCapDuplexTypes(StgContext* ctx, uint32_t, void* out) {
  if (ApiAnswerOnContext(ctx, kApiCapDuplex, nullptr) == 0) return 0;
  std::vector<uint32_t> types;
  if (LeadingZero(ctx)) types.push_back(0);
  // Reads the node's enabled options under the current settings, so nothing is changed and no
  // DevmodeCopy is needed.
  Append(&types, OptionValues(ctx, kStgIdTdmDuplexType));
  return ApiPutValues(out, types);
}

int32_t ApiCapNupTypes(StgContext* ctx, uint32_t, void* out) {
  std::vector<uint32_t> types;
  {
    DevmodeCopy copy(ctx);
    if (copy.ok()) {
      // Must be read before the kind is changed below, because these are the types for the current
      // settings.
      types = SettingValues(ctx, kStgIdTdmNUPType);
      const int allowed = StgIsValueAllowed(kStgIdNUPPOSTKind, kNupPostKind, ctx);
      // Results 0, 2 and 3 all rule out kind 9; any other result adds its types. Duplicates are
      // not removed, so a type found in both lists appears twice.
      if (allowed != 0 && allowed != 2 && allowed != 3) {
        StgSetValue(ctx, kStgIdNUPPOSTKind, kNupPostKind);
        Append(&types, OptionValues(ctx, kStgIdTdmNUPType));
      }
    }
  }
  return ApiPutValues(out, types);
}

int32_t ApiCapNupTypesAll(StgContext* ctx, uint32_t, void* out) {
  std::vector<uint32_t> types;
  {
    DevmodeCopy copy(ctx);
    if (copy.ok()) {
      if (StgIsNupKindLocked(ctx) == 0) types.push_back(0);
      // The kinds are collected once, before the first pass, so setting the kind in the body does
      // not alter the list being walked. Kinds {1, 9} that each list {2, 4} give {0, 2, 4, 2, 4}
      // when the kind is not locked.
      for (uint32_t kind : OptionValues(ctx, kStgIdNUPPOSTKind)) {
        StgSetValue(ctx, kStgIdNUPPOSTKind, kind);
        Append(&types, OptionValues(ctx, kStgIdTdmNUPType));
      }
    }
  }
  return ApiPutValues(out, types);
}

int32_t ApiCapTonerSave(StgContext* ctx, uint32_t, void*) {
  int32_t answer = 0;
  TonerDialogOf(ctx, &answer);
  return answer;
}

int32_t ApiCapTonerSaveLevels(StgContext* ctx, uint32_t, void* out) {
  const uint32_t dialog = TonerDialogOf(ctx, nullptr);
  // Two settings are involved: the toner-save switch chose the dialog, and the level setting must
  // be offered in that same dialog for its options to be listed.
  if (ApiIsSettingOfferedInDialog(ctx, kStgIdTonerSave, dialog) != 0) {
    bool listed = false;
    const std::vector<uint32_t> levels = OptionValues(ctx, kStgIdTonerSave, &listed);
    return listed ? ApiPutValues(out, levels) : -1;
  }
  // Otherwise the answer is a single entry, the level currently set.
  return ApiPutValues(out, {static_cast<uint32_t>(StgGetValue(ctx, kStgIdTonerSave))});
}
