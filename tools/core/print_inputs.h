// The inputs of `tavo print`: page descriptions and PNG files, read and
// checked whole before the printer sees a job, and the decoded pixels of
// the PNGs handed to their pages.
#ifndef TOOLS_CORE_PRINT_INPUTS_H_
#define TOOLS_CORE_PRINT_INPUTS_H_

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/png_image.h"

namespace tavo_cli {

using SharedImage = std::shared_ptr<platform::gdi::EngineImage>;

struct PrintInput {
  std::string path;
  platform::gdi::PageDescription description;  // a description's pages
  bool is_png = false;
  SIZEL png{};          // a PNG input: its size in pixels
  SharedImage decoded;  // and its pixels, when kept
};

// A description that holds no statement at all (only comments, blank lines
// or its document name) would print or render a blank page without a word:
// an error text naming it, empty for any other description.
std::string RefuseEmptyDescription(const platform::gdi::PageDescription& doc,
                                   const std::string& path);

// Reads and checks the inputs in order into *inputs: a description is
// parsed (an empty one refused), a PNG decoded whole; a file named .png
// that is no PNG is refused rather than read as a description. A PNG named again is the same input,
// read and decoded once. The pixels of PNGs are kept for their pages while their bitmaps fit in
// kept_bytes, settled in the inputs' order from each file's header (a PNG that does not fit is
// skipped, and later ones may still fit). PNGs are read and decoded side by side on up to `threads`
// threads (0: as many as the machine runs at once, at most 8); the result
// is the same as one by one. An error text naming the first input that
// fails, empty on success.
std::string ReadPrintInputs(const std::vector<std::string>& paths, uint64_t kept_bytes,
                            std::vector<PrintInput>* inputs, size_t threads = 0);

// The decoded pixels of the PNG inputs for their pages, which are played in
// order on one thread. Asked for an input's, it lets go of the pixels of
// the inputs before it (a PNG named again keeps its own), and starts
// decoding a PNG input a page or two ahead whose pixels were not kept,
// while the page is drawn. Null when the input's pixels are not to be had here (the
// page then reads the file itself, and says why when it cannot).
class PagePixels {
 public:
  explicit PagePixels(std::vector<PrintInput>& inputs) : inputs_(inputs) {}
  PagePixels(const PagePixels&) = delete;
  PagePixels& operator=(const PagePixels&) = delete;

  const platform::gdi::EngineImage* For(size_t input);

 private:
  void StartAhead(size_t after);

  std::vector<PrintInput>& inputs_;
  size_t current_ = SIZE_MAX;
  size_t released_ = 0;
  size_t ahead_input_ = 0;
  std::future<SharedImage> ahead_;
};

}  // namespace tavo_cli

#endif  // TOOLS_CORE_PRINT_INPUTS_H_
