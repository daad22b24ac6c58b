// Profile sections changed in one write, and the size past which the INI
// primitives (ini_paths.h, which implements both) refuse a profile.
//
// Thread safety: as the primitives.
#ifndef COMMON_ENV_INI_EDIT_H_
#define COMMON_ENV_INI_EDIT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/win_types.h"

// A profile larger than this is refused as damaged by every INI primitive:
// readers give the default (EnvIniTryReadInt and EnvIniReadSection FALSE),
// writers fail, the last error ERROR_INVALID_DATA, and the file is named
// once on the debug output. Every read of a profile parses it and every
// write rewrites and syncs it whole, under the machine-wide mutex; the
// largest private INI this driver writes, a section set for each of
// dozens of printers of the model, stays well below it (ini_paths.cc).
inline constexpr uint64_t kEnvMaxIniFileBytes = uint64_t{1} << 20;

// Whether the profile `file` (a drive path) is past kEnvMaxIniFileBytes:
// then named once on the debug output, the last error ERROR_INVALID_DATA.
// Every other reader of a whole profile asks this first.
bool EnvIniRefusedAsDamaged(LPCWSTR file);

// One key of a section edit: its new value, or (none) the key goes.
struct EnvIniKeyEdit {
  std::u16string key;
  std::optional<std::u16string> value;
};

// Changes the mapped section in one write of the file. A key line an edit
// names takes the edit's value in its place (a deletion takes every such
// line away); edited keys the section lacks follow its lines in the edits'
// order; a key edited twice takes its later edit. Comment and other lines
// stay where they stand, and so do key lines no edit names unless
// `replace_keys` (a section written anew) drops them. Nothing is written
// when nothing would change. FALSE, the file untouched, when the section
// cannot be read whole or the write fails (the last error tells).
BOOL EnvIniEditSection(LPCWSTR section, const std::vector<EnvIniKeyEdit>& edits, bool replace_keys,
                       LPCWSTR file);

#endif  // COMMON_ENV_INI_EDIT_H_
