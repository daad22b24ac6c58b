// libFuzzer target: the description parser on arbitrary bytes. Every input
// must parse (or fail cleanly) without reading outside the input, and the
// image of every tree it gives must pass the fix-up: a compiled image that
// its own check refuses is a writer fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/dsc/desc_parser.h"
#include "common/dsc/image.h"
#include "platform/base/memory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so that a read past the end is caught.
  std::unique_ptr<BYTE[]> copy(new BYTE[size == 0 ? 1 : size]);
  if (size != 0) std::memcpy(copy.get(), data, size);
  DscParseTree* tree = DscParseText(copy.get(), size);
  if (tree == nullptr) return 0;
  size_t image_size = 0;
  BYTE* image = DscBuildImage(*tree, &image_size);
  DscFreeParseTree(tree);
  if (image == nullptr) return 0;
  if (DscFixupImage(image, image_size) == nullptr) std::abort();
  GlobalFree(image);
  return 0;
}
