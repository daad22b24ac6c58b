// A row maker for streamed-bitmap tests: the rows of a top-down bitmap,
// counted, one of them failing when asked.
#ifndef TESTS_PLATFORM_GDI_COPY_ROWS_H_
#define TESTS_PLATFORM_GDI_COPY_ROWS_H_

#include <cstring>
#include <string>

#include "platform/gdi/streamed_bitmap.h"

namespace tavo_test {

struct Asked {
  LONG rows = 0;
  int rewinds = 0;
};

// The rows of a top-down bitmap, counted in *asked when given; the row
// `fail_at` fails (-1: none).
class CopyRows : public platform::gdi::RowMaker {
 public:
  CopyRows(const SURFOBJ* from, Asked* asked, LONG fail_at)
      : from_(from), asked_(asked), fail_at_(fail_at) {}
  bool Rewind(std::string*) override {
    next_ = 0;
    if (asked_ != nullptr) ++asked_->rewinds;
    return true;
  }
  bool Next(BYTE* row, size_t stride, std::string* error) override {
    if (next_ == fail_at_ || next_ >= from_->sizlBitmap.cy) {
      *error = "disk on fire";
      return false;
    }
    std::memcpy(row, static_cast<const BYTE*>(from_->pvScan0) + next_ * from_->lDelta, stride);
    ++next_;
    if (asked_ != nullptr) ++asked_->rows;
    return true;
  }

 private:
  const SURFOBJ* from_;
  Asked* asked_;
  LONG fail_at_;
  LONG next_ = 0;
};

}  // namespace tavo_test

#endif  // TESTS_PLATFORM_GDI_COPY_ROWS_H_
