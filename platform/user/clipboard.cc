/*
 * Keeps one UTF-16 text as the clipboard's content and serves it in two formats, each with its own
 * memory block. SetClipboardData decodes the incoming block into that text, and GetClipboardData
 * builds a missing block from it on demand. The open flag and the opening thread persist between
 * calls, while the mutex covers just the body of each call. The calls that change or hand out
 * blocks therefore need OpenClipboard first, on the same thread, and CloseClipboard afterwards.
 */
#include "platform/user/clipboard.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/base/memory.h"
#include "platform/system/codepage.h"

namespace platform::user {
namespace {

struct Board {
  std::mutex mu;
  bool open = false;
  std::thread::id opener;
  // The content itself; the two blocks below are copies in one format each and may be null while
  // this is set.
  std::optional<std::u16string> text;
  // The blocks handed in or out, freed when the clipboard is emptied.
  HGLOBAL unicode = nullptr;
  HGLOBAL ansi = nullptr;
};

Board& B() {
  static Board* b = new Board();  // never destroyed: used from detach paths
  return *b;
}

// Call with mu held. Handles given out earlier by GetClipboardData die here.
void DropBlocks(Board& b) {
  GlobalFree(b.unicode);
  GlobalFree(b.ansi);
  b.unicode = b.ansi = nullptr;
  b.text.reset();
}

// Ownership goes by thread, not by window. Call with mu held.
bool OpenedHere(Board& b) { return b.open && b.opener == std::this_thread::get_id(); }

// The text of a block, up to its terminator or its end.
std::optional<std::u16string> ReadBlock(UINT format, HANDLE data) {
  const SIZE_T size = GlobalSize(data);
  if (size == 0) return std::nullopt;
  if (format == CF_UNICODETEXT) {
    const auto* p = static_cast<const char16_t*>(data);
    // Rounds down to whole characters: a block of 7 bytes is read as at most 3.
    const size_t n = size / sizeof(char16_t);
    size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::u16string(p, len);
  }
  const auto* p = static_cast<const char*>(data);
  size_t len = 0;
  while (len < size && p[len] != 0) ++len;
  // Converting zero characters returns 0, which the check below would take for a failure, so empty
  // text is answered here.
  if (len == 0) return std::u16string();
  const int n = MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(len), nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::u16string out(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_ACP, 0, p, static_cast<int>(len), out.data(), n);
  return out;
}

HGLOBAL MakeBlock(UINT format, const std::u16string& text) {
  if (format == CF_UNICODETEXT) {
    // The zeroed extra character is the terminator: "ab" takes 6 bytes, of which 4 are copied.
    HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, (text.size() + 1) * sizeof(char16_t));
    if (h != nullptr) std::memcpy(h, text.data(), text.size() * sizeof(char16_t));
    return h;
  }
  const int n = text.empty()
                    ? 0
                    : WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                          nullptr, 0, nullptr, nullptr);
  if (n < 0) return nullptr;
  HGLOBAL h = GlobalAlloc(GMEM_ZEROINIT, static_cast<SIZE_T>(n) + 1);
  if (h != nullptr && n > 0)
    WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                        static_cast<char*>(h), n, nullptr, nullptr);
  return h;
}

bool IsText(UINT format) { return format == CF_TEXT || format == CF_UNICODETEXT; }

}  // namespace

std::optional<std::u16string> ClipboardText() {
  Board& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  return b.text;
}

bool PutClipboardText(std::u16string_view text) {
  if (!OpenClipboard(nullptr)) return false;
  EmptyClipboard();
  Board& b = B();
  {
    // Locked only around the assignment, because the clipboard calls before and after lock the
    // same non-recursive mutex themselves.
    std::lock_guard<std::mutex> lock(b.mu);
    b.text = std::u16string(text);
  }
  CloseClipboard();
  return true;
}

// Skips the opener check, so it also closes a clipboard that another thread holds open.
void ResetClipboard() {
  Board& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  DropBlocks(b);
  b.open = false;
}

}  // namespace platform::user

using platform::user::B;

BOOL OpenClipboard(HWND) {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  // The thread that already has it open is refused too; opens do not nest.
  if (b.open) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  b.open = true;
  b.opener = std::this_thread::get_id();
  return TRUE;
}

BOOL CloseClipboard() {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  if (!platform::user::OpenedHere(b)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  b.open = false;
  return TRUE;
}

BOOL EmptyClipboard() {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  if (!platform::user::OpenedHere(b)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return FALSE;
  }
  platform::user::DropBlocks(b);
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  if (!platform::user::OpenedHere(b)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!platform::user::IsText(format) || data == nullptr) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // Decoded before anything is dropped, so an unreadable block leaves the old content in place and
  // stays the caller's.
  std::optional<std::u16string> text = platform::user::ReadBlock(format, data);
  if (!text) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  platform::user::DropBlocks(b);
  b.text = std::move(text);
  (format == CF_UNICODETEXT ? b.unicode : b.ansi) = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  if (!platform::user::OpenedHere(b)) {
    SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
    return nullptr;
  }
  if (!platform::user::IsText(format) || !b.text) {
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
  }
  // A reference, so a block made here is kept: later calls return the same handle, and DropBlocks
  // frees it.
  HGLOBAL& block = format == CF_UNICODETEXT ? b.unicode : b.ansi;
  if (block == nullptr) block = platform::user::MakeBlock(format, *b.text);
  return block;
}

// Works without opening. Either format is available once there is text, whichever one it arrived
// in.
BOOL IsClipboardFormatAvailable(UINT format) {
  auto& b = B();
  std::lock_guard<std::mutex> lock(b.mu);
  return platform::user::IsText(format) && b.text.has_value() ? TRUE : FALSE;
}
