/*
 * Edits a description text by whole lines and returns a new string. Dropping and replacing share
 * one search, which matches at line starts, and one helper that finds where a line ends; the
 * result is joined from the parts before and after.
 */
#include "tests/support/desc_variant.h"

#include <gtest/gtest.h>

#include <cctype>

namespace stg_testing {
namespace {

// Offset of the line that starts with `start`, or npos. With `whole`, a
// name character may not follow (a member's block is not its longer
// namesake's).
size_t FindLine(const std::string& text, const std::string& start, bool whole = false) {
  // Steps from line start to line start, so `start` in the middle of a line is no match. With
  // `whole`, "*CloseUI: *Tray" passes over "*CloseUI: *Tray2".
  for (size_t at = 0; at < text.size();) {
    const size_t after = at + start.size();
    const bool named_on =
        whole && after < text.size() &&
        (std::isalnum(static_cast<unsigned char>(text[after])) != 0 || text[after] == '_');
    if (text.compare(at, start.size(), start) == 0 && !named_on) return at;
    const size_t end = text.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return std::string::npos;
}

// The line break is included: in "a\nb" the line at 0 ends at 2, and the last line at 3, the
// text's size.
size_t LineEnd(const std::string& text, size_t at) {
  const size_t end = text.find('\n', at);
  return end == std::string::npos ? text.size() : end + 1;
}

}  // namespace

std::string DropBlock(const std::string& text, const std::string& member) {
  const size_t open = FindLine(text, "*OpenUI *" + member + ":");
  const size_t close = FindLine(text, "*CloseUI: *" + member, true);
  // A closing line before the opening one is refused too, since the cut would then repeat the
  // lines between them.
  if (open == std::string::npos || close == std::string::npos || close < open) {
    ADD_FAILURE() << "no block of " << member;
    return text;
  }
  return text.substr(0, open) + text.substr(LineEnd(text, close));
}

std::string ReplaceLine(const std::string& text, const std::string& line_start,
                        const std::string& line) {
  const size_t at = FindLine(text, line_start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line starting with " << line_start;
    return text;
  }
  return text.substr(0, at) + line + "\n" + text.substr(LineEnd(text, at));
}

std::string AddLines(const std::string& text, const std::string& lines) {
  std::string out = text;
  // Without this the first added line would run on from an unterminated last line.
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + lines;
}

}  // namespace stg_testing
