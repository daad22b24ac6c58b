/*
 * Runs the pages on which the user picks paper trays for covers, slip sheets and chapters: tray
 * combos with default markers, painted tray labels, the owner-drawn chapter list and the page-list
 * input. Commands, control messages and events come in through three entry functions; commands and
 * events not answered here go to the library's chapter handler. The chapter list box holds only
 * placeholders, and its rows are drawn from the context's chapter array, so a change of the array
 * needs a repaint. Opening the chapter dialog resets the count kept for Cancel, while a
 * begin-change event makes the copy that a rollback puts back.
 */
#include "ui64/dialogs/dlg_cover_module.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "common/devmode/chapter_row.h"
#include "common/devmode/group_answers.h"
#include "common/devmode/list_request.h"
#include "common/dsc/queries.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "common/stg/devmode_state.h"
#include "common/stg/group_handlers.h"
#include "common/stg/group_rows.h"
#include "common/stg/item_table.h"
#include "common/stg/memory.h"
#include "common/stg/setting_ids.h"
#include "common/stg/typed_access.h"
#include "platform/base/wstr.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/dc_text.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/sys_colors.h"
#include "platform/gdi/window_paint.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "ui64/core/ui_message_box.h"
#include "ui64/dialogs/dlg_module_table.h"
#include "ui64/setup/inst_services.h"
#include "ui64/shell/ui_list_controls.h"
#include "ui64/shell/ui_lookups.h"
#include "ui64/shell/ui_page_engine.h"
#include "ui64/shell/ui_picture.h"
#include "ui64/shell/ui_setting_access.h"

namespace {

// The chapter count kept by a Delete: this value says "no Delete in the
// open chapter dialog".
constexpr uint32_t kNoDeleteYet = UINT32_MAX;
// What follows the tray name on a label: the full mode adds paper size, orientation icon and
// media, the size mode leaves out the media, and the name mode adds nothing.
constexpr int kModeFull = 0;
constexpr int kModeSize = 1;
constexpr int kModeName = 2;
// Columns of a chapter row, in 320ths of its width.
constexpr int kColumns[] = {24, 50, 142, 246};
// Indexed by an entry's kind, as the next table is by its print value. DlgDrawChapterRow checks
// the bounds and leaves the cell empty for a higher number.
constexpr uint16_t kKindStrings[] = {906, 907, 908, 13535};
constexpr uint16_t kPrintStrings[] = {915, 909, 910};
constexpr WCHAR kMarkerGap[] = u"   ";
constexpr size_t kTextChars = 256;
// Bits of the bidi flag byte.
constexpr uint8_t kCoverBit = 1;
constexpr uint8_t kSlipSheetBit = 2;
constexpr uint8_t kReverseCoverBit = 64;
// This table, the default trays, the separators and the markers share one index k from 0 to 2, so
// they must keep the same length and order.
constexpr uint8_t kChapterBits[] = {4, 8, 16};
constexpr uint32_t kChapterDefTrays[] = {kStgIdChapterDefTray1, kStgIdChapterDefTray2,
                                         kStgIdChapterDefTray3};
constexpr uint32_t kChapterSeparators[] = {kStgIdTrayChapterSep1, kStgIdTrayChapterSep2,
                                           kStgIdTrayChapterSep3};
constexpr uint16_t kChapterMarkers[] = {912, 913, 914};
// With this default source CheckChapterSwitch gives no warning, whatever trays the entries use.
constexpr uint64_t kAutoSource = 7;
// DlgRecountChapterTrays fills these slots from the front, in the order in which the trays first
// occur in the list.
constexpr uint32_t kUseTrayIds[kStgChapterUseTrays] = {
    kStgIdChapterUseTray1, kStgIdChapterUseTray2, kStgIdChapterUseTray3, kStgIdChapterUseTray4,
    kStgIdChapterUseTray5, kStgIdChapterUseTray6, kStgIdChapterUseTray7, kStgIdChapterUseTray8};

// DialogButton, CheckChapterSwitch and the other helpers use the context unchecked and rely on
// their callers having asked this.
bool Usable(const StgContext* ctx) {
  return ctx != nullptr && ctx->block != nullptr && ctx->ws != nullptr;
}

std::u16string LoadText(StgContext* ctx, uint32_t id) {
  WCHAR text[kTextChars] = {};
  // Id 0 stands for no text and skips the load, which lets a failed CodeThroughControl lookup show
  // as an empty text. A text is held to kTextChars, its terminator included.
  if (id != 0) EnvLoadString(ctx, id, text, std::size(text), FALSE);
  return text;
}

StgDialogDef* FindPage(StgContext* ctx, uint16_t id) {
  return const_cast<StgDialogDef*>(StgFindDialog(&ctx->tables, id));
}

StgControlDef* FindControl(StgContext* ctx, const StgDialogDef* page, uint16_t id) {
  return const_cast<StgControlDef*>(StgFindControlById(&ctx->tables, page, id));
}

HWND PageWindow(const StgDialogDef* page) { return page != nullptr ? page->window : nullptr; }

// The chapter dialog's list window, or null.
HWND ChapterListWindow(StgContext* ctx) {
  const StgControlDef* list = FindControl(ctx, FindPage(ctx, kDlgChapterPage), kDlgChapterList);
  return list != nullptr ? list->window : nullptr;
}

// The option code of a value of the setting bound to control `id` of page
// `page_id`; 0 (no text) without such a control. The page matters:
// another page may hold a control of the same id bound elsewhere.
uint64_t CodeThroughControl(StgContext* ctx, uint16_t page_id, uint16_t id, uint64_t value) {
  const StgDialogDef* page = FindPage(ctx, page_id);
  const StgControlDef* control = page != nullptr ? FindControl(ctx, page, id) : nullptr;
  const StgItemRow* row = control != nullptr ? UiGetControlItem(ctx, control) : nullptr;
  // The option code doubles as a string id: the callers hand it straight to LoadText.
  return row != nullptr ? StgMapToOptionCode(ctx, row, value) : 0;
}

// A warning of the page lists: shown, then the focus back on the edit.
void Warn(StgContext* ctx, StgDialogDef* page, uint32_t message) {
  HWND owner = PageWindow(page);
  UiShowWarningMessage(ctx, owner, static_cast<uint16_t>(message));
  if (owner != nullptr) {
    if (HWND edit = GetDlgItem(owner, kDlgChapterPageEdit)) SetFocus(edit);
  }
}

bool Confirmed(StgContext* ctx, uint16_t message) {
  // No icon: OK and Cancel only.
  return UiShowMessageStyled(ctx, PageWindow(FindPage(ctx, kDlgChapterPage)), message, MB_OKCANCEL,
                             0) == IDOK;
}

void Repaint(HWND list, bool erase) {
  if (list != nullptr) InvalidateRect(list, nullptr, erase ? TRUE : FALSE);
}

void SelectRow(HWND list, uint32_t row) {
  if (list != nullptr) SendMessageW(list, LB_SETCURSEL, row, 0);
}

// --- Saved copy --------------------------------------------------------------------

size_t SavedBytes(uint32_t capacity) {
  // The array has one entry beyond its capacity, and the copy takes it along: a capacity of 10
  // needs the header and 11 entries.
  return offsetof(DlgSavedChapters, entries) + (size_t{capacity} + 1) * sizeof(StgChapterEntry);
}

void SaveCopy(StgContext* ctx, DlgCoverBlock* block) {
  uint32_t capacity = 0;
  const StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  if (array == nullptr) return;
  auto* saved = static_cast<DlgSavedChapters*>(block->saved_chapters);
  // Made again whenever the limit changed since the last copy.
  if (saved == nullptr || saved->capacity != capacity) {
    // The old block is freed before its pointer is replaced. If the allocation fails, the module's
    // block holds null and RestoreCopy does nothing.
    StgFreeMem(saved);
    saved = static_cast<DlgSavedChapters*>(StgAllocZero(SavedBytes(capacity)));
    block->saved_chapters = saved;
    if (saved == nullptr) return;
    saved->capacity = capacity;
  }
  std::memcpy(saved->entries, array, (size_t{capacity} + 1) * sizeof(StgChapterEntry));
}

void RestoreCopy(StgContext* ctx, const DlgCoverBlock* block) {
  const auto* saved = static_cast<const DlgSavedChapters*>(block->saved_chapters);
  if (saved == nullptr) return;
  uint32_t capacity = 0;
  StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  if (array == nullptr) return;
  // The limit may have changed since the copy was made. Saved with 20 and now 12: entries 0 to 11
  // come back and entry 12, the extra one, is emptied. Saved with 12 and now 20: entries 0 to 11
  // come back and 12 to 20 are emptied.
  const uint32_t keep = std::min(capacity, saved->capacity);
  std::memcpy(array, saved->entries, size_t{keep} * sizeof(StgChapterEntry));
  std::fill(array + keep, array + capacity + 1, StgChapterEntry{});
}

// --- Events --------------------------------------------------------------------------

// Event 3 for the Delete button: greyed without a selected, used row.
int AnswerDeleteButton(StgContext* ctx, StgControlAvailabilityEvent* event) {
  HWND list = ChapterListWindow(ctx);
  // LB_GETCURSEL gives -1 when no row is selected, so a missing window and a missing selection
  // meet in the same test below.
  const LRESULT row = list != nullptr ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
  uint32_t capacity = 0;
  const StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
  // The order matters: the row is known to be inside the array before its page is read. Page 0
  // marks an entry not in use.
  const bool empty =
      row < 0 || array == nullptr || static_cast<uint64_t>(row) >= capacity || array[row].page == 0;
  if (empty) DlgAnswerAvailability(event, 1);
  return 1;
}

void DialogButton(StgContext* ctx, const UiPageControlEvent* event) {
  if (event == nullptr || event->page == nullptr || event->page->id != kDlgChapterPage) return;
  // OK brings the list of used trays up to date with the entries. Cancel puts the chapter count
  // back, but only if a Delete stored one since the dialog opened.
  if (event->command == IDOK) {
    DlgRecountChapterTrays(ctx);
  } else if (event->command == IDCANCEL && ctx->ws->chapter_count_before != kNoDeleteYet) {
    StgSetValue(ctx, kStgIdChapterNum, ctx->ws->chapter_count_before);
  }
}

// --- Labels --------------------------------------------------------------------------

struct LabelRow {
  uint16_t control;
  int mode;
};
// Controls 2462 and 2463 occur here and in the chapter table, with the same mode in both, because
// each page handler searches only its own table.
constexpr LabelRow kCoverLabels[] = {
    {2458, kModeFull}, {2462, kModeFull}, {2518, kModeFull}, {2754, kModeFull}, {2847, kModeFull},
    {2459, kModeSize}, {2519, kModeSize}, {2760, kModeSize}, {2848, kModeSize}, {2463, kModeName},
};
constexpr LabelRow kChapterLabels[] = {
    {2772, kModeFull},
    {2462, kModeFull},
    {2782, kModeSize},
    {2463, kModeName},
};

template <size_t N>
const LabelRow* FindLabel(const LabelRow (&rows)[N], uint16_t control) {
  for (const LabelRow& row : rows)
    if (row.control == control) return &row;
  return nullptr;
}

int PaintLabel(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
               int mode) {
  if (message != WM_PAINT && message != WM_ERASEBKGND) return 0;
  // A value without a row in the tray table gives kDlgNoTray, and the label then shows its name
  // alone.
  const uint32_t tray = DlgFindTrayIndex(static_cast<uint32_t>(UiGetControlValue(ctx, control)));
  return DlgPaintTrayLabel(ctx, page, control, message, tray, mode);
}

// The brush of a colour, deleted by the destructor.
class SolidBrush {
 public:
  explicit SolidBrush(COLORREF colour) : brush_(CreateSolidBrush(colour)) {}
  ~SolidBrush() { DeleteObject(brush_); }
  // Copying is ruled out because two owners would delete the same brush.
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  HBRUSH get() const { return brush_; }

 private:
  HBRUSH brush_;
};

LONG TextWidth(HDC dc, const std::u16string& text) {
  SIZE extent{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  return extent.cx;
}

void DrawLine(HDC dc, LONG x0, LONG y0, LONG x1, LONG y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

void DrawCell(HDC dc, const std::u16string& text, LONG left, LONG top, LONG right, LONG bottom) {
  // The text starts 2 units inside the cell, clear of the column line at its left.
  RECT cell{left + 2, top, right, bottom};
  std::u16string copy = text;
  DrawTextW(dc, copy.c_str(), static_cast<int>(copy.size()), &cell,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
}

// --- Chapter list ----------------------------------------------------------------------

int InitChapterList(StgContext* ctx, StgControlDef* control) {
  HWND list = control->window;
  if (list != nullptr) SendMessageW(list, LB_RESETCONTENT, 0, 0);
  // Sent before the window test, so the entries' trays are revalidated through
  // DlgCoverModuleNotify even when there is no list window.
  StgBroadcastGroupEvent(ctx, kStgEventManyChanged, nullptr);
  if (list == nullptr) return 1;
  // The list gets a row for each possible entry, not for each one in use; unused rows show only
  // their number.
  const uint64_t max =
      std::min<uint64_t>(StgGetValue(ctx, kStgIdChapterMax), kStgChapterMaxEntries);
  // The text is a mere placeholder. Row i exists so that WM_DRAWITEM comes with itemID i, which
  // DlgDrawChapterRow uses as the index into the chapter array.
  for (uint64_t i = 0; i < max; ++i)
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(kDlgChapterPlaceholder));
  SendMessageW(list, LB_SETCURSEL, 0, 0);
  InvalidateRect(list, nullptr, TRUE);
  return 1;
}

// The chapter switch: turning chapters on while an entry takes the main
// paper source warns (the change goes on).
void CheckChapterSwitch(StgContext* ctx, StgDialogDef* page, const StgControlDef* control) {
  if (control->window == nullptr || SendMessageW(control->window, BM_GETCHECK, 0, 0) != BST_CHECKED)
    return;
  // The button is already checked while the setting still holds its old value, so 0 here means
  // that chapters are just being turned on. Without entries there is nothing to warn about.
  if (StgGetValue(ctx, kStgIdFuncSelectChapter) != 0 || StgGetValue(ctx, kStgIdChapterNum) == 0)
    return;
  const uint64_t source = StgGetValue(ctx, kStgIdDefaultSource);
  if (source == kAutoSource) return;
  for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx, i); ++i) {
    // Only the low 16 bits are compared, on both sides. The first match is enough: one warning,
    // however many entries use the source.
    if (static_cast<uint16_t>(e->tray) == static_cast<uint16_t>(source)) {
      UiShowWarningMessage(ctx, PageWindow(page), kDlgStringMainSourceChapter);
      return;
    }
  }
}

}  // namespace

// --- Row entries -------------------------------------------------------------------------

int DlgCoverModuleCommand(StgContext* ctx, uint16_t code, void* data, size_t row) {
  // With an unusable context even the three chapter commands go to the library's handler below.
  if (Usable(ctx)) {
    switch (code) {
      case kDlgCommandAddChapters:
        DlgAddChapterPages(ctx);
        return 1;
      case kDlgCommandDeleteChapter:
        // The command counts as handled even when the user declines, so the library does not see
        // it afterwards.
        if (Confirmed(ctx, kDlgStringConfirmDelete)) DlgDeleteChapterEntry(ctx);
        return 1;
      case kDlgCommandClearChapters:
        if (Confirmed(ctx, kDlgStringConfirmClear)) DlgClearChapterEntries(ctx);
        return 1;
      default:
        break;
    }
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupChapters];
  return library.command != nullptr ? library.command(ctx, code, data, row) : 0;
}

int DlgCoverModuleControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                          WPARAM wparam, LPARAM lparam, void* /*data*/) {
  // Both handlers below read the control and the page without a test and depend on this one.
  if (!Usable(ctx) || page == nullptr || control == nullptr) return 0;
  switch (page->id) {
    case kDlgCoverPage:
    case kDlgSlipSheetPage:
    case kDlgBackCoverPage:
    case kDlgReverseCoverPage:
      return DlgCoverTrayControl(ctx, page, control, message, wparam, lparam);
    case kDlgCoverOverviewPage:
    case kDlgChapterPage:
      return DlgChapterControl(ctx, page, control, message, wparam, lparam);
    default:
      return 0;
  }
}

int DlgCoverModuleNotify(StgContext* ctx, uint32_t event, void* arg, void* data) {
  auto* block = static_cast<DlgCoverBlock*>(data);
  switch (event) {
    case kStgEventCreate:
      // Null means no copy so far; the first begin-change event allocates it.
      if (block != nullptr) block->saved_chapters = nullptr;
      return 0;
    case kStgEventRelease:
      if (block != nullptr) {
        StgFreeMem(block->saved_chapters);
        // Cleared after the free, so that a later event does not touch released memory.
        block->saved_chapters = nullptr;
      }
      return 0;
    case kStgEventControlAvailability: {
      // Only the Delete button is answered here; a query for another control leaves the switch and
      // goes to the library.
      auto* query = static_cast<StgControlAvailabilityEvent*>(arg);
      if (!Usable(ctx) || query == nullptr || query->control == nullptr ||
          query->control->control_id != kDlgChapterDeleteButton)
        break;
      return AnswerDeleteButton(ctx, query);
    }
    case kStgEventManyChanged:
      DlgRevalidateChapterTrays(ctx);
      return 1;
    case kUiEventDialogClosing:
      if (Usable(ctx)) DialogButton(ctx, static_cast<const UiPageControlEvent*>(arg));
      return 0;
    case kStgEventBeginChange:
      // Overwrites the previous copy, so a rollback returns to the latest begin-change event and
      // not to an earlier one.
      if (block != nullptr && Usable(ctx)) SaveCopy(ctx, block);
      return 0;
    case kStgEventRollback:
      if (block != nullptr && Usable(ctx)) RestoreCopy(ctx, block);
      return 0;
    default:
      break;
  }
  const StgGroupHandler& library = StgGetGroupAnswerRows()[kStgGroupChapters];
  return library.notify != nullptr ? library.notify(ctx, event, arg, data) : 0;
}

// --- Controls ------------------------------------------------------------------------------

int DlgCoverTrayControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                        WPARAM wparam, LPARAM /*lparam*/) {
  if (message == WM_COMMAND && LOWORD(wparam) != control->control_id) return 0;
  struct ComboRow {
    uint16_t control;
    uint32_t default_tray;
    uint8_t bit;
    uint16_t marker;
  };
  // The front and back cover combos share one default tray, flag bit and marker; slip sheets and
  // the reverse cover have their own.
  static constexpr ComboRow kCombos[] = {
      {kDlgCoverTrayCombo, kStgIdCoverDefTray, kCoverBit, kDlgStringCoverMarker},
      {kDlgBackCoverTrayCombo, kStgIdCoverDefTray, kCoverBit, kDlgStringCoverMarker},
      {kDlgSlipSheetTrayCombo, kStgIdMPDefTray, kSlipSheetBit, kDlgStringSlipSheetMarker},
      {kDlgReverseCoverTrayCombo, kStgIdReverseCoverDefTray, kReverseCoverBit,
       kDlgStringReverseCoverMarker},
  };
  for (const ComboRow& row : kCombos) {
    if (row.control != control->control_id) continue;
    // A combo of the table is filled on WM_INITDIALOG and leaves other messages to the caller. It
    // also ends the search, so the label table is not consulted for it.
    if (message != WM_INITDIALOG) return 0;
    // The lambda refers to locals of this call. That holds because DlgFillTrayCombo uses the
    // marker while it runs and does not store it.
    DlgFillTrayCombo(ctx, page, control, [&](uint64_t value, uint32_t) {
      return DlgCoverTrayMarker(ctx, row.default_tray, row.bit, row.marker, value);
    });
    return 1;
  }
  if (const LabelRow* label = FindLabel(kCoverLabels, control->control_id))
    return PaintLabel(ctx, page, control, message, label->mode);
  return 0;
}

int DlgChapterControl(StgContext* ctx, StgDialogDef* page, StgControlDef* control, UINT message,
                      WPARAM wparam, LPARAM lparam) {
  const uint16_t id = control->control_id;
  switch (id) {
    case kDlgChapterPageEdit:
      if (message == WM_INITDIALOG && page->id == kDlgChapterPage) {
        if (control->window != nullptr) SetWindowTextW(control->window, u"");
        // A new dialog: no Delete made in it yet.
        ctx->ws->chapter_count_before = kNoDeleteYet;
      }
      return 0;
    case kDlgChapterList:
    case kDlgOverviewChapterList:
      if (message == WM_INITDIALOG) {
        // Done here as well as for the edit, so it does not matter which of the two controls is
        // initialised first. The overview page's list leaves the kept count alone.
        if (page->id == kDlgChapterPage) ctx->ws->chapter_count_before = kNoDeleteYet;
        return InitChapterList(ctx, control);
      }
      if (message == WM_DRAWITEM) {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item == nullptr || item->CtlID != id) return 0;
        DlgDrawChapterRow(ctx, page, *item);
        return 1;
      }
      // The Delete button depends on the selected row, so a new selection refreshes the page.
      if (message == WM_COMMAND && LOWORD(wparam) == id &&
          UiGetCommandNotifyCode(wparam, lparam) == LBN_SELCHANGE)
        UiRefreshPage(ctx, page, 1);
      return 0;
    case kDlgOverviewChapterBox:
      // The result is 0 with or without a warning, so the click still takes its normal course.
      if (message == WM_COMMAND && LOWORD(wparam) == id) CheckChapterSwitch(ctx, page, control);
      return 0;
    case kDlgChapterTrayCombo:
      if (message != WM_INITDIALOG) return 0;
      DlgFillTrayCombo(ctx, page, control, [&](uint64_t value, uint32_t code) {
        return DlgChapterTrayMarker(ctx, value, code);
      });
      return 1;
    default:
      break;
  }
  if (const LabelRow* label = FindLabel(kChapterLabels, id))
    return PaintLabel(ctx, page, control, message, label->mode);
  return 0;
}

// --- Tray combos ------------------------------------------------------------------------

uint32_t DlgFindTrayIndex(uint32_t option_code) {
  // Only the low 16 bits are looked up. The table ends at code 0, so a code of 0 cannot match and
  // gives kDlgNoTray.
  const auto code = static_cast<uint16_t>(option_code);
  for (const StgChapterTrayRow* row = StgGetChapterTrayTable(); row->code != 0; ++row)
    if (row->code == code) return row->index;
  return kDlgNoTray;
}

uint16_t DlgCoverTrayMarker(StgContext* ctx, uint32_t default_tray_id, uint8_t flag_bit,
                            uint16_t marker, uint64_t value) {
  // The default tray is marked only while its bit is set in the configured flags. With flags 3,
  // bits 1 and 2 are set: cover and slip-sheet defaults are marked, the reverse cover (64) is not.
  if ((StgGetBidiConfiguredFlag(ctx) & flag_bit) == 0) return 0;
  return value == StgGetValue(ctx, default_tray_id) ? marker : 0;
}

uint16_t DlgChapterTrayMarker(StgContext* ctx, uint64_t value, uint32_t code) {
  const uint64_t tray_max = StgGetValue(ctx, kStgIdChapterTrayMax);
  const uint8_t flags = StgGetBidiConfiguredFlag(ctx);
  const uint32_t tray = DlgFindTrayIndex(code);
  // The first k that matches wins, so a tray that is both the first chapter default and the third
  // separator gets the first marker only.
  for (size_t k = 0; k < std::size(kChapterMarkers); ++k) {
    const uint64_t def = tray_max > k ? StgGetValue(ctx, kChapterDefTrays[k]) : 0;
    const bool is_default = static_cast<uint16_t>(value) == static_cast<uint16_t>(def) &&
                            (flags & kChapterBits[k]) != 0;
    // The setting is a bit mask by tray index: a value of 5 (binary 101) names trays 0 and 2. The
    // test against 32 keeps an index outside the mask out of the shift.
    const bool separator =
        tray < 32 && ((StgGetValue(ctx, kChapterSeparators[k]) >> tray) & 1) != 0;
    if (is_default || separator) return kChapterMarkers[k];
  }
  return 0;
}

void DlgFillTrayCombo(StgContext* ctx, StgDialogDef* /*page*/, StgControlDef* control,
                      const DlgTrayMarkerFn& marker) {
  const StgItemRow* item = UiGetControlItem(ctx, control);
  if (item == nullptr) return;
  HWND window = control->window;
  // Cleared before the node is tested, so a control without a node ends up empty and does not keep
  // old rows.
  if (window != nullptr) SendMessageW(window, CB_RESETCONTENT, 0, 0);
  const DscNode* node = control->bound_node;
  if (node == nullptr || window == nullptr) return;
  UiForEachNodeOption(ctx, node, [&](uint32_t code) {
    if (DscIsOptionDisabled(node, code, ctx) != 0) return false;
    // Both numbers are needed: the marker compares setting values, while the combo row carries the
    // option code.
    const uint64_t value = StgMapFromOptionCode(ctx, item, code);
    std::u16string text = LoadText(ctx, code);
    // A marker of 0 leaves the option's name as it is; otherwise the marker's text follows after
    // the gap.
    if (const uint16_t id = marker(value, code); id != 0) text += kMarkerGap + LoadText(ctx, id);
    const LRESULT at =
        SendMessageW(window, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // CB_ADDSTRING reports failure with a negative number, and such an index must not receive item
    // data.
    if (at >= 0) SendMessageW(window, CB_SETITEMDATA, static_cast<WPARAM>(at), code);
    return false;
  });
  // Comes last, since the selection can only be set once the rows and their codes are in place.
  UiSelectComboBySetting(ctx, nullptr, control);
}

// --- Tray labels ------------------------------------------------------------------------

int DlgPaintTrayLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      UINT message, uint32_t tray, int mode) {
  if (ctx == nullptr || control == nullptr) return 0;
  if (message == WM_ERASEBKGND) {
    // Returning 1 tells the system that the background is done, which is true only because the
    // drawing fills the whole rectangle. The posted message then brings the label back after the
    // current one is finished.
    if (control->window != nullptr) PostMessageW(control->window, WM_PAINT, 0, 0);
    return 1;
  }
  if (message != WM_PAINT) return 0;
  if (control->window == nullptr) return 1;
  PAINTSTRUCT paint{};
  HDC dc = BeginPaint(control->window, &paint);
  if (dc != nullptr) {
    RECT client{};
    // The whole client area is drawn, not just the part to be updated, since each text position
    // depends on the widths before it.
    GetClientRect(control->window, &client);
    DlgDrawTrayLabel(ctx, page, control, dc, client, tray, mode);
  }
  // Runs even when BeginPaint gave no device context, so the two calls stay paired.
  EndPaint(control->window, &paint);
  return 1;
}

LRESULT DlgPaintTrayPaperLabel(StgContext* ctx, const StgDialogDef* page,
                               const StgControlDef* control, UINT message, uint32_t tray) {
  return DlgPaintTrayLabel(ctx, page, control, message, tray, kModeFull);
}
namespace {

bool TrayLabelShown(const StgControlDef* control) {
  // Shown means that all bits under the mask are 0; a missing control counts as not shown.
  return control != nullptr && (control->state & kStgControlShownMask) == 0;
}

}  // namespace

LRESULT UiPaintFirstTrayLabel(StgContext* ctx, const StgDialogDef* page,
                              const StgControlDef* control, UINT message) {
  const StgTableSet* tables = ctx != nullptr ? &ctx->tables : nullptr;
  // A page-level erase has no control of its own, so the first shown label of the table takes its
  // place and the message becomes a paint. The table ends at control id 0. If no label is shown,
  // control stays null and the next test returns 0.
  if (control == nullptr && message == WM_ERASEBKGND && page != nullptr) {
    for (const UiTrayLabel* row = kUiTrayLabelTable; row->control_id != 0; ++row) {
      const StgControlDef* c = StgFindControlById(tables, page, row->control_id);
      if (TrayLabelShown(c)) {
        control = c;
        message = WM_PAINT;
        break;
      }
    }
  }
  if (!TrayLabelShown(control)) return 0;
  // Looked up again because the control may have come from the caller and not from the loop above.
  // One without a row in the table is left unpainted.
  const UiTrayLabel* row = UiFindTrayLabel(control->control_id);
  if (row == nullptr) return 0;
  return DlgPaintTrayPaperLabel(ctx, page, control, message, row->tray_index);
}

int DlgPaintTraySizeLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                          UINT message, uint32_t tray) {
  return DlgPaintTrayLabel(ctx, page, control, message, tray, kModeSize);
}
int DlgPaintTrayNameLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                          UINT message, uint32_t tray) {
  return DlgPaintTrayLabel(ctx, page, control, message, tray, kModeName);
}

void DlgDrawTrayLabel(StgContext* ctx, const StgDialogDef* page, const StgControlDef* control,
                      HDC dc, const RECT& rect, uint32_t tray, int mode) {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  {
    // The label fills its own background, since DlgPaintTrayLabel suppresses the normal erase. The
    // inner scope deletes the brush before any text is drawn.
    SolidBrush brush(face);
    FillRect(dc, &rect, brush.get());
  }
  const bool greyed = (control->state & kStgControlAvailabilityMask) != 0;
  const COLORREF old_text = SetTextColor(dc, GetSysColor(greyed ? COLOR_GRAYTEXT : COLOR_MENUTEXT));
  const COLORREF old_back = SetBkColor(dc, face);
  HGDIOBJ old_font = nullptr;
  if (page != nullptr && page->window != nullptr) {
    // The page's font is borrowed, so it is not deleted here. A page that answers 0 leaves the
    // font of the device context in place.
    if (auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(page->window, WM_GETFONT, 0, 0)))
      old_font = SelectObject(dc, font);
  }

  // The tray's name (or, on the tray page, the label's own text).
  std::u16string name;
  // A tray whose paper is 0 holds none the driver knows of (empty, or not
  // yet reported by the printer): there is no paper to name.
  const bool tray_known =
      tray != kDlgNoTray && tray < 32 && StgGetValue(ctx, kStgIdTray1Paper + tray) != 0;
  if (page != nullptr && page->id == kDlgTrayConfigPage && control->window != nullptr) {
    WCHAR text[kTextChars] = {};
    GetWindowTextW(control->window, text, static_cast<int>(std::size(text)));
    name = text;
  } else {
    // The control's value serves as the string id of the tray name; PaintLabel looks the same
    // value up as the tray's option code.
    name = LoadText(ctx, static_cast<uint32_t>(UiGetControlValue(ctx, control)));
    // The separator leads to the tray's paper: a value without a tray of
    // its own (automatic selection) or without paper has nothing after it.
    if (mode != kModeName && tray_known) name += LoadText(ctx, kDlgStringLabelSeparator);
  }
  RECT cell = rect;
  DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &cell,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // From here on x is the left edge of the next part; the name's width includes the separator when
  // one was added.
  LONG x = rect.left + TextWidth(dc, name);
  std::u16string painted = name;  // the label's words, its icon aside

  if (mode != kModeName && tray_known) {
    // The paper settings follow one another by tray index, so tray 2 reads kStgIdTray1Paper + 2.
    // The value is turned into a text through the paper size combo of the options page, as that is
    // the control bound to such a setting.
    const std::u16string size = LoadText(ctx, static_cast<uint32_t>(CodeThroughControl(
                                                  ctx, kDlgOptionPageId, kDlgOptionPaperSizeCombo,
                                                  StgGetValue(ctx, kStgIdTray1Paper + tray))));
    // This tray shows its size alone: no icon, no slash and no media in any mode.
    const bool with_icon = tray != kDlgTrayWithoutPaper;
    const std::u16string media =
        with_icon && mode == kModeFull
            ? LoadText(ctx, static_cast<uint32_t>(
                                CodeThroughControl(ctx, kDlgOptionPageId, kDlgOptionPaperMediaCombo,
                                                   StgGetValue(ctx, kStgIdTray1Media + tray))))
            : std::u16string();
    SIZE line{};
    GetTextExtentPoint32W(dc, u"A", 1, &line);
    // The icon is a square as high as a line of text, so it scales with the font selected above.
    const LONG icon = with_icon ? line.cy : 0;
    const LONG tail =
        mode == kModeFull && with_icon ? TextWidth(dc, u"/") + TextWidth(dc, media) : 0;
    // Icon and media keep their room and only the size text is shortened. With the right edge at
    // 200, x at 60, an icon of 13 and a tail of 40, 87 units remain; a size text of 100 is cut to
    // 87 and ends in an ellipsis. A label that is too narrow gives 0, not a negative width.
    const LONG room = std::max<LONG>(0, rect.right - x - icon - tail);
    const LONG size_width = std::min(TextWidth(dc, size), room);
    RECT size_cell{x, rect.top, x + size_width, rect.bottom};
    DrawTextW(dc, size.c_str(), static_cast<int>(size.size()), &size_cell,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += size_width;
    painted += size;
    if (with_icon) {
      const bool feed_one = StgGetValue(ctx, kStgIdMachineTypeFeed) == 1;
      const bool turned = StgGetValue(ctx, kStgIdTrayOrient0 + tray) != 0;
      // Adds 1 when both flags agree (turned with feed 1, or not turned with another feed) and 0
      // when they differ.
      const uint32_t icon_id = kDlgOrientationIcon + (turned ? feed_one : !feed_one);
      // Centres the icon vertically: in a label 20 high, a 13-high icon starts 3 below the top.
      const LONG top = rect.top + (rect.bottom - rect.top - icon) / 2;
      RECT square{x, top, x + icon, top + icon};
      UiDrawThemedItem(ctx, page, control, dc, &square, face, icon_id, 0);
      x += icon;
      if (mode == kModeFull) {
        const std::u16string rest = u"/" + media;
        RECT rest_cell{x, rect.top, rect.right, rect.bottom};
        DrawTextW(dc, rest.c_str(), static_cast<int>(rest.size()), &rest_cell,
                  DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        painted += rest;
      }
    }
  }
  // The label's text is what it shows, for whoever reads it; on the tray
  // page the text is the tray's name the painting starts from.
  if (page != nullptr && page->id != kDlgTrayConfigPage && control->window != nullptr) {
    WCHAR text[kTextChars] = {};
    GetWindowTextW(control->window, text, static_cast<int>(std::size(text)));
    // Setting a text makes the control repaint, so an equal text is left alone; otherwise each
    // paint would cause the next. A text too long for the buffer is not written, as the shortened
    // copy read back could never compare equal.
    if (painted.size() < std::size(text) && painted != text)
      SetWindowTextW(control->window, painted.c_str());
  }
  // Font and colours go back to what they were, so the caller gets its device context as it handed
  // it in.
  if (old_font != nullptr) SelectObject(dc, old_font);
  SetBkColor(dc, old_back);
  SetTextColor(dc, old_text);
}

// --- Chapter rows ------------------------------------------------------------------------

LONG DlgChapterColumn(const RECT& row, int k) {
  // Scales a position in 320ths to the row: at a width of 640, k = 50 lies 100 units from the
  // left. The product is taken in 64 bits so that a wide row cannot overflow it.
  return row.left + static_cast<LONG>(static_cast<int64_t>(row.right - row.left) * k / 320);
}

std::u16string DlgChapterTrayText(StgContext* ctx, int16_t tray) {
  if (!Usable(ctx)) return {};
  // The cast to 16 unsigned bits avoids sign extension: a tray of -1 is looked up as 65535 and not
  // as a 64-bit number full of ones.
  return LoadText(
      ctx, static_cast<uint32_t>(CodeThroughControl(ctx, kDlgChapterPage, kDlgChapterTrayCombo,
                                                    static_cast<uint16_t>(tray))));
}

void DlgDrawChapterRow(StgContext* ctx, const StgDialogDef* page, const DRAWITEMSTRUCT& item) {
  // A change of focus alone only toggles the focus rectangle. DrawFocusRect inverts, so a second
  // call at the same place removes it and the row's texts need no redraw.
  if ((item.itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) == 0 || item.hDC == nullptr) {
    if ((item.itemAction & ODA_FOCUS) != 0 && item.hDC != nullptr)
      DrawFocusRect(item.hDC, &item.rcItem);
    return;
  }
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  // On the overview page the rows always have the greyed look, and a selected row is not
  // highlighted.
  const bool overview = page != nullptr && page->id == kDlgCoverOverviewPage;
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  const COLORREF back = GetSysColor(overview   ? COLOR_BTNFACE
                                    : selected ? COLOR_HIGHLIGHT
                                               : COLOR_WINDOW);
  const COLORREF fore = GetSysColor(overview   ? COLOR_GRAYTEXT
                                    : selected ? COLOR_HIGHLIGHTTEXT
                                               : COLOR_MENUTEXT);
  {
    SolidBrush brush(back);
    FillRect(dc, &r, brush.get());
  }
  const COLORREF old_text = SetTextColor(dc, fore);
  const COLORREF old_back = SetBkColor(dc, back);

  // Stays empty for a row beyond the array, and then only the row number is drawn, just as for an
  // entry whose page is 0.
  StgChapterEntry entry{};
  uint32_t capacity = 0;
  if (const StgChapterEntry* array = StgGetChapterArray(ctx, &capacity);
      array != nullptr && item.itemID < capacity)
    entry = array[item.itemID];
  std::u16string cells[5];
  cells[0] = Utf8ToUtf16(std::to_string(item.itemID + 1));
  if (entry.page != 0) {
    WCHAR range[kStgChapterRangeChars];
    StgCopyChapterRange(entry.range, range, std::size(range));
    // A range entry shows its range text, the other kinds their page number.
    cells[1] = entry.kind == kStgChapterKindRange ? std::u16string(range)
                                                  : Utf8ToUtf16(std::to_string(entry.page));
    if (entry.kind < std::size(kKindStrings)) cells[2] = LoadText(ctx, kKindStrings[entry.kind]);
    // Only these two kinds show a tray and a print setting; for the others the last two cells stay
    // empty.
    if (entry.kind == 0 || entry.kind == kStgChapterKindRange) {
      cells[3] = DlgChapterTrayText(ctx, entry.tray);
      if (entry.print < std::size(kPrintStrings))
        cells[4] = LoadText(ctx, kPrintStrings[entry.print]);
    }
  }
  LONG left = r.left;
  for (size_t c = 0; c < std::size(cells); ++c) {
    // Four inner edges divide five cells, and the last cell runs to the row's right edge. A row
    // 320 wide, starting at 0, has its edges at 24, 50, 142, 246 and 320.
    const LONG right = c < std::size(kColumns) ? DlgChapterColumn(r, kColumns[c]) : r.right;
    // The column line takes the last unit of the cell before it, which is why DrawCell is given
    // right - 1.
    if (c > 0) DrawLine(dc, left - 1, r.top, left - 1, r.bottom);
    DrawCell(dc, cells[c], left, r.top, right - 1, r.bottom);
    left = right;
  }
  DrawLine(dc, r.left, r.bottom - 1, r.right, r.bottom - 1);
  SetBkColor(dc, old_back);
  SetTextColor(dc, old_text);
  // Comes after the fill and the texts, because it inverts what is already there. One test covers
  // both the action and the state, so the rectangle is not drawn twice and thereby erased.
  if ((item.itemAction & ODA_FOCUS) != 0 || (item.itemState & ODS_FOCUS) != 0)
    DrawFocusRect(dc, &r);
}

// --- Page lists --------------------------------------------------------------------------

int DlgCheckPageListChars(StgContext* ctx, StgDialogDef* page, std::u16string_view text) {
  // A result of 0 means the characters are fine; any other number is the string id of the warning
  // to show.
  const uint32_t message = StgCheckPageListChars(text);
  if (message == 0) return 0;
  Warn(ctx, page, message);
  return 1;
}

int DlgParsePageList(StgContext* ctx, StgDialogDef* page, StgPageList* list,
                     std::u16string_view text) {
  const uint32_t message = StgParsePageList(ctx, text, list);
  // Gives the number of entries, which may be 0, or -1 after a warning. The caller stops at both
  // with one comparison.
  if (message == 0) return static_cast<int>(list->size());
  Warn(ctx, page, message);
  return -1;
}

void DlgSortPageList(StgContext* /*ctx*/, StgPageList* list) { StgSortPageList(list); }

int DlgMergeChapterEntries(StgContext* ctx, StgDialogDef* page, const StgPageList& list) {
  HWND window = ChapterListWindow(ctx);
  // Numbers and texts go over as parallel arrays with one shared size, so sorting must have kept
  // each text beside its number.
  const uint32_t message =
      StgMergeChapterEntries(ctx, list.numbers.data(), list.size(), list.texts.data());
  if (message != 0) {
    Warn(ctx, page, message);
    Repaint(window, false);
    return 1;
  }
  const auto count = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  // Selects the last entry in use; for a count of 4 that is row 3. An empty list keeps its
  // selection.
  if (count > 0) SelectRow(window, count - 1);
  Repaint(window, true);
  return 0;
}

void DlgAddChapterPages(StgContext* ctx) {
  StgDialogDef* page = FindPage(ctx, kDlgChapterPage);
  // Starts out zeroed, so without a page window the typed text is simply empty.
  WCHAR text[kStgPageListChars + 2] = {};
  if (HWND window = PageWindow(page))
    GetDlgItemTextW(window, kDlgChapterPageEdit, text, static_cast<int>(std::size(text)));
  const std::u16string_view typed(text);
  // Checking, parsing, sorting and merging build on one another. A step that finds an error has
  // already shown its warning, so it is enough to leave here, and the chapter entries are not
  // touched before the merge.
  if (DlgCheckPageListChars(ctx, page, typed) != 0) return;
  StgPageList list;
  if (DlgParsePageList(ctx, page, &list, typed) <= 0) return;
  DlgSortPageList(ctx, &list);
  DlgMergeChapterEntries(ctx, page, list);
}

void DlgDeleteChapterEntry(StgContext* ctx) {
  HWND list = ChapterListWindow(ctx);
  if (list == nullptr) return;
  const LRESULT selected = SendMessageW(list, LB_GETCURSEL, 0, 0);
  // A negative result means no row is selected, and the request below takes the row as a 32-bit
  // number.
  if (selected < 0 || selected > INT32_MAX) return;
  // The list's own delete: a row past the entries in use is refused, the
  // count before is kept for the dialog's Cancel.
  StgListRequestRecord remove{};
  remove.r[0] = static_cast<int32_t>(selected);
  // r[0] takes the row in and r[1] brings the answer back; anything but 0 there is a refusal,
  // which leaves selection and display as they were.
  if (!StgListRequest(ctx, kStgListChapterDelete, &remove) || remove.r[1] != 0) return;
  const auto row = static_cast<uint32_t>(selected);
  // Read after the delete, so this is the new count. With 5 entries, deleting row 4 leaves 4 and
  // selects row 3; deleting row 1 selects row 1 again, now the entry that moved up. Row 0 is
  // treated apart, because row - 1 would wrap around.
  const auto end = static_cast<uint32_t>(StgGetValue(ctx, kStgIdChapterNum));
  // The row at the same place, or the one before when the last went.
  SelectRow(list, row < end || row == 0 ? row : row - 1);
  Repaint(list, true);
}

void DlgClearChapterEntries(StgContext* ctx) {
  // Nothing is asked here; the confirmation happens in DlgCoverModuleCommand. The entries are
  // cleared even when the list has no window, since SelectRow and Repaint accept null.
  StgClearChapterList(ctx);
  HWND list = ChapterListWindow(ctx);
  SelectRow(list, 0);
  Repaint(list, true);
}

void DlgRecountChapterTrays(StgContext* ctx) {
  // One bit for each tray already counted. Entries with trays 3, 3 and 5 set two bits when these
  // map to different positions: the first two slots get 3 and 5, and the count becomes 2.
  uint32_t seen = 0;
  uint32_t k = 0;
  for (int32_t i = 0; const StgChapterEntry* e = StgGetChapterEntry(ctx, i); ++i) {
    // The used entries stand at the front of the array, so the first one with page 0 ends the
    // count.
    if (e->page == 0) break;
    if (e->kind != 0) continue;
    // The remainder keeps the shift within 32 bits; mapped values that differ by 32 therefore
    // count as the same tray.
    const uint32_t bit = 1u << (StgMapChapterTrayValue(ctx, static_cast<uint16_t>(e->tray)) % 32);
    if ((seen & bit) != 0) continue;
    seen |= bit;
    // The slot gets the entry's own tray value, not the mapped one. Once the eight slots are full,
    // further trays are counted but not stored.
    if (k < kStgChapterUseTrays) StgSetValue(ctx, kUseTrayIds[k], static_cast<uint16_t>(e->tray));
    ++k;
  }
  // Slots from k onwards are not reset, so this count tells how many of them are current.
  StgSetValue(ctx, kStgIdChapterTrayNum, k);
}

void DlgRevalidateChapterTrays(StgContext* ctx) { StgRevalidateChapterEntriesAs(ctx, false); }
