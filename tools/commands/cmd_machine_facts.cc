// `tavo machine facts`: the facts of the machine as this run sees them,
// some set first.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/error_text.h"
#include "platform/base/last_error.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "tools/core/commands.h"
#include "tools/core/printer_session.h"

namespace tavo_cli {
namespace {

// Each word on the command line is a fact's name or NAME=VALUE. A first pass checks the words
// against the machine's fact table, queueing the names to print and the pairs to store. The stores
// then run in the order given, and a failed one ends the command with the earlier ones left in
// place. Printing comes last and reads each fact again, so it follows the stores.
const platform::MachineFactInfo* FindFact(const std::vector<platform::MachineFactInfo>& table,
                                          const std::string& name) {
  for (const platform::MachineFactInfo& f : table)
    if (f.name == name) return &f;
  return nullptr;
}

// Checks the form only, not the size: "-12" and "+0x1F" pass, while "", "-" and "0x" fail for want
// of a digit.
bool IsWholeNumber(const std::string& v) {
  size_t i = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
  // compare throws when i is past the end; i is 1 only when a sign was found, so it never is.
  const bool hex = v.compare(i, 2, "0x") == 0 || v.compare(i, 2, "0X") == 0;
  if (hex) i += 2;
  if (i >= v.size()) return false;
  for (; i < v.size(); ++i) {
    const char c = v[i];
    const bool digit =
        (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
    if (!digit) return false;
  }
  return true;
}

}  // namespace

int CmdMachineFacts(const Args& args) {
  const std::vector<platform::MachineFactInfo> table = platform::MachineFactTable();
  std::vector<std::string> shown;
  std::vector<std::pair<std::string, std::string>> stores;
  // Every word is checked before anything is stored.
  for (const std::string& word : args.positional) {
    // The first '=' splits the word, so "A=b=c" gives A the value "b=c"; without one, substr takes
    // the whole word.
    const size_t eq = word.find('=');
    const std::string name = word.substr(0, eq);
    const platform::MachineFactInfo* fact = FindFact(table, name);
    if (fact == nullptr)
      return UsageError("machine facts",
                        "unknown fact '" + name + "' (tavo machine facts lists them)");
    if (eq != std::string::npos) {
      const std::string value = word.substr(eq + 1);
      if (value.find_first_of("\r\n") != std::string::npos)
        return Fail(name + " cannot hold a line break");
      // An empty value skips the number check, so "NAME=" reaches the store even for a number
      // fact.
      if (fact->number && !value.empty() && !IsWholeNumber(value))
        return Fail(name + " takes a whole number, not '" + value + "'");
      stores.emplace_back(name, value);
    }
    shown.push_back(name);
  }
  ReportStoreDamage();
  for (const auto& [name, value] : stores) {
    if (!platform::SetMachineFact(name, Utf8ToUtf16(value)))
      return Fail("cannot store " + name + ": " + platform::ErrorText(GetLastError()));
  }
  if (shown.empty())
    for (const platform::MachineFactInfo& f : table) shown.push_back(f.name);
  // A name given twice prints two lines.
  for (const std::string& name : shown)
    std::printf("%s=%s\n", name.c_str(), Utf16ToUtf8(platform::MachineFact(name)).c_str());
  return kExitOk;
}

}  // namespace tavo_cli
