/*
 * Turns numeric window messages, notification codes and scroll codes into their constant names for
 * traces. Each lookup is a linear search of a constant table, and a number not found there comes
 * back as text in place of a name, so a caller gets a printable string for whatever value it
 * passes. Control codes have a table per control class, because the same number means different
 * things to different controls; the class name passed in picks the table. Nothing here keeps state
 * between calls.
 */
#include "platform/user/message_names.h"

#include <cstdio>

#include "platform/user/control_types.h"
#include "platform/user/prop_sheet.h"

namespace platform::user {
namespace {

// One row of a table. The name points to a string literal, so a pointer returned by Find stays
// valid for the whole program.
struct Named {
  UINT value;
  const char* name;
};

// Every message the window system sends or the driver's dialogs handle.
constexpr Named kMessages[] = {
    {WM_NULL, "WM_NULL"},
    {WM_CREATE, "WM_CREATE"},
    {WM_DESTROY, "WM_DESTROY"},
    {WM_MOVE, "WM_MOVE"},
    {WM_SIZE, "WM_SIZE"},
    {WM_ACTIVATE, "WM_ACTIVATE"},
    {WM_SETFOCUS, "WM_SETFOCUS"},
    {WM_KILLFOCUS, "WM_KILLFOCUS"},
    {WM_ENABLE, "WM_ENABLE"},
    {WM_SETTEXT, "WM_SETTEXT"},
    {WM_GETTEXT, "WM_GETTEXT"},
    {WM_GETTEXTLENGTH, "WM_GETTEXTLENGTH"},
    {WM_PAINT, "WM_PAINT"},
    {WM_CLOSE, "WM_CLOSE"},
    {WM_QUIT, "WM_QUIT"},
    {WM_ERASEBKGND, "WM_ERASEBKGND"},
    {WM_SHOWWINDOW, "WM_SHOWWINDOW"},
    {WM_SETCURSOR, "WM_SETCURSOR"},
    {WM_NEXTDLGCTL, "WM_NEXTDLGCTL"},
    {WM_DRAWITEM, "WM_DRAWITEM"},
    {WM_MEASUREITEM, "WM_MEASUREITEM"},
    {WM_SETFONT, "WM_SETFONT"},
    {WM_GETFONT, "WM_GETFONT"},
    {WM_WINDOWPOSCHANGED, "WM_WINDOWPOSCHANGED"},
    {WM_NOTIFY, "WM_NOTIFY"},
    {WM_HELP, "WM_HELP"},
    {WM_CONTEXTMENU, "WM_CONTEXTMENU"},
    {WM_NCCREATE, "WM_NCCREATE"},
    {WM_NCDESTROY, "WM_NCDESTROY"},
    {WM_NCHITTEST, "WM_NCHITTEST"},
    {WM_NCPAINT, "WM_NCPAINT"},
    {WM_GETDLGCODE, "WM_GETDLGCODE"},
    {WM_KEYDOWN, "WM_KEYDOWN"},
    {WM_KEYUP, "WM_KEYUP"},
    {WM_CHAR, "WM_CHAR"},
    {WM_INITDIALOG, "WM_INITDIALOG"},
    {WM_COMMAND, "WM_COMMAND"},
    {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
    {WM_TIMER, "WM_TIMER"},
    {WM_HSCROLL, "WM_HSCROLL"},
    {WM_VSCROLL, "WM_VSCROLL"},
    {BM_GETCHECK, "BM_GETCHECK"},
    {BM_SETCHECK, "BM_SETCHECK"},
    {BM_GETSTATE, "BM_GETSTATE"},
    {BM_SETSTATE, "BM_SETSTATE"},
    {BM_SETSTYLE, "BM_SETSTYLE"},
    {BM_CLICK, "BM_CLICK"},
    {BM_GETIMAGE, "BM_GETIMAGE"},
    {BM_SETIMAGE, "BM_SETIMAGE"},
    {WM_CTLCOLORBTN, "WM_CTLCOLORBTN"},
    {WM_CTLCOLORDLG, "WM_CTLCOLORDLG"},
    {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"},
    {STM_SETICON, "STM_SETICON"},
    {STM_GETICON, "STM_GETICON"},
    {STM_SETIMAGE, "STM_SETIMAGE"},
    {STM_GETIMAGE, "STM_GETIMAGE"},
    {WM_MOUSEMOVE, "WM_MOUSEMOVE"},
    {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
    {WM_LBUTTONUP, "WM_LBUTTONUP"},
    {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"},
    {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
    {WM_RBUTTONUP, "WM_RBUTTONUP"},
    {WM_RBUTTONDBLCLK, "WM_RBUTTONDBLCLK"},
    {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"},
    {WM_CANCELMODE, "WM_CANCELMODE"},
    {DM_GETDEFID, "DM_GETDEFID"},
    {PSM_SETCURSEL, "PSM_SETCURSEL"},
    {PSM_CHANGED, "PSM_CHANGED"},
    {PSM_UNCHANGED, "PSM_UNCHANGED"},
    {PSM_PRESSBUTTON, "PSM_PRESSBUTTON"},
    {PSM_SETCURSELID, "PSM_SETCURSELID"},
    {PSM_GETCURRENTPAGEHWND, "PSM_GETCURRENTPAGEHWND"},
    {DM_SETDEFID, "DM_SETDEFID"},
    {WM_DELETEITEM, "WM_DELETEITEM"},
    {WM_COMPAREITEM, "WM_COMPAREITEM"},
    {WM_CUT, "WM_CUT"},
    {WM_COPY, "WM_COPY"},
    {WM_PASTE, "WM_PASTE"},
    {WM_CLEAR, "WM_CLEAR"},
    {WM_CTLCOLOREDIT, "WM_CTLCOLOREDIT"},
    {WM_CTLCOLORLISTBOX, "WM_CTLCOLORLISTBOX"},
    {WM_CTLCOLORSCROLLBAR, "WM_CTLCOLORSCROLLBAR"},
    {EM_GETSEL, "EM_GETSEL"},
    {EM_SETSEL, "EM_SETSEL"},
    {EM_REPLACESEL, "EM_REPLACESEL"},
    {EM_LIMITTEXT, "EM_LIMITTEXT"},
    {EM_GETLIMITTEXT, "EM_GETLIMITTEXT"},
    {EM_SETPASSWORDCHAR, "EM_SETPASSWORDCHAR"},
    {EM_GETPASSWORDCHAR, "EM_GETPASSWORDCHAR"},
    {LB_ADDSTRING, "LB_ADDSTRING"},
    {LB_INSERTSTRING, "LB_INSERTSTRING"},
    {LB_DELETESTRING, "LB_DELETESTRING"},
    {LB_RESETCONTENT, "LB_RESETCONTENT"},
    {LB_SETCURSEL, "LB_SETCURSEL"},
    {LB_GETCURSEL, "LB_GETCURSEL"},
    {LB_GETTEXT, "LB_GETTEXT"},
    {LB_GETCOUNT, "LB_GETCOUNT"},
    {LB_GETITEMDATA, "LB_GETITEMDATA"},
    {LB_SETITEMDATA, "LB_SETITEMDATA"},
    {CB_ADDSTRING, "CB_ADDSTRING"},
    {CB_INSERTSTRING, "CB_INSERTSTRING"},
    {CB_DELETESTRING, "CB_DELETESTRING"},
    {CB_RESETCONTENT, "CB_RESETCONTENT"},
    {CB_SETCURSEL, "CB_SETCURSEL"},
    {CB_GETCURSEL, "CB_GETCURSEL"},
    {CB_GETLBTEXT, "CB_GETLBTEXT"},
    {CB_GETCOUNT, "CB_GETCOUNT"},
    {CB_GETITEMDATA, "CB_GETITEMDATA"},
    {CB_SETITEMDATA, "CB_SETITEMDATA"},
    {CB_SHOWDROPDOWN, "CB_SHOWDROPDOWN"},
    {CB_GETDROPPEDSTATE, "CB_GETDROPPEDSTATE"},
    {SBM_SETPOS, "SBM_SETPOS"},
    {SBM_GETPOS, "SBM_GETPOS"},
    {SBM_SETRANGE, "SBM_SETRANGE"},
    {SBM_GETRANGE, "SBM_GETRANGE"},
    {SBM_SETSCROLLINFO, "SBM_SETSCROLLINFO"},
    {SBM_GETSCROLLINFO, "SBM_GETSCROLLINFO"},
    {TCM_INSERTITEMW, "TCM_INSERTITEMW"},
    {TCM_GETCURSEL, "TCM_GETCURSEL"},
    {TCM_SETCURSEL, "TCM_SETCURSEL"},
    {TVM_INSERTITEMW, "TVM_INSERTITEMW"},
    {TVM_DELETEITEM, "TVM_DELETEITEM"},
    {TVM_SELECTITEM, "TVM_SELECTITEM"},
};

// The edit, list box and combo box codes stay in separate tables because their numbers overlap: 4
// is LBN_SETFOCUS from a list box but CBN_KILLFOCUS from a combo box.
constexpr Named kEditCodes[] = {
    {EN_SETFOCUS, "EN_SETFOCUS"}, {EN_KILLFOCUS, "EN_KILLFOCUS"}, {EN_CHANGE, "EN_CHANGE"},
    {EN_UPDATE, "EN_UPDATE"},     {EN_MAXTEXT, "EN_MAXTEXT"},
};
constexpr Named kListCodes[] = {
    {LBN_SELCHANGE, "LBN_SELCHANGE"}, {LBN_DBLCLK, "LBN_DBLCLK"},
    {LBN_SELCANCEL, "LBN_SELCANCEL"}, {LBN_SETFOCUS, "LBN_SETFOCUS"},
    {LBN_KILLFOCUS, "LBN_KILLFOCUS"},
};
constexpr Named kComboCodes[] = {
    {CBN_SELCHANGE, "CBN_SELCHANGE"},   {CBN_DBLCLK, "CBN_DBLCLK"},
    {CBN_SETFOCUS, "CBN_SETFOCUS"},     {CBN_KILLFOCUS, "CBN_KILLFOCUS"},
    {CBN_EDITCHANGE, "CBN_EDITCHANGE"}, {CBN_EDITUPDATE, "CBN_EDITUPDATE"},
    {CBN_DROPDOWN, "CBN_DROPDOWN"},     {CBN_CLOSEUP, "CBN_CLOSEUP"},
    {CBN_SELENDOK, "CBN_SELENDOK"},     {CBN_SELENDCANCEL, "CBN_SELENDCANCEL"},
};
// Scroll bar requests. The trackbar table below uses the same numbers, 0 to 8, so the choice of
// table changes only the name shown: 0 is SB_LINEUP or TB_LINEUP.
constexpr Named kScrollCodes[] = {
    {SB_LINEUP, "SB_LINEUP"},
    {SB_LINEDOWN, "SB_LINEDOWN"},
    {SB_PAGEUP, "SB_PAGEUP"},
    {SB_PAGEDOWN, "SB_PAGEDOWN"},
    {SB_THUMBPOSITION, "SB_THUMBPOSITION"},
    {SB_THUMBTRACK, "SB_THUMBTRACK"},
    {SB_TOP, "SB_TOP"},
    {SB_BOTTOM, "SB_BOTTOM"},
    {SB_ENDSCROLL, "SB_ENDSCROLL"},
};
constexpr Named kTrackCodes[] = {
    {TB_LINEUP, "TB_LINEUP"},
    {TB_LINEDOWN, "TB_LINEDOWN"},
    {TB_PAGEUP, "TB_PAGEUP"},
    {TB_PAGEDOWN, "TB_PAGEDOWN"},
    {TB_THUMBPOSITION, "TB_THUMBPOSITION"},
    {TB_THUMBTRACK, "TB_THUMBTRACK"},
    {TB_TOP, "TB_TOP"},
    {TB_BOTTOM, "TB_BOTTOM"},
    {TB_ENDTRACK, "TB_ENDTRACK"},
};
// WM_NOTIFY codes of several control kinds can share one table, since the common controls take
// their codes from separate ranges; no class name is needed to tell them apart.
constexpr Named kNotifyCodes[] = {
    {TCN_SELCHANGE, "TCN_SELCHANGE"},
    {TCN_SELCHANGING, "TCN_SELCHANGING"},
    {TVN_SELCHANGINGW, "TVN_SELCHANGINGW"},
    {TVN_SELCHANGEDW, "TVN_SELCHANGEDW"},
    {LVN_ITEMCHANGING, "LVN_ITEMCHANGING"},
    {LVN_ITEMCHANGED, "LVN_ITEMCHANGED"},
    {NM_CLICK, "NM_CLICK"},
    {PSN_SETACTIVE, "PSN_SETACTIVE"},
    {PSN_KILLACTIVE, "PSN_KILLACTIVE"},
    {PSN_APPLY, "PSN_APPLY"},
    {PSN_RESET, "PSN_RESET"},
    {PSN_HELP, "PSN_HELP"},
    {PSN_QUERYCANCEL, "PSN_QUERYCANCEL"},
};

// Takes the table by reference so that its length N is deduced and the loop cannot run past the
// end. The first row with the value wins; a WORD code widens to UINT without changing.
template <size_t N>
const char* Find(const Named (&table)[N], UINT value) {
  for (const Named& n : table)
    if (n.value == value) return n.name;
  // Null means not in the table; the callers turn it into a number.
  return nullptr;
}

}  // namespace

// The table is searched before the ranges are tried, because many control messages lie above
// WM_USER. TCM_INSERTITEMW (0x133E) would otherwise read as "WM_USER+3902".
std::string MessageName(UINT message) {
  for (const Named& n : kMessages)
    if (n.value == message) return n.name;
  // Large enough for every format below: the longest result, such as "WM_USER+31743", has 13
  // characters.
  char buf[24];
  // The bare value is handled apart so that it does not read "WM_APP+0".
  if (message == WM_APP) return "WM_APP";
  // Message numbers from 0xC000 belong to RegisterWindowMessage and have no fixed offset, so they
  // go to the hexadecimal form. 0x8005 gives "WM_APP+5".
  if (message >= WM_APP && message < 0xC000) {
    std::snprintf(buf, sizeof buf, "WM_APP+%u", message - WM_APP);
  } else if (message > DM_SETDEFID && message < WM_APP) {
    // DM_GETDEFID and DM_SETDEFID are WM_USER and WM_USER+1 and were found in the table, so the
    // first value to arrive here is 0x0402, shown as "WM_USER+2".
    std::snprintf(buf, sizeof buf, "WM_USER+%u", message - WM_USER);
  } else {
    // System messages without a row and registered messages: 0x001C gives "0x001C". %04X pads to
    // four digits but does not cut a larger value.
    std::snprintf(buf, sizeof buf, "0x%04X", message);
  }
  return buf;
}

// The class name is compared exactly and in upper case. Any other spelling or class falls through
// to the number at the end.
std::string NotificationName(const std::string& class_name, WORD code) {
  if (class_name == "BUTTON") {
    // There is no default: an unknown button code leaves the switch and reaches the return at the
    // end.
    switch (code) {
      case BN_CLICKED:
        return "BN_CLICKED";
      case BN_DBLCLK:
        return "BN_DBLCLK";
      case BN_SETFOCUS:
        return "BN_SETFOCUS";
      case BN_KILLFOCUS:
        return "BN_KILLFOCUS";
    }
  } else if (class_name == "STATIC") {
    // A static's codes overlap with a button's, 0 being both STN_CLICKED and BN_CLICKED, so the
    // class has to be tested first.
    if (code == STN_CLICKED) return "STN_CLICKED";
    if (code == STN_DBLCLK) return "STN_DBLCLK";
  } else if (const char* name = class_name == "EDIT"       ? Find(kEditCodes, code)
                                : class_name == "LISTBOX"  ? Find(kListCodes, code)
                                : class_name == "COMBOBOX" ? Find(kComboCodes, code)
                                                           : nullptr) {
    // Reached only when the class has a table and the code is in it; a null name skips this
    // branch.
    return name;
  }
  return std::to_string(code);
}

// Only the trackbar class selects the TB_ names. Every other class, an empty one included, gets
// the SB_ names.
std::string ScrollCodeName(const std::string& class_name, WORD code) {
  const char* name =
      class_name == "msctls_trackbar32" ? Find(kTrackCodes, code) : Find(kScrollCodes, code);
  return name != nullptr ? name : std::to_string(code);
}

std::string NotifyCodeName(UINT code) {
  const char* name = Find(kNotifyCodes, code);
  // Notification codes are negative numbers carried in a UINT. The cast shows 0xFFFFFFFD as "-3"
  // instead of 4294967293.
  return name != nullptr ? name : std::to_string(static_cast<int>(code));
}

}  // namespace platform::user
