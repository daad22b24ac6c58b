// The inputs of `tavo print`: page descriptions, read and parsed before the
// printer sees a job, and PNG files, whose headers are checked then and
// whose pixels are decoded for their page while it is drawn, one page's
// at a time.
#ifndef TOOLS_CORE_PRINT_INPUTS_H_
#define TOOLS_CORE_PRINT_INPUTS_H_

#include <cstddef>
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
  SIZEL png{};  // a PNG input: its size in pixels, from its header
};

// A description that holds no statement at all (only comments, blank lines
// or its document name) would print or render a blank page without a word:
// an error text naming it, empty for any other description.
std::string RefuseEmptyDescription(const platform::gdi::PageDescription& doc,
                                   const std::string& path);

// Reads and checks the inputs in order into *inputs: a description is
// parsed (an empty one refused); of a PNG the header is read and checked
// (its size, the reader's limits), the rest is read for its page; a file
// named .png that is no PNG is refused rather than read as a description.
// An error text naming the first input that fails, empty on success.
std::string ReadPrintInputs(const std::vector<std::string>& paths, std::vector<PrintInput>* inputs);

// The pixels of the PNG inputs for their pages, which are played in order
// on one thread: asked for an input's, it lets go of the image it held and
// opens that input's file, whose rows are decoded as the page reads them
// (platform/gdi/streamed_bitmap.h). Null when the file cannot be opened or
// its header read; Failure then gives the reason, as it does once the
// rows fail.
class PagePixels {
 public:
  explicit PagePixels(const std::vector<PrintInput>& inputs) : inputs_(inputs) {}
  PagePixels(const PagePixels&) = delete;
  PagePixels& operator=(const PagePixels&) = delete;

  const platform::gdi::EngineImage* For(size_t input);
  // Why the last input asked for has no pixels, or its rows failed
  // ("PATH: reason"); empty when neither.
  std::string Failure() const;

 private:
  const std::vector<PrintInput>& inputs_;
  size_t current_ = SIZE_MAX;
  SharedImage image_;
  std::string failure_;
};

}  // namespace tavo_cli

#endif  // TOOLS_CORE_PRINT_INPUTS_H_
