// libFuzzer target: INI files from which the clean-up cuts the sections of
// "\\CSR|" printers, any bytes (code page 932 pairs, zeros, lone brackets).
// What is kept is never longer than the input, equals it when nothing was
// cut, and holds no section left to cut (a second cut cuts nothing).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui64/setup/inst_cleanup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string kept;
  const bool cut = InstCutCsrSections(text, &kept);
  if (kept.size() > text.size() || (!cut && kept != text)) {
    std::fprintf(stderr, "kept bytes do not follow the input\n");
    std::abort();
  }
  std::string again;
  if (InstCutCsrSections(kept, &again)) {
    std::fprintf(stderr, "a second cut found a section\n");
    std::abort();
  }
  return 0;
}
