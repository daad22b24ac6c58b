/*
 * Decides whether a setting value fits the printer description and repairs settings that do not. A
 * check first locates the setting's table row and description node; a choice value is then mapped
 * to an option code, searched for among the node's options and put to the constraints. Repairing
 * checks reset or clamp the stored setting, while the asking check undoes what the N-up rule wrote
 * on the way. Public devmode fields use a simpler validation and fall back to fixed codes when the
 * description has no say. A compile-time table holds per-setting repairs that need no description
 * node.
 */
#include "common/devmode/validation.h"

#include <array>

#include "common/devmode/private_devmode.h"
#include "common/dsc/desc_records.h"
#include "common/dsc/image.h"
#include "common/dsc/paper_geometry.h"
#include "common/dsc/queries.h"
#include "common/stg/module_ops.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/snapshots.h"
#include "common/stg/static_tables.h"
#include "common/stg/typed_access.h"

namespace {

// An option list longer than this is a damaged image, not a description.
constexpr int kMaxOptions = 0x10000;

bool IsChoiceKind(uint16_t kind) {
  return kind == kDscKindPickOne || kind == kDscKindPickMany || kind == kDscKindPickPage ||
         kind == kDscKindPickSlot;
}

uint16_t RawKind(const DscNode* node) {
  return node != nullptr ? DscLoad<DscNode>(node).kind : uint16_t{0};
}
uint16_t MaskedKind(const DscNode* node) { return RawKind(node) & kDscKindMask; }
const void* NodeOptions(const DscNode* node) {
  return node != nullptr ? DscLoad<DscNode>(node).options : nullptr;
}

bool HasValueList(const StgItemRow* entry) {
  return entry != nullptr && entry->side != nullptr && entry->side->values != nullptr;
}

// Compares only the low 16 bits, so code 0x10001 finds option 1. The step limit ends the walk on a
// list that loops back on itself; a code not met by then counts as not offered.
bool IsAmongOptions(const void* head, uint64_t code) {
  const auto code16 = static_cast<uint16_t>(code);
  const void* at = head;
  for (int i = 0; at != nullptr && i < kMaxOptions; ++i) {
    const auto option = DscLoad<DscOption>(at);
    if (static_cast<uint16_t>(option.value) == code16) return true;
    at = option.next;
  }
  return false;
}

// Step a of the choice kinds: the option code to test; refused when the
// setting's value list does not offer the value.
struct MappedCode {
  bool refused;
  uint64_t code;         // the code used from here on
  uint64_t mapped_code;  // what the no-option-list test sees
};
// Without a value list the value is its own code, and mapped_code stays 0 so that a node without
// options refuses it. With a list, an unchanged result alone proves nothing, since a value may
// equal its own code; it is refused only when the list has no option for it either.
MappedCode MapChoiceValue(StgContext* ctx, const StgItemRow* entry, uint64_t value) {
  if (!HasValueList(entry)) return {false, value, 0};
  const uint64_t code = StgMapToOptionCode(ctx, entry, value);
  if (code == value && StgHasOptionForValue(ctx, entry, value) == 0) return {true, code, code};
  return {false, code, code};
}

// Option 0 asks about the setting as a whole. A missing node counts as unusable.
bool WholeSettingUsable(const DscNode* node, StgContext* ctx) {
  return node != nullptr && DscIsOptionDisabled(node, 0, ctx) == 0 &&
         DscIsOptionGrayed(node, 0, ctx) == 0;
}

// Bounds are inclusive and compared as signed 32-bit numbers: 0xFFFFFFCE is read as -50 and passes
// a range of -50 to 50. A node without a range block accepts nothing.
int ValidateNumeric(const DscNode* node, uint64_t value) {
  const void* block = NodeOptions(node);
  if (block == nullptr) return kStgValueRefused;
  const auto range = DscLoad<DscNumericValue>(block);
  const auto v = static_cast<int32_t>(value);
  return range.minimum <= v && v <= range.maximum ? kStgValueAccepted : kStgValueRefused;
}

// --- N-up rule ----------------------------------------------------------------

void SetNupTypeFor(StgContext* ctx, bool portrait, uint64_t if_portrait, uint64_t otherwise) {
  StgSetValue(ctx, kStgIdTdmNUPType, portrait ? if_portrait : otherwise);
}

// The kind changed from k to t (t != k) for k = 2, 3, 4, 9, 10 or 11.
void NupKindLeft(StgContext* ctx, uint32_t t, bool portrait) {
  // An unrecognised type (t is 0) leaves the stored kind alone. On a return to kind 1 the type is
  // rewritten to fit the orientation, so an incoming 2 ends as 1 in portrait and 3 otherwise.
  if (t != 0) StgSetValue(ctx, kStgIdNUPPOSTKind, t);
  if (t == 1) SetNupTypeFor(ctx, portrait, 1, 3);
}

// Options are 16-bit codes: the constraints are asked about the same code
// the option list was searched for, so a wider value cannot pass a rule that
// disables its option.
uint32_t OptionOf(uint64_t code) { return static_cast<uint16_t>(code); }

// Brings the stored kind into line with the new type, but only while the N-up function is usable
// and on. With kind 2 stored and value 65 arriving, t is 3 and the kind becomes 3. The kind is
// decoded from value, while the constraints are asked about code.
void ApplyNupRule(StgContext* ctx, uint64_t value, uint64_t code, const DscNode* node) {
  if (!WholeSettingUsable(DscFindNode(kStgIdFuncSelectNup, ctx), ctx)) return;
  if (StgGetValue(ctx, kStgIdFuncSelectNup) == 0) return;
  const uint64_t k = StgGetValue(ctx, kStgIdNUPPOSTKind);
  const uint32_t t = StgDecodeNupType(value);
  const bool portrait = StgGetValue(ctx, kStgIdOrientation) == 1;
  const auto disabled = [&] { return DscIsOptionDisabled(node, OptionOf(code), ctx) != 0; };
  switch (k) {
    case 1:
      if (t != 1) {
        if (t != 0) StgSetValue(ctx, kStgIdNUPPOSTKind, t);
      } else if (disabled()) {
        SetNupTypeFor(ctx, portrait, 1, 3);
      }
      break;
    case 2:
    case 3:
    case 4:
    case 9:
      if (t != k) NupKindLeft(ctx, t, portrait);
      break;
    case 10:
      if (t != 10) {
        NupKindLeft(ctx, t, portrait);
      } else if (disabled()) {
        // A disabled type of this kind falls back to one fixed type per orientation: 162 becomes
        // 161 in portrait and 163 otherwise.
        SetNupTypeFor(ctx, portrait, 161, 163);
      }
      break;
    case 11:
      if (t != 11) {
        NupKindLeft(ctx, t, portrait);
      } else if (disabled()) {
        SetNupTypeFor(ctx, portrait, 129, 130);
      }
      break;
    default:
      break;
  }
}

// The companion switch of the finishing settings whose options a constraint
// may disable only while the function is on.
uint32_t CompanionSwitch(uint32_t id) {
  switch (id) {
    case kStgIdTdmDuplexType:
      return kStgIdFuncSelectDuplex;
    case kStgIdTdmPunchType:
      return kStgIdFuncSelectPunch;
    case kStgIdTdmStapleType:
      return kStgIdFuncSelectStaple;
    case kStgIdTdmFoldType:
      return kStgIdFuncSelectFold;
    case kStgIdTdmCopyProtectTileMask:
      return kStgIdCopyProtectFuncSelectMaskPattern;
    default:
      return 0;
  }
}

bool IsColorMatchingSetting(uint32_t id) {
  return id == kStgIdColorMatchingMode ||
         (id >= kStgIdColorMatchingText && id <= kStgIdColorMatchingImage);
}

// The order of the tests decides the answer: value list, option list, then constraints. The N-up
// type and the settings with a companion switch leave early, so they are never reported as grayed.
int ValidateChoice(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx,
                   const DscNode* node) {
  const MappedCode mapped = MapChoiceValue(ctx, entry, value);
  if (mapped.refused) return kStgValueRefused;
  const void* options = NodeOptions(node);
  if (options == nullptr) return mapped.mapped_code != 0 ? kStgValueAccepted : kStgValueRefused;
  // A colour-matching list entry belongs to the profile list, which the
  // description cannot name: it is taken as it is, options and constraints
  // unasked.
  if (IsColorMatchingSetting(id) && value >= 200 && value <= 215) return kStgValueAccepted;
  if (!IsAmongOptions(options, mapped.code)) return kStgValueRefused;

  const uint32_t option = OptionOf(mapped.code);
  if (id == kStgIdTdmNUPType) {
    // The rule may write the kind and type settings, so a caller that only asks needs a TraceGuard
    // around the validation. The value is accepted even when its option is disabled; any
    // replacement is the rule's work.
    ApplyNupRule(ctx, value, mapped.code, node);
    return kStgValueAccepted;
  }
  if (const uint32_t companion = CompanionSwitch(id); companion != 0) {
    // With the punch switch off, a disabled punch type is still accepted; it is reported as
    // disabled only when the switch is usable and on.
    const DscNode* switch_node = DscFindNode(companion, ctx);
    if (WholeSettingUsable(switch_node, ctx) && StgGetValue(ctx, companion) != 0 &&
        DscIsOptionDisabled(node, option, ctx) != 0)
      return kStgValueDisabled;
    return kStgValueAccepted;
  }
  if (DscIsOptionDisabled(node, option, ctx) != 0) return kStgValueDisabled;
  if (DscIsOptionGrayed(node, option, ctx) != 0) return kStgValueGrayed;
  return kStgValueAccepted;
}

bool IsUiModule() { return StgGetModuleOps().kind == StgModuleKind::kUserInterface; }

// --- Check steps 1 and 2 ------------------------------------------------------

struct Located {
  int answer;  // 0 when entry and node were found, else 2 or 3
  const StgItemRow* entry;
  const DscNode* node;
};
// The checks hand a nonzero answer straight back. Entry or node may then be null, so test the
// answer before using them. A row with key 0 counts as no key, and a node of unknown type as no
// node.
Located Locate(uint32_t id, StgContext* ctx) {
  if (ctx == nullptr) return {kStgValueNoKey, nullptr, nullptr};
  const StgItemRow* entry = StgFindEntry(&ctx->tables, id);
  if (entry == nullptr || entry->key == 0) return {kStgValueNoKey, entry, nullptr};
  const DscNode* node = DscFindNode(id, ctx);
  if (node == nullptr || RawKind(node) == kDscKindTypeUnknown)
    return {kStgValueNoNode, entry, node};
  return {0, entry, node};
}

// tdmPresetNo: preset slots and the "no preset" mark survive; anything
// else goes back to the first preset.
void RepairPresetNo(StgContext* ctx, uint64_t value) {
  // The shifted number serves only the test and is not stored. 119 to 134 become 0 to 15 and 118
  // becomes 255, so all of these survive; 135 stays as it is, exceeds 127 and leads to the reset.
  uint64_t v = value;
  if (v >= 119 && v <= 134) {
    v -= 119;
  } else if (v == 118) {
    v = 255;
  }
  // Only the low byte is compared with 255, so a wider mark such as 0xFFFF is kept too.
  if (v <= 127 || (v & 0xff) == 255) return;
  StgSetOptionCode(ctx, kStgIdPresetNo, 0);
}

// Puts back what a validation wrote while it was only asked: the N-up rule
// may write 91 and 92.
class TraceGuard {
 public:
  // Saves the values, row states, modified flag and pending word before the validation runs.
  // Without a context or settings block the guard stays inactive, so it can be built before the
  // context is checked.
  explicit TraceGuard(StgContext* ctx) : ctx_(ctx) {
    if (ctx_ == nullptr || ctx_->block == nullptr) return;
    for (size_t i = 0; i < kWatched.size(); ++i) {
      rows_[i] = StgFindEntry(&ctx_->tables, kWatched[i]);
      if (rows_[i] == nullptr) continue;
      values_[i] = StgReadMember(ctx_, rows_[i]);
      states_[i] = rows_[i]->state;
    }
    modified_ = ctx_->ws != nullptr ? ctx_->ws->modified : FALSE;
    pending_ = StgGetPendingFlags(ctx_);
    active_ = true;
  }
  // Values are compared and put back first. If the row states and the pending word are still as
  // saved, the rest is skipped.
  ~TraceGuard() {
    if (!active_) return;
    bool wrote = false;
    for (size_t i = 0; i < kWatched.size(); ++i) {
      if (rows_[i] == nullptr) continue;
      if (StgReadMember(ctx_, rows_[i]) != values_[i]) StgWriteMember(ctx_, rows_[i], values_[i]);
      if (rows_[i]->state != states_[i]) wrote = true;
    }
    if (!wrote && StgGetPendingFlags(ctx_) == pending_) return;
    // The rows are the context's own copies (StgFindEntry on its tables).
    for (size_t i = 0; i < kWatched.size(); ++i) {
      if (rows_[i] == nullptr) continue;
      StgNoteRowState(rows_[i]);
      const_cast<StgItemRow*>(rows_[i])->state = states_[i];
    }
    if (ctx_->ws != nullptr) ctx_->ws->modified = modified_;
    StgAddPendingFlags(ctx_, 0);
    if (pending_ != 0) StgAddPendingFlags(ctx_, pending_);
  }
  TraceGuard(const TraceGuard&) = delete;
  TraceGuard& operator=(const TraceGuard&) = delete;

 private:
  // rows_, values_ and states_ are indexed in step with this list, so their size of 2 must change
  // with it.
  static constexpr std::array<uint32_t, 2> kWatched = {kStgIdNUPPOSTKind, kStgIdTdmNUPType};
  StgContext* ctx_;
  bool active_ = false;
  const StgItemRow* rows_[2] = {};
  uint64_t values_[2] = {};
  uint64_t states_[2] = {};
  BOOL modified_ = FALSE;
  uint32_t pending_ = 0;
};

// --- Public-field checks ---------------------------------------------------------

// The 16-bit fields are read sign-extended to 32 bits, as the typed reads
// hand them out.
uint64_t AsStored16(int16_t v) { return static_cast<uint32_t>(static_cast<int32_t>(v)); }

// The description decides when it knows the field; the fallback runs only if there is no key or
// node for it. A disabled or refused value therefore gives 0 even when the fallback would take it.
template <typename Fallback>
int CheckField(int description_answer, Fallback fallback) {
  if (description_answer == kStgValueNoKey || description_answer == kStgValueNoNode)
    return fallback() ? 1 : 0;
  return description_answer == kStgValueAccepted ? 1 : 0;
}

// --- Repair table ------------------------------------------------------------------

const StgModelInfo& ModelOf(const StgContext* ctx) {
  return ctx != nullptr && ctx->model != nullptr ? *ctx->model : StgGetBuiltinModelInfo();
}

// For a bit setting any nonzero default becomes 1, so a row default of 8 is stored as 1. The
// result 0 means a default was written, where handlers answer 1 for a value they kept.
int WriteDefault(StgContext* ctx, const StgItemRow* entry, uint64_t value) {
  if (entry != nullptr && StgIsBitCode(StgTypeCode(entry->type))) value = value != 0 ? 1 : 0;
  StgWriteMember(ctx, entry, value);
  return 0;
}

// Writes in every mode and never looks at the stored value. The default comes from the table row,
// except for the one setting whose default depends on the model.
int RepairSetDefault(uint32_t id, uint64_t, const StgItemRow* entry, uint32_t row_default, int,
                     StgContext* ctx) {
  const uint64_t value = id == kStgIdTAVOVer ? ModelOf(ctx).tavo_version : row_default;
  return WriteDefault(ctx, entry, value);
}

int RepairKnownValue(uint32_t id, uint64_t stored, const StgItemRow* entry, uint32_t row_default,
                     int mode, StgContext* ctx) {
  // Without a row in the known-values table nothing says which values are
  // known: a merge keeps the user's choice rather than lose it.
  if (mode == 2 && (StgFindKnownValues(id) == nullptr || StgIsValidSettingValue(id, stored) != 0))
    return 1;
  return WriteDefault(ctx, entry, row_default);
}

// The stored value is read as signed 32 bits, and both limits belong to the range. In mode 2 a
// gamma of 9 stays while 10 becomes 5, and a saturation of -50 stays while -51 becomes 0. Other
// modes write the default regardless.
template <int32_t kLow, int32_t kHigh>
int RepairRange(uint32_t, uint64_t stored, const StgItemRow* entry, uint32_t row_default, int mode,
                StgContext* ctx) {
  const auto v = static_cast<int32_t>(stored);
  if (mode == 2 && v >= kLow && v <= kHigh) return 1;
  return WriteDefault(ctx, entry, row_default);
}

int RepairTray(uint32_t, uint64_t stored, const StgItemRow* entry, uint32_t row_default, int mode,
               StgContext* ctx) {
  if (mode == 2 && StgIsKnownSourceCode(static_cast<int32_t>(stored)) != 0) return 1;
  return WriteDefault(ctx, entry, row_default);
}

int RepairMachineId(uint32_t, uint64_t stored, const StgItemRow* entry, uint32_t, int mode,
                    StgContext* ctx) {
  if (mode == 2 && stored == StgGetBuiltinModelInfo().machine_id) return 1;
  return WriteDefault(ctx, entry, ModelOf(ctx).machine_id);
}

// Answers 1, value kept, in every mode. A row without a handler makes StgRunRepairRow answer -1
// instead, so the two are not interchangeable.
int RepairNothing(uint32_t, uint64_t, const StgItemRow*, uint32_t, int, StgContext*) { return 1; }

// The rows with a handler; every other row of the table is null.
struct RepairSpec {
  uint32_t id;
  StgRepairHandler handler;
  uint32_t row_default;
};
// Keep the rows in strictly rising id order, and change the count in the check below the table
// when adding one; the build stops otherwise.
constexpr RepairSpec kRepairSpecs[] = {
    {kStgIdMachineID, RepairMachineId, 0},
    // Function switches without a node of their own.
    {kStgIdFuncSelectPoster, RepairSetDefault, 0},
    {kStgIdFuncSelectBooklet, RepairSetDefault, 0},
    {kStgIdFuncSelectPunch, RepairSetDefault, 0},
    {kStgIdFuncSelectStaple, RepairSetDefault, 0},
    {kStgIdFuncSelectBack, RepairSetDefault, 0},
    {kStgIdFuncSelectChapter, RepairSetDefault, 0},
    {kStgIdHFFuncSelect4, RepairSetDefault, 0},
    {kStgIdHFFuncSelect5, RepairSetDefault, 0},
    {kStgIdHFFuncSelect6, RepairSetDefault, 0},
    {kStgIdHFFuncSelect7, RepairSetDefault, 0},
    {kStgIdTdmPunchType, RepairKnownValue, 0},
    {kStgIdTdmStapleType, RepairKnownValue, 0},
    {kStgIdBackCoverType, RepairKnownValue, 0},
    {kStgIdBackCoverInputTray, RepairTray, 7},
    {kStgIdColorMatching, RepairKnownValue, 0},
    {kStgIdICMType, RepairKnownValue, 0},
    {kStgIdTdmICMIntent, RepairKnownValue, 1},
    {kStgIdColorMatchingMode, RepairKnownValue, 1},
    {kStgIdColorMode, RepairKnownValue, 0},
    {kStgIdAutoCorrectPhoto, RepairKnownValue, 0},
    {kStgIdSaturation, RepairRange<-50, 50>, 0},
    {kStgIdColorBalanceR, RepairRange<-50, 50>, 0},
    {kStgIdColorBalanceG, RepairRange<-50, 50>, 0},
    {kStgIdColorBalanceB, RepairRange<-50, 50>, 0},
    {kStgIdPlaneUseCMYKCyan, RepairSetDefault, 1},
    {kStgIdPlaneUseCMYKMagenta, RepairSetDefault, 2},
    {kStgIdPlaneUseCMYKYellow, RepairSetDefault, 4},
    {kStgIdPlaneUseCMYKBlack, RepairSetDefault, 8},
    {kStgIdCosmeticLine, RepairKnownValue, 0},
    {kStgIdActionStoredPrn, RepairSetDefault, 8},
    {kStgIdRemotePrint, RepairKnownValue, 0},
    {kStgIdAddressType, RepairKnownValue, 0},
    {kStgIdTelNo, RepairNothing, 0},
    {kStgIdTelLine, RepairKnownValue, 1},
    {kStgIdTAVOVer, RepairSetDefault, 0},  // the model's value
    {kStgIdPassMode, RepairKnownValue, 0},
    {kStgIdGammaC, RepairRange<1, 9>, 5},
    {kStgIdGammaM, RepairRange<1, 9>, 5},
    {kStgIdGammaY, RepairRange<1, 9>, 5},
    {kStgIdGammaK, RepairRange<1, 9>, 5},
    {kStgIdCoverMediaType, RepairKnownValue, 1},
    {kStgIdBackCoverMediaType, RepairKnownValue, 1},
    {kStgIdMPInputMediaType, RepairKnownValue, 1},
    {kStgIdChapterMediaType, RepairKnownValue, 1},
    {kStgIdSeparationSheetCycle, RepairRange<1, 99>, 1},
    // Copy protection.
    {kStgIdCopyProtectColor, RepairSetDefault, 0},
    {kStgIdCopyProtectDensity, RepairSetDefault, 3},
    {kStgIdCopyProtectFuncSelectSwitchPattern, RepairSetDefault, 0},
    {kStgIdCopyProtectFuncSelectCopyGuard, RepairSetDefault, 0},
    {kStgIdCopyProtectFuncSelectMaskPattern, RepairSetDefault, 0},
    {kStgIdCopyProtectFuncSelectOutline, RepairSetDefault, 0},
    {kStgIdCopyProtectFuncSelectWhiteBackground, RepairSetDefault, 0},
    {kStgIdCopyProtectFuncSelectRepeat, RepairSetDefault, 0},
    {kStgIdCopyProtectFuncSelectReverse, RepairSetDefault, 0},
    {kStgIdTdmCopyProtectTileMask, RepairSetDefault, 0},
    {kStgIdCopyProtectPosi, RepairSetDefault, 0},
    {kStgIdCopyProtectFontStyle, RepairSetDefault, 0},
    {kStgIdCopyProtectFontPoint, RepairSetDefault, 100},
    {kStgIdCopyProtectAngle, RepairSetDefault, 0},
    {kStgIdCopyProtectLinePitch, RepairSetDefault, 0},
    {kStgIdDitherEDType, RepairSetDefault, 0},
    {kStgIdPaperFitType, RepairSetDefault, 1027},
    {kStgIdSpoolType, RepairSetDefault, 1},
};
static_assert(std::size(kRepairSpecs) == 64);

// Starting one below the first id lets that id itself pass. Equal ids fail as well as falling
// ones, since a duplicate would silently overwrite the earlier row when the table is built.
constexpr bool SpecsRiseInsideTheirRows() {
  uint32_t last = kStgRepairFirstId - 1;
  for (const RepairSpec& spec : kRepairSpecs) {
    // Only the settings 35-615 have rows of their own.
    if (spec.id <= last || spec.id > 615) return false;
    last = spec.id;
  }
  return true;
}
static_assert(SpecsRiseInsideTheirRows());

// Each id sits at index id minus kStgRepairFirstId, which StgFindRepairRow relies on. Empty rows
// are filled in first and the listed ones then overwrite theirs; the extra last element stays zero
// and ends the table.
constexpr std::array<StgRepairRow, kStgRepairRowCount + 1> BuildRepairTable() {
  std::array<StgRepairRow, kStgRepairRowCount + 1> rows{};
  for (size_t i = 0; i < kStgRepairRowCount; ++i)
    rows[i] = {static_cast<uint32_t>(kStgRepairFirstId + i), nullptr, 0};
  for (const RepairSpec& spec : kRepairSpecs)
    rows[spec.id - kStgRepairFirstId] = {spec.id, spec.handler, spec.row_default};
  return rows;
}
constexpr std::array<StgRepairRow, kStgRepairRowCount + 1> kRepairTable = BuildRepairTable();
static_assert(kRepairTable.size() == 601 && kRepairTable[600].id == 0);

// Hook shapes of the private devmode.
}  // namespace

// --- Validators ----------------------------------------------------------------

int StgValidateNodeValue(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx,
                         const DscNode* node) {
  if (ctx == nullptr) return kStgValueRefused;
  // Stays accepted for a kind that is not a choice, boolean or numeric one. The exception below
  // comes last because it must override a refusal by the option list.
  int result = kStgValueAccepted;
  const uint16_t kind = MaskedKind(node);
  if (IsChoiceKind(kind)) {
    result = ValidateChoice(entry, id, value, ctx, node);
  } else if (kind == kDscKindBoolean) {
    result = value <= 1 ? kStgValueAccepted : kStgValueRefused;
  } else if (kind == kDscKindNumeric) {
    result = ValidateNumeric(node, value);
  }
  // The print macro and the colour mode carry a value of their own that no
  // description lists; the user-interface module offers only what it lists.
  if (!IsUiModule() &&
      ((id == kStgIdUserPrintMacro && value == 160) || (id == kStgIdColorMode && value == 255)))
    result = kStgValueAccepted;
  return result;
}

int StgValidateValue(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx) {
  if (ctx == nullptr) return kStgValueRefused;
  return StgValidateNodeValue(entry, id, value, ctx, DscFindNode(id, ctx));
}

// The plain check for public fields. It applies no N-up rule, companion switch or special value
// and does not ask about grayed options. A disabled option comes back as refused, so the answer is
// either accepted or refused.
int StgValidateBasic(const StgItemRow* entry, uint32_t id, uint64_t value, StgContext* ctx) {
  if (ctx == nullptr) return kStgValueRefused;
  const DscNode* node = DscFindNode(id, ctx);
  const uint16_t kind = MaskedKind(node);
  if (IsChoiceKind(kind)) {
    const MappedCode mapped = MapChoiceValue(ctx, entry, value);
    if (mapped.refused) return kStgValueRefused;
    const void* options = NodeOptions(node);
    if (options == nullptr) return mapped.mapped_code != 0 ? kStgValueAccepted : kStgValueRefused;
    if (!IsAmongOptions(options, mapped.code)) return kStgValueRefused;
    return DscIsOptionDisabled(node, OptionOf(mapped.code), ctx) != 0 ? kStgValueRefused
                                                                      : kStgValueAccepted;
  }
  if (kind == kDscKindBoolean) return value <= 1 ? kStgValueAccepted : kStgValueRefused;
  if (kind == kDscKindNumeric) return ValidateNumeric(node, value);
  return kStgValueAccepted;
}

// --- Checks ---------------------------------------------------------------------

int StgCheckAndRepairValue(uint32_t id, uint64_t value, StgContext* ctx) {
  // Accepted here means the setting has been dealt with, not that the value was good: after a
  // reset or clamp the answer is the same. A caller that needs the verdict on the value itself
  // uses StgIsValueAllowed.
  const Located at = Locate(id, ctx);
  if (at.answer != 0) return at.answer;
  const int result = StgValidateNodeValue(at.entry, id, value, ctx, at.node);
  if (result == kStgValueAccepted || result == kStgValueGrayed) return kStgValueAccepted;

  if (id == kStgIdPresetNo) {
    RepairPresetNo(ctx, value);
    return kStgValueAccepted;
  }
  const uint32_t flags = ctx->ws != nullptr ? ctx->ws->import_flags : 0;
  if (result == kStgValueDisabled && (flags & kStgImportKeepDisabled) != 0)
    return kStgValueAccepted;
  if ((flags & kStgImportClampScale) != 0) {
    StgClampOrResetValue(ctx, at.entry, id, value);
  } else {
    StgResetToNodeDefault(ctx, at.entry);
  }
  return kStgValueAccepted;
}

// Asks without leaving changes in the N-up settings. The guard comes first because validation may
// write them, and it restores them on return, after the answer has been worked out. Disabled
// becomes refused; grayed still counts as allowed.
int StgIsValueAllowed(uint32_t id, uint64_t value, StgContext* ctx) {
  TraceGuard guard(ctx);
  const Located at = Locate(id, ctx);
  if (at.answer != 0) return at.answer;
  const int result = StgValidateNodeValue(at.entry, id, value, ctx, at.node);
  return result == kStgValueAccepted || result == kStgValueGrayed ? kStgValueAccepted
                                                                  : kStgValueRefused;
}

int StgIsFieldValueAllowed(uint32_t id, uint64_t value, StgContext* ctx) {
  const Located at = Locate(id, ctx);
  if (at.answer != 0) return at.answer;
  return StgValidateBasic(at.entry, id, value, ctx);
}

// Repairs only some refused values. A setting with a value list and a kind with either of its two
// low bits set is left as it is, and the answer is whether the list offers the value. Others go to
// the preset repair or the node default and are reported as accepted.
int StgCheckAndRepairFieldValue(uint32_t id, uint64_t value, StgContext* ctx) {
  const Located at = Locate(id, ctx);
  if (at.answer != 0) return at.answer;
  if (StgValidateBasic(at.entry, id, value, ctx) == kStgValueAccepted) return kStgValueAccepted;
  if (HasValueList(at.entry) && (RawKind(at.node) & 0x3) != 0)
    return StgHasOptionForValue(ctx, at.entry, value);
  if (id == kStgIdPresetNo) {
    RepairPresetNo(ctx, value);
  } else {
    StgResetToNodeDefault(ctx, at.entry);
  }
  return kStgValueAccepted;
}

// Only a scale value outside its numeric range is clamped: with limits of 25 and 400, 500 becomes
// 400 and 10 becomes 25. Other settings, a scale without a range block and a scale already inside
// the range are reset to the node's default.
void StgClampOrResetValue(StgContext* ctx, const StgItemRow* entry, uint32_t id, uint64_t value) {
  if (ctx == nullptr) return;
  if (id == kStgIdScaleH || id == kStgIdScaleV) {
    const DscNode* node = DscFindNode(id, ctx);
    const void* block = NodeOptions(node);
    if (MaskedKind(node) == kDscKindNumeric && block != nullptr) {
      const auto range = DscLoad<DscNumericValue>(block);
      const auto v = static_cast<int32_t>(value);
      if (v < range.minimum) {
        StgWriteOptionCode(ctx, entry, static_cast<uint32_t>(range.minimum));
        return;
      }
      if (v > range.maximum) {
        StgWriteOptionCode(ctx, entry, static_cast<uint32_t>(range.maximum));
        return;
      }
    }
  }
  StgResetToNodeDefault(ctx, entry);
}

// Maps an N-up type to its kind, one of those ApplyNupRule switches on. An unlisted type gives 0,
// which leaves the stored kind untouched. count is optional and is 2 only for type 3, so an
// unknown type also gives 1.
uint32_t StgDecodeNupType(uint64_t value, uint32_t* count) {
  if (count != nullptr) *count = value == 3 ? 2 : 1;
  switch (value) {
    case 1:
    case 2:
    case 3:
      return 1;
    case 33:
    case 34:
    case 37:
    case 38:
      return 2;
    case 65:
    case 66:
    case 69:
    case 70:
      return 3;
    case 97:
    case 98:
    case 101:
    case 102:
      return 4;
    case 129:
    case 130:
      return 11;
    case 161:
    case 162:
    case 163:
    case 164:
      return 10;
    case 32769:
    case 32770:
    case 32771:
      return 9;
    default:
      return 0;
  }
}

// --- Public-field checks ---------------------------------------------------------

int StgIsKnownSourceCode(int32_t value) {
  // Casting through 32 bits turns -1 into 0xFFFFFFFF, the form AsStored16 gives, rather than a
  // 64-bit value with all bits set.
  return StgIsValidSettingValue(kStgIdDefaultSource, static_cast<uint32_t>(value));
}
int StgIsKnownQualityValue(int32_t value) {
  return StgIsValidSettingValue(kStgIdPrintQuality, static_cast<uint32_t>(value));
}
int StgIsStandardQualityCode(int32_t value) { return value >= -4 && value <= -1 ? 1 : 0; }
int StgIsCodeOneOrTwo(int32_t value) { return value == 1 || value == 2 ? 1 : 0; }
int StgIsKnownDuplexCode(int32_t value) { return value >= 1 && value <= 3 ? 1 : 0; }
int StgIsKnownTTOptionCode(int32_t value) { return value >= 1 && value <= 4 ? 1 : 0; }

// The value is cut to 16 bits first, so 0x10007 is checked as 7. Without a key or node, 1 to 15
// pass and any other code must be a known source code.
int StgIsDefaultSourceAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdDefaultSource, AsStored16(v), ctx),
                    [v] { return (v >= 1 && v <= 15) || StgIsKnownSourceCode(v) != 0; });
}
// Goes through the repairing check, unlike the field checks after it, so asking about an
// orientation can change the stored setting, and a reset one is reported as 1.
int StgIsOrientationAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgCheckAndRepairFieldValue(kStgIdOrientation, AsStored16(v), ctx),
                    [v] { return StgIsCodeOneOrTwo(v) != 0; });
}
// Only the description can allow a paper size; without a key or node every size gives 0.
int StgIsPaperSizeAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdPaperSize, AsStored16(v), ctx),
                    [] { return false; });
}
int StgIsPrintQualityAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdPrintQuality, AsStored16(v), ctx),
                    [v] { return StgIsKnownQualityValue(v) != 0; });
}
int StgIsColorAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdColor, AsStored16(v), ctx),
                    [v] { return StgIsCodeOneOrTwo(v) != 0; });
}
int StgIsDuplexAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdDuplex, AsStored16(v), ctx),
                    [v] { return StgIsKnownDuplexCode(v) != 0; });
}
int StgIsTTOptionAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<int16_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdTTOption, AsStored16(v), ctx),
                    [v] { return StgIsKnownTTOptionCode(v) != 0; });
}
// This field and the three after it are cut to 32 bits and not sign-extended. In the fallback the
// range is tested first, and the known values are searched only for other numbers.
int StgIsICMMethodAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<uint32_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdICMMethod, v, ctx), [v] {
    return (v >= 1 && v <= 4) || StgIsValidSettingValue(kStgIdICMMethod, v) != 0;
  });
}
int StgIsICMIntentAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<uint32_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdDmICMIntent, v, ctx), [v] {
    return v == 1 || v == 2 || StgIsValidSettingValue(kStgIdDmICMIntent, v) != 0;
  });
}
int StgIsMediaTypeAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<uint32_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdDmMediaType, v, ctx), [v] {
    return (v >= 1 && v <= 3) || StgIsValidSettingValue(kStgIdDmMediaType, v) != 0;
  });
}
int StgIsDitherTypeAllowed(uint64_t value, StgContext* ctx) {
  const auto v = static_cast<uint32_t>(value);
  return CheckField(StgIsFieldValueAllowed(kStgIdDmDitherType, v, ctx), [v] {
    return (v >= 1 && v <= 4) || v == 10 || StgIsValidSettingValue(kStgIdDmDitherType, v) != 0;
  });
}
int StgIsFormNameAllowed(LPCWSTR, StgContext*) { return 1; }

// --- Repair table ------------------------------------------------------------------

const StgRepairRow* StgGetRepairTable() { return kRepairTable.data(); }

// The lower bound is tested first, since the unsigned subtraction would wrap for a smaller id. The
// zero row at the end is out of reach, and a row found may still have a null handler.
const StgRepairRow* StgFindRepairRow(uint32_t id) {
  if (id < kStgRepairFirstId || id - kStgRepairFirstId >= kStgRepairRowCount) return nullptr;
  return &kRepairTable[id - kStgRepairFirstId];
}

// Answers -1 when nothing ran, 0 when a default was written and 1 when the stored value was kept.
// For a gamma row in mode 2, a stored 12 lies outside 1 to 9, so 5 is written and 0 returned; a
// stored 7 is kept and gives 1.
int StgRunRepairRow(StgContext* ctx, uint32_t id, uint64_t stored, int mode) {
  const StgRepairRow* row = StgFindRepairRow(id);
  if (ctx == nullptr || row == nullptr || row->handler == nullptr) return -1;
  return row->handler(id, stored, StgFindEntry(&ctx->tables, id), row->row_default, mode, ctx);
}
