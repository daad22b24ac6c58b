/*
 * Expands a format string in one pass, taking typed arguments in order and sending each character
 * through a Sink. The Sink writes while there is room and, when the caller wants the needed size,
 * keeps counting past the end of the buffer. A false from Put or PutNumber ends the walk early.
 * Finish then terminates the output, so it has to run after the last Put.
 */
#include "ui64/core/ui_message_format.h"

#include <cinttypes>
#include <cstdio>

#include "platform/system/module.h"

namespace {

// Where the characters go: into the buffer while it has room for them and
// the terminator, and into the count while anyone asks for it.
class Sink {
 public:
  // A zero size drops the pointer, so that Finish never writes a terminator into a buffer without
  // room.
  Sink(LPWSTR out, size_t out_chars, bool counting)
      : out_(out_chars != 0 ? out : nullptr), room_(out_chars), counting_(counting) {}

  // False once nothing more is wanted.
  bool Put(WCHAR c) {
    // Keeps written_ at most room_ - 1, leaving a place for the terminator. With room 4 and
    // counting on, "abcdef" gives written_ 3 and produced_ 6.
    if (out_ != nullptr && written_ + 1 < room_) {
      out_[written_++] = c;
    } else if (!counting_) {
      return false;
    }
    ++produced_;
    return true;
  }
  bool Put(LPCWSTR text) {
    for (; *text != 0; ++text)
      if (!Put(*text)) return false;
    return true;
  }
  size_t Finish() {
    if (out_ != nullptr) out_[written_] = 0;
    return written_;
  }
  size_t produced() const { return produced_; }

 private:
  LPWSTR out_;
  size_t room_;
  bool counting_;
  size_t written_ = 0;
  size_t produced_ = 0;
};

bool PutNumber(Sink* sink, WCHAR conversion, uint32_t value) {
  // Wide enough for the longest result, "-2147483648", which takes 12 bytes with its terminator.
  char digits[16] = {};
  switch (conversion) {
    case u'd':
      std::snprintf(digits, sizeof digits, "%" PRId32, static_cast<int32_t>(value));
      break;
    case u'u':
      std::snprintf(digits, sizeof digits, "%" PRIu32, value);
      break;
    case u'x':
      std::snprintf(digits, sizeof digits, "%" PRIx32, value);
      break;
    default:
      std::snprintf(digits, sizeof digits, "%" PRIX32, value);
      break;
  }
  for (const char* p = digits; *p != 0; ++p)
    if (!sink->Put(static_cast<WCHAR>(*p))) return false;
  return true;
}

UiMessageArg::Kind KindOf(WCHAR conversion) {
  switch (conversion) {
    case u'!':
      return UiMessageArg::Kind::kStringId;
    case u's':
      return UiMessageArg::Kind::kText;
    case u'c':
      return UiMessageArg::Kind::kChar;
    // Any other character counts as a number here, so TakesArgument has to be asked first.
    default:
      return UiMessageArg::Kind::kNumber;
  }
}

bool TakesArgument(WCHAR conversion) {
  switch (conversion) {
    case u'!':
    case u's':
    case u'c':
    case u'd':
    case u'u':
    case u'x':
    case u'X':
      return true;
    default:
      return false;
  }
}

}  // namespace

size_t UiFormatResourceMessage(HINSTANCE module, LPWSTR out, size_t out_chars, size_t* needed,
                               LPCWSTR format, std::initializer_list<UiMessageArg> args) {
  // The span only points at the list's array, which lives until this call returns.
  return UiFormatResourceMessage(module, out, out_chars, needed, format,
                                 std::span<const UiMessageArg>(args.begin(), args.size()));
}

size_t UiFormatResourceMessage(HINSTANCE module, LPWSTR out, size_t out_chars, size_t* needed,
                               LPCWSTR format, std::span<const UiMessageArg> args) {
  Sink sink(out, out_chars, needed != nullptr);
  auto next = args.begin();
  bool more = true;
  for (LPCWSTR p = format; more && p != nullptr && *p != 0; ++p) {
    if (*p != u'%') {
      more = sink.Put(*p);
      continue;
    }
    const WCHAR conversion = *++p;
    // Leaves before the loop's own step would carry p past the terminator.
    if (conversion == 0) break;
    if (!TakesArgument(conversion)) {
      more = sink.Put(conversion);
      continue;
    }
    // An item without its kind of argument inserts nothing.
    if (next == args.end() || next->kind != KindOf(conversion)) continue;
    // The iterator moves only on a match. "%s %d" with the single number 5 skips the %s, keeps the
    // blank and gives " 5".
    const UiMessageArg& arg = *next++;
    switch (arg.kind) {
      case UiMessageArg::Kind::kStringId: {
        WCHAR text[kUiMessageStringChars] = {};
        if (LoadStringW(module, arg.number, text, static_cast<int>(kUiMessageStringChars)) <= 0)
          text[0] = 0;
        text[kUiMessageStringChars - 1] = 0;
        more = sink.Put(text);
        break;
      }
      case UiMessageArg::Kind::kText:
        // A null text still uses up its argument.
        more = arg.text != nullptr ? sink.Put(arg.text) : sink.Put(u' ');
        break;
      case UiMessageArg::Kind::kChar:
        more = sink.Put(static_cast<WCHAR>(arg.number));
        break;
      case UiMessageArg::Kind::kNumber:
        more = PutNumber(&sink, conversion, arg.number);
        break;
    }
  }
  const size_t written = sink.Finish();
  // The result can serve directly as out_chars of a second call: "%d%%" with 42 produces "42%", so
  // 4 is reported.
  if (needed != nullptr) *needed = sink.produced() + 1;
  return written;
}
