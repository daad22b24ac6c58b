// Settings files as outside input: what the transfer engine checks before it
// reads a file, and which values it takes from an accepted one.
//
// A settings file is read whole before anything of it is used:
//  - it must exist (a restore never creates one) and be at most
//    kEnvMaxIniFileBytes long (ini_edit.h);
//  - it holds no NUL byte (a UTF-16 file is refused with it: the engine
//    writes 8-bit text only);
//  - every line is, after leading blanks (space, tab) and up to its first
//    "\r", blank, a comment (";..."), a section header ("[name]" with a
//    name and the closing "]") or a key line ("key=value" with a key).
// A file that fails is refused as a whole; the fault names its line, and
// the loader notes the refusal (ini_refusals.h).
//
// Within an accepted file a number setting takes only a decimal number
// inside its member's type (a one-bit setting 0 or 1) and a text setting no
// control character; any other value counts as a missing key.
//
// Thread safety: no shared state.
#ifndef COMMON_ENV_SETTINGS_FILE_TEXT_H_
#define COMMON_ENV_SETTINGS_FILE_TEXT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/env/ini_edit.h"
#include "platform/base/win_types.h"

struct StgItemRow;

// Why a file was refused: its 1-based line, 0 for the file as a whole.
struct EnvSettingsFileFault {
  uint32_t line = 0;
  std::string reason;
};

enum class EnvSettingsFileLoad {
  kLoaded,
  kMissing,     // no such file (or folder), or not a drive path
  kUnreadable,  // it exists but cannot be opened or read
  kDamaged,     // it fails the checks above
};

// Checks file bytes as above; false with *fault set (may be null) when they
// fail.
bool EnvCheckSettingsText(std::string_view bytes, EnvSettingsFileFault* fault);

// Reads and checks the file at `path` (a drive path). On kLoaded *text holds
// the bytes; on kDamaged *fault says why.
EnvSettingsFileLoad EnvLoadSettingsFile(LPCWSTR path, std::string* text,
                                        EnvSettingsFileFault* fault);

// Null when `value` (terminated) is a value the row's member takes, else
// the reason it does not ("not a decimal number", "out of range",
// "control character"). An empty value is taken: the stores treat it as
// missing or as "clear" as they always have.
const char* EnvCheckSettingValue(const StgItemRow* row, LPCWSTR value);

#endif  // COMMON_ENV_SETTINGS_FILE_TEXT_H_
