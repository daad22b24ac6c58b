// libFuzzer target: the machine's debug journal (debug.log) from outside as
// the tool reads its own lines back. The input is the journal; the process
// is 4242 there, and the tool's own process where the input is read from a
// journal file in a machine root. Checked:
// - every text is one line's end: no line break, and a part of the input;
// - the journal parsed in two parts cut after a line break gives the texts
//   of the whole (the file is read a block at a time);
// - the texts written as the journal writes its lines read back the same;
// - the journal file read from its start gives what the parse gives.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/files/journal.h"
#include "platform/files/machine.h"
#include "tools/core/debug_journal.h"

namespace {

using fuzz_scratch::Fail;

constexpr long kPid = 4242;

std::string Joined(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& t : texts) out += "[" + t + "]";
  return out;
}

void Expect(const std::vector<std::string>& got, const std::vector<std::string>& want,
            const char* what) {
  if (got != want) Fail(what, Joined(got) + " against " + Joined(want));
}

// A machine root whose debug.log the input becomes.
const std::string& TheJournal() {
  static const std::string journal = [] {
    const std::string root = fuzz_scratch::MakeFolder("debug-journal");
    platform::SetMachineRoot(root);
    return *platform::JournalPath("debug.log");
  }();
  return journal;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view journal(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> texts = tavo_cli::DebugLinesOf(journal, kPid);

  size_t lines = 0;
  for (size_t at = 0; at < journal.size(); ++lines) {
    const size_t end = journal.find('\n', at);
    at = end == std::string_view::npos ? journal.size() : end + 1;
  }
  if (texts.size() > lines) Fail("more texts than lines", Joined(texts));
  for (const std::string& t : texts) {
    if (t.find('\n') != std::string::npos) Fail("a text holds a line break", t);
    if (journal.find(t) == std::string_view::npos) Fail("a text not in the journal", t);
  }

  // Cut after the line break nearest the middle.
  const size_t cut = journal.find('\n', journal.size() / 2);
  if (cut != std::string_view::npos) {
    std::vector<std::string> parts = tavo_cli::DebugLinesOf(journal.substr(0, cut + 1), kPid);
    for (std::string& t : tavo_cli::DebugLinesOf(journal.substr(cut + 1), kPid))
      parts.push_back(std::move(t));
    Expect(parts, texts, "the parts read differently from the whole");
  }

  // Written again as the journal writes a line: its line breaks as spaces.
  std::string again;
  std::vector<std::string> written;
  for (std::string t : texts) {
    for (char& c : t)
      if (c == '\r') c = ' ';
    again += "2026-01-02 03:04:05.006 " + std::to_string(kPid) + " " + t + "\n";
    again += "2026-01-02 03:04:05.006 " + std::to_string(kPid + 1) + " other\n";
    written.push_back(std::move(t));
  }
  Expect(tavo_cli::DebugLinesOf(again, kPid), written, "the texts written read back otherwise");

  // The journal file, its process this one's.
  std::string own(journal);
  const std::string pid = std::to_string(getpid());
  for (size_t at = own.find("4242"); at != std::string::npos;
       at = own.find("4242", at + pid.size()))
    own.replace(at, 4, pid);
  if (own.size() > tavo_cli::kLongestDebugLine) return 0;
  std::ofstream(TheJournal(), std::ios::binary | std::ios::trunc)
      .write(own.data(), static_cast<std::streamsize>(own.size()));
  const uintmax_t from = own.empty() ? 0 : data[0] % own.size();
  const size_t start = own.find('\n', from);
  const std::string_view after =
      start == std::string::npos ? std::string_view() : std::string_view(own).substr(start + 1);
  // Read from a line's start: the lines past it.
  Expect(tavo_cli::OwnDebugLinesSince(start == std::string::npos ? own.size() : start + 1),
         tavo_cli::DebugLinesOf(after, getpid()), "the file reads otherwise");
  return 0;
}
