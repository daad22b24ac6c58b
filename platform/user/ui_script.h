// The input script of `tavo ui` and the setup commands: one language, one
// step a line (the README's "Window system" section is its reference).
//
//   # a comment (a line whose first non-blank character is '#')
//   page ID|NAME|"CAPTION"
//   click|dblclick|rclick|rdblclick C [X Y]
//   mouse down|up|move C|X Y [ctrl] [shift]
//   key NAME [ctrl] [shift]
//   type C "TEXT"
//   select C "TEXT"|=DATA|#INDEX
//   check C on|off
//   scroll C lineup|linedown|pageup|pagedown|top|bottom|N
//   tab C N
//   clipboard "TEXT"
//   wait MS
//   answer ok|cancel|yes|no|abort|retry|ignore [if "TEXT"]
//   menu cancel|ID|"TEXT"
//   file "NAME" [type N]
//   press ok|cancel|apply|help|ID|NAME
//   show [C ...]
//   png FILE
//
// C is a control: a decimal id (0-65535) or an identifier name (a letter or
// '_' then letters, digits, '_'). Quoted texts take the escapes \\ \" \n \t
// \b. The script is UTF-8 outside input: at most kMaxScriptBytes, lines of
// at most kMaxLineBytes; any fault is "FILE:LINE: reason" and no step of
// the script runs.
#ifndef PLATFORM_USER_UI_SCRIPT_H_
#define PLATFORM_USER_UI_SCRIPT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::user {

inline constexpr size_t kMaxScriptBytes = 1u << 20;
inline constexpr size_t kMaxLineBytes = 4096;
// A day: longer waits are a slip, not a test.
inline constexpr int64_t kMaxWaitMs = 86400000;

enum class StepKind {
  kPage,
  kClick,
  kDblClick,
  kRClick,
  kRDblClick,
  kMouse,
  kKey,
  kType,
  kSelect,
  kCheck,
  kScroll,
  kTab,
  kClipboard,
  kWait,
  kAnswer,
  kFile,
  kPress,
  kShow,
  kPng,
  kMenu,
};

struct Step {
  StepKind kind = StepKind::kShow;
  int line = 0;
  std::string control;  // C, or P of page, or the press target
  bool has_point = false;
  int x = 0, y = 0;
  // mouse down|up|move, key NAME, check on|off, scroll word, answer word,
  // select form ("text", "data", "index"), menu form ("cancel", "id", "text").
  std::string word;
  bool ctrl = false, shift = false;
  std::string text;       // type, select, clipboard, answer if, file name, png file, page caption
  bool has_text = false;  // answer's `if`, file's name, page's caption
  int64_t number = 0;     // wait, tab, scroll N, select =DATA / #INDEX, file type
  bool has_number = false;
  std::vector<std::string> controls;  // show
};

struct Script {
  std::string file;   // as given, for messages
  int last_line = 0;  // lines in the file
  std::vector<Step> steps;
};

// The script in `text`; nullopt and "FILE:LINE: reason" in `error`.
std::optional<Script> ReadScript(std::string_view text, const std::string& file,
                                 std::string* error);
// The step's keyword ("click", ...).
const char* StepName(StepKind kind);
// Key names the `key` step knows, with their virtual keys; 0 for none.
int KeyCode(std::string_view name);

}  // namespace platform::user

#endif  // PLATFORM_USER_UI_SCRIPT_H_
