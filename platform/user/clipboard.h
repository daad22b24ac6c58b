// The clipboard of the process: one text, readable as CF_UNICODETEXT or as
// CF_TEXT (through the ANSI code page), and written as either.
//
// A window opens it (OpenClipboard), empties it to own it, puts data
// (SetClipboardData takes the GlobalAlloc block: the clipboard frees it when
// it is emptied) and closes it. A second OpenClipboard while it is open
// fails with ERROR_ACCESS_DENIED; the data calls on a closed clipboard fail
// with ERROR_CLIPBOARD_NOT_OPEN. Only text formats are kept; others fail
// with ERROR_NOT_SUPPORTED. A block is read only up to its size: a text
// without a terminator inside its block ends at the block's end.
//
// Thread safe; the blocks GetClipboardData returns stay the clipboard's and
// live until it is emptied.
#ifndef PLATFORM_USER_CLIPBOARD_H_
#define PLATFORM_USER_CLIPBOARD_H_

#include <optional>
#include <string>

#include "platform/user/user_types.h"

inline constexpr UINT CF_TEXT = 1;
inline constexpr UINT CF_UNICODETEXT = 13;
inline constexpr DWORD ERROR_CLIPBOARD_NOT_OPEN = 1418;
inline constexpr DWORD ERROR_NOT_FOUND = 1168;

BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
HANDLE SetClipboardData(UINT format, HANDLE data);
HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

namespace platform::user {
// The text on the clipboard (nullopt when it holds none), and a text put
// there at once, as a control's copy or the script's `clipboard` step do
// (open, empty, set, close). False when another holds it open.
std::optional<std::u16string> ClipboardText();
bool PutClipboardText(std::u16string_view text);
// Empties and closes it (a run's or a test's end).
void ResetClipboard();
}  // namespace platform::user

#endif  // PLATFORM_USER_CLIPBOARD_H_
