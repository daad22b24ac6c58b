/*
 * Turns live windows into one-line text reports: a dialog or sheet line first, then a line per
 * control. DescribeSheet and DescribeDialog pick the windows, ControlFactsOf gathers what is known
 * of one control, and ControlLine joins those facts into text. The value part depends on the
 * window class: buttons and statics are handled in ControlFactsOf, the other built-in classes
 * through the kForms table. Values are read by sending the controls their own messages, so the
 * report follows their present state. For owner-drawn lists and combo boxes the owner is asked to
 * draw into a text-capturing context, and the captured text becomes the value.
 */
#include "platform/user/window_report.h"

#include <algorithm>
#include <string>

#include "platform/base/wstr.h"
#include "platform/user/combo_cue.h"
#include "platform/user/control_common.h"
#include "platform/user/control_types.h"
#include "platform/user/dialog.h"
#include "platform/user/list_rows.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint_provider.h"
#include "platform/user/prop_sheet.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"
#include "platform/user/window_record.h"

namespace platform::user {
namespace {

// A tab's caption is read up to this many characters.
constexpr size_t kMaxCaption = 256;

// The buffer has one character more than the length because GetWindowTextW counts the terminator
// in its limit. The second resize cuts the string to what was really copied, so no terminator
// reaches Quoted.
std::string Text(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), n + 1)));
  return Quoted(text);
}

// "sel=N of=M [VIEW]"TEXT"": `view` (ending in a blank) says more of the
// control before its text.
std::string Selection(int sel, int count, const std::u16string& text,
                      const std::string& view = "") {
  // `sel` is printed as the control gave it: zero-based, and -1 for no selection. Item 2 of 5
  // reads sel=2 of=5 and then the quoted text.
  return "sel=" + std::to_string(sel) + " of=" + std::to_string(count) + " " + view + Quoted(text);
}

// The text messages take no buffer size, so the length must be asked for first and the buffer made
// with room for the terminator. A negative length, the error answer for a bad index, gives an
// empty string.
std::u16string ItemText(HWND c, UINT len_message, UINT text_message, int index) {
  const LRESULT n = SendMessageW(c, len_message, static_cast<WPARAM>(index), 0);
  if (n < 0) return u"";
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  const LRESULT got = SendMessageW(c, text_message, static_cast<WPARAM>(index),
                                   reinterpret_cast<LPARAM>(text.data()));
  // An error answer becomes empty text, and a count above the announced length is cut to it, which
  // also keeps the terminator out.
  text.resize(got < 0 ? 0 : std::min(static_cast<size_t>(got), static_cast<size_t>(n)));
  return text;
}

// The has-strings style matters only for an owner-drawn control; one that is not owner-drawn keeps
// its strings regardless. By the Win32 contract, an owner-drawn control without that style answers
// a text request with item data, so callers test this before reading text.
bool HasStrings(HWND c, DWORD owner_styles, DWORD has_strings) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
  return !(style & owner_styles) || (style & has_strings);
}

// A password edit reports a fixed unquoted word, so neither its text nor its length reaches the
// report, and it differs from an edit whose quoted text happens to be the same word.
std::string EditValue(HWND c) {
  return (GetWindowLongW(c, GWL_STYLE) & ES_PASSWORD) ? "<secret>" : Text(c);
}

// The items in view: from the top item, those whose whole row the list
// shows; and whether its scroll bar is shown.
std::string ListView(HWND c, int count) {
  // The top index is printed as received but raised to 0 for the walk, so an error value never
  // becomes an item index.
  const int top = static_cast<int>(SendMessageW(c, LB_GETTOPINDEX, 0, 0));
  const RECT area = ListRowArea(c);
  int rows = 0;
  // Counting stops at the first row that fails or ends below the area. With rows 16 high from 0
  // and an area bottom of 50, the row bottoms are 16, 32, 48 and 64, so rows=3.
  for (int i = std::max(top, 0); i < count; ++i, ++rows) {
    RECT item{};
    if (SendMessageW(c, LB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item)) ==
            LB_ERR ||
        item.bottom > area.bottom)
      break;
  }
  const HWND scroll = ListScrollBar(c);
  const bool bar = scroll != nullptr && IsWindowDrawn(scroll);
  // Both endings close with a blank because Selection puts the quoted text straight after this
  // string.
  return "top=" + std::to_string(top) + " rows=" + std::to_string(rows) + (bar ? " scroll " : " ");
}

// How a list or a combo box keeps and draws its items.
struct ItemForm {
  // Passed on as the control type in DRAWITEMSTRUCT, by which an owner serving both kinds can tell
  // them apart.
  UINT owner_type;  // ODT_LISTBOX or ODT_COMBOBOX
  DWORD owner_styles;
  DWORD has_strings;
  UINT len_message;
  UINT text_message;
  UINT data_message;
};

constexpr ItemForm kListItems{ODT_LISTBOX,    LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE,
                              LBS_HASSTRINGS, LB_GETTEXTLEN,
                              LB_GETTEXT,     LB_GETITEMDATA};
constexpr ItemForm kComboItems{ODT_COMBOBOX,   CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE,
                               CBS_HASSTRINGS, CB_GETLBTEXTLEN,
                               CB_GETLBTEXT,   CB_GETITEMDATA};

// A class other than COMBOBOX is treated as a list box. The result must stay a reference to one of
// the two constants, since DrawnItemText tells a combo box by comparing addresses.
const ItemForm& ItemFormOf(HWND c) {
  return SameName(Utf8ToUtf16(ClassNameOf(c)), u"COMBOBOX") ? kComboItems : kListItems;
}

bool OwnerDrawn(HWND c, const ItemForm& form) {
  return (static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE)) & form.owner_styles) != 0;
}

// An item's own text; none when an owner-drawn control keeps no strings
// (or there is no such item).
std::u16string OwnText(HWND c, const ItemForm& form, int index) {
  return HasStrings(c, form.owner_styles, form.has_strings)
             ? ItemText(c, form.len_message, form.text_message, index)
             : u"";
}

// The texts the owner draws for item `index` in `rect` with `state`, on a
// context that only keeps them; the item's own text without the drawing
// layer. Each text without its padding; texts drawn apart (a row's cells)
// stay apart.
std::u16string DrawnText(HWND c, const ItemForm& form, int index, const RECT& rect, UINT state) {
  const PaintProvider* provider = CurrentPaintProvider();
  const std::u16string own = OwnText(c, form, index);
  if (provider == nullptr || provider->begin_text_capture == nullptr) return own;
  HDC dc = provider->begin_text_capture(c);
  if (dc == nullptr) return own;
  // The owner expects the control's font in the context, as in a real paint. With no font set, the
  // context keeps its own.
  if (auto* font = reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)))
    provider->select_font(dc, font);
  const int id = GetDlgCtrlID(c);
  // Index -1 stands for an empty combo field: there is no item to ask for data, so 0 is passed,
  // and the item id becomes the all-ones UINT that Win32 uses for no item.
  const auto data = index >= 0 ? static_cast<ULONG_PTR>(SendMessageW(c, form.data_message,
                                                                     static_cast<WPARAM>(index), 0))
                               : 0;
  DRAWITEMSTRUCT item{form.owner_type,
                      static_cast<UINT>(id),
                      static_cast<UINT>(index),
                      ODA_DRAWENTIRE,
                      state | (IsWindowEnabled(c) ? 0u : ODS_DISABLED),
                      c,
                      dc,
                      rect,
                      data};
  // The message is sent, not posted: `item` lives on this stack frame, and the owner must have
  // finished drawing before the capture is ended below.
  SendMessageW(GetParent(c), WM_DRAWITEM, static_cast<WPARAM>(id), reinterpret_cast<LPARAM>(&item));
  std::u16string drawn;
  // Past this point the item's own text is no longer a fallback: an owner that draws no text gives
  // an empty result.
  for (const std::u16string& text : provider->end_text_capture(dc)) {
    const size_t b = text.find_first_not_of(u' ');
    if (b == std::u16string::npos) continue;
    // For "  Red " the first non-blank is at 2 and the last at 4, so 3 characters are kept. With a
    // second text "5 " the result is Red | 5. Texts of blanks alone were skipped above and leave
    // no separator.
    drawn += (drawn.empty() ? u"" : u" | ") + text.substr(b, text.find_last_not_of(u' ') + 1 - b);
  }
  return drawn;
}

// What a drop-down list's field shows: the selected item as its owner
// draws it in the field, else its text.
std::u16string ComboFieldText(HWND c, int sel) {
  // With `sel` at -1 the length request fails in ItemText, and the field reads as empty.
  if (!OwnerDrawn(c, kComboItems)) return OwnText(c, kComboItems, sel);
  RECT field{};
  GetClientRect(c, &field);
  // The owner draws beside the drop button, not under it. The clamp keeps a combo box narrower
  // than its button from giving a rectangle with right before left.
  field.right = std::max<LONG>(field.left, field.right - kComboButtonWidth);
  return DrawnText(c, kComboItems, sel, field, ODS_COMBOBOXEDIT);
}

}  // namespace

// Returns the item's own text unless the control is owner-drawn and the index names an item. A
// combo box needs an explicit range test for that; for a list box the failing rectangle request
// serves as the test.
std::u16string DrawnItemText(HWND c, int index) {
  const ItemForm& form = ItemFormOf(c);
  const std::u16string own = OwnText(c, form, index);
  if (!OwnerDrawn(c, form)) return own;
  RECT rect{};
  if (&form == &kComboItems) {
    // As the dropped list draws it: the field's width, the item's height.
    if (index < 0 || index >= static_cast<int>(SendMessageW(c, CB_GETCOUNT, 0, 0))) return own;
    GetClientRect(c, &rect);
    rect.top = 0;
    // A client area 120 wide with an item height of 18 gives the rectangle 0, 0, 120, 18, whatever
    // the height of the field itself.
    rect.bottom =
        static_cast<LONG>(SendMessageW(c, CB_GETITEMHEIGHT, static_cast<WPARAM>(index), 0));
  } else if (SendMessageW(c, LB_GETITEMRECT, static_cast<WPARAM>(index),
                          reinterpret_cast<LPARAM>(&rect)) == LB_ERR) {
    return own;
  }
  // The item is drawn as selected even when `index` is not the current selection, so an owner that
  // words selected items differently shows that wording here.
  return DrawnText(c, form, index, rect, ODS_SELECTED);
}

namespace {

// With nothing selected the text is empty and the owner is not asked to draw.
std::string ListValue(HWND c) {
  const int sel = static_cast<int>(SendMessageW(c, LB_GETCURSEL, 0, 0));
  const int count = static_cast<int>(SendMessageW(c, LB_GETCOUNT, 0, 0));
  // An owner-drawn list's item reads as its owner draws it.
  return Selection(sel, count, sel < 0 ? u"" : DrawnItemText(c, sel), ListView(c, count));
}

std::string ComboValue(HWND c) {
  const int sel = static_cast<int>(SendMessageW(c, CB_GETCURSEL, 0, 0));
  const int count = static_cast<int>(SendMessageW(c, CB_GETCOUNT, 0, 0));
  // A drop-down combo shows its edit's text, which the user may have typed.
  if ((GetWindowLongW(c, GWL_STYLE) & 3) != CBS_DROPDOWNLIST) {
    // Simple combo boxes come here too, as the two low style bits are compared as one number.
    // Typed text need not match an item, so sel=-1 can stand beside a non-empty text.
    std::u16string text(static_cast<size_t>(GetWindowTextLengthW(c)) + 1, u'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(c, text.data(), static_cast<int>(text.size()))));
    return Selection(sel, count, text);
  }
  // An empty field shows its cue, if any; an owner-drawn one reads as its
  // owner draws it.
  if (sel < 0 && !OwnerDrawn(c, kComboItems)) {
    // The word cue before the text tells a prompt from a chosen item: sel=-1 of=3 cue "Pick one".
    const std::u16string cue = ComboCue(c);
    if (!cue.empty()) return Selection(sel, count, cue, "cue ");
  }
  return Selection(sel, count, ComboFieldText(c, sel));
}

std::string RangeValue(int pos, int min, int max) {
  return "pos=" + std::to_string(pos) + " range=" + std::to_string(min) + ".." +
         std::to_string(max);
}

std::string ScrollValue(HWND c) {
  // The size and mask must be filled in before sending, as they tell the control what to return.
  // The remaining fields start at 0, so a control that does not answer reads as pos=0 range=0..0.
  SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_POS, 0, 0, 0, 0, 0};
  SendMessageW(c, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&info));
  return RangeValue(info.nPos, info.nMin, info.nMax);
}

std::string TrackValue(HWND c) {
  return RangeValue(static_cast<int>(SendMessageW(c, TBM_GETPOS, 0, 0)),
                    static_cast<int>(SendMessageW(c, TBM_GETRANGEMIN, 0, 0)),
                    static_cast<int>(SendMessageW(c, TBM_GETRANGEMAX, 0, 0)));
}

std::string TabValue(HWND c) {
  const int sel = static_cast<int>(SendMessageW(c, TCM_GETCURSEL, 0, 0));
  std::u16string caption(kMaxCaption, u'\0');
  TCITEMW item{};
  item.mask = TCIF_TEXT;
  item.pszText = caption.data();
  item.cchTextMax = static_cast<int>(caption.size());
  if (sel < 0 ||
      !SendMessageW(c, TCM_GETITEMW, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&item)))
    caption[0] = 0;
  // Cuts at the first terminator. If the control filled the whole buffer without one, c_str still
  // ends the string, so the length cannot run past kMaxCaption.
  caption.resize(std::char_traits<char16_t>::length(caption.c_str()));
  return Selection(sel, static_cast<int>(SendMessageW(c, TCM_GETITEMCOUNT, 0, 0)), caption);
}

std::string TreeValue(HWND c) {
  return "items=" + std::to_string(SendMessageW(c, TVM_GETCOUNT, 0, 0));
}

// The selected row and its first column's text.
std::string ListViewValue(HWND c) {
  // Starting from -1 searches from before the first row, so with several rows selected the lowest
  // one is reported.
  const int sel =
      static_cast<int>(SendMessageW(c, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  std::u16string text(kMaxCaption, u'\0');
  // The zeroed subitem index selects the first column.
  LVITEMW item{};
  item.pszText = text.data();
  item.cchTextMax = static_cast<int>(text.size());
  if (sel < 0 || SendMessageW(c, LVM_GETITEMTEXTW, static_cast<WPARAM>(sel),
                              reinterpret_cast<LPARAM>(&item)) <= 0)
    text[0] = 0;
  text.resize(std::char_traits<char16_t>::length(text.c_str()));
  return Selection(sel, static_cast<int>(SendMessageW(c, LVM_GETITEMCOUNT, 0, 0)), text);
}

struct ValueForm {
  const char* cls;
  const char* kind;
  std::string (*value)(HWND);
};

constexpr ValueForm kForms[] = {
    {"EDIT", "edit", EditValue},
    {"LISTBOX", "listbox", ListValue},
    {"COMBOBOX", "combobox", ComboValue},
    {"SCROLLBAR", "scrollbar", ScrollValue},
    {"msctls_trackbar32", "trackbar", TrackValue},
    {"SysTabControl32", "tab", TabValue},
    {"SysTreeView32", "tree", TreeValue},
    {"SysListView32", "listview", ListViewValue},
};

// Compares without case and returns a pointer into the static table, so it stays valid; null means
// the caller keeps its general description.
const ValueForm* FormOf(const std::string& cls) {
  for (const ValueForm& f : kForms)
    if (platform::user::SameName(Utf8ToUtf16(cls), Utf8ToUtf16(f.cls))) return &f;
  return nullptr;
}

// The dash keeps the name's place in the line when no naming function was given, so the later
// fields do not shift.
std::string Name(const NameFn& name_of, int dialog, int control) {
  return name_of ? name_of(dialog, control) : "-";
}

}  // namespace

// Control -1 asks the naming function for the dialog's own name instead of a control's.
std::string DialogLine(HWND dialog, const NameFn& name_of) {
  const int id = DialogTemplateId(dialog);
  return (IsSheetPage(dialog) ? "page " : "dialog ") + std::to_string(id) + " " +
         Name(name_of, id, -1) + " " + Text(dialog);
}

std::string SheetLine(HWND sheet, const std::string& kind) {
  return "sheet " + kind + " " + Text(sheet);
}

std::vector<std::string> DescribeSheet(HWND sheet, const std::string& kind,
                                       const std::vector<HWND>& controls, const NameFn& name_of) {
  std::vector<std::string> out{SheetLine(sheet, kind)};
  HWND page = SheetCurrentPage(sheet);
  // Controls named by the caller are listed directly under the sheet line, without a page line.
  // With none named and no current page, the sheet line stands alone.
  if (!controls.empty() || page == nullptr) {
    for (HWND c : controls) out.push_back(ControlLine(c, name_of));
    return out;
  }
  // The empty control list makes DescribeDialog report the page line and the page's direct
  // children.
  for (std::string& line : DescribeDialog(page, {}, name_of)) out.push_back(std::move(line));
  return out;
}

ControlFacts ControlFactsOf(HWND c, const NameFn& name_of) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
  const std::string cls = ClassNameOf(c);
  ControlFacts facts;
  // These are the defaults for a class not recognised below: a plain window with its quoted text.
  facts.kind = "window";
  facts.value = Text(c);
  if (cls == "BUTTON") {
    // The button type is a number in the low bits, not a set of flags, so it must be masked and
    // compared whole: BS_AUTOCHECKBOX is 3, which shares bits with BS_DEFPUSHBUTTON (1) and
    // BS_CHECKBOX (2).
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        facts.kind = "checkbox";
        break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        facts.kind = "radio";
        break;
      case BS_GROUPBOX:
        facts.kind = "groupbox";
        break;
      default:
        facts.kind = "button";
    }
    if (facts.kind == "checkbox" || facts.kind == "radio") {
      const LRESULT check = SendMessageW(c, BM_GETCHECK, 0, 0);
      facts.value = std::string(check == BST_CHECKED         ? "checked"
                                : check == BST_INDETERMINATE ? "indeterminate"
                                                             : "unchecked") +
                    " " + facts.value;
    }
  } else if (cls == "STATIC") {
    const DWORD type = style & SS_TYPEMASK;
    facts.kind = type == SS_ICON || type == SS_BITMAP ? "picture" : "static";
  } else if (const ValueForm* form = FormOf(cls)) {
    facts.kind = form->kind;
    facts.value = form->value(c);
  }
  facts.id = GetDlgCtrlID(c);
  // Control ids are unique only within their dialog, so the name is looked up with the parent's
  // template id as well.
  facts.name = Name(name_of, DialogTemplateId(GetParent(c)), facts.id);
  // Shown as the picture shows it: not a window laid out with no size or
  // outside its dialog.
  facts.shown = IsWindowDrawn(c);
  facts.enabled = IsWindowEnabled(c) != FALSE;
  // A combo's edit has the focus for it.
  facts.focus = GetFocus() != nullptr && (GetFocus() == c || IsChild(c, GetFocus()));
  return facts;
}

// The value goes last because it may contain blanks. A focused check box 7 without a name reads:
// control 7 checkbox - shown,enabled,focus checked "Save".
std::string ControlLine(const ControlFacts& facts) {
  std::string state = facts.shown ? "shown" : "hidden";
  state += facts.enabled ? ",enabled" : ",disabled";
  if (facts.focus) state += ",focus";
  return "control " + std::to_string(facts.id) + " " + facts.kind + " " + facts.name + " " +
         state + " " + facts.value;
}

std::string ControlLine(HWND c, const NameFn& name_of) {
  return ControlLine(ControlFactsOf(c, name_of));
}

std::vector<std::string> DescribeDialog(HWND dialog, const std::vector<HWND>& controls,
                                        const NameFn& name_of) {
  std::vector<std::string> out{DialogLine(dialog, name_of)};
  if (!controls.empty()) {
    for (HWND c : controls) out.push_back(ControlLine(c, name_of));
    return out;
  }
  // Walks the direct children in z-order, hidden ones included; windows nested inside a control
  // get no line of their own.
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back(ControlLine(c, name_of));
  return out;
}

}  // namespace platform::user
