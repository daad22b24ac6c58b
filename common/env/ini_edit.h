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

// The one size bound of the profiles this library reads and writes (the
// private and the other INI files, the settings files): a larger file is
// refused as damaged by every reader of it (the INI readers give the
// default, EnvIniTryReadInt and EnvIniReadSection FALSE, the settings-file
// loader kDamaged), and every writer refuses it, and a write that would
// grow a file past it, before anything is written. Each refusal is noted
// (ini_refusals.h). Every read of a profile parses it and every write
// rewrites and syncs it whole, under the machine-wide mutex; the largest
// private INI this driver writes, a section set for each of dozens of
// printers of the model, stays well below it, and a settings file of every
// setting is under 100 KiB.
inline constexpr uint64_t kEnvMaxIniFileBytes = uint64_t{1} << 20;

// Whether the profile `file` is past kEnvMaxIniFileBytes (any path the
// profile functions take, a bare name in the Windows directory); then the
// refusal is noted and the last error is ERROR_INVALID_DATA. Every reader
// of a whole profile asks this first.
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
// cannot be read whole or the write fails or would grow the file past
// kEnvMaxIniFileBytes (the last error tells).
BOOL EnvIniEditSection(LPCWSTR section, const std::vector<EnvIniKeyEdit>& edits, bool replace_keys,
                       LPCWSTR file);

#endif  // COMMON_ENV_INI_EDIT_H_
