/*
 * Keeps edit windows and the settings behind them in step in both directions. The init functions
 * set text limits, the refresh functions put a setting's text or number into the window, and the
 * command and message handlers store what was typed. Numbers come in through UiParseFixedPoint and
 * go out through FormatValue; display-unit controls also convert between shown lengths and stored
 * dots. Rewriting a single-line edit raises EN_CHANGE again, so texts and values are compared
 * before they are written. The per-thread map t_accepted holds the text that a refused keystroke
 * falls back to.
 */
#include "ui64/shell/ui_edit_controls.h"

#include <climits>
#include <iterator>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/devmode/group_rows.h"
#include "common/dsc/desc_records.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/memory.h"
#include "common/stg/no_trace.h"
#include "common/stg/setting_ids.h"
#include "common/stg/text_convert.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/base/wstr.h"
#include "platform/user/control_types.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_item_attributes.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"

namespace {

constexpr size_t kTextChars = kStgScratchChars;  // 1025 with the terminator
constexpr size_t kUnitChars = 16;
constexpr size_t kShownChars = 32;
constexpr uint32_t kLimit260 = 260;
constexpr uint16_t kNoRefreshTag = 4;
// A value no page module supplies: the event went unanswered.
constexpr int32_t kNoAnswer = INT32_MIN;
// The message-table key of TVX_FreeSizeIllegalMessage: a custom size's
// side outside the range of its tray.
constexpr uint32_t kSideBroughtIntoRange = 290;

// The value block of a numeric or text node, as its words are read here.
struct ValueBlock {
  uint16_t unit = 0;
  uint16_t max_chars = 0;
  uint16_t scale = 0;
  uint16_t field = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  // Set for numeric nodes alone. Without it the minimum and maximum are mere zeros and must not be
  // taken as a range.
  bool has_range = false;
};

// Answers nothing for a control without a node, a record that cannot be loaded, or a node that is
// neither numeric nor text. The numeric functions then work with no decimals, no unit and a
// six-character limit.
std::optional<ValueBlock> ReadValueBlock(const StgContext* ctx, const StgControlDef* control) {
  if (control == nullptr || control->bound_node == nullptr) return std::nullopt;
  const std::optional<DscNode> node = UiLoadRecord<DscNode>(ctx, control->bound_node);
  if (!node) return std::nullopt;
  const uint16_t kind = node->kind & kDscKindMask;
  const void* at = DscRefAddress(node->options);
  if (kind == kDscKindNumeric) {
    const std::optional<DscNumericValue> v = UiLoadRecord<DscNumericValue>(ctx, at);
    if (!v) return std::nullopt;
    return ValueBlock{.unit = static_cast<uint16_t>(v->before),
                      .max_chars = static_cast<uint16_t>(v->first),
                      .scale = static_cast<uint16_t>(v->fifth),
                      .field = static_cast<uint16_t>(v->sixth),
                      .minimum = v->minimum,
                      .maximum = v->maximum,
                      .has_range = true};
  }
  if (kind == kDscKindString) {
    const std::optional<DscStringValue> v = UiLoadRecord<DscStringValue>(ctx, at);
    if (!v) return std::nullopt;
    return ValueBlock{.unit = static_cast<uint16_t>(v->value),
                      .max_chars = static_cast<uint16_t>(v->max_length),
                      .scale = static_cast<uint16_t>(v->char_type),
                      .field = static_cast<uint16_t>(v->display_type)};
  }
  return std::nullopt;
}

// A bound row whose type has area 0 counts as having no member: UiRefreshEdit then works on the
// window's own text, and UiOnEditCommand ignores the control.
bool HasMember(const StgControlDef* control) {
  return control != nullptr && control->bound_item != nullptr &&
         StgTypeArea(control->bound_item->type) != 0;
}

// The mask is named for shown controls, but a nonzero value under it means hidden here. The
// control must not be null.
bool Hidden(const StgControlDef* control) { return (control->state & kStgControlShownMask) != 0; }

bool DisplayUnits(const StgControlDef* control) {
  return (control->attributes & kStgControlDisplayUnits) != 0;
}

// The value 1 in the change bits is what UiOnNumericEditMessage sets when a field loses the focus,
// so that the next refresh rewrites the text.
bool ChangeMarked(const StgItemRow* row) {
  return row != nullptr && (row->state & kStgChangeStateMask) == 1;
}

// `chars` counts the terminator, so at most `chars` - 1 characters come back and a longer text is
// cut. An empty window and a failed read both give an empty string.
std::u16string WindowText(HWND window, size_t chars = kTextChars) {
  std::u16string text(chars, u'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(chars));
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// The text wiped before it is freed: it may be a password.
struct WipedText {
  std::u16string text;
  ~WipedText() { StgWipe(text.data(), text.size() * sizeof(char16_t)); }
};

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty match is found at every step and the loop
// would not end.
void ReplaceAll(std::u16string& text, std::u16string_view from, std::u16string_view to) {
  for (size_t at = text.find(from); at != std::u16string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

bool Multiline(HWND window) { return (GetWindowLongW(window, GWL_STYLE) & ES_MULTILINE) != 0; }

std::u16string UnitText(StgContext* ctx, const std::optional<ValueBlock>& block) {
  if (!block || block->unit == 0) return {};
  WCHAR unit[kUnitChars] = {};
  EnvLoadString(ctx, block->unit, unit, std::size(unit), FALSE);
  return unit;
}

uint32_t DisplayScale(const StgContext* ctx) { return StgIsMetricDisplay(ctx) ? 10 : 100; }

// The text read as a plain integer: its digits, stopping past any limit
// that matters.
int64_t PlainInteger(std::u16string_view text) {
  // Characters that are no digits are skipped wherever they stand, the decimal mark and the unit
  // included: "12.5 mm" reads as 125. Stopping past INT32_MAX keeps the 64-bit value from
  // overflowing however long the text is.
  int64_t value = 0;
  for (const char16_t c : text) {
    if (c < u'0' || c > u'9') continue;
    value = value * 10 + (c - u'0');
    if (value > INT32_MAX) return value;
  }
  return value;
}

// The typed value in the setting's units: display-unit controls parse with
// the display scale and convert to dots.
int32_t TypedValue(StgContext* ctx, const StgControlDef* control,
                   const std::optional<ValueBlock>& block, const std::u16string& text) {
  if (DisplayUnits(control)) {
    const int32_t shown = UiParseFixedPoint(text.c_str(), DisplayScale(ctx), ctx);
    return StgSetLengthFromDisplayUnits(ctx, 0, shown);
  }
  return UiParseFixedPoint(text.c_str(), block ? block->scale : 0, ctx);
}

// Answers `value` itself unless a receiver of the broadcast changes it in the record. Callers that
// ask a question therefore pass kNoAnswer, or 0, and compare; callers that announce a value ignore
// the answer.
int32_t SizeEvent(StgContext* ctx, uint32_t event, const StgControlDef* control, int32_t value) {
  StgSizeFieldEvent record{control, value, 0, 0};
  StgBroadcastGroupEvent(ctx, event, &record);
  return record.value;
}

// The node's size limits of a display-unit control, in display units.
bool NodeSizeLimits(StgContext* ctx, const StgControlDef* control,
                    const std::optional<ValueBlock>& block, int32_t* minimum, int32_t* maximum) {
  StgSizeControl size{control->control_id, FALSE, 0, 0};
  // The node's range is handed on only when it is ordered and not negative, because a negative
  // bound would turn into a huge number in the unsigned fields.
  if (block && block->has_range && block->minimum >= 0 && block->maximum >= block->minimum) {
    size.has_node_range = TRUE;
    size.node_minimum = static_cast<uint32_t>(block->minimum);
    size.node_maximum = static_cast<uint32_t>(block->maximum);
  }
  return StgGetNodeSizeLimits(ctx, &size, minimum, maximum) != 0;
}

std::u16string FormatValue(StgContext* ctx, uint32_t scale, int32_t value,
                           const std::u16string& unit) {
  WCHAR number[kTextChars] = {};
  EnvFormatFixedPoint(number, std::size(number), scale, value, ctx);
  std::u16string text = number;
  text += unit;
  if (text.size() > kTextChars - 1) text.resize(kTextChars - 1);
  return text;
}

// The last accepted text and caret of each numeric edit of the thread.
struct Accepted {
  std::u16string text;
  DWORD caret = 0;
};
// Keyed by window handle. A handle can be given to a new window later, which is why
// UiInitNumericEdit drops the entry. Being per thread, the map needs no lock.
thread_local std::unordered_map<HWND, Accepted> t_accepted;

void RememberAccepted(HWND window) {
  DWORD start = 0, end = 0;
  SendMessageW(window, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  t_accepted[window] = {WindowText(window), end};
}

// Puts the last accepted text back with its caret (the current value's
// text when none was kept) and beeps once.
void RefuseTyping(StgContext* ctx, const StgControlDef* control,
                  const std::optional<ValueBlock>& block) {
  HWND window = control->window;
  Accepted restore;
  if (auto it = t_accepted.find(window); it != t_accepted.end()) {
    // A copy, not a reference: SetWindowTextW below can raise EN_CHANGE, whose handler calls
    // RememberAccepted and overwrites this entry before the caret has been put back.
    restore = it->second;
  } else {
    const auto current = static_cast<int32_t>(StgReadOptionCode(ctx, control->bound_item));
    restore.text = FormatValue(ctx, DisplayScale(ctx), StgGetLengthInDisplayUnits(ctx, 0, current),
                               UnitText(ctx, block));
    restore.caret = static_cast<DWORD>(restore.text.size());
  }
  SetWindowTextW(window, restore.text.c_str());
  SendMessageW(window, EM_SETSEL, restore.caret, static_cast<LPARAM>(restore.caret));
  MessageBeep(static_cast<UINT>(-1));
}

// Judges the number in display units, before it is converted to dots, so the type ceilings of
// 32767 and 65535 also apply to the displayed number.
bool Refused(StgContext* ctx, const StgControlDef* control, int32_t shown,
             const std::u16string& text) {
  if (shown < 0) return true;
  const uint32_t code = StgTypeCode(control->bound_item->type);
  if (code == 2 && shown > 0x7FFF) return true;
  if (code == 5 && shown > 0xFFFF) return true;
  // A text too large for 32 bits parses to 0 and would pass as a valid zero. PlainInteger still
  // sees its size: "99999999999" gives a `shown` of 0 but is refused here.
  const int64_t limit = StgIsMetricDisplay(ctx) ? kUiEditMetricLengthLimit : kUiEditInchLengthLimit;
  // The text read as a plain integer, as the limit was meant for, and the
  // value itself: "45455070" passes the first and would not fit in dots.
  return PlainInteger(text) > limit || shown > limit;
}

}  // namespace

// Collects the digits as one integer with the decimals the scale asks for. With scale 100 and a
// point as mark, "1.5" adds 1 and 5, then one missing zero, and gives 150; "-2.345" stops after
// two decimals and gives -234. A unit behind the number ends the digits and is ignored.
int32_t UiParseFixedPoint(LPCWSTR text, uint32_t scale, const StgContext* ctx) {
  if (text == nullptr) return 0;
  int places = 0;
  for (uint32_t s = scale; s > 1; s /= 10) ++places;
  const char16_t mark = StgIsLanguageInList(ctx) ? u',' : u'.';
  int64_t sign = 1;
  const char16_t* p = text;
  for (; *p != 0 && (*p < u'0' || *p > u'9'); ++p)
    if (*p == u'-') sign = -1;
  if (*p == 0) return 0;
  // Accumulated in 64 bits: once past INT32_MAX the answer is 0 whatever
  // follows, so the digits stop counting.
  int64_t magnitude = 0;
  auto add = [&](int digit) {
    if (magnitude <= INT32_MAX) magnitude = magnitude * 10 + digit;
  };
  for (; *p >= u'0' && *p <= u'9'; ++p) add(*p - u'0');
  int read = 0;
  if (*p == mark)
    for (++p; read < places && *p >= u'0' && *p <= u'9'; ++p, ++read) add(*p - u'0');
  for (; read < places; ++read) add(0);
  if (magnitude > INT32_MAX) return 0;
  // The magnitude is at most INT32_MAX here, so giving it a sign cannot overflow.
  return static_cast<int32_t>(magnitude * sign);
}

// --- Text edits ------------------------------------------------------------------------

int UiInitEdit(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  HWND window = control->window;
  if (const std::optional<ValueBlock> block = ReadValueBlock(ctx, control)) {
    uint32_t limit = block->max_chars;
    if (limit > kLimit260 && (control->attributes & kUiControlLimit260) != 0) limit = kLimit260;
    SendMessageW(window, EM_LIMITTEXT, limit, 0);
    if (block->field == kUiEditPasswordField) {
      if (SendMessageW(window, EM_GETPASSWORDCHAR, 0, 0) != u'*')
        SendMessageW(window, EM_SETPASSWORDCHAR, u'*', 0);
      // What a password field holds is a secret: no store or settings file
      // takes its setting.
      auto* own = const_cast<StgItemRow*>(control->bound_item);
      StgNoteRowState(own);
      own->state |= kStgCategorySecret;
    }
    return 0;
  }
  // Without a node the member's own size in bytes sets the limit, two bytes to a character for
  // wide text: 64 bytes hold 32 characters, which leaves 31 to type and one for the terminator.
  const uint32_t size = StgTypeSize(control->bound_item->type);
  const uint32_t chars =
      StgIsWideTextCode(StgTypeCode(control->bound_item->type)) ? size / 2 : size;
  SendMessageW(window, EM_LIMITTEXT, chars > 0 ? chars - 1 : 0, 0);
  return 0;
}

int UiRefreshEdit(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  if (UiGetControlExtra(control, kNoRefreshTag) != nullptr) return 0;
  // A text edit over a setting that holds no text shows what its page put
  // there (a value text), never the "wrong" a text read of it answers.
  if (HasMember(control) && !StgIsTextCode(StgTypeCode(control->bound_item->type))) return 0;
  HWND window = control->window;
  WipedText wanted;
  if (HasMember(control)) {
    wanted.text.assign(kTextChars, u'\0');
    if (StgGetStringValue(ctx, control->bound_item, wanted.text.data(), kTextChars) == nullptr)
      return 0;
    wanted.text.resize(WStrLen(wanted.text.c_str()));
  } else {
    // With no member there is nothing to read, so the window's own text is taken and at most its
    // line breaks are expanded.
    wanted.text = WindowText(window);
  }
  // The setting keeps a line break as a backslash and an "n"; UiOnEditCommand makes the opposite
  // replacement before it stores the text.
  if (Multiline(window)) ReplaceAll(wanted.text, u"\\n", u"\r\n");
  WipedText shown{WindowText(window)};
  // Setting an unchanged text would still move the caret to the start and, in a single-line edit,
  // raise EN_CHANGE.
  if (shown.text != wanted.text) SetWindowTextW(window, wanted.text.c_str());
  return 0;
}

int UiOnEditCommand(StgContext* ctx, StgDialogDef*, StgControlDef* control, WPARAM wparam,
                    LPARAM lparam) {
  if (ctx == nullptr || !HasMember(control)) return 0;
  const uint32_t code = UiGetCommandNotifyCode(wparam, lparam);
  HWND window = control->window;
  const StgItemRow* row = control->bound_item;
  const uint32_t member = StgTypeSize(row->type);
  if (code == EN_KILLFOCUS) {
    WipedText text{WindowText(window, member + 1)};
    if (Multiline(window)) ReplaceAll(text.text, u"\r\n", u"\\n");
    // The text was already stored on EN_CHANGE or EN_UPDATE, so leaving the field has work to do
    // only when blanks are to be trimmed.
    if ((control->attributes & kUiControlKeepBlanks) != 0) return 0;
    const size_t first = text.text.find_first_not_of(u' ');
    const size_t last = text.text.find_last_not_of(u' ');
    const std::u16string trimmed = first == std::u16string::npos
                                       ? std::u16string()
                                       : text.text.substr(first, last - first + 1);
    if (trimmed.size() != text.text.size()) {
      WipedText keep{trimmed};
      // Stored before the window is rewritten, so that the EN_CHANGE which the new text raises in
      // a single-line edit finds the setting already holding it.
      StgSetStringValue(ctx, row, keep.text.c_str());
      SetWindowTextW(window, keep.text.c_str());
    }
    return 0;
  }
  if (code != EN_CHANGE && code != EN_UPDATE) return 0;
  WipedText text{WindowText(window)};
  if (Multiline(window)) ReplaceAll(text.text, u"\r\n", u"\\n");
  // What the member keeps in the ANSI code page: the stored text never
  // holds more than that.
  std::string narrow(member > 0 ? member : 1, '\0');
  EnvWideToAnsi(narrow.data(), text.text.c_str(), static_cast<int>(narrow.size()));
  WipedText fitted{std::u16string(kTextChars, u'\0')};
  EnvAnsiToWide(fitted.text.data(), narrow.c_str(), static_cast<int>(kTextChars));
  fitted.text.resize(WStrLen(fitted.text.c_str()));
  StgWipe(narrow.data(), narrow.size());
  WipedText stored{std::u16string(kTextChars, u'\0')};
  StgGetStringValue(ctx, row, stored.text.data(), kTextChars);
  stored.text.resize(WStrLen(stored.text.c_str()));
  // The setting is written only when the text really differs, but the answer is 1 in both cases.
  if (stored.text != fitted.text) StgSetStringValue(ctx, row, fitted.text.c_str());
  return 1;
}

// --- Numeric edit --------------------------------------------------------------------------

int UiInitNumericEdit(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr) return 0;
  const std::optional<ValueBlock> block = ReadValueBlock(ctx, control);
  const uint32_t chars = block ? block->max_chars : 6;
  SendMessageW(control->window, EM_LIMITTEXT, chars + UnitText(ctx, block).size(), 0);
  // The handle may have belonged to an earlier edit, whose text must not come back in this one.
  t_accepted.erase(control->window);
  return 0;
}

int UiRefreshNumericEdit(StgContext* ctx, StgDialogDef*, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  HWND window = control->window;
  const std::optional<ValueBlock> block = ReadValueBlock(ctx, control);
  const bool display = DisplayUnits(control);
  std::u16string text = WindowText(window);
  if (display) {
    const StgItemRow* unit_row = nullptr;
    StgGetOptionCode(ctx, kStgIdTdmDspUnit, &unit_row);
    // When the display unit has just changed, the number in the window is still in the old unit.
    // Dropping it keeps it from being compared as if it were in the new one.
    if (ChangeMarked(unit_row)) text.clear();
  }
  const int32_t typed = TypedValue(ctx, control, block, text);

  auto current = static_cast<int32_t>(StgReadOptionCode(ctx, control->bound_item));
  // A receiver of this event may supply the value to show in place of the stored one. For a
  // display-unit control the answer is in display units and is turned into dots to match `typed`.
  if (const int32_t supplied = SizeEvent(ctx, kStgEventSizeFieldRead, control, kNoAnswer);
      supplied != kNoAnswer)
    current = display ? StgSetLengthFromDisplayUnits(ctx, 0, supplied) : supplied;
  bool same = typed == current;
  // For inch display a nonzero answer allows a looser match: the text also counts as current when
  // both sides agree in hundredths of an inch, even if their dots differ.
  if (display && !StgIsMetricDisplay(ctx) && SizeEvent(ctx, kStgEventSizeOwnValue, control, 0) != 0)
    same = same ||
           UiParseFixedPoint(text.c_str(), 100, ctx) == StgGetLengthInDisplayUnits(ctx, 0, current);

  const bool focused = GetFocus() == window;
  // The window is left alone while its text stands for the current value. With the focus that is
  // enough, so "1.5" for 150 hundredths is not reformatted under the caret; without it the text
  // must also be nonempty and the row not marked as changed.
  if ((!text.empty() || focused) && (!ChangeMarked(control->bound_item) || focused) && same)
    return 0;

  int32_t shown = current;
  uint32_t scale = block ? block->scale : 0;
  if (display && block) {
    // An out-of-range setting is brought to its nearer bound, and stored, only when the visible
    // window holds no usable text, as on first display or after a unit change.
    if (text.empty() && !Hidden(control) && block->has_range &&
        (current > block->maximum || current < block->minimum)) {
      current = current > block->maximum ? block->maximum : block->minimum;
      StgWriteOptionCode(ctx, control->bound_item, static_cast<uint64_t>(current));
    }
    shown = StgGetLengthInDisplayUnits(ctx, 0, current);
    int32_t lo = 0, hi = 0;
    // The second limit, in display units, changes only the number shown. The setting keeps its
    // dots.
    if (current >= block->minimum && current <= block->maximum &&
        NodeSizeLimits(ctx, control, block, &lo, &hi))
      shown = shown > hi ? hi : (shown < lo ? lo : shown);
    scale = DisplayScale(ctx);
  } else if (display) {
    shown = StgGetLengthInDisplayUnits(ctx, 0, current);
    scale = DisplayScale(ctx);
  }
  const std::u16string wanted = FormatValue(ctx, scale, shown, UnitText(ctx, block));
  if (wanted != WindowText(window)) SetWindowTextW(window, wanted.c_str());
  RememberAccepted(window);
  return 0;
}

int UiOnNumericEditCommand(StgContext* ctx, StgDialogDef*, StgControlDef* control, WPARAM wparam,
                           LPARAM lparam) {
  if (ctx == nullptr || control == nullptr || control->bound_item == nullptr) return 0;
  const uint32_t notify = UiGetCommandNotifyCode(wparam, lparam);
  HWND window = control->window;
  const std::optional<ValueBlock> block = ReadValueBlock(ctx, control);
  // The limit follows the unit's presence. With six characters and the unit "mm", the text
  // "12.5mm" gets a limit of 8; once the unit is deleted the limit falls back to 6, so its room
  // cannot be used for digits.
  if (notify == EN_UPDATE) {
    const std::u16string unit = UnitText(ctx, block);
    if (!block || unit.empty()) return 0;
    const std::u16string text = WindowText(window);
    size_t limit = block->max_chars;
    if (text.size() >= unit.size() &&
        text.compare(text.size() - unit.size(), unit.size(), unit) == 0)
      limit += unit.size();
    SendMessageW(window, EM_LIMITTEXT, limit, 0);
    return 0;
  }
  if (notify != EN_CHANGE || Hidden(control)) return 0;
  const uint32_t code = StgTypeCode(control->bound_item->type);
  if (code < 1 || code > 6) return 0;
  const std::u16string text = WindowText(window);
  const bool display = DisplayUnits(control);
  const auto current = static_cast<int32_t>(StgReadOptionCode(ctx, control->bound_item));
  int32_t shown = 0;
  int32_t value = 0;
  if (display) {
    shown = UiParseFixedPoint(text.c_str(), DisplayScale(ctx), ctx);
    if (Refused(ctx, control, shown, text)) {
      RefuseTyping(ctx, control, block);
      return 0;
    }
    RememberAccepted(window);
    // Compared as displayed, not in dots: a hundredth of an inch covers 12 dots at 1200 dpi, so
    // converting an unchanged number back could shift a setting that lies between two displayable
    // values.
    if (shown == StgGetLengthInDisplayUnits(ctx, 0, current)) return 0;
    value = StgSetLengthFromDisplayUnits(ctx, 0, shown);
  } else {
    value = UiParseFixedPoint(text.c_str(), block ? block->scale : 0, ctx);
    shown = value;
    RememberAccepted(window);
  }
  if (value == current) return 0;
  // The event carries the number as shown, in display units for such controls, and goes out before
  // the setting changes.
  SizeEvent(ctx, kStgEventSizeFieldWrite, control, shown);
  // The cast extends the sign of a negative value; readers get it back by narrowing the code to 32
  // bits.
  StgWriteOptionCode(ctx, control->bound_item, static_cast<uint64_t>(value));
  return 1;
}

// On leaving the field the steps build on each other: the text is stored, the change check runs,
// the free-size limits are applied to the result, and the row is marked for the next refresh.
int UiOnNumericEditMessage(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                           UINT message, WPARAM, LPARAM) {
  if (message != WM_KILLFOCUS || ctx == nullptr || control == nullptr ||
      control->bound_item == nullptr)
    return 0;
  HWND window = control->window;
  const std::optional<ValueBlock> block = ReadValueBlock(ctx, control);
  const bool display = DisplayUnits(control);
  const StgItemRow* row = control->bound_item;
  if (block) {
    const std::u16string text = WindowText(window);
    const auto stored = static_cast<int32_t>(StgReadOptionCode(ctx, row));
    int32_t typed = 0;
    if (display) {
      std::u16string shown = FormatValue(
          ctx, DisplayScale(ctx), StgGetLengthInDisplayUnits(ctx, 0, stored), UnitText(ctx, block));
      if (shown.size() > kShownChars - 1) shown.resize(kShownChars - 1);
      // If the text is just the stored value as displayed, the stored dots are kept. Parsing it
      // again would round them to a displayable length.
      typed = text == shown ? stored
                            : StgSetLengthFromDisplayUnits(
                                  ctx, 0, UiParseFixedPoint(text.c_str(), DisplayScale(ctx), ctx));
    } else {
      typed = UiParseFixedPoint(text.c_str(), block->scale, ctx);
    }
    int32_t current = stored;
    const int32_t supplied = SizeEvent(ctx, kStgEventSizeFieldShow, control, kNoAnswer);
    if (supplied != kNoAnswer)
      current = display ? StgSetLengthFromDisplayUnits(ctx, 0, supplied) : supplied;
    if (typed != current) {
      if (supplied != kNoAnswer) SizeEvent(ctx, kStgEventSizeFieldDots, control, typed);
      StgWriteOptionCode(ctx, row, static_cast<uint64_t>(typed));
    }
  }
  UiOnControlValueChanged(ctx, page, control, 0, 0);
  if (display && page != nullptr &&
      (page->id == kUiFreeSizePage || page->id == kUiFreeSizeInputPage)) {
    int32_t lo = 0, hi = 0;
    if (NodeSizeLimits(ctx, control, block, &lo, &hi)) {
      // Read again because the change check above may have altered the setting since the text was
      // stored.
      const auto value = static_cast<int32_t>(StgReadOptionCode(ctx, row));
      const int32_t shown = StgGetLengthInDisplayUnits(ctx, 0, value);
      if (shown < lo || shown > hi) {
        const int32_t limit = shown < lo ? lo : hi;
        const int32_t dots = StgSetLengthFromDisplayUnits(ctx, 0, limit);
        SizeEvent(ctx, kStgEventSizeFieldDots, control, dots);
        StgWriteOptionCode(ctx, row, static_cast<uint64_t>(dots));
        // The side's rule names a message for a side brought into range:
        // it is shown once the field is left, and an OK that left it waits
        // for it, so the dialog shows the side it stores before it closes.
        if (UiFindRuleMessageByKey(ctx, control->bound_node, kSideBroughtIntoRange) != nullptr)
          PostMessageW(page->window, kUiMsgRuleMessage, control->control_id, kSideBroughtIntoRange);
      }
    }
  }
  auto* own = const_cast<StgItemRow*>(row);
  StgNoteRowState(own);
  // The mark makes UiRefreshNumericEdit rewrite the field although its value already matches,
  // which puts a typed "1.5" into the full format once the focus is gone.
  own->state = (own->state & ~kStgChangeStateMask) | 1;
  InvalidateRect(window, nullptr, TRUE);
  return 0;
}
