// Fuzz target: input scripts from outside read by the script reader.
// Whatever the bytes, the reader takes the script or refuses it with one
// "FILE:LINE: reason" whose line is inside the text; every step it takes
// has a known keyword, a line in order, and a control the language allows.
// A script it takes is then run against no window: it must end (each step
// fails or is taken) without waiting for ever.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/user/message_queue.h"
#include "platform/user/step_engine.h"
#include "platform/user/ui_script.h"
#include "platform/user/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto script = platform::user::ReadScript(text, "f", &error);
  if (!script) {
    if (error.rfind("f:", 0) != 0) std::abort();
    const long line = std::strtol(error.c_str() + 2, nullptr, 10);
    long lines = 1;
    for (char c : text) lines += c == '\n';
    if (line < 0 || line > lines) std::abort();
    return 0;
  }
  int last = 0;
  for (const platform::user::Step& s : script->steps) {
    if (s.line <= last || s.line > script->last_line) std::abort();
    last = s.line;
  }
  {
    platform::user::StepEngine engine(*script, {});
    MSG m;
    int n = 0;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      DispatchMessageW(&m);
      if (++n > 2 * platform::user::kMaxBusyMessages) std::abort();
    }
  }
  platform::user::DestroyThreadWindows();
  platform::user::ResetThreadQueue();
  return 0;
}
