// The lines a run prints for a dialog and its controls:
//   dialog ID NAME "CAPTION"
//   control ID CLASS NAME STATE VALUE
// CLASS button|checkbox|radio|groupbox|static|picture|window; STATE
// shown|hidden,enabled|disabled[,focus]; VALUE "TEXT", or for check boxes
// and radio buttons checked|unchecked|indeterminate "TEXT"; lists and
// combos sel=N of=M ... "TEXT" (a combo with none selected and a cue:
// sel=-1 of=M cue "CUE"). Controls in
// z-order. NAME comes from the identifier names ("-" when none).
#ifndef PLATFORM_USER_WINDOW_REPORT_H_
#define PLATFORM_USER_WINDOW_REPORT_H_

#include <functional>
#include <string>
#include <vector>

#include "platform/user/user_types.h"

namespace platform::user {

// A property sheet's lines:
//   sheet KIND "CAPTION"
//   page ID NAME "CAPTION"   (the current page; pages print "page", not "dialog")
// then its controls (or only the controls given, of the page or the frame).
// The identifier name of a control of a dialog, or of the dialog itself
// (control -1); "-" when none. A null function names nothing.
using NameFn = std::function<std::string(int dialog_id, int control_id)>;

std::string DialogLine(HWND dialog, const NameFn& name_of);
// What the owner of an owner-drawn list or combo box draws for item
// `index` of its list: the texts its WM_DRAWITEM draws (the item selected)
// on a context that only keeps them, each without its padding, joined by
// " | "; the item's own text without the drawing layer. An owner-drawn
// list's line prints its selected item so (a combo's, its selection field
// as drawn there), and a script's select finds an item by it.
std::u16string DrawnItemText(HWND list_or_combo, int index);
// What a control's line says, as values: its line is printed from them, and
// a reader takes them from here rather than re-splitting the line.
struct ControlFacts {
  int id = 0;
  std::string kind;  // CLASS
  std::string name;  // NAME; "-" when none
  bool shown = false;
  bool enabled = false;
  bool focus = false;
  std::string value;  // VALUE, all of it as printed
};
ControlFacts ControlFactsOf(HWND control, const NameFn& name_of);
// "control ID CLASS NAME STATE VALUE" of `facts`.
std::string ControlLine(const ControlFacts& facts);
std::string ControlLine(HWND control, const NameFn& name_of);
// The dialog line, then a line per child (or per control given).
std::vector<std::string> DescribeDialog(HWND dialog, const std::vector<HWND>& controls,
                                        const NameFn& name_of);
std::string SheetLine(HWND sheet, const std::string& kind);
std::vector<std::string> DescribeSheet(HWND sheet, const std::string& kind,
                                       const std::vector<HWND>& controls, const NameFn& name_of);

}  // namespace platform::user

#endif  // PLATFORM_USER_WINDOW_REPORT_H_
