/*
 * Links controls to the settings behind them, renders setting values as display text, and answers
 * whether a control is grey, locked or due for a refresh. A control resolves to an item row of the
 * context, through which its value or text is read and written. Display text and lock queries
 * start from a description node, and its records are copied out with UiLoadRecord before their
 * fields are used, so an unreadable record leads to a fallback result. Grey queries ask the group
 * handlers first and evaluate the node only if none answered. The paper-size functions at the end
 * switch the context's page for the length of one lookup and then put it back.
 */
#include "ui64/shell/ui_setting_access.h"

#include <algorithm>
#include <array>

#include "common/dsc/evaluator.h"
#include "common/dsc/image.h"
#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/free_size_ranges.h"
#include "common/stg/group_rows.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/system/debug_output.h"
#include "ui64/core/ui_page_hook.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_rule_actions.h"

namespace {

// Settings and strings with fixed roles here.
constexpr uint32_t kSettingPaperSize = kStgIdPaperSize;
constexpr uint32_t kSettingStampKind = kStgIdWmKind;
constexpr uint32_t kSettingStampId = kStgIdWmID;
constexpr uint64_t kPaperUser = 256;  // DMPAPER_USER
constexpr uint32_t kStringOn = 370;
constexpr uint32_t kStringOff = 371;
constexpr uint32_t kStringNone = 96;
// Bit 31 of a row's derived_mask; NumberText takes it to mean that the value is a length to be
// shown in display units.
constexpr uint64_t kItemDisplayUnits = 0x80000000u;
// The operator argument that ends a program; UiProgramUsesChangedSetting stops its scan there.
constexpr uint16_t kOperatorReturn = 10;
// The stamp-name edits of the three stamp kinds, each on its own dialog
// (text stamp, image stamp, overlay): their ids are not unique across the
// pages (2310 is also a button of the configuration page).
struct StampNameControl {
  uint32_t page = 0;
  uint32_t control = 0;
};
// The order matters: OtherText indexes this table with the stamp kind minus 1, so kind 1 reads
// control 2310 on page 1022 and kind 3 reads control 2584 on page 1037.
constexpr StampNameControl kStampNameControls[3] = {{1022, 2310}, {1023, 2339}, {1037, 2584}};

// The text of the setting bound to a stamp kind's name edit; 0 when it has
// none.
int StampName(const StgContext* ctx, const StampNameControl& at, LPWSTR buffer, size_t capacity) {
  const StgDialogDef* page = StgFindDialog(&ctx->tables, at.page);
  if (page == nullptr) return 0;
  const StgItemRow* row = UiGetControlItem(ctx, StgFindControlById(&ctx->tables, page, at.control));
  // A row of a non-text type has no string to copy, so it counts as having no name and the caller
  // shows its "none" string.
  if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return 0;
  return StgGetStringValue(ctx, row, buffer, capacity) != nullptr ? 1 : 0;
}

// The zero row must stay last, because UiRemapDisplayCode walks the table without a count and
// stops at code 0. Several codes may share a string: 2565 and 2132 both give 60405. Adding rows
// means raising kUiTextRemapCount, or the initializer no longer fits the array.
constexpr std::array<UiTextRemap, kUiTextRemapCount + 1> kTextRemap = {{
    {2284, 261},   {2285, 262},   {2286, 263},   {2431, 1012},  {2435, 1013},  {2436, 1014},
    {2447, 1018},  {2448, 1019},  {2747, 1130},  {2746, 1131},  {2745, 1132},  {2856, 1143},
    {2857, 1144},  {2122, 60401}, {2126, 60402}, {2127, 60403}, {2128, 60404}, {2481, 491},
    {2565, 60405}, {2883, 13014}, {2131, 60407}, {2132, 60405}, {2026, 13479}, {2027, 13480},
    {2701, 13463}, {2702, 13464}, {2514, 13467}, {2515, 13468}, {3087, 13469}, {3088, 13470},
    {2669, 92},    {2670, 13471}, {2671, 13472}, {2672, 92},    {2673, 13471}, {2674, 13473},
    {2184, 13474}, {2186, 13475}, {2185, 13476}, {2840, 13463}, {2841, 13464}, {3053, 13477},
    {3055, 13478}, {3197, 13537}, {3169, 13493}, {3170, 13494}, {3171, 13495}, {2001, 13376},
    {0, 0},
}};

// Only the low byte of `kind` selects the node's type. Types 1 and 2 both choose from a list of
// options.
bool IsListKind(uint16_t kind) {
  const uint16_t k = kind & 0xff;
  return k == 1 || k == 2;
}

std::optional<DscNode> LoadNode(const StgContext* ctx, const DscNode* node) {
  return UiLoadRecord<DscNode>(ctx, node);
}

// Two loads in a row, the node and then its rule. An empty result means that either failed, and
// callers go on as if there were no rule.
std::optional<DscRule> LoadRule(const StgContext* ctx, const DscNode* node) {
  const std::optional<DscNode> n = LoadNode(ctx, node);
  if (!n) return std::nullopt;
  return UiLoadRecord<DscRule>(ctx, DscRefAddress(n->rule));
}

// Appends `text` to `buffer`, cut to what is left.
void Append(LPWSTR buffer, size_t capacity, LPCWSTR text) {
  const size_t used = WStrLen(buffer);
  // Leaves when only the terminator still fits, which also keeps the unsigned subtraction below
  // from wrapping. With capacity 10 and 6 units used, at most 3 are copied and the terminator
  // lands at index 9 or before.
  if (used + 1 >= capacity) return;
  size_t n = std::min(WStrLen(text), capacity - used - 1);
  // Never half a surrogate pair.
  if (n > 0 && n < WStrLen(text) && text[n - 1] >= 0xd800 && text[n - 1] <= 0xdbff) --n;
  std::copy(text, text + n, buffer + used);
  buffer[used + n] = 0;
}

void NumberText(StgContext* ctx, uint32_t id, const DscNode& node, LPWSTR buffer, size_t capacity) {
  const StgItemRow* row = nullptr;
  // One call yields both the value and the row whose mask picks the format. A null row is treated
  // as a plain integer.
  const auto value = static_cast<int32_t>(StgGetOptionCode(ctx, id, &row));
  const bool in_display_units = row != nullptr && (row->derived_mask & kItemDisplayUnits) != 0;
  if (in_display_units) {
    // The length is a whole number in fixed point: tenths of a millimetre for metric display,
    // hundredths of an inch otherwise. So 2970 becomes "297.0" and 1169 becomes "11.69".
    const int32_t length = StgGetLengthInDisplayUnits(ctx, id, 0);
    if (StgIsMetricDisplay(ctx) != 0) {
      WFormat(buffer, capacity, u"%ld.%01d", static_cast<long>(length / 10), length % 10);
    } else {
      WFormat(buffer, capacity, u"%ld.%02d", static_cast<long>(length / 100), length % 100);
    }
    // Done before the unit is appended, so that only the number's own point is in the buffer.
    if (EnvIsDecimalCommaLanguage(ctx) != 0) EnvUseDecimalComma(buffer);
  } else {
    WFormat(buffer, capacity, u"%d", value);
  }
  const std::optional<DscNumericValue> block =
      UiLoadRecord<DscNumericValue>(ctx, DscRefAddress(node.options));
  // The node's unit string, completed: the unit-name strings name the
  // display unit, so one node serves lengths in either unit.
  WCHAR unit[kEnvUnitNameChars + 1] = {};
  // `before` is a string id, yet its text is placed after the number. Without a readable block or
  // a positive id the unit stays empty and Append adds nothing.
  if (block && block->before > 0)
    EnvLoadString(ctx, static_cast<uint16_t>(block->before), unit, std::size(unit), TRUE);
  Append(buffer, capacity, unit);
}

// Serves the node kinds that UiWriteDisplayText has no case for. The two stamp settings get names,
// and both need the stamp kind, which is therefore read first; other settings are printed as a
// signed integer.
void OtherText(StgContext* ctx, uint32_t id, LPWSTR buffer, size_t capacity) {
  const uint64_t kind = StgGetOptionCode(ctx, kSettingStampKind);
  if (id == kSettingStampKind) {
    static constexpr const char16_t* kKinds[3] = {u"文字ｽﾀﾝﾌﾟ", u"ｲﾒｰｼﾞｽﾀﾝﾌﾟ", u"合成"};
    if (kind >= 1 && kind <= 3) {
      WFormat(buffer, capacity, u"%s", kKinds[kind - 1]);
    } else {
      EnvLoadString(ctx, kStringNone, buffer, capacity, TRUE);
    }
    return;
  }
  if (id == kSettingStampId) {
    // The order of the tests matters: the range check guards the table index, and the buffer is
    // looked at only after StampName has succeeded. An empty name is shown as "none" too.
    if (kind < 1 || kind > 3 || StampName(ctx, kStampNameControls[kind - 1], buffer, capacity) == 0 ||
        buffer[0] == 0)
      EnvLoadString(ctx, kStringNone, buffer, capacity, TRUE);
    return;
  }
  WFormat(buffer, capacity, u"%d", static_cast<int32_t>(StgGetOptionCode(ctx, id)));
}

// Whether a program of the rule, or of any of its per-option entries (the
// disable or the grey programs), uses a changed setting.
int RulePrograms(StgContext* ctx, const DscRule& rule, bool grey) {
  // The rule's own program is tried first; a hit there makes the walk over the option entries
  // unnecessary.
  if (UiProgramUsesChangedSetting(ctx, DscRefProgram(grey ? rule.gray_ref : rule.disable_ref)))
    return 1;
  const void* user = UiWalkList<DscItemEntry>(
      ctx, DscRefAddress(rule.item_ref), "option list",
      [&](const DscItemEntry& entry, const void*) {
        return UiProgramUsesChangedSetting(
                   ctx, DscRefProgram(grey ? entry.gray_ref : entry.disable_ref)) != 0;
      });
  return user != nullptr ? 1 : 0;
}

}  // namespace

// --- Control-bound values ------------------------------------------------------

const StgItemRow* UiGetControlItem(const StgContext* ctx, const StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return nullptr;
  const StgTableHeader<StgItemRow>& items = ctx->tables.items;
  // A bound control already holds the context's row.
  if (items.rows != nullptr && control->bound_item >= items.rows &&
      control->bound_item < items.rows + items.count)
    return control->bound_item;
  // The bound row lies outside this context's table, so the pointer cannot be used with this
  // context; the control's key finds the matching row instead.
  return StgFindEntryByNodeKey(&ctx->tables, control->key);
}

// A result of 0 is ambiguous: the setting may hold 0 or the control may have no row. Call
// UiGetControlItem where the difference matters.
uint64_t UiGetControlValue(const StgContext* ctx, const StgControlDef* control) {
  const StgItemRow* row = UiGetControlItem(ctx, control);
  return row != nullptr ? StgReadOptionCode(ctx, row) : 0;
}

BOOL UiSetControlValue(StgContext* ctx, const StgControlDef* control, uint64_t value) {
  const StgItemRow* row = UiGetControlItem(ctx, control);
  return row != nullptr ? StgWriteOptionCode(ctx, row, value) : FALSE;
}

// The lookup gets no page, so the id alone has to identify the control. Ids used on several pages
// need a page as well, as in StampName.
int UiGetControlText(StgContext* ctx, uint32_t control_id, LPWSTR buffer, size_t capacity) {
  if (ctx == nullptr) return 0;
  const StgItemRow* row =
      UiGetControlItem(ctx, StgFindControlById(&ctx->tables, nullptr, control_id));
  if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return 0;
  return StgGetStringValue(ctx, row, buffer, capacity) != nullptr ? 1 : 0;
}

// Does nothing when the control has no text row, and the caller gets no sign of it.
void UiSetControlText(StgContext* ctx, uint32_t control_id, LPCWSTR text) {
  if (ctx == nullptr) return;
  const StgItemRow* row =
      UiGetControlItem(ctx, StgFindControlById(&ctx->tables, nullptr, control_id));
  if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return;
  StgSetStringValue(ctx, row, text);
}

// --- Display text ---------------------------------------------------------------

const UiTextRemap* UiGetTextRemapTable() { return kTextRemap.data(); }

// The loop goes on after a match with the replaced code, so a string id that were also a code
// further down would be mapped again. No string id in the table is also a code, so one replacement
// is the most that happens: 2284 gives 261, and an unlisted code comes back unchanged.
uint32_t UiRemapDisplayCode(uint32_t code) {
  for (const UiTextRemap* row = kTextRemap.data(); row->code != 0; ++row)
    if (row->code == code) code = row->string_id;
  return code;
}

// An unnamed code counts as success here: the caller gets 1 along with the "is not string-ID"
// text. Use UiWriteDisplayText to tell the two apart.
int UiValueToDisplayText(StgContext* ctx, uint32_t setting_id, LPWSTR buffer, size_t capacity) {
  return UiWriteDisplayText(ctx, setting_id, buffer, capacity) != UiDisplayText::kNone ? 1 : 0;
}

UiDisplayText UiWriteDisplayText(StgContext* ctx, uint32_t setting_id, LPWSTR buffer,
                                 size_t capacity) {
  if (ctx == nullptr || buffer == nullptr || capacity == 0) return UiDisplayText::kNone;
  // Cleared first so that old contents cannot pass for a result; a kind that finds no text then
  // leaves an empty string.
  buffer[0] = 0;
  const std::optional<DscNode> node = LoadNode(ctx, DscFindNode(setting_id, ctx));
  if (!node) {
    // A text the description does not describe (the driver's and the
    // device's versions) is still the string itself.
    const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
    if (row == nullptr || !StgIsTextCode(StgTypeCode(row->type))) return UiDisplayText::kNone;
    StgGetStringValue(ctx, row, buffer, capacity);
    return UiDisplayText::kNamed;
  }
  switch (node->kind & 0xff) {
    case 1:
    case 2: {
      // Cut to 16 bits before the remap, so a code of 0x108EC is looked up as 0x08EC (2284) and
      // shows string 261.
      const uint32_t code =
          UiRemapDisplayCode(static_cast<uint32_t>(StgGetOptionCode(ctx, setting_id)) & 0xffff);
      EnvLoadString(ctx, code, buffer, capacity, TRUE);
      // An empty buffer means that the id has no text. The number itself is written then, and
      // kUnnamed lets the caller recognise the substitute.
      if (buffer[0] != 0) break;
      WFormat(buffer, capacity, u"%d is not string-ID", code);
      return UiDisplayText::kUnnamed;
    }
    case 4:
      // The stored value: a switch with a value list has two non-zero
      // option codes, so its code would always read as on.
      EnvLoadString(ctx, StgGetValue(ctx, setting_id) != 0 ? kStringOn : kStringOff, buffer,
                    capacity, TRUE);
      break;
    case 8:
      NumberText(ctx, setting_id, *node, buffer, capacity);
      break;
    case 16: {
      const StgItemRow* row = StgFindEntry(&ctx->tables, setting_id);
      // A missing or non-text row leaves the buffer empty, but the result is still kNamed.
      if (row != nullptr && StgIsTextCode(StgTypeCode(row->type)))
        StgGetStringValue(ctx, row, buffer, capacity);
      break;
    }
    default:
      OtherText(ctx, setting_id, buffer, capacity);
      break;
  }
  return UiDisplayText::kNamed;
}

// --- Description queries ---------------------------------------------------------

uint32_t UiGetNodeOptionId(const StgContext* ctx, const DscNode* node, const void* option,
                           const DscItemEntry** out_list) {
  // Cleared before any early return, so the caller never sees a stale list.
  if (out_list != nullptr) *out_list = nullptr;
  const std::optional<DscNode> n = LoadNode(ctx, node);
  if (!n) return 0;
  uint32_t id = 0;
  // The node's kind decides how `option` is read: as a DscOption for list nodes, whose value is
  // cut to 16 bits, or as a bare 16-bit number for kind 16. Other kinds give id 0.
  if (IsListKind(n->kind)) {
    if (const auto o = UiLoadRecord<DscOption>(ctx, option)) id = static_cast<uint16_t>(o->value);
  } else if ((n->kind & 0xff) == 16) {
    if (const auto w = UiLoadRecord<uint16_t>(ctx, option)) id = *w;
  }
  // The list is handed out only with a non-zero id. It is an address taken from the rule, not a
  // copy, so its entries still have to be read through UiLoadRecord or UiWalkList.
  if (out_list != nullptr && id != 0) {
    if (const auto rule = UiLoadRecord<DscRule>(ctx, DscRefAddress(n->rule)))
      *out_list = static_cast<const DscItemEntry*>(DscRefAddress(rule->item_ref));
  }
  return id;
}

int UiQueryControlGrey(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control == nullptr) return 0;
  // Kept because handlers answer the event by changing the control's own state bits; the query
  // must not alter what the control currently shows.
  const uint16_t before = control->state;
  StgControlAvailabilityEvent event{control, page != nullptr ? &page->id : nullptr, 0};
  StgBroadcastGroupEvent(ctx, kStgEventControlAvailability, &event);
  int grey = 0;
  // An answering handler leaves its verdict in the availability bits, which start at bit 2, so the
  // shift turns 4 into 1. A control without a node has nothing to evaluate and reports those bits
  // as they stand after the broadcast.
  if (event.answered != 0 || control->bound_node == nullptr) {
    grey = (control->state & kStgControlAvailabilityMask) >> 2;
  } else if (DscIsOptionGrayed(control->bound_node, 0, ctx) != 0) {
    grey = 1;
  } else {
    // Option 0 above asked about the node as a whole. In a list node a single choice can be grey
    // by itself, so the control's id is asked about as an option.
    const std::optional<DscNode> n = LoadNode(ctx, control->bound_node);
    if (n && IsListKind(n->kind) &&
        DscIsOptionGrayed(control->bound_node, control->control_id, ctx) != 0)
      grey = 1;
  }
  // Puts back the availability bits alone; changes that handlers made to other state bits are
  // kept.
  control->state = static_cast<uint16_t>((control->state & ~kStgControlAvailabilityMask) |
                                         (before & kStgControlAvailabilityMask));
  return grey;
}

// Scans the operations in storage order without evaluating them, so a setting counts even if its
// value would not affect the outcome.
int UiProgramUsesChangedSetting(StgContext* ctx, const DscProgramOp* program) {
  if (ctx == nullptr || program == nullptr) return 0;
  // An upper bound on the scan, so that a program without a return operator still ends; reaching
  // it is noted as a damaged image and answered with 0.
  const size_t limit = kDscMaxProgramBytes / sizeof(DscProgramOp);
  const auto* at = reinterpret_cast<const BYTE*>(program);
  for (size_t i = 0; i < limit; ++i, at += sizeof(DscProgramOp)) {
    const std::optional<DscProgramOp> op = UiLoadRecord<DscProgramOp>(ctx, at);
    if (!op) {
      UiNoteDamagedImage("program");
      return 0;
    }
    if (op->op == kDscOpOperator && op->arg == kOperatorReturn) return 0;
    if (op->op != kDscOpPushSetting) continue;
    // A setting without a row in this context cannot have changed and is passed over.
    const StgItemRow* row = StgFindEntry(&ctx->tables, op->arg);
    if (row != nullptr && (row->state & kStgChangeStateMask) == 1) return 1;
  }
  UiNoteDamagedImage("program");
  return 0;
}

int UiGreyStateNeedsRefresh(StgContext* ctx, StgDialogDef* page, StgControlDef* control) {
  if (control == nullptr || control->bound_node == nullptr) return 0;
  const int shown = (control->state & kStgControlAvailabilityMask) >> 2;
  if (shown != UiQueryControlGrey(ctx, page, control)) return 1;
  const std::optional<DscRule> rule = LoadRule(ctx, control->bound_node);
  // The grey state may be the same although a setting it depends on has changed, and that also
  // calls for a refresh.
  return rule ? RulePrograms(ctx, *rule, true) : 0;
}

int UiHiddenStateNeedsRefresh(StgContext* ctx, StgControlDef* control) {
  if (control == nullptr || control->bound_node == nullptr) return 0;
  const int shown = control->state & kStgControlShownMask;
  if (shown != UiQueryControlHidden(ctx, control->bound_node, control->control_id)) return 1;
  const std::optional<DscRule> rule = LoadRule(ctx, control->bound_node);
  // Passing false selects the disable programs in place of the grey ones.
  return rule ? RulePrograms(ctx, *rule, false) : 0;
}

// The sources are tried from specific to general: the option's own lock program, the rule's, then
// the lock setting. The first that exists decides alone, so an option program that says unlocked
// is not overruled by the rule. A control without a lock message is never reported as locked.
int UiIsControlLocked(StgContext* ctx, const StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->lock_message_id == 0) return 0;
  if (const std::optional<DscRule> rule = LoadRule(ctx, control->bound_node)) {
    const std::optional<DscItemEntry> entry = UiFindOptionEntry(ctx, *rule, control->control_id);
    if (entry && entry->third_ref != 0)
      return UiEvalNodeLock(control->bound_node, control->control_id, ctx) != 0 ? 1 : 0;
    if (rule->third_ref != 0) return UiEvalNodeLock(control->bound_node, 0, ctx) != 0 ? 1 : 0;
  }
  return control->lock_setting_id != 0 && StgGetValue(ctx, control->lock_setting_id) != 0 ? 1 : 0;
}

// --- Control events ---------------------------------------------------------------

int UiRunControlHooks(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  // The page hook comes before the group handlers, and a non-zero answer from it keeps the event
  // from them.
  const int pre = UiPageInitPreHook(ctx, page != nullptr ? page->window : nullptr, control, message,
                                    wparam, lparam);
  if (pre != 0 || ctx == nullptr || ctx->ws == nullptr || ctx->ws->handler_rows == nullptr)
    return pre;
  // By index over the context's copy: a handler may send further events
  // to the same context.
  for (size_t i = 0; i < ctx->ws->handler_count; ++i) {
    const StgGroupHandler& row = ctx->ws->handler_rows[i];
    if (row.control_event == nullptr) continue;
    const int answer = row.control_event(ctx, page, control, message, wparam, lparam, row.data);
    // The first non-zero answer ends the round, so the order of the rows sets their priority.
    if (answer != 0) return answer;
  }
  return 0;
}

int UiModuleControlEvent(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM wparam, LPARAM lparam) {
  return UiRunControlHooks(ctx, page, control, message, wparam, lparam);
}

// --- Other services ------------------------------------------------------------------

void UiAfterPageBound(StgContext* /*ctx*/) {}

int UiIsUserSizeInMm(const StgContext* ctx) {
  return StgIsMetricDisplay(ctx) != 0 && StgGetValue(ctx, kSettingPaperSize) == kPaperUser ? 1 : 0;
}

int UiIsFeatureSwitchOn(uint32_t number) {
  // Numbers count from 1, hence the subtraction below. Number 1 is on; 0 and anything above 8 are
  // answered with 0 before the table is touched.
  static constexpr int kSwitches[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  return number >= 1 && number <= 8 ? kSwitches[number - 1] : 0;
}

int UiGetStaticFeatureSwitch() { return 0; }

// --- Custom paper sizes -------------------------------------------------------------

namespace {

// Restores the context's page after a range asked for another page.
class DialogIdScope {
 public:
  // The context must not be null and must outlive the scope, since the destructor writes to it.
  DialogIdScope(StgContext* ctx, uint64_t id) : ctx_(ctx), saved_(ctx->dialog_id) {
    ctx_->dialog_id = id;
  }
  ~DialogIdScope() { ctx_->dialog_id = saved_; }
  // Not copyable, because a second copy would write the saved page back again at a later moment.
  DialogIdScope(const DialogIdScope&) = delete;
  DialogIdScope& operator=(const DialogIdScope&) = delete;

 private:
  StgContext* ctx_;
  uint64_t saved_;
};

}  // namespace

int DlgGetFreeSizeRangeOnPage(StgContext* ctx, uint32_t page_id, const StgControlDef* control,
                              int32_t* minimum, int32_t* maximum) {
  if (ctx == nullptr || control == nullptr || minimum == nullptr || maximum == nullptr) return 0;
  // Both outputs are left untouched on each path that returns 0, so callers must check the result
  // before using them.
  if (page_id != kDlgFreeSizePage && page_id != kDlgFreeSizeInputPage) return 0;
  const int kind = StgFreeSizeControlKind(control->control_id);
  if (kind == 0) return 0;
  int32_t hi = 0, lo = 0;
  {
    // The inner block ends the scope early: the fallback below already runs with the caller's page
    // restored.
    DialogIdScope scope(ctx, page_id);
    // This call takes the maximum first, while StgGetFreeSizeLimits below takes the minimum first;
    // swapping them would reverse the range.
    if (StgGetControlFreeSizeRange(ctx, control->control_id, &hi, &lo) != 0) {
      *minimum = lo;
      *maximum = hi;
      return 1;
    }
  }
  // A pair the range table does not list: the model's limits.
  int32_t lo_units = 0, hi_units = 0;
  // Kind 1 is the length and any other non-zero kind the width. These limits come in display units
  // and are converted before they are returned.
  if (StgGetFreeSizeLimits(ctx, kind == 1 ? kStgIdFreeSizeLength : kStgIdFreeSizeWidth, &lo_units,
                           &hi_units) == 0)
    return 0;
  *minimum = StgSetLengthFromDisplayUnits(ctx, 0, lo_units);
  *maximum = StgSetLengthFromDisplayUnits(ctx, 0, hi_units);
  return 1;
}

// Uses the page the context is on at the moment, so it fails unless that is one of the two
// free-size pages.
int DlgGetFreeSizeRange(StgContext* ctx, const StgControlDef* control, int32_t* minimum,
                        int32_t* maximum) {
  if (ctx == nullptr) return 0;
  return DlgGetFreeSizeRangeOnPage(ctx, static_cast<uint32_t>(ctx->dialog_id), control, minimum,
                                   maximum);
}
