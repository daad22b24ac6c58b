// `tavo settings merge --printer NAME --devmode IN -o OUT`: the devmode IN
// merged into the printer's settings as a printing application's devmode is
// (the plain merge, no user interface, no administrator locks). The result
// (1236 bytes) is written to OUT, then one `member old new` line is printed
// per setting the merge changed, in table order: numbers in decimal, text
// in double quotes with `"`, `\` and control characters as \xNN, password
// and key settings as <secret>.
// IN is outside input: it is read up to a bound and its public and private
// sizes must lie inside the file; a damaged devmode is refused with one
// error line and OUT is not written.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/devmode/devmode_convert.h"
#include "common/stg/item_table.h"
#include "common/devmode/private_devmode.h"
#include "common/stg/typed_access.h"
#include "common/devmode/validation.h"
#include "platform/files/machine.h"
#include "platform/base/wstr.h"
#include "tools/commands.h"
#include "tools/printer_session.h"

namespace tavo_cli {
namespace {

constexpr char kMergeUsage[] = "usage: tavo settings merge --printer NAME --devmode IN -o OUT";

bool IsSecret(const StgItemRow* row) { return (row->state & kStgCategorySecret) != 0; }

// Settings with a member name that hold a stored value (the pointer
// settings hold the context's own tables).
bool IsCompared(const StgContext* ctx, const StgItemRow* row) {
  return StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id)) != nullptr &&
         !StgIsPointerSetting(static_cast<uint32_t>(row->id));
}

// A text as one word: quoted, so that empty texts and spaces keep the
// three-word line.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ValueText(const StgContext* ctx, const StgItemRow* row) {
  if (IsTextSetting(row)) {
    std::u16string buffer(StgTypeSize(row->type) + 1, u'\0');
    if (StgGetStringValue(ctx, row, buffer.data(), buffer.size()) == nullptr) return Quoted("");
    buffer.resize(std::char_traits<char16_t>::length(buffer.c_str()));
    return Quoted(Utf16ToUtf8(buffer));
  }
  const auto value = static_cast<uint32_t>(StgReadMember(ctx, row));
  const uint32_t code = StgTypeCode(row->type);
  // Codes 1-3 are signed members (read sign-extended); the others unsigned.
  if (code >= 1 && code <= 3) return std::to_string(static_cast<int32_t>(value));
  return std::to_string(value);
}

// Every compared setting's value, in table order (secrets too: they are
// compared, never printed).
std::vector<std::string> Values(const StgContext* ctx) {
  std::vector<std::string> values(ctx->tables.items.count);
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (IsCompared(ctx, row)) values[i] = ValueText(ctx, row);
  }
  return values;
}

// The devmode file: bounded, and its public and private sizes inside it.
std::optional<std::vector<uint8_t>> ReadDevmode(const std::string& path, std::string* error) {
  std::optional<std::vector<uint8_t>> read = ReadDevmodeFile(path, error);
  if (!read) return std::nullopt;
  const std::vector<uint8_t>& bytes = *read;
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
  return read;
}

int Merge(const Args& args) {
  std::optional<std::string> printer = args.Get("printer");
  std::optional<std::string> devmode = args.Get("devmode");
  std::optional<std::string> out = args.Get("o");
  if (!out) out = args.Get("output");
  if (!printer || printer->empty() || !devmode || devmode->empty() || !out || out->empty() ||
      !args.positional.empty()) {
    std::fprintf(stderr, "tavo: %s\n", kMergeUsage);
    return 2;
  }
  if (platform::MachineRoot().empty())
    return Fail("no machine root: give --root DIR or set TAVO_ROOT");
  std::string error;
  std::optional<std::vector<uint8_t>> incoming = ReadDevmode(*devmode, &error);
  if (!incoming) return Fail(error);

  PrinterSession session;
  if (error = session.Open(*printer); !error.empty()) return Fail(error);
  StgContext* ctx = session.ctx();
  const std::vector<std::string> before = Values(ctx);
  if (StgImportDevmode(ctx, reinterpret_cast<const DEVMODEW*>(incoming->data()), incoming->size(),
                       kStgImportMerge) == 0)
    return Fail("cannot merge '" + *devmode + "': not enough memory");
  const std::vector<std::string> after = Values(ctx);

  std::ofstream file(*out, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(ctx->block->bytes),
             static_cast<std::streamsize>(kStgDevmodeSize));
  file.close();
  if (!file) return Fail("cannot write '" + *out + "'");

  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    if (!IsCompared(ctx, row) || before[i] == after[i]) continue;
    const std::string name = MemberName(ctx, row);
    if (IsSecret(row)) {
      std::printf("%s <secret> <secret>\n", name.c_str());
    } else {
      std::printf("%s %s %s\n", name.c_str(), before[i].c_str(), after[i].c_str());
    }
  }
  return 0;
}

}  // namespace

int CmdSettingsMerge(const Args& args) { return Merge(args); }

}  // namespace tavo_cli
