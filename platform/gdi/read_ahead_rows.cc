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
// failed, after its `count` good rows. The last block is the one with the
// last row or the failure.
struct Block {
  std::unique_ptr<BYTE[]> bits;
  size_t count = 0;
  bool failed = false;
  bool last = false;
  std::string error;
};

class RowsAhead : public RowMaker {
 public:
  RowsAhead(std::unique_ptr<RowMaker> inner, SIZEL size, size_t stride, RowFinish finish,
            RowsAheadOrder order)
      : inner_(std::move(inner)),
        rows_(static_cast<size_t>(std::max<LONG>(size.cy, 0))),
        width_(size.cx),
        stride_(stride),
        block_rows_(std::max<size_t>(1, kReadAheadBlockBytes / std::max<size_t>(stride, 1))),
        finish_(finish),
        after_(std::move(order.after)),
        own_(std::move(order.own)) {}
  ~RowsAhead() override {
    Stop();
    PassTurn();
  }
  RowsAhead(const RowsAhead&) = delete;
  RowsAhead& operator=(const RowsAhead&) = delete;

  // The helper starts at once, so rows are made before they are asked for;
  // without one they are made on asking, after whatever came before, so
  // there is no turn to keep.
  void Start() {
    stop_ = false;
    go_ = false;
    direct_ = g_refuse_threads.load(std::memory_order_relaxed);
    if (!direct_) {
      try {
        worker_ = std::thread(&RowsAhead::Work, this);
      } catch (const std::system_error&) {
        direct_ = true;
      } catch (const std::bad_alloc&) {
        direct_ = true;
      }
    }
    if (direct_) PassTurn();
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
    Go();
    worker_.join();
  }

  // The helper waits for its turn no longer.
  void Go() {
    if (go_.exchange(true) || after_ == nullptr) return;
    after_->Wake();
  }

  void PassTurn() {
    if (own_ != nullptr) own_->Pass();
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
    all_made_ = false;
  }

  // Keeps a buffer for the helper, or frees it once the helper has made
  // every row (the caller holds mu_ or the helper is stopped).
  void Recycle(std::unique_ptr<BYTE[]> bits) {
    if (all_made_) return;
    if (bits != nullptr && spare_count_ < spare_.size()) spare_[spare_count_++] = std::move(bits);
  }

  // The next block the helper made, the one read last handed back.
  void Take() {
    Go();  // the reader wants rows now, whatever the turn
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
    // Nothing is left to decode and no block but this one is held.
    if (current_.last) PassTurn();
  }

  // The helper: blocks of rows until every row is made, one fails or it is
  // stopped. The block being read counts against the blocks ahead. The
  // turn is passed when the reader takes the last block, or as the helper
  // ends without making it (stopped, or out of memory for its first).
  void Work() {
    struct PassUnlessLastMade {
      RowsAhead* ahead;
      bool last_made = false;
      ~PassUnlessLastMade() {
        if (!last_made) ahead->PassTurn();
      }
    } pass{this};
    if (after_ != nullptr) after_->Wait(go_);
    size_t made = 0;
    for (;;) {
      Block block;
      {
        std::unique_lock<std::mutex> lock(mu_);
        room_.wait(lock, [this] {
          const size_t blocks = go_ || after_ == nullptr ? kReadAheadBlocks : kReadAheadTurnBlocks;
          return stop_ || ready_count_ + 1 < blocks;
        });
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
      block.last = last;
      pass.last_made = last;
      {
        std::lock_guard<std::mutex> lock(mu_);
        ready_[(ready_head_ + ready_count_) % kReadAheadBlocks] = std::move(block);
        ++ready_count_;
        if (last) {
          all_made_ = true;
          while (spare_count_ > 0) spare_[--spare_count_].reset();
        }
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
  const std::shared_ptr<RowsAheadTurn> after_;
  const std::shared_ptr<RowsAheadTurn> own_;
  std::thread worker_;
  std::atomic<bool> go_{false};  // stop waiting for the turn before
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
  bool all_made_ = false;  // no block is needed past those ready
};

}  // namespace

void RowsAheadTurn::Pass() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    passed_ = true;
  }
  cv_.notify_all();
}

bool RowsAheadTurn::passed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return passed_;
}

bool RowsAheadTurn::Wait(const std::atomic<bool>& go) {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return passed_ || go.load(); });
  return passed_;
}

// Under the lock, so a waiter between its check of `go` and its wait
// cannot miss it.
void RowsAheadTurn::Wake() {
  std::lock_guard<std::mutex> lock(mu_);
  cv_.notify_all();
}

namespace test {
void RefuseRowsAheadThreads(bool refuse) { g_refuse_threads = refuse; }
}  // namespace test

std::unique_ptr<RowMaker> MakeRowsAhead(std::unique_ptr<RowMaker> inner, SIZEL size, size_t stride,
                                        RowFinish finish, RowsAheadOrder order) {
  std::shared_ptr<RowsAheadTurn> own = order.own;
  std::unique_ptr<RowsAhead> ahead(
      new (std::nothrow) RowsAhead(std::move(inner), size, stride, finish, std::move(order)));
  if (ahead == nullptr) {
    if (own != nullptr) own->Pass();
    return nullptr;
  }
  ahead->Start();
  return ahead;
}

}  // namespace platform::gdi
