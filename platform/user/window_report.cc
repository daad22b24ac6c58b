#include "platform/user/window_report.h"

#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

std::string Text(HWND w) {
  const int n = GetWindowTextLengthW(w);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(w, text.data(), n + 1)));
  return Quoted(text);
}

std::string Name(const NameFn& name_of, int dialog, int control) {
  return name_of ? name_of(dialog, control) : "-";
}

}  // namespace

std::string DialogLine(HWND dialog, const NameFn& name_of) {
  const int id = DialogTemplateId(dialog);
  return "dialog " + std::to_string(id) + " " + Name(name_of, id, -1) + " " + Text(dialog);
}

std::string ControlLine(HWND c, const NameFn& name_of) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(c, GWL_STYLE));
  const std::string cls = ClassNameOf(c);
  std::string kind = "window";
  std::string value = Text(c);
  if (cls == "BUTTON") {
    switch (style & BS_TYPEMASK) {
      case BS_CHECKBOX:
      case BS_AUTOCHECKBOX:
      case BS_3STATE:
      case BS_AUTO3STATE:
        kind = "checkbox";
        break;
      case BS_RADIOBUTTON:
      case BS_AUTORADIOBUTTON:
        kind = "radio";
        break;
      case BS_GROUPBOX:
        kind = "groupbox";
        break;
      default:
        kind = "button";
    }
    if (kind == "checkbox" || kind == "radio") {
      const LRESULT check = SendMessageW(c, BM_GETCHECK, 0, 0);
      value = std::string(check == BST_CHECKED         ? "checked"
                          : check == BST_INDETERMINATE ? "indeterminate"
                                                       : "unchecked") +
              " " + value;
    }
  } else if (cls == "STATIC") {
    const DWORD type = style & SS_TYPEMASK;
    kind = type == SS_ICON || type == SS_BITMAP ? "picture" : "static";
  }
  const int id = GetDlgCtrlID(c);
  const int dialog = DialogTemplateId(GetParent(c));
  std::string state = IsWindowVisible(c) ? "shown" : "hidden";
  state += IsWindowEnabled(c) ? ",enabled" : ",disabled";
  if (GetFocus() == c) state += ",focus";
  return "control " + std::to_string(id) + " " + kind + " " + Name(name_of, dialog, id) + " " +
         state + " " + value;
}

std::vector<std::string> DescribeDialog(HWND dialog, const std::vector<HWND>& controls,
                                        const NameFn& name_of) {
  std::vector<std::string> out{DialogLine(dialog, name_of)};
  if (!controls.empty()) {
    for (HWND c : controls) out.push_back(ControlLine(c, name_of));
    return out;
  }
  for (HWND c = GetWindow(dialog, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT))
    out.push_back(ControlLine(c, name_of));
  return out;
}

}  // namespace platform::user
