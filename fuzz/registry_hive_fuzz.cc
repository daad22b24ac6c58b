// libFuzzer target: a registry hive file from outside read by the hive
// reader, with the read-back invariant of the reader and writer as a pair:
// what the reader took, written out and read again, is taken whole (no line
// refused) and writes out to the same bytes. Refused lines must name a line
// of the input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/store/registry_text.h"

namespace {

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  platform::reg::Key taken;
  std::vector<std::string> problems;
  platform::reg::ParseHive(text, "in.reg", &taken, &problems);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  for (const std::string& p : problems) {
    // "in.reg:<line>: <reason>" with a line of the input.
    if (p.rfind("in.reg:", 0) != 0) Fail("problem without the file", p);
    const unsigned long line = std::strtoul(p.c_str() + 7, nullptr, 10);
    if (line == 0 || line > lines + 1) Fail("problem outside the input", p);
  }

  const std::string written = platform::reg::SerializeHive(taken, "HKLM");
  platform::reg::Key again;
  std::vector<std::string> again_problems;
  platform::reg::ParseHive(written, "out.reg", &again, &again_problems);
  if (!again_problems.empty()) Fail("the writer's own text was refused", again_problems[0]);
  if (platform::reg::SerializeHive(again, "HKLM") != written) Fail("read back differs", written);
  return 0;
}
