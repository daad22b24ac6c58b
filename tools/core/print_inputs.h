// The inputs of `tavo print`: page descriptions, read and parsed before the
// printer sees a job, and PNG files, whose headers are checked then and
// whose pixels are decoded for their page while it is drawn, the next
// page's starting while this one is sent.
#ifndef TOOLS_CORE_PRINT_INPUTS_H_
#define TOOLS_CORE_PRINT_INPUTS_H_

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/gdi/page_description.h"
#include "platform/gdi/png_image.h"
#include "platform/gdi/read_ahead_rows.h"

namespace tavo_cli {

using SharedImage = std::shared_ptr<platform::gdi::EngineImage>;

struct PrintInput {
  std::string path;
  platform::gdi::PageDescription description;  // a description's pages
  bool is_png = false;
  SIZEL png{};  // a PNG input: its size in pixels, from its header
  bool png_as_read = false;  // its rows are decoded as its page reads them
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
// gives that input's, whose file is opened and whose rows are decoded as
// the page reads them (platform/gdi/streamed_bitmap.h), a few blocks ahead
// on a thread of their own. The next PNG input's file is opened then too,
// one page ahead: its rows start decoding once this page has taken its
// last decoded rows, while they are still converted and the page is sent,
// within the same few blocks, and are held until its page asks for them
// (or the pixels are dropped). Null when the file cannot be
// opened or its header read; Failure then gives the reason, as it does
// once the rows fail. A file that fails when opened ahead fails at its own
// page, never earlier. A file decoded whole when it is opened (a palette
// or interlaced one) is not opened ahead: two whole pictures are not held.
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
  // An input's file opened: its image, or why there is none.
  struct Opened {
    size_t input = SIZE_MAX;
    SharedImage image;
    std::string failure;
    // Passed once its last rows are taken (or it failed or was dropped).
    std::shared_ptr<platform::gdi::RowsAheadTurn> turn;
  };
  Opened Open(size_t input, std::shared_ptr<platform::gdi::RowsAheadTurn> after = nullptr) const;
  // The PNG input whose page follows `input`'s, when its file is another
  // (one named again right after keeps its pixels) decoded as it is read;
  // SIZE_MAX when none.
  size_t AheadOf(size_t input) const;

  const std::vector<PrintInput>& inputs_;
  Opened current_;
  Opened ahead_;
};

}  // namespace tavo_cli

#endif  // TOOLS_CORE_PRINT_INPUTS_H_
