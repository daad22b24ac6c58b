#include "tools/printer_session.h"

#include <fstream>

#include "platform/base/last_error.h"
#include "platform/spool/spooler.h"
#include "platform/base/wstr.h"

namespace tavo_cli {
namespace {

// No devmode is this large; a larger file is not read.
constexpr size_t kMaxDevmodeFile = 64 * 1024;

}  // namespace

PrinterSession::~PrinterSession() {
  if (ctx_ != nullptr) StgDestroyContext(ctx_, kStgReleaseFreeNow);
  if (handle_ != nullptr) ClosePrinter(handle_);
}

std::string PrinterSession::Open(const std::string& printer) {
  const std::u16string name = Utf8ToUtf16(printer);
  if (!OpenPrinterW(name.c_str(), &handle_, nullptr)) {
    handle_ = nullptr;
    return "cannot open printer '" + printer + "': error " + std::to_string(GetLastError());
  }
  ctx_ = StgCreateContext(handle_, handle_, name.c_str(), 0);
  if (ctx_ == nullptr || ctx_->block == nullptr)
    return "cannot build the settings of '" + printer + "': error " +
           std::to_string(GetLastError());
  return "";
}

const StgItemRow* FindMember(const StgContext* ctx, const std::string& member) {
  const std::u16string wide = Utf8ToUtf16(member);
  for (size_t i = 0; i < ctx->tables.items.count; ++i) {
    const StgItemRow* row = &ctx->tables.items.rows[i];
    const WCHAR* name = StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id));
    if (name != nullptr && wide == name) return row;
  }
  return nullptr;
}

std::string MemberName(const StgContext* ctx, const StgItemRow* row) {
  const WCHAR* name = StgGetMemberName(&ctx->tables, static_cast<uint32_t>(row->id));
  return name != nullptr ? Utf16ToUtf8(name) : std::to_string(row->id);
}

bool IsTextSetting(const StgItemRow* row) {
  const uint32_t code = StgTypeCode(row->type);
  return code >= 7 && code <= 15 && code != 9 && code != 12;
}

std::optional<std::vector<uint8_t>> ReadDevmodeFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    *error = "cannot read '" + path + "'";
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  char chunk[4096];
  while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + in.gcount());
    if (bytes.size() > kMaxDevmodeFile) {
      *error = "'" + path + "' is too large for a devmode";
      return std::nullopt;
    }
  }
  return bytes;
}

}  // namespace tavo_cli
