#include "platform/gdi/streamed_bitmap.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::gdi {

StreamedRows::StreamedRows(SIZEL size, size_t stride, std::unique_ptr<RowMaker> maker)
    : size_(size), stride_(stride), maker_(std::move(maker)) {}

bool StreamedRows::Make(BYTE* row) {
  std::string error;
  bool ok = false;
  try {
    ok = maker_->Next(row, stride_, &error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (!ok) {
    failure_ = error.empty() ? "the picture's rows could not be made" : error;
    return false;
  }
  ++next_;
  return true;
}

bool StreamedRows::Rewind() {
  std::string error;
  bool ok = false;
  try {
    ok = maker_->Rewind(&error);
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  }
  if (!ok) {
    failure_ = error.empty() ? "the picture's rows could not be made" : error;
    return false;
  }
  first_ = count_ = next_ = 0;
  return true;
}

bool StreamedRows::Room(LONG rows) {
  const size_t need = static_cast<size_t>(std::max<LONG>(rows, 1)) * stride_;
  if (capacity_ >= need) return true;
  // Spans a row or two longer than the last come often: room for them
  // saves moving the window again. Its bytes are written before they are
  // read.
  const size_t room = need + need / 8;
  std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[room]);
  if (grown == nullptr) {
    failure_ = "out of memory";
    return false;
  }
  if (count_ > 0) std::memcpy(grown.get(), window_.get(), static_cast<size_t>(count_) * stride_);
  window_ = std::move(grown);
  capacity_ = room;
  return true;
}

bool StreamedRows::Hold(LONG lo, LONG hi) {
  if (!failure_.empty()) return false;
  lo = std::clamp<LONG>(lo, 0, size_.cy);
  hi = std::clamp<LONG>(hi, lo, size_.cy);
  if (lo < first_ && !Rewind()) return false;
  // Rows above lo are dropped; the window keeps the rest at its start.
  const LONG drop = std::clamp<LONG>(lo - first_, 0, count_);
  if (drop > 0 && drop < count_)
    std::memmove(window_.get(), window_.get() + static_cast<size_t>(drop) * stride_,
                 static_cast<size_t>(count_ - drop) * stride_);
  first_ += drop;
  count_ -= drop;
  // Rows between the window and lo are made and dropped.
  if (next_ < lo && !Room(1)) return false;
  while (next_ < lo) {
    if (!Make(window_.get())) return false;
    first_ = next_;
  }
  if (!Room(hi - first_)) return false;
  while (next_ < hi) {
    if (!Make(window_.get() + static_cast<size_t>(next_ - first_) * stride_)) return false;
    ++count_;
  }
  return true;
}

bool StreamedRows::FillAll(BYTE* bits) {
  if (!failure_.empty()) return false;
  if (next_ != 0 && !Rewind()) return false;
  for (LONG y = 0; y < size_.cy; ++y)
    if (!Make(bits + static_cast<size_t>(y) * stride_)) return false;
  // The window no longer matches what the maker makes next.
  first_ = next_;
  count_ = 0;
  return true;
}

}  // namespace platform::gdi
