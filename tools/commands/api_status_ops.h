// `tavo api status`: the operations of one run, read from the command's
// words, and their run on one driver handle.
//
// Words: "get CODE[.V] [FIELD=VALUE ...]", "set CODE[.V] FIELD=VALUE ...",
// "save-quality", "restore-quality", in any number and order.
#ifndef TOOLS_COMMANDS_API_STATUS_OPS_H_
#define TOOLS_COMMANDS_API_STATUS_OPS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct StgContext;

namespace tavo_cli {

struct StatusOp {
  enum Kind { kGet, kSet, kSaveQuality, kRestoreQuality } kind;
  std::string label;  // the operation's first words as typed: "get 9.1"
  uint32_t code = 0;
  uint32_t version = 0;                                     // 0: the driver's
  std::vector<std::pair<std::string, std::string>> fields;  // FIELD, VALUE
};

// The operations, or nullopt with the reason in `error` (a usage error).
std::optional<std::vector<StatusOp>> ParseStatusOps(const std::vector<std::string>& words,
                                                    std::string* error);

// Checks every operation before the module is loaded: a record layout for
// its code and version, its fields, and values the fields can take (`ctx`
// names the options). An error text, empty when all are good.
std::string CheckStatusOps(const std::vector<StatusOp>& ops, StgContext* ctx);

struct StatusCalls {
  int32_t (*get)(uint32_t handle, int32_t code, void* record, uint32_t version);
  int32_t (*set)(uint32_t handle, int32_t code, void* record, uint8_t* changes, int32_t mode);
  int32_t (*save_quality)(uint32_t handle);
  int32_t (*restore_quality)(uint32_t handle);
  int32_t (*last_error)(uint32_t handle);
};

// Runs the operations in order and prints their lines; `ctx` (the printer's
// own settings, read in this process) turns option names into values.
// Returns an error text, empty when every operation ran; *refused gets
// the label of each operation the module refused (answered -1).
std::string RunStatusOps(const StatusCalls& calls, uint32_t handle,
                         const std::vector<StatusOp>& ops, int32_t mode, StgContext* ctx,
                         std::vector<std::string>* refused);

// The lines of `tavo api fields`: "OFFSET SIZE TYPE NAME" per field; an
// error text when the tool knows no layout for the code and version.
std::string PrintStatusFields(const std::string& word);

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_API_STATUS_OPS_H_
