// libFuzzer target: "machine.conf", the facts of a machine root, as the
// platform reads it and as a written fact rewrites it. Every diagnostic
// names the file; after a fact is written, every fact the file gave reads
// back as it read before, and a file with refused lines is kept whole in
// "machine.conf.corrupt".
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/base/wstr.h"
#include "platform/files/machine.h"
#include "platform/files/state_file.h"

namespace {

using fuzz_scratch::Fail;

// A machine root of its own for the run, made once.
const std::string& Root() {
  static const std::string root = [] {
    std::string pattern = fuzz_scratch::MakeFolder("machine-conf");
    return pattern;
  }();
  return root;
}

// The names the lines give, as the reader splits them.
std::map<std::string, std::u16string> FactsOf(std::string_view text) {
  std::map<std::string, std::u16string> facts;
  for (const platform::MachineFactInfo& info : platform::MachineFactTable()) facts[info.name] = u"";
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    const size_t eq = line.find('=');
    if (eq != std::string_view::npos && eq > 0) facts[std::string(line.substr(0, eq))] = u"";
  }
  for (auto& [name, value] : facts) value = platform::MachineFact(name);
  return facts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string& root = Root();
  std::remove((root + "/machine.conf.corrupt").c_str());
  if (!platform::WriteStateFile(root + "/machine.conf", text)) Fail("cannot write", root);
  platform::SetMachineRoot(root);
  const std::map<std::string, std::u16string> before = FactsOf(text);
  const std::vector<std::string> problems = platform::MachineFactDiagnostics();
  for (const std::string& p : problems)
    if (p.rfind(root + "/machine.conf", 0) != 0) Fail("a problem without the file", p);

  if (!platform::SetMachineFact("FuzzWritten", u"1")) return 0;
  if (!problems.empty() && size > 0) {
    std::string kept;
    if (platform::ReadStateFile(root + "/machine.conf.corrupt", size + 1, &kept) !=
            platform::StateRead::kOk ||
        kept != text)
      Fail("refused lines were not kept", std::string(text));
  }
  // Read again from the file the write left.
  platform::SetMachineRoot(root);
  for (const auto& [name, value] : before) {
    if (name == "FuzzWritten") continue;
    if (platform::MachineFact(name) != value)
      Fail("a fact reads otherwise after a rewrite",
           name + "=" + Utf16ToUtf8(value) + " now " + Utf16ToUtf8(platform::MachineFact(name)));
  }
  // A number fact that is no number is written back as it was read; any
  // other problem is the writer's.
  for (const std::string& p : platform::MachineFactDiagnostics())
    if (p.find("is not a whole number") == std::string::npos)
      Fail("the writer's own file has problems", p);
  return 0;
}
