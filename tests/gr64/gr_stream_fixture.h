// A device state whose job stream goes to a write-function fake, and the
// job reader over what the fake received.
#ifndef TESTS_GR64_GR_STREAM_FIXTURE_H_
#define TESTS_GR64_GR_STREAM_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/format/job_stream_format.h"
#include "gr64/base/gr_pdev.h"
#include "gr64/stream/gr_output_blocks.h"
#include "gr64/stream/gr_record_chunks.h"
#include "gr64/stream/gr_records.h"
#include "platform/base/memory.h"
#include "tools/core/job_reader.h"

namespace gr_test {

// The output library's write function: keeps what it is given and the size
// of every call; can refuse a call or take one byte short of it.
struct WriteFake {
  std::vector<uint8_t> bytes;
  std::vector<DWORD> pieces;
  int refuse_call = -1;  // index of the call that answers FALSE
  int short_call = -1;   // index of the call that writes one byte less

  static BOOL Write(HANDLE output, LPVOID data, DWORD count, LPDWORD written) {
    auto* fake = static_cast<WriteFake*>(output);
    const int call = static_cast<int>(fake->pieces.size());
    fake->pieces.push_back(count);
    if (call == fake->refuse_call) return FALSE;
    const DWORD taken = call == fake->short_call ? count - 1 : count;
    const auto* p = static_cast<const uint8_t*>(data);
    fake->bytes.insert(fake->bytes.end(), p, p + taken);
    *written = taken;
    return TRUE;
  }
};

// Reserved first, this leaves the inline chunk no room for any record.
inline constexpr uint32_t kInlineFill = kGrInlineChunkBytes - 4;

// The 0xF5 block lengths in a stream of blocks, in order.
inline std::vector<uint32_t> RecordBlockLengths(const std::vector<uint8_t>& s) {
  std::vector<uint32_t> out;
  for (size_t pos = 0; pos + kGrBlockHeaderSize <= s.size();) {
    const uint32_t length =
        s[pos + 4] | s[pos + 5] << 8 | s[pos + 6] << 16 | static_cast<uint32_t>(s[pos + 7]) << 24;
    if (s[pos] == kGrBlockRecords) out.push_back(length);
    pos += kGrBlockHeaderSize + length;
  }
  return out;
}

class StreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pdev_ = GrNewPdev(reinterpret_cast<HANDLE>(0x1234), reinterpret_cast<HMODULE>(&fake_));
    ASSERT_NE(pdev_, nullptr);
    out_ = &pdev_->out;
    BindLibrary();
    GrResetRecordChunks(out_);
  }
  void TearDown() override {
    platform::test::ResetMemoryFaults();
    GrFreePdev(pdev_);
  }

  // Any non-null library will do: the module only tests it for null.
  void BindLibrary() {
    out_->library = reinterpret_cast<HMODULE>(&fake_);
    out_->output = &fake_;
    out_->write = WriteFake::Write;
  }

  // Job head, page start and the start-page record.
  void BeginPage() {
    ASSERT_TRUE(GrWriteJobStartBlock(out_, nullptr));
    ASSERT_TRUE(GrWritePageStartBlock(out_, nullptr));
    ASSERT_NE(GrEmitStartPage(out_, 4800, 6800, 600, 600), nullptr);
  }
  // The end-page record, the flush and the page end; then the reader.
  job_reader::Job EndPageAndRead() {
    EXPECT_NE(GrEmitEndPage(out_), nullptr);
    EXPECT_TRUE(GrFlushRecords(out_));
    EXPECT_TRUE(GrWritePageEndBlock(out_, nullptr));
    job_reader::Job job = job_reader::ReadJob(fake_.bytes);
    EXPECT_TRUE(job.ok()) << job.stop->offset << ": " << job.stop->reason;
    return job;
  }
  // The page's records between its start-page and end-page records.
  static std::vector<job_reader::Record> Drawn(const job_reader::Job& job) {
    const job_reader::Page* page = job.FindPage(1);
    if (page == nullptr || page->records.size() < 2) return {};
    return {page->records.begin() + 1, page->records.end() - 1};
  }

  // `size` bytes of clip-reset records, which any reader takes.
  BYTE* Reserve(uint32_t size) {
    BYTE* r = GrAllocRecord(out_, size);
    if (r != nullptr)
      for (uint32_t i = 0; i < size; i += 4) {
        r[i] = kGrOpClipReset;
        r[i + 1] = r[i + 2] = r[i + 3] = 0;
      }
    return r;
  }

  WriteFake fake_;
  GrPdev* pdev_ = nullptr;
  GrOutputContext* out_ = nullptr;
};

}  // namespace gr_test

#endif  // TESTS_GR64_GR_STREAM_FIXTURE_H_
