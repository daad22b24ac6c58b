// `tavo settings show|set`: a printer's settings, optionally taken from a
// devmode file, as the driver holds them.
//   show --printer NAME [--devmode FILE] [member ...]
//       one member=value line per setting (every named setting when no
//       member is given): numbers in decimal, one-bit settings 0 or 1, text
//       as it is with control characters as \xNN; password and key settings
//       show as "<secret>".
//   set --printer NAME [--devmode FILE] -o OUT member=value ...
//       each value, in order, inside its own change: a value the
//       description does not allow prints "refused member=value RESULT"
//       (the validation result: 0 refused, 2 not described, 3 no usable
//       description node) and is rolled back; an allowed value is written
//       and checked once more on the repair path, which may bring related
//       settings in line. The resulting devmode (1236 bytes) is written to
//       OUT; the exit code is 1 when any value was refused.
// A value is an option name of the description vocabulary, a decimal
// stored value, or for a text setting its text. A devmode file is outside
// input: it is read up to a bound, its sizes are checked against its length
// and it is taken in by the driver's own devmode import.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/devmode/devmode_convert.h"
#include "common/stg/item_table.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/snapshots.h"
#include "common/stg/typed_access.h"
#include "common/devmode/validation.h"
#include "platform/files/machine.h"
#include "platform/win32.h"
#include "platform/base/wstr.h"
#include "tools/commands.h"
#include "tools/printer_session.h"

namespace tavo_cli {
namespace {

constexpr char kShowUsage[] =
    "usage: tavo settings show --printer NAME [--devmode FILE] [member ...]";
constexpr char kSetUsage[] =
    "usage: tavo settings set --printer NAME [--devmode FILE] -o OUT member=value ...";

int UsageError(const char* usage) {
  std::fprintf(stderr, "tavo: %s\n", usage);
  return 2;
}

bool IsSecret(const StgItemRow* row) { return (row->state & kStgCategorySecret) != 0; }

// A devmode file: bounded, and its public and private sizes inside it.
std::optional<std::vector<uint8_t>> ReadDevmode(const std::string& path, std::string* error) {
  std::optional<std::vector<uint8_t>> read = ReadDevmodeFile(path, error);
  if (!read) return std::nullopt;
  std::vector<uint8_t>& bytes = *read;
  if (bytes.size() < kStgMinPublicDevmodeSize) {
    *error = "'" + path + "' is too short for a devmode";
    return std::nullopt;
  }
  DEVMODEW head;
  std::memcpy(&head, bytes.data(), kStgMinPublicDevmodeSize);
  if (head.dmSize < kStgMinPublicDevmodeSize ||
      size_t{head.dmSize} + head.dmDriverExtra > bytes.size()) {
    *error = "'" + path + "' is not a devmode: dmSize " + std::to_string(head.dmSize) +
             " and dmDriverExtra " + std::to_string(head.dmDriverExtra) + " do not fit its " +
             std::to_string(bytes.size()) + " bytes";
    return std::nullopt;
  }
  return bytes;
}

// A printer's settings context, with the devmode file taken in when given.
class Session {
 public:
  // An error text, empty on success.
  std::string Open(const std::string& printer, const std::optional<std::string>& devmode) {
    std::vector<uint8_t> incoming;
    if (devmode) {
      std::string error;
      auto bytes = ReadDevmode(*devmode, &error);
      if (!bytes) return error;
      incoming = std::move(*bytes);
    }
    if (std::string error = printer_.Open(printer); !error.empty()) return error;
    if (!incoming.empty() &&
        StgImportDevmode(ctx(), reinterpret_cast<const DEVMODEW*>(incoming.data()), incoming.size(),
                         kStgImportMerge) == 0)
      return "cannot take in '" + *devmode + "': not enough memory";
    return "";
  }
  StgContext* ctx() const { return printer_.ctx(); }

 private:
  PrinterSession printer_;
};

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string ValueText(const StgContext* ctx, const StgItemRow* row) {
  if (IsSecret(row)) return "<secret>";
  if (IsTextSetting(row)) {
    std::u16string buffer(StgTypeSize(row->type) + 1, u'\0');
    if (StgGetStringValue(ctx, row, buffer.data(), buffer.size()) == nullptr) return "";
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return Printable(Utf16ToUtf8(buffer));
  }
  const auto value = static_cast<uint32_t>(StgReadMember(ctx, row));
  const uint32_t code = StgTypeCode(row->type);
  // Codes 1-3 are signed members (read sign-extended); the others unsigned.
  if (code >= 1 && code <= 3) return std::to_string(static_cast<int32_t>(value));
  return std::to_string(value);
}

// Settings with a member name that hold a stored value (the pointer
// settings hold the context's own tables).
bool IsShown(const StgContext* ctx, const StgItemRow* row) {
  return StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) != nullptr &&
         !StgIsPointerSetting(static_cast<uint32_t>(row->id));
}

// A decimal number that fits 32 bits (signed or unsigned).
bool ParseNumber(const std::string& text, int64_t* out) {
  if (text.empty() || text.size() > 11) return false;
  errno = 0;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || end != text.c_str() + text.size()) return false;
  if (v < INT32_MIN || v > static_cast<long long>(UINT32_MAX)) return false;
  *out = v;
  return true;
}

struct Assignment {
  std::string shown;  // member=value as given; a secret's value masked
  const StgItemRow* row;
  uint32_t id;
  bool is_text;
  uint64_t value;       // the stored value (numbers and options)
  std::u16string text;  // text settings
};

// Resolves member=value against the context; an error text on failure.
std::string Resolve(const StgContext* ctx, const std::string& word, Assignment* out) {
  const size_t eq = word.find('=');
  if (eq == 0 || eq == std::string::npos) return "bad word '" + word + "': expected member=value";
  const std::string member = word.substr(0, eq);
  const std::string value = word.substr(eq + 1);
  const StgItemRow* row = FindMember(ctx, member);
  if (row == nullptr) return "unknown setting '" + member + "'";
  if (!IsShown(ctx, row)) return member + " holds no stored value";
  // A password or key never appears in the output.
  const std::string shown = IsSecret(row) ? member + "=<secret>" : word;
  *out = {shown, row, static_cast<uint32_t>(row->id), IsTextSetting(row), 0, {}};
  if (out->is_text) {
    out->text = Utf8ToUtf16(value);
    if (std::memchr(value.data(), 0, value.size()) != nullptr || Utf16ToUtf8(out->text) != value)
      return "bad text for " + member;
    return "";
  }
  if (const StgSymbol* symbol = StgFindSymbolByName(value.c_str())) {
    if (symbol->setting_id != 0 && symbol->setting_id != out->id)
      return "'" + value + "' is not a value of " + member;
    // A name of a listed setting stands for the stored value its option
    // hands out, whichever section of the list (portrait or landscape) is
    // in force; any other name for the value itself.
    const bool listed = row->side != nullptr && row->side->values != nullptr;
    out->value = listed ? symbol->option_index : symbol->value;
    return "";
  }
  int64_t number = 0;
  if (!ParseNumber(value, &number))
    return "bad value '" + value + "' for " + member + ": not an option name or number";
  out->value = static_cast<uint32_t>(static_cast<int32_t>(number));
  return "";
}

// Writes the value; false when the member cannot hold it (it reads back
// otherwise than written).
bool Write(StgContext* ctx, const Assignment& a) {
  if (a.is_text) {
    if (StgSetStringValue(ctx, a.row, a.text.c_str()) == nullptr) return false;
    // Too long a text, or one the member's code page cannot hold, is cut or
    // changed by the write.
    std::u16string back(StgTypeSize(a.row->type) + 1, u'\0');
    if (StgGetStringValue(ctx, a.row, back.data(), back.size()) == nullptr) return false;
    return a.text == back.c_str();
  }
  if (!StgWriteMember(ctx, a.row, a.value)) return false;
  return static_cast<uint32_t>(StgReadMember(ctx, a.row)) == static_cast<uint32_t>(a.value);
}

// One value inside its own change. An error text when the value cannot be
// stored at all; `result` receives the validation result.
std::string Apply(StgContext* ctx, const Assignment& a, int* result) {
  if (StgBeginChange(ctx) < 0) return "cannot begin a change";
  // A text has no value of its own for the validators: it is checked only
  // for being described.
  const uint64_t checked = a.is_text ? 0 : a.value;
  *result = StgIsValueAllowed(a.id, checked, ctx);
  if (a.is_text && *result == kStgValueRefused) *result = kStgValueAccepted;
  if (*result != kStgValueAccepted) {
    StgEndChange(ctx, 1);
    return "";
  }
  if (!Write(ctx, a)) {
    StgEndChange(ctx, 1);
    return "the value of '" + a.shown + "' does not fit its member";
  }
  if (!a.is_text) StgCheckAndRepairValue(a.id, a.value, ctx);
  StgEndChange(ctx, 0);
  return "";
}

int Show(const Args& args) {
  std::optional<std::string> printer = args.Get("printer");
  if (!printer || printer->empty()) return UsageError(kShowUsage);
  if (platform::MachineRoot().empty())
    return Fail("no machine root: give --root DIR or set TAVO_ROOT");
  Session session;
  if (std::string error = session.Open(*printer, args.Get("devmode")); !error.empty())
    return Fail(error);
  StgContext* ctx = session.ctx();
  std::vector<const StgItemRow*> shown;
  for (const std::string& m : args.positional) {
    const StgItemRow* row = FindMember(ctx, m);
    if (row == nullptr) return Fail("unknown setting '" + m + "'");
    if (!IsShown(ctx, row)) return Fail(m + " holds no stored value");
    shown.push_back(row);
  }
  if (shown.empty()) {
    for (size_t i = 0; i < ctx->tables.items.count; ++i)
      if (IsShown(ctx, &ctx->tables.items.rows[i])) shown.push_back(&ctx->tables.items.rows[i]);
  }
  for (const StgItemRow* row : shown)
    std::printf("%s=%s\n", MemberName(ctx, row).c_str(), ValueText(ctx, row).c_str());
  return 0;
}

int Set(const Args& args) {
  std::optional<std::string> printer = args.Get("printer");
  std::optional<std::string> out = args.Get("o");
  if (!out) out = args.Get("output");
  if (!printer || printer->empty() || !out || out->empty() || args.positional.empty())
    return UsageError(kSetUsage);
  if (platform::MachineRoot().empty())
    return Fail("no machine root: give --root DIR or set TAVO_ROOT");
  Session session;
  if (std::string error = session.Open(*printer, args.Get("devmode")); !error.empty())
    return Fail(error);
  StgContext* ctx = session.ctx();
  // Every word is resolved before anything is written, so that a bad word
  // leaves no output file.
  std::vector<Assignment> assignments(args.positional.size());
  for (size_t i = 0; i < args.positional.size(); ++i) {
    if (std::string error = Resolve(ctx, args.positional[i], &assignments[i]); !error.empty())
      return Fail(error);
  }
  // Refusals are printed once every value went in: an error on the way
  // prints only itself.
  std::vector<std::string> refused;
  for (const Assignment& a : assignments) {
    int result = 0;
    if (std::string error = Apply(ctx, a, &result); !error.empty()) return Fail(error);
    if (result != kStgValueAccepted)
      refused.push_back("refused " + a.shown + " " + std::to_string(result));
  }
  std::ofstream file(*out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(ctx->block->bytes),
             static_cast<std::streamsize>(kStgDevmodeSize));
  file.close();
  if (!file) return Fail("cannot write '" + *out + "'");
  for (const std::string& line : refused) std::printf("%s\n", line.c_str());
  if (!refused.empty()) return Fail("values refused: " + std::to_string(refused.size()));
  return 0;
}

}  // namespace

int CmdSettingsShow(const Args& args) { return Show(args); }
int CmdSettingsSet(const Args& args) { return Set(args); }

}  // namespace tavo_cli
