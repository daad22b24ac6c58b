#include "platform/user/message_names.h"

#include <cstdio>

namespace platform::user {
namespace {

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
    {DM_GETDEFID, "DM_GETDEFID"},
    {DM_SETDEFID, "DM_SETDEFID"},
};

}  // namespace

std::string MessageName(UINT message) {
  for (const Named& n : kMessages)
    if (n.value == message) return n.name;
  char buf[24];
  if (message == WM_APP) return "WM_APP";
  if (message >= WM_APP && message < 0xC000) {
    std::snprintf(buf, sizeof buf, "WM_APP+%u", message - WM_APP);
  } else if (message > DM_SETDEFID && message < WM_APP) {
    std::snprintf(buf, sizeof buf, "WM_USER+%u", message - WM_USER);
  } else {
    std::snprintf(buf, sizeof buf, "0x%04X", message);
  }
  return buf;
}

std::string NotificationName(const std::string& class_name, WORD code) {
  if (class_name == "BUTTON") {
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
    if (code == STN_CLICKED) return "STN_CLICKED";
    if (code == STN_DBLCLK) return "STN_DBLCLK";
  }
  return std::to_string(code);
}

}  // namespace platform::user
