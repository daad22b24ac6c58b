// The module's message boxes: one operation builds a box's text from the
// resource library's strings (a text before, the message with its inserts,
// a text after) with the printer name as caption, and a few wrappers give
// the common shapes. Also the system's text for an error code, and the
// modeless progress window of long setup steps (the wait window of the
// module's operations table).
//
// Every message operation answers the MessageBox result (the id of the
// button pressed), or 0 when nothing was shown.
//
// Thread safety: the thread that owns the sheet or runs the printer event.
#ifndef UI64_CORE_UI_MESSAGE_BOX_H_
#define UI64_CORE_UI_MESSAGE_BOX_H_

#include <cstdint>

#include "platform/base/win_types.h"
#include "platform/user/user_types.h"

struct StgContext;

inline constexpr uint16_t kUiInsertNone = 0;
inline constexpr uint16_t kUiInsertText = 1;     // insert: one wide string
inline constexpr uint16_t kUiInsertNumbers = 2;  // insert: insert_count u16 numbers

// One message, filled by the caller.
struct UiMessageRequest {
  uint16_t message_id = 0;
  uint16_t caption_id = 0;  // 0: the printer name
  uint16_t style = 0;       // MB_... buttons and icon
  uint16_t extra_style = 0;
  LPCWSTR prefix = nullptr;  // followed by a blank line
  uint16_t insert_kind = kUiInsertNone;
  uint16_t insert_count = 0;
  const void* insert = nullptr;
  LPCWSTR suffix = nullptr;  // a blank line before and after it
};

// Characters of a caption and of a loaded message string, terminator
// included.
inline constexpr size_t kUiTitleChars = 261;
inline constexpr size_t kUiMessageChars = 1024;

// The request's box, owned by `owner` as given. Nothing is shown (0) without
// a request, for an insert with kind 0, for numbers with count 0, or when
// memory is short. The message string is a format of the module's
// formatter: kind 1 gives it the text, kind 2 the first `insert_count`
// numbers (1 to 8; any other count only the first).
int UiShowResourceMessage(StgContext* ctx, const UiMessageRequest* request, HWND owner);

// The wrappers: caption the printer name, no prefix or suffix; a null owner
// is the active window.
int UiShowWarningMessage(StgContext* ctx, HWND owner, uint16_t message_id);    // MB_ICONWARNING
int UiShowWarningMessageEx(StgContext* ctx, HWND owner, uint16_t message_id);  // and MB_OKCANCEL
int UiShowWarningMessageBase(StgContext* ctx, HWND owner, uint16_t message_id,
                             uint16_t extra_style);
int UiShowMessageWithInsert(StgContext* ctx, HWND owner, uint16_t message_id, LPCWSTR text);
int UiShowMessageStyled(StgContext* ctx, HWND owner, uint16_t message_id, uint16_t style,
                        uint16_t extra_style);

// The system's text for `code` as a warning with the printer name as
// caption, then `after` (when given) behind a blank line; no box when there
// is no text at all. Always 1.
int UiShowSystemErrorMessage(StgContext* ctx, DWORD code, HWND owner, LPCWSTR after = nullptr);

// The progress window: dialog 4006 of the resource library, owned by the
// active window, titled with the printer name, control 5005 showing string
// `message_id`; left hidden. `unused` has no effect. Null when it cannot be
// made.
inline constexpr uint16_t kUiProgressTemplate = 4006;
inline constexpr uint16_t kUiProgressText = 5005;
HWND UiShowProgressWindow(StgContext* ctx, HWND unused, uint16_t message_id);
// Destroys the progress window; `unused` has no effect.
void UiCloseProgressWindow(void* unused, HWND window);

// The wait-window slots of the module's operations table: the progress
// window with string 7001 ("reading the printer's configuration").
inline constexpr uint16_t kUiWaitMessage = 7001;
HWND UiShowWaitWindow(StgContext* ctx, void* state_record);
void UiCloseWaitWindow(void* state_record, HWND window);

#endif  // UI64_CORE_UI_MESSAGE_BOX_H_
