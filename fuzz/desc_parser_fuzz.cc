// libFuzzer target: the description parser on arbitrary bytes. Every input
// must parse (or fail cleanly) without reading outside the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/dsc/desc_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<BYTE[]> copy(new BYTE[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  DscParseTree* tree = DscParseText(copy.get(), size);
  DscFreeParseTree(tree);
  return 0;
}
