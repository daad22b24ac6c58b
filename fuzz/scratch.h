// What the fuzz targets that write files share: a scratch folder of their
// own under TMPDIR (scripts/fuzz.sh points it at a folder it removes, in
// memory where it can), and a failure that names what broke before it
// stops the run.
#ifndef FUZZ_SCRATCH_H_
#define FUZZ_SCRATCH_H_

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz_scratch {

[[noreturn]] inline void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s\n%s\n", what, detail.c_str());
  std::abort();
}

// A new folder "tavo-fuzz-NAME-XXXXXX" under TMPDIR (else /tmp).
inline std::string MakeFolder(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/tavo-fuzz-" +
                        name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Fail("no scratch folder", pattern);
  return pattern;
}

}  // namespace fuzz_scratch

#endif  // FUZZ_SCRATCH_H_
