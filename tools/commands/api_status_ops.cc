/*
 * Turns the words of `tavo api status` into operations and runs them through the module's function
 * pointers on one handle. ParseStatusOps builds the list, CheckStatusOps fills throwaway records
 * from it, and RunStatusOps then sends each operation in order; the last two share FillRecord, so
 * a value is judged and written by the same code. Records are raw bytes addressed by the offsets
 * of a StatusLayout, with the version in the first four bytes. Two kinds of failure stay apart: a
 * returned text ends the run, while a refusal only adds the operation's label to `refused` and
 * lets the next one run.
 */
#include "tools/commands/api_status_ops.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/stg/memory.h"
#include "common/stg/text_convert.h"
#include "platform/base/wstr.h"
#include "platform/system/codepage.h"
#include "tools/commands/api_status_layouts.h"
#include "tools/core/exc_module.h"
#include "tools/core/setting_values.h"

namespace tavo_cli {
namespace {

// Room for 512 change numbers, one bit each; RunSet also takes the end of its scan from this size.
constexpr size_t kChangeBitmapBytes = 64;

bool IsOpWord(const std::string& w) {
  return w == "get" || w == "set" || w == "save-quality" || w == "restore-quality";
}

// CODE or CODE.V, both decimal.
bool ParseCode(const std::string& word, uint32_t* code, uint32_t* version) {
  // Without a dot, `find` gives npos, the whole word is the code and the version stays 0. "9.1"
  // gives code 9, version 1; "9.4" fails because versions end at 3. The outputs are written only
  // on success.
  const size_t dot = word.find('.');
  int64_t c = 0, v = 0;
  if (!ParseNumber(word.substr(0, dot), &c) || c <= 0 || c > 0xFFFF) return false;
  if (dot != std::string::npos && (!ParseNumber(word.substr(dot + 1), &v) || v < 0 || v > 3))
    return false;
  *code = static_cast<uint32_t>(c);
  *version = static_cast<uint32_t>(v);
  return true;
}

// Decimal or 0x hexadecimal, 32 bits.
bool ParseU32(const std::string& text, uint32_t* out) {
  // A bare "0x" is too short for this branch and goes to the decimal parser.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const std::string digits = text.substr(2);
    // Checked before `stoul`, which would throw on a word with no digits and stop quietly at the
    // first bad character. Eight digits are the most 32 bits can hold.
    if (digits.empty() || digits.size() > 8 ||
        digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      return false;
    *out = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
    return true;
  }
  int64_t v = 0;
  if (!ParseNumber(text, &v)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Scratch copies of record texts may hold passwords: they are cleared
// before their memory goes back.
void WipeBytes(void* bytes, size_t size) { StgWipe(bytes, size); }
// Clears a buffer it does not own. Declare it after the buffer, so that it is destroyed first and
// the memory still exists, and do not resize the buffer afterwards: the address and size are taken
// once.
class WipedOnExit {
 public:
  WipedOnExit(void* bytes, size_t size) : bytes_(bytes), size_(size) {}
  ~WipedOnExit() { WipeBytes(bytes_, size_); }
  // A copy could outlive the buffer and wipe memory that belongs to something else.
  WipedOnExit(const WipedOnExit&) = delete;
  WipedOnExit& operator=(const WipedOnExit&) = delete;

 private:
  void* bytes_;
  size_t size_;
};

// The result points into the layout, so it is good only as long as the layout is. Names must match
// exactly, case included.
const StatusField* FindField(const StatusLayout& layout, const std::string& name) {
  for (const StatusField& f : layout.fields)
    if (name == f.name) return &f;
  return nullptr;
}

// A field's value from its text: numbers, or an option name of the member
// it carries; texts in the ANSI code page, which must fit with their NUL.
std::string WriteField(StgContext* ctx, const StatusField& f, const std::string& text,
                       uint8_t* record) {
  // The scratch buffer is one byte longer than the field, so a text that fills the field
  // completely shows up as too long instead of being cut. In an 8-byte field 7 characters pass and
  // 8 are refused, since the NUL needs the last byte.
  if (f.type == FieldType::kText) {
    std::u16string wide = Utf8ToUtf16(text);
    std::vector<char> ansi(f.size + 1, 0);
    WipedOnExit wipe_wide(wide.data(), wide.size() * sizeof(char16_t));
    WipedOnExit wipe_ansi(ansi.data(), ansi.size());
    EnvWideToAnsi(ansi.data(), wide.c_str(), static_cast<int>(ansi.size()));
    if (std::strlen(ansi.data()) >= f.size || std::strlen(ansi.data()) < text.size())
      return std::string(f.name) + " does not fit its " + std::to_string(f.size) + " bytes";
    // Only the text and its NUL are copied; the field's later bytes keep what the record held
    // before.
    std::memcpy(record + f.offset, ansi.data(), std::strlen(ansi.data()) + 1);
    return "";
  }
  if (f.type == FieldType::kI16) {
    int64_t v = 0;
    // The range is checked on the 64-bit number, before the cast: 40000 would otherwise be stored
    // as -25536.
    if (!ParseNumber(text, &v) || v < INT16_MIN || v > INT16_MAX)
      return "not a 16-bit value of " + std::string(f.name) + ": " + text;
    const auto value = static_cast<int16_t>(v);
    std::memcpy(record + f.offset, &value, sizeof value);
    return "";
  }
  // A number wins over an option name, so names are looked up only when the text is no number.
  // Without a `ctx`, or for a field that carries no member, only numbers are taken. A member whose
  // value is text is refused, because the field holds four bytes of number.
  uint32_t value = 0;
  if (!ParseU32(text, &value)) {
    Assignment a;
    bool usage = false;
    if (ctx == nullptr || FindMember(ctx, f.name) == nullptr ||
        !Resolve(ctx, std::string(f.name) + "=" + text, &a, &usage).empty() || a.is_text)
      return "not a value of " + std::string(f.name) + ": " + text;
    value = static_cast<uint32_t>(a.value);
  }
  // Copied bytewise, as a field's offset need not be aligned for its type.
  std::memcpy(record + f.offset, &value, sizeof value);
  return "";
}

std::string FieldText(StgContext* ctx, const StatusField& f, const uint8_t* record) {
  // Both marks of a secret are looked at before any byte is read: the layout's own flag, and the
  // member's row when there is a `ctx`. Either one is enough.
  if (f.secret) return "<secret>";
  if (ctx != nullptr) {
    const StgItemRow* row = FindMember(ctx, f.name);
    if (row != nullptr && IsSecret(row)) return "<secret>";
  }
  if (f.type == FieldType::kU32) {
    uint32_t v;
    std::memcpy(&v, record + f.offset, sizeof v);
    return std::to_string(v);
  }
  if (f.type == FieldType::kI16) {
    int16_t v;
    std::memcpy(&v, record + f.offset, sizeof v);
    return std::to_string(v);
  }
  const char* text = reinterpret_cast<const char*>(record + f.offset);
  // The length is bounded by the field, so a text the module left without a NUL does not run into
  // the next field.
  const size_t n = strnlen(text, f.size);
  // The extra character keeps the output size above zero for an empty field; with zero,
  // MultiByteToWideChar would only answer the size needed. An empty or failed conversion becomes
  // an empty text.
  std::u16string wide(n + 1, u'\0');
  const int got = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(n), wide.data(),
                                      static_cast<int>(wide.size()));
  wide.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return OneLine(Utf16ToUtf8(wide), true);
}

// The layout of an operation and its fields written into a record.
std::string FillRecord(StgContext* ctx, const StatusOp& op, const StatusLayout& layout,
                       uint8_t* record) {
  // Fields are written in the order typed, so a name given twice ends with its last value. The
  // version is refused here because it comes from CODE.V. The first error stops the loop and
  // leaves the record partly filled.
  for (const auto& [name, value] : op.fields) {
    const StatusField* f = FindField(layout, name);
    if (f == nullptr || std::string(f->name) == "version")
      return "code " + std::to_string(op.code) + " has no field '" + name + "'";
    if (std::string error = WriteField(ctx, *f, value, record); !error.empty()) return error;
  }
  return "";
}

void PrintResult(const StatusOp& op, int32_t result, int32_t last_error) {
  std::printf("%s result %d\n", op.label.c_str(), result);
  std::printf("%s last-error %d\n", op.label.c_str(), last_error);
}

std::string RunGet(const StatusCalls& calls, uint32_t handle, const StatusOp& op,
                   const StatusLayout& layout, StgContext* ctx, std::vector<std::string>* refused) {
  // The fields given with a get are written before the call, as input to the module. `layout` may
  // be the newest known one while `op.version` is passed on as typed.
  GuardedBuffer record(layout.size);
  WipedOnExit wipe_record(record.data(), layout.size);
  if (std::string error = FillRecord(ctx, op, layout, record.data()); !error.empty()) return error;
  const int32_t result =
      calls.get(handle, static_cast<int32_t>(op.code), record.data(), op.version);
  // Tested before anything from the record is read or printed.
  if (!record.GuardsIntact()) return "the module wrote past the record of code " + op.label;
  PrintResult(op, result, calls.last_error(handle));
  // A refusal is no error text: the record is not printed, and the run goes on.
  if (result == -1) {
    refused->push_back(op.label);
    return "";
  }
  // The version the module wrote picks the fields to print, so a get without a version shows those
  // of the version answered. A layout larger than the buffer would be read past its end, so the
  // requested layout is used instead, as it is for an unknown version.
  uint32_t written = 0;
  std::memcpy(&written, record.data(), sizeof written);
  const StatusLayout* shown = FindStatusLayout(op.code, written);
  if (shown == nullptr || shown->size > layout.size) shown = &layout;
  for (const StatusField& f : shown->fields)
    std::printf("%s %s %s\n", op.label.c_str(), f.name, FieldText(ctx, f, record.data()).c_str());
  return "";
}

std::string RunSet(const StatusCalls& calls, uint32_t handle, const StatusOp& op,
                   const StatusLayout& layout, int32_t mode, StgContext* ctx, std::vector<std::string>* refused) {
  // A set is a read, a change and a write: the record is first filled by a get, so the fields not
  // named on the command line go back with the driver's own values.
  GuardedBuffer record(layout.size);
  WipedOnExit wipe_record(record.data(), layout.size);
  const auto code = static_cast<int32_t>(op.code);
  int32_t got = calls.get(handle, code, record.data(), op.version);
  // Asked with version 0, a code may fill only its version-1 fields (size
  // 0): the driver's version, which the get wrote, fills them all.
  uint32_t driver_version = 0;
  std::memcpy(&driver_version, record.data(), sizeof driver_version);
  // When the get for the driver's version is refused, the record is read once more with version 0,
  // so that it again holds the answer that worked.
  if (got == 0 && op.version == 0 && driver_version > 1 &&
      calls.get(handle, code, record.data(), driver_version) == -1)
    got = calls.get(handle, code, record.data(), op.version);
  // With nothing read, the unnamed fields are sent as zero rather than as leftovers of the refused
  // call.
  if (got == -1) std::memset(record.data(), 0, layout.size);
  // The record's version is the one asked for (0: the driver's, as the get
  // wrote it).
  if (op.version != 0) std::memcpy(record.data(), &op.version, sizeof op.version);
  // Must come after the gets, which would overwrite the typed values.
  if (std::string error = FillRecord(ctx, op, layout, record.data()); !error.empty()) return error;
  GuardedBuffer changes(kChangeBitmapBytes);
  const int32_t result =
      calls.set(handle, static_cast<int32_t>(op.code), record.data(), changes.data(), mode);
  if (!record.GuardsIntact() || !changes.GuardsIntact())
    return "the module wrote past a buffer of " + op.label;
  PrintResult(op, result, calls.last_error(handle));
  std::string line = op.label + " changed";
  // Numbers start at 1 and at the top bit of the first byte: n = 1 is 0x80 of byte 0, and n = 10
  // is byte 1 with 0x80 >> 1, that is 0x40. The line is printed for a refused set too.
  for (uint32_t n = 1; n <= kChangeBitmapBytes * 8; ++n)
    if ((changes.data()[(n - 1) / 8] & (0x80u >> ((n - 1) % 8))) != 0)
      line += " " + std::to_string(n);
  std::printf("%s\n", line.c_str());
  if (result == -1) refused->push_back(op.label);
  return "";
}

}  // namespace

std::optional<std::vector<StatusOp>> ParseStatusOps(const std::vector<std::string>& words,
                                                    std::string* error) {
  std::vector<StatusOp> ops;
  // No step in the loop header: each operation moves `i` past the words it used.
  for (size_t i = 0; i < words.size();) {
    const std::string& w = words[i];
    if (!IsOpWord(w)) {
      *error = "expected get, set, save-quality or restore-quality: " + w;
      return std::nullopt;
    }
    StatusOp op;
    op.label = w;
    ++i;
    if (w == "save-quality" || w == "restore-quality") {
      op.kind = w == "save-quality" ? StatusOp::kSaveQuality : StatusOp::kRestoreQuality;
      ops.push_back(op);
      continue;
    }
    op.kind = w == "get" ? StatusOp::kGet : StatusOp::kSet;
    if (i >= words.size() || !ParseCode(words[i], &op.code, &op.version)) {
      *error = w + " needs CODE or CODE.V";
      return std::nullopt;
    }
    // The label stops at the code, so field values, which may be passwords, do not reach the
    // printed lines through it.
    op.label += " " + words[i++];
    // Fields run up to the next operation word. A FIELD=VALUE word cannot be mistaken for one,
    // because the match is exact and no operation word has an equals sign.
    for (; i < words.size() && !IsOpWord(words[i]); ++i) {
      // The first equals sign splits the word: "path=a=b" gives "path" and "a=b". An empty value
      // passes here, an empty name does not.
      const size_t eq = words[i].find('=');
      if (eq == std::string::npos || eq == 0) {
        *error = "expected FIELD=VALUE: " + words[i];
        return std::nullopt;
      }
      op.fields.emplace_back(words[i].substr(0, eq), words[i].substr(eq + 1));
    }
    // A record with no field of its own is sent as it is.
    const StatusLayout* layout = FindStatusLayout(op.code, op.version);
    // An unknown layout also asks for fields here, so such a set is turned away as a usage error.
    if (op.kind == StatusOp::kSet && op.fields.empty() &&
        (layout == nullptr || layout->fields.size() > 1)) {
      *error = op.label + " needs FIELD=VALUE";
      return std::nullopt;
    }
    ops.push_back(op);
  }
  if (ops.empty()) {
    *error = "no operation";
    return std::nullopt;
  }
  return ops;
}

// A rehearsal: every record is filled in scratch memory and dropped. A bad value in the last
// operation is thus found before the first one has changed anything in the driver.
std::string CheckStatusOps(const std::vector<StatusOp>& ops, StgContext* ctx) {
  for (const StatusOp& op : ops) {
    // The quality operations have no record to check.
    if (op.kind != StatusOp::kGet && op.kind != StatusOp::kSet) continue;
    const StatusLayout* layout = FindStatusLayout(op.code, op.version);
    // A version the tool does not know is still asked for, in the newest
    // record it knows: the driver's answer is what the caller wants to see.
    // A set needs the version's fields, so it stays refused.
    if (layout == nullptr && op.kind == StatusOp::kGet) layout = FindStatusLayout(op.code, 0);
    if (layout == nullptr) return "no record layout for " + op.label;
    std::vector<uint8_t> scratch(layout->size, 0);
    if (std::string error = FillRecord(ctx, op, *layout, scratch.data()); !error.empty())
      return error;
  }
  return "";
}

std::string RunStatusOps(const StatusCalls& calls, uint32_t handle,
                         const std::vector<StatusOp>& ops, int32_t mode, StgContext* ctx,
                         std::vector<std::string>* refused) {
  // The layout is chosen by the same rule as in CheckStatusOps; change both together, or the check
  // no longer covers what is sent.
  for (const StatusOp& op : ops) {
    if (op.kind == StatusOp::kSaveQuality || op.kind == StatusOp::kRestoreQuality) {
      const int32_t result = op.kind == StatusOp::kSaveQuality ? calls.save_quality(handle)
                                                               : calls.restore_quality(handle);
      std::printf("%s result %d\n", op.label.c_str(), result);
      // These two calls succeed with 1, unlike get and set, where -1 alone counts as refused.
      if (result != 1) refused->push_back(op.label);
      continue;
    }
    const StatusLayout* layout = FindStatusLayout(op.code, op.version);
    // A version the tool does not know is still asked for, in the newest
    // record it knows: the driver's answer is what the caller wants to see.
    // A set needs the version's fields, so it stays refused.
    if (layout == nullptr && op.kind == StatusOp::kGet) layout = FindStatusLayout(op.code, 0);
    if (layout == nullptr) return "no record layout for " + op.label;
    std::string error = op.kind == StatusOp::kGet
                            ? RunGet(calls, handle, op, *layout, ctx, refused)
                            : RunSet(calls, handle, op, *layout, mode, ctx, refused);
    // Flushed before an error can end the run, so the operation's lines are out ahead of the error
    // text.
    std::fflush(stdout);
    if (!error.empty()) return error;
  }
  return "";
}

// Needs neither module nor printer. The "usage:" prefix is a mark for CmdApiFields, which cuts it
// off and reports a usage error; without a version the newest layout is printed.
std::string PrintStatusFields(const std::string& word) {
  uint32_t code = 0, version = 0;
  if (!ParseCode(word, &code, &version)) return "usage:expected CODE or CODE.V: " + word;
  const StatusLayout* layout = FindStatusLayout(code, version);
  if (layout == nullptr) return "no record layout for code " + word;
  for (const StatusField& f : layout->fields)
    std::printf("%u %u %s %s\n", f.offset, f.size, FieldTypeName(f.type), f.name);
  return "";
}

}  // namespace tavo_cli
