/*
 * The window procedure of subclassed page controls, with the hit test, input filters, clicks and
 * auto-repeat behind it. UiControlWndProc gets the control from the window's user data and the
 * context from the parent's, offers the message to the hook chain, then handles it or passes it to
 * the saved procedure. The hit test switches the hand cursor and keeps the former one in the state
 * block, where the click code reads it to tell whether a release counts. A held step button posts
 * itself a message that starts a nested message loop, and the release posts the one that stops it.
 */
#include "ui64/shell/ui_control_proc.h"

#include <algorithm>
#include <string>

#include "common/dsc/queries.h"
#include "common/stg/context.h"
#include "common/stg/group_handlers.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "common/stg/units.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/window_paint.h"
#include "platform/system/codepage.h"
#include "platform/user/clipboard.h"
#include "platform/user/control_types.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_module_tables.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_change.h"
#include "ui64/shell/ui_control_dispatch.h"
#include "ui64/shell/ui_control_picture.h"
#include "ui64/shell/ui_hover_tip.h"
#include "ui64/shell/ui_image_walk.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_picture_positions.h"
#include "ui64/shell/ui_scroll_controls.h"
#include "ui64/shell/ui_setting_access.h"
#include "ui64/shell/ui_simple_controls.h"

namespace {

constexpr uint16_t kTypePicture = 0x02;
constexpr uint16_t kTypeImage = 0x03;
constexpr uint16_t kTypeLabelButton = 0x15;
constexpr uint16_t kTypeOwnerList = 0x2F;
constexpr uint16_t kTypeCheckList = 0x31;
constexpr uint16_t kTypeIconList = 0x32;
constexpr uint16_t kTypeTextEdit = 0x3D;
constexpr uint16_t kTypeTab = 0x68;
constexpr uint16_t kPrinterPicture = 2067;
constexpr uint16_t kInputTrayCombo = 2007;
constexpr uint16_t kOutputTrayCombo = 2066;
constexpr uint16_t kPreviewPicture = 2039;
constexpr uint16_t kNoHandOwnerList = 2164;
constexpr uint32_t kAttrNoArrowStep = 0x200000;
constexpr WORD kAlphanumericOnly = 0x2;  // the text node's character-type bit

// What the handlers below share for one message. UiControlWndProc fills it after checking that
// page and block exist, so the handlers use the members without testing them.
struct Where {
  StgContext* ctx = nullptr;
  StgDialogDef* page = nullptr;
  StgControlDef* control = nullptr;
  UiStateBlock* block = nullptr;
};

// Any bit under the mask counts, which is wider than the comparison with one state value that the
// hit test makes for linked controls.
bool Hidden(const StgControlDef* c) { return (c->state & kStgControlShownMask) != 0; }
bool Greyed(const StgControlDef* c) { return (c->state & kStgControlAvailabilityMask) != 0; }

StgControlDef* PageControl(StgDialogDef* page, size_t i) {
  return const_cast<StgControlDef*>(StgGetDialogControl(page, i));
}

// The first control with `id` on any page of the context.
StgControlDef* FindOnAnyPage(StgContext* ctx, uint32_t id) {
  for (size_t i = 0; i < ctx->tables.dialogs.count; ++i) {
    const StgDialogDef* page = &ctx->tables.dialogs.rows[i];
    if (const StgControlDef* c = StgFindControlById(&ctx->tables, page, id))
      return const_cast<StgControlDef*>(c);
  }
  return nullptr;
}

// A control of the page that is present and enabled (a tray combo).
bool Usable(const StgContext* ctx, const StgDialogDef* page, uint32_t id) {
  const StgControlDef* c = StgFindControlById(&ctx->tables, page, id);
  return c != nullptr && c->window != nullptr && !Hidden(c) && !Greyed(c) &&
         IsWindowEnabled(c->window);
}

// True also guarantees a bound item, which callers rely on when they read its value or its type's
// size.
bool HasItemAndOptions(const StgContext* ctx, const StgControlDef* c) {
  if (c->bound_item == nullptr || c->bound_node == nullptr) return false;
  const std::optional<DscNode> node = UiLoadRecord<DscNode>(ctx, c->bound_node);
  return node && node->options != nullptr;
}

// Inclusive takes in the right and bottom edges: in a window from 10 to 20, x = 20 is inside only
// then. A null window or a failed query holds no point.
bool ScreenRectContains(HWND window, POINT pt, bool inclusive) {
  RECT r{};
  if (window == nullptr || !GetWindowRect(window, &r)) return false;
  if (inclusive) return pt.x >= r.left && pt.x <= r.right && pt.y >= r.top && pt.y <= r.bottom;
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// The signed macros matter on a desktop with a monitor left of or above the primary one, where
// screen coordinates are negative.
POINT ScreenPoint(LPARAM lparam) { return {GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)}; }

// Measured from the window's outer corner, not its client area; tray regions and picture positions
// are compared in these coordinates.
POINT RelativeTo(HWND window, POINT screen) {
  RECT r{};
  GetWindowRect(window, &r);
  return {screen.x - r.left, screen.y - r.top};
}

// Posted rather than sent, so the repaint runs after the current handler has returned.
void PostPaint(HWND window) {
  if (window != nullptr) PostMessageW(window, WM_PAINT, 0, 0);
}

// --- Hit test ------------------------------------------------------------------------

struct TrayHit {
  const UiTrayHitRegion* region = nullptr;
  RECT rect{};
  bool input = false;
};

// Input trays win: the output regions are tried only when no input region holds the point. The
// rectangle found is relative to the picture, so a caller adds the window's corner to get screen
// coordinates.
TrayHit FindTrayHit(StgContext* ctx, StgDialogDef* page, POINT relative) {
  TrayHit hit;
  if (Usable(ctx, page, kInputTrayCombo)) {
    hit.region = UiFindTrayHitRegion(ctx, &hit.rect, relative, DlgGetInputTrayHitRegions(0));
    hit.input = hit.region != nullptr;
  }
  if (hit.region == nullptr && Usable(ctx, page, kOutputTrayCombo))
    hit.region = UiFindTrayHitRegion(ctx, &hit.rect, relative, DlgGetOutputTrayHitRegions(0));
  return hit;
}

// The picture's options under the point (relative to the control).
bool PictureOptionHit(StgContext* ctx, const StgControlDef* c, POINT relative) {
  const DscNode* node = c->bound_node;
  const std::optional<DscNode> record = UiLoadRecord<DscNode>(ctx, node);
  if (!record) return false;
  return UiWalkList<DscOption>(ctx, DscRefAddress(record->options), "option list",
                               [&](const DscOption&, const void* at) {
                                 const uint32_t id = UiGetNodeOptionId(ctx, node, at, nullptr);
                                 // An option that cannot be chosen gives no hit, and the walk goes
                                 // on to the next. The bounds are half open: x 10 with width 20
                                 // covers 10 to 29.
                                 if (id == 0 || DscIsOptionGrayed(node, id, ctx) != 0 ||
                                     DscIsOptionDisabled(node, id, ctx) != 0)
                                   return false;
                                 const UiPicturePosition* row = UiFindPicturePosition(id);
                                 return row != nullptr && relative.x >= row->x &&
                                        relative.x < row->x + row->width && relative.y >= row->y &&
                                        relative.y < row->y + row->height;
                               }) != nullptr;
}

// The control a picture's linked id names: by id on any page, else the
// first shown and enabled control whose key is the id.
StgControlDef* LinkedControl(StgContext* ctx, uint32_t linked) {
  // A match by id is returned even when hidden or greyed, so the caller has to check its state; a
  // match by key is already filtered.
  if (StgControlDef* c = FindOnAnyPage(ctx, linked)) return c;
  for (size_t i = 0; i < ctx->tables.dialogs.count; ++i) {
    auto* page = const_cast<StgDialogDef*>(&ctx->tables.dialogs.rows[i]);
    for (size_t j = 0; j < page->control_count; ++j) {
      StgControlDef* c = PageControl(page, j);
      if (c->key == linked && !Hidden(c) && !Greyed(c)) return c;
    }
  }
  return nullptr;
}

// The value a slider shows at its ends: mirrored when event 58 says so.
bool SliderArrowAtLimit(StgContext* ctx, StgControlDef* c, POINT screen) {
  // False means the press may go ahead; without a bound value or a range there is no limit to be
  // at.
  if (!HasItemAndOptions(ctx, c)) return false;
  UiValueRange range;
  if (!UiGetNodeValueRange(ctx, c, &range)) return false;
  // The code is narrowed to 32 bits and widened again so that a negative value keeps its sign.
  int64_t value = static_cast<int32_t>(StgReadOptionCode(ctx, c->bound_item));
  if (UiIsSliderMirrored(ctx, c)) {
    INT bar_min = 0;
    INT bar_max = 0;
    SendMessageW(c->window, SBM_GETRANGE, reinterpret_cast<WPARAM>(&bar_min),
                 reinterpret_cast<LPARAM>(&bar_max));
    // Mirrored, the value is counted from the bar's far end: with a bar maximum of 100, 30 becomes
    // 70. The inner max keeps the clamp's bounds in order, as std::clamp requires, even for a
    // range whose maximum is below its minimum.
    value = std::clamp<int64_t>(static_cast<int64_t>(bar_max) - value, range.minimum,
                                std::max(range.minimum, range.maximum));
  }
  RECT r{};
  GetWindowRect(c->window, &r);
  const int arrow = GetSystemMetrics(SM_CXHSCROLL);
  // The arrows are as wide as the system's scroll arrow: for a window from 100 to 300 and a width
  // of 17, the left one covers 100 to 116 and the right one 283 to 299.
  if (screen.x >= r.left && screen.x < r.left + arrow) return value == range.minimum;
  if (screen.x < r.right && screen.x >= r.right - arrow) return value == range.maximum;
  return false;
}

// True hands the point back to the saved procedure, because something else on the page has the
// better claim to it.
bool GoesOnForHit(const Where& w, POINT pt) {
  // A child of the page that is no control of it lies on top.
  for (HWND child = GetWindow(w.page->window, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child) || !ScreenRectContains(child, pt, false)) continue;
    if (StgFindControlByWindow(&w.ctx->tables, w.page, child) == nullptr) return true;
    // GetWindow starts at the top of the Z order, so the first visible child under the point
    // decides; when it is a control of the page, the control table is asked next.
    break;
  }
  // A later control of the page holds the point.
  bool after = false;
  for (size_t i = 0; i < w.page->control_count; ++i) {
    StgControlDef* c = PageControl(w.page, i);
    if (c == w.control) {
      after = true;
      continue;
    }
    // Table order stands for stacking here. Hidden controls and tabs are skipped, since a tab may
    // enclose other controls without taking their points.
    if (!after || Hidden(c) || c->type == kTypeTab || c->window == nullptr) continue;
    if (ScreenRectContains(c->window, pt, true)) return true;
  }
  return false;
}

// Windows sends this message as the mouse moves, so the hand cursor and the tip are brought up to
// date here as well as the answer being worked out.
LRESULT OnHitTest(const Where& w, HWND window, WPARAM wparam, LPARAM lparam, WNDPROC saved) {
  auto pass = [&] { return CallWindowProcW(saved, window, WM_NCHITTEST, wparam, lparam); };
  const POINT pt = ScreenPoint(lparam);
  if (w.page->window == nullptr || GoesOnForHit(w, pt)) return pass();
  StgContext* ctx = w.ctx;
  StgControlDef* c = w.control;
  bool hand = false;
  TrayHit tray;
  const bool may_hand = !Hidden(c) && !Greyed(c) &&
                        (c->type == kTypePicture || c->type == kTypeImage ||
                         (c->type == kTypeOwnerList && c->control_id != kNoHandOwnerList) ||
                         c->type == kTypeIconList);
  if (may_hand) {
    // Lists show the hand anywhere, the printer picture only over a tray region, and other linked
    // pictures only over an option that can be chosen.
    if (c->type == kTypeOwnerList || c->type == kTypeIconList) {
      hand = true;
    } else if (c->control_id == kPrinterPicture) {
      // Cleared first so that the tip of a tray hit earlier does not stay when the pointer is
      // between regions.
      c->tip_id = 0;
      tray = FindTrayHit(ctx, w.page, RelativeTo(window, pt));
      if (tray.region != nullptr) {
        c->tip_id = tray.region->option_id;
        hand = true;
      }
    } else if (c->linked_id != 0 && c->control_id != kPreviewPicture && HasItemAndOptions(ctx, c)) {
      hand = PictureOptionHit(ctx, c, RelativeTo(window, pt));
    }
  }
  // The picture acts on its linked control, so it offers no hand while that one is hidden or
  // greyed. When no linked control is found the hand stays.
  if (hand && c->type == kTypePicture && c->linked_id != 0) {
    const StgControlDef* linked = LinkedControl(ctx, c->linked_id);
    if (linked != nullptr && ((linked->state & kStgControlShownMask) == kStgControlHidden ||
                              (linked->state & kStgControlAvailabilityMask) == kStgControlGreyed))
      hand = false;
  }
  UiStateBlock* block = w.block;
  const HCURSOR current = GetCursor();
  // The pressed hand counts too; otherwise a hit test during a press would save the pressed hand
  // as the cursor to go back to.
  const bool showing_hand =
      block->hand_cursor != nullptr &&
      (current == block->hand_cursor || current == block->pressed_hand_cursor);
  if (hand) {
    if (!showing_hand && block->hand_cursor != nullptr) {
      // SetCursor returns the cursor it replaces. Keeping it allows the restore below, and its
      // being non-null tells OnClick that the hand is up.
      block->saved_cursor = SetCursor(block->hand_cursor);
    }
  } else if (block->saved_cursor != nullptr) {
    SetCursor(block->saved_cursor);
    block->saved_cursor = nullptr;
  }
  // The tip's position in the page's client coordinates.
  RECT r{};
  GetWindowRect(window, &r);
  // By default four pixels below the control's lower left corner; a tray's tip goes to the right
  // of its region instead.
  POINT tip{r.left, r.bottom + 4};
  if (tray.region != nullptr) {
    tip = {tray.rect.right + r.left, tray.rect.top + r.top};
  } else if (c->type == kTypeIconList) {
    tip = pt;
    const StgOwnerDrawSize* cell = StgFindOwnerDrawSize(c->control_id);
    // In the first row of cells the tip centres on the cell: with the list at 100 and cells 40
    // wide, a pointer at 195 is in cell 2, so x is 100 + 80 + 20 = 200.
    if (cell != nullptr && cell->width > 0 && cell->height > 0 && pt.y < r.top + cell->height)
      tip.x = r.left + (pt.x - r.left) / cell->width * cell->width + cell->width / 2;
  }
  ScreenToClient(w.page->window, &tip);
  UiShowControlTip(ctx, c, w.page->window, tip.x, tip.y);
  // Answered without the saved procedure, so the window gets the mouse messages itself; pictures
  // and images are in this range and depend on them for OnClick.
  if (c->type >= 0x01 && c->type <= 0x04) return HTCLIENT;
  // An arrow that cannot move the value further is reported as no part of the client area, so the
  // scroll bar does not see a client press there.
  if (c->type == kUiTypeReversedSlider && SliderArrowAtLimit(ctx, c, pt)) return HTERROR;
  return pass();
}

// --- Numeric edits and text filters ---------------------------------------------

LRESULT StepNumericEdit(const Where& w, WPARAM key) {
  StgContext* ctx = w.ctx;
  StgControlDef* c = w.control;
  UiValueRange range;
  if (c->bound_item == nullptr || !UiGetNodeValueRange(ctx, c, &range)) return -1;
  int64_t value = static_cast<int32_t>(StgReadOptionCode(ctx, c->bound_item));
  int64_t step = 1;
  if (c->attributes & kStgControlDisplayUnits) {
    // One display unit converted to the stored length, so that a press moves the shown number by
    // one unit rather than the stored one.
    step = StgSetLengthFromDisplayUnits(ctx, 0, 1);
    int32_t maximum = range.maximum;
    int32_t minimum = range.minimum;
    // A nonzero answer replaces the node's own range with the free-size limits; otherwise the
    // range stays as read.
    if (DlgGetFreeSizeRangeMaxMin(ctx, c, &maximum, &minimum) != 0) {
      range.maximum = maximum;
      range.minimum = minimum;
    }
  }
  if (key == VK_UP) {
    // A step past the limit stops on it: with maximum 100 and step 10, 95 becomes 100. At the
    // limit nothing is broadcast or written. The sums are 64-bit, so they cannot overflow near the
    // ends of the 32-bit range.
    if (value + step > range.maximum) {
      if (value >= range.maximum) return 0;
      value = range.maximum;
    } else {
      value += step;
    }
  } else {
    if (value - step < range.minimum) {
      if (value <= range.minimum) return 0;
      value = range.minimum;
    } else {
      value -= step;
    }
  }
  // Broadcast before the write because handlers may change the value; what is stored is the
  // event's value, not the one computed here.
  UiNumericStepEvent event{.control = c, .value = static_cast<int32_t>(value)};
  StgBroadcastGroupEvent(ctx, kUiEventNumericStep, &event);
  // Sign-extended to 64 bits before the unsigned cast, so a negative value reads back as negative.
  StgWriteOptionCode(ctx, c->bound_item, static_cast<uint64_t>(static_cast<int64_t>(event.value)));
  PostPaint(c->window);
  PostPaint(w.page->window);
  return 0;
}

// Length in the system's ANSI code page, without a terminator because the size is passed
// explicitly. A double-byte character counts as two.
int AnsiBytes(const std::u16string& text) {
  if (text.empty()) return 0;
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWSTR>(text.data()),
                             static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
}

// The edit's text with its selection removed.
std::u16string TextWithoutSelection(HWND edit) {
  const int length = GetWindowTextLengthW(edit);
  std::u16string text(static_cast<size_t>(std::max(length, 0)) + 1, u'\0');
  const int got = GetWindowTextW(edit, reinterpret_cast<LPWSTR>(text.data()), length + 1);
  // Cut to what was really copied, which also drops the terminator's place.
  text.resize(static_cast<size_t>(std::max(got, 0)));
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // Clamped to the copied text, so the erase stays in range even if the edit reports a selection
  // beyond it. With 2 to 4 selected, "abcdef" becomes "abef".
  start = std::min<DWORD>(start, static_cast<DWORD>(text.size()));
  end = std::clamp<DWORD>(end, start, static_cast<DWORD>(text.size()));
  text.erase(start, end - start);
  return text;
}

// Only a string node can carry the restriction; with any other node, or an unreadable one, every
// character is accepted.
bool AlphanumericOnly(const StgContext* ctx, const StgControlDef* c) {
  const std::optional<DscNode> node = UiLoadRecord<DscNode>(ctx, c->bound_node);
  if (!node || (node->kind & kDscKindMask) != kDscKindString) return false;
  const std::optional<DscStringValue> value =
      UiLoadRecord<DscStringValue>(ctx, DscRefAddress(node->options));
  return value && (value->char_type & kAlphanumericOnly) != 0;
}

// Backspace is included because WM_CHAR delivers it as a character; the paste filter excludes it
// again.
bool AlphanumericChar(char16_t ch) {
  return (ch >= u'0' && ch <= u'9') || (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z') ||
         ch == u'\b';
}

// The bytes the member still takes: item size - 1 less the text's bytes.
int FreeBytes(const StgControlDef* c, HWND edit) {
  // A 16-byte member with 10 bytes of text, 3 of them selected, has 16 - 1 - 7 = 8 left, since
  // typing replaces the selection. The bound item must exist; both callers are reached only after
  // HasItemAndOptions.
  const int size = static_cast<int>(StgTypeSize(c->bound_item->type));
  return size - 1 - AnsiBytes(TextWithoutSelection(edit));
}

bool TextEditChar(const Where& w, char16_t ch) {
  if (AlphanumericOnly(w.ctx, w.control) && !AlphanumericChar(ch)) return false;
  // Let through before the size test, so that a full edit can still be shortened.
  if (ch == u'\b') return true;
  return AnsiBytes(std::u16string(1, ch)) <= FreeBytes(w.control, w.control->window);
}

// A text edit without a bound item and options has no member to measure against, so its paste goes
// to the saved procedure.
bool FilteredText(const Where& w, bool numeric) {
  return numeric || HasItemAndOptions(w.ctx, w.control);
}

// A paste into a filtered edit: a text with a refused character is refused
// whole (one beep); a text edit takes what fits in the member's free bytes,
// never half a double-byte character.
LRESULT OnPaste(const Where& w, HWND window, bool numeric) {
  std::optional<std::u16string> text = platform::user::ClipboardText();
  // An empty clipboard, or one without text, uses the message up with no beep.
  if (!text || text->empty()) return 0;
  for (char16_t ch : *text) {
    // Backspace passes the typing filters but is refused here, where it would be inserted as text.
    const bool ok =
        numeric ? UiIsNumericInputChar(w.ctx, ch) != 0 && ch != u'\b'
                : !AlphanumericOnly(w.ctx, w.control) || (AlphanumericChar(ch) && ch != u'\b');
    if (!ok) {
      MessageBeep(0xFFFFFFFF);
      return 0;
    }
  }
  if (!numeric) {
    int free = FreeBytes(w.control, window);
    size_t keep = 0;
    // With 2 bytes free and characters of 1 and 2 bytes, the first fits and leaves 1, the second
    // does not, so one character is kept.
    while (keep < text->size()) {
      const int bytes = AnsiBytes(text->substr(keep, 1));
      if (bytes > free) break;
      free -= bytes;
      ++keep;
    }
    if (keep == 0) {
      MessageBeep(0xFFFFFFFF);
      return 0;
    }
    text->resize(keep);
  }
  // Replaces the selection, whose bytes FreeBytes already counted as free; TRUE lets the user undo
  // it.
  SendMessageW(window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text->c_str()));
  return 0;
}

// --- Clicks ----------------------------------------------------------------------

// The radio-group member after the selected one that is shown and enabled,
// else the first such member that is not selected.
StgControlDef* NextRadioMember(StgContext* ctx, uint32_t key) {
  for (size_t i = 0; i < ctx->tables.dialogs.count; ++i) {
    auto* page = const_cast<StgDialogDef*>(&ctx->tables.dialogs.rows[i]);
    std::optional<size_t> selected;
    for (size_t j = 0; j < page->control_count && !selected; ++j) {
      const StgControlDef* c = PageControl(page, j);
      // Group members share a key, and the selected one is the member whose own id equals the
      // control's value.
      if (c->key == key && UiGetControlValue(ctx, c) == c->control_id) selected = j;
    }
    if (!selected) continue;
    auto usable = [&](const StgControlDef* c) { return c->key == key && !Hidden(c) && !Greyed(c); };
    // With members 0 to 3, 2 selected and 3 greyed, this loop finds nothing and the next one
    // starts over at 0. A page without another usable member leaves the search to the following
    // pages.
    for (size_t j = *selected + 1; j < page->control_count; ++j)
      if (usable(PageControl(page, j))) return PageControl(page, j);
    for (size_t j = 0; j < page->control_count; ++j)
      if (j != *selected && usable(PageControl(page, j))) return PageControl(page, j);
  }
  return nullptr;
}

// 1 handled (result 0), 0 goes on.
int OnPrinterPictureClick(const Where& w, POINT relative) {
  StgContext* ctx = w.ctx;
  if (Usable(ctx, w.page, kInputTrayCombo)) {
    RECT rect{};
    if (const UiTrayHitRegion* region =
            UiFindTrayHitRegion(ctx, &rect, relative, DlgGetInputTrayHitRegions(0))) {
      // While the tray is locked only the locked one may be picked. Its stored value is mapped to
      // an option code first, because the regions carry option codes.
      if (StgIsTrayLocked(ctx)) {
        const StgItemRow* source = StgFindEntry(&ctx->tables, kStgIdDefaultSource);
        const uint64_t locked =
            StgMapToOptionCode(ctx, source, StgGetValue(ctx, kStgIdLock001Info));
        if (locked != region->option_id) return 0;
      }
      // Goes through the combo, so the choice takes the same command path as one made in the list
      // itself.
      UiSelectComboItemByData(ctx, w.page, kInputTrayCombo, region->option_id);
      PostPaint(w.page->window);
      // Tells the property sheet, the page's parent, that the page has changed, which enables its
      // Apply button.
      SendMessageW(GetParent(w.page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(w.page->window),
                   0);
      return 1;
    }
  }
  // Reached when no input region was hit; output trays are chosen without the lock test.
  if (Usable(ctx, w.page, kOutputTrayCombo)) {
    RECT rect{};
    if (const UiTrayHitRegion* region =
            UiFindTrayHitRegion(ctx, &rect, relative, DlgGetOutputTrayHitRegions(0))) {
      UiSelectComboItemByData(ctx, w.page, kOutputTrayCombo, region->option_id);
      PostPaint(w.page->window);
      SendMessageW(GetParent(w.page->window), PSM_CHANGED, reinterpret_cast<WPARAM>(w.page->window),
                   0);
      return 1;
    }
  }
  return 1;
}

// The click (WM_LBUTTONUP): 1 when handled with result 0.
int OnClick(const Where& w, HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  StgContext* ctx = w.ctx;
  StgControlDef* c = w.control;
  // wparam 0 is the stop signal of RunAutoRepeat. It is posted for every release; with no loop
  // running, UiControlWndProc drops it.
  PostMessageW(window, kUiMsgAutoRepeat, 0, 0);
  if (w.block->pressed_hand_cursor != nullptr && GetCursor() == w.block->pressed_hand_cursor)
    SetCursor(w.block->hand_cursor);
  // The slot gets the release first, and the 0 then lets the list's own procedure have it as well.
  if (c->type == kTypeCheckList) {
    UiDispatchControlMessage(ctx, w.page, c, message, wparam, lparam);
    return 0;
  }
  if (c->type == kUiTypeReversedSlider && (Hidden(c) || Greyed(c))) return 1;
  const bool picture = c->type == kTypePicture || c->type == kTypeImage;
  // Controls other than pictures and images go on only while the hand is up, which the saved
  // cursor shows.
  if (!picture && w.block->saved_cursor == nullptr) return 0;
  POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &pt);
  // The button may be released elsewhere when the mouse is captured; that is no click.
  if (!ScreenRectContains(window, pt, true)) return 0;
  if (c->control_id == kPrinterPicture) return OnPrinterPictureClick(w, RelativeTo(window, pt));
  if (c->linked_id == 0) return 0;
  StgControlDef* target = FindOnAnyPage(ctx, c->linked_id);
  // The linked id is tried as a control id first, then as the key of a radio group, where the
  // click moves on to the next member.
  if (target == nullptr) target = NextRadioMember(ctx, c->linked_id);
  if (target == nullptr || Hidden(target) || Greyed(target)) return 0;
  const UiControlType* row = UiFindControlType(target->type);
  if (row == nullptr || row->next_value == nullptr) return 0;
  // The target can be on another page than the picture, and its slot has to be called with its own
  // page. Without a window, or with an unknown parent, the clicked page stands in.
  StgDialogDef* target_page = const_cast<StgDialogDef*>(StgFindDialogByWindow(
      &ctx->tables, target->window != nullptr ? GetParent(target->window) : nullptr));
  if (target_page == nullptr) target_page = w.page;
  // 0 means no value was taken, so focus and repaint are skipped and the release goes to the saved
  // procedure.
  if (row->next_value(ctx, target_page, target, message, wparam, lparam) == 0) return 0;
  if (target->window != nullptr) SetFocus(target->window);
  PostPaint(w.page->window);
  return 1;
}

// The slider's press: the end arrow at its limit eats it; otherwise the
// platform tracks it while the arrow pop-up shows.
LRESULT OnSliderPress(const Where& w, HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                      WNDPROC saved) {
  StgControlDef* c = w.control;
  // A hidden or greyed slider uses the press up without tracking it.
  if (Hidden(c) || Greyed(c)) return 0;
  POINT pt{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
  ClientToScreen(window, &pt);
  if (!HasItemAndOptions(w.ctx, c) || !ScreenRectContains(window, pt, true))
    return CallWindowProcW(saved, window, message, wparam, lparam);
  if (SliderArrowAtLimit(w.ctx, c, pt)) return 0;
  UiShowControlTip(w.ctx, nullptr, w.page->window, 0, 0);
  StgDialogDef holder{};
  UiOnSliderMessage(w.ctx, &holder, c, WM_LBUTTONDOWN, wparam, lparam);
  const LRESULT result = CallWindowProcW(saved, window, message, wparam, lparam);
  if (holder.window != nullptr) DestroyWindow(holder.window);
  return result;
}

// --- Auto-repeat -----------------------------------------------------------------

void RepeatStep(const Where& w) {
  UiStepLinkedValues(w.ctx, w.page, w.control);
  PostPaint(w.page->window);
}

// The nested loop of a held step button. It waits for messages, steps on
// each timer tick after the delay while the pointer is over the button (a
// key start ignores the pointer), and ends on its own stop message, the
// starter's release, a cancel, the loss of the capture it took or the
// button's destruction. WM_QUIT is put back for the loop outside.
void RunAutoRepeat(const Where& w, HWND window, UINT starter) {
  const bool by_mouse = starter != WM_KEYDOWN;
  // The first step comes at once, before the timer starts, so a short click still moves the value
  // by one.
  RepeatStep(w);
  SetTimer(window, kUiRepeatTimerId, kUiRepeatPeriodMs, nullptr);
  // With the capture, the release reaches this button even when the pointer has left it.
  if (by_mouse) SetCapture(window);
  int delay = kUiRepeatDelayTicks;
  bool inside = true;
  MSG msg{};
  for (;;) {
    // A step or a dispatched message may have destroyed the button. Its timer and capture went
    // with it, so there is nothing to undo.
    if (!IsWindow(window)) return;
    if (by_mouse && GetCapture() != window) break;
    if (!platform::user::ModalGetMessage(&msg)) break;
    // Whatever ran while the queue was idle may have ended the press.
    if (!IsWindow(window) || (by_mouse && GetCapture() != window)) {
      // The message is already off the queue and would be lost if not delivered here; only the
      // button's own timer ticks are dropped.
      if (msg.message != WM_TIMER || msg.hwnd != window) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      if (!IsWindow(window)) return;
      break;
    }
    // Taken here and not dispatched: the window procedure would ignore a stop, and a start would
    // open a second loop inside this one.
    if (msg.hwnd == window && msg.message == kUiMsgAutoRepeat) {
      if (msg.wParam == 0) break;
      continue;  // a second start while running changes nothing
    }
    if (msg.message == WM_CANCELMODE) break;
    if (msg.hwnd == window && msg.message == WM_TIMER && msg.wParam == kUiRepeatTimerId) {
      // Each tick of the delay only counts down; with a delay of 3, the fourth tick is the first
      // to step.
      if (delay > 0) {
        --delay;
      } else if (inside) {
        RepeatStep(w);
      }
      continue;
    }
    if (by_mouse && msg.message == WM_MOUSEMOVE) {
      POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
      ClientToScreen(msg.hwnd, &pt);
      // Another window over the button counts as outside. The loop keeps running then, and
      // stepping resumes when the pointer comes back.
      inside = WindowFromPoint(pt) == window;
    }
    const bool release =
        by_mouse ? msg.message == WM_LBUTTONUP : msg.message == WM_KEYUP && msg.wParam == VK_SPACE;
    // The release is delivered before the loop ends, so that OnClick sees it and the cursor goes
    // back from the pressed hand.
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
    if (release || !IsWindow(window)) break;
  }
  if (!IsWindow(window)) return;
  KillTimer(window, kUiRepeatTimerId);
  // Released only if still held here; by now another window may have taken it.
  if (by_mouse && GetCapture() == window) ReleaseCapture();
}

}  // namespace

bool UiIsRepeatButton(const StgControlDef* control) {
  return control != nullptr && control->type == kTypeLabelButton &&
         UiGetControlExtra(control, kUiRepeatTag) != nullptr;
}

int UiIsNumericInputChar(const StgContext* ctx, WCHAR character) {
  if (character >= u'0' && character <= u'9') return 1;
  if (character == u'\b') return 1;
  // The decimal separator follows the context's language: a comma for those in the list, a point
  // otherwise. Signs and spaces are refused.
  const WCHAR separator = StgIsLanguageInList(ctx) ? u',' : u'.';
  return character == separator ? 1 : 0;
}

LRESULT CALLBACK UiControlWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* control = reinterpret_cast<StgControlDef*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Without a control there is no saved procedure to call either, so the message ends here.
  if (control == nullptr) return 0;
  const auto saved = reinterpret_cast<WNDPROC>(control->saved_proc);
  auto pass = [&] {
    return saved != nullptr ? CallWindowProcW(saved, window, message, wparam, lparam)
                            : DefWindowProcW(window, message, wparam, lparam);
  };
  HWND parent = GetParent(window);
  auto* ctx = reinterpret_cast<StgContext*>(GetWindowLongPtrW(parent, DWLP_USER));
  StgDialogDef* page = ctx != nullptr ? UiFindPageByHwnd(ctx, parent) : nullptr;
  UiStateBlock* block = ctx != nullptr ? UiGetStateBlock(ctx) : nullptr;
  // Everything below needs the page, the block and the saved procedure; a window lacking one of
  // them gets plain forwarding, without the hook chain.
  if (page == nullptr || block == nullptr || saved == nullptr) return pass();
  const Where w{ctx, page, control, block};
  // Asked before any handling, painting included. An answer of 1 ends the message, and the saved
  // procedure does not see it.
  if (UiRunControlHooks(ctx, page, control, message, wparam, lparam) == 1) return 0;
  const uint16_t type = control->type;
  switch (message) {
    case WM_KILLFOCUS:
      if (type == kUiTypeNumericEdit)
        UiDispatchControlMessage(ctx, page, control, message, wparam, lparam);
      else if (type == kUiTypeReversedSlider)
        InvalidateRect(window, nullptr, TRUE);
      return pass();
    case WM_PAINT: {
      if (type != kTypePicture && type != kUiTypeReversedSlider) return pass();
      PAINTSTRUCT paint{};
      HDC dc = BeginPaint(window, &paint);
      RECT mine{};
      GetWindowRect(window, &mine);
      // Siblings before this one are higher in the Z order; their rectangles are cut from the clip
      // region so the picture does not paint over them.
      for (HWND s = GetWindow(window, GW_HWNDPREV); s != nullptr; s = GetWindow(s, GW_HWNDPREV)) {
        RECT r{};
        // A hidden sibling covers nothing.
        if (!IsWindowVisible(s) || !GetWindowRect(s, &r)) continue;
        // A sibling that encloses the whole control is left out of the clipping, since excluding
        // it would leave nothing to paint.
        if (r.left <= mine.left && r.top <= mine.top && r.right >= mine.right &&
            r.bottom >= mine.bottom)
          continue;
        POINT a{r.left, r.top};
        POINT b{r.right, r.bottom};
        ScreenToClient(window, &a);
        ScreenToClient(window, &b);
        ExcludeClipRect(dc, a.x, a.y, b.x, b.y);
      }
      // Pictures find their target through the block. The sliders are painted with it empty, and
      // it is cleared before EndPaint, after which the DC is no longer valid.
      block->paint_dc = dc;
      if (type == kTypePicture) {
        UiDrawControlPicture(ctx, page, control, nullptr, nullptr);
      } else {
        block->paint_dc = nullptr;
        if (UiIsSliderMirrored(ctx, control))
          UiPaintSliderMirrored(ctx, page, control);
        else
          UiPaintSlider(ctx, page, control);
      }
      block->paint_dc = nullptr;
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND: {
      if (type != kTypeIconList && type != kTypeOwnerList && control->control_id != kPreviewPicture)
        return pass();
      RECT client{};
      GetClientRect(window, &client);
      HBRUSH brush = block->face_brush;
      // A greyed control keeps the dialog face colour; otherwise the background is white.
      if (!Greyed(control))
        brush = type == kTypeOwnerList ? static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))
                                       : block->white_brush;
      if (brush != nullptr) FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
      // Tells Windows the background is done, so the saved procedure does not erase it again in
      // another colour.
      return 1;
    }
    case WM_SETCURSOR: {
      const HCURSOR current = GetCursor();
      // Ends the message while the hand is up; the default handling would set the window class's
      // cursor and undo what the hit test chose.
      if (block->hand_cursor != nullptr &&
          (current == block->hand_cursor || current == block->pressed_hand_cursor))
        return 1;
      return pass();
    }
    case WM_NCHITTEST:
      return OnHitTest(w, window, wparam, lparam, saved);
    case WM_KEYDOWN:
      if (wparam == VK_SPACE && UiIsRepeatButton(control)) {
        // Posted, so the nested loop starts after this message has returned. A held key posts more
        // starts, which the running loop ignores.
        PostMessageW(window, kUiMsgAutoRepeat, WM_KEYDOWN, 0);
        return 0;
      }
      if ((wparam == VK_UP || wparam == VK_DOWN) && type == kUiTypeNumericEdit &&
          (control->attributes & kAttrNoArrowStep) == 0) {
        const LRESULT r = StepNumericEdit(w, wparam);
        // A negative result means the edit has no value or range to step, and the key goes on to
        // the edit itself.
        if (r >= 0) return r;
      }
      return pass();
    case WM_KEYUP:
      if (wparam == VK_SPACE && UiIsRepeatButton(control)) {
        // The space key's release runs the same path as a mouse click, which also posts the stop
        // for the repeat loop.
        OnClick(w, window, WM_LBUTTONUP, 0, 0);
        return 0;
      }
      return pass();
    case WM_CHAR: {
      const auto ch = static_cast<char16_t>(wparam);
      if (type == kTypeCheckList) {
        // The check list's slot and its own procedure both get the character.
        UiDispatchControlMessage(ctx, page, control, message, wparam, lparam);
        return pass();
      }
      if (type == kUiTypeNumericEdit && !UiIsNumericInputChar(ctx, ch)) {
        MessageBeep(0xFFFFFFFF);
        return 0;
      }
      if (type == kTypeTextEdit && HasItemAndOptions(ctx, control) && !TextEditChar(w, ch)) {
        MessageBeep(0xFFFFFFFF);
        return 0;
      }
      return pass();
    }
    case WM_PASTE:
      if (type == kUiTypeNumericEdit) return OnPaste(w, window, true);
      if (type == kTypeTextEdit && FilteredText(w, false)) return OnPaste(w, window, false);
      return pass();
    case WM_MOUSEMOVE:
      // Dragging with the left button down over a hand area keeps the pressed form of the hand,
      // even when the press began elsewhere.
      if (block->hand_cursor != nullptr && GetCursor() == block->hand_cursor &&
          (wparam & MK_LBUTTON) != 0 && block->pressed_hand_cursor != nullptr)
        SetCursor(block->pressed_hand_cursor);
      return pass();
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (message == WM_LBUTTONDOWN && block->hand_cursor != nullptr &&
          GetCursor() == block->hand_cursor && block->pressed_hand_cursor != nullptr)
        SetCursor(block->pressed_hand_cursor);
      if (UiIsRepeatButton(control)) {
        // The starting message travels in wparam: it is never 0, so it cannot be taken for a stop,
        // and it tells the loop whether mouse or key began the press.
        PostMessageW(window, kUiMsgAutoRepeat, message, 0);
        return 0;
      }
      if (type == kUiTypeReversedSlider)
        return OnSliderPress(w, window, message, wparam, lparam, saved);
      return pass();
    case WM_LBUTTONUP:
      if (OnClick(w, window, message, wparam, lparam) != 0) return 0;
      return pass();
    case WM_RBUTTONDOWN:
      // A right press while the left button is held ends the left press, by posting the release it
      // would have had.
      if ((wparam & MK_LBUTTON) != 0) PostMessageW(window, WM_LBUTTONUP, wparam, lparam);
      return pass();
    case kUiMsgAutoRepeat:
      // Checked again because any sender can post this message; a control that is not a repeat
      // button must not enter the loop.
      if (wparam != 0 && UiIsRepeatButton(control))
        RunAutoRepeat(w, window, static_cast<UINT>(wparam));
      return 0;
    default:
      return pass();
  }
}
