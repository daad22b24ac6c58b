// Streamed bitmaps: top-down engine bitmaps whose rows are made as the
// engine reads them, so that a page-sized picture is never held whole while
// it is scaled onto the page.
//
// A streamed bitmap is made from a RowMaker, which makes its rows in order
// from the first. The engine's stretch (EngStretchBlt, EngStretchBltROP)
// reads its rows through a window of a few megabytes that moves down the
// bitmap; a read above the window has the maker start again from the first
// row. Every other reader in the engine (EngBitBlt, EngCopyBits, a mask or a
// mirrored stretch, a blit onto it) first makes the bitmap whole
// (FillStreamedBitmap), after which it is an ordinary bitmap. Until then its
// pvScan0 is address space that reads as zeros and holds no memory: code
// outside the engine that reads the bits itself must fill the bitmap first.
//
// A maker that fails fails the read that asked for the row (FALSE, with
// ERROR_READ_FAULT) and every later one; StreamedBitmapFailure gives its
// reason.
//
// Thread safety: as for surfaces; the maker is called on the thread that
// reads.
#ifndef PLATFORM_GDI_STREAMED_BITMAP_H_
#define PLATFORM_GDI_STREAMED_BITMAP_H_

#include <cstddef>
#include <memory>
#include <string>

#include "platform/base/win_types.h"
#include "platform/gdi/engine_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/surface_types.h"

namespace platform::gdi {

// Makes a bitmap's rows, top to bottom.
class TAVO_GDI_API RowMaker {
 public:
  virtual ~RowMaker() = default;
  // Back before the first row: the next row made is the first.
  virtual bool Rewind(std::string* error) = 0;
  // The next row into `row`, all `stride` bytes of it (padding zeroed).
  virtual bool Next(BYTE* row, size_t stride, std::string* error) = 0;
};

// A streamed bitmap of `size` in `format` (rows of the aligned stride);
// null when the arguments are bad or memory is short. The maker has not
// been asked for a row yet.
TAVO_GDI_API HBITMAP CreateStreamedBitmap(SIZEL size, ULONG format,
                                          std::unique_ptr<RowMaker> maker);
// Makes a streamed bitmap whole: true for an ordinary bitmap, or once all
// rows are made; false when memory is short or the maker fails.
TAVO_GDI_API bool FillStreamedBitmap(const SURFOBJ* so);
// Makes the rows of a streamed bitmap past those read to its last, keeping
// none: a maker that checks what follows its rows (a file's end) has its
// say. True for an ordinary bitmap; false when the maker fails.
TAVO_GDI_API bool FinishStreamedBitmap(const SURFOBJ* so);
// True, with the reason, when the bitmap's maker failed.
TAVO_GDI_API bool StreamedBitmapFailure(HSURF hsurf, std::string* reason);

// The rows a streamed bitmap holds at one time: the rows asked for last.
class StreamedRows {
 public:
  StreamedRows(SIZEL size, size_t stride, std::unique_ptr<RowMaker> maker);
  // Makes rows [lo, hi) readable through Row; false when the maker fails
  // or memory is short (failure() then says why).
  bool Hold(LONG lo, LONG hi);
  // A row Hold made readable, until the next Hold.
  const BYTE* Row(LONG y) const {
    return window_.get() + static_cast<size_t>(y - first_) * stride_;
  }
  // Every row into `bits` (stride bytes a row).
  bool FillAll(BYTE* bits);
  const std::string& failure() const { return failure_; }
  size_t stride() const { return stride_; }

 private:
  bool Make(BYTE* row);
  // A window of at least `rows` rows.
  bool Room(LONG rows);
  bool Rewind();

  SIZEL size_;
  size_t stride_;
  std::unique_ptr<RowMaker> maker_;
  std::unique_ptr<BYTE[]> window_;
  size_t capacity_ = 0;  // bytes of the window
  LONG first_ = 0;       // the first row held
  LONG count_ = 0;       // rows held, the last the maker made
  LONG next_ = 0;        // the row the maker makes next
  std::string failure_;
};

// The engine's own: the rows of a streamed bitmap, null for any other.
StreamedRows* StreamedRowsOf(const SURFOBJ* so);

namespace test {
// Whether the bitmap is still streamed (not made whole yet).
TAVO_GDI_API bool IsStreamed(const SURFOBJ* so);
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_STREAMED_BITMAP_H_
