#include "tools/core/debug_journal.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "platform/files/journal.h"

namespace tavo_cli {

namespace {

// The TEXT of one line (no line break) when its PID field is `pid`.
std::optional<std::string_view> TextOf(std::string_view line, std::string_view pid) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  // DATE TIME PID TEXT: the process is the third field.
  const size_t clock = line.find(' ');
  if (clock == 0 || clock == std::string_view::npos) return std::nullopt;
  const size_t after_clock = line.find(' ', clock + 1);
  if (after_clock == clock + 1 || after_clock == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(after_clock + 1);
  if (!rest.starts_with(pid)) return std::nullopt;
  rest.remove_prefix(pid.size());
  if (rest.empty()) return rest;
  if (rest.front() != ' ') return std::nullopt;
  return rest.substr(1);
}

}  // namespace

uintmax_t DebugJournalSize() {
  const std::optional<std::string> path = platform::JournalPath("debug.log");
  if (!path) return 0;
  std::error_code ec;
  const uintmax_t size = std::filesystem::file_size(*path, ec);
  return ec ? 0 : size;
}

std::vector<std::string> DebugLinesOf(std::string_view journal, long pid) {
  const std::string pid_field = std::to_string(pid);
  std::vector<std::string> texts;
  while (!journal.empty()) {
    const size_t end = journal.find('\n');
    const std::string_view line = journal.substr(0, end);
    if (const std::optional<std::string_view> text = TextOf(line, pid_field))
      texts.emplace_back(*text);
    journal.remove_prefix(end == std::string_view::npos ? journal.size() : end + 1);
  }
  return texts;
}

std::vector<std::string> OwnDebugLinesSince(uintmax_t from) {
  std::vector<std::string> texts;
  const std::optional<std::string> path = platform::JournalPath("debug.log");
  if (!path || DebugJournalSize() <= from) return texts;
  // Read from where the command began: the journal only grows, and may be
  // long, so it is read a block at a time and only whole lines are parsed.
  std::ifstream in(*path, std::ios::binary);
  if (!in.seekg(static_cast<std::streamoff>(from))) return texts;
  const long pid = getpid();
  const auto take = [&](std::string_view lines) {
    for (std::string& text : DebugLinesOf(lines, pid)) texts.push_back(std::move(text));
  };
  std::string pending;        // the start of a line not yet ended
  bool past_longest = false;  // inside the rest of a line cut at the longest
  std::string block(size_t{64} << 10, '\0');
  while (in) {
    in.read(block.data(), static_cast<std::streamsize>(block.size()));
    std::string_view got(block.data(), static_cast<size_t>(in.gcount()));
    if (past_longest) {
      const size_t end = got.find('\n');
      if (end == std::string_view::npos) continue;
      got.remove_prefix(end + 1);
      past_longest = false;
    }
    pending.append(got);
    const size_t last_end = pending.rfind('\n');
    if (last_end != std::string::npos) {
      take(std::string_view(pending).substr(0, last_end + 1));
      pending.erase(0, last_end + 1);
    }
    if (pending.size() > kLongestDebugLine) {
      pending.resize(kLongestDebugLine);
      take(pending);
      pending.clear();
      past_longest = true;
    }
  }
  take(pending);
  return texts;
}

}  // namespace tavo_cli
