/*
 * Assembles the text of a message box in heap buffers and shows it. The wrappers fill a request
 * through Wrapped; UiShowResourceMessage sizes the buffers from it, loads the message string, runs
 * it through the module's formatter when there is an insert, and joins prefix, message and suffix.
 * The system error path builds its own string and shares the caption code. The progress window
 * borrows the text buffer of the context's state block instead, and whoever receives the window
 * closes it.
 */
#include "ui64/core/ui_message_box.h"

#include <span>
#include <string>

#include "common/env/printer_names.h"
#include "common/env/resource_strings.h"
#include "common/stg/context.h"
#include "platform/base/error_text.h"
#include "platform/base/memory.h"
#include "platform/base/wstr.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "ui64/core/ui_context.h"
#include "ui64/core/ui_message_format.h"

namespace {

// 2048 bytes are 1024 two-byte characters, the longest message string with its terminator.
constexpr size_t kBaseBytes = 2048;
constexpr size_t kNumberShareBytes = 32;
constexpr size_t kMaxNumbers = 8;
constexpr WCHAR kBreak[] = u"\r\n\r\n";

size_t Length(LPCWSTR text) { return text == nullptr ? 0 : WStrLen(text); }

// Appends `text` to the terminated `out` of `chars` characters; what does
// not fit is cut.
void Append(LPWSTR out, size_t chars, LPCWSTR text) {
  // `out` must already be terminated, since its end is searched for. One place stays reserved for
  // the terminator: with chars 4, "ab" and "cde" give "abc".
  if (text == nullptr || chars == 0) return;
  size_t at = Length(out);
  while (*text != 0 && at + 1 < chars) out[at++] = *text++;
  out[at] = 0;
}

// Three zero-filled blocks freed together.
struct Buffers {
  LPWSTR text = nullptr;
  LPWSTR formatted = nullptr;
  LPWSTR message = nullptr;
  size_t chars = 0;
  ~Buffers() {
    LocalFree(text);
    LocalFree(formatted);
    LocalFree(message);
  }
  // Each allocation is tried only when the one before it succeeded, so testing the last covers all
  // three. The zero fill makes `text` an empty string, which Append relies on. Call it once per
  // object, as it overwrites the pointers.
  bool Take(size_t bytes) {
    chars = bytes / sizeof(WCHAR);
    text = static_cast<LPWSTR>(LocalAlloc(LPTR, bytes));
    formatted = text != nullptr ? static_cast<LPWSTR>(LocalAlloc(LPTR, bytes)) : nullptr;
    message = formatted != nullptr ? static_cast<LPWSTR>(LocalAlloc(LPTR, bytes)) : nullptr;
    return message != nullptr;
  }
};

HWND OwnerOrActive(HWND owner) { return owner != nullptr ? owner : GetActiveWindow(); }

HINSTANCE Library(StgContext* ctx) {
  return ctx != nullptr ? static_cast<HINSTANCE>(EnvLoadResourceModule(ctx)) : nullptr;
}

// Expects `out` zero-filled: the name is appended to it, and with neither an ID nor a context
// nothing is written and the caption stays empty.
void Caption(StgContext* ctx, uint16_t caption_id, LPWSTR out) {
  if (caption_id != 0) {
    EnvLoadString(ctx, caption_id, out, kUiTitleChars, TRUE);
  } else if (ctx != nullptr) {
    Append(out, kUiTitleChars, EnvGetPrinterName(ctx));
  }
}

int Wrapped(StgContext* ctx, HWND owner, uint16_t message_id, uint16_t style, uint16_t extra,
            LPCWSTR insert) {
  // A null insert leaves the kind at none, and the message is then shown exactly as loaded,
  // percent signs included.
  UiMessageRequest request{.message_id = message_id, .style = style, .extra_style = extra};
  if (insert != nullptr) {
    request.insert_kind = kUiInsertText;
    request.insert = insert;
  }
  return UiShowResourceMessage(ctx, &request, OwnerOrActive(owner));
}

}  // namespace

int UiShowResourceMessage(StgContext* ctx, const UiMessageRequest* request, HWND owner) {
  if (request == nullptr) return 0;
  const UiMessageRequest& r = *request;
  if (r.insert != nullptr && r.insert_kind == kUiInsertNone) return 0;
  if (r.insert_kind == kUiInsertNumbers && r.insert_count == 0) return 0;

  const bool has_insert = r.insert != nullptr;
  // Ten prefix characters and three numbers need 2048 + 22 + 96 = 2166 bytes, or 1083 characters.
  // The breaks have no share of their own; Append cuts what does not fit.
  size_t bytes = kBaseBytes;
  if (r.prefix != nullptr) bytes += (Length(r.prefix) + 1) * sizeof(WCHAR);
  if (has_insert && r.insert_kind == kUiInsertText)
    bytes += (Length(static_cast<LPCWSTR>(r.insert)) + 1) * sizeof(WCHAR);
  if (has_insert && r.insert_kind == kUiInsertNumbers) bytes += r.insert_count * kNumberShareBytes;
  if (r.suffix != nullptr) bytes += (Length(r.suffix) + 1) * sizeof(WCHAR);
  Buffers b;
  if (!b.Take(bytes)) return 0;

  WCHAR caption[kUiTitleChars] = {};
  Caption(ctx, r.caption_id, caption);
  if (r.prefix != nullptr) {
    Append(b.text, b.chars, r.prefix);
    Append(b.text, b.chars, kBreak);
  }
  EnvLoadString(ctx, r.message_id, b.message, b.chars < kUiMessageChars ? b.chars : kUiMessageChars,
                TRUE);
  if (!has_insert) {
    Append(b.text, b.chars, b.message);
  } else if (r.insert_kind == kUiInsertText) {
    // The formatter writes from the start of its buffer, so it gets a separate one; writing into
    // `text` would overwrite the prefix.
    UiFormatResourceMessage(Library(ctx), b.formatted, b.chars, nullptr, b.message,
                            {UiMessageArg::Text(static_cast<LPCWSTR>(r.insert))});
    Append(b.text, b.chars, b.formatted);
  } else {
    const auto* numbers = static_cast<const uint16_t*>(r.insert);
    // `args` holds eight entries, so a larger count falls back to the first number alone: 9
    // becomes 1.
    const size_t count = r.insert_count <= kMaxNumbers ? r.insert_count : 1;
    UiMessageArg args[kMaxNumbers];
    // The u16 is widened before it is taken as signed, so 65535 stays positive under %d.
    for (size_t i = 0; i < count; ++i) args[i] = UiMessageArg::Signed(numbers[i]);
    UiFormatResourceMessage(Library(ctx), b.formatted, b.chars, nullptr, b.message,
                            std::span<const UiMessageArg>(args, count));
    Append(b.text, b.chars, b.formatted);
  }
  if (r.suffix != nullptr) {
    Append(b.text, b.chars, kBreak);
    Append(b.text, b.chars, r.suffix);
    Append(b.text, b.chars, kBreak);
  }
  return MessageBoxW(owner, b.text, caption, static_cast<UINT>(r.style | r.extra_style));
}

int UiShowWarningMessageBase(StgContext* ctx, HWND owner, uint16_t message_id,
                             uint16_t extra_style) {
  return Wrapped(ctx, owner, message_id, MB_ICONWARNING, extra_style, nullptr);
}

int UiShowWarningMessage(StgContext* ctx, HWND owner, uint16_t message_id) {
  return UiShowWarningMessageBase(ctx, owner, message_id, 0);
}

int UiShowWarningMessageEx(StgContext* ctx, HWND owner, uint16_t message_id) {
  return UiShowWarningMessageBase(ctx, owner, message_id, MB_OKCANCEL);
}

int UiShowMessageWithInsert(StgContext* ctx, HWND owner, uint16_t message_id, LPCWSTR text) {
  return Wrapped(ctx, owner, message_id, MB_ICONWARNING, 0, text);
}

int UiShowMessageStyled(StgContext* ctx, HWND owner, uint16_t message_id, uint16_t style,
                        uint16_t extra_style) {
  return Wrapped(ctx, owner, message_id, style, extra_style, nullptr);
}

int UiShowSystemErrorMessage(StgContext* ctx, DWORD code, HWND owner, LPCWSTR after) {
  LPWSTR text = nullptr;
  // The system allocates the buffer and stores its address in `text`, hence the cast. No arguments
  // are passed, so inserts in the system's text have to be ignored.
  const DWORD chars = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, LANG_USER_DEFAULT, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  // The copy has to be made before LocalFree releases the system's buffer; a failed call gives an
  // empty string.
  std::u16string shown = chars != 0 && text != nullptr ? text : u"";
  LocalFree(text);
  if (after != nullptr && after[0] != 0) {
    // System texts normally end with a line break of their own, so one more makes the blank line.
    if (!shown.empty()) shown += u"\r\n";
    shown += after;
  }
  if (!shown.empty()) {
    WCHAR caption[kUiTitleChars] = {};
    Caption(ctx, 0, caption);
    MessageBoxW(owner, shown.c_str(), caption, MB_ICONWARNING);
  }
  return 1;
}

HWND UiShowProgressWindow(StgContext* ctx, HWND /*unused*/, uint16_t message_id) {
  HINSTANCE library = Library(ctx);
  if (library == nullptr) return nullptr;
  HWND window = CreateDialogParamW(library, MAKEINTRESOURCEW(kUiProgressTemplate),
                                   GetActiveWindow(), nullptr, 0);
  UiStateBlock* block = UiEnsureStateBlock(ctx);
  // Without a state block the window is still returned, with the title and text its template gave
  // it.
  if (block == nullptr) return window;
  // Replaces whatever the context's scratch text held, even when no window was made.
  EnvLoadString(ctx, message_id, block->text_buffer, kStgScratchChars, TRUE);
  if (window != nullptr) {
    SetWindowTextW(window, EnvGetPrinterName(ctx));
    SetDlgItemTextW(window, kUiProgressText, block->text_buffer);
  }
  return window;
}

void UiCloseProgressWindow(void* /*unused*/, HWND window) {
  if (window != nullptr) DestroyWindow(window);
}

HWND UiShowWaitWindow(StgContext* ctx, void* /*state_record*/) {
  return UiShowProgressWindow(ctx, nullptr, kUiWaitMessage);
}

void UiCloseWaitWindow(void* state_record, HWND window) {
  UiCloseProgressWindow(state_record, window);
}
