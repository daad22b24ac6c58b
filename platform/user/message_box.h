// Message boxes answered from the input script, and the calls that would
// make a sound or open a help viewer, recorded as events (ui_events.h):
//   msgbox "CAPTION" ICON,BUTTONS "TEXT" -> ANSWER
//   beep
//   help "FILE" COMMAND DATA
// ICON is error, question, warning, information or none; BUTTONS ok,
// okcancel, abortretryignore, yesnocancel, yesno or retrycancel; ANSWER the
// button's word (ok, cancel, abort, retry, ignore, yes, no).
//
// A box takes the script's queued answer, which must be one of its buttons.
// Without one (or without a run) it gives its cancel value: IDCANCEL when it
// has a Cancel button, else IDOK for MB_OK, IDNO for MB_YESNO, IDABORT for
// MB_ABORTRETRYIGNORE; a run fails at that point.
#ifndef PLATFORM_USER_MESSAGE_BOX_H_
#define PLATFORM_USER_MESSAGE_BOX_H_

#include <string>
#include <vector>

#include "platform/user/user_types.h"

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL MessageBeep(UINT type);
BOOL WinHelpW(HWND window, LPCWSTR file, UINT command, ULONG_PTR data);

namespace platform::user {
// The buttons of a box type in their order; empty for a type not known.
std::vector<int> BoxButtons(UINT type);
// "ok", "cancel", ... for IDOK...; "" for another value.
std::string AnswerWord(int answer);
// IDOK... for "ok", ...; 0 for another word.
int AnswerId(std::string_view word);
}  // namespace platform::user

#endif  // PLATFORM_USER_MESSAGE_BOX_H_
