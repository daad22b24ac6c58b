#include "platform/gdi/read_ahead_rows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

namespace platform::gdi {
namespace {

std::atomic<bool> g_refuse_threads{false};

// Rows the helper made, in order; a failed block ends with the row that
// failed, after its `count` good rows.
struct Block {
  std::unique_ptr<BYTE[]> bits;
  size_t count = 0;
  bool failed = false;
  std::string error;
};

class RowsAhead : public RowMaker {
 public:
  RowsAhead(std::unique_ptr<RowMaker> inner, SIZEL size, size_t stride, RowFinish finish)
      : inner_(std::move(inner)),
        rows_(static_cast<size_t>(std::max<LONG>(size.cy, 0))),
        width_(size.cx),
        stride_(stride),
        block_rows_(std::max<size_t>(1, kReadAheadBlockBytes / std::max<size_t>(stride, 1))),
        finish_(finish) {}
  ~RowsAhead() override { Stop(); }
  RowsAhead(const RowsAhead&) = delete;
  RowsAhead& operator=(const RowsAhead&) = delete;

  // The helper starts at once, so rows are made before they are asked for;
  // without one they are made on asking.
  void Start() {
    stop_ = false;
    direct_ = g_refuse_threads.load(std::memory_order_relaxed);
    if (direct_) return;
    try {
      worker_ = std::thread(&RowsAhead::Work, this);
    } catch (const std::system_error&) {
      direct_ = true;
    } catch (const std::bad_alloc&) {
      direct_ = true;
    }
  }

  bool Rewind(std::string* error) override {
    Stop();
    Reset();
    if (!inner_->Rewind(error)) {
      direct_ = true;  // the inner maker answers what is asked next
      return false;
    }
    Start();
    return true;
  }

  bool Next(BYTE* row, size_t stride, std::string* error) override {
    // Past the last row, and without a helper, the inner maker answers.
    if (direct_ || handed_ == rows_) {
      Stop();
      return NextInPlace(row, stride, error);
    }
    if (stride != stride_) {
      if (error) *error = "rows asked with another stride";
      return false;
    }
    while (pos_ == current_.count) {
      if (current_.failed) {
        if (error) *error = current_.error;
        return false;
      }
      Take();
    }
    const BYTE* made = current_.bits.get() + pos_ * stride_;
    if (finish_ != nullptr)
      finish_(row, made, stride_, width_);
    else
      std::memcpy(row, made, stride_);
    ++pos_;
    ++handed_;
    return true;
  }

 private:
  // A row from the inner maker on this thread, finished where it is.
  bool NextInPlace(BYTE* row, size_t stride, std::string* error) {
    if (!inner_->Next(row, stride, error)) return false;
    if (finish_ != nullptr) finish_(row, row, stride, width_);
    return true;
  }

  void Stop() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    room_.notify_all();
    worker_.join();
  }

  // Back to no rows made; the buffers are kept for the next start.
  void Reset() {
    Recycle(std::move(current_.bits));
    current_ = Block{};
    for (; ready_count_ > 0; --ready_count_) {
      Recycle(std::move(ready_[ready_head_].bits));
      ready_[ready_head_] = Block{};
      ready_head_ = (ready_head_ + 1) % kReadAheadBlocks;
    }
    ready_head_ = 0;
    pos_ = handed_ = 0;
    direct_ = false;
  }

  // Keeps a buffer for the helper (the caller holds mu_ or the helper is stopped).
  void Recycle(std::unique_ptr<BYTE[]> bits) {
    if (bits != nullptr && spare_count_ < spare_.size()) spare_[spare_count_++] = std::move(bits);
  }

  // The next block the helper made, the one read last handed back.
  void Take() {
    std::unique_lock<std::mutex> lock(mu_);
    Recycle(std::move(current_.bits));
    made_.wait(lock, [this] { return ready_count_ > 0; });
    current_ = std::move(ready_[ready_head_]);
    ready_[ready_head_] = Block{};
    ready_head_ = (ready_head_ + 1) % kReadAheadBlocks;
    --ready_count_;
    pos_ = 0;
    lock.unlock();
    room_.notify_one();
  }

  // The helper: blocks of rows until every row is made, one fails or it is
  // stopped. The block being read counts against the blocks ahead.
  void Work() {
    size_t made = 0;
    for (;;) {
      Block block;
      {
        std::unique_lock<std::mutex> lock(mu_);
        room_.wait(lock, [this] { return stop_ || ready_count_ + 1 < kReadAheadBlocks; });
        if (stop_) return;
        if (spare_count_ > 0) block.bits = std::move(spare_[--spare_count_]);
      }
      if (block.bits == nullptr) block.bits.reset(new (std::nothrow) BYTE[block_rows_ * stride_]);
      if (block.bits == nullptr) {
        block.failed = true;
        block.error = "out of memory";
      }
      while (!block.failed && block.count < block_rows_ && made < rows_) {
        if (stop_.load(std::memory_order_relaxed)) return;
        if (!MakeRow(block.bits.get() + block.count * stride_, &block.error)) {
          block.failed = true;
          break;
        }
        ++block.count;
        ++made;
      }
      const bool last = block.failed || made == rows_;
      {
        std::lock_guard<std::mutex> lock(mu_);
        ready_[(ready_head_ + ready_count_) % kReadAheadBlocks] = std::move(block);
        ++ready_count_;
      }
      made_.notify_one();
      if (last) return;
    }
  }

  // One row from the inner maker on the helper, where nothing may escape.
  bool MakeRow(BYTE* row, std::string* error) {
    try {
      return inner_->Next(row, stride_, error);
    } catch (const std::bad_alloc&) {
      *error = "out of memory";
    } catch (...) {
      // No text that could throw here: the reader names the failure.
      error->clear();
    }
    return false;
  }

  std::unique_ptr<RowMaker> inner_;
  const size_t rows_;
  const LONG width_;
  const size_t stride_;
  const size_t block_rows_;
  const RowFinish finish_;
  std::thread worker_;
  bool direct_ = false;  // no helper could be started: rows made on asking

  // The caller's: the block being read, its next row, rows handed out.
  Block current_;
  size_t pos_ = 0;
  size_t handed_ = 0;

  // Shared with the helper, under mu_.
  std::mutex mu_;
  std::condition_variable made_;   // a block is ready
  std::condition_variable room_;   // a block was taken, or stop
  std::atomic<bool> stop_{false};  // set under mu_, so the waits see it
  std::array<Block, kReadAheadBlocks> ready_;
  size_t ready_head_ = 0;
  size_t ready_count_ = 0;
  std::array<std::unique_ptr<BYTE[]>, kReadAheadBlocks> spare_;
  size_t spare_count_ = 0;
};

}  // namespace

namespace test {
void RefuseRowsAheadThreads(bool refuse) { g_refuse_threads = refuse; }
}  // namespace test

std::unique_ptr<RowMaker> MakeRowsAhead(std::unique_ptr<RowMaker> inner, SIZEL size, size_t stride,
                                        RowFinish finish) {
  std::unique_ptr<RowsAhead> ahead(new (std::nothrow)
                                       RowsAhead(std::move(inner), size, stride, finish));
  if (ahead != nullptr) ahead->Start();
  return ahead;
}

}  // namespace platform::gdi
