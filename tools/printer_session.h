// Pieces the `tavo` subcommands share: a printer's settings context for the
// length of one command, member names, and devmode files.
#ifndef TOOLS_PRINTER_SESSION_H_
#define TOOLS_PRINTER_SESSION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/stg/context.h"
#include "common/stg/item_table.h"
#include "platform/base/win_types.h"

namespace tavo_cli {

// Opens a printer of the machine root and builds its settings context, as
// the spooler's callers do; both are released when the session ends.
class PrinterSession {
 public:
  PrinterSession() = default;
  PrinterSession(const PrinterSession&) = delete;
  PrinterSession& operator=(const PrinterSession&) = delete;
  ~PrinterSession();

  // An error text, empty on success.
  std::string Open(const std::string& printer);
  StgContext* ctx() const { return ctx_; }
  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = nullptr;
  StgContext* ctx_ = nullptr;
};

// The row of a member name (exact), or null.
const StgItemRow* FindMember(const StgContext* ctx, const std::string& member);
// The member name of a row, or its ID when it has none.
std::string MemberName(const StgContext* ctx, const StgItemRow* row);
// Whether the row holds text (ANSI or wide).
bool IsTextSetting(const StgItemRow* row);

// A devmode file's bytes; files larger than any devmode are refused.
std::optional<std::vector<uint8_t>> ReadDevmodeFile(const std::string& path, std::string* error);

}  // namespace tavo_cli

#endif  // TOOLS_PRINTER_SESSION_H_
