#include "ui64/dialogs/dlg_summary.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>

#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "common/stg/typed_access.h"
#include "platform/user/control_types.h"
#include "platform/user/window.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// Labels and values are loaded into buffers of this size before they are
// appended (the resource strings of a label line are far shorter).
constexpr size_t kPieceCapacity = 1025;

enum class Verdict { kShow, kHide, kEmptyLine };

// The per-table occurrence counters of one build: label -> appearances that
// found a row.
using Counters = std::array<std::map<uint16_t, uint16_t>, 2>;

bool Holds(const StgContext* ctx, uint16_t setting, int32_t value) {
  return static_cast<uint16_t>(StgGetValue(ctx, setting)) == static_cast<uint16_t>(value);
}

template <typename Row>
const Row* FirstOf(std::span<const Row> table, uint16_t label) {
  const auto it =
      std::find_if(table.begin(), table.end(), [label](const Row& r) { return r.label == label; });
  return it != table.end() ? &*it : nullptr;
}

bool TextEmpty(const StgContext* ctx, uint16_t setting) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
  WCHAR first[2] = {};
  if (row == nullptr || StgGetStringValue(ctx, row, first, std::size(first)) == nullptr)
    return true;
  return first[0] == 0;
}

// The kinds in their order; the first false one hides the row.
Verdict Evaluate(const StgContext* ctx, const DlgShowConditions& c, uint16_t label,
                 Counters& counters) {
  if (const DlgShowEqual* r = FirstOf(c.equal, label); r != nullptr) {
    if (!Holds(ctx, r->setting, r->value)) return Verdict::kHide;
  }
  if (const DlgShowBoth* r = FirstOf(c.both, label); r != nullptr) {
    if (!Holds(ctx, r->setting_a, r->value_a) || !Holds(ctx, r->setting_b, r->value_b))
      return Verdict::kHide;
  }
  for (size_t t = 0; t < counters.size(); ++t) {
    uint16_t& seen = counters[t][label];
    const auto table = c.occurrence[t];
    const auto it = std::find_if(table.begin(), table.end(), [&](const DlgShowOccurrence& r) {
      return r.label == label && r.occurrence == seen;
    });
    if (it == table.end()) continue;
    ++seen;
    if (!Holds(ctx, it->setting_a, it->value_a) ||
        (it->setting_b != 0 && !Holds(ctx, it->setting_b, it->value_b)))
      return Verdict::kHide;
  }
  if (const DlgShowEither* r = FirstOf(c.either, label); r != nullptr) {
    if (!Holds(ctx, r->setting_a, r->value_a) ||
        (!Holds(ctx, r->setting_b, r->value_b) && !Holds(ctx, r->setting_c, r->value_c)))
      return Verdict::kHide;
  }
  if (const DlgShowOneOf* r = FirstOf(c.one_of, label); r != nullptr) {
    const bool any = std::any_of(std::begin(r->values), std::end(r->values), [&](int32_t v) {
      return v != kDlgNoValue && Holds(ctx, r->setting, v);
    });
    if (!any) return Verdict::kHide;
  }
  if (const DlgShowText* r = FirstOf(c.text, label); r != nullptr) {
    if (TextEmpty(ctx, r->setting)) return Verdict::kEmptyLine;
  }
  return Verdict::kShow;
}

// Appends as much of `piece` as leaves room for the terminator, never half
// a surrogate pair.
void Append(std::u16string& text, std::u16string_view piece, size_t capacity) {
  if (capacity == 0 || text.size() + 1 >= capacity) return;
  size_t n = std::min(piece.size(), capacity - 1 - text.size());
  if (n < piece.size() && n > 0 && piece[n - 1] >= 0xd800 && piece[n - 1] <= 0xdbff) --n;
  text.append(piece.substr(0, n));
}

// A setting whose value the summary shows; none for a secret one.
std::optional<uint16_t> Shown(const StgContext* ctx, uint16_t setting) {
  const StgItemRow* row = StgFindEntry(&ctx->tables, setting);
  if (row != nullptr && (row->state & kStgCategorySecret) != 0) return std::nullopt;
  return setting;
}

// The row's value: empty for a row that shows none (a label alone, or a
// secret); nullopt when the row names a setting the description does not
// describe and that holds no text, which has nothing to show.
std::optional<std::u16string> RowValue(StgContext* ctx, const DlgSummaryRow& row) {
  const uint64_t v = row.setting != 0 ? StgGetOptionCode(ctx, row.setting) : 1;
  uint16_t named = 0;
  if (v == 1 && row.detail != 0) {
    named = row.detail;
  } else if (row.setting != 0) {
    named = row.setting;
  }
  if (named == 0) return std::u16string();
  const std::optional<uint16_t> setting = Shown(ctx, named);
  if (!setting) return std::u16string();
  std::array<WCHAR, kPieceCapacity> value{};
  if (UiValueToDisplayText(ctx, *setting, value.data(), value.size()) == 0) return std::nullopt;
  return std::u16string(value.data());
}

std::u16string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  const int got = GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

// Every backslash followed by 'n' becomes CR LF, cut to the capacity.
std::u16string ExpandLineBreaks(std::u16string_view text, size_t capacity) {
  std::u16string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool pair = text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n';
    Append(out, pair ? std::u16string_view(u"\r\n") : text.substr(i, 1), capacity);
    if (pair) ++i;
  }
  return out;
}

// The text of a control without a summary list: its bound text setting
// when that lives in a settings area, else what the window shows.
std::u16string PlainText(const StgContext* ctx, const StgControlDef* control) {
  const StgItemRow* item = control->bound_item;
  if (item != nullptr && StgTypeArea(item->type) != 0) {
    std::array<WCHAR, kDlgPlainTextCapacity> text{};
    if (StgGetStringValue(ctx, item, text.data(), text.size()) != nullptr) return text.data();
  }
  std::u16string text = WindowText(control->window);
  if (text.size() >= kDlgPlainTextCapacity) text.resize(kDlgPlainTextCapacity - 1);
  return text;
}

}  // namespace

std::vector<DlgSummaryRow> DlgReadSummaryList(const StgControlDef* control) {
  std::vector<DlgSummaryRow> rows;
  const uint16_t* extra = UiGetControlExtra(control, kDlgSummaryListTag);
  if (extra == nullptr) return rows;
  rows.reserve(extra[1]);
  for (size_t i = 0; i < extra[1]; ++i) {
    const uint16_t* r = extra + 2 + 3 * i;
    rows.push_back({.label = r[0], .setting = r[1], .detail = r[2]});
  }
  return rows;
}

std::u16string DlgBuildSummaryText(StgContext* ctx, const std::vector<DlgSummaryRow>& rows,
                                   const DlgShowConditions& conditions, size_t capacity) {
  std::u16string text;
  if (ctx == nullptr) return text;
  Counters counters;
  for (size_t i = 0; i < rows.size(); ++i) {
    const DlgSummaryRow& row = rows[i];
    const Verdict verdict = Evaluate(ctx, conditions, row.label, counters);
    if (verdict == Verdict::kEmptyLine) Append(text, u"\r\n", capacity);
    if (verdict != Verdict::kShow) continue;
    // A label over nothing ("Print speed: ") tells a reader nothing: the
    // printer lacks the function.
    const std::optional<std::u16string> value = RowValue(ctx, row);
    if (!value) continue;
    std::array<WCHAR, kPieceCapacity> label{};
    EnvLoadString(ctx, row.label, label.data(), label.size(), TRUE);
    Append(text, label.data(), capacity);
    Append(text, *value, capacity);
    if (i + 1 == rows.size()) break;
    Append(text, u"\r\n", capacity);
    if (capacity - std::min(capacity, text.size()) < kDlgSummaryReserve) {
      Append(text, kDlgSummaryEtc, capacity);
      break;
    }
  }
  return text;
}

void DlgBuildSettingsSummary(StgContext* ctx, StgDialogDef* /*page*/, StgControlDef* control) {
  if (ctx == nullptr || control == nullptr || control->window == nullptr) return;
  const std::vector<DlgSummaryRow> rows = DlgReadSummaryList(control);
  const size_t capacity = rows.empty() ? kDlgPlainTextCapacity : kDlgSummaryCapacity;
  std::u16string text = rows.empty()
                            ? PlainText(ctx, control)
                            : DlgBuildSummaryText(ctx, rows, DlgGetShowConditions(), capacity);
  const auto style = static_cast<DWORD>(GetWindowLongW(control->window, GWL_STYLE));
  if ((style & ES_MULTILINE) != 0) text = ExpandLineBreaks(text, capacity);
  // Rebuilt on every paint: an unchanged text is not set again.
  if (WindowText(control->window) != text) SetWindowTextW(control->window, text.c_str());
}

int DlgStatusListControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                         WPARAM /*wparam*/) {
  if (message == WM_PAINT && control != nullptr && control->control_id == kDlgStatusListControl)
    DlgBuildSettingsSummary(ctx, page, control);
  return 0;
}

int DlgSummaryModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control,
                            UINT message, WPARAM wparam, LPARAM /*lparam*/, void* /*data*/) {
  if (page == nullptr || page->id != kDlgStatusPage) return 0;
  return DlgStatusListControl(ctx, page, control, message, wparam);
}
