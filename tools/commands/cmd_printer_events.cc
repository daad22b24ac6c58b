// `tavo printer docevent|event` and `tavo driver upgrade`: the calls the
// graphics engine and the spooler make into a printer's configuration
// module around documents and over the printer's life, each printed as it
// happens (see driver_package.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/format/option_text_rows.h"
#include "platform/gdi/dc.h"
#include "platform/spool/driver_calls.h"
#include "platform/win32.h"
#include "tools/core/commands.h"
#include "tools/core/driver_package.h"
#include "tools/core/number_words.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// Three commands that each make one call into a printer's driver module and turn the result into
// an exit code. The event word or level is checked first, then the printer name is proved by
// opening a handle, then call printing is set up and the module is called. Two results stay apart:
// the call's own return says whether the module could be called, with NoModule wording the
// failure, while the answer is what the module said. The document event also passes a device
// context whose escapes are collected and printed after the call; its exit code does not depend on
// the answer.
struct EventWord {
  const char* word;
  int code;
};

// Codes outside this table can still be sent, since the command also takes a number in place of a
// word.
constexpr EventWord kDocumentEvents[] = {
    {"createdcpre", 1}, {"createdcpost", 2}, {"startdoc", 5},
    {"startpage", 6},   {"enddoc", 8},       {"startdocpost", 13},
};

constexpr EventWord kPrinterEvents[] = {
    {"add-connection", PRINTER_EVENT_ADD_CONNECTION},
    {"delete-connection", PRINTER_EVENT_DELETE_CONNECTION},
    {"initialize", PRINTER_EVENT_INITIALIZE},
    {"delete", PRINTER_EVENT_DELETE},
};

// A row's text for a line: quoted, control characters, quotes and
// backslashes as \xNN.
std::string QuotedText(const char16_t* text, size_t max_chars) {
  std::u16string plain;
  // Stops at the first NUL or at max_chars, so a field filled to its end without a terminator is
  // not read past.
  for (size_t i = 0; i < max_chars && text[i] != 0; ++i) plain += text[i];
  std::string out = "\"";
  // Works on UTF-8 bytes as unsigned char: bytes from 0x80 up compare above 0x20 and pass through,
  // so accented text stays readable while a quote becomes \x22.
  for (unsigned char c : Utf16ToUtf8(plain)) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The option-text escapes the module sent on the context, as it sent them.
void PrintOptionTexts(const std::vector<std::string>& sent) {
  for (const std::string& bytes : sent) {
    std::printf("escape %u bytes %zu\n", kOptionTextsEscape, bytes.size());
    // Only whole rows are decoded. Bytes left over after the last one show up only in the size on
    // the escape line.
    for (size_t at = 0; at + sizeof(OptionTextRow) <= bytes.size(); at += sizeof(OptionTextRow)) {
      OptionTextRow row;
      // Copied out because the string's bytes carry no alignment promise for the row type.
      std::memcpy(&row, bytes.data() + at, sizeof row);
      std::printf("row %u %u %s\n", row.option_code, row.string_id,
                  QuotedText(row.text, kOptionTextChars).c_str());
    }
  }
}

// An open printer handle, closed at the end.
class OpenPrinter {
 public:
  explicit OpenPrinter(const std::string& name) {
    std::u16string n = Utf8ToUtf16(name);
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_READ};
    // A failed open leaves null, which is what callers test through get() and what makes the
    // destructor skip ClosePrinter.
    if (!OpenPrinterW(n.data(), &h_, &defaults)) h_ = nullptr;
  }
  ~OpenPrinter() {
    if (h_ != nullptr) ClosePrinter(h_);
  }
  // A copy would close the same handle twice.
  OpenPrinter(const OpenPrinter&) = delete;
  OpenPrinter& operator=(const OpenPrinter&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = nullptr;
};

std::string NoModule(const std::string& name, const char* export_name) {
  // The last error separates a module that lacks the export from one that did not load; it is read
  // before the message is built.
  if (GetLastError() == ERROR_PROC_NOT_FOUND)
    return "the driver of '" + name + "' does not export " + export_name;
  return "the driver of '" + name + "' cannot be loaded";
}

}  // namespace

int CmdPrinterDocevent(const Args& args) {
  const std::string name = *args.Get("printer");
  const std::string& word = args.positional[0];
  // 64 bits wide so that -1 can mean "no word matched" beside the full range 0 to 0xFFFFFFFF.
  int64_t code = -1;
  for (const EventWord& e : kDocumentEvents)
    if (word == e.word) code = e.code;
  if (code < 0) {
    // Text that is no number at all gets the list of known words; a number goes on to
    // ReadNumberWord for the range check.
    if (!SpelledNumber(word, NumberForm::kDecimalOrHex))
      return UsageError("printer docevent", "unknown event '" + word +
                                                "' (createdcpre, createdcpost, startdoc, "
                                                "startpage, startdocpost, enddoc or a number)");
    if (int rc = ReadNumberWord("printer docevent", "event", word, 0, 0xFFFFFFFFLL, &code,
                                NumberForm::kDecimalOrHex);
        rc != kExitOk)
      return rc;
  }
  OpenPrinter printer(name);
  if (printer.get() == nullptr) return Fail("no printer named '" + name + "'");
  // A recording context: what the module sends through it is kept.
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) return Fail("cannot make a device context");
  std::vector<std::string> sent;
  // The handler holds a reference to the vector declared above, which therefore has to outlive the
  // context. Other escapes are answered 0 and not kept.
  platform::gdi::SetEscapeHandler(dc, [&](int escape, const std::string& in, std::string*) {
    if (escape != static_cast<int>(kOptionTextsEscape)) return 0;
    sent.push_back(in);
    return 1;
  });
  PrintDriverCalls();
  int answer = 0;
  // Going through uint32_t keeps all 32 bits of a typed number: 0xFFFFFFFF reaches the module as
  // -1.
  const bool called = platform::DocumentEventWithDriver(
      printer.get(), dc, static_cast<int>(static_cast<uint32_t>(code)), &answer);
  DeleteDC(dc);
  if (!called) return Fail(NoModule(name, "DrvDocumentEvent"));
  PrintOptionTexts(sent);
  return kExitOk;
}

int CmdPrinterEvent(const Args& args) {
  const std::string name = *args.Get("printer");
  const std::string& word = args.positional[0];
  // Zero can stand for "no match" because none of the PRINTER_EVENT codes in the table is 0.
  INT event = 0;
  for (const EventWord& e : kPrinterEvents)
    if (word == e.word) event = e.code;
  if (event == 0)
    return UsageError("printer event", "unknown event '" + word +
                                           "' (initialize, delete, add-connection, "
                                           "delete-connection)");
  // The handle only proves that the printer exists. It is closed at the end of this if statement,
  // before the driver call, which takes the name instead.
  if (OpenPrinter printer(name); printer.get() == nullptr)
    return Fail("no printer named '" + name + "'");
  const std::u16string n = Utf8ToUtf16(name);
  PrintDriverCalls();
  BOOL answer = FALSE;
  if (!platform::PrinterEventWithDriver(n.c_str(), event, &answer))
    return Fail(NoModule(name, "DrvPrinterEvent"));
  if (!answer)
    return Fail("the driver's " + platform::PrinterEventName(event) + " event for '" + name +
                "' failed: " + ErrorText(GetLastError()));
  return kExitOk;
}

int CmdDriverUpgrade(const Args& args) {
  const std::string name = *args.Get("printer");
  int64_t level = 1;
  if (auto word = args.Get("level")) {
    if (int rc = ReadNumberWord("driver upgrade", "level", *word, 0, 0xFFFFFFFFLL, &level);
        rc != kExitOk)
      return rc;
  }
  if (OpenPrinter printer(name); printer.get() == nullptr)
    return Fail("no printer named '" + name + "'");
  const std::u16string n = Utf8ToUtf16(name);
  PrintDriverCalls();
  BOOL answer = FALSE;
  // The level was limited to 32 bits when read, so the cast loses nothing; without the option it
  // is 1.
  if (!platform::UpgradePrinterWithDriver(n.c_str(), static_cast<DWORD>(level), &answer))
    return Fail(NoModule(name, "DrvUpgradePrinter"));
  if (!answer)
    return Fail("the driver did not upgrade '" + name + "': " + ErrorText(GetLastError()));
  return kExitOk;
}

}  // namespace tavo_cli
