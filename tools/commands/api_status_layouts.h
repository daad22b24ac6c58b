// The status records as a companion tool lays them out: for each status
// code and record version, its size and its fields. This is the tool's side
// of the interface's contract; `tavo api status` reads and writes records
// through it and `tavo api fields` prints it.
//
// A field that carries a setting is named after the setting's member; any
// other field has a word of its own (version, path, resolution).
#ifndef TOOLS_COMMANDS_API_STATUS_LAYOUTS_H_
#define TOOLS_COMMANDS_API_STATUS_LAYOUTS_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavo_cli {

enum class FieldType { kU32, kText, kI16 };

struct StatusField {
  uint32_t offset;
  uint32_t size;
  FieldType type;
  const char* name;
  // A password: never printed, whatever the name says (`<secret>`).
  bool secret = false;
};

struct StatusLayout {
  uint32_t code;
  uint32_t version;
  uint32_t size;  // the record's bytes
  std::vector<StatusField> fields;
};

// The layout of a code's record version; version 0 is the newest the tool
// knows. Null when the tool knows none.
const StatusLayout* FindStatusLayout(uint32_t code, uint32_t version);
// "u32", "text" or "i16".
const char* FieldTypeName(FieldType type);

}  // namespace tavo_cli

#endif  // TOOLS_COMMANDS_API_STATUS_LAYOUTS_H_
