#include "common/env/ini_refusals.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/system/debug_output.h"

namespace {

struct Kept {
  std::mutex mutex;
  std::set<std::string> named;  // texts already on the debug output, by root
  std::vector<EnvIniRefusal> untaken;
};

Kept& Refusals() {
  static auto* kept = new Kept();  // never destroyed: refusals come from detach paths too
  return *kept;
}

thread_local std::optional<EnvIniRefusal> t_newest;

}  // namespace

std::string EnvIniRefusal::Text() const {
  std::string text = Utf16ToUtf8(file);
  if (line != 0) text += ":" + std::to_string(line);
  return text + ": " + reason + ": " + outcome;
}

void EnvNoteIniRefusal(const EnvIniRefusal& refusal) {
  const DWORD error = GetLastError();
  t_newest = refusal;
  const std::string text = refusal.Text();
  Kept& kept = Refusals();
  bool name = false;
  {
    std::lock_guard<std::mutex> lock(kept.mutex);
    // A handful of such files at most; the set stays small all the same.
    if (kept.named.size() >= kEnvMaxKeptIniRefusals) kept.named.clear();
    // The same drive path is another file on another machine root.
    name = kept.named.insert(platform::MachineRoot() + "|" + text).second;
    const bool listed = std::any_of(kept.untaken.begin(), kept.untaken.end(),
                                    [&](const EnvIniRefusal& r) { return r.Text() == text; });
    if (!listed && kept.untaken.size() < kEnvMaxKeptIniRefusals) kept.untaken.push_back(refusal);
  }
  if (name) {
    const std::u16string line = Utf8ToUtf16(kEnvIniRefusalLead + text + "\n");
    OutputDebugStringW(line.c_str());
  }
  SetLastError(error);
}

std::vector<EnvIniRefusal> EnvTakeIniRefusals() {
  Kept& kept = Refusals();
  std::lock_guard<std::mutex> lock(kept.mutex);
  std::vector<EnvIniRefusal> out;
  out.swap(kept.untaken);
  return out;
}

std::string EnvIniRefusalWords(DWORD error) {
  if (!t_newest || t_newest->error != error) return "";
  return t_newest->Text();
}
