/*
 * Answers message boxes from the input source instead of showing them, and records boxes, beeps
 * and help calls as text events. A table of box kinds supplies the buttons, the word for the event
 * and the fallback answer; MessageBoxW and BoxButtons both look types up in it. A second table
 * links answer ids to words in both directions.
 */
#include "platform/user/message_box.h"

#include <algorithm>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/user/message_queue.h"
#include "platform/user/ui_events.h"
#include "platform/user/window.h"

namespace platform::user {
namespace {

// `cancel` is the answer used when the source gives no usable one. In each row it is also one of
// `buttons`, so the fallback is an answer the box really offers.
struct BoxKind {
  UINT type;
  const char* word;
  std::vector<int> buttons;
  int cancel;
};

// Built on first use and kept until exit, so MessageBoxW can hold a pointer into it.
const std::vector<BoxKind>& Kinds() {
  static const std::vector<BoxKind> kinds = {
      {MB_OK, "ok", {IDOK}, IDOK},
      {MB_OKCANCEL, "okcancel", {IDOK, IDCANCEL}, IDCANCEL},
      {MB_ABORTRETRYIGNORE, "abortretryignore", {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
      {MB_YESNOCANCEL, "yesnocancel", {IDYES, IDNO, IDCANCEL}, IDCANCEL},
      {MB_YESNO, "yesno", {IDYES, IDNO}, IDNO},
      {MB_RETRYCANCEL, "retrycancel", {IDRETRY, IDCANCEL}, IDCANCEL},
  };
  return kinds;
}

const char* IconWord(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      return "error";
    case MB_ICONQUESTION:
      return "question";
    case MB_ICONEXCLAMATION:
      return "warning";
    case MB_ICONASTERISK:
      return "information";
  }
  return "none";
}

// Indexed by answer id, IDOK (1) to IDNO (7), so the order must follow the ids. Slot 0 only fills
// the gap.
constexpr const char* kAnswerWords[] = {"",      "ok",     "cancel", "abort",
                                        "retry", "ignore", "yes",    "no"};

const char* HelpWord(UINT command) {
  switch (command) {
    case HELP_CONTEXT:
      return "context";
    case HELP_QUIT:
      return "quit";
    case HELP_CONTENTS:
      return "contents";
    case HELP_CONTEXTPOPUP:
      return "popup";
    case HELP_FINDER:
      return "finder";
    case HELP_CONTEXTMENU:
      return "contextmenu";
    case HELP_WM_HELP:
      return "wm_help";
  }
  return nullptr;
}

}  // namespace

// Looks at the type bits alone, so icon and other flags make no difference. A type outside the
// table gives an empty list.
std::vector<int> BoxButtons(UINT type) {
  for (const BoxKind& k : Kinds())
    if (k.type == (type & MB_TYPEMASK)) return k.buttons;
  return {};
}

std::string AnswerWord(int answer) {
  // The range test keeps any other id from indexing past the table.
  return answer >= IDOK && answer <= IDNO ? kAnswerWords[answer] : "";
}

int AnswerId(std::string_view word) {
  // Starts at IDOK to pass over slot 0; a result of 0 therefore means an unknown word.
  for (int id = IDOK; id <= IDNO; ++id)
    if (word == kAnswerWords[id]) return id;
  return 0;
}

}  // namespace platform::user

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  const platform::user::BoxKind* kind = nullptr;
  for (const auto& k : platform::user::Kinds())
    if (k.type == (type & MB_TYPEMASK)) kind = &k;
  // Both refusals return before the source is asked, so they use up no answer and record no event.
  // When type and owner are both bad, the type decides the error.
  if (kind == nullptr || (owner != nullptr && !IsWindow(owner))) {
    SetLastError(kind == nullptr ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const std::u16string body = text == nullptr ? u"" : text;
  const std::u16string title = caption == nullptr ? u"Error" : caption;
  platform::user::InputSource* source = platform::user::CurrentInputSource();
  int answer = -1;
  if (source != nullptr && !source->Failed())
    answer = source->AnswerBox(title, body, kind->buttons);
  // Catches -1 as well as an id this box has no button for. With MB_YESNO and a failed source the
  // answer becomes IDNO; with no source at all it is 0, recorded as "none".
  if (std::find(kind->buttons.begin(), kind->buttons.end(), answer) == kind->buttons.end()) {
    answer = kind->cancel;
    if (source == nullptr) {
      SetLastError(ERROR_NOT_SUPPORTED);
      answer = 0;
    }
  }
  platform::user::RecordEvent("msgbox " + platform::user::Quoted(title) + " " +
                              platform::user::IconWord(type) + "," + kind->word + " " +
                              platform::user::Quoted(body) + " -> " +
                              (answer == 0 ? "none" : platform::user::AnswerWord(answer)));
  return answer;
}

BOOL MessageBeep(UINT /*type*/) {
  platform::user::RecordEvent("beep");
  return TRUE;
}

BOOL WinHelpW(HWND /*window*/, LPCWSTR file, UINT command, ULONG_PTR data) {
  const char* word = platform::user::HelpWord(command);
  // Only HELP_QUIT may come without a file. A refused call leaves no event.
  if (word == nullptr || (file == nullptr && command != HELP_QUIT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The id lists of HELP_WM_HELP and HELP_CONTEXTMENU are pointers: their
  // first control's context id is shown.
  std::string shown = std::to_string(data);
  if (command == HELP_WM_HELP || command == HELP_CONTEXTMENU) {
    const auto* ids = reinterpret_cast<const DWORD*>(data);
    // The list holds pairs of control id and context id, so {1001, 52, 0, 0} shows 52. A list that
    // is not null must have at least two entries.
    shown = ids == nullptr ? "-" : std::to_string(ids[1]);
  }
  platform::user::RecordEvent("help " + platform::user::Quoted(file == nullptr ? u"" : file) + " " +
                              word + " " + shown);
  return TRUE;
}
