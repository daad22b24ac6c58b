/*
 * Formats one line into a 512-byte buffer, cutting longer text, and passes it to the debug output
 * as UTF-16.
 */
#include "ui64/setup/inst_log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/base/wstr.h"
#include "platform/system/debug_output.h"

void InstLogLine(const char* format, ...) {
  char line[512];
  std::va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const std::u16string text = u"TAVO setup: " + Utf8ToUtf16(line);
  OutputDebugStringW(text.c_str());
}
