// The module's one formatter of resource texts: a format string whose items
// take their values from a typed argument list, never from C varargs, and
// whose output never runs past the caller's buffer.
//
// Format items, a percent sign followed by:
//   !        a string of the module (argument: string ID, 255 characters at most)
//   s        a text (a null text inserts one blank)
//   c        one character
//   d u x X  a 32-bit number: signed decimal, unsigned decimal, hex, upper hex
//   other    that character itself ("%%" is a percent sign)
// An item takes the next argument; when that argument is missing or of
// another kind the item inserts nothing and the argument stays for the next
// item. A percent sign ending the format inserts nothing.
//
// Thread safety: none needed; loads strings through the platform.
#ifndef UI64_CORE_UI_MESSAGE_FORMAT_H_
#define UI64_CORE_UI_MESSAGE_FORMAT_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/base/win_types.h"

// The room a "%!" string is loaded into, terminator included.
inline constexpr size_t kUiMessageStringChars = 256;

struct UiMessageArg {
  enum class Kind : uint8_t { kNumber, kText, kChar, kStringId };
  Kind kind = Kind::kNumber;
  uint32_t number = 0;  // the number's 32 bits, the character or the string ID
  LPCWSTR text = nullptr;

  static UiMessageArg Number(uint32_t value) { return {Kind::kNumber, value, nullptr}; }
  static UiMessageArg Signed(int32_t value) {
    return {Kind::kNumber, static_cast<uint32_t>(value), nullptr};
  }
  static UiMessageArg Text(LPCWSTR value) { return {Kind::kText, 0, value}; }
  static UiMessageArg Char(WCHAR value) { return {Kind::kChar, value, nullptr}; }
  static UiMessageArg StringId(uint32_t id) { return {Kind::kStringId, id, nullptr}; }
};

// Formats `format` into `out` (`out_chars` characters, the terminator
// included; null or 0: nothing is written) and answers the characters
// written, the terminator not counted. The last character of a given
// buffer is always a terminator; output stops once the buffer is full,
// unless `needed` is given: then counting goes on, and *needed receives
// every character produced plus the terminator. A null format produces
// nothing.
size_t UiFormatResourceMessage(HINSTANCE module, LPWSTR out, size_t out_chars, size_t* needed,
                               LPCWSTR format, std::initializer_list<UiMessageArg> args = {});
// The same over a list of arguments counted at run time.
size_t UiFormatResourceMessage(HINSTANCE module, LPWSTR out, size_t out_chars, size_t* needed,
                               LPCWSTR format, std::span<const UiMessageArg> args);

#endif  // UI64_CORE_UI_MESSAGE_FORMAT_H_
