/*
 * Answers small questions for the page code by scanning tables and control records, and opens
 * context help. The table searches walk their rows in order up to a row whose key is 0, so the
 * earliest match wins and 0 can never be a real key. The lookups change no settings and hand back
 * pointers into existing data, not copies. The help call works backwards from window handles to
 * context, page and control, and gives up at the first one it cannot find.
 */
#include "ui64/shell/ui_lookups.h"

#include "common/stg/context.h"
#include "common/stg/typed_access.h"
#include "platform/system/debug_output.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_picture_positions.h"

const uint16_t* UiGetControlExtra(const StgControlDef* control, uint16_t tag) {
  if (control == nullptr || control->extra == nullptr) return nullptr;
  // The result still points at the tag word, so the payload starts at index 1.
  return control->extra[0] == tag ? control->extra : nullptr;
}

uint32_t UiGetCommandNotifyCode(WPARAM wparam, LPARAM /*lparam*/) {
  return static_cast<uint32_t>((wparam >> 16) & 0xffff);
}

int UiValuesEqual(uintptr_t /*ignored*/, uint64_t a, uint64_t b) { return a == b ? 1 : 0; }

namespace {

bool Holds(const RECT& r, POINT p) {
  // A mirrored row with left -10 and right -50 takes x from -50 to -11. Only x has this form; top
  // must be less than bottom for either sign.
  const bool x_in = p.x < 0 ? (r.right <= p.x && p.x < r.left) : (r.left <= p.x && p.x < r.right);
  return x_in && r.top <= p.y && p.y < r.bottom;
}

}  // namespace

const UiTrayHitRegion* UiFindTrayHitRegion(const StgContext* ctx, RECT* out, POINT point,
                                           const UiTrayHitRegion* table) {
  if (table == nullptr) return nullptr;
  for (const UiTrayHitRegion* row = table; row->option_id != 0; ++row) {
    if (row->must_be_one != 0 && StgGetOptionCode(ctx, row->must_be_one) != 1) continue;
    if (row->second_setting != 0 &&
        StgGetOptionCode(ctx, row->second_setting) != static_cast<uint64_t>(row->second_value))
      continue;
    // The shifts work on a copy, so the shared table row keeps its resting position for the next
    // lookup.
    RECT r = row->rect;
    // Active shifts add up: two with dx 5 and 3 move the rectangle by 8.
    for (const UiHitOffset* s = row->offsets; s != nullptr && s->setting_id != 0; ++s) {
      if (StgGetOptionCode(ctx, s->setting_id) != 1) continue;
      r.left += s->dx;
      r.right += s->dx;
      r.top += s->dy;
      r.bottom += s->dy;
    }
    if (!Holds(r, point)) continue;
    // Written only on a match, so a failed search leaves the caller's rectangle untouched.
    if (out != nullptr) *out = r;
    return row;
  }
  return nullptr;
}

const UiTrayLabel* UiFindTrayLabel(uint32_t control_id) {
  if (control_id == 0) return nullptr;
  for (const UiTrayLabel* row = kUiTrayLabelTable; row->control_id != 0; ++row)
    if (row->control_id == control_id) return row;
  return nullptr;
}

namespace {

constexpr uint16_t kGroupBoxType = 0x04;

bool Shown(const StgControlDef* control) {
  // A null control counts as not shown, which also covers a failed control search.
  return control != nullptr && (control->state & kStgControlShownMask) == 0;
}

}  // namespace

const UiPicturePosition* UiFindPicturePosition(uint32_t picture_id) {
  if (picture_id == 0) return nullptr;
  for (const UiPicturePosition* row = kUiPicturePositions; row->picture_id != 0; ++row)
    if (row->picture_id == picture_id) return row;
  return nullptr;
}

void UiShowControlHelp(HWND page_window, HWND control_window, UINT message) {
  if (page_window == nullptr || control_window == nullptr) return;
  auto* ctx = reinterpret_cast<StgContext*>(GetWindowLongPtrW(page_window, DWLP_USER));
  if (ctx == nullptr) return;
  const StgDialogDef* page = StgFindDialogByWindow(&ctx->tables, page_window);
  if (page == nullptr) return;
  const StgControlDef* control = StgFindControlByWindow(&ctx->tables, page, control_window);
  if (!Shown(control)) return;
  LPCWSTR file = InstGetHelpFilePath(ctx);
  if (file == nullptr || file[0] == 0) {
    OutputDebugStringW(u"UiShowControlHelp: no help file\n");
    return;
  }
  // WinHelp reads id pairs until a zero pair, so the two trailing zeros must stay.
  const DWORD ids[4] = {control->control_id, control->help_id, 0, 0};
  const bool wm_help = message == WM_HELP;
  const HWND target = !wm_help && control->type == kGroupBoxType ? page_window : control_window;
  WinHelpW(target, file, wm_help ? HELP_WM_HELP : HELP_CONTEXTMENU,
           reinterpret_cast<ULONG_PTR>(ids));
}
