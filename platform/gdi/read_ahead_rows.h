// Rows made ahead: a RowMaker that has another maker make its rows on a
// thread of its own, a few blocks of rows ahead of the reader, so that
// decoding a picture's next rows overlaps the drawing of the rows before.
//
// The rows, their order and every answer are the inner maker's, each row
// finished as the caller asks (RowFinish): a row the inner maker fails is
// answered with its failure when that row is asked for, never earlier, and
// every row before it is handed out first. The inner maker is called on
// the helper thread, one call at a time, from the moment the maker is made;
// Rewind stops the helper before it rewinds the inner maker on the
// caller's thread. When no thread can be started, the rows are made on the
// caller's thread as they are asked for.
//
// Makers can take turns (RowsAheadOrder): the helper of a picture opened
// ahead of its page makes no row until the reader of the maker before it
// has taken its last rows, so the two never decode side by side; until
// its own reader asks, it makes only a few blocks (kReadAheadTurnBlocks).
//
// Memory: at most kReadAheadBlocks blocks of rows of about
// kReadAheadBlockBytes each beside the inner maker's own; once every row
// is made, each block is freed as it is read.
//
// Thread safety: as for any RowMaker, one caller at a time. A turn may be
// shared by any threads.
#ifndef PLATFORM_GDI_READ_AHEAD_ROWS_H_
#define PLATFORM_GDI_READ_AHEAD_ROWS_H_

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>

#include "platform/base/win_types.h"
#include "platform/gdi/gdi_export.h"
#include "platform/gdi/streamed_bitmap.h"

namespace platform::gdi {

// A block is as many rows as fit this (one row at least); the helper
// stays this many blocks ahead, the one being read included: 3 MiB, more
// than the engine's stretch reads of a streamed bitmap at a time (2 MiB),
// so the helper decodes on while the rows read before are drawn.
inline constexpr size_t kReadAheadBlockBytes = size_t{256} << 10;
inline constexpr size_t kReadAheadBlocks = 12;
// A maker that waits for a turn makes at most this many blocks before its
// reader first asks for rows: enough to bridge the page boundary (a few
// milliseconds of decoding), little beside what the page before still
// holds when one core runs both.
inline constexpr size_t kReadAheadTurnBlocks = 4;

// How a row made ahead is handed to the reader: `stride` bytes of a row of
// `width` pixels from `from` into `to`, which may be `from` itself (rows
// made on the caller's thread are finished in place).
using RowFinish = void (*)(BYTE* to, const BYTE* from, size_t stride, LONG width);

// One maker's turn, passed when its reader takes the block with its last
// row or its failure, or when its helper ends without making that block
// (stopped by a drop or a rewind); passed at once when no helper makes its
// rows. Passed stays passed.
class TAVO_GDI_API RowsAheadTurn {
 public:
  void Pass();
  bool passed() const;
  // Waits until the turn is passed or `go` is set (by whoever then calls
  // Wake); true when it was passed.
  bool Wait(const std::atomic<bool>& go);
  void Wake();

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool passed_ = false;
};

// The turn a maker's helper waits for before its first row (null: none),
// and its own, which it passes (null: none). The helper also stops waiting
// when it is stopped or its first rows are asked for, so a turn never held
// by anything still decoding cannot hold the reader up.
struct RowsAheadOrder {
  std::shared_ptr<RowsAheadTurn> after;
  std::shared_ptr<RowsAheadTurn> own;
};

// `inner` makes the rows of a bitmap of `size`, `stride` bytes each (the
// stride every Next is asked with; another is refused); the reader asks
// for them through the maker returned, which owns `inner`, and has each
// finished by `finish` (copied as made when null). The helper starts at
// once (after its turn, when `order` gives one), and again after a rewind.
// Null only when memory is short; `order.own` is passed then.
TAVO_GDI_API std::unique_ptr<RowMaker> MakeRowsAhead(std::unique_ptr<RowMaker> inner, SIZEL size,
                                                     size_t stride, RowFinish finish = nullptr,
                                                     RowsAheadOrder order = {});

namespace test {
// While set, no helper thread starts, as when the system refuses one.
TAVO_GDI_API void RefuseRowsAheadThreads(bool refuse);
}  // namespace test

}  // namespace platform::gdi

#endif  // PLATFORM_GDI_READ_AHEAD_ROWS_H_
